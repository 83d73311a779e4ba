// The geometry chunk of a stored model file (3000) into its expanded form
// (4000): sections checked and copied, their counts written into the
// expanded header, geosets rebuilt with their vertex buffers and levels of
// detail, cloths decompressed.
#include "engine/model/mdldecomp.h"

#include "engine/gr/grfvf.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlfvf.h"
#include "engine/services/meshreduce/meshreduce.h"

#include <math.h>

namespace {

// Far beyond any real model; keeps a hostile chunk from asking for more.
constexpr uint64_t MAX_EXPANDED_BYTES = 256u << 20;

// The patch helpers take an index into dest rather than a pointer, because dest grows while
// sections are appended and its storage may move.
void Patch8(TArray<uint8_t>* dest, unsigned at, uint32_t value) { (*dest)[at] = (uint8_t)value; }
void Patch16(TArray<uint8_t>* dest, unsigned at, uint32_t value) {
    uint16_t v = (uint16_t)value;
    MdlPatch(dest, at, &v, 2);
}
void Patch32(TArray<uint8_t>* dest, unsigned at, uint32_t value) { MdlPatch(dest, at, &value, 4); }

// Records of an 8- or 12-byte head whose words at `a` and `b` count items
// of `aBytes` and `bBytes`, both counts not 0.
bool TakeCountedRecords(MdlStoredCursor& c, uint32_t count, unsigned headBytes, unsigned a, unsigned b,
                        uint64_t aBytes, uint64_t bBytes) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = c.Take(headBytes);
        if (!head)
            return false;
        // Widened to 64 bits before multiplying, so two counts near 2^32 cannot wrap to a small
        // size that would pass the cursor's check.
        uint64_t na = MdlRead32(head + a), nb = MdlRead32(head + b);
        if (!na || !nb || !c.Take(na * aBytes + nb * bBytes))
            return false;
    }
    return true;
}

}  // namespace

