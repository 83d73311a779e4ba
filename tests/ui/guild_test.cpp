// The guild window on the real guild client: the server's guild messages
// through the codec, its requests recorded as the game connection's sends,
// the outcomes as chat lines, boxes and sounds at the interface's links.
#include "gmskfixture.h"

#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "vx/const/constmission.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/ctlmarkupctl.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/guild/guild.h"
#include "vx/ui/game/guild/guildtransaction.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>

#include <string>
#include <vector>

namespace guild_test {

using namespace game;
using namespace game::guildmsg;
using game::charmsg::Words;
using Strings = std::vector<std::string>;

constexpr uint32_t OWN = 3;

MsgBuilder OwnGuild(uint32_t rank) {
    MsgBuilder m(279);
    return std::move(GuidWords(m.U32(OWN), OWN).U32(rank));
}
MsgBuilder Member(const wchar_t* key, const wchar_t* name, uint32_t rank, uint32_t online, uint32_t minutes = 0) {
    return std::move(MsgBuilder(294).Text(key, 20).Text(name, 20).Text(L"Third", 20).Text(L"", 64).U32(0).U32(minutes)
                         .U32(online).U32(0x4A2B).U32(rank));
}
MsgBuilder Alliance(uint32_t guild, uint32_t guid, uint32_t kind) {
    MsgBuilder m(277);
    return std::move(GuidWords(m.U32(guild), guid).U32(kind).U32(9));
}
MsgBuilder Name(uint32_t msgId, const wchar_t* name) { return std::move(MsgBuilder(msgId).Text(name, 20)); }
MsgBuilder Notice(uint32_t id, uint32_t result) { return Words(305, {id, result}); }
// An invitation with its packed date and the minutes it had run when sent.
MsgBuilder InviteAt(uint32_t guid, const wchar_t* guildName, uint32_t kind, uint32_t date, uint32_t minutes) {
    MsgBuilder m(290);
    return std::move(GuidWords(m, guid).Text(guildName, 32).Text(L"GT", 6).Text(L"Orrin", 20).U32(date).U32(minutes).U32(kind));
}
constexpr uint32_t INVENTORY = 9;

// The first maps of the table with a map type and world as asked.
uint32_t FindMap(bool hall, bool worldOne) {
    for (uint32_t map = 1; map < CONST_MAPS; ++map)
        if (const MissionClientData* row = ConstMissionGetClientData(map))
            if ((row->mapType == 4) == hall && (row->regionKind == 1) == worldOne)
                return map;
    return 0;
}

class GuildTest : public gmskfix::PartySkillTest {
protected:
    void SetUp() override {
        PartySkillTest::SetUp();
        social->characterName = L"Ilsa";
        GuildCliMsgRegister();
        ItemCliMsgRegister();
        GuildUiContextCreate();
        record.Take();
    }
    void TearDown() override {
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        if (const FrameId box = FrameGetChild(0, GUILD_TRANSACTION_BOX_CODE))
            FrameDestroy(box);
        GuildUiContextDestroy();
        GuildCliClearAll();
        GuildCliMsgUnregister();
        ItemCliMsgUnregister();
        ItemCliReset();
        PartySkillTest::TearDown();
    }
    // The own guild (id 3) with the player's rank, and the guild data ready.
    void Own(uint32_t rank, uint32_t status = 40) {
        Send(ShortRecord(OWN, OWN, L"Ashen Lantern", status, 1, 100));
        Send(OwnGuild(rank));
        Send(Member(L"Ilsa", L"Ilsa", rank, 1));
        Send(Words(283, {}));
        record.Take();
    }
    uint32_t IdOf(const wchar_t* key) {
        const GuildMember* m = GuildCliMemberFind(key);
        return m ? m->index : 0;
    }
    FrameId Dialog() {
        dialog = Control(Parent(), GuildFrameProc, 0, {100, 100}, {360, 480}, 32);
        Pass();
        return dialog;
    }
    FrameId Nav() { return FrameGetChild(dialog, GUILD_CHILD_CONTENT); }
    FrameId Pages() { return FrameGetChild(Nav(), GUILD_NAV_CHILD_PAGES); }
    FrameId List() {
        return FrameGetChild(CtlPageGetPage(Pages(), GUILD_PAGE_ROSTER), GUILD_ROSTER_CHILD_MEMBERS);
    }
    static std::vector<int32_t> Codes(FrameId list) {
        std::vector<int32_t> out;
        int32_t code = 0;
        for (FrameId f = list ? CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0; f;
             f = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            out.push_back(code);
        return out;
    }
    static std::vector<int32_t> Ranks(FrameId groupedList) { return Codes(FrameGetChild(groupedList, GUILD_LIST_CHILD_LIST)); }
    static FrameId Category(FrameId groupedList, uint32_t rank) {
        return CtlFrameListGetItemFrameId(FrameGetChild(groupedList, GUILD_LIST_CHILD_LIST), (int32_t)rank);
    }
    static FrameId Rows(FrameId groupedList, uint32_t rank) {
        return FrameGetChild(Category(groupedList, rank), GUILD_CATEGORY_CHILD_ROWS);
    }
    FrameId Row(FrameId groupedList, uint32_t rank, const wchar_t* key) {
        return CtlFrameListGetItemFrameId(Rows(groupedList, rank), (int32_t)IdOf(key));
    }
    static std::string TextOf(FrameId text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }
    // The member ids a category's rows show, in order, as their key names.
    std::vector<std::wstring> Names(FrameId groupedList, uint32_t rank) {
        std::vector<std::wstring> out;
        for (int32_t id : Codes(Rows(groupedList, rank))) {
            uint32_t cursor = (uint32_t)id;
            const GuildMember* m = GuildCliMemberGetNext(&cursor);
            out.push_back(m && m->index == (uint32_t)id ? m->accountName : L"?");
        }
        return out;
    }

    // The player's carried gold, through the item client's messages.
    void Gold(uint32_t gold) {
        if (!ItemCliHasPlayerInventory())
            Send(Words(323, {INVENTORY, 0}));
        Send(Words(319, {INVENTORY, gold - ItemCliGetGold()}));
    }
    // An invitation list's selecting frame list and its buttons.
    static FrameId Items(FrameId invitations) { return CtlViewGetPage(FrameGetChild(invitations, GUILD_INVITATIONS_CHILD_LIST)); }
    static FrameId Button(FrameId parent, int32_t code) { return FrameGetChild(parent, code); }
    static std::string Buttons(FrameId invitations) {
        std::string out;
        for (int32_t code : {GUILD_INVITATIONS_CHILD_ACCEPT, GUILD_INVITATIONS_CHILD_DECLINE}) {
            const FrameId b = Button(invitations, code);
            out += !b || !FrameIsShown(b) ? "-" : FrameIsEnabled(b) ? "E" : "d";
        }
        return out;
    }
    static void Click(FrameId parent, int32_t code) { FrameNotify(Button(parent, code), CTL_BTN_NOTIFY_CLICKED, 0, 0); }
    FrameId StatusPage(int32_t code) {
        CtlPageShowPage(Pages(), GUILD_PAGE_STATUS);
        return FrameGetChild(CtlPageGetPage(Pages(), GUILD_PAGE_STATUS), code);
    }
    static std::wstring EditText(FrameId edit) {
        wchar_t text[300] = {};
        CtlEditGetText(edit, 300, text);
        return text;
    }
    // Edit, Cancel, Submit as shown (-), enabled (E) or disabled (d).
    static std::string MotdButtons(FrameId motd) {
        std::string out;
        for (int32_t code : {GUILD_MOTD_CHILD_EDIT, GUILD_MOTD_CHILD_CANCEL, GUILD_MOTD_CHILD_SUBMIT}) {
            const FrameId b = FrameGetChild(motd, code);
            out += !b || !FrameIsShown(b) ? "-" : FrameIsEnabled(b) ? "E" : "d";
        }
        return out;
    }
    static void TypeKeys(FrameId edit, const std::wstring& text) {
        FrameSetFocus(edit);
        for (wchar_t c : text) {
            FrameKeyDown(60, 0, 0);
            FrameKeyChar(c, 0, 0);
            FrameKeyUp(60, 0, 0);
        }
    }
    static void TypeInto(FrameId edit, const wchar_t* text) {
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }

    FrameId dialog = 0;
};

// ---- transactions ----

// Every type sends its message with the transaction id as its tag, and its
// success prints the type's text with the name on channel 10; accepting a
// member invitation also plays the joining sound.
TEST_F(GuildTest, EachTypeSendsItsRequestAndPrintsItsSuccess) {
    Own(5);
    Send(Member(L"Kest", L"Kest", 4, 1));
    for (uint32_t i = 0; i < 4; ++i)
        Send(Invite(20 + i, L"Grey Oath", i % 3));
    Dialog();
    record.Take();
    Asked();
    struct Case {
        uint32_t  type;
        uintptr_t operand;
        uint32_t  msgId;
        uint32_t  successText;
    };
    const Case cases[] = {
        {1, (uintptr_t)L"Kest", 177, 1836},  {2, (uintptr_t)L"Kest", 178, 1837},    {3, 0, 185, 27934},
        {4, 1, 180, 1846},                   {5, 2, 180, 1845},                     {6, (uintptr_t)L"Pale Ford", 179, 27935},
        {7, 3, 181, 27932},                  {8, 4, 181, 27933},                    {9, (uintptr_t)L"Brann", 179, 1840},
        {10, (uintptr_t)L"Brann", 179, 1841}, {11, (uintptr_t)L"Kest", 182, 1847},  {12, 2, 183, 1848},
        {13, (uintptr_t)L"Kest", 184, 1849}, {14, 0, 186, 27936},                   {15, 0, 185, 27937},
        {16, (uintptr_t)L"Kest", 187, 1851}, {17, (uintptr_t)L"Pale Ford", 189, 27938},
        {18, (uintptr_t)L"Kest", 189, 27939},
    };
    for (const Case& c : cases) {
        const uint32_t id = GuildTransactionStart(c.type, c.operand, L"Vala");
        ASSERT_NE(id, 0u) << c.type;
        const Strings sent = record.Take("send");
        ASSERT_EQ(sent.size(), 1u) << c.type;
        EXPECT_EQ(sent[0].rfind("send " + std::to_string(c.msgId) + " " + std::to_string(id), 0), 0u) << sent[0];
        EXPECT_TRUE(GuildTransactionIsPending(id));
        Send(Notice(id, 0));
        Strings outcome;
        for (const std::string& line : record.Take())
            if (line.rfind("comm print", 0) == 0 || line.rfind("sound play", 0) == 0)
                outcome.push_back(line);
        Strings expected = {"comm print 10 " + std::to_string(c.successText) + "(s1='Vala')"};
        if (c.type == GUILD_TRANSACTION_ACCEPT_MEMBER_INVITE)
            expected.push_back("sound play " + std::to_string(ExtractArchiveFileId(L"\x11EB\x0102")) + " flags 8258");
        EXPECT_EQ(outcome, expected) << c.type;
        EXPECT_FALSE(GuildTransactionIsPending(id));
    }
    // The names each request carries (179: 32 units, kind last; 189: kind first).
    GuildTransactionStart(GUILD_TRANSACTION_INVITE_MEMBER, (uintptr_t)L"AB", L"AB");
    const Strings invite = record.Take("send");
    ASSERT_EQ(invite.size(), 1u);
    EXPECT_NE(invite[0].find(" " + std::to_string('A' | ('B' << 16)) + " 0 "), std::string::npos) << invite[0];
    EXPECT_EQ(invite[0].substr(invite[0].rfind(' ')), " 2");
    EXPECT_EQ(GuildTransactionPendingCount(), 1u);
}

// Failures: the listed texts, the listed "any other" of the leader's leave,
// 71292 for an unlisted result 11, else 617 with the code; the box opens at
// the root.  A leader-only request by an officer is refused at once.
TEST_F(GuildTest, FailuresShowTheirTextInABox) {
    struct Case {
        uint32_t    type, result;
        std::string tree;
    };
    const Case cases[] = {
        {1, 25, "619(s1='Vala')"},   {1, 29, "621(s1='Vala')"},   {2, 26, "623(s1='Vala')"},
        {3, 10, "1852(s1='Vala')"},  {3, 11, "641(s1='Vala')"},   {3, 77, "641(s1='Vala')"},
        {4, 3, "34372(s1='Vala')"},  {7, 17, "642(s1='Vala')"},   {8, 17, "1835(s1='Vala')"},
        {6, 22, "31698(s1='Vala')"}, {10, 21, "630(s1='Vala')"},  {13, 26, "635(s1='Vala')"},
        {12, 13, "28239(s1='Vala')"}, {14, 20, "28240(s1='Vala')"}, {15, 20, "28241(s1='Vala')"},
        {16, 29, "639(s1='Vala')"},  {17, 25, "1839(s1='Vala')"}, {18, 17, "27928(s1='Vala')"},
        {1, 11, "71292(s1='Vala')"}, {15, 11, "71292(s1='Vala')"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game::CodedTree(GuildTransactionFailureMessage(c.type, c.result, L"Vala")), c.tree) << c.type << "/" << c.result;
    const std::string unlisted = game::CodedTree(GuildTransactionFailureMessage(16, 99, L"Vala"));
    EXPECT_EQ(unlisted.rfind("617(", 0), 0u) << unlisted;
    EXPECT_NE(unlisted.find("606"), std::string::npos) << unlisted;
    EXPECT_NE(unlisted.find("'Vala'"), std::string::npos) << unlisted;
    EXPECT_NE(unlisted.find("99"), std::string::npos) << unlisted;

    Own(4);
    Send(Member(L"Kest", L"Kest", 4, 1));
    Dialog();
    record.Take();
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_DEMOTE_OFFICER, (uintptr_t)L"Kest", L"Kest"), 0u);
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_MAKE_LEADER, (uintptr_t)L"Kest", L"Kest"), 0u);
    EXPECT_TRUE(record.Take("send").empty());
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);
    ASSERT_TRUE(FrameGetChild(0, GUILD_TRANSACTION_BOX_CODE));
    Pass();
    const std::string asked = Asked();
    EXPECT_NE(asked.find("619(s1='Kest')"), std::string::npos) << asked;
    EXPECT_NE(asked.find("622(s1='Kest')"), std::string::npos) << asked;
}

