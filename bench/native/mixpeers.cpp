// The software mixer natively against OpenAL Soft's loopback device
// (libopenal-dev) rendering the same scene: 64 looping voices of mono
// 22.05 kHz sounds, each at its own pitch (so resampled), placed in 3D with
// inverse-distance roll-off, mixed into 16-bit stereo at 48 kHz.  The figure
// is the process's CPU time per second of output (the wall clock of a busy
// machine says little, and a peer may mix on threads of its own), the median
// of many seconds rendered in turns, so both see the same load.  OpenAL Soft
// resamples linearly as ours does and, like ours, only clips (its output
// limiter is off).  The level of each render shows that both play the same
// scene; the panning laws differ (a voice straight ahead keeps its full level
// on both sides here).  bench_sound measures the scene through the device
// under Wine.
#include "engine/sound/mix/mixint.h"

#include <algorithm>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <vector>

#if __has_include(<AL/alext.h>)
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#define HAVE_OPENAL 1
#endif

// The mixer's sound-card outputs are Windows code: natively there is only the
// capture, so the outputs and the driver list are empty.
MixOutput* MixOutputOpen(int, unsigned, unsigned, unsigned, void*, unsigned) { return nullptr; }
unsigned   MixOutputChannels(const MixOutput*) { return 0; }
void       MixOutputStart(MixOutput*) {}
void       MixOutputClose(MixOutput*) {}
unsigned   MixDriversCount() { return 0; }
bool       MixDriverName(unsigned, char*, unsigned) { return false; }
bool       MixDriverGetCaps(unsigned, MixDriverCaps*) { return false; }

namespace {

constexpr unsigned VOICES = 64;
constexpr unsigned RATE = 48000;
constexpr unsigned SOUND_RATE = 22050;
// As the device places them: minimum distance 0.15 and maximum 15 times the
// default 600, roll-off 1; the listener at the origin looks along +y with
// z down.
constexpr float MIN_DISTANCE = 90.0f;
constexpr float MAX_DISTANCE = 9000.0f;

std::vector<int16_t> SoundData() {
    std::vector<int16_t> pcm(SOUND_RATE);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = (int16_t)((int)((i * 7919u) % 20000u) - 10000);
    return pcm;
}

float Pitch(unsigned voice) { return 0.8f + 0.01f * (float)voice; }
Vec3 Position(unsigned voice) { return {(float)voice * 20.0f - 640.0f, 300.0f, 0.0f}; }

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double Dbfs(const std::vector<int16_t>& out) {
    double sum = 0;
    for (int16_t s : out)
        sum += (double)s * s;
    return 10.0 * log10(sum / (double)out.size() / (32768.0 * 32768.0));
}

// A renderer of the scene: each call mixes the next second into `out`.
struct Peer {
    const char* name;
    void (*render)(int16_t* out);
    std::vector<int16_t> out;
    std::vector<double> seconds;
};

bool StartOurs(const std::vector<int16_t>& pcm) {
    SndKit* kit = MixKitGet();
    MixKitSetCapture(true, RATE);
    MixSystem* system = nullptr;
    if (kit->SystemCreate(&system) != MIX_OK || kit->SystemSetSoftwareChannels(system, 128) != MIX_OK ||
        kit->SystemInit(system, 128, MIX_INIT_NORMAL, nullptr) != MIX_OK) {
        printf("mixer: the system did not start\n");
        return false;
    }
    kit->SystemSet3dSettings(system, 1.0f, 1.0f / 39.37f, 1.0f);
    const Vec3 origin = {0, 0, 0}, forward = {0, 1, 0}, up = {0, 0, -1};
    kit->SystemSet3dListener(system, 0, &origin, &origin, &forward, &up);
    const MixSoundInfo info = {sizeof(MixSoundInfo), (uint32_t)pcm.size() * 2, 1, (int)SOUND_RATE, MIX_FORMAT_PCM16};
    const uint32_t mode = MIX_MODE_MEMORY | MIX_MODE_RAW | MIX_MODE_SOFTWARE | MIX_MODE_3D | MIX_MODE_3D_WORLD |
                          MIX_MODE_LOOP_NORMAL;
    for (unsigned v = 0; v < VOICES; ++v) {
        MixSound* sound = nullptr;
        MixChannel* channel = nullptr;
        if (kit->SystemCreateSound(system, pcm.data(), mode, &info, &sound) != MIX_OK ||
            kit->SystemPlaySound(system, MIX_CHANNEL_FREE, sound, true, &channel) != MIX_OK) {
            printf("mixer: voice %u did not start\n", v);
            return false;
        }
        const Vec3 position = Position(v);
        kit->ChannelSetLoopCount(channel, -1);
        kit->ChannelSetFrequency(channel, (float)SOUND_RATE * Pitch(v));
        kit->ChannelSet3dMinMaxDistance(channel, MIN_DISTANCE, MAX_DISTANCE);
        kit->ChannelSet3dAttributes(channel, &position, &origin);
        kit->ChannelSetPaused(channel, false);
    }
    return true;
}

void RenderOurs(int16_t* out) { MixKitRender(out, RATE); }

#ifdef HAVE_OPENAL
ALCdevice* s_alDevice;

// The scene on a loopback device; the name of the resampler it uses, or null.
const char* StartOpenAl(const std::vector<int16_t>& pcm) {
    s_alDevice = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!s_alDevice) {
        printf("OpenAL: no loopback device\n");
        return nullptr;
    }
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, (ALCint)RATE, ALC_MONO_SOURCES, (ALCint)VOICES,
                                 ALC_STEREO_SOURCES, 0, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    ALCcontext* context = alcCreateContext(s_alDevice, attributes);
    if (!context || !alcMakeContextCurrent(context)) {
        printf("OpenAL: the loopback context did not start\n");
        return nullptr;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);  // min / (min + rolloff (d - min)), as ours
    // OpenAL's frame is right-handed: with z up, +x is on the right as in ours.
    const ALfloat orientation[] = {0, 1, 0, 0, 0, 1};
    alListener3f(AL_POSITION, 0, 0, 0);
    alListenerfv(AL_ORIENTATION, orientation);
    // Linear interpolation where the library offers the choice.
    ALint resampler = -1;
    if (alIsExtensionPresent("AL_SOFT_source_resampler")) {
        resampler = alGetInteger(AL_DEFAULT_RESAMPLER_SOFT);
        for (ALint r = 0; r < alGetInteger(AL_NUM_RESAMPLERS_SOFT); ++r)
            if (const char* name = alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, r))
                if (strstr(name, "Linear"))
                    resampler = r;
    }
    ALuint buffers[VOICES], sources[VOICES];
    alGenBuffers(VOICES, buffers);
    alGenSources(VOICES, sources);
    for (unsigned v = 0; v < VOICES; ++v) {
        alBufferData(buffers[v], AL_FORMAT_MONO16, pcm.data(), (ALsizei)(pcm.size() * 2), (ALsizei)SOUND_RATE);
        const Vec3 position = Position(v);
        alSourcei(sources[v], AL_BUFFER, (ALint)buffers[v]);
        alSourcei(sources[v], AL_LOOPING, AL_TRUE);
        alSourcef(sources[v], AL_PITCH, Pitch(v));
        alSourcef(sources[v], AL_REFERENCE_DISTANCE, MIN_DISTANCE);
        alSourcef(sources[v], AL_MAX_DISTANCE, MAX_DISTANCE);
        alSourcef(sources[v], AL_ROLLOFF_FACTOR, 1.0f);
        alSource3f(sources[v], AL_POSITION, position.x, position.y, position.z);
        if (resampler >= 0)
            alSourcei(sources[v], AL_SOURCE_RESAMPLER_SOFT, resampler);
    }
    alSourcePlayv(VOICES, sources);
    if (alGetError() != AL_NO_ERROR) {
        printf("OpenAL: the scene could not be set up\n");
        return nullptr;
    }
    return resampler >= 0 ? alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, resampler) : "its own resampler";
}

