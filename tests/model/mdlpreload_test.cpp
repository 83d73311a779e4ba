// Preloads over an archive whose reads the test holds or fails, and the
// cluster information of prop models in folders.
#include "mdlinstfixture.h"
#include "mdltest.h"

#include "engine/model/mdlpreload.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace mdlpreload_test {

using namespace mdlwriter;

// Drives ModelPreload through a replacement file call table, so a test decides when a read
// finishes and whether an open succeeds. The fixture opens an archive of its own and installs the
// table. A test stores models under numeric ids, asks for them by id name, moves the two switches,
// and lets another ModelPreload or a ModelAdvanceTime finish the work. The cluster test instead
// writes loose files and asks for the geosets, textures and flags of several models in one call.
constexpr uint32_t FIRST_ID = 0x2000;

bool  s_hold = false;       // reads do not complete
bool  s_failOpen = false;   // opens fail
// The null archive argument has to reach the same archive that Store writes through m_archive, so
// the fixture must have opened that one as the default.
bool  ArchiveExists(uint32_t fileId) { return ArchiveFileExists(nullptr, fileId, MDL_STREAM_EXPANDED); }
// A null return plays the failed open. Otherwise the open is real, and only its completion is
// simulated, through Ready.
HFile Open(uint32_t fileId) {
    return s_failOpen ? nullptr : FileOpenStream(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
}
// The handle is ignored, so s_hold stops and releases all outstanding reads together.
bool  Ready(HFile) { return !s_hold; }
const MdlPreloadFileCalls HELD = {ArchiveExists, Open, Ready};

class MdlPreloadTest : public MdlInstanceFixture {
protected:
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The file name carries the test's name, so tests of this fixture do not share archive
        // contents.
        m_archive = TestArchiveOpenDefault((L"preload-" + std::wstring(test.begin(), test.end()) + L".dat").c_str());
        MdlInstanceFixture::SetUp();
        // Both switches are namespace variables that outlive the fixture object, so a test that
        // ended with reads held would otherwise affect the next one.
        s_hold = s_failOpen = false;
        IMdlPreloadSetFileCalls(&HELD);
    }
    // The models go first, while HELD is still installed and the archive is still open. The
    // archive was opened before the base SetUp and is closed after the base TearDown.
    void TearDown() override {
        ModelDestroy();
        IMdlPreloadSetFileCalls(nullptr);
        MdlInstanceFixture::TearDown();
        TestArchiveCloseDefault(m_archive);
    }
    // ASSERT_TRUE returns from the enclosing function, so this helper has to return void, and a
    // failure here does not stop the calling test.
    void Store(uint32_t fileId, const Bytes& bytes) {
        HFile file = FileOpenStream(m_archive, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        HandleClose(file);
    }
    static std::wstring Name(uint32_t fileId) { return TestArchiveIdName(fileId); }
    static int Preload(uint32_t fileId) { return ModelPreload(Name(fileId).c_str()); }
    static bool Has(uint32_t fileId, bool* pending = nullptr) { return IMdlPreloadHas(fileId, pending); }
    HArchive m_archive = nullptr;
};

// Three cases answer 1 and leave no record: a loose file, an id the archive does not hold, and a
// model already in use. The handle stays open until the checks are done so that the model is still
// cached when it is asked for.
TEST_F(MdlPreloadTest, NothingToWaitForAnswersAtOnceWithoutARecord) {
    std::wstring loose = Write(L"loose.mdl", Model());
    EXPECT_EQ(ModelPreload(loose.c_str()), 1);
    EXPECT_EQ(Preload(FIRST_ID), 1) << "no expanded stream";
    Store(FIRST_ID + 1, Build(Model()));
    HModel held = Make(Name(FIRST_ID + 1));
    EXPECT_EQ(Preload(FIRST_ID + 1), 1) << "already cached";
    EXPECT_EQ(IMdlPreloadGetCount(), 0u);
    HandleClose(held);
}

// While reads are held, neither repeated requests nor frame updates complete a record, and no
// instance exists. After the release the first id is finished by asking again and the second by
// the frame update alone, which covers both ways to complete.
TEST_F(MdlPreloadTest, AnArchiveFileIsNotReadyUntilItsReadIsDone) {
    Store(FIRST_ID, Build(Model()));
    Store(FIRST_ID + 1, Build(Model()));
    s_hold = true;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(Preload(FIRST_ID), 0) << frame;
        ModelAdvanceTime(0.016f);
    }
    EXPECT_EQ(Preload(FIRST_ID + 1), 0);
    bool pending = false;
    EXPECT_TRUE(Has(FIRST_ID, &pending));
    EXPECT_TRUE(pending);
    EXPECT_EQ(ModelGetLiveCount(), 0u);

    s_hold = false;
    EXPECT_EQ(Preload(FIRST_ID), 1) << "asking again completes it";
    ModelAdvanceTime(0.016f);  // the frame's update completes the other
    EXPECT_TRUE(Has(FIRST_ID + 1, &pending));
    EXPECT_FALSE(pending);
    EXPECT_EQ(ModelGetLiveCount(), 2u) << "an instance held for each";
    const unsigned opens = IMdlFileGetOpenCount();
    HModel m = Make(Name(FIRST_ID));
    EXPECT_EQ(IMdlFileGetOpenCount(), opens) << "the records were cached";
    HandleClose(m);
}

