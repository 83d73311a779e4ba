// The agent view's effect modules on writer-made models, a recording sound
// layer and recording ground overlays: agent sounds (footstep keys, crowd
// chances, fly-by timing, foley), the danger music, and shadows (ranking,
// proximity transitions, darkness, distance fade).
#include "avfixture.h"

#include "base/rtl/random.h"
#include "engine/model/mdlmat.h"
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
    // One log serves sounds, music and overlays alike, so a test can assert the order of calls
    // across services and not just that each was made.
    std::vector<std::string> calls;  // sounds, music, overlays, in order
    // Written by SetMusicState and read back by GetMusicVar, so the music code sees the state it
    // set earlier.
    uint32_t musicState = 0;
    int      quality = 4;
    // Tests put 0 here to take the device's abilities away: shadows then get no group textures,
    // and footprints are built with plain five-float vertices.
    uint32_t caps = 0x80000;
    bool     hasLight = true;
    // The second member is an offset and the last an intensity that scales the second colour; the
    // shadow tests fill the record in that order.
    AvLightRecord light = {{0, 0, 0, 0}, 0.0f, {0, 0, 0, 0}, 0.0f};
    // Keyed by the overlay's handle value. TestOverlayClose erases the entry, so only open
    // overlays are listed.
    std::map<uintptr_t, std::string> overlayTexture;
    std::map<uintptr_t, uint32_t>    overlayColor;
    // Raised by 0x10 before each use, so the first handle is 0x1010. Sounds and overlays draw from
    // the same counter and so can't share a value.
    uintptr_t nextHandle = 0x1000;
    uint32_t  mapKind = 1;
    // Seconds a model takes to fade, the same for every model. With 0, effects are freed as soon
    // as they end.
    float     modelFade = 0.0f;
    std::map<AgentId, uint32_t> allegiance;
};
// The recording functions are plain function pointers with no context argument, so they reach the
// running test's services through this pointer. It is set in FxTest::SetUp and null again after
// TearDown; the recorders don't check it.
Services* g = nullptr;

std::string Narrow(const wchar_t* text) {
    std::string out;
    // A null text gives an empty string, because the loop tests the pointer before it reads.
    for (; text && *text; ++text)
        out += *text < 128 ? (char)*text : '?';
    return out;
}
// The archive id a path string names, as text (names of loose files stay).
std::string FileText(const wchar_t* file) {
    // An id of 0 means the path names no archive file, so the path itself is logged. Expected
    // strings can therefore hold either "78343" or "impact.wav".
    const uint32_t id = ExtractArchiveFileId(file);
    return id ? std::to_string(id) : Narrow(file);
}
// Upper case without a prefix or padding; the expected strings in the tests depend on this form.
std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "%X", v);
    return text;
}

// The logged fields are file, flags in hex, position and scale. %g drops trailing zeros, so a hit
// at (1, 1, 1) with scale 0.25 reads "play 78343 2001 1 1 1 0.25".
HSound Play3d(const wchar_t* file, uint32_t flags, const Vec3& p, float scale) {
    char text[200];
    snprintf(text, sizeof(text), "play %s %X %g %g %g %g", FileText(file).c_str(), flags, (double)p.x, (double)p.y,
             (double)p.z, (double)scale);
    g->calls.push_back(text);
    // With flag 0x40 the caller gets no handle, so nothing is left to set, detach or close. That
    // is why sounds logged with 41 stand alone while those with 1 or 2001 are followed by "detach"
    // and "close".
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
// Logs both words but keeps only the first, which is the one GetMusicVar returns.
void SetMusicState(uint32_t first, uint32_t second) {
    g->calls.push_back("music " + std::to_string(first) + " " + Hex(second));
    g->musicState = first;
}
void RegisterCallback(SndCallback, uint32_t key, uintptr_t) { g->calls.push_back("register " + Hex(key)); }
void UnregisterCallback(uint32_t key) { g->calls.push_back("unregister " + Hex(key)); }
int  Quality() { return g->quality; }
// The record is filled even when hasLight is false; the return value alone says whether there is a
// light.
bool Light(AvLightRecord* record) {
    *record = g->light;
    return g->hasLight;
}
float Sun() { return 1.0f; }
// The texture is kept as the decimal text of its pointer, so an overlay made without a texture is
// stored as "0".
HMapOverlay OverlayCreate(float, HGrTexture texture, uint32_t) {
    const uintptr_t h = g->nextHandle += 0x10;
    g->overlayTexture[h] = std::to_string((uintptr_t)texture);
    return (HMapOverlay)h;
}
HMapOverlay OverlayCreateRect(const MapRect&, HGrTexture texture, uint32_t) {
    // Rectangular overlays go through the same path, so both kinds land in one map and the tests
    // needn't know which kind a shadow uses.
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
    // Starts from the table LinksProgram returns and replaces only the entries below; the rest
    // stay as they came.
    AvFxOps o = LinksProgram<AvFxOps>();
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
// LinksSet is given the address of this table, so it has static storage and outlasts every test
// that installs it.
const AvFxOps s_fxOps = FxOps();

// Not reset by SetUp. A test that sets it must put it back to false, or later tests run on the
// larger map.
bool g_bigMap = false;
// The normal map is 10000 units square. The large one is 16 by 17 footprint regions of 3072 units,
// 272 in all, enough to go past the limit of 256.
bool TestRect(MapRect* rect) {
    *rect = g_bigMap ? MapRect{0, 0, 3072.0f * 16, 3072.0f * 17} : MapRect{0, 0, 10000, 10000};
    return true;
}
// Flat ground at 0. The normal has z = -1 because z grows downward, so negative z is up.
bool TestAltitude(const MapPoint&, float, float* altitude, Vec3* normal) {
    *altitude = 0.0f;
    *normal = {0, 0, -1};
    return true;
}
// Like g_slope, this survives from one test to the next, so a test that changes it sets it back to
// 0 itself.
float g_ground = 0.0f;
float g_slope = 0.0f;  // the ground falls (z grows) along x
// With a slope of 0.25 and g_ground at 0, the ground at x = 1920 lies at z = 480.
float TestGetAltitude(const MapPoint& p, float) { return g_ground + g_slope * p.x; }
const uint32_t* TestCells(uint32_t, uint32_t) { return nullptr; }
void TestOverlayUpdate(HMapOverlay, const MapPoint&, const float*) {}
void TestOverlayColor(HMapOverlay overlay, uint32_t argb) { g->overlayColor[(uintptr_t)overlay] = argb; }
// Both maps are cleared together, so a handle found in either belongs to an overlay that is still
// open.
void TestOverlayClose(HMapOverlay overlay) {
    g->overlayTexture.erase((uintptr_t)overlay);
    g->overlayColor.erase((uintptr_t)overlay);
}
HMapOverlay TestRingCreate(uint32_t, float) { return nullptr; }
const AvMapOps s_mapOps = {TestRect, TestAltitude, TestGetAltitude, TestCells,
                           TestOverlayUpdate, TestOverlayColor, TestOverlayClose};

// Handed out by ClassGet for every agent. Tests that change it set it back to 0 at their end,
// since SetUp doesn't.
uint8_t g_classProfession = 0;
bool ClassGet(AgentId, uint32_t classWord, av::AvCharClass* out) {
    *out = {classWord, 20, g_classProfession, 0};
    return true;
}
// The model every character gets. While it is null, CompositeCreate returns no model, so tests
// that need a character's model set it before they create one.
HModel g_model = nullptr;
HModel CompositeCreate(AgentId, uint32_t, uint32_t, uint32_t) {
    // Each character gets its own duplicate handle, so closing it leaves g_model open for the
    // next; the fixture closes the original in TearDown.
    return g_model ? (HModel)HandleDuplicate(g_model) : nullptr;
}
uint32_t MapKindOf() { return g->mapKind; }
uint32_t AllegianceOf(AgentId agent) {
    auto it = g->allegiance.find(agent);
    // An agent that isn't listed has allegiance 3, which the danger test counts as hostile. Allies
    // must be entered explicitly.
    return it == g->allegiance.end() ? 3 : it->second;
}
av::AvCharOps CharOps() {
    // Zero-initialised, so the entries not set below are null.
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
        // The sound's index is the size of soundPaths before the path is added, so the first key
        // points at path 0. This line must stay ahead of the push_back below.
        m.skeleton.keyedSounds.push_back({(uint32_t)m.soundPaths.size(), s.first});
        m.soundPaths.push_back(s.second);
    }
    return m;
}

// Installs the recording tables and the hooks around each test. The view itself starts only when a
// test calls Start, so the sound tests can drive that module alone and others can set g_model or
// the shadow detail first.
class FxTest : public AgentViewFixture {
protected:
    void SetUp() override {
        AgentViewFixture::SetUp();
        // An ASSERT in the base SetUp returns only from that function, so each derived SetUp has
        // to check before it goes on without a device.
        if (HasFatalFailure())
            return;
        g = &services;
        LinksSet<AvFxOps>(&s_fxOps);
        LinksSet<AvMapOps>(&s_mapOps);
        // Order matters: reset first, then the modules' own hooks, then the two test hooks below,
        // which so replace whatever the installers put in those places.
        AvModuleHooksReset();
        AvCharInstallHooks();
        AvFxInstallHooks();
        AvModuleHooks* hooks = AvModuleHooksGet();
        hooks->ringCreate = TestRingCreate;
        hooks->charAllegiance = AllegianceOf;
        LinksSet<av::AvCharOps>(&s_charOps);
        // A fixed seed gives the random picks the same sequence on each run, so the bounds on
        // counts below don't fail by chance.
        RandomSeed(96, 96);
    }
    void TearDown() override {
        // Tests that never called Start have no view to destroy.
        if (started)
            AvDestroy();
        // Checked after AvDestroy, so it also covers triggers of effects a test left alive.
        EXPECT_EQ(AvTriggerCount(), 0u) << "every trigger freed";
        AvModuleHooksReset();
        LinksSet<av::AvCharOps>(nullptr);
        LinksSet<AvMapOps>(nullptr);
        LinksSet<AvFxOps>(nullptr);
        // These handles have to go before the base TearDown, which expects no live models.
        for (HModel m : models)
            HandleClose(m);
        // The handle was closed in the loop above. Since the pointer is global, the next test
        // would otherwise duplicate a closed handle.
        g_model = nullptr;
        g = nullptr;
        AgentViewFixture::TearDown();
    }
    void Start() {
        // Any hook or model the start-up depends on must be set before this call.
        AvInitialize();
        // The characters stand at z = -1, as the voice test's log shows, so a camera at the same
        // height measures exact horizontal distances. The danger test relies on this to hit its
        // 1200-unit limit exactly.
        AvSetCamera({5000, 5000, -1}, {5000, 5100, -1});  // level with the views
        started = true;
        // Drops what initialising logged, so a test sees only the calls it causes.
        services.calls.clear();
    }
    // The fixture keeps the handle and closes it in TearDown; callers must not close it. Names are
    // widened character by character, so they have to be plain ASCII.
    HModel Model(const std::string& name, const mdlwriter::Model& model) {
        HModel m = Load(std::wstring(name.begin(), name.end()), model);
        models.push_back(m);
        return m;
    }
    CCharAgent* Char(AgentId agent, float x, float y, uint32_t classFlags = 0x8, uint32_t playerId = 0) {
        // The agent is created on the server side first, then its view. The pointer returned is
        // only borrowed and ends with AvDestroyChar.
        server.Create(Scripter::Standing(agent, x, y));
        AvCreateChar(agent, classFlags, playerId);
        return AvCharFind(agent);
    }
    void Step(float seconds) {
        // The server's clock counts whole milliseconds, rounded from the seconds (0.016 gives 16),
        // and moves before the view updates so both stand at the same moment.
        server.Advance((uint32_t)lrintf(seconds * 1000));
        AvUpdate(seconds);
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        // Swapping empties the log, so the next Take or Count covers only what happens after this
        // one.
        out.swap(services.calls);
        return out;
    }
    size_t Count(const std::string& prefix) {
        // Counts calls that begin with the prefix and leaves the log as it is, unlike Take.
        return (size_t)std::count_if(services.calls.begin(), services.calls.end(),
                                     [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; });
    }

    // googletest builds a new fixture for each test, so these members start from their defaults,
    // unlike the globals above.
    Services            services;
    std::vector<HModel> models;
    bool                started = false;
};

// ---- sounds ----

TEST_F(FxTest, FootstepKeysByTileProfessionAndFoot) {
    // The first keys of tile type 1 as the models carry them; tile type 12
    // shares tile type 2's.
    EXPECT_EQ(AvSoundFootstepKey(0), 0xD5197425u);
    // The index is (tile - 1) · 20 + (profession - 1) · 2 + foot. Key 2 is thus tile 1, profession
    // 2, foot 0, and key 23 is tile 2, profession 2, foot 1.
    EXPECT_EQ(AvSoundFootstepKey(1), 0xD51974AFu);
    EXPECT_EQ(AvSoundFootstepKey(2), 0xD5197636u);
    EXPECT_EQ(AvSoundFootstepKey(3), 0xD51976C0u);
    // 220 is where tile type 12 starts (11 · 20), and its keys repeat those of tile type 2, which
    // start at 20.
    EXPECT_EQ(AvSoundFootstepKey(220 + 7), AvSoundFootstepKey(20 + 7));
    std::set<uint32_t> distinct;
    for (uint32_t i = 0; i < 220; ++i)
        distinct.insert(AvSoundFootstepKey(i));
    EXPECT_EQ(distinct.size(), 220u);

    // Only keys 2 and 23 have a file in this model, so a wrong index either plays nothing or names
    // the wrong sound.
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
        // Both a key without a file and an index past the table must be silent, with no call to
        // the sound layer at all.
        if (!c.played) {
            EXPECT_TRUE(services.calls.empty()) << c.foot << c.profession << c.tile;
            continue;
        }
        ASSERT_EQ(services.calls.size(), 1u);
        EXPECT_NE(services.calls[0].find(c.played), std::string::npos) << services.calls[0];
        // The flags, then the position passed in, then a scale of 0.
        EXPECT_NE(services.calls[0].find(" 41 1 2 3 0"), std::string::npos) << services.calls[0];
    }
    AvSoundDestroy();
}

