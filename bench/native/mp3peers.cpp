// Layer III decoding natively: our decoder (plain and SSE kernels) against
// libmpg123's generic and best decoders on the same stream, a decoder test
// fixture (128 kbps, 44.1 kHz joint stereo), as multiples of real time.  The
// decoders take turns, a tenth of a second of this thread's processor time
// each per round (a busy machine's wall clock counts the time others ran),
// so all see the same load; each figure is min/median/max over the rounds,
// and so is the ratio of ours (SSE) to each peer within a round.
#include "bench/benchfile.h"
#include "bench/benchtime.h"
#include "bench/native/threadtime.h"
#include "engine/sound/mp3/mp3int.h"

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#if __has_include(<mpg123.h>)
#include <mpg123.h>
#define HAVE_MPG123 1
#endif

namespace {

constexpr unsigned ROUNDS = 9;

// Seconds of audio decoded per second of processor time; decode() answers
// the bytes of PCM it made.
double RealTimes(const std::function<size_t()>& decode, double bytesPerSecond) {
    const double start = BenchThreadSeconds();
    double seconds, audio = 0;
    do {
        audio += (double)decode() / bytesPerSecond;
        seconds = BenchThreadSeconds() - start;
    } while (seconds < (BenchQuick() ? 0.0 : 0.1));
    return audio / seconds;
}

struct Figures {
    std::string name;
    std::vector<double> values;
};

void Report(const char* unit, Figures f) {
    std::sort(f.values.begin(), f.values.end());
    printf("%-28s %8.2f/%.2f/%.2f %s\n", f.name.c_str(), f.values.front(), f.values[f.values.size() / 2],
           f.values.back(), unit);
}

}  // namespace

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
    Mp3Open(&mp, stream.data(), (uint32_t)stream.size(), &format);
    const double bytesPerSecond = format.avgBytesPerSec;
    const unsigned features = Mp3GetCpuFeatures();
    auto ours = [&](unsigned bits) {
        return [&, bits] {
            Mp3SetCpuFeatures(bits);
            Mp3Open(&mp, stream.data(), (uint32_t)stream.size(), &format);
            void* dst = pcm;
            uint32_t room = sizeof(pcm);
            while (Mp3Decode(&mp, &dst, &room) != MP3_DECODE_END) {
            }
            return (size_t)(sizeof(pcm) - room);
        };
    };
    std::vector<std::function<size_t()>> decoders = {ours(features & ~MP3_CPU_SSE), ours(features | MP3_CPU_SSE)};
    std::vector<Figures> figures = {{"ours, plain kernels", {}}, {"ours, SSE kernels", {}}};
#ifdef HAVE_MPG123
    mpg123_init();
    std::vector<mpg123_handle*> handles;
    for (const char* decoder : {"generic", (const char*)nullptr}) {
        mpg123_handle* h = mpg123_new(decoder, nullptr);
        if (!h)
            continue;
        mpg123_param(h, MPG123_FLAGS, (long)MPG123_NO_GAPLESS | (long)MPG123_QUIET, 0);
        handles.push_back(h);
        figures.push_back({std::string("libmpg123 ") + (decoder ? decoder : mpg123_current_decoder(h)), {}});
        decoders.push_back([&, h] {
            mpg123_open_feed(h);
            mpg123_feed(h, stream.data(), stream.size());
            size_t got = 0, done = 0;
            int r;
            do {
                r = mpg123_read(h, pcm + got, sizeof(pcm) - got, &done);
                got += done;
            } while (r == MPG123_OK || r == MPG123_NEW_FORMAT);
            mpg123_close(h);
            return got;
        });
    }
#else
    printf("libmpg123 is not installed (tools/deps.sh bench): no comparison\n");
#endif
    std::vector<Figures> ratios;
    for (size_t d = 2; d < decoders.size(); ++d)
        ratios.push_back({"ours (SSE) : " + figures[d].name, {}});
    for (unsigned round = 0; round < (BenchQuick() ? 1u : ROUNDS); ++round) {
        for (size_t d = 0; d < decoders.size(); ++d)
            figures[d].values.push_back(RealTimes(decoders[d], bytesPerSecond));
        for (size_t d = 2; d < decoders.size(); ++d)
            ratios[d - 2].values.push_back(figures[1].values.back() / figures[d].values.back());
    }
    Mp3SetCpuFeatures(features);
    for (const Figures& f : figures)
        Report("x real time", f);
    for (const Figures& f : ratios)
        Report("(min/median/max; goal >= 0.7)", f);
#ifdef HAVE_MPG123
    for (mpg123_handle* h : handles)
        mpg123_delete(h);
    mpg123_exit();
#endif
    return 0;
}
