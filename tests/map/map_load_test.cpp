// Loading whole map files: the smallest map, the kinds' steps in order,
// failures that undo everything, the archive's re-expansion and the default
// map, the model-texture variant across loads, and a map of the content
// tool's with terrain, props and stripped path data answering path,
// altitude and sight queries.
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/props/propsint.h"
#include "engine/model/mdlmat.h"
#include "mapwriter.h"
#include "tools/vxcontent/content.h"
#include "vxtest.h"

#include <math.h>

#include <string>
#include <utility>
#include <vector>

namespace map_load_test {

// The container header, a Header chunk and a Map Parameters chunk of a
// 6144-unit square at level 3, in the bloated stage: derived by hand.
const uint8_t kSmallestMap[70] = {
    0x66, 0x66, 0x79, 0x7A, 0x03,                                      // "ffyz", client map
    0x00, 0x00, 0x00, 0x20, 0x08, 0x00, 0x00, 0x00,                    // Header, bloated, 8 bytes
    0x24, 0x11, 0x87, 0x39, 0x03, 0x00, 0x00, 0x00,                    // magic, version 3
    0x0C, 0x00, 0x00, 0x20, 0x29, 0x00, 0x00, 0x00,                    // Map Parameters, 41 bytes
    0xEF, 0xEE, 0x43, 0x59, 0x02,                                      // magic, version 2
    0x00, 0x00, 0x40, 0xC5, 0x00, 0x00, 0x40, 0xC5,                    // -3072, -3072
    0x00, 0x00, 0x40, 0x45, 0x00, 0x00, 0x40, 0x45,                    // 3072, 3072
    0x20, 0x00, 0x00, 0x03,                                            // level 3, detailed
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                    // identifier
};

// The kind number and step name of every traced step, in the order they happened. Tests compare
// the whole list, so an extra, missing or reordered step fails just as a wrong one does.
typedef std::vector<std::pair<uint32_t, std::string>> Trace;
Trace s_trace;
// The step hook is a plain function pointer with no context argument, so the record has to live in
// a global. The step name is copied into a std::string, which makes the comparison one of text and
// not of pointers.
void TraceStep(uint32_t kind, const char* step) { s_trace.push_back({kind, step}); }

// Values handed to the progress callback, in call order. SetUp empties the list, and a test that
// loads repeatedly clears it again between loads.
std::vector<float> s_progress;
void Progress(uint32_t, void*, float value) { s_progress.push_back(value); }

// Wraps each test in a leak check: SetUp notes the live component and handle counts, and TearDown
// destroys the current map and expects the same counts. A test therefore has to release whatever
// it loads, or leave it in the map slot for TearDown.
class MapLoadTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        m_log = LogQueueOpen(0);
        s_trace.clear();
        s_progress.clear();
        IMapSetStepTrace(TraceStep);
        // The baselines are taken after the log queue is opened and compared before it is closed,
        // so whatever the queue itself holds is on both sides of the comparison.
        m_components = IMapGetLiveComponents();
        m_handles = HandleGetAllocCount();
    }
    void TearDown() override {
        // Has to come before the counts are compared, since the current map's components and
        // handles would otherwise show up as leaks.
        MapDestroy();
        IMapSetStepTrace(nullptr);
        EXPECT_EQ(IMapGetLiveComponents(), m_components) << "components leaked";
        EXPECT_EQ(HandleGetAllocCount(), m_handles) << "handles leaked";
        LogQueueClose(m_log);
        TestContextClock::TearDown();
    }
    // The log lines since the last call, one a line.
    std::string Log() { return TestDrainLog(m_log); }
    // Loads from memory without going through MapLoad, so there is no file, no retry and no
    // default map: a failure comes back as null. The result is not put in the map slot, so the
    // caller must destroy it or install it there itself.
    static MapObject* Load(const std::vector<uint8_t>& bytes, const wchar_t* name = L"test.map") {
        MapProgress progress;
        MapProgressInit(&progress, nullptr, nullptr);
        MapObject* map = MapDataLoad(MAP_TYPE_CLIENT, name, 0, (uint32_t)bytes.size(), bytes.data(), &progress);
        MapProgressFree(&progress);
        return map;
    }
    // Reads the slot that the Map functions work on. The pointer stops being valid at the next
    // MapLoad or MapDestroy.
    static MapObject* Current() { return (MapObject*)PropContextGetSlot(PROP_SLOT_MAP); }

    LogQueueReader* m_log = nullptr;
    int32_t         m_components = 0;
    unsigned        m_handles = 0;
};

// The order in which a client load visits the kinds, which is not numeric: 12, the map parameters,
// comes straight after the header, and 4 comes before 3. Kinds 1, 5, 11 and 13 do not take part.
const uint32_t kClientOrder[19] = {0, 12, 4, 3, 14, 19, 2, 7, 6, 8, 9, 10, 15, 16, 17, 18, 20, 21, 22};

