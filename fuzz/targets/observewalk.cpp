// The observer windows walked over the real mission client's observe table
// (uiwinwalk.h): the selection dialog with its list, groups, entries and
// card, the auto-observe box with its countdown and rotation, and the
// observer panel.  Matches of any category, event, colour, side count and
// name are collected and published while the windows follow, lists are
// told to add, remove and select, countdowns run out, cards and dialogs get
// their timers, controls tell the windows anything, and any callout may
// destroy the window under it.  The input is a stream of (op, arguments)
// bytes; see Step.
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "fuzz/targets/uiwinwalk.h"
#include "vx/mission/msclictx.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/observe/obgamelist.h"
#include "vx/ui/game/observe/obgameselect.h"
#include "vx/uimsg/uimsg.h"

namespace {

using namespace uiwinwalk;

// Message 412 as the game protocol's decoder hands it to the mission client.
struct Team {
    uint32_t flags;
    uint32_t value;  // the side's colour
    uint32_t tabard[MISSION_TABARD_WORDS];
    wchar_t  name[MISSION_OBSERVE_NAME_CHARS];
};
struct Match {
    uint32_t msgId;
    uint32_t gameKey;
    uint32_t mission;
    uint32_t minutes;
    uint32_t values[3];  // category, event, carried
    uint32_t teamCount;
    Team     teams[MISSION_OBSERVE_TEAMS];
};
static_assert(sizeof(Match) == 296, "message 412");

const wchar_t* const SIDES[] = {L"Ashen Oath", L"", L"<c=@ItemRare>Gilded</c>", L"Wardens of the Sable Reach Long"};

MissionCliLinks s_missionLinks;

void Collect(Walk& w) {
    Match m = {};
    m.msgId = 412;
    m.gameKey = w.Next() % 9;  // 0 is no game
    m.mission = w.Next() & 1 ? w.Word() : w.Next();
    m.minutes = w.Next() & 1 ? w.Word() : w.Next();
    m.values[0] = w.Next() % 16;
    m.values[1] = w.Next() & 1 ? 100 + w.Next() % 4 : w.Next() % 30;
    m.teamCount = w.Next() % 4;
    for (Team& t : m.teams) {
        t.flags = w.Next();
        t.value = w.Next() % 10;
        for (uint32_t& word : t.tabard)
            word = w.Next();
        StrCopy(t.name, SIDES[w.Next() % 4], MISSION_OBSERVE_NAME_CHARS);
    }
    IMissionCli::ObserveOnMessage(412, &m);
}

void Publish() {
    const uint32_t msgId = 413;
    IMissionCli::ObserveOnMessage(413, &msgId);
}

void ListMessage(Walk& w) {
    const FrameId list = PickFrame(w, ObGameListProc);
    if (!list)
        return;
    uint32_t key = w.Next() % 9, reply = 0;
    switch (w.Next() % 4) {
    case 0:
        // Only what the table holds: the list looks its games up there.
        if (const uint32_t count = MissionCliObserveGetCount())
            FrameSendMsg(list, OB_LIST_MSG_ADD, MissionCliObserveGetByIndex(w.Next() % count), nullptr);
        break;
    case 1: FrameSendMsg(list, OB_LIST_MSG_REMOVE, &key, nullptr); break;
    case 2: FrameSendMsg(list, OB_LIST_MSG_SELECT_FIRST, nullptr, &reply); break;
    default: FrameSendMsg(list, OB_LIST_MSG_CLEAR, nullptr, nullptr); break;
    }
}

void ShowCard(Walk& w) {
    if (const FrameId card = PickFrame(w, ObGameCardProc)) {
        const uint32_t key = w.Next() % 9;
        FrameSendMsg(card, OB_CARD_MSG_SHOW, &key, nullptr);
    }
}

void Make(Walk& w) {
    switch (w.Next() % 4) {
    case 0: MakeWindow(w, ObGameSelectProc, 0); break;
    case 1: MakeWindow(w, ObGameListProc, 0); break;
    case 2: MakeWindow(w, ObAutoCountdownProc, 0); break;
    default: MakeWindow(w, ObObserveAutoProc, 0); break;
    }
}

constexpr uint32_t OWN_STEPS = 8;
void Step(Walk& w) {
    const uint32_t step = w.Next() % (OWN_STEPS + COMMON_STEPS);
    switch (step) {
    case 0: Make(w); break;
    case 1: Arm(w); break;
    case 2: Collect(w); break;
    case 3: Publish(); break;
    case 4: ListMessage(w); break;
    case 5: ShowCard(w); break;
    case 6: UiMsgBroadcast<UI_MSG_OBSERVE_REQUEST_ENDED>(); break;
    case 7: PrefSetFlag(PREF_FLAG_OBSERVE_CAMERA + w.Next() % 12, w.Next() & 1); break;
    default: CommonStep(w, step - OWN_STEPS); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return CtlWalkInit(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        PrefInitialize();
        s_missionLinks = LinksGet<MissionCliLinks>();
        s_missionLinks.gameSend = [](uint32_t, const void*) { React(0); };
        return true;
    }();
    (void)once;
    LinksSet<MissionCliLinks>(&s_missionLinks);
    WinWalkRun(
        data, size, {UI_MSG_OBSERVE_LIST_CHANGED, UI_MSG_OBSERVE_REQUEST_ENDED},
        [] {
            // Every walk starts from the same preferences and rotation.
            for (unsigned flag = PREF_FLAG_OBSERVE_CAMERA; flag <= PREF_FLAG_OBSERVE_CAMERA + 11; ++flag)
                PrefSetFlag(flag, 0);
            ObAutoObserveResetForTest();
            ObContextCreate();
        },
        Step,
        [] {
            // The rotation never holds a key twice, nor a cursor past its history.
            const ObAutoObserveState r = ObAutoObserveGetState();
            ASSERT_TEXT(r.cursor <= r.historyCount, "the rotation's cursor within its history");
            for (unsigned i = 0; i < r.pendingCount; ++i)
                for (unsigned j = 0; j < r.historyCount; ++j)
                    ASSERT_TEXT(r.pending[i] != r.history[j], "a key pending or taken, not both");
            ObContextDestroy();
            ObAutoObserveResetForTest();
            MissionCliReset();
        });
    LinksSet<MissionCliLinks>(nullptr);
    return 0;
}
