// The item slot: its drawing rules as tables (digits, hot-key glyphs,
// rarity tints, grid cells), the ten quads read back from the frame's
// content layers, the waiting child against an archive the item's file is
// added to during the test, the tool tip, and hostile values from the server.
#include "uiharness.h"
#include "vxtest.h"

#include "base/rtl/handle.h"
#include "engine/frame/frameinputint.h"
#include "engine/gr/grtex.h"
#include "vx/item/cli/itclictx.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uiicon.h"
#include "vx/ui/uiiconcache.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t ART_BACKGROUND = 108152, ART_OVERLAY = 108154, ART_HOTKEY = 143031, ART_MARKS = 107278,
                   ART_MARK_B = 337391, ART_REPLACEMENT = 197730, ART_WAIT = 257172;
// The stand-in icon: once the item's file is in the archive, its icon is this art.
constexpr uint32_t ART_ICON = 134700;
constexpr uint32_t ITEM_FILE = 0x5A1B;  // not in the fixture archive until a test stores it
constexpr float    SLOT = 45;

// ---- The rules ------------------------------------------------------------------

std::string Digits(uint32_t count) {
    // Four entries are the most the clamp can produce. They come back with the leading digit
    // first, so joining them in order gives the number as it is read.
    uint32_t d[4] = {};
    const uint32_t n = GmCtlItemImageDigits(count, d);
    std::string out;
    for (uint32_t i = 0; i < n; ++i)
        out += std::to_string(d[i]);
    return out;
}

TEST(GmCtlItemImageRules, StackDigitsAreClampedToFourAndOneShowsNothing) {
    // One is left blank because a single item needs no count. 9999 and 10000 sit on either side of
    // the clamp, and the largest 32-bit value must also end as four digits instead of writing past
    // the array.
    const struct {
        uint32_t    count;
        const char* digits;
    } cases[] = {{0, ""}, {1, ""}, {2, "2"}, {9, "9"}, {10, "10"}, {250, "250"}, {1000, "1000"}, {9999, "9999"},
                 {10000, "9999"}, {12345, "9999"}, {65535, "9999"}, {0xFFFFFFFF, "9999"}};
    for (const auto& c : cases)
        EXPECT_EQ(Digits(c.count), c.digits) << c.count;
}

TEST(GmCtlItemImageRules, HotkeyCodesPickTheirGlyphCells) {
    // The cells follow runs of codes: '1' to '9' give code - 49, 32 to 43 give code - 22 (43
    // becomes 21), and 96 to 104 give code - 96 (100 becomes 4). '0' and '_' share cell 9. Codes
    // 31, 44 and 105 lie just outside the runs and have no glyph.
    const struct {
        uint32_t code, cell;
    } cases[] = {{'1', 0},  {'9', 8},  {'0', 9},  {'_', 9},  {32, 10}, {43, 21},
                 {96, 0},   {100, 4},  {104, 8},  {44, GM_CTL_ITEM_NO_GLYPH}, {0, GM_CTL_ITEM_NO_GLYPH},
                 {31, GM_CTL_ITEM_NO_GLYPH}, {105, GM_CTL_ITEM_NO_GLYPH}, {0xFFFFFFFF, GM_CTL_ITEM_NO_GLYPH}};
    for (const auto& c : cases)
        EXPECT_EQ(GmCtlItemImageHotkeyCell(c.code), c.cell) << c.code;
}

TEST(GmCtlItemImageRules, RarityTintsByDataFlags) {
    // The order of the checks decides mixed flags. 0x10 wins over the other two colours, so
    // 0x420010 is green, and 0x10000000 turns that green to red but does nothing alone. 0x400000
    // wins over 0x20000, so 0x420000 is violet.
    const struct {
        uint32_t flags, color;
    } cases[] = {{0, 0xFFFFFFFF},          {0x10, 0xFF00FF00},     {0x10000010, 0xFFED1C24},
                 {0x10000000, 0xFFFFFFFF}, {0x400000, 0xFFAF78FF}, {0x420000, 0xFFAF78FF},
                 {0x20000, 0xFFFFD232},    {0x420010, 0xFF00FF00}};
    for (const auto& c : cases)
        EXPECT_EQ(GmCtlItemImageTint(c.flags), c.color) << std::hex << c.flags;
}

