// The agent view's effect modules on writer-made models, a recording sound
// layer and recording ground overlays: agent sounds (footstep keys, crowd
// chances, fly-by timing, foley), the danger music, and shadows (ranking,
// proximity transitions, darkness, distance fade).
#include "avfixture.h"

#include "base/rtl/random.h"
#include "vx/agentview/avfx.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace avfx_test {

using namespace agt;
using IAgentView::CCharAgent;
namespace av = IAgentView;

// ---- the recording services ----

struct Services {
    std::vector<std::string> calls;  // sounds, music, overlays, in order
    uint32_t musicState = 0;
    int      quality = 4;
    uint32_t caps = 0x80000;
    bool     hasLight = true;
    AvLightRecord light = {{0, 0, 0, 0}, 0.0f, {0, 0, 0, 0}, 0.0f};
    std::map<uintptr_t, std::string> overlayTexture;
    std::map<uintptr_t, uint32_t>    overlayColor;
    uintptr_t nextHandle = 0x1000;
    uint32_t  mapKind = 1;
    float     modelFade = 0.0f;
    std::map<AgentId, uint32_t> allegiance;
};
Services* g = nullptr;

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += *text < 128 ? (char)*text : '?';
    return out;
}
// The archive id a path string names, as text (names of loose files stay).
std::string FileText(const wchar_t* file) {
    const uint32_t id = ExtractArchiveFileId(file);
    return id ? std::to_string(id) : Narrow(file);
}
std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "%X", v);
    return text;
}

HSound Play3d(const wchar_t* file, uint32_t flags, const Vec3& p, float scale) {
    char text[200];
    snprintf(text, sizeof(text), "play %s %X %g %g %g %g", FileText(file).c_str(), flags, (double)p.x, (double)p.y,
             (double)p.z, (double)scale);
    g->calls.push_back(text);
    return (flags & 0x40) ? nullptr : (HSound)(g->nextHandle += 0x10);
}
void SetScriptVar(HSound, uint32_t key, uint32_t value) { g->calls.push_back("var " + Hex(key) + " " + std::to_string(value)); }
void Detach(HSound) { g->calls.push_back("detach"); }
void CloseSound(HSound) { g->calls.push_back("close"); }
uint32_t SetVariable(uint32_t key, uint32_t value) {
    g->calls.push_back("set " + Hex(key) + " " + std::to_string(value));
    return value;
}
uint32_t GetMusicVar() { return g->musicState; }
void SetMusicState(uint32_t first, uint32_t second) {
    g->calls.push_back("music " + std::to_string(first) + " " + Hex(second));
    g->musicState = first;
}
void RegisterCallback(SndCallback, uint32_t key, uintptr_t) { g->calls.push_back("register " + Hex(key)); }
void UnregisterCallback(uint32_t key) { g->calls.push_back("unregister " + Hex(key)); }
int  Quality() { return g->quality; }
bool Light(AvLightRecord* record) {
    *record = g->light;
    return g->hasLight;
}
float Sun() { return 1.0f; }
HMapOverlay OverlayCreate(float, HGrTexture texture, uint32_t) {
    const uintptr_t h = g->nextHandle += 0x10;
    g->overlayTexture[h] = std::to_string((uintptr_t)texture);
    return (HMapOverlay)h;
}
HMapOverlay OverlayCreateRect(const MapRect&, HGrTexture texture, uint32_t) {
    return OverlayCreate(0.0f, texture, 0);
}
void OverlaySetRect(HMapOverlay, const MapRect&) {}
void OverlaySetRadius(HMapOverlay, float) {}
void OverlaySetTexture(HMapOverlay overlay, HGrTexture texture) {
    g->overlayTexture[(uintptr_t)overlay] = std::to_string((uintptr_t)texture);
}
float ModelFade(HModel) { return g->modelFade; }
uint32_t Caps() { return g->caps; }

