// Material shaders: how a material is drawn, as passes of texture stages
// each closed by a pass-end record that carries the frame-buffer blend, and
// a 32-bit shader flag word.  Four kinds, one per way of describing a
// material: layers (split into stages when the device asks), explicit
// stages, pixel and vertex programs, and material files (stages from the
// file's layers, precompiled shaders from its DX9S chunk).  Every shader is
// a device object of id type 7, interned per kind.
#pragma once

#include "base/rtl/hash.h"
#include "engine/gr/grint.h"
#include "engine/gr/grstage.h"

#include <stdint.h>

class CIGrMaterialSource;
class CIGrMaterialProgram;

// Shader flag word.
constexpr uint32_t GR_SHADER_CULL_CCW = 0x00000004;
constexpr uint32_t GR_SHADER_CULL_CW = 0x00000008;
constexpr uint32_t GR_SHADER_CULL_NONE = 0x00000010;
constexpr uint32_t GR_SHADER_SORT_FIRST = 0x00002000;
constexpr uint32_t GR_SHADER_BUMP = 0x00004000;
constexpr uint32_t GR_SHADER_CONSTANT = 0x00020000;
constexpr uint32_t GR_SHADER_DXTL = 0x00040000;
constexpr uint32_t GR_SHADER_SECOND_ARG = 0x00080000;
constexpr uint32_t GR_SHADER_GENERATED_COORDS = 0x00100000;
constexpr uint32_t GR_SHADER_MIXED_BLEND = 0x00400000;
constexpr uint32_t GR_SHADER_TRANSLUCENT = 0x04000000;
constexpr uint32_t GR_SHADER_NOT_LOADED_FIRST = 0x08000000;
constexpr uint32_t GR_SHADER_PROGRAM = 0x10000000;
constexpr uint32_t GR_SHADER_VERTEX_PROGRAM = 0x20000000;
constexpr uint32_t GR_SHADER_NEW_PASS = 0x40000000;
constexpr uint32_t GR_SHADER_CONFIG_MASK = 0x3381B9FE;   // bits that come from the material flags

constexpr uint32_t GR_STAGE_NONE = 0x7FFFFFFF;

constexpr uint32_t GR_SHADER_KIND_FILE = 0;
constexpr uint32_t GR_SHADER_KIND_STAGES = 1;
constexpr uint32_t GR_SHADER_KIND_LAYERS = 2;
constexpr uint32_t GR_SHADER_KIND_PROGRAM = 3;

class CIGrShader : public CIGrIdObject {
public:
    explicit CIGrShader(uint32_t kind) : m_kind(kind) {}
    ~CIGrShader() override;

    // Writes one pass: stageCounts[pass] is the room in stages on entry and
    // the records written on success.  False: no such pass.
    virtual bool GetPass(uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages, bool* isLast) = 0;
    // The preload mask of a level; every texture but for file shaders.
    virtual uint32_t GetValue(uint32_t level) { (void)level; return 0xFFFFFFFFu; }
    bool IsBinary() const { return m_kind == GR_SHADER_KIND_FILE; }

    uint32_t  m_kind;
    uint32_t  m_flags = 0;
    uint32_t  m_texArrayRange = 0;
    uint32_t  m_texTransformRange = 0;
    uint32_t  m_key = 0;
    CHashLink m_hashLink;
};

class CIGrShaderFile : public CIGrShader {
public:
    CIGrShaderFile(CIGrMaterialSource* source, uint32_t transformCount, const int32_t* transforms);
    ~CIGrShaderFile() override;
    bool GetPass(uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages, bool* isLast) override;
    uint32_t GetValue(uint32_t level) override;

    CIGrMaterialSource* m_source;         // one reference
    TArray<int32_t>     m_transforms;
    uint32_t            m_configFlags = 0;
};

// The four creators give an interned shader holding one reference for the
// caller, or null when the description breaks a rule (asserted).
CIGrShaderFile* IGrShaderFileCreate(CIGrMaterialSource* source, uint32_t transformCount, const int32_t* transforms,
                                    uint32_t shaderFlags);
CIGrShader* IGrShaderStagesCreate(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                  uint32_t stageTotalCount, const int32_t* texLayer, const uint32_t* argMask,
                                  const uint32_t* texColorOp, const uint32_t* texAlphaOp, const uint32_t* texFlags,
                                  const int32_t* texArray, const int32_t* texTransform, uint32_t shaderFlags);
CIGrShader* IGrShaderLayersCreate(uint32_t layerCount, const uint32_t* texOp, const uint32_t* texFlags,
                                  const int32_t* texArray, const int32_t* texTransform, uint32_t shaderFlags);
CIGrShader* IGrShaderProgramCreate(uint32_t passCount, CIGrMaterialProgram* const* pixelPrograms,
                                   CIGrMaterialProgram* const* vertexPrograms, const uint32_t* textureCount,
                                   const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                                   const uint32_t* frameBlend, uint32_t shaderFlags);

// The texture-flag rules of a layer list (asserted); false when broken.
bool IGrMaterialCheckTexFlags(uint32_t layerCount, const uint32_t* texFlags);

// Upcalls 23, 26 and 29.
bool DdiMaterialGetPass(DdiId id, uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages, uint32_t* shaderFlags,
                        bool* isLast);
const uint8_t* DdiMaterialGetBinary(DdiId id, uint32_t chunkId, uint32_t* bytesLeft, uint32_t* shaderFlags,
                                    uint32_t* transformCount, const int32_t** transforms);
bool DdiMaterialIsBinary(DdiId id);

// Live shaders of all kinds, for tests.
unsigned IGrShaderGetCount();
