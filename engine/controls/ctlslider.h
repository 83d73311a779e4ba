// The slider: an integer value picked from a range with a thumb on a track.
//
// The thumb can be dragged, the track pressed and held (the thumb walks
// towards the pointer, one value at a time, over the whole range in a
// second) and the arrow keys step it.  The value is min + the thumb's
// fraction of the span rounded to a whole number; a range whose span is 0
// or negative holds the thumb at the start and the value at min.
#pragma once

#include "engine/controls/ctlapi.h"

constexpr uint32_t CTL_SLIDER_STYLE_VERTICAL = 0x2000;  // the track runs along y (the value grows upwards)

constexpr uint32_t CTL_SLIDER_MSG_SET_RANGE = 70;  // payload: const CtlSliderRange*
constexpr uint32_t CTL_SLIDER_MSG_SET_VALUE = 71;  // payload: the value (no notification)
constexpr uint32_t CTL_SLIDER_MSG_GET_VALUE = 72;  // reply: int32_t*
constexpr uint32_t CTL_SLIDER_MSG_METRICS = 73;    // to itself: CtlSliderMetrics*, zeroed by the sender

constexpr uint32_t CTL_SLIDER_NOTIFY_PRESSED = 6;   // value 0
constexpr uint32_t CTL_SLIDER_NOTIFY_CHANGED = 7;   // value: the new value
constexpr uint32_t CTL_SLIDER_NOTIFY_RELEASED = 8;  // value: the final value

// Elements of FRAME_MSG_DRAW_ELEMENT a skin may draw.
constexpr uint32_t CTL_SLIDER_ELEMENT_TRACK = 1;
constexpr uint32_t CTL_SLIDER_ELEMENT_THUMB = 2;

struct CtlSliderRange {
    int32_t min;
    int32_t max;
};

// Message 73: the slider writes {4, 16, 8} and stops it; a class above may
// answer first.
struct CtlSliderMetrics {
    float trackThickness;
    float thumbHeight;
    float thumbWidth;
};

// Create param: an optional const CtlSliderRange* (default {0, 0}).
int32_t CtlSliderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

void    CtlSliderSetRange(FrameId frameId, int32_t min, int32_t max);
// A value outside the range is an assertion and changes nothing.
void    CtlSliderSetValue(FrameId frameId, int32_t value);
int32_t CtlSliderGetValue(FrameId frameId);
