// Lights and light zones: the SET_LIGHT records and slot reuse, running out
// of slots, exclusive and global zones, partition lights, and the lights
// the partition finds against a brute-force overlap scan.
#include "grmodelfixture.h"
#include "engine/gr/grdev.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <set>

namespace grlight_test {

GrBound ItemAt(GrVec3 c, float half) {
    GrBound b;
    GrBoundFromBox(&b, {c.x - half, c.y - half, c.z - half}, {c.x + half, c.y + half, c.z + half});
    return b;
}

class GrLight : public GrModelTest {
protected:
    void SetUp() override {
        GrModelTest::SetUp();
        id = IdOf(device);
        GrDeviceFlush(device);
        GrLightReleaseSlots();
    }
    void TearDown() override {
        Pending();
        GrModelTest::TearDown();
    }
    // The SET_LIGHT records queued since the last call, taken off the queue.
    std::vector<DdiCmdSetLight> Pending() {
        std::vector<DdiCmdSetLight> lights;
        TArray<uint8_t>& queue = IGrDeviceFromId(id)->m_queue[2];
        for (uint32_t at = 0; at < queue.Count();) {
            auto* cmd = (const DdiCmd*)(queue.Ptr() + at);
            if (cmd->kind == DDI_CMD_SET_LIGHT) {
                EXPECT_EQ(cmd->size, 60u);
                DdiCmdSetLight light;
                memcpy(&light, cmd, sizeof(light));
                lights.push_back(light);
            }
            at += cmd->size;
        }
        queue.SetCount(0);
        return lights;
    }
    uint32_t Assign(CIGrLightZone* zone, const GrBound& bound, uint32_t* used, bool* ok = nullptr) {
        uint32_t mask = 0;
        bool result = GrLightAssignForItem(id, zone, nullptr, bound, true, &mask, used);
        if (ok)
            *ok = result;
        return mask;
    }
    HGrLight Omni(HGrLightZone zone, GrVec3 at, float farDist) {
        HGrLight light = Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, 255, 255, 255, 1));
        GrLightSetPosition(light, at, false);
        if (farDist < INFINITY)
            GrLightSetRange(light, farDist / 2, farDist);
        return light;
    }

    DdiId id = DDI_INVALID_ID;
};

TEST_F(GrLight, RecordsPerSubFrameAndSlotReuse) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
    CIGrLightZone* z = IGrLightZoneFromHandle(zone);
    HGrLight sun = Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, 255, 128, 0, 2));
    GrLightSetColor2(sun, 0, 0, 51, 1);
    GrLightSetDirection(sun, {0, 0, -2}, false);
    GrLightSetDirection(sun, {0, 0, 0}, false);  // zero: keeps the direction it had
    uint32_t used = 0;
    uint32_t first = Assign(z, ItemAt({0, 0, 0}, 1), &used);
    uint32_t second = Assign(z, ItemAt({50, 0, 0}, 1), &used);
    EXPECT_EQ(first, second);  // one light, one slot
    std::vector<DdiCmdSetLight> sent = Pending();
    ASSERT_EQ(sent.size(), 1u);  // sent once however many items it lights
    const DdiCmdSetLight s = sent[0];
    EXPECT_EQ(s.kind, DDI_CMD_SET_LIGHT);
    EXPECT_EQ(1u << s.slot, first);
    EXPECT_EQ(s.type, GR_LIGHT_DIRECTIONAL);
    // Blue, green, red.
    EXPECT_FLOAT_EQ(s.colorB, 0);
    EXPECT_FLOAT_EQ(s.colorG, 128 * 2 / 255.0f);
    EXPECT_FLOAT_EQ(s.colorR, 2);
    EXPECT_FLOAT_EQ(s.ambientB, 0.2f);
    EXPECT_FLOAT_EQ(s.position[2], -1);
    EXPECT_TRUE(isinf(s.nearDist) && isinf(s.farDist));

    // Next sub-frame: sent again, into the slot it had, not the least recently used.
    HGrLight other = Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, 10, 10, 10, 1));
    GrDeviceFlush(device);
    used = 0;
    Assign(z, ItemAt({0, 0, 0}, 1), &used);
    sent = Pending();
    ASSERT_EQ(sent.size(), 2u);
    bool sunFirst = sent[0].colorR == 2;
    uint32_t sunSlot = sent[sunFirst ? 0 : 1].slot, otherSlot = sent[sunFirst ? 1 : 0].slot;
    GrDeviceFlush(device);
    used = 0;
    Assign(z, ItemAt({0, 0, 0}, 1), &used);
    sent = Pending();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::set<uint32_t>({sent[0].slot, sent[1].slot}), std::set<uint32_t>({sunSlot, otherSlot}));

    // A colour change puts the slot first in line: a new light takes it.
    GrLightSetColor(sun, 1, 2, 3, 1);
    HGrLight third = Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, 10, 10, 10, 1));
    GrLightDisable(sun);
    used = 0;
    Assign(z, ItemAt({0, 0, 0}, 1), &used);
    sent = Pending();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].slot, sunSlot);
    (void)third;

    // The same position again sends nothing and keeps the slot.
    HGrLight lamp = Omni(zone, {1, 2, 3}, INFINITY);
    used = 0;
    Assign(z, ItemAt({0, 0, 0}, 1), &used);
    Pending();
    GrLightSetPosition(lamp, {1, 2, 3}, false);
    used = 0;
    Assign(z, ItemAt({0, 0, 0}, 1), &used);
    EXPECT_TRUE(Pending().empty());
    (void)other;
}

