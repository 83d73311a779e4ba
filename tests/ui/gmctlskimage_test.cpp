// The skill image: its rules against the numbers of the design (frame cells
// and bar colours by kind, combo and weapon kinds, the capture flash's
// brightness, the adrenaline blink pinned as a table derived once by a
// script), the effects it switches and orders, the icon cache it shares with
// the game UI through the program's links, and hostile values from the
// server (skill ids past the table, times that cannot be counted), and the
// requirement marks against the target and the weapon the real modules hold.
#include "gmskfixture.h"
#include "uiharness.h"
#include "vxtest.h"

#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frameint.h"
#include "tools/vxcontent/content.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/constskill.h"
#include "vx/item/cli/itclictx.h"
#include "vx/main/mainstart.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uilinks.h"

#include <math.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// With this style the frame cell and the bar colour follow the skill's type; without it the frame
// tells elite from not elite and the bar keeps one colour.
constexpr uint32_t STYLE_TYPE = GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME;
// With this style a requirement is marked when it is judged and fails; a met or unjudged one
// leaves no mark.
constexpr uint32_t STYLE_WARN = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;
// The images are square, so expected positions below are written as fractions of this side: a
// quarter recharged is a cut at 16.
constexpr float    SIDE = 64;

// The first skill of the table with the property (0: none).
uint32_t FindSkill(const std::function<bool(const SkillData&)>& test) {
    // Walks the ids in order and answers the lowest match, so the tests name a property instead of
    // fixed ids. It starts at 1 because 0 means no skill and doubles as the "not found" answer;
    // callers assert on it, or a missing kind of skill would silently test the empty image. 3433
    // is the first id past the table.
    for (uint32_t skill = 1; skill < 3433; ++skill)
        if (test(*ConstSkillGet(skill)))
            return skill;
    return 0;
}

bool Elite(const SkillData& s) { return (s.flags & SKILLFLAG_ELITE) != 0; }
// Types 4, 6 and 8 have rows of their own in the table below; the remaining types share the
// "other" rows.
bool OtherType(uint32_t type) { return type != 4 && type != 6 && type != 8; }

// ---- The rules --------------------------------------------------------------------

TEST(GmCtlSkillImageRules, FrameCellAndBarColourFollowTypeEliteAndStyle) {
    // The columns are the cell without the style, then the cell and the bar colour with it.
    // Without the style elite picks 9 over 8. With it each type has a pair and elite adds one:
    // type 8 gives 0 or 1, type 6 gives 2 or 3, type 4 gives 4 or 5, the others 6 or 7. Type 6 of
    // profession 10 has cell 10 and a colour of its own, and is listed without an elite partner.
    const struct {
        const char* kind;
        std::function<bool(const SkillData&)> test;
        uint32_t geoset, typedGeoset, typedColor;
    } cases[] = {
        {"type 8", [](const SkillData& s) { return s.type == 8 && !Elite(s); }, 8, 0, 0xFFDFB13E},
        {"type 8 elite", [](const SkillData& s) { return s.type == 8 && Elite(s); }, 9, 1, 0xFFDFB13E},
        {"type 4", [](const SkillData& s) { return s.type == 4 && !Elite(s); }, 8, 4, 0xFFE93DB5},
        {"type 4 elite", [](const SkillData& s) { return s.type == 4 && Elite(s); }, 9, 5, 0xFFE93DB5},
        {"type 6 of 10", [](const SkillData& s) { return s.type == 6 && s.profession == 10 && !Elite(s); }, 8, 10,
         0xFFBE9F49},
        {"type 6", [](const SkillData& s) { return s.type == 6 && s.profession != 10 && !Elite(s); }, 8, 2,
         0xFFA8D438},
        {"type 6 elite", [](const SkillData& s) { return s.type == 6 && s.profession != 10 && Elite(s); }, 9, 3,
         0xFFA8D438},
        {"other", [](const SkillData& s) { return OtherType(s.type) && !Elite(s); }, 8, 6, 0xFF4E9C49},
        {"other elite", [](const SkillData& s) { return OtherType(s.type) && Elite(s); }, 9, 7, 0xFF4E9C49},
    };
    for (const auto& c : cases) {
        const uint32_t skill = FindSkill(c.test);
        ASSERT_NE(skill, 0u) << c.kind;
        EXPECT_EQ(GmCtlSkillImageGeoset(skill, 0), c.geoset) << c.kind;
        EXPECT_EQ(GmCtlSkillImageGeoset(skill, STYLE_TYPE), c.typedGeoset) << c.kind;
        // The colour without the style is the same for each row, elite or not.
        EXPECT_EQ(GmCtlSkillImageDurationColor(skill, 0), 0xFFC3C1BBu) << c.kind;
        EXPECT_EQ(GmCtlSkillImageDurationColor(skill, STYLE_TYPE), c.typedColor) << c.kind;
    }
    // No skill, and ids from the server past the table: the neutral cell.
    for (uint32_t skill : {0u, 3433u, 0xFFFFFFFFu}) {
        EXPECT_EQ(GmCtlSkillImageGeoset(skill, STYLE_TYPE), 8u) << skill;
        // The colour for no skill is opaque white, not the 0xFFC3C1BB that a real skill gets
        // without the style. The cell, 8, is shared with ordinary skills.
        EXPECT_EQ(GmCtlSkillImageDurationColor(skill, STYLE_TYPE), 0xFFFFFFFFu) << skill;
        EXPECT_EQ(GmCtlSkillImageProvidedCombo(skill), GM_CTL_SKILL_COMBO_NONE) << skill;
    }
}

