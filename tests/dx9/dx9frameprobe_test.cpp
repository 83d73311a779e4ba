// Frames drawn through the whole chain under Wine: frame content, the render
// cache, the graphics core and the Direct3D 9 back end.  A frame's pixels
// are exactly its rectangle: the viewport of each pass is the rectangle its
// layers were projected against, so nothing is drawn shrunk into another.
#include "dx9golden.h"
#include "vxtest.h"

#include "engine/frame/frameint.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"

#include <vector>

namespace dx9frameprobe_test {

constexpr uint32_t BACKGROUND = 0xFF2040C0;
constexpr uint32_t FILL = 0xFF30C050;

HGrMaterial s_fill;

int32_t FillProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (p->layerFlags & (1u << 4))
            FrameAddTexture(hdr->frameId, p->client, s_fill, Vec2{1, 1}, Vec2{0, 0}, 4, nullptr);
    }
    return 0;
}

// The fill comes from a colour texture stored as DXT1, five or six bits a
// channel: it reads back within 4 of the colour asked for.
bool NearFill(uint32_t p) {
    for (int shift : {0, 8, 16}) {
        int a = p >> shift & 0xFF, b = FILL >> shift & 0xFF;
        if (a - b > 4 || b - a > 4)
            return false;
    }
    return true;
}

// Art of 64 x 32 with a colour of its own in every texel.
constexpr uint32_t ART_ID = 4801;
constexpr uint32_t ART_W = 64, ART_H = 32;
uint32_t ArtTexel(uint32_t x, uint32_t y) {
    return 0xFF000000u | (x * 4 + 2) << 16 | (y * 8 + 4) << 8 | (((x + y) * 2 + 1) & 0xFF);
}

std::wstring s_artName;

int32_t ArtProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (p->layerFlags & (1u << 4))
            FrameAddArt(hdr->frameId, p->client, s_artName.c_str(), Coord2u{ART_W, ART_H}, Vec2{0, 0},
                        Vec2{(float)ART_W, (float)ART_H}, 0, 0, 4, nullptr);
    }
    return 0;
}

class DxFrameProbe : public TestContextClock {
protected:
    // The art goes into an archive of the suite's own (on the default
    // context, as archives must be opened).
    static void SetUpTestSuite() {
        s_archive = TestArchiveOpenDefault(L"frameprobe.dat");
        std::vector<uint32_t> art(ART_W * ART_H);
        for (uint32_t y = 0; y < ART_H; ++y)
            for (uint32_t x = 0; x < ART_W; ++x)
                art[y * ART_W + x] = ArtTexel(x, y);
        const uint8_t* level = (const uint8_t*)art.data();
        GrImageBytes file;
        s_artStored = s_archive &&
                      GrImageSaveToMemory(&file, "tga", &level, nullptr, GR_FORMAT_ARGB8888, Coord2u{ART_W, ART_H}, 1) &&
                      TestArchiveStore(s_archive, ART_ID, file.Ptr(), file.Count());
        s_artName = TestArchiveIdName(ART_ID);
    }
    static void TearDownTestSuite() {
        if (s_archive)
            TestArchiveCloseDefault(s_archive);
        s_archive = nullptr;
    }
    static inline HArchive s_archive = nullptr;
    static inline bool s_artStored = false;
};

