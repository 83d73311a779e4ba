// Agent texts: the small windows over the agents of the 3D view.  Name
// plates, speech bubbles and party icons avoid one another (each frame the
// lower ones stay and the higher stack above them); floating texts and
// numbers rise, fade and destroy themselves, spread sideways off the
// floaters already there.  Every text follows its agent's projection onto
// the game view, hides while the agent has no view or is off screen, and is
// kept inside the view's width.
//
// The game view creates the frames as its own children, in one code range a
// kind (GMVIEW_AT_* + agent id), each with its kind's create record below;
// the first word of every record is the agent id (for party icons the
// player's), which must be below AT_AGENT_LIMIT: a larger one is refused
// with a log line and the frame stays empty.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t AT_AGENT_LIMIT = 0x01000000;
// The game view's code ranges.
constexpr uint32_t AT_RANGE_FLOAT = 0x01000000;  // floating texts, numbers and text models
constexpr uint32_t AT_RANGE_SPEECH = 0x02000000;
constexpr uint32_t AT_RANGE_NAME = 0x03000000;
constexpr uint32_t AT_RANGE_PARTY = 0x04000000;
// The depth layer of floaters, bubbles and party icons.
constexpr int32_t AT_DEPTH = -7;

// The module lives with the game view: AtInit at its creation, AtShutdown
// at its end, AtAvoidUpdate once a frame right after the camera's step.
void AtInit();
void AtShutdown();
void AtAvoidUpdate(float elapsedSeconds);

int32_t AtFloatProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AtModelNumberProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AtModelTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AtMonologProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AtNameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AtPartyProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Create records (FrameMsgCreate::createParam points at one; the texts are
// copied or sent on during creation).
struct AtFloatCreate {
    uint32_t       agent;
    uint32_t       kind;
    const wchar_t* text;  // coded
    uint32_t       color;  // ARGB
    int32_t        textStyle;
    uint32_t       fast;  // 0: the slow row
};
struct AtNumberCreate {
    uint32_t       agent;
    uint32_t       kind;        // 0 damage/heal by sign, 2 and others their own sheet
    const wchar_t* label;       // coded, null without
    int32_t        labelStyle;
    uint32_t       skill;       // 0 none
    uint32_t       iconMode;    // 1 the skill's icon beside the digits, 2 the label under them
    uint32_t       otherAgent;  // whose allegiance picks the colour
    int32_t        number;
};
struct AtTextModelCreate {
    uint32_t       agent;
    uint32_t       kind;
    const wchar_t* text;  // coded
    uint32_t       color;
    int32_t        textStyle;
    uint32_t       otherAgent;
};
struct AtMonologCreate {
    uint32_t       agent;
    const wchar_t* text;  // coded
    uint32_t       durationMs;  // 0: by the text's length
    uint32_t       shorten;
};
struct AtPartyCreate {
    uint32_t player;
    uint32_t kind;   // 0 and 1 the profession line, others a number beside the icon
    uint32_t color;  // ARGB
};
// The name plate's record is UiMsgPlateRecord (vx/uimsg/uimsg.h), which the
// game view also forwards as UI_MSG_AGENT_PLATE_RECORD.

// The speech bubble's text filter, in place: template links lose their
// codes, paragraph tags go, the chat word filter runs at level and, with
// shorten, a text of more than 31 characters keeps 28 and "...".  The
// array is terminated and never grows past its count plus 3.
template <class T> class TArray;
void AtFilterSpeech(TArray<wchar_t>* text, unsigned level, bool shorten);
