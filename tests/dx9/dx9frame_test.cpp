// Frame state on Wine's device: clears read back exactly, the viewport,
// clip planes and haze values, render targets with their depth surfaces,
// copying the frame into a texture, read-back failures (proxy) and the
// golden-image comparison.
#include "dx9golden.h"
#include "dx9harness.h"

#include <string.h>

namespace dx9frame {

// Every record list and read-back below goes to this one device id, so destroying it once leaves
// nothing of the suite behind on the device side.
constexpr DdiId DEV = 1;
// Masks off the alpha byte, so 0xFF336699 and 0x00336699 compare as the same colour.
constexpr uint32_t RGB = 0xFFFFFF;

// Runs a list holding a single clear record and hands back the run's result, so a caller can
// assert on it or provoke a refusal.
uint32_t Clear(uint32_t flags, uint32_t color) {
    DxRecords records;
    auto& cmd = records.Add<DdiCmdClear>(DDI_CMD_CLEAR);
    cmd.flags = flags;
    cmd.color = color;
    return records.Run(DEV);
}

// The rows of a read-back whose every pixel has this colour.
uint32_t RowsOf(const DxReadBack& read, uint32_t color, uint32_t* first) {
    // Matching rows need not touch each other: the count covers the whole picture, while first
    // keeps the topmost one. It stays 0xFFFFFFFF when no row matches, which cannot be mistaken for
    // row 0.
    uint32_t rows = 0;
    *first = 0xFFFFFFFF;
    for (uint32_t y = 0; y < read.height; ++y) {
        bool all = true;
        // One differing pixel settles the row, so the scan stops there.
        for (uint32_t x = 0; x < read.width && all; ++x)
            all = (read.At(x, y) & RGB) == (color & RGB);
        if (all) {
            *first = *first == 0xFFFFFFFF ? y : *first;
            ++rows;
        }
    }
    return rows;
}

// A render-target texture of the fixture core.
void AddTarget(DdiId id, uint32_t cx, uint32_t cy) {
    // The last argument is what sets these apart from textures 23 and 32, which are added without
    // it and must be refused as targets.
    DxTestAddTexture(id, cx, cy, {GR_FORMAT_ARGB8888}, 1, DX_TEX_RENDER_TARGET);
}

class DxFrame : public DxTest {
protected:
    // GoogleTest calls this once after the suite's last test, not between tests.
    static void TearDownTestSuite() { DxTestDestroy(DEV); }
    void SetUp() override {
        DxTest::SetUp();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test gets as
        // far as using a null context.
        ASSERT_EQ(DxTestShareWindowed(DEV, 800, 600), DDI_OK);
        context = IDxGetContext(DEV);
        ASSERT_TRUE(context && context->device);
        // The row counts, viewport sizes and copy sizes in the tests are literal numbers that hold
        // only for an 800 x 600 back buffer.
        ASSERT_EQ(context->backBufferCx, 800u);
        ASSERT_EQ(context->backBufferCy, 600u);
    }
    // Fetched anew for each test; a test that destroys and remakes the device has to fetch it
    // again itself.
    DxDeviceContext* context = nullptr;
};

TEST_F(DxFrame, AClearReadsBackExactlyAndAHalfHeightViewportColoursTheUpperRows) {
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF336699), DDI_OK);
    DxReadBack read = DxTestReadPixels(DEV, 800, 600);
    ASSERT_EQ(read.result, DDI_OK);
    ASSERT_TRUE(read.hadPixels);
    EXPECT_EQ(read.sourceFormat, (uint32_t)GR_FORMAT_ARGB8888);
    uint32_t first;
    EXPECT_EQ(RowsOf(read, 0xFF336699, &first), 600u);

    // y runs upwards in the fractions: (0, 0.5, 1, 1) is the upper half.
    ASSERT_EQ(DxTestSetViewport(DEV, 0, 0.5f, 1, 1), DDI_OK);
    // A Direct3D clear without rectangles is confined to the viewport, so rows 0 to 299 turn green
    // and rows 300 to 599 must keep the first colour.
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFF00C000), DDI_OK);
    read = DxTestReadPixels(DEV, 800, 600);
    EXPECT_EQ(RowsOf(read, 0xFF00C000, &first), 300u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(RowsOf(read, 0xFF336699, &first), 300u);
    EXPECT_EQ(first, 300u);
}