TEST_F(FxTest, CrowdSoundsFromTheSixteenthHitAndAPauseClearsTheWindow) {
    AvTriggerReset();
    AvSoundInitialize();
    // Returns how many of n hits played the crowd sound, with gap seconds after each. The log is
    // cleared per hit, so Count can add at most that hit's own sound.
    auto hits = [&](int n, float gap) {
        size_t crowd = 0;
        for (int i = 0; i < n; ++i) {
            services.calls.clear();
            AvSoundPlayHit(nullptr, 2, 0x4, {0, 0, 0}, 0.5f, false, false, false);
            crowd += Count("play 78952 41");
            // The clock moves after the hit, so the first hit of a run falls at the time where the
            // previous run or pause ended.
            AvTriggerAdvance(gap);
        }
        return crowd;
    };
    EXPECT_EQ(hits(15, 0.01f), 0u) << "fewer than 16 hits in the window";
    // 600 hits at 1 ms take 0.6 seconds, so with the 15 before them they all stay inside the
    // 6-second window. The expected 100 has a standard deviation of about 9, so 60 and 140 are
    // more than four deviations away.
    const size_t crowd = hits(600, 0.001f);
    EXPECT_GT(crowd, 60u);  // one in six of 600: about 100
    EXPECT_LT(crowd, 140u);
    // Twice the window's length, so none of the earlier hits can still count.
    AvTriggerAdvance(12.0f);
    EXPECT_EQ(hits(15, 0.01f), 0u) << "the pause restarted the window";
    // Hits spread over more than the window's 6 seconds never gather 16.
    AvTriggerAdvance(12.0f);
    // At two hits a second the window holds about a dozen, short of the 16 needed.
    EXPECT_EQ(hits(200, 0.5f), 0u);
    AvSoundDestroy();
}

TEST_F(FxTest, HitSoundsPickOneStruckMaterialAndKeepTheirScriptFlags) {
    AvTriggerReset();
    AvSoundInitialize();
    // Type 2 on material bit 0x8 (position 3); own flag, both script flags.
    AvSoundPlayHit(nullptr, 2, 0x8, {1, 1, 1}, 0.25f, true, true, true);
    // The own flag turns 1 into 2001. The variables must be set while the handle is held, so they
    // come before "detach" and "close".
    EXPECT_EQ(Take(), (std::vector<std::string>{"play 78343 2001 1 1 1 0.25", "var D2064289 1", "var D204D98E 1",
                                                "detach", "close"}));
    // A mask of several bits picks each about evenly.
    std::map<std::string, int> seen;
    // Three bits share 300 picks, about 100 each with a deviation of about 8, so a floor of 60
    // leaves room for chance but fails if one bit is favoured.
    for (int i = 0; i < 300; ++i) {
        AvSoundInitialize();  // never a crowd
        AvSoundPlayHit(nullptr, 7, 0x1 | 0x40 | 0x100, {0, 0, 0}, 0.0f, false, false, false);
        // Takes the six characters after "play ", which tell the sound ids apart.
        seen[services.calls[0].substr(5, 6)]++;
        services.calls.clear();
    }
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& s : seen)
        EXPECT_GT(s.second, 60) << s.first;
    // Type 0 asks the attacker's model first, then the type 3 table.
    HModel m = Model("fx_weapon.mdl", CharModel(20, {{0x32F8E42D, u"strike_metal.wav"}}));
    // The model has a sound only for material bit 0x8. The same hit on bit 0x1 finds none there
    // and falls back to the table.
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
    // Flight time in seconds and expected lead in milliseconds. The values fit the flight time
    // less 220 ms, held to at least 100: 1.0 s gives 780, while 0.3 s would give 80 and is raised
    // to 100.
    const float times[][2] = {{0.3f, 100}, {0.25f, 100}, {1.0f, 780}, {2.22f, 2000}};
    for (const auto& t : times) {
        AvSoundPlayFlyby(t[0], {0, 0, 0}, {100, 200, -50}, false);
        // The start is the origin, so the sound sits nine tenths of the way to the target: (100,
        // 200, -50) becomes (90, 180, -45).
        EXPECT_EQ(Take(), (std::vector<std::string>{"play 301114 1 90 180 -45 0",
                                                    "var F604410C " + std::to_string((int)t[1]), "detach",
                                                    "close"}))
            << t[0];
    }
}

