// Mission notices and feat lists: the notice text the server sends piece by
// piece and ends as a notice line or a mission text, and the feat lists
// whose entries the feat windows show.
#include "vx/mission/msclictx.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/msclicomp.h"
#include "vx/party/cli/pycliapi.h"

using namespace IMissionCli;

namespace {

constexpr uint32_t COLOR_RED   = 0xFFFF0000;
constexpr uint32_t COLOR_GREEN = 0xFF00FF00;
constexpr uint32_t COLOR_WHITE = 0xFFFFFFFF;
constexpr uint32_t TEXT_NO_TEAM = 3;
constexpr uint32_t TEXT_SECOND_FIXED = 2653;
constexpr uint32_t TEXT_SECOND_PARAM = 2652;

MissionDisplays& Displays() { return Ctx()->displays; }

// An empty text goes out as null, as the screen label's texts do.
void NoticeLineBroadcast(const wchar_t* codedText, const wchar_t* secondText, uint32_t color) {
    // The first unit is read to detect an empty text, so codedText must point at a terminated
    // string. The message holds plain pointers, so both strings have to last through the
    // broadcast.
    UiMsgScreenLabel msg = { *codedText ? codedText : nullptr, secondText, 0, -1.0f, color };
    UiMsgBroadcast<UI_MSG_SCREEN_LABEL>(&msg);
}

// The collected notice text, terminated and checked: "" when empty or not
// a valid coded string.
const wchar_t* NoticeTextEnd() {
    TArray<wchar_t>& text = Displays().noticeText;
    // With the terminator added, a count of 1 means nothing was collected, and validation is
    // skipped. Invalid text is cut back to the lone terminator, so the notice still goes out, but
    // empty.
    text.Add(0);
    if (text.Count() > 1 && !TextValidateCoded(text.Ptr())) {
        LogMsg(LOG_WARNING, "Notice text: invalid coded text from the server");
        text.SetCount(1);
        text[0] = 0;
    }
    return text.Ptr();
}

void NoticeTextFree() { Displays().noticeText.Free(); }

// ---- Mission notices ----

// How a notice is coloured: as the event and the viewer call for (step 3
// of the notice), or fixed.
enum NoticeColor : uint8_t { NOTICE_COLOR_EVENT, NOTICE_COLOR_RED, NOTICE_COLOR_GREEN, NOTICE_COLOR_WHITE,
                             NOTICE_COLOR_RED_IF_OWN };
enum NoticeSecond : uint8_t { NOTICE_SECOND_NONE, NOTICE_SECOND_FIXED, NOTICE_SECOND_PARAM };

struct NoticeCell {
    uint32_t     text;  // 0: no notice
    bool         team;  // the team name is the text's parameter
    NoticeColor  color;
    NoticeSecond second;
};
// By notice type: the player's own team, another team, and an observer's
// view; type 4 shows an observer the player's view of the event's team.
struct NoticeRow {
    NoticeCell own, other, observer;
};
// Text 0 makes Notice return before it builds a message, so a row can stay silent for one kind of
// viewer and still speak to the others.
constexpr NoticeCell NONE = { 0, false, NOTICE_COLOR_EVENT, NOTICE_SECOND_NONE };
constexpr NoticeCell Plain(uint32_t text, NoticeColor color = NOTICE_COLOR_EVENT) {
    return { text, false, color, NOTICE_SECOND_NONE };
}
constexpr NoticeCell Team(uint32_t text, NoticeColor color = NOTICE_COLOR_EVENT) {
    return { text, true, color, NOTICE_SECOND_NONE };
}
constexpr NoticeCell Second(uint32_t text, NoticeSecond second, NoticeColor color = NOTICE_COLOR_EVENT) {
    return { text, false, color, second };
}
constexpr uint32_t NOTICE_TYPE_OBSERVED_AS_PLAYER = 4;
// A row's position is its notice type, so rows must not be moved or removed; a silent type needs a
// row of NONE, as 13 has. Notice ignores types past the end of the table.
const NoticeRow s_notices[] = {
    { Plain(2628, NOTICE_COLOR_RED), NONE, NONE },                                    // 0
    { Plain(2629, NOTICE_COLOR_RED), NONE, NONE },                                    // 1
    { Plain(2630), Plain(2631), Team(2632) },                                         // 2
    { Plain(37712), Plain(54519), Team(54520) },                                      // 3
    { Plain(2636), Team(2638), NONE },                                                // 4
    { Plain(2633), Plain(2634), Team(2635) },                                         // 5
    { Plain(2639, NOTICE_COLOR_RED), NONE, Team(2640) },                              // 6
    { Plain(2641, NOTICE_COLOR_WHITE), Plain(2641, NOTICE_COLOR_WHITE), Plain(2641, NOTICE_COLOR_WHITE) },  // 7
    { Plain(2642, NOTICE_COLOR_WHITE), Plain(2642, NOTICE_COLOR_WHITE), Plain(2642, NOTICE_COLOR_WHITE) },  // 8
    { Plain(2643), Plain(2644), Team(2645) },                                         // 9
    { Plain(28139), Plain(28139), Plain(28139) },                                     // 10
    { Plain(54746, NOTICE_COLOR_RED), Plain(54745, NOTICE_COLOR_GREEN), Team(54747, NOTICE_COLOR_RED_IF_OWN) },  // 11
    { Plain(58608, NOTICE_COLOR_RED), Plain(58608, NOTICE_COLOR_GREEN), Plain(58608, NOTICE_COLOR_RED_IF_OWN) },  // 12
    { NONE, NONE, NONE },                                                             // 13
    { Second(2646, NOTICE_SECOND_FIXED, NOTICE_COLOR_WHITE), Second(2646, NOTICE_SECOND_FIXED, NOTICE_COLOR_WHITE),
      Second(2646, NOTICE_SECOND_FIXED, NOTICE_COLOR_WHITE) },                        // 14
    { Plain(2647, NOTICE_COLOR_WHITE), Plain(2647, NOTICE_COLOR_WHITE), Plain(2647, NOTICE_COLOR_WHITE) },  // 15
    { Second(2648, NOTICE_SECOND_PARAM), NONE, Team(2649) },                          // 16
    { Second(2650, NOTICE_SECOND_PARAM), NONE, Team(2651) },                          // 17
};

// Whether the own party has a team party record under this token.
bool OwnPartyInTeam(uint32_t teamToken) {
    uint32_t own = PartyCliGetPartyId();
    if (!own)
        return false;
    // Slots are walked from 0 up to the first that gives no party, so a party behind an empty slot
    // would not be found. As 0 marks that end, having no own party is ruled out first.
    for (uint32_t n = 0;; ++n) {
        uint32_t party = MissionCliTeamGetPartyId(teamToken, n);
        if (!party)
            return false;
        if (party == own)
            return true;
    }
}

// ---- Feat lists ----

uint32_t FeatKey(uint32_t listId, uint32_t subId) { return (listId << 16) | (subId & 0xFFFF); }

// The key keeps just the low 16 bits of each id: list 3 with sub 5 gives 0x00030005, and so does
// sub 0x10005. The full ids are compared as well, so lists that share a key stay apart.
MissionFeatList* FeatFind(uint32_t listId, uint32_t subId) {
    return Displays().feats.Find(HashKeyVal(FeatKey(listId, subId)), [listId, subId](const MissionFeatList* list) {
        return list->listId == listId && list->subId == subId;
    });
}

}  // namespace

