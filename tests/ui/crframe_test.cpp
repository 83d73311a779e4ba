// Character creation's frame on the window harness: the road from the
// campaign to Create, the server's answers as its UI messages and the
// login layer's play result, and the way out with Cancel.
#include "uiharness.h"
#include "vxtest.h"

#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frinput.h"
#include "net/login/gcworldmsg.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/charcreate/crcontext.h"
#include "vx/ui/game/charcreate/crframe.h"
#include "vx/ui/char/uipregame.h"
#include "vx/ui/uicardselect.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uinamecreator.h"
#include "vx/uimsg/uimsg.h"

#include <string>
#include <vector>

namespace {

// Puts the creation frame under a plain parent and keeps its notifications as lines of text in
// heard. Tests play the server by broadcasting UI messages and read the frame's requests back from
// the recorder.
class CrFrameTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        links->homeTerritory = 0;
        owner = Parent();
        spy.On(owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->controlId != UI_GAME_CHILD_CHAR_CREATE || n->notifyId < FRAME_NOTIFY_EX)
                return;
            if (n->notifyId == CR_NOTIFY_CREATED) {
                // The character is turned into text inside the handler, so the test keeps no
                // pointer to data owned by the sender.
                const UiGameCharacter* c = (const UiGameCharacter*)n->notifyData;
                heard.push_back("created " + game::Narrow(c->name) + " map " + std::to_string(c->lastMap));
            } else {
                heard.push_back("notify " + std::to_string(n->notifyId));
            }
        }, -1);
        // The second field is the scene's frame, 0 here for none. The struct is a local of SetUp,
        // so the frame can read it only while it is being created.
        const UiGameCreateParam param = {0, 0};
        frame = FrameCreate(owner, 0x80, UI_GAME_CHILD_CHAR_CREATE, CrFrameProc, (uintptr_t)&param, nullptr);
        ASSERT_TRUE(frame);
        FrameSetRect(frame, {0, 0}, {1024, 768});
        Pass();
    }
    void TearDown() override {
        if (FrameIsValid(frame))
            FrameDestroy(frame);
        Pass();
        UiWindowTest::TearDown();
    }
    FrameId Child(int32_t code) const {
        const FrameId f = FrameGetChild(frame, code);
        // A page that is missing, on its way out or hidden gives 0 alike, so a false result means
        // only that the user can't see it.
        return f && !FrameIsDestroying(f) && FrameIsShown(f) ? f : 0;
    }
    // The notification is sent directly, without the mouse, so it tells nothing about whether the
    // button could be pressed. The tests check FrameIsEnabled separately for that.
    void Click(FrameId f) { FrameNotify(f, CTL_BTN_NOTIFY_CLICKED, 0, 0); }
    // A card picked on a page's card select; `twice`: a double click.
    static void Pick(FrameId page, int32_t cardsCode, uint32_t card, bool twice) {
        // The first field marks a double click, the second is the card's index from 0. The struct
        // lives on the stack, so the page must read it before FrameNotify returns.
        const UiCardSelectNotify n = {twice ? 1u : 0u, card};
        FrameNotify(FrameGetChild(page, cardsCode), UI_CARDSEL_NOTIFY_SELECT, (uintptr_t)&n, 0);
    }
    // The server's answer to a profession request: the player's professions.
    static void Answer(uint32_t profession) {
        UiMsgBroadcast<UI_MSG_AGENT_PROFESSIONS_CHANGED>({CharCliAgentGetControlled(), profession, 0});
    }
    // Passes of 10 ms on the context clock until a request starting with
    // prefix went out (a waiting one goes 50 ms after the last choice).
    std::string WaitFor(const std::string& prefix) {
        // The record is read before the clock moves, so a request already sent is found without
        // delay. After 100 passes, one second in all, the empty result fails the caller's
        // comparison.
        for (int i = 0; i < 100; ++i) {
            // Each round takes the whole batch of creation requests, so lines before and after the
            // matching one are gone once this returns.
            for (const std::string& line : record.Take("create "))
                if (line.rfind(prefix, 0) == 0)
                    return line;
            TimeAdvance(10);
            Pass(10);
        }
        return "";
    }
    std::string Heard() {
        std::string out = Join(heard, " | ");
        heard.clear();
        return out;
    }

    FrameId                  owner = 0, frame = 0;
    std::vector<std::string> heard;
};

