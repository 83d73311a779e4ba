// Composites on the recording back end with models of the tests' model
// writer in an archive: items linked at their action points and scaled to
// the body, dyes and costumes over the equipment slots, and monster
// composites with their shared skin textures.
#include "gameharness.h"

#include "tests/model/cpswriter.h"

#include "../grcore/ddirecorder.h"
#include "../model/mdlwriter.h"
#include "probe/mdlprobe.h"

#include "engine/gr/grdevice.h"
#include "engine/model/mdlfile.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/composite/cpsbase.h"
#include "vx/composite/cpsdata.h"
#include "vx/const/tool/constcomposite.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace cps_composite_test {

using namespace game;
using namespace game::charmsg;

// SetUp stores it 72 units high with no file scale, the height at which linked items keep scale 1.
constexpr uint32_t BODY = 0x3000;        // a body with the four action points
// SetUp stores only n = 0 to 3, so a higher n, such as the + 9 used below, names a file the
// archive lacks.
constexpr uint32_t ITEM_MODEL = 0x3100;  // + n: item models
constexpr uint32_t SKIN = 0x3200;        // a 4 x 4 skin texture
// Added to a class index to form the definition that Monster() gives to both the character and the
// composite.
constexpr uint32_t MONSTER = 0x20000000;

// A composite of a profession whose slot operations are recorded.
class RecordingComposite : public CComposite {
public:
    // The record is borrowed, not owned: it must outlive the composite, since even a late hide
    // writes to it.
    RecordingComposite(HModel model, unsigned profession, Record* record)
        : CComposite(model), m_profession(profession), m_record(record) {}
    // The entry is written before the base class runs, so slot operations that the base makes
    // through these overrides come after their cause in the list. RefreshSlot and HideSlot keep
    // the same order.
    void ShowSlot(unsigned slot) override {
        m_record->Add("show " + std::to_string(slot));
        CComposite::ShowSlot(slot);
    }
    void RefreshSlot(unsigned slot) override {
        m_record->Add("refresh " + std::to_string(slot));
        CComposite::RefreshSlot(slot);
    }
    void HideSlot(unsigned slot) override {
        m_record->Add("hide " + std::to_string(slot));
        CComposite::HideSlot(slot);
    }
    // Counted from 1, while the costume tables are indexed from 0; the tests pass profession - 1
    // when they look up the expected models.
    unsigned Profession() override { return m_profession; }

private:
    unsigned m_profession;
    Record*  m_record;
};

// Gives each test its own archive, recording device and item records. The composite links are
// plain functions without a context argument, so they reach the running test through s_current. A
// test fills the records with Item(), wears them with CpsSetSlotItem and lets CpsPollPending link
// the models before it looks at them. It must close every composite and model handle it gets,
// because TearDown counts what is left.
class CpsTest : public GameTest {
protected:
    void SetUp() override {
        // The default archive is set on the default property context.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Named after the test, so that tests do not share stored models.
        archive = TestArchiveOpenDefault((L"cps-" + std::wstring(test.begin(), test.end()) + L".dat").c_str());
        ASSERT_TRUE(archive);
        GameTest::SetUp();
        recorder = new DdiRecorder;
        device = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(device);
        // Set before the links are installed, because each of the three link functions
        // dereferences it.
        s_current = this;
        // Static, so that the table's address stays valid after SetUp returns.
        static const CpsLinks s_links = {ItemGetData, MapLoaded, ConfigGetValue};
        LinksSet<CpsLinks>(&s_links);
        StoreModel(BODY, Body(72, 0));
        for (uint32_t n = 0; n < 4; ++n)
            StoreModel(ITEM_MODEL + n, mdlwriter::Model());
    }
    // Takes things down roughly in reverse. The composites go first, and the live model count is
    // checked before ModelDestroy, so a model handle that a test forgot to close fails here. The
    // recorder outlives the device, and the archive is closed last because it was opened before
    // the base SetUp.
    void TearDown() override {
        CpsShutdown();
        EXPECT_EQ(CpsGetCount(), 0u);
        EXPECT_EQ(CpsCacheGetCount(), 0u);
        LinksSet<CpsLinks>(nullptr);
        CpsDataClear();
        EXPECT_EQ(ModelGetLiveCount(), 0u);
        ModelDestroy();
        IMdlFileDeleteAll();
        HandleClose(device);
        delete recorder;
        s_current = nullptr;
        GameTest::TearDown();
        TestArchiveCloseDefault(archive);
    }

