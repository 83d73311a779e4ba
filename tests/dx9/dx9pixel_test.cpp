// Generated shaders drawn under Wine: a quad filling the screen, whose
// vertices all get the same value, so the centre pixel is compared with the
// value worked out by hand (within 2 of 255).
#include "dx9harness.h"
#include "dx9probe.h"

#include "engine/gr/dx9/dx9shader.h"

#include <map>
#include <math.h>

namespace dx9pixel_test {

// The device id of this suite, different from the one the model program tests use. The device
// outlives a single test, so Draw has to leave its states usable for the next one.
constexpr DdiId DEV = 3;
// The haze choice sits in the lighting key from bit 6 up: LinearAndHeightHaze uses 0 for depth
// haze and 1 for height haze. With 2 the tests supply no haze constants.
constexpr uint32_t NO_HAZE = 2 << 6;

// An expected colour in 0..1. Alpha is left out because Near does not compare it.
struct Channels {
    float r, g, b;
};

class DxPixels : public DxTest {
protected:
    static void TearDownTestSuite() { DxTestDestroy(DEV); }
    void SetUp() override {
        DxTest::SetUp();
        context = IDxGetContext(DEV);
        // A context left by an earlier test is used again; the device is made only when there is
        // none.
        if (!context) {
            ASSERT_EQ(DDI_OK, DxProbeMakeDevice(core, DEV));
            context = IDxGetContext(DEV);
        }
        ASSERT_TRUE(context && context->device && context->shaders && context->shaders->cache);
    }

    // Draws the four vertices with the generated shader of the key and the
    // given engine constants; answers the centre pixel (ARGB).
    uint32_t Draw(uint32_t lighting, uint32_t fvf, std::vector<uint32_t> texGen, const void* vertices, uint32_t stride,
                  const std::map<uint32_t, std::vector<float>>& slots, bool texToColor = false, bool fog = false) {
        // Black makes a quad that misses the centre show up as a zero pixel.
        EXPECT_EQ(DDI_OK, DxTestClear(DEV, 0xFF000000));
        const DxConstPair* map;
        uint32_t mapCount;
        // Besides the shader, the cache answers which engine slots it reads and into which
        // registers they go. Draw does not release this shader, unlike the pixel shader it creates
        // itself.
        IDirect3DVertexShader9* vs =
            DxShaderCacheGetVertexShader(context->shaders->cache, DX_NO_VALUE, lighting, fvf, (uint32_t)texGen.size(),
                                         texGen.data(), context->maxBones, &map, &mapCount);
        EXPECT_TRUE(vs);
        if (!vs)
            return 0;
        IDirect3DDevice9* device = context->device;
        EXPECT_EQ(DDI_OK, IDxBeginScene(context));
        // Each pair packs the first register in the low 16 bits of reg and the number of
        // four-float registers in the high 16: 0x00040000 would mean four registers from c0, 16
        // floats. A slot the shader needs but the test did not give fails the test; extra slots
        // are ignored.
        for (uint32_t i = 0; i < mapCount; ++i) {
            auto it = slots.find(map[i].slot);
            EXPECT_TRUE(it != slots.end()) << "slot " << map[i].slot;
            if (it == slots.end())
                continue;
            std::vector<float> data = it->second;
            // Padded or cut to the exact register count, so that the upload never reads past the
            // end of a short vector.
            data.resize((map[i].reg >> 16) * 4, 0.0f);
            device->SetVertexShaderConstantF(map[i].reg & 0xFFFF, data.data(), map[i].reg >> 16);
        }
        device->SetVertexShader(vs);
        // Must be the same format the shader was generated for, and must describe the vertices
        // behind the pointer.
        device->SetFVF(fvf);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_DITHERENABLE, FALSE);
        device->SetRenderState(D3DRS_FOGENABLE, fog);
        // With both fog modes off, Direct3D takes the fog factor from the vertex shader's output,
        // which is the value the haze test wants to see.
        device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
        device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        // Black fog over a white quad turns the fog factor itself into the pixel: a factor of 0.5
        // reads as mid grey.
        device->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
        // ps_1_1: texcoord t0; mov r0, t0.
        static const DWORD texToColorTokens[] = {0xFFFF0101, 0x00000040, 0xB00F0000, 0x00000001,
                                                 0x800F0000, 0xB0E40000, 0x0000FFFF};
        IDirect3DPixelShader9* ps = nullptr;
        // Shows the first texture coordinate set as a colour, u in red and v in green. ps_1_1
        // clamps it to 0..1, so expected coordinates must stay in that range.
        if (texToColor)
            device->CreatePixelShader(texToColorTokens, &ps);
        device->SetPixelShader(ps);
        // Used when no pixel shader is bound: stage 0 passes the vertex shader's diffuse colour
        // through unchanged and stage 1 ends the chain.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        EXPECT_TRUE(SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, stride)));
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        if (ps)
            ps->Release();
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        // The tracked states no longer say what the device holds.
        IDxShaderResetStates(context);
        DxReadBack read = DxTestReadPixels(DEV, 640, 480);
        EXPECT_TRUE(read.hadPixels);
        return read.hadPixels ? read.At(320, 240) : 0;
    }

