// Skills: the learned skills with their copies, the skill bars of the
// controlled character and its heroes (the player's edits predicted and
// sent), their recharge and adrenaline, and the skill uses of other agents
// in progress.  Everything follows the server's messages; skill ids, hot
// keys, copies and times from the server are checked here, a refusal is
// logged and changes nothing.
#include "vx/char/cli/charmsg.h"
#include "vx/char/cli/chclictx.h"

#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/const/tool/constcomposite.h"
#include "vx/mission/mscli.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/time.h"

#include <algorithm>
#include <cmath>

using namespace ICharCli;

namespace {

constexpr uint32_t ADRENALINE_STRIKE = 25;    // what spending one skill takes from the others
constexpr uint32_t PENDING_COPY_LIMIT = 0x10000;  // a pending key keeps the copy in 16 bits

// Skill 0 stands for an empty hot key and is not a skill. Passing this test also means that the id
// may be used as an index into the skill table.
bool SkillValid(uint32_t skill, const char* operation) {
    if (skill && skill < CONST_SKILLS)
        return true;
    LogMsg(LOG_WARNING, "%s: skill %u refused", operation, skill);
    return false;
}

// A skill a hot key may hold: one of the table or none.
bool HotKeySkillValid(uint32_t skill, const char* operation) { return !skill || SkillValid(skill, operation); }

bool HotKeyValid(unsigned hotKey, const char* operation) {
    if (hotKey < CHAR_SKILL_HOTKEYS)
        return true;
    LogMsg(LOG_WARNING, "%s: hot key %u refused", operation, hotKey);
    return false;
}

bool GameMap() { return LinksGet<CharCliLinks>().missionGetMap() == MISSION_MAP_GAME; }

// The player's bar may be edited in outposts, or anywhere by a synthetic client.
bool BarEditable() {
    return LinksGet<CharCliLinks>().missionGetMap() == MISSION_MAP_OUTPOST || (Ctx()->clientFlags & CHAR_CLIENT_FLAG_SYNTH);
}

CharSkillState& Skills() { return Ctx()->skills; }

// The table is kept sorted by agent. The pointer leads into the table's storage, so it must not be
// kept across an insertion or a removal.
CharHotKeyState* StateFind(AgentId agent) { return Skills().hotKeys.SortedFind(agent); }

// The first hot key holding exactly this copy of the skill, null when none.
CharSkillHotKey* HotKeyFind(CharHotKeyState* state, uint32_t skill, uint32_t copy, unsigned* index = nullptr) {
    for (unsigned n = 0; n < CHAR_SKILL_HOTKEYS; ++n) {
        CharSkillHotKey& key = state->hotKey[n];
        // The test of skill itself keeps a search for skill 0 from matching an empty key, whose
        // skill and copy are both 0.
        if (key.skill == skill && key.copy == copy && skill) {
            if (index)
                *index = n;
            return &key;
        }
    }
    return nullptr;
}

// Resets the whole key first, so recharge and adrenaline of the skill that was there do not pass
// to the new one.
void HotKeyFill(CharSkillHotKey* key, uint32_t skill, uint32_t copy) {
    *key = CharSkillHotKey{};
    key->skill = skill;
    key->copy = copy;
}

// The default hot key is one past the last index and stands for the whole bar; the edits that
// touch several keys use it.
void HotKeyChanged(AgentId agent, unsigned hotKey = CHAR_SKILL_HOTKEYS, uint32_t skill = 0, uint32_t copy = 0) {
    UiMsgSkillHotKey payload = { agent, hotKey, skill, copy };
    UiMsgBroadcast<UI_MSG_SKILL_HOTKEY_CHANGED>(&payload);
}

void AdrenalineChanged(AgentId agent) {
    UiMsgAgent payload = { agent };
    UiMsgBroadcast<UI_MSG_SKILL_ADRENALINE_CHANGED>(&payload);
}

void RechargeChanged(AgentId agent, uint32_t skill, uint32_t copy, float total, float left) {
    UiMsgSkillRecharge payload = { agent, skill, copy, total, left };
    UiMsgBroadcast<UI_MSG_SKILL_RECHARGE_CHANGED>(&payload);
}

void CopyRemoved(uint32_t skill, uint32_t copy) {
    UiMsgSkillCopy payload = { skill, copy };
    UiMsgBroadcast<UI_MSG_SKILL_COPY_REMOVED>(&payload);
}

void PreloadOnGameMap(uint32_t skill) {
    if (skill && GameMap())
        CharCliSkillPreload(skill);
}

// The deadline `ms` from now.  0 (ready) and CHAR_SKILL_RECHARGE_DISABLED are
// taken: a deadline that lands on one moves past it.
uint32_t Deadline(uint32_t ms) {
    // The cap bounds how far ahead a deadline can lie, because CharCliSkillbarGetRecharge reads it
    // back as a signed difference, which holds only for spans below 2^31 ms. The step below is a
    // loop because leaving one reserved value could land on the other.
    uint32_t end = TimeGetMs() + std::min(ms, CHAR_SKILL_RECHARGE_MS_MAX);
    while (end == 0 || end == CHAR_SKILL_RECHARGE_DISABLED)
        ++end;
    return end;
}

// Adrenaline gone with a use or a disabling; the windows hear of it when
// they showed some.
void AdrenalineDrop(AgentId agent, CharSkillHotKey* key) {
    // Read before the fields are cleared, since it decides whether there is anything to tell the
    // windows.
    bool shown = key->adrenalineShown != 0;
    key->adrenaline = 0;
    key->adrenalineShown = 0;
    if (shown)
        AdrenalineChanged(agent);
}

// The shown adrenaline of the first waiting agent catches up with its
// value, once the agent view has played the visual effects queued before
// the gain.  After a reset of the context the queue is empty: nothing to do.
void AdrenalineCatchUp() {
    // CharCliSkillAdrenalineGain adds one entry and registers one call for each gain, so each call
    // takes exactly one entry, oldest first. It shows the value of this moment: after two gains
    // queued together the first call already shows both, and the second repeats it.
    TArray<AgentId>& updates = Skills().adrenalineUpdates;
    if (!updates.Count())
        return;
    AgentId agent = updates[0];
    // Removed before the bar is looked up, so an agent whose bar is gone does not block those
    // waiting behind it.
    updates.RemoveAt(0);
    CharHotKeyState* state = StateFind(agent);
    if (!state)
        return;
    for (CharSkillHotKey& key : state->hotKey)
        key.adrenalineShown = key.adrenaline;
    AdrenalineChanged(agent);
}

// The counts are sorted by skill, and insertAt receives the entry's place or the place where a new
// one keeps the order. A learned skill without an entry has one copy.
CharSkillCount* CountFind(uint32_t skill, unsigned* insertAt = nullptr) {
    return Skills().counts.SortedFind(skill, insertAt);
}

void CountRemove(uint32_t skill) {
    unsigned at = 0;
    if (CountFind(skill, &at))
        Skills().counts.RemoveAt(at);
}

void CountSet(uint32_t skill, uint32_t copies) {
    unsigned at = 0;
    if (CharSkillCount* entry = CountFind(skill, &at))
        entry->copies = copies;
    else
        Skills().counts.Insert(at, CharSkillCount{ skill, copies });
}

bool CopiesValid(uint32_t skill, uint32_t copies, const char* operation) {
    if (copies <= CHAR_SKILL_COPIES_LIMIT)
        return true;
    LogMsg(LOG_WARNING, "%s: skill %u with %u copies refused (limit %u)", operation, skill, copies,
           CHAR_SKILL_COPIES_LIMIT);
    return false;
}

// Getters take agent 0 only from a synthetic client; a hot key beyond the
// bar is logged.  An agent without a bar answers null quietly: the agent
// view asks about every agent it shows.
const CharHotKeyState* GetterState(AgentId agent, unsigned hotKey) {
    if (!agent && !(Ctx()->clientFlags & CHAR_CLIENT_FLAG_SYNTH)) {
        LogMsg(LOG_WARNING, "Skill bar getter: agent 0 outside a synthetic client");
        return nullptr;
    }
    return HotKeyValid(hotKey, "Skill bar getter") ? StateFind(agent) : nullptr;
}

// The bar of a window's request: a hot key beyond the bar is logged, no
// state no request.
CharHotKeyState* RequestState(AgentId agent, unsigned hotKey) {
    return HotKeyValid(hotKey, "Skill bar request") ? StateFind(agent) : nullptr;
}

// The skill sits in the high 16 bits and the copy in the low 16: skill 5 copy 2 gives 0x50002.
// Both must be below 0x10000, or keys collide: skill 4 with copy 0x10000 would give 0x50000, the
// key of skill 5 copy 0.
uint32_t PendingKey(uint32_t skill, uint32_t copy) { return skill << 16 | copy; }

}  // namespace

