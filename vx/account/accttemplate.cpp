// Template codes: the bit layouts, the text form and the validation.
#include "vx/account/accttemplate.h"

#include "base/compress/bitio.h"
#include "base/rtl/err.h"
#include "vx/const/const.h"
#include "vx/const/constattrib.h"
#include "vx/const/constitem.h"
#include "vx/const/constskill.h"
#include "vx/item/itemtype.h"

#include <type_traits>

namespace {

// A character's position is its 6-bit value, and CodeDigit is the reverse mapping, so the two must
// change together.
const char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The type is the first 4 bits of a code. Types 14 and 15 are followed by a 4-bit version, type 1
// is not. The write functions here produce only 14 and 15.
enum : uint32_t {
    CODE_TYPE_EQUIP_OLD = 1,
    CODE_TYPE_SKILL     = 14,
    CODE_TYPE_EQUIP     = 15,
    CODE_VERSION        = 0,
};

// Skill ids take s + 8 bits, attribute ids a + 4, professions 4 + 2p.
constexpr unsigned SKILL_ID_BASE_BITS  = 8;
constexpr unsigned ATTRIB_ID_BASE_BITS = 4;
constexpr unsigned PROF_BASE_BITS      = 4;

// The alphabet index of a character, -1 outside it.
int CodeDigit(unsigned ch) {
    if (ch >= 'A' && ch <= 'Z')
        return (int)(ch - 'A');
    if (ch >= 'a' && ch <= 'z')
        return (int)(ch - 'a') + 26;
    if (ch >= '0' && ch <= '9')
        return (int)(ch - '0') + 52;
    if (ch == '+')
        return 62;
    if (ch == '/')
        return 63;
    return -1;
}

// Bits needed for the value: the index of its highest set bit plus one.
unsigned BitsNeeded(uint32_t value) {
    // Gives 0 for 0, 1 for 1, 8 for 255 and 9 for 256.
    unsigned n = 0;
    for (; value; value >>= 1)
        ++n;
    return n;
}

void Write(BitWriter* writer, unsigned bits, int32_t value) {
    ASSERT(value >= 0);
    // The width is tested first because shifting a 32-bit value by 32 or more is undefined.
    ASSERT_TEXT(bits >= 32 || (uint32_t)value < (1u << bits), "the value fits its field");
    BitWriterWrite(writer, bits, (uint32_t)value);
}

// Zero is refused here, so a primary profession is required, while SkillValid lets the secondary
// be zero, meaning none.
bool ProfessionIsPrimary(int32_t profession) { return profession >= 1 && profession < (int32_t)CHAR_PROFESSIONS; }

bool SkillValid(const AccountTemplateDataSkill& data) {
    if (!ProfessionIsPrimary(data.profPrimary) || data.profSecondary < 0 ||
        data.profSecondary >= (int32_t)CHAR_PROFESSIONS)
        return false;
    // The bound is strict: a record holds at most ACCOUNT_TEMPLATE_ATTRIBS - 1 attributes, the
    // same limit that ReadSkill and AcctTemplateWriteSkill apply.
    if (data.attribCount < 0 || data.attribCount >= (int32_t)ACCOUNT_TEMPLATE_ATTRIBS)
        return false;
    for (int32_t i = 0; i < data.attribCount; ++i) {
        int32_t id = data.attrib[i];
        if (data.attribValue[i] < 0 || data.attribValue[i] > (int32_t)ACCOUNT_TEMPLATE_ATTRIB_POINTS || id < 0 ||
            id >= (int32_t)CONST_ATTRIBUTES)
            return false;
        // The id was range-checked just above, which has to happen before it is used for the
        // lookups.
        uint32_t profession = ConstAttribGetProfession((unsigned)id);
        if (profession == CHAR_PROFESSION_ALL ||
            (profession != (uint32_t)data.profPrimary && profession != (uint32_t)data.profSecondary))
            return false;
        // A primary attribute counts only for the primary profession; having its profession as the
        // secondary is not enough.
        if (ConstAttribGetFlags((unsigned)id) == ATTRIB_FLAG_PRIMARY && profession != (uint32_t)data.profPrimary)
            return false;
    }
    for (int32_t skill : data.skill) {
        // Zero is an empty skill slot and may stand anywhere in the bar.
        if (!skill)
            continue;
        if (skill < 0 || skill >= (int32_t)CONST_SKILLS)
            return false;
        const SkillData* row = ConstSkillGet((unsigned)skill);
        if (row->availability != 1)
            return false;
        // A skill whose row has profession 0 fits every template; any other must belong to one of
        // the two professions.
        if (row->profession && row->profession != data.profPrimary && row->profession != data.profSecondary)
            return false;
    }
    return true;
}

bool EquipValid(const AccountTemplateDataEquip& data) {
    for (int32_t i = 0; i < data.itemCount; ++i) {
        const AccountTemplateItem& item = data.item[i];
        // Only upper bounds are tested, since ReadEquip fills each field from at most 15 bits and
        // none can come out negative. Colors run from 0 to 13, without 1.
        if (item.pvpItemIndex >= (int32_t)ITEM_PVP_ITEM_COUNT || item.equipSlot >= (int32_t)ITEM_EQUIP_SLOTS ||
            item.unlockCount > (int32_t)ACCOUNT_TEMPLATE_ITEM_UNLOCKS || item.color >= 14 || item.color == 1)
            return false;
        for (int32_t u = 0; u < item.unlockCount; ++u)
            if (item.unlockId[u] >= (int32_t)ITEM_PVP_UNLOCK_COUNT)
                return false;
    }
    return true;
}

// The fields after the header.  False when the code runs out of bits or
// holds more attribute entries than the record has room for.
bool ReadSkill(BitReader* reader, AccountTemplateDataSkill* data) {
    // The 2-bit code 0 to 3 gives a width of 4, 6, 8 or 10 bits, shared by both professions.
    unsigned profBits = PROF_BASE_BITS + 2 * BitReaderRead(reader, 2);
    data->profPrimary = (int32_t)BitReaderRead(reader, profBits);
    data->profSecondary = (int32_t)BitReaderRead(reader, profBits);
    uint32_t count = BitReaderRead(reader, 4);
    // Checked before the loop, because the 4-bit count can be as high as 15 and would otherwise
    // index past the attribute arrays.
    if (count >= ACCOUNT_TEMPLATE_ATTRIBS)
        return false;
    data->attribCount = (int32_t)count;
    // The 4-bit number is added to the base width, so attribute ids take 4 to 19 bits and, further
    // down, skill ids 8 to 23.
    unsigned attribBits = ATTRIB_ID_BASE_BITS + BitReaderRead(reader, 4);
    for (uint32_t i = 0; i < count; ++i) {
        data->attrib[i] = (int32_t)BitReaderRead(reader, attribBits);
        data->attribValue[i] = (int32_t)BitReaderRead(reader, 4);
    }
    unsigned skillBits = SKILL_ID_BASE_BITS + BitReaderRead(reader, 4);
    for (int32_t& skill : data->skill)
        skill = (int32_t)BitReaderRead(reader, skillBits);
    // Running out of bits is tested once, after all the reads. The end flag comes first, so a code
    // that is too short fails whatever values were read.
    return !reader->m_endFlag && SkillValid(*data);
}

// Both id widths come from the code itself and not from the present table sizes, so a code written
// with other widths can still be read. EquipValid then checks the ids against the present tables.
bool ReadEquip(BitReader* reader, AccountTemplateDataEquip* data) {
    unsigned indexBits = BitReaderRead(reader, 4);
    unsigned unlockBits = BitReaderRead(reader, 4);
    data->itemCount = (int32_t)BitReaderRead(reader, 3);
    for (int32_t i = 0; i < data->itemCount; ++i) {
        AccountTemplateItem& item = data->item[i];
        item.equipSlot = (int32_t)BitReaderRead(reader, 3);
        item.pvpItemIndex = (int32_t)BitReaderRead(reader, indexBits);
        item.unlockCount = (int32_t)BitReaderRead(reader, 2);
        item.color = (int32_t)BitReaderRead(reader, 4);
        for (int32_t u = 0; u < item.unlockCount; ++u)
            item.unlockId[u] = (int32_t)BitReaderRead(reader, unlockBits);
    }
    return !reader->m_endFlag && EquipValid(*data);
}

template <class C> void TextToBytes(const C* text, unsigned chars, TArray<uint8_t>* bytes) {
    ASSERT(bytes);
    bytes->Clear();
    BitWriter writer;
    BitWriterInit(&writer, bytes);
    // Longer text is cut to the limit without an error.
    if (chars > ACCOUNT_TEMPLATE_CODE_MAX_CHARS)
        chars = ACCOUNT_TEMPLATE_CODE_MAX_CHARS;
    for (unsigned i = 0; i < chars; ++i) {
        // Narrow units only: a wide character never stands for a letter of the alphabet.
        unsigned ch = (unsigned)(typename std::make_unsigned<C>::type)text[i];
        int digit = CodeDigit(ch);
        // The first character outside the alphabet, such as a space or a line end, finishes the
        // code. What came before it is kept, so the caller gets a shorter result and no failure.
        if (digit < 0)
            break;
        BitWriterWrite(&writer, 6, (uint32_t)digit);
    }
    // Characters carry 6 bits and bytes 8, so the writer can still hold part of a byte here: 4
    // characters fill 3 bytes exactly, 3 characters leave 2 bits over.
    BitWriterFlush(&writer);
}

}  // namespace

