// Textures: creation and levels, the devices' format choice, copy on write,
// the changed rectangles a flush sends, modifications and their budget,
// lazy file loading from an archive, refused files and names, cube textures.
#include "grfixture.h"

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"

#include <windows.h>

#include <string.h>

#include <random>

namespace grtex_test {

// The archive is shared by the whole suite, so each test takes its own offsets from this base.
// Archive names show the id in hex in log messages: 7000 + 20 is 0x001b6c.
constexpr uint32_t FILE_BASE = 7000;

CIGrTexture* Owner(HandleRecord* texture) { return IGrTextureFromHandle(texture); }
// The cast is unchecked: use this for 2D textures and Cube for cube textures. Fetch the data again
// after a modification, because copy on write can give the owner a new one.
CIGrTexture2dData* Data(HandleRecord* texture) { return static_cast<CIGrTexture2dData*>(Owner(texture)->m_data); }
CIGrTextureCubeData* Cube(HandleRecord* texture) {
    return static_cast<CIGrTextureCubeData*>(Owner(texture)->m_data);
}
// The id follows the data and not the owner: two owners that share data report the same id, and a
// copy on write gives the modified one a new id. The tests use this to tell sharing from copying.
DdiId Id(HandleRecord* texture) { return IGrTextureGetId(Owner(texture)); }

// An ARGB 8888 image of levels whose every pixel of level l is colors[l].
uint8_t** Image(Coord2u dims, uint32_t levels, const std::vector<uint32_t>& colors) {
    // One MemFree of the returned pointer frees all levels. The caller does that unless the
    // texture is created with GR_TEXTURE_TRANSFER_OWNERSHIP.
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        // A side that shifts down to 0 counts as 1: level 6 of 64 x 32 is 1 x 1. When there are
        // fewer colours than levels the last colour repeats, so colors must hold at least one
        // entry.
        uint32_t count = (dims.x >> l ? dims.x >> l : 1) * (dims.y >> l ? dims.y >> l : 1);
        for (uint32_t i = 0; i < count; ++i)
            ((uint32_t*)bits[l])[i] = colors[l < colors.size() ? l : colors.size() - 1];
    }
    return bits;
}

// A gradient: pixel (x, y) holds 0xFF000000 | y << 8 | x.
uint8_t** Gradient(Coord2u dims) {
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    // x and y each get one byte, so sides up to 256 keep the pixels distinct. A test can then read
    // from a pixel which source position it was copied from.
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            ((uint32_t*)bits[0])[y * dims.x + x] = 0xFF000000u | y << 8 | x;
    return bits;
}

// Takes over bits from the caller. The texture is created without the ownership flag and so makes
// its own copy, which is why bits can be freed right away. The missing levels are generated: 64 x
// 64 gets 7.
HGrTexture Modifiable(uint8_t** bits, Coord2u dims) {
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    MemFree(bits);
    return texture;
}

// Reads level 0 and assumes 32-bit pixels in rows without padding. The texture must hold its bits,
// so a file texture has to be loaded first.
uint32_t Pixel(HandleRecord* texture, uint32_t x, uint32_t y) {
    CIGrTexture2dData* data = Data(texture);
    return ((const uint32_t*)data->m_bits[0])[y * data->m_dims.x + x];
}

// The formats the device is offered, from n = 1 on.
std::vector<GrFormat> Choices(DdiId id) {
    // Choice 0 is the texture's own format and is left out here. The list ends at the first n the
    // texture has no answer for.
    std::vector<GrFormat> list;
    GrFormat format;
    uint32_t bits;
    for (uint32_t n = 1; DdiTextureGetFormat(id, n, &format, &bits); ++n)
        list.push_back(format);
    return list;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Opens one default archive for the suite and, for each test, a log reader and a list of handles
// to close. Files stored by one test stay in the archive for the next ones.
class GrTexTest : public GrTest {
protected:
    static void SetUpTestSuite() { s_archive = TestArchiveOpenDefault(L"textures.dat"); }
    static void TearDownTestSuite() { TestArchiveCloseDefault(s_archive); }
    void SetUp() override {
        GrTest::SetUp();
        m_log = LogQueueOpen(0);
        // Throttle and budget are global and outlive a test, so both are put back to a known state
        // before each one.
        GrTextureSetThrottle(true);
        IGrTextureResetBudget();
    }
    void TearDown() override {
        // Kept handles are closed while the base fixture still stands, in the reverse of the
        // set-up order.
        for (HandleRecord* texture : m_textures)
            HandleClose(texture);
        LogQueueClose(m_log);
        GrTest::TearDown();
    }

    // Registers a handle for closing in TearDown and passes it through, so creation calls can be
    // wrapped in place. Null is not stored. A test must not close a kept handle itself, or it
    // would be closed twice.
    template <class H> H Keep(H texture) {
        if (texture)
            m_textures.push_back(texture);
        return texture;
    }

    // Every line logged since the last call.
    std::string Logged() {
        // Reading drains the queue, so each check sees just the lines logged since the one before
        // it, and a loop over cases can match each case with its own message.
        std::string all;
        unsigned severity;
        while (const wchar_t* line = LogQueueRead(m_log, &severity))
            all += Narrow(line) + "\n";
        return all;
    }

    static void WriteFile(uint32_t fileId, const void* data, size_t bytes) {
        // ASSERT needs a function returning void, and a failure here leaves this helper while the
        // calling test goes on.
        ASSERT_TRUE(TestArchiveStore(s_archive, fileId, data, bytes));
    }
    // An image file written by the library's own writer (by extension).
    static size_t WriteImage(uint32_t fileId, const char* extension, uint8_t** bits, GrFormat format, Coord2u dims,
                             uint32_t levels) {
        // Takes over bits and frees them once the writer has encoded them into out. The file bytes
        // do not depend on the image memory any more.
        ImgFileBytes out;
        EXPECT_TRUE(ImgFileFindWriter(extension)(bits, nullptr, format, dims, levels, &out));
        MemFree(bits);
        WriteFile(fileId, out.Ptr(), out.Count());
        return out.Count();
    }
    // Waits until the file a record opened has arrived whole.
    static void WaitForRead(CIGrTextureFile* record) {
        // Gives up after 5000 waits without reporting it; the checks that follow would then fail.
        // A null record or one without an open file returns at once. Waiting here keeps the speed
        // of the read out of tests that count frames.
        for (int i = 0; i < 5000 && record && record->file && !FileIsReady(record->file); ++i)
            Sleep(1);
    }
    // One frame runs the 2D poll, then the cube loads, then refills the budget. Because the refill
    // comes last, budget spent before the call still holds back work in the first of these frames.
    static void Frames(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            IGrTextureFrame();
            IGrTextureCubeUpdateLoads();
            IGrTextureResetBudget();
        }
    }

    static HArchive s_archive;
    LogQueueReader* m_log = nullptr;
    std::vector<HandleRecord*> m_textures;
};

