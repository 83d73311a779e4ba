// The item name builder: names, the opening and closing lines, and the
// description of every modifier kind, group by group.
#include "vx/item/itemname.h"

#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constattrib.h"
#include "vx/const/constitem.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constchar.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/itemtype.h"

namespace {

// Marks a table slot that is present but names no text. Lookups can return it, so code that must
// not print such a slot tests with Exists(), which rejects both this and NO_ENTRY.
constexpr uint32_t TEXTSTRS = CONST_TEXT_NONE;
// A lookup whose index is out of its table: the word adds nothing.
constexpr uint32_t NO_ENTRY = 0xFFFFFFFF;

constexpr uint32_t TEXT_LINE_SEPARATOR = 2;
constexpr uint32_t TEXT_DAMAGE_ANY     = 3;     // a damage type past the table
constexpr uint32_t TEXT_WRAP           = 8;     // %str1%
constexpr uint32_t TEXT_INSCRIBED      = 56261;
constexpr uint32_t TEXT_PART_LIST      = 2472;
constexpr uint32_t TEXT_PART_JOIN      = 2475;
constexpr uint32_t TEXT_PRICE_MARK     = 71729;
constexpr uint32_t TEXT_WITH_RANK      = 2443;
constexpr uint32_t TEXT_REQUIREMENT    = 2473;
constexpr uint32_t TEXT_NO_ATTRIBUTE   = 56454;

constexpr unsigned C1 = TEXT_PARAM_CODED1, C2 = TEXT_PARAM_CODED1 + 1, C3 = TEXT_PARAM_CODED1 + 2;
constexpr unsigned N1 = TEXT_PARAM_NUM1, N2 = TEXT_PARAM_NUM1 + 1;

// Builder flags.
constexpr uint32_t BF_AUTO_COLOR   = 0x1;
// Set by a damage type word (587) that directly follows a prefix word. The next damage line then
// takes the automatic color, and words 584 and 634 clear the flag once they have made their lines.
constexpr uint32_t BF_DAMAGE_AFFIX = 0x2;
constexpr uint32_t BF_COLORED      = 0x4;
constexpr uint32_t BF_ALWAYS_COUNT = 0x8;
constexpr uint32_t BF_INSCRIPTION  = 0x10;
// This and the next flag are set by the first prefix and suffix word even when its text is missing
// or refused, so a second affix word of the same sort cannot take its place.
constexpr uint32_t BF_PREFIX_SEEN  = 0x20;
constexpr uint32_t BF_SUFFIX_SEEN  = 0x40;
constexpr uint32_t BF_NO_MODIFIERS = 0x80;
constexpr uint32_t BF_PRICE        = 0x100;
constexpr uint32_t BF_REQUIRE_COL  = 0x200;
// The pending parts include a requirement. Finish clears it together with the parts, and colors
// them with 2369 in place of 2366 when the caller also asked for BF_REQUIRE_COL.
constexpr uint32_t BF_REQUIREMENT  = 0x400;
constexpr uint32_t BF_TOOL_LINES   = 0x800;
constexpr uint32_t BF_SKIP_AFFIXES = 0x1000;
constexpr uint32_t BF_ITEM_COLOR   = 0x2000;

// Affix flags of the word after an affix word.
constexpr uint32_t AF_INSCRIPTION = 1, AF_PREFIX = 2, AF_SUFFIX = 4;

// An index into s_colorText whose slot holds no text: Finish must swap it for one of 3 to 7 before
// the lookup.
constexpr uint32_t COLOR_AUTO = 2;
const uint32_t s_colorText[] = { 2366, 2363, TEXTSTRS, 2364, 2370, 2368, 2371, 65820, 71727 };

constexpr uint32_t ITEM_TEXTS = 18;
// Four word kinds read this table at different offsets: 611 at a, 615 at b + 2, 606 at a + 3 and
// 609 at a + 13. Word 609 with a = 1 thus reads slot 14, text 69417, so inserting a slot would
// change what existing words print.
const uint32_t s_itemNameTexts[ITEM_TEXTS] = { TEXTSTRS, 2444,  2445,  2446,  2448,  2449,  2450,  2447,  74690,
                                               74699,    TEXTSTRS, 84431, 84432, 69416, 69417, 69418, 69419, 69420 };

const uint32_t s_targetText[30] = { TEXTSTRS, 34036, 931,   956,      948,      946,   950,      936,   940,   32224,
                                    960,      32222, 952,   TEXTSTRS, 911,      944,   942,      TEXTSTRS, TEXTSTRS, 923,
                                    938,      958,   TEXTSTRS, 32219, 32220,    954,   38863,    36382, 18450, 51773 };

const uint32_t s_rankText[3] = { 2394, 2395, 2396 };

// Attribute names of the attribute groups 45 to 50.
const uint32_t s_group45[] = { 2104, 2078, 2092, 2098, 2146 };
const uint32_t s_group46[] = { 2078, 2080, 2082, 2084 };
const uint32_t s_group47[] = { 2092, 2086, 2090, 2088 };
const uint32_t s_group48[] = { 2098, 2094, 2096, 2100, 2102 };
const uint32_t s_group49[] = { 2104, 2106, 2110, 2108 };
const uint32_t s_group50[] = { 2144, 2148, 2150, 2146 };
struct AttribGroup {
    const uint32_t* texts;
    unsigned        count;
};
// Indexed by the restricting attribute minus 45, so the order is fixed: attribute 48 takes slot 3
// and with it the five names of s_group48.
const AttribGroup s_attribGroups[] = { { s_group45, arrsize(s_group45) }, { s_group46, arrsize(s_group46) },
                                       { s_group47, arrsize(s_group47) }, { s_group48, arrsize(s_group48) },
                                       { s_group49, arrsize(s_group49) }, { s_group50, arrsize(s_group50) } };
constexpr uint32_t ATTRIB_GROUP_FIRST = 45;

// ---- Words ----

constexpr uint32_t WORD_TOP_BITS  = 0xC0000000;
constexpr uint32_t WORD_HIDDEN    = 0x40000;
constexpr uint32_t WORD_GROUP_END = 0x80000;

// A word holds its kind in bits 20 to 29, the group end and hidden marks in bits 19 and 18, and 18
// bits of argument, read either whole by Value or as a 10-bit a and an 8-bit b. For example
// 0x20100A05 is kind 513 with a = 10 and b = 5, or value 2565.
uint32_t Kind(uint32_t w) { return (w >> 20) & 0x3FF; }
uint32_t ArgA(uint32_t w) { return (w >> 8) & 0x3FF; }
uint32_t ArgB(uint32_t w) { return w & 0xFF; }
uint32_t Value(uint32_t w) { return w & 0x3FFFF; }
// Two's complement in ten bits: 1019 has bit 0x200 set and reads as 1019 - 1024 = -5, while 511 is
// the largest positive value. Signed18 does the same with 18 bits, 0x3FFFF being -1.
int32_t  SignedArg(uint32_t w) { return ArgA(w) & 0x200 ? (int32_t)ArgA(w) - 1024 : (int32_t)ArgA(w); }
int32_t  Signed18(uint32_t w) { return Value(w) & 0x20000 ? (int32_t)Value(w) - 0x40000 : (int32_t)Value(w); }
// Words that groups skip and that count nowhere.
bool Counted(uint32_t w) { return (w & WORD_TOP_BITS) != WORD_TOP_BITS && !(w & WORD_HIDDEN); }

// A counted word of this kind after `index`; its index in *found.
bool LaterKind(const uint32_t* words, uint32_t count, uint32_t index, uint32_t kind, uint32_t* found = nullptr) {
    for (uint32_t i = index + 1; i < count; ++i) {
        if (Counted(words[i]) && Kind(words[i]) == kind) {
            if (found)
                *found = i;
            return true;
        }
    }
    return false;
}

// ---- Table lookups, bound-checked first ----

uint32_t Attrib(uint32_t i) { return i < CONST_ATTRIBUTES ? ConstAttribGetName(i) : NO_ENTRY; }
uint32_t Damage(uint32_t i) { return i < 14 ? ConstCharGetDamageText2(i) : NO_ENTRY; }
uint32_t Damage1(uint32_t i) { return i < 14 ? ConstCharGetDamageText(i) : NO_ENTRY; }
uint32_t CreatureKind(uint32_t i) { return i < 12 ? ConstCharGetKindText(i) : NO_ENTRY; }
uint32_t Slaying(uint32_t i) { return i < 12 ? ConstCharGetKindSlayingText(i) : NO_ENTRY; }
uint32_t Condition(uint32_t i) { return i < 9 ? ConstCharGetConditionText(i) : NO_ENTRY; }
uint32_t SkillName(uint32_t i) { return i < CONST_SKILLS ? ConstSkillGet(i)->nameText : NO_ENTRY; }
uint32_t ItemColor(uint32_t i) { return i < ITEM_COLORS ? ConstItemGetColor(i) : NO_ENTRY; }
uint32_t ItemDescription(uint32_t i) { return i < ITEM_DESCRIPTIONS ? ConstItemGetDescription(i) : NO_ENTRY; }
uint32_t TypeName(uint32_t t) { return t < ITEM_TYPES ? ItemTypeGetName(t) : NO_ENTRY; }
uint32_t ItemAttrib(uint32_t i) { return i < ITEM_ATTRIBUTES ? ConstItemGetAttribute(i) : NO_ENTRY; }
uint32_t NameText(uint32_t i) { return i < ITEM_TEXTS ? s_itemNameTexts[i] : NO_ENTRY; }
uint32_t TargetText(uint32_t i) { return i < arrsize(s_targetText) ? s_targetText[i] : NO_ENTRY; }
bool     Exists(uint32_t text) { return text != NO_ENTRY && text != TEXTSTRS; }

const wchar_t* T(uint32_t text) { return TextEncode(text); }
// AR(i, r): an attribute's name, with its rank for ranks 1 to 3.
const wchar_t* AttribRank(uint32_t attribText, uint32_t rank) {
    if (rank >= 1 && rank <= 3)
        return TextEncodeParams(TEXT_WITH_RANK, C1, T(attribText), C2, T(s_rankText[rank - 1]), 0);
    return T(attribText);
}

// A coded text is stored with its terminator, so an array with that one element counts as empty
// like a cleared one.
bool IsEmpty(const TArray<wchar_t>& coded) { return coded.Count() <= 1; }

// ---- Words that add a part, a line, or a part and a line ----

enum PartForm : uint8_t {
    P_NONE,
    P_PLAIN,
    P_TIME_A,    // {c1: T(2376), num1: a}
    P_TIME_B,    // {c1: T(2376), num1: b}
    P_DAMAGE_A,  // {c1: T(DT(a))}
    P_KIND_A,    // {c1: T(K(a))}
    P_HEALTH_A,  // {c1: T(2386), num1: a}
    P_NUM_A,     // {num1: a}
};
// Where the number of a line comes from. The two signed forms also choose between the row's two
// texts by sign, and then print the magnitude.
enum NumForm : uint8_t { N_NONE, N_A, N_B, N_V, N_100_MINUS_A, N_SIGNED, N_SIGNED18 };
enum TextForm : uint8_t { X_NONE, X_TEXT, X_ATTRIB_A, X_SKILL_V };

// One row describes a word in full: an optional part, then an optional line with up to two texts
// and a number. DescribeTable reads it; kinds that need more, such as several lines or values left
// by other words, are cases of DescribeSpecial.
struct WordRow {
    uint16_t kind;
    uint8_t  partForm;
    uint8_t  c1Form;
    uint8_t  num;
    uint8_t  section, color;
    uint8_t  c2AttribB;  // c2: T(A(b))
    uint32_t part;
    uint32_t text;     // the line (n >= 0 for a signed one); 0: a part only
    uint32_t textNeg;  // the line of a signed one for n < 0
    uint32_t c1;       // with X_TEXT
};

#define PART(k, form, part) { k, form, X_NONE, N_NONE, 0, 0, 0, part, 0, 0, 0 }
#define LINE(k, pform, part, text, c1, num) { k, pform, X_TEXT, num, 1, 2, 0, part, text, 0, c1 }
#define SIGNED(k, c1) { k, P_NONE, X_TEXT, N_SIGNED, 1, 2, 0, 0, 2436, 2430, c1 }

// Keep the rows in ascending kind order, since FindRow halves the table by kind. DescribeSpecial
// runs first, so a row for a kind it already handles would have no effect.
const WordRow s_words[] = {
    PART(3, P_PLAIN, 2477),
    PART(4, P_PLAIN, 2480),
    PART(5, P_DAMAGE_A, 2476),
    PART(9, P_PLAIN, 2484),
    PART(10, P_PLAIN, 2496),
    PART(12, P_PLAIN, 2489),
    PART(13, P_PLAIN, 2495),
    PART(15, P_NUM_A, 27726),
    PART(16, P_NUM_A, 31874),
    PART(17, P_PLAIN, 2490),
    PART(18, P_PLAIN, 52062),
    PART(19, P_PLAIN, 52064),
    LINE(513, P_PLAIN, 2484, 2430, 2372, N_B),
    LINE(514, P_PLAIN, 2485, 2430, 2372, N_B),
    LINE(515, P_NONE, 0, 2431, 2374, N_100_MINUS_A),
    LINE(516, P_NONE, 0, 2431, 2375, N_100_MINUS_A),
    LINE(517, P_NONE, 0, 2431, 2379, N_B),
    LINE(518, P_NONE, 0, 2431, 2380, N_B),
    LINE(519, P_TIME_A, 2439, 2430, 56143, N_B),
    LINE(520, P_PLAIN, 2487, 2430, 56143, N_B),
    LINE(521, P_PLAIN, 2488, 2430, 56143, N_B),
    LINE(522, P_PLAIN, 2490, 2430, 56143, N_B),
    LINE(523, P_NONE, 0, 2430, 2383, N_B),
    LINE(524, P_NONE, 0, 2430, 2385, N_B),
    LINE(525, P_NONE, 0, 2430, 2386, N_B),
    LINE(526, P_NONE, 0, 2430, 2387, N_B),
    SIGNED(527, 2372),
    LINE(528, P_NONE, 0, 2436, 2372, N_B),
    LINE(529, P_DAMAGE_A, 2476, 2436, 2372, N_B),
    LINE(530, P_PLAIN, 2477, 2436, 2372, N_B),
    LINE(531, P_PLAIN, 2477, 2436, 2372, N_B),
    LINE(532, P_KIND_A, 2479, 2436, 2372, N_B),
    LINE(533, P_PLAIN, 2480, 2436, 2372, N_B),
    LINE(534, P_PLAIN, 2480, 2436, 2372, N_B),
    LINE(535, P_PLAIN, 2484, 2436, 2372, N_B),
    LINE(536, P_PLAIN, 2485, 2436, 2372, N_B),
    LINE(537, P_PLAIN, 2487, 2436, 2372, N_B),
    LINE(538, P_HEALTH_A, 2492, 2436, 2372, N_B),
    LINE(539, P_HEALTH_A, 2491, 2436, 2372, N_B),
    LINE(540, P_PLAIN, 2488, 2436, 2372, N_B),
    LINE(541, P_NONE, 0, 2437, 2374, N_A),
    LINE(544, P_TIME_A, 2439, 2432, 2375, N_NONE),
    { 545, P_TIME_A, X_TEXT, N_NONE, 1, 2, 1, 2439, 2433, 0, 2375 },
    LINE(547, P_NONE, 0, 2437, 2380, N_B),
    LINE(549, P_PLAIN, 2478, 2437, 2380, N_B),
    LINE(550, P_PLAIN, 2487, 2437, 2380, N_B),
    LINE(551, P_HEALTH_A, 2492, 2437, 2380, N_B),
    LINE(552, P_HEALTH_A, 2491, 2437, 2380, N_B),
    LINE(553, P_PLAIN, 2488, 2437, 2380, N_B),
    LINE(554, P_PLAIN, 2490, 2437, 2380, N_B),
    { 555, P_NONE, X_NONE, N_B, 1, 2, 0, 0, 2466, 0, 0 },
    LINE(557, P_NONE, 0, 2436, 2383, N_B),
    SIGNED(558, 2072),
    LINE(559, P_PLAIN, 2487, 2436, 2383, N_B),
    LINE(560, P_HEALTH_A, 2492, 2436, 2383, N_B),
    LINE(561, P_HEALTH_A, 2491, 2436, 2383, N_B),
    LINE(562, P_PLAIN, 2488, 2436, 2383, N_B),
    SIGNED(563, 2069),
    LINE(564, P_NONE, 0, 2436, 2386, N_A),
    SIGNED(565, 2070),
    LINE(566, P_PLAIN, 2487, 2436, 2386, N_A),
    LINE(567, P_PLAIN, 2488, 2436, 2386, N_A),
    LINE(568, P_PLAIN, 2490, 2436, 2386, N_A),
    { 569, P_TIME_A, X_TEXT, N_NONE, 1, 2, 1, 2439, 2433, 0, 2392 },
    { 571, P_TIME_B, X_NONE, N_NONE, 1, 2, 0, 2439, 2465, 0, 0 },
    LINE(574, P_NONE, 0, 2437, 2373, N_B),
    LINE(575, P_TIME_A, 2439, 2437, 2373, N_B),
    { 580, P_NONE, X_NONE, N_A, 0, 1, 0, 0, 2464, 0, 0 },
    { 581, P_NONE, X_TEXT, N_V, 1, 0, 0, 0, 2438, 0, 2377 },
    { 582, P_PLAIN, X_SKILL_V, N_NONE, 1, 2, 0, 2481, 2468, 0, 0 },
    { 583, P_PLAIN, X_SKILL_V, N_NONE, 1, 2, 0, 2481, 2471, 0, 0 },
    LINE(593, P_NONE, 0, 2438, 2384, N_B),
    LINE(594, P_NONE, 0, 2438, 2388, N_A),
    LINE(596, P_NONE, 0, 2439, 2391, N_B),
    { 602, P_TIME_B, X_NONE, N_NONE, 1, 2, 0, 2439, 2467, 0, 0 },
    { 607, P_NONE, X_NONE, N_NONE, 1, 2, 0, 0, 2470, 0, 0 },
    { 608, P_NONE, X_NONE, N_NONE, 1, 2, 0, 0, 2469, 0, 0 },
    { 610, P_NONE, X_NONE, N_NONE, 1, 1, 0, 0, 2505, 0, 0 },
    SIGNED(613, 2071),
    SIGNED(619, 56143),
    LINE(628, P_PLAIN, 53730, 2436, 2372, N_A),
    LINE(639, P_NONE, 0, 2430, 56143, N_A),
    { 649, P_NONE, X_TEXT, N_SIGNED18, 1, 2, 0, 0, 2436, 2430, 2069 },
};

#undef PART
#undef LINE
#undef SIGNED

const WordRow* FindRow(uint32_t kind) {
    // Narrows to the first row whose kind is not below the wanted one. For kind 542, which has no
    // row, that is the row of 544, and the last comparison turns it into null.
    unsigned low = 0, high = arrsize(s_words);
    while (low < high) {
        unsigned mid = (low + high) / 2;
        if (s_words[mid].kind < kind)
            low = mid + 1;
        else
            high = mid;
    }
    return low < arrsize(s_words) && s_words[low].kind == kind ? &s_words[low] : nullptr;
}

}  // namespace

