// Shader objects and state lists: the device's render, texture-stage and
// sampler states tracked against fixed defaults, so a pass writes only the
// difference from the one before; the material shader table; pass selection
// and vertex shader binding with its constants.
#include "engine/gr/dx9/dx9shader.h"

#include "base/rtl/log.h"

#include <string.h>

namespace dx9shader {

uint32_t BitCount(uint32_t mask) { return (uint32_t)__builtin_popcount(mask); }

// Sets a state on the device; a state without a default is not sent when a
// list leaves it (its value stays as the last list put it).
void DeviceRenderState(DxDeviceContext* context, uint32_t state, uint32_t value) {
    // With no device the call is dropped silently, yet callers still update their tracking, so the
    // tables can run ahead of a device that is absent.
    if (context->device)
        DX_CHECK(context->device->SetRenderState((D3DRENDERSTATETYPE)state, value));
}
void DeviceStageState(DxDeviceContext* context, uint32_t stage, uint32_t state, uint32_t value) {
    if (context->device)
        DX_CHECK(context->device->SetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)state, value));
}
void DeviceSamplerState(DxDeviceContext* context, uint32_t stage, uint32_t state, uint32_t value) {
    if (context->device)
        DX_CHECK(context->device->SetSamplerState(stage, (D3DSAMPLERSTATETYPE)state, value));
}

// One list against the tracked states of its kind: masks of `words` words,
// then the values.  setter(state, value) writes the device.
template <class Default, class Setter>
void ApplyList(uint32_t words, uint32_t count, const uint32_t* list, uint32_t* trackedMask, uint32_t* trackedValue,
               Default defaultOf, Setter set) {
    uint32_t bits = 0;
    // The bound on count keeps a list shorter than its masks from being read past its end.
    for (uint32_t w = 0; w < words && w < count; ++w)
        bits += BitCount(list[w]);
    if (words == 2)
        ASSERT_TEXT(count >= 2, "count >= 2");
    else
        ASSERT_TEXT(count >= 1, "count >= 1");
    // A list whose length disagrees with its masks is dropped whole, before any device write or
    // change to the tracking, so the values can never be paired with the wrong states.
    if (count < words || count != words + bits) {
        ASSERT_TEXT(false, words == 2 ? "count == 2 + bits" : "count == 1 + bits");
        return;
    }
    // States left at non-default by the last list but absent here go back.
    // One without a default keeps its value on the device, so it stays
    // tracked with that value: forgetting it would make a later set of the
    // value that looks like "no default" (0xFFFFFFFF) seem already made.
    uint32_t kept[2] = {0, 0};
    for (uint32_t w = 0; w < words; ++w) {
        uint32_t gone = trackedMask[w] & ~list[w];
        while (gone) {
            uint32_t bit = (uint32_t)__builtin_ctz(gone);
            // Clears the lowest set bit, so the loop runs once per set bit and in ascending order.
            gone &= gone - 1;
            uint32_t state = w * 32 + bit;
            uint32_t value = defaultOf(state);
            if (value == NODEF) {
                LOG_AT(LOG_WARNING, "index %u", state);
                // Since the bit stays in the tracked mask, the warning comes again with each later
                // list that leaves this state out.
                kept[w] |= 1u << bit;
                continue;
            }
            set(state, value);
        }
    }
    const uint32_t* value = list + words;
    for (uint32_t w = 0; w < words; ++w) {
        uint32_t present = list[w];
        while (present) {
            uint32_t bit = (uint32_t)__builtin_ctz(present);
            present &= present - 1;
            uint32_t state = w * 32 + bit;
            // The stored value counts only while the mask bit is set. An untracked state is
            // therefore written even if the number left in the table happens to match.
            if (!(trackedMask[w] >> bit & 1) || trackedValue[state] != *value)
                set(state, *value);
            // The value pointer advances for each listed state, written or not; skipping the step
            // for an unchanged state would shift all later values by one.
            trackedValue[state] = *value++;
        }
    }
    ASSERT_TEXT(value == list + count, "state == term");
    // States put back to default drop out of the mask here. Their old values stay in the table but
    // are ignored until the bit is set again.
    for (uint32_t w = 0; w < words; ++w)
        trackedMask[w] = list[w] | kept[w];
}

