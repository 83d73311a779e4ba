// The skill bar: the eight hot keys of one agent's bar (the controlled
// character or a hero) as skill images with their recharge, adrenaline,
// pending, activation, disabled and not-on-this-map states, hot-key labels
// and skill tips.  A click uses the skill (or commands the hero, or asks for
// the deck builder); slots are dragged onto each other to swap them, and
// skills dragged in from skill lists are placed, in outposts only.  The game
// view, the hero commander panel and the deck builder host the same bar and
// differ by its style bits.
//
// What the servers send is bounded here: a skill or agent the tables or the
// bar cannot hold is logged and ignored, never asserted.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/frame/frplace.h"

#include <stdint.h>

// Style bits of the bar; the first three are copied onto its slots.
constexpr uint32_t SKILL_SLOT_STYLE_TIPS_ALWAYS = 0x1000;         // tips even when preference 52 hides them
constexpr uint32_t SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000; // a click asks for the deck builder
constexpr uint32_t SKILL_SLOT_STYLE_USABLE = 0x4000;              // a click uses the skill; hot-key labels
constexpr uint32_t SKILL_BAR_STYLE_BACKGROUND = 0x8000;           // the bar paints its edge art
constexpr uint32_t SKILL_BAR_STYLE_SINGLE_ROW = 0x10000;          // always one row of eight
constexpr uint32_t SKILL_SLOT_STYLES =
    SKILL_SLOT_STYLE_TIPS_ALWAYS | SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON | SKILL_SLOT_STYLE_USABLE;

// The preference flag that hides the bar's tips.
constexpr uint32_t GM_SKILL_BAR_PREF_HIDE_TIPS = 52;

// The side of the parent the bar sits against, and whether the map lets the
// bar be edited (an outpost).
enum : uint32_t { MODE_EDGE_BOTTOM = 0, MODE_EDGE_LEFT = 1, MODE_EDGE_RIGHT = 2, MODE_EDGE_TOP = 3, MODE_EDGES = 4 };
enum : uint32_t { MODE_TYPE_LOCKED = 0, MODE_TYPE_UNLOCKED = 1, MODE_TYPES = 2 };

// Bar messages.
constexpr uint32_t GM_SKILL_BAR_MSG_GET_ICON_SIZE = 70;  // reply: Vec2, slot 0's size
constexpr uint32_t GM_SKILL_BAR_MSG_SET_AGENT = 71;      // payload: the agent id
// Slot messages.
constexpr uint32_t GM_SKILL_SLOT_MSG_SET_AGENT = 70;     // payload: the agent id
constexpr uint32_t GM_SKILL_SLOT_MSG_SET_MODE = 71;      // payload: const GmSkillSlotMode*
struct GmSkillSlotMode {
    uint32_t edge, type;
};

// Children: the slots under codes 0 to 7; in a slot, the skill image and,
// while darkened, the veil over it.
enum : int32_t { GM_SKILL_SLOT_CHILD_VEIL = 0, GM_SKILL_SLOT_CHILD_IMAGE = 2 };
constexpr uint32_t GM_SKILL_SLOT_VEIL_COLOR = 0xA0000000;

// The drag of a skill (kind 8): from a bar's hot key, or hotKey 8 from
// outside a bar (the skill lists' drags, GmCtlSkillDragData, share the
// layout).  A target takes it with answer 3; a source hearing 5 at the end
// empties its slot.
constexpr uint32_t MOUSE_OP_DRAG_SKILL = 8;
constexpr uint32_t GM_SKILL_DRAG_FROM_OUTSIDE = 8;
constexpr int32_t  GM_SKILL_DROP_ACCEPT = 3;
constexpr int32_t  GM_SKILL_DROP_TAKEN_OFF = 5;
struct SkillDragData {
    uint32_t skillId;
    uint32_t agentId;
    uint32_t hotKeyIndex;
};

// The art of each mode type and edge: four files (locked and unlocked,
// horizontal and vertical) and the drag cursors.
constexpr uint32_t GM_SKILL_BAR_ART_LOCKED_HORZ = 402221;
constexpr uint32_t GM_SKILL_BAR_ART_LOCKED_VERT = 402222;
constexpr uint32_t GM_SKILL_BAR_ART_UNLOCKED_HORZ = 402223;
constexpr uint32_t GM_SKILL_BAR_ART_UNLOCKED_VERT = 402224;
constexpr uint32_t GM_SKILL_BAR_ART_CURSOR_ACCEPT = 402225;
constexpr uint32_t GM_SKILL_BAR_ART_CURSOR_REFUSE = 402226;
struct GmSkillBarArt {
    uint32_t fileId;
    float    outsets[4];   // left, bottom, right, top
    uint32_t tipFlags[2];  // anchor, align
    Vec2     tipOffset;
    uint32_t mirror;       // bit 0 swaps left and right, bit 1 bottom and top
};
const GmSkillBarArt& GmSkillBarArtOf(uint32_t type, uint32_t edge);
// The art's rectangle for a bar of that size (mirrored where the row says).
FrameRectF GmSkillBarArtRect(uint32_t type, uint32_t edge, Vec2 size);
// The side of its parent a bar at that place sits against.
uint32_t GmSkillBarEdgeFor(const FrameMsgResized& placed);

// The grid for an available size: the column count (1, 2, 4 or 8) whose
// grid is closest in shape (ties to the smaller), square slots.
struct GmSkillBarGrid {
    uint32_t columns, rows;
    float    side;
};
GmSkillBarGrid GmSkillBarGridFor(float width, float height, bool singleRow);
// Slot i's position in a bar of that height: rows left to right, top first.
Vec2 GmSkillBarSlotPos(const GmSkillBarGrid& grid, float height, uint32_t slot);

int32_t GmSkillBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmSkillSlotProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
