// The readers of a model's collision container: class flags, path records,
// cylinders and hulls.  Outside data: a chunk is taken only whole.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/riff.h"
#include "engine/model/mdlcollide.h"
#include "engine/model/mdlfile.h"

#include <string.h>

const uint32_t MODEL_HULL_FLAGS[MODEL_HULL_KINDS] = {12, 13, 14, 4, 8};

namespace {

constexpr uint32_t CLASS_VERSION = 1, PATHS_VERSION = 2, CYLINDERS_VERSION = 1, HULLS_VERSION = 1;
// The records are copied as raw bytes, so each struct must keep exactly the stored size.
constexpr uint32_t RECORD_BYTES = 16;
static_assert(sizeof(ModelPathRecord) == RECORD_BYTES && sizeof(ModelCylinderRecord) == RECORD_BYTES &&
                  sizeof(ModelHullPlane) == RECORD_BYTES,
              "records as stored");

// The collision container over the caller's bytes; only type 2 is read.
HRiff OpenContainer(uint32_t bytes, const void* data) {
    if (!data || RiffGetType(bytes, data) != MDL_CONTAINER_MODEL)
        return nullptr;
    return RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
}

// A chunk of {u32 version, u32 count, count records of 16 bytes}: the
// records when the version matches, the count is non-zero and they fit.
template <class Record>
void AppendRecords(HRiff riff, uint32_t id, uint32_t version, TArray<Record>* out) {
    uint32_t bytes = 0;
    const uint8_t* chunk = (const uint8_t*)RiffChunkLock(riff, id, &bytes);
    if (!chunk)
        return;
    // The size test below needs 64 bits: a count of 0x10000000 times 16 is 2^32, which in 32 bits
    // would wrap to 0 and pass.
    const uint64_t count = bytes >= 8 ? MdlRead32(chunk + 4) : 0;
    if (bytes >= 8 && MdlRead32(chunk) == version && count && 8 + count * RECORD_BYTES <= bytes) {
        // Grows the array first and copies behind the records already there, so earlier contents
        // stay.
        const unsigned at = out->Count();
        out->SetCount(at + (unsigned)count);
        memcpy(out->Ptr() + at, chunk + 8, (size_t)count * RECORD_BYTES);
    }
    RiffChunkUnlock(riff, id);
}

}  // namespace

void IMdlReadCollisionInfo(uint32_t bytes, const void* data, uint32_t* skelClassFlags, uint32_t* geomClassFlags,
                           TArray<ModelPathRecord>* paths, TArray<ModelCylinderRecord>* cylinders) {
    // Cleared before anything can fail, so a container that does not open or a class chunk of
    // another version reads as 0.
    if (skelClassFlags)
        *skelClassFlags = 0;
    if (geomClassFlags)
        *geomClassFlags = 0;
    HRiff riff = OpenContainer(bytes, data);
    if (!riff)
        return;
    if (skelClassFlags || geomClassFlags) {
        uint32_t chunkBytes = 0;
        if (const uint8_t* c = (const uint8_t*)RiffChunkLock(riff, MDL_CHUNK_CLASS, &chunkBytes)) {
            // The geometry flags are stored before the skeleton flags, the reverse of the
            // parameter order.
            if (chunkBytes >= 12 && MdlRead32(c) == CLASS_VERSION) {
                if (skelClassFlags)
                    *skelClassFlags = MdlRead32(c + 8);
                if (geomClassFlags)
                    *geomClassFlags = MdlRead32(c + 4);
            }
            RiffChunkUnlock(riff, MDL_CHUNK_CLASS);
        }
    }
    if (paths)
        AppendRecords(riff, MDL_CHUNK_PATHS, PATHS_VERSION, paths);
    if (cylinders)
        AppendRecords(riff, MDL_CHUNK_CYLINDERS, CYLINDERS_VERSION, cylinders);
    HandleClose(riff);
}

void IMdlReadCollisionHulls(uint32_t bytes, const void* data, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                            TArray<ModelHullPlane>* planes) {
    ASSERT_TEXT(flags, "flags");
    ASSERT_TEXT(planeCounts, "planeCounts");
    ASSERT_TEXT(planes, "planes");
    // All three arrays are needed, since they are filled in step.
    HRiff riff = flags && planeCounts && planes ? OpenContainer(bytes, data) : nullptr;
    if (!riff)
        return;
    uint32_t chunkBytes = 0;
    if (const uint8_t* c = (const uint8_t*)RiffChunkLock(riff, MDL_CHUNK_HULLS, &chunkBytes)) {
        // A short chunk or another version gives count 0, which skips the loop but still passes
        // through the unlock and the close.
        uint32_t count = chunkBytes >= 8 && MdlRead32(c) == HULLS_VERSION ? MdlRead32(c + 4) : 0;
        uint64_t at = 8;
        // Hull by hull while whole hulls remain.
        for (; count && at + 8 <= chunkBytes; --count) {
            // A hull is its kind, its plane count n and then n planes. One with 6 planes at offset
            // 8 takes 8 + 96 = 104 bytes, so the next starts at 112.
            const uint32_t kind = MdlRead32(c + at), n = MdlRead32(c + at + 4);
            const uint64_t end = at + 8 + (uint64_t)n * RECORD_BYTES;
            // Checked before anything is added, so a cut-off hull leaves no trace in the arrays.
            if (end > chunkBytes)
                break;
            if (kind >= MODEL_HULL_KINDS) {
                // File data: the hulls read so far stand, the rest are left out.
                LogMsg(LOG_WARNING, "Model: collision hull of unknown kind %u; the hulls after it are left out",
                       kind);
                break;
            }
            // The planes of all hulls run together, so a hull's first plane is found by adding up
            // the counts before it. Counts of 6 and 4 put the second hull's planes at 6 to 9 of
            // those appended.
            flags->Add(MODEL_HULL_FLAGS[kind]);
            planeCounts->Add(n);
            const unsigned first = planes->Count();
            planes->SetCount(first + n);
            // A hull may have no planes: its flag value and a count of 0 are still recorded, with
            // nothing to copy.
            if (n)
                memcpy(planes->Ptr() + first, c + at + 8, (size_t)n * RECORD_BYTES);
            at = end;
        }
        RiffChunkUnlock(riff, MDL_CHUNK_HULLS);
    }
    HandleClose(riff);
}
