// The character client's buffs, heroes, morale, pets and observer links
// and score history, driven by server messages through the game
// protocol's codec, with the UI messages they post.
#include "gameharness.h"

#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/const/tool/constcomposite.h"

#include "base/rtl/array.h"

#include <cmath>
#include <map>
#include <random>

using namespace game;
using namespace game::charmsg;

namespace {

using Strings = std::vector<std::string>;

MsgBuilder BuffWords(uint32_t msgId, std::initializer_list<uint32_t> words) { return Words(msgId, words); }
MsgBuilder BuffTimed(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId, float duration) {
    return std::move(MsgBuilder(65).U32(agent).U32(skill).U32(value).U32(buffId).F32(duration));
}
MsgBuilder BuffExtend(uint32_t agent, uint32_t value, uint32_t buffId, float duration) {
    return std::move(MsgBuilder(66).U32(agent).U32(value).U32(buffId).F32(duration));
}
MsgBuilder HeroData(uint32_t hero, uint32_t level, uint32_t disabled = 0) {
    return Words(114, { hero, level, 3, 5, 0x1234, 0x5678, 9, disabled });
}
MsgBuilder HeroDataLook(uint32_t hero, uint32_t playerLook, const wchar_t* name) {
    MsgBuilder m = Words(115, { hero, 7, 3, 5, 0x1234, 0x5678, 9, 0, playerLook });
    for (uint32_t i = 0; i < 10; ++i)
        m.U32(100 + i);
    return std::move(m.Text(name, 32));
}
MsgBuilder CommandMove(uint32_t agent, float x, float y) {
    return std::move(MsgBuilder(101).U32(agent).F32(x).F32(y).U32(0));
}
MsgBuilder PetAddMsg(uint32_t agent, uint32_t owner, const wchar_t* name, uint32_t aiMode) {
    return std::move(MsgBuilder(177).U32(agent).U32(owner).Text(name, 32).U32(1).U32(2).U32(aiMode));
}
MsgBuilder PetNameMsg(uint32_t agent, const wchar_t* name) { return std::move(MsgBuilder(179).U32(agent).Text(name, 32)); }

class CharCompanionTest : public GameTest {
protected:
    bool LogHas(const std::string& log, const char* text) { return log.find(text) != std::string::npos; }

    std::vector<uint32_t> Column(uint32_t team, unsigned column) {
        TArray<uint32_t> out;
        CharCliScoreGetColumn(team, column, &out);
        return std::vector<uint32_t>(out.begin(), out.end());
    }
};

}  // namespace

// ---- Buffs -------------------------------------------------------------------------------

// Random adds and removes of both lists on a few agents, against std::map as
// the model: lists in buff id order, duplicates and misses change nothing and
// post nothing, removals never create an agent's state.
TEST_F(CharCompanionTest, BuffsMatchMapModel) {
    struct Model {
        std::map<uint32_t, std::map<uint32_t, uint32_t>> sources, targets;  // agent -> buff id -> skill
    } model;
    std::mt19937 random(102);
    unsigned posted = 0, expectedPosts = 0, logged = 0, expectedLogs = 0;
    for (unsigned step = 0; step < 600; ++step) {
        uint32_t agent = 1 + random() % 4, buffId = random() % 12, skill = random() % 500;
        unsigned op = random() % 6;
        auto& sources = model.sources[agent];
        auto& targets = model.targets[agent];
        bool ok;
        switch (op) {
            case 0: ok = sources.emplace(buffId, skill).second; Send(BuffWords(62, { 9, agent, skill, 1, buffId })); break;
            case 1: ok = sources.erase(buffId) > 0; Send(BuffWords(63, { agent, buffId })); break;
            case 2: ok = targets.emplace(buffId, skill).second; Send(BuffWords(64, { agent, 9, skill, 1, buffId })); break;
            case 3: ok = targets.emplace(buffId, skill).second; Send(BuffTimed(agent, skill, 1, buffId, 5)); break;
            default: ok = targets.erase(buffId) > 0; Send(BuffWords(67, { agent, buffId })); break;
        }
        expectedPosts += ok;
        expectedLogs += !ok;
        posted += (unsigned)record.Take().size();
        std::string log = Log();
        logged += log.empty() ? 0 : 1;
        ASSERT_EQ(posted, expectedPosts) << "step " << step;
        ASSERT_EQ(logged, expectedLogs) << "step " << step << log;
    }
    for (uint32_t agent = 1; agent <= 4; ++agent) {
        std::vector<std::pair<uint32_t, uint32_t>> sources, targets;
        unsigned cursor = 0;
        while (const CharBuffSource* s = CharCliBuffEnumSource(agent, &cursor))
            sources.emplace_back(s->buffId, s->skill);
        cursor = 0;
        while (const CharBuffTarget* t = CharCliBuffEnumTarget(agent, &cursor))
            targets.emplace_back(t->buffId, t->skill);
        // The whole list at once, and a different agent's look-up between two
        // steps of a walk, read the same.
        std::vector<std::pair<uint32_t, uint32_t>> atOnce, interleaved;
        unsigned count = 99;
        const CharBuffTarget* all = CharCliBuffGetTargets(agent, &count);
        for (unsigned i = 0; i < count; ++i)
            atOnce.emplace_back(all[i].buffId, all[i].skill);
        cursor = 0;
        for (const CharBuffTarget* t; (t = CharCliBuffEnumTarget(agent, &cursor)) != nullptr;) {
            interleaved.emplace_back(t->buffId, t->skill);
            CharCliBuffGetTargets(agent % 4 + 1, nullptr);
        }
        using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
        EXPECT_EQ(sources, Pairs(model.sources[agent].begin(), model.sources[agent].end()));
        EXPECT_EQ(targets, Pairs(model.targets[agent].begin(), model.targets[agent].end()));
        EXPECT_EQ(atOnce, targets);
        EXPECT_EQ(interleaved, targets);
    }
}

