// What the game view asks of the map, the agent view and the mission
// client.  The program row (gmviewlinks.cpp) binds the real modules; the
// benchmark times them in its own table.
#pragma once

#include "vx/ui/game/gmview.h"

#include "base/rtl/array.h"
#include "base/rtl/links.h"
#include "base/rtl/math.h"
#include "engine/agent/agent.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grmodelops.h"
#include "vx/ui/game/item/inv.h"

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
    uint32_t (*missionGetDistrictLanguage)();
    int (*gcGetTerritory)();  // the territory the player is connected to
    bool (*missionIsChapter5Map)();
    uint32_t (*missionGetMapFlags)();
    uint32_t (*missionGetMapType)();
    uint32_t (*missionGetMapWorld)();
    uint32_t (*missionGetMapId)();
    bool (*missionIsGameMaster)();
    // The agents the keys and clicks act on.
    bool (*avValidate)(AgentId agent);
    uint32_t (*avGetType)(AgentId agent);
    uint32_t (*avGetFlags)(AgentId agent);
    uint8_t (*avGetAllegiance)(AgentId agent);
    uint32_t (*avGetPlayer)(AgentId agent);
    bool (*avMatches)(AgentId agent, uint32_t mask);
    AgentId (*playerGetAgent)(uint32_t player);
    AgentId (*avGetHover)();
    AgentId (*avSelectGetTarget)();
    AgentId (*avSelectGetManual)();
    AgentId (*avSelectGetAuto)();
    void (*avSelectSetManual)(AgentId agent);
    AgentId (*avTarget)(uint32_t how, uint32_t mask);  // GMVIEW_TARGET_*
    void (*avTargetClear)();
    // The prop a screen point (-1..1) looks at within 25000 units: true on a
    // hit, *name its model file (null when not known).
    bool (*propAtScreenPoint)(const Vec2& point, const wchar_t** name);
    void (*avLogSaved)(const wchar_t* fileName);
    void (*agentResyncAll)();
    // The character client's requests.
    void (*charCancelAction)();
    void (*charDropItem)(uint32_t item, uint32_t quantity);
    void (*charDropGold)(uint32_t gold);
    uint32_t (*charGetGold)();
    void (*charBundleDrop)();
    void (*charAgentCall)(uint32_t kind, AgentId agent);
    void (*charVoteSend)(const wchar_t* name, uint32_t reason);  // 190
    void (*charItemUseOnAgent)(AgentId agent, uint32_t item);
    void (*charItemGive)(AgentId agent, uint32_t item);  // equip the controlled character or a hero
    uint32_t (*charSkillUse)(AgentId agent, uint32_t slot, AgentId target);
    bool (*charIsPvp)();
    bool (*charIsDead)();
    void (*commSendChat)(const wchar_t* text);
    // Asking the server to let the camera watch another character.
    void (*charWatchAgent)(AgentId agent);
    void (*charWatchPlayer)(uint32_t player);
    // The heroes' skill bars and the pets: a slot's skill (0 empty), whether
    // a skill is aimed at a target, the hero's AI toggle of a slot and a use;
    // the pet an agent owns, 0 none.
    uint32_t (*heroSkillGet)(AgentId hero, uint32_t slot);
    bool (*skillNeedsTarget)(uint32_t skill);
    void (*heroSkillToggle)(AgentId hero, uint32_t slot);
    void (*heroSkillUse)(AgentId hero, uint32_t slot, AgentId target);
    AgentId (*petOfOwner)(AgentId owner);
    AgentId (*heroGetAgent)(uint32_t hero);  // the hero's agent, 0 while it has none
    // The item client.
    bool (*itemValidate)(uint32_t item);
    uint32_t (*itemGetQuantity)(uint32_t item);
    uint32_t (*itemGetFlags)(uint32_t item);
    uint32_t (*itemGetProvidedBag)(uint32_t item);  // its bag slot, 21 none
    // The item requests the view's confirmations end in.
    void (*itemDestroy)(uint32_t item);
    bool (*itemMove)(uint32_t item, uint32_t quantity, int bag, uint32_t slot);  // quantity 0: the whole stack
    void (*itemSalvageCancel)();   // 118
    void (*itemSalvageConfirm)();  // 119
    void (*itemSalvageProceed)();  // 120
    // The party client: the own party's members (players first).
    uint32_t (*partyGetId)();
    unsigned (*partyGetSlotCount)(uint32_t party);
    bool (*partyGetSlot)(uint32_t party, unsigned slot, uint32_t* kind, uint32_t* id);  // kind PARTY_MEMBER_*
    unsigned (*partyGetMaxFrames)();
    // Stand-ins of windows not built yet: the core actions on a target.
    uint32_t (*coreActionOfAgent)(AgentId agent);
    void (*coreActionRun)(uint32_t action, AgentId agent, bool noAnnounce);
    // The start menu's items (GmStartMenuItemIsAvailable).
    bool (*startMenuIsAvailable)(uint32_t item);
    bool (*announceKeyIsDown)();
};
template <> const GmViewLinks TLinks<GmViewLinks>::program;

