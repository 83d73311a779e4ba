// The chat log's two rewrite passes over a decoded line as the markup
// control hands it over: a prefix, "<quote>", and a body of other players'
// text with brackets, template groups and tags.  The input: a byte for the
// channel (low 4 bits), a byte of filter words (each bit masks one word of a
// small list, as a player's list would), a byte of the filter level, then
// the text as UTF-16LE units.  The output must be terminated and, past the
// prefix, made only of "<quote=n>" spans that stay within it and the link
// tags the pass writes, so no body character can become markup; the markup
// walk must then read it to its end.
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "vx/account/accttemplate.h"
#include "vx/ui/game/gmchatlogtext.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

const wchar_t* const WORDS[] = {L"quote", L"a", L"1", L"<", L"=", L"]", L"[", L"gone"};
uint8_t              s_words;

bool Matches(const wchar_t* at, const wchar_t* word) {
    while (*word && *at == *word)
        ++at, ++word;
    return !*word;
}

// Masks the chosen words with '-'; "gone" suppresses the whole text.
void Filter(wchar_t* text, unsigned) {
    for (unsigned w = 0; w < sizeof(WORDS) / sizeof(WORDS[0]); ++w) {
        if (!(s_words & (1u << w)))
            continue;
        const unsigned n = StrLen(WORDS[w]);
        for (wchar_t* at = text; *at; ++at) {
            if (!Matches(at, WORDS[w]))
                continue;
            if (w == 7) {
                *text = 0;
                return;
            }
            for (unsigned i = 0; i < n && at[i]; ++i)
                at[i] = L'-';
        }
    }
}

uint32_t Type(const wchar_t* code, unsigned chars) {
    TArray<wchar_t> text;
    text.AddRange(code, chars);
    text.Add(0);
    TArray<uint8_t> bytes;
    AcctTemplateTextToBytes(text.Ptr(), &bytes);
    return bytes.IsEmpty() ? GMCHAT_TEMPLATE_TYPES
                           : AcctTemplateRead(bytes.Ptr(), bytes.Count(), ACCOUNT_TEMPLATE_TYPES, nullptr, nullptr);
}

bool StartsWith(const wchar_t* at, const wchar_t* end, const wchar_t* tag) {
    const unsigned n = StrLen(tag);
    return (unsigned)(end - at) >= n && !memcmp(at, tag, n * sizeof(wchar_t));
}

// Past the prefix: quote spans and the pass's own link tags only.
void CheckBody(const wchar_t* at, const wchar_t* end) {
    while (at < end) {
        if (StartsWith(at, end, L"<quote=")) {
            at += 7;
            unsigned n = 0;
            while (at < end && *at >= L'0' && *at <= L'9')
                n = n * 10 + (unsigned)(*at++ - L'0');
            ASSERT_TEXT(at < end && *at == L'>', "a quote span's count ends its tag");
            ++at;
            ASSERT_TEXT(n && n <= (unsigned)(end - at), "a quote span stays within the text");
            at += n;
        } else if (StartsWith(at, end, L"<a=")) {
            at += 3;
            while (at < end && *at != L'>')
                ASSERT_TEXT(*at++ != L'<', "a link tag holds no other tag");
            ASSERT_TEXT(at < end, "a link tag is closed");
            ++at;
            if (StartsWith(at, end, L"[") || StartsWith(at, end, L"]"))
                ++at;
        } else if (StartsWith(at, end, L"</a>")) {
            at += 4;
        } else {
            ASSERT_TEXT(false, "every body character is inside a quote span or a link");
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 1 << 13)
        return 0;
    const uint32_t channel = data[0] & 15;
    s_words = data[1];
    const unsigned level = data[2] & 3;
    const uint32_t count = (uint32_t)((size - 3) / 2);
    TArray<wchar_t> text;
    for (uint32_t i = 0; i < count; ++i) {
        const wchar_t c = (wchar_t)(data[3 + 2 * i] | data[4 + 2 * i] << 8);
        if (!c)
            break;
        text.Add(c);
    }
    text.Add(0);
    // The prefix is the client's own: where "<quote>" first stands.
    unsigned quote = 0;
    const unsigned length = text.Count() - 1;
    while (quote + 7 <= length && memcmp(text.Ptr() + quote, L"<quote>", 7 * sizeof(wchar_t)))
        ++quote;
    const bool marked = quote + 7 <= length;

    GmChatRewriteEnv env = {};
    env.filterLevel = level;
    env.nameColor = 0xFFF0F0F0;
    env.disclaimers[0] = data[1] & 1 ? L"Skill:" : nullptr;
    env.disclaimers[1] = L"Gear:";
    env.templateType = Type;
    env.filter = Filter;
    TArray<GmChatTemplateLink> links;
    GmChatLogRewrite(channel, &text, env, &links);
    ASSERT_TEXT(!text.IsEmpty() && text[text.Count() - 1] == 0, "the output is terminated");
    const unsigned out = StrLen(text.Ptr());
    ASSERT_TEXT(out == text.Count() - 1, "one terminator, at the end");
    if (!marked || !out)
        return 0;
    ASSERT_TEXT(out >= quote, "the prefix is kept");
    CheckBody(text.Ptr() + quote, text.Ptr() + out);
    for (const GmChatTemplateLink& l : links)
        ASSERT_TEXT(l.type < GMCHAT_TEMPLATE_TYPES && l.id >= GMCHAT_LINK_FIRST_TEMPLATE, "a link of a type");
    return 0;
}
