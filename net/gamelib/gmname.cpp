/*
 * Validates character names, guild names, guild tags and e-mail addresses, writing a copy in which
 * refused units become "#" and reporting why. The three name validators check their arguments,
 * choose limits, rules and options, and hand over to Validate. That runs Classify on one unit
 * after another, compares each with the class before it, and turns the collected classes and
 * lengths into failure flags. Constant tables link territories to name modes and modes to limits,
 * and nothing is kept between calls. Normalizing a name in place and scanning an e-mail address
 * are separate paths that use no mode.
 */
#include "net/gamelib/gmname.h"

#include "base/rtl/err.h"
#include "base/services/charclass.h"

namespace {

constexpr wchar_t HASH = L'#';

// Character classes of the validators; a unit whose previous unit's class is
// not in its allowed set is misplaced.
enum : unsigned {
    CLASS_OTHER     = 0x001,
    CLASS_BLANK     = 0x002,
    CLASS_SMALL     = 0x004,
    CLASS_CAPITAL   = 0x008,
    CLASS_DIGIT     = 0x010,
    CLASS_HANGUL    = 0x020,
    CLASS_IDEOGRAPH = 0x040,
    CLASS_KANA      = 0x080,
    CLASS_MIDDLE_DOT = 0x100,  // U+30FB
    CLASS_LONG_MARK = 0x200,   // U+30FC
    // Lies outside CLASS_ANY, so no allowed set contains it: it marks a unit as refused without
    // changing what may follow that unit.
    CLASS_MISPLACED = 0x400,
    CLASS_ANY       = 0x3FF,
};

struct NameLimits {
    uint8_t nameMin, nameMax, guildMin, guildMax;
    uint8_t rules;
};
// Indexed by name mode, so the rows must keep the order of the NAME_MODE_* values. Lengths count
// positions, of which a wide native takes two: with limits 4 to 16, two ideographs are long enough
// and nine (18 positions) are too many.
const NameLimits s_limits[NAME_MODES] = {
    { 4, 16, 4, 16, 0x77 },  // Simplified Chinese
    { 3, 16, 3, 16, 0x77 },  // Traditional Chinese
    { 3, 19, 3, 31, 0x3B },  // English
    { 4, 16, 4, 16, 0x77 },  // Japanese
    { 3, 19, 3, 31, 0x17 },  // Korean
};
constexpr unsigned TAG_RULES = 0x73;
// Tags let a capital follow another letter and count a native as one position, so "ABC" and four
// ideographs both stay within TAG_MAX.
constexpr unsigned TAG_OPTIONS = NAME_OPTION_CAPITALS | NAME_OPTION_NATIVE_SINGLE;
constexpr unsigned TAG_MIN = 2, TAG_MAX = 4;

const unsigned s_modes0[] = { NAME_MODE_ENGLISH };
const unsigned s_modes1[] = { NAME_MODE_KOR, NAME_MODE_ENGLISH };
const unsigned s_modes3[] = { NAME_MODE_CHT, NAME_MODE_ENGLISH };
const unsigned s_modes4[] = { NAME_MODE_JPN, NAME_MODE_ENGLISH };
const unsigned s_modes5[] = { NAME_MODE_CHS, NAME_MODE_ENGLISH };
struct ModeList {
    const unsigned* modes;
    unsigned        count;
};
// Indexed by territory. The first mode of a list matters: GmNativeNameMode hands out the same list
// with a count of 1.
const ModeList s_territoryModes[] = {
    { s_modes0, 1 }, { s_modes1, 2 }, { s_modes0, 1 }, { s_modes3, 2 },
    { s_modes4, 2 }, { s_modes5, 2 }, { s_modes5, 2 },
};
constexpr unsigned TERRITORIES = sizeof(s_territoryModes) / sizeof(s_territoryModes[0]);

bool IsBlank(wchar_t c) { return c == L' ' || (c >= 0x09 && c <= 0x0D); }

// How one unit is taken: its class, the classes it may follow, whether it is
// always written as "#", whether it takes two positions, and the class the
// next unit sees.
struct Unit {
    unsigned cls;
    unsigned after;
    bool     hash;
    bool     wide;
    // 0 means the unit's own class.
    unsigned seenAs;
};

// Looks at one unit without its neighbours; the caller compares `after` with the previous class. A
// unit with `hash` set still reports its real class, so the end checks can tell a digit or blank
// from other refused characters.
Unit Classify(unsigned mode, wchar_t c, unsigned rules, unsigned options) {
    const bool caps = (options & NAME_OPTION_CAPITALS) != 0;
    const bool wide = !(options & NAME_OPTION_NATIVE_SINGLE);
    const bool blank = c == L' ', digit = c >= L'0' && c <= L'9';
    const bool capital = c >= L'A' && c <= L'Z', small = c >= L'a' && c <= L'z';
    switch (mode) {
    case NAME_MODE_ENGLISH:
        if (blank)
            return { CLASS_BLANK, CLASS_ANY & ~CLASS_BLANK, (rules & NAME_RULE_FLAG_NO_BLANKS) != 0, false, 0 };
        // A small letter may follow CLASS_OTHER but not CLASS_DIGIT. Seen as other, the digit in
        // "Bo1b" costs one "#" and the "b" after it stands.
        if (digit)  // counts as an other-character for the next unit
            return { CLASS_DIGIT, CLASS_ANY, true, false, CLASS_OTHER };
        // Without the capitals option a capital has to start a word: "McBob" becomes "Mc#ob".
        if (capital)
            return { CLASS_CAPITAL,
                     caps ? CLASS_OTHER | CLASS_BLANK | CLASS_SMALL | CLASS_CAPITAL : CLASS_OTHER | CLASS_BLANK,
                     false, false, 0 };
        if (small)
            return { CLASS_SMALL, CLASS_OTHER | CLASS_SMALL | CLASS_CAPITAL, false, false, 0 };
        return { CLASS_OTHER, CLASS_ANY, true, false, 0 };

    case NAME_MODE_CHS:
    case NAME_MODE_CHT: {
        if (blank)
            return { CLASS_BLANK, CLASS_ANY, true, false, 0 };
        if (digit)
            return { CLASS_DIGIT, CLASS_ANY, true, false, 0 };
        // Blanks are missing from this set, so a small letter at the start of a name is misplaced
        // unless the capitals option is on.
        const unsigned letters = CLASS_OTHER | CLASS_SMALL | CLASS_CAPITAL | CLASS_IDEOGRAPH;
        if (capital)
            return { CLASS_CAPITAL, caps ? letters | CLASS_BLANK : CLASS_OTHER | CLASS_BLANK, false, false, 0 };
        if (small)
            return { CLASS_SMALL, letters, false, false, 0 };
        uint8_t script = mode == NAME_MODE_CHS ? CHAR_CJK_CHS : CHAR_CJK_CHT;
        if (CharCjkClass(c) & script)
            return { CLASS_IDEOGRAPH, CLASS_ANY, false, wide, 0 };
        return { CLASS_OTHER, CLASS_ANY, true, false, 0 };
    }

    case NAME_MODE_JPN: {
        if (blank)
            return { CLASS_BLANK, CLASS_ANY, true, false, 0 };
        if (digit)
            return { CLASS_DIGIT, CLASS_ANY, true, false, 0 };
        const unsigned letters = CLASS_OTHER | CLASS_SMALL | CLASS_CAPITAL | CLASS_IDEOGRAPH | CLASS_KANA;
        if (capital)
            return { CLASS_CAPITAL, caps ? letters | CLASS_BLANK : CLASS_OTHER | CLASS_BLANK, false, false, 0 };
        if (small)
            return { CLASS_SMALL, letters, false, false, 0 };
        // This and the long mark must be tested before the kana range below, which covers both
        // code points and would let them stand anywhere. The set leaves out CLASS_BLANK and
        // CLASS_MIDDLE_DOT, so the dot can neither open a name nor be doubled.
        if (c == 0x30FB)
            return { CLASS_MIDDLE_DOT,
                     CLASS_SMALL | CLASS_CAPITAL | CLASS_DIGIT | CLASS_HANGUL | CLASS_IDEOGRAPH | CLASS_KANA, false,
                     wide, 0 };
        // Has to follow a kana or an ideograph directly; a second mark in a row is misplaced.
        if (c == 0x30FC)
            return { CLASS_LONG_MARK, CLASS_IDEOGRAPH | CLASS_KANA, false, wide, 0 };
        if ((c >= 0x3041 && c <= 0x3094) || (c >= 0x30A1 && c <= 0x30FC))
            return { CLASS_KANA, CLASS_ANY, false, wide, 0 };
        if (CharCjkClass(c) & CHAR_CJK_JPN)
            return { CLASS_IDEOGRAPH, CLASS_ANY, false, wide, 0 };
        return { CLASS_OTHER, CLASS_ANY, true, false, 0 };
    }

    case NAME_MODE_KOR:
        if (blank)
            return { CLASS_BLANK, CLASS_ANY & ~CLASS_BLANK, (rules & NAME_RULE_FLAG_NO_BLANKS) != 0, false, 0 };
        // Unlike in the other modes, digits can be allowed here, and they keep their own class for
        // the next unit.
        if (digit)
            return { CLASS_DIGIT, CLASS_ANY, (rules & NAME_RULE_FLAG_NO_DIGITS) != 0, false, 0 };
        if (capital)
            return { CLASS_CAPITAL,
                     caps ? CLASS_OTHER | CLASS_BLANK | CLASS_SMALL | CLASS_CAPITAL | CLASS_HANGUL
                          : CLASS_OTHER | CLASS_BLANK,
                     false, false, 0 };
        if (small)
            return { CLASS_SMALL, CLASS_OTHER | CLASS_SMALL | CLASS_CAPITAL | CLASS_DIGIT | CLASS_HANGUL, false,
                     false, 0 };
        // The precomposed Hangul syllables. They are not wide, so Korean lengths are plain unit
        // counts.
        if (c >= 0xAC00 && c <= 0xD7A3)
            return { CLASS_HANGUL, CLASS_ANY, false, false, 0 };
        return { CLASS_OTHER, CLASS_ANY, true, false, 0 };
    }
    return { CLASS_OTHER, CLASS_ANY, true, false, 0 };
}

// The classes a clean name of the script may hold.
unsigned CleanClasses(unsigned mode) {
    // Used only to assert the result of a name that passed. A class added to Classify as
    // acceptable has to be added here too, or valid names trip the assertion.
    switch (mode) {
    case NAME_MODE_ENGLISH: return CLASS_BLANK | CLASS_SMALL | CLASS_CAPITAL;
    case NAME_MODE_CHS:
    case NAME_MODE_CHT:     return CLASS_SMALL | CLASS_CAPITAL | CLASS_IDEOGRAPH;
    case NAME_MODE_JPN:
        return CLASS_BLANK | CLASS_SMALL | CLASS_CAPITAL | CLASS_IDEOGRAPH | CLASS_KANA | CLASS_MIDDLE_DOT |
               CLASS_LONG_MARK;
    default: return CLASS_BLANK | CLASS_SMALL | CLASS_CAPITAL | CLASS_DIGIT | CLASS_HANGUL;
    }
}

// Asserts that the rule word holds the bits its script depends on. The first four modes need every
// bit of their mask; the default case is content with any one of the three.
void CheckForcedRules(unsigned mode, unsigned rules) {
    switch (mode) {
    case NAME_MODE_ENGLISH:
        ASSERT_TEXT((rules & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE,
                    "(rules & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE");
        break;
    case NAME_MODE_CHS:
        ASSERT_TEXT((rules & NAME_RULE_FLAGS_CHS_FORCE) == NAME_RULE_FLAGS_CHS_FORCE,
                    "(rules & NAME_RULE_FLAGS_CHS_FORCE) == NAME_RULE_FLAGS_CHS_FORCE");
        break;
    case NAME_MODE_CHT:
        ASSERT_TEXT((rules & NAME_RULE_FLAGS_CHT_FORCE) == NAME_RULE_FLAGS_CHT_FORCE,
                    "(rules & NAME_RULE_FLAGS_CHT_FORCE) == NAME_RULE_FLAGS_CHT_FORCE");
        break;
    case NAME_MODE_JPN:
        ASSERT_TEXT((rules & NAME_RULE_FLAGS_JPN_FORCE) == NAME_RULE_FLAGS_JPN_FORCE,
                    "(rules & NAME_RULE_FLAGS_JPN_FORCE) == NAME_RULE_FLAGS_JPN_FORCE");
        break;
    default:
        ASSERT_TEXT(rules & (NAME_RULE_FLAG_MAXIMUM_CHARS | NAME_RULE_FLAG_MINIMUM_CHARS |
                             NAME_RULE_FLAG_NO_FOREIGN_CHARS),
                    "rules & (NAME_RULE_FLAG_MAXIMUM_CHARS | NAME_RULE_FLAG_MINIMUM_CHARS | "
                    "NAME_RULE_FLAG_NO_FOREIGN_CHARS)");
        break;
    }
}

// The common shape of the five validators.
void Validate(unsigned mode, wchar_t* dst, const wchar_t* src, unsigned cchMaxDst, unsigned cchMin,
              unsigned cchMax, unsigned rules, unsigned options, unsigned* failed, unsigned* vacant) {
    // cchMaxDst counts the terminator. src is read again after dst has been written, so the two
    // buffers must not overlap.
    ASSERT_TEXT(1 < cchMaxDst, "1 < maxDstChars");
    ASSERT_TEXT(1 < cchMax, "1 < maxValidChars");
    CheckForcedRules(mode, rules);

    unsigned fail = 0;
    // The start of the name counts as following a blank, so English "bob" gives "#ob" and a
    // leading blank is misplaced. With the capitals option it counts as following another
    // character, and both may stand.
    unsigned prev = (options & NAME_OPTION_CAPITALS) ? CLASS_OTHER : CLASS_BLANK;
    unsigned seen = 0;
    unsigned count = 0, width = 0, wideUnits = 0;
    while (count < cchMaxDst && src[count]) {
        Unit u = Classify(mode, src[count], rules, options);
        unsigned cls = u.cls;
        wchar_t  out = u.hash ? HASH : src[count];
        // One shared bit is enough. prev may also carry CLASS_MISPLACED, which matches nothing, so
        // the unit after a misplaced one is still judged by the real class before it.
        if (!(prev & u.after)) {
            out = HASH;
            cls |= CLASS_MISPLACED;
        }
        dst[count] = out;
        seen |= cls;
        // The class replaced by seenAs is still in `seen`, so an English digit is reported as a
        // digit and not as a bad character.
        prev = u.seenAs ? u.seenAs : cls;
        width += u.wide ? 2 : 1;
        wideUnits += u.wide ? 1 : 0;
        ++count;
    }
    // Stopped by the room of dst rather than by the terminator.
    const bool cut = count == cchMaxDst;
    if (!cut)
        dst[count] = 0;

    // End checks.  Only the Chinese and Japanese natives are wide, so the
    // other scripts count units.
    const unsigned total = count + wideUnits;
    // Three ideographs make 3 + 3 = 6 positions. An empty name gives 0 and also gets the flag set
    // below.
    if (total < cchMin)
        fail |= NAME_FAIL_TOO_SHORT;
    if (!count)
        fail |= mode == NAME_MODE_ENGLISH ? NAME_FAIL_ONE_WORD : NAME_FAIL_NO_NATIVE;
    if (total > cchMax)
        fail |= NAME_FAIL_TOO_LONG;
    if (seen & (CLASS_OTHER | CLASS_MISPLACED))
        fail |= NAME_FAIL_CHARACTER;
    // Taken from src, because dst may already hold "#" there. Testing count first keeps an empty
    // name from reading before the buffer.
    const bool finalBlank = count && src[count - 1] == L' ';
    switch (mode) {
    case NAME_MODE_ENGLISH:
    case NAME_MODE_KOR:
        if ((mode == NAME_MODE_ENGLISH || (rules & NAME_RULE_FLAG_NO_DIGITS)) && (seen & CLASS_DIGIT))
            fail |= NAME_FAIL_DIGITS;
        // Where blanks are forbidden Classify has already written them as "#". Where they are
        // allowed, one at the end is refused here, since the loop can't know that nothing follows:
        // "Bob " becomes "Bob#".
        if (rules & NAME_RULE_FLAG_NO_BLANKS) {
            if (seen & CLASS_BLANK)
                fail |= NAME_FAIL_BLANKS;
        } else if (finalBlank) {
            dst[count - 1] = HASH;
            fail |= NAME_FAIL_CHARACTER;
        }
        if (mode == NAME_MODE_ENGLISH) {
            // The two-word demand applies only where blanks are allowed at all, and the caller can
            // waive it with NAME_OPTION_ONE_WORD.
            if (!(rules & NAME_RULE_FLAG_NO_BLANKS) && !(seen & CLASS_BLANK) && !(options & NAME_OPTION_ONE_WORD) &&
                (rules & NAME_RULE_FLAG_TWO_WORDS))
                fail |= NAME_FAIL_ONE_WORD;
        } else if ((rules & NAME_RULE_FLAG_NATIVE_CHAR) && !(seen & CLASS_HANGUL)) {
            fail |= NAME_FAIL_NO_NATIVE;
        }
        break;
    default:  // Chinese and Japanese
        // Digits and blanks fail in these scripts whatever the rules say.
        if (seen & CLASS_DIGIT)
            fail |= NAME_FAIL_DIGITS;
        if (seen & CLASS_BLANK)
            fail |= NAME_FAIL_BLANKS;
        // The long mark needn't count as a native: a well-placed one follows a kana or an
        // ideograph, which has set its own bit.
        unsigned natives = CLASS_IDEOGRAPH;
        if (mode == NAME_MODE_JPN) {
            natives |= CLASS_KANA;
            // A middle dot joins two parts, so it can't end the name.
            if (finalBlank || (count && src[count - 1] == 0x30FB)) {
                dst[count - 1] = HASH;
                fail |= NAME_FAIL_CHARACTER;
            }
        }
        if ((rules & NAME_RULE_FLAG_NATIVE_CHAR) && !(seen & natives))
            fail |= NAME_FAIL_NO_NATIVE;
        break;
    }
    // Reaching the room of dst fails the name even if its positions are within cchMax, because
    // there was no place left for the terminator.
    if (cut)
        fail |= NAME_FAIL_TOO_LONG;

    if (fail & NAME_FAIL_TOO_LONG) {
        // Cut, and show where the name runs past its limit.
        unsigned end = count < cchMaxDst - 1 ? count : cchMaxDst - 1;
        // When the loop filled dst, this replaces the last unit with the terminator that could not
        // be written before.
        dst[end] = 0;
        unsigned pos = 0;
        for (unsigned i = 0; i < end; ++i) {
            // Widths come from src, since a "#" in dst would count as one position. With a limit
            // of 16, a wide native at position 15 would end at 17 and is marked, though it begins
            // inside the limit.
            unsigned w = Classify(mode, src[i], rules, options).wide ? 2 : 1;
            if (pos + w > cchMax)
                dst[i] = HASH;
            pos += w;
        }
    }
    // A name without failures must hold only classes of its script, and at least one, as an empty
    // name has failed above.
    if (!fail) {
        const unsigned MASK = CleanClasses(mode);
        unsigned allFlags = seen;
        ASSERT_TEXT(!(allFlags & ~MASK), "! (allFlags & ~MASK)");
        ASSERT_TEXT(allFlags & MASK, "allFlags & MASK");
    }
    *failed = fail;
    *vacant = width < cchMax ? cchMax - width : 0;
}

// Runs before the callers index s_limits with nameMode, which has no fallback row for a mode out
// of range.
void CheckArgs(const wchar_t* dst, const wchar_t* src, unsigned cchMaxDst, unsigned nameMode,
               const unsigned* failedRuleFlags, const unsigned* vacantEnglishCount) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(cchMaxDst);
    ASSERT(failedRuleFlags);
    ASSERT(vacantEnglishCount);
    ASSERT((unsigned)nameMode < NAME_MODES);
}

}  // namespace

