// The bundle button (game-view child 11, "Bundle"): shown while the player's
// character carries a bundle, it drops the bundle when clicked.  It fades in
// when a bundle is picked up and out when it is gone; messages about other
// agents change nothing.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr int32_t  GM_BUNDLE_CHILD_BUTTON = 0;
constexpr float    GM_BUNDLE_FADE_SECONDS = 0.15f;

int32_t GmBundleProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
