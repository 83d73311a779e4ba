// Character views and the target selection on writer-made models: the
// trigger heap against a reference queue, combat timing on a fixture whose
// attacks hit at 0.4 s, the action queue's holds, congestion and flush,
// movement animations, statistics, death and resurrection, the weapon
// table, morphs, and the selection's scoring.
#include "avfixture.h"

#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "engine/model/mdlinst.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <algorithm>
#include <map>
#include <queue>
#include <random>

namespace avchar_test {

using namespace agt;
using IAgentView::CCharAgent;
using IAgentView::CTrigger;
namespace av = IAgentView;

// The angle arithmetic is done in double and cast to float at the end, so that the rounding of
// test directions stays as small as a float allows.
constexpr double PI_D = 3.14159265358979323846;

// ---- the trigger heap ----

std::vector<float>* g_fired = nullptr;
// Counts the firings of Chain. The test that uses it sets it to 0 itself, because a global keeps
// its value when tests are repeated in one process.
int                 g_chained = 0;

// The callback is handed nothing but the trigger, so the result goes out through g_fired. A test
// must point it at a live vector before the first advance, and clear it once no trigger can fire.
void RecordFire(CTrigger* trigger) { g_fired->push_back(trigger->fireTime); }

// Each fire time is noted in the reference when the trigger is made. A trigger made after an
// advance cannot be due before the clock, so the order of firing over many advances must equal one
// sorted list of the times.
TEST(AvTriggers, RandomTriggersFireInTimeOrderLikeAReferenceQueue) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(95);
    std::uniform_real_distribution<float> delay(0.0f, 50.0f), step(0.0f, 0.5f);
    std::vector<float> fired;
    g_fired = &fired;
    AvTriggerReset();
    // The reference: every trigger's fire time, earliest first.
    std::priority_queue<float, std::vector<float>, std::greater<float>> reference;
    // Holds the triggers made since the last advance that are to be cancelled. Each batch is
    // cancelled before the clock moves, so no pointer in here can belong to a trigger that has
    // already fired.
    std::vector<CTrigger*> cancellable;
    size_t cancelled = 0;
    for (int i = 0; i < 100000; ++i) {
        CTrigger* t = AvTriggerCreateCallback(1, delay(rng), i, 0, RecordFire);
        // One trigger in 97 is kept out of the reference and cancelled instead: i = 0, 97, 194 and
        // so on up to 99910, which makes 1031 cancelled and 98969 that must fire.
        if (i % 97 == 0) {
            cancellable.push_back(t);
        } else {
            // The fire time is read right after creation, while the trigger surely exists, and
            // later compared for exact equality with what the callback saw. Both sides read the
            // same float, so no tolerance is needed.
            reference.push(t->fireTime);
        }
        // The cancelling comes before the advance. In the other order a trigger with a short delay
        // could fire first, and its pointer in the list would be stale when it came to be
        // cancelled.
        if (i % 1000 == 999) {
            for (CTrigger* c : cancellable)
                AvTriggerCancel(c);
            cancelled += cancellable.size();
            cancellable.clear();
            AvTriggerAdvance(step(rng));
        }
    }
    // With 100000 triggers the last batch ends at i = 99999 and has been cancelled in the loop
    // above, so this list is empty. It matters if the count is changed to one that is not a
    // multiple of 1000.
    for (CTrigger* c : cancellable)
        AvTriggerCancel(c);
    cancelled += cancellable.size();
    // Delays stay under 50 s, so one jump of 1000 s brings everything that is still pending due.
    AvTriggerAdvance(1000.0f);
    EXPECT_EQ(fired.size() + cancelled, 100000u);
    // The sizes must agree before the loop below, which pops the reference once for each fired
    // entry and would otherwise read the top of an empty queue.
    ASSERT_EQ(fired.size(), reference.size());
    for (size_t i = 0; i < fired.size(); ++i, reference.pop())
        ASSERT_EQ(fired[i], reference.top()) << "fire " << i;
    EXPECT_EQ(AvTriggerCount(), 0u);
    AvTriggerShutdown();
    g_fired = nullptr;
}

// The value counts down along the chain: a trigger made with 3 is followed by ones with 2, 1 and
// 0, and the one with 0 makes no successor. That gives four firings in all.
void Chain(CTrigger* trigger) {
    ++g_chained;
    if (trigger->value > 0)  // a due trigger made while firing fires in the same advance
        AvTriggerCreateCallback(1, 0.0f, trigger->value - 1, 0, Chain);
}

TEST(AvTriggers, ADueTriggerCreatedDuringAnAdvanceFiresInIt) {
    AvTriggerReset();
    g_chained = 0;
    AvTriggerCreateCallback(1, 0.5f, 3, 0, Chain);
    CTrigger* later = AvTriggerCreateCallback(1, 2.0f, 0, 0, Chain);
    // Two steps of 0.25 s add up to exactly 0.5 in binary, so the second one lands on the fire
    // time itself and shows that a trigger due at the clock's very value fires.
    AvTriggerAdvance(0.25f);
    EXPECT_EQ(g_chained, 0);
    AvTriggerAdvance(0.25f);
    EXPECT_EQ(g_chained, 4) << "the first and its three successors";
    // At 0.5 s on the clock this trigger, due at 2 s, is still pending. Once it is cancelled, the
    // 5 s advance passes its time and the count must stay at 4.
    AvTriggerCancel(later);
    AvTriggerAdvance(5.0f);
    EXPECT_EQ(g_chained, 4);
    EXPECT_EQ(AvTriggerCount(), 0u);
    AvTriggerShutdown();
}

// ---- pure tables ----

TEST(AvCharMove, SixteenDirectionsBySpeedStanceAndPlayer) {
    // Sectors of 22.5 degrees counter-clockwise from the facing; the
    // table's direction: 0 ahead, 7/6/5 to the left, 1/2/3 to the right.
    const int direction[16] = {0, 7, 7, 7, 6, 5, 5, 5, 4, 3, 3, 3, 2, 1, 1, 1};
    //                          0  1  2  3  4  5  6  7
    const uint32_t slow[8] = {17, 17, 17, 20, 18, 19, 17, 17};
    // The four tables agree at directions 3, 4 and 5 (20, 18, 19), so speed and stance make no
    // difference when moving backwards. They differ ahead and to the sides.
    const uint32_t walk[8] = {24, 28, 26, 20, 18, 19, 25, 27};
    const uint32_t combat[8] = {21, 23, 26, 20, 18, 19, 25, 22};
    const uint32_t run[8] = {30, 30, 26, 20, 18, 19, 25, 30};
    // One value just under and one exactly at each of the two thresholds, 150 and 315, so that a
    // comparison written as > instead of >= is caught.
    const float speeds[4] = {149, 150, 314, 315};
    for (int k = 0; k < 16; ++k) {
        const double a = k * 22.5 * PI_D / 180.0;
        for (float speed : speeds)
            for (int stance = 0; stance < 2; ++stance)
                for (int player = 0; player < 2; ++player) {
                    // The facing passed below is {1, 0}, so the angle of the velocity is also its
                    // angle from the facing.
                    Vec2 v = {(float)(cos(a) * speed), (float)(sin(a) * speed)};
                    // Off the axes the rounded parts can fall an ulp short of the speed.
                    while (v.x * v.x + v.y * v.y < speed * speed)
                        v = {v.x * 1.0000001f, v.y * 1.0000001f};
                    const int d = direction[k];
                    // The run row needs both a player and 315 or more; others at that speed stay
                    // in the walk or combat row. For example k = 4 is 90 degrees to the left,
                    // direction 6, which gives 25 for a running player but 17 for anyone at speed
                    // 149.
                    const uint32_t* table = (player && speed >= 315) ? run
                                          : speed >= 150             ? (stance ? combat : walk)
                                                                     : slow;
                    EXPECT_EQ(AvCharMoveAnimFor(v, {1, 0}, 0, false, player, stance), table[d])
                        << "sector " << k << " speed " << speed << " stance " << stance << " player " << player;
                }
    }
    // Without the flag this velocity, 300 to the left with no stance, would give 25 from the walk
    // table. The flag takes precedence over speed and direction.
    EXPECT_EQ(AvCharMoveAnimFor({0, 300}, {1, 0}, 0, true, true, false), 29u) << "status 0x8 moves";
    EXPECT_EQ(AvCharMoveAnimFor({0, 0}, {1, 0}, 0, false, false, false), av::AV_ANIM_NONE);
    // Standing still normally gives no movement animation; these two bits each supply one of their
    // own.
    EXPECT_EQ(AvCharMoveAnimFor({0, 0}, {1, 0}, 0x2000, false, false, false), 31u);
    EXPECT_EQ(AvCharMoveAnimFor({0, 0}, {1, 0}, 0x4000, false, false, false), 32u);
}