TEST(GmCtlSkillImageRules, ComboAndWeaponKindsByTheirBitOrder) {
    // When several bits are set the first in a fixed order wins, and that order is not the numeric
    // one: 0x2, then 0x4, then 0x1, ahead of 0x8 and 0x10. So 0x5 (0x4 and 0x1) gives 2, 0x19
    // (0x10, 0x8 and 0x1) gives 0, and 0x1F gives 1. No bits give 6, the value for no combo.
    const struct {
        uint32_t bits, kind;
    } combos[] = {{0x2, 1}, {0x4, 2}, {0x1, 0}, {0x8, 3}, {0x10, 4}, {0x5, 2}, {0x19, 0}, {0x1F, 1}, {0, 6}};
    for (const auto& c : combos)
        EXPECT_EQ(GmCtlSkillImageComboKind(c.bits), c.kind) << std::hex << c.bits;
    // Two groups come before the single bits: 0xB9 gives 4 and 0x46 gives 5, and 0xFF, which holds
    // both groups, gives 4. Otherwise one bit decides: 0x30 gives 3 because 0x10 goes before 0x20.
    // The bit 0x4 has no kind of its own, so alone it gives 9, the value for no weapon, and 0x44
    // gives 7 just as 0x40 does.
    const struct {
        uint32_t mask, kind;
    } weapons[] = {{0xB9, 4}, {0xFF, 4}, {0x46, 5}, {0x4, 9}, {0x1, 0}, {0x2, 1}, {0x8, 2}, {0x10, 3},
                   {0x20, 6}, {0x40, 7}, {0x80, 8}, {0x44, 7}, {0x30, 3}, {0, 9}};
    for (const auto& w : weapons)
        EXPECT_EQ(GmCtlSkillImageWeaponKind(w.mask), w.kind) << std::hex << w.mask;
    // Maps an item type to the bit that is compared with a skill's weapon mask. Types 22 and 26
    // share 0x4, and a type without a bit, such as 0, 3 or 255, gives 0.
    const struct {
        uint32_t type, bit;
    } items[] = {{2, 0x1}, {5, 0x2}, {15, 0x10}, {22, 0x4}, {26, 0x4}, {27, 0x80}, {32, 0x8}, {35, 0x20},
                 {36, 0x40}, {0, 0}, {3, 0}, {255, 0}};
    for (const auto& i : items)
        EXPECT_EQ(GmCtlSkillImageWeaponBit(i.type), i.bit) << i.type;

    // The combo a skill offers: its own kind first, else its type.
    const struct {
        std::function<bool(const SkillData&)> test;
        uint32_t provided;
    } offers[] = {
        {[](const SkillData& s) { return ConstSkillGetComboProvided(s) == 1; }, 1},
        {[](const SkillData& s) { return ConstSkillGetComboProvided(s) == 2; }, 2},
        {[](const SkillData& s) { return ConstSkillGetComboProvided(s) == 3; }, 0},
        {[](const SkillData& s) { return ConstSkillGetComboProvided(s) == 0 && s.type == 4; }, 4},
        {[](const SkillData& s) { return ConstSkillGetComboProvided(s) == 0 && s.type == 6; }, 3},
        {[](const SkillData& s) { return ConstSkillGetComboProvided(s) == 0 && s.type == 25; }, 5},
        {[](const SkillData& s) { return ConstSkillGetComboProvided(s) == 0 && s.type == 8; }, 6},
    };
    // The numbers are marker kinds, not the skill's raw value: a provided combo of 3 becomes kind
    // 0, while 1 and 2 keep their numbers. Skills that provide none fall back on their type, 4 to
    // kind 4, 6 to kind 3 and 25 to kind 5; type 8 has no such kind and ends at 6.
    for (const auto& o : offers) {
        const uint32_t skill = FindSkill(o.test);
        ASSERT_NE(skill, 0u) << o.provided;
        EXPECT_EQ(GmCtlSkillImageProvidedCombo(skill), o.provided) << skill;
    }
}

TEST(GmCtlSkillImageRules, RequirementsAgainstTheTargetAndTheWeapon) {
    // Skills that offer no combo, needing a combo of the target (0x2: its
    // marker 1; 0x3: markers 3 and 1 at once, which no target has) or a
    // weapon (0x10, kind 3).
    const auto plain = [](const SkillData& s) {
        // Types 4, 6 and 25 offer a combo by type even when the skill provides none itself, so
        // they are left out too. That keeps the offered mark at 6 in each row below.
        return ConstSkillGetComboProvided(s) == 0 && s.type != 4 && s.type != 6 && s.type != 25;
    };
    // The weapon mask must be 0 here, and the required combo must be 0 for the weapon skill
    // further down, so that a failure can come from one requirement alone.
    const uint32_t combo = FindSkill([&](const SkillData& s) {
        return plain(s) && ConstSkillGetComboRequired(s) == 0x2 && ConstSkillGetWeaponMask(s) == 0;
    });
    const uint32_t both = FindSkill([&](const SkillData& s) {
        return plain(s) && ConstSkillGetComboRequired(s) == 0x3 && ConstSkillGetWeaponMask(s) == 0;
    });
    const uint32_t weapon = FindSkill([&](const SkillData& s) {
        return plain(s) && ConstSkillGetComboRequired(s) == 0 && ConstSkillGetWeaponMask(s) == 0x10;
    });
    ASSERT_TRUE(combo && both && weapon);
    // controlled, hostile target, marker, flags, weapon judged, weapon bit
    const GmCtlSkillJudgeState marked = {true, true, 1, 0, false, 0};
    const GmCtlSkillJudgeState otherMark = {true, true, 2, 0, false, 0};
    const GmCtlSkillJudgeState friendly = {true, false, 1, 0, false, 0};
    const GmCtlSkillJudgeState notMine = {false, true, 1, 0, false, 0};
    // The mask of the weapon skill is 0x10, so this bit meets it and the bow's 0x1 does not. The
    // combo fields do not matter to a skill that needs no combo.
    const GmCtlSkillJudgeState swordInHand = {true, false, 0, 0, true, 0x10};
    const GmCtlSkillJudgeState bowInHand = {true, false, 0, 0, true, 0x1};
    const GmCtlSkillJudgeState unknownWeapon = {true, false, 0, 0, false, 0};
    // The marks read offered combo, required combo, required weapon, failed; 6 and 9 stand for
    // nothing to mark. In the warn style a requirement shows up with failed set to 1, or not at
    // all. In the plain style a needed combo is marked even when the target has it, a needed
    // weapon is not marked, and failed stays 0.
    const struct {
        const char*            what;
        uint32_t               skill, styles;
        bool                   agent;
        GmCtlSkillJudgeState   state;
        GmCtlSkillRequirements marks;
    } cases[] = {
        {"warn: combo held", combo, STYLE_WARN, true, marked, {6, 6, 9, 0}},
        {"warn: other marker", combo, STYLE_WARN, true, otherMark, {6, 1, 9, 1}},
        {"warn: friendly target", combo, STYLE_WARN, true, friendly, {6, 1, 9, 1}},
        {"warn: not the controlled agent", combo, STYLE_WARN, true, notMine, {6, 6, 9, 0}},
        {"warn: no agent", combo, STYLE_WARN, false, otherMark, {6, 6, 9, 0}},
        {"warn: two markers at once", both, STYLE_WARN, true, marked, {6, 1, 9, 1}},
        {"plain: combo held", combo, 0, true, marked, {6, 1, 9, 0}},
        {"plain: other marker", combo, 0, true, otherMark, {6, 1, 9, 0}},
        {"warn: the weapon needed", weapon, STYLE_WARN, true, swordInHand, {6, 6, 9, 0}},
        {"warn: another weapon", weapon, STYLE_WARN, true, bowInHand, {6, 6, 3, 1}},
        {"warn: weapon not known", weapon, STYLE_WARN, true, unknownWeapon, {6, 6, 9, 0}},
        {"plain: another weapon", weapon, 0, true, bowInHand, {6, 6, 9, 0}},
    };
    for (const auto& c : cases) {
        // The judge works on the state passed in and asks no module for it, which is why friendly
        // targets, foreign agents and unknown weapons can be tried here without a game. The
        // fixture at the end of the file covers the same rules with live modules.
        const GmCtlSkillRequirements r = GmCtlSkillImageJudge(c.skill, c.styles, c.agent, c.state);
        EXPECT_EQ(r.provided, c.marks.provided) << c.what;
        EXPECT_EQ(r.requiredCombo, c.marks.requiredCombo) << c.what;
        EXPECT_EQ(r.requiredWeapon, c.marks.requiredWeapon) << c.what;
        EXPECT_EQ(r.failed, c.marks.failed) << c.what;
    }
}

