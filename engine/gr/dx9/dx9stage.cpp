// Stage shaders: a material's passes as the core describes them (texture
// stages plus a frame-buffer stage) turned once into fixed-function state
// lists and the inputs of each pass's generated vertex shader.  A pass the
// device cannot take is asked for again with one stage fewer.
#include "engine/gr/dx9/dx9shader.h"

#include "base/rtl/log.h"

#include <string.h>

namespace dx9stage {

// Turns the core's stage descriptions into packed words once, at creation, and replays them at
// each draw. Build asks for each pass in turn, BuildPass writes its words, and BuildStageLists and
// RenderStates fill ListBuilder objects that keep only values differing from the defaults.
// ApplyPass and GetVertexInfo later read the same words by position, so writer and readers must
// agree on the layout. The free functions at the end lend the same helpers to other kinds of
// shader.
constexpr uint32_t TEXFLAG_CLAMP_U = 0x80;
constexpr uint32_t TEXFLAG_CLAMP_V = 0x100;
constexpr uint32_t TEXFLAG_PROJECTED_3D = 0x1000;
constexpr uint32_t TEXFLAG_ANISOTROPIC = 0x2000;
constexpr uint32_t TEXFLAG_BIAS_UP = 0x4000;
constexpr uint32_t TEXFLAG_BIAS_DOWN = 0x8000;
constexpr uint32_t TEXFLAG_MIP_POINT = 0x10000;
constexpr uint32_t TEXFLAG_MIP_LINEAR = 0x20000;
// Raises the alpha test reference to 192. It is read from texture stages, not from the
// frame-buffer stage.
constexpr uint32_t TEXFLAG_ALPHA_REF_192 = 0x40000;
// On a stage with a texture, this takes pass flag 0x10 away from the whole pass.
constexpr uint32_t TEXFLAG_KEEP_PASS = 0x80000;
constexpr uint32_t TEXFLAG_WIREFRAME = 0x400000;
constexpr uint32_t TEXFLAG_PROJECTED = 0x800000;
constexpr uint32_t DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000;

// How a stage operation maps to Direct3D: `swap` exchanges the two arguments, and `invert` flips
// the complement of the first one.
struct TexOp {
    uint32_t d3d;   // 0: none
    bool swap, invert;
};
// Indexed by the core's operation number, so the order is fixed. An entry of 0 makes
// BuildStageLists refuse the stage.
const TexOp s_texOps[24] = {
    {D3DTOP_SELECTARG1, false, false},
    {0, false, false},
    {0, false, false},
    {D3DTOP_ADD, false, false},
    {0, false, false},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, false, false},
    {D3DTOP_ADDSMOOTH, false, false},
    {D3DTOP_BLENDTEXTUREALPHA, false, false},
    {0, false, false},
    {0, false, false},
    {0, false, false},
    {D3DTOP_BLENDTEXTUREALPHAPM, false, false},
    {0, false, false},
    {D3DTOP_MODULATE, false, false},
    {D3DTOP_MODULATE2X, false, false},
    {D3DTOP_MODULATE, false, true},
    {D3DTOP_SELECTARG2, false, false},
    {0, false, false},
    {0, false, false},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, true, false},
    {0, false, false},
    {D3DTOP_BLENDCURRENTALPHA, false, false},
    {D3DTOP_BLENDCURRENTALPHA, true, false},
    {D3DTOP_BUMPENVMAP, false, false},
};

