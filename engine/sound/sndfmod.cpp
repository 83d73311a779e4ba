// The software-mixing device: the layer's sounds as kit sounds, each played
// on a kit channel.  A device sound shares its kit sound with its clones
// through a holder; the last clone to go releases the kit sound.  Kit errors
// of the per-channel setters are ignored: a channel that ended simply no
// longer takes changes.
#include "engine/sound/sndfmod.h"
#include "engine/sound/mix/mixkit.h"
#include "engine/sound/sndint.h"

#include "base/rtl/err.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <new>

namespace {

constexpr int      KIT_CHANNELS = 128;
// The kit's buffer is this many frames times the block count from DspBlocks. At 44.1 kHz, 4 blocks
// are about 93 ms of sound and 10 blocks about 232 ms.
constexpr unsigned DSP_BLOCK_FRAMES = 1024;
constexpr unsigned DEVICE_NAME_CHARS = 48;
constexpr int      DRIVER_NAME_CHARS = 128;
// Caps the level handed out, not the support found: a driver with EAX 4 gives s_eaxSupport 4 but
// s_eaxLevel 3 until SetMaxEaxLevel raises the cap and Init runs again.
constexpr unsigned EAX_LEVEL_DEFAULT_MAX = 3;
constexpr float    DISTANCE_FACTOR = 1.0f / 39.37f;  // the world is measured in inches
const char         PRIMARY_DRIVER[] = "Primary Sound Driver";

// The kit sound, shared by a sound and its clones.
class SoundHolder final : public CHandleObject {
public:
    ~SoundHolder() override;
    MixSound* m_sound = nullptr;
};

// What a SndDeviceSound pointer from this device really points to. Each one, original or clone,
// has its own channel and reverb paths and holds one reference to the shared holder.
class FmodSound final : public CHandleObject {
public:
    ~FmodSound() override;
    MixSound*   GetSound() const { return m_holder ? m_holder->m_sound : nullptr; }
    MixChannel* GetChannel() const { return m_channel; }