TEST_F(MapLoadTest, TheSmallestMapLoadsFromAFile) {
    // The other tests build their files with the mapw writer, so it is first held against bytes
    // that did not come from it.
    EXPECT_EQ(mapw::Smallest(mapw::STAGE_BLOAT).Save(), std::vector<uint8_t>(kSmallestMap, kSmallestMap + 70))
        << "the writer and the hand-derived bytes agree";
    std::wstring path = TestDataDir() + L"smallest.map";
    ASSERT_TRUE(TestWriteFile(path, kSmallestMap, sizeof(kSmallestMap)));

    // Starts from variant 0, so that the 1 expected below can only have come from the load.
    ModelTexSetVariant(0);
    ASSERT_EQ(MapLoad(path.c_str(), 0, Progress, nullptr), 1) << Log();
    MapRect rect;
    ASSERT_TRUE(MapGetRect(&rect));
    EXPECT_EQ(rect.x0, -3072.0f);
    EXPECT_EQ(rect.y0, -3072.0f);
    EXPECT_EQ(rect.x1, 3072.0f);
    EXPECT_EQ(rect.y1, 3072.0f);
    EXPECT_EQ(ModelTexGetVariant(), 1) << "level 3";

    Trace expected;
    // The file holds chunks for kinds 0 and 12 alone. Those two import their data, and the other
    // 17 are created empty.
    for (uint32_t kind : kClientOrder)
        expected.push_back({kind, kind == 0 || kind == 12 ? "import" : "create"});
    EXPECT_EQ(s_trace, expected);

    // One report for each of the 19 kinds, strictly rising and ending at 1.
    ASSERT_EQ(s_progress.size(), 19u);
    for (size_t i = 1; i < s_progress.size(); ++i)
        EXPECT_GT(s_progress[i], s_progress[i - 1]);
    EXPECT_NEAR(s_progress.back(), 1.0f, 1e-6);

    // The empty components of an empty map answer.
    MapObject* map = Current();
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->collision && map->locations && map->light && map->cubeMap && map->occluders && map->terrain);
    EXPECT_TRUE(map->water && map->shore);
    EXPECT_FALSE(map->visData);
    // Without a Mission chunk the count is still 1, which makes index 1 the first one past the
    // end; asking for it gives null.
    EXPECT_EQ(MapGetMissionStartCount(0), 1u);
    EXPECT_FALSE(MapGetMissionStart(0, 1));
    float pos[3], dir[3];
    MapGetMissionCamera(pos, dir);
    // The camera of a map without a Mission chunk. Since z points down, -7000 is high above the
    // ground, and the direction is along +y.
    EXPECT_EQ(pos[2], -7000.0f);
    EXPECT_EQ(dir[1], 1.0f);
    HGrTextureCube grey = MapGetCubeMapTexture({0, 0, 0});
    EXPECT_TRUE(grey);
    EXPECT_EQ(MapGetCubeMapTexture({9, 9, 9}), grey) << "made once and kept";
    EXPECT_FALSE(MapGetCubeMapFirst(1));
    EXPECT_FALSE(PathExtIsLoaded());
}

TEST_F(MapLoadTest, EveryBuiltKindLoadsFromOneFile) {
    mapw::MapFile file = mapw::Smallest(mapw::STAGE_BLOAT);
    const float pos[3] = {5, 6, 7}, dir[3] = {1, 0, 0};
    file.Add(mapw::K_MISSION, mapw::STAGE_BLOAT, mapw::Mission(pos, dir, {{1, 2, 0, 3}}, {}, nullptr));
    std::vector<mapw::Location> lists[2] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}, {9, 10, 11, 12}}};
    file.Add(mapw::K_LOCATIONS, mapw::STAGE_BLOAT, mapw::LocationsBloated(lists));
    file.Add(mapw::K_LIGHT, mapw::STAGE_BLOAT,
             mapw::Lights({{0, 0, -100, 0, 500, 255, 255, 255, 200}, {10, 10, -100, 0, 500, 0, 0, 255, 128}}));
    file.Add(mapw::K_COLLISION, mapw::STAGE_BLOAT, mapw::Collision({{{0, 0, 1}, {5, 5, 0}, {0, 5, 0}}}));
    // The first sample carries a real cube file and the second four bytes that are none. Exactly
    // one decode failure is expected in the log, and both samples must survive.
    file.Add(mapw::K_CUBEMAP, mapw::STAGE_BLOAT,
             mapw::CubeMap({{0, 0, 0, 1, mapw::DdsCube(0xF800)}, {1000, 0, 0, 0, {1, 2, 3, 4}}}));
    mapw::VisRecord record = {0, 1, {0, 0, 254}};
    // Four cells: the same record in the first two and nothing in the last two, so empty cells are
    // covered along with filled ones.
    file.Add(mapw::K_VISDATA, mapw::STAGE_BLOAT, mapw::VisData(3.0f, {&record, &record, nullptr, nullptr}));
    file.Add(mapw::K_OCCLUDERS, mapw::STAGE_BLOAT, mapw::Occluders({{9, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}}));

    MapObject* map = Load(file.Save());
    ASSERT_TRUE(map) << Log();
    std::string log = Log();
    // The position is kept so that the next search can start one character later and prove there
    // is no second failure. Were nothing found, npos + 1 wraps to 0 and that search covers the
    // whole log.
    size_t failed = log.find("Failed to load cubeMap sample cube texture data.");
    EXPECT_NE(failed, std::string::npos);
    EXPECT_EQ(log.find("Failed to load cubeMap", failed + 1), std::string::npos) << "the cube file decodes";
    EXPECT_EQ(map->mission.starts[0].Count(), 1u);
    EXPECT_EQ(map->locations->lists[1].Count(), 2u);
    EXPECT_EQ(map->light->lights.Count(), 2u);
    EXPECT_TRUE(map->light->lights[0] && map->light->lights[1]);
    EXPECT_EQ(map->collision->polygons.Count(), 0u) << "a loaded map keeps no polygons";
    ASSERT_EQ(map->cubeMap->samples.Count(), 2u) << "the undecodable sample stays, white";
    EXPECT_TRUE(map->cubeMap->samples[0].texture && map->cubeMap->samples[1].texture);
    // The samples sit at x = 0 and x = 1000. From 900 the distances are 900 and 100, so the second
    // wins; from 500 both are 500 and the earlier one is kept.
    EXPECT_EQ(MapCubeMapNearest(map->cubeMap, {900, 0, 0}), map->cubeMap->samples[1].texture);
    EXPECT_EQ(MapCubeMapNearest(map->cubeMap, {500, 0, 0}), map->cubeMap->samples[0].texture)
        << "the first of equals";
    EXPECT_EQ(map->visData->columns, 2u);
    EXPECT_EQ(map->occluders->occluders.Count(), 1u);

    // MapGetCubeMapFirst works on the current map, so the loaded one has to be installed first.
    // This also hands it to TearDown, whose MapDestroy releases it.
    PropContextSetSlot(PROP_SLOT_MAP, map);
    HGrTextureCube first = MapGetCubeMapFirst(1);
    EXPECT_TRUE(first);
    EXPECT_FALSE(MapGetCubeMapFirst(0));
    // The caller has to close this handle, or the handle count in TearDown would be off. The
    // texture from MapGetCubeMapTexture in the smallest map's test is not closed by its caller.
    HandleCloseSafe(first);
}

