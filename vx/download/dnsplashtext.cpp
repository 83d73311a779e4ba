// Texts of the patch splash (see dnsplashtext.h).
#include "vx/download/dnsplashtext.h"

#include "base/rtl/str.h"
#include "vx/const/consttext.h"
#include "vx/download/dntrack.h"

namespace {

// Numbers of embedded texts. The two downloading texts and the two file counts serve as format
// strings, so their conversions must fit the arguments passed below.
enum : unsigned {
    TEXT_CONNECTING     = 14,
    TEXT_DOWNLOADING_MB = 17,
    TEXT_DOWNLOADING_KB = 18,
    TEXT_DECOMPRESSING  = 19,
    TEXT_LOADING        = 20,
    TEXT_FAILED         = 21,
    TEXT_FILE_LEFT      = 22,
    TEXT_FILES_LEFT     = 23,
};

// Below this many bytes the amount shows in kilobytes.
constexpr uint32_t SPLASH_MEGABYTE = 1024000;

}  // namespace

void DownloadSplashStatusText(unsigned phase, uint32_t bytes, uint32_t bytesPerSecond, char* buffer,
                              unsigned chars) {
    unsigned text;
    switch (phase) {
        case DOWNLOAD_PHASE_DOWNLOADING: {
            // Rounded to the nearest kilobyte: 1536 bytes a second give 2. The sum is 64-bit
            // because adding 512 near the top of uint32_t would wrap.
            uint32_t kbPerSecond = uint32_t((uint64_t(bytesPerSecond) + 512) / 1024);
            // Just below the limit, 1023999 bytes give 999. From the limit on, the amount is
            // passed as whole megabytes and one tenths digit: 2560000 gives 2 and 25 % 10 = 5.
            if (bytes < SPLASH_MEGABYTE)
                StrPrintf(buffer, chars, ConstTextEmbGet(TEXT_DOWNLOADING_KB), bytes / 1024, kbPerSecond);
            else
                StrPrintf(buffer, chars, ConstTextEmbGet(TEXT_DOWNLOADING_MB), bytes / SPLASH_MEGABYTE,
                          bytes / (SPLASH_MEGABYTE / 10) % 10, kbPerSecond);
            return;
        }
        case DOWNLOAD_PHASE_DECOMPRESSING: text = TEXT_DECOMPRESSING; break;
        case DOWNLOAD_PHASE_COMPLETE:      text = TEXT_LOADING; break;
        case DOWNLOAD_PHASE_FAILED:        text = TEXT_FAILED; break;
        // A phase not listed counts as connecting.
        default:                           text = TEXT_CONNECTING; break;
    }
    StrPrintf(buffer, chars, "%s", ConstTextEmbGet(text));
}

void DownloadSplashFilesText(int32_t filesRemaining, char* buffer, unsigned chars) {
    if (filesRemaining < 0) {
        StrPrintf(buffer, chars, "%s", "");
        return;
    }
    // Zero takes the plural text.
    StrPrintf(buffer, chars, ConstTextEmbGet(filesRemaining == 1 ? TEXT_FILE_LEFT : TEXT_FILES_LEFT),
              unsigned(filesRemaining));
}
