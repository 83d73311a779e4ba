// Walking: the movement keys, the mouse buttons and the analog stick turned
// into movement requests for the controlled character.  The game view feeds
// it key actions, mouse events and its timing step; the character client
// moves the character locally at once and tells the server.  While it steers
// it holds three camera request flags: GMCAM_MODE_WALK_BEHIND while the
// stick turns the character, GMCAM_MODE_MOVE_FOLLOW while the character
// moves, GMCAM_MODE_WALK while the mouse steers.
//
// Player id 0 disables it: every entry point then returns at once.  The game
// view disables it at its creation and destruction; UI message
// UI_MSG_CONTROLLED_CHANGED enables it for the controlled player.  One
// controller per process, on the client context's thread.
#pragma once

#include "base/rtl/math.h"
#include "engine/frame/frtree.h"
#include "engine/map/map.h"

#include <stdint.h>

// The key actions walking takes.
enum : uint32_t {
    GMWALK_KEY_STRAFE_LEFT  = 145,
    GMWALK_KEY_STRAFE_RIGHT = 146,
    GMWALK_KEY_TURN_LEFT    = 162,
    GMWALK_KEY_TURN_RIGHT   = 163,
    GMWALK_KEY_BACKWARD     = 172,
    GMWALK_KEY_TURN_AROUND  = 177,
    GMWALK_KEY_FORWARD      = 173,
    GMWALK_KEY_AUTO_RUN     = 183,
};

void GmWalkEnable(uint32_t playerId);
void GmWalkDisable();
bool GmWalkIsEnabled();
// Double taps of forward (auto-run) and backward (turn around).
void GmWalkSetToggleMode(bool on);
void GmWalkRegisterKeys(FrameId frame);
// *handled becomes 1 for the eight walking actions, else 0.
void GmWalkKeyDown(uint32_t action, uint32_t* handled);
void GmWalkKeyUp(uint32_t action, uint32_t* handled);
void GmWalkSetAnalog(float x, float y);
// Screen points are -1..1 across the game view.
void GmWalkMouseMove(const Vec2& position);
void GmWalkClickTo(const Vec2& screenPoint);
void GmWalkStartBothButtons();
// heldMask: the frame system's held buttons (0x2 button 1, 0x4 button 2).
void GmWalkSetButtons(uint32_t heldMask, bool isDown);
void GmWalkPrimaryUp();
void GmWalkUpdate(float elapsedSeconds);
// Input stops moving the character until new input arrives.
void GmWalkSuspend();
void GmWalkStop(const Vec3& point, uint32_t plane);
void GmWalkCancelAutoRun();
// The character walks to a map point, as a click on the ground there would.
void GmWalkToPoint(const MapPoint& point);
// The game master's moves (client message 70).
void GmWalkTeleportToScreenPoint(const Vec2& screenPoint);