TEST(AvCharStats, AddRescaleAndBar) {
    // Starts at a value that no call below can produce, so an output that is never written shows
    // up in the next check.
    float applied = 9;
    EXPECT_FLOAT_EQ(AvStatAdd(-0.2f, -0.3f, &applied), -0.2f) << "not pushed below a value at or under 0";
    EXPECT_FLOAT_EQ(applied, 0.0f);
    // The sum is capped at 1, and the amount reported is what really went in: 1.0 - 0.9 = 0.1 of
    // the 0.3 asked for. The next sum, 0.3 - 0.5, stops at 0 in the same way.
    EXPECT_FLOAT_EQ(AvStatAdd(0.9f, 0.3f, &applied), 1.0f);
    EXPECT_NEAR(applied, 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(AvStatAdd(0.3f, -0.5f, &applied), 0.0f);

    // The value is a fraction of the maximum, and a change of the maximum moves the points held by
    // the same amount. The cases below turn the fraction into points, add the difference, then
    // divide by the new maximum. A rate keeps its points per second: 0.03 x 100 = 3, and 3 / 150 =
    // 0.02.
    av::CharStat s;
    s.maximum = 100;
    s.localValue = s.serverValue = 0.5f;
    s.localRate = 0.03f;
    AvStatSetMax(&s, 150);  // 50 of 100 plus the 50 raise: 100 of 150
    EXPECT_NEAR(s.localValue, 100.0f / 150.0f, 1e-6);
    EXPECT_NEAR(s.localRate, 0.02f, 1e-6) << "the same 3 points a second";
    AvStatSetMax(&s, 100);  // 100 of 150 less the 50 lost: 50 of 100
    EXPECT_NEAR(s.localValue, 0.5f, 1e-6);
    s.localValue = 0.9f;
    AvStatSetMax(&s, 200);  // 90 of 100 plus the 100 raise
    EXPECT_FLOAT_EQ(s.localValue, 0.95f);
    s.localValue = 0.2f;
    AvStatSetMax(&s, 100);  // 40 of 200 less the 100 lost: not below nothing
    EXPECT_FLOAT_EQ(s.localValue, 0.0f);
    // With a maximum of 0 there is nothing to divide by. The fraction then reads as full, even
    // though it was 0 just before.
    AvStatSetMax(&s, 0);
    EXPECT_EQ(s.maximum, 0u);
    EXPECT_FLOAT_EQ(s.localValue, 1.0f);

    // The expected cap is 1/63 or half the filled length, whichever is smaller, so that two caps
    // never overlap: at 0.02 half is 0.01, less than 1/63 (about 0.0159). An input above 1 is laid
    // out as 1.
    struct BarCase {
        float f;
        float cap;
    };
    for (const BarCase& c : {BarCase{1.0f, 1.0f / 63}, BarCase{0.5f, 1.0f / 63}, BarCase{0.02f, 0.01f},
                             BarCase{0.0f, 0.0f}, BarCase{1.7f, 1.0f / 63}}) {
        // The four pieces run from left to right and share their edges: left cap up to cap, middle
        // up to f - cap, right cap up to f, then the empty part from f.
        AvBarQuad q[4];
        AvStatusBarLayout(c.f, q);
        const float f = std::min(c.f, 1.0f);
        EXPECT_FLOAT_EQ(q[0].x1, c.cap) << c.f;
        EXPECT_FLOAT_EQ(q[1].x0, c.cap) << c.f;
        EXPECT_FLOAT_EQ(q[1].x1, f - c.cap) << c.f;
        EXPECT_FLOAT_EQ(q[2].x1, f) << c.f;
        EXPECT_FLOAT_EQ(q[2].u0, 1.0f - c.cap) << "the right cap from the row's end";
        EXPECT_EQ(q[2].row, 2u);
        EXPECT_FLOAT_EQ(q[3].x0, f);
        EXPECT_EQ(q[3].row, 3u) << "the empty part";
    }
}

TEST(AvCharEquip, WeaponKindsAndSoundClasses) {
    // The columns are the two hands' item kinds, the item attribute, then the expected weapon kind
    // and sound class. The attribute matters for main kind 6, which gives 6 or 3. An off hand of
    // 24 turns kind 2 into 1 but leaves main kinds 36 and 22 alone, and an unknown main kind such
    // as 200 gives 0 and 0.
    struct Case {
        uint8_t main, off;
        uint32_t attr598;
        uint8_t kind, sound;
    };
    const Case cases[] = {
        {36, 46, 0, 11, 6}, {36, 24, 0, 11, 6}, {2, 24, 0, 1, 2},  {2, 46, 0, 2, 2},   {5, 46, 0, 4, 1},
        {6, 46, 0, 6, 0},   {6, 46, 1, 3, 0},   {22, 46, 0, 7, 9}, {22, 24, 0, 7, 9},  {26, 46, 0, 8, 9},
        {27, 46, 0, 2, 7},  {28, 46, 0, 5, 0},  {42, 46, 0, 5, 0}, {32, 46, 0, 9, 4},  {35, 46, 0, 10, 5},
        {15, 46, 0, 3, 3},  {46, 46, 0, 0, 0},  {46, 24, 0, 1, 0}, {200, 46, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // 99 is not among the expected results, so an output left unwritten fails the check.
        uint8_t kind = 99, sound = 99;
        AvCharWeaponOf(c.main, c.off, c.attr598, 9, &kind, &sound);
        EXPECT_EQ(kind, c.kind) << (int)c.main << "/" << (int)c.off;
        EXPECT_EQ(sound, c.sound) << (int)c.main << "/" << (int)c.off;
    }
}

// ---- the character fixture ----

constexpr uint32_t ATTACK = 0x337C96C1, CRITICAL = 0x3001DCFE, COMBAT_IDLE = 0x3712868A, IDLE = 0x33E46F23;
constexpr uint32_t DYING = 0x30213BC4, RISING = 0x33D7112B, WALK = 0x365BEA51;

// One recorded present call, with its three words kept as they came. Their meaning depends on the
// kind.
struct Presented {
    AgentId  agent;
    uint32_t kind, a, b, c;
};

// The state behind the ops functions below, which are plain functions and reach it through
// g_world. Tests fill in the maps to steer the answers, and read presented and reports to see what
// the view sent out.
struct World {
    HModel                        model = nullptr;
    HModel                        morph = nullptr;
    std::map<AgentId, uint32_t>   allegiance;
    std::map<uint16_t, uint8_t>   items;
    std::vector<Presented>        presented;
    // The pairs handed to SendTarget, in order: the agent shown first, the secondary one second.
    std::vector<std::pair<AgentId, AgentId>> reports;
    uint32_t                      mapKind = 1;
};
// Valid from SetUp to TearDown of the fixture. The ops dereference it without a check, so it is
// set before AvInitialize and cleared after AvDestroy.
World* g_world = nullptr;

bool TestRect(MapRect* rect) {
    *rect = {0, 0, 10000, 10000};
    return true;
}
// Flat ground at altitude 0 everywhere. The normal points to -z because z grows downwards.
bool TestAltitude(const MapPoint&, float, float* altitude, Vec3* normal) {
    *altitude = 0.0f;
    *normal = {0, 0, -1};
    return true;
}
float TestGetAltitude(const MapPoint&, float) { return 0.0f; }
const uint32_t* TestCells(uint32_t, uint32_t) { return nullptr; }
void TestOverlayUpdate(HMapOverlay, const MapPoint&, const float*) {}
void TestOverlayColor(HMapOverlay, uint32_t) {}
void TestOverlayClose(HMapOverlay) {}
// No rings are made in these tests, so the overlay functions above have nothing to keep track of.
HMapOverlay TestRingCreate(uint32_t, float) { return nullptr; }
const AvMapOps s_mapOps = {TestRect, TestAltitude, TestGetAltitude, TestCells,
                           TestOverlayUpdate, TestOverlayColor, TestOverlayClose};

// The 20 becomes the default level, which a later test reads back from the stored data of an agent
// whose level was never set.
bool ClassGet(AgentId, uint32_t classWord, av::AvCharClass* out) {
    *out = {classWord, 20, 0, 0};  // the class word is the flags here
    return true;
}
// Hands out a duplicate, so the fixture's own handle stays open whatever becomes of the view's
// copy, and TearDown can close it. Any morph id other than 0 gives the same morph model.
HModel CompositeCreate(AgentId, uint32_t, uint32_t, uint32_t morphModelId) {
    HModel m = morphModelId ? g_world->morph : g_world->model;
    return m ? (HModel)HandleDuplicate(m) : nullptr;
}
// An item that is not in the map is reported as unknown. The outputs are then left untouched, so
// the caller must look at the result first.
bool ItemGet(uint16_t item, uint8_t* kind, uint32_t* a598, uint32_t* a587) {
    auto it = g_world->items.find(item);
    if (it == g_world->items.end())
        return false;
    *kind = it->second;
    *a598 = 0;
    *a587 = 0;
    return true;
}
uint32_t MapKindOf() { return g_world->mapKind; }
void PresentOf(AgentId agent, uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
    g_world->presented.push_back({agent, kind, a, b, c});
}
void SendTarget(AgentId shown, AgentId secondary) { g_world->reports.push_back({shown, secondary}); }
// Agents not listed in the map have allegiance 3; a test lists just those that need another.
uint32_t AllegianceOf(AgentId agent) {
    auto it = g_world->allegiance.find(agent);
    return it == g_world->allegiance.end() ? 3 : it->second;
}

// The table is filled by position, so an entry added to the struct must be added at the same place
// here. A test that needs one of the null ops copies the table to a local, sets the field and
// links the copy. It must link this table again before the local goes out of scope.
const av::AvCharOps s_charOps = {ClassGet, CompositeCreate, nullptr, nullptr, nullptr, ItemGet, MapKindOf,
                                 nullptr,  nullptr,         nullptr, nullptr, nullptr, nullptr,  PresentOf,
                                 SendTarget, nullptr};

// Sequences in 'u' (the unarmed letter), each 1 s long; the attacks hit at
// 0.4 s (event 1).
mdlwriter::Model CharModel(float radius) {
    // The radius is the one thing that differs between the models of the fixture, which lets a
    // test tell the base model (20) from the morph (40) by size.
    mdlwriter::Model m;
    m.skeleton.cylinders = {{1, radius, 72, 0}};
    std::vector<uint32_t> ids = {AvSeqLetterCode(ATTACK, 'u'), AvSeqLetterCode(CRITICAL, 'u'),
                                 AvSeqLetterCode(COMBAT_IDLE, 'u'), AvSeqLetterCode(IDLE, 'u'),
                                 AvSeqLetterCode(DYING, 'u'), AvSeqLetterCode(RISING, 'u'),
                                 AvSeqLetterCode(WALK, 'u')};
    // Sequences are put into the model in ascending order of id. The deformer test, which adds one
    // more to this model, sorts again for the same reason.
    std::sort(ids.begin(), ids.end());
    m.skeleton.sequences.clear();
    for (uint32_t id : ids) {
        mdlwriter::Sequence s;
        s.id = id;
        if (id == AvSeqLetterCode(ATTACK, 'u') || id == AvSeqLetterCode(CRITICAL, 'u')) {
            // The markers of all sequences lie in one list and each sequence names a half-open
            // range of it, so the end is taken after the push. 40000 is 0.4 of the sequence's
            // length, which at 1 s puts event 1 at 0.4 s.
            s.firstMarker = (uint8_t)m.skeleton.markers.size();
            m.skeleton.markers.push_back({40000, 1});
            s.endMarker = (uint8_t)m.skeleton.markers.size();
        }
        m.skeleton.sequences.push_back(s);
    }
    return m;
}

class AvCharTest : public AgentViewFixture {
protected:
    // Order matters here. The models and the world must be there before the ops are linked, and
    // both the ops and the hooks before AvInitialize starts the view.
    void SetUp() override {
        AgentViewFixture::SetUp();
        // A fatal assertion in the base class returns only from the base's SetUp, so its failure
        // has to be tested for here.
        if (HasFatalFailure())
            return;
        g_world = &world;
        world.model = Load(L"avc_char.mdl", CharModel(20));
        world.morph = Load(L"avc_morph.mdl", CharModel(40));
        ASSERT_TRUE(world.model && world.morph);
        LinksSet<AvMapOps>(&s_mapOps);
        AvModuleHooksReset();
        // Installs the module's own hooks after the reset; the two test hooks are written
        // afterwards so that they replace the installed ones rather than being overwritten.
        AvCharInstallHooks();
        AvModuleHooks* hooks = AvModuleHooksGet();
        hooks->ringCreate = TestRingCreate;
        hooks->charAllegiance = AllegianceOf;
        LinksSet<av::AvCharOps>(&s_charOps);
        AvInitialize();
        AvSetCamera({5000, 4000, -500}, {5000, 4100, 0});
    }
    // The reverse of SetUp. The view is destroyed while the ops and the world still exist, because
    // tearing it down may call them. The trigger count is read after that, when nothing should be
    // left pending.
    void TearDown() override {
        AvDestroy();
        EXPECT_EQ(AvTriggerCount(), 0u) << "every trigger freed";
        AvModuleHooksReset();
        LinksSet<av::AvCharOps>(nullptr);
        LinksSet<AvMapOps>(nullptr);
        HandleClose(world.model);
        HandleClose(world.morph);
        g_world = nullptr;
        AgentViewFixture::TearDown();
    }
    // The server agent comes first, as the view is made for an agent that already exists. The
    // pointer returned belongs to the module and is no longer good once the agent's view is
    // destroyed or made anew.
    CCharAgent* Char(AgentId agent, float x, float y, uint32_t classFlags = 0x8, uint32_t playerId = 0) {
        server.Create(Scripter::Standing(agent, x, y));
        AvCreateChar(agent, classFlags, playerId);
        return AvCharFind(agent);
    }
    // The server's clock runs in whole milliseconds and the view's in seconds. Rounding keeps a
    // product such as 9.9999 from losing a millisecond, which would let the two drift apart over
    // many frames.
    void Step(float seconds) {
        server.Advance((uint32_t)lrintf(seconds * 1000));
        AvUpdate(seconds);
    }
    // Frames of 10 ms until `seconds` passed.
    void Run(float seconds) {
        // The tolerance absorbs the error of adding 0.01 repeatedly, so 0.3 s is 30 frames and not
        // 31.
        for (float t = 0; t < seconds - 1e-4f; t += 0.01f)
            Step(0.01f);
    }
    // Fire times of the view's pending triggers of a code, less `from`.
    static std::vector<float> Times(CCharAgent* view, int32_t code, double from) {
        // Triggers that have fired but are still in the list are skipped. The times come out in
        // list order and are not sorted, so a test comparing several of them relies on that order.
        std::vector<float> out;
        for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (t->code == code && !t->fired)
                out.push_back((float)(t->fireTime - from));
        return out;
    }
    // The visible health, which may lag behind the stored one that AvCharDataGetStat returns. Many
    // tests below check that difference.
    float Health(CCharAgent* view) { return view->GetHealthFraction(); }
    static bool ShowsFile(CCharAgent* view, const wchar_t* name) {
        wchar_t file[260] = {};
        ModelGetFileName(view->GetModel(), 260, file);
        return wcsstr(file, name) != nullptr;
    }

    World world;
};

// ---- combat timing ----

TEST_F(AvCharTest, FixtureSequencesLastASecondAndHitAtFourTenths) {
    const uint32_t index = AvSeqChoose(world.model, AvSeqLetterCode(ATTACK, 'u'), 0);
    ASSERT_NE(index, AV_SEQ_NONE);
    EXPECT_FLOAT_EQ(AvSeqDuration(world.model, index), 1.0f);
    EXPECT_FLOAT_EQ(AvSeqEventTime(world.model, index, 1), 0.4f);
}

TEST_F(AvCharTest, AttackWithAHitLaterThanTheSequencesWindsUpFirst) {
    CCharAgent* a = Char(1, 5000, 5000);
    Char(2, 5100, 5000);
    ASSERT_TRUE(a);
    // With an attack time of 1.0 s the hit is due halfway, at 0.5 s. The sequence hits at 0.4 s,
    // so it has to start 0.1 s late, and the wind-up fills the gap.
    a->SetAttackSpeed(1.0f, 1.0f);
    Step(0.01f);
    AvCharQueueAttack(1, 2, 0);
    Step(0.01f);
    // The clock after the frame is the moment the attack's triggers count from, provided the
    // attack ran in that frame. If it is still queued, -1 makes the next line fail instead of
    // giving misleading times.
    const double at = a->m_actionQueue.IsEmpty() ? AvTriggerClock() : -1;
    ASSERT_GE(at, 0.0) << "the attack ran this frame";
    EXPECT_EQ(a->m_animation, 35u) << "the wind-up: the hit (0.5 s) comes after the sequence's (0.4 s)";
    auto one = [](float v) { return std::vector<float>{v}; };
    auto matches = [](const std::vector<float>& got, const std::vector<float>& want) {
        if (got.size() != want.size())
            return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (fabsf(got[i] - want[i]) > 1e-5f)
                return false;
        return true;
    };
    // The times follow from the hit at 0.5 s: the strike starts 0.4 s before it, the swing comes
    // 0.1 s before it and the impact 0.05 s before it.
    EXPECT_TRUE(matches(Times(a, av::TRIGGER_CHAR_STRIKE, at), one(0.1f)));
    EXPECT_TRUE(matches(Times(a, av::TRIGGER_CHAR_SWING, at), one(0.4f)));
    EXPECT_TRUE(matches(Times(a, av::TRIGGER_CHAR_IMPACT, at), one(0.45f)));
    EXPECT_TRUE(matches(Times(a, av::TRIGGER_CHAR_HIT, at), one(0.5f)));
    EXPECT_TRUE(Times(a, av::TRIGGER_CHAR_RECOVER, at).empty()) << "no recover event, not critical";
    Run(0.12f);
    EXPECT_EQ(a->m_animation, 41u) << "the strike plays after 0.1 s";
    EXPECT_TRUE(AvCharFind(2)->m_viewFlags & av::AV_CHAR_FLAG_STANCE) << "the target's stance too";
}

TEST_F(AvCharTest, CriticalAttackPlaysAtOnceWithTheCriticalTimes) {
    CCharAgent* a = Char(1, 5000, 5000);
    Char(2, 5100, 5000);
    a->SetAttackSpeed(0.8f, 1.0f);  // 0.8 x 1.25 = 1.0 s
    Step(0.01f);
    // Marks the next attack queued, so it must come before AvCharQueueAttack.
    AvCharSetCritical();
    AvCharQueueAttack(1, 2, 0);
    Step(0.01f);
    const double at = AvTriggerClock();
    EXPECT_EQ(a->m_animation, 42u);
    EXPECT_FLOAT_EQ(a->m_animScale, 1.0f) << "k = 0.4 / 0.4";
    // Swing and impact keep their distance from the hit: 0.4 - 0.1 = 0.3 and 0.4 - 0.05 = 0.35.
    // There is no strike trigger because the sequence starts at once.
    const struct {
        int32_t code;
        std::vector<float> times;
    } want[] = {
        {av::TRIGGER_CHAR_SWING, {0.3f, 0.65f}},
        {av::TRIGGER_CHAR_IMPACT, {0.35f}},
        {av::TRIGGER_CHAR_HIT, {0.4f}},
        {av::TRIGGER_CHAR_RECOVER, {0.7f}},  // 1.0 x 0.3 + 0.4: no recover event
        {av::TRIGGER_CHAR_STRIKE, {}},
    };
    for (const auto& w : want) {
        std::vector<float> got = Times(a, w.code, at);
        // Stops the test on a count that differs, since the loop below indexes both lists by the
        // same position.
        ASSERT_EQ(got.size(), w.times.size()) << w.code;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], w.times[i], 1e-5f) << w.code;
    }
    // The critical flag is one-shot.
    AvCharQueueAttack(1, 2, 0);
    Run(1.0f);
    EXPECT_NE(a->m_animation, 42u);
}

