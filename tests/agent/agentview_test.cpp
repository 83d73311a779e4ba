// The agent view on writer-made models and the recording back end: the
// sequence services and animation sets, the base view's smoothing, fade,
// plates, rings and hit tests, and the manager's hiding, draw lists and
// view replacement.
#include "avfixture.h"

#include "base/rtl/time.h"
#include "engine/sound/sndapi.h"
#include "vx/agentview/avagent.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <algorithm>
#include <set>

namespace agentview_test {

using namespace agt;
using IAgentView::CAgent;
using IAgentView::NamePlateLine;
using IAgentView::SelectRing;

const wchar_t* const PLATE_TEXT = L"plate";  // only its pointer travels

// ---- the map and the modules the tests stand in for ----

struct MapRecord {
    std::vector<std::string> overlays;  // "create art", "update", "color", "close"
    unsigned altitudeQueries = 0;
    bool     altitudeFails = false;
    const uint32_t* grids[2] = {nullptr, nullptr};
};
// Points at the fixture's record from SetUp to TearDown. The operations that record or answer from
// it use it unchecked, so they must not be called outside that span.
MapRecord* g_map = nullptr;
// Runs on across tests in steps of 0x10, so the handles are distinct and not null; the first is
// 0x110.
uintptr_t  g_nextOverlay = 0x100;

bool TestRect(MapRect* rect) {
    *rect = {0, 0, 10000, 10000};
    return true;
}
// The query is counted before the failure check, so failed ones count too, and a failure leaves
// both outputs untouched. The ground lies at 0 with the normal along -z: up is negative in these
// tests.
bool TestAltitude(const MapPoint&, float, float* altitude, Vec3* normal) {
    ++g_map->altitudeQueries;
    if (g_map->altitudeFails)
        return false;
    *altitude = 0.0f;
    *normal = {0, 0, -1};
    return true;
}
float TestGetAltitude(const MapPoint&, float) { return 0.0f; }
// `set` indexes a two-entry array without a check: 0 is the direct grid, 1 the water grid.
const uint32_t* TestCells(uint32_t set, uint32_t) { return g_map->grids[set]; }
void TestOverlayUpdate(HMapOverlay, const MapPoint&, const float*) { g_map->overlays.push_back("update"); }
void TestOverlayColor(HMapOverlay, uint32_t argb) { g_map->overlays.push_back("color " + std::to_string(argb)); }
void TestOverlayClose(HMapOverlay) { g_map->overlays.push_back("close"); }
// The art number logged is the ring style, since TestView::GetSelectRing sets `art` to it: "create
// 0" is the hover ring, "create 1" the target's.
HMapOverlay TestRingCreate(uint32_t art, float) {
    g_map->overlays.push_back("create " + std::to_string(art));
    return (HMapOverlay)(g_nextOverlay += 0x10);
}
const AvMapOps s_ops = {TestRect, TestAltitude, TestGetAltitude, TestCells,
                        TestOverlayUpdate, TestOverlayColor, TestOverlayClose};

// A view of the kind the gadget and item views are: its model animated and
// drawn unless culled; the ring colours tell hover (1) from target (2).
int g_liveViews = 0;
// The live count rises in the constructor and falls in the destructor, which is how the tests
// prove that a replaced or removed view was really deleted.
class TestView : public CAgent {
public:
    TestView(AgentId agent, uint32_t type) : CAgent(agent, type) { ++g_liveViews; }
    ~TestView() override { --g_liveViews; }
    bool Draw(bool culled, float elapsed, TArray<HGrModel>* models) override {
        // Stored before the early return, so a test can read the manager's verdict even for a view
        // that draws nothing.
        lastCulled = culled;
        if (culled || !m_model)
            return false;
        ModelAnimate(m_model, elapsed, models, 0);
        m_flags |= IAgentView::AV_AGENT_FLAG_DRAWN;
        UpdateAlpha();
        return true;
    }
    void GetSelectRing(uint32_t style, SelectRing* ring) override {
        ring->color = style + 1;
        ring->art = style;
    }
    // The opaque and the half-transparent colour differ on purpose: the colour in a plate message
    // shows which of the two was picked. `line2` may be null.
    void GetNamePlate(NamePlateLine* line1, NamePlateLine* line2) override {
        *line1 = {PLATE_TEXT, 0, 0xFF00FF00, 0x8000FF00, 7};
        if (line2)
            *line2 = {nullptr, 0, 0, 0, 0};
    }
    // Lets a test step the turning alone, without the rest of a frame.
    bool UpdateFacingFor(float elapsed) { return UpdateFacing(elapsed); }
    bool lastCulled = false;
};

// The three factories make the same class and differ in the type passed on, so casting any view
// made through these hooks to TestView is valid.
CAgent* MakeGadget(AgentId agent, uint32_t) { return new TestView(agent, AV_TYPE_GADGET); }
CAgent* MakeItem(AgentId agent, uint32_t) { return new TestView(agent, AV_TYPE_ITEM); }
CAgent* MakeChar(AgentId agent, uint32_t, uint32_t, uint32_t) { return new TestView(agent, AV_TYPE_CHAR); }

// ---- models ----

mdlwriter::Model ModelWithIds(const std::vector<uint32_t>& ids) {
    mdlwriter::Model m;
    m.skeleton.cylinders = {{1, 20, 72, 0}};
    m.skeleton.sequences.clear();
    for (uint32_t id : ids) {
        mdlwriter::Sequence s;
        s.id = id;
        m.skeleton.sequences.push_back(s);
    }
    return m;
}

class AgentViewTest : public AgentViewFixture {
protected:
    void SetUp() override {
        AgentViewFixture::SetUp();
        // A fatal failure in the base SetUp ends that function but not this one, so it has to be
        // asked for.
        if (HasFatalFailure())
            return;
        // Set before the map operations are linked, because they read g_map as soon as something
        // calls them.
        g_map = &map;
        LinksSet<AvMapOps>(&s_ops);
        AvModuleHooksReset();
        // The factories and the ring hook go in after the reset, which would wipe them, and before
        // AvInitialize.
        AvModuleHooks* hooks = AvModuleHooksGet();
        hooks->createGadget = MakeGadget;
        hooks->createItem = MakeItem;
        hooks->createChar = MakeChar;
        hooks->ringCreate = TestRingCreate;
        AvInitialize();
        AvSetCamera({5000, 5000, -500}, {5000, 5100, 0});
    }
    void TearDown() override {
        // The views are destroyed while the hooks, the map operations and g_map are still in
        // place, so an overlay closed on the way is still recorded. Only then is the live count
        // meaningful.
        AvDestroy();
        EXPECT_EQ(g_liveViews, 0) << "every view deleted";
        AvModuleHooksReset();
        LinksSet<AvMapOps>(nullptr);
        g_map = nullptr;
        AgentViewFixture::TearDown();
    }
    // One frame: the server's clock first, as a live connection has it.
    void Step(float seconds) {
        // Rounded and not truncated: a product that lands just under a whole millisecond would
        // otherwise lose one, and the server's clock would fall behind the view's.
        server.Advance((uint32_t)lrintf(seconds * 1000));
        AvUpdate(seconds);
    }
    // A standing agent and a gadget view of it with the model.
    TestView* Gadget(AgentId agent, float x, float y, HModel model = nullptr) {
        // The agent is created before its view. The result may be null when the manager made no
        // view, which is why callers assert on it before use.
        server.Create(Scripter::Standing(agent, x, y));
        AvCreateGadget(agent, 1);
        TestView* view = (TestView*)ManagerFindAgent(agent);
        if (view && model)
            view->SetModel(model);
        return view;
    }

