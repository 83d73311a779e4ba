// The key page: binds, unbinds, defaults and undo against the stored key map
// and the frame system's remap, the key field's capture, and key maps
// holding values that bind nothing.
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frameinputint.h"
#include "vx/const/programmer/constkey.h"
#include "vx/pref/pref.h"
#include "vx/ui/options/uioptkeys.h"

#include <string.h>

#include <vector>

namespace {

using game::CodedTree;

// Drives the key page through its child controls and compares what it shows with two copies of the
// key map, the stored preference and the frame system's remap. A test normally opens a page,
// selects an action, captures a key and clicks a button, then reads the lists, button states and
// both maps back. In these maps the index is a key and the value what it does, and a key holding
// its own index is unbound. Preferences must be prepared before the page opens, because Undo
// returns to the map found at opening.
class UiOptKeysTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        // Clearing before initializing gives the test the default key map, whatever an earlier
        // test stored.
        PrefResetForTest();
        PrefInitialize();
    }
    void TearDown() override {
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    FrameId Page() {
        const FrameId page = Control(Parent(), UiOptKeysProc, 0, Vec2{0, 0}, Vec2{640, 480}, 3);
        Pass();
        return page;
    }
    static FrameId Child(FrameId page, int32_t code) { return FrameGetChild(page, code); }
    // The click is a notification raised in the button's name, not a mouse press, so the enabled
    // state is checked first. A failed ASSERT leaves this helper alone; the calling test runs on.
    static void Click(FrameId page, int32_t button) {
        ASSERT_TRUE(FrameIsEnabled(Child(page, button))) << button;
        FrameNotify(Child(page, button), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    }
    static bool Enabled(FrameId page, int32_t code) { return FrameIsEnabled(Child(page, code)) != 0; }
    // The actions child is a view, and the list to select in is the page it holds. Item codes in
    // that list are the action numbers themselves.
    static void SelectAction(FrameId page, uint32_t action) {
        FrameId list = 0;
        FrameSendMsg(Child(page, UI_OPT_KEYS_CHILD_ACTIONS), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        ASSERT_TRUE(list);
        CtlFrameListSelectItem(list, (int32_t)action);
    }
    // Focus has to move first, so that the key press lands in the key field.
    static void Capture(FrameId page, uint32_t key) {
        FrameSetFocus(Child(page, UI_OPT_KEYS_CHILD_KEY));
        Key(key);
    }
    // The key codes listed as bound to the selected action.
    static std::vector<uint32_t> Bound(FrameId page) {
        // Keys come back in row order, which need not be numeric: a newly bound key 0 is listed
        // after key 1.
        const FrameId list = Child(page, UI_OPT_KEYS_CHILD_BOUND);
        std::vector<uint32_t> keys;
        for (uint32_t row = 0; row < CtlListCount(list); ++row) {
            CtlListItem item = {};
            item.fieldMask = CtlListItem::FIELD_VALUE;
            item.index = row;
            FrameSendMsg(list, CTL_LIST_MSG_READ, &item, nullptr);
            keys.push_back(item.value);
        }
        return keys;
    }
    // What the captured key does now, as a coded tree.
    static std::string KeyUse(FrameId page) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(Child(page, UI_OPT_KEYS_CHILD_KEY_USE), &coded);
        // An empty array yields an empty string without its pointer being handed to CodedTree.
        return coded.Count() ? CodedTree(coded.Ptr()) : "";
    }
    static std::vector<uint32_t> Remap() {
        std::vector<uint32_t> map(CONST_KEY_MAP_SIZE);
        FrameGetKeyRemap(CONST_KEY_MAP_SIZE, map.data());
        return map;
    }
    // Returns a copy, so a snapshot taken before a bind still holds the old values when Undo is
    // compared with it.
    static std::vector<uint32_t> Stored() {
        const uint32_t* map = PrefGetKeyMap();
        return std::vector<uint32_t>(map, map + CONST_KEY_MAP_SIZE);
    }
    // The same outer text 164 as for a bound key, with text 165 in the place of the action's name.
    static std::string UnboundUse() { return "164(c1=165)"; }
};

TEST_F(UiOptKeysTest, BindingMovesAKeyAndUndoRestoresTheOpeningMap) {
    const std::vector<uint32_t> opening = Stored();
    ASSERT_EQ(opening[0], 137u);  // key 0 opens bound to action 137
    const FrameId page = Page();
    EXPECT_FALSE(Enabled(page, UI_OPT_KEYS_CHILD_UNDO));
    EXPECT_FALSE(Enabled(page, UI_OPT_KEYS_CHILD_DEFAULTS)) << "the stored map is the default one";
    EXPECT_FALSE(Enabled(page, UI_OPT_KEYS_CHILD_BIND)) << "no key captured yet";

    SelectAction(page, 148);
    EXPECT_EQ(Bound(page), std::vector<uint32_t>{1});
    Capture(page, 0);
    EXPECT_EQ(KeyUse(page), "164(c1=" + CodedTree(ConstKeyGetActionName(137)) + ")");
    ASSERT_TRUE(Enabled(page, UI_OPT_KEYS_CHILD_BIND));
    Click(page, UI_OPT_KEYS_CHILD_BIND);
    EXPECT_EQ(Bound(page), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(Stored()[0], 148u);
    EXPECT_EQ(Remap()[0], 148u) << "the frame system follows the stored map";
    EXPECT_TRUE(Enabled(page, UI_OPT_KEYS_CHILD_UNDO));
    EXPECT_TRUE(Enabled(page, UI_OPT_KEYS_CHILD_DEFAULTS));
    SelectAction(page, 137);
    EXPECT_EQ(Bound(page), std::vector<uint32_t>{}) << "key 0 moved away from its old action";

    // Bind stays off while the captured key already does the selected action.
    SelectAction(page, 148);
    Capture(page, 1);
    // Key 1 has done action 148 since the opening map. Selecting 160 is enough to enable Bind
    // again, with no second capture.
    EXPECT_FALSE(Enabled(page, UI_OPT_KEYS_CHILD_BIND));
    SelectAction(page, 160);
    EXPECT_TRUE(Enabled(page, UI_OPT_KEYS_CHILD_BIND));
    Click(page, UI_OPT_KEYS_CHILD_BIND);
    EXPECT_EQ(Stored()[1], 160u);

    // Unbind: the key binds itself again.
    EXPECT_FALSE(Enabled(page, UI_OPT_KEYS_CHILD_UNBIND));
    CtlListSelect(Child(page, UI_OPT_KEYS_CHILD_BOUND), 0);
    // The selection notification is raised by hand, so the page learns of the chosen row and
    // enables Unbind.
    FrameNotify(Child(page, UI_OPT_KEYS_CHILD_BOUND), CTL_LIST_NOTIFY_SELECTION, 0, 0);
    // Read before the click, since unbinding takes the key out of this list.
    const uint32_t unbound = Bound(page)[0];
    Click(page, UI_OPT_KEYS_CHILD_UNBIND);
    EXPECT_EQ(Stored()[unbound], unbound);

    // One Undo reverts all the changes above, not just the last. The opening map was the default
    // one, so Defaults goes off as well.
    Click(page, UI_OPT_KEYS_CHILD_UNDO);
    EXPECT_EQ(Stored(), opening);
    EXPECT_EQ(Remap(), opening);
    EXPECT_FALSE(Enabled(page, UI_OPT_KEYS_CHILD_UNDO));
    EXPECT_FALSE(Enabled(page, UI_OPT_KEYS_CHILD_DEFAULTS));
}

TEST_F(UiOptKeysTest, DefaultsRestoreTheShippedMap) {
    uint32_t changed[CONST_KEY_MAP_SIZE];
    for (uint32_t k = 0; k < CONST_KEY_MAP_SIZE; ++k)
        changed[k] = k;
    // The loop left every key unbound; this gives key 3 an action, and the map differs from the
    // default before the page opens.
    changed[3] = 200;
    PrefSetKeyMap(CONST_KEY_MAP_SIZE, changed);
    const FrameId page = Page();
    ASSERT_TRUE(Enabled(page, UI_OPT_KEYS_CHILD_DEFAULTS));
    Click(page, UI_OPT_KEYS_CHILD_DEFAULTS);
    const std::vector<uint32_t> stored = Stored();
    const uint32_t* shipped = ConstKeyGetDefaultMap();
    EXPECT_EQ(stored, std::vector<uint32_t>(shipped, shipped + CONST_KEY_MAP_SIZE));
    // The shipped map as the game's key table lists it: 85 keys bound, 16
    // of them reserved, a few entries spelled out.
    unsigned bound = 0, reserved = 0;
    for (uint32_t k = 0; k < CONST_KEY_MAP_SIZE; ++k) {
        // Reserved entries count as bound here too: a key other than 116 that holds 116 adds one
        // to both totals, so 85 includes the 16.
        bound += stored[k] != k;
        reserved += stored[k] == 116 && k != 116;  // key 116 is its own code: unbound
    }
    EXPECT_EQ(bound, 85u);
    EXPECT_EQ(reserved, 16u);
    for (const auto& e : {std::pair<uint32_t, uint32_t>{0, 137}, {22, 149}, {41, 228}, {89, 253}, {115, 187}})
        EXPECT_EQ(stored[e.first], e.second) << e.first;
    EXPECT_FALSE(Enabled(page, UI_OPT_KEYS_CHILD_DEFAULTS));
    // Defaults is itself a change that can be undone, back to the map with 200 at key 3.
    EXPECT_TRUE(Enabled(page, UI_OPT_KEYS_CHILD_UNDO));
}

TEST_F(UiOptKeysTest, TheKeyFieldNamesKeysAndIgnoresTheUnbindableOne) {
    const FrameId page = Page();
    const FrameId field = Child(page, UI_OPT_KEYS_CHILD_KEY);
    // Drops the text requests made while the page opened, so the next call reports those of the
    // capture alone.
    Asked();
    Capture(page, UI_OPT_KEYS_UNBINDABLE);
    EXPECT_EQ(Asked(), "");
    EXPECT_EQ(KeyUse(page), "1");
    EXPECT_EQ(CtlEditGetLength(field), 0u);

    Capture(page, 35);
    const std::string asked = Asked();
    // Finding the key name's code at position 0 means the requests begin with it. The field stays
    // without text until Deliver supplies the name, whose five characters are then counted.
    EXPECT_EQ(asked.rfind(CodedTree(ConstKeyGetKeyName(35)) + " | ", 0), 0u) << asked;
    ASSERT_TRUE(Deliver(field, L"Key35", 0x4B4E));
    EXPECT_EQ(CtlEditGetLength(field), 5u);
    // With a key shown, Backspace clears it; Tab goes on to the edit box.
    Capture(page, 18);
    EXPECT_EQ(CtlEditGetLength(field), 0u);
    EXPECT_EQ(KeyUse(page), "1");
    EXPECT_FALSE(Enabled(page, UI_OPT_KEYS_CHILD_BIND));
}

// A key map entry that binds nothing (the reserved 116, a value a
// preference block carried) is shown unbound, never named as an action.
TEST_F(UiOptKeysTest, EntriesOutsideTheActionRangeShowUnbound) {
    uint32_t hostile[CONST_KEY_MAP_SIZE];
    memcpy(hostile, ConstKeyGetDefaultMap(), sizeof(hostile));
    hostile[50] = 300;
    hostile[51] = 0xFFFFFFFF;
    // CONST_KEY_TERM is the first value past the actions, as the half-open loop below shows, so it
    // tests the upper edge of the range.
    hostile[52] = CONST_KEY_TERM;
    PrefSetKeyMap(CONST_KEY_MAP_SIZE, hostile);
    const FrameId page = Page();
    for (uint32_t key : {44u, 50u, 51u, 52u}) {
        Capture(page, key);
        EXPECT_EQ(KeyUse(page), UnboundUse()) << key;
        EXPECT_TRUE(Enabled(page, UI_OPT_KEYS_CHILD_BIND)) << key;
    }
    // An input code past the map is named but can be bound to nothing; a
    // code with no name at all is not taken.
    Capture(page, CONST_KEY_FIRST + 12);
    EXPECT_EQ(KeyUse(page), UnboundUse());
    EXPECT_FALSE(Enabled(page, UI_OPT_KEYS_CHILD_BIND));
    Asked();
    for (uint32_t code : {CONST_KEY_MAP_SIZE + 3, CONST_KEY_TERM, 0xFFFFu}) {
        Capture(page, code);
        EXPECT_EQ(Asked(), "") << code;
        // The use text is left from the previous capture. Had a refused code cleared the field,
        // this would read "1", as it does after Backspace.
        EXPECT_EQ(KeyUse(page), UnboundUse()) << code;
    }
    for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action) {
        SelectAction(page, action);
        for (uint32_t key : Bound(page))
            EXPECT_EQ(hostile[key], action) << key;
    }
    EXPECT_EQ(UiOptKeysBoundAction(hostile, 44), -1);
    EXPECT_EQ(UiOptKeysBoundAction(hostile, 0), 137);
    // The key is checked as well as the entry: an index equal to the map size gets -1 instead of a
    // read past the array.
    EXPECT_EQ(UiOptKeysBoundAction(hostile, CONST_KEY_MAP_SIZE), -1);
    EXPECT_EQ(UiOptKeysBoundAction(hostile, 0xFFFFFFFF), -1);
}

TEST_F(UiOptKeysTest, ASecondPageStaysEmpty) {
    const FrameId first = Page();
    const FrameId second = Page();
    EXPECT_TRUE(Child(first, UI_OPT_KEYS_CHILD_BIND));
    // A second page gets no controls while the first one lives. Once both are destroyed, a new
    // page fills itself again.
    EXPECT_FALSE(Child(second, UI_OPT_KEYS_CHILD_BIND));
    FrameDestroy(first);
    FrameDestroy(second);
    const FrameId third = Page();
    EXPECT_TRUE(Child(third, UI_OPT_KEYS_CHILD_BIND));
}

}  // namespace