// Unpacks a direction from 4 bytes: x in 16 bits, y in the low 15 bits of the second word, and the
// sign of z in its top bit. The codes map onto -1 to 1, and the size of z follows from unit
// length. The x code 0 gives -1 and 65535 gives 1.
void MdlDecompUnpackVector(const uint8_t packed[4], float out[3]) {
    uint16_t xCode = MdlRead16(packed), yCode = MdlRead16(packed + 2);
    float x = (float)xCode * (2.0f / 65535) - 1;
    float y = (float)(yCode & 0x7FFF) * (2.0f / 32767) - 1;
    float xy = x * x + y * y;
    // Clamping xy at 1 keeps the root real for codes outside the unit circle; z is then 0.
    float z = sqrtf(1 - (xy < 1 ? xy : 1));
    if (yCode & 0x8000)
        z = -z;
    // The corners of the code square are no unit vectors.
    float magSq = xy + z * z;
    // z makes up the length inside the circle, so this concerns points outside it. The corner x =
    // y = 1 has magSq 2 and is scaled to about 0.707 each; squared lengths between 1 and 1.14 are
    // left slightly long.
    if (fabsf(magSq - 1.0f) >= 0.14f) {
        float scale = 1 / sqrtf(magSq);
        x *= scale;
        y *= scale;
        z *= scale;
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void MdlDecompReduceGeoset(float lodError1, float lodError2, uint32_t vertexCount, uint32_t grFvf, uint32_t stride,
                           const uint8_t* vertices, uint32_t indexCount, const uint16_t* indices,
                           uint32_t lockCount, const uint16_t* lockList, TArray<uint16_t>* lod1,
                           TArray<uint16_t>* lod2, uint32_t* lod1IndexCount, uint32_t* lod2IndexCount) {
    *lod1IndexCount = *lod2IndexCount = indexCount;
    // Empty lists with counts equal to indexCount are the answer for no reduction: a count equal
    // to the level above means that the level shares that list.
    lod1->Clear();
    lod2->Clear();
    if (lodError1 == 0 && lodError2 == 0)
        return;
    // The adjacency describes the full mesh and serves both reductions, since the second level is
    // also reduced from the full index list and not from the first level.
    MeshAdjacency adjacency;
    MeshReduceBuildAdjacency(stride, vertexCount, vertices, indexCount, indices, MDL_WELD_DISTANCE, &adjacency);
    // A level is kept when it saves at least a tenth (and holds something).
    auto worth = [&](const TArray<uint16_t>* list) {
        uint64_t n = list->Count();
        // The comparison is strict: of 3000 indices, a list of 2700 is dropped and one of 2697 is
        // kept. Both levels are measured against the full list.
        return n && n < MDLEXP_GEOSET_MAX_TRIS && n * 10 < (uint64_t)indexCount * 9;
    };
    if (lodError1 != 0) {
        MeshReduceByError(grFvf, vertexCount, vertices, indexCount, indices, lockCount, lockList, &adjacency,
                          lodError1, 100, 100, lod1);
        if (worth(lod1))
            *lod1IndexCount = lod1->Count();
        else
            lod1->Clear();
    }
    *lod2IndexCount = *lod1IndexCount;
    // Until a second list proves worthwhile, its count stays that of the first level, so a dropped
    // second level falls back to the first, or to the full list if that was dropped too.
    if (lodError2 != 0) {
        MeshReduceByError(grFvf, vertexCount, vertices, indexCount, indices, lockCount, lockList, &adjacency,
                          lodError2, 100, 100, lod2);
        if (worth(lod2))
            *lod2IndexCount = lod2->Count();
        else
            lod2->Clear();
    }
}

// Reads one stored geoset and appends its expanded form. The sections are taken and checked first,
// then decoded into aligned arrays, interleaved and reduced, and dest is written last. A return of
// 0 therefore leaves both dest and the caller's cursor untouched.
int MdlDecompExpandGeoset(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* dest, bool groupFlag,
                          float lodError1, float lodError2) {
    MdlStoredCursor c{*cursor, end};
    const uint8_t* head = c.Take(MDL_STORED_GEOSET_HEAD_BYTES);
    if (!head)
        return 0;
    uint32_t geoFlags = MdlRead32(head), material = MdlRead32(head + 4);
    uint32_t indexCount = MdlRead32(head + 8), vertexCount = MdlRead32(head + 12);
    uint32_t uvSets = MdlRead32(head + 16), groupCount = MdlRead32(head + 20);
    uint32_t transformIdCount = MdlRead32(head + 24), seamCount = MdlRead32(head + 28);
    // 16-bit indices address at most 65536 vertices.
    if (!indexCount || !vertexCount || indexCount % 3 || vertexCount > 0x10000 || uvSets > GR_FVF_MAX_TEXCOORDS)
        return 0;
    // Held in 64 bits so that the section sizes below are multiplied without wrapping.
    uint64_t n = vertexCount;
    bool hasTangents = geoFlags & 0x8, hasBitangents = geoFlags & 0x10;
    // The order of these calls is the stored layout, so a section cannot be moved or skipped.
    // Tangents and bitangents take no bytes when their flag is clear.
    const uint8_t* indexBytes = c.Take(2ull * indexCount);
    const uint8_t* positionBytes = c.Take(12 * n);
    const uint8_t* normalBytes = c.Take(4 * n);
    const uint8_t* tangentBytes = hasTangents ? c.Take(4 * n) : nullptr;
    const uint8_t* bitangentBytes = hasBitangents ? c.Take(4 * n) : nullptr;
    const uint8_t* runHead = c.Take(4);
    // Checked before going on because the run counts in runHead size the sections that follow.
    if (!indexBytes || !positionBytes || !normalBytes || (hasTangents && !tangentBytes) ||
        (hasBitangents && !bitangentBytes) || !runHead)
        return 0;
    uint32_t runsU = MdlRead16(runHead), runsV = MdlRead16(runHead + 2);
    const uint8_t* lengthsU = c.Take(2ull * runsU);
    const uint8_t* lengthsV = c.Take(2ull * runsV);
    const uint8_t* integersU = c.Take(2ull * runsU);
    const uint8_t* integersV = c.Take(2ull * runsV);
    // Four bytes per element, a 16-bit fraction for u and another for v. The integer parts are
    // stored apart, as runs.
    const uint8_t* fractions = c.Take(4ull * uvSets * n);
    const uint8_t* groupVertices = c.Take(2ull * groupCount);
    const uint8_t* groupTransforms = c.Take(groupCount);
    const uint8_t* transformIds = c.Take(transformIdCount);
    const uint8_t* seams = c.Take(12ull * seamCount);
    if (!lengthsU || !lengthsV || !integersU || !integersV || !fractions || !groupVertices || !groupTransforms ||
        !transformIds || !seams)
        return 0;

    TArray<uint16_t> indices;
    indices.SetCount(indexCount);
    memcpy(indices.Ptr(), indexBytes, 2ull * indexCount);
    // The reduction below works through these indices on the vertex buffer, so one out of range
    // has to be refused here.
    for (uint16_t index : indices)
        if (index >= vertexCount)
            return 0;
    // Seam vertices are handed to the reduction as its lock list. With vertexCount at most 65536,
    // a checked vertex number fits 16 bits exactly.
    TArray<uint16_t> locks;
    locks.SetCount(seamCount);
    for (uint32_t i = 0; i < seamCount; ++i) {
        uint32_t vertex = MdlRead32(seams + 12 * i);
        if (vertex >= vertexCount)
            return 0;
        locks[i] = (uint16_t)vertex;
    }

    uint32_t mdlFvf = 0;
    // Normals are always present in a stored geoset. groupFlag forces the group component even for
    // a single group.
    uint32_t stride = MdlFvfFromComponents(true, hasTangents, hasBitangents, groupFlag, uvSets, groupCount, &mdlFvf);
    uint32_t grFvf = MdlFvfToGrFvf(mdlFvf);
    uint64_t vertexBytes = n * stride;
    // Counts what dest already holds, so the limit weighs the geosets of a chunk together and not
    // one at a time.
    if (dest->Count() + vertexBytes * 2 + 4ull * (groupCount + transformIdCount) + 12ull * seamCount >
        MAX_EXPANDED_BYTES)
        return 0;

    // Decoded streams, aligned.
    TArray<float> positions, normals, tangents, bitangents, coords;
    positions.SetCount(3 * vertexCount);
    memcpy(positions.Ptr(), positionBytes, 12 * n);
    auto unpack = [&](TArray<float>* out, const uint8_t* packed) {
        out->SetCount(3 * vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v)
            MdlDecompUnpackVector(packed + 4 * v, out->Ptr() + 3 * v);
    };
    unpack(&normals, normalBytes);
    if (hasTangents)
        unpack(&tangents, tangentBytes);
    if (hasBitangents)
        unpack(&bitangents, bitangentBytes);
    // Texture coordinates: the runs of integer parts cover the elements of
    // every set in order, u and v each on their own.
    uint32_t total = uvSets * vertexCount;
    coords.SetCount(2 * total);
    uint32_t runU = 0, runV = 0;
    // With no runs the remaining length starts at 0, and the first element then fails below. A
    // geoset without texture coordinates has no elements and passes.
    uint32_t leftU = runsU ? MdlRead16(lengthsU) : 0, leftV = runsV ? MdlRead16(lengthsV) : 0;
    for (uint32_t e = 0; e < total; ++e) {
        // A loop, so that runs of length 0 are stepped over. Lengths 3, 0, 2 with integers 0, 5,
        // -1 give 0 to the first three elements and -1 to the next two. Running out of runs
        // refuses the geoset.
        while (!leftU) {
            if (++runU >= runsU)
                return 0;
            leftU = MdlRead16(lengthsU + 2 * runU);
        }
        while (!leftV) {
            if (++runV >= runsV)
                return 0;
            leftV = MdlRead16(lengthsV + 2 * runV);
        }
        --leftU;
        --leftV;
        // The integer part is signed: a fraction of 16384 with the integer 0xFFFF gives about 0.25
        // - 1 = -0.75.
        coords[2 * e] = (float)MdlRead16(fractions + 4 * e) / 65535 + (float)(int16_t)MdlRead16(integersU + 2 * runU);
        coords[2 * e + 1] =
            (float)MdlRead16(fractions + 4 * e + 2) / 65535 + (float)(int16_t)MdlRead16(integersV + 2 * runV);
    }
    const float* sets[GR_FVF_MAX_TEXCOORDS] = {};
    // The sets lie one after another in coords, each 2 * vertexCount floats. These pointers hold
    // only while coords is not resized.
    for (uint32_t s = 0; s < uvSets; ++s)
        sets[s] = coords.Ptr() + 2 * (size_t)s * vertexCount;
    TArray<uint32_t> verticesPerGroup;
    verticesPerGroup.SetCount(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
        verticesPerGroup[g] = MdlRead16(groupVertices + 2 * g);

    // Zeroed because interleaving skips vertices that no group covers; they end up in group 0.
    TArray<uint8_t> buffer;
    buffer.SetCount((unsigned)vertexBytes);
    memset(buffer.Ptr(), 0, (size_t)vertexBytes);
    MdlFvfInterleave(buffer.Ptr(), grFvf, stride, vertexCount, positions.Ptr(), normals.Ptr(),
                     hasTangents ? tangents.Ptr() : nullptr, hasBitangents ? bitangents.Ptr() : nullptr, sets,
                     groupCount, verticesPerGroup.Ptr());

    TArray<uint16_t> lod1, lod2;
    uint32_t lod1Count, lod2Count;
    // A flag bit switches its level off by passing an error of 0. The reduction sees the finished
    // interleaved vertices, and its lists index that same buffer, so the levels need no vertices
    // of their own.
    MdlDecompReduceGeoset((geoFlags & 0x2) ? 0 : lodError1, (geoFlags & 0x4) ? 0 : lodError2, vertexCount, grFvf,
                          stride, buffer.Ptr(), indexCount, indices.Ptr(), seamCount, locks.Ptr(), &lod1, &lod2,
                          &lod1Count, &lod2Count);

    uint16_t head16[2] = {(uint16_t)material, (uint16_t)((geoFlags & 0x20) ? 1 : 0)};
    MdlAppend(dest, head16, 4);
    uint32_t words[8] = {indexCount, lod1Count, lod2Count, vertexCount, mdlFvf, groupCount, transformIdCount,
                         seamCount};
    MdlAppend(dest, words, sizeof(words));
    MdlAppend(dest, indices.Ptr(), 2ull * indexCount);
    // A list is written only when its count differs from the level above; a reader recognises a
    // shared list by the equal count, so these tests must agree with the counts in words.
    if (lod1Count != indexCount)
        MdlAppend(dest, lod1.Ptr(), 2ull * lod1Count);
    if (lod2Count != lod1Count)
        MdlAppend(dest, lod2.Ptr(), 2ull * lod2Count);
    MdlAppend(dest, buffer.Ptr(), vertexBytes);
    // Stored as single bytes, widened to 32 bits for the expanded form.
    for (uint32_t g = 0; g < groupCount; ++g)
        MdlAppend32(dest, groupTransforms[g]);
    for (uint32_t i = 0; i < transformIdCount; ++i)
        MdlAppend32(dest, transformIds[i]);
    MdlAppend(dest, seams, 12ull * seamCount);
    *cursor = c.at;
    return 1;
}

// Walks the sections named by the header flags in their fixed order, copying, expanding or
// refusing each, and writes their counts into the expanded header. A return of 0 can leave dest
// partly filled, so its contents count only on success.
int MdlDecompExpandGeometry(const uint8_t* data, const uint8_t* end, TArray<uint8_t>* dest, uint32_t* classFlags) {
    *classFlags = 0;
    uint64_t size = data && end > data ? (uint64_t)(end - data) : 0;
    // A chunk this small holds no geometry: it succeeds with nothing appended, not even a header.
    if (size < 5)
        return 1;
    if (size < MDL_STORED_GEOMETRY_HEADER_BYTES)
        return 0;
    *classFlags = MdlRead32(data + 36);
    // The header's place in dest. The bytes added after the stored header start as zero, so a
    // section whose flag is clear keeps a count of 0.
    unsigned base = dest->Count();
    MdlAppend(dest, data, MDL_STORED_GEOMETRY_HEADER_BYTES);
    MdlAppendZero(dest, (unsigned)MDL_GEOMETRY_HEADER_BYTES - (unsigned)MDL_STORED_GEOMETRY_HEADER_BYTES);

    uint32_t flags = MdlRead32(data + 8);
    uint32_t layered = data[24], binary = data[25], consts = MdlRead16(data + 26), stages = data[28];
    uint32_t binaryTextures = data[29], texTransforms = MdlRead16(data + 30), variant = MdlRead32(data + 32);
    float lodError1 = MdlReadF32(data + 40), lodError2 = MdlReadF32(data + 44);
    // The first three limits are those of MDL_MAX_LAYERED_MTLS, MDL_MAX_STAGES and
    // MDL_MAX_MTL_VARIANT. The binary texture count is a single byte and needs no test.
    if (layered == 255 || stages >= 128 || variant >= 8 || binary == 255 || consts >= 256 || texTransforms >= 256)
        return 0;

    MdlStoredCursor c{data + MDL_STORED_GEOMETRY_HEADER_BYTES, end};
    // Appends what the cursor has passed since `from`, so it is called after the section's last
    // Take. Where `from` is set behind a count word, the count goes to the header alone.
    auto copy = [&](const uint8_t* from) { MdlAppend(dest, from, (uint64_t)(c.at - from)); };
    uint32_t n = 0;
    if (flags & 0x2) {  // lights
        const uint8_t* from = nullptr;
        if (!c.U32(&n) || n > 4 || !(from = c.Take(28ull * n)))
            return 0;
        copy(from);
        Patch8(dest, base + 48, n);
    }
    if (flags & 0x40) {  // light animations
        // The header field has 16 bits, so a larger count is refused rather than cut off.
        if (!c.U32(&n) || n > 0xFFFF)
            return 0;
        const uint8_t* from = c.at;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* h = c.Take(24);
            if (!h)
                return 0;
            // The size of each animation depends on its own head. Counts of 2, 1, 1 and 1 take 2 *
            // 7 + 3 * 8 = 38 bytes after the 24.
            uint64_t p = MdlRead32(h + 8), q = MdlRead32(h + 12), r = MdlRead32(h + 16), s = MdlRead32(h + 20);
            if (!c.Take(p * 7 + (q + r + s) * 8))
                return 0;
        }
        copy(from);
        Patch16(dest, base + 80, n);
    }
    if (layered) {
        // A variant adds one byte a layer: three materials with five layers take 24 + 45 = 69
        // bytes, or 74 with a variant.
        const uint8_t* from = c.Take(layered * 8ull + stages * 9ull + (variant ? stages : 0));
        if (!from)
            return 0;
        copy(from);
    }
    if (binary) {
        const uint8_t* from = c.at;
        if (!c.Take(binary * 9ull + binaryTextures * (variant ? 4ull : 3ull) + consts * 8ull))
            return 0;
        for (uint32_t i = 0; i < consts; ++i) {
            // Constant names have no stored length. The search stops at the end of the chunk, so a
            // name without its terminator is refused, while an empty name takes one byte.
            const uint8_t* zero = c.at ? (const uint8_t*)memchr(c.at, 0, (size_t)c.Left()) : nullptr;
            if (!zero || !c.Take((uint64_t)(zero - c.at) + 1))
                return 0;
        }
        if (!c.Take(texTransforms * 8ull))
            return 0;
        copy(from);
    }
    if (flags & 0x20) {  // cloths
        const uint8_t* h = c.Take(8);
        if (!h)
            return 0;
        uint32_t bytes = MdlRead32(h), count = MdlRead32(h + 4);
        const uint8_t* records = c.Take(bytes);
        if (!count || !records)
            return 0;
        unsigned at = dest->Count();
        MdlAppend(dest, h, 8);
        if (!MdlDecompCloth(count, records, records + bytes, dest))
            return 0;
        // The copied head still holds the stored size. It is replaced by what the expansion
        // appended: if dest has grown by 508 bytes since `at`, the 8 of the head come off and 500
        // is written.
        Patch32(dest, at, dest->Count() - at - 8);
    }
    if (flags & 0x80) {  // lightnings
        const uint8_t* h = c.Take(12);
        if (!h)
            return 0;
        uint64_t a = MdlRead32(h), b = MdlRead32(h + 4), k = MdlRead32(h + 8);
        const uint8_t* from = nullptr;
        // All three counts size the records, but only the first is passed on, in a 16-bit header
        // field; the 12-byte head itself is not copied.
        if (!a || !b || !k || a > 0xFFFF || !(from = c.Take(a * 48 + b * 24 + k * 16)))
            return 0;
        copy(from);
        Patch16(dest, base + 82, (uint32_t)a);
    }
    if (flags & 0x8) {  // geosets
        if (!c.U32(&n) || n > MDL_MAX_GEOSETS)
            return 0;
        for (uint32_t i = 0; i < n; ++i)
            if (!MdlDecompExpandGeoset(&c.at, end, dest, flags & 0x1, lodError1, lodError2))
                return 0;
        Patch32(dest, base + 68, n);
    }
    if (flags & 0x10) {  // collision layers
        const uint8_t* from = nullptr;
        if (!c.U32(&n) || n > 0xFFFF)
            return 0;
        from = c.at;
        // Each record has an index count and a vertex count, then 2 bytes an index and 12 a
        // position. A single triangle takes 8 + 6 + 36 = 50 bytes, and the heads are copied along
        // with the data.
        if (!TakeCountedRecords(c, n, 8, 0, 4, 2, 12))
            return 0;
        copy(from);
        Patch16(dest, base + 76, n);
    }
    if (flags & 0x400) {  // the further section after the collision layers
        const uint8_t* from = nullptr;
        if (!c.U32(&n) || n > 0xFFFF)
            return 0;
        from = c.at;
        // The counts sit at bytes 4 and 8 of this longer head; its first word is copied without
        // being examined.
        if (!TakeCountedRecords(c, n, 12, 4, 8, 2, 12))
            return 0;
        copy(from);
        Patch16(dest, base + 78, n);
    }
    if (flags & 0x200) {  // streaks
        const uint8_t* h = c.Take(8);
        if (!h)
            return 0;
        uint32_t a = MdlRead32(h), b = MdlRead32(h + 4);
        const uint8_t* from = nullptr;
        // Both counts go into single header bytes, which the upper limits of 32 and 255 keep
        // exact.
        if (a < 1 || a > 32 || b < 1 || b > 255 || !(from = c.Take(a * 16ull + b * 84ull)))
            return 0;
        copy(from);
        Patch8(dest, base + 49, a);
        Patch8(dest, base + 50, b);
    }
    if (flags & 0x100) {  // visibility object lists
        if (!c.U32(&n))
            return 0;
        const uint8_t* from = c.at;
        // No limit on n is needed: each list takes at least its own 4-byte count, so a count too
        // large runs out of data. Empty lists are accepted.
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t m;
            if (!c.U32(&m) || !c.Take(8ull * m))
                return 0;
        }
        copy(from);
        Patch32(dest, base + 72, n);
    }
    if (flags & 0x4) {  // clouds
        const uint8_t* h = c.Take(16);
        if (!h)
            return 0;
        uint32_t bytes = MdlRead32(h);
        const uint8_t* from = nullptr;
        if (!MdlRead32(h + 4) || !MdlRead32(h + 8) || !(from = c.Take(bytes)))
            return 0;
        copy(from);
        // The four words of the section's head go into the header at bytes 52 to 67, so the body
        // receives just the data behind them.
        for (unsigned w = 0; w < 4; ++w)
            Patch32(dest, base + 52 + 4 * w, MdlRead32(h + 4 * w));
    }
    // Bytes left over mean that the flags and the contents disagree, and the chunk is refused.
    return c.Left() == 0;
}