    MapRecord map;
};

// ---- sequence services ----

TEST(AgentViewSeq, LettersFoldIntoTheIdAsTheNamesFirstCharacter) {
    // A plain TEST has no fixture to call AvInitialize, so the sequence services are started by
    // hand.
    AvSeqStartup();
    const uint32_t idle = SndMakeKey("idle");
    // Folding a letter in is the short-name key of the name it begins.
    EXPECT_EQ(AvSeqLetterCode(idle, 'u'), SndMakeKey("uidle"));
    EXPECT_EQ(AvSeqLetterCode(idle, 'a'), SndMakeKey("aidle"));
    EXPECT_EQ(AvSeqLetterCode(idle, 'y'), SndMakeKey("yidle"));
    // In each pair the first letter shares the code of the second: k counts as j, v as q and z as
    // x.
    const char folds[3][2] = {{'k', 'j'}, {'v', 'q'}, {'z', 'x'}};
    for (const auto& f : folds)
        EXPECT_EQ(AvSeqLetterCode(idle, f[0]), AvSeqLetterCode(idle, f[1])) << f[0];

    // Attempt 0 is the id itself; later attempts walk its row, here from MARKED_ATTACK to ATTACK
    // and then COMBAT_IDLE as named further down. Past the end of a row the answer is AV_SEQ_NONE.
    EXPECT_EQ(AvSeqFallback(0x34D2901F, 0), 0x34D2901Fu);
    EXPECT_EQ(AvSeqFallback(0x34D2901F, 1), 0x337C96C1u);
    EXPECT_EQ(AvSeqFallback(0x34D2901F, 2), 0x3712868Au);
    EXPECT_EQ(AvSeqFallback(0x33E47BF0, 1), AV_SEQ_NONE);
    EXPECT_EQ(AvSeqFallback(idle, 0), idle) << "an id in no row is its own first attempt";
    EXPECT_EQ(AvSeqFallback(idle, 1), AV_SEQ_NONE);
}

TEST_F(AgentViewTest, SequenceVariantsEventsAndAttachPoints) {
    // Index 0 is id 3, indices 1 to 3 are the run of id 9 and index 4 is id 12; the expected
    // numbers below are these indices.
    mdlwriter::Model m = ModelWithIds({3, 9, 9, 9, 12});
    m.skeleton.markers = {{50000, 7}, {80000, 8}};
    m.skeleton.sequences[1].firstMarker = 0;
    // The end is one past the last marker, so 0 and 2 give the sequence both markers. The time
    // 80000 is expected back as 0.8.
    m.skeleton.sequences[1].endMarker = 2;
    m.skeleton.attachPoints.resize(1);
    m.skeleton.attachPoints[0].key = 0x4B455931;
    HModel model = Load(L"av_seq.mdl", m);
    ASSERT_TRUE(model);

    // Variants count from 1 and wrap: (5 - 1) % 3 = 1, added to the run's first index 1, gives 2.
    // Variant 1 gives the first index itself.
    EXPECT_EQ(AvSeqChoose(model, 9, 5), 2u) << "variant 5 of three: first + 1";
    EXPECT_EQ(AvSeqChoose(model, 9, 1), 1u);
    EXPECT_EQ(AvSeqChoose(model, 3, 0), 0u);
    EXPECT_EQ(AvSeqChoose(model, 4, 0), AV_SEQ_NONE);
    // Variant 0 picks at random. If the picks are even, the chance that 60 of them miss one of
    // three is about 3 * (2/3)^60, under one in ten billion.
    std::set<uint32_t> seen;
    for (int i = 0; i < 60; ++i)
        seen.insert(AvSeqChoose(model, 9, 0));
    EXPECT_EQ(seen, (std::set<uint32_t>{1, 2, 3}));

    EXPECT_FLOAT_EQ(AvSeqEventTime(model, 1, 8), 0.8f);
    // A missing event lies at infinity, so elapsed time never reaches it.
    EXPECT_TRUE(isinf(AvSeqEventTime(model, 1, 9)));
    EXPECT_TRUE(isinf(AvSeqEventTime(model, AV_SEQ_NONE, 7)));
    EXPECT_FLOAT_EQ(AvSeqDuration(model, AV_SEQ_NONE), 1.0f);

    // Starting from 9 shows that the first call wrote the point; the 0 checked after the two
    // failing calls shows that they did not put something else there.
    Vec3 points[2] = {{9, 9, 9}, {9, 9, 9}};
    EXPECT_TRUE(AvModelGetAttachPoint(model, 0x4B455931, &points[0]));
    EXPECT_FALSE(AvModelGetAttachPoints(model, 0x4B455931, 2, points)) << "one point for two asked";
    EXPECT_FALSE(AvModelGetAttachPoint(model, 0x11, &points[0]));
    EXPECT_EQ(points[0].x, 0.0f);
    // The scratch array is empty again: a further call does not assert.
    EXPECT_TRUE(AvModelGetAttachPoints(model, 0x4B455931, 1, points));
    HandleClose(model);
}

// ---- animation sets ----

constexpr uint32_t ATTACK = 0x337C96C1, COMBAT_IDLE = 0x3712868A, MARKED_ATTACK = 0x34D2901F;
// The numbers are animation slots and weapon-independent kind indices as CharAnimSetLookup takes
// them; KIND_U goes with the letter 'u' and KIND_H with 'h'.
constexpr uint32_t SLOT_ATTACK = 41, SLOT_MARKED = 44, KIND_U = 0, KIND_H = 3;

// A lookup tries the slot's sequence under the letters its kind accepts, then under any kind's
// letter, and then moves on to the next sequence in the chain. SLOT_MARKED narrows the first
// attempt: the 'h' form of MARKED_ATTACK is refused to kind U but given to kind H, while the 'h'
// form of ATTACK, a later attempt, is open to kind U.
TEST_F(AgentViewTest, AnimationSetsResolveThroughTheFallbackChains) {
    struct Case {
        const char*           what;
        std::vector<uint32_t> ids;
        uint32_t              kind, slot;
        uint32_t              expected;  // AV_SEQ_NONE: no match
    };
    const Case cases[] = {
        {"own letter", {AvSeqLetterCode(ATTACK, 'u')}, KIND_U, SLOT_ATTACK, AvSeqLetterCode(ATTACK, 'u')},
        {"kind's fallback order", {AvSeqLetterCode(ATTACK, 'd'), AvSeqLetterCode(ATTACK, 's')}, KIND_U,
         SLOT_ATTACK, AvSeqLetterCode(ATTACK, 's')},
        {"second pass finds any kind", {AvSeqLetterCode(ATTACK, 'a')}, KIND_U, SLOT_ATTACK,
         AvSeqLetterCode(ATTACK, 'a')},
        {"sequence fallback", {AvSeqLetterCode(COMBAT_IDLE, 'h')}, KIND_U, SLOT_ATTACK,
         AvSeqLetterCode(COMBAT_IDLE, 'h')},
        {"restricted first attempt", {AvSeqLetterCode(MARKED_ATTACK, 'h')}, KIND_U, SLOT_MARKED, AV_SEQ_NONE},
        {"restricted first attempt, own kind", {AvSeqLetterCode(MARKED_ATTACK, 'h')}, KIND_H, SLOT_MARKED,
         AvSeqLetterCode(MARKED_ATTACK, 'h')},
        {"later attempts take the full order", {AvSeqLetterCode(ATTACK, 'h')}, KIND_U, SLOT_MARKED,
         AvSeqLetterCode(ATTACK, 'h')},
        {"nothing", {SndMakeKey("uwave")}, KIND_U, SLOT_ATTACK, AV_SEQ_NONE},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<uint32_t> ids = c.ids;
        // The model is built from this sorted copy, so `ids[index]` further down reads the very
        // sequence that the returned index names.
        std::sort(ids.begin(), ids.end());
        // Each case gets a file name of its own. Animation sets are shared by file, so a repeated
        // name could be answered from an earlier case's set.
        HModel model = Load(L"av_set" + std::to_wstring(n++) + L".mdl", ModelWithIds(ids));
        ASSERT_TRUE(model) << c.what;
        CharAnimSet* set = CharAnimSetGet(model, false);
        for (int again = 0; again < 2; ++again) {  // the second answer comes from the cache
            // The 0 must be overwritten even when nothing matches, since `id` is then expected to
            // be AV_SEQ_NONE.
            uint32_t id = 0, index = 99;
            EXPECT_EQ(CharAnimSetLookup(set, c.kind, c.slot, &id, &index), c.expected != AV_SEQ_NONE) << c.what;
            EXPECT_EQ(id, c.expected) << c.what;
            // Without a match the index may still be 99, which would read past the end of `ids`.
            if (c.expected != AV_SEQ_NONE) {
                EXPECT_EQ(ids[index], c.expected) << c.what;
            }
        }
        CharAnimSetRelease(set);
        HandleClose(model);
    }
}

TEST_F(AgentViewTest, AnimationSetFindsEveryEntryAndVariesRuns) {
    // The attack in 'u' sorted 256th among 300 ids, and a run of three.
    const uint32_t target = AvSeqLetterCode(ATTACK, 'u');
    std::vector<uint32_t> ids;
    // Counts down so that the ids come out ascending: 255 below the target, the target itself and
    // 44 above it make 300. With 255 smaller neighbours the target is the last position among them
    // that a byte could hold.
    for (uint32_t i = 255; i > 0; --i)
        ids.push_back(target - i);
    ids.push_back(target);
    for (uint32_t i = 1; i <= 44; ++i)
        ids.push_back(target + i);
    const uint32_t idle = AvSeqLetterCode(COMBAT_IDLE, 'u');
    ids.insert(ids.end(), {idle, idle, idle});
    std::sort(ids.begin(), ids.end());
    HModel model = Load(L"av_wide.mdl", ModelWithIds(ids));
    ASSERT_TRUE(model);
    CharAnimSet* set = CharAnimSetGet(model, true);
    uint32_t id = 0, index = 0;
    ASSERT_TRUE(CharAnimSetLookup(set, KIND_U, SLOT_ATTACK, &id, &index)) << "the 256th id is found";
    EXPECT_EQ(id, target);
    EXPECT_EQ(ids[index], target);

    std::set<uint32_t> seen;
    // Slot 3 resolves to the combat idle, stored three times under one id. Each lookup may pick
    // another member of the run, so the id stays the same while the index varies.
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(CharAnimSetLookup(set, KIND_U, 3, &id, &index));
        EXPECT_EQ(ids[index], idle);
        seen.insert(index);
    }
    EXPECT_EQ(seen.size(), 3u) << "each of the run's sequences comes up";

