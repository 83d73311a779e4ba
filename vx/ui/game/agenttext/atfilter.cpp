// The speech bubbles' filter: template links lose their codes, paragraph
// tags go, the word filter runs, long texts are shortened.  Outside text:
// every step stays inside the array's characters and only ever shortens it.
#include "vx/ui/game/agenttext/atint.h"

#include "base/rtl/err.h"

namespace {

// The array holds the characters and their terminating zero.
uint32_t Length(const TArray<wchar_t>& text) { return text.Count() ? text.Count() - 1 : 0; }

void Terminate(TArray<wchar_t>* text, uint32_t length) {
    text->SetCount(length + 1);
    (*text)[length] = 0;
}

// [name;code] reads [name]; the scan stops at the first "[" that opens no such link.
void StripLinkCodes(TArray<wchar_t>* text) {
    const uint32_t length = Length(*text);
    wchar_t*       s = text->Ptr();
    uint32_t       out = 0, i = 0;
    while (i < length) {
        if (s[i] != L'[') {
            s[out++] = s[i++];
            continue;
        }
        uint32_t semi = i + 1;
        while (semi < length && s[semi] != L';' && s[semi] != L']')
            ++semi;
        uint32_t close = semi + 1;
        while (close < length && s[close] != L']')
            ++close;
        const bool link = semi < length && s[semi] == L';' && semi > i + 1 && close < length && close > semi + 1;
        if (!link) {
            while (i < length)
                s[out++] = s[i++];
            break;
        }
        while (i < semi)
            s[out++] = s[i++];
        i = close;  // the "]" is kept
    }
    ASSERT_TEXT(length >= out, "text->Count() >= newText.Count()");
    Terminate(text, out);
}

// Every "<p>" goes, up to the first "<" that starts none; the rest stays as it is.
void StripParagraphs(TArray<wchar_t>* text) {
    const uint32_t length = Length(*text);
    wchar_t*       s = text->Ptr();
    uint32_t       out = 0, i = 0;
    while (i < length) {
        if (s[i] != L'<') {
            s[out++] = s[i++];
            continue;
        }
        if (i + 2 < length && s[i + 1] == L'p' && s[i + 2] == L'>') {
            i += 3;
            continue;
        }
        while (i < length)
            s[out++] = s[i++];
    }
    ASSERT_TEXT(length >= out, "text->Count() >= newText.Count()");
    Terminate(text, out);
}

}  // namespace

void AtFilterSpeechWith(TArray<wchar_t>* text, unsigned level, bool shorten, AtWordFilter wordFilter) {
    if (!text)
        return;
    if (!text->Count())
        Terminate(text, 0);
    (*text)[text->Count() - 1] = 0;
    // Any zero inside ends the text.
    uint32_t length = 0;
    while (text->Ptr()[length])
        ++length;
    Terminate(text, length);
    StripLinkCodes(text);
    StripParagraphs(text);
    const uint32_t before = Length(*text);
    if (wordFilter)
        wordFilter(text->Ptr(), level);
    length = 0;
    while (length < before && text->Ptr()[length])
        ++length;
    Terminate(text, length);
    if (shorten && length > AT_SHORTEN_OVER) {
        Terminate(text, AT_SHORTEN_KEEP + 3);
        for (uint32_t i = 0; i < 3; ++i)
            (*text)[AT_SHORTEN_KEEP + i] = L'.';
    }
}

