// Sound: the per-frame update of a layer with nothing playing, and layer III
// decoding of a 128 kbps, 44.1 kHz joint-stereo stream (a decoder test
// fixture) as a multiple of real time, with the plain and the SSE windowing.
#include "bench/benchfile.h"
#include "bench/benchtime.h"
#include "base/rtl/file.h"
#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/sndapi.h"

#include <stdio.h>
#include <vector>

int main() {
    SndSetDeviceType(SND_DEVICE_NONE);
    SndInit(1);
    const double updateSeconds = BenchSecondsPerCall([](unsigned) { SndUpdate(); });
    printf("SndUpdate, empty layer:        %8.3f us   (goal <= 5 us)\n", updateSeconds * 1e6);
    SndDestroy();

    const std::vector<uint8_t> stream = BenchReadFile(VX_SOUND_FILES "/m1_sweep_js.mp3");
    if (stream.empty()) {
        printf("mp3: fixture m1_sweep_js.mp3 not found under %s\n", VX_SOUND_FILES);
        return 1;
    }
    Mp3Start();
    static Mp3Decoder mp;
    static uint8_t pcm[1 << 20];
    SndWaveFormat format = {};
    uint32_t pcmBytes = 0;
    auto decodeAll = [&](unsigned) {
        Mp3Open(&mp, stream.data(), (uint32_t)stream.size(), &format);
        void* dst = pcm;
        uint32_t room = sizeof(pcm);
        while (Mp3Decode(&mp, &dst, &room) != MP3_DECODE_END) {
        }
        pcmBytes = (uint32_t)sizeof(pcm) - room;
    };
    const unsigned features = Mp3GetCpuFeatures();
    const struct {
        const char* name;
        unsigned    bits;
    } kernels[] = {{"plain", features & ~MP3_CPU_SSE}, {"SSE", features | MP3_CPU_SSE}};
    for (const auto& k : kernels) {
        Mp3SetCpuFeatures(k.bits);
        const double seconds = BenchSecondsPerCall(decodeAll);
        const double audio = (double)pcmBytes / format.avgBytesPerSec;
        printf("mp3 128 kbps 44.1 kHz stereo, %-5s windowing: %7.1f x real time (%.3f s of audio in %.3f ms; goal >= 200 x)\n",
               k.name, audio / seconds, audio, seconds * 1e3);
    }
    Mp3SetCpuFeatures(features);
    return 0;
}
