// The game view: the in-game root frame, the Game frame's child 6 while the
// player is in a map.  It draws the world through the game camera, runs
// walking and the agent view every pass, pumps downloads, texts and the game
// connection's queue, and holds the heads-up windows under fixed child codes
// (GMVIEW_CHILD_*; FrameGetChild on the view finds them).  Every map entry
// builds a new one; what must outlive it is the game-UI context's.
#pragma once

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// Child codes other windows look the heads-up windows up by.
enum : int32_t {
    GMVIEW_CHILD_MATCH          = 0,
    GMVIEW_CHILD_CINEMATIC      = 1,
    GMVIEW_CHILD_ERROR          = 4,
    GMVIEW_CHILD_ANIM_MONITOR   = 5,
    GMVIEW_CHILD_PARTY_READY    = 6,   // the party ready notice (a message box)
    GMVIEW_CHILD_PERF           = 7,
    GMVIEW_CHILD_BUNDLE         = 11,
    GMVIEW_CHILD_CHAT           = 12,
    GMVIEW_CHILD_COMPASS        = 13,
    GMVIEW_CHILD_DAMAGE         = 14,
    GMVIEW_CHILD_CLOCK          = 15,
    GMVIEW_CHILD_EFFECTS        = 75,
    GMVIEW_CHILD_DISTRICT       = 76,
    GMVIEW_CHILD_DOWNLOADS      = 77,
    GMVIEW_CHILD_MISSION_STATUS = 85,
    GMVIEW_CHILD_PARTY          = 89,
    GMVIEW_CHILD_REDIRECT       = 90,   // the redirect bar, made when the party offers one
    GMVIEW_CHILD_SCORE_SUMMARY  = 100,
    GMVIEW_CHILD_SKILL_BAR      = 101,
    GMVIEW_CHILD_UPKEEPS        = 103,
    GMVIEW_CHILD_STAT_ENERGY    = 108,
    GMVIEW_CHILD_STAT_HEALTH    = 109,
    GMVIEW_CHILD_START_MENU     = 110,
    GMVIEW_CHILD_TARGET         = 111,
    GMVIEW_CHILD_TRADE          = 112,
    GMVIEW_CHILD_WEAPON_BAR     = 113,
    GMVIEW_CHILD_WORLD_MAP      = 133,
    GMVIEW_CHILDREN_DIRECT      = 134,  // codes below this have a hide byte
};

// The view's camera is applied before each of its messages; these bound
// the view volume, past which the camera is refused for that message.
constexpr float GMVIEW_FAR = 48000.0f;
constexpr float GMVIEW_FRUSTUM_LIMIT = 1000000.0f;

int32_t GmViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The last layout size (0, 0 before the first layout or without a view).
void GmViewGetSize(uint32_t* width, uint32_t* height);
// The view and projection transforms of a camera as the view draws it,
// over frameId's clip rectangle (fov not 0).
void GmViewSetCameraTransforms(FrameId frameId, const float eye[3], const float target[3], float fov);

// The heads-up children made at creation: one row per window; a row whose
// window is not built yet holds a stub frame with its name, title and form
// place.  Tests swap the table; Set returns the one in force before.
struct GmViewChild {
    int32_t        code;
    const wchar_t* name;
    uint32_t       style;
    uint32_t       title;   // text id, 0 none
    int32_t        depth;   // depth layer, GMVIEW_NO_DEPTH none
    uint32_t       when;    // GMVIEW_WHEN_*
    FrameProc      proc;
};
constexpr int32_t GMVIEW_NO_DEPTH = 0x7FFFFFFF;
enum : uint32_t {
    GMVIEW_WHEN_ALWAYS      = 0,
    GMVIEW_WHEN_PLAYER      = 1,
    GMVIEW_WHEN_OBSERVER    = 2,
    GMVIEW_WHEN_DISTRICT    = 3,  // a player in an outpost with a district number
    GMVIEW_WHEN_NOT_CHAPTER5 = 4, // a player, except in a game map of chapter 5
    GMVIEW_WHEN_PERF        = 5,  // the performance meter's command-line flag
};
const GmViewChild* GmViewChildrenDefault(unsigned* count);
const GmViewChild* GmViewChildrenSet(const GmViewChild* rows, unsigned count, unsigned* previousCount);

