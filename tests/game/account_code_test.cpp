// Template codes against a model written here from the code layout alone:
// the model packs the fields bit by bit, so it also writes codes that the
// client's writer refuses to (fields out of range, old headers), and it
// predicts what a code cut by one character must read as.
#include "account_test.h"

#include "vx/const/const.h"
#include "vx/const/constattrib.h"
#include "vx/const/constitem.h"
#include "vx/const/constskill.h"

#include <algorithm>
#include <functional>
#include <random>

namespace {

// A character's place in this string is the value of its six bits: 'A' is 0, 'O' is 14, 'P' is 15
// and '/' is 63.
const char s_codeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A code under construction: Put appends fields and Text renders them. Nothing is checked against
// the template rules, so a test can encode a record that the client's reader has to refuse.
struct ModelCode {
    std::vector<bool> bits;
    size_t lengthsEnd = 0;  // after the last field that sets how many bits follow

    // Appends the low count bits of value, lowest first: Put(4, 14) adds 0, 1, 1, 1. Higher bits
    // are dropped silently, so the caller has to choose a width that holds the value.
    void Put(unsigned count, uint64_t value) {
        for (unsigned i = 0; i < count; ++i)
            bits.push_back((value >> i) & 1);
    }
    // Whole bytes (zero bits after the last field), then six bits a character.
    std::wstring Text() const {
        // Rounding up to whole bytes decides the number of characters: 94 bits become 96 and give
        // 16 characters, 126 become 128 and give 22. The last character may reach past total as
        // well as past the fields; the bounds test below makes those bits zero.
        size_t total = (bits.size() + 7) / 8 * 8;
        std::wstring text;
        for (size_t at = 0; at < total; at += 6) {
            unsigned digit = 0;
            for (unsigned k = 0; k < 6; ++k)
                if (at + k < bits.size() && bits[at + k])
                    digit |= 1u << k;
            text += (wchar_t)s_codeAlphabet[digit];
        }
        return text;
    }
};

// Number of bits up to the highest one set: 0 gives 0, 1 gives 1, 10 gives 4, 255 gives 8 and 3000
// gives 12. The models derive their variable field widths from it.
unsigned Needed(uint32_t value) {
    unsigned n = 0;
    for (; value; value >>= 1)
        ++n;
    return n;
}

// type 14 and 15 carry the version; other types none.
ModelCode ModelSkill(const AccountTemplateDataSkill& d, unsigned type = 14, unsigned version = 0) {
    ModelCode m;
    m.Put(4, type);
    if (type == 14 || type == 15)
        m.Put(4, version);
    // Both professions share one width of 4 + 2 * p bits, set by the larger of them. Values up to
    // 15 need at most 4 bits, so p is 0; 5 or 6 bits give p = 1 and a width of 6, 7 bits give p =
    // 2 and a width of 8.
    unsigned n = Needed((uint32_t)std::max({ d.profPrimary, d.profSecondary, 1 }));
    unsigned p = n < 5 ? 0 : (n - 3) / 2;
    m.Put(2, p);
    m.Put(4 + 2 * p, (uint32_t)d.profPrimary);
    m.Put(4 + 2 * p, (uint32_t)d.profSecondary);
    m.Put(4, (uint32_t)d.attribCount);
    // Starting from 1 keeps the result defined for an empty list, where the extra width is then 0.
    uint32_t largest = 1;
    for (int i = 0; i < d.attribCount; ++i)
        largest = std::max(largest, (uint32_t)d.attrib[i]);
    // Attribute ids take at least 4 bits, and a stores how many more the largest one needs: id 51
    // needs 6 bits, so a is 2 and every id in this code takes 6.
    unsigned a = Needed(largest) > 4 ? Needed(largest) - 4 : 0;
    m.Put(4, a);
    for (int i = 0; i < d.attribCount; ++i) {
        m.Put(a + 4, (uint32_t)d.attrib[i]);
        // Four bits hold values up to 15, which is how ValidationRules can write the refused
        // values 13 and 15.
        m.Put(4, (uint32_t)d.attribValue[i]);
    }
    largest = 1;
    for (int32_t skill : d.skill)
        largest = std::max(largest, (uint32_t)skill);
    // The same scheme with a base of 8 bits: if the largest id is 255, s is 0; with 3000 among
    // them s is 4 and even the empty slots take 12 bits.
    unsigned s = Needed(largest) > 8 ? Needed(largest) - 8 : 0;
    m.Put(4, s);
    // From here the rest of the length is fixed, since every skill slot is written at the one
    // width. A cut behind this point can no longer change how many bits the reader expects.
    m.lengthsEnd = m.bits.size();
    for (int32_t skill : d.skill)
        m.Put(s + 8, (uint32_t)skill);
    return m;
}

// Equipment layout: a 19-bit header with a version, then 18 bits per item plus 9 for each unlock.
// The widths are constants here, whatever the ids in the record, so a code's length depends just
// on its type and its counts.
ModelCode ModelEquip(const AccountTemplateDataEquip& d, unsigned type = 15, unsigned version = 0) {
    ModelCode m;
    m.Put(4, type);
    if (type == 14 || type == 15)
        m.Put(4, version);
    m.Put(4, 9);  // pvp item indexes: 341 needs 9 bits
    m.Put(4, 9);  // unlock ids: 391 needs 9 bits
    m.Put(3, (uint32_t)d.itemCount);
    // With no items the header is all there is; otherwise the loop moves this mark forward to each
    // item's unlock count.
    m.lengthsEnd = m.bits.size();
    for (int i = 0; i < d.itemCount; ++i) {
        const AccountTemplateItem& item = d.item[i];
        m.Put(3, (uint32_t)item.equipSlot);
        m.Put(9, (uint32_t)item.pvpItemIndex);
        m.Put(2, (uint32_t)item.unlockCount);
        // The unlock count is the last field of an item that affects the length. One item with
        // three unlocks puts the mark at 19 + 14 = 33 bits, while the whole code has 64.
        m.lengthsEnd = m.bits.size();
        m.Put(4, (uint32_t)item.color);
        for (int u = 0; u < item.unlockCount; ++u)
            m.Put(9, (uint32_t)item.unlockId[u]);
    }
    return m;
}

// Runs the client's writer and copies its text up to the terminator, ready to compare with
// ModelCode::Text.
std::wstring SkillCode(const AccountTemplateDataSkill& d) {
    TArray<wchar_t> code;
    AccountCliTemplateSkillToCode(d, &code);
    return code.Ptr();
}

std::wstring EquipCode(const AccountTemplateDataEquip& d) {
    TArray<wchar_t> code;
    AccountCliTemplateEquipToCode(d, &code);
    return code.Ptr();
}

// Compares the raw bytes, including array entries past the counts. Records built for comparison
// therefore start from zero and clear what they no longer use; stale values there would count as a
// difference.
bool SameSkill(const AccountTemplateDataSkill& a, const AccountTemplateDataSkill& b) { return !memcmp(&a, &b, sizeof(a)); }
bool SameEquip(const AccountTemplateDataEquip& a, const AccountTemplateDataEquip& b) { return !memcmp(&a, &b, sizeof(a)); }

// The table rows the validation rules speak of.
std::vector<int32_t> TemplateSkillsOf(uint32_t profession) {
    std::vector<int32_t> out;
    // The loop starts at 1 because id 0 stands for an empty slot in a template.
    for (unsigned id = 1; id < CONST_SKILLS; ++id)
        if (ConstSkillGet(id)->availability == 1 && ConstSkillGet(id)->profession == profession)
            out.push_back((int32_t)id);
    return out;
}

// Returns the first skill id that templates may not hold, or 0 if the table has none; the caller
// asserts that it is not 0.
int32_t SkillRefusedByTemplates() {
    for (unsigned id = 1; id < CONST_SKILLS; ++id)
        if (ConstSkillGet(id)->availability != 1)
            return (int32_t)id;
    return 0;
}

// Attributes of a profession; primary: only its primary one, else the others.
std::vector<int32_t> AttribsOf(uint32_t profession, bool primary) {
    std::vector<int32_t> out;
    unsigned cursor = 0;
    // The enumeration keeps its position in cursor and reports its end by returning
    // CONST_ATTRIBUTES, so cursor has to start at 0 and be carried through the loop.
    for (unsigned id; (id = ConstAttribEnumProfession(profession, &cursor)) != CONST_ATTRIBUTES;)
        if ((ConstAttribGetFlags(id) == ATTRIB_FLAG_PRIMARY) == primary)
            out.push_back((int32_t)id);
    return out;
}

// Builds a template that has to pass every rule listed in ValidationRules, since the random test
// asserts that the reader accepts it. A new rule there may need a matching restriction here.
AccountTemplateDataSkill RandomSkill(std::mt19937& rng) {
    auto pick = [&](unsigned n) { return (unsigned)(rng() % n); };
    AccountTemplateDataSkill d = {};
    d.profPrimary = (int32_t)(1 + pick(10));
    // One template in four has no secondary profession by this draw; a secondary equal to the
    // primary is cleared below as well.
    d.profSecondary = pick(4) ? (int32_t)(1 + pick(10)) : 0;
    if (d.profSecondary == d.profPrimary)
        d.profSecondary = 0;
    // The primary profession contributes all its attributes, the secondary just the ones that are
    // not its primary attribute, because a template with the latter is refused.
    std::vector<int32_t> attribs = AttribsOf((uint32_t)d.profPrimary, true);
    for (int32_t id : AttribsOf((uint32_t)d.profPrimary, false))
        attribs.push_back(id);
    if (d.profSecondary)
        for (int32_t id : AttribsOf((uint32_t)d.profSecondary, false))
            attribs.push_back(id);
    // Taking entries from the front of a shuffled list gives a random choice without picking one
    // list element twice.
    std::shuffle(attribs.begin(), attribs.end(), rng);
    // pick(12) yields 0 to 11, and eleven is the most entries a valid template may have; the list
    // size caps it for professions with few attributes.
    d.attribCount = (int32_t)std::min<size_t>(pick(12), std::min<size_t>(attribs.size(), 11));
    for (int i = 0; i < d.attribCount; ++i) {
        d.attrib[i] = attribs[(size_t)i];
        d.attribValue[i] = (int32_t)pick(13);
    }
    std::vector<int32_t> skills = TemplateSkillsOf(0);
    // A missing secondary is 0, which TemplateSkillsOf takes as the common skills. Those are in
    // the list already, so it is skipped.
    for (int32_t profession : { d.profPrimary, d.profSecondary })
        if (profession)
            for (int32_t id : TemplateSkillsOf((uint32_t)profession))
                skills.push_back(id);
    // About a quarter of the slots stay empty, and the same skill may be drawn for several slots.
    for (int32_t& skill : d.skill)
        skill = pick(4) && !skills.empty() ? skills[pick((unsigned)skills.size())] : 0;
    return d;
}

// Builds a valid equipment template of 0 to 7 items. Slots may repeat between items, and unlock
// ids past unlockCount stay zero so that SameEquip can compare the record read back.
AccountTemplateDataEquip RandomEquip(std::mt19937& rng) {
    auto pick = [&](unsigned n) { return (int32_t)(rng() % n); };
    AccountTemplateDataEquip d = {};
    d.itemCount = pick(8);
    for (int i = 0; i < d.itemCount; ++i) {
        AccountTemplateItem& item = d.item[i];
        item.equipSlot = pick(8);
        item.pvpItemIndex = pick(ITEM_PVP_ITEM_COUNT);
        item.unlockCount = pick(4);
        for (int u = 0; u < item.unlockCount; ++u)
            item.unlockId[u] = pick(ITEM_PVP_UNLOCK_COUNT);
        item.color = pick(13);
        // Steps over color 1, which the reader refuses: a draw of 0 stays 0, 1 becomes 2 and 12
        // becomes 13.
        item.color += item.color >= 1;  // 0, 2..13
    }
    return d;
}

// A valid skill template with a primary attribute, a secondary attribute
// and skills of the common kind and both professions.
AccountTemplateDataSkill BaseSkill() {
    // ValidationRules edits copies of this record, and its rows rely on the layout: entry 1 and
    // skill slot 2 belong to the secondary profession 5, and slots 3 to 7 are empty.
    AccountTemplateDataSkill d = {};
    d.profPrimary = 2;
    d.profSecondary = 5;
    d.attribCount = 2;
    d.attrib[0] = AttribsOf(2, true)[0];
    d.attribValue[0] = 12;
    d.attrib[1] = AttribsOf(5, false)[0];
    d.attribValue[1] = 3;
    d.skill[0] = TemplateSkillsOf(0)[0];
    d.skill[1] = TemplateSkillsOf(2)[0];
    d.skill[2] = TemplateSkillsOf(5)[0];
    return d;
}

// Codes written by the model from random valid templates: the client
// writes the same text and reads it back into the same record.  Every
// shorter prefix of a code reads the same record while the kept characters
// hold every field; is invalid when fields whose lengths it still holds
// reach past its last byte; and whatever it reads as valid fits in its
// bytes (bits lost at the cut read as zeros and may shorten a count).
TEST(AccountCode, RandomTemplatesMatchTheModelAndCutCodesFailWhereTheyMust) {
    // A fixed seed repeats the same draws on each run. Skill and equipment templates share the
    // generator, so an added draw changes all the records after it.
    std::mt19937 rng(110);
    unsigned cutValid = 0, cutInvalid = 0;
    // read(prefix, &bits): valid, and the model's bits for the record read.
    auto checkCut = [&](const ModelCode& model, const std::wstring& text, auto read) {
        // keep is unsigned: after the pass with 0 it wraps to the largest value, keep + 1 becomes
        // 0 and the loop ends. A test of keep >= 0 would not end it.
        for (size_t keep = text.size() - 1; keep + 1 > 0; --keep) {
            std::wstring cut = text.substr(0, keep);
            size_t keptBits = 6 * cut.size();
            // The reader's bytes are rounded up, so a cut may offer a few zero bits beyond its
            // characters: 15 characters keep 90 bits but fill 12 bytes, or 96 bits.
            size_t availableBits = (keptBits + 7) / 8 * 8;
            size_t readBits = 0;
            bool valid = read(cut, model.bits.size() <= keptBits, &readBits);
            std::string what = "cut code " + game::Narrow(cut.c_str()) + " of " + game::Narrow(text.c_str());
            // For a skill code of 94 bits with its lengths ending at bit 30, 14 characters offer
            // 88 bits and must fail. With 15 characters the fields fit in the 96 available bits
            // though four are lost, so neither branch asserts an outcome and just the size check
            // below applies.
            if (model.bits.size() <= keptBits) {
                EXPECT_TRUE(valid) << what;
            } else if (model.bits.size() > availableBits && model.lengthsEnd <= keptBits) {
                EXPECT_FALSE(valid) << what;
            }
            if (valid) {
                EXPECT_LE(readBits, availableBits) << what;
            }
            // Counts just the cut by one character, for the two checks at the end that both
            // outcomes came up.
            if (keep + 1 == text.size())
                (valid ? cutValid : cutInvalid)++;
        }
    };
    for (int i = 0; i < 300; ++i) {
        AccountTemplateDataSkill skill = RandomSkill(rng);
        ModelCode model = ModelSkill(skill);
        std::wstring text = model.Text();
        ASSERT_EQ(SkillCode(skill), text);
        // The first character holds the four type bits and the low two version bits; type 14 with
        // version 0 gives 14, which is 'O'. Equipment has type 15 and so starts with 'P'.
        ASSERT_EQ(text[0], L'O');
        AccountTemplateDataSkill back;
        uint32_t error = 0;
        ASSERT_TRUE(AccountCliTemplateSkillFromCode(text.c_str(), &back, &error)) << game::Narrow(text.c_str());
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
        EXPECT_TRUE(SameSkill(back, skill));
        EXPECT_EQ(AccountCliTemplateCodeGetType(text.c_str()), ACCOUNT_TEMPLATE_TYPE_SKILL);
        // The size is computed for refused cuts too, which relies on the reader leaving a cleared
        // record on failure: ModelSkill loops up to the attribCount it finds there.
        checkCut(model, text, [&](const std::wstring& cut, bool whole, size_t* bits) {
            AccountTemplateDataSkill out;
            bool ok = AccountCliTemplateSkillFromCode(cut.c_str(), &out, nullptr);
            if (ok && whole) {
                EXPECT_TRUE(SameSkill(out, skill));
            }
            *bits = ModelSkill(out).bits.size();
            return ok;
        });

        AccountTemplateDataEquip equip = RandomEquip(rng);
        ModelCode equipModel = ModelEquip(equip);
        text = equipModel.Text();
        ASSERT_EQ(EquipCode(equip), text);
        ASSERT_EQ(text[0], L'P');
        AccountTemplateDataEquip equipBack;
        ASSERT_TRUE(AccountCliTemplateEquipFromCode(text.c_str(), &equipBack, &error)) << game::Narrow(text.c_str());
        EXPECT_TRUE(SameEquip(equipBack, equip));
        EXPECT_EQ(AccountCliTemplateCodeGetType(text.c_str()), ACCOUNT_TEMPLATE_TYPE_EQUIP);
        checkCut(equipModel, text, [&](const std::wstring& cut, bool whole, size_t* bits) {
            AccountTemplateDataEquip out;
            bool ok = AccountCliTemplateEquipFromCode(cut.c_str(), &out, nullptr);
            if (ok && whole) {
                EXPECT_TRUE(SameEquip(out, equip));
            }
            *bits = ModelEquip(out).bits.size();
            return ok;
        });
    }
    // Cut by one character, both outcomes occur: the zero bits that fill
    // the last byte often hold a whole character.
    EXPECT_GT(cutValid, 0u);
    // A skill code of 126 bits has 22 characters, of which the first 21 hold every field, so
    // losing the last does no harm. Where the last character carries field bits, the cut can be
    // refused.
    EXPECT_GT(cutInvalid, 0u);
}

TEST(AccountCode, TextFormIsLeastSignificantBitFirst) {
    struct Row {
        // The bytes 1, 2, 3 split into the six-bit values 1, 8, 48 and 0, which are B, I, w and A.
        // The single byte 0xFF splits into 63 and 3, which are '/' and D.
        std::vector<uint8_t> bytes;
        const wchar_t*       text;
    } rows[] = {
        { {}, L"" },
        { { 0xFF }, L"/D" },  // Base64 would write "/w=="
        { { 0x0E }, L"OA" },
        { { 0x01, 0x02, 0x03 }, L"BIwA" },
    };
    for (const Row& row : rows) {
        TArray<wchar_t> text;
        AcctTemplateBytesToText(row.bytes.data(), (unsigned)row.bytes.size(), &text);
        EXPECT_STREQ(text.Ptr(), row.text);
        // Back: six bits a character, the last byte's rest zero.
        TArray<uint8_t> back;
        AcctTemplateTextToBytes(row.text, &back);
        std::vector<uint8_t> expected = row.bytes;
        // Reading back can yield one byte more than was written: the two characters for 0xFF carry
        // 12 bits, which round up to two bytes, the second zero.
        expected.resize((6 * wcslen(row.text) + 7) / 8);
        EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), expected) << game::Narrow(row.text);
    }

    // Skill ids below 256 take 8 bits: 94 bits, 12 bytes, 16 characters;
    // skill 3000 makes every id 12 bits: 126 bits, 16 bytes, 22 characters.
    AccountTemplateDataSkill d = {};
    // Without attributes 30 bits precede the skills: 4 each for type and version, 10 for the
    // professions, 4 for the count and 4 for each of the two widths. Eight skill ids follow.
    d.profPrimary = 1;
    d.skill[0] = 255;
    EXPECT_EQ(SkillCode(d).size(), 16u);
    d.skill[0] = 3000;
    EXPECT_EQ(SkillCode(d).size(), 22u);
}

