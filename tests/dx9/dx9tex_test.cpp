// Device textures on Wine's device: every format the device takes uploaded,
// drawn and read back; format choice and fall-backs (proxy); binds and their
// Direct3D calls; preloads, rectangle updates, detail levels, resets; the
// byte estimates and the memory budget; cursor art larger than the cursor.
#include "dx9harness.h"

#include "engine/gr/grtex.h"
#include "engine/gr/img/imgblt.h"

#include <string.h>

namespace dx9tex {

constexpr DdiId DEV = 1;

class DxTex : public DxTest {
protected:
    static void TearDownTestSuite() { DxTestDestroy(DEV); }
    void SetUp() override {
        DxTest::SetUp();
        proxy.logAll = false;
        DxProxyInstall(&proxy);
        ASSERT_EQ(DxTestShareWindowed(DEV, 640, 480), DDI_OK);
        context = IDxGetContext(DEV);
        ASSERT_TRUE(context && context->device && context->textures);
        set = context->textures;
    }
    DxTexture* Object(DdiId id) { return id < set->array.Count() ? set->array[id] : nullptr; }
    void Bind(std::vector<DdiId> ids, float priority = 0) {
        IDxTextureBind(context, (uint32_t)ids.size(), ids.data(), priority);
    }
    std::string Binds() {
        std::string out;
        for (const std::string& line : proxy.binds)
            out += (out.empty() ? "" : ";") + line;
        proxy.binds.clear();
        return out;
    }
    std::string Calls(const char* prefix) {
        std::string out;
        for (const std::string& line : core->textureCalls)
            if (!line.compare(0, strlen(prefix), prefix))
                out += (out.empty() ? "" : ";") + line;
        return out;
    }
    // Re-creates the device so the next format check sees the proxy's refusals.
    void Recreate() {
        DxTestDestroy(DEV);
        ASSERT_EQ(DxTestMakeWindowed(DEV, 640, 480), DDI_OK);
        context = IDxGetContext(DEV);
        set = context->textures;
    }

    DxProxy proxy;
    DxDeviceContext* context = nullptr;
    DxTextureSet* set = nullptr;
};

// What the device shows of the 16 x 16 pattern stored in a format: the
// core's blit into that format, read back as ARGB 8888 the way Direct3D
// reads the channels the case compares.
std::vector<uint32_t> Stored(GrFormat format) {
    std::vector<uint32_t> pattern(16 * 16), out(16 * 16);
    for (uint32_t i = 0; i < 16 * 16; ++i)
        pattern[i] = DxTestPattern(i % 16, i / 16);
    std::vector<uint8_t> stored(16 * 16 * 4);
    uint8_t* dest = stored.data();
    const uint8_t* source = (const uint8_t*)pattern.data();
    uint32_t pitch = 16 * ImgFmtGetBitCount(format) / 8;
    ImgBltLevels(&dest, nullptr, format, &pitch, &source, nullptr, GR_FORMAT_ARGB8888, nullptr, Coord2u{16, 16}, 1, 0,
                 nullptr);
    uint32_t bytes = ImgFmtGetBitCount(format) / 8;
    for (uint32_t i = 0; i < 16 * 16; ++i) {
        uint32_t texel = 0;
        memcpy(&texel, &stored[i * bytes], bytes);
        out[i] = ImgFmtConvertPixel(GR_FORMAT_ARGB8888, format, texel);
    }
    return out;
}

TEST_F(DxTex, EveryFormatTheDeviceTakesIsUploadedDrawnAndReadBack) {
    struct Case {
        GrFormat format;
        uint32_t tolerance;   // one step of the narrowest channel: Direct3D may
                              // widen 4- and 5-bit channels otherwise than the core
        uint32_t channels;    // the channels Direct3D defines as the core does
    } cases[] = {
        {GR_FORMAT_ARGB8888, 0, 0xFFFFFFFF}, {GR_FORMAT_XRGB8888, 0, 0x00FFFFFF}, {GR_FORMAT_ARGB4444, 17, 0xFFFFFFFF},
        {GR_FORMAT_ARGB1555, 8, 0xFFFFFFFF}, {GR_FORMAT_RGB888, 0, 0x00FFFFFF},   {GR_FORMAT_RGB565, 8, 0x00FFFFFF},
        {GR_FORMAT_RGB555, 8, 0x00FFFFFF},   {GR_FORMAT_AL88, 0, 0xFFFFFFFF},     {GR_FORMAT_AL44, 17, 0xFFFFFFFF},
        {GR_FORMAT_L8, 0, 0x00FFFFFF},       {GR_FORMAT_A8, 0, 0xFF000000},
    };
    // Drawn into a render target with alpha, so alpha formats read back too.
    DxTestAddTexture(99, 256, 256, {GR_FORMAT_ARGB8888}, 1, DX_TEX_RENDER_TARGET);
    ASSERT_EQ(DxTestSetRenderTarget(DEV, 99, false), DDI_OK);
    DdiId id = 100;
    unsigned drawn = 0;
    for (const Case& c : cases) {
        ++id;
        if (!(set->supported >> c.format & 1)) {
            printf("[dx9 formats] %ls not taken by the device\n", ImgFmtGetName(c.format));
            continue;
        }
        DxTestAddTexture(id, 16, 16, {c.format});
        DdiId ids[1] = {id};
        IDxTextureBind(context, 1, ids, 0);
        ASSERT_TRUE(Object(id) && Object(id)->texture);
        ASSERT_EQ(Object(id)->format, c.format);
        DxRecords clear;
        auto& cmd = clear.Add<DdiCmdClear>(DDI_CMD_CLEAR);
        cmd.flags = DDI_CLEAR_COLOR;
        cmd.color = 0x00000000;
        clear.Run(DEV);
        DxTestDrawQuad(context, 0, 0, 16, 16);
        DxReadBack read = DxTestReadPixels(DEV, 256, 256);
        ASSERT_TRUE(read.hadPixels) << ImgFmtGetName(c.format);
        std::vector<uint32_t> stored = Stored(c.format);
        uint32_t worst = 0;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                uint32_t want = stored[y * 16 + x], got = read.At(x, y);
                for (int shift = 0; shift < 32; shift += 8) {
                    if (!(c.channels >> shift & 0xFF))
                        continue;
                    uint32_t a = got >> shift & 0xFF, b = want >> shift & 0xFF;
                    uint32_t d = a > b ? a - b : b - a;
                    worst = d > worst ? d : worst;
                }
            }
        EXPECT_LE(worst, c.tolerance) << ImgFmtGetName(c.format);
        ++drawn;
    }
    IDxTextureUnbindAll(context);
    // Wine's device takes at least the common 32- and 16-bit formats.
    EXPECT_GE(drawn, 6u);
}

