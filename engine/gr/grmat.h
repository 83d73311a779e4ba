// Materials: what every drawn surface references.  A material is a collage
// (the ordered textures it reads), a shader (how they and the frame buffer
// combine), a sort order (which of the GR_SORTS groups draws it) and a flags
// word.  Materials are made from texture layers, explicit stages, programs,
// a material file by name or material bytes in memory; equal collages,
// shaders and materials are interned, so the device sees one object per
// distinct combination.  A file material resolves (reads its description)
// on its first query; one whose archive file has not arrived yet stays
// unresolved and resolves once it is there.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grdevice.h"
#include "base/rtl/hash.h"
#include "engine/gr/grint.h"
#include "engine/gr/grprog.h"
#include "engine/gr/grshader.h"
#include "engine/gr/grtex.h"

#include <stdint.h>

HANDLE_DECLARE(HGrMaterial);

constexpr uint32_t GR_SORTS = 17;
constexpr uint32_t GR_SORT_DEFAULT = 0;

// Material flags.
constexpr uint32_t GR_MATERIAL_WAIT_FOR_TEXTURES = 0x00000002;   // ready only once its textures are
constexpr uint32_t GR_MATERIAL_DISABLE_CULLING = 0x00000080;
constexpr uint32_t GR_MATERIAL_FILE_ONLY = 0x00004000;
constexpr uint32_t GR_MATERIAL_MIXED_BLEND_BITS = 0x000E0000;   // kept only on shaders with mixed blends
constexpr uint32_t GR_MATERIAL_DEPTH_SORT_A = 0x00100000;   // default sort order 12
constexpr uint32_t GR_MATERIAL_DEPTH_SORT_B = 0x00200000;   // 13, cull clockwise
constexpr uint32_t GR_MATERIAL_DEPTH_SORT_C = 0x00400000;   // 14
constexpr uint32_t GR_MATERIAL_FILE_INVALID = 0x00718418;   // their effect comes from the file


// What materials need of textures: the texture module's owners behind
// "grtx" handles, unless a test or benchmark puts in its own.
struct GrMaterialTextureOps {
    CHandleObject* (*fromHandle)(HGrTexture texture);   // null when the handle does not resolve
    DdiId    (*getId)(CHandleObject* texture);          // the device id of its current data
    uint32_t (*getType)(CHandleObject* texture);        // DDI_TEXTURE_*
    bool     (*isReady)(CHandleObject* texture);
    uint32_t (*getSwapCount)();                         // moves whenever a texture's data changes
};
// Null puts the stand-ins back.
void IGrMaterialSetTextureOps(const GrMaterialTextureOps* ops);

class CIGrCollage : public CIGrIdObject {
public:
    CIGrCollage() : CIGrIdObject() {}
    ~CIGrCollage() override;
    void RefreshIds();

    TArray<CHandleObject*> m_textures;   // one reference each
    TArray<DdiId>          m_ids;
    uint32_t               m_stamp = 0;
    uint32_t               m_typeMask = 0;
    bool                   m_ready = false;
    CHashLink              m_hashLink;
};

class CIGrMaterial : public CHandleObject {
public:
    ~CIGrMaterial() override;

    CIGrCollage* m_collage = nullptr;   // one reference
    CIGrShader*  m_shader = nullptr;    // one reference
    uint32_t     m_flags = 0;
    int32_t      m_sortOrder = 2;
    bool         m_resolved = true;
    bool         m_valid = true;
    bool         m_fileCache = false;   // in the cache of file and embedded materials
    CHashLink    m_hashLink;
};

// Creators: a new handle of a shared material, or null after a failed check.
HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture* textures, const uint32_t* texOp,
                             const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                             uint32_t flags, uint32_t sortOrder);
HGrMaterial GrMaterialCreateStages(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                   uint32_t stageTotalCount, const uint32_t* argMask, const HGrTexture* textures,
                                   const uint32_t* texColorOp, const uint32_t* texAlphaOp, const uint32_t* texFlags,
                                   const int32_t* texArray, const int32_t* texTransform, uint32_t flags,
                                   uint32_t sortOrder);
HGrMaterial GrMaterialCreateFromProgram(uint32_t passCount, const HGrMaterialProgram* pixelProgram,
                                        const HGrMaterialProgram* vertexProgram, const uint32_t* textureCount,
                                        const HGrTexture* textures, const uint32_t* texFlags, const int32_t* texArray,
                                        const int32_t* texTransform, const uint32_t* frameBlend, uint32_t flags,
                                        uint32_t sortOrder);
HGrMaterial GrMaterialCreateFromFile(const wchar_t* filename, uint32_t textureCount, const HGrTexture* textures,
                                     uint32_t texTransformCount, const int32_t* texTransform, uint32_t flags);
HGrMaterial GrMaterialCreateFromMemory(uint32_t bytes, const void* data, uint32_t textureCount,
                                       const HGrTexture* textures, uint32_t texTransformCount,
                                       const int32_t* texTransform, uint32_t flags);

bool GrMaterialIsReady(HGrMaterial material);
// Whether the device (null: the current one) can draw the material; false
// without a device.
bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material);

// For the graphics core's own drawing: one reference for the caller, no
// checks, no load trimming.
CIGrMaterial* IGrMaterialCreate(uint32_t layerCount, CHandleObject* const* textures, const uint32_t* texOp,
                                const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                                uint32_t flags, uint32_t sortOrder);

CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material);
bool IGrMaterialIsReady(CIGrMaterial* material);

// Queries of the device and the models; each resolves a file material first.
struct GrMaterialRenderInfo {
    DdiId    shader;
    uint32_t shaderFlags;
    DdiId    collage;
    uint32_t materialFlags;
    uint32_t sortOrder;
};
void     IGrMaterialGetRenderInfo(CIGrMaterial* material, GrMaterialRenderInfo* info);
uint32_t IGrMaterialGetTexArrayRange(CIGrMaterial* material);
uint32_t IGrMaterialGetTexTransformRange(CIGrMaterial* material);
bool     IGrMaterialIsValid(CIGrMaterial* material);
bool     IGrMaterialIsResolved(const CIGrMaterial* material);
void     IGrMaterialPreload(CIGrMaterial* material, DdiId device, uint32_t level, float depth);

// Shader flags from material flags.
uint32_t IGrMaterialShaderFlags(uint32_t flags, uint32_t sortOrder);
uint32_t IGrMaterialFileShaderFlags(uint32_t flags);

// Upcall 0.
void DdiCollageGetTextures(DdiId collage, uint32_t* count, const DdiId** textures);

// Live objects, for tests.
unsigned IGrMaterialGetCount();
unsigned IGrCollageGetCount();
