// The software mixer: channels of 16-bit PCM sounds resampled (linear
// interpolation), panned or placed in 3D, summed in floats with the room
// reverb of the 3D channels' sends, and written as 16-bit frames for the
// output's speakers.  One lock guards the system, its sounds and channels
// against the output thread, which mixes under it.
#include "engine/sound/mix/mixint.h"

#include "base/rtl/oscrit.h"
#include "base/rtl/str.h"

#include <math.h>
#include <emmintrin.h>
#include <new>
#include <string.h>

// Plays sounds through a table of voices: SystemCreate makes the system, the setup calls come
// before SystemInit, and SystemPlaySound ties a sound to a voice and returns a handle that the
// Channel methods resolve through GetVoice. MixRender is the audio side: block by block it has
// MixVoice add the used, unpaused voices with gains from VoiceGains, adds the room through
// AddReverb and clips to 16 bits. Both sides meet in the one MixSystem under s_lock. A MixSound
// owns its copy of the samples and can outlive the system; SoundRelease frees it.
struct MixSound {
    MixSound* next;
    MixSound* prev;
    bool      attached;    // in the system's list (false once the system is gone)
    int16_t*  data;
    // Equals frames * 2 * channels, since SystemCreateSound refuses a length that ends inside a
    // frame. SoundLock counts in these bytes, the mixer in frames.
    uint32_t  bytes;
    uint32_t  frames;
    int       channels;
    int       rate;
    uint32_t  mode;
};

namespace {

// The low 12 bits of a handle hold the voice index plus one and the 20 bits above them the
// generation. The index part therefore runs from 1, so a handle is never null and 0 can mean no
// voice.
constexpr unsigned HANDLE_INDEX_BITS = 12;
constexpr uint32_t HANDLE_INDEX_MASK = (1u << HANDLE_INDEX_BITS) - 1;
static_assert(MIX_MAX_CHANNELS < (int)HANDLE_INDEX_MASK, "channel index fits the handle");
// MixRender cuts longer requests into blocks of this size, because accum, send and wet hold no
// more frames. Gains are fixed within a block, so a changed level steps at a block boundary.
constexpr unsigned RENDER_FRAMES = 1024;  // mixed at a time
// Bounds the source step: at the lowest capture rate, 8000 Hz, it comes to 125 source frames for
// one output frame, well within the 32.32 step of MixVoice.
constexpr float    MAX_FREQUENCY = 1000000.0f;
// At 0.8 a sound straight to the right leaves the left side 1 - 0.8 = 0.2 of its level instead of
// silence.
constexpr float    PAN_3D_WIDTH = 0.8f;   // how far a side sound moves to its ear

struct Voice {
    bool      used;
    bool      paused;
    // Matched against the upper bits of a handle, which is how a handle from an earlier use of
    // this voice is told from the present one.
    uint32_t  generation;
    MixSound* sound;
    uint64_t  position;  // frames, 32.32 fixed point
    float     frequency;
    float     volume;
    float     pan;
    // Repeats still to come: -1 loops without end, 0 stops at the end, and n plays the sound n + 1
    // times. It counts only for sounds with MIX_MODE_LOOP_NORMAL.
    int       loopCount;
    Vec3      position3d;
    float     minDistance;
    float     maxDistance;
    float     direct;  // linear levels of the direct path and the room send (3D)
    float     room;
};

// Where the speakers of a layout stand, in the order the output takes them:
// degrees clockwise from straight ahead.  The low-frequency channel takes no
// placed sound (a sound card's bass management feeds it from the others).
constexpr float LFE = 1000.0f;
struct Layout {
    int      mode;
    unsigned channels;
    float    angle[MIX_MAX_SPEAKERS];
};
// Kept in rising order of channels, which LayoutOfChannels relies on, with stereo at index 1, the
// fallback of LayoutOfMode. The sign of an angle also matters: AddReverb takes negative as left
// and positive as right.
constexpr Layout LAYOUTS[] = {
    {MIX_SPEAKER_MONO, 1, {0}},
    {MIX_SPEAKER_STEREO, 2, {-30, 30}},
    {MIX_SPEAKER_QUAD, 4, {-45, 45, -135, 135}},
    {MIX_SPEAKER_SURROUND, 5, {-30, 30, 0, -110, 110}},
    {MIX_SPEAKER_5POINT1, 6, {-30, 30, 0, LFE, -110, 110}},
    {MIX_SPEAKER_7POINT1, 8, {-30, 30, 0, LFE, -150, 150, -90, 90}},
};

// The layout of a speaker mode (raw mixes for stereo), or of the most
// channels an output with `channels` takes.
const Layout& LayoutOfMode(int mode) {
    for (const Layout& l : LAYOUTS)
        if (l.mode == mode)
            return l;
    return LAYOUTS[1];
}
const Layout& LayoutOfChannels(unsigned channels) {
    // Keeps the last entry that fits: 7 channels give the six of 5.1, and a count of 0 leaves
    // mono.
    const Layout* best = &LAYOUTS[0];
    for (const Layout& l : LAYOUTS)
        if (l.channels <= channels)
            best = &l;
    return *best;
}

// NaN fails v == v; an infinity passes that but fails the second test, because infinity minus
// infinity is NaN.
bool Finite(float v) { return v == v && v - v == 0.0f; }

}  // namespace

struct MixSystem {
    bool      initialised;
    int       output;
    int       softwareChannels;
    int       speakerMode;
    // Points into LAYOUTS, so nothing frees it. Its channel count is the stride of accum and of
    // the frames MixRender writes.
    const Layout* layout;   // what the output took (at most the speaker mode's)
    unsigned  blockFrames;
    int       blocks;
    unsigned  rate;
    int       numVoices;
    float     doppler;
    float     distanceFactor;
    float     rolloff;
    Vec3      listenerPosition;
    Vec3      listenerForward;
    Vec3      listenerUp;
    MixSound* sounds;
    MixOutput* out;
    MixReverbState* reverb;  // made when a room is first set
    // Only the first numVoices entries are in play; that count stays 0 until SystemInit sets it.
    Voice     voices[MIX_MAX_CHANNELS];
    // Interleaved frames at the layout's channel count, not at MIX_MAX_SPEAKERS: in stereo, frame
    // 10 starts at element 20.
    float     accum[RENDER_FRAMES * MIX_MAX_SPEAKERS];
    float     send[RENDER_FRAMES];
    float     wet[2][RENDER_FRAMES];
};

