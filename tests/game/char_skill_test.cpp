// The character client's skills: the learned skills and their copies, the
// skill bars with the player's edits, recharge on the millisecond clock,
// adrenaline and the skill uses in progress, driven by server messages
// through the game protocol's codec.
#include "gameharness.h"

#include "vx/char/cli/chclictx.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/const/tool/constcomposite.h"

#include "base/rtl/time.h"

#include <algorithm>
#include <functional>

using namespace game;
using namespace game::charmsg;

namespace {

constexpr AgentId HERO = 40;
constexpr AgentId ME = 10;

// Skills of the table: the first (after `after`) the test holds for.
uint32_t FindSkill(const std::function<bool(const SkillData&)>& test, uint32_t after = 0) {
    for (uint32_t skill = after + 1; skill < CONST_SKILLS; ++skill) {
        if (test(*ConstSkillGet(skill)))
            return skill;
    }
    ADD_FAILURE() << "no such skill in the table";
    return 1;
}

bool HasEffectModel(const SkillData& row) {
    for (uint32_t effect : row.effects) {
        if (effect < CONST_EFFECTS && ConstEffectGet(effect)->file)
            return true;
    }
    return false;
}

class CharSkillTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        links->mapKind = MISSION_MAP_OUTPOST;
        p = FindSkill([](const SkillData& s) { return s.adrenaline > 30; });
        q = FindSkill([](const SkillData& s) { return s.adrenaline > 30; }, p);
        r = FindSkill([](const SkillData& s) { return s.adrenaline == 0; });
    }
    // A bar made by the server, its slots (skill, copy).
    void Bar(AgentId agent, const std::vector<uint32_t>& skills, const std::vector<uint32_t>& copies) {
        Send(SkillbarSync(agent, skills, copies, true));
        record.Take();
    }
    // The controlled character: player 1 on agent ME.
    void Controlled() {
        CreateCharacter(ME, CHAR_CLASS_PLAYER_BASE + 1);
        Send(PlayerCharacter(1, ME, 0, 0, 0, L"Ferrin Dask"));
        links->playerId = 1;
        record.Take();
    }
    // The game clock moved on to `ms`.
    static void ClockTo(uint32_t ms) { TimeAdvance(ms - TimeGetMs()); }
    std::vector<uint32_t> Slot(AgentId agent, unsigned hotKey) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillbarGetSlot(agent, hotKey, &skill, &copy);
        return { skill, copy };
    }
    const CharSkillHotKey& Key(AgentId agent, unsigned hotKey) { return *CharCliSkillbarGetHotKey(agent, hotKey); }
    static std::string S(uint32_t v) { return std::to_string(v); }

    uint32_t p = 0, q = 0, r = 0;
};

}  // namespace

// ---- The learned skills -------------------------------------------------------------------

