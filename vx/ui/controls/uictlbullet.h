// Small controls of their own: the bullet, a two-state mark beside a line
// of text, and the hover-fade panel, which stays dim until the mouse is over
// something inside it.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Base CtlImageListProc: image 0 of the bullet art when on, 1 when off;
// measures 10 x 10, insets (0, 0, 2, 0).  Starts on.
constexpr uint32_t UI_BULLET_ART = 134721;        // two 16 x 16 images in 32 x 16
constexpr uint32_t UI_BULLET_MSG_SET_STATE = 74;  // payload: non-zero on
int32_t UiCtlBulletProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Opacity 0.7, faded to 1.0 over 0.2 s while the frame under the mouse is
// the panel or inside it, and back when it leaves.
constexpr float UI_HOVER_FADE_DIM = 0.7f;
constexpr float UI_HOVER_FADE_SECONDS = 0.2f;
int32_t UiCtlHoverFadeProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
