// Sight: the solid tests, the tree walk against a scan of every placement,
// placement states and query classes, hostile chunks, the tree build and
// the map world's segment test.
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/map/mapint.h"
#include "engine/map/sight/sightint.h"
#include "sightscene.h"
#include "sightwriter.h"
#include "vxtest.h"

#include <math.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace sight_test {

// The map rectangle is centred on 0 in both axes, so a root that splits the map's middle splits at
// 0. Tests below build on that when they place boxes on one side or across x = 0.
const MapRect kRect = {-3072, -3072, 3072, 3072};

// Gives the same rectangle for both rectangle arguments. The result is null when the chunk is
// refused, so callers test it before use, and they own it and pass it to SightDestroy.
Sight* Import(const std::vector<uint8_t>& chunk) {
    return SightImport(kRect, kRect, (uint32_t)chunk.size(), chunk.data());
}

// One box of half-size 1 at the origin, listed by a root without children.
Sight* OneBox(uint32_t flags = SIGHT_CLASS_HIGH, int32_t key = -1) {
    // In the node, -1 twice means no children, 0 is the split, and {0} lists the single placement.
    // The default key of -1 leaves the box without a placement state that a test could set.
    return Import(sightw::Expanded(sightw::Lay({{-1, -1, 0, {0}}}, {sightw::At(0, 0, 0, 0, key)},
                                               {{sightw::Box(flags, 1)}})));
}

TEST(SightSolidTest, ThinAndThickSegmentsAgainstABox) {
    // Fractions come from where the segment meets the box grown by the radius. From x = -5 to 5
    // the face at -1 is reached after 4 of 10 units, 0.4; with radius 0.5 the face moves to -1.5,
    // giving 3.5 of 10, 0.35. The same growth makes y = 1.4 a hit and y = 1.6 a miss. A start
    // inside blocks at 0 only when the segment is thick.
    struct Case {
        const char* what;
        Vec3        from, to;
        float       radius;
        bool        hit;
        float       fraction;
    } cases[] = {
        {"through", {-5, 0, 0}, {5, 0, 0}, 0, true, 0.4f},
        {"ends inside", {-5, 0, 0}, {0, 0, 0}, 0, true, 0.8f},
        {"starts inside, thin", {0, 0, 0}, {5, 0, 0}, 0, false, 1},
        {"starts inside, thick", {0, 0, 0}, {5, 0, 0}, 0.5f, true, 0},
        {"passes beside", {-5, 1.4f, 0}, {5, 1.4f, 0}, 0, false, 1},
        {"passes beside within the radius", {-5, 1.4f, 0}, {5, 1.4f, 0}, 0.5f, true, 0.35f},
        {"beyond the radius", {-5, 1.6f, 0}, {5, 1.6f, 0}, 0.5f, false, 1},
        {"moves away", {2, 0, 0}, {5, 0, 0}, 0, false, 1},
        {"passes a corner beyond the radius", {-5, 2, 0}, {2, -5, 0}, 0.1f, false, 1},
        {"passes a corner within the radius", {-5, 2.8f, 0}, {2.8f, -5, 0}, 0.5f, true, 3.5f / 7.8f},
        {"moves away, thick", {2, 0, 0}, {5, 0, 0}, 0.5f, false, 1},
        {"diagonal from above", {-3, -3, -3}, {3, 3, 3}, 0, true, 1.0f / 3},
        {"a point outside", {3, 0, 0}, {3, 0, 0}, 0.5f, false, 1},
        {"a point inside, thin", {0, 0, 0}, {0, 0, 0}, 0, false, 1},
        {"a point inside, thick", {0, 0, 0}, {0, 0, 0}, 0.5f, true, 0},
    };
    Sight* sight = OneBox();
    ASSERT_TRUE(sight);
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a miss passes only if the call itself writes 1.
        float fraction = -1;
        EXPECT_EQ(c.hit, SightIntersectLine(sight, c.from, c.to, 0, &fraction, c.radius)) << c.what;
        EXPECT_NEAR(c.fraction, fraction, 1e-6) << c.what;
    }
    SightDestroy(sight);
}