TEST(GmCtlItemImageRules, MarkAIsCellElevenOfTheSixPerRowGrid) {
    // Cells count along the rows: 11 = 1 * 6 + 5 gives row 1, column 5. Multiplying by the
    // 20-texel cell and dividing by the 128 x 64 sheet turns that into texture coordinates.
    const GmCtlItemImageUv uv = GmCtlItemImageCellUv(11, 6, 20, 20, 128, 64);
    EXPECT_FLOAT_EQ(uv.u0, 100.0f / 128);  // column 5
    EXPECT_FLOAT_EQ(uv.v0, 20.0f / 64);    // row 1
    EXPECT_FLOAT_EQ(uv.u1, 120.0f / 128);
    EXPECT_FLOAT_EQ(uv.v1, 40.0f / 64);
}

// ---- The slot in a frame ------------------------------------------------------------

std::vector<uint32_t> ArtOf(FrameId f, unsigned layer) {
    // The art ids keep the layer's item order, so comparing whole vectors checks the number of
    // quads and their order as well as the pictures.
    std::vector<uint32_t> out;
    for (const uih::LayerItem& item : uih::LayerItems(f, layer))
        out.push_back(item.art);
    return out;
}

// The icon cache's loader: the stand-in picture once the item's file is here.
HGrTexture IconWhenFilePresent(uint32_t itemId, uint32_t) {
    // Returning null while the file is absent ties the icon to the archive, so a test can make the
    // icon appear by storing the file.
    if (!GmCtlItemImageFileExists(itemId, GM_CTL_ITEM_TYPE_ITEM))
        return nullptr;
    return GrTextureCreateFromFile(UiArtName(ART_ICON).c_str(), GR_TEXTURE_SINGLE_LEVEL);
}

class GmCtlItemImageTest : public uih::UiWindowTest {
protected:
    // Preferences are reset before they are initialised so that no value carries over from another
    // test. The fake links and the icon loader must be in place before the first slot is made,
    // since making a slot can already request a file or an icon.
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        fake = new game::FakeLinks(&record);
        UiIconCacheOf(UI_ICON_CACHE_ITEM)->SetLoader(IconWhenFilePresent);
        parent = Parent();
        RecordNotifications(parent);
    }
    // Slots are destroyed and a pass is run before the icons and the fake links they use go away.
    // The item icon cache is reached through a global function, so its loader has to be cleared or
    // it would outlive this fixture.
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        UiIconShutdown();
        UiIconCacheOf(UI_ICON_CACHE_ITEM)->SetLoader(nullptr);
        delete fake;
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    // An item record as the server's general and detail messages make it.
    void MakeItem(uint32_t itemId, uint32_t fileId, uint32_t flags, uint32_t quantity) {
        // The general message sets the file and flags, the detail message the quantity. Storing
        // the file is left to each test, so an item can exist while its picture is still missing.
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(itemId, fileId, 5, 0, 0, 0, 0, flags, 10, false, &existed));
        ItemCliSrvSetDetail(itemId, 1, quantity, L"Lantern", 0, nullptr);
    }
    // The one pass lets the slot paint, so callers can read its layers straight away. Messages
    // sent afterwards need a pass of their own before changed quads are read.
    FrameId Slot(uint32_t flags, uint32_t itemId, uint32_t type = GM_CTL_ITEM_TYPE_ITEM) {
        const GmCtlItemImageCreate c = {flags, 0, itemId, type};
        FrameId f = Control(parent, GmCtlItemImageProc, 0, {100, 100}, {SLOT, SLOT}, 1, (uintptr_t)&c);
        Pass();
        return f;
    }
    static uint32_t Get(FrameId f, uint32_t msgId) {
        // The reply starts as a value no test expects, so a message that goes unanswered can't be
        // taken for a reply of 0.
        uint32_t reply = 0xDEAD;
        CtlCallMsg(f, msgId, nullptr, &reply);
        return reply;
    }

    // Owned by the fixture: made in SetUp and deleted in TearDown after the frames are gone.
    game::FakeLinks* fake = nullptr;
    FrameId          parent = 0;
};