HArchive GrTexTest::s_archive = nullptr;

// Number 0 must answer the format the texture was made with, and the numbers after it the
// fallbacks in order of preference. An empty list, as for VU88, means that the device has no
// substitute to choose.
TEST_F(GrTexTest, TheDeviceIsOfferedItsOwnFormatThenTheFallbacksOfItsClass) {
    struct Case {
        GrFormat format;
        std::vector<GrFormat> choices;
    } cases[] = {
        {GR_FORMAT_RGB888, {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555,
                            GR_FORMAT_ARGB4444}},
        {GR_FORMAT_DXT1, {GR_FORMAT_DXT3, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888}},
        {GR_FORMAT_ARGB8888, {GR_FORMAT_ARGB4444}},
        {GR_FORMAT_VU88, {}},
        {GR_FORMAT_L8, {GR_FORMAT_AL88, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444,
                        GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888}},
    };
    for (const Case& c : cases) {
        uint8_t** bits = ImgMemAlloc(c.format, {4, 4}, 1, nullptr);
        memset(bits[0], 0, ImgCalcFormatLevelSize(c.format, {4, 4}, 0));
        // A single level, so that no smaller levels have to be generated for the formats in the
        // table. The texture takes over bits and frees them.
        HGrTexture texture = Keep(GrTextureCreate(bits, c.format, {4, 4}, 1,
                                                  GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_SINGLE_LEVEL));
        GrFormat own;
        uint32_t bpp;
        EXPECT_TRUE(DdiTextureGetFormat(Id(texture), 0, &own, &bpp));
        EXPECT_EQ(own, c.format);
        EXPECT_EQ(bpp, ImgFmtGetBitCount(c.format));
        EXPECT_EQ(Choices(Id(texture)), c.choices) << "format " << c.format;
    }
    // A texture without bits is offered as its placeholder.
    HGrTexture blank = Keep(GrTextureCreateBlank(GR_FORMAT_RGB565, {64, 64}, 0, 0));
    GrFormat own;
    uint32_t bpp;
    EXPECT_TRUE(DdiTextureGetFormat(Id(blank), 0, &own, &bpp));
    EXPECT_EQ(own, GR_FORMAT_DXT1);
}

TEST_F(GrTexTest, MissingLevelsAreGeneratedAndOnlyTheLibrarysWholeChainsAreAdopted) {
    // One level given, the chain wanted: 7 levels, each the same colour.
    uint8_t** one = Image({64, 64}, 1, {0xFF336699});
    HGrTexture texture = Keep(GrTextureCreate(one, GR_FORMAT_ARGB8888, {64, 64}, 1, 0));
    // 64, 32, 16, 8, 4, 2, 1 make seven levels, so m_bits[6] below is the single pixel of the last
    // one.
    EXPECT_EQ(Data(texture)->m_levels, 7u);
    EXPECT_NE(Data(texture)->m_bits, one);
    EXPECT_EQ(((uint32_t*)Data(texture)->m_bits[6])[0], 0xFF336699u);
    MemFree(one);

    // The library's whole chain is adopted as it is.
    uint8_t** whole = Image({64, 64}, 7, {0xFF000001});
    texture = Keep(GrTextureCreate(whole, GR_FORMAT_ARGB8888, {64, 64}, 7, GR_TEXTURE_TRANSFER_OWNERSHIP));
    EXPECT_EQ(Data(texture)->m_bits, whole);

    // The library's block of fewer levels is copied (and freed by the texture).
    uint8_t** part = Image({64, 64}, 2, {0xFF000002, 0xFF000003});
    texture = Keep(GrTextureCreate(part, GR_FORMAT_ARGB8888, {64, 64}, 2, GR_TEXTURE_TRANSFER_OWNERSHIP));
    EXPECT_NE(Data(texture)->m_bits, part);
    // The second level was given in another colour than the first. Finding it unchanged shows that
    // it was copied and not generated again from level 0.
    EXPECT_EQ(((uint32_t*)Data(texture)->m_bits[1])[0], 0xFF000003u);
    EXPECT_EQ(Data(texture)->m_levels, 7u);

    // Memory that is not the library's stays the caller's: copied, not freed.
    uint32_t pixels[16];
    for (uint32_t& p : pixels)
        p = 0x80FFFFFF;
    // The pixels live on the stack. The ownership flag is passed all the same, to show that it
    // does not make the texture adopt or free a block that did not come from ImgMemAlloc.
    uint8_t* level = (uint8_t*)pixels;
    texture = Keep(GrTextureCreate(&level, GR_FORMAT_ARGB8888, {4, 4}, 1,
                                   GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_SINGLE_LEVEL));
    EXPECT_NE(Data(texture)->m_bits[0], level);
    EXPECT_EQ(((uint32_t*)Data(texture)->m_bits[0])[15], 0x80FFFFFFu);
    pixels[0] = 0;  // still ours

    // The same for cubes: one level of 64 x 64 faces gives 7.
    uint8_t*** faces = ImgMemAllocCube(GR_FORMAT_ARGB8888, {64, 64}, 1);
    // Fills each byte of face f with 0x40 + f, so a pixel names its face: face 3 reads as
    // 0x43434343.
    for (uint32_t f = 0; f < IMG_CUBE_FACES; ++f)
        memset(faces[f][0], 0x40 + f, 64 * 64 * 4);
    HGrTextureCube cube = Keep(GrTextureCubeCreate(faces, GR_FORMAT_ARGB8888, {64, 64}, 1,
                                                   GR_TEXTURE_TRANSFER_OWNERSHIP));
    EXPECT_EQ(Cube(cube)->m_levels, 7u);
    EXPECT_NE(Cube(cube)->m_bits, faces);
    // The device reads face 3's level 2 through its upcall.
    uint32_t face[16 * 16];
    uint8_t* dest = (uint8_t*)face;
    // Level 2 of a 64 x 64 face is 16 x 16, which gives a pitch of 16 * 4 bytes and 255 as the
    // index of the last pixel.
    DdiTextureCubeBlt(Id(cube), 3, dest, GR_FORMAT_ARGB8888, 16 * 4, 2);
    EXPECT_EQ(face[0], 0x43434343u);
    EXPECT_EQ(face[255], 0x43434343u);
}