// The words of one group being described.
struct CItemName::Group {
    // The start of the whole list, not of the group, so word indexes are list indexes and
    // LaterKind can look beyond the group.
    const uint32_t* words;
    uint32_t        count;      // of the whole list
    uint32_t        position;   // counted words of the group before this one
    uint32_t        kindBack2;  // kind of the counted word two places before
};

// ---- Lines and parts ----

void CItemName::Line(uint32_t section, uint32_t color, const wchar_t* text) {
    // Starts or extends the current line: the text is appended to what m_line already holds, and
    // the section and color of the latest call apply to all of it. Code that wants separate lines
    // calls Finish between them.
    m_section = section;
    m_colorCurr = color;
    TextAppendCodedToBuffer(&m_line, text);
}

void CItemName::Signed(uint32_t section, uint32_t color, uint32_t textPos, uint32_t textNeg, uint32_t c1, int32_t n) {
    // Negating in unsigned arithmetic is defined for every int32_t, the smallest one included. An
    // n of -5 prints 5 with textNeg; 0 takes textPos.
    uint32_t magnitude = n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
    Line(section, color, TextEncodeParams(n >= 0 ? textPos : textNeg, C1, T(c1), N1, magnitude, 0));
}

void CItemName::Part(const wchar_t* text) {
    if (!IsEmpty(m_parts))
        TextAppendToBuffer(&m_parts, TEXT_PART_JOIN);
    TextAppendCodedToBuffer(&m_parts, text);
}

