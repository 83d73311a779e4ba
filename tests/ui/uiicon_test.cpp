// The icon caches: the bounded cache core with a counting loader (loads and
// closes counted), the interface's four caches behind their getters, the
// skill icon composer read back pixel by pixel, and the release of it all by
// the interface's shutdown.
#include "uiharness.h"
#include "vxtest.h"

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "vx/ui/uiicon.h"
#include "vx/ui/uiiconcache.h"
#include "vx/ui/uimsg.h"

#include <utility>
#include <vector>

namespace {

// A stand-in texture: a handle whose object counts its end.
unsigned s_loads = 0;
unsigned s_closes = 0;
std::vector<std::pair<uint32_t, uint32_t>> s_loaded;
struct CountedObject : CHandleObject {
    ~CountedObject() override { ++s_closes; }
};
HGrTexture CountingLoad(uint32_t key, uint32_t variant) {
    ++s_loads;
    s_loaded.push_back({key, variant});
    return (HGrTexture)HandleCreate(new CountedObject, "counted icon", HandleKey("cnti"));
}
void ResetCounts() {
    s_loads = s_closes = 0;
    s_loaded.clear();
}

// ---- The cache core -------------------------------------------------------------

TEST(UiIconCacheCore, TheEntryPastCapacityClosesTheLeastRecentlyUsedAndAHitProtectsAnEntry) {
    ResetCounts();
    UiIconCache cache(UI_ICON_ITEM_CACHE_SIZE, CountingLoad);
    for (uint32_t item = 1; item <= 54; ++item)
        cache.Get(item, 0);
    EXPECT_EQ(s_loads, 54u);
    EXPECT_EQ(cache.Count(), 54u);
    // A hit loads nothing and makes item 1 the most recent: item 2 goes.
    HGrTexture first = cache.Get(1, 0);
    EXPECT_EQ(cache.Get(1, 0), first);
    EXPECT_EQ(s_loads, 54u);
    cache.Get(55, 0);
    EXPECT_EQ(s_loads, 55u);
    EXPECT_EQ(s_closes, 1u);
    EXPECT_EQ(cache.Count(), 54u);
    EXPECT_TRUE(cache.Contains(1, 0));
    EXPECT_FALSE(cache.Contains(2, 0));
    EXPECT_TRUE(cache.Contains(3, 0));
    // The next newcomer takes item 3's place, and a returning item 2 loads again.
    cache.Get(2, 0);
    EXPECT_EQ(s_loads, 56u);
    EXPECT_FALSE(cache.Contains(3, 0));

    cache.Clear();
    EXPECT_EQ(s_closes, s_loads) << "every loaded texture is closed once";
    EXPECT_EQ(cache.Count(), 0u);
}

TEST(UiIconCacheCore, KeysAreWholePairsSoNoVariantAliasesAnotherIndex) {
    ResetCounts();
    UiIconCache cache(UI_ICON_PVP_ITEM_CACHE_SIZE, CountingLoad);
    // Under index * 340 + variant these were one key.
    HGrTexture a = cache.Get(3, 340);
    HGrTexture b = cache.Get(4, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(cache.Get(3, 340), a);
    EXPECT_EQ(cache.Get(3, 0xFFFFFFFF), cache.Get(3, 0xFFFFFFFF));
    EXPECT_EQ(s_loaded, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 340}, {4, 0}, {3, 0xFFFFFFFF}}));
    EXPECT_EQ(cache.Count(), 3u);

    // Removal lowers the count and closes the picture; an absent key changes nothing.
    EXPECT_TRUE(cache.Remove(4, 0));
    EXPECT_FALSE(cache.Remove(4, 0));
    EXPECT_FALSE(cache.Remove(3, 341));
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(s_closes, 1u);
    cache.Clear();
    EXPECT_EQ(s_closes, 3u);
}

// ---- The interface's caches -------------------------------------------------------