TEST_F(GrTexTest, RenderTargetsCursorsAndBlankTextures) {
    HGrTexture target = Keep(GrTextureCreateRenderTarget({256, 128}, false));
    Coord2u dims;
    uint32_t levels, flags;
    DdiTextureGetInfo(Id(target), &dims, &levels, &flags);
    EXPECT_EQ(dims.x, 256u);
    EXPECT_EQ(dims.y, 128u);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(flags, 0x10130u);  // 0x10110 with the single-level bit it implies
    EXPECT_EQ(Data(target)->m_format, GR_FORMAT_XRGB8888);
    HGrTexture variant = Keep(GrTextureCreateRenderTargetFormat({64, 64}, GR_FORMAT_RGB565, true));
    // 0x10310 is the plain target's 0x10110 with 0x200 added, a bit that the target created with
    // false above does not have.
    EXPECT_EQ(Data(variant)->m_flags & 0x10310u, 0x10310u);
    // Resizing keeps the handle valid, but the size has to be asked for again.
    GrTextureResizeRenderTarget(target, {512, 512}, GR_FORMAT_ARGB8888);
    DdiTextureGetInfo(Id(target), &dims, &levels, &flags);
    EXPECT_EQ(dims.x, 512u);

    // A wrong cursor size is reported in the log and still gives a usable handle, whose texture
    // does not count as loaded.
    HGrTexture cursor = Keep(GrTextureCreateBlank(GR_FORMAT_ARGB8888, {32, 64}, 0, GR_TEXTURE_CURSOR));
    EXPECT_NE(Logged().find("Cursor dimensions must be 32x32"), std::string::npos);
    EXPECT_FALSE(IGrTextureIsLoaded(Owner(cursor)));

    // A blank texture draws as the placeholder: transparent black.
    HGrTexture blank = Keep(GrTextureCreateBlank(GR_FORMAT_ARGB8888, {64, 64}, 0, 0));
    uint32_t pixels[16];
    // Fills the buffer with a non-zero alpha, so the zero alpha expected below can only come from
    // the blit. The placeholder is 4 x 4, so sixteen pixels at a pitch of 16 bytes hold it
    // although the texture itself is 64 x 64.
    memset(pixels, 0x55, sizeof(pixels));
    DdiTextureBlt(Id(blank), (uint8_t*)pixels, GR_FORMAT_ARGB8888, 16, 0);
    for (uint32_t p : pixels)
        EXPECT_EQ(p >> 24, 0u);
}

TEST_F(GrTexTest, OwnersShareDataUntilAModificationCopiesIt) {
    // Not modifiable: a clone is a second handle on the same owner.
    HGrTexture fixed = Keep(GrTextureCreate(Image({16, 16}, 1, {0xFF000000}), GR_FORMAT_ARGB8888, {16, 16}, 1,
                                            GR_TEXTURE_TRANSFER_OWNERSHIP));
    HGrTexture fixedClone = Keep(GrTextureClone(fixed));
    EXPECT_EQ(Owner(fixedClone), Owner(fixed));

    HGrTexture first = Keep(Modifiable(Image({64, 64}, 1, {0xFF808080}), {64, 64}));
    HGrTexture second = Keep(GrTextureClone(first));
    EXPECT_NE(Owner(second), Owner(first));
    EXPECT_EQ(Id(second), Id(first));
    // The counter covers all textures, so the test compares it with its value from before the
    // change.
    uint32_t copies = IGrTextureGetCopyCount();
    GrTextureAdjust(second, 0.25f, 1, 0, 1, 1);
    EXPECT_EQ(IGrTextureGetCopyCount(), copies + 1);
    EXPECT_NE(Id(second), Id(first));
    EXPECT_EQ(Pixel(first, 5, 5), 0xFF808080u);
    // A brightness of 0.25 adds about 64 of 255: 0x80 (128) becomes 0xC0 (192). Alpha stays at
    // 0xFF, and the first owner keeps the old pixels.
    EXPECT_EQ(Pixel(second, 5, 5), 0xFFC0C0C0u);
    // The only owner now: modified in place.
    GrTextureAdjust(second, 0, 1, 0, 1, 1);
    EXPECT_EQ(IGrTextureGetCopyCount(), copies + 1);

    // A clone of a cube is a plain texture handle.
    uint8_t*** faces = ImgMemAllocCube(GR_FORMAT_DXT1, {4, 4}, 1);
    HGrTextureCube cube = Keep(GrTextureCubeCreate(faces, GR_FORMAT_DXT1, {4, 4}, 1, 0));
    MemFree(faces);
    HGrTexture cubeClone = Keep(GrTextureClone(cube));
    EXPECT_STREQ(HandleGetTypeName(cubeClone), "HGrTexture");
    EXPECT_STREQ(HandleGetTypeName(cube), "HGrTextureCube");
}

TEST_F(GrTexTest, AFlushSendsTheUnionOfTheChangedRectanglesOnce) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    HGrTexture target = Keep(Modifiable(Image({64, 64}, 1, {0}), {64, 64}));
    HGrTexture source = Keep(Modifiable(Image({16, 16}, 1, {0xFFFFFFFF}), {16, 16}));
    // Marks the texture as held by the device. Together with the read below this sets up a later
    // change of a loaded texture and not a first load.
    IGrIdSetLoaded(IdOf(device), DDI_ID_TEXTURE, Id(target));
    Coord2u dims;
    uint32_t levels, flags;
    DdiTextureGetInfo(Id(target), &dims, &levels, &flags);  // the device read it
    // Empties the recorder so that the dump taken after the flush holds nothing from the set-up.
    recorder->TakeDump();
    // The two blits change (0,0)-(16,16) and (32,16)-(48,32). The smallest rectangle around both
    // is 0,0,48,32, which also takes in texels that did not change.
    GrTextureBlt(target, {0, 0}, source, {0, 0, 16, 16}, 0, 0);
    GrTextureBlt(target, {32, 16}, source, {0, 0, 16, 16}, 0, 0);
    EXPECT_TRUE(GrDeviceFlush(device));
    std::string dump = recorder->TakeDump();
    size_t at = dump.find("TEXTURE_UPDATE");
    ASSERT_NE(at, std::string::npos) << dump;
    EXPECT_NE(dump.find("rect=0,0,48,32", at), std::string::npos) << dump;
    EXPECT_EQ(dump.find("TEXTURE_UPDATE", at + 1), std::string::npos) << dump;
    // A second flush without new changes must send nothing, which shows that the first one cleared
    // the changed rectangle.
    EXPECT_TRUE(GrDeviceFlush(device));
    EXPECT_EQ(recorder->TakeDump().find("TEXTURE_UPDATE"), std::string::npos);
}

