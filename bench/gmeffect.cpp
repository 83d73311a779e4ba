// The effects monitor: 100 skill effects on the shown agent added and then
// removed through the UI messages the character client broadcasts (each
// add makes, sorts and flies in an icon; each remove destroys it), per
// message, against the same number of plain items added to and removed
// from the engine's frame list (the ratio).  An empty archive stands in for
// the art; the device's commands are dropped.
#include "benchui.h"
#include "benchtime.h"
#include "engine/controls/ctlframelist.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/ui/game/hud/gmeffect.h"
#include "vx/ui/uimsg.h"

#include <stdio.h>

#include <vector>

namespace {

constexpr unsigned EFFECTS = 100;
constexpr AgentId  AGENT = 12;

// Skills of a sortable type, one an effect.
std::vector<uint32_t> Skills() {
    std::vector<uint32_t> skills;
    for (uint32_t skill = 1; skill < CONST_SKILLS && skills.size() < EFFECTS; ++skill) {
        const uint32_t type = ConstSkillGet(skill)->type;
        if (type && type < 30 && skill != GM_EFFECT_OBJECTIVE_SKILL)
            skills.push_back(skill);
    }
    return skills;
}

double PerEffectMessage(FrameId monitor, const std::vector<uint32_t>& skills) {
    (void)monitor;
    return BenchSecondsPerCall([&](unsigned) {
               for (unsigned i = 0; i < skills.size(); ++i) {
                   const CharBuffTarget buff = {skills[i], 1, 1000 + i, AGENT, 0, 0};
                   const UiMsgEffectAdded added = {AGENT, &buff};
                   UiMsgBroadcast<UI_MSG_EFFECT_ADDED>(&added);
               }
               for (unsigned i = 0; i < skills.size(); ++i) {
                   const UiMsgBuff removed = {1000 + i};
                   UiMsgBroadcast<UI_MSG_EFFECT_REMOVED>(&removed);
               }
               BenchFramePass();
           }) /
           (2.0 * (double)skills.size());
}

double PerListCall(FrameId list, unsigned count) {
    return BenchSecondsPerCall([&](unsigned) {
               for (unsigned i = 0; i < count; ++i)
                   CtlFrameListAddItem(list, 0, (int32_t)i, FrameDefProc, 0);
               for (unsigned i = 0; i < count; ++i)
                   CtlFrameListRemoveItem(list, (int32_t)i);
               BenchFramePass();
           }) /
           (2.0 * (double)count);
}

}  // namespace

int main() {
    BenchUiSession ui(L"gmeffect", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    const std::vector<uint32_t> skills = Skills();
    const FrameId monitor = FrameCreate(0, GM_EFFECT_STYLE_FILL, 75, GmEffectProc, 0, nullptr);
    FrameSetRect(monitor, Vec2{100, 100}, Vec2{800, 200});
    FrameSendMsg(monitor, GM_EFFECT_MSG_SET_AGENT, (const void*)(uintptr_t)AGENT, nullptr);
    const FrameId list = FrameCreate(0, 0, 76, CtlFrameListProc, 0, nullptr);
    FrameSetRect(list, Vec2{100, 400}, Vec2{800, 300});
    BenchFramePass();

    const double effect = PerEffectMessage(monitor, skills);
    const double plain = PerListCall(list, (unsigned)skills.size());
    printf("%zu effects added and removed through UI messages: %8.2f us a message; %zu plain frame-list items "
           "added and removed: %8.2f us a call; ratio %.2f\n",
           skills.size(), effect * 1e6, skills.size(), plain * 1e6, plain > 0 ? effect / plain : 0);
    FrameDestroy(monitor);
    FrameDestroy(list);
    BenchFramePass();
    return 0;
}
