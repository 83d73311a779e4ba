// The friends list on the real friend module: records from the login
// service's event records (codes 38 and 44) and the local categories, the
// requests it makes recorded at the module's login links.
#include "gmskfixture.h"
#include "../game/friendrecords.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/event/event.h"
#include "engine/frame/frplace.h"
#include "net/const/constfilterchatlocal.h"
#include "vx/friend/friendapi.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/ui/game/gmfriends.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uilinks.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace gmfriends_test {

using Strings = std::vector<std::string>;

// The login connection's side of the friend module, recorded.
class LoginSide {
public:
    explicit LoginSide(game::Record* record) {
        s_record = record;
        m_links.requestAdd = [](const wchar_t* character, const wchar_t* name, uint32_t category) {
            s_record->Add("login add " + std::to_string(category) + " " + game::Narrow(character) + "/" +
                          game::Narrow(name));
        };
        m_links.requestById = [](const uint8_t guid[16], const wchar_t*, uint32_t category) {
            s_record->Add("login byid " + std::to_string(category) + " guid" + std::to_string(guid[0]));
        };
        m_links.requestRename = [](const uint8_t guid[16], const wchar_t* name) {
            s_record->Add("login rename guid" + std::to_string(guid[0]) + " " + game::Narrow(name));
        };
        m_links.sendStatus = [](uint32_t status) { s_record->Add("login status " + std::to_string(status)); };
        m_links.commPrintCoded = [](uint32_t, const wchar_t*) {};
        m_links.commErrorTextId = [](uint32_t) -> uint32_t { return 0; };
        m_links.eventListen = [](bool) {};
        m_previous = LinksSet<FriendLinks>(&m_links);
    }
    ~LoginSide() { LinksSet<FriendLinks>(m_previous); }

private:
    static inline game::Record* s_record = nullptr;
    FriendLinks                 m_links = {};
    const FriendLinks*          m_previous = nullptr;
};

// A word the built-in chat filter masks at level 1 on its own: the first
// of letters only, found by walking the filter's table.
inline bool FindWord(const FilterRec* table, unsigned first, unsigned count, std::wstring prefix, std::wstring* out) {
    for (unsigned i = first; i < first + count && out->empty(); ++i) {
        const wchar_t ch = (wchar_t)table[i].ch;
        if (ch < L'a' || ch > L'z')
            continue;
        const std::wstring word = prefix + ch;
        if (table[i].level[0] != CHAT_FILTER_NONE && word.size() >= 3) {
            *out = word;
            return true;
        }
        if (word.size() < 12)
            FindWord(table, table[i].firstChild, table[i].childCount, word, out);
    }
    return !out->empty();
}
inline std::wstring FilteredWord() {
    unsigned         count = 0;
    const FilterRec* table = ChatFilterGetTable(&count);
    std::wstring     word;
    FindWord(table, 0, CHAT_FILTER_ROOT_CHILDREN, L"", &word);
    return word;
}

class FriendsTest : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        login = new LoginSide(&record);
        FriendClear();
        FriendsSetExpansion(31);
    }
    void TearDown() override {
        FriendClear();
        delete login;
        SkillTest::TearDown();
    }
    static void Event(uint32_t code, const std::vector<uint8_t>& data) { friendrec::Post(code, data); }
    // A server contact (the add's answer, code 38), then its status (code 44).
    static uint32_t Contact(const wchar_t* name, uint32_t category, uint8_t guid, uint32_t status,
                            const wchar_t* character = L"") {
        friendrec::PostContact(name, category, guid, status, character);
        const FriendRecord* r = FriendFindByName(name);
        return r ? r->friendId : 0;
    }
    FrameId Dialog() {
        const FrameId f = Control(Parent(), FriendsFrameProc, 0, {100, 100}, {320, 500}, 31, 0);
        Pass();
        return f;
    }
    static FrameId Page(FrameId dialog) {
        FrameId page = 0;
        FrameSendMsg(FrameGetChild(FrameGetChild(dialog, FRIENDS_CHILD_PANEL), FRIENDS_PANEL_CHILD_VIEW),
                     CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        return page;
    }
    static FrameId Group(FrameId dialog, int32_t item) { return CtlFrameListGetItemFrameId(Page(dialog), item); }
    static FrameId Entry(FrameId dialog, int32_t item, uint32_t friendId) {
        return CtlFrameListGetItemFrameId(FrameGetChild(Group(dialog, item), FRIENDS_GROUP_CHILD_LIST),
                                          (int32_t)friendId);
    }
    // The group item codes that hold an entry of the friend.
    static std::vector<int32_t> GroupsOf(FrameId dialog, uint32_t friendId) {
        std::vector<int32_t> out;
        for (int32_t item = FRIENDS_ITEM_GROUP_FIRST; item < FRIENDS_ITEM_GROUP_FIRST + 5; ++item)
            if (Entry(dialog, item, friendId))
                out.push_back(item);
        return out;
    }
    static std::string NameOf(FrameId entry) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(entry, FRIENDS_ENTRY_CHILD_NAME), &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }
    static void Type(FrameId edit, const wchar_t* text, uint32_t notifyId = CTL_EDIT_NOTIFY_ENTER) {
        CtlEditSetText(edit, text);
        FrameNotify(edit, notifyId, 0, 0);
    }

    LoginSide* login = nullptr;
};

