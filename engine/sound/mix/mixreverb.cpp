// The mixer's room reverb: the sends of the 3D channels, summed to one
// signal, pass a high-frequency shelf (the room's HF level) into a delay
// line; early reflections are taps on that line from the reflections delay
// on, and the late reverberation is four parallel combs per side fed from the
// reverb delay after them, whose feedback falls by 60 dB over the decay time
// (their damping shortens the high frequencies' decay by the HF ratio),
// followed by two all-pass diffusers per side.  Both sides have combs of
// their own lengths, so the tail is wide.
#include "engine/sound/mix/mixint.h"

#include <math.h>
#include <new>
#include <string.h>

namespace {

constexpr unsigned COMBS = 4;
constexpr unsigned ALLPASSES = 2;
constexpr unsigned TAPS = 4;
constexpr float    BASE_RATE = 44100.0f;
// Comb and all-pass lengths at 44.1 kHz, mutually prime, per side.
constexpr unsigned COMB_LENGTH[2][COMBS] = {{1116, 1277, 1422, 1557}, {1188, 1356, 1491, 1617}};
constexpr unsigned ALLPASS_LENGTH[2][ALLPASSES] = {{556, 441}, {579, 464}};
// The early reflections after the first: seconds, side and level.
constexpr float    TAP_OFFSET[TAPS] = {0.0f, 0.0043f, 0.0091f, 0.0137f};
constexpr unsigned TAP_SIDE[TAPS] = {0, 1, 0, 1};
constexpr float    TAP_LEVEL[TAPS] = {1.0f, 0.8f, 0.65f, 0.5f};
constexpr float    MAX_REFLECTIONS_DELAY = 0.3f;
constexpr float    MAX_REVERB_DELAY = 0.1f;
constexpr float    HF_REFERENCE = 5000.0f;
constexpr float    ANTI_DENORMAL = 1e-18f;  // keeps a dying tail out of denormal numbers

float Linear(int32_t millibels) { return powf(10.0f, (float)millibels / 2000.0f); }

// The one-pole low-pass coefficient whose gain at `hertz` is `gain`.
float LowPassCoefficient(float gain, float hertz, float rate) {
    if (gain >= 0.9999f)
        return 0.0f;
    const float g2 = gain * gain;
    const float c = cosf(2.0f * 3.14159265f * hertz / rate);
    const float b = 2.0f - 2.0f * g2 * c;
    const float disc = b * b - 4.0f * (1.0f - g2) * (1.0f - g2);
    const float a = (b - sqrtf(disc > 0.0f ? disc : 0.0f)) / (2.0f * (1.0f - g2));
    return a < 0.0f ? 0.0f : (a > 0.999f ? 0.999f : a);
}

struct Comb {
    float*   buffer;
    unsigned length;
    unsigned pos;
    float    feedback;
    float    damp;
    float    state;
    float    norm;
};

struct Allpass {
    float*   buffer;
    unsigned length;
    unsigned pos;
};

}  // namespace

struct MixReverbState {
    float    rate;
    bool     on;
    float    inputCoefficient;  // the HF shelf
    float    inputState;
    float*   line;
    unsigned lineLength;
    unsigned linePos;
    unsigned tapDelay[TAPS];
    float    tapGain[TAPS];
    unsigned lateDelay;
    float    lateGain;
    float    diffusion;
    float    roomRolloff;
    Comb     combs[2][COMBS];
    Allpass  allpasses[2][ALLPASSES];
    float*   memory;
};

MixReverbState* MixReverbCreate(unsigned rate) {
    MixReverbState* r = new (std::nothrow) MixReverbState;
    if (!r)
        return nullptr;
    memset(r, 0, sizeof(*r));
    r->rate = (float)rate;
    const float scale = r->rate / BASE_RATE;
    r->lineLength = (unsigned)((MAX_REFLECTIONS_DELAY + TAP_OFFSET[TAPS - 1] + MAX_REVERB_DELAY) * r->rate) + 2;
    size_t total = r->lineLength;
    for (unsigned side = 0; side < 2; ++side) {
        for (unsigned i = 0; i < COMBS; ++i) {
            r->combs[side][i].length = (unsigned)(COMB_LENGTH[side][i] * scale) + 1;
            total += r->combs[side][i].length;
        }
        for (unsigned i = 0; i < ALLPASSES; ++i) {
            r->allpasses[side][i].length = (unsigned)(ALLPASS_LENGTH[side][i] * scale) + 1;
            total += r->allpasses[side][i].length;
        }
    }
    r->memory = new (std::nothrow) float[total];
    if (!r->memory) {
        delete r;
        return nullptr;
    }
    memset(r->memory, 0, total * sizeof(float));
    float* next = r->memory;
    r->line = next;
    next += r->lineLength;
    for (unsigned side = 0; side < 2; ++side) {
        for (Comb& c : r->combs[side]) {
            c.buffer = next;
            next += c.length;
        }
        for (Allpass& a : r->allpasses[side]) {
            a.buffer = next;
            next += a.length;
        }
    }
    return r;
}