TEST_F(GrTexTest, BlitsClipCopyAndRefuse) {
    // A 64 x 64 copy to (32, 32) takes the source's top-left 32 x 32.
    HGrTexture target = Keep(Modifiable(Image({64, 64}, 1, {0xFF0000FF}), {64, 64}));
    HGrTexture source = Keep(Modifiable(Gradient({64, 64}), {64, 64}));
    GrTextureCopy(target, {32, 32}, source, 0);
    // Target (40, 40) comes from source (8, 8), and (63, 63) from (31, 31) or 0x1F1F. (31, 63)
    // lies just left of the copied area and keeps the old colour. Clipping is normal and logs
    // nothing, unlike the blit below that misses the target completely.
    EXPECT_EQ(Pixel(target, 40, 40), 0xFF000808u);
    EXPECT_EQ(Pixel(target, 63, 63), 0xFF001F1Fu);
    EXPECT_EQ(Pixel(target, 31, 63), 0xFF0000FFu);
    EXPECT_EQ(Pixel(target, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Logged(), "");

    GrTextureBlt(target, {64, 64}, source, {0, 0, 16, 16}, 0, 0);
    EXPECT_NE(Logged().find("ProcessBlt(): Rectangle entirely outside bounds"), std::string::npos);
    EXPECT_EQ(Pixel(target, 63, 63), 0xFF001F1Fu);

    // A full chain for 16 x 16 has five levels. GR_TEXTURE_FORCE_MIP_LEVELS holds it at the three
    // given, so level 3 is the first one that does not exist.
    HGrTexture threeLevels = Keep(GrTextureCreate(Image({16, 16}, 3, {0x10000000, 0x20000000, 0x30000000}),
                                                  GR_FORMAT_ARGB8888, {16, 16}, 3,
                                                  GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FORCE_MIP_LEVELS |
                                                      GR_TEXTURE_ENABLE_MODIFICATION));
    GrTextureBlt(target, {0, 0}, threeLevels, {0, 0, 4, 4}, 3, 0);
    EXPECT_NE(Logged().find("ProcessBlt(): Level offset beyond available level data"), std::string::npos);
    // Sampling limits the level where a blit refuses it: level 5 reads the last level there is,
    // whose alpha is 0x30.
    EXPECT_EQ(GrTextureSampleAlpha(threeLevels, {0.5f, 0.5f}, 5), 0x30u);
    EXPECT_EQ(GrTextureSampleAlpha(threeLevels, {0.5f, 0.5f}, 0), 0x10u);

    // A level goes while both sides are larger than the format's block.
    uint8_t** dxt = ImgMemAlloc(GR_FORMAT_DXT1, {64, 4}, 1, nullptr);
    memset(dxt[0], 0, ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {64, 4}, 0));
    HGrTexture flat = Keep(GrTextureCreate(dxt, GR_FORMAT_DXT1, {64, 4}, 1,
                                           GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_ENABLE_MODIFICATION));
    // The height of 4 already equals the DXT1 block, so the removal is refused with a log line and
    // the size stays, even though the width could still be halved.
    GrTextureRemoveLevel(flat, 1);
    EXPECT_NE(Logged().find("ProcessRemoveLevel(): Attempted to remove last level"), std::string::npos);
    EXPECT_EQ(Data(flat)->m_dims.x, 64u);
    GrTextureRemoveLevel(target, 1);
    EXPECT_EQ(Data(target)->m_dims.x, 32u);
    EXPECT_EQ(Data(target)->m_levels, 6u);
    EXPECT_NE(Pixel(target, 31, 31), 0xFF0000FFu);  // the old level 1 of the copied corner
    EXPECT_EQ(Pixel(target, 0, 0), 0xFF0000FFu);
}

TEST_F(GrTexTest, OverTheBudgetChangesQueueAndABlitWaitsForItsSourcesAdjustment) {
    HGrTexture a = Keep(Modifiable(Image({64, 64}, 1, {0xFF808080}), {64, 64}));
    HGrTexture b = Keep(Modifiable(Image({64, 64}, 1, {0}), {64, 64}));
    // Uses up the whole budget, so the changes that follow are queued and not made at once.
    IGrTextureBudgetSpend(GR_TEXTURE_THROTTLE);
    GrTextureAdjust(a, 0.25f, 1, 0, 1, 1);
    EXPECT_EQ(Pixel(a, 0, 0), 0xFF808080u);  // queued
    GrTextureCopy(b, {0, 0}, a, 0);
    // A non-null m_modHead means that changes are waiting. The copy is queued behind the
    // adjustment of its source, which has not been made yet.
    EXPECT_TRUE(Data(b)->m_modHead);
    // Called directly and not through Frames, which would refill the budget. The frame alone does
    // not refill it, so nothing may change here.
    IGrTextureFrame();  // still over budget this frame
    EXPECT_EQ(Pixel(b, 0, 0), 0u);
    IGrTextureResetBudget();
    IGrTextureFrame();
    EXPECT_EQ(Pixel(a, 0, 0), 0xFFC0C0C0u);
    EXPECT_EQ(Pixel(b, 0, 0), 0xFFC0C0C0u);  // after the adjustment, not before
    EXPECT_FALSE(Data(a)->m_modHead || Data(b)->m_modHead);

    // A blit from a large source with blending counts 10 against the budget.
    HGrTexture big = Keep(Modifiable(Image({128, 128}, 1, {0xFF000000}), {128, 128}));
    IGrTextureResetBudget();
    // Six blits at 10 each cost 60, enough to use up the budget that was just refilled.
    for (int i = 0; i < 6; ++i)
        GrTextureBlt(b, {0, 0}, big, {0, 0, 16, 16}, 0, GR_BLT_BLEND);
    EXPECT_TRUE(IGrTextureBudgetExhausted());
    // With the throttle off the budget no longer counts as exhausted, although nothing has
    // refilled it.
    GrTextureSetThrottle(false);
    EXPECT_FALSE(IGrTextureBudgetExhausted());
    GrTextureSetThrottle(true);
}

TEST_F(GrTexTest, FilesAreDecodedByThePollTenFramesLaterWithinTheByteBudget) {
    // Three files of a little over 32 KB: two fill a frame's 64 KB.
    for (uint32_t i = 0; i < 3; ++i)
        WriteImage(FILE_BASE + i, "dds", Image({128, 64}, 1, {0xFF000010 + i}), GR_FORMAT_ARGB8888, {128, 64}, 1);
    Frames(1);
    std::vector<HGrTexture> textures;
    for (uint32_t i = 0; i < 3; ++i)
        textures.push_back(Keep(GrTextureCreateFromFile(TestArchiveIdName(FILE_BASE + i).c_str(), GR_TEXTURE_SINGLE_LEVEL)));
    // All three files must have arrived before the frames are counted; otherwise a slow read would
    // shift the frame in which they are decoded.
    for (HGrTexture t : textures)
        WaitForRead(Data(t)->m_file);
    Frames(9);
    for (HGrTexture t : textures)
        EXPECT_FALSE(IGrTextureIsLoaded(Owner(t)));
    // The tenth frame decodes two files. Each holds 128 * 64 * 4 = 32768 bytes of pixels plus its
    // header, so two go slightly past 65536 and the third has to wait for the next frame.
    Frames(1);
    EXPECT_TRUE(IGrTextureIsLoaded(Owner(textures[0])));
    EXPECT_TRUE(IGrTextureIsLoaded(Owner(textures[1])));
    EXPECT_FALSE(IGrTextureIsLoaded(Owner(textures[2])));
    Frames(1);
    EXPECT_TRUE(IGrTextureIsLoaded(Owner(textures[2])));
    EXPECT_EQ(Pixel(textures[2], 127, 63), 0xFF000012u);

    // One name and mip choice, one data (and one read-only owner); the other
    // mip choice is another texture.
    HGrTexture again = Keep(GrTextureCreateFromFile(TestArchiveIdName(FILE_BASE).c_str(), GR_TEXTURE_SINGLE_LEVEL));
    // A texture that cannot be modified needs no owner of its own, so asking for the same name and
    // flags again returns the same owner.
    EXPECT_EQ(Owner(again), Owner(textures[0]));
    HGrTexture chain = Keep(GrTextureCreateFromFile(TestArchiveIdName(FILE_BASE).c_str(), 0));
    EXPECT_NE(Id(chain), Id(textures[0]));
    // Asked for by a device, it is decoded at once.
    EXPECT_FALSE(IGrTextureIsLoaded(Owner(chain)));
    Coord2u dims;
    uint32_t levels, flags;
    DdiTextureGetInfo(Id(chain), &dims, &levels, &flags);
    EXPECT_TRUE(IGrTextureIsLoaded(Owner(chain)));
    // The file has one level and the chain for 128 x 64 has eight, 128 down to 1; the others were
    // generated while loading.
    EXPECT_EQ(levels, 8u);
    EXPECT_TRUE(Data(chain)->m_valid);
}