// Two of one type complete by their ids; a notice for an id not pending is
// ignored; a leave-alliance the guild client does not send leaves nothing
// pending; closing the dialog drops what is pending.
TEST_F(GuildTest, PendingTransactionsEndByTheirIds) {
    Own(5);
    Send(Member(L"Kest", L"Kest", 3, 1));
    Send(Member(L"Orrin", L"Orrin", 3, 1));
    Dialog();
    const uint32_t a = GuildTransactionStart(GUILD_TRANSACTION_PROMOTE_OFFICER, (uintptr_t)L"Kest", L"Kest");
    const uint32_t b = GuildTransactionStart(GUILD_TRANSACTION_PROMOTE_OFFICER, (uintptr_t)L"Orrin", L"Orrin");
    ASSERT_TRUE(a && b && a != b);
    record.Take();
    Send(Notice(b, 0));
    EXPECT_EQ(record.Take("comm print"), Strings{"comm print 10 1851(s1='Orrin')"});
    Send(Notice(b, 0));
    EXPECT_TRUE(record.Take("comm print").empty()) << "already ended";
    EXPECT_TRUE(GuildTransactionIsPending(a));
    Send(Notice(a, 0));
    EXPECT_EQ(record.Take("comm print"), Strings{"comm print 10 1851(s1='Kest')"});

    // The own guild leads its alliance: nothing is sent, nothing stays.
    Send(Alliance(OWN, OWN, 3));
    ASSERT_EQ(GuildCliGetAllianceLeader(), OWN);
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_LEAVE_ALLIANCE, 0, nullptr), 0u);
    EXPECT_TRUE(record.Take("send").empty());
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);

    const uint32_t c = GuildTransactionStart(GUILD_TRANSACTION_KICK_MEMBER, (uintptr_t)L"Kest", L"Kest");
    ASSERT_TRUE(c);
    FrameDestroy(dialog);
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);
    record.Take();
    Send(Notice(c, 0));
    EXPECT_TRUE(record.Take("comm print").empty());
}

// ---- the roster ----