TEST_F(CrFrameTest, FromTheCampaignToCreateAndIntoTheGame) {
    ASSERT_TRUE(Child(CR_CHILD_CHAPTER));
    EXPECT_TRUE(Child(CR_CHILD_CANCEL));
    EXPECT_FALSE(Child(CR_CHILD_CREATE));
    EXPECT_EQ(WaitFor("create 94"), "create 94 3 1") << "the third campaign to begin with";
    Answer(1);
    // Card 0 is campaign 1. The double click also confirms the page, which is why the profession
    // page is expected next without a press on Next.
    Pick(Child(CR_CHILD_CHAPTER), 0, 0, true);
    EXPECT_EQ(WaitFor("create 94"), "create 94 1 1");
    ASSERT_TRUE(Child(CR_CHILD_PROFESSION));
    Answer(1);
    // The second card is the second profession the first campaign offers.
    uint32_t second = 0;
    // Chapter 0 marks a profession every campaign offers and 1 one of the first campaign's own, so
    // <= 1 selects what the page shows. Counting these in order gives the profession behind card
    // index 1.
    for (uint32_t p = 1, n = 0; p < CR_PROFESSIONS && !second; ++p)
        if (ConstCharGetProfessionChapter(p) <= 1 && ++n == 2)
            second = p;
    Pick(Child(CR_CHILD_PROFESSION), 0, 1, true);
    // The sex page is already up although the profession has not been answered: moving on does not
    // wait for the server.
    ASSERT_TRUE(Child(CR_CHILD_SEX));
    EXPECT_EQ(WaitFor("create 94"), "create 94 1 " + std::to_string(second));
    // Without this answer the request would stay open, and an open request keeps creation from
    // being allowed even with a good name.
    Answer(second);
    Pick(Child(CR_CHILD_SEX), 0, 1, true);
    // The double click on the sex card led to the appearance state. The two presses go on to the
    // body and then to the name.
    Click(Child(CR_CHILD_NEXT));
    Click(Child(CR_CHILD_NEXT));
    ASSERT_TRUE(Child(CR_CHILD_NAME));
    EXPECT_FALSE(Child(CR_CHILD_NEXT)) << "the name state is the last";
    const FrameId create = Child(CR_CHILD_CREATE);
    ASSERT_TRUE(create);
    EXPECT_FALSE(FrameIsEnabled(create));
    // The name page holds the focus as a dialog and gives it to the name's edit.
    const FrameId edit = FrameGetChild(FrameGetChild(Child(CR_CHILD_NAME), 1), UI_NAME_CREATOR_CHILD_EDIT);
    EXPECT_EQ(FrameGetFocus(), edit);
    EXPECT_NE(Asked().find("359"), std::string::npos) << "the page's label";
    record.Take();
    // Eight characters, the space included, make eight changes of the edit. The key code is the
    // same for each, since the text comes from FrameKeyChar.
    for (wchar_t c : std::wstring(L"Nova Vex")) {
        FrameKeyDown(60, 0, 0);
        FrameKeyChar(c, 0, 0);
        FrameKeyUp(60, 0, 0);
    }
    Pass();
    EXPECT_GE(record.Take("sound play 175334").size(), 8u) << "a typing sound for every change";
    ASSERT_TRUE(FrameIsEnabled(create));
    record.Take();
    Click(create);
    // Only the start of the request is compared: the fields after the name hold the look, which is
    // partly random.
    const std::string sent = WaitFor("create 137");
    EXPECT_EQ(sent.rfind("create 137 Nova Vex ", 0), 0u) << sent;
    // The order is saved as the request goes out, before any answer. With no other character
    // listed it is the single byte 1, padded to one character.
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)), std::wstring(L"\x01"));

    // A refused name: the box, and its retry sends the name again.
    UiMsgBroadcast<UI_MSG_CHAR_CREATE_FAILED>({37});
    Pass();
    ASSERT_TRUE(FrameGetChild(frame, CR_CHILD_NAME_ERROR));
    // The retry uses the name already typed: nothing is entered again between the refusal and the
    // second request.
    FrameNotify(FrameGetChild(frame, CR_CHILD_NAME_ERROR), UI_BOX_NOTIFY_YES, 0, 0);
    Pass();
    EXPECT_EQ(WaitFor("create 137").rfind("create 137 Nova Vex ", 0), 0u);

    // A summary longer than a record holds fails the creation.
    const uint8_t summary[65] = {};
    UiMsgBroadcast<UI_MSG_CHAR_CREATED>({{1, 2, 3, 4}, L"Nova Vex", 12, 65, summary});
    Pass();
    EXPECT_TRUE(record.Take("gc select").empty());
    EXPECT_TRUE(FrameGetChild(frame, CR_CHILD_NAME_ERROR));

    UiMsgBroadcast<UI_MSG_CHAR_CREATED>({{9, 0, 0, 0}, L"Nova Vex", 12, 8, summary});
    Pass();
    EXPECT_EQ(record.Take("gc select"), std::vector<std::string>{"gc select Nova Vex"});
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), L"Nova Vex");
    // The reply starts at 0 and stays so if no frame answers, so 1 proves that the creation frame
    // reports itself as waiting for the login layer.
    uint32_t pending = 0;
    FrameMsgBroadcast(UI_MSG_CR_QUERY_PENDING, nullptr, &pending);
    EXPECT_EQ(pending, 1u);
    // A zeroed record stands for success. The event carries its size along with the pointer.
    GcSelectRecord ok = {};
    FrameMsgAppEvent event = {0, GC_WORLD_CODE_SELECT, sizeof(ok), &ok};
    FrameBroadcastSystem(FRAME_MSG_APP_EVENT, &event, nullptr);
    Pass();
    // Heard was not called earlier in this test, so the single line also proves that neither the
    // refusal nor the overlong summary, nor the server's success alone, told the parent anything.
    EXPECT_EQ(Heard(), "created Nova Vex map 12");
}