    SoundHolder* m_holder = nullptr;
    MixChannel*  m_channel = nullptr;
    // The last environment given, for the channels the sound plays on later.
    MixChannelReverb m_paths = {0, 0};
    bool             m_hasPaths = false;
};

// Held around every call through s_kit and around changes to a sound's channel and paths.
CCritSect    s_lock;
SndKit*      s_kitChoice;  // null: the mixer
// The kit in use now. It differs from s_kitChoice between SndFmodSetKit and the next Init.
SndKit*      s_kit = MixKitGet();
// Null while no system is open; the calls that need a system test it under the lock and do nothing
// without one.
MixSystem*   s_system;
int          s_failed;
unsigned     s_eaxSupport;
unsigned     s_eaxLevel;
unsigned     s_maxEaxLevel = EAX_LEVEL_DEFAULT_MAX;
int          s_numDrivers;
int          s_hw2d;
int          s_hw3d;
char         s_deviceName[DEVICE_NAME_CHARS] = "Unknown Device";
unsigned     s_speakerClass;
bool         s_forceStereo;
// Static storage starts as zeros, which is silence in 16-bit PCM.
uint8_t      s_silence[SND_FMOD_SILENCE_BYTES];  // never written: the kit copies sound data
// These two are multiplied by a sound's distance scale when it is played. With the default 600
// inches the sound gets a minimum distance of 90 and a maximum of 9000.
float        s_minFactor = 0.15f;
float        s_maxFactor = 15.0f;
float        s_defaultDistance = 600.0f;

SoundHolder::~SoundHolder() {
    // The holder is empty when CreateSound gives up before handing it the kit sound; there is then
    // nothing to release.
    if (m_sound) {
        CCritSectLock hold(s_lock);
        s_kit->SoundRelease(m_sound);
    }
}

FmodSound::~FmodSound() {
    // The channel is stopped before the holder is released, because that release may free the kit
    // sound the channel plays. The lock ends with this block, and the holder's destructor takes it
    // again for itself.
    if (m_channel) {
        CCritSectLock hold(s_lock);
        s_kit->ChannelStop(m_channel);
    }
    if (m_holder)
        m_holder->Release();
}

// Undoes the cast made by CreateSound and CloneSound, so the pointer must come from this device.
// Null stays null, which is why callers test the result.
FmodSound* Get(SndDeviceSound* sound) { return reinterpret_cast<FmodSound*>(sound); }

// Calls `call` with the sound's channel under the lock (the main thread may
// be playing the sound again while the decode thread asks); a sound whose
// play failed has no channel: nothing happens and the result is 0.
template <class Call> int WithChannel(SndDeviceSound* sound, Call call) {
    FmodSound* s = Get(sound);
    if (NEVER(!s))
        return 0;
    CCritSectLock hold(s_lock);
    return s->GetChannel() ? call(s->GetChannel()) : 0;
}

const char* EaxName(unsigned level) {
    static const char* const names[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
    return level < sizeof(names) / sizeof(names[0]) ? names[level] : "None";
}

unsigned SpeakerClass(int mode) {
    switch (mode) {
    case MIX_SPEAKER_SURROUND: return 2;
    case MIX_SPEAKER_5POINT1: return 3;
    case MIX_SPEAKER_7POINT1: return 4;
    default: return 0;
    }
}

// Blocks of the kit's mixing buffer ahead of the output: an emulated driver
// needs many, the fast-buffer option few, else fewer with better quality.
int DspBlocks(uint32_t driverCaps) {
    if (driverCaps & MIX_CAPS_EMULATED)
        return 10;
    if (SndGetVariable(SND_KEY_DEVICE_FASTBUF))
        return 4;
    // Quality 0 and 1 give 8 blocks, 2 gives 6, and 3 and above give 4.
    const int quality = SndGetQuality();
    return quality < 2 ? 8 : (quality == 2 ? 6 : 4);
}

// The primary driver's own device: the first other driver whose
// capabilities equal the primary's.
void FindPrimaryDevice() {
    // The primary driver's values are kept here while the loop goes on, so they are compared only
    // with drivers listed after it. Without a match the name and EAX values set by InitKit stay.
    uint32_t pCaps = 0;
    int pMin = 0, pMax = 0, pMode = MIX_SPEAKER_STEREO;
    for (int i = 0; i < s_numDrivers; ++i) {
        char name[DRIVER_NAME_CHARS] = {};
        if (s_kit->SystemGetDriverInfo(s_system, i, name, DRIVER_NAME_CHARS) != MIX_OK)
            continue;
        // Ends the name even if the kit filled the whole buffer, so that StrCmp cannot run past
        // it.
        name[DRIVER_NAME_CHARS - 1] = 0;
        uint32_t caps = 0;
        int minF = 0, maxF = 0, mode = 0;
        if (!StrCmp(name, PRIMARY_DRIVER)) {
            s_kit->SystemGetDriverCaps(s_system, i, &pCaps, &pMin, &pMax, &pMode);
            continue;
        }
        if (s_kit->SystemGetDriverCaps(s_system, i, &caps, &minF, &maxF, &mode) != MIX_OK)
            continue;
        if (caps == pCaps && minF == pMin && maxF == pMax && mode == pMode) {
            StrCopy(s_deviceName, name, DEVICE_NAME_CHARS);
            // Tested from the highest level down, since a driver may set several of these bits.
            // The level is then the smaller of support and cap.
            s_eaxSupport = (caps & MIX_CAPS_EAX4) ? 4 : (caps & MIX_CAPS_EAX3) ? 3 : (caps & MIX_CAPS_EAX2) ? 2 : 0;
            s_eaxLevel = s_eaxSupport < s_maxEaxLevel ? s_eaxSupport : s_maxEaxLevel;
            return;
        }
    }
}

bool InitKit() {
    // Tested before anything is torn down: without a window a system that is already open stays as
    // it is.
    if (!SndGetWindow())
        return false;
    // The old system goes through the kit that made it, so this must come before s_kit takes the
    // new choice.
    if (s_system) {
        s_kit->SystemRelease(s_system);
        s_system = nullptr;
    }
    s_kit = s_kitChoice ? s_kitChoice : MixKitGet();
    if (s_kit->SystemCreate(&s_system) != MIX_OK || !s_system) {
        s_system = nullptr;
        return false;
    }
    // Back to the unknown state first, so that a second Init that finds no matching driver does
    // not report the device of the one before.
    StrCopy(s_deviceName, "Unknown Device", DEVICE_NAME_CHARS);
    s_eaxSupport = 0;
    s_eaxLevel = 0;
    s_numDrivers = 0;
    s_kit->SystemGetNumDrivers(s_system, &s_numDrivers);
    FindPrimaryDevice();

    // From here to SystemInit the system is only configured; channel count, speaker mode, buffer
    // size and output are all chosen before it opens. Driver 0 supplies the capabilities for these
    // choices.
    if (s_kit->SystemSetSoftwareChannels(s_system, KIT_CHANNELS) != MIX_OK)
        return false;
    uint32_t caps0 = 0;
    int speakerMode = MIX_SPEAKER_STEREO;
    if (s_kit->SystemGetDriverCaps(s_system, 0, &caps0, nullptr, nullptr, &speakerMode) != MIX_OK)
        return false;
    s_speakerClass = SpeakerClass(speakerMode);
    s_kit->SystemSetSpeakerMode(s_system, s_forceStereo ? MIX_SPEAKER_STEREO : speakerMode);
    s_kit->SystemSetDspBufferSize(s_system, DSP_BLOCK_FRAMES, DspBlocks(caps0));
    // WinMM replaces the block count set just above with 10, while ASIO keeps it. With both
    // variables set, WinMM wins.
    if (SndGetVariable(SND_KEY_DEVICE_WINMM)) {
        s_kit->SystemSetOutput(s_system, MIX_OUTPUT_WINMM);
        s_kit->SystemSetDspBufferSize(s_system, DSP_BLOCK_FRAMES, 10);
    } else if (SndGetVariable(SND_KEY_DEVICE_ASIO)) {
        s_kit->SystemSetOutput(s_system, MIX_OUTPUT_ASIO);
    }
    // DirectSound output cooperates with the game's window, not whichever
    // window happens to be in front.
    if (s_kit->SystemInit(s_system, KIT_CHANNELS, MIX_INIT_NORMAL, SndGetWindow()) != MIX_OK)
        return false;
    if (s_kit->SystemGetHardwareChannels(s_system, &s_hw2d, &s_hw3d, nullptr) != MIX_OK)
        return false;

    if (SndDeviceClaimReport()) {
        char text[256];
        StrPrintf(text, sizeof(text), "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
                  s_hw3d, s_hw2d, EaxName(s_eaxSupport), s_numDrivers);
        ErrReportSection("DirectSound Device Info", text);
    }
    return true;
}

class CDeviceFmod final : public SndDevice {
public:
    void AddRefSound(SndDeviceSound* sound) override {
        if (ALWAYS(sound))
            Get(sound)->AddRef();
    }

    // Returns a sound with one reference, owned by the caller, or null on failure. The kit sound
    // belongs to the holder, the holder to the sound, and no channel exists until Play.
    SndDeviceSound* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes,
                                const void* data) override {
        uint32_t mode = MIX_MODE_MEMORY | MIX_MODE_RAW | MIX_MODE_SOFTWARE | MIX_MODE_2D;
        mode |= (flags & SND_LOOP_FLAGS) ? MIX_MODE_LOOP_NORMAL : MIX_MODE_LOOP_OFF;
        // A stereo sound cannot be placed in the world: it plays flat.
        if ((flags & SND_FLAG_3D) && format.channels == 1)
            mode = (mode & ~MIX_MODE_2D) | MIX_MODE_3D | MIX_MODE_3D_WORLD;
        MixSoundInfo info = {};
        info.size = sizeof(info);
        info.length = bytes;
        info.channels = format.channels;
        info.defaultFrequency = (int)format.samplesPerSec;
        info.format = MIX_FORMAT_PCM16;
        // Without data the sound starts as silence of the wanted length, and its contents can be
        // written later through Lock and Unlock.
        if (!data) {
            if (bytes > sizeof(s_silence)) {
                LogMsg(LOG_WARNING, "Sound of %u bytes without data refused", bytes);
                return nullptr;
            }
            data = s_silence;  // the kit copies it
        }
        MixSound* kitSound = nullptr;
        {
            // The lock covers only the kit call; the objects are allocated after it is let go.
            CCritSectLock hold(s_lock);
            if (!s_system || s_kit->SystemCreateSound(s_system, data, mode, &info, &kitSound) != MIX_OK || !kitSound)
                return nullptr;
        }
        SoundHolder* holder = new (std::nothrow) SoundHolder;
        FmodSound* sound = new (std::nothrow) FmodSound;
        // Either allocation may have failed, and deleting null does nothing. The holder does not
        // know the kit sound yet, so its destructor leaves it alone and it is released here
        // exactly once.
        if (!holder || !sound) {
            delete holder;
            delete sound;
            CCritSectLock hold(s_lock);
            s_kit->SoundRelease(kitSound);
            return nullptr;
        }
        // From here the holder owns the kit sound. The first AddRef is the new sound's hold on the
        // holder, the second one the caller's hold on the sound.
        holder->m_sound = kitSound;
        holder->AddRef();
        sound->m_holder = holder;
        sound->AddRef();
        return reinterpret_cast<SndDeviceSound*>(sound);
    }

    void Shutdown() override {
        CCritSectLock hold(s_lock);
        if (s_system) {
            s_kit->SystemRelease(s_system);
            s_system = nullptr;
        }
    }

    // The clone adds a reference to the same holder, so no sound data is copied. It starts without
    // a channel and without reverb paths: those of the source are not taken over.
    SndDeviceSound* CloneSound(SndDeviceSound* sound) override {
        FmodSound* s = Get(sound);
        if (NEVER(!s) || !s->m_holder)
            return nullptr;
        FmodSound* clone = new (std::nothrow) FmodSound;
        if (!clone)
            return nullptr;
        clone->m_holder = s->m_holder;
        clone->m_holder->AddRef();
        clone->AddRef();
        return reinterpret_cast<SndDeviceSound*>(clone);
    }

    int             HasFailed() override { return s_failed; }
    unsigned        GetHardwareBuffersUsed() override { return 0; }
    const char*     GetDeviceName() override { return s_deviceName; }
    unsigned        GetEaxLevel() override { return s_eaxLevel; }
    unsigned        GetHardware2dChannels() override { return (unsigned)s_hw2d; }
    unsigned        GetHardware3dChannels() override { return (unsigned)s_hw3d; }
    unsigned        GetSpeakerClass() override { return s_speakerClass; }
    const char*     GetVendorName() override { return "Unknown Vendor"; }

    // Returns 1 and writes the byte offset only if the kit answers; otherwise the result is 0 and
    // *position is unchanged.
    int GetPlayPosition(SndDeviceSound* sound, uint32_t* position) override {
        return WithChannel(sound, [&](MixChannel* channel) {
            uint32_t bytes = 0;
            if (s_kit->ChannelGetPosition(channel, &bytes) != MIX_OK)
                return 0;
            if (position)
                *position = bytes;
            return 1;
        });
    }

    int Init() override {
        CCritSectLock hold(s_lock);
        if (InitKit())
            return 1;
        LogMsg(LOG_WARNING, "Unable to initialize FMod.");
        return 0;
    }

    // The device lock is held only for the call, not until Unlock.
    int Lock(SndDeviceSound* sound, uint32_t offset, uint32_t length, void** first, uint32_t* firstLength,
             void** second, uint32_t* secondLength) override {
        FmodSound* s = Get(sound);
        ASSERT(s && s->GetSound());
        if (!s || !s->GetSound())
            return 0;
        CCritSectLock hold(s_lock);
        // The kit wants both pointers before both lengths, unlike this method's own parameters,
        // which alternate. Unlock reorders its arguments in the same way.
        return s_kit->SoundLock(s->GetSound(), offset, length, first, second, firstLength, secondLength) == MIX_OK;
    }

    // Starts the channel paused, applies volume, loop, pan, pitch, position and reverb, and
    // unpauses last, so that nothing is heard with settings half made. Returns without playing
    // when there is no system or the kit gives no channel.
    void Play(const SndPlayInfo& info, const SndWaveFormat& format, SndDeviceSound* sound) override {
        FmodSound* s = Get(sound);
        ASSERT(s && s->GetSound());
        if (!s || !s->GetSound())
            return;
        MixChannel* channel = nullptr;
        {
            CCritSectLock hold(s_lock);
            if (!s_system)
                return;
            // The pointer is cleared at once, so that if the new play fails the sound has no
            // channel rather than a stopped one.
            if (s->m_channel) {  // played again: the old channel goes
                s_kit->ChannelStop(s->m_channel);
                s->m_channel = nullptr;
            }
            if (s_kit->SystemPlaySound(s_system, MIX_CHANNEL_FREE, s->GetSound(), true, &channel) != MIX_OK ||
                !channel)
                return;
            s->m_channel = channel;
        }
        // Called between the two locked blocks because SetVolume takes the lock itself through
        // WithChannel.
        SetVolume(sound, info.currentVolume);  // the sound's whole volume, not only its own part
        CCritSectLock hold(s_lock);
        // A count of -1 repeats without end. Streams get it too, so playback goes round their
        // buffer until it is stopped or EndLooping sets the count to 0.
        if (info.flags & (SND_FLAG_LOOPING | SND_FLAG_STREAMING))
            s_kit->ChannelSetLoopCount(channel, -1);
        if (info.flags & SND_FLAG_PAN)
            s_kit->ChannelSetPan(channel, info.pan);
        // Pitch is a factor on the format's rate: 22050 Hz at pitch 1.5 plays at 33075 Hz.
        if (info.flags & SND_FLAG_PITCH)
            s_kit->ChannelSetFrequency(channel, (float)format.samplesPerSec * info.pitch);
        if ((info.flags & SND_FLAG_3D) && !s_failed) {
            // A sound with its own distance scale uses that in place of the default: a scale of
            // 200 gives 30 and 3000 with the starting factors.
            const float scale = (info.flags & SND_FLAG_DISTANCE) ? info.distanceScale : s_defaultDistance;
            s_kit->ChannelSet3dMinMaxDistance(channel, s_minFactor * scale, s_maxFactor * scale);
            const Vec3 still = {0, 0, 0};
            s_kit->ChannelSet3dAttributes(channel, &info.position, &still);
        }
        // The new channel knows nothing of an environment given earlier, so the paths kept by
        // SetSoundEnvironment are handed over here.
        if (s->m_hasPaths && (info.flags & SND_FLAG_3D))
            s_kit->ChannelSetReverbProperties(channel, &s->m_paths);
        s_kit->ChannelSetPaused(channel, false);
    }

    int IsPlaying(SndDeviceSound* sound) override {
        return WithChannel(sound, [](MixChannel* channel) {
            // Starts as false, so a kit call that fails without writing an answer counts as not
            // playing.
            bool playing = false;
            s_kit->ChannelIsPlaying(channel, &playing);
            return (int)playing;
        });
    }

    // The last reference deletes the sound (stopping its channel), and the
    // last sound of a holder releases the kit sound.  Both happen in the
    // destructors: a look at the count before the release would let two
    // threads releasing at once each see the other's reference and leak the
    // kit sound.
    void ReleaseSound(SndDeviceSound* sound) override {
        FmodSound* s = Get(sound);
        if (ALWAYS(s))
            s->Release();
    }

    void SetMaxEaxLevel(unsigned level) override { s_maxEaxLevel = level; }
    void SetMaxHardwareBuffers(unsigned) override {}
    void SetForceStereo(bool on) override { s_forceStereo = on; }

    // The distance values are kept for later calls of Play; channels already playing keep theirs.
    // The rolloff goes straight to the open system and is not stored, so it has to be given again
    // after each Init.
    void Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultDistance) override {
        CCritSectLock hold(s_lock);
        s_minFactor = minFactor;
        s_maxFactor = maxFactor;
        s_defaultDistance = defaultDistance;
        if (s_system)
            s_kit->SystemSet3dSettings(s_system, 1.0f, DISTANCE_FACTOR, rolloff);
    }

