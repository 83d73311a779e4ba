// The map's ambient sound beds against a recording stand-in of the sound
// calls: the chunk's import and its refusals, the per-frame mix of zones and
// defaults, the four-sound cap, fades, and the cinematic's layer switch.
#include "engine/map/mapint.h"
#include "engine/map/sound/mapsound.h"
#include "mapwriter.h"
#include "vxtest.h"

#include <map>
#include <string>
#include <vector>

namespace map_sound_test {

struct Played {
    std::wstring name;
    uint32_t     flags;
    float        volume = -1;
    int32_t      stopFade = -1;  // -1 while playing
    bool         closed = false;
};

struct Recorder {
    std::vector<Played> sounds;          // handle n is sounds[n - 1]
    std::vector<std::wstring> refused;   // names whose start fails
};
Recorder* s_rec;

Played& Of(HSound h) { return s_rec->sounds.at((uintptr_t)h - 1); }

const IMapSoundOps s_recordingOps = {
    [](const wchar_t* name, uint32_t flags) -> HSound {
        for (const std::wstring& r : s_rec->refused)
            if (r == name)
                return nullptr;
        s_rec->sounds.push_back({name, flags});
        return (HSound)(uintptr_t)s_rec->sounds.size();
    },
    [](HSound h, uint32_t fade) { Of(h).stopFade = (int32_t)fade; },
    [](HSound h, float v) { Of(h).volume = v; },
    [](HSound h) { Of(h).closed = true; },
};

// Names 0..7: "z0.wav" .. "z5.wav", "bed.wav", "hum.wav".
std::wstring NameList() {
    std::wstring list;
    for (int i = 0; i < 6; ++i)
        list += L"z" + std::to_wstring(i) + L".wav" + L'\0';
    list += std::wstring(L"bed.wav") + L'\0' + L"hum.wav" + L'\0';
    return list + L'\0';
}
constexpr uint16_t kBed = 6, kHum = 7, kNone = 0xFFFF;

class MapSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_rec = &m_rec;
        m_previous = IMapSoundSetOps(&s_recordingOps);
        m_pool = EnvNameGetPoolCount();
    }
    void TearDown() override {
        MapSoundDestroy(m_sound);
        for (const Played& p : m_rec.sounds)
            EXPECT_TRUE(p.closed) << "every handle is closed";
        IMapSoundSetOps(m_previous);
        EXPECT_EQ(EnvNameGetPoolCount(), m_pool) << "every name is released";
        s_rec = nullptr;
    }
    MapSound* Import(const mapw::Bytes& chunk) {
        return MapSoundImport((uint32_t)chunk.b.size(), chunk.b.data(), m_names.c_str());
    }
    bool Load(uint16_t ambient, uint16_t second, const std::vector<mapw::SoundZone>& zones) {
        m_sound = Import(mapw::Sound(ambient, second, zones));
        return m_sound != nullptr;
    }
    // The live sounds by name with their volumes.
    std::map<std::wstring, float> Playing() {
        std::map<std::wstring, float> out;
        for (const Played& p : m_rec.sounds)
            if (!p.closed)
                out[p.name] = p.volume;
        return out;
    }
    const Played* Last(const wchar_t* name) {
        for (auto it = m_rec.sounds.rbegin(); it != m_rec.sounds.rend(); ++it)
            if (it->name == name)
                return &*it;
        return nullptr;
    }

    Recorder            m_rec;
    const IMapSoundOps* m_previous = nullptr;
    uint32_t            m_pool = 0;
    std::wstring        m_names = NameList();
    MapSound*           m_sound = nullptr;
};

