// Sound data to PCM: the gapless header, whole-sound decoding with its drops
// and streamed reading.
#include "engine/sound/snddecode.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/sound/sndapi.h"

namespace {

uint32_t ReadU32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

}  // namespace

SndGapless SndGaplessRead(const void* data, uint32_t bytes) {
    SndGapless g = {0, 0};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (p && bytes >= SND_GAPLESS_HEADER_BYTES && p[0] == 'A' && p[1] == 'M' && p[2] == 'P') {
        g.startDrop = ReadU32(p + 3);
        g.endDrop = ReadU32(p + 7);
    }
    return g;
}

bool SndShouldStream(const void* data, uint32_t bytes, uint32_t flags) {
    if (bytes <= SND_STREAM_MIN_BYTES)
        return false;
    if (flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)) {
        const SndGapless g = SndGaplessRead(data, bytes);
        if (g.startDrop || g.endDrop)
            return false;
    }
    return true;
}

bool SndMemDecodeOpen(SndMemDecode* d, const void* data, uint32_t bytes) {
    d->pcm.Clear();
    MemZero(&d->format, sizeof(d->format));
    d->gapless = SndGaplessRead(data, bytes);
    if (!Mp3Open(&d->mp, data, bytes, &d->format))
        return false;
    // Room for the whole sound as the first frame's size foretells it, so the
    // decode steps seldom move megabytes (a variable bitrate may need more).
    const Mp3Header& h = d->mp.header;
    const uint64_t frames = h.frameBytes ? bytes / h.frameBytes + 1 : 1;
    const uint64_t estimate = frames * h.granules * 576u * h.channels * 2u;
    d->pcm.SetCount(estimate < SND_DECODE_MAX_BYTES ? (unsigned)estimate : SND_DECODE_MAX_BYTES, 0);
    return true;
}

bool SndMemDecodeWork(SndMemDecode* d) {
    if (!d->mp.src)
        return false;  // never opened: nothing to decode
    const unsigned before = d->pcm.Count();
    int result = MP3_DECODE_END;
    if (before <= SND_DECODE_MAX_BYTES - SND_DECODE_STEP_BYTES) {
        // Doubling: the array's own steps are small for an array of megabytes.
        const unsigned need = before + SND_DECODE_STEP_BYTES;
        const unsigned doubled = d->pcm.Capacity() <= SND_DECODE_MAX_BYTES / 2 ? d->pcm.Capacity() * 2 : need;
        d->pcm.SetCount(need > d->pcm.Capacity() && doubled > need ? doubled : need, need);
        void* dst = d->pcm.Ptr() + before;
        uint32_t room = SND_DECODE_STEP_BYTES;
        result = Mp3Decode(&d->mp, &dst, &room);
        d->pcm.SetCount(before + (SND_DECODE_STEP_BYTES - room));
    } else {
        LogMsg(LOG_WARNING, "Sound: decoded data cut at %u bytes", SND_DECODE_MAX_BYTES);
    }
    if (result == MP3_DECODE_PCM || result == MP3_DECODE_SKIPPED)
        return true;

    // The end: drop the encoder's lead-in and tail, in whole sample frames.
    const uint64_t frameBytes = d->format.blockAlign ? d->format.blockAlign : 2;
    const uint64_t length = d->pcm.Count();
    const uint64_t start = (uint64_t)d->gapless.startDrop * frameBytes;
    const uint64_t drop = start + (uint64_t)d->gapless.endDrop * frameBytes;
    if (!drop)
        return false;
    if (drop >= length) {
        d->pcm.SetCount(0);
        return false;
    }
    MemMove(d->pcm.Ptr(), d->pcm.Ptr() + start, (size_t)(length - drop));
    d->pcm.SetCount((unsigned)(length - drop));
    return false;
}

bool SndStreamOpen(SndStreamReader* r, const void* data, uint32_t bytes, bool looping, SndWaveFormat* format) {
    r->data = static_cast<const uint8_t*>(data);
    r->bytes = bytes;
    r->looping = looping;
    r->carryPos = 0;
    r->carryBytes = 0;
    r->pcmThisPass = 0;
    return Mp3Open(&r->mp, data, bytes, format) != 0;
}

int SndStreamRead(SndStreamReader* r, void* dest, uint32_t length) {
    ASSERT(dest);
    uint8_t* out = static_cast<uint8_t*>(dest);
    if (!out)
        return 0;
    while (length) {
        if (r->carryPos < r->carryBytes) {
            const uint32_t n = r->carryBytes - r->carryPos < length ? r->carryBytes - r->carryPos : length;
            MemCopy(out, r->carry + r->carryPos, n);
            r->carryPos += n;
            out += n;
            length -= n;
            continue;
        }
        void* dst = r->carry;
        uint32_t room = sizeof(r->carry);
        const int result = r->mp.src ? Mp3Decode(&r->mp, &dst, &room) : MP3_DECODE_END;
        if (result == MP3_DECODE_PCM) {
            r->carryPos = 0;
            r->carryBytes = (uint32_t)sizeof(r->carry) - room;
            r->pcmThisPass += r->carryBytes;
            continue;
        }
        if (result == MP3_DECODE_SKIPPED)
            continue;
        // The end, or a frame that cannot be decoded: a loop starts over,
        // unless its whole last pass gave nothing.
        if (result == MP3_DECODE_END && r->looping && r->pcmThisPass &&
            Mp3Open(&r->mp, r->data, r->bytes, nullptr)) {
            r->pcmThisPass = 0;
            continue;
        }
        MemZero(out, length);
        return 0;
    }
    return 1;
}