    void ClearFailure() override { s_failed = 0; }

    // Takes away the endless repeat without stopping the channel, so the sound plays on to the end
    // of its data.
    void EndLooping(SndDeviceSound* sound) override {
        WithChannel(sound, [](MixChannel* channel) { return (int)s_kit->ChannelSetLoopCount(channel, 0); });
    }

    void Update() override {
        CCritSectLock hold(s_lock);
        if (s_system)
            s_kit->SystemUpdate(s_system);
    }

    // Takes the rate itself in samples per second, not a pitch factor as Play does.
    void SetFrequency(SndDeviceSound* sound, uint32_t samplesPerSec) override {
        WithChannel(sound, [&](MixChannel* channel) {
            return (int)s_kit->ChannelSetFrequency(channel, (float)samplesPerSec);
        });
    }

    void SetListener(const Vec3& position, const Vec3& forward) override {
        CCritSectLock hold(s_lock);
        if (!s_system)
            return;
        // Listener and sounds are both given zero velocity, so movement causes no Doppler shift.
        const Vec3 still = {0, 0, 0};
        const Vec3 up = {0, 0, -1};
        s_kit->SystemSet3dListener(s_system, 0, &position, &still, &forward, &up);
    }

    // The mixer's own room reverb stands in for the EAX listener.
    void SetEnvironment(const SndEnvironment& e) override {
        // Only the words copied below reach the mixer; the low-frequency, echo, modulation, pan
        // and air absorption words of the environment are not passed on. The record is filled
        // before the lock is taken, to hold it briefly.
        MixReverb r = {};
        r.room = e.roomEffect;
        r.roomHF = e.roomEffectHF;
        r.roomRolloffFactor = e.roomRolloffFactor;
        r.decayTime = e.decayTime;
        r.decayHFRatio = e.decayHFRatio;
        r.reflections = e.reflections;
        r.reflectionsDelay = e.reflectionsDelay;
        r.reverb = e.reverb;
        r.reverbDelay = e.reverbDelay;
        r.diffusion = e.environmentDiffusion;
        CCritSectLock hold(s_lock);
        if (s_system)
            s_kit->SystemSetReverbProperties(s_system, &r);
    }