TEST_F(MapSoundTest, ImportKeepsValidZonesAndRefusesBadChunks) {
    ASSERT_TRUE(Load(kBed, kNone,
                     {{0, kNone, 0, 0, 100, 300, 200},
                      {1, kNone, 0, 0, 0, 300, 200},        // inner 0: skipped
                      {2, kNone, 0, 0, 100, 300, 400},      // mid past outer: skipped
                      {3, 4, 500, -500, 100, 100, 100}}));  // all equal: kept
    ASSERT_EQ(m_sound->zones.Count(), 2u);
    EXPECT_EQ(m_sound->zones[0].mid2, 40000.0f);
    EXPECT_STREQ(m_sound->zones[1].second, L"z4.wav");
    EXPECT_STREQ(m_sound->defaults.ambient, L"bed.wav");
    EXPECT_EQ(m_sound->defaults.second, nullptr);

    const mapw::Bytes good = mapw::Sound(kBed, kHum, {{0, 1, 0, 0, 1, 2, 2}});
    mapw::Bytes badMagic = good, truncated = good, noEnd = good;
    badMagic.b[0] ^= 1;
    truncated.b.resize(truncated.b.size() - 6);
    noEnd.b.back() = 254;
    const mapw::Bytes cases[] = {
        badMagic, truncated, noEnd,
        mapw::Sound(kBed, kHum, {}, 1),                         // the raw stage's version
        mapw::Sound(8, kNone, {}),                              // default past the list
        mapw::Sound(kBed, kHum, {{0, 1, 0, 0, 1, 2, 2}, {9, kNone, 0, 0, 1, 2, 2}}),  // zone's past it
    };
    for (const mapw::Bytes& c : cases)
        EXPECT_EQ(Import(c), nullptr);
    EXPECT_EQ(MapSoundImport(0, nullptr, nullptr), nullptr);
    // A list without names: any index is past it.
    const mapw::Bytes some = mapw::Sound(0, kNone, {});
    EXPECT_EQ(MapSoundImport((uint32_t)some.b.size(), some.b.data(), nullptr), nullptr);
}

TEST_F(MapSoundTest, ZonesMixByDistanceWithTheDefaultFillingIn) {
    // Zones 0 and 1 overlap at the origin; zone 2 lies 1000 to the east.
    ASSERT_TRUE(Load(kBed, kNone,
                     {{0, kNone, 0, 0, 100, 300, 200}, {1, kNone, 10, 0, 100, 300, 200},
                      {2, kNone, 1000, 0, 100, 300, 200}}));
    MapSoundUpdate(m_sound, {0, 0, 0});
    EXPECT_EQ(Playing(), (std::map<std::wstring, float>{{L"z0.wav", 0.5f}, {L"z1.wav", 0.5f}}))
        << "two zones at full weight share the volume; no default";
    EXPECT_EQ(Last(L"z0.wav")->flags, MAP_SOUND_FLAGS_AMBIENT);

    // Exactly on zone 2's outer radius: it runs silent under the full default.
    MapSoundUpdate(m_sound, {1300, 0, -50});
    EXPECT_EQ(Playing(), (std::map<std::wstring, float>{{L"bed.wav", 1.0f}, {L"z2.wav", 0.0f}}));
    EXPECT_EQ(Last(L"z0.wav")->stopFade, (int32_t)MAP_SOUND_FADE_OUT_MS) << "left zones fade out";
    // Between inner and outer the weight is linear in the squared distance.
    MapSoundUpdate(m_sound, {1200, 0, 0});
    const float w = (90000.0f - 40000.0f) / (90000.0f - 10000.0f);
    EXPECT_NEAR(Playing()[L"z2.wav"], w, 1e-6);
    EXPECT_NEAR(Playing()[L"bed.wav"], 1 - w, 1e-6);
    EXPECT_EQ(m_rec.sounds.size(), 4u) << "a sound still asked for is not started again";
}

TEST_F(MapSoundTest, AtMostFourSoundsALayerAndFailuresAreNotRetried) {
    // Zone i at x = 10 i, all reaching the origin with falling weights.
    std::vector<mapw::SoundZone> zones;
    float weights[6], total = 0;
    for (uint16_t i = 0; i < 6; ++i) {
        zones.push_back({i, kNone, (float)i * 10, 0, 5, 400, 300});
        weights[i] = i ? (160000.0f - 100.0f * i * i) / (160000.0f - 25.0f) : 1.0f;
        total += i < 4 ? weights[i] : 0;
    }
    ASSERT_TRUE(Load(kNone, kNone, zones));
    m_rec.refused = {L"z1.wav"};
    MapSoundUpdate(m_sound, {0, 0, 0});
    // The four heaviest are kept; z1's start failed but its weight counts.
    std::map<std::wstring, float> playing = Playing();
    ASSERT_EQ(playing.size(), 3u);
    EXPECT_NEAR(playing[L"z0.wav"], weights[0] / total, 1e-6);
    EXPECT_NEAR(playing[L"z3.wav"], weights[3] / total, 1e-6);
    EXPECT_EQ(playing.count(L"z2.wav"), 1u);
    const size_t started = m_rec.sounds.size();
    for (int i = 0; i < 3; ++i)
        MapSoundUpdate(m_sound, {0, 0, 0});
    EXPECT_EQ(m_rec.sounds.size(), started) << "neither the failed one nor the kept ones start again";

    // East of the zones z0 drops out of reach while z5 becomes the heaviest:
    // the four heaviest still asked for play, not whichever the dropped one
    // leaves in its place.
    MapSoundUpdate(m_sound, {405, 0, 0});
    playing = Playing();
    std::vector<std::wstring> names;
    for (const auto& p : playing)
        names.push_back(p.first);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"z2.wav", L"z3.wav", L"z4.wav", L"z5.wav"}));
    EXPECT_EQ(Last(L"z0.wav")->stopFade, (int32_t)MAP_SOUND_FADE_OUT_MS);
}

