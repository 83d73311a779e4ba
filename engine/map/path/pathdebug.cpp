// The debug model of a path map.  Kept apart from the rest of the path code:
// it calls the graphics core, which the native fuzz build leaves out.
#include "engine/map/path/pathdebug.h"

#include "base/rtl/log.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/path/pathapi.h"

#include <math.h>

namespace {

// Turns the walls and obstacle circles of a path map into one model and switches its display on
// and off. PathDebugBuildWalls makes batches of quads, BuildModel turns them and the circles into
// geometries of a single model, and PathShowDebug keeps the resulting handle in path->debugModel.
// That handle is the only record here of whether the display is on, so a build that yields no
// model leaves it off and the next toggle tries again.
constexpr uint32_t DEBUG_CIRCLE_RINGS = 16;
constexpr float DEBUG_ALTITUDE_RADIUS = 10.0f;

float GroundAltitude(float x, float y) { return MapGetAltitude({x, y, 0, nullptr}, DEBUG_ALTITUDE_RADIUS); }

void AddQuad(PathDebugBatch* batch, float x0, float y0, float a0, float x1, float y1, float a1) {
    // Facing sideways, across the wall.
    float nx = y1 - y0, ny = x0 - x1;
    const float length = sqrtf(nx * nx + ny * ny);
    // A wall of no length keeps a zero normal instead of dividing by zero.
    if (length > 0)
        nx /= length, ny /= length;
    // Sixteen bits suffice because of the batch limit: the quad that closes a full batch is the
    // 10001st, at 60006 indices, and the batch then holds 40004 vertices.
    const uint16_t base = (uint16_t)batch->vertices.Count();
    const GrBuildVertex quad[4] = {
        {x0, y0, a0 + PATH_DEBUG_WALL_HALF, nx, ny, 0, 0, 0},
        {x0, y0, a0 - PATH_DEBUG_WALL_HALF, nx, ny, 0, 0, 1},
        {x1, y1, a1 - PATH_DEBUG_WALL_HALF, nx, ny, 0, 1, 1},
        {x1, y1, a1 + PATH_DEBUG_WALL_HALF, nx, ny, 0, 1, 0},
    };
    const uint16_t indices[6] = {base, (uint16_t)(base + 1), (uint16_t)(base + 2),
                                 base, (uint16_t)(base + 2), (uint16_t)(base + 3)};
    batch->vertices.AddRange(quad, 4);
    batch->indices.AddRange(indices, 6);
}

HGrModel BuildModel(const PathState* path, HGrMaterial material) {
    TArray<PathDebugBatch*> batches;
    // The batches belong to this function and are deleted once their geosets are made. map[0] must
    // exist, which PathShowDebug checks.
    PathDebugBuildWalls(path->staticData->map[0], GroundAltitude, &batches);
    TArray<HGrGeometry> geometries;
    for (PathDebugBatch* batch : batches) {
        HGrGeoset geoset = GrGeosetCreate(batch->vertices.Count(), GR_BUILD_FVF, batch->vertices.Ptr(),
                                          batch->indices.Count(), batch->indices.Ptr(), 0);
        if (geoset)
            geometries.Add(geoset);
        delete batch;
    }
    for (const PathObstacle& c : path->staticData->obstacles.circles) {
        const float ground = GroundAltitude(c.x, c.y);
        HGrGeoset geoset = GrBuildCylinderGeoset(c.x, c.y, c.radius, ground - PATH_DEBUG_WALL_HALF, ground,
                                                 DEBUG_CIRCLE_RINGS);
        if (geoset)
            geometries.Add(geoset);
    }
    HGrModel model = nullptr;
    if (geometries.Count()) {
        TArray<HGrMaterial> materials;
        materials.SetCount(geometries.Count());
        for (HGrMaterial& m : materials)
            m = material;
        model = GrModelCreate(geometries.Count(), geometries.Ptr(), materials.Ptr(), nullptr, nullptr);
    }
    // The local geometry handles are closed whether or not a model was made.
    for (HGrGeometry g : geometries)
        HandleClose(g);
    if (model) {
        // The vertices are already in map coordinates, so the transform is set under an identity
        // world matrix; push and pop keep the caller's.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    return model;
}

}  // namespace

void PathDebugBuildWalls(const PathMap& plane, PathDebugAltitude altitude, TArray<PathDebugBatch*>* batches) {
    TArray<Vec2> walls;
    PathDebugBatch* batch = nullptr;
    for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
        walls.SetCount(0);
        PathGetTrapezoidOutline(&plane.trapezoids[i], &walls);
        for (uint32_t w = 0; w + 1 < walls.Count(); w += 2) {
            // Opened only when a quad is waiting, so no empty batch reaches the list.
            if (!batch) {
                batch = new PathDebugBatch;
                batches->Add(batch);
            }
            const Vec2 p0 = walls[w], p1 = walls[w + 1];
            AddQuad(batch, p0.x, p0.y, altitude(p0.x, p0.y), p1.x, p1.y, altitude(p1.x, p1.y));
            if (batch->indices.Count() > PATH_DEBUG_BATCH_INDICES)
                batch = nullptr;
        }
    }
}

void PathShowDebug(PathState* path, bool on, uint32_t colour) {
    if (NEVER(!path))
        return;
    if (!on) {
        if (path->debugModel)
            HandleClose(path->debugModel);
        // Cleared so that a later call builds a new model instead of using the closed handle.
        path->debugModel = nullptr;
        return;
    }
    if (!path->staticData->map.Count())
        return;
    // Made before the branch: if it fails, a model already shown stays as it is.
    HGrMaterial material = GrBuildColorMaterialDefault(colour);
    if (!material)
        return;
    if (path->debugModel)
        GrModelSetMaterialAll((HGrModel)path->debugModel, material);
    else
        path->debugModel = BuildModel(path, material);
    HandleClose(material);
}

void PathToggleDebug(PathState* path, uint32_t colour) {
    if (ALWAYS(path))
        PathShowDebug(path, !path->debugModel, colour);
}

// The handle put in the list is the stored one, which PathShowDebug closes when the display goes
// off.
HGrModel PathAddDebugModel(PathState* path, TArray<HGrModel>* models) {
    if (NEVER(!path) || NEVER(!models) || !path->debugModel)
        return nullptr;
    models->Add((HGrModel)path->debugModel);
    return (HGrModel)path->debugModel;
}
