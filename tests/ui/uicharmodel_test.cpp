// The interface's character models: the pose sequence ids, the pose chosen
// for each weapon kind on models written by the model writer, the hand and
// hide rules of the slots, the shared light rig's references and colours,
// and the program's own links and shutdown.
#include "uiharness.h"
#include "vxtest.h"

#include "../model/mdlwriter.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/model/mdlinst.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclictx.h"
#include "vx/ui/uicharmodel.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace uicharmodel_test {

// The pose sequence ids, as the pose set names them.
const std::map<char, uint32_t> s_poseIds = {
    {'a', 0x8985FC25}, {'b', 0x8985FC26}, {'c', 0x8985FC27}, {'d', 0x8985FC28}, {'h', 0x8985FC2C}, {'p', 0x8985FC33},
    {'r', 0x8985FC35}, {'s', 0x8985FC36}, {'t', 0x8985FC37}, {'u', 0x8985FC38}, {'w', 0x8985FC39}, {'y', 0x8985FC3B},
};
// The test below shows letter 0 maps to this id. It lies above OTHER_SEQUENCE and below the
// letters' ids, so in a model that has only these two it sorts to index 1.
constexpr uint32_t EMPTY_PLACE = 0x33E46F23;
constexpr uint32_t OTHER_SEQUENCE = 1;  // below every pose id: index 0

// Item ids, not types. MISSING is not registered in any test, so looking it up finds no record.
// The weapon kind test numbers its own items from 100 to 117, clear of all six.
constexpr uint32_t ONE_HANDER = 21, TWO_HANDER = 22, SHIELD = 23, HELM = 24, COSTUME = 25, MISSING = 999;

// SetUp registers five items for the slot and pose tests, and Model() builds model files whose
// sequence ids are known. Code under test then leaves its calls in the harness's record as text
// such as "pose 3 16", which the tests compare whole. TearDown undoes the state that outlives a
// test: models, rig references, the lighting flag and the item records.
class UiCharModelTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        log = LogQueueOpen(0);
        Item(ONE_HANDER, 5);
        Item(TWO_HANDER, 26, ITEM_FLAG_TWO_HANDED);
        Item(SHIELD, 24);
        Item(HELM, 10);
        Item(COSTUME, 11);
    }
    void TearDown() override {
        for (HModel m : models)
            HandleClose(m);
        // The rig's count belongs to the program, not to the fixture. A test that stopped at a
        // failed ASSERT may still hold references, and they would carry over into the next test's
        // counts.
        while (UiCharModelLightGetRefCount())
            UiCharModelLightRelease();
        // The halving test ends with the flag set, so without this reset later tests would see
        // halved lights.
        ModelsSetLightingFlag(0);
        ItemCliReset();
        LogQueueClose(log);
        UiWindowTest::TearDown();
        // Read after the models' handles are closed and before ModelDestroy, so a model handle
        // that a test forgot to record in `models` shows up as a count above 0.
        EXPECT_EQ(ModelGetLiveCount(), 0u);
        ModelDestroy();
    }
    // Returns void because ASSERT_TRUE leaves its function with a plain return. A failure
    // therefore ends only this helper, and the calling test goes on.
    static void Item(uint32_t id, uint32_t type, uint32_t flags = 0) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, type, 0, 0, 0, 0, flags, 10, false, &existed));
    }
    // A model whose skeleton carries the given sequence ids (sorted) besides
    // id 1; with `skeleton` false, a model file without one.
    HModel Model(const std::vector<uint32_t>& poseIds, bool skeleton = true) {
        mdlwriter::Model m;
        m.hasSkeleton = skeleton;
        std::vector<uint32_t> ids = poseIds;
        // Id 1 sorts below the pose ids, so a pose found in such a model has index 1 or more.
        // "pose 0" can then only mean that nothing on the list was found.
        ids.push_back(OTHER_SEQUENCE);
        std::sort(ids.begin(), ids.end());
        m.skeleton.sequences.clear();
        for (uint32_t id : ids) {
            mdlwriter::Sequence q;
            q.id = id;
            m.skeleton.sequences.push_back(q);
        }
        // The count of models so far goes into the file name, so two models of one test do not
        // overwrite each other's file. The handle is kept in `models` and TearDown closes it;
        // callers must not.
        HModel model = uih::OpenWrittenModel(L"charmodel" + std::to_wstring(models.size()) + L".mdl", mdlwriter::Build(m));
        models.push_back(model);
        return model;
    }
    static std::vector<uint32_t> Ids(const std::string& letters) {
        std::vector<uint32_t> ids;
        for (char c : letters)
            ids.push_back(s_poseIds.at(c));
        return ids;
    }
    // The index a letter's sequence has in a model made by Model(Ids(letters)).
    static uint32_t IndexOf(const std::string& letters, char letter) {
        // Repeats the sort that Model() does, so both must change together. For "chu" the order is
        // id 1, c, h, u, which puts 'u' at index 3. A letter that is not in `letters` gives the
        // list's size, an index no sequence has.
        std::vector<uint32_t> ids = Ids(letters);
        ids.push_back(OTHER_SEQUENCE);
        std::sort(ids.begin(), ids.end());
        return (uint32_t)(std::find(ids.begin(), ids.end(), s_poseIds.at(letter)) - ids.begin());
    }
    std::string Log() { return TestDrainLog(log); }

    LogQueueReader*     log = nullptr;
    std::vector<HModel> models;
};