// The ways of picking a target for avTarget.
enum : uint32_t {
    GMVIEW_TARGET_NEAREST,
    GMVIEW_TARGET_NEXT,
    GMVIEW_TARGET_PREVIOUS,
    GMVIEW_TARGET_RIGHT,
    GMVIEW_TARGET_LEFT,
};

// View flags.
enum : uint32_t {
    GMVIEW_FLAG_HOVER_ALLOWED = 0x1,      // the mouse moved since the last manual selection
    GMVIEW_FLAG_HIGHLIGHT_OUTSIDE = 0x2,  // an agent is highlighted from outside
    GMVIEW_FLAG_SKILL_TRACE = 0x4,
    GMVIEW_FLAG_EXAMINE = 0x8,
    GMVIEW_FLAG_MATCH_OFFERED = 0x10,
    GMVIEW_FLAG_LABEL_AFTER_CINEMATIC = 0x20,
    GMVIEW_FLAG_LABEL_AFTER_GUILD = 0x40,
    GMVIEW_FLAG_SELECT_ONLY = 0x80,       // a single click selects without interacting
    GMVIEW_FLAG_MOUSE_OVER = 0x100,
    GMVIEW_FLAG_DROP_ON_AGENT = 0x200,
    GMVIEW_FLAG_NO_GROUND_WALK = 0x400,   // clicking the ground does not walk
    GMVIEW_FLAG_AGENTS_IN_REFLECTION = 0x800,
    GMVIEW_FLAG_OVER_MAP_OVERLAY = 0x1000,
    GMVIEW_FLAG_HIGHLIGHT_ALLIES = 0x4000,
    GMVIEW_FLAG_HIGHLIGHT_ENEMIES = 0x8000,
    GMVIEW_FLAG_SUPPRESS_ACTIONS = 0x10000,  // action 208 held
    GMVIEW_FLAG_QUICK_CONCISE = 0x20000,
    GMVIEW_FLAG_CINEMATIC_PENDING = 0x40000,
    GMVIEW_FLAG_WORLD_MAP_OPEN = 0x80000,
};

// Show types: a child shows while none hides it.
enum : uint8_t {
    GMVIEW_SHOW_CINEMATIC = 1 << 1,
    GMVIEW_SHOW_WORLD_MAP = 1 << 2,
    GMVIEW_SHOW_CUSTOMIZE = 1 << 3,
};

// The view's timer that completes the world-map overlay's opening.
constexpr uint32_t GMVIEW_TIMER_WORLD_MAP = 1;

// The camera as the last tick left it; eye == target: none yet.
struct GmViewCamera {
    float eye[3], target[3], fov;
};

// The one view's state, zeroed at its creation.
struct GmViewState {
    FrameId      frame;
    uint32_t     flags;
    GmViewCamera camera;
    uint8_t      hidden[GMVIEW_CHILDREN_DIRECT];
    uint32_t     width, height;
    float        clicks;
    bool         observer;
    Vec2         mouse;
    uint32_t     pickCounter;
    AgentId      dialogTarget;
    int64_t      clockMs;      // the view's own clock: timing messages' raw time
    int64_t      lastTradeMs;  // the player trade's last action
    unsigned     spawnedParties;
    bool         partyHidden;
    bool         tradeHidden;
    uint32_t     highlightMask;  // the agents the highlight toggles mark
    uint32_t     devPreset;      // the developer preset key's next step: a screen effect, or off past the last
    bool         devFullModels;  // the developer key holds every model in full detail and animated
    InvUpgradeOpen upgrade;    // the upgrade under way: what the confirmation shows
};
GmViewState& GmViewGetState();
// The developer key's hold of every model in full detail and animated
// (dropped when the view goes).
void GmViewDevFullModels(bool on);