TEST(GmCtlSkillImageRules, CaptureFlashRisesHoldsAndFades) {
    // The flash lasts 3 s: it rises for 0.3 s, holds until 2.7 s and falls for the last 0.3 s. At
    // 0.15 s it is halfway up, 0.15 / 0.3 = 0.5, and at 2.85 s halfway down. Before the start and
    // from 3 s on the brightness is 0, so a late or negative time draws nothing.
    const struct {
        float elapsed, brightness;
    } cases[] = {{0, 0}, {0.15f, 0.5f}, {0.3f, 1}, {1.5f, 1}, {2.7f, 1}, {2.85f, 0.5f}, {3, 0}, {10, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(GmCtlSkillCaptureBrightness(c.elapsed), c.brightness, 1e-5f) << c.elapsed;
    // The step is the remaining time over 8, kept within 1/16 and 1/3 s. For 4 s, 4 / 8 = 0.5 is
    // cut to 1/3; 1 s gives 0.125 unchanged; 0.1 s gives 0.0125, raised to 0.0625. Blinking
    // therefore quickens towards the end but the step cannot shrink to zero.
    EXPECT_FLOAT_EQ(GmCtlSkillBlinkStep(4), 0.33333334f);
    EXPECT_FLOAT_EQ(GmCtlSkillBlinkStep(1), 0.125f);
    EXPECT_FLOAT_EQ(GmCtlSkillBlinkStep(0.1f), 0.0625f);
}

// ---- The control in a frame ---------------------------------------------------------

class GmCtlSkillImageTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        RandomSeed(7, 11);  // the animations' first cells and phases
        parent = Parent();
        RecordNotifications(parent);
    }
    // The parent goes first and takes the images with it, since the cache can empty only when its
    // holders are gone. The check at the end runs after each test, so one that takes a hold
    // through the links must also release it or it fails here.
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        UiWindowTest::TearDown();
        // The last skill image's class took the icon cache with it.
        EXPECT_EQ(SkillImageCacheGetCount(), 0u);
    }
    // The control starts without a skill and gets one by message, as a caller would do it, before
    // the first pass. Skill 0 sends no message and leaves the image empty.
    FrameId Image(uint32_t style = 0, uint32_t skill = 0) {
        FrameId f = Control(parent, GmCtlSkillImageProc, style, {100, 100}, {SIDE, SIDE}, 1);
        if (skill)
            Set(f, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill);
        Pass();
        return f;
    }
    // Packs the number itself into the pointer argument, for messages that take a plain value.
    // Send, below, passes the address of a struct, or null; swapping the two would make the
    // control read a number as an address.
    static void Set(FrameId f, uint32_t msgId, uintptr_t value) { CtlSendPtr(f, msgId, (const void*)value); }
    static void Send(FrameId f, uint32_t msgId, const void* payload) { CtlSendPtr(f, msgId, payload); }
    static FrameId Child(FrameId f, int32_t code) { return FrameGetChild(f, code); }
    // Which of the overlapping effects exist and show: "wash clock! ring recharge!" (! = hidden).
    static std::string Shown(FrameId f) {
        // The names come out in the order of this list, whatever order the effects were switched
        // on in, so expected strings must follow it. A child that does not exist is left out,
        // which is a different state from one that exists but is hidden.
        static const struct {
            int32_t     code;
            const char* name;
        } kids[] = {{GM_CTL_SKILL_IMAGE_CHILD_WASH, "wash"},
                    {GM_CTL_SKILL_IMAGE_CHILD_CLOCK, "clock"},
                    {GM_CTL_SKILL_IMAGE_CHILD_ACTIVE, "ring"},
                    {GM_CTL_SKILL_IMAGE_CHILD_RECHARGE, "recharge"},
                    {GM_CTL_SKILL_IMAGE_CHILD_IDLE, "idle"}};
        std::string out;
        for (const auto& k : kids)
            if (FrameId c = Child(f, k.code))
                out += (out.empty() ? "" : " ") + std::string(k.name) + (FrameIsShown(c) ? "" : "!");
        return out;
    }
    // The recharge sweep's bands: the lower band's top edge, or -1 without one.
    static float Cut(FrameId f) {
        const std::vector<uih::LayerItem> bands = uih::LayerItems(Child(f, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE), 0);
        // The wanted band is told apart by its texture coordinates: it is the one whose y grows
        // from y0 to y1. A sweep at fraction 0 has no such band and gives -1, which is how the
        // tests recognise an empty or blinking sweep.
        for (const uih::LayerItem& b : bands)
            if (b.uv.y1 > b.uv.y0)
                return b.rect.y1;
        return -1;
    }
    // A texture file made as the fixture's are.
    static void StoreIcon(uint32_t fileId) {
        // Builds the texture from one manifest line in memory. The assertions in here return from
        // this helper alone, not from the test that called it.
        ContentManifest manifest;
        std::string     error;
        ASSERT_TRUE(ContentParse("icon", "texture " + std::to_string(fileId) + " tga 64 64 check\n", &manifest, &error))
            << error;
        std::vector<uint8_t> bytes;
        // The reader callback refuses each request, so the entry has to be generated from its own
        // line; one that needed a source file would fail the assertion.
        ASSERT_TRUE(ContentEntryBytes(
            manifest.entries[0], [](void*, bool, const std::string&, std::vector<uint8_t>*) { return false; }, nullptr,
            &bytes, &error))
            << error;
        ASSERT_TRUE(TestArchiveStore(s_archive, fileId, bytes.data(), bytes.size()));
    }

    FrameId parent = 0;
};

