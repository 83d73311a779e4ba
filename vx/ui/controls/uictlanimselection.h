// The animated selection ring: a border over its frame whose texture runs
// around it, marking the chosen entry (the colour picker's checked swatch,
// other windows' selections).  It animates on a 60 Hz frame timer that runs
// only while the ring is shown, so hidden rings cost nothing.
#pragma once

#include "engine/frame/frtree.h"
#include "vx/ui/uiart.h"

#include <stdint.h>

int32_t UiCtlAnimSelectionProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Style: a thinner, slower ring.
constexpr uint32_t UI_CTL_ANIM_SELECTION_STYLE_THIN = 0x1000;
constexpr float    UI_CTL_ANIM_SELECTION_BORDER = 0.12987f;
constexpr float    UI_CTL_ANIM_SELECTION_BORDER_THIN = 0.051948f;
constexpr float    UI_CTL_ANIM_SELECTION_SPEED = 0.5f;  // texture widths a second
constexpr float    UI_CTL_ANIM_SELECTION_SPEED_THIN = 0.2f;
constexpr float    UI_CTL_ANIM_SELECTION_PERIOD = 0.01666f;
constexpr uint32_t UI_CTL_ANIM_SELECTION_TIMER = 1;

// One ring over the unit square: five vertices around the outer rectangle
// (the first repeated to close it) at texture row vOuter, then five around
// the inner one inset by `border` at vInner; u runs 0 to 1 around.
constexpr unsigned UI_CTL_ANIM_SELECTION_VERTICES = 10;
constexpr unsigned UI_CTL_ANIM_SELECTION_INDICES = 24;
void UiCtlAnimSelectionRing(float border, float vOuter, float vInner, UiArtVertex out[UI_CTL_ANIM_SELECTION_VERTICES],
                            uint16_t indices[UI_CTL_ANIM_SELECTION_INDICES]);
// The scroll offset after `elapsed` seconds, in 0..1 (unchanged for a
// step that is not finite).
float UiCtlAnimSelectionScroll(float offset, float speed, float elapsed);