// Writes the fields in the order ReadSkill takes them, so a change to one needs the same change to
// the other. The data must already be in range: the asserts check ranges but not whether
// attributes and skills fit the professions.
void AcctTemplateWriteSkill(const AccountTemplateDataSkill& data, TArray<uint8_t>* bytes) {
    ASSERT(bytes);
    bytes->Clear();
    BitWriter writer;
    BitWriterInit(&writer, bytes);
    Write(&writer, 4, CODE_TYPE_SKILL);
    Write(&writer, 4, CODE_VERSION);

    ASSERT(data.profPrimary >= 0 && data.profSecondary >= 0);
    int32_t largest = data.profPrimary > data.profSecondary ? data.profPrimary : data.profSecondary;
    unsigned n = BitsNeeded((uint32_t)(largest > 1 ? largest : 1));
    // Rounds up to the next width of 4 + 2p. A value of 4 bits or less gives p = 0; 5 or 6 bits
    // give 1, a width of 6; 7 bits give 2, a width of 8. More than 10 bits would need p = 4, which
    // the 2-bit field cannot hold.
    unsigned p = n < 5 ? 0 : (n - 3) / 2;
    ASSERT(p < 4);
    Write(&writer, 2, (int32_t)p);
    Write(&writer, PROF_BASE_BITS + 2 * p, data.profPrimary);
    Write(&writer, PROF_BASE_BITS + 2 * p, data.profSecondary);

    ASSERT(data.attribCount >= 0 && data.attribCount < (int32_t)ACCOUNT_TEMPLATE_ATTRIBS);
    Write(&writer, 4, data.attribCount);
    // The width is written ahead of the entries, so the largest id has to be found in a pass of
    // its own.
    uint32_t largestAttrib = 1;
    for (int32_t i = 0; i < data.attribCount; ++i) {
        ASSERT(data.attrib[i] >= 0 && data.attrib[i] < (int32_t)CONST_ATTRIBUTES);
        ASSERT(data.attribValue[i] >= 0 && data.attribValue[i] <= (int32_t)ACCOUNT_TEMPLATE_ATTRIB_POINTS);
        if ((uint32_t)data.attrib[i] > largestAttrib)
            largestAttrib = (uint32_t)data.attrib[i];
    }
    n = BitsNeeded(largestAttrib);
    // Ids up to 15 fit the base 4 bits and give 0. Should the largest be 20, it needs 5 bits, a is
    // 1 and each id in the code takes 5 bits.
    unsigned a = n > ATTRIB_ID_BASE_BITS ? n - ATTRIB_ID_BASE_BITS : 0;
    Write(&writer, 4, (int32_t)a);
    for (int32_t i = 0; i < data.attribCount; ++i) {
        Write(&writer, ATTRIB_ID_BASE_BITS + a, data.attrib[i]);
        Write(&writer, 4, data.attribValue[i]);
    }

    uint32_t largestSkill = 1;
    for (int32_t skill : data.skill) {
        ASSERT(skill >= 0 && skill < (int32_t)CONST_SKILLS);
        if ((uint32_t)skill > largestSkill)
            largestSkill = (uint32_t)skill;
    }
    n = BitsNeeded(largestSkill);
    // One large id widens all the slots: if the largest skill is 300 it needs 9 bits, s is 1, and
    // empty slots take 9 bits as well.
    unsigned s = n > SKILL_ID_BASE_BITS ? n - SKILL_ID_BASE_BITS : 0;
    Write(&writer, 4, (int32_t)s);
    for (int32_t skill : data.skill)
        Write(&writer, SKILL_ID_BASE_BITS + s, skill);
    BitWriterFlush(&writer);
}