TEST_F(GmCtlItemImageTest, AnEmptySlotDrawsItsBackgroundAndOverlayOnly) {
    FrameId f = Slot(0, 0);
    EXPECT_EQ(ArtOf(f, 1), std::vector<uint32_t>{ART_BACKGROUND});
    EXPECT_EQ(ArtOf(f, 4), std::vector<uint32_t>{ART_OVERLAY});
    // Layer 2 is the icon, layer 5 the hot-key glyph and marks, and layer 6 the stack digits. None
    // of them has anything to show without an item.
    for (unsigned layer : {2u, 5u, 6u})
        EXPECT_TRUE(ArtOf(f, layer).empty()) << layer;
    EXPECT_FALSE(FrameGetChild(f, GM_CTL_ITEM_CHILD_WAIT));
    EXPECT_FALSE(FrameHasTip(f));
    EXPECT_EQ(Get(f, GM_CTL_ITEM_MSG_GET_ITEM), 0u);
    EXPECT_EQ(Get(f, GM_CTL_ITEM_MSG_GET_STACK), 0u);

    // The background is the state image's 51 x 63 texels of the 128 x 128
    // art on its quad of the unit square.
    const std::vector<uih::LayerItem> bg = uih::LayerItems(f, 1);
    ASSERT_EQ(bg.size(), 1u);
    EXPECT_EQ(bg[0].rect, (FrameRectF{0, 0, 0.734375f, 1}));
    // The left edge is moved in by half a texel, to 0.5 / 128, while the width remains 51 texels,
    // so the image spans 0.5 to 51.5 on the sheet.
    EXPECT_NEAR(bg[0].uv.x0, 0.5f / 128, 1e-5f);
    EXPECT_NEAR(bg[0].uv.x1 - bg[0].uv.x0, 51.0f / 128, 1e-5f);
    EXPECT_NEAR(bg[0].uv.y1 - bg[0].uv.y0, 63.0f / 128, 1e-5f);
}

TEST_F(GmCtlItemImageTest, AnItemDrawsIconMarkHotkeyAndStackDigitsOnTheirLayers) {
    // The file has to be stored before the slot is made, otherwise the slot would start out
    // waiting for it instead of drawing the icon.
    TestArchiveStore(s_archive, ITEM_FILE, "icon", 4);
    MakeItem(7, ITEM_FILE, 0, 10);
    FrameId f = Slot(GM_CTL_ITEM_FLAG_STACK | GM_CTL_ITEM_FLAG_MARK_A, 7);
    // The code travels in the pointer argument itself, not behind an address. By the hot-key
    // table, 100 picks glyph cell 4.
    CtlSendPtr(f, GM_CTL_ITEM_MSG_SET_HOTKEY, (const void*)(uintptr_t)100);
    Pass();
    EXPECT_EQ(ArtOf(f, 2), std::vector<uint32_t>{ART_ICON});
    EXPECT_EQ(ArtOf(f, 5), (std::vector<uint32_t>{ART_HOTKEY, ART_MARKS}));
    // The digits are cut from the same sheet as mark A, so a count of 10 gives that art id twice.
    EXPECT_EQ(ArtOf(f, 6), (std::vector<uint32_t>{ART_MARKS, ART_MARKS}));
    EXPECT_EQ(Get(f, GM_CTL_ITEM_MSG_GET_STACK), 10u);

    // "1" then "0": cells 1 and 0 of the digits' grid, at their x places.
    const std::vector<uih::LayerItem> digits = uih::LayerItems(f, 6);
    EXPECT_NEAR(digits[0].uv.x0, 20.0f / 128, 1e-5f);
    EXPECT_NEAR(digits[1].uv.x0, 0, 1e-5f);
    // The second digit has its own fixed place in the unit square, 0.1875 to 0.5 across, which
    // makes it 0.3125 wide and equally high.
    EXPECT_EQ(digits[1].rect, (FrameRectF{0.1875f, 0.625f, 0.5f, 0.9375f}));
    // Glyph cell 4 of the 24 x 24 grid; mark A at (5, 1) of the 20 x 20 grid.
    const std::vector<uih::LayerItem> top = uih::LayerItems(f, 5);
    // Cell 4 of 24-texel glyphs starts at 4 * 24 = 96, still on the sheet's first row.
    EXPECT_NEAR(top[0].uv.x0, 96.0f / 128, 1e-5f);
    EXPECT_NEAR(top[1].uv.x0, 100.0f / 128, 1e-5f);
    EXPECT_NEAR(top[1].uv.y0, 20.0f / 64, 1e-5f);

    // Mark B wins over A; the override counts instead of the quantity; a
    // code without a glyph draws none; the replacement icon stands in.
    CtlSendPtr(f, GM_CTL_ITEM_MSG_SET_FLAGS,
               (const void*)(uintptr_t)(GM_CTL_ITEM_FLAG_STACK | GM_CTL_ITEM_FLAG_MARK_A | GM_CTL_ITEM_FLAG_MARK_B |
                                        GM_CTL_ITEM_FLAG_REPLACEMENT_ICON));
    CtlSendPtr(f, GM_CTL_ITEM_MSG_SET_HOTKEY, (const void*)(uintptr_t)44);
    // The record still says 10, so an empty digit layer after this shows that the override is what
    // gets drawn. An override of 1 follows the same rule as a quantity of 1 and shows no digits.
    CtlSendPtr(f, GM_CTL_ITEM_MSG_SET_STACK, (const void*)(uintptr_t)1);
    Pass();
    // A single entry covers two rules at once: mark B has replaced mark A, and code 44 has removed
    // the hot-key glyph.
    EXPECT_EQ(ArtOf(f, 5), std::vector<uint32_t>{ART_MARK_B});
    EXPECT_TRUE(ArtOf(f, 6).empty());
    EXPECT_EQ(ArtOf(f, 2), std::vector<uint32_t>{ART_REPLACEMENT});
    EXPECT_EQ(Get(f, GM_CTL_ITEM_MSG_GET_STACK), 1u);
}