// Level removals queued on a modifiable texture before its file is read
// leave it as the same removals made after the read: dims, levels and every
// level's bytes, with the adjustment queued behind them, for removals the
// texture makes, ones it refuses (a single-level texture, a side at the
// block size) and files it takes as they are (a partial chain, another
// format, a change queued before the removal).
TEST_F(GrTexTest, LevelsRemovedBeforeTheReadMatchLevelsRemovedAfterIt) {
    struct Case {
        const char* name;
        const char* extension;
        GrFormat    format;
        Coord2u     dims;
        uint32_t    levels, removals, flags;
        bool        adjustFirst;
    };
    // Each removal asks for one level. Of the three in the 8 x 8 case only the first can be made:
    // it leaves 4 x 4, the block size, and the other two are refused.
    const uint32_t modifiable = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_BLIT_SOURCE;
    const Case cases[] = {
        {"one removal", "atex", GR_FORMAT_DXT5, {64, 64}, 7, 1, modifiable, false},
        {"two removals", "atex", GR_FORMAT_DXT1, {64, 32}, 7, 2, modifiable, false},
        {"down to the block size", "atex", GR_FORMAT_DXT5, {8, 8}, 4, 3, modifiable, false},
        {"a single level", "atex", GR_FORMAT_DXT5, {64, 64}, 7, 1, modifiable | GR_TEXTURE_SINGLE_LEVEL, false},
        {"a partial chain", "atex", GR_FORMAT_DXT5, {64, 64}, 3, 1, modifiable, false},
        {"another format", "dds", GR_FORMAT_DXT5, {64, 64}, 7, 1, modifiable, false},
        {"a change first", "atex", GR_FORMAT_DXT5, {64, 64}, 7, 1, modifiable, true},
    };
    // The seed is fixed, so the same random blocks are compared on each run.
    std::mt19937 random(29);
    uint32_t     fileId = FILE_BASE + 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file twice: the read-first texture must not share the other's data.
        std::vector<uint8_t> blocks;
        for (uint32_t l = 0; l < c.levels; ++l)
            blocks.resize(blocks.size() + ImgCalcFormatLevelSize(c.format, c.dims, l));
        for (uint8_t& b : blocks)
            b = (uint8_t)random();
        for (uint32_t copy = 0; copy < 2; ++copy) {
            uint8_t** bits = ImgMemAlloc(c.format, c.dims, c.levels, nullptr);
            // The step adds the size of level l before l is increased, so at is the start of the
            // next level in blocks. Swapping the two would use the wrong size and shift the data
            // of the later levels.
            for (uint32_t l = 0, at = 0; l < c.levels; at += ImgCalcFormatLevelSize(c.format, c.dims, l), ++l)
                memcpy(bits[l], blocks.data() + at, ImgCalcFormatLevelSize(c.format, c.dims, l));
            WriteImage(fileId + copy, c.extension, bits, c.format, c.dims, c.levels);
        }
        // Makes the same changes in the same order on both textures, so the time of the file read
        // is the one difference between them.
        auto change = [&](HGrTexture t) {
            if (c.adjustFirst)
                GrTextureAdjust(t, 0.2f, 1.1f, 0.3f, 0.8f, 1.0f);
            for (uint32_t r = 0; r < c.removals; ++r)
                GrTextureRemoveLevel(t, 1);
            if (!c.adjustFirst)
                GrTextureAdjust(t, 0.2f, 1.1f, 0.3f, 0.8f, 1.0f);
        };
        // With the throttle off, changes to the loaded texture are made at once. For the other
        // texture they still queue, because its file has not been read.
        GrTextureSetThrottle(false);
        HGrTexture after = Keep(GrTextureCreateFromFile(TestArchiveIdName(fileId).c_str(), c.flags));
        IGrTextureFinishLoad(Owner(after));
        ASSERT_TRUE(IGrTextureIsLoaded(Owner(after)));
        change(after);
        HGrTexture before = Keep(GrTextureCreateFromFile(TestArchiveIdName(fileId + 1).c_str(), c.flags));
        // If this file were loaded already, both textures would take the same path and the
        // comparison would prove nothing.
        EXPECT_FALSE(IGrTextureIsLoaded(Owner(before)));
        change(before);
        IGrTextureFinishLoad(Owner(before));
        // Restored before the assertions below, any of which may leave the test early.
        GrTextureSetThrottle(true);
        ASSERT_TRUE(IGrTextureIsLoaded(Owner(before)));
        const CIGrTexture2dData* a = Data(after);
        const CIGrTexture2dData* b = Data(before);
        // Must be fatal: the loop below indexes the levels of both textures with one count.
        ASSERT_EQ(b->m_levels, a->m_levels);
        EXPECT_EQ(b->m_dims.x, a->m_dims.x);
        EXPECT_EQ(b->m_dims.y, a->m_dims.y);
        EXPECT_EQ(b->m_format, a->m_format);
        for (uint32_t l = 0; l < a->m_levels; ++l)
            EXPECT_EQ(memcmp(a->m_bits[l], b->m_bits[l], ImgCalcFormatLevelSize(a->m_format, a->m_dims, l)), 0) << l;
        fileId += 2;
    }
}

