// Instance creation, the build of an instance's graphics from the shared
// file records, its destruction, and the unused-record list with its expiry.
//
// The file records are outside data that the loader has checked; what the
// graphics core still refuses (a cloud, cloth, lightning or streak whose
// parameters it will not take) makes the instance fall back to the white
// body with a log line instead of an assertion.
#include "engine/model/mdlanim.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grmtlsrc.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdldebug.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlsound.h"

#include <math.h>
#include <string.h>

namespace {

// Turns shared geometry and skeleton records into the graphics objects of one model instance, and
// takes them apart again. Creation loads the two records, takes a reference on them and runs the
// build: names are bound to indices, components are made, materials are matched to them, and one
// graphics model is created from the lot. A refused component makes the build release what it has
// made and fall back. A rebuild needs the tear-down first, because the build asserts that no
// graphics model exists. The module state holds the live instance count, the sound calls and the
// stack of builds in progress; when the count reaches zero, the unused records go too, unless the
// cache is kept.
constexpr int32_t  PERMANENT_ATTACHMENT = 0x7FFFFFFF;
constexpr uint32_t NAME_CHARS = 260;
// Both the size of the name stack and the depth at which permanent attachments stop, so a nested
// build cannot run on past the names the stack can hold.
constexpr uint32_t MAX_ATTACHMENT_DEPTH = 8;

struct ModelState {
    uint32_t      live = 0;
    // Nonzero lets the unused records outlive the last instance. The instance destructor is where
    // it is read; ModelDestroy and ModelPurgeUnused pay no heed to it.
    int           keepCache = 0;
    // Kept beside the table so that a table full of null calls can be told from no table at all.
    bool          haveSound = false;
    MdlSoundCalls sound = {};
    // Files whose instances are being built, innermost last: a permanent
    // attachment naming one of them would build for ever.
    const wchar_t* building[MAX_ATTACHMENT_DEPTH] = {};
    uint32_t       buildDepth = 0;
};

// A static inside the function is constructed on first use, so the state does not depend on the
// order in which the program's globals are initialised.
ModelState& M() {
    static ModelState s_state;
    return s_state;
}

// The offset is in bytes, not floats, and need not be a multiple of four: the cloth header has
// words at offsets 22, 26, 30 and 42.
float ReadF(const uint8_t* p, uint32_t at) { return MdlReadF32(p + at); }
uint32_t ReadU(const uint8_t* p, uint32_t at) { return MdlRead32(p + at); }

// Unaligned file arrays copied out for the graphics core.
template <class T> const T* Aligned(TArray<T>* out, const uint8_t* data, uint64_t count) {
    // The pointer handed back lies in the caller's array and holds until that array is filled
    // again. Arrays whose pointers go into the same call must therefore be different ones. A count
    // of zero gives null, not an empty buffer.
    out->SetCount((unsigned)count);
    if (count)
        memcpy(out->Ptr(), data, (size_t)count * sizeof(T));
    return count ? out->Ptr() : nullptr;
}

// The loop takes the head again after each deletion, so it relies on IMdlFileDelete unlinking the
// record from the list.
void DeleteUnused() {
    TList<CModelFile>& unused = IMdlFileUnusedList();
    while (CModelFile* file = unused.Head())
        IMdlFileDelete(file);
}

// 1-based index of the skeleton's colour track with that hash, 0 when none.
uint32_t ColorTrack(const CModelSkel* skel, uint32_t hash) {
    // Hash 0 stands for no animation. Without the early return, a track whose own hash is 0 would
    // match it.
    if (!hash)
        return 0;
    for (uint32_t i = 0; i < skel->m_colorTrackCount; ++i)
        if (skel->m_colorTracks[i].hash == hash)
            return i + 1;
    return 0;
}

uint32_t TrackIndex(uint32_t count, const MdlTrack* tracks, uint32_t hash) {
    // The test for hash 0 sits in the loop condition, so a zero hash skips the search and gives 0,
    // the same answer as an unknown one.
    for (uint32_t i = 0; hash && i < count; ++i)
        if (tracks[i].hash == hash)
            return i + 1;
    return 0;
}

// Unlike the track lookups, the index returned here is 0-based. 0 is therefore both the first
// animation and the answer for a miss, and the found flag tells the two apart.
uint32_t TexAnimIndex(const CModelSkel* skel, uint32_t hash, bool* found) {
    for (uint32_t i = 0; hash && i < skel->m_texAnimCount; ++i)
        if (skel->m_texAnims[i].idHash == hash) {
            *found = true;
            return i;
        }
    *found = false;
    return 0;
}

// Names to indices, once per geometry: material animation tracks, layer
// and binary texture transforms, binary constant tracks.
void BindGeometry(CModelGeom* geom, CModelSkel* skel) {
    // The indices live in the shared geometry, so the skeleton of the first build decides them.
    // The guard is more than a saving: the pass sets bit 0x800 on projected stages, and a second
    // pass would take that bit for a generated set and leave the stage on slot 0 when its hash is
    // unknown.
    if (geom->m_bound)
        return;
    geom->m_bound = true;
    MdlLayeredMtls& l = geom->m_layeredMtls;
    MdlBinaryMtls& b = geom->m_binaryMtls;
    const bool identity = geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    // Texture slots run: the file's animations, then the identity slot if reserved, then the
    // projection slot. With 3 animations, projection is slot 4 when identity is reserved and slot
    // 3 when it is not. SetTextureSlots fills the slots by the same rule, so the two must change
    // together.
    const uint32_t projectionSlot = skel->m_texAnimCount + (identity ? 1 : 0);
    for (uint32_t i = 0; i < l.count; ++i)
        l.mtls[i].trackIndex = ColorTrack(skel, l.mtls[i].animHash);
    for (uint32_t i = 0; i < b.count; ++i)
        b.mtls[i].trackIndex = ColorTrack(skel, b.mtls[i].animHash);
    for (uint32_t s = 0; s < l.stageCount; ++s) {
        bool found;
        l.texTransform[s] = TexAnimIndex(skel, l.texTransformHash[s], &found);
        // A stage with a texture array keeps the slot just looked up, which is 0 when its hash was
        // not found.
        if (l.texArray[s] >= 0)
            continue;
        if (l.texFlags[s] & 0x800) {
            // A generated set with its own animation marks that animation.
            if (found)
                skel->m_texAnims[l.texTransform[s]].words[3] |= 0x20000000;
        } else {
            // The looked-up slot is overwritten here, whatever the hash said. Setting the flag
            // records that the stage's coordinates are generated.
            l.texTransform[s] = projectionSlot;
            l.texFlags[s] |= 0x800;
        }
    }
    for (uint32_t i = 0; i < b.constCount; ++i) {
        MdlBinaryConst& k = b.consts[i];
        // Two bits of the value choose the table to search: 0 vector, 2 scalar, 4 colour, 6 byte.
        // The stored index is 1-based, so 0 means that the constant has no track.
        switch (k.value & 0x6) {
        case 0: k.trackIndex = TrackIndex(skel->m_vectorTrackCount, skel->m_vectorTracks, k.animHash); break;
        case 4: k.trackIndex = TrackIndex(skel->m_colorTrackCount, skel->m_colorTracks, k.animHash); break;
        case 2: k.trackIndex = TrackIndex(skel->m_scalarTrackCount, skel->m_scalarTracks, k.animHash); break;
        default: k.trackIndex = TrackIndex(skel->m_byteTrackCount, skel->m_byteTracks, k.animHash); break;
        }
    }
    for (uint32_t i = 0; i < b.texTransformCount; ++i) {
        MdlTexTransform& t = b.texTransforms[i];
        bool found;
        // A hash takes precedence over the flag, and an unknown hash ends on slot 0 because the
        // found result is not used. With no hash, bit 0 picks the projection slot, and otherwise
        // the slot right after the file's animations is taken.
        if (t.hash)
            t.slot = TexAnimIndex(skel, t.hash, &found);
        else if (t.flags & 1)
            t.slot = projectionSlot;
        else
            t.slot = skel->m_texAnimCount;
    }
}

}  // namespace