TEST_F(CharSkillTest, CopiesCountsAndEnumeration) {
    Send(SkillSetCount(p, 1));  // learned once: no count entry
    Send(SkillAdd(q, 1));       // added with a count: an entry of 1
    Send(SkillSetCount(r, 4));
    EXPECT_EQ(CharCliSkillGetCopies(p), 1u);
    EXPECT_EQ(CharCliSkillGetCopies(q), 1u);
    EXPECT_EQ(CharCliSkillGetCopies(r), 4u);
    EXPECT_EQ(CharCliSkillGetCopies(r + 1), 0u);
    EXPECT_EQ(CharCliSkillGetCopies(100000), 0u);  // beyond the bits
    const TArray<CharSkillCount>& counts = ICharCli::Ctx()->skills.counts;
    ASSERT_EQ(counts.Count(), 2u);
    EXPECT_EQ(counts[0].skill, std::min(q, r));

    // Enumeration skips the clear bits and ends after the highest set one.
    std::vector<uint32_t> seen;
    unsigned cursor = 0;
    uint32_t skill = 0, copies = 0;
    while (CharCliSkillEnum(&cursor, &skill, &copies))
        seen.insert(seen.end(), { skill, copies });
    std::vector<std::pair<uint32_t, uint32_t>> expected = { { p, 1 }, { q, 1 }, { r, 4 } };
    std::sort(expected.begin(), expected.end());
    std::vector<uint32_t> flat;
    for (auto& e : expected)
        flat.insert(flat.end(), { e.first, e.second });
    EXPECT_EQ(seen, flat);
    EXPECT_EQ(skill, 0u);
    EXPECT_EQ(copies, 0u);

    Send(SkillSetCount(r, 0));
    EXPECT_EQ(CharCliSkillGetCopies(r), 0u);
    EXPECT_EQ(counts.Count(), 1u);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui SkillInventoryChanged " + S(q) + " 0 -1" }));

    // The server's bit arrays: the learned bits replace the inventory's;
    // bits of skill 0 and of ids past the table name no skill.
    std::vector<uint32_t> words(128, 0);
    words[0] = 0x1;
    words[1] = 0x4;
    words[CONST_SKILLS / 32] = 0xFFFFFFFFu << (CONST_SKILLS % 32);
    words[127] = 0x80000000;
    Send(LearnedBits(words));
    cursor = 0;
    EXPECT_EQ(CharCliSkillEnum(&cursor, &skill, &copies), 1);
    EXPECT_EQ(skill, 34u);
    EXPECT_EQ(CharCliSkillEnum(&cursor, &skill, &copies), 0);
    EXPECT_EQ(CharCliSkillGetCopies(0), 0u);
    EXPECT_EQ(CharCliSkillGetCopies(4095), 0u);
    Send(SkillBits2({ 1, 2, 3 }));
    EXPECT_EQ(CharCliSkillGetCopies(34), 1u);
    EXPECT_EQ(CharCliSkillGetCopies(p), p == 34 ? 1u : 0u);
    EXPECT_TRUE(ICharCli::Ctx()->skills.bits2.Test(64));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui SkillLearnedBitsChanged" }));
    EXPECT_EQ(Log(), "");
}

TEST_F(CharSkillTest, RemovingThreeCopiesPostsTwoOneZero) {
    Send(SkillAdd(p, 3));
    Send(SkillRemove(p));
    Send(SkillSetCount(q, 1));
    Send(SkillRemove(q));  // without an entry: one copy
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui SkillInventoryChanged " + S(p) + " 2 -1",
                                                        "ui SkillCopyRemoved " + S(p) + " 2",
                                                        "ui SkillCopyRemoved " + S(p) + " 1",
                                                        "ui SkillCopyRemoved " + S(p) + " 0",
                                                        "ui SkillCopyRemoved " + S(q) + " 0" }));
    EXPECT_EQ(CharCliSkillGetCopies(p), 0u);
    EXPECT_TRUE(ICharCli::Ctx()->skills.counts.IsEmpty());
}