// Drops leading and trailing blanks, joins inner runs into one space and capitalizes each word: "
// joHN   sMITH " becomes "John Smith". Editing in place works because the write position never
// passes the read position.
unsigned GmNameNormalize(wchar_t* name) {
    ASSERT(name);
    unsigned out = 0, letters = 0;
    bool     wordStart = true, pendingBlank = false;
    for (const wchar_t* in = name; *in; ++in) {
        wchar_t c = *in;
        if (IsBlank(c)) {
            // Nothing written yet means a leading blank, which is dropped. A trailing one stays
            // pending and is never written.
            pendingBlank = out != 0;
            wordStart = true;
            continue;
        }
        // The space takes the place of at least one skipped blank, so it can't overwrite a unit
        // that is still to be read.
        if (pendingBlank)
            name[out++] = L' ';
        pendingBlank = false;
        name[out++] = wordStart ? CharToUpperAscii(c) : CharToLowerAscii(c);
        wordStart = false;
        ++letters;
    }
    name[out] = 0;
    // Counts all units that aren't blanks, over all words: "a b" has two and passes.
    return letters < 2 ? GM_NAME_TOO_SHORT : 0;
}

unsigned GmNameGetRules(unsigned mode) { return mode < NAME_MODES ? s_limits[mode].rules : 0; }