// Engine constant names, sorted by byte value.
struct NamedSlot {
    const char* name;
    uint32_t slot;
};
// IDxShaderFindConstant searches this table by halves with strcmp, so a new name must go in at its
// byte-order place: digits sort before letters, and a name before its own extensions, as
// grWorldView before grWorldViewProj. Several names may share a slot, as grFogColor and
// grHazeColor do with 50.
const NamedSlot s_names[] = {
    {"grBones", 53},           {"grCamera", 47},          {"grCameraPosition", 47},  {"grConstColor", 48},
    {"grFogColor", 50},        {"grHalf", 63},            {"grHazeColor", 50},       {"grHazeHeight", 51},
    {"grHazeParams", 52},      {"grLightAmbient", 6},     {"grLightDirDiffuse0", 7}, {"grLightDirDiffuse1", 8},
    {"grLightDirDiffuse2", 9}, {"grLightDirDiffuse3", 10}, {"grLightDirDiffuse4", 11}, {"grLightDirDiffuse5", 12},
    {"grLightDirDiffuse6", 13}, {"grLightDirDiffuse7", 14}, {"grLightDirDir0", 15},  {"grLightDirDir1", 16},
    {"grLightDirDir2", 17},    {"grLightDirDir3", 18},    {"grLightDirDir4", 19},    {"grLightDirDir5", 20},
    {"grLightDirDir6", 21},    {"grLightDirDir7", 22},    {"grLightPtDiffuse0", 23}, {"grLightPtDiffuse1", 24},
    {"grLightPtDiffuse2", 25}, {"grLightPtDiffuse3", 26}, {"grLightPtDiffuse4", 27}, {"grLightPtDiffuse5", 28},
    {"grLightPtDiffuse6", 29}, {"grLightPtDiffuse7", 30}, {"grLightPtPos0", 31},     {"grLightPtPos1", 32},
    {"grLightPtPos2", 33},     {"grLightPtPos3", 34},     {"grLightPtPos4", 35},     {"grLightPtPos5", 36},
    {"grLightPtPos6", 37},     {"grLightPtPos7", 38},     {"grModelColor", 48},      {"grOne", 62},
    {"grProjection", 0},       {"grTexTrans0", 39},       {"grTexTrans1", 40},       {"grTexTrans2", 41},
    {"grTexTrans3", 42},       {"grTexTrans4", 43},       {"grTexTrans5", 44},       {"grTexTrans6", 45},
    {"grTexTrans7", 46},       {"grTime", 49},            {"grView", 1},             {"grViewProj", 2},
    {"grViewProjT0", 58},      {"grViewProjT1", 59},      {"grViewProjT2", 60},      {"grViewProjT3", 61},
    {"grWorld", 3},            {"grWorldView", 4},        {"grWorldViewProj", 5},    {"grWorldViewProjT0", 54},
    {"grWorldViewProjT1", 55}, {"grWorldViewProjT2", 56}, {"grWorldViewProjT3", 57}, {"grZhot", 64},
};

}  // namespace dx9shader

using namespace dx9shader;

// A shader enters itself in the table under its id, so the create functions need not do it. The
// slot should be empty beforehand: an earlier shader there is replaced without being deleted, and
// its destructor would no longer find itself in the table.
DxShader::DxShader(DxDeviceContext* context, DdiId shaderId) : m_context(context), m_shaderId(shaderId) {
    DxShaderState* state = IDxShaderState(context);
    if (state->shaderArray.Count() <= shaderId) {
        unsigned old = state->shaderArray.Count();
        state->shaderArray.SetCount(shaderId + 1);
        // New slots are zeroed because IDxShaderGet and the release functions take any non-null
        // entry for a live shader.
        memset(state->shaderArray.Ptr() + old, 0, (shaderId + 1 - old) * sizeof(DxShader*));
    }
    state->shaderArray[shaderId] = this;
}

DxShader::~DxShader() {
    DxShaderState* state = m_context->shaders;
    // The slot is cleared only if it still holds this object, so deleting a shader cannot remove
    // another one registered under the same id. The state is read from the context directly,
    // because going through IDxShaderState would create a new one during teardown.
    bool mine = state && m_shaderId < state->shaderArray.Count() && state->shaderArray[m_shaderId] == this;
    if (ALWAYS(mine))
        state->shaderArray[m_shaderId] = nullptr;
}

