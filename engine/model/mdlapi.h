// Model instances: one drawable copy of a model file behind an HModel
// handle.  Instances share the file's geometry and skeleton records and own
// their graphics objects (a graphics model with its clouds, cloths,
// lightnings and streaks, lights and ambient 3D sounds), their opacity and
// the models linked to their attach points.
//
// Every call fetches the instance by its handle and asserts "iModel" when
// the handle is not a model; past the assertion it does nothing and answers
// 0 or null.  Runs on the interactive context only.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

#include <stdint.h>

HANDLE_DECLARE(HModel);

constexpr uint32_t MODEL_ACCESS_KEY = 0x6D646C20;  // 'mdl '
constexpr uint32_t MODEL_VIEW_POINT_KEY = 0x64B0B3FA;
constexpr uint32_t MODEL_BLIT_SLOTS = 6;
constexpr uint32_t MODEL_NUM_TEX_BLITIDS = MODEL_BLIT_SLOTS;  // the blit ids materials and composites name

// Creation flags (the instance keeps them among its flags).
enum : uint32_t {
    MODEL_CREATE_NO_IMPOSTOR = 0x2,
    MODEL_CREATE_NO_SOUND = 0x4,
    MODEL_CREATE_FULL_DETAIL = 0x10,
    MODEL_CREATE_TEXTURES_READY = 0x20,
};

// Link flags.
enum : uint32_t {
    MODEL_LINK_TRANSIENT = 0x1,     // unlinked by the animation pass when done; the child must be valid
    MODEL_LINK_OWN_ALPHA = 0x2,     // the child keeps its own opacity
    MODEL_LINK_ANIMATE_OFF = 0x4,   // animated even while its attach point is off
    MODEL_LINK_PLACED = 0x8,        // placed by its attach point's pass
    MODEL_LINK_OWN_SEQUENCE = 0x10, // the child does not follow the parent's sequences
};

// blitTextures: six textures or null; the instance keeps duplicates.
HModel ModelCreate(const wchar_t* fileName, const float position[3], uint32_t flags,
                   const HGrTexture blitTextures[MODEL_BLIT_SLOTS]);
HModel ModelCreatePlain(const wchar_t* fileName, const float position[3]);
// A model of nothing: what a caller shows when the file it wanted cannot be
// made into one.
HModel ModelCreateEmpty(const float position[3]);
// Composited models: a skeleton file whose look is assembled from geometry
// files made for it (body parts, armour, hair).  Until geometry with
// something to draw is set the instance shows its fallback body.
HModel ModelCreateComposite(const wchar_t* skelFileName, const float position[3], uint32_t flags,
                            const HGrTexture blitTextures[MODEL_BLIT_SLOTS]);
// Replaces the whole geometry with the pieces combined; the handle, the
// children of attach points whose key the skeleton still has (matched by
// key and occurrence), the primary sequence and the layers stay.  results
// (null or one word a file) receives each file's flags, 0 for a file left
// out.
void ModelSetGeometry(HModel model, uint32_t count, const wchar_t* const* fileNames, uint32_t* results);
void ModelSetGeometryIds(HModel model, uint32_t count, const uint32_t* fileIds, uint32_t* results);

// Links and attach points.
void     ModelLink(HModel parent, uint32_t key, HModel child, uint32_t linkFlags);
void     ModelUnlink(HModel parent, uint32_t key, HModel child);
void     ModelGetAttachKeys(HModel model, TArray<uint32_t>* keys);
// Appends, for every attach point with the key, its posed position and
// direction, or before the first pose the instance position and forward.
void     ModelGetAttachPoints(HModel model, uint32_t key, TArray<GrVec3>* positions, TArray<GrVec3>* directions);
// kind 2 only: the one attach point of MODEL_VIEW_POINT_KEY and the radius
// of cylinder 2; 0 when there is none or more than one.
int      ModelGetViewPoint(HModel model, uint32_t kind, GrVec3* position, float* radius);
uint32_t ModelGetLinkKey(HModel model);
float    ModelGetAttachScale(HModel model);

// File information.
void     ModelGetFileName(HModel model, uint32_t maxChars, wchar_t* fileName);
uint32_t ModelGetFileFlags(HModel model);
uint32_t ModelGetAttachFlags(HModel model);
void     ModelGetCylinder(HModel model, uint32_t slot, float* radius, float* top, float* bottom);
// Appends the skeleton's sound paths listed for the key (valid while the
// instance lives).
void     ModelGetSoundFiles(HModel model, uint32_t key, TArray<const wchar_t*>* files);
int      ModelIsReady(HModel model);
int      ModelIsPosed(HModel model);
// New handles (the caller closes them) or null.
void     ModelGetTexture(HModel model, uint32_t slot, HGrTexture* instanceTexture, HGrTexture* fileTexture);