    // With `blue` false only red and green are compared, for the coordinate tests, which state no
    // expectation for the third component.
    static ::testing::AssertionResult Near(uint32_t pixel, Channels expected, bool blue = true) {
        const float want[3] = {expected.r, expected.g, expected.b};
        for (unsigned i = 0; i < (blue ? 3u : 2u); ++i) {
            int got = (int)(pixel >> (16 - 8 * i) & 0xFF);
            int exact = (int)lroundf(want[i] * 255);
            if (abs(got - exact) > 2)
                return ::testing::AssertionFailure() << "pixel 0x" << std::hex << pixel << std::dec << " channel " << i
                                                     << ": " << got << " against " << exact;
        }
        return ::testing::AssertionSuccess();
    }

    DxDeviceContext* context = nullptr;
};

// Four registers, one matrix row each. Positions in -1..1 pass through as clip coordinates with w
// = 1, so the quad fills the screen.
const std::vector<float> IDENTITY4 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Three rows of four, the fourth column being the translation. A last row of {0, 0, 0, 2}
// therefore gives z = 2 for every vertex, which the haze test uses as its view depth.
const std::vector<float> IDENTITY3 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

struct NormalVertex {
    float x, y, z, nx, ny, nz;
};
struct ColorVertex {
    float x, y, z;
    uint32_t color;
};
// The group takes the place of the single blend weight, which D3DFVF_LASTBETA_D3DCOLOR declares as
// four packed bytes and not a float.
struct SkinVertex {
    float x, y, z;
    uint32_t group;
    uint32_t color;
};

// Corners in triangle strip order. One normal for all of them gives the same lighting at each
// corner where the light is directional, so interpolation cannot alter the centre.
std::vector<NormalVertex> Quad(float nx, float ny, float nz) {
    return {{-1, -1, 0.5f, nx, ny, nz}, {1, -1, 0.5f, nx, ny, nz}, {-1, 1, 0.5f, nx, ny, nz}, {1, 1, 0.5f, nx, ny, nz}};
}
std::vector<ColorVertex> ColorQuad(uint32_t color) {
    return {{-1, -1, 0.5f, color}, {1, -1, 0.5f, color}, {-1, 1, 0.5f, color}, {1, 1, 0.5f, color}};
}

}  // namespace dx9pixel_test

using namespace dx9pixel_test;

