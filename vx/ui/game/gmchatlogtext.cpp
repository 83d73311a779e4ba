// The chat log's two rewrite passes over a decoded line.
#include "vx/ui/game/gmchatlogtext.h"

#include "base/rtl/str.h"

namespace gmchatlogtext {

constexpr uint32_t CHANNEL_NO_LINKS_A = 3, CHANNEL_NO_LINKS_B = 12, CHANNEL_PARAGRAPHS = 11;
const wchar_t QUOTE[] = L"<quote>";
constexpr unsigned QUOTE_CHARS = 7;

// Counts up to the first zero or the end of the array, so a text counts the same with or without
// its terminator.
unsigned Length(const TArray<wchar_t>& text) {
    unsigned n = 0;
    while (n < text.Count() && text[n])
        ++n;
    return n;
}

// The position of "<quote>" in the first `length` characters, or length.
unsigned FindQuote(const wchar_t* text, unsigned length) {
    // The bound keeps the comparison inside the text: fewer than seven characters run no round and
    // give back length, the value callers read as not found.
    for (unsigned i = 0; i + QUOTE_CHARS <= length; ++i) {
        unsigned k = 0;
        while (k < QUOTE_CHARS && text[i + k] == QUOTE[k])
            ++k;
        if (k == QUOTE_CHARS)
            return i;
    }
    return length;
}

void AppendRaw(TArray<wchar_t>* out, const wchar_t* text, unsigned chars) { out->AddRange(text, chars); }
void AppendRaw(TArray<wchar_t>* out, const wchar_t* text) { AppendRaw(out, text, StrLen(text)); }

void AppendFormat(TArray<wchar_t>* out, const wchar_t* format, uint32_t a, uint32_t b = 0) {
    wchar_t buffer[64];
    const int n = StrPrintf(buffer, 64, format, a, b);
    if (n > 0)
        AppendRaw(out, buffer, (unsigned)n);
}

// Characters shown as they are: "<quote=n>" and the n characters.
void AppendQuoted(TArray<wchar_t>* out, const wchar_t* text, unsigned chars) {
    // An empty run writes nothing, so no "<quote=0>" reaches the markup; the two characters "[a"
    // become "<quote=2>[a".
    if (!chars)
        return;
    AppendFormat(out, L"<quote=%u>", chars);
    AppendRaw(out, text, chars);
}

// Replaces the caller's text with the finished line. Pointers taken from text before this call
// must not be used after it.
void Finish(TArray<wchar_t>* out, TArray<wchar_t>* text) {
    out->Add(0);
    text->Assign(out->Ptr(), out->Count());
}

// Channel 11: each "<p>" of the body goes; what lies between stays literal.
void DropParagraphs(TArray<wchar_t>* text) {
    const unsigned length = Length(*text);
    const wchar_t* t = text->Ptr();
    const unsigned quote = FindQuote(t, length);
    if (quote == length)
        return;
    TArray<wchar_t> out;
    AppendRaw(&out, t, quote);
    unsigned at = quote + QUOTE_CHARS;
    for (;;) {
        unsigned lt = at;
        while (lt < length && t[lt] != L'<')
            ++lt;
        // The length test comes first so that the two characters after '<' are read only when they
        // exist. A '<' that does not start "<p>" ends the loop.
        if (lt + 2 >= length || t[lt + 1] != L'p' || t[lt + 2] != L'>')
            break;
        AppendQuoted(&out, t + at, lt - at);
        at = lt + 3;
    }
    // What is left goes back behind a plain "<quote>", the marker Links searches for next. For
    // example "A<quote>one<p>two" becomes "A<quote=3>one<quote>two".
    if (at < length) {
        AppendRaw(&out, QUOTE, QUOTE_CHARS);
        AppendRaw(&out, t + at, length - at);
    }
    Finish(&out, text);
}

unsigned Find(const wchar_t* t, unsigned from, unsigned length, wchar_t c) {
    while (from < length && t[from] != c)
        ++from;
    return from;
}

// Copies the body out, filters it, then builds the new line in a separate array. The text stays
// unchanged until Finish, so the quote position and the prefix remain usable throughout.
void Links(uint32_t channel, TArray<wchar_t>* text, const GmChatRewriteEnv& env, TArray<GmChatTemplateLink>* links) {
    const unsigned length = Length(*text);
    const unsigned quote = FindQuote(text->Ptr(), length);
    if (quote == length)
        return;
    // The body, filtered before anything wraps it.
    TArray<wchar_t> body;
    body.AddRange(text->Ptr() + quote + QUOTE_CHARS, length - quote - QUOTE_CHARS);
    body.Add(0);
    // Noted before the filter runs, because afterwards a body that was empty from the start looks
    // the same as one the filter emptied.
    const bool hadBody = body[0] != 0;
    if (env.filter)
        env.filter(body.Ptr(), env.filterLevel);
    // Measured again, since the filter works in place and may have shortened the body.
    const unsigned bodyLength = Length(body);
    TArray<wchar_t> out;
    if (hadBody && !bodyLength) {
        // A suppressed message empties the whole line.
        Finish(&out, text);
        return;
    }
    AppendRaw(&out, text->Ptr(), quote);
    const wchar_t* b = body.Ptr();
    unsigned       at = 0;
    uint32_t       linkId = GMCHAT_LINK_FIRST_TEMPLATE;
    while (channel != CHANNEL_NO_LINKS_A && channel != CHANNEL_NO_LINKS_B) {
        const unsigned open = Find(b, at, bodyLength, L'[');
        // Find returns bodyLength when it starts there, so a missing '[' also fails the one test
        // on semi. An equal position of semi and open + 1 means an empty name.
        const unsigned semi = Find(b, open, bodyLength, L';');
        if (semi >= bodyLength || semi == open + 1)
            break;
        const unsigned close = Find(b, semi, bodyLength, L']');
        if (close >= bodyLength || close == semi + 1)
            break;
        // Without a callback the code counts as neither type, which ends the scan as an invalid
        // code does.
        const uint32_t type = env.templateType ? env.templateType(b + semi + 1, close - semi - 1) : GMCHAT_TEMPLATE_TYPES;
        if (type >= GMCHAT_TEMPLATE_TYPES)
            break;
        const wchar_t* disclaimer = env.disclaimers[type] ? env.disclaimers[type] : L"";
        // Three anchors with one id make up a link, so bracket, name and closing bracket lead to
        // the same template. With no disclaimer, "hi [Bar;X]" gives "<quote=3>hi ", then "[",
        // "<quote=3>Bar" and "]" in anchors with id 2.
        AppendQuoted(&out, b + at, open - at);
        AppendFormat(&out, L"<a=%u color=@Quest>[", linkId);
        AppendQuoted(&out, disclaimer, StrLen(disclaimer));
        AppendRaw(&out, L"</a>");
        AppendFormat(&out, L"<a=%u color=%u>", linkId, env.nameColor);
        AppendQuoted(&out, b + open + 1, semi - open - 1);
        AppendRaw(&out, L"</a>");
        AppendFormat(&out, L"<a=%u color=@Quest>]</a>", linkId);
        links->SetCount(links->Count() + 1);
        // The pointer is taken after the array has grown, as growing may move the entries.
        GmChatTemplateLink* link = &(*links)[links->Count() - 1];
        link->id = linkId++;
        link->type = type;
        link->code.AddRange(b + semi + 1, close - semi - 1);
        link->code.Add(0);
        link->name.AddRange(b + open + 1, semi - open - 1);
        link->name.Add(0);
        at = close + 1;
    }
    // When the loop breaks, at still stands behind the last finished link, so a rejected group is
    // shown whole, from the text before its '['.
    AppendQuoted(&out, b + at, bodyLength - at);
    Finish(&out, text);
}

}  // namespace gmchatlogtext

void GmChatLogRewrite(uint32_t channel, TArray<wchar_t>* text, const GmChatRewriteEnv& env,
                      TArray<GmChatTemplateLink>* links) {
    // Cleared before the early returns, so a line without links does not keep those of the line
    // before.
    links->Clear();
    if (!text || text->IsEmpty())
        return;
    if (text->Last() != 0)
        text->Add(0);
    // This has to come before Links, which replaces the "<quote>" marker that DropParagraphs needs
    // to find the body.
    if (channel == gmchatlogtext::CHANNEL_PARAGRAPHS)
        gmchatlogtext::DropParagraphs(text);
    gmchatlogtext::Links(channel, text, env, links);
}