TEST_F(CharCompanionTest, BuffMessagesAndMisses) {
    // A removal from an agent that never had a buff creates no state.
    Send(BuffWords(67, { 30, 4 }));
    Send(BuffWords(63, { 30, 4 }));
    std::string log = Log();
    EXPECT_TRUE(LogHas(log, "BuffTargetRemove (agent 30, buffId 4): No BuffState exists for agent"));
    EXPECT_TRUE(LogHas(log, "BuffSourceRemove (agent 30, buffId 4): No BuffState exists for agent"));
    Send(BuffWords(67, { 30, 4 }));
    EXPECT_TRUE(LogHas(Log(), "No BuffState exists for agent"));

    Send(BuffWords(62, { 31, 30, 77, 1, 8 }));
    Send(BuffWords(64, { 30, 31, 78, 1, 6 }));
    Send(BuffTimed(30, 79, 1, 5, 12.5f));
    Send(BuffExtend(30, 2, 5, 20));
    Send(BuffWords(63, { 30, 8 }));
    Send(BuffWords(67, { 30, 5 }));
    EXPECT_EQ(record.Take(), (Strings{ "ui BuffSourceAdded 30 8 77 31", "ui EffectAdded 30 6 78 31",
                                       "ui EffectAdded 30 5 79 0", "ui EffectExtended 5 2 20.0",
                                       "ui BuffSourceRemoved 30 8", "ui EffectRemoved 5" }));
    EXPECT_EQ(Log(), "");

    // A buff kept up by a source has no clock: the server's extension of one
    // is logged and changes nothing (it must not end the program).
    Send(BuffExtend(30, 2, 6, 20));
    Send(BuffExtend(30, 2, 99, 20));
    Send(BuffExtend(31, 2, 6, 20));
    log = Log();
    EXPECT_TRUE(LogHas(log, "BuffTargetExtendTimed (agent 30, buffId 6): BuffId has a source agent"));
    EXPECT_TRUE(LogHas(log, "BuffTargetExtendTimed (agent 30, buffId 99): BuffId not found for agent"));
    EXPECT_TRUE(LogHas(log, "BuffTargetExtendTimed (agent 31, buffId 6): No BuffState exists for agent"));
    EXPECT_EQ(record.Take(), Strings{});
    unsigned cursor = 0;
    const CharBuffTarget* buff = CharCliBuffEnumTarget(30, &cursor);
    ASSERT_NE(buff, nullptr);
    EXPECT_EQ(buff->duration, 0.0f);
    EXPECT_EQ(buff->startMs, 0u);

    // An agent that leaves takes its buffs along, silently.
    Send(AgentForget(30));
    cursor = 0;
    EXPECT_EQ(CharCliBuffEnumTarget(30, &cursor), nullptr);
    EXPECT_EQ(record.Take(), Strings{});
}

// ---- Heroes ------------------------------------------------------------------------------