// ---- Notice text --------------------------------------------------------------------

void IMissionCli::NoticeAppend(const wchar_t* piece) {
    TArray<wchar_t>& text = Displays().noticeText;
    unsigned length = piece ? StrLen(piece) : 0;
    // The limit does not count the terminator, which NoticeTextEnd adds later. A piece that would
    // pass the limit is dropped whole, while the text collected so far stays. A null piece adds
    // nothing.
    if (text.Count() + length > MISSION_NOTICE_TEXT_MAX) {
        LogMsg(LOG_WARNING, "Notice text: a text of more than %u units refused", MISSION_NOTICE_TEXT_MAX);
        return;
    }
    text.AddRange(piece, length);
}

void IMissionCli::NoticeLine(uint32_t good) {
    // The broadcast hands out a pointer into the collected text, so the text may be freed only
    // afterwards. Freeing it also lets the next notice start from empty.
    NoticeLineBroadcast(NoticeTextEnd(), nullptr, good ? COLOR_GREEN : COLOR_RED);
    NoticeTextFree();
}

void IMissionCli::NoticeMissionText() {
    // Unlike in a notice line, an empty or invalid text goes out here as an empty string, not as
    // null.
    UiMsgBroadcast<UI_MSG_MISSION_TEXT>(NoticeTextEnd());
    NoticeTextFree();
}