// A map of the smallest kinds plus `extra` chunks, loaded; the log's text.
struct FailCase {
    const char*                                        what;
    // Chunk id and payload, added after the chunks of the smallest map. The id combines kind and
    // stage, and a third argument of true selects the kind's dependency list instead of its data.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
    // False removes the good Header chunk, either to leave the file without one or to let a case
    // supply its own.
    bool                                               withHeader;
    // Text that must occur in the log. Where it holds a line break, the two messages must also
    // follow each other directly.
    const char*                                        log;
};

TEST_F(MapLoadTest, BrokenFilesAreReportedAndUndone) {
    std::vector<FailCase> cases = {
        {"no header", {}, false, "Map 'test.map' missing chunk 'Header Bloated Data'"},
        {"header version", {{mapw::ChunkId(0, 2), mapw::Header(4).b}}, false,
         "Map incorrect header version (found 4, expected 3)\nMap 'test.map' corrupt chunk 'Header Bloated Data'"},
        {"shore magic", {{mapw::ChunkId(mapw::K_SHORE, 2), {1, 2, 3}}}, true,
         "Shore: chunk refused (magic)\nMap 'test.map' corrupt chunk 'Shore Bloated Data'"},
        {"unsafe name",
         {{mapw::ChunkId(mapw::K_LOCATIONS, 2, true), mapw::Names({u"C:\\boot.ini"}).b}},
         true, "MapPath: Invalid filename 'C:\\boot.ini'\nMap 'test.map' corrupt chunk 'Locations Bloated Dependencies'"},
        {"light count", {{mapw::ChunkId(mapw::K_LIGHT, 2), mapw::Lights({}, 2).b}}, true,
         "Map 'test.map' corrupt chunk 'Light Bloated Data'"},
    };
    for (const FailCase& c : cases) {
        mapw::MapFile file = mapw::Smallest(mapw::STAGE_BLOAT);
        // Relies on the writer putting the Header chunk first. A replacement header is added at
        // the end of the file, behind the map parameters.
        if (!c.withHeader && !file.chunks.empty())
            file.chunks.erase(file.chunks.begin());
        for (const auto& chunk : c.chunks)
            file.Add(chunk.first, chunk.second);
        // Drops what earlier cases logged, so the search below sees this load alone.
        Log();
        EXPECT_FALSE(Load(file.Save())) << c.what;
        EXPECT_NE(Log().find(c.log), std::string::npos) << c.what;
        // Checked after every case as well as in TearDown, so that a leak is pinned to the file
        // that caused it.
        EXPECT_EQ(IMapGetLiveComponents(), m_components) << c.what;
    }

    // Byte 4, right after the four-byte signature, is the container type, and 7 is not one the
    // loader accepts. The map is given an archive id name here, which the message prints as
    // '0x000134'.
    std::vector<uint8_t> notMap = mapw::Smallest(2).Save();
    notMap[4] = 7;
    EXPECT_FALSE(Load(notMap, TestArchiveIdName(0x134).c_str()));
    EXPECT_NE(Log().find("Map '0x000134' is not a valid riff type"), std::string::npos);

    // A dependency list alone makes the kind import, with no data.
    mapw::MapFile deps = mapw::Smallest(mapw::STAGE_BLOAT);
    deps.Add(mapw::ChunkId(mapw::K_PATHENGINE, 2, true), mapw::Names({u"Paths\\mesh.bin"}).b);
    s_trace.clear();
    MapObject* map = Load(deps.Save());
    ASSERT_TRUE(map);
    // Kind 22 is the last in the load order, so its step is the last one traced. With neither data
    // nor list it would read "create", as in the smallest map.
    EXPECT_EQ(s_trace.back(), std::make_pair(22u, std::string("import")));
    // Load did not put this map in the slot, so TearDown would not find it.
    MapObjectDestroy(map);
}

