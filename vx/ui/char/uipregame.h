// The pre-game scene: the Game frame's child 5, behind every screen before
// the world (login, character select, character creation's first page).  It
// holds exactly one of those screens at a time as its child 0, 1 or 2, and
// the status indicator as child 3; relays the screens' notifications to the
// Game frame; keeps one slot per listed character; and runs the orbiting
// camera that eases between framings.  One scene at a time.
//
// Names in notifications and messages are outside data of the screens: a
// name that matches no slot (exactly, case-sensitive) changes nothing.
#pragma once

#include "base/rtl/math.h"
#include "engine/frame/frtree.h"
#include "vx/ui/char/uichmodel.h"
#include "vx/ui/uigame.h"

#include <stdint.h>

int32_t UiPregameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Child codes.
enum : int32_t {
    UI_PREGAME_CHILD_LOGIN      = 0,
    UI_PREGAME_CHILD_SELECT     = 1,  // character select
    UI_PREGAME_CHILD_PLAY_STYLE = 2,  // character creation's first page
    UI_PREGAME_CHILD_STATUS     = 3,  // "DnStat"
    UI_PREGAME_CHILDREN         = 4,
};

// Control messages (the Game frame's names where it sends them).
enum : uint32_t {
    UI_PREGAME_MSG_RESUME_CREATION       = UI_GAME_MSG_DONE,          // 70
    UI_PREGAME_MSG_CREATION_PREVIEW      = UI_GAME_MSG_CREATE_BEGIN,  // 71
    UI_PREGAME_MSG_QUERY_CREATION_HEIGHT = 72,  // reply: float
    UI_PREGAME_MSG_QUERY_CREATION_EXTENT = 73,  // reply: two floats
    UI_PREGAME_MSG_SET_CREATION_APPEARANCE = 74,
    UI_PREGAME_MSG_SET_CREATION_SLOT     = 75,
    UI_PREGAME_MSG_SHOW_CREATION_MODEL   = 76,  // payload non-null: show it
    UI_PREGAME_MSG_QUERY_CREATION_SLOT   = 77,  // reply: uint32_t
    UI_PREGAME_MSG_QUERY_STATE           = UI_GAME_MSG_QUERY_STATE,   // 78: reply uint32_t
    UI_PREGAME_MSG_AUTO_LOGIN            = UI_GAME_MSG_AUTO_LOGIN,    // 79: UiGameAutoLogin
    UI_PREGAME_MSG_LOGIN_DONE            = UI_GAME_MSG_CHARACTER_LIST,  // 80
    UI_PREGAME_MSG_SET_CAMERA_MODE       = 81,  // payload: const uint32_t*, 0 to 3
    UI_PREGAME_MSG_REFRESH_SELECT        = UI_GAME_MSG_STORE_CLOSED,  // 82
    UI_PREGAME_MSG_SHOW_STATE            = UI_GAME_MSG_SHOW,          // 83: const uint32_t*
};

// Notifications of character select (child 1) the scene hears.
enum : uint32_t {
    UI_CHSELECT_NOTIFY_EDIT_ACCOUNT = 6,
    UI_CHSELECT_NOTIFY_ADD_SLOT     = 7,   // data: const UiPregameSlotAdd*
    UI_CHSELECT_NOTIFY_CREATE       = 8,   // data: slot index
    UI_CHSELECT_NOTIFY_CLEAR_SLOTS  = 9,
    UI_CHSELECT_NOTIFY_REMOVED      = 10,  // data: const wchar_t* name
    UI_CHSELECT_NOTIFY_LOGOUT       = 11,
    UI_CHSELECT_NOTIFY_STORE        = 12,
    UI_CHSELECT_NOTIFY_RENAMED      = 13,  // data: const UiPregameRename*
    UI_CHSELECT_NOTIFY_PLAY         = 14,
    UI_CHSELECT_NOTIFY_SELECTED     = 15,  // data: const wchar_t* name
    UI_CHSELECT_NOTIFY_ACCOUNT_RECORD = 16,
};
// Messages the scene sends character select.
enum : uint32_t {
    UI_CHSELECT_MSG_LAST_CARD = 70,  // reply: uint32_t slot index
    UI_CHSELECT_MSG_SELECTED  = 72,  // payload: const wchar_t* name
    UI_CHSELECT_MSG_REFRESH   = 73,
};

constexpr unsigned UI_PREGAME_NAME_CHARS = 20;

// Notification 7 of character select: a listed character with the figure
// it made (the scene takes a reference); without a name or a figure, an
// empty slot.  The summary is the login server's record, outside data.
struct UiPregameSlotAdd {
    const wchar_t* name;
    uint32_t       summaryBytes;
    const void*    summary;
    HUiChModel     model;
};
struct UiPregameRename {
    const wchar_t* oldName;
    const wchar_t* newName;
};

// States answered by message 78 (the Game frame's UI states).
enum : uint32_t {
    UI_PREGAME_STATE_LOGIN       = 1,
    UI_PREGAME_STATE_CHAR_SELECT = 2,
    UI_PREGAME_STATE_CHAR_CREATE = 3,
    UI_PREGAME_STATE_NONE        = 5,
};

// Camera modes and what the mouse may change in each.
enum : uint32_t {
    UI_PREGAME_CAMERA_LOGIN    = 0,  // slow orbit, no mouse
    UI_PREGAME_CAMERA_CREATION = 1,
    UI_PREGAME_CAMERA_CLOSE_UP = 2,
    UI_PREGAME_CAMERA_SELECT   = 3,
    UI_PREGAME_CAMERA_MODES    = 4,
};

// A critically damped spring (MathSmoothDamp).
struct UiPregameSpring {
    float smoothTime, value, target, velocity;
};
struct UiPregameCamera {
    uint32_t        mode;
    UiPregameSpring pitch, distance, fov, yaw;
    float           lookSmoothTime;
    Vec2            lookValue, lookTarget, lookVelocity;  // {sideways offset, height}
    float           framed[3];                            // shown height, low and high bound
    Vec3            anchor, anchorForward;
};

// The scene's child table, as the Game frame's: tests put their own table
// (UI_PREGAME_CHILDREN rows) in place; null restores the program's.
const FrameProc* UiPregameChildProcsSet(const FrameProc* procs);
FrameProc        UiPregameChildProc(int32_t code);

// For tests and the benchmark: the live scene's camera and slots (false /
// -1 without a scene).
bool     UiPregameGetCamera(UiPregameCamera* camera);
uint32_t UiPregameSlotCount();
uint32_t UiPregameGetSelectedSlot();
uint32_t UiPregameFindSlot(const wchar_t* name);
HUiChModel UiPregameGetSlotModel(uint32_t index);  // no new handle
uint32_t UiPregameDeferredCount();
// The backdrop piece the last drawing chose (300851 detailed, 300852 plain).
uint32_t UiPregameDrawnVariant();
// The eye and look-at point of a camera from its spring values or targets.
void     UiPregameCameraEye(const UiPregameCamera& camera, bool targets, Vec3* eye, Vec3* lookAt);
