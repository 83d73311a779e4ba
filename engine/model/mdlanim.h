// Inside the animation of model instances: the model clock, key tracks and
// their interpolation, play states, the bone walk, the model view stack,
// the sequence triggers (sounds, timed attachments) and the attachments the
// pass drives (action points, lights, clouds, cloths, lightnings, streaks).
//
// Key tracks are file data kept in place: the loader has checked that each
// holds no key or at least two with strictly ascending times, and every
// index taken from the file (attach points, lights, bones of a deformer
// set) is checked again where it is used.  Times are computed in 64 bits
// where an elapsed time or a clock is added, so no sum wraps.
#pragma once

#include "engine/model/mdlinst.h"

#include <stdint.h>

constexpr int32_t MDL_TICKS_PER_SECOND = 100000;
constexpr int32_t MDL_CROSSFADE_TICKS = 20000;  // 0.2 s
constexpr int32_t MDL_FADE_IN_TICKS = 40000;    // 0.4 s
constexpr int32_t MDL_CLOUD_STEP_TICKS = 500;   // 5 ms
constexpr int32_t MDL_PURGE_TICKS = 1000000;    // 10 s
constexpr int32_t MDL_PERMANENT_TIME = 0x7FFFFFFF;
constexpr uint32_t MDL_FOLLOW_KEEP_KEY = 36543;  // children at this key never restart
constexpr uint32_t MODEL_VIEW_ABUSE = 10;

// ---- clock and time ----

// Seconds to ticks, truncated; not a number gives 0, beyond the range the
// nearest end.
int32_t IMdlSecondsToTicks(float seconds);
// The model clock is 64 bits wide: it never wraps in a session.
int64_t IMdlModelTime();
void    IMdlSetModelTime(int64_t ticks);  // tests
const float* IMdlWind();

// ---- key tracks ----

// times: count ascending i32 (count >= 2).  The lower key and the fraction.
void     IMdlKeyLookup(const uint8_t* times, uint32_t count, int32_t time, uint32_t* key, float* fraction);
// The tracks of a skeleton mostly share their key times: the bracket the
// last lookup at one time found is tried before a search.  Any hint gives
// IMdlKeyLookup's result.
struct MdlKeyHint {
    int32_t  time = 0;
    uint32_t key = 0;
    int32_t  t0 = 1, t1 = 0;  // the bracket of `fraction`; none yet
    float    fraction = 0;
};
void     IMdlKeyLookupHinted(const uint8_t* times, uint32_t count, int32_t time, MdlKeyHint* hint, uint32_t* key,
                             float* fraction);
// The key at or before the time (0 before the first).
uint32_t IMdlKeyStep(const uint8_t* times, uint32_t count, int32_t time);
void     IMdlQuatNlerp(const float q0[4], const float q1[4], float fraction, float out[4]);
// Three rows: the rotated x, y and z axes with the translation last.
void     IMdlQuatToAxes(const float q[4], const float translation[3], float rows[3][4]);
// A colour track (4 bytes a key, RGBA) at a time, the alpha scaled by the
// opacity factor; the bytes as stored.
void     IMdlEvalColor(const MdlTrack& track, int32_t time, float opacity, uint8_t out[4]);
// A track of vec3 values (times then values) at a time; false when absent.
bool     IMdlEvalVec3(const uint8_t* times, uint32_t count, int32_t time, float out[3]);

// ---- play states and blends ----

// One step of a play state; fires the sound emitters and timed attachments
// it passes.  1 when the pose changed.
int   IMdlPlayStateAdvance(CIModel* inst, MdlPlayState* state, int32_t elapsed);
float IMdlBlendWeight(int32_t elapsed, int32_t rampIn, int32_t rampOut, int32_t blendTime);
// The per-frame step of the primary, the blend and the layers; the weight
// of the secondary (0: the primary alone).
float IMdlAdvanceSequences(CIModel* inst, int32_t elapsed);
// The skeleton whose keys a sequence plays.
const CModelSkel* IMdlSequenceSkeleton(const CIModel* inst, const MdlSequence* sequence);

// ---- placement ----

// The placement frame rows (oriented form, no scale).
void IMdlPlacementFrame(const float position[3], const float forward[3], const float up[3], float rows[3][4]);
// The instance's placement (position, orientation, scale) as the current
// world matrix, optionally stored as transform slot 0.
void IMdlApplyPlacement(CIModel* inst, bool store);
// A model-space point through the instance's oriented placement.
void IMdlPlacementToWorld(const CIModel* inst, const float local[3], float world[3]);
// Transform slot of the instance's graphics models from the current world
// matrix; a slot the model does not have is left alone.
void IMdlSetSlot(CIModel* inst, uint32_t slot);
bool IMdlModelHasSlot(HGrModel model, uint32_t slot);
bool IMdlModelHasSubmodel(HGrModel model, uint32_t index);

// ---- sequences: what a step triggers ----

void IMdlFireSounds(CIModel* inst, const MdlPlayState* state, int64_t from, int64_t to);
void IMdlFireAttachments(CIModel* inst, const MdlPlayState* state, int64_t from, int64_t to);
void IMdlUpdateSounds(CIModel* inst);
// Starts the sound of an 18-byte emitter record at its offset through the
// placement and keeps it in the list; false when none plays.
bool IMdlStartSound(CIModel* inst, const uint8_t* emitter, uint32_t flags, TArray<MdlSound>* list);
// The fallback table is made once a process; tests start over.
void IMdlResetSequenceFallbacks();

// ---- views and level of detail ----

struct MdlView {
    float eye[3];
    float full[3][4];     // turns a bone to face the viewer
    float upright[3][4];  // about the vertical axis only
};
const MdlView* IMdlViewTop();
uint32_t       IMdlViewCount();
void ModelSelectLod(CIModel* inst, uint32_t callFlags);
bool IMdlLodForcedFull();
bool IMdlAnimForcedAll();

// ---- attachments the pass drives ----

// Running indexes of the bone walk across the bones.
struct MdlWalk {
    uint32_t point = 0, emitter = 0, light = 0;
    uint32_t depth = 0;  // levels pushed since the walk began
};
void IMdlActionPoints(CIModel* inst, uint32_t count, MdlWalk* walk);
void IMdlBoneLight(CIModel* inst, MdlWalk* walk);
bool IMdlStepClouds(CIModel* inst, int32_t elapsed);
void IMdlStepCloths(CIModel* inst, int32_t elapsed, bool mayChangeDetail);
void IMdlStepLightnings(CIModel* inst, int32_t elapsed);
void IMdlStepStreaks(CIModel* inst, int32_t elapsed);
void IMdlStepLights(CIModel* inst, int32_t primaryTime);
float IMdlStopEmission(CIModel* inst, bool stop);

// ---- what other parts of the models answer ----

// Surfaces: visibility tracks, colour and material parameter curves; the
// texture animations at the end of the bone walk, blended with the
// secondary's weight w.
void IMdlAnimateSurfaces(CIModel* inst);
void IMdlAnimateTextures(CIModel* inst, float w);
// Impostors: the clock tick, whether the impostor is drawn instead (it
// appends its own model then), and a placement change.
void IMdlImpostorTick(int64_t clockBefore);
bool IMdlImpostorDraws(CIModel* inst, TArray<HGrModel>* renderList);
void IMdlImpostorPlace(CIModel* inst);
void IMdlPreloadUpdate();
