// The mixer kit: the sound system the software-mixing device is written
// against.  One system object mixes every channel in software into a stream
// for its output (DirectSound, the Windows multimedia wave output, or a
// capture that renders only when asked, on a virtual clock), laid out for the
// speaker mode asked: when the output takes fewer channels than the mode has,
// the mix is laid out for the speakers the output has.  A room reverb, off
// until asked, is added to the mix from each 3D channel's send.
//
// The kit is an interface so the device can run against a recording kit in
// tests; MixKitGet gives the real mixer.  Every operation gives MIX_OK or an
// error; a channel handle stays valid only while its channel plays the sound
// it was given for: afterwards every operation on it gives
// MIX_ERR_INVALID_HANDLE and touches nothing.  Sound data is copied at
// creation; a format the mixer cannot play (not 16-bit PCM, not one or two
// channels, a rate outside 100..200000 Hz, a length that is not whole frames)
// is refused.
#pragma once

#include "base/rtl/math.h"

#include <stdint.h>

struct MixSystem;
struct MixSound;
struct MixChannel;

enum MixResult : int {
    MIX_OK = 0,
    MIX_ERR_INVALID_PARAM,
    MIX_ERR_INVALID_HANDLE,
    MIX_ERR_NOT_READY,      // the system is not (or already) initialised
    MIX_ERR_OUTPUT_INIT,    // the output could not be opened
    MIX_ERR_NO_DRIVER,      // the output has no driver (ASIO)
    MIX_ERR_FORMAT,
    MIX_ERR_MEMORY,
    MIX_ERR_NO_CHANNEL,     // every channel is busy
};

// Sound modes.
enum : uint32_t {
    MIX_MODE_LOOP_OFF    = 0x00000001,
    MIX_MODE_LOOP_NORMAL = 0x00000002,
    MIX_MODE_2D          = 0x00000008,
    MIX_MODE_3D          = 0x00000010,
    MIX_MODE_SOFTWARE    = 0x00000040,
    MIX_MODE_RAW         = 0x00000800,
    MIX_MODE_MEMORY      = 0x00001000,
    MIX_MODE_3D_WORLD    = 0x00080000,  // positions are in world space
};

// Driver capability bits.
enum : uint32_t {
    MIX_CAPS_EMULATED = 0x002,
    MIX_CAPS_EAX2     = 0x100,
    MIX_CAPS_EAX3     = 0x200,
    MIX_CAPS_EAX4     = 0x400,
};

// Speaker modes.
enum : int {
    MIX_SPEAKER_RAW = 0,
    MIX_SPEAKER_MONO = 1,
    MIX_SPEAKER_STEREO = 2,
    MIX_SPEAKER_QUAD = 3,
    MIX_SPEAKER_SURROUND = 4,   // five speakers
    MIX_SPEAKER_5POINT1 = 5,
    MIX_SPEAKER_7POINT1 = 6,
};

// Outputs.  Automatic takes the capture when MixKitSetCapture asked for it,
// else DirectSound.
enum : int {
    MIX_OUTPUT_AUTO = 0,
    MIX_OUTPUT_NONE = 1,
    MIX_OUTPUT_DSOUND = 6,
    MIX_OUTPUT_WINMM = 7,
    MIX_OUTPUT_ASIO = 10,
    MIX_OUTPUT_CAPTURE = 100,
};

constexpr int      MIX_CHANNEL_FREE = -1;   // PlaySound: any free channel
constexpr uint32_t MIX_INIT_NORMAL = 0;
constexpr int      MIX_FORMAT_PCM16 = 2;
constexpr int      MIX_MAX_CHANNELS = 1024;

// The room reverb (levels in millibels, times in seconds).  A room level of
// -10000 turns the reverb off: the mix is then exactly as without one.
struct MixReverb {
    int32_t room;              // the reverb's return level, -10000..0
    int32_t roomHF;            // its level at high frequencies, -10000..0
    float   roomRolloffFactor; // how the sends fall with distance, 0..10 (0: not at all)
    float   decayTime;         // to fall by 60 dB, 0.1..20
    float   decayHFRatio;      // of the high frequencies' decay time to decayTime, 0.1..2
    int32_t reflections;       // early reflections, -10000..1000
    float   reflectionsDelay;  // of the first reflection, 0..0.3
    int32_t reverb;            // late reverberation, -10000..2000
    float   reverbDelay;       // of the late reverberation after the first reflection, 0..0.1
    float   diffusion;         // echo density of the late reverberation, 0..1
};

// A 3D channel's paths (millibels): the direct sound and the send into the
// room reverb; -10000 silences a path.
struct MixChannelReverb {
    int32_t direct;  // -10000..1000
    int32_t room;    // -10000..1000
};

struct MixSoundInfo {
    uint32_t size;             // sizeof(MixSoundInfo)
    uint32_t length;           // bytes of data
    int      channels;
    int      defaultFrequency;
    int      format;           // MIX_FORMAT_PCM16
};

