// Device object ids: the locked id tables, residency per device, preload
// lists, releases and texture updates.
#include "grfixture.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace grids_test {

// Stand-ins stored in the tables; never dereferenced.
CIGrIdObject* Fake(uintptr_t n) { return reinterpret_cast<CIGrIdObject*>((n + 1) * 16); }

TEST(GrIds, TablesStartAtOneAndReuseTheLastFreedFirst) {
    // Other tests number this type too and free their ids in any order, so
    // the test first takes ids until 64 in a row came one after another with
    // nothing free below them: the ids free before it are used up, and the
    // next ones follow in order.
    const uint32_t type = DDI_ID_PIXEL_PROGRAM;
    std::vector<DdiId> held;
    DdiId highest = 0;
    for (unsigned run = 0;;) {
        const DdiId id = IGrIdAdd(type, Fake(100 + held.size()));
        ASSERT_NE(id, 0u) << "id 0 names nothing";
        run = !held.empty() && id == held.back() + 1 ? run + 1 : 0;
        held.push_back(id);
        highest = std::max(highest, id);
        bool gaps = false;
        for (DdiId k = 1; k < highest && !gaps; ++k)
            gaps = !IGrIdContains(type, k);
        if (run >= 64 && !gaps && id == highest)
            break;
        ASSERT_LT(held.size(), 100000u);
    }
    const DdiId base = highest;
    std::vector<DdiId> ids;
    for (uintptr_t i = 0; i < 6; ++i)
        ids.push_back(IGrIdAdd(type, Fake(i)));
    EXPECT_EQ(ids, (std::vector<DdiId>{base + 1, base + 2, base + 3, base + 4, base + 5, base + 6}));
    IGrIdRemove(type, base + 3);
    IGrIdRemove(type, base + 5);
    EXPECT_EQ(IGrIdAdd(type, Fake(10)), base + 5);
    EXPECT_EQ(IGrIdAdd(type, Fake(11)), base + 3);
    EXPECT_EQ(IGrIdAdd(type, Fake(12)), base + 7);

    EXPECT_EQ(IGrIdLookup(type, 0), nullptr);
    EXPECT_EQ(IGrIdLookup(type, base + 5), Fake(10));
    EXPECT_FALSE(IGrIdContains(type, 0));
    EXPECT_FALSE(IGrIdContains(type, base + 1000));
    EXPECT_EQ(IGrIdLookup(type, base + 1000), nullptr);
    // Freed from the top down, so the table hands them out again in order.
    for (DdiId id = base + 7; id > base; --id)
        IGrIdRemove(type, id);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        IGrIdRemove(type, *it);
    EXPECT_FALSE(IGrIdContains(type, base + 4));
}

TEST(GrIds, RemovingAFreeIdIsRefused) {
    EXPECT_ASSERTION(IGrIdRemove(DDI_ID_PIXEL_PROGRAM, 500), "m_refArray[index]");
}

// Four threads add, look up and remove ids of one table at random: every id
// handed out is free at that moment, and every look-up finds its own object.
TEST(GrIds, FourThreadsNeverShareOrLoseAnId) {
    const uint32_t type = DDI_ID_VERTEX_PROGRAM;
    constexpr unsigned THREADS = 4, OPERATIONS = 100000, MAX_IDS = 1 << 16;
    static std::atomic<uint8_t> s_owned[MAX_IDS];
    std::atomic<unsigned> faults{0};
    auto worker = [&](unsigned thread) {
        std::mt19937 random(thread * 7919 + 1);
        std::vector<std::pair<DdiId, CIGrIdObject*>> held;
        for (unsigned op = 0; op < OPERATIONS; ++op) {
            unsigned choice = random() % 3;
            if (choice == 0 || held.empty()) {
                CIGrIdObject* object = Fake((uintptr_t)thread << 20 | op);
                DdiId id = IGrIdAdd(type, object);
                if (id == 0 || id >= MAX_IDS || s_owned[id].exchange(1))
                    ++faults;
                held.push_back({id, object});
            } else if (choice == 1) {
                auto& entry = held[random() % held.size()];
                if (IGrIdLookup(type, entry.first) != entry.second)
                    ++faults;
            } else {
                size_t at = random() % held.size();
                DdiId id = held[at].first;
                s_owned[id] = 0;
                IGrIdRemove(type, id);
                held[at] = held.back();
                held.pop_back();
            }
        }
        for (auto& entry : held) {
            if (IGrIdLookup(type, entry.first) != entry.second)
                ++faults;
            s_owned[entry.first] = 0;
            IGrIdRemove(type, entry.first);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t)
        threads.emplace_back(worker, t);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(faults.load(), 0u);
}

class GrResidency : public GrTest {};

TEST_F(GrResidency, PreloadRequestsFollowTheMaskBelow32Entries) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    DdiId dev = IdOf(device);
    std::vector<DdiId> forty;
    for (DdiId id = 100; id < 140; ++id)
        forty.push_back(id);
    forty[7] = DDI_INVALID_ID;
    EXPECT_EQ(IGrIdRequest(dev, 40, forty.data(), 0, 0), 40u);
    EXPECT_EQ(IGrIdGetPreloadCount(dev), 39u);  // every id but the invalid one, whatever the mask
    IGrIdClearPreload(dev);

    const DdiId three[] = {5, 6, 7};
    IGrIdRequest(dev, 3, three, 0b101, 0);
    EXPECT_EQ(IGrIdGetPreloadCount(dev), 2u);
    IGrIdRequest(dev, 3, three, 0b001, 0);  // already listed: no new count
    EXPECT_EQ(IGrIdGetPreloadCount(dev), 2u);
    // The textures do not exist: never send them.
    IGrIdClearPreload(dev);
}

