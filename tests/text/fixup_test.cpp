// Language fix-ups: the rule table and the display text of tagged strings.
#include "texttest.h"
#include "base/rtl/str.h"
#include "engine/text/textfixup.h"
#include "engine/text/textparser.h"

#include <string>

namespace {

// The display text of one literal segment.
std::wstring Fixup(const std::wstring& text, TextLanguage language, uint32_t feminine = 0) {
    // One literal segment is the opening word, the characters and the closing word. c_str() adds
    // the zero that ends the string TextFixupApply reads.
    std::wstring coded = std::wstring(1, CONCAT_LITERAL) + text + std::wstring(1, TERM_INTERMEDIATE);
    TArray<wchar_t> out;
    TextFixupApply(&out, coded.c_str(), language, feminine);
    // The output array counts its terminating zero as the last element, and the conversion of
    // out.Ptr() below relies on that zero to find the end.
    EXPECT_EQ(out.Last(), 0);
    return std::wstring(out.Ptr());
}

// A number formatted into "before%num1%" and then fixed up.
std::wstring FormatNumber(const wchar_t* loaded, uint32_t value, TextLanguage language) {
    // The id 5 is arbitrary, but it must match the id given to TextParserResolve below, or the
    // loaded string would not be put in. The last 0 ends the argument list.
    const wchar_t* coded = TextEncodeParams(5, TEXT_PARAM_NUM1, value, 0);
    TArray<wchar_t> resolved;
    TArray<TextId> ids;
    TextParserResolve(coded, coded + WordsOf(coded).size(), 5, loaded, &resolved, &ids);
    TArray<wchar_t> out;
    // The resolved number still carries its own tags: 12345 arrives as 12[sep]345[plur]. This call
    // turns [sep] into the separator of the language and uses [plur] or [sing] for later plural
    // endings.
    TextFixupApply(&out, resolved.Ptr(), language, 0);
    return std::wstring(out.Ptr());
}

}  // namespace

// The keys are constants, so each must equal StrHashI of the name written between the brackets. A
// key that drifts from its name would make the tag unknown.
TEST_F(TextTest, FixupTableKeysAreTheNameHashes) {
    struct Name {
        const wchar_t* name;
        uint32_t       key;
    };
    // For the quoted forms the name stops after the opening quote, as in f:" and pl:", so the
    // quoted word itself has no part in the key.
    const Name names[] = {
        {L"m", FIXUP_MARKER_M}, {L"proper", FIXUP_MARKER_PROPER}, {L"u", FIXUP_MARKER_U},
        {L"e", FIXUP_PLURAL_E}, {L"\uACFC\uC640", FIXUP_PARTICLE_GWA_WA}, {L"einem", FIXUP_ARTICLE_EINEM},
        {L"pn", FIXUP_MARKER_PN}, {L"pf", FIXUP_MARKER_PF}, {L"den", FIXUP_ARTICLE_DEN}, {L"an", FIXUP_ARTICLE_AN},
        {L"nosep", FIXUP_MARKER_NOSEP}, {L"s", FIXUP_PLURAL_S}, {L"_", FIXUP_PLURAL_UNDERSCORE},
        {L"f", FIXUP_MARKER_F}, {L"rbracket", FIXUP_ESCAPE_RBRACKET}, {L"\uC740\uB294", FIXUP_PARTICLE_EUN_NEUN},
        {L"en", FIXUP_PLURAL_EN}, {L"un", FIXUP_ARTICLE_UN}, {L"plur", FIXUP_MARKER_PLUR}, {L"a", FIXUP_PLURAL_A},
        {L"eines", FIXUP_ARTICLE_EINES}, {L"el", FIXUP_ARTICLE_EL}, {L"lbracket", FIXUP_ESCAPE_LBRACKET},
        {L"hi", FIXUP_PLURAL_HI}, {L"i", FIXUP_PLURAL_I}, {L"\uC73C\uB85C\uB85C", FIXUP_PARTICLE_EURO_RO},
        {L"er", FIXUP_PLURAL_ER}, {L"sep", FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR}, {L"der", FIXUP_ARTICLE_DER},
        {L"f:\"", FIXUP_REPLACE_FEMININE}, {L"des", FIXUP_ARTICLE_DES}, {L"einen", FIXUP_ARTICLE_EINEN},
        {L"null", FIXUP_ESCAPE_NULL}, {L"n", FIXUP_N}, {L"sing", FIXUP_MARKER_SING}, {L"le", FIXUP_ARTICLE_LE},
        {L"p", FIXUP_MARKER_P}, {L"es", FIXUP_PLURAL_ES}, {L"ein", FIXUP_ARTICLE_EIN}, {L"the", FIXUP_ARTICLE_THE},
        {L"al", FIXUP_PLURAL_AL}, {L"pm", FIXUP_MARKER_PM}, {L"dem", FIXUP_ARTICLE_DEM},
        {L"\uC774\uAC00", FIXUP_PARTICLE_I_GA}, {L"il", FIXUP_ARTICLE_IL}, {L"\"", FIXUP_PLURAL_QUOTED},
        {L"b", FIXUP_BOUNDARY_B}, {L"\uC744\uB97C", FIXUP_PARTICLE_EUL_REUL}, {L"pl:\"", FIXUP_PLURAL_PL},
        {L"x", FIXUP_PLURAL_X},
    };
    for (const Name& n : names) {
        EXPECT_EQ(StrHashI(n.name), n.key) << std::wstring(n.name).size();
        // With both wildcards a key has to find at least one row, whatever language or position
        // that row is bound to.
        EXPECT_NE(TextFixupLookup(n.key, FIXUP_LANGUAGE_ANY, FIXUP_POS_ANY), nullptr);
    }
    // The hash ignores case, so a tag written in capitals leads to the same key.
    EXPECT_EQ(StrHashI(L"THE"), FIXUP_ARTICLE_THE);
}

