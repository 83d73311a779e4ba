// Names of keys and bindable actions.
#include "vx/const/programmer/constkey.h"

#include "base/os/win32/osinput.h"
#include "engine/text/text.h"
#include "vx/const/const.h"

namespace {

struct KeyInfo {
    uint32_t inputName;
    uint32_t actionName;
};

#include "vx/const/gen/constkeytextdata.inc"
static_assert(arrsize(s_keyName) == CONST_KEY_MAP_SIZE, "one name per key code");
// Row 0 belongs to code 128, so a new code needs its row at code - 128.
static_assert(arrsize(s_keyInfo) == CONST_KEY_TERM - CONST_KEY_FIRST, "one row per input code");

// A literal character.
constexpr uint32_t TEXT_ID_CHARACTER = 8;

ConstKeyCharFunc s_keyChar = OsKeyToChar;

// Numbered inputs share one name; parameters 1 and 2 tell them apart.
struct KeyGroup {
    // Both ends are inclusive.
    uint32_t first, last;
    // Usually first - 1, so numbering starts at 1; the group 198 to 201 has base 189 and so counts
    // 9 to 12.
    uint32_t base;    // parameter 1 = code - base
    uint32_t param2;  // 0: none
};
const KeyGroup s_keyGroup[] = {
    {129, 132, 128, 0}, {150, 157, 149, 0}, {164, 171, 163, 0}, {180, 181, 179, 0}, {198, 201, 189, 0},
    {229, 236, 228, 1}, {237, 244, 236, 2}, {245, 252, 244, 3}, {262, 269, 261, 4}, {270, 277, 269, 5},
    {278, 285, 277, 6}, {286, 293, 285, 7},
};

// The groups do not overlap, so the first hit is the only one. Code 240 falls in 237 to 244 and
// gets parameter 1 = 240 - 236 = 4 and parameter 2 = 2; a code outside the groups is encoded
// without parameters.
const wchar_t* EncodeInput(uint32_t id, uint32_t key) {
    for (const KeyGroup& group : s_keyGroup) {
        if (key < group.first || key > group.last)
            continue;
        if (group.param2)
            return TextEncodeParams(id, TEXT_PARAM_NUM1, key - group.base, TEXT_PARAM_NUM1 + 1, group.param2, 0);
        return TextEncodeParams(id, TEXT_PARAM_NUM1, key - group.base, 0);
    }
    return TextEncode(id);
}

}  // namespace

ConstKeyCharFunc ConstKeySetCharFunc(ConstKeyCharFunc func) {
    ConstKeyCharFunc previous = s_keyChar;
    // Null restores the OS source, so s_keyChar can be called without a test.
    s_keyChar = func ? func : OsKeyToChar;
    return previous;
}

const wchar_t* ConstKeyGetKeyName(uint32_t key) {
    if (key < CONST_KEY_MAP_SIZE) {
        // The keypad keeps its own names whatever it types.
        if (key < 91 || key > 106) {
            uint32_t ch = s_keyChar(key);
            // Drops 0, control characters, the space and delete, none of which would show as a
            // name; such keys go on to their name text.
            if (ch > 32 && ch != 127) {
                const wchar_t text[2] = {(wchar_t)(ch & 0xFFFF), 0};
                return TextEncodeParams(TEXT_ID_CHARACTER, TEXT_PARAM_STR1, text, 0);
            }
        }
        uint32_t id = s_keyName[key];
        // Keys 32 to 43 are numbered 1 to 12.
        if (key >= 32 && key <= 43)
            return TextEncodeParams(id, TEXT_PARAM_NUM1, key - 31, 0);
        // Keys 95 to 104 are numbered from 0, giving 0 to 9, unlike the ranges before and after,
        // which start at 1.
        if (key >= 95 && key <= 104)
            return TextEncodeParams(id, TEXT_PARAM_NUM1, key - 95, 0);
        if (key >= 107 && key <= 111)
            return TextEncodeParams(id, TEXT_PARAM_NUM1, key - 106, 0);
        return TextEncode(id);
    }
    // Codes 117 to 127 wrap to huge values in the unsigned subtraction, so one comparison rejects
    // them along with codes from 298 up.
    if (!CONST_CHECK_TEXT(key - CONST_KEY_FIRST < arrsize(s_keyInfo), "key - CONST_KEY_FIRST < arrsize(s_keyInfo)"))
        return TextEncode(CONST_TEXT_NONE);
    return EncodeInput(s_keyInfo[key - CONST_KEY_FIRST].inputName, key);
}

const wchar_t* ConstKeyGetActionName(uint32_t key) {
    if (!CONST_CHECK(key >= CONST_KEY_FIRST) || !CONST_CHECK(key < CONST_KEY_TERM))
        return TextEncode(CONST_TEXT_NONE);
    // Uses the same groups as the input names, so an action's text receives the same numbers as
    // its input's text.
    return EncodeInput(s_keyInfo[key - CONST_KEY_FIRST].actionName, key);
}