void CItemName::Finish() {
    // Parts are kept when there is no line yet: they stay in m_parts and are attached to the next
    // line that is finished, even one of a later group.
    if (IsEmpty(m_line))
        return;
    TArray<wchar_t>& section = m_sections[m_section];
    if (!IsEmpty(section))
        TextAppendToBuffer(&section, TEXT_LINE_SEPARATOR);
    if (m_colorCurr == COLOR_AUTO) {
        // FinalName reads this flag, so one automatic line can change the color of the whole name
        // as well.
        m_flags |= BF_AUTO_COLOR;
        if ((m_itemFlags & 0x10000010) == 0x10000010)
            m_colorCurr = 7;
        else if (m_itemFlags & 0x10)
            m_colorCurr = 6;
        else if (m_itemFlags & 0x400000)
            m_colorCurr = 4;
        else if (m_itemFlags & 0x20000)
            m_colorCurr = 5;
        else
            m_colorCurr = 3;
    }
    ASSERT_TEXT(m_colorCurr < arrsize(s_colorText), "m_colorCurr < arrsize(s_colorText)");
    ASSERT(s_colorText[m_colorCurr] != TEXTSTRS);
    bool colored = m_flags & BF_COLORED;
    if (colored)
        TextAppendParamsToBuffer(&section, s_colorText[m_colorCurr], C1, m_line.Ptr(), 0);
    else
        TextAppendCodedToBuffer(&section, m_line.Ptr());
    if (!IsEmpty(m_parts)) {
        const wchar_t* parts = TextEncodeParams(TEXT_PART_LIST, C1, m_parts.Ptr(), 0);
        if (colored) {
            uint32_t wrap = (m_flags & (BF_REQUIRE_COL | BF_REQUIREMENT)) == (BF_REQUIRE_COL | BF_REQUIREMENT) ? 2369 : 2366;
            TextAppendParamsToBuffer(&section, wrap, C1, parts, 0);
        } else {
            TextAppendCodedToBuffer(&section, parts);
        }
        m_flags &= ~BF_REQUIREMENT;
        m_parts.Clear();
    }
    m_line.Clear();
}