TEST_F(CrFrameTest, CancelInTheFirstStateLeavesAndSaysSo) {
    Click(Child(CR_CHILD_CANCEL));
    EXPECT_EQ(Heard(), "notify 7");
    // The frame still answers after it has told its parent, so the parent can ask later whether
    // the player backed out.
    uint32_t cancelled = 0;
    FrameMsgBroadcast(UI_MSG_CR_QUERY_CANCELLED, nullptr, &cancelled);
    EXPECT_EQ(cancelled, 1u);
    EXPECT_EQ(UiGameChildProcsDefault()[UI_GAME_CHILD_CHAR_CREATE], &CrFrameProc);
}

// Next takes the chosen card (role-playing to begin with), a double click
// the card clicked; Back disables the page until it is shown again.
TEST_F(CrFrameTest, ThePlayStylePageTellsTheSceneTheChoiceOrTheWayBack) {
    // Drops the texts asked for so far, so that the list read below belongs to this page alone.
    Asked();
    const FrameId page = FrameCreate(owner, 0x80, 2, UiPregameChildProc(2), 0, nullptr);
    ASSERT_TRUE(page);
    FrameSetRect(page, {0, 0}, {1024, 768});
    Pass();
    const FrameId cards = FrameGetChild(page, CR_PLAY_STYLE_CHILD_CARDS);
    ASSERT_TRUE(FrameHasClass(cards, UiCardSelectProc));
    UiCardSelectState state = {};
    ASSERT_TRUE(UiCardSelectGetState(cards, &state));
    EXPECT_EQ(state.cards, 2u);
    EXPECT_EQ(state.selected, 0u);
    const std::string asked = Asked();
    for (const char* text : {"379", "380", "382"})
        EXPECT_NE(asked.find(text), std::string::npos) << text << " in " << asked;
    std::vector<std::string> notes;
    spy.On(owner, FRAME_MSG_NOTIFY, [&notes](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->controlId == 2 && n->notifyId >= FRAME_NOTIFY_EX)
            notes.push_back(std::to_string(n->notifyId) + ":" + std::to_string(n->notifyData));
    }, -1);
    Click(FrameGetChild(page, CR_PLAY_STYLE_CHILD_NEXT));
    const uint32_t pvp = 1;
    FrameSendMsg(cards, UI_CARDSEL_MSG_SELECT, &pvp, nullptr);
    Click(FrameGetChild(page, CR_PLAY_STYLE_CHILD_NEXT));
    Pick(page, CR_PLAY_STYLE_CHILD_CARDS, 0, false);
    Pick(page, CR_PLAY_STYLE_CHILD_CARDS, 0, true);
    Click(FrameGetChild(page, CR_PLAY_STYLE_CHILD_BACK));
    // Five actions on the buttons and cards give four notes: Next with card 0, Next after card 1
    // was selected, the double click on card 0, and Back. The single click before the double one
    // adds none, as it only selects.
    EXPECT_EQ(Join(notes, " "), "7:0 7:1 7:0 6:0");
    EXPECT_FALSE(FrameIsEnabled(page));
    // Hiding comes first because the page is still shown after Back, and it is being shown again
    // that enables it.
    FrameShow(page, 0);
    FrameShow(page, 1);
    EXPECT_TRUE(FrameIsEnabled(page));
    FrameDestroy(page);
}

}  // namespace
