// CDROM.ini of a disc install: the input is the file's UTF-16 text (the
// mark is added when missing).  A description the reader takes must add up:
// non-zero sizes with the disc no larger than its series, and a disc number
// from 1 to the disc count.
#include "base/rtl/err.h"
#include "vx/download/dndisc.h"

#include <stdint.h>
#include <string.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    std::vector<wchar_t> text(1 + size / 2 + 1, 0);
    text[0] = 0xFEFF;
    memcpy(&text[1], data, size / 2 * 2);
    unsigned chars = (unsigned)(1 + size / 2);
    if (chars > 1 && text[1] == 0xFEFF)
        text.erase(text.begin()), --chars;
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, text.data(), chars);
    DownloadDiscInfo info;
    if (DownloadDiscRead(profile, &info)) {
        ASSERT(info.discBytes && info.discBytes <= info.seriesBytes);
        ASSERT(info.disc >= 1 && info.disc <= info.discs);
    }
    HandleClose(profile);
    return 0;
}
