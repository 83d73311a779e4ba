// Model combining: ModelSetGeometry of a six-piece character (head, torso,
// two arms, legs, hair; 40 bones, 3,000 vertices, neck and shoulder seams)
// on a composited instance whose pieces are cached (ms a re-composition).
#include "benchmodel.h"
#include "benchtime.h"
#include "../tests/model/mdlwriter.h"

using namespace mdlwriter;

namespace {

// A piece of rows x 20 vertices (position, group, normal, one coordinate
// set) on two bones; its first row is a seam keyed by seam and column.
Model Piece(uint32_t rows, uint32_t boneA, uint32_t boneB, uint32_t seam, uint16_t material) {
    Model m;
    m.hasSkeleton = false;
    m.geometry.layered.assign(2, LayeredMtl());
    m.geometry.layered[1].flags = 1;
    Geoset& g = m.geometry.geosets[0];
    g.material = material;
    g.mdlFvf = 0x17;
    g.vertexCount = rows * 20;
    Out v;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < 20; ++c) {
            v.F32((float)c);
            v.F32(0);
            v.F32((float)r);
            v.U32(r < rows / 2 ? 0 : 1);
            v.F32(0);
            v.F32(0);
            v.F32(-1);
            v.F32(c / 20.0f);
            v.F32(r / (float)rows);
        }
    g.vertices = v.b;
    g.groupSizes = {1, 2};
    g.transformIds = {boneA, boneA, boneB};
    g.lod[0].clear();
    for (uint32_t r = 0; r + 1 < rows; ++r)
        for (uint32_t c = 0; c + 1 < 20; ++c) {
            const uint16_t a = (uint16_t)(r * 20 + c);
            g.lod[0].insert(g.lod[0].end(), {a, (uint16_t)(a + 1), (uint16_t)(a + 20), (uint16_t)(a + 1),
                                             (uint16_t)(a + 21), (uint16_t)(a + 20)});
        }
    if (seam)
        for (uint32_t c = 0; c < 20; ++c)
            g.seams.push_back({c, seam, c});
    return m;
}

}  // namespace

int main() {
    BenchModelSetup setup;
    if (!BenchModelStart(&setup))
        return 1;
    Model skel;
    skel.hasGeometry = false;
    skel.texturePaths.clear();
    skel.skeleton.headerFlags = 1;
    skel.skeleton.bones.assign(40, Bone());
    for (uint32_t i = 1; i < 40; ++i)
        skel.skeleton.bones[i].popCount = (i - 1) / 4 * 4 + 1 == i ? 1 : i;  // chains of four from the root
    std::vector<std::wstring> files = {BenchWriteTempFile(L"vx_bench_cmb_skel.mdl", Build(skel))};
    const struct {
        const wchar_t* name;
        uint32_t       rows, a, b, seam;
        uint16_t       material;
    } pieces[] = {
        {L"vx_bench_cmb_head.mdl", 25, 1, 2, 7, 0},  {L"vx_bench_cmb_torso.mdl", 30, 5, 6, 7, 0},
        {L"vx_bench_cmb_arml.mdl", 25, 9, 10, 8, 0}, {L"vx_bench_cmb_armr.mdl", 25, 13, 14, 9, 0},
        {L"vx_bench_cmb_legs.mdl", 30, 17, 18, 0, 1}, {L"vx_bench_cmb_hair.mdl", 15, 21, 22, 0, 1},
    };
    std::vector<const wchar_t*> names;
    for (const auto& p : pieces) {
        files.push_back(BenchWriteTempFile(p.name, Build(Piece(p.rows, p.a, p.b, p.seam, p.material))));
        names.push_back(files.back().c_str());
    }
    ModelSetKeepCache(1);
    const float origin[3] = {0, 0, 0};
    HModel model = ModelCreateComposite(files[0].c_str(), origin, 0, nullptr);
    ModelSetGeometry(model, (uint32_t)names.size(), names.data(), nullptr);  // the pieces are read once
    double seconds = BenchSecondsPerCall(
        [&](unsigned) { ModelSetGeometry(model, (uint32_t)names.size(), names.data(), nullptr); });
    printf("ModelSetGeometry of a six-piece character (3,000 vertices, 40 bones): %.3f ms a re-composition, ready %d\n",
           seconds * 1e3, ModelIsReady(model));
    HandleClose(model);
    BenchModelEnd(&setup);
    for (const std::wstring& f : files)
        DeleteFileW(f.c_str());
    return 0;
}