    // Kind H has no combat idle of its own in this model and ends up with the 'u' one.
    // MARKED_ATTACK is there under no letter, so that search fails; FindByKind does not follow the
    // chain to ATTACK, which the model does have.
    EXPECT_TRUE(CharAnimSetFindByKind(set, KIND_H, COMBAT_IDLE, &index)) << "'u' is the last resort";
    EXPECT_EQ(ids[index], idle);
    EXPECT_FALSE(CharAnimSetFindByKind(set, KIND_H, MARKED_ATTACK, &index));
    EXPECT_EQ(CharAnimSetRandomSpecial(set), AV_SEQ_NONE);
    CharAnimSetRelease(set);
    HandleClose(model);
}

TEST_F(AgentViewTest, IdleAnimationSetsAreKeptForAMinuteOnTheClock) {
    HModel a = Load(L"av_keep_a.mdl", ModelWithIds({1})), b = Load(L"av_keep_b.mdl", ModelWithIds({2}));
    ASSERT_TRUE(a && b);
    CharAnimSet* set = CharAnimSetGet(a, false);
    EXPECT_EQ(CharAnimSetGet(a, false), set) << "shared by file";
    // Two gets returned the same set, so it takes two releases before the set is idle and its
    // minute starts.
    CharAnimSetRelease(set);
    CharAnimSetRelease(set);
    TimeAdvance(30000);
    EXPECT_EQ(CharAnimSetGet(a, false), set) << "reused 30 s after its release";
    CharAnimSetRelease(set);
    EXPECT_EQ(CharAnimSetGetCount(), 1u);
    TimeAdvance(80000);
    // The purge happens inside a get and not on a timer. Set a is dropped and b added, which
    // leaves 1; had a been kept, the count would be 2.
    CharAnimSet* other = CharAnimSetGet(b, false);  // the purge runs first
    EXPECT_EQ(CharAnimSetGetCount(), 1u) << "the idle set was dropped after 80 s";
    CharAnimSetRelease(other);
    // Set b was released a moment ago and would still be kept; shutdown drops idle sets whatever
    // their age.
    CharAnimSetShutdown();
    EXPECT_EQ(CharAnimSetGetCount(), 0u);
    HandleClose(a);
    HandleClose(b);
}