TEST_F(FxTest, FoleyByQualityAndTheFirstMaterialBit) {
    // Quality 0 plays nothing, 1 plays only the own character's foley, and 2 plays everyone's.
    // Where two bits are set the higher decides: 0x240 plays 230095 and not the 230062 that 0x40
    // alone gives, and 0x22 plays the same as 0x20.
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
        // No sound may reach the layer here, be it for the quality, a material without an entry or
        // an unknown set.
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
    // Both limits are tested right on the edge. At 2400 units a hostile no longer counts, at
    // exactly 1200 it counts with its full level 9, and one unit further with a third of it, 3.
    for (const Case& c : cases) {
        CCharAgent* foe = Char(50, c.x, 5000);
        ASSERT_TRUE(foe);
        foe->m_dataVisible.level = 9;
        Step(1.0f);
        EXPECT_FLOAT_EQ(AvMusicGetDanger(), c.danger) << c.x;
        // View and server agent both go, so the next case can create agent 50 again.
        AvDestroyChar(50);
        server.Destroy(50);
    }
    // A glowing one counts four times; a party of levels 6 and 6 divides.
    CCharAgent* foe = Char(50, 5100, 5000);
    foe->m_dataVisible.level = 9;
    foe->m_viewFlags |= av::AV_CHAR_FLAG_GLOW;
    for (AgentId a : {60u, 61u}) {
        // The hostile's sum is divided by the levels of allied characters that carry the alert
        // member flag: here 9 · 4 over 6 + 6, which is 3.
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
    // The alert count isn't the fixture's, so each add in this test is matched by a remove.
    ManagerAlertAdd();
    Step(0.1f);
    EXPECT_FALSE(AvMusicIsDangerOn()) << "the game starts calm";
    // Restarts the 30-second calm period as fresh damage would; without it the alert and the
    // danger aren't enough to start the music.
    AvMusicResetCalm();
    services.calls.clear();
    Step(0.1f);
    EXPECT_TRUE(AvMusicIsDangerOn());
    const std::vector<std::string> on = Take();
    // Only the first four calls are compared; whatever the update logs after them is left open.
    EXPECT_EQ(std::vector<std::string>(on.begin(), on.begin() + 4),
              (std::vector<std::string>{"set CCBDD8BD 0", "set 44F40CE5 0", "music 2 0", "set 8F249BB0 1"}));
    // No damage for 30 seconds and nobody alert: calm again.
    ManagerAlertRemove();
    // With the 0.1 s step above, this makes 29.1 seconds since the reset, still under 30. The next
    // step brings it to 30.1.
    for (int i = 0; i < 29; ++i)
        Step(1.0f);
    EXPECT_TRUE(AvMusicIsDangerOn());
    Step(1.0f);
    EXPECT_FALSE(AvMusicIsDangerOn());
    EXPECT_EQ(services.musicState, 0u);
    // In an outpost it never starts.
    services.mapKind = 0;
    // Alert and a fresh calm period are both given again, so the map kind is the only thing that
    // can hold the music back.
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
    // One unit beyond the 1800 at which a cue is still taken. Agent 9 is new, so a wrongly
    // accepted cue would push out an older entry or show up in another kind.
    AvMusicAddCue(9, {5000, 5000 + 1801, 0}, walk);
    AvMusicAddCue(9, {5000, 5100, 0}, 0x12345678);
    EXPECT_EQ(AvMusicCueCount(1), 4u) << "too far, or a key of no kind";
    // Agent 5 already has a kind 1 entry. The new key belongs to kind 0, so its entry moves: kind
    // 1 drops from 4 to 3 and kind 0 rises to 1.
    AvMusicAddCue(5, {5000, 5100, 0}, 0x363540B9);
    EXPECT_EQ(AvMusicCueCount(1), 3u) << "an agent has one entry";
    EXPECT_EQ(AvMusicCueCount(0), 1u);
    // The two steps land at 11.9 and 12.1 seconds, either side of the lifetime.
    Step(11.9f);
    EXPECT_EQ(AvMusicCueCount(1), 3u);
    Step(0.2f);
    EXPECT_EQ(AvMusicCueCount(1), 0u);
    EXPECT_EQ(AvMusicCueCount(0), 0u);
    // Cues 0..22 set the music state; others are ignored.
    AvMusicPlayCue(22);
    AvMusicPlayCue(23);
    // Only cue 22 may have reached the sound layer; 23 is the first one out of range.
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
        // Detail 3 offers nine rendered shadows. It is set before Start, and tests that need
        // another number change it afterwards.
        AvShadowSetDetail(3);
        Start();
    }
    void TearDown() override {
        // Shadow handles are closed while the view still exists; the base TearDown destroys it.
        for (HShadow s : shadows)
            HandleClose(s);
        FxTest::TearDown();
    }
    // Remembers the place by handle, so Draw can pass the position the shadow was created with.
    // The fixture closes the handle.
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
    // The small model is passed for every shadow, even one created with the large model. Tests
    // that need the rendered flag call ShadowDraw themselves.
    bool Draw(HShadow s, float dt, float distance = 100.0f) {
        bool rendered = false;
        return ShadowDraw(s, small, {places[s], 0, 0}, 0, dt, 1.0f, distance, &rendered);
    }
    HModel small = nullptr, large = nullptr;
    std::vector<HShadow> shadows;
    std::map<HShadow, float> places;
};

TEST_F(ShadowTest, NineNearestRenderedTheTenthABlobAndTheControlledAlways) {
    // Ten shadows at 100 to 1000 units, one more than detail 3 can render.
    for (int i = 0; i < 10; ++i)
        Make(100.0f * (float)(i + 1));
    HShadow own = Make(0.0f, true);  // ranks all around its place
    HShadow huge = Make(10.0f, false, large);
    int rendered = 0;
    for (HShadow s : shadows)
        rendered += Info(s).group == 0;
    // The nine are the controlled one and the first eight of the row. The large one takes no place
    // although it is nearly the nearest.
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
    // No two rendered shadows may share a texture, or one would show the other's silhouette.
    EXPECT_EQ(textures.size(), 9u);
}

TEST_F(ShadowTest, ARenderedShadowDrawsItsSilhouetteThroughTheSharedTarget) {
    HShadow s = Make(100.0f);
    ASSERT_EQ(Info(s).group, 0);
    // Throws away what the set-up recorded, so the counts below cover only this draw.
    recorder->TakeDump();
    bool rendered = false;
    const float at[3] = {5000, 5050, 0};
    // The model is moved to the place the shadow is drawn at, just in front of the camera.
    ModelSetPositionOnly(small, at);
    ModelMtlForceReady(true);  // the fixture's texture files are missing
    ASSERT_TRUE(ShadowDraw(s, small, {5000, 5050, 0}, 0, 0.016f, 1.0f, 100.0f, &rendered));
    // The switch reaches beyond this model, so it is turned off right after the draw.
    ModelMtlForceReady(false);
    EXPECT_TRUE(rendered);
    const std::string dump = recorder->TakeDump();
    // The silhouette into the shared target, the copy quad into the
    // shadow's own texture, then the frame's target again.
    size_t targets = 0, draws = 0;
    for (size_t at = dump.find("SET_RENDER_TARGET"); at != std::string::npos;
         at = dump.find("SET_RENDER_TARGET", at + 1))
        ++targets;
    for (size_t at = dump.find("DRAW_BATCH"); at != std::string::npos; at = dump.find("DRAW_BATCH", at + 1))
        ++draws;
    // Three target changes: the shared target, the shadow's own texture, and back. The two draws
    // are the silhouette and the copy quad.
    EXPECT_EQ(targets, 3u) << dump;
    EXPECT_EQ(draws, 2u) << dump;
    EXPECT_TRUE(recorder->Failures().empty());
    EXPECT_GT(Info(s).extentRadius, 20.0f) << "laid out with headroom";
    EXPECT_NE(services.overlayTexture[(uintptr_t)Info(s).overlay], std::to_string((uintptr_t)nullptr));
}

