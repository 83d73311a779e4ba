// The cinematic client's context and the script player, for the module's
// own files (and its tests, fuzz target and benchmark).
#pragma once

#include "vx/cinematic/cli/cicliapi.h"
#include "vx/cinematic/cinestatement.h"

#include "base/rtl/array.h"

// A statement as parsed: slot 0 the kind, 1 the repeat group, 2 the scene,
// 3 the time (seconds, float bits), 4 to 7 the words w0 to w3.
typedef CineStatementRecord CinematicStatement;

// Script flags.
enum : uint32_t {
    CINE_SCRIPT_FIRST_SCENE   = 0x01,
    CINE_SCRIPT_LOOK_MOVING   = 0x02,
    CINE_SCRIPT_VOLUME_CHANGED = 0x04,
    CINE_SCRIPT_STARTED       = 0x08,
    CINE_SCRIPT_END_REQUESTED = 0x10,
};

// Keyframe flags.
enum : uint32_t {
    CINE_KEY_EASE_CUBE  = 0x01,
    CINE_KEY_YAW_DOWN   = 0x02,
    CINE_KEY_YAW_UP     = 0x04,
    CINE_KEY_EASE_ROOT  = 0x08,
    CINE_KEY_RESOLVE    = 0x10,  // look-at: resolved again on every update
    CINE_KEY_INTERP     = 0x20,  // interpolated from the previous keyframe
    CINE_KEY_CHARACTER  = 0x40,  // look-at at a character
    CINE_KEY_PREPARED   = 0x80,
};

constexpr uint32_t CINE_GROUPS = 256;

struct CineCameraAngle {
    float    distance;
    float    yaw;    // radians
    float    pitch;  // radians
    uint32_t plane;
};

struct CineKeyframe {
    float    time;
    uint32_t kind;
    uint32_t flags;
    float    value[3];  // angle: distance, yaw, pitch; field of view: [0]; look-at: the point
    uint32_t word;      // angle: the plane; look-at: the character or position token
    uint32_t relative;  // look-at kind 31: the character token that raises the point
};

struct CineAction {
    float    time;
    uint32_t kind;
    uint32_t group;
    uint32_t w[3];
};

// A time-ordered list consumed from its head: items before `head` are gone.
template <class T>
struct CineQueue {
    TArray<T> items{ 16 };
    unsigned  head = 0;

    unsigned Count() const { return items.Count() - head; }
    T*       Current() { return head < items.Count() ? &items[head] : nullptr; }
    T*       Next() { return head + 1 < items.Count() ? &items[head + 1] : nullptr; }
    void     Pop();
    // After the items of equal or earlier time; false (nothing added) at `limit`.
    bool     Insert(const T& item, unsigned limit);
    void     Clear() {
        items.Clear();
        head = 0;
    }
};

struct CineScene {
    uint32_t first;
    uint32_t count;
};

struct CineCharBinding {
    uint32_t token;
    AgentId  agent;
    wchar_t  name[CINE_NAME_CHARS + 1];
};

struct CinePositionToken {
    uint32_t token;
    Vec3     point;
};

struct CinematicScript {
    float           heightOffset = 0;
    CineCameraAngle angle = {};
    CineCameraAngle startAngle = {};
    float           fov = CINE_START_FOV;
    float           startFov = CINE_START_FOV;
    Vec3            lookAt = {};
    Vec3            startLookAt = {};
    Vec3            lastPosition = {};  // the camera of the last update with a distance
    TArray<CineScene>          scenes{ 32 };
    TArray<CineCharBinding>    bound{ 64 };  // one per token, in the order first bound
    TArray<CinematicStatement> statements{ 8 };
    // Statement indexes by repeat group: groupStart[g] .. groupStart[g + 1].
    TArray<uint32_t>           groupOrder{ 8 };
    uint32_t                   groupStart[CINE_GROUPS + 1] = {};
    CineQueue<CineKeyframe>    angleKeys, fovKeys, lookKeys;
    CineQueue<CineAction>      actions;
    uint32_t                   flags = 0;
    TArray<AgentId>            soundChars{ 64 };
    TArray<HSound>             sounds{ 64 };
    TArray<uint16_t>           text{ 128 };  // the script's strings, each zero-terminated
    float                      time = 0;
    float                      savedVolumes[CINE_SOUND_TYPES] = {};
    TArray<CinePositionToken>  positions{ 16 };
    bool                       parseFailed = false;
};

struct CinematicCliContext {
    AgentId          agent = 0;
    CinematicScript* script = nullptr;
    bool             begun = false;     // the start sequence ran and the stop sequence is owed
    bool             overflow = false;  // the script being received went past its bound
    TArray<uint8_t>  receive{ 256 };
    TArray<wchar_t>  pendingLine{ 64 };  // kind 41's second line, shown by the sound callback
};

namespace ICinematicCli {
CinematicCliContext*     Ctx();

// cicliapi.cpp
void Stop(bool postEnd);

// cicliscript.cpp
CinematicScript* ScriptCreate(const uint8_t* data, uint32_t size);  // a received script (parsed)
CinematicScript* ScriptCreateEmpty();  // message 256's cinematic without a script
void             ScriptDestroy(CinematicScript* script);  // null: nothing
void             ScriptFree(CinematicScript* script);     // memory only (shutdown)
void             ScriptBind(CinematicScript* script, uint32_t token, AgentId agent, const wchar_t* name);
void             ScriptStart(CinematicScript* script);
void             ScriptSchedule(CinematicScript* script, uint32_t scene);
void             ScriptStep(CinematicScript* script, float elapsedSeconds);
const CineCharBinding*   ScriptFindChar(const CinematicScript* script, uint32_t token);
const CinePositionToken* ScriptFindPosition(const CinematicScript* script, uint32_t token);
// The text at `offset` of the string table; "" past it.
const wchar_t*   ScriptText(const CinematicScript* script, uint32_t offset);

// ciclicamera.cpp
void  CameraTakeStart(CinematicScript* script);
void  CameraStep(CinematicScript* script);  // the three keyframe lists at the script's clock
void  CameraJumpToEnd(CinematicScript* script);
void  CameraToStart(CinematicScript* script);  // angle, field of view and look-at from their start values
void  CameraGet(CinematicScript* script, Vec3* position, Vec3* lookAt, float* fov, uint32_t* flags);
uint32_t KeyAngleFlags(uint32_t interpolation);
uint32_t KeyFlags(uint32_t interpolation);
float    WrapAngle(float radians);  // into [-pi, pi]
}  // namespace ICinematicCli