TEST(DxViewport, FractionsBecomeWholePixelsAndStayInsideTheTarget) {
    // The fractions are left, bottom, right, top, while the expected pixels count from the top.
    // For 0.25, 0.25, 0.75, 0.75 that gives x = 0.25 * 800 = 200, y = (1 - 0.75) * 600 = 150, and
    // a size of 400 x 300.
    struct Case {
        float f[4];
        uint32_t x, y, cx, cy;
    } cases[] = {
        {{0, 0, 1, 1}, 0, 0, 800, 600},
        {{0, 0.5f, 1, 1}, 0, 0, 800, 300},
        {{0, 0, 1, 0.5f}, 0, 300, 800, 300},
        {{0.25f, 0.25f, 0.75f, 0.75f}, 200, 150, 400, 300},
        {{0.1f, 0, 0.2f, 1}, 80, 0, 80, 600},
        // Reported by the core and sent on: clamped here.
        {{-0.5f, -1, 2, 3}, 0, 0, 800, 600},
        {{0.6f, 0.6f, 0.4f, 0.4f}, 480, 240, 0, 0},
    };
    for (const Case& c : cases) {
        D3DVIEWPORT9 v = IDxViewportRect(c.f, 800, 600);
        EXPECT_EQ(v.X, c.x) << c.f[0] << " " << c.f[1] << " " << c.f[2] << " " << c.f[3];
        EXPECT_EQ(v.Y, c.y) << c.f[1];
        EXPECT_EQ(v.Width, c.cx) << c.f[0];
        // Width and Height are unsigned, so the inverted last case must come out as 0; a plain 320
        // - 480 would wrap to a huge width.
        EXPECT_EQ(v.Height, c.cy) << c.f[1];
    }
}