TEST_F(ShadowTest, GroupChangesFadeOutSwapTogetherAndFadeIn) {
    // With a single texture, b can only be rendered once a has given it up, which forces the two
    // to swap in the same step.
    AvShadowSetDetail(2);  // one texture
    HShadow a = Make(100.0f);
    HShadow b = Make(200.0f);
    EXPECT_EQ(Info(a).group, 0);
    EXPECT_EQ(Info(b).group, -1);
    // Ranked around b's place, both change groups.
    Char(7, 200, 0);
    // Agent 7 stands at b's place, so b becomes the nearest and takes the rendered group from a.
    ShadowRankAround(7);
    EXPECT_TRUE(Info(a).inTransition);
    EXPECT_TRUE(Info(b).inTransition);
    EXPECT_EQ(Info(a).targetGroup, -1);
    EXPECT_EQ(Info(b).targetGroup, 0);
    ShadowRankAround(7);  // nothing while a transition runs
    // A step swaps nothing until the fades have reached 0; the fades themselves advance in Draw.
    ShadowTransitionStep();
    EXPECT_EQ(Info(a).group, 0) << "still fading out";
    Draw(a, 0.125f);
    Draw(b, 0.125f);
    // The fade runs at 4 a second, so 0.125 s takes off half. A second such draw brings it to 0.
    EXPECT_NEAR(Info(a).alpha, 0.5f, 1e-5f);
    ShadowTransitionStep();
    EXPECT_EQ(Info(a).group, 0);
    Draw(a, 0.125f);
    Draw(b, 0.125f);
    EXPECT_EQ(Info(a).alpha, 0.0f);
    // Both shadows are now invisible, so they can change groups without a visible jump.
    ShadowTransitionStep();
    EXPECT_EQ(Info(a).group, -1);
    EXPECT_EQ(Info(b).group, 0);
    EXPECT_EQ(Info(b).texture, 0);
    EXPECT_EQ(Info(b).alpha, 0.0f);
    // A negative rate fades in. 0.25 s at 4 a second brings alpha back to 1, where the rate
    // returns to 0.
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
        // Darkness is 1 - luminance · intensity + offset, held between 0 and 0.75. White at
        // intensity 1 with offset 0.5 gives 0.5; at intensity 2 with offset -0.5 it would be -1.5
        // and becomes 0.
        AvLightRecord light = {{0, 0, 0, 0}, c.offset, {c.light[0], c.light[1], c.light[2], 0}, c.intensity};
        EXPECT_NEAR(AvShadowDarkness(light), c.darkness, 1e-4f) << c.intensity << " " << c.offset;
    }
    // The overlay colour: 255 - t·c per channel times the distance fade.
    services.light = {{100, 200, 40, 0}, 0.0f, {0, 0, 0, 0}, 1.0f};
    HShadow s = Make(100.0f, false, large);  // a blob
    ASSERT_TRUE(Draw(s, 0.0f, 100.0f));
    // The second colour is black, so t is the full 0.75 and takes 30 off red, 150 off green and 75
    // off blue. The record stores blue first while the overlay colour has red in the higher byte.
    EXPECT_EQ(Info(s).color, 0xFF000000u | (uint32_t)(255 - 30) << 16 | (uint32_t)(255 - 150) << 8 | (255 - 75));
    ASSERT_TRUE(Draw(s, 0.0f, 1250.0f));  // half strength below detail 4
    // 180 · 0.5 gives 90. At 1500 units nothing is left of the shadow, and the draw below reports
    // false.
    EXPECT_EQ(Info(s).color & 0xFF, (uint32_t)((255 - 75) * 0.5f));
    EXPECT_FALSE(Draw(s, 0.0f, 1500.0f));
    // A bright light with a negative offset leaves the colour white, never past it.
    services.light = {{200, 200, 200, 0}, -0.5f, {255, 255, 255, 0}, 2.0f};
    // Here the darkness comes out below 0. Without the clamp the channels would go past 255 and
    // spill into their neighbours.
    ASSERT_TRUE(Draw(s, 0.0f, 100.0f));
    EXPECT_EQ(Info(s).color, 0xFFFFFFFFu);
}

TEST_F(ShadowTest, DetailChangesRebuildTheGroupsAndBlobAllUntilTheNextRanking) {
    HShadow a = Make(100.0f);
    EXPECT_EQ(Info(a).group, 0);
    AvShadowSetDetail(4);
    // The old groups are gone with their textures, so a shadow can't keep its place; it waits as a
    // blob for the next ranking.
    EXPECT_EQ(Info(a).group, -1);
    // Detail 4 has 32 textures, so 31 is the last valid index and 32 gives null.
    EXPECT_NE(ShadowGroupTexture(31), nullptr);
    EXPECT_EQ(ShadowGroupTexture(32), nullptr);
    Char(7, 100, 0);
    ShadowRankAround(7);
    EXPECT_EQ(Info(a).targetGroup, 0);
    // Detail 1 has no textures at all, so even index 0 is null.
    AvShadowSetDetail(1);
    EXPECT_EQ(ShadowGroupTexture(0), nullptr);
    // Without render targets every shadow is a blob.
    services.caps = 0;
    AvShadowSetDetail(3);
    EXPECT_EQ(ShadowGroupTexture(0), nullptr);
    EXPECT_EQ(Info(Make(50.0f)).group, -1);
}


// ---- ghosts, streaks, projectiles, footprints, attachments ----

namespace more {

std::set<std::wstring> g_notReady;  // files whose preload is still running
// Every file asked for, in order and with repeats, so a test can count the requests.
std::vector<std::wstring> g_preloads;
int Preload(const wchar_t* file) {
    g_preloads.push_back(file);
    // 0 means still loading and 1 ready. A test moves a file from one to the other by changing
    // g_notReady.
    return g_notReady.count(file) ? 0 : 1;
}
// Since z grows downward, water at infinity lies below everything, which means no water.
float g_water = INFINITY;
float Water() { return g_water; }
uint32_t g_surface = 4;
uint32_t Surface(const MapPoint&) { return g_surface; }
std::vector<Vec3> g_profile;  // the terrain under a projectile's flight
std::vector<Vec3> g_profileStarts;
// The flight's line is ignored and the test's points are returned instead. An empty profile
// reports failure, so a test must fill g_profile before it launches anything.
bool Profile(const Vec3& start, const Vec2&, TArray<Vec3>* points) {
    g_profileStarts.push_back(start);
    for (const Vec3& p : g_profile)
        points->Add(p);
    return !g_profile.empty();
}
std::map<uint32_t, std::wstring> g_files;  // data files by table << 24 | index
bool DataFile(uint32_t table, uint32_t index, wchar_t file[AV_FILE_CHARS]) {
    // Must build the key the same way as the tests do when they fill g_files: table in the top
    // byte, index in the lower 24 bits.
    auto it = g_files.find(table << 24 | (index & 0xFFFFFF));
    if (it == g_files.end())
        return false;
    wcscpy(file, it->second.c_str());
    return true;
}
bool g_playing = true;
bool IsPlaying(HSound) { return g_playing; }
// Returns the same handle and logs nothing, so the number in a later "at" line is the one the test
// passed in.
HSound Duplicate(HSound s) { return s; }
void Stop(HSound, uint32_t) {}
bool SetPosition(HSound sound, const Vec3& p) {
    char text[100];
    snprintf(text, sizeof(text), "at %X %g %g", (unsigned)(uintptr_t)sound, (double)p.x, (double)p.y);
    g->calls.push_back(text);
    // False tells the caller that the sound has ended. It shares g_playing with IsPlaying, so one
    // switch ends every sound for both ways of asking.
    return g_playing;
}

AvFxOps MoreOps() {
    // Built on FxOps and not on a fresh table, so the sound, music and overlay recorders stay in
    // place.
    AvFxOps o = FxOps();
    o.modelPreload = Preload;
    o.waterLevel = Water;
    o.surfaceKind = Surface;
    o.lineProfile = Profile;
    o.dataFile = DataFile;
    o.sndIsPlaying = IsPlaying;
    o.sndDuplicate = Duplicate;
    o.sndStop = Stop;
    o.sndSetPosition = SetPosition;
    return o;
}
const AvFxOps s_moreOps = MoreOps();

}  // namespace more

class EffectTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        if (HasFatalFailure())
            return;
        // Replaces the table FxTest::SetUp installed; FxTest::TearDown clears the link for both.
        LinksSet<AvFxOps>(&more::s_moreOps);
        // These are globals, so what an earlier test left in them has to be cleared here.
        more::g_notReady.clear();
        more::g_preloads.clear();
        more::g_water = INFINITY;
        more::g_surface = 4;
        more::g_profile.clear();
        more::g_profileStarts.clear();
        more::g_files.clear();
        more::g_playing = true;
        // One sequence of 1 s; the trail's two points; an impact sound.
        mdlwriter::Model m = CharModel(20, {{0x300F0AA8, u"impact.wav"}});
        // A streak needs both points for the two edges of its trail. Sharing one key is what makes
        // them a pair.
        m.skeleton.attachPoints = {{STREAK_ATTACH_KEY, {0, 0, -10}}, {STREAK_ATTACH_KEY, {0, 0, -40}}};
        effect = Model("fx_effect.mdl", m);
        effectFile = TestDataDir() + L"fx_effect.mdl";
    }
    void TearDown() override {
        more::g_files.clear();
        FxTest::TearDown();
    }
    // A frame of the agent view: update and draw.
    void Frame(float seconds) {
        // Updates first and then draws, as effects may depend on both. The model list is thrown
        // away.
        Step(seconds);
        TArray<HGrModel> list;
        uint32_t before = 0, count = 0;
        AvDraw(seconds, &list, &before, &count);
    }
    HModel       effect = nullptr;
    std::wstring effectFile;
};

