// Template codes from the client's own writers: skill templates of every
// field width, equipment templates from empty to full, and one with text after it.
#include "fuzz/seed/seed.h"
#include "vx/account/accttemplate.h"
#include "vx/const/const.h"
#include "vx/const/constattrib.h"
#include "vx/const/constskill.h"

#include <string.h>

// Fills skill and equipment template structures, has the client's writers pack each into bytes,
// and saves the text form of those bytes as a seed. SeedText does the last step: bytes to wide
// text, wide text to char, then an optional tail. The structures are changed in place between
// seeds, so a field set for one stays for the next unless the structure is cleared. The pasted
// codes at the end skip the writers and are saved as they stand.
static void SeedText(const char* dir, const char* name, const TArray<uint8_t>& bytes, const char* tail = "") {
    TArray<wchar_t> text;
    AcctTemplateBytesToText(bytes.Ptr(), bytes.Count(), &text);
    std::string narrow;
    // Leaves out the last element of the text, and also stops at once for an empty array.
    for (unsigned i = 0; i + 1 < text.Count(); ++i)
        narrow += (char)text[i];
    narrow += tail;
    SeedWrite(dir, name, narrow.data(), narrow.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    TArray<uint8_t> bytes;

    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 1;
    AcctTemplateWriteSkill(skill, &bytes);
    SeedText(dir, "skill-empty", bytes);
    skill.profPrimary = 10;
    skill.profSecondary = 3;
    skill.attribCount = 11;
    for (int i = 0; i < 11; ++i) {
        // Spreads the ids evenly over 0 to 50: i = 1 gives 5 and i = 10 gives 50.
        skill.attrib[i] = 5 * i % 51;
        skill.attribValue[i] = i;
    }
    // The ids run from 27 to 2827, so the largest needs 12 bits.
    for (int i = 0; i < 8; ++i)
        skill.skill[i] = 400 * i + 27;
    AcctTemplateWriteSkill(skill, &bytes);
    SeedText(dir, "skill-wide", bytes, " and more");

    // A valid one: the primary attribute and common skills of the table.
    skill = {};
    skill.profPrimary = 2;
    unsigned cursor = 0;
    // The cursor carries the position from call to call, and CONST_ATTRIBUTES marks the end of the
    // list. At most four attributes are taken.
    for (unsigned id; (id = ConstAttribEnumProfession(2, &cursor)) != CONST_ATTRIBUTES && skill.attribCount < 4;) {
        skill.attrib[skill.attribCount] = (int32_t)id;
        skill.attribValue[skill.attribCount++] = 12;
    }
    // Or-ing with 2 lets just professions 0 and 2 through: 1 | 2 is 3 and fails. Slots left over
    // when fewer than eight skills match stay 0.
    for (unsigned id = 1, slot = 0; id < CONST_SKILLS && slot < 8; ++id)
        if (ConstSkillGet(id)->availability == 1 && (ConstSkillGet(id)->profession | 2) == 2)
            skill.skill[slot++] = (int32_t)id;
    AcctTemplateWriteSkill(skill, &bytes);
    SeedText(dir, "skill-valid", bytes);

    AccountTemplateDataEquip equip = {};
    AcctTemplateWriteEquip(equip, &bytes);
    SeedText(dir, "equip-empty", bytes);
    equip.itemCount = 7;
    // Item 6, for example, gets 6, 291, 2, { 389, 102, 200 } and 12; item 0 ends with 0 instead of
    // 6.
    for (int i = 0; i < 7; ++i)
        equip.item[i] = AccountTemplateItem{ i, 48 * i + 3, i % 4, { 389, 17 * i, 200 }, i ? i + 6 : 0 };
    AcctTemplateWriteEquip(equip, &bytes);
    SeedText(dir, "equip-full", bytes);

    // Codes as players paste them into the template code dialog.
    const char* pasted[][2] = {{"paste-skill-short", "OQAAAAAAAAAAAAAA"},
                               {"paste-skill", "OQAAQ4uAAAAAAAAAAAAAAA"},
                               {"paste-equip-short", "PkJA"},
                               {"paste-equip", "PkZUBCOA"}};
    for (const auto& p : pasted)
        SeedWrite(dir, p[0], p[1], strlen(p[1]));
    return 0;
}