void RenderOpenAl(int16_t* out) { alcRenderSamplesSOFT(s_alDevice, out, RATE); }

void StopOpenAl() {
    ALCcontext* context = alcGetCurrentContext();
    alcMakeContextCurrent(nullptr);
    if (context)
        alcDestroyContext(context);  // with its sources; the device's buffers go with the device
    if (s_alDevice)
        alcCloseDevice(s_alDevice);
}
#endif

}  // namespace

int main() {
    printf("mixing %u voices mono 22.05 kHz, resampled, 3D: CPU per second of 48 kHz output (goal <= 30 ms)\n", VOICES);
    const std::vector<int16_t> pcm = SoundData();
    std::vector<Peer> peers;
    if (!StartOurs(pcm))
        return 1;
    peers.push_back({"ours, linear interpolation", RenderOurs, {}, {}});
#ifdef HAVE_OPENAL
    const char* resampler = StartOpenAl(pcm);
    if (!resampler) {
        StopOpenAl();
        return 1;
    }
    static char alName[64];
    snprintf(alName, sizeof(alName), "OpenAL Soft, %s", resampler);
    peers.push_back({alName, RenderOpenAl, {}, {}});
#else
    printf("OpenAL Soft is not installed (tools/deps.sh bench): no comparison\n");
#endif
    // In turns until each has rendered 20 seconds and 2 s of CPU time passed.
    const double start = CpuSeconds();
    for (Peer& peer : peers)
        peer.out.resize(RATE * 2);
    for (unsigned round = 0; round < 20 || CpuSeconds() - start < 2.0; ++round) {
        for (Peer& peer : peers) {
            const double before = CpuSeconds();
            peer.render(peer.out.data());
            peer.seconds.push_back(CpuSeconds() - before);
        }
    }
    for (Peer& peer : peers) {
        std::sort(peer.seconds.begin(), peer.seconds.end());
        printf("%-28s %7.3f ms   (fastest %.3f ms; level %.2f dBFS)\n", peer.name,
               peer.seconds[peer.seconds.size() / 2] * 1e3, peer.seconds[0] * 1e3, Dbfs(peer.out));
    }
#ifdef HAVE_OPENAL
    StopOpenAl();
#endif
    return 0;
}
