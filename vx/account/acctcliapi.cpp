// The account client's server messages, decoded by the game protocol's codec
// (net/msg/msgcatalog.txt, module account) into the structs below, and the
// template code operations of the API.  Every handler accepts its message.
#include "vx/account/acctcliint.h"

#include "base/rtl/log.h"
#include "net/msg/msgcatalog.h"
#include "vx/const/const.h"
#include "vx/uimsg/uimsg.h"

#include <string.h>

namespace {

// Decoded structs: every scalar a u32, texts with room for their terminator,
// counted arrays as a count and their room.
struct MsgValue {  // 16, 17, 18
    // The id is the first member of every message struct here, which lets Sink read it through
    // MsgValue before it knows the message.
    uint32_t msgId;
    uint32_t value;
};
struct MsgFeature {  // 15
    uint32_t msgId;
    uint32_t featureId;
    uint32_t total;
    uint32_t used;
};
struct MsgText {  // 22
    uint32_t msgId;
    // 122 characters of two bytes and the 4 bytes of the id make the 248 asserted below.
    wchar_t  text[122];
};
struct MsgHeroUnlock {  // 23
    uint32_t msgId;
    uint32_t heroId;
    uint32_t value;
    uint32_t appearance[2];
    uint32_t silent;
};
// Two u32 and N words: 8 + 4 * 8 = 40 bytes for message 24, 8 + 4 * 128 = 520 for message 29.
template <unsigned N> struct MsgWords {  // 24, 29
    uint32_t msgId;
    uint32_t count;
    uint32_t words[N];
};
struct MsgUnlockAdd {  // 25
    uint32_t msgId;
    uint32_t unlockIndex;
    uint32_t silent;
    uint32_t count;
    uint32_t words[64];
};
struct MsgUnlockStage {  // 26
    uint32_t msgId;
    uint32_t unlockIndex;
    uint32_t count;
    uint32_t words[64];
};
struct MsgSkillUnlock {  // 28
    uint32_t msgId;
    uint32_t skillId;
    uint32_t silent;
};

// The struct sizes of the catalogue's definitions.
static_assert(sizeof(MsgFeature) == 16, "message 15");
static_assert(sizeof(MsgText) == 248, "message 22");
static_assert(sizeof(MsgHeroUnlock) == 24, "message 23");
static_assert(sizeof(MsgWords<8>) == 40, "message 24");
static_assert(sizeof(MsgUnlockAdd) == 272, "message 25");
static_assert(sizeof(MsgUnlockStage) == 268, "message 26");
static_assert(sizeof(MsgSkillUnlock) == 12, "message 28");
static_assert(sizeof(MsgWords<128>) == 520, "message 29");

// A plain cast without a check: T must be the struct that belongs to the message's id, so Sink
// picks it by case.
template <class T> const T& As(const void* msg) { return *(const T*)msg; }

// The codec keeps counts within their rooms; checked again where they index.
template <unsigned N> unsigned Count(uint32_t count) { return count < N ? count : N; }

// Called before both the skill set and the UI message, so windows are not told of a change for an
// id that is no skill.
bool SkillIdValid(uint32_t skillId) {
    if (skillId < CONST_SKILLS)
        return true;
    LogMsg(LOG_WARNING, "Account: skill %u refused (not a skill)", skillId);
    return false;
}

void OnHeroUnlock(const MsgHeroUnlock& m) {
    AcctHeroSet(m.heroId, true);
    // The hero is already unlocked at this point; silent holds back only the message to the
    // windows.
    if (m.silent)
        return;
    UiMsgAccountHero payload = { m.heroId, m.value, { m.appearance[0], m.appearance[1] } };
    UiMsgBroadcast<UI_MSG_ACCOUNT_HERO_UNLOCKED>(&payload);
}

void OnText(const MsgText& m) {
    wchar_t text[sizeof(m.text) / sizeof(m.text[0])];
    memcpy(text, m.text, sizeof(text));
    // The last of the 122 characters, index 121, is overwritten with zero. The text therefore ends
    // inside the array even when the message fills it completely; the copy is needed because the
    // message is const.
    text[sizeof(m.text) / sizeof(m.text[0]) - 1] = 0;
    UiMsgBroadcast<UI_MSG_ACCOUNT_TEXT>(text);
}

// Entry point for every decoded account message. Each case changes the account through the Acct
// functions first and broadcasts afterwards, so a window that reads the getters on a message sees
// the new state. The result is 1 even for an id without a case or a refused skill.
int Sink(unsigned, const void* msg, void*) {
    switch (As<MsgValue>(msg).msgId) {
        case 15: {
            const MsgFeature& m = As<MsgFeature>(msg);
            AcctFeatureSet(m.featureId, m.total, m.used);
            break;
        }
        case 16:
            AcctHeroSet(As<MsgValue>(msg).value, false);
            UiMsgBroadcast<UI_MSG_ACCOUNT_HERO_LOCKED>({ As<MsgValue>(msg).value });
            break;
        case 17: AcctUnlockRemove(As<MsgValue>(msg).value); break;
        case 18:
            // A refused id leaves the switch before the set and the broadcast, and the message
            // still counts as accepted.
            if (!SkillIdValid(As<MsgValue>(msg).value))
                break;
            AcctSkillSet(As<MsgValue>(msg).value, false);
            UiMsgBroadcast<UI_MSG_ACCOUNT_SKILL_LOCKED>({ As<MsgValue>(msg).value });
            break;
        case 22: OnText(As<MsgText>(msg)); break;
        case 23: OnHeroUnlock(As<MsgHeroUnlock>(msg)); break;
        case 24: {
            const MsgWords<8>& m = As<MsgWords<8>>(msg);
            // The count is cut to the room of the array it goes with: a count of 9 would be passed
            // on as 8. The template argument must stay equal to the struct's own N.
            AcctHeroSetAll(Count<8>(m.count), m.words);
            UiMsgBroadcast<UI_MSG_ACCOUNT_HEROES_CHANGED>();
            break;
        }
        case 25: {
            const MsgUnlockAdd& m = As<MsgUnlockAdd>(msg);
            // Unlike the hero and skill cases, nothing is broadcast from here; the silent flag is
            // handed on with the words.
            AcctUnlockAdd(m.unlockIndex, m.silent != 0, Count<64>(m.count), m.words);
            break;
        }
        // Messages 26 and 27 work together: each 26 stages one upgrade with its words, and 27,
        // which carries no fields read here, commits the list.
        case 26: {
            const MsgUnlockStage& m = As<MsgUnlockStage>(msg);
            AcctUnlockStage(m.unlockIndex, Count<64>(m.count), m.words);
            break;
        }
        case 27: AcctUnlockCommit(); break;
        case 28: {
            const MsgSkillUnlock& m = As<MsgSkillUnlock>(msg);
            if (!SkillIdValid(m.skillId))
                break;
            AcctSkillSet(m.skillId, true);
            if (!m.silent)
                UiMsgBroadcast<UI_MSG_SKILL_UNLOCKED>({ m.skillId });
            break;
        }
        case 29: {
            const MsgWords<128>& m = As<MsgWords<128>>(msg);
            AcctSkillSetAll(Count<128>(m.count), m.words);
            UiMsgBroadcast<UI_MSG_ACCOUNT_SKILLS_CHANGED>();
            break;
        }
        default: break;  // 19 to 21 carry nothing the account keeps
    }
    return 1;
}

// The sink that was in place before Sink, put back by AccountCliMsgUnregister. Only one is held,
// so register and unregister calls must come in pairs.
MsgModuleSink s_previous;

// A code of one kind into its record; the error tells an invalid code.
bool FromCode(const wchar_t* code, unsigned kind, AccountTemplateDataSkill* skill, AccountTemplateDataEquip* equip,
              uint32_t* error) {
    ASSERT(code);
    if (error)
        *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    TArray<uint8_t> bytes;
    AcctTemplateTextToBytes(code, &bytes);
    // The kind that was read must be the one asked for. A sound equipment code given to the skill
    // function thus fails just as a garbled text does, both with
    // ACCOUNT_TEMPLATE_ERROR_INVALID_CODE.
    if (AcctTemplateRead(bytes.Ptr(), bytes.Count(), kind, skill, equip) == kind)
        return true;
    if (error)
        *error = ACCOUNT_TEMPLATE_ERROR_INVALID_CODE;
    return false;
}

}  // namespace

