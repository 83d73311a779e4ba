// The cinematic client: cut scenes the server scripts on the client.  The
// server sends a compiled script in chunks (message 259), binds its
// character tokens to agents (257), starts it (258, or 256 without a
// script), schedules its scenes (255) and ends it (260, or 253 at once).
// While a script runs the game camera takes its position, look-at point and
// field of view from CinematicCliUpdate, the agent views are hidden, sound
// types are scaled and downloads wait.  State lives in property slot
// PROP_SLOT_CINEMATIC.
//
// Scripts are outside data: every kind byte, count, token and time is
// checked before it indexes a table or reaches a module; a bad script logs
// "Invalid cinematic script received" and keeps the statements read before
// the fault.
#pragma once

#include "base/rtl/links.h"

#include "base/rtl/math.h"
#include "engine/agent/agent.h"
#include "engine/sound/sndapi.h"

#include <stdint.h>

enum : uint32_t {
    VX_AGENTDEF_CINEMATIC        = 5,
    CINE_SOUND_TYPES             = 5,
    CINE_SOUND_CATEGORIES        = 4,
    CINE_SCRIPT_MAX_BYTES        = 1u << 20,  // the receive buffer's bound
    CINE_ACTIONS_MAX             = 1024,      // pending actions (and keyframes of a list); beyond: dropped, logged
    CINE_ACTIONS_PER_STEP        = 1024,      // actions run in one update; the rest wait for the next
    CINE_CHAR_TOKENS_MAX         = 256,       // bound character tokens
    CINE_NAME_CHARS              = 80,        // a bound character's name, without the terminator
    CINE_SOUND_CALLBACK_KEY      = 0x9F04894D,
    CINE_SOUND_VARIABLE          = 0x302FD00D,
    CINE_UPDATE_FLAG_ENDED       = 0x1,       // CinematicCliUpdate: the cinematic ended in this update
    CINE_UPDATE_FLAG_LOOK_MOVING = 0x2,       // the look-at is between two keyframes
};

constexpr float CINE_START_FOV = 1.308997f;  // 75 degrees

// What the cinematic client asks of the agent view, the map, sound,
// post-processing, downloads, the mission client and the game connection,
// through one table: the program row (ciclilinks.cpp) binds what exists;
// tests and the fuzz target put a recording table in its place
// (base/rtl/links.h).
struct CinematicCliLinks {
    // The agent view.
    void (*avCinematicBegin)();
    void (*avCinematicEnd)();
    bool (*avValidate)(AgentId agent);
    void (*avGetPosition)(AgentId agent, Vec3* position);
    float (*avGetHeight)(AgentId agent);
    void (*avFadeTo)(AgentId agent, float opacity, uint32_t ms);
    void (*avAttachSound)(AgentId agent, HSound sound);
    void (*avReleaseSounds)(AgentId agent);
    void (*avSetHeldItems)(AgentId agent, uint32_t flag);
    void (*avPlayAnimation)(AgentId agent, uint32_t animation, bool loop, uint32_t offset);
    void (*avStopAnimation)(AgentId agent);
    void (*avPlaySequence)(AgentId agent, uint32_t sequence, bool loop);
    void (*avStopSequence)(AgentId agent, uint32_t sequence);
    void (*avSetSequenceValue)(AgentId agent, uint32_t sequence, float value);
    // The map.
    void (*mapCinematicBegin)();
    void (*mapCinematicEnd)();
    uint32_t (*mapGetMissionId)();
    float (*mapGetAltitude)(float x, float y);
    void (*mapEnvFade)(uint32_t fromTag, uint32_t toTag, float seconds);
    void (*mapTerrainEnableUpdates)(uint32_t enable);
    // Sound: files by archive id (never 0).
    float (*sndGetTypeVolume)(unsigned type);
    void (*sndSetTypeVolume)(unsigned type, float volume);
    void (*sndSetTypeScale)(unsigned type, float scale, uint32_t fadeMs);
    HSound (*sndPlay)(uint32_t fileId, uint32_t flags);
    HSound (*sndPlay3d)(uint32_t fileId, uint32_t flags, const Vec3& position);
    void (*sndSetVolume)(HSound sound, float volume);
    void (*sndStop)(HSound sound, uint32_t fadeMs);
    void (*sndRegisterCallback)(SndCallback callback, uint32_t key);
    void (*sndUnregisterCallback)(uint32_t key);
    void (*sndSetVariable)(uint32_t key, uint32_t value);
    // Post-processing (colours blue, green, red).
    void (*ppSetEffectStrength)(float strength);
    void (*ppRampEffectStrength)(float seconds);
    void (*ppBeginTransition)(float amount);
    void (*ppSetRange)(float low, float high);
    void (*ppSetTint)(float amount, const uint8_t bgr[3], float saturation);
    // Downloads, the mission client and the game connection.
    void (*downloadSetSuspended)(bool suspended);
    uint32_t (*missionGetMapId)();
    void (*gameSend)(uint32_t bytes, const void* msg);
};

template <> const CinematicCliLinks TLinks<CinematicCliLinks>::program;

// Registers agent definition 5's factory (done by the context's creator).
void CinematicCliAgentFactoryRegister();
void CinematicCliMsgRegister();
void CinematicCliMsgUnregister();

bool    CinematicCliIsRunning();  // a script exists
AgentId CinematicCliGetAgent();   // the agent of definition 5, 0 none
// Once per frame while a cinematic runs (a script must exist,
// "context->script"): advances the script and gives the camera.  *flags
// gets CINE_UPDATE_FLAG_*; with CINE_UPDATE_FLAG_ENDED the cinematic has
// ended (UI_MSG_CINEMATIC_END was posted) and the camera values are the
// last ones.
void CinematicCliUpdate(float elapsedSeconds, Vec3* position, Vec3* lookAt, float* fov, uint32_t* flags);
// Leaving a map or a changed game connection: stops a running cinematic
// without UI_MSG_CINEMATIC_END and forgets a partly received script.
void CinematicCliReset();
// Client message 97, while a script exists.
void CinematicCliRequestSkip();
