// The sound page of the Options window: the volumes of the sound types and
// the master scale, the quality preset and the device switches, each applied
// to the sound module and stored in the preferences at once.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    UI_OPT_SOUND_HEADER = 0,
    UI_OPT_SOUND_MASTER = 2,
    UI_OPT_SOUND_MUSIC = 4,
    UI_OPT_SOUND_BACKGROUND = 6,
    UI_OPT_SOUND_EFFECTS = 8,
    UI_OPT_SOUND_DIALOG = 10,
    UI_OPT_SOUND_INTERFACE = 12,
    UI_OPT_SOUND_BACKGROUND_MUTE = 13,
    UI_OPT_SOUND_QUALITY = 17,
    UI_OPT_SOUND_STEREO = 18,
    UI_OPT_SOUND_DEVICE_TEXT = 19,
    UI_OPT_SOUND_HARDWARE_3D = 20,
    UI_OPT_SOUND_ENVIRONMENT = 21,
    UI_OPT_SOUND_DEFAULTS = 22,
    UI_OPT_SOUND_ADAPTIVE = 23,
};

int32_t UiOptSoundProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The adaptive-music status (child 23): an image and a tip by the sound
// module's outside-music status.
constexpr uint32_t UI_OPT_ADAPTIVE_ART = 153578;  // 128 x 128, four 64 x 64 images
int32_t UiOptAdaptiveStatusProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The image (-1: none) and tip text (0: none) for a status.
struct UiOptAdaptiveLook {
    int32_t  image;
    uint32_t tipText;
};
UiOptAdaptiveLook UiOptAdaptiveStatusLook(uint32_t status);