TEST_F(DxTex, AFormatTheDeviceRefusesFallsBackToItsNextCandidate) {
    proxy.refuseFormats = {D3DFMT_A8L8, D3DFMT_V8U8};
    Recreate();
    EXPECT_FALSE(set->supported >> GR_FORMAT_AL88 & 1);
    DxTestAddTexture(5, 32, 32, {GR_FORMAT_AL88, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888});
    DxTexture* texture = IDxTextureGet(context, 5);
    ASSERT_TRUE(texture && texture->texture);
    EXPECT_EQ(texture->format, GR_FORMAT_ARGB4444);
    EXPECT_EQ(Calls("blt"), "blt 5 L0 F2");
    EXPECT_EQ(Calls("loaded"), "loaded 5");

    // Nothing the device takes: the 4 x 4 placeholder, nothing uploaded.
    DxTestAddTexture(6, 32, 32, {GR_FORMAT_VU88});
    texture = IDxTextureGet(context, 6);
    ASSERT_TRUE(texture && texture->texture);
    EXPECT_EQ(texture->format, GR_FORMATS);
    D3DSURFACE_DESC desc;
    ((IDirect3DTexture9*)texture->texture)->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
    EXPECT_EQ(Calls("blt 6"), "");
    // Read back as a target, the placeholder gives no pixels (and never the
    // texture's own size over its 4 x 4 copy).
    context->devRenderTarget = 6;
    DxReadBack read = DxTestReadPixels(DEV, 32, 32);
    context->devRenderTarget = DDI_INVALID_ID;
    EXPECT_EQ(read.result, DDI_ERR_FAILED);
    EXPECT_EQ(read.sourceFormat, 0xFFFFFFFFu);

    // Larger than the device's largest texture: refused before creation.
    ASSERT_GT(set->maxWidth, 0u);
    DxTestAddTexture(7, 4, 4, {GR_FORMAT_ARGB8888});
    core->textures[7].width = set->maxWidth * 2;
    core->textures[7].pixels.clear();
    texture = IDxTextureGet(context, 7);
    ASSERT_TRUE(texture && texture->texture);
    EXPECT_EQ(texture->format, GR_FORMATS);

    // DXT1 of a texture that must not use it on a driver with that rule.
    if (set->supported >> GR_FORMAT_DXT3 & 1) {
        context->adapter.compatFlags |= COMPAT_LIMIT_DXT1;
        DxTestAddTexture(8, 16, 16, {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_ARGB8888}, 1, DX_TEX_NO_DXT1);
        EXPECT_EQ(IDxTextureGet(context, 8)->format, GR_FORMAT_DXT3);
    }
    // A 16-bit render target on a 32-bit display with the matching rule.
    context->adapter.compatFlags |= COMPAT_MATCH_16BIT_DISPLAY;
    DxTestAddTexture(9, 64, 64, {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888}, 1, DX_TEX_RENDER_TARGET);
    texture = IDxTextureGet(context, 9);
    EXPECT_EQ(texture->format, GR_FORMAT_ARGB8888);
    EXPECT_EQ(texture->pool, (uint32_t)D3DPOOL_DEFAULT);
}

