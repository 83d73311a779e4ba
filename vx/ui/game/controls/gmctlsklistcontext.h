// The skill lists' memory of open groups: for the controlled character and
// each hero, which groups of a skill list are expanded, under the key
// {preference type, sort method, group code}, so every list of the same
// agent, preference type and sort method opens the same groups, also after
// its window was closed.  With the attribute grouping (preference type 1,
// sort method 0) an attribute's group opens by itself when the agent first
// has points in it and closes when they are gone; a click on its header
// overrides that until the points change again.
//
// One store lives with the UI context (SkillListContextCreate at its
// creation, Reset on a district change, Destroy at its end).  It holds 39
// users: the controlled agent (user 0) and heroes 0 to 37 (users 1 to 38).
// An agent that is neither reads every group as expanded and is never
// stored; every change broadcasts UI_MSG_SKILL_LIST_GROUP_EXPANDED.
#pragma once

#include <stdint.h>

constexpr unsigned SKILL_LIST_USERS = 39;
constexpr uint32_t GM_CTL_SKILL_LIST_PREF_TYPES = 5;  // type 5: no preference, always expanded
constexpr uint32_t SKILL_LIST_SORT_METHODS = 8;
constexpr uint32_t SKILL_LIST_PREF_TYPE_ATTRIBUTE = 1;
constexpr uint32_t SKILL_LIST_SORT_ATTRIBUTE = 0;

void SkillListContextCreate();   // asserts "!s_context"
void SkillListContextDestroy();  // nothing without a store
void SkillListContextReset();    // every user's groups and attribute marks go
bool SkillListContextExists();

// 1 expanded, 0 collapsed.  Agent 0 and preference type 5 read 1.
uint32_t SkillListContextGetExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupCode);
void SkillListContextToggle(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupCode);
// A user's group takes state; nothing is stored while it equals the default.
void SkillListContextSetExpanded(unsigned user, uint32_t prefType, uint32_t sortMethod, uint32_t groupCode,
                                 uint32_t state, uint32_t agent);
// The game view's feeds: an agent's attribute changed (other agents are
// ignored); every attribute of an agent, of every user; the player's agent
// announced {agent, player id}.
void SkillListContextOnAttribute(uint32_t agent, uint32_t attribute);
void SkillListContextRefreshAgent(uint32_t agent);
void SkillListContextRefresh();
struct SkillListPlayerAgent {
    uint32_t agent;
    uint32_t playerId;
};
void SkillListContextOnPlayerAgent(const SkillListPlayerAgent& record);

// The default of a key without a record: attribute groups (type 1, sort 0,
// code up to 50) collapsed, every other group expanded.
uint32_t SkillListContextDefault(uint32_t prefType, uint32_t sortMethod, uint32_t groupCode);
// The key's hash: the runtime's byte hash over the three words in turn.
uint32_t SkillListContextKeyHash(uint32_t prefType, uint32_t sortMethod, uint32_t groupCode);
// The user of an agent; false for an agent that is neither the controlled
// character nor a hero of index below 38.
bool SkillListContextUserOf(uint32_t agent, unsigned* user);
// Records a user holds (tests); 0 without a store.
unsigned SkillListContextGetRecordCount(unsigned user);
