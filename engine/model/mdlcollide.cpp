// Collision data: opening a model's collision stream, reading it from a
// file, and the queries against an instance's collision layers.
#include "engine/model/mdlcollide.h"

#include "base/os/win32/exe/errdump/err.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmtlsrc.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlload.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t NAME_CHARS = 260;
constexpr uint32_t W = GR_TRANSFORM_WORLD;
const GrVec3       DOWN = {0, 0, 1};  // world z grows downward

struct Scratch {
    TArray<GrVec3>   corners;
    TArray<uint16_t> indices;
};

Scratch& S() {
    static Scratch s_scratch;
    return s_scratch;
}

HFile OpenStream(uint32_t fileId, uint32_t* error) {
    unsigned e = 0;
    HFile file = FileOpenStream(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_READ, &e);
    if (error)
        *error = e;
    return file;
}

template <class Read> void ReadLocked(HFile file, Read read) {
    if (!file)
        return;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    read(bytes, data);
    FileUnlock(file, data);
}

// The instance placed on the world stack (the caller pops); its collision
// layers follow transform 0, the placement.
void PushPlacement(CIModel* inst) {
    GrTransformPush(W);
    IMdlApplyPlacement(inst, false);
}

GrVec3 ProbeStart(const float point[3]) { return {point[0], point[1], point[2] - MODEL_COLLISION_PROBE_HEIGHT}; }

uint32_t Bits(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    return bits;
}

}  // namespace

HFile ModelOpenCollisionData(const wchar_t* fileName, uint32_t* error) {
    ASSERT_TEXT(fileName, "fileName");
    if (!fileName)
        return nullptr;
    HFile file = nullptr;
    uint32_t e = 0;
    if (uint32_t fileId = ExtractArchiveFileId(fileName)) {
        file = OpenStream(fileId, &e);
        if (!file && ArchiveFileExists(nullptr, fileId, MDL_STREAM_STORED)) {
            // Expanded before the collision stream existed: expand again.
            IMdlFileRebloat(fileId);
            file = OpenStream(fileId, &e);
        }
    } else {
        unsigned pathError = 0;
        file = FileOpenPath(fileName, FILE_OPEN_READ, &pathError);
        e = pathError;
    }
    if (error)
        *error = e;
    if (!file) {
        wchar_t display[NAME_CHARS];
        FileNameInit(fileName, display, NAME_CHARS);
        LogMsg(LOG_WARNING, "Model: collision data for model file '%S' could not be opened (%u)", display, e);
    }
    return file;
}

void ModelReadCollisionInfo(HFile file, uint32_t* skelClassFlags, uint32_t* geomClassFlags,
                            TArray<ModelPathRecord>* paths, TArray<ModelCylinderRecord>* cylinders) {
    ReadLocked(file, [&](uint32_t bytes, const void* data) {
        IMdlReadCollisionInfo(bytes, data, skelClassFlags, geomClassFlags, paths, cylinders);
    });
}

int ModelReadCollisionHulls(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                            TArray<ModelHullPlane>* planes) {
    ReadLocked(file, [&](uint32_t bytes, const void* data) {
        IMdlReadCollisionHulls(bytes, data, flags, planeCounts, planes);
    });
    return 0;
}

int ModelGetCollisionGeoset(HModel model, const float point[3], uint32_t layer, float radius, HGrGeoset* geoset,
                            uint32_t* checksum, int* changed) {
    CIModel* inst = IModelFromHandle(model);
    ASSERT_TEXT(layer, "layer");
    ASSERT_TEXT(geoset, "geoset");
    ASSERT_TEXT(checksum, "checksum");
    ASSERT_TEXT(changed, "geosetChanged");
    if (!inst || !layer || !point || !geoset || !checksum || !changed)
        return 0;
    const CModelGeom* geom = inst->m_geom;
    ASSERT_TEXT(layer - 1 < geom->m_collisionCount, "layer < m_collisionCount");
    if (layer - 1 >= geom->m_collisionCount)
        return 0;
    Scratch& s = S();
    s.corners.SetCount(0);
    PushPlacement(inst);
    GrGeosetCollectTriangles(geom->m_collisionGeosets[layer - 1], ProbeStart(point), DOWN, radius, &s.corners);
    const GrMatrix world = *GrTransformGetMatrix(W);
    GrTransformPop(W, 1);

    const uint32_t n = s.corners.Count();
    uint32_t sum = n;
    for (GrVec3& corner : s.corners) {
        corner = GrMatrixTransformPoint(world, corner);
        sum = (sum << 4) ^ Bits(corner.x) ^ Bits(corner.y) ^ Bits(corner.z);
    }
    if (n > MODEL_COLLISION_MAX_CORNERS) {
        // 16-bit indices would wrap onto the first corners.
        LogMsg(LOG_WARNING, "Model: collision probe met %u corners, more than a geoset addresses; none given", n);
    }
    if (!n || n > MODEL_COLLISION_MAX_CORNERS) {
        HandleCloseSafe(*geoset);
        *geoset = nullptr;
        *checksum = 0;
        return *changed = 1;
    }
    if (*geoset && sum == *checksum)
        return *changed = 0;
    s.indices.SetCount(n);
    for (uint32_t i = 0; i < n; ++i)
        s.indices[i] = (uint16_t)i;
    HandleCloseSafe(*geoset);
    *geoset = GrGeosetCreate(n, GR_FVF_POSITION, s.corners.Ptr(), n, s.indices.Ptr(), 0);
    *checksum = *geoset ? sum : 0;
    return *changed = 1;
}

int ModelIntersectCollision(HModel model, const float start[3], const float end[3], float radius, float* distance,
                            uint32_t* layer) {
    CIModel* inst = IModelFromHandle(model);
    ASSERT_TEXT(distance, "dist");
    ASSERT_TEXT(layer, "layer");
    if (!inst || !start || !end || !distance || !layer)
        return 0;
    *layer = 0;
    const GrVec3 from = {start[0], start[1], start[2]};
    const GrVec3 direction = GrVecNormalise(GrVecSub({end[0], end[1], end[2]}, from));
    if (direction.x == 0 && direction.y == 0 && direction.z == 0)
        return 0;
    const CModelGeom* geom = inst->m_geom;
    const float limit = *distance;
    int hit = 0;
    PushPlacement(inst);
    for (uint32_t i = 0; i < geom->m_collisionCount && !hit; ++i) {
        float d = limit;
        if (GrGeosetIntersectCylinder(geom->m_collisionGeosets[i], from, direction, radius, &d) && d < limit) {
            *distance = d;
            *layer = i + 1;
            hit = 1;
        }
    }
    GrTransformPop(W, 1);
    return hit;
}

int ModelGetCollisionHeight(HModel model, const float point[3], uint32_t layer, float radius, float* height) {
    CIModel* inst = IModelFromHandle(model);
    ASSERT_TEXT(height, "height");
    ASSERT_TEXT(layer, "layer");
    if (!inst || !point || !height || !layer || layer > inst->m_geom->m_collisionCount)
        return 0;
    float d = INFINITY;
    PushPlacement(inst);
    const bool hit =
        GrGeosetIntersectCylinder(inst->m_geom->m_collisionGeosets[layer - 1], ProbeStart(point), DOWN, radius, &d);
    GrTransformPop(W, 1);
    if (!hit)
        return 0;
    *height = point[2] - MODEL_COLLISION_PROBE_HEIGHT + d;
    return 1;
}