// One key can have several rows, told apart by language and position. Position 0 is a tag directly
// after a word, position 1 a tag elsewhere. FIXUP_N shows why both matter: in language 3 it is a
// plural ending at position 0 and a marker at position 1.
TEST_F(TextTest, FixupLookupPicksTheRowByLanguageAndPosition) {
    struct Case {
        uint32_t fixup, language, position;
        // Where 99 is expected the language is not compared, so those rows just hold 0.
        uint32_t expectLanguage, expectType;  // expectType 99: no row
    };
    // A wildcard language does not loosen the position: FIXUP_PLURAL_S has no row at position 1
    // even with FIXUP_LANGUAGE_ANY. A wildcard query gives back the row's own language, such as 5
    // for FIXUP_ARTICLE_UN. FIXUP_PLURAL_S in language 4 and FIXUP_ARTICLE_THE in language 2 find
    // nothing here, yet both tags work in those languages in FixupWorkedExamples, so the lookup by
    // exact language is not the last word on a tag.
    const Case cases[] = {
        {FIXUP_N, 3, 0, 3, FIXUP_TYPE_PLURAL},
        {FIXUP_N, 0, 1, FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER},
        {FIXUP_N, 3, 1, FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER},
        {FIXUP_N, 0, 0, 0, 99},
        {FIXUP_PLURAL_S, 0, 0, 0, FIXUP_TYPE_PLURAL},
        {FIXUP_PLURAL_S, 2, 0, 2, FIXUP_TYPE_PLURAL},
        {FIXUP_PLURAL_S, 3, 0, 3, FIXUP_TYPE_PLURAL},
        {FIXUP_PLURAL_S, 5, 0, 5, FIXUP_TYPE_PLURAL},
        {FIXUP_PLURAL_S, 4, 0, 0, 99},
        {FIXUP_PLURAL_S, 0, 1, 0, 99},
        {FIXUP_PLURAL_S, FIXUP_LANGUAGE_ANY, 1, 0, 99},
        {FIXUP_ARTICLE_THE, 2, 1, 0, 99},
        {FIXUP_ARTICLE_THE, 0, 1, 0, FIXUP_TYPE_ARTICLE},
        {FIXUP_ARTICLE_UN, FIXUP_LANGUAGE_ANY, 0, 5, FIXUP_TYPE_ARTICLE},
        {FIXUP_PLURAL_E, 3, FIXUP_POS_ANY, 3, FIXUP_TYPE_PLURAL},
        {FIXUP_MARKER_MASCULINE_SELECTOR, 7, 1, FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER},
        {FIXUP_PLURAL_X, 2, 0, 2, FIXUP_TYPE_PLURAL},
        {0, FIXUP_LANGUAGE_ANY, FIXUP_POS_ANY, 0, 99},
        {FIXUP_PLURAL_X + 1, FIXUP_LANGUAGE_ANY, FIXUP_POS_ANY, 0, 99},
        {0xFFFFFFFF, FIXUP_LANGUAGE_ANY, FIXUP_POS_ANY, 0, 99},
    };
    for (const Case& c : cases) {
        const TextFixupEntry* row = TextFixupLookup(c.fixup, c.language, c.position);
        if (c.expectType == 99) {
            EXPECT_EQ(row, nullptr) << std::hex << c.fixup << " " << c.language << " " << c.position;
            continue;
        }
        // This stops the test before a null row is dereferenced below.
        ASSERT_NE(row, nullptr) << std::hex << c.fixup << " " << c.language << " " << c.position;
        EXPECT_EQ(row->fixup, c.fixup);
        EXPECT_EQ(row->language, c.expectLanguage) << std::hex << c.fixup;
        EXPECT_EQ(row->type, c.expectType) << std::hex << c.fixup;
    }
}