TEST_F(DxTex, BindsSetOnlyTheStagesThatChange) {
    for (DdiId id : {5u, 6u, 7u})
        DxTestAddTexture(id, 16, 16, {GR_FORMAT_ARGB8888});
    proxy.logBinds = true;
    Bind({5, 7});
    EXPECT_EQ(Binds(), "SetTexture 1 tex;SetTexture 0 tex");
    Bind({5, DDI_INVALID_ID});
    EXPECT_EQ(Binds(), "SetTexture 1 null");
    Bind({5});
    EXPECT_EQ(Binds(), "");
    Bind({6, 7});
    EXPECT_EQ(Binds(), "SetTexture 1 tex;SetTexture 0 tex");
    Bind({6});
    EXPECT_EQ(Binds(), "SetTexture 1 null");

    // A texture without a device copy unbinds its stage instead of leaving
    // the previous texture to be drawn.
    DxTexture* five = Object(5);
    five->texture->Release();
    five->texture = nullptr;
    Bind({5});
    EXPECT_EQ(Binds(), "SetTexture 0 null");

    // A released texture leaves no stage holding it: the id's next texture
    // is bound anew.
    Bind({7, 6});
    Binds();
    DxRecords release;
    auto& cmd = release.Add<DdiCmdRelease>(DDI_CMD_RELEASE);
    cmd.type = DDI_ID_TEXTURE;
    cmd.id = 6;
    ASSERT_EQ(release.Run(DEV), DDI_OK);
    EXPECT_FALSE(Object(6));
    EXPECT_EQ(Binds(), "SetTexture 1 null");
    Bind({7, 6});
    EXPECT_EQ(Binds(), "SetTexture 1 tex");

    IDxTextureUnbindAll(context);
    EXPECT_EQ(Binds(), "SetTexture 1 null;SetTexture 0 null");
    EXPECT_EQ(set->boundCount, 0u);
}

TEST_F(DxTex, AResetUnbindsEveryStageAndRestoresRenderTargets) {
    for (DdiId id : {5u, 6u, 7u})
        DxTestAddTexture(id, 16, 16, {GR_FORMAT_ARGB8888});
    DxTestAddTexture(8, 64, 64, {GR_FORMAT_ARGB8888}, 1, DX_TEX_RENDER_TARGET);
    // A default-pool texture bound: the reset fails unless it is let go.
    Bind({5, 6, 8});
    core->textureCalls.clear();
    DxRecords reset;
    reset.Add<DdiCmdResetDevice>(DDI_CMD_RESET_DEVICE);
    ASSERT_EQ(reset.Run(DEV), DDI_OK);
    EXPECT_FALSE(context->devLost);
    for (uint32_t stage = 0; stage < DX_TEX_STAGES; ++stage)
        EXPECT_EQ(set->bound[stage], DDI_INVALID_ID) << stage;
    // The render target was re-created; managed textures kept their copies.
    ASSERT_TRUE(Object(8) && Object(8)->texture);
    EXPECT_EQ(Calls("loaded"), "loaded 8");
    // The reset emptied every stage: the same textures are bound again.
    proxy.logBinds = true;
    Bind({5, 6});
    EXPECT_EQ(Binds(), "SetTexture 1 tex;SetTexture 0 tex");
}

TEST_F(DxTex, PrioritiesAndBytesCountOncePerFrame) {
    DxTestAddTexture(5, 64, 64, {GR_FORMAT_ARGB8888}, 7);
    set->bytesThisFrame = 0;
    Bind({5}, 30);
    IDxTextureUnbindAll(context);
    Bind({5}, 10);
    IDxTextureUnbindAll(context);
    Bind({5}, 20);
    EXPECT_EQ(Object(5)->priority, 10);
    EXPECT_EQ(set->bytesThisFrame, 64u * 64 * 4 * 4 / 3);
    ASSERT_EQ(DxTestPresent(DEV, 1), DDI_OK);
    EXPECT_EQ(set->bytesThisFrame, 0u);
    IDxTextureUnbindAll(context);
    Bind({5}, 50);
    EXPECT_EQ(Object(5)->priority, 50);
}