TEST(SightSolidTest, ClassesAndPlacementStatesSelectSolids) {
    // Flags 0 stand for the high class: a low-class solid blocks only when
    // asked for.
    Sight* low = OneBox(SIGHT_CLASS_LOW);
    float f;
    EXPECT_FALSE(SightIntersectLine(low, {-5, 0, 0}, {5, 0, 0}, 0, &f, 0));
    EXPECT_FALSE(SightIntersectLine(low, {-5, 0, 0}, {5, 0, 0}, SIGHT_CLASS_HIGH, &f, 0));
    EXPECT_TRUE(SightIntersectLine(low, {-5, 0, 0}, {5, 0, 0}, SIGHT_CLASS_LOW, &f, 0));
    SightDestroy(low);

    // A gate that counts only while its placement (key 7) is in state 1.
    Sight* gate = OneBox(SIGHT_CLASS_HIGH | SIGHT_SOLID_STATE_1, 7);
    // The steps run in order on one gate and each keeps the state left by the one before. Setting
    // key 8 therefore still blocks, because key 7 stays in state 1, and setting key -1 to 1 does
    // not reopen a gate whose key 7 is in state 2.
    const struct {
        int32_t  key;
        uint32_t value;
        bool     blocks;
    } steps[] = {{7, 0, false}, {7, 1, true}, {8, 0, true}, {7, 2, false}, {-1, 1, false}, {7, 1, true}};
    for (const auto& s : steps) {
        SightSetPlacementState(gate, s.key, s.value);
        EXPECT_EQ(s.blocks, SightIntersectLine(gate, {-5, 0, 0}, {5, 0, 0}, 0, &f, 0))
            << "key " << s.key << " state " << s.value;
    }
    SightDestroy(gate);
}

TEST(SightSolidTest, EmptyTreesNeverBlock) {
    Sight* empty = SightCreate(kRect, kRect);
    float f = -1;
    EXPECT_FALSE(SightIntersectLine(empty, {-5, 0, 0}, {5, 0, 0}, 0, &f, 0));
    // Even with no tree to walk, a miss overwrites the caller's fraction with 1.
    EXPECT_EQ(1.0f, f);
    EXPECT_EQ(0u, SightGetPlacementCount(empty));
    SightDestroy(empty);
    // Placements without a tree are never reached.
    Sight* untreed = Import(sightw::Expanded(sightw::Lay({}, {sightw::At(0, 0, 0, 0)}, {{sightw::Box(8, 1)}})));
    // The import accepts placements that no node lists; reaching them is solely the tree's job, so
    // the box at the origin cannot block.
    ASSERT_TRUE(untreed);
    EXPECT_FALSE(SightIntersectLine(untreed, {-5, 0, 0}, {5, 0, 0}, 0, &f, 0));
    SightDestroy(untreed);
    SightDestroy(nullptr);
}

TEST(SightSolidTest, ASegmentOnASplitLineGoesToTheLowerSideOnly) {
    // The root splits x at 0; the upper child lists a box that reaches over
    // the split line, so walking that child would show.
    Sight* sight = Import(sightw::Expanded(sightw::Lay(
        {{1, 2, 0, {}}, {-1, -1, 0, {}}, {-1, -1, 0, {0}}}, {sightw::At(0, 0.5f, 0, 0)}, {{sightw::Box(8, 1)}})));
    ASSERT_TRUE(sight);
    float f;
    // The box spans x = -0.5 to 1.5, so this segment at x = 0 does pass through it. The miss shows
    // that only the lower child, whose list is empty, was walked.
    EXPECT_FALSE(SightIntersectLine(sight, {0, -5, 0}, {0, 5, 0}, 0, &f, 0));
    EXPECT_TRUE(SightIntersectLine(sight, {0.01f, -5, 0}, {0.01f, 5, 0}, 0, &f, 0));
    EXPECT_NEAR(0.4, f, 1e-6);
    // A thick segment along the line reaches the upper side.
    EXPECT_TRUE(SightIntersectLine(sight, {0, -5, 0}, {0, 5, 0}, 0, &f, 0.25f));
    SightDestroy(sight);
}

// ---- random scenes: the tree walk against every placement ----
using namespace sights;

