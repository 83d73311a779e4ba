// The software-mixing device (the layer's default for kind FMOD): every call
// goes to a mixer kit inside one lock of the device, so the decode thread and
// the main thread can both use it.
#pragma once

#include "engine/sound/snddevice.h"

class SndKit;

SndDevice* SndFmodGetDevice();
// The kit the device calls from its next Init (null: the software mixer).
// Tests hand in a recording kit.
void SndFmodSetKit(SndKit* kit);

// The largest sound made without data (8 s of 44.1 kHz 16-bit stereo); a
// larger one is refused.
constexpr uint32_t SND_FMOD_SILENCE_BYTES = 1411200;