// Twelve members: categories leader, officers, members, invited, guests,
// with their titles; a promotion moves the row; after losing the right to
// invite, an emptied category goes; the rows sort online first, then by
// how long ago, then by name.
TEST_F(GuildTest, RosterGroupsMembersByRank) {
    Own(5);
    Send(Member(L"Kest", L"Kest", 4, 1));
    Send(Member(L"Orrin", L"Orrin", 4, 0));
    Send(Member(L"Lune", L"Lune", 4, 1));
    Send(Member(L"Brann", L"Brann", 3, 1));
    Send(Member(L"Dara", L"Dara", 3, 0, 30));
    Send(Member(L"Edda", L"Edda", 3, 0));
    Send(Member(L"Fenn", L"Fenn", 3, 1));
    Send(Member(L"Jory", L"Jory", 3, 0, 2));
    Send(Member(L"Gale", L"Gale", 1, 0));
    Send(Member(L"Hale", L"Hale", 2, 1));
    Send(Member(L"Ivo", L"Ivo", 2, 0));
    ASSERT_EQ(GuildCliMemberCount(), 12u);
    Dialog();
    const FrameId list = List();
    ASSERT_TRUE(list);
    EXPECT_EQ(Ranks(list), (std::vector<int32_t>{5, 4, 3, 1, 2}));
    EXPECT_EQ(Names(list, 3), (std::vector<std::wstring>{L"Brann", L"Fenn", L"Jory", L"Dara", L"Edda"}));
    EXPECT_EQ(Names(list, 4), (std::vector<std::wstring>{L"Kest", L"Lune", L"Orrin"}));
    Pass();
    const std::string titles = Asked();
    for (const char* title : {"36697", "35880(c1=36699,n1=2,n2=3)", "35880(c1=36696,n1=2,n2=5)", "33692(c1=35881,n1=1)",
                              "35880(c1=36692,n1=1,n2=2)"})
        EXPECT_NE(titles.find(title), std::string::npos) << title << " in " << titles;

    // Brann becomes an officer: his row moves, both titles follow.
    Send(Words(300, {4}));
    Send(Name(297, L"Brann"));
    EXPECT_EQ(Names(list, 4), (std::vector<std::wstring>{L"Brann", L"Kest", L"Lune", L"Orrin"}));
    EXPECT_EQ(Names(list, 3), (std::vector<std::wstring>{L"Fenn", L"Jory", L"Dara", L"Edda"}));
    Pass();
    const std::string moved = Asked();
    EXPECT_NE(moved.find("35880(c1=36699,n1=3,n2=4)"), std::string::npos) << moved;
    EXPECT_NE(moved.find("35880(c1=36696,n1=1,n2=4)"), std::string::npos) << moved;
    // Going offline moves Fenn behind the members offline with a time.
    Send(Words(299, {5, 0}));
    Send(Name(297, L"Fenn"));
    EXPECT_EQ(Names(list, 3), (std::vector<std::wstring>{L"Jory", L"Fenn", L"Dara", L"Edda"}));

    // A member now: the empty categories of invited and guests are no longer
    // kept, and one emptied goes.
    Send(Words(284, {3}));
    EXPECT_EQ(Ranks(list), (std::vector<int32_t>{5, 4, 3, 1, 2}));
    Send(Name(295, L"Gale"));
    EXPECT_EQ(Ranks(list), (std::vector<int32_t>{5, 4, 3, 2}));
    Send(Words(284, {5}));
    EXPECT_EQ(Ranks(list), (std::vector<int32_t>{5, 4, 3, 1, 2})) << "kept again for an inviting player";
}

// The grouped list alone: a selection tells the parent, clears the other
// categories' selection, and a removed selected member clears it (7 {0}).
TEST_F(GuildTest, RemovingTheSelectedMemberClearsTheSelection) {
    Own(5);
    Send(Member(L"Kest", L"Kest", 4, 1));
    Send(Member(L"Brann", L"Brann", 3, 1));
    const FrameId list = Control(panel, GuildCategoryListProc, 0, {0, 0}, {300, 400}, 5);
    uint32_t cursor = 0;
    while (const GuildMember* m = GuildCliMemberGetNext(&cursor))
        FrameSendMsg(list, GUILD_LIST_MSG_ADD, m, nullptr);
    Pass();
    TakeNotes();
    const int32_t kest = (int32_t)IdOf(L"Kest"), brann = (int32_t)IdOf(L"Brann");
    CtlFrameListSelectItem(Rows(list, 4), kest);
    CtlFrameListSelectItem(Rows(list, 3), brann);
    EXPECT_EQ(TakeNotes(), "5:7:" + std::to_string(kest) + " 5:7:" + std::to_string(brann));
    int32_t selected = 0;
    EXPECT_FALSE(CtlFrameListGetSelection(Rows(list, 4), &selected)) << "one selection across the categories";
    uint32_t answer = 0;
    FrameSendMsg(list, GUILD_LIST_MSG_GET_SELECTION, nullptr, &answer);
    EXPECT_EQ(answer, (uint32_t)brann);
    FrameSendMsg(list, GUILD_LIST_MSG_REMOVE, (const void*)(uintptr_t)brann, nullptr);
    EXPECT_EQ(TakeNotes(), "5:7:0");
    FrameSendMsg(list, GUILD_LIST_MSG_GET_SELECTION, nullptr, &answer);
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(Ranks(list), (std::vector<int32_t>{5, 4})) << "the emptied category goes";
    FrameDestroy(list);
}

// The comparator: online first; offline with a time before those without;
// the smaller unit, then the smaller count; then the name.
TEST_F(GuildTest, MembersSortByPresenceThenRecency) {
    const uint32_t now = 0x80000000u;
    const auto key = [&](uint32_t status, uint32_t minutes, uint32_t agoMs, const wchar_t* name) {
        GuildMemberSortKey k = {status, minutes, now - agoMs, {}};
        wcsncpy(k.name, name, 19);
        return k;
    };
    struct Case {
        GuildMemberSortKey first, second;
    };
    const Case cases[] = {
        {key(1, 0, 0, L"Zed"), key(0, 5, 0, L"Abe")},              // online first
        {key(2, 0, 0, L"Zed"), key(0, 0, 0, L"Abe")},              // any present state
        {key(0, 1, 59000, L"Zed"), key(0, 2, 0, L"Abe")},          // 1 min 59 s before 2 min
        {key(0, 2, 0, L"Zed"), key(0, 60, 0, L"Abe")},             // minutes before an hour
        {key(0, 120, 0, L"Zed"), key(0, 24 * 60, 0, L"Abe")},      // 2 h before 1 d
        {key(0, 0xFFFFFFFFu, 0, L"Abe"), key(0, 0, 0, L"Abe")},    // known (a huge time) before unknown
        {key(0, 0, 0, L"Abe"), key(0, 0, 0, L"Bea")},              // unknown: by name
        {key(0, 3, 0, L"Abe"), key(0, 3, 0, L"Bea")},              // same time: by name
        {key(1, 0, 0, L"Abe"), key(1, 0, 0, L"abe")},              // code units, not folded
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(GuildMemberAfter(c.first, c.second, now)) << &c - cases;
        EXPECT_TRUE(GuildMemberAfter(c.second, c.first, now)) << &c - cases;
    }
    // Elapsed time past 32 bits of seconds stays the largest unit.
    unsigned unit = 0;
    uint32_t count = 0;
    GuildMemberElapsed(0xFFFFFFFFu, now, now, &unit, &count);
    EXPECT_EQ(unit, 6u);
}

// The state text follows the clock on the roster's 60-s refresh, the
// member's status at once, and greys an offline member's name.
TEST_F(GuildTest, TheStateTextFollowsTheClock) {
    Own(5);
    Send(Member(L"Dara", L"Dara", 3, 0, 1));
    Send(Member(L"Edda", L"Edda", 3, 0));
    Dialog();
    const FrameId dara = Row(List(), 3, L"Dara"), edda = Row(List(), 3, L"Edda");
    ASSERT_TRUE(dara && edda);
    EXPECT_EQ(TextOf(FrameGetChild(edda, GUILD_MEMBER_CHILD_STATE)), "493");
    const std::string before = TextOf(FrameGetChild(dara, GUILD_MEMBER_CHILD_STATE));
    EXPECT_EQ(before.rfind("1635(", 0), 0u) << before;
    EXPECT_NE(before.find("n1=1"), std::string::npos) << before;
    TimeAdvance(60000);
    Pass(16);
    EXPECT_EQ(TextOf(FrameGetChild(dara, GUILD_MEMBER_CHILD_STATE)), before) << "until the refresh";
    Pass(60000);
    const std::string after = TextOf(FrameGetChild(dara, GUILD_MEMBER_CHILD_STATE));
    EXPECT_NE(after.find("n1=2"), std::string::npos) << after;
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(dara, GUILD_MEMBER_CHILD_NAME)), 0xFFA0A0A0u);
    Send(Words(299, {0, 1}));
    Send(Name(297, L"Dara"));
    EXPECT_EQ(TextOf(FrameGetChild(dara, GUILD_MEMBER_CHILD_STATE)), "494");
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(dara, GUILD_MEMBER_CHILD_NAME)), 0xFFFFEAB8u);
}

// ---- the member rows ----