// ---- The learned skills ----------------------------------------------------------------

int CharCliSkillFind(uint32_t chapter, uint32_t profession, uint32_t* cursor, uint32_t* skill) {
    ASSERT(cursor && skill);
    // A cursor at or past the end stays there (no wrap back to skill 0).
    uint32_t id = *cursor < CONST_SKILLS ? *cursor : CONST_SKILLS - 1;
    // The cursor holds the last hit, so the increment comes first: after a hit at 12 the search
    // goes on at 13. Starting from 0 therefore never returns skill 0.
    while (++id < CONST_SKILLS) {
        const SkillData* row = ConstSkillGet(id);
        if (row->availability == 1 && row->chapter == chapter && row->profession == profession) {
            *cursor = *skill = id;
            return 1;
        }
    }
    *cursor = *skill = CONST_SKILLS;
    return 0;
}

// Walks the learned bits in rising order of skill. Unlike in CharCliSkillFind, the cursor holds
// the next skill to look at, not the last one found, and it stays unchanged when the walk ends.
int CharCliSkillEnum(unsigned* cursor, uint32_t* skill, uint32_t* copies) {
    ASSERT(cursor && skill && copies);
    *skill = 0;
    *copies = 0;
    // The server's bits may name skill 0 or ids past the table: not skills.
    int found = Skills().learnedBits.FindSet(std::max(*cursor, 1u));
    if (found < 0 || (unsigned)found >= CONST_SKILLS)
        return 0;
    *skill = (uint32_t)found;
    *copies = CharCliSkillGetCopies(*skill);
    ASSERT_TEXT(*skill, "*skill");
    // Holds because no entry is ever stored with zero copies, and a learned skill without an entry
    // counts as one.
    ASSERT_TEXT(*copies, "*copies");
    *cursor = *skill + 1;
    return 1;
}

