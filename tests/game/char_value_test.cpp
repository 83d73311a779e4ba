// The character client's value channels, pools, equipment display messages
// and 3D sounds, driven by server messages through the game protocol's codec.
#include "gameharness.h"

#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/tool/constcomposite.h"
#include "vx/item/itemtype.h"

#include "base/rtl/log.h"

#include <random>

using namespace game;
using namespace game::charmsg;

namespace {

class CharValueTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        CreateCharacter(20, CHAR_CLASS_MONSTER_BASE + 1);
    }
    static MsgBuilder Value(uint32_t channel, uint32_t agent, uint32_t source, uint32_t value) {
        return Words(159, { channel, agent, source, value });
    }
    static MsgBuilder FloatValue(uint32_t channel, uint32_t agent, uint32_t source, float value) {
        return std::move(MsgBuilder(162).U32(channel).U32(agent).U32(source).F32(value));
    }
    float PoolValue(AgentId agent, unsigned pool) {
        return CharPoolGetValue(CharCliAgentGetPool(agent, pool), AgentGetSyncTime());
    }
};

using Events = std::vector<std::string>;

}  // namespace

// Every channel 0 to 66 (and beyond) on agent 20 from source 3 with value 7,
// in order: the operations the agent view is asked for.
TEST_F(CharValueTest, ValueChannelTable) {
    const std::map<uint32_t, Events> rows = {
        { 0, { "av UpdateLook 20" } },
        { 1, { "av OnChannel 20 1" } },
        { 2, { "av OnChannel 20 2" } },
        { 3, { "av OnChannel 20 3" } },
        { 4, { "av OnChannelSource 20 4 3 0" } },
        { 6, { "av SetEffect 20 7 1" } },
        { 7, { "av SetEffect 20 7 0" } },
        { 9, { "av OnChannel 20 9" } },
        { 11, { "av OnChannelValue 20 11 7" } },
        { 12, { "av OnChannel 20 12" } },
        { 13, { "av OnChannel 20 13" } },
        { 14, { "av UpdateLook 20" } },
        { 15, { "av UpdateLook 20" } },
        { 19, { "av OnChannel 20 19" } },
        { 20, { "av OnChannelSource 20 20 3 7" } },
        { 21, { "av OnChannelSource 20 20 20 7" } },
        { 22, { "av PlayEffect 20 7 0 0" } },           // no parameters yet
        { 28, { "av PlayEffect 20 7 7 23" } },          // P2 and P1 | 0x10 from 23 to 27
        { 29, { "av OnChannelValue 20 29 7" } },
        { 30, { "av OnChannelValue 20 30 7" } },
        { 31, { "av OnChannelValue 20 31 7" } },
        { 32, { "av SetBarRate 20 1 0", "av SetBarFraction 20 1 1" } },
        { 35, { "av OnChannelFloat 20 35 0.4" } },
        { 36, { "av SetLevel 20 7" } },
        { 37, { "hero level 20 7", "av SetHeroLevel 20 7" } },
        { 38, { "av OnChannelSource 20 38 3 7" } },
        { 39, { "av OnChannelValue 20 39 7" } },
        { 41, { "av SetBarMax 20 0 7" } },
        { 42, { "av SetBarMax 20 1 7" } },
        { 45, { "av OnChannel 20 45" } },
        { 46, { "av OnChannel 20 46" } },
        { 47, { "av OnChannel 20 47" } },
        { 48, { "ui AgentValue48 20 7" } },
        { 49, { "av OnChannel 20 49" } },
        { 50, { "av OnChannelSource 20 50 3 7" } },
        { 54, { "av OnChannelSource 20 54 0 7" } },
        { 57, { "av OnChannel 20 45" } },
        { 58, { "av OnChannel 20 58" } },
        { 59, { "av OnChannel 20 59" } },
        { 60, { "av OnChannelSource 20 60 3 7" } },
        { 65, { "av OnChannelValue 20 65 7" } },
        { 66, { "av OnChannelValue 20 66 7" } },
    };
    for (uint32_t channel = 0; channel <= 70; ++channel) {
        Send(Value(channel, 20, 3, 7));
        auto row = rows.find(channel);
        EXPECT_EQ(record.Take(), row != rows.end() ? row->second : Events{}) << "channel " << channel;
    }
    EXPECT_EQ(CharCliPlayerGetAppearance(20), 7u);
    EXPECT_EQ(CharCliPlayerGetEquipItem(20, 3), 7u);
    EXPECT_EQ(CharCliPlayerGetEquipDye(20, 3), 7u);
    EXPECT_EQ(CharCliAgentGetLevel(20), 7u);
    EXPECT_EQ(CharCliLastValue64AgentGet(), 20u);
}