namespace {

CCritSect  s_lock;
MixSystem* s_system;  // the one system (a second create is refused)
bool       s_capture;
// This rate, the channel count and the capture switch are read when SystemInit sets up the mix, so
// changing them later leaves a running system's rate and layout as they are.
unsigned   s_captureRate = 48000;
unsigned   s_captureChannels = 2;
int        s_captureSpeakerMode = MIX_SPEAKER_STEREO;
// Lives outside MixSystem so that the numbering carries on when one system is released and another
// created, instead of starting over with values that old handles may still hold.
uint32_t   s_generation = 1;
// Sounds created and not yet released, including those whose system is already gone.
unsigned   s_liveSounds;

// For example, index 4 with generation 3 gives (3 << 12) | 5 = 12293; GetVoice gets back 12293 &
// 4095 = 5 and 12293 >> 12 = 3. The 32-bit shift drops generation bits above the low 20.
MixChannel* MakeHandle(unsigned index, uint32_t generation) {
    return reinterpret_cast<MixChannel*>((uintptr_t)(((generation << HANDLE_INDEX_BITS) | (index + 1))));
}

// The voice of a live handle, or null (under the lock).
Voice* GetVoice(MixChannel* channel) {
    if (!s_system || !channel)
        return nullptr;
    const uintptr_t value = reinterpret_cast<uintptr_t>(channel);
    const uint32_t index = (uint32_t)(value & HANDLE_INDEX_MASK);
    // Checked before the table is indexed, since the value comes from the caller and may be any
    // number.
    if (!index || index > (uint32_t)s_system->numVoices)
        return nullptr;
    Voice* v = &s_system->voices[index - 1];
    if (!v->used || v->generation != (uint32_t)(value >> HANDLE_INDEX_BITS))
        return nullptr;
    return v;
}

// Clearing `used` is enough to make GetVoice refuse the handle. The generation stays until the
// voice is played again.
void FreeVoice(Voice* v) {
    v->used = false;
    v->sound = nullptr;
}

// Takes a sound out of the doubly linked list; one without a predecessor is the head, so the
// system's own pointer moves on. A detached sound returns at once, which lets SoundRelease call
// this for a sound whose system has gone. The caller holds the lock.
void Unlink(MixSystem* system, MixSound* sound) {
    if (!sound->attached)
        return;
    if (sound->prev)
        sound->prev->next = sound->next;
    else
        system->sounds = sound->next;
    if (sound->next)
        sound->next->prev = sound->prev;
    sound->next = sound->prev = nullptr;
    sound->attached = false;
}

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A linear level of millibels; -10000 is silence.
float LevelOf(int32_t millibels) {
    // Millibels are hundredths of a decibel, hence the 2000: -2000 gives 10^-1 = 0.1. The clamp
    // caps the boost at +1000, a factor of about 3.16.
    return millibels <= -10000 ? 0.0f : powf(10.0f, (float)Clamp((float)millibels, -10000.0f, 1000.0f) / 2000.0f);
}

// Spreads `gain` over the two speakers of the layout either side of the
// azimuth (degrees clockwise from ahead), keeping its power.
void PlaceBetweenSpeakers(const Layout& layout, float azimuth, float gain, float* gains) {
    // Finds the nearest speaker counter-clockwise of the sound (below) and the nearest clockwise
    // (above). A sound exactly on a speaker finds the same one for both, with a span of 0, and
    // that speaker takes the full gain.
    int below = -1, above = -1;
    float belowDistance = 360.0f, aboveDistance = 360.0f;
    for (unsigned k = 0; k < layout.channels; ++k) {
        if (layout.angle[k] == LFE)
            continue;
        // The 720 keeps the argument positive, as fmodf keeps the sign of its input. This also
        // carries the search round the back: from 180 to the speaker at -135 is 405 mod 360 = 45
        // degrees.
        const float ahead = fmodf(layout.angle[k] - azimuth + 720.0f, 360.0f);  // clockwise to the speaker
        const float behind = fmodf(azimuth - layout.angle[k] + 720.0f, 360.0f);
        if (behind < belowDistance) {
            belowDistance = behind;
            below = (int)k;
        }
        if (ahead < aboveDistance) {
            aboveDistance = ahead;
            above = (int)k;
        }
    }
    if (below < 0)
        return;
    const float span = belowDistance + aboveDistance;
    // t is the share of the way from below to above, and cosine and sine of that quarter turn have
    // squares that add to 1. In 5.1 a sound at 90 degrees lies between 30 and 110: t = 60 / 80 =
    // 0.75, so the gains are about 0.38 and 0.92.
    const float t = span > 0.0f ? belowDistance / span : 0.0f;
    gains[below] += gain * cosf(t * 1.57079633f);
    if (above != below)
        gains[above] += gain * sinf(t * 1.57079633f);
}

// The dry gains of a voice into each output channel (row 0 from a mono
// sound or the left of a stereo one, row 1 from its right), and its send
// into the room.  Stereo output: balance panning (the centre keeps both
// sides at full level) and 3D sounds placed by their side only; more
// speakers: 2D sounds on the front pair as in stereo, 3D sounds between the
// two speakers around their direction; mono: the two sides' mean.
void VoiceGains(const MixSystem* system, const Voice& v, float gains[2][MIX_MAX_SPEAKERS], float* send) {
    const Layout& layout = *system->layout;
    float pan = v.pan;
    float gain = v.volume;
    float azimuth = 0.0f;
    *send = 0.0f;
    const bool placed = (v.sound->mode & MIX_MODE_3D) != 0;
    if (placed) {
        const Vec3 rel = Sub(v.position3d, system->listenerPosition);
        const float dist = sqrtf(Dot(rel, rel));
        // Inside the minimum distance the level stays full, and beyond the maximum it stops
        // falling, because d is held between the two.
        float d = dist < v.minDistance ? v.minDistance : dist;
        if (d > v.maxDistance)
            d = v.maxDistance;
        // The send starts from the volume and the room level and leaves out the direct level, so a
        // sound whose direct path is muffled still feeds the room.
        float roomGain = v.volume * v.room;
        if (d > v.minDistance) {  // the minimum is above 0 (ChannelSet3dMinMaxDistance)
            // With a minimum of 1, a rolloff of 1 and d = 4 this is 1 / (1 + 3) = 0.25; a rolloff
            // of 0 gives no loss at all. The send below follows the same curve with the room's own
            // rolloff.
            gain *= v.minDistance / (v.minDistance + system->rolloff * (d - v.minDistance));
            roomGain *= v.minDistance / (v.minDistance + MixReverbRoomRolloff(system->reverb) * (d - v.minDistance));
        }
        if (MixReverbIsOn(system->reverb))
            *send = roomGain;
        gain *= v.direct;
        // Up cross forward points to the listener's right: the default up (0, 1, 0) and forward
        // (0, 0, 1) give (1, 0, 0). The lengths are divided out below, so the listener vectors
        // need not be unit length.
        const Vec3 side = Cross(system->listenerUp, system->listenerForward);
        const float sideLength = sqrtf(Dot(side, side));
        const float forwardLength = sqrtf(Dot(system->listenerForward, system->listenerForward));
        // The fraction is the cosine of the angle to the right-hand axis, from -1 to 1. A sound at
        // the listener's own position, or an up vector parallel to forward, has no side and is
        // centred rather than divided by zero.
        pan = (dist > 1e-6f && sideLength > 1e-6f) ? PAN_3D_WIDTH * Dot(rel, side) / (dist * sideLength) : 0.0f;
        if (sideLength > 1e-6f && forwardLength > 1e-6f)
            azimuth = atan2f(Dot(rel, side) / sideLength, Dot(rel, system->listenerForward) / forwardLength) *
                      57.2957795f;
    }
    // Only the side away from the pan is lowered: a pan of 0.25 gives left 0.75 and right 1, and
    // -1 silences the right.
    const float left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
    const float right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
    memset(gains, 0, sizeof(float) * 2 * MIX_MAX_SPEAKERS);
    const bool stereoSound = v.sound->channels == 2;
    if (layout.channels == 1) {
        // A centred 2D mono sound keeps its full gain, while one panned hard to a side gives 0.5 *
        // (0 + 1) = 0.5. A stereo sound puts half of each side into the one speaker instead.
        gains[0][0] = placed ? gain : 0.5f * (left + right);
        if (stereoSound) {
            gains[0][0] = 0.5f * left;
            gains[1][0] = 0.5f * right;
        }
    } else if (placed && layout.channels > 2) {
        PlaceBetweenSpeakers(layout, azimuth, gain, gains[0]);
    } else {
        // A mono sound feeds both speakers from row 0; a stereo one keeps its right side in row 1.
        // MixAt's two-speaker path reads just these entries.
        gains[0][0] = left;
        gains[stereoSound ? 1 : 0][1] = right;
    }
}

// One output frame from source frames index and next, `frac` of the way
// between them, added into `at` (the frame's speakers) and `send`.
inline void MixAt(const int16_t* d, uint32_t index, uint32_t next, float frac, bool stereo, bool two, bool toSend,
                  const float (*g)[MIX_MAX_SPEAKERS], float sendGain, unsigned channels, float* at, float* send) {
    if (stereo) {
        const float l0 = d[index * 2], l1 = d[next * 2];
        const float r0 = d[index * 2 + 1], r1 = d[next * 2 + 1];
        const float l = l0 + (l1 - l0) * frac;
        const float r = r0 + (r1 - r0) * frac;
        // With two speakers the crossed gains g[0][1] and g[1][0] of a stereo sound are zero, so
        // this shortcut skips them without changing the sum.
        if (two) {
            at[0] += g[0][0] * l;
            at[1] += g[1][1] * r;
        } else {
            for (unsigned k = 0; k < channels; ++k)
                at[k] += g[0][k] * l + g[1][k] * r;
        }
        // The room takes a single channel, so the two sides are averaged.
        if (toSend)
            *send += sendGain * 0.5f * (l + r);
    } else {
        const float a = d[index], b = d[next];
        const float m = a + (b - a) * frac;
        if (two) {
            at[0] += g[0][0] * m;
            at[1] += g[0][1] * m;
        } else {
            for (unsigned k = 0; k < channels; ++k)
                at[k] += g[0][k] * m;
        }
        if (toSend)
            *send += sendGain * m;
    }
}

// The frames of a voice where the next source frame follows the current
// one and the sound does not end: the same sums as the general step
// below, without its checks.
template <bool STEREO, bool TWO, bool SEND>
void MixSpan(const int16_t* d, uint64_t* position, uint64_t step, const float (*g)[MIX_MAX_SPEAKERS], float sendGain,
             unsigned channels, float* accum, float* send, unsigned count) {
    // The caller must keep the positions read here below source frame frames - 1, because index +
    // 1 is read without a check. MixVoice sizes `count` for that; the position left at the end may
    // lie beyond it.
    uint64_t p = *position;
    if (!STEREO && TWO) {
        // Resampled a block at a time, then spread over both speakers four
        // frames at a time.
        float m[64];
        // Left and right gains repeated, to match two interleaved stereo frames in one register.
        const __m128 gains = _mm_setr_ps(g[0][0], g[0][1], g[0][0], g[0][1]);
        for (unsigned done = 0; done < count;) {
            const unsigned n = count - done < 64 ? count - done : 64;
            unsigned i = 0;
            for (; i + 4 <= n; i += 4) {
                // Four positions at a time; adding the whole 64-bit step carries the fraction into
                // the frame index by itself.
                const uint64_t p1 = p + step, p2 = p1 + step, p3 = p2 + step;
                const uint32_t i0 = (uint32_t)(p >> 32), i1 = (uint32_t)(p1 >> 32);
                const uint32_t i2 = (uint32_t)(p2 >> 32), i3 = (uint32_t)(p3 >> 32);
                const __m128 a = _mm_cvtepi32_ps(_mm_setr_epi32(d[i0], d[i1], d[i2], d[i3]));
                const __m128 b = _mm_cvtepi32_ps(_mm_setr_epi32(d[i0 + 1], d[i1 + 1], d[i2 + 1], d[i3 + 1]));
                // The fractions' 32 bits as floats, rounded once as the
                // scalar conversion rounds: both 16-bit halves are exact.
                const __m128i f = _mm_setr_epi32((int)(uint32_t)p, (int)(uint32_t)p1, (int)(uint32_t)p2, (int)(uint32_t)p3);
                // _mm_cvtepi32_ps reads signed integers, so a fraction of one half or more would
                // turn negative if it were converted whole. Split in halves, both parts stay
                // positive.
                const __m128 hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(f, 16)), _mm_set1_ps(65536.0f));
                const __m128 lo = _mm_cvtepi32_ps(_mm_and_si128(f, _mm_set1_epi32(0xFFFF)));
                const __m128 frac = _mm_mul_ps(_mm_add_ps(hi, lo), _mm_set1_ps(1.0f / 4294967296.0f));
                _mm_storeu_ps(m + i, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), frac)));
                p = p3 + step;
            }
            // Finishes the one to three frames left when the block is not a multiple of four, with
            // the same formula.
            for (; i < n; ++i, p += step) {
                const uint32_t index = (uint32_t)(p >> 32);
                const float frac = (float)(uint32_t)p * (1.0f / 4294967296.0f);
                const float a = d[index], b = d[index + 1];
                m[i] = a + (b - a) * frac;
            }
            // Two floats for each frame already done, since this branch runs only with two
            // speakers.
            float* at = accum + 2 * done;
            for (i = 0; i + 4 <= n; i += 4) {
                const __m128 four = _mm_loadu_ps(m + i);
                // Doubles the samples for the two sides: m0 m1 m2 m3 becomes m0 m0 m1 m1 and m2 m2
                // m3 m3, the order of the interleaved accumulator.
                const __m128 lo = _mm_unpacklo_ps(four, four), hi = _mm_unpackhi_ps(four, four);
                _mm_storeu_ps(at + 2 * i, _mm_add_ps(_mm_loadu_ps(at + 2 * i), _mm_mul_ps(gains, lo)));
                _mm_storeu_ps(at + 2 * i + 4, _mm_add_ps(_mm_loadu_ps(at + 2 * i + 4), _mm_mul_ps(gains, hi)));
            }
            for (; i < n; ++i) {
                at[2 * i] += g[0][0] * m[i];
                at[2 * i + 1] += g[0][1] * m[i];
            }
            if (SEND)
                for (i = 0; i < n; ++i)
                    send[done + i] += sendGain * m[i];
            done += n;
        }
        *position = p;
        return;
    }
    for (unsigned i = 0; i < count; ++i, p += step) {
        const uint32_t index = (uint32_t)(p >> 32);
        MixAt(d, index, index + 1, (float)(uint32_t)p * (1.0f / 4294967296.0f), STEREO, TWO, SEND, g, sendGain, channels,
              accum + i * channels, send + i);
    }
    *position = p;
}