TEST_F(MapLoadTest, AFailingCubeMapDestroysTheKindsBeforeItInReverse) {
    mapw::MapFile file = mapw::Smallest(mapw::STAGE_BLOAT);
    // The cube file itself is well formed; the extra second argument makes the chunk as a whole
    // refused. That fails the load, whereas a single undecodable sample only loses its texture.
    file.Add(mapw::K_CUBEMAP, mapw::STAGE_BLOAT, mapw::CubeMap({{0, 0, 0, 1, mapw::DdsCube(0x07E0)}}, 0x45425544));
    EXPECT_FALSE(Load(file.Save()));
    // Kind 19 fails in its import and gets no destroy step, so it must clean up after itself;
    // TearDown's counts check that. The five kinds finished before it are destroyed last to first,
    // and those after it are never started.
    Trace expected = {{0, "import"},   {12, "import"},  {4, "create"},  {3, "create"},   {14, "create"},
                      {19, "import"},  {14, "destroy"}, {3, "destroy"}, {4, "destroy"},  {12, "destroy"},
                      {0, "destroy"}};
    EXPECT_EQ(s_trace, expected);
    EXPECT_NE(Log().find("Map 'test.map' corrupt chunk 'CubeMap Bloated Data'"), std::string::npos);
}

TEST_F(MapLoadTest, TheDefaultMapStandsInAndLoadReportsIt) {
    std::wstring path = TestDataDir() + L"broken.map";
    std::vector<uint8_t> broken = mapw::Smallest(mapw::STAGE_BLOAT).Save();
    // 5 bytes of container header and 8 of chunk header leave 2 of the 8 bytes that the chunk
    // announces.
    broken.resize(15);  // the header chunk cut
    ASSERT_TRUE(TestWriteFile(path, broken.data(), broken.size()));
    // The result 0 means that the requested map failed, not that there is no map: the default one
    // is installed, and the queries below answer from it.
    EXPECT_EQ(MapLoad(path.c_str(), 0, Progress, nullptr), 0);
    std::string log = Log();
    EXPECT_NE(log.find("Creating default map"), std::string::npos);
    EXPECT_EQ(log.find("re-bloat"), std::string::npos) << "a plain path is tried once";
    MapRect rect;
    ASSERT_TRUE(MapGetRect(&rect));
    EXPECT_EQ(rect.x0, -3072.0f);
    EXPECT_EQ(rect.x1, 3072.0f);
    EXPECT_NEAR(s_progress.back(), 1.0f, 1e-6);

    // No file of this name is written, yet the load counts as a success, unlike the broken file
    // above, and a map exists afterwards.
    EXPECT_EQ(MapLoad(L"(null)", 0, nullptr, nullptr), 1);
    EXPECT_TRUE(MapIsCreated());
    MapDestroy();
    EXPECT_FALSE(MapIsCreated());
    MapCinematicEnd();  // without a map: nothing
}

TEST_F(MapLoadTest, TheNewMapsTextureVariantSurvivesTheOldMapsDestruction) {
    std::wstring detailed = TestDataDir() + L"detailed.map", plain = TestDataDir() + L"plain.map";
    ASSERT_TRUE(TestWriteFile(detailed, kSmallestMap, sizeof(kSmallestMap)));
    mapw::MapFile level1;
    level1.Add(mapw::K_HEADER, 2, mapw::Header());
    level1.Add(mapw::K_PARAMS, 2, mapw::Params({-3072, -3072, 3072, 3072}, 0));  // level 0 reads as 1
    std::vector<uint8_t> bytes = level1.Save();
    ASSERT_TRUE(TestWriteFile(plain, bytes.data(), bytes.size()));

    ASSERT_EQ(MapLoad(detailed.c_str(), 0, nullptr, nullptr), 1);
    // Loading the same kind of map twice is the point here. Destroying a detailed map sets the
    // variant back to 0, as the end of this test shows, and that must not undo what the new map
    // has set.
    ASSERT_EQ(MapLoad(detailed.c_str(), 0, nullptr, nullptr), 1);
    EXPECT_EQ(ModelTexGetVariant(), 1);
    ASSERT_EQ(MapLoad(plain.c_str(), 0, nullptr, nullptr), 1);
    EXPECT_EQ(ModelTexGetVariant(), 0);
    EXPECT_EQ(MapParamsLevel(Current()->params), 1u);
    ASSERT_EQ(MapLoad(detailed.c_str(), 0, nullptr, nullptr), 1);
    EXPECT_EQ(ModelTexGetVariant(), 1);
    MapDestroy();
    EXPECT_EQ(ModelTexGetVariant(), 0);
}