TEST_F(MapSoundTest, TheBestZonesSecondSoundAndTheDefaultAcrossTheMidRadius) {
    // Zone 0: second z4 between inner 100, mid 200, outer 300; default second "hum".
    ASSERT_TRUE(Load(kNone, kHum, {{kNone, 4, 0, 0, 100, 300, 200}, {kNone, 5, 2000, 0, 100, 300, 200}}));
    MapSoundUpdate(m_sound, {5000, 0, 0});
    EXPECT_EQ(Playing(), (std::map<std::wstring, float>{{L"hum.wav", 1.0f}})) << "no zone: the default";
    MapSoundUpdate(m_sound, {150, 0, 0});
    EXPECT_EQ(Playing(), (std::map<std::wstring, float>{{L"z4.wav", (40000.0f - 22500.0f) / 30000.0f}}));
    EXPECT_EQ(Last(L"z4.wav")->flags, MAP_SOUND_FLAGS_SECOND);
    EXPECT_EQ(Last(L"hum.wav")->stopFade, (int32_t)MAP_SOUND_FADE_OUT_MS);
    // Past the mid radius the zone's own second sound fades out and the
    // default rises from 0 at mid to 1 at outer.
    MapSoundUpdate(m_sound, {250, 0, 0});
    EXPECT_EQ(Last(L"z4.wav")->stopFade, (int32_t)MAP_SOUND_FADE_OUT_MS);
    EXPECT_EQ(Playing(), (std::map<std::wstring, float>{{L"hum.wav", (62500.0f - 40000.0f) / 50000.0f}}));
}

TEST_F(MapSoundTest, ACinematicSilencesTheSecondLayerOnly) {
    ASSERT_TRUE(Load(kBed, kHum, {}));
    MapSoundUpdate(m_sound, {0, 0, 0});
    ASSERT_EQ(Playing().size(), 2u);
    MapSoundEnable(m_sound, false, true);
    EXPECT_EQ(Last(L"hum.wav")->stopFade, (int32_t)MAP_SOUND_DISABLE_MS);
    EXPECT_EQ(Last(L"bed.wav")->stopFade, -1);
    MapSoundUpdate(m_sound, {0, 0, 0});
    EXPECT_EQ(Playing(), (std::map<std::wstring, float>{{L"bed.wav", 1.0f}}));
    MapSoundEnable(m_sound, true, true);
    EXPECT_EQ(Playing().size(), 1u) << "enabling starts nothing by itself";
    MapSoundUpdate(m_sound, {0, 0, 0});
    EXPECT_EQ(Playing().size(), 2u) << "the next update starts it again";
}

// The map's row: a map with a Sound chunk loads it with its dependency names.
TEST_F(MapSoundTest, TheMapLoadsItsSoundChunk) {
    const mapw::Bytes chunk = mapw::Sound(kNone, 0, {});
    mapw::MapFile file = mapw::Smallest(mapw::STAGE_BLOAT);
    file.Add(mapw::ChunkId(mapw::K_SOUND, mapw::STAGE_BLOAT, true), mapw::Names({u"z0.wav"}).b);
    file.Add(mapw::ChunkId(mapw::K_SOUND, mapw::STAGE_BLOAT), chunk.b);
    const std::vector<uint8_t> bytes = file.Save();
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    MapObject* map = MapDataLoad(MAP_TYPE_CLIENT, L"sound", 0, (uint32_t)bytes.size(), bytes.data(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->sound);
    EXPECT_STREQ(map->sound->defaults.second, L"z0.wav");
    MapObjectDestroy(map);
    MapProgressFree(&progress);
}

}  // namespace map_sound_test
