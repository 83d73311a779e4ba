// Gadget and item views, mannequins and flag markers, picking and the target
// cycler, and the flat entries by agent id, on writer-made models: the
// gadgets' activation and launch timing, items dropping, riding out and
// being picked up, the pick ray's rules and plate hysteresis on a fixture
// camera, and the entries' behaviour with and without a view.
#include "avfixture.h"

#include "base/rtl/file.h"
#include "engine/gr/grtrans.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avfx.h"
#include "vx/agentview/avobject.h"
#include "vx/const/const.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <algorithm>
#include <map>

namespace avobject_test {

using namespace agt;
using IAgentView::CAgent;
using IAgentView::CGadgetAgent;
using IAgentView::CItemAgent;
using IAgentView::NamePlateLine;
namespace av = IAgentView;

// FILE_GADGET's model is written with all three of these sequences and FILE_GADGET_PLAIN's with
// SEQ_REST alone. That difference is what the item drop test turns on: one gadget has an
// activation to wait for and the other has none.
constexpr uint32_t SEQ_REST = 0x36F05E31, SEQ_ACTIVATE = 0x35E6AE29, SEQ_LAUNCH = 0x6EBF21C4;
constexpr uint32_t SEQ_LYING = 0x303E5306;
// No record below hands out FILE_SPARKLE or FILE_CARRIER. They are only entered in Outside::files,
// so a view that asks modelCreate for either id finds a model there.
constexpr uint32_t FILE_GADGET = 500, FILE_GADGET_PLAIN = 501, FILE_ITEM = 600, FILE_SPARKLE = 23098,
                   FILE_CARRIER = 84584;
// GadgetGet knows these three ids and refuses the rest. GADGET_NO_FILE does have a record, but its
// model file id is one past FILE_ID_MAX, so the view is made and only its model is lacking.
constexpr uint32_t GADGET = 1, GADGET_PLAIN = 2, GADGET_NO_FILE = 3;  // gadget ids
constexpr uint32_t ITEM_SWORD = 10, ITEM_RELIC = 11;  // item ids: types 7 and 6
constexpr uint32_t GADGET_MASK = AV_TYPE_GADGET, ITEM_MASK = AV_TYPE_ITEM;

struct Sound {
    uint32_t file;
    Vec3     at;
};
struct Projectile {
    uint32_t file;
    Vec3     start, end;
    float    flight;
};

// What the object hooks were asked to do, kept for the tests to read. The hooks are plain
// functions without a context argument, so they reach the running test's copy through g_out.
struct Outside {
    std::map<uint32_t, std::wstring> files;  // archive file id -> written model
    std::vector<Sound>      sounds;
    std::vector<Projectile> projectiles;
    // Keyed by file id, so it holds one live ghost per file: a second ghost of the same file would
    // overwrite the first, whose release would then be reported as a failure.
    std::map<uint32_t, void*> ghosts;        // live ghosts by file id
    std::vector<uint32_t>   composites;      // items set on mannequins
    void (*ghostEnded)(void*) = nullptr;
    // Source of the handles for composites and ghosts. It is raised by 0x10 before each use, so
    // the first handle is 0x1010 and the second 0x1020. One counter for both kinds keeps the
    // handles distinct and non-null.
    uintptr_t next = 0x1000;
};
// Set in SetUp and cleared in TearDown only after AvDestroy, so hooks called while the views are
// torn down still find it. The hooks that use it do not test it for null.
Outside* g_out = nullptr;

// Null for a file id that SetUp did not write. The lookup uses find rather than the index
// operator, which would add an empty path for each unknown id and pass that on to ModelCreate.
HModel ModelOf(uint32_t fileId, const Vec3& position) {
    auto it = g_out->files.find(fileId);
    const float at[3] = {position.x, position.y, position.z};
    return it == g_out->files.end() ? nullptr : ModelCreate(it->second.c_str(), at, 0, nullptr);
}
// Returns false, leaving the record alone, for an unknown gadget id. The 0x2 in the record is the
// flags word that AvGadgetGetFlags is later expected to return for a view made from it.
bool GadgetGet(uint32_t gadgetId, av::AvGadgetRecord* out) {
    if (gadgetId == GADGET_NO_FILE) {
        *out = {FILE_ID_MAX + 1, 0x2, 100};  // a kind's model file as a server may name it
        return true;
    }
    if (gadgetId != GADGET && gadgetId != GADGET_PLAIN)
        return false;
    *out = {gadgetId == GADGET ? FILE_GADGET : FILE_GADGET_PLAIN, 0x2, 100};
    return true;
}
const wchar_t* GadgetName(uint32_t) { return L"gadget"; }
// The two items share one model file and differ only in the type byte, 7 for the sword and 6 for
// the relic. So any difference the tests see between them, in sounds or in cinematic drawing,
// comes from the type.
bool ItemGet(uint32_t itemId, av::AvItemRecord* out) {
    if (itemId != ITEM_SWORD && itemId != ITEM_RELIC)
        return false;
    *out = {FILE_ITEM, 0, 0, (uint8_t)(itemId == ITEM_SWORD ? 7 : 6), 0};
    return true;
}
// The text shows which mode the plate asked for: 255 gives "mine", any other value "theirs". The
// reserved item test tells the two kinds of name apart by it.
const wchar_t* ItemName(uint32_t, uint32_t mode) { return mode == 255 ? L"mine" : L"theirs"; }
// The program's hooks turn their ids into archive paths, which asserts on an
// id that names no file: the stand-ins check the same.
void PlaySound(uint32_t fileId, const Vec3& at, bool) {
    EXPECT_TRUE(FileIdHasPath(fileId)) << fileId;
    g_out->sounds.push_back({fileId, at});
}
void Launch(uint32_t effect, const Vec3& start, const Vec3& end, float flight) {
    g_out->projectiles.push_back({effect, start, end, flight});
}
// The caller gets two results, the composite handle as the return value and its model through the
// pointer. The model is the item's file, whatever the appearance data says.
void* CompositeCreate(const void*, const Vec3& position, HModel* model) {
    *model = ModelOf(FILE_ITEM, position);
    return (void*)(g_out->next += 0x10);
}
void CompositeSetItem(void*, uint32_t item, uint32_t, uint32_t) { g_out->composites.push_back(item); }
void CompositeClose(void*) {}
// Keeps the ended callback so that a test can play the ghost system finishing a ghost by itself. A
// null return enters nothing in the ghosts map, so there is nothing for GhostRelease to be given
// later.
void* GhostCreate(uint32_t fileId, const Vec3&, uint32_t, void (*ended)(void*)) {
    EXPECT_TRUE(FileIdHasPath(fileId)) << fileId;
    g_out->ghostEnded = ended;
    if (fileId == 254697)
        return nullptr;  // flag 3's file is missing
    return g_out->ghosts[fileId] = (void*)(g_out->next += 0x10);
}
// Searches by handle because the map is keyed by file id. It returns straight after the erase,
// which invalidates the iterator. Falling out of the loop means the handle is not live, and that
// fails the running test.
void GhostRelease(void* ghost) {
    for (auto it = g_out->ghosts.begin(); it != g_out->ghosts.end(); ++it)
        if (it->second == ghost) {
            g_out->ghosts.erase(it);
            return;
        }
    ADD_FAILURE() << "a ghost released twice or never made";
}
bool NoRayHit(const Vec3&, const Vec3&, float*) { return false; }

// The table starts zeroed and is filled by name, so a hook not listed here stays null.
av::AvObjectOps MakeOps() {
    av::AvObjectOps ops = {};
    ops.modelCreate = ModelOf;
    ops.gadgetGet = GadgetGet;
    ops.gadgetName = GadgetName;
    ops.itemGet = ItemGet;
    ops.itemName = ItemName;
    ops.playSound = PlaySound;
    ops.projectile = Launch;
    ops.compositeCreate = CompositeCreate;
    ops.compositeSetItem = CompositeSetItem;
    ops.compositeClose = CompositeClose;
    ops.ghostCreate = GhostCreate;
    ops.ghostRelease = GhostRelease;
    ops.rayHit = NoRayHit;
    return ops;
}
const av::AvObjectOps s_ops = MakeOps();

// Every cell of the visibility window seen.
std::vector<uint32_t> g_allCells(PartitionVisCells(2) * PartitionVisRowWords(2), 0xFFFFFFFF);

bool TestRect(MapRect* rect) {
    *rect = {0, 0, 10000, 10000};
    return true;
}
// Flat ground at altitude 0. The normal points along negative z, which is up in this world:
// heights in these tests are negative z values, such as the eye at -36.
bool TestAltitude(const MapPoint&, float, float* altitude, Vec3* normal) {
    *altitude = 0.0f;
    *normal = {0, 0, -1};
    return true;
}
// Deliberately unlike the 0 that TestAltitude gives: a height of -5 on a projectile's end point
// shows that the ground there came from this hook and not from the z of 0 in the launch target.
float TestGetAltitude(const MapPoint&, float) { return -5.0f; }
const uint32_t* TestCells(uint32_t set, uint32_t) { return set == 0 ? g_allCells.data() : nullptr; }
void TestOverlayUpdate(HMapOverlay, const MapPoint&, const float*) {}
void TestOverlayColor(HMapOverlay, uint32_t) {}
void TestOverlayClose(HMapOverlay) {}
const AvMapOps s_mapOps = {TestRect, TestAltitude, TestGetAltitude, TestCells,
                           TestOverlayUpdate, TestOverlayColor, TestOverlayClose};

// Accepts any class word and hands it back in the record, so a character view can be made with
// whatever word a test passes.
bool ClassGet(AgentId, uint32_t classWord, av::AvCharClass* out) {
    *out = {classWord, 20, 0, 0};
    return true;
}
HModel CharComposite(AgentId, uint32_t, uint32_t, uint32_t) {
    return ModelOf(FILE_ITEM, {0, 0, 0});
}
av::AvCharOps MakeCharOps() {
    av::AvCharOps ops = {};
    ops.classGet = ClassGet;
    ops.compositeCreate = CharComposite;
    return ops;
}
const av::AvCharOps s_charOps = MakeCharOps();

// A sequence of a second; markers at the times given (event key 1).
mdlwriter::Sequence Seq(mdlwriter::Model& m, uint32_t id, int32_t eventTicks = -1) {
    mdlwriter::Sequence s;
    s.id = id;
    // With the default of -1 the sequence gets no marker and its marker range keeps the writer's
    // defaults.
    if (eventTicks >= 0) {
        // The markers of all sequences lie in one list on the skeleton, and a sequence owns the
        // range from firstMarker up to but not including endMarker. The size must therefore be
        // read on both sides of the push. For the gadget model the activation takes marker 0
        // (range 0 to 1) and the launch marker 1 (range 1 to 2).
        s.firstMarker = (uint8_t)m.skeleton.markers.size();
        m.skeleton.markers.push_back({eventTicks, 1});
        s.endMarker = (uint8_t)m.skeleton.markers.size();
    }
    return s;
}

// Two upright triangles crossing at the model's origin, 80 high: something
// a level ray meets whichever way the model faces.
mdlwriter::Model Upright(std::vector<mdlwriter::Sequence> (*sequences)(mdlwriter::Model&)) {
    mdlwriter::Model m;
    m.skeleton.cylinders = {{1, 20, 72, 0}};
    const float v[6][3] = {{-30, 0, 0}, {30, 0, 0}, {0, 0, -80}, {0, -30, 0}, {0, 30, 0}, {0, 0, -80}};
    m.geometry.geosets[0].vertexCount = 6;
    m.geometry.geosets[0].lod[0] = {0, 1, 2, 3, 4, 5};
    // The vertices go in as raw bytes: six positions of three floats, 72 bytes. vertexCount and
    // the indices 0 to 5 above must agree with that.
    m.geometry.geosets[0].vertices.assign((const uint8_t*)v, (const uint8_t*)v + sizeof(v));
    // The callback gets the model itself because Seq appends markers to its skeleton; building the
    // sequences against another model would leave their marker ranges pointing at nothing here. It
    // is a plain function pointer, so the lambdas passed in cannot capture.
    m.skeleton.sequences = sequences(m);
    return m;
}

class AvObjectTest : public AgentViewFixture {
protected:
    // A fatal assertion in the base SetUp only leaves that function, so the failure is checked for
    // by hand before going on. The models are written first, then the hook tables are set, and
    // AvInitialize runs with the test's tables in force.
    void SetUp() override {
        AgentViewFixture::SetUp();
        if (HasFatalFailure())
            return;
        g_out = &out;
        // The sequences last a second, and the tests expect the activation marker at 50000 ticks
        // to come after 0.5 s and the launch marker at 30000 after 0.3 s. The step lengths in the
        // drop and launch tests are chosen around these two numbers.
        out.files[FILE_GADGET] = Write(L"avo_gadget.mdl", Upright([](mdlwriter::Model& m) {
            return std::vector<mdlwriter::Sequence>{Seq(m, SEQ_ACTIVATE, 50000), Seq(m, SEQ_REST),
                                                    Seq(m, SEQ_LAUNCH, 30000)};
        }));
        out.files[FILE_GADGET_PLAIN] = Write(L"avo_plain.mdl", Upright([](mdlwriter::Model& m) {
            return std::vector<mdlwriter::Sequence>{Seq(m, SEQ_REST)};
        }));
        out.files[FILE_ITEM] = Write(L"avo_item.mdl", Upright([](mdlwriter::Model& m) {
            return std::vector<mdlwriter::Sequence>{Seq(m, SEQ_LYING)};
        }));
        out.files[FILE_SPARKLE] = out.files[FILE_ITEM];
        mdlwriter::Model carrier = Upright([](mdlwriter::Model& m) {
            return std::vector<mdlwriter::Sequence>{Seq(m, 0)};
        });
        // The carrier is the only model here with an attach point. Its one sequence lasts a
        // second, which is how long a dropped item is expected to ride.
        carrier.skeleton.attachPoints.resize(1);
        carrier.skeleton.attachPoints[0].key = 0x8EBF;
        out.files[FILE_CARRIER] = Write(L"avo_carrier.mdl", carrier);

        LinksSet<AvMapOps>(&s_mapOps);
        AvModuleHooksReset();
        AvCharInstallHooks();
        AvObjectInstallHooks();
        LinksSet<av::AvCharOps>(&s_charOps);
        LinksSet<av::AvObjectOps>(&s_ops);
        AvInitialize();
        // A level look along +y from 36 above the ground. A view at (5000, 5000) is thus 1000
        // units straight ahead, the distance the pointing numbers below are worked out for.
        LookFrom({5000, 4000, -36}, {5000, 5000, -36});
    }
    // AvDestroy comes first, while the hook tables and g_out are still set, since destroying views
    // can call back into them. The trigger count is read right after it: a trigger that outlived
    // its view would show here, in whichever test leaked it.
    void TearDown() override {
        AvDestroy();
        EXPECT_EQ(AvTriggerCount(), 0u) << "every trigger freed";
        AvModuleHooksReset();
        LinksSet<av::AvCharOps>(nullptr);
        LinksSet<av::AvObjectOps>(nullptr);
        LinksSet<AvMapOps>(nullptr);
        g_out = nullptr;
        AgentViewFixture::TearDown();
    }
    // The camera: the agent view's eye and the transforms picking reads.
    void LookFrom(const Vec3& eye, const Vec3& target) {
        // The eye is set in two places, the agent view's camera and the view transform. Both must
        // describe the same eye, or the points Screen computes would not lie on the rays that
        // AvPick casts, so a test that moves the camera should do it through this method.
        AvSetCamera(eye, target);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {eye.x, eye.y, eye.z}, {target.x, target.y, target.z}, {0, 0, -1});
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 10000.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    }
    // The screen point of a world point.
    Vec2 Screen(const Vec3& p) {
        GrVec3 v = {p.x, p.y, p.z};
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &v);
        // The projection leaves homogeneous coordinates, so x and y are divided by the fourth
        // component. The result has 0 at the centre of the screen, negative x to the left and
        // positive to the right. The point has to lie in front of the eye for it to mean anything.
        float h[1][4] = {{v.x, v.y, v.z, 1.0f}};
        GrTransformProjectPoints(1, h);
        return {h[0][0] / h[0][3], h[0][1] / h[0][3]};
    }
    // Picks along the ray from the eye through a world point. The point only fixes the direction:
    // the ray may meet a view nearer than the point or beyond it.
    AgentId Pick(uint32_t mask, const Vec3& at) {
        const Vec2 s = Screen(at);
        return AvPick(mask, s.x, s.y);
    }
    // The server's agent has to exist before the view is asked for. The view is looked up again by
    // id rather than taken from the create call, so a null result means that no gadget view was
    // made, and callers assert on it.
    CGadgetAgent* Gadget(AgentId agent, float x, float y, uint32_t gadgetId = GADGET) {
        server.Create(Scripter::Standing(agent, x, y));
        AvCreateGadget(agent, gadgetId);
        return static_cast<CGadgetAgent*>(ManagerFindGadgetAgent(agent));
    }
    CItemAgent* Item(AgentId agent, float x, float y, uint32_t itemId = ITEM_SWORD) {
        server.Create(Scripter::Standing(agent, x, y));
        AvCreateItem(agent, itemId);
        return static_cast<CItemAgent*>(ManagerFindItemAgent(agent));
    }
    av::CCharAgent* Char(AgentId agent, float x, float y) {
        server.Create(Scripter::Standing(agent, x, y));
        AvCreateChar(agent, 0x8);
        return AvCharFind(agent);
    }
    // Moves the server's clock first, so the update sees the new time. The product is rounded, not
    // cut off: a float just under a whole number of milliseconds would otherwise lose one, and
    // some steps below pass an event by only 10 ms.
    void Step(float seconds) {
        server.Advance((uint32_t)lrintf(seconds * 1000));
        AvUpdate(seconds);
    }
    // Runs one draw pass of the manager. It refreshes each view's m_drawCount, which the cinematic
    // test reads, and the picking tests run it after adding or removing views so that the pick
    // works on what was just drawn.
    uint32_t Draw() {
        TArray<HGrModel> models;
        uint32_t before = 0, count = 0;
        AvDraw(0.016f, &models, &before, &count);  // the manager keeps the models
        return count;
    }
    size_t Sounds(uint32_t file) {
        size_t n = 0;
        for (const Sound& s : out.sounds)
            n += s.file == file;
        return n;
    }

    Outside out;
};