// The archive: stream 0 the stripped map, stream 1 the bloated one.
class MapArchiveTest : public MapLoadTest {
protected:
    // One archive serves the whole suite, so its streams outlive a single test; each test uses
    // file ids of its own. It is opened before SetUp takes its baselines and so does not count as
    // a leak.
    static void SetUpTestSuite() { s_archive = TestArchiveOpenDefault(L"maps.arc"); }
    static void TearDownTestSuite() { TestArchiveCloseDefault(s_archive); }

    // Writes one whole stream. The handle is closed whether or not the write succeeds, and an
    // empty vector gives an empty stream.
    static bool Store(uint32_t fileId, unsigned stream, const std::vector<uint8_t>& bytes) {
        HFile file = FileOpenStream(s_archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
        if (!file)
            return false;
        bool ok = FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        HandleClose(file);
        return ok;
    }
    // Returns a copy of one whole stream. A missing stream, a failed lock and an empty stream all
    // give an empty vector, so callers cannot tell them apart.
    static std::vector<uint8_t> Read(uint32_t fileId, unsigned stream) {
        std::vector<uint8_t> out;
        if (HFile file = FileOpenStream(s_archive, fileId, stream, FILE_OPEN_READ, nullptr)) {
            uint32_t bytes = 0;
            if (const void* data = FileLock(file, &bytes)) {
                // The bytes are copied while the lock is held, as the pointer is given back right
                // after; the unlock in turn comes before the handle is closed.
                out.assign((const uint8_t*)data, (const uint8_t*)data + bytes);
                FileUnlock(file, data);
            }
            HandleClose(file);
        }
        return out;
    }
    // A map at the stripped stage with more than the minimum: one packed location, a dependency
    // list for the same kind, and a collision polygon. This gives the expansion data to convert
    // and a list to carry over.
    static std::vector<uint8_t> Stripped() {
        mapw::MapFile file = mapw::Smallest(mapw::STAGE_STRIP);
        std::vector<mapw::PackedLocation> lists[2] = {{{1, 2, 64, 100}}, {}};
        file.Add(mapw::K_LOCATIONS, mapw::STAGE_STRIP, mapw::LocationsStripped(lists));
        file.Add(mapw::ChunkId(mapw::K_LOCATIONS, mapw::STAGE_STRIP, true), mapw::Names({u"Maps\\marks.txt"}).b);
        file.Add(mapw::K_COLLISION, mapw::STAGE_STRIP, mapw::Collision({{{0, 0, 1}, {3, 3, 0}}}));
        return file.Save();
    }

    static HArchive s_archive;
};
HArchive MapArchiveTest::s_archive;

TEST_F(MapArchiveTest, ABrokenExpandedStreamIsRebuiltFromTheStrippedOne) {
    ASSERT_TRUE(s_archive);
    std::vector<uint8_t> stripped = Stripped();
    TArray<uint8_t> expected;
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    // The reference result comes from expanding in memory, without the archive. The name "s"
    // differs from the names loaded below, so the bytes must not depend on it.
    ASSERT_TRUE(MapDataBloat(L"s", (uint32_t)stripped.size(), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                             &progress, &expected, nullptr, nullptr));
    MapProgressFree(&progress);

    std::vector<uint8_t> cut = mapw::Smallest(mapw::STAGE_BLOAT).Save();
    cut.resize(15);
    struct Case {
        uint32_t             fileId;
        // What stands in stream 1 before the load: a map cut inside its header chunk, nothing at
        // all, or two bytes that are no map.
        std::vector<uint8_t> stream1;
    } cases[] = {{0x20001, cut}, {0x20002, {}}, {0x20003, {'n', 'o'}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Store(c.fileId, 0, stripped));
        ASSERT_TRUE(Store(c.fileId, 1, c.stream1));
        Log();
        s_progress.clear();
        EXPECT_EQ(MapLoad(TestArchiveIdName(c.fileId).c_str(), 0, Progress, nullptr), 1) << c.fileId;
        EXPECT_NE(Log().find("failed to load.  Attempting to re-bloat."), std::string::npos);
        std::vector<uint8_t> written = Read(c.fileId, 1);
        // The rebuilt map is also written back over the broken stream, byte for byte the same as
        // the expansion in memory.
        EXPECT_EQ(written, std::vector<uint8_t>(expected.begin(), expected.end())) << c.fileId;
        ASSERT_TRUE(Current());
        EXPECT_EQ(Current()->locations->lists[0].Count(), 1u);
        // The packed angle counts 256 steps to a full turn, so 64 becomes 64 / 256 * 2 pi = pi /
        // 2.
        EXPECT_NEAR(Current()->locations->lists[0][0].angle, 3.14159265f / 2, 1e-6);
    }

    // Both streams broken: one re-bloat, then the default map, reported.
    ASSERT_TRUE(Store(0x20004, 0, cut));
    ASSERT_TRUE(Store(0x20004, 1, cut));
    EXPECT_EQ(MapLoad(TestArchiveIdName(0x20004).c_str(), 0, nullptr, nullptr), 0);
    std::string log = Log();
    // The line break matters: the first failure continues with "Attempting to re-bloat", so only
    // the final one ends right after "failed to load".
    EXPECT_NE(log.find("Map '0x020004' failed to load\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Creating default map"), std::string::npos);
}

TEST_F(MapArchiveTest, BloatingKeepsTranslatesOrDropsDependencyLists) {
    const uint32_t fileId = 0x20010;
    ASSERT_TRUE(Store(fileId, 0, Stripped()));
    std::vector<uint8_t> stripped = Read(fileId, 0);
    TArray<uint8_t> out;
    // Given a file id, this fills the buffer and also writes the same bytes to stream 1, which the
    // next line reads back.
    ASSERT_EQ(MapBloatToBuffer(fileId, (uint32_t)stripped.size(), stripped.data(), &out, nullptr, nullptr), 1);
    EXPECT_EQ(Read(fileId, 1), std::vector<uint8_t>(out.begin(), out.end()));

    // A server map (container type 1) with a Props list and no Props data.
    mapw::MapFile server = mapw::Smallest(mapw::STAGE_STRIP);
    server.type = 1;
    // A list whose kind has no data chunk in this file. The Locations list below does have its
    // data chunk, so the two can fare differently.
    server.Add(mapw::ChunkId(mapw::K_PROPS, 1, true), mapw::Names({u"Props\\rock.mdl"}).b);
    server.Add(mapw::ChunkId(mapw::K_LOCATIONS, 1, true), mapw::Names({u"marks"}).b);
    std::vector<mapw::PackedLocation> none[2];
    server.Add(mapw::K_LOCATIONS, 1, mapw::LocationsStripped(none));
    std::vector<uint8_t> bytes = server.Save();
    // Stands in for the caller's name translation, here to ASCII capitals, for example 'm' (109)
    // to 'M' (77). It copies at most chars - 1 characters to leave room for the terminator, so
    // chars must be at least 1.
    auto upper = [](const wchar_t* name, uint32_t chars, wchar_t* output, void*) -> const wchar_t* {
        uint32_t i = 0;
        for (; name[i] && i + 1 < chars; ++i)
            output[i] = name[i] >= L'a' && name[i] <= L'z' ? (wchar_t)(name[i] - 32) : name[i];
        output[i] = 0;
        return output;
    };
    // The buffer still holds the first map's expansion, and the checks below must see the server
    // map alone.
    out.Clear();
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    ASSERT_TRUE(MapDataBloat(L"server", (uint32_t)bytes.size(), bytes.data(), MAP_TYPE_SERVER, MAP_STAGE_BLOAT,
                             &progress, &out, upper, nullptr));
    MapProgressFree(&progress);
    // A string built from a range keeps the zero bytes inside the data, so find can search binary
    // content.
    std::string text(out.begin(), out.end());
    EXPECT_EQ(text[4], 1);
    // Encoding the expected list with the same writer compares its complete form and not just the
    // letters of the name.
    mapw::Bytes marks = mapw::Names({u"MARKS"});
    EXPECT_NE(text.find(std::string(marks.b.begin(), marks.b.end())), std::string::npos);
    EXPECT_EQ(text.find(std::string("P\0r\0o\0p\0s", 9)), std::string::npos) << "the Props list is dropped";
}

// ---- a map of the content tool's ----

constexpr uint32_t kBlockModel = 0x10300, kDeckModel = 0x10301;

// The deck model's walkable layer: a start point, then a closed 600-unit
// square 100 units up.
const PropsModelPoint kDeckLayer[] = {
    {1, 1, 0, 0, 0, 0, -100},     {1, 0, 0, 0, -300, -300, -100}, {1, 0, 0, 0, 300, -300, -100},
    {1, 0, 0, 0, 300, 300, -100}, {1, 0, 0, 0, -300, 300, -100},  {1, 2, 0, 0, -300, -300, -100},
};

// Starts from the null table and replaces one entry, so the test needs no model files. The reader
// succeeds for every model but adds points for the deck alone; the block therefore gets its
// obstacle from the outline stored in the map.
IPropsModelOps DeckModels() {
    IPropsModelOps ops = g_propsNullModelOps;
    ops.readCollision = [](const wchar_t* name, TArray<PropsModelPoint>* points, TArray<PropsShapeRecord>*) {
        if (ExtractArchiveFileId(name) == kDeckModel)
            points->AddRange(kDeckLayer, sizeof(kDeckLayer) / sizeof(kDeckLayer[0]));
        return true;
    };
    return ops;
}

// 6144 units square: a gentle hill in the north-west, a wall of two ridges
// across the map along y = 0 with a gap of 700 units at the middle, a prop
// whose outline blocks a 400-unit square in the south-east and a deck prop
// in the south-west (plane 1).
ContentMap ToolMap() {
    ContentMap map;
    // Two chunks each way over 6144 units, so 3072 units to a chunk.
    map.chunksX = map.chunksY = 2;
    map.hills = {{-1500, 1200, 900, 320}};
    // The outer ends lie at x = -3100 and 3100, past the map's edges at 3072, so there is no way
    // round the outside. The inner ends at -350 and 350 leave the gap.
    map.ridges = {{-3100, 0, -350, 0, 250, 400}, {350, 0, 3100, 0, 250, 400}};
    // The outline is relative to the prop and repeats its first point to close. Around the prop at
    // (1500, -1500) it covers x 1300 to 1700 and y -1700 to -1300.
    const std::vector<std::pair<int16_t, int16_t>> square = {{-200, -200}, {200, -200}, {200, 200}, {-200, 200},
                                                             {-200, -200}};
    map.props = {{kBlockModel, 1500, -1500, 0, 0, square}, {kDeckModel, -1500, -1500, 0, 0, {}}};
    map.starts = {{0, -1500}};
    return map;
}

TEST_F(MapArchiveTest, AContentToolMapLoadsWithItsPathsAndAnswers) {
    ASSERT_TRUE(s_archive);
    // The engine is handed a pointer to this table, so it is static. The previous table is kept
    // and put back at the end, since the setting is global.
    static const IPropsModelOps s_ops = DeckModels();
    const IPropsModelOps* previous = IPropsSetModelOps(&s_ops);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ContentMapBytes(ToolMap(), &bytes, &error)) << error;
    std::vector<uint8_t> again;
    ASSERT_TRUE(ContentMapBytes(ToolMap(), &again, &error));
    EXPECT_EQ(bytes, again) << "the tool's maps repeat byte for byte";