// The first pixel of the image's centre in the finished icon (layers combined).
uint32_t CentrePixel(HFrameImageList list, uint32_t index) {
    Vec2 dims, pos;
    HGrTexture finished = FrameImageListCreateImageTexture(list, index, &dims, &pos);
    if (!finished)
        return 0;
    CIGrTexture* owner = IGrTextureFromHandle(finished);
    IGrTextureFinishLoad(owner);
    GrTextureSampleAlpha(finished, Vec2{0, 0}, 0);
    std::vector<uint32_t> pixels(64 * 64);
    DdiTextureBlt(IGrTextureGetId(owner), (uint8_t*)pixels.data(), GR_FORMAT_ARGB8888, 64 * 4, 0);
    HandleClose(finished);
    return pixels[28 * 64 + 28];
}
unsigned Channel(uint32_t argb, unsigned shift) { return argb >> shift & 0xFF; }
// Which of red, green and blue dominates: "r", "g", "b" or "-".
std::string Hue(uint32_t argb) {
    const unsigned r = Channel(argb, 16), g = Channel(argb, 8), b = Channel(argb, 0);
    if (r > g + 64 && r > b + 64)
        return "r";
    if (g > r + 64 && g > b + 64)
        return "g";
    if (b > r + 64 && b > g + 64)
        return "b";
    return "-";
}

class UiIconTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        UiIconShutdown();  // the caches as at start-up, whatever windows ran before
        ResetCounts();
        log = LogQueueOpen(0);
    }
    void TearDown() override {
        UiIconShutdown();
        for (unsigned c = 0; c < UI_ICON_CACHES; ++c)
            UiIconCacheOf(c)->SetLoader(nullptr);
        LogQueueClose(log);
        UiWindowTest::TearDown();
    }
    static void Close(HGrTexture texture) {
        if (texture)
            HandleClose(texture);
    }
    LogQueueReader* log = nullptr;
};

TEST_F(UiIconTest, ItemIconsAreBoundedAndDroppedWhenTheItemGoes) {
    UiIconInit();
    UiIconCacheOf(UI_ICON_CACHE_ITEM)->SetLoader(CountingLoad);
    for (uint32_t item = 1; item <= UI_ICON_ITEM_CACHE_SIZE; ++item)
        Close(UiIconGetItem(item));
    EXPECT_EQ(s_closes, 0u) << "the cache keeps its own handle";
    Close(UiIconGetItem(1));
    Close(UiIconGetItem(55));
    EXPECT_EQ(s_loads, 55u);
    EXPECT_EQ(s_closes, 1u) << "item 2, the least recently used";
    // A caller's handle outlives the entry.
    HGrTexture kept = UiIconGetItem(3);
    UiIconReleaseItem(3);
    EXPECT_EQ(s_closes, 1u);
    Close(kept);
    EXPECT_EQ(s_closes, 2u);
    EXPECT_EQ(UiIconCacheOf(UI_ICON_CACHE_ITEM)->Count(), 53u);

    // Every removal the item client reports drops the icon, so an id the
    // server gives to a new item never shows the old picture.
    record.Take();
    UiMsgBroadcast<UI_MSG_ITEM_DESTROYED>({4});
    UiMsgBroadcast<UI_MSG_BAG_ITEM_REMOVED>({1, 5, 0, 2});
    UiMsgBroadcast<UI_MSG_EQUIPPED_ITEM_REMOVED>({1, 6, 3});
    for (uint32_t item : {4u, 5u, 6u})
        EXPECT_FALSE(UiIconCacheOf(UI_ICON_CACHE_ITEM)->Contains(item, 0)) << item;
    EXPECT_EQ(s_closes, 5u);

    // Invalidation tells the windows whether or not the item was cached.
    record.Take();
    UiIconInvalidateItem(7);
    UiIconInvalidateItem(999);
    EXPECT_FALSE(UiIconCacheOf(UI_ICON_CACHE_ITEM)->Contains(7, 0));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"ui ItemIconChanged 7", "ui ItemIconChanged 999"}));

    // After a shutdown nothing is held, and a new start fills to capacity.
    UiIconShutdown();
    EXPECT_EQ(s_closes, s_loads);
    EXPECT_EQ(UiIconCacheOf(UI_ICON_CACHE_ITEM)->Count(), 0u);
    UiIconInit();
    for (uint32_t item = 100; item < 100 + UI_ICON_ITEM_CACHE_SIZE; ++item)
        Close(UiIconGetItem(item));
    EXPECT_EQ(UiIconCacheOf(UI_ICON_CACHE_ITEM)->Count(), UI_ICON_ITEM_CACHE_SIZE);
    UiMsgBroadcast<UI_MSG_ITEM_DESTROYED>({100});
    EXPECT_EQ(UiIconCacheOf(UI_ICON_CACHE_ITEM)->Count(), UI_ICON_ITEM_CACHE_SIZE - 1) << "listening again";
}

