// The district population cache of the UI context.
#include "vx/ui/uicontext.h"

#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "net/login/gcworldmsg.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uimsg.h"

#include <string.h>

// OnAnswer copies a whole districtCounts array out of the server's record, so both sides must hold
// the same number of languages.
static_assert(UI_DISTRICT_LANGUAGES == GC_WORLD_DISTRICTS, "one count per district language");

namespace {

// One (mission, territory) pair. hasResult and pending are independent: asking again for a stale
// record sets pending while the old counts stay readable.
struct QueryRecord {
    TLink<QueryRecord> link;
    uint32_t           mission;
    int32_t            territory;
    uint32_t           districtCounts[UI_DISTRICT_LANGUAGES];
    bool               hasResult;
    bool               pending;
    uint32_t           answerMs;   // valid with hasResult
    uint32_t           requestMs;  // valid while pending
};

// count mirrors the list's length: only DistrictCountsRequest raises it and only Free lowers it.
struct DistrictCountsContext {
    TList<QueryRecord> records{LinkOffsetOf(&QueryRecord::link)};  // newest at the tail
    unsigned           count = 0;
};

DistrictCountsContext* s_context;

// Wrap-safe ages on the 32-bit millisecond clock.
uint32_t Age(uint32_t since) { return TimeGetMs() - since; }

// hasResult is tested first because answerMs means nothing without it. Unsigned subtraction
// survives the clock's wrap: stamped 0xFFFFFF00 and read at 0x00000100, an answer is 512 ms old.
bool Fresh(const QueryRecord* r) { return r->hasResult && Age(r->answerMs) < UI_DISTRICT_FRESH_MS; }

// A request the server has left unanswered this long is given up, so the
// selector may ask again instead of waiting forever.
bool Waiting(const QueryRecord* r) { return r->pending && Age(r->requestMs) < UI_DISTRICT_PENDING_MS; }

// Also null while no cache exists, so DistrictCountsQuery and DistrictCountsHasAnswer may be
// called at any time.
QueryRecord* Find(uint32_t mission, int32_t territory) {
    if (!s_context)
        return nullptr;
    for (QueryRecord* r = s_context->records.Head(); r; r = s_context->records.Next(r))
        if (r->mission == mission && r->territory == territory)
            return r;
    return nullptr;
}

// Deletes r, so a caller walking the list must have read the next record beforehand.
void Free(QueryRecord* r) {
    r->link.Unlink();
    --s_context->count;
    delete r;
}

void FreeAll() {
    while (QueryRecord* r = s_context->records.Head())
        Free(r);
}

void Broadcast(uint32_t mission, int32_t territory) {
    UiMsgDistrictCounts msg = {mission, territory};
    UiMsgBroadcast<UI_MSG_DISTRICT_COUNTS_UPDATED>(&msg);
}

void OnAnswer(const GcDistrictCountsRecord& answer) {
    const int32_t territory = (int32_t)answer.c;
    QueryRecord*  r = Find(answer.b, territory);
    // A reset or purge may have freed the record while its request was under way; the late answer
    // is then dropped without a broadcast.
    if (!r)
        return;
    if (answer.result) {
        // The counts from before stay; only the wait ends.
        LOG_AT(LOG_NOTE, "District counts of mission %u, territory %d refused (%u)", answer.b, territory,
               answer.result);
        // A record never answered before now reads as 2 in DistrictCountsQuery, so it may be asked
        // for again.
        r->pending = false;
    } else {
        memcpy(r->districtCounts, answer.counts, sizeof(r->districtCounts));
        r->hasResult = true;
        r->pending = false;
        // Freshness runs from the answer's arrival, not from the request.
        r->answerMs = TimeGetMs();
    }
    // Sent last, so a listener that queries at once sees the updated record, and r is not touched
    // after listeners have run.
    Broadcast(answer.b, territory);
}

}  // namespace

void DistrictCountsCreate() {
    if (!ALWAYS_TEXT(!s_context, "!DistrictCounts::s_context"))
        return;
    s_context = new DistrictCountsContext();
    EventRegister(EVENT_APP_MESSAGE, DistrictCountsOnEvent, 0);
}