    // A body of the given height (its stored point 0) and file scale.
    static mdlwriter::Model Body(float top, float bottom, float attachScale = 0) {
        // An attachScale of 0 leaves the item scale to the body's height, which is top - bottom:
        // 110 and 10 make 100. Any other value is taken as the scale itself.
        mdlwriter::Model m;
        for (unsigned point = 0; point < CPS_ACTION_POINTS; ++point) {
            mdlwriter::AttachPoint p;
            // The same key function is used by Links(), so each action point of the composite has
            // a matching attach point in the file.
            p.key = CpsActionPointKey(point);
            m.skeleton.attachPoints.push_back(p);
        }
        mdlwriter::Cylinder c;
        c.top = top;
        c.bottom = bottom;
        m.skeleton.cylinders.push_back(c);
        m.skeleton.attachScale = attachScale;
        return m;
    }
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on and
    // fails later on the absent model.
    void StoreModel(uint32_t fileId, const mdlwriter::Model& model) {
        mdlwriter::Bytes bytes = mdlwriter::Build(model);
        HFile file = FileOpenStream(archive, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        HandleClose(file);
        IMdlFileDeleteAll();  // a file written again is read again
    }
    // Changes only the record that ItemGetData answers with. A composite already wearing the item
    // is not told; that takes CpsRefreshItem or another CpsSetSlotItem.
    void Item(uint32_t itemId, uint32_t fileId, uint32_t type, uint32_t color = 0) {
        items[itemId] = CpsSlotData{fileId, type, 0, color, 0, 0};
    }
    // The caller closes the returned handle. The model is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    HComposite Make(unsigned profession = CPS_PROFESSION_NONE, uint32_t body = BODY) {
        static const float s_origin[3] = {0, 0, 0};
        HModel model = ModelCreate(TestArchiveIdName(body).c_str(), s_origin, 0, nullptr);
        EXPECT_TRUE(model);
        return CpsCreateHandle(new RecordingComposite(model, profession, &record), "HCompositePlayer");
    }
    static CComposite* Obj(HComposite c) { return CpsFromHandle(c); }
    // The action point each linked model hangs from, by its link key.
    static std::string Links(HComposite c) {
        // Gives one character per action point, from point 0: "L" for a model linked at that
        // point's own key, "?" for one the composite holds but that is not linked there, "-" for
        // none. "-L--" is thus a single model at point 1.
        std::ostringstream s;
        for (unsigned point = 0; point < CPS_ACTION_POINTS; ++point) {
            HModel m = Obj(c)->m_linkModels[point];
            s << (m ? (MdlProbeIsLinkedAt(Obj(c)->m_model, CpsActionPointKey(point), m) ? "L" : "?") : "-");
        }
        return s.str();
    }

    // An unknown id returns false and leaves *data as it was.
    static bool ItemGetData(uint32_t itemId, CpsSlotData* data) {
        auto it = s_current->items.find(itemId);
        if (it == s_current->items.end())
            return false;
        *data = it->second;
        return true;
    }
    // The tests below all leave this false.
    static bool MapLoaded() { return s_current->mapLoaded; }
    // Every other setting gets the caller's own default, so a test controls this one value alone.
    static uint32_t ConfigGetValue(const char* name, uint32_t defaultValue) {
        return std::string(name) == "CostumeRefreshFix" ? s_current->costumeRefreshFix : defaultValue;
    }