// The menus over (player's rank, member's rank, own row, online).
TEST_F(GuildTest, MemberMenusFollowTheRanks) {
    Own(5);
    Send(Member(L"Kest", L"Kest", 4, 1));
    struct Case {
        uint32_t              player, member;
        bool                  own, online;
        std::vector<uint32_t> commands;
    };
    const Case cases[] = {
        {4, 5, false, true, {19}},
        {5, 4, false, false, {13, 2, 1}},
        {5, 3, false, false, {16, 13, 2}},
        {4, 2, false, false, {11}},
        {4, 1, false, false, {18}},
        {5, 1, false, true, {19, 18}},
        {4, 4, false, false, {}},
        {3, 4, false, true, {19}},
        {4, 4, true, true, {15}},
        {2, 2, true, true, {}},
    };
    for (const Case& c : cases) {
        GuildMember m = {};
        wcscpy(m.characterName, c.own ? L"Ilsa" : L"Vala");
        m.rank = c.member;
        m.online = c.online ? 1 : 0;
        GuildMenuEntry entries[8];
        const unsigned n = GuildMemberMenu(m, c.player, entries, 8);
        std::vector<uint32_t> got;
        for (unsigned i = 0; i < n; ++i)
            got.push_back(entries[i].command);
        EXPECT_EQ(got, c.commands) << c.player << "/" << c.member;
    }
    // The leader's own leave: disabled with another officer, enabled alone.
    GuildMember own = {};
    wcscpy(own.characterName, L"Ilsa");
    own.rank = 5;
    GuildMenuEntry e[8];
    ASSERT_EQ(GuildMemberMenu(own, 5, e, 8), 1u);
    EXPECT_EQ(e[0].command, 3u);
    EXPECT_EQ(e[0].text, 641u);
    EXPECT_FALSE(e[0].enabled);
    Send(Name(295, L"Kest"));
    ASSERT_EQ(GuildMemberMenu(own, 5, e, 8), 1u);
    EXPECT_EQ(e[0].text, 567u);
    EXPECT_TRUE(e[0].enabled);
}

// A chosen command asks first: "no" sends nothing, "yes" starts the
// transaction with the member's key name; a double click on an online
// member whispers to him; the own row of a guest has a disabled menu.
TEST_F(GuildTest, CommandsAreConfirmedAndDoubleClickWhispers) {
    Own(5);
    Send(Member(L"kest-key", L"Kest", 3, 1));
    Dialog();
    const FrameId row = Row(List(), 3, L"kest-key");
    ASSERT_TRUE(row);
    const FrameId menu = FrameGetChild(row, GUILD_MEMBER_CHILD_MENU);
    EXPECT_TRUE(FrameIsEnabled(menu));
    record.Take();
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, GUILD_TRANSACTION_PROMOTE_OFFICER, 0);
    FrameId box = FrameGetChild(row, GUILD_MEMBER_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    FrameNotify(box, DLG_MSG_NOTIFY_BTN_NO, 0, 0);
    FrameDestroy(box);  // as its button's click does
    EXPECT_TRUE(record.Take("send").empty());
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, GUILD_TRANSACTION_PROMOTE_OFFICER, 0);
    box = FrameGetChild(row, GUILD_MEMBER_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    FrameNotify(box, DLG_MSG_NOTIFY_BTN_YES, 0, 0);
    FrameDestroy(box);
    const Strings sent = record.Take("send");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("send 187 ", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find(" " + std::to_string('k' | ('e' << 16)) + " "), std::string::npos) << "the key name";
    EXPECT_EQ(GuildTransactionPendingCount(), 1u);

    FrameMsgMouse twice = {0, 1, 10, 10, 1, 1, 0};
    FrameSendObj(FrameGetObject(row), FRAME_MSG_MOUSE_DOWN, &twice, nullptr);
    const Strings whispers = record.Take("ui WhisperTo");
    EXPECT_EQ(whispers.size(), 1u);

    Send(Words(300, {2}));
    Send(Name(297, L"Ilsa"));
    Send(Words(284, {2}));
    const FrameId own = Row(List(), 2, L"Ilsa");
    ASSERT_TRUE(own);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(own, GUILD_MEMBER_CHILD_MENU)));
}

// Server values past their tables: a member of state 7 and rank 40 gets a
// row in the last category showing the online name; a tip whose member left
// does nothing on its timer.
TEST_F(GuildTest, HostileValuesStayInBounds) {
    Own(5);
    Send(Member(L"Kest", L"Kest", 3, 1));
    const FrameId list = Control(panel, GuildCategoryListProc, 0, {0, 0}, {300, 400}, 5);
    GuildMember odd = *GuildCliMemberFind(L"Kest");
    odd.rank = 40;
    odd.online = 7;
    FrameSendMsg(list, GUILD_LIST_MSG_ADD, &odd, nullptr);
    EXPECT_EQ(Ranks(list), (std::vector<int32_t>{40}));
    const FrameId row = CtlFrameListGetItemFrameId(Rows(list, 40), (int32_t)odd.index);
    ASSERT_TRUE(row);
    EXPECT_EQ(TextOf(FrameGetChild(row, GUILD_MEMBER_CHILD_STATE)), "494");
    FrameDestroy(list);

    uint32_t id = IdOf(L"Kest");
    const FrameId tip = FrameCreate(0, 0, 77, GuildMemberTipProc, (uintptr_t)&id, nullptr);
    ASSERT_TRUE(tip);
    Send(Name(295, L"Kest"));
    Pass(30000);
    Send(Member(L"Kest", L"Kest", 3, 1));
    EXPECT_TRUE(FrameIsValid(tip));
    FrameDestroy(tip);
}

// A category's header is on top, its rows under it; a member tip's title is
// its top line, the others under it in their order (frame points run up).
TEST_F(GuildTest, CategoriesAndTipsRunFromTheTopDown) {
    Own(5);
    Send(Member(L"Kest", L"Kest", 3, 1));
    Send(Member(L"Orrin", L"Orrin", 3, 1));
    const FrameId list = Control(panel, GuildCategoryListProc, 0, {0, 0}, {300, 400}, 5);
    for (const wchar_t* key : {L"Kest", L"Orrin"})
        FrameSendMsg(list, GUILD_LIST_MSG_ADD, GuildCliMemberFind(key), nullptr);
    Pass();
    const FrameId category = Category(list, 3);
    ASSERT_TRUE(category);
    const uih::Span header = uih::SpanOf(FrameGetChild(category, GUILD_CATEGORY_CHILD_HEADER));
    const uih::Span rows = uih::SpanOf(FrameGetChild(category, GUILD_CATEGORY_CHILD_ROWS));
    EXPECT_GT(header.y1, header.y0);
    EXPECT_GT(rows.y1, rows.y0);
    EXPECT_LT(rows.y1, header.y0);
    FrameDestroy(list);

    uint32_t id = IdOf(L"Kest");
    const FrameId tip = Control(panel, GuildMemberTipProc, 0, {0, 0}, {300, 300}, 78, (uintptr_t)&id);
    ASSERT_TRUE(tip);
    Pass();
    float above = uih::SpanOf(tip).y1;
    unsigned shown = 0;
    for (int32_t code = 0; code <= 5; ++code) {  // the tip's lines, title first
        const FrameId line = FrameGetChild(tip, code);
        if (!line || !FrameIsShown(line))
            continue;
        const uih::Span span = uih::SpanOf(line);
        EXPECT_LE(span.y1, above) << "line " << code;
        above = span.y0;
        ++shown;
    }
    EXPECT_GE(shown, 2u);
    // Hangs from the top, inside the tip's border.
    EXPECT_NEAR(uih::SpanOf(FrameGetChild(tip, 0)).y1, uih::SpanOf(tip).y1, 4.f) << "the title on top";
    FrameDestroy(tip);
}

// ---- the navigation ----

