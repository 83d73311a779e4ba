// Language fix-ups: the rule table, splitting into spans, resolving the tags
// and writing the display text.
#include "engine/text/textfixup.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/textctx.h"

namespace {

// A wildcard on both sides of TextFixupLookup: a row with this language fits whatever language is
// asked for, and a lookup with it accepts a row of whichever language comes first.
constexpr uint32_t ANY = FIXUP_LANGUAGE_ANY;

// TextFixupLookup compares these numbers with the language given to TextFixupApply, so they must
// keep the TextLanguage numbering. WriteSeparator also relies on French to Spanish being
// consecutive (2 to 5), and TextFixupApply on English being 0, its fallback.
enum : uint32_t {
    LANG_ENGLISH = 0,
    LANG_KOREAN  = 1,
    LANG_FRENCH  = 2,
    LANG_GERMAN  = 3,
    LANG_ITALIAN = 4,
    LANG_SPANISH = 5,
};

// Sorted by fixup; rows with one fixup are tried in this order.
const TextFixupEntry s_fixupTable[] = {
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_MASCULINE_SELECTOR, 1},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_M, 1},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_PROPER, 1},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_U, 1},
    {LANG_ITALIAN, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_E, 0},
    {LANG_GERMAN, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_E, 0},
    {LANG_KOREAN, FIXUP_TYPE_PARTICLE, FIXUP_PARTICLE_GWA_WA, 2},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_EINEM, 2},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_PN, 1},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_PF, 1},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_DEN, 2},
    {LANG_ENGLISH, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_AN, 2},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_NOSEP, 1},
    {LANG_SPANISH, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_S, 0},
    {LANG_ENGLISH, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_S, 0},
    {LANG_FRENCH, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_S, 0},
    {LANG_GERMAN, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_S, 0},
    {LANG_ITALIAN, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_UNDERSCORE, 0},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_F, 1},
    {ANY, FIXUP_TYPE_ESCAPE, FIXUP_ESCAPE_RBRACKET, 2},
    {LANG_KOREAN, FIXUP_TYPE_PARTICLE, FIXUP_PARTICLE_EUN_NEUN, 2},
    {LANG_GERMAN, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_EN, 0},
    {LANG_SPANISH, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_UN, 2},
    {LANG_FRENCH, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_UN, 2},
    {LANG_ITALIAN, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_UN, 2},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_PLUR, 2},
    {LANG_ITALIAN, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_A, 0},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_EINES, 2},
    {LANG_SPANISH, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_EL, 2},
    {ANY, FIXUP_TYPE_ESCAPE, FIXUP_ESCAPE_LBRACKET, 2},
    {LANG_ITALIAN, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_HI, 0},
    {LANG_ITALIAN, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_I, 0},
    {LANG_KOREAN, FIXUP_TYPE_PARTICLE, FIXUP_PARTICLE_EURO_RO, 2},
    {LANG_GERMAN, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_ER, 0},
    {ANY, FIXUP_TYPE_ESCAPE, FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR, 2},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_DER, 2},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_FEMININE_SELECTOR, 1},
    {ANY, FIXUP_TYPE_REPLACE, FIXUP_REPLACE_FEMININE, 0},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_DES, 2},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_EINEN, 2},
    {ANY, FIXUP_TYPE_ESCAPE, FIXUP_ESCAPE_NULL, 2},
    {LANG_GERMAN, FIXUP_TYPE_PLURAL, FIXUP_N, 0},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_N, 1},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_SING, 2},
    {LANG_FRENCH, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_LE, 2},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_P, 1},
    {LANG_SPANISH, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_ES, 0},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_EIN, 2},
    {LANG_ENGLISH, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_THE, 2},
    {LANG_FRENCH, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_AL, 0},
    {ANY, FIXUP_TYPE_MARKER, FIXUP_MARKER_PM, 1},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_DEM, 2},
    {LANG_KOREAN, FIXUP_TYPE_PARTICLE, FIXUP_PARTICLE_I_GA, 2},
    {LANG_ITALIAN, FIXUP_TYPE_ARTICLE, FIXUP_ARTICLE_IL, 2},
    {ANY, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_QUOTED, 0},
    {ANY, FIXUP_TYPE_BOUNDARY, FIXUP_BOUNDARY_B, 2},
    {LANG_KOREAN, FIXUP_TYPE_PARTICLE, FIXUP_PARTICLE_EUL_REUL, 2},
    {ANY, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_PL, 0},
    {LANG_FRENCH, FIXUP_TYPE_PLURAL, FIXUP_PLURAL_X, 0},
};
// TextFixupLookup takes this as the end of its binary search.
constexpr unsigned FIXUP_ROWS = sizeof(s_fixupTable) / sizeof(s_fixupTable[0]);
// Stops the build when a row is added or removed without this number being updated, a reminder
// that a new row must also go in its sorted place.
static_assert(FIXUP_ROWS == 59, "the fix-up table has 59 rows");