    void SetPan(SndDeviceSound* sound, float pan) override {
        WithChannel(sound, [&](MixChannel* channel) { return (int)s_kit->ChannelSetPan(channel, pan); });
    }

    void Set3dPosition(SndDeviceSound* sound, const Vec3& position) override {
        const Vec3 still = {0, 0, 0};
        WithChannel(sound, [&](MixChannel* channel) {
            return (int)s_kit->ChannelSet3dAttributes(channel, &position, &still);
        });
    }

    // Obstruction and occlusion lower the direct path; occlusion lowers the
    // room send by half as much again, and exclusion the room send alone
    // (the ratios of the EAX buffer properties).
    void SetSoundEnvironment(SndDeviceSound* sound, const SndSoundEnvironment& e) override {
        FmodSound* s = Get(sound);
        if (NEVER(!s))
            return;
        // Summed in 64 bits so that large values cannot overflow before the clamp. With direct and
        // room 0, obstruction -600, occlusion -400 and exclusion -100, direct becomes -1000 and
        // room -600 - 100 = -700.
        const int64_t direct = (int64_t)e.direct + e.obstruction + e.occlusion;
        const int64_t room = (int64_t)e.room + (int64_t)e.occlusion * 3 / 2 + e.exclusion;
        CCritSectLock hold(s_lock);
        s->m_paths.direct = direct < SND_VOLUME_SILENT ? SND_VOLUME_SILENT : (int32_t)direct;
        s->m_paths.room = room < SND_VOLUME_SILENT ? SND_VOLUME_SILENT : (int32_t)room;
        // Kept even when no channel exists yet, for Play to apply. The paths are written under the
        // lock because Play may read them on another thread.
        s->m_hasPaths = true;
        if (s->GetChannel())
            s_kit->ChannelSetReverbProperties(s->GetChannel(), &s->m_paths);
    }