TEST(SightSceneTest, FractionsEqualAScanOfEveryPlacement) {
    // A fixed seed gives the same generator sequence on each run, so a failing segment number can
    // be reproduced.
    std::mt19937 r(88);
    Sight* sight = Import(BuildChunk(RandomScene(&r, 2000)));
    ASSERT_TRUE(sight);
    const uint32_t placements = SightGetPlacementCount(sight);
    EXPECT_GT(placements, 1400u) << "every model but the broken one is placed";
    EXPECT_LT(placements, 1800u);
    // The thick pass matters on its own: a radius can carry a segment over a split line into a
    // child that the bare line never enters.
    for (float radius : {0.0f, 15.0f}) {
        uint32_t hits = 0;
        for (int i = 0; i < 10000; ++i) {
            Vec3 a, b;
            RandomSegment(&r, i, &a, &b);
            // Every fifth segment asks for the low class and the rest pass 0. The scan below
            // replaces 0 with the high class itself, matching what the tree walk does with flags
            // 0.
            const uint32_t flags = i % 5 ? 0u : (uint32_t)SIGHT_CLASS_LOW;
            float fraction;
            const bool hit = SightIntersectLine(sight, a, b, flags, &fraction, radius);
            // One value is carried through all placements and must end as the nearest hit. It
            // begins at 1, the fraction of a miss, which is why hit must equal scan < 1
            // afterwards.
            float scan = 1.0f;
            for (uint32_t p = 0; p < placements; ++p)
                StTestPlacement(sight, p, a, b, flags ? flags : SIGHT_CLASS_HIGH, radius, &scan);
            ASSERT_NEAR(scan, fraction, 1e-6) << "segment " << i << " radius " << radius;
            ASSERT_EQ(scan < 1.0f, hit);
            hits += hit;
        }
        // Guards the comparison itself: if nearly all of the 10000 segments missed or hit,
        // agreement between walk and scan would prove little.
        EXPECT_GT(hits, 1000u) << "the scene blocks a fair share";
        EXPECT_LT(hits, 9900u);
    }
    SightDestroy(sight);
}

// ---- the build ----
// The tree as stored: per node its child offsets (0: none) and list.
struct ReadNode {
    // Offsets count from the start of the tree bytes. 0 can stand for no child because the root
    // sits at 0 and is never anyone's child.
    uint32_t              child[2];
    std::vector<uint32_t> indices;
    uint32_t              depth;
};

// Follows child offsets from the root and copies each node out. It checks no bounds, so pass it
// only a chunk that SightImport has accepted.
std::vector<ReadNode> ReadTree(const std::vector<uint8_t>& chunk) {
    // Header 8, tag 1, size 4, then the tree bytes.
    uint32_t size;
    memcpy(&size, chunk.data() + 9, 4);
    const uint8_t* tree = chunk.data() + 13;
    std::vector<ReadNode> nodes;
    // A stack of offset and depth. The root is popped first, so nodes[0] is the root, but later
    // nodes come second child first and not in stored order.
    std::vector<std::pair<uint32_t, uint32_t>> work = {{0, 0}};
    while (!work.empty() && size) {
        auto [offset, depth] = work.back();
        work.pop_back();
        // A node is 16 bytes, two child offsets, the split and the list length, followed by that
        // many 4-byte placement indices. The words are copied out because the tree starts at byte
        // 13 and is not aligned.
        uint32_t w[4];
        memcpy(w, tree + offset, 16);
        ReadNode n = {{w[0], w[1]}, std::vector<uint32_t>(w[3]), depth};
        memcpy(n.indices.data(), tree + offset + 16, 4 * w[3]);
        nodes.push_back(n);
        for (int c = 0; c < 2; ++c)
            if (w[c])
                work.push_back({w[c], depth + 1});
    }
    return nodes;
}

TEST(SightBuildTest, PlacementsAreSortedByTheirGroundExtent) {
    std::vector<StBuildInput> inputs;
    // Five crates (40 units wide) on the lower side of x = 0, then one lying
    // across the split and one covering most of the map.
    for (int i = 0; i < 5; ++i)
        inputs.push_back(Input(L"crate.mdl", -1500, -2000.0f + 800 * i, 0, 0, 1));
    inputs.push_back(Input(L"crate.mdl", 0, 1500, 0, 0, 1, 42));
    inputs.push_back(Input(L"tower.mdl", 0, 0, 0, 0, 30));
    inputs.push_back(Input(L"broken.mdl", 100, 100, 0, 0, 1));
    const std::vector<uint8_t> chunk = BuildChunk(inputs);
    Sight* sight = Import(chunk);
    ASSERT_TRUE(sight);
    // Eight inputs go in: six crates, the tower and the broken model. Being listed in two nodes
    // does not add a second placement record.
    EXPECT_EQ(7u, SightGetPlacementCount(sight)) << "the broken model is left out, the crossing crate written once";

    const std::vector<ReadNode> nodes = ReadTree(chunk);
    ASSERT_GE(nodes.size(), 3u);
    // The root (written first) keeps the tower, which covers more than a
    // quarter of it even though it split.
    EXPECT_EQ(1u, nodes[0].indices.size());
    EXPECT_TRUE(nodes[0].child[0] && nodes[0].child[1]);
    // The crossing crate (key 42) is listed in both children of the root.
    float f;
    SightSetPlacementState(sight, 42, 0);
    EXPECT_TRUE(SightIntersectLine(sight, {-100, 1500, 0}, {100, 1500, 0}, 0, &f, 0));
    // The crate is 40 units wide around x = 0, so its near face is at -20: 80 of the 200 units, or
    // 0.4.
    EXPECT_NEAR(0.4, f, 1e-5);
    // Counts how many nodes list each placement, indexed by placement number; the size is the
    // count of 7 expected above.
    std::vector<uint32_t> listed(7, 0);
    for (const ReadNode& n : nodes)
        for (uint32_t i : n.indices)
            listed[i]++;
    uint32_t twice = 0;
    for (uint32_t count : listed)
        twice += count == 2;
    EXPECT_EQ(1u, twice) << "only the crossing crate is listed twice";
    SightDestroy(sight);
}