// ---- Floating dialogs ----
// Movable in-game windows, each under child code index + GMVIEW_DLG_CODE
// while open; their shown state and placement live in window preferences.
enum : uint32_t {
    GMVIEW_DLG_AGENT_COMMANDER0 = 0,
    GMVIEW_DLG_ANNOUNCEMENT     = 7,
    GMVIEW_DLG_ATTRIBUTES       = 8,
    GMVIEW_DLG_AUTO_TOURN       = 9,
    GMVIEW_DLG_DECK_BUILDER     = 10,
    GMVIEW_DLG_FRIENDS          = 13,
    GMVIEW_DLG_GUILD            = 14,
    GMVIEW_DLG_HELP_GUIDE       = 16,
    GMVIEW_DLG_INVENTORY        = 17,
    GMVIEW_DLG_INV_AGGREGATE    = 19,
    GMVIEW_DLG_INV_AUXILIARY    = 20,
    GMVIEW_DLG_INV_EQUIP_SET    = 21,
    GMVIEW_DLG_MAP_WINDOW       = 23,
    GMVIEW_DLG_MERCENARY_ROSTER = 24,
    GMVIEW_DLG_NPC_INTERACT     = 25,
    GMVIEW_DLG_OBSERVE_SELECT   = 26,
    GMVIEW_DLG_PARTY_BATTLE     = 27,
    GMVIEW_DLG_PARTY_MINIONS    = 28,
    GMVIEW_DLG_PARTY_SEARCH     = 29,
    GMVIEW_DLG_PVP_ITEM_CREATE  = 38,
    GMVIEW_DLG_QUEST            = 39,
    GMVIEW_DLG_SCORE_CHART      = 41,
    GMVIEW_DLG_SELECT_MISSION   = 42,
    GMVIEW_DLG_TEMPLATE_FIRST   = 46,
    GMVIEW_DLG_TRADE            = 53,
    GMVIEW_DLG_VENDOR           = 54,
    GMVIEW_DLG_VENDOR_INTERACT  = 55,
    GMVIEW_DLGS                 = 57,
    GMVIEW_DLG_CODE             = 18,  // child code of dialog 0
    GMVIEW_TEMPLATE_KINDS       = 7,
};

// Opens (show) or closes a dialog; a present one is brought to the front
// when createParam is 0 and made again with a non-zero one.  Returns the
// dialog's frame, 0 when closed or refused.
FrameId GmViewShowFloatingDialog(FrameId view, uint32_t index, bool show, uintptr_t createParam);
FrameId GmViewToggleFloatingDialog(FrameId view, uint32_t index, uintptr_t createParam);
// The dialogs of the agent whose conversation or shop was opened last.
void    GmViewCloseTargetDialogs(FrameId view);
// Asks every dialog but the player trade to close.
void    GmViewCloseAllDialogs(FrameId view);
// A direct child of the view reported its placement: a dialog's (and the
// party window's) goes to its window preference.
void    GmViewSaveDialogPlacement(FrameId view, FrameId frame);
// The dialog of a template dialog kind (0 to GMVIEW_TEMPLATE_KINDS - 1).
uint32_t GmViewTemplateDialog(uint32_t kind);

// ---- The world-map overlay and the party window ----
void GmViewWorldMapOpen(FrameId view);
void GmViewWorldMapClose(FrameId view);
void GmViewWorldMapToggle(FrameId view);
bool GmViewWorldMapIsOpen();  // fully open
void GmViewPartyToggle(FrameId view);
void GmViewPartyOpen(FrameId view);

// ---- Interaction ----
// Select flags: a double click, caused by a click, no interaction.
enum : uint32_t {
    GMVIEW_SELECT_DBL_CLICK   = 0x1,
    GMVIEW_SELECT_DUE_TO_CLICK = 0x2,
    GMVIEW_SELECT_NO_INTERACT = 0x4,
};
// Runs the agent's core action as a key (flag 1: the second interact key)
// or a click would; selectFlags never has GMVIEW_SELECT_NO_INTERACT.
void GmViewInteract(AgentId agent, uint32_t flag, uint32_t selectFlags);
// Runs a start-menu item (0 to 16) when it is available.
void GmViewRunStartMenuItem(FrameId view, uint32_t item);
// Whether selecting a character may make the camera watch it: observers
// watch anyone, a player its own character, and only while its character is
// dead (or absent) the other members of its party.
bool GmAgentCanBeWatched(AgentId agent);
bool GmPlayerCanBeWatched(uint32_t player);