uint32_t CharCliSkillGetCopies(uint32_t skill) {
    // The bit decides before the count is looked at, so an entry left for a skill that is no
    // longer learned has no effect.
    if (!skill || skill >= CONST_SKILLS || !Skills().learnedBits.Test(skill))
        return 0;
    const CharSkillCount* entry = CountFind(skill);
    return entry ? entry->copies : 1;
}

// Reads the table row without checking the id, so the caller has to pass one below CONST_SKILLS.
void CharCliSkillPreload(uint32_t skill) {
    const SkillData* row = ConstSkillGet(skill);
    for (uint32_t effect : row->effects) {
        // The effect id is an index into the effect table, so a value past its end is skipped
        // before the lookup.
        if (effect >= CONST_EFFECTS)
            continue;
        uint32_t file = ConstEffectGet(effect)->file;
        if (file)
            LinksGet<CharCliLinks>().modelPreload(file);
    }
}

// SetBytes takes a length in bytes, hence the four per word.
void CharCliSkillSetBits2(unsigned words, const uint32_t* bits) { Skills().bits2.SetBytes(bits, words * 4); }

uint32_t ICharCli::SkillIsUnlocked(uint32_t skill) { return Skills().bits2.Test(skill); }

// Replaces all the bits at once and leaves the counts alone; CharCliSkillGetCopies combines the
// two when asked.
void CharCliSkillSetLearnedBits(unsigned words, const uint32_t* bits) {
    Skills().learnedBits.SetBytes(bits, words * 4);
    UiMsgBroadcast<UI_MSG_SKILL_LEARNED_BITS_CHANGED>();
}

void CharCliSkillInventoryAdd(uint32_t skill, uint32_t copies) {
    const char* op = "CharCliSkillInventoryAdd";
    if (!SkillValid(skill, op) || !CopiesValid(skill, copies, op))
        return;
    // Besides having no meaning as an addition, zero would wrap the copies - 1 sent below.
    if (!copies) {
        LogMsg(LOG_WARNING, "%s: skill %u without copies refused", op, skill);
        return;
    }
    Skills().learnedBits.Set(skill);
    // copies is the new total and overwrites the old one, it is not added to it. The message then
    // names the highest copy: with 3 copies that is copy 2, since copies count from 0.
    CountSet(skill, copies);
    UiMsgSkillInventory payload = { skill, copies - 1, -1 };
    UiMsgBroadcast<UI_MSG_SKILL_INVENTORY_CHANGED>(&payload);
}

void CharCliSkillInventorySetCount(uint32_t skill, uint32_t count) {
    const char* op = "CharCliSkillInventorySetCount";
    if (!SkillValid(skill, op) || !CopiesValid(skill, count, op))
        return;
    // The bit tells whether the skill is learned, the entry only how many copies beyond the plain
    // case: 0 clears the bit and drops the entry, 1 sets the bit without an entry, 2 or more sets
    // both. Nothing is broadcast from here.
    if (count)
        Skills().learnedBits.Set(skill);
    else
        Skills().learnedBits.Clear(skill);
    if (count > 1)
        CountSet(skill, count);
    else
        CountRemove(skill);
}

void CharCliSkillInventoryRemove(uint32_t skill) {
    if (!SkillValid(skill, "CharCliSkillInventoryRemove"))
        return;
    Skills().learnedBits.Clear(skill);
    // The value for a skill that has no entry in the counts. With an entry of 3, the removals sent
    // below are for copies 2, 1 and 0.
    uint32_t copies = 1;
    unsigned at = 0;
    if (CharSkillCount* entry = CountFind(skill, &at)) {
        // Read before RemoveAt, because entry points into the array that is about to shift.
        copies = entry->copies;
        Skills().counts.RemoveAt(at);
    }
    // Highest copy first: the windows drop them from the end.
    for (uint32_t copy = copies; copy-- > 0;)
        CopyRemoved(skill, copy);
}