DxShaderState* IDxShaderState(DxDeviceContext* context) {
    if (!context->shaders)
        context->shaders = new DxShaderState();
    return context->shaders;
}

// These are the values a state returns to when a list no longer names it, and those
// IDxShaderResetStates writes. Changing an entry changes what every list that omits the state
// implies.
uint32_t IDxShaderGetRenderStateDefault(uint32_t state) {
    switch (state) {
    case D3DRS_FILLMODE: return D3DFILL_SOLID;
    case D3DRS_ALPHATESTENABLE: return 0;
    case D3DRS_SRCBLEND: return D3DBLEND_ONE;
    case D3DRS_DESTBLEND: return D3DBLEND_ZERO;
    case D3DRS_CULLMODE: return D3DCULL_CCW;
    case D3DRS_ALPHAREF: return 0;
    case D3DRS_ALPHAFUNC: return D3DCMP_ALWAYS;
    case D3DRS_ALPHABLENDENABLE: return 0;
    case D3DRS_FOGCOLOR: return 0;
    case D3DRS_STENCILPASS: return D3DSTENCILOP_KEEP;
    case D3DRS_STENCILFUNC: return D3DCMP_ALWAYS;
    default: return NODEF;
    }
}

uint32_t IDxShaderGetStageStateDefault(uint32_t stage, uint32_t state) {
    switch (state) {
    // Stage 0 starts as texture times current colour, which in stage 0 means the vertex diffuse
    // colour, with alpha from the texture alone. Later stages start disabled, so a pass that uses
    // them must list their operations.
    case D3DTSS_COLOROP: return stage ? D3DTOP_DISABLE : D3DTOP_MODULATE;
    case D3DTSS_COLORARG1:
    case D3DTSS_ALPHAARG1: return D3DTA_TEXTURE;
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG2: return D3DTA_CURRENT;
    case D3DTSS_ALPHAOP: return stage ? D3DTOP_DISABLE : D3DTOP_SELECTARG1;
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11: return 0;
    case D3DTSS_TEXCOORDINDEX: return stage;
    case D3DTSS_TEXTURETRANSFORMFLAGS: return 0;
    default: return NODEF;
    }
}

uint32_t IDxShaderGetSamplerStateDefault(uint32_t state) {
    switch (state) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV: return D3DTADDRESS_WRAP;
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER: return D3DTEXF_POINT;
    case D3DSAMP_MIPFILTER: return D3DTEXF_NONE;
    case D3DSAMP_MIPMAPLODBIAS: return 0;
    case D3DSAMP_MAXANISOTROPY: return 1;
    default: return NODEF;
    }
}

void IDxShaderApplyRenderStates(DxDeviceContext* context, uint32_t count, const uint32_t* list) {
    DxShaderState* s = IDxShaderState(context);
    ApplyList(2, count, list, s->rsMask, s->rsValue, IDxShaderGetRenderStateDefault,
              [&](uint32_t state, uint32_t value) { DeviceRenderState(context, state, value); });
}

void IDxShaderApplyStageStates(DxDeviceContext* context, uint32_t stage, uint32_t count, const uint32_t* list) {
    // The stage indexes the tracking tables, so one past their size is refused before anything is
    // touched.
    if (NEVER(stage >= SHADER_MAX_STAGES))
        return;
    DxShaderState* s = IDxShaderState(context);
    ApplyList(1, count, list, &s->tssMask[stage], s->tssValue[stage],
              [&](uint32_t state) { return IDxShaderGetStageStateDefault(stage, state); },
              [&](uint32_t state, uint32_t value) { DeviceStageState(context, stage, state, value); });
}

void IDxShaderApplySamplerStates(DxDeviceContext* context, uint32_t stage, uint32_t count, const uint32_t* list) {
    if (NEVER(stage >= SHADER_MAX_STAGES))
        return;
    DxShaderState* s = IDxShaderState(context);
    ApplyList(1, count, list, &s->samplerMask[stage], s->samplerValue[stage], IDxShaderGetSamplerStateDefault,
              [&](uint32_t state, uint32_t value) { DeviceSamplerState(context, stage, state, value); });
}