TEST_F(GrTexTest, FileTexturesGiveTheirBitsToTheDevicesAndReloadThem) {
    uint32_t fileId = FILE_BASE + 40;
    WriteImage(fileId, "dds", Image({32, 32}, 1, {0xFF445566}), GR_FORMAT_ARGB8888, {32, 32}, 1);
    HGrTexture texture = Keep(GrTextureCreateFromFile(TestArchiveIdName(fileId).c_str(),
                                                      DDI_TEXTURE_TRANSFER_DEVICE | GR_TEXTURE_SINGLE_LEVEL));
    DdiId id = Id(texture);
    Coord2u dims;
    uint32_t levels, flags;
    DdiTextureGetInfo(id, &dims, &levels, &flags);
    ASSERT_TRUE(Data(texture)->m_bits);
    // Tells the texture that the devices have taken its pixels. With DDI_TEXTURE_TRANSFER_DEVICE
    // set it then drops its own copy, which the file can replace.
    DdiTextureTransferred(id);
    EXPECT_FALSE(Data(texture)->m_bits);
    // The device reads it again: the file is read again.
    DdiTextureGetInfo(id, &dims, &levels, &flags);
    EXPECT_EQ(dims.x, 32u);
    ASSERT_TRUE(Data(texture)->m_bits);
    EXPECT_EQ(Pixel(texture, 31, 31), 0xFF445566u);

    // Opened again as a blit source, it keeps its bits from then on.
    DdiTextureTransferred(id);
    HGrTexture source = Keep(GrTextureCreateFromFile(TestArchiveIdName(fileId).c_str(),
                                                     GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_SINGLE_LEVEL));
    // The new flags join the data that is already there instead of making a second one. A blit
    // source has to keep its pixels, so the transfer flag is cleared for the first handle as well.
    EXPECT_EQ(Id(source), id);
    EXPECT_FALSE(Data(source)->m_flags & DDI_TEXTURE_TRANSFER_DEVICE);
    // The bits were dropped just before the second open, so they must be loaded again before Pixel
    // can read them.
    IGrTextureFinishLoad(Owner(source));
    EXPECT_EQ(Pixel(source, 0, 0), 0xFF445566u);
}

TEST_F(GrTexTest, ChangesOnlyALostTextureNeededGoWithIt) {
    // Counts are taken relative to this value. The two textures are not passed to Keep, because
    // the test closes them itself to watch the count fall.
    uint32_t live = IGrTextureGetLiveCount();
    HGrTexture a = Modifiable(Image({64, 64}, 1, {0xFF808080}), {64, 64});
    HGrTexture b = Modifiable(Image({64, 64}, 1, {0}), {64, 64});
    IGrTextureBudgetSpend(GR_TEXTURE_THROTTLE);
    GrTextureAdjust(a, 0.25f, 1, 0, 1, 1);
    GrTextureCopy(b, {0, 0}, a, 0);  // waits for a's adjustment, holding a
    HandleClose(a);
    EXPECT_EQ(IGrTextureGetLiveCount(), live + 2);  // b's copy still needs a
    IGrTextureResetBudget();
    IGrTextureFrame();
    // The frame adjusts a, copies it into b and then lets go of a. The colour 0xC0C0C0 below shows
    // that the adjustment came before the copy.
    EXPECT_EQ(IGrTextureGetLiveCount(), live + 1);
    EXPECT_EQ(Pixel(b, 9, 9), 0xFFC0C0C0u);
    // Nothing else needs b's pending changes: they go with its last owner.
    IGrTextureBudgetSpend(GR_TEXTURE_THROTTLE);
    GrTextureAdjust(b, 0.1f, 1, 0, 1, 1);
    HandleClose(b);
    EXPECT_EQ(IGrTextureGetLiveCount(), live);
    // Runs one more frame with budget available after b is gone, to show that the poll no longer
    // reaches the dropped change.
    IGrTextureResetBudget();
    IGrTextureFrame();
}

TEST_F(GrTexTest, CopiesFromFileTexturesWhoseHandlesWentFinishByThePollOrAtOnceForAReader) {
    // The dyed icon's order: copies from file textures still loading into a
    // tinted texture, and from it into the dyed one; the files' handles and
    // the tinted one's go before anything was read.
    WriteImage(FILE_BASE + 60, "dds", Gradient({32, 32}), GR_FORMAT_ARGB8888, {32, 32}, 1);
    WriteImage(FILE_BASE + 61, "dds", Image({32, 32}, 1, {0x80FFFFFF}), GR_FORMAT_ARGB8888, {32, 32}, 1);
    struct Case {
        const char* what;
        bool byPoll;  // else a reader of the dyed texture (a device) needs it now
    } cases[] = {{"by a reader", false}, {"by the poll", true}};
    const uint32_t modifiable = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL;
    for (const Case& c : cases) {
        // Both cases load the same two files. The first case must leave no texture alive, or its
        // icon would be found loaded at the start of the second.
        uint32_t live = IGrTextureGetLiveCount();
        HGrTexture icon = GrTextureCreateFromFile(TestArchiveIdName(FILE_BASE + 60).c_str(), modifiable);
        HGrTexture mask = GrTextureCreateFromFile(TestArchiveIdName(FILE_BASE + 61).c_str(), GR_TEXTURE_BLIT_SOURCE);
        HGrTexture tinted = GrTextureCreateBlank(GR_FORMAT_ARGB8888, {32, 32}, 0, modifiable);
        HGrTexture dyed = GrTextureCreateBlank(GR_FORMAT_ARGB8888, {32, 32}, 0, modifiable);
        ASSERT_FALSE(IGrTextureIsLoaded(Owner(icon))) << c.what;
        // tinted gets the gradient and then the white mask from x = 16 on, clipped to the right
        // half. dyed gets the gradient and then all of tinted, so its left half ends as gradient
        // and its right half as 0x80FFFFFF.
        GrTextureCopy(tinted, {0, 0}, icon, 0);
        GrTextureCopy(tinted, {16, 0}, mask, 0);
        GrTextureCopy(dyed, {0, 0}, icon, 0);
        GrTextureCopy(dyed, {0, 0}, tinted, 0);
        // From here on the queued copies alone keep these three textures alive, and dyed depends
        // on the files through tinted.
        HandleClose(icon);
        HandleClose(mask);
        HandleClose(tinted);
        if (c.byPoll) {
            // The files arrive in the background, so the number of frames needed is not fixed. The
            // sleep gives the read time, and the limit turns a stuck load into a failed check.
            for (int i = 0; i < 2000 && !IGrTextureIsLoaded(Owner(dyed)); ++i) {
                Frames(1);
                Sleep(1);
            }
        } else {
            // Has to finish the whole chain at once: both files, then tinted, then dyed, without
            // waiting for a frame.
            IGrTextureFinishLoad(Owner(dyed));
        }
        EXPECT_TRUE(IGrTextureIsLoaded(Owner(dyed))) << c.what;
        // Pixel (5, 7) of the gradient is 0x0705 and (15, 31) is 0x1F0F, the last one left of the
        // mask. (16, 0) is the first pixel of the mask.
        EXPECT_EQ(Pixel(dyed, 5, 7), 0xFF000705u) << c.what;
        EXPECT_EQ(Pixel(dyed, 15, 31), 0xFF001F0Fu) << c.what;
        EXPECT_EQ(Pixel(dyed, 16, 0), 0x80FFFFFFu) << c.what;
        EXPECT_EQ(IGrTextureGetLiveCount(), live + 1) << c.what << ": the others went with the copies";
        EXPECT_EQ(Logged(), "") << c.what;
        HandleClose(dyed);
    }
}