// An affix can be set once, by the first word to supply it. Items with 0x10 but not 0x10000000 in
// their flags take none at all.
bool CItemName::AffixFree(const TArray<wchar_t>& affix) const {
    return (m_itemFlags & 0x10000010) != 0x10 && IsEmpty(affix);
}

void CItemName::SetAffix(TArray<wchar_t>* affix, const wchar_t* text) {
    if (AffixFree(*affix))
        affix->Assign(text, StrLen(text) + 1);
}

void CItemName::RequirementPart() {
    // No kind-633 word (or one naming no attribute): there is no requirement to show.
    if (m_attribRestrict >= CONST_ATTRIBUTES)
        return;
    Part(TextEncodeParams(TEXT_REQUIREMENT, C1, T(Attrib(m_attribRestrict)), N1, m_requirement, 0));
    m_flags |= BF_REQUIREMENT;
}

void CItemName::DamageLine(uint32_t low, uint32_t high, uint32_t attribText) {
    // 14 stands for no damage type and selects the text without a type name. Any other value came
    // from a 587 word and is below 14, so Damage() finds it.
    if (m_damageType == 14) {
        Line(0, 1, TextEncodeParams(2440, C1, T(2382), N1, low, N2, high, 0));
    } else {
        Line(0, m_flags & BF_DAMAGE_AFFIX ? COLOR_AUTO : 1,
             TextEncodeParams(2441, C1, T(2382), C2, T(Damage(m_damageType)), N1, low, N2, high, 0));
    }
    if (attribText != NO_ENTRY) {
        Part(TextEncodeParams(TEXT_REQUIREMENT, C1, T(attribText), N1, m_requirement, 0));
        m_flags |= BF_REQUIREMENT;
    }
    Finish();
}

// Types 4, 7, 13, 16 and 19 get one line with a single amount, the others three lines with a
// falling amount and a part for each tier. With n = 10, type 7 shows 30, type 19 shows 20, type 4
// shows 10, and type 0 shows 30, 20 and 10.
void CItemName::TieredLine(uint32_t text, const wchar_t* c1, uint32_t n) {
    uint32_t single = 0;
    switch (m_itemType) {
    case 4: case 13: case 16: single = n; break;
    case 7: single = 3 * n; break;
    case 19: single = 2 * n; break;
    default: {
        static const uint32_t tierPart[3] = { 51815, 51816, 51817 };
        for (uint32_t tier = 0; tier < 3; ++tier) {
            Line(1, 2, TextEncodeParams(text, C1, c1, N1, (3 - tier) * n, 0));
            Part(T(tierPart[tier]));
            Finish();
        }
        return;
    }
    }
    Line(1, 2, TextEncodeParams(text, C1, c1, N1, single, 0));
    Finish();
}

void CItemName::SkillLine(uint32_t skill, uint32_t rank, uint32_t affix) {
    if (skill >= CONST_SKILLS)
        return;
    const SkillData* row = ConstSkillGet(skill);
    if ((affix & AF_SUFFIX) && AffixFree(m_suffix)) {
        const wchar_t* name = rank >= 1 && rank <= 3
                                  ? TextEncodeParams(TEXT_WITH_RANK, C1, T(row->nameText), C2, T(s_rankText[rank - 1]), 0)
                                  : T(row->nameText);
        SetAffix(&m_suffix, TextEncodeParams(TEXT_WRAP, C1, name, 0));
    }
    if (row->flags & 0x10000)
        Part(TextEncodeParams(TEXT_WRAP, C1, T(2481), 0));
    if (row->flags & 0x20000)
        Part(TextEncodeParams(TEXT_WRAP, C1, T(2482), 0));
    // A rank from the server can be anything: wrap-around only gives an odd number.
    uint32_t attribRank = (rank ? rank * 15 - 14 : 1) >> 1;
    // attribRank comes out as 0 for ranks 0 and 1, 8 for rank 2, 15 for 3 and 23 for 4: half of 15
    // * rank - 14, rounded down.
    uint32_t x = ConstSkillScaleByRank(attribRank, row->scale3[0], row->scale3[1]);
    Line(1, 2, TextEncodeParams(TEXT_WRAP, C1, TextEncodeParams(row->descriptionText, N1, x, 0), 0));
    Finish();
}

// ---- Modifier words ----

bool CItemName::DescribeTable(uint32_t w) {
    // Gives false only for a kind without a row. A word whose lookup fails was recognised and
    // gives true, although it adds nothing.
    const WordRow* row = FindRow(Kind(w));
    if (!row)
        return false;
    uint32_t a = ArgA(w), b = ArgB(w);
    // Every lookup first: a word whose argument is out of its table adds nothing.
    uint32_t partLookup = TEXTSTRS, c1 = row->c1, c2 = TEXTSTRS;
    // Damage types are the exception to the rule above: one past the table still makes a part,
    // with TEXT_DAMAGE_ANY as its name.
    if (row->partForm == P_DAMAGE_A)
        partLookup = a < 14 ? Damage(a) : TEXT_DAMAGE_ANY;
    else if (row->partForm == P_KIND_A)
        partLookup = CreatureKind(a);
    if (row->c1Form == X_ATTRIB_A)
        c1 = Attrib(a);
    else if (row->c1Form == X_SKILL_V)
        c1 = SkillName(Value(w));
    if (row->c2AttribB)
        c2 = Attrib(b);
    // Tested before the first Part call, so a word with a bad argument cannot leave half of its
    // output behind.
    if (partLookup == NO_ENTRY || c1 == NO_ENTRY || c2 == NO_ENTRY)
        return true;

    switch (row->partForm) {
    case P_NONE: break;
    case P_PLAIN: Part(T(row->part)); break;
    case P_TIME_A: Part(TextEncodeParams(row->part, C1, T(2376), N1, a, 0)); break;
    case P_TIME_B: Part(TextEncodeParams(row->part, C1, T(2376), N1, b, 0)); break;
    case P_HEALTH_A: Part(TextEncodeParams(row->part, C1, T(2386), N1, a, 0)); break;
    case P_NUM_A: Part(TextEncodeParams(row->part, N1, a, 0)); break;
    case P_DAMAGE_A:
    case P_KIND_A: Part(TextEncodeParams(row->part, C1, T(partLookup), 0)); break;
    }
    if (row->partForm == P_KIND_A)
        m_kind = a;
    if (!row->text)
        return true;

    uint32_t text = row->text;
    uint32_t n = 0;
    switch (row->num) {
    case N_A: n = a; break;
    case N_B: n = b; break;
    case N_V: n = Value(w); break;
    case N_100_MINUS_A: n = 100 - a; break;
    case N_SIGNED:
    case N_SIGNED18: {
        int32_t s = row->num == N_SIGNED ? SignedArg(w) : Signed18(w);
        // A kind 527 word with a = 1019 reads as -5 and prints text 2430 with 5; with a = 5 it
        // prints text 2436 with 5.
        text = s >= 0 ? row->text : row->textNeg;
        n = s < 0 ? 0u - (uint32_t)s : (uint32_t)s;
        break;
    }
    default: break;
    }
    const wchar_t* line;
    if (row->c1Form == X_NONE)
        line = row->num == N_NONE ? T(text) : TextEncodeParams(text, N1, n, 0);
    else if (row->c2AttribB)
        line = TextEncodeParams(text, C1, T(c1), C2, T(c2), 0);
    else if (row->num == N_NONE)
        line = TextEncodeParams(text, C1, T(c1), 0);
    else
        line = TextEncodeParams(text, C1, T(c1), N1, n, 0);
    Line(row->section, row->color, line);
    return true;
}

