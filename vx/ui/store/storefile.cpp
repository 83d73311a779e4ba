// One hash look-up per file id on the store window's every pre-render pass;
// the download is asked once per entry, a failed open again at most once a
// second.
#include "vx/ui/store/storefile.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/time.h"
#include "vx/const/conststore.h"
#include "vx/download/download.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsgstore.h"

#include <stddef.h>

namespace {

// Ids without a path and files the archive does not hold give null before FileOpen is reached, so
// Request treats a file not yet downloaded and an open that failed alike: both are tried again
// later.
HFile StoreFileOpen(uint32_t fileId) {
    if (!FileIdHasPath(fileId) || !ArchiveFileExists(nullptr, fileId, 0))
        return nullptr;
    unsigned error = 0;
    return FileOpen(fileId, FILE_OPEN_READ, &error);
}

}  // namespace

template <> const StoreFileLinks TLinks<StoreFileLinks>::program = {
    .fileOpen = StoreFileOpen,
    .fileIsReady = FileIsReady,
    .fileClose = [](HFile file) { HandleClose(file); },
};

namespace {

// An entry moves one way: requested (file null), open but not ready, ready. Ready outlives the
// handle: after a request with close set, file is null again while ready stays 1, so ready has to
// be tested before file or the file would be opened anew.
struct StoreFileEntry {
    CHashLink link;
    uint32_t  fileId;
    HFile     file;
    uint32_t  ready;
    uint32_t  triedMs;  // the last failed open
    bool      tried;
};

THashTable<StoreFileEntry> s_files;

// A category whose art was all ready for a region stays so until the cache
// is cleared (a new generation): its later passes look nothing up.
uint32_t s_generation = 1;
// Zeroed at start, while s_generation starts at 1, so no category counts as ready before its first
// full pass.
struct CategoryReady {
    uint32_t generation;
    unsigned region;
};
CategoryReady s_categoryReady[STORE_ROWS + 1];

const StoreFileLinks& FileLinks() { return LinksGet<StoreFileLinks>(); }

StoreFileEntry* Find(uint32_t fileId) {
    if (!s_files.IsInit())
        s_files.Init(offsetof(StoreFileEntry, link));
    return s_files.FindKeyVal(fileId, &StoreFileEntry::fileId);
}

int Request(uint32_t fileId, bool close) {
    if (!fileId)
        return 0;
    StoreFileEntry* entry = Find(fileId);
    if (!entry) {
        LinksGet<UiLinks>().downloadRequestFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
        entry = new StoreFileEntry;
        entry->fileId = fileId;
        entry->file = nullptr;
        entry->ready = 0;
        entry->triedMs = 0;
        entry->tried = false;
        s_files.Add(entry, THashTable<StoreFileEntry>::HashKey(fileId));
    }
    if (entry->ready)
        return 1;
    if (!entry->file) {
        const uint32_t now = TimeGetMs();
        // The signed difference survives the clock's wrap: a try at 0xFFFFFF00 and a pass at
        // 0x00000100 are 0x200 = 512 ms apart, so the entry still waits.
        if (entry->tried && (int32_t)(now - entry->triedMs) < (int32_t)STORE_FILE_RETRY_MS)
            return 0;
        entry->file = FileLinks().fileOpen(fileId);
        if (!entry->file) {
            entry->tried = true;
            entry->triedMs = now;
            return 0;
        }
    }
    if (!FileLinks().fileIsReady(entry->file))
        return 0;
    // Set before the broadcast, so a handler that asks for the same file gets 1 and no second
    // announcement. The entry is not touched after the broadcast either, so a handler may clear
    // the cache.
    entry->ready = 1;
    if (close) {
        FileLinks().fileClose(entry->file);
        entry->file = nullptr;
    }
    UiMsgBroadcast<UI_MSG_STORE_FILE_READY>({fileId});
    return 1;
}

}  // namespace

int StoreFileRequest(uint32_t fileId, bool close) { return Request(fileId, close); }

void StoreFileRequestCategory(unsigned category) {
    const StoreCategory rows = ConstStoreGetCategory(category);
    if (!rows.first)
        return;
    const unsigned region = StoreGetRegion();
    CategoryReady* memo = category < STORE_ROWS + 1 ? &s_categoryReady[category] : nullptr;
    if (memo && memo->generation == s_generation && memo->region == region)
        return;
    bool allReady = true;
    for (const StoreData* const* at = rows.first; at <= rows.last; ++at) {
        const StoreData* row = *at;
        if (row->variant && row->variant != region)
            continue;
        // A missing file does not end the loop: the first pass thus asks for the whole category's
        // downloads, not one per pass.
        for (uint32_t fileId : row->files)
            if (fileId && !Request(fileId, false))
                allReady = false;
    }
    if (memo && allReady)
        *memo = {s_generation, region};
}

void StoreFileCacheClear() {
    // Raised even when the table was never set up; it outdates every category's memo at once
    // without walking the array.
    ++s_generation;
    if (!s_files.IsInit())
        return;
    while (StoreFileEntry* entry = s_files.Head()) {
        // Unlinking is what moves Head() on to the next entry, and it must come before the delete
        // because the link lies inside the entry.
        entry->link.Unlink();
        if (entry->file)
            FileLinks().fileClose(entry->file);
        delete entry;
    }
}
