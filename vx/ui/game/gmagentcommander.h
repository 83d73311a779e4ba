// The agent commander windows "AgentCommander0" to "AgentCommander6", the
// game view's floating dialogs of the hero commander slots, and what the pet
// commanders (gmpetcommander.h) share with them.
//
// An agent commander shows one of the player's heroes: portrait doll, health
// and energy bars, effects and skill bar, three behaviour-mode buttons and a
// target button that sends the hero after the player's target, calls it
// back, or drops the bundle it carries.  It gets its agent by message 70
// after the game view opens it; a hero's title names its place among the
// player's heroes (gmherocommander.h).
//
// Modes a server reports outside 0 to 2 are logged and shown as mode 0.  The
// window closes itself when its agent leaves the world; its OPENED and
// CLOSED broadcasts pair up however it goes.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/links.h"
#include "engine/agent/agent.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- the agent commander ----

enum : int32_t {
    GM_AGENT_COMMANDER_CHILD_MODE0 = 0,  // modes 0, 1, 2
    GM_AGENT_COMMANDER_CHILD_DOLL = 3,
    GM_AGENT_COMMANDER_CHILD_EFFECTS = 4,
    GM_AGENT_COMMANDER_CHILD_SKILLS = 5,
    GM_AGENT_COMMANDER_CHILD_ENERGY = 6,
    GM_AGENT_COMMANDER_CHILD_HEALTH = 7,
    GM_AGENT_COMMANDER_CHILD_TARGET = 8,
    GM_AGENT_COMMANDER_CHILD_EFFECTS2 = 9,
};
constexpr uint32_t GM_AGENT_COMMANDER_MSG_SET_AGENT = 70;  // payload: const uint32_t* (the agent)
constexpr uint32_t GM_AGENT_COMMANDER_NOTIFY_CLOSE = 6;    // data: the close query's refusal
constexpr uint32_t GM_AGENT_COMMANDER_NOTIFY_CREATED = 7;
constexpr uint32_t GM_AGENT_COMMANDER_TEXT_HERO = 50497;   // {roster index + 1, profession, name}
constexpr uint32_t GM_AGENT_COMMANDER_TEXT_OTHER = 44155;  // {profession, name}
int32_t GmAgentCommanderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The mode button (message 70 the agent as a value, 71 its mode) and the
// target button (message 70 the agent).
constexpr uint32_t GM_COMMANDER_MSG_SET_AGENT = 70;
constexpr uint32_t GM_COMMANDER_MSG_SET_MODE = 71;
int32_t GmAgentCommanderModeButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmAgentCommanderTargetButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Target button images: 0 no target, 1 a target, 2 disabled, 3 carrying a bundle.
enum : uint32_t {
    GM_COMMANDER_TARGET_IMAGE_NONE = 0,
    GM_COMMANDER_TARGET_IMAGE_SET = 1,
    GM_COMMANDER_TARGET_IMAGE_DISABLED = 2,
    GM_COMMANDER_TARGET_IMAGE_BUNDLE = 3,
};
constexpr uint32_t GM_COMMANDER_MSG_GET_IMAGE = 72;  // reply: uint32_t*, the image the button shows
constexpr uint32_t GM_COMMANDER_MSG_GET_TIP = 73;    // reply: TArray<wchar_t>*, the coded tip (empty: none)

// The art: mode buttons (2 x 4 cells of 32 x 32: 2 x mode, + 1 when
// chosen), the target button (4 cells) and the highlight.
constexpr uint32_t GM_COMMANDER_ART_MODES = 229444;
constexpr uint32_t GM_COMMANDER_ART_TARGET = 229445;

// Texts of the target tips.
constexpr uint32_t GM_COMMANDER_TEXT_BUNDLE = 57912;     // {name, item}
constexpr uint32_t GM_COMMANDER_TEXT_OUTPOST = 56288;    // {name}
constexpr uint32_t GM_COMMANDER_TEXT_CALL_BACK = 56286;  // {name, target}
constexpr uint32_t GM_COMMANDER_TEXT_ATTACK = 56285;     // {name, target}
constexpr uint32_t GM_COMMANDER_TEXT_NO_TARGET = 56287;  // {name}
constexpr uint32_t GM_COMMANDER_TEXT_UNNAMED = 704;

// Behaviour modes: 0 aggressive, 1, 2.
constexpr uint32_t GM_COMMANDER_AI_MODES = 3;
// A mode as shown: one past the modes is logged and shows as mode 0.
uint32_t GmCommanderShownMode(uint32_t mode, AgentId agent);
// Whether the player may send an agent after this target: a character the
// agent view knows whose allegiance is 2 or 3.
bool GmCommanderIsAttackable(AgentId target);
// An agent's name for a tip: a character's coded name, else text 704.
const wchar_t* GmCommanderTargetName(AgentId agent);
// Places a window's child (negative sizes count as 0).
void GmCommanderPlace(FrameId window, int32_t code, float x, float y, float width, float height);
// Hangs two effects displays below a window as wide as it: the first 9
// below its bottom edge, the second 3 below the first, each told its
// largest icon side.
void GmCommanderHangEffects(FrameId window, float width, int32_t first, float firstSize, int32_t second,
                            float secondSize);
// A button's 32 x 32 cell of its image list, centred, and the highlight on
// layer 5 while the mouse is over it.
void GmCommanderPaintButton(FrameId button, const FramePaintParam& paint, HFrameImageList cells,
                            HFrameImageList highlight, uint32_t image);
// Sets or (null) clears a button's text tip and keeps a copy of it for
// GM_COMMANDER_MSG_GET_TIP.
void GmCommanderSetTip(FrameId button, const wchar_t* coded, TArray<wchar_t>* kept);

// What the commanders read of the agent view; the program row binds it.
struct GmCommanderLinks {
    bool (*avValidate)(AgentId agent);
    uint32_t (*avGetType)(AgentId agent);
    uint8_t (*avCharGetAllegiance)(AgentId agent);
    AgentId (*avSelectGetTarget)();
};
template <> const GmCommanderLinks TLinks<GmCommanderLinks>::program;