TEST_F(UiCharModelTest, PoseLettersMapToTheirSequenceIds) {
    for (const auto& [letter, id] : s_poseIds)
        EXPECT_EQ(UiCharModelPoseSequenceId(letter), id) << letter;
    EXPECT_EQ(UiCharModelPoseSequenceId(0), EMPTY_PLACE);
}

// Three models that tell every row of the weapon kind table apart by the
// first letter each one has.
TEST_F(UiCharModelTest, EachWeaponKindPlaysTheFirstPoseOfItsListTheModelHas) {
    // One model alone cannot separate the rows: kinds 5 and 24 both give 'u' on the first. The
    // second model tells them apart, 'b' against 's'. No two rows below agree in all three
    // letters, so swapped rows are noticed.
    const std::string held[] = {"chu", "abdprstwy", "crsuw"};
    const struct {
        std::vector<uint32_t> kinds;
        // Element m is the letter expected from the model made of held[m].
        char                  first[3];
    } rows[] = {
        {{1, 2, 12, 27}, {'u', 'w', 'w'}}, {{5}, {'u', 'b', 's'}},  {{6}, {'h', 'p', 'u'}},
        {{15}, {'h', 'b', 'w'}},           {{22}, {'c', 'r', 'r'}}, {{24}, {'u', 's', 's'}},
        {{26}, {'c', 'r', 'c'}},           {{28}, {'c', 't', 's'}}, {{32}, {'u', 'd', 's'}},
        {{35}, {'h', 'y', 'c'}},           {{36}, {'c', 'a', 'r'}},
        {{0, 3, 20, 45}, {'u', 's', 'u'}},  // any other kind
    };
    HModel model[3];
    for (int m = 0; m < 3; ++m)
        model[m] = Model(Ids(held[m]));
    uint32_t nextItem = 100;
    for (const auto& row : rows)
        for (uint32_t kind : row.kinds) {
            const uint32_t item = nextItem++;
            Item(item, kind);
            for (int m = 0; m < 3; ++m) {
                // Only the third model asks for the alternative set, so its column checks that
                // set's lists, and its expected flags are 18 in place of 16.
                UiCharModelPlayWeaponPose(model[m], item, m == 2);
                const std::string pose =
                    "pose " + std::to_string(IndexOf(held[m], row.first[m])) + (m == 2 ? " 18" : " 16");
                // The whole record must be this one line, so a second pose or a stray slot call
                // fails as well.
                EXPECT_EQ(record.Take(), std::vector<std::string>{pose}) << "kind " << kind << " model " << held[m];
            }
        }
    // The empty hand and an item whose record is not held take the general
    // list, never an assertion.
    for (uint32_t item : {0u, MISSING}) {
        UiCharModelPlayWeaponPose(model[0], item, false);
        EXPECT_EQ(record.Take(), std::vector<std::string>{"pose " + std::to_string(IndexOf(held[0], 'u')) + " 16"})
            << item;
    }
}

