// Typed and received text through the chat filter, the name, guild and tag
// validators of every mode, the e-mail check and the chat-text check.  Input:
// byte 0 picks the destination room (1..64), byte 1 the territory, the rest is
// UTF-16LE text up to its first zero unit.  Every destination is sized exactly,
// so a write past its room is an overrun; the filter keeps the text's length
// and turns only non-blank units into "-".
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "net/const/constfilterchatlocal.h"
#include "net/gamelib/gmname.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 16)
        return 0;
    const unsigned room = 1 + data[0] % 64;
    const int territory = (int8_t)data[1];
    data += 2;
    size -= 2;
    unsigned units = 0;
    wchar_t* text = (wchar_t*)malloc((size / 2 + 1) * sizeof(wchar_t));
    while (units < size / 2 && (data[2 * units] | data[2 * units + 1])) {
        text[units] = (wchar_t)(data[2 * units] | (data[2 * units + 1] << 8));
        ++units;
    }
    text[units] = 0;

    wchar_t* filtered = (wchar_t*)malloc((units + 1) * sizeof(wchar_t));
    for (int level = 0; level <= 4; ++level) {
        memcpy(filtered, text, (units + 1) * sizeof(wchar_t));
        ChatFilterText(filtered, level);
        ASSERT_TEXT(StrLen(filtered) == units, "the filter keeps the length");
        for (unsigned i = 0; i < units; ++i)
            ASSERT_TEXT(filtered[i] == text[i] || (filtered[i] == L'-' && ChatFilterNormalize(text[i]) != L' '),
                        "only letters are masked");
    }
    free(filtered);

    wchar_t* dst = (wchar_t*)malloc(room * sizeof(wchar_t));
    unsigned failed, vacant;
    if (room > 1) {
        for (unsigned mode = 0; mode < NAME_MODES; ++mode) {
            GmNameValidate(dst, text, room, mode, &failed, &vacant);
            ASSERT_TEXT(StrLen(dst) < room, "terminated inside its room");
            GmGuildNameValidate(dst, text, room, mode, &failed, &vacant);
            ASSERT_TEXT(StrLen(dst) < room, "terminated inside its room");
            GmGuildTagValidate(dst, text, room, mode, &failed, &vacant);
            ASSERT_TEXT(StrLen(dst) < room, "terminated inside its room");
        }
    }
    for (unsigned flags = 0; flags < 8; flags += 2) {
        GmEmailValidate(dst, text, room, flags);
        ASSERT_TEXT(StrLen(dst) < room, "terminated inside its room");
    }
    GmChatTextValidate(dst, text, room, territory, 0, &failed);
    ASSERT_TEXT(StrLen(dst) < room, "terminated inside its room");
    GmChatTextValidate(dst, text, room, territory, 1, &failed);
    free(dst);

    wchar_t* name = (wchar_t*)malloc((units + 1) * sizeof(wchar_t));
    memcpy(name, text, (units + 1) * sizeof(wchar_t));
    GmNameNormalize(name);
    ASSERT_TEXT(StrLen(name) <= units, "normalising never lengthens");
    free(name);
    free(text);
    return 0;
}