// One copy turns into another skill, on the inventory and on the
// controlled character's bar (copies above the replaced one move down).
TEST_F(CharSkillTest, ReplaceACopy) {
    Controlled();
    Send(SkillAdd(p, 3));
    Bar(ME, { p, p, p, q }, { 0, 1, 2, 0 });
    Send(RechargeStart(ME, p, 2, 5));
    record.Take();

    Send(SkillReplace(r, p, 1));
    EXPECT_EQ(CharCliSkillGetCopies(p), 2u);
    EXPECT_EQ(CharCliSkillGetCopies(r), 1u);
    EXPECT_EQ(Slot(ME, 0), (std::vector<uint32_t>{ p, 0 }));
    EXPECT_EQ(Slot(ME, 1), (std::vector<uint32_t>{ r, 0 }));
    EXPECT_EQ(Slot(ME, 2), (std::vector<uint32_t>{ p, 1 }));
    EXPECT_EQ(CharCliSkillbarGetRecharge(ME, 2), 5000u);  // the moved copy keeps its recharge
    EXPECT_EQ(Slot(ME, 3), (std::vector<uint32_t>{ q, 0 }));
    std::vector<std::string> events = record.Take();
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const std::string& e) { return e.rfind("model", 0) == 0; }),
                 events.end());
    EXPECT_EQ(events, (std::vector<std::string>{ "ui SkillInventoryChanged " + S(r) + " 0 -1",
                                                 "ui SkillCopyRemoved " + S(p) + " 1", "ui SkillHotkeyChanged 10",
                                                 "ui SkillReplaced " + S(r) }));

    // The last copy of a skill: its learned bit goes.
    uint32_t t = FindSkill([&](const SkillData& s) { return s.skillId != p && s.skillId != q && s.skillId != r; });
    Send(SkillSetCount(q, 1));
    Send(SkillReplace(t, q, 0));
    EXPECT_EQ(CharCliSkillGetCopies(q), 0u);
    EXPECT_EQ(CharCliSkillGetCopies(t), 1u);
    EXPECT_EQ(Slot(ME, 3), (std::vector<uint32_t>{ t, 0 }));
    EXPECT_EQ(Log(), "");
}

// What a faulty server sends is logged and changes nothing; nothing asserts.
TEST_F(CharSkillTest, HostileInventoryMessages) {
    Send(SkillAdd(p, 2));
    record.Take();
    Send(SkillAdd(q, 0xFFFFFFFF));       // four billion copies
    Send(SkillSetCount(q, 100000));
    Send(SkillAdd(q, 0));
    Send(SkillAdd(0, 1));
    Send(SkillAdd(60000, 1));            // beyond the table
    Send(SkillReplace(p, p, 0));         // onto itself
    Send(SkillReplace(r, p, 2));         // a copy it does not have
    Send(SkillReplace(p, q, 0));         // the target is counted already; q not held
    Send(SkillReplace(r, q, 0));         // q not held
    EXPECT_EQ(CharCliSkillGetCopies(p), 2u);
    EXPECT_EQ(CharCliSkillGetCopies(q), 0u);
    EXPECT_EQ(CharCliSkillGetCopies(r), 0u);
    std::vector<std::string> events = record.Take();
    // Only message 213's own announcement, which its handler posts whatever
    // the operation found.
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("ui SkillReplaced", 0) != 0; }),
              0);
    std::string log = Log();
    for (const char* text : { "4294967295 copies refused", "100000 copies refused", "without copies", "skill 0 refused",
                              "skill 60000 refused", "CharCliSkillInventoryReplace" })
        EXPECT_NE(log.find(text), std::string::npos) << text;
}

// ---- The player's edits of a bar --------------------------------------------------------------