TEST_F(CharCompanionTest, HeroFlow) {
    Send(HeroData(4, 10));
    Send(HeroDataLook(2, 1, L"Orrin Halloway of Brask"));
    Send(HeroDataLook(6, 0, L"Not kept"));
    Send(Words(113, { 4, 50, 7, 1 }));
    EXPECT_EQ(record.Take(), (Strings{ "ui HeroAdded 4 0 10 0", "ui HeroAdded 2 0 7 0", "ui HeroAdded 6 0 7 0",
                                       "ui HeroActivated 4 50 1 0" }));
    const CharHeroData* pool = CharCliHeroGetData(2);
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->name, L"Orrin Halloway of B");  // at most 20 units with the terminator
    EXPECT_EQ(pool->looks[4], 104u);
    EXPECT_EQ(pool->dyes[0], 105u);
    EXPECT_STREQ(CharCliHeroGetData(6)->name, L"");  // playerLook off: the name is not written
    EXPECT_EQ(CharCliHeroGetData(4)->agentId, 50u);

    // No commanded point until message 101.
    const CharHeroActive* active = CharCliHeroGetByAgent(50);
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(std::isinf(active->point.x) && std::isinf(active->point.y));
    Send(Words(97, { 50, 2 }));
    Send(Words(98, { 50, 77 }));
    Send(CommandMove(50, 300, 400));
    Send(Words(117, { 4 }));
    Send(Words(118, { 4 }));
    Send(Words(120, { 4, 0xABC }));
    EXPECT_EQ(record.Take(), (Strings{ "ui HeroAiModeChanged 4 50 2 0", "ui HeroTargetChanged 4 50 2 77",
                                       "ui HeroCommandMove 50 300 400 0", "ui HeroDisabled 4 50 10 1",
                                       "ui HeroEnabled 4 50 10 0", "ui HeroAppearanceChanged 4 50 10 0" }));
    EXPECT_EQ(CharCliHeroGetByAgent(50)->point.x, 300.0f);
    EXPECT_EQ(CharCliHeroGetData(4)->appearance2, 0xABCu);

    // Deactivation sends a copy of the removed record; the pool forgets the agent.
    Send(Words(116, { 50 }));
    EXPECT_EQ(record.Take(), Strings{ "ui HeroDataChanged 4 50 2 77" });
    EXPECT_EQ(CharCliHeroGetData(4)->agentId, 0u);
    EXPECT_EQ(CharCliHeroGetByAgent(50), nullptr);
    EXPECT_EQ(CharCliHeroPoolGetCount(), 3u);
    EXPECT_EQ(CharCliHeroGetCount(), 0u);
    EXPECT_EQ(Log(), "");
}

TEST_F(CharCompanionTest, HeroMismatchesAreLogged) {
    Send(HeroData(4, 10));
    Send(Words(113, { 4, 50, 7, 1 }));
    record.Take();
    struct Case {
        MsgBuilder  msg;
        const char* log;
    } cases[] = {
        { HeroData(4, 12), "HeroDataAdd (hero 4, level 12): Hero already added" },
        { Words(113, { 4, 50, 8, 3 }), "HeroActivate (hero 4, agent 50, inventoryId 8, aiMode 3): Hero already activated" },
        // A hero the pool does not hold is logged, not an ended program.
        { Words(113, { 9, 51, 7, 1 }), "HeroActivate (hero 9): Hero not in hero pool" },
        { Words(116, { 51 }), "HeroDeactivate (agent 51): Hero not activated" },
        { Words(117, { 9 }), "HeroDisable (hero 9): Hero not in hero pool" },
        { Words(118, { 9 }), "HeroEnable (hero 9): Hero not in hero pool" },
        { Words(120, { 9, 1 }), "HeroEnable (hero 9): Hero not in hero pool" },
        { CommandMove(51, 300, 400), "CommandMoveToPoint (agent 51, point 300.000000, 400.000000): Hero not activated" },
    };
    for (const Case& c : cases) {
        Send(c.msg);
        std::string log = Log();
        EXPECT_TRUE(LogHas(log, c.log)) << c.log << "\n" << log;
        EXPECT_EQ(record.Take(), Strings{}) << c.log;
    }
    EXPECT_EQ(CharCliHeroGetByAgent(50)->inventoryId, 7u);
    EXPECT_EQ(CharCliHeroGetByAgent(51), nullptr);
    EXPECT_EQ(CharCliHeroGetData(4)->level, 10u);
    // AI mode and target of an agent that is no hero (nor pet) are ignored silently.
    Send(Words(97, { 51, 2 }));
    Send(Words(98, { 51, 2 }));
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(record.Take(), Strings{});

    // Level from the value channel; the player's look off clears the looks.
    CharCliHeroSetLevel(50, 15);
    EXPECT_EQ(CharCliHeroGetData(4)->level, 15u);
    CharCliHeroSetPlayerLook(4, 0);
    EXPECT_EQ(CharCliHeroGetData(4)->playerLook, 0u);
    CharCliHeroSetPlayerLook(9, 1);
    EXPECT_TRUE(LogHas(Log(), "HeroEnable (hero 9): Hero not in hero pool"));
}

