// Environment effects: the listener's room environment, blended from the
// environments that scripts near the listener chose, and each 3D sound's own
// environment, its category's send and an occlusion found by testing the
// line from the listener to the sound against the map.
#include "engine/sound/sndint.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/profile.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"

#include <string.h>

#include <utility>

namespace {

// Turns the rows of an environment file into one room setting for the device, and gives each 3D
// sound its effect send and occlusion. A load replaces the table; a blend mixes up to four rows,
// clamps the result and, with EAX on, sends it when it differs from the current one. A pass over
// the sounds starts with the begin call, which refreshes the fade level and clears the test count
// that the per-sound updates share. A sound that is due is tested against the map, its level
// glides to the target, and the deeper of that and the fade goes to the device.
constexpr unsigned ENV_WORDS = 23;
constexpr float    EYE_HEIGHT = 120.0f;
constexpr float    NEAR_SQ = 57600.0f;        // 240 units: never occluded
// This is 6000 squared less 240 squared, or about 5995.2 squared.
constexpr float    FAR_SQ = 35942400.0f;      // 5995 units: the deepest occlusion
constexpr float    OCCLUDED_FRACTION = 0.75f;
constexpr uint32_t TEST_FLAGS = 0x1C;
constexpr float    GLIDE_PER_SECOND = 0.5f;

TArray<SndEnvironment> s_table;
SndEnvironment         s_current;
unsigned               s_contributors;
SndTypeFader           s_fader;
unsigned               s_tests;
SndSegmentTestProc     s_segmentTest;
RandomLcg              s_random;

// Here w counts 4-byte words. The records hold nothing but such words, and memcpy takes the bits
// as they are, with no conversion and no breach of the aliasing rules.
template <class Record> int32_t GetInt(const Record& r, unsigned w) {
    int32_t v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + w * 4, 4);
    return v;
}
template <class Record> float GetFloat(const Record& r, unsigned w) {
    float v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + w * 4, 4);
    return v;
}
template <class Record> void SetInt(Record* r, unsigned w, int32_t v) {
    memcpy(reinterpret_cast<uint8_t*>(r) + w * 4, &v, 4);
}
template <class Record> void SetFloat(Record* r, unsigned w, float v) {
    memcpy(reinterpret_cast<uint8_t*>(r) + w * 4, &v, 4);
}

template <class Record> void Clamp(Record* r, const SndEnvironmentWord* words, unsigned count) {
    for (unsigned w = 0; w < count; ++w) {
        const SndEnvironmentWord& d = words[w];
        if (d.isInt) {
            const int32_t v = GetInt(*r, w);
            SetInt(r, w, v < (int32_t)d.min ? (int32_t)d.min : (v > (int32_t)d.max ? (int32_t)d.max : v));
        } else {
            const float v = GetFloat(*r, w);
            // A NaN from the file becomes the minimum.
            SetFloat(r, w, !(v >= d.min) ? d.min : (v > d.max ? d.max : v));
        }
    }
}

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// The negated test sends a NaN to lo, since an ordered comparison with NaN is false.
float ClampFloat(float v, float lo, float hi) { return !(v >= lo) ? lo : (v > hi ? hi : v); }

// The per-sound ranges (word 6 is not clamped).
void ClampSound(SndSoundEnvironment* r) {
    r->direct = ClampInt(r->direct, -10000, 1000);
    r->directHF = ClampInt(r->directHF, -10000, 0);
    r->room = ClampInt(r->room, -10000, 1000);
    // The update puts one value in both room and roomHF, but the limits differ: 500 stays 500 in
    // room and becomes 0 here.
    r->roomHF = ClampInt(r->roomHF, -10000, 0);
    r->roomRolloffFactor = ClampFloat(r->roomRolloffFactor, 0.0f, 10.0f);
    r->obstruction = ClampInt(r->obstruction, -10000, 0);
    r->obstructionLFRatio = ClampFloat(r->obstructionLFRatio, 0.0f, 1.0f);
    r->occlusion = ClampInt(r->occlusion, -10000, 0);
    r->occlusionLFRatio = ClampFloat(r->occlusionLFRatio, 0.0f, 1.0f);
    r->exclusion = ClampInt(r->exclusion, -10000, 0);
    r->exclusionLFRatio = ClampFloat(r->exclusionLFRatio, 0.0f, 1.0f);
}

