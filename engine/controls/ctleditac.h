// The edit box with a candidate list: while the user types, the candidates
// that begin with the typed text (ignoring ASCII case) show in a list under
// the box, the text is completed inline with the first of them (the
// completed part selected, so typing on replaces it), Up and Down walk the
// matches and a click takes one.  Every message the box does not take goes
// on to the edit box (CtlEditProc).
#pragma once

#include "engine/controls/ctledit.h"

// In the edit box's style word: the list opens with the focus and stays
// open for an empty text.
constexpr uint32_t CTL_EDITAC_STYLE_SHOW_ALL = 0x4000000;

constexpr uint32_t CTL_EDITAC_MSG_SET_CANDIDATES = 82;  // payload: const CtlEditAcCandidates*
constexpr uint32_t CTL_EDITAC_MSG_METRICS = 83;         // to itself: reply CtlEditAcMetrics*, preset

// The candidate list while it is open.
constexpr int32_t CTL_EDITAC_CHILD_LIST = 0;

// Strings one after another, each ended by a 0, `length` characters in all
// (every terminator counted); empty strings are skipped.
struct CtlEditAcCandidates {
    const wchar_t* strings;
    uint32_t       reserved;
    uint32_t       length;
};

struct CtlEditAcMetrics {
    FrameProc itemProc;  // the list's items (plain texts given with the selectable text's message 79)
    FrameProc listProc;  // a scrolling view
    float     xOffset;
    float     extraWidth;
    float     gapAbove;
    float     gapBelow;
    float     maxHeight;
};

int32_t CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

void CtlEditAcSetCandidates(FrameId frameId, const wchar_t* strings, uint32_t length);