// Turns one copy of the source skill into the target skill, in the inventory first and then on the
// bar of the controlled character.
void CharCliSkillInventoryReplace(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy) {
    const char* op = "CharCliSkillInventoryReplace";
    if (!SkillValid(targetSkill, op) || !SkillValid(sourceSkill, op))
        return;
    // The server's own view must match ours; a mismatch would corrupt the
    // counts, and asserting on it would stop the client.
    uint32_t copies = CharCliSkillGetCopies(sourceSkill);
    // A source that is not learned has 0 copies, so this refuses every sourceCopy for it. All
    // checks come before the first change, so a refusal leaves bits, counts and bar untouched.
    if (targetSkill == sourceSkill || CountFind(targetSkill) || sourceCopy >= copies) {
        LogMsg(LOG_WARNING, "%s: skill %u copy %u (of %u) to skill %u refused", op, sourceSkill, sourceCopy, copies,
               targetSkill);
        return;
    }
    Skills().learnedBits.Set(targetSkill);
    UiMsgSkillInventory payload = { targetSkill, 0, -1 };
    UiMsgBroadcast<UI_MSG_SKILL_INVENTORY_CHANGED>(&payload);

    unsigned at = 0;
    CharSkillCount* entry = CountFind(sourceSkill, &at);
    // With 3 copies the source keeps 2. With one copy, stored or implied, it is no longer learned,
    // so its entry goes together with its bit.
    if (entry && entry->copies >= 2) {
        --entry->copies;
    } else {
        if (entry)
            Skills().counts.RemoveAt(at);
        Skills().learnedBits.Clear(sourceSkill);
    }
    CopyRemoved(sourceSkill, sourceCopy);
    // The bar needs the same renumbering as the inventory: the key with the lost copy takes the
    // target skill and higher copies move down by one.
    CharCliSkillbarReplaceSkill(CharCliAgentGetControlled(), targetSkill, sourceSkill, sourceCopy);
}

// ---- The player's edits of a bar -------------------------------------------------------------

void CharCliSkillbarSet(AgentId agent, unsigned hotKey, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = RequestState(agent, hotKey);
    if (!state || !BarEditable() || !HotKeySkillValid(skill, "CharCliSkillbarSet"))
        return;
    // The change below is made at once, without waiting for an answer; CharCliSkillbarSetHotKey is
    // the path by which the server sets a key.
    CharMsgSend90(agent, hotKey, skill, copy);
    HotKeyFill(&state->hotKey[hotKey], skill, copy);
    // The disabled bit belongs to the place on the bar, not to the key, so HotKeyFill does not
    // clear it and a new skill would inherit it.
    state->disabled &= ~(1u << hotKey);
    HotKeyChanged(agent, hotKey, skill, copy);
}

void CharCliSkillbarLoad(AgentId agent, unsigned count, const uint32_t* skills) {
    ASSERT(skills || !count);
    CharHotKeyState* state = StateFind(agent);
    if (!state || !BarEditable())
        return;
    // Cut before anything is checked or sent, so entries past the bar are ignored and the message
    // never carries more keys than the bar has.
    count = std::min(count, CHAR_SKILL_HOTKEYS);
    // The list may come from a template file: a skill outside the table
    // refuses the whole bar.
    for (unsigned n = 0; n < count; ++n) {
        if (!HotKeySkillValid(skills[n], "CharCliSkillbarLoad"))
            return;
    }
    CharMsgSend91(agent, count, skills);
    for (unsigned n = 0; n < CHAR_SKILL_HOTKEYS; ++n) {
        CharSkillHotKey& key = state->hotKey[n];
        key = CharSkillHotKey{};
        // The copy is the number of times the same skill stands earlier in the list: 7, 9, 7 gives
        // copies 0, 0 and 1. Keys past the end of the list stay empty, since a load replaces the
        // whole bar.
        if (n < count)
            HotKeyFill(&key, skills[n], (uint32_t)std::count(skills, skills + n, skills[n]));
    }
    state->disabled = 0;
    HotKeyChanged(agent);
}

void CharCliSkillbarSwap(AgentId agent, unsigned hotKey1, unsigned hotKey2) {
    // Both hot keys have to pass the check before either is used as an index; RequestState covers
    // the first one.
    CharHotKeyState* state = HotKeyValid(hotKey2, "CharCliSkillbarSwap") ? RequestState(agent, hotKey1) : nullptr;
    if (!state)
        return;
    CharSkillHotKey& key1 = state->hotKey[hotKey1];
    CharSkillHotKey& key2 = state->hotKey[hotKey2];
    // The messages name skills as they stand before the swap, so they go out first. Two filled
    // keys are exchanged with 92, a single filled one is moved to the other place with 93, and two
    // empty ones send nothing.
    if (key1.skill && key2.skill)
        CharMsgSend92(agent, key1.skill, key1.copy, key2.skill, key2.copy);
    else if (key1.skill)
        CharMsgSend93(agent, key1.skill, key1.copy, hotKey2);
    else if (key2.skill)
        CharMsgSend93(agent, key2.skill, key2.copy, hotKey1);
    std::swap(key1, key2);
    // Recharge and adrenaline move inside the keys, but the disabled bits are held per place and
    // have to be moved separately. Swapping keys 0 and 2 with mask 001 binary gives bit1 = 1 and
    // bit2 = 0, so the mask becomes 100.
    uint32_t bit1 = state->disabled >> hotKey1 & 1;
    uint32_t bit2 = state->disabled >> hotKey2 & 1;
    state->disabled &= ~(1u << hotKey1 | 1u << hotKey2);
    state->disabled |= bit1 << hotKey2 | bit2 << hotKey1;
    HotKeyChanged(agent);
}