// Records land in the groups of their kind; a status change between
// offline and online moves the entry; an empty group without an add edit
// is hidden; a map past the table adds no map name.
TEST_F(FriendsTest, RecordsLandInTheirGroups) {
    const uint32_t bran = Contact(L"Bran", FRIEND_CATEGORY_FRIEND, 7, 1, L"Brannoc");
    const uint32_t kest = Contact(L"Kest", FRIEND_CATEGORY_FRIEND, 8, 0);
    const uint32_t mox = Contact(L"Mox", FRIEND_CATEGORY_IGNORED, 9, 0);
    FriendAdd(L"Vessa Dunmore", L"Vessa", FRIEND_CATEGORY_LOCAL1);
    const uint32_t vessa = FriendFindByName(L"Vessa")->friendId;
    const FrameId f = Dialog();
    ASSERT_TRUE(FrameGetChild(f, FRIENDS_CHILD_PANEL));
    EXPECT_EQ(GroupsOf(f, bran), std::vector<int32_t>{2});
    EXPECT_EQ(GroupsOf(f, kest), std::vector<int32_t>{3});
    EXPECT_EQ(GroupsOf(f, mox), std::vector<int32_t>{4});
    EXPECT_EQ(GroupsOf(f, vessa), std::vector<int32_t>{5});
    EXPECT_FALSE(FrameIsShown(Group(f, 6))) << "empty, no add edit";
    EXPECT_TRUE(FrameIsShown(Group(f, 4))) << "its add edit shows";
    EXPECT_EQ(NameOf(Entry(f, 5, vessa)), "489(s1='Vessa',s2='Vessa Dunmore')");

    std::vector<uint8_t> state = friendrec::StatusRecord44(friendrec::Guid(7), L"Bran", L"", 0);
    Event(44, state);  // status 0
    EXPECT_EQ(GroupsOf(f, bran), std::vector<int32_t>{3});
    state[96] = 1;
    Event(44, state);
    EXPECT_EQ(GroupsOf(f, bran), std::vector<int32_t>{2});

    FriendRecord distant = {};
    distant.category = FRIEND_CATEGORY_LOCAL2;
    distant.friendId = 90;
    distant.mapId = 900;
    wcscpy(distant.friendName, L"Far");
    UiMsgBroadcast<UI_MSG_FRIEND_ADDED>(&distant);
    EXPECT_EQ(NameOf(Entry(f, 6, 90)), "8(s1='Far')") << "map 900 is past the table";
    distant.mapId = 120;
    UiMsgBroadcast<UI_MSG_FRIEND_ADDED>(&distant);
    EXPECT_NE(NameOf(Entry(f, 6, 90)).find("2067"), std::string::npos);
    EXPECT_TRUE(FrameIsShown(Group(f, 6)));
    FrameDestroy(f);
}

