// Sound categories: per-category volume, environment send, voice limits
// between a minimum and a maximum by how busy the mixer is, default type
// and 3D handling, solo and mute.  Read from the designers' category file.
#include "engine/sound/sndint.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"

#include <math.h>

namespace {

// Holds the categories in a table by short-name key and works out how many voices each may have.
// SndLoadCategories fills the table from the file's sections, and SndCategoryFind hands out
// entries, with the default one for unknown keys. SndCategoriesUpdate turns the mixer's load into
// the shared s_headroom, from which RecomputeLimit derives each limit between the category's
// minimum and maximum. Pointers handed out stay valid until SndCategoriesFree, which deletes every
// category.
class CSndCategory final : public SndCategory {
public:
    int32_t     GetVolume() const override { return m_volume; }
    int32_t     GetEffects() const override { return m_effects; }
    uint32_t    GetLimit() const override { return m_limit; }
    uint32_t    GetPlaying() const override { return m_playing; }
    void        AddPlaying() override { ++m_playing; }
    void        RemovePlaying() override {
        // Calls must pair with AddPlaying; the check keeps an extra one from wrapping the unsigned
        // count.
        if (ALWAYS(m_playing))
            --m_playing;
    }
    uint32_t    GetSoundType() const override { return m_soundType; }
    uint32_t    Get3dMode() const override { return m_3dMode; }
    uint32_t    GetSolo() const override { return m_solo; }
    uint32_t    GetMute() const override { return m_mute; }
    const char* GetName() const override { return m_name; }

    CHashLink m_hashLink;
    uint32_t  m_key = 0;
    int32_t   m_volume = 0;
    int32_t   m_effects = 0;
    uint32_t  m_playing = 0;
    uint32_t  m_maxSounds = 0;
    // The present limit, moved by RecomputeLimit between m_minSounds and m_maxSounds; 0 while
    // muted or shut out by another category's solo.
    uint32_t  m_limit = 0;
    uint32_t  m_minSounds = 0;
    uint32_t  m_soundType = 0;
    uint32_t  m_3dMode = 0;
    uint32_t  m_solo = 0;
    uint32_t  m_mute = 0;
    char      m_name[8] = {};
};

THashTable<CSndCategory> s_categories;
// While set, RecomputeLimit gives every category without solo a limit of 0.
bool  s_anySolo;
bool  s_noCategoryFile = true;
// The smoothed free share of the mixer: 1 gives each category its maximum, 0 its minimum.
float s_headroom = 1.0f;

constexpr unsigned CATEGORY_NAME_CHARS = 7;

CSndCategory* Lookup(uint32_t key) {
    if (!s_categories.IsInit())
        s_categories.Init(LinkOffsetOf(&CSndCategory::m_hashLink));
    return s_categories.Find(key);
}

CSndCategory* FetchOrMake(uint32_t key) {
    if (CSndCategory* c = Lookup(key))
        return c;
    CSndCategory* c = new CSndCategory;
    c->m_key = key;
    // Without a file these counts let a category work between 4 and 12 voices. With one they start
    // at 0, and the loader fills in those it makes.
    if (s_noCategoryFile) {
        c->m_minSounds = 4;
        c->m_limit = 8;
        c->m_maxSounds = 12;
    }
    s_categories.Add(c, key);
    return c;
}

void RecomputeLimit(CSndCategory* c) {
    if ((s_anySolo && !c->m_solo) || c->m_mute) {
        c->m_limit = 0;
        return;
    }
    // Subtracted as floats, so a maximum below the minimum gives a negative span instead of a
    // wrapped unsigned one.
    const float span = (float)c->m_maxSounds - (float)c->m_minSounds;
    const float exact = (float)c->m_minSounds + span * s_headroom;
    const uint32_t target = exact > 0.0f ? (uint32_t)lroundf(exact) : 0;
    const uint32_t diff = target > c->m_limit ? target - c->m_limit : c->m_limit - target;
    // A change of one voice is ignored, so the limit does not flicker with rounding. With 4 to 12
    // voices and a limit of 12, a headroom of 0.9 gives 11.2, rounded to 11, and the limit stays;
    // 0.8 gives 10.4, rounded to 10, and it drops to 10.
    if (diff > 1)
        c->m_limit = target;
}

// Counts read from the file: negative ones are 0.
uint32_t ReadCount(HProfile profile, const wchar_t* section, const wchar_t* key, int def) {
    const int v = ProfileGetInt(profile, section, key, def, 0);
    return v > 0 ? (uint32_t)v : 0;
}

}  // namespace