TEST_F(CharSkillTest, LoadingABarSendsItsSkills) {
    Bar(HERO, {}, {});
    std::vector<uint32_t> skills = { p, q, p };
    CharCliSkillbarLoad(HERO, 3, skills.data());
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "send 91 40 3 " + S(p) + " " + S(q) + " " + S(p) + " 0 0 0 0 0", "ui SkillHotkeyChanged 40" }));
    EXPECT_EQ(Slot(HERO, 0), (std::vector<uint32_t>{ p, 0 }));
    EXPECT_EQ(Slot(HERO, 1), (std::vector<uint32_t>{ q, 0 }));
    EXPECT_EQ(Slot(HERO, 2), (std::vector<uint32_t>{ p, 1 }));
    for (unsigned n = 3; n < CHAR_SKILL_HOTKEYS; ++n)
        EXPECT_EQ(Slot(HERO, n), (std::vector<uint32_t>{ 0, 0 }));

    // Ten skills: eight are sent and placed.
    std::vector<uint32_t> ten = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    CharCliSkillbarLoad(HERO, 10, ten.data());
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "send 91 40 8 1 2 3 4 5 6 7 8", "ui SkillHotkeyChanged 40" }));
    EXPECT_EQ(Slot(HERO, 7), (std::vector<uint32_t>{ 8, 0 }));

    // Edits only in outposts or from a synthetic client; none for an agent without a bar.
    links->mapKind = MISSION_MAP_GAME;
    CharCliSkillbarLoad(HERO, 3, skills.data());
    CharCliSkillbarSet(HERO, 0, q, 0);
    links->mapKind = MISSION_MAP_OUTPOST;
    CharCliSkillbarLoad(HERO + 1, 3, skills.data());
    std::vector<uint32_t> unknown = { p, 60000 };  // a template's skill outside the table
    CharCliSkillbarLoad(HERO, 2, unknown.data());
    EXPECT_TRUE(record.Take().empty());
    EXPECT_EQ(Slot(HERO, 0), (std::vector<uint32_t>{ 1, 0 }));
    EXPECT_NE(Log().find("CharCliSkillbarLoad: skill 60000 refused"), std::string::npos);
    links->mapKind = MISSION_MAP_GAME;
    Send(ClientFlags(CHAR_CLIENT_FLAG_SYNTH));
    CharCliSkillbarSet(HERO, 4, q, 1);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "send 90 40 4 " + S(q) + " 1", "ui SkillHotkeyChanged 40 4 " + S(q) + " 1" }));
}

TEST_F(CharSkillTest, SwapSendsByWhatTheKeysHold) {
    Bar(HERO, { p, q, 0, 0, r }, { 0, 0, 0, 0, 1 });
    Send(HotKeyDisabledMask(HERO, 0x01));
    Send(RechargeStart(HERO, p, 0, 3));
    record.Take();

    CharCliSkillbarSwap(HERO, 0, 1);  // both hold a skill
    CharCliSkillbarSwap(HERO, 4, 3);  // only the first
    CharCliSkillbarSwap(HERO, 2, 3);  // only the second
    CharCliSkillbarSwap(HERO, 5, 6);  // neither: nothing sent, still announced
    EXPECT_EQ(record.Take(), (std::vector<std::string>{
                                 "send 92 40 " + S(p) + " 0 " + S(q) + " 0", "ui SkillHotkeyChanged 40",
                                 "send 93 40 " + S(r) + " 1 3", "ui SkillHotkeyChanged 40",
                                 "send 93 40 " + S(r) + " 1 2", "ui SkillHotkeyChanged 40",
                                 "ui SkillHotkeyChanged 40",
                             }));
    // The records went whole, with their recharge and disabled bits.
    EXPECT_EQ(Slot(HERO, 1), (std::vector<uint32_t>{ p, 0 }));
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 1), 3000u);
    EXPECT_TRUE(CharCliSkillbarIsDisabled(HERO, 1));
    EXPECT_FALSE(CharCliSkillbarIsDisabled(HERO, 0));
    EXPECT_EQ(Slot(HERO, 2), (std::vector<uint32_t>{ r, 1 }));
    EXPECT_EQ(Slot(HERO, 3), (std::vector<uint32_t>{ 0, 0 }));
}

TEST_F(CharSkillTest, UseAndCancelOnlyOnAGameMap) {
    Bar(HERO, { p, q }, { 0, 3 });
    CharCliSkillbarUse(HERO, 1, 77);
    CharCliSkillbarCancel(HERO, 1);
    EXPECT_TRUE(record.Take().empty());
    links->mapKind = MISSION_MAP_GAME;
    CharCliSkillbarUse(HERO, 1, 77);
    CharCliSkillbarCancel(HERO, 0);
    CharCliSkillbarUse(HERO + 1, 0, 77);  // no bar
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "send 26 40 " + S(q) + " 3 77", "send 27 40 " + S(p) + " 0" }));
}

// ---- The server's changes of a bar -----------------------------------------------------------