    HArchive     archive = nullptr;
    DdiRecorder* recorder = nullptr;
    HGrDevice    device = nullptr;
    std::map<uint32_t, CpsSlotData> items;
    bool     mapLoaded = false;
    // Read through the link at each query, so a test can change it between two composites.
    uint32_t costumeRefreshFix = 1;
    static CpsTest* s_current;
};
CpsTest* CpsTest::s_current;

TEST_F(CpsTest, ItemsHangFromTheActionPointsOfTheirType) {
    HComposite c = Make();
    const struct {
        uint32_t    type;
        const char* links;
    } cases[] = {
        {2, "-L--"}, {42, "-L--"}, {5, "L---"}, {35, "L---"}, {16, "--L-"}, {24, "---L"}, {32, "LL--"}, {13, "----"},
    };
    // The same composite and item id serve all the cases, so each pass has to end with slot 0
    // empty again.
    for (const auto& k : cases) {
        Item(10, ITEM_MODEL, k.type);
        EXPECT_TRUE(CpsSetSlotItem(c, 0, 10, 0));
        // Setting the item only starts the work. The links are looked at after this poll, and the
        // count of 0 shows that one poll was enough.
        CpsPollPending();
        EXPECT_EQ(CpsGetPendingCount(), 0u);
        EXPECT_EQ(Links(c), k.links) << "type " << k.type;
        // Returns a handle of its own that must be closed. Type 13 hangs from no point, so it
        // gives null even though the slot holds the item.
        HModel slotModel = CpsGetSlotModel(c, 0);
        EXPECT_EQ(slotModel != nullptr, std::string(k.links) != "----") << "type " << k.type;
        if (slotModel)
            HandleClose(slotModel);
        // Hiding clears every point the slot held, "both" included.
        EXPECT_TRUE(CpsSetSlotItem(c, 0, 0, 0));
        CpsPollPending();
        EXPECT_EQ(Links(c), "----") << "type " << k.type;
        EXPECT_FALSE(CpsSetSlotItem(c, 0, 0, 0)) << "already empty";
    }

    // Two slots at one point: the later one takes it; a missing file leaves it empty.
    Item(10, ITEM_MODEL, 2);
    // Items 10 and 11 both want point 1, and slot 1 is set last. Item 12 would hang from point 0,
    // but its file was never stored: the slot keeps the item id and has no model.
    Item(11, ITEM_MODEL + 1, 2);
    Item(12, ITEM_MODEL + 9, 5);
    CpsSetSlotItem(c, 0, 10, 0);
    CpsSetSlotItem(c, 1, 11, 0);
    CpsSetSlotItem(c, 2, 12, 0);
    CpsPollPending();
    EXPECT_EQ(Links(c), "-L--");
    EXPECT_EQ(Obj(c)->m_linkSlot[1], 1u);
    EXPECT_EQ(CpsGetSlotItemId(c, 2), 12u);
    EXPECT_EQ(CpsGetSlotModel(c, 2), nullptr);
    EXPECT_EQ(CpsGetSlotClassFlags(c, 1), ModelGetFileFlags(Obj(c)->m_linkModels[1]));
    HandleClose(c);
}

