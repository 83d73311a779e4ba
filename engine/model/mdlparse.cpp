// The geometry and skeleton chunk parsers.  The chunk is outside data: every
// section is sized in 64 bits and checked against what remains before it is
// read, every index is checked against what it names, and the first failure
// returns its load code.
#include "engine/model/mdlfile.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grstage.h"
#include "engine/model/mdlfvf.h"

#include <math.h>
#include <stdlib.h>

namespace {

// Record sizes in 64 bits, so counts from the file multiply without wrapping.
constexpr uint64_t LIGHT_BYTES = MDL_LIGHT_BYTES;
constexpr uint64_t LIGHT_ANIM_HEAD_BYTES = MDL_LIGHT_ANIM_HEAD_BYTES;
// Flags, sort order, a four-byte track hash, pixel shader id and layer count: 1 + 1 + 4 + 1 + 1 =
// 8, the offsets ReadLayeredMtls reads.
constexpr uint64_t LAYERED_MTL_BYTES = 8;
// Flags, material file index, a four-byte hash, then one-byte counts of textures, constants and
// transforms: 1 + 1 + 4 + 3 = 9.
constexpr uint64_t BINARY_MTL_BYTES = 9;
constexpr uint64_t CLOTH_HEAD_BYTES = MDL_CLOTH_HEAD_BYTES;
constexpr uint64_t LIGHTNING_BYTES = MDL_LIGHTNING_BYTES;
constexpr uint64_t LIGHTNING_SOURCE_BYTES = MDL_LIGHTNING_SOURCE_BYTES;
constexpr uint64_t LIGHTNING_TARGET_BYTES = MDL_LIGHTNING_TARGET_BYTES;
// Material index and level flag in the first four bytes, then three index counts and five more
// words: 4 + 12 + 20 = 36.
constexpr uint64_t GEOSET_HEAD_BYTES = 36;
constexpr uint64_t STREAK_SYSTEM_BYTES = MDL_STREAK_SYSTEM_BYTES;
constexpr uint64_t STREAK_EMITTER_BYTES = MDL_STREAK_EMITTER_BYTES;
constexpr uint64_t CLOUD_BYTES = MDL_CLOUD_BYTES;
constexpr uint64_t EMITTER_BYTES = MDL_EMITTER_BYTES;
constexpr uint64_t OBSTACLE_BYTES = MDL_OBSTACLE_PLANE_BYTES + 4 + 4;  // plane, drag, type
constexpr uint64_t CYLINDER_BYTES = 16;
constexpr uint64_t ATTACH_POINT_BYTES = MDL_ATTACH_POINT_BYTES;
constexpr uint64_t BONE_BYTES = 16;
// Packed without padding: lineage byte, id, start and end times, two marker bytes, loop start,
// speed: 1 + 4 + 8 + 2 + 4 + 4 = 23. The records are therefore unaligned and must go through the
// MdlRead helpers.
constexpr uint64_t SEQUENCE_BYTES = 23;
constexpr uint64_t SOUND_EMITTER_BYTES = MDL_SOUND_EMITTER_BYTES;
constexpr uint64_t KEYED_SOUND_BYTES = MDL_KEYED_SOUND_BYTES;
constexpr uint64_t TEXTURE_ANIM_BYTES = 20;

// A bounded window over a chunk: Take hands out the next bytes only when
// they lie inside.
struct Cursor {
    uint8_t* base;
    uint32_t end;
    // Offset of the next unread byte. It stays at or below end, which is what lets Has subtract
    // without wrapping.
    uint32_t at = 0;

    // Compares in 64 bits, so a product of a file count and a record size is judged at its full
    // value and not cut to 32 bits first.
    bool Has(uint64_t bytes) const { return bytes <= (uint64_t)(end - at); }
    // A refused Take leaves the offset alone. Taking zero bytes succeeds even at the very end, so
    // callers can read null as an overrun and need no special case for empty arrays. With end 10
    // and at 8, Take(2) gives base + 8, a following Take(0) gives base + 10, and Take(1) gives
    // null.
    uint8_t* Take(uint64_t bytes) {
        if (!Has(bytes))
            return nullptr;
        uint8_t* p = base + at;
        at += (uint32_t)bytes;
        return p;
    }
};

// A key track's times: count 0, or at least 2 strictly ascending.
bool TimesValid(const uint8_t* times, uint32_t count) {
    // A single key has no interval to interpolate over and is refused. Zero keys pass, because the
    // loop below then has nothing to compare.
    if (count == 1)
        return false;
    // Equal neighbours fail as well as descending ones, so the difference between two adjacent
    // times is never zero.
    for (uint32_t i = 1; i < count; ++i)
        if (MdlReadI32(times + 4 * (i - 1)) >= MdlReadI32(times + 4 * i))
            return false;
    return true;
}

// Seconds of a file float to ticks, when it fits a tick count.
bool SecondsToTicks(float seconds, int32_t* ticks) {
    // Works in double so that the scaling does not add float rounding: 1.5 seconds gives 150000
    // ticks. The cast below drops the fraction toward zero.
    double t = (double)seconds * 100000.0;
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. Casting an out-of-range value to int32_t would be undefined.
    if (!(t > -2147483648.0 && t < 2147483648.0))
        return false;
    *ticks = (int32_t)t;
    return true;
}

// Takes a key track of `count` times and values of `valueBytes`; null when
// it runs past the chunk or its times are not a track.
uint8_t* TakeTrack(Cursor& c, uint32_t count, uint64_t valueBytes) {
    // Times and values are taken in one step: the result points at the times and the values start
    // 4 * count bytes later. Three keys of 12-byte values take 3 * 16 = 48 bytes, with the values
    // at offset 12. A count of zero gives a non-null pointer.
    uint8_t* p = c.Take((uint64_t)count * (4 + valueBytes));
    if (!p || !TimesValid(p, count))
        return nullptr;
    return p;
}

// Several tracks of {u32 hash, u32 n, n times, n values}.
bool ReadTracks(CModelFile* file, Cursor& c, uint32_t count, uint64_t valueBytes, MdlTrack** out) {
    // With no tracks the caller's pointer stays as it was. The callers store the track count only
    // after this returns true, so a count is not set for a table that failed halfway.
    if (!count)
        return true;
    auto* tracks = (MdlTrack*)file->Alloc((uint64_t)count * sizeof(MdlTrack));
    if (!tracks)
        return false;
    *out = tracks;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = c.Take(8);
        if (!head)
            return false;
        tracks[i].hash = MdlRead32(head);
        tracks[i].count = MdlRead32(head + 4);
        uint8_t* data = TakeTrack(c, tracks[i].count, valueBytes);
        if (!data)
            return false;
        // Times and values stay in the chunk; the table only points at them, so the chunk has to
        // outlive it.
        tracks[i].times = data;
        tracks[i].values = data + 4 * (size_t)tracks[i].count;
    }
    return true;
}

// Scratch record with which ReadClouds sorts the emitters by attach point while remembering which
// cloud each one came from.
struct SortEntry {
    uint8_t  attachPoint;
    uint8_t  cloud;
    uint8_t  ordinalInFile;
    uint32_t order;  // position in the file, keeps equal attach points in file order
    // Points into the chunk, not into the geometry's copy, because the copy is overwritten in
    // sorted order while these pointers are still being read.
    const uint8_t* emitter;
};

// Orders by attach point, then by file position. File positions are distinct, so no two entries
// compare equal and the result does not depend on qsort, which promises no order for equal
// elements.
int CompareEntries(const void* a, const void* b) {
    const SortEntry* x = (const SortEntry*)a;
    const SortEntry* y = (const SortEntry*)b;
    if (x->attachPoint != y->attachPoint)
        return x->attachPoint < y->attachPoint ? -1 : 1;
    return x->order < y->order ? -1 : x->order > y->order;
}

// Layered and graphics-file materials share one index range, layered first: with 3 layered
// materials, index 4 is the second graphics-file one. Both material sections must have been read
// before this is called.
bool MaterialIndexValid(const CModelGeom* geom, uint32_t index) { return index < geom->MaterialCount(); }

// Grows the transform count to cover one index: 7 makes it at least 8, and a lower index leaves it
// alone. A negative index means the effect transform, which sets the geometry flag and needs a
// count of at least 1. Callers check the range first.
void RaiseTransformCount(CModelGeom* geom, int32_t transform) {
    if (transform < 0) {
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_EFFECT_TRANSFORM;
        if (geom->m_transformCount < 1)
            geom->m_transformCount = 1;
    } else if ((uint32_t)transform + 1 > geom->m_transformCount) {
        geom->m_transformCount = (uint32_t)transform + 1;
    }
}

// -1 is the one negative value allowed; RaiseTransformCount takes it as the effect transform.
bool TransformIndexValid(int32_t transform) { return transform >= -1 && transform <= (int32_t)MDL_MAX_TRANSFORM_INDEX; }

// ---- geometry sections ----