TEST_F(AvCharTest, DamageOfAHitIsShownWhenTheHitTriggerFires) {
    CCharAgent* a = Char(1, 5000, 5000);
    CCharAgent* b = Char(2, 5100, 5000);
    a->SetAttackSpeed(1.0f, 1.0f);
    // Stored data and visible data have separate maxima. Both are set, so that the fraction stands
    // for the same points on either side.
    AvCharDataSetStatMax(2, av::AV_CHAR_STAT_HEALTH, 400);
    b->m_dataVisible.stats[av::AV_CHAR_STAT_HEALTH].maximum = 400;
    Step(0.01f);
    // The order of these three reports is what is being tested: the attack sets the hit trigger,
    // the strike hit waits for it, and the damage waits for the strike hit.
    AvCharQueueAttack(1, 2, 0);
    AvCharQueueStrikeHit(1);
    AvCharQueueDamage(2, 1, -0.25f, 0, 0);
    EXPECT_FLOAT_EQ(AvCharDataGetStat(2, av::AV_CHAR_STAT_HEALTH).fraction, 0.75f) << "stored at once";
    Step(0.01f);
    EXPECT_TRUE(a->m_actionState & av::AV_CHAR_STATE_BLOCKED) << "the hit action is held";
    EXPECT_FALSE(a->m_actionSidelineQueue.IsEmpty());
    float shownAt = -1;
    // Bounded to 80 frames, well past the hit, so that damage which never shows ends in a failed
    // check and not in an endless loop.
    for (int i = 0; i < 80 && shownAt < 0; ++i) {
        // The clock before the step is noted, so the result is the start of the frame in which the
        // trigger fired. With the hit due at 0.52 s that is 0.51, and the tolerance allows one
        // frame either way.
        const double before = AvTriggerClock();
        Step(0.01f);
        if (Health(b) < 1.0f)
            shownAt = (float)before;
    }
    EXPECT_NEAR(Health(b), 0.75f, 1e-6);
    // The hit trigger is 0.5 s after the attack ran (at 0.02 s).
    EXPECT_NEAR(shownAt, 0.51f, 0.011f);
    EXPECT_FALSE(a->m_actionState & av::AV_CHAR_STATE_BLOCKED);
    EXPECT_TRUE(a->m_actionSidelineQueue.IsEmpty());
    // The impact from the attacker onto the victim: its hit sound in the
    // weapon's class (none held: 0), then the plain impact effect.
    auto impacts = [this] {
        // Clears the record after reading, so the second call sees just what the critical blow
        // presented.
        std::vector<std::vector<uint32_t>> out;
        for (const Presented& p : world.presented)
            if (p.kind == av::AV_PRESENT_HIT_SOUND || p.kind == av::AV_PRESENT_IMPACT)
                out.push_back({p.agent, p.kind, p.a, p.b, p.c});
        world.presented.clear();
        return out;
    };
    EXPECT_EQ(impacts(), (std::vector<std::vector<uint32_t>>{{1, av::AV_PRESENT_HIT_SOUND, 2, 0, 0},
                                                               {1, av::AV_PRESENT_IMPACT, 2, 0, 0}}));
    // A critical blow: the critical impact effect.
    AvCharQueueAttack(1, 2, 0);
    AvCharQueueStrikeHit(1);
    AvCharQueueDamage(2, 1, -0.25f, 0, av::AV_DAMAGE_CRITICAL);
    for (int i = 0; i < 120; ++i)
        Step(0.01f);
    // Compared with the plain blow, two words change: the last one of the hit sound goes from 0 to
    // 1, and the middle one of the impact from 0 to 2.
    EXPECT_EQ(impacts(), (std::vector<std::vector<uint32_t>>{{1, av::AV_PRESENT_HIT_SOUND, 2, 0, 1},
                                                               {1, av::AV_PRESENT_IMPACT, 2, 2, 0}}));
}

