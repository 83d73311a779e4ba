// The game camera's own parts: the rig that turns a target point into a
// smoothed eye, the controllers that feed it, and the table of the modules
// it asks (agent view, character client, cinematics, chat).
#pragma once

#include "vx/ui/game/gmcam.h"

#include "base/rtl/array.h"
#include "base/rtl/links.h"

#include <math.h>
#include <stdint.h>

// ---- what the camera asks of its neighbours ----

// The program row (gmcamlinks.cpp) binds the real modules; tests put a
// recording table in its place.
struct GmCamLinks {
    // The agent view.
    bool (*avValidate)(AgentId agent);
    void (*avGetPosition)(Vec3* out, AgentId agent);
    float (*avGetHeight)(AgentId agent);
    void (*avGetFacing)(Vec2* out, AgentId agent);
    uint32_t (*avGetFlags)(AgentId agent);
    bool (*avIsDead)(AgentId agent);
    AgentId (*avGetControlled)();
    void (*avSetOpacity)(AgentId agent, uint8_t opacity);
    void (*avCollect)(uint32_t mask, TArray<AgentId>* ids);
    void (*avCollectInRect)(const MapRect& rect, uint32_t mask, TArray<AgentId>* ids);
    uint32_t (*agentGetTeamToken)(AgentId agent);
    // The character client: the controlled character's movement, heading
    // and the camera-inside mark.
    void (*charGetMoveDirection)(Vec2* out);
    void (*charFaceDirection)(const Vec2& direction);
    bool (*charMovedRecently)();
    void (*charSetCameraInside)(bool inside);
    bool (*charMarkerGet)(uint32_t markerId, Vec2* position);
    uint32_t (*missionGetMapId)();
    bool (*prefGetFlag)(unsigned flag);
    // The cinematic client, once per frame while a script runs.
    bool (*cineIsRunning)();
    void (*cineUpdate)(float elapsedSeconds, Vec3* eye, Vec3* lookAt, float* fov, uint32_t* flags);
    // The chat log, the map's terrain work budget, the shake's random source.
    bool (*commPrintCoded)(uint32_t commType, const wchar_t* codedText);
    void (*mapSetTerrainBudget)(uint32_t budget);
    float (*random)();  // [0, 1)
};
template <> const GmCamLinks TLinks<GmCamLinks>::program;
inline const GmCamLinks& GmCamLinksGet() { return LinksGet<GmCamLinks>(); }

inline float GmCamClamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// ---- the rig ----

enum : uint32_t {
    GMCAM_RIG_FREE_LOOK     = 0x1,
    GMCAM_RIG_INVERT_Y      = 0x2,
    GMCAM_RIG_NO_SIGHT      = 0x4,   // no sight pull-in and no terrain push-out
    GMCAM_RIG_CLEARANCE     = 0x8,   // ground clearance instead of the terrain pitch limit
    GMCAM_RIG_NO_TERRAIN    = 0x10,
    GMCAM_RIG_PERSISTENT    = 0x20,  // yaw and distance changes kept for the next controller
};

enum : unsigned {
    GMCAM_TIMER_WALK   = 0,
    GMCAM_TIMER_INPUT  = 1,  // mouse drag, wheel or keyboard rotation
    GMCAM_TIMER_SELECT = 2,
    GMCAM_TIMER_ACTION = 3,
    GMCAM_TIMER_RESET  = 4,
    GMCAM_TIMER_ZOOM   = 5,
    GMCAM_TIMERS       = 6,
};

constexpr float GMCAM_UNSET = HUGE_VALF;
constexpr float GMCAM_PI = 3.14159265f;
constexpr float GMCAM_PITCH_LIMIT = 0.9424779f;  // 54 degrees
constexpr float GMCAM_DEFAULT_FOV = 1.3089970f;  // 75 degrees
constexpr float GMCAM_ROTATE_PER_UNIT = 0.0013962634f;  // mouse rotation: 0.08 degrees a unit

struct GmCamPoint {
    Vec3 current;
    Vec3 desired;
};

struct GmCamRig {
    uint32_t pitchMode = 1;  // 1 manual, 0 from the pitch curve
    float    farPitch = 0.5235988f, nearPitch = -0.3926991f, farDistance = 900, nearDistance = 25;
    float    yaw = GMCAM_UNSET, pitch = 0, distance = 400, height = 0;
    uint32_t flags = 0;
    float    persistentYaw = GMCAM_UNSET, persistentDistance = 400;
    float    rate = 6;
    float    timers[GMCAM_TIMERS] = {GMCAM_UNSET, GMCAM_UNSET, GMCAM_UNSET, GMCAM_UNSET, 0, GMCAM_UNSET};
    float    targetYaw = GMCAM_UNSET, targetPitch = 0.224f, targetDistance = 400;
    float    maxDistance = 900, minDistance = 25, targetHeight = 0;
    GmCamPoint eye = {{GMCAM_UNSET, GMCAM_UNSET, GMCAM_UNSET}, {GMCAM_UNSET, GMCAM_UNSET, GMCAM_UNSET}};
    GmCamPoint reverseEye = eye;
    GmCamPoint target = eye;
    float    fov = GMCAM_DEFAULT_FOV, requestedFov = GMCAM_DEFAULT_FOV;
    TArray<Vec3> lineList{64};  // the terrain profile, reused every frame
};