// The chosen page survives closing, reopening and the guild's reload, and
// goes back to the roster with the game-UI context's reset.
TEST_F(GuildTest, TheChosenPageIsKept) {
    Own(5);
    Dialog();
    ASSERT_TRUE(Pages());
    FrameNotify(FrameGetChild(Pages(), ~GUILD_PAGE_INVITATIONS), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    FrameNotify(Pages(), CTL_PAGE_NOTIFY_CHOSEN, GUILD_PAGE_ALLIANCE, 0);
    EXPECT_EQ(GuildUiContextGet()->page, (uint32_t)GUILD_PAGE_ALLIANCE);
    FrameDestroy(dialog);
    Dialog();
    EXPECT_EQ(CtlPageGetCurrent(Pages()), GUILD_PAGE_ALLIANCE);
    Send(OwnGuild(5));
    EXPECT_EQ(CtlPageGetCurrent(Pages()), GUILD_PAGE_ALLIANCE) << "rebuilt on the guild's info";
    GuildUiContextReset();
    FrameDestroy(dialog);
    Dialog();
    EXPECT_EQ(CtlPageGetCurrent(Pages()), GUILD_PAGE_ROSTER);

    // Without a guild: the creation texts.
    Send(Words(280, {}));
    const FrameId content = FrameGetChild(dialog, GUILD_CHILD_CONTENT);
    ASSERT_TRUE(content);
    EXPECT_TRUE(FrameHasClass(content, GuildIncomingProc));
    EXPECT_EQ(TextOf(FrameGetChild(content, GUILD_INCOMING_CHILD_CREATE)), "527");
}

// The hall travel button: hidden below status 40 and in world 1, labelled
// 512 in a hall of the own guild; a click sends the guild's key once.
TEST_F(GuildTest, HallTravel) {
    const uint32_t plain = FindMap(false, false), worldOne = FindMap(false, true), hall = FindMap(true, false);
    ASSERT_TRUE(plain && worldOne && hall);
    const auto enter = [&](uint32_t map) { Send(MsgBuilder(408).U32(5).U32(map).U32(MISSION_MAP_OUTPOST).U32(1).U32(0).U32(0)); };
    enter(plain);
    Own(5, 39);
    Dialog();
    const FrameId travel = FrameGetChild(Nav(), GUILD_NAV_CHILD_TRAVEL);
    ASSERT_TRUE(travel);
    EXPECT_FALSE(FrameIsShown(travel));
    Send(Words(293, {OWN, 40}));
    EXPECT_TRUE(FrameIsShown(travel));
    EXPECT_EQ(GuildNavTravelText(), 511u);
    enter(worldOne);
    EXPECT_EQ(GuildNavTravelText(), 0u);
    enter(hall);
    EXPECT_EQ(GuildNavTravelText(), 512u);
    enter(plain);
    record.Take();
    FrameNotify(travel, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    const Strings sent = record.Take("ui Travel");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("ui TravelByKey", 0), 0u) << sent[0];
    EXPECT_FALSE(FrameIsEnabled(travel));
}

// The game view opens the window as its floating dialog 14, and the game-UI
// context makes and resets the guild window's context.
TEST_F(GuildTest, TheGameViewAndTheGameUiContext) {
    Own(5);
    const GmViewLinks viewLinks = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(viewLinks);
    const FrameId gm = uih::GameViewCreate();
    ASSERT_TRUE(gm);
    const FrameId d = GmViewShowFloatingDialog(gm, GMVIEW_DLG_GUILD, true, 0);
    ASSERT_TRUE(d);
    EXPECT_TRUE(FrameHasClass(d, GuildFrameProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(d, GUILD_CHILD_CONTENT), GuildNavProc));
    // Every page of the navigation is the real one.
    const FrameId pages = FrameGetChild(FrameGetChild(d, GUILD_CHILD_CONTENT), GUILD_NAV_CHILD_PAGES);
    const FrameProc procs[GUILD_PAGES] = {GuildRosterProc, GuildStatusProc, GuildIncomingProc, GuildAllianceProc};
    for (int32_t page = 0; page < GUILD_PAGES; ++page) {
        CtlPageShowPage(pages, page);
        EXPECT_TRUE(FrameHasClass(CtlPageGetPage(pages, page), procs[page])) << page;
    }
    FrameDestroy(gm);

    GuildUiContextDestroy();
    SkillListContextDestroy();
    GmContextCreate();
    GuildUiContextGet()->page = 2;
    GuildUiContextGet()->collapsedMembers = 4;
    GmContextReset();
    EXPECT_EQ(GuildUiContextGet()->page, 0u);
    EXPECT_EQ(GuildUiContextGet()->collapsedMembers, 0u);
    GmContextDestroy();
    SkillListContextCreate();
    GuildUiContextCreate();
}

// ---- invitations ----

// A guest invitation expires 480 minutes after it was made: whole hours
// rounded up from an hour on, then minutes; across the clock's wrap.
TEST_F(GuildTest, GuestInvitationsCountDownTo480Minutes) {
    struct Case {
        uint32_t minutes, arrivalMs, now, hours, left;
    };
    const uint32_t t = 0x7FFF0000u;
    const Case cases[] = {
        {300, t, t, 3, 0},       {299, t, t, 4, 0},          {420, t, t, 1, 0},   {421, t, t, 0, 59},
        {450, t, t, 0, 30},      {480, t, t, 0, 0},          {0xFFFFFFFFu, t, t, 0, 0},
        {0, t, t + 150 * 60000, 6, 0},                        {0, 0xFFFFF000u, 0xFFFFF000u + 479 * 60000, 0, 1},
    };
    for (const Case& c : cases) {
        uint32_t hours = 99, minutes = 99;
        GuildGuestInviteRemaining(c.minutes, c.arrivalMs, c.now, &hours, &minutes);
        EXPECT_EQ(hours, c.hours) << &c - cases;
        EXPECT_EQ(minutes, c.left) << &c - cases;
    }

    // The entry's text follows on its 30-s timer.
    Own(3);
    Send(InviteAt(40, L"Pale Ford", GUILD_INVITE_GUEST, 0, 300));
    Dialog();
    FrameNotify(FrameGetChild(Pages(), ~GUILD_PAGE_INVITATIONS), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    CtlPageShowPage(Pages(), GUILD_PAGE_INVITATIONS);
    const FrameId guests = FrameGetChild(CtlPageGetPage(Pages(), GUILD_PAGE_INVITATIONS), GUILD_INCOMING_CHILD_INVITE_GUEST);
    ASSERT_TRUE(guests);
    EXPECT_FALSE(FrameGetChild(CtlPageGetPage(Pages(), GUILD_PAGE_INVITATIONS), GUILD_INCOMING_CHILD_INVITE_MEMBER))
        << "a guilded player sees guest invitations only";
    const FrameId entry = CtlFrameListGetItemFrameId(Items(guests), 1);
    ASSERT_TRUE(entry);
    const FrameId time = FrameGetChild(entry, GUILD_INVITATION_CHILD_TIME);
    EXPECT_EQ(TextOf(time), "519(n1=3)");
    EXPECT_EQ(TextOf(FrameGetChild(entry, GUILD_INVITATION_CHILD_GUILD)), "510(s1='Pale Ford',s2='GT')");
    TimeAdvance(150 * 60000);
    Pass(30000);
    EXPECT_EQ(TextOf(time), "520(n1=30)");
    TimeAdvance(60 * 60000);
    Pass(30000);
    EXPECT_EQ(TextOf(time), "520(n1=0)") << "until the guild client removes it";
}

// Which buttons a list shows and enables, by kind and the player's rank.
TEST_F(GuildTest, InvitationButtonsByKindAndRank) {
    struct Case {
        uint32_t    kind, rank;
        std::string unselected, selected;
    };
    const Case cases[] = {
        {GUILD_INVITE_ALLIANCE, 4, "--", "--"},
        {GUILD_INVITE_ALLIANCE, 5, "dd", "EE"},
        {GUILD_INVITE_GUEST, 3, "d-", "E-"},
        {GUILD_INVITE_MEMBER, 0, "dd", "EE"},
    };
    for (const Case& c : cases) {
        Own(c.rank);
        Send(Invite(60 + c.kind, L"Grey Oath", c.kind));
        const FrameId list = Control(panel, GuildInvitationListProc, 0, {0, 0}, {360, 140}, 6, c.kind);
        ASSERT_TRUE(list);
        EXPECT_EQ(Buttons(list), c.unselected) << c.kind << "/" << c.rank;
        int32_t code = 0;
        ASSERT_TRUE(CtlFrameListGetRelatedItem(Items(list), CTL_FRAMELIST_RELATION_FIRST, 0, &code));
        CtlFrameListSelectItem(Items(list), code);
        EXPECT_EQ(Buttons(list), c.selected) << c.kind << "/" << c.rank;
        FrameDestroy(list);
        GuildCliClearAll();
    }
}

// Accepting and declining: a pending accept disables Accept everywhere while
// Decline works elsewhere; any answer to the accept frees it (a success
// with invitations left included); a guest accept travels to the hall.
TEST_F(GuildTest, AcceptAndDeclineInvitations) {
    Send(Words(283, {}));
    Send(Invite(21, L"Grey Oath", GUILD_INVITE_MEMBER));
    Send(Invite(22, L"Pale Ford", GUILD_INVITE_MEMBER));
    Send(Invite(23, L"Red Weir", GUILD_INVITE_MEMBER));
    Send(Invite(24, L"Tall Reed", GUILD_INVITE_GUEST));
    Dialog();
    const FrameId page = FrameGetChild(dialog, GUILD_CHILD_CONTENT);
    const FrameId members = FrameGetChild(page, GUILD_INCOMING_CHILD_INVITE_MEMBER);
    const FrameId guests = FrameGetChild(page, GUILD_INCOMING_CHILD_INVITE_GUEST);
    ASSERT_TRUE(members && guests);
    EXPECT_EQ(Codes(Items(members)), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Codes(Items(guests)), (std::vector<int32_t>{4}));
    record.Take();

    CtlFrameListSelectItem(Items(members), 1);
    Click(members, GUILD_INVITATIONS_CHILD_ACCEPT);
    Strings sent = record.Take("send");
    ASSERT_EQ(sent.size(), 1u);
    const std::string tag = std::to_string(1);
    EXPECT_EQ(sent[0], "send 180 1 21 0 0 0 2") << "tag, the guild's identifier, the kind";
    EXPECT_EQ(FrameGetUserData(CtlFrameListGetItemFrameId(Items(members), 1)), 1u);
    EXPECT_EQ(Buttons(members), "dd");
    CtlFrameListSelectItem(Items(members), 2);
    EXPECT_EQ(Buttons(members), "dE") << "accept waits, decline works for another";
    Click(members, GUILD_INVITATIONS_CHILD_ACCEPT);
    EXPECT_TRUE(record.Take("send").empty()) << "a disabled Accept sends nothing";
    Click(members, GUILD_INVITATIONS_CHILD_DECLINE);
    sent = record.Take("send");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "send 181 2 22 0 0 0 2");
    EXPECT_EQ(Buttons(members), "dd");

    // The accept fails: Accept works again; the decline's success frees its row too.
    Send(Notice(1, 3));
    Send(Notice(2, 0));
    EXPECT_EQ(Buttons(members), "EE");
    CtlFrameListSelectItem(Items(members), 3);
    // A double click accepts; its success leaves the invitations: Accept works again.
    FrameMsgMouse twice = {0, 1, 10, 10, 1, 1, 0};
    FrameSendObj(FrameGetObject(CtlFrameListGetItemFrameId(Items(members), 3)), FRAME_MSG_MOUSE_DOWN, &twice, nullptr);
    sent = record.Take("send");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("send 180 3 23 ", 0), 0u) << sent[0];
    Send(Notice(3, 0));
    EXPECT_EQ(Buttons(members), "EE");

    // The guest accept visits the inviting guild's hall and answers nothing.
    CtlFrameListSelectItem(Items(guests), 4);
    EXPECT_EQ(Buttons(guests), "E-");
    Click(guests, GUILD_INVITATIONS_CHILD_ACCEPT);
    const Strings visit = record.Take();
    EXPECT_EQ(std::count_if(visit.begin(), visit.end(), [](const std::string& l) { return l.rfind("send", 0) == 0; }), 0);
    EXPECT_EQ(std::count_if(visit.begin(), visit.end(), [](const std::string& l) { return l.rfind("ui TravelByKey", 0) == 0; }), 1)
        << ::testing::PrintToString(visit);
    // A removed invitation leaves its list.
    Send(MsgBuilder(291).U32(22).U32(0).U32(0).U32(0).U32(GUILD_INVITE_MEMBER));
    EXPECT_EQ(Codes(Items(members)), (std::vector<int32_t>{1, 3}));
}

