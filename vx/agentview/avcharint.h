// What the character view's source files share among themselves.
#pragma once

#include "base/rtl/log.h"
#include "vx/agentview/avchar.h"
#include "vx/uimsg/uimsg.h"

#include <string.h>

namespace IAgentView {

// A state the code should never reach but that reports from the server can
// bring about (a second death, a positive damage amount): logged with the
// expression's text, and the operation goes on.
#define AV_FAULT(expr, text) ((expr) ? true : (AvCharFault((text), __LINE__), false))
void AvCharFault(const char* text, int line);

inline const AvCharOps& Ops() { return LinksGet<AvCharOps>(); }

// A client that sets no presenter gets the agent view's own modules.
inline void Present(AgentId agent, uint32_t kind, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    (Ops().present ? Ops().present : AvCharPresent)(agent, kind, a, b, c);
}

inline uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}
inline float BitsFloat(uint32_t u) {
    float f;
    memcpy(&f, &u, sizeof(f));
    return f;
}

uint32_t MapKind();
uint32_t MapFlags();
uint32_t MapType();
AvCharClass ClassOf(AgentId agent, uint32_t classWord);

// The last queued action and the one-shot critical flag.
struct ActionLast {
    int32_t code;
    AgentId agent;
};
ActionLast& LastQueued();
bool TakeCritical();
void RunReadyCallbacks();
// Frees an action that ran; its effects become free to apply.
void FinishAction(ActionChar* action);
// Applies the action's effects, in their views' queue order.
void AvCharActionEffectsApply(ActionChar* action);

uint32_t AnimPlayFlags(uint32_t animation);

constexpr uint32_t CLASS_FLAG_HENCHMAN = 0x10;
constexpr uint32_t CLASS_FLAG_HERO = 0x20;
constexpr uint32_t CLASS_FLAG_SPECIAL_IDLE = 0x200;
constexpr uint32_t CLASS_FLAG_NEVER_SELECT = 0x10000;
constexpr uint32_t MISSION_FLAG_TEAM_COLORS = 0x40000;

}  // namespace IAgentView
