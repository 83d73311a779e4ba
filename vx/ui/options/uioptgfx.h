// The graphics page of the Options window: display mode (three window
// styles or a full-screen size), refresh rate, multisampling, interface
// scale and one quality level, with an advanced pane of the single quality
// settings.  Every choice is applied to the graphics device's per-mode
// metrics, the map, agent-view and post-processing switches and the
// preferences at once.  A display change the device accepts but the player
// may not see is kept only when confirmed within 15 seconds; one the device
// cannot run is rolled back at once; when even the rollback fails the
// program shows alert 60 and stops.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Children of the page.
enum : int32_t {
    UI_OPT_GFX_ADVANCED = 0,
    UI_OPT_GFX_CONFIRM = 8,
    UI_OPT_GFX_FAILED = 9,
    UI_OPT_GFX_HEADER = 10,
    UI_OPT_GFX_MODES = 11,
    UI_OPT_GFX_REFRESH = 12,
    UI_OPT_GFX_MULTISAMPLE = 13,
    UI_OPT_GFX_QUALITY = 14,
    UI_OPT_GFX_SCALE = 15,
};

// Children of the advanced pane.
enum : int32_t {
    UI_OPT_ADV_FORCE_FILTERING = 8,
    UI_OPT_ADV_POST_PROCESS = 9,
    UI_OPT_ADV_VSYNC = 10,
    UI_OPT_ADV_PLAYER_RESOLUTION = 11,
    UI_OPT_ADV_NO_LOD = 12,
    UI_OPT_ADV_INTERFACE = 13,
    UI_OPT_ADV_AUTO_DETECT = 14,
    UI_OPT_ADV_TERRAIN = 15,
    UI_OPT_ADV_REFLECTIONS = 16,
    UI_OPT_ADV_TEXTURES = 17,
    UI_OPT_ADV_SHADOWS = 18,
    UI_OPT_ADV_SHADERS = 19,
    UI_OPT_ADV_FPS_LIMIT = 20,
    UI_OPT_ADV_GAMMA = 21,
};
// To the pane: read every setting again.  From the pane: its settings
// were applied (the page reads the device again).
constexpr uint32_t UI_OPT_ADV_MSG_REFRESH = 70;
constexpr uint32_t UI_OPT_ADV_NOTIFY_APPLIED = 6;

constexpr uint32_t UI_OPT_GFX_CONFIRM_SECONDS = 15;
constexpr uint32_t UI_OPT_GFX_TEXT_FAILED = 1356;
constexpr unsigned UI_OPT_GFX_ALERT_ROLLBACK = 60;  // embedded text

int32_t UiOptGraphicsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiOptGraphicsAdvancedProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The gamma slider (0 to 1000) and the device's 16.16 gamma (0 counts as
// 1.0), each to the nearest step, so one is the other's inverse.
constexpr int32_t UI_OPT_GAMMA_MAX = 1000;
uint32_t UiOptGammaFromSlider(int32_t slider);
int32_t  UiOptGammaToSlider(uint32_t gamma);

// The quality level's settings (positions 0 to 3) and the level the current
// settings show.
void    UiOptGfxSetQuality(int32_t position);
int32_t UiOptGfxQualityFromState();
