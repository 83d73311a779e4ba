// The input-method candidate and reading windows: the edit box's children 1
// and 2, fed with the input method's data by message 70.
#pragma once

#include "engine/controls/ctlapi.h"

// Candidate window children (child codes).
constexpr int32_t CTL_IMECAND_CHILD_NEXT = 0;
constexpr int32_t CTL_IMECAND_CHILD_PREV = 1;
constexpr int32_t CHILD_CANDIDATE_FIRST = 2;
constexpr int32_t CHILD_CANDIDATE_TERM = 12;
constexpr int32_t CTL_IMECAND_CHILD_SCROLL = 13;
constexpr int32_t CTL_IMECAND_CHILD_LABEL = 14;

constexpr uint32_t CTL_IME_MSG_UPDATE = 70;   // payload: const FrameMsgImeBlock* / FrameMsgImeReading*
constexpr uint32_t CTL_IMECAND_MSG_METRICS = 71;   // to itself: reply CtlImeCandMetrics*, preset
constexpr uint32_t CTL_IMEREAD_MSG_DRAW_TEXT = 71;  // to itself: const FrameTextBlock*

// The candidate data's words (FrameMsgImeBlock::words); the page's strings
// follow in the block's data, zero-terminated one after another.
enum : unsigned {
    CTL_IMECAND_VERTICAL = 0,
    CTL_IMECAND_COUNT = 1,
    CTL_IMECAND_FIRST_NUMBER = 2,
    CTL_IMECAND_SELECTION = 3,
    CTL_IMECAND_PAGE_START = 4,
    CTL_IMECAND_PAGE_SIZE = 5,
    CTL_IMECAND_CUR_PAGE_SIZE = 6,
};
// The reading data's words (FrameMsgImeReading::words).
enum : unsigned {
    CTL_IMEREAD_ROW = 0,
    CTL_IMEREAD_COUNT = 1,
    CTL_IMEREAD_SELECTED = 2,
};
constexpr uint32_t CTL_IMEREAD_MAX_STRINGS = 20;

struct CtlImeCandMetrics {
    FrameProc nextProc;
    FrameProc prevProc;
    FrameProc candidateProc;
    FrameProc scrollProc;
    FrameProc labelProc;
    float     gapPrev;
    float     gapScroll;
    float     gapLabel;
    float     numberWidthRow;
    float     minWidthColumn;
    float     numberWidthColumn;
};

// The stock candidate entry: a selectable text whose number is drawn with
// text flag bit 0 as well.
int32_t CtlImeCandEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

int32_t CtlImeCandProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t CtlImeReadingProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
