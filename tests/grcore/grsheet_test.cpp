// Texture sheets: allocations share the sheet texture and give their
// rectangles back when released; images placed from memory land in their
// rectangle and reach the devices as a changed rectangle; a sheet destroyed
// before its textures leaves them usable.
#include "grfixture.h"

#include "engine/gr/grsheetint.h"
#include "engine/gr/img/imgmem.h"

#include <vector>

namespace grsheet_test {

class GrSheetTest : public GrTest {};

bool SameRect(const ImgBltRect& r, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return r.x0 == x0 && r.y0 == y0 && r.x1 == x1 && r.y1 == y1;
}

CIGrTexture2dData* DataOf(CIGrTexture* texture) { return static_cast<CIGrTexture2dData*>(texture->m_data); }

// An ARGB 8888 level whose pixel (x, y) is 0xFF000000 | seed << 16 | y << 8 | x.
uint8_t** Glyph(Coord2u dims, uint32_t seed) {
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            ((uint32_t*)bits[0])[y * dims.x + x] = 0xFF000000u | seed << 16 | y << 8 | x;
    return bits;
}

TEST_F(GrSheetTest, AllocationsShareTheSheetTextureAndGiveTheirRectanglesBack) {
    HGrTextureSheet sheet = GrTextureSheetCreate({ 256, 256 });
    ASSERT_TRUE(sheet);
    ImgBltRect a, b;
    HGrTexture wide = GrTextureSheetAlloc(sheet, { 256, 64 }, &a);
    HGrTexture square = GrTextureSheetAlloc(sheet, { 64, 64 }, &b);
    ASSERT_TRUE(wide && square);
    EXPECT_TRUE(SameRect(a, 0, 0, 256, 64));
    EXPECT_TRUE(SameRect(b, 0, 64, 64, 128));
    HGrTexture whole = GrTextureSheetGetTexture(sheet);
    EXPECT_EQ(TestTextureId(whole), TestTextureId(wide));
    EXPECT_EQ(TestTextureId(whole), TestTextureId(square));
    Coord2u dims;
    uint32_t levels, flags;
    DdiTextureGetInfo(TestTextureId(whole), &dims, &levels, &flags);
    EXPECT_EQ(256u, dims.x);
    EXPECT_EQ(1u, levels);
    EXPECT_TRUE(flags & DDI_TEXTURE_RENDER_TARGET);

    // Wider than the sheet never fits; the rest is the packer's (tested there).
    EXPECT_FALSE(GrTextureSheetCanFit(sheet, { 300, 10 }));
    EXPECT_FALSE(GrTextureSheetAlloc(sheet, { 256, 192 }, &a));
    HandleClose(wide);
    HandleClose(square);
    HGrTexture all = GrTextureSheetAlloc(sheet, { 256, 256 }, &a);
    ASSERT_TRUE(all);
    EXPECT_TRUE(GrTextureSheetIsFull(sheet));
    EXPECT_FALSE(GrTextureSheetCanFit(sheet, { 1, 1 }));
    HandleClose(all);
    EXPECT_FALSE(GrTextureSheetIsFull(sheet));
    HandleClose(whole);
    HandleClose(sheet);
}

TEST_F(GrSheetTest, ImagesLandInTheirRectanglesAndReachTheDeviceAsChangedRectangles) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    CIGrRectangleSheet* sheet = IGrTextureSheetCreate({ 64, 64 }, GR_FORMAT_ARGB8888, 0);
    ASSERT_TRUE(sheet);
    // The top-left 6 x 5 of an 8 x 8 image, then all of a 13 x 7 one (a size
    // that is not a power of two).
    uint8_t** first = Glyph({ 8, 8 }, 1);
    uint8_t** second = Glyph({ 13, 7 }, 2);
    ImgBltRect r1, r2;
    CIGrTexture* t1 = IGrTextureSheetAddImage(sheet, { 6, 5 }, first, GR_FORMAT_ARGB8888, { 8, 8 }, 1, &r1);
    ASSERT_TRUE(t1);
    EXPECT_TRUE(SameRect(r1, 0, 0, 6, 5));
    CIGrTexture2dData* data = DataOf(t1);
    const DdiId id = IGrTextureGetId(t1);
    IGrIdSetLoaded(IdOf(device), DDI_ID_TEXTURE, id);
    Coord2u dims;
    uint32_t levels, flags;
    DdiTextureGetInfo(id, &dims, &levels, &flags);  // the device read it
    recorder->TakeDump();

    CIGrTexture* t2 = IGrTextureSheetAddImage(sheet, { 13, 7 }, second, GR_FORMAT_ARGB8888, { 13, 7 }, 1, &r2);
    ASSERT_TRUE(t2);
    EXPECT_EQ(data, DataOf(t2));
    const uint32_t* px = (const uint32_t*)data->m_bits[0];
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            uint32_t want = 0;
            if (x < 6 && y < 5)
                want = 0xFF010000u | y << 8 | x;
            else if (x >= r2.x0 && x < r2.x1 && y >= r2.y0 && y < r2.y1)
                want = 0xFF020000u | (y - r2.y0) << 8 | (x - r2.x0);
            ASSERT_EQ(want, px[y * 64 + x]) << x << "," << y;
        }
    EXPECT_TRUE(GrDeviceFlush(device));
    std::string dump = recorder->TakeDump();
    char rect[64];
    snprintf(rect, sizeof(rect), "rect=%u,%u,%u,%u", r2.x0, r2.y0, r2.x1, r2.y1);
    EXPECT_NE(dump.find("TEXTURE_UPDATE"), std::string::npos) << dump;
    EXPECT_NE(dump.find(rect), std::string::npos) << dump;

    // The sheet goes first: its textures stay whole and free their records
    // when they go.
    IGrTextureSheetDestroy(sheet);
    EXPECT_EQ(0xFF020000u, ((const uint32_t*)DataOf(t2)->m_bits[0])[r2.y0 * 64 + r2.x0]);
    t1->Release();
    t2->Release();
    MemFree(first);
    MemFree(second);
}

TEST_F(GrSheetTest, ReleasedRecordsAreReused) {
    CIGrRectangleSheet* sheet = IGrTextureSheetCreate({ 32, 32 }, GR_FORMAT_ARGB8888, 0);
    ASSERT_TRUE(sheet);
    uint8_t** glyph = Glyph({ 4, 4 }, 3);
    std::vector<CIGrTexture*> textures;
    ImgBltRect r;
    for (int i = 0; i < 64; ++i) {
        CIGrTexture* t = IGrTextureSheetAddImage(sheet, { 4, 4 }, glyph, GR_FORMAT_ARGB8888, { 4, 4 }, 1, &r);
        ASSERT_TRUE(t) << i;
        textures.push_back(t);
    }
    EXPECT_FALSE(IGrTextureSheetAddImage(sheet, { 4, 4 }, glyph, GR_FORMAT_ARGB8888, { 4, 4 }, 1, &r));
    for (CIGrTexture* t : textures)
        t->Release();
    EXPECT_EQ(64u, sheet->m_spare.Count());
    EXPECT_TRUE(sheet->m_live.IsEmpty());
    uint8_t** whole = Glyph({ 32, 32 }, 4);
    CIGrTexture* again = IGrTextureSheetAddImage(sheet, { 32, 32 }, whole, GR_FORMAT_ARGB8888, { 32, 32 }, 1, &r);
    ASSERT_TRUE(again);
    EXPECT_EQ(63u, sheet->m_spare.Count());
    again->Release();
    IGrTextureSheetDestroy(sheet);
    MemFree(glyph);
    MemFree(whole);
}

}  // namespace grsheet_test