// The add edits: a new name is normalised and added in the group's category,
// a name already in the table is moved there (one already there brings the
// edit back at once), a refused add keeps the text; 100 friends disable the
// friends' edit, 20 ignored players the other.
TEST_F(FriendsTest, AddEditsAndTheirLimits) {
    Contact(L"Mox", FRIEND_CATEGORY_IGNORED, 9, 0);
    FriendAdd(L"Vessa", L"Vessa", FRIEND_CATEGORY_LOCAL1);
    const FrameId f = Dialog();
    const FrameId friends = FrameGetChild(Group(f, 2), FRIENDS_GROUP_CHILD_ADD_FRIEND);
    const FrameId ignored = FrameGetChild(Group(f, 4), FRIENDS_GROUP_CHILD_ADD_IGNORED);
    ASSERT_TRUE(friends && ignored);
    record.Take();

    Type(friends, L"  new   friend ");
    EXPECT_EQ(record.Take("login "), Strings{"login add 1 New Friend/New Friend"});
    EXPECT_FALSE(FrameIsEnabled(friends)) << "while the request is under way";
    wchar_t typed[32] = {}, kept[32] = {};
    CtlEditGetText(friends, 32, typed);
    UiMsgBroadcast<UI_MSG_FRIEND_REQUEST_FAILED>();
    EXPECT_TRUE(FrameIsEnabled(friends));
    CtlEditGetText(friends, 32, kept);
    EXPECT_TRUE(typed[0]);
    EXPECT_STREQ(kept, typed) << "a refused add keeps the name";

    Type(friends, L"mox");
    EXPECT_EQ(record.Take("login "), Strings{"login byid 1 guid9"}) << "moved, not added";
    Type(ignored, L"Mox");
    EXPECT_EQ(record.Take("login "), Strings{});
    EXPECT_TRUE(FrameIsEnabled(ignored)) << "already ignored: nothing to wait for";

    for (uint32_t i = 0; i < 99; ++i)
        Contact((L"Friend" + std::to_wstring(i)).c_str(), FRIEND_CATEGORY_FRIEND, (uint8_t)(10 + i), 1);
    EXPECT_TRUE(FrameIsEnabled(friends)) << "99";
    Contact(L"Hundredth", FRIEND_CATEGORY_FRIEND, 200, 1);
    EXPECT_FALSE(FrameIsEnabled(friends)) << "100";
    for (uint32_t i = 0; i < 19; ++i)
        Contact((L"Ignored" + std::to_wstring(i)).c_str(), FRIEND_CATEGORY_IGNORED, (uint8_t)(210 + i), 0);
    EXPECT_FALSE(FrameIsEnabled(ignored)) << "20 with Mox";
    FrameDestroy(f);
}

// The entry actions and the double click; the own status list.
TEST_F(FriendsTest, ActionsAndStatus) {
    const uint32_t bran = Contact(L"Bran", FRIEND_CATEGORY_FRIEND, 7, 1, L"Brannoc");
    FriendSetPlayerStatus(3);
    const FrameId f = Dialog();
    const FrameId entry = Entry(f, 2, bran);
    ASSERT_TRUE(entry);
    record.Take();
    FrameNotify(entry, 6, FRIENDS_ACTION_WHISPER, 0);
    EXPECT_EQ(record.Take("ui WhisperTo").size(), 1u);
    FrameNotify(entry, 6, FRIENDS_ACTION_TO_IGNORED, 0);
    EXPECT_EQ(record.Take("login "), Strings{"login byid 2 guid7"});
    FrameNotify(entry, 6, FRIENDS_ACTION_REMOVE, 0);
    EXPECT_EQ(record.Take("login "), Strings{"login byid 0 guid7"});

    const FrameId status = CtlFrameListGetItemFrameId(Page(f), FRIENDS_ITEM_STATUS);
    const FrameId list = FrameGetChild(status, FRIENDS_STATUS_CHILD_LIST);
    ASSERT_TRUE(list);
    EXPECT_EQ(CtlDropListGetSelection(list), 1) << "status 3 is the second row";
    const uint32_t rows[][2] = {{0, 1}, {1, 3}, {2, 2}, {3, 0}};
    for (const auto& row : rows) {
        FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, row[0], 0);
        EXPECT_EQ(FriendGetPlayerStatus(), row[1]) << "row " << row[0];
        EXPECT_EQ(FriendsIndexOfStatus(row[1]), (int32_t)row[0]);
    }
    FrameDestroy(f);
}