uint32_t ReadLights(CModelGeom* geom, Cursor& c, uint32_t animCount) {
    // MdlGeomParse stores m_lightCount from the header before this call. The multiplication is
    // 64-bit because LIGHT_BYTES is.
    geom->m_lights = c.Take(geom->m_lightCount * LIGHT_BYTES);
    if (!geom->m_lights)
        return MDL_LOAD_LIGHTS;
    geom->m_lightAnimCount = animCount;
    if (!animCount)
        return MDL_LOAD_OK;
    geom->m_lightAnims = (const uint8_t**)geom->Alloc((uint64_t)animCount * sizeof(uint8_t*));
    if (!geom->m_lightAnims)
        return MDL_LOAD_LIGHTS;
    for (uint32_t i = 0; i < animCount; ++i) {
        uint8_t* head = c.Take(LIGHT_ANIM_HEAD_BYTES);
        if (!head)
            return MDL_LOAD_LIGHTS;
        // Word 0 names the light, counted from 1.
        uint32_t lightId = MdlRead32(head);
        // The id counts from 1, so 0 names nothing, and an id equal to the light count is the last
        // light.
        if (!lightId || lightId > geom->m_lightCount)
            return MDL_LOAD_LIGHTS;
        // Only the head is stored. The four channels follow it directly in the chunk, each as its
        // times and then its values, so a reader steps through them using the four counts in the
        // head.
        geom->m_lightAnims[i] = head;
        // Bytes per value of the four channels, in file order: three for the first and four for
        // the others.
        static const uint64_t s_valueBytes[4] = {3, 4, 4, 4};
        for (int k = 0; k < 4; ++k) {
            uint32_t n = MdlRead32(head + 8 + 4 * k);
            uint8_t* times = c.Take((uint64_t)n * 4);
            if (!times || !c.Take((uint64_t)n * s_valueBytes[k]))
                return MDL_LOAD_LIGHTS;
            // File times are float seconds and are replaced by integer ticks in the chunk itself.
            // A buffer that has been through here must not be parsed a second time, since the
            // ticks would be read as floats.
            for (uint32_t t = 0; t < n; ++t) {
                int32_t ticks;
                if (!SecondsToTicks(MdlReadF32(times + 4 * t), &ticks))
                    return MDL_LOAD_LIGHTS;
                // Copied bytewise because the three-byte values of the first channel can leave the
                // later times unaligned.
                memcpy(times + 4 * t, &ticks, 4);
            }
            // Checked after the conversion because ascending seconds can fall on one tick:
            // 0.000001 and 0.000002 both become 0, and the track is then refused.
            if (!TimesValid(times, n))
                return MDL_LOAD_LIGHTS;
        }
    }
    return MDL_LOAD_OK;
}

// Unpacks the file's parallel layer arrays into one block. Each record owns the next shaderCount
// layers, so the layer ranges follow from the running total and are not stored in the file.
uint32_t ReadLayeredMtls(CModelGeom* geom, Cursor& c, uint32_t count, uint32_t stages, uint32_t variant) {
    MdlLayeredMtls& m = geom->m_layeredMtls;
    m.count = count;
    m.stageCount = stages;
    m.variant = variant;
    // The arrays are taken in file order and tested together below. No data is read through any of
    // these pointers before that test.
    const uint8_t* records = c.Take(count * LAYERED_MTL_BYTES);
    const uint8_t* texFlags = c.Take(stages * 2ull);
    const uint8_t* texArray = c.Take(stages);
    const uint8_t* hashes = c.Take(stages * 4ull);
    const uint8_t* texOps = c.Take(stages);
    const uint8_t* paths = c.Take(stages);
    // Variant 0 files have no blit array. The path array stands in only to give a non-null
    // pointer; its bytes are not used as blit slots, because the conversion below is passed 0 in
    // that case.
    const uint8_t* blits = variant ? c.Take(stages) : paths;
    if (!records || !texFlags || !texArray || !hashes || !texOps || !paths || !blits)
        return MDL_LOAD_MATERIALS;
    // Only a wholly empty section ends here. Layers without any record go on and fail at the final
    // count, as no record claims them.
    if (!count && !stages)
        return MDL_LOAD_OK;
    // The records and the seven layer arrays in one block.
    uint8_t* block = (uint8_t*)geom->Alloc(MdlLayeredMtlsBytes(count, stages));
    if (!block)
        return MDL_LOAD_MATERIALS;
    MdlLayeredMtlsPlace(&m, block, count, stages);

    uint32_t stage = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + i * LAYERED_MTL_BYTES;
        MdlLayeredMtl& mtl = m.mtls[i];
        mtl.grFlags = MdlConvertMtlFlags(r[0], &mtl.options);
        // The top bit of the sort byte is dropped before the lookup, so 0x88 is looked up as 8.
        mtl.sortOrder = MdlConvertSortOrder(r[1] & 0x7F);
        mtl.animHash = MdlRead32(r + 2);
        mtl.pixelShaderId = r[6];
        mtl.shaderCount = r[7];
        mtl.firstStage = stage;
        // stage never exceeds stages, so the subtraction cannot wrap, and this test keeps the loop
        // below inside the layer arrays. The shader id MDL_PIXELSHADER_AMAT is not accepted in a
        // layered record.
        if (mtl.pixelShaderId == MDL_PIXELSHADER_AMAT || mtl.shaderCount > stages - stage)
            return MDL_LOAD_MATERIALS;
        for (uint32_t s = stage; s < stage + mtl.shaderCount; ++s) {
            uint32_t flags = MdlConvertTexFlags(MdlRead16(texFlags + 2 * s));
            m.texFlags[s] = flags;
            if (!MdlConvertTexArray((int8_t)texArray[s], &m.texArray[s]))
                return MDL_LOAD_MATERIALS;
            m.texTransformHash[s] = MdlRead32(hashes + 4 * s);
            m.texOp[s] = (uint8_t)MdlConvertTexOp(texOps[s]);
            m.texPathIndex[s] = paths[s];
            m.blitSlot[s] = (uint8_t)MdlConvertBlitSlot(variant ? blits[s] : 0, paths[s], variant);
            // The low seven bits index the texture paths; the top bit is a separate mark that
            // MdlConvertBlitSlot looks at. Layers with flag 0x200000 skip the check. The path list
            // must therefore be filled before the parse.
            if (!(flags & 0x200000) && (paths[s] & 0x7F) >= geom->m_texturePaths.count)
                return MDL_LOAD_MATERIALS;
            // One layer with either flag marks the whole material.
            if (flags & (0x20 | 0x40))
                mtl.options |= 0x1;
            if (m.texArray[s] < 0 && !(flags & 0x800)) {
                // Generated coordinates take the projection slot, never their own transform.
                if (m.texTransformHash[s])
                    return MDL_LOAD_MATERIALS;
                geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
            }
        }
        stage += mtl.shaderCount;
    }
    // Every layer has to belong to a record: records claiming 2 and 1 layers in a section of 4
    // stop at 3 and fail.
    return stage == stages ? MDL_LOAD_OK : MDL_LOAD_MATERIALS;
}

// Reads the materials that name a graphics material file. Constant names of varying length lie in
// the middle of the section, so the transform arrays can be located only after the names have been
// walked.
uint32_t ReadBinaryMtls(CModelGeom* geom, Cursor& c, uint32_t count, uint32_t textures, uint32_t consts,
                        uint32_t transforms, uint32_t variant) {
    MdlBinaryMtls& m = geom->m_binaryMtls;
    m.count = count;
    m.textureCount = textures;
    m.constCount = consts;
    m.texTransformCount = transforms;
    m.variant = variant;
    const uint8_t* records = c.Take(count * BINARY_MTL_BYTES);
    const uint8_t* texFlags = c.Take(textures * 2ull);
    const uint8_t* pathWords = c.Take(textures);
    const uint8_t* blits = variant ? c.Take(textures) : pathWords;
    const uint8_t* values = c.Take(consts * 4ull);
    const uint8_t* hashes = c.Take(consts * 4ull);
    if (!records || !texFlags || !pathWords || !blits || !values || !hashes)
        return MDL_LOAD_MATERIALS;
    // Textures, constants or transforms that no material could own are an error, while an entirely
    // empty section is fine.
    if (!count && (textures || consts || transforms))
        return MDL_LOAD_MATERIALS;
    if (!count)
        return MDL_LOAD_OK;
    // One allocation for four arrays. Its size and the pointer steps below must list the same
    // arrays, or the last one runs over the end.
    uint64_t bytes = count * sizeof(MdlBinaryMtl) + textures * sizeof(MdlBinaryTexture) +
                     consts * sizeof(MdlBinaryConst) + transforms * sizeof(MdlTexTransform);
    uint8_t* block = (uint8_t*)geom->Alloc(bytes);
    if (!block)
        return MDL_LOAD_MATERIALS;
    // The records with pointers first, so every array is aligned.
    m.consts = (MdlBinaryConst*)block;
    m.mtls = (MdlBinaryMtl*)(m.consts + consts);
    m.textures = (MdlBinaryTexture*)(m.mtls + count);
    m.texTransforms = (MdlTexTransform*)(m.textures + textures);

    for (uint32_t i = 0; i < consts; ++i) {
        MdlBinaryConst& k = m.consts[i];
        k.value = MdlRead32(values + 4 * i);
        k.animHash = MdlRead32(hashes + 4 * i);
        const uint8_t* name = c.base + c.at;
        // The search is bounded by the rest of the chunk, so a name without a terminator fails and
        // is not read past the end.
        const uint8_t* nul = (const uint8_t*)memchr(name, 0, c.end - c.at);
        if (!nul)
            return MDL_LOAD_MATERIALS;
        // Steps over the name and its terminator: a name of 5 characters moves the cursor by 6. It
        // cannot fail, as the terminator was found inside the chunk.
        c.Take((uint64_t)(nul - name) + 1);
        // Points into the chunk, which must stay in memory as long as the material's constants are
        // used.
        k.name = (const char*)name;
        k.shaderRegister = GrMatConstGetIndex(k.name);
    }
    const uint8_t* transformFlags = c.Take(transforms * 4ull);
    const uint8_t* transformHashes = c.Take(transforms * 4ull);
    if (!transformFlags || !transformHashes)
        return MDL_LOAD_MATERIALS;
    for (uint32_t i = 0; i < transforms; ++i) {
        m.texTransforms[i].flags = MdlRead32(transformFlags + 4 * i);
        m.texTransforms[i].hash = MdlRead32(transformHashes + 4 * i);
        // A transform without a hash has no animation to look up, so the geometry is flagged to
        // reserve an identity transform.
        if (!m.texTransforms[i].hash)
            geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    }
    for (uint32_t i = 0; i < textures; ++i) {
        MdlBinaryTexture& t = m.textures[i];
        t.texFlags = MdlConvertTexFlags(MdlRead16(texFlags + 2 * i));
        t.pathWord = pathWords[i];
        t.blitSlot = MdlConvertBlitSlot(variant ? blits[i] : 0, pathWords[i], variant);
        if (!(t.texFlags & 0x200000) && (pathWords[i] & 0x7F) >= geom->m_texturePaths.count)
            return MDL_LOAD_MATERIALS;
    }

    // Running totals that hand each material the next stretch of the shared arrays. Two materials
    // with 3 and 2 constants get the ranges 0 to 3 and 3 to 5, the end not included.
    uint64_t texture = 0, constant = 0, transform = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + i * BINARY_MTL_BYTES;
        MdlBinaryMtl& mtl = m.mtls[i];
        mtl.grFlags = MdlConvertMtlFlags(r[0], &mtl.options);
        // Set for every graphics-file material, whereas a layered one gets this bit only from its
        // layers' flags.
        mtl.options |= 0x1;
        mtl.fileIndex = r[1];
        mtl.animHash = MdlRead32(r + 2);
        mtl.textureCount = r[6];
        mtl.firstTexture = (uint32_t)texture;
        mtl.firstConst = (uint32_t)constant;
        mtl.endConst = (uint32_t)(constant + r[7]);
        mtl.texTransformCount = r[8];
        mtl.firstTexTransform = (uint32_t)transform;
        texture += r[6];
        constant += r[7];
        transform += r[8];
        if (mtl.fileIndex >= geom->m_materialPaths.count)
            return MDL_LOAD_MATERIALS;
    }
    // The totals only grow, so when the last one equals the array size, every range stored above
    // lies inside its array. Until this passes, the ranges must not be used.
    if (texture != textures || constant != consts || transform != transforms)
        return MDL_LOAD_MATERIALS;
    return MDL_LOAD_OK;
}