TEST(SightBuildTest, ManyFlatPlacementsAtOneSpotEndTheDescent) {
    // Posts have no width in x: zero ground area, so they always fit a
    // quarter of any node.
    std::vector<StBuildInput> inputs;
    for (int i = 0; i < 300; ++i)
        inputs.push_back(Input(L"post.mdl", 10, 10, 0, 0, 1));
    const std::vector<uint8_t> chunk = BuildChunk(inputs);
    Sight* sight = Import(chunk);
    ASSERT_TRUE(sight) << "the tree stays within the depth limit";
    uint32_t deepest = 0;
    for (const ReadNode& n : ReadTree(chunk))
        deepest = n.depth > deepest ? n.depth : deepest;
    // Depth counts from 0 at the root, so a tree using the full SIGHT_MAX_DEPTH levels has its
    // deepest node one below that number.
    EXPECT_EQ(SIGHT_MAX_DEPTH - 1, deepest);
    // Turned a quarter by the placement frame, the posts lie along y = 10;
    // only a thick segment meets a solid without thickness.
    float f;
    EXPECT_FALSE(SightIntersectLine(sight, {10, -100, 0}, {10, 100, 0}, 0, &f, 0));
    EXPECT_TRUE(SightIntersectLine(sight, {10, -100, 0}, {10, 100, 0}, 0, &f, 1));
    // With radius 1 the segment stops at y = 9, one unit short of the posts at y = 10, after 109
    // of its 200 units.
    EXPECT_NEAR(109.0 / 200, f, 1e-4);
    SightDestroy(sight);
}

TEST(SightBuildTest, StrippedChunksExpandAndMalformedOnesAreRefused) {
    TArray<uint8_t> out;
    const std::vector<uint8_t> stripped = sightw::Stripped();
    // A null placement list with count 0 is valid input and still yields a tree that can be
    // imported.
    ASSERT_TRUE(SightExpand(kRect, (uint32_t)stripped.size(), stripped.data(), nullptr, nullptr, 0, nullptr, &out));
    // Nothing placed: the root alone, splitting the map's middle.
    EXPECT_EQ(sightw::Expanded(sightw::Lay({{-1, -1, 0, {}}}, {}, {})),
              std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()));
    Sight* sight = SightImport(kRect, kRect, out.Count(), out.Ptr());
    ASSERT_TRUE(sight);
    float f;
    EXPECT_FALSE(SightIntersectLine(sight, {-5, 0, 0}, {5, 0, 0}, 0, &f, 10));
    SightDestroy(sight);

    // Three ways to spoil a good chunk: the last byte missing, a changed version in byte 4, just
    // after the 4-byte signature, and a cut at 6 bytes, inside the 8-byte header.
    std::vector<uint8_t> noEnd(stripped.begin(), stripped.end() - 1), badVersion = stripped;
    badVersion[4] = 3;
    for (const auto& bad : {noEnd, badVersion, std::vector<uint8_t>(stripped.begin(), stripped.begin() + 6)}) {
        TArray<uint8_t> refused;
        EXPECT_FALSE(SightExpand(kRect, (uint32_t)bad.size(), bad.data(), nullptr, nullptr, 0, nullptr, &refused));
        // A refused chunk must leave the output array empty, not holding a partial expansion.
        EXPECT_EQ(0u, refused.Count());
    }
}

// ---- hostile chunks ----
class SightHostileTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        LogQueueClose(m_log);
        TestContextClock::TearDown();
    }
    LogQueueReader* m_log = nullptr;
};