    // Stripped only, as the tool stores it: the load expands it into stream 1.
    ASSERT_TRUE(Store(0x20020, 0, bytes));
    ASSERT_EQ(MapLoad(TestArchiveIdName(0x20020).c_str(), 0, nullptr, nullptr), 1) << Log();
    // The tool's map was stored in stream 0 only, so anything in stream 1 was written by the load.
    EXPECT_FALSE(Read(0x20020, 1).empty());
    MapObject* map = Current();
    ASSERT_TRUE(map && map->path && map->terrain && map->props);
    EXPECT_TRUE(PathIsUpToDate(map->path)) << "the stored checksum is the rebuilt one";
    ASSERT_EQ(map->path->staticData->map.Count(), 2u) << "the ground and the deck";
    // Prop 1 is the deck, the second in ToolMap's list, and 0 is its first layer. Plane 0 is the
    // ground, which makes the deck plane 1.
    EXPECT_EQ(PathFindPropPlane(map->path, 1, 0), 1u) << "the deck prop's first layer";

    // The hill rises in the north-west only (z points down).
    EXPECT_NEAR(MapGetTerrainAltitude(-1500, 1200, 0), -320.0f, 24.0f);
    EXPECT_NEAR(MapGetTerrainAltitude(-1500, -1200, 0), 0.0f, 1.0f);
    float altitude = 0;
    // The same height asked through a map point with a plane, which has to agree with the plain
    // terrain query.
    ASSERT_TRUE(MapQueryAltitude({-1500, 1200, 0, nullptr}, 0, &altitude, nullptr));
    EXPECT_NEAR(altitude, -320.0f, 24.0f);