// A hero fielded with the player's look takes the five looks and dyes of
// equipment positions 2 to 6 from the player's inventory (material at bit
// 16; an empty position gives zeros) and the player's name cut to the field;
// shown costumes cover their positions in the profession's models; off
// zeroes the looks and dyes; without an inventory only the flag changes.
TEST_F(CharCompanionTest, HeroTakesThePlayersLook) {
    unsigned bodySet = 0, hatSet = 0;
    for (unsigned set = 1; set <= 23 && !bodySet; ++set)
        if (ConstCostumeGetBodyPart(set, 3, 1) && ConstCostumeFindBody(ConstCostumeGetBodyPart(set, 3, 1), 1) == set)
            bodySet = set;
    for (unsigned set = 1; set <= 59 && !hatSet; ++set)
        if (ConstCostumeGetHatModel(set, 1) && ConstCostumeFindHat(ConstCostumeGetHatModel(set, 1), 1) == set)
            hatSet = set;
    ASSERT_TRUE(bodySet && hatSet);

    links->playerId = 5;
    CreateCharacter(12, CHAR_CLASS_PLAYER_BASE + 5);
    Send(PlayerCharacter(5, 12, 0, 0, 0, L"Ilsavantreed Oromaxel"));
    MakeControlled(12);
    Send(Words(182, { 12, 2, 0, 0 }));  // profession 2: index 1
    Send(HeroData(4, 10));
    links->playerInventory = 9;
    links->equipped = { { 2, 802 }, { 4, 804 }, { 5, 805 }, { 6, 806 }, { 7, 807 }, { 8, 808 } };
    links->items = { { 802, ItemData{ 0x1002, 0, 1, 0x0A02, 0, 0 } }, { 804, ItemData{ 0x1004, 0, 3, 0x0A04, 0, 0 } },
                     { 805, ItemData{ 0x1005, 0, 0, 0x0A05, 0, 0 } }, { 806, ItemData{ 0x1006, 0, 6, 0x0A06, 0, 0 } },
                     { 807, ItemData{ ConstCostumeGetBodyPart(bodySet, 3, 1), 0, 7, 0x0A07, 0, 0 } },
                     { 808, ItemData{ ConstCostumeGetHatModel(hatSet, 1), 0, 8, 0x0A08, 0, 0 } } };
    using Words5 = std::vector<uint32_t>;
    auto looks = [] { const CharHeroData* d = CharCliHeroGetData(4); return Words5(d->looks, d->looks + 5); };
    auto dyes = [] { const CharHeroData* d = CharCliHeroGetData(4); return Words5(d->dyes, d->dyes + 5); };
    record.Take();

    CharCliHeroSetPlayerLook(4, 0x77);  // costumes hidden
    EXPECT_EQ(CharCliHeroGetData(4)->playerLook, 0x77u);
    EXPECT_EQ(looks(), (Words5{ 0x11002, 0, 0x31004, 0x1005, 0x61006 }));
    EXPECT_EQ(dyes(), (Words5{ 0x0A02, 0, 0x0A04, 0x0A05, 0x0A06 }));
    EXPECT_EQ(std::wstring(CharCliHeroGetData(4)->name), L"Ilsavantreed Oromax");
    EXPECT_EQ(record.Take(), Strings{}) << "nothing is broadcast";

    Send(Words(238, { 0x50, 0xFF }));  // body costume and hat shown
    CharCliHeroSetPlayerLook(4, 1);
    auto part = [&](unsigned p) { return ConstCostumeGetBodyPart(bodySet, p, 1) | 7u << 16; };
    EXPECT_EQ(looks(), (Words5{ part(3), part(1), ConstCostumeGetHatModel(hatSet, 1) | 8u << 16, part(0), part(2) }));
    EXPECT_EQ(dyes(), (Words5{ 0x0A07, 0x0A07, 0x0A08, 0x0A07, 0x0A07 }));

    CharCliHeroSetPlayerLook(4, 0);
    EXPECT_EQ(CharCliHeroGetData(4)->playerLook, 0u);
    EXPECT_EQ(looks(), Words5(5, 0));
    EXPECT_EQ(dyes(), Words5(5, 0));

    links->playerInventory = 0;
    CharCliHeroSetPlayerLook(4, 1);
    EXPECT_EQ(CharCliHeroGetData(4)->playerLook, 1u);
    EXPECT_EQ(looks(), Words5(5, 0));
}