// Sets one state outside a list while keeping the same tracking. A non-default value gets its mask
// bit, so the next list without that state puts it back. For example, alpha reference 128 is
// written and tracked, a following 0 is written and untracked, and a second 0 returns early.
void IDxShaderSetRenderState(DxDeviceContext* context, uint32_t state, uint32_t value) {
    if (NEVER(state >= SHADER_RS_COUNT))
        return;
    DxShaderState* s = IDxShaderState(context);
    uint32_t word = state / 32, bit = 1u << (state % 32);
    uint32_t def = IDxShaderGetRenderStateDefault(state);
    // Untracked, a state without a default holds whatever the device has.
    const bool tracked = (s->rsMask[word] & bit) != 0;
    // An untracked state with a default is known to hold that default, so setting it again is
    // skipped. Without a default nothing is known about the device, and the write must go out.
    if (tracked ? value == s->rsValue[state] : def != NODEF && value == def)
        return;
    DeviceRenderState(context, state, value);
    if (value == def && def != NODEF) {
        s->rsMask[word] &= ~bit;
    } else {
        s->rsMask[word] |= bit;
        s->rsValue[state] = value;
    }
}

uint32_t IDxShaderHazeColor(DxDeviceContext* context) {
    uint32_t color = 0xFF000000u;
    for (unsigned i = 0; i < 3; ++i) {
        float f = context->hazeColor[i];
        // Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 128. The shift puts the three
        // components at bits 16, 8 and 0 under full alpha, so {1, 0.5, 0} becomes 0xFFFF8000.
        uint32_t byte = f <= 0 ? 0 : f >= 1 ? 255 : (uint32_t)(f * 255 + 0.5f);
        color |= byte << (16 - 8 * i);
    }
    return color;
}

void IDxShaderSetFogColor(DxDeviceContext* context, uint32_t color) {
    DxShaderState* s = IDxShaderState(context);
    if (s->rsValue[D3DRS_FOGCOLOR] == color)
        return;
    // Fog colour is tracked by value only: lists never carry it.
    s->rsValue[D3DRS_FOGCOLOR] = color;
    DeviceRenderState(context, D3DRS_FOGCOLOR, color);
}

void IDxShaderSetOverlayStates(DxDeviceContext* context) {
    // All three render states lie below 32, so the second mask word is zero. The values must
    // follow the numeric order of the states, not the order in which the mask is written. As these
    // are full lists, states left by the previous pass and not named here return to their
    // defaults.
    static const uint32_t render[] = {1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND | 1u << D3DRS_ALPHABLENDENABLE, 0,
                                      D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1};
    static const uint32_t sampler[] = {1u << D3DSAMP_MAGFILTER | 1u << D3DSAMP_MINFILTER, D3DTEXF_POINT,
                                       D3DTEXF_POINT};
    static const uint32_t stage[] = {1u << D3DTSS_COLOROP | 1u << D3DTSS_COLORARG1 | 1u << D3DTSS_COLORARG2 |
                                         1u << D3DTSS_ALPHAOP | 1u << D3DTSS_ALPHAARG1,
                                     D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE};
    IDxShaderApplyRenderStates(context, sizeof(render) / 4, render);
    IDxShaderApplySamplerStates(context, 0, sizeof(sampler) / 4, sampler);
    IDxShaderApplyStageStates(context, 0, sizeof(stage) / 4, stage);
}