TEST_F(GmCtlSkillImageTest, AnImageWithoutASkillDrawsTheNeutralFrameAndBadIdsShowNone) {
    FrameId f = Image(STYLE_TYPE);
    EXPECT_EQ(uih::LayerItems(f, 5).size(), 1u);
    GmCtlSkillImageDragModel drag = {};
    // The answer carries an open handle, and the receiver has to close it, as done below.
    CtlCallMsg(f, GM_CTL_SKILL_IMAGE_MSG_GET_DRAG_MODEL, nullptr, &drag);
    ASSERT_TRUE(drag.model);
    EXPECT_EQ(drag.width, 1);
    EXPECT_EQ(drag.height, 1);
    HandleClose(drag.model);

    // A skill id from the server past the table: refused, no skill's icon held.
    const uint32_t skill = FindSkill([](const SkillData& s) { return s.iconFile != 0; });
    Set(f, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill);
    const uint32_t icon = UiSkillGetIconFileId(skill);
    EXPECT_EQ(SkillImageCacheGetReferences(icon), 1u);
    // The bad id does not leave the former skill in place: its icon is released at once, with no
    // pass in between, and the image goes back to the state of no skill.
    Set(f, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, 3433);
    EXPECT_EQ(SkillImageCacheGetReferences(icon), 0u);
    Pass();
    EXPECT_EQ(uih::LayerItems(f, 5).size(), 1u);
}

TEST_F(GmCtlSkillImageTest, SkillsShareIconReferencesAndReleaseTheOldOne) {
    // Skills with a second icon file are left out so that one file stands for each skill. The
    // counts below also need a and b to have different icon files; with a shared one, moving an
    // image from a to b would leave the count at 2.
    const uint32_t a = FindSkill([](const SkillData& s) { return s.iconFile && !s.iconFile2; });
    const uint32_t b = FindSkill([a](const SkillData& s) { return s.skillId > a && s.iconFile && !s.iconFile2; });
    const uint32_t iconA = UiSkillGetIconFileId(a), iconB = UiSkillGetIconFileId(b);
    FrameId one = Image(0, a), two = Image(0, a);
    EXPECT_EQ(SkillImageCacheGetReferences(iconA), 2u);
    Set(one, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, a);  // the same skill again: nothing
    EXPECT_EQ(SkillImageCacheGetReferences(iconA), 2u);
    // Changing the skill moves one reference from the old icon to the new: A falls from 2 to 1 and
    // B rises to 1. Destroying the other image then drops A to 0 without waiting for a pass.
    Set(one, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, b);
    EXPECT_EQ(SkillImageCacheGetReferences(iconA), 1u);
    EXPECT_EQ(SkillImageCacheGetReferences(iconB), 1u);
    FrameDestroy(two);
    EXPECT_EQ(SkillImageCacheGetReferences(iconA), 0u);
    // Released icons stay cached until a trim.
    EXPECT_TRUE(SkillImageCacheGetCount() >= 3u);
    // Desaturating builds the icon again, in grey.
    Set(one, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, 1);
    Pass();
    EXPECT_EQ(uih::LayerItems(one, 5).size(), 1u);
}

TEST_F(GmCtlSkillImageTest, TheGameUiHoldsTheIconCacheThroughTheProgramsLinks) {
    // These are the functions the game UI is linked with, so the test goes through the same table
    // and not straight to the cache.
    const UiLinks& program = TLinks<UiLinks>::program;
    EXPECT_EQ(SkillImageCacheGetCount(), 0u);
    program.skillImageCacheAddRef();
    program.skillImageCacheAddRef();  // a second holder makes no second cache
    // The 0 is no file and must be skipped: three ids go in and two icons are counted.
    const uint32_t files[] = {70000, 70002, 0};
    program.skillImageCacheAddFiles(3, files);
    EXPECT_EQ(SkillImageCacheGetCount(), 2u);
    // Adding files loads them into the cache but takes no reference, so a purge may drop them once
    // the cache is over its limit.
    EXPECT_EQ(SkillImageCacheGetReferences(70000), 0u);
    program.skillImageCachePurge();
    EXPECT_EQ(SkillImageCacheGetCount(), 2u);  // well under the hundred kept
    program.skillImageCacheRelease();
    EXPECT_EQ(SkillImageCacheGetCount(), 2u);
    program.skillImageCacheRelease();
    EXPECT_EQ(SkillImageCacheGetCount(), 0u);  // the last holder took it

    // The game UI's cache outlives a skill image, and the images' class
    // outlives the game UI's hold.
    program.skillImageCacheAddRef();
    program.skillImageCacheAddFiles(2, files);
    FrameDestroy(Image());
    Pass();
    EXPECT_EQ(SkillImageCacheGetCount(), 3u);  // with the icon of no skill
    // This gives back the one hold taken through the links above. The cache survives because the
    // class of the destroyed image still holds it, and the check in TearDown sees that hold go as
    // well.
    program.skillImageCacheRelease();
    EXPECT_EQ(SkillImageCacheGetCount(), 3u);
}