// Forty completed records and one pending make 41, and the update trims them to 32, so nine must
// go. Offset 0 was refreshed by its second request, which makes offsets 1 to 9 the oldest. Left
// are offset 0, offsets 10 to 39 and the pending 40: 1 + 30 + 1 = 32. The live count is 31 because
// the pending record holds no instance yet.
TEST_F(MdlPreloadTest, CompletedPreloadsAskedForLongestAgoGoFirstAndPendingOnesStay) {
    for (uint32_t i = 0; i <= 40; ++i)
        Store(FIRST_ID + i, Build(Model()));
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(Preload(FIRST_ID + i), 1) << i;
    EXPECT_EQ(Preload(FIRST_ID), 1);  // asked for again: now the latest
    s_hold = true;
    EXPECT_EQ(Preload(FIRST_ID + 40), 0);
    EXPECT_EQ(IMdlPreloadGetCount(), 41u);

    ModelAdvanceTime(0.016f);
    EXPECT_EQ(IMdlPreloadGetCount(), 32u);
    for (uint32_t i = 1; i <= 9; ++i)
        EXPECT_FALSE(Has(FIRST_ID + i)) << i;
    EXPECT_TRUE(Has(FIRST_ID));
    EXPECT_TRUE(Has(FIRST_ID + 10));
    bool pending = false;
    EXPECT_TRUE(Has(FIRST_ID + 40, &pending));
    EXPECT_TRUE(pending);
    EXPECT_EQ(ModelGetLiveCount(), 31u);
}

