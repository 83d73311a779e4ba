// The UI context's district population cache under the login server's
// answers (event 35 code 27) of any size and content, with the player's
// requests and the interface's own calls between them.  The input is a
// stream of records:
//   a byte k below 0x80: an event with a little-endian u16 length and that
//     many bytes (cut at the end of the input); code 27 for k below 0x60,
//     else code k - 0x60 + 20 (the codes around it); key 0, or 1 for odd k
//     of 0x40 and above;
//   a byte 0x80 + op with two argument bytes a and b:
//     op 0: a request for mission a % 8 and territory b as a signed byte;
//     op 1: the clock advances a * 1000 + b * 4 ms;
//     op 2: the query of (a % 8, b) and, when known, its 11 counts;
//     op 3: the purge;
//     op 4: the UI context's key set to 16 bytes of a (a key change empties
//       the cache);
//     op 5: the session logged in (a odd) or not;
//     op 6: the UI context destroyed and made again;
//     op 7: the cache emptied.
// Every broadcast names a record the cache holds, or a request made without
// a session; the cache never holds more records than requests could make.
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "fuzz/targets/fuzzscript.h"
#include "net/login/gcworldmsg.h"
#include "vx/ui/uicontext.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uimsg.h"

#include <string.h>

namespace {

constexpr unsigned MISSIONS = 8;
constexpr unsigned PAIRS    = MISSIONS * 256;  // every (mission, territory) a request can name

bool s_loggedIn;

// The host's table with the readings and the request this target checks.
const UiLinks s_links = [] {
    UiLinks links = LinksProgram<UiLinks>();
    links.gcRequestDistrictCounts = [](uint32_t gameType, uint32_t mission, int32_t territory) {
        ASSERT_TEXT(gameType == mission + 40, "the mission's game type is asked");
        ASSERT_TEXT(mission < MISSIONS && territory >= -128 && territory < 128, "a requested pair is sent");
    };
    links.textSetLanguage = [](TextLanguage) { return true; };
    links.gcIsLoggedIn = [] { return s_loggedIn; };
    links.gcGetHomeTerritory = [] { return 0; };
    links.missionGetMapGameType = [](uint32_t mission, uint32_t stay) -> uint32_t { return mission + 40 + stay; };
    links.installGetTerritory = [] { return 0; };
    return links;
}();

int32_t UpdateProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (hdr->msgId == UI_MSG_DISTRICT_COUNTS_UPDATED) {
        const UiMsgDistrictCounts* msg = (const UiMsgDistrictCounts*)payload;
        ASSERT_TEXT(DistrictCountsQuery(msg->mission, msg->territory) || !s_loggedIn,
                    "an update names a record held or a request without a session");
    }
    return 1;
}

void Command(unsigned op, uint8_t a, uint8_t b) {
    const uint32_t mission = a % MISSIONS;
    const int32_t  territory = (int8_t)b;
    switch (op) {
        case 0: DistrictCountsRequest(mission, territory); break;
        case 1: TimeAdvance(a * 1000u + b * 4u); break;
        case 2:
            if (DistrictCountsQuery(mission, territory))
                for (uint32_t language = 0; language < UI_DISTRICT_LANGUAGES; ++language)
                    (void)DistrictCountsGet(mission, territory, language);
            break;
        case 3: DistrictCountsPurge(); break;
        case 4: {
            uint8_t key[UI_CONTEXT_KEY_BYTES];
            memset(key, a, sizeof(key));
            UiContextSetDistrict(key);
            break;
        }
        case 5: s_loggedIn = a & 1; break;
        case 6:
            UiContextDestroy();
            UiContextCreate();
            break;
        default: DistrictCountsReset(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static bool once = [] {
        LinksSet<UiLinks>(&s_links);
        TimeUseContextClock();
        return true;
    }();
    (void)once;
    FuzzClientContext client(UpdateProc, UI_MSG_DISTRICT_COUNTS_UPDATED);
    s_loggedIn = true;
    UiContextCreate();

    FuzzScript script(data, size);
    FuzzScriptRecord r;
    while (script.Next(&r)) {
        if (r.command) {
            Command(r.kind, r.a, r.b);
        } else {
            const uint32_t code = r.kind < 0x60 ? GC_WORLD_CODE_DISTRICTS : r.kind - 0x60u + 20;
            const uint32_t key = r.kind >= 0x40 && (r.kind & 1) ? 1 : 0;
            FuzzAppEvent(code, key, r.body, r.bytes, DistrictCountsOnEvent);
        }
        ASSERT_TEXT(DistrictCountsGetRecordCount() <= PAIRS, "the cache holds only what requests made");
    }

    UiContextDestroy();
    return 0;
}