// An article takes its form from what follows it, and a plural ending depends on a marker before
// it. In "[dem] [p]Schwert[er]n" the [p] turns the article into "den" and lets [er] through, which
// gives "den Schwertern". Without a plural marker the ending vanishes, so "sword[s]" gives
// "sword".
TEST_F(TextTest, FixupWorkedExamples) {
    struct Case {
        // As the texts below show, 0 is English, 1 Korean, 2 French, 3 German, 4 Italian and 5
        // Spanish.
        TextLanguage   language;
        const wchar_t* text;
        // Where the context does not settle the form, both are shown: "a(n)" with no word after
        // it, "le(la)" before a neuter marker in French, and the bracketed Korean particle after
        // Latin letters or nothing.
        const wchar_t* expected;
    };
    // Korean particles depend on whether the syllable before them ends in a consonant. Unicode
    // orders the syllables from U+AC00 in groups of 28, the first of each group without a final
    // consonant. U+AC80 is at offset 128, remainder 16, and takes U+C744; U+C18C is at offset
    // 5516, remainder 0, and takes U+B97C. Digits go by their spoken form, so 3 and 2 differ.
    // Italian endings replace the last vowel, as in "libro[i]" to "libri", and [_] just removes
    // it.
    const Case cases[] = {
        {0, L"[lbracket]x[rbracket]", L"[x]"},
        {0, L"\\[x\\] and \\\\", L"[x] and \\"},
        {0, L"[an] apple", L"an apple"},
        {0, L"[an] Apple", L"an Apple"},
        {0, L"[an] sword", L"a sword"},
        {0, L"[an] 8 gems", L"an 8 gems"},
        {0, L"[an] [proper]Dunmere", L"Dunmere"},
        {0, L"[the] [u]Dunmere folk", L"Dunmere folk"},
        {0, L"[the] sword", L"the sword"},
        {0, L"take [an]", L"take a(n)"},
        {0, L"5[plur] sword[s]", L"5 swords"},
        {0, L"1[sing] sword[s]", L"1 sword"},
        {0, L"[p]sword[s]", L"swords"},
        {0, L"sword[s]", L"sword"},
        {0, L"a[null]b[b]c", L"abc"},
        {3, L"[der] [f]Klinge", L"die Klinge"},
        {3, L"[einen] [m]Schild", L"einen Schild"},
        {3, L"[ein] [p]Schwerter", L"Schwerter"},
        {3, L"[des] [n]Schwertes", L"des Schwertes"},
        {3, L"[dem] [p]Schwert[er]n", L"den Schwertern"},
        {3, L"[ein] [proper][f]Klinge", L"die Klinge"},
        {3, L"[p]Schild[e]", L"Schilde"},
        {4, L"[il] [m]zaino", L"lo zaino"},
        {4, L"[il] [m]amico", L"l'amico"},
        {4, L"[un] [f]amica", L"un'amica"},
        {4, L"[il] [pm]amici", L"gli amici"},
        {4, L"[il] [m]libro", L"il libro"},
        {4, L"[un] [m]libro", L"un libro"},
        {4, L"[un] [m]zaino", L"uno zaino"},
        {4, L"[il] [f]spada", L"la spada"},
        {4, L"[p]libro[i]", L"libri"},
        {4, L"[p]libro[_]", L"libr"},
        {4, L"1[sing] libro[i]", L"1 libro"},
        {4, L"[p]sword[s]", L"swords"},
        {2, L"[le] [f]\u00E9p\u00E9e", L"la \u00E9p\u00E9e"},
        {2, L"[le] [m]arc", L"l'arc"},
        {2, L"[un] [f]\u00E9p\u00E9e", L"une \u00E9p\u00E9e"},
        {2, L"[un] [p]arcs", L"des arcs"},
        {2, L"[le] [n]b\u00E2ton", L"le(la) b\u00E2ton"},
        {2, L"[p]cheval[al]", L"chevaux"},
        {2, L"[p]bijou[x]", L"bijoux"},
        {2, L"[the] arc", L"the arc"},
        {5, L"[el] [pf]espadas", L"las espadas"},
        {5, L"[un] [m]arco", L"un arco"},
        {5, L"[p]arco[s]", L"arcos"},
        {5, L"[p]flor[es]", L"flores"},
        {1, L"\uAC80[\uC744\uB97C]", L"\uAC80\uC744"},
        {1, L"\uC18C[\uC744\uB97C]", L"\uC18C\uB97C"},
        {1, L"3[\uC744\uB97C]", L"3\uC744"},
        {1, L"2[\uC744\uB97C]", L"2\uB97C"},
        {1, L"[\uC744\uB97C]", L"\uC744(\uB97C)"},
        {1, L"\uC18C[\uC73C\uB85C\uB85C]", L"\uC18C\uB85C"},
        {1, L"abc[\uC73C\uB85C\uB85C]", L"abc(\uC73C)\uB85C"},
        {1, L"\uAC80[\uC774\uAC00] \uC18C[\uC740\uB294] \uAC80[\uACFC\uC640]", L"\uAC80\uC774 \uC18C\uB294 \uAC80\uACFC"},
        // Unknown tags, and markers directly after a word, stay as written.
        {0, L"a [zz] b", L"a [zz] b"},
        {0, L"sword[m]", L"sword[m]"},
        {0, L"[unclosed", L"[unclosed"},
        {0, L"[] x", L"[] x"},
        {0, L"<c=red>[the]</c> sword", L"<c=red>the</c> sword"},
    };
    // The text's length is printed with the language to tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(Fixup(c.text, c.language), c.expected) << c.language << " " << std::wstring(c.text).size();
}