class SndKit {
public:
    virtual MixResult SystemCreate(MixSystem** system) = 0;
    virtual MixResult SystemRelease(MixSystem* system) = 0;
    virtual MixResult SystemGetNumDrivers(MixSystem* system, int* count) = 0;
    // The name, cut to nameChars - 1 characters and terminated.
    virtual MixResult SystemGetDriverInfo(MixSystem* system, int driver, char* name, int nameChars) = 0;
    virtual MixResult SystemGetDriverCaps(MixSystem* system, int driver, uint32_t* caps, int* minFrequency,
                                          int* maxFrequency, int* speakerMode) = 0;
    virtual MixResult SystemSetSoftwareChannels(MixSystem* system, int count) = 0;
    virtual MixResult SystemSetSpeakerMode(MixSystem* system, int mode) = 0;
    // Frames per mixing block and blocks ahead of the output.
    virtual MixResult SystemSetDspBufferSize(MixSystem* system, unsigned blockFrames, int blocks) = 0;
    virtual MixResult SystemSetOutput(MixSystem* system, int output) = 0;
    virtual MixResult SystemInit(MixSystem* system, int maxChannels, uint32_t flags, void* extra) = 0;
    virtual MixResult SystemGetHardwareChannels(MixSystem* system, int* channels2d, int* channels3d, int* total) = 0;
    virtual MixResult SystemUpdate(MixSystem* system) = 0;
    virtual MixResult SystemSet3dSettings(MixSystem* system, float doppler, float distanceFactor, float rolloff) = 0;
    virtual MixResult SystemSet3dListener(MixSystem* system, int listener, const Vec3* position,
                                          const Vec3* velocity, const Vec3* forward, const Vec3* up) = 0;
    // Values outside their ranges are clamped; a non-finite one is refused.
    virtual MixResult SystemSetReverbProperties(MixSystem* system, const MixReverb* reverb) = 0;
    virtual MixResult SystemCreateSound(MixSystem* system, const void* data, uint32_t mode,
                                        const MixSoundInfo* info, MixSound** sound) = 0;
    virtual MixResult SystemPlaySound(MixSystem* system, int channelId, MixSound* sound, bool paused,
                                      MixChannel** channel) = 0;

    // A writable view of the sound's data: the range from offset, in two
    // spans when it passes the end (the second is then the start).
    virtual MixResult SoundLock(MixSound* sound, uint32_t offset, uint32_t length, void** first, void** second,
                                uint32_t* firstLength, uint32_t* secondLength) = 0;
    virtual MixResult SoundUnlock(MixSound* sound, void* first, void* second, uint32_t firstLength,
                                  uint32_t secondLength) = 0;
    // Stops every channel playing the sound and frees it.
    virtual MixResult SoundRelease(MixSound* sound) = 0;

    virtual MixResult ChannelStop(MixChannel* channel) = 0;
    virtual MixResult ChannelGetPosition(MixChannel* channel, uint32_t* pcmBytes) = 0;
    virtual MixResult ChannelIsPlaying(MixChannel* channel, bool* playing) = 0;
    virtual MixResult ChannelSetLoopCount(MixChannel* channel, int count) = 0;  // -1 endless
    virtual MixResult ChannelSetFrequency(MixChannel* channel, float hertz) = 0;
    virtual MixResult ChannelSetPan(MixChannel* channel, float pan) = 0;
    virtual MixResult ChannelSet3dAttributes(MixChannel* channel, const Vec3* position, const Vec3* velocity) = 0;
    virtual MixResult ChannelSet3dMinMaxDistance(MixChannel* channel, float minDistance, float maxDistance) = 0;
    virtual MixResult ChannelSetVolume(MixChannel* channel, float volume) = 0;  // linear 0..1
    virtual MixResult ChannelSetPaused(MixChannel* channel, bool paused) = 0;
    // A 3D channel's paths (each channel starts with both at 0); a 2D
    // channel has no send and refuses them.
    virtual MixResult ChannelSetReverbProperties(MixChannel* channel, const MixChannelReverb* paths) = 0;

protected:
    ~SndKit() = default;
};

// The software mixer.
SndKit* MixKitGet();

// The capture output: while on, the automatic output of a system initialised
// afterwards is a capture at `rate` Hz that mixes only in MixKitRender.
void MixKitSetCapture(bool on, unsigned rate);
// The capture's driver: the speaker mode it reports as configured, and the
// most channels its output takes (1..8), as a sound card's output may take
// fewer than the configuration asks.  Stereo and 2 until changed.
void MixKitSetCaptureSpeakers(int speakerMode, unsigned channels);
// Mixes the next `frames` frames of the capturing system into `out`, each of
// MixKitOutputChannels() samples in the speakers' order (front left, front
// right, centre, low frequencies, back left, back right, side left, side
// right, of those the layout has), and moves its clock on; the frames given,
// 0 when no system captures.
unsigned MixKitRender(int16_t* out, unsigned frames);
// The output rate and channels of an initialised system (0 when none).
unsigned MixKitOutputRate();
unsigned MixKitOutputChannels();
// Sounds made and not yet released (for leak checks).
unsigned MixKitLiveSounds();
