// The props' records and what they call of the models and the graphics
// core.  Every such call goes through one table (IPropsModelOps) so that the
// component's logic runs the same over the real models and over the tests'
// recording stand-ins.
#pragma once

#include "base/rtl/hash.h"
#include "base/rtl/spare.h"
#include "engine/map/props/props.h"
#include "engine/services/partition/partition.h"

#include <stddef.h>

// A model's collision point as its file stores it (16 bytes).
struct PropsModelPoint {
    uint8_t group;   // the model's walkable layer, 0 = blocking
    uint8_t flags;   // bit 0 and bit 1 (end of polygon) keep the point
    uint8_t portal;  // model-local portal id, 0 = none
    uint8_t linked;  // model-local group beyond the portal
    float   x, y, z;
};
static_assert(sizeof(PropsModelPoint) == 16, "file layout");

// A model's collision shape record (16 bytes: a kind and three values).
struct PropsShapeRecord {
    uint32_t kind;
    float    values[3];  // values[0]: the radius
};

struct IPropsModelOps {
    HModel (*create)(const wchar_t* name, const float position[3], uint32_t flags,
                     const HGrTexture textures[MODEL_BLIT_SLOTS]);
    HModel (*duplicate)(HModel model);
    void (*close)(HModel model);
    void (*playSequence)(HModel model, uint32_t sequenceId, uint32_t flags);
    HGrTexture (*getBlitTexture)(HModel model, uint32_t slot);  // a new handle or null
    void (*updateBlitTexture)(HModel model, uint32_t slot);
    void (*setBlitTexture)(HModel model, uint32_t slot, HGrTexture texture);
    void (*setVisibleDistance)(HModel model, float distance);
    void (*setEffectModel)(HModel model, int32_t kind);
    void (*setDisplayMode)(HModel model, int32_t mode);
    void (*getBounds)(HModel model, float* radius, float* top, float* bottom);
    uint32_t (*getFileFlags)(HModel model);
    void (*setPosition)(HModel model, const float position[3], const float forward[3], const float up[3]);
    void (*setScale)(HModel model, float scale);
    void (*setSortGroup)(HModel model, int32_t group);
    void (*setAlpha)(HModel model, uint32_t alpha);
    void (*animate)(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags);
    // The first collision layer (from 1) the segment start + direction x
    // *dist meets, shortening *dist; 0 with layer 0 when none.
    int (*intersectLayers)(HModel model, const float start[3], const float direction[3], float radius, float* dist,
                           uint32_t* layer);
    // The z of layer `layer` (from 1) under the point; 0 when none.
    int (*queryAltitude)(HModel model, const float point[3], uint32_t layer, float radius, float* altitude);
    bool (*intersectRay)(HGrModel model, const float start[3], const float direction[3], float* dist);
    // The model file's collision points and shapes appended; false when the
    // file has no collision data.
    bool (*readCollision)(const wchar_t* name, TArray<PropsModelPoint>* points, TArray<PropsShapeRecord>* shapes);
    bool (*archiveHasFile)(uint32_t fileId);
    HGrTexture (*textureFromFile)(const wchar_t* name);
    void (*closeTexture)(HGrTexture texture);
    void (*adjustTexture)(HGrTexture texture, const float adjust[5]);
    HGrTexture (*renderTarget)();                    // post-processing target 3, not a new handle
    HGrTexture (*duplicateTexture)(HGrTexture texture);
    HGrTexture (*nearestCubeMap)(const float position[3]);  // a new handle or null
};

// The table in use (the real one unless a test has swapped it).
extern const IPropsModelOps* g_propsModelOps;
// Installs a table; answers the one it replaces (to put back later).
const IPropsModelOps* IPropsSetModelOps(const IPropsModelOps* ops);
// Models that are never made, no collision data, every archive file there:
// where stand-ins start from.
extern const IPropsModelOps g_propsNullModelOps;