void CharCliSkillbarUse(AgentId agent, unsigned hotKey, AgentId target) {
    CharHotKeyState* state = RequestState(agent, hotKey);
    if (!state || !GameMap())
        return;
    const CharSkillHotKey& key = state->hotKey[hotKey];
    // The request names skill and copy, not the place on the bar. No state changes here: recharge
    // and adrenaline follow in calls of their own.
    CharMsgSend26(agent, key.skill, key.copy, target);
}

void CharCliSkillbarCancel(AgentId agent, unsigned hotKey) {
    CharHotKeyState* state = RequestState(agent, hotKey);
    if (!state || !GameMap())
        return;
    const CharSkillHotKey& key = state->hotKey[hotKey];
    CharMsgSend27(agent, key.skill, key.copy);
}

// ---- Getters ---------------------------------------------------------------------------------

const CharSkillHotKey* CharCliSkillbarGetHotKey(AgentId agent, unsigned hotKey) {
    const CharHotKeyState* state = GetterState(agent, hotKey);
    return state ? &state->hotKey[hotKey] : nullptr;
}

void CharCliSkillbarGetSlot(AgentId agent, unsigned hotKey, uint32_t* skill, uint32_t* copy) {
    ASSERT(skill && copy);
    // No bar and an empty key give the same answer here, 0 and 0; a caller that must tell them
    // apart needs CharCliSkillbarGetHotKey.
    const CharSkillHotKey* key = CharCliSkillbarGetHotKey(agent, hotKey);
    *skill = key ? key->skill : 0;
    *copy = key ? key->copy : 0;
}

bool CharCliSkillbarIsDisabled(AgentId agent, unsigned hotKey) {
    const CharHotKeyState* state = GetterState(agent, hotKey);
    return state && (state->disabled >> hotKey & 1);
}

bool CharCliSkillbarIsPending(AgentId agent, unsigned hotKey) {
    const CharHotKeyState* state = GetterState(agent, hotKey);
    if (!state)
        return false;
    const CharSkillHotKey& key = state->hotKey[hotKey];
    // A copy of 0x10000 or more would spill into the skill's half of the key and match some other
    // skill, so it is never looked up.
    return key.copy < PENDING_COPY_LIMIT && state->pending.SortedFind(PendingKey(key.skill, key.copy));
}

bool CharCliSkillbarIsActive(AgentId agent, unsigned hotKey) {
    const CharHotKeyState* state = GetterState(agent, hotKey);
    return state && state->activeHotKey == hotKey;
}

// Answers 0 for a ready skill, CHAR_SKILL_RECHARGE_MS_DISABLED for a disabled one, and otherwise
// the milliseconds left, at least 1.
uint32_t CharCliSkillbarGetRecharge(AgentId agent, unsigned hotKey) {
    const CharSkillHotKey* key = CharCliSkillbarGetHotKey(agent, hotKey);
    if (!key || !key->rechargeEnd)
        return 0;
    if (key->rechargeEnd == CHAR_SKILL_RECHARGE_DISABLED)
        return CHAR_SKILL_RECHARGE_MS_DISABLED;
    // A difference, not a comparison: the clock wraps after 49.7 days.
    int32_t left = (int32_t)(key->rechargeEnd - TimeGetMs());
    // With a deadline of 0x10 and the clock at 0xFFFFFFF0 the difference is 0x20, so 32 ms are
    // left although the deadline is the smaller number. A deadline that has passed still answers
    // 1, because a skill is ready only once its rechargeEnd is set to 0.
    return left > 0 ? (uint32_t)left : 1;
}

// ---- The server's changes of a bar -------------------------------------------------------------

void CharCliSkillbarSetDisabled(AgentId agent, unsigned hotKey, uint32_t flag) {
    CharHotKeyState* state = StateFind(agent);
    if (!state || !HotKeyValid(hotKey, "CharCliSkillbarSetDisabled"))
        return;
    // Reduced to 0 or 1, so the windows get a plain flag whatever nonzero value came in.
    flag = flag != 0;
    if (flag)
        state->disabled |= 1u << hotKey;
    else
        state->disabled &= ~(1u << hotKey);
    UiMsgHotKeyDisabled payload = { agent, hotKey, flag };
    UiMsgBroadcast<UI_MSG_SKILL_HOTKEY_DISABLED>(&payload);
}

void CharCliSkillbarSetDisabledMask(AgentId agent, uint32_t mask) {
    CharHotKeyState* state = StateFind(agent);
    if (!state)
        return;
    // Bits beyond the bar are dropped, which keeps the comparison below to places that exist.
    mask &= (1u << CHAR_SKILL_HOTKEYS) - 1;
    // Only the places that differ are announced: from 0101 to 0110 binary the difference is 0011,
    // so keys 0 and 1 are sent and key 2 is not. The new mask is stored before the loop, so a
    // window that asks during a message sees the final state.
    uint32_t changed = state->disabled ^ mask;
    state->disabled = mask;
    for (unsigned n = 0; n < CHAR_SKILL_HOTKEYS; ++n) {
        if (changed >> n & 1) {
            UiMsgHotKeyDisabled payload = { agent, n, mask >> n & 1 };
            UiMsgBroadcast<UI_MSG_SKILL_HOTKEY_DISABLED>(&payload);
        }
    }
}

