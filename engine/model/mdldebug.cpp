// Model debug views: display modes and the effect model.
#include "engine/model/mdldebug.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdleffect.h"

#include <math.h>
#include <string.h>

namespace {

// Half the side of the square each hull face starts as, before the other planes cut it down. It
// must exceed the size of a real hull, because a face that the other planes don't bound keeps
// these edges.
constexpr float    HULL_HALF_SIZE = 100000.0f;
// Distance from a clip plane within which a point counts as lying on it, so it is kept and yields
// no extra crossing point.
constexpr float    CLIP_EPSILON = 1e-8f;
constexpr float    WALL_HALF_HEIGHT = 100.0f, LOW_WALL_HEIGHT = 25.0f;
constexpr float    POINT_HALF_SIZE = 20.0f, STRIP_HALF_WIDTH = 10.0f, LOW_STRIP_HALF_WIDTH = 5.0f;
constexpr float    LIGHT_COLUMN_RADIUS = 100.0f, LIGHT_COLUMN_REACH = 5000.0f;
constexpr float    EMITTER_BOX_HALF = 5.0f, EMITTER_RADIUS = 1080.0f, EMITTER_COLUMN = 50.0f;
constexpr uint32_t LIGHT_COLOR = 0xA8FFFF00, EMITTER_BOX_COLOR = 0xA80000FF, EMITTER_COLUMN_COLOR = 0x7F00FF00;
constexpr uint32_t CYLINDER_COLOR = 0x80808080;
constexpr uint32_t EFFECT_USER_DATA = 0xD0000000;
constexpr uint32_t MAX_PARTS_COUNTED = 15;
constexpr uint32_t HULL_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;  // 0x105
constexpr uint32_t BONE_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE;    // 11

// The members must stay in this order and at this size: IMdlHullGeoset passes the array to
// GrGeosetCreate as raw HULL_FVF data, where position, normal and one texture coordinate pair make
// eight floats.
struct HullVertex {
    GrVec3 position, normal;
    float  u, v;
};
static_assert(sizeof(HullVertex) == 32, "the hull format");

GrVec3 Add(const GrVec3& a, const GrVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
GrVec3 Scale(const GrVec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Releases every geoset cached for the debug views, then the record itself. It runs through the
// g_mdlGeomDebugFree hook that IMdlGeomDebug installs. The per-geoset arrays store no length of
// their own, so m_geoCount must still be the value they were allocated with.
void FreeDebug(CModelGeom* geom) {
    MdlGeomDebug* d = geom->m_debug;
    if (!d)
        return;
    // The counter is signed because hullCount is -1 when a lookup found no hulls, and the loop
    // must then do nothing.
    for (int32_t i = 0; i < d->hullCount; ++i)
        HandleCloseSafe(d->hullGeosets[i]);
    MemFree(d->hullGeosets);
    MemFree(d->hullColors);
    for (HGrGeoset g : d->pathGeosets)
        HandleCloseSafe(g);
    for (HGrGeoset g : d->flatPathGeosets)
        HandleCloseSafe(g);
    for (uint32_t i = 0; i < geom->m_geoCount; ++i) {
        if (d->lineGeosets)
            HandleCloseSafe(d->lineGeosets[i]);
        if (d->boneCountGeosets)
            HandleCloseSafe(d->boneCountGeosets[i]);
    }
    MemFree(d->lineGeosets);
    MemFree(d->boneCountGeosets);
    delete d;
    geom->m_debug = nullptr;
}

// Gives null when no quad was collected. Parts::Add skips a null geometry, so an empty kind of
// path simply adds nothing to the model.
HGrGeoset MakeGeoset(const TArray<GrVec3>& points, const TArray<uint16_t>& indices) {
    if (!indices.Count())
        return nullptr;
    return GrGeosetCreate(points.Count(), GR_FVF_POSITION, points.Ptr(), indices.Count(), indices.Ptr(), 0);
}

// ---- path records ----

// Every segment of the records: one that starts on a single point or on
// the end of an outline, or has no record after it, is left out; after a
// segment into the end of an outline the walk passes that record.
template <class Segment, class Point>
void WalkPaths(const ModelPathRecord* r, uint32_t count, Segment segment, Point point) {
    for (uint32_t i = 0; i < count;) {
        // Tested first, so a record that carries both the point and the end flag is treated as a
        // point.
        if (r[i].flags & MODEL_FLAG_COLLISION_POINT) {
            point(r[i]);
            ++i;
            continue;
        }
        // The count test also guards the read of r[i + 1] below. An end record gets here only when
        // no segment led into it, for instance as the first record or right after a single point.
        if (i + 1 >= count || (r[i].flags & MODEL_FLAG_COLLISION_END)) {
            ++i;
            continue;
        }
        segment(r[i], r[i + 1]);
        // Stepping over the end record keeps separate outlines apart. For A, B, C(end), D, E(end)
        // the segments are A-B, B-C and D-E; a step of one from B would stop on C, and the end
        // test above would have to discard it.
        i += (r[i + 1].flags & MODEL_FLAG_COLLISION_END) ? 2 : 1;
    }
}

// Appends a quad (two triangles 0 1 2, 0 2 3 or 0 1 2, 1 2 3) of four corners.
void AddQuad(TArray<GrVec3>* points, TArray<uint16_t>* indices, const GrVec3 (&c)[4], bool strip) {
    // Indices are 16 bits wide, so a geoset holds at most 65536 points, or 16384 quads. A quad
    // past that is dropped whole, which leaves the earlier ones intact.
    if (points->Count() + 4 > 0x10000)
        return;
    const uint16_t base = (uint16_t)points->Count();
    for (const GrVec3& p : c)
        points->Add(p);
    // The fan order suits corners listed around the quad's edge; the strip order suits corners
    // listed in zigzag, two at one end and then two at the other. The wrong choice would make the
    // two triangles overlap.
    static const uint16_t s_fan[6] = {0, 1, 2, 0, 2, 3}, s_strip[6] = {0, 1, 2, 1, 2, 3};
    for (uint16_t k : strip ? s_strip : s_fan)
        indices->Add((uint16_t)(base + k));
}

// ---- the effect model's parts ----

struct Parts {
    // These three arrays run in parallel: entry i of each describes one submodel, and Add appends
    // to all of them or to none.
    TArray<HGrGeometry> geometries;
    TArray<HGrMaterial> materials;
    TArray<uint32_t>    colors;
    TArray<HandleRecord*> owned;  // closed once the model is made

    // A missing geometry or material drops the part, so callers can pass on the result of a
    // builder or a lookup without testing it.
    void Add(HandleRecord* geometry, HGrMaterial material, uint32_t color = 0xFFFFFFFF) {
        if (!geometry || !material)
            return;
        geometries.Add(geometry);
        materials.Add(material);
        colors.Add(color);
    }
    // Turns the collected parts into one model, or gives null when there are none. The handles in
    // owned are closed in both cases. Geosets cached on the geometry must not be put there, since
    // the debug record closes them itself.
    HGrModel Make() {
        ASSERT_TEXT(geometries.Count() == materials.Count(), "geosets.Count()==materials.Count()");
        ASSERT_TEXT(geometries.Count() == colors.Count(), "geosets.Count()==colors.Count()");
        HGrModel model = geometries.Count() ? GrModelCreate(geometries.Count(), geometries.Ptr(), materials.Ptr(),
                                                            nullptr, colors.Ptr())
                                            : nullptr;
        // This has to come after GrModelCreate, which is given these same handles.
        for (HandleRecord* h : owned)
            HandleCloseSafe(h);
        owned.Free();
        return model;
    }
};

// Adds one part per hull, reading the collision file only on the first request for this geometry.
// In hullCount, 0 means not tried yet, -1 means tried without finding a hull, and a positive value
// is the length of both cached arrays.
void AddHulls(CIModel* inst, Parts* parts, bool colored) {
    MdlGeomDebug* d = IMdlGeomDebug(inst->m_geom);
    if (!d->hullCount) {
        // Set before the attempt, so a model without hulls doesn't have its file opened again each
        // time the view is chosen.
        d->hullCount = -1;
        TArray<HGrGeoset> geosets;
        TArray<uint32_t> colors;
        if (uint32_t n = IMdlBuildHulls(inst->m_skel->m_name, &geosets, &colors)) {
            d->hullGeosets = MEM_NEW_ZERO(HGrGeoset, n);
            d->hullColors = MEM_NEW_ZERO(uint32_t, n);
            // The handles pass to the debug record here, and FreeDebug closes them later.
            memcpy(d->hullGeosets, geosets.Ptr(), n * sizeof(HGrGeoset));
            memcpy(d->hullColors, colors.Ptr(), n * sizeof(uint32_t));
            d->hullCount = (int32_t)n;
        }
    }
    for (int32_t i = 0; i < d->hullCount; ++i)
        parts->Add(d->hullGeosets[i], IMdlFlatWhiteMaterial(), colored ? d->hullColors[i] : 0xFFFFFFFF);
}

// Leaves the array empty when the model has no collision file; the geoset builders then produce
// only null entries.
void ReadPaths(CIModel* inst, TArray<ModelPathRecord>* paths) {
    if (HFile file = ModelOpenCollisionData(inst->m_skel->m_name, nullptr)) {
        ModelReadCollisionInfo(file, nullptr, nullptr, paths, nullptr);
        HandleClose(file);
    }
}

// Shows the geometry's own collision geosets in blue, walls of kind 0 in red and walls of other
// kinds in green. The walls are built once per geometry and shared by its instances.
void AddLayersAndWalls(CIModel* inst, Parts* parts) {
    CModelGeom* geom = inst->m_geom;
    MdlGeomDebug* d = IMdlGeomDebug(geom);
    if (!d->pathsBuilt) {
        // Set before the file is read, so a failed or empty read is not repeated.
        d->pathsBuilt = true;
        TArray<ModelPathRecord> paths;
        ReadPaths(inst, &paths);
        IMdlBuildPathGeosets(paths.Ptr(), paths.Count(), d->pathGeosets);
    }
    for (uint32_t i = 0; i < geom->m_collisionCount; ++i)
        parts->Add(geom->m_collisionGeosets[i], IMdlSolidMaterial(MDL_SOLID_BLUE_60));
    parts->Add(d->pathGeosets[0], IMdlSolidMaterial(MDL_SOLID_RED_60));
    parts->Add(d->pathGeosets[1], IMdlSolidMaterial(MDL_SOLID_GREEN_60));
}

// Works like AddLayersAndWalls but with its own flag and cache: strips of kind 0 are red, other
// strips green and single points white.
void AddFlatPaths(CIModel* inst, Parts* parts) {
    MdlGeomDebug* d = IMdlGeomDebug(inst->m_geom);
    if (!d->flatPathsBuilt) {
        d->flatPathsBuilt = true;
        TArray<ModelPathRecord> paths;
        ReadPaths(inst, &paths);
        IMdlBuildFlatPathGeosets(paths.Ptr(), paths.Count(), d->flatPathGeosets);
    }
    parts->Add(d->flatPathGeosets[0], IMdlSolidMaterial(MDL_SOLID_RED));
    parts->Add(d->flatPathGeosets[1], IMdlSolidMaterial(MDL_SOLID_GREEN));
    parts->Add(d->flatPathGeosets[2], IMdlSolidMaterial(MDL_SOLID_WHITE));
}

// Each vertex and a copy moved along its normal (straight up without one),
// tangent and bitangent: degenerate triangles drawn as lines.
HGrGeoset LineGeoset(const MdlGeoset& g) {
    const uint32_t fvf = g.grFvf, bytes = g.vertexBytes;
    const bool normal = fvf & GR_FVF_NORMAL;
    // A zero entry means the vertex format lacks that vector. Slot 0 is drawn even then, using the
    // upward default, while slots 1 and 2 are left out.
    const uint32_t directions[3] = {normal ? (uint32_t)GR_FVF_NORMAL : 0u, fvf & GR_FVF_TANGENT, fvf & GR_FVF_BITANGENT};
    uint32_t pairs = 1 + (directions[1] ? 1 : 0) + (directions[2] ? 1 : 0);
    // Each line takes two vertices. With normal, tangent and bitangent that is six per source
    // vertex, so 10922 source vertices (65532) still fit 16-bit indices and 10923 (65538) do not.
    // The product is 64-bit so that it can't wrap before the test.
    const uint64_t vertices = 2ull * pairs * g.vertexCount;
    // On null, AddVertexViews shows the instance's ordinary geoset instead.
    if (vertices > 0x10000)
        return nullptr;
    TArray<uint8_t> out;
    out.SetCount((unsigned)(vertices * bytes));
    TArray<uint16_t> indices;
    uint8_t* at = out.Ptr();
    for (uint32_t v = 0; v < g.vertexCount; ++v) {
        const uint8_t* vertex = g.vertices + (uint64_t)v * bytes;
        for (int k = 0; k < 3; ++k) {
            // This must skip exactly the directions that pairs left out, or the writes through at
            // would run past the end of out.
            if (k && !directions[k])
                continue;
            GrVec3 along = {0, 0, -1};
            // The vector is used at its stored length, so one that is not of unit length gives a
            // proportionally longer or shorter line.
            if (directions[k])
                memcpy(&along, vertex + GrFvfGetOffset(fvf, directions[k]), sizeof(along));
            const uint16_t first = (uint16_t)((at - out.Ptr()) / bytes);
            // Both ends start as full copies of the source vertex, and only the second one's
            // position is then changed. The position is taken from offset 0 of the vertex, and the
            // caller has already checked that the format has one.
            memcpy(at, vertex, bytes);
            memcpy(at + bytes, vertex, bytes);
            GrVec3 p;
            memcpy(&p, vertex, sizeof(p));
            p = Add(p, Scale(along, MDL_DEBUG_LINE_LENGTH));
            memcpy(at + bytes, &p, sizeof(p));
            at += 2 * bytes;
            indices.Add(first);
            indices.Add((uint16_t)(first + 1));
            indices.Add((uint16_t)(first + 1));
        }
    }
    // The copies keep their group words: the lines follow the skin.
    TArray<uint32_t> sizes, ids;
    for (uint32_t i = 0; i < g.groupCount; ++i)
        sizes.Add(MdlRead32(g.groupSizes + 4ull * i));
    for (uint32_t i = 0; i < g.transformIdCount; ++i)
        ids.Add(MdlRead32(g.transformIds + 4ull * i));
    return GrGeosetCreateEx((uint32_t)vertices, fvf, out.Ptr(), indices.Count(), indices.Ptr(), g.groupCount,
                            sizes.Ptr(), ids.Count(), ids.Ptr(), 0);
}

// Position, group and a colour by how many transforms the vertex's group
// follows: one white, two red, three green, four blue.
HGrGeoset BoneCountGeoset(const MdlGeoset& g) {
    const uint32_t fvf = g.grFvf, bytes = g.vertexBytes;
    const bool grouped = fvf & GR_FVF_GROUP;
    struct Vertex {
        GrVec3   position;
        uint32_t group;
        uint32_t color;
    };
    static_assert(sizeof(Vertex) == GrFvfGetVertexSize(BONE_FVF), "the bone-count format");
    TArray<Vertex> out;
    out.SetCount(g.vertexCount);
    for (uint32_t v = 0; v < g.vertexCount; ++v) {
        const uint8_t* vertex = g.vertices + (uint64_t)v * bytes;
        Vertex& o = out[v];
        memcpy(&o.position, vertex, sizeof(o.position));
        // A format without group words puts every vertex in group 0.
        o.group = grouped ? MdlRead32(vertex + GrFvfGetOffset(fvf, GR_FVF_GROUP)) : 0;
        const uint32_t group = o.group & 0xFF;
        // A group index beyond the table counts as one transform and so comes out white, rather
        // than reading past groupSizes.
        const uint32_t c = group < g.groupCount ? MdlRead32(g.groupSizes + 4ull * group) : 1;
        // Moves the 0xFF byte down by one channel per extra transform: 2 gives a shift of 8 and
        // 0xFFFF0000, 3 gives 0xFF00FF00, 4 gives 0xFF0000FF. Other counts get the marker 32,
        // which is tested before shifting because a 32-bit value can't be shifted by 32.
        const uint32_t shift = c >= 1 && c <= 4 ? 8 * (c - 1) : 32;
        const uint32_t color = (shift < 32 ? 0xFF000000u >> shift : 0u) | 0xFF000000u;
        // Opaque black means that no colour channel was set, as with a count of 1, 0 or more than
        // 4. Those vertices become white.
        o.color = color == 0xFF000000u ? 0xFFFFFFFFu : color;
    }
    // The group tables are carried over unchanged, so the group words copied above still refer to
    // the same transforms and the view moves with the skin.
    TArray<uint32_t> sizes, ids;
    for (uint32_t i = 0; i < g.groupCount; ++i)
        sizes.Add(MdlRead32(g.groupSizes + 4ull * i));
    for (uint32_t i = 0; i < g.transformIdCount; ++i)
        ids.Add(MdlRead32(g.transformIds + 4ull * i));
    TArray<uint16_t> indices;
    indices.SetCount(g.indexCount[0]);
    if (g.indexCount[0])
        memcpy(indices.Ptr(), g.indices[0], 2ull * g.indexCount[0]);
    return GrGeosetCreateEx(g.vertexCount, BONE_FVF, out.Ptr(), indices.Count(),
                            indices.Ptr(), g.groupCount, sizes.Ptr(), ids.Count(), ids.Ptr(), 0);
}

// Picks the material the instance would draw with: the alpha set while it is partly faded, unless
// the opaque-colour flag is on, otherwise the opaque set. A missing set or an index out of range
// gives null, and Parts::Add then leaves the part out.
HGrMaterial SetMaterial(const CIModel* inst, uint32_t index) {
    const MdlInstanceMtls& m = inst->m_mtls;
    const MdlMtlSet* set = !(m.flags & MDL_INST_OPAQUE_COLOR) && m.appliedAlpha < 255 ? m.alpha : m.opaque;
    return set && index < set->mtlCount ? set->mtls[index] : nullptr;
}

// Types 5 and 6: a geoset of its own per geoset (or the instance's own
// geoset with its material), then the instance's effects with theirs.
void AddVertexViews(CIModel* inst, Parts* parts, bool boneCounts) {
    CModelGeom* geom = inst->m_geom;
    MdlGeomDebug* d = IMdlGeomDebug(geom);
    // References to the chosen cache and its flag let one body fill either view, and both views
    // can stay cached together.
    HGrGeoset*& cache = boneCounts ? d->boneCountGeosets : d->lineGeosets;
    bool& built = boneCounts ? d->boneCountsBuilt : d->linesBuilt;
    // Unlike the path caches, the flag is set only after IMdlBuildGeosets succeeds, so a failure
    // is tried again on the next request.
    if (!built && geom->m_geoCount && IMdlBuildGeosets(geom)) {
        built = true;
        // Zeroed, so a geoset that is skipped or can't be built reads as null and takes the
        // fallback below.
        cache = MEM_NEW_ZERO(HGrGeoset, geom->m_geoCount);
        for (uint32_t i = 0; i < geom->m_geoCount; ++i) {
            const MdlGeoset& g = geom->m_geosets[i];
            if (!(g.grFvf & GR_FVF_POSITION))
                continue;
            cache[i] = boneCounts ? BoneCountGeoset(g)
                                  : LineGeoset(g);
        }
    }
    HGrMaterial white = IMdlSolidMaterial(boneCounts ? MDL_SOLID_EFFECT_FALLBACK : MDL_SOLID_WHITE_NEW_PASS);
    IMdlEachPart(geom, [&](uint32_t, MdlPartKind kind, uint32_t i, uint32_t material) {
        if (kind != MDL_PART_GEOSET)
            parts->Add(IMdlPartHandle(inst, kind, i), SetMaterial(inst, material));
        else if (cache && cache[i])
            parts->Add(cache[i], white);
        else if (geom->m_grGeosets)
            parts->Add(geom->m_grGeosets[i], SetMaterial(inst, material));
    });
}

// Builds a cylinder around the z axis from one of the skeleton's slots. Height grows towards
// negative z, so the stored values change sign: top 80 and bottom 20 span z -80 to -20. A bottom
// below zero is cut off at the origin. With a negative top, such as -30, bottom is ignored and the
// span is 0 to 30.
HGrModel CylinderModel(const CModelSkel* skel, uint32_t slot) {
    const MdlCylinder& c = skel->m_cylinders[slot];
    float z0, z1;
    if (c.top >= 0) {
        z0 = -c.top;
        z1 = -(c.bottom > 0 ? c.bottom : 0);
    } else {
        z0 = 0;
        z1 = -c.top;
    }
    HGrMaterial material = GrBuildColorMaterialDefault(CYLINDER_COLOR);
    HGrModel model = material ? GrBuildCylinderModel(0, 0, c.radius, z0, z1, MDL_DEBUG_RINGS, material) : nullptr;
    HandleCloseSafe(material);
    if (model) {
        // The model's transform is set under an identity world matrix, and the pop restores the
        // matrix that was current before.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    return model;
}

// Builds a small box at each sound emitter and a wide, low cylinder above it. The two materials
// are shared by all emitters. Nothing here is cached, so each handle is put in owned and closed by
// Make.
HGrModel SoundEmitters(const CModelSkel* skel) {
    Parts parts;
    HGrMaterial box = GrBuildColorMaterialDefault(EMITTER_BOX_COLOR);
    HGrMaterial column = GrBuildColorMaterialDefault(EMITTER_COLUMN_COLOR);
    parts.owned.Add(box);
    parts.owned.Add(column);
    for (uint32_t i = 0; i < skel->m_soundEmitterCount; ++i) {
        const uint8_t* e = skel->m_soundEmitters + (uint64_t)i * MDL_SOUND_EMITTER_BYTES;
        // The position is three 16-bit values at bytes 12, 14 and 16 of the record. The cast
        // through int16_t keeps the sign: 0xFFF6 becomes -10, not 65526.
        const GrVec3 p = {(float)(int16_t)MdlRead16(e + 12), (float)(int16_t)MdlRead16(e + 14),
                          (float)(int16_t)MdlRead16(e + 16)};
        HGrGeoset b = GrBuildBoxGeoset({p.x - EMITTER_BOX_HALF, p.y - EMITTER_BOX_HALF, p.z - EMITTER_BOX_HALF},
                                       {p.x + EMITTER_BOX_HALF, p.y + EMITTER_BOX_HALF, p.z + EMITTER_BOX_HALF});
        HGrGeoset c = GrBuildCylinderGeoset(p.x, p.y, EMITTER_RADIUS, p.z, p.z - EMITTER_COLUMN, MDL_DEBUG_RINGS);
        parts.owned.Add(b);
        parts.owned.Add(c);
        parts.Add(b, box);
        parts.Add(c, column);
    }
    return parts.Make();
}

}  // namespace

// Creates the debug record on first use, so a geometry that is never viewed this way carries only
// a null pointer. The free hook is installed before the record exists, so there is no record
// without a way to release it.
MdlGeomDebug* IMdlGeomDebug(CModelGeom* geom) {
    if (!geom->m_debug) {
        g_mdlGeomDebugFree = FreeDebug;
        geom->m_debug = new MdlGeomDebug;
    }
    return geom->m_debug;
}

// ---- display modes ----

uint32_t IMdlFlatViewColor(uint32_t parts) {
    // Runs from white through green and yellow to red in steps of 51, a fifth of 255: 0 parts give
    // white, 3 give 0xFF66FF66, 5 pure green, 10 yellow, and 15 or more red. The cap keeps the
    // last subtraction from going below zero.
    const uint32_t n = parts < MAX_PARTS_COUNTED ? parts : MAX_PARTS_COUNTED;
    uint32_t r, g, b;
    if (n < 6) {
        const uint32_t c = 255 - 51 * n;
        r = c, g = 255, b = c;
    } else if (n <= 10) {
        r = 51 * (n - 5), g = 255, b = 0;
    } else {
        r = 255, g = 255 - 51 * (n - 10), b = 0;
    }
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Swaps the opaque material set for the one the mode needs, tints the submodels for the flat view
// and refreshes the materials. Returns false, with nothing changed, for an unknown mode or an
// invalid instance.
bool IMdlSetDisplayMode(CIModel* inst, int32_t mode) {
    MdlInstanceMtls& m = inst->m_mtls;
    CModelGeom* geom = inst->m_geom;
    // The white body of an invalid instance has no materials to replace.
    if (mode < MODEL_DISPLAY_NORMAL || mode > MODEL_DISPLAY_FLAT || !inst->Valid())
        return false;
    if (mode == MODEL_DISPLAY_FLAT)
        m.flags &= ~MDL_INST_OPAQUE_COLOR;
    static const uint32_t s_keys[3] = {0, MODEL_MTLKEY_MIP_VIEW, MODEL_MTLKEY_FLAT_VIEW};
    // The normal mode takes its key from the instance's own effect state, so s_keys[0] is only a
    // placeholder. The range check above is what allows mode to be used as an index.
    const uint32_t key = mode == MODEL_DISPLAY_NORMAL ? IMdlEffectWord(&m) : s_keys[mode];
    if (geom)
        IMdlMtlSetAcquire(geom, key, m.blitTexs, m.texAnimCount, &m.opaque, &m.flags);
    if (mode == MODEL_DISPLAY_FLAT && geom && inst->m_grModel) {
        // Summed in 64 bits and capped before the cast, so large counts can't wrap round to a
        // small number and a wrong colour.
        const uint64_t parts = (uint64_t)geom->m_geoCount + geom->m_cloudCount + geom->m_clothCount +
                               geom->m_lightningSystemCount + geom->m_streakCount;
        const uint32_t color = IMdlFlatViewColor(parts > MAX_PARTS_COUNTED ? MAX_PARTS_COUNTED : (uint32_t)parts);
        for (uint32_t i = 0; i < geom->m_geoCount; ++i)
            GrModelSetSubmodelColor(inst->m_grModel, i, color);
        // Submodels are numbered geosets first, then clouds, then cloths. With 4 geosets and 2
        // clouds the first cloth is submodel 6. Clouds count towards the colour but are not
        // tinted.
        for (uint32_t i = 0; i < geom->m_clothCount; ++i)
            GrModelSetSubmodelColor(inst->m_grModel, geom->m_geoCount + geom->m_cloudCount + i, color);
        // With this flag on, SetMaterial takes the opaque set, the one just replaced, even for a
        // faded instance.
        m.flags |= MDL_INST_OPAQUE_COLOR;
    }
    inst->m_displayMode = mode;
    ModelRefreshMaterials(inst);
    // Leaving the flat view keeps the flag: the colours stay the flat ones.
    if (inst->m_displayMode == MODEL_DISPLAY_FLAT)
        m.flags |= MDL_INST_OPAQUE_COLOR;
    return true;
}

// ---- the effect model ----

void IMdlSetEffectModel(CIModel* inst, int32_t type) {
    // The old model has to go first, because IMdlCreateEffectModel refuses to run while one is
    // present.
    if (inst->m_grEffectModel) {
        HandleClose(inst->m_grEffectModel);
        inst->m_grEffectModel = nullptr;
    }
    // Only the normals and bone-count views turn this flag on, so it is cleared here and set again
    // if the new type needs it.
    inst->Flags() &= ~MDL_INST_SECOND_MODEL;
    // Stored even if no model can be made now, so that IMdlRebuildEffectModel can try the same
    // type later.
    inst->m_effectType = type;
    IMdlCreateEffectModel(inst, type);
}

// Makes the current effect model anew from the stored type. Type 0 stands for no effect, and the
// instance is then left untouched.
void IMdlRebuildEffectModel(CIModel* inst) {
    if (!inst->m_effectType)
        return;
    HandleCloseSafe(inst->m_grEffectModel);
    inst->m_grEffectModel = nullptr;
    inst->Flags() &= ~MDL_INST_SECOND_MODEL;
    IMdlCreateEffectModel(inst, inst->m_effectType);
}

// Builds the model for one type and attaches it to the instance. Most types collect parts and call
// Make, while the cylinder, light and sound types build theirs directly. Callers clear
// m_grEffectModel and the second-model flag first and store the type themselves. Without geometry
// or skeleton nothing is made.
void IMdlCreateEffectModel(CIModel* inst, int32_t type) {
    if (!ALWAYS_TEXT(!inst->m_grEffectModel, "!m_grEffectModel") || !inst->m_geom || !inst->m_skel)
        return;
    CModelGeom* geom = inst->m_geom;
    const CModelSkel* skel = inst->m_skel;
    HGrModel model = nullptr;
    Parts parts;
    switch (type) {
    case MODEL_EFFECT_HULLS:
        AddHulls(inst, &parts, true);
        model = parts.Make();
        break;
    case MODEL_EFFECT_LAYERS_AND_WALLS:
        AddLayersAndWalls(inst, &parts);
        model = parts.Make();
        break;
    case MODEL_EFFECT_COLLISION:
        AddLayersAndWalls(inst, &parts);
        AddHulls(inst, &parts, true);
        model = parts.Make();
        break;
    case MODEL_EFFECT_PATHS:
        AddFlatPaths(inst, &parts);
        model = parts.Make();
        break;
    case MODEL_EFFECT_NORMALS:
    case MODEL_EFFECT_BONE_COUNTS:
        AddVertexViews(inst, &parts, type == MODEL_EFFECT_BONE_COUNTS);
        model = parts.Make();
        // Set only when a model exists, so the flag doesn't outlast a failed build.
        if (model)
            inst->Flags() |= MDL_INST_SECOND_MODEL;
        break;
    case MODEL_EFFECT_CYLINDER0:
    case MODEL_EFFECT_CYLINDER1:
        // Type minus MODEL_EFFECT_CYLINDER0 is the slot number, so the two cylinder types must
        // stay consecutive.
        model = CylinderModel(skel, (uint32_t)(type - MODEL_EFFECT_CYLINDER0));
        ASSERT_TEXT(model, "m_grEffectModel");
        break;
    case MODEL_EFFECT_LIGHTS:
        // One column through the model's origin stands for all the lights, whatever their number
        // or position; it reaches from z -5000 to 5000.
        if (geom->m_lightCount) {
            HGrMaterial material = GrBuildColorMaterialDefault(LIGHT_COLOR);
            if (material)
                model = GrBuildCylinderModel(0, 0, LIGHT_COLUMN_RADIUS, -LIGHT_COLUMN_REACH, LIGHT_COLUMN_REACH,
                                             MDL_DEBUG_RINGS, material);
            HandleCloseSafe(material);
        }
        break;
    case MODEL_EFFECT_SOUNDS:
        model = SoundEmitters(skel);
        break;
    default:
        break;
    }
    // An unknown type or a view with nothing to show ends here, leaving the instance without an
    // effect model.
    if (!model)
        return;
    inst->m_grEffectModel = model;
    inst->Flags() |= MDL_INST_DIRTY;
    // The user data joins the file id from the skeleton's name with fixed high bits that mark an
    // effect model.
    GrModelSetUserData(model, ExtractArchiveFileId(skel->m_name) | EFFECT_USER_DATA);
}

// ---- hulls ----

uint32_t IMdlHullColor(uint32_t flags) {
    // The first match wins, so the order matters: flags 12 must be tested before bit 0x4, or that
    // pair would come out yellow. Flags of 3 give green, since bit 0x1 comes before 0x2.
    uint32_t rgb = 0;
    if (flags & 0x1)
        rgb = 0x00FF00;
    else if (flags & 0x2)
        rgb = 0x0000FF;
    else if (flags == 12)
        rgb = 0xCF6060;
    else if (flags & 0x4)
        rgb = 0xFFFF00;
    else if (flags & 0x8)
        rgb = 0x00FFFF;
    // A hull without flags is opaque black; one with flags, even unrecognised ones, is
    // translucent.
    return (flags ? 0x60000000u : 0xFF000000u) | rgb;
}

// Reads all hulls of a model's collision file and appends a geoset and a colour for each that
// yields a shape. The two arrays stay parallel because a rejected hull adds to neither. The caller
// takes over the geosets. Returns 0 for a null name or a file that can't be opened.
uint32_t IMdlBuildHulls(const wchar_t* fileName, TArray<HGrGeoset>* geosets, TArray<uint32_t>* colors) {
    HFile file = fileName ? ModelOpenCollisionData(fileName, nullptr) : nullptr;
    if (!file)
        return 0;
    TArray<uint32_t> flags, planeCounts;
    TArray<ModelHullPlane> planes;
    ModelReadCollisionHulls(file, &flags, &planeCounts, &planes);
    HandleClose(file);
    uint32_t first = 0;
    for (uint32_t h = 0; h < flags.Count(); ++h) {
        HGrGeoset g = IMdlHullGeoset(planeCounts[h], planes.Ptr() + first);
        // The planes of all hulls lie in one array, so this must advance even for a rejected hull.
        // With counts 6, 5 and 8 the third hull starts at plane 11 whether or not the second was
        // usable.
        first += planeCounts[h];
        if (!g)
            continue;
        geosets->Add(g);
        colors->Add(IMdlHullColor(flags[h]));
    }
    return geosets->Count();
}

// Keeps the part of a convex polygon where dot(n, p) + d is not negative. A polygon with nothing
// behind the plane is left as it is, and one with nothing in front is emptied, even if an edge
// lies on the plane.
void IMdlClipPolygon(TArray<GrVec3>* polygon, const GrVec3& n, float d) {
    const uint32_t count = polygon->Count();
    TArray<float> side;
    side.SetCount(count);
    bool front = false, back = false;
    for (uint32_t i = 0; i < count; ++i) {
        side[i] = GrVecDot(n, (*polygon)[i]) + d;
        front = front || side[i] > CLIP_EPSILON;
        back = back || side[i] < -CLIP_EPSILON;
    }
    if (!back)
        return;
    if (!front) {
        polygon->SetCount(0);
        return;
    }
    auto sign = [&](uint32_t i) { return side[i] > CLIP_EPSILON ? 1 : side[i] < -CLIP_EPSILON ? -1 : 0; };
    // Collected separately because each step still needs the original corners, including the first
    // one when the last edge closes the loop.
    TArray<GrVec3> out;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t j = (i + 1) % count;
        const int a = sign(i), b = sign(j);
        if (a >= 0)
            out.Add((*polygon)[i]);
        // A new corner is added only where an edge passes from one side strictly to the other. An
        // end lying on the plane was already kept as a corner and would otherwise appear twice.
        if (a && b && a != b) {
            // Distances of 3 and -1 give t = 0.75, three quarters of the way to the second corner.
            // The signs differ here, so the divisor can't be zero.
            const float t = side[i] / (side[i] - side[j]);
            out.Add(Add((*polygon)[i], Scale(GrVecSub((*polygon)[j], (*polygon)[i]), t)));
        }
    }
    *polygon = static_cast<TArray<GrVec3>&&>(out);
}

// Rebuilds a convex hull from its planes: each plane starts as a huge square, which all the other
// planes cut down to the face. Normals point outwards, so the inside has dot(n, p) + distance
// below zero. Returns null if there are too many planes or no face is left.
HGrGeoset IMdlHullGeoset(uint32_t planeCount, const ModelHullPlane* planes) {
    // Each face is clipped by every other plane: a hull of many planes from
    // a damaged file would take its cube in time.
    if (planeCount > MDL_DEBUG_MAX_HULL_PLANES)
        return nullptr;
    TArray<HullVertex> vertices;
    TArray<uint16_t> indices;
    TArray<GrVec3> polygon;
    for (uint32_t i = 0; i < planeCount; ++i) {
        const GrVec3 n = {planes[i].normal[0], planes[i].normal[1], planes[i].normal[2]};
        const float d = planes[i].distance;
        // The reference axis must not be parallel to the normal, or the cross product would
        // vanish. Normals close to the z axis therefore use x, and all others use z.
        const GrVec3 r = fabsf(n.z) > 0.95f ? GrVec3{1, 0, 0} : GrVec3{0, 0, -1};
        const GrVec3 a = GrVecNormalise(GrVecCross(r, n)), b = GrVecNormalise(GrVecCross(n, a));
        // The point of the plane nearest the origin, provided n has unit length: n = (0, 0, 1)
        // with d = -10 gives (0, 0, 10). The check that follows is written as a negated comparison
        // so that NaN values are rejected too.
        const GrVec3 p0 = Scale(n, -d);
        // File data: a normal that is not of unit length has no such face.
        if (!(fabsf(GrVecDot(n, p0) + d) < 1e-2f) || GrVecDot(a, a) == 0)
            continue;
        const GrVec3 sa = Scale(a, HULL_HALF_SIZE), sb = Scale(b, HULL_HALF_SIZE);
        polygon.SetCount(0);
        // The corners run around the square in the direction that turns a towards b, and since a x
        // b points along n, every face is wound the same way about its outward normal.
        polygon.Add(GrVecSub(GrVecSub(p0, sa), sb));
        polygon.Add(GrVecSub(Add(p0, sa), sb));
        polygon.Add(Add(Add(p0, sa), sb));
        polygon.Add(Add(GrVecSub(p0, sa), sb));
        // The other planes are negated because IMdlClipPolygon keeps the positive side and the
        // hull lies on the negative one. The loop stops early once nothing is left of the face.
        for (uint32_t j = 0; j < planeCount && polygon.Count(); ++j)
            if (j != i)
                IMdlClipPolygon(&polygon, {-planes[j].normal[0], -planes[j].normal[1], -planes[j].normal[2]},
                                -planes[j].distance);
        if (polygon.Count() < 3 || vertices.Count() + polygon.Count() > 0x10000)
            continue;
        const uint16_t base = (uint16_t)vertices.Count();
        // Corners are not shared between faces, so each face keeps its own flat normal.
        for (const GrVec3& p : polygon)
            vertices.Add({p, n, 0, 0});
        // Cuts the convex face into a fan from its first corner; five corners give the triangles 0
        // 1 2, 0 2 3 and 0 3 4.
        for (uint32_t k = 2; k < polygon.Count(); ++k) {
            indices.Add(base);
            indices.Add((uint16_t)(base + k - 1));
            indices.Add((uint16_t)(base + k));
        }
    }
    if (!indices.Count())
        return nullptr;
    return GrGeosetCreate(vertices.Count(), HULL_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
}

// ---- path outlines ----

void IMdlBuildPathGeosets(const ModelPathRecord* r, uint32_t count, HGrGeoset out[MDL_DEBUG_PATH_GEOSETS]) {
    TArray<GrVec3> points[MDL_DEBUG_PATH_GEOSETS];
    TArray<uint16_t> indices[MDL_DEBUG_PATH_GEOSETS];
    WalkPaths(
        r, count,
        [&](const ModelPathRecord& p, const ModelPathRecord& q) {
            const bool main = p.kind == 0;
            // Smaller z is higher. Walls of kind 0 reach 100 units both ways from the path, while
            // the others stand on it and rise 25.
            const float low = main ? -WALL_HALF_HEIGHT : -LOW_WALL_HEIGHT, high = main ? WALL_HALF_HEIGHT : 0;
            const GrVec3 c[4] = {{p.x, p.y, p.z + low}, {q.x, q.y, q.z + low}, {q.x, q.y, q.z + high},
                                 {p.x, p.y, p.z + high}};
            AddQuad(&points[main ? 0 : 1], &indices[main ? 0 : 1], c, false);
        },
        [](const ModelPathRecord&) {});
    // Every slot of out is written, with null for a kind that has no segments, so the caller need
    // not clear it.
    for (uint32_t k = 0; k < MDL_DEBUG_PATH_GEOSETS; ++k)
        out[k] = MakeGeoset(points[k], indices[k]);
}

void IMdlBuildFlatPathGeosets(const ModelPathRecord* r, uint32_t count,
                              HGrGeoset out[MDL_DEBUG_FLAT_PATH_GEOSETS]) {
    TArray<GrVec3> points[MDL_DEBUG_FLAT_PATH_GEOSETS];
    TArray<uint16_t> indices[MDL_DEBUG_FLAT_PATH_GEOSETS];
    WalkPaths(
        r, count,
        [&](const ModelPathRecord& p, const ModelPathRecord& q) {
            const bool main = p.kind == 0;
            const GrVec3 along = GrVecNormalise({q.x - p.x, q.y - p.y, 0});
            // Turning the direction by a quarter in the xy plane gives the sideways offset. A kind
            // 0 segment along +x gets (0, 10, 0), which makes a strip 20 units wide.
            const GrVec3 w = Scale({-along.y, along.x, 0}, main ? STRIP_HALF_WIDTH : LOW_STRIP_HALF_WIDTH);
            const GrVec3 a = {p.x, p.y, p.z}, b = {q.x, q.y, q.z};
            // Left and right alternate at each end, which is why AddQuad is asked for the strip
            // order.
            const GrVec3 c[4] = {GrVecSub(a, w), Add(a, w), GrVecSub(b, w), Add(b, w)};
            AddQuad(&points[main ? 0 : 1], &indices[main ? 0 : 1], c, true);
        },
        [&](const ModelPathRecord& p) {
            // A single point becomes a level square 40 units wide around it, in a third geoset of
            // its own.
            const float h = POINT_HALF_SIZE;
            const GrVec3 c[4] = {{p.x - h, p.y - h, p.z}, {p.x + h, p.y - h, p.z}, {p.x + h, p.y + h, p.z},
                                 {p.x - h, p.y + h, p.z}};
            AddQuad(&points[2], &indices[2], c, false);
        });
    for (uint32_t k = 0; k < MDL_DEBUG_FLAT_PATH_GEOSETS; ++k)
        out[k] = MakeGeoset(points[k], indices[k]);
}

// ---- the API ----

void ModelSetDisplayMode(HModel model, int32_t mode) {
    // A handle that gives no instance is ignored, and the caller isn't told whether the mode was
    // accepted.
    if (CIModel* inst = IModelFromHandle(model))
        IMdlSetDisplayMode(inst, mode);
}

void ModelSetEffectModel(HModel model, int32_t type) {
    if (CIModel* inst = IModelFromHandle(model))
        IMdlSetEffectModel(inst, type);
}