TEST_F(DxFrame, ClipPlanesAndHazeValues) {
    context->adapter.compatFlags &= ~COMPAT_EMULATE_CLIP_PLANES;
    DxRecords records;
    // The record's size covers the fixed part plus two planes, which lie directly behind it; the
    // memcpy to &cmd + 1 relies on that room.
    auto& cmd = records.Add<DdiCmdSetClipPlanes>(DDI_CMD_SET_CLIP_PLANES, sizeof(DdiCmdSetClipPlanes) + 2 * sizeof(DdiPlane));
    cmd.applyNow = 1;
    cmd.count = 2;
    DdiPlane planes[2] = {{1, 0, 0, -2}, {0, 1, 0, 3}};
    memcpy(&cmd + 1, planes, sizeof(planes));
    ASSERT_EQ(records.Run(DEV), DDI_OK);
    float got[4];
    // Index 1 is the second plane, 0, 1, 0, 3, so both the order of the planes and their contents
    // are checked.
    ASSERT_EQ(context->device->GetClipPlane(1, got), D3D_OK);
    EXPECT_EQ(got[1], 1);
    EXPECT_EQ(got[3], 3);
    DWORD enable = 0;
    context->device->GetRenderState(D3DRS_CLIPPLANEENABLE, &enable);
    // The render state has one bit per plane, so two planes give binary 11, whereas
    // context->clipPlanes holds the count 2.
    EXPECT_EQ(enable, 3u);
    EXPECT_EQ(context->clipPlanes, 2u);
    EXPECT_EQ(context->frustum, DDI_INVALID_ID);

    // Through a matrix the planes are row vectors times it; the frustum is kept.
    const float scale[4][4] = {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    IDxSetClipPlanesForFrustum(context, scale, 12);
    context->device->GetClipPlane(0, got);
    // Plane 0 is 1, 0, 0, -2; the matrix doubles only the x component, giving 2, 0, 0, -2.
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[3], -2);
    EXPECT_EQ(context->frustum, 12u);

    // A count past the record's end is refused unread.
    DxRecords overrun;
    auto& bad = overrun.Add<DdiCmdSetClipPlanes>(DDI_CMD_SET_CLIP_PLANES, sizeof(DdiCmdSetClipPlanes) + sizeof(DdiPlane));
    // The record has room for a single plane, so the count has to be checked against the record's
    // size and not taken at its word.
    bad.count = 1000;
    EXPECT_EQ(overrun.Run(DEV), DDI_ERR_BAD_COMMAND);
    // The earlier count survives, so the refused record left the stored planes' number alone.
    EXPECT_EQ(context->planeCount, 2u);

    struct Haze {
        float nearDist, farDist;
        bool on;
    } hazes[] = {{10, 110, true}, {10, 0, false}, {50, 20, false}, {30, 30, false}};
    // Haze is on only when the far distance exceeds the near one. Equal distances, as in 30 and
    // 30, would make the 1 / (far - near) scale a division by zero.
    for (const Haze& h : hazes) {
        DxRecords haze;
        auto& c = haze.Add<DdiCmdSetHaze>(DDI_CMD_SET_HAZE);
        c.color = 0xFF3366FF;
        c.nearDist = h.nearDist;
        c.farDist = h.farDist;
        ASSERT_EQ(haze.Run(DEV), DDI_OK);
        EXPECT_EQ(context->hazeEnabled != 0, h.on) << h.nearDist << " " << h.farDist;
    }
    DxRecords haze;
    auto& c = haze.Add<DdiCmdSetHaze>(DDI_CMD_SET_HAZE);
    c.color = 0xFF3366FF;
    c.nearDist = 10;
    c.farDist = 110;
    haze.Run(DEV);
    // With near 10 and far 110 the scale is 1 / 100 = 0.01 and the offset 110 / 100 = 1.1, so 1.1
    // - 0.01 * distance falls from 1 at the near distance to 0 at the far one.
    EXPECT_FLOAT_EQ(context->hazeParams[2], 0.01f);
    EXPECT_FLOAT_EQ(context->hazeParams[3], 1.1f);
    // Red comes first: 0x33 is 51, and 51 / 255 = 0.2; index 2 is blue, 0xFF, hence 1.
    EXPECT_FLOAT_EQ(context->hazeColor[0], 0.2f);
    EXPECT_FLOAT_EQ(context->hazeColor[2], 1.0f);

    DxRecords height;
    auto& h = height.Add<DdiCmdSetHazeHeight>(DDI_CMD_SET_HAZE_HEIGHT);
    h.heightA = 2;
    h.heightB = 6;
    height.Run(DEV);
    EXPECT_TRUE(context->hazeHeightEnabled);
    EXPECT_FLOAT_EQ(context->hazeHeightParams[1], 0.125f);
    EXPECT_FLOAT_EQ(context->hazeHeightParams[3], 1.5f);
    context->adapter.compatFlags |= COMPAT_NO_HAZE_HEIGHT;
    // h refers to the record inside the list, so changing it and running the list again sends the
    // same command with the new height.
    h.heightB = 1;
    height.Run(DEV);
    EXPECT_TRUE(context->hazeHeightEnabled);
}

