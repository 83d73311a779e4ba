// What an agent says through the speech bubble's filter: template links,
// paragraph tags, the word filter at each level and shortening.  The input:
// a byte (bits 0-1 the filter level, bit 2 shorten), then UTF-16 units,
// little endian (zeros included: the text ends at the first).  The text
// lies in an array that holds exactly its units and one zero, so a read
// past it is the sanitizer's; the result is terminated, never longer than
// the text (shortened: at most 28 units and "..."), and a text of no "[",
// "<" or filtered character comes out whole.
#include "base/rtl/err.h"
#include "vx/ui/game/agenttext/atint.h"

#include <stdint.h>
#include <string.h>

namespace {

// A word filter keeping the chat's contract: in place, never longer; at
// level 3 a line holding "zz" is suppressed (left empty).
void Words(wchar_t* text, unsigned level) {
    if (!level)
        return;
    for (wchar_t* c = text; *c; ++c) {
        if (level >= 3 && c[0] == L'z' && c[1] == L'z') {
            text[0] = 0;
            return;
        }
        if (*c == L'x' && level >= 1)
            *c = L'-';
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 1 << 14)
        return 0;
    const unsigned level = data[0] & 3;
    const bool     shorten = (data[0] & 4) != 0;
    const unsigned units = (unsigned)((size - 1) / 2);
    TArray<wchar_t> text;
    for (unsigned i = 0; i < units; ++i)
        text.Add((wchar_t)(data[1 + 2 * i] | data[2 + 2 * i] << 8));
    text.Add(0);
    unsigned length = 0;
    while (text[length])
        ++length;
    bool plain = true;
    for (unsigned i = 0; i < length; ++i)
        plain = plain && text[i] != L'[' && text[i] != L'<' && text[i] != L'x' && text[i] != L'z';
    TArray<wchar_t> before = text;

    AtFilterSpeechWith(&text, level, shorten, Words);

    ASSERT_TEXT(text.Count() >= 1 && text[text.Count() - 1] == 0, "terminated");
    const unsigned after = text.Count() - 1;
    for (unsigned i = 0; i < after; ++i)
        ASSERT_TEXT(text[i] != 0, "one zero, at the end");
    ASSERT_TEXT(after <= length, "never longer than the text");
    if (shorten)
        ASSERT_TEXT(after <= AT_SHORTEN_OVER, "shortened to 28 and \"...\"");
    if (plain && (!shorten || length <= AT_SHORTEN_OVER))
        ASSERT_TEXT(after == length && !memcmp(text.Ptr(), before.Ptr(), length * sizeof(wchar_t)),
                    "a plain text comes out whole");
    return 0;
}
