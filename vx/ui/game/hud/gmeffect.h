// The effects monitor: a grid of square icons showing what acts on one
// agent.  The effects variant shows every skill effect on the agent (one
// icon a skill, however many casters: the highest level shows), the mission
// objective, the server's agent counter and the agent's morale; the upkeep
// variant shows every effect the agent maintains on others.  Icons fly in
// with an effect floater when they first show or move, sort by kind, blink
// before a timed effect ends, carry tips and answer clicks (select the
// caster or target, announce to the party, drop an upkeep).
//
// Values from the server are checked here: a skill past the skill table, a
// buff id past the upkeep codes and an agent id of 0 are logged and dropped.
#pragma once

#include "base/rtl/links.h"
#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// Monitor styles.
constexpr uint32_t GM_EFFECT_STYLE_FILL = 0x1000;    // measures as the size it is given
constexpr uint32_t GM_EFFECT_STYLE_UPKEEP = 0x2000;  // the upkeep variant
constexpr uint32_t GM_EFFECT_STYLE_SMALL = 0x4000;   // small icons: short bounce, text style 0

// Monitor control messages.
constexpr uint32_t GM_EFFECT_MSG_SET_AGENT = 70;     // the agent id itself; 0 shows nothing
constexpr uint32_t GM_EFFECT_MSG_SET_MAX_SIZE = 71;  // const float*: the largest icon side, UI units
constexpr float    GM_EFFECT_MAX_SIZE_DEFAULT = 52.0f;

// Child codes of the monitor; codes from GM_EFFECT_CHILD_TERM up are the
// caller's own and are neither sorted nor laid out.
enum : int32_t {
    GM_EFFECT_CHILD_OBJECTIVE = 1,
    GM_EFFECT_CHILD_COUNTER = 2,
    GM_EFFECT_CHILD_MORALE = 3,
    GM_EFFECT_CHILD_SKILL_FIRST = 4,                      // + skill id
    GM_EFFECT_CHILD_UPKEEP_FIRST = 0x1000004,             // + buff id
    GM_EFFECT_CHILD_TERM = 0x2000004,
};
constexpr uint32_t GM_EFFECT_OBJECTIVE_SKILL = 1912;  // an effect that stands for the mission objective

// Messages to an effect icon (the monitor sends them).
constexpr uint32_t GM_EFFECT_ICON_MSG_FLY = 70;        // start the floater
constexpr uint32_t GM_EFFECT_ICON_MSG_QUADRANT = 71;   // the quadrant flags itself: the tip placement
constexpr uint32_t GM_EFFECT_ICON_MSG_ADD = 72;        // skill icon: const CharBuffTarget*
// Notifications of an effect icon to the monitor.
constexpr uint32_t GM_EFFECT_NOTIFY_CHANGED = 6;  // sort it again (and fly it when it moves)
constexpr uint32_t GM_EFFECT_NOTIFY_GONE = 7;     // destroy it

// Quadrant flags (the monitor's centre on the screen).
constexpr uint32_t GM_EFFECT_QUADRANT_RIGHT = 0x1;
constexpr uint32_t GM_EFFECT_QUADRANT_LOWER = 0x2;
constexpr uint32_t GM_EFFECT_QUADRANT_TALL = 0x4;

int32_t GmEffectProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The icons, for the monitor and the tests.
int32_t GmEffectSkillProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmEffectUpkeepProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmEffectObjectiveProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmEffectCounterProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmEffectMoraleProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The sort group of an icon code (0 objective, 1 morale, 2 counter, 3
// upkeeps, then skills by type; 14 for what cannot be sorted, last).
uint32_t GmEffectSortGroup(int32_t code);
// The tip placement words of an icon under the quadrant flags.
void GmEffectTipPlacement(uint32_t quadrant, uint32_t* anchor, uint32_t* align);
// The mission's objective state on the current map.
struct GmEffectMissionState {
    bool canBeCompleted;
    bool usesMedals;
    bool isComplete;
};
GmEffectMissionState GmEffectGetMissionState();

// What the icons ask of the agent view, the chat's announce key and the
// character client; the program row binds the real modules.
struct GmEffectLinks {
    bool (*avValidate)(AgentId agent);
    void (*avSelectSetManual)(AgentId agent);
    bool (*announceKeyIsDown)();
    void (*agentCall)(uint32_t kind, AgentId agent);     // 33
    void (*effectAnnounce)(AgentId agent, uint32_t skill);  // 32
    void (*buffAnnounce)(AgentId agent, uint32_t buff);     // 31
    void (*buffDrop)(uint32_t buff);                        // 39
};
template <> const GmEffectLinks TLinks<GmEffectLinks>::program;