// Brings device and tracking back to a common start: the masks are emptied and the defaults
// written out, so that "untracked" again means "at default". The bound shaders and vertex format
// are forgotten, which makes the next bind send them anew.
void IDxShaderResetStates(DxDeviceContext* context) {
    DxShaderState* s = IDxShaderState(context);
    memset(s->rsMask, 0, sizeof(s->rsMask));
    memset(s->rsValue, 0, sizeof(s->rsValue));
    memset(s->tssMask, 0, sizeof(s->tssMask));
    memset(s->samplerMask, 0, sizeof(s->samplerMask));
    s->pixelShader = nullptr;
    s->vertexShader = nullptr;
    s->vertexFormat = 0;
    if (!s->cache)
        s->cache = DxShaderCacheCreate(context);
    IDirect3DDevice9* device = context->device;
    if (!device)
        return;
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state) {
        uint32_t def = IDxShaderGetRenderStateDefault(state);
        if (def != NODEF)
            DeviceRenderState(context, state, def);
    }
    // Matches the default just written, so IDxShaderSetFogColor, which compares the value without
    // looking at the mask, skips only a colour the device really has.
    s->rsValue[D3DRS_FOGCOLOR] = 0;
    // Every stage the device may use, the eighth included.
    for (uint32_t stage = 0; stage < 8; ++stage) {
        for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state) {
            uint32_t def = IDxShaderGetSamplerStateDefault(state);
            if (def != NODEF)
                DeviceSamplerState(context, stage, state, def);
        }
        for (uint32_t state = 0; state < SHADER_TSS_COUNT; ++state) {
            if (stage && state == D3DTSS_TEXCOORDINDEX)
                continue;
            uint32_t def = IDxShaderGetStageStateDefault(stage, state);
            if (def != NODEF)
                DeviceStageState(context, stage, state, def);
        }
    }
    DX_CHECK(device->SetPixelShader(nullptr));
    if (uint32_t count = IDxShaderPsConstCount(context))
        DX_CHECK(device->SetPixelShaderConstantF(0, &s->psConst[0][0], count));
    // The cached constants are not cleared but sent back to the device. IDxShaderSetVsConst skips
    // values equal to its cache, so device registers that differed from the cache would otherwise
    // keep wrong contents.
    DX_CHECK(device->SetVertexShaderConstantF(0, &s->vsConst[0][0], DX_CACHED_VS_CONSTS));
}

// Returns the material's shader, creating it on first use. A binary shader is tried first where
// the material is one, then a program, then texture stages, each only if the one before gave
// nothing.
DxShader* IDxShaderGet(DxDeviceContext* context, DdiId shaderId) {
    DxShaderState* s = IDxShaderState(context);
    // Material ids come from the core's id table; one past any sane count
    // is refused rather than grown to.
    if (shaderId >= 0x100000)
        return nullptr;
    if (s->shaderArray.Count() <= shaderId) {
        unsigned old = s->shaderArray.Count();
        s->shaderArray.SetCount(shaderId + 1);
        memset(s->shaderArray.Ptr() + old, 0, (shaderId + 1 - old) * sizeof(DxShader*));
    }
    if (s->shaderArray[shaderId])
        return s->shaderArray[shaderId];
    // After a settings change the cache comes back with the first shader.
    if (!s->cache)
        s->cache = DxShaderCacheCreate(context);
    DxShader* shader = nullptr;
    if (g_dxUpcalls.materialIsBinary && g_dxUpcalls.materialIsBinary(shaderId)) {
        shader = DxShaderBinaryCreate(context, shaderId);
        if (shader && !shader->PassCount()) {
            // A binary shader without passes cannot draw. Deleting it also empties its table slot
            // through the destructor, leaving the slot free for the fallback created next.
            delete shader;
            shader = nullptr;
        }
        ASSERT(!shader || s->shaderArray[shaderId] == shader);
    }
    if (!shader)
        shader = DxShaderProgramCreate(context, shaderId);
    if (!shader)
        shader = DxShaderStageCreate(context, shaderId);
    ASSERT(shader);
    return shader;
}

void IDxShaderRelease(DxDeviceContext* context, DdiId shaderId) {
    DxShaderState* s = context->shaders;
    if (!s || shaderId >= s->shaderArray.Count() || !s->shaderArray[shaderId])
        return;
    // The destructor empties the slot, which the assertion below checks; the table itself does not
    // shrink.
    delete s->shaderArray[shaderId];
    ASSERT_TEXT(!s->shaderArray[shaderId], "context->shaderArray[shaderId] == NULL");
}