// Hides or shows a direct child for one reason (show type bit).
void GmViewSetHidden(FrameId view, int32_t code, uint8_t showType, bool hide);

// Floating dialogs: the remembered ones reopened at creation, their titles
// and key labels after a remap, and their notifications (true when taken).
void GmViewReopenDialogs(FrameId view);
void GmViewRefreshDialogLabels(FrameId view);
bool GmViewDialogNotify(FrameId view, const FrameMsgNotify* notify);
void GmViewWorldMapTimer(FrameId view);
void GmViewShowTradeButton(FrameId view, bool show);
// The district selector (child 76, outposts only) set to the district the
// player is in: the map, the connected territory, the district language
// and the number given.
void GmViewDistrictSet(FrameId view, int32_t district);
// The player trade answers whether a trade is under way.
bool GmViewTradeIsOpen(FrameId view);
const wchar_t* GmViewDialogName(uint32_t index);
// Preference flag: observers' party frames shown.
constexpr unsigned GMVIEW_PREF_PARTY_SHOWN = 36;
// A character: a view of one of the character kinds.
inline bool GmViewIsCharacter(uint32_t viewType) { return (viewType & 219u) != 0; }

// The start-menu icons the player placed, for the items shown here that
// have none yet.
void GmViewCreateStartMenuIcons(FrameId view);

// Key actions.
void GmViewRegisterKeys(FrameId view);
bool GmViewKeyDown(FrameId view, uint32_t action, uint32_t mods);
bool GmViewKeyUp(FrameId view, uint32_t action, uint32_t mods);
void GmViewApplyHighlights();
struct UiMsgGmViewAction;
void GmViewActionMsg(uint32_t msgId, const UiMsgGmViewAction* action);
void GmViewLeaveObserveConfirm(FrameId view);
constexpr uint32_t GMVIEW_KEY_WORLD_MAP = 140;
constexpr uint32_t GMVIEW_START_MENU_LEAVE_OBSERVE = 11;

// The item confirmations' questions: message 71 asks the give confirmation
// (child 81) for its agent, message 72 the move confirmations (82, 83) for
// where the item goes.
constexpr uint32_t GMVIEW_MSG_QUERY_GIVE_AGENT = 71, GMVIEW_MSG_QUERY_BAG_SLOT = 72;
// Where a moved item goes: a bag slot of the player's inventory (-1 the
// first carried bag with room) and a slot in it.
struct GmViewBagTarget {
    int32_t  bag;
    uint32_t slot;
};

// The item split dialog for a move of part of the item's stack into that
// bag slot (-1 the first carried bag with room) and slot (child 107,
// replacing one open); its answer moves the chosen count there.
FrameId GmViewBagSplitOpen(FrameId view, uint32_t item, int32_t bagSlot, uint32_t slot);

// A yes/no box (buttons texts 25 and 26) under the view, replacing the
// child of its code, its user data value.
FrameId GmViewConfirmBox(FrameId view, int32_t code, uint32_t style, const wchar_t* codedText, uint32_t value);
// The salvage and identify confirmations (the item server waits for their answer).
constexpr int32_t GMVIEW_CHILD_SALVAGE_CONFIRM = 98, GMVIEW_CHILD_IDENTIFY_CONFIRM = 99;

// Mouse, drops and the children's notifications.
void    GmViewMouseDown(FrameId view, const FrameMsgMouse* mouse);
void    GmViewMouseUp(FrameId view, const FrameMsgMouse* mouse);
int32_t GmViewDropQuery(FrameId view, const FrameMsgDragTarget* drag);
void    GmViewDrop(FrameId view, const FrameMsgDragTarget* drag);
bool    GmViewChildNotify(FrameId view, const FrameMsgNotify* notify);

// The view's flags and hide bits for the message handlers (gmviewmsg.cpp):
// Change sets and clears flag bits and returns them as they were; a child
// shows while no show type hides it.
uint32_t GmViewFlagsChange(uint32_t set, uint32_t clear);
struct UiMsgCustomizeWindows;
void     GmViewCustomizeAnswer(FrameId view, UiMsgCustomizeWindows* reply);
