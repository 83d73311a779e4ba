// Player composites on the recording back end: a composite data file of the
// tests' writer with three race sets, a skeleton of the model writer, and
// texture files in DXT written here.  The parts chosen per appearance word,
// hostile words, worn parts and show masks, the texture cache's entries and
// placeholders, and texture composition against a decode and placement
// written in the test.
#include "gameharness.h"

#include "tests/model/cpswriter.h"

#include "../grcore/ddirecorder.h"
#include "../model/mdlwriter.h"
#include "probe/mdlprobe.h"

#include "base/rtl/prop.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/map/mapint.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsdata.h"
#include "vx/composite/cpsplayer.h"

#include <sstream>

// The character tables' choice counts (their header and the appearance
// word's both name the slot count).
unsigned ConstCharGetAppearanceCount(unsigned appearance, unsigned chapter, unsigned profession, unsigned sex);

namespace cps_player_test {

using cpswriter::MakeRecord;

constexpr unsigned PROF = 2;          // the profession the data dresses
constexpr uint32_t SKELETON = 0x3000; // geometry file of the skeleton part
constexpr uint32_t GEO = 0x4000;      // + composite id: a part's sex-0 geometry, + 0x800 sex 1
constexpr uint32_t TEX = 0x6000;      // texture files (twins at + 1)

// Composite ids.
enum : uint32_t {
    ID_SKELETON = 1,
    ID_FACE0 = 100,    // + 10 * race + n: sex-0 faces
    ID_FACE1 = 200,    // sex-1 faces
    ID_HAIR0 = 300,
    ID_HAIR1 = 400,
    ID_BODY = 500,     // + type 3 to 6
    ID_CHEST = 600,    // an item of type 15 (component 3) with geometry
    ID_GLOVES = 601,   // an overlay item of type 16 (component 4)
    ID_OTHER = 602,    // a chest of another profession
    ID_DEV = 603,      // a DEV-flagged chest
    ID_TEXTURED = 604, // a chest of type 15 whose armour texture is TEX
    ID_SHARED = 605,   // a chest with a geometry of its own for both sexes
    ID_SEX1ONLY = 606, // a chest with sex-1 geometry only
    ID_NOGEO = 607,    // a chest without geometry
    ID_NOSKEL = 608,   // a chest of a profession without skeletons
    ID_BADPROF = 609,  // a chest of profession 15, beyond the tables
    ID_EMBLEM = 700,   // type 9, race 0 only
    ID_COSTUME = 2801, // the costume body that hides the head
    ID_COUNT = 2802,
};

uint32_t Word(unsigned face, unsigned hair, unsigned race, unsigned sex, unsigned profession = PROF,
              unsigned height = 0) {
    uint32_t w = 0;
    w = CharDataAppearanceReplace(w, 0, face);
    w = CharDataAppearanceReplace(w, 2, hair);
    w = CharDataAppearanceReplace(w, 3, profession);
    w = CharDataAppearanceReplace(w, 4, race);
    w = CharDataAppearanceReplace(w, 5, height);
    w = CharDataAppearanceReplace(w, 6, sex);
    return w;
}

// A DXT1 or DXT5 image of solid 4 x 4 blocks: colour (565) and alpha by block.
struct BlockImage {
    GrFormat format;
    uint32_t width, height;
    std::vector<uint16_t> color;  // per block
    std::vector<uint8_t>  alpha;  // per block (DXT5)
};

std::vector<uint8_t> EncodeDds(const BlockImage& image) {
    const Coord2u dims = {image.width, image.height};
    uint8_t** bits = GrImageAlloc(image.format, dims, 1, nullptr);
    EXPECT_TRUE(bits);
    const uint32_t bw = image.width / 4, bh = image.height / 4;
    const uint32_t blockBytes = image.format == GR_FORMAT_DXT1 ? 8 : 16;
    for (uint32_t b = 0; b < bw * bh; ++b) {
        uint8_t* p = bits[0] + (size_t)b * blockBytes;
        memset(p, 0, blockBytes);
        if (image.format == GR_FORMAT_DXT5) {
            p[0] = p[1] = image.alpha[b];
            p += 8;
        }
        p[0] = p[2] = (uint8_t)image.color[b];
        p[1] = p[3] = (uint8_t)(image.color[b] >> 8);
    }
    GrImageBytes out;
    EXPECT_TRUE(GrImageEncodeByName("dds", bits, nullptr, image.format, dims, 1, &out));
    GrImageFree(bits);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// The test's own decode of a solid block: 565 widened by bit replication.
uint32_t Argb(uint16_t c, uint8_t alpha) {
    uint32_t r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
    r = r << 3 | r >> 2;
    g = g << 2 | g >> 4;
    b = b << 3 | b >> 2;
    return (uint32_t)alpha << 24 | r << 16 | g << 8 | b;
}

class CpsPlayerTest : public game::GameTest {
protected:
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        archive = TestArchiveOpenDefault((L"cpsp-" + std::wstring(test.begin(), test.end()) + L".dat").c_str());
        ASSERT_TRUE(archive);
        GameTest::SetUp();
        recorder = new DdiRecorder;
        device = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(device);
        mdlwriter::Model skeleton;
        skeleton.hasGeometry = false;
        skeleton.texturePaths.clear();
        skeleton.skeleton.headerFlags = 1;  // made for composition
        StoreModel(SKELETON, skeleton);
        BuildData();
    }
    void TearDown() override {
        CpsShutdown();
        EXPECT_EQ(CpsGetCount(), 0u);
        EXPECT_EQ(CpsTextureCacheGetCount(), 0u);
        CpsDataClear();
        EXPECT_EQ(ModelGetLiveCount(), 0u);
        ModelDestroy();
        IMdlFileDeleteAll();
        HandleClose(device);
        delete recorder;
        GameTest::TearDown();
        TestArchiveCloseDefault(archive);
    }

    void StoreModel(uint32_t fileId, const mdlwriter::Model& model) {
        mdlwriter::Bytes bytes = mdlwriter::Build(model);
        HFile file = FileOpenStream(archive, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        HandleClose(file);
    }
    void Store(uint32_t fileId, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(TestArchiveStore(archive, fileId, bytes.data(), bytes.size()));
    }

    static cpswriter::Record Part(unsigned type, uint32_t id, unsigned profession = PROF, uint32_t flags = 0) {
        return MakeRecord(type, profession, {{0, GEO + id}, {5, GEO + 0x800 + id}}, flags);
    }
    // Race sets 0 to 2 of profession PROF: only race 2 has sex-1 faces (an
    // empty list of race 1 would fall back to the home race 0).
    void BuildData() {
        file = cpswriter::File();
        file.races = 3;
        file.records.resize(ID_COUNT);
        file.records[ID_SKELETON] = MakeRecord(1, PROF, {{0, SKELETON}, {5, SKELETON}});
        for (unsigned race = 0; race < 3; ++race) {
            file.List(race, PROF, 1) = {ID_SKELETON};
            for (unsigned n = 0; n < 3; ++n)
                Add(race, 11, ID_FACE0 + 10 * race + n);
            for (unsigned n = 0; n < (race == 2 ? 2u : 0u); ++n)
                Add(race, 10, ID_FACE1 + 10 * race + n);
            for (unsigned n = 0; n < 2; ++n) {
                Add(race, 13, ID_HAIR0 + 10 * race + n);
                Add(race, 12, ID_HAIR1 + 10 * race + n);
            }
            for (unsigned type = 3; type <= 6; ++type)
                Add(race, type, ID_BODY + type);
        }
        file.records[ID_CHEST] = Part(15, ID_CHEST);
        file.records[ID_GLOVES] = Part(16, ID_GLOVES, PROF, CPS_HEADER_OVERLAY);
        file.records[ID_OTHER] = Part(15, ID_OTHER, PROF + 1);
        file.records[ID_DEV] = Part(15, ID_DEV, PROF, CPS_HEADER_DEV);
        file.records[ID_TEXTURED] = MakeRecord(15, PROF, {{0, GEO + ID_TEXTURED}, {1, TEX}});
        file.records[ID_COSTUME] = Part(17, ID_COSTUME);
        file.records[ID_SHARED] = MakeRecord(15, PROF, {{10, GEO + ID_SHARED}});
        file.records[ID_SEX1ONLY] = MakeRecord(15, PROF, {{5, GEO + 0x800 + ID_SEX1ONLY}});
        file.records[ID_NOGEO] = MakeRecord(15, PROF, {{1, TEX}});
        file.records[ID_NOSKEL] = Part(15, ID_NOSKEL, 7);
        file.records[ID_BADPROF] = Part(15, ID_BADPROF, 15);
        Load();
    }
    void Add(unsigned race, unsigned type, uint32_t id) {
        file.List(race, PROF, type).push_back((uint16_t)id);
        file.records[id] = Part(type, id);
    }
    void Load() {
        std::vector<uint8_t> bytes = file.Build();
        ASSERT_TRUE(CpsDataParse(bytes.data(), (uint32_t)bytes.size()));
    }

    HComposite Create(uint32_t word, float* scale = nullptr, unsigned resolution = 0) {
        static const float s_origin[3] = {0, 0, 0};
        HModel model = nullptr;
        HComposite c = CpsPlayerCreate(0, resolution, word, s_origin, &model, scale);
        EXPECT_EQ(c != nullptr, model != nullptr);
        if (model)
            HandleClose(model);
        return c;
    }
    static CICompositePlayer* P(HComposite c) { return CpsPlayerFromHandle(c); }
    // The geometry of the last build as composite ids (sex-1 files marked).
    static std::string Parts(HComposite c) {
        std::ostringstream s;
        CICompositePlayer* p = P(c);
        for (unsigned i = 0; i < p->m_geometryCount; ++i) {
            uint32_t f = p->m_geometry[i];
            s << (i ? " " : "") << (f >= GEO + 0x800 ? f - GEO - 0x800 : f - GEO) << (f >= GEO + 0x800 ? "'" : "");
        }
        return s.str();
    }

    HArchive         archive = nullptr;
    DdiRecorder*     recorder = nullptr;
    HGrDevice        device = nullptr;
    cpswriter::File  file;
};

TEST_F(CpsPlayerTest, PartsChosenByTheAppearanceWord) {
    const unsigned c0 = ConstCharGetAppearanceCount(0, 0, PROF, 0);
    const unsigned c1 = ConstCharGetAppearanceCount(0, 1, PROF, 0);
    ASSERT_GT(c0, 1u);
    ASSERT_GT(c1, 1u);
    // A face value past the three chapters picks from the composite's race.
    const unsigned beyond = c0 + c1 + ConstCharGetAppearanceCount(0, 2, PROF, 0);
    ASSERT_LE(beyond, 31u);
    const std::string beyondParts = std::to_string(120 + beyond % 3) + " 300 503 505 506 504";
    const struct {
        const char* name;
        uint32_t    word;
        unsigned    race, sex;
        const char* parts;  // face hair body(3 5 6 4), "'" the sex-1 files; the
                            // faces of an empty race set come from the own race
    } cases[] = {
        {"first face of race 0", Word(0, 0, 0, 0), 0, 0, "100 300 503 505 506 504"},
        {"face value in chapter 1", Word(c0 + 1, 0, 0, 0), 0, 0, "111 300 503 505 506 504"},
        {"beyond the chapters: own race", Word(beyond, 0, 2, 0), 2, 0, beyondParts.c_str()},
        {"sex 1 of race 2", Word(1, 0, 2, 1), 2, 1, "221' 400' 503' 505' 506' 504'"},
        {"race 1 lacks sex-1 faces: race 2", Word(0, 0, 1, 1), 2, 1, "220' 400' 503' 505' 506' 504'"},
        {"race 0 lacks them too", Word(1, 1, 0, 1), 2, 1, "221' 401' 503' 505' 506' 504'"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Log();
        HComposite c = Create(k.word);
        ASSERT_TRUE(c);
        EXPECT_EQ(P(c)->m_race, k.race);
        EXPECT_EQ(P(c)->m_sex, k.sex);
        CpsPollPending();
        EXPECT_EQ(CpsGetPendingCount(), 0u);
        EXPECT_EQ(Parts(c), k.parts);
        const bool substituted = Log().find("Substituting") != std::string::npos;
        EXPECT_EQ(substituted, k.race != CharDataAppearanceDecode(4, k.word));
        HandleClose(c);
    }
}

// Words whose race or profession lies beyond the tables, whose lists are
// empty in the race set they point at, or data with no body at all: a body
// or a clean refusal, never a search without end or a division by zero.
TEST_F(CpsPlayerTest, HostileAppearanceWords) {
    const struct {
        const char* name;
        uint32_t    word;
        unsigned    race, sex, profession;
    } cases[] = {
        {"race 3", Word(0, 0, 3, 0), 0, 0, PROF},
        {"profession 15", Word(0, 0, 0, 0, 15), 0, 0, PROF},
        {"profession without parts", Word(0, 0, 2, 1, 7), 2, 1, PROF},
        {"every bit set", 0xFFFFFFFFu, 2, 1, PROF},
        {"profession 0", Word(5, 9, 1, 0, 0), 1, 0, PROF},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        float scale = 0;
        HComposite c = Create(k.word, &scale);
        ASSERT_TRUE(c);
        EXPECT_EQ(P(c)->m_race, k.race);
        EXPECT_EQ(P(c)->m_sex, k.sex);
        EXPECT_EQ(P(c)->m_profession, k.profession);
        EXPECT_GT(scale, 0.8f);
        EXPECT_LT(scale, 1.2f);
        CpsPollPending();
        EXPECT_EQ(P(c)->m_geometryCount, 6u);
        HandleClose(c);
    }

    // A race set with empty face and hair lists the word points into: the
    // composite's own race gives them.
    for (unsigned race = 0; race < 2; ++race) {
        file.List(race, PROF, 11).clear();
        file.List(race, PROF, 13).clear();
    }
    Load();
    HComposite c = Create(Word(0, 0, 2, 0));
    ASSERT_TRUE(c);
    CpsPollPending();
    EXPECT_EQ(Parts(c), "120 320 503 505 506 504");
    HandleClose(c);

    // No body anywhere: refused with one line, no model.
    file = cpswriter::File();
    file.races = 3;
    file.records.resize(2);
    Load();
    Log();
    EXPECT_EQ(Create(Word(0, 0, 0, 0)), nullptr);
    EXPECT_NE(Log().find("Failed to find any composite assets"), std::string::npos);
    EXPECT_EQ(CpsGetCount(), 0u);
}

// Height -8 is the low end of the profession's range, 7 the high end;
// sex 1 is 0.06 lower.
TEST_F(CpsPlayerTest, HeightScalesWithinTheProfessionsRange) {
    const struct {
        unsigned profession, sex, height;
        float    scale;
    } cases[] = {
        {PROF, 0, 8, 0.92f}, {PROF, 0, 7, 1.08f}, {PROF, 1, 8, 0.86f}, {PROF, 1, 7, 1.02f}, {3, 0, 8, 0.87f},
        {1, 0, 7, 1.13f},    {PROF, 0, 0, 0.92f + 8 * 0.16f / 15},
    };
    for (const auto& k : cases) {
        EXPECT_NEAR(CpsPlayerGetScale(Word(0, 0, 0, k.sex, k.profession, k.height), k.sex, k.profession), k.scale,
                    1e-5f)
            << k.profession << " " << k.sex << " " << k.height;
    }
}

TEST_F(CpsPlayerTest, WornPartsReplaceOrOverlayTheBody) {
    HComposite c = Create(Word(0, 0, 0, 0));
    ASSERT_TRUE(c);
    CpsPollPending();
    CpsPlayerSetItem(c, ID_CHEST, 0, 0);
    CpsPlayerSetItem(c, ID_GLOVES, 0, 0);
    CpsPollPending();
    // The chest (component 3) replaces the body's; the overlay gloves
    // (component 4) are drawn with it.
    EXPECT_EQ(Parts(c), "100 300 600 505 601 506 504");
    EXPECT_EQ(P(c)->m_componentClassIndex[3], 2u);
    EXPECT_EQ(P(c)->m_componentClassIndex[4], 4u);
    EXPECT_EQ(P(c)->m_componentClassIndex[0], CPS_CLASS_INDEX_NONE);

    Log();
    CpsPlayerSetItem(c, ID_OTHER, 0, 0);
    CpsPlayerSetItem(c, ID_DEV, 0, 0);
    CpsPlayerSetItem(c, ID_FACE0, 0, 0);
    std::string log = Log();
    EXPECT_NE(log.find("Composite item 602 is not compatible with character profession 2"), std::string::npos);
    EXPECT_NE(log.find("Composite item 603 marked with DEV flag"), std::string::npos);
    EXPECT_NE(log.find("Composite id 100 is not an item"), std::string::npos);
    EXPECT_EQ(P(c)->m_componentItem[3].m_id, (uint32_t)ID_CHEST);

    // Masks: hiding the worn chest shows the body's again.
    CpsPlayerSetShowMasks(c, 0, 0, 0, 1u << 3);
    CpsPollPending();
    EXPECT_EQ(Parts(c), "100 300 503 505 601 506 504");
    CpsPlayerReload(c);
    CpsPollPending();
    EXPECT_EQ(Parts(c), "100 300 503 505 506 504");
    HandleClose(c);
}

// Costume body 2801 hides face, component 1 and hair from both masks while
// worn, through the equipment slots.
TEST_F(CpsPlayerTest, CostumeBodyHidesTheHead) {
    static std::map<uint32_t, CpsSlotData> s_items;
    s_items[70] = CpsSlotData{ID_COSTUME, 13, 0, 0, 0, CPS_ITEM_FLAG_COMPOSITE};
    static const CpsLinks s_links = {[](uint32_t id, CpsSlotData* d) {
                                         auto it = s_items.find(id);
                                         if (it == s_items.end())
                                             return false;
                                         *d = it->second;
                                         return true;
                                     },
                                     [] { return false; }, [](const char*, uint32_t v) { return v; }};
    LinksSet<CpsLinks>(&s_links);
    HComposite c = Create(Word(0, 0, 0, 0));
    ASSERT_TRUE(c);
    CpsPollPending();
    CpsSetSlotItem(c, 7, 70, 0);
    CpsPollPending();
    EXPECT_EQ(P(c)->m_baseShow & 7, 0);
    EXPECT_EQ(P(c)->m_itemShow & 7, 0);
    EXPECT_EQ(Parts(c), "503 505 506 504");
    CpsSetSlotItem(c, 7, 0, 0);
    CpsPollPending();
    EXPECT_EQ(P(c)->m_baseShow & 7, 7);
    EXPECT_EQ(Parts(c), "100 300 503 505 506 504");

    // The summary lists the composite parts of slots 4, 2, 6, 3, 5 in order.
    s_items[71] = CpsSlotData{ID_CHEST, 13, 0, 5, 0, CPS_ITEM_FLAG_COMPOSITE | 0x20000000};
    s_items[72] = CpsSlotData{ID_GLOVES, 13, 9, 0, 0, CPS_ITEM_FLAG_COMPOSITE | 0x20000000};
    s_items[73] = CpsSlotData{0x3100, 2, 0, 0, 0, 0};
    CpsSetSlotItem(c, 3, 71, 0);
    CpsSetSlotItem(c, 2, 72, 0);
    CpsSetSlotItem(c, 5, 73, 0);
    CpsSummary summary;
    ASSERT_TRUE(CpsGetSummary(c, &summary));
    EXPECT_EQ(summary.appearance, P(c)->m_appearance);
    ASSERT_EQ(summary.count, 2u);
    EXPECT_EQ(summary.compositeId[0], (uint32_t)ID_GLOVES);
    EXPECT_EQ(summary.material[0], 9u);
    EXPECT_EQ(summary.compositeId[1], (uint32_t)ID_CHEST);
    EXPECT_EQ(summary.color[1], 5u);
    EXPECT_EQ(summary.material[1], 43u);
    // A composite item without a composite id is logged and left out.
    s_items[74] = CpsSlotData{0, 13, 0, 0, 0, CPS_ITEM_FLAG_COMPOSITE};
    Log();
    CpsSetSlotItem(c, 6, 74, 0);
    EXPECT_NE(Log().find("Composite id 0 is not an item."), std::string::npos);
    CpsPollPending();
    HandleClose(c);
    EXPECT_FALSE(CpsGetSummary(nullptr, &summary)) << "no current composite";
    EXPECT_EQ(summary.count, 0u);
    LinksSet<CpsLinks>(nullptr);
}

TEST_F(CpsPlayerTest, AppearanceChanges) {
    float scale = 0;
    HComposite c = Create(Word(0, 0, 0, 0), &scale);
    ASSERT_TRUE(c);
    CpsPollPending();
    const uint32_t word = P(c)->m_appearance;
    // A sex change asks for a new composite and changes nothing.
    EXPECT_EQ(CpsPlayerSetAppearance(c, CharDataAppearanceReplace(word, 6, 1), &scale), 0);
    EXPECT_EQ(P(c)->m_appearance, word);
    // Hair colour alone re-blits components 0 to 2 but builds no geometry.
    EXPECT_EQ(CpsPlayerSetAppearance(c, CharDataAppearanceReplace(word, 1, 3), &scale), 1);
    EXPECT_EQ(P(c)->m_rebuild, 0);
    EXPECT_EQ(P(c)->m_retexture, 0x5);
    CpsPollPending();
    // A new face rebuilds.
    EXPECT_EQ(CpsPlayerSetAppearance(c, CharDataAppearanceReplace(P(c)->m_appearance, 0, 1), &scale), 1);
    EXPECT_EQ(P(c)->m_rebuild, 1);
    CpsPollPending();
    EXPECT_EQ(Parts(c), "101 300 503 505 506 504");
    HandleClose(c);
}

// The emblem shows the team colour or a tabard as component 7; a tabard's
// overlay kind from beyond the table draws none.
TEST_F(CpsPlayerTest, TeamColourAndTabardEmblem) {
    HComposite c = Create(Word(0, 0, 0, 0));
    ASSERT_TRUE(c);
    CpsPollPending();
    Log();
    CpsPlayerSetTeamColor(c, 2);
    EXPECT_NE(Log().find("Composite: no emblems found for profession 2"), std::string::npos);
    HandleClose(c);

    Add(0, 9, ID_EMBLEM);
    Load();
    c = Create(Word(0, 0, 0, 0));
    CpsPollPending();
    CpsPlayerSetTeamColor(c, 2);
    CpsPollPending();
    EXPECT_EQ(Parts(c), "100 300 503 505 506 504 700");
    for (uint32_t overlay : {9u, 14u, 0xFFFFFFFFu}) {
        const CpsTabard tabard = {0x12, 0x34, 0x56, 1, 2, 3, overlay};
        Log();
        CpsPlayerSetTabard(c, &tabard, 0);
        CpsPlayerSetTabard(c, &tabard, 3);
        EXPECT_EQ(Log().find("Tabard overlay") != std::string::npos, overlay > CPS_TABARD_OVERLAYS) << overlay;
        CpsPollPending();
    }
    // Packed colours wider than a byte, in each of the three layers.
    for (unsigned layer = 0; layer < 3; ++layer) {
        CpsTabard tabard = {0x12, 0x34, 0x56, 1, 2, 3, 0};
        (&tabard.backgroundColor)[layer] = layer == 2 ? 0xFFFFFFFFu : 0x100u + layer;
        Log();
        CpsPlayerSetTabard(c, &tabard, 0);
        EXPECT_NE(Log().find("Tabard colour"), std::string::npos) << layer;
        CpsPollPending();
    }
    CpsPlayerClearEmblem(c);
    CpsPollPending();
    EXPECT_EQ(Parts(c), "100 300 503 505 506 504");
    HandleClose(c);
}

// ---- Texture cache and composition ----------------------------------------------------

// The key rule: requests 0 and 2 share the full-size entry; the two half
// sizes (1: the twin file, 3: the full file's second level) never share one.
TEST_F(CpsPlayerTest, TextureCacheKeysAndPlaceholders) {
    BlockImage twin{GR_FORMAT_DXT1, 8, 8, std::vector<uint16_t>(4, 0x07E0), {}};
    BlockImage full{GR_FORMAT_DXT1, 16, 16, std::vector<uint16_t>(16, 0xF800), {}};
    Store(TEX + 1, EncodeDds(twin));

    // Full size while only the twin is there: the twin scaled up, flagged.
    bool upscaled = false;
    HGrTexture a = CpsTextureCacheGet(TEX, CPS_REQUEST_FULL_OR_TWIN, &upscaled);
    ASSERT_TRUE(a);
    EXPECT_TRUE(upscaled);
    std::vector<uint32_t> px = GrProbePixels(a, 16, 16);
    ASSERT_EQ(px.size(), 256u);
    EXPECT_EQ(px[0], Argb(0x07E0, 255));
    EXPECT_EQ(px[255], Argb(0x07E0, 255));
    HGrTexture b = CpsTextureCacheGet(TEX, CPS_REQUEST_FULL, &upscaled);
    EXPECT_TRUE(upscaled) << "the file still absent: the placeholder again";
    HGrTexture h1 = CpsTextureCacheGet(TEX, CPS_REQUEST_HALF_TWIN, &upscaled);
    EXPECT_FALSE(upscaled);
    EXPECT_EQ(CpsTextureCacheGetCount(), 2u);

    // The full file arrives: the next full request replaces the placeholder.
    Store(TEX, EncodeDds(full));
    HGrTexture c = CpsTextureCacheGet(TEX, CPS_REQUEST_FULL, &upscaled);
    EXPECT_FALSE(upscaled);
    EXPECT_EQ(GrProbePixels(c, 16, 16)[0], Argb(0xF800, 255));
    HGrTexture d = CpsTextureCacheGet(TEX, CPS_REQUEST_FULL_OR_TWIN, &upscaled);
    EXPECT_FALSE(upscaled);
    HGrTexture h3 = CpsTextureCacheGet(TEX, CPS_REQUEST_HALF_FULL, &upscaled);
    EXPECT_EQ(CpsTextureCacheGetCount(), 3u) << "full, twin half, full half";
    EXPECT_EQ(GrProbePixels(h1, 8, 8)[0], Argb(0x07E0, 255)) << "the twin's own pixels";
    EXPECT_EQ(GrProbePixels(h3, 8, 8)[0], Argb(0xF800, 255)) << "the full file's second level";
    for (HGrTexture t : {a, b, c, d, h1, h3})
        HandleClose(t);

    // A twin as wide as an image may be cannot be doubled: no placeholder,
    // the absent full file is opened to load when it arrives.
    Store(TEX + 5, EncodeDds(BlockImage{GR_FORMAT_DXT1, GR_IMAGE_MAX_DIM, 4,
                                        std::vector<uint16_t>(GR_IMAGE_MAX_DIM / 4, 0x07E0), {}}));
    Log();
    HGrTexture wide = CpsTextureCacheGet(TEX + 4, CPS_REQUEST_FULL_OR_TWIN, &upscaled);
    EXPECT_FALSE(upscaled);
    EXPECT_NE(Log().find("Composite texture file 24581 cannot be scaled up."), std::string::npos);
    if (wide)
        HandleClose(wide);
    CpsTextureCacheClear();
    EXPECT_EQ(CpsTextureCacheGetCount(), 0u);
}

// The recipe rectangles of a component on the armour blit texture, and a
// part file of their bounding box whose every block has its own colour and
// alpha: where each block must land, decoded and placed by the test itself.
struct ArmourRecipe {
    const CompositeRect* rects = nullptr;
    unsigned             count = 0;
    CompositeRect        bounds = {512, 512, 0, 0};

    explicit ArmourRecipe(unsigned number) {
        rects = ConstCompositeGetRecipe(PROF, 0, CPS_BLIT_ARMOUR, number, &count);
        for (unsigned i = 0; rects && i < count; ++i) {
            bounds.x0 = std::min(bounds.x0, rects[i].x0), bounds.y0 = std::min(bounds.y0, rects[i].y0);
            bounds.x1 = std::max(bounds.x1, rects[i].x1), bounds.y1 = std::max(bounds.y1, rects[i].y1);
        }
    }
    // The part's file at the resolution's divisor: the bounding box rounded
    // up to a power of two.
    BlockImage Part(unsigned div) const {
        auto pow2 = [](int32_t v) { uint32_t p = 4; while ((int32_t)p < v) p <<= 1; return p; };
        const uint32_t w = pow2((bounds.x1 - bounds.x0) / (int32_t)div), h = pow2((bounds.y1 - bounds.y0) / (int32_t)div);
        BlockImage part{GR_FORMAT_DXT5, w, h, {}, {}};
        for (uint32_t b = 0; b < w * h / 16; ++b) {
            part.color.push_back((uint16_t)(b * 2654435761u >> 16));
            part.alpha.push_back((uint8_t)(b * 37 + 11));
        }
        return part;
    }
    // Pixels of the armour texture (512 / div square) inside the recipe that
    // differ from the part placed there; *checked counts those looked at.
    unsigned Wrong(HGrTexture armour, unsigned div, const BlockImage& part, unsigned* checked) const {
        const uint32_t size = 512 / div;
        std::vector<uint32_t> px = GrProbePixels(armour, size, size);
        EXPECT_EQ(px.size(), (size_t)size * size);
        if (px.size() != (size_t)size * size)
            return 1;
        unsigned wrong = 0;
        *checked = 0;
        for (unsigned i = 0; i < count; ++i) {
            const CompositeRect r = {rects[i].x0 / (int32_t)div, rects[i].y0 / (int32_t)div,
                                     rects[i].x1 / (int32_t)div, rects[i].y1 / (int32_t)div};
            for (int32_t y = r.y0; y < r.y1; ++y)
                for (int32_t x = r.x0; x < r.x1; ++x) {
                    const uint32_t sx = x - bounds.x0 / (int32_t)div, sy = y - bounds.y0 / (int32_t)div;
                    const uint32_t block = sy / 4 * (part.width / 4) + sx / 4;
                    ++*checked;
                    wrong += px[(size_t)y * size + x] != Argb(part.color[block], part.alpha[block]);
                }
        }
        return wrong;
    }
};

// A worn part's armour texture lands in the model's armour blit texture at
// its recipe's rectangles: compared with the test's own decode of the file
// placed by the recipe.  The part shows the twin scaled up until the full
// file arrives; the next poll draws the real one.
TEST_F(CpsPlayerTest, ArmourTextureComposedByTheRecipe) {
    const ArmourRecipe recipe(3);
    ASSERT_TRUE(recipe.rects && recipe.count);
    for (unsigned resolution : {0u, 1u}) {
        SCOPED_TRACE(resolution ? "half" : "full");
        const unsigned div = resolution ? 2 : 1;
        const BlockImage part = recipe.Part(div);
        BlockImage twin{GR_FORMAT_DXT5, part.width / 2, part.height / 2,
                        std::vector<uint16_t>(part.width * part.height / 64, 0x001F),
                        std::vector<uint8_t>(part.width * part.height / 64, 255)};
        ArchiveDeleteFile(archive, TEX);
        Store(TEX + 1, EncodeDds(resolution ? part : twin));  // at half size the twin is the part

        HComposite c = Create(Word(0, 0, 0, 0), nullptr, resolution);
        ASSERT_TRUE(c);
        CpsPollPending();
        CpsPlayerSetItem(c, ID_TEXTURED, 0, 0);
        CpsPollPending();
        HModel model = CpsGetModel(c);
        HGrTexture armour = nullptr;
        ModelGetTexture(model, CPS_BLIT_ARMOUR, &armour, nullptr);
        ASSERT_TRUE(armour);
        if (!resolution) {
            // The placeholder: every recipe pixel is the twin's blue.
            EXPECT_EQ(P(c)->m_pending, 1u << 3);
            std::vector<uint32_t> px = GrProbePixels(armour, 512, 512);
            EXPECT_EQ(px[(size_t)recipe.rects[0].y0 * 512 + recipe.rects[0].x0], Argb(0x001F, 255));
            Store(TEX, EncodeDds(part));
            CpsPollPending();
            EXPECT_EQ(P(c)->m_pending, 0u);
        }
        unsigned checked = 0;
        EXPECT_EQ(recipe.Wrong(armour, div, part, &checked), 0u) << "of " << checked;
        EXPECT_GT(checked, 0u);
        HandleClose(armour);
        HandleClose(model);
        HandleClose(c);
        CpsTextureCacheClear();
    }
}

// Hair colour tints a face's armour layer, but for sex 1 the recipe draws
// faces nowhere on the armour blit texture: a masked tint then has no bounds
// to size its work texture by, and the face is drawn without it.
TEST_F(CpsPlayerTest, TintedLayerWithoutRecipeRectangles) {
    unsigned count = 1;
    ConstCompositeGetRecipe(PROF, 1, CPS_BLIT_ARMOUR, 0, &count);
    ASSERT_EQ(count, 0u);
    for (uint32_t id : {ID_FACE1 + 20, ID_FACE1 + 21})
        file.records[id] = MakeRecord(10, PROF, {{5, GEO + 0x800 + id}, {6, TEX}, {7, TEX + 2}});
    Load();
    HComposite c = Create(Word(1, 0, 2, 1));
    ASSERT_TRUE(c);
    ASSERT_TRUE(P(c)->m_componentBase[0].adjustA) << "the hair colour";
    ASSERT_TRUE(P(c)->m_componentBase[0].m_texture[CPS_TEX_ARMOUR_MASK]);
    CpsPollPending();
    EXPECT_EQ(Parts(c), "221' 400' 503' 505' 506' 504'");
    EXPECT_EQ(CpsGetPendingCount(), 0u);
    HandleClose(c);
}

// ---- Environment cube, item models and icons ------------------------------------------

// Texture slot 4 of a player's model holds the loaded map's first cube when
// the map marks one, else the stock cube file's.
TEST_F(CpsPlayerTest, EnvironmentCubeOfTheMapOrTheStockFile) {
    auto slotObject = [&](HComposite c) {
        HModel model = CpsGetModel(c);
        HGrTexture slot = nullptr;
        ModelGetTexture(model, CPS_BLIT_ENVIRONMENT, &slot, nullptr);
        HandleClose(model);
        void* object = slot ? ((HandleRecord*)slot)->object : nullptr;
        if (slot)
            HandleClose(slot);
        return object;
    };
    wchar_t path[CPS_FILE_ID_PATH_CHARS];
    ASSERT_TRUE(CpsFileIdToPath(CPS_ENVIRONMENT_CUBE_FILE_ID, path, CPS_FILE_ID_PATH_CHARS));
    HGrTextureCube stock = GrTextureCubeCreateFromFile(path, 0);
    ASSERT_TRUE(stock);

    MapObject map;
    map.cubeMap = new MapCubeMap;
    const uint8_t undecodable[4] = {1, 2, 3, 4};
    for (uint32_t value : {0u, MAP_CUBEMAP_VALUE_FIRST}) {
        SCOPED_TRACE(value);
        MapCubeMapFree(map.cubeMap);
        MapCubeMapAdd(map.cubeMap, MapCubeSampleRecord{0, 0, 0, value, sizeof undecodable, undecodable});
        ASSERT_EQ(map.cubeMap->samples.Count(), 1u);
        for (bool loaded : {false, true}) {
            PropContextSetSlot(PROP_SLOT_MAP, loaded ? &map : nullptr);
            HComposite c = Create(Word(0, 0, 0, 0));
            ASSERT_TRUE(c);
            const bool own = loaded && value;
            EXPECT_EQ(slotObject(c), ((HandleRecord*)(own ? map.cubeMap->samples[0].texture : stock))->object)
                << (loaded ? "with a map" : "without a map");
            HandleClose(c);
        }
        PropContextSetSlot(PROP_SLOT_MAP, nullptr);
    }
    MapCubeMapFree(map.cubeMap);
    delete map.cubeMap;
    HandleClose(stock);
}

// Items of the tests, by item id, for the composites' links.
std::map<uint32_t, CpsSlotData>& TestItems() {
    static std::map<uint32_t, CpsSlotData> s_items;
    return s_items;
}
const CpsLinks s_itemLinks = {[](uint32_t id, CpsSlotData* d) {
                                  auto it = TestItems().find(id);
                                  if (it == TestItems().end())
                                      return false;
                                  *d = it->second;
                                  return true;
                              },
                              [] { return false; }, [](const char*, uint32_t v) { return v; }};

// What an item model is: "empty", "plain <file>" or "<skeleton file> <geometry
// file>" (the geometry told by its texture path, "-" when it did not load).
std::string DescribeModel(HModel model) {
    const bool composite = MdlProbeIsComposite(model);
    wchar_t name[64] = {};
    ModelGetFileName(model, 64, name);
    const uint32_t file = name[0] ? ExtractArchiveFileId(name) : 0;
    std::ostringstream s;
    s << std::hex;
    if (!composite)
        s << (name[0] ? "plain " : "empty");
    if (file)
        s << file;
    if (composite) {
        std::wstring texture = MdlProbeFirstTexturePath(model);
        s << " " << (texture.empty() ? "-" : std::string(texture.begin(), texture.end()));
    }
    return s.str();
}

// The item model of a worn part: on the skeleton of the part's profession,
// for the current composite's sex when the part has it; the part's own
// model; or an empty model with the reason logged.
TEST_F(CpsPlayerTest, ItemModelsOfWornParts) {
    // Geometry files that load, each named by its texture.
    for (uint32_t geo : {GEO + ID_CHEST, GEO + 0x800 + ID_CHEST, GEO + 0x800 + ID_SEX1ONLY}) {
        mdlwriter::Model piece;
        piece.hasSkeleton = false;
        // One triangle on bone 0: position, group, normal, coordinates.
        const float v[3][9] = {{0, 0, 0, 0, 0, 0, -1, 0, 0}, {10, 0, 0, 0, 0, 0, -1, 1, 0}, {0, 10, 0, 0, 0, 0, -1, 0, 1}};
        piece.geometry.geosets[0].mdlFvf = 0x17;
        piece.geometry.geosets[0].vertices.assign((const uint8_t*)v, (const uint8_t*)v + sizeof v);
        const std::string name = std::to_string(geo) + ".dds";
        piece.texturePaths = {std::u16string(name.begin(), name.end())};
        StoreModel(geo, piece);
    }
    LinksSet<CpsLinks>(&s_itemLinks);
    std::ostringstream skeleton;
    skeleton << std::hex << SKELETON;
    const std::string sk = skeleton.str();
    const struct {
        const char* name;
        uint32_t    compositeId;
        int         currentSex;  // -1: no current composite
        std::string model;
        const char* logged;
    } cases[] = {
        {"sex 0 without a current composite", ID_CHEST, -1, sk + " " + std::to_string(GEO + ID_CHEST) + ".dds", ""},
        {"the current composite's sex", ID_CHEST, 1, sk + " " + std::to_string(GEO + 0x800 + ID_CHEST) + ".dds", ""},
        {"the other sex when the part lacks one", ID_SEX1ONLY, 0,
         sk + " " + std::to_string(GEO + 0x800 + ID_SEX1ONLY) + ".dds", ""},
        {"its own model", ID_SHARED, 1, "plain " + [] {
             std::ostringstream h;
             h << std::hex << GEO + ID_SHARED;
             return h.str();
         }(), ""},
        {"no item", ID_FACE0, -1, "empty", "Composite id 100 is not an item."},
        {"no composite id", 0, -1, "empty", "Composite id 0 is not an item."},
        {"an id past the records", ID_COUNT + 5, -1, "empty", "is not an item."},
        {"no geometry", ID_NOGEO, 0, "empty", "No geometry defined for composite id 607."},
        {"no skeleton", ID_NOSKEL, -1, "empty", "Failed to find skeleton for composite item 608"},
        {"a profession beyond the tables", ID_BADPROF, -1, "empty",
         "Failed to find skeleton for composite item 609"},
    };
    static const float s_at[3] = {1, 2, 3};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        HComposite current = k.currentSex >= 0 ? Create(Word(0, 0, 2, (unsigned)k.currentSex)) : nullptr;
        CpsSetCurrent(current);
        TestItems()[90] = CpsSlotData{k.compositeId, 13, 0, 0, 0, CPS_ITEM_FLAG_COMPOSITE};
        Log();
        HModel model = CpsCreateItemModel(90, s_at);
        ASSERT_TRUE(model);
        EXPECT_EQ(DescribeModel(model), k.model);
        const std::string log = Log();
        if (*k.logged) {
            EXPECT_NE(log.find(k.logged), std::string::npos) << log;
        }
        HandleClose(model);
        CpsSetCurrent(nullptr);
        if (current)
            HandleClose(current);
    }
    // An item the item client does not have.
    Log();
    HModel model = CpsCreateItemModel(91, s_at);
    EXPECT_EQ(DescribeModel(model), "empty");
    EXPECT_NE(Log().find("no item 91"), std::string::npos);
    HandleClose(model);
    LinksSet<CpsLinks>(nullptr);
}

// An item model draws its part's armour texture at half size by the
// part's recipe, from the half-size twin.
TEST_F(CpsPlayerTest, ItemModelArmourDrawnAtHalfSize) {
    const ArmourRecipe recipe(3);
    ASSERT_TRUE(recipe.rects && recipe.count);
    const BlockImage part = recipe.Part(2);
    Store(TEX + 1, EncodeDds(part));
    LinksSet<CpsLinks>(&s_itemLinks);
    TestItems()[92] = CpsSlotData{ID_TEXTURED, 13, 0, 0, 0, CPS_ITEM_FLAG_COMPOSITE};
    static const float s_at[3] = {0, 0, 0};
    HModel model = CpsCreateItemModel(92, s_at);
    ASSERT_TRUE(model);
    HGrTexture armour = nullptr, skin = nullptr;
    ModelGetTexture(model, CPS_BLIT_ARMOUR, &armour, nullptr);
    ModelGetTexture(model, CPS_BLIT_SKIN, &skin, nullptr);
    ASSERT_TRUE(armour);
    EXPECT_FALSE(skin) << "an item's model has no skin to draw";
    unsigned checked = 0;
    EXPECT_EQ(recipe.Wrong(armour, 2, part, &checked), 0u) << "of " << checked;
    EXPECT_GT(checked, 0u);
    HandleClose(armour);
    HandleClose(model);
    LinksSet<CpsLinks>(nullptr);
}

// Item icons: the model file's interface picture, dyed only where its mask
// lets the colour through; the stock icon for a model without one; white
// for a worn part without geometry.
TEST_F(CpsPlayerTest, ItemIcons) {
    constexpr uint32_t MODEL = 0x7000, STOCK = 54560;
    auto storeStream = [&](uint32_t fileId, unsigned stream, const std::vector<uint8_t>& bytes) {
        HFile f = FileOpenStream(archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(f);
        FileWrite(f, bytes.data(), (uint32_t)bytes.size());
        HandleClose(f);
    };
    // The icon: 16 x 16 blocks of their own colours; the mask lets the dye
    // through in the left half only.
    BlockImage icon{GR_FORMAT_DXT5, 64, 64, {}, {}}, mask{GR_FORMAT_DXT5, 64, 64, {}, {}};
    for (uint32_t b = 0; b < 256; ++b) {
        icon.color.push_back((uint16_t)(b * 2654435761u >> 16 | 0x4208));
        icon.alpha.push_back(255);
        mask.color.push_back(0);
        mask.alpha.push_back(b % 16 < 8 ? 255 : 0);
    }
    storeStream(MODEL, MDL_STREAM_UI_IMPOSTOR, mdlwriter::UiImageChunk(EncodeDds(icon)));
    storeStream(MODEL, MDL_STREAM_UI_IMPOSTOR_MASK, EncodeDds(mask));
    BlockImage stock{GR_FORMAT_DXT1, 8, 8, std::vector<uint16_t>(4, 0x07E0), {}};
    Store(STOCK, EncodeDds(stock));
    file.records[ID_CHEST].file[0] = MODEL;
    Load();

    const uint32_t dyed = 0x3;  // one dye, by the dye coding
    ASSERT_FALSE(ConstItemColorIsPlain(dyed, ITEM_FLAG_DYE_CODED));
    const struct {
        const char* name;
        uint32_t    id, flags, color;
        const char* look;  // "icon", "dyed", "stock", "white"
        const char* logged;
    } cases[] = {
        {"the model's own icon", MODEL, ITEM_FLAG_DYE_CODED, 0, "icon", ""},
        {"dyed", MODEL, ITEM_FLAG_DYE_CODED, dyed, "dyed", ""},
        {"a worn part's geometry", ID_CHEST, ITEM_FLAG_DYE_CODED | CPS_ITEM_FLAG_COMPOSITE, dyed, "dyed", ""},
        {"no picture", MODEL + 1, ITEM_FLAG_DYE_CODED, 0, "stock", "Model (fileId = 0x7001) missing ui texture."},
        {"a part without geometry", ID_NOGEO, CPS_ITEM_FLAG_COMPOSITE, 0, "white",
         "Composite 607 does not have geometry."},
        {"no part", ID_FACE0, CPS_ITEM_FLAG_COMPOSITE, 0, "white", "Composite 100 does not have geometry."},
    };
    HGrTexture plain = LoadUiTexture(MODEL, ITEM_FLAG_DYE_CODED, 0, 0);
    const std::vector<uint32_t> plainPx = GrProbePixels(plain, 64, 64);
    ASSERT_EQ(plainPx.size(), 4096u);
    for (uint32_t y = 0; y < 64; y += 4)
        for (uint32_t x = 0; x < 64; x += 4)
            ASSERT_EQ(plainPx[y * 64 + x], Argb(icon.color[y / 4 * 16 + x / 4], 255));
    HandleClose(plain);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Log();
        HGrTexture t = CpsUiTextureLoadItemDyed(k.id, k.flags, k.color, 0);
        ASSERT_TRUE(t);
        const std::string log = Log();
        if (*k.logged) {
            EXPECT_NE(log.find(k.logged), std::string::npos) << log;
        }
        const std::string look = k.look;
        if (look == "white") {
            EXPECT_EQ(GrProbeFirstPixel(t), 0xFFFFFFFFu);
        } else if (look == "stock") {
            EXPECT_EQ(GrProbePixels(t, 8, 8)[0], Argb(0x07E0, 255));
        } else {
            const std::vector<uint32_t> px = GrProbePixels(t, 64, 64);
            ASSERT_EQ(px.size(), 4096u);
            unsigned same[2] = {}, differ[2] = {};
            for (uint32_t i = 0; i < 4096; ++i) {
                const bool through = i % 64 < 32;
                // Alpha stays the icon's; colour changes only under the mask.
                EXPECT_EQ(px[i] >> 24, 255u) << i;
                (px[i] == plainPx[i] ? same : differ)[through]++;
            }
            if (look == "icon") {
                EXPECT_EQ(differ[0] + differ[1], 0u);
            } else {
                EXPECT_EQ(differ[0], 0u) << "the mask holds the dye back";
                EXPECT_GT(differ[1], 1024u) << "the dye shows where the mask lets it";
            }
        }
        HandleClose(t);
    }
    // The item client's record gives id, flags and colour.
    LinksSet<CpsLinks>(&s_itemLinks);
    TestItems()[93] = CpsSlotData{MODEL, 13, 0, dyed, 0, ITEM_FLAG_DYE_CODED};
    TestItems()[94] = CpsSlotData{0, 13, 0, 0, 0, CPS_ITEM_FLAG_COMPOSITE};
    HGrTexture byItem = CpsUiTextureLoadItemId(93), direct = CpsUiTextureLoadItemDyed(MODEL, 0, dyed, 0);
    EXPECT_EQ(GrProbePixels(byItem, 64, 64), GrProbePixels(direct, 64, 64));
    HGrTexture none = CpsUiTextureLoadItemId(94), missing = CpsUiTextureLoadItemId(95);
    EXPECT_EQ(GrProbeFirstPixel(none), 0xFFFFFFFFu) << "a composite item without its id";
    EXPECT_EQ(GrProbeFirstPixel(missing), 0xFFFFFFFFu);
    for (HGrTexture t : {byItem, direct, none, missing})
        HandleClose(t);
    LinksSet<CpsLinks>(nullptr);
}

}  // namespace cps_player_test