// Overwrites four bytes in place without growing the part, so at + 4 must not exceed its size.
void PutU32(mapw::Bytes& part, size_t at, uint32_t v) { memcpy(part.b.data() + at, &v, 4); }

TEST_F(SightHostileTest, BrokenOffsetsCountsAndIndicesAreRefused) {
    // Root (0) with children at 20 and 36; one placement of one box model.
    const auto base = [] {
        // Children are given here as node numbers; Lay turns 1 and 2 into the byte offsets 20 and
        // 36.
        return sightw::Lay({{1, 2, 0, {0}}, {-1, -1, 0, {}}, {-1, -1, 0, {0}}}, {sightw::At(0, 0, 0, 0)},
                           {{sightw::Box(8, 1)}});
    };
    // The edits below depend on this layout. The root takes bytes 0 to 19, with its children at 0
    // and 4, split at 8, count at 12 and index at 16. The second child starts at 36, so its count
    // is at 48 and its list at 52, and 56 is the first offset past the end.
    ASSERT_EQ(20u + 16 + 20, base().tree.b.size());
    struct Case {
        const char*                        what;
        std::function<void(sightw::Parts&)> edit;
        // The defaults are the accepted signature and version; only the last two cases override
        // them, leaving the parts unedited.
        uint32_t                           magic = 0x53474854, version = 2;
    } cases[] = {
        {"child pointing back", [](sightw::Parts& p) { PutU32(p.tree, 36, 20); }},
        {"child pointing at itself", [](sightw::Parts& p) { PutU32(p.tree, 20, 20); }},
        {"both children one node", [](sightw::Parts& p) { PutU32(p.tree, 4, 20); }},
        {"child past the end", [](sightw::Parts& p) { PutU32(p.tree, 4, 56); }},
        {"child inside a node's list", [](sightw::Parts& p) { PutU32(p.tree, 4, 52); }},
        {"child not aligned", [](sightw::Parts& p) { PutU32(p.tree, 4, 37); }},
        {"placement index out of range", [](sightw::Parts& p) { PutU32(p.tree, 16, 1); }},
        {"list past the end", [](sightw::Parts& p) { PutU32(p.tree, 48, 2); }},
        {"split not a number", [](sightw::Parts& p) { PutU32(p.tree, 8, 0x7FC00000); }},
        {"placements not whole records", [](sightw::Parts& p) { p.placements.u8(0); }},
        {"model past the end", [](sightw::Parts& p) { PutU32(p.placements, 0, 4000); }},
        {"model not aligned", [](sightw::Parts& p) { PutU32(p.placements, 0, 2); }},
        {"model without solids", [](sightw::Parts& p) { PutU32(p.models, 0, 0); }},
        {"solid count past the end", [](sightw::Parts& p) { PutU32(p.models, 0, 30); }},
        {"solid past the end", [](sightw::Parts& p) { PutU32(p.models, 4, 4096); }},
        {"planes past the end", [](sightw::Parts& p) { PutU32(p.models, 12, 7); }},
        {"solid without planes", [](sightw::Parts& p) { PutU32(p.models, 12, 0); }},
        {"wrong signature", [](sightw::Parts&) {}, 0x53474855},
        {"wrong version", [](sightw::Parts&) {}, 0x53474854, 1},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so one defect at a time decides the result.
        sightw::Parts parts = base();
        c.edit(parts);
        EXPECT_FALSE(Import(sightw::Expanded(parts, c.magic, c.version))) << c.what;
        // Draining the log in each case keeps an earlier message from satisfying a later check.
        EXPECT_NE(std::string::npos, TestDrainLog(m_log).find("Sight: ")) << c.what;
    }
    // The unedited parts must load, which shows that the refusals above come from the edits.
    Sight* good = Import(sightw::Expanded(base()));
    EXPECT_TRUE(good) << TestDrainLog(m_log);
    SightDestroy(good);

    // Cut short anywhere: refused.
    const std::vector<uint8_t> whole = sightw::Expanded(base());
    // Tries each shorter length, from 0 up to one byte less than the whole.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(SightImport(kRect, kRect, (uint32_t)cut, whole.data())) << cut;
    TestDrainLog(m_log);
}