    // The deck prop at (-1500, -1500) covers 300 units each way, -1800 to -1200, so (-1450, -1450)
    // is on it and (-1000, -1000) is not. The plane matters: both spots are asked on plane 1.
    struct Spot {
        const char* name;
        float       x, y;
        uint32_t    plane;
        bool        walkable;
    } spots[] = {
        {"open ground", 1500, 1500, 0, true},      {"on the gentle hill", -1500, 1200, 0, true},
        {"in the gap", 0, 0, 0, true},             {"on the west ridge", -1500, 0, 0, false},
        {"on the east ridge", 1500, 0, 0, false},  {"inside the block", 1500, -1500, 0, false},
        {"beside the block", 1500, -1100, 0, true}, {"on the deck", -1450, -1450, 1, true},
        {"off the deck", -1000, -1000, 1, false},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(MapIsPointWalkable({s.x, s.y, s.plane, nullptr}), s.walkable) << s.name;

    // Northwards from the south-west the straight walk stops at the wall; the
    // route goes round through the gap.
    MapPoint out[64];
    uint32_t count = 0;
    const float north[2] = {0, 3000};
    MapWalkDirection({-1500, -1500, 0, nullptr}, north, 1, 64, &count, out);
    ASSERT_GT(count, 0u);
    EXPECT_LT(out[count - 1].y, -100.0f);
    EXPECT_GT(out[count - 1].y, -400.0f);
    MapFindPath({-1500, -1500, 0, nullptr}, {-1500, 1500, 0, nullptr}, 100000, 64, &count, out);
    // The list leaves out the start point, so a direct walk would be a single entry. More than one
    // means that the route bends.
    ASSERT_GT(count, 1u);
    EXPECT_EQ(out[count - 1].x, -1500.0f);
    EXPECT_EQ(out[count - 1].y, 1500.0f);
    MapPoint prev = {-1500, -1500, 0, nullptr};
    double length = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Picks the legs that change sides of y = 0. One end is negative and the other is not, so
        // the division below never has a zero divisor.
        if ((prev.y < 0) != (out[i].y < 0)) {
            // Where the leg meets y = 0, by linear interpolation. From (-400, -300) to (-200, 100)
            // it gives -400 + 200 * 300 / 400 = -250, inside the gap.
            const float x = prev.x + (out[i].x - prev.x) * (0 - prev.y) / (out[i].y - prev.y);
            EXPECT_LT(fabsf(x), 350.0f) << "the route crosses the wall at its gap, leg " << i;
        }
        length += hypot(out[i].x - prev.x, out[i].y - prev.y);
        prev = out[i];
    }
    // The shortest way that touches the gap's near edge at x = -350 is two legs of hypot(1150,
    // 1500), about 3780 in all, against 3000 straight through the wall.
    EXPECT_GT(length, 2 * hypot(1500.0 - 350, 1500.0)) << "round by the gap";
    EXPECT_LT(MapPathDistance({-1500, -1500, 0, nullptr}, {-1500, 1500, 0, nullptr}, 100000, 0), 1.2 * length);