TEST_F(AvCharTest, AnEffectWithNoActionIsShownOnTheNextFrame) {
    CCharAgent* b = Char(2, 5100, 5000);
    AvCharDataSetStatMax(2, av::AV_CHAR_STAT_HEALTH, 400);
    // Agent 1 has no view and no action in progress, so nothing holds the damage back. It still
    // waits for the next frame and is not applied inside the call.
    AvCharQueueDamage(2, 1, -0.5f, 0, 0);
    EXPECT_FLOAT_EQ(Health(b), 1.0f);
    Step(0.01f);
    EXPECT_FLOAT_EQ(Health(b), 0.5f);
}

TEST_F(AvCharTest, SkillActivationOfASecondTowardsAnotherLoopsThenReleases) {
    CCharAgent* a = Char(1, 5000, 5000);
    Char(2, 5100, 5000);
    // A lambda without captures converts to the plain function pointer the ops table takes. It
    // therefore cannot use the test's locals, and its answers are constants.
    static const auto skill = [](uint32_t, uint32_t* type, uint32_t* flags, float* activation, uint32_t custom[2],
                                 uint32_t* effectId, uint8_t* streak) {
        *type = 5;
        *flags = 0;
        *activation = 1.0f;
        custom[0] = custom[1] = 0;
        *effectId = 2077;
        *streak = 0;
        return true;
    };
    av::AvCharOps ops = s_charOps;
    ops.skillGet = skill;
    LinksSet<av::AvCharOps>(&ops);
    // Must exist before the skill is queued, as it records messages from its construction on. The
    // size is that of the payload to keep.
    UiCapture ui({UI_MSG_AGENT_SKILL_TIMING}, sizeof(UiMsgSkillTiming));
    Step(0.01f);
    AvCharQueueSkillActivate(1, 2, 77);
    Step(0.01f);
    EXPECT_EQ(a->m_animation, 37u) << "the loop towards another target";
    EXPECT_EQ(a->m_skillId, 77u);
    ASSERT_EQ(Times(a, av::TRIGGER_CHAR_CAST_RELEASE, AvTriggerClock()).size(), 1u);
    const CTrigger* release = a->TriggerFind(av::TRIGGER_CHAR_CAST_RELEASE);
    // Bits 16 to 23 of value2 hold the release animation. It is the same number that the view
    // shows as m_animation after the trigger has fired, at the end of this test.
    EXPECT_EQ((release->value2 >> 16) & 0xFF, 51u) << "release 51: 1.0 s towards another";
    EXPECT_NEAR(Times(a, av::TRIGGER_CHAR_HIT, AvTriggerClock())[0], 1.0f, 1e-5f);
    ASSERT_EQ(ui.messages.size(), 1u);
    UiMsgSkillTiming msg;
    memcpy(&msg, ui.messages[0].payload.data(), sizeof(msg));
    EXPECT_EQ(msg.skill, 77u);
    EXPECT_FLOAT_EQ(msg.hitTime, 1.0f);
    // A little more than the 1 s activation, so that the release has surely fired.
    Run(1.05f);
    EXPECT_EQ(a->m_animation, 51u);
    LinksSet<av::AvCharOps>(&s_charOps);
}

TEST_F(AvCharTest, SkillActivationPlaysTheSkillsOwnSequenceWhenTheModelHasOne) {
    CCharAgent* a = Char(1, 5000, 5000);
    Char(2, 5100, 5000);
    // The first custom id is not in the model; the second (the fixture's
    // attack, hitting at 0.4 s) is, and replaces the release animation's.
    static const auto skill = [](uint32_t, uint32_t* type, uint32_t* flags, float* activation, uint32_t custom[2],
                                 uint32_t* effectId, uint8_t* streak) {
        *type = 5;
        *flags = 0;
        *activation = 1.0f;
        // Neither id is given with a letter: the model holds the attack under its 'u' code, and
        // the trigger carries the plain id.
        custom[0] = 0x3ABCDEF0;
        custom[1] = ATTACK;
        *effectId = 2077;
        *streak = 0;
        return true;
    };
    av::AvCharOps ops = s_charOps;
    ops.skillGet = skill;
    LinksSet<av::AvCharOps>(&ops);
    Step(0.01f);
    AvCharQueueSkillActivate(1, 2, 77);
    Step(0.01f);
    const CTrigger* release = a->TriggerFind(av::TRIGGER_CHAR_CAST_RELEASE);
    ASSERT_TRUE(release);
    EXPECT_EQ((uint32_t)release->value, ATTACK);
    EXPECT_EQ((release->value2 >> 16) & 0xFF, 51u) << "still in the release animation's slot";
    const std::vector<float> due = Times(a, av::TRIGGER_CHAR_CAST_RELEASE, AvTriggerClock());
    ASSERT_EQ(due.size(), 1u);
    // The sequence hits 0.4 s after its start and the activation ends at 1.0 s, so it must start
    // at 1.0 - 0.4 = 0.6 s.
    EXPECT_NEAR(due[0], 0.6f, 1e-5f) << "released so that its hit falls at the activation's end";
    LinksSet<av::AvCharOps>(&s_charOps);
}

TEST_F(AvCharTest, ALoopingWalkContinuesAndAOneShotAttackRestarts) {
    CCharAgent* c = Char(1, 5000, 5000);
    TArray<HGrModel> models;
    // Drawing is what consumes the two sequence flags, so each Play has to be followed by a draw
    // before the next case is checked.
    auto draw = [&] {
        c->Draw(false, 0.01f, &models);
        models.Clear();
    };
    struct Case {
        uint32_t animation;
        bool     restarts;
    };
    // The same walk twice in a row goes on without a restart, the same attack twice starts over
    // each time, and a change of animation always restarts. The order of the cases is part of the
    // test.
    const Case cases[] = {{24, true}, {24, false}, {41, true}, {41, true}, {24, true}};
    for (const Case& k : cases) {
        c->Play(k.animation);
        EXPECT_EQ((c->m_viewFlags & av::AV_CHAR_FLAG_SEQ_RESTART) != 0, k.restarts) << k.animation;
        EXPECT_TRUE(c->m_viewFlags & av::AV_CHAR_FLAG_SEQ_TIMING) << "its end and step triggers are set again";
        draw();
    }
    EXPECT_FALSE(c->m_viewFlags & (av::AV_CHAR_FLAG_SEQ_RESTART | av::AV_CHAR_FLAG_SEQ_TIMING));
    // Five plays leave a single end trigger, so each play has replaced the one before it. The
    // clock has not moved since, and the whole second is still to come.
    ASSERT_EQ(Times(c, av::TRIGGER_CHAR_SEQUENCE_END, AvTriggerClock()).size(), 1u);
    EXPECT_NEAR(Times(c, av::TRIGGER_CHAR_SEQUENCE_END, AvTriggerClock())[0], 1.0f, 1e-5f);

    // Movement does not interrupt an attack (a lower class); it follows it.
    c->Play(41);
    draw();
    server.Move(1, 5500, 5000);
    // 0.3 s is well inside the attack's 1 s, so the movement has begun while the attack is still
    // playing.
    Run(0.3f);
    EXPECT_EQ(c->m_animation, 41u);
}