// Among the kinds here are those that depend on the item, on other words or on state left by
// earlier ones, and those that make several lines. A break means the word was recognised, even if
// a failed lookup made it add nothing; the default case alone returns false and sends the word on
// to the table.
bool CItemName::DescribeSpecial(const Group& group, uint32_t index, uint32_t affix) {
    const uint32_t w = group.words[index];
    const uint32_t kind = Kind(w), a = ArgA(w), b = ArgB(w), v = Value(w);
    switch (kind) {
    case 1:
    case 14: {
        uint32_t attrib = Attrib(a);
        if (attrib == NO_ENTRY)
            break;
        Part(TextEncodeParams(kind == 1 ? 2473 : 2483, C1, T(attrib), N1, b, 0));
        m_flags |= BF_REQUIREMENT;
        break;
    }
    case 6:
        if (w & 0x80000000) {
            Part(TextEncodeParams(2473, C1, T(2390), N1, a, 0));
            m_flags |= BF_REQUIREMENT;
        } else {
            Line(2, 0, TextEncodeParams(2474, C1, T(2389), N1, a, 0));
        }
        break;
    case 8: {
        uint32_t text = CreatureKind(a);
        if (text == NO_ENTRY)
            break;
        Part(TextEncodeParams(2479, C1, T(text), 0));
        // m_kind is a scratch value shared by several kinds. Here it is the creature kind for a
        // 546 or 548 word two places on; words 579 and 600 use it for other things.
        m_kind = a;
        break;
    }
    case 11:
    case 20: {
        uint32_t target = TargetText(a);
        if (!Exists(target))
            break;
        Part(TextEncodeParams(kind == 11 ? 52124 : 52125, C1, T(target), 0));
        m_flags |= BF_REQUIREMENT;
        break;
    }
    case 542:
    case 543: {
        uint32_t attrib = Attrib(a);
        if (attrib == NO_ENTRY)
            break;
        // The suffix flag is present only when the counted word just before was a suffix word, so
        // this names the suffix only in that position.
        if (affix & AF_SUFFIX)
            SetAffix(&m_suffix, TextEncodeParams(TEXT_WRAP, C1, AttribRank(attrib, b), 0));
        Part(T(kind == 542 ? 2482 : 2481));
        Line(1, 2, TextEncodeParams(2436, C1, T(attrib), N1, b, 0));
        break;
    }
    case 546:
    case 548: {
        // Matches the run of creature word 8, suffix word, then this word: the first is two
        // counted places back in the same group, and m_kind still holds its kind.
        if ((affix & AF_SUFFIX) && group.position >= 2 && group.kindBack2 == 8) {
            uint32_t slaying = Slaying(m_kind);
            if (Exists(slaying))
                SetAffix(&m_suffix, T(slaying));
        }
        if (kind == 546)
            Signed(1, 2, 2436, 2430, 2382, SignedArg(w));
        else
            Signed(1, 2, 2437, 2431, 2382, SignedArg(w));
        break;
    }
    case 556:
        // Repeated words of this kind show once: each one with another behind it stays silent, and
        // the last in the list makes the line. Words 572 and 584 work the same way.
        if (!LaterKind(group.words, group.count, index, 556))
            Signed(0, 1, 2436, 2430, 2071, SignedArg(w));
        break;
    case 570:
        Part(TextEncodeParams(2439, C1, T(2376), N1, a, 0));
        Line(b == 1 ? 0 : 1, b == 1 ? 1 : 2, TextEncodeParams(2432, C1, T(2392), 0));
        break;
    case 572:
        if (!LaterKind(group.words, group.count, index, 572))
            Line(0, 1, TextEncodeParams(2438, C1, T(2372), N1, a, 0));
        break;
    case 573: {
        // With a count parameter the value moves from b towards a, which it reaches at 20: for b =
        // 20, a = 60 and p = 10 it is 20 + 10 * 40 / 20 = 40. Without one, both ends are shown.
        uint32_t p = m_countParameter;
        if (p)
            Line(0, 1, TextEncodeParams(2438, C1, T(2372), N1, b + p * (a - b) / 20, 0));
        else
            Line(0, 1, TextEncodeParams(2440, C1, T(2372), N1, b, N2, a, 0));
        Part(T(51163));
        break;
    }
    case 577: {
        uint32_t attrib = Attrib(a);
        if (attrib == NO_ENTRY)
            break;
        if (affix & AF_SUFFIX)
            SetAffix(&m_suffix, T(attrib));
        Part(TextEncodeParams(2497, N1, b, 0));
        Line(1, 2, TextEncodeParams(2436, C1, T(attrib), N1, 1, 0));
        break;
    }
    case 578: {
        // m_attrib and m_kind come from a 579 word earlier in the list, which adds nothing by
        // itself. The 579 must come first, with no word that sets m_kind, such as 8 or 532,
        // between the two.
        uint32_t skill = SkillName(v), attrib = Attrib(m_attrib);
        if (skill == NO_ENTRY || attrib == NO_ENTRY)
            break;
        if (affix & AF_SUFFIX)
            SetAffix(&m_suffix, TextEncodeParams(TEXT_WRAP, C1, T(skill), 0));
        Part(TextEncodeParams(2494, C1, T(skill), 0));
        Line(1, 2, TextEncodeParams(2436, C1, T(attrib), N1, m_kind, 0));
        break;
    }
    case 579:
        m_kind = b;
        m_attrib = a;
        break;
    case 584:
        if (LaterKind(group.words, group.count, index, 584))
            break;
        // m_damageType is what the words so far have set, so a 587 word has to come before this
        // one to give the line its type.
        if (m_damageType == 14) {
            Line(0, 1, TextEncodeParams(2440, C1, T(2382), N1, b, N2, a, 0));
        } else {
            Line(0, m_flags & BF_DAMAGE_AFFIX ? COLOR_AUTO : 1,
                 TextEncodeParams(2441, C1, T(2382), C2, T(Damage(m_damageType)), N1, b, N2, a, 0));
        }
        m_flags &= ~BF_DAMAGE_AFFIX;
        break;
    case 585:
        // Only the excess over 100 is shown: 120 gives 20, while 100 or less adds nothing.
        if (a > 100)
            Line(1, 1, TextEncodeParams(2437, C1, T(2380), N1, a - 100, 0));
        break;
    case 587:
        // A damage type past the table is no damage type.
        if (a >= 14) {
            m_damageType = 14;
            break;
        }
        m_damageType = a;
        if (affix & AF_PREFIX) {
            SetAffix(&m_prefix, T(Damage1(a)));
            m_flags |= BF_DAMAGE_AFFIX;
        }
        if (m_itemType == ITEM_TYPE_COMPONENT)
            Line(1, 2, TextEncodeParams(TEXT_WITH_RANK, C1, T(2380), C2, T(Damage(a)), 0));
        break;
    case 589: {
        uint32_t color = ItemColor(a);
        // Color 0 is treated like one out of the table. The others set the suffix without needing
        // a suffix word in front, but only color 1 also makes a line; the flag then shifts
        // FinalName's suffix text ids by one.
        if (color == NO_ENTRY || !a)
            break;
        if (a == 1)
            Line(0, 1, TextEncodeParams(2442, C1, T(2378), C2, T(color), 0));
        SetAffix(&m_suffix, TextEncodeParams(TEXT_WRAP, C1, T(color), 0));
        m_flags |= BF_ITEM_COLOR;
        break;
    }
    case 600:
        // A skill and its rank can be split over two words: if a 601 follows, this one only stores
        // the skill in m_kind and the 601 makes the line with rank v + 1. Alone, it shows the
        // skill at rank 1.
        if (LaterKind(group.words, group.count, index, 601))
            m_kind = v;
        else
            SkillLine(v, 1, affix);
        break;
    case 601: SkillLine(m_kind, v + 1, affix); break;
    // Both in one word: the low 16 bits are the skill and the two bits above them the rank less
    // one. A value of 0x20005 is skill 5 at rank 3.
    case 638: SkillLine(w & 0xFFFF, (v >> 16) + 1, affix); break;
    case 603: {
        uint32_t name = TypeName(a);
        if (!Exists(name))
            break;
        const wchar_t* typeName = T(name);
        if (m_itemType == ITEM_TYPE_COMPONENT && (m_itemFlags & 0x4000000))
            typeName = TextEncodeParams(56363, C1, typeName, 0);
        Line(2, 0, TextEncodeParams(37404, C1, typeName, 0));
        break;
    }
    case 606: {
        uint32_t text = NameText(a + 3);
        if ((m_flags & BF_TOOL_LINES) && Exists(text))
            Line(2, 0, T(text));
        break;
    }
    case 609: {
        uint32_t text = NameText(a + 13);
        if (m_itemType == 5 && Exists(text))
            Line(2, 0, TextEncodeParams(69415, C1, T(text), 0));
        break;
    }
    case 611: {
        uint32_t text = NameText(a);
        if (Exists(text))
            Line(2, 0, T(text));
        break;
    }
    case 615: {
        uint32_t text = NameText(b + 2);
        if (Exists(text))
            Line(2, 1, TextEncodeParams(text, N1, a, 0));
        break;
    }
    case 620: TieredLine(2436, T(2383), b); break;
    case 621: TieredLine(2436, T(2386), a); break;
    case 629:
    case 646: {
        uint32_t damage = Damage(b);
        if (damage != NO_ENTRY)
            TieredLine(53729, T(damage), a);
        break;
    }
    case 622:
    case 623:
    case 626: {
        static const uint32_t odd[3] = { 1, 3, 5 }, counting[3] = { 1, 2, 3 };
        const uint32_t* values = kind == 623 ? counting : odd;
        uint32_t part = kind == 622 ? 27726 : kind == 623 ? 31874 : 52063;
        // Each pass makes a finished line with the same amount a and the next value in its part:
        // 1, 3, 5 for kinds 622 and 626, and 1, 2, 3 for kind 623. Without Finish the three would
        // run together into one line.
        for (uint32_t i = 0; i < 3; ++i) {
            Line(1, 2, TextEncodeParams(2436, C1, T(2372), N1, a, 0));
            Part(TextEncodeParams(part, N1, values[i], 0));
            Finish();
        }
        break;
    }
    case 624: {
        static const uint32_t texts[4] = { 2094, 2096, 2100, 2102 };
        for (uint32_t t : texts) {
            Line(1, 2, TextEncodeParams(2436, C1, T(2372), N1, a, 0));
            Part(TextEncodeParams(2473, C1, T(t), N1, b, 0));
            Finish();
        }
        break;
    }
    case 625: {
        uint32_t target = TargetText(b);
        if (!Exists(target))
            break;
        for (uint32_t r = 1; r <= 4; ++r) {
            Line(1, 2, TextEncodeParams(2436, C1, T(2372), N1, a, 0));
            Part(TextEncodeParams(52126, C1, T(target), N1, r, 0));
            Finish();
        }
        break;
    }
    case 627: {
        static const uint32_t health[4] = { 80, 60, 40, 20 };
        for (uint32_t r : health) {
            Line(1, 2, TextEncodeParams(2436, C1, T(2372), N1, a, 0));
            Part(TextEncodeParams(2491, C1, T(2386), N1, r, 0));
            Finish();
        }
        break;
    }
    case 631: {
        uint32_t first = Condition(b), second = Condition(a);
        // Either both conditions are shown or neither. Index 9 is named apart here and in word
        // 645, and it also lies outside the table of 0 to 8 that Condition() accepts.
        if (b == 9 || a == 9 || first == NO_ENTRY || second == NO_ENTRY)
            break;
        Part(T(2482));
        Line(1, 2, TextEncodeParams(2471, C1, T(first), 0));
        Finish();
        Part(T(2482));
        Line(1, 2, TextEncodeParams(2471, C1, T(second), 0));
        break;
    }
    case 632: {
        uint32_t text = ItemDescription(v);
        if (text != NO_ENTRY)
            Line(2, 0, T(text));
        break;
    }
    case 634:
        // Attributes 45 to 50 stand for groups: the word makes one damage line for each name in
        // the group, five for 45, each with its own requirement. The flag is cleared after the
        // loop so that all these lines share one color.
        if (m_attribRestrict >= ATTRIB_GROUP_FIRST && m_attribRestrict - ATTRIB_GROUP_FIRST < arrsize(s_attribGroups)) {
            const AttribGroup& attribGroup = s_attribGroups[m_attribRestrict - ATTRIB_GROUP_FIRST];
            for (unsigned i = 0; i < attribGroup.count; ++i)
                DamageLine(b, a, attribGroup.texts[i]);
        } else {
            DamageLine(b, a, Attrib(m_attribRestrict));
        }
        m_flags &= ~BF_DAMAGE_AFFIX;
        break;
    case 635:
        Line(0, 1, TextEncodeParams(2438, C1, T(2372), N1, a, 0));
        RequirementPart();
        break;
    case 636:
        // Of the groups, just 45 is spread over its names here; 46 to 50 make a single line.
        if (m_attribRestrict == ATTRIB_GROUP_FIRST) {
            for (uint32_t t : s_group45) {
                Signed(0, 1, 2436, 2430, 2071, SignedArg(w));
                Part(TextEncodeParams(2473, C1, T(t), N1, m_requirement, 0));
                m_flags |= BF_REQUIREMENT;
                Finish();
            }
        } else {
            Signed(0, 1, 2436, 2430, 2071, SignedArg(w));
            RequirementPart();
        }
        break;
    case 637:
        Signed(0, 1, 2436, 2430, 2069, SignedArg(w));
        RequirementPart();
        break;
    case 640:
    case 642: {
        uint32_t c1 = kind == 640 ? 2375 : 2392;
        Part(TextEncodeParams(2439, C1, T(2376), N1, a, 0));
        if (m_attribRestrict >= CONST_ATTRIBUTES)
            Line(1, 2, TextEncodeParams(56260, C1, T(c1), 0));
        else
            Line(1, 2, TextEncodeParams(2433, C1, T(c1), C2, T(Attrib(m_attribRestrict)), 0));
        break;
    }
    case 641:
        Signed(1, 2, 2436, 2430, 2372, SignedArg(w));
        RequirementPart();
        break;
    case 643: {
        Part(TextEncodeParams(2439, C1, T(2376), N1, a, 0));
        // Here a missing restriction does not drop the word: TEXT_NO_ATTRIBUTE takes the place of
        // the attribute's name.
        uint32_t attrib = m_attribRestrict < CONST_ATTRIBUTES ? Attrib(m_attribRestrict) : TEXT_NO_ATTRIBUTE;
        Line(1, 2, TextEncodeParams(2436, C1, T(attrib), N1, 1, 0));
        break;
    }
    case 644: {
        uint32_t later, attrib = TEXT_NO_ATTRIBUTE;
        // The attribute is borrowed from the next 542 word in the list, in this group or a later
        // one. Without such a word TEXT_NO_ATTRIBUTE is shown, but a 542 with an attribute past
        // the table makes this word add nothing.
        if (LaterKind(group.words, group.count, index, 542, &later)) {
            attrib = Attrib(ArgA(group.words[later]));
            if (attrib == NO_ENTRY)
                break;
        }
        Part(T(2481));
        Line(1, 2, TextEncodeParams(2436, C1, T(attrib), N1, b, 0));
        break;
    }
    case 645: {
        uint32_t condition = Condition(a);
        if (a == 9 || condition == NO_ENTRY)
            break;
        Part(T(2481));
        Line(1, 2, TextEncodeParams(2471, C1, T(condition), 0));
        break;
    }
    default: return false;
    }
    return true;
}

