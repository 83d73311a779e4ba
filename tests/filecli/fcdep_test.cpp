// The dependency table: every load result, refusals that keep the loaded
// table, expansion order and the pair reader.
#include "net/file/fcdep.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks loading, expansion and pair reading of the dependency table on small tables built in
// memory. Table turns words into little-endian bytes, Load passes them to the loader, and Expand
// runs base ids through the loaded table and returns the base ids that come out. The loaded table
// outlives a single call, so the fixture frees it after each test.
std::string Table(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back((char)(w >> (8 * i)));
    return out;
}

unsigned Load(const std::string& t) { return FcDepLoad(t.data(), (uint32_t)t.size()); }

// File ids go in as 0; FcDepExpand finds them by base id.
std::vector<uint32_t> Expand(std::initializer_list<uint32_t> baseIds, bool noDependencies) {
    TArray<FcDepItem> items;
    for (uint32_t b : baseIds)
        items.Add({0, b});
    FcDepExpand(&items, noDependencies);
    std::vector<uint32_t> out;
    for (const FcDepItem& item : items)
        out.push_back(item.baseId);
    return out;
}

class FcDep : public ::testing::Test {
protected:
    void TearDown() override { FcDepFree(); }
};

TEST_F(FcDep, LoadResults) {
    // {0, 11} ends before its base id and is too short, while {0, 11, 9001} has both ids and lacks
    // only its closing 0. Ids with the old-version bit give the same results as zero ids.
    struct Case {
        const char* name;
        std::string data;
        unsigned    result;
    } cases[] = {
        {"empty table", Table({0}), FCDEP_LOADED},
        {"a chain", Table({0, 11, 9001, 9002, 0, 12, 9002, 9003, 0, 13, 9003, 0}), FCDEP_LOADED},
        {"three bytes", std::string(3, '\0'), FCDEP_SHORT},
        {"a record cut before its base id", Table({0, 11}), FCDEP_SHORT},
        {"a trailing partial word", Table({0, 11, 9001, 0}) + "ab", FCDEP_SHORT},
        {"first word 1", Table({1, 11, 9001, 0}), FCDEP_BAD_FIRST_WORD},
        {"zero file id", Table({0, 0, 9001, 0}), FCDEP_ZERO_FILE_ID},
        {"zero base id", Table({0, 11, 0, 0}), FCDEP_ZERO_BASE_ID},
        {"old-version file id", Table({0, 0x80000011, 9001, 0}), FCDEP_ZERO_FILE_ID},
        {"old-version base id", Table({0, 11, 0x80002329, 0}), FCDEP_ZERO_BASE_ID},
        {"list without its 0", Table({0, 11, 9001, 9002}), FCDEP_UNTERMINATED},
        {"record without its 0", Table({0, 11, 9001}), FCDEP_UNTERMINATED},
        {"a base id twice", Table({0, 11, 9001, 0, 12, 9001, 0}), FCDEP_DUPLICATE_BASE_ID},
        {"a dependent without a record", Table({0, 11, 9001, 9002, 0}), FCDEP_MISSING_DEPENDENT},
    };
    for (const Case& c : cases) {
        // Freed before each load because a refused table leaves the earlier one in place, and
        // FcDepIsLoaded would then report that one.
        FcDepFree();
        EXPECT_EQ(Load(c.data), c.result) << c.name;
        EXPECT_EQ(FcDepIsLoaded(), c.result == FCDEP_LOADED) << c.name;
    }
}

TEST_F(FcDep, ARefusedTableKeepsTheLoadedOne) {
    ASSERT_EQ(Load(Table({0, 11, 9001, 0})), FCDEP_LOADED);
    EXPECT_EQ(Load(Table({0, 12, 9002, 0, 13, 9002, 0})), FCDEP_DUPLICATE_BASE_ID);
    // 9002 is listed only in the refused table, so it is dropped as unknown.
    EXPECT_EQ(Expand({9001, 9002}, false), std::vector<uint32_t>{9001});
}

TEST_F(FcDep, ExpansionListsDependenciesFirstAndEachOnce) {
    // 9001 -> 9002 -> 9003, 9004 -> {9003, 9005}, 9006 -> 9006 (a loop).
    ASSERT_EQ(Load(Table({0, 11, 9001, 9002, 0, 12, 9002, 9003, 0, 13, 9003, 0, 14, 9004, 9003, 9005, 0, 15, 9005,
                          0, 16, 9006, 9006, 0})),
              FCDEP_LOADED);
    // 9001 needs 9002, which needs 9003, so the deepest dependency comes out first.
    EXPECT_EQ(Expand({9001}, false), (std::vector<uint32_t>{9003, 9002, 9001}));
    EXPECT_EQ(Expand({9001}, true), std::vector<uint32_t>{9001});
    // The last dependent is handled first; shared ones appear once.
    EXPECT_EQ(Expand({9001, 9004}, false), (std::vector<uint32_t>{9003, 9002, 9001, 9005, 9004}));
    // Without dependencies the order of the request is kept.
    EXPECT_EQ(Expand({9004, 9001}, true), (std::vector<uint32_t>{9004, 9001}));
    EXPECT_EQ(Expand({9006, 7777}, false), std::vector<uint32_t>{9006});  // unknown ids are dropped
    TArray<FcDepItem> items;
    items.Add({0, 9002});
    FcDepExpand(&items, false);
    ASSERT_EQ(items.Count(), 2u);
    // The expansion has filled in the file ids, for the added dependency 9003 as well as for 9002.
    EXPECT_EQ(items[0].fileId, 13u);
    EXPECT_EQ(items[1].fileId, 12u);

    TArray<FcDepItem> all;
    FcDepAll(&all);
    ASSERT_EQ(all.Count(), 6u);
    // FcDepAll keeps the order of the table, so index 3 is its fourth record.
    EXPECT_EQ(all[3].fileId, 14u);
    EXPECT_EQ(all[3].baseId, 9004u);
}

TEST_F(FcDep, ReadPairsSkipsTheListsAndNamesItsFailures) {
    TArray<FcDepItem> items;
    std::string t = Table({0, 11, 9001, 9002, 0, 12, 9002, 0});
    // The size comes before the data here, the reverse of FcDepLoad. The 9002 that follows 9001 is
    // a dependent and gives no pair.
    ASSERT_TRUE(FcDepReadPairs((uint32_t)t.size(), t.data(), &items));
    ASSERT_EQ(items.Count(), 2u);
    EXPECT_EQ(items[1].fileId, 12u);
    EXPECT_EQ(items[1].baseId, 9002u);
    // In turn: a first word other than 0, a zero file id, a zero base id, and a list without its
    // closing 0.
    for (const std::string& bad : {Table({5}), Table({0, 0, 1, 0}), Table({0, 1, 0, 0}), Table({0, 1, 2, 3})}) {
        items.Clear();
        EXPECT_FALSE(FcDepReadPairs((uint32_t)bad.size(), bad.data(), &items));
    }
}

}  // namespace
