// The quest log over the real character and mission clients fed by the
// server's messages through the codec: its groups (keyed by kind and region,
// whatever the region's hash), the entries following the quest messages,
// the active quest and abandon requests, the details with their task lines,
// the mission's objectives, and the groups' open state across logs.
#include "gmskfixture.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/controls/uictlbullet.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/quest/questlog.h"
#include "vx/ui/game/quest/questtext.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>
#include <string>
#include <vector>

namespace questlog_test {

using Strings = std::vector<std::string>;

// Quests as the server adds them: 72 with a marker, 79 without.
game::MsgBuilder Quest(uint32_t id, uint32_t flags, const std::wstring& region, bool marked = true,
                       const std::wstring& location = L"", uint32_t map = CHAR_NO_MAP) {
    const std::wstring name = TextEncode(5000 + id);
    if (!marked)
        return std::move(game::MsgBuilder(79).U32(id).U32(flags).Text(name.c_str(), 8).Text(region.c_str(), 8)
                             .Text(location.c_str(), 8).U32(map));
    return std::move(game::MsgBuilder(72).U32(id).F32(10).F32(20).U32(0).U32(1).U32(flags).Text(name.c_str(), 8)
                         .Text(region.c_str(), 8).Text(location.c_str(), 8).U32(map));
}

uint32_t SameHash(const wchar_t*) { return 1; }  // a region hash equal to the special group's code

class QuestLogTest : public gmskfix::MissionSkillTest {
protected:
    void SetUp() override {
        MissionSkillTest::SetUp();
        QuestGroupResetExpanded();
        Enter(MISSION_MAP_OUTPOST);
        regionA = TextEncode(7001);
        regionB = TextEncode(7002);
        record.Take();
        Asked();
    }
    void TearDown() override {
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        Pass();
        QuestGroupHashSet(nullptr);
        QuestGroupResetExpanded();
        MissionSkillTest::TearDown();
    }
    void Enter(uint32_t kind) {
        charLinks->mapKind = kind;
        Send(game::MsgBuilder(408).U32(5).U32(3).U32(kind).U32(1).U32(0).U32(0));
    }
    void Open() {
        window = Control(Parent(), QuestLogProc, 0, {100, 100}, {640, 480});
        ASSERT_TRUE(window);
        Pass();
        Pass();
    }
    FrameId List() const { return CtlViewGetPage(FrameGetChild(window, QUEST_LOG_CHILD_LIST)); }
    FrameId GroupList() const { return FrameGetChild(List(), QUEST_LIST_CHILD_GROUPS); }
    FrameId Details() const { return CtlViewGetPage(FrameGetChild(window, QUEST_LOG_CHILD_DETAILS)); }
    static std::vector<FrameId> Items(FrameId list) {
        std::vector<FrameId> out;
        int32_t code = 0;
        for (FrameId f = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); f;
             f = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            out.push_back(f);
        return out;
    }
    static std::string TagText(const QuestTag& t) {
        return t.type == QUEST_TYPE_CHALLENGE ? std::to_string(t.code) : t.type == QUEST_TYPE_MISSION ? "m" : "-";
    }
    // Each group as "sort:name[entries]", sorted, so that the order of
    // groups whose names are not decoded does not matter.
    Strings Groups() const {
        Strings out;
        for (FrameId g : Items(GroupList())) {
            uint32_t sort = 9;
            FrameSendMsg(g, QUEST_GROUP_MSG_GET_SORT, nullptr, &sort);
            std::string s = std::to_string(sort) + ":" + GroupName(g) + "[";
            Strings entries;
            for (FrameId e : Items(FrameGetChild(g, QUEST_GROUP_CHILD_ENTRIES))) {
                QuestTag tag = QUEST_TAG_NONE;
                FrameSendMsg(e, QUEST_ENTRY_MSG_GET_TAG, nullptr, &tag);
                entries.push_back(TagText(tag));
            }
            std::sort(entries.begin(), entries.end());
            for (size_t i = 0; i < entries.size(); ++i)
                s += (i ? " " : "") + entries[i];
            out.push_back(s + "]");
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string Tree(const std::wstring& coded) const { return gmskfix::Tree(coded.c_str()); }
    // A group's coded name, as its header's name asked for it to be decoded.
    static std::string GroupName(FrameId group) {
        const FrameId name = FrameGetChild(FrameGetChild(group, QUEST_GROUP_CHILD_HEADER), UI_GROUP_HEADER_CHILD_NAME);
        for (auto it = s_asks.rbegin(); it != s_asks.rend(); ++it)
            if (it->frameId == name)
                return gmskfix::Tree(it->coded.c_str());
        return "";
    }
    QuestTag Selected() const {
        QuestTag tag = QUEST_TAG_NONE;
        FrameSendMsg(List(), QUEST_LIST_MSG_GET_SELECTED, nullptr, &tag);
        return tag;
    }
    FrameId Entry(const QuestTag& tag) const {
        for (FrameId g : Items(GroupList()))
            if (const FrameId e = CtlFrameListGetItemFrameId(FrameGetChild(g, QUEST_GROUP_CHILD_ENTRIES),
                                                             QuestEntryCode(tag)))
                return e;
        return 0;
    }
    void Click(FrameId f) {
        Pass();
        const FrameRectF r = Placed(f);
        const Vec2 at = FrameMapPoint(f, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
        Press(at);
        Release(at);
        Pass();
    }
    Strings Sent() { return record.Take("send "); }
    // The active quest's requests among the sends (the details' 16 left out).
    Strings ActiveSent() {
        Strings out;
        for (const std::string& line : Sent())
            if (line.rfind("send 16 ", 0) != 0)
                out.push_back(line);
        return out;
    }
    // The task lines of a frame list: the text's coded tree, "+" before done ones.
    static Strings Tasks(FrameId list) {
        Strings out;
        for (FrameId line : Items(list)) {
            TArray<wchar_t> coded;
            CtlTextMlGetCodedText(FrameGetChild(line, QUEST_TASK_CHILD_TEXT), &coded);
            uint32_t done = 0;
            FrameSendMsg(line, QUEST_TASK_MSG_IS_DONE, nullptr, &done);
            out.push_back((done ? "+" : "") + gmskfix::Tree(coded.Count() ? coded.Ptr() : L""));
        }
        return out;
    }

    FrameId      window = 0;
    std::wstring regionA, regionB;
};

// ---- Groups ---------------------------------------------------------------------

// Kinds by flags, regions by their whole text: quests of one region share a
// group, a kind-2 and a kind-3 quest of one region do not, and neither do two
// regions whose hashes meet (also a hash equal to the codes of kinds 0 and 1).
TEST_F(QuestLogTest, GroupsAreKeyedByKindAndRegion) {
    const std::string a = Tree(regionA), b = Tree(regionB);
    const std::string map = std::to_string(ConstMissionGetClientData(3)->nameText);
    const Strings expected = {
        "0:1123(c1=" + map + ")[11 m]", "1:1124[12]", "2:71288(c1=" + a + ")[9]", "3:1125(c1=" + a + ")[7 8]",
        "3:1125(c1=" + b + ")[10]"};
    for (bool collide : {false, true}) {
        SCOPED_TRACE(collide ? "every region in one bucket" : "StrHash");
        QuestGroupHashSet(collide ? SameHash : nullptr);
        // Half before the log opens, half through its UI messages.
        Send(Quest(7, 0, regionA));
        Send(Quest(9, 0x40, regionA));
        Send(Quest(11, 0x10, regionB));
        Open();
        Send(Quest(8, 0, regionA, false));
        Send(Quest(10, 0, regionB));
        Send(Quest(12, 0x20, regionA));
        Send(gmskfix::ObjectiveAdd(1, 1, TextEncode(6001)));
        EXPECT_EQ(Groups(), expected);
        FrameDestroy(window);
        window = 0;
        for (uint32_t q = 7; q <= 12; ++q)
            Send(game::MsgBuilder(81).U32(q));
        Pass();
    }
}

// Sending a quest again moves it, never doubles it; the last quest leaving a
// group takes the group with it; an update for a quest the character does
// not have, or an id past the entry codes, lists nothing.
TEST_F(QuestLogTest, EntriesFollowTheQuestMessages) {
    Send(Quest(7, 0, regionA));
    Send(Quest(8, 0, regionA));
    Open();
    Send(Quest(7, 0, regionA));
    EXPECT_EQ(Groups(), Strings{"3:1125(c1=" + Tree(regionA) + ")[7 8]"});
    EXPECT_EQ(TagText(Selected()), "7");
    Send(Quest(8, 0, regionB, false));  // 79: the server moved it to another region
    EXPECT_EQ(Groups(), (Strings{"3:1125(c1=" + Tree(regionA) + ")[7]", "3:1125(c1=" + Tree(regionB) + ")[8]"}));
    Send(game::MsgBuilder(81).U32(8));
    EXPECT_EQ(Groups(), Strings{"3:1125(c1=" + Tree(regionA) + ")[7]"});
    for (uint32_t id : {999u, 0x80000000u, 0xFFFFFFFFu}) {
        UiMsgQuest unknown = {id, 0, 0, 0, 0, CHAR_NO_MAP, 0};
        UiMsgBroadcast<UI_MSG_QUEST_UPDATED>(&unknown);
        UiMsgBroadcast<UI_MSG_QUEST_ADDED>(&unknown);
    }
    EXPECT_EQ(Groups(), Strings{"3:1125(c1=" + Tree(regionA) + ")[7]"});
    EXPECT_EQ(Selected().type, QUEST_TYPE_NONE);
    Send(game::MsgBuilder(73).U32(7));  // completed
    EXPECT_TRUE(Groups().empty());
    EXPECT_EQ(Selected().type, QUEST_TYPE_NONE);
}

// ---- Selection and requests ------------------------------------------------------

// The log opens on the active quest and asks nothing; the player's choice
// of the mission entry clears the active quest, of another quest sets it,
// and the active quest again sends nothing.
TEST_F(QuestLogTest, ChoosingAnEntrySetsTheActiveQuest) {
    Send(Quest(8, 0, regionA));
    Send(Quest(7, 0, regionA));  // active: the last added
    Send(gmskfix::ObjectiveAdd(1, 1, TextEncode(6001)));
    record.Take();
    Open();
    EXPECT_EQ(TagText(Selected()), "7");
    EXPECT_EQ(ActiveSent(), Strings{});
    Click(Entry({QUEST_TYPE_MISSION, 0xFFFFFFFF}));
    EXPECT_EQ(TagText(Selected()), "m");
    EXPECT_EQ(ActiveSent(), Strings{"send 17"});
    Click(Entry({QUEST_TYPE_CHALLENGE, 8}));
    EXPECT_EQ(ActiveSent(), Strings{"send 18 8 0"});
    Click(Entry({QUEST_TYPE_CHALLENGE, 8}));
    EXPECT_EQ(ActiveSent(), Strings{});
    // The server activating a quest selects it without a request.
    Send(gmskfix::QuestPosition(82, 7, 1, 2, 3));
    EXPECT_EQ(TagText(Selected()), "7");
    EXPECT_EQ(ActiveSent(), Strings{});
}

// The pointer over an entry lights its selection highlight, and leaving
// puts it out; the selected look stays its own.
std::vector<uint32_t> s_hovered;
int32_t HoverRecorder(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == GM_SELECTION_MSG_SET_HOVERED)
        s_hovered.push_back(payload ? 1 : 0);
    return FrameDefProc(hdr, payload, reply);
}

TEST_F(QuestLogTest, TheEntryUnderThePointerIsHighlighted) {
    Send(Quest(8, 0, regionA));
    Send(Quest(7, 0, regionA));
    Open();
    const FrameId entry = Entry({QUEST_TYPE_CHALLENGE, 8});
    ASSERT_TRUE(entry);
    FrameAddClass(FrameGetChild(entry, QUEST_ENTRY_CHILD_SELECTION), HoverRecorder, 0);
    s_hovered.clear();
    const FrameRectF r = Placed(entry);
    MoveTo({0, 700});
    Pass();
    MoveTo(FrameMapPoint(entry, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0));
    Pass();
    EXPECT_EQ(s_hovered, std::vector<uint32_t>{1});
    MoveTo({0, 700});
    Pass();
    EXPECT_EQ(s_hovered, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(TagText(Selected()), "7") << "hovering selects nothing";
}

// Abandon shows for quests outside the mission's group, works only in an
// outpost and for quests the server lets go, and asks before it sends.
TEST_F(QuestLogTest, AbandonFollowsTheQuestAndThePlace) {
    const struct Case {
        const char* name;
        uint32_t    flags, kind;
        bool        shown, enabled;
        const char* tip;
    } cases[] = {
        {"a quest in an outpost", 0, MISSION_MAP_OUTPOST, true, true, ""},
        {"flag 8", 0x8, MISSION_MAP_OUTPOST, true, false, "73947"},
        {"outside an outpost", 0, MISSION_MAP_GAME, true, false, "1119"},
        {"flag 8 outside an outpost", 0x8, MISSION_MAP_GAME, true, false, "73947"},
        {"the mission's group", 0x10, MISSION_MAP_OUTPOST, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enter(c.kind);
        Send(Quest(7, c.flags, regionA));
        Open();
        const FrameId button = FrameGetChild(window, QUEST_LOG_CHILD_ABANDON);
        EXPECT_EQ(FrameIsShown(button) != 0, c.shown);
        if (c.shown) {
            EXPECT_EQ(FrameIsEnabled(button) != 0, c.enabled);
            MoveTo({0, 700});
            Pass();
            Asked();
            MoveTo(FrameMapPoint(button, {10, 10}, 0));
            Pass();
            const std::string asked = Asked();
            EXPECT_EQ(asked.find("73947") != std::string::npos, std::string(c.tip) == "73947") << asked;
            EXPECT_EQ(asked.find("1119") != std::string::npos, std::string(c.tip) == "1119") << asked;
        }
        FrameDestroy(window);
        window = 0;
        Send(game::MsgBuilder(81).U32(7));
        Pass();
    }
    Enter(MISSION_MAP_OUTPOST);
    Send(Quest(7, 0, regionA));
    Open();
    Sent();
    Click(FrameGetChild(window, QUEST_LOG_CHILD_ABANDON));
    const FrameId box = FrameGetChild(window, QUEST_LOG_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    EXPECT_EQ(ActiveSent(), Strings{});
    Click(FrameGetChild(box, DLG_MSG_CHILD_BTN_OK));
    EXPECT_EQ(ActiveSent(), Strings{"send 15 7"});
    EXPECT_FALSE(FrameGetChild(window, QUEST_LOG_CHILD_CONFIRM));
    // The quest leaving while the box asks about it closes the box.
    Click(FrameGetChild(window, QUEST_LOG_CHILD_ABANDON));
    ASSERT_TRUE(FrameGetChild(window, QUEST_LOG_CHILD_CONFIRM));
    Send(game::MsgBuilder(81).U32(7));
    Pass();
    EXPECT_FALSE(FrameGetChild(window, QUEST_LOG_CHILD_CONFIRM));
}

// ---- Details -----------------------------------------------------------------------

TEST(QuestTaskLinesTest, CutBeforeEachBraceWithoutEmptyLines) {
    const struct Case {
        const wchar_t* text;
        const char*    lines;  // "+" before done lines
    } cases[] = {
        {L"{1}A{0}B", "+A B"},
        {L"{A", "A"},
        {L"{{1}A", "+A"},
        {L"{", ""},
        {L"{{", ""},
        {L"{1}", ""},
        {L"plain{1}done", "plain +done"},
        {L"{12}x{1", "x 1"},
        {L"{1}{0}y", "y"},
        {L"", ""},
    };
    for (const Case& c : cases) {
        std::vector<QuestTaskLine> lines;
        QuestTaskLinesSplit(c.text, &lines);
        std::string out;
        for (const QuestTaskLine& l : lines) {
            out += out.empty() ? "" : " ";
            out += l.done ? "+" : "";
            for (unsigned i = 0; i < l.length; ++i)
                out += (char)c.text[l.start + i];
        }
        EXPECT_EQ(out, c.lines) << std::string(c.text, c.text + wcslen(c.text));
    }
}

// Missing details are asked for once and fill the page when they come; the
// decoded objectives become task lines.
TEST_F(QuestLogTest, DetailsAreAskedForOnceAndFillTheTasks) {
    Send(Quest(7, 0, regionA, true, TextEncode(7100), 3));
    record.Take();
    Open();
    EXPECT_EQ(Sent(), Strings{"send 16 7"});
    const FrameId page = Details();
    ASSERT_TRUE(page);
    Send(gmskfix::QuestPosition(76, 7, 3, 4, 3));  // other news of the quest ask nothing
    EXPECT_EQ(Sent(), Strings{});
    Send(gmskfix::QuestDescription(7, TextEncode(7200), TextEncode(7300)));
    Pass();
    EXPECT_TRUE(Deliver(page, L"{1}A{0}B", 1));
    Pass();
    const FrameId tasks = FrameGetChild(page, QUEST_DETAIL_CHILD_TASKS);
    const std::vector<FrameId> lines = Items(tasks);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Tasks(tasks), (Strings{"+8(s1='A')", "8(s1='B')"}));
    TArray<wchar_t> location;
    CtlTextGetCodedText(FrameGetChild(page, QUEST_DETAIL_CHILD_LOCATION), &location);
    EXPECT_EQ(gmskfix::Tree(location.Ptr()),
              "1127(c1=" + Tree(TextEncode(7100)) + ",c2=" +
                  std::to_string(ConstMissionGetClientData(3)->nameText) + ")");
    EXPECT_EQ(Sent(), Strings{});
}

// The mission's objectives: added, marked done and given new text by the
// server's 186, 187 and 188.
TEST_F(QuestLogTest, TheMissionPageFollowsTheObjectives) {
    Send(gmskfix::ObjectiveAdd(1, 1, TextEncode(6001)));
    Send(gmskfix::ObjectiveAdd(2, 0, TextEncode(6002)));
    Open();
    const FrameId list = FrameGetChild(Details(), QUEST_OBJECTIVES_CHILD_LIST);
    ASSERT_TRUE(list);
    EXPECT_EQ(Tasks(list), (Strings{"6001", "6002"}));
    EXPECT_TRUE(FrameGetChild(Items(list)[0], QUEST_TASK_CHILD_BULLET));
    EXPECT_FALSE(FrameGetChild(Items(list)[1], QUEST_TASK_CHILD_BULLET));
    Send(gmskfix::ObjectiveAdd(3, 3, TextEncode(6003)));
    Send(game::MsgBuilder(187).U32(2));
    Send(gmskfix::IdText(188, 1, TextEncode(6011)));
    EXPECT_EQ(Tasks(list), (Strings{"6011", "+6002", "+6003"}));
}

// ---- Groups' open state ------------------------------------------------------------

TEST_F(QuestLogTest, AClosedGroupStaysClosedInTheNextLog) {
    Send(Quest(7, 0, regionA));
    Send(Quest(9, 0, regionB));
    Open();
    const FrameId group = Items(GroupList())[0];
    FrameNotify(FrameGetChild(group, QUEST_GROUP_CHILD_HEADER), UI_GROUP_HEADER_NOTIFY_OPEN, 0, 0);
    Pass();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(group, QUEST_GROUP_CHILD_ENTRIES)));
    const std::string closedName = GroupName(group);
    ASSERT_FALSE(closedName.empty());
    FrameDestroy(window);
    Pass();
    Open();
    for (FrameId g : Items(GroupList())) {
        const bool closed = GroupName(g) == closedName;
        EXPECT_EQ(FrameIsShown(FrameGetChild(g, QUEST_GROUP_CHILD_ENTRIES)) != 0, !closed);
    }
}

// The game view's "Quest" dialog is this window.
TEST_F(QuestLogTest, TheGameViewsQuestDialogIsTheLog) {
    PrefResetForTest();
    PrefInitialize();
    GmViewLinks links = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(links);
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    const FrameId dialog = GmViewShowFloatingDialog(view, GMVIEW_DLG_QUEST, true, 0);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, QuestLogProc));
    Pass();
    FrameDestroy(view);
    Pass();
}

}  // namespace questlog_test