void IDxShaderReleaseAll(DxDeviceContext* context) {
    DxShaderState* s = context->shaders;
    if (!s)
        return;
    for (unsigned i = 0; i < s->shaderArray.Count(); ++i)
        if (s->shaderArray[i])
            delete s->shaderArray[i];
    // The table may go only after the loop, since each destructor looks up its own slot in it.
    s->shaderArray.Free();
    if (s->cache)
        DxShaderCacheDestroy(s->cache);
    s->cache = nullptr;
    // Pointers to shaders of the destroyed cache must not survive it: a new shader could get the
    // same address and be taken for the one already bound.
    s->pixelShader = nullptr;
    s->vertexShader = nullptr;
}

void IDxShaderFreeState(DxDeviceContext* context) {
    // The shaders go first because their destructors reach the table through context->shaders.
    IDxShaderReleaseAll(context);
    delete context->shaders;
    context->shaders = nullptr;
}

uint32_t IDxShaderValidate(DxDeviceContext* context, DdiId shaderId) {
    if (!context || !context->device)
        return DDI_ERR_NO_DEVICE;
    if (context->devLost)
        return DDI_ERR_DEVICE_LOST;
    DxShader* shader = IDxShaderGet(context, shaderId);
    return shader && shader->IsValid() ? DDI_OK : DDI_ERR_FAILED;
}

uint32_t IDxShaderPsConstCount(DxDeviceContext* context) {
    const uint32_t version = context->adapter.psVersion;
    // Pixel shader versions carry 0xFFFF in the high half, and a zero low half means no support.
    // So 0xFFFF0000 gives 0, 0xFFFF0104 gives 8, and 0xFFFF0200 or above gives the full cached
    // count.
    if (version >> 16 != 0xFFFF || !(version & 0xFFFF))
        return 0;
    return (version >> 8 & 0xFF) >= 2 ? DX_CACHED_PS_CONSTS : 8;
}

