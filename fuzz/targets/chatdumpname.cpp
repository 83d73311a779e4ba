// The chat dump's choice of a file number from the names in its folder: the
// input is UTF-16 units, names separated by units 0 or 10 (full paths or
// bare names).  The number is below 1000, 0 only when 999 names could take
// every number, and a name written with it is never chosen again.
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "vx/chat/ctchatlogint.h"

#include <stdint.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr unsigned NAMES_MAX = 2048;
    if (size > 1 << 16)
        return 0;
    static wchar_t text[(1 << 15) + 1];
    static const wchar_t* names[NAMES_MAX + 1];
    unsigned units = (unsigned)(size / 2), count = 0;
    const wchar_t* start = text;
    for (unsigned i = 0; i <= units; ++i) {
        text[i] = i < units ? (wchar_t)(data[2 * i] | data[2 * i + 1] << 8) : 0;
        if (text[i] == 0 || text[i] == L'\n') {
            text[i] = 0;
            if (count < NAMES_MAX)
                names[count++] = start;
            start = text + i + 1;
        }
    }

    unsigned number = ChatDumpPickNumber(names, count);
    ASSERT_TEXT(number < 1000, "a three-digit number");
    ASSERT_TEXT(number || count >= 999, "a number whenever one can be free");
    if (number) {
        wchar_t written[16];
        StrPrintf(written, 16, L"vx%03u.txt", number);
        names[count] = written;
        ASSERT_TEXT(ChatDumpPickNumber(names, count + 1) != number, "a written dump's number is taken");
    }
    return 0;
}