namespace IProps {

struct ModelData {
    CHashLink link;
    wchar_t*  name;
    float     radius, top, bottom;
    uint32_t  flags;  // MODEL_DATA_*
};

enum : uint32_t {
    MODEL_DATA_READ      = 0x1,  // radius, top and bottom come from a built model
    MODEL_DATA_NO_FADE   = 0x2,  // the model file carries file flag 0x40
};
constexpr uint32_t MODEL_FILE_FLAG_NO_FADE = 0x40;

struct KeyRecord {
    CHashLink link;
    uint32_t  key;
    uint32_t  propIndex;
};

struct Prop {
    uint16_t       colorAdjust;      // 0 = none
    uint16_t       textureCallback;  // 0 = none
    PartitionEntry partition;        // queryMark[0]: main-list stamp, [1]: reflection-list stamp
    uint32_t       index;
    float          position[3];
    float          forward[3];
    float          up[3];
    float          scale;
    ModelData*     modelData;
    HModel         model;
    uint32_t       lastFrameNumber;
    uint32_t       animFrame;
    uint32_t       grIndex, grCount;
    uint32_t       sequenceId, sequenceFlags;
    uint32_t       flags;
    float          opacity;
    float          fadeTimer;
    uint32_t       outlineCount;
    uint32_t       outlineStart;
    KeyRecord*     key;
    wchar_t*       customTexture;
};

struct ColorAdjust {
    uint32_t hash;
    float    values[5];
};

struct TextureCallback {
    uintptr_t        userData;
    PropsTextureProc proc;
};

// One prop record of the bloated chunk, as read.
struct Record {
    uint32_t nameIndex;
    float    position[3];
    float    up[3];
    float    forward[3];
    float    scale;
    float    radius;
    uint32_t flags;
    uint32_t outlineCount;
};

constexpr uint32_t STRIPPED_RECORD_BYTES = 20;
constexpr uint32_t BLOATED_RECORD_BYTES = 48;
constexpr uint32_t BLOATED_RADIUS_OFFSET = 42;
constexpr uint32_t COLLISION_POINT_BYTES = 24;

constexpr float VIEW_DISTANCE_PER_DETAIL = 21504.0f;
constexpr float VIEW_DISTANCE_MAX = 36864.0f;
constexpr float DEFAULT_RADIUS = 200.0f;
constexpr float FADE_HOLD = 1.5f;
constexpr float FADE_RECOVER = 0.5f;
constexpr float FADE_MIN_OPACITY = 0.2f;
constexpr float FADE_OUT_RATE = 2.0f;
constexpr float FADE_IN_RATE = 4.0f;
constexpr float FADE_MIN_TOP = 36.0f;
// The timer sums frame times: a wait that falls short by rounding alone
// (ten steps of 0.1 s from 1.5) counts as over.
constexpr float FADE_TIMER_SLACK = 1e-4f;
constexpr int32_t SORT_GROUP = 3;
constexpr uint32_t CUSTOM_TEXTURE_SLOT = 3;
constexpr uint32_t CUBE_MAP_SLOT = 4;
constexpr uint32_t RENDER_TARGET_SLOT = 5;
constexpr uint32_t MODEL_CREATE_FLAG_40 = 0x40;

// Logs "Props: <why>" and answers false.
bool Fail(const char* why);
// The dependency list: where each string starts.  False (logged) when a name
// is no archive file id.
bool IndexNames(const wchar_t* names, TArray<const wchar_t*>* index);

void AddProp(Props* props, uint32_t index, const wchar_t* name, const Record& record);
void BuildModel(Props* props, Prop* prop);
void UpdateOpacity(Props* props, float dt, Prop* prop);

}  // namespace IProps

struct Props {
    IProps::KeyRecord*               keys = nullptr;  // sized exactly at import; hashed in place
    uint32_t                         keyCount = 0;
    THashTable<IProps::KeyRecord>    keyHash{offsetof(IProps::KeyRecord, link)};
    THashTable<IProps::ModelData>    modelDataHash{offsetof(IProps::ModelData, link)};
    TArray<IProps::ColorAdjust>      colorAdjust{10};
    TArray<IProps::TextureCallback>  textureCallbacks{32};
    float                            viewDistanceNow = 0;  // eye to target
    float                            eye[3] = {};
    float                            eyeToTarget[3] = {};
    float                            unitDirection[3] = {};
    TArray<Vec2>                     outlines{32};
    float                            viewDistance = 0;
    uint32_t                         fadeSuspended = 0;
    uint32_t                         visMode = PROPS_VIS_MODE_NORMAL;
    TArray<IProps::Prop*>            alwaysVisible{64};
    IPartition                       partition;
    uint32_t                         queryStamp = 0;
    uint32_t                         cellRadius = 0;
    TArray<IProps::Prop*>            propArray{64};
    Spare                            pool;
    TArray<HGrModel>                 grModels{64};
    TArray<IProps::Prop*>            reflectList{64};
    uint32_t                         frameCounter = 1;
    TArray<IProps::Prop*>            mainList{64};
    TArray<PropCollisionPoint>       collisionPoints{10};
    TArray<uint16_t>                 collisionGroups{128};
    TArray<Vec2>                     portalPoints{32};
    HGrTexture                       renderTarget = nullptr;
};

// The footprint builder behind PropsBloat: the records are the freshly
// written bloated ones (each followed by its outline points); their radius
// fields are written in place.
bool PropsBuildCollision(uint32_t count, uint32_t bytes, uint8_t* records, const wchar_t* names,
                         MapProgress* progress, TArray<PropCollisionPoint>* points, TArray<uint16_t>* groups,
                         TArray<Vec3>* portals);
// Unit forward and up vectors of the chunk's three byte angles (radians).
void PropsEulerToVectors(float a, float b, float c, float forward[3], float up[3]);