void CharCliSkillbarSetActive(AgentId agent, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = StateFind(agent);
    unsigned n = 0;
    // Skills that are not on the bar and a key that is already active are ignored, so the windows
    // get no repeated message.
    if (!state || !HotKeyFind(state, skill, copy, &n) || state->activeHotKey == n)
        return;
    if (state->activeHotKey != CHAR_SKILL_HOTKEY_NONE) {
        const CharSkillHotKey& old = state->hotKey[state->activeHotKey];
        // The key that was active is reported off before the new one is reported on, so the
        // windows do not hear of two active keys at once.
        UiMsgSkillState left = { agent, old.skill, old.copy, 0 };
        UiMsgBroadcast<UI_MSG_SKILL_ACTIVE_CHANGED>(&left);
    }
    state->activeHotKey = n;
    UiMsgSkillState now = { agent, skill, copy, 1 };
    UiMsgBroadcast<UI_MSG_SKILL_ACTIVE_CHANGED>(&now);
}

void CharCliSkillbarClearActive(AgentId agent) {
    CharHotKeyState* state = StateFind(agent);
    if (!state || state->activeHotKey == CHAR_SKILL_HOTKEY_NONE)
        return;
    // The key has to be looked up before activeHotKey is reset, since that index is the only
    // record of which one it was.
    const CharSkillHotKey& old = state->hotKey[state->activeHotKey];
    state->activeHotKey = CHAR_SKILL_HOTKEY_NONE;
    UiMsgSkillState left = { agent, old.skill, old.copy, 0 };
    UiMsgBroadcast<UI_MSG_SKILL_ACTIVE_CHANGED>(&left);
}

void CharCliSkillbarSetHotKey(AgentId agent, unsigned hotKey, uint32_t skill, uint32_t copy) {
    const char* op = "CharCliSkillbarSetHotKey";
    CharHotKeyState* state = StateFind(agent);
    if (!state || !HotKeyValid(hotKey, op) || !HotKeySkillValid(skill, op))
        return;
    HotKeyFill(&state->hotKey[hotKey], skill, copy);
    PreloadOnGameMap(skill);
    HotKeyChanged(agent, hotKey, skill, copy);
}

// With create set, an agent without a bar gets one and every key starts afresh. Without it only an
// existing bar is updated, and copies that stay keep their recharge and adrenaline.
void CharCliSkillbarSync(AgentId agent, unsigned count, const uint32_t* skills, const uint32_t* copies, bool create) {
    const char* op = "CharCliSkillbarSync";
    count = std::min(count, CHAR_SKILL_HOTKEYS);
    ASSERT((skills && copies) || !count);
    // The whole list is checked before the bar is touched, so one bad skill cannot leave it half
    // replaced.
    for (unsigned n = 0; n < count; ++n) {
        if (!HotKeySkillValid(skills[n], op))
            return;
    }
    TArray<CharHotKeyState>& table = Skills().hotKeys;
    unsigned at = 0;
    CharHotKeyState* state = table.SortedFind(agent, &at);
    if (!state) {
        if (!create || !AgentIdValid(agent, op))
            return;
        CharHotKeyState fresh;
        fresh.agent = agent;
        // The failed search left in at the place that keeps the table sorted. The state is then
        // fetched from the table, because the moved-from local is not the one that stays.
        table.Insert(at, std::move(fresh));
        state = &table[at];
        ASSERT_TEXT(state, "hotKeyState");
    }
    // The old keys, sorted by skill and copy, hand their recharge and
    // adrenaline to the copies that stay on the bar.
    CharSkillHotKey old[CHAR_SKILL_HOTKEYS];
    std::copy(state->hotKey, state->hotKey + CHAR_SKILL_HOTKEYS, old);
    auto byCopy = [](const CharSkillHotKey& a, const CharSkillHotKey& b) {
        return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy;
    };
    // The order is needed only by the binary search below, which does not run when the bar is
    // created.
    if (!create)
        std::sort(old, old + CHAR_SKILL_HOTKEYS, byCopy);

    state->activeHotKey = CHAR_SKILL_HOTKEY_NONE;
    state->disabled = 0;
    for (CharSkillHotKey& key : state->hotKey)
        key = CharSkillHotKey{};
    for (unsigned n = 0; n < count; ++n) {
        CharSkillHotKey& key = state->hotKey[n];
        HotKeyFill(&key, skills[n], copies[n]);
        if (!create && skills[n]) {
            // lower_bound gives the first old key not less than the wanted one, which may be a
            // different skill or the end, hence the tests below. If 7 copy 1 moves from the first
            // place to the fourth, it is found here and keeps its running recharge.
            const CharSkillHotKey* kept = std::lower_bound(old, old + CHAR_SKILL_HOTKEYS, key, byCopy);
            if (kept != old + CHAR_SKILL_HOTKEYS && kept->skill == key.skill && kept->copy == key.copy)
                key = *kept;
        }
        PreloadOnGameMap(skills[n]);
    }
    HotKeyChanged(agent);
}