// The float channels with 0.5 from source 3, a pending source 9 set by
// channel 10 before each.
TEST_F(CharValueTest, FloatChannelTable) {
    const std::map<uint32_t, Events> rows = {
        { 16, { "av ShowFloat 20 3 9 0 0.5" } },
        { 17, { "av ShowFloat 20 3 9 1 0.5" } },
        { 18, { "av ShowFloat 20 3 9 2 0.5" } },
        { 33, { "av SetBarFraction 20 0 0.5" } },
        { 34, { "av SetBarFraction 20 1 0.5" } },
        { 43, { "av SetBarRate 20 0 0.5" } },
        { 44, { "av SetBarRate 20 1 0.5" } },
        { 52, { "av ShowBarChange 20 3 0 0 0 0.5" } },
        { 53, { "av ShowBarChange 20 3 0 0 1 0.5" } },
        { 55, { "av ShowBarChange 20 3 1 9 0 0.5" } },
        { 56, { "av ShowBarChange 20 3 1 9 1 0.5" } },
        { 61, { "av OnChannelFloat 20 61 0.5" } },
        { 62, { "av OnChannelFloat 20 62 0.5" } },
        { 63, { "av OnChannelFloat 20 35 0.5" } },
    };
    for (uint32_t channel = 0; channel <= 70; ++channel) {
        Send(Value(10, 20, 0, 9));
        Send(FloatValue(channel, 20, 3, 0.5f));
        auto row = rows.find(channel);
        EXPECT_EQ(record.Take(), row != rows.end() ? row->second : Events{}) << "channel " << channel;
    }
    // The pending source goes with the number that shows it.
    Send(Value(10, 20, 0, 9));
    Send(FloatValue(16, 20, 3, 1.0f));
    Send(FloatValue(17, 20, 3, 1.0f));
    EXPECT_EQ(record.Take(), (Events{ "av ShowFloat 20 3 9 0 1", "av ShowFloat 20 3 0 1 1" }));
    Send(MsgBuilder(162).U32(16).U32(20).U32(3).U32(0x7FC00000));  // not a number
    EXPECT_NE(Log().find("not finite"), std::string::npos);
    EXPECT_TRUE(record.Take().empty());
}

TEST_F(CharValueTest, PoolsEffectsAndTheSyntheticClient) {
    // 23 to 27, then 22: one effect with the last parameters, all cleared.
    for (uint32_t channel = 23; channel <= 27; ++channel)
        Send(Value(channel, 20, 0, channel));
    Send(Value(22, 20, 0, 5));
    Send(Value(22, 20, 0, 6));
    EXPECT_EQ(record.Take(), (Events{ "av PlayEffectP4 20 5 26", "av PlayEffect 20 6 0 0" }));

    // A synthetic client: the display record stays, the pools still move.
    Send(AgentScale(20, 0));  // the display record exists
    Send(Words(90, { CHAR_CLIENT_FLAG_SYNTH }));
    Send(Value(0, 20, 0, 0x1234));
    Send(Value(41, 20, 0, 200));
    Send(Value(42, 20, 0, 500));
    Send(FloatValue(34, 20, 0, 0.25f));
    EXPECT_TRUE(record.Take().empty());
    EXPECT_EQ(CharCliPlayerGetAppearance(20), 0u);
    EXPECT_EQ(CharCliAgentGetPool(20, CHAR_POOL_ENERGY)->maximum, 200.0f);
    EXPECT_EQ(CharCliAgentGetPool(20, CHAR_POOL_SHADOW)->maximum, 200.0f);
    EXPECT_FLOAT_EQ(PoolValue(20, CHAR_POOL_HEALTH), 125.0f);
    Send(Value(32, 20, 0, 0));
    EXPECT_FLOAT_EQ(PoolValue(20, CHAR_POOL_HEALTH), 500.0f);
    // Damage as a fraction of the maximum, kept from passing 0.
    Send(FloatValue(16, 20, 0, -0.75f));
    Send(FloatValue(55, 20, 0, -0.75f));
    EXPECT_FLOAT_EQ(PoolValue(20, CHAR_POOL_HEALTH), 0.0f);
    Send(Words(90, { 0 }));

    // 156: the shadow pool and the view's bar.
    Send(MsgBuilder(156).U32(20).F32(0.5f).F32(0.1f));
    EXPECT_FLOAT_EQ(PoolValue(20, CHAR_POOL_SHADOW), 100.0f);
    EXPECT_EQ(record.Take(), Events{ "av SetPool 20 0 0.5 0.1" });

    // Dead: every pool at 0 and not regenerating.
    Send(FloatValue(43, 20, 0, 0.5f));
    Send(Words(239, { 20, CHAR_SERVER_FLAG_DEAD }));
    Send(Words(240, { 20, 1 }));
    AgentAdvance(5000);
    for (unsigned pool = 0; pool < CHAR_POOLS; ++pool) {
        EXPECT_EQ(PoolValue(20, pool), 0.0f) << pool;
        EXPECT_EQ(CharCliAgentGetPool(20, pool)->rate, 0.0f) << pool;
    }
    EXPECT_EQ(CharCliAgentGetServerFlags(20), 1u);
    EXPECT_EQ(record.Take(), (Events{ "av SetBarRate 20 0 0.5", "av SetServerFlags 20 16", "av SetServerFlags2 20 1" }));

    // Entries past the display record's five, and agents past the bound.
    Send(Value(14, 20, 5, 1));
    Send(Value(1, AGENT_ID_LIMIT, 0, 0));
    std::string log = Log();
    EXPECT_NE(log.find("channel 14 for entry 5 refused"), std::string::npos);
    EXPECT_NE(log.find("CharCliAgentValue: agent id"), std::string::npos);
    EXPECT_TRUE(record.Take().empty());
}