AvFxOps FxOps() {
    AvFxOps o = {};
    o.sndPlay3d = Play3d;
    o.sndDetach = Detach;
    o.sndSetScriptVar = SetScriptVar;
    o.sndClose = CloseSound;
    o.sndSetVariable = SetVariable;
    o.sndGetMusicVar = GetMusicVar;
    o.sndSetMusicState = SetMusicState;
    o.sndRegisterCallback = RegisterCallback;
    o.sndUnregisterCallback = UnregisterCallback;
    o.sndGetQuality = Quality;
    o.lightRecord = Light;
    o.sunElevation = Sun;
    o.overlayCreate = OverlayCreate;
    o.overlayCreateRect = OverlayCreateRect;
    o.overlaySetRect = OverlaySetRect;
    o.overlaySetRadius = OverlaySetRadius;
    o.overlaySetTexture = OverlaySetTexture;
    o.modelFadeTime = ModelFade;
    o.capabilities = Caps;
    return o;
}
const AvFxOps s_fxOps = FxOps();

bool TestRect(MapRect* rect) {
    *rect = {0, 0, 10000, 10000};
    return true;
}
bool TestAltitude(const MapPoint&, float, float* altitude, Vec3* normal) {
    *altitude = 0.0f;
    *normal = {0, 0, -1};
    return true;
}
float TestGetAltitude(const MapPoint&, float) { return 0.0f; }
const uint32_t* TestCells(uint32_t, uint32_t) { return nullptr; }
void TestOverlayUpdate(HMapOverlay, const MapPoint&, const float*) {}
void TestOverlayColor(HMapOverlay overlay, uint32_t argb) { g->overlayColor[(uintptr_t)overlay] = argb; }
void TestOverlayClose(HMapOverlay overlay) {
    g->overlayTexture.erase((uintptr_t)overlay);
    g->overlayColor.erase((uintptr_t)overlay);
}
HMapOverlay TestRingCreate(uint32_t, float) { return nullptr; }
const AvMapOps s_mapOps = {TestRect, TestAltitude, TestGetAltitude, TestCells,
                           TestOverlayUpdate, TestOverlayColor, TestOverlayClose};

bool ClassGet(AgentId, uint32_t classWord, av::AvCharClass* out) {
    *out = {classWord, 20, 0, 0};
    return true;
}
HModel g_model = nullptr;
HModel CompositeCreate(AgentId, uint32_t, uint32_t, uint32_t) {
    return g_model ? (HModel)HandleDuplicate(g_model) : nullptr;
}
uint32_t MapKindOf() { return g->mapKind; }
uint32_t AllegianceOf(AgentId agent) {
    auto it = g->allegiance.find(agent);
    return it == g->allegiance.end() ? 3 : it->second;
}
av::AvCharOps CharOps() {
    av::AvCharOps o = {};
    o.classGet = ClassGet;
    o.compositeCreate = CompositeCreate;
    o.missionMapKind = MapKindOf;
    return o;
}
const av::AvCharOps s_charOps = CharOps();

// A character model of the radius, with keyed sounds.
mdlwriter::Model CharModel(float radius, const std::vector<std::pair<uint32_t, std::u16string>>& sounds = {}) {
    mdlwriter::Model m;
    m.skeleton.cylinders = {{0, radius, 72, 0}, {1, radius, 72, 0}};
    for (const auto& s : sounds) {
        m.skeleton.keyedSounds.push_back({(uint32_t)m.soundPaths.size(), s.first});
        m.soundPaths.push_back(s.second);
    }
    return m;
}