TEST_F(DxFrameProbe, AFrameCoversExactlyItsPixelsAt640By480) {
    const uint32_t w = 640, h = 480;
    HGrDevice device = DxWindowedDevice(w, h);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    ASSERT_TRUE(GrDeviceValidate(device));
    s_fill = GrBuildColorMaterialDefault(FILL);

    FrameFontReset();
    FrameKeyReset();
    FrameMouseReset();
    FrameStartOn(device, false);
    FrameWindowSize(w, h);
    // Below 792 x 536 a pixel is more than a unit: the frame is placed in pixels.
    const float px = FrameGetPixelSize();
    EXPECT_FLOAT_EQ(px, 792.0f / 640);
    FrameId frame = FrameCreate(0, 0, 0, FillProc, 0, nullptr);
    FrameSetRect(frame, Vec2{100 * px, 100 * px}, Vec2{200 * px, 100 * px});

    std::vector<uint32_t> pixels(w * h);
    for (int pass = 0; pass < 3; ++pass) {
        FrameUpdatePass(16);
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
        GrDeviceClear(device, 3, &BACKGROUND);
        FrameCacheDraw(0.016f);
        if (pass == 2) {
            ASSERT_TRUE(GrDeviceReadPixels(device, 0, w, h, pixels.data()));
        }
        GrDeviceEndFrame(device);
    }
    unsigned filled = 0;
    for (uint32_t p : pixels)
        filled += NearFill(p);

    // Rows are read from the top; the frame's bottom edge is 100 pixels up.
    auto at = [&](uint32_t x, uint32_t yUp) { return pixels[(h - 1 - yUp) * w + x] | 0xFF000000; };
    unsigned wrongInside = 0, wrongOutside = 0;
    for (uint32_t y = 95; y < 205; ++y) {
        for (uint32_t x = 95; x < 305; ++x) {
            bool inside = x >= 100 && x < 300 && y >= 100 && y < 200;
            uint32_t p = at(x, y);
            if (inside && !NearFill(p))
                ++wrongInside;
            if (!inside && p != BACKGROUND)
                ++wrongOutside;
        }
    }
    EXPECT_EQ(filled, 20000u);
    EXPECT_EQ(wrongInside, 0u) << std::hex << at(100, 100) << " " << at(299, 199);
    EXPECT_EQ(wrongOutside, 0u) << std::hex << at(99, 99) << " " << at(300, 200);

    FrameShutdown();
    FrameReleaseIds();
    FrameCacheReset();
    HandleClose(s_fill);
    s_fill = nullptr;
    GrDeviceFlush(device);
    HandleClose(device);
}

// Disabled: it finds a fault not yet mended.  An art quad drawn at the art's
// own size shows its top-left corner texel on its top-left pixel, but the
// other three corner pixels show the texel inside their corner texel (62 for
// 63 across, row 30 for 31 down), and from the middle on every pixel takes
// its colour from the texel before it.  Direct3D 9 samples a pixel at its
// top-left corner, and the half-texel inset of the art's coordinates puts
// the corner texels' centres on the quad's corners: only the top-left
// corner is a sample point.  The inset and the pixel offset have to be
// decided together (frame transform or back-end projection).
TEST_F(DxFrameProbe, DISABLED_AnArtQuadShowsItsCornerTexelsOnItsCornerPixels) {
    ASSERT_TRUE(s_artStored);
    const uint32_t w = 640, h = 480;
    HGrDevice device = DxWindowedDevice(w, h);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    EXPECT_TRUE(GrDeviceValidate(device));
    FrameFontReset();
    FrameKeyReset();
    FrameMouseReset();
    FrameStartOn(device, false);
    FrameWindowSize(w, h);
    const float px = FrameGetPixelSize();
    FrameId frame = FrameCreate(0, 0, 0, ArtProc, 0, nullptr);
    FrameSetRect(frame, Vec2{100 * px, 100 * px}, Vec2{ART_W * px, ART_H * px});

    // Rows are read from the top; the frame's bottom edge is 100 pixels up,
    // its top row shows the art's top row.
    std::vector<uint32_t> pixels(w * h);
    auto at = [&](uint32_t x, uint32_t yUp) { return pixels[(h - 1 - yUp) * w + x] | 0xFF000000u; };
    const uint32_t topLeft = ArtTexel(0, 0);
    // The art is read in the background: passes until it shows.
    for (int pass = 0; pass < 100; ++pass) {
        FrameUpdatePass(16);
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
        GrDeviceClear(device, 3, &BACKGROUND);
        FrameCacheDraw(0.016f);
        ASSERT_TRUE(GrDeviceReadPixels(device, 0, w, h, pixels.data()));
        GrDeviceEndFrame(device);
        if (at(100, 100 + ART_H - 1) == topLeft)
            break;
    }
    EXPECT_EQ(at(100, 100 + ART_H - 1), ArtTexel(0, 0));
    EXPECT_EQ(at(100 + ART_W - 1, 100 + ART_H - 1), ArtTexel(ART_W - 1, 0));
    EXPECT_EQ(at(100, 100), ArtTexel(0, ART_H - 1));
    EXPECT_EQ(at(100 + ART_W - 1, 100), ArtTexel(ART_W - 1, ART_H - 1));
    EXPECT_EQ(at(99, 100), BACKGROUND);
    EXPECT_EQ(at(100 + ART_W, 100 + ART_H - 1), BACKGROUND);

    FrameShutdown();
    FrameReleaseIds();
    FrameCacheReset();
    FrameReleaseModelCache();
    GrDeviceFlush(device);
    HandleClose(device);
}

}  // namespace dx9frameprobe_test