// Rename: a name that validation changes shows 715 and cannot be sent; a
// clean one is sent; a refused reply keeps the dialog, 0 closes it.
TEST_F(FriendsTest, Rename) {
    const uint32_t kest = Contact(L"Kest", FRIEND_CATEGORY_FRIEND, 8, 1);
    const FrameId f = Dialog();
    FrameNotify(Entry(f, 2, kest), 6, FRIENDS_ACTION_RENAME, 0);
    const FrameId dialog = FrameGetChild(Group(f, 2), FRIENDS_GROUP_CHILD_RENAME);
    ASSERT_TRUE(dialog);
    const FrameId edit = FrameGetChild(dialog, FRIENDS_RENAME_CHILD_NEW);
    const FrameId ok = FrameGetChild(dialog, FRIENDS_RENAME_CHILD_OK);
    const FrameId error = FrameGetChild(dialog, FRIENDS_RENAME_CHILD_ERROR);
    EXPECT_FALSE(FrameIsEnabled(ok));

    const std::wstring word = FilteredWord();
    ASSERT_FALSE(word.empty());
    Type(edit, word.c_str(), CTL_EDIT_NOTIFY_CHANGED);
    EXPECT_FALSE(FrameIsEnabled(ok));
    EXPECT_TRUE(FrameIsShown(error));
    TArray<wchar_t> coded;
    CtlTextGetCodedText(error, &coded);
    EXPECT_EQ(game::CodedTree(coded.Ptr()).substr(0, 5), "1275(");

    Type(edit, L"Kestrel", CTL_EDIT_NOTIFY_CHANGED);
    EXPECT_TRUE(FrameIsEnabled(ok));
    EXPECT_FALSE(FrameIsShown(error));
    record.Take();
    FrameNotify(ok, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(record.Take("login "), Strings{"login rename guid8 Kestrel"});
    EXPECT_FALSE(FrameIsEnabled(edit));

    const UiMsgFriendRenameResult refused = {L"Kestrel", 37};
    UiMsgBroadcast<UI_MSG_FRIEND_RENAME_RESULT>(&refused);
    EXPECT_TRUE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameIsEnabled(edit));
    EXPECT_TRUE(FrameIsShown(error));
    const UiMsgFriendRenameResult done = {L"Kestrel", 0};
    UiMsgBroadcast<UI_MSG_FRIEND_RENAME_RESULT>(&done);
    EXPECT_FALSE(FrameIsValid(dialog));

    wchar_t clean[FRIEND_NAME_CHARS];
    EXPECT_EQ(FriendsRenameCheck(L"Plain Name", clean), 0u);
    EXPECT_EQ(FriendsRenameCheck(L"Tab\tName", clean), FRIENDS_TEXT_INVALID);
    EXPECT_EQ(FriendsRenameCheck(word.c_str(), clean), FRIENDS_TEXT_FILTERED);
    FrameDestroy(f);
}

using uih::Span;
using uih::SpanOf;

// Parts run from the top down: a group's header, its add edit, then its
// entries, the group growing to hold an added one (the groups below move
// down, none overlaps the next); the rename dialog from its labels down to
// its buttons.
TEST_F(FriendsTest, PartsRunFromTheTopDown) {
    const FrameId f = Dialog();
    const FrameId online = Group(f, 2), ignored = Group(f, 4);
    const float   ignoredTop = SpanOf(ignored).y1;
    const uint32_t kest = Contact(L"Kest", FRIEND_CATEGORY_FRIEND, 8, 1);
    Pass();
    const FrameId entry = Entry(f, 2, kest);
    ASSERT_TRUE(entry);
    const Span header = SpanOf(FrameGetChild(online, FRIENDS_GROUP_CHILD_HEADER));
    const Span edit = SpanOf(FrameGetChild(online, FRIENDS_GROUP_CHILD_ADD_FRIEND));
    const Span row = SpanOf(entry), group = SpanOf(online);
    EXPECT_GE(header.y0, edit.y1);
    EXPECT_GE(edit.y0, row.y1);
    EXPECT_GT(row.y1, row.y0);
    EXPECT_GE(row.y0, group.y0) << "the entry lies within its group";
    EXPECT_LE(group.y1, SpanOf(Group(f, FRIENDS_ITEM_STATUS)).y0);
    EXPECT_LE(SpanOf(ignored).y1, group.y0);
    EXPECT_LT(SpanOf(ignored).y1, ignoredTop) << "moved down by the entry";

    FrameNotify(entry, 6, FRIENDS_ACTION_RENAME, 0);
    Pass();
    const FrameId dialog = FrameGetChild(online, FRIENDS_GROUP_CHILD_RENAME);
    ASSERT_TRUE(dialog);
    // The labels' texts come after the dialog was laid out: it makes room.
    std::vector<CtlDecodeAsk> asks;
    asks.swap(s_asks);
    for (const CtlDecodeAsk& a : asks)
        if (a.frameId == FrameGetChild(dialog, FRIENDS_RENAME_CHILD_OLD_LABEL) ||
            a.frameId == FrameGetChild(dialog, FRIENDS_RENAME_CHILD_NEW_LABEL))
            Deliver(a.frameId, L"Name", a.key);
    Pass();
    for (int32_t code : {FRIENDS_RENAME_CHILD_OLD_LABEL, FRIENDS_RENAME_CHILD_NEW_LABEL}) {
        const Span label = SpanOf(FrameGetChild(dialog, code));
        EXPECT_GT(label.y1 - label.y0, 0) << "label " << code;
    }
    float above = INFINITY;
    for (int32_t code : {FRIENDS_RENAME_CHILD_OLD_LABEL, FRIENDS_RENAME_CHILD_OLD, FRIENDS_RENAME_CHILD_NEW_LABEL,
                         FRIENDS_RENAME_CHILD_NEW, FRIENDS_RENAME_CHILD_OK}) {
        const Span part = SpanOf(FrameGetChild(dialog, code));
        EXPECT_LE(part.y1, above) << "child " << code;
        above = part.y0;
    }
    EXPECT_EQ(SpanOf(FrameGetChild(dialog, FRIENDS_RENAME_CHILD_CANCEL)).y1,
              SpanOf(FrameGetChild(dialog, FRIENDS_RENAME_CHILD_OK)).y1);
    FrameDestroy(f);
}