// ---- gadgets and items ----

TEST_F(AvObjectTest, ItemsDroppedByAGadgetAppearWhenItsActivationReachesItsTrigger) {
    struct Case {
        const char* what;
        uint32_t    gadgetId;
        float       appearsAfter;  // seconds after the activation
    };
    // The first gadget's activation marker lies at 0.5 s; the second has no activation sequence,
    // so its items must not wait for an event that would never come.
    const Case cases[] = {{"the sequence's execute event", GADGET, 0.5f},
                          {"no activation sequence: at once", GADGET_PLAIN, 0.0f}};
    AgentId next = 1;
    for (const Case& c : cases) {
        // Each case takes fresh ids, 1 to 3 and then 4 to 6, so the first case's gadget 1 is still
        // there for the part after the loop.
        const AgentId gadget = next++, item = next++, never = next++;
        ASSERT_TRUE(Gadget(gadget, 5000, 5000, c.gadgetId)) << c.what;
        // The pairing goes by ids and is made before the item has a view. The item finds it when
        // its view is created and starts out pending instead of being placed.
        AvItemDropFrom(item, gadget);
        CItemAgent* view = Item(item, 5000, 5000);
        ASSERT_TRUE(view) << c.what;
        AvItemDropFrom(never, 99);  // a source without a view: placed as usual
        EXPECT_TRUE(Item(never, 5100, 5000)->GetFlags() & av::AV_AGENT_FLAG_ACTIVE) << c.what;
        EXPECT_FALSE(view->GetFlags() & av::AV_AGENT_FLAG_ACTIVE) << c.what << ": pending, not drawn";
        // Far longer than any sequence in the models, so an item that appeared merely because time
        // passed would be caught.
        Step(5.0f);
        EXPECT_FALSE(view->GetFlags() & av::AV_AGENT_FLAG_ACTIVE) << c.what << ": waits for its gadget";

        out.sounds.clear();
        AvGadgetActivate(gadget, 0);
        EXPECT_TRUE(ManagerFindAgent(gadget)->GetFlags() & av::AV_AGENT_FLAG_ACTIVE);
        if (c.appearsAfter > 0.0f) {
            // With the marker at 0.5 s this stops at 0.4 s, and the next step goes to 0.51 s. The
            // event is so pinned between the two. The plain gadget skips this step and must have
            // released its item by 0.11 s.
            Step(c.appearsAfter - 0.1f);
            EXPECT_FALSE(view->GetFlags() & av::AV_AGENT_FLAG_ACTIVE) << c.what;
        }
        Step(0.11f);
        ASSERT_TRUE(view->GetFlags() & av::AV_AGENT_FLAG_ACTIVE) << c.what;
        // It rides the carrier out for the carrier's second, then settles.
        EXPECT_TRUE(view->GetCarrier()) << c.what;
        EXPECT_FALSE(view->GetSparkle()) << c.what;
        EXPECT_EQ(Sounds(91604), 0u) << c.what;
        // The ride lasts the carrier's one second, so 1.05 s takes it past the end. The sparkle
        // and the drop sound belong to the landing, which is why both were still absent above.
        Step(1.05f);
        EXPECT_FALSE(view->GetCarrier()) << c.what;
        EXPECT_TRUE(view->GetSparkle()) << c.what;
        EXPECT_EQ(Sounds(91604), 1u) << c.what << ": the sword's drop sound";
        AvGadgetDeactivate(gadget, 0);
        EXPECT_FALSE(ManagerFindAgent(gadget)->GetFlags() & av::AV_AGENT_FLAG_ACTIVE);
    }
    // A pending item destroyed and made again under its id is placed at
    // once, and the old source's activation leaves it alone.
    AvItemDropFrom(20, 1);
    ASSERT_TRUE(Item(20, 5000, 5000));
    // Both halves go, the view and the server's agent, so the next Item call makes the id anew.
    // The old pairing must not survive this, or the new view would start out pending.
    AvItemDestroy(20);
    server.Destroy(20);
    CItemAgent* again = Item(20, 5000, 5000);
    ASSERT_TRUE(again && (again->GetFlags() & av::AV_AGENT_FLAG_ACTIVE));
    AvGadgetActivate(1, 0);
    // Passes the activation's event at 0.5 s. A ride begun there would need until 1.5 s to end, so
    // a wrongly released item would still be on its carrier when checked.
    Step(1.0f);
    EXPECT_FALSE(again->GetCarrier()) << "no second ride out";
}

