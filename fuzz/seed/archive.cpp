// Archives written by the archive context itself: a new archive with a few
// files (one with a trailer, one linked, one emptied), committed; the same
// with its repair flag set; in the target's layout behind each flag byte.
#include "fuzz/seed/seed.h"
#include "fuzz/targets/archivedisk.h"

#include <string.h>

static void Save(const char* dir, const char* name, const ArchiveDisk& disk) {
    static const uint8_t s_flags[] = {0, FUZZ_ARCHIVE_WRITABLE, FUZZ_ARCHIVE_WRITABLE | FUZZ_ARCHIVE_CHANGE,
                                      FUZZ_ARCHIVE_WRITABLE | FUZZ_ARCHIVE_CHANGE | FUZZ_ARCHIVE_FIX_CRCS};
    for (uint8_t flags : s_flags) {
        TArray<uint8_t> seed;
        seed.Add(flags);
        seed.AddRange(disk.image.Ptr(), disk.image.Count());
        char file[64];
        snprintf(file, sizeof(file), "%s-%u", name, flags);
        SeedWrite(dir, file, seed.Ptr(), seed.Count());
    }
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    ArchiveDisk disk;
    ArchiveCtx* ctx = disk.Open(true, nullptr);
    disk.Pump(ctx);
    ArchiveCtxSetFlushMode(ctx, false);
    static const char s_text[] = "[Video]\r\nMode=windowed\r\n";
    static const uint8_t s_trailed[] = {'d', 'a', 't', 'a', 8, 0, 0x01, 0x80, 0x40, 0, 0, 0};  // size record
    ArchiveCtxWriteStream(ctx, 0x101, 0, s_text, sizeof(s_text) - 1, 0);
    ArchiveCtxWriteStream(ctx, 0x101, 1, "second stream", 13, 0);
    ArchiveCtxWriteStream(ctx, 0x202, 0, s_trailed, sizeof(s_trailed), 8);
    ArchiveCtxWriteStream(ctx, 0x303, 0, nullptr, 0, 0);
    ArchiveCtxLinkFile(ctx, 0x104, 0x101);
    ArchiveCtxSetFlushMode(ctx, true);
    disk.Pump(ctx);
    ArchiveCtxClose(ctx);
    Save(dir, "files", disk);

    ctx = disk.Open(true, nullptr);
    disk.Pump(ctx);
    ArchiveCtxMarkCorrupt(ctx);
    disk.Pump(ctx);
    ArchiveCtxClose(ctx);
    Save(dir, "repair", disk);
    return 0;
}