unsigned GmGuildTagRules(unsigned) { return TAG_RULES; }

const unsigned* GmNameModesOfTerritory(int territory, unsigned* nameModeCount) {
    ASSERT(nameModeCount);
    // The cast turns a negative territory into a large number, so one test sends both ends out of
    // range to row 0. The list is static and not the caller's to free.
    const ModeList& list = s_territoryModes[(unsigned)territory < TERRITORIES ? territory : 0];
    *nameModeCount = list.count;
    return list.modes;
}

const unsigned* GmNativeNameMode(int territory, unsigned* nameModeCount) {
    ASSERT(nameModeCount);
    *nameModeCount = 1;
    return s_territoryModes[(unsigned)territory < TERRITORIES ? territory : 0].modes;
}

// Answers 0 and 0 for an unknown mode, as the two functions below do.
void GmNameGetLengthLimits(unsigned mode, unsigned* cchMin, unsigned* cchMax) {
    ASSERT(cchMin);
    ASSERT(cchMax);
    *cchMin = mode < NAME_MODES ? s_limits[mode].nameMin : 0;
    *cchMax = mode < NAME_MODES ? s_limits[mode].nameMax : 0;
}

void GmGuildNameGetLengthLimits(unsigned mode, unsigned* cchMin, unsigned* cchMax) {
    ASSERT(cchMin);
    ASSERT(cchMax);
    *cchMin = mode < NAME_MODES ? s_limits[mode].guildMin : 0;
    *cchMax = mode < NAME_MODES ? s_limits[mode].guildMax : 0;
}