class FxTest : public AgentViewFixture {
protected:
    void SetUp() override {
        AgentViewFixture::SetUp();
        if (HasFatalFailure())
            return;
        g = &services;
        AvFxSetOps(&s_fxOps);
        AvSetMapOps(&s_mapOps);
        AvModuleHooksReset();
        AvCharInstallHooks();
        AvFxInstallHooks();
        AvModuleHooks* hooks = AvModuleHooksGet();
        hooks->ringCreate = TestRingCreate;
        hooks->charAllegiance = AllegianceOf;
        av::AvCharSetOps(&s_charOps);
        RandomSeed(96, 96);
    }
    void TearDown() override {
        if (started)
            AvDestroy();
        EXPECT_EQ(AvTriggerCount(), 0u) << "every trigger freed";
        AvModuleHooksReset();
        av::AvCharSetOps(nullptr);
        AvSetMapOps(nullptr);
        AvFxSetOps(nullptr);
        for (HModel m : models)
            HandleClose(m);
        g_model = nullptr;
        g = nullptr;
        AgentViewFixture::TearDown();
    }
    void Start() {
        AvInitialize();
        AvSetCamera({5000, 5000, -1}, {5000, 5100, -1});  // level with the views
        started = true;
        services.calls.clear();
    }
    HModel Model(const std::string& name, const mdlwriter::Model& model) {
        HModel m = Load(std::wstring(name.begin(), name.end()), model);
        models.push_back(m);
        return m;
    }
    CCharAgent* Char(AgentId agent, float x, float y, uint32_t classFlags = 0x8, uint32_t playerId = 0) {
        server.Create(Scripter::Standing(agent, x, y));
        AvCreateChar(agent, classFlags, playerId);
        return AvCharFind(agent);
    }
    void Step(float seconds) {
        server.Advance((uint32_t)lrintf(seconds * 1000));
        AvUpdate(seconds);
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(services.calls);
        return out;
    }
    size_t Count(const std::string& prefix) {
        return (size_t)std::count_if(services.calls.begin(), services.calls.end(),
                                     [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; });
    }

    Services            services;
    std::vector<HModel> models;
    bool                started = false;
};

// ---- sounds ----

TEST_F(FxTest, FootstepKeysByTileProfessionAndFoot) {
    // The first keys of tile type 1 as the models carry them; tile type 12
    // shares tile type 2's.
    EXPECT_EQ(AvSoundFootstepKey(0), 0xD5197425u);
    EXPECT_EQ(AvSoundFootstepKey(1), 0xD51974AFu);
    EXPECT_EQ(AvSoundFootstepKey(2), 0xD5197636u);
    EXPECT_EQ(AvSoundFootstepKey(3), 0xD51976C0u);
    EXPECT_EQ(AvSoundFootstepKey(220 + 7), AvSoundFootstepKey(20 + 7));
    std::set<uint32_t> distinct;
    for (uint32_t i = 0; i < 220; ++i)
        distinct.insert(AvSoundFootstepKey(i));
    EXPECT_EQ(distinct.size(), 220u);

    HModel m = Model("fx_steps.mdl", CharModel(20, {{0xD5197636, u"step_p2_left.wav"},
                                                    {AvSoundFootstepKey(23), u"step_tile2.wav"}}));
    AvSoundInitialize();
    struct Case {
        uint32_t    foot, profession, tile;
        const char* played;  // null: nothing
    } cases[] = {
        {0, 2, 1, "step_p2_left.wav"},
        {0, 0, 1, "step_p2_left.wav"},  // profession 0 counts as 2
        {1, 2, 1, nullptr},             // no file under the right foot's key
        {1, 2, 2, "step_tile2.wav"},
        {1, 2, 12, "step_tile2.wav"},
        {0, 1, 13, nullptr},            // index 240: past the keys
    };
    for (const Case& c : cases) {
        services.calls.clear();
        AvSoundPlayFootstep(m, c.foot, c.profession, c.tile, {1, 2, 3}, false);
        if (!c.played) {
            EXPECT_TRUE(services.calls.empty()) << c.foot << c.profession << c.tile;
            continue;
        }
        ASSERT_EQ(services.calls.size(), 1u);
        EXPECT_NE(services.calls[0].find(c.played), std::string::npos) << services.calls[0];
        EXPECT_NE(services.calls[0].find(" 41 1 2 3 0"), std::string::npos) << services.calls[0];
    }
    AvSoundDestroy();
}

