// What the game view asks of the map, the agent view and the mission
// client.  The program row (gmviewlinks.cpp) binds the real modules; the
// benchmark times them in its own table.
#pragma once

#include "vx/ui/game/gmview.h"

#include "base/rtl/array.h"
#include "base/rtl/links.h"
#include "base/rtl/math.h"
#include "engine/agent/agent.h"
#include "engine/gr/grmodelops.h"

struct GmViewLinks {
    void (*mapUpdateView)(float dt, const float eye[3], const float target[3], const float up[3], float direction[3]);
    void (*mapDrawReflection)(float dt, uint32_t count, const HGrModel* models);
    bool (*mapDraw)(float dt, TArray<HGrModel>* models, TArray<HGrModel>* extra, uint32_t* clear, uint32_t* color);
    void (*avUpdate)(float elapsedSeconds);
    void (*avDraw)(float elapsedSeconds, TArray<HGrModel>* models, uint32_t* before, uint32_t* agentCount);
    void (*avSetCamera)(const Vec3& eye, const Vec3& target);
    AgentId (*avGetControlled)();
    // The agent under a screen point of the view (-1..1) passing the kind
    // mask, 0 none; the hover selection; whether a cinematic runs.
    AgentId (*avPick)(uint32_t mask, float x, float y);
    void (*avSelectSetHover)(AgentId agent);
    bool (*cinematicIsRunning)();
    // The mission client's map as the view is made for it.
    uint32_t (*missionGetMap)();
    bool (*missionIsObserver)();
    int32_t (*missionGetDistrictNumber)();
    bool (*missionIsChapter5Map)();
    uint32_t (*missionGetMapFlags)();
};
template <> const GmViewLinks TLinks<GmViewLinks>::program;

// The view's flags and hide bits for the message handlers (gmviewmsg.cpp):
// Change sets and clears flag bits and returns them as they were; a child
// shows while no show type hides it.
uint32_t GmViewFlagsChange(uint32_t set, uint32_t clear);
void     GmViewSetHidden(FrameId view, int32_t code, uint8_t showType, bool hide);
struct UiMsgCustomizeWindows;
void     GmViewCustomizeAnswer(FrameId view, UiMsgCustomizeWindows* reply);