TEST_F(GrTexTest, AFileNotDownloadedYetIsReadWhenItArrives) {
    uint32_t fileId = FILE_BASE + 50;
    // Makes sure that the archive does not hold the id yet.
    ArchiveDeleteFile(s_archive, fileId);
    HGrTexture texture = Keep(GrTextureCreateFromFile(TestArchiveIdName(fileId).c_str(), 0));
    // Thirty frames are well past the ten-frame delay before decoding. The texture must still be
    // waiting and count as valid: an archive file that has not arrived is no error, unlike a path
    // that is not found.
    Frames(30);
    EXPECT_FALSE(IGrTextureIsLoaded(Owner(texture)));
    EXPECT_TRUE(Data(texture)->m_valid);
    WriteImage(fileId, "tga", Image({32, 32}, 1, {0xFF123456}), GR_FORMAT_ARGB8888, {32, 32}, 1);
    for (int i = 0; i < 2000 && !IGrTextureIsLoaded(Owner(texture)); ++i) {
        Frames(1);
        Sleep(1);
    }
    EXPECT_TRUE(IGrTextureIsLoaded(Owner(texture)));
    EXPECT_EQ(Pixel(texture, 3, 3), 0xFF123456u);
    EXPECT_TRUE(Data(texture)->m_valid);
}

TEST_F(GrTexTest, BadFilesAndNamesGiveThePlaceholder) {
    // 300 equal bytes that match none of the known image headers.
    std::vector<uint8_t> junk(300, 0x5A);
    WriteFile(FILE_BASE + 20, junk.data(), junk.size());
    WriteImage(FILE_BASE + 21, "tga", Image({2, 8}, 1, {0xFF000000}), GR_FORMAT_ARGB8888, {2, 8}, 1);
    WriteImage(FILE_BASE + 22, "tga", Image({12, 8}, 1, {0xFF000000}), GR_FORMAT_ARGB8888, {12, 8}, 1);
    // A header that claims 8192 x 8192 without the pixels.
    ImgFileBytes header;
    uint8_t** tiny = Image({4, 4}, 1, {0});
    ASSERT_TRUE(ImgDdsWrite(tiny, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1, &header));
    MemFree(tiny);
    uint32_t huge = 8192;
    // A DDS file stores its height at offset 12 and its width at 16. Changing just these claims
    // far more pixels than the file holds, and the load must fail on that instead of relying on
    // the header.
    memcpy(header.Ptr() + 12, &huge, 4);
    memcpy(header.Ptr() + 16, &huge, 4);
    WriteFile(FILE_BASE + 23, header.Ptr(), header.Count());
    // A whole 8192 x 8192 grey image, run-length coded into 1 MB.
    std::vector<uint8_t> tga = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x20, 0x00, 0x20, 8, 0};
    // 0xFF starts a run of 128 pixels and 0x80 is their grey value. 8192 * 8192 / 128 = 524288
    // packets of two bytes make 1 MB of valid data, so the size limit is what refuses this image.
    for (uint32_t packet = 0; packet < 8192u * 8192u / 128; ++packet) {
        tga.push_back(0xFF);
        tga.push_back(0x80);
    }
    WriteFile(FILE_BASE + 24, tga.data(), tga.size());
    struct Case {
        std::wstring name;
        const char* message;
    } cases[] = {
        {TestArchiveIdName(FILE_BASE + 20), "Texture '0x001b6c' format unrecognized"},
        {TestArchiveIdName(FILE_BASE + 21), "Texture '0x001b6d' dimensions too small"},
        {TestArchiveIdName(FILE_BASE + 22), "Texture '0x001b6e' dimensions not a power of two"},
        {TestArchiveIdName(FILE_BASE + 23), "Texture '0x001b6f' format unrecognized"},
        {TestArchiveIdName(FILE_BASE + 24), "Texture '0x001b70' dimensions too large"},
        {L"textures\\missing.tga", "Texture 'textures\\missing.tga' file not found"},
        {L"C:\\Windows\\win.ini", "Texture 'C:\\Windows\\win.ini' file not found"},
        {L"..\\outside.tga", "Texture '..\\outside.tga' file not found"},
        {L"\\\\host\\share\\x.tga", "Texture '\\\\host\\share\\x.tga' file not found"},
    };
    for (const Case& c : cases) {
        HGrTexture texture = Keep(GrTextureCreateFromFile(c.name.c_str(), 0));
        IGrTextureFinishLoad(Owner(texture));
        EXPECT_NE(Logged().find(c.message), std::string::npos) << c.message;
        CIGrTexture2dData* data = Data(texture);
        // m_ready says that loading is over and m_valid that it worked. A failed texture is ready
        // but not valid and carries the 4 x 4 DXT1 placeholder.
        EXPECT_TRUE(data->m_ready);
        EXPECT_FALSE(data->m_valid) << c.message;
        EXPECT_EQ(data->m_format, GR_FORMAT_DXT1);
        EXPECT_EQ(data->m_dims.x, 4u);
        EXPECT_EQ(data->m_dims.y, 4u);
    }
    // Larger than any device of ours takes, though a power of two.
    EXPECT_STREQ(CIGrTexture2dData::CheckDimsError({8192, 8192}), "Texture '%s' dimensions too large");
    // 4096 is accepted and 8192 is refused. A null result means that the size is fine; otherwise
    // the text keeps its %s for the name.
    EXPECT_EQ(CIGrTexture2dData::CheckDimsError({4096, 4}), nullptr);
}