// Decides where SplitSpans ends a word and how far ReplaceWord deletes. Codes from 0xC0 up count,
// which takes in accented Latin letters and Hangul; apostrophes, hyphens and spaces do not, so
// "x-ray" is two words with a text span between them.
bool IsWordChar(wchar_t ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch >= 0xC0;
}

wchar_t ToLower(wchar_t ch) {
    // The Latin-1 capitals lie 32 below their small letters just as in ASCII: 0xC8 becomes 0xE8.
    // 0xD7 is the multiplication sign in the middle of that range and must stay as it is.
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7))
        return (wchar_t)(ch + 32);
    return ch;
}

// These two codes separate the segments of a coded string. They get into the spans but not into
// the output, because CopyPlain skips them.
bool IsStructural(wchar_t ch) { return ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL; }

// Splits [text, TERM_FINAL) into spans.
void SplitSpans(const wchar_t* text, TArray<TextFixupSpan>* spans) {
    // Marks the character after a backslash. The backslash sets 2, the next character lowers it to
    // 1 and is taken as escaped, and the one after lowers it to 0 and is read normally. Structural
    // codes leave it unchanged.
    unsigned countdown = 0;
    bool inTag = false;
    bool inMarkup = false;
    for (const wchar_t* p = text; *p != TERM_FINAL; ++p) {
        wchar_t ch = *p;
        uint32_t type;
        bool startsTag = false;
        if (IsStructural(ch)) {
            // A tag or markup never runs across segments.
            type = SPAN_TYPE_TEXT;
            // Without this, a missing "]" or ">" in one segment would swallow the text of the
            // segments after it.
            inTag = inMarkup = false;
        } else {
            if (countdown)
                --countdown;
            if (inTag) {
                // Escapes inside a tag (a quoted argument) stay in the tag.
                type = SPAN_TYPE_FIXUP;
                // An escaped "]" or backslash inside a tag must not close the tag or start another
                // escape, hence the countdown test on both branches.
                if (ch == '\\' && !countdown)
                    countdown = 2;
                else if (ch == ']' && !countdown)
                    inTag = false;
            } else if (ch == '\\' && !countdown) {
                countdown = 2;
                // The backslash and the character it escapes both become text, so they share one
                // span and CopyPlain can pair them up. An escaped letter is therefore not part of
                // a word for the article and plural rules.
                type = SPAN_TYPE_TEXT;
            } else if (countdown) {
                type = SPAN_TYPE_TEXT;
            } else if (inMarkup) {
                // Letters and "[" between "<" and ">" are neither words nor tags: markup is copied
                // through and does not influence which article is chosen.
                type = SPAN_TYPE_MARKUP;
                if (ch == '>')
                    inMarkup = false;
            } else if (ch == '[') {
                type = SPAN_TYPE_FIXUP;
                inTag = startsTag = true;
            } else if (ch == '<') {
                type = SPAN_TYPE_MARKUP;
                inMarkup = true;
            } else {
                type = IsWordChar(ch) ? SPAN_TYPE_WORD : SPAN_TYPE_TEXT;
            }
        }
        // Neighbouring characters of one type extend the same span, whose last is inclusive. Two
        // tags side by side have the same type too, so startsTag forces a new span; otherwise
        // "[a][b]" would be read as one tag.
        if (spans->Count() && spans->Last().type == type && !startsTag) {
            spans->Last().last = p;
        } else {
            TextFixupSpan span = {p, p, type, nullptr};
            spans->Add(span);
        }
    }
}

// A fix-up span's name: [name, name + *nameChars); the quoted argument, if
// any, in [*arg, *argEnd).  False when the span is not a closed tag.
bool TagName(const TextFixupSpan& span, const wchar_t** name, unsigned* nameChars, const wchar_t** arg,
             const wchar_t** argEnd) {
    // A tag cut off by the end of the text or by a segment boundary has no "]" at its end. The
    // first test covers a lone "[".
    if (span.last == span.start || *span.last != ']')
        return false;
    const wchar_t* inner = span.start + 1;
    unsigned chars = (unsigned)(span.last - inner);
    *name = inner;
    *nameChars = chars;
    *arg = *argEnd = nullptr;
    // The opening quote belongs to the name that gets hashed, the closing one does not. For
    // [x:"geese"] the name is x:" (3 characters) and the argument is geese. The scan for the
    // opening quote needs no bound, since the last character is known to be a quote.
    if (chars >= 2 && inner[chars - 1] == '"') {
        unsigned quote = 0;
        while (inner[quote] != '"')
            ++quote;
        *nameChars = quote + 1;
        *arg = inner + quote + 1;
        *argEnd = inner + chars - 1;
        // With a single quote, as in [x"], the opening and closing quote are the same character
        // and arg would lie one past argEnd. The argument is then empty but not null, which
        // ReplaceWord treats differently.
        if (*arg > *argEnd)
            *arg = *argEnd;
    }
    return true;
}