// One function for each combination, so the three choices are compile-time constants within the
// loop and are not tested per frame. The index order must match the one MixVoice uses.
typedef void (*MixSpanProc)(const int16_t*, uint64_t*, uint64_t, const float (*)[MIX_MAX_SPEAKERS], float, unsigned,
                            float*, float*, unsigned);
// By stereo, two speakers and a room send.
const MixSpanProc s_spans[2][2][2] = {
    {{MixSpan<false, false, false>, MixSpan<false, false, true>}, {MixSpan<false, true, false>, MixSpan<false, true, true>}},
    {{MixSpan<true, false, false>, MixSpan<true, false, true>}, {MixSpan<true, true, false>, MixSpan<true, true, true>}},
};

// One frame of the voice at its position, the last source frame blending
// into the first of a loop or into itself.
void MixStep(const MixSound* s, const Voice& v, const int16_t* d, bool stereo, const float (*g)[MIX_MAX_SPEAKERS],
             float sendGain, unsigned channels, float* at, float* send) {
    const uint32_t index = (uint32_t)(v.position >> 32);
    const float frac = (float)(uint32_t)v.position * (1.0f / 4294967296.0f);
    // Reading index + 1 at the last frame would run past the sound. A loop with repeats left
    // blends into frame 0 so that the seam is smooth; otherwise the last frame blends with itself
    // and holds its value.
    uint32_t next = index + 1;
    if (next >= s->frames)
        next = (s->mode & MIX_MODE_LOOP_NORMAL) && v.loopCount ? 0 : index;
    MixAt(d, index, next, frac, stereo, channels == 2, sendGain > 0.0f, g, sendGain, channels, at, send);
}