TEST(DxTexBytes, EstimatesInSixtyFourBits) {
    struct Case {
        uint32_t width, height, bits, levels, skipped;
        uint64_t bytes;
    } cases[] = {
        {256, 256, 32, 9, 0, 349525},
        {256, 256, 32, 9, 2, 21845},
        {256, 256, 32, 1, 3, 262144},         // one level: no 4/3, no skip
        {256, 64, 32, 9, 8, 5},               // a level smaller than a pixel row
        {16384, 16384, 32, 15, 0, 1431655765},
        {16384, 16384, 64, 15, 0, 2863311530}, // above 32 bits
    };
    for (const Case& c : cases) {
        DxTexture texture = {};
        texture.width = c.width;
        texture.height = c.height;
        texture.bits = c.bits;
        texture.levels = c.levels;
        EXPECT_EQ(IDxTextureBytes(&texture, c.skipped), c.bytes) << c.width << "x" << c.height << " s" << c.skipped;
    }
}

TEST_F(DxTex, PreloadsAndRectangleUpdates) {
    DxTestAddTexture(3, 16, 16, {GR_FORMAT_ARGB8888});
    DxTestAddTexture(33, 64, 64, {GR_FORMAT_ARGB8888});
    DxRecords preload;
    auto& cmd = preload.Add<DdiCmdPreload>(DDI_CMD_PRELOAD, sizeof(DdiCmdPreload) + 8);
    cmd.words = 2;
    uint32_t words[2] = {1u << 3, 1u << 1};
    memcpy(&cmd + 1, words, sizeof(words));
    ASSERT_EQ(preload.Run(DEV), DDI_OK);
    EXPECT_EQ(Calls("loaded"), "loaded 3;loaded 33");
    EXPECT_GE(set->array.Count(), 65u);
    // Words past the record's end are refused unread.
    DxRecords overrun;
    overrun.Add<DdiCmdPreload>(DDI_CMD_PRELOAD, sizeof(DdiCmdPreload) + 4).words = 1000;
    EXPECT_EQ(overrun.Run(DEV), DDI_ERR_BAD_COMMAND);

    auto update = [](DdiId id, uint32_t l, uint32_t t, uint32_t r, uint32_t b) {
        DxRecords records;
        auto& c = records.Add<DdiCmdTextureUpdate>(DDI_CMD_TEXTURE_UPDATE);
        c.texture = id;
        c.left = l;
        c.top = t;
        c.right = r;
        c.bottom = b;
        return records.Run(DEV);
    };
    core->textureCalls.clear();
    ASSERT_EQ(update(33, 8, 8, 1000, 16), DDI_OK);
    ASSERT_EQ(update(33, 8, 8, 8, 16), DDI_OK);
    ASSERT_EQ(update(34, 0, 0, 4, 4), DDI_OK);  // no object: nothing
    EXPECT_EQ(Calls("rect"), "rect 33 8,8-64,16 n1");

    // The changed texels reach the device texture.
    core->textures[3].pixels.assign(16 * 16, 0xFF00FF00);
    ASSERT_EQ(update(3, 0, 0, 16, 16), DDI_OK);
    D3DLOCKED_RECT locked;
    auto* plain = (IDirect3DTexture9*)Object(3)->texture;
    ASSERT_EQ(plain->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(((uint32_t*)locked.pBits)[17], 0xFF00FF00u);
    plain->UnlockRect(0);

    // While the device is lost the object goes; the next bind re-creates it.
    context->devLost = 1;
    ASSERT_EQ(update(33, 0, 0, 4, 4), DDI_OK);
    context->devLost = 0;
    EXPECT_FALSE(Object(33));
    core->textureCalls.clear();
    Bind({33});
    EXPECT_EQ(Calls("blt"), "blt 33 L0 F0");
}

TEST_F(DxTex, DetailLevelsSkipTopLevelsOfManagedTextures) {
    DxTestAddTexture(5, 256, 256, {GR_FORMAT_ARGB8888}, 9);
    DxTestAddTexture(6, 256, 256, {GR_FORMAT_ARGB8888}, 9, DX_TEX_KEEP_LEVEL);
    DxTestAddTexture(7, 256, 256, {GR_FORMAT_ARGB8888}, 9, DX_TEX_ALL_LEVELS);
    DxTestAddTexture(8, 4, 4, {GR_FORMAT_ARGB8888}, 3);
    DxTestAddTexture(9, 64, 64, {GR_FORMAT_ARGB8888}, 7);
    Bind({5, 6, 7, 8});
    IDxTextureSetDetail(context, 2);
    EXPECT_EQ(Object(5)->skipped, 2u);
    EXPECT_EQ(Object(5)->texture->GetLOD(), 2u);
    EXPECT_EQ(Object(6)->skipped, 1u);
    EXPECT_EQ(Object(7)->skipped, 0u);
    EXPECT_EQ(Object(8)->skipped, 0u);
    EXPECT_EQ(Object(5)->bytes, 64u * 64 * 4 * 4 / 3);
    // A texture created under a detail level starts with it.
    Bind({9});
    EXPECT_EQ(Object(9)->skipped, 2u);
    EXPECT_EQ(set->reduced, 0u);
    // Metric 13 reaches the textures through a settings update.
    core->Set(GR_MODE_WINDOWED, GR_METRIC_TEXTURE_LOD, 1);
    ASSERT_EQ(DxTestApply(DEV, 0x8000), DDI_OK);
    EXPECT_EQ(Object(5)->skipped, 1u);
    EXPECT_EQ(Object(6)->skipped, 0u);
}

TEST_F(DxTex, TheBudgetDropsAndRestoresLevelsSlowly) {
    // Eight managed 256 x 256 textures of 341 KB, priorities 1 to 8.
    for (DdiId id = 1; id <= 8; ++id) {
        DxTestAddTexture(10 + id, 256, 256, {GR_FORMAT_ARGB8888}, 9);
        Bind({10 + id}, (float)id);
    }
    IDxTextureUnbindAll(context);
    uint64_t each = Object(11)->bytes;
    ASSERT_EQ(each, 349525u);
    auto frame = [&](uint64_t frameBytes) {
        for (DdiId id = 11; id <= 18; ++id) {
            Bind({id}, (float)(id - 10));
            IDxTextureUnbindAll(context);
        }
        IDxTextureManageBudget(context, frameBytes);
        ++context->frameNumber;
    };
    auto skipped = [&]() {
        std::string out;
        for (DdiId id = 11; id <= 18; ++id)
            out += (char)('0' + Object(id)->skipped);
        return out;
    };

    // Frame buffers of at least seven eighths of the budget: nothing changes.
    set->budget = 100 * DX_MB;
    frame(90 * DX_MB);
    EXPECT_EQ(skipped(), "00000000");

    // Over budget: four textures a frame, the largest priority values first.
    set->budget = DX_MB;
    frame(0);
    EXPECT_EQ(skipped(), "00001111");
    EXPECT_EQ(set->reduced, 4u);
    EXPECT_EQ(set->lastReduction, context->frameNumber - 1);
    uint32_t reducedAt = set->lastReduction;

    // Under budget again: nothing for 600 frames, then one texture a frame,
    // the most reduced with the smallest priority value first.
    set->budget = 100 * DX_MB;
    context->frameNumber = reducedAt + 600;
    frame(0);
    EXPECT_EQ(skipped(), "00001111");
    context->frameNumber = reducedAt + 601;
    frame(0);
    EXPECT_EQ(skipped(), "00000111");
    frame(0);
    EXPECT_EQ(skipped(), "00000011");
    EXPECT_EQ(set->reduced, 2u);

    // A 1 GB budget: seven eighths of it do not fit 32 bits.
    set->budget = 1024 * DX_MB;
    Object(11)->bytes = Object(12)->bytes = 100 * DX_MB;
    frame(895 * DX_MB);
    EXPECT_EQ(skipped(), "00111111") << "over a 1 GB budget by 72 MB";
}

TEST_F(DxTex, CursorArtLargerThanTheCursorIsScaledToIt) {
    DxTestAddTexture(9, 64, 64, {GR_FORMAT_ARGB8888});
    DxRecords records;
    auto& cmd = records.Add<DdiCmdSetCursor>(DDI_CMD_SET_CURSOR);
    cmd.texture = 9;
    cmd.hotspotX = 40;
    cmd.hotspotY = 20;
    ASSERT_EQ(records.Run(DEV), DDI_OK);
    ASSERT_TRUE(context->cursorIcon);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(context->cursorIcon, &info));
    EXPECT_EQ(info.xHotspot, 20u);
    EXPECT_EQ(info.yHotspot, 10u);
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

}  // namespace dx9tex