// A linked item's scale: the body file's scale, else the body's height
// against 72 (inside 48 to 96 none), held to 0.8 to 1.2.
TEST_F(CpsTest, LinkedItemsScaleToTheBody) {
    // The height counts times the body's scale: 40 x 1 is under 48, and 40 / 72 = 0.56 is raised
    // to 0.8; 40 x 2 = 80 lies inside the range and gives 1; 70 x 1.5 = 105 gives 1.46, cut to
    // 1.2. A file scale is used as it is, past both limits: 1.5 and 0.5 come out unchanged.
    const struct {
        float top, bottom, fileScale, bodyScale, expected;
    } cases[] = {
        {60, 0, 0, 1, 1.0f},  {96, 0, 0, 1, 1.0f},    {48, 0, 0, 1, 1.0f},    {110, 10, 0, 1, 1.2f},
        {40, 0, 0, 1, 0.8f},  {40, 0, 0, 2, 1.0f},    {80, 0, 0, 0.5f, 0.8f}, {70, 0, 0, 1.5f, 1.2f},
        {36, 0, 0, 2.5f, 1.0f}, {72, 0, 1.5f, 1, 1.5f}, {30, 0, 0.5f, 1, 0.5f},
    };
    Item(10, ITEM_MODEL, 2);
    for (const auto& k : cases) {
        // The same file is rewritten for every case; StoreModel drops the loaded copy, so the next
        // Make reads the new body.
        StoreModel(BODY + 1, Body(k.top, k.bottom, k.fileScale));
        HComposite c = Make(CPS_PROFESSION_NONE, BODY + 1);
        // Set before the item is linked, because the expected scale depends on the body's scaled
        // height.
        ModelSetScale(Obj(c)->m_model, k.bodyScale);
        CpsSetSlotItem(c, 0, 10, 0);
        CpsPollPending();
        HModel linked = CpsGetSlotModel(c, 0);
        ASSERT_TRUE(linked);
        EXPECT_FLOAT_EQ(ModelGetScale(linked), k.expected) << k.top << " " << k.bottom << " x" << k.bodyScale;
        HandleClose(linked);
        HandleClose(c);
    }
}

TEST_F(CpsTest, DyesRefreshTheLookAndItemsShowTheirCurrentRecord) {
    HComposite c = Make();
    // Colour 3 is the item's own, which the slot shows whenever the dye argument is 0.
    Item(10, ITEM_MODEL, 2, 3);
    CpsSetSlotItem(c, 0, 10, 0);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"show 0"}));
    EXPECT_FALSE(CpsSetSlotItem(c, 0, 10, 0)) << "nothing changed";
    // The dye overrides the item's colour and sets the dyed flag. As the item stays the same, the
    // slot is refreshed instead of hidden and shown.
    EXPECT_TRUE(CpsSetSlotItem(c, 0, 10, 7));
    EXPECT_EQ(Obj(c)->m_slotItemData[0].color, 7u);
    EXPECT_EQ(Obj(c)->m_slotItemData[0].flags, CPS_SLOT_FLAG_DYED);
    EXPECT_FALSE(CpsSetSlotItem(c, 0, 10, 7));
    EXPECT_TRUE(CpsSetSlotItem(c, 0, 10, 0)) << "the dye taken off";
    EXPECT_EQ(Obj(c)->m_slotItemData[0].color, 3u);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"refresh 0", "refresh 0"}));
    CpsPollPending();

    // Another item in the slot hides the first and shows the second.
    Item(11, ITEM_MODEL + 1, 2);
    CpsSetSlotItem(c, 0, 11, 0);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"hide 0", "show 0"}));

    // A changed record reaches every composite wearing the item.
    HComposite d = Make();
    // Worn in slot 1 here and slot 0 on the first composite, so the recorded slot number tells
    // which composite was refreshed.
    CpsSetSlotItem(d, 1, 11, 0);
    record.Take();
    // Nothing happens until CpsRefreshItem is called: the composites hold copies of the record in
    // m_slotItemData.
    items[11].color = 9;
    CpsRefreshItem(11);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"refresh 0", "refresh 1"}));
    EXPECT_EQ(Obj(c)->m_slotItemData[0].color, 9u);
    EXPECT_EQ(Obj(d)->m_slotItemData[1].color, 9u);
    CpsPollPending();
    HandleClose(c);
    HandleClose(d);
}

// A linked item with a colour but no armour texture is shown plain, logged.
TEST_F(CpsTest, AColouredItemWithoutArmourTextureIsLogged) {
    HComposite c = Make();
    Item(10, ITEM_MODEL, 2, 3);
    CpsSetSlotItem(c, 0, 10, 0);
    // Discards what was logged so far, so the message found below comes from the poll.
    Log();
    CpsPollPending();
    // 3100 is ITEM_MODEL in hexadecimal. The search text has to match the message exactly, spacing
    // included.
    EXPECT_NE(Log().find("Linked item specifies a custom color but uses a model file 3100that does not define"),
              std::string::npos);
    EXPECT_EQ(Links(c), "-L--");
    HandleClose(c);
}