// Drawing parameters.
void ModelSetAlpha(HModel model, uint32_t alpha);
void ModelSetSortGroup(HModel model, int32_t group);
void ModelSetImpostorDistance(HModel model, float distance);
void ModelUpdateBlitTexture(HModel model, uint32_t slot);
void ModelSetBlitTexture(HModel model, uint32_t slot, HGrTexture texture);
void ModelSetShaderParam(HModel model, uint32_t index, const float values[4]);
// Debug views.  Display modes replace the materials: normal, every texture
// tinted by its mip level, or flat white with the model coloured by its
// part count (green few, red many).  The effect model is drawn with the
// instance and shows hidden data.  Unknown modes change nothing.
enum : int32_t {
    MODEL_DISPLAY_NORMAL = 0,
    MODEL_DISPLAY_MIP = 1,
    MODEL_DISPLAY_FLAT = 2,
};
enum : int32_t {
    MODEL_EFFECT_NONE = 0,
    MODEL_EFFECT_HULLS = 1,
    MODEL_EFFECT_LAYERS_AND_WALLS = 2,
    MODEL_EFFECT_COLLISION = 3,  // layers, walls and hulls
    MODEL_EFFECT_PATHS = 4,      // path outlines flat on the ground
    MODEL_EFFECT_NORMALS = 5,    // vertex normals, tangents and bitangents as lines
    MODEL_EFFECT_BONE_COUNTS = 6,
    MODEL_EFFECT_CYLINDER0 = 7,
    MODEL_EFFECT_CYLINDER1 = 8,
    MODEL_EFFECT_LIGHTS = 9,
    MODEL_EFFECT_SOUNDS = 10,
};
void ModelSetDisplayMode(HModel model, int32_t mode);
void ModelSetEffectModel(HModel model, int32_t type);
void ModelAddEffect(HModel model, uint32_t effectId);
void ModelRemoveEffect(HModel model, uint32_t effectId);

// A script variable of every 3D sound the instance plays or starts later.
void ModelSetSoundVar(HModel model, uint32_t key, uint32_t value);

// ---- animation ----
// Model time runs in ticks of 1/100000 s; times in seconds are multiplied by
// 100000 and truncated.  World z grows downward: the default forward is
// (0, 1, 0) and the default up (0, 0, -1).

// Play flags.
enum : uint32_t {
    MODEL_PLAY_AT_END       = 0x1,   // start at the sequence's end
    MODEL_PLAY_NO_CROSSFADE = 0x2,
    MODEL_PLAY_CLAMP        = 0x4,   // play once and hold the last frame
    MODEL_PLAY_FROZEN       = 0x8,
    MODEL_PLAY_KEEP         = 0x10,  // no restart when it already plays
};

// ModelAnimate call flags.
enum : uint32_t {
    MODEL_ANIM_KEEP_LOD     = 0x2,   // no distance test, no cloth detail switch
    MODEL_ANIM_HIDE_CLOUDS  = 0x4,
    MODEL_ANIM_NO_APPEND    = 0x8,   // the instance's own graphics models stay out of the list
    MODEL_ANIM_HIDE_GEOSETS = 0x10,
};

struct ModelMarker {
    uint32_t code;
    float    time;  // seconds
};

struct ModelSequenceInfo {
    uint32_t id;
    float    duration;  // seconds
    float    speed;
};

constexpr uint32_t MODEL_NO_FALLBACK = 0xFFFFFFFF;
struct ModelSequenceFallback {
    uint32_t id, fallback;
};

// The model clock: once a frame.  It also gives the material caches, the
// preloads and the unused file records their turn.
void ModelAdvanceTime(float seconds);
// Animates the instance and its linked children and appends what is to be
// drawn to the render list (none: the sequences only advance).
void ModelAnimate(HModel model, float seconds, TArray<HGrModel>* renderList, uint32_t callFlags);

// Placement.  Values that are not finite numbers are refused and the
// previous placement kept; forward and up must be unit vectors (squared
// length within 0.01 of 1), else the defaults are used and logged.
int   ModelSetPosition(HModel model, const float position[3], const float forward[3], const float up[3]);
// A forward of the wrong length is logged and kept; up is the default.
void  ModelSetPositionForward(HModel model, const float position[3], const float forward[3]);
void  ModelSetPositionOnly(HModel model, const float position[3]);
// 0 < scale < 10000; anything else is an assertion and keeps the old scale.
void  ModelSetScale(HModel model, float scale);
float ModelGetScale(HModel model);
// Ends the emission of every cloud of the instance and its children (with
// stop set the instance also hides its geosets); the longest particle life
// left, in seconds.
float ModelStopEmission(HModel model, int stop);
// The force every cloth and cloud step uses.
void  ModelSetWind(const float force[3]);
// The placement frame of a position, forward and up, times the scale.
void  ModelBuildPlacementFrame(const float position[3], const float forward[3], const float up[3], float scale,
                               float rows[3][4]);

