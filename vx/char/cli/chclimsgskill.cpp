// The server's skill, attribute and profession messages, decoded by the game
// protocol's codec (net/msg/msgcatalog.txt, module char) into the structs
// below and handed to their operations.  The character sink (chclimsg.cpp)
// offers every message here first.
#include "vx/char/cli/chclictx.h"

#include "vx/ui/uimsg.h"

#include <algorithm>
#include <string.h>

namespace {

struct MsgAgent {  // 104, 207
    uint32_t msgId, agent;
};
struct MsgAgentValue {  // 54, 56, 57, 100, 181, 206
    uint32_t msgId, agent, value;
};
struct MsgAttribCreate {  // 55
    uint32_t msgId, agent, pointsFree, pointsTotal;
};
// Here count covers all three rows together, not the attributes: 48 numbers describe 16
// attributes.
struct MsgAttribAll {  // 58
    uint32_t msgId, agent, count, values[48];
};
struct MsgAttribSet {  // 59
    uint32_t msgId, agent, attrib, base, value;
};
struct MsgHotKeyFlag {  // 99
    uint32_t msgId, agent, hotKey, flag;
};
struct MsgSkillCopy {  // 103, 209, 225, 226, 227, 229, 230
    uint32_t msgId, agent, skill, copy;
};
struct MsgSkillCopyValue {  // 208, 228
    uint32_t msgId, agent, skill, copy, value;
};
struct MsgRechargeTimed {  // 231
    uint32_t msgId, agent, skill, copy, total, left;  // left: the bits of an f32
};
struct MsgProfessions {  // 182
    uint32_t msgId, agent, primary, secondary, flag;
};
struct MsgSkillBits {  // 210, 218
    uint32_t msgId, count, words[128];
};
struct MsgSkillReplace {  // 213
    uint32_t msgId, targetSkill, sourceSkill, sourceCopy;
};
struct MsgHotKeySet {  // 216
    uint32_t msgId, agent, hotKey, skill, copy;
};
// Both arrays keep their full room, so copyCount lies at the same offset however many skills were
// sent.
struct MsgSkillbarSync {  // 217
    uint32_t msgId, agent;
    uint32_t skillCount, skills[CHAR_SKILL_HOTKEYS];
    uint32_t copyCount, copies[CHAR_SKILL_HOTKEYS];
    uint32_t create;
};
struct MsgSkillValue {  // 219, 220
    uint32_t msgId, skill, value;
};
struct MsgSkill {  // 221
    uint32_t msgId, skill;
};

// The struct sizes of the catalogue's definitions.
static_assert(sizeof(MsgAttribAll) == 204, "message 58");
static_assert(sizeof(MsgAttribSet) == 20 && sizeof(MsgProfessions) == 20, "messages 59, 182");
static_assert(sizeof(MsgSkillBits) == 520, "messages 210, 218");
// Five single words and two arrays make 84 bytes only while CHAR_SKILL_HOTKEYS is 8: 20 + 2 * 32.
static_assert(sizeof(MsgSkillbarSync) == 84, "message 217");
static_assert(sizeof(MsgRechargeTimed) == 24, "message 231");

// Nothing compares T with the message id: a case must use the struct whose comment lists that id.
template <class T> const T& As(const void* msg) { return *(const T*)msg; }

void OnAttribAll(const MsgAttribAll& m) {
    // Three rows of n: ids, bases, effective values; a remainder is dropped.
    unsigned n = std::min<uint32_t>(m.count, 48) / 3;
    // The rows start at multiples of n, not at fixed places: count 12 gives n = 4, with ids at 0,
    // bases at 4 and effective values at 8. A count of 13 also gives 4 and leaves the last number
    // unread; a count above 48 is cut to 16 per row.
    CharCliAttribSetAll(m.agent, n, m.values, m.values + n, m.values + 2 * n);
}

void OnSkillbarSync(const MsgSkillbarSync& m) {
    // The skills' count serves both lists; copies the server left out are 0.
    unsigned count = std::min<uint32_t>(m.skillCount, CHAR_SKILL_HOTKEYS);
    // Zeroed first, since fewer copies than skills may arrive: 8 skills with 5 copies leave
    // entries 5 to 7 at 0. Surplus copies are not taken over, so 3 skills use just 3 of them.
    uint32_t copies[CHAR_SKILL_HOTKEYS] = {};
    memcpy(copies, m.copies, std::min<uint32_t>(m.copyCount, count) * 4);
    CharCliSkillbarSync(m.agent, count, m.skills, copies, m.create != 0);
}

void OnSkillReplace(const MsgSkillReplace& m) {
    // The inventory changes before the broadcast, so a listener that looks there finds the new
    // state. The payload carries only the target skill, and the broadcast goes out whatever the
    // replacement did.
    CharCliSkillInventoryReplace(m.targetSkill, m.sourceSkill, m.sourceCopy);
    ICharCli::UiBroadcast(UI_MSG_SKILL_REPLACED, UiMsgIdPayload(m.targetSkill));
}

void OnRechargeTimed(const MsgRechargeTimed& m) {
    float left;
    // Copies the bits, as a cast would convert the number: 0x3F800000 must become 1.0, not
    // 1065353216.0.
    memcpy(&left, &m.left, 4);
    CharCliSkillRechargeTimed(m.agent, m.skill, m.copy, m.total, left);
}

// Message 227 adds a pending use for other agents only, while the releases of messages 225 and 226
// are passed on for the controlled character as well. Without the test its own uses would be
// counted twice.
void OnPendingAdd(const MsgSkillCopy& m) {
    // The controlled character's uses are counted when they are sent.
    if (m.agent != CharCliAgentGetControlled())
        CharCliSkillPendingAdd(m.agent, m.skill, m.copy);
}

}  // namespace

