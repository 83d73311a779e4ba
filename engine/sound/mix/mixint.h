// Inside the mixer kit: the outputs that play the mixed stream and the
// drivers they enumerate.
#pragma once

#include "engine/sound/mix/mixkit.h"

constexpr unsigned MIX_DEVICE_RATE = 48000;  // the rate mixed for a sound card

// Mixes the next frames of the current system (silence without one) into
// `out` as interleaved 16-bit stereo.  Takes the kit's lock.
void MixRender(int16_t* out, unsigned frames);

// An output: a thread that keeps `blocks` blocks of `blockFrames` frames
// queued on the device, mixing each as it frees.  Open gives null when the
// device cannot be had; Start begins playback; Close (also of null) stops
// the thread and frees everything.
struct MixOutput;
// window: the HWND DirectSound cooperates with; null or not a window takes
// the foreground window.
MixOutput* MixOutputOpen(int output, unsigned rate, unsigned blockFrames, unsigned blocks, void* window);
void       MixOutputStart(MixOutput* out);
void       MixOutputClose(MixOutput* out);

// The system's sound drivers, enumerated once (the first is the primary).
struct MixDriverCaps {
    uint32_t caps;
    int      minFrequency;
    int      maxFrequency;
    int      speakerMode;
};
unsigned MixDriversCount();
bool     MixDriverName(unsigned driver, char* name, unsigned nameChars);
bool     MixDriverGetCaps(unsigned driver, MixDriverCaps* caps);
