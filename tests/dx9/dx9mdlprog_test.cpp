// The models' built-in pixel programs under Wine: the glow program and the
// programs of the built-in blend material files, drawn over a screen-filling
// quad with known texels and vertex colour; the centre pixel must follow
// each formula within 2 of 255.  Alpha is read by blending onto white with
// the source alpha as the destination factor.
#include "dx9harness.h"
#include "dx9probe.h"

#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/grmtlfile.h"
#include "engine/model/mdlroute.h"

#include <math.h>

#include <algorithm>
#include <array>
#include <functional>

namespace dx9mdlprog_test {

// The device id this suite draws on. Its context is created on first use, found again through
// IDxGetContext and destroyed only when the whole suite ends.
constexpr DdiId DEV = 4;

using Rgba = std::array<float, 4>;

// The field order has to match the D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX3 format set in
// Draw, and the size of the struct is the stride passed with it.
struct TexVertex {
    float x, y, z, rhw;
    uint32_t color;
    float uv[3][2];
};

// Packs to 0xAARRGGBB, rounding to nearest: 0.5 gives 127.5 and so 0x80. Components must lie in
// 0..1, since nothing is clamped here and a larger value would spill into the neighbouring
// channel.
uint32_t Argb(const Rgba& c) {
    auto b = [](float v) { return (uint32_t)lroundf(v * 255); };
    return b(c[3]) << 24 | b(c[0]) << 16 | b(c[1]) << 8 | b(c[2]);
}
// What a texel or vertex colour holds once stored in 8 bits.
Rgba Stored(const Rgba& c) {
    // The formulas have to start from the rounded value the program samples, because they double
    // some inputs and would double the rounding error too: 0.5 is held as 128 / 255 = 0.502.
    Rgba q;
    for (int i = 0; i < 4; ++i)
        q[i] = lroundf(c[i] * 255) / 255.0f;
    return q;
}
float Sat(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// The tokens of a material file's first shader record.
std::vector<uint32_t> FileProgram(MdlBuiltinBytes file) {
    // Follows offsets that are each relative to their own position: the field 20 bytes into the
    // chunk leads to a table, whose first entry leads to the record. The record holds the token
    // count at 8 and the offset of the tokens at 12. A file without the chunk gives an empty
    // vector, which the test rejects before drawing.
    uint32_t at = AmatFindChunk(file.data, file.bytes, AMAT_CHUNK_SHADERS);
    if (at == AMAT_NO_CHUNK)
        return {};
    // Reads through memcpy, so the field need not be aligned; the offset is signed and counted
    // from the field's own address.
    auto rel = [](const uint8_t* p) {
        int32_t v;
        memcpy(&v, p, 4);
        return p + v;
    };
    const uint8_t* record = rel(rel(file.data + at + 20));
    uint32_t count;
    memcpy(&count, record + 8, 4);
    std::vector<uint32_t> tokens(count);
    memcpy(tokens.data(), rel(record + 12), count * 4);
    return tokens;
}

class DxModelPrograms : public DxTest {
protected:
    static void TearDownTestSuite() { DxTestDestroy(DEV); }
    void SetUp() override {
        DxTest::SetUp();
        context = IDxGetContext(DEV);
        if (!context) {
            ASSERT_EQ(DDI_OK, DxProbeMakeDevice(core, DEV));
            context = IDxGetContext(DEV);
        }
        ASSERT_TRUE(context && context->device);
    }

    // One colour in every texel makes the sample independent of the coordinates. The caller owns
    // the returned reference; a failed creation gives null.
    IDirect3DTexture9* Solid(const Rgba& c) {
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(context->device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
            return nullptr;
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        // Rows are found through the locked pitch, which is in bytes and may be larger than the 16
        // bytes of four texels.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ((uint32_t*)((uint8_t*)locked.pBits + y * locked.Pitch))[x] = Argb(c);
        texture->UnlockRect(0);
        return texture;
    }

    // The centre pixel of the program over the quad; with `alpha`, the
    // program's alpha (white times source alpha) in every channel.
    uint32_t Draw(const std::vector<uint32_t>& tokens, const std::vector<Rgba>& texels, const Rgba& vertex, float k,
                  bool alpha) {
        // The alpha reading multiplies what is already in the target, so it needs white there; the
        // colour reading overwrites the target.
        EXPECT_EQ(DDI_OK, DxTestClear(DEV, alpha ? 0xFFFFFFFF : 0xFF000000));
        IDirect3DDevice9* device = context->device;
        IDirect3DPixelShader9* ps = nullptr;
        EXPECT_TRUE(SUCCEEDED(device->CreatePixelShader((const DWORD*)tokens.data(), &ps)));
        if (!ps)
            return 0;
        EXPECT_EQ(DDI_OK, IDxBeginScene(context));
        std::vector<IDirect3DTexture9*> textures;
        for (size_t i = 0; i < texels.size(); ++i) {
            textures.push_back(Solid(texels[i]));
            device->SetTexture((DWORD)i, textures.back());
            device->SetSamplerState((DWORD)i, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            device->SetSamplerState((DWORD)i, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            device->SetSamplerState((DWORD)i, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        }
        // Only the last component of constant register 0 is used: it carries k, the factor the
        // formulas apply to alpha.
        const float constant[4] = {0, 0, 0, k};
        device->SetPixelShaderConstantF(0, constant, 1);
        // Without a vertex shader the XYZRHW positions are taken as finished screen pixels, so no
        // matrices have to be set.
        device->SetVertexShader(nullptr);
        device->SetPixelShader(ps);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX3);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Depth test, dithering, fog and alpha test could each change or drop the pixel after the
        // program has run, so all are switched off.
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_DITHERENABLE, FALSE);
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        // With these factors the target becomes 0 + white * source alpha. An alpha of 0.6
        // therefore reads back as 153 in red, green and blue.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, alpha);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCALPHA);
        const uint32_t color = Argb(vertex);
        TexVertex quad[4] = {{0, 0, 0.5f, 1, color, {{0, 0}, {0, 0}, {0, 0}}},
                             {640, 0, 0.5f, 1, color, {{1, 0}, {1, 0}, {1, 0}}},
                             {0, 480, 0.5f, 1, color, {{0, 1}, {0, 1}, {0, 1}}},
                             {640, 480, 0.5f, 1, color, {{1, 1}, {1, 1}, {1, 1}}}};
        EXPECT_TRUE(SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex))));
        device->SetPixelShader(nullptr);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        for (size_t i = 0; i < textures.size(); ++i) {
            device->SetTexture((DWORD)i, nullptr);
            if (textures[i])
                textures[i]->Release();
        }
        ps->Release();
        // The states above went straight to the device, past the context's own tracking, which has
        // to be reset before the engine draws or clears again.
        IDxShaderResetStates(context);
        DxReadBack read = DxTestReadPixels(DEV, 640, 480);
        EXPECT_TRUE(read.hadPixels);
        return read.hadPixels ? read.At(320, 240) : 0;
    }

    // Compares red, green and blue only; the pixel's own alpha byte is ignored. In an alpha
    // reading all three must equal want[3].
    static ::testing::AssertionResult Near(uint32_t pixel, const Rgba& want, bool alpha) {
        for (unsigned i = 0; i < 3; ++i) {
            int got = (int)(pixel >> (16 - 8 * i) & 0xFF);
            int exact = (int)lroundf((alpha ? want[3] : want[i]) * 255);
            if (abs(got - exact) > 2)
                return ::testing::AssertionFailure() << "pixel 0x" << std::hex << pixel << std::dec << " channel "
                                                     << i << ": " << got << " against " << exact;
        }
        return ::testing::AssertionSuccess();
    }

    DxDeviceContext* context = nullptr;
};

// The formula receives the texels as stored in 8 bits; only the first `textures` entries of t are
// filled, so it must not read beyond them.
struct Program {
    const char* name;
    std::vector<uint32_t> tokens;
    uint32_t textures;
    std::function<Rgba(const Rgba* t, const Rgba& v, float k)> formula;
};

// The first texture's alpha is the mask: its upper half fades in the second texture, its lower
// half ramps the output alpha. For the first texel set the alpha is 191 / 255, so s = 0.498 and
// red is 0.6 * 0.498 + 0.4 * 0.502 = 0.50 with doubled = 1.
Rgba Blend(const Rgba* t, const Rgba& v, float k, float doubled) {
    const float s = Sat(2 * t[0][3] - 1);
    Rgba out;
    for (int i = 0; i < 3; ++i)
        out[i] = Sat(t[1][i] * s + doubled * t[0][i] * v[i]);
    out[3] = Sat(2 * t[0][3]) * k;
    return out;
}

}  // namespace dx9mdlprog_test

