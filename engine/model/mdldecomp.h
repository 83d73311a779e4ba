// The stored form's chunks and their expansion into the expanded form.
//
// Stored chunks come from the archive's downloads: outside data.  Every
// count, index and size is checked (in 64 bits) before it is used; a count
// that the expanded form keeps in a narrower field than the stored one is
// refused when it would not fit.  A bad chunk fails (0) with nothing
// asserted; the caller reports it and writes the expanded chunk empty.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/riff.h"

#include <stdint.h>
#include <string.h>

enum : uint32_t {
    MDL_CHUNK_STORED_GEOMETRY    = 3000,
    MDL_CHUNK_STORED_SKELETON    = 3001,
    MDL_CHUNK_STORED_PATHS       = 3002,
    MDL_CHUNK_STORED_TEXTURES    = 3003,
    MDL_CHUNK_STORED_SOUNDS      = 3004,
    MDL_CHUNK_STORED_ANIM_FILES  = 3005,
    MDL_CHUNK_STORED_DATA        = 3006,
    MDL_CHUNK_STORED_HULLS       = 3007,
    MDL_CHUNK_STORED_MATERIALS   = 3008,
    MDL_CHUNK_STORED_ATTACHMENTS = 3009,
    MDL_CHUNK_UI_IMPOSTOR        = 4003,
    MDL_CHUNK_UI_IMPOSTOR_MASK   = 4010,
    MDL_STREAM_UI_IMPOSTOR       = 1,
    MDL_STREAM_UI_IMPOSTOR_MASK  = 12,
};

enum : uint32_t {
    MDL_STORED_GEOMETRY_HEADER_BYTES = 48,
    MDL_STORED_SKELETON_HEADER_BYTES = 44,
    MDL_STORED_GEOSET_HEAD_BYTES     = 32,
    MDL_STORED_CLOTH_HEAD_BYTES      = 31,
    MDL_EXPANDED_CLOTH_HEAD_BYTES    = 46,
    MDLEXP_GEOSET_MAX_TRIS           = 65535,
    MDL_SOUND_UNBOUND_SEQUENCE       = 0xD3BDF2C9,  // effects of no sequence
    MDL_SOUND_AMBIENT_INDEX          = 0x10000,
    MDL_MAX_MERGED_SEQUENCES         = 65535,
    MDL_MAX_ANIM_FILES               = 255,  // a sequence names its file in a byte
    MDL_MAX_ANIM_DEPTH               = 8,    // animation files naming animation files
};

constexpr float MDL_WELD_DISTANCE = 0.1f;

// A bounded cursor over stored data: Take answers null (and stays) when fewer
// bytes are left than asked for, whatever the size asked.
struct MdlStoredCursor {
    const uint8_t* at;
    const uint8_t* end;
    uint64_t Left() const { return at && end > at ? (uint64_t)(end - at) : 0; }
    const uint8_t* Take(uint64_t bytes) {
        if (bytes > Left())
            return nullptr;
        const uint8_t* p = at;
        at += bytes;
        return p;
    }
    bool U32(uint32_t* value) {
        const uint8_t* p = Take(4);
        if (p)
            memcpy(value, p, 4);
        return p != nullptr;
    }
};

// Appends bytes to an expanded chunk; a write at a fixed place of its head.
inline void MdlAppend(TArray<uint8_t>* dest, const void* data, uint64_t bytes) {
    if (bytes)
        dest->AddRange((const uint8_t*)data, (unsigned)bytes);
}
inline void MdlAppendZero(TArray<uint8_t>* dest, unsigned bytes) {
    if (!bytes)
        return;
    unsigned at = dest->Count();
    dest->SetCount(at + bytes);
    memset(dest->Ptr() + at, 0, bytes);
}
inline void MdlAppend32(TArray<uint8_t>* dest, uint32_t value) { MdlAppend(dest, &value, 4); }
inline void MdlPatch(TArray<uint8_t>* dest, unsigned at, const void* value, unsigned bytes) {
    memcpy(dest->Ptr() + at, value, bytes);
}

// ---- interface impostor image (chunk 4003, stream 1) ----

// The image file inside a UI impostor image chunk: a 16-byte head (1, a word
// not read, 1, the image's offset, at least 16 and within the chunk), then
// the image up to the chunk's end.  Null for a head that is short or wrong.
inline const uint8_t* MdlUiImageFind(const void* chunk, uint32_t chunkBytes, uint32_t* imageBytes) {
    *imageBytes = 0;
    uint32_t head[4];
    if (!chunk || chunkBytes < sizeof(head))
        return nullptr;
    memcpy(head, chunk, sizeof(head));
    if (head[0] != 1 || head[2] != 1 || head[3] < sizeof(head) || head[3] > chunkBytes)
        return nullptr;
    *imageBytes = chunkBytes - head[3];
    return (const uint8_t*)chunk + head[3];
}

// ---- geometry (chunk 3000 into 4000) ----

// A chunk of fewer than 5 bytes expands to nothing and succeeds.
int MdlDecompExpandGeometry(const uint8_t* data, const uint8_t* end, TArray<uint8_t>* dest, uint32_t* classFlags);
// One stored geoset at *cursor; the cursor moves past it on success.
int MdlDecompExpandGeoset(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* dest, bool groupFlag,
                          float lodError1, float lodError2);
