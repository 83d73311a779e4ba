// The weapon bar and the bundle button with the character and item
// clients' answers scripted and their requests recorded: the slots' grid
// by the bar's shape, one switch at a time with its confirmation and
// refusal, the bundle on the active slot, cycling over the shown sets, key
// glyphs and the fade; the bundle button's fades for the controlled
// character only.
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/hud/gmbundle.h"
#include "vx/ui/game/hud/gmhudlinks.h"
#include "vx/ui/game/hud/gmweaponbar.h"

#include <math.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace gmhudweapon_test {

constexpr AgentId CONTROLLED = 5;

struct Char {
    static inline uint32_t current = 0;
    static inline std::map<uint32_t, std::pair<uint32_t, uint32_t>> sets;
    static inline std::map<AgentId, uint32_t> bundles;
    static inline bool announce = false;
    static inline std::vector<std::string> sent;
};

GmHudLinks Links() {
    GmHudLinks l = LinksProgram<GmHudLinks>();
    l.itemGetCurrentSet = [] { return Char::current; };
    l.itemGetSet = [](uint32_t set, uint32_t pair[2]) {
        const auto it = Char::sets.find(set);
        pair[0] = it == Char::sets.end() ? 0 : it->second.first;
        pair[1] = it == Char::sets.end() ? 0 : it->second.second;
    };
    l.itemIsEquippable = [](uint32_t item) { return item == 300 || item == 301; };
    l.itemGetEquipSlotMask = [](uint32_t item) { return item == 300 ? 0x1u : 0x4u; };
    l.charGetControlled = [] { return CONTROLLED; };
    l.charGetBundle = [](AgentId agent) {
        const auto it = Char::bundles.find(agent);
        return it == Char::bundles.end() ? 0u : it->second;
    };
    l.charWeaponSetUse = [](uint32_t set) { Char::sent.push_back("48 " + std::to_string(set)); };
    l.charBundleDrop = [] { Char::sent.push_back("44"); };
    l.charAnnounceWeaponSet = [](AgentId agent, uint32_t weapon, uint32_t offHand) {
        Char::sent.push_back("35 " + std::to_string(agent) + " " + std::to_string(weapon) + " " +
                             std::to_string(offHand));
    };
    l.announceKeyIsDown = [] { return Char::announce; };
    return l;
}

class GmHudWeaponTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        for (unsigned pref = GM_WEAPON_BAR_PREF_FIRST; pref < GM_WEAPON_BAR_PREF_FIRST + GM_WEAPON_SETS; ++pref)
            PrefSetFlag(pref, 1);
        Char::current = 0;
        Char::sets.clear();
        Char::bundles.clear();
        Char::announce = false;
        Char::sent.clear();
        m_links = Links();
        m_swap = new TLinksSwap<GmHudLinks>(m_links);
    }
    void TearDown() override {
        if (bar)
            FrameDestroy(bar);
        Pass();
        delete m_swap;
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    void MakeBar(Vec2 size = {300, 100}) {
        bar = FrameCreate(0, 0, 113, GmWeaponBarProc, 0, L"WeaponBar");
        ASSERT_TRUE(bar);
        FrameSetRect(bar, {100, 100}, size);
        Pass();
    }
    FrameId Slot(uint32_t set) const { return FrameGetChild(bar, GM_WEAPON_BAR_SLOT_CODE + (int32_t)set); }
    GmWeaponSlotState State(uint32_t set) const {
        GmWeaponSlotState s = {};
        FrameSendMsg(Slot(set), GM_WEAPON_SLOT_MSG_GET_STATE, nullptr, &s);
        return s;
    }
    // The active slots' sets, as the slots show them.
    std::string Active() const {
        std::string out;
        for (uint32_t set = 0; set < GM_WEAPON_SETS; ++set)
            if (Slot(set) && State(set).active)
                out += std::to_string(set);
        return out;
    }
    void Click(uint32_t set) {
        const FrameRectF r = Placed(Slot(set));
        const Vec2 at = FrameMapPoint(Slot(set), {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
        Press(at);
        Release(at);
        Pass();
    }
    static std::vector<std::string> Sent() {
        std::vector<std::string> out;
        out.swap(Char::sent);
        return out;
    }
    // Frames of 16 ms for about that long.
    static void Run(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 16)
            Pass(16);
    }
    static void Confirm(uint32_t set) {
        Char::current = set;
        UiMsgBroadcast<UI_MSG_EQUIP_SET_CURRENT_CHANGED>({9, set});
        Pass();
    }

    FrameId bar = 0;

private:
    GmHudLinks              m_links = {};
    TLinksSwap<GmHudLinks>* m_swap = nullptr;
};

// Three times wider than high: a row of four; square: two by two; three
// times higher than wide: a column; neighbours overlap by a quarter.  A bar
// of no height gives slots of no size.
TEST_F(GmHudWeaponTest, TheGridFollowsTheBarsShape) {
    const struct {
        Vec2        size;
        const char* shape;  // distinct columns x distinct rows
    } rows[] = {{{300, 100}, "4x1"}, {{100, 100}, "2x2"}, {{100, 300}, "1x4"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shape);
        MakeBar(row.size);
        std::set<float> xs, ys;
        float           side = 0;
        for (uint32_t set = 0; set < GM_WEAPON_SETS; ++set) {
            const FrameRectF r = Placed(Slot(set));
            xs.insert(r.x0), ys.insert(r.y0);
            side = r.x1 - r.x0;
            EXPECT_NEAR(r.y1 - r.y0, side, 0.01f);
        }
        EXPECT_EQ(std::to_string(xs.size()) + "x" + std::to_string(ys.size()), row.shape);
        EXPECT_NEAR(*std::next(xs.begin(), xs.size() > 1) - *xs.begin(), xs.size() > 1 ? 0.75f * side : 0, 0.01f);
        // Set 0 sits in the top-left corner.
        EXPECT_EQ(Placed(Slot(0)).x0, 0.0f);
        EXPECT_NEAR(Placed(Slot(0)).y1, row.size.y, 0.01f);
        FrameDestroy(bar);
        bar = 0;
        Pass();
    }
    const GmWeaponBarGrid flat = GmWeaponBarGridFor(100, 0);
    EXPECT_EQ(flat.columns, 4u);
    EXPECT_EQ(flat.side, 0.0f);
    MakeBar();
    EXPECT_TRUE(State(0).drawn) << "the slot's art is in the fixture archive";
}

// A click sends 48 once; a second click while it is pending sends nothing.
// A refusal shows the old set again; a confirmation makes the set active.
// The active slot clicked with a bundle carried drops it and switches
// nothing, reading the active set from the item client (here changed by
// the server without a word to the bar).
TEST_F(GmHudWeaponTest, OneSwitchAtATimeRefusedOrConfirmed) {
    MakeBar();
    EXPECT_EQ(Active(), "0");
    Click(2);
    EXPECT_EQ(Sent(), std::vector<std::string>{"48 2"});
    EXPECT_EQ(Active(), "2") << "shown at once";
    Click(3);
    EXPECT_TRUE(Sent().empty()) << "one pending switch";
    UiMsgBroadcast<UI_MSG_EQUIP_SET_NOTICE>({0, 2});
    Pass();
    EXPECT_EQ(Active(), "0") << "refused";

    Click(2);
    EXPECT_EQ(Sent(), std::vector<std::string>{"48 2"});
    Confirm(2);
    EXPECT_EQ(Active(), "2");
    Click(2);
    EXPECT_TRUE(Sent().empty()) << "already active, no bundle";

    Char::current = 1;  // the server's own switch
    Char::bundles[CONTROLLED] = 900;
    Click(1);
    EXPECT_EQ(Sent(), std::vector<std::string>{"44"});

    // With the announce key held the set's items are announced.
    Char::bundles.clear();
    Char::announce = true;
    Char::sets[3] = {300, 301};
    Click(3);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"48 3", "35 5 300 301"}));
}

// With only sets 0 and 2 shown, cycling goes 0 -> 2 -> 0 either way; a set
// switched off cannot be chosen, and its slot goes.
TEST_F(GmHudWeaponTest, CyclingVisitsTheShownSetsOnly) {
    PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + 1, 0);
    PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + 3, 0);
    MakeBar();
    EXPECT_FALSE(Slot(1));
    const uint32_t forward = 1, back = 0;
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_CYCLE, &forward, nullptr);
    EXPECT_EQ(Sent(), std::vector<std::string>{"48 2"});
    Confirm(2);
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_CYCLE, &forward, nullptr);
    EXPECT_EQ(Sent(), std::vector<std::string>{"48 0"});
    Confirm(0);
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_CYCLE, &back, nullptr);
    EXPECT_EQ(Sent(), std::vector<std::string>{"48 2"});
    Confirm(2);

    const uint32_t one = 1;
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_SELECT, &one, nullptr);
    EXPECT_TRUE(Sent().empty());
    PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + 2, 0);
    Pass();
    EXPECT_FALSE(Slot(2));
    PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + 1, 1);
    Pass();
    EXPECT_TRUE(Slot(1));
}