// The helpers below read fixupData without a test, so callers check this first.
bool IsFixup(const TextFixupSpan& span) { return span.type == SPAN_TYPE_FIXUP && span.fixupData; }

// Articles and boundaries end the reach of a marker, which keeps the number and gender of one noun
// from affecting the next noun's article or ending.
bool StopsReach(const TextFixupSpan& span) {
    return span.fixupData->type == FIXUP_TYPE_ARTICLE || span.fixupData->type == FIXUP_TYPE_BOUNDARY;
}

// Markers that state the plural together with the noun's gender, or, for FIXUP_MARKER_P, the
// plural alone. FIXUP_MARKER_PLUR is left out because Noun accepts it under a condition of its
// own.
bool IsPluralMarker(uint32_t hash) {
    return hash == FIXUP_MARKER_P || hash == FIXUP_MARKER_PM || hash == FIXUP_MARKER_PF || hash == FIXUP_MARKER_PN;
}

bool IsMarker(const TextFixupSpan& span, uint32_t hash) {
    return span.fixupData->type == FIXUP_TYPE_MARKER && span.fixupData->fixup == hash;
}

// Writes the spans from first to last in one pass. Endings look back over earlier tags and at the
// characters already written, articles look ahead to the noun and its markers, so the tags in the
// whole array must be resolved before Write starts.
class CFixupWriter {
public:
    CFixupWriter(TArray<TextFixupSpan>& spans, TArray<wchar_t>* output, TextLanguage language, uint32_t feminine)
        : m_spans(spans), m_output(output), m_language(language), m_feminine(feminine) {}

    void Write() {
        for (m_index = 0; m_index < m_spans.Count(); ++m_index) {
            const TextFixupSpan& span = m_spans[m_index];
            // The request to drop a space lasts for one span: it is taken and cleared before the
            // next is written. If that span is a word, markup or another tag, nothing is dropped.
            bool dropSpace = m_dropSpace;
            m_dropSpace = false;
            if (span.type != SPAN_TYPE_FIXUP)
                CopyPlain(span.start, span.last + 1, dropSpace && span.type == SPAN_TYPE_TEXT);
            else
                WriteFixup(span);
        }
    }

private:
    // The values index the forms in WriteGerman, so their order must match masculine, feminine,
    // neuter there. GENDER_N also stands for a noun with no gender marker, which is why French
    // answers it with forms such as "un(e)".
    enum Gender { GENDER_M, GENDER_F, GENDER_N };

    TArray<TextFixupSpan>& m_spans;
    TArray<wchar_t>*       m_output;
    TextLanguage           m_language;
    uint32_t               m_feminine;
    // The span being written; the backward and forward searches start beside it and leave it out.
    unsigned               m_index = 0;
    // Set by an article that was left empty or elided, and read by Write for the next span.
    bool                   m_dropSpace = false;

    void Put(const wchar_t* text) {
        while (*text)
            m_output->Add(*text++);
    }

    // Copies without structural words and with escapes removed.
    void CopyPlain(const wchar_t* p, const wchar_t* end, bool dropSpace) {
        bool escaped = false;
        for (; p < end; ++p) {
            wchar_t ch = *p;
            if (IsStructural(ch))
                continue;
            ASSERT_TEXT(ch >= STRING_CHAR_FIRST, "ch >= STRING_CHAR_FIRST");
            // Looks at the first character that is not structural and drops at most one space: two
            // spaces after an omitted article leave one.
            if (dropSpace) {
                dropSpace = false;
                if (ch == ' ')
                    continue;
            }
            // The first backslash of a pair is dropped and the character after it is written
            // whatever it is, so two backslashes give one and an escaped "[" gives a plain "[".
            if (ch == '\\' && !escaped) {
                escaped = true;
                continue;
            }
            escaped = false;
            m_output->Add(ch);
        }
    }

    // The output side is lowered, so ch must be given in lower case. Empty output gives false.
    bool OutputEndsWith(wchar_t ch) const { return m_output->Count() && ToLower(m_output->Last()) == ch; }

    // The output must not be empty: the count is unsigned and would wrap. Callers test it
    // beforehand.
    void RemoveLast() { m_output->SetCount(m_output->Count() - 1); }

    // Replaces the word written last by the tag's quoted argument.
    void ReplaceWord(const TextFixupSpan& span) {
        const wchar_t *name, *arg, *argEnd;
        unsigned nameChars;
        // A tag without quotes has a null arg and leaves the word alone. An empty quoted argument
        // passes and deletes the word.
        if (!TagName(span, &name, &nameChars, &arg, &argEnd) || !arg)
            return;
        // Removes the trailing run of word characters: after "wild goose", the argument "geese"
        // gives "wild geese". When the output ends in a space or a mark nothing is removed and the
        // argument is simply appended.
        while (m_output->Count() && IsWordChar(m_output->Last()))
            RemoveLast();
        CopyPlain(arg, argEnd, false);
    }