// A sync without create keeps the state of a copy that stays on the bar,
// wherever it lands; one with create starts the keys afresh.
TEST_F(CharSkillTest, SyncWithAndWithoutCreate) {
    Send(SkillbarSync(HERO, { p }, { 0 }, false));  // no bar yet, no create: nothing
    EXPECT_EQ(CharCliSkillbarGetHotKey(HERO, 0), nullptr);
    Bar(HERO, { p, q }, { 0, 0 });
    Send(RechargeStart(HERO, p, 0, 4));
    Send(AdrenalineSet(HERO, q, 0, 30));
    Send(SkillActive(HERO, q, 0));
    Send(HotKeyDisabled(HERO, 1, 1));
    record.Take();

    Send(SkillbarSync(HERO, { q, r, p }, { 0, 0, 0 }, false));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui SkillHotkeyChanged 40" }));
    EXPECT_EQ(Key(HERO, 0).adrenaline, 30u);
    EXPECT_EQ(Key(HERO, 0).adrenalineShown, 30u);
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 2), 4000u);
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 1), 0u);
    EXPECT_FALSE(CharCliSkillbarIsActive(HERO, 0));  // active and disabled start over
    EXPECT_FALSE(CharCliSkillbarIsDisabled(HERO, 1));

    Send(SkillbarSync(HERO, { q, r, p }, { 0, 0, 0 }, true));
    EXPECT_EQ(Key(HERO, 0).adrenaline, 0u);
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 2), 0u);
    EXPECT_EQ(Slot(HERO, 2), (std::vector<uint32_t>{ p, 0 }));

    // A copy list shorter than the skills': the missing copies are 0.
    MsgBuilder m(217);
    m.U32(HERO).Array({ p, q }, 8).Array({ 5 }, 8).U32(0);
    Send(m);
    EXPECT_EQ(Slot(HERO, 0), (std::vector<uint32_t>{ p, 5 }));
    EXPECT_EQ(Slot(HERO, 1), (std::vector<uint32_t>{ q, 0 }));

    // The agent leaves: its bar goes with it.
    Send(AgentForget(HERO));
    EXPECT_EQ(CharCliSkillbarGetHotKey(HERO, 0), nullptr);
}

TEST_F(CharSkillTest, ActiveAndDisabledKeys) {
    Bar(HERO, { p, q }, { 0, 0 });
    Send(SkillActive(HERO, p, 0));
    Send(SkillActive(HERO, p, 0));  // already active: nothing
    Send(SkillActive(HERO, r, 0));  // not on the bar: nothing
    Send(SkillActive(HERO, q, 0));
    Send(SkillActiveClear(HERO));
    Send(SkillActiveClear(HERO));
    Send(HotKeyDisabled(HERO, 3, 1));
    Send(HotKeyDisabled(HERO, 3, 1));     // announced every time
    Send(HotKeyDisabledMask(HERO, 0x0A));  // bit 1 set, bit 3 stays
    Send(HotKeyDisabled(HERO, 200, 1));    // no such key: logged
    Send(HotKeySet(HERO, 9, p, 0));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{
                                 "ui SkillActiveChanged 40 " + S(p) + " 0 1",
                                 "ui SkillActiveChanged 40 " + S(p) + " 0 0",
                                 "ui SkillActiveChanged 40 " + S(q) + " 0 1",
                                 "ui SkillActiveChanged 40 " + S(q) + " 0 0",
                                 "ui SkillHotkeyDisabled 40 3 1",
                                 "ui SkillHotkeyDisabled 40 3 1",
                                 "ui SkillHotkeyDisabled 40 1 1",
                             }));
    EXPECT_TRUE(CharCliSkillbarIsDisabled(HERO, 1));
    EXPECT_TRUE(CharCliSkillbarIsDisabled(HERO, 3));
    std::string log = Log();
    EXPECT_NE(log.find("hot key 200 refused"), std::string::npos);
    EXPECT_NE(log.find("hot key 9 refused"), std::string::npos);
}