int g_callbacks = 0;
bool g_fadingAtCallback = false;
void CountCallback(Ghost* ghost) {
    ++g_callbacks;
    // Records the state at the moment of the call, since the flag is set by the time the test can
    // look.
    g_fadingAtCallback = (ghost->flags & GHOST_FLAG_FADING) != 0;
}

TEST_F(EffectTest, GhostLifetimesAndTheCallbackOnceBeforeTheFade) {
    Start();
    services.modelFade = 0.5f;
    g_callbacks = 0;
    // Lifetime 0: the sequence's own second, then half a second of fade.
    Ghost* own = GhostCreateAtPoint(effectFile.c_str(), 1, 0.0f, {100, 100, 0}, 0);
    ASSERT_TRUE(own);
    own->destroyCallback = CountCallback;
    Ghost* forever = GhostCreateAtPoint(effectFile.c_str(), 1, INFINITY, {100, 100, 0}, 0);
    ASSERT_TRUE(forever);
    EXPECT_TRUE(forever->triggers.IsEmpty()) << "an infinite life has no destroy trigger";
    EXPECT_EQ(GhostGetLiveCount(), 2u);
    // The two frames end at 0.99 and 1.01 seconds, either side of the sequence's 1 second.
    Frame(0.99f);
    EXPECT_EQ(g_callbacks, 0);
    Frame(0.02f);
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_FALSE(g_fadingAtCallback) << "the callback runs before the fade";
    EXPECT_TRUE(own->flags & GHOST_FLAG_FADING);
    EXPECT_EQ(GhostGetLiveCount(), 2u);
    // The fade is due to end at about 1.5 seconds: at 1.49 the ghost is still there and at 1.51 it
    // is gone.
    Frame(0.48f);
    EXPECT_EQ(GhostGetLiveCount(), 2u);
    Frame(0.02f);
    EXPECT_EQ(GhostGetLiveCount(), 1u);
    EXPECT_EQ(g_callbacks, 1);
    // Ten seconds, ten times the sequence's length, so the infinite ghost can't be living on its
    // animation alone.
    for (int i = 0; i < 100; ++i)
        Frame(0.1f);
    EXPECT_EQ(GhostGetLiveCount(), 1u) << "lives until ended";
    services.modelFade = 0.0f;
    // Gives the infinite ghost an end after all. It survives the frame at 0.2 s and goes in the
    // one at 0.3 s.
    GhostEndAfter(forever, 0.25f);
    Frame(0.2f);
    EXPECT_EQ(GhostGetLiveCount(), 1u);
    Frame(0.1f);
    EXPECT_EQ(GhostGetLiveCount(), 0u) << "no fade time: gone at destroy start";
    // A file still loading is refused unless asked to load now.
    more::g_notReady.insert(effectFile);
    EXPECT_EQ(GhostCreateAtPoint(effectFile.c_str(), 1, 1.0f, {0, 0, 0}, 0), nullptr);
    // This ghost is left alive on purpose of the check in TearDown, which expects its trigger to
    // be freed with the view.
    Ghost* now = GhostCreateAtPoint(effectFile.c_str(), 1, 1.0f, {0, 0, 0}, GHOST_FLAG_LOAD_NOW);
    EXPECT_TRUE(now);
}

TEST_F(EffectTest, AWaterGhostRidesHalfAUnitAboveTheWater) {
    g_model = Model("fx_char.mdl", CharModel(20));
    Start();
    more::g_water = 100.0f;  // z grows downward: the surface at 100
    CCharAgent* swimmer = Char(5, 3000, 3000);
    ASSERT_TRUE(swimmer);
    Ghost* ripple = GhostCreateAtPoint(effectFile.c_str(), 1, INFINITY, {0, 0, 0}, GHOST_FLAG_WATER_EFFECT);
    ASSERT_TRUE(ripple);
    GhostFollowAgent(ripple, 5);
    EXPECT_EQ(GhostFindWaterEffect(5), ripple);
    for (float z : {-1.0f, 50.0f, 150.0f}) {
        (void)z;
        Frame(0.05f);
        // 100 less half a unit, because up is the negative direction. The horizontal place comes
        // from the swimmer, not from the origin it was created at.
        EXPECT_FLOAT_EQ(ripple->position.z, 99.5f);
        EXPECT_FLOAT_EQ(ripple->position.x, swimmer->GetPosition().x);
    }
    // Leaving the water ends it.
    GhostEndAfter(ripple, 0.0f);
    // The lookup must stop finding the ghost at once, though it is freed only in the next frame.
    EXPECT_EQ(GhostFindWaterEffect(5), nullptr);
    Frame(0.01f);
    EXPECT_EQ(GhostGetLiveCount(), 0u);
}

TEST_F(EffectTest, PendingGhostsWaitForTheirFileAndDieWithTheirOwner) {
    g_model = Model("fx_char.mdl", CharModel(20));
    Start();
    Char(5, 3000, 3000);
    Char(6, 3100, 3000);
    const std::wstring file = AvFileOfId(4242).text;  // an archive file, still loading
    more::g_notReady.insert(file);
    for (AgentId owner : {5u, 6u}) {
        PendingGhost* p = AvCharGhostNew(owner, file.c_str(), 1, 1.0f, 0);
        AvCharGhostSubmit(p);
    }
    PendingGhost* targeting = AvCharGhostNew(6, file.c_str(), 1, 1.0f, 0);
    // Owned by agent 6 but aimed at agent 5, so it depends on both.
    AvCharGhostSetup(targeting, 0, 0, nullptr, 5, 0);
    AvCharGhostSubmit(targeting);
    EXPECT_EQ(AvCharGhostPendingCount(), 3u);
    Frame(0.1f);
    EXPECT_EQ(AvCharGhostPendingCount(), 3u) << "still loading";
    AvDestroyChar(5);  // its own and the one aimed at it go unrealised
    // Of the three, one belonged to agent 5 and one was aimed at it. Only agent 6's own request is
    // left.
    EXPECT_EQ(AvCharGhostPendingCount(), 1u);
    more::g_notReady.clear();
    more::g_preloads.clear();
    Frame(0.01f);
    EXPECT_EQ(AvCharGhostPendingCount(), 0u) << "realised on the first frame the file is ready";
    // Just one request for the file: the two dropped ghosts no longer ask for it.
    EXPECT_EQ(more::g_preloads.size(), 1u);
}

TEST_F(EffectTest, ProjectileArcsClearARidgeWithinTheSteepestAcceleration) {
    const Vec3 start = {1000, 1000, 0};
    const Vec3 end = {1000 + 800, 1000, -24};
    // h is the horizontal speed, 800 units in 0.5 s.
    const float T = 0.5f, h = 1600.0f;
    ProjArc arc;
    // Flat ground: the plain arc.
    more::g_profile = {{1000, 1000, 0}, {1400, 1000, 0}, {1800, 1000, 0}};
    ASSERT_TRUE(ProjComputeArc(start, end, T, &arc));
    // arc.a is the factor of t², with z = vz · t + a · t². 720 is the least it can be.
    EXPECT_EQ(arc.a, 720.0f);
    EXPECT_NEAR(arc.vx, h, 1e-3f);
    // Ridges of growing height (z below the start is positive).
    for (float ridge : {-50.0f, -150.0f, -400.0f, -3000.0f}) {
        more::g_profile.clear();
        for (int i = 0; i <= 16; ++i) {
            const float x = 50.0f * (float)i;
            // A triangular ridge with its top 300 units from the start, falling to the ground 150
            // units to either side.
            const float bump = ridge * fmaxf(0.0f, 1.0f - fabsf(x - 300.0f) / 150.0f);
            more::g_profile.push_back({1000 + x, 1000, bump});
        }
        ASSERT_TRUE(ProjComputeArc(start, end, T, &arc)) << ridge;
        EXPECT_LE(arc.a, 7200.0f);
        EXPECT_GE(arc.a, 720.0f);
        for (size_t i = 1; i + 1 < more::g_profile.size(); ++i) {
            // The horizontal speed is constant, so distance gives time: the ridge's top at 300
            // units is passed after 0.1875 s.
            const float t = (more::g_profile[i].x - 1000) / h;
            const float z = arc.vz * t + arc.a * t * t;
            // At the cap the arc may still cut through the ridge, so clearance is only required
            // below it.
            if (arc.a < 7200.0f) {
                EXPECT_LE(z, more::g_profile[i].z + 0.05f) << "ridge " << ridge << " sample " << i;
            }
        }
        // A steeper arc needs a faster launch to end at the same place: with a = 720, vz is (-24 -
        // 180) / 0.5 = -408.
        const float zEnd = arc.vz * T + arc.a * T * T;
        EXPECT_NEAR(zEnd, -24.0f, 0.01f) << "still ends at the target";
    }
    // At the cap this flight climbs at 3648 a second. Over a full second the same ridge again
    // calls for the cap, and vz would be -24 - 7200 = -7224, beyond the limit of 5000.
    EXPECT_EQ(arc.a, 7200.0f) << "the highest ridge meets the cap";
    // A flight that would need a climb faster than 5000 a second is refused.
    EXPECT_FALSE(ProjComputeArc(start, end, 1.0f, &arc));
}

