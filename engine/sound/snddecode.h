// Inside the sound layer: sound data to PCM, free of the device and the
// thread, so the decode tasks, the tests and the fuzzer share it.
//
// The data is outside data.  The gapless header's counts are clamped to what
// was decoded, decoding stops at SND_DECODE_MAX_BYTES of PCM, and a stream
// that loops without ever giving PCM ends instead of spinning.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/sound/mp3/mp3.h"

#include <stdint.h>

// Data that starts with "AMP" and is longer than the header carries the
// sample frames to drop at its start and its end (two 32-bit values).
constexpr uint32_t SND_GAPLESS_HEADER_BYTES = 11;
struct SndGapless {
    uint32_t startDrop;
    uint32_t endDrop;
};
SndGapless SndGaplessRead(const void* data, uint32_t bytes);

// Data up to this size is decoded into memory; larger data is streamed unless
// it loops with a gapless header (a stream cannot drop its ends seamlessly).
constexpr uint32_t SND_STREAM_MIN_BYTES = 0x40000;
bool SndShouldStream(const void* data, uint32_t bytes, uint32_t flags);

// A whole sound decoded into memory, one frame per step.
constexpr uint32_t SND_DECODE_STEP_BYTES = MP3_PCM_BYTES;
constexpr uint32_t SND_DECODE_MAX_BYTES = 0x4000000;  // 64 MB of PCM, some six minutes of stereo
struct SndMemDecode {
    Mp3Decoder      mp;
    TArray<uint8_t> pcm;
    SndGapless      gapless;
    SndWaveFormat   format;
};
// Opens the decoder over the whole data; false when it holds no frame (the
// sound then decodes to nothing).  `format` is the first frame's.
bool SndMemDecodeOpen(SndMemDecode* d, const void* data, uint32_t bytes);
// Decodes one frame; false once the data has ended, after the gapless drops.
bool SndMemDecodeWork(SndMemDecode* d);

// A stream read in spans of any length, restarting at its start when it
// loops.  Frames are decoded into a carry buffer first, so a span never has
// to hold a whole frame and a frame with another channel count still fits.
struct SndStreamReader {
    Mp3Decoder     mp;
    const uint8_t* data;
    uint32_t       bytes;
    uint32_t       looping;
    uint32_t       carryPos;
    uint32_t       carryBytes;
    uint32_t       pcmThisPass;  // bytes decoded since the last (re)open
    alignas(16) uint8_t carry[MP3_PCM_BYTES];
};
bool SndStreamOpen(SndStreamReader* r, const void* data, uint32_t bytes, bool looping, SndWaveFormat* format);
// Fills all `length` bytes of dest: data while there is some, silence after.
// Nonzero while the data goes on.
int  SndStreamRead(SndStreamReader* r, void* dest, uint32_t length);

// The level filter: follows the loudness of 16-bit data as it is decoded, one
// level (0 to 0.4) per millisecond of mono data, kept in a ring that the main
// thread reads in step with the sound's clock.  Process runs on the decode
// thread and ReadLevel on the main thread, without a lock: each side writes
// only its own index.  Filters chain; the chain's last filter holds the
// chain's reference.
constexpr float    SND_LEVEL_MAX = 0.4f;
constexpr uint32_t SND_LEVEL_RESET_INDEX = 200;
constexpr uint32_t SND_LEVEL_MIN_RING = 256;  // a reset reads from entry 200
class SndFilter : public CHandleObject {
public:
    ~SndFilter() override;
    // The read bound starts at `now` (the sound clock's ms), as if that long had passed.
    virtual void  Setup(const SndWaveFormat* format, uint32_t entries, uint32_t now);
    virtual float ReadLevel();
    virtual void  Process(const void* data, uint32_t bytes);
    virtual void  Reset();

    SndFilter* m_next = nullptr;
    uint32_t   m_bound = 0;  // entries a read may advance

    // For tests: the unread levels and the motion.
    uint32_t Unread() const;
    float    Level() const { return m_level; }
    float    Velocity() const { return m_velocity; }

private:
    SndWaveFormat     m_format = {};
    float*            m_ring = nullptr;
    uint32_t          m_ringSize = 0;
    volatile uint32_t m_read = SND_LEVEL_RESET_INDEX;
    volatile uint32_t m_write = 0;
    uint32_t          m_blockLength = 0;
    uint32_t          m_blockCount = 0;
    float             m_peak = 0.0f;
    float             m_level = 0.0f;
    float             m_velocity = 0.0f;
    volatile uint32_t m_hasData = 0;
};
SndFilter* SndFilterCreate(unsigned kind);  // kind 0, the level filter; one reference
void SndFilterChainProcess(SndFilter* chain, const void* data, uint32_t bytes);
void SndFilterChainReset(SndFilter* chain);
void SndFilterChainSetBound(SndFilter* chain, uint32_t bound);
void SndFilterChainAddRef(SndFilter* chain);
void SndFilterChainRelease(SndFilter* chain);