TEST_F(FxTest, CrowdSoundsFromTheSixteenthHitAndAPauseClearsTheWindow) {
    AvTriggerReset();
    AvSoundInitialize();
    auto hits = [&](int n, float gap) {
        size_t crowd = 0;
        for (int i = 0; i < n; ++i) {
            services.calls.clear();
            AvSoundPlayHit(nullptr, 2, 0x4, {0, 0, 0}, 0.5f, false, false, false);
            crowd += Count("play 78952 41");
            AvTriggerAdvance(gap);
        }
        return crowd;
    };
    EXPECT_EQ(hits(15, 0.01f), 0u) << "fewer than 16 hits in the window";
    const size_t crowd = hits(600, 0.001f);
    EXPECT_GT(crowd, 60u);  // one in six of 600: about 100
    EXPECT_LT(crowd, 140u);
    AvTriggerAdvance(12.0f);
    EXPECT_EQ(hits(15, 0.01f), 0u) << "the pause restarted the window";
    // Hits spread over more than the window's 6 seconds never gather 16.
    AvTriggerAdvance(12.0f);
    EXPECT_EQ(hits(200, 0.5f), 0u);
    AvSoundDestroy();
}

TEST_F(FxTest, HitSoundsPickOneStruckMaterialAndKeepTheirScriptFlags) {
    AvTriggerReset();
    AvSoundInitialize();
    // Type 2 on material bit 0x8 (position 3); own flag, both script flags.
    AvSoundPlayHit(nullptr, 2, 0x8, {1, 1, 1}, 0.25f, true, true, true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"play 78343 2001 1 1 1 0.25", "var D2064289 1", "var D204D98E 1",
                                                "detach", "close"}));
    // A mask of several bits picks each about evenly.
    std::map<std::string, int> seen;
    for (int i = 0; i < 300; ++i) {
        AvSoundInitialize();  // never a crowd
        AvSoundPlayHit(nullptr, 7, 0x1 | 0x40 | 0x100, {0, 0, 0}, 0.0f, false, false, false);
        seen[services.calls[0].substr(5, 6)]++;
        services.calls.clear();
    }
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& s : seen)
        EXPECT_GT(s.second, 60) << s.first;
    // Type 0 asks the attacker's model first, then the type 3 table.
    HModel m = Model("fx_weapon.mdl", CharModel(20, {{0x32F8E42D, u"strike_metal.wav"}}));
    AvSoundPlayHit(m, 0, 0x8, {0, 0, 0}, 0.0f, false, false, false);
    EXPECT_NE(Take()[0].find("strike_metal.wav 1 "), std::string::npos);
    AvSoundPlayHit(m, 0, 0x1, {0, 0, 0}, 0.0f, false, false, false);
    EXPECT_EQ(Take()[0].substr(0, 13), "play 78959 1 ");
    // Damage types to hit sound types.
    const uint32_t types[14][2] = {{3, 9}, {4, 12}, {5, 13}, {6, 8}, {7, 10}, {8, 14}, {11, 11},
                                   {13, 10}, {0, 3}, {1, 3}, {2, 3}, {9, 3}, {12, 3}, {99, 3}};
    for (const auto& t : types)
        EXPECT_EQ(AvSoundHitType(t[0]), t[1]) << t[0];
    AvSoundDestroy();
}

TEST_F(FxTest, FlybyNearTheTargetWithItsLeadTime) {
    const float times[][2] = {{0.3f, 100}, {0.25f, 100}, {1.0f, 780}, {2.22f, 2000}};
    for (const auto& t : times) {
        AvSoundPlayFlyby(t[0], {0, 0, 0}, {100, 200, -50}, false);
        EXPECT_EQ(Take(), (std::vector<std::string>{"play 301114 1 90 180 -45 0",
                                                    "var F604410C " + std::to_string((int)t[1]), "detach",
                                                    "close"}))
            << t[0];
    }
}

TEST_F(FxTest, FoleyByQualityAndTheFirstMaterialBit) {
    struct Case {
        int         quality;
        bool        own;
        uint32_t    set, mask;
        const char* played;
    } cases[] = {
        {0, true, 0, 0x20, nullptr},     {1, true, 0, 0x20, "230139 2041"}, {1, false, 0, 0x20, nullptr},
        {2, false, 0, 0x22, "230139 41"}, {2, false, 1, 0x240, "230095 41"}, {4, false, 1, 0x40, "230062 41"},
        {4, false, 0, 0x1, nullptr},     {4, false, 2, 0x20, nullptr},
    };
    for (const Case& c : cases) {
        services.quality = c.quality;
        AvSoundPlayFoley(c.set, c.mask, {0, 0, 0}, c.own);
        const std::vector<std::string> calls = Take();
        if (!c.played)
            EXPECT_TRUE(calls.empty()) << c.quality << " " << c.mask;
        else
            EXPECT_EQ(calls, std::vector<std::string>{std::string("play ") + c.played + " 0 0 0 0"});
    }
}