// ---- the base view ----

TEST_F(AgentViewTest, FacingSnapsBelowOneDegreeAndTurnsOnARate) {
    TestView* view = Gadget(1, 5000, 5000);
    ASSERT_TRUE(view);
    const float degree = 3.14159265f / 180.0f;
    // Half a degree is under the one-degree threshold, so a single call reaches the target and
    // reports a change; the next finds nothing left to turn and returns false.
    AgentSetFacing(1, {cosf(0.5f * degree), sinf(0.5f * degree)}, 1);
    EXPECT_TRUE(view->UpdateFacingFor(1.0f / 60.0f));
    EXPECT_NEAR(view->GetFacingAngle(), 0.5f * degree, 1e-6f) << "snapped at once";
    EXPECT_FALSE(view->UpdateFacingFor(1.0f / 60.0f));

    // Going back is again half a degree, so it snaps, and the timed turn starts from exactly 0.
    AgentSetFacing(1, {1, 0}, 1);
    view->UpdateFacingFor(1.0f / 60.0f);
    ASSERT_EQ(view->GetFacingAngle(), 0.0f);
    // 170 degrees is shorter the positive way than the 190 the other way round, hence the flag
    // checked next.
    AgentSetFacing(1, {cosf(170 * degree), sinf(170 * degree)}, 1);
    ASSERT_TRUE(view->UpdateFacingFor(1.0f / 60.0f));
    EXPECT_TRUE(view->GetFlags() & IAgentView::AV_AGENT_FLAG_TURN_POSITIVE);
    // Starts at 1 for the call in the assertion above. The cap of 100 turns a facing that never
    // settles into a failed check instead of an endless loop.
    int frames = 1;
    while (view->UpdateFacingFor(1.0f / 60.0f) && frames < 100)
        ++frames;
    // 22 to 23 frames of 1/60 s are about 0.37 to 0.38 s for 170 degrees, some 450 degrees a
    // second on average.
    EXPECT_GE(frames, 22);
    EXPECT_LE(frames, 23);
    EXPECT_NEAR(view->GetFacingAngle(), 170 * degree, 1e-5f);
}

TEST_F(AgentViewTest, AStandingAgentIsLeftAloneAndAFailedQueryKeepsTheAltitude) {
    TestView* view = Gadget(1, 5000, 5000);
    ASSERT_TRUE(view);
    AgentMoveToPoint(1, {5050, 5000, 0, nullptr}, 1.0f, 1, 0);
    // 50 units at the agent's maximum speed of 100 take about half a second; 1.5 s lets it arrive
    // and come to rest.
    for (int i = 0; i < 15; ++i)
        Step(0.1f);
    ASSERT_EQ(view->GetPosition().x, 5050.0f);
    EXPECT_EQ(view->GetPosition().z, -1.0f) << "one inch above the ground";
    const unsigned queries = map.altitudeQueries;
    for (int i = 0; i < 5; ++i)
        Step(0.016f);
    EXPECT_EQ(map.altitudeQueries, queries) << "nothing moved on plane 0";

    map.altitudeFails = true;
    AgentMoveToPoint(1, {5200, 5000, 0, nullptr}, 1.0f, 1, 0);
    Step(0.1f);
    // The stub counts failed queries too, so a higher number shows that the view did ask, and the
    // unchanged z that it ignored the failure.
    EXPECT_GT(map.altitudeQueries, queries);
    EXPECT_TRUE(view->GetFlags() & IAgentView::AV_AGENT_FLAG_NO_ALTITUDE);
    EXPECT_EQ(view->GetPosition().z, -1.0f) << "the last good altitude kept";
    EXPECT_GT(view->GetPosition().x, 5050.0f);
}

TEST_F(AgentViewTest, OnARaisedPlaneOnlyAFailedQueryIsAskedAgain) {
    AgentMsgCreate msg = Scripter::Standing(1, 5000, 5000);
    msg.plane = 1;
    server.Create(msg);
    AvCreateGadget(1, 1);
    CAgent* view = ManagerFindAgent(1);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetPlane(), 1u);
    Step(0.016f);
    EXPECT_EQ(map.altitudeQueries, 1u);
    for (int i = 0; i < 3; ++i)
        Step(0.016f);
    EXPECT_EQ(map.altitudeQueries, 1u) << "the same point answered once";
    map.altitudeFails = true;
    AgentMoveToPoint(1, {5100, 5000, 1, nullptr}, 1.0f, 1, 0);
    Step(0.1f);
    AgentStop(1, 0);
    // Taken after the stop, so the frames that follow are those of a standing agent whose last
    // query failed.
    const unsigned failed = map.altitudeQueries;
    for (int i = 0; i < 3; ++i)
        Step(0.016f);
    EXPECT_EQ(map.altitudeQueries, failed + 3) << "standing after a failure, asked every frame";
    map.altitudeFails = false;
    Step(0.016f);
    Step(0.016f);
    // Two frames but one more query: the first succeeds and clears the flag, the second has its
    // answer and does not ask.
    EXPECT_EQ(map.altitudeQueries, failed + 4);
    EXPECT_FALSE(view->GetFlags() & IAgentView::AV_AGENT_FLAG_NO_ALTITUDE);
}

