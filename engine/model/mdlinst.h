// The instance record behind an HModel and the operations the model parts
// share on it.
#pragma once

#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grstreak.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlmat.h"

#include <stdint.h>

// Instance flags (the material bits are in mdlmat.h).
constexpr uint32_t MDL_INST_PASSED = 0x1;
constexpr uint32_t MDL_INST_NO_IMPOSTOR = 0x2;
constexpr uint32_t MDL_INST_NO_SOUND = 0x4;
constexpr uint32_t MDL_INST_FULL_DETAIL = 0x10;
constexpr uint32_t MDL_INST_IMPOSTOR_RENDER = 0x40;  // passed to the impostor (its pictures' build)
constexpr uint32_t MDL_INST_FOLLOW_ALPHA = 0x2000;
constexpr uint32_t MDL_INST_FOLLOW_SEQUENCE = 0x4000;
constexpr uint32_t MDL_INST_SECOND_MODEL = 0x400;
constexpr uint32_t MDL_INST_PLACED_BY_POINT = 0x8000;
constexpr uint32_t MDL_INST_EXPLICIT_BLEND = 0x10000;
constexpr uint32_t MDL_INST_ORIENTED = 0x20000;
constexpr uint32_t MDL_INST_ANIMATED = 0x40000;
constexpr uint32_t MDL_INST_TRANSIENT = 0x80000;
constexpr uint32_t MDL_INST_STOPPING = 0x100000;
constexpr uint32_t MDL_INST_ANIMATE_OFF = 0x200000;
constexpr uint32_t MDL_INST_SOUNDS = 0x400000;
constexpr uint32_t MDL_INST_LINKED = 0x800000;
constexpr uint32_t MDL_INST_POSED = 0x2000000;
constexpr uint32_t MDL_INST_DIRTY = 0x4000000;
constexpr uint32_t MDL_INST_IMPOSTOR = 0x8000000;
constexpr uint32_t MDL_INST_CLOUDS_ALIVE = 0x10000000;
constexpr uint32_t MDL_INST_COLOR_ANIM = 0x40000000;
constexpr uint32_t MDL_INST_PARAM_ANIM = 0x80000000;

// Any of these asks for an animation pass (the rest only collect models).
constexpr uint32_t MDL_INST_PASS_MASK = 0xFC000000;

// The state word: the detail level (1, 2 or 4) and the bits below.
constexpr uint32_t MDL_STATE_LEVEL_MASK = 0x7;
constexpr uint32_t MDL_STATE_CLOTH_REDUCED = 0x8;
constexpr uint32_t MDL_STATE_FADE_PENDING = 0x10;
constexpr uint32_t MDL_STATE_TEXTURES_READY = 0x20;
constexpr uint32_t MDL_STATE_CLOUDS_HIDDEN = 0x40;
constexpr uint32_t MDL_STATE_GEOSETS_HIDDEN = 0x80;

class CIModel;

struct MdlAttachState {
    float              position[3];
    float              direction[3];
    uint32_t           enabled;
    uint32_t           word;
    TArray<CIModel*>*  children;  // link order; null until the first link
};

struct MdlCloudEntry {
    uint32_t word;
    HGrCloud cloud;
};

struct MdlSound {
    HandleRecord* sound;
    float         offset[3];  // model space
};

struct MdlSoundVar {
    uint32_t key, value;
};

// A sequence playing: MODEL_PLAY_* flags and the time in ticks on the key
// timeline of the skeleton the sequence's lineage index selects.
struct MdlPlayState {
    uint32_t           flags;
    int32_t            time;
    const MdlSequence* sequence;
};

// A sequence layered on one bone over the primary.
struct MdlLayerEntry {
    MdlPlayState play;
    uint32_t     bone;
    float        weight;  // 0 to 1
};

constexpr uint32_t MDL_STREAK_EMITTER_WORDS = 7;

class CIModel : public CHandleObject {
public:
    CIModel(const float position[3], uint32_t flags);
    ~CIModel() override;

    uint32_t& Flags() { return m_mtls.flags; }
    uint32_t  Flags() const { return m_mtls.flags; }
    bool      Valid() const { return m_mtls.flags & MDL_INST_VALID; }

    CModelGeom* m_geom = nullptr;
    CModelSkel* m_skel = nullptr;
    float       m_position[3];
    float       m_forward[3] = {0, 1, 0};
    float       m_up[3] = {0, 0, -1};
    float       m_scale = 1;
    HGrModel    m_grModel = nullptr;
    HGrModel    m_grEffectModel = nullptr;
    uint32_t    m_impostor = 0;
    float       m_impostorDistance;
    int32_t     m_childCount = 0;
    MdlPlayState m_play = {};       // the primary
    MdlPlayState m_secondary = {};  // blended in with the weight below

    // Crossfades and explicit blends (ticks): the secondary's weight is the
    // ratio times the ramp weight of the elapsed time.
    int32_t m_blendElapsed = 0;
    float   m_blendRatio = 0;
    int32_t m_blendTime = 0;  // 0: none running
    int32_t m_rampIn = 0;
    int32_t m_rampOut = 0;
    float   m_blendWeight = 0;  // the secondary's weight in the last pass

    TArray<MdlLayerEntry> m_layers;  // sorted by bone

