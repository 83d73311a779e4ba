// Inside the preloads: the file calls they make (tests put their own in
// place to hold a read or fail an open) and what the records hold.
#pragma once

#include "base/rtl/file.h"

#include <stdint.h>

struct MdlPreloadFileCalls {
    bool  (*exists)(uint32_t fileId);  // the expanded stream is in the archive
    HFile (*open)(uint32_t fileId);    // of the expanded stream; null when it fails
    bool  (*ready)(HFile file);        // the read is done (read or failed)
};
// Null restores the file layer.
void     IMdlPreloadSetFileCalls(const MdlPreloadFileCalls* calls);
uint32_t IMdlPreloadGetCount();
// Whether the file id has a record, and whether it still waits for its read.
bool     IMdlPreloadHas(uint32_t fileId, bool* pending);