TEST_F(UiCharModelTest, AModelWithoutPosesPlaysItsFirstSequence) {
    // Only the empty place's id: found after every letter.
    UiCharModelPlayWeaponPose(Model({EMPTY_PLACE}), ONE_HANDER, false);
    // None of the one-hander's letters is in the model, so the search runs on to the end of the
    // list and finds EMPTY_PLACE, at index 1 after id 1.
    EXPECT_EQ(record.Take(), std::vector<std::string>{"pose 1 16"});
    UiCharModelPlayWeaponPose(Model({0x12345678}), ONE_HANDER, false);
    // This id is neither a letter's nor the empty place's. The search fails altogether and index 0
    // is played, which here is OTHER_SEQUENCE.
    EXPECT_EQ(record.Take(), std::vector<std::string>{"pose 0 16"});
    // A model file without a skeleton finds none either.
    UiCharModelPlayWeaponPose(Model({}, false), ONE_HANDER, false);
    EXPECT_EQ(record.Take(), std::vector<std::string>{"pose 0 16"});
    EXPECT_ASSERTION(UiCharModelPlayWeaponPose(nullptr, ONE_HANDER, false), "model");
}

TEST_F(UiCharModelTest, SlotsFollowTheHandAndHideRules) {
    const std::string poses = "bcsu";  // one-hander (5): b; two-hander (26): c; shield (24): s; empty: u
    // The indices come out as b 1, c 2, s 3 and u 4, so pose('c') stands for "pose 2 16".
    HModel model = Model(Ids(poses));
    auto pose = [&](char letter, const char* flags = " 16") {
        return "pose " + std::to_string(IndexOf(poses, letter)) + flags;
    };
    // Each dye is 100 plus its slot, so the last number of a recorded slot call shows which entry
    // was read. A slot left empty is expected with dye 0 whatever its entry holds.
    const uint16_t dyes[UI_CHAR_MODEL_SLOTS] = {100, 101, 102, 103, 104, 105, 106, 107, 108};
    // `slot` names the hand that changed, yet both hands are set again, the off hand first. A
    // change of slot 1 plays the off hand's pose and then the main hand's, if each holds
    // something. A change of slot 0 plays the main hand's pose alone.
    const struct {
        const char*              what;
        uint32_t                 main, off;
        unsigned                 slot;
        // Carries the pose set flag as well as the hide bits, since SetSlot takes both in one
        // argument.
        uint32_t                 hide;
        std::vector<std::string> calls;
    } cases[] = {
        {"a two-hander empties the off hand", TWO_HANDER, SHIELD, 1, 0, {"slot 1 0 0", "slot 0 22 100", pose('c')}},
        {"and from the main hand too", TWO_HANDER, SHIELD, 0, 0, {"slot 1 0 0", "slot 0 22 100", pose('c')}},
        {"off hand, then main hand", ONE_HANDER, SHIELD, 1, 0,
         {"slot 1 23 101", "slot 0 21 100", pose('s'), pose('b')}},
        {"the main hand plays its own pose", ONE_HANDER, SHIELD, 0, 0, {"slot 1 23 101", "slot 0 21 100", pose('b')}},
        {"an off hand alone", 0, SHIELD, 1, 0, {"slot 1 23 101", "slot 0 0 0", pose('s')}},
        {"invalid ids become 0", MISSING, MISSING, 1, 0, {"slot 1 0 0", "slot 0 0 0", pose('u')}},
        {"the alternative set", ONE_HANDER, 0, 0, UI_CHAR_MODEL_POSE_ALTERNATIVE,
         {"slot 1 0 0", "slot 0 21 100", pose('b', " 18")}},
    };
    for (const auto& c : cases) {
        // Slots past the two hands are zero. No composite is passed, because only the recorded
        // calls are compared.
        uint32_t ids[UI_CHAR_MODEL_SLOTS] = {c.main, c.off};
        EXPECT_TRUE(UiCharModelSetSlot(nullptr, c.slot, ids, dyes, model, c.hide)) << c.what;
        EXPECT_EQ(record.Take(), c.calls) << c.what;
    }

    // Indexed by slot: slot 3 holds the unregistered item, and slots 7 and 8 the costume.
    const uint32_t worn[UI_CHAR_MODEL_SLOTS] = {0, 0, HELM, MISSING, HELM, HELM, HELM, COSTUME, COSTUME};
    // The first row sets just the bit that hides the slot. The second sets the other three of the
    // low four bits, such as 0xE for slot 4, and the item must stay. Slot 2 keeps its item under
    // all four. These slots record one call and no pose.
    const struct {
        unsigned    slot;
        uint32_t    hide;
        const char* call;
    } wornCases[] = {
        {4, 0x1, "slot 4 0 0"},       {7, 0x4, "slot 7 0 0"},      {8, 0x8, "slot 8 0 0"},
        {4, 0xE, "slot 4 24 104"},    {7, 0xB, "slot 7 25 107"},   {8, 0x7, "slot 8 25 108"},
        {2, 0xF, "slot 2 24 102"},    {3, 0, "slot 3 0 0"},  // an invalid id: an empty slot
    };
    for (const auto& c : wornCases) {
        EXPECT_TRUE(UiCharModelSetSlot(nullptr, c.slot, worn, dyes, model, c.hide)) << c.slot;
        EXPECT_EQ(record.Take(), std::vector<std::string>{c.call}) << c.slot << " hide " << c.hide;
    }
    EXPECT_TRUE(UiCharModelSetSlot(nullptr, 5, worn, nullptr, model, 0));
    EXPECT_EQ(record.Take(), std::vector<std::string>{"slot 5 24 0"}) << "no dyes";

    // Slot 9 is the first past the valid 0 to 8. A refusal must come before any call is made,
    // hence the empty record, and must name the slot in the log.
    for (unsigned slot : {9u, 1000u}) {
        EXPECT_FALSE(UiCharModelSetSlot(nullptr, slot, worn, dyes, model, 0));
        EXPECT_EQ(record.Take(), std::vector<std::string>{}) << slot;
        EXPECT_NE(Log().find("slot " + std::to_string(slot) + " refused"), std::string::npos);
    }
}

