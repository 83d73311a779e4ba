// Device-side shader objects of materials, the state lists they keep their
// passes in, the tracking of the device's states against fixed defaults,
// and the per-device shader cache.  Back-end internal.
#pragma once

#include "engine/gr/dx9/dx9local.h"
#include "engine/gr/dx9/dx9shaderdata.h"
#include "engine/gr/dx9/dx9vsgen.h"

constexpr uint32_t SHADER_RS_COUNT = 64;
constexpr uint32_t SHADER_TSS_COUNT = 32;
constexpr uint32_t SHADER_SAMPLER_STATE_COUNT = 32;
constexpr uint32_t SHADER_MAX_STAGES = 7;
constexpr uint32_t NODEF = 0xFFFFFFFFu;
constexpr uint32_t DX_CACHED_VS_CONSTS = 53;   // registers 0 to 52 keep a copy
constexpr uint32_t DX_CACHED_PS_CONSTS = 32;  // as many as pixel shader 2.0 has

// What applying a pass gives the draw.
struct DxPassOutputs {
    const DxConstPair* psConstMap = nullptr;   // none for stage shaders
    uint32_t psConstCount = 0;
    uint32_t samplerCount = 0;
    const uint32_t* samplerLayers = nullptr;    // DDI_INVALID_ID for none
    uint32_t texCoordCount = 0;
    const uint32_t* texGen = nullptr;
    const uint32_t* texTransforms = nullptr;    // stage shaders: transform per stage; binary: layer words
    uint32_t passFlags = 0;
};

// The inputs of a pass's vertex shader.
struct DxVertexInfo {
    uint32_t dataId = DX_NO_VALUE;              // precompiled program, or none: generated
    uint32_t key = 0;
    uint32_t texGenCount = 0;
    const uint32_t* texGen = nullptr;
};

class DxShaderCache;

// The common base of stage shaders and precompiled shaders.
class DxShader {
public:
    DxShader(DxDeviceContext* context, DdiId shaderId);
    virtual ~DxShader();   // clears the object's slot
    virtual bool     ApplyPass(uint32_t pass, DxPassOutputs* out) = 0;
    virtual uint32_t PassCount() const = 0;
    virtual bool     GetVertexInfo(uint32_t pass, DxVertexInfo* out) const = 0;
    virtual bool     IsValid() const = 0;

    DxDeviceContext* m_context;
    DdiId            m_shaderId;
};

// Per-device shader state, hung off the device context.
struct DxShaderState {
    uint32_t rsMask[2];
    uint32_t rsValue[SHADER_RS_COUNT];
    uint32_t tssMask[SHADER_MAX_STAGES];
    uint32_t tssValue[SHADER_MAX_STAGES][SHADER_TSS_COUNT];
    uint32_t samplerMask[SHADER_MAX_STAGES];
    uint32_t samplerValue[SHADER_MAX_STAGES][SHADER_SAMPLER_STATE_COUNT];
    IDirect3DPixelShader9*  pixelShader;
    IDirect3DVertexShader9* vertexShader;
    uint32_t vertexFormat;
    float    vsConst[DX_CACHED_VS_CONSTS][4];
    float    psConst[DX_CACHED_PS_CONSTS][4];
    TArray<DxShader*> shaderArray;
    DxShaderCache* cache;
};

// The context's shader state, made on first use.
DxShaderState* IDxShaderState(DxDeviceContext* context);

// Defaults (NODEF: none).
uint32_t IDxShaderGetRenderStateDefault(uint32_t state);
uint32_t IDxShaderGetStageStateDefault(uint32_t stage, uint32_t state);
uint32_t IDxShaderGetSamplerStateDefault(uint32_t state);

// State lists.  Counts must match the masks (assertions); lists from files are
// checked before they get here.
void IDxShaderApplyRenderStates(DxDeviceContext* context, uint32_t count, const uint32_t* list);
void IDxShaderApplyStageStates(DxDeviceContext* context, uint32_t stage, uint32_t count, const uint32_t* list);
void IDxShaderApplySamplerStates(DxDeviceContext* context, uint32_t stage, uint32_t count, const uint32_t* list);
void IDxShaderSetRenderState(DxDeviceContext* context, uint32_t state, uint32_t value);
void IDxShaderSetOverlayStates(DxDeviceContext* context);
// The frame haze's colour as an ARGB word.
uint32_t IDxShaderHazeColor(DxDeviceContext* context);
// Sets the fog colour when it differs from the tracked one.
void IDxShaderSetFogColor(DxDeviceContext* context, uint32_t color);

