// A sound device for the tests that keeps real buffers: every sound and
// clone is a record with its bytes, references, play state and cursor, so a
// test can see what the layer made, played, locked and released.  Safe
// against the decode thread.  The play cursors move only when a test sets
// them (or, with autoAdvance, at real speed on each layer update).
#pragma once

#include "base/rtl/oscrit.h"
#include "engine/sound/sndint.h"

#include <algorithm>
#include <memory>
#include <string.h>
#include <string>
#include <vector>

// Keeps sounds as TrackSound records in memory and hands out their addresses as the opaque device
// handles, which Get() casts back. A clone uses its master's samples but has its own references,
// play state and cursor. Releasing the last reference only adds the record to the freed list; it
// stays readable until the device is destroyed. The device calls that touch the records run under
// one critical section, while Update turns elapsed time into cursor movement.
struct TrackSound {
    // Writing through a lock on a clone therefore changes what its master holds too.
    std::shared_ptr<std::vector<uint8_t>> bytes;  // shared by clones
    SndWaveFormat format = {};
    uint32_t flags = 0;
    // A new record carries its creator's reference, so a single ReleaseSound without an
    // AddRefSound frees it.
    int      refs = 1;
    bool     clone = false;
    bool     playing = false;
    bool     looping = false;
    bool     endLooping = false;
    uint32_t position = 0;
    int      plays = 0;
    int      volume = 0;
    SndPlayInfo info;
    SndSoundEnvironment environment = {};
    int      environments = 0;  // SetSoundEnvironment calls
};

class SndTrackDevice final : public SndDeviceBase {
public:
    // This list owns the records, so a pointer a test holds stays valid after the release.
    std::vector<TrackSound*> sounds;  // every sound made, freed ones included
    std::vector<TrackSound*> freed;
    std::vector<std::pair<uint32_t, uint32_t>> locks;  // offset, length
    std::vector<int> volumes;                          // every SetVolume
    std::vector<SndEnvironment> listenerEnvironments;  // every SetEnvironment
    bool autoAdvance = false;
    bool failClone = false;
    unsigned hw2d = 0;
    unsigned hw3d = 0;

    // Walks the one owning list; the entries of freed are the same pointers and must not be
    // deleted a second time.
    ~SndTrackDevice() {
        for (TrackSound* s : sounds)
            delete s;
    }
    int Live() {
        CCritSectLock hold(m_lock);
        // Freed records are still counted in sounds: five made and two freed gives 3.
        return (int)(sounds.size() - freed.size());
    }
    std::vector<TrackSound*> Playing() {
        CCritSectLock hold(m_lock);
        std::vector<TrackSound*> out;
        for (TrackSound* s : sounds)
            if (s->refs > 0 && s->playing)
                out.push_back(s);
        return out;
    }
    TrackSound* Get(SndDeviceSound* s) { return reinterpret_cast<TrackSound*>(s); }