TEST_F(CharSkillTest, HotKeySetPreloadsOnAGameMap) {
    uint32_t e = FindSkill(HasEffectModel);
    Bar(HERO, {}, {});
    Send(HotKeySet(HERO, 2, e, 1));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui SkillHotkeyChanged 40 2 " + S(e) + " 1" }));
    links->mapKind = MISSION_MAP_GAME;
    Send(HotKeySet(HERO, 2, e, 1));
    std::vector<std::string> events = record.Take();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].rfind("model preload ", 0), 0u);
    EXPECT_EQ(events.back(), "ui SkillHotkeyChanged 40 2 " + S(e) + " 1");
    Send(HotKeySet(HERO, 2, 9999, 0));  // no such skill: logged, the key stays
    Send(SkillbarSync(HERO, { p, 9999 }, { 0, 0 }, false));
    EXPECT_EQ(Slot(HERO, 2), (std::vector<uint32_t>{ e, 1 }));
    EXPECT_TRUE(record.Take().empty());
    EXPECT_NE(Log().find("skill 9999 refused"), std::string::npos);
}

// ---- Recharge on the millisecond clock ---------------------------------------------------------

TEST_F(CharSkillTest, RechargeAcrossTheClocksWrap) {
    Bar(HERO, { p, q, r }, { 0, 0, 0 });
    // 256 ms before the 32-bit clock wraps, a recharge of one second.
    ClockTo(0xFFFFFF00);
    Send(RechargeStart(HERO, p, 0, 1));
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 0), 1000u);
    TimeAdvance(500);  // past the wrap
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 0), 500u);
    TimeAdvance(499);
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 0), 1u);
    TimeAdvance(1000);  // over, until the server ends it
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 0), 1u);
    Send(RechargeEnd(HERO, p, 0));
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 0), 0u);

    // A deadline landing on 0 (ready) moves past it.
    ClockTo(0xFFFFFC18);
    Send(RechargeStart(HERO, p, 0, 1));
    EXPECT_EQ(Key(HERO, 0).rechargeEnd, 1u);
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 0), 1001u);

    // The longest recharge still reads as time left, not as a past deadline.
    Send(RechargeStart(HERO, q, 0, 0xFFFFFFFF));
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 1), CHAR_SKILL_RECHARGE_MS_MAX);
    Send(RechargeStart(HERO, q, 0, 0));
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 1), 0u);
    Send(RechargeDisable(HERO, r, 0));
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 2), CHAR_SKILL_RECHARGE_MS_DISABLED);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{
                                 "ui SkillRechargeChanged 40 " + S(p) + " 0 1 1",
                                 "ui SkillRechargeChanged 40 " + S(p) + " 0 1 1",
                                 "ui SkillRechargeChanged 40 " + S(q) + " 0 4.29497e+09 4.29497e+09",
                                 "ui SkillRechargeChanged 40 " + S(q) + " 0 0 0",
                                 "ui SkillRechargeChanged 40 " + S(r) + " 0 inf inf",
                             }));
}

TEST_F(CharSkillTest, TimedRecharge) {
    Bar(HERO, { p }, { 0 });
    struct Case {
        float left;
        uint32_t reads;
    } cases[] = {
        { 2.5f, 2500 },
        { 0.0004f, 1 },  // rounds to now: over at once
        { 0.0f, 0 },
        { 10000.0f, 10000000 },  // beyond the rounding helper's range
        { 3e9f, CHAR_SKILL_RECHARGE_MS_MAX },
    };
    for (const Case& c : cases) {
        Send(RechargeTimed(HERO, p, 0, 30, c.left));
        EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 0), c.reads) << c.left;
    }
    EXPECT_EQ(record.Take().front(), "ui SkillRechargeChanged 40 " + S(p) + " 0 30 2.5");
    // Times that are no time: logged, the recharge stays.
    for (float bad : { -1.0f, NAN, INFINITY })
        Send(RechargeTimed(HERO, p, 0, 30, bad));
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 0), CHAR_SKILL_RECHARGE_MS_MAX);
    EXPECT_TRUE(record.Take().empty());
    EXPECT_NE(Log().find("seconds left refused"), std::string::npos);
}