// Returns true for each id in its switch, whatever the operation made of the message, and Sink
// then stops. Only false lets Sink go on to its own switch and the later dispatchers.
bool ICharCli::SkillMsgHandle(const void* msg) {
    uint32_t id;
    // Each struct above starts with msgId, so the id can be read before the type is known.
    memcpy(&id, msg, 4);
    switch (id) {
        case 54:  CharCliAttribConfirm(As<MsgAgentValue>(msg).agent, As<MsgAgentValue>(msg).value); break;
        case 55: {
            const MsgAttribCreate& m = As<MsgAttribCreate>(msg);
            CharCliAttribCreate(m.agent, m.pointsFree, m.pointsTotal);
            break;
        }
        case 56:  CharCliAttribSetPointsFree(As<MsgAgentValue>(msg).agent, As<MsgAgentValue>(msg).value); break;
        case 57:  CharCliAttribSetPointsTotal(As<MsgAgentValue>(msg).agent, As<MsgAgentValue>(msg).value); break;
        case 58:  OnAttribAll(As<MsgAttribAll>(msg)); break;
        case 59: {
            const MsgAttribSet& m = As<MsgAttribSet>(msg);
            CharCliAttribSet(m.agent, m.attrib, m.base, m.value);
            break;
        }
        case 99: {
            const MsgHotKeyFlag& m = As<MsgHotKeyFlag>(msg);
            CharCliSkillbarSetDisabled(m.agent, m.hotKey, m.flag);
            break;
        }
        case 100: CharCliSkillbarSetDisabledMask(As<MsgAgentValue>(msg).agent, As<MsgAgentValue>(msg).value); break;
        case 103: {
            const MsgSkillCopy& m = As<MsgSkillCopy>(msg);
            CharCliSkillbarSetActive(m.agent, m.skill, m.copy);
            break;
        }
        case 104: CharCliSkillbarClearActive(As<MsgAgent>(msg).agent); break;
        // Unlike message 182, this one does not call CharCliAttribRefresh.
        case 181: CharCliProfessionsSetBits(As<MsgAgentValue>(msg).agent, As<MsgAgentValue>(msg).value); break;
        case 182: {
            const MsgProfessions& m = As<MsgProfessions>(msg);
            // The professions are set first, so that the attribute refresh after them works from
            // the new pair.
            CharCliProfessionsSet(m.agent, m.primary, m.secondary, m.flag);
            CharCliAttribRefresh(m.agent);
            break;
        }
        case 206: CharCliSkillAdrenalineGain(As<MsgAgentValue>(msg).agent, As<MsgAgentValue>(msg).value); break;
        case 207: CharCliSkillAdrenalineReset(As<MsgAgent>(msg).agent); break;
        case 208: {
            const MsgSkillCopyValue& m = As<MsgSkillCopyValue>(msg);
            CharCliSkillAdrenalineSet(m.agent, m.skill, m.copy, m.value);
            break;
        }
        case 209: {
            const MsgSkillCopy& m = As<MsgSkillCopy>(msg);
            CharCliSkillAdrenalineSpend(m.agent, m.skill, m.copy);
            break;
        }
        case 210: CharCliSkillSetBits2(As<MsgSkillBits>(msg).count, As<MsgSkillBits>(msg).words); break;
        case 213: OnSkillReplace(As<MsgSkillReplace>(msg)); break;
        case 216: {
            const MsgHotKeySet& m = As<MsgHotKeySet>(msg);
            CharCliSkillbarSetHotKey(m.agent, m.hotKey, m.skill, m.copy);
            break;
        }
        case 217: OnSkillbarSync(As<MsgSkillbarSync>(msg)); break;
        case 218: CharCliSkillSetLearnedBits(As<MsgSkillBits>(msg).count, As<MsgSkillBits>(msg).words); break;
        case 219: CharCliSkillInventoryAdd(As<MsgSkillValue>(msg).skill, As<MsgSkillValue>(msg).value); break;
        case 220: CharCliSkillInventorySetCount(As<MsgSkillValue>(msg).skill, As<MsgSkillValue>(msg).value); break;
        case 221: CharCliSkillInventoryRemove(As<MsgSkill>(msg).skill); break;
        // Both messages lead to the same release; nothing passed on tells them apart.
        case 225:
        case 226: {
            const MsgSkillCopy& m = As<MsgSkillCopy>(msg);
            CharCliSkillPendingRelease(m.agent, m.skill, m.copy);
            break;
        }
        case 227: OnPendingAdd(As<MsgSkillCopy>(msg)); break;
        // Message 228 hands on a single whole number; message 231 has two values, the second a
        // float, and so goes through OnRechargeTimed.
        case 228: {
            const MsgSkillCopyValue& m = As<MsgSkillCopyValue>(msg);
            CharCliSkillRechargeStart(m.agent, m.skill, m.copy, m.value);
            break;
        }
        case 229: {
            const MsgSkillCopy& m = As<MsgSkillCopy>(msg);
            CharCliSkillRechargeEnd(m.agent, m.skill, m.copy);
            break;
        }
        case 230: {
            const MsgSkillCopy& m = As<MsgSkillCopy>(msg);
            CharCliSkillRechargeDisable(m.agent, m.skill, m.copy);
            break;
        }
        case 231: OnRechargeTimed(As<MsgRechargeTimed>(msg)); break;
        // No operation has run at this point, so the next dispatcher gets a message that has had
        // no effect yet.
        default:  return false;
    }
    return true;
}