enum : uint8_t { FOG_HAZE, FOG_BLACK, FOG_WHITE, FOG_GREY };
// A frame-buffer blend: the two blend factors, whether pixels are alpha tested, and which fog
// colour suits the blend.
struct BufferOp {
    uint8_t src, dest;
    bool alphaTest;
    uint8_t fog;
};
// Indexed by the blend number the frame-buffer stage carries in its colour operation; the fog
// column picks a colour that fits the blend. Black adds nothing under ONE/ONE, and white leaves
// the target as it is under DESTCOLOR/ZERO.
const BufferOp s_bufferOps[24] = {
    {D3DBLEND_ONE, D3DBLEND_ZERO, false, FOG_HAZE},                 // 0
    {D3DBLEND_ONE, D3DBLEND_ZERO, true, FOG_HAZE},                  // 1
    {D3DBLEND_ONE, D3DBLEND_ZERO, true, FOG_HAZE},                  // 2
    {D3DBLEND_ONE, D3DBLEND_ONE, false, FOG_BLACK},                 // 3
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, true, FOG_BLACK},             // 4
    {D3DBLEND_ONE, D3DBLEND_SRCALPHA, true, FOG_BLACK},             // 5
    {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, false, FOG_BLACK},         // 6
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, FOG_HAZE},      // 7
    {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, true, FOG_HAZE},      // 8
    {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, false, FOG_BLACK},    // 9
    {D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR, false, FOG_WHITE},    // 10
    {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, false, FOG_BLACK},         // 11
    {D3DBLEND_INVSRCALPHA, D3DBLEND_ONE, true, FOG_BLACK},          // 12
    {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, false, FOG_WHITE},          // 13
    {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, false, FOG_GREY},       // 14
    {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false, FOG_BLACK},        // 15
    {D3DBLEND_ZERO, D3DBLEND_ONE, false, FOG_HAZE},                 // 16
    {D3DBLEND_ONE, D3DBLEND_ZERO, true, FOG_HAZE},                  // 17
    {D3DBLEND_ONE, D3DBLEND_ZERO, true, FOG_HAZE},                  // 18
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, true, FOG_BLACK},             // 19
    {D3DBLEND_ONE, D3DBLEND_SRCALPHA, true, FOG_BLACK},             // 20
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, FOG_HAZE},      // 21
    {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, true, FOG_HAZE},      // 22
    {D3DBLEND_ZERO, D3DBLEND_ZERO, false, FOG_HAZE},                // 23
};

// Fogged pixels should fade out of the blend instead of tinting the target. Blend 14 yields twice
// source times target, so grey 0x7F (about 0.498) keeps the target almost unchanged. A blend
// number past the table gets the haze colour.
uint32_t FogColor(uint32_t bufferOp, uint32_t hazeColor) {
    switch (bufferOp < 24 ? (uint32_t)s_bufferOps[bufferOp].fog : (uint32_t)FOG_HAZE) {
    case FOG_BLACK: return 0x00000000;
    case FOG_WHITE: return 0xFFFFFFFF;
    case FOG_GREY: return 0xFF7F7F7F;
    default: return hazeColor;
    }
}

// Direct3D takes float states as raw 32-bit words; -0.5f becomes 0xBF000000.
uint32_t FloatBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// A state list in construction: values by state, dropped when at default.
struct ListBuilder {
    explicit ListBuilder(uint32_t w) : words(w) {}
    uint32_t words;
    uint32_t mask[2] = {};
    uint32_t value[64] = {};
    // Setting a state twice keeps the later value. The state must lie below 32 times `words`,
    // since AppendTo does not look at higher ones. State 55, for example, is bit 23 of the second
    // mask.
    void Set(uint32_t state, uint32_t v) {
        mask[state / 32] |= 1u << (state % 32);
        value[state] = v;
    }
    // Bits whose value equals the default are cleared first, because the masks are written ahead
    // of the values and must already be final. Values follow in ascending state order, one per
    // remaining bit. A builder with nothing left still writes its mask words, as zeros.
    template <class Default> void AppendTo(TArray<uint32_t>* out, Default defaultOf) {
        for (uint32_t w = 0; w < words; ++w)
            for (uint32_t b = 0; b < 32; ++b)
                if (mask[w] >> b & 1 && value[w * 32 + b] == defaultOf(w * 32 + b))
                    mask[w] &= ~(1u << b);
        for (uint32_t w = 0; w < words; ++w)
            out->Add(mask[w]);
        for (uint32_t w = 0; w < words; ++w)
            for (uint32_t b = 0; b < 32; ++b)
                if (mask[w] >> b & 1)
                    out->Add(value[w * 32 + b]);
    }
};