TEST_F(CpsTest, ACostumeBodyReplacesTheArmourAndComesOffAgain) {
    const unsigned profession = 3, p = profession - 1;
    // Set 1, part 3, for profession index 0, though the wearer's index is 2. The item's file only
    // identifies the costume set; the parts shown are then looked up for the wearer.
    const uint32_t costumeBody = ConstCostumeGetBodyPart(1, 3, 0);
    ASSERT_TRUE(costumeBody);
    // Checks the test's premise that this model leads back to set 1.
    ASSERT_EQ(ConstCostumeFindBody(costumeBody, 0), 1u);
    HComposite c = Make(profession);
    // Armour pieces 2, 3, 5, 6 (colours 20 +), a helmet, and the costume (colour 40).
    for (unsigned slot : {2u, 3u, 5u, 6u, 4u}) {
        // A colour per slot, such as 22 for slot 2, shows later that each piece got its own colour
        // back and not a neighbour's.
        Item(100 + slot, ITEM_MODEL + 1, 13, 20 + slot);
        CpsSetSlotItem(c, slot, 100 + slot, 0);
    }
    record.Take();
    Item(700, costumeBody, 13, 40);
    CpsSetSlotItem(c, 7, 700, 0);
    // The armour pieces change their model file, so each is hidden and shown again, in this fixed
    // order after the costume's own slot. Slot 4 does not appear.
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"show 7", "hide 5", "show 5", "hide 3", "show 3", "hide 6",
                                                       "show 6", "hide 2", "show 2"}));
    const struct {
        unsigned slot, part;
    } parts[] = {{2, 3}, {3, 1}, {5, 0}, {6, 2}};
    // Slot 2 takes part 3 in the costume's colour 40 in place of its own 22, while its item id
    // stays 102. That kept id is what lets the piece return when the costume comes off.
    for (const auto& k : parts) {
        const CpsSlotData& data = Obj(c)->m_slotItemData[k.slot];
        EXPECT_EQ(data.fileId, ConstCostumeGetBodyPart(1, k.part, p)) << k.slot;
        EXPECT_EQ(data.color, 40u) << k.slot;
        EXPECT_EQ(data.flags & CPS_SLOT_FLAG_COSTUME, CPS_SLOT_FLAG_COSTUME) << k.slot;
        EXPECT_EQ(CpsGetSlotItemId(c, k.slot), 100 + k.slot) << "the item stays";
    }
    EXPECT_EQ(Obj(c)->m_slotItemData[4].fileId, ITEM_MODEL + 1) << "the helmet is no costume part";
    EXPECT_EQ(Obj(c)->m_slotItemData[7].flags & CPS_SLOT_FLAG_COSTUME, CPS_SLOT_FLAG_COSTUME);

    CpsSetSlotItem(c, 7, 0, 0);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"hide 7", "hide 5", "show 5", "hide 3", "show 3", "hide 6",
                                                       "show 6", "hide 2", "show 2"}));
    // All traces of the costume must be gone: slot 2 is back at file 0x3101, colour 22 and no
    // flags.
    for (const auto& k : parts) {
        const CpsSlotData& data = Obj(c)->m_slotItemData[k.slot];
        EXPECT_EQ(data.fileId, ITEM_MODEL + 1) << k.slot;
        EXPECT_EQ(data.color, 20 + k.slot) << k.slot;
        EXPECT_EQ(data.flags, 0u) << k.slot;
    }
    CpsPollPending();
    HandleClose(c);
}

