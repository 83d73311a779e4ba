// The composite data file: lookups over a file of the tests' writer, hostile
// files refused whole, every truncation, the archive copy deleted when
// refused, and the download manifests.
#include "vxtest.h"

#include "tests/model/cpswriter.h"

#include "base/rtl/log.h"
#include "vx/composite/cpsdata.h"

#include <functional>
#include <string>
#include <vector>

namespace cps_data_test {

using cpswriter::MakeRecord;

// Three races; professions 7 and 8 have home chapter 2 (race 1).
cpswriter::File Sample() {
    // A record's id is its position in f.records, so inserting or reordering a push_back renumbers
    // the ids that the lists below and the tests' expected values rely on.
    cpswriter::File f;
    f.races = 3;
    f.records.push_back(cpswriter::Record());                                          // id 0, never used
    f.records.push_back(MakeRecord(1, 0, {{0, 0x100}}));                               // 1 skeleton
    f.records.push_back(MakeRecord(3, 0, {{0, 0x200}, {1, 0x202}, {5, 0x210}}));      // 2 body part
    f.records.push_back(MakeRecord(15, 7, {{10, 0x300}, {6, 0x302}, {9, 0x304}}));    // 3 chest of profession 7
    f.records.push_back(MakeRecord(16, 7, {{10, 0x400}, {2, 0x402}}, 1u << 17));      // 4 DEV gloves
    f.records.push_back(MakeRecord(19, 0, {{10, 0x500}}));                             // 5 weapon-like item
    // List is indexed by race, profession, type, while CpsDataGetTypeIds takes type, race,
    // profession: List(1, 7, 15) is looked up as (15, 1, 7).
    f.List(0, 0, 3) = {2};
    f.List(1, 7, 15) = {3, 4};
    f.List(2, 7, 15) = {3};
    // A list may name one id several times; the lookup has to return all three entries, not a
    // merged one.
    f.List(0, 1, 1) = {1, 1, 1};
    return f;
}

bool Parse(const std::vector<uint8_t>& bytes) { return CpsDataParse(bytes.data(), (uint32_t)bytes.size()); }

std::vector<uint16_t> Ids(unsigned type, unsigned race, unsigned profession) {
    unsigned count = 99;
    // count starts at 99 so that a lookup which returns null without writing the count fails the
    // check below, which ties null to a count of zero.
    const uint16_t* ids = CpsDataGetTypeIds(type, race, profession, &count);
    EXPECT_EQ(ids == nullptr, count == 0);
    return ids ? std::vector<uint16_t>(ids, ids + count) : std::vector<uint16_t>();
}

class CpsData : public ::testing::Test {
protected:
    // The parsed tables are shared state that outlives a test, so each test drops them to keep its
    // files from the next one.
    void TearDown() override { CpsDataClear(); }
};

TEST_F(CpsData, ListsAndRecordsOfTheFile) {
    ASSERT_TRUE(Parse(Sample().Build()));
    EXPECT_EQ(CpsDataGetRaceCount(), 3u);
    unsigned count = 0;
    const CpsItem* items = CpsDataGetItems(&count);
    // Six counts the unused record 0 as well, which keeps ids equal to array indices.
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(items[3].file[10], 0x300u);
    EXPECT_EQ(items[3].file[6], 0x302u);
    // A slot the record gives no file reads as 0.
    EXPECT_EQ(items[3].file[0], 0u);
    // The header carries one bit per filled slot, whatever order the files were given in: slots
    // 10, 6 and 9 make 0x640.
    EXPECT_EQ(items[3].header & CPS_HEADER_FILE_MASK, 1u << 6 | 1u << 9 | 1u << 10);
    EXPECT_EQ(CpsDataGetItem(2)->file[5], 0x210u);

    const struct {
        unsigned type, race, profession;
        std::vector<uint16_t> ids;
    } lookups[] = {
        {3, 0, 0, {2}},
        {1, 0, 1, {1, 1, 1}},
        {15, 1, 7, {3, 4}},
        {15, 2, 7, {3}},     // its own list first
        {15, 0, 7, {3, 4}},  // empty: the home chapter's race (2 - 1)
        {15, 0, 8, {}},      // home race 1 has no list for profession 8
        {3, 1, 0, {2}},      // chapter 0: race 0
        {15, 3, 7, {}},      // a race past the file's, even with a fallback
        {15, 255, 7, {}},
    };
    for (const auto& l : lookups)
        EXPECT_EQ(Ids(l.type, l.race, l.profession), l.ids) << l.type << " " << l.race << " " << l.profession;

    // CPS_TYPES is the answer for an id without a type, here the reserved id 0 and id 6, one past
    // the last record.
    EXPECT_EQ(CpsDataGetType(0), CPS_TYPES);
    EXPECT_EQ(CpsDataGetType(6), CPS_TYPES);
    EXPECT_EQ(CpsDataGetType(3), 15u);
    EXPECT_FALSE(CpsDataIsItem(0));
    // Being an item depends on the record's type: id 2 is a body part of type 3, while ids 3 and 5
    // have types 15 and 19.
    EXPECT_FALSE(CpsDataIsItem(2));
    EXPECT_TRUE(CpsDataIsItem(3));
    EXPECT_TRUE(CpsDataIsItem(5));
    EXPECT_FALSE(CpsDataIsItem(6));
    // The arguments are id, profession, type. Both must agree with the record, and asking for
    // profession 0 does not match a record of profession 7.
    EXPECT_TRUE(CpsDataMatches(3, 7, 15));
    EXPECT_FALSE(CpsDataMatches(3, 0, 15));
    EXPECT_FALSE(CpsDataMatches(3, 7, 16));
    // Id 0 must not match even when zeros are asked for.
    EXPECT_FALSE(CpsDataMatches(0, 0, 0));
}

// Each edit of the sample is refused whole, leaving no tables.
TEST_F(CpsData, HostileFilesAreRefusedWhole) {
    const struct {
        const char* what;
        // Applied to the sample before it is built, so the file stays well formed and only its
        // contents are bad.
        std::function<void(cpswriter::File&)> edit;
        // Applied to the built bytes, for damage the writer cannot express, such as raising the
        // race count in byte 0 from 3 to 200. Each case sets one of the two functions and leaves
        // the other null.
        std::function<void(std::vector<uint8_t>&)> raw;
    } cases[] = {
        {"list id 0", [](cpswriter::File& f) { f.List(0, 2, 5) = {0}; }, nullptr},
        {"list id past the records", [](cpswriter::File& f) { f.List(2, 10, 19) = {6}; }, nullptr},
        {"record of type 20", [](cpswriter::File& f) { f.records.push_back(MakeRecord(20, 0, {})); }, nullptr},
        {"record of type 1023", [](cpswriter::File& f) { f.records[1].header |= 0xFFC00000; }, nullptr},
        {"file id no path names", [](cpswriter::File& f) { f.records[2].file[5] = 0xFE010001; }, nullptr},
        {"texture whose twin no path names", [](cpswriter::File& f) { f.records[2].file[1] = FILE_ID_MAX; }, nullptr},
        {"list count past the end", nullptr, [](std::vector<uint8_t>& b) { b[1] = 0xFF, b[2] = 0x7F; }},
        {"races without their lists", nullptr, [](std::vector<uint8_t>& b) { b[0] = 200; }},
        {"empty", nullptr, [](std::vector<uint8_t>& b) { b.clear(); }},
    };
    for (const auto& c : cases) {
        cpswriter::File f = Sample();
        if (c.edit)
            c.edit(f);
        std::vector<uint8_t> bytes = f.Build();
        if (c.raw)
            c.raw(bytes);
        // A good file is loaded first, so the checks below prove that a refusal also clears the
        // earlier tables rather than just adding none.
        ASSERT_TRUE(Parse(Sample().Build()));
        EXPECT_FALSE(Parse(bytes)) << c.what;
        unsigned count = 9;
        CpsDataGetItems(&count);
        EXPECT_EQ(count, 0u) << c.what;
        EXPECT_EQ(CpsDataGetRaceCount(), 0u) << c.what;
        EXPECT_TRUE(Ids(3, 0, 0).empty()) << c.what;
    }
    // The edge the file id check draws: the largest id of a geometry slot.
    cpswriter::File f = Sample();
    // Slot 5 holds geometry and has no twin, so the maximum itself passes. Slot 1 holds a texture
    // whose twin is the next id, so its limit is one lower.
    f.records[2].file[5] = FILE_ID_MAX;
    f.records[2].file[1] = FILE_ID_MAX - 1;
    EXPECT_TRUE(Parse(f.Build()));
}

// Cut the sample after every byte: it parses exactly when the cut falls on a
// record boundary or up to three bytes past one.
TEST_F(CpsData, EveryTruncation) {
    cpswriter::File f = Sample();
    f.List(0, 0, 3).clear();  // lists only name records that survive every cut below
    f.List(1, 7, 15).clear();
    f.List(2, 7, 15).clear();
    f.List(0, 1, 1) = {1};
    std::vector<size_t> boundaries;
    cpswriter::File partial = f;
    partial.records.clear();
    // boundaries[b] is the file size with b records; this first entry is the lists alone.
    boundaries.push_back(partial.Build().size());
    std::vector<cpswriter::Record> records = f.records;
    for (const auto& r : records) {
        partial.records.push_back(r);
        boundaries.push_back(partial.Build().size());
    }
    std::vector<uint8_t> bytes = f.Build();
    ASSERT_EQ(bytes.size(), boundaries.back());
    unsigned parsed = 0;
    // Going three bytes beyond the full size covers the tolerated tail after the last record too;
    // those extra bytes are filled with 0xEE.
    for (size_t cut = 0; cut <= bytes.size() + 3; ++cut) {
        std::vector<uint8_t> data(bytes.begin(), bytes.begin() + (cut < bytes.size() ? cut : bytes.size()));
        data.resize(cut, 0xEE);
        bool expected = false;
        unsigned records = 0;
        for (size_t b = 0; b < boundaries.size(); ++b) {
            // Four cuts belong to each boundary: the exact size and one to three stray bytes,
            // which must not count as another record.
            if (cut >= boundaries[b] && cut < boundaries[b] + 4) {
                expected = b >= 2;  // list id 1 needs record 1
                records = (unsigned)b;
            }
        }
        EXPECT_EQ(Parse(data), expected) << "cut " << cut;
        if (expected) {
            ++parsed;
            unsigned count = 0;
            CpsDataGetItems(&count);
            EXPECT_EQ(count, records) << "cut " << cut;
        }
    }
    // With six records, boundaries 2 to 6 parse, four cuts each: 4 * 5 = 20.
    EXPECT_EQ(parsed, 4u * (records.size() - 1));
}

TEST_F(CpsData, ManifestLists) {
    ASSERT_TRUE(Parse(Sample().Build()));
    // The reader is opened before the call so that the messages it logs can be drained afterwards.
    LogQueueReader* log = LogQueueOpen(0);
    TArray<uint32_t> files;
    const uint32_t ids[] = {3, 2, 4, 0, 77, 5};
    // Id 2 is logged as a non-item, yet its three files are still added.
    CpsManifestAddFiles(6, ids, &files);
    // Unchanged ids in slot order; the DEV gloves and the unknown ids add nothing.
    EXPECT_EQ(std::vector<uint32_t>(files.begin(), files.end()),
              (std::vector<uint32_t>{0x302, 0x304, 0x300, 0x200, 0x202, 0x210, 0x500}));
    std::string text = TestDrainLog(log);
    EXPECT_NE(text.find("Non-item composite 2 requested for manifest"), std::string::npos) << text;
    EXPECT_NE(text.find("Unknown composite 77"), std::string::npos) << text;
    EXPECT_NE(text.find("Unknown composite 0"), std::string::npos) << text;
    LogQueueClose(log);
    // An empty request adds nothing and keeps what the array holds: the manifest functions append,
    // hence the Clear calls before the later lists.
    CpsManifestAddFiles(0, nullptr, &files);
    EXPECT_EQ(files.Count(), 7u);

    // Every record from id 1, textures as their half-size twins.
    files.Clear();
    // Slots 1, 6 and 9 are textures and give id + 1, so 0x202 becomes 0x203; slots 0, 5 and 10
    // stay as they are. The DEV gloves are left out here too.
    CpsManifestAddAllFiles(&files);
    EXPECT_EQ(std::vector<uint32_t>(files.begin(), files.end()),
              (std::vector<uint32_t>{0x100, 0x200, 0x203, 0x210, 0x303, 0x305, 0x300, 0x500}));

    // A file of one record has nothing to list.
    cpswriter::File one;
    // The only record gets id 0, so its file 0x900 must not be listed.
    one.records.push_back(MakeRecord(15, 0, {{10, 0x900}}));
    ASSERT_TRUE(Parse(one.Build()));
    files.Clear();
    CpsManifestAddAllFiles(&files);
    EXPECT_EQ(files.Count(), 0u);
}

TEST_F(CpsData, LoadFromTheArchiveDeletesARefusedCopy) {
    HArchive archive = TestArchiveOpenDefault(L"cpsdata.dat");
    ASSERT_TRUE(archive);
    std::vector<uint8_t> good = Sample().Build();
    ASSERT_TRUE(TestArchiveStore(archive, CPS_DATA_FILE_ID, good.data(), good.size()));
    // No explicit load is made here: startup itself has to read CPS_DATA_FILE_ID from the archive.
    CpsStartup();
    EXPECT_EQ(Ids(15, 1, 7), (std::vector<uint16_t>{3, 4}));

    cpswriter::File bad = Sample();
    // Id 40 lies past the sample's six records, so the load is refused.
    bad.List(0, 0, 0) = {40};
    std::vector<uint8_t> bytes = bad.Build();
    ASSERT_TRUE(TestArchiveStore(archive, CPS_DATA_FILE_ID + 1, bytes.data(), bytes.size()));
    EXPECT_FALSE(CpsDataLoad(CPS_DATA_FILE_ID + 1));
    EXPECT_FALSE(ArchiveFileExists(archive, CPS_DATA_FILE_ID + 1, 0));
    // Only the refused file is deleted; the good copy stays in the archive, although its tables in
    // memory are gone.
    EXPECT_TRUE(ArchiveFileExists(archive, CPS_DATA_FILE_ID, 0));
    EXPECT_EQ(CpsDataGetRaceCount(), 0u);
    EXPECT_FALSE(CpsDataLoad(CPS_DATA_FILE_ID + 2)) << "missing";
    TestArchiveCloseDefault(archive);
}

TEST(CpsFileIdPath, RefusedIdsAndBuffers) {
    wchar_t path[8];
    EXPECT_TRUE(CpsFileIdToPath(0x1234, path, 8));
    EXPECT_EQ(std::wstring(path), TestArchiveIdName(0x1234));
    const uint32_t refused[] = {0, 0x80000001, FILE_ID_MAX + 1, 0xFFFFFFFF};
    for (uint32_t id : refused) {
        // A non-empty start shows that a refusal writes an empty string instead of leaving the
        // buffer as it was.
        path[0] = 'x';
        EXPECT_FALSE(CpsFileIdToPath(id, path, 8)) << id;
        EXPECT_EQ(path[0], 0) << id;
    }
}

}  // namespace cps_data_test