// ---- the danger music ----

TEST_F(FxTest, DangerCountsHostilesByDistanceOverThePartyLevel) {
    g_model = Model("fx_char.mdl", CharModel(20));
    Start();
    // The camera at (5000, 5000, 0); hostiles (allegiance 3) of level 9.
    struct Case {
        float x;
        float danger;
    } cases[] = {{5000 + 2400, 0.0f}, {5000 + 1200, 9.0f}, {5000 + 1201, 3.0f}};
    for (const Case& c : cases) {
        CCharAgent* foe = Char(50, c.x, 5000);
        ASSERT_TRUE(foe);
        foe->m_dataVisible.level = 9;
        Step(1.0f);
        EXPECT_FLOAT_EQ(AvMusicGetDanger(), c.danger) << c.x;
        AvDestroyChar(50);
        server.Destroy(50);
    }
    // A glowing one counts four times; a party of levels 6 and 6 divides.
    CCharAgent* foe = Char(50, 5100, 5000);
    foe->m_dataVisible.level = 9;
    foe->m_viewFlags |= av::AV_CHAR_FLAG_GLOW;
    for (AgentId a : {60u, 61u}) {
        services.allegiance[a] = 1;
        CCharAgent* ally = Char(a, 4900, 5000);
        ally->m_dataVisible.level = 6;
        ally->m_viewFlags |= av::AV_CHAR_FLAG_ALERT_MEMBER;
    }
    Step(1.0f);
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 36.0f / 12.0f);
    // An outpost has no danger.
    services.mapKind = 0;
    Step(1.0f);
    EXPECT_EQ(AvMusicGetDanger(), 0.0f);
}

TEST_F(FxTest, DangerMusicNeedsAlertRecentDamageAndDanger) {
    g_model = Model("fx_char.mdl", CharModel(20));
    Start();
    CCharAgent* foe = Char(50, 5100, 5000);
    foe->m_dataVisible.level = 1;
    Step(1.0f);
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 1.0f) << "no party: level 1";
    ManagerAlertAdd();
    Step(0.1f);
    EXPECT_FALSE(AvMusicIsDangerOn()) << "the game starts calm";
    AvMusicResetCalm();
    services.calls.clear();
    Step(0.1f);
    EXPECT_TRUE(AvMusicIsDangerOn());
    const std::vector<std::string> on = Take();
    EXPECT_EQ(std::vector<std::string>(on.begin(), on.begin() + 4),
              (std::vector<std::string>{"set CCBDD8BD 0", "set 44F40CE5 0", "music 2 0", "set 8F249BB0 1"}));
    // No damage for 30 seconds and nobody alert: calm again.
    ManagerAlertRemove();
    for (int i = 0; i < 29; ++i)
        Step(1.0f);
    EXPECT_TRUE(AvMusicIsDangerOn());
    Step(1.0f);
    EXPECT_FALSE(AvMusicIsDangerOn());
    EXPECT_EQ(services.musicState, 0u);
    // In an outpost it never starts.
    services.mapKind = 0;
    ManagerAlertAdd();
    AvMusicResetCalm();
    Step(1.0f);
    EXPECT_FALSE(AvMusicIsDangerOn());
    ManagerAlertRemove();
}