TEST_F(SightHostileTest, ChainsDeeperThanTheLimitAreRefused) {
    // Each node links to the next through its first child and the last has none, so depth counts
    // levels including the root. Exactly SIGHT_MAX_DEPTH levels load; one more is refused and
    // SightDestroy then gets null.
    for (uint32_t depth : {SIGHT_MAX_DEPTH, SIGHT_MAX_DEPTH + 1}) {
        std::vector<sightw::Node> chain;
        for (uint32_t i = 0; i < depth; ++i)
            chain.push_back({i + 1 < depth ? (int)i + 1 : -1, -1, 0, {}});
        Sight* sight = Import(sightw::Expanded(sightw::Lay(chain, {}, {})));
        EXPECT_EQ(depth <= SIGHT_MAX_DEPTH, sight != nullptr) << depth << " levels";
        SightDestroy(sight);
    }
    TestDrainLog(m_log);
}

// ---- the map world ----
class SightMapTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        m_log = LogQueueOpen(0);
        // Taken before a test loads anything, as the baseline for the leak check in TearDown.
        m_components = IMapGetLiveComponents();
    }
    void TearDown() override {
        // The map has to go before the components are counted, or a loaded map's own would show as
        // leaks. A failed load must also return to the baseline.
        MapDestroy();
        EXPECT_EQ(m_components, IMapGetLiveComponents());
        LogQueueClose(m_log);
        TestContextClock::TearDown();
    }
    // Adds the chunk to an otherwise minimal map, writes that to the test directory and loads it.
    // True means both the write and the load succeeded; the load is not tried if the write fails.
    bool LoadWithSight(const std::vector<uint8_t>& chunk) {
        mapw::MapFile file = mapw::Smallest(mapw::STAGE_BLOAT);
        file.Add(mapw::ChunkId(17, mapw::STAGE_BLOAT), chunk);
        const std::vector<uint8_t> bytes = file.Save();
        const std::wstring path = TestDataDir() + L"sight.map";
        return TestWriteFile(path, bytes.data(), bytes.size()) && MapLoad(path.c_str(), 0, nullptr, nullptr) == 1;
    }
    LogQueueReader* m_log = nullptr;
    int32_t         m_components = 0;
};

TEST_F(SightMapTest, TheSegmentTestSeesTheLoadedMapsSolids) {
    // A wall 100 units thick across x = 0..100 at y = 500.
    ASSERT_TRUE(LoadWithSight(sightw::Expanded(sightw::Lay(
        {{-1, -1, 0, {0}}}, {sightw::At(0, 50, 500, 0, 9)}, {{sightw::Box(SIGHT_CLASS_LOW | SIGHT_SOLID_STATE_2, 50)}}))))
        << TestDrainLog(m_log);
    float f = -1;
    EXPECT_FALSE(MapSegmentTest({-100, 500, 0}, {300, 500, 0}, 0x1C, &f)) << "closed until its state is 2";
    // Only the state changes between the two identical queries, so the hit that follows is due to
    // it.
    MapSetSightState(9, 2);
    EXPECT_TRUE(MapSegmentTest({-100, 500, 0}, {300, 500, 0}, 0x1C, &f));
    // The wall begins at x = 0, which is 100 of the 400 units from -100 to 300.
    EXPECT_NEAR(0.25, f, 1e-6);
    EXPECT_FALSE(MapSegmentTest({-100, 500, 0}, {300, 500, 0}, 0, &f)) << "flags 0 select the high class";
    // At y = 440 the segment runs 10 units outside the wall's face at 450, so it blocks with
    // radius 20 and misses without one.
    EXPECT_TRUE(MapSegmentTestRadius({-100, 440, 0}, {300, 440, 0}, SIGHT_CLASS_LOW, 20, &f));
    EXPECT_FALSE(MapSegmentTest({-100, 440, 0}, {300, 440, 0}, SIGHT_CLASS_LOW, &f));
    EXPECT_EQ(1.0f, f);
}

TEST_F(SightMapTest, AHostileSightChunkFailsTheLoad) {
    // The root lists placement 3 while only placement 0 exists.
    sightw::Parts parts = sightw::Lay({{-1, -1, 0, {3}}}, {sightw::At(0, 0, 0, 0)}, {{sightw::Box(8, 1)}});
    EXPECT_FALSE(LoadWithSight(sightw::Expanded(parts)));
    const std::string log = TestDrainLog(m_log);
    EXPECT_NE(std::string::npos, log.find("Sight: tree lists a placement out of range")) << log;
    // The load reports both the tree's exact fault and the chunk it was in.
    EXPECT_NE(std::string::npos, log.find("Sight Bloated Data")) << log;
    // Without a map nothing blocks.
    float f = 0;
    EXPECT_FALSE(MapSegmentTest({-100, 0, 0}, {100, 0, 0}, 0, &f));
}

}  // namespace sight_test