void AcctTemplateWriteEquip(const AccountTemplateDataEquip& data, TArray<uint8_t>* bytes) {
    ASSERT(bytes);
    bytes->Clear();
    BitWriter writer;
    BitWriterInit(&writer, bytes);
    Write(&writer, 4, CODE_TYPE_EQUIP);
    Write(&writer, 4, CODE_VERSION);
    // Room for every index and one more, as the codes in circulation have it.
    unsigned indexBits = BitsNeeded(ITEM_PVP_ITEM_COUNT + 1);
    unsigned unlockBits = BitsNeeded(ITEM_PVP_UNLOCK_COUNT + 1);
    // The widths are themselves sent in 4-bit fields, so 15 is the largest that can be written.
    ASSERT(indexBits < 16 && unlockBits < 16);
    Write(&writer, 4, (int32_t)indexBits);
    Write(&writer, 4, (int32_t)unlockBits);
    ASSERT(data.itemCount >= 0 && data.itemCount <= (int32_t)ACCOUNT_TEMPLATE_ITEMS);
    Write(&writer, 3, data.itemCount);
    for (int32_t i = 0; i < data.itemCount; ++i) {
        const AccountTemplateItem& item = data.item[i];
        // Write asserts that each value is not negative and fits its field, which is what checks
        // the slot, index, color and unlock ids here.
        Write(&writer, 3, item.equipSlot);
        Write(&writer, indexBits, item.pvpItemIndex);
        ASSERT(item.unlockCount <= (int32_t)ACCOUNT_TEMPLATE_ITEM_UNLOCKS);
        Write(&writer, 2, item.unlockCount);
        Write(&writer, 4, item.color);
        for (int32_t u = 0; u < item.unlockCount; ++u)
            Write(&writer, unlockBits, item.unlockId[u]);
    }
    BitWriterFlush(&writer);
}

