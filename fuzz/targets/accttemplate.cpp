// Template codes as players paste them: the input is code text (single-byte
// characters; after a 0 byte, the rest as 16-bit units).  The text is read
// by the reader of either kind and by each kind's own; a valid code must
// read the same through its kind's reader, and write back as a code that
// reads as the same record; an invalid one leaves the records zero.  The
// input is also read as raw code bytes, and written as text and read back.
#include "base/rtl/err.h"
#include "vx/account/accttemplate.h"

#include <stdint.h>
#include <string.h>

namespace {

template <class T> bool IsZero(const T& record) {
    T zero = {};
    return !memcmp(&record, &zero, sizeof(T));
}

// Reads the code bytes every way and checks the readers agree.
void CheckCode(const TArray<uint8_t>& bytes) {
    AccountTemplateDataSkill skill, skillOnly;
    AccountTemplateDataEquip equip, equipOnly;
    unsigned kind = AcctTemplateRead(bytes.Ptr(), bytes.Count(), ACCOUNT_TEMPLATE_TYPES, &skill, &equip);
    unsigned skillKind = AcctTemplateRead(bytes.Ptr(), bytes.Count(), ACCOUNT_TEMPLATE_TYPE_SKILL, &skillOnly, nullptr);
    unsigned equipKind = AcctTemplateRead(bytes.Ptr(), bytes.Count(), ACCOUNT_TEMPLATE_TYPE_EQUIP, nullptr, &equipOnly);
    ASSERT_TEXT(kind <= ACCOUNT_TEMPLATE_TYPES, "a kind or invalid");
    ASSERT_TEXT(skillKind == ACCOUNT_TEMPLATE_TYPE_SKILL || (skillKind == ACCOUNT_TEMPLATE_TYPES && IsZero(skillOnly)),
                "a refused skill code leaves the record zero");
    ASSERT_TEXT(equipKind == ACCOUNT_TEMPLATE_TYPE_EQUIP || (equipKind == ACCOUNT_TEMPLATE_TYPES && IsZero(equipOnly)),
                "a refused equipment code leaves the record zero");
    if (kind != ACCOUNT_TEMPLATE_TYPE_SKILL)
        ASSERT_TEXT(IsZero(skill), "no skill record for another kind");
    if (kind != ACCOUNT_TEMPLATE_TYPE_EQUIP)
        ASSERT_TEXT(IsZero(equip), "no equipment record for another kind");

    TArray<uint8_t> again;
    TArray<wchar_t> text;
    if (kind == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        ASSERT_TEXT(skillKind == kind && !memcmp(&skill, &skillOnly, sizeof(skill)), "the skill reader agrees");
        AcctTemplateWriteSkill(skill, &again);
        AccountTemplateDataSkill back;
        ASSERT_TEXT(AcctTemplateRead(again.Ptr(), again.Count(), kind, &back, nullptr) == kind &&
                        !memcmp(&back, &skill, sizeof(back)),
                    "a valid skill code writes back as itself");
        AcctTemplateBytesToText(again.Ptr(), again.Count(), &text);
        AcctTemplateTextToBytes(text.Ptr(), &again);
        ASSERT_TEXT(AcctTemplateRead(again.Ptr(), again.Count(), kind, &back, nullptr) == kind &&
                        !memcmp(&back, &skill, sizeof(back)),
                    "and through its text");
        AccountTemplateDataSkill dropped = skill;
        AcctTemplateSkillDropUnusedSecondary(&dropped);
        ASSERT_TEXT(dropped.profSecondary == (AcctTemplateSkillUsesSecondary(skill) ? skill.profSecondary : 0),
                    "an unused secondary profession goes");
    } else if (kind == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
        ASSERT_TEXT(equipKind == kind && !memcmp(&equip, &equipOnly, sizeof(equip)), "the equipment reader agrees");
        AcctTemplateWriteEquip(equip, &again);
        AccountTemplateDataEquip back;
        ASSERT_TEXT(AcctTemplateRead(again.Ptr(), again.Count(), kind, nullptr, &back) == kind &&
                        !memcmp(&back, &equip, sizeof(back)),
                    "a valid equipment code writes back as itself");
    }
    if (skillKind == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        AcctTemplateWriteSkill(skillOnly, &again);  // whatever the header said, a valid record writes
    }
    if (equipKind == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
        AcctTemplateWriteEquip(equipOnly, &again);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    size_t narrow = 0;
    while (narrow < size && data[narrow])
        ++narrow;
    TArray<uint8_t> bytes;
    AcctTemplateTextToBytes((const char*)data, (unsigned)narrow, &bytes);
    ASSERT_TEXT(bytes.Count() <= (ACCOUNT_TEMPLATE_CODE_MAX_CHARS * 6 + 7) / 8, "text is read up to its limit");
    CheckCode(bytes);

    if (narrow < size) {
        TArray<wchar_t> wide;
        for (size_t at = narrow + 1; at + 1 < size; at += 2)
            wide.Add((wchar_t)(data[at] | data[at + 1] << 8));
        wide.Add(0);
        AcctTemplateTextToBytes(wide.Ptr(), &bytes);
        CheckCode(bytes);
    }

    // The input as code bytes, and written out as text.
    TArray<uint8_t> raw;
    raw.AddRange(data, (unsigned)size);
    CheckCode(raw);
    TArray<wchar_t> text;
    AcctTemplateBytesToText(raw.Ptr(), raw.Count(), &text);
    ASSERT_TEXT(text.Count() == (size * 8 + 5) / 6 + 1, "six bits a character");
    if (size * 8 <= ACCOUNT_TEMPLATE_CODE_MAX_CHARS * 6) {
        AcctTemplateTextToBytes(text.Ptr(), &bytes);
        ASSERT_TEXT(bytes.Count() >= size && (!size || !memcmp(bytes.Ptr(), data, size)), "text reads back as its bytes");
    }
    return 0;
}