    int Init() override { return 1; }
    const char* GetDeviceName() override { return "Track Device"; }
    unsigned GetHardware2dChannels() override { return hw2d; }
    unsigned GetHardware3dChannels() override { return hw3d; }
    void AddRefSound(SndDeviceSound* s) override {
        CCritSectLock hold(m_lock);
        ++Get(s)->refs;
    }
    SndDeviceSound* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes, const void* data) override {
        CCritSectLock hold(m_lock);
        TrackSound* s = new TrackSound;
        // The vector starts zeroed, so a sound created without data holds zero bytes.
        s->bytes = std::make_shared<std::vector<uint8_t>>(bytes);
        if (data)
            memcpy(s->bytes->data(), data, bytes);
        s->format = format;
        s->flags = flags;
        s->looping = (flags & SND_LOOP_FLAGS) != 0;
        sounds.push_back(s);
        return reinterpret_cast<SndDeviceSound*>(s);
    }
    SndDeviceSound* CloneSound(SndDeviceSound* master) override {
        CCritSectLock hold(m_lock);
        if (failClone)
            return nullptr;
        TrackSound* m = Get(master);
        TrackSound* s = new TrackSound;
        s->bytes = m->bytes;
        s->format = m->format;
        s->flags = m->flags;
        // Takes the master's present state rather than its flags: after EndLooping on the master,
        // a new clone does not loop.
        s->looping = m->looping;
        s->clone = true;
        sounds.push_back(s);
        return reinterpret_cast<SndDeviceSound*>(s);
    }
    void ReleaseSound(SndDeviceSound* sound) override {
        CCritSectLock hold(m_lock);
        TrackSound* s = Get(sound);
        // A failed expectation does not stop the code. One release too many takes the count from 0
        // to -1, so the record is not listed as freed twice.
        EXPECT_GT(s->refs, 0);
        if (--s->refs == 0) {
            s->playing = false;
            freed.push_back(s);
        }
    }
    int GetPlayPosition(SndDeviceSound* sound, uint32_t* position) override {
        CCritSectLock hold(m_lock);
        *position = Get(sound)->position;
        return 1;
    }
    int Lock(SndDeviceSound* sound, uint32_t offset, uint32_t length, void** first, uint32_t* firstLength,
             void** second, uint32_t* secondLength) override {
        CCritSectLock hold(m_lock);
        std::vector<uint8_t>& b = *Get(sound)->bytes;
        EXPECT_LE(length, b.size());
        EXPECT_LT(offset, b.size());
        locks.emplace_back(offset, length);
        // Splits a range that runs past the end. With 100 bytes, offset 80 and length 50, the
        // first part is 20 bytes at 80 and the second is 30 bytes at the start.
        const uint32_t head = std::min<uint32_t>(length, (uint32_t)b.size() - offset);
        *first = b.data() + offset;
        *firstLength = head;
        if (second)
            *second = length > head ? b.data() : nullptr;
        if (secondLength)
            *secondLength = length - head;
        return 1;
    }
    void Play(const SndPlayInfo& info, const SndWaveFormat&, SndDeviceSound* sound) override {
        CCritSectLock hold(m_lock);
        TrackSound* s = Get(sound);
        s->playing = true;
        s->position = 0;
        s->volume = info.currentVolume;
        s->info = info;
        ++s->plays;
        // The mark is shared by the whole device. Without this, the next Update would also move
        // the new sound by the time that passed before it started.
        m_lastMs = SndGetNow();
    }
    int IsPlaying(SndDeviceSound* sound) override {
        CCritSectLock hold(m_lock);
        return Get(sound)->playing;
    }
    void EndLooping(SndDeviceSound* sound) override {
        CCritSectLock hold(m_lock);
        Get(sound)->looping = false;
        Get(sound)->endLooping = true;
    }
    void SetVolume(SndDeviceSound* sound, int32_t volume) override {
        CCritSectLock hold(m_lock);
        Get(sound)->volume = volume;
        volumes.push_back(volume);
    }
    void Update() override {
        const uint32_t now = SndGetNow();
        CCritSectLock hold(m_lock);
        const uint32_t elapsed = now - m_lastMs;
        // Moved even when autoAdvance is off, so switching it on later does not make the cursors
        // jump.
        m_lastMs = now;
        if (!autoAdvance)
            return;
        for (TrackSound* s : sounds) {
            if (s->refs <= 0 || !s->playing || s->bytes->empty())
                continue;
            // The product needs 64 bits: 30000 ms at 176400 bytes a second is over 5 billion
            // before the division. A position of 1100 in 1000 bytes becomes 100 when looping and
            // stops the sound otherwise.
            const uint64_t pos = s->position + (uint64_t)elapsed * s->format.avgBytesPerSec / 1000;
            if (pos < s->bytes->size())
                s->position = (uint32_t)pos;
            else if (s->looping)
                s->position = (uint32_t)(pos % s->bytes->size());
            else
                s->playing = false;
        }
    }
    void SetEnvironment(const SndEnvironment& environment) override {
        CCritSectLock hold(m_lock);
        listenerEnvironments.push_back(environment);
    }
    void SetSoundEnvironment(SndDeviceSound* sound, const SndSoundEnvironment& environment) override {
        CCritSectLock hold(m_lock);
        Get(sound)->environment = environment;
        ++Get(sound)->environments;
    }
    // Sets a sound's play cursor (under the device's lock).
    void SetPosition(TrackSound* s, uint32_t position) {
        CCritSectLock hold(m_lock);
        s->position = position;
    }
    void Stop(TrackSound* s) {
        CCritSectLock hold(m_lock);
        s->playing = false;
    }

private:
    CCritSect m_lock;
    uint32_t  m_lastMs = 0;
};