// A costume hat replaces the helmet; a body change shows the helmet again
// only while "CostumeRefreshFix" is on.
TEST_F(CpsTest, CostumeHatAndTheRefreshFix) {
    const unsigned profession = 5;
    uint32_t hatModel = 0;
    unsigned hatSet = 0;
    for (unsigned set = 1; set <= COSTUME_HAT_COUNT && !hatModel; ++set) {
        uint32_t model = ConstCostumeGetHatModel(set, 0);
        // A set is taken only if its model leads back to the same set. With a model shared by
        // several sets, the composite could find another set and the expected hat would be wrong.
        if (model && ConstCostumeFindHat(model, 0) == set)
            hatModel = model, hatSet = set;
    }
    ASSERT_TRUE(hatModel);
    const uint32_t costumeBody = ConstCostumeGetBodyPart(1, 3, 0);
    for (uint32_t fix : {1u, 0u}) {
        costumeRefreshFix = fix;
        HComposite c = Make(profession);
        Item(104, ITEM_MODEL + 1, 13, 24);
        Item(800, hatModel, 13, 50);
        Item(700, costumeBody, 13, 40);
        CpsSetSlotItem(c, 4, 104, 0);
        CpsSetSlotItem(c, 8, 800, 0);
        // The helmet slot shows the hat in the model for the wearer's own profession, index 4, and
        // in the hat's colour 50 instead of the helmet's 24.
        EXPECT_EQ(Obj(c)->m_slotItemData[4].fileId, ConstCostumeGetHatModel(hatSet, profession - 1));
        EXPECT_EQ(Obj(c)->m_slotItemData[4].color, 50u);
        record.Take();
        // Only the body costume changes here, so a "show 4" among the calls can come only from the
        // refresh that the setting controls.
        CpsSetSlotItem(c, 7, 700, 0);
        std::vector<std::string> calls = record.Take();
        bool helmetAgain = std::find(calls.begin(), calls.end(), "show 4") != calls.end();
        EXPECT_EQ(helmetAgain, fix != 0) << "fix " << fix;
        // Taking the hat off restores the helmet's file and colour under either setting.
        CpsSetSlotItem(c, 8, 0, 0);
        EXPECT_EQ(Obj(c)->m_slotItemData[4].fileId, ITEM_MODEL + 1);
        EXPECT_EQ(Obj(c)->m_slotItemData[4].color, 24u);
        HandleClose(c);
    }
}

// ---- Monster composites -----------------------------------------------------------

class CpsMonsterTest : public CpsTest {
protected:
    void SetUp() override {
        // Must come first, as it opens the archive that the skin is stored in.
        CpsTest::SetUp();
        // A 4 x 4 32-bit image, every pixel a mid green.
        std::vector<uint8_t> tga(18 + 64, 0);
        // The buffer is the 18-byte TGA header and 4 x 4 pixels of 4 bytes. Type 2 is uncompressed
        // true colour, and bytes 12 and 14 are the low bytes of width and height.
        tga[2] = 2;
        tga[12] = 4;
        tga[14] = 4;
        for (size_t p = 18; p < tga.size(); p += 4)
            tga[p + 1] = 0x80, tga[p + 3] = 0xFF;
        // 32 bits per pixel, of which 8 are alpha; the pixels are stored as blue, green, red,
        // alpha.
        tga[16] = 32;
        tga[17] = 8;
        ASSERT_TRUE(TestArchiveStore(archive, SKIN, tga.data(), tga.size()));
    }
    // Returns 0 for a model without a texture; otherwise the first pixel is enough, since the
    // whole skin has one colour.
    static uint32_t Pixel(HModel model) {
        HGrTexture texture = nullptr;
        ModelGetTexture(model, 0, &texture, nullptr);
        if (!texture)
            return 0;
        uint32_t pixel = GrProbeFirstPixel(texture);
        HandleClose(texture);
        return pixel;
    }
    // The class must have been sent with MonsterClass before this is called. The caller closes
    // both the composite and the model it gets back.
    HComposite Monster(AgentId agent, uint32_t classIndex, HModel* model, float* scale) {
        static const float s_origin[3] = {0, 0, 0};
        CreateCharacter(agent, MONSTER + classIndex);
        return CpsMonsterCreate(agent, MONSTER + classIndex, s_origin, model, scale);
    }
};