// Matches the player id given to agent 1 in the next test, which makes that character the player's
// own.
uint32_t ControlledPlayer() { return 77; }

TEST_F(AvCharTest, NumbersShowOnlyWhereThePlayersCharacterTakesPart) {
    av::AvCharOps ops = s_charOps;
    ops.controlledPlayerId = ControlledPlayer;
    LinksSet<av::AvCharOps>(&ops);
    AvSetCamera({5000, 4900, -100}, {5000, 5000, 0});  // near enough for floating texts
    Char(1, 5000, 5000, 0x8, 77);  // the player's own character
    Char(2, 5100, 5000);
    Char(3, 5000, 5100);
    for (AgentId id : {1u, 2u, 3u}) {
        AvCharDataSetStatMax(id, av::AV_CHAR_STAT_HEALTH, 400);
        AvCharFind(id)->m_dataVisible.stats[av::AV_CHAR_STAT_HEALTH].maximum = 400;
    }
    UiCapture ui({UI_MSG_AGENT_FLOAT_NUMBER, UI_MSG_AGENT_FLOAT_TEXT}, sizeof(UiMsgAgentFloatNumber));
    auto numbers = [&] {
        std::vector<std::pair<uint32_t, float>> out;  // (agent, amount)
        for (const auto& m : ui.messages)
            if (m.msgId == UI_MSG_AGENT_FLOAT_NUMBER) {
                // The payload is a plain byte buffer, so the message is copied out instead of
                // being read through a cast pointer, which might not be aligned.
                UiMsgAgentFloatNumber n;
                memcpy(&n, m.payload.data(), sizeof(n));
                out.push_back({n.agent, n.amount});
            }
        ui.messages.clear();
        return out;
    };
    // The victim is the first argument and the source the second. Here agent 2 hits agent 3.
    AvCharQueueDamage(3, 2, -0.25f, 0, 0);  // neither is the player's
    Step(0.01f);
    EXPECT_TRUE(numbers().empty());
    EXPECT_FLOAT_EQ(Health(AvCharFind(3)), 0.75f) << "the health changes all the same";
    AvCharQueueDamage(2, 1, -0.25f, 0, 0);  // the player's character hits
    Step(0.01f);
    // The number is in points: -0.25 of a maximum of 400 is -100. It is reported for the victim,
    // agent 2. Below, -0.5 of 400 gives -200 for agent 1.
    EXPECT_EQ(numbers(), (std::vector<std::pair<uint32_t, float>>{{2, -100.0f}}));
    AvCharQueueDamage(1, 3, -0.5f, 0, 0);  // the player's character is hit
    Step(0.01f);
    EXPECT_EQ(numbers(), (std::vector<std::pair<uint32_t, float>>{{1, -200.0f}}));

    const uint32_t value[6] = {9, 42, 0, 0, 0, 0};  // a colour kind beyond the table: white
    AvCharQueueEffect(2, av::EFFECT_CHAR_TEXT_VALUE, value);
    Step(0.01f);
    ASSERT_EQ(ui.messages.size(), 1u);
    UiMsgAgentFloatText text;
    memcpy(&text, ui.messages[0].payload.data(), sizeof(text));
    EXPECT_EQ(text.color, 0xFFFFFFFFu);
    ui.messages.clear();
    // Reading the log also empties it, so the check below sees just what the refused effect wrote.
    Log();
    AvCharQueueEffect(2, av::EFFECT_CHAR_DAMAGE, value);  // one with a stored part: refused
    Step(0.01f);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_NE(Log().find("effect 2 is not queued as given"), std::string::npos);
    LinksSet<av::AvCharOps>(&s_charOps);
}

// ---- the queue ----

TEST_F(AvCharTest, ABlockedQueueLogsCongestionOnceAndFastForwards) {
    CCharAgent* a = Char(1, 5000, 5000);
    CCharAgent* b = Char(2, 5100, 5000);
    // An attack of 20 s puts the hit at 10 s, far beyond the wait the queue puts up with. The
    // actions behind it would otherwise be held all that time.
    a->SetAttackSpeed(20.0f, 1.0f);  // the hit 10 s after the attack
    Step(0.01f);
    Log();
    AvCharQueueAttack(1, 2, 0);
    AvCharQueueStrikeHit(1);
    AvCharQueueDamage(2, 1, -0.5f, 0, 0);
    AvCharQueueFlinch(1);
    // Still blocked after 6.0 s and released by 6.2 s: the two runs close in on the congestion
    // limit from both sides.
    Run(6.0f);
    EXPECT_TRUE(a->m_actionState & av::AV_CHAR_STATE_BLOCKED);
    EXPECT_FLOAT_EQ(Health(b), 1.0f);
    Run(0.2f);
    std::string log = Log();
    size_t first = log.find("ActionChar queue congestion");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("ActionChar queue congestion", first + 1), std::string::npos) << "once";
    EXPECT_FLOAT_EQ(Health(b), 0.5f) << "the pending hit fired at once";
    EXPECT_TRUE(a->m_actionQueue.IsEmpty());
    EXPECT_TRUE(a->m_actionSidelineQueue.IsEmpty());
    Run(1.0f);
    EXPECT_EQ(Log().find("congestion"), std::string::npos);
}

TEST_F(AvCharTest, AnOldHeadFastForwardsItsTriggers) {
    CCharAgent* a = Char(1, 5000, 5000);
    Char(2, 5100, 5000);
    a->SetAttackSpeed(1.0f, 1.0f);
    // Queued while the view is not updated for three seconds (no frames).
    AvCharQueueAttack(1, 2, 0);
    AvCharQueueStrikeHit(1);
    AvCharQueueAttack(1, 2, 0);
    AvCharQueueStrikeHit(1);
    // Moves the clock alone. The queued actions grow three seconds old without a frame in which
    // they could run, which is what makes the head old at the next step.
    AvTriggerAdvance(3.0f);
    Step(0.01f);
    EXPECT_TRUE(a->m_actionQueue.IsEmpty()) << "both attacks ran in one frame";
    // Counts the held actions by walking the list. Just one may remain, since the hit of the first
    // attack was long overdue.
    size_t held = 0;
    for (auto* h = a->m_actionSidelineQueue.Head(); h; h = a->m_actionSidelineQueue.Next(h))
        ++held;
    EXPECT_EQ(held, 1u) << "the first hit was released at once; the second waits for its own";
    Run(0.6f);
    EXPECT_TRUE(a->m_actionSidelineQueue.IsEmpty());
}

TEST_F(AvCharTest, FinishEmptiesEveryListAndCallbacksWaitForEarlierActions) {
    CCharAgent* a = Char(1, 5000, 5000);
    Char(2, 5100, 5000);
    a->SetAttackSpeed(1.0f, 1.0f);
    // Static, so that the lambdas can use it without a capture. It is set to 0 explicitly because
    // it keeps its value when the test is repeated.
    static int s_calls = 0;
    s_calls = 0;
    AvCharCallbackQueue([] { ++s_calls; });
    EXPECT_EQ(s_calls, 1) << "an empty sequence list runs it at once";
    AvCharQueueAttack(1, 2, 0);
    AvCharQueueStrikeHit(1);
    AvCharQueueDamage(2, 1, -0.1f, 0, 0);
    AvCharQueueStrikeEnd(1);
    AvCharCallbackQueue([] { ++s_calls; });
    Step(0.01f);
    EXPECT_EQ(s_calls, 1) << "held actions stay in the sequence list";
    // Flushing completes what is pending and does not drop it: the waiting callback runs, and the
    // damage still reaches agent 2, whose health ends at 0.9.
    a->Flush();
    EXPECT_EQ(s_calls, 2);
    EXPECT_TRUE(a->m_actionQueue.IsEmpty());
    EXPECT_TRUE(a->m_actionSidelineQueue.IsEmpty());
    EXPECT_TRUE(a->m_triggerList.IsEmpty());
    EXPECT_TRUE(a->m_effectQueue.IsEmpty());
    EXPECT_NEAR(Health(AvCharFind(2)), 0.9f, 1e-6);
}

TEST_F(AvCharTest, ActionsOfAnAgentWithoutAViewWaitOnTheWorldViewUntilTheSequenceStalls) {
    CCharAgent* b = Char(2, 5100, 5000);
    static int s_calls = 0;
    s_calls = 0;
    Log();
    AvCharQueueAttack(7, 2, 0);  // agent 7 has no view: the world view keeps it
    AvCharQueueStrikeHit(7);
    AvCharQueueDamage(2, 7, -0.5f, 0, 0);
    AvCharCallbackQueue([] { ++s_calls; });
    ASSERT_FALSE(AvCharWorld()->m_actionQueue.IsEmpty());
    // 10 s of frames stay below the limit of 30 s. The advance by 25 s further down then brings
    // the clock to about 35 s, past it, without running thousands of frames.
    Run(10.0f);
    EXPECT_EQ(s_calls, 0);
    EXPECT_FLOAT_EQ(Health(b), 1.0f) << "held by the world view's action";
    EXPECT_FALSE(AvCharSequenceStalled()) << "not before 30 s on the clock";
    AvTriggerAdvance(25.0f);
    Step(0.01f);
    EXPECT_NE(Log().find("Sequence queue congestion"), std::string::npos);
    EXPECT_EQ(s_calls, 1);
    EXPECT_TRUE(AvCharWorld()->m_actionQueue.IsEmpty());
    // The stalled sequence was released in the frame before, and the damage it held back becomes
    // visible in this one.
    Step(0.01f);
    EXPECT_FLOAT_EQ(Health(b), 0.5f);
}

