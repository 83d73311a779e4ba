// Model expansion: mesh reduction of a 20,000-triangle UV sphere with seams,
// in input triangles per second (goal: 300,000 or more), and a whole MdlBloat
// of a stored model of 5,000 triangles, 60 bones and 40 sequences, with both
// levels of detail, written into an archive (goal: 30 ms or less).  The
// comparison with another simplifier runs natively (make bench-native).
#include "benchtime.h"
#include "uvsphere.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlbloat.h"
#include "engine/services/meshreduce/meshreduce.h"
#include "../tests/model/mdlstored.h"

#include <stdio.h>
#include <windows.h>

#include <string>

namespace {

// Builds the stored model that main expands. The default geoset of the stored model is reused: its
// lists are replaced by the sphere's, while the fields not assigned here keep their defaults.
mdlstored::Model BigStoredModel() {
    mdlstored::Model m;
    BenchSphere sphere = BenchSphereMake(50, 51, 100);
    mdlstored::Geoset& g = m.geometry.geosets[0];
    g.positions.clear();
    g.normals.clear();
    std::vector<std::array<float, 2>> uvs;
    // A sphere vertex is five floats, position then texture coordinates, hence the step of 5.
    // Dividing the position by 100 gives a unit normal, so that divisor has to follow the sphere's
    // size argument above.
    for (size_t v = 0; v < sphere.vertices.size(); v += 5) {
        const float* p = &sphere.vertices[v];
        g.positions.push_back({p[0], p[1], p[2]});
        g.normals.push_back({p[0] / 100, p[1] / 100, p[2] / 100});
        uvs.push_back({p[3], p[4]});
    }
    g.uvSets = {uvs};
    g.indices = sphere.indices;
    // One group takes in all the vertices. The 16-bit cast limits the sphere to 65,535 vertices.
    g.groupVertices = {(uint16_t)g.positions.size()};
    m.geometry.lodError1 = 1;
    m.geometry.lodError2 = 4;

    mdlwriter::Skeleton& s = m.skeleton.base;
    s.bones.resize(60);
    s.finalPopCount = 60;
    // Keys stand 5,000 apart, so a track runs from 0 to 95,000. The rotation is a unit quaternion
    // about y built from the half angle: key 10 has a = 1 and stores (0, 0.479, 0, 0.878).
    for (mdlwriter::Bone& b : s.bones)
        for (int k = 0; k < 20; ++k) {
            float a = k * 0.1f;
            b.translations.push_back({k * 5000, {a, 2 * a, 3 * a}});
            b.rotations.push_back({k * 5000, {0, sinf(a / 2), 0, cosf(a / 2)}});
            b.scales.push_back({k * 5000, {1, 1, 1 + a}});
        }
    s.sequences.clear();
    // Sequence and marker are made in pairs: sequence 5 gets id 105, first marker 5 and end marker
    // 6, and the marker holding 5 is put at time 5,000.
    for (uint32_t i = 0; i < 40; ++i) {
        mdlwriter::Sequence q;
        q.id = 100 + i;
        q.firstMarker = (uint8_t)i;
        q.endMarker = (uint8_t)(i + 1);
        s.sequences.push_back(q);
        s.markers.push_back({(int32_t)i * 1000, (uint8_t)i});
    }
    return m;
}

}  // namespace

int main() {
    // The default archive is set on the default context, before the bench's own.
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + L"vx_bench_mdlbloat.tmp";
    // A file left by an interrupted run would otherwise be opened with its old contents.
    DeleteFileW(path.c_str());
    unsigned error = 0;
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        printf("mdlbloat: no archive (%u)\n", error);
        return 1;
    }
    ArchiveSetDefault(archive);
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);

    BenchSphere sphere = BenchSphereMake(100, 101, 100);
    uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertexCount = (uint32_t)sphere.vertices.size() / 5;
    uint32_t indexCount = (uint32_t)sphere.indices.size();
    TArray<uint16_t> out;
    // The adjacency is built anew inside the timed call, so the reported rate covers its cost as
    // well as the reduction.
    double reduce = BenchSecondsPerCall([&](unsigned) {
        MeshAdjacency adjacency;
        MeshReduceBuildAdjacency(20, vertexCount, sphere.vertices.data(), indexCount, sphere.indices.data(), 0.1f,
                                 &adjacency);
        out.Clear();
        // With 60,000 indices, indexCount / 12 is 5,000, a quarter of the 20,000 input triangles.
        MeshReduceByCount(fvf, vertexCount, sphere.vertices.data(), indexCount, sphere.indices.data(), 0, nullptr,
                          &adjacency, indexCount / 12, 100, 100, &out);
    });
    double perSecond = indexCount / 3 / reduce;
    printf("mesh reduction (UV sphere, %u triangles to %u): %.0f input triangles/s (goal >= 300000)%s\n",
           indexCount / 3, out.Count() / 3, perSecond, perSecond >= 300000 ? "" : "  UNDER GOAL");

    // The stored bytes are built once, outside the timed call, so only the expansion is measured.
    mdlwriter::Bytes stored = mdlstored::Build(BigStoredModel());
    uint32_t failures = 0;
    double bloat = BenchSecondsPerCall([&](unsigned) {
        // A result other than 1 counts as a failure. Failures mark the printed line but leave the
        // exit code at 0.
        failures += MdlBloat(0x777, (uint32_t)stored.size(), stored.data(), nullptr) != 1;
    });
    printf("MdlBloat (5000 triangles, 60 bones, 40 sequences, %.0f KB stored): %.2f ms (goal <= 30)%s%s\n",
           stored.size() / 1024.0, bloat * 1e3, bloat <= 0.030 ? "" : "  OVER GOAL", failures ? " (FAILED)" : "");
    // The context is unset before it is destroyed, and the default archive is cleared before its
    // handle closes. The file goes last, since Windows may refuse to delete it while it is open.
    PropContextSet(nullptr);
    PropContextDestroy(context);
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    DeleteFileW(path.c_str());
    return 0;
}