// Adds `frames` of the voice into the accumulator (frames of `channels`) and
// its room send into `send`; false when it ended.
bool MixVoice(MixSystem* system, Voice& v, float* accum, float* send, unsigned frames) {
    const MixSound* s = v.sound;
    // An empty sound ends here; further on, frames - 1 would wrap round and the modulo by `end`
    // would divide by zero.
    if (!s->frames)
        return false;
    float g[2][MIX_MAX_SPEAKERS];
    float sendGain;
    VoiceGains(system, v, g, &sendGain);
    const unsigned channels = system->layout->channels;
    // Source frames per output frame in 32.32 fixed point: a 24000 Hz sound at 48000 Hz steps by
    // 0.5, or 0x80000000. A frequency of 0 gives a step of 0 and the voice holds its place.
    const uint64_t step = (uint64_t)((double)v.frequency / (double)system->rate * 4294967296.0);
    const uint64_t end = (uint64_t)s->frames << 32;
    // Below this the next frame is index + 1 and the end is not reached.
    const uint64_t plain = (uint64_t)(s->frames - 1) << 32;
    const int16_t* d = s->data;
    const bool stereo = s->channels == 2;
    const MixSpanProc span = s_spans[stereo][channels == 2][sendGain > 0.0f];
    for (unsigned i = 0; i < frames;) {
        if (v.position < plain) {
            // The number of steps until the position reaches `plain`, rounded up. With 4 frames, a
            // step of 0.5 and position 0 it is 3 / 0.5 = 6, covering 0 to 2.5; MixStep then does
            // 3.0 and 3.5. A step of 0 never gets there, so the whole block is taken and the
            // division avoided.
            const uint64_t ahead = step ? (plain - v.position + step - 1) / step : frames;
            const unsigned count = ahead < frames - i ? (unsigned)ahead : frames - i;
            span(d, &v.position, step, g, sendGain, channels, accum + i * channels, send + i, count);
            i += count;
        } else {
            MixStep(s, v, d, stereo, g, sendGain, channels, accum + i * channels, send + i);
            ++i;
            v.position += step;
        }
        // Only a span's last step can reach the end: a step may be longer
        // than a frame.
        if (v.position >= end) {
            if (!(s->mode & MIX_MODE_LOOP_NORMAL) || !v.loopCount)
                return false;
            // Only a positive count is used up, so -1 keeps looping.
            if (v.loopCount > 0)
                --v.loopCount;
            // Keeps the overshoot instead of returning to 0, so the pitch stays even over the
            // seam: with 4 frames, a position of 4.25 goes on at 0.25.
            v.position %= end;
        }
    }
    return true;
}

// Adds the room's two sides into the accumulator: each side's speakers
// share it (the centre and low frequencies take none); mono takes the mean.
void AddReverb(MixSystem* system, float* accum, unsigned frames) {
    const Layout& layout = *system->layout;
    // Runs for the block even when no voice sent anything, which lets the room's tail ring on
    // after its sounds have ended.
    MixReverbProcess(system->reverb, system->send, system->wet[0], system->wet[1], frames);
    float share[MIX_MAX_SPEAKERS][2] = {};
    if (layout.channels == 1) {
        // The mono speaker stands at angle 0, which the general case passes over as a centre, so
        // it needs its own shares.
        share[0][0] = share[0][1] = 0.5f;
    } else {
        unsigned count[2] = {0, 0};
        for (unsigned k = 0; k < layout.channels; ++k)
            if (layout.angle[k] != LFE && layout.angle[k] != 0.0f)
                ++count[layout.angle[k] > 0.0f ? 1 : 0];
        for (unsigned k = 0; k < layout.channels; ++k)
            if (layout.angle[k] != LFE && layout.angle[k] != 0.0f) {
                const unsigned side = layout.angle[k] > 0.0f ? 1 : 0;
                // Dividing by the square root keeps a side's power the same however many speakers
                // share it: two on the left in 5.1 take about 0.71 each, three in 7.1 about 0.58.
                share[k][side] = 1.0f / sqrtf((float)count[side]);
            }
    }
    for (unsigned i = 0; i < frames; ++i)
        for (unsigned k = 0; k < layout.channels; ++k)
            accum[i * layout.channels + k] += share[k][0] * system->wet[0][i] + share[k][1] * system->wet[1][i];
}

// Runs `change` on the live voice of a handle, under the lock.
template <class Change> MixResult WithVoice(MixChannel* channel, Change change) {
    CCritSectLock hold(s_lock);
    Voice* v = GetVoice(channel);
    // A dead handle is reported before `change` runs, so the value checks inside the lambdas apply
    // to live voices only.
    return v ? change(*v) : MIX_ERR_INVALID_HANDLE;
}

// Compares the pointer without reading through it, so one that is not the current system is
// refused before any of its fields are touched.
MixResult CheckSystem(MixSystem* system) {
    return system && system == s_system ? MIX_OK : MIX_ERR_INVALID_HANDLE;
}

// Setup is open only until SystemInit succeeds. Callers test the result as a condition, which
// counts on MIX_OK being 0.
MixResult CheckSetup(MixSystem* system) {
    if (CheckSystem(system) != MIX_OK)
        return MIX_ERR_INVALID_HANDLE;
    return system->initialised ? MIX_ERR_NOT_READY : MIX_OK;
}

