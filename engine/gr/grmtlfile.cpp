/*
 * Turns the raw bytes of a material file into range-checked engine values. AmatFindChunk walks the
 * tagged chunks to an offset and AmatChunkExtent says how many bytes may be used from there. The
 * layer and shader readers then do their reads through a ChunkView of that length, while the
 * material reader works at fixed offsets after one length test. AmatFindChunk steps over the file
 * header without looking at it, so AmatCheckHeader has to be called separately. The functions
 * share only constant tables.
 */
#include "engine/gr/grmtlfile.h"

#include "base/rtl/log.h"

#include <string.h>

namespace {

constexpr uint8_t s_sortOrder[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
// Codes 0 to 5 keep their value, 6 to 14 move up by one and 15 becomes 6, so code 6 gives op 7.
constexpr uint8_t s_layerOp[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};

// File flag of a GRSN layer to GR_TEXFLAG_ bit.
struct FlagMap {
    uint32_t file, texFlag;
};
// Apart from 0x1, 0x2 and 0x200000, each file bit lands one position higher. File bits with no row
// here, such as 0x8000, are dropped.
constexpr FlagMap s_layerFlags[] = {
    {0x000001, 0x000001}, {0x000002, 0x000002}, {0x200000, 0x000004}, {0x000004, 0x000008},
    {0x000008, 0x000010}, {0x000010, 0x000020}, {0x000020, 0x000040}, {0x000040, 0x000080},
    {0x000080, 0x000100}, {0x000100, 0x000200}, {0x000200, 0x000400}, {0x000400, 0x000800},
    {0x000800, 0x001000}, {0x001000, 0x002000}, {0x002000, 0x004000}, {0x004000, 0x008000},
    {0x010000, 0x020000}, {0x020000, 0x040000}, {0x100000, 0x200000},
};

// Copied with memcpy because offsets in the file need not be aligned. The bytes are taken in the
// machine's own order.
uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint16_t Read16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

// A chunk seen as a bounded window: every read and every self-relative
// offset is checked against its end.
struct ChunkView {
    const uint8_t* base;
    uint32_t       end;   // bytes from base the readers may use

    // The sum is made in 64 bits, so a 32-bit offset plus a large length cannot wrap round and
    // pass.
    bool Has(uint64_t at, uint64_t bytes) const { return at + bytes <= end; }
    // Makes no check itself: the four bytes must already be covered by a Has, Rel or Table call.
    uint32_t U32(uint32_t at) const { return Read32(base + at); }
    // The target of the self-relative offset stored at `at`, when `bytes`
    // from it lie inside the chunk.
    bool Rel(uint32_t at, uint64_t bytes, uint32_t* target) const {
        if (!Has(at, 4))
            return false;
        // The offset counts from its own field and is signed, so it may point backwards: a 20
        // stored at 12 leads to 32.
        int64_t t = (int64_t)at + (int32_t)Read32(base + at);
        // Has alone would accept a target equal to end when bytes is 0; the last test refuses that
        // as well.
        if (t < 0 || !Has((uint64_t)t, bytes) || (uint64_t)t >= end)
            return false;
        *target = (uint32_t)t;
        return true;
    }
    // A table of `count` self-relative entries, each locating a record of
    // at least `recordBytes`.
    bool Table(uint32_t at, uint32_t count, uint32_t recordBytes, uint32_t* records, uint32_t max) const {
        // The caller's records array holds max entries, so this bound protects the writes below.
        if (count > max)
            return false;
        // An empty table succeeds without its offset being read, and records keeps its old
        // contents.
        if (!count)
            return true;
        uint32_t table;
        if (!Rel(at, (uint64_t)count * 4, &table))
            return false;
        // Each entry is relative to its own slot, not to the start of the table.
        for (uint32_t i = 0; i < count; ++i)
            if (!Rel(table + 4 * i, recordBytes, &records[i]))
                return false;
        return true;
    }
};

}  // namespace

uint32_t AmatSortOrder(uint32_t sortCode) { return sortCode < 12 ? s_sortOrder[sortCode] : 2; }

uint32_t AmatShaderFlags(uint32_t fileFlags) {
    uint32_t flags = 0;
    if (fileFlags & 0x0001)
        flags |= 0x00004000;
    // Either of the two file bits is enough; the result is the value of GR_SHADER_LIT.
    if (fileFlags & 0x0006)
        flags |= 0x00080000;
    // Sets two bits, of which file bit 0x0040 sets only the lower one. File flags 0x0009 give
    // 0x00304000.
    if (fileFlags & 0x0008)
        flags |= 0x00300000;
    if (fileFlags & 0x0010)
        flags |= 0x40000000;
    if (fileFlags & 0x0020)
        flags |= 0x00020000;
    if (fileFlags & 0x0040)
        flags |= 0x00100000;
    if (fileFlags & 0x0080)
        flags |= 0x04000000;
    if (fileFlags & 0x0100)
        flags |= 0x00400000;
    return flags;
}

uint32_t AmatLayerOp(uint32_t fileCode) { return fileCode < 16 ? s_layerOp[fileCode] : 0; }

uint32_t AmatLayerFlags(uint32_t fileFlags) {
    uint32_t flags = 0;
    for (const FlagMap& m : s_layerFlags)
        if (fileFlags & m.file)
            flags |= m.texFlag;
    // x & (x - 1) is nonzero when more than one bit is set. Rival operation arguments cancel each
    // other, so none is kept.
    uint32_t opArgs = flags & GR_TEXFLAG_OP_ARG_MASK;
    if (opArgs & (opArgs - 1))
        flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    // Having every bit of an argument mask set is contradictory and counts as having none; alpha
    // is treated alike below.
    if ((flags & GR_TEXFLAG_ARG_COLOR_MASK) == GR_TEXFLAG_ARG_COLOR_MASK)
        flags &= ~GR_TEXFLAG_ARG_COLOR_MASK;
    if ((flags & GR_TEXFLAG_ARG_ALPHA_MASK) == GR_TEXFLAG_ARG_ALPHA_MASK)
        flags &= ~GR_TEXFLAG_ARG_ALPHA_MASK;
    // An operation argument needs at least one of the 0x78 bits beside it. This comes after the
    // clearing above so that it judges what is left, and the next test relies on its result.
    if ((flags & GR_TEXFLAG_OP_ARG_MASK) && !(flags & 0x78))
        flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    if (!(flags & GR_TEXFLAG_OP_ARG_MASK))
        flags &= ~0x7Fu;
    // A layer without a texture of its own has only its argument to apply;
    // with none left it samples its texture after all.
    if (!(flags & GR_TEXFLAG_OP_ARG_MASK))
        flags &= ~GR_TEXFLAG_TEXTURE_IDENTITY;
    return flags;
}

// There is no upper limit here; AmatReadLayers refuses sets of AMAT_MAX_TEX_RANGE or more. A value
// of -7 becomes -2.
int32_t AmatLayerTexArray(int32_t value) { return value >= -3 ? value : -2; }

const char* AmatCheckHeader(const uint8_t* data, uint32_t bytes) {
    if (!data || bytes < AMAT_HEADER_BYTES)
        return "No or insufficient data";
    if (Read32(data) != AMAT_MAGIC)
        return "Incorrect signature";
    if (Read32(data + 4) != AMAT_VERSION)
        return "Incorrect version";
    return nullptr;
}

uint32_t AmatFindChunk(const uint8_t* data, uint32_t bytes, uint32_t id) {
    // Sixteen bytes are the file header plus one chunk header. With fewer refused, bytes - pos
    // starts positive, and the size test in the loop keeps pos below bytes.
    if (!data || bytes < 16)
        return AMAT_NO_CHUNK;
    uint32_t pos = AMAT_HEADER_BYTES;
    // Four bytes suffice to match an id, so the chunk found may lack even its size field. Callers
    // must test its length before reading on.
    while (bytes - pos >= 4) {
        if (Read32(data + pos) == id)
            return pos;
        if (bytes - pos < AMAT_CHUNK_HEADER_BYTES)
            break;
        uint32_t size = Read32(data + pos + 4);
        // The next chunk must start before the end; compared with what
        // remains, so a size near 2^32 cannot wrap.
        if (size >= bytes - pos - AMAT_CHUNK_HEADER_BYTES)
            break;
        // In a 48-byte file a chunk at 8 with size 16 has 32 bytes behind its header, so the walk
        // goes on at 32.
        pos += AMAT_CHUNK_HEADER_BYTES + size;
    }
    return AMAT_NO_CHUNK;
}

uint32_t AmatChunkExtent(const uint8_t* data, uint32_t bytes, uint32_t offset) {
    if (!data || offset >= bytes)
        return 0;
    uint32_t left = bytes - offset;
    if (left < AMAT_CHUNK_HEADER_BYTES)
        return left;
    uint32_t size = Read32(data + offset + 4);
    // With 40 bytes left, a size of 20 gives 28 and a size of 100 gives 40. Subtracting from left
    // avoids overflow in header plus size.
    return size <= left - AMAT_CHUNK_HEADER_BYTES ? AMAT_CHUNK_HEADER_BYTES + size : left;
}

bool AmatReadMaterial(const uint8_t* data, uint32_t bytes, AmatMaterial* out) {
    *out = AmatMaterial();
    uint32_t at = AmatFindChunk(data, bytes, AMAT_CHUNK_MATERIAL);
    if (at == AMAT_NO_CHUNK)
        return false;
    // The reader needs 24 bytes of data whatever the size field says; they
    // must lie inside the file.
    if (bytes - at < AMAT_CHUNK_HEADER_BYTES + 24) {
        LOG_AT(LOG_FAILURE, "Material description chunk cut short (%u bytes).", bytes - at);
        return false;
    }
    // Positions count from the chunk header, so the data starts at 8 and the last preload word
    // ends at 32, just what the length test covers.
    const uint8_t* p = data + at;
    uint32_t texArrayRange = p[8];
    uint32_t texTransformRange = p[10];
    if (texArrayRange > AMAT_MAX_TEX_RANGE) {
        LOG_AT(LOG_FAILURE, "Material texArrayRange %u invalid.", texArrayRange);
        return false;
    }
    if (texTransformRange > AMAT_MAX_TEX_RANGE) {
        LOG_AT(LOG_FAILURE, "Material texTransformRange %u invalid.", texTransformRange);
        return false;
    }
    // Stored only after both ranges have passed, so a refused chunk leaves the defaults set at the
    // top.
    out->texArrayRange = texArrayRange;
    out->textureCount = p[9];
    out->texTransformRange = texTransformRange;
    out->sortOrder = AmatSortOrder(p[11]);
    out->fileFlags = Read16(p + 12);
    out->shaderFlags = AmatShaderFlags(out->fileFlags);
    out->textureTypeMask = Read16(p + 14);
    for (unsigned i = 0; i < 4; ++i)
        out->preload[i] = Read32(p + 16 + 4 * i);
    return true;
}

bool AmatReadLayers(const uint8_t* data, uint32_t bytes, uint32_t textureCount, uint32_t transformCount,
                    AmatLayers* out) {
    // The count stays 0 until every layer has passed. After a failure the arrays may be partly
    // filled and must not be used.
    out->count = 0;
    uint32_t at = AmatFindChunk(data, bytes, AMAT_CHUNK_LAYERS);
    if (at == AMAT_NO_CHUNK)
        return false;
    ChunkView chunk{data + at, AmatChunkExtent(data, bytes, at)};
    // The 24 bytes are the layer count, one word not read here or used below as the fifth offset,
    // and the array offsets.
    if (!chunk.Has(8, 24)) {
        LOG_AT(LOG_FAILURE, "Material layer chunk cut short.");
        return false;
    }
    uint32_t count = chunk.U32(8);
    // The arrays in AmatLayers have AMAT_MAX_LAYERS entries, so a larger count would write past
    // them.
    if (count > AMAT_MAX_LAYERS) {
        LOG_AT(LOG_FAILURE, "Material layer count %u invalid.", count);
        return false;
    }
    if (!count)
        return false;
    // One array per property, in file order: op, coordinate set, transform, flags, texture. Three
    // layers need 12 bytes in each.
    uint32_t arrays[5];
    for (unsigned a = 0; a < 5; ++a) {
        if (!chunk.Rel(12 + 4 * a, (uint64_t)count * 4, &arrays[a])) {
            LOG_AT(LOG_FAILURE, "Material layer array %u outside its chunk.", a);
            return false;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t op = chunk.U32(arrays[0] + 4 * i);
        int32_t texArray = (int32_t)chunk.U32(arrays[1] + 4 * i);
        int32_t transform = (int32_t)chunk.U32(arrays[2] + 4 * i);
        uint32_t flags = chunk.U32(arrays[3] + 4 * i);
        int32_t texture = (int32_t)chunk.U32(arrays[4] + 4 * i);
        out->op[i] = AmatLayerOp(op);
        out->flags[i] = AmatLayerFlags(flags);
        out->texArray[i] = AmatLayerTexArray(texArray);
        if (out->texArray[i] >= (int32_t)AMAT_MAX_TEX_RANGE) {
            LOG_AT(LOG_FAILURE, "Material layer %u texture coordinates %d invalid.", i, texArray);
            return false;
        }
        // With two transforms given, -1, 0 and 1 pass. The sign is tested before the cast, since
        // -1 would turn into a huge unsigned index.
        if (transform < -1 || (transform >= 0 && (uint32_t)transform >= transformCount)) {
            LOG_AT(LOG_FAILURE, "Material layer %u transform %d invalid (%u given).", i, transform, transformCount);
            return false;
        }
        if (texture < -1 || (texture >= 0 && (uint32_t)texture >= textureCount)) {
            LOG_AT(LOG_FAILURE, "Material layer %u texture %d invalid (%u expected).", i, texture, textureCount);
            return false;
        }
        out->transform[i] = transform;
        out->texture[i] = texture;
    }
    out->count = count;
    return true;
}

bool AmatShadersAreValid(const uint8_t* data, uint32_t bytes, uint32_t offset) {
    if (!data || offset >= bytes)
        return false;
    ChunkView chunk{data + offset, AmatChunkExtent(data, bytes, offset)};
    if (!chunk.Has(8, 24))
        return false;
    // No table can hold more entries than its chunk has words.
    uint32_t maxEntries = chunk.end / 4;
    uint32_t stateCount = chunk.U32(8), shaderCount = chunk.U32(16), techniqueCount = chunk.U32(24);
    if (stateCount > maxEntries || shaderCount > maxEntries || techniqueCount > maxEntries)
        return false;
    // Scratch space reused for the state, shader and technique tables in turn; later steps need
    // only the counts of the earlier ones.
    uint32_t* records = new uint32_t[maxEntries ? maxEntries : 1];
    bool ok = chunk.Table(12, stateCount, 12, records, maxEntries);
    for (uint32_t i = 0; ok && i < stateCount; ++i) {
        // Table has vouched for 12 bytes per record, which covers both words. The data offset is
        // checked only when the count is nonzero.
        uint32_t count = chunk.U32(records[i] + 4), target;
        if (count && !chunk.Rel(records[i] + 8, 1, &target))
            ok = false;
    }
    ok = ok && chunk.Table(20, shaderCount, 28, records, maxEntries);
    for (uint32_t i = 0; ok && i < shaderCount; ++i) {
        uint32_t r = records[i], target, versions, streams;
        if (!chunk.Rel(r + 12, 1, &target)) {
            ok = false;
            break;
        }
        // A shader without variants is accepted, and its two variant offsets are left unread.
        uint32_t variants = chunk.U32(r + 16);
        if (!variants)
            continue;
        if (variants > maxEntries || !chunk.Rel(r + 20, (uint64_t)variants * 4, &versions) ||
            !chunk.Rel(r + 24, (uint64_t)variants * 4, &streams)) {
            ok = false;
            break;
        }
        // Each variant pairs a version word of at least 0x10000 with an offset to a stream that
        // has room for one word.
        for (uint32_t v = 0; ok && v < variants; ++v)
            ok = chunk.U32(versions + 4 * v) >= 0x10000 && chunk.Rel(streams + 4 * v, 4, &target);
    }
    ok = ok && chunk.Table(28, techniqueCount, 28, records, maxEntries);
    // Passes need their own array because records still holds the techniques being looped over.
    uint32_t* passes = new uint32_t[maxEntries ? maxEntries : 1];
    for (uint32_t i = 0; ok && i < techniqueCount; ++i) {
        uint32_t t = records[i], target;
        if (chunk.U32(t) != AMAT_DATA_CHUNK_TECHNIQUE || !chunk.Rel(t + 8, 1, &target)) {
            ok = false;
            break;
        }
        uint32_t passCount = chunk.U32(t + 16);
        if (!chunk.Table(t + 20, passCount, 52, passes, maxEntries)) {
            ok = false;
            break;
        }
        for (uint32_t p = 0; ok && p < passCount; ++p) {
            uint32_t r = passes[p];
            uint32_t count = chunk.U32(r + 8), indexCount = chunk.U32(r + 16), slots = chunk.U32(r + 32);
            // The pass must name an existing shader, so with shaderCount 0 any pass makes the
            // chunk invalid.
            ok = chunk.U32(r) == AMAT_DATA_CHUNK_PASS && slots <= AMAT_MAX_PASS_SLOTS &&
                 indexCount <= maxEntries && chunk.U32(r + 24) < shaderCount;
            if (ok && count)
                ok = chunk.Rel(r + 12, 1, &target);
            if (ok && indexCount) {
                uint32_t indices;
                ok = chunk.Rel(r + 20, (uint64_t)indexCount * 4, &indices);
                // Every index must name an entry of the state table checked first: with three
                // states, 0 to 2 pass.
                for (uint32_t k = 0; ok && k < indexCount; ++k)
                    ok = chunk.U32(indices + 4 * k) < stateCount;
            }
            // Two parallel arrays, each with one word per slot.
            if (ok && slots)
                ok = chunk.Rel(r + 36, (uint64_t)slots * 4, &target) && chunk.Rel(r + 40, (uint64_t)slots * 4, &target);
        }
    }
    // Failures after the allocations clear ok instead of returning, so both arrays are freed here.
    delete[] passes;
    delete[] records;
    return ok;
}