// The invite row: short gold opens the box with the missing amount and the
// name; enough gold asks first with the cost; yes sends 179 and empties the
// field; Enter in an empty field does nothing; names keep their room.
TEST_F(GuildTest, TheInviteRowChecksGoldAndConfirms) {
    Own(4);
    GuildTransactionMgrCreate();  // the guild dialog's, which holds every row
    EXPECT_EQ(GuildInviteNameRoom(GUILD_INVITE_ALLIANCE), 32u);
    EXPECT_EQ(GuildInviteNameRoom(GUILD_INVITE_MEMBER), 20u);
    Gold(99);
    const FrameId row = Control(panel, GuildInviteEditProc, 0, {0, 0}, {300, 24}, 6, GUILD_INVITE_MEMBER);
    ASSERT_TRUE(row);
    const FrameId edit = Button(row, GUILD_INVITE_CHILD_EDIT), plus = Button(row, GUILD_INVITE_CHILD_BUTTON);
    EXPECT_FALSE(FrameIsEnabled(plus));
    FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_FALSE(Button(row, GUILD_INVITE_CHILD_SHORT_BOX)) << "an empty field does nothing";
    TypeInto(edit, L"Brann");
    EXPECT_TRUE(FrameIsEnabled(plus));
    record.Take();
    Asked();
    // Clicked with the mouse: the row lets the mouse through to its button.
    Pass();
    Vec2 size = {0, 0};
    FrameGetLayoutInfo(plus, nullptr, &size, nullptr, nullptr);
    const Vec2 centre = FrameMapPoint(plus, {size.x / 2, size.y / 2}, 0);
    Press(centre);
    Release(centre);
    ASSERT_TRUE(Button(row, GUILD_INVITE_CHILD_SHORT_BOX));
    EXPECT_FALSE(Button(row, GUILD_INVITE_CHILD_CONFIRM));
    Pass();
    std::string asked = Asked();
    EXPECT_NE(asked.find("28233(c1=" + gmskfix::Tree(ItemCliFormatGold(1, 0)) + ",s2='Brann')"), std::string::npos) << asked;
    EXPECT_TRUE(record.Take("send").empty());

    Gold(100);
    FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_FALSE(Button(row, GUILD_INVITE_CHILD_SHORT_BOX)) << "the old box goes";
    const FrameId confirm = Button(row, GUILD_INVITE_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    Pass();
    asked = Asked();
    EXPECT_NE(asked.find("525(c1=" + gmskfix::Tree(ItemCliFormatGold(100, 0)) + ",s2='Brann')"), std::string::npos) << asked;
    TypeInto(edit, L"Kest");
    FrameNotify(confirm, DLG_MSG_NOTIFY_BTN_YES, 0, 0);
    FrameDestroy(confirm);
    const Strings sent = record.Take("send");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("send 179 ", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find(" " + std::to_string('B' | ('r' << 16)) + " "), std::string::npos) << "the name asked about";
    EXPECT_EQ(sent[0].substr(sent[0].rfind(' ')), " 2");
    EXPECT_EQ(CtlEditGetLength(edit), 0u);
    EXPECT_FALSE(FrameIsEnabled(plus));
    FrameDestroy(row);

    // An alliance name takes 31 characters: a 32nd cannot be typed.
    const FrameId alliance = Control(panel, GuildInviteEditProc, 0, {0, 0}, {300, 24}, 7, GUILD_INVITE_ALLIANCE);
    const FrameId field = Button(alliance, GUILD_INVITE_CHILD_EDIT);
    FrameSetFocus(field);
    for (int i = 0; i < 40; ++i) {
        FrameKeyDown(60, 0, 0);
        FrameKeyChar(L'a' + i % 26, 0, 0);
        FrameKeyUp(60, 0, 0);
    }
    Pass();
    EXPECT_EQ(CtlEditGetLength(field), 31u);
    FrameDestroy(alliance);
    GuildTransactionMgrDestroy();
}

// The roster's invited and guest categories carry the invite rows of an
// officer (guests only with a hall), and lose them with the rank.
TEST_F(GuildTest, RosterCategoriesCarryInviteRows) {
    Own(4, 39);
    Dialog();
    const auto invite = [&](uint32_t rank) { return FrameGetChild(Category(List(), rank), GUILD_CATEGORY_CHILD_INVITE); };
    ASSERT_TRUE(invite(1));
    EXPECT_TRUE(FrameHasClass(invite(1), GuildInviteEditProc));
    EXPECT_FALSE(invite(2)) << "no guests below status 40";
    Send(Words(293, {OWN, 40}));
    EXPECT_TRUE(invite(2));
    Send(Words(284, {3}));
    EXPECT_FALSE(Category(List(), 1));
    Send(Words(284, {4}));
    EXPECT_TRUE(invite(1) && invite(2));
}

// ---- the message of the day and the history ----

MsgBuilder Announcement(const wchar_t* text, const wchar_t* author) {
    return std::move(MsgBuilder(302).Text(text, 256).Text(author, 20));
}

// An officer edits, cancels and submits; the text and author change when the
// guild's announcement answers, and a refusal gives the guild's text back; a
// server change waits for the edit's end; a demotion ends the edit.
TEST_F(GuildTest, OfficersEditTheMessageOfTheDay) {
    Own(4);
    Send(Announcement(L"Hold the ford", L"Vala"));
    Dialog();
    const FrameId motd = StatusPage(GUILD_STATUS_CHILD_MOTD);
    ASSERT_TRUE(motd);
    EXPECT_TRUE(FrameHasClass(StatusPage(GUILD_STATUS_CHILD_HISTORY), GuildHistoryProc));
    const FrameId box = FrameGetChild(motd, GUILD_MOTD_CHILD_EDIT_BOX), author = FrameGetChild(motd, GUILD_MOTD_CHILD_AUTHOR);
    EXPECT_EQ(EditText(box), L"Hold the ford");
    EXPECT_TRUE(CtlEditIsReadOnly(box));
    EXPECT_EQ(TextOf(author), "579(s1='Vala')");
    EXPECT_EQ(MotdButtons(motd), "Edd");

    Click(motd, GUILD_MOTD_CHILD_EDIT);
    EXPECT_EQ(MotdButtons(motd), "dEE");
    EXPECT_FALSE(CtlEditIsReadOnly(box));
    EXPECT_EQ(CtlEditGetFocus(), box);
    EXPECT_EQ(TextOf(author), "578");
    TypeInto(box, L"Scratch");
    Send(Announcement(L"From elsewhere", L"Kest"));
    EXPECT_EQ(EditText(box), L"Scratch") << "the edit is not disturbed";
    FrameNotify(box, CTL_EDIT_NOTIFY_ESCAPE, 0, 0);
    EXPECT_EQ(EditText(box), L"From elsewhere");
    EXPECT_EQ(TextOf(author), "579(s1='Kest')");
    EXPECT_EQ(MotdButtons(motd), "Edd");
    EXPECT_TRUE(CtlEditIsReadOnly(box));

    // Submit: sent as a transaction; the author waits for the announcement.
    record.Take();
    Click(motd, GUILD_MOTD_CHILD_EDIT);
    TypeInto(box, L"Muster at dusk");
    FrameNotify(box, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    Strings sent = record.Take("send");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("send 188 ", 0), 0u) << sent[0];
    const uint32_t first = (uint32_t)std::stoul(sent[0].substr(9));
    EXPECT_TRUE(GuildTransactionIsPending(first));
    EXPECT_EQ(EditText(box), L"Muster at dusk");
    EXPECT_TRUE(CtlEditIsReadOnly(box));
    EXPECT_EQ(TextOf(author), "579(s1='Kest')") << "unchanged until the guild answers";
    EXPECT_EQ(MotdButtons(motd), "Edd");
    Send(Notice(first, 0));
    EXPECT_TRUE(record.Take("comm print").empty()) << "the announcement says it";
    Send(Announcement(L"Muster at dusk", L"Ilsa"));
    EXPECT_EQ(TextOf(author), "579(s1='Ilsa')");

    // A refusal restores the guild's text and author, and the box says why.
    Click(motd, GUILD_MOTD_CHILD_EDIT);
    TypeInto(box, L"Never sent");
    Click(motd, GUILD_MOTD_CHILD_SUBMIT);
    sent = record.Take("send");
    ASSERT_EQ(sent.size(), 1u);
    Send(Notice((uint32_t)std::stoul(sent[0].substr(9)), 7));
    EXPECT_EQ(EditText(box), L"Muster at dusk");
    EXPECT_EQ(TextOf(author), "579(s1='Ilsa')");
    EXPECT_TRUE(FrameGetChild(0, GUILD_TRANSACTION_BOX_CODE));

    // Demoted while editing: the guild's text returns, the buttons go.
    Click(motd, GUILD_MOTD_CHILD_EDIT);
    TypeInto(box, L"Half typed");
    Send(Words(284, {3}));
    EXPECT_EQ(EditText(box), L"Muster at dusk");
    EXPECT_TRUE(CtlEditIsReadOnly(box));
    EXPECT_EQ(MotdButtons(motd), "---");
    FrameNotify(box, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_TRUE(record.Take("send").empty()) << "a member submits nothing";
    Send(Words(284, {5}));
    EXPECT_EQ(MotdButtons(motd), "Edd");

    // An empty message: the author line is empty once the guild says so.
    Click(motd, GUILD_MOTD_CHILD_EDIT);
    TypeInto(box, L"");
    Click(motd, GUILD_MOTD_CHILD_SUBMIT);
    Send(Announcement(L"", L"Ilsa"));
    EXPECT_EQ(TextOf(author), "0");
}

// The box takes 255 characters, which the request carries whole with its
// terminator in its 256 units.
TEST_F(GuildTest, TheLongestMessageOfTheDayGoesWhole) {
    Own(5);
    Dialog();
    const FrameId motd = StatusPage(GUILD_STATUS_CHILD_MOTD);
    const FrameId box = FrameGetChild(motd, GUILD_MOTD_CHILD_EDIT_BOX);
    Click(motd, GUILD_MOTD_CHILD_EDIT);
    std::wstring typed;
    for (int i = 0; i < 300; ++i)
        typed += (wchar_t)(L'a' + i % 26);
    TypeKeys(box, typed);
    Pass();
    EXPECT_EQ(CtlEditGetLength(box), 255u);
    record.Take();
    Click(motd, GUILD_MOTD_CHILD_SUBMIT);
    const Strings sent = record.Take("send");
    ASSERT_EQ(sent.size(), 1u);
    std::vector<uint32_t> words;
    for (size_t at = 0; (at = sent[0].find(' ', at)) != std::string::npos; ++at)
        words.push_back((uint32_t)std::stoul(sent[0].substr(at + 1)));
    ASSERT_EQ(words.size(), 2u + 128u) << "message id, tag, 256 units";
    std::wstring carried;
    for (size_t i = 2; i < words.size(); ++i) {
        carried += (wchar_t)(words[i] & 0xFFFF);
        carried += (wchar_t)(words[i] >> 16);
    }
    EXPECT_EQ(carried.substr(0, 255), typed.substr(0, 255));
    EXPECT_EQ(carried[255], L'\0');
}

// A member sees the text without buttons; the history lists the guild's
// events in order, appends new ones, and refuses a damaged event text.
TEST_F(GuildTest, MembersReadTheMessageAndTheHistory) {
    Own(3);
    Send(Announcement(L"Hold the ford", L"Vala"));
    Dialog();
    const FrameId motd = StatusPage(GUILD_STATUS_CHILD_MOTD);
    EXPECT_EQ(MotdButtons(motd), "---");
    EXPECT_TRUE(CtlEditIsReadOnly(FrameGetChild(motd, GUILD_MOTD_CHILD_EDIT_BOX)));
    const FrameId history = StatusPage(GUILD_STATUS_CHILD_HISTORY);
    const FrameId events = CtlViewGetPage(FrameGetChild(history, GUILD_HISTORY_CHILD_EVENTS));
    ASSERT_TRUE(events);
    EXPECT_TRUE(Codes(events).empty()) << "the title alone";
    EXPECT_EQ(TextOf(FrameGetChild(history, GUILD_HISTORY_CHILD_TITLE)), "577");

    const auto event = [&](uint32_t date, const wchar_t* coded) { Send(MsgBuilder(286).U32(date).Text(coded, 64)); };
    event(0x2A21, TextEncode(1234));
    event(0x2A22, TextEncode(1235));
    FrameDestroy(dialog);
    Dialog();
    const FrameId reopened = CtlViewGetPage(FrameGetChild(StatusPage(GUILD_STATUS_CHILD_HISTORY), GUILD_HISTORY_CHILD_EVENTS));
    EXPECT_EQ(Codes(reopened), (std::vector<int32_t>{0, 1}));
    event(0x2A23, TextEncode(1236));
    EXPECT_EQ(Codes(reopened), (std::vector<int32_t>{0, 1, 2})) << "new events last";
    TArray<wchar_t> date;
    GuildDateAppend(&date, 0x2A23);
    EXPECT_EQ(TextOf(CtlFrameListGetItemFrameId(reopened, 2)), "31279(c1=" + game::CodedTree(date.Ptr()) + ",c2=1236)");
    const wchar_t* broken = L"Raid";  // plain text where a coded text belongs
    ASSERT_FALSE(TextValidateCoded(broken));
    event(0x2A23, broken);
    EXPECT_EQ(TextOf(CtlFrameListGetItemFrameId(reopened, 3)), "31279(c1=" + game::CodedTree(date.Ptr()) + ")");
}

// ---- the alliance ----

class GuildAllianceTest : public GuildTest {
protected:
    // Other guilds: 5 "Pale Ford" (status 39), 6 "Grey Oath" (40), 7 "Red Weir" (40).
    void Guilds() {
        Send(ShortRecord(5, 5, L"Pale Ford", 39, 1, 120));
        Send(ShortRecord(6, 6, L"Grey Oath", 40, 1, 80));
        Send(ShortRecord(7, 7, L"Red Weir", 40, 2, 10));
    }
    // The player leads guild 3, which leads 5 and 6 and has invited 7; the window open.
    void LeadersAlliance() {
        Own(5);
        Guilds();
        Send(Alliance(OWN, OWN, 3));
        Send(Alliance(5, 5, 2));
        Send(Alliance(6, 6, 2));
        Send(Alliance(7, 7, 1));
        Dialog();
    }
    FrameId Pane() {
        CtlPageShowPage(Pages(), GUILD_PAGE_ALLIANCE);
        return CtlPageGetPage(Pages(), GUILD_PAGE_ALLIANCE);
    }
    FrameId Grouped() { return FrameGetChild(Pane(), GUILD_ALLIANCE_CHILD_LIST); }
    void    Select(uint32_t kind, uint32_t guild) { CtlFrameListSelectItem(Rows(Grouped(), kind), (int32_t)guild); }
    // Travel, kick, leave, leave hall, cancel invitation: "-" hidden, "E" enabled, "d" disabled.
    std::string PaneButtons() {
        std::string out;
        for (int32_t code : {GUILD_ALLIANCE_CHILD_TRAVEL, GUILD_ALLIANCE_CHILD_KICK, GUILD_ALLIANCE_CHILD_LEAVE,
                             GUILD_ALLIANCE_CHILD_LEAVE_HALL, GUILD_ALLIANCE_CHILD_CANCEL_INVITE}) {
            const FrameId b = FrameGetChild(Pane(), code);
            out += !b || !FrameIsShown(b) ? "-" : FrameIsEnabled(b) ? "E" : "d";
        }
        return out;
    }
};

// The leader's alliance: leading guild, member guilds by name, invited
// guilds, with counted titles; the buttons follow the selection (travel
// from status 40, never to an invited guild; the leading guild cannot
// leave); the rows show name, points and date.
TEST_F(GuildAllianceTest, ButtonsFollowTheSelection) {
    LeadersAlliance();
    ASSERT_TRUE(FrameHasClass(Pane(), GuildAllianceProc));
    EXPECT_EQ(Ranks(Grouped()), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(Codes(Rows(Grouped(), 2)), (std::vector<int32_t>{6, 5})) << "by name";
    Pass();
    const std::string titles = Asked();
    for (const char* title : {"504", "33692(c1=505,n1=2)", "506"})
        EXPECT_NE(titles.find(title), std::string::npos) << title << " in " << titles;
    const FrameId pale = CtlFrameListGetItemFrameId(Rows(Grouped(), 2), 5);
    EXPECT_EQ(TextOf(FrameGetChild(pale, GUILD_ALLIANCE_ROW_CHILD_TITLE)), "510(s1='Pale Ford',s2='VX')");
    EXPECT_EQ(TextOf(FrameGetChild(pale, GUILD_ALLIANCE_ROW_CHILD_FACTION)), "34456(n1=120)");
    TArray<wchar_t> date;
    GuildDateAppend(&date, 9);
    EXPECT_EQ(TextOf(FrameGetChild(pale, GUILD_ALLIANCE_ROW_CHILD_JOINED)), "566(c1=" + game::CodedTree(date.Ptr()) + ")");

    struct Case {
        uint32_t    kind, guild;
        std::string buttons;
    };
    const Case cases[] = {
        {2, 5, "dE---"},       // status 39: no travel
        {2, 6, "EE---"},       // status 40
        {1, 7, "d---E"},       // invited: withdraw only
        {3, OWN, "E-d--"},     // the own, leading guild: no leaving the alliance (no hall here to leave)
    };
    EXPECT_EQ(PaneButtons(), "dd---") << "nothing selected";
    for (const Case& c : cases) {
        Select(c.kind, c.guild);
        EXPECT_EQ(PaneButtons(), c.buttons) << c.guild;
    }
    // A removed selection clears it.
    Select(2, 6);
    Send(MsgBuilder(278).U32(6).U32(0).U32(0).U32(0));
    EXPECT_EQ(PaneButtons(), "dd---");
    EXPECT_EQ(Codes(Rows(Grouped(), 2)), (std::vector<int32_t>{5}));
}

// Each button asks first, then starts its transaction; while it is pending
// every button waits; travel goes to the selected guild's hall, also by a
// double click.
TEST_F(GuildAllianceTest, ConfirmationsSendTheirRequests) {
    LeadersAlliance();
    const FrameId pane = Pane();
    record.Take();
    const auto confirm = [&](int32_t button) {
        Click(pane, button);
        const FrameId box = FrameGetChild(pane, GUILD_ALLIANCE_CHILD_CONFIRM);
        if (!box)
            return std::string("no box");
        Pass();
        const std::string asked = Asked();
        FrameNotify(box, DLG_MSG_NOTIFY_BTN_YES, 0, 0);
        FrameDestroy(box);
        return asked;
    };
    Select(2, 5);
    EXPECT_NE(confirm(GUILD_ALLIANCE_CHILD_KICK).find("612(s1='Pale Ford')"), std::string::npos);
    Strings sent = record.Take("send");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "send 183 1 5");
    EXPECT_EQ(PaneButtons(), "dd---") << "waiting for the answer";
    Send(Notice(1, 13));
    EXPECT_EQ(PaneButtons(), "dE---");

    Select(1, 7);
    EXPECT_NE(confirm(GUILD_ALLIANCE_CHILD_CANCEL_INVITE).find("1850(s1='Red Weir')"), std::string::npos);
    sent = record.Take("send");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("send 189 2 0 " + std::to_string('R' | ('e' << 16)) + " ", 0), 0u) << "tag, kind, the name: " << sent[0];
    Send(Notice(2, 0));

    Select(2, 6);
    FrameMsgMouse twice = {0, 1, 10, 10, 1, 1, 0};
    FrameSendObj(FrameGetObject(CtlFrameListGetItemFrameId(Rows(Grouped(), 2), 6)), FRAME_MSG_MOUSE_DOWN, &twice, nullptr);
    Strings travel = record.Take("ui TravelByKey");
    EXPECT_EQ(travel.size(), 1u) << "a double click travels";

    // A member guild's leader leaves the alliance the leading guild 8 heads.
    Send(Alliance(OWN, OWN, 2));
    Send(ShortRecord(8, 8, L"Tall Reed", 40, 1, 50));
    Send(Alliance(8, 8, 3));
    record.Take();
    Select(2, OWN);
    EXPECT_EQ(PaneButtons(), "E-E--");
    EXPECT_NE(confirm(GUILD_ALLIANCE_CHILD_LEAVE).find("597"), std::string::npos);
    sent = record.Take("send");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "send 186 3");
}