TEST_F(UiIconTest, PvpIconsTakeIndexZeroKeepVariantsApartAndRefuseIndexesPastTheTables) {
    UiIconInit();
    UiIconCacheOf(UI_ICON_CACHE_PVP_ITEM)->SetLoader(CountingLoad);
    UiIconCacheOf(UI_ICON_CACHE_PVP_UNLOCK)->SetLoader(CountingLoad);
    HGrTexture zero = UiIconGetPvpItem(0, 0);
    EXPECT_TRUE(zero) << "row 0 of the PvP table";
    HGrTexture wide = UiIconGetPvpItem(3, 340);
    HGrTexture next = UiIconGetPvpItem(4, 0);
    HGrTexture same = UiIconGetPvpItem(3, 340);
    EXPECT_EQ(s_loads, 3u);
    EXPECT_EQ(UiIconCacheOf(UI_ICON_CACHE_PVP_ITEM)->Count(), 3u);
    for (HGrTexture t : {zero, wide, next, same})
        Close(t);

    // Indexes from server records past the tables: no picture, a log line.
    TestDrainLog(log);
    EXPECT_EQ(UiIconGetPvpItem(340, 0), nullptr);
    EXPECT_EQ(UiIconGetPvpItem(0xFFFFFFFF, 1), nullptr);
    EXPECT_EQ(UiIconGetPvpUnlock(390), nullptr);
    const std::string logged = TestDrainLog(log);
    EXPECT_NE(logged.find("PvP item 340 is outside the table"), std::string::npos) << logged;
    EXPECT_NE(logged.find("PvP unlock 390 is outside the table"), std::string::npos) << logged;
    Close(UiIconGetPvpUnlock(389));
    EXPECT_EQ(s_loaded.back(), (std::pair<uint32_t, uint32_t>{389, 0}));
    EXPECT_EQ(s_loads, 4u);
    EXPECT_ASSERTION(UiIconGetPvpUnlock(0), "unlockIndex");
    EXPECT_ASSERTION(UiIconGetItem(0), "itemId");
}

TEST_F(UiIconTest, TheRealLoadersGiveItemPictures) {
    // An item the item client does not hold has no picture.
    TestDrainLog(log);
    EXPECT_EQ(UiIconGetItem(4242), nullptr);
    EXPECT_NE(TestDrainLog(log).find("item 4242 has no icon"), std::string::npos);
    EXPECT_EQ(UiIconCacheOf(UI_ICON_CACHE_ITEM)->Count(), 0u) << "no picture is not cached";
    // The PvP tables' rows give a picture (the stock icon where the archive
    // has no model picture), one per variant.
    HGrTexture a = UiIconGetPvpItem(0, 0);
    HGrTexture b = UiIconGetPvpItem(0, 1);
    HGrTexture unlock = UiIconGetPvpUnlock(1);
    EXPECT_TRUE(a && b && unlock);
    EXPECT_EQ(UiIconCacheOf(UI_ICON_CACHE_PVP_ITEM)->Count(), 2u);
    for (HGrTexture t : {a, b, unlock})
        Close(t);
}

TEST_F(UiIconTest, SkillIconsComposeThePictureAndTheFrames) {
    UiIconInit();
    HFrameImageList list = UiIconCreateImageList(8, 0);
    ASSERT_TRUE(list);
    const uint32_t plain = FrameImageListAllocIndex(list), elite = FrameImageListAllocIndex(list);

    UiIconSetSkill(list, plain, 1, 0);
    UiIconSetSkill(list, elite, 5, 0);
    EXPECT_EQ(Hue(CentrePixel(list, plain)), "b") << std::hex << CentrePixel(list, plain);
    EXPECT_EQ(Hue(CentrePixel(list, elite)), "g") << std::hex << CentrePixel(list, elite);
    EXPECT_EQ(UiIconCacheOf(UI_ICON_CACHE_SKILL)->Count(), 2u);

    // No skill and no options: the empty frame over the picture already there.
    UiIconSetSkill(list, plain, 0, 0);
    EXPECT_EQ(Hue(CentrePixel(list, plain)), "b");
    // The placeholder option wins over the skill, and loads no skill icon.
    UiIconSetSkill(list, plain, 2, UI_ICON_OPT_PLACEHOLDER);
    EXPECT_EQ(Hue(CentrePixel(list, plain)), "r");
    EXPECT_EQ(UiIconCacheOf(UI_ICON_CACHE_SKILL)->Count(), 2u);

    // A skill past the table is the empty slot, with a log line.
    TestDrainLog(log);
    UiIconSetSkill(list, elite, 0xFFFF, 0);
    EXPECT_EQ(Hue(CentrePixel(list, elite)), "g");
    EXPECT_NE(TestDrainLog(log).find("skill 65535 is outside the table"), std::string::npos);

    // A picture by file name, with the plain frame.
    UiIconSetFile(list, plain, TestArchiveIdName(70010).c_str());
    EXPECT_EQ(Hue(CentrePixel(list, plain)), "g");
    EXPECT_ASSERTION(UiIconSetFile(list, plain, L""), "filename && filename[0]");
    HandleClose(list);
}