TEST_F(GrTexTest, NamesFromDataNameArchiveContentOrFilesUnderTheProgramFolder) {
    // The table covers names that leave the program folder: a colon for a drive or a stream, a
    // leading slash of either kind, and parts made of dots and blanks such as "..", "..." and ".
    // .". An empty name is refused as well.
    struct Case {
        const wchar_t* name;
        bool safe;
    } cases[] = {
        {L"textures\\stone.dds", true}, {L"a/b/c.tga", true}, {L"x.dds", true}, {L"..", false},
        {L"..\\x.dds", false}, {L"a\\..\\..\\x.dds", false}, {L"a\\...\\x.dds", false}, {L"a/. ./x", false},
        {L"C:\\x.dds", false}, {L"c:x.dds", false}, {L"\\x.dds", false}, {L"/x.dds", false},
        {L"\\\\host\\share\\x.dds", false}, {L"x.dds:stream", false}, {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IGrTextureNameIsSafe(c.name), c.safe) << Narrow(c.name);
    EXPECT_TRUE(IGrTextureNameIsSafe(TestArchiveIdName(FILE_BASE).c_str()));
}

TEST_F(GrTexTest, CubeFilesLoadInTheBackgroundAndFailToThePlaceholder) {
    // A DDS cube: a 2D file of one face made a cube, with the six chains.
    uint8_t** face = Image({16, 16}, 5, {0xFF0000AA, 0xFF0000BB, 0xFF0000CC, 0xFF0000DD, 0xFF0000EE});
    ImgFileBytes file;
    ASSERT_TRUE(ImgDdsWrite(face, nullptr, GR_FORMAT_ARGB8888, {16, 16}, 5, &file));
    MemFree(face);
    // The second capability word of a DDS header is at offset 112. 0xFE00 combines the cube bit
    // 0x200 with the six face bits 0xFC00.
    uint32_t caps2 = 0xFE00;
    memcpy(file.Ptr() + 112, &caps2, 4);
    // The DDS header takes 128 bytes and the rest is the chain of one face: 256 + 64 + 16 + 4 + 1
    // = 341 pixels or 1364 bytes. Adding it five more times gives six faces in 8312 bytes.
    uint32_t header = 128, chain = file.Count() - header;
    std::vector<uint8_t> bytes(file.Ptr(), file.Ptr() + file.Count());
    for (int i = 1; i < 6; ++i)
        bytes.insert(bytes.end(), file.Ptr() + header, file.Ptr() + header + chain);
    WriteFile(FILE_BASE + 30, bytes.data(), bytes.size());

    HGrTextureCube cube = Keep(GrTextureCubeCreateFromFile(TestArchiveIdName(FILE_BASE + 30).c_str(), 0));
    HGrTextureCube same = Keep(GrTextureCubeCreateFromFile(TestArchiveIdName(FILE_BASE + 30).c_str(), 0));
    HGrTextureCube single = Keep(GrTextureCubeCreateFromFile(TestArchiveIdName(FILE_BASE + 30).c_str(), GR_TEXTURE_SINGLE_LEVEL));
    EXPECT_EQ(Owner(same), Owner(cube));
    EXPECT_NE(Id(single), Id(cube));
    for (int i = 0; i < 2000 && !(IGrTextureIsLoaded(Owner(cube)) && IGrTextureIsLoaded(Owner(single))); ++i) {
        Frames(1);
        Sleep(1);
    }
    ASSERT_TRUE(IGrTextureIsLoaded(Owner(cube)));
    EXPECT_EQ(Cube(cube)->m_levels, 5u);
    EXPECT_EQ(Cube(single)->m_levels, 1u);
    uint32_t pixels[4 * 4];
    // Level 2 of a 16 x 16 face is 4 x 4 at a pitch of 16 bytes. Face 5 comes last in the file, so
    // a wrong offset for any chain before it would show here. 0xCC is the colour given to that
    // level.
    DdiTextureCubeBlt(Id(cube), 5, (uint8_t*)pixels, GR_FORMAT_ARGB8888, 16, 2);
    EXPECT_EQ(pixels[15], 0xFF0000CCu);
    EXPECT_EQ(DdiTextureGetType(Id(cube)), DDI_TEXTURE_CUBE);

    // A file with fewer levels than the chain: its levels copied, the rest
    // generated.
    uint8_t** partial = Image({16, 16}, 2, {0xFF0000AA, 0xFF0000BB});
    ImgFileBytes partialFile;
    ASSERT_TRUE(ImgDdsWrite(partial, nullptr, GR_FORMAT_ARGB8888, {16, 16}, 2, &partialFile));
    MemFree(partial);
    memcpy(partialFile.Ptr() + 112, &caps2, 4);
    const uint32_t partialChain = partialFile.Count() - header;
    std::vector<uint8_t> partialBytes(partialFile.Ptr(), partialFile.Ptr() + partialFile.Count());
    for (int i = 1; i < 6; ++i)
        partialBytes.insert(partialBytes.end(), partialFile.Ptr() + header, partialFile.Ptr() + header + partialChain);
    WriteFile(FILE_BASE + 31, partialBytes.data(), partialBytes.size());
    HGrTextureCube few = Keep(GrTextureCubeCreateFromFile(TestArchiveIdName(FILE_BASE + 31).c_str(), 0));
    for (int i = 0; i < 2000 && !IGrTextureIsLoaded(Owner(few)); ++i) {
        Frames(1);
        Sleep(1);
    }
    ASSERT_TRUE(IGrTextureIsLoaded(Owner(few)));
    EXPECT_EQ(Cube(few)->m_levels, 5u);
    uint32_t second[8 * 8];
    // Level 1 is 8 x 8 at a pitch of 32 bytes. It was stored as 0xBB while level 0 is 0xAA, so a
    // level generated from level 0 would read 0xAA here.
    DdiTextureCubeBlt(Id(few), 5, (uint8_t*)second, GR_FORMAT_ARGB8888, 32, 1);
    EXPECT_EQ(second[63], 0xFF0000BBu) << "the file's second level";

    HGrTextureCube missing = Keep(GrTextureCubeCreateFromFile(L"sky\\none.dds", 0));
    // A path that does not exist is reported when the texture is created. It counts as loaded at
    // once, with the placeholder on its faces, and needs no frame or finishing call.
    EXPECT_NE(Logged().find("Cube texture 'sky\\none.dds' file not found"), std::string::npos);
    EXPECT_TRUE(IGrTextureIsLoaded(Owner(missing)));
    EXPECT_EQ(Cube(missing)->m_format, GR_FORMAT_DXT1);
    uint32_t placeholder[16];
    memset(placeholder, 0x77, sizeof(placeholder));
    DdiTextureCubeBlt(Id(missing), 0, (uint8_t*)placeholder, GR_FORMAT_ARGB8888, 16, 0);
    EXPECT_EQ(placeholder[0] >> 24, 0u);

    // Cubes add a rule that 2D textures do not have: both sides must be equal, so 8 x 16 is
    // refused although both sides are powers of two.
    struct Case {
        Coord2u dims;
        const char* error;
    } cases[] = {
        {{2, 2}, "Cube texture '%s' dimensions too small"},
        {{6, 8}, "Cube texture '%s' dimensions not a power of two"},
        {{8, 16}, "Cube texture '%s' faces not square"},
        {{8192, 8192}, "Cube texture '%s' dimensions too large"},
        {{64, 64}, nullptr},
    };
    for (const Case& c : cases) {
        const char* error = CIGrTextureCubeData::CheckDimsError(c.dims);
        EXPECT_STREQ(error ? error : "", c.error ? c.error : "");
    }
}

}  // namespace grtex_test
