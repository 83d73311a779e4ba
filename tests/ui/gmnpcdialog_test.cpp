// The NPC dialogue window on the character client's sends, the agent
// dialogue bubble in its speech queue, and the presence notices.
#include "gmskfixture.h"

#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frameint.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/friend/friendapi.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/ui/game/gmagentdlg.h"
#include "vx/ui/game/gmnpcdialog.h"
#include "vx/ui/game/gmperson.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiframequeue.h"

#include <math.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace gmnpcdialog_test {

using Strings = std::vector<std::string>;
using namespace game::charmsg;

class NpcDialogTest : public gmskfix::SkillTest {
protected:
    FrameId Dialog(uint32_t kind, const wchar_t* coded = nullptr) {
        const UiMsgNpcDialogText interact = {kind, gmskfix::CONTROLLED, coded ? coded : TextEncode(905)};
        const FrameId f = Control(Parent(), NPCInteractFrameProc, 0, {100, 100}, {400, 500}, 43, (uintptr_t)&interact);
        Pass();
        return f;
    }
    static FrameId Page(FrameId dialog) {
        FrameId page = 0;
        FrameSendMsg(FrameGetChild(dialog, NPC_DIALOG_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        return page;
    }
    // The page's children of a code, in order.
    static std::vector<FrameId> Buttons(FrameId page, int32_t code) {
        std::vector<FrameId> out;
        for (FrameId c = FrameGetRelation(page, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(page, FRAME_RELATION_CHILD_NEXT, c))
            if (FrameGetChildCode(c) == code)
                out.push_back(c);
        return out;
    }
    // Left press and release on the button as the frame routing delivers them.
    static void Click(FrameId button, bool releasedOver = true) {
        FrameMsgMouse m = {0, 0, 1, 1, 1, 1, 0};
        FrameSendObj(FrameGetObject(button), FRAME_MSG_MOUSE_DOWN, &m, nullptr);
        m.underMouse = releasedOver ? 1 : 0;
        m.buttonState = 0;
        if (FrameIsValid(button))
            FrameSendObj(FrameGetObject(button), FRAME_MSG_MOUSE_UP, &m, nullptr);
    }
    static void Offer(uint32_t icon, uint32_t id, uint32_t value = 0, TextId label = 700) {
        const UiMsgNpcDialogButton b = {icon, TextEncode(label), id, value};
        UiMsgBroadcast<UI_MSG_NPC_DIALOG_BUTTON>(&b);
    }
    static std::string UrlOf(int urlId) {
        wchar_t wide[256];
        UrlBuild(urlId, L"", 256, wide);
        char narrow[UI_URL_MAX_BYTES + 1];
        StrWideToUtf8(narrow, wide, sizeof(narrow));
        return narrow;
    }
};

// Two answers clicked quickly send only the first (57 for a character, 81
// for a gadget); a send the client refuses (the character is dead) leaves
// the page answerable; answer 128 closes the dialog without a send.
TEST_F(NpcDialogTest, OneAnswerPerPage) {
    for (uint32_t kind : {NPC_DIALOG_KIND_CHARACTER, NPC_DIALOG_KIND_GADGET}) {
        const FrameId f = Dialog(kind);
        ASSERT_TRUE(f);
        const FrameId page = Page(f);
        ASSERT_TRUE(page);
        Offer(0, 5);
        Offer(3, 6);
        Pass();
        const std::vector<FrameId> answers = Buttons(page, NPC_PAGE_CHILD_ANSWER);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(FrameGetUserData(answers[1]), 6u);
        EXPECT_TRUE(FrameGetChild(answers[0], NPC_ANSWER_CHILD_PICTURE));
        record.Take();
        Click(answers[1]);
        Click(answers[0]);
        const std::string send = kind == NPC_DIALOG_KIND_CHARACTER ? "send 57" : "send 81";
        EXPECT_EQ(record.Take("send "), Strings{send + " 6"}) << "kind " << kind;
        FrameDestroy(f);
    }

    // Released off the button: no click.
    FrameId f = Dialog(NPC_DIALOG_KIND_CHARACTER);
    Offer(0, 5);
    Pass();
    record.Take();
    Click(Buttons(Page(f), NPC_PAGE_CHILD_ANSWER)[0], false);
    EXPECT_EQ(record.Take("send "), Strings{});

    // Dead: refused, so the next click (alive again) still sends.
    Send(Words(239, {gmskfix::CONTROLLED, CHAR_SERVER_FLAG_DEAD}));
    Click(Buttons(Page(f), NPC_PAGE_CHILD_ANSWER)[0]);
    EXPECT_EQ(record.Take("send "), Strings{});
    Send(Words(239, {gmskfix::CONTROLLED, 0}));
    Click(Buttons(Page(f), NPC_PAGE_CHILD_ANSWER)[0]);
    EXPECT_EQ(record.Take("send "), Strings{"send 57 5"});
    FrameDestroy(f);

    f = Dialog(NPC_DIALOG_KIND_CHARACTER);
    Offer(11, NPC_ANSWER_CLOSE);
    Pass();
    Click(Buttons(Page(f), NPC_PAGE_CHILD_ANSWER)[0]);
    EXPECT_EQ(record.Take("send "), Strings{});
    EXPECT_FALSE(FrameIsValid(f)) << "answer 128 closes";
}

// A web answer opens its page and sends once that page was opened: another
// page's opening sends nothing, a declined page forgets it, and a URL id
// past the pages opens nothing.  A plain answer (icon 12) is a button of
// the dialog whose click sends through the page.
TEST_F(NpcDialogTest, WebAndPlainAnswers) {
    const FrameId f = Dialog(NPC_DIALOG_KIND_CHARACTER);
    const FrameId page = Page(f);
    Offer(NPC_ICON_WEB, 7, 3);
    Offer(NPC_ICON_WEB, 8, 52);
    Offer(NPC_ICON_PLAIN, 9);
    Pass();
    const std::vector<FrameId> answers = Buttons(page, NPC_PAGE_CHILD_ANSWER);
    ASSERT_EQ(answers.size(), 2u) << "the plain answer is the dialog's";
    record.Take();

    Click(answers[1]);
    EXPECT_EQ(record.Take("ui OpenUrl"), Strings{}) << "URL id 52 is past the pages";
    Click(answers[0]);
    EXPECT_EQ(record.Take("ui OpenUrl").size(), 1u);
    EXPECT_EQ(record.Take("send "), Strings{}) << "not before the page opened";
    UiMsgBroadcast<UI_MSG_URL_OPENED>("https://wiki.example.org/Page");
    EXPECT_EQ(record.Take("send "), Strings{}) << "another page";
    const std::string url = UrlOf(3);
    UiMsgBroadcast<UI_MSG_URL_DECLINED>(url.c_str());
    UiMsgBroadcast<UI_MSG_URL_OPENED>(url.c_str());
    EXPECT_EQ(record.Take("send "), Strings{}) << "declined: forgotten";
    Click(answers[0]);
    UiMsgBroadcast<UI_MSG_URL_OPENED>(url.c_str());
    EXPECT_EQ(record.Take("send "), Strings{"send 57 7"});
    EXPECT_TRUE(FrameIsValid(f));
    FrameDestroy(f);

    const FrameId g = Dialog(NPC_DIALOG_KIND_GADGET);
    Offer(NPC_ICON_PLAIN, 9);
    Pass();
    const FrameId plain = FrameGetChild(g, NPC_DIALOG_CHILD_PLAIN_BUTTON);
    ASSERT_TRUE(plain);
    EXPECT_EQ(FrameGetUserData(plain), 9u);
    record.Take();
    FrameNotify(plain, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(record.Take("send "), Strings{"send 81 9"});
    FrameDestroy(g);
}

// Links reported by the text become buttons after the first server answer,
// with the icon of their id, and are made again when reported again; a
// skill answer past the skills gets no picture.
TEST_F(NpcDialogTest, LinksBecomeButtons) {
    const FrameId f = Dialog(NPC_DIALOG_KIND_CHARACTER);
    const FrameId page = Page(f);
    Offer(0, 5);
    Offer(3, 6);
    Offer(NPC_ICON_SKILL, 10, CONST_SKILLS);
    Pass();
    const std::vector<FrameId> answers = Buttons(page, NPC_PAGE_CHILD_ANSWER);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(FrameGetChild(answers[2], NPC_ANSWER_CHILD_SKILL));
    EXPECT_FALSE(FrameGetChild(answers[2], NPC_ANSWER_CHILD_PICTURE));

    wchar_t a[] = L"Ask about the ford", b[] = L"Leave", c[] = L"Trade", d[] = L"Other";
    const CtlTextMlAnchorText links[] = {{127, a}, {128, b}, {130, c}, {40, d}};
    const CtlTextMlAnchorList list = {links, 4};
    FrameNotify(FrameGetChild(page, NPC_PAGE_CHILD_TEXT), CTL_TEXTML_NOTIFY_ANCHOR_TEXTS, (uintptr_t)&list, 0);
    FrameNotify(FrameGetChild(page, NPC_PAGE_CHILD_TEXT), CTL_TEXTML_NOTIFY_ANCHOR_TEXTS, (uintptr_t)&list, 0);
    Pass();
    const std::vector<FrameId> made = Buttons(page, NPC_PAGE_CHILD_LINK);
    ASSERT_EQ(made.size(), 4u) << "made again, not added";
    std::vector<uint32_t> order;
    for (FrameId c = FrameGetRelation(page, FRAME_RELATION_CHILD_FIRST, 0); c;
         c = FrameGetRelation(page, FRAME_RELATION_CHILD_NEXT, c))
        if (FrameGetChildCode(c) != NPC_PAGE_CHILD_TEXT)
            order.push_back(FrameGetUserData(c));
    EXPECT_EQ(order, (std::vector<uint32_t>{5, 127, 128, 130, 40, 6, 10}));
    const uint32_t icons[][2] = {{127, 26}, {128, 15}, {130, 21}, {40, 11}, {0, 11}};
    for (const auto& row : icons)
        EXPECT_EQ(NpcDialogLinkIcon(row[0]), row[1]) << row[0];
    EXPECT_EQ(NpcDialogIconImage(26).list, 2u);
    EXPECT_EQ(NpcDialogIconImage(26).image, 14u);
    EXPECT_EQ(NpcDialogIconImage(1000).list, 0u);

    record.Take();
    Click(made[1]);
    EXPECT_EQ(record.Take("send "), Strings{}) << "link 128 closes";
    EXPECT_FALSE(FrameIsValid(f));
}

// The game view opens the dialogue from the character client's text and
// closes it when the text ends.
TEST_F(NpcDialogTest, TheGameViewOpensIt) {
    const GmViewLinks viewLinks = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(viewLinks);
    const FrameId gm = uih::GameViewCreate();
    ASSERT_TRUE(gm);
    Pass();
    const UiMsgNpcDialogText text = {1, gmskfix::CONTROLLED, TextEncode(905)};
    UiMsgBroadcast<UI_MSG_NPC_DIALOG_TEXT>(&text);
    const FrameId d = FrameGetChild(gm, GMVIEW_DLG_NPC_INTERACT + 18);
    ASSERT_TRUE(d);
    EXPECT_TRUE(FrameHasClass(d, NPCInteractFrameProc));
    const UiMsgNpcDialogText end = {1, gmskfix::CONTROLLED, nullptr};
    UiMsgBroadcast<UI_MSG_NPC_DIALOG_TEXT>(&end);
    EXPECT_FALSE(FrameGetChild(gm, GMVIEW_DLG_NPC_INTERACT + 18));
    FrameDestroy(gm);
}

// The game view feeds presence changes of friends (not of ignored players)
// and guild members to the game-UI context's presence notices and advances
// them every frame.
TEST_F(NpcDialogTest, TheGameViewGathersPresence) {
    PersonContextCreate();
    const GmViewLinks viewLinks = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(viewLinks);
    const FrameId gm = uih::GameViewCreate();
    ASSERT_TRUE(gm);
    FriendRecord r = {};
    r.category = FRIEND_CATEGORY_FRIEND;
    r.status = 1;
    wcscpy(r.friendName, L"Tam");
    wcscpy(r.characterName, L"Orrin Vale");
    const UiMsgFriendChanged online = {&r, FRIEND_CATEGORY_FRIEND, 0};
    UiMsgBroadcast<UI_MSG_FRIEND_CHANGED>(&online);
    const UiMsgFriendChanged same = {&r, FRIEND_CATEGORY_FRIEND, 2};
    UiMsgBroadcast<UI_MSG_FRIEND_CHANGED>(&same);
    r.category = FRIEND_CATEGORY_IGNORED;
    const UiMsgFriendChanged ignored = {&r, FRIEND_CATEGORY_IGNORED, 0};
    UiMsgBroadcast<UI_MSG_FRIEND_CHANGED>(&ignored);
    GuildMember member = {};
    wcscpy(member.accountName, L"TamAccount");
    wcscpy(member.characterName, L"ORRIN VALE");
    member.online = 1;
    const UiMsgGuildMemberStatus status = {&member, 0, 0};
    UiMsgBroadcast<UI_MSG_GUILD_MEMBER_STATUS>(&status);
    ASSERT_EQ(PersonGetCount(), 1u);
    PersonNotification n = {};
    ASSERT_TRUE(PersonGet(0, &n));
    EXPECT_STREQ(n.guildMemberName, L"TamAccount");
    for (int i = 0; i < 30 && PersonGetCount(); ++i)
        Pass(100);
    EXPECT_EQ(PersonGetCount(), 0u);
    EXPECT_EQ(PersonGetDispatched(), 1u);
    FrameDestroy(gm);
    PersonContextDestroy();
}

}  // namespace gmnpcdialog_test

namespace gmnpcdialog_test {

// A bubble in a host that answers its questions and counts its finish.
class AgentDialogueTest : public gmskfix::SkillTest {
protected:
    FrameId Make(const wchar_t* body, uint32_t ms = 0) {
        host = Parent();
        spy.On(host, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyId == AGENTDLG_NOTIFY_MAY_RUN && n->notifyParam)
                *(bool*)n->notifyParam = mayRun;
            else if (n->notifyId == AGENTDLG_NOTIFY_BRIEF && n->notifyParam)
                *(bool*)n->notifyParam = brief;
            else if (n->notifyId == AGENTDLG_NOTIFY_FINISHED)
                ++finished;
        }, -1);
        const GmAgentDialogueCreate create = {gmskfix::CONTROLLED, TextEncode(700), body, ms};
        const FrameId f = Control(host, GmAgentDialogueProc, 0, {100, 100}, {300, 120}, 1, (uintptr_t)&create);
        Pass();
        return f;
    }
    // Answers the body's decode with text.
    static void Decode(FrameId f, const wchar_t* text) {
        const FrameId body = FrameGetChild(f, GM_AGENT_DLG_CHILD_BODY);
        std::vector<CtlDecodeAsk> asks;
        asks.swap(s_asks);
        for (const CtlDecodeAsk& a : asks)
            if (a.frameId == body)
                Deliver(body, text, a.key);
            else
                s_asks.push_back(a);
    }
    static void Run(float seconds) {
        for (int i = 0; i < (int)lroundf(seconds * 10); ++i)
            Pass(100);
    }

    FrameId host = 0;
    bool    mayRun = true, brief = false;
    int     finished = 0;
};

// A 40-character line is planned at 4 s and shown for 5 (brief or not),
// then fades for a second and is gone; its start puts the line in the chat.
TEST_F(AgentDialogueTest, ShownForItsLineThenFaded) {
    for (bool asBrief : {false, true}) {
        brief = asBrief;
        finished = 0;
        const FrameId f = Make(TextEncode(905));
        ASSERT_TRUE(f);
        EXPECT_EQ(FrameGetOpacity(f), 0.0f);
        record.Take();
        Decode(f, std::wstring(40, L'a').c_str());
        const Strings chat = record.Take("ui ChatLineAgent");
        ASSERT_EQ(chat.size(), 1u);
        EXPECT_EQ(chat[0], "ui ChatLineAgent 11 12 text text");
        Run(4.8f);
        EXPECT_EQ(finished, 0) << "brief " << asBrief;
        Run(0.4f);
        EXPECT_EQ(finished, 1) << "brief " << asBrief;
        EXPECT_TRUE(FrameIsValid(f)) << "fading";
        Run(1.3f);
        EXPECT_FALSE(FrameIsValid(f));
    }

    // Not allowed to start: it waits for the host.
    mayRun = false;
    finished = 0;
    const FrameId f = Make(TextEncode(905));
    Decode(f, L"Short.");
    Run(10);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(FrameGetOpacity(f), 0.0f);
    FrameSendMsg(f, AGENTDLG_MSG_START, nullptr, nullptr);
    Run(2.0f + 0.075f * 6 + 1.2f);
    EXPECT_FALSE(FrameIsValid(f));
}

// Brief with 10 s planned stays 4; hurried after 1 s of 8 it ends 3 s
// later, after 4 s at once, and before its start not at all.
TEST_F(AgentDialogueTest, BriefAndHurried) {
    brief = true;
    FrameId f = Make(TextEncode(905), 10000);
    FrameSendMsg(f, AGENTDLG_MSG_START, nullptr, nullptr);
    Run(3.9f);
    EXPECT_EQ(finished, 0);
    Run(0.2f);
    EXPECT_EQ(finished, 1);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(f));

    brief = false;
    finished = 0;
    f = Make(TextEncode(905), 7000);
    FrameSendMsg(f, AGENTDLG_MSG_HURRY, nullptr, nullptr);
    FrameSendMsg(f, AGENTDLG_MSG_START, nullptr, nullptr);
    Run(1);
    FrameSendMsg(f, AGENTDLG_MSG_HURRY, nullptr, nullptr);
    Run(2.9f);
    EXPECT_EQ(finished, 0);
    Run(0.2f);
    EXPECT_EQ(finished, 1) << "3 s after the hurry";

    finished = 0;
    f = Make(TextEncode(905), 9000);
    FrameSendMsg(f, AGENTDLG_MSG_START, nullptr, nullptr);
    Run(4.5f);
    FrameSendMsg(f, AGENTDLG_MSG_HURRY, nullptr, nullptr);
    EXPECT_EQ(finished, 1) << "past 4 s: at once";
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(f));
}