// The floor that a blend builds on: rows add their weighted height above it, so missing weight
// pulls the result down towards the minimum.
SndEnvironment MinimumRow() {
    SndEnvironment r;
    for (unsigned w = 0; w < ENV_WORDS; ++w) {
        if (s_sndEnvironmentWords[w].isInt)
            SetInt(&r, w, (int32_t)s_sndEnvironmentWords[w].min);
        else
            SetFloat(&r, w, s_sndEnvironmentWords[w].min);
    }
    return r;
}

}  // namespace

bool SndLoadReverb(const wchar_t* path) {
    // Runs before the path is checked, so a failed load also ends a fade in progress.
    SndFaderStartOn(&s_fader, 1.0f, 0);
    if (!path || !path[0])
        return false;
    // The environments in use stay until the file has given the new ones: a
    // file that cannot be read leaves the rooms as they were.
    TArray<SndEnvironment> table;
    if (!SndEnvironmentParse(path, &table)) {
        if (const uint32_t id = ExtractArchiveFileId(path))
            LogMsg(LOG_WARNING, "Sound: Failed to load eax init file %#08x", id);
        else
            LogMsg(LOG_WARNING, L"Sound: Failed to load eax init file %s", path);
        return false;
    }
    s_table = std::move(table);
    // A file that parses but holds no rows still empties the table; the result is then false and
    // later blends do nothing.
    return s_table.Count() != 0;
}

void SndSetSegmentTest(SndSegmentTestProc test) { s_segmentTest = test; }

void SndEnvironmentReset() {
    s_current = SndEnvironmentDefault();
    s_current.roomEffect = SND_VOLUME_SILENT;
    s_current.roomEffectHF = 0;
    s_contributors = 0;
    SndGetDevice()->SetEnvironment(s_current);
}

// The result is the minimum plus each weight times its row's distance from that minimum. With a
// minimum of -10000, rows of -1000 at 0.5 and -2000 at 0.25 add 4500 and 2000, giving -3500.
// Weights are not normalised here, so they must sum to 1 to give a plain average.
void SndEnvironmentBlend(const int32_t* indexes, const float* weights, unsigned count) {
    if (!s_table.Count() || !count)
        return;
    const SndEnvironment base = MinimumRow();
    // Integer words add up truncated, in 64 bits: a file's word may lie far
    // outside its range until the clamp below.
    int64_t ints[ENV_WORDS] = {};
    float floats[ENV_WORDS] = {};
    unsigned used = 0;
    for (unsigned i = 0; i < count && i < 4; ++i) {
        // The index is a script's: one outside the table adds nothing.
        if (indexes[i] < 0 || (uint32_t)indexes[i] >= s_table.Count())
            continue;
        ++used;
        const SndEnvironment& row = s_table[(unsigned)indexes[i]];
        for (unsigned w = 0; w < ENV_WORDS; ++w) {
            if (s_sndEnvironmentWords[w].isInt)
                ints[w] += (int64_t)((double)weights[i] * (double)((int64_t)GetInt(row, w) - GetInt(base, w)));
            else
                floats[w] += weights[i] * (GetFloat(row, w) - GetFloat(base, w));
        }
    }
    SndEnvironment result = base;
    for (unsigned w = 0; w < ENV_WORDS; ++w) {
        const SndEnvironmentWord& d = s_sndEnvironmentWords[w];
        if (d.isInt) {
            const int64_t v = GetInt(base, w) + ints[w];
            SetInt(&result, w, (int32_t)(v < (int64_t)d.min ? (int64_t)d.min : (v > (int64_t)d.max ? (int64_t)d.max : v)));
        } else {
            SetFloat(&result, w, GetFloat(base, w) + floats[w]);
        }
    }
    if (!used)
        return;
    Clamp(&result, s_sndEnvironmentWords, ENV_WORDS);
    s_contributors = used;
    // The bytes can be compared because the record has no padding; an equal blend spares the
    // device a call.
    if (!memcmp(&result, &s_current, sizeof(result)))
        return;
    s_current = result;
    if (SndGetEaxEnabled())
        SndGetDevice()->SetEnvironment(s_current);
}