// ---- Morale ------------------------------------------------------------------------------

TEST_F(CharCompanionTest, MoraleByAgent) {
    EXPECT_EQ(CharCliMoraleGet(40), 0);
    Send(Words(155, { 40, (uint32_t)-10 }));
    Send(Words(155, { 41, 5 }));
    Send(Words(155, { 41, 5 }));
    Send(Words(155, { 40, 0 }));
    EXPECT_EQ(record.Take(), (Strings{ "ui MoraleChanged 40 -10", "ui MoraleChanged 41 5", "ui MoraleChanged 41 5",
                                       "ui MoraleChanged 40 0" }));
    EXPECT_EQ(CharCliMoraleGet(40), 0);
    EXPECT_EQ(CharCliMoraleGet(41), 5);
    // Many agents: the table grows past its first slots and keeps every value.
    for (uint32_t agent = 100; agent < 400; ++agent)
        CharCliMoraleSet(agent, -(int32_t)agent);
    for (uint32_t agent = 100; agent < 400; ++agent)
        ASSERT_EQ(CharCliMoraleGet(agent), -(int32_t)agent);
    CharCliContextReset();
    EXPECT_EQ(CharCliMoraleGet(41), 0);
    EXPECT_EQ(CharCliMoraleGet(200), 0);
    CharCliMoraleSet(41, 3);
    EXPECT_EQ(CharCliMoraleGet(41), 3);
}

// ---- Pets and observer links -------------------------------------------------------------

TEST_F(CharCompanionTest, PetFlow) {
    Send(PetAddMsg(60, 12, Coded(L"Bramble").c_str(), 4));
    Send(PetAddMsg(55, 13, Coded(L"Soot").c_str(), 1));
    Send(PetAddMsg(60, 12, Coded(L"Again").c_str(), 2));
    EXPECT_TRUE(LogHas(Log(), "PetAdd (agent 60, aiMode 2): Pet already added"));
    Send(Words(97, { 60, 3 }));
    Send(Words(98, { 60, 99 }));
    Send(PetNameMsg(60, Coded(L"Thistle").c_str()));
    EXPECT_EQ(record.Take(), (Strings{ "ui PetAdded 60 4", "ui PetAdded 55 1", "ui PetAiModeChanged 60 3",
                                       "ui PetTargetChanged 60 99", "ui PetRenamed 60" }));
    unsigned cursor = 0;
    EXPECT_EQ(CharCliPetEnum(&cursor), 55u);
    EXPECT_EQ(CharCliPetEnum(&cursor), 60u);
    EXPECT_EQ(CharCliPetEnum(&cursor), 0u);
    CharPetInfo info;
    ASSERT_EQ(CharCliPetGetInfo(60, &info), 1);
    EXPECT_EQ(info.name, Coded(L"Thistle"));
    EXPECT_EQ(info.owner, 12u);
    EXPECT_EQ(info.aiMode, 3u);
    EXPECT_EQ(info.target, 99u);
    EXPECT_EQ(CharCliPetGetInfo(61, &info), 0);

    Send(PetNameMsg(61, Coded(L"Nobody").c_str()));
    EXPECT_TRUE(LogHas(Log(), "PetRename (agent 61): Pet data not reported"));
    Send(Words(178, { 60 }));
    Send(Words(178, { 60 }));
    EXPECT_TRUE(LogHas(Log(), "PetRemove (agent 60): Pet not added"));
    // An agent that leaves without being a pet is silent.
    Send(AgentForget(70));
    Send(AgentForget(55));
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(record.Take(), (Strings{ "ui PetRemoved 60", "ui PetRemoved 55" }));
}

