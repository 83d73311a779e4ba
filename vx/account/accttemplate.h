// Template codes: skill templates (two professions, attribute points, an
// eight-slot bar) and equipment templates (up to seven player-versus-player
// items with upgrades and dye) as short text codes that players copy, paste
// into chat and type back in.  The template files hold the same text.
//
// A code is a bit stream, every field unsigned and least significant bit
// first, in the alphabet "A-Za-z0-9+/" six bits a character, again least
// significant bit first (the alphabet is Base64's, the bit order is not).
// It starts with a 4-bit type: 14 skill and 15 equipment, each followed by a
// 4-bit version that must be 0; 1 is the old equipment form and every other
// type the old skill form, both without a version.
//
// Codes are outside data.  The reader takes any bytes: a field out of range,
// a code cut short (a field reaching past the last byte) or the wrong kind
// makes the whole code invalid and clears the output record; nothing is
// clamped.  Text stops at the first character outside the alphabet and is
// read for at most ACCOUNT_TEMPLATE_CODE_MAX_CHARS characters, more than any
// valid code holds.  The writers take validated records: a value that does
// not fit its field is an assertion.  Platform-free (fuzz target accttemplate).
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr unsigned ACCOUNT_TEMPLATE_ATTRIBS       = 12;  // room of the record; a valid code holds at most 11
constexpr unsigned ACCOUNT_TEMPLATE_SKILLS        = 8;
constexpr unsigned ACCOUNT_TEMPLATE_ITEMS         = 7;
constexpr unsigned ACCOUNT_TEMPLATE_ITEM_UNLOCKS  = 3;
constexpr unsigned ACCOUNT_TEMPLATE_ATTRIB_POINTS = 12;  // the most points an attribute entry holds
// The longest skill code has 80 characters, the longest equipment code 84.
constexpr unsigned ACCOUNT_TEMPLATE_CODE_MAX_CHARS = 128;

// Template types, also the kinds a code decodes to.
enum : unsigned {
    ACCOUNT_TEMPLATE_TYPE_SKILL = 0,
    ACCOUNT_TEMPLATE_TYPE_EQUIP = 1,
    ACCOUNT_TEMPLATE_TYPES      = 2,  // as a kind: not a valid code
};

// The error values of the template operations.
enum : uint32_t {
    ACCOUNT_TEMPLATE_ERROR_INVALID_CODE = 0,
    ACCOUNT_TEMPLATE_ERROR_INVALID_NAME = 1,
    ACCOUNT_TEMPLATE_ERROR_FILE         = 2,
    ACCOUNT_TEMPLATE_ERROR_NONE         = 3,
};

struct AccountTemplateDataSkill {
    int32_t profPrimary;    // 1..10; 0 is no template
    int32_t profSecondary;  // 0 none, 1..10
    int32_t attribCount;    // entries used, 0..11
    int32_t attrib[ACCOUNT_TEMPLATE_ATTRIBS];       // attribute ids, below CONST_ATTRIBUTES
    int32_t attribValue[ACCOUNT_TEMPLATE_ATTRIBS];  // points, 0..12
    int32_t skill[ACCOUNT_TEMPLATE_SKILLS];         // below CONST_SKILLS; 0 an empty slot
};
static_assert(sizeof(AccountTemplateDataSkill) == 35 * 4, "skill template words");

struct AccountTemplateItem {
    int32_t equipSlot;     // 0..7 in a code
    int32_t pvpItemIndex;  // below ITEM_PVP_ITEM_COUNT
    int32_t unlockCount;   // 0..3
    int32_t unlockId[ACCOUNT_TEMPLATE_ITEM_UNLOCKS];  // below ITEM_PVP_UNLOCK_COUNT
    int32_t color;         // dye 0..13, never 1
};

struct AccountTemplateDataEquip {
    int32_t             itemCount;  // 0..7
    AccountTemplateItem item[ACCOUNT_TEMPLATE_ITEMS];
};
static_assert(sizeof(AccountTemplateDataEquip) == 50 * 4, "equipment template words");

// Writes the record as a current code (type 14 or 15, version 0), replacing
// the bytes.
void AcctTemplateWriteSkill(const AccountTemplateDataSkill& data, TArray<uint8_t>* bytes);
void AcctTemplateWriteEquip(const AccountTemplateDataEquip& data, TArray<uint8_t>* bytes);

// Reads a code.  `kind` ACCOUNT_TEMPLATE_TYPES takes either kind by its
// header; a single kind rejects the other's current type (the skill reader
// type 15, the equipment reader type 14) and reads every other type as its
// own kind.  Answers the kind read, or ACCOUNT_TEMPLATE_TYPES when the code is
// not valid; the record of the kind (either may be null) is then all zero.
unsigned AcctTemplateRead(const uint8_t* bytes, unsigned count, unsigned kind, AccountTemplateDataSkill* skill,
                          AccountTemplateDataEquip* equip);

// Bytes as code text, zero-terminated, replacing the text.
void AcctTemplateBytesToText(const uint8_t* bytes, unsigned count, TArray<wchar_t>* text);
// Code text as bytes (replaced): up to the first character outside the
// alphabet (or `chars`), at most ACCOUNT_TEMPLATE_CODE_MAX_CHARS characters.
void AcctTemplateTextToBytes(const wchar_t* text, TArray<uint8_t>* bytes);
void AcctTemplateTextToBytes(const char* text, unsigned chars, TArray<uint8_t>* bytes);

// True when the secondary profession is set and one of the used attribute
// entries (whatever its points) or one of the skills belongs to it.
bool AcctTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data);
// Clears a secondary profession that nothing uses.
void AcctTemplateSkillDropUnusedSecondary(AccountTemplateDataSkill* data);