// The invited guilds' category: the leader keeps it even empty, with its
// note by his guild's standing and, with status 20 and a faction, the
// alliance invite row; others see note 33164 beside invited guilds.
TEST_F(GuildAllianceTest, TheInvitedCategoryAndItsNotes) {
    struct Case {
        uint32_t rank, status, faction;
        bool     invited;  // an invited guild listed
        uint32_t note;
        bool     row;
    };
    const Case cases[] = {
        {5, 20, 1, false, 514, true},
        {5, 19, 1, false, 33165, false},
        {5, 40, 4, false, 33162, false},
        {4, 40, 1, true, 33164, false},
    };
    for (const Case& c : cases) {
        Send(ShortRecord(OWN, OWN, L"Ashen Lantern", c.status, c.faction, 100));
        Send(OwnGuild(c.rank));
        Send(Words(283, {}));
        Send(Alliance(OWN, OWN, 3));
        if (c.invited) {
            Send(ShortRecord(7, 7, L"Red Weir", 40, 2, 10));
            Send(Alliance(7, 7, 1));
        }
        Dialog();
        const FrameId invited = Category(Grouped(), 1);
        ASSERT_TRUE(invited) << c.rank << "/" << c.status;
        TArray<wchar_t> note;
        CtlTextMlGetCodedText(FrameGetChild(invited, GUILD_CATEGORY_CHILD_NOTE), &note);
        EXPECT_EQ(note.Count() ? game::CodedTree(note.Ptr()) : "", std::to_string(c.note)) << c.rank << "/" << c.status;
        const FrameId row = FrameGetChild(invited, GUILD_CATEGORY_CHILD_INVITE);
        EXPECT_EQ(row != 0, c.row) << c.rank << "/" << c.status;
        EXPECT_TRUE(!row || FrameHasClass(row, GuildInviteEditProc));
        FrameDestroy(dialog);
        dialog = 0;
        GuildCliClearAll();
    }
    // Not the leader and nothing invited: no category.
    Own(4);
    Send(Alliance(OWN, OWN, 3));
    Dialog();
    EXPECT_EQ(Ranks(Grouped()), (std::vector<int32_t>{3}));
}

