// The game controls' texture cache: references per file id, the trim by
// recency that never touches a referenced record, preloads, the misuse its
// callers must not commit, and the converted copy of a file texture.
#include "uiharness.h"
#include "vxtest.h"

#include "base/rtl/handle.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "vx/ui/uitexcache.h"

#include <vector>

namespace texcachetest {

// Runs the cache mostly on a loader that makes counted handle objects instead of textures, so that
// loads and closes can be checked exactly. The fixture zeroes both counters, hands the loader to
// the cache and destroys the cache after each test. AddRef and Release move a record's count, the
// handle given out is closed separately, and Trim then shows which records may go. The last test
// does without the counting loader and reads back the pixels of a converted texture.
unsigned s_loads = 0;
unsigned s_closes = 0;
struct CountedObject : CHandleObject {
    ~CountedObject() override { ++s_closes; }
};
HGrTexture CountingLoad(uint32_t) {
    ++s_loads;
    return (HGrTexture)HandleCreate(new CountedObject, "counted texture", HandleKey("cntt"));
}

class UiTexCacheCore : public ::testing::Test {
protected:
    void SetUp() override {
        s_loads = s_closes = 0;
        cache.Init(CountingLoad);
    }
    // Destroy asserts on a record that is still referenced, so a test has to release all it took
    // before it ends.
    void TearDown() override { cache.Destroy(); }
    // A look at the file that leaves it unreferenced and most recently got.
    void Look(uint32_t fileId) {
        // AddRef gives out two things, a count on the record and a handle of the caller's own, so
        // both HandleClose and Release are needed to undo it.
        HGrTexture texture = nullptr;
        cache.AddRef(fileId, &texture);
        ASSERT_TRUE(texture);
        HandleClose(texture);
        cache.Release(fileId);
    }
    GmCtlTextureCache cache;
};

TEST_F(UiTexCacheCore, ReferencesKeepARecordThroughAnyTrim) {
    HGrTexture a = nullptr, b = nullptr;
    cache.AddRef(7, &a);
    cache.AddRef(7, &b);
    EXPECT_EQ(s_loads, 1u) << "one texture per file id";
    EXPECT_EQ(cache.GetReferenceCount(7), 2u);
    cache.Release(7);
    cache.Trim(0);
    EXPECT_TRUE(cache.Contains(7));
    HGrTexture c = nullptr;
    cache.Get(7, &c);
    EXPECT_TRUE(c);
    for (HGrTexture t : {a, b, c})
        HandleClose(t);
    EXPECT_EQ(s_closes, 0u) << "the cache still holds its own";

    cache.Release(7);
    EXPECT_TRUE(cache.Contains(7)) << "released records stay until a trim";
    cache.Trim(0);
    EXPECT_FALSE(cache.Contains(7));
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(s_closes, 1u);
}

TEST_F(UiTexCacheCore, TrimReleasesTheLeastRecentlyGotUnreferencedRecords) {
    for (uint32_t id = 1; id <= 150; ++id)
        Look(id);
    // Files 1 to 10 are got again, and 11 stays referenced.
    for (uint32_t id = 1; id <= 10; ++id)
        Look(id);
    // A null pointer takes the count without a handle, so the Release at the end is all that is
    // owed.
    cache.AddRef(11, nullptr);
    cache.Trim(100);
    EXPECT_EQ(cache.GetCount(), 100u);
    EXPECT_EQ(s_closes, 50u);
    std::vector<uint32_t> gone;
    for (uint32_t id = 1; id <= 150; ++id)
        if (!cache.Contains(id))
            gone.push_back(id);
    std::vector<uint32_t> expected;
    // By recency the records now run from 12 to 150, then 1 to 10, with 11 held by its count.
    // Going from 150 records to 100 drops 50, which are 12 to 61.
    for (uint32_t id = 12; id <= 61; ++id)
        expected.push_back(id);
    EXPECT_EQ(gone, expected);
    cache.Trim(100);
    EXPECT_EQ(s_closes, 50u) << "nothing above the limit";
    cache.Release(11);
}

TEST_F(UiTexCacheCore, TouchPreloadsWithoutAReferenceOrAMoveInTheOrder) {
    Look(1);
    Look(2);
    cache.Touch(3);
    EXPECT_EQ(cache.GetCount(), 3u);
    EXPECT_EQ(cache.GetReferenceCount(3), 0u);
    // Touching file 1 again leaves it the least recent.
    cache.Touch(1);
    EXPECT_EQ(s_loads, 3u);
    // The order is still 1, 2, 3, so leaving two drops file 1; had Touch moved it, file 2 would go
    // instead.
    cache.Trim(2);
    EXPECT_FALSE(cache.Contains(1));
    cache.Trim(1);
    EXPECT_FALSE(cache.Contains(2));
    EXPECT_TRUE(cache.Contains(3));
    cache.Trim(0);
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(s_closes, 3u);
}

TEST_F(UiTexCacheCore, MisuseIsCheckedAndChangesNothing) {
    HGrTexture texture = nullptr;
    EXPECT_ASSERTION(cache.Get(5, &texture), "textureRecord");
    EXPECT_ASSERTION(cache.Release(5), "textureRecord");
    // The preload makes a record with a count of 0, so the same two calls now get past the missing
    // record and fail on the count.
    cache.Touch(5);
    EXPECT_ASSERTION(cache.Get(5, &texture), "textureRecord->GetReferenceCount()");
    EXPECT_ASSERTION(cache.Release(5), "m_referenceCount");
    EXPECT_EQ(cache.GetReferenceCount(5), 0u);
    cache.AddRef(6, nullptr);
    // The refused Destroy has to leave the cache working, since the Release below and the Destroy
    // in TearDown still use it.
    EXPECT_ASSERTION(cache.Destroy(), "!imageRecord->GetReferenceCount()");
    cache.Release(6);
}

// The conversion on real textures: the fixture's 64 x 64 skill icon.
class UiTexCacheTest : public uih::UiWindowTest {};

TEST_F(UiTexCacheTest, TheConvertedCopyHoldsTheFilesPicture) {
    GmCtlTextureCache cache;
    cache.Init();
    const GmCtlTextureConvert dxt1 = {GR_FORMAT_DXT1, 64, 64};
    cache.SetConvert(&dxt1);
    HGrTexture texture = nullptr;
    cache.AddRef(70002, &texture);
    ASSERT_TRUE(texture);
    CIGrTexture* owner = IGrTextureFromHandle(texture);
    const DdiId id = IGrTextureGetId(owner);
    GrFormat format = GR_FORMAT_ARGB8888;
    uint32_t bits = 0;
    ASSERT_TRUE(DdiTextureGetFormat(id, 0, &format, &bits));
    EXPECT_EQ(format, GR_FORMAT_DXT1);
    Coord2u dims = {};
    uint32_t levels = 0, flags = 0;
    DdiTextureGetInfo(id, &dims, &levels, &flags);
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(dims.y, 64u);
    // The file's blue, not the placeholder of a file still loading.
    IGrTextureFinishLoad(owner);
    std::vector<uint32_t> pixels(64 * 64);
    DdiTextureBlt(id, (uint8_t*)pixels.data(), GR_FORMAT_ARGB8888, 64 * 4, 0);
    const uint32_t centre = pixels[32 * 64 + 32];
    // DXT1 is lossy, so blue in the low byte and red in bits 16 to 23 are held to bounds, not
    // exact values.
    EXPECT_GT(centre & 0xFF, 0xC0u) << std::hex << centre;
    EXPECT_LT(centre >> 16 & 0xFF, 0x40u) << std::hex << centre;
    HandleClose(texture);
    cache.Release(70002);
    cache.Destroy();
}

}  // namespace texcachetest