TEST_F(UiIconTest, TheDimmedOptionWashesTheColourOut) {
    UiIconInit();
    HFrameImageList list = UiIconCreateImageList(2, UI_ICON_OPT_DIMMED);
    ASSERT_TRUE(list);
    const uint32_t bright = FrameImageListAllocIndex(list), dim = FrameImageListAllocIndex(list);
    UiIconSetSkill(list, bright, 1, 0);
    UiIconSetSkill(list, dim, 1, UI_ICON_OPT_DIMMED);
    auto spread = [](uint32_t argb) {
        const int r = (int)Channel(argb, 16), g = (int)Channel(argb, 8), b = (int)Channel(argb, 0);
        return std::max(r, std::max(g, b)) - std::min(r, std::min(g, b));
    };
    const uint32_t brightPixel = CentrePixel(list, bright), dimPixel = CentrePixel(list, dim);
    EXPECT_EQ(Hue(brightPixel), "b");
    EXPECT_LT(spread(dimPixel), spread(brightPixel) / 2) << std::hex << brightPixel << " " << dimPixel;
    HandleClose(list);
}

TEST_F(UiIconTest, ASecondInitKeepsTheOneOverlayList) {
    const unsigned before = HandleGetAllocCount();
    UiIconInit();
    const unsigned handles = HandleGetAllocCount();
    EXPECT_ASSERTION(UiIconInit(), "!s_overlaysSkills");
    EXPECT_EQ(HandleGetAllocCount(), handles);
    // The one list still frames icons, and the shutdown closes it.
    HFrameImageList list = UiIconCreateImageList(1, 0);
    const uint32_t index = FrameImageListAllocIndex(list);
    UiIconSetSkill(list, index, 1, UI_ICON_OPT_MARK_A | UI_ICON_OPT_MARK_B);
    EXPECT_EQ(Hue(CentrePixel(list, index)), "b");
    HandleClose(list);
    UiIconShutdown();
    EXPECT_EQ(HandleGetAllocCount(), before);
}

// Through the program's own start-up: the interface's shutdown empties the
// caches and closes the overlay list before the graphics core goes.
class UiIconStartTest : public uih::UiStartTest {};

TEST_F(UiIconStartTest, TheInterfacesShutdownReleasesEveryIcon) {
    UiIconShutdown();  // icons earlier windows' tests left cached are not this start's
    const unsigned handles = HandleGetAllocCount();
    ASSERT_EQ(Start(), 1);
    UiIconInit();
    HFrameImageList list = UiIconCreateImageList(4, 0);
    for (uint32_t skill : {1u, 5u}) {
        const uint32_t index = FrameImageListAllocIndex(list);
        UiIconSetSkill(list, index, skill, skill == 5 ? (uint32_t)UI_ICON_OPT_PLACEHOLDER : 0u);
    }
    HandleClose(list);
    EXPECT_EQ(UiIconCacheOf(UI_ICON_CACHE_SKILL)->Count(), 1u);
    Stop();
    for (unsigned c = 0; c < UI_ICON_CACHES; ++c)
        EXPECT_EQ(UiIconCacheOf(c)->Count(), 0u) << c;
    LeaveContext();
    EXPECT_EQ(HandleGetAllocCount(), handles);
    EnterContext();
}

}  // namespace