void IMissionCli::NoticeClear(MissionDisplays* d) {
    d->noticeText.Free();
    // Each list is unlinked before it is deleted, since its link lives inside it. Taking the head
    // anew each time keeps the loop from stepping through a deleted list.
    while (MissionFeatList* list = d->feats.Head()) {
        list->link.Unlink();
        delete list;
    }
    // FeatAdd tests its limit against this count and not against the table, so the two have to be
    // reset together.
    d->featCount = 0;
}

// ---- Mission notices -------------------------------------------------------------------

// Team parties exist only on match maps: a token anywhere else names none.
void IMissionCli::Notice(uint32_t type, uint32_t teamToken) {
    if (type >= arrsize(s_notices))
        return;
    // Token 0 is let through as an event without a team; a token that is set but not valid drops
    // the notice.
    if (teamToken && !MissionCliValidateTeam(teamToken))
        return;
    const MissionCliContext* c = Ctx();
    uint32_t eventParty = teamToken ? MissionCliTeamGetPartyId(teamToken, 0) : 0;
    bool own = OwnPartyInTeam(teamToken);
    bool observing = c->playerFlags & PLAYER_FLAG_OBSERVER;

    // For type 2 a player in the event's team gets text 2630, another player 2631 and an observer
    // 2632 with the team name. For type 4 the observer cell is passed over, so an observer gets
    // 2636 or 2638, depending on whether the own party is in the team.
    const NoticeRow& row = s_notices[type];
    const NoticeCell& cell = observing && type != NOTICE_TYPE_OBSERVED_AS_PLAYER ? row.observer
                             : own                                                ? row.own
                                                                                  : row.other;
    if (!cell.text)
        return;
    uint32_t partyColor = eventParty ? MissionCliPartyGetColor(eventParty) : 0;
    uint32_t color;
    switch (cell.color) {
        case NOTICE_COLOR_RED: color = COLOR_RED; break;
        case NOTICE_COLOR_GREEN: color = COLOR_GREEN; break;
        case NOTICE_COLOR_WHITE: color = COLOR_WHITE; break;
        case NOTICE_COLOR_RED_IF_OWN: color = own ? COLOR_RED : COLOR_WHITE; break;
        default:
            // For a player, an event of the own team is green and any other red. An observer sees
            // the event team's colour, or green when there is no event party or it has no colour.
            if (!observing || !eventParty)
                color = own || observing ? COLOR_GREEN : COLOR_RED;
            else
                color = partyColor ? ConstColorGetArgb2(partyColor) : COLOR_GREEN;
            break;
    }
    const wchar_t* text;
    if (cell.team) {
        const wchar_t* team = TextEncode(partyColor ? ConstColorGetNameText(partyColor) : TEXT_NO_TEAM);
        text = TextEncodeParams(cell.text, TEXT_PARAM_CODED1, team, 0);
    } else {
        text = TextEncode(cell.text);
    }
    const wchar_t* second = nullptr;
    if (cell.second == NOTICE_SECOND_FIXED) {
        second = TextEncode(TEXT_SECOND_FIXED);
    } else if (cell.second == NOTICE_SECOND_PARAM) {
        uint32_t mapType = MissionCliGetMapType();
        // On map types 0, 3 and 16 the second text stays null and the notice goes out with its
        // first text alone.
        if (mapType != 0 && mapType != 3 && mapType != 16)
            second = TextEncodeParams(TEXT_SECOND_PARAM, TEXT_PARAM_NUM1, c->noticeParam, 0);
    }
    NoticeLineBroadcast(text, second, color);
}

// ---- Feat lists ------------------------------------------------------------------------