// An expanded cloth record: its size from its head, its indexes inside.
bool ClothValid(const CModelGeom* geom, const uint8_t* r, uint64_t available, uint32_t* bytes) {
    // The fixed head must be present before its counts can be read.
    if (available < CLOTH_HEAD_BYTES)
        return false;
    uint64_t groups = MdlRead32(r), tids = MdlRead32(r + 4);
    uint32_t material = MdlRead32(r + 8);
    uint8_t flags = r[12], rigidness = r[17], sets = r[19];
    uint64_t n = MdlRead16(r + 20), indexCount = MdlRead32(r + 22), k = MdlRead32(r + 26);
    uint64_t anchors = MdlRead32(r + 30), weights = MdlRead16(r + 34);
    uint64_t edges = MdlRead16(r + 36), reducedEdges = MdlRead16(r + 38), reduced = MdlRead16(r + 40);
    uint64_t reducedIndexCount = MdlRead32(r + 42);
    // k is compared with n first, so n - k is evaluated only when it cannot wrap. Weights cover
    // exactly the vertices after the first k, rigidness must be 1 to 31, and both index lists must
    // hold whole triangles.
    if (k > n || weights != n - k || reduced > n || sets > GR_FVF_MAX_TEXCOORDS || !rigidness || rigidness >= 32 ||
        !MaterialIndexValid(geom, material) || indexCount % 3 || reducedIndexCount % 3)
        return false;
    bool noReduced = flags & 0x02;
    // Flag 0x40 decides whether this array has one word for each of the n vertices or only for the
    // first k.
    uint64_t words = (flags & 0x40) ? n : k;
    // The vertices dropped by the reduced mesh, each with an 18-byte transition record. Flag 0x02
    // removes these records: with n 100 and reduced 60 there are 40, or none with the flag.
    uint64_t transitions = noReduced ? 0 : n - reduced;
    // 12 bytes and 8 more for each texture coordinate set: two sets make 28 bytes per vertex.
    uint64_t vertexBytes = 12 + 8ull * sets;
    // The terms are summed by element size, not in file order. The walk below gives the real
    // order, and both must change together when a section changes.
    uint64_t size = CLOTH_HEAD_BYTES + 4 * (groups + tids + words + weights) + n * vertexBytes +
                    2 * (indexCount + reducedIndexCount) + 8 * (edges + reducedEdges) + 36 * anchors +
                    18 * transitions;
    // From here on, each section walked below is known to lie inside the chunk, and the size fits
    // 32 bits because the available bytes do.
    if (size > available)
        return false;
    const uint8_t* p = r + CLOTH_HEAD_BYTES;
    // Group sizes must share out the transform ids exactly. The sum is 64-bit, so large sizes
    // cannot wrap round to a matching total.
    uint64_t groupSum = 0;
    for (uint64_t g = 0; g < groups; ++g)
        groupSum += MdlRead32(p + 4 * g);
    if (groupSum != tids)
        return false;
    // Skips the group sizes, transform ids, the word array and the vertices to reach the triangle
    // indexes.
    p += 4 * (groups + tids + words) + n * vertexBytes;
    for (uint64_t i = 0; i < indexCount; ++i)
        if (MdlRead16(p + 2 * i) >= n)
            return false;
    // Past the indexes come the anchors and the weights, and then the edges.
    p += 2 * indexCount + 36 * anchors + 4 * weights;
    for (uint64_t i = 0; i < 2 * edges; ++i)
        if (MdlRead16(p + 2 * i) >= n)
            return false;
    p += 8 * edges;
    // The reduced mesh uses only the first `reduced` vertices, so its edges and triangles are held
    // to that smaller bound and not to n.
    for (uint64_t i = 0; i < 2 * reducedEdges; ++i)
        if (MdlRead16(p + 2 * i) >= reduced)
            return false;
    p += 8 * reducedEdges;
    for (uint64_t i = 0; i < reducedIndexCount; ++i)
        if (MdlRead16(p + 2 * i) >= reduced)
            return false;
    // Each 18-byte transition is split over two arrays: 12 bytes each for all of them first, then
    // three vertex indexes of 2 bytes each. The indexes must name vertices that survive the
    // reduction.
    p += 2 * reducedIndexCount + 12 * transitions;
    for (uint64_t i = 0; i < 3 * transitions; ++i)
        if (MdlRead16(p + 2 * i) >= reduced)
            return false;
    *bytes = (uint32_t)size;
    return true;
}

// Cloth records vary in length, so each can be found only after the one before it has been
// measured. ClothValid returns that length and the cursor moves on by it.
uint32_t ReadCloths(CModelGeom* geom, Cursor& c) {
    const uint8_t* head = c.Take(8);
    if (!head)
        return MDL_LOAD_CLOTHS;
    // The count is the second word of the section head.
    uint32_t count = MdlRead32(head + 4);
    if (!count)
        return MDL_LOAD_OK;
    // Every record holds at least its head.
    if ((uint64_t)count * CLOTH_HEAD_BYTES > (uint64_t)(c.end - c.at))
        return MDL_LOAD_CLOTHS;
    geom->m_cloths = (MdlCloth*)geom->Alloc((uint64_t)count * sizeof(MdlCloth));
    if (!geom->m_cloths)
        return MDL_LOAD_CLOTHS;
    geom->m_clothCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t bytes;
        const uint8_t* record = c.base + c.at;
        if (!ClothValid(geom, record, c.end - c.at, &bytes))
            return MDL_LOAD_CLOTHS;
        // The record is not copied: the entry keeps its place in the chunk and its size.
        geom->m_cloths[i] = {record, bytes};
        // Cannot fail, since ClothValid has compared the size with the bytes left.
        c.Take(bytes);
    }
    return MDL_LOAD_OK;
}

uint32_t ReadLightnings(CModelGeom* geom, Cursor& c, uint32_t count) {
    uint8_t* systems = c.Take(count * LIGHTNING_BYTES);
    if (!systems)
        return MDL_LOAD_LIGHTNING;
    // Each system states how many sources and targets it owns. The file keeps them in two shared
    // arrays after the systems, so the totals are needed before those arrays can be taken.
    uint64_t sources = 0, targets = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* s = systems + i * LIGHTNING_BYTES;
        if (!MaterialIndexValid(geom, MdlRead32(s + 4)))
            return MDL_LOAD_LIGHTNING;
        sources += MdlRead32(s + 40);
        targets += MdlRead32(s + 44);
    }
    // A lightning section must have at least one source and one target. A count of zero systems
    // fails here too, since both totals stay at zero.
    if (!sources || !targets)
        return MDL_LOAD_LIGHTNING;
    uint8_t* sourceData = c.Take(sources * LIGHTNING_SOURCE_BYTES);
    uint8_t* targetData = c.Take(targets * LIGHTNING_TARGET_BYTES);
    if (!sourceData || !targetData)
        return MDL_LOAD_LIGHTNING;
    // Stored only after all checks, so a failed section leaves the geometry without lightning. The
    // totals fit 32 bits because their records fitted the chunk.
    geom->m_lightningSystemCount = count;
    geom->m_lightningSourceCount = (uint32_t)sources;
    geom->m_lightningTargetCount = (uint32_t)targets;
    geom->m_lightningSystems = systems;
    geom->m_lightningSources = sourceData;
    geom->m_lightningTargets = targetData;
    // Set whenever lightning is present, without looking at a transform index as streaks and
    // clouds do.
    geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_EFFECT_TRANSFORM;
    return MDL_LOAD_OK;
}

