// The disc install's description of a disc: the profile "..\CDROM.ini"
// beside the disc's archive, section "CDROM", keys "Bytes" (this disc's
// bytes, the whole series' bytes), "Disc" (this disc's number, the number of
// discs) and "Chapter".  The file comes from a disc and is checked whole.
#pragma once

#include "base/rtl/profile.h"
#include <stdint.h>

struct DownloadDiscInfo {
    uint64_t discBytes;
    uint64_t seriesBytes;
    unsigned disc;
    unsigned discs;
    unsigned chapter;
};

// False for values no disc of a series can have: missing or zero sizes, a
// disc larger than its series, a disc number of 0 or above the disc count,
// more than 99 discs, and numbers that are not plain decimals.  A refused
// description counts as a wrong disc.
bool DownloadDiscRead(HProfile profile, DownloadDiscInfo* info);