// Keeps no fields of its own: its state is in the statics above and in the MixSystem, so the
// single s_kit serves all callers.
class CMixKit final : public SndKit {
public:
    MixResult SystemCreate(MixSystem** system) override {
        if (!system)
            return MIX_ERR_INVALID_PARAM;
        *system = nullptr;
        CCritSectLock hold(s_lock);
        if (s_system)
            return MIX_ERR_NOT_READY;
        MixSystem* s = new (std::nothrow) MixSystem;
        if (!s)
            return MIX_ERR_MEMORY;
        // Zeroes the voices, the sound list, the output and the reverb pointer; the lines after it
        // set just the fields whose starting value is not 0.
        memset(s, 0, sizeof(*s));
        s->softwareChannels = 64;
        s->speakerMode = MIX_SPEAKER_STEREO;
        s->layout = &LayoutOfMode(MIX_SPEAKER_STEREO);
        s->blockFrames = 1024;
        s->blocks = 4;
        s->doppler = 1.0f;
        s->distanceFactor = 1.0f;
        s->rolloff = 1.0f;
        s->listenerForward = {0, 0, 1};
        s->listenerUp = {0, 1, 0};
        s_system = s;
        *system = s;
        return MIX_OK;
    }

    MixResult SystemRelease(MixSystem* system) override {
        MixOutput* out;
        {
            CCritSectLock hold(s_lock);
            if (CheckSystem(system) != MIX_OK)
                return MIX_ERR_INVALID_HANDLE;
            out = system->out;
            // Taken out of the system under the lock, then closed below through the local copy
            // once the lock is free.
            system->out = nullptr;
        }
        // The output thread mixes under the lock: stop it without holding it.
        MixOutputClose(out);
        CCritSectLock hold(s_lock);
        // Sounds are detached, not deleted: their owners still hold the pointers and must call
        // SoundRelease. Voices go with the system, and their handles stop resolving once s_system
        // is null.
        while (system->sounds)
            Unlink(system, system->sounds);
        s_system = nullptr;
        MixReverbDestroy(system->reverb);
        delete system;
        return MIX_OK;
    }

    MixResult SystemGetNumDrivers(MixSystem* system, int* count) override {
        if (!count)
            return MIX_ERR_INVALID_PARAM;
        *count = 0;
        if (CheckSystem(system) != MIX_OK)
            return MIX_ERR_INVALID_HANDLE;
        *count = s_capture ? 1 : (int)MixDriversCount();
        return MIX_OK;
    }

    MixResult SystemGetDriverInfo(MixSystem* system, int driver, char* name, int nameChars) override {
        if (!name || nameChars <= 0)
            return MIX_ERR_INVALID_PARAM;
        name[0] = 0;
        if (CheckSystem(system) != MIX_OK)
            return MIX_ERR_INVALID_HANDLE;
        if (s_capture) {
            if (driver != 0)
                return MIX_ERR_INVALID_PARAM;
            StrCopy(name, "Capture", (unsigned)nameChars);
            return MIX_OK;
        }
        return MixDriverName((unsigned)driver, name, (unsigned)nameChars) ? MIX_OK : MIX_ERR_INVALID_PARAM;
    }

    MixResult SystemGetDriverCaps(MixSystem* system, int driver, uint32_t* caps, int* minFrequency,
                                  int* maxFrequency, int* speakerMode) override {
        if (CheckSystem(system) != MIX_OK)
            return MIX_ERR_INVALID_HANDLE;
        // These values stand for the capture output, which has driver 0 only; otherwise
        // MixDriverGetCaps is asked to fill them in.
        MixDriverCaps c = {0, 100, 200000, s_captureSpeakerMode};
        if (s_capture ? driver != 0 : !MixDriverGetCaps((unsigned)driver, &c))
            return MIX_ERR_INVALID_PARAM;
        if (caps)
            *caps = c.caps;
        if (minFrequency)
            *minFrequency = c.minFrequency;
        if (maxFrequency)
            *maxFrequency = c.maxFrequency;
        if (speakerMode)
            *speakerMode = c.speakerMode;
        return MIX_OK;
    }

    MixResult SystemSetSoftwareChannels(MixSystem* system, int count) override {
        CCritSectLock hold(s_lock);
        if (MixResult r = CheckSetup(system))
            return r;
        if (count < 0 || count > MIX_MAX_CHANNELS)
            return MIX_ERR_INVALID_PARAM;
        system->softwareChannels = count;
        return MIX_OK;
    }

    MixResult SystemSetSpeakerMode(MixSystem* system, int mode) override {
        CCritSectLock hold(s_lock);
        if (MixResult r = CheckSetup(system))
            return r;
        if (mode < MIX_SPEAKER_RAW || mode > MIX_SPEAKER_7POINT1)
            return MIX_ERR_INVALID_PARAM;
        system->speakerMode = mode;
        return MIX_OK;
    }

    MixResult SystemSetDspBufferSize(MixSystem* system, unsigned blockFrames, int blocks) override {
        CCritSectLock hold(s_lock);
        if (MixResult r = CheckSetup(system))
            return r;
        if (blockFrames < 64 || blockFrames > 16384 || blocks < 2 || blocks > 64)
            return MIX_ERR_INVALID_PARAM;
        system->blockFrames = blockFrames;
        system->blocks = blocks;
        return MIX_OK;
    }

    MixResult SystemSetOutput(MixSystem* system, int output) override {
        CCritSectLock hold(s_lock);
        if (MixResult r = CheckSetup(system))
            return r;
        switch (output) {
        case MIX_OUTPUT_AUTO:
        case MIX_OUTPUT_NONE:
        case MIX_OUTPUT_DSOUND:
        case MIX_OUTPUT_WINMM:
        // Accepted as a setting; SystemInit then answers MIX_ERR_NO_DRIVER for it.
        case MIX_OUTPUT_ASIO:
        case MIX_OUTPUT_CAPTURE:
            system->output = output;
            return MIX_OK;
        default:
            return MIX_ERR_INVALID_PARAM;
        }
    }