// Presence: a friend and a guild member that are one character (any case)
// share a record within the two seconds; offline and online stay apart; an
// update dispatches every record whose time ran out, removing as it goes.
TEST(PersonTest, GathersPerCharacterAndType) {
    PersonContextCreate();
    PersonFriendOnline(L"Tam", L"Orrin Vale");
    PersonGuildMemberOnline(L"TamAccount", L"ORRIN VALE");
    PersonFriendOffline(L"Tam", L"orrin vale");
    PersonGuildMemberOnline(L"Bea", L"Bea Lark");
    ASSERT_EQ(PersonGetCount(), 3u);
    PersonNotification n = {};
    ASSERT_TRUE(PersonGet(0, &n));
    EXPECT_EQ(n.type, PERSON_ONLINE);
    EXPECT_STREQ(n.friendName, L"Tam");
    EXPECT_STREQ(n.guildMemberName, L"TamAccount");
    ASSERT_TRUE(PersonGet(1, &n));
    EXPECT_EQ(n.type, PERSON_OFFLINE);
    EXPECT_STREQ(n.guildMemberName, L"");

    PersonUpdate(1.5f);
    PersonGuildMemberOnline(L"Cy", L"Cy Dorn");
    EXPECT_EQ(PersonGetCount(), 4u);
    PersonUpdate(0.5f);
    EXPECT_EQ(PersonGetCount(), 1u) << "the first three ran out together";
    EXPECT_EQ(PersonGetDispatched(), 3u);
    PersonUpdate(10);
    EXPECT_EQ(PersonGetCount(), 0u);
    EXPECT_EQ(PersonGetDispatched(), 4u);

    PersonFriendOnline(L"Tam", L"Orrin Vale");
    PersonContextReset();
    EXPECT_EQ(PersonGetCount(), 0u);
    PersonContextDestroy();
    EXPECT_FALSE(PersonContextExists());
}

}  // namespace gmnpcdialog_test
