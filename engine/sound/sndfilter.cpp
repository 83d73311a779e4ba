// The level filter: a slowly moving loudness level of a sound, one value per
// millisecond of mono data, for things that move in time with speech or music.
#include "engine/sound/snddecode.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"

namespace {

// A ring holds one level per millisecond; more than this (some 17 minutes)
// would only hold levels nobody reads.
constexpr uint32_t MAX_RING = 1u << 20;
constexpr float PEAK_SCALE = 0.9f / 32768.0f;
constexpr float MAX_RISE = 0.00009f;
constexpr float MAX_FALL = -0.00004f;

}  // namespace

SndFilter::~SndFilter() { MemFree(m_ring); }

void SndFilter::Setup(const SndWaveFormat* format, uint32_t entries, uint32_t now) {
    if (NEVER(!format))
        return;
    m_format = *format;
    entries = entries < SND_LEVEL_MIN_RING ? SND_LEVEL_MIN_RING : (entries > MAX_RING ? MAX_RING : entries);
    m_bound = now;
    Reset();
    // A second stream of a sound sets its shared filter up again on the
    // decode thread while the main thread reads the first one's levels: a
    // ring of the same size (the same data) is cleared, never freed under it.
    if (m_ring && m_ringSize == entries) {
        MemZero(m_ring, entries * sizeof(float));
    } else {
        MemFree(m_ring);
        m_ring = MEM_NEW_ZERO(float, entries);
        m_ringSize = entries;
    }
    m_write = 0;
    m_blockLength = format->samplesPerSec / 1000;
    m_blockCount = 0;
    m_peak = 0.0f;
}

void SndFilter::Reset() { m_read = SND_LEVEL_RESET_INDEX; }

void SndFilter::Process(const void* data, uint32_t bytes) {
    // Whole 16-bit values only: an odd last byte has no partner to pair with.
    const int16_t* values = static_cast<const int16_t*>(data);
    const uint32_t count = data ? bytes / 2 : 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (m_blockCount >= m_blockLength) {
            const float target = m_peak * PEAK_SCALE;
            float accel = (target - m_level) - m_velocity;
            accel = accel < MAX_FALL ? MAX_FALL : (accel > MAX_RISE ? MAX_RISE : accel);
            m_velocity += accel;
            m_level += m_velocity;
            if (m_level < 0.0f) {
                m_level = 0.0f;
                m_velocity = 0.0f;
            } else if (m_level > SND_LEVEL_MAX) {
                m_level = SND_LEVEL_MAX;
                m_velocity = 0.0f;
            }
            if (m_ring) {
                m_ring[m_write] = m_level;
                m_write = (m_write + 1) % m_ringSize;
            }
            m_blockCount = 0;
            m_peak = 0.0f;
        }
        int16_t v;
        MemCopy(&v, values + i, sizeof(v));  // the data need not be aligned
        const float a = v < 0 ? -(float)v : (float)v;
        if (a > m_peak)
            m_peak = a;
        ++m_blockCount;
    }
    m_hasData = 1;
}

float SndFilter::ReadLevel() {
    if (!m_bound || !m_hasData || !m_ring)
        return m_level;
    uint32_t read = m_read % m_ringSize;
    const uint32_t write = m_write;
    if (read == write)
        return 0.0f;
    const float level = m_ring[read];
    for (uint32_t step = 0; step < m_bound && read != write; ++step)
        read = (read + 1) % m_ringSize;
    m_read = read;
    return level;
}

uint32_t SndFilter::Unread() const {
    if (!m_ringSize)
        return 0;
    const uint32_t read = m_read % m_ringSize;
    return (m_write + m_ringSize - read) % m_ringSize;
}

SndFilter* SndFilterCreate(unsigned kind) {
    if (kind != 0) {
        ASSERT(0);
        return nullptr;
    }
    SndFilter* f = new SndFilter;
    f->AddRef();
    return f;
}

void SndFilterChainProcess(SndFilter* chain, const void* data, uint32_t bytes) {
    for (SndFilter* f = chain; f; f = f->m_next)
        f->Process(data, bytes);
}

void SndFilterChainReset(SndFilter* chain) {
    for (SndFilter* f = chain; f; f = f->m_next)
        f->Reset();
}

void SndFilterChainSetBound(SndFilter* chain, uint32_t bound) {
    for (SndFilter* f = chain; f; f = f->m_next)
        f->m_bound = bound;
}

static SndFilter* ChainLast(SndFilter* chain) {
    while (chain && chain->m_next)
        chain = chain->m_next;
    return chain;
}

void SndFilterChainAddRef(SndFilter* chain) {
    if (SndFilter* last = ChainLast(chain))
        last->AddRef();
}

void SndFilterChainRelease(SndFilter* chain) {
    if (SndFilter* last = ChainLast(chain)) {
        const long prevCount = last->RefCount();
        if (ALWAYS(prevCount))
            last->Release();
    }
}