// The lit rig's SET_LIGHT records as the device would send them.
struct SentLight {
    // The colour arrives already multiplied by the light's intensity; the ambient part does not.
    float r, g, b, ambientR, ambientG, ambientB;
};

class UiCharModelLightTest : public UiCharModelTest {
protected:
    // Has the lights of the rig's zone assigned to a small box at the origin, then reads the
    // commands this put on the device's queue. The rig must be held, as the zone comes from it.
    std::vector<SentLight> Sent() {
        const DdiId id = static_cast<CIGrIdObject*>(HandleGetObject(device, HandleKey("grdv")))->GetId();
        // Flushing and freeing the light slots first leaves the assignment below to start afresh,
        // so that the commands read afterwards are its own.
        GrDeviceFlush(device);
        GrLightReleaseSlots();
        GrBound bound;
        GrBoundFromBox(&bound, {-1, -1, -1}, {1, 1, 1});
        uint32_t mask = 0, used = 0;
        EXPECT_TRUE(GrLightAssignForItem(id, IGrLightZoneFromHandle(UiCharModelLightGetZone()), nullptr, bound, true,
                                         &mask, &used));
        std::vector<SentLight> lights;
        TArray<uint8_t>& queue = IGrDeviceFromId(id)->m_queue[2];
        // Commands differ in length, so the walk advances by the size each one states.
        for (uint32_t at = 0; at < queue.Count();) {
            auto* cmd = (const DdiCmd*)(queue.Ptr() + at);
            if (cmd->kind == DDI_CMD_SET_LIGHT) {
                DdiCmdSetLight l;
                // Copied only once the kind is known, so the larger struct is not read out of a
                // shorter command.
                memcpy(&l, cmd, sizeof(l));
                EXPECT_EQ(l.type, GR_LIGHT_DIRECTIONAL);
                lights.push_back({l.colorR, l.colorG, l.colorB, l.ambientR, l.ambientG, l.ambientB});
            }
            at += cmd->size;
        }
        // Emptied so that a later call does not read the same commands again.
        queue.SetCount(0);
        // Gives the test a fixed order. The cool light's red is 134 * 0.347 / 255, about 0.18, and
        // the warm one's about 0.32, so cool comes first, and halving both keeps it so.
        std::sort(lights.begin(), lights.end(), [](const SentLight& a, const SentLight& b) { return a.r < b.r; });
        return lights;
    }
    static void ExpectLight(const SentLight& l, const float rgb[3], float intensity, const float ambient[3],
                            float scale) {
        // With scale 0.5 the warm light's red is 255 * 0.323232 * 0.5 / 255, about 0.162. The
        // ambient colour below takes the scale but not the intensity.
        const float s = intensity * scale / 255;
        EXPECT_NEAR(l.r, rgb[0] * s, 1e-5);
        EXPECT_NEAR(l.g, rgb[1] * s, 1e-5);
        EXPECT_NEAR(l.b, rgb[2] * s, 1e-5);
        EXPECT_NEAR(l.ambientR, ambient[0] * scale / 255, 1e-5);
        EXPECT_NEAR(l.ambientG, ambient[1] * scale / 255, 1e-5);
        EXPECT_NEAR(l.ambientB, ambient[2] * scale / 255, 1e-5);
    }
};