TEST_F(DxPixels, AmbientAndOneDirectionalLight) {
    // The normal has length 1 (0.36 + 0.64). The light travels along -z, so the cosine is 0.8 and
    // the red light adds 0.6 * 0.8 = 0.48 to the ambient.
    auto quad = Quad(0, 0.6f, 0.8f);
    std::map<uint32_t, std::vector<float>> slots = {{DX_SLOT_WORLD_VIEW_PROJ, IDENTITY4},
                                                    {DX_SLOT_WORLD, IDENTITY3},
                                                    {DX_SLOT_LIGHT_AMBIENT, {0.2f, 0.1f, 0.05f, 1}},
                                                    {DX_SLOT_LIGHT_DIR_DIR, {0, 0, -1, 0}},
                                                    {DX_SLOT_LIGHT_DIR_DIFFUSE, {0.6f, 0.5f, 0.4f, 1}}};
    uint32_t lit = Draw(NO_HAZE | 0x100 | 1, D3DFVF_XYZ | D3DFVF_NORMAL, {}, quad.data(), sizeof(quad[0]), slots);
    EXPECT_TRUE(Near(lit, {0.2f + 0.48f, 0.1f + 0.4f, 0.05f + 0.32f}));
    // From behind: the cosine is clamped and only the ambient is left.
    slots[DX_SLOT_LIGHT_DIR_DIR] = {0, 0, 1, 0};
    uint32_t behind = Draw(NO_HAZE | 0x100 | 1, D3DFVF_XYZ | D3DFVF_NORMAL, {}, quad.data(), sizeof(quad[0]), slots);
    EXPECT_TRUE(Near(behind, {0.2f, 0.1f, 0.05f}));
}

TEST_F(DxPixels, APointLightInsideItsRangeAndAtIt) {
    // Every corner is 2 from the light, at a cosine of 1/sqrt(2).
    auto quad = Quad(0, 0, 1);
    // The light stands sqrt(2) above the quad's plane and each corner is sqrt(2) from its foot,
    // hence the distance of 2. The fourth component of the diffuse slot is the range, 2.5 at
    // first.
    std::map<uint32_t, std::vector<float>> slots = {{DX_SLOT_WORLD_VIEW_PROJ, IDENTITY4},
                                                    {DX_SLOT_WORLD, IDENTITY3},
                                                    {DX_SLOT_LIGHT_AMBIENT, {0.1f, 0.1f, 0.1f, 1}},
                                                    {DX_SLOT_LIGHT_PT_POS, {0, 0, 0.5f + sqrtf(2), 1}},
                                                    {DX_SLOT_LIGHT_PT_DIFFUSE, {0.8f, 0.4f, 0.2f, 2.5f}}};
    const uint32_t lighting = NO_HAZE | 0x100 | 1 << 3;
    // The cosine divided by the distance: 0.7071 / 2 = 0.354, so red is 0.1 + 0.8 * 0.354 = 0.38.
    float f = 0.70710678f / 2;
    uint32_t inside = Draw(lighting, D3DFVF_XYZ | D3DFVF_NORMAL, {}, quad.data(), sizeof(quad[0]), slots);
    EXPECT_TRUE(Near(inside, {0.1f + 0.8f * f, 0.1f + 0.4f * f, 0.1f + 0.2f * f}));
    // The range now equals the distance, and at that point the light must already add nothing.
    slots[DX_SLOT_LIGHT_PT_DIFFUSE][3] = 2.0f;
    uint32_t at = Draw(lighting, D3DFVF_XYZ | D3DFVF_NORMAL, {}, quad.data(), sizeof(quad[0]), slots);
    EXPECT_TRUE(Near(at, {0.1f, 0.1f, 0.1f}));
}