TEST_F(GmCtlItemImageTest, AServerQuantityPastFourDigitsShowsNineNineNineNine) {
    TestArchiveStore(s_archive, ITEM_FILE, "icon", 4);
    MakeItem(8, ITEM_FILE, 0, 12345);
    FrameId f = Slot(GM_CTL_ITEM_FLAG_STACK, 8);
    const std::vector<uih::LayerItem> digits = uih::LayerItems(f, 6);
    ASSERT_EQ(digits.size(), 4u);
    // Digit 9 uses cell 9 = 1 * 6 + 3, so its left edge is at 3 * 20 = 60 texels.
    for (const uih::LayerItem& d : digits)
        EXPECT_NEAR(d.uv.x0, 60.0f / 128, 1e-5f) << "cell 9 is (3, 1)";
    // An override past the largest stack is a programming error and changes nothing.
    EXPECT_ASSERTION(CtlSendPtr(f, GM_CTL_ITEM_MSG_SET_STACK, (const void*)(uintptr_t)251),
                     "m_stackCountOverride <= ITEM_STACK_SIZE_MAX");
    // The clamp belongs to drawing alone: the slot still reports the full 12345. The override
    // limit doesn't apply to a quantity from the server, and the refused 251 has left no override
    // behind.
    EXPECT_EQ(Get(f, GM_CTL_ITEM_MSG_GET_STACK), 12345u);
}

TEST_F(GmCtlItemImageTest, ARepaintKeepsItsQuadsUntilTheCountChanges) {
    TestArchiveStore(s_archive, ITEM_FILE, "icon", 4);
    MakeItem(10, ITEM_FILE, 0, 10);
    FrameId f = Slot(GM_CTL_ITEM_FLAG_STACK, 10);
    // Kept as a copy, because the content it describes is cleared before the comparison.
    const std::vector<uih::LayerItem> before = uih::LayerItems(f, 6);
    ASSERT_EQ(before.size(), 2u);
    // A repaint the frame system asks for adds the same digits again.
    FrameClearContent(f);
    Pass();
    // Two quads and not four: painting again must not pile new digits on top of the old ones.
    EXPECT_EQ(uih::LayerItems(f, 6).size(), 2u);
    EXPECT_EQ(uih::LayerItems(f, 6)[0].uv.x0, before[0].uv.x0);
    // The server's new quantity shows at the next repaint: "2" "5".
    ItemCliSrvSetDetail(10, 1, 25, L"Lantern", 0, nullptr);
    // The new quantity is already in the item record, and clearing the content is what makes the
    // slot paint again and read it.
    FrameClearContent(f);
    Pass();
    const std::vector<uih::LayerItem> after = uih::LayerItems(f, 6);
    ASSERT_EQ(after.size(), 2u);
    // The digits 2 and 5 are cells 2 and 5 of the first row, starting at 2 * 20 = 40 and 5 * 20 =
    // 100 texels.
    EXPECT_NEAR(after[0].uv.x0, 40.0f / 128, 1e-5f);
    EXPECT_NEAR(after[1].uv.x0, 100.0f / 128, 1e-5f);
}