uint32_t ReadGeoset(CModelGeom* geom, Cursor& c, MdlGeoset* g) {
    const uint8_t* head = c.Take(GEOSET_HEAD_BYTES);
    if (!head)
        return MDL_LOAD_GEOSETS;
    g->materialIndex = MdlRead16(head);
    g->hideAtThirdLevel = head[2] & 1;
    for (int level = 0; level < 3; ++level)
        g->indexCount[level] = MdlRead32(head + 4 + 4 * level);
    g->vertexCount = MdlRead32(head + 16);
    g->mdlFvf = MdlRead32(head + 20);
    // The vertex size comes from the converted format, so the conversion must keep the layout of
    // the file's vertices byte for byte.
    g->grFvf = MdlFvfToGrFvf(g->mdlFvf);
    g->vertexBytes = GrFvfGetVertexSize(g->grFvf);
    g->groupCount = MdlRead32(head + 24);
    g->transformIdCount = MdlRead32(head + 28);
    g->seamCount = MdlRead32(head + 32);
    // With more than one group each vertex has to say which group it belongs to, so the format
    // needs the group field; a single group can do without it.
    if (!g->indexCount[0] || !g->vertexCount || !g->groupCount || !g->transformIdCount ||
        !(g->grFvf & GR_FVF_POSITION) || (g->groupCount > 1 && !(g->grFvf & GR_FVF_GROUP)) ||
        !MaterialIndexValid(geom, g->materialIndex))
        return MDL_LOAD_GEOSETS;
    // A level with as many indexes as the level before it has no data in the file and shares that
    // level's list. With counts 300, 300 and 90, level 1 reuses level 0 and level 2 reads 180
    // bytes.
    for (int level = 0; level < 3; ++level) {
        if (level && g->indexCount[level] == g->indexCount[level - 1]) {
            g->indices[level] = g->indices[level - 1];
            continue;
        }
        g->indices[level] = c.Take(2ull * g->indexCount[level]);
        if (!g->indices[level])
            return MDL_LOAD_GEOSETS;
        // Checked once per stored list; a shared list has already passed against the same vertex
        // count.
        for (uint32_t i = 0; i < g->indexCount[level]; ++i)
            if (MdlRead16(g->indices[level] + 2 * i) >= g->vertexCount)
                return MDL_LOAD_GEOSETS;
    }
    g->vertices = c.Take((uint64_t)g->vertexCount * g->vertexBytes);
    g->groupSizes = c.Take(4ull * g->groupCount);
    g->transformIds = c.Take(4ull * g->transformIdCount);
    g->seams = c.Take(12ull * g->seamCount);
    if (!g->vertices || !g->groupSizes || !g->transformIds || !g->seams)
        return MDL_LOAD_GEOSETS;
    // The group number sits inside each vertex at an offset that depends on the format. It indexes
    // the group sizes, so it must be below groupCount.
    if (g->grFvf & GR_FVF_GROUP) {
        uint32_t at = GrFvfGetOffset(g->grFvf, GR_FVF_GROUP);
        for (uint32_t v = 0; v < g->vertexCount; ++v)
            if (MdlRead32(g->vertices + (size_t)v * g->vertexBytes + at) >= g->groupCount)
                return MDL_LOAD_GEOSETS;
    }
    // Each group owns the next `size` transform ids. Group sizes 2, 1 and 3 need exactly 6 ids,
    // and an empty group is an error.
    uint64_t transforms = 0;
    for (uint32_t i = 0; i < g->groupCount; ++i) {
        uint32_t size = MdlRead32(g->groupSizes + 4 * i);
        if (!size)
            return MDL_LOAD_GEOSETS;
        transforms += size;
    }
    if (transforms != g->transformIdCount)
        return MDL_LOAD_GEOSETS;
    for (uint32_t i = 0; i < g->transformIdCount; ++i) {
        uint32_t id = MdlRead32(g->transformIds + 4 * i);
        // The bound comes before RaiseTransformCount, so the cast to a signed index keeps the
        // value and the count stays within the limit.
        if (id > MDL_MAX_TRANSFORM_INDEX)
            return MDL_LOAD_GEOSETS;
        RaiseTransformCount(geom, (int32_t)id);
    }
    // The first word of each 12-byte seam record names a vertex.
    for (uint32_t i = 0; i < g->seamCount; ++i)
        if (MdlRead32(g->seams + 12 * i) >= g->vertexCount)
            return MDL_LOAD_GEOSETS;
    return MDL_LOAD_OK;
}

// Walks the section twice: the first pass checks and measures, the second copies into one block
// and creates the graphics geosets.
uint32_t ReadCollisionLayers(CModelGeom* geom, Cursor& c, uint32_t count) {
    if (!count)
        return MDL_LOAD_OK;
    // Heads and sizes first, so the one block can be sized.
    uint32_t start = c.at;
    uint64_t bytes = (uint64_t)count * (sizeof(MdlCollisionLayer) + sizeof(HGrGeoset));
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = c.Take(8);
        if (!head)
            return MDL_LOAD_GEOSETS;
        uint64_t indices = MdlRead32(head), vertices = MdlRead32(head + 4);
        // A layer without indexes or vertices is an error. Both counts are 64-bit here, so the
        // byte total cannot wrap.
        if (!indices || !vertices || !c.Take(indices * 2 + vertices * 12))
            return MDL_LOAD_GEOSETS;
        // Index bytes are rounded up to a multiple of 4 so that the float positions after them
        // stay aligned: 3 indexes take 6 bytes and are given 8.
        bytes += (indices * 2 + 3) / 4 * 4 + vertices * 12;
    }
    uint8_t* block = (uint8_t*)geom->Alloc(bytes);
    if (!block)
        return MDL_LOAD_GEOSETS;
    // The block holds the handles, then the layer records, then the copied data, with the
    // strictest alignment first.
    geom->m_collisionGeosets = (HGrGeoset*)block;
    geom->m_collisionData = (MdlCollisionLayer*)(geom->m_collisionGeosets + count);
    uint8_t* copy = (uint8_t*)(geom->m_collisionData + count);
    // Back to the first layer. The second pass takes the same ranges as the first, so its Take
    // calls cannot return null.
    c.at = start;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = c.Take(8);
        MdlCollisionLayer& layer = geom->m_collisionData[i];
        layer.indexCount = MdlRead32(head);
        layer.vertexCount = MdlRead32(head + 4);
        const uint8_t* indices = c.Take(2ull * layer.indexCount);
        const uint8_t* positions = c.Take(12ull * layer.vertexCount);
        uint16_t* indexCopy = (uint16_t*)copy;
        memcpy(indexCopy, indices, 2ull * layer.indexCount);
        // Must round exactly as the measuring pass did, or the copies outgrow the block.
        copy += (2ull * layer.indexCount + 3) / 4 * 4;
        float* positionCopy = (float*)copy;
        memcpy(positionCopy, positions, 12ull * layer.vertexCount);
        copy += 12ull * layer.vertexCount;
        layer.indices = indexCopy;
        layer.positions = positionCopy;
        // Indexes are checked on the copy, before the graphics layer gets to see them.
        for (uint32_t k = 0; k < layer.indexCount; ++k)
            if (indexCopy[k] >= layer.vertexCount)
                return MDL_LOAD_GEOSETS;
        geom->m_collisionGeosets[i] =
            GrGeosetCreate(layer.vertexCount, GR_FVF_POSITION, positionCopy, layer.indexCount, indexCopy, 0);
        if (!geom->m_collisionGeosets[i])
            return MDL_LOAD_GEOSETS;
        // Raised one by one, so after a failure the count covers exactly the geosets that were
        // created.
        geom->m_collisionCount = i + 1;
    }
    return MDL_LOAD_OK;
}

uint32_t ReadStreaks(CModelGeom* geom, Cursor& c, uint32_t systems, uint32_t emitters) {
    uint8_t* systemData = c.Take(systems * STREAK_SYSTEM_BYTES);
    uint8_t* emitterData = c.Take(emitters * STREAK_EMITTER_BYTES);
    // Systems need emitters. The reverse case, emitters without systems, fails in the second loop,
    // where no index is below zero.
    if (!systemData || !emitterData || (systems && !emitters))
        return MDL_LOAD_STREAKS;
    for (uint32_t i = 0; i < systems; ++i) {
        const uint8_t* s = systemData + i * STREAK_SYSTEM_BYTES;
        int32_t transform = MdlReadI32(s + 8);
        if (!MaterialIndexValid(geom, MdlRead32(s + 4)) || !TransformIndexValid(transform))
            return MDL_LOAD_STREAKS;
        RaiseTransformCount(geom, transform);
    }
    for (uint32_t i = 0; i < emitters; ++i)
        if (MdlRead32(emitterData + i * STREAK_EMITTER_BYTES + 4) >= systems)
            return MDL_LOAD_STREAKS;
    // Both counts and pointers are set together once everything has passed.
    geom->m_streakSystemCount = systems;
    geom->m_streakSystems = systemData;
    geom->m_streakCount = emitters;
    geom->m_streaks = emitterData;
    return MDL_LOAD_OK;
}

uint32_t ReadVisLists(CModelGeom* geom, Cursor& c, uint32_t count) {
    if (!count)
        return MDL_LOAD_OK;
    if (count > MDL_MAX_VIS_TRACKS)
        return MDL_LOAD_VIS_LISTS;
    geom->m_visLists = (const uint8_t**)geom->Alloc((uint64_t)count * sizeof(uint8_t*));
    if (!geom->m_visLists)
        return MDL_LOAD_VIS_LISTS;
    geom->m_visListCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = c.Take(4);
        // Each list is a count word followed by pairs of type and index, 8 bytes a pair. A failed
        // count read gives null here, so the same test catches both cases.
        const uint8_t* pairs = head ? c.Take(8ull * MdlRead32(head)) : nullptr;
        if (!pairs)
            return MDL_LOAD_VIS_LISTS;
        geom->m_visLists[i] = head;
        for (uint32_t k = 0; k < MdlRead32(head); ++k) {
            uint32_t type = MdlRead32(pairs + 8 * k), index = MdlRead32(pairs + 8 * k + 4);
            bool ok;
            // Types 0 and 5 both index geosets. A type outside 0 to 5 fails the load.
            switch (type) {
            case 0:
            case 5: ok = index < geom->m_geoCount; break;
            case 1: ok = index < geom->m_lightCount; break;
            case 2: ok = index < geom->m_cloudCount; break;
            case 3: ok = true; break;  // attach slots: checked against the skeleton
            case 4: ok = index < geom->m_clothCount; break;
            default: ok = false; break;
            }
            if (!ok)
                return MDL_LOAD_VIS_LISTS;
        }
    }
    return MDL_LOAD_OK;
}

