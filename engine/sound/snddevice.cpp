// The device base, the silent device and the registry of the other devices.
#include "engine/sound/sndint.h"
#include "engine/sound/sndfmod.h"
#include "engine/sound/ds/dsdevice.h"

#include "base/rtl/err.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

#include <atomic>

namespace {

// Provides a device that does nothing, a device that keeps time for sounds without playing them,
// and the lookup that picks a device for a kind. A silent sound is created with one reference,
// started by Play and then moved on only by Update, so a position query gives the cursor as of the
// last update. One critical section guards the sound list, the counts and the shared scratch
// buffer, because the decode thread and the main thread both call in. No buffer lock may be open
// at Shutdown.
class CDeviceNone final : public SndDeviceBase {};

// One silent sound: the buffer's length and a play cursor that moves with
// the layer's clock.
struct SilentSound {
    TLink<SilentSound> link;
    uint32_t      refCount;
    SndWaveFormat format;
    uint32_t      flags;
    uint32_t      playing;
    uint32_t      looping;
    uint32_t      length;
    uint32_t      position;
    uint32_t      lastMs;     // layer time the cursor was last moved to
    uint32_t      remainder;  // byte fraction carried, in 1/1000 bytes
};

// One scratch buffer serves every lock, so one lock may be open at a time.
bool s_bufferLocked;

// Tracks sounds without output, so that the whole layer runs with no sound
// hardware.  The play cursors advance at real speed on every device update:
// by the time since each sound was started or last moved, not by the frame
// time of the updates that happen to move the listener.
class CDeviceSilent final : public SndDeviceBase {
public:
    CDeviceSilent() : m_sounds(offsetof(SilentSound, link)) {}

