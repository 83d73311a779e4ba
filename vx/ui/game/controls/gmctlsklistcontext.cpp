/*
 * Keeps one heap store in which each user has a hash table of group records and a bit array of the
 * attributes that have points. A read finds the group's record or falls back to a computed
 * default, so a record is made only by a toggle or by a state that differs from that default.
 * Attribute feeds run through Track, which compares the agent's points with the bit array and sets
 * the group only when points appear or vanish. Toggling and setting write the record first and
 * broadcast afterwards. The store must be created before any of this has an effect.
 */
#include "vx/ui/game/controls/gmctlsklistcontext.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/mission/mscli.h"
#include "vx/uimsg/uimsg.h"

#include <stddef.h>

namespace {

constexpr uint32_t ATTRIBUTE_GROUP_LAST = CHAR_ATTRIBS - 1;  // group codes 0 to 50 are attributes

// The record is its own hash node through link, so it has to be unlinked before it is deleted.
struct GroupState {
    uint32_t  prefType, sortMethod, groupCode;
    CHashLink link;
    uint32_t  expanded;
};

struct User {
    THashTable<GroupState> groups{offsetof(GroupState, link)};
    TArray<uint32_t>       attribBits;  // bit (a & 31) of word (a >> 5); no trailing zero words

    ~User() { Clear(); }
    // Head gives another record after each unlink, so the loop ends with an empty table. The user
    // can be filled again afterwards, which is what a reset relies on.
    void Clear() {
        while (GroupState* g = groups.Head()) {
            g->link.Unlink();
            delete g;
        }
        attribBits.Free();
    }
};

struct Store {
    User users[SKILL_LIST_USERS];
};

Store* s_context;

// Preference type 5 fails this check too, so callers that accept it must return before they get
// here.
bool KeyValid(uint32_t prefType, uint32_t sortMethod) {
    return ALWAYS_TEXT(prefType < GM_CTL_SKILL_LIST_PREF_TYPES, "prefType < GM_CTL_SKILL_LIST_PREF_TYPES") &&
           ALWAYS_TEXT(sortMethod < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
}

// Different keys may share a hash, so the three words are compared as well.
GroupState* Find(User& user, uint32_t prefType, uint32_t sortMethod, uint32_t groupCode) {
    return user.groups.Find(SkillListContextKeyHash(prefType, sortMethod, groupCode), [&](const GroupState* g) {
        return g->prefType == prefType && g->sortMethod == sortMethod && g->groupCode == groupCode;
    });
}

// A new record starts at the default, so a toggle flips exactly what a reader saw before the
// record existed.
GroupState* FindOrAdd(User& user, uint32_t prefType, uint32_t sortMethod, uint32_t groupCode) {
    if (GroupState* g = Find(user, prefType, sortMethod, groupCode))
        return g;
    GroupState* g = new GroupState;
    g->prefType = prefType, g->sortMethod = sortMethod, g->groupCode = groupCode;
    g->expanded = SkillListContextDefault(prefType, sortMethod, groupCode);
    user.groups.Add(g, SkillListContextKeyHash(prefType, sortMethod, groupCode));
    return g;
}

void Broadcast(uint32_t agent, const GroupState& g) {
    UiMsgBroadcast<UI_MSG_SKILL_LIST_GROUP_EXPANDED>({agent, g.prefType, g.sortMethod, g.groupCode, g.expanded});
}

// Marks whether the agent has points in the attribute; true when that changed.
bool MarkAttribute(User& user, uint32_t attribute, bool has) {
    TArray<uint32_t>& bits = user.attribBits;
    // Attribute 37 lies in word 1 (37 >> 5) at bit 5 (37 & 31). A word past the end of the array
    // reads as no points.
    const unsigned word = attribute >> 5;
    const uint32_t bit = 1u << (attribute & 31);
    const bool had = word < bits.Count() && (bits[word] & bit);
    if (had == has)
        return false;
    if (has) {
        while (bits.Count() <= word)
            bits.Add(0);
        bits[word] |= bit;
    } else {
        bits[word] &= ~bit;
        // Clearing the last bit of word 1 shortens the array to one word, or to none if word 0 is
        // zero as well.
        while (!bits.IsEmpty() && !bits.Last())
            bits.SetCount(bits.Count() - 1);
    }
    return true;
}

// Uses the store without a check, so callers must have made sure it exists. An attribute out of
// range is dropped without a log line.
void Track(unsigned user, uint32_t agent, uint32_t attribute) {
    if (!ALWAYS_TEXT(agent, "currentAgentId") || attribute >= CHAR_ATTRIBS)
        return;
    const CharAttrib* a = CharCliAttribGet(agent, attribute);
    const bool has = a && a->value != 0;
    // A rise from 3 to 5 points changes no bit, so a group the player closed by hand stays closed;
    // a fall to 0 does reach the group.
    if (MarkAttribute(s_context->users[user], attribute, has))
        SkillListContextSetExpanded(user, SKILL_LIST_PREF_TYPE_ATTRIBUTE, SKILL_LIST_SORT_ATTRIBUTE, attribute, has,
                                    agent);
}

}  // namespace

void SkillListContextCreate() {
    if (ALWAYS_TEXT(!s_context, "!s_context"))
        s_context = new Store;
}

void SkillListContextDestroy() {
    delete s_context;
    s_context = nullptr;
}

bool SkillListContextExists() { return s_context != nullptr; }

void SkillListContextReset() {
    if (!s_context)
        return;
    for (User& user : s_context->users)
        user.Clear();
}

// Key (1, 0, 50) gives 0 and (1, 0, 51) gives 1.
uint32_t SkillListContextDefault(uint32_t prefType, uint32_t sortMethod, uint32_t groupCode) {
    return !(prefType == SKILL_LIST_PREF_TYPE_ATTRIBUTE && sortMethod == SKILL_LIST_SORT_ATTRIBUTE &&
             groupCode <= ATTRIBUTE_GROUP_LAST);
}

uint32_t SkillListContextKeyHash(uint32_t prefType, uint32_t sortMethod, uint32_t groupCode) {
    // Word by word, so no padding of a key struct is ever hashed.
    uint32_t hash = HASH_BYTES_SEED;
    hash = HashBytesContinue(hash, &prefType, sizeof(prefType));
    hash = HashBytesContinue(hash, &sortMethod, sizeof(sortMethod));
    return HashBytesContinue(hash, &groupCode, sizeof(groupCode));
}

bool SkillListContextUserOf(uint32_t agent, unsigned* user) {
    if (!agent)
        return false;
    if (agent == CharCliAgentGetControlled()) {
        *user = 0;
        return true;
    }
    // Hero indices come from the server: only those with a user count.
    const CharHeroActive* hero = CharCliHeroGetByAgent(agent);
    // User 0 is taken by the controlled agent, so heroes shift up by one: hero 37 becomes user 38,
    // the last slot, and hero 38 is refused.
    if (!hero || hero->hero >= SKILL_LIST_USERS - 1)
        return false;
    *user = hero->hero + 1;
    return true;
}

uint32_t SkillListContextGetExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupCode) {
    // Has to come before KeyValid, which would assert on preference type 5.
    if (!agent || prefType == GM_CTL_SKILL_LIST_PREF_TYPES)
        return 1;
    unsigned user;
    if (!KeyValid(prefType, sortMethod) || !ALWAYS_TEXT(s_context, "s_context") ||
        !SkillListContextUserOf(agent, &user))
        return 1;
    const GroupState* g = Find(s_context->users[user], prefType, sortMethod, groupCode);
    return g ? g->expanded : SkillListContextDefault(prefType, sortMethod, groupCode);
}

