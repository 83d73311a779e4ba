// The heads-up notices: the blurb, notify text, hint and unlock items of the
// game view's frame queues, the large centred label, the screen overlay,
// the cinematic framing (letterbox bars, titles, subtitles, the skip
// button) and the quest celebration with its model, medals and rewards.
#pragma once

#include "engine/frame/frtree.h"
#include "vx/ui/uictlbase.h"

#include <stdint.h>

// ---- Queue items (children of the game view's frame queues) ----------------

// Create parameter: a const GmBlurbEntry* or null (the character client's
// held lines are added at creation).
int32_t GmBlurbProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Create parameter: the coded text (a non-empty const wchar_t*).
int32_t GmNotifyTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Create parameter: a const UiMsgHintShow*, read only during the creation.
int32_t GmHintProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Create parameter: a const GmUnlock*, read only during the creation.
int32_t GmUnlockBlurbProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

constexpr uint32_t GM_BLURB_TIMER_SHOWN = 0, GM_BLURB_TIMER_HIDDEN = 1;
constexpr float    GM_BLURB_SECONDS = 21;
constexpr uint32_t GM_BLURB_SOUND = 144773;
constexpr float    GM_BLURB_MAX_WIDTH = 500;
constexpr uint32_t GM_HINT_KIND_DEFAULT = 18;
constexpr uint32_t GM_HINT_KIND_SLOT0 = 6, GM_HINT_KIND_SLOT7 = 13;

enum : int32_t {
    GM_HINT_CHILD_TEXT = 0,
    GM_HINT_CHILD_PICTURE = 1,
    GM_HINT_CHILD_SKILL = 2,
};

// Unlock kinds and their records.
enum : uint32_t {
    GM_UNLOCK_HERO = 0,
    GM_UNLOCK_CUSTOM = 1,
    GM_UNLOCK_MAP = 2,
    GM_UNLOCK_SKILL = 3,
    GM_UNLOCK_KINDS = 4,
};
struct GmUnlock {
    uint32_t       kind;
    uint32_t       id;           // hero, map or skill
    const wchar_t* title;        // custom: coded texts
    const wchar_t* description;  // custom: null or empty for none
    uint32_t       pictureFile;  // custom: archive file id, 0 none
};
enum : int32_t {
    GM_UNLOCK_CHILD_PICTURE = 0,
    GM_UNLOCK_CHILD_DOLL = 1,
    GM_UNLOCK_CHILD_SKILL = 2,
    GM_UNLOCK_CHILD_MAP = 3,
    GM_UNLOCK_CHILD_HEADER = 4,
    GM_UNLOCK_CHILD_TITLE = 5,
    GM_UNLOCK_CHILD_DESCRIPTION = 6,
};
constexpr float GM_UNLOCK_MIN_SECONDS = 6;

// ---- The label --------------------------------------------------------------

struct GmLabelParams {
    const wchar_t* title;     // coded
    const wchar_t* subtitle;  // coded, null or empty for none
    bool           subtitleFlag;
    float          seconds;   // before the fade-out; 0 or less: 4
    uint32_t       color;     // ARGB, 0 the text style's
};
enum : int32_t {
    GM_LABEL_CHILD_TITLE = 0,
    GM_LABEL_CHILD_SUBTITLE = 1,
};
int32_t GmLabelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Fades every label out and creates one under the parent; its frame id.
FrameId GmLabelCreate(FrameId parent, int32_t code, const GmLabelParams& params);
// Fades every shown label out over one second.
void    GmLabelClear();
// The map's title and kind as the player enters it (none for some maps and
// kinds); as child 0 of the parent.
void    GmLabelMissionText(FrameId parent);
// The labels alive, in ascending frame id.
unsigned GmLabelCount();

// ---- The screen overlay -------------------------------------------------------

// Create parameter: the ARGB colour (not 0).
int32_t GmOverlayProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Cinematic effects ---------------------------------------------------------

enum : int32_t {
    GM_CINE_CHILD_SKIP = 0,
    GM_CINE_CHILD_BAR_BOTTOM = 1,
    GM_CINE_CHILD_BAR_TOP = 2,
    GM_CINE_CHILD_OVERLAY = 3,
    GM_CINE_CHILD_TITLE = 4,
    GM_CINE_CHILD_SKIP_COUNT = 5,
    GM_CINE_CHILD_SUBTITLE = 6,
};
constexpr uint32_t GM_CINE_STYLE_PENDING = 0x1000;  // an entry cinematic: black at once
constexpr uint32_t GM_CINE_KEY_BARS = 66;
int32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The height of each letterbox bar for a screen, so that the picture between
// them is at most 1.85 : 1.
float   GmCinematicLetterboxHeight(float width, float height);

// ---- Quest complete -------------------------------------------------------------

enum : int32_t {
    GM_QUEST_CHILD_TEXT = 0,
    GM_QUEST_CHILD_REWARDS = 1,
};
enum : uint32_t {
    GM_QUEST_TIMER_MODEL = 0,
    GM_QUEST_TIMER_TEXT = 1,
    GM_QUEST_TIMER_REWARDS = 2,
    GM_QUEST_TIMER_CHECK = 3,
};
constexpr float GM_QUEST_TEXT_SECONDS = 7, GM_QUEST_CHECK_SECONDS = 1, GM_QUEST_DEFAULT_SECONDS = 5;
int32_t GmQuestCompleteProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- The game view's side --------------------------------------------------------

// The view's children these windows live in.
enum : int32_t {
    GM_HUD_CHILD_CINEMATIC = 1,
    GM_HUD_CHILD_QUEST = 8,
    GM_HUD_CHILD_OVERLAY = 9,
    GM_HUD_CHILD_BLURB = 94,
    GM_HUD_CHILD_HINT = 95,
    GM_HUD_CHILD_NOTIFY = 96,
    GM_HUD_CHILD_UNLOCK = 97,
};
// The queue frames of the view's table (priorities 0, 2 and 0).
int32_t GmHudBlurbQueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmHudHintQueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmHudNotifyQueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Subscribes the view to the notices' messages (and puts the blurb into
// its queue: call it once the children exist); a message the view hears,
// *answered set when it was one of them.
void    GmHudMsgSubscribe(FrameId view, bool observer);
int32_t GmHudMsgHandle(FrameId view, uint32_t msgId, const void* payload, void* reply, bool* answered);