// There is no range check: i must be below the file's count for that kind. The answer counts
// layered materials first and binary ones after them, as MaterialTrack reads it.
uint32_t IMdlPartMaterial(const CModelGeom* geom, MdlPartKind kind, uint32_t i) {
    switch (kind) {
    case MDL_PART_GEOSET: return geom->m_geosets[i].materialIndex;
    case MDL_PART_CLOUD: return ReadU(geom->m_sClouds + (uint64_t)i * MDL_CLOUD_BYTES, 8);
    case MDL_PART_CLOTH: return ReadU(geom->m_cloths[i].record, 8);
    case MDL_PART_LIGHTNING: return ReadU(geom->m_lightningSystems + (uint64_t)i * MDL_LIGHTNING_BYTES, 4);
    case MDL_PART_STREAK: return ReadU(geom->m_streakSystems + (uint64_t)i * MDL_STREAK_SYSTEM_BYTES, 4);
    }
    return 0;
}

// The handle is lent, with no reference added, so the caller must not close it. Geosets give null
// because they belong to the shared geometry, and so does an index past what has been built.
HandleRecord* IMdlPartHandle(const CIModel* inst, MdlPartKind kind, uint32_t i) {
    switch (kind) {
    case MDL_PART_CLOUD: return i < inst->m_clouds.Count() ? inst->m_clouds[i].cloud : nullptr;
    case MDL_PART_CLOTH: return i < inst->m_iCloths.Count() ? inst->m_iCloths[i] : nullptr;
    case MDL_PART_LIGHTNING: return i < inst->m_iLightnings.Count() ? inst->m_iLightnings[i] : nullptr;
    case MDL_PART_STREAK: return i < inst->m_streaks.Count() ? inst->m_streaks[i] : nullptr;
    default: return nullptr;
    }
}

// Fills one array with three levels of detail, level after level: with 4 geosets, geoset 1 at
// level 2 is entry 2 * 4 + 1 = 9. The handles belong to the geometry record and serve later
// instances as well.
bool IMdlBuildGeosets(CModelGeom* geom) {
    if (!geom->m_geoCount)
        return true;
    // The loader keeps room for the handles; the first instance fills it.
    HGrGeoset* sets = geom->m_grGeosets;
    if (!sets)
        return false;
    // The first entry marks the whole array as done. That works because a failed pass sets all
    // entries back to null, so that the next instance tries again.
    if (sets[0])
        return true;
    TArray<uint16_t> indices;
    TArray<uint32_t> groups, ids;
    TArray<uint8_t> vertices;
    bool ok = true;
    for (uint32_t i = 0; i < geom->m_geoCount && ok; ++i) {
        const MdlGeoset& g = geom->m_geosets[i];
        // Vertices without a position cannot be drawn, and more than one transform group needs the
        // group number in the vertex format to tell which group a vertex follows.
        if ((g.groupCount > 1 && !(g.grFvf & GR_FVF_GROUP)) || !(g.grFvf & GR_FVF_POSITION)) {
            ok = false;
            break;
        }
        const uint32_t n = geom->m_geoCount;
        // Four separate buffers are used because their pointers must be valid together during the
        // call.
        sets[i] = GrGeosetCreateEx(g.vertexCount, g.grFvf, Aligned(&vertices, g.vertices, (uint64_t)g.vertexCount * g.vertexBytes),
                                   g.indexCount[0], Aligned(&indices, g.indices[0], g.indexCount[0]), g.groupCount,
                                   Aligned(&groups, g.groupSizes, g.groupCount), g.transformIdCount,
                                   Aligned(&ids, g.transformIds, g.transformIdCount), 0);
        ok = sets[i] != nullptr;
        for (uint32_t level = 1; level < 3 && ok; ++level) {
            HGrGeoset above = sets[(level - 1) * n + i];
            HGrGeoset& here = sets[level * n + i];
            // An equal index count is taken to mean the same triangles, so the handle is shared.
            // With counts 300, 300 and 120, level 1 duplicates level 0 and level 2 is a copy of
            // level 1 with 120 indices of its own.
            if (g.indexCount[level] == g.indexCount[level - 1])
                here = (HGrGeoset)HandleDuplicate(above);
            else
                here = GrGeosetCopy(above, g.indexCount[level], Aligned(&indices, g.indices[level], g.indexCount[level]), 0);
            ok = here != nullptr;
        }
    }
    if (!ok) {
        // Entries the loop did not reach must still be null from the allocation, since the cleanup
        // runs over all three levels.
        for (uint32_t i = 0; i < 3 * geom->m_geoCount; ++i) {
            if (sets[i])
                HandleClose(sets[i]);
            sets[i] = nullptr;
        }
    }
    return ok;
}