void SkillListContextToggle(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupCode) {
    unsigned user;
    if (!agent || prefType == GM_CTL_SKILL_LIST_PREF_TYPES)
        return;  // always expanded
    if (!KeyValid(prefType, sortMethod) || !ALWAYS_TEXT(s_context, "s_context"))
        return;
    if (!SkillListContextUserOf(agent, &user)) {
        LogMsg(LOG_WARNING, "Skill lists: agent %u is neither the character nor a hero; its groups are not kept", agent);
        return;
    }
    // The first click on an attribute group makes a record holding 0 and turns it to 1.
    GroupState* g = FindOrAdd(s_context->users[user], prefType, sortMethod, groupCode);
    g->expanded = !g->expanded;
    Broadcast(agent, *g);
}

void SkillListContextSetExpanded(unsigned user, uint32_t prefType, uint32_t sortMethod, uint32_t groupCode,
                                 uint32_t state, uint32_t agent) {
    if (prefType == GM_CTL_SKILL_LIST_PREF_TYPES)
        return;
    if (!KeyValid(prefType, sortMethod) || !ALWAYS_TEXT(s_context, "s_context") ||
        !ALWAYS_TEXT(user < SKILL_LIST_USERS, "skillListUser < SkillListContext::SKILL_LIST_USERS"))
        return;
    // Brought to 0 or 1 so that the comparisons with the default and the stored value hold for any
    // nonzero state.
    state = state ? 1 : 0;
    User& u = s_context->users[user];
    GroupState* g = Find(u, prefType, sortMethod, groupCode);
    // An existing record is not skipped here, because it may hold the opposite of the default.
    if (!g && state == SkillListContextDefault(prefType, sortMethod, groupCode))
        return;
    if (!g)
        g = FindOrAdd(u, prefType, sortMethod, groupCode);
    if (g->expanded == state)
        return;
    g->expanded = state;
    // The agent serves only the broadcast; the record was chosen by user.
    Broadcast(agent, *g);
}

void SkillListContextOnAttribute(uint32_t agent, uint32_t attribute) {
    unsigned user;
    if (s_context && SkillListContextUserOf(agent, &user))
        Track(user, agent, attribute);
}

void SkillListContextRefreshAgent(uint32_t agent) {
    unsigned user;
    if (!ALWAYS_TEXT(s_context, "s_context"))
        return;
    if (!SkillListContextUserOf(agent, &user)) {
        LogMsg(LOG_WARNING, "Skill lists: agent %u is neither the character nor a hero; its attributes are not tracked",
               agent);
        return;
    }
    // The test decrements after reading, so the body sees 50 down to 0.
    for (uint32_t attribute = CHAR_ATTRIBS; attribute--;)
        Track(user, agent, attribute);
}

void SkillListContextRefresh() {
    if (const uint32_t controlled = CharCliAgentGetControlled())
        SkillListContextRefreshAgent(controlled);
    unsigned cursor = 0;
    while (const CharHeroActive* hero = CharCliHeroEnum(&cursor))
        SkillListContextRefreshAgent(hero->agent);
}

void SkillListContextOnPlayerAgent(const SkillListPlayerAgent& record) {
    if (record.playerId == MissionCliGetPlayerId())
        SkillListContextRefreshAgent(record.agent);
}

unsigned SkillListContextGetRecordCount(unsigned user) {
    return s_context && user < SKILL_LIST_USERS ? s_context->users[user].groups.CountNodes() : 0;
}
