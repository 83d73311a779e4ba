// Frames drawn through the whole chain under Wine: frame content, the render
// cache, the graphics core and the Direct3D 9 back end.  A frame's pixels
// are exactly its rectangle: the viewport of each pass is the rectangle its
// layers were projected against, so nothing is drawn shrunk into another.
#include "dx9golden.h"
#include "vxtest.h"

#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/framedrawint.h"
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

// Art of 64 x 32 with a colour of its own in every texel, and a 32 x 32
// checkerboard of single texels.
constexpr uint32_t ART_ID = 4801, CHECKER_ID = 4802;
constexpr uint32_t ART_W = 64, ART_H = 32, CHECKER = 32;
uint32_t ArtTexel(uint32_t x, uint32_t y) {
    return 0xFF000000u | (x * 4 + 2) << 16 | (y * 8 + 4) << 8 | (((x + y) * 2 + 1) & 0xFF);
}
uint32_t CheckerTexel(uint32_t x, uint32_t y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; }

// Draws one art file 1:1 at (100, 100) pixels, its whole source.
struct ArtDraw {
    std::wstring name;
    uint32_t     w, h;
};
ArtDraw s_draw;

int32_t ArtProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (p->layerFlags & (1u << 4))
            FrameAddArt(hdr->frameId, p->client, s_draw.name.c_str(), Coord2u{s_draw.w, s_draw.h}, Vec2{0, 0},
                        Vec2{(float)s_draw.w, (float)s_draw.h}, 0, 0, 4, nullptr);
    }
    return 0;
}

class DxFrameProbe : public TestContextClock {
protected:
    // The art goes into an archive of the suite's own (on the default
    // context, as archives must be opened).
    static void SetUpTestSuite() {
        s_archive = TestArchiveOpenDefault(L"frameprobe.dat");
        s_artStored = Store(ART_ID, ART_W, ART_H, ArtTexel) && Store(CHECKER_ID, CHECKER, CHECKER, CheckerTexel);
    }
    static bool Store(uint32_t id, uint32_t w, uint32_t h, uint32_t (*texel)(uint32_t, uint32_t)) {
        std::vector<uint32_t> art(w * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                art[y * w + x] = texel(x, y);
        const uint8_t* level = (const uint8_t*)art.data();
        GrImageBytes file;
        return s_archive && GrImageSaveToMemory(&file, "tga", &level, nullptr, GR_FORMAT_ARGB8888, Coord2u{w, h}, 1) &&
               TestArchiveStore(s_archive, id, file.Ptr(), file.Count());
    }
    // The 640 x 480 screen (rows from the top) once the art of `id` shows
    // its top-left texel at its top-left pixel; empty without a device.
    static std::vector<uint32_t> DrawArt(uint32_t id, uint32_t w, uint32_t h, uint32_t topLeft) {
        const uint32_t sw = 640, sh = 480;
        std::vector<uint32_t> pixels;
        HGrDevice device = DxWindowedDevice(sw, sh);
        if (!device)
            return pixels;
        EXPECT_TRUE(GrDeviceValidate(device));
        s_draw = ArtDraw{TestArchiveIdName(id), w, h};
        DxFrameStart(device, sw, sh);
        const float px = FrameGetPixelSize();
        FrameId frame = FrameCreate(0, 0, 0, ArtProc, 0, nullptr);
        FrameSetRect(frame, Vec2{100 * px, 100 * px}, Vec2{(float)w * px, (float)h * px});
        pixels.resize(sw * sh);
        // The art is read in the background: passes until it shows.
        for (int pass = 0; pass < 100; ++pass) {
            EXPECT_TRUE(DxFrameDrawPass(device, BACKGROUND, sw, sh, pixels.data()));
            if ((pixels[(sh - 1 - (100 + h - 1)) * sw + 100] | 0xFF000000u) == topLeft)
                break;
        }
        FrameShutdown();
        FrameReleaseIds();
        FrameCacheReset();
        FrameReleaseModelCache();
        GrDeviceFlush(device);
        HandleClose(device);
        return pixels;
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

    DxFrameStart(device, w, h);
    // Below 792 x 536 a pixel is more than a unit: the frame is placed in pixels.
    const float px = FrameGetPixelSize();
    EXPECT_FLOAT_EQ(px, 792.0f / 640);
    FrameId frame = FrameCreate(0, 0, 0, FillProc, 0, nullptr);
    FrameSetRect(frame, Vec2{100 * px, 100 * px}, Vec2{200 * px, 100 * px});

    std::vector<uint32_t> pixels(w * h);
    for (int pass = 0; pass < 3; ++pass)
        ASSERT_TRUE(DxFrameDrawPass(device, BACKGROUND, w, h, pass == 2 ? pixels.data() : nullptr));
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

// An art quad drawn at the art's own size shows each corner texel on its
// corner pixel and nothing beyond: the back end's half-pixel offset puts
// every pixel centre on a texel centre.
TEST_F(DxFrameProbe, AnArtQuadShowsItsCornerTexelsOnItsCornerPixels) {
    ASSERT_TRUE(s_artStored);
    const std::vector<uint32_t> pixels = DrawArt(ART_ID, ART_W, ART_H, ArtTexel(0, 0));
    if (pixels.empty())
        GTEST_SKIP() << "no Direct3D 9 device here";
    const uint32_t w = 640, h = 480;
    // Rows are read from the top; the frame's bottom edge is 100 pixels up,
    // its top row shows the art's top row.
    auto at = [&](uint32_t x, uint32_t yUp) { return pixels[(h - 1 - yUp) * w + x] | 0xFF000000u; };
    EXPECT_EQ(at(100, 100 + ART_H - 1), ArtTexel(0, 0));
    EXPECT_EQ(at(100 + ART_W - 1, 100 + ART_H - 1), ArtTexel(ART_W - 1, 0));
    EXPECT_EQ(at(100, 100), ArtTexel(0, ART_H - 1));
    EXPECT_EQ(at(100 + ART_W - 1, 100), ArtTexel(ART_W - 1, ART_H - 1));
    EXPECT_EQ(at(99, 100), BACKGROUND);
    EXPECT_EQ(at(100 + ART_W, 100 + ART_H - 1), BACKGROUND);
}

// A checkerboard of single texels drawn 1:1 reads back exactly: any
// half-texel shift would mix neighbours into greys.
TEST_F(DxFrameProbe, AOnePixelCheckerboardReadsBackExactly) {
    ASSERT_TRUE(s_artStored);
    const std::vector<uint32_t> pixels = DrawArt(CHECKER_ID, CHECKER, CHECKER, CheckerTexel(0, 0));
    if (pixels.empty())
        GTEST_SKIP() << "no Direct3D 9 device here";
    const uint32_t w = 640, h = 480;
    unsigned wrong = 0;
    uint32_t firstX = 0, firstY = 0, firstGot = 0;
    for (uint32_t y = 0; y < CHECKER; ++y) {
        for (uint32_t x = 0; x < CHECKER; ++x) {
            // Texel row y is the y-th screen row from the art's top.
            const uint32_t got = pixels[(h - 1 - (100 + CHECKER - 1 - y)) * w + 100 + x] | 0xFF000000u;
            if (got != CheckerTexel(x, y) && !wrong++) {
                firstX = x;
                firstY = y;
                firstGot = got;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "first at texel " << firstX << "," << firstY << ": " << std::hex << firstGot;
}

}  // namespace dx9frameprobe_test