// Each row edits a valid template; the model writes it whatever its values.
TEST(AccountCode, ValidationRules) {
    const int32_t refused = SkillRefusedByTemplates();
    ASSERT_NE(refused, 0);
    // The base template uses professions 2 and 5, so anything from 7 belongs to neither.
    const int32_t otherProfessionSkill = TemplateSkillsOf(7)[0];
    const int32_t secondaryPrimaryAttrib = AttribsOf(5, true)[0];
    const int32_t otherProfessionAttrib = AttribsOf(7, false)[0];
    const int32_t noProfessionAttrib = AttribsOf(CHAR_PROFESSION_ALL, false)[0];
    struct Row {
        const char* what;
        std::function<void(AccountTemplateDataSkill&)> edit;
        bool valid;
    } rows[] = {
        { "as built", [](AccountTemplateDataSkill&) {}, true },
        { "no secondary", [](AccountTemplateDataSkill& d) {
              // Attribute entry 1 and skill slot 2 belong to profession 5 and have to go with it.
              // They are set to zero, not just left out of the count, because SameSkill compares
              // them too.
              d.profSecondary = 0;
              d.attribCount = 1;
              d.attrib[1] = d.attribValue[1] = d.skill[2] = 0;
          }, true },
        { "primary 0", [](AccountTemplateDataSkill& d) { d.profPrimary = 0; }, false },
        { "primary 11", [](AccountTemplateDataSkill& d) { d.profPrimary = 11; }, false },
        { "secondary 11", [](AccountTemplateDataSkill& d) { d.profSecondary = 11; }, false },
        { "value 13", [](AccountTemplateDataSkill& d) { d.attribValue[1] = 13; }, false },
        { "value 15", [](AccountTemplateDataSkill& d) { d.attribValue[0] = 15; }, false },
        { "id 51", [](AccountTemplateDataSkill& d) { d.attrib[1] = 51; }, false },
        { "id 63", [](AccountTemplateDataSkill& d) { d.attrib[1] = 63; }, false },
        { "attribute of no profession", [&](AccountTemplateDataSkill& d) { d.attrib[1] = noProfessionAttrib; }, false },
        { "attribute of a third profession", [&](AccountTemplateDataSkill& d) { d.attrib[1] = otherProfessionAttrib; }, false },
        { "secondary's primary attribute", [&](AccountTemplateDataSkill& d) { d.attrib[1] = secondaryPrimaryAttrib; }, false },
        { "skill refused by templates", [&](AccountTemplateDataSkill& d) { d.skill[7] = refused; }, false },
        { "skill of a third profession", [&](AccountTemplateDataSkill& d) { d.skill[7] = otherProfessionSkill; }, false },
        { "skill 3433", [](AccountTemplateDataSkill& d) { d.skill[3] = 3433; }, false },
        { "eleven entries", [](AccountTemplateDataSkill& d) {
              d.attribCount = 11;
              // The added entries repeat one attribute id with 0 points, so this valid row also
              // shows that duplicates are accepted and that the number of entries is what sets it
              // apart from the next row.
              for (int i = 2; i < 11; ++i) { d.attrib[i] = d.attrib[1]; d.attribValue[i] = 0; }
          }, true },
        { "twelve entries", [](AccountTemplateDataSkill& d) {
              // Twelve still fits the four-bit count, so the code itself is well formed and the
              // refusal has to come from the limit on entries.
              d.attribCount = 12;
              for (int i = 2; i < 12; ++i) { d.attrib[i] = d.attrib[1]; d.attribValue[i] = 0; }
          }, false },
    };
    for (const Row& row : rows) {
        AccountTemplateDataSkill d = BaseSkill();
        row.edit(d);
        std::wstring text = ModelSkill(d).Text();
        AccountTemplateDataSkill out;
        // The filler makes leftovers visible: a valid read has to set every byte of the record,
        // and a refused one has to clear it to zero.
        memset(&out, 0x5A, sizeof(out));
        uint32_t error = 7;
        EXPECT_EQ(AccountCliTemplateSkillFromCode(text.c_str(), &out, &error), row.valid) << row.what;
        EXPECT_EQ(error, row.valid ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_INVALID_CODE) << row.what;
        EXPECT_TRUE(SameSkill(out, row.valid ? d : AccountTemplateDataSkill{})) << row.what;
        // The type query judges the contents as well as the header: a code with a skill header but
        // a refused field gives 2, not the skill type.
        EXPECT_EQ(AccountCliTemplateCodeGetType(text.c_str()), row.valid ? 0u : 2u) << row.what;
    }

    struct EquipRow {
        const char* what;
        std::function<void(AccountTemplateItem&)> edit;
        bool valid;
    } equipRows[] = {
        { "color 0", [](AccountTemplateItem& i) { i.color = 0; }, true },
        { "color 1", [](AccountTemplateItem& i) { i.color = 1; }, false },
        { "color 13", [](AccountTemplateItem& i) { i.color = 13; }, true },
        { "color 14", [](AccountTemplateItem& i) { i.color = 14; }, false },
        { "color 15", [](AccountTemplateItem& i) { i.color = 15; }, false },
        { "item 339", [](AccountTemplateItem& i) { i.pvpItemIndex = 339; }, true },
        { "item 340", [](AccountTemplateItem& i) { i.pvpItemIndex = 340; }, false },
        { "unlock 389", [](AccountTemplateItem& i) { i.unlockId[2] = 389; }, true },
        { "unlock 390", [](AccountTemplateItem& i) { i.unlockId[2] = 390; }, false },
        { "unlock past the count", [](AccountTemplateItem& i) { i.unlockCount = 1; i.unlockId[2] = 0; }, true },
        { "slot 7", [](AccountTemplateItem& i) { i.equipSlot = 7; }, true },
    };
    for (const EquipRow& row : equipRows) {
        AccountTemplateDataEquip d = {};
        // Seven is the most the three-bit item count can hold.
        d.itemCount = 7;
        for (AccountTemplateItem& item : d.item)
            item = AccountTemplateItem{ 2, 100, 3, { 5, 6, 7 }, 4 };
        // Just the last item is edited, so the reader has to get through six valid items first and
        // still refuse the whole record for the seventh.
        row.edit(d.item[6]);
        std::wstring text = ModelEquip(d).Text();
        AccountTemplateDataEquip out;
        uint32_t error = 7;
        EXPECT_EQ(AccountCliTemplateEquipFromCode(text.c_str(), &out, &error), row.valid) << row.what;
        EXPECT_EQ(error, row.valid ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_INVALID_CODE) << row.what;
        if (row.valid) {
            // The texts are compared, not the records: in the row that lowers unlockCount to 1,
            // the edited item keeps a 6 in its second unlock entry, which the code does not carry.
            EXPECT_EQ(EquipCode(out), text) << row.what;
        }
    }
}