    // Walking back over fix-up spans: does the number before say plural?
    bool PluralTest() const {
        // The nearest tag that says anything decides. A [plur] followed by a word and then the
        // ending gives true; with a [sing] in between it gives false. With no such tag the ending
        // is not written.
        for (unsigned i = m_index; i-- > 0;) {
            const TextFixupSpan& span = m_spans[i];
            if (!IsFixup(span))
                continue;
            if (StopsReach(span) || IsMarker(span, FIXUP_MARKER_SING))
                return false;
            if (span.fixupData->type == FIXUP_TYPE_MARKER &&
                (IsPluralMarker(span.fixupData->fixup) || span.fixupData->fixup == FIXUP_MARKER_PLUR))
                return true;
        }
        return false;
    }

    // Does the marker stand before the next article or [b]?
    bool Follows(uint32_t marker) const {
        for (unsigned i = m_index + 1; i < m_spans.Count(); ++i) {
            const TextFixupSpan& span = m_spans[i];
            if (!IsFixup(span))
                continue;
            // An article looks no further than the next article, so in a text with two nouns a
            // marker on the second one cannot remove the article of the first.
            if (StopsReach(span))
                return false;
            if (IsMarker(span, marker))
                return true;
        }
        return false;
    }

    // The noun's number and gender from the markers that follow; a [plur]
    // counts only until a word that is not a number has been passed.
    void Noun(bool* plural, Gender* gender) const {
        *plural = false;
        *gender = GENDER_N;
        // A [plur] straight after a count belongs to the noun still to come, while one after the
        // noun itself is ignored. Article, "12", [plur], "swords", [f] gives a feminine plural;
        // article, "swords", [plur], [f] a feminine singular. A word counts as a number by its
        // first character.
        bool pastWord = false;
        for (unsigned i = m_index + 1; i < m_spans.Count(); ++i) {
            const TextFixupSpan& span = m_spans[i];
            if (span.type == SPAN_TYPE_WORD && !(*span.start >= '0' && *span.start <= '9'))
                pastWord = true;
            if (!IsFixup(span))
                continue;
            if (StopsReach(span))
                return;
            if (span.fixupData->type != FIXUP_TYPE_MARKER)
                continue;
            uint32_t hash = span.fixupData->fixup;
            // Number markers can still be overruled by a later one, so the loop goes on after
            // them.
            if (hash == FIXUP_MARKER_SING)
                *plural = false;
            else if (hash == FIXUP_MARKER_P)
                *plural = true;
            else if (hash == FIXUP_MARKER_PLUR && !pastWord)
                *plural = true;
            else if (hash == FIXUP_MARKER_M || hash == FIXUP_MARKER_F || hash == FIXUP_N) {
                *gender = hash == FIXUP_MARKER_M ? GENDER_M : hash == FIXUP_MARKER_F ? GENDER_F : GENDER_N;
                // The first gender marker ends the search: it closes the noun, and number markers
                // behind it no longer count.
                return;
            } else if (hash == FIXUP_MARKER_PM || hash == FIXUP_MARKER_PF || hash == FIXUP_MARKER_PN) {
                *plural = true;
                *gender = hash == FIXUP_MARKER_PM ? GENDER_M : hash == FIXUP_MARKER_PF ? GENDER_F : GENDER_N;
                return;
            }
        }
    }

    // The start of the first word span at or after the tag, or null.
    const TextFixupSpan* NextWord() const {
        // Unlike Follows and Noun, this does not stop at articles or boundaries, since an article
        // has to fit the sound of whatever word comes next.
        for (unsigned i = m_index + 1; i < m_spans.Count(); ++i)
            if (m_spans[i].type == SPAN_TYPE_WORD)
                return &m_spans[i];
        return nullptr;
    }

    wchar_t NextWordChar(unsigned n) const {
        const TextFixupSpan* word = NextWord();
        // 0 means there is no such character, either because no word follows or because it is too
        // short: for the word "a", n = 1 gives 0. Callers rely on 0 matching none of their
        // letters.
        if (!word || word->start + n > word->last)
            return 0;
        return ToLower(word->start[n]);
    }

    // Writes an article; an empty one also drops the space after it.
    void Article(const wchar_t* text) {
        // With the article gone, the space between it and the noun would be left over at the start
        // of a line or doubled with the space before it.
        if (*text)
            Put(text);
        else
            m_dropSpace = true;
    }

    // An article that an elision joins to its word drops the space too.
    void Elided(const wchar_t* text) {
        // Turns "l'" followed by " ami" into "l'ami".
        Put(text);
        m_dropSpace = true;
    }