// In the program: the interface starts on the stored key map, and a bind on
// the page reaches the keys the frame system routes.
using UiOptKeysStartTest = uih::UiStartTest;
TEST_F(UiOptKeysStartTest, TheStoredKeyMapDrivesTheKeysFromStartUpAndAfterABind) {
    uint32_t map[CONST_KEY_MAP_SIZE];
    memcpy(map, ConstKeyGetDefaultMap(), sizeof(map));
    map[3] = 200;
    PrefSetKeyMap(CONST_KEY_MAP_SIZE, map);
    // Sets the remap to the default on purpose, so that a 200 at key 3 after the start can come
    // from the stored map alone.
    FrameSetKeyRemap(CONST_KEY_MAP_SIZE, ConstKeyGetDefaultMap());
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    uint32_t remap[CONST_KEY_MAP_SIZE];
    FrameGetKeyRemap(CONST_KEY_MAP_SIZE, remap);
    EXPECT_EQ(remap[3], 200u);
    EXPECT_EQ(memcmp(remap, map, sizeof(map)), 0);

    const FrameId page = FrameCreate(root, 0, 0x7000, UiOptKeysProc, 0, nullptr);
    ASSERT_TRUE(page);
    FrameId list = 0;
    FrameSendMsg(FrameGetChild(page, UI_OPT_KEYS_CHILD_ACTIONS), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    CtlFrameListSelectItem(list, 201);
    FrameSetFocus(FrameGetChild(page, UI_OPT_KEYS_CHILD_KEY));
    // Key 3 is remapped to 200 at this moment, yet the field must capture the key itself: the bind
    // below is expected at index 3.
    FrameKeyDown(3, 0, 0);
    FrameKeyUp(3, 0, 0);
    FrameNotify(FrameGetChild(page, UI_OPT_KEYS_CHILD_BIND), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    // The array is a copy taken before the bind, so it has to be filled again.
    FrameGetKeyRemap(CONST_KEY_MAP_SIZE, remap);
    EXPECT_EQ(remap[3], 201u);
    EXPECT_EQ(PrefGetKeyMap()[3], 201u);
    FrameDestroy(page);
    Stop();
}
