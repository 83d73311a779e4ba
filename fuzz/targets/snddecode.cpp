// Sound data as the decode tasks take it: the first byte chooses looping (bit
// 0) and the span length of the stream reads (the rest); the other bytes are
// the data, with or without a gapless header.  The data is decoded whole,
// with its drops, and read as a stream in spans; the PCM of both goes
// through a level filter whose levels must stay within 0 to 0.4.
#include "engine/sound/snddecode.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <string.h>

namespace {

SndMemDecode    s_whole;
SndStreamReader s_stream;
uint8_t         s_span[70000];

void CheckLevels(SndFilter* f) {
    for (uint32_t bound : {0u, 1u, 3u, 1000u}) {
        f->m_bound = bound;
        const float level = f->ReadLevel();
        ASSERT_TEXT(level >= 0.0f && level <= SND_LEVEL_MAX, "levels stay within 0 to 0.4");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20)
        return 0;
    Mp3Start();
    const bool looping = data[0] & 1;
    const uint32_t span = 1 + (uint32_t)(data[0] >> 1) * 521;  // 1 to 66,168 bytes
    const uint8_t* bytes = data + 1;
    const uint32_t count = (uint32_t)size - 1;

    SndMemDecodeOpen(&s_whole, bytes, count);
    unsigned steps = 0;
    while (SndMemDecodeWork(&s_whole))
        ASSERT_TEXT(++steps < 1000000, "whole decoding ends");
    ASSERT_TEXT(s_whole.pcm.Count() <= SND_DECODE_MAX_BYTES, "decoded data within its cap");
    SndFilter* filter = SndFilterCreate(0);
    SndWaveFormat format = s_whole.format;
    if (!format.samplesPerSec)
        format = SndWaveFormat{1, 2, 44100, 176400, 4, 16, 0};
    filter->Setup(&format, count, 50);
    filter->Process(s_whole.pcm.Ptr(), s_whole.pcm.Count());
    CheckLevels(filter);

    SndWaveFormat streamFormat;
    if (SndStreamOpen(&s_stream, bytes, count, looping, &streamFormat)) {
        ASSERT_TEXT(streamFormat.channels == 1 || streamFormat.channels == 2, "one or two channels");
        // A looping stream never ends by itself: read a few passes' worth.
        const uint64_t limit = (uint64_t)s_whole.pcm.Count() * 3 + 2 * MP3_PCM_BYTES;
        uint64_t total = 0;
        for (;;) {
            memset(s_span, 0xCD, span);
            const int more = SndStreamRead(&s_stream, s_span, span);
            filter->Process(s_span, span);
            total += span;
            if (!more) {
                ASSERT_TEXT(s_span[span - 1] != 0xCD, "an ended read is filled with silence");
                break;
            }
            if (total > limit)
                break;
        }
        CheckLevels(filter);
    }
    SndFilterChainRelease(filter);
    return 0;
}