void CItemName::DescribeWord(const Group& group, uint32_t index, uint32_t affix) {
    if (!DescribeSpecial(group, index, affix))
        DescribeTable(group.words[index]);
}

void CItemName::DescribeGroups(uint32_t count, const uint32_t* words) {
    for (uint32_t start = 0; start < count;) {
        // A group runs up to and including the first word with the end mark. With the mark on word
        // 1 of 5, the groups are words 0 to 1 and 2 to 4; a last group needs no mark.
        uint32_t end = start;
        while (end < count && !(words[end] & WORD_GROUP_END))
            ++end;
        end = end < count ? end + 1 : count;

        Group group = { words, count, 0, 0 };
        // pending holds the flag of an affix word for just the next counted word, then goes back
        // to 0. It starts empty in each group, so an affix word at the end of one has no effect on
        // the next.
        uint32_t pending = 0, kindBack1 = 0, kindBack2 = 0;
        bool skipNext = false;
        for (uint32_t i = start; i < end; ++i) {
            uint32_t w = words[i];
            if (!Counted(w))
                continue;
            uint32_t affix = pending;
            pending = 0;
            uint32_t kind = Kind(w);
            group.kindBack2 = kindBack2;
            if (skipNext) {
                skipNext = false;
            } else if (kind == 7 || kind == 595) {
                // Skipping drops the affix word and the counted word behind it; both still advance
                // the position and the remembered kinds below.
                if (m_flags & BF_SKIP_AFFIXES) {
                    skipNext = true;
                } else {
                    // Bit 17 marks an inscription, bits 1 to 16 are the item attribute, and bit 0
                    // tells a suffix from a prefix: 0x15 is suffix attribute 10, 0x14 the prefix
                    // of the same number.
                    uint32_t attribute = (w >> 1) & 0xFFFF;
                    uint32_t text = ItemAttrib(attribute);
                    if (w & 0x20000) {
                        pending = AF_INSCRIPTION;
                        if (!(m_flags & BF_INSCRIPTION)) {
                            m_attribText = Exists(text) ? text : TEXTSTRS;
                            if (m_itemType != ITEM_TYPE_COMPONENT && Exists(text)) {
                                Line(1, 2, TextEncodeParams(TEXT_INSCRIBED, C1, T(text), 0));
                                Finish();
                            }
                        }
                        m_flags |= BF_INSCRIPTION;
                    } else if (w & 1) {
                        pending = AF_SUFFIX;
                        if (!(m_flags & BF_SUFFIX_SEEN) && Exists(text))
                            SetAffix(&m_suffix, T(text));
                        m_flags |= BF_SUFFIX_SEEN;
                    } else {
                        pending = AF_PREFIX;
                        if (!(m_flags & BF_PREFIX_SEEN) && Exists(text))
                            SetAffix(&m_prefix, T(text));
                        m_flags |= BF_PREFIX_SEEN;
                    }
                }
            } else {
                DescribeWord(group, i, affix);
            }
            // Reached only by counted words, so hidden ones do not disturb the distance that
            // kindBack2 measures.
            ++group.position;
            kindBack2 = kindBack1;
            kindBack1 = kind;
        }
        Finish();
        start = end;
    }
}