TEST_F(GrResidency, PreloadedTexturesAreSentAndReportedHeld) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    HGrTexture a = TestTextureCreate(), b = TestTextureCreate();
    recorder->TakeDump();
    const HGrTexture both[] = {a, b};
    GrDevicePreloadTextures(device, 2, both);
    EXPECT_EQ(recorder->TakeDump(), "d1 q1 PRELOAD words=1 ids=t1,t2\n");
    EXPECT_TRUE(IGrIdIsLoaded(IdOf(device), DDI_ID_TEXTURE, TestTextureId(a)));
    // Once the list has words it goes out with every flush, empty or not.
    GrDeviceFlush(device);
    EXPECT_NE(recorder->TakeDump().find("d1 q1 PRELOAD words=1 ids=-\n"), std::string::npos);
    HandleClose(a);
    HandleClose(b);
}

// A texture destroyed after its preload request must not be asked for.
TEST_F(GrResidency, ADestroyedTextureLeavesEveryPreloadList) {
    HGrDevice one = Create(), two = Create();
    ASSERT_TRUE(one && two);
    HGrTexture texture = TestTextureCreate();
    DdiId id = TestTextureId(texture);
    IGrIdRequest(IdOf(one), 1, &id, 1, 0);
    IGrIdRequest(IdOf(two), 1, &id, 1, 0);
    HandleClose(texture);
    recorder->TakeDump();
    GrDeviceFlush(one);
    GrDeviceFlush(two);
    std::string dump = recorder->TakeDump();
    EXPECT_NE(dump.find("PRELOAD words=1 ids=-"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("PRELOAD words=1 ids=t"), std::string::npos) << dump;
}

TEST_F(GrResidency, ReleasesAndUpdatesGoOnlyToHoldingDevices) {
    HGrDevice d1 = Create(), d2 = Create(), d3 = Create();
    ASSERT_TRUE(d1 && d2 && d3);
    HGrTexture texture = TestTextureCreate();
    DdiId id = TestTextureId(texture);
    IGrIdSetLoaded(IdOf(d1), DDI_ID_TEXTURE, id);
    IGrIdSetLoaded(IdOf(d3), DDI_ID_TEXTURE, id);
    for (HGrDevice device : {d1, d2, d3})
        GrDeviceValidate(device);
    recorder->TakeDump();

    IGrIdSendTextureUpdate(id, 1, 2, 30, 40);
    IGrIdRelease(DDI_ID_TEXTURE, id);
    IGrIdRelease(DDI_ID_TEXTURE, id);  // nothing held any more: nothing sent
    for (HGrDevice device : {d1, d2, d3})
        GrDeviceFlush(device);
    EXPECT_EQ(recorder->TakeDump(),
              "d1 q0 RELEASE type=10 id=t1\n"
              "d1 q1 TEXTURE_UPDATE texture=t1 rect=1,2,30,40\n"
              "d3 q0 RELEASE type=10 id=t1\n"
              "d3 q1 TEXTURE_UPDATE texture=t1 rect=1,2,30,40\n");
    EXPECT_FALSE(IGrIdIsLoaded(IdOf(d1), DDI_ID_TEXTURE, id));
    HandleClose(texture);
}

TEST_F(GrResidency, NothingIsReleasedForATypeNoDeviceEverHeld) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    recorder->TakeDump();
    CIGrIdObject* collage = new CIGrIdObject(DDI_ID_COLLAGE);
    collage->AddRef();
    collage->Release();  // destroyed: unregisters
    GrDeviceFlush(device);
    EXPECT_EQ(recorder->Dump().find("RELEASE"), std::string::npos);
}

}  // namespace grids_test