namespace {

// The colour ramp of a component's material, when its material has a track.
bool MaterialTrack(const CModelGeom* geom, const CModelSkel* skel, uint32_t material, const MdlTrack** track) {
    uint32_t options = 0, index = 0;
    // Material numbers run through the layered materials and then the binary ones: with 3 layered
    // and 2 binary, material 4 is binary 1. The subtraction cannot wrap, because it is reached
    // when the number is at least the layered count. A number past both lists leaves options at 0
    // and gives false.
    if (material < geom->m_layeredMtls.count) {
        options = geom->m_layeredMtls.mtls[material].options;
        index = geom->m_layeredMtls.mtls[material].trackIndex;
    } else if (material - geom->m_layeredMtls.count < geom->m_binaryMtls.count) {
        options = geom->m_binaryMtls.mtls[material - geom->m_layeredMtls.count].options;
        index = geom->m_binaryMtls.mtls[material - geom->m_layeredMtls.count].trackIndex;
    }
    // The index was stored by BindGeometry, so that must have run first. It is checked against
    // this skeleton's count because the geometry is shared and bound just once.
    if (!(options & 1) || !index || index > skel->m_colorTrackCount)
        return false;
    *track = &skel->m_colorTracks[index - 1];
    return true;
}

// Track times (ticks) in seconds and RGBA colours as ARGB.
void ColorRamp(const MdlTrack& track, TArray<float>* times, TArray<uint32_t>* colors) {
    times->SetCount(track.count);
    colors->SetCount(track.count);
    // Times are stored at 100000 ticks a second, so 250000 becomes 2.5 seconds.
    for (uint32_t k = 0; k < track.count; ++k) {
        (*times)[k] = (float)MdlReadI32(track.times + 4 * k) / 100000.0f;
        // File order is red, green, blue, alpha: the bytes 10 20 30 FF (hex) become 0xFF102030.
        const uint8_t* c = track.values + 4 * k;
        (*colors)[k] = (uint32_t)c[3] << 24 | (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
    }
}

// A negative index means no transform of the file's own. It goes to the slot one past them, which
// SetTextureSlots sets to identity for models with the effect transform flag.
uint32_t TransformIndex(const CModelGeom* geom, int32_t index) {
    return index < 0 ? geom->m_transformCount : (uint32_t)index;
}

// Writes the log line and nothing more. Callers still have to return false so that Build releases
// the components and makes the plain body.
void Refused(const CIModel* inst, const char* what, uint32_t index) {
    wchar_t name[NAME_CHARS];
    IModelDisplayName(inst, name, NAME_CHARS);
    LogMsg(LOG_WARNING, L"Model %s: %S %u refused by the graphics core; drawn as a plain body", name, what, index);
}

// Cloud words past the scale: 6 drag, 7-9 force, 10-12 gravity, 13-14 the
// particle lifetime range, 15-19 the flipbook.  Emitter bytes: 0 period,
// 4-8 mass range, 20 kind, 24 shape range, 32 velocity, 44 inherited,
// 52 outward and 60 random speed ranges.
bool BuildClouds(CIModel* inst) {
    CModelGeom* geom = inst->m_geom;
    CModelSkel* skel = inst->m_skel;
    // The cloud block is one run of arrays without offsets: clouds, emitters, obstacle planes,
    // then a float of drag and a word of type per obstacle. A wrong size for one array would shift
    // the ones after it.
    const uint8_t* planes = geom->m_sClouds + (uint64_t)geom->m_cloudCount * MDL_CLOUD_BYTES +
                            (uint64_t)geom->m_emitterCount * MDL_EMITTER_BYTES;
    const uint8_t* drags = planes + (uint64_t)geom->m_obstacleCount * MDL_OBSTACLE_PLANE_BYTES;
    const uint8_t* types = drags + 4ull * geom->m_obstacleCount;
    // Clouds store how many obstacles they have but not where these begin, so the place is the sum
    // of the counts of the clouds before.
    uint32_t obstacle = 0;
    TArray<float> times;
    TArray<uint32_t> colors, obstacleTypes;
    TArray<float> values, obstacleDrags;
    for (uint32_t i = 0; i < geom->m_cloudCount; ++i) {
        const uint8_t* c = geom->m_sClouds + (uint64_t)i * MDL_CLOUD_BYTES;
        HGrCloud cloud = GrCloudCreate(TransformIndex(geom, MdlReadI32(c + 4)), ReadF(c, 16),
                                       {ReadF(c, 28), ReadF(c, 32), ReadF(c, 36)},
                                       {ReadF(c, 40), ReadF(c, 44), ReadF(c, 48)}, ReadF(c, 24),
                                       {ReadF(c, 52), ReadF(c, 56)}, 0, nullptr, ReadU(c, 0) & 3);
        if (!cloud) {
            Refused(inst, "cloud", i);
            return false;
        }
        // Stored before the later steps that can fail, so that ReleaseComponents finds and closes
        // it.
        inst->m_clouds.Add({1, cloud});
        if (uint32_t hash = ReadU(c, 12)) {
            // A hash that names no track costs the cloud its scale ramp and a warning, but does
            // not fail the build.
            uint32_t track = TrackIndex(skel->m_cloudScaleTrackCount, skel->m_cloudScaleTracks, hash);
            if (track) {
                const MdlTrack& t = skel->m_cloudScaleTracks[track - 1];
                times.SetCount(t.count);
                values.SetCount(t.count);
                for (uint32_t k = 0; k < t.count; ++k) {
                    times[k] = (float)MdlReadI32(t.times + 4 * k) / 100000.0f;
                    values[k] = MdlReadF32(t.values + 4 * k);
                }
                GrCloudSetScaleRamp(cloud, t.count, times.Ptr(), values.Ptr());
            } else {
                wchar_t name[NAME_CHARS];
                IModelDisplayName(inst, name, NAME_CHARS);
                LOG_AT(LOG_WARNING, L"%s: missing cloud scale anim", name);
            }
        }
        const uint32_t obstacles = ReadU(c, 84);
        // The sum is made in 64 bits so that a huge count cannot wrap round to a small number and
        // pass. A range that does not fit leaves the cloud without obstacles.
        if (obstacles && obstacle + (uint64_t)obstacles <= geom->m_obstacleCount) {
            TArray<float> planeCopy;
            const float(*p)[4] = (const float(*)[4])Aligned(&planeCopy, planes + 16ull * obstacle, 4ull * obstacles);
            GrCloudSetObstacles(cloud, obstacles, p, Aligned(&obstacleTypes, types + 4ull * obstacle, obstacles),
                                Aligned(&obstacleDrags, drags + 4ull * obstacle, obstacles));
        }
        // Moves on even when the range was skipped, since it counts places in the file and not
        // obstacles set.
        obstacle += obstacles;
        if (uint32_t across = ReadU(c, 60))
            GrCloudSetTextureFrames(cloud, across, ReadU(c, 64), ReadU(c, 68), ReadU(c, 72), ReadF(c, 76));
        const MdlTrack* track;
        if (MaterialTrack(geom, skel, ReadU(c, 8), &track)) {
            ColorRamp(*track, &times, &colors);
            GrCloudSetColorRamp(cloud, track->count, times.Ptr(), colors.Ptr());
        }
    }
    // Emitters in attach-point order; each must land at its ordinal, which
    // the surface binding names.
    for (uint32_t i = 0; i < geom->m_emitterCount; ++i) {
        const uint8_t* e = geom->m_emitters + (uint64_t)i * MDL_EMITTER_BYTES;
        const uint32_t owner = geom->m_emitterCloud[i];
        // An emitter whose cloud does not exist gets -1, so it goes through the same ordinal check
        // as one the graphics core refused.
        int index = owner < inst->m_clouds.Count()
                        ? GrCloudAddEmitter(inst->m_clouds[owner].cloud, MdlConvertEmitterKind(ReadU(e, 20)),
                                            ReadF(e, 0), {ReadF(e, 24), ReadF(e, 28)},
                                            {ReadF(e, 32), ReadF(e, 36), ReadF(e, 40)}, {ReadF(e, 44), ReadF(e, 48)},
                                            {ReadF(e, 52), ReadF(e, 56)}, {ReadF(e, 60), ReadF(e, 64)},
                                            {ReadF(e, 4), ReadF(e, 8)})
                        : -1;
        if (index != (int)geom->m_emitterOrdinal[i]) {
            Refused(inst, "cloud emitter", i);
            return false;
        }
    }
    return true;
}

// Walks one variable-length record with the cursor p: after the head come arrays whose sizes
// depend on the counts and flags in it. Parts needed later are remembered and stepped over, and an
// advance must not be left out, or the arrays after it are read from the wrong place. A false
// return can leave a cloth in the instance, which the caller's failure path releases.
bool BuildCloth(CIModel* inst, uint32_t index, uint32_t deviceCaps) {
    const uint8_t* r = inst->m_geom->m_cloths[index].record;
    const uint32_t groups = ReadU(r, 0), tids = ReadU(r, 4);
    const uint8_t flags = r[12], sets = r[19];
    const uint32_t n = MdlRead16(r + 20), indexCount = ReadU(r, 22), k = ReadU(r, 26), anchors = ReadU(r, 30);
    const uint32_t weights = MdlRead16(r + 34), edges = MdlRead16(r + 36), reducedEdges = MdlRead16(r + 38);
    const uint32_t reduced = MdlRead16(r + 40), reducedIndexCount = ReadU(r, 42);
    // Flag 0x40 changes the size of the array: one word for each vertex instead of k words.
    const uint32_t words = (flags & 0x40) ? n : k;
    // Vertices that the reduced level drops, each described by three weights and three source
    // indices. With 100 vertices and 60 in the reduced level there are 40, which take 480 bytes of
    // weights and 240 of sources.
    const uint32_t transitions = (flags & 0x02) ? 0 : n - reduced;

    const uint8_t* p = r + MDL_CLOTH_HEAD_BYTES;
    TArray<uint32_t> groupSizes, transformIds, vertexWords;
    TArray<float> vertices, weightCopy, rest, transitionWeights;
    TArray<uint16_t> indices, pairs;
    const uint32_t* g = Aligned(&groupSizes, p, groups);
    p += 4ull * groups;
    const uint32_t* t = Aligned(&transformIds, p, tids);
    p += 4ull * tids;
    const uint32_t* w = Aligned(&vertexWords, p, words);
    p += 4ull * words;
    // A vertex is three floats plus two for each set: with 2 sets and 10 vertices that is 70
    // floats, or 280 bytes.
    const uint64_t vertexFloats = (uint64_t)n * (3 + 2ull * sets);
    const float* v = Aligned(&vertices, p, vertexFloats);
    p += 4 * vertexFloats;
    const uint16_t* full = Aligned(&indices, p, indexCount);
    p += 2ull * indexCount;
    uint32_t clothFlags = 0;
    if (!(deviceCaps & 0x80))
        clothFlags |= GR_CLOTH_NORMALIZE;
    if (flags & 0x01)
        clothFlags |= GR_CLOTH_TWO_SIDED;
    if (flags & 0x40)
        clothFlags |= GR_CLOTH_SOFT_LOCK;
    HGrCloth cloth = GrClothCreate(sets, n, v, indexCount, full, k, w, groups, g, tids, t, clothFlags);
    if (!cloth)
        return false;
    // Added before the constraints so that a later failure still has it released. Cloth i of the
    // file stays entry i here, because a failure ends the build instead of skipping a cloth.
    inst->m_iCloths.Add(cloth);

    // Anchors and weights lie before the constraints in the file but are applied last, so their
    // places are kept for the end of the function.
    const uint8_t* anchorData = p;
    p += 36ull * anchors;
    const uint8_t* weightData = p;
    p += 4ull * weights;
    // The index pairs of the edges come first, 4 bytes an edge, and then their rest values,
    // another 4, which is why the cursor moves 8 bytes an edge. Both buffers are used again for
    // the reduced level.
    bool ok = GrClothSetConstraints(cloth, 0, edges, (const uint16_t(*)[2])Aligned(&pairs, p, 2ull * edges),
                                    Aligned(&rest, p + 4ull * edges, edges));
    p += 8ull * edges;
    // With flag 0x02 the record ends here as far as this walk goes: no reduced level is read.
    if (!(flags & 0x02) && ok) {
        const uint8_t* reducedPairs = p;
        p += 8ull * reducedEdges;
        TArray<uint16_t> reducedIndices, sources;
        const uint16_t* ri = Aligned(&reducedIndices, p, reducedIndexCount);
        p += 2ull * reducedIndexCount;
        const float* tw = Aligned(&transitionWeights, p, 3ull * transitions);
        p += 12ull * transitions;
        const uint16_t* ts = Aligned(&sources, p, 3ull * transitions);
        // The level has to be added before constraints can be set on level 1; the short circuit
        // skips them when adding fails.
        ok = GrClothAddLod(cloth, reduced, reducedIndexCount, ri, (const float(*)[3])tw, (const uint16_t(*)[3])ts) &&
             GrClothSetConstraints(cloth, 1, reducedEdges,
                                   (const uint16_t(*)[2])Aligned(&pairs, reducedPairs, 2ull * reducedEdges),
                                   Aligned(&rest, reducedPairs + 4ull * reducedEdges, reducedEdges));
    }
    for (uint32_t a = 0; a < anchors && ok; ++a) {
        const uint8_t* rec = anchorData + 36ull * a;
        // The second word of the record is passed before the first.
        ok = GrClothAddObstacle(cloth, ReadU(rec, 4), ReadU(rec, 0), {ReadF(rec, 8), ReadF(rec, 12), ReadF(rec, 16)},
                                {ReadF(rec, 20), ReadF(rec, 24), ReadF(rec, 28)}, ReadF(rec, 32));
    }
    // The weights go with flag 0x40, which also asked for the soft lock at creation. The cursor
    // has stepped over them whether or not the flag is set.
    if ((flags & 0x40) && weights && ok)
        ok = GrClothSetSoftLock(cloth, weights, Aligned(&weightCopy, weightData, weights));
    return ok;
}

bool BuildLightnings(CIModel* inst) {
    CModelGeom* geom = inst->m_geom;
    // Both cursors run on across the systems, since a system stores its number of sources and
    // targets but not where they begin.
    uint64_t source = 0, target = 0;
    TArray<float> times;
    TArray<uint32_t> colors;
    for (uint32_t i = 0; i < geom->m_lightningSystemCount; ++i) {
        const uint8_t* s = geom->m_lightningSystems + (uint64_t)i * MDL_LIGHTNING_BYTES;
        HGrLightning lightning =
            GrLightningCreate(geom->m_transformCount, {ReadF(s, 8), ReadF(s, 12)}, ReadF(s, 16), ReadU(s, 20),
                              ReadF(s, 24), ReadF(s, 28), ReadF(s, 32), ReadF(s, 36),
                              (ReadU(s, 0) & 4) ? (uint32_t)GR_LIGHTNING_RANDOM_PHASE : 0u);
        if (!lightning) {
            Refused(inst, "lightning", i);
            return false;
        }
        inst->m_iLightnings.Add(lightning);
        const uint32_t sources = ReadU(s, 40), targets = ReadU(s, 44);
        // Unlike cloud obstacles, a range that does not fit fails the build: with 10 sources in
        // the file and 8 used, a system asking for 3 more is refused.
        if (source + sources > geom->m_lightningSourceCount || target + targets > geom->m_lightningTargetCount) {
            Refused(inst, "lightning", i);
            return false;
        }
        for (uint32_t k = 0; k < sources; ++k, ++source) {
            const uint8_t* r = geom->m_lightningSources + source * MDL_LIGHTNING_SOURCE_BYTES;
            // Kinds above 2 are read as kind 0 instead of being refused.
            uint32_t kind = ReadU(r, 4);
            if (GrLightningAddSource(lightning, kind <= 2 ? kind : 0, ReadF(r, 8), {ReadF(r, 12), ReadF(r, 16)},
                                     {-100, 0, 0}, ReadU(r, 20)) < 0) {
                Refused(inst, "lightning source", (uint32_t)source);
                return false;
            }
        }
        for (uint32_t k = 0; k < targets; ++k, ++target) {
            const uint8_t* r = geom->m_lightningTargets + target * MDL_LIGHTNING_TARGET_BYTES;
            uint32_t kind = ReadU(r, 4);
            if (GrLightningAddTarget(lightning, kind <= 2 ? kind : 0, {ReadF(r, 8), ReadF(r, 12)}, {100, 0, 0}) < 0) {
                Refused(inst, "lightning target", (uint32_t)target);
                return false;
            }
        }
        const MdlTrack* track;
        if (MaterialTrack(geom, inst->m_skel, ReadU(s, 4), &track)) {
            ColorRamp(*track, &times, &colors);
            GrLightningSetColorRamp(lightning, track->count, times.Ptr(), colors.Ptr());
        }
    }
    return true;
}

bool BuildStreaks(CIModel* inst) {
    CModelGeom* geom = inst->m_geom;
    // The systems are made in a pass of their own because emitters name their system by index, in
    // no required order.
    for (uint32_t i = 0; i < geom->m_streakSystemCount; ++i) {
        const uint8_t* s = geom->m_streakSystems + (uint64_t)i * MDL_STREAK_SYSTEM_BYTES;
        HGrStreak streak = GrStreakCreate(TransformIndex(geom, MdlReadI32(s + 8)));
        if (!streak) {
            Refused(inst, "streak", i);
            return false;
        }
        inst->m_streaks.Add(streak);
    }
    inst->m_streakWords.SetCount(geom->m_streakCount * MDL_STREAK_EMITTER_WORDS);
    for (uint32_t i = 0; i < geom->m_streakCount; ++i) {
        const uint8_t* e = geom->m_streaks + (uint64_t)i * MDL_STREAK_EMITTER_BYTES;
        const uint32_t system = ReadU(e, 4);
        if (system >= inst->m_streaks.Count() ||
            GrStreakAddEmitter(inst->m_streaks[system], ReadF(e, 68), ReadF(e, 72), ReadF(e, 76), ReadU(e, 0) & 7) < 0) {
            Refused(inst, "streak emitter", i);
            return false;
        }
        uint32_t* words = &inst->m_streakWords[i * MDL_STREAK_EMITTER_WORDS];
        memset(words, 0, MDL_STREAK_EMITTER_WORDS * 4);
        // The first word of an emitter's group holds its 1-based colour track, 0 when it has none;
        // the rest start at zero.
        words[0] = ColorTrack(inst->m_skel, ReadU(e, 80));
    }
    return true;
}

// The per-instance components and their materials, in submodel order.
bool BuildComponents(CIModel* inst, TArray<HGrGeometry>* parts, TArray<HGrMaterial>* materials) {
    // Components are made before the materials are matched, since the walk over the parts looks up
    // their handles. Whatever was made before a failure stays in the instance for the caller to
    // release.
    CModelGeom* geom = inst->m_geom;
    if (!IMdlBuildGeosets(geom)) {
        Refused(inst, "geoset", 0);
        return false;
    }
    if (!BuildClouds(inst))
        return false;
    const uint32_t caps = GrDeviceGetMetric(nullptr, 19);
    for (uint32_t i = 0; i < geom->m_clothCount; ++i)
        if (!BuildCloth(inst, i, caps)) {
            Refused(inst, "cloth", i);
            return false;
        }
    if (!BuildLightnings(inst) || !BuildStreaks(inst))
        return false;

    IMdlInstanceMtlsBuild(&inst->m_mtls);
    const MdlMtlSet* set = inst->m_mtls.opaque;
    // The part is pushed even when its material is missing, so the last index names the culprit in
    // the log line below.
    auto add = [&](HandleRecord* part, uint32_t material) {
        HGrMaterial m = set && material < set->mtlCount ? set->mtls[material] : nullptr;
        parts->Add(part);
        materials->Add(m);
        return m != nullptr;
    };
    bool ok = set != nullptr;
    // The visitor has no way to stop the walk, so after a failure the remaining parts are passed
    // over by the test on ok. Geosets go in with their level 0 handle, the first stretch of the
    // array.
    IMdlEachPart(geom, [&](uint32_t, MdlPartKind kind, uint32_t i, uint32_t material) {
        if (ok)
            ok = add(kind == MDL_PART_GEOSET ? geom->m_grGeosets[i] : IMdlPartHandle(inst, kind, i), material);
    });
    if (!ok)
        Refused(inst, "material", materials->Count() - 1);
    return ok;
}

// Used by the failed build, the tear-down and the destructor. Pointers are set to null and arrays
// emptied after the release, so a second call finds nothing left to close.
void ReleaseComponents(CIModel* inst) {
    IMdlMtlSetRelease(inst->m_geom, inst->m_mtls.opaque);
    IMdlMtlSetRelease(inst->m_geom, inst->m_mtls.alpha);
    inst->m_mtls.opaque = inst->m_mtls.alpha = nullptr;
    for (HGrCloth c : inst->m_iCloths)
        HandleClose(c);
    for (MdlCloudEntry& c : inst->m_clouds)
        HandleClose(c.cloud);
    for (HGrLightning l : inst->m_iLightnings)
        HandleClose(l);
    for (HGrStreak s : inst->m_streaks)
        HandleClose(s);
    inst->m_iCloths.Free();
    inst->m_clouds.Free();
    inst->m_iLightnings.Free();
    inst->m_streaks.Free();
    inst->m_streakWords.Free();
}

// Clears the valid flag, which later keeps the instance from getting an impostor. The graphics
// model stays null when the white material cannot be made, so users of m_grModel must allow for
// that.
void BuildFallback(CIModel* inst) {
    inst->Flags() &= ~MDL_INST_VALID;
    HGrMaterial white = GrBuildColorMaterialDefault(0xFFFFFFFF);
    inst->m_grModel = white ? GrBuildCylinderModel(0, 0, 36, -72, 0, 4, white) : nullptr;
    if (white)
        HandleClose(white);
    inst->m_mtls.grModel = inst->m_grModel;
}

// Gives the reserved texture slots their matrices, in the order BindGeometry counted them. The set
// calls take no matrix argument, so the transform must be built on the stack first; push and pop
// keep the caller's own.
void SetTextureSlots(CIModel* inst) {
    const uint32_t flags = inst->m_geom->m_geometryFlags;
    uint32_t slot = inst->m_skel->m_texAnimCount;
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    if (flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrModelSetTextureTransform(inst->m_grModel, slot++);
    }
    if (flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, 0.5f, 0.5f, 0);
        // With the scale applied before the shift, coordinates from -1 to 1 land on 0 to 1 with
        // the vertical axis turned over: y = 1 gives 0 and y = -1 gives 1.
        GrTransformScale(GR_TRANSFORM_TEXTURE0, 0.5f, -0.5f, 1.0f);
        GrModelSetTextureTransform(inst->m_grModel, slot);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    if (flags & MODEL_GEOMETRY_FLAG_EFFECT_TRANSFORM) {
        // Slot 0 and the one past the file's transforms; a slot the model
        // does not have is left alone.
        const uint32_t slots = IGrModelFromHandle(inst->m_grModel)->m_combiner.m_worldToCombined.Count();
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        if (slots)
            GrModelSetTransform(inst->m_grModel, 0);
        // The same slot number that TransformIndex gives to clouds and streaks without a transform
        // of their own.
        if (inst->m_geom->m_transformCount < slots)
            GrModelSetTransform(inst->m_grModel, inst->m_geom->m_transformCount);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}

void CreateLights(CIModel* inst) {
    const CModelGeom* geom = inst->m_geom;
    for (uint32_t i = 0; i < geom->m_lightCount; ++i) {
        const uint8_t* l = geom->m_lights + (uint64_t)i * MDL_LIGHT_BYTES;
        const bool directional = MdlLightIsDirectional(l);
        HGrLight light = GrLightCreate(directional ? (uint32_t)GR_LIGHT_DIRECTIONAL : 1u, l[1], l[2], l[3], ReadF(l, 4));
        // A refused light is left out without failing the build, so a place in m_lights can be
        // lower than the light's index in the file.
        if (!light)
            continue;
        // File data: a range on a directional light means nothing.
        if (ReadF(l, 12) != 0 && !directional)
            GrLightSetRange(light, ReadF(l, 8), ReadF(l, 12));
        inst->m_lights.Add(light);
    }
}

// An emitter is ambient when its sequence number names no sequence: with 5 sequences, number 5 or
// above starts now and number 2 does not. The sounds are kept in the instance for the tear-down or
// the destructor to close.
void StartAmbientSounds(CIModel* inst) {
    const CModelSkel* skel = inst->m_skel;
    if (!IMdlSoundCalls() || (inst->Flags() & MDL_INST_NO_SOUND))
        return;
    for (uint32_t i = 0; i < skel->m_soundEmitterCount; ++i)
        if (MdlRead32(skel->m_soundSequences + 4ull * i) >= skel->m_seqCount)
            IMdlStartSound(inst, skel->m_soundEmitters + (uint64_t)i * MDL_SOUND_EMITTER_BYTES, MDL_SOUND_AMBIENT_FLAGS,
                           &inst->m_ambientSounds);
}

bool IsBuilding(const wchar_t* name) {
    for (uint32_t i = 0; i < M().buildDepth; ++i)
        if (!StrCmpI(M().building[i], name))
            return true;
    return false;
}

// A last timed attachment at the permanent time is made with the instance.
void CreatePermanentAttachment(CIModel* inst) {
    const CModelSkel* skel = inst->m_skel;
    const uint32_t count = skel->m_timedAttachCount;
    // Just the last entry is looked at: the permanent time is the largest signed 32-bit value, so
    // it comes last in a list sorted by time.
    if (!count || MdlReadI32(skel->m_timedAttachTimes + 4ull * (count - 1)) != PERMANENT_ATTACHMENT)
        return;
    const uint8_t* record = skel->m_timedAttachments + (uint64_t)(count - 1) * MDL_TIMED_ATTACH_BYTES;
    const uint32_t path = ReadU(record, 4);
    wchar_t resolved[NAME_CHARS], name[NAME_CHARS];
    if (ReadU(record, 0) || path >= skel->m_attachmentPaths.count ||
        !IMdlFileRelativePath(skel->m_name, skel->m_attachmentPaths.strings[path], resolved))
        return;
    // Making the child runs a whole build inside this one. If A attaches B and B attaches A, the
    // stack holds A and B when B asks for A, and the chain ends here. The depth limit stops chains
    // of different models.
    if (IsBuilding(resolved) || M().buildDepth >= MAX_ATTACHMENT_DEPTH) {
        IModelDisplayName(inst, name, NAME_CHARS);
        LogMsg(LOG_WARNING, L"Model %s: attachment '%s' contains the model itself; not made", name, resolved);
        return;
    }
    static const float s_origin[3] = {0, 0, 0};
    HModel child = ModelCreatePlain(resolved, s_origin);
    if (!child)
        return;
    CIModel* childInst = IModelFromHandle(child);
    // Without a link key the child is not linked, and closing its handle below drops it again.
    if (uint32_t key = childInst && childInst->m_skel ? childInst->m_skel->m_linkKey : 0) {
        ModelLinkInstance(inst, key, childInst, 0);
        // A plain pointer without a reference of its own. The link is what keeps the child alive
        // once the handle is closed, and the parent's destructor releases that reference.
        inst->m_permanentChild = childInst;
    }
    HandleClose(child);
}

void Build(CIModel* inst) {
    // A rebuild has to go through IMdlInstanceTearDown first, or the old graphics model would be
    // lost.
    ASSERT_TEXT(!inst->m_grModel, "!m_grModel");
    CModelGeom* geom = inst->m_geom;
    CModelSkel* skel = inst->m_skel;
    const bool drawable = geom->m_geoCount || geom->m_cloudCount || geom->m_clothCount ||
                          geom->m_lightningSystemCount || geom->m_streakSystemCount;
    // A model without sequences gets the plain body even when it has parts to draw; neither case
    // writes a log line.
    if (!drawable || !skel->m_seqCount) {
        BuildFallback(inst);
        return;
    }
    uint32_t& flags = inst->Flags();
    flags |= MDL_INST_VALID;
    if ((skel->m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED) || (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_EFFECTS) ||
        geom->m_lightCount || geom->m_lightAnimCount || geom->m_clothCount || geom->m_streakCount ||
        skel->m_texAnimCount)
        flags |= MDL_INST_ANIMATED;
    if (skel->m_colorTrackCount)
        flags |= MDL_INST_COLOR_ANIM | MDL_INST_ANIMATED;
    if (geom->m_binaryMtls.count)
        flags |= MDL_INST_PARAM_ANIM | MDL_INST_ANIMATED;
    // Must come before the components: the colour ramps of clouds and lightnings look up the track
    // indices stored here.
    BindGeometry(geom, skel);

    TArray<HGrGeometry> parts;
    TArray<HGrMaterial> materials;
    if (!BuildComponents(inst, &parts, &materials)) {
        ReleaseComponents(inst);
        // The plain body has nothing to animate, so the flags set above are taken back.
        flags &= ~(MDL_INST_ANIMATED | MDL_INST_COLOR_ANIM | MDL_INST_PARAM_ANIM);
        BuildFallback(inst);
        return;
    }
    TArray<uint32_t> colors;
    const uint32_t rgb = IMdlInstanceRgb(inst);
    // One colour for each part, with alpha in the top byte: alpha 0x80 and colour 0x102030 give
    // 0x80102030.
    for (unsigned i = 0; i < parts.Count(); ++i)
        colors.Add(inst->m_mtls.appliedAlpha << 24 | rgb);
    inst->m_grModel = GrModelCreate(parts.Count(), parts.Ptr(), materials.Ptr(), nullptr, colors.Ptr());
    inst->m_mtls.grModel = inst->m_grModel;
    if (!inst->m_grModel) {
        Refused(inst, "model", 0);
        ReleaseComponents(inst);
        BuildFallback(inst);
        return;
    }
    // The parts were given the materials of the opaque set, so an instance that is already below
    // full alpha has its materials refreshed at once.
    if (inst->m_mtls.appliedAlpha < 255)
        ModelRefreshMaterials(inst);
    inst->m_state = 1 | (flags & MDL_INST_TEXTURES_READY);
    const bool composited = !geom->m_name || !geom->m_name[0];
    // The top four bits tell a composite, whose geometry has no name, from a model file: file id
    // 0x1234 becomes 0xE0001234 or 0xF0001234.
    GrModelSetUserData(inst->m_grModel,
                       ExtractArchiveFileId(skel->m_name) | (composited ? 0xE0000000u : 0xF0000000u));
    SetTextureSlots(inst);
    CreateLights(inst);
    StartAmbientSounds(inst);
    // Matters for a rebuild: the tear-down unbound the emitters of linked children but left the
    // links, so they are bound to the new graphics here. On first creation the points have no
    // children yet.
    for (uint32_t a = 0; a < inst->m_attachCount; ++a)
        if (TArray<CIModel*>* children = inst->m_actionPoints[a].children)
            for (CIModel* child : *children)
                ModelBindParentEmitters(inst, child, true);
    CreatePermanentAttachment(inst);
    IMdlRebuildEffectModel(inst);
}

// The stack holds the pointer and not a copy, so the name must stay valid until the build returns.
// When the stack is full the build still runs, unrecorded, and the remembered flag keeps the pop
// matched to the push.
void BuildNamed(CIModel* inst, const wchar_t* fileName) {
    ModelState& m = M();
    const bool pushed = m.buildDepth < MAX_ATTACHMENT_DEPTH;
    if (pushed)
        m.building[m.buildDepth++] = fileName;
    Build(inst);
    if (pushed)
        --m.buildDepth;
}

}  // namespace

// The zero fill matters, since a null children pointer means that nothing is linked at the point.
// The instance owns the block and frees it in its destructor; a count of zero gives null.
MdlAttachState* IMdlAttachStatesNew(uint32_t count) {
    if (!count)
        return nullptr;
    MdlAttachState* states = MEM_NEW_ZERO(MdlAttachState, count);
    for (uint32_t a = 0; a < count; ++a) {
        MdlAttachState& s = states[a];
        s.position[0] = s.position[1] = s.position[2] = INFINITY;
        s.enabled = 1;
    }
    return states;
}

CIModel* IMdlInstanceCreate(const wchar_t* fileName, CModelGeom* geom, CModelSkel* skel, const float position[3],
                            uint32_t flags, const HGrTexture* blitTextures) {
    CIModel* inst = new CIModel(position, flags);
    // Balanced by the destructor, which uses the count to notice the last instance.
    ++M().live;
    ASSERT_TEXT(!inst->m_geom, "!m_geom");
    IMdlFileAddRef(geom);
    IMdlFileAddRef(skel);
    inst->m_geom = inst->m_mtls.geom = geom;
    inst->m_skel = skel;
    inst->m_mtls.texAnimCount = skel->m_texAnimCount;
    inst->m_attachCount = skel->m_attachPointCount;
    inst->m_actionPoints = IMdlAttachStatesNew(inst->m_attachCount);
    if (skel->m_seqCount)
        inst->m_play = {0, skel->m_sequences[0].startTime, &skel->m_sequences[0]};
    // The handles are duplicated, so the caller keeps and closes its own. They must be in place
    // before the build, which makes the materials.
    for (uint32_t i = 0; blitTextures && i < MODEL_NUM_TEX_BLITIDS; ++i)
        if (blitTextures[i])
            inst->m_mtls.blitTexs[i] = (HGrTexture)HandleDuplicate(blitTextures[i]);
    BuildNamed(inst, fileName);
    // Tested after the build, because the build decides whether the instance is valid.
    if (inst->Valid() && (skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) && !(flags & MDL_INST_NO_IMPOSTOR))
        inst->m_impostor = ImpostorCreate(geom, skel, inst->m_position, inst->m_forward, inst->m_up,
                                          MODEL_IMPOSTOR_ANGLES, flags & MDL_INST_IMPOSTOR_RENDER);
    return inst;
}

// Needs the tear-down first. The skeleton's name stands in for the file name in the check for
// attachments that contain the model itself.
void IMdlInstanceRebuild(CIModel* inst) { BuildNamed(inst, inst->m_skel->m_name); }

// Undoes what Build made while keeping the instance, its records and its links to other children.
// Emitters are unbound first, while the graphics on both sides still exist. The impostor, event
// sounds and blit textures are left alone.
void IMdlInstanceTearDown(CIModel* inst) {
    for (uint32_t a = 0; a < inst->m_attachCount; ++a)
        if (TArray<CIModel*>* children = inst->m_actionPoints[a].children)
            for (CIModel* child : *children)
                ModelBindParentEmitters(inst, child, false);
    // The permanent attachment is made again by the build; it may have been
    // unlinked (and gone) since, so it is only looked for, never followed.
    if (CIModel* permanent = inst->m_permanentChild) {
        inst->m_permanentChild = nullptr;
        for (uint32_t a = 0; a < inst->m_attachCount; ++a)
            if (TArray<CIModel*>* children = inst->m_actionPoints[a].children)
                for (CIModel* child : *children)
                    if (child == permanent) {
                        ModelUnlinkFromPoint(inst, a, child);
                        // Ends the outer loop as well. Both loops must stop, since unlinking may
                        // change the list being walked.
                        a = inst->m_attachCount;
                        break;
                    }
    }
    ReleaseComponents(inst);
    if (inst->m_grModel)
        HandleClose(inst->m_grModel);
    inst->m_grModel = inst->m_mtls.grModel = nullptr;
    for (HGrLight l : inst->m_lights)
        HandleClose(l);
    inst->m_lights.Free();
    for (MdlSound& s : inst->m_ambientSounds)
        HandleClose(s.sound);
    inst->m_ambientSounds.Free();
}

namespace {

CIModel* Create(const wchar_t* fileName, const float position[3], uint32_t flags, const HGrTexture* blitTextures) {
    // A null name is turned away here, before anything is loaded or counted.
    if (!ALWAYS_TEXT(fileName, "fileName"))
        return nullptr;
    CModelGeom* geom = nullptr;
    CModelSkel* skel = nullptr;
    HFile file = nullptr;
    IMdlFileLoad(fileName, &geom, &skel, &file);
    CIModel* inst = IMdlInstanceCreate(fileName, geom, skel, position, flags, blitTextures);
    // Closed after the instance has been made, so the file stays open throughout the build.
    if (file)
        HandleClose(file);
    return inst;
}

}  // namespace

CIModel::CIModel(const float position[3], uint32_t flags) : m_impostorDistance(INFINITY) {
    for (int k = 0; k < 3; ++k)
        m_position[k] = position ? position[k] : 0;
    m_mtls.flags = flags | MDL_INST_DIRTY | MDL_INST_ORIENTED;
}

// Order counts here: the material sets are released against the geometry, so the reference on the
// records is dropped near the end, and the check for the last instance comes after that.
CIModel::~CIModel() {
    ImpostorDestroy(m_impostor);
    m_impostor = 0;
    IMdlMtlSetRelease(m_geom, m_mtls.opaque);
    IMdlMtlSetRelease(m_geom, m_mtls.alpha);
    m_mtls.opaque = m_mtls.alpha = nullptr;
    for (HGrLight l : m_lights)
        HandleClose(l);
    for (HGrTexture& t : m_mtls.blitTexs) {
        HandleCloseSafe(t);
        t = nullptr;
    }
    for (MdlSound& s : m_eventSounds)
        HandleClose(s.sound);
    for (MdlSound& s : m_ambientSounds)
        HandleClose(s.sound);
    for (uint32_t a = m_attachCount; a-- > 0;) {
        TArray<CIModel*>* children = m_actionPoints[a].children;
        if (!children)
            continue;
        // Taken off the point before the children are released, so that code run by a child's
        // destruction does not find a list in the middle of being emptied.
        m_actionPoints[a].children = nullptr;
        for (CIModel* child : *children) {
            child->Flags() &= ~MDL_INST_LINKED;
            // Drops the reference held by the link; a child that someone else still holds lives
            // on, no longer marked as linked.
            child->Release();
        }
        delete children;
    }
    MemFree(m_actionPoints);
    ReleaseComponents(this);
    if (m_grModel)
        HandleClose(m_grModel);
    if (m_grEffectModel)
        HandleClose(m_grEffectModel);
    // A composite hands its records to IMdlCompositeFree in place of the two releases below.
    if (m_composite) {
        IMdlCompositeFree(this);
    } else {
        if (m_geom)
            IMdlFileRelease(m_geom);
        if (m_skel)
            IMdlFileRelease(m_skel);
    }
    ModelState& m = M();
    // The decrement comes first in the condition, so it happens whether or not the cache is kept.
    // Children destroyed above have already been counted off by then.
    if (!--m.live && !m.keepCache) {
        DeleteUnused();
        IMdlTexShutdown();
    }
}

// The pointer is borrowed from the handle, with no reference added. When the check fails and the
// assertion lets execution go on, the caller gets null.
CIModel* IModelFromHandle(HModel model) {
    // Another kind of handle asserts here, not in the handle table's check.
    const bool ok = model && model->accessKey == MODEL_ACCESS_KEY && model->object;
    ASSERT_TEXT(ok, "iModel");
    return ok ? static_cast<CIModel*>(model->object) : nullptr;
}

HModel IModelCreateHandle(CIModel* inst) { return (HModel)HandleCreate(inst, "HModel", MODEL_ACCESS_KEY); }

void IModelDisplayName(const CIModel* inst, wchar_t* out, unsigned chars) {
    FileNameInit(inst->m_skel ? inst->m_skel->m_name : nullptr, out, chars);
}

HModel ModelCreate(const wchar_t* fileName, const float position[3], uint32_t flags,
                   const HGrTexture blitTextures[MODEL_BLIT_SLOTS]) {
    CIModel* inst = Create(fileName, position, flags, blitTextures);
    return inst ? IModelCreateHandle(inst) : nullptr;
}

HModel ModelCreatePlain(const wchar_t* fileName, const float position[3]) {
    return ModelCreate(fileName, position, 0, nullptr);
}

HModel ModelCreateEmpty(const float position[3]) {
    // The records of the empty name, which no file ever fills.
    auto geom = static_cast<CModelGeom*>(IMdlFileFind(MDL_FILE_GEOMETRY, L""));
    // Looked up first so that empty models share one geometry record; a new one is made when none
    // is found.
    if (!geom)
        geom = IMdlGeomCreate(L"");
    auto skel = static_cast<CModelSkel*>(IMdlFileFind(MDL_FILE_SKELETON, L""));
    if (!skel)
        skel = IMdlSkelCreate(L"");
    return IModelCreateHandle(IMdlInstanceCreate(L"", geom, skel, position, 0, nullptr));
}

void ModelSetKeepCache(int keep) { M().keepCache = keep; }

void ModelPurgeUnused() {
    const uint32_t now = TimeGetMs();
    TList<CModelFile>& unused = IMdlFileUnusedList();
    while (CModelFile* file = unused.Head()) {
        // Stops at the first record not yet due, which relies on the list being in order of
        // expiry. The signed difference survives the wrap of the millisecond clock: with expiry
        // 0xFFFFFFF0 and now 0x10 it is 32, so the record is deleted. A record due this very
        // millisecond is kept.
        if ((int32_t)(now - file->m_expiry) <= 0)
            break;
        IMdlFileDelete(file);
    }
}

// Clears the unused records whatever ModelSetKeepCache was told. Preloads are flushed before the
// list is emptied, and the texture side is shut down last.
void ModelDestroy() {
    IMdlPreloadFlush();
    DeleteUnused();
    IMdlTexShutdown();
}

uint32_t ModelGetLiveCount() { return M().live; }

// The table is copied, so the caller's need not outlive the call. Null switches sound off for
// instances built later, but does not stop sounds already playing.
void ModelSetSoundCalls(const MdlSoundCalls* calls) {
    M().haveSound = calls != nullptr;
    M().sound = calls ? *calls : MdlSoundCalls{};
}

// Points at the module's own copy, so a later ModelSetSoundCalls changes what a kept pointer sees.
const MdlSoundCalls* IMdlSoundCalls() { return M().haveSound ? &M().sound : nullptr; }
