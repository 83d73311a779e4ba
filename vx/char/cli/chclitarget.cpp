// How a character stands to the player (its allegiance) and whether it is a
// valid target of a skill's target type; the agent view colours characters
// and the skill bar greys out targets by these.
#include "vx/char/cli/chclictx.h"

#include "base/rtl/log.h"

using namespace ICharCli;

namespace {

constexpr uint32_t TEAM_ANIMAL = 0x616E696D;    // "anim"
constexpr uint32_t TEAM_NEUTRAL_C = 0x6E6F6E63; // "nonc"
constexpr uint32_t TEAM_NEUTRAL_N = 0x6E6F6E6E; // "nonn"
constexpr uint32_t CHAR_STATUS_CORPSE_KEPT = 0x04;

// Bits of the CHAR_INFO_FLAGS word in a character's class data.
enum : uint32_t {
    CLASS_FLAG_NO_CORPSE = 0x08,
    CLASS_FLAG_ALLY_A    = 0x10,
    CLASS_FLAG_ALLY_B    = 0x20,
    CLASS_FLAG_SPIRIT    = 0x100,
    CLASS_FLAG_NEUTRAL   = 0x200,
    CLASS_FLAG_MINION    = 0x4000,
};

uint32_t Allegiance(const CCharAgent* object, AgentId agent) {
    uint32_t token = AgentGetTeamToken(agent);
    // A foreign team token decides alone, before any class flag is read: a spirit of another team
    // is hostile, not a team spirit.
    if (token != Ctx()->playerTeamToken) {
        if (token == TEAM_ANIMAL)
            return CHAR_ALLEGIANCE_ANIMAL;
        if (token == TEAM_NEUTRAL_C || token == TEAM_NEUTRAL_N)
            return CHAR_ALLEGIANCE_NEUTRAL;
        return CHAR_ALLEGIANCE_HOSTILE;
    }
    // Players are settled here, before the class data is looked up for the others.
    if ((object->classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE)
        return CHAR_ALLEGIANCE_TEAM;
    uint32_t flags = CharCliClassGetData(object->classWord)[CHAR_INFO_FLAGS];
    // The order of these tests ranks the flags: 0x110 has an ally bit and a spirit bit and gives
    // team, 0x300 has neutral and spirit and gives neutral.
    if (flags & (CLASS_FLAG_ALLY_A | CLASS_FLAG_ALLY_B))
        return CHAR_ALLEGIANCE_TEAM;
    if (flags & CLASS_FLAG_NEUTRAL)
        return CHAR_ALLEGIANCE_NEUTRAL;
    if (flags & CLASS_FLAG_SPIRIT)
        return CHAR_ALLEGIANCE_TEAM_SPIRIT;
    // The remainder on the player's team lands here, whether or not CLASS_FLAG_MINION is set.
    return CHAR_ALLEGIANCE_TEAM_MINION;
}

// The definition is compared before the cast, because AgentGetObject hands back an untyped pointer
// that may belong to another kind of agent.
CCharAgent* CharacterOrNull(AgentId agent) {
    AgentDef def = 0;
    void* object = nullptr;
    return AgentGetObject(agent, &def, &object) && def == VX_AGENTDEF_CHAR ? (CCharAgent*)object : nullptr;
}

bool PartyMember(const CCharAgent* target, AgentId agent) {
    const CharCliLinks& links = LinksGet<CharCliLinks>();
    // A player is looked up by the index within its class word, any other character by its agent
    // id.
    if ((target->classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE)
        return links.partyFindMemberByPlayer(target->classWord & CHAR_CLASS_INDEX_MASK);
    return links.partyFindMemberByAgent(agent);
}

}  // namespace

uint32_t CharCliAgentGetAllegiance(AgentId agent) {
    DisplayRecordGrow(agent, "CharCliAgentGetAllegiance");
    CCharAgent* object = CharAgentGet(agent);
    // An agent without a character object counts as hostile.
    return object ? Allegiance(object, agent) : CHAR_ALLEGIANCE_HOSTILE;
}

uint32_t CharCliAllegianceIsFriendly(uint32_t allegiance) {
    // Depends on the numeric order of the allegiance constants: one added between team and neutral
    // becomes friendly.
    return allegiance != CHAR_ALLEGIANCE_HOSTILE && allegiance >= CHAR_ALLEGIANCE_TEAM &&
           allegiance <= CHAR_ALLEGIANCE_NEUTRAL;
}

// Gathers the facts about the target once, then each target type combines them. Type 3 accepts the
// player's own character, while type 4 is the same test without it.
uint32_t CharCliTargetIsValid(uint32_t targetType, AgentId targetAgent) {
    ASSERT(targetAgent);
    CCharAgent* target = CharacterOrNull(targetAgent);
    if (!target)
        return 0;
    // Windows ask while the world loads: no controlled character, no target.
    AgentId controlledAgent = CharCliAgentGetControlled();
    if (!controlledAgent || !CharacterOrNull(controlledAgent))
        return 0;
    const uint32_t allegiance = Allegiance(target, targetAgent);
    const bool friendly = CharCliAllegianceIsFriendly(allegiance);
    const uint32_t status = CharCliAgentGetServerFlags(targetAgent);
    const bool dead = status & CHAR_SERVER_FLAG_DEAD;
    const bool alive = !dead;
    const bool self = targetAgent == controlledAgent;
    const bool player = (target->classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
    const uint32_t flags = CharCliClassGetData(target->classWord)[CHAR_INFO_FLAGS];
    switch (targetType) {
        case 0: return alive && self;
        case 1: return alive;
        case 2: return alive && !self;
        case 3: return friendly && alive;
        case 4: return friendly && alive && !self;
        case 5:
        // Takes whatever is not friendly, so this is wider than a test for the hostile allegiance.
        case 16: return !friendly && alive;
        // Needs a dead party member other than the controlled character; type 15 accepts any dead
        // friendly one.
        case 6: return dead && !self && PartyMember(target, targetAgent);
        case 7: return dead && LinksGet<CharCliLinks>().petGetOwner(targetAgent) == controlledAgent;
        case 8:
        case 10: return 0;
        // Reads the class flag and not the allegiance, so a character of another team passes too
        // if its class has the flag.
        case 9: return alive && (flags & CLASS_FLAG_NEUTRAL);
        // Defined for dead targets; a living one is refused.
        case 11: return dead && !(status & CHAR_STATUS_CORPSE_KEPT) && !(flags & CLASS_FLAG_NO_CORPSE);
        case 12: return alive && player;
        case 13: return alive && player && !self;
        case 14: return friendly && alive && (flags & CLASS_FLAG_SPIRIT);
        case 15: return friendly && dead && !self;
        case 18: return friendly && alive && (flags & CLASS_FLAG_MINION);
        // Unlike type 18, this takes minions of any allegiance.
        case 19: return alive && (flags & CLASS_FLAG_MINION);
        // Type 17 has no case and ends here with the unknown numbers: it asserts, then refuses the
        // target.
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'targetType'");
            return 0;
    }
}