    void WriteFixup(const TextFixupSpan& span) {
        const TextFixupEntry* row = span.fixupData;
        // Tags that work the same in every language are handled here and return. Quoted plurals
        // must be caught at this point, as their rows carry the ANY language and would match no
        // case of the language switch below.
        switch (row->fixup) {
            case FIXUP_ESCAPE_LBRACKET:
                Put(L"[");
                return;
            case FIXUP_ESCAPE_RBRACKET:
                Put(L"]");
                return;
            case FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR:
                ASSERT_TEXT(row->type == FIXUP_TYPE_ESCAPE, "currSpan->fixupData->type == FIXUP_TYPE_ESCAPE");
                WriteSeparator();
                return;
            case FIXUP_REPLACE_FEMININE:
                if (FeminineApplies())
                    ReplaceWord(span);
                return;
            case FIXUP_PLURAL_QUOTED:
            case FIXUP_PLURAL_PL:
                if (PluralTest())
                    ReplaceWord(span);
                return;
        }
        if (row->type == FIXUP_TYPE_PARTICLE) {
            WriteParticle(row->fixup);
            return;
        }
        // What is left over are markers and boundaries. They write nothing themselves and are read
        // by the searches of other tags.
        if (row->type != FIXUP_TYPE_PLURAL && row->type != FIXUP_TYPE_ARTICLE)
            return;
        // Goes by the row's language, not by m_language. A tag found through the English fallback
        // in TextFixupApply is thus written by English rules inside, say, a French text.
        switch (row->language) {
            case LANG_ENGLISH: WriteEnglish(row); break;
            case LANG_FRENCH: WriteFrench(row); break;
            case LANG_GERMAN: WriteGerman(row); break;
            case LANG_ITALIAN: WriteItalian(row); break;
            case LANG_SPANISH: WriteSpanish(row); break;
        }
    }

    void WriteSeparator() {
        // Digits form word spans and are passed over, so a marker before "1" still reaches the
        // separator in "1,234". A space or other plain text ends the search, which confines the
        // marker to its own number.
        for (unsigned i = m_index; i-- > 0;) {
            const TextFixupSpan& span = m_spans[i];
            if (span.type == SPAN_TYPE_TEXT)
                break;
            if (!IsFixup(span))
                continue;
            if (span.fixupData->type == FIXUP_TYPE_BOUNDARY)
                break;
            if (IsMarker(span, FIXUP_MARKER_NOSEP))
                return;
        }
        // French, German, Italian and Spanish group digits with a point; English, Korean and other
        // values with a comma.
        Put(m_language >= LANG_FRENCH && m_language <= LANG_SPANISH ? L"." : L",");
    }

    // Searches the whole text, behind the tag as well as before it. A masculine selector anywhere
    // wins over feminine ones and over the caller's flag; without either selector the flag
    // decides.
    bool FeminineApplies() const {
        bool masculine = false;
        bool feminine = false;
        for (const TextFixupSpan& span : m_spans) {
            if (!IsFixup(span))
                continue;
            masculine |= IsMarker(span, FIXUP_MARKER_MASCULINE_SELECTOR);
            feminine |= IsMarker(span, FIXUP_MARKER_FEMININE_SELECTOR);
        }
        if (masculine)
            return false;
        return feminine || m_feminine;
    }

    void WriteParticle(uint32_t fixup) {
        // 0: after a final consonant, 1: after none, 2: undetermined.
        unsigned form = 2;
        // The particle depends on the last character of the nearest word before it. Latin letters,
        // or no word at all, leave the form undetermined, and both variants are written, one in
        // brackets.
        for (unsigned i = m_index; i-- > 0;) {
            if (m_spans[i].type != SPAN_TYPE_WORD)
                continue;
            wchar_t ch = *m_spans[i].last;
            // Unicode orders Hangul syllables in groups of 28 by their final consonant, the first
            // of each group having none: 0xAC00 gives remainder 0 and form 1, 0xAC01 gives 1 and
            // form 0.
            if (ch >= 0xAC00 && ch <= 0xD7A3)
                form = (ch - 0xAC00) % 28 ? 0 : 1;
            else if (ch >= '0' && ch <= '9')
                form = (ch == '2' || ch == '4' || ch == '5' || ch == '9') ? 1 : 0;
            break;
        }
        static const struct {
            uint32_t       fixup;
            const wchar_t* forms[3];
        } s_particles[] = {
            {FIXUP_PARTICLE_I_GA, {L"\uC774", L"\uAC00", L"\uC774(\uAC00)"}},
            {FIXUP_PARTICLE_EUN_NEUN, {L"\uC740", L"\uB294", L"\uC740(\uB294)"}},
            {FIXUP_PARTICLE_EUL_REUL, {L"\uC744", L"\uB97C", L"\uC744(\uB97C)"}},
            {FIXUP_PARTICLE_GWA_WA, {L"\uACFC", L"\uC640", L"\uACFC(\uC640)"}},
            {FIXUP_PARTICLE_EURO_RO, {L"\uC73C\uB85C", L"\uB85C", L"(\uC73C)\uB85C"}},
        };
        for (const auto& particle : s_particles)
            if (particle.fixup == fixup)
                Put(particle.forms[form]);
    }