TEST_F(AvObjectTest, ALaunchThrowsAProjectileWhoseImpactEndsTheLandingWait) {
    CGadgetAgent* gadget = Gadget(1, 5000, 5000);
    ASSERT_TRUE(gadget);
    av::CCharAgent* world = AvCharWorld();
    ASSERT_TRUE(world);
    // The sequence is started before the throw is queued, since the throw waits for an event of
    // the launch sequence.
    AvGadgetPlayLaunch(1);
    // The target, the flight time of 2 s, the effect and the launch's own id, 77. The id is what
    // the impact queued further down names to find this launch.
    AvGadgetQueueLaunch(1, {5400, 5000, 0, nullptr}, 2.0f, 1, 77);
    Step(0.25f);
    EXPECT_TRUE(out.projectiles.empty()) << "thrown at the launch's execute event, 0.3 s";
    Step(0.1f);
    ASSERT_EQ(out.projectiles.size(), 1u);
    EXPECT_FLOAT_EQ(out.projectiles[0].end.x, 5400.0f);
    EXPECT_FLOAT_EQ(out.projectiles[0].end.z, -5.0f) << "the ground at the target";
    EXPECT_FLOAT_EQ(out.projectiles[0].flight, 2.0f);

    AvGadgetQueueImpact(1, 77, 0);
    // Reads -1 when the queue is empty, so a missing action fails the comparison instead of
    // dereferencing null.
    EXPECT_EQ(world->m_actionQueue.Head() ? world->m_actionQueue.Head()->code : -1, av::ACTION_CHAR_WAIT_LANDING);
    // Running the actions moves the landing wait from the main queue to the sideline queue, where
    // it stays until the impact releases it. The checks below therefore watch the sideline queue.
    world->RunActions();
    ASSERT_FALSE(world->m_actionSidelineQueue.IsEmpty()) << "the world view waits for the landing";
    // The clock stands at 0.35 s after the launch began, so this step ends at 2.25 s, just short
    // of the impact at 0.3 + 2 = 2.3 s. The next step ends at 2.35 s and passes it.
    Step(1.9f);  // the impact comes 2 s after the throw at 0.3 s
    EXPECT_FALSE(world->m_actionSidelineQueue.IsEmpty());
    Step(0.1f);
    EXPECT_TRUE(world->m_actionSidelineQueue.IsEmpty()) << "the impact ended the wait";
    EXPECT_TRUE(gadget->Triggers().IsEmpty());

    // A launch whose effect (the server's word) is out of the table or
    // names no file throws nothing.
    for (uint32_t effect : {(uint32_t)CONST_EFFECTS, 0x7FFFFFFFu, FILE_ID_MAX + 1}) {
        AvGadgetPlayLaunch(1);
        AvGadgetQueueLaunch(1, {5400, 5000, 0, nullptr}, 2.0f, effect, 79);
        Step(0.5f);
    }
    EXPECT_EQ(out.projectiles.size(), 1u);
    // Together with the 0.5 s before it this passes 2.3 s for the last refused launch as well, so
    // nothing of these launches is still pending when the next part begins.
    Step(2.0f);

    // Destroyed mid-flight: the flush fires the pending launch and leaves
    // no trigger or action behind.
    AvGadgetPlayLaunch(1);
    AvGadgetQueueLaunch(1, {5400, 5000, 0, nullptr}, 2.0f, 1, 78);
    AvDestroyGadget(1);
    // The count goes up without a Step: the destroy call itself fires the launch that was waiting
    // for its event.
    EXPECT_EQ(out.projectiles.size(), 2u);
    // Longer than the 2.3 s the launch and its flight would have taken, so anything still tied to
    // the destroyed view would come due here.
    Step(3.0f);
}