TEST_F(AvCharTest, CancelOneNeverCancelsATriggerHoldingActions) {
    CCharAgent* a = Char(1, 5000, 5000);
    a->SetAttackSpeed(20.0f, 1.0f);
    Step(0.01f);
    // No attack is running, so there is no recover trigger to wait for, and holding the action
    // makes one. Together with the plain one added below there are two of the same code.
    AvCharQueueStrikeEnd(1);  // held on a new trigger 7
    Step(0.01f);
    a->TriggerAdd(5.0f, av::TRIGGER_CHAR_RECOVER, 0, 0);
    EXPECT_EQ(Times(a, av::TRIGGER_CHAR_RECOVER, 0).size(), 2u);
    // Two calls for two triggers. The first removes the plain one; the second finds just the one
    // that holds an action and must leave it, as that action would otherwise never be released.
    a->TriggerCancelOne(av::TRIGGER_CHAR_RECOVER);
    a->TriggerCancelOne(av::TRIGGER_CHAR_RECOVER);
    ASSERT_EQ(Times(a, av::TRIGGER_CHAR_RECOVER, 0).size(), 1u);
    EXPECT_FALSE(a->TriggerFind(av::TRIGGER_CHAR_RECOVER)->attached.IsEmpty());
}

// Random reports of a server that may be wrong (bad stats, hands, items,
// statuses, skills, out-of-order holds) on three characters and one agent
// without a view, between frames: no crash, no hang, and Finish always
// leaves every list empty.
TEST_F(AvCharTest, RandomReportsNeverWedgeTheQueues) {
    // Items 1 to 5 are known, while the reports below draw ids from 0 to 7, so some of them name
    // items that do not exist.
    world.items = {{1, 2}, {2, 5}, {3, 24}, {4, 36}, {5, 6}};
    static const auto skill = [](uint32_t id, uint32_t* type, uint32_t* flags, float* activation,
                                 uint32_t custom[2], uint32_t* effectId, uint8_t* streak) {
        *type = id % 3 ? 14 : 22;
        *flags = id & 0x100;
        *activation = (float)(id % 5) * 0.4f;
        custom[0] = custom[1] = 0;
        *effectId = 2077;
        *streak = (uint8_t)(id % 12);
        return id % 7 != 0;
    };
    av::AvCharOps ops = s_charOps;
    ops.skillGet = skill;
    LinksSet<av::AvCharOps>(&ops);
    for (AgentId id = 1; id <= 3; ++id)
        Char(id, 5000 + 50.0f * id, 5000)->SetAttackSpeed(0.5f + 0.5f * id, 1.0f);
    // The seed repeats the run on one build. Where a call below has several pick arguments, the
    // compiler chooses the order in which they are evaluated, so another compiler may draw other
    // reports.
    std::mt19937 rng(1995);
    auto pick = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    for (int op = 0; op < 5000; ++op) {
        const AgentId a = 1 + pick(4), b = 1 + pick(4);  // agent 4 has no view
        switch (pick(20)) {
        case 0: if (pick(4) == 0) AvCharSetCritical(); AvCharQueueAttack(a, b, pick(2)); break;
        case 1: AvCharQueueStrikeHit(a); break;
        case 2: AvCharQueueStrikeEnd(a); break;
        case 3: AvCharQueueDamage(b, a, -0.1f * (float)pick(6), pick(3), pick(2) ? 0 : 0x2); break;
        case 4: AvCharQueueSkillUse(a, b, (uint16_t)pick(400)); break;
        case 5: AvCharQueueSkillHit(a); AvCharQueueSkillRelease(a); break;
        case 6: AvCharQueueSkillActivate(a, b, (uint16_t)pick(400)); break;
        case 7: AvCharQueueSkillFinish(a); AvCharQueueSkillInterrupt(a); break;
        // A third of the reports say dead, half of those with bit 0x8000 as well. The rest say 0,
        // so characters keep dying and rising with actions still queued.
        case 8: AvCharQueueStatus(a, pick(3) ? 0 : av::CHAR_STATUS_DEAD | (pick(2) << 15), pick(2)); break;
        case 9: AvCharQueueStatChange(a, b, pick(4), 0.3f - 0.1f * (float)pick(6), 0, pick(2)); break;
        case 10: AvCharQueueStatMax(a, pick(3), pick(500)); break;
        case 11: AvCharQueueEquip(a, pick(3), (uint16_t)pick(8)); AvCharQueueUnequip(a, pick(3)); break;
        case 12: AvCharQueueKnockDown(a, 0.1f * (float)pick(40)); break;
        case 13: AvCharQueueEmote(a, ATTACK + pick(2), pick(32), pick(3)); break;
        case 14: AvCharQueueProjectile(a, pick(4), 0.5f, 1); AvCharQueueWaitLanding(a, pick(4)); break;
        case 15: AvCharQueueCastTime(a, 0.1f * (float)pick(30)); AvCharQueueFlinch(a); AvCharQueuePickup(a); break;
        case 16: AvCharQueueOutcome(a, b, pick(7)); AvCharQueueLevel(a, (uint8_t)pick(30)); break;
        case 17: AvCharQueueMarker(a, pick(3)); AvCharQueueAllegiance(a, (uint8_t)(1 + pick(6))); break;
        case 18: AvCharQueueAttackCancel(a); break;
        // One draw in twenty runs a frame, about 250 in all, of 0.01 to 0.46 s. Some 19 reports
        // therefore pile up between two frames on average.
        default: Step(0.01f + 0.05f * (float)pick(10)); break;
        }
    }
    for (AgentId id = 1; id <= 3; ++id) {
        CCharAgent* v = AvCharFind(id);
        ASSERT_TRUE(v);
        v->Flush();
        EXPECT_TRUE(v->m_actionQueue.IsEmpty() && v->m_actionSidelineQueue.IsEmpty() && v->m_triggerList.IsEmpty() &&
                    v->m_effectQueue.IsEmpty())
            << id;
    }
    // Reports about agent 4, which has no view, were kept on the world view, which has to be
    // emptied on its own.
    AvCharWorldFlush();
    EXPECT_TRUE(AvCharWorld()->m_actionQueue.IsEmpty());
    // Only what bad reports are expected to log: no fault of the view's own.
    EXPECT_EQ(Log().find("Internal fault"), std::string::npos);
    LinksSet<av::AvCharOps>(&s_charOps);
}

// ---- status, death, resurrection ----

TEST_F(AvCharTest, HitTestMeetsTheBodysBandAndADeadOnesFeet) {
    CCharAgent* c = Char(1, 5000, 5000);
    Step(0.01f);
    const float feet = c->GetPosition().z, height = c->GetHeight();
    ASSERT_GT(height, 0.0f);
    // Horizontal rays along x at a fraction of the height above the feet
    // (z grows downwards); the body's near side is 20 units before the centre.
    struct Case {
        float up;
        float fromX;
        bool  alive, dead;
    };
    // Three heights tell the two bands apart: halfway up hits the living only, a tenth up the dead
    // only, and nine tenths up neither.
    const Case cases[] = {
        {0.5f, 4800, true, false},   {0.1f, 4800, false, true},  {0.9f, 4800, false, false},
        {0.5f, 5200, false, false},  // the body behind the ray's origin
    };
    // The distance goes in as the length of the ray and comes out as the distance of the hit, so
    // it is set anew before each test.
    auto probe = [&](const Case& k, float* distance) {
        *distance = 1000;
        return c->HitTest({k.fromX, 5000, feet - k.up * height}, {1, 0, 0}, distance);
    };
    for (const Case& k : cases) {
        float distance;
        EXPECT_EQ(probe(k, &distance), k.alive) << k.up << " from " << k.fromX;
        if (k.alive) {
            // From x = 4800 to the near side at 5000 - 20 = 4980 is 180 units.
            EXPECT_NEAR(distance, 180.0f, 0.01f);
        }
    }
    // The body is 180 units away, so a ray of 100 ends short of it.
    float shortRay = 100;
    EXPECT_FALSE(c->HitTest({4800, 5000, feet - 0.5f * height}, {1, 0, 0}, &shortRay)) << "beyond its length";
    AvCharQueueStatus(1, av::CHAR_STATUS_DEAD, false);
    Step(0.01f);
    ASSERT_TRUE(c->IsDead());
    for (const Case& k : cases) {
        float distance;
        EXPECT_EQ(probe(k, &distance), k.dead) << "dead, " << k.up << " from " << k.fromX;
    }
}

TEST_F(AvCharTest, DeathAndResurrection) {
    CCharAgent* b = Char(2, 5100, 5000);
    UiCapture ui({UI_MSG_AGENT_STATUS_FLAGS}, 12);
    Step(0.01f);
    Log();
    AvCharQueueStatus(2, av::CHAR_STATUS_DEAD, false);
    // The stored health drops to 0 when the report is queued, before any frame has shown the
    // death.
    EXPECT_EQ(AvCharDataGetStat(2, av::AV_CHAR_STAT_HEALTH).fraction, 0.0f);
    Step(0.01f);  // applied, and completed by the same frame's action run
    EXPECT_TRUE(b->IsDead());
    EXPECT_FALSE(b->m_viewFlags & av::AV_CHAR_FLAG_DEATH_PENDING);
    EXPECT_EQ(b->m_animation, 62u) << "dying";
    EXPECT_TRUE(b->GetFlags() & IAgentView::AV_AGENT_FLAG_ALIGN_GROUND);
    ASSERT_EQ(ui.messages.size(), 1u);

    // A dead character's visible values are frozen and show no numbers.
    AvCharDataSetStatRate(2, av::AV_CHAR_STAT_HEALTH, 0.5f);
    // At half the bar per second a living character would gain 0.25 in this time.
    Run(0.5f);
    EXPECT_EQ(Health(b), 0.0f);

    // The dead bit is set again together with another one, so the status changes but the character
    // does not die anew.
    AvCharQueueStatus(2, av::CHAR_STATUS_DEAD | 0x4, true);  // still dead: no second death
    Step(0.01f);
    EXPECT_EQ(b->m_animation, 62u);
    AvCharQueueStatus(2, 0, false);
    Step(0.01f);
    EXPECT_FALSE(b->IsDead());
    EXPECT_EQ(b->m_animation, 34u) << "rising";
    EXPECT_FALSE(b->GetFlags() & IAgentView::AV_AGENT_FLAG_ALIGN_GROUND);
    EXPECT_EQ(Log().find("Health non-zero on resurrect"), std::string::npos) << "the health was 0";
}