// OS keys 49 to 57 and 96 to 104 are glyphs 0 to 8, 48 and 95 glyph 9, 32
// to 43 glyphs 10 to 21, anything else 24; a glyph's cell is its column and
// row (five a row) inset by 0.0390625 cells.  A slot shows the glyph of the
// first OS key bound to its set's action.
TEST_F(GmHudWeaponTest, KeyGlyphs) {
    const struct {
        int32_t  key;
        uint32_t glyph;
    } rows[] = {{49, 0}, {57, 8}, {96, 0}, {104, 8}, {48, 9}, {95, 9}, {32, 10},
                {43, 21}, {44, 24}, {58, 24}, {0, 24}, {-1, 24}, {116, 24}};
    for (const auto& row : rows)
        EXPECT_EQ(GmWeaponBarGlyph(row.key), row.glyph) << row.key;
    const Vec2 cell = GmWeaponBarGlyphOffset(7);
    EXPECT_FLOAT_EQ(cell.x, 2.0390625f);
    EXPECT_FLOAT_EQ(cell.y, 1.0390625f);
    EXPECT_FLOAT_EQ(GM_WEAPON_GLYPH_SCALE, 0.1875f);

    uint32_t remap[KEYS];
    for (uint32_t i = 0; i < KEYS; ++i)
        remap[i] = i;
    remap[51] = 130;  // "3" selects set 1
    FrameSetKeyRemap(KEYS, remap);
    MakeBar();
    EXPECT_EQ(State(1).glyph, 2u);
    EXPECT_EQ(State(0).glyph, GM_WEAPON_GLYPH_NONE);
    remap[51] = 51;
    remap[34] = 130;
    FrameSetKeyRemap(KEYS, remap);
    Pass();
    EXPECT_EQ(State(1).glyph, 12u) << "a remap shows the new key";
}

// Alpha 0 at fade 0.75, 255 at 1; a slot made active fades in over an
// eighth of a second, and the one left fades out.
TEST_F(GmHudWeaponTest, SlotsFadeOverAnEighthOfASecond) {
    EXPECT_EQ(GmWeaponBarFadeAlpha(0.75f), 0u);
    EXPECT_EQ(GmWeaponBarFadeAlpha(1.0f), 255u);
    EXPECT_EQ(GmWeaponBarFadeAlpha(0.875f), 128u);
    MakeBar();
    Run(200);
    EXPECT_EQ(State(0).fade, 1.0f);
    EXPECT_EQ(State(2).fade, 0.75f);
    Click(2);
    Run(48);
    const float rising = State(2).fade, falling = State(0).fade;
    EXPECT_GT(rising, 0.75f);
    EXPECT_LT(rising, 1.0f);
    EXPECT_LT(falling, 1.0f);
    EXPECT_GT(falling, 0.75f);
    EXPECT_NEAR(rising + falling, 1.75f, 0.001f) << "at one rate";
    Run(112);
    EXPECT_EQ(State(2).fade, 1.0f);
    EXPECT_EQ(State(2).alpha, 255u);
    EXPECT_EQ(State(0).fade, 0.75f);
    EXPECT_EQ(State(0).alpha, 0u);
}