std::wstring g_effectFile;
// Only effect 4 has a file. Effect 5 is refused, which gives the test below one launch that can
// fly and one that cannot.
bool EffectFile(uint32_t table, uint32_t index, wchar_t file[AV_FILE_CHARS]) {
    if (table != AV_FILE_EFFECT || index != 4)
        return false;
    wcscpy(file, g_effectFile.c_str());
    return true;
}

// Without a hook and through the program's hook alike, the launch's word is
// an effect id whose file flies.
TEST_F(AvObjectTest, ALaunchFliesTheEffectsFileWithoutAHookAndThroughTheProgramsHook) {
    for (bool program : {false, true}) {
        // A copy, so that s_ops keeps its projectile hook for the other tests. ops and fx live for
        // one pass of the loop only, and the links are moved off both before it ends.
        av::AvObjectOps ops = s_ops;
        ops.projectile = nullptr;
        if (program)
            AvFxFillObjectOps(&ops);
        LinksSet<av::AvObjectOps>(&ops);
        g_effectFile = out.files[FILE_ITEM];
        // Starts from the program's own table and replaces just the parts that would need real
        // data: the file lookup, the preload and the ground profile.
        AvFxOps fx = LinksProgram<AvFxOps>();
        fx.dataFile = EffectFile;
        fx.modelPreload = [](const wchar_t*) { return 1; };
        fx.lineProfile = [](const Vec3& start, const Vec2& end, TArray<Vec3>* points) {
            points->Add({start.x, start.y, 0});  // flat ground
            points->Add({end.x, end.y, 0});
            return true;
        };
        LinksSet<AvFxOps>(&fx);
        ASSERT_TRUE(Gadget(1, 5000, 5000));
        AvGadgetPlayLaunch(1);
        AvGadgetQueueLaunch(1, {5400, 5000, 0, nullptr}, 2.0f, 4, 77);
        AvGadgetPlayLaunch(1);
        AvGadgetQueueLaunch(1, {5400, 5000, 0, nullptr}, 2.0f, 5, 78);  // an effect without a file
        // Past the launch event at 0.3 s and well short of the 2 s flight, so the one projectile
        // that could be thrown is still in the air when it is counted.
        Step(0.5f);
        EXPECT_EQ(ProjGetLiveCount(), 1u) << (program ? "the program's hook" : "no hook");
        // Clears the live projectile so that the second pass also counts from zero.
        ProjDestroyAll();
        AvDestroyGadget(1);
        LinksSet<AvFxOps>(nullptr);
        LinksSet<av::AvObjectOps>(&s_ops);
    }
}