using namespace dx9mdlprog_test;

// Each program is drawn with each texel set twice, once for colour and once for alpha, as a single
// readback can check only one of them.
TEST_F(DxModelPrograms, TheBuiltInProgramsFollowTheirFormulas) {
    MdlBuiltinBytes glow = IMdlGlowProgramCode();
    const Program programs[] = {
        {"glow", std::vector<uint32_t>((const uint32_t*)glow.data, (const uint32_t*)(glow.data + glow.bytes)), 2,
         [](const Rgba* t, const Rgba& v, float k) {
             // The textures swap roles compared with Blend: here the second one holds the mask and
             // is lit by the vertex colour, and the first is added on top.
             const float s = Sat(2 * t[1][3] - 1);
             Rgba out;
             for (int i = 0; i < 3; ++i)
                 out[i] = Sat(t[0][i] * s + t[1][i] * v[i]);
             out[3] = Sat(2 * t[1][3]) * k;
             return out;
         }},
        {"blend", FileProgram(IMdlBuiltinMaterial(MDL_BUILTIN_BLEND)), 2,
         [](const Rgba* t, const Rgba& v, float k) { return Blend(t, v, k, 1); }},
        {"blend variant", FileProgram(IMdlBuiltinMaterial(MDL_BUILTIN_BLEND_VARIANT)), 2,
         [](const Rgba* t, const Rgba& v, float k) { return Blend(t, v, k, 2); }},
        {"opaque blend", FileProgram(IMdlBuiltinMaterial(MDL_BUILTIN_OPAQUE_BLEND)), 2,
         [](const Rgba* t, const Rgba& v, float) {
             // The opaque programs ignore k, so 1 is passed and the alpha is then fixed at 1.
             Rgba out = Blend(t, v, 1, 1);
             out[3] = 1;
             return out;
         }},
        {"opaque blend variant", FileProgram(IMdlBuiltinMaterial(MDL_BUILTIN_OPAQUE_BLEND_VARIANT)), 2,
         [](const Rgba* t, const Rgba& v, float) {
             Rgba out = Blend(t, v, 1, 2);
             out[3] = 1;
             return out;
         }},
        {"triple blend", FileProgram(IMdlBuiltinMaterial(MDL_BUILTIN_TRIPLE_BLEND)), 3,
         [](const Rgba* t, const Rgba& v, float k) {
             // Blend supplies only the alpha here. The colour is worked out again because the sum
             // is not clamped before the third texture multiplies it; only the final product is.
             Rgba out = Blend(t, v, k, 2);
             for (int i = 0; i < 3; ++i)
                 out[i] = Sat(2 * t[2][i] * (t[1][i] * Sat(2 * t[0][3] - 1) + 2 * t[0][i] * v[i]));
             return out;
         }},
    };
    // Texel sets: the mask half on (s = 0.5), off (s = 0, alpha halved), full.
    const std::vector<std::array<Rgba, 3>> texelSets = {
        {{{0.4f, 0.2f, 0.1f, 0.75f}, {0.6f, 0.4f, 0.2f, 0.75f}, {0.5f, 0.5f, 1.0f, 1}}},
        {{{0.3f, 0.1f, 0.2f, 0.25f}, {0.2f, 0.6f, 0.4f, 0.25f}, {1.0f, 0.5f, 0.5f, 1}}},
        {{{0.1f, 0.2f, 0.3f, 1.0f}, {0.5f, 0.25f, 0.125f, 1.0f}, {0.5f, 1.0f, 0.5f, 1}}},
    };
    const Rgba vertex = Stored({0.5f, 0.5f, 1.0f, 1});
    const float k = 0.6f;
    for (const Program& p : programs) {
        ASSERT_FALSE(p.tokens.empty()) << p.name;
        for (const auto& set : texelSets) {
            Rgba t[3];
            std::vector<Rgba> texels;
            for (uint32_t i = 0; i < p.textures; ++i) {
                // The formula gets rounded values while Draw gets the raw ones, which Argb rounds
                // in the same way when the texture is filled.
                t[i] = Stored(set[i]);
                texels.push_back(set[i]);
            }
            const Rgba want = p.formula(t, vertex, k);
            EXPECT_TRUE(Near(Draw(p.tokens, texels, vertex, k, false), want, false)) << p.name << " colour";
            EXPECT_TRUE(Near(Draw(p.tokens, texels, vertex, k, true), want, true)) << p.name << " alpha";
        }
    }
}