TEST_F(UiCharModelLightTest, TheRigLivesWhileReferencedAndIsHalvedUnderTheLightingFlag) {
    const float cool[3] = {134, 164, 209}, warm[3] = {255, 205, 125};
    const float coolAmbient[3] = {112, 98, 98}, warmAmbient[3] = {0, 0, 0};
    for (float scale : {1.0f, 0.5f}) {
        // Set while no reference is held, so the rig is made under the flag. The test does not
        // cover a flag that changes under a living rig.
        ModelsSetLightingFlag(scale < 1);
        const uint32_t handles = HandleGetAllocCount();
        // Two references and one release leave a count of 1, which tells a counted rig from one
        // that the first release would close.
        UiCharModelLightAddRef();
        UiCharModelLightAddRef();
        UiCharModelLightRelease();
        ASSERT_TRUE(UiCharModelLightGetZone()) << "one reference keeps the rig";
        const std::vector<SentLight> sent = Sent();
        ASSERT_EQ(sent.size(), 2u);
        ExpectLight(sent[0], cool, 0.347f, coolAmbient, scale);
        ExpectLight(sent[1], warm, 0.323232f, warmAmbient, scale);
        UiCharModelLightRelease();
        EXPECT_FALSE(UiCharModelLightGetZone());
        EXPECT_EQ(HandleGetAllocCount(), handles) << "both lights and the zone closed";
    }
}