// Sequences.  A sequence id the skeleton lacks plays its fallback, else the
// first sequence.  Playing crossfades from the old pose over 0.2 s unless
// MODEL_PLAY_NO_CROSSFADE is given.
void ModelPlaySequence(HModel model, uint32_t sequenceId, uint32_t playFlags);
void ModelPlaySequenceIndex(HModel model, uint32_t index, uint32_t playFlags);
// Blends the sequence at that index in with the ratio (0 < ratio <= 1),
// ramping in and out over the given seconds; ignored while another runs.
int  ModelBlendSequence(HModel model, uint32_t index, float startOffset, float blendTime, float rampIn,
                        float rampOut, float ratio);
// Layers the sequence on the bones of its deformer set.
void ModelAddSequenceLayer(HModel model, uint32_t sequenceId, float weight, uint32_t playFlags);
void ModelSetSequenceLayerTime(HModel model, uint32_t sequenceId, float fraction);
// Every entry of the layer takes the weight, clamped to 0 to 1.
void ModelSetSequenceLayerWeight(HModel model, uint32_t sequenceId, float weight);
void ModelRemoveSequenceLayer(HModel model, uint32_t sequenceId);
// The records of that id: the first one not below it and how many match.
void ModelFindSequences(HModel model, uint32_t sequenceId, uint32_t* count, uint32_t* startIndex);
void ModelQuerySequence(HModel model, uint32_t index, ModelSequenceInfo* data);
// Valid while the instance lives; null and 0 past the records.
const ModelMarker* ModelGetSequenceMarkers(HModel model, uint32_t index, uint32_t* count);
void ModelGetSequenceIds(HModel model, TArray<uint32_t>* ids);
// Once a process.
void ModelSetSequenceFallbacks(uint32_t count, const ModelSequenceFallback* pairs);

// The view models are seen from: level of detail and billboard bones.
void ModelViewSet(const float eye[3], const float direction[3]);
void ModelViewPush();
void ModelViewPop();
// Counters: raise non-zero adds one, zero takes one away.  While the first
// is raised every instance draws in full detail; while the second is, none
// is replaced by its impostor (returns the step applied).
void ModelLodForceFull(int raise);
int  ModelAnimForceAll(int raise);
// The lighting switch: while set, the interface's character light rig is
// taken at half intensity.
void ModelsSetLightingFlag(int set);
int  ModelsGetLightingFlag();

// Preloading: announces a model file that will be needed soon.  Its
// expanded stream is read in the background and an instance is built and
// held once it has arrived, so that a later ModelCreate finds the file
// records cached.  1 when nothing is left to wait for (a file named by a
// path, one already cached or without an expanded stream, a preload done),
// 0 while the read runs: callers ask again.  The model clock's advance
// completes reads and keeps at most MODEL_PRELOAD_KEEP completed preloads,
// dropping those asked for longest ago.
constexpr uint32_t MODEL_PRELOAD_KEEP = 32;
int ModelPreload(const wchar_t* fileName);

// Cluster information for batched drawing of small props: per file name
// its single geoset (a new handle, or null when the file is missing or is
// no cluster model, logged), its index into the distinct textures and its
// cluster flags (bit 0: exported with flag 0x1000; bit 1: two texture
// coordinate sets); textures receives the distinct textures (new handles,
// fileNameCount slots, the unused tail null) and textureCount their number.
enum : uint32_t {
    MODEL_CLUSTER_EXPORT_FLAG = 0x1,
    MODEL_CLUSTER_TWO_COORD_SETS = 0x2,
};
void ModelGetClusterInfo(uint32_t fileNameCount, const wchar_t* const* fileNames, HGrGeoset* geosets,
                         uint32_t* textureCount, uint32_t* textureIndices, HGrTexture* textures,
                         uint32_t* clusterFlags);

// Module.  With the keep-cache flag clear, the last instance's death
// deletes every unused file record at once; set, records wait for expiry.
void ModelSetKeepCache(int keep);
// Deletes every unused file record whose expiry (1000 ms after its last
// instance died) has passed; the model clock calls it every 10 s.
void ModelPurgeUnused();
// Deletes the preloads and every unused record and shuts the model
// textures down.
void ModelDestroy();
uint32_t ModelGetLiveCount();