void IMissionCli::FeatAdd(uint32_t listId, uint32_t value8, uint32_t subId, uint32_t index, uint32_t value,
                          const wchar_t* text, uint32_t stringCount, const wchar_t* const* strings) {
    // The entry array is padded out to the index further down, so without this limit one large
    // index would allocate that many slots.
    if (index >= MISSION_FEAT_ENTRIES) {
        LogMsg(LOG_WARNING, "Feat list %u/%u: entry %u out of range", listId, subId, index);
        return;
    }
    MissionDisplays& d = Displays();
    MissionFeatList* list = FeatFind(listId, subId);
    if (!list) {
        if (d.featCount >= MISSION_FEAT_LISTS) {
            LogMsg(LOG_WARNING, "Feat list %u/%u: more than %u lists, dropped", listId, subId, MISSION_FEAT_LISTS);
            return;
        }
        list = new MissionFeatList();
        list->listId = listId;
        list->subId = subId;
        d.feats.Add(list, HashKeyVal(FeatKey(listId, subId)));
        ++d.featCount;
    } else if (list->expired) {
        // FeatExpire can leave the old entries readable. The first entry to arrive afterwards
        // clears them, so old and new ones do not mix.
        list->entries.Clear();
        list->expired = false;
    }

    MissionFeatRecord* record = new MissionFeatRecord();
    MissionFeatEntry& e = record->entry;
    e.listId = listId;
    e.value8 = value8;
    e.subId = subId;
    e.index = index;
    e.value = value;
    // Strings past the limit are dropped and the reduced count is stored, which keeps offsets and
    // e.strings within their bounds.
    e.stringCount = stringCount < MISSION_FEAT_STRINGS ? stringCount : MISSION_FEAT_STRINGS;
    // One buffer, text then strings, each terminated; the pointers are set
    // once it has stopped growing.
    unsigned offsets[1 + MISSION_FEAT_STRINGS];
    for (unsigned i = 0; i <= e.stringCount; ++i) {
        const wchar_t* s = i ? strings[i - 1] : text;
        s = s ? s : L"";
        // A text "ab" takes units 0 to 2 with its terminator, so the first string starts at offset
        // 3. A null text or string is stored as an empty one.
        offsets[i] = record->buffer.Count();
        record->buffer.AddRange(s, StrLen(s) + 1);
    }
    e.text = record->buffer.Ptr() + offsets[0];
    for (unsigned i = 0; i < e.stringCount; ++i)
        e.strings[i] = record->buffer.Ptr() + offsets[i + 1];

    TOwnedPtrArray<MissionFeatRecord>& entries = list->entries;
    // Entries may come in any order: index 4 in an empty list first adds five null slots, 0 to 4.
    // Slots left null count in MissionCliFeatGetCount, but MissionCliFeatGet returns null for
    // them.
    while (entries.Count() <= index)
        entries.Add(nullptr);
    // An entry sent again replaces the old record, so pointers that MissionCliFeatGet gave out for
    // it are no longer valid.
    delete entries[index];
    entries[index] = record;
}

void IMissionCli::FeatExpire(uint32_t listId, uint32_t subId) {
    MissionFeatList* list = FeatFind(listId, subId);
    if (!list)
        return;
    // A second expiry with no new entry in between drops the entries that the first one kept.
    if (list->expired)
        list->entries.Clear();
    list->expired = true;
    list->expiredAt = TimeGetMs();
    UiMsgFeatureExpired msg = { listId, subId };
    UiMsgBroadcast<UI_MSG_FEATURE_EXPIRED>(&msg);
}

const MissionFeatEntry* MissionCliFeatGet(uint32_t listId, uint32_t subId, uint32_t index) {
    const MissionFeatList* list = FeatFind(listId, subId);
    if (!list || index >= list->entries.Count() || !list->entries[index]) {
        LogMsg(LOG_WARNING, "MissionCliFeatGet: entry %u of list %u.%u is not known", index, listId, subId);
        return nullptr;
    }
    return &list->entries[index]->entry;
}

uint32_t MissionCliFeatGetCount(uint32_t listId, uint32_t subId) {
    const MissionFeatList* list = FeatFind(listId, subId);
    return list ? list->entries.Count() : 0;
}

void MissionCliFeatRequest(uint32_t listId, uint32_t subId) {
    const MissionFeatList* list = FeatFind(listId, subId);
    // For MISSION_FEAT_EXPIRY_MS after an expiry, the request is answered with the expired message
    // again and nothing is sent. A new entry resets the flag and ends this early. The unsigned
    // difference stays right when the clock wraps.
    if (list && list->expired && TimeGetMs() - list->expiredAt < MISSION_FEAT_EXPIRY_MS) {
        UiMsgFeatureExpired msg = { listId, subId };
        UiMsgBroadcast<UI_MSG_FEATURE_EXPIRED>(&msg);
        return;
    }
    const uint32_t msg[3] = { 139, listId, subId };
    LinksGet<MissionCliLinks>().gameSend(sizeof(msg), msg);
}