uint32_t ReadClouds(CModelGeom* geom, Cursor& c, uint32_t bytes, uint32_t clouds, uint32_t emitters,
                    uint32_t obstacles) {
    // A section size of zero must agree with the counts, otherwise the counts would describe
    // records that are not there.
    if (!bytes)
        return clouds || emitters || obstacles ? MDL_LOAD_CLOUDS : MDL_LOAD_OK;
    // The counts must account for the section to the byte. This equality also bounds the emitter
    // and obstacle counts by the 32-bit section size.
    uint64_t expected = clouds * CLOUD_BYTES + emitters * EMITTER_BYTES + obstacles * OBSTACLE_BYTES;
    // A cloud index and an ordinal within a cloud are bytes.
    if (!clouds || !emitters || clouds > 256 || expected != bytes)
        return MDL_LOAD_CLOUDS;
    const uint8_t* source = c.Take(bytes);
    if (!source)
        return MDL_LOAD_CLOUDS;
    // One block for the copy of the section, two bytes per emitter for its cloud and ordinal, up
    // to 7 bytes of alignment, and the sort entries. The entries are needed only during this call
    // but stay in the block.
    uint8_t* block = (uint8_t*)geom->Alloc(bytes + 2ull * emitters + 8 + emitters * sizeof(SortEntry));
    if (!block)
        return MDL_LOAD_CLOUDS;
    // The section is copied because the emitters are reordered and the obstacle types rewritten,
    // while the chunk must keep the unsorted emitters as the source of that reordering.
    memcpy(block, source, bytes);
    geom->m_sClouds = block;
    geom->m_cloudCount = clouds;
    geom->m_emitterCount = emitters;
    geom->m_obstacleCount = obstacles;
    geom->m_emitters = block + clouds * CLOUD_BYTES;
    geom->m_emitterCloud = block + bytes;
    geom->m_emitterOrdinal = geom->m_emitterCloud + emitters;
    // Rounds up to a multiple of 8, because the entries hold pointers and the byte arrays before
    // them can end anywhere.
    SortEntry* entries = (SortEntry*)(((uintptr_t)(geom->m_emitterOrdinal + emitters) + 7) & ~(uintptr_t)7);

    uint64_t emitterSum = 0, obstacleSum = 0;
    for (uint32_t i = 0; i < clouds; ++i) {
        const uint8_t* cloud = block + i * CLOUD_BYTES;
        int32_t transform = MdlReadI32(cloud + 4);
        float scale = MdlReadF32(cloud + 16);
        uint32_t cloudEmitters = MdlRead32(cloud + 80);
        // The negated comparison refuses a negative scale and NaN alike. More than 256 emitters in
        // one cloud would not fit the byte that holds the ordinal.
        if (!TransformIndexValid(transform) || !MaterialIndexValid(geom, MdlRead32(cloud + 8)) || !(scale >= 0) ||
            cloudEmitters > 256)
            return MDL_LOAD_CLOUDS;
        RaiseTransformCount(geom, transform);
        // The second condition keeps the writes inside the entry array when the clouds claim more
        // emitters than the section has; the mismatch itself is reported after the loop.
        for (uint32_t k = 0; k < cloudEmitters && emitterSum + k < emitters; ++k) {
            SortEntry& e = entries[emitterSum + k];
            e.emitter = source + clouds * CLOUD_BYTES + (emitterSum + k) * EMITTER_BYTES;
            e.attachPoint = e.emitter[16];
            e.cloud = (uint8_t)i;
            e.order = (uint32_t)(emitterSum + k);
        }
        emitterSum += cloudEmitters;
        obstacleSum += MdlRead32(cloud + 84);
    }
    // Each emitter and obstacle must belong to a cloud, and no cloud may claim more than there
    // are.
    if (emitterSum != emitters || obstacleSum != obstacles)
        return MDL_LOAD_CLOUDS;
    // MdlFilePairCheck walks the attach points upward and takes emitters from the front of the
    // array, so it depends on this order.
    qsort(entries, emitters, sizeof(SortEntry), CompareEntries);
    // Numbers the emitters of each cloud in sorted order, not in file order. If cloud 0 has attach
    // points 5 and 2 and cloud 1 has 2, the sorted points are 2, 2, 5, the clouds 0, 1, 0 and the
    // ordinals 0, 0, 1.
    uint32_t perCloud[256] = {};
    for (uint32_t i = 0; i < emitters; ++i) {
        memcpy(geom->m_emitters + i * EMITTER_BYTES, entries[i].emitter, EMITTER_BYTES);
        geom->m_emitterCloud[i] = entries[i].cloud;
        geom->m_emitterOrdinal[i] = (uint8_t)perCloud[entries[i].cloud]++;
    }
    // The obstacle types are an array of their own at the very end of the section, after the
    // planes and drags.
    uint8_t* types = block + bytes - 4ull * obstacles;
    for (uint32_t i = 0; i < obstacles; ++i) {
        uint32_t type = MdlConvertObstacleType(MdlRead32(types + 4 * i));
        memcpy(types + 4 * i, &type, 4);
    }
    // Materials used by clouds are marked, which changes them for other parts of the geometry that
    // use the same material.
    for (uint32_t i = 0; i < clouds; ++i) {
        uint32_t material = MdlRead32(block + i * CLOUD_BYTES + 8);
        if (material < geom->m_layeredMtls.count) {
            MdlLayeredMtl& m = geom->m_layeredMtls.mtls[material];
            m.options |= 8;
            // Of the converted sort orders only 0 and 11 are moved to 15; any other value is kept.
            if (m.sortOrder == 0 || m.sortOrder == 11)
                m.sortOrder = 15;
        } else {
            geom->m_binaryMtls.mtls[material - geom->m_layeredMtls.count].options |= 8;
        }
    }
    return MDL_LOAD_OK;
}

// ---- skeleton sections ----

uint32_t ReadCylinders(CModelSkel* skel, Cursor& c, uint32_t count) {
    const uint8_t* records = c.Take(count * CYLINDER_BYTES);
    // There are three slots, so more than three records cannot be right.
    if (!records || count > 3)
        return MDL_LOAD_CYLINDERS;
    bool have[3] = {};
    int last = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + i * CYLINDER_BYTES;
        uint32_t slot = MdlRead32(r);
        // Slots must come in ascending order, which also rules out the same slot twice.
        if (slot > 2 || (int)slot <= last)
            return MDL_LOAD_CYLINDERS;
        last = (int)slot;
        skel->m_cylinders[slot] = {MdlReadF32(r + 4), MdlReadF32(r + 8), MdlReadF32(r + 12)};
        have[slot] = true;
    }
    // Slots without a record take the cylinder of the first record: a single record for slot 2
    // also fills slots 0 and 1. With no records the cylinders keep the values they had.
    if (count) {
        MdlCylinder first = {MdlReadF32(records + 4), MdlReadF32(records + 8), MdlReadF32(records + 12)};
        for (int slot = 0; slot < 3; ++slot)
            if (!have[slot])
                skel->m_cylinders[slot] = first;
    }
    return MDL_LOAD_OK;
}

// Bone heads form one array; the key tracks follow for each bone in turn. A skeleton without bones
// is refused, and MdlSkelParse counts on that when it looks at bone 0.
uint32_t ReadBones(CModelSkel* skel, Cursor& c, uint32_t count) {
    if (!count)
        return MDL_LOAD_BONES;
    const uint8_t* records = c.Take(count * BONE_BYTES);
    if (!records)
        return MDL_LOAD_BONES;
    skel->m_geoAnims = (MdlBone*)skel->Alloc((uint64_t)count * sizeof(MdlBone));
    if (!skel->m_geoAnims)
        return MDL_LOAD_BONES;
    skel->m_geoAnimCount = count;
    uint64_t points = 0;
    uint32_t level = 0;
    for (uint32_t i = 0; i < count; ++i) {
        MdlBone& bone = skel->m_geoAnims[i];
        const uint8_t* r = records + i * BONE_BYTES;
        for (int k = 0; k < 3; ++k)
            bone.pivot[k] = MdlReadF32(r + 4 * k);
        bone.flags = MdlRead32(r + 12);
        // Sums the attach points the bones carry; the total may not exceed what the skeleton has,
        // so MdlSkelParse sets that count before this call.
        points += (bone.flags & MDLEXP_GEOANIMFLAG_POINTS_MASK) >> MDLEXP_GEOANIMFLAG_POINTS_SHIFT;
        // The levels the bones alone push: cloud emitters only add to them.
        uint32_t pop = bone.flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        if (level + 1 > MDL_MAX_BONE_DEPTH)
            return MDL_LOAD_BONES;
        // A push and the bone's pops: from level 2 with a pop of 1 the level stays 2. More pops
        // than levels stop at zero and do not fail, since the extra ones may belong to cloud
        // emitters, which only MdlFilePairCheck can count.
        level = level + 1 > pop ? level + 1 - pop : 0;

        // Three 16-bit key counts, for translation, rotation and scale.
        uint8_t* keys = c.Take(6);
        if (!keys)
            return MDL_LOAD_BONES;
        // Points at the counts; the three tracks follow them in the chunk in the same order, with
        // values of 12, 16 and 12 bytes.
        bone.keys = keys;
        uint32_t t = MdlRead16(keys), rot = MdlRead16(keys + 2), s = MdlRead16(keys + 4);
        if (!TakeTrack(c, t, 12) || !TakeTrack(c, rot, 16))
            return MDL_LOAD_BONES;
        const uint8_t* scales = TakeTrack(c, s, 12);
        if (!scales)
            return MDL_LOAD_BONES;
        // A scale of zero or below (or not a number) cannot be undone.
        for (uint32_t k = 0; k < 3 * s; ++k)
            if (!(MdlReadF32(scales + 4ull * s + 4 * k) > 0))
                return MDL_LOAD_BONES;
    }
    // Can be less: points that no bone carries are allowed.
    if (points > skel->m_attachPointCount)
        return MDL_LOAD_BONES;
    return MDL_LOAD_OK;
}