    void AddRefSound(SndDeviceSound* sound) override {
        CCritSectLock lock(m_lock);
        ++Get(sound)->refCount;
    }
    SndDeviceSound* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes, const void*) override {
        SilentSound* s = new SilentSound;
        s->refCount = 1;
        s->format = format;
        s->flags = flags;
        s->playing = 0;
        s->looping = (flags & SND_LOOP_FLAGS) ? 1 : 0;
        s->length = bytes;
        s->position = 0;
        s->lastMs = 0;
        s->remainder = 0;
        CCritSectLock lock(m_lock);
        m_sounds.LinkTail(s);
        return reinterpret_cast<SndDeviceSound*>(s);
    }
    void Shutdown() override {
        CCritSectLock lock(m_lock);
        ASSERT(!s_bufferLocked);
        m_scratch.Free();
    }
    SndDeviceSound* CloneSound(SndDeviceSound* sound) override {
        // A clone is the same object with one more reference, so both handles share one cursor,
        // and playing either restarts it for both.
        AddRefSound(sound);
        return sound;
    }
    int GetPlayPosition(SndDeviceSound* sound, uint32_t* position) override {
        CCritSectLock lock(m_lock);
        if (position)
            *position = Get(sound)->position;
        return 1;
    }
    int Init() override {
        CCritSectLock lock(m_lock);
        m_scratch.SetCount(SILENT_SCRATCH_BYTES);
        return 1;
    }
    int Lock(SndDeviceSound*, uint32_t, uint32_t length, void** first, uint32_t* firstLength, void** second,
             uint32_t* secondLength) override {
        CCritSectLock lock(m_lock);
        ASSERT(!s_bufferLocked);
        s_bufferLocked = true;
        // Grows whenever the buffer would not be longer than the request: 4410000 bytes asked of
        // the initial 4410000 make it 4414096. The offset plays no part, since nothing written
        // here is copied to the sound.
        if (length >= m_scratch.Count())
            m_scratch.SetCount(length + 4096u);
        if (first)
            *first = m_scratch.Ptr();
        if (firstLength)
            *firstLength = length;
        if (second)
            *second = nullptr;
        if (secondLength)
            *secondLength = 0;
        return 1;
    }
    void Unlock(SndDeviceSound*, void*, uint32_t, void*, uint32_t) override {
        CCritSectLock lock(m_lock);
        ASSERT(s_bufferLocked);
        s_bufferLocked = false;
    }
    void Play(const SndPlayInfo&, const SndWaveFormat&, SndDeviceSound* sound) override {
        CCritSectLock lock(m_lock);
        SilentSound* s = Get(sound);
        s->position = 0;
        s->remainder = 0;
        s->playing = 1;
        // The cursor counts from here. Without this the first Update would add all the time since
        // the last move, or since clock zero for a new sound.
        s->lastMs = SndGetNow();
    }
    int IsPlaying(SndDeviceSound* sound) override {
        CCritSectLock lock(m_lock);
        return Get(sound)->playing;
    }
    void ReleaseSound(SndDeviceSound* sound) override {
        SilentSound* s = Get(sound);
        {
            CCritSectLock lock(m_lock);
            ASSERT(s->refCount);
            // The count falls and the sound leaves the list under one lock, so Update cannot meet
            // a sound that is about to be deleted.
            if (--s->refCount)
                return;
            s->link.Unlink();
        }
        delete s;
    }
    void EndLooping(SndDeviceSound* sound) override {
        CCritSectLock lock(m_lock);
        // The pass under way still plays out: Update stops the sound when the cursor next reaches
        // the length.
        Get(sound)->looping = 0;
    }
    void Update() override {
        const uint32_t now = SndGetNow();
        CCritSectLock lock(m_lock);
        for (SilentSound* s = m_sounds.Head(); s; s = m_sounds.Next(s)) {
            if (!s->playing)
                continue;
            const uint32_t elapsed = now - s->lastMs;
            s->lastMs = now;
            // At 176400 bytes per second, 7 ms make 1234800 thousandths: 1234 bytes now and 800
            // carried. The next 7 ms give 1235 bytes and carry 600, so short updates lose nothing
            // to rounding.
            const uint64_t milli = (uint64_t)elapsed * s->format.avgBytesPerSec + s->remainder;
            s->remainder = (uint32_t)(milli % 1000);
            const uint64_t pos = s->position + milli / 1000;
            if (pos < s->length) {
                s->position = (uint32_t)pos;
            } else if (s->looping) {
                // Modulo rather than one subtraction, as a long gap may span several passes: 2300
                // in a 1000-byte buffer becomes 300.
                s->position = (uint32_t)(pos % s->length);
            } else {
                s->playing = 0;
                s->position = s->length ? s->length - 1 : 0;
            }
        }
    }

private:
    static constexpr uint32_t SILENT_SCRATCH_BYTES = 4410000;

    static SilentSound* Get(SndDeviceSound* sound) {
        ASSERT(sound);
        return reinterpret_cast<SilentSound*>(sound);
    }

    CCritSect          m_lock;
    TArray<uint8_t>    m_scratch;
    TList<SilentSound> m_sounds;
};

CDeviceNone   s_deviceBase;
CDeviceSilent s_deviceSilent;
SndDevice*    s_registered[SND_DEVICE_KINDS];

}  // namespace

SndDevice* SndDeviceGetBase() { return &s_deviceBase; }

bool SndDeviceClaimReport() {
    static std::atomic<bool> s_claimed{false};
    // The exchange returns the old value in one atomic step, so of two threads racing here just
    // one sees false and gets true.
    return !s_claimed.exchange(true);
}
SndDevice* SndDeviceGetSilent() { return &s_deviceSilent; }

void SndDeviceRegister(uint32_t kind, SndDevice* device) {
    ASSERT(kind == SND_DEVICE_FMOD || kind == SND_DEVICE_DSOUND);
    if (kind < SND_DEVICE_KINDS)
        s_registered[kind] = device;
}

SndDevice* SndDeviceGetForKind(uint32_t kind) {
    switch (kind) {
    case SND_DEVICE_FMOD:
        // A null slot, whether never filled or unregistered, falls back to the built-in device.
        return s_registered[kind] ? s_registered[kind] : SndFmodGetDevice();
    case SND_DEVICE_DSOUND:
        return s_registered[kind] ? s_registered[kind] : DsGetDevice();
    case SND_DEVICE_SILENT:
        return &s_deviceSilent;
    default:
        return &s_deviceBase;
    }
}