TEST_F(AvObjectTest, AnItemReservedForAnotherPlayerShowsAGreyMutedPlate) {
    // A gadget serves as the controlled agent, since ownership is compared by agent id. Gadget 2
    // exists so that owner 2 has a view; owner 50 has none, and that is the difference between the
    // last two cases.
    CGadgetAgent* controlled = Gadget(1, 4000, 4000);
    Gadget(2, 4100, 4000);
    AvSetControlledAgent(1);
    CItemAgent* item = Item(3, 5000, 5000);
    ASSERT_TRUE(controlled && item);
    struct Case {
        const char*    what;
        AgentId        owner;
        uint32_t       color;
        const wchar_t* name;
        bool           muted, ownFilter;
    };
    // The order matters at the end: the owner check after the loop relies on the gone agent's case
    // running last. That case keeps the plate muted but gives it the player's own name and no
    // grey.
    const Case cases[] = {{"nobody's", 0, 0, L"mine", false, true},
                          {"the player's", 1, 0, L"mine", false, true},
                          {"another player's", 2, 0xFF808080, L"theirs", true, false},
                          {"a gone agent's", 50, 0, L"mine", true, true}};
    for (const Case& c : cases) {
        AvItemSetOwner(3, c.owner);
        NamePlateLine line1, line2;
        // Must run before the flag and filter checks: building the plate is what forgets a gone
        // owner, and after that the item passes the own-item filter like one that is nobody's.
        item->GetNamePlate(&line1, &line2);
        EXPECT_EQ(line1.color, c.color) << c.what;
        EXPECT_EQ(line1.passiveColor, c.color) << c.what;
        EXPECT_STREQ(line1.text, c.name) << c.what;
        EXPECT_EQ((item->GetFlags() & av::AV_AGENT_FLAG_PLATE_MUTED) != 0, c.muted) << c.what;
        EXPECT_EQ(AvMatchesFilter(3, ITEM_MASK | av::AV_FILTER_OWN_ITEM), c.ownFilter) << c.what;
        EXPECT_TRUE(AvMatchesFilter(3, ITEM_MASK)) << c.what;
    }
    EXPECT_EQ(item->GetOwner(), 0u) << "a gone owner is forgotten by the plate";
}

TEST_F(AvObjectTest, PickingUpSoundsAndTellsOnlyForTheControlledAgent) {
    Char(1, 4000, 4000);
    Char(2, 4200, 4000);
    AvSetControlledAgent(1);
    UiCapture ui({UI_MSG_ITEM_PICKED_UP}, sizeof(UiMsgItem));
    struct Case {
        const char* what;
        AgentId     picker;
        size_t      sounds, messages;
    };
    const Case cases[] = {{"another character", 2, 0, 0}, {"the controlled character", 1, 1, 1}};
    AgentId item = 10;
    for (const Case& c : cases) {
        ++item;
        ASSERT_TRUE(Item(item, 5000, 5000, ITEM_RELIC)) << c.what;
        // Cleared for each case, as the counts below are exact. Anything heard or sent while the
        // item was being made does not count.
        out.sounds.clear();
        ui.messages.clear();
        AvItemPickUp(item, c.picker);
        EXPECT_FALSE(AvMatchesFilter(item, ITEM_MASK)) << c.what << ": no longer selectable";
        AvItemDestroy(item);
        // Destroying an item that is being picked up is put off: the view must stay until the
        // picker's pickup has run. Only after the two steps below may it be gone.
        ASSERT_TRUE(ManagerFindItemAgent(item)) << c.what << ": the pickup destroys it";
        AvQueuePickup(c.picker, 0);
        Step(0.05f);
        Step(0.05f);
        EXPECT_FALSE(ManagerFindItemAgent(item)) << c.what;
        EXPECT_EQ(Sounds(91614), c.sounds) << c.what << ": the default pickup sound (type 6 has no row)";
        ASSERT_EQ(ui.messages.size(), c.messages) << c.what;
        if (c.messages) {
            UiMsgItem msg;
            // The capture holds raw bytes, so the message is copied into a typed variable before
            // its fields are read.
            memcpy(&msg, ui.messages[0].payload.data(), sizeof(msg));
            EXPECT_EQ(msg.itemId, ITEM_RELIC);
        }
    }
    // A picker without a character view: the item simply goes.
    ASSERT_TRUE(Item(20, 5000, 5000));
    AvItemPickUp(20, 99);
    EXPECT_FALSE(ManagerFindItemAgent(20));
    // Replaced while being picked up: its pair goes with it.
    ASSERT_TRUE(Item(21, 5000, 5000));
    AvItemPickUp(21, 1);
    AvCreateItem(21, ITEM_SWORD);
    // Picker 1 finishes its pickup after item 21 has been given a new view. If the old pair of
    // picker and item had survived the replacement, this call would remove the new view.
    ItemPickupComplete(1);
    EXPECT_TRUE(ManagerFindItemAgent(21)) << "the new view is not picked up";
}

TEST_F(AvObjectTest, DuringACinematicOnlyItemsOfTypesSixAndTwentyOneAreDrawn) {
    CItemAgent* sword = Item(1, 5000, 5000, ITEM_SWORD);
    CItemAgent* relic = Item(2, 5100, 5000, ITEM_RELIC);
    ASSERT_TRUE(sword && relic);
    Step(0.016f);
    Draw();
    // Both counts must be above zero before the cinematic. Otherwise the sword's zero further down
    // could just mean that it was never in sight.
    EXPECT_GT(sword->m_drawCount, 0u);
    EXPECT_GT(relic->m_drawCount, 0u);
    AvCinematicBegin();
    Draw();
    EXPECT_EQ(sword->m_drawCount, 0u);
    EXPECT_GT(relic->m_drawCount, 0u);
    // Ends the cinematic so that the restriction on drawing is not left on for later tests.
    AvCinematicEnd();
}

TEST_F(AvObjectTest, ADeadCharactersDroppedItemsAppearWhenItsViewGoes) {
    av::CCharAgent* owner = Char(1, 5000, 5000);
    ASSERT_TRUE(owner);
    AvItemDropFrom(2, 1);
    CItemAgent* item = Item(2, 5000, 5000);
    ASSERT_TRUE(item);
    // The character is alive, so losing its view does not release the item. The second half
    // differs in one thing, the dead status queued before the view goes.
    AvDestroyChar(1);
    EXPECT_FALSE(item->GetFlags() & av::AV_AGENT_FLAG_ACTIVE) << "a living character's view keeps them";
    Char(1, 5000, 5000);
    AvQueueStatusNow(1, av::CHAR_STATUS_DEAD);
    AvItemDropFrom(3, 1);
    CItemAgent* dropped = Item(3, 5000, 5000);
    AvDestroyChar(1);
    EXPECT_TRUE(dropped->GetFlags() & av::AV_AGENT_FLAG_ACTIVE);
    // Items released by a character's view ride out on a carrier just like those released by a
    // gadget.
    EXPECT_TRUE(dropped->GetCarrier());
}

// ---- mannequins and flags ----