TEST_F(GmCtlSkillImageTest, OverlaysShowByTheirOrder) {
    FrameId f = Image();
    const GmCtlSkillImageTime clock = {5, 10};
    // The wash outranks the clock: the clock's child is created but waits hidden, and it appears
    // as soon as the wash is removed, with no second clock message.
    Set(f, GM_CTL_SKILL_IMAGE_MSG_SHOW_WASH, 1);
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &clock);
    EXPECT_EQ(Shown(f), "wash clock!");
    Set(f, GM_CTL_SKILL_IMAGE_MSG_SHOW_WASH, 0);
    EXPECT_EQ(Shown(f), "clock");
    const GmCtlSkillImageRecharge recharge = {1, 4};
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &recharge);
    Set(f, GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, 1);
    // The clock hides the ring, and a hidden ring does not hide the recharge sweep. Once the clock
    // goes the ring shows and the sweep is hidden in turn, so removing one effect can hide
    // another.
    EXPECT_EQ(Shown(f), "clock ring! recharge");
    // The idle overlay only once nothing else shows.
    Set(f, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_OVERLAY, 1);
    EXPECT_EQ(Shown(f), "clock ring! recharge");
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, (const void*)nullptr);
    EXPECT_EQ(Shown(f), "ring recharge!");
    Set(f, GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, 0);
    EXPECT_EQ(Shown(f), "recharge");
    // The wish for the idle overlay was stored when it was asked for, though no child was made
    // then. Removing the last other effect creates it without a new message.
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (const void*)nullptr);
    EXPECT_EQ(Shown(f), "idle");
    Set(f, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_OVERLAY, 0);
    EXPECT_EQ(Shown(f), "");

    // Switches: on twice keeps one child drawing its image; off removes it.
    const struct {
        uint32_t msg;
        int32_t  code;
    } switches[] = {{GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK, GM_CTL_SKILL_IMAGE_CHILD_MARK},
                    {GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER, GM_CTL_SKILL_IMAGE_CHILD_BORDER},
                    {GM_CTL_SKILL_IMAGE_MSG_SHOW_GLOW, GM_CTL_SKILL_IMAGE_CHILD_GLOW},
                    {GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK2, GM_CTL_SKILL_IMAGE_CHILD_MARK2},
                    {GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER2, GM_CTL_SKILL_IMAGE_CHILD_BORDER2}};
    for (const auto& sw : switches) {
        Set(f, sw.msg, 1);
        const FrameId first = Child(f, sw.code);
        ASSERT_TRUE(first) << sw.msg;
        // The same frame id proves that the existing child was kept and not destroyed and built
        // again, which would restart its animation.
        Set(f, sw.msg, 1);
        EXPECT_EQ(Child(f, sw.code), first) << sw.msg;
        Pass();
        EXPECT_EQ(uih::LayerItems(first, 0).size(), 1u) << sw.msg;
        Set(f, sw.msg, 0);
        EXPECT_FALSE(Child(f, sw.code)) << sw.msg;
    }
}

TEST_F(GmCtlSkillImageTest, RechargeFractionsAndTimesThatCannotBeCounted) {
    FrameId f = Image();
    // Current over total is the share recovered: 1 / 4 of 64 puts the cut at 16.
    const GmCtlSkillImageRecharge quarter = {1, 4};
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &quarter);
    Pass();
    EXPECT_FLOAT_EQ(Cut(f), SIDE / 4);
    // Fractions sent to the sweep clamp to 0..1.
    const FrameId sweep = Child(f, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
    const struct {
        float fraction, cut;
    } fractions[] = {{1.5f, SIDE}, {-0.2f, -1}, {NAN, -1}, {0.5f, SIDE / 2}};
    for (const auto& c : fractions) {
        // Sent straight to the sweep, past the checks the image makes on its own message. 1.5
        // counts as 1 and fills the side; -0.2 and NAN count as 0 and leave no band, but the child
        // itself stays.
        FrameSendMsg(sweep, GM_CTL_SKILL_EFFECT_MSG_SET, &c.fraction, nullptr);
        Pass();
        EXPECT_FLOAT_EQ(Cut(f), c.cut) << c.fraction;
    }
    // Done, or times that cannot be counted: the sweep goes.
    const GmCtlSkillImageRecharge ends[] = {{5, 5}, {0, 0}, {1, 0}, {1, -4}, {NAN, 4}, {1, INFINITY}, {INFINITY, 4}};
    for (const auto& e : ends) {
        // The sweep is put back before each row, so that each ending has a child to remove. Note
        // that 5 of 5 removes the sweep, while a full fraction sent directly to it draws it whole.
        Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &quarter);
        ASSERT_TRUE(Child(f, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
        Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &e);
        EXPECT_FALSE(Child(f, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE)) << e.current << " " << e.total;
    }
}

TEST_F(GmCtlSkillImageTest, AdrenalineBlinksThroughItsLastFourSeconds) {
    FrameId f = Image();
    // Three quarters keep the steady cut at 48, well above 0, so a blink to 0 cannot be mistaken
    // for the sweep's own position.
    const GmCtlSkillImageRecharge part = {3, 4};
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &part);
    const float seconds = 10;
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, &seconds);
    // Time is counted from here, so the passes below fall on exact quarter seconds. Without it,
    // time from the set-up could shift the pattern by a pass.
    FrameResetPassClock();
    // Quarter-second passes (passed on unsmoothed): '-' the sweep cut at its
    // fraction, 'b' blinking (cut at 0).  Derived by a script from the
    // schedule: steady for 6 s, then toggles remaining / 8 apart (1/16 to
    // 1/3 s), and blinking once the time is out.
    const std::string expected = "-----------------------bb--bb--b-b-b-b-bbbbb";
    std::string seen;
    // Each character samples the state after one pass. The blink begins at 6 s, on pass 24, when 4
    // s remain; the 10 s are over at pass 40, and from there on each sample is a blink.
    for (size_t i = 0; i < expected.size(); ++i) {
        Pass(250);
        seen += Cut(f) > 0 ? '-' : 'b';
    }
    EXPECT_EQ(seen, expected);
    // A null payload asserts here, unlike the recharge and clock messages, where null removes the
    // effect.
    EXPECT_ASSERTION(Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, (const void*)nullptr), "data");
}

