// The sound device: everything the layer plays goes through one of these.
// The device base stands for no device (every operation does nothing); the
// silent device tracks sounds without output; the software-mixing device
// (sndfmod.h) serves kind FMOD unless another device is registered for it.
//
// Volumes are hundredths of a decibel, never above 0; below -10000 acts as
// -10000.  The decode thread calls CreateSound, AddRefSound, ReleaseSound,
// Lock, Unlock, GetPlayPosition, EndLooping, SetVolume and HasFailed; a device
// makes those safe against the main thread's calls.
#pragma once

#include "engine/sound/sndapi.h"

#include <stdint.h>

// The Windows PCM wave format record, byte for byte (18 bytes).
#pragma pack(push, 1)
struct SndWaveFormat {
    uint16_t formatTag;  // 1: PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(SndWaveFormat) == 18, "the wave format record is 18 bytes");

// What a device reads of the sound being started.
struct SndPlayInfo {
    uint32_t flags = 0;
    int32_t  volumeOffset = 0;   // with SND_FLAG_VOLUME
    int32_t  volume = 0;         // the instance's own volume
    int32_t  currentVolume = 0;  // last given to the device
    float    pan = 0.0f;         // -1 left .. 1 right, with SND_FLAG_PAN
    float    pitch = 1.0f;       // with SND_FLAG_PITCH
    float    distanceScale = 0.0f;
    uint32_t duration = 0;       // ms, with SND_FLAG_TIMED
    Vec3     position = {0, 0, 0};
    uint32_t category = 0;       // with SND_FLAG_CATEGORY
};

constexpr uint32_t SND_LOOP_FLAGS = SND_FLAG_LOOPING | SND_FLAG_TIMED | SND_FLAG_STREAMING;

struct SndDeviceSound;  // a device's buffer and voice; opaque to the layer

// The listener's environment (reverb): 23 words, integers in hundredths of a
// decibel and floats, in this order.
struct SndEnvironment {
    int32_t roomEffect;
    int32_t roomEffectHF;
    int32_t roomEffectLF;
    float   roomRolloffFactor;
    float   decayTime;
    float   decayHFRatio;
    float   decayLFRatio;
    int32_t reflections;
    float   reflectionsDelay;
    float   reflectionsPan[3];
    float   echoTime;
    float   echoDepth;
    float   modulationTime;
    float   modulationDepth;
    int32_t reverb;
    float   reverbDelay;
    float   reverbPan[3];
    float   environmentDiffusion;
    float   airAbsorptionHF;
};
static_assert(sizeof(SndEnvironment) == 23 * 4, "the environment is 23 words");

// Occlusion and obstruction of one 3D sound: 12 words.
struct SndSoundEnvironment {
    int32_t direct;
    int32_t directHF;
    int32_t room;    // the category's environment send
    int32_t roomHF;  // the same value
    float   roomRolloffFactor;
    int32_t obstruction;
    float   unused;  // passed on unchanged, read by no device
    float   obstructionLFRatio;
    int32_t occlusion;
    float   occlusionLFRatio;
    int32_t exclusion;
    float   exclusionLFRatio;
};
static_assert(sizeof(SndSoundEnvironment) == 12 * 4, "the per-sound environment is 12 words");

constexpr int SND_VOLUME_SILENT = -10000;

class SndDevice {
public:
    virtual void            AddRefSound(SndDeviceSound* sound) = 0;
    virtual SndDeviceSound* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes,
                                        const void* data) = 0;
    virtual void            Shutdown() = 0;
    virtual SndDeviceSound* CloneSound(SndDeviceSound* sound) = 0;
    virtual int             HasFailed() = 0;
    virtual unsigned        GetHardwareBuffersUsed() = 0;
    virtual const char*     GetDeviceName() = 0;
    virtual unsigned        GetEaxLevel() = 0;
    virtual unsigned        GetHardware2dChannels() = 0;
    virtual unsigned        GetHardware3dChannels() = 0;
    virtual int             GetPlayPosition(SndDeviceSound* sound, uint32_t* position) = 0;
    virtual unsigned        GetSpeakerClass() = 0;
    virtual const char*     GetVendorName() = 0;
    virtual int             Init() = 0;
    // A writable view of `length` bytes from `offset`, in at most two spans
    // when the range passes the end of the buffer; the second pair may be null.
    virtual int             Lock(SndDeviceSound* sound, uint32_t offset, uint32_t length, void** first,
                                 uint32_t* firstLength, void** second, uint32_t* secondLength) = 0;
    virtual void            Play(const SndPlayInfo& info, const SndWaveFormat& format, SndDeviceSound* sound) = 0;
    virtual int             IsPlaying(SndDeviceSound* sound) = 0;
    virtual void            ReleaseSound(SndDeviceSound* sound) = 0;
    virtual void            SetMaxEaxLevel(unsigned level) = 0;
    virtual void            SetMaxHardwareBuffers(unsigned count) = 0;
    virtual void            SetForceStereo(bool on) = 0;  // takes effect at the next Init
    virtual void            Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultDistance) = 0;
    virtual void            ClearFailure() = 0;
    virtual void            EndLooping(SndDeviceSound* sound) = 0;
    virtual void            Update() = 0;  // at the end of every layer update
    virtual void            SetFrequency(SndDeviceSound* sound, uint32_t samplesPerSec) = 0;
    virtual void            SetListener(const Vec3& position, const Vec3& forward) = 0;
    virtual void            SetEnvironment(const SndEnvironment& environment) = 0;
    virtual void            SetPan(SndDeviceSound* sound, float pan) = 0;
    virtual void            Set3dPosition(SndDeviceSound* sound, const Vec3& position) = 0;
    virtual void            SetSoundEnvironment(SndDeviceSound* sound, const SndSoundEnvironment& environment) = 0;
    virtual void            SetVolume(SndDeviceSound* sound, int32_t volume) = 0;
    virtual void            Unlock(SndDeviceSound* sound, void* first, uint32_t firstLength, void* second,
                                   uint32_t secondLength) = 0;