void SndLoadCategories(const wchar_t* path) {
    // Cleared before any section is read, because FetchOrMake picks its starting counts by it; the
    // failure paths set it again.
    s_noCategoryFile = false;
    if (!path || !path[0]) {
        s_noCategoryFile = true;
        return;
    }
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        if (const uint32_t id = ExtractArchiveFileId(path))
            LogMsg(LOG_WARNING, "Sound: Failed to load category init file %#08x", id);
        else
            LogMsg(LOG_WARNING, L"Sound: Failed to load category init file %s", path);
        s_noCategoryFile = true;
        HandleClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        // SndMakeKey reads seven characters, so a longer name would get the same key as its first
        // seven letters and overwrite that category.
        if (StrLen(section) > CATEGORY_NAME_CHARS) {
            LogMsg(LOG_WARNING, L"Sound: Category name '%s' is longer than seven characters", section);
            continue;
        }
        // Zero-filled, so a name of seven characters still ends in a terminator.
        char name[8] = {};
        for (unsigned i = 0; section[i]; ++i)
            name[i] = section[i] < 0x100 ? (char)section[i] : '?';
        CSndCategory* c = FetchOrMake(SndMakeKey(name));
        c->m_volume = ProfileGetInt(profile, section, L"Volume", 0, 0);
        // A section without this key sends nothing to the environment effects.
        c->m_effects = ProfileGetInt(profile, section, L"Effects", SND_VOLUME_SILENT, 0);
        c->m_minSounds = ReadCount(profile, section, L"MinSounds", 4);
        c->m_maxSounds = ReadCount(profile, section, L"MaxSounds", 8);
        c->m_soundType = ReadCount(profile, section, L"SoundType", 0);
        c->m_3dMode = ReadCount(profile, section, L"3DMode", 0);
        c->m_solo = ProfileGetInt(profile, section, L"Solo", 0, 0) ? 1 : 0;
        c->m_mute = ProfileGetInt(profile, section, L"Mute", 0, 0) ? 1 : 0;
        MemCopy(c->m_name, name, sizeof(name));
        // Starts at the maximum, since RecomputeLimit leaves a limit alone when it is only one off
        // its target.
        c->m_limit = c->m_maxSounds;
        if (c->m_solo)
            s_anySolo = true;
    }
    HandleClose(sections);
    HandleClose(profile);
    // Done after all sections are read, because a solo in a later section also silences the
    // categories before it.
    for (CSndCategory* c = s_categories.Head(); c; c = s_categories.Next(c))
        RecomputeLimit(c);
}

SndCategory* SndCategoryFind(uint32_t key) {
    if (CSndCategory* c = Lookup(key))
        return c;
    // An unknown key is not added to the table; it shares the default category, made on first
    // need, so the result is not null.
    return FetchOrMake(SND_KEY_CATEGORY_DEFAULT);
}

void SndCategoriesUpdate(unsigned sounds, unsigned maxVoices, float frameSeconds) {
    // With no voices at all the mixer counts as full.
    float load = maxVoices ? (float)sounds / (float)maxVoices : 1.0f;
    load = load < 0.0f ? 0.0f : (load > 1.0f ? 1.0f : load);
    const float target = 1.0f - load;
    // Differences up to 0.1 are ignored. Beyond that the headroom climbs by 0.03 a second but
    // falls by up to 0.5 a second, so limits tighten fast and relax slowly. With 48 of 64 voices
    // busy the target is 0.25; from 1.0, a frame of 0.02 s takes off 0.02 * 0.5 and leaves 0.99.
    if (target > s_headroom + 0.1f)
        s_headroom += frameSeconds * fminf(target - s_headroom, 0.03f);
    else if (target < s_headroom - 0.1f)
        s_headroom -= frameSeconds * fminf(s_headroom - target, 0.5f);
    s_headroom = s_headroom < 0.0f ? 0.0f : (s_headroom > 1.0f ? 1.0f : s_headroom);
    if (!s_categories.IsInit())
        return;
    for (CSndCategory* c = s_categories.Head(); c; c = s_categories.Next(c))
        RecomputeLimit(c);
}

float SndCategoryGetHeadroom() { return s_headroom; }

void SndCategoriesFree() {
    if (s_categories.IsInit()) {
        // Ends only because deleting a category also takes it out of the table.
        while (CSndCategory* c = s_categories.Head())
            delete c;  // its hash part unlinks it
    }
    s_anySolo = false;
    s_headroom = 1.0f;  // the next start begins with every voice free
}