    void SetVolume(SndDeviceSound* sound, int32_t volume) override {
        // The volume is in hundredths of a decibel: anything above 0 becomes full volume, and
        // anything below SND_VOLUME_SILENT is raised to it before the conversion to linear.
        const int32_t v = volume > 0 ? 0 : (volume < SND_VOLUME_SILENT ? SND_VOLUME_SILENT : volume);
        const float linear = SndCentibelsToLinear(v);
        WithChannel(sound, [&](MixChannel* channel) { return (int)s_kit->ChannelSetVolume(channel, linear); });
    }

    void Unlock(SndDeviceSound* sound, void* first, uint32_t firstLength, void* second,
                uint32_t secondLength) override {
        FmodSound* s = Get(sound);
        ASSERT(s && s->GetSound());
        if (!s || !s->GetSound())
            return;
        CCritSectLock hold(s_lock);
        s_kit->SoundUnlock(s->GetSound(), first, second, firstLength, secondLength);
    }
};

// Has no fields of its own; the device's state is in the statics above, so there can be only one
// such device.
CDeviceFmod s_device;

}  // namespace

SndDevice* SndFmodGetDevice() { return &s_device; }

// Only notes the choice. s_kit must not change here, because the open system still has to be used
// and released through the kit that created it; InitKit makes the switch.
void SndFmodSetKit(SndKit* kit) {
    CCritSectLock hold(s_lock);
    s_kitChoice = kit;
}