// These go through both stages, the parser that formats the number and the fix-up that reads its
// tags, so a change to the tags of either side shows here.
TEST_F(TextTest, FixupDigitSeparators) {
    EXPECT_EQ(FormatNumber(L"%num1%", 12345, 0), L"12,345");
    EXPECT_EQ(FormatNumber(L"%num1%", 12345, 3), L"12.345");
    EXPECT_EQ(FormatNumber(L"%num1%", 12345, 1), L"12,345");
    // [nosep] stands before the number because it has to be seen before the [sep] it suppresses.
    EXPECT_EQ(FormatNumber(L"[nosep]%num1%", 12345, 0), L"12345");
    // The loaded text has no number marker of its own. The [plur] that the parser puts after 12345
    // selects "swords", and the [sing] after 1 keeps "sword".
    EXPECT_EQ(FormatNumber(L"%num1% sword[s]", 12345, 0), L"12,345 swords");
    EXPECT_EQ(FormatNumber(L"%num1% sword[s]", 1, 0), L"1 sword");
}

// A quoted form replaces the whole word before the tag instead of adding to it, so "knife" becomes
// "knives" and the rest of the sentence stays.
TEST_F(TextTest, FixupQuotedForms) {
    struct Case {
        const wchar_t* text;
        // The flag decides the [f:"..."] form; the plural forms go by the markers, as the "mice"
        // row with flag 1 and the "mouse" row with flag 0 show.
        uint32_t       feminine;
        const wchar_t* expected;
    };
    // In the last row the escaped bracket belongs to the quoted word and does not close the tag,
    // so x is replaced by "a]b".
    const Case cases[] = {
        {L"Warden[f:\"Wardess\"] of the gate", 0, L"Warden of the gate"},
        {L"Warden[f:\"Wardess\"] of the gate", 1, L"Wardess of the gate"},
        {L"2[plur] knife[\"knives\"]", 0, L"2 knives"},
        {L"1[sing] knife[\"knives\"]", 0, L"1 knife"},
        {L"[p]mouse[pl:\"mice\"]", 1, L"mice"},
        {L"mouse[pl:\"mice\"]", 0, L"mouse"},
        {L"[p]x[pl:\"a\\]b\"]", 0, L"a]b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fixup(c.text, 0, c.feminine), c.expected) << c.feminine << " " << std::wstring(c.text).size();
}

TEST_F(TextTest, FixupGenderSelectorsOverrideTheFeminineFlag) {
    // The tags below are built from these names, so the cases mean nothing unless the names hash
    // to the marker keys.
    ASSERT_EQ(StrHashI(FIXUP_NAME_FEMININE_SELECTOR), (uint32_t)FIXUP_MARKER_FEMININE_SELECTOR);
    ASSERT_EQ(StrHashI(FIXUP_NAME_MASCULINE_SELECTOR), (uint32_t)FIXUP_MARKER_MASCULINE_SELECTOR);
    const std::wstring feminine = std::wstring(L"[") + FIXUP_NAME_FEMININE_SELECTOR + L"]";
    const std::wstring masculine = std::wstring(L"[") + FIXUP_NAME_MASCULINE_SELECTOR + L"]";
    struct Case {
        // The texts are joined at run time, so each case owns its string instead of pointing to a
        // literal.
        std::wstring text;
        uint32_t     flag;
        std::wstring expected;
    };
    // A selector is removed from the output but the space next to it stays, hence "Warden " with a
    // trailing space. In the last row the selector follows x directly, so it is left as text and
    // flag 0 still picks "Warden".
    const Case cases[] = {
        {feminine + L"Warden[f:\"Wardess\"]", 0, L"Wardess"},
        {feminine + L"Warden[f:\"Wardess\"]", 1, L"Wardess"},
        {masculine + L"Warden[f:\"Wardess\"]", 1, L"Warden"},
        {masculine + L"Warden[f:\"Wardess\"]", 0, L"Warden"},
        // The masculine selector wins wherever it stands; selectors act only
        // where a marker may stand (not directly after a word).
        {feminine + L"Warden[f:\"Wardess\"] " + masculine, 0, L"Warden "},
        {L"x" + feminine + L" Warden[f:\"Wardess\"]", 0, L"x" + feminine + L" Warden"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fixup(c.text, 0, c.flag), c.expected) << c.flag << " " << c.text.size();
}

TEST_F(TextTest, FixupUnknownTagIsLoggedOnTwoLines) {
    LogLines log;
    EXPECT_EQ(Fixup(L"a [zz] b", 3), L"a [zz] b");
    wchar_t first[128];
    // The tag comes after a space, not a word, so the reported position is 1.
    StrPrintf(first, 128, L"Invalid text fixup [zz] hash %u language 3 position 1", StrHashI(L"zz"));
    std::vector<std::wstring> lines = log.Read();
    // The lines are indexed below, so a wrong count must end the test here.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(first), std::wstring::npos) << std::string(lines[0].begin(), lines[0].end());
    // The second line quotes the coded segment with its opening and closing words. The literal is
    // split after \x03 because the letter a is a hex digit and would otherwise become part of the
    // escape.
    EXPECT_NE(lines[1].find(L"in text string \"\x03" L"a [zz] b\x01\""), std::wstring::npos);

    // A long tag is named by its first 15 characters, after a word at position 0.
    EXPECT_EQ(Fixup(L"x[abcdefghijklmnopqrst]", 0), L"x[abcdefghijklmnopqrst]");
    // Two lines are expected again, so Read must hand out just what was logged since the previous
    // call.
    lines = log.Read();
    ASSERT_EQ(lines.size(), 2u);
    // The 15 characters include the opening bracket, which leaves 14 letters, a to n, and no
    // closing bracket. The hash still covers the full name of 20 letters.
    StrPrintf(first, 128, L"Invalid text fixup [abcdefghijklmn hash %u language 0 position 0",
              StrHashI(L"abcdefghijklmnopqrst"));
    EXPECT_NE(lines[0].find(first), std::wstring::npos);
}