TEST_F(DxFrame, RenderTargetsTakeADepthSurfaceThatGrowsToTheLargestNeed) {
    AddTarget(20, 1024, 1024);
    AddTarget(21, 512, 2048);
    AddTarget(22, 256, 256);
    DxTestAddTexture(23, 64, 64, {GR_FORMAT_ARGB8888});

    ASSERT_EQ(DxTestSetRenderTarget(DEV, 20), DDI_OK);
    EXPECT_EQ(context->devRenderTarget, 20u);
    EXPECT_EQ(context->rtDepthCx, 1024u);
    EXPECT_EQ(context->rtDepthCy, 1024u);
    ASSERT_EQ(DxTestSetRenderTarget(DEV, 21), DDI_OK);
    // Each axis grows by itself: the width stays at 1024 from target 20 and the height rises to
    // 2048 for target 21, so the one surface now fits both.
    EXPECT_EQ(context->rtDepthCx, 1024u);
    EXPECT_EQ(context->rtDepthCy, 2048u);
    // Kept only to compare addresses later; no reference is taken, so it must not be released.
    IDirect3DSurface9* grown = context->rtDepth;

    // One that fits the back buffer shares the device's own depth surface.
    ASSERT_EQ(DxTestSetRenderTarget(DEV, 22), DDI_OK);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(context->device->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(depth, context->heldDepth);
    // GetDepthStencilSurface adds a reference, which has to be given back or the surface would
    // outlive its device's cleanup.
    depth->Release();
    // Binding the small target leaves the larger surface in place, ready for the next big one.
    EXPECT_EQ(context->rtDepth, grown);

    // Its pixels read back through the texture's system-memory copy.
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0x80112233), DDI_OK);
    DxReadBack read = DxTestReadPixels(DEV, 256, 256);
    ASSERT_EQ(read.result, DDI_OK);
    ASSERT_TRUE(read.hadPixels);
    EXPECT_EQ(read.width, 256u);
    // Alpha is compared here too, unlike in RowsOf, so 0x80 has to survive the trip.
    EXPECT_EQ(read.At(0, 0), 0x80112233u);
    EXPECT_EQ(read.At(255, 255), 0x80112233u);

    // Without a depth buffer a depth clear is a caller's fault.
    ASSERT_EQ(DxTestSetRenderTarget(DEV, 22, false), DDI_OK);
    EXPECT_TRUE(context->depthDisabled);
    EXPECT_ASSERTION(Clear(DDI_CLEAR_DEPTH, 0), "!context->depthDisabled");

    // A texture that is no render target is refused and changes nothing.
    EXPECT_EQ(DxTestSetRenderTarget(DEV, 23), DDI_ERR_FAILED);
    // The refused switch leaves target 22 bound, not the back buffer.
    EXPECT_EQ(context->devRenderTarget, 22u);

    ASSERT_EQ(DxTestSetRenderTarget(DEV, DDI_INVALID_ID), DDI_OK);
    EXPECT_EQ(context->devRenderTarget, DDI_INVALID_ID);
    EXPECT_FALSE(context->depthDisabled);
    // Direct3D 9 resets the viewport to the whole target when the target changes, so it must go
    // from 256 x 256 back to the full frame.
    D3DVIEWPORT9 viewport;
    context->device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 800u);
    EXPECT_EQ(viewport.Height, 600u);
}

TEST_F(DxFrame, CopyFrameIntoATextureOfTheBackBuffersSizeOnly) {
    AddTarget(30, 800, 600);
    AddTarget(31, 256, 256);
    // Texture 32 has the right size but is no render target, and 31 is a render target of the
    // wrong size, so each refusal has a single cause.
    DxTestAddTexture(32, 800, 600, {GR_FORMAT_ARGB8888});
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFF336699), DDI_OK);
    // The off-centre quad makes a shifted or flipped copy differ, which a plain clear would not
    // show.
    DxTestDrawQuad(context, 100, 50, 300, 450, 0, 0, 1, 1, 0xFFC08040, false);
    DxReadBack back = DxTestReadPixels(DEV, 800, 600);
    ASSERT_TRUE(back.hadPixels);

    auto copy = [](DdiId texture) {
        DxRecords records;
        records.Add<DdiCmdCopyFrameToTexture>(DDI_CMD_COPY_FRAME_TO_TEXTURE).texture = texture;
        return records.Run(DEV);
    };
    ASSERT_EQ(copy(30), DDI_OK);
    // Binding the copy as the render target lets the same read-back helper fetch its pixels.
    ASSERT_EQ(DxTestSetRenderTarget(DEV, 30), DDI_OK);
    DxReadBack copied = DxTestReadPixels(DEV, 800, 600);
    ASSERT_TRUE(copied.hadPixels);
    // Must hold before the loop, which indexes both pictures by the same i.
    ASSERT_EQ(copied.pixels.size(), back.pixels.size());
    size_t differ = 0;
    for (size_t i = 0; i < back.pixels.size(); ++i)
        differ += (back.pixels[i] & RGB) != (copied.pixels[i] & RGB);
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(copied.At(200, 100) & RGB, 0xC08040u);
    ASSERT_EQ(DxTestSetRenderTarget(DEV, DDI_INVALID_ID), DDI_OK);

    // Too small, not a render target, or a copy that fails: 7, never success.
    EXPECT_EQ(copy(31), DDI_ERR_FAILED);
    EXPECT_EQ(copy(32), DDI_ERR_FAILED);
}