TEST_F(CpsMonsterTest, ScalePercentFromTheScaleWord) {
    // The top byte of the third word is the scale in percent: 0x64 is 100 and gives 1.0, 0x96 is
    // 150 and gives 1.5. A 0 counts as unset and also gives 1.0.
    Send(MonsterClass(1, {BODY, 0, 0x64000000, 0, 0}, 1, 10, L""));
    Send(MonsterClass(2, {BODY, 0, 0x96000000, 0, 0}, 1, 10, L""));
    Send(MonsterClass(3, {BODY, 0, 0, 0, 0}, 1, 10, L""));
    const struct {
        uint32_t classIndex;
        float    scale;
    } cases[] = {{1, 1.0f}, {2, 1.5f}, {3, 1.0f}};
    AgentId agent = 30;
    for (const auto& k : cases) {
        HModel model = nullptr;
        float scale = 0;
        HComposite c = Monster(agent++, k.classIndex, &model, &scale);
        ASSERT_TRUE(c && model);
        EXPECT_FLOAT_EQ(scale, k.scale) << k.classIndex;
        EXPECT_FLOAT_EQ(ModelGetScale(model), k.scale) << k.classIndex;
        HandleClose(model);
        HandleClose(c);
    }
    // A file's monster reports 1.0; a class without a model file makes none.
    HModel model = nullptr;
    float scale = 0;
    static const float s_origin[3] = {0, 0, 0};
    HComposite c = CpsMonsterCreateFromFile(BODY, 0, s_origin, &model, &scale);
    ASSERT_TRUE(c && model);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    HandleClose(model);
    HandleClose(c);
    Send(MonsterClass(4, {0, 0, 0x64000000, 0, 0}, 1, 10, L""));
    // The model variable still holds the handle closed above, so the null check shows that the
    // failed call overwrites it.
    EXPECT_EQ(Monster(40, 4, &model, &scale), nullptr);
    EXPECT_EQ(model, nullptr);
}

TEST_F(CpsMonsterTest, ATintedClassSharesOneSkinTintedOnce) {
    // The low three bytes of the word are the tint, beside the scale of 100 percent in the top
    // byte. Class 6 has the same skin and scale but no tint.
    Send(MonsterClass(5, {BODY, SKIN, 0x64000000 | 0x00F0140A, 0, 0}, 1, 10, L""));
    Send(MonsterClass(6, {BODY, SKIN, 0x64000000, 0, 0}, 1, 10, L""));
    HModel first = nullptr, second = nullptr, plain = nullptr;
    float scale = 0;
    HComposite a = Monster(30, 5, &first, &scale);
    ASSERT_TRUE(a && first);
    EXPECT_EQ(CpsCacheGetCount(), 1u);
    // Read before the second monster exists; tinting the shared texture again would change the
    // pixel and fail the comparison below.
    const uint32_t tinted = Pixel(first);
    HComposite b = Monster(31, 5, &second, &scale);
    ASSERT_TRUE(b && second);
    EXPECT_EQ(CpsCacheGetCount(), 1u);
    HComposite c = Monster(32, 6, &plain, &scale);
    // Both classes name the same skin file, yet they get separate entries, so the tint of one
    // cannot show on the other.
    EXPECT_EQ(CpsCacheGetCount(), 2u) << "an untinted class with a skin file is cached too";
    EXPECT_EQ(Pixel(second), tinted) << "not tinted a second time";
    const uint32_t green = Pixel(plain);
    // The mask keeps red and blue and leaves out green and alpha: the untinted skin must still be
    // pure green after its tinted twin was made.
    EXPECT_EQ(green & 0xFF00FF, 0u) << std::hex << green;
    EXPECT_NE(tinted, green) << "tinted";
    for (HModel m : {first, second, plain})
        HandleClose(m);
    HandleClose(a);
    HandleClose(b);
    // The tinted entry stays although both of its composites are closed. Entries are not dropped
    // one by one but together, when no composite is left.
    EXPECT_EQ(CpsCacheGetCount(), 2u);
    HandleClose(c);
    EXPECT_EQ(CpsCacheGetCount(), 0u) << "emptied with the last composite";
}

}  // namespace cps_composite_test
