// The progress bar: a current value against a maximum as a filled part of
// the bar (horizontal, or from the bottom up when the bar is higher than
// wide), with the caller's text or an automatic "n%" or "n / m".  It can
// also run towards either end by itself and tell its parent when it gets
// there.
#pragma once

#include "engine/controls/ctlapi.h"
#include "engine/gr/grmodelops.h"

constexpr uint32_t CTL_PROGRESS_STYLE_PERCENT = 0x2000;  // automatic text: current x 100 / maximum "%"
constexpr uint32_t CTL_PROGRESS_STYLE_COUNT = 0x4000;    // automatic text: "current / maximum"
constexpr uint32_t CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000;

constexpr uint32_t CTL_PROGRESS_MSG_GET_CURRENT = 70;  // reply: uint32_t*
constexpr uint32_t CTL_PROGRESS_MSG_GET_MAXIMUM = 71;  // reply: uint32_t*
constexpr uint32_t CTL_PROGRESS_MSG_SET_CURRENT = 72;  // payload: the value
constexpr uint32_t CTL_PROGRESS_MSG_SET_SPEED = 73;    // payload: const float* increments per second (signed)
constexpr uint32_t CTL_PROGRESS_MSG_SET_MAXIMUM = 74;  // payload: the value
constexpr uint32_t CTL_PROGRESS_MSG_SET_PERCENT = 75;  // payload: percent of the maximum
constexpr uint32_t CTL_PROGRESS_MSG_SET_TEXT = 76;     // payload: coded text or null
constexpr uint32_t CTL_PROGRESS_MSG_DRAW_TEXT = 77;    // to itself: const FrameTextBlock*
constexpr uint32_t CTL_PROGRESS_MSG_DRAW_BAR = 78;     // to itself: const CtlProgressDraw*
constexpr uint32_t CTL_PROGRESS_MSG_INVALIDATE = 79;   // to the top class on a change: CTL_PROGRESS_PART_* bits

constexpr uint32_t CTL_PROGRESS_PART_FILL = 0x3;  // bits 0 and 1
constexpr uint32_t CTL_PROGRESS_PART_TEXT = 0x4;

constexpr uint32_t CTL_PROGRESS_NOTIFY_ARRIVED = 6;  // a run reached its end (value 0)

// Element of FRAME_MSG_DRAW_ELEMENT a skin may draw: the filled part.
constexpr uint32_t CTL_PROGRESS_ELEMENT_FILL = 1;

// Message 78: what the paint asks to be drawn.
struct CtlProgressDraw {
    uint32_t       layerFlags;  // of the paint message
    FrameRectF     rect;        // the client rectangle
    FrameRectF     frame;       // the frame rectangle of the paint message
    uint32_t       current;
    uint32_t       maximum;
    const wchar_t* text;        // the display text, or null
};

int32_t CtlProgressProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// For skins: a bar is vertical when higher than wide.  RotateRect turns a
// vertical rectangle into the horizontal frame of reference, RotateModels
// turns models built there back.
bool CtlProgressRectIsVertical(const FrameRectF& rect);
void CtlProgressRotateRect(FrameRectF* rect);
void CtlProgressRotateModels(uint32_t count, const HGrModel* models);

uint32_t CtlProgressGetCurrent(FrameId frameId);
uint32_t CtlProgressGetMaximum(FrameId frameId);
void     CtlProgressSetCurrent(FrameId frameId, uint32_t value);
void     CtlProgressSetMaximum(FrameId frameId, uint32_t value);
void     CtlProgressSetPercent(FrameId frameId, uint32_t percent);
// Increments per second, towards the maximum when positive, towards 0 when
// negative; 0 stops.  A speed that is not finite stops too.
void     CtlProgressSetSpeed(FrameId frameId, float incrementsPerSecond);
// null clears it; refused (an assertion) with an automatic-text style.
void     CtlProgressSetText(FrameId frameId, const wchar_t* codedText);