TEST_F(GmCtlSkillImageTest, TheClockRunsOutAndItsChildGoes) {
    FrameId f = Image();
    // One second is left of two, and the time left decides the end: it takes four passes of 250
    // ms. After three the child is still there, and the fourth removes it.
    const GmCtlSkillImageTime clock = {1, 2};
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &clock);
    FrameResetPassClock();
    Pass(250);
    const FrameId child = Child(f, GM_CTL_SKILL_IMAGE_CHILD_CLOCK);
    ASSERT_TRUE(child);
    EXPECT_EQ(uih::LayerItems(child, 0).size(), 1u);
    for (int i = 0; i < 2; ++i)
        Pass(250);
    EXPECT_TRUE(Child(f, GM_CTL_SKILL_IMAGE_CHILD_CLOCK));
    Pass(250);
    EXPECT_FALSE(Child(f, GM_CTL_SKILL_IMAGE_CHILD_CLOCK));

    // A total that cannot be counted: gone at the next pass.
    for (const GmCtlSkillImageTime t : {GmCtlSkillImageTime{1, 0}, {1, NAN}, {1, INFINITY}, {5, -2}}) {
        Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &t);
        // The child is created even for a total that cannot be used, and the next pass takes it
        // away; callers must not expect it to be gone right after the message.
        EXPECT_TRUE(Child(f, GM_CTL_SKILL_IMAGE_CHILD_CLOCK)) << t.total;
        Pass();
        EXPECT_FALSE(Child(f, GM_CTL_SKILL_IMAGE_CHILD_CLOCK)) << t.total;
    }
    // With no time left no child is created at all, even though the total is valid.
    const GmCtlSkillImageTime none = {0, 10};
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &none);
    EXPECT_FALSE(Child(f, GM_CTL_SKILL_IMAGE_CHILD_CLOCK));
}

TEST_F(GmCtlSkillImageTest, TheDurationBarStartsAtTheTimeLeftAndRunsDown) {
    const uint32_t skill = FindSkill([](const SkillData& s) { return s.type == 4; });
    FrameId f = Image(STYLE_TYPE, skill);
    // The bar counts in thousandths of a second, so 5 s is 5000. Endless time is cut to the total,
    // 10000. A bad total still gives a bar, at 0, while a time left that is zero, negative or NAN
    // gives none. The rows share one image, so the row with 0 left also shows that an existing bar
    // is removed.
    const struct {
        GmCtlSkillImageTime t;
        uint32_t            value;
        bool                there;
    } cases[] = {{{5, 10}, 5000, true}, {{INFINITY, 10}, 10000, true}, {{3, 0}, 0, true}, {{3, NAN}, 0, true},
                 {{0, 10}, 0, false}, {{-1, 10}, 0, false}, {{NAN, 10}, 0, false}};
    for (const auto& c : cases) {
        Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, &c.t);
        const FrameId child = Child(f, GM_CTL_SKILL_IMAGE_CHILD_DURATION);
        EXPECT_EQ(child != 0, c.there) << c.t.remaining << " " << c.t.total;
        if (child) {
            // Read before any pass, so this is the value the bar starts with and not one that has
            // already run down.
            EXPECT_EQ(CtlProgressGetCurrent(FrameGetChild(child, 0)), c.value) << c.t.remaining << " " << c.t.total;
        }
    }
}

TEST_F(GmCtlSkillImageTest, HotKeysShowTheirGlyphAndOtherKeysNothing) {
    FrameId f = Image();
    // A key without a glyph, 0 included, still has its label; the label just draws nothing.
    // Removing it takes the special value GM_CTL_SKILL_IMAGE_KEYS, which is the highest one
    // accepted.
    const struct {
        uint32_t key;
        size_t   drawn;
    } cases[] = {{0x31, 1}, {0x5F, 1}, {0x30, 1}, {0x2B, 1}, {0x68, 1}, {0x2C, 0}, {0x69, 0}, {0, 0}};
    for (const auto& c : cases) {
        Set(f, GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY, c.key);
        Pass();
        const FrameId label = Child(f, GM_CTL_SKILL_IMAGE_CHILD_HOTKEY);
        ASSERT_TRUE(label);
        EXPECT_EQ(uih::LayerItems(label, 0).size(), c.drawn) << std::hex << c.key;
    }
    // The label sits in the bottom-right corner, at most 24 x 24.
    Vec2 pos = {}, size = {};
    FrameGetLayoutInfo(Child(f, GM_CTL_SKILL_IMAGE_CHILD_HOTKEY), &pos, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 24);
    EXPECT_EQ(size.y, 24);
    Set(f, GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY, GM_CTL_SKILL_IMAGE_KEYS);
    EXPECT_FALSE(Child(f, GM_CTL_SKILL_IMAGE_CHILD_HOTKEY));
    EXPECT_ASSERTION(Set(f, GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY, 118), "key <= KEYS");
}