TEST_F(DxPixels, LinearAndHeightHaze) {
    auto quad = ColorQuad(0xFFFFFFFF);
    // View depth 2 everywhere; depth fog 1 - 2 / 4.
    std::map<uint32_t, std::vector<float>> slots = {{DX_SLOT_WORLD_VIEW_PROJ, IDENTITY4},
                                                    {DX_SLOT_WORLD_VIEW, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2}},
                                                    {DX_SLOT_HAZE_PARAMS, {0, 0, 0.25f, 1}}};
    uint32_t depth = Draw(0x100, D3DFVF_XYZ | D3DFVF_DIFFUSE, {}, quad.data(), sizeof(quad[0]), slots, false, true);
    EXPECT_TRUE(Near(depth, {0.5f, 0.5f, 0.5f}));
    // Height haze: max(min(1, 0.8 - 0.5 * 0.5), 1 - 2 * 0.4) = 0.55.
    slots = {{DX_SLOT_WORLD_VIEW_PROJ, IDENTITY4},
             {DX_SLOT_WORLD, IDENTITY3},
             {DX_SLOT_VIEW, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2}},
             {DX_SLOT_HAZE_PARAMS, {0, 0, 0, 1}},
             {DX_SLOT_HAZE_HEIGHT, {0, 0.4f, 0.5f, 0.8f}}};
    // In the numbers above, 0.8 - 0.5 * 0.5 is the height term, taken at the quad's z of 0.5, and
    // 1 - 2 * 0.4 = 0.2 the depth term at view depth 2. The larger one wins.
    uint32_t height =
        Draw(0x100 | 1 << 6, D3DFVF_XYZ | D3DFVF_DIFFUSE, {}, quad.data(), sizeof(quad[0]), slots, false, true);
    EXPECT_TRUE(Near(height, {0.55f, 0.55f, 0.55f}));
}

TEST_F(DxPixels, SkinningPicksThePaletteEntryOfTheGroup) {
    const uint32_t fvf = D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_DIFFUSE;
    // The highest group tested is 66, so the palette needs at least 67 entries; a smaller one
    // would make the copy below run past its end.
    ASSERT_GE(context->maxBones, 67u);
    for (uint32_t group : {0u, 1u, 41u, 42u, 66u}) {
        // Only the group's entry places the quad; every other entry folds it to a point.
        std::vector<float> palette(context->maxBones * 12, 0.0f);
        // An entry is three registers, 12 floats, so group 42 starts at float 504.
        std::copy(IDENTITY3.begin(), IDENTITY3.end(), palette.begin() + group * 12);
        std::map<uint32_t, std::vector<float>> slots = {{DX_SLOT_VIEW_PROJ, IDENTITY4}, {DX_SLOT_BONES, palette}};
        SkinVertex quad[4] = {{-1, -1, 0.5f, group, 0xFF00FF00},
                              {1, -1, 0.5f, group, 0xFF00FF00},
                              {-1, 1, 0.5f, group, 0xFF00FF00},
                              {1, 1, 0.5f, group, 0xFF00FF00}};
        // If the shader picked another entry the quad would vanish and the centre would stay at
        // the black of the clear, failing the green channel.
        uint32_t pixel = Draw(NO_HAZE | 0x100, fvf, {}, quad, sizeof(quad[0]), slots);
        EXPECT_TRUE(Near(pixel, {0, 1, 0})) << "group " << group;
    }
}

TEST_F(DxPixels, SphereMapAndDepthCoordinates) {
    auto quad = Quad(0.6f, 0, 0.8f);
    std::map<uint32_t, std::vector<float>> slots = {{DX_SLOT_WORLD_VIEW_PROJ, IDENTITY4}, {DX_SLOT_WORLD_VIEW, IDENTITY3}};
    // The normal is mapped from -1..1 to 0..1: u = 0.6 * 0.5 + 0.5 = 0.8 and v = 0 * 0.5 + 0.5 =
    // 0.5.
    uint32_t sphere = Draw(NO_HAZE, D3DFVF_XYZ | D3DFVF_NORMAL, {0x400 | 0x2B}, quad.data(), sizeof(quad[0]), slots, true);
    EXPECT_TRUE(Near(sphere, {0.8f, 0.5f, 0}, false));
    // w = 2: the quad covers the middle of the screen with z / w = 0.25 and 1 / w = 0.5.
    slots = {{DX_SLOT_WORLD_VIEW_PROJ, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}}};
    // Dividing by w = 2 shrinks the quad to half the screen in each direction, which still covers
    // the centre pixel that is read. All corners share z and w, so both coordinates are constant
    // across it.
    uint32_t depth = Draw(NO_HAZE, D3DFVF_XYZ | D3DFVF_NORMAL, {13}, quad.data(), sizeof(quad[0]), slots, true);
    EXPECT_TRUE(Near(depth, {0.25f, 0.5f, 0}, false));
}