// Returns the kind that was read, or ACCOUNT_TEMPLATE_TYPES if the code is not valid. Passing
// ACCOUNT_TEMPLATE_TYPES as the kind accepts either one and lets the code's type decide.
unsigned AcctTemplateRead(const uint8_t* bytes, unsigned count, unsigned kind, AccountTemplateDataSkill* skill,
                          AccountTemplateDataEquip* equip) {
    ASSERT(kind <= ACCOUNT_TEMPLATE_TYPES);
    ASSERT(bytes || !count);
    AccountTemplateDataSkill skillData = {};
    AccountTemplateDataEquip equipData = {};
    BitReader reader;
    BitReaderInit(&reader, bytes, count);

    uint32_t type = BitReaderRead(&reader, 4);
    unsigned read = type == CODE_TYPE_EQUIP || type == CODE_TYPE_EQUIP_OLD ? ACCOUNT_TEMPLATE_TYPE_EQUIP
                                                                           : ACCOUNT_TEMPLATE_TYPE_SKILL;
    bool valid = true;
    // The order of the conditions matters: the version bits are read only for types 14 and 15. For
    // any other type the next bits already belong to the fields and must not be consumed.
    if ((type == CODE_TYPE_SKILL || type == CODE_TYPE_EQUIP) && BitReaderRead(&reader, 4) != CODE_VERSION)
        valid = false;
    // A requested kind refuses only the other kind's current type. Any remaining type number, 1
    // included, is then read with the layout of the requested kind.
    if (kind == ACCOUNT_TEMPLATE_TYPE_SKILL)
        valid = valid && type != CODE_TYPE_EQUIP;
    else if (kind == ACCOUNT_TEMPLATE_TYPE_EQUIP)
        valid = valid && type != CODE_TYPE_SKILL;
    if (kind != ACCOUNT_TEMPLATE_TYPES)
        read = kind;
    // Stays behind the valid test, so the fields of a code with a refused type or version are not
    // read at all.
    if (valid)
        valid = read == ACCOUNT_TEMPLATE_TYPE_SKILL ? ReadSkill(&reader, &skillData) : ReadEquip(&reader, &equipData);

    // Both outputs are optional, and each one given is always written. It is zeroed when the code
    // is invalid or of the other kind, so a partly read record never reaches the caller.
    if (skill)
        *skill = valid && read == ACCOUNT_TEMPLATE_TYPE_SKILL ? skillData : AccountTemplateDataSkill{};
    if (equip)
        *equip = valid && read == ACCOUNT_TEMPLATE_TYPE_EQUIP ? equipData : AccountTemplateDataEquip{};
    return valid ? read : ACCOUNT_TEMPLATE_TYPES;
}