    void WriteEnglish(const TextFixupEntry* row) {
        switch (row->fixup) {
            case FIXUP_PLURAL_S:
                if (PluralTest())
                    Put(L"s");
                return;
            case FIXUP_ARTICLE_THE:
            case FIXUP_ARTICLE_AN:
                break;
            default:
                return;
        }
        // Names and nouns marked with FIXUP_MARKER_U take no article, whichever of the two was
        // asked for.
        if (Follows(FIXUP_MARKER_PROPER) || Follows(FIXUP_MARKER_U)) {
            Article(L"");
            return;
        }
        if (row->fixup == FIXUP_ARTICLE_THE) {
            Put(L"the");
            return;
        }
        // With no word to judge by, both forms are offered.
        if (!NextWord()) {
            Put(L"a(n)");
            return;
        }
        wchar_t ch = NextWordChar(0);
        // The digit 8 is in the list because "eight" and "eighty" begin with a vowel.
        bool an = ch == 'a' || ch == 'e' || ch == 'i' || ch == 'o' || ch == 'u' || ch == '8';
        Put(an ? L"an" : L"a");
    }

    void WriteFrench(const TextFixupEntry* row) {
        uint32_t fixup = row->fixup;
        if (row->type == FIXUP_TYPE_PLURAL) {
            // The endings are written straight after the noun's own letters, so in the singular
            // nothing at all is added.
            if (!PluralTest())
                return;
            if (fixup == FIXUP_PLURAL_S)
                Put(L"s");
            else if (fixup == FIXUP_PLURAL_X)
                Put(L"x");
            else if (fixup == FIXUP_PLURAL_AL && OutputEndsWith('l')) {
                // cheval, chevaux: the "l" becomes "ux".
                RemoveLast();
                Put(L"ux");
            }
            return;
        }
        if (Follows(FIXUP_MARKER_U)) {
            Article(L"");
            return;
        }
        // A proper name that keeps its article takes the definite one, so the request is changed
        // before the forms are chosen.
        if (fixup == FIXUP_ARTICLE_UN && Follows(FIXUP_MARKER_PROPER))
            fixup = FIXUP_ARTICLE_LE;
        bool plural;
        Gender gender;
        Noun(&plural, &gender);
        if (fixup == FIXUP_ARTICLE_UN) {
            if (plural)
                Put(L"des");
            else
                Put(gender == GENDER_M ? L"un" : gender == GENDER_F ? L"une" : L"un(e)");
            return;
        }
        // The plural is settled before the elision test because "les" stays whole before a vowel:
        // "les amis", but "l'ami".
        if (plural) {
            Put(L"les");
            return;
        }
        wchar_t ch = NextWordChar(0);
        if (ch == 'a' || ch == 'e' || ch == 'i' || ch == 'o' || ch == 'u' || ch == 'y') {
            Elided(L"l'");
            return;
        }
        Put(gender == GENDER_M ? L"le" : gender == GENDER_F ? L"la" : L"le(la)");
    }

    void WriteGerman(const TextFixupEntry* row) {
        uint32_t fixup = row->fixup;
        if (row->type == FIXUP_TYPE_PLURAL) {
            if (!PluralTest())
                return;
            switch (fixup) {
                case FIXUP_PLURAL_E: Put(L"e"); break;
                case FIXUP_PLURAL_S: Put(L"s"); break;
                case FIXUP_PLURAL_EN: Put(L"en"); break;
                case FIXUP_PLURAL_ER: Put(L"er"); break;
                case FIXUP_N: Put(L"n"); break;
            }
            return;
        }
        // Tested before the name and number rules, as it removes the article whatever they would
        // say.
        if (Follows(FIXUP_MARKER_U)) {
            Article(L"");
            return;
        }
        static const struct {
            uint32_t       fixup;
            uint32_t       definite;  // the definite article of the same case
            // Null reaches Article as an empty text, so the space after the missing article goes
            // as well: "ein" in the plural leaves just the noun.
            const wchar_t* plural;    // null: no article
            const wchar_t* forms[3];  // masculine, feminine, neuter
        } s_articles[] = {
            {FIXUP_ARTICLE_DER, FIXUP_ARTICLE_DER, L"die", {L"der", L"die", L"das"}},
            {FIXUP_ARTICLE_DEN, FIXUP_ARTICLE_DEN, L"die", {L"den", L"die", L"das"}},
            {FIXUP_ARTICLE_DEM, FIXUP_ARTICLE_DEM, L"den", {L"dem", L"der", L"dem"}},
            {FIXUP_ARTICLE_DES, FIXUP_ARTICLE_DES, L"der", {L"des", L"der", L"des"}},
            {FIXUP_ARTICLE_EIN, FIXUP_ARTICLE_DER, nullptr, {L"ein", L"eine", L"ein"}},
            {FIXUP_ARTICLE_EINEN, FIXUP_ARTICLE_DEN, nullptr, {L"einen", L"eine", L"ein"}},
            {FIXUP_ARTICLE_EINEM, FIXUP_ARTICLE_DEM, nullptr, {L"einem", L"einer", L"einem"}},
            {FIXUP_ARTICLE_EINES, FIXUP_ARTICLE_DES, nullptr, {L"eines", L"einer", L"eines"}},
        };
        // Keeps the case while making the article definite: FIXUP_ARTICLE_EINEN becomes
        // FIXUP_ARTICLE_DEN, which for a feminine name gives "die". Definite rows map to
        // themselves, so running on through the table after a change does no harm.
        if (Follows(FIXUP_MARKER_PROPER))
            for (const auto& article : s_articles)
                if (article.fixup == fixup)
                    fixup = article.definite;
        bool plural;
        Gender gender;
        Noun(&plural, &gender);
        for (const auto& article : s_articles) {
            if (article.fixup != fixup)
                continue;
            if (plural)
                Article(article.plural ? article.plural : L"");
            else
                Put(article.forms[gender]);
        }
    }