// The two reduced levels of a geoset (an error of 0: none).  A level that
// saves less than a tenth keeps the count of the level above and its list
// stays empty.  Seam vertices (lockList) are never removed.
void MdlDecompReduceGeoset(float lodError1, float lodError2, uint32_t vertexCount, uint32_t grFvf, uint32_t stride,
                           const uint8_t* vertices, uint32_t indexCount, const uint16_t* indices,
                           uint32_t lockCount, const uint16_t* lockList, TArray<uint16_t>* lod1,
                           TArray<uint16_t>* lod2, uint32_t* lod1IndexCount, uint32_t* lod2IndexCount);
// A packed unit vector: 16-bit x code, 16-bit y code whose bit 15 is the sign
// of z.  Codes that name no unit vector come back normalised.
void MdlDecompUnpackVector(const uint8_t packed[4], float out[3]);

// ---- cloth (the geometry's cloth section) ----

// `count` stored records from `records` to `end` (which they must fill
// exactly), each appended to `out` in the expanded form.
int MdlDecompCloth(uint32_t count, const uint8_t* records, const uint8_t* end, TArray<uint8_t>* out);
// True when every part of the mesh holds one of the lockCount locked
// vertices (0 to lockCount - 1) and every locked vertex is in it.
bool ClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockCount);

// ---- skeleton (chunk 3001 into 4001) ----

struct MdlAnimGathering;
typedef void (*MdlBloatGatherProc)(MdlAnimGathering& g, const wchar_t* fileName, HRiff container, unsigned depth);

// The animation side of a skeleton's expansion.  In: how animation files are
// found (none without a gather procedure) and the model's name for messages.
// Out: the files merged and those not there yet.
struct MdlBloatAnimFiles {
    MdlBloatGatherProc gather = nullptr;
    wchar_t            displayName[260] = {};
    uint32_t           count = 0;
    TArray<uint8_t>    names;    // zero-terminated UTF-16 names back to back
    TArray<uint32_t>   missing;  // archive ids named but not there yet
};

// A file whose sequences take part in the merge: entry 0 is the model
// itself, the others animation files, whose expanded skeletons stay locked
// until the entry is released.
struct MdlAnimEntry {
    wchar_t        name[260];
    HFile          file = nullptr;
    const void*    data = nullptr;
    HRiff          riff = nullptr;
    uint32_t       index = 0;
    const uint8_t* header = nullptr;  // the expanded 88-byte header
    const uint8_t* sequences = nullptr;
    uint32_t       sequenceCount = 0;
    const uint8_t* times = nullptr;  // timeCount words, then timeCount bytes
    uint32_t       timeCount = 0;
};

struct MdlAnimGathering {
    const wchar_t*        topName;
    uint32_t              modelSignature, visSignature, boneCount;
    TArray<MdlAnimEntry*> entries;
    MdlBloatAnimFiles*    files;
};

// Walks an expanded skeleton chunk by its header's counts and fills the
// entry's pointers; true when the walk ends at the chunk's end and every
// sequence's time range lies in the time table.
bool MdlBloatCheckPartialSkeleton(const uint8_t* chunk, uint32_t bytes, MdlAnimEntry* entry);
// Adds a checked entry that matches the model (signatures, bone count) and
// lists it under listedName; false, with its log line, when it differs.
bool MdlBloatAdmitAnimEntry(MdlAnimGathering& g, MdlAnimEntry* entry, const wchar_t* listedName);
// Reads the animation file list (chunk 3005) of `container`, which belongs to
// fileName, and adds the files it names, theirs after each, depth first.
// Files named twice, by a loop, or deeper than MDL_MAX_ANIM_DEPTH are left
// out; names are archive ids or paths inside the naming file's folder.
void MdlBloatGatherAnimFiles(MdlAnimGathering& g, const wchar_t* fileName, HRiff container, unsigned depth);
void MdlBloatReleaseAnimEntry(MdlAnimEntry* entry);

// `name`: the model's name (its archive id's path string, or a path), for
// messages and as the folder of relative animation file names.  `source`:
// the stored container, for the animation file list (chunk 3005).
int MdlDecompExpandSkeleton(const uint8_t* data, const uint8_t* end, TArray<uint8_t>* dest, const wchar_t* name,
                            uint32_t* classFlags, uint32_t* cylinderCount, HRiff source,
                            TArray<uint8_t>* cylinders, MdlBloatAnimFiles* animFiles);

// ---- the driver's pieces ----

// Runs the chunk map over one stored container; 0 when any chunk failed.
int MdlBloatChunks(const wchar_t* name, HRiff source, HRiff mainDest, HRiff secondDest,
                   MdlBloatAnimFiles* animFiles);
// The failure lines of one chunk ("Model Decomp failed on ...", "checksum
// %x"); empties the expanded chunk.
void MdlBloatReportError(const wchar_t* name, uint32_t chunkId, TArray<uint8_t>* dest, uint32_t size,
                         const void* data, uint32_t flags);
// The diagnostic checksum of a stored chunk.
uint32_t MdlBloatChecksum(const void* data, uint32_t size);