TEST_F(GmCtlSkillImageTest, RequirementMarksAnswerWhetherTheyChanged) {
    const FrameId marks = Control(parent, GmCtlSkillRequirementsProc, 0, {0, 0}, {SIDE, SIDE}, 13);
    // Starts at 7, which is no valid answer, so a message that writes nothing back is noticed. The
    // marks control answers failed until it has been given its first marks.
    uint32_t failed = 7;
    FrameSendMsg(marks, GM_CTL_SKILL_EFFECT_MSG_SET, nullptr, &failed);
    EXPECT_EQ(failed, 1u);
    const GmCtlSkillRequirements none = {6, 6, 9, 0};
    uint32_t changed = 7;
    // This message stores the marks and answers whether they differ from those held. The first set
    // counts as a change even though it marks nothing; the same set again answers 0.
    FrameSendMsg(marks, GM_CTL_SKILL_EFFECT_MSG_SET2, &none, &changed);
    EXPECT_EQ(changed, 1u);
    FrameSendMsg(marks, GM_CTL_SKILL_EFFECT_MSG_SET2, &none, &changed);
    EXPECT_EQ(changed, 0u);

    // What is drawn where: the offered combo top right, the weapon strip in
    // place of the required combo, the cross when failed.
    const GmCtlSkillRequirements all = {2, 1, 3, 1};
    FrameSendMsg(marks, GM_CTL_SKILL_EFFECT_MSG_SET2, &all, &changed);
    Pass();
    EXPECT_EQ(uih::LayerItems(marks, 0).size(), 1u);
    const std::vector<uih::LayerItem> top = uih::LayerItems(marks, 5);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_NEAR(top[0].rect.x0, SIDE * (1 - 0.5714286f), 1);
    EXPECT_NEAR(top[1].rect.x1, SIDE * 0.375f, 1);
    // Without a weapon the required combo takes the left side and reaches 64 * 0.5714 = 36.6;
    // without the failed flag the cross is gone.
    const GmCtlSkillRequirements combo = {6, 1, 9, 0};
    FrameSendMsg(marks, GM_CTL_SKILL_EFFECT_MSG_SET2, &combo, &changed);
    Pass();
    EXPECT_TRUE(uih::LayerItems(marks, 0).empty());
    ASSERT_EQ(uih::LayerItems(marks, 5).size(), 1u);
    EXPECT_NEAR(uih::LayerItems(marks, 5)[0].rect.x1, SIDE * 0.5714286f, 1);

    // 9 is the highest value allowed, standing for no weapon, so 10 is the first to assert.
    const GmCtlSkillRequirements bad = {6, 6, 10, 0};
    EXPECT_ASSERTION(FrameSendMsg(marks, GM_CTL_SKILL_EFFECT_MSG_SET2, &bad, &changed),
                     "requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
}

TEST_F(GmCtlSkillImageTest, WithoutTheWarnStyleTheOfferedComboIsMarkedAndNothingFails) {
    const uint32_t offers = FindSkill([](const SkillData& s) { return ConstSkillGetComboProvided(s) == 1; });
    const uint32_t plain = FindSkill([](const SkillData& s) {
        return ConstSkillGetComboProvided(s) == 0 && s.type != 4 && s.type != 6 && s.type != 25;
    });
    FrameId f = Image(0, offers);
    const FrameId marks = Child(f, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS);
    ASSERT_TRUE(marks);
    // The marks control by itself starts out as failed, so a 0 here shows that the image has
    // handed it marks that were judged.
    uint32_t failed = 7;
    FrameSendMsg(marks, GM_CTL_SKILL_EFFECT_MSG_SET, nullptr, &failed);
    EXPECT_EQ(failed, 0u);
    // When the new skill leaves nothing to mark, the child is removed and not merely emptied.
    Set(f, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, plain);
    EXPECT_FALSE(Child(f, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS));
}

TEST_F(GmCtlSkillImageTest, AnIconStillDownloadingIsMarkedUntilItsFileArrives) {
    // A skill whose icon file is not in the fixture archive yet.
    const uint32_t skill = FindSkill([](const SkillData& s) {
        return s.iconFile && !s.iconFile2 && !ArchiveFileExists(nullptr, s.iconFile, 0);
    });
    ASSERT_NE(skill, 0u);
    FrameId f = Image(0, skill);
    const FrameId mark = Child(f, GM_CTL_SKILL_IMAGE_CHILD_PENDING);
    ASSERT_TRUE(mark);
    Pass();
    EXPECT_EQ(uih::LayerItems(mark, 0).size(), 1u);
    // Two and a half seconds without the file: the same mark stays, at full opacity, so waiting
    // alone does not start the fade.
    for (int i = 0; i < 5; ++i)
        Pass(500);
    EXPECT_EQ(Child(f, GM_CTL_SKILL_IMAGE_CHILD_PENDING), mark);
    EXPECT_EQ(FrameGetOpacity(mark), 1);

    // Nothing is sent to the image: it finds the file by itself during the passes that follow.
    // After one second the mark has begun to fade but still exists, and three more seconds are
    // enough for it to go.
    StoreIcon(UiSkillGetIconFileId(skill));
    Pass(500);
    Pass(500);
    ASSERT_EQ(Child(f, GM_CTL_SKILL_IMAGE_CHILD_PENDING), mark);
    EXPECT_LT(FrameGetOpacity(mark), 1);
    for (int i = 0; i < 6; ++i)
        Pass(500);
    EXPECT_FALSE(Child(f, GM_CTL_SKILL_IMAGE_CHILD_PENDING));
}

TEST_F(GmCtlSkillImageTest, TheCaptureFlashBrightensFadesAndRemovesItself) {
    FrameId f = Image();
    Set(f, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
    const FrameId flash = Child(f, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE);
    ASSERT_TRUE(flash);
    FrameResetPassClock();  // quarter seconds exactly from here
    std::vector<uint32_t> colors;
    // Twelve passes cover the 3 s of the flash, so entry i is the colour at (i + 1) / 4 s as long
    // as each pass draws one item. The first is 0.25 / 0.3 of 255, cut down to 212 or 0xD4 in all
    // four channels; entry 4 is at 1.25 s, within the hold. A pass that draws nothing, as at the
    // dark end, adds no entry.
    for (int i = 0; i < 12; ++i) {
        Pass(250);
        const std::vector<uih::LayerItem> items = uih::LayerItems(flash, 4);
        if (items.size() == 1)
            colors.push_back(items[0].color);
    }
    ASSERT_GE(colors.size(), 2u);
    // 0.25 s in: 0.25 / 3 of the flash, five sixths of the way up; the middle at full.
    EXPECT_EQ(colors[0], 0xD4D4D4D4u);
    EXPECT_EQ(colors[4], 0xFFFFFFFFu);
    // One pass beyond the 3 s, by which time the flash has removed its own child.
    Pass(250);
    EXPECT_FALSE(Child(f, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE));
}

}  // namespace

// ---- the requirement marks against the game's own state -----------------------------

namespace gmctlskimage_state_test {

using gmskfix::CONTROLLED;
using gmskfix::PLAYER;

constexpr AgentId  FOE = 80, FRIEND = 81;
constexpr uint32_t INVENTORY = 9, EQUIP_BAG = 40, BOW = 92, SWORD = 93;
constexpr uint32_t TYPE_BOW = 2, TYPE_SWORD = 15;  // weapon bits 0x1 and 0x10

// The character client fed by the server's messages, the agent view and the
// item client as the program links them: the target, its allegiance and
// marker and the weapon in hand are read from the real modules.
class GmCtlSkillImageStateTest : public gmskfix::SkillTest {
protected:
    // The base set-up comes first because it provides the server that the new agents are created
    // through. Each agent then needs two steps with the same player number: the server's message
    // and the character in the agent view.
    void SetUp() override {
        SkillTest::SetUp();
        parent = Parent();
        MainLinksInstall();
        AvCreateChar(CONTROLLED, PLAYER + 5);
        // A player of another team (hostile) and one of the player's team
        // (friendly).
        AgentMsgCreate foe = agt::Scripter::Standing(FOE, 150, 100);
        foe.createData = PLAYER + 7;
        // This token is what sets the foe apart; the mate keeps the one that Standing gives, which
        // makes him a team member.
        foe.teamToken = 0x666F6573;
        server->Create(foe);
        AvCreateChar(FOE, PLAYER + 7);
        AgentMsgCreate mate = agt::Scripter::Standing(FRIEND, 160, 100);
        mate.createData = PLAYER + 6;
        server->Create(mate);
        AvCreateChar(FRIEND, PLAYER + 6);
    }
    // The images go before the modules they read from. The item client is reset because the weapon
    // test depends on starting with no inventory.
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        ItemCliReset();
        MainLinksRemove();
        SkillTest::TearDown();
    }
    FrameId Image(uint32_t skill) {
        const FrameId f = Control(parent, GmCtlSkillImageProc, STYLE_WARN, {100, 100}, {SIDE, SIDE}, 1);
        // The image judges nothing without an agent, and nothing but the controlled one, so a test
        // that forgot this message would see no marks at all.
        CtlSendPtr(f, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, (const void*)(uintptr_t)CONTROLLED);
        CtlSendPtr(f, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)skill);
        Pass();
        return f;
    }
    // The marks' failed state: "failed", or "none" without marks (met, or
    // not judged: the warn style marks only what fails).
    static std::string Marks(FrameId image) {
        const FrameId marks = FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS);
        if (!marks)
            return "none";
        // An answer other than 0 or 1 would show that the marks control did not reply; it comes
        // out as "marked, not failed", which no test here expects.
        uint32_t failed = 7;
        FrameSendMsg(marks, GM_CTL_SKILL_EFFECT_MSG_SET, nullptr, &failed);
        return failed == 1 ? "failed" : "marked, not failed";
    }
    // The agent view has to take in a new selection or marker first; the pass after it lets the
    // image judge again. In the other order the image would still judge the old state.
    static void Views() {
        AvUpdate(0.1f);
        Pass();
    }
    // This makes the item known to the client but puts it nowhere; it counts as wielded once it is
    // placed in the equipment bag.
    static void Weapon(uint32_t itemId, uint32_t type) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(itemId, 0x1000 + itemId, type, 0, 0, 0, 0, 0, 10, false, &existed));
        ItemCliSrvSetDetail(itemId, 500 + itemId, 1, L"Arm", 0, nullptr);
    }

    FrameId parent = 0;
};