TEST_F(AvCharTest, StoredDataOutlivesTheViewOnlyForAlertMembers) {
    // Set before any view exists. The record is made by the first write, and the view created
    // below takes its visible values from it.
    AvCharDataSetLevel(5, 12);
    AvCharDataSetProfessions(5, 3, 4);
    EXPECT_TRUE(AvCharDataExists(5));
    CCharAgent* v = Char(5, 5000, 5000);
    EXPECT_EQ(v->m_dataVisible.level, 12) << "shown at once";
    EXPECT_EQ(v->m_dataVisible.profession[1], 4);
    // After this call v points to a view that has been replaced, so what follows reads the stored
    // data by agent id.
    Char(5, 5000, 5000);  // a new view replaces the old one
    EXPECT_EQ(AvCharDataGetLevel(5), 12) << "the old view's end leaves the data to its successor";
    AvDestroyChar(5);
    EXPECT_FALSE(AvCharDataExists(5)) << "a non-member's data is reset";
    world.mapKind = 0;  // elsewhere than game maps, henchmen are members
    Char(6, 5000, 5000, 0x10 | 0x8);
    EXPECT_EQ(AvCharDataGetLevel(6), 20) << "the class's default level";
    AvDestroyChar(6);
    EXPECT_EQ(AvCharDataGetLevel(6), 20) << "a member's data is kept";
    EXPECT_EQ(AvCharDataGetLevel(9999), 255) << "no record";
    EXPECT_EQ(AvCharDataGetStat(9999, av::AV_CHAR_STAT_HEALTH).fraction, 1.0f);
    EXPECT_EQ(AvCharDataGetStat(6, 7).fraction, 1.0f) << "a stat index out of range reads as no record";
}

TEST_F(AvCharTest, BadIndicesFromTheServerAreIgnored) {
    Char(2, 5100, 5000);
    Log();
    // Each of these bad values is to be dropped with a log line and no change. The checks at the
    // end look for the lines and for a health that is still full.
    AvCharQueueStatChange(2, 1, 9, -0.5f, 0, 0);
    AvCharQueueStatMax(2, 5, 100);
    AvCharQueueEquip(2, 0, 4242);  // an item the item client does not know
    AvCharFind(2)->SetPose(9);
    EXPECT_EQ(AvCharFind(2)->m_dataVisible.pose, 0);
    EXPECT_EQ(SelectArtCreate(30.0f, 3), nullptr) << "art < SELECT_ART";
    // Stored data is an array by agent id: an id no agent can have neither
    // sizes it (0xFFFFFFFF + 1 wrapped to nothing) nor keeps a record.
    for (AgentId bad : {AGENT_ID_LIMIT, 0xFFFFFFFFu}) {
        // Both calls also have a part that is stored at once, so the id is refused inside the call
        // and not when a frame runs.
        AvCharQueueLevel(bad, 7);
        AvCharQueueDamage(bad, 2, -10.0f, 0, 0);
        EXPECT_FALSE(AvCharDataExists(bad));
        EXPECT_EQ(AvCharDataGetLevel(bad), 255);
    }
    Step(0.01f);
    std::string log = Log();
    EXPECT_NE(log.find("stat 9 out of range"), std::string::npos) << log;
    EXPECT_NE(log.find("equipped unreported item #4242"), std::string::npos) << log;
    EXPECT_NE(log.find("pose 9 out of range"), std::string::npos) << log;
    EXPECT_NE(log.find("stored data refused for agent 4294967295"), std::string::npos) << log;
    EXPECT_FLOAT_EQ(Health(AvCharFind(2)), 1.0f);
}

// Infinity means no water: z grows downwards, so the surface lies endlessly far below any feet.
float g_waterLevel = INFINITY;
float WaterLevel(const Vec3&, uint32_t* kind) {
    *kind = 0;
    return g_waterLevel;
}

TEST_F(AvCharTest, WaterFlagsAndHealthBarRebuilds) {
    av::AvCharOps ops = s_charOps;
    ops.waterLevel = WaterLevel;
    LinksSet<av::AvCharOps>(&ops);
    CCharAgent* c = Char(1, 5000, 5000);  // its feet at z = -1 (z grows downwards)
    struct WaterCase {
        float    level;
        uint32_t flags;
    };
    // With the feet at z = -1, a surface at -10 is 9 units above them and sets one flag, one at
    // -30 is 29 above and sets both, and one at 5 lies below the feet and sets none.
    for (const WaterCase& w : {WaterCase{-10.0f, 0x4000u}, WaterCase{-30.0f, 0xC000u}, WaterCase{5.0f, 0u},
                               WaterCase{INFINITY, 0u}}) {
        g_waterLevel = w.level;
        Step(0.01f);
        EXPECT_EQ(c->m_viewFlags & 0xC000u, w.flags) << "water surface at z = " << w.level;
    }

    struct BarCase {
        float    health;
        uint32_t rebuilds;  // after this frame
        float    shown;
    };
    // The bar is rebuilt when the health has moved far enough from the value last shown. The final
    // step, from 0.003 to 0, is smaller than 0.005 and is rebuilt all the same, so that an empty
    // bar never shows a sliver.
    const BarCase bars[] = {
        {1.0f, 0, 1.0f},     {0.996f, 0, 1.0f},  // healthy and unmarked: not drawn, not rebuilt
        {0.5f, 1, 0.5f},     {0.497f, 1, 0.5f},  // under 0.005: kept
        {0.49f, 2, 0.49f},   {0.003f, 3, 0.003f},
        {0.0f, 4, 0.0f},                          // exactly 0 always
    };
    for (const BarCase& b : bars) {
        // Written straight into the visible value, which leaves out the queue and the stored data,
        // so each frame sees exactly the fraction of its case.
        c->m_dataVisible.stats[av::AV_CHAR_STAT_HEALTH].localValue = b.health;
        Step(0.01f);
        EXPECT_EQ(c->m_barBuilds, b.rebuilds) << b.health;
        EXPECT_FLOAT_EQ(c->m_barFraction, b.shown) << b.health;
    }
    LinksSet<av::AvCharOps>(&s_charOps);
    g_waterLevel = INFINITY;
}

// ---- equipment and morphs ----

TEST_F(AvCharTest, EquipMorphAndUnmorph) {
    // Item ids on the left, item kinds on the right. The expected weapon kinds below are those of
    // the weapon table test: 36 gives 11, and 2 with 24 in the other hand gives 1.
    world.items = {{10, 36}, {11, 24}, {12, 2}};
    CCharAgent* c = Char(3, 5000, 5000);
    AvCharQueueEquip(3, 0, 10);
    Step(0.01f);
    EXPECT_EQ(c->m_weaponKind, 11);
    EXPECT_EQ(c->m_weaponSoundClass, 6);
    AvCharQueueEquip(3, 1, 11);
    Step(0.01f);
    EXPECT_EQ(c->m_weaponKind, 11) << "a shield beside kind 36 changes nothing";
    AvCharQueueEquip(3, 0, 12);
    Step(0.01f);
    EXPECT_EQ(c->m_weaponKind, 1) << "a shield beside kind 2";
    EXPECT_EQ(c->m_slots[0], 12);
    EXPECT_EQ(c->m_slots[1], 11);

    // Taken before the morph. The morph model's cylinder is 40 against 20, hence the doubled
    // radius, and the return to this value shows that the base model's size is restored.
    const float baseRadius = c->GetRadius();
    c->Morph(77);
    EXPECT_EQ(c->m_morphModelId, 77u);
    EXPECT_TRUE(ShowsFile(c, L"avc_morph.mdl"));
    EXPECT_EQ(c->m_morphSlots[0], 12) << "the hands go onto the morph";
    EXPECT_EQ(c->m_morphSlots[1], 11);
    EXPECT_FLOAT_EQ(c->GetRadius(), 2 * baseRadius);
    c->Unmorph();
    EXPECT_EQ(c->m_morphModelId, 0u);
    EXPECT_EQ(c->m_animSetMorph, nullptr);
    EXPECT_TRUE(ShowsFile(c, L"avc_char.mdl"));
    EXPECT_FLOAT_EQ(c->GetRadius(), baseRadius);
    EXPECT_FLOAT_EQ(c->GetScale(), 1.0f);
}

