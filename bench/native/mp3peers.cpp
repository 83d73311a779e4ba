// Layer III decoding natively: our decoder (plain and SSE windowing) against
// libmpg123's generic and best decoders on the same stream, a decoder test
// fixture (128 kbps, 44.1 kHz joint stereo), as multiples of real time.
#include "bench/benchfile.h"
#include "bench/benchtime.h"
#include "engine/sound/mp3/mp3int.h"

#include <stdio.h>
#include <string>
#include <vector>

#if __has_include(<mpg123.h>)
#include <mpg123.h>
#define HAVE_MPG123 1
#endif

static void Report(const char* name, double audioSeconds, double seconds) {
    printf("%-24s %8.1f x real time\n", name, audioSeconds / seconds);
}

int main() {
    const std::vector<uint8_t> stream = BenchReadFile("tests/sound/data/m1_sweep_js.mp3");
    if (stream.empty()) {
        printf("mp3peers: run from the top folder (tests/sound/data/m1_sweep_js.mp3)\n");
        return 1;
    }
    Mp3Start();
    static Mp3Decoder mp;
    static uint8_t pcm[1 << 20];
    SndWaveFormat format = {};
    uint32_t bytes = 0;
    const unsigned features = Mp3GetCpuFeatures();
    for (unsigned sse = 0; sse < 2; ++sse) {
        Mp3SetCpuFeatures(sse ? features | MP3_CPU_SSE : features & ~MP3_CPU_SSE);
        const double s = BenchSecondsPerCall([&](unsigned) {
            Mp3Open(&mp, stream.data(), (uint32_t)stream.size(), &format);
            void* dst = pcm;
            uint32_t room = sizeof(pcm);
            while (Mp3Decode(&mp, &dst, &room) != MP3_DECODE_END) {
            }
            bytes = (uint32_t)sizeof(pcm) - room;
        });
        Report(sse ? "ours, SSE windowing" : "ours, plain windowing", (double)bytes / format.avgBytesPerSec, s);
    }
#ifdef HAVE_MPG123
    mpg123_init();
    const char* decoders[] = {"generic", nullptr};
    for (const char* decoder : decoders) {
        mpg123_handle* h = mpg123_new(decoder, nullptr);
        if (!h)
            continue;
        mpg123_param(h, MPG123_FLAGS, (long)MPG123_NO_GAPLESS | (long)MPG123_QUIET, 0);
        size_t got = 0;
        const double s = BenchSecondsPerCall([&](unsigned) {
            mpg123_open_feed(h);
            mpg123_feed(h, stream.data(), stream.size());
            got = 0;
            size_t done = 0;
            int r;
            do {
                r = mpg123_read(h, pcm + got, sizeof(pcm) - got, &done);
                got += done;
            } while (r == MPG123_OK || r == MPG123_NEW_FORMAT);
            mpg123_close(h);
        });
        const std::string name = std::string("libmpg123 ") + (decoder ? decoder : mpg123_current_decoder(h));
        Report(name.c_str(), (double)got / format.avgBytesPerSec, s);
        mpg123_delete(h);
    }
    mpg123_exit();
#else
    printf("libmpg123 is not installed (tools/deps.sh bench): no comparison\n");
#endif
    return 0;
}
