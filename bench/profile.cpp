// Parsing 1 MB of profile text: a form-like file of many sections, keys with
// several items, comments and quoted items.
#include "base/rtl/handle.h"
#include "base/rtl/profile.h"

#include <windows.h>
#include <stdio.h>

#include <string>

// Builds a large profile text in memory and times ProfileParseText on it. main makes the text once
// and parses it ten times, each time into a new profile, so that no run meets the sections of an
// earlier one. Creating and closing the profile stay outside the measured span.
static std::wstring MakeText(size_t bytes) {
    std::wstring text(1, (wchar_t)0xFEFF);
    wchar_t line[256];
    for (unsigned s = 0; text.size() * sizeof(wchar_t) < bytes; ++s) {
        swprintf(line, 256, L"[Frame%u]\r\n; placement of the child frames\r\n", s);
        text += line;
        // The size is tested before each key too, so the text overshoots the target by little and
        // the last section may be short.
        for (unsigned k = 0; k < 12 && text.size() * sizeof(wchar_t) < bytes; ++k) {
            // For s = 2 and k = 3 this gives: Child3 = 17, 39, 0x1, -3.5, "a, quoted 2" ; note
            swprintf(line, 256, L"Child%u = %u, %u, 0x%X, -%u.5, \"a, quoted %u\" ; note\r\n", k, s * 7 + k, k * 13,
                     s ^ k, k, s);
            text += line;
        }
        text += L"\r\n";
    }
    return text;
}

static double NowMs() {
    LARGE_INTEGER freq, now;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart * 1000.0 / (double)freq.QuadPart;
}

int main() {
    const size_t bytes = 1000000;
    std::wstring text = MakeText(bytes);
    const int runs = 10;
    double best = 1e30, total = 0;
    unsigned sections = 0;
    for (int r = 0; r < runs; ++r) {
        HProfile profile = ProfileCreate();
        double start = NowMs();
        ProfileParseText(profile, text.c_str(), (unsigned)text.size());
        double ms = NowMs() - start;
        // Sections are counted once, after the clock has stopped.
        if (!r) {
            HProfSectionEnum e = ProfileSectionEnumOpen(profile);
            while (ProfileSectionEnumNext(e))
                ++sections;
            HandleClose(e);
        }
        HandleClose(profile);
        best = ms < best ? ms : best;
        total += ms;
    }
    // Bytes / 1e3 / ms equals MB/s: 1,000,000 bytes in 5 ms is 200 MB/s.
    printf("profile parse: %.2f MB of text, %u sections: best %.2f ms, mean %.2f ms over %d runs (%.1f MB/s)\n",
           (double)(text.size() * sizeof(wchar_t)) / 1e6, sections, best, total / runs, runs,
           (double)(text.size() * sizeof(wchar_t)) / 1e3 / best);
    return 0;
}