    static bool IsItalianVowel(wchar_t ch) {
        switch (ch) {
            case 'a': case 'e': case 'i': case 'o': case 'u':
            case 0xE0: case 0xE4: case 0xE8: case 0xEB: case 0xEC:
            case 0xEF: case 0xF2: case 0xF6: case 0xF9: case 0xFC:
                return true;
        }
        return false;
    }

    void WriteItalian(const TextFixupEntry* row) {
        uint32_t fixup = row->fixup;
        if (row->type == FIXUP_TYPE_PLURAL) {
            // Italian plurals exchange the final vowel instead of adding to it, so a word ending
            // in a consonant is left unchanged. The count is tested first because Last and
            // RemoveLast need a character.
            if (!PluralTest() || !m_output->Count() || !IsItalianVowel(ToLower(m_output->Last())))
                return;
            RemoveLast();
            // "spada" loses its "a" and gets "e", "fuoco" becomes "fuochi" with "hi".
            // FIXUP_PLURAL_UNDERSCORE has no case here: the vowel is removed and nothing replaces
            // it, as in "figlio" and "figli".
            switch (fixup) {
                case FIXUP_PLURAL_E: Put(L"e"); break;
                case FIXUP_PLURAL_A: Put(L"a"); break;
                case FIXUP_PLURAL_I: Put(L"i"); break;
                case FIXUP_PLURAL_HI: Put(L"hi"); break;
            }
            return;
        }
        if (Follows(FIXUP_MARKER_U)) {
            Article(L"");
            return;
        }
        if (fixup == FIXUP_ARTICLE_UN && Follows(FIXUP_MARKER_PROPER))
            fixup = FIXUP_ARTICLE_IL;
        wchar_t first = NextWordChar(0);
        wchar_t second = NextWordChar(1);
        if (!first)
            return;
        // Row of the tables below: 0 for a plain consonant, 1 for a vowel, "h" or "y", 2 for the
        // beginnings that take "lo" and "uno". The "i" plus vowel test must come first, or the
        // plain vowel test would claim those words.
        unsigned sound = 0;
        if ((first == 'i' || first == 0xEC || first == 0xEF) && IsItalianVowel(second))
            sound = 2;
        else if (IsItalianVowel(first) || first == 'h' || first == 'y')
            sound = 1;
        else if ((first == 'g' && second == 'n') || (first == 'p' && (second == 'n' || second == 's')) ||
                 (first == 's' && second && !IsItalianVowel(second)) || first == 'x' || first == 'z')
            sound = 2;
        bool plural;
        Gender gender;
        Noun(&plural, &gender);
        // Columns: [m], [n] and [pn]; [f]; [pm]; [pf].
        unsigned column = plural ? (gender == GENDER_M ? 2 : gender == GENDER_F ? 3 : 0) : (gender == GENDER_F ? 1 : 0);
        static const wchar_t* const s_il[3][4] = {
            {L"il", L"la", L"i", L"le"}, {L"l'", L"l'", L"gli", L"le"}, {L"lo", L"la", L"gli", L"le"}};
        static const wchar_t* const s_un[3][4] = {
            {L"un", L"una", L"dei", L"delle"}, {L"un", L"un'", L"degli", L"delle"}, {L"uno", L"una", L"degli", L"delle"}};
        // Traced for "amico" with a masculine marker: sound 1 and column 0 give "l'", while its
        // plural moves to column 2 and gives "gli".
        const wchar_t* text = (fixup == FIXUP_ARTICLE_IL ? s_il : s_un)[sound][column];
        // A closing apostrophe marks the elided forms, "l'" and "un'", which must join the word.
        // No table entry is empty, so the index stays in range.
        if (text[StrLen(text) - 1] == '\'')
            Elided(text);
        else
            Put(text);
    }