// ---- Build ----

void CItemName::Reset(const wchar_t* baseName, uint32_t type, uint32_t countParameter, uint32_t callerFlags,
                      uint32_t itemFlags) {
    // The pointer is kept, not copied: the caller's text must stay valid until the last FinalName
    // call.
    m_baseName = baseName;
    m_itemFlags = itemFlags;
    m_itemType = type;
    m_countParameter = countParameter;
    m_flags = 0;
    m_requirement = 0;
    // CONST_ATTRIBUTES, one past the last attribute, stands for no requirement, as 14 does for no
    // damage type.
    m_attribRestrict = CONST_ATTRIBUTES;
    m_colorCurr = 1;
    m_damageType = 14;
    m_attribText = TEXTSTRS;
    m_kind = 0;
    m_attrib = 0;
    m_section = 2;
    // The builder is reused between items, and Finish can leave parts behind when no line came, so
    // they must be dropped here or they would appear on the next item.
    m_parts.Clear();
    m_line.Clear();
    for (TArray<wchar_t>& section : m_sections)
        section.Clear();
    m_prefix.Clear();
    m_suffix.Clear();
    if (callerFlags & ITEM_NAME_COLORED)
        m_flags |= BF_COLORED;
    if (callerFlags & ITEM_NAME_REQUIRE_COLOR)
        m_flags |= BF_REQUIRE_COL;
    if (callerFlags & ITEM_NAME_ALWAYS_COUNT)
        m_flags |= BF_ALWAYS_COUNT;
    if (callerFlags & ITEM_NAME_SKIP_AFFIXES)
        m_flags |= BF_SKIP_AFFIXES;
}

void CItemName::OpeningLines(uint32_t type, uint32_t callerFlags, uint32_t price) {
    if ((callerFlags & ITEM_NAME_PRICE) && price)
        m_flags |= BF_PRICE;
    if (callerFlags & ITEM_NAME_TOOL_LINES)
        m_flags |= BF_TOOL_LINES;
    if (m_itemFlags & 0x800000) {
        Line(1, COLOR_AUTO, T(2453));
        Finish();
    }
    if ((m_itemFlags & 0xC000000) == 0x8000000) {
        Line(2, COLOR_AUTO, T(55327));
        Finish();
    }
    if ((m_itemFlags & 0x4002) == 0x4002 && type != 0) {
        Line(2, 1, T(70534));
        Finish();
    }
    // Type 17 shows no modifiers: Build skips DescribeGroups for it, though a 633 word is still
    // read.
    if (type == 17)
        m_flags |= BF_NO_MODIFIERS;
    if (callerFlags & ITEM_NAME_TYPE_LINES) {
        uint32_t text = 0;
        switch (type) {
        case 0: case 17: text = 2461; break;
        case 8: text = 2454; break;
        case 21: text = 2460; break;
        case 11:
            if (!(m_itemFlags & 0x20100))
                text = m_itemFlags & 0x20 ? 2458 : 2457;
            break;
        default: break;
        }
        if (text) {
            Line(0, 1, T(text));
            Finish();
        }
    }
    if ((m_itemFlags & 0x200000) && type != 5) {
        Line(2, 0, T(type == 32 ? 2451 : 2452));
        Finish();
    }
}