uint32_t ReadVisTracks(CModelSkel* skel, Cursor& c, uint32_t count) {
    if (!count)
        return MDL_LOAD_OK;
    if (count > MDL_MAX_VIS_TRACKS)
        return MDL_LOAD_VIS_TRACKS;
    skel->m_visTracks = (const uint8_t**)skel->Alloc((uint64_t)count * sizeof(uint8_t*));
    if (!skel->m_visTracks)
        return MDL_LOAD_VIS_TRACKS;
    skel->m_visTrackCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = c.Take(12);
        if (!head)
            return MDL_LOAD_VIS_TRACKS;
        // The key count is the second word of the 12-byte head. Only times follow, with no value
        // bytes after them.
        uint32_t n = MdlRead32(head + 4);
        const uint8_t* times = c.Take(4ull * n);
        if (!times || !TimesValid(times, n))
            return MDL_LOAD_VIS_TRACKS;
        skel->m_visTracks[i] = head;
    }
    return MDL_LOAD_OK;
}

uint32_t ReadMarkersAndSequences(CModelSkel* skel, Cursor& c, uint32_t markers, uint32_t sequences) {
    const uint8_t* times = c.Take(4ull * markers);
    const uint8_t* codes = c.Take(markers);
    if (!times || !codes)
        return MDL_LOAD_MARKERS;
    if (markers) {
        skel->m_markers = (MdlMarker*)skel->Alloc((uint64_t)markers * sizeof(MdlMarker));
        if (!skel->m_markers)
            return MDL_LOAD_MARKERS;
        skel->m_markerCount = markers;
        // Ticks become seconds: 150000 gives 1.5. Marker times are not checked for order here.
        for (uint32_t i = 0; i < markers; ++i)
            skel->m_markers[i] = {codes[i], (float)MdlReadI32(times + 4 * i) * 0.00001f};
    }
    // A skeleton has to have at least one sequence.
    if (!sequences)
        return MDL_LOAD_SEQUENCES;
    const uint8_t* records = c.Take(sequences * SEQUENCE_BYTES);
    if (!records)
        return MDL_LOAD_SEQUENCES;
    skel->m_sequences = (MdlSequence*)skel->Alloc((uint64_t)sequences * sizeof(MdlSequence));
    if (!skel->m_sequences)
        return MDL_LOAD_SEQUENCES;
    skel->m_seqCount = sequences;
    for (uint32_t i = 0; i < sequences; ++i) {
        const uint8_t* r = records + i * SEQUENCE_BYTES;
        MdlSequence& s = skel->m_sequences[i];
        s.lineageIndex = r[0];
        s.id = MdlRead32(r + 1);
        s.startTime = MdlReadI32(r + 5);
        s.endTime = MdlReadI32(r + 9);
        uint32_t first = r[13], end = r[14];
        s.loopStart = MdlReadI32(r + 15);
        s.speed = MdlReadF32(r + 19);
        // Subtracted in 64 bits, because two 32-bit times can lie further apart than an int32_t
        // can hold.
        int64_t length = (int64_t)s.endTime - s.startTime;
        // The lineage index may equal the lineage count, one past the last entry; that count must
        // be set before the parse. Ids must not descend, though equal ones may repeat. The loop
        // start lies inside the sequence, and a sequence of length 0 allows only a loop start of
        // 0.
        if (s.lineageIndex > skel->m_lineageCount || (i && s.id < skel->m_sequences[i - 1].id) || length < 0 ||
            first > end || end > markers || !isfinite(s.speed) || s.loopStart < 0 ||
            (length ? s.loopStart >= length : s.loopStart != 0))
            return MDL_LOAD_SEQUENCES;
        // The marker range excludes its end: first 2 and end 5 give three markers starting at
        // index 2. An empty range gets a null pointer, which also covers a skeleton without a
        // marker array.
        s.markerCount = end - first;
        s.markers = s.markerCount ? skel->m_markers + first : nullptr;
    }
    return MDL_LOAD_OK;
}

uint32_t ReadIndexLists(CModelSkel* skel, Cursor& c, uint32_t count) {
    if (!count)
        return MDL_LOAD_OK;
    skel->m_indexLists = (const uint8_t**)skel->Alloc((uint64_t)count * sizeof(uint8_t*));
    if (!skel->m_indexLists)
        return MDL_LOAD_INDEX_LISTS;
    skel->m_indexListCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        // The fourth word of the head is the number of 4-byte entries that follow. The stored
        // pointer is to the head, so the entries start 16 bytes in.
        const uint8_t* head = c.Take(16);
        if (!head || !c.Take(4ull * MdlRead32(head + 12)))
            return MDL_LOAD_INDEX_LISTS;
        skel->m_indexLists[i] = head;
    }
    return MDL_LOAD_OK;
}

uint32_t ReadSounds(CModelSkel* skel, Cursor& c, uint32_t emitters, uint32_t keyed) {
    const uint8_t* sequences = c.Take(4ull * emitters);
    const uint8_t* records = c.Take(emitters * SOUND_EMITTER_BYTES);
    const uint8_t* keyedRecords = c.Take(keyed * KEYED_SOUND_BYTES);
    if (!sequences || !records || !keyedRecords)
        return MDL_LOAD_SOUNDS;
    bool ambient = false;
    for (uint32_t i = 0; i < emitters; ++i) {
        // Ambient emitters (no sequence of their own) come last.
        bool isAmbient = MdlRead32(sequences + 4 * i) >= skel->m_seqCount;
        // Once an ambient emitter has been seen, no emitter tied to a sequence may follow. The
        // test needs the sequence count, so the sequences have to be read first.
        if ((ambient && !isAmbient) ||
            MdlRead32(records + i * SOUND_EMITTER_BYTES + 4) >= skel->m_soundPaths.count)
            return MDL_LOAD_SOUNDS;
        ambient = isAmbient;
    }
    for (uint32_t i = 0; i < keyed; ++i) {
        const uint8_t* r = keyedRecords + i * KEYED_SOUND_BYTES;
        // The third word must not descend from record to record, compared as unsigned; equal
        // values are fine. Record 0 has no predecessor, which is why i is tested first.
        if (MdlRead32(r) >= skel->m_soundPaths.count ||
            (i && MdlRead32(r + 8) < MdlRead32(r - KEYED_SOUND_BYTES + 8)))
            return MDL_LOAD_SOUNDS;
    }
    skel->m_soundEmitterCount = emitters;
    skel->m_keyedSoundCount = keyed;
    skel->m_soundSequences = sequences;
    skel->m_soundEmitters = records;
    skel->m_keyedSounds = keyedRecords;
    return MDL_LOAD_OK;
}

uint32_t ReadTextureAnims(CModelSkel* skel, Cursor& c, uint32_t count) {
    const uint8_t* records = c.Take(count * TEXTURE_ANIM_BYTES);
    if (!records)
        return MDL_LOAD_TEXTURE_ANIMS;
    if (!count)
        return MDL_LOAD_OK;
    skel->m_texAnims = (MdlTextureAnim*)skel->Alloc((uint64_t)count * sizeof(MdlTextureAnim));
    if (!skel->m_texAnims)
        return MDL_LOAD_TEXTURE_ANIMS;
    skel->m_texAnimCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        MdlTextureAnim& a = skel->m_texAnims[i];
        for (int k = 0; k < 4; ++k)
            a.words[k] = MdlRead32(records + i * TEXTURE_ANIM_BYTES + 4 * k);
        a.idHash = MdlRead32(records + i * TEXTURE_ANIM_BYTES + 16);
        // Two 16-bit key counts, followed by the two tracks they describe, both with 12-byte
        // values. The records themselves were all taken before the first track.
        const uint8_t* keys = c.Take(4);
        if (!keys || !TakeTrack(c, MdlRead16(keys), 12) || !TakeTrack(c, MdlRead16(keys + 2), 12))
            return MDL_LOAD_TEXTURE_ANIMS;
        a.keys = keys;
    }
    return MDL_LOAD_OK;
}

uint32_t ReadTimedAttachments(CModelSkel* skel, Cursor& c, uint32_t count) {
    const uint8_t* times = c.Take(4ull * count);
    const uint8_t* records = c.Take(8ull * count);
    if (!times || !records)
        return MDL_LOAD_TIMED_ATTACHMENTS;
    // The second word of each record indexes the attachment paths, so that list has to be filled
    // before the parse.
    for (uint32_t i = 0; i < count; ++i)
        if (MdlRead32(records + 8 * i + 4) >= skel->m_attachmentPaths.count)
            return MDL_LOAD_TIMED_ATTACHMENTS;
    skel->m_timedAttachCount = count;
    skel->m_timedAttachTimes = times;
    skel->m_timedAttachments = records;
    return MDL_LOAD_OK;
}

// Tells two failures apart: data too short for a version word or with another version gives the
// version code, while the right version in too few bytes gives the short-header code.
uint32_t CheckVersion(const uint8_t* data, uint32_t bytes, uint32_t headerBytes) {
    if (bytes < 4 || MdlRead32(data) != MDL_FILE_VERSION)
        return MDL_LOAD_VERSION;
    return bytes < headerBytes ? MDL_LOAD_SHORT_HEADER : MDL_LOAD_OK;
}

}  // namespace