const SndEnvironment& SndEnvironmentCurrent() { return s_current; }
unsigned SndEnvironmentTableCount() { return s_table.Count(); }
void SndEnvironmentFree() { s_table.Free(); }

void SndEnvironmentFade(float level, uint32_t ms) {
    SndFaderStartOn(&s_fader, level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level), ms);
}

void SndEnvironmentBeginPass() {
    SndFaderRecompute(&s_fader);
    s_tests = 0;
}

unsigned SndEnvironmentTestsThisPass() { return s_tests; }

void SndEnvironmentUpdateSound(SndDeviceSound* sound, const Vec3& position, int effects, SndSoundEnvironment* record,
                               SndOcclusion* occlusion) {
    const bool eax = SndGetEaxEnabled();
    record->room = record->roomHF = eax ? effects : SND_VOLUME_SILENT;
    const float current = occlusion->level;
    // Read before the test below sets the flag, so the first test's result is taken at once
    // instead of being reached by a glide.
    const bool first = !occlusion->tested;
    const uint32_t now = SndGetNow();
    // The signed difference keeps the order right when the millisecond clock wraps.
    if (first || (int32_t)(now - occlusion->nextTest) > 0) {
        Vec3 eye = SndGetListener();
        eye.z -= EYE_HEIGHT;
        const float dx = position.x - eye.x, dy = position.y - eye.y, dz = position.z - eye.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        occlusion->target = 1.0f;
        // Once three tests have run in a pass, only a sound never tested before still gets one.
        if (s_segmentTest && eax && d2 > NEAR_SQ && SndGetQuality() > 2 && !(s_tests > 2 && !first)) {
            float fraction = 1.0f;
            const bool occluded = s_segmentTest(eye, position, TEST_FLAGS, &fraction) && fraction < OCCLUDED_FRACTION;
            // The random delay keeps sounds that started together from falling due together again.
            occlusion->nextTest = now + RandomLcgRange(&s_random, 1500, 1999);
            occlusion->tested = true;
            ++s_tests;
            // The target falls with the squared distance: at 3000 units the ratio is 9000000 /
            // 35942400, about 0.25, which gives 0.35. From FAR_SQ on it stays at 0.2.
            if (occluded)
                occlusion->target = 0.4f - 0.2f * (d2 / FAR_SQ < 1.0f ? d2 / FAR_SQ : 1.0f);
        }
    }
    float level = occlusion->target;
    if (!first) {
        // A frame of 0.02 s moves the level by 0.01, so going from 1.0 to 0.4 takes 1.2 s. The
        // step below stops at the target and cannot overshoot it.
        const float step = GLIDE_PER_SECOND * SndGetFrameSeconds();
        level = current < occlusion->target ? (current + step < occlusion->target ? current + step : occlusion->target)
                                            : (current - step > occlusion->target ? current - step : occlusion->target);
    }
    // The level holds still most of the time: its logarithm is kept.
    if (level != occlusion->level) {
        occlusion->level = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level);
        // An unchanged level skips this, so a new occlusion record must start with centibels that
        // agree with its level.
        occlusion->centibels = SndLinearToCentibels(occlusion->level);
    }
    // The lower value wins and the two are not added: -800 with a fade at -1200 gives -1200.
    record->occlusion = occlusion->centibels < s_fader.level ? occlusion->centibels : s_fader.level;
    ClampSound(record);
    SndGetDevice()->SetSoundEnvironment(sound, *record);
}