TEST_F(FxTest, CueRegisterKeepsFourAKindForTwelveSeconds) {
    Start();
    services.musicState = 1;
    const uint32_t walk = 0x303BDCAA;  // kind 1
    for (AgentId a = 1; a <= 5; ++a)
        AvMusicAddCue(a, {5000, 5100, 0}, walk);
    EXPECT_EQ(AvMusicCueCount(1), 4u) << "the oldest gave way";
    AvMusicAddCue(9, {5000, 5000 + 1801, 0}, walk);
    AvMusicAddCue(9, {5000, 5100, 0}, 0x12345678);
    EXPECT_EQ(AvMusicCueCount(1), 4u) << "too far, or a key of no kind";
    AvMusicAddCue(5, {5000, 5100, 0}, 0x363540B9);
    EXPECT_EQ(AvMusicCueCount(1), 3u) << "an agent has one entry";
    EXPECT_EQ(AvMusicCueCount(0), 1u);
    Step(11.9f);
    EXPECT_EQ(AvMusicCueCount(1), 3u);
    Step(0.2f);
    EXPECT_EQ(AvMusicCueCount(1), 0u);
    EXPECT_EQ(AvMusicCueCount(0), 0u);
    // Cues 0..22 set the music state; others are ignored.
    AvMusicPlayCue(22);
    AvMusicPlayCue(23);
    EXPECT_EQ(Count("music "), 1u);
    EXPECT_EQ(services.calls.back(), "music 0 3000074B");
}

// ---- shadows ----

class ShadowTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        if (HasFatalFailure())
            return;
        small = Model("fx_small.mdl", CharModel(20));
        large = Model("fx_large.mdl", CharModel(150));
        AvShadowSetDetail(3);
        Start();
    }
    void TearDown() override {
        for (HShadow s : shadows)
            HandleClose(s);
        FxTest::TearDown();
    }
    HShadow Make(float x, bool forced = false, HModel model = nullptr) {
        HShadow s = ShadowCreate(model ? model : small, {x, 0, 0}, forced);
        shadows.push_back(s);
        places[s] = x;
        return s;
    }
    ShadowInfo Info(HShadow s) {
        ShadowInfo info = {};
        EXPECT_TRUE(ShadowGetInfo(s, &info));
        return info;
    }
    bool Draw(HShadow s, float dt, float distance = 100.0f) {
        bool rendered = false;
        return ShadowDraw(s, small, {places[s], 0, 0}, 0, dt, 1.0f, distance, &rendered);
    }
    HModel small = nullptr, large = nullptr;
    std::vector<HShadow> shadows;
    std::map<HShadow, float> places;
};

TEST_F(ShadowTest, NineNearestRenderedTheTenthABlobAndTheControlledAlways) {
    for (int i = 0; i < 10; ++i)
        Make(100.0f * (float)(i + 1));
    HShadow own = Make(0.0f, true);  // ranks all around its place
    HShadow huge = Make(10.0f, false, large);
    int rendered = 0;
    for (HShadow s : shadows)
        rendered += Info(s).group == 0;
    EXPECT_EQ(rendered, 9);
    EXPECT_EQ(Info(own).group, 0) << "the controlled character ranks nearest";
    EXPECT_EQ(Info(huge).group, -1) << "150 units in radius: always a blob";
    EXPECT_EQ(Info(shadows[8]).group, -1) << "the ninth nearest gave way to the controlled one";
    EXPECT_EQ(Info(shadows[9]).group, -1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Info(shadows[(size_t)i]).group, 0) << i;
    // Nine distinct textures.
    std::set<int32_t> textures;
    for (HShadow s : shadows)
        if (Info(s).group == 0)
            textures.insert(Info(s).texture);
    EXPECT_EQ(textures.size(), 9u);
}

