// The game camera: once per frame it decides where the world view's eye
// is, which point it looks at and with which vertical field of view.  It
// follows the character, turns and zooms by mouse and keys, keeps out of the
// terrain, fades the player's own character when the eye comes too close,
// shakes, and hands over to cinematics, orbit, the free camera and the
// observer cameras.  There is one camera in the process; the game view
// drives it on the client context's thread.
//
// World units, z growing downwards; yaw is atan2(y, x) of the horizontal
// look direction and a positive pitch looks down.
//
// A mode above GMCAM_MODES, a null output or an operation that needs a
// controller while there is none is refused with a log line and changes
// nothing.
#pragma once

#include "base/rtl/math.h"
#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"
#include "engine/map/map.h"

#include <stdint.h>

// Request flags: each asks for a controller (5 and 9 only mark a state).
enum : uint32_t {
    GMCAM_MODE_CINEMATIC     = 0,
    GMCAM_MODE_ORBIT         = 1,
    GMCAM_MODE_FREE          = 2,
    GMCAM_MODE_WALK_BEHIND   = 3,
    GMCAM_MODE_MOVE_FOLLOW   = 4,
    GMCAM_MODE_MOUSE_PRESSED = 5,
    GMCAM_MODE_WALK          = 6,
    GMCAM_MODE_OVERVIEW      = 7,
    GMCAM_MODE_OBSERVER_AUTO = 8,
    GMCAM_MODE_OUTPOST       = 9,
    GMCAM_MODE_FRAMING       = 10,
    GMCAM_MODES              = 11,
};

// The controller kinds the request flags choose.
enum : uint32_t {
    GMCAM_KIND_FOLLOW      = 0,
    GMCAM_KIND_CINEMATIC   = 1,
    GMCAM_KIND_ORBIT       = 2,
    GMCAM_KIND_FREE        = 3,
    GMCAM_KIND_WALK_BEHIND = 4,
    GMCAM_KIND_MOVE_FOLLOW = 5,
    GMCAM_KIND_WALK        = 6,
    GMCAM_KIND_OVERVIEW    = 7,
    GMCAM_KIND_OBSERVER    = 8,
    GMCAM_KIND_FRAMING     = 9,
};

// Mouse button flags of GmCamMouseMove.
enum : uint32_t {
    GMCAM_BUTTON_ZOOM   = 0x2,
    GMCAM_BUTTON_ROTATE = 0x4,
};

// An effect on the player's character that the camera reacts to.
struct GmCamEffect {
    uint32_t skillId;
    uint32_t value;
    uint32_t effectId;
};

void     GmCamSetMode(uint32_t mode, uint32_t value);
uint32_t GmCamGetMode(uint32_t mode);
uint32_t GmCamGetKind();
void     GmCamSetAgent(AgentId agent);
void     GmCamSetMarker(uint32_t markerId);
// Toggles: the followed agent, 0 or the current focus agent clear it.
void     GmCamSetFocusAgent(AgentId agent);
void     GmCamOnAgentRemoved(AgentId agent);
void     GmCamReset();

// The per-frame step; the outputs are written only when a controller
// produced a view (else they keep what the caller had).
void GmCamUpdate(float elapsedSeconds, float eye[3], float target[3], float* fov);
// The current view, shake included; a view looking straight up or down
// gives the last one that did not.
void GmCamGetView(float eye[3], float target[3], float* fov);
void GmCamGetDirection(float direction[3], bool reverseAllowed);
// The default view of a map point: 400 units back along yaw, 0.224 rad down.
void GmCamGetPointView(const MapPoint& point, float yaw, float eye[3], float target[3]);

void GmCamMouseMove(uint32_t buttonFlags, const Vec2& delta);
void GmCamZoom(int32_t notches);
void GmCamSetRotateRate(const Vec2& rate);
void GmCamSetFreeLook(bool on);
bool GmCamIsFreeLook();
void GmCamSetInvertY(bool on);
// Turning reverse on is ignored while the free camera is requested.
void GmCamSetReverse(bool on);
void GmCamSetFov(float degrees);
// At least 0.001.
void GmCamSetRotateSpeed(float speed);
// The options' and the UI start-up's names for the two settings: the field
// of view in degrees, the rotation speed as a factor of the normal one.
void GmCamSetFovDegrees(float degrees);
void GmCamSetPrefFactor(float factor);

void GmCamShake(float amplitude, float durationSeconds);
// A period below 0.01 s is taken as 0.01 s; a negative or undefined period
// or duration ends any shake.
void GmCamShakeSpline(float amplitude, float periodSeconds, float durationSeconds);

void GmCamAddEffect(const GmCamEffect& effect);
void GmCamRemoveEffect(uint32_t effectId);

// The free camera's keys; *handled is set to 1 for the camera's codes.
uint32_t GmCamKeyDown(uint32_t key, uint32_t* handled);
uint32_t GmCamKeyUp(uint32_t key, uint32_t* handled);
void     GmCamRegisterKeys(FrameId frame);

void GmCamNoteWalk();
void GmCamNoteSelect();
void GmCamNoteAction();
