// The skill monitor and the warm-up display: the game view's two small
// heads-up frames that follow the agent view's skill-use broadcasts.  The
// monitor shows, for the selected agent, each skill it uses as a skill
// progress control that fades in, runs and fades out (one per-agent frame
// for each agent seen using skills, only the selected one's visible); the
// warm-up display shows the controlled character's own activations of 1.5
// seconds or more.  Both are transparent to the mouse.
//
// The broadcasts' meanings as their producers send them: 0x10000027 an
// activation starts {agent, skill, hit time, duration}; 0x10000024 the
// activation took effect (it completed); 0x10000026 the skill's action
// ended, finished or interrupted (a run still going was cut off);
// 0x10000025, the character client's value 48, a skill used at once.
// Agent ids of 0xFFFFFF and above, skills past the table and durations that
// are not finite or are negative come from servers: logged and refused (a
// duration is clamped), never asserted.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Child codes: the per-agent monitors (agent + first), and inside one the
// progress children of instant uses and of timed activations; the warm-up
// display numbers its children from the first code too.
constexpr int32_t GM_SKILL_MONITOR_CHILD_FIRST = 0x1000000;
constexpr int32_t GM_SKILL_MONITOR_CHILD_TERM = 0x1FFFFFF;
constexpr int32_t GM_SKILL_MONITOR_FAST_FIRST = 0x1000000;
constexpr int32_t GM_SKILL_MONITOR_FAST_TERM = 0x1FFFFFF;
constexpr int32_t GM_SKILL_MONITOR_WARMUP_FIRST = 0x2000000;
constexpr int32_t GM_SKILL_MONITOR_WARMUP_TERM = 0x2FFFFFF;
constexpr uint32_t GM_SKILL_MONITOR_AGENT_LIMIT = GM_SKILL_MONITOR_CHILD_TERM - GM_SKILL_MONITOR_CHILD_FIRST;

// The warm-up display shows activations from this long.
constexpr float GM_SKILL_WARMUP_MIN_SECONDS = 1.5f;
// The progress children's fades and the monitor's hold after a run.
constexpr float GM_SKILL_MONITOR_FADE_IN = 0.1f;
constexpr float GM_SKILL_MONITOR_HOLD = 5;
constexpr float GM_SKILL_MONITOR_FADE_OUT = 1;

int32_t GmSkillMonitorProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmSkillAgentMonitorProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmSkillWarmupProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