void CItemName::ClosingLines(uint32_t quantity, uint32_t callerFlags, uint32_t value, uint32_t price) {
    // The whole stack is priced: 5 pieces of value 20 show 100. Items without flag 1, and types 3
    // and 20, show no value line.
    if ((callerFlags & ITEM_NAME_VALUE_LINE) && value && m_itemType != 20 && m_itemType != 3 && (m_itemFlags & 1))
        Line(2, 0, TextEncodeParams(2442, C1, T(2393), C2, ItemCliFormatGold(quantity * value, 1), 0));
    if (m_flags & BF_PRICE)
        Line(2, 8, TextEncodeParams(2442, C1, T(71728), C2, ItemCliFormatGold(price, 1), 0));
    if (m_flags & BF_TOOL_LINES) {
        uint32_t text = 0;
        switch (m_itemType) {
        case 0: case 17: text = 2462; break;
        case 8: text = 2455; break;
        case 10: text = 2456; break;
        case 14: text = 2459; break;
        case 31: text = 2463; break;
        case 33: text = 771; break;
        case 34: text = 770; break;
        default: break;
        }
        if (text)
            Line(2, 0, T(text));
    }
    // Without this the last closing text would stay in m_line and be missing from Description.
    Finish();
}

const wchar_t* CItemName::FinalName(uint32_t count) const {
    ASSERT(m_baseName);
    const wchar_t* base = m_baseName;
    const wchar_t* result;
    // An inscribed component is named by its inscription alone: base name, count and affixes are
    // left out, even with BF_ALWAYS_COUNT.
    if (m_itemType == ITEM_TYPE_COMPONENT && m_attribText != TEXTSTRS) {
        result = TextEncodeParams(TEXT_INSCRIBED, C1, T(m_attribText), 0);
    } else {
        const wchar_t* prefix = IsEmpty(m_prefix) ? nullptr : m_prefix.Ptr();
        const wchar_t* suffix = IsEmpty(m_suffix) ? nullptr : m_suffix.Ptr();
        // Selects the neighbouring text for a name with a suffix when an item color word was seen:
        // 2353 becomes 2354 with both affixes. Names without a suffix ignore it.
        uint32_t s = m_flags & BF_ITEM_COLOR ? 1 : 0;
        if (count > 1 || (m_flags & BF_ALWAYS_COUNT)) {
            if (prefix && suffix)
                result = TextEncodeParams(2359 + s, N1, count, C1, base, C2, prefix, C3, suffix, 0);
            else if (prefix)
                result = TextEncodeParams(2358, N1, count, C1, base, C2, prefix, 0);
            else if (suffix)
                result = TextEncodeParams(2361 + s, N1, count, C1, base, C2, suffix, 0);
            else
                result = TextEncodeParams(2357, N1, count, C1, base, 0);
        } else {
            if (prefix && suffix)
                result = TextEncodeParams(2353 + s, C1, base, C2, prefix, C3, suffix, 0);
            else if (prefix)
                result = TextEncodeParams(2352, C1, base, C2, prefix, 0);
            else if (suffix)
                result = TextEncodeParams(2355 + s, C1, base, C2, suffix, 0);
            else
                result = base;
        }
    }
    if (m_flags & BF_COLORED) {
        uint32_t wrap;
        // The item's flags decide first; only without them does a line in the automatic color
        // matter, so this must run after the lines are finished.
        if ((m_itemFlags & 0x10000010) == 0x10000010)
            wrap = 65820;
        else if (m_itemFlags & 0x10)
            wrap = 2371;
        else if (m_itemFlags & 0x20000)
            wrap = 2368;
        else if (m_itemFlags & 0x400000)
            wrap = 2370;
        else if (m_flags & BF_AUTO_COLOR)
            wrap = 2367;
        else
            wrap = 2365;
        result = TextEncodeParams(wrap, C1, result, 0);
    }
    // Appended outside the color wrap, so the mark does not take the name's color.
    if (m_flags & BF_PRICE)
        result = TextConcat(result, TEXT_PRICE_MARK);
    return result;
}

const wchar_t* CItemName::Description() const {
    // Sections join in index order, so words can add to any section in any order. The result stays
    // null when every section is empty.
    const wchar_t* description = nullptr;
    for (const TArray<wchar_t>& section : m_sections) {
        if (IsEmpty(section))
            continue;
        description = description ? TextConcatCoded(TextConcat(description, TEXT_LINE_SEPARATOR), section.Ptr())
                                  : TextConcatCoded(L"", section.Ptr());
    }
    return description;
}

void CItemName::Build(const wchar_t* baseName, uint32_t quantity, uint32_t type, uint32_t countParameter,
                      uint32_t callerFlags, uint32_t itemFlags, uint32_t value, uint32_t price,
                      uint32_t modifierCount, const uint32_t* modifiers, const wchar_t** name,
                      const wchar_t** singularName, const wchar_t** description) {
    ASSERT(modifiers || !modifierCount);
    // The name text comes from the server: one that does not parse stands as text id 0.
    bool named = baseName && *baseName;
    if (named && !TextValidateCoded(baseName))
        baseName = TextEncode(0);
    // An item without a name gets null names, but its description is still built; the empty string
    // just gives Reset a valid pointer.
    Reset(named ? baseName : L"", type, countParameter, callerFlags, itemFlags);
    OpeningLines(type, callerFlags, price);
    // Runs before the groups are described, so words such as 634 and 637 know the requirement even
    // if the 633 word comes after them. With several 633 words the last one counts.
    for (uint32_t i = 0; i < modifierCount; ++i) {
        if (Kind(modifiers[i]) == 633 && Counted(modifiers[i])) {
            m_requirement = ArgB(modifiers[i]);
            m_attribRestrict = ArgA(modifiers[i]);
        }
    }
    // An attribute past the table is no requirement at all.
    if (m_attribRestrict > CONST_ATTRIBUTES)
        m_attribRestrict = CONST_ATTRIBUTES;
    if (!(m_flags & BF_NO_MODIFIERS))
        DescribeGroups(modifierCount, modifiers);
    ClosingLines(quantity, callerFlags, value, price);

    // For type 20 the amount in the name is the value, not the quantity. The singular form below
    // asks for a count of 1, yet still prints it under BF_ALWAYS_COUNT.
    if (name)
        *name = named ? FinalName(type == 20 ? value : quantity) : nullptr;
    if (singularName)
        *singularName = named ? FinalName(1) : nullptr;
    if (description)
        *description = Description();
}

// ---- The item client's link ----

void ItemNameBuildInto(const ItemNameRequest& request, const ItemNameResult& result) {
    const wchar_t *name, *singular, *description;
    IItemCli::Ctx()->nameBuilder.Build(request.baseName, request.quantity, request.type, request.count, request.flags,
                                       request.itemFlags, request.value, request.price, request.modifierCount,
                                       request.modifiers, &name, &singular, &description);
    // The results are copied with their terminator into the caller's texts; a null or empty one
    // frees the old text, so nothing stale remains. The three target pointers must not be null.
    auto keep = [](ItemText* text, const wchar_t* value) {
        if (value && *value)
            text->Assign(value, StrLen(value) + 1);
        else
            text->Free();
    };
    keep(result.name, name);
    keep(result.singular, singular);
    keep(result.description, description);
}