// A weapon dropped on a slot is handed to the game view to equip once the
// slot's set is active or being switched to; a non-weapon is refused.
TEST_F(GmHudWeaponTest, AWeaponDroppedOnASlot) {
    const FrameId source = Parent({0, 0}, {1024, 768});
    MakeBar();
    std::vector<int32_t> answers;
    spy.On(source, FRAME_MSG_DRAG_SOURCE_END, [&](const FrameMsgHdr*, const void* payload, void*) {
        answers.push_back(((const FrameMsgDragSource*)payload)->accept);
    }, -1);
    // The item dragged from the source onto a slot's middle.
    const auto drop = [&](uint32_t item, uint32_t set) {
        Press({20, 20});
        FrameDragStart(source, 0, 0, 5, &item, sizeof(item));
        const FrameRectF r = Placed(Slot(set));
        const Vec2 at = FrameMapPoint(Slot(set), {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
        MoveTo(at, 1);
        Pass();
        Release(at);
        Pass();
    };
    record.Take();
    drop(7, 0);
    drop(301, 0);
    EXPECT_TRUE(record.Take("ui GiveItemToAgent").empty()) << "no weapon, no off-hand";
    drop(300, 0);
    EXPECT_EQ(record.Take("ui GiveItemToAgent"), std::vector<std::string>{"ui GiveItemToAgent 300 5"});
    EXPECT_EQ(answers, (std::vector<int32_t>{0, 0, 6}));
    // On another slot: the switch is asked for first (the slot shows it at
    // once), then the weapon given; while that switch is pending, a third
    // slot neither switches nor takes the weapon.
    drop(300, 1);
    EXPECT_EQ(Sent(), std::vector<std::string>{"48 1"});
    EXPECT_EQ(record.Take("ui GiveItemToAgent"), std::vector<std::string>{"ui GiveItemToAgent 300 5"});
    drop(300, 3);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(record.Take("ui GiveItemToAgent").empty());
}

// ---- The bundle button ----

class GmHudBundleTest : public GmHudWeaponTest {
protected:
    void Make() {
        frame = FrameCreate(0, 0, 11, GmBundleProc, 0, L"Bundle");
        ASSERT_TRUE(frame);
        FrameSetRect(frame, {200, 100}, {56, 56});
        Pass();
        button = FrameGetChild(frame, GM_BUNDLE_CHILD_BUTTON);
        ASSERT_TRUE(button);
    }
    void TearDown() override {
        if (frame)
            FrameDestroy(frame);
        GmHudWeaponTest::TearDown();
    }
    FrameId frame = 0, button = 0;
};

// The button fades in over 0.15 s when the controlled character picks up a
// bundle; a second bundle does not fade again; messages about other agents
// change nothing; a click drops the bundle; its loss fades the button out.
TEST_F(GmHudBundleTest, ShownForTheControlledCharactersBundle) {
    Make();
    EXPECT_EQ(FrameGetOpacity(button), 0.0f);
    EXPECT_FALSE(FrameIsEnabled(button));
    UiMsgBroadcast<UI_MSG_AGENT_EQUIPMENT_CHANGED>({6, 900});
    Run(100);
    EXPECT_EQ(FrameGetOpacity(button), 0.0f) << "another agent";
    UiMsgBroadcast<UI_MSG_AGENT_EQUIPMENT_CHANGED>({CONTROLLED, 900});
    EXPECT_TRUE(FrameIsEnabled(button));
    Run(64);
    EXPECT_GT(FrameGetOpacity(button), 0.2f);
    EXPECT_LT(FrameGetOpacity(button), 0.8f);
    Run(112);
    EXPECT_EQ(FrameGetOpacity(button), 1.0f);
    UiMsgBroadcast<UI_MSG_AGENT_EQUIPMENT_CHANGED>({CONTROLLED, 901});
    Pass(16);
    EXPECT_EQ(FrameGetOpacity(button), 1.0f) << "no second fade";
    UiMsgBroadcast<UI_MSG_AGENT_BUNDLE_DROPPED>({6});
    Run(200);
    EXPECT_EQ(FrameGetOpacity(button), 1.0f) << "another agent";

    CtlBtnClick(button);
    EXPECT_EQ(Sent(), std::vector<std::string>{"44"});
    UiMsgBroadcast<UI_MSG_AGENT_BUNDLE_DROPPED>({CONTROLLED});
    EXPECT_FALSE(FrameIsEnabled(button));
    Run(200);
    EXPECT_EQ(FrameGetOpacity(button), 0.0f);
}

// A view made while the character carries a bundle shows it at once.
TEST_F(GmHudBundleTest, ACarriedBundleShowsAtCreation) {
    Char::bundles[CONTROLLED] = 900;
    Make();
    Run(200);
    EXPECT_EQ(FrameGetOpacity(button), 1.0f);
    EXPECT_TRUE(FrameIsEnabled(button));
}

}  // namespace gmhudweapon_test
