// Layer III streams from arbitrary bytes: the first byte chooses the room
// offered per call (sometimes less than a frame), the rest is the stream.
// The stream is decoded to its end twice, with the SSE and the plain
// windowing: both passes must give the same results, frame for frame, and
// samples within one step of each other.
#include "engine/sound/mp3/mp3int.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

Mp3Decoder s_first, s_second;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20)
        return 0;
    Mp3Start();
    const uint32_t room = data[0] < 16 ? 1000u + data[0] * 100u : MP3_PCM_BYTES;
    const uint8_t* stream = data + 1;
    const uint32_t bytes = (uint32_t)size - 1;
    SndWaveFormat format;
    const int opened = Mp3Open(&s_first, stream, bytes, &format);
    ASSERT_TEXT(opened == Mp3Open(&s_second, stream, bytes, nullptr), "both opens agree");
    if (!opened)
        return 0;
    ASSERT_TEXT(format.channels == 1 || format.channels == 2, "one or two channels");
    const unsigned features = Mp3GetCpuFeatures();
    for (unsigned calls = 0; calls < 100000; ++calls) {
        alignas(16) int16_t a[MP3_PCM_BYTES / 2], b[MP3_PCM_BYTES / 2];
        void* pa = a;
        void* pb = b;
        uint32_t ra = room, rb = room;
        Mp3SetCpuFeatures(features | MP3_CPU_SSE);
        const int first = Mp3Decode(&s_first, &pa, &ra);
        Mp3SetCpuFeatures(features & ~MP3_CPU_SSE);
        const int second = Mp3Decode(&s_second, &pb, &rb);
        Mp3SetCpuFeatures(features);
        ASSERT_TEXT(first == second, "both passes give the same results");
        ASSERT_TEXT(first >= MP3_DECODE_NO_ROOM && first <= MP3_DECODE_SKIPPED, "a known result");
        if (first == MP3_DECODE_END)
            break;
        ASSERT_TEXT(ra == rb, "both passes write as much");
        const uint32_t written = room - ra;
        ASSERT_TEXT(first == MP3_DECODE_PCM ? written > 0 && written <= MP3_PCM_BYTES : written == 0,
                    "PCM only with its result");
        for (uint32_t i = 0; i < written / 2; ++i)
            ASSERT_TEXT(abs(a[i] - b[i]) <= 1, "the kernels agree");
    }
    return 0;
}
