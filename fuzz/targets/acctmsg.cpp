// The server's account messages from arbitrary bytes, with the windows'
// getters between them.  The input is the record stream of msgrecords.h:
// wire data, or a byte 0x80 + op with two argument bytes a and b:
//   op 0 to 5: the feature getters of a, the texts of upgrade a + 256 b
//     (when it is one: the item client composes them from the owned
//     words) and the unlock getters;
//   op 6: the reset of leaving the game server;
//   op 7: a code of the template code dialog, two bytes of text.
// After the script the feature table is sorted with one record per feature,
// every owned or staged upgrade has its bit and one record in order whose
// words lie in the word array, and the unused words stay bounded.
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "fuzz/targets/msgrecords.h"
#include "vx/account/acctcliint.h"
#include "vx/const/constitem.h"

namespace {

void Ask(unsigned op, const uint8_t* bytes) {
    uint32_t a = bytes[0], b = bytes[1];
    switch (op) {
        case 6: AccountCliReset(); return;
        case 7: {
            const wchar_t code[] = { (wchar_t)(a ? a : 'O'), (wchar_t)b, 0 };
            AccountTemplateDataSkill skill;
            AccountTemplateDataEquip equip;
            AccountCliTemplateSkillFromCode(code, &skill, nullptr);
            AccountCliTemplateEquipFromCode(code, &equip, nullptr);
            AccountCliTemplateCodeGetType(code);
            return;
        }
        default: break;
    }
    ASSERT_TEXT(AccountCliFeatureGetRemaining(a) <= AccountCliFeatureGetTotal(a), "remaining within the total");
    uint32_t index = a | b << 8;
    if (index < ITEM_PVP_UNLOCK_COUNT) {
        TArray<wchar_t> name, description;
        AccountCliUnlockGetText(index, b, &name, &description);  // through the item client's name builder
    }
    AccountCliUnlockIsComplete();
    AccountCliUnlockGetBits().Test(index);
    AccountCliSkillUnlockGetBits().Test(index);
}

void CheckSet(const AcctPvpSet& set) {
    unsigned used = 0;
    for (unsigned i = 0; i < set.records.Count(); ++i) {
        const AcctPvpUnlock& record = set.records[i];
        ASSERT_TEXT(!i || set.records[i - 1].unlockIndex < record.unlockIndex, "records in order, one each");
        ASSERT_TEXT(record.unlockIndex < ITEM_PVP_UNLOCK_COUNT && set.bits.Test(record.unlockIndex), "bit of a record");
        ASSERT_TEXT(record.firstWord <= set.words.Count() && record.wordCount <= set.words.Count() - record.firstWord,
                    "words of a record");
        used += record.wordCount;
    }
    int bit = -1;
    unsigned bits = 0;
    while ((bit = set.bits.FindSet((unsigned)(bit + 1))) >= 0)
        ++bits;
    ASSERT_TEXT(bits == set.records.Count(), "a record for every bit");
    ASSERT_TEXT(set.words.Count() <= used + (used > 1024 ? used : 1024), "unused words bounded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static bool once = [] {
        AccountCliMsgRegister();
        return true;
    }();
    (void)once;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);

    FuzzMsgRecords<2>(data, size, [](unsigned op, const uint8_t* bytes) { Ask(op, bytes); });

    const AccountCliContext* account = AcctCtx();
    for (unsigned i = 0; i < account->features.Count(); ++i)
        ASSERT_TEXT(account->features[i].featureId < ACCOUNT_FEATURES &&
                        (!i || account->features[i - 1].featureId < account->features[i].featureId),
                    "features in order, one each");
    CheckSet(account->owned);
    CheckSet(account->staged);
    ASSERT_TEXT(account->skills.WordCount() <= 128 && account->heroes.WordCount() <= 8, "unlock sets bounded");
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
