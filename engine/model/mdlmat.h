// Model materials: every material of a geometry (layered texture lists and
// graphics material files) turned into graphics materials, grouped into
// material sets.  A set is built for one key (an effect word or a special
// key, the instance's six blit textures, a material flag word), shared by
// every instance of the geometry asking for an equal key, counted, and kept
// for ten seconds of model time after its last release.
//
// Also here: the textures of a geometry (base textures, blit-slot sources,
// mip-view textures), the instance's blit textures, the texture variant,
// the shared colour textures and fallback materials, and the material state
// an instance carries (effects, shader parameters, its two sets).
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlfile.h"

#include <stdint.h>

constexpr uint32_t MDLEXP_MAX_MTL_SHADERS = 16;
constexpr int32_t  MDL_MTL_SET_RETENTION = 1000000;   // clock units (10 s)
constexpr uint32_t MDL_PATH_CHARS = 260;

// Special key words; every other value is an effect word.
enum : uint32_t {
    MODEL_MTLKEY_ALPHA = 1,
    MODEL_MTLKEY_EXTRA_LAYER = 2,
    MODEL_MTLKEY_MIP_VIEW = 0xFFFFFFFF,
    MODEL_MTLKEY_FLAT_VIEW = 0xFFFFFFFE,
};

// Instance flag bits the materials read or contribute.
enum : uint32_t {
    MDL_INST_NO_SLOT_TEXTURES = 0x1,
    MDL_INST_TEXTURES_READY = 0x20,
    MDL_INST_MTL_0x40 = 0x40,
    MDL_INST_LOAD_FLAG = 0x80,
    MDL_INST_MTL_0x100 = 0x100,
    MDL_INST_PROJECTION = 0x800,
    MDL_INST_OPAQUE_COLOR = 0x1000,
    MDL_INST_VALID = 0x1000000,
    MDL_INST_REFRESH = 0x20000000,
};

struct MdlEffectData;
struct MdlEffectEntry;

struct MdlMtlSet {
    TLink<MdlMtlSet> geomLink;
    TLink<MdlMtlSet> idleLink;
    CModelGeom*      geom = nullptr;       // null once the geometry's contents went
    uint32_t         key = 0;
    HGrTexture       keyBlit[MODEL_NUM_TEX_BLITIDS] = {};   // compared as values, not held
    uint32_t         mtlFlags = 0;
    uint32_t         contributed = 0;
    uint32_t         mtlCount = 0;
    HGrMaterial*     mtls = nullptr;
    uint32_t*        constFirst = nullptr;
    uint32_t*        constEnd = nullptr;
    const MdlEffectEntry** effect = nullptr;  // into `table`
    MdlEffectData*   table = nullptr;         // one reference: the entries stay valid
    TArray<uint32_t> constIndex{64};
    uint32_t         refCount = 1;
    int32_t          releaseTime = 0;
};

// What a geometry keeps for its materials, made on first use.
struct MdlGeomLooks {
    TList<MdlMtlSet> sets{LinkOffsetOf(&MdlMtlSet::geomLink)};
    uint32_t         texCount = 0;
    HGrTexture*      baseTexs = nullptr;
    HGrTexture*      mipTexs = nullptr;     // null until the first mip-view request
    HGrTexture       slotSource[MODEL_NUM_TEX_BLITIDS] = {};
    HGrTexture       slotSecond[MODEL_NUM_TEX_BLITIDS] = {};
};
MdlGeomLooks* IMdlGeomLooks(CModelGeom* geom);
// Destroys the geometry's idle sets and closes its textures; sets still
// held are let go of the geometry and die at their last release.
void IMdlGeomLooksFree(CModelGeom* geom);

// The material state of one instance.
struct MdlInstanceMtls {
    CModelGeom* geom = nullptr;
    HGrModel    grModel = nullptr;
    uint32_t    flags = 0;
    uint32_t    texAnimCount = 0;              // the reserved texture transform index
    HGrTexture  blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    uint8_t     effects[4] = {};               // decreasing, zeros last
    uint32_t    appliedAlpha = 255;
    uint32_t    params[4][4] = {{}, {}, {}, {0x3ECCCCCD, 0x3ECCCCCD, 0x3F000000, 0x3F800000}};
    MdlMtlSet*  opaque = nullptr;
    MdlMtlSet*  alpha = nullptr;
};
uint32_t IMdlEffectWord(const MdlInstanceMtls* inst);

// Sets.
void IMdlMtlSetAcquire(CModelGeom* geom, uint32_t key, const HGrTexture* blitTexs, uint32_t reservedTransform,
                       MdlMtlSet** set, uint32_t* instFlags);