// Alliance invitations arriving while the page is open add the incoming
// list, whose leader accepts them; the last one removed takes it away.
TEST_F(GuildAllianceTest, IncomingInvitationsComeAndGo) {
    Own(5);
    Dialog();
    const FrameId pane = Pane();
    EXPECT_FALSE(FrameGetChild(pane, GUILD_ALLIANCE_CHILD_INVITES));
    Send(Invite(30, L"Far Keep", GUILD_INVITE_ALLIANCE));
    const FrameId incoming = FrameGetChild(pane, GUILD_ALLIANCE_CHILD_INVITES);
    ASSERT_TRUE(incoming);
    EXPECT_TRUE(FrameHasClass(incoming, GuildInvitationListProc));
    CtlFrameListSelectItem(Items(incoming), 1);
    EXPECT_EQ(Buttons(incoming), "EE");
    record.Take();
    Click(incoming, GUILD_INVITATIONS_CHILD_ACCEPT);
    const Strings sent = record.Take("send");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "send 180 1 30 0 0 0 0");
    Send(MsgBuilder(291).U32(30).U32(0).U32(0).U32(0).U32(GUILD_INVITE_ALLIANCE));
    EXPECT_FALSE(FrameGetChild(pane, GUILD_ALLIANCE_CHILD_INVITES));
}

}  // namespace guild_test