    // extra: the window DirectSound output cooperates with (an HWND), or null.
    MixResult SystemInit(MixSystem* system, int maxChannels, uint32_t, void* extra) override {
        int output;
        unsigned blockFrames;
        int blocks;
        unsigned channels;
        {
            CCritSectLock hold(s_lock);
            if (MixResult r = CheckSetup(system))
                return r;
            if (maxChannels <= 0 || maxChannels > MIX_MAX_CHANNELS)
                return MIX_ERR_INVALID_PARAM;
            output = system->output;
            if (output == MIX_OUTPUT_AUTO)
                output = s_capture ? MIX_OUTPUT_CAPTURE : MIX_OUTPUT_DSOUND;
            if (output == MIX_OUTPUT_ASIO)
                return MIX_ERR_NO_DRIVER;
            // Stores the resolved output, so MixKitRender can recognise capture even when AUTO was
            // asked for. If opening fails below, `initialised` is still false and setup and
            // SystemInit can be tried again.
            system->output = output;
            // The smaller of the two limits wins: 100 asked with the default 64 software channels
            // gives 64 voices.
            system->numVoices = maxChannels < system->softwareChannels ? maxChannels : system->softwareChannels;
            system->rate = output == MIX_OUTPUT_CAPTURE ? s_captureRate : MIX_DEVICE_RATE;
            blockFrames = system->blockFrames;
            blocks = system->blocks;
            channels = LayoutOfMode(system->speakerMode).channels;
            if (output == MIX_OUTPUT_CAPTURE && channels > s_captureChannels)
                channels = s_captureChannels;
        }
        MixOutput* out = nullptr;
        // The output is opened with the lock released, since its thread needs that lock to mix.
        // The none and capture outputs open nothing and keep the channel count worked out above.
        if (output == MIX_OUTPUT_DSOUND || output == MIX_OUTPUT_WINMM) {
            out = MixOutputOpen(output, MIX_DEVICE_RATE, blockFrames, (unsigned)blocks, extra, channels);
            if (!out)
                return MIX_ERR_OUTPUT_INIT;
            channels = MixOutputChannels(out);
        }
        CCritSectLock hold(s_lock);
        system->out = out;
        // Fewer channels than the mode asks: the mix is laid out for them.
        const Layout& asked = LayoutOfMode(system->speakerMode);
        system->layout = channels >= asked.channels ? &asked : &LayoutOfChannels(channels);
        // Set after the layout and under the same lock as MixRender, which writes silence until it
        // sees this flag.
        system->initialised = true;
        MixOutputStart(out);
        return MIX_OK;
    }

    MixResult SystemGetHardwareChannels(MixSystem* system, int* channels2d, int* channels3d, int* total) override {
        CCritSectLock hold(s_lock);
        if (CheckSystem(system) != MIX_OK)
            return MIX_ERR_INVALID_HANDLE;
        if (!system->initialised)
            return MIX_ERR_NOT_READY;
        // Everything is mixed in software.
        if (channels2d)
            *channels2d = 0;
        if (channels3d)
            *channels3d = 0;
        if (total)
            *total = 0;
        return MIX_OK;
    }

    MixResult SystemUpdate(MixSystem* system) override {
        CCritSectLock hold(s_lock);
        // Mixing is driven by MixRender, so there is no work to do here beyond checking the
        // system.
        return CheckSystem(system);
    }

    MixResult SystemSet3dSettings(MixSystem* system, float doppler, float distanceFactor, float rolloff) override {
        CCritSectLock hold(s_lock);
        if (CheckSystem(system) != MIX_OK)
            return MIX_ERR_INVALID_HANDLE;
        if (!Finite(doppler) || !Finite(distanceFactor) || !Finite(rolloff) || doppler < 0.0f ||
            distanceFactor <= 0.0f || rolloff < 0.0f || rolloff > 10.0f)
            return MIX_ERR_INVALID_PARAM;
        system->doppler = doppler;
        system->distanceFactor = distanceFactor;
        system->rolloff = rolloff;
        return MIX_OK;
    }

    MixResult SystemSet3dListener(MixSystem* system, int listener, const Vec3* position, const Vec3*,
                                  const Vec3* forward, const Vec3* up) override {
        CCritSectLock hold(s_lock);
        if (CheckSystem(system) != MIX_OK)
            return MIX_ERR_INVALID_HANDLE;
        if (listener != 0)
            return MIX_ERR_INVALID_PARAM;
        if (position)
            system->listenerPosition = *position;
        if (forward)
            system->listenerForward = *forward;
        if (up)
            system->listenerUp = *up;
        return MIX_OK;
    }

    MixResult SystemSetReverbProperties(MixSystem* system, const MixReverb* reverb) override {
        if (!reverb)
            return MIX_ERR_INVALID_PARAM;
        // Checked before the clamping below, because NaN fails both comparisons in Clamp and would
        // pass through unchanged.
        const float values[] = {reverb->roomRolloffFactor, reverb->decayTime, reverb->decayHFRatio,
                                reverb->reflectionsDelay, reverb->reverbDelay, reverb->diffusion};
        for (float v : values)
            if (!Finite(v))
                return MIX_ERR_INVALID_PARAM;
        MixReverb r = *reverb;
        r.room = r.room < -10000 ? -10000 : (r.room > 0 ? 0 : r.room);
        r.roomHF = r.roomHF < -10000 ? -10000 : (r.roomHF > 0 ? 0 : r.roomHF);
        r.reflections = r.reflections < -10000 ? -10000 : (r.reflections > 1000 ? 1000 : r.reflections);
        r.reverb = r.reverb < -10000 ? -10000 : (r.reverb > 2000 ? 2000 : r.reverb);
        r.roomRolloffFactor = Clamp(r.roomRolloffFactor, 0.0f, 10.0f);
        r.decayTime = Clamp(r.decayTime, 0.1f, 20.0f);
        r.decayHFRatio = Clamp(r.decayHFRatio, 0.1f, 2.0f);
        r.reflectionsDelay = Clamp(r.reflectionsDelay, 0.0f, 0.3f);
        r.reverbDelay = Clamp(r.reverbDelay, 0.0f, 0.1f);
        r.diffusion = Clamp(r.diffusion, 0.0f, 1.0f);
        CCritSectLock hold(s_lock);
        if (CheckSystem(system) != MIX_OK)
            return MIX_ERR_INVALID_HANDLE;
        // The reverb is created at system->rate, which is known only after SystemInit.
        if (!system->initialised)
            return MIX_ERR_NOT_READY;
        if (!system->reverb) {
            if (r.room <= -10000)
                return MIX_OK;  // no room yet, and none asked
            system->reverb = MixReverbCreate(system->rate);
            if (!system->reverb)
                return MIX_ERR_MEMORY;
        }
        MixReverbSet(system->reverb, r);
        return MIX_OK;
    }

    MixResult SystemCreateSound(MixSystem* system, const void* data, uint32_t mode, const MixSoundInfo* info,
                                MixSound** sound) override {
        if (!sound)
            return MIX_ERR_INVALID_PARAM;
        *sound = nullptr;
        if (!info || !data || info->size != sizeof(MixSoundInfo) || !(mode & MIX_MODE_MEMORY) ||
            !(mode & MIX_MODE_RAW))
            return MIX_ERR_INVALID_PARAM;
        // The length must be whole frames: with two channels it has to divide by 4, so 10 bytes
        // are refused. A length of 0 passes and makes a sound that ends as soon as it is mixed.
        if (info->format != MIX_FORMAT_PCM16 || info->channels < 1 || info->channels > 2 ||
            info->defaultFrequency < 100 || info->defaultFrequency > 200000 ||
            info->length % (2u * (uint32_t)info->channels))
            return MIX_ERR_FORMAT;
        {
            CCritSectLock hold(s_lock);
            if (CheckSystem(system) != MIX_OK)
                return MIX_ERR_INVALID_HANDLE;
        }
        MixSound* s = new (std::nothrow) MixSound;
        int16_t* copy = new (std::nothrow) int16_t[info->length / 2 + 1];
        // Either allocation may be the one that failed; deleting a null pointer does nothing, so
        // both are simply deleted.
        if (!s || !copy) {
            delete s;
            delete[] copy;
            return MIX_ERR_MEMORY;
        }
        memcpy(copy, data, info->length);
        s->data = copy;
        s->bytes = info->length;
        s->channels = info->channels;
        s->frames = info->length / (2u * (uint32_t)info->channels);
        s->rate = info->defaultFrequency;
        s->mode = mode;
        s->prev = nullptr;
        CCritSectLock hold(s_lock);
        ++s_liveSounds;
        // Checked again because the lock was free during the allocation and copy, and the system
        // may have been released meanwhile.
        if (CheckSystem(system) != MIX_OK) {
            --s_liveSounds;
            delete[] copy;
            delete s;
            return MIX_ERR_INVALID_HANDLE;
        }
        // New sounds go in at the head, so linking takes the same time however many there are.
        s->next = system->sounds;
        if (s->next)
            s->next->prev = s;
        system->sounds = s;
        s->attached = true;
        *sound = s;
        return MIX_OK;
    }