    // Sight over the ground: the hill blocks a line just above the ground.
    float fraction = 1;
    EXPECT_TRUE(MapSegmentTest({-2600, 1200, -10}, {-400, 1200, -10}, MAP_SEGMENT_TERRAIN, &fraction));
    // The line runs from x = -2600 to -400, so the hill's centre at -1500 is exactly halfway. A
    // hit before 0.5 is on the near slope.
    EXPECT_LT(fraction, 0.5f);
    // 600 units up, the line clears the 320-unit hill. The next one is low again but runs over the
    // flat south.
    EXPECT_FALSE(MapSegmentTest({-2600, 1200, -600}, {-400, 1200, -600}, MAP_SEGMENT_TERRAIN, &fraction));
    EXPECT_FALSE(MapSegmentTest({-2600, -1200, -10}, {-400, -1200, -10}, MAP_SEGMENT_TERRAIN, &fraction));
    IPropsSetModelOps(previous);
}

// The tool's tiles: their textures in the archive as the tool stores them,
// named by the map's terrain, load as they are (no expansion, nothing
// rewritten) and give the terrain their colours instead of solid white.
TEST_F(MapArchiveTest, AContentToolMapDrawsItsTileTexturesFromTheArchive) {
    ASSERT_TRUE(s_archive);
    ContentManifest manifest;
    std::string error;
    ASSERT_TRUE(ContentParse("tiles",
                             "texture 0x20031 tile 256 256 ground color=0xFF4E6B2E spot=0xFF3A5222\n"
                             "texture 0x20032 tile 256 256 ground color=0xFF7A6242 spot=0xFF5C4A32\n"
                             "texture 0x20033 tile 256 256 ground color=0xFF7C7870 spot=0xFF57534C\n",
                             &manifest, &error))
        << error;
    // Keeps the bytes of each texture as stored, for the comparison at the end that shows the load
    // changed nothing.
    std::vector<std::vector<uint8_t>> stored;
    for (const ContentEntry& e : manifest.entries) {
        stored.emplace_back();
        ASSERT_TRUE(ContentEntryBytes(e, nullptr, nullptr, &stored.back(), &error)) << error;
        ASSERT_TRUE(Store(e.fileId, 0, stored.back()));
    }
    ContentMap tool = ToolMap();
    // This test installs no model table, so the map goes without props.
    tool.props.clear();
    // The ground tile comes first, and the colours below are compared by index with it as number
    // 0.
    tool.tiles = {{0x20031, CONTENT_TILE_GROUND, 0, 0, 0, 0},
                  {0x20032, CONTENT_TILE_AROUND, 0, 0, -1500, 400},
                  {0x20033, CONTENT_TILE_ABOVE, 300, 0, 0, 0}};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ContentMapBytes(tool, &bytes, &error)) << error;
    ASSERT_TRUE(Store(0x20030, 0, bytes));
    // Empties the log before the load. The Log() in the next assertion's message runs only if it
    // fails, so on success the load's lines are still there for the checks below.
    Log();
    ASSERT_EQ(MapLoad(TestArchiveIdName(0x20030).c_str(), 0, nullptr, nullptr), 1) << Log();
    MapObject* map = Current();
    ASSERT_TRUE(map && map->terrain);
    uint32_t count = 0;
    const uint16_t* colors = TerrainGetTileColors(map->terrain, &count);
    ASSERT_EQ(count, 3u);
    // Green over red (RGB565: green has a bit more): the grass tile leads.
    const auto greenness = [](uint16_t c) { return (int32_t)(c >> 5 & 63) - 2 * (int32_t)(c >> 11); };
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_NE(colors[i], 0xFFFF) << "tile " << i << " is the solid white stand-in";
        if (i) {
            // Worked on the base colours alone: 4E6B2E has green 26 and red 9, giving 26 - 18 = 8;
            // 7A6242 gives 24 - 30 = -6 and 7C7870 gives 30 - 30 = 0.
            EXPECT_GT(greenness(colors[0]), greenness(colors[i])) << std::hex << colors[0] << " " << colors[i];
        }
    }
    const std::string log = Log();
    EXPECT_EQ(log.find("Terrain texture"), std::string::npos) << log;
    EXPECT_EQ(log.find("Bloating"), std::string::npos) << "stored expanded, loaded as it is: " << log;
    for (size_t i = 0; i < manifest.entries.size(); ++i)
        EXPECT_TRUE(Read(manifest.entries[i].fileId, 0) == stored[i]) << "the archive's tile is left as stored";
}

}  // namespace map_load_test