// An entry keeps its children's measures between layouts; a status text
// decoded after the entry was placed is measured again: the status widens
// and the name gives it the room.
TEST_F(FriendsTest, EntryFollowsItsDecodedStatus) {
    const uint32_t kest = Contact(L"Kest", FRIEND_CATEGORY_FRIEND, 8, 2);
    const FrameId f = Dialog();
    const FrameId entry = Entry(f, 2, kest);
    const FrameId name = FrameGetChild(entry, FRIENDS_ENTRY_CHILD_NAME);
    const FrameId status = FrameGetChild(entry, FRIENDS_ENTRY_CHILD_STATUS);
    ASSERT_TRUE(name && status);
    Pass();
    const FrameRectF nameBefore = Placed(name), statusBefore = Placed(status);
    bool delivered = false;
    for (const CtlDecodeAsk& a : s_asks)
        if (a.frameId == status)
            delivered = Deliver(status, L"Away from the keyboard for a long while", a.key) || delivered;
    ASSERT_TRUE(delivered) << "the status waits for its text";
    Pass();
    const FrameRectF nameAfter = Placed(name), statusAfter = Placed(status);
    EXPECT_GT(statusAfter.x1 - statusAfter.x0, statusBefore.x1 - statusBefore.x0);
    EXPECT_LT(nameAfter.x1 - nameAfter.x0, nameBefore.x1 - nameBefore.x0);
    EXPECT_EQ(nameAfter.x1, statusAfter.x0) << "the name ends where the status begins";
    FrameDestroy(f);
}

// Without the friend service the dialog shows the re-authentication panel,
// and the session event switches it; the game view opens the dialog as
// floating dialog 13.
TEST_F(FriendsTest, ReauthenticationAndTheGameView) {
    links->friendsAvailable = false;
    const FrameId f = Dialog();
    EXPECT_TRUE(FrameGetChild(f, FRIENDS_CHILD_REAUTH));
    EXPECT_FALSE(FrameGetChild(f, FRIENDS_CHILD_PANEL));
    uint32_t on = 1;
    const FrameMsgAppEvent event = {0, FRIENDS_EVENT_SESSION, sizeof(on), &on};
    FrameBroadcastSystem(FRAME_MSG_APP_EVENT, &event, nullptr);
    EXPECT_TRUE(FrameGetChild(f, FRIENDS_CHILD_PANEL));
    EXPECT_FALSE(FrameGetChild(f, FRIENDS_CHILD_REAUTH));
    on = 0;
    FrameBroadcastSystem(FRAME_MSG_APP_EVENT, &event, nullptr);
    EXPECT_TRUE(FrameGetChild(f, FRIENDS_CHILD_REAUTH));
    FrameDestroy(f);

    links->friendsAvailable = true;
    const GmViewLinks viewLinks = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(viewLinks);
    const FrameId gm = uih::GameViewCreate();
    ASSERT_TRUE(gm);
    const FrameId d = GmViewShowFloatingDialog(gm, GMVIEW_DLG_FRIENDS, true, 0);
    ASSERT_TRUE(d);
    EXPECT_TRUE(FrameHasClass(d, FriendsFrameProc));
    EXPECT_TRUE(FrameGetChild(d, FRIENDS_CHILD_PANEL));
    FrameDestroy(gm);

    // The program asks the login layer, which has no session here.
    EXPECT_EQ(TLinks<UiLinks>::program.gcFriendsAvailable, &GcFriendsAvailable);
    EXPECT_FALSE(GcFriendsAvailable());
}

}  // namespace gmfriends_test
