// A small adaptive-music library: composes an endless tune for a request and
// gives it out as 16-bit stereo PCM at 44.1 kHz.  The request's second word
// (the first music selector) picks the key: the tune's first note is
// 220 Hz + 110 Hz times that word (words above 7 count as 7); the notes walk
// a pentatonic figure of eight steps, each a quarter second, and every note
// is a plain sine at a third of full scale, so a listener (or a test) finds
// the key as the strongest frequency of the first quarter second.
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <windows.h>
#include <mmsystem.h>

#define ASONG_EXPORT extern "C" __declspec(dllexport)

namespace {

constexpr uint32_t RATE = 44100;
constexpr uint32_t NOTE_FRAMES = RATE / 4;
constexpr double   AMPLITUDE = 32767.0 / 3.0;
constexpr double   PI = 3.14159265358979323846;
// Pentatonic steps in semitones above the key.
constexpr int FIGURE[8] = {0, 4, 7, 9, 12, 9, 7, 4};

bool     s_ready;
bool     s_playing;
double   s_key;
uint64_t s_frame;
double   s_phase;
#ifndef ASONG_NO_LOGGING
int      s_logging;
#endif

double NoteHz(uint64_t frame) { return s_key * pow(2.0, FIGURE[(frame / NOTE_FRAMES) % 8] / 12.0); }

}  // namespace

ASONG_EXPORT int __cdecl AriaInitialize() {
    s_ready = true;
    s_playing = false;
    return 1;
}

ASONG_EXPORT void __cdecl AriaDestroy() {
    s_ready = false;
    s_playing = false;
}

#ifndef ASONG_NO_LOGGING
ASONG_EXPORT void __cdecl AriaSetLogging(int on) { s_logging = on; }
#endif

ASONG_EXPORT int __cdecl AriaStart(const uint32_t* request) {
    if (!s_ready || !request)
        return 0;
    const uint32_t selector = request[1] < 7 ? request[1] : 7;
    s_key = 220.0 + 110.0 * selector;
    s_frame = 0;
    s_phase = 0.0;
    s_playing = true;
    return 1;
}

ASONG_EXPORT void __cdecl AriaStop() { s_playing = false; }

ASONG_EXPORT int __cdecl AriaGetFormat(WAVEFORMATEX* format) {
    if (!s_playing || !format)
        return 0;
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = 2;
    format->nSamplesPerSec = RATE;
#ifdef ASONG_HOSTILE
    format->wBitsPerSample = 8;  // a format the binding must refuse
#else
    format->wBitsPerSample = 16;
#endif
    format->nBlockAlign = 4;
    format->nAvgBytesPerSec = RATE * 4;
    format->cbSize = 0;
    return 1;
}

// At most one note's remainder per call, so callers see partial deliveries.
ASONG_EXPORT uint32_t __cdecl AriaGetData(uint8_t* data, uint32_t bytes) {
    if (!s_playing || !data)
        return 0;
    uint32_t frames = bytes / 4;
    const uint32_t left = NOTE_FRAMES - (uint32_t)(s_frame % NOTE_FRAMES);
    if (frames > left)
        frames = left;
    const double step = 2.0 * PI * NoteHz(s_frame) / RATE;
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t v = (int16_t)lrint(AMPLITUDE * sin(s_phase));
        memcpy(data + i * 4, &v, 2);
        memcpy(data + i * 4 + 2, &v, 2);
        s_phase += step;
        if (s_phase > 2.0 * PI)
            s_phase -= 2.0 * PI;
    }
    s_frame += frames;
#ifdef ASONG_HOSTILE
    return frames * 4 + 4096;  // claims more than it was asked for
#else
    return frames * 4;
#endif
}

ASONG_EXPORT int32_t __cdecl AriaGetVolume(uint32_t) { return 0; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, void*) { return TRUE; }