TEST_F(AvObjectTest, MannequinsBeyondFiveThousandUnitsAreNotDrawn) {
    const uint32_t items[2] = {7, 8}, dyes[2] = {0, 0}, flags[2] = {0, 0};
    AvMannequinSetPlacement(3, {5000, 8900, 0}, {0, 1});  // 4900 from the eye
    AvMannequinSetAppearance(3, nullptr, 2, items, dyes, flags);
    AvMannequinSetPlacement(5, {5000, 9100, 0}, {0, 1});  // 5100
    AvMannequinSetAppearance(5, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(out.composites, (std::vector<uint32_t>{7, 8}));
    // The far mannequin has its model as well. Distance decides only whether it is drawn, not
    // whether it is built.
    ASSERT_TRUE(AvMannequinGetModel(3) && AvMannequinGetModel(5));
    EXPECT_FLOAT_EQ(ModelGetScale(AvMannequinGetModel(3)), 2.5f);
    TArray<HGrModel> models;
    MannequinDraw(0.016f, &models);
    EXPECT_GT(models.Count(), 0u);
    AvMannequinClear(3);
    AvMannequinClear(7);  // never used: nothing
    models.Clear();
    MannequinDraw(0.016f, &models);
    EXPECT_EQ(models.Count(), 0u) << "only the far one is left";
}

TEST_F(AvObjectTest, MannequinSlotSixtyFourAsserts) {
    // Slots run from 0 to 63, so 64 is the first one refused. The second argument is the text of
    // the asserted expression, so rewording that check in the mannequin code means changing it
    // here too.
    EXPECT_ASSERTION(AvMannequinSetPlacement(64, {0, 0, 0}, {1, 0}), "!(slot >= AV_MANNEQUINS)");
}

TEST_F(AvObjectTest, FlagMarkersKeepTheirNumbersAndHidingOnlyRemoves) {
    AvFlagSet(2, {5000, 5000, 0, nullptr});
    // The count is the highest number in use plus one, not the number of flags placed. Setting
    // flag 2 first gives 3, with entries 0 and 1 empty.
    ASSERT_EQ(AvFlagGetCount(), 3u);
    EXPECT_FALSE(AvFlagGetGhost(0));
    EXPECT_FALSE(AvFlagGetGhost(1));
    EXPECT_EQ(AvFlagGetGhost(2), out.ghosts[254696]);
    AvFlagSet(0, {5000, 5000, 0, nullptr});
    AvFlagSet(5, {5000, 5000, 0, nullptr});
    ASSERT_TRUE(AvFlagGetGhost(0) && AvFlagGetGhost(5));
    // The ghost system ends flag 0's ghost by itself: only that entry empties.
    void* ended = AvFlagGetGhost(0);
    // The ghost system has already let go of a ghost that ends by itself, so the test takes it out
    // of the map before the callback. If the flag code released it again, GhostRelease would
    // report a failure.
    out.ghosts.erase(254690);
    out.ghostEnded(ended);
    EXPECT_FALSE(AvFlagGetGhost(0));
    EXPECT_TRUE(AvFlagGetGhost(2) && AvFlagGetGhost(5));

    AvHideAll();
    AvFlagSet(2, {6000, 5000, 0, nullptr});
    EXPECT_FALSE(AvFlagGetGhost(2)) << "hidden overlays: removed, none placed";
    AvShowAll();
    AvFlagClear(5);
    AvFlagClear(6);
    // Each flag left by its own way: 0 ended by itself, 2 was removed when set while overlays were
    // hidden, and 5 was cleared. Flag 6 was never set, and clearing it does nothing.
    EXPECT_TRUE(out.ghosts.empty());
    AvFlagSet(3, {5000, 5000, 0, nullptr});
    EXPECT_FALSE(AvFlagGetGhost(3)) << "a missing file: no marker, no assertion";
}

// ---- picking ----

TEST_F(AvObjectTest, APickNeedsMoreThanTheMinimumDistanceForTheCylinder) {
    // The eye at y 4000 looks along +y; the controlled view 300 away and
    // aside sets the minimum to 0.9 of that.
    Gadget(1, 5150, 4265);
    // View 1 stands about 304 units from the eye on the ground plane, which puts the minimum near
    // 274. View 2 at 200 is under it and view 3 at 600 is over it.
    AvSetControlledAgent(1);
    Gadget(2, 5000, 4200);  // 200 away: closer than the minimum
    Gadget(3, 5000, 4600);
    Step(0.016f);
    Draw();
    EXPECT_EQ(Pick(GADGET_MASK, {5000, 4600, -36}), 3u) << "the nearer view is skipped by its cylinder";
    AvDestroyGadget(3);
    Draw();
    // With view 3 gone, view 2 still fails the cylinder test at 200 units, but its model is
    // farther than 20 units away and the ray meets its triangles. The last pick works the same
    // way, as 200 is also below 500.
    EXPECT_EQ(Pick(GADGET_MASK, {5000, 4600, -36}), 2u) << "but its models are met beyond 20 units";
    EXPECT_EQ(Pick(AV_TYPE_ITEM, {5000, 4600, -36}), 0u) << "the mask";
    AvSetControlledAgent(0);
    Draw();
    EXPECT_EQ(Pick(GADGET_MASK, {5000, 4600, -36}), 2u) << "no controlled view: 500";
}

// Picking rules out views far off the ray before their tests: an item's
// cylinder is half as wide again as its radius and must still be met at its
// rim, and a view's plate far down the ray, where the spread is widest.
TEST_F(AvObjectTest, ViewsRuledOutOffTheRayAreOnlyThoseNoTestTakes) {
    CItemAgent* item = Item(1, 5000, 5000);
    ASSERT_TRUE(item);
    Step(0.016f);
    Draw();
    const float r = item->GetRadius();
    ASSERT_GT(r, 10.0f);
    // The cylinder reaches 1.5 times the radius, so 1.45 is just inside it and clearly outside the
    // plain radius. A quick rejection that used the plain radius would lose this pick.
    EXPECT_EQ(Pick(AV_TYPE_ITEM, {5000 + 1.45f * r, 5000, -10}), 1u) << "the widened rim";
    EXPECT_EQ(Pick(AV_TYPE_ITEM, {5000 - 1.45f * r, 5000, -10}), 1u) << "the other side";
    CGadgetAgent* far = Gadget(2, 5000, 8900);
    Step(0.016f);
    Draw();
    // 4,900 units down the ray a plate is gained within 20 + 0.025 of that.
    Pick(GADGET_MASK, {5000 + 130, 8900, -36});
    // At 4900 units the plate is gained within 20 + 0.025 x 4900 = 142.5, so 130 is inside. A
    // rejection that used the 45 units valid at 1000 would have thrown this view out.
    EXPECT_TRUE(far->GetFlags() & av::AV_AGENT_FLAG_POINTED);
}

TEST_F(AvObjectTest, PointerPlatesAreGainedCloseAndKeptUntilClearlyAway) {
    CGadgetAgent* view = Gadget(1, 5000, 5000);
    ASSERT_TRUE(view);
    Step(0.016f);
    Draw();
    // The ray passes the view about `side` units off its axis, 1000 away:
    // a plate is gained within 20 + 25 and kept within 20 + 125.
    struct Case {
        float side;
        bool  pointed;
    };
    // The cases are one sequence, each starting from the plate state the last one left. The first
    // 100 is outside 45, so no plate; 30 gains it; 100 and 140 are within 145, so it is kept; 200
    // loses it; the last 100 cannot win it back. Reordering them changes the expected answers.
    const Case cases[] = {{100, false}, {30, true}, {100, true}, {140, true}, {200, false}, {100, false}};
    for (const Case& c : cases) {
        Pick(GADGET_MASK, {5000 + c.side, 5000, -36});
        EXPECT_EQ((view->GetFlags() & av::AV_AGENT_FLAG_POINTED) != 0, c.pointed) << c.side;
    }
    // The loop ends without a plate, so one is gained again before the no-pointing flag is tried.
    Pick(GADGET_MASK, {5000, 5000, -36});
    ASSERT_TRUE(view->GetFlags() & av::AV_AGENT_FLAG_POINTED);
    ManagerSetFlags(AV_MANAGER_FLAG_NO_POINTING);
    Pick(GADGET_MASK, {5000, 5000, -36});
    EXPECT_TRUE(view->GetFlags() & av::AV_AGENT_FLAG_POINTED) << "kept, but no new plates";
    ManagerClearFlags(AV_MANAGER_FLAG_NO_POINTING);
    AvHideAll();
    EXPECT_EQ(Pick(GADGET_MASK, {5000, 5000, -36}), 1u) << "picking itself goes on";
    EXPECT_FALSE(view->GetFlags() & av::AV_AGENT_FLAG_POINTED) << "hidden overlays clear every plate";
    AvShowAll();
}

TEST_F(AvObjectTest, ARectangleQueryInTheSameFrameDoesNotBlindPicking) {
    Gadget(1, 5000, 5000);
    Gadget(2, 5376, 5000);  // on a cell boundary: in two cells
    Gadget(3, 9000, 9000);
    Step(0.016f);
    Draw();
    TArray<AgentId> ids;
    // Views 1 and 2 lie inside the rectangle and view 3 at (9000, 9000) outside. View 2 is met
    // through two cells but must be reported once.
    AvCollectInRect({4500, 4500, 6000, 5500}, GADGET_MASK, &ids);
    EXPECT_EQ(std::vector<AgentId>(ids.begin(), ids.end()), (std::vector<AgentId>{1, 2})) << "each view once";
    // No Step separates this from the query above, so both happen in the same frame. A view the
    // query has already gone through must still be tested by the pick.
    EXPECT_EQ(Pick(GADGET_MASK, {5000, 5000, -36}), 1u);
    ids.Clear();
    AvManagerCollect(GADGET_MASK, &ids);
    EXPECT_EQ(ids.Count(), 3u);
    AvGadgetSetInactive(3, true);
    ids.Clear();
    AvManagerCollect(GADGET_MASK, &ids);
    EXPECT_EQ(ids.Count(), 2u) << "an inactive gadget passes no filter";
}

// ---- target cycling ----

class AvCyclerTest : public AvObjectTest {
protected:
    // The controlled view at (5000, 5000) facing +x, and views by score:
    // 2 ahead at 105 (105), 3 behind at 100 (110), 4 left at 150 (165),
    // 5 ahead at 400 (400).
    void SetUp() override {
        AvObjectTest::SetUp();
        if (HasFatalFailure())
            return;
        Gadget(1, 5000, 5000);
        AvSetControlledAgent(1);
        // By the scores above, distance counts in full straight ahead and 1.1 times behind or to
        // the side: 100 x 1.1 = 110 and 150 x 1.1 = 165. View 2 at 105 so comes before view 3,
        // although view 3 is nearer.
        Gadget(2, 5105, 5000);
        Gadget(3, 4900, 5000);
        Gadget(4, 5000, 5150);
        Gadget(5, 5400, 5000);
        Step(0.016f);
    }
    std::vector<AgentId> Visited() {
        TArray<AgentId> ids;
        AvTargetGetVisited(&ids);
        return std::vector<AgentId>(ids.begin(), ids.end());
    }
};

TEST_F(AvCyclerTest, NextAndPreviousVisitByScoreThenWrapInVisitingOrder) {
    EXPECT_EQ(AvTargetNearest(GADGET_MASK), 2u) << "ahead at 105 before behind at 100";
    EXPECT_EQ(AvSelectGetManual(), 2u);
    std::vector<AgentId> order;
    for (int i = 0; i < 7; ++i)
        order.push_back(AvTargetNext(GADGET_MASK));
    // Three calls use up the unvisited views in order of score. From then on the cycler goes round
    // the visited list, from 2 through 5 again.
    EXPECT_EQ(order, (std::vector<AgentId>{3, 4, 5, 2, 3, 4, 5}));
    EXPECT_EQ(AvTargetPrevious(GADGET_MASK), 4u) << "back along the visited list";
    EXPECT_EQ(AvTargetPrevious(GADGET_MASK), 3u);

    // A view that goes while current: the next visited one takes its place.
    AvDestroyGadget(3);
    EXPECT_EQ(AvTargetNext(GADGET_MASK), 5u) << "4 took 3's place";
    AvTargetClear();
    EXPECT_EQ(AvSelectGetManual(), 0u);
    EXPECT_TRUE(Visited().empty());

    // After the clear nothing is visited, so going back starts at score 400 and continues with
    // 165. Each new choice is put in front of the last, which is why the visited list reads 4, 5.
    EXPECT_EQ(AvTargetPrevious(GADGET_MASK), 5u) << "fresh: the highest score first";
    EXPECT_EQ(AvTargetPrevious(GADGET_MASK), 4u);
    EXPECT_EQ(Visited(), (std::vector<AgentId>{4, 5}));
}

TEST_F(AvCyclerTest, AMaskChangeRestartsAndNoControlledViewFindsNothing) {
    EXPECT_EQ(AvTargetNext(GADGET_MASK), 2u);
    EXPECT_EQ(AvTargetNext(GADGET_MASK), 3u);
    // The wider mask still lets the same gadgets through, but the change of value alone drops the
    // visited list. View 2 comes up again and is then the only one visited.
    EXPECT_EQ(AvTargetNext(GADGET_MASK | 0x1), 2u) << "another mask: from the nearest unvisited again";
    EXPECT_EQ(Visited(), (std::vector<AgentId>{2}));
    EXPECT_EQ(AvTargetNearest(AV_TYPE_ITEM), 0u);
    EXPECT_EQ(AvSelectGetManual(), 0u);

    AvTargetNearest(GADGET_MASK);
    AvSetControlledAgent(0);
    for (AgentId (*op)(uint32_t) : {AvTargetNearest, AvTargetNext, AvTargetPrevious, AvTargetLeft, AvTargetRight}) {
        // The selection is set anew before each of the five calls, so each one is shown to clear
        // it by itself.
        AvSelectSetManual(2);
        EXPECT_EQ(op(GADGET_MASK), 0u);
        EXPECT_EQ(AvSelectGetManual(), 0u) << "the manual selection is cleared";
    }
}

TEST_F(AvCyclerTest, LeftAndRightStepAcrossTheScreenAndWrapAround) {
    // Behind the controlled view, looking along +x; four views spread
    // across the screen (the ones straight ahead go).
    LookFrom({4000, 5000, -300}, {5000, 5000, 0});
    for (AgentId agent : {2u, 3u, 5u})
        AvDestroyGadget(agent);
    Gadget(6, 5300, 4800);
    Gadget(7, 5300, 5200);
    Gadget(8, 5600, 4950);
    Step(0.016f);
    // Pairs sort by their first member, so the list runs from left to right across the screen. The
    // expectations use places in this list instead of fixed agent ids and follow whatever the
    // projection gives.
    std::vector<std::pair<float, AgentId>> across;
    for (AgentId agent : {4u, 6u, 7u, 8u})
        across.push_back({Screen(ManagerFindAgent(agent)->GetPosition()).x, agent});
    std::sort(across.begin(), across.end());
    // The centre has to fall between the second and third view; otherwise the first step to the
    // right would not land on index 2. From there the steps go 2, 3, 0 to the right and then 3, 2,
    // 1 to the left.
    ASSERT_LT(across[1].first, 0.0f);
    ASSERT_GT(across[2].first, 0.0f);
    EXPECT_EQ(AvTargetRight(GADGET_MASK), across[2].second) << "from the centre, the nearest to the right";
    EXPECT_EQ(AvTargetRight(GADGET_MASK), across[3].second);
    EXPECT_EQ(AvTargetRight(GADGET_MASK), across[0].second) << "past the right edge: the far left";
    EXPECT_EQ(AvTargetLeft(GADGET_MASK), across[3].second) << "past the left edge: the far right";
    EXPECT_EQ(AvTargetLeft(GADGET_MASK), across[2].second);
    EXPECT_EQ(AvTargetLeft(GADGET_MASK), across[1].second);
    EXPECT_EQ(Visited().back(), across[1].second) << "each choice moves to the tail";
}

// ---- the entries by agent id ----

TEST_F(AvObjectTest, EntriesWithAndWithoutAView) {
    // Z and S: without a view the stored data takes the change, and a view
    // made later starts from it.
    AvQueueDamage(5, 0, -0.25f, 0, 0x2);
    // A damage word of 0x2 leaves the stored fraction at 1. The same call with 0 lowers it by
    // 0.25, and the view made afterwards starts at 0.75.
    EXPECT_FLOAT_EQ(AvCharDataGetStat(5, av::AV_CHAR_STAT_HEALTH).fraction, 1.0f) << "0x2 changes nothing";
    AvQueueDamage(5, 0, -0.25f, 0, 0);
    av::CCharAgent* view = Char(5, 5000, 5000);
    ASSERT_TRUE(view);
    av::CharStatInfo stat;
    AvCharGetHealth(5, &stat);
    EXPECT_FLOAT_EQ(stat.fraction, 0.75f) << "the view shows the lowered bar";

    UiCapture ui({UI_MSG_AGENT_STATUS_FLAGS}, sizeof(UiMsgAgentStatus));
    // The words go 0x1, 0x5 and 0x14. Neither 0x1 nor 0x4 is in 0x80008892, so the first two send
    // nothing; 0x10 is, so the third sends exactly one message.
    AvQueueStatus(6, 0x1);
    AvQueueStatus(6, 0x1 | 0x4);
    EXPECT_TRUE(ui.messages.empty()) << "no bit of 0x80008892 changed";
    AvQueueStatus(6, 0x4 | 0x10);
    EXPECT_EQ(ui.messages.size(), 1u);

    // F: forwarded, or the neutral answer.
    EXPECT_EQ(AvCharGetAllegiance(6), 7u);
    EXPECT_EQ(AvCharGetAllegiance(5), 1u);
    EXPECT_EQ(AvGetType(6), 0u);
    EXPECT_EQ(AvGetType(5), (uint32_t)AV_TYPE_CHAR);
    EXPECT_FALSE(AvValidate(6));
    EXPECT_TRUE(AvValidate(5));
    EXPECT_FALSE(AvCharHasPlayer(5));
    EXPECT_TRUE(AvCharExists(5));
    EXPECT_EQ(AvCharGetLevel(6), 255u) << "stored data without a level";
    AvSetLevelNow(6, 12);
    EXPECT_EQ(AvCharGetLevel(6), 12u);
    AvFadeTo(6, 0.5f, 0);  // nothing to fade
    AvFadeTo(5, 0.5f, 0);
    // A fade time of 0 takes effect in the call itself, as no Step comes before this check.
    EXPECT_EQ(view->GetAlphaLevel(), 128u);

    // Q: the "last" entries answer the agent with a view.
    EXPECT_EQ(AvQueueStrikeHit(5), 5u);
    EXPECT_EQ(AvQueueSkillRelease(5), 5u);
    EXPECT_EQ(AvQueueStrikeHit(6), 0u);
    AvCharWorldFlush();

    // E: queued on the view only.
    const size_t effects = [&] {
        size_t n = 0;
        for (av::EffectChar* e = view->m_effectQueue.Head(); e; e = view->m_effectQueue.Next(e))
            ++n;
        return n;
    }();
    AvQueuePulse(5);
    AvQueuePulse(6);
    size_t after = 0;
    for (av::EffectChar* e = view->m_effectQueue.Head(); e; e = view->m_effectQueue.Next(e))
        ++after;
    // One more effect, not two: the pulse for agent 5 went onto its view's queue, and the one for
    // agent 6, which has no view, was dropped.
    EXPECT_EQ(after, effects + 1);

    // Markers: 0 clears at once even behind queued actions; a nonzero one
    // waits and replaces an earlier one still waiting.
    AvQueueAttack(5, 0, 0);
    AvQueueStrikeHit(5);
    AvCharSetMarker(5, 3);
    AvCharSetMarker(5, 4);
    size_t markers = 0;
    for (av::EffectChar* e = view->m_effectQueue.Head(); e; e = view->m_effectQueue.Next(e))
        markers += e->code == av::EFFECT_CHAR_MARKER && e->e[0] == 4;
    EXPECT_EQ(markers, 1u);
    // Written straight into the view to have something to clear. The marker must then read 0
    // without a Step, while other work is still queued.
    view->m_markerByte = 9;
    AvCharSetMarker(5, 0);
    EXPECT_EQ(AvCharGetMarker(5), 0u);

    // A dead character's health reads fraction 0 and value 1.
    AvQueueStatusNow(5, av::CHAR_STATUS_DEAD);
    // Runs the queued status through before the health is read, so that the view already counts as
    // dead.
    view->Flush();
    AvCharGetHealth(5, &stat);
    EXPECT_FLOAT_EQ(stat.fraction, 0.0f);
    EXPECT_FLOAT_EQ(stat.value, 1.0f);

    // Any view: a gadget has a position, a type and a filter.
    Gadget(7, 5200, 5000);
    Vec3 p = {0, 0, 0};
    AvGetPosition(&p, 7);
    EXPECT_FLOAT_EQ(p.x, 5200.0f);
    EXPECT_EQ(AvGetType(7), (uint32_t)AV_TYPE_GADGET);
    EXPECT_EQ(AvGadgetGetFlags(7), 0x2u);
    EXPECT_TRUE(AvMatchesFilter(7, GADGET_MASK));
    EXPECT_FALSE(AvMatchesFilter(8, GADGET_MASK));
    AvGadgetQueueLaunch(8, {0, 0, 0, nullptr}, 1, 1, 1);  // no view: nothing
    AvGadgetPlayLaunch(8);

    // The appearance is rebuilt with the slot items it had.
    view->SetSlot(4, 321);
    EXPECT_EQ(AvRefreshAppearance(6), 0);
    EXPECT_EQ(AvRefreshAppearance(5), 1);
    EXPECT_EQ(view->m_slots[4], 321u);
    EXPECT_EQ(view->m_animation, 6u);

    // The one preference is the shadow detail.
    const int32_t detail = AvPrefGet(AV_PREF_SHADOW_DETAIL);
    // Picks a value that differs from the present one, 3 if it is 2 and otherwise 2, so the set is
    // visible whatever the starting value. The old value is put back at the end because the
    // preference is not part of this test's views.
    AvPrefSet(AV_PREF_SHADOW_DETAIL, detail == 2 ? 3 : 2);
    EXPECT_EQ(AvPrefGet(AV_PREF_SHADOW_DETAIL), detail == 2 ? 3 : 2);
    AvPrefSet(AV_PREF_SHADOW_DETAIL, detail);
}

// A model file id with no path makes a gadget without a model, logged.
TEST_F(AvObjectTest, AGadgetWhoseModelFileNamesNoFileHasNoModel) {
    CGadgetAgent* view = Gadget(4, 5000, 5000, GADGET_NO_FILE);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->GetModel());
    // File id 0 gives no model either, just like the id past FILE_ID_MAX above.
    EXPECT_FALSE(av::ObjectModelCreate(0, Vec3{0, 0, 0}));
}

TEST_F(AvObjectTest, AGadgetEntryWithoutAGadgetViewAsserts) {
    // Unlike the two launch entries, which ignore an agent without a view, activation requires a
    // gadget view. Agent 3 has none in this test.
    EXPECT_ASSERTION(AvGadgetActivate(3, 0), "ptr");
}

}  // namespace avobject_test
