// The screenshot's choice of a file number from a folder listing: the input
// is UTF-16 units, names separated by units 0 or 10 (bare names or full
// paths, any length, extension and case).  The result is 1 to 999, named
// "vxNNN.jpg" and read back as itself, and never a number a listed name
// holds; 0 only when 999 names could hold every number.
#include "base/rtl/err.h"
#include "fuzz/targets/fuzznames.h"
#include "vx/ui/uiscreenshotint.h"

#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzNames* listing = FuzzNamesRead(data, size);
    if (!listing)
        return 0;
    const unsigned number = UiScreenshotPickNumber(listing->names, listing->count);
    ASSERT_TEXT(number <= UI_SCREENSHOT_NUMBER_MAX, "a three-digit number");
    ASSERT_TEXT(number || listing->count >= UI_SCREENSHOT_NUMBER_MAX, "a number whenever one can be free");
    for (unsigned i = 0; i < listing->count; ++i) {
        const unsigned held = UiScreenshotReadNumber(listing->names[i]);
        ASSERT_TEXT(held <= UI_SCREENSHOT_NUMBER_MAX, "a listed number within 0 to 999");
        ASSERT_TEXT(!number || held != number, "a listed name's number is never chosen");
    }
    if (number) {
        wchar_t written[UI_SCREENSHOT_NAME_CHARS];
        UiScreenshotFormatName(number, written);
        ASSERT_TEXT(written[9] == 0 && UiScreenshotReadNumber(written) == number, "the name reads back as its number");
        listing->names[listing->count] = written;
        ASSERT_TEXT(UiScreenshotPickNumber(listing->names, listing->count + 1) != number,
                    "a written shot's number is taken");
    }
    return 0;
}