TEST_F(DxFrame, AFailedReadBackGivesTheCoreNoPixels) {
    // The fixture's device was made before the proxy existed. It has to go first, and the proxy
    // must be installed before the new device is made, for calls to pass through it.
    DxTestDestroy(DEV);
    DxProxy proxy;
    proxy.logAll = false;
    DxProxyInstall(&proxy);
    ASSERT_EQ(DxTestMakeWindowed(DEV, 800, 600), DDI_OK);
    context = IDxGetContext(DEV);
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFF336699), DDI_OK);
    // A read-back that works through the proxy shows that the next failure comes from the armed
    // flag.
    ASSERT_TRUE(DxTestReadPixels(DEV, 800, 600).hadPixels);
    proxy.failRenderTargetData = 1;
    DxReadBack read = DxTestReadPixels(DEV, 800, 600);
    EXPECT_EQ(read.result, DDI_ERR_FAILED);
    EXPECT_FALSE(read.hadPixels);
    // The back buffer's format is still reported when its copy fails; for a render target, further
    // down, the field stays 0xFFFFFFFF instead.
    EXPECT_EQ(read.sourceFormat, (uint32_t)GR_FORMAT_ARGB8888);

    // A copy into a texture that fails in the driver is not a copy.
    AddTarget(30, 800, 600);
    proxy.failStretchRect = 1;
    DxRecords copy;
    copy.Add<DdiCmdCopyFrameToTexture>(DDI_CMD_COPY_FRAME_TO_TEXTURE).texture = 30;
    EXPECT_EQ(copy.Run(DEV), DDI_ERR_FAILED);

    // A render target's copy that the driver refuses: 7 and no callback.
    ASSERT_EQ(DxTestSetRenderTarget(DEV, 30), DDI_OK);
    proxy.failRenderTargetData = 1;
    read = DxTestReadPixels(DEV, 800, 600);
    EXPECT_EQ(read.result, DDI_ERR_FAILED);
    EXPECT_EQ(read.sourceFormat, 0xFFFFFFFFu);
}

TEST(DxGolden, TheComparisonsLimits) {
    constexpr uint32_t count = DX_GOLDEN_SIZE * DX_GOLDEN_SIZE;
    std::vector<uint32_t> expected(count, 0xFF808080);
    // With 256 x 256 = 65536 pixels, count / 200 is 327 and count / 10000 is 6. So 327 pixels off
    // by 20 pass and 328 fail, while 6 pixels off by 100 pass and 7 fail.
    struct Case {
        uint32_t pixels;       // pixels changed
        uint32_t delta;        // added to their green channel
        bool accepted;
    } cases[] = {
        {count, 3, true},            // within the tolerance everywhere
        {count / 200, 20, true},     // 0.5 % beyond
        {count / 200 + 1, 20, false},
        {1, 64, true},
        {count / 10000, 100, true},  // a pixel in 10,000 flipped whole
        {count / 10000 + 1, 100, false},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> actual = expected;
        // Spreads the changes evenly: 327 pixels are 200 apart, the last at 65200, so none is hit
        // twice or lies outside. The largest delta gives 128 + 100 = 228, so green never carries
        // into red.
        for (uint32_t i = 0; i < c.pixels; ++i)
            actual[i * (count / c.pixels)] += c.delta << 8;
        DxGoldenStats stats = DxGoldenDiff(actual.data(), expected.data(), count);
        EXPECT_EQ(DxGoldenAccepts(stats, count), c.accepted) << c.pixels << " pixels off by " << c.delta;
    }
    // Alpha does not count.
    std::vector<uint32_t> clear(count, 0x00808080);
    // Every alpha differs by 255 here, yet the largest difference must be 0.
    EXPECT_EQ(DxGoldenDiff(clear.data(), expected.data(), count).largest, 0u);
}