// The header decides the kind; a reader of one kind refuses the other's
// current form; text after the code is ignored.
TEST(AccountCode, HeadersKindsAndTrailingText) {
    AccountTemplateDataSkill skill = BaseSkill();
    AccountTemplateDataEquip equip = {};
    equip.itemCount = 2;
    equip.item[0] = AccountTemplateItem{ 1, 33, 1, { 300, 0, 0 }, 0 };
    equip.item[1] = AccountTemplateItem{ 6, 339, 0, {}, 13 };
    std::wstring skillText = ModelSkill(skill).Text(), equipText = ModelEquip(equip).Text();

    AccountTemplateDataSkill skillOut;
    AccountTemplateDataEquip equipOut;
    uint32_t error = 7;
    // Old forms, without a version.
    std::wstring oldEquip = ModelEquip(equip, 1).Text();
    // Type 1 is followed directly by the first width, 9, whose low two bits are 1 and 0. The first
    // character is therefore 1 + 16 = 17, an 'R'.
    EXPECT_NE(oldEquip[0], L'P');
    EXPECT_TRUE(AccountCliTemplateEquipFromCode(oldEquip.c_str(), &equipOut, &error));
    EXPECT_TRUE(SameEquip(equipOut, equip));
    EXPECT_EQ(AccountCliTemplateCodeGetType(oldEquip.c_str()), ACCOUNT_TEMPLATE_TYPE_EQUIP);
    std::wstring oldSkill = ModelSkill(skill, 0).Text();
    EXPECT_TRUE(AccountCliTemplateSkillFromCode(oldSkill.c_str(), &skillOut, &error));
    EXPECT_TRUE(SameSkill(skillOut, skill));
    EXPECT_EQ(AccountCliTemplateCodeGetType(oldSkill.c_str()), ACCOUNT_TEMPLATE_TYPE_SKILL);

    // The other kind, and a version other than 0.
    memset(&equipOut, 0x5A, sizeof(equipOut));
    EXPECT_FALSE(AccountCliTemplateEquipFromCode(skillText.c_str(), &equipOut, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_INVALID_CODE);
    EXPECT_TRUE(SameEquip(equipOut, AccountTemplateDataEquip{}));
    error = 7;
    EXPECT_FALSE(AccountCliTemplateSkillFromCode(equipText.c_str(), &skillOut, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_INVALID_CODE);
    // The first letter does not settle the matter: version 8 has its low two bits clear, so that
    // equipment code still begins with 'P', while skill version 1 turns 'O' into 'e'. Both readers
    // have to refuse both codes.
    for (const std::wstring& versioned : { ModelSkill(skill, 14, 1).Text(), ModelEquip(equip, 15, 8).Text() }) {
        EXPECT_EQ(AccountCliTemplateCodeGetType(versioned.c_str()), 2u);
        EXPECT_FALSE(AccountCliTemplateSkillFromCode(versioned.c_str(), &skillOut, nullptr));
        EXPECT_FALSE(AccountCliTemplateEquipFromCode(versioned.c_str(), &equipOut, nullptr));
    }
    EXPECT_EQ(AccountCliTemplateCodeGetType(L""), 2u);

    // Each tail starts with a character outside the code alphabet.
    for (const wchar_t* tail : { L" and the rest", L"==", L"\r\n", L"\xFF21\xFF22" /* wide letters */ }) {
        std::wstring text = skillText + tail;
        EXPECT_TRUE(AccountCliTemplateSkillFromCode(text.c_str(), &skillOut, nullptr)) << game::Narrow(tail);
        EXPECT_TRUE(SameSkill(skillOut, skill));
        text = equipText + tail;
        EXPECT_TRUE(AccountCliTemplateEquipFromCode(text.c_str(), &equipOut, nullptr)) << game::Narrow(tail);
        EXPECT_TRUE(SameEquip(equipOut, equip));
    }
    // A code far longer than any template is read for its first characters only.
    std::wstring longText = skillText + std::wstring(5000, L'A');
    // Unlike the tails above, 'A' belongs to the alphabet, so all 5000 characters could be read as
    // digits of value 0.
    EXPECT_TRUE(AccountCliTemplateSkillFromCode(longText.c_str(), &skillOut, nullptr));
}

TEST(AccountCode, SecondaryProfessionRules) {
    const int32_t secondaryAttrib = AttribsOf(5, false)[0];
    const int32_t secondarySkill = TemplateSkillsOf(5)[0];
    struct Row {
        const char* what;
        int32_t     secondary;
        int32_t     attrib;  // of entry 1 (0 points), -1: no entry
        int32_t     skill;   // in slot 2
        // Whether the secondary counts as used. An attribute entry is enough even with 0 points,
        // and so is a single skill; a skill of profession 5 does not count when no secondary is
        // set.
        bool        uses;
    } rows[] = {
        { "attribute with 0 points", 5, secondaryAttrib, 0, true },
        { "skill only", 5, -1, secondarySkill, true },
        { "nothing of it", 5, -1, 0, false },
        { "none", 0, -1, secondarySkill, false },
    };
    for (const Row& row : rows) {
        AccountTemplateDataSkill d = {};
        d.profPrimary = 2;
        d.profSecondary = row.secondary;
        d.attribCount = 1;
        d.attrib[0] = AttribsOf(2, true)[0];
        d.attribValue[0] = 10;
        if (row.attrib >= 0) {
            d.attribCount = 2;
            d.attrib[1] = row.attrib;
        }
        d.skill[2] = row.skill;
        // The query comes before the drop, which may clear profSecondary and so change the answer.
        EXPECT_EQ(AccountCliTemplateSkillUsesSecondary(d), row.uses) << row.what;
        AccountCliTemplateSkillDropUnusedSecondary(&d);
        EXPECT_EQ(d.profSecondary, row.uses ? row.secondary : 0) << row.what;
    }
}

}  // namespace