TEST_F(GmCtlItemImageTest, BackgroundsAreTintedByRarityOnlyWhenThePlayerWantsIt) {
    TestArchiveStore(s_archive, ITEM_FILE, "icon", 4);
    MakeItem(9, ITEM_FILE, 0x400000, 1);
    // The item's flag 0x400000 means violet in the tint table. It shows with the preference on,
    // but a selected or disabled slot stays white even then.
    const struct {
        uint32_t pref, flags, color;
    } cases[] = {{0, 0, 0xFFFFFFFF},
                 {1, 0, 0xFFAF78FF},
                 {1, GM_CTL_ITEM_FLAG_SELECTED, 0xFFFFFFFF},
                 {1, GM_CTL_ITEM_FLAG_DISABLED, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        // Set before the slot is made, so the first paint already sees the preference.
        PrefSetFlag(PREF_FLAG_ITEM_RARITY_TINT, c.pref);
        FrameId f = Slot(c.flags, 9);
        const std::vector<uih::LayerItem> bg = uih::LayerItems(f, 1);
        ASSERT_EQ(bg.size(), 1u);
        EXPECT_EQ(bg[0].color, c.color) << c.pref << " " << c.flags;
        FrameDestroy(f);
    }
    PrefSetFlag(PREF_FLAG_ITEM_RARITY_TINT, 1);
    FrameId none = Slot(GM_CTL_ITEM_FLAG_NO_BACKGROUND, 9);
    EXPECT_TRUE(ArtOf(none, 1).empty());
}

TEST_F(GmCtlItemImageTest, AMissingFileShowsTheWaitingChildWhichFadesOnceTheFileArrives) {
    MakeItem(11, ITEM_FILE + 1, 0, 1);
    FrameId f = Slot(0, 11);
    // The id is kept so the child can still be asked about after the slot no longer has it.
    const FrameId wait = FrameGetChild(f, GM_CTL_ITEM_CHILD_WAIT);
    ASSERT_TRUE(wait);
    Pass();
    EXPECT_EQ(ArtOf(wait, 0), std::vector<uint32_t>{0u}) << "the placeholder image";
    EXPECT_TRUE(ArtOf(f, 2).empty());
    // Polling checks the archive and never asks for the file again.
    record.Take();
    // The recorder was emptied just above, which drops the traffic of the first request. Whatever
    // it holds after these five polls would therefore be a repeated request.
    for (int i = 0; i < 5; ++i)
        Pass(100);
    EXPECT_EQ(FrameGetOpacity(wait), 1.0f);
    EXPECT_TRUE(record.Take().empty());

    TestArchiveStore(s_archive, ITEM_FILE + 1, "icon", 4);
    // The first pass lets the poll find the file, and the 16 ms pass further down gives the fade
    // time to lower the opacity.
    Pass(100);
    EXPECT_EQ(TakeNotes(), "") << "the slot hears its child, not its parent";
    Pass(16);
    EXPECT_LT(FrameGetOpacity(wait), 1.0f) << "fading within one poll of the file's arrival";
    // The icon is painted while the waiting child is still fading above it, so the slot doesn't
    // hold the picture back until the child is gone.
    EXPECT_EQ(ArtOf(f, 2), std::vector<uint32_t>{ART_ICON}) << "redrawn with the real icon";
    // One second of passes lets the fade run out. The test sends nothing to remove the child, so
    // its id becoming invalid comes from the child itself.
    for (int i = 0; i < 10; ++i)
        Pass(100);
    EXPECT_FALSE(FrameIsValid(wait)) << "gone by itself after the fade";
    EXPECT_EQ(FrameTimerFrameCount(), 0u);
}

TEST_F(GmCtlItemImageTest, ASlotDestroyedWhileWaitingLeavesNoTimer) {
    MakeItem(12, ITEM_FILE + 2, 0, 1);
    FrameId f = Slot(0, 12);
    ASSERT_TRUE(FrameGetChild(f, GM_CTL_ITEM_CHILD_WAIT));
    // The one timer is the waiting child's poll of the archive. It has to stop with the slot, or
    // it would go on for a frame that no longer exists.
    EXPECT_EQ(FrameTimerFrameCount(), 1u);
    FrameDestroy(f);
    Pass(100);
    EXPECT_EQ(FrameTimerFrameCount(), 0u);

    // Setting another item ends the wait of the old one.
    FrameId g = Slot(0, 12);
    ASSERT_TRUE(FrameGetChild(g, GM_CTL_ITEM_CHILD_WAIT));
    const GmCtlItemImageItem none = {0, 0, GM_CTL_ITEM_TYPE_ITEM};
    // An item id of 0 empties the slot. One pass later the child and its timer are gone, though
    // the file never arrived.
    CtlSendPtr(g, GM_CTL_ITEM_MSG_SET_ITEM, &none);
    Pass();
    EXPECT_FALSE(FrameGetChild(g, GM_CTL_ITEM_CHILD_WAIT));
    EXPECT_EQ(FrameTimerFrameCount(), 0u);
}

TEST_F(GmCtlItemImageTest, APvpItemWithoutItsFileAndAnUnknownKindBecomeEmptySlots) {
    FrameId f = Slot(0, 0);
    // GM_CTL_ITEM_TYPES is the first value past the valid kinds, and 0xFFFFFFFF checks the far
    // end. The PvP rows have a valid kind but no file, and those slots become empty instead of
    // waiting.
    const GmCtlItemImageItem cases[] = {{0, 3, GM_CTL_ITEM_TYPE_PVP_ITEM},
                                        {0, 0xFFFFF, GM_CTL_ITEM_TYPE_PVP_ITEM},
                                        {0, 7, GM_CTL_ITEM_TYPES},
                                        {0, 7, 0xFFFFFFFF}};
    // One slot takes the cases in turn, so each refused item must also leave it fit for the next
    // one.
    for (const GmCtlItemImageItem& c : cases) {
        CtlSendPtr(f, GM_CTL_ITEM_MSG_SET_ITEM, &c);
        Pass();
        EXPECT_EQ(Get(f, GM_CTL_ITEM_MSG_GET_ITEM), 0u) << c.itemId << " " << c.type;
        EXPECT_FALSE(FrameGetChild(f, GM_CTL_ITEM_CHILD_WAIT));
        EXPECT_FALSE(FrameHasTip(f));
    }
    EXPECT_ASSERTION(CtlSendPtr(f, GM_CTL_ITEM_MSG_SET_ITEM, nullptr), "data");
}

TEST_F(GmCtlItemImageTest, TheToolTipFollowsTheItemAndItsFlags) {
    TestArchiveStore(s_archive, ITEM_FILE, "icon", 4);
    MakeItem(13, ITEM_FILE, 0, 3);
    FrameId f = Slot(0, 13);
    EXPECT_TRUE(FrameHasTip(f));
    const GmCtlItemImageItem none = {0, 0, GM_CTL_ITEM_TYPE_ITEM};
    CtlSendPtr(f, GM_CTL_ITEM_MSG_SET_ITEM, &none);
    // Checked without a pass in between, so the tip is dropped while the message is handled and
    // not at the next paint.
    EXPECT_FALSE(FrameHasTip(f));
    // A ghost slot (the item being dragged) and a slot without tips keep none.
    for (uint32_t flags : {GM_CTL_ITEM_FLAG_GHOST, GM_CTL_ITEM_FLAG_NO_TIP}) {
        // Item 13 had a tip in the plain slot above, so it is the flag that keeps the tip away
        // here.
        FrameId g = Slot(flags, 13);
        EXPECT_FALSE(FrameHasTip(g)) << flags;
    }
}

}  // namespace
