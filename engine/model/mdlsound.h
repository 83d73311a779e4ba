// The sound calls the models make, behind a seam: the sound layer installs
// its own entries when it starts, tests install a recorder.  Until then no
// model sound plays.  Sounds are handle records closed with HandleClose.
#pragma once

#include "base/rtl/handle.h"

#include <stdint.h>

struct MdlSoundCalls {
    // A sound playing at a world position, or null.
    HandleRecord* (*play3d)(const wchar_t* path, uint32_t flags, const float position[3], float volume);
    // Non-zero while the sound plays, 0 once it has ended.
    int (*setPosition)(HandleRecord* sound, const float position[3]);
    void (*setScriptVar)(HandleRecord* sound, uint32_t key, uint32_t value);
};

// Null: no sounds.  The table is copied.
void ModelSetSoundCalls(const MdlSoundCalls* calls);
const MdlSoundCalls* IMdlSoundCalls();  // null when none are installed

constexpr uint32_t MDL_SOUND_AMBIENT_FLAGS = 0x811;