    MixResult SystemPlaySound(MixSystem* system, int channelId, MixSound* sound, bool paused,
                              MixChannel** channel) override {
        if (!channel)
            return MIX_ERR_INVALID_PARAM;
        *channel = nullptr;
        CCritSectLock hold(s_lock);
        // `attached` turns away a sound whose own system was released, even if a new system exists
        // by now.
        if (CheckSystem(system) != MIX_OK || !sound || !sound->attached)
            return MIX_ERR_INVALID_HANDLE;
        if (!system->initialised)
            return MIX_ERR_NOT_READY;
        if (channelId != MIX_CHANNEL_FREE && (channelId < 0 || channelId >= system->numVoices))
            return MIX_ERR_INVALID_PARAM;
        int index = channelId;
        // Takes the lowest unused voice. The loop runs while index is below 0, so it counts on
        // MIX_CHANNEL_FREE being negative.
        if (index == MIX_CHANNEL_FREE) {
            for (int i = 0; i < system->numVoices && index < 0; ++i)
                if (!system->voices[i].used)
                    index = i;
            if (index < 0)
                return MIX_ERR_NO_CHANNEL;
        }
        // A channel asked for by number is taken over even while it plays. Every setting is put
        // back to its default, so nothing carries over from the sound before.
        Voice& v = system->voices[index];
        v.used = true;
        v.generation = s_generation++ & (0xFFFFFFFFu >> HANDLE_INDEX_BITS);
        if (!v.generation)
            v.generation = s_generation++;
        v.paused = paused;
        v.sound = sound;
        v.position = 0;
        v.frequency = (float)sound->rate;
        v.volume = 1.0f;
        v.pan = 0.0f;
        // A looping sound starts out endless; ChannelSetLoopCount can limit it afterwards.
        v.loopCount = (sound->mode & MIX_MODE_LOOP_NORMAL) ? -1 : 0;
        v.position3d = {0, 0, 0};
        v.minDistance = 1.0f;
        v.maxDistance = 10000.0f;
        v.direct = 1.0f;
        v.room = 1.0f;
        *channel = MakeHandle((unsigned)index, v.generation);
        return MIX_OK;
    }

    MixResult SoundLock(MixSound* sound, uint32_t offset, uint32_t length, void** first, void** second,
                        uint32_t* firstLength, uint32_t* secondLength) override {
        if (!sound || !first || !firstLength)
            return MIX_ERR_INVALID_PARAM;
        if (second)
            *second = nullptr;
        if (secondLength)
            *secondLength = 0;
        *first = nullptr;
        *firstLength = 0;
        // A zero length, an offset at or past the end and a length above the whole sound are
        // refused, so a range wraps at most once.
        if (offset >= sound->bytes || length > sound->bytes || !length)
            return MIX_ERR_INVALID_PARAM;
        uint8_t* base = reinterpret_cast<uint8_t*>(sound->data);
        const uint32_t toEnd = sound->bytes - offset;
        *first = base + offset;
        *firstLength = length < toEnd ? length : toEnd;
        // The range runs over the end and goes on from the start: with 1000 bytes, offset 800 and
        // length 500, the first part is 200 bytes at 800 and the second 300 bytes at 0. A caller
        // that passed no place for the second part gets an error and a null first part.
        if (length > toEnd) {
            if (!second || !secondLength) {
                *first = nullptr;
                *firstLength = 0;
                return MIX_ERR_INVALID_PARAM;
            }
            *second = base;
            *secondLength = length - toEnd;
        }
        return MIX_OK;
    }

    MixResult SoundUnlock(MixSound* sound, void* first, void*, uint32_t, uint32_t) override {
        // SoundLock hands out the mixer's own sample memory, so there is nothing to copy back and
        // only the arguments are checked.
        return sound && first ? MIX_OK : MIX_ERR_INVALID_PARAM;
    }

    MixResult SoundRelease(MixSound* sound) override {
        if (!sound)
            return MIX_ERR_INVALID_PARAM;
        {
            CCritSectLock hold(s_lock);
            if (s_system) {
                // Every voice playing this sound has to stop first, since its pointer would
                // otherwise lead the mixer into freed memory.
                for (int i = 0; i < s_system->numVoices; ++i)
                    if (s_system->voices[i].used && s_system->voices[i].sound == sound)
                        FreeVoice(&s_system->voices[i]);
                Unlink(s_system, sound);
            }
            --s_liveSounds;
        }
        // Freed outside the lock: no voice refers to the sound any more, so MixRender cannot reach
        // these samples.
        delete[] sound->data;
        delete sound;
        return MIX_OK;
    }

    MixResult ChannelStop(MixChannel* channel) override {
        return WithVoice(channel, [&](Voice& v) {
            FreeVoice(&v);
            return MIX_OK;
        });
    }

    MixResult ChannelGetPosition(MixChannel* channel, uint32_t* pcmBytes) override {
        if (!pcmBytes)
            return MIX_ERR_INVALID_PARAM;
        *pcmBytes = 0;
        // The position in whole frames turned into bytes: frame 100 of a stereo sound is 100 * 2 *
        // 2 = 400. The fraction between frames is dropped.
        return WithVoice(channel, [&](Voice& v) {
            *pcmBytes = (uint32_t)(v.position >> 32) * 2u * (uint32_t)v.sound->channels;
            return MIX_OK;
        });
    }

    MixResult ChannelIsPlaying(MixChannel* channel, bool* playing) override {
        if (!playing)
            return MIX_ERR_INVALID_PARAM;
        // A paused voice still counts as playing. One that ended was freed by MixRender, so it
        // comes back as false together with the invalid handle error.
        CCritSectLock hold(s_lock);
        *playing = GetVoice(channel) != nullptr;
        return *playing ? MIX_OK : MIX_ERR_INVALID_HANDLE;
    }

    MixResult ChannelSetLoopCount(MixChannel* channel, int count) override {
        return WithVoice(channel, [&](Voice& v) {
            if (count < -1)
                return MIX_ERR_INVALID_PARAM;
            v.loopCount = count;
            return MIX_OK;
        });
    }