// ---- Adrenaline -----------------------------------------------------------------------------

TEST_F(CharSkillTest, AdrenalineGainCapsAndLags) {
    uint32_t cost = ConstSkillGet(p)->adrenaline;
    Bar(HERO, { p, q, r }, { 0, 0, 0 });
    Send(AdrenalineSet(HERO, p, 0, cost - 5));
    Send(RechargeStart(HERO, q, 0, 10));
    record.Take();

    // A gain waits for the agent view's queued effects before it shows.
    links->triggersPending = true;
    Send(AdrenalineGain(HERO, 10));
    EXPECT_EQ(Key(HERO, 0).adrenaline, cost);
    EXPECT_EQ(Key(HERO, 0).adrenalineShown, cost - 5);
    EXPECT_EQ(Key(HERO, 1).adrenaline, 0u);  // recharging
    EXPECT_EQ(Key(HERO, 2).adrenaline, 0u);  // gathers none
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui SkillAdrenalineGained 40 25" }));
    links->RunTriggers();
    EXPECT_EQ(Key(HERO, 0).adrenalineShown, cost);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui SkillAdrenalineChanged 40" }));

    // With nothing queued it shows at once.
    links->triggersPending = false;
    Send(AdrenalineGain(HERO, 0xFFFFFFFF));  // no overflow past the cost
    EXPECT_EQ(Key(HERO, 0).adrenaline, cost);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui SkillAdrenalineGained 40 25", "ui SkillAdrenalineChanged 40" }));

    // No key that qualifies: no message.
    Send(AdrenalineReset(HERO));
    Send(RechargeStart(HERO, p, 0, 10));
    record.Take();
    Send(AdrenalineGain(HERO, 10));
    EXPECT_TRUE(record.Take().empty());

    // A step still queued when the map is left finds nothing to do.
    Send(RechargeEnd(HERO, p, 0));
    links->triggersPending = true;
    Send(AdrenalineGain(HERO, 10));
    CharCliContextReset();
    record.Take();
    links->RunTriggers();
    EXPECT_TRUE(record.Take().empty());
}

TEST_F(CharSkillTest, SpendAndRechargeDropAdrenaline) {
    Bar(HERO, { p, q, r, 0 }, { 0, 0, 0, 0 });
    Send(AdrenalineSet(HERO, p, 0, 40));
    Send(AdrenalineSet(HERO, q, 0, 30));
    Send(AdrenalineSet(HERO, r, 0, 20));
    Send(AdrenalineSpend(HERO, p, 0));
    EXPECT_EQ(Key(HERO, 0).adrenaline, 0u);
    EXPECT_EQ(Key(HERO, 1).adrenaline, 5u);
    EXPECT_EQ(Key(HERO, 1).adrenalineShown, 5u);
    EXPECT_EQ(Key(HERO, 2).adrenaline, 0u);
    uint32_t other = FindSkill([&](const SkillData& s) { return s.skillId != p && s.skillId != q && s.skillId != r; });
    Send(AdrenalineSpend(HERO, other, 0));  // on no key: the others lose 25 all the same
    EXPECT_EQ(Key(HERO, 1).adrenaline, 0u);
    EXPECT_EQ(record.Take(), std::vector<std::string>(5, "ui SkillAdrenalineChanged 40"));

    // Recharge and disabling take the rest, announced only when some showed.
    Send(AdrenalineSet(HERO, q, 0, 9));
    Send(RechargeStart(HERO, q, 0, 1));
    Send(RechargeStart(HERO, r, 0, 1));
    Send(AdrenalineSet(HERO, p, 0, 7));
    Send(RechargeDisable(HERO, p, 0));
    EXPECT_EQ(Key(HERO, 1).adrenaline, 0u);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{
                                 "ui SkillAdrenalineChanged 40", "ui SkillAdrenalineChanged 40", "ui SkillRechargeChanged 40 " + S(q) + " 0 1 1",
                                 "ui SkillRechargeChanged 40 " + S(r) + " 0 1 1",
                                 "ui SkillAdrenalineChanged 40", "ui SkillAdrenalineChanged 40", "ui SkillRechargeChanged 40 " + S(p) + " 0 inf inf",
                             }));
}