    int32_t m_cloudTime = 0;  // ticks not yet given to the clouds
    float   m_lightningPoints[2][3] = {};
    int64_t m_fadeStart = 0;  // model time the textures became ready
    bool    m_fadeRecorded = false;

    TArray<MdlCloudEntry> m_clouds;
    TArray<HGrCloth>      m_iCloths;
    TArray<HGrLight>      m_lights;
    TArray<HGrLightning>  m_iLightnings;
    TArray<HGrStreak>     m_streaks;
    TArray<uint32_t>      m_streakWords;  // MDL_STREAK_EMITTER_WORDS per streak emitter

    uint32_t        m_attachCount = 0;
    MdlAttachState* m_actionPoints = nullptr;

    // Blit textures, effects, the material sets, applied alpha, shader
    // parameters (slot 3 the colour) and the flag word.
    MdlInstanceMtls m_mtls;

    int32_t m_displayMode = 0;  // MODEL_DISPLAY_*
    int32_t m_effectType = 0;   // MODEL_EFFECT_*: what m_grEffectModel shows

    uint32_t m_visBits = 0xFFFFFFFF;
    uint32_t m_requestedAlpha = 255;
    uint32_t m_state = 0;

    // The child the skeleton's permanent attachment made (not counted:
    // only compared with the children of the attach points).
    CIModel* m_permanentChild = nullptr;
    // A composited instance owns its geometry and skeleton records.
    struct MdlComposite* m_composite = nullptr;

    TArray<MdlSound>    m_eventSounds;
    TArray<MdlSoundVar> m_soundVars;
    TArray<MdlSound>    m_ambientSounds;
};

CIModel* IModelFromHandle(HModel model);  // asserts "iModel"
// Fresh attach point states: not posed yet, switched on, no children.
MdlAttachState* IMdlAttachStatesNew(uint32_t count);
// A new instance of the records (counted here) built at once.
CIModel* IMdlInstanceCreate(const wchar_t* fileName, CModelGeom* geom, CModelSkel* skel, const float position[3],
                            uint32_t flags, const HGrTexture* blitTextures);
// Lets go of everything the build made (graphics model, materials, clouds,
// cloths, lights, ambient sounds, the permanent attachment) and builds
// again from the records.
void     IMdlInstanceTearDown(CIModel* inst);
void     IMdlInstanceRebuild(CIModel* inst);
// Frees a composited instance's own records (its destruction).
void     IMdlCompositeFree(CIModel* inst);
HModel   IModelCreateHandle(CIModel* inst);

// Links on instance records (the skeleton's attachments link this way).
void ModelLinkInstance(CIModel* parent, uint32_t key, CIModel* child, uint32_t linkFlags);
void ModelUnlinkInstance(CIModel* parent, uint32_t key, CIModel* child);
void ModelApplyAlpha(CIModel* inst, uint32_t alpha, bool propagate);
void ModelRefreshMaterials(CIModel* inst);
void ModelBindParentEmitters(CIModel* parent, CIModel* child, bool bind);
// Plays by id: the sequence, else its fallback, else the first one.
void IModelPlaySequenceId(CIModel* inst, uint32_t id, uint32_t playFlags);
// Unlinks a child from the attach point at that index.
void ModelUnlinkFromPoint(CIModel* parent, uint32_t point, CIModel* child);
// The parts of a geometry in the order of the instance's submodels:
// geosets, clouds, cloths, lightning systems, streak systems.
enum MdlPartKind : uint32_t { MDL_PART_GEOSET, MDL_PART_CLOUD, MDL_PART_CLOTH, MDL_PART_LIGHTNING, MDL_PART_STREAK };
// The material index of part `index` of a kind.
uint32_t IMdlPartMaterial(const CModelGeom* geom, MdlPartKind kind, uint32_t index);
// visit(submodel, kind, index, material) for every part in submodel order.
template <class Visit> void IMdlEachPart(const CModelGeom* geom, Visit visit) {
    const uint32_t counts[5] = {geom->m_geoCount, geom->m_cloudCount, geom->m_clothCount,
                                geom->m_lightningSystemCount, geom->m_streakSystemCount};
    uint32_t submodel = 0;
    for (uint32_t k = 0; k < 5; ++k)
        for (uint32_t i = 0; i < counts[k]; ++i, ++submodel)
            visit(submodel, (MdlPartKind)k, i, IMdlPartMaterial(geom, (MdlPartKind)k, i));
}
// The instance's graphics object of a part (null for a geoset, which the
// geometry holds, and for one not made).
HandleRecord* IMdlPartHandle(const CIModel* inst, MdlPartKind kind, uint32_t index);

// The three detail levels of every geoset of the geometry, made by its
// first instance; false when the graphics core refuses one.
bool IMdlBuildGeosets(CModelGeom* geom);
// Deletes every preload record (the module's shutdown).
void IMdlPreloadFlush();
// The instance colour (shader parameter slot 3) as the red, green and blue
// bytes of an ARGB word, each clamped to 0..255 (not a number: 0).
uint32_t IMdlInstanceRgb(const CIModel* inst);
// The model file's name for log lines: its archive id as "%#08x", or the path.
void IModelDisplayName(const CIModel* inst, wchar_t* out, unsigned chars);