// Parses into a freshly made geometry, since flags are only added and the transform count only
// rises. Its texture and material path lists must already be filled, as indexes are checked
// against their counts. The geometry keeps pointers into data, which must outlive it and is
// modified in place. After a failure the geometry is partly filled.
uint32_t MdlGeomParse(CModelGeom* geom, uint8_t* data, uint32_t bytes) {
    if (uint32_t code = CheckVersion(data, bytes, MDL_GEOMETRY_HEADER_BYTES))
        return code;
    Cursor c = {data, bytes};
    // Cannot fail, because CheckVersion has compared the size with the header.
    const uint8_t* h = c.Take(MDL_GEOMETRY_HEADER_BYTES);
    uint32_t sections = MdlRead32(h + 8);
    uint32_t layered = h[24], binary = h[25], binaryConsts = MdlRead16(h + 26), stages = h[28];
    uint32_t binaryTextures = h[29], binaryTransforms = MdlRead16(h + 30), variant = MdlRead32(h + 32);
    uint32_t exportFlags = MdlRead32(h + 36);
    // Stored before the sections are read, because ReadLights sizes its array from it.
    geom->m_lightCount = h[48];
    uint32_t streakSystems = h[49], streakEmitters = h[50];
    uint32_t cloudBytes = MdlRead32(h + 52), clouds = MdlRead32(h + 56), emitters = MdlRead32(h + 60);
    uint32_t obstacles = MdlRead32(h + 64), geosets = MdlRead32(h + 68), visLists = MdlRead32(h + 72);
    uint32_t collisionLayers = MdlRead16(h + 76), lightAnims = MdlRead16(h + 80), lightnings = MdlRead16(h + 82);

    // Counts first, before anything is allocated.
    if (layered > MDL_MAX_LAYERED_MTLS || stages > MDL_MAX_STAGES || variant > MDL_MAX_MTL_VARIANT)
        return MDL_LOAD_MATERIALS;
    if (geosets > MDL_MAX_GEOSETS)
        return MDL_LOAD_GEOSETS;

    // The readers share one cursor, so the order of these calls is the order of the sections in
    // the file. Materials must precede the cloths, lightnings and geosets, whose material indexes
    // are checked against them.
    if (uint32_t code = ReadLights(geom, c, lightAnims))
        return code;
    if (uint32_t code = ReadLayeredMtls(geom, c, layered, stages, variant))
        return code;
    if (uint32_t code = ReadBinaryMtls(geom, c, binary, binaryTextures, binaryConsts, binaryTransforms, variant))
        return code;
    // Optional section: without its bit nothing is taken from the chunk, not even the count.
    if (sections & 0x20)
        if (uint32_t code = ReadCloths(geom, c))
            return code;
    if (sections & 0x80)
        if (uint32_t code = ReadLightnings(geom, c, lightnings))
            return code;
    if (geosets) {
        geom->m_geosets = (MdlGeoset*)geom->Alloc((uint64_t)geosets * sizeof(MdlGeoset));
        // Three handles per geoset, kept in one array.
        geom->m_grGeosets = (HGrGeoset*)geom->Alloc(3ull * geosets * sizeof(HGrGeoset));
        if (!geom->m_geosets || !geom->m_grGeosets)
            return MDL_LOAD_GEOSETS;
        for (uint32_t i = 0; i < geosets; ++i) {
            if (uint32_t code = ReadGeoset(geom, c, &geom->m_geosets[i]))
                return code;
            // Counts only the geosets that parsed completely, so after a failure the geoset that
            // broke off is not included.
            geom->m_geoCount = i + 1;
        }
    }
    if (uint32_t code = ReadCollisionLayers(geom, c, collisionLayers))
        return code;
    if (uint32_t code = ReadStreaks(geom, c, streakSystems, streakEmitters))
        return code;
    if (uint32_t code = ReadVisLists(geom, c, visLists))
        return code;
    if (uint32_t code = ReadClouds(geom, c, cloudBytes, clouds, emitters, obstacles))
        return code;
    // Bytes left over mean that a count was misread or does not belong to this layout, so the load
    // fails even though each section passed.
    if (c.at != c.end)
        return MDL_LOAD_TRAILING;

    if (geom->m_cloudCount || geom->m_clothCount || geom->m_lightningSystemCount)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_EFFECTS;
    if (exportFlags & 0x1000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_EXPORT_0x1000;
    if (exportFlags & 0x10000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
    // Adds to the flags the material readers may already have set; none of these lines clears one.
    if (exportFlags & 0x8000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    geom->m_skeletonId = MdlRead32(h + 12);
    geom->m_visibilityId = MdlRead32(h + 16);
    geom->m_fileFlags = exportFlags;
    return MDL_LOAD_OK;
}

// Parses into a freshly made skeleton whose lineage count and sound and attachment path lists are
// already set. Later readers use counts stored by earlier ones, such as the sequence count in
// ReadSounds, so the calls depend on this order as well as on the file layout.
uint32_t MdlSkelParse(CModelSkel* skel, uint8_t* data, uint32_t bytes) {
    if (uint32_t code = CheckVersion(data, bytes, MDL_SKELETON_HEADER_BYTES))
        return code;
    Cursor c = {data, bytes};
    const uint8_t* h = c.Take(MDL_SKELETON_HEADER_BYTES);
    uint32_t headerFlags = MdlRead32(h + 8);
    uint32_t cylinders = MdlRead32(h + 20), sequences = MdlRead32(h + 24);
    uint32_t bones = MdlRead32(h + 44), points = MdlRead32(h + 52), visTracks = MdlRead32(h + 56);
    uint32_t markers = MdlRead16(h + 60), timedAttachments = MdlRead16(h + 62);
    uint32_t soundEmitters = MdlRead32(h + 64), keyedSounds = MdlRead32(h + 68), texAnims = MdlRead32(h + 72);
    uint32_t colorTracks = MdlRead16(h + 80), indexLists = MdlRead16(h + 82);
    uint32_t cloudScaleTracks = h[84], scalarTracks = h[85], byteTracks = h[86], vectorTracks = h[87];
    skel->m_skeletonId = MdlRead32(h + 12);
    skel->m_visibilityId = MdlRead32(h + 16);
    skel->m_attachFlags = MdlRead32(h + 28);
    // Kept in a local until the end, as a value that is not positive is replaced using cylinder 0.
    float distance = MdlReadF32(h + 32);
    skel->m_linkKey = MdlRead32(h + 36);
    skel->m_attachScale = MdlReadF32(h + 40);
    skel->m_animFlags = MdlRead32(h + 48);

    if (uint32_t code = ReadCylinders(skel, c, cylinders))
        return code;
    skel->m_attachPoints = c.Take(points * ATTACH_POINT_BYTES);
    if (!skel->m_attachPoints)
        return MDL_LOAD_ATTACH_POINTS;
    skel->m_attachPointCount = points;
    // The word at offset 20 may equal the track count, so a skeleton with 4 tracks accepts 0 to 4.
    for (uint32_t i = 0; i < points; ++i)
        if (MdlRead32(skel->m_attachPoints + i * ATTACH_POINT_BYTES + 20) > visTracks)
            return MDL_LOAD_ATTACH_POINTS;
    if (uint32_t code = ReadBones(skel, c, bones))
        return code;
    if (uint32_t code = ReadVisTracks(skel, c, visTracks))
        return code;
    if (uint32_t code = ReadMarkersAndSequences(skel, c, markers, sequences))
        return code;
    if (uint32_t code = ReadIndexLists(skel, c, indexLists))
        return code;
    if (uint32_t code = ReadSounds(skel, c, soundEmitters, keyedSounds))
        return code;
    if (uint32_t code = ReadTextureAnims(skel, c, texAnims))
        return code;
    // The track tables differ only in value size: 4 bytes for the first three, 1 for the byte
    // tracks and 16 for the vector tracks.
    if (!ReadTracks(skel, c, colorTracks, 4, &skel->m_colorTracks))
        return MDL_LOAD_COLOR_TRACKS;
    skel->m_colorTrackCount = colorTracks;
    if (!ReadTracks(skel, c, cloudScaleTracks, 4, &skel->m_cloudScaleTracks))
        return MDL_LOAD_CLOUDS;
    skel->m_cloudScaleTrackCount = cloudScaleTracks;
    if (!ReadTracks(skel, c, scalarTracks, 4, &skel->m_scalarTracks))
        return MDL_LOAD_SCALAR_TRACKS;
    skel->m_scalarTrackCount = scalarTracks;
    if (!ReadTracks(skel, c, byteTracks, 1, &skel->m_byteTracks))
        return MDL_LOAD_BYTE_TRACKS;
    skel->m_byteTrackCount = byteTracks;
    if (!ReadTracks(skel, c, vectorTracks, 16, &skel->m_vectorTracks))
        return MDL_LOAD_VECTOR_TRACKS;
    skel->m_vectorTrackCount = vectorTracks;
    if (uint32_t code = ReadTimedAttachments(skel, c, timedAttachments))
        return code;

    if (headerFlags & 0x1)
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    if (headerFlags & 0x6)
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
    skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_ANIMATED;
    // Bone 0 exists, since ReadBones refuses a skeleton without bones.
    const uint8_t* keys = skel->m_geoAnims[0].keys;
    bool noKeys = !MdlRead16(keys) && !MdlRead16(keys + 2) && !MdlRead16(keys + 4);
    // The skeleton counts as animated unless there is nothing to move: one sequence, one bone
    // without keys, no visibility, colour or texture tracks, and the top bit of the animation
    // flags clear. A new kind of movement has to be added to this test.
    if (skel->m_seqCount == 1 && !skel->m_visTrackCount && skel->m_geoAnimCount == 1 && noKeys &&
        (int32_t)skel->m_animFlags >= 0 && !skel->m_colorTrackCount && !skel->m_texAnimCount)
        skel->m_skeletonFlags &= ~MODEL_SKELETON_FLAG_ANIMATED;
    // Zero, negative and NaN all mean that the file gives no distance.
    if (!(distance > 0)) {
        const MdlCylinder& c0 = skel->m_cylinders[0];
        float base = 2 * c0.radius > c0.top ? 2 * c0.radius : c0.top;
        // Scales the larger of the cylinder's diameter and its top. A base of 600 gives about
        // 4073; 100 gives about 679, raised to 3000; 4000 gives about 27150, lowered to 16000.
        distance = base * 5.2083335f / 0.767327f;
        if (!(distance >= 3000))  // also for a cylinder that is not a number
            distance = 3000;
        if (distance > 16000)
            distance = 16000;
    }
    skel->m_impostorDistance = distance;
    return MDL_LOAD_OK;
}

// Runs after both files are parsed, for the indexes that lead from the geometry into the skeleton
// and for the depth of the bone walk, which depends on both.
uint32_t MdlFilePairCheck(const CModelGeom* geom, const CModelSkel* skel) {
    uint32_t points = skel->m_attachPointCount;
    // Byte 16 of an emitter record is its attach point, the same byte ReadClouds sorts by.
    for (uint32_t i = 0; i < geom->m_emitterCount; ++i)
        if (geom->m_emitters[i * EMITTER_BYTES + 16] >= points)
            return MDL_LOAD_MISMATCH;
    for (uint32_t i = 0; i < geom->m_lightningSourceCount; ++i)
        if (MdlRead32(geom->m_lightningSources + i * LIGHTNING_SOURCE_BYTES) >= points)
            return MDL_LOAD_MISMATCH;
    for (uint32_t i = 0; i < geom->m_lightningTargetCount; ++i)
        if (MdlRead32(geom->m_lightningTargets + i * LIGHTNING_TARGET_BYTES) >= points)
            return MDL_LOAD_MISMATCH;
    for (uint32_t i = 0; i < geom->m_visListCount; ++i) {
        const uint8_t* list = geom->m_visLists[i];
        // Pairs of type 3 name attach points and could not be checked while only the geometry was
        // known.
        for (uint32_t k = 0; k < MdlRead32(list); ++k)
            if (MdlRead32(list + 4 + 8 * k) == 3 && MdlRead32(list + 8 + 8 * k) >= points)
                return MDL_LOAD_MISMATCH;
    }

    // The bone walk as the animation runs it: a push and a climb of the pop
    // count per bone, one more level per cloud emitter of each action point
    // the bone carries; the final pop must bring it back to the start.
    uint32_t lights = 0, point = 0, emitter = 0;
    int64_t level = 0;
    for (uint32_t i = 0; i < skel->m_geoAnimCount; ++i) {
        uint32_t flags = skel->m_geoAnims[i].flags;
        uint32_t pop = flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        // Here the levels pushed by emitters are known, so popping more than there is becomes an
        // error and the level cannot turn negative.
        if (level + 1 > MDL_MAX_BONE_DEPTH || pop > level + 1)
            return MDL_LOAD_MISMATCH;
        level = level + 1 - pop;
        if (flags & MDLEXP_GEOANIMFLAG_LIGHT)
            ++lights;
        uint32_t carried = (flags & MDLEXP_GEOANIMFLAG_POINTS_MASK) >> MDLEXP_GEOANIMFLAG_POINTS_SHIFT;
        // Points are numbered in the order the bones carry them. The emitters are sorted by point,
        // so those of the current one are next in line. If a second bone carries point 0 with one
        // emitter and nothing pops, the level goes 1, 2, then 3, and the final pop has to be 3.
        for (uint32_t k = 0; k < carried; ++k, ++point)
            for (; emitter < geom->m_emitterCount && geom->m_emitters[emitter * EMITTER_BYTES + 16] == point;
                 ++emitter)
                ++level;
        if (level > MDL_MAX_BONE_DEPTH)
            return MDL_LOAD_MISMATCH;
    }
    uint32_t finalPop = skel->m_animFlags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
    // An emitter on a point that no bone carries stops the walk of the emitter array, so the index
    // falls short of the count here. The final pop must be above zero and bring the level back
    // exactly.
    if (lights > geom->m_lightCount || emitter != geom->m_emitterCount || !finalPop || finalPop != level)
        return MDL_LOAD_MISMATCH;
    return MDL_LOAD_OK;
}

// Reads a count followed by zero-terminated strings of 16-bit units. The result is either the
// whole list or an empty one, with no error code: a file that needs the strings fails later, when
// its indexes are checked against a count of 0.
static void MdlStringListRead(CModelFile* file, const void* data, uint32_t bytes, MdlStringList* list) {
    *list = MdlStringList();
    if (!data || bytes < 4)
        return;
    const uint8_t* p = (const uint8_t*)data;
    uint32_t count = MdlRead32(p);
    uint64_t textBytes = bytes - 4;
    // Every string takes at least its terminator.
    if (!count || (uint64_t)count * 2 > textBytes)
        return;
    // Measures first, so the copy takes exactly the bytes up to the last terminator. The strings
    // "ab" and "c" use 6 + 4 = 10 bytes; anything after them is ignored.
    uint64_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        for (;;) {
            if (used + 2 > textBytes)
                return;  // runs past the chunk: an empty list
            uint16_t unit = MdlRead16(p + 4 + used);
            used += 2;
            if (!unit)
                break;
        }
    }
    // The pointers and a copy of the text in one block. The copy is needed because the chunk is
    // unlocked once the list has been read.
    auto** block = (const wchar_t**)file->Alloc(count * sizeof(wchar_t*) + used);
    if (!block)
        return;
    wchar_t* text = (wchar_t*)(block + count);
    // Copies 16-bit units straight into wchar_t, which requires wchar_t to be two bytes, as on
    // Windows.
    memcpy(text, p + 4, used);
    for (uint32_t i = 0; i < count; ++i) {
        block[i] = text;
        text += StrLen(text) + 1;
    }
    list->count = count;
    list->strings = block;
}

void MdlStringListReadChunk(CModelFile* file, HRiff riff, uint32_t id, MdlStringList* list) {
    uint32_t bytes = 0;
    const void* data = RiffChunkLock(riff, id, &bytes);
    MdlStringListRead(file, data, bytes, list);
    // Only a chunk that was really locked is unlocked; a null pointer has already produced an
    // empty list.
    if (data)
        RiffChunkUnlock(riff, id);
}

// ---- conversion tables ----

uint32_t MdlConvertMtlFlags(uint8_t flags, uint32_t* options) {
    uint32_t gr = 0;
    if (flags & 0x2)
        gr |= 0x20000;
    if (flags & 0x4)
        gr |= 0x80000;
    // Both bits together add a third one: 0x2 gives 0x20000 and 0x4 gives 0x80000, but 0x6 gives
    // 0xE0000.
    if ((flags & 0x6) == 0x6)
        gr |= 0x40000;
    if (flags & 0x1)
        gr |= 0x80;
    if (flags & 0x8)
        gr |= 0x40;
    *options = (flags & 0x2) | ((flags & 0x10) ? 4 : 0) | ((flags & 0x20) ? 8 : 0);
    return gr;
}

uint32_t MdlConvertSortOrder(uint8_t sortOrder) {
    // Not one to one: 5, 6 and 7 all become 5, and 8 and 9 both become 11. Values past the table
    // become 0.
    static const uint8_t s_table[11] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
    return sortOrder < 11 ? s_table[sortOrder] : 0;
}

uint32_t MdlConvertTexOp(uint8_t texOp) {
    static const uint8_t s_table[13] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
    // An op past the table falls back to 0, the same result as for op 0.
    return texOp < 13 ? s_table[texOp] : 0;
}

uint32_t MdlConvertBlitSlot(uint8_t blitSlot, uint8_t texPathIndex, uint32_t variant) {
    if (!variant)
        return 6;
    // File slots count from 1 and 0 means none; the result counts from 0 with 6 for none. Only the
    // low five bits are looked up, and bit 0x20 is carried over: 0x23 becomes 2 with the bit,
    // 0x22.
    static const uint8_t s_table[7] = {6, 0, 1, 2, 3, 4, 5};
    uint32_t low = blitSlot & 0x1F;
    uint32_t slot = low < 7 ? s_table[low] : 6;
    // The last slot is valid only when the path byte has its top bit set; otherwise the layer is
    // treated as having no slot.
    if (slot == 5 && !(texPathIndex & 0x80))
        slot = 6;
    if (blitSlot & 0x20)
        slot |= 0x20;
    return slot;
}

uint32_t MdlConvertTexFlags(uint32_t texFlags) {
    static const struct {
        uint32_t from, to;
    } s_map[] = {
        {0x1, 0x1},       {0x2, 0x2},       {0x4, 0x8},       {0x8, 0x20},     {0x800, 0x10},   {0x1000, 0x40},
        {0x20, 0x40000},  {0x40, 0x800},    {0x80, 0x80},     {0x100, 0x100},  {0x200, 0x200},  {0x400, 0x400},
        {0x2000, 0x4000}, {0x4000, 0x8000}, {0x10, 0x200000}, {0x8000, 0x20000}, {0x10000, 0x80000},
    };
    uint32_t out = 0;
    for (const auto& m : s_map)
        if (texFlags & m.from)
            out |= m.to;
    // Contradicting pairs cancel; wrap modes need an address mode and back.
    if ((out & 0x3) == 0x3)
        out &= ~0x3u;
    if ((out & 0x28) == 0x28)
        out &= ~0x28u;
    if ((out & 0x50) == 0x50)
        out &= ~0x50u;
    // Runs after the pairs have cancelled, because a cancelled pair can leave the other group
    // without a partner. File flags 0xD map to 0x29; 0x28 cancels, leaving 0x1, which the next
    // test clears, so the result is 0. File flags 0x5 map to 0x9 and stay.
    if (!(out & 0x3))
        out &= ~0x78u;
    if (!(out & 0x78))
        out &= ~0x3u;
    return out;
}

uint32_t MdlConvertEmitterKind(uint32_t kind) {
    // Kinds 3 and 4 trade places, and a kind past the table becomes 4.
    static const uint8_t s_table[5] = {0, 1, 2, 4, 3};
    return kind < 5 ? s_table[kind] : 4;
}

uint32_t MdlConvertObstacleType(uint32_t type) { return type <= 3 ? type : 0; }

// Zero and above pass unchanged, as do -1 to -3, which ReadLayeredMtls treats as generated
// coordinates. Anything lower is refused and leaves the output untouched.
bool MdlConvertTexArray(int8_t texArray, int8_t* converted) {
    if (texArray < -3)
        return false;
    *converted = texArray;
    return true;
}
