// The store's pictures are archive files a fresh installation may not hold
// yet: the cache asks the download module for each the first time it is
// needed, opens it once it has arrived, and announces it with
// UI_MSG_STORE_FILE_READY once per file id.  The cache lives as long as the
// program; the store window empties it when it closes.
#pragma once

#include "base/rtl/file.h"
#include "base/rtl/links.h"

#include <stdint.h>

// 1 when the file is ready (announced); 0 for id 0, a file not yet here or
// not yet read.  With close set the file is closed once announced.
int  StoreFileRequest(uint32_t fileId, bool close);
// The art of every row of the category whose region is the current one or 0.
void StoreFileRequestCategory(unsigned category);
// Closes every file and forgets every id.
void StoreFileCacheClear();

// A file that failed to open is tried again at most this often.
constexpr uint32_t STORE_FILE_RETRY_MS = 1000;

// The file layer as the cache reaches it (a test's double stands in).
struct StoreFileLinks {
    HFile (*fileOpen)(uint32_t fileId);  // null when the archive has no such file
    bool (*fileIsReady)(HFile file);
    void (*fileClose)(HFile file);
};
template <> const StoreFileLinks TLinks<StoreFileLinks>::program;