void IMdlMtlSetRelease(CModelGeom* geom, MdlMtlSet* set);
void IMdlMtlSetTrim(int32_t step);
void IMdlMtlSetFlushIdle();
int32_t  IMdlMtlSetGetClock();
unsigned IMdlMtlSetGetCount();        // live and idle
unsigned IMdlMtlSetGetIdleCount();

void IMdlTexInitialize();
void IMdlTexShutdown();
bool IMdlTexIsInitialized();
void ModelMtlForceReady(bool on);

// Instance operations.  The build loads the textures and acquires both sets;
// the release drops the sets and the instance's blit textures.
void IMdlInstanceMtlsBuild(MdlInstanceMtls* inst);
void IMdlInstanceMtlsRelease(MdlInstanceMtls* inst);
// Gives every geoset and cloth submodel its material of the set in use.
void IMdlRefreshMaterials(MdlInstanceMtls* inst);
bool IMdlMtlsReady(const MdlInstanceMtls* inst);
void IMdlSetShaderParam(MdlInstanceMtls* inst, uint32_t param, const uint32_t words[4]);
void IMdlApplyColor(MdlInstanceMtls* inst);
// ARGB of parameter slot 0: each component clamped to 0..1, NaN as 0.
uint32_t IMdlColorFromParams(const uint32_t words[4]);

HGrMaterial IMdlMtlCreateFromFile(const wchar_t* modelFile, const wchar_t* mtlFile, uint32_t texCount,
                                  const HGrTexture* textures, uint32_t transformCount, const int32_t* transforms,
                                  uint32_t mtlFlags);
// The texture of one layer or texture reference of a set.
HGrTexture IMdlMtlChooseTexture(CModelGeom* geom, uint32_t pathWord, uint32_t slotWord, const HGrTexture* blitTexs);

// Shared textures and materials (valid once initialised).
enum : uint32_t {
    MDL_COLOR_BLACK0, MDL_COLOR_GREY_A0, MDL_COLOR_GREY_C8, MDL_COLOR_DARK_GREEN, MDL_COLOR_PLACEHOLDER,
    MDL_COLOR_WHITE, MDL_COLOR_SHADOW, MDL_COLOR_RED_60, MDL_COLOR_GREEN_60, MDL_COLOR_BLUE_60, MDL_COLOR_RED,
    MDL_COLOR_GREEN, MDL_COLORS,
};
HGrTexture  IMdlColorTexture(uint32_t index);
// One-layer materials of a colour: op 0 opaque, op 7 translucent (the _60
// ones, alpha 0x60), and white with layer flags 0x400000 (a pass of its own)
// and 0x400062.
enum : uint32_t {
    MDL_SOLID_RED, MDL_SOLID_GREEN, MDL_SOLID_WHITE, MDL_SOLID_WHITE_NEW_PASS, MDL_SOLID_EFFECT_FALLBACK,
    MDL_SOLID_RED_60, MDL_SOLID_GREEN_60, MDL_SOLID_BLUE_60, MDL_SOLIDS,
};
HGrMaterial IMdlSolidMaterial(uint32_t index);
HGrMaterial IMdlEffectFallbackMaterial();
HGrMaterial IMdlFlatWhiteMaterial();
HGrMaterialProgram IMdlGlowProgram();

// Textures (see mdltex.cpp).
void       IMdlResolvePath(const wchar_t* modelFile, const wchar_t* path, wchar_t out[MDL_PATH_CHARS]);
HGrTexture IMdlTexLoad(const wchar_t* modelFile, const wchar_t* path, bool cube, uint32_t flags);
void       IMdlLoadTextures(CModelGeom* geom, bool extraFlag, HGrTexture* blitTexs, uint32_t instFlags);
void       IMdlSetBlitTexture(MdlInstanceMtls* inst, uint32_t slot, HGrTexture texture);
void       IMdlGetTexture(const MdlInstanceMtls* inst, uint32_t slot, HGrTexture* instTex, HGrTexture* fileTex);
void       IMdlUpdateBlitTexture(MdlInstanceMtls* inst, uint32_t slot);
HGrTexture MdlTex(const wchar_t* modelFile, const wchar_t* path);
void       ModelTexSetVariant(int32_t value);
int32_t    ModelTexGetVariant();
HGrTexture IMdlTexCreateWhite(uint32_t flags);
// The mip-view textures of a geometry, made on first call.
HGrTexture* IMdlMipTextures(CModelGeom* geom);