// A list carries no length of its own; it follows from the masks. One mask of 0x13 has three bits
// set, so the list takes 4 words. ApplyPass steps from list to list this way.
uint32_t ListWords(uint32_t words, const uint32_t* list) {
    uint32_t count = words;
    for (uint32_t w = 0; w < words; ++w)
        count += (uint32_t)__builtin_popcount(list[w]);
    return count;
}

// Filtering of a stage's sampler: linear, anisotropic where wanted and the
// device can (never for the bump look-up), the mip filter and its bias.
void SamplerStates(DxDeviceContext* context, uint32_t texFlags, bool bump, ListBuilder* sampler) {
    uint32_t caps = context->adapter.caps;
    uint32_t wanted = 0;
    IDxGetMetric(context, GR_METRIC_SHADER_OPTION, &wanted);
    sampler->Set(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // The 4x capability is required even where a higher one is present; the value set is then the
    // highest of 16, 8 and 4 that the device reports.
    if (((texFlags & TEXFLAG_ANISOTROPIC) || wanted == 1) && (caps & DX_CAP_ANISOTROPY_4) && !bump) {
        sampler->Set(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        sampler->Set(D3DSAMP_MAXANISOTROPY, caps & DX_CAP_ANISOTROPY_16 ? 16 : caps & DX_CAP_ANISOTROPY_8 ? 8 : 4);
    } else {
        sampler->Set(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    // Where mip filtering is wanted, the point flag still wins over the linear one. Without any of
    // the three conditions the mip filter is point.
    if (context->trilinear || (texFlags & TEXFLAG_MIP_LINEAR) || wanted == 1)
        sampler->Set(D3DSAMP_MIPFILTER, texFlags & TEXFLAG_MIP_POINT ? D3DTEXF_POINT : D3DTEXF_LINEAR);
    else
        sampler->Set(D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    // If both bias flags are set, the downward one wins. A negative bias selects more detailed mip
    // levels.
    if (texFlags & TEXFLAG_BIAS_DOWN)
        sampler->Set(D3DSAMP_MIPMAPLODBIAS, FloatBits(-0.5f));
    else if (texFlags & TEXFLAG_BIAS_UP)
        sampler->Set(D3DSAMP_MIPMAPLODBIAS, FloatBits(0.5f));
}

// Kept apart from the filtering because callers apply it only to stages that have a texture.
// Directions without a flag stay unlisted and so at their default.
void ClampStates(uint32_t texFlags, ListBuilder* sampler) {
    if (texFlags & TEXFLAG_CLAMP_U)
        sampler->Set(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    if (texFlags & TEXFLAG_CLAMP_V)
        sampler->Set(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// The render states of a pass: the frame-buffer blend with its alpha test,
// culling, wireframe and the stencil operation of the material flags.
void RenderStates(uint32_t bufferOp, uint32_t flags, uint32_t frameTexFlags, bool alphaRef192, ListBuilder* rs) {
    // Blend 0 overwrites the target, so no blend or alpha test state is listed for it.
    if (bufferOp && bufferOp < 24) {
        const BufferOp& b = s_bufferOps[bufferOp];
        rs->Set(D3DRS_ALPHABLENDENABLE, 1);
        rs->Set(D3DRS_SRCBLEND, b.src);
        rs->Set(D3DRS_DESTBLEND, b.dest);
        if (b.alphaTest) {
            rs->Set(D3DRS_ALPHATESTENABLE, 1);
            // Comparing against 0 lets each pixel pass, so blend 5 turns the test on without
            // rejecting anything.
            if (bufferOp == 5) {
                rs->Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
                rs->Set(D3DRS_ALPHAREF, 0);
            } else {
                // The reference is 192 on request, 128 for blends 1 and 2, and 1 for the rest,
                // which drops only pixels of zero alpha.
                uint32_t r = alphaRef192 ? 192 : bufferOp == 1 || bufferOp == 2 ? 128 : 1;
                // These two blends keep the low alphas, so the test is mirrored: blend 2 passes
                // alpha up to 255 - 128 = 127, blend 8 up to 254, and either one up to 63 with the
                // reference of 192.
                if (bufferOp == 2 || bufferOp == 8) {
                    rs->Set(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
                    rs->Set(D3DRS_ALPHAREF, 255 - r);
                } else {
                    rs->Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
                    rs->Set(D3DRS_ALPHAREF, r);
                }
            }
        }
    }
    // Flag 0x4 takes precedence over 0x8; with neither, both faces are drawn.
    rs->Set(D3DRS_CULLMODE, flags & 0x4 ? D3DCULL_CCW : flags & 0x8 ? D3DCULL_CW : D3DCULL_NONE);
    if (frameTexFlags & TEXFLAG_WIREFRAME)
        rs->Set(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    // The first matching flag decides. 0x2000000 changes the stencil comparison and leaves the
    // pass operation at its default, while a material with none of the three flags replaces the
    // stencil value.
    if (flags & 0x800000)
        rs->Set(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    else if (flags & 0x1000000)
        rs->Set(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
    else if (flags & 0x2000000)
        rs->Set(D3DRS_STENCILFUNC, D3DCMP_LESS);
    else
        rs->Set(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
}

// Flag 0x10 is given only to passes after the first. 0x4 and 0x8 exclude each other, with 0x4
// winning.
uint32_t PassFlags(uint32_t pass, uint32_t flags) {
    uint32_t passFlags = pass > 0 && (flags & 0x44000000) ? 0x10 : 0;
    if (flags & 0x1800020)
        passFlags |= 0x4;
    else if (flags & 0x40)
        passFlags |= 0x8;
    return passFlags;
}

class DxShaderStage : public DxShader {
public:
    DxShaderStage(DxDeviceContext* context, DdiId shaderId) : DxShader(context, shaderId) {}
    ~DxShaderStage() override = default;
    bool     ApplyPass(uint32_t pass, DxPassOutputs* out) override;
    uint32_t PassCount() const override { return m_passCount; }
    bool     GetVertexInfo(uint32_t pass, DxVertexInfo* out) const override;
    bool     IsValid() const override { return m_passCount != 0; }

    // Must run once after construction and before any pass is used; DxShaderStageCreate does this.
    void Build();

private:
    bool BuildPass(uint32_t pass, uint32_t n, uint32_t flags, const DdiStageDef* d);
    bool BuildStageLists(uint32_t stage, const DdiStageDef& d, bool* alphaRef192);

    // Stays 0 until the last pass has been built, so a shader that fails partway has no usable
    // pass at all.
    uint32_t m_passCount = 0;
    // Stages per pass, with the frame-buffer stage counted: a value of 3 means two texture stages.
    uint32_t m_stageCount[SHADER_MAX_PASSES] = {};
    uint32_t m_stateOffset[SHADER_MAX_PASSES] = {};
    // The passes one after another. With n stages a pass holds its blend, pass flags and vertex
    // key, then n generation words, n layers and n transforms, then a stage list and a sampler
    // list per stage, and last the render-state list. For n = 3 the lists begin at word 12. Any
    // change here must be made in BuildPass, ApplyPass and GetVertexInfo together.
    TArray<uint32_t> m_words{64};
};

// Appends one texture stage's two lists to m_words. Nothing is appended when it returns false, but
// earlier stages of the pass may have been, which Build cuts off again.
bool DxShaderStage::BuildStageLists(uint32_t stage, const DdiStageDef& d, bool* alphaRef192) {
    DxDeviceContext* context = m_context;
    uint32_t colorOp = (uint32_t)d.colorOp, alphaOp = (uint32_t)d.alphaOp;
    if (colorOp >= 24 || (alphaOp >= 24 && alphaOp != 16))
        return false;
    // Some adapters are marked as unable to take operation 23, the bump look-up; refusing it makes
    // Build ask for the pass with fewer stages.
    if ((colorOp == 23 || alphaOp == 23) && (context->adapter.compatFlags & COMPAT_NO_STAGE_OP_23))
        return false;
    const TexOp& cop = s_texOps[colorOp];
    if (!cop.d3d)
        return false;
    uint32_t args = d.argMask;
    ListBuilder tss(1);
    // The first argument takes the first source whose bit is set, in the order texture, diffuse,
    // factor, and otherwise the previous stage's result. Stage 0 has no previous stage, hence the
    // assertion.
    auto arg1 = [&](uint32_t tex, uint32_t diffuse, uint32_t factor, uint32_t invert, bool opInvert) {
        uint32_t a = args & tex ? D3DTA_TEXTURE : args & diffuse ? D3DTA_DIFFUSE : args & factor ? D3DTA_TFACTOR
                                                                                                   : D3DTA_CURRENT;
        ASSERT_TEXT(a != D3DTA_CURRENT || stage, "stage");
        // The material's inversion and the operation's own cancel out: operation 15 with the
        // invert bit set reads the source uncomplemented.
        if (((args & invert) != 0) != opInvert)
            a |= D3DTA_COMPLEMENT;
        return a;
    };
    auto arg2 = [&](uint32_t diffuse, uint32_t factor, uint32_t invert) {
        uint32_t a = args & diffuse ? D3DTA_DIFFUSE : args & factor ? D3DTA_TFACTOR : D3DTA_CURRENT;
        if (args & invert)
            a |= D3DTA_COMPLEMENT;
        return a;
    };
    tss.Set(D3DTSS_COLOROP, cop.d3d);
    uint32_t c1 = arg1(0x1, 0x10, 0x4, 0x40, cop.invert), c2 = arg2(0x400, 0x100, 0x1000);
    // Swapping covers operations that Direct3D offers only with the arguments the other way round,
    // such as 22, which is 21 with its arguments exchanged.
    tss.Set(D3DTSS_COLORARG1, cop.swap ? c2 : c1);
    tss.Set(D3DTSS_COLORARG2, cop.swap ? c1 : c2);
    // Alpha operation 16 passes the second argument on. No alpha arguments are listed for it, and
    // alphaRef192 keeps what an earlier stage stored; with other operations the latest stage
    // decides.
    if (alphaOp == 16) {
        tss.Set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    } else {
        const TexOp& aop = s_texOps[alphaOp];
        if (!aop.d3d)
            return false;
        tss.Set(D3DTSS_ALPHAOP, aop.d3d);
        uint32_t a1 = arg1(0x2, 0x20, 0x8, 0x80, aop.invert), a2 = arg2(0x800, 0x200, 0x2000);
        tss.Set(D3DTSS_ALPHAARG1, aop.swap ? a2 : a1);
        tss.Set(D3DTSS_ALPHAARG2, aop.swap ? a1 : a2);
        *alphaRef192 = d.texFlags & TEXFLAG_ALPHA_REF_192;
    }

    ListBuilder sampler(1);
    SamplerStates(context, d.texFlags, colorOp == 23 || alphaOp == 23, &sampler);
    // Projection and clamping matter only where a texture is sampled; -1 means the stage has none.
    if (d.texLayer != -1) {
        if (d.texFlags & TEXFLAG_PROJECTED_3D)
            tss.Set(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
        ClampStates(d.texFlags, &sampler);
    }
    // The defaults of stage states depend on the stage number, so it is captured here; those of
    // sampler states do not.
    tss.AppendTo(&m_words, [&](uint32_t state) { return IDxShaderGetStageStateDefault(stage, state); });
    sampler.AppendTo(&m_words, IDxShaderGetSamplerStateDefault);
    return true;
}

// Packs where a stage's coordinates come from together with how they are transformed. A stage
// without a texture gives DX_NO_VALUE and is no error. `ok` is only ever cleared, never set, so a
// caller can gather the outcome of several stages in one variable.
uint32_t GenerationWord(const DdiStageDef& d, bool* ok) {
    if (d.texLayer == -1)
        return DX_NO_VALUE;
    uint32_t word;
    // Zero and up names a coordinate set of the vertex; the negative values name sources generated
    // from position, normal or reflection.
    if (d.texArray >= 0) {
        word = (uint32_t)d.texArray;
    } else if (d.texArray == -1) {
        word = DX_TEXGEN_VIEW_POSITION;
    } else if (d.texArray == -2) {
        word = DX_TEXGEN_VIEW_NORMAL;
    } else if (d.texArray == -3) {
        word = DX_TEXGEN_VIEW_REFLECTION;
    } else {
        ASSERT_TEXT(false, "No valid case for switch variable 'texArray'");
        *ok = false;
        return DX_NO_VALUE;
    }
    bool procedural = d.texFlags & DDI_TEXFLAG_PROCEDURAL_3D;
    if (d.texFlags & TEXFLAG_PROJECTED_3D) {
        ASSERT_TEXT(procedural, "texFlags & DDI_TEXFLAG_PROCEDURAL_3D");
        ASSERT_TEXT(d.texArray < 0, "texArray < 0");
        word |= DX_TEXGEN_XYZW;
    }
    // A matrix yields three components for procedural textures and two otherwise. Without a
    // matrix, generated sources still need three, while a plain coordinate set keeps the bare
    // index.
    if (d.texTransform >= 0)
        word |= procedural ? DX_TEXGEN_MATRIX_XYZ : DX_TEXGEN_MATRIX_UV;
    else if (d.texArray < 0)
        word |= DX_TEXGEN_XYZ;
    return word;
}

// Writes one pass of n stages, the last being the frame-buffer stage, so two is the least. On
// false, words may already have been added, and the caller has to cut m_words back.
bool DxShaderStage::BuildPass(uint32_t pass, uint32_t n, uint32_t flags, const DdiStageDef* d) {
    if (NEVER(n < 2) || n > SHADER_MAX_STAGES)
        return false;
    const DdiStageDef& fb = d[n - 1];
    // Passes that name a pixel or vertex program are not for fixed-function stages; -1 means none.
    if (fb.pixelProgram != -1 || fb.vertexProgram != -1)
        return false;
    uint32_t bufferOp = (uint32_t)fb.colorOp;
    if (bufferOp >= 24)
        return false;
    m_words.Add(bufferOp);
    uint32_t passFlags = PassFlags(pass, flags);
    // Places are held for the flags and the key, whose values are complete only after the stages
    // have been visited. They are kept as indexes because the array may move while it grows.
    unsigned flagsAt = m_words.Add(0);
    unsigned keyAt = m_words.Add(0);
    uint32_t key = 0;
    bool ok = true;
    for (uint32_t s = 0; s < n; ++s) {
        // Bits 0x10 and 0x20 of the argument mask are the ones that select the diffuse colour in
        // BuildStageLists, so the key tells the vertex shader generator about them.
        if ((d[s].argMask & 0x30) || (d[s].texFlags & 0x60))
            key |= 1;
        m_words.Add(GenerationWord(d[s], &ok));
        if (d[s].texLayer != -1 && (d[s].texFlags & TEXFLAG_KEEP_PASS))
            passFlags &= ~0x10u;
    }
    for (uint32_t s = 0; s < n; ++s)
        m_words.Add((uint32_t)d[s].texLayer);
    for (uint32_t s = 0; s < n; ++s) {
        uint32_t transform = DX_NO_VALUE;
        if (d[s].texTransform >= 0) {
            transform = (uint32_t)d[s].texTransform;
            passFlags |= 0x800;
            if (d[s].texFlags & TEXFLAG_PROJECTED) {
                // Projected transforms are marked by adding 0x100 to the index: transform 2 is
                // stored as 0x102.
                transform += 0x100;
                passFlags |= 0x400;
            }
        }
        m_words.Add(transform);
    }
    if (!ok)
        return false;
    bool alphaRef192 = false;
    for (uint32_t s = 0; s + 1 < n; ++s)
        if (!BuildStageLists(s, d[s], &alphaRef192))
            return false;
    // Two empty lists stand for the frame-buffer stage. ApplyPass goes through n stages, and
    // without them it would take the render-state list for a stage list.
    m_words.Add(0);
    m_words.Add(0);

    ListBuilder rs(2);
    // This has to follow the texture stages, since they decide alphaRef192.
    RenderStates(bufferOp, flags, fb.texFlags, alphaRef192, &rs);
    rs.AppendTo(&m_words, IDxShaderGetRenderStateDefault);
    m_words[flagsAt] = passFlags;
    m_words[keyAt] = key;
    return true;
}

// Loops until a pass reported as last has been built, then sets m_passCount. Any failure on the
// way leaves the count at 0.
void DxShaderStage::Build() {
    uint32_t textureStages = IDxShaderTextureStages(m_context);
    DdiStageDef stages[SHADER_MAX_STAGES];
    for (uint32_t pass = 0; !m_passCount; ++pass) {
        if (pass >= SHADER_MAX_PASSES) {
            ASSERT_TEXT(false, "pass < SHADER_MAX_PASSES");
            break;
        }
        // Starts with the most the device and the arrays can take, plus one for the frame buffer:
        // 4 texture stages give 5, 8 are held to 7.
        m_stageCount[pass] = textureStages + 1 < SHADER_MAX_STAGES ? textureStages + 1 : SHADER_MAX_STAGES;
        m_stateOffset[pass] = m_words.Count();
        bool failed = false;
        bool isLast = false;
        for (;;) {
            uint32_t flags = 0;
            // Fills the definitions with ones, so integer fields that are not written read as -1,
            // meaning none.
            memset(stages, 0xFF, sizeof(stages));
            if (!g_dxUpcalls.materialGetPass ||
                !g_dxUpcalls.materialGetPass(m_shaderId, pass, m_stageCount, stages, &flags, &isLast)) {
                failed = true;
                break;
            }
            // The count is read back after the call and checked again, as the whole array is
            // handed over with it.
            uint32_t n = m_stageCount[pass];
            ASSERT_TEXT(n <= SHADER_MAX_STAGES, "m_stageCount[pass] <= SHADER_MAX_STAGES");
            if (n >= 2 && n <= SHADER_MAX_STAGES && n - 1 <= textureStages && BuildPass(pass, n, flags, stages))
                break;
            // Drops what the refused attempt wrote, so that the next one starts at the pass's
            // recorded offset.
            m_words.SetCount(m_stateOffset[pass]);
            if (n <= 2 || n > SHADER_MAX_STAGES) {
                // Nothing smaller to ask for: the material cannot be drawn.
                failed = true;
                break;
            }
            // A pass refused with 5 stages is asked for again with 4, and so on down to 2.
            m_stageCount[pass] = n - 1;
        }
        if (failed)
            break;
        if (isLast) {
            m_passCount = pass + 1;
            m_words.SetAlloc(m_words.Count(), m_words.Count());
        }
    }
    // Reported after a failed build as well; IsValid is what tells the two outcomes apart.
    if (g_dxUpcalls.idSetLoaded)
        g_dxUpcalls.idSetLoaded(m_context->id, DDI_ID_MATERIAL, m_shaderId);
}

bool DxShaderStage::ApplyPass(uint32_t pass, DxPassOutputs* out) {
    if (pass >= m_passCount)
        return false;
    DxDeviceContext* context = m_context;
    DxShaderState* state = IDxShaderState(context);
    uint32_t n = m_stageCount[pass];
    const uint32_t* w = m_words.Ptr() + m_stateOffset[pass];
    uint32_t bufferOp = w[0];
    // The fog colour depends on the pass's blend, so it is set per pass and only while haze is on.
    if (context->hazeEnabled)
        IDxShaderSetFogColor(context, FogColor(bufferOp, IDxShaderHazeColor(context)));
    const uint32_t* lists = w + 3 + 3 * n;
    // The frame-buffer stage is included; its lists are empty.
    for (uint32_t s = 0; s < n; ++s) {
        uint32_t count = ListWords(1, lists);
        IDxShaderApplyStageStates(context, s, count, lists);
        lists += count;
        count = ListWords(1, lists);
        IDxShaderApplySamplerStates(context, s, count, lists);
        lists += count;
    }
    IDxShaderApplyRenderStates(context, ListWords(2, lists), lists);
    // While a pixel shader is bound, Direct3D ignores the texture stage operations, so one left by
    // an earlier draw must be unbound. The tracked pointer is cleared even when there is no
    // device.
    if (state->pixelShader) {
        if (context->device)
            DX_CHECK(context->device->SetPixelShader(nullptr));
        state->pixelShader = nullptr;
    }
    *out = DxPassOutputs();
    // The counts leave out the frame-buffer stage. The pointers lead into m_words, so they are
    // good only while this shader lives.
    out->samplerCount = n - 1;
    out->samplerLayers = w + 3 + n;
    out->texCoordCount = n - 1;
    out->texGen = w + 3;
    out->texTransforms = w + 3 + 2 * n;
    out->passFlags = w[1];
    return true;
}

// Gives no program id, so the vertex shader is generated from the key and the same generation
// words that ApplyPass hands out.
bool DxShaderStage::GetVertexInfo(uint32_t pass, DxVertexInfo* out) const {
    if (pass >= m_passCount)
        return false;
    const uint32_t* w = m_words.Ptr() + m_stateOffset[pass];
    out->dataId = DX_NO_VALUE;
    out->key = w[2];
    out->texGenCount = m_stageCount[pass] - 1;
    out->texGen = w + 3;
    return true;
}

}  // namespace dx9stage

uint32_t IDxShaderTextureStages(DxDeviceContext* context) { return context->adapter.textureStages; }

// Returns an object even if no pass could be built; callers tell by IsValid.
DxShader* DxShaderStageCreate(DxDeviceContext* context, DdiId shaderId) {
    auto* shader = new dx9stage::DxShaderStage(context, shaderId);
    shader->Build();
    return shader;
}

uint32_t IDxShaderGenerationWord(const DdiStageDef& stage, bool* ok) { return dx9stage::GenerationWord(stage, ok); }

// Treats the stage as no bump look-up, so anisotropic filtering may be chosen whatever its
// operation is.
void IDxShaderAppendSamplerList(DxDeviceContext* context, const DdiStageDef& stage, TArray<uint32_t>* out) {
    dx9stage::ListBuilder sampler(1);
    dx9stage::SamplerStates(context, stage.texFlags, false, &sampler);
    if (stage.texLayer != -1)
        dx9stage::ClampStates(stage.texFlags, &sampler);
    sampler.AppendTo(out, IDxShaderGetSamplerStateDefault);
}

// Passes no request for the reference of 192, so alpha-tested blends get 128, 1 or 0 here.
void IDxShaderAppendRenderStates(uint32_t bufferOp, uint32_t flags, uint32_t frameTexFlags, TArray<uint32_t>* out) {
    dx9stage::ListBuilder rs(2);
    dx9stage::RenderStates(bufferOp, flags, frameTexFlags, false, &rs);
    rs.AppendTo(out, IDxShaderGetRenderStateDefault);
}

uint32_t IDxShaderPassFlags(uint32_t pass, uint32_t flags) { return dx9stage::PassFlags(pass, flags); }

uint32_t IDxShaderListWords(uint32_t masks, const uint32_t* list) {
    return dx9stage::ListWords(masks, list);
}

uint32_t IDxShaderBufferFogColor(uint32_t bufferOp, uint32_t hazeColor) {
    return dx9stage::FogColor(bufferOp, hazeColor);
}
