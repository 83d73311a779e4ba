// Detour (Debian's librecast) as a peer of the native path benchmarks: its
// navigation mesh from a floor of triangles, voxelised by Recast, and a
// route between two points.  Recast's axes are x, height, z: our x, 0, y.
#pragma once

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <vector>

namespace detourpeer {

struct Detour {
    dtNavMesh*      mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter   filter;
    int             polys = 0;
};

struct Point {
    float x, y;
};

// xy: the corners (x, y pairs); tris: counter-clockwise corner triples with
// y up.  radius: the agent's radius in cells, eroded from the walls.
inline Detour Build(const std::vector<float>& xy, const std::vector<int>& tris, float width, float height,
                    float cell, int radius) {
    std::vector<float> verts;
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        verts.insert(verts.end(), {xy[i], 0, xy[i + 1]});
    // Upward normals in Recast's axes: each triangle turned round.
    std::vector<int> up;
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        up.insert(up.end(), {tris[i], tris[i + 2], tris[i + 1]});
    std::vector<unsigned char> areas(up.size() / 3, RC_WALKABLE_AREA);
    rcContext ctx(false);
    const float bmin[3] = {0, -1, 0}, bmax[3] = {width, 1, height};
    int gw, gh;
    rcCalcGridSize(bmin, bmax, cell, &gw, &gh);
    rcHeightfield* hf = rcAllocHeightfield();
    rcCreateHeightfield(&ctx, *hf, gw, gh, bmin, bmax, cell, 0.5f);
    rcRasterizeTriangles(&ctx, verts.data(), (int)verts.size() / 3, up.data(), areas.data(), (int)areas.size(), *hf,
                         1);
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcBuildCompactHeightfield(&ctx, 4, 2, *hf, *chf);
    rcFreeHeightField(hf);
    if (radius > 0)
        rcErodeWalkableArea(&ctx, radius, *chf);
    rcBuildDistanceField(&ctx, *chf);
    rcBuildRegions(&ctx, *chf, 0, 0, 400);
    rcContourSet* cset = rcAllocContourSet();
    rcBuildContours(&ctx, *chf, 1.3f, 0, *cset);
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcBuildPolyMesh(&ctx, *cset, 6, *pmesh);
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    // (A sample distance of 0, no height samples, crashes this library build.)
    rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, 24, 1, *dmesh);
    for (int i = 0; i < pmesh->npolys; ++i)
        pmesh->flags[i] = 1;

    dtNavMeshCreateParams params = {};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    params.walkableHeight = 2;
    params.walkableRadius = (float)radius;
    params.walkableClimb = 1;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cell;
    params.ch = 0.5f;
    params.buildBvTree = true;
    Detour d;
    d.polys = pmesh->npolys;
    unsigned char* data = nullptr;
    int size = 0;
    if (dtCreateNavMeshData(&params, &data, &size)) {
        d.mesh = dtAllocNavMesh();
        d.mesh->init(data, size, DT_TILE_FREE_DATA);
        d.query = dtAllocNavMeshQuery();
        d.query->init(d.mesh, 65535);
    }
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
    return d;
}

// A route with Detour: its corners, the goal last; empty when the goal's
// polygon was not reached.
inline std::vector<Point> Route(Detour& d, Point a, Point b, float reach = 2) {
    static dtPolyRef polys[4096], refs[256];
    static float straight[256 * 3];
    static unsigned char flags[256];
    const float ext[3] = {reach, 2, reach}, sa[3] = {a.x, 0, a.y}, sb[3] = {b.x, 0, b.y};
    dtPolyRef ra = 0, rb = 0;
    float na[3], nb[3];
    d.query->findNearestPoly(sa, ext, &d.filter, &ra, na);
    d.query->findNearestPoly(sb, ext, &d.filter, &rb, nb);
    std::vector<Point> out;
    if (!ra || !rb)
        return out;
    int count = 0, corners = 0;
    d.query->findPath(ra, rb, na, nb, &d.filter, polys, &count, 4096);
    if (!count || polys[count - 1] != rb)
        return out;
    d.query->findStraightPath(na, nb, polys, count, straight, flags, refs, &corners, 256);
    for (int i = 1; i < corners; ++i)
        out.push_back({straight[3 * i], straight[3 * i + 2]});
    return out;
}

inline void Free(Detour& d) {
    dtFreeNavMeshQuery(d.query);
    dtFreeNavMesh(d.mesh);
}

}  // namespace detourpeer
