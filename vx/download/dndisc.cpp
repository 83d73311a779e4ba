/*
 * Turns a disc's profile section into numbers and accepts them only as a whole. Each value is
 * parsed strictly, then all are compared with each other, and the result is filled in last, so a
 * refusal leaves it zeroed.
 */
#include "vx/download/dndisc.h"

static const wchar_t SECTION[] = L"CDROM";
constexpr unsigned DISCS_MAX = 99;
constexpr uint64_t BYTES_MAX = (uint64_t)1 << 48;

// A plain decimal below BYTES_MAX; false for anything else.
static bool ReadNumber(HProfile profile, const wchar_t* key, unsigned index, uint64_t* value) {
    const wchar_t* text = ProfileGetString(profile, SECTION, key, nullptr, index);
    if (!text || !*text)
        return false;
    uint64_t v = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
        v = v * 10 + (uint64_t)(*text - '0');
        // Tested after every digit: v stays below 2^48, so the next step cannot overflow 64 bits.
        if (v >= BYTES_MAX)
            return false;
    }
    *value = v;
    return true;
}

bool DownloadDiscRead(HProfile profile, DownloadDiscInfo* info) {
    *info = {};
    uint64_t discBytes, seriesBytes, disc, discs, chapter = 0;
    if (!ReadNumber(profile, L"Bytes", 0, &discBytes) || !ReadNumber(profile, L"Bytes", 1, &seriesBytes) ||
        !ReadNumber(profile, L"Disc", 0, &disc) || !ReadNumber(profile, L"Disc", 1, &discs))
        return false;
    // A missing chapter counts as 0, but one that is there must be a number.
    if (ProfileGetString(profile, SECTION, L"Chapter", nullptr, 0) && !ReadNumber(profile, L"Chapter", 0, &chapter))
        return false;
    if (!discBytes || !seriesBytes || discBytes > seriesBytes || !disc || !discs || discs > DISCS_MAX ||
        disc > discs || chapter > 0xFFFF)
        return false;
    info->discBytes   = discBytes;
    info->seriesBytes = seriesBytes;
    // The checks above keep these three small enough for the casts.
    info->disc        = (unsigned)disc;
    info->discs       = (unsigned)discs;
    info->chapter     = (unsigned)chapter;
    return true;
}