uint32_t IDxShaderFindConstant(const char* name) {
    // The prefix test rejects null and foreign names before the search. DX_ENGINE_SLOTS, one past
    // the last slot, is the answer for "not an engine constant".
    if (!name || name[0] != 'g' || name[1] != 'r')
        return DX_ENGINE_SLOTS;
    unsigned lo = 0, hi = sizeof(s_names) / sizeof(s_names[0]);
    while (lo < hi) {
        unsigned mid = lo + (hi - lo) / 2;
        int order = strcmp(s_names[mid].name, name);
        if (!order)
            return s_names[mid].slot;
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return DX_ENGINE_SLOTS;
}

bool IDxShaderSelectPass(DxDeviceContext* context, DdiId shaderId, uint32_t pass, bool* last, DxPassOutputs* out) {
    DxShader* shader = IDxShaderGet(context, shaderId);
    uint32_t count = shader ? shader->PassCount() : 0;
    if (!count)
        return false;
    *last = pass + 1 == count;
    return shader->ApplyPass(pass, out);
}

bool IDxShaderSetVsConst(DxDeviceContext* context, uint32_t reg, const float value[4]) {
    DxShaderState* s = IDxShaderState(context);
    if (reg >= context->adapter.vsConstants)
        return false;
    if (reg < DX_CACHED_VS_CONSTS) {
        // The comparison is by bytes, so 0.0 and -0.0 count as different and are sent. Registers
        // beyond the cached range are written on each call.
        if (!memcmp(s->vsConst[reg], value, sizeof(s->vsConst[reg])))
            return true;
        memcpy(s->vsConst[reg], value, sizeof(s->vsConst[reg]));
    }
    if (context->device)
        DX_CHECK(context->device->SetVertexShaderConstantF(reg, value, 1));
    return true;
}

// Needs the entries sorted by ascending index. With indices 2, 5, 9 and 5 sought, the range
// narrows from 0..3 to 0..1 to 1..1, and entry 1 is returned. An empty list yields null, and among
// duplicates the first wins.
const float* IDxShaderFindOverride(const DxMatConst* constants, uint32_t count, uint32_t index) {
    // The first entry whose index is at least the one sought, and only when it is that one.
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (constants[mid].index < index)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count && constants[lo].index == index ? constants[lo].value : nullptr;
}

bool IDxShaderBindVertexShader(DxDeviceContext* context, DdiId shaderId, uint32_t drawFlags, uint32_t pass,
                               uint32_t fvf, uint32_t dirLights, uint32_t pointLights, const DxMatConst* constants,
                               uint32_t constantCount, uint32_t registers[DX_ENGINE_SLOTS], bool lit) {
    // Filled before any early return, so a failed bind leaves no register numbers from an earlier
    // draw.
    for (uint32_t i = 0; i < DX_ENGINE_SLOTS; ++i)
        registers[i] = DX_NO_VALUE;
    DxShaderState* s = IDxShaderState(context);
    ASSERT_TEXT(shaderId < s->shaderArray.Count(), "shaderId < context->shaderArray.Count()");
    // Only looks the shader up and never creates it, so IDxShaderGet or IDxShaderSelectPass must
    // have run for this material first.
    DxShader* shader = shaderId < s->shaderArray.Count() ? s->shaderArray[shaderId] : nullptr;
    ASSERT(shader);
    DxVertexInfo info;
    if (!shader || !shader->GetVertexInfo(pass, &info) || !s->cache)
        return false;
    uint32_t key = info.key;
    if (drawFlags & 0x800)
        key |= 0x8;
    uint32_t haze = !context->hazeEnabled || (drawFlags & 0x100) ? DX_HAZE_NONE
                    : context->hazeHeightEnabled          ? DX_HAZE_HEIGHT
                                                          : DX_HAZE_DEPTH;
    // Packs the variant into one number: directional lights in bits 0 to 2, point lights in bits 3
    // to 5, haze in bits 6 and 7, and the pass key from bit 8 up. Key 1 with haze field 0, two
    // point lights and three directional ones gives 275.
    uint32_t lighting = ((key * 4 + haze) * 8 + (pointLights & 7)) * 8 + (dirLights & 7);
    // An unlit draw loads no light constants: its program must not read them.
    lighting = (lighting & ~(uint32_t)DX_LIGHT_UNLIT) | (lit ? 0u : (uint32_t)DX_LIGHT_UNLIT);
    const DxConstPair* map = nullptr;
    uint32_t mapCount = 0;
    IDirect3DVertexShader9* vs = DxShaderCacheGetVertexShader(s->cache, info.dataId, lighting, fvf, info.texGenCount,
                                                              info.texGen, context->maxBones, &map, &mapCount);
    // Keys partly come from material files: a shader no reduction could make
    // skips the draw instead of ending the program.
    if (!vs) {
        LOG_AT(LOG_WARNING, "No vertex shader for material %u pass %u.", shaderId, pass);
        return false;
    }
    if (vs != s->vertexShader && context->device) {
        DX_CHECK(context->device->SetVertexShader(vs));
        s->vertexShader = vs;
    }
    if (fvf != s->vertexFormat) {
        if (context->device)
            IDxSetVertexFormat(context, fvf);
        s->vertexFormat = fvf;
    }
    uint32_t deviceCount = 0;
    const float* deviceConstants = nullptr;
    if (g_dxUpcalls.deviceGetShaderConstants)
        g_dxUpcalls.deviceGetShaderConstants(context->id, &deviceCount, &deviceConstants);
    for (uint32_t i = 0; i < mapCount; ++i) {
        // The map packs a register range into one word, the first register in the low half and the
        // count in the high half: 0x0004000A is four registers from 10.
        uint32_t slot = map[i].slot, reg = map[i].reg & 0xFFFF, regCount = map[i].reg >> 16;
        if (slot < DX_ENGINE_SLOTS) {
            // The draw loads engine constants here: only registers the device has.
            if (reg + regCount <= context->adapter.vsConstants || slot == DX_SLOT_BONES)
                registers[slot] = map[i].reg;
            continue;
        }
        uint32_t m = slot - DX_ENGINE_SLOTS;
        // Slots past the engine's are material constants, numbered from zero. The caller's
        // override wins over the value supplied for the device, where constant m starts at float 4
        // * m. If neither has one, the register keeps its present contents.
        const float* value = IDxShaderFindOverride(constants, constantCount, m);
        if (!value && m < deviceCount && deviceConstants)
            value = deviceConstants + 4 * m;
        if (value && !IDxShaderSetVsConst(context, reg, value))
            LOG_AT(LOG_WARNING, "Material constant %u names register %u beyond the device's %u.", m, reg,
                   context->adapter.vsConstants);
    }
    return true;
}
