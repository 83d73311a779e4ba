// Observable matches: the list of running matches an outpost player can
// watch, collected from messages 412 and published whole by message 413.
#include "vx/mission/msclictx.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "vx/uimsg/uimsg.h"

using namespace IMissionCli;

namespace {

constexpr uint32_t LIST_REQUEST_MS = 15000;
// A map change that has not come this long after an observe request will not.
constexpr uint32_t WATCH_TIMEOUT_MS = 10000;

struct MsgObserveTeam {
    uint32_t flags;
    uint32_t value;
    uint32_t tabard[MISSION_TABARD_WORDS];
    wchar_t  name[MISSION_OBSERVE_NAME_CHARS];
};
struct MsgObserveMatch {  // 412
    uint32_t       msgId;
    uint32_t       gameKey;
    uint32_t       mission;
    uint32_t       minutes;
    uint32_t       values[3];
    uint32_t       teamCount;
    MsgObserveTeam teams[MISSION_OBSERVE_TEAMS];
};
// The message is read in place through a cast, so the struct has to match it byte for byte: 32
// bytes come before the teams, which leaves 264 for them.
static_assert(sizeof(MsgObserveMatch) == 296, "message 412");

MissionObserveTable& Table() { return Ctx()->observe; }

void Collect(const MsgObserveMatch& m) {
    MissionObserveTable& table = Table();
    // Only the list being collected is limited here; the published list stays as it is until the
    // next Publish.
    if (table.pending.Count() >= MISSION_OBSERVE_MAX) {
        LogMsg(LOG_WARNING, "Observe list: more than %u matches, match %08x dropped", MISSION_OBSERVE_MAX, m.gameKey);
        return;
    }
    MissionObserveRecord* record = new MissionObserveRecord();
    record->gameKey = m.gameKey;
    MissionObserveMatch& match = record->match;
    match.gameKey = m.gameKey;
    // The window looks the mission up in the map table.
    match.mission = m.mission < MISSIONS ? m.mission : MISSIONS;
    match.minutes = m.minutes;
    MemCopy(match.values, m.values, sizeof(match.values));
    // The count comes from the message and bounds the loop over both team arrays, so it is cut to
    // their size first.
    match.teamCount = m.teamCount < MISSION_OBSERVE_TEAMS ? m.teamCount : MISSION_OBSERVE_TEAMS;
    for (unsigned i = 0; i < match.teamCount; ++i) {
        const MsgObserveTeam& from = m.teams[i];
        MissionObserveTeam& team = match.teams[i];
        team.value = from.value;
        // Bit 0 becomes flag1 and bit 1 flag2, so flags of 2 give 0 and 1.
        team.flag1 = from.flags & 1;
        team.flag2 = (from.flags >> 1) & 1;
        MemCopy(team.tabard, from.tabard, sizeof(team.tabard));
        StrCopy(record->names[i], from.name, MISSION_OBSERVE_NAME_CHARS);
        // The name points into the record itself, so it lasts as long as the record does and must
        // not be kept beyond the next Publish.
        team.name = record->names[i];
    }
    table.pending.Add(record);
}

void Publish() {
    MissionObserveTable& table = Table();
    // The index goes first because it links the records that the next line gives up. Pointers
    // handed out by the getters end here too.
    table.byKey.UnlinkAll();
    table.published.Clear();
    for (MissionObserveRecord* record : table.pending) {
        table.published.Add(record);
        table.byKey.Add(record, HashKeyVal(record->gameKey));
    }
    // The records now belong to the published list.
    table.pending.TArray<MissionObserveRecord*>::Clear();
    // Sent last, so a window that reads the list while handling the message finds the new one.
    UiMsgBroadcast<UI_MSG_OBSERVE_LIST_CHANGED>();
}

const MissionObserveRecord* Find(uint32_t gameKey) {
    return Table().byKey.FindKeyVal(gameKey, &MissionObserveRecord::gameKey);
}

}  // namespace

void IMissionCli::ObserveOnMessage(uint32_t msgId, const void* msg) {
    // Any id other than 412 publishes, so the caller may pass on just 412 and 413.
    if (msgId == 412)
        Collect(*(const MsgObserveMatch*)msg);
    else
        Publish();
}

void IMissionCli::ObserveClear(MissionObserveTable* table) {
    table->byKey.UnlinkAll();
    table->published.Clear();
    table->pending.Clear();
    // With this reset, the next list request goes to the server at once instead of waiting out the
    // 15 seconds.
    table->requested = false;
    table->watching = false;
}

// Entering a map is the answer to an observe request, so the timeout in
// MissionCliRequestObserveList no longer applies.
void IMissionCli::ObserveOnEnterMap() { Table().watching = false; }

void MissionCliRequestObserveList() {
    MissionObserveTable& table = Table();
    uint32_t now = TimeGetMs();
    // The window asks for the list every 15 s while open: an observe request
    // the map change never answered ends here, so Observe works again.
    if (table.watching && now - table.watchTime >= WATCH_TIMEOUT_MS) {
        table.watching = false;
        LogMsg(LOG_WARNING, "Observe: no map change %u ms after the request; it has ended", now - table.watchTime);
        UiMsgBroadcast<UI_MSG_OBSERVE_REQUEST_ENDED>();
    }
    // After a request at 1000 ms, one at 9000 ms just announces the published list again, and one
    // at 16000 ms is sent. The timeout check stands above this return so that it also runs when
    // nothing is sent.
    if (table.requested && now - table.requestTime < LIST_REQUEST_MS) {
        UiMsgBroadcast<UI_MSG_OBSERVE_LIST_CHANGED>();
        return;
    }
    table.requested = true;
    table.requestTime = now;
    SendEmpty(141);
}

uint32_t MissionCliObserveGetCount() { return Table().published.Count(); }

const MissionObserveMatch* MissionCliObserveGetByIndex(uint32_t index) {
    const MissionObserveTable& table = Table();
    if (index < table.published.Count())
        return &table.published[index]->match;
    LogMsg(LOG_WARNING, "MissionCliObserveGetByIndex: match %u beyond %u", index, table.published.Count());
    return nullptr;
}

const MissionObserveMatch* MissionCliObserveFind(uint32_t gameKey) {
    const MissionObserveRecord* record = Find(gameKey);
    return record ? &record->match : nullptr;
}

void MissionCliObserveGame(uint32_t gameKey) {
    // Only matches in the published list can be observed; one that is still being collected is not
    // found.
    if (!Find(gameKey)) {
        LogMsg(LOG_WARNING, "MissionCliObserveGame: match %08x is not in the list", gameKey);
        // Nothing is pending: the window may ask again.
        UiMsgBroadcast<UI_MSG_OBSERVE_REQUEST_ENDED>();
        return;
    }
    MissionObserveTable& table = Table();
    // A further request while one is open restarts its timeout.
    table.watching = true;
    table.watchTime = TimeGetMs();
    const uint32_t msg[2] = { 140, gameKey };
    LinksGet<MissionCliLinks>().gameSend(sizeof(msg), msg);
}
