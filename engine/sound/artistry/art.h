// The adaptive-music library binding: an optional library, found through the
// registry ("Software\AdaptiveSong", value "MusicPath", machine-wide first),
// that composes music for a request and hands it out as 16-bit PCM.
//
// The library is outside code: its path must be a full one and fit the
// bounds, and is loaded by that path only; the formats it gives are checked
// (16-bit PCM, one or two channels, consistent rates and sizes) and its byte
// counts are clamped to what was asked.
#pragma once

#include "engine/sound/snddevice.h"

#include <stdint.h>

enum ArtState : uint32_t {
    ART_STATE_NONE    = 0,  // no library registered
    ART_STATE_FAILED  = 1,  // registered, not loaded or not initialised
    ART_STATE_IDLE    = 2,  // loaded and initialised
    ART_STATE_PLAYING = 3,  // a stream has been started
};

constexpr unsigned ART_PATH_CHARS = 512;
extern const wchar_t ART_LIBRARY_NAME[];  // "as_Vexholm.dll"

// Loads and initialises the library (when the decode thread starts).
bool     ArtLoad();
// Destroys and unloads it (when the decode thread stops); the state stays 1
// only when it was 1.
void     ArtShutdown();
uint32_t ArtGetState();

// A stream for the music request record (six words), or 0.  A new stream
// makes every earlier handle inert.
uint32_t ArtStart(const uint32_t* request);
void     ArtStop(uint32_t handle);
// The current stream's format: false for another handle, a refusal or a
// format that is not plain 16-bit PCM.
bool     ArtGetFormat(uint32_t handle, SndWaveFormat* format);
// Fills up to `bytes`; the bytes delivered (0 for another handle).
uint32_t ArtGetData(uint32_t handle, void* data, uint32_t bytes);
// The stream's volume in hundredths of a decibel, -10000..0.
int32_t  ArtGetVolume(uint32_t handle);