void     IDxShaderResetStates(DxDeviceContext* context);
DxShader* IDxShaderGet(DxDeviceContext* context, DdiId shaderId);
void     IDxShaderRelease(DxDeviceContext* context, DdiId shaderId);
void     IDxShaderReleaseAll(DxDeviceContext* context);
// Frees the context's shader state (device destruction).
void     IDxShaderFreeState(DxDeviceContext* context);
uint32_t IDxShaderValidate(DxDeviceContext* context, DdiId shaderId);
uint32_t IDxShaderFindConstant(const char* name);
// The pixel shader constant registers the device has: 8 up to version 1.4,
// 32 from 2.0 (the copy's size), none without pixel shaders.
uint32_t IDxShaderPsConstCount(DxDeviceContext* context);

bool IDxShaderSelectPass(DxDeviceContext* context, DdiId shaderId, uint32_t pass, bool* last, DxPassOutputs* out);

// A material constant of a draw.
struct DxMatConst {
    uint32_t index;
    float    value[4];
};
// The value of a draw's material constant by its index (sorted overrides); null when absent.
const float* IDxShaderFindOverride(const DxMatConst* constants, uint32_t count, uint32_t index);
bool IDxShaderBindVertexShader(DxDeviceContext* context, DdiId shaderId, uint32_t drawFlags, uint32_t pass,
                               uint32_t fvf, uint32_t dirLights, uint32_t pointLights, const DxMatConst* constants,
                               uint32_t constantCount, uint32_t registers[DX_ENGINE_SLOTS], bool lit = true);
// Writes one vertex-shader constant register: through the copy below
// register 53, directly up to the device's count, refused beyond it.
bool IDxShaderSetVsConst(DxDeviceContext* context, uint32_t reg, const float value[4]);

// Stage shaders.
DxShader* DxShaderStageCreate(DxDeviceContext* context, DdiId shaderId);
// The device's texture stages for passes: min(blend stages, textures).
uint32_t  IDxShaderTextureStages(DxDeviceContext* context);

// What stage and program shaders build alike: a stage's coordinate
// generation word (false in *ok for a source without a case), its sampler
// list, a pass's render-state list from its frame-buffer blend and the
// material flags, its pass flags and the fog colour of its blend.
uint32_t IDxShaderGenerationWord(const DdiStageDef& stage, bool* ok);
void     IDxShaderAppendSamplerList(DxDeviceContext* context, const DdiStageDef& stage, TArray<uint32_t>* out);
void     IDxShaderAppendRenderStates(uint32_t bufferOp, uint32_t flags, uint32_t frameTexFlags, TArray<uint32_t>* out);
uint32_t IDxShaderPassFlags(uint32_t pass, uint32_t flags);
uint32_t IDxShaderBufferFogColor(uint32_t bufferOp, uint32_t hazeColor);
// The words of a state list of `masks` mask words: the masks and one value per set bit.
uint32_t IDxShaderListWords(uint32_t masks, const uint32_t* list);

// Precompiled shaders.
DxShader* DxShaderBinaryCreate(DxDeviceContext* context, DdiId shaderId);

// Program shaders: the material's passes name a pixel program and maybe a
// vertex program, whose code the core hands over by id.  Null when the
// material is no program material (a stage shader draws it); otherwise a
// shader, without passes when the device refuses a program.
DxShader* DxShaderProgramCreate(DxDeviceContext* context, DdiId shaderId);

// The cache.
struct DxShaderRecordView {
    const uint8_t* record;   // the shader record (8 + size bytes, already checked)
    uint32_t bytes;
};
DxShaderCache* DxShaderCacheCreate(DxDeviceContext* context);
void     DxShaderCacheDestroy(DxShaderCache* cache);
uint32_t DxShaderCacheAddData(DxShaderCache* cache, const uint8_t* record, uint32_t bytes);
void     DxShaderCacheReleaseData(DxShaderCache* cache, uint32_t id);
// A pass's pixel and vertex program ids given back (DX_NO_VALUE: none); nothing
// once the context's cache has gone.
void     DxShaderCacheReleasePass(DxDeviceContext* context, uint32_t pixelId, uint32_t vertexId);
IDirect3DPixelShader9* DxShaderCacheGetPixelShader(DxShaderCache* cache, uint32_t id, const DxConstPair** map,
                                                   uint32_t* mapCount);
IDirect3DVertexShader9* DxShaderCacheGetVertexShader(DxShaderCache* cache, uint32_t id, uint32_t lighting,
                                                     uint32_t fvf, uint32_t texGenCount, const uint32_t* texGen,
                                                     uint32_t matrixCount, const DxConstPair** map,
                                                     uint32_t* mapCount);
// Counts for tests: data records alive, vertex shader entries, generation attempts.
uint32_t DxShaderCacheDataCount(DxShaderCache* cache);
uint32_t DxShaderCacheVertexCount(DxShaderCache* cache);