void  GmCamRigUpdate(GmCamRig* rig, float dt, float rate, const Vec3& target, const Vec2& facing, float fov);
void  GmCamRigReset(GmCamRig* rig);
void  GmCamRigRotateYaw(GmCamRig* rig, float delta, bool immediate);
void  GmCamRigRotatePitch(GmCamRig* rig, float delta, bool immediate);
void  GmCamRigSetYawFromVector(GmCamRig* rig, const Vec2& v);
void  GmCamRigZoom(GmCamRig* rig, float delta, bool immediate);
void  GmCamRigWheel(GmCamRig* rig, int32_t notches);
void  GmCamRigDrag(GmCamRig* rig, uint32_t buttonFlags, const Vec2& delta);
float GmCamRigPitchCurve(const GmCamRig& rig, float distance);
bool  GmCamRigFacesAway(const GmCamRig& rig);
bool  GmCamRigLookAt(GmCamRig* rig, AgentId a, AgentId b, float* rate);
bool  GmCamRigUserTurned(const GmCamRig& rig);
// Keeps the yaw within half a turn of the target yaw.
void  GmCamRigRewrap(GmCamRig* rig);
// atan2 of the rig's target minus its eye (a NaN axis counts as -HUGE_VAL).
float GmCamRigLookYaw(const GmCamRig& rig);
// The eye moved up onto the terrain when it lies under it (inside the map).
Vec3  GmCamTerrainPushOut(const Vec3& eye, float radius);
// Into [-pi, pi]; an undefined angle stays as it is.
float GmCamWrapAngle(float angle);
void  GmCamPointUpdate(GmCamPoint* point, const Vec3& p, float dt, float rate, float speedLimit, float snap);

// ---- controllers ----

class CGmCamController {
public:
    virtual ~CGmCamController() = default;
    virtual int  Update(GmCamRig* rig, float dt, AgentId agent) = 0;
    virtual void OnEffectAdded(uint32_t) {}
    virtual void Detach(GmCamRig*) {}
    virtual void OnMouseDrag(GmCamRig* rig, uint32_t buttonFlags, const Vec2& delta) {
        GmCamRigDrag(rig, buttonFlags, delta);
    }
    virtual void OnWheel(GmCamRig* rig, int32_t notches) { GmCamRigWheel(rig, notches); }
    virtual void OnEffectRemoved(uint32_t) {}
};

// A controller of the kind for the followed agent (or the marker), with
// the rig set up as that kind starts; null for an overview or observer
// without either.
CGmCamController* GmCamControllerCreate(uint32_t kind, GmCamRig* rig, AgentId agent, AgentId focus,
                                        uint32_t markerId);

// ---- the camera's state the controllers and tests share ----

struct GmCamFreeState {
    uint32_t keys = 0;
    float    scale = 1.0f;
};
struct GmCamFirstPerson {
    bool  on = false;
    float zoomOut = 0;
};

GmCamRig*         IGmCamGetRig();
CGmCamController* IGmCamGetController();
GmCamFreeState*   IGmCamGetFreeState();
GmCamFirstPerson* IGmCamGetFirstPerson();
float             IGmCamGetFovSetting();
float             IGmCamGetRotateSpeed();
// The cinematic controller's end: request flag 0 is cleared once its
// update has returned (never while the controller runs).
void              IGmCamRequestCinematicEnd();
// How many controllers have been built so far (tests).
uint32_t          IGmCamGetRebuilds();

// Free-camera key bits.
enum : uint32_t {
    GMCAM_KEY_FORWARD = 0x1,
    GMCAM_KEY_BACK    = 0x2,
    GMCAM_KEY_LEFT    = 0x4,
    GMCAM_KEY_RIGHT   = 0x8,
    GMCAM_KEY_UP      = 0x10,
    GMCAM_KEY_DOWN    = 0x20,
    GMCAM_KEY_PRINT   = 0x40,
    GMCAM_KEY_YAW_UP  = 0x80,
    GMCAM_KEY_YAW_DN  = 0x100,
    GMCAM_KEY_PITCH_UP = 0x200,
    GMCAM_KEY_PITCH_DN = 0x400,
    GMCAM_KEYS_MOVE   = 0x3F,
    GMCAM_KEYS_TURN   = 0x780,
};

// The two effects the follow controllers react to, and the controlled
// character's preference that keeps the camera from swinging behind it.
constexpr uint32_t GMCAM_SKILL_TALL_FORM = 2504;
constexpr uint32_t GMCAM_SKILL_LOW_TARGET = 3401;
constexpr unsigned GMCAM_PREF_FLAG_NO_SWING = 91;

// Readings of a controller of the named kind (tests).
float IGmCamFreeMoveSpeed(const CGmCamController* controller);
float IGmCamFreeTurnSpeed(const CGmCamController* controller);
float IGmCamObserveDesiredDistance(const CGmCamController* controller);
float IGmCamOrbitHeight(const CGmCamController* controller);