void CharCliSkillbarReplaceSkill(AgentId agent, uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy) {
    CharHotKeyState* state = StateFind(agent);
    // A source of 0 would match the empty keys and fill them with the target skill.
    if (!state || !sourceSkill)
        return;
    for (CharSkillHotKey& key : state->hotKey) {
        if (key.skill != sourceSkill)
            continue;
        // Copies are numbered without gaps, so losing one shifts those above it. With copies 0, 1
        // and 2 of a skill on the bar and copy 1 replaced, 0 stays, 1 becomes the target's copy 0
        // and 2 becomes 1.
        if (key.copy == sourceCopy)
            HotKeyFill(&key, targetSkill, 0);
        else if (key.copy > sourceCopy)
            --key.copy;
    }
    if (targetSkill)
        CharCliSkillPreload(targetSkill);
    HotKeyChanged(agent);
}

// Takes the agent's pending skill uses away too, since they are kept in the same state.
void CharCliSkillbarRemoveAgent(AgentId agent) {
    unsigned at = 0;
    if (Skills().hotKeys.SortedFind(agent, &at))
        Skills().hotKeys.RemoveAt(at);
}

// ---- Adrenaline ----------------------------------------------------------------------------

void CharCliSkillAdrenalineGain(AgentId agent, uint32_t amount) {
    CharHotKeyState* state = StateFind(agent);
    if (!state)
        return;
    bool gained = false;
    for (CharSkillHotKey& key : state->hotKey) {
        // A nonzero rechargeEnd covers both a running recharge and a disabled skill; neither
        // gathers adrenaline.
        if (key.rechargeEnd || !key.skill)
            continue;
        uint32_t cost = ConstSkillGet(key.skill)->adrenaline;
        if (!cost)
            continue;
        // The sum is made in 64 bits so that a large amount cannot wrap, then held at the cost: 90
        // plus 25 at a cost of 100 gives 100. adrenalineShown is left behind on purpose until
        // AdrenalineCatchUp runs.
        key.adrenaline = (uint32_t)std::min<uint64_t>(cost, (uint64_t)key.adrenaline + amount);
        gained = true;
    }
    if (!gained)
        return;
    UiMsgSkillAdrenalineGained payload = { agent, (float)ADRENALINE_STRIKE };
    UiMsgBroadcast<UI_MSG_SKILL_ADRENALINE_GAINED>(&payload);
    // The agent is queued before the callback is registered, so the entry is there whenever the
    // callback runs.
    Skills().adrenalineUpdates.Add(agent);
    LinksGet<CharCliLinks>().avCallAfterTriggers(AdrenalineCatchUp);
}

void CharCliSkillAdrenalineReset(AgentId agent) {
    CharHotKeyState* state = StateFind(agent);
    if (!state)
        return;
    for (CharSkillHotKey& key : state->hotKey) {
        key.adrenaline = 0;
        key.adrenalineShown = 0;
    }
    AdrenalineChanged(agent);
}

void CharCliSkillAdrenalineSet(AgentId agent, uint32_t skill, uint32_t copy, uint32_t value) {
    CharHotKeyState* state = StateFind(agent);
    CharSkillHotKey* key = state && skill ? HotKeyFind(state, skill, copy) : nullptr;
    if (!key)
        return;
    // The value is taken as given, not held at the skill's cost, and the shown value follows at
    // once instead of waiting in the queue.
    key->adrenaline = value;
    key->adrenalineShown = value;
    AdrenalineChanged(agent);
}

void CharCliSkillAdrenalineSpend(AgentId agent, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = StateFind(agent);
    if (!state || !skill)
        return;
    // Stops at zero instead of wrapping: 40 becomes 15, and 20 becomes 0.
    auto less = [](uint32_t value) { return value > ADRENALINE_STRIKE ? value - ADRENALINE_STRIKE : 0; };
    for (CharSkillHotKey& key : state->hotKey) {
        if (!key.skill)
            continue;
        if (key.skill == skill && key.copy == copy) {
            key.adrenaline = 0;
            key.adrenalineShown = 0;
        } else {
            key.adrenaline = less(key.adrenaline);
            // Reduced on its own because it may still lag behind a gain: a value of 50 with 25
            // shown becomes 25 with 0 shown.
            key.adrenalineShown = less(key.adrenalineShown);
        }
    }
    AdrenalineChanged(agent);
}

// ---- Skill uses in progress ------------------------------------------------------------------