// A cinematic face: a deformer sequence layered on the bones of its set,
// its weight changed, then stopped; an agent without a view is ignored.
TEST_F(AvCharTest, DeformerSequencesLieOnTheModelShown) {
    constexpr uint32_t FACE = 0x339EC012;
    mdlwriter::Model m = CharModel(20);
    m.skeleton.bones.resize(3);
    m.skeleton.bones[1].popCount = 1;
    m.skeleton.bones[2].popCount = 1;
    m.skeleton.sequences.push_back({0, FACE, 0, 100000});
    std::sort(m.skeleton.sequences.begin(), m.skeleton.sequences.end(),
              [](const mdlwriter::Sequence& a, const mdlwriter::Sequence& b) { return a.id < b.id; });
    m.skeleton.indexLists = {{{FACE, 0, 0}, {3, 1}}};
    // The fixture's model is closed before its handle is overwritten, since TearDown closes just
    // the one that world.model holds at the end. The character is created afterwards and so gets
    // the new model.
    HandleClose(world.model);
    world.model = Load(L"avc_face.mdl", m);
    ASSERT_TRUE(world.model);
    CCharAgent* c = Char(3, 5000, 5000);
    ASSERT_TRUE(c && c->GetModel());
    CIModel* inst = IModelFromHandle(c->GetModel());
    AvDeformerStart(3, FACE, false);
    // One start lays two layers, so a weight change and a stop have to reach both: the weight is
    // checked on the second layer, and the stop must leave none.
    ASSERT_EQ(inst->m_layers.Count(), 2u);
    EXPECT_EQ(inst->m_layers[0].weight, 1.0f);
    EXPECT_EQ(inst->m_layers[0].play.flags, (uint32_t)(MODEL_PLAY_CLAMP | MODEL_PLAY_FROZEN));
    AvDeformerWeight(3, FACE, 0.4f);
    EXPECT_FLOAT_EQ(inst->m_layers[1].weight, 0.4f);
    AvDeformerStop(3, FACE);
    EXPECT_EQ(inst->m_layers.Count(), 0u);
    // The last argument decides whether the sequence runs: with false above it was also frozen,
    // with true it is merely clamped.
    AvDeformerStart(3, FACE, true);
    EXPECT_EQ(inst->m_layers[0].play.flags, (uint32_t)MODEL_PLAY_CLAMP);
    // Agent 4 has no view. The count of 2 at the end is that of agent 3's restarted face, which
    // these calls must not touch.
    AvDeformerStart(4, FACE, true);
    AvDeformerWeight(4, FACE, 0.5f);
    AvDeformerStop(4, FACE);
    EXPECT_EQ(inst->m_layers.Count(), 2u);
}

TEST_F(AvCharTest, HolsterAndBundleModelsTakeTheHandsPlace) {
    world.items = {{20, 5}, {21, 2}};
    CCharAgent* c = Char(3, 5000, 5000);
    AvCharQueueEquip(3, 0, 20);
    Step(0.01f);
    // Forgets what equipping presented, so a link found below must come from the holstering.
    world.presented.clear();
    AvCharQueueStatus(3, 0x8000, true);
    Step(0.01f);
    EXPECT_EQ(c->m_slots[0], 0) << "holstered: no weapon in the hand";
    bool linked = false;
    for (const Presented& p : world.presented)
        linked |= p.kind == av::AV_PRESENT_LINK && p.a == 8 && p.b == 2;  // H2, link kind 8
    EXPECT_TRUE(linked);
    AvCharQueueStatus(3, 0, true);
    Step(0.01f);
    EXPECT_EQ(c->m_slots[0], 20) << "the item is back";

    // Carrying a bundle empties the hand too, and the weapon kind becomes 11, the same as for main
    // kind 36 in the weapon table.
    AvCharQueueStatus(3, 1u << 16, true);  // bundle kind 1
    Step(0.01f);
    EXPECT_EQ(c->m_slots[0], 0);
    EXPECT_EQ(c->m_weaponKind, 11);
}

// ---- selection ----

class AvSelectTest : public AvCharTest {
protected:
    void SetUp() override {
        AvCharTest::SetUp();
        // Distances are measured from this point and angles from the camera's direction. The
        // camera stands 1000 units behind it, so an agent can be near and yet off to the side.
        ManagerSetFocusPoint({5000, 5000, -1});
        AvSetCamera({5000, 4000, -500}, {5000, 4100, 0});  // looking along +y
    }
    // An agent at distance d, `degrees` off the view direction.
    CCharAgent* At(AgentId agent, float d, float degrees) {
        // Turns a bearing from the view direction into a mathematical angle: 0 degrees becomes 90,
        // which is +y, and positive bearings go towards +x. At distance 200, 90 degrees gives
        // (5200, 5000).
        const double a = (90.0 - degrees) * PI_D / 180.0;
        return Char(agent, 5000 + (float)(d * cos(a)), 5000 + (float)(d * sin(a)));
    }
};

TEST_F(AvSelectTest, ScoringRangeAngleAndTies) {
    struct Case {
        const char* what;
        float d, degrees;
        bool chosen;
    };
    // The range includes its end at 1250, and the cone ends between 59 and 61 degrees on either
    // side. Very near agents are taken whatever their direction.
    const Case cases[] = {
        {"at the range", 1250.0f, 0.0f, true},
        {"beyond the range", 1250.01f, 0.0f, false},
        {"61 degrees off", 200.0f, 61.0f, false},
        {"59 degrees off", 200.0f, 59.0f, true},
        {"near, behind", 100.0f, 180.0f, true},
    };
    AgentId next = 10;
    for (const Case& c : cases) {
        // Each case uses a new id and destroys its agent afterwards, so there is one candidate at
        // a time and nothing carries over from the case before.
        const AgentId agent = next++;
        At(agent, c.d, c.degrees);
        EXPECT_EQ(SelectFindBest() == agent, c.chosen) << c.what;
        AvDestroyChar(agent);
    }
    EXPECT_EQ(SelectFindBest(), 0u);
}

TEST_F(AvSelectTest, AChallengerNeedsATenthMoreRightAfterAChange) {
    SelectEnableAuto(true);
    At(1, 1200, 0);
    Step(0.01f);
    ASSERT_EQ(AvSelectGetAuto(), 1u);
    At(2, 1000, 0);  // scores 1.8% more than agent 1
    // Two frames right after the change: a lead of 1.8% is less than the tenth required, so agent
    // 1 stays. After a further 0.3 s the higher score is enough.
    Step(0.01f);
    Step(0.01f);
    EXPECT_EQ(AvSelectGetAuto(), 1u) << "held by the hysteresis";
    Run(0.3f);
    EXPECT_EQ(AvSelectGetAuto(), 2u);
}

TEST_F(AvSelectTest, NearestFallbackAndTargetReports) {
    world.allegiance = {{1, 6}, {2, 6}};
    // Both agents stand 90 degrees off, outside the cone, so neither can win by score and the
    // nearest rule alone decides. The second one's squared distance is 40,200.25, just over the
    // limit.
    At(1, 200.0f, 90.0f);     // squared distance 40,000 exactly
    At(2, 200.5f, -90.0f);
    SelectEnableNearest(true);
    EXPECT_EQ(AvSelectGetAuto(), 1u);
    AvDestroyChar(1);
    SelectChooseAuto();
    EXPECT_EQ(AvSelectGetAuto(), 0u) << "one beyond 200 is ignored";

    world.reports.clear();
    Char(3, 5000, 5300);
    SelectSetManual(3);
    // Setting the same target twice must not send a second report.
    SelectSetManual(3);
    ASSERT_EQ(world.reports.size(), 1u) << "a report only on a change";
    EXPECT_EQ(world.reports[0], std::make_pair(AgentId(3), AgentId(0)));
    EXPECT_TRUE(AvCharFind(3)->GetFlags() & IAgentView::AV_AGENT_FLAG_TARGET);
    SelectSetManual(4242);  // a stale id from the user interface selects nothing
    EXPECT_EQ(AvSelectGetManual(), 0u);
    SelectSetHover(4242);
    EXPECT_EQ(AvGetHoverAgent(), 0u);
}

// The health bar stands over characters that are hurt or marked, within
// 100 to 3000 of the camera; a target gets the marker above it too; the far
// get nothing.
TEST_F(AvSelectTest, TheHealthBarStandsOverHurtOrMarkedCharactersInRange) {
    CCharAgent* near = Char(3, 5000, 5300);
    CCharAgent* far = Char(4, 5000, 9500);  // 5500 from the camera
    ASSERT_TRUE(near && far);
    ASSERT_TRUE(near->m_barModel && near->m_barPointer) << "the bar's art is made at the start";
    // What the view draws of its bar in a frame: "bar", "marker".
    auto shown = [this](CCharAgent* view) {
        // The step decides whether the bar is shown, the draw hands over its models. Both are
        // needed to see a change made just before.
        Step(0.01f);
        TArray<HGrModel> list;
        view->Draw(false, 0.01f, &list);
        std::vector<std::string> out;
        for (HGrModel m : list) {
            if (m == view->m_barModel)
                out.push_back("bar");
            if (m == view->m_barPointer)
                out.push_back("marker");
        }
        return out;
    };
    using Shown = std::vector<std::string>;
    EXPECT_EQ(shown(near), Shown()) << "healthy and unmarked";
    near->m_dataVisible.stats[av::AV_CHAR_STAT_HEALTH].localValue = 0.5f;
    EXPECT_EQ(shown(near), Shown{"bar"}) << "hurt";
    far->m_dataVisible.stats[av::AV_CHAR_STAT_HEALTH].localValue = 0.5f;
    EXPECT_EQ(shown(far), Shown()) << "beyond 3000";
    // Back to full health, so that the bar in the next check can come from nothing but the
    // selection.
    near->m_dataVisible.stats[av::AV_CHAR_STAT_HEALTH].localValue = 1.0f;
    SelectSetManual(3);
    EXPECT_EQ(shown(near), (Shown{"bar", "marker"})) << "the target, healthy";
    EXPECT_EQ(near->m_barSelected, 1);
}

TEST_F(AvSelectTest, ManualTargetComesBackWithItsViewButNotAfterDeath) {
    world.allegiance = {{4, 2}};
    Char(4, 5000, 5300);
    SelectSetManual(4);
    AvDestroyChar(4);
    // While the agent has no view the manual target reads as none, yet the choice is remembered:
    // the next creation restores it with no call to SelectSetManual.
    EXPECT_EQ(AvSelectGetManual(), 0u);
    Char(4, 5000, 5300);
    EXPECT_EQ(AvSelectGetManual(), 4u) << "restored";
    AvCharQueueStatus(4, av::CHAR_STATUS_DEAD, false);
    Step(0.01f);
    EXPECT_EQ(AvSelectGetManual(), 0u) << "its death drops it";
    // The same steps as before, except that the character died first. The death clears the
    // remembered choice too, so a new view of agent 4 brings nothing back.
    AvDestroyChar(4);
    Char(4, 5000, 5300);
    EXPECT_EQ(AvSelectGetManual(), 0u) << "and it is not remembered";
}

}  // namespace avchar_test
