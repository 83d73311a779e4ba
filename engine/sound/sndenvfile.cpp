// The environment file: one environment (reverb) a section, read word by
// word with the defaults and ranges of the words.  Outside data: a missing
// key takes its default and the blend clamps every word to its range.
#include "engine/sound/sndint.h"

#include "base/rtl/profile.h"

#include <string.h>

// One row per 4-byte word of SndEnvironment, in the record's own order: the row number is the
// word's offset divided by 4, so row 16, Reverb, lands at byte 64. The columns are key, integer
// flag, default, minimum and maximum. Moving, adding or dropping a row shifts every later word,
// and the parser's pan rows 9 and 18 with it.
const SndEnvironmentWord s_sndEnvironmentWords[23] = {
    {"RoomEffect", true, -1000, -10000, 0},
    {"RoomEffectHF", true, -100, -10000, 0},
    {"RoomEffectLF", true, 0, -10000, 0},
    {"RoomRolloffFactor", false, 0.0f, 0.0f, 10.0f},
    {"DecayTime", false, 1.49f, 0.1f, 20.1f},
    {"DecayHFRatio", false, 0.83f, 0.1f, 2.0f},
    {"DecayLFRatio", false, 1.0f, 0.1f, 2.0f},
    {"Reflections", true, -2602, -10000, 1000},
    {"ReflectionsDelay", false, 0.007f, 0.0f, 0.3f},
    {"ReflectionsPan", false, 0.0f, -1.0f, 1.0f},
    {"ReflectionsPan", false, 0.0f, -1.0f, 1.0f},
    {"ReflectionsPan", false, 0.0f, -1.0f, 1.0f},
    {"EchoTime", false, 0.25f, 0.075f, 0.25f},
    {"EchoDepth", false, 0.0f, 0.0f, 1.0f},
    {"ModulationTime", false, 0.25f, 0.04f, 4.0f},
    {"ModulationDepth", false, 0.0f, 0.0f, 1.0f},
    {"Reverb", true, 200, -10000, 2000},
    {"ReverbDelay", false, 0.011f, 0.0f, 1.0f},
    {"ReverbPan", false, 1.0f, -1.0f, 1.0f},
    {"ReverbPan", false, 0.0f, -1.0f, 1.0f},
    {"ReverbPan", false, 0.0f, -1.0f, 1.0f},
    {"EnvironmentDiffusion", false, 0.0f, 0.0f, 1.0f},
    {"AirAbsorptionHF", false, -5.0f, -100.0f, 0.0f},
};

// Word 6 is not clamped.
const SndEnvironmentWord s_sndSoundEnvironmentWords[12] = {
    {"Direct", true, 0, -10000, 1000},
    {"DirectHF", true, 0, -10000, 0},
    {"Room", true, 0, -10000, 1000},
    {"RoomHF", true, 0, -10000, 0},
    {"RoomRolloffFactor", false, 0.0f, 0.0f, 10.0f},
    {"Obstruction", true, 0, -10000, 0},
    {"Unused", false, 1.5f, -3.4e38f, 3.4e38f},
    {"ObstructionLFRatio", false, 0.25f, 0.0f, 1.0f},
    {"Occlusion", true, 0, -10000, 0},
    {"OcclusionLFRatio", false, 0.25f, 0.0f, 1.0f},
    {"Exclusion", true, 0, -10000, 0},
    {"ExclusionLFRatio", false, 1.0f, 0.0f, 1.0f},
};

namespace {

constexpr unsigned ENV_WORDS = 23;
constexpr unsigned SOUND_WORDS = 12;

// Writes one word by its position, so T must match the field's real type. The bytes are copied
// unconverted: 200 stored as a float would read back as the integer 1128792064.
template <class Record, class T> void SetWord(Record* r, unsigned w, T value) {
    static_assert(sizeof(T) == 4, "words");
    memcpy(reinterpret_cast<uint8_t*>(r) + w * 4, &value, 4);
}

// The record starts uninitialised and is filled only by this loop, so count must cover every word
// of Record.
template <class Record> Record Defaults(const SndEnvironmentWord* words, unsigned count) {
    Record r;
    for (unsigned w = 0; w < count; ++w)
        words[w].isInt ? SetWord(&r, w, (int32_t)words[w].def) : SetWord(&r, w, words[w].def);
    return r;
}

}  // namespace

SndEnvironment SndEnvironmentDefault() { return Defaults<SndEnvironment>(s_sndEnvironmentWords, ENV_WORDS); }
SndSoundEnvironment SndSoundEnvironmentDefault() {
    return Defaults<SndSoundEnvironment>(s_sndSoundEnvironmentWords, SOUND_WORDS);
}

// Appends one record per section, in the order the enumeration gives them. A file that cannot be
// added leaves the table untouched; one without sections adds nothing and still returns true.
bool SndEnvironmentParse(const wchar_t* path, TArray<SndEnvironment>* table) {
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        HandleClose(profile);
        return false;
    }
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        // Each section starts afresh from the defaults, so nothing carries over from the section
        // before.
        SndEnvironment r = SndEnvironmentDefault();
        for (unsigned w = 0; w < ENV_WORDS;) {
            const SndEnvironmentWord& d = s_sndEnvironmentWords[w];
            wchar_t key[32];
            // Widens the ASCII key for the profile calls. The copy ends after the terminator, so a
            // key may have at most 31 characters.
            for (unsigned i = 0; i < 32; ++i)
                if (!(key[i] = (wchar_t)(unsigned char)d.key[i]))
                    break;
            // The pans are one key with three values.
            const unsigned values = (w == 9 || w == 18) ? 3 : 1;
            // The value index i picks the pan component: at w = 9 the values 0, 1 and 2 of
            // ReflectionsPan go to words 9, 10 and 11, each with its own row's default, and w then
            // moves on to 12.
            for (unsigned i = 0; i < values; ++i) {
                const SndEnvironmentWord& di = s_sndEnvironmentWords[w + i];
                if (di.isInt)
                    SetWord(&r, w + i, (int32_t)ProfileGetInt(profile, section, key, (int)di.def, i));
                else
                    SetWord(&r, w + i, ProfileGetFloat(profile, section, key, di.def, i));
            }
            w += values;
        }
        table->Add(r);
    }
    HandleClose(sections);
    HandleClose(profile);
    return true;
}