// ---- Skill uses in progress --------------------------------------------------------------------

TEST_F(CharSkillTest, PendingUsesAreCounted) {
    Controlled();
    Bar(HERO, { p, q }, { 0, 2 });
    Bar(ME, { p }, { 0 });
    Send(PendingAdd(HERO, q, 2));
    Send(PendingAdd(HERO, q, 2));
    Send(PendingAdd(ME, p, 0));  // the controlled character's own: dropped
    EXPECT_TRUE(CharCliSkillbarIsPending(HERO, 1));
    EXPECT_FALSE(CharCliSkillbarIsPending(ME, 0));
    Send(PendingRelease(HERO, q, 2, 225));
    EXPECT_TRUE(CharCliSkillbarIsPending(HERO, 1));
    Send(PendingRelease(HERO, q, 2, 226));  // 226 acts as 225
    EXPECT_FALSE(CharCliSkillbarIsPending(HERO, 1));
    Send(PendingRelease(HERO, q, 2));
    Send(PendingAdd(HERO, q, 0x10000));  // a copy the key cannot hold
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui SkillPendingChanged 40 " + S(q) + " 2 1",
                                                        "ui SkillPendingChanged 40 " + S(q) + " 2 0" }));
    std::string log = Log();
    EXPECT_NE(log.find("Pending skill " + S(q) + " copy 2 not found"), std::string::npos);
    EXPECT_NE(log.find("copy 65536 refused"), std::string::npos);
}

// The store's skill lists: every chapter and profession walked from cursor 0
// finds exactly the template skills (kind 1) of the table, each once and in
// order; at the end, and from a cursor past it, the walk stops at the none
// skill without wrapping round to the first rows.
TEST_F(CharSkillTest, SkillFindWalksTheTemplateSkills) {
    std::vector<uint32_t> expected, found;
    for (uint32_t id = 1; id < CONST_SKILLS; ++id)
        if (ConstSkillGet(id)->availability == 1 && ConstSkillGet(id)->chapter < CHAPTERS &&
            ConstSkillGet(id)->profession < CHAR_PROFESSIONS)
            expected.push_back(id);
    ASSERT_FALSE(expected.empty());
    for (uint32_t chapter = 0; chapter < CHAPTERS; ++chapter) {
        for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
            uint32_t cursor = 0, skill = 0, previous = 0;
            while (CharCliSkillFind(chapter, profession, &cursor, &skill)) {
                const SkillData* row = ConstSkillGet(skill);
                ASSERT_EQ(cursor, skill);
                ASSERT_GT(skill, previous);
                ASSERT_EQ(row->chapter, chapter);
                ASSERT_EQ(row->profession, profession);
                found.push_back(skill);
                previous = skill;
            }
            ASSERT_EQ(cursor, CONST_SKILLS);
            ASSERT_EQ(skill, CONST_SKILLS);
        }
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);

    for (uint32_t start : { CONST_SKILLS - 1, CONST_SKILLS, 0xFFFFFFFFu }) {
        uint32_t cursor = start, skill = 0;
        EXPECT_EQ(CharCliSkillFind(ConstSkillGet(expected[0])->chapter, ConstSkillGet(expected[0])->profession, &cursor,
                                   &skill), 0) << start;
        EXPECT_EQ(cursor, CONST_SKILLS) << start;
        EXPECT_EQ(skill, CONST_SKILLS) << start;
    }
}