void CharCliSkillPendingAdd(AgentId agent, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = StateFind(agent);
    if (!state)
        return;
    // Both numbers have to fit their 16-bit half of the key, or two different uses would share one
    // entry.
    if (copy >= PENDING_COPY_LIMIT || skill >= PENDING_COPY_LIMIT) {
        LogMsg(LOG_WARNING, "CharCliSkillPendingAdd: skill %u copy %u refused", skill, copy);
        return;
    }
    unsigned at = 0;
    if (CharSkillPending* pending = state->pending.SortedFind(PendingKey(skill, copy), &at)) {
        // Uses of the same copy are counted, and only the first one is announced. The count stops
        // at its maximum, since wrapping to 0 would break the release.
        if (pending->refCount < UINT32_MAX)
            ++pending->refCount;
        return;
    }
    state->pending.Insert(at, CharSkillPending{ PendingKey(skill, copy), 1 });
    UiMsgSkillState payload = { agent, skill, copy, 1 };
    UiMsgBroadcast<UI_MSG_SKILL_PENDING_CHANGED>(&payload);
}

void CharCliSkillPendingRelease(AgentId agent, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = StateFind(agent);
    if (!state)
        return;
    unsigned at = 0;
    // Numbers that CharCliSkillPendingAdd refuses are treated as not found; building a key from
    // them could release another skill's entry.
    CharSkillPending* pending = copy < PENDING_COPY_LIMIT && skill < PENDING_COPY_LIMIT
                                    ? state->pending.SortedFind(PendingKey(skill, copy), &at)
                                    : nullptr;
    if (!pending) {
        LogMsg(LOG_WARNING, "Pending skill %u copy %d not found", skill, (int)copy);
        return;
    }
    ASSERT_TEXT(pending->refCount, "pending->refCount");
    // The windows hear of the end only when the last use is released: two additions need two
    // releases.
    if (--pending->refCount)
        return;
    state->pending.RemoveAt(at);
    UiMsgSkillState payload = { agent, skill, copy, 0 };
    UiMsgBroadcast<UI_MSG_SKILL_PENDING_CHANGED>(&payload);
}

// ---- Recharge ----------------------------------------------------------------------------------

void CharCliSkillRechargeStart(AgentId agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
    CharHotKeyState* state = StateFind(agent);
    CharSkillHotKey* key = state ? HotKeyFind(state, skill, copy) : nullptr;
    if (!key)
        return;
    AdrenalineDrop(agent, key);
    // Multiplied in 64 bits, because in 32 bits anything past 4,294,967 seconds would wrap to a
    // short recharge.
    uint64_t ms = (uint64_t)seconds * 1000;
    // Zero seconds means ready at once and is stored as 0, since Deadline never returns that
    // value.
    key->rechargeEnd = seconds ? Deadline((uint32_t)std::min<uint64_t>(ms, CHAR_SKILL_RECHARGE_MS_MAX)) : 0;
    RechargeChanged(agent, skill, copy, (float)seconds, (float)seconds);
}

void CharCliSkillRechargeEnd(AgentId agent, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = StateFind(agent);
    // Clears the deadline, which does not happen by itself when its time has passed; until then
    // the getter answers 1.
    if (CharSkillHotKey* key = state ? HotKeyFind(state, skill, copy) : nullptr)
        key->rechargeEnd = 0;
}

void CharCliSkillRechargeDisable(AgentId agent, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = StateFind(agent);
    CharSkillHotKey* key = state ? HotKeyFind(state, skill, copy) : nullptr;
    if (!key)
        return;
    AdrenalineDrop(agent, key);
    // The mark is no point in time, so it does not run out: the skill stays disabled until a later
    // call writes rechargeEnd or refills the key. For the windows the time is infinite.
    key->rechargeEnd = CHAR_SKILL_RECHARGE_DISABLED;
    RechargeChanged(agent, skill, copy, INFINITY, INFINITY);
}

void CharCliSkillRechargeTimed(AgentId agent, uint32_t skill, uint32_t copy, uint32_t total, float left) {
    CharHotKeyState* state = StateFind(agent);
    CharSkillHotKey* key = state ? HotKeyFind(state, skill, copy) : nullptr;
    if (!key)
        return;
    // Time left from the server: a number of seconds, never negative.
    if (!(left >= 0.0f) || std::isinf(left)) {
        // A NaN ends up here as well, since it fails every comparison and so also left >= 0.
        LogMsg(LOG_WARNING, "CharCliSkillRechargeTimed: skill %u copy %u with %g seconds left refused", skill, copy,
               (double)left);
        return;
    }
    // Handled apart because Deadline(0) would give a nonzero deadline, and the skill would read as
    // still recharging.
    if (left == 0.0f) {
        key->rechargeEnd = 0;
    } else {
        // 2.5 seconds become 2500 ms. A long time is capped while still a float, because
        // converting a float beyond the range of uint32_t is undefined.
        float ms = left * 1000.0f;
        // MathRoundToUnsigned's range ends at 2^22: longer times need no rounding.
        uint32_t whole = ms <= (float)0x3FFFFF ? MathRoundToUnsigned(ms)
                                               : (uint32_t)std::min(ms, (float)CHAR_SKILL_RECHARGE_MS_MAX);
        key->rechargeEnd = Deadline(whole);
    }
    RechargeChanged(agent, skill, copy, (float)total, left);
}
