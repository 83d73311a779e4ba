// Inside the mixer kit: the outputs that play the mixed stream and the
// drivers they enumerate.
#pragma once

#include "engine/sound/mix/mixkit.h"

constexpr unsigned MIX_DEVICE_RATE = 48000;  // the rate mixed for a sound card
constexpr unsigned MIX_MAX_SPEAKERS = 8;

// Mixes the next frames of the current system into `out` as interleaved
// 16-bit frames of `channels` samples; silence without a system, or when the
// system mixes for another count.  Takes the kit's lock.
void MixRender(int16_t* out, unsigned frames, unsigned channels);

// An output: a thread that keeps `blocks` blocks of `blockFrames` frames
// queued on the device, mixing each as it frees.  Open gives null when the
// device cannot be had; Start begins playback; Close (also of null) stops
// the thread and frees everything.
struct MixOutput;
// window: the HWND DirectSound cooperates with; null or not a window takes
// the desktop.  channels: the speakers' count asked (1..8); a device that
// refuses it is opened in stereo, and MixOutputChannels says which it took.
MixOutput* MixOutputOpen(int output, unsigned rate, unsigned blockFrames, unsigned blocks, void* window,
                         unsigned channels);
unsigned   MixOutputChannels(const MixOutput* out);
void       MixOutputStart(MixOutput* out);
void       MixOutputClose(MixOutput* out);
// Tests hand in a DirectSound of their own for the outputs opened after;
// null takes the system's again.
typedef long(__stdcall* MixDsCreateProc)(const struct _GUID* device, struct IDirectSound8** object,
                                         struct IUnknown* outer);
void MixOutputSetDsCreate(MixDsCreateProc create);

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

// The room reverb of a system mixing at `rate` (null when out of memory).
// Set takes values already in their ranges; Process writes the reverb of
// the mono sends `in` into `left` and `right`.
struct MixReverbState;
MixReverbState* MixReverbCreate(unsigned rate);
void            MixReverbDestroy(MixReverbState* reverb);
void            MixReverbSet(MixReverbState* reverb, const MixReverb& properties);
bool            MixReverbIsOn(const MixReverbState* reverb);
float           MixReverbRoomRolloff(const MixReverbState* reverb);
void            MixReverbProcess(MixReverbState* reverb, const float* in, float* left, float* right, unsigned frames);