TEST_F(AgentViewTest, CinematicModeHidesOverlaysAndRestoresTheShadowDetail) {
    // Static so that the lambdas can reach the lists without a capture; the hooks are plain
    // function pointers. They outlive the test, so they are cleared in case it runs again in the
    // same process.
    static std::vector<int32_t> s_details;
    static std::vector<AgentId> s_ended;
    s_details.clear();
    s_ended.clear();
    AvModuleHooks* hooks = AvModuleHooksGet();
    hooks->shadowDetailGet = [] { return (int32_t)3; };
    hooks->shadowDetailSet = [](int32_t detail) { s_details.push_back(detail); };
    hooks->charEndCinematic = [](CAgent* view) { s_ended.push_back(view->GetAgentId()); };
    Gadget(1, 5000, 5000);
    server.Create(Scripter::Standing(2, 5000, 5000));
    AvCreateChar(2, 0);
    AvCinematicBegin();
    EXPECT_TRUE(AvIsCinematic());
    EXPECT_FALSE(AvManagerIsShown());
    AvCinematicEnd();
    EXPECT_FALSE(AvIsCinematic());
    EXPECT_TRUE(AvManagerIsShown());
    // Beginning sets the detail to 1, and ending puts back the 3 that shadowDetailGet reported.
    EXPECT_EQ(s_details, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(s_ended, (std::vector<AgentId>{2})) << "character views only";
}

TEST_F(AgentViewTest, AlphaFadesOverTheLastQuarterThousandUnits) {
    HModel model = Load(L"av_fade.mdl", ModelWithIds({1}));
    TestView* view = Gadget(1, 5000, 5000, model);
    ASSERT_TRUE(view);
    struct Case {
        float   distance;
        uint8_t alpha;
    };
    // The fade runs from 4750 to 5000. At 4875 half of 255 is left, 127.5 cut to 127; at 4999 it
    // is 255 / 250 = 1.02, cut to 1. The near case comes last to show that a view faded to 0 comes
    // back.
    const Case cases[] = {{4000, 255}, {4875, 127}, {4999, 1}, {5001, 0}, {6000, 0}, {100, 255}};
    for (const Case& c : cases) {
        // The camera sits at z -1, the height of a view on the ground, so the distance is the
        // difference in x alone.
        AvSetCamera({5000 - c.distance, 5000, -1}, {5000, 5000, -1});
        view->UpdateAlpha();
        EXPECT_EQ(view->GetAlpha(), c.alpha) << c.distance;
    }
    view->SetAlphaLevel(100);
    AvSetCamera({5000 - 4875, 5000, -1}, {5000, 5000, -1});
    view->UpdateAlpha();
    EXPECT_EQ(view->GetAlpha(), 50) << "100 - 50";
    AvCinematicBegin();
    // Same distance, level still 100: cinematic mode ignores the level and gives the 127 of a full
    // one.
    view->UpdateAlpha();
    EXPECT_EQ(view->GetAlpha(), 127) << "cinematic mode draws at level 255";
    AvCinematicEnd();
    HandleClose(model);
}

TEST_F(AgentViewTest, NamePlateTransitionsBroadcastByTheirFlagWords) {
    using namespace IAgentView;
    TestView* view = Gadget(1, 5000, 5000);
    ASSERT_TRUE(view);
    UiCapture ui({UI_MSG_AGENT_PLATE_SHOW, UI_MSG_AGENT_PLATE_HIDE, UI_MSG_AGENT_PLATE_UPDATE},
                 sizeof(UiMsgAgentPlate));
    // A plate for nearness takes both flags: the table has NEAR alone sending nothing.
    const uint32_t NEAR_PLATE = AV_AGENT_FLAG_NEAR | AV_AGENT_FLAG_NEAR_FILTER;
    struct Case {
        uint32_t from, to;
        uint32_t msg;  // 0: none
        int32_t  style;
        uint32_t full, color;
    };
    // What the rows pin down: hover outranks target in the style, a muted flag removes a near
    // plate, and hidden beats hover. A near plate by itself is not full and uses the
    // half-transparent colour; the plate filter makes it full and opaque. Flags that leave the
    // plate as it was, such as DRAWN, send nothing.
    const Case cases[] = {
        {0, AV_AGENT_FLAG_TARGET, UI_MSG_AGENT_PLATE_SHOW, UI_PLATE_STYLE_TARGET, 1, 0xFF00FF00},
        {AV_AGENT_FLAG_TARGET, AV_AGENT_FLAG_TARGET | AV_AGENT_FLAG_HOVER, UI_MSG_AGENT_PLATE_UPDATE,
         UI_PLATE_STYLE_HOVER, 1, 0xFF00FF00},
        {AV_AGENT_FLAG_TARGET, 0, UI_MSG_AGENT_PLATE_HIDE, 0, 0, 0},
        {0, NEAR_PLATE, UI_MSG_AGENT_PLATE_SHOW, UI_PLATE_STYLE_NORMAL, 0, 0x8000FF00},
        {NEAR_PLATE, NEAR_PLATE | AV_AGENT_FLAG_PLATE_MUTED, UI_MSG_AGENT_PLATE_HIDE, 0, 0, 0},
        {NEAR_PLATE, NEAR_PLATE | AV_AGENT_FLAG_PLATE_FILTER, UI_MSG_AGENT_PLATE_UPDATE, UI_PLATE_STYLE_NORMAL, 1,
         0xFF00FF00},
        {AV_AGENT_FLAG_NEAR, AV_AGENT_FLAG_NEAR | AV_AGENT_FLAG_DRAWN, 0, 0, 0, 0},
        {AV_AGENT_FLAG_POINTED, AV_AGENT_FLAG_POINTED | AV_AGENT_FLAG_DRAWN, 0, 0, 0, 0},
        {AV_AGENT_FLAG_HIDDEN, AV_AGENT_FLAG_HIDDEN | AV_AGENT_FLAG_HOVER, 0, 0, 0, 0},
        {AV_AGENT_FLAG_HOVER, AV_AGENT_FLAG_HOVER | AV_AGENT_FLAG_HIDDEN, UI_MSG_AGENT_PLATE_HIDE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        // The old and new flag words are passed in directly, so each row stands alone and the
        // view's own flags need not be brought into that state.
        view->RefreshNamePlate(c.from, c.to, false);
        const std::string what = std::to_string(c.from) + " -> " + std::to_string(c.to);
        if (!c.msg) {
            EXPECT_TRUE(ui.messages.empty()) << what;
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1u) << what;
        EXPECT_EQ(ui.messages[0].msgId, c.msg) << what;
        const auto* plate = (const UiMsgAgentPlate*)ui.messages[0].payload.data();
        EXPECT_EQ(plate->agent, 1u) << what;
        if (c.msg == UI_MSG_AGENT_PLATE_HIDE)
            continue;
        // Both sides are wchar_t pointers, so EXPECT_EQ compares addresses: the message must carry
        // the very pointer the view supplied.
        EXPECT_EQ(plate->text, PLATE_TEXT) << what;
        EXPECT_EQ(plate->style, c.style) << what;
        EXPECT_EQ(plate->full, c.full) << what;
        EXPECT_EQ(plate->color, c.color) << what;
        EXPECT_EQ(plate->extra, 7u) << what;
        EXPECT_EQ(plate->hover, (c.to & AV_AGENT_FLAG_HOVER) ? 0x100u : 0u) << what;
    }
}

TEST_F(AgentViewTest, HoverAndTargetShareOneRingOnTheGround) {
    TestView* view = Gadget(1, 5000, 5000);
    ASSERT_TRUE(view);
    view->SetHover(true);
    // A new ring is created, placed and then coloured. Colour 1 is style 0 plus one.
    EXPECT_EQ(map.overlays, (std::vector<std::string>{"create 0", "update", "color 1"}));
    map.overlays.clear();
    view->SetTarget(true);
    // The old ring is closed before the new one is created, so the view holds one overlay at a
    // time.
    EXPECT_EQ(map.overlays, (std::vector<std::string>{"close", "create 1", "update", "color 2"}))
        << "the target's ring replaces the hover's";
    map.overlays.clear();
    AgentMoveToPoint(1, {5100, 5000, 0, nullptr}, 1.0f, 1, 0);
    Step(0.05f);
    EXPECT_EQ(map.overlays, (std::vector<std::string>{"update"})) << "the ring follows";
    map.overlays.clear();
    // The view is still hovered under the target, so dropping the target changes the ring back
    // instead of removing it.
    view->SetTarget(false);
    EXPECT_EQ(map.overlays, (std::vector<std::string>{"close", "create 0", "update", "color 1"}))
        << "the hover ring comes back";
    map.overlays.clear();
    view->SetHover(false);
    EXPECT_EQ(map.overlays, (std::vector<std::string>{"close"}));
    map.overlays.clear();
    // The hover flag is still set below, but while views are hidden it creates no overlay; the
    // AvShowAll at the end balances this call.
    AvHideAll();
    view->SetHover(true);
    EXPECT_TRUE(map.overlays.empty()) << "no ring while views are hidden";
    AvShowAll();
}

TEST_F(AgentViewTest, HitTestsMeetTheCylinderAndMissViewsOffToTheSide) {
    HModel model = Load(L"av_hit.mdl", ModelWithIds({1}));
    TestView* view = Gadget(1, 5000, 5000, model);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetRadius(), 20.0f);
    ASSERT_EQ(view->GetHeight(), 72.0f);
    struct Case {
        const char* what;
        Vec3        origin, direction;
        bool        cylinder, spread;
    };
    // The body stands at x 5000 with radius 20, so a ray from 4800 meets it at 4980, after 180
    // units. Height -36 is the middle of the 72. A ray 25 to the side misses the radius, but a
    // spread of 0.05 adds roughly 10 over the 200 units, and 20 + 10 covers it.
    const Case cases[] = {
        {"straight at the body", {4800, 5000, -36}, {1, 0, 0}, true, true},
        {"off to the side", {4800, 5300, -36}, {1, 0, 0}, false, false},
        {"over the top", {4800, 5000, -200}, {1, 0, 0}, false, false},
        {"behind the origin", {5200, 5000, -36}, {1, 0, 0}, false, false},
        {"just past the radius, within the spread", {4800, 5025, -36}, {1, 0, 0}, false, true},
    };
    for (const Case& c : cases) {
        // Set again for each ray, because a hit overwrites it with the distance found.
        float distance = 1000;
        EXPECT_EQ(view->HitTest(c.origin, c.direction, &distance), c.cylinder) << c.what;
        if (c.cylinder) {
            EXPECT_NEAR(distance, 180.0f, 0.01f) << c.what;
        }
        EXPECT_EQ(view->HitTestSpread(c.origin, c.direction, 1000, 0.05f), c.spread) << c.what;
    }
    HandleClose(model);
}

// ---- the manager ----

TEST_F(AgentViewTest, HidingNestsAndShowingSendsThePlatesAgain) {
    Gadget(1, 5000, 5000);
    Gadget(2, 5100, 5000);
    UiCapture ui({UI_MSG_AGENT_PLATE_SHOW, UI_MSG_AGENT_PLATE_HIDE}, sizeof(UiMsgAgent));
    AvSetPlateFilter(AV_TYPE_GADGET);
    EXPECT_EQ(ui.messages.size(), 2u) << "both plates shown";
    AvSetPlateFilter(AV_TYPE_GADGET);
    ui.messages.clear();

    // Returns the ids and empties the list, so each check sees what was sent since the one before.
    auto ids = [&] {
        std::vector<uint32_t> out;
        for (const auto& m : ui.messages)
            out.push_back(m.msgId);
        ui.messages.clear();
        return out;
    };
    const std::vector<uint32_t> hideTwo = {UI_MSG_AGENT_PLATE_HIDE, UI_MSG_AGENT_PLATE_HIDE};
    const std::vector<uint32_t> showTwo = {UI_MSG_AGENT_PLATE_SHOW, UI_MSG_AGENT_PLATE_SHOW};
    // Shows and hides move one count that starts at 0, and views are hidden while it is negative.
    // Here it goes to -1 (plates hidden), -2, -1 (nothing sent), 0 (plates shown), and then to 1
    // and back to 0, again without a message.
    AvHideAll();
    EXPECT_EQ(ids(), hideTwo);
    AvHideAll();
    AvShowAll();
    EXPECT_TRUE(ids().empty());
    EXPECT_FALSE(AvManagerIsShown());
    AvShowAll();
    EXPECT_EQ(ids(), showTwo);
    AvShowAll();
    AvHideAll();
    EXPECT_TRUE(ids().empty()) << "from 1 back to 0 hides nothing";
    EXPECT_TRUE(AvManagerIsShown());

    AvHideAll();
    // Throws away the hide messages of agents 1 and 2, so that the final count is of shows alone.
    ids();
    Gadget(3, 5200, 5000);
    EXPECT_TRUE(ManagerFindAgent(3)->GetFlags() & IAgentView::AV_AGENT_FLAG_HIDDEN) << "created hidden";
    AvShowAll();
    // Agent 3 is included: the plate filter set earlier applies to a view created while everything
    // was hidden.
    EXPECT_EQ(ids().size(), 3u);
}

TEST_F(AgentViewTest, AZeroUpdateLeavesTheAgentsWhereTheyAre) {
    TestView* view = Gadget(1, 5000, 5000);
    ASSERT_TRUE(view);
    AgentMoveToPoint(1, {6000, 5000, 0, nullptr}, 1.0f, 1, 0);
    // The move is already ordered, so a position that does not change shows that a zero update
    // does not advance the agents.
    AvUpdate(0.0f);
    EXPECT_EQ(Pos(1).x, 5000.0f);
    EXPECT_EQ(view->GetPosition().x, 5000.0f);
    Step(0.5f);
    EXPECT_GT(Pos(1).x, 5000.0f);
    EXPECT_EQ(view->GetPosition().x, Pos(1).x);
}

TEST_F(AgentViewTest, TheFrameDrawsOnlyViewsInVisibleCells) {
    HModel model = Load(L"av_draw.mdl", ModelWithIds({1}));
    ASSERT_TRUE(model);
    // The bit grids at level 2 (768-unit cells, four to a 32-tile chunk),
    // 25 chunks around the eye's chunk, rows from the map's top.
    const Vec3 eye = {5000, 5000, -500};
    AvSetCamera(eye, {5000, 5100, 0});
    // One row per cell, each a whole number of 32-bit words; 25 chunks of four cells make 100
    // cells a side.
    std::vector<uint32_t> direct(PartitionVisCells(2) * PartitionVisRowWords(2)), water(direct.size());
    // Turns a world position into a bit. For x 5100 the cell is 5100 / 768 = 6 and the eye's chunk
    // 52 / 32 = 1, so bx = 6 + 11 * 4 = 50: word 1, bit 18. Rows count from the top of the map, so
    // y is first taken from 10000; y 5000 gives row 50.
    auto set = [&](std::vector<uint32_t>& grid, float x, float y) {
        const int32_t eyeChunkX = (int32_t)(eye.x / 96) / 32, eyeChunkY = (int32_t)((10000 - eye.y) / 96) / 32;
        const int32_t bx = (int32_t)(x / 768) - (eyeChunkX - 12) * 4;
        const int32_t by = (int32_t)((10000 - y) / 768) - (eyeChunkY - 12) * 4;
        grid[by * PartitionVisRowWords(2) + bx / 32] |= 1u << (bx & 31);
    };
    set(direct, 5100, 5000);
    set(water, 6700, 5000);
    // One bit in each grid: the first view is visible directly and the second through the water
    // grid, and either is enough. The third, at x 3000, falls in column 47, which is set in
    // neither.
    map.grids[0] = direct.data();
    map.grids[1] = water.data();
    TestView* seen = Gadget(1, 5100, 5000, model);
    TestView* reflected = Gadget(2, 6700, 5000, model);
    TestView* hidden = Gadget(3, 3000, 5000, model);
    ASSERT_TRUE(seen && reflected && hidden);
    Step(0.016f);

    TArray<HGrModel> models;
    models.Add(nullptr);  // what the caller had before
    uint32_t before = 0, count = 0;
    AvDraw(0.016f, &models, &before, &count);
    EXPECT_EQ(before, 1u);
    EXPECT_FALSE(seen->lastCulled);
    EXPECT_FALSE(reflected->lastCulled);
    EXPECT_TRUE(hidden->lastCulled);
    EXPECT_GT(count, 0u);
    // The count covers what this call added and not the null entry the caller had put in, which is
    // reported in `before`.
    EXPECT_EQ(count, (uint32_t)seen->m_drawCount + reflected->m_drawCount);
    EXPECT_EQ(hidden->m_drawCount, 0u);
    for (uint32_t i = 1; i < models.Count(); ++i)
        EXPECT_TRUE(models[i]);

    // Without grids no cell is visible, so views that were drawn a moment ago are now culled.
    map.grids[0] = map.grids[1] = nullptr;
    models.Clear();
    AvDraw(0.016f, &models, &before, &count);
    EXPECT_EQ(count, 0u) << "no visible cell";
    EXPECT_TRUE(seen->lastCulled);
    HandleClose(model);
}

TEST_F(AgentViewTest, ViewsAreReplacedAndTheirSlotsShrinkAway) {
    Gadget(5, 5000, 5000);
    Gadget(9, 5000, 5000);
    // Slots are indexed by agent id, so the highest id decides their number: agent 9 needs 10
    // slots, though two views are alive.
    EXPECT_EQ(ManagerGetViewCount(), 10u);
    EXPECT_EQ(g_liveViews, 2);
    // A second view for the agent: the first goes, not left drawn.
    ManagerAddAgent(new TestView(9, AV_TYPE_GADGET));
    // One constructed and one destroyed leaves 2; 3 would mean that the first view for agent 9 was
    // still alive.
    EXPECT_EQ(g_liveViews, 2);
    server.Create(Scripter::Standing(7, 5000, 5000));
    AvCreateChar(7, 0);
    AvCreateItem(7, 1);
    EXPECT_NE(Log().find("Agentview type 219 replaced by item"), std::string::npos);
    EXPECT_EQ(ManagerFindItemAgent(7)->GetType(), (uint32_t)AV_TYPE_ITEM);
    EXPECT_EQ(ManagerFindCharAgent(7), nullptr);

    AvDestroyGadget(9);
    // Agent 7 is now the highest, so 8 slots remain. Removing it leaves agent 5 and 6 slots, the
    // empty slot 6 going along.
    EXPECT_EQ(ManagerGetViewCount(), 8u);
    ManagerDestroyAgent(ManagerFindAgent(7));
    EXPECT_EQ(ManagerGetViewCount(), 6u) << "past every trailing empty slot";

    UiCapture ui({UI_MSG_AGENT_REMOVED}, sizeof(UiMsgAgent));
    // Agent 5 has a gadget view, which this call must leave alone, yet the removal message still
    // goes out.
    AvDestroyChar(5);
    ASSERT_EQ(ui.messages.size(), 1u) << "sent without a character view";
    EXPECT_EQ(ManagerFindGadgetAgent(5) != nullptr, true) << "a gadget is no character";

    // Ids no agent can have get no view and no slots (the last would wrap
    // the slot count to nothing).
    for (AgentId bad : {AGENT_ID_LIMIT, 0xFFFFFFFFu}) {
        AvCreateChar(bad, 0);
        AvCreateGadget(bad, 1);
        AvCreateItem(bad, 1);
        EXPECT_EQ(ManagerGetViewCount(), 6u) << bad;
    }
    EXPECT_EQ(g_liveViews, 1);
    EXPECT_NE(Log().find("AvCreateItem refused for agent 4294967295"), std::string::npos);
}

TEST_F(AgentViewTest, FloatingTextsNeedShownViewsNearTheEye) {
    HModel model = Load(L"av_float.mdl", ModelWithIds({1}));
    TestView* view = Gadget(1, 5000, 5000, model);
    ASSERT_TRUE(view);
    UiCapture ui({UI_MSG_AGENT_FLOAT_TEXT, UI_MSG_AGENT_FLOAT_NUMBER, UI_MSG_AGENT_FLOAT_MESSAGE},
                 sizeof(UiMsgAgentFloatNumber));
    struct Case {
        const char* what;
        float       distance;
        uint8_t     level;
        bool        hidden, sent;
    };
    // The distance limit includes 5000 itself, and an alpha level of 2 is the lowest in the table
    // that still lets texts through.
    const Case cases[] = {
        {"near", 1000, 255, false, true},        {"at the edge", 5000, 255, false, true},
        {"beyond", 5001, 255, false, false},     {"level 2", 1000, 2, false, true},
        {"level 1", 1000, 1, false, false},      {"views hidden", 1000, 255, true, false},
    };
    for (const Case& c : cases) {
        AvSetCamera({5000 - c.distance, 5000, -1}, {5000, 5000, -1});
        view->SetAlphaLevel(c.level);
        if (c.hidden)
            AvHideAll();
        ui.messages.clear();
        view->ShowFloatingText(1, PLATE_TEXT, 0xFFFFFFFF, 12.0f, 4);
        view->ShowFloatingNumber(-25.0f, 2, 8);
        view->ShowFloatingMessage(PLATE_TEXT, 0xFF0000FF, 10.0f, 3);
        // The three calls send one message each, so a case yields 3 or nothing.
        EXPECT_EQ(ui.messages.size(), c.sent ? 3u : 0u) << c.what;
        if (c.hidden)
            AvShowAll();
    }
    AvSetCamera({4000, 5000, -1}, {5000, 5000, -1});
    ui.messages.clear();
    view->ShowFloatingText(1, PLATE_TEXT, 0xFFFFFFFF, 12.0f, 4);
    const auto* text = (const UiMsgAgentFloatText*)ui.messages[0].payload.data();
    EXPECT_EQ(text->text, PLATE_TEXT);
    EXPECT_EQ(text->flags, 4u);
    ui.messages.clear();
    view->ShowSkillNumber(5, -40.0f, 3, 1);
    // Any non-null pointer would do here: the test looks at whether an object is registered. It is
    // taken away again before `ui` goes out of scope.
    AvSetDisplayObject(&ui);
    view->ShowSkillNumber(5, -40.0f, 3, 1);
    AvSetDisplayObject(nullptr);
    ASSERT_EQ(ui.messages.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const auto* number = (const UiMsgAgentFloatNumber*)ui.messages[i].payload.data();
        EXPECT_EQ(number->agent, 1u);
        EXPECT_TRUE(number->skillName);
        EXPECT_EQ(number->kind, 7u);
        EXPECT_EQ(number->skillId, 5u);
        EXPECT_EQ(number->display, i ? 2u : 1u) << "2 while the game view's display is registered";
        EXPECT_EQ(number->sourceAgent, 3u);
        EXPECT_EQ(number->amount, -40.0f);
    }
    HandleClose(model);
}

TEST_F(AgentViewTest, ModelsGivenUpInAFrameAreClosedAtTheNextUpdate) {
    HModel model = Load(L"av_release.mdl", ModelWithIds({1}));
    TestView* view = Gadget(1, 5000, 5000, model);
    ASSERT_TRUE(view);
    // Drops the test's own handle, so from here on the view alone keeps the model alive.
    HandleClose(model);
    EXPECT_EQ(ModelGetLiveCount(), 1u) << "the view holds its own handle";
    // The view forgets the model at once, but the handle is closed later. That matters for draw
    // lists, which may still name the model in the frame where it was given up.
    view->ReleaseModel();
    EXPECT_EQ(view->GetModel(), nullptr);
    EXPECT_EQ(ModelGetLiveCount(), 1u) << "kept until the next update";
    AvUpdate(0.0f);
    EXPECT_EQ(ModelGetLiveCount(), 1u) << "a zero update does nothing at all";
    Step(0.016f);
    EXPECT_EQ(ModelGetLiveCount(), 0u);
}

TEST_F(AgentViewTest, ControlAndMarkersMoveTheFocusAndTheSpectatorFlag) {
    Gadget(1, 5000, 5000);
    Gadget(2, 6000, 5000);
    AvModuleHooks* hooks = AvModuleHooksGet();
    // Agent 1 counts as the player's own, so controlling agent 2 means spectating.
    hooks->isOwnCharacter = [](AgentId agent) { return agent == 1; };
    // Knows marker 44 alone; for another id it returns false and writes nothing.
    hooks->markerGet = [](uint32_t marker, Vec2* position, uint32_t words[2]) {
        if (marker != 44)
            return false;
        *position = {7000, 3000};
        words[0] = 5;
        words[1] = 6;
        return true;
    };
    UiCapture ui({UI_MSG_CONTROLLED_AGENT_CHANGED, UI_MSG_MARKER_FOLLOWED}, sizeof(UiMsgMarkerFollowed));
    AvSetControlledAgent(1);
    EXPECT_EQ(ManagerGetControlled(), 1u);
    EXPECT_FALSE(ManagerIsSpectating());
    AvSetControlledAgent(2);
    EXPECT_TRUE(ManagerIsSpectating()) << "watching another";
    AvSetControlledAgent(1);
    AvFollowMarker(44);
    EXPECT_TRUE(ManagerIsSpectating());
    EXPECT_EQ(ManagerGetControlled(), 0u);
    EXPECT_EQ(AvGetFollowedMarker(), 44u);
    EXPECT_EQ(ManagerGetFocusPoint().x, 7000.0f);
    // Three changes of the controlled agent and one followed marker. Following sends no change
    // message of its own, although the controlled agent drops to 0, so the marker's message is at
    // index 3.
    ASSERT_EQ(ui.messages.size(), 4u);
    const auto* followed = (const UiMsgMarkerFollowed*)ui.messages[3].payload.data();
    EXPECT_EQ(ui.messages[3].msgId, (uint32_t)UI_MSG_MARKER_FOLLOWED);
    EXPECT_EQ(followed->markerId, 44u);
    EXPECT_EQ(followed->y, 3000.0f);
    EXPECT_EQ(followed->words[1], 6u);
    AvSetControlledAgent(2);
    EXPECT_EQ(AvGetFollowedMarker(), 0u) << "an agent replaces the marker";
    // A marker the server never described: spectating, with the focus kept.
    AvFollowMarker(45);
    EXPECT_TRUE(ManagerIsSpectating());
    EXPECT_EQ(ManagerGetControlled(), 0u);
    // The 7000 is still marker 44's x: neither taking control of agent 2, with no update in
    // between, nor the failed lookup has moved the focus.
    EXPECT_EQ(ManagerGetFocusPoint().x, 7000.0f);
}

TEST_F(AgentViewTest, SameFilterAgainChangesNothingAndAlertCountsUp) {
    TestView* view = Gadget(1, 5000, 5000);
    AvSetNearFilter(AV_TYPE_GADGET);
    EXPECT_TRUE(view->GetFlags() & IAgentView::AV_AGENT_FLAG_NEAR_FILTER);
    // Created after the first filter call, so its messages are not captured. Four payload bytes
    // are enough, as the test asks only whether something arrived.
    UiCapture ui({UI_MSG_AGENT_PLATE_SHOW, UI_MSG_AGENT_PLATE_HIDE, UI_MSG_AGENT_PLATE_UPDATE}, 4);
    AvSetNearFilter(AV_TYPE_GADGET);
    EXPECT_TRUE(ui.messages.empty());
    AvSetNearFilter(AV_TYPE_ITEM);
    EXPECT_FALSE(view->GetFlags() & IAgentView::AV_AGENT_FLAG_NEAR_FILTER);

    // Alerts are counted, not switched: after two adds and one remove the alert still stands, and
    // the second remove ends it.
    ManagerAlertAdd();
    ManagerAlertAdd();
    ManagerAlertRemove();
    EXPECT_TRUE(ManagerIsAlert());
    ManagerAlertRemove();
    EXPECT_FALSE(ManagerIsAlert());
}

}  // namespace agentview_test