void AcctTemplateBytesToText(const uint8_t* bytes, unsigned count, TArray<wchar_t>* text) {
    ASSERT(text);
    ASSERT(bytes || !count);
    text->Clear();
    BitReader reader;
    BitReaderInit(&reader, bytes, count);
    // Rounds up to whole characters: 1 byte needs 2, 3 bytes need 4. The 64-bit product keeps a
    // large count from overflowing when multiplied by 8.
    unsigned chars = (unsigned)(((uint64_t)count * 8 + 5) / 6);
    for (unsigned i = 0; i < chars; ++i)
        text->Add((wchar_t)s_alphabet[BitReaderRead(&reader, 6)]);
    // The terminator is part of the array, so Count is one more than the number of characters, and
    // no bytes at all give an empty string.
    text->Add(0);
}

void AcctTemplateTextToBytes(const wchar_t* text, TArray<uint8_t>* bytes) {
    ASSERT(text);
    unsigned chars = 0;
    // The limit is tested before the character, so the scan stays within
    // ACCOUNT_TEMPLATE_CODE_MAX_CHARS even if the text has no terminator by then.
    while (chars < ACCOUNT_TEMPLATE_CODE_MAX_CHARS && text[chars])
        ++chars;
    TextToBytes(text, chars, bytes);
}

// The length is given, so this text needs no terminator, and it may be null when the length is 0.
void AcctTemplateTextToBytes(const char* text, unsigned chars, TArray<uint8_t>* bytes) {
    ASSERT(text || !chars);
    TextToBytes(text, chars, bytes);
}

bool AcctTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data) {
    int32_t secondary = data.profSecondary;
    if (!secondary)
        return false;
    // Works on data that has not been validated: the count is clamped to the array, and ids
    // outside their tables are passed over before any lookup.
    int32_t count = data.attribCount < 0 ? 0 : data.attribCount;
    if (count > (int32_t)ACCOUNT_TEMPLATE_ATTRIBS)
        count = ACCOUNT_TEMPLATE_ATTRIBS;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = data.attrib[i];
        if (id >= 0 && id < (int32_t)CONST_ATTRIBUTES && ConstAttribGetProfession((unsigned)id) == (uint32_t)secondary)
            return true;
    }
    for (int32_t skill : data.skill)
        if (skill > 0 && skill < (int32_t)CONST_SKILLS && ConstSkillGet((unsigned)skill)->profession == secondary)
            return true;
    return false;
}

void AcctTemplateSkillDropUnusedSecondary(AccountTemplateDataSkill* data) {
    ASSERT(data);
    // Only the secondary profession changes. No attribute or skill in the template belongs to it
    // at this point, so a template that passed SkillValid still does.
    if (data->profSecondary && !AcctTemplateSkillUsesSecondary(*data))
        data->profSecondary = 0;
}