void GmGuildTagGetLengthLimits(unsigned mode, unsigned* cchMin, unsigned* cchMax) {
    ASSERT(cchMin);
    ASSERT(cchMax);
    *cchMin = mode < NAME_MODES ? TAG_MIN : 0;
    *cchMax = mode < NAME_MODES ? TAG_MAX : 0;
}

void GmNameValidate(wchar_t* dst, const wchar_t* src, unsigned cchMaxDst, unsigned nameMode,
                    unsigned* failedRuleFlags, unsigned* vacantEnglishCount) {
    CheckArgs(dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount);
    const NameLimits& l = s_limits[nameMode];
    Validate(nameMode, dst, src, cchMaxDst, l.nameMin, l.nameMax, l.rules, 0, failedRuleFlags, vacantEnglishCount);
}

void GmGuildNameValidate(wchar_t* dst, const wchar_t* src, unsigned cchMaxDst, unsigned nameMode,
                         unsigned* failedRuleFlags, unsigned* vacantEnglishCount) {
    CheckArgs(dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount);
    const NameLimits& l = s_limits[nameMode];
    Validate(nameMode, dst, src, cchMaxDst, l.guildMin, l.guildMax, l.rules, 0, failedRuleFlags,
             vacantEnglishCount);
}

// Limits, rules and options are the same for all modes here; the mode only decides how units are
// classified.
void GmGuildTagValidate(wchar_t* dst, const wchar_t* src, unsigned cchMaxDst, unsigned nameMode,
                        unsigned* failedRuleFlags, unsigned* vacantEnglishCount) {
    CheckArgs(dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount);
    Validate(nameMode, dst, src, cchMaxDst, TAG_MIN, TAG_MAX, TAG_RULES, TAG_OPTIONS, failedRuleFlags,
             vacantEnglishCount);
}