    void WriteSpanish(const TextFixupEntry* row) {
        uint32_t fixup = row->fixup;
        if (row->type == FIXUP_TYPE_PLURAL) {
            // The Spanish plural rows are FIXUP_PLURAL_S and FIXUP_PLURAL_ES, so whatever is not
            // the second is written as "s".
            if (PluralTest())
                Put(fixup == FIXUP_PLURAL_ES ? L"es" : L"s");
            return;
        }
        if (Follows(FIXUP_MARKER_U)) {
            Article(L"");
            return;
        }
        if (fixup == FIXUP_ARTICLE_UN && Follows(FIXUP_MARKER_PROPER))
            fixup = FIXUP_ARTICLE_EL;
        bool plural;
        Gender gender;
        Noun(&plural, &gender);
        if (fixup == FIXUP_ARTICLE_UN)
            Put(plural && gender == GENDER_F ? L"unas" : gender == GENDER_F ? L"una" : plural && gender == GENDER_M ? L"unos" : L"un");
        else
            Put(plural && gender == GENDER_F ? L"las" : gender == GENDER_F ? L"la" : plural && gender == GENDER_M ? L"los" : L"el");
    }
};

}  // namespace

// Returns the first row that fits, or null; the rows are static, so the pointer stays valid. The
// language and position arguments may themselves be wildcards.
const TextFixupEntry* TextFixupLookup(uint32_t fixup, uint32_t language, uint32_t position) {
    unsigned first = 0;
    unsigned last = FIXUP_ROWS;
    while (first < last) {
        unsigned middle = first + (last - first) / 2;
        // Moves to the first row with this fixup, not just some row with it, since the table order
        // among equal fixups decides which is tried first.
        if (s_fixupTable[middle].fixup < fixup)
            first = middle + 1;
        else
            last = middle;
    }
    // One tag can mean different things. FIXUP_PLURAL_S has rows for four languages, and FIXUP_N
    // is a German plural ending before it is a gender marker: the marker row is reached when the
    // language or position rules out the first.
    for (unsigned i = first; i < FIXUP_ROWS && s_fixupTable[i].fixup == fixup; ++i) {
        const TextFixupEntry& row = s_fixupTable[i];
        bool languageMatches = row.language == language || row.language == ANY || language == ANY;
        bool positionMatches = row.position == position || row.position == FIXUP_POS_ANY || position == FIXUP_POS_ANY;
        if (languageMatches && positionMatches)
            return &row;
    }
    return nullptr;
}

// Works in three steps: split the text into spans, tie each tag to its table row, then let
// CFixupWriter write. Spans point into codedString, so it must stay unchanged until the end and
// must not lie in output.
void TextFixupApply(TArray<wchar_t>* output, const wchar_t* codedString, TextLanguage language, uint32_t feminine) {
    ASSERT(output && codedString);
    TextContext* context = TextContextGet();
    TArray<TextFixupSpan>& spans = context->spanArray;
    // The span array is shared through the context and is empty between calls. A call made while
    // another is still running would mix the spans of two texts.
    ASSERT_TEXT(!spans.Count(), "!m_spanArray.Count()");
    output->Clear();
    SplitSpans(codedString, &spans);

    // A tag's position depends on what stands before it: suffix after a word, prefix after text or
    // markup and at the start. Tags do not change it, so in a run of tags after a word each one is
    // a suffix.
    uint32_t position = FIXUP_POS_PREFIX;
    for (TextFixupSpan& span : spans) {
        if (span.type == SPAN_TYPE_WORD) {
            position = FIXUP_POS_SUFFIX;
            continue;
        }
        if (span.type != SPAN_TYPE_FIXUP) {
            position = FIXUP_POS_PREFIX;
            continue;
        }
        const wchar_t *name, *arg, *argEnd;
        unsigned nameChars = 0;
        uint32_t hash = 0;
        // An unclosed tag or an empty "[]" keeps hash 0, which means no name: it skips the lookup
        // and is reported as invalid.
        if (TagName(span, &name, &nameChars, &arg, &argEnd) && nameChars)
            hash = StrHashI(name, nameChars);
        if (hash) {
            span.fixupData = TextFixupLookup(hash, language, position);
            // A tag without a row in the current language is tried as an English one, which covers
            // English strings used within a translated text.
            if (!span.fixupData && language != 0)
                span.fixupData = TextFixupLookup(hash, 0, position);
        }
        if (!span.fixupData) {
            wchar_t tag[16];
            unsigned chars = (unsigned)(span.last - span.start) + 1;
            // Leaves room for the terminator: a tag of 20 characters is logged by its first 15.
            if (chars > 15)
                chars = 15;
            for (unsigned i = 0; i < chars; ++i)
                tag[i] = span.start[i];
            tag[chars] = 0;
            LogMsg(LOG_WARNING, "Invalid text fixup %S hash %u language %u position %u", tag, hash, language, position);
            LogMsg(LOG_WARNING, "in text string \"%S\"", codedString);
            // The tag then shows up in the output with its brackets, and no FIXUP span without a
            // row is left for the writer. As text it also ends the search in WriteSeparator.
            span.type = SPAN_TYPE_TEXT;
        }
    }

    CFixupWriter(spans, output, language, feminine).Write();
    // Needed for the empty check at the start of the next call, and drops the pointers into
    // codedString.
    spans.Clear();
    // Must come last: the ending rules look at the last character of the output and would find the
    // terminator instead. The count of output includes it.
    output->Add(0);
}