void MixReverbDestroy(MixReverbState* r) {
    if (!r)
        return;
    delete[] r->memory;
    delete r;
}

bool MixReverbIsOn(const MixReverbState* r) { return r && r->on; }
float MixReverbRoomRolloff(const MixReverbState* r) { return r ? r->roomRolloff : 0.0f; }

void MixReverbSet(MixReverbState* r, const MixReverb& p) {
    const bool wasOn = r->on;
    r->on = p.room > -10000 && (p.reverb > -10000 || p.reflections > -10000);
    if (!r->on)
        return;
    if (!wasOn) {  // a room turned on starts without the tail of the last one
        size_t total = r->lineLength;
        for (unsigned side = 0; side < 2; ++side) {
            for (Comb& c : r->combs[side]) {
                total += c.length;
                c.state = 0.0f;
            }
            for (const Allpass& a : r->allpasses[side])
                total += a.length;
        }
        memset(r->memory, 0, total * sizeof(float));
        r->inputState = 0.0f;
    }
    const float room = Linear(p.room);
    r->inputCoefficient = LowPassCoefficient(Linear(p.roomHF), HF_REFERENCE, r->rate);
    r->roomRolloff = p.roomRolloffFactor;

    // Early taps, their energy that of the reflections' level.
    float tapEnergy = 0.0f;
    for (float level : TAP_LEVEL)
        tapEnergy += level * level;
    const float reflections = p.reflections > -10000 ? room * Linear(p.reflections) : 0.0f;
    for (unsigned t = 0; t < TAPS; ++t) {
        r->tapDelay[t] = (unsigned)((p.reflectionsDelay + TAP_OFFSET[t]) * r->rate + 0.5f);
        r->tapGain[t] = reflections * TAP_LEVEL[t] / sqrtf(tapEnergy * 0.5f);
    }
    r->lateDelay = (unsigned)((p.reflectionsDelay + p.reverbDelay) * r->rate + 0.5f);
    r->lateGain = p.reverb > -10000 ? room * Linear(p.reverb) : 0.0f;
    r->diffusion = 0.3f + 0.4f * p.diffusion;

    // Each comb loses 60 dB over the decay time whatever its length; its
    // damping makes the high frequencies lose it over decayTime x HF ratio.
    // The norm gives each comb's impulse response a quarter of unit energy.
    for (unsigned side = 0; side < 2; ++side) {
        for (Comb& c : r->combs[side]) {
            const float loops = (float)c.length / r->rate;
            c.feedback = powf(10.0f, -3.0f * loops / p.decayTime);
            const float hf = powf(10.0f, -3.0f * loops / (p.decayTime * p.decayHFRatio));
            const float ratio = hf / c.feedback < 1.0f ? hf / c.feedback : 1.0f;
            c.damp = (1.0f - ratio) / (1.0f + ratio);
            c.norm = sqrtf((1.0f - c.feedback * c.feedback) / (float)COMBS);
        }
    }
}

void MixReverbProcess(MixReverbState* r, const float* in, float* left, float* right, unsigned frames) {
    const unsigned length = r->lineLength;
    for (unsigned i = 0; i < frames; ++i) {
        r->inputState = in[i] + r->inputCoefficient * (r->inputState - in[i]);
        r->line[r->linePos] = r->inputState;
        float out[2] = {0.0f, 0.0f};
        for (unsigned t = 0; t < TAPS; ++t)
            out[TAP_SIDE[t]] += r->tapGain[t] * r->line[(r->linePos + length - r->tapDelay[t]) % length];
        const float late = r->line[(r->linePos + length - r->lateDelay) % length] + ANTI_DENORMAL;
        r->linePos = r->linePos + 1 == length ? 0 : r->linePos + 1;
        for (unsigned side = 0; side < 2; ++side) {
            float sum = 0.0f;
            for (Comb& c : r->combs[side]) {
                const float y = c.buffer[c.pos];
                c.state = y + c.damp * (c.state - y);
                c.buffer[c.pos] = late + c.state * c.feedback;
                c.pos = c.pos + 1 == c.length ? 0 : c.pos + 1;
                sum += y * c.norm;
            }
            for (Allpass& a : r->allpasses[side]) {
                const float v = a.buffer[a.pos];
                const float w = sum + r->diffusion * v;
                sum = v - r->diffusion * w;
                a.buffer[a.pos] = w;
                a.pos = a.pos + 1 == a.length ? 0 : a.pos + 1;
            }
            out[side] += r->lateGain * sum;
        }
        left[i] = out[0];
        right[i] = out[1];
    }
}