// The 256 x 256 corner of a frame: textured quads of two formats, point
// sampled and magnified, over coloured quads.
std::vector<uint32_t> DrawGoldenScene(DxDeviceContext* context) {
    DxTestAddTexture(40, 16, 16, {GR_FORMAT_ARGB8888});
    DxTestAddTexture(41, 16, 16, {GR_FORMAT_ARGB4444});
    // GoogleTest's ASSERT macros need a void function, so this helper uses EXPECT and reports a
    // missing picture as an empty vector.
    EXPECT_EQ(Clear(DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF203040), DDI_OK);
    DxTestDrawQuad(context, 0, 128, 128, 256, 0, 0, 1, 1, 0xFFE0A020, false);
    DxTestDrawQuad(context, 160, 160, 224, 224, 0, 0, 1, 1, 0xFF2080E0, false);
    DdiId ids[1] = {40};
    IDxTextureBind(context, 1, ids, 1);
    // 16 texels across 128 pixels make each texel an 8 x 8 block.
    DxTestDrawQuad(context, 0, 0, 128, 128);
    ids[0] = 41;
    IDxTextureBind(context, 1, ids, 1);
    // The u coordinate runs from 1 to 0, so this texture appears mirrored left to right.
    DxTestDrawQuad(context, 128, 0, 256, 128, 1, 0, 0, 1);
    IDxTextureUnbindAll(context);
    DxReadBack read = DxTestReadPixels(DEV, 800, 600);
    std::vector<uint32_t> corner(DX_GOLDEN_SIZE * DX_GOLDEN_SIZE);
    if (!read.hadPixels)
        return {};
    // Copied row by row because the strides differ: row y starts at y * 800 in the frame but at y
    // * 256 in the corner.
    for (uint32_t y = 0; y < DX_GOLDEN_SIZE; ++y)
        memcpy(&corner[y * DX_GOLDEN_SIZE], &read.pixels[(size_t)y * read.width], DX_GOLDEN_SIZE * 4);
    return corner;
}

TEST_F(DxFrame, GoldenTexturedQuads) {
    std::vector<uint32_t> corner = DrawGoldenScene(context);
    // Stops the test on an empty vector before its data is compared.
    ASSERT_EQ(corner.size(), DX_GOLDEN_SIZE * DX_GOLDEN_SIZE);
    EXPECT_TRUE(DxGoldenMatch("dx9_textured_quads", corner.data()));
}

TEST_F(DxFrame, AMismatchLeavesTheThreeImages) {
    // In update mode the spoiled picture made below must not reach the comparison, where it could
    // be taken for the new golden image.
    if (getenv("VX_GOLDEN_UPDATE"))
        GTEST_SKIP() << "golden images are being written";
    std::vector<uint32_t> corner = DrawGoldenScene(context);
    ASSERT_EQ(corner.size(), DX_GOLDEN_SIZE * DX_GOLDEN_SIZE);
    // Inverts the top 8 rows, 2048 of 65536 pixels or about 3.1 %, far above the 0.5 % share tried
    // in the limits test.
    for (uint32_t i = 0; i < DX_GOLDEN_SIZE * 8; ++i)
        corner[i] ^= 0x00FFFFFF;
    std::wstring base = TestDataDir() + L"dx9_textured_quads";
    // Images left by an earlier run would satisfy the existence checks at the end, so they are
    // deleted first; a file that is not there does no harm.
    for (const wchar_t* suffix : {L".actual.bmp", L".expected.bmp", L".diff.bmp"})
        DeleteFileW((base + suffix).c_str());
    EXPECT_FALSE(DxGoldenMatch("dx9_textured_quads", corner.data()));
    for (const wchar_t* suffix : {L".actual.bmp", L".expected.bmp", L".diff.bmp"})
        EXPECT_NE(GetFileAttributesW((base + suffix).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace dx9frame