TEST_F(EffectTest, ProjectileFlightThresholdsAndTheImpactSound) {
    Start();
    struct Case {
        float distance, time;
        bool  flies;
    } cases[] = {{12.0f, 1.0f, true}, {11.9f, 1.0f, false}, {5000.0f, 1.0f, true}, {5000.5f, 1.0f, false},
                 {100.0f, 0.0f, false}};
    for (const Case& c : cases) {
        // The profile needs points for every case, or the launch would fail for want of terrain
        // and not for its distance or time.
        more::g_profile = {{1000, 1000, 0}, {1000 + c.distance, 1000, 0}};
        Projectile* p = ProjCreate(effectFile.c_str(), {1000, 1000, 0}, {1000 + c.distance, 1000, 0}, c.time, 0);
        EXPECT_EQ(p != nullptr, c.flies) << c.distance << " " << c.time;
    }
    // Clears the projectiles that did fly, since the live count below must reach 0.
    ProjDestroyAll();
    // Arriving plays the impact at the arc's end, unless a frame overshoots
    // by a second or more.
    more::g_profile = {{1000, 1000, 0}, {1400, 1000, 0}};
    for (float last : {0.5f, 1.0f}) {
        ASSERT_TRUE(ProjCreate(effectFile.c_str(), {1000, 1000, 0}, {1400, 1000, 0}, 0.5f, 0));
        Frame(0.45f);
        services.calls.clear();
        // The first round ends at 1.01 s, 0.51 past the arrival at 0.5 s, and is heard. The second
        // ends at 1.51 s, 1.01 past it, and is silent.
        Frame(last + 0.06f);
        EXPECT_EQ(ProjGetLiveCount(), 0u);
        EXPECT_EQ(Count("play impact.wav"), last < 1.0f ? 1u : 0u) << last;
    }
}

TEST_F(EffectTest, StreaksMakeTheirSegmentsOverTheDurationAndFadeEvenAtTwoMillisecondFrames) {
    Start();
    TArray<HGrModel> list;
    // 128 segments over one second, whatever the frame length.
    for (float frame : {0.25f, 0.016f}) {
        HStreak s = StreakCreate(2, effect, 1.0f, 0);
        ASSERT_TRUE(s);
        uint32_t created = 0, visible = 0;
        // The small margin keeps rounding in t from adding a frame. At 0.25 s four frames must
        // make 32 segments each; at 0.016 s the 63rd frame runs past the end without making extra
        // ones.
        for (float t = 0.0f; t < 1.0f - 1e-4f; t += frame)
            StreakUpdateAll(frame, &list);
        StreakGetCounts(s, &created, &visible);
        EXPECT_EQ(created, 128u) << frame;
        HandleClose(s);
        // Closing the handle doesn't have to end the streak, so any remains are removed before the
        // next round counts.
        StreakDestroyAll();
    }
    // Fade 0.1 s at alpha 64: each segment gone 0.1 s after it was made.
    HStreak s = StreakCreate(2, effect, 0.5f, 0);
    // 250 frames of 2 ms are exactly the 0.5 s of the streak's duration.
    for (int i = 0; i < 250; ++i)
        StreakUpdateAll(0.002f, &list);
    uint32_t created = 0, visible = 0;
    StreakGetCounts(s, &created, &visible);
    EXPECT_EQ(created, 128u);
    // 128 segments in 0.5 s are 256 a second, so 0.1 s holds about 25.6 of them.
    EXPECT_GE(visible, 24u);  // made in the last 0.1 s
    EXPECT_LE(visible, 27u);
    HandleClose(s);
    StreakDestroyAll();
    // A slow fade (alpha 200 over 1.5 s) loses under one unit a 2 ms frame:
    // it must still finish.
    ASSERT_EQ(StreakCreate(9, effect, 0.1f, STREAK_NO_HANDLE), nullptr);
    // No handle was returned, so the live count is the only sign that the streak exists.
    EXPECT_EQ(StreakGetLiveCount(), 1u);
    int frames = 0;
    // The limit of 2000 frames is 4 s, so a fade that gets stuck fails the test and doesn't hang
    // it.
    while (StreakGetLiveCount() && frames < 2000) {
        StreakUpdateAll(0.002f, &list);
        ++frames;
    }
    EXPECT_EQ(StreakGetLiveCount(), 0u);
    // 0.1 s of making segments and 1.5 s for the last one to fade. Each frame takes only about
    // 0.27 off the alpha, so the fraction must not be lost to rounding.
    EXPECT_NEAR(frames * 0.002f, 1.6f, 0.05f);
    // Refusals.
    EXPECT_EQ(StreakCreate(2, effect, 0.0f, 0), nullptr);
    EXPECT_EQ(StreakCreate(2, g_model, 1.0f, 0), nullptr) << "no trail points";
}


// ---- the character's attachments ----

// A blow's hit sound: the critical flag and the killing blow become the
// hit's two script flags; only a victim with a view is heard.
TEST_F(EffectTest, HitSoundsOfABlowCarryTheCriticalAndTheKillingFlags) {
    g_model = Model("fx_char.mdl", CharModel(20));
    Start();
    ASSERT_TRUE(Char(5, 3000, 3000) && Char(6, 3050, 3000));
    // The first id is the attacker and the third argument the victim; 2 is the damage type.
    AvCharPresent(5, av::AV_PRESENT_HIT_SOUND, 6, 2, av::AV_DAMAGE_CRITICAL);
    EXPECT_EQ(Count("play "), 1u);
    EXPECT_EQ(Count("var D2064289 1"), 1u) << "critical";
    EXPECT_EQ(Count("var D204D98E 1"), 0u) << "the victim is unhurt";
    Take();
    // With no health left, the victim's next blow counts as the killing one. The blow itself
    // carries no flag for that.
    AvCharDataSetStat(6, av::AV_CHAR_STAT_HEALTH, 0.0f, 0.0f);
    AvCharPresent(5, av::AV_PRESENT_HIT_SOUND, 6, 2, 0);
    EXPECT_EQ(Count("var D2064289 1"), 0u);
    EXPECT_EQ(Count("var D204D98E 1"), 1u) << "the killing blow";
    Take();
    AvCharPresent(5, av::AV_PRESENT_HIT_SOUND, 7, 2, 0);
    EXPECT_TRUE(Take().empty()) << "no victim view";
}

TEST_F(EffectTest, LinksFadeOutAndTheFadedTriggerFreesThem) {
    g_model = Model("fx_char.mdl", CharModel(20));
    Start();
    CCharAgent* c = Char(5, 3000, 3000);
    ASSERT_TRUE(c && c->GetModel());
    services.modelFade = 0.5f;
    AvCharLinkAdd(c, 1, 7, effectFile.c_str(), 1.0f, 1);
    AvCharLinkAdd(c, 1, 7, effectFile.c_str(), 1.0f, 1);
    // The last argument picks the links: false counts the lasting ones and true those fading out.
    EXPECT_EQ(AvCharLinkCount(c, 1, false), 1u) << "linked once";
    AvCharLinkAdd(c, 1, 8, effectFile.c_str(), 1.0f, 1);
    EXPECT_EQ(AvCharLinkCount(c, 1, false), 2u);
    AvCharPresent(5, av::AV_PRESENT_UNLINK, 1, 7, 0);  // aura 7 off
    EXPECT_EQ(AvCharLinkCount(c, 1, true), 1u);
    AvCharLinkAdd(c, 1, 7, effectFile.c_str(), 1.0f, 1);
    EXPECT_EQ(AvCharLinkCount(c, 1, false), 2u) << "a fading one does not block a new link";
    // The link faded from the unlink on, so 0.45 s leaves it in place and 0.55 s is past its 0.5
    // s.
    Step(0.45f);
    EXPECT_EQ(AvCharLinkCount(c, 1, true), 1u);
    Step(0.1f);
    EXPECT_EQ(AvCharLinkCount(c, 1, true), 0u) << "freed when its fade ended";
    EXPECT_EQ(AvCharLinkCount(c, 1, false), 2u);
    // Without a fade time the models go at once; a file still loading is skipped.
    services.modelFade = 0.0f;
    AvCharLinkRemoveAll(c, false, 11);
    EXPECT_EQ(AvCharLinkCount(c, 1, false) + AvCharLinkCount(c, 1, true), 0u);
    more::g_notReady.insert(effectFile);
    AvCharLinkAdd(c, 6, 0, effectFile.c_str(), 1.0f, 0);
    // The add gives up on an unready file without a retry or an entry.
    EXPECT_EQ(AvCharLinkCount(c, 6, false), 0u);
}