// Accepts small letters only, so capitals must be lowered first, as GmEmailValidate does.
bool GmEmailCharValid(wchar_t ch, unsigned flags) {
    if ((ch >= L'a' && ch <= L'z') || (ch >= L'0' && ch <= L'9'))
        return true;
    switch (ch) {
    case L'+':
    case L'-':
    case L'.':
    case L'@':
    case L'_': return true;
    case L';':
    case L'\\': return (flags & GM_EMAIL_BACKSLASH) != 0;
    default: return false;
    }
}

unsigned GmEmailValidate(wchar_t* dst, const wchar_t* src, unsigned cchMaxDst, unsigned flags) {
    ASSERT(cchMaxDst);
    ASSERT(dst && src);
    // The pattern's literals in order: "@" then, unless GM_EMAIL_NO_DOT, ".".
    const unsigned literals = (flags & GM_EMAIL_NO_DOT) ? 1 : 2;
    // The literals count in order: a dot before the "@" doesn't advance, so "a.b@c" still lacks
    // its second literal and is incomplete.
    unsigned       matched = 0;        // literals passed
    unsigned       result = GM_EMAIL_OK;
    bool           afterAt = false;
    // With -1, a literal at index 0 looks adjacent to an earlier one, which makes "@b.com"
    // incomplete for want of a name.
    int            lastAdvance = -1;   // the pattern starts before the first unit
    wchar_t        prev = 0;
    unsigned       i = 0;
    for (; i < cchMaxDst && src[i]; ++i) {
        wchar_t c = CharToLowerAscii(src[i]);
        // With GM_EMAIL_BACKSLASH a backslash stands for the "@" throughout, so an address can
        // hold one of the two, not both.
        const bool at = c == L'@' || ((flags & GM_EMAIL_BACKSLASH) && c == L'\\');
        const bool prevMark = prev == L'.' || prev == L'@' || ((flags & GM_EMAIL_BACKSLASH) && prev == L'\\');
        // The last unit must be a letter or digit, so the end has to be known ahead, whether it is
        // the terminator or the end of dst's room.
        const bool last = !src[i + 1] || i + 1 == cchMaxDst;
        bool bad = !GmEmailCharValid(c, flags) || (at && afterAt) || (c == L'+' && afterAt) ||
                   ((c == L'.' || at) && prevMark) || (last && !(c >= L'0' && c <= L'9') && !CharIsAlpha(c));
        // A literal of the pattern advances it even where it may not stand.
        const bool advances = matched < literals && (matched == 0 ? at && !afterAt : c == L'.');
        // In "a@b." the final dot is written as "#" but still completes the pattern, so the answer
        // is invalid rather than incomplete.
        if (bad) {
            dst[i] = L'#';
            result = GM_EMAIL_INVALID;
        } else {
            dst[i] = c;
        }
        if (advances) {
            // Two literals side by side leave an empty part between them. An invalid result found
            // earlier is kept, and one found later replaces this.
            if (lastAdvance == (int)i - 1 && result != GM_EMAIL_INVALID)
                result = GM_EMAIL_INCOMPLETE;
            lastAdvance = (int)i;
            ++matched;
        }
        if (at)
            afterAt = true;
        prev = c;
    }
    // Outranks the other results. An address of exactly cchMaxDst units ends here too, as it
    // leaves no room for the terminator.
    if (i == cchMaxDst) {
        dst[cchMaxDst - 1] = 0;
        return GM_EMAIL_TOO_LONG;
    }
    dst[i] = 0;
    // A missing literal outranks an invalid character: "a!b" is incomplete, though its "!" was
    // written as "#". An empty address is incomplete as well.
    return matched < literals ? GM_EMAIL_INCOMPLETE : result;
}