TEST_F(GrLight, TheThirtyThirdLightDoesNotFit) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
    for (int i = 0; i < 33; ++i)
        Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, 255, 255, 255, 1));
    uint32_t used = 0;
    bool ok = true;
    uint32_t mask = Assign(IGrLightZoneFromHandle(zone), ItemAt({0, 0, 0}, 1), &used, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    EXPECT_EQ(Pending().size(), 32u);
}

TEST_F(GrLight, ExclusiveZonesAndTheGlobalZone) {
    GrLightZoneSetPartition(nullptr, {0, 0, 960, 960}, 1);  // before the global zone's first light
    HGrLight global = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, 255, 255, 255, 1));
    CIGrLightZone* g = GrLightZoneGetGlobal();
    ASSERT_TRUE(g);
    HGrLightZone own = Keep(GrLightZoneCreate(0));
    HGrLightZone alone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
    Keep(GrLightCreateInZone(own, GR_LIGHT_DIRECTIONAL, 1, 1, 1, 1));
    Keep(GrLightCreateInZone(alone, GR_LIGHT_DIRECTIONAL, 1, 1, 1, 1));
    struct Case {
        CIGrLightZone* zone;
        int lights;
    } cases[] = {
        {IGrLightZoneFromHandle(own), 2},    // its own and the global one
        {IGrLightZoneFromHandle(alone), 1},  // exclusive: its own only
        {g, 1},                              // the global zone once
    };
    for (const Case& c : cases) {
        GrLightReleaseSlots();
        uint32_t used = 0;
        EXPECT_EQ(__builtin_popcount(Assign(c.zone, ItemAt({5, 5, 5}, 1), &used)), c.lights);
        Pending();
    }
    // A zone closed by its handle lives on while its lights hold it; the
    // global zone goes with its last light.
    HandleClose(global);
    m_handles.erase(std::find(m_handles.begin(), m_handles.end(), (HandleRecord*)global));
    EXPECT_EQ(GrLightZoneGetGlobal(), nullptr);
    EXPECT_EQ(GrLightZoneGetCurrent(), nullptr);
}

TEST_F(GrLight, PartitionLightsAndBoxOverlap) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
    CIGrLightZone* z = IGrLightZoneFromHandle(zone);
    GrLightZoneSetPartition(zone, {0, 0, 1000, 1000}, 1);
    HGrLight lamp = Omni(zone, {500, 500, 0}, INFINITY);
    uint32_t used = 0;
    EXPECT_NE(Assign(z, ItemAt({10, 10, 0}, 1), &used), 0u);  // no range: every item
    Pending();
    // Ranged, it moves into the partition and reaches only nearby items.
    GrLightSetRange(lamp, 5, 10);
    struct Case {
        GrVec3 at;
        bool lit;
    } cases[] = {
        {{500, 500, 0}, true},
        {{511, 500, 0}, true},   // boxes overlap by 0.5
        {{511.5f, 500, 0}, false},  // faces touch: not lit
        {{10, 10, 0}, false},
        {{500, 500, 11.5f}, false},
    };
    for (const Case& c : cases) {
        GrLightReleaseSlots();
        used = 0;
        EXPECT_EQ(Assign(z, ItemAt(c.at, 1.5f), &used) != 0, c.lit) << c.at.x << " " << c.at.z;
        Pending();
    }
    // A new partition takes the ranged light along.
    GrLightZoneSetPartition(zone, {-1000, -1000, 1000, 1000}, 2);
    GrLightReleaseSlots();
    used = 0;
    EXPECT_NE(Assign(z, ItemAt({500, 500, 0}, 1), &used), 0u);
    GrLightDisable(lamp);
    GrLightReleaseSlots();
    used = 0;
    EXPECT_EQ(Assign(z, ItemAt({500, 500, 0}, 1), &used), 0u);
}

TEST_F(GrLight, PartitionFindsWhatABruteForceScanFinds) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
    CIGrLightZone* z = IGrLightZoneFromHandle(zone);
    GrLightZoneSetPartition(zone, {-4000, -4000, 4000, 4000}, 1);
    std::mt19937 random(50);
    std::uniform_real_distribution<float> place(-4200, 4200), height(-50, 50), radius(20, 150), size(1, 60);
    struct Lamp {
        GrVec3 at;
        float  farDist;
    };
    std::vector<Lamp> lamps;
    for (int i = 0; i < 1000; ++i) {
        Lamp lamp = {{place(random), place(random), height(random)}, radius(random)};
        lamps.push_back(lamp);
        Omni(zone, lamp.at, lamp.farDist);
    }
    unsigned litItems = 0;
    for (int i = 0; i < 10000; ++i) {
        GrBound bound = ItemAt({place(random), place(random), height(random)}, size(random));
        std::set<std::pair<float, float>> expected, found;
        for (const Lamp& lamp : lamps) {
            float r = lamp.farDist;
            if (GrBoxesOverlap(bound, {lamp.at.x - r, lamp.at.y - r, lamp.at.z - r},
                               {lamp.at.x + r, lamp.at.y + r, lamp.at.z + r}))
                expected.insert({lamp.at.x, lamp.at.y});
        }
        GrLightReleaseSlots();
        uint32_t used = 0;
        bool ok;
        uint32_t mask = Assign(z, bound, &used, &ok);
        ASSERT_TRUE(ok);
        for (const DdiCmdSetLight& light : Pending())
            found.insert({light.position[0], light.position[1]});
        ASSERT_EQ(found, expected) << i;
        EXPECT_EQ((uint32_t)__builtin_popcount(mask), (uint32_t)found.size());
        litItems += !found.empty();
    }
    EXPECT_GT(litItems, 1000u);  // the scene is not trivially dark
}

}  // namespace grlight_test