TEST_F(EffectTest, ASecondVoiceWhileTheFirstPlaysIsDropped) {
    g_model = Model("fx_char.mdl", CharModel(20));
    Start();
    CCharAgent* c = Char(5, 3000, 3000, 0x8, 77);  // a player's character
    ASSERT_TRUE(c);
    // Logged as 2001: the 0x40 is taken off so that a handle comes back, which is needed to know
    // whether this voice still plays.
    AvCharPlayVoice(c, L"hello.wav", 0x41);
    AvCharPlayVoice(c, L"again.wav", 0x1);
    EXPECT_EQ(Take(), std::vector<std::string>{"play hello.wav 2001 3000 3000 -1 0"});
    more::g_playing = false;
    AvCharPlayVoice(c, L"again.wav", 0x1);
    // The old voice's handle is closed before the new one plays.
    EXPECT_EQ(Take(), (std::vector<std::string>{"close", "play again.wav 2001 3000 3000 -1 0"}));
}

// A cinematic's sound attached to a character follows its view each frame
// until the sound ends or the view lets it go; agents without a view and
// null sounds are ignored.
TEST_F(EffectTest, AnAttachedSoundFollowsTheCharacterUntilReleased) {
    g_model = Model("fx_char.mdl", CharModel(20));
    Start();
    CCharAgent* c = Char(5, 3000, 3000);
    ASSERT_TRUE(c);
    // The attached sounds' calls, without the music's per-frame ones.
    auto sounds = [this] {
        std::vector<std::string> out;
        // Keeps the position updates and closes. Take empties the whole log, so calling this alone
        // also serves as a reset.
        for (const std::string& call : Take())
            if (call.rfind("at ", 0) == 0 || call == "close")
                out.push_back(call);
        return out;
    };
    AvAttachSound(5, (HSound)0x500);
    AvAttachSound(5, nullptr);
    AvAttachSound(6, (HSound)0x600);
    sounds();
    Step(0.1f);
    EXPECT_EQ(sounds(), std::vector<std::string>{"at 500 3000 3000"});
    // Agent 6 never had a view, so releasing its sounds must do nothing; the single "close" is
    // agent 5's.
    AvReleaseSounds(5);
    AvReleaseSounds(6);
    EXPECT_EQ(sounds(), std::vector<std::string>{"close"});
    Step(0.1f);
    EXPECT_EQ(sounds(), std::vector<std::string>());

    // A sound that ended is let go by the view itself.
    AvAttachSound(5, (HSound)0x700);
    more::g_playing = false;
    Step(0.1f);
    // The position call returns false once the sound has ended, and that makes the view close it.
    // Hence "at" comes before "close".
    EXPECT_EQ(sounds(), (std::vector<std::string>{"at 700 3000 3000", "close"}));
    Step(0.1f);
    EXPECT_EQ(sounds(), std::vector<std::string>());
}

TEST_F(EffectTest, ProjectilesStartAboveTheGroundAndLandAfterTheFlight) {
    g_model = Model("fx_char.mdl", CharModel(20));
    Start();
    CCharAgent* c = Char(5, 3000, 3000);
    ASSERT_TRUE(c);
    // Must match the effect index 9 passed to the launches below, or no file is found.
    more::g_files[AV_FILE_EFFECT << 24 | 9] = effectFile;
    more::g_profile = {{3000, 3000, 0}, {3400, 3000, 0}};
    const MapPoint target = {3400, 3000, 0, 0};
    // The launch point (half the character's height up) is above the ground.
    AvCharLaunchProjectile(c, 1, 0.5f, 9, target);
    ASSERT_EQ(more::g_profileStarts.size(), 1u);
    // The height is subtracted because up is negative z.
    EXPECT_FLOAT_EQ(more::g_profileStarts[0].z, c->GetPosition().z - c->GetHeight() * 0.5f);
    EXPECT_EQ(ProjGetLiveCount(), 1u);
    // Ground higher than the launch point: it starts one unit above it.
    g_ground = -200.0f;
    AvCharLaunchProjectile(c, 2, 0.5f, 9, target);
    ASSERT_EQ(more::g_profileStarts.size(), 2u);
    // One unit above ground at -200 is -201.
    EXPECT_FLOAT_EQ(more::g_profileStarts[1].z, -201.0f);
    g_ground = 0.0f;
    EXPECT_TRUE(c->TriggerFindPending(av::TRIGGER_CHAR_LANDED));
    // The flight lasts 0.5 s, so this step passes its end and the landing trigger has fired.
    Step(0.6f);
    EXPECT_FALSE(c->TriggerFindPending(av::TRIGGER_CHAR_LANDED));
}

TEST_F(EffectTest, DancersDanceBesideProfessionsSevenAndEightOnce) {
    const uint32_t DANCE = 0x43394F1D;
    mdlwriter::Model dancing = CharModel(20);
    // The character's first sequence is given the dance's id, so the emote finds an animation to
    // play.
    dancing.skeleton.sequences[0].id = DANCE;
    g_model = Model("fx_dancing.mdl", dancing);
    Start();
    more::g_files[AV_FILE_DANCER << 24 | 14] = effectFile;  // profession 7, appearance 0
    struct Case {
        uint8_t  visible, cls;
        uint32_t flags;
        bool     dancer;
    } cases[] = {{7, 7, 0x2, true}, {8, 7, 0x2, true}, {7, 7, 0x0, false}, {7, 5, 0x2, false}, {3, 7, 0x2, false}};
    AgentId agent = 10;
    for (const Case& c : cases) {
        // Set before the character is made, so its view reads this case's class profession from
        // the start.
        g_classProfession = c.cls;
        CCharAgent* view = Char(++agent, 3000, 3000);
        ASSERT_TRUE(view);
        view->m_dataVisible.profession[0] = c.visible;
        const uint32_t before = GhostGetLiveCount();
        // Flag 0x2 is what asks for dancers; the third case shows that without it the same
        // character dances alone.
        AvCharQueueEmote(agent, DANCE, c.flags, 0);
        Step(0.01f);
        EXPECT_EQ(GhostGetLiveCount() - before, c.dancer ? 1u : 0u) << (int)c.visible << "/" << (int)c.cls;
        EXPECT_EQ((view->m_viewFlags & av::AV_CHAR_FLAG_DANCERS) != 0, c.dancer);
        if (c.dancer) {
            // Dancing again with the dancers registered makes no second one.
            view->m_actionState = 0;
            // The emote is queued with 0x8 added. The dancers flag on the view is already set, so
            // the count must stay one above the start.
            AvCharQueueEmote(agent, DANCE, c.flags | 0x8, 0);
            Step(0.01f);
            EXPECT_EQ(GhostGetLiveCount() - before, 1u);
            AvDestroyChar(agent);
            EXPECT_EQ(GhostGetLiveCount(), before) << "the dancer leaves with its character";
        }
    }
    // Another animation ends the dance and its dancer.
    g_classProfession = 7;
    CCharAgent* view = Char(++agent, 3000, 3000);
    view->m_dataVisible.profession[0] = 7;
    const uint32_t before = GhostGetLiveCount();
    AvCharQueueEmote(agent, DANCE, 0x2, 0);
    Step(0.01f);
    ASSERT_EQ(GhostGetLiveCount(), before + 1);
    // Starting another animation ends the dance without the character going away, unlike in the
    // loop.
    view->Play(2);
    Step(0.01f);
    EXPECT_EQ(GhostGetLiveCount(), before);
    g_classProfession = 0;
}

// ---- footprints ----

class FootTest : public EffectTest {
protected:
    void SetUp() override {
        EffectTest::SetUp();
        if (HasFatalFailure())
            return;
        services.caps = 0;  // plain vertices: x, y, z, u, v
        Start();
    }
    // One footprint facing +y; true when placed.
    bool Add(float x, float y, uint32_t plane = 0, uint32_t kind = 2, float scale = 1.0f) {
        // Regions are 3072 units square. floorf rounds toward minus infinity, so a place just
        // below 0 falls in region -1 and not in region 0.
        const int32_t rx = (int32_t)floorf(x / 3072.0f), ry = (int32_t)floorf(y / 3072.0f);
        FootprintRegionInfo before = {}, after = {};
        const bool had = AvFootprintRegion(rx, ry, &before);
        AvFootprintAdd({x, y, plane, 0}, {x, y, -1.0f}, {0, 1}, scale, kind);
        // Placed means that the region exists now and either is new or has a changed counter. The
        // counter is compared because a full region can drop an old footprint while it takes the
        // new one.
        return AvFootprintRegion(rx, ry, &after) && (!had || after.placed != before.placed);
    }
};

