// The chat dump's choice of a file number from the names in its folder: the
// input is UTF-16 units, names separated by units 0 or 10 (full paths or
// bare names).  The number is below 1000, 0 only when 999 names could take
// every number, and a name written with it is never chosen again.
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "fuzz/targets/fuzznames.h"
#include "vx/chat/ctchatlogint.h"

#include <stdint.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzNames* listing = FuzzNamesRead(data, size);
    if (!listing)
        return 0;
    unsigned number = ChatDumpPickNumber(listing->names, listing->count);
    ASSERT_TEXT(number < 1000, "a three-digit number");
    ASSERT_TEXT(number || listing->count >= 999, "a number whenever one can be free");
    if (number) {
        wchar_t written[16];
        StrPrintf(written, 16, L"vx%03u.txt", number);
        listing->names[listing->count] = written;
        ASSERT_TEXT(ChatDumpPickNumber(listing->names, listing->count + 1) != number,
                    "a written dump's number is taken");
    }
    return 0;
}