TEST_F(UiCharModelLightTest, ReleasesAndModelsWithoutAReferenceAreRefused) {
    // The count is 0 here, and it is unsigned: a plain decrement would wrap to a huge value and
    // keep the next rig alive for good.
    UiCharModelLightRelease();
    EXPECT_NE(Log().find("released without a reference"), std::string::npos);
    EXPECT_EQ(UiCharModelLightGetRefCount(), 0u);
    UiCharModelLightAddRef();
    EXPECT_EQ(UiCharModelLightGetRefCount(), 1u) << "the refused release left no debt";

    HModel model = Model({});
    CIModel* inst = IModelFromHandle(model);
    ASSERT_TRUE(inst && inst->m_grModel);
    UiCharModelLightModels(1, &inst->m_grModel);
    EXPECT_ASSERTION(UiCharModelLightModels(0, &inst->m_grModel), "count && models");
    UiCharModelLightRelease();
    // Drains the lines logged so far, so the text found below can only come from the call made
    // without a reference.
    Log();
    UiCharModelLightModels(1, &inst->m_grModel);
    EXPECT_NE(Log().find("nobody holds; refused"), std::string::npos);
}

// Through the program's links: the composite wears the hands' items and
// the model plays the main hand's pose.
TEST_F(UiCharModelTest, ProgramLinksDressTheCompositeAndPoseTheModel) {
    mdlwriter::Model body;
    const uint32_t bodyFile = 940200;
    const mdlwriter::Bytes bytes = mdlwriter::Build(body);
    // The composite is created from a file number, so the body has to be in the archive under that
    // number first.
    ASSERT_TRUE(TestArchiveStore(s_archive, bodyFile, bytes.data(), bytes.size()));
    HModel bodyModel = nullptr;
    float scale = 0;
    static const float s_origin[3] = {0, 0, 0};
    HComposite composite = CpsMonsterCreateFromFile(bodyFile, 0, s_origin, &bodyModel, &scale);
    ASSERT_TRUE(composite);
    // Handed to the fixture's list so that TearDown closes it; otherwise the count of live models
    // would not return to 0.
    if (bodyModel)
        models.push_back(bodyModel);
    HModel model = Model(Ids("bs"));

    // Calls made by SetSlot now reach the real composite and model code. The links are taken off
    // right after the one call, before an ASSERT can leave the test early.
    LinksSet<UiLinks>(&LinksProgram<UiLinks>());
    const uint32_t ids[UI_CHAR_MODEL_SLOTS] = {ONE_HANDER, SHIELD};
    EXPECT_TRUE(UiCharModelSetSlot(composite, 1, ids, nullptr, model, 0));
    LinksSet<UiLinks>(nullptr);
    EXPECT_EQ(CpsGetSlotItemId(composite, 0), ONE_HANDER);
    EXPECT_EQ(CpsGetSlotItemId(composite, 1), SHIELD);
    HandleClose(composite);
    const CIModel* inst = IModelFromHandle(model);
    ASSERT_TRUE(inst && inst->m_play.sequence);
    // Slot 1 changed, so the shield's 's' plays first and the one-hander's 'b' after it. The model
    // keeps just the last one played, which makes the order visible.
    EXPECT_EQ(inst->m_play.sequence->id, s_poseIds.at('b')) << "the main hand's pose last";
    EXPECT_EQ(inst->m_play.flags, (uint32_t)MODEL_PLAY_KEEP);
}

}  // namespace uicharmodel_test

namespace {

using uih::UiStartTest;

// The screens release the rig as they go; one still held when the
// interface ends is closed there, before the graphics core goes.
TEST_F(UiStartTest, TheInterfacesEndClosesALightRigStillHeld) {
    LogQueueReader* log = LogQueueOpen(0);
    ASSERT_EQ(Start(), 1);
    UiCharModelLightAddRef();
    ASSERT_TRUE(UiCharModelLightGetZone());
    // No release matches the reference taken above, so the count and zone checked below can only
    // have been cleared by the shutdown itself.
    Stop();
    EXPECT_EQ(UiCharModelLightGetRefCount(), 0u);
    EXPECT_FALSE(UiCharModelLightGetZone());
    EXPECT_NE(TestDrainLog(log).find("light rig was still held (1 references)"), std::string::npos);
    LogQueueClose(log);
}

}  // namespace
