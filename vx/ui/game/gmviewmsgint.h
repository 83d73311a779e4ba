// The game view's in-game UI messages: what it subscribes to, and how each
// message the client modules broadcast becomes a camera call, a chat line, a
// screen effect, a child or an answer.  The program row (gmviewmsglinks.cpp)
// binds the camera, post-processing, the chat print and the character
// client; tests record them through their own row.
#pragma once

#include "base/rtl/links.h"
#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"
#include "vx/ui/game/gmcam.h"

#include <stdint.h>

template <class T> class TArray;

struct CharHeroActive;
struct ItemData;

struct GmViewMsgLinks {
    // The game camera.
    void (*camShake)(float amplitude, float seconds);
    void (*camShakeSpline)(float amplitude, float period, float seconds);
    void (*camAddEffect)(const GmCamEffect& effect);
    void (*camRemoveEffect)(uint32_t effectId);
    void (*camSetAgent)(AgentId agent);
    void (*camOnAgentRemoved)(AgentId agent);
    void (*camSetMarker)(uint32_t markerId);
    void (*camSetMode)(uint32_t mode, uint32_t value);
    void (*camGetView)(float eye[3], float target[3], float* fov);
    // Post-processing: whether it runs, the effect strength and the screen
    // effect's range, tint and glow (colours in blue, green, red order).
    bool (*ppIsEnabled)();
    void (*ppSetStrength)(float strength);
    void (*ppRampStrength)(float smoothing);
    void (*ppSetRange)(float low, float high);
    void (*ppSetTint)(float amount, const uint8_t bgr[3], float blend);
    void (*ppSetGlow)(float amount, float spread, float falloff);
    // A coded line into a chat channel.
    bool (*chatPrint)(uint32_t channel, const wchar_t* codedText);
    // Agents and the character client.
    bool (*avValidate)(AgentId agent);
    void (*avGetPosition)(Vec3* out, AgentId agent);
    AgentId (*avGetControlled)();
    void (*avShowAll)(bool show);
    const wchar_t* (*agentGetName)(AgentId agent);  // a coded text, null unknown
    const wchar_t* (*playerGetCharName)(uint32_t playerId);  // plain, null unknown
    AgentId (*playerGetAgent)(uint32_t playerId);              // 0 without a character
    uint32_t (*missionGetPlayerId)();
    int32_t (*attribGetFree)(AgentId agent);
    int32_t (*attribGetTotal)(AgentId agent);
    uint32_t (*missionGetMapFlags)();
    uint32_t (*missionGetMapWorld)();
    uint32_t (*missionGetMap)();
    bool (*missionIsGameMaster)();
    // Players met go to the friend list's local category 3 (party) or 4
    // (trade); the item client's salvage confirmation.
    void (*friendMet)(const wchar_t* name, uint32_t category);
    void (*itemSalvageConfirm)();
    void (*iconRelease)(uint32_t itemId);
    void (*iconInvalidate)(uint32_t itemId);
    // Trade: the agent's player (0 for none), a session request and the
    // cancel of the session under way.
    uint32_t (*avGetPlayer)(AgentId agent);
    // The agents of the view's kind mask, for the party icons at the view's
    // creation.
    void (*avCollect)(uint32_t mask, TArray<AgentId>* ids);
    bool (*tradeRequest)(uint32_t playerId);
    bool (*tradeCancel)();
    // Salvage: the items' records, formula and coded name, and the item
    // server's answers 118 (cancel) and 120 (go on).
    const ItemData* (*itemGetData)(uint32_t itemId);  // null for an item not held
    uint32_t (*itemGetFormula)(uint32_t itemId);
    const wchar_t* (*itemGetName)(uint32_t itemId);
    void (*itemSalvageCancel)();
    void (*itemSalvageProceed)();
    // Party icons: the map's type and whether a player is in the own party.
    uint32_t (*missionGetMapType)();
    bool (*partyHasPlayer)(uint32_t playerId);
    // The party ready notice: whether the party may start (party flag 7).
    bool (*partyGetFlag7)();
};
template <> const GmViewMsgLinks TLinks<GmViewMsgLinks>::program;

// Subscribes the view to the in-game messages (at its creation).
void GmViewMsgSubscribe(FrameId view, bool observer);
// A message the game view hears; *answered set when it took it.
int32_t GmViewMsgHandle(FrameId view, uint32_t msgId, const void* payload, void* reply, bool* answered);
// The view's timers that belong to the messages (the error line's).
void GmViewMsgTimer(FrameId view, uint32_t code);
// The game-master skill trace: the five skill messages become chat lines
// on channel 5 while it is on.
void GmViewMsgTraceEnable(FrameId view, bool on);
bool GmViewMsgExamineMode();

// Destroys every child of the view with the code (agent texts may share one).
void GmViewMsgDestroyAll(FrameId view, int32_t code);
// The agent texts the agent view asks for (gmviewmsgagent.cpp): floaters,
// name plates and party icons, and NPC speech.  Handle is true when the message was one of them.
void GmViewMsgAgentSubscribe(FrameId view);
// The party icons of the players already there when the view is made.
void GmViewMsgPartyIconsAll(FrameId view, bool observer);
bool GmViewMsgAgentHandle(FrameId view, uint32_t msgId, const void* payload);
// The dialogs opened with a server's record (gmviewmsgdlg.cpp): the vendor,
// the announcement and the book; and the trade request to an agent.
void GmViewMsgDialogSubscribe(FrameId view);
// The own party changed: heroes of the player that left lose their commander
// (closed) and slot, heroes that joined take a free one.
void GmViewMsgCommandersRefresh(FrameId view, uint32_t party);
bool GmViewMsgDialogHandle(FrameId view, uint32_t msgId, const void* payload);
// An agent's coded name, text 3 for one that is not valid.
void GmViewMsgAgentName(AgentId agent, TArray<wchar_t>* out);

// Screen effect kinds, their presets, and the error line's timer.
constexpr uint32_t GMVIEW_SCREEN_EFFECTS = 8;
constexpr uint32_t GMVIEW_TIMER_ERROR = 0;
constexpr float    GMVIEW_ERROR_SECONDS = 1.5f;
// Applies a screen effect at a strength; the game-master preset key steps
// through the same kinds.  Post-processing has one glow amount: the other
// two glow values are kept here until it takes them.
void GmViewScreenEffect(uint32_t kind, float strength);
struct GmViewGlow {
    float amount, spread, falloff;
};
GmViewGlow GmViewScreenEffectGetGlow();