protected:
    ~SndDevice() = default;  // devices are statics, never deleted through the interface
};

// No device: every operation does nothing and gives 0 or none.
class SndDeviceBase : public SndDevice {
public:
    void            AddRefSound(SndDeviceSound*) override {}
    SndDeviceSound* CreateSound(uint32_t, const SndWaveFormat&, uint32_t, const void*) override { return nullptr; }
    void            Shutdown() override {}
    SndDeviceSound* CloneSound(SndDeviceSound*) override { return nullptr; }
    int             HasFailed() override { return 0; }
    unsigned        GetHardwareBuffersUsed() override { return 0; }
    const char*     GetDeviceName() override { return "Unknown Device"; }
    unsigned        GetEaxLevel() override { return 0; }
    unsigned        GetHardware2dChannels() override { return 0; }
    unsigned        GetHardware3dChannels() override { return 0; }
    int             GetPlayPosition(SndDeviceSound*, uint32_t*) override { return 0; }
    unsigned        GetSpeakerClass() override { return 0; }
    const char*     GetVendorName() override { return "Unknown Vendor"; }
    int             Init() override { return 0; }
    int             Lock(SndDeviceSound*, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override { return 0; }
    void            Play(const SndPlayInfo&, const SndWaveFormat&, SndDeviceSound*) override {}
    int             IsPlaying(SndDeviceSound*) override { return 0; }
    void            ReleaseSound(SndDeviceSound*) override {}
    void            SetMaxEaxLevel(unsigned) override {}
    void            SetMaxHardwareBuffers(unsigned) override {}
    void            SetForceStereo(bool) override {}
    void            Set3dSettings(float, float, float, float) override {}
    void            ClearFailure() override {}
    void            EndLooping(SndDeviceSound*) override {}
    void            Update() override {}
    void            SetFrequency(SndDeviceSound*, uint32_t) override {}
    void            SetListener(const Vec3&, const Vec3&) override {}
    void            SetEnvironment(const SndEnvironment&) override {}
    void            SetPan(SndDeviceSound*, float) override {}
    void            Set3dPosition(SndDeviceSound*, const Vec3&) override {}
    void            SetSoundEnvironment(SndDeviceSound*, const SndSoundEnvironment&) override {}
    void            SetVolume(SndDeviceSound*, int32_t) override {}
    void            Unlock(SndDeviceSound*, void*, uint32_t, void*, uint32_t) override {}

protected:
    ~SndDeviceBase() = default;
};

// The device base and the silent device, statics of the program.
SndDevice* SndDeviceGetBase();
SndDevice* SndDeviceGetSilent();

// The device the layer opens for a kind (FMOD, DirectSound): the one
// registered for it, else the kind's own (the software-mixing device for
// FMOD, the DirectSound 8 device of ds/dsdevice.h).  Tests register their own device here; null unregisters.
void       SndDeviceRegister(uint32_t kind, SndDevice* device);
SndDevice* SndDeviceGetForKind(uint32_t kind);

// The devices write the report section "DirectSound Device Info" once per
// process, whichever starts first: true for the first caller only.
bool SndDeviceClaimReport();

// The layer's current device (the base when none is open).
SndDevice* SndGetDevice();