void DistrictCountsDestroy() {
    // Unregistered before the records go, so no event can arrive for a cache being freed.
    EventUnregister(EVENT_APP_MESSAGE, DistrictCountsOnEvent);
    if (!ALWAYS_TEXT(s_context, "DistrictCounts::s_context"))
        return;
    FreeAll();
    delete s_context;
    s_context = nullptr;
}

bool DistrictCountsHasAnswer(uint32_t mission, int32_t territory) {
    const QueryRecord* r = Find(mission, territory);
    return r && r->hasResult;
}

void DistrictCountsReset() {
    if (ALWAYS_TEXT(s_context, "DistrictCounts::s_context"))
        FreeAll();
}

void DistrictCountsRequest(uint32_t mission, int32_t territory) {
    if (!ALWAYS_TEXT(s_context, "DistrictCounts::s_context"))
        return;
    QueryRecord* r = Find(mission, territory);
    // A request given up after 31 seconds, or an answer grown stale, passes this test and is asked
    // for again on the same record.
    if (r && (Waiting(r) || Fresh(r)))
        return;
    const UiLinks& links = LinksGet<UiLinks>();
    if (!links.gcIsLoggedIn()) {
        // Never a login of its own: the selector hears that no counts will come.
        LOG_AT(LOG_NOTE, "District counts of mission %u, territory %d not asked: not logged in", mission, territory);
        if (r)
            r->pending = false;
        // No record is made for an unknown pair here, so DistrictCountsQuery still gives 0 for it.
        Broadcast(mission, territory);
        return;
    }
    if (!r) {
        // The parentheses zero the counts and both flags; a plain new would leave them undefined.
        r = new QueryRecord();
        r->mission = mission;
        r->territory = territory;
        s_context->records.LinkTail(r);
        ++s_context->count;
    }
    // Marked before the request goes out, so an answer arriving during the call would not have its
    // cleared flag set again.
    r->pending = true;
    r->requestMs = TimeGetMs();
    links.gcRequestDistrictCounts(links.missionGetMapGameType(mission, 0), mission, territory);
}

uint32_t DistrictCountsQuery(uint32_t mission, int32_t territory) {
    const QueryRecord* r = Find(mission, territory);
    if (!r)
        return 0;
    if (r->hasResult)
        return Fresh(r) ? 1 : 2;
    return Waiting(r) ? 1 : 2;
}

uint32_t DistrictCountsGet(uint32_t mission, int32_t territory, uint32_t language) {
    const QueryRecord* queryRecord = Find(mission, territory);
    if (!ALWAYS_TEXT(queryRecord, "queryRecord") || !ALWAYS_TEXT(language < UI_DISTRICT_LANGUAGES,
                                                 "language < marrsize(DistrictCounts::QueryRecord, districtCounts)"))
        return 0;
    // Stale counts are given as well; their age is for DistrictCountsQuery to tell.
    return queryRecord->districtCounts[language];
}

void DistrictCountsPurge() {
    if (!s_context)
        return;
    // A record without an answer goes whatever the clock reads: no sentinel
    // time is compared across the clock's wrap.
    QueryRecord* next;
    for (QueryRecord* r = s_context->records.Head(); r; r = next) {
        next = s_context->records.Next(r);
        // An age of 300999 ms is kept, 301000 is freed. A first request still waiting loses its
        // record too, and OnAnswer then ignores its answer.
        if (!r->hasResult || Age(r->answerMs) > UI_DISTRICT_PURGE_MS)
            Free(r);
    }
}

unsigned DistrictCountsGetRecordCount() { return s_context ? s_context->count : 0; }

void DistrictCountsOnEvent(const EVENT_INFO* info, const void* data) {
    EventAppMessage head;
    const uint8_t*  body;
    // The parse comes first because head and body are read only once it has succeeded.
    if (!EventAppMessageParse(info, data, &head, &body) || head.key != 0 || head.code != GC_WORLD_CODE_DISTRICTS)
        return;
    // A longer record is accepted; only the leading part is read.
    if (head.bytes < sizeof(GcDistrictCountsRecord)) {
        LOG_AT(LOG_WARNING, "District counts answer of %u bytes ignored (%u expected)", head.bytes,
               (unsigned)sizeof(GcDistrictCountsRecord));
        return;
    }
    GcDistrictCountsRecord answer;
    // Copied out because a byte pointer promises no alignment for the record.
    memcpy(&answer, body, sizeof(answer));
    OnAnswer(answer);
}