TEST_F(CharValueTest, EquipmentBundlesAndMessages) {
    links->itemTypes = { { 500, 6 }, { 501, 2 }, { 502, 2 } };
    Send(Words(110, { 20, 0, 501 }));   // a weapon
    Send(Words(110, { 20, 0, 502 }));   // replaced by a weapon: no message
    Send(Words(110, { 20, 0, 500 }));   // a bundle
    Send(Words(110, { 20, 0, 0 }));     // dropped
    Send(Words(108, { 20, 0, 9 }));
    Send(Words(109, { 20, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    Send(Words(110, { 20, 9, 1 }));
    Send(Words(110, { 20, 0xFFFFFFFF, 1 }));
    EXPECT_NE(Log().find("CharCliAgentEquip: slots 9 to 9 refused"), std::string::npos);
    EXPECT_EQ(CharCliAgentGetEquipment(20, 4), 5u);
    EXPECT_EQ(record.Take(), (Events{
                                 "av SetPart 20 0 501", "av SetPart 20 0 502", "ui AgentEquipmentChanged 20 500",
                                 "av SetPart 20 0 500", "ui AgentBundleDropped 20", "av ClearPart 20 0",
                                 "av ClearPart 20 0", "av SetPart 20 1 9",
                                 // slots 0 to 8 as the parts 0, 1, 2, 5, 3, 6, 4, 7, 8
                                 "av SetPart 20 0 1", "av SetPart 20 1 2", "av SetPart 20 2 3", "av SetPart 20 5 4",
                                 "av SetPart 20 3 5", "av SetPart 20 6 6", "av SetPart 20 4 7", "av SetPart 20 7 8",
                                 "av SetPart 20 8 9" }));

    Send(Words(146, { 20, 3 }));
    Send(Words(146, { 20, 4 }));
    Send(Words(251, { 8, 9 }));
    Send(MsgBuilder(53).U32(20).F32(1.5f).F32(2.0f));
    Send(MsgBuilder(53).U32(20).F32(0.0f).F32(2.0f));  // a zero interval is refused
    Send(MsgBuilder(69).F32(16.0f).F32(0.25f).U32(20));
    Send(Words(91, { 20, 21, 1 }));  // agent 20 is not the controlled character
    Send(Words(166, { 20, 1, 2 }));
    Send(Words(189, { 20 }));
    EXPECT_EQ(CharCliAgentGetEffectDisplay(20), 4u);
    EXPECT_EQ(CharCliEffectMonitorGetB(), 9u);
    EXPECT_EQ(record.Take(), (Events{ "ui EffectDisplayChanged 20 3", "ui EffectDisplayChanged 20 4", "ui EffectMonitorChanged 8 9",
                                      "av Apply53 20 1.5 2", "ui AgentPulse 16 0.25 20", "av Apply166 20 1 2",
                                      "av UpdateLook 20" }));
}

// Costume sets of profession index 1 (profession 2) whose own model finds
// them again, with an aura or without one.
static unsigned CostumeHatSet(bool withAura, unsigned skip = 0) {
    for (unsigned set = 1; set <= 59; ++set) {
        const uint32_t model = ConstCostumeGetHatModel(set, 1);
        if (set != skip && model && ConstCostumeFindHat(model, 1) == set &&
            (ConstCostumeGetHat(set) != CONST_AURAS) == withAura)
            return set;
    }
    return 0;
}
static unsigned CostumeBodySet() {
    for (unsigned set = 1; set <= 23; ++set) {
        const uint32_t model = ConstCostumeGetBodyPart(set, 3, 1);
        if (model && ConstCostumeFindBody(model, 1) == set)
            return set;
    }
    return 0;
}

// Display parts 7 and 8: a costume's aura goes on with its model preloaded,
// a replacement switches the old one off first, a costume without an aura
// and clearing the part leave none, and the aura shown goes off even once
// the item client has forgotten its item.  Without a profession, or for an
// item that is no costume, no aura shows.
TEST_F(CharValueTest, CostumeAurasOnPartsSevenAndEight) {
    const unsigned hatA = CostumeHatSet(true), hatB = CostumeHatSet(true, hatA), plain = CostumeHatSet(false);
    const unsigned body = CostumeBodySet();
    ASSERT_TRUE(hatA && hatB && plain && body);
    const uint32_t auraA = ConstCostumeGetHat(hatA), auraB = ConstCostumeGetHat(hatB);
    auto hat = [](unsigned set) { return ItemData{ ConstCostumeGetHatModel(set, 1), 0, 0, 0, 0, 0 }; };
    links->items = { { 700, hat(hatA) }, { 701, hat(hatB) }, { 702, hat(plain) },
                     { 703, ItemData{ ConstCostumeGetBodyPart(body, 3, 1), 0, 0, 0, 0, 0 } },
                     { 704, ItemData{ 123456, 0, 0, 0, 0, 0 } } };
    auto preload = [](uint32_t aura) { return "model preload " + std::to_string(ConstAuraGet(aura)->modelFile); };
    auto effect = [](uint32_t aura, int on) { return "av SetEffect 20 " + std::to_string(aura) + " " + std::to_string(on); };

    Send(Words(110, { 20, 8, 700 }));  // no profession known yet
    EXPECT_EQ(record.Take(), (Events{ "av SetPart 20 8 700" }));
    Send(Words(182, { 20, 2, 0, 0 }));
    record.Take();
    Send(Words(110, { 20, 8, 700 }));
    Send(Words(110, { 20, 8, 701 }));
    Send(Words(110, { 20, 8, 702 }));
    Send(Words(110, { 20, 8, 704 }));
    Send(Words(110, { 20, 7, 703 }));  // a body costume without an aura
    Send(Words(110, { 20, 8, 700 }));
    links->items.erase(700);
    Send(Words(110, { 20, 8, 0 }));
    Send(Words(110, { 20, 7, 0 }));
    EXPECT_EQ(record.Take(), (Events{ preload(auraA), effect(auraA, 1), "av SetPart 20 8 700",
                                      effect(auraA, 0), preload(auraB), effect(auraB, 1), "av SetPart 20 8 701",
                                      effect(auraB, 0), "av SetPart 20 8 702",
                                      "av SetPart 20 8 704",
                                      "av SetPart 20 7 703",
                                      preload(auraA), effect(auraA, 1), "av SetPart 20 8 700",
                                      effect(auraA, 0), "av ClearPart 20 8",
                                      "av ClearPart 20 7" }));
}

// 500 sounds in one map, each ending three messages later: only the ones
// still playing keep their handles, and leaving the map releases those.
TEST_F(CharValueTest, SoundHandlesAreReleasedWhenTheyEnd) {
    std::vector<uintptr_t> started;
    for (unsigned n = 0; n < 500; ++n) {
        if (n >= 3)
            links->playingSounds.erase(started[n - 3]);
        Send(MsgBuilder(167).F32(100.0f + n).F32(200).U32(0).U32(7000 + n));
        started.push_back(links->soundsStarted);
    }
    EXPECT_EQ(links->soundsStarted, 500u);
    // The ones that ended before the last message were released then.
    EXPECT_EQ(links->soundsReleased, 500u - 3);
    CharCliContextReset();
    EXPECT_EQ(links->soundsReleased, 500u);
    Send(MsgBuilder(167).F32(INFINITY).F32(200).U32(0).U32(7000));
    EXPECT_NE(Log().find("CharCliSound3d"), std::string::npos);
    EXPECT_EQ(links->soundsStarted, 500u);
}