void AccountCliMsgRegister() { s_previous = MsgCatalogSetSink(MSG_MODULE_ACCOUNT, Sink); }

void AccountCliMsgUnregister() {
    MsgCatalogSetSink(MSG_MODULE_ACCOUNT, s_previous);
    s_previous = nullptr;
}

// ---- Template codes -------------------------------------------------------------

void AccountCliTemplateSkillToCode(const AccountTemplateDataSkill& data, TArray<wchar_t>* code) {
    ASSERT(code);
    TArray<uint8_t> bytes;
    // Encoding takes two steps, record to bytes and bytes to text; FromCode takes the same two
    // steps backwards.
    AcctTemplateWriteSkill(data, &bytes);
    AcctTemplateBytesToText(bytes.Ptr(), bytes.Count(), code);
}

void AccountCliTemplateEquipToCode(const AccountTemplateDataEquip& data, TArray<wchar_t>* code) {
    ASSERT(code);
    TArray<uint8_t> bytes;
    AcctTemplateWriteEquip(data, &bytes);
    AcctTemplateBytesToText(bytes.Ptr(), bytes.Count(), code);
}

bool AccountCliTemplateSkillFromCode(const wchar_t* code, AccountTemplateDataSkill* skillData, uint32_t* error) {
    ASSERT(skillData);
    // Only the record of the wanted kind is passed, the other is null; the equipment function
    // mirrors this.
    return FromCode(code, ACCOUNT_TEMPLATE_TYPE_SKILL, skillData, nullptr, error);
}

bool AccountCliTemplateEquipFromCode(const wchar_t* code, AccountTemplateDataEquip* equipData, uint32_t* error) {
    ASSERT(equipData);
    return FromCode(code, ACCOUNT_TEMPLATE_TYPE_EQUIP, nullptr, equipData, error);
}

unsigned AccountCliTemplateCodeGetType(const wchar_t* code) {
    ASSERT(code);
    TArray<uint8_t> bytes;
    AcctTemplateTextToBytes(code, &bytes);
    // ACCOUNT_TEMPLATE_TYPES stands for no particular kind, and without records to fill the call
    // only tells which kind the code is. An invalid code gives the same value back, so callers
    // compare against it.
    return AcctTemplateRead(bytes.Ptr(), bytes.Count(), ACCOUNT_TEMPLATE_TYPES, nullptr, nullptr);
}

void AccountCliTemplateSkillDropUnusedSecondary(AccountTemplateDataSkill* data) {
    AcctTemplateSkillDropUnusedSecondary(data);
}

bool AccountCliTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data) {
    return AcctTemplateSkillUsesSecondary(data);
}