    MixResult ChannelSetFrequency(MixChannel* channel, float hertz) override {
        return WithVoice(channel, [&](Voice& v) {
            // Zero is allowed and holds the voice at its position. The upper limit keeps the step
            // in MixVoice bounded.
            if (!Finite(hertz) || hertz < 0.0f || hertz > MAX_FREQUENCY)
                return MIX_ERR_INVALID_PARAM;
            v.frequency = hertz;
            return MIX_OK;
        });
    }

    MixResult ChannelSetPan(MixChannel* channel, float pan) override {
        return WithVoice(channel, [&](Voice& v) {
            if (!Finite(pan))
                return MIX_ERR_INVALID_PARAM;
            // Out-of-range values are clamped, not refused, which keeps both factors in VoiceGains
            // between 0 and 1. A 3D sound computes its own pan there and ignores this one.
            v.pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
            return MIX_OK;
        });
    }

    MixResult ChannelSet3dAttributes(MixChannel* channel, const Vec3* position, const Vec3*) override {
        return WithVoice(channel, [&](Voice& v) {
            if (!(v.sound->mode & MIX_MODE_3D))
                return MIX_ERR_INVALID_PARAM;
            if (position) {
                // The three coordinates are checked before the store, so a refused position leaves
                // the old one whole.
                if (!Finite(position->x) || !Finite(position->y) || !Finite(position->z))
                    return MIX_ERR_INVALID_PARAM;
                v.position3d = *position;
            }
            return MIX_OK;
        });
    }

    MixResult ChannelSet3dMinMaxDistance(MixChannel* channel, float minDistance, float maxDistance) override {
        return WithVoice(channel, [&](Voice& v) {
            if (!(v.sound->mode & MIX_MODE_3D))
                return MIX_ERR_INVALID_PARAM;
            // The minimum must be above 0 because VoiceGains divides by a sum that starts with it:
            // with a rolloff of 0 a minimum of 0 would give 0 / 0.
            if (!Finite(minDistance) || !Finite(maxDistance) || minDistance <= 0.0f || maxDistance < minDistance)
                return MIX_ERR_INVALID_PARAM;
            v.minDistance = minDistance;
            v.maxDistance = maxDistance;
            return MIX_OK;
        });
    }

    MixResult ChannelSetVolume(MixChannel* channel, float volume) override {
        return WithVoice(channel, [&](Voice& v) {
            if (!Finite(volume))
                return MIX_ERR_INVALID_PARAM;
            v.volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
            return MIX_OK;
        });
    }

    MixResult ChannelSetPaused(MixChannel* channel, bool paused) override {
        return WithVoice(channel, [&](Voice& v) {
            // The position is left alone, so the voice resumes where it stopped.
            v.paused = paused;
            return MIX_OK;
        });
    }

    MixResult ChannelSetReverbProperties(MixChannel* channel, const MixChannelReverb* paths) override {
        if (!paths)
            return MIX_ERR_INVALID_PARAM;
        return WithVoice(channel, [&](Voice& v) {
            if (!(v.sound->mode & MIX_MODE_3D))
                return MIX_ERR_INVALID_PARAM;
            // Converted to linear levels here, once per call, so the mixer only multiplies.
            v.direct = LevelOf(paths->direct);
            v.room = LevelOf(paths->room);
            return MIX_OK;
        });
    }
};

CMixKit s_kit;

}  // namespace

SndKit* MixKitGet() { return &s_kit; }

void MixKitSetCaptureSpeakers(int speakerMode, unsigned channels) {
    CCritSectLock hold(s_lock);
    // The two arguments are checked separately: one out of range keeps its former value while the
    // other still takes effect.
    if (speakerMode >= MIX_SPEAKER_RAW && speakerMode <= MIX_SPEAKER_7POINT1)
        s_captureSpeakerMode = speakerMode;
    if (channels >= 1 && channels <= MIX_MAX_SPEAKERS)
        s_captureChannels = channels;
}

unsigned MixKitOutputChannels() {
    CCritSectLock hold(s_lock);
    return s_system && s_system->initialised ? s_system->layout->channels : 0;
}

void MixKitSetCapture(bool on, unsigned rate) {
    CCritSectLock hold(s_lock);
    // The switch takes effect whatever the rate; a rate outside 8000 to 192000 leaves the previous
    // one in place.
    s_capture = on;
    if (rate >= 8000 && rate <= 192000)
        s_captureRate = rate;
}

unsigned MixKitLiveSounds() {
    CCritSectLock hold(s_lock);
    return s_liveSounds;
}

unsigned MixKitOutputRate() {
    CCritSectLock hold(s_lock);
    return s_system && s_system->initialised ? s_system->rate : 0;
}

unsigned MixKitRender(int16_t* out, unsigned frames) {
    unsigned channels;
    {
        CCritSectLock hold(s_lock);
        if (!s_system || !s_system->initialised || s_system->output != MIX_OUTPUT_CAPTURE)
            return 0;
        channels = s_system->layout->channels;
    }
    // The lock is released before this, as MixRender takes it itself. The channel count found
    // above is passed along, so if the system changes in between, the buffer is still filled at
    // that width, with silence.
    MixRender(out, frames, channels);
    return frames;
}

void MixRender(int16_t* out, unsigned frames, unsigned channels) {
    CCritSectLock hold(s_lock);
    MixSystem* system = s_system;
    while (frames) {
        const unsigned n = frames < RENDER_FRAMES ? frames : RENDER_FRAMES;
        // A system that is missing, not yet initialised or laid out for another channel count
        // gives silence, so the output gets a full buffer in the width it asked for.
        if (!system || !system->initialised || system->layout->channels != channels) {
            memset(out, 0, n * channels * sizeof(int16_t));
        } else {
            float* accum = system->accum;
            memset(accum, 0, sizeof(float) * n * channels);
            // VoiceGains asks the same question under the same lock, so with the reverb off no
            // voice writes a send and the buffer needs no clearing.
            const bool reverb = MixReverbIsOn(system->reverb);
            if (reverb)
                memset(system->send, 0, sizeof(float) * n);
            for (int i = 0; i < system->numVoices; ++i) {
                Voice& v = system->voices[i];
                // A voice that reached its end is freed right here, after its last frames were
                // added; from then on its handle is dead.
                if (v.used && !v.paused && !MixVoice(system, v, accum, system->send, n))
                    FreeVoice(&v);
            }
            if (reverb)
                AddReverb(system, accum, n);
            for (unsigned k = 0; k < n * channels; ++k) {
                const float s = accum[k];
                // Voices are summed without limit in floats and clipped only here. The bounds are
                // tested before the conversion, as a sum such as 40000 does not fit 16 bits and
                // would come out as a wrong sample; lrintf rounds instead of cutting off the
                // fraction.
                out[k] = s >= 32767.0f ? (int16_t)32767 : (s <= -32768.0f ? (int16_t)-32768 : (int16_t)lrintf(s));
            }
        }
        out += n * channels;
        frames -= n;
    }
}
