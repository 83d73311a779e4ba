// Containers written by RiffSave.
#include "base/rtl/riff.h"
#include "fuzz/seed/seed.h"

#include <string.h>

// Fills containers chunk by chunk and saves their serialised bytes as seeds. AddChunk appends a
// text, without its terminating zero, between the write lock and the unlock of its chunk. Save
// ends a container's life by closing the handle, so all chunks must be added before it.
static void AddChunk(HRiff riff, uint32_t id, const char* text) {
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, id);
    chunk->AddRange((const uint8_t*)text, (unsigned)strlen(text));
    RiffChunkWriteUnlock(riff, id);
}

static void Save(const char* dir, const char* name, HRiff riff) {
    TArray<uint8_t> out;
    RiffSave(riff, &out);
    SeedWrite(dir, name, out.Ptr(), out.Count());
    HandleClose(riff);
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Save(dir, "empty", RiffCreate(1));

    HRiff riff = RiffCreate(3);
    AddChunk(riff, 0x44414548, "head");
    Save(dir, "one", riff);

    riff = RiffCreate(8);
    AddChunk(riff, 1, "first chunk");
    AddChunk(riff, 2, "x");
    AddChunk(riff, 0xFFFFFFFF, "the last identifier");
    // Identifier 1 is locked a second time, after two other chunks have been written.
    AddChunk(riff, 1, "first chunk, written again");
    Save(dir, "several", riff);
    return 0;
}