TEST_F(FootTest, SpacingPlanesTilesAndTheMapsEdge) {
    EXPECT_TRUE(Add(1000, 1000));
    EXPECT_FALSE(Add(1002.9f, 1000)) << "under 3 units from the last footprint";
    // The refused footprint doesn't move the reference point, so the distance is still measured
    // from x = 1000.
    EXPECT_TRUE(Add(1003, 1000)) << "exactly 3 units";
    EXPECT_TRUE(Add(1010, 1000, 0, 3));
    EXPECT_FALSE(Add(1020, 1000, 1)) << "a raised plane";
    EXPECT_FALSE(Add(6.9f, 1000)) << "the square reaches past the map's edge";
    // The square reaches 7 units each way, so at x = 7 it just touches the edge.
    EXPECT_TRUE(Add(7.0f, 1000));
    for (uint32_t tile : {8u, 12u, 28u, 40u}) {
        more::g_surface = tile;
        // The places are at least 40 units apart, so only the tile type can be the reason for a
        // refusal.
        EXPECT_FALSE(Add(1100.0f + (float)tile * 10, 1000)) << tile;
    }
    more::g_surface = 24;
    EXPECT_TRUE(Add(1600, 1000));
    TArray<float> v;
    TArray<uint16_t> idx;
    AvFootprintLastBuilt(&v, &idx);
    // A vertex is x, y, z, u, v, so element 4 is the first vertex's v.
    EXPECT_EQ(v[4], 0.0f) << "tile 24 draws from atlas row 0";
}

TEST_F(FootTest, QuadsAreCutAlongCellLinesAndDiagonals) {
    TArray<float> v;
    TArray<uint16_t> idx;
    // Inside one cell, off the diagonal: the two triangles of the fan.
    ASSERT_TRUE(Add(96 * 10 + 70, 96 * 10 + 20));
    AvFootprintLastBuilt(&v, &idx);
    // The quad's four corners of five floats each; the two triangles share them through the
    // indices.
    EXPECT_EQ(v.Count(), 4u * 5);
    EXPECT_EQ(idx.Count(), 6u);
    // Across a cell corner on a slope: cut into pieces that each stay in one
    // cell and on one side of its diagonal, cover the whole quad and lie a
    // unit above the ground at every corner.
    g_slope = 0.25f;
    // A point on the grid's corner (20, 20), so the quad reaches into four cells and over their
    // diagonals.
    ASSERT_TRUE(Add(96 * 20, 96 * 20));
    // The heights are already in the vertices, so the slope can be put back at once.
    g_slope = 0.0f;
    AvFootprintLastBuilt(&v, &idx);
    EXPECT_GT(idx.Count(), 6u);
    float area = 0.0f;
    for (uint32_t t = 0; t < idx.Count(); t += 3) {
        const float* a = &v[idx[t] * 5u];
        const float* b = &v[idx[t + 1] * 5u];
        const float* c = &v[idx[t + 2] * 5u];
        // The centroid lies strictly inside its triangle, so it names the cell and the diagonal
        // band without doubt; the corners may lie right on a line.
        const float cx = (a[0] + b[0] + c[0]) / 3, cy = (a[1] + b[1] + c[1]) / 3;
        const float cellX = floorf(cx / 96), cellY = floorf(cy / 96), diag = floorf((cy - cx) / 96);
        for (const float* p : {a, b, c}) {
            EXPECT_GE(p[0], cellX * 96 - 1e-3f);
            EXPECT_LE(p[0], cellX * 96 + 96 + 1e-3f);
            EXPECT_GE(p[1], cellY * 96 - 1e-3f);
            EXPECT_LE(p[1], cellY * 96 + 96 + 1e-3f);
            // y - x is constant along a diagonal, so staying in one band of 96 means not crossing
            // one.
            EXPECT_GE(p[1] - p[0], diag * 96 - 1e-3f);
            EXPECT_LE(p[1] - p[0], diag * 96 + 96 + 1e-3f);
            EXPECT_GE(p[3], 0.0f);
            EXPECT_LE(p[3], 1.0f);
            // The ground at x is 0.25 · x, and one unit above it is one less in z.
            EXPECT_NEAR(p[2], 0.25f * p[0] - 1.0f, 1e-2f);
        }
        // Half the cross product of two edges. With the cell checks above, a full sum shows that
        // the cutting neither lost nor doubled a piece.
        area += fabsf((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) * 0.5f;
    }
    EXPECT_NEAR(area, 7.0f * 14.0f, 0.01f) << "7 wide, 14 long";
}

TEST_F(FootTest, ARegionBecomesARingThatDropsOnlyItsOwnOldest) {
    ASSERT_TRUE(Add(5000, 5000));  // another region's footprint
    uint32_t placed = 0;
    FootprintRegionInfo info = {};
    for (int i = 0; i < 400; ++i) {
        // Rows of 100, 10 units apart, all between 100 and 1090: inside region (0, 0) and far
        // enough apart to pass the spacing rule.
        placed += Add(100.0f + 10.0f * (float)(i % 100), 100.0f + 10.0f * (float)(i / 100));
        ASSERT_TRUE(AvFootprintRegion(0, 0, &info));
        ASSERT_LE(info.vertexCount, FOOTPRINT_REGION_VERTICES);
    }
    EXPECT_EQ(placed, 400u);
    // 400 footprints don't fit the vertex limit, so the region has started to reuse its space, and
    // fewer remain than were placed.
    EXPECT_TRUE(info.ring);
    EXPECT_LT(info.footprints, 400u);
    EXPECT_GT(info.footprints, 80u);
    // Every index still names a vertex of the ring.
    EXPECT_EQ(info.indexCount % 3, 0u);
    FootprintRegionInfo other = {};
    ASSERT_TRUE(AvFootprintRegion(1, 1, &other));
    // The footprint at (5000, 5000) lies in region (1, 1) and must outlast the overflow next door.
    EXPECT_EQ(other.footprints, 1u);
}

TEST_F(FootTest, The257thRegionEvictsTheLeastRecentlyUsed) {
    // Regions of the map's 0..10000 square: 4 × 4, so walk further out on
    // a larger map.
    for (int i = 0; i < 256; ++i)
        AvFootprintAdd({0, 0, 0, 0}, {0, 0, 0}, {0, 1}, 1.0f, 2);  // nothing: outside
    EXPECT_EQ(AvFootprintRegionCount(), 0u);
    AvFootprintDestroy();
    g_bigMap = true;
    // Set up again so that the module takes the larger map's size.
    AvFootprintInitialize();
    // Numbers the regions row by row, 16 to a row, with a point 500 units inside each.
    auto at = [](int i) { return Vec3{3072.0f * (float)(i % 16) + 500, 3072.0f * (float)(i / 16) + 500, -1}; };
    for (int i = 0; i < 256; ++i) {
        const Vec3 p = at(i);
        AvFootprintAdd({p.x, p.y, 0, 0}, p, {0, 1}, 1.0f, 2);
    }
    EXPECT_EQ(AvFootprintRegionCount(), 256u);
    // Region 0 is drawn (the camera over it), so region 1 is the oldest.
    AvSetCamera({500, 500, -100}, {500, 600, 0});
    TArray<HGrModel> models;
    // Collecting counts as use: it touches regions (0, 0), (1, 0), (0, 1) and (1, 1), which makes
    // (2, 0) the least recently used.
    AvFootprintCollect(&models);
    EXPECT_EQ(models.Count(), 4u) << "the 3 × 3 block around the camera, clipped by the map's corner";
    // Region 256 is the first of the 17th row, the reason the large map has one row more than
    // columns.
    const Vec3 p = at(256);
    AvFootprintAdd({p.x, p.y, 0, 0}, p, {0, 1}, 1.0f, 2);
    FootprintRegionInfo info;
    EXPECT_EQ(AvFootprintRegionCount(), 256u);
    EXPECT_TRUE(AvFootprintRegion(0, 0, &info));
    EXPECT_FALSE(AvFootprintRegion(2, 0, &info)) << "the least recently used went";
    g_bigMap = false;
}

TEST_F(FootTest, VisitedPlacesKeep1152UnitsApart) {
    uint32_t columns = 0, rows = 0;
    const uint16_t* grid = AvFootprintGetGrid(&columns, &rows);
    ASSERT_TRUE(grid);
    EXPECT_EQ(columns, 9u);  // floor(10000 / 1152) + 1
    EXPECT_EQ(rows, 9u);
    AvFootprintMarkVisit({1100, 100});
    // Bit 0x8000 marks the cell as visited, and the place is kept in 63rds of the cell, y above x:
    // 5 · 64 + 60 here, so the entry is 0x817C.
    EXPECT_EQ(grid[0], 0x8000 + (uint32_t)(100.0f / 1152 * 63) * 64 + (uint32_t)(1100.0f / 1152 * 63));
    // The next cell is empty, but the point recorded in this one is near.
    AvFootprintMarkVisit({1200, 100});
    // The recorded place is x = 1097.14, only about 103 units from 1200.
    EXPECT_EQ(grid[1], 0);
    // The recorded point stands for x = 1152 · 60/63; exactly 1152 from it is recorded.
    const float recorded = 1152.0f * 60.0f / 63.0f;
    // The new x is 2249.14, which lies in column 1 (1152 to 2304).
    AvFootprintMarkVisit({recorded + 1152.0f, 1152.0f * 1.0f / 63.0f});
    EXPECT_NE(grid[1], 0);
    AvFootprintMarkVisit({-1, 100});
    // The map's far edge already counts as outside. Like the negative place above, this must
    // simply be ignored.
    AvFootprintMarkVisit({10000, 100});
}

}  // namespace avfx_test
