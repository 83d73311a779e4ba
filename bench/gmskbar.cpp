// The skill bar: 100 recharge and adrenaline broadcasts of the character
// client a frame to three bars of the same agent (24 slots, each matching
// its skill, re-reading the hot key and telling its skill image), per slot
// and broadcast, against the same broadcasts to 24 frames that only listen
// (the ratio).  An empty archive stands in for the art; the device's
// commands are dropped.
#include "benchui.h"
#include "benchtime.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/ui/game/hud/gmskbar.h"
#include "vx/ui/uimsg.h"

#include <stdio.h>

#include <vector>

namespace {

constexpr unsigned BROADCASTS = 100, BARS = 3, SLOTS = BARS * CHAR_SKILL_HOTKEYS;
constexpr AgentId  AGENT = 12;

// The bar's eight skills: the first of the table with a recharge.
std::vector<uint32_t> Skills() {
    std::vector<uint32_t> skills;
    for (uint32_t skill = 1; skill < CONST_SKILLS && skills.size() < CHAR_SKILL_HOTKEYS; ++skill)
        if (ConstSkillGet(skill)->type && ConstSkillGet(skill)->recharge)
            skills.push_back(skill);
    return skills;
}

int32_t Listener(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

// One frame's broadcasts, half recharges of each skill in turn, half
// adrenaline changes.
double PerSlotBroadcast(const std::vector<uint32_t>& skills) {
    return BenchSecondsPerCall([&](unsigned) {
               for (unsigned i = 0; i < BROADCASTS; ++i) {
                   if (i & 1) {
                       UiMsgBroadcast<UI_MSG_SKILL_ADRENALINE_CHANGED>({AGENT});
                   } else {
                       const uint32_t k = (i / 2) % skills.size();
                       UiMsgBroadcast<UI_MSG_SKILL_RECHARGE_CHANGED>(
                           {AGENT, skills[k], 0, 10.0f, (float)(i % 10)});
                   }
               }
               BenchFramePass();
           }) /
           ((double)BROADCASTS * SLOTS);
}

}  // namespace

int main() {
    BenchUiSession ui(L"gmskbar", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    const std::vector<uint32_t> skills = Skills();
    std::vector<uint32_t> copies(skills.size(), 0);
    CharCliSkillbarSync(AGENT, (unsigned)skills.size(), skills.data(), copies.data(), true);

    std::vector<FrameId> bars;
    for (unsigned b = 0; b < BARS; ++b) {
        const FrameId bar = FrameCreate(0, SKILL_BAR_STYLE_BACKGROUND | SKILL_SLOT_STYLE_USABLE, 101 + (int32_t)b,
                                        GmSkillBarProc, 0, nullptr);
        FrameSetRect(bar, Vec2{100, 100 + 80.0f * b}, Vec2{480, 60});
        FrameSendMsg(bar, GM_SKILL_BAR_MSG_SET_AGENT, (const void*)(uintptr_t)AGENT, nullptr);
        bars.push_back(bar);
    }
    BenchFramePass();
    const double bar = PerSlotBroadcast(skills);
    for (FrameId b : bars)
        FrameDestroy(b);

    std::vector<FrameId> listeners;
    for (unsigned i = 0; i < SLOTS; ++i) {
        const FrameId f = FrameCreate(0, 0, 200 + (int32_t)i, Listener, 0, nullptr);
        UiMsgSubscribe<UI_MSG_SKILL_ADRENALINE_CHANGED>(f);
        UiMsgSubscribe<UI_MSG_SKILL_RECHARGE_CHANGED>(f);
        listeners.push_back(f);
    }
    BenchFramePass();
    const double plain = PerSlotBroadcast(skills);
    printf("%u recharge and adrenaline broadcasts a frame to %u bars (%u slots): %8.3f us a slot and broadcast; "
           "to %u listening frames: %8.3f us; ratio %.2f (goal 10 or less)\n",
           BROADCASTS, BARS, SLOTS, bar * 1e6, SLOTS, plain * 1e6, plain > 0 ? bar / plain : 0);
    for (FrameId f : listeners)
        FrameDestroy(f);
    BenchFramePass();
    return 0;
}