// Failure counts as done, so a caller that polls until it gets 1 does not wait forever on a bad
// file. The record is still kept, no longer pending.
TEST_F(MdlPreloadTest, AFailedOpenOrReadStillCompletes) {
    Store(FIRST_ID, Build(Model()));
    s_failOpen = true;
    EXPECT_EQ(Preload(FIRST_ID), 1);
    // Starts as true so that the EXPECT_FALSE below proves the call wrote it.
    bool pending = true;
    EXPECT_TRUE(Has(FIRST_ID, &pending));
    EXPECT_FALSE(pending);

    // A read that ends without a model file: the fallback body is held.
    s_failOpen = false;
    Store(FIRST_ID + 1, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l'});
    MdlLogLines log;
    EXPECT_EQ(Preload(FIRST_ID + 1), 1);
    EXPECT_TRUE(Has(FIRST_ID + 1, &pending));
    EXPECT_FALSE(pending);
    std::vector<std::string> lines = log.Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Model: invalid model file '0x002001'");
}

// ---- cluster information ----

Model ClusterModel(const std::u16string& texture, uint32_t geosets = 1) {
    Model m;
    m.texturePaths = {texture};
    m.geometry.layered[0].flags = 0x1;  // culling off
    m.geometry.layered[0].layers[0].texFlags = 0x20;
    m.geometry.layered[0].layers[0].texOp = 4;  // 7 once converted
    m.geometry.geosets.resize(geosets);
    return m;
}

// Models a and b share texture 0, since their folder is the same and their paths differ only in
// case. Model c names the same path from another folder and gets 1, and e gets 2. The two-geoset d
// and the missing file yield no geoset yet report index 0, so a zero index alone does not mean
// success.
TEST_F(MdlPreloadTest, ClusterFilesShareTexturesByFolderAndPath) {
    for (const wchar_t* folder : {L"props", L"other"})
        CreateDirectoryW((TestDataDir() + folder).c_str(), nullptr);
    const std::wstring a = Write(L"props\\a.mdl", ClusterModel(u"Rock.dds"));
    const std::wstring b = Write(L"props\\b.mdl", ClusterModel(u"rock.DDS"));
    const std::wstring c = Write(L"other\\c.mdl", ClusterModel(u"rock.dds"));
    const std::wstring d = Write(L"props\\d.mdl", ClusterModel(u"rock.dds", 2));
    Model flagged = ClusterModel(u"moss.dds");
    flagged.geometry.exportFlags = 0x1000;
    flagged.geometry.geosets[0].mdlFvf = 0x1 | 0x10 | 0x20;  // position, two coordinate sets
    // Seven floats per vertex: three for the position and two for each coordinate set, matching
    // the mdlFvf bits. Three vertices give 3 * 7 * 4 = 84 bytes.
    const float vertices[3][7] = {{0, 0, 0, 0, 0, 0, 0}, {10, 0, 0, 1, 0, 1, 0}, {0, 10, 0, 0, 1, 0, 1}};
    flagged.geometry.geosets[0].vertices.assign((const uint8_t*)vertices, (const uint8_t*)vertices + sizeof vertices);
    const std::wstring e = Write(L"props\\e.mdl", flagged);
    std::vector<const wchar_t*> names = {a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str(), L"props\\none.mdl"};
    const uint32_t n = (uint32_t)names.size();
    // The outputs start out nonzero so that a slot the call leaves unwritten shows up, both here
    // and in the arrays below.
    std::vector<HGrGeoset> geosets(n, (HGrGeoset)1);
    std::vector<HGrTexture> textures(n, (HGrTexture)1);
    std::vector<uint32_t> indices(n, 9), flags(n, 9);
    uint32_t count = 0;
    MdlLogLines log;
    ModelGetClusterInfo(n, names.data(), geosets.data(), &count, indices.data(), textures.data(), flags.data());
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 0, 1, 0, 2, 0}));
    for (uint32_t i : {0u, 1u, 2u, 4u})
        EXPECT_TRUE(geosets[i]) << i;
    EXPECT_FALSE(geosets[3]) << "two geosets";
    EXPECT_FALSE(geosets[5]) << "missing";
    EXPECT_EQ(flags[4], MODEL_CLUSTER_EXPORT_FLAG | MODEL_CLUSTER_TWO_COORD_SETS);
    EXPECT_EQ(flags[0], 0u);
    // Textures are packed by texture index, not lined up with the names: the three distinct ones
    // fill slots 0 to 2 and the rest must be null.
    for (uint32_t k = 0; k < n; ++k)
        EXPECT_EQ(textures[k] != nullptr, k < 3) << k;
    bool failed = false;
    for (const std::string& line : log.Take())
        failed = failed || line == "Model: GetClusterInfo failed on '" + std::string(d.begin(), d.end()) +
                                       "' (undefined)";
    EXPECT_TRUE(failed);
    for (HGrGeoset g : geosets)
        HandleCloseSafe(g);
    for (HGrTexture t : textures)
        HandleCloseSafe(t);
    EXPECT_EQ(IMdlFileGetCount(), 0u) << "every geometry given back";
}

}  // namespace mdlpreload_test