TEST_F(GmCtlSkillImageStateTest, ACombosMarkFollowsTheSelectedTargetItsAllegianceAndItsMarker) {
    const auto plain = [](const SkillData& s) {
        return ConstSkillGetComboProvided(s) == 0 && s.type != 4 && s.type != 6 && s.type != 25;
    };
    // Needs 0x2, which is met by marker 1 on the target.
    const uint32_t combo = FindSkill([&](const SkillData& s) {
        return plain(s) && ConstSkillGetComboRequired(s) == 0x2 && ConstSkillGetWeaponMask(s) == 0;
    });
    ASSERT_TRUE(combo);
    const FrameId image = Image(combo);
    EXPECT_EQ(Marks(image), "failed") << "no target";
    AvSelectSetManual(FOE);
    Views();
    ASSERT_EQ(AvSelectGetTarget(), FOE);
    EXPECT_EQ(AvCharGetAllegiance(FOE), CHAR_ALLEGIANCE_HOSTILE);
    EXPECT_EQ(Marks(image), "failed") << "a foe without the marker";
    // Both get the marker at the same moment, so when the friend is selected later, allegiance is
    // the one thing left that can fail.
    AvCharSetMarker(FOE, 1);
    AvCharSetMarker(FRIEND, 1);
    Views();
    ASSERT_EQ(AvCharGetMarker(FOE), 1);
    EXPECT_EQ(Marks(image), "none") << "the foe carries the marker";
    AvSelectSetManual(FRIEND);
    Views();
    EXPECT_EQ(AvCharGetAllegiance(FRIEND), CHAR_ALLEGIANCE_TEAM);
    EXPECT_EQ(Marks(image), "failed") << "a friend's marker counts for nothing";
    // Going back to the foe clears the mark with no message to the image, which shows that the
    // judgement is repeated and not kept from the first time.
    AvSelectSetManual(FOE);
    Views();
    EXPECT_EQ(Marks(image), "none");
}

TEST_F(GmCtlSkillImageStateTest, AWeaponsMarkFollowsWhatThePlayerWields) {
    const uint32_t swordSkill = FindSkill([](const SkillData& s) {
        return ConstSkillGetComboProvided(s) == 0 && s.type != 4 && s.type != 6 && s.type != 25 &&
               ConstSkillGetComboRequired(s) == 0 && ConstSkillGetWeaponMask(s) == 0x10;
    });
    ASSERT_TRUE(swordSkill);
    // Before the player's inventory arrives the weapon is not judged (and
    // nothing asks the item client for an inventory it does not have).
    const FrameId image = Image(swordSkill);
    EXPECT_EQ(Marks(image), "none");
    // The order matters: the inventory, then its equipment bag, then the items, and last the
    // placing in slot 0, which refers to all three.
    ItemCliSrvInventoryCreate(INVENTORY, 0);
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS, 0);
    Weapon(BOW, TYPE_BOW);
    Weapon(SWORD, TYPE_SWORD);
    ItemCliSrvItemPlace(INVENTORY, BOW, EQUIP_BAG, 0);
    Pass();
    uint32_t active = 0;
    ASSERT_EQ(ItemCliGetEquipped(INVENTORY, 0, &active), BOW);
    EXPECT_EQ(Marks(image), "failed") << "a bow in hand";
    // The bow has to leave slot 0 before the sword can take it.
    ItemCliSrvItemRemove(INVENTORY, BOW);
    ItemCliSrvItemPlace(INVENTORY, SWORD, EQUIP_BAG, 0);
    Pass();
    ASSERT_EQ(ItemCliGetEquipped(INVENTORY, 0, &active), SWORD);
    EXPECT_EQ(Marks(image), "none") << "the sword in hand";
    // Another agent's weapon is not known here: its image is not judged.
    CtlSendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, (const void*)(uintptr_t)FRIEND);
    ItemCliSrvItemRemove(INVENTORY, SWORD);
    ItemCliSrvItemPlace(INVENTORY, BOW, EQUIP_BAG, 0);
    Pass();
    EXPECT_EQ(Marks(image), "none");
}

}  // namespace gmctlskimage_state_test
