// Reading what Wine's sound card received: the test's ALSA configuration
// (data/asound-capture.conf) writes it as a 16-bit WAV file named by
// VX_SOUND_CAPTURE, over a null sink that is not paced.  And what the
// devices left for the crash report.
#pragma once

#include "base/os/win32/exe/errdump/errreport.h"

#include <math.h>
#include <string.h>
#include <string>
#include <vector>
#include <windows.h>

struct SndCapture {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t rate = 0;
    std::vector<double> left;  // the first channel, -1 to 1
    size_t steady = 0;         // a quarter second after the first sound
};

// Waits until the file holds more than `bytes` (or about 30 s have passed).
inline void SndCaptureWait(const std::string& path, uint32_t bytes) {
    for (unsigned i = 0; i < 3000; ++i) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow > bytes)
            return;
        Sleep(10);
    }
}

// The file's header fields and its first channel; empty when it is no WAV file.
inline SndCapture SndCaptureRead(const std::string& wav) {
    SndCapture c;
    if (wav.size() <= 44)
        return c;
    memcpy(&c.tag, wav.data() + 20, 2);
    memcpy(&c.channels, wav.data() + 22, 2);
    memcpy(&c.rate, wav.data() + 24, 4);
    memcpy(&c.bits, wav.data() + 34, 2);
    const size_t frameBytes = (size_t)(c.channels ? c.channels : 1) * 2;
    for (size_t at = 44; at + frameBytes <= wav.size(); at += frameBytes) {
        int16_t x;
        memcpy(&x, wav.data() + at, 2);
        c.left.push_back(x / 32768.0);
    }
    while (c.steady < c.left.size() && fabs(c.left[c.steady]) < 1e-3)
        ++c.steady;
    c.steady += c.rate / 4;
    return c;
}

// The strongest frequency from lo to hi (half-hertz steps) over n samples of
// the first channel from `start` (Goertzel).
inline double SndCaptureStrongestHz(const SndCapture& c, size_t start, size_t n, double lo, double hi) {
    const double pi = 3.14159265358979323846;
    double best = 0, bestHz = 0;
    for (double hz = lo; hz <= hi; hz += 0.5) {
        const double w = 2.0 * pi * hz / c.rate;
        double s1 = 0, s2 = 0;
        for (size_t i = 0; i < n; ++i) {
            const double x = c.left[start + i] + 2.0 * cos(w) * s1 - s2;
            s2 = s1;
            s1 = x;
        }
        const double m = s1 * s1 + s2 * s2 - 2.0 * cos(w) * s1 * s2;
        if (m > best) {
            best = m;
            bestHz = hz;
        }
    }
    return bestHz;
}

// The report's extra sections so far (the devices' "DirectSound Device Info").
inline std::string SndReportExtraText() {
    ErrReport* report = ErrReportCreate();
    report->used = 0;
    report->text[0] = 0;
    ErrReportExtraText(report);
    std::string text(report->text, report->used);
    ErrReportRelease(report);
    return text;
}