TEST_F(ShadowTest, GroupChangesFadeOutSwapTogetherAndFadeIn) {
    AvShadowSetDetail(2);  // one texture
    HShadow a = Make(100.0f);
    HShadow b = Make(200.0f);
    EXPECT_EQ(Info(a).group, 0);
    EXPECT_EQ(Info(b).group, -1);
    // Ranked around b's place, both change groups.
    Char(7, 200, 0);
    ShadowRankAround(7);
    EXPECT_TRUE(Info(a).inTransition);
    EXPECT_TRUE(Info(b).inTransition);
    EXPECT_EQ(Info(a).targetGroup, -1);
    EXPECT_EQ(Info(b).targetGroup, 0);
    ShadowRankAround(7);  // nothing while a transition runs
    ShadowTransitionStep();
    EXPECT_EQ(Info(a).group, 0) << "still fading out";
    Draw(a, 0.125f);
    Draw(b, 0.125f);
    EXPECT_NEAR(Info(a).alpha, 0.5f, 1e-5f);
    ShadowTransitionStep();
    EXPECT_EQ(Info(a).group, 0);
    Draw(a, 0.125f);
    Draw(b, 0.125f);
    EXPECT_EQ(Info(a).alpha, 0.0f);
    ShadowTransitionStep();
    EXPECT_EQ(Info(a).group, -1);
    EXPECT_EQ(Info(b).group, 0);
    EXPECT_EQ(Info(b).texture, 0);
    EXPECT_EQ(Info(b).alpha, 0.0f);
    EXPECT_EQ(Info(b).rate, -4.0f);
    Draw(b, 0.25f);
    EXPECT_EQ(Info(b).alpha, 1.0f);
    EXPECT_EQ(Info(b).rate, 0.0f);
}

TEST_F(ShadowTest, DarknessFromTheLightRecordClampedAndTheDistanceFade) {
    struct Case {
        uint8_t light[3];  // blue, green, red
        float   intensity, offset, darkness;
    } cases[] = {
        {{0, 0, 0}, 1.0f, 0.0f, 0.75f},           // dark: the strongest shadow
        {{255, 255, 255}, 1.0f, 0.0f, 0.0f},      // full luminance: none
        {{255, 255, 255}, 2.0f, -0.5f, 0.0f},     // brighter still: not below 0
        {{255, 255, 255}, 1.0f, 0.5f, 0.5f},
        {{0, 255, 0}, 1.0f, 0.0f, 1.0f - 0.71516f},
    };
    for (const Case& c : cases) {
        AvLightRecord light = {{0, 0, 0, 0}, c.offset, {c.light[0], c.light[1], c.light[2], 0}, c.intensity};
        EXPECT_NEAR(AvShadowDarkness(light), c.darkness, 1e-4f) << c.intensity << " " << c.offset;
    }
    // The overlay colour: 255 - t·c per channel times the distance fade.
    services.light = {{100, 200, 40, 0}, 0.0f, {0, 0, 0, 0}, 1.0f};
    HShadow s = Make(100.0f, false, large);  // a blob
    ASSERT_TRUE(Draw(s, 0.0f, 100.0f));
    EXPECT_EQ(Info(s).color, 0xFF000000u | (uint32_t)(255 - 30) << 16 | (uint32_t)(255 - 150) << 8 | (255 - 75));
    ASSERT_TRUE(Draw(s, 0.0f, 1250.0f));  // half strength below detail 4
    EXPECT_EQ(Info(s).color & 0xFF, (uint32_t)((255 - 75) * 0.5f));
    EXPECT_FALSE(Draw(s, 0.0f, 1500.0f));
    // A bright light with a negative offset leaves the colour white, never past it.
    services.light = {{200, 200, 200, 0}, -0.5f, {255, 255, 255, 0}, 2.0f};
    ASSERT_TRUE(Draw(s, 0.0f, 100.0f));
    EXPECT_EQ(Info(s).color, 0xFFFFFFFFu);
}

TEST_F(ShadowTest, DetailChangesRebuildTheGroupsAndBlobAllUntilTheNextRanking) {
    HShadow a = Make(100.0f);
    EXPECT_EQ(Info(a).group, 0);
    AvShadowSetDetail(4);
    EXPECT_EQ(Info(a).group, -1);
    EXPECT_NE(ShadowGroupTexture(31), nullptr);
    EXPECT_EQ(ShadowGroupTexture(32), nullptr);
    Char(7, 100, 0);
    ShadowRankAround(7);
    EXPECT_EQ(Info(a).targetGroup, 0);
    AvShadowSetDetail(1);
    EXPECT_EQ(ShadowGroupTexture(0), nullptr);
    // Without render targets every shadow is a blob.
    services.caps = 0;
    AvShadowSetDetail(3);
    EXPECT_EQ(ShadowGroupTexture(0), nullptr);
    EXPECT_EQ(Info(Make(50.0f)).group, -1);
}

}  // namespace avfx_test