TEST_F(CharCompanionTest, ObserverLinks) {
    // Players 2, 3 and 4 watch player 7; 3 stops: the last entry takes its place.
    Send(Watched(2, 7));
    Send(Watched(3, 7));
    Send(Watched(4, 7));
    Send(Watched(3, 0));
    CharObserverLink* link = CharCliPlayerGetWatchedLink(2);
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(CharCliObserverLinkGetCount(link), 2u);
    EXPECT_EQ(CharCliObserverLinkGetPlayer(link, 0), 2u);
    EXPECT_EQ(CharCliObserverLinkGetPlayer(link, 1), 4u);
    record.Take();
    // Removing one that is not there changes nothing.
    CharCliObserverListRemove(link, 9);
    EXPECT_EQ(CharCliObserverLinkGetCount(link), 2u);
    // Message 175 tells every observer of the player.
    Send(Words(175, { 7, 5 }));
    EXPECT_EQ(record.Take(), (Strings{ "ui ObserverLinkChanged 2", "ui ObserverLinkChanged 4" }));
    Send(Words(175, { 9, 5 }));
    EXPECT_EQ(record.Take(), Strings{});
}

// ---- Score history -----------------------------------------------------------------------

// The numbers the character messages gathered, taken by the score module
// (the messages themselves reach it through the links).
TEST_F(CharCompanionTest, ScoreHistory) {
    // Teams 1 and 3, two slices each.
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 12; ++i)
        values.push_back(i);
    CharCliScoreSetAll(2, 0x0A, (unsigned)values.size(), values.data());
    EXPECT_EQ(Column(1, 0), (std::vector<uint32_t>{ 0, 3 }));
    EXPECT_EQ(Column(3, 2), (std::vector<uint32_t>{ 8, 11 }));
    unsigned cursor = 0;
    EXPECT_EQ(CharCliScoreEnumTeams(&cursor), 1u);
    EXPECT_EQ(CharCliScoreEnumTeams(&cursor), 3u);
    EXPECT_EQ(CharCliScoreEnumTeams(&cursor), 0u);

    // Slice 2 for teams 1 and 4: team 4 gets zeros for the slices it missed,
    // team 3 keeps its length.
    const uint32_t slice[] = { 20, 21, 22, 40, 41, 42 };
    EXPECT_EQ(CharCliScoreAddSlice(2, 0x12, 6, slice), 3u);
    EXPECT_EQ(Column(1, 1), (std::vector<uint32_t>{ 1, 4, 21 }));
    EXPECT_EQ(Column(4, 0), (std::vector<uint32_t>{ 0, 0, 40 }));
    EXPECT_EQ(Column(3, 0).size(), 2u);
    // A slice sent again replaces its samples and keeps the count.
    EXPECT_EQ(CharCliScoreAddSlice(1, 0x02, 3, slice), 3u);
    EXPECT_EQ(Column(1, 0), (std::vector<uint32_t>{ 0, 20, 20 }));
    EXPECT_TRUE(LogHas(Log(), "CharCliScoreAddSlice (slice 1): 3 slices held"));

    // A team mask of 0 clears the history and sets the slice count.
    CharCliScoreSetAll(5, 0, 0, nullptr);
    cursor = 0;
    EXPECT_EQ(CharCliScoreEnumTeams(&cursor), 0u);
    EXPECT_EQ(CharCliScoreGetSliceCount(), 5u);
    EXPECT_EQ(Log(), "");
}

// The server's counts are bounded: too few or too many numbers, too many
// slices or a slice past the bound are refused without a read past the
// numbers given.
TEST_F(CharCompanionTest, ScoreCountsAreBounded) {
    const uint32_t first[] = { 1, 2, 3, 4, 5, 6 };
    CharCliScoreSetAll(2, 0x02, 6, first);
    // The exact count of numbers each case passes lies in its own array.
    struct Case {
        std::vector<uint32_t> values;
        bool all;
        uint32_t slices, mask;
    } cases[] = {
        { { 1, 2, 3 }, true, 2, 0x02 },                  // too few numbers
        { { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, true, 2, 0x02 },  // too many
        { {}, true, 0x40000000, 0xFFFFFFFF },            // a huge history of no numbers
        { { 1, 2, 3 }, false, CHAR_SCORE_SLICE_LIMIT, 0x02 },
        { { 1, 2 }, false, 2, 0x02 },
    };
    for (const Case& c : cases) {
        if (c.all)
            CharCliScoreSetAll(c.slices, c.mask, (unsigned)c.values.size(), c.values.data());
        else
            EXPECT_EQ(CharCliScoreAddSlice(c.slices, c.mask, (unsigned)c.values.size(), c.values.data()), 2u);
        EXPECT_TRUE(LogHas(Log(), "refused")) << c.slices;
        EXPECT_EQ(Column(1, 0), (std::vector<uint32_t>{ 1, 4 })) << c.slices;
        EXPECT_EQ(CharCliScoreGetSliceCount(), 2u);
    }
}
