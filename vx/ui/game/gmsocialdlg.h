// Small social dialogs of the game view and the stylist's helpers: the
// announcement window (floating dialog 7), the vote window (floating dialog
// 56), the appearance correction the stylist applies to a chosen look, and
// the stylist's value animation.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- Announcement ------------------------------------------------------------------

// Create parameter (required): the coded announcement text.  Child 0 is a
// scrolling view whose page shows it.
constexpr int32_t  GM_ANNOUNCEMENT_CHILD_VIEW = 0;
constexpr uint32_t GM_ANNOUNCEMENT_VIEW_STYLE = 0x20080;
int32_t AnnouncementFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Vote --------------------------------------------------------------------------

// Create parameter (required): const UiMsgVote* {0: the leech reason is not
// offered; the player's name}.  The reason chosen is kept in value
// preference 29 (PREF_VALUE_VOTE).
constexpr uint32_t GM_VOTE_REASONS = 6;
constexpr uint32_t GM_VOTE_REASON_LEECH = 3;
constexpr uint32_t GM_VOTE_REASON_FALLBACK = 2;  // shown in place of a reason not offered
enum : int32_t {
    GM_VOTE_CHILD_CANCEL = 6,
    GM_VOTE_CHILD_SEND = 7,
    GM_VOTE_CHILD_PICTURE = 8,
    GM_VOTE_CHILD_DESCRIPTION = 9,
    GM_VOTE_CHILD_HEADING = 10,
};
// The reason a button (child 0 to 5) offers: in that order reasons 2, 1,
// 4, 0, 5, 3; -1 for another child.
int32_t GmVoteReasonOfButton(uint32_t reason);
// The picture: 64 x 64 cells of a 256 x 64 sheet, cell 1 shown.
constexpr uint32_t GM_VOTE_ART = 402301;
int32_t GmVoteProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Stylist -----------------------------------------------------------------------

// Corrects the appearance word's slot 2 for the profession (slot 3) and sex
// (slot 6) combinations that cannot wear it; any other word is unchanged.
void GmStylistFixAppearance(uint32_t* appearance);

// The stylist's value animation from start to end over duration seconds:
// each step sends the frame control message 78 {const float* value} and
// sets timer 0 again until the end value has been sent.
constexpr uint32_t GM_STYLIST_MSG_VALUE = 78;
constexpr uint32_t GM_STYLIST_TWEEN_TIMER = 0;
constexpr float    GM_STYLIST_TWEEN_STEP = 0.01666f;
struct GmStylistTween {
    float duration;
    float elapsed;
    float start, end;
};
// Advances by seconds (not finite or negative: none) and sends the value;
// true when the animation has ended.  A duration of 0 or less, or one not
// finite, ends at once with the end value.
bool GmStylistTweenStep(FrameId frameId, GmStylistTween* tween, float seconds);
