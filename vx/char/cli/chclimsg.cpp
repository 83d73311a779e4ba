// The character client's server messages, decoded by the game protocol's
// codec (net/msg/msgcatalog.txt, module char) into the structs below.  Every
// handler accepts its message: a mismatch is logged by the operation it
// calls and never ends the connection.
#include "vx/char/cli/chclictx.h"

#include "vx/char/chardata.h"

#include "net/msg/msgcatalog.h"

#include <string.h>

namespace {

// Decoded structs: every scalar a u32, texts with room for their terminator,
// counted arrays as a count and their room.
struct MsgAgent {  // 61, 112, 247
    uint32_t msgId;
    uint32_t agent;
};
struct MsgMonsterClass {  // 85
    uint32_t msgId;
    uint32_t index;
    uint32_t value[5];
    uint32_t byte1;
    uint32_t byte2;
    wchar_t  name[8];
};
struct MsgMonsterComposite {  // 86
    uint32_t msgId;
    uint32_t index;
    uint32_t count;
    uint32_t ids[MONSTER_COMPOSITE_MAX_DWORDS];
};
struct MsgPlayerName {  // 87
    uint32_t msgId;
    uint32_t playerId;
    wchar_t  name[32];
};
struct MsgPlayerCharacter {  // 88
    uint32_t msgId;
    uint32_t playerId;
    uint32_t agent;
    uint32_t appearance;
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    wchar_t  name[32];
};
// Layouts are shared by shape, so what value means depends on the message id in Sink.
struct MsgValue {  // 89, 90, 241
    uint32_t msgId;
    uint32_t value;
};
struct MsgAgentValue {  // 153, 173
    uint32_t msgId;
    uint32_t agent;
    uint32_t value;
};
struct MsgAgentName {  // 154
    uint32_t msgId;
    uint32_t agent;
    wchar_t  name[32];
};
struct MsgDisplayAdd {  // 169
    uint32_t msgId;
    uint32_t agent;
    uint32_t teamToken;
    uint32_t classWord;
};
struct MsgName {  // 174
    uint32_t msgId;
    wchar_t  name[32];
};
struct MsgPlayerPair {  // 176, 243
    uint32_t msgId;
    uint32_t playerId;
    uint32_t value;
};

// The struct sizes of the catalogue's definitions.
static_assert(sizeof(MsgMonsterClass) == 52, "message 85");
// The fields before ids take 12 bytes and ids 32, so this holds only while
// MONSTER_COMPOSITE_MAX_DWORDS is 8.
static_assert(sizeof(MsgMonsterComposite) == 44, "message 86");
// Holds only with a 2-byte wchar_t: 8 bytes of numbers and 32 characters make 72, where 4-byte
// characters would make 136.
static_assert(sizeof(MsgPlayerName) == 72, "message 87");
static_assert(sizeof(MsgPlayerCharacter) == 92, "message 88");
static_assert(sizeof(MsgAgentName) == 72, "message 154");
static_assert(sizeof(MsgDisplayAdd) == 16, "message 169");
static_assert(sizeof(MsgName) == 68, "message 174");

// Reads the buffer as T without checking id or size, so each case in Sink must name the struct
// that lists its id.
template <class T> const T& As(const void* msg) { return *(const T*)msg; }

void OnMonsterClass(const MsgMonsterClass& m) {
    // The block is filled by position: five values, then byte1, a zero word and byte2. Reordering
    // them would still compile but put the values into the wrong words.
    const uint32_t block[CHAR_CLASS_INFO_WORDS] = { m.value[0], m.value[1], m.value[2], m.value[3],
                                                    m.value[4], m.byte1,    0,          m.byte2 };
    CharCliMonsterClassSet(m.index, block, m.name);
}

void OnPlayerCharacter(const MsgPlayerCharacter& m) {
    uint32_t block[CHAR_CLASS_INFO_WORDS] = {};
    block[CHAR_INFO_APPEARANCE] = m.appearance;
    block[CHAR_INFO_FLAGS] = m.value2;
    // The primary profession has no field of its own in the message: it is unpacked from the
    // appearance word, while the secondary arrives as value1. Block words not assigned here stay
    // zero.
    block[CHAR_INFO_PRIMARY] = CharDataAppearanceDecode(CHAR_APPEARANCE_PROFESSION, m.appearance);
    block[CHAR_INFO_SECONDARY] = m.value1;
    CharCliPlayerSetCharacter(m.playerId, m.agent, block, m.name);
}

// A message goes through SkillMsgHandle, this switch, SubsMsgDispatch and WorldMsgDispatch in that
// order, until one of them takes it. An id handled both here and in SkillMsgHandle would therefore
// never reach this switch.
int Sink(unsigned, const void* msg, void*) {
    if (ICharCli::SkillMsgHandle(msg))
        return 1;
    // The id is the first word of each message struct, so any of them serves to read it.
    switch (As<MsgValue>(msg).msgId) {
        case 61:  CharCliAgentRemove(As<MsgAgent>(msg).agent); break;
        case 85:  OnMonsterClass(As<MsgMonsterClass>(msg)); break;
        case 86: {
            const MsgMonsterComposite& m = As<MsgMonsterComposite>(msg);
            CharCliMonsterClassSetComposite(m.index, m.count, m.ids);
            break;
        }
        case 87:  CharCliPlayerSetName(As<MsgPlayerName>(msg).playerId, As<MsgPlayerName>(msg).name); break;
        case 88:  OnPlayerCharacter(As<MsgPlayerCharacter>(msg)); break;
        case 89:  CharCliPlayerRemove(As<MsgValue>(msg).value); break;
        case 90:  CharCliClientFlagsSet(As<MsgValue>(msg).value); break;
        case 112: CharCliHenchmanAdd(As<MsgAgent>(msg).agent); break;
        case 153: CharCliAgentSetScale(As<MsgAgentValue>(msg).agent, As<MsgAgentValue>(msg).value); break;
        case 154: CharCliAgentSetName(As<MsgAgentName>(msg).agent, As<MsgAgentName>(msg).name); break;
        case 169: {
            const MsgDisplayAdd& m = As<MsgDisplayAdd>(msg);
            CharCliAgentDisplayAdd(m.agent, m.teamToken, m.classWord);
            break;
        }
        case 173: CharCliAgentSetClassOverride(As<MsgAgentValue>(msg).agent, As<MsgAgentValue>(msg).value); break;
        case 174: CharCliControlledNameSet(As<MsgName>(msg).name); break;
        case 176: CharCliPlayerSetWatched(As<MsgPlayerPair>(msg).playerId, As<MsgPlayerPair>(msg).value); break;
        case 241: CharCliTeamTokenSet(As<MsgValue>(msg).value); break;
        case 243: CharCliPlayerSetDisplayTitle(As<MsgPlayerPair>(msg).playerId, As<MsgPlayerPair>(msg).value); break;
        case 247: CharCliAgentForget(As<MsgAgent>(msg).agent); break;
        default:
            // The last stage has its result ignored, so an id that no stage knows is still
            // accepted with 1.
            if (!ICharCli::SubsMsgDispatch(msg))
                ICharCli::WorldMsgDispatch(msg);
            break;
    }
    return 1;
}

MsgModuleSink s_previous;

}  // namespace

// Pair each call with CharCliMsgUnregister: a second registration in between would overwrite the
// saved sink, and the earlier one could not be put back.
void CharCliMsgRegister() { s_previous = MsgCatalogSetSink(MSG_MODULE_CHAR, Sink); }

// Must follow CharCliMsgRegister; without it s_previous is null and null would be installed as the
// sink.
void CharCliMsgUnregister() {
    MsgCatalogSetSink(MSG_MODULE_CHAR, s_previous);
    s_previous = nullptr;
}
