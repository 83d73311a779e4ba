// Coded strings: TextEncode with the per-frame recycling against swprintf of
// an equivalent short text, and the silent validation over a 1 MB string.
#include "bench/benchtime.h"
#include "engine/text/text.h"
#include "engine/text/textparser.h"

#include <stdio.h>
#include <wchar.h>

#include <chrono>

using Clock = std::chrono::steady_clock;

// Measures what building a coded string costs per call and how fast CParser::Validate walks a
// large one. NsPerCall takes each builder as a callable and returns its mean time, while the
// validation keeps its own clock, as one pass covers the whole array. Results are added to s_sink,
// whose low bit is printed last, so the compiler cannot discard the timed work as unused.
static uintptr_t s_sink;

// Runs body in frames of 16 calls until half a second has passed; ns per call.
template <class Body> static double NsPerCall(Body body, bool recycle) {
    unsigned calls = 0;
    Clock::time_point start = Clock::now();
    double seconds;
    do {
        // A full batch is 1024 frames, or 16,384 calls, between clock reads, so the clock's own
        // cost hardly shows. A quick run does one batch of 256 calls.
        for (unsigned frame = 0; frame < (BenchQuick() ? 16u : 1024u); ++frame) {
            for (unsigned i = 0; i < 16; ++i)
                body(calls + i);
            calls += 16;
            // Recycling is timed with the calls, so a sixteenth of its cost falls on each.
            if (recycle)
                TextBufferRecycle();
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5 && !BenchQuick());
    return seconds * 1e9 / calls;
}

int main() {
    double plain = NsPerCall([](unsigned i) { s_sink += (uintptr_t)TextEncode(1000 + i % 50000); }, true);
    double params = NsPerCall(
        [](unsigned i) { s_sink += (uintptr_t)TextEncodeParams(70000 + i % 1000, TEXT_PARAM_NUM1, i, TEXT_PARAM_STR1, L"Kel", 0); },
        true);
    wchar_t text[64];
    double print = NsPerCall([&](unsigned i) { s_sink += swprintf(text, 64, L"%u %u %s", 70000 + i % 1000, i, L"Kel"); }, false);
    printf("TextEncode (id only)                 %7.1f ns/call\n", plain);
    printf("TextEncodeParams (id, number, text)  %7.1f ns/call\n", params);
    printf("swprintf of the same three fields    %7.1f ns/call (TextEncodeParams %.2fx)\n", print, params / print);

    // 1 MB of joined segments with numbers, literal texts, keys and nested strings.
    TArray<wchar_t> big;
    const wchar_t* nested = TextEncodeParams(20, TEXT_PARAM_CODED1, TextEncodeParams(30, TEXT_PARAM_NUM1, 5u, 0), 0);
    // Count is in two-byte units, so 1u << 19 of them make 1 MB; filling stops within 64 units of
    // that or just past it.
    for (unsigned i = 0; big.Count() < (BenchQuick() ? 1u << 15 : 1u << 19) - 64; ++i) {
        TextAppendParamsToBuffer(&big, 1000 + i, TEXT_PARAM_NUM1, i * 7919u, TEXT_PARAM_STR1, L"Orla [the] Bold",
                                 TEXT_PARAM_CODED1 + 1, nested, 0);
        if (!(i % 64))
            TextBufferRecycle();
    }
    // This end pointer holds only while big is left alone, since growth may move the storage.
    const wchar_t* term = big.Ptr() + big.Count();
    unsigned passes = 0;
    Clock::time_point start = Clock::now();
    double seconds;
    do {
        s_sink += (uintptr_t)CParser::Validate(big.Ptr(), term, false);
        ++passes;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5 && !BenchQuick());
    double words = (double)big.Count() * passes / seconds;
    printf("CParser::Validate (silent), %u words  %7.1f M words/s (%.0f MB/s)\n", big.Count(), words / 1e6,
           words * 2 / (1024.0 * 1024.0));
    printf("(%u)\n", (unsigned)(s_sink & 1));
    return 0;
}
