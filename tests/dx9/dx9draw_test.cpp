// Draw batches and the buffers behind them on one live device for the whole
// suite: the allocator's placement and recycling rules, geoset caching,
// processor skinning and triangle sorting, the pass loop's order, the per-draw
// states, and small scenes read back against golden images.
#include "dx9golden.h"
#include "dx9harness.h"
#include "dx9probe.h"

#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grperf.h"

#include <algorithm>
#include <map>
#include <math.h>
#include <string.h>

namespace dx9draw_test {

constexpr DdiId DRAW_DEV = 6;
constexpr uint32_t SCENE = DX_GOLDEN_SIZE;

// The fake core's objects, by id.
struct FakeGeoset {
    uint32_t fvf = 0;
    uint32_t vertexCount = 0;
    uint32_t drawVertices = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};
struct FakeDynamic {
    uint32_t fvf = 0;
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};
struct FakeViewState {
    float view[4][4];
    float projection[4][4];
    float eye[3];
};

std::map<DdiId, FakeGeoset> s_geosets;
std::map<DdiId, FakeDynamic> s_dynamics;
std::map<DdiId, std::vector<std::vector<DdiStageDef>>> s_fakeMaterials;
std::map<DdiId, uint32_t> s_materialFlags;
std::map<DdiId, std::vector<DdiId>> s_collages;
std::map<DdiId, std::vector<GrMatrix>> s_groups;
std::map<DdiId, FakeViewState> s_views;
std::vector<float> s_planes;            // depth planes of every draw (4 per group)
std::map<uint32_t, uint64_t> s_drawCounters;
std::vector<DdiId> s_loadedGeosets;
uint32_t s_indexReads = 0;

const GrMatrix IDENTITY_GROUP_MATRIX = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};

bool DrawGetIndices(DdiId id, uint32_t* count, const uint16_t** indices, uint32_t* vertexCount) {
    ++s_indexReads;
    auto it = s_geosets.find(id);
    *count = it == s_geosets.end() ? 0 : (uint32_t)it->second.indices.size();
    *indices = it == s_geosets.end() ? nullptr : it->second.indices.data();
    *vertexCount = it == s_geosets.end() ? 0 : it->second.drawVertices;
    return it != s_geosets.end();
}
bool DrawGetVertices(DdiId id, uint32_t* count, const void** vertices, uint32_t* fvf) {
    auto it = s_geosets.find(id);
    *count = it == s_geosets.end() ? 0 : it->second.vertexCount;
    *vertices = it == s_geosets.end() ? nullptr : it->second.vertices.data();
    *fvf = it == s_geosets.end() ? 0 : it->second.fvf;
    return it != s_geosets.end();
}
uint32_t DynFvf(DdiId id) { return s_dynamics.count(id) ? s_dynamics[id].fvf : 0; }
uint32_t DynIndexCount(DdiId id) { return s_dynamics.count(id) ? (uint32_t)s_dynamics[id].indices.size() : 0; }
uint32_t DynVertexCount(DdiId id) { return s_dynamics.count(id) ? s_dynamics[id].vertexCount : 0; }
void DynOutput(uint32_t vertexCount, void* vertices, uint32_t, uint32_t indexCount, uint16_t* indices, DdiId id,
               DdiId, const GrMatrix*, bool* transformed, uint32_t) {
    const FakeDynamic& d = s_dynamics[id];
    memcpy(vertices, d.vertices.data(), std::min<size_t>(d.vertices.size(), vertexCount * GrFvfGetVertexSize(d.fvf)));
    if (indices)
        memcpy(indices, d.indices.data(), std::min<size_t>(d.indices.size(), indexCount) * 2);
    *transformed = false;
}
bool DrawGetPass(DdiId id, uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages, uint32_t* flags, bool* isLast) {
    auto it = s_fakeMaterials.find(id);
    if (it == s_fakeMaterials.end() || pass >= it->second.size())
        return false;
    const std::vector<DdiStageDef>& defs = it->second[pass];
    if (defs.size() > stageCounts[pass])
        return false;
    memcpy(stages, defs.data(), defs.size() * sizeof(DdiStageDef));
    stageCounts[pass] = (uint32_t)defs.size();
    *flags = s_materialFlags[id];
    *isLast = pass + 1 == it->second.size();
    return true;
}
void FakeCollageTextures(DdiId collage, uint32_t* count, const DdiId** textures) {
    auto it = s_collages.find(collage);
    *count = it == s_collages.end() ? 0 : (uint32_t)it->second.size();
    *textures = it == s_collages.end() ? nullptr : it->second.data();
}
const GrMatrix* FakeModelTransforms(DdiId model, uint32_t, uint32_t* count) {
    auto it = s_groups.find(model);
    if (it == s_groups.end()) {
        *count = 1;
        return &IDENTITY_GROUP_MATRIX;
    }
    *count = (uint32_t)it->second.size();
    return it->second.data();
}
std::vector<float> s_groupRows;
const float* FakeGroupMatrices(DdiId model, uint32_t submodel, uint32_t* count) {
    const GrMatrix* m = FakeModelTransforms(model, submodel, count);
    s_groupRows.resize(12 * *count);
    for (uint32_t i = 0; i < *count; ++i)
        memcpy(&s_groupRows[12 * i], m[i].m, 48);
    return s_groupRows.data();
}
const float (*FakeDepthPlanes(DdiId, DdiId, uint32_t, uint32_t* count))[4] {
    *count = (uint32_t)s_planes.size() / 4;
    return (const float(*)[4])s_planes.data();
}
void ViewMatrices(DdiId state, float view[4][4], float projection[4][4], float eye[3]) {
    const FakeViewState& v = s_views[state];
    memcpy(view, v.view, 64);
    memcpy(projection, v.projection, 64);
    memcpy(eye, v.eye, 12);
}
void AddCounter(uint32_t counter, uint32_t amount) { s_drawCounters[counter] += amount; }

// Performance graphs of the fake core.
struct FakeGraph {
    std::wstring title;
    std::vector<std::wstring> names, toggleNames;
    std::vector<const wchar_t*> namePtrs, togglePtrs;
    std::vector<uint32_t> colors;
    float range[2];
    uint32_t toggles = 0;
};
std::map<DdiId, FakeGraph> s_graphs;
std::vector<std::pair<DdiId, uint32_t>> s_toggleCalls;
void FakeGraphInfo(DdiId id, const wchar_t** title, uint32_t* seriesCount, const wchar_t* const** names,
               const uint32_t** colors, float range[2], uint32_t* toggleCount, const wchar_t* const** toggleNames,
               uint32_t* toggles) {
    auto it = s_graphs.find(id);
    if (it == s_graphs.end()) {
        *seriesCount = *toggleCount = 0;
        return;
    }
    FakeGraph& g = it->second;
    g.namePtrs.clear();
    for (const std::wstring& n : g.names)
        g.namePtrs.push_back(n.c_str());
    g.togglePtrs.clear();
    for (const std::wstring& n : g.toggleNames)
        g.togglePtrs.push_back(n.c_str());
    *title = g.title.c_str();
    *seriesCount = (uint32_t)g.names.size();
    *names = g.namePtrs.data();
    *colors = g.colors.data();
    range[0] = g.range[0];
    range[1] = g.range[1];
    *toggleCount = (uint32_t)g.toggleNames.size();
    *toggleNames = g.togglePtrs.data();
    *toggles = g.toggles;
}
void FakeGraphToggles(DdiId id, uint32_t toggles) { s_toggleCalls.push_back({id, toggles}); }
void NoteLoaded(DdiId, uint32_t type, DdiId id) {
    if (type == DDI_ID_GEOMETRY)
        s_loadedGeosets.push_back(id);
}

DdiUpcallTable MakeDrawTable() {
    DdiUpcallTable table = *DxTestUpcalls();
    table.geosetGetIndices = DrawGetIndices;
    table.geosetGetVertices = DrawGetVertices;
    table.dynGetVertexFvf = DynFvf;
    table.dynGetIndexCount = DynIndexCount;
    table.dynGetVertexCount = DynVertexCount;
    table.dynOutputVertices = DynOutput;
    table.materialGetPass = DrawGetPass;
    table.collageGetTextures = FakeCollageTextures;
    table.modelGetTransforms = FakeModelTransforms;
    table.modelGetGroupMatrices = FakeGroupMatrices;
    table.transformGetDepthPlanes = FakeDepthPlanes;
    table.transformGetMatrices = ViewMatrices;
    table.perfCounterAdd = AddCounter;
    table.idSetLoaded = NoteLoaded;
    table.perfGraphGetInfo = FakeGraphInfo;
    table.perfGraphSetToggles = FakeGraphToggles;
    return table;
}
// Made on first use: the fixture's own table is initialised in another file.
const DdiUpcallTable* DrawTable() {
    static const DdiUpcallTable table = MakeDrawTable();
    return &table;
}

// Pass descriptions: stage ops 0 select, 13 modulate; buffer ops 0 opaque,
// 3 additive, 7 alpha blended.
DdiStageDef DrawStage(int32_t colorOp, int32_t alphaOp, uint32_t args, int32_t layer) {
    return {args, colorOp, alphaOp, 0, layer, 0, -1, -1, -1};
}
DdiStageDef BufferStage(int32_t op) { return {0, op, 24, 0, -1, 0, -1, -1, -1}; }
std::vector<DdiStageDef> DiffuseOnlyPass(int32_t buffer = 0) {
    return {DrawStage(0, 0, 0x10 | 0x20, -1), BufferStage(buffer)};
}
std::vector<DdiStageDef> TexturedPass(int32_t buffer = 0) {
    return {DrawStage(13, 13, 0x1 | 0x400 | 0x2 | 0x800, 0), BufferStage(buffer)};
}

// Vertices: position, optional group, optional normal, diffuse, optional uv.
struct DrawVertex {
    float x, y, z;
    uint32_t group;
    float nx, ny, nz;
    uint32_t color;
    float u, v;
};
std::vector<uint8_t> PackVertices(uint32_t fvf, const std::vector<DrawVertex>& in) {
    std::vector<uint8_t> out;
    for (const DrawVertex& v : in) {
        auto put = [&](const void* p, size_t n) { out.insert(out.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
        put(&v.x, 12);
        if (fvf & GR_FVF_GROUP)
            put(&v.group, 4);
        if (fvf & GR_FVF_NORMAL)
            put(&v.nx, 12);
        if (fvf & GR_FVF_DIFFUSE)
            put(&v.color, 4);
        if (fvf & GR_FVF_TEXCOORD0)
            put(&v.u, 8);
    }
    return out;
}
// A rectangle in clip space, z as given, as two triangles.
void AddDrawRect(std::vector<DrawVertex>* v, std::vector<uint16_t>* idx, float x0, float y0, float x1, float y1, float z,
             uint32_t color, uint32_t group = 0) {
    uint16_t base = (uint16_t)v->size();
    v->push_back({x0, y0, z, group, 0, 0, -1, color, 0, 1});
    v->push_back({x1, y0, z, group, 0, 0, -1, color, 1, 1});
    v->push_back({x0, y1, z, group, 0, 0, -1, color, 0, 0});
    v->push_back({x1, y1, z, group, 0, 0, -1, color, 1, 0});
    for (uint16_t i : {0, 2, 1, 1, 2, 3})
        idx->push_back((uint16_t)(base + i));
}
void MakeFakeGeoset(DdiId id, uint32_t fvf, const std::vector<DrawVertex>& v, const std::vector<uint16_t>& idx) {
    FakeGeoset& g = s_geosets[id];
    g.fvf = fvf;
    g.vertexCount = g.drawVertices = (uint32_t)v.size();
    g.vertices = PackVertices(fvf, v);
    g.indices = idx;
}

// A draw batch in the core's layout.
class DrawBatch {
public:
    explicit DrawBatch(uint32_t ambient = 0) {
        DdiCmdDrawBatch header = {};
        header.size = sizeof(header);
        header.kind = DDI_CMD_DRAW_BATCH;
        header.lightValue = ambient;
        Put(&header, sizeof(header));
    }
    DrawBatch& Shader(DdiId material, uint32_t flags = 0) {
        DdiCmdBatchShader cmd = {};
        cmd.size = sizeof(cmd);
        cmd.kind = DDI_CMD_BATCH_SHADER;
        cmd.shader = material;
        cmd.shaderFlags = flags;
        Put(&cmd, sizeof(cmd));
        return *this;
    }
    DrawBatch& Collage(DdiId collage) {
        DdiCmdBatchCollage cmd = {};
        cmd.size = sizeof(cmd);
        cmd.kind = DDI_CMD_BATCH_COLLAGE;
        cmd.collage = collage;
        cmd.nearestDepth = 1;
        Put(&cmd, sizeof(cmd));
        return *this;
    }
    DrawBatch& Draw(DdiId geometry, uint32_t flags = 0, uint32_t group = 1, uint32_t lights = 0, DdiId model = 1,
                bool dynamic = false, uint32_t color = 0xFFFFFFFF, DdiId view = 1) {
        DdiCmdBatchDraw cmd = {};
        cmd.size = sizeof(cmd);
        cmd.kind = dynamic ? DDI_CMD_BATCH_DRAW_DYNAMIC : DDI_CMD_BATCH_DRAW_STATIC;
        cmd.model = model;
        cmd.geometry = geometry;
        cmd.transformState = view;
        cmd.materialFlags = flags;
        cmd.color = color;
        cmd.order = group;
        cmd.lightSet = lights;
        Put(&cmd, sizeof(cmd));
        return *this;
    }
    uint32_t Run() {
        ((DdiCmdDrawBatch*)m_bytes.data())->totalBytes = (uint32_t)m_bytes.size();
        return DdiExecute(DRAW_DEV, (uint32_t)m_bytes.size(), m_bytes.data());
    }
    std::vector<uint8_t> m_bytes;

private:
    void Put(const void* p, size_t n) {
        size_t at = m_bytes.size();
        m_bytes.resize(at + n);
        memcpy(m_bytes.data() + at, p, n);
    }
};

uint32_t LoadLight(uint32_t slot, uint32_t type, float r, float g, float b, float ar, float ag, float ab, float x,
                  float y, float z, float range = 1000) {
    DxRecords records;
    auto& cmd = records.Add<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
    cmd.slot = slot;
    cmd.type = type;
    cmd.colorR = r;
    cmd.colorG = g;
    cmd.colorB = b;
    cmd.ambientR = ar;
    cmd.ambientG = ag;
    cmd.ambientB = ab;
    cmd.position[0] = x;
    cmd.position[1] = y;
    cmd.position[2] = z;
    cmd.nearDist = 0;
    cmd.farDist = range;
    return records.Run(DRAW_DEV);
}

void IdentityMatrix(float m[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = i == j ? 1.0f : 0.0f;
}

DxStateProbe s_drawProbe;

// One device for the suite; every test starts from an empty fake core,
// no buffers, no shaders and the adapter as it was found.
DxAdapter s_drawAdapter;

class DxDraw : public DxTest {
protected:
    static void TearDownTestSuite() {
        s_drawProbe.Remove();
        DxTestDestroy(DRAW_DEV);
    }
    void SetUp() override {
        DxTest::SetUp();
        s_geosets.clear();
        s_dynamics.clear();
        s_fakeMaterials.clear();
        s_materialFlags.clear();
        s_collages.clear();
        s_groups.clear();
        s_planes.clear();
        s_drawCounters.clear();
        s_loadedGeosets.clear();
        s_indexReads = 0;
        s_graphs.clear();
        s_toggleCalls.clear();
        s_views.clear();
        FakeViewState& v = s_views[1];
        IdentityMatrix(v.view);
        IdentityMatrix(v.projection);
        v.eye[0] = v.eye[1] = v.eye[2] = 0;
        // The fake core starts over with every test; the device keeps its size.
        core->mode = GR_MODE_WINDOWED;
        core->Set(GR_MODE_WINDOWED, GR_METRIC_CX, SCENE);
        core->Set(GR_MODE_WINDOWED, GR_METRIC_CY, SCENE);
        core->Set(GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, 40);
        core->Set(GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, 60);
        context = IDxGetContext(DRAW_DEV);
        if (!context) {
            DxRecords records;
            auto& cmd = records.Add<DdiCmdCreateDevice>(DDI_CMD_CREATE_DEVICE);
            cmd.upcalls = DrawTable();
            ASSERT_EQ(DDI_OK, records.Run(DRAW_DEV));
            ASSERT_EQ(DDI_OK, DxTestApply(DRAW_DEV, GR_PENDING_ALL));
            context = IDxGetContext(DRAW_DEV);
            ASSERT_TRUE(context && context->device);
            s_drawAdapter = context->adapter;
        }
        core->mode = GR_MODE_WINDOWED;
        context->adapter = s_drawAdapter;
        IDxBufferReleaseAll(context);
        IDxShaderReleaseAll(context);
        IDxShaderResetStates(context);
        IDxDrawResetState(context);
        context->hazeEnabled = 0;
        context->planeCount = context->clipPlanes = 0;
        context->device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
        memset(context->lights, 0, sizeof(context->lights));
        ASSERT_EQ(DDI_OK, DxTestClear(DRAW_DEV, 0xFF000000));
    }
    void TearDown() override {
        s_drawProbe.Remove();
        DxTest::TearDown();
    }

    // The drawn frame's top-left 256 x 256 pixels, read before the present
    // that ends it.
    std::vector<uint32_t> Frame() {
        DxReadBack read = DxTestReadPixels(DRAW_DEV, SCENE, SCENE);
        EXPECT_TRUE(read.hadPixels);
        EXPECT_EQ(DDI_OK, DxTestPresent(DRAW_DEV));
        std::vector<uint32_t> out((size_t)SCENE * SCENE, 0);
        EXPECT_TRUE(read.width >= SCENE && read.height >= SCENE) << read.width << " x " << read.height;
        for (uint32_t y = 0; y < SCENE && y < read.height; ++y)
            for (uint32_t x = 0; x < SCENE && x < read.width; ++x)
                out[(size_t)y * SCENE + x] = read.At(x, y) | 0xFF000000;
        return out;
    }

    DxDeviceContext* context = nullptr;
};

}  // namespace dx9draw_test

using namespace dx9draw_test;

// The allocator: the dedicated-buffer threshold, alignment to the stride,
// lock hints, and a transient buffer starting over each frame.
TEST_F(DxDraw, AllocationsArePlacedByTheirSizeStrideAndKind) {
    DxBufferAlloc* shared = DxBufferAllocate(context, DX_BUFFER_VERTEX, 1, DX_BUFFER_DEDICATED - 1, false);
    DxBufferAlloc* whole = DxBufferAllocate(context, DX_BUFFER_VERTEX, 2, DX_BUFFER_DEDICATED / 2, false);
    ASSERT_TRUE(shared && whole);
    EXPECT_EQ(174762u, DX_BUFFER_DEDICATED);
    uint32_t offset, reserved;
    bool hasBuffer;
    EXPECT_EQ(DX_BUFFER_CLASS_SIZE, IDxBufferAllocInfo(shared, &offset, &reserved, &hasBuffer));
    EXPECT_EQ(174762u, IDxBufferAllocInfo(whole, &offset, &reserved, &hasBuffer));

    // Stride 28 then 32 in one transient buffer: the second starts at the
    // next multiple of 32.
    DxBufferAlloc* a = DxBufferAllocate(context, DX_BUFFER_VERTEX, 28, 3, true);
    DxBufferAlloc* b = DxBufferAllocate(context, DX_BUFFER_VERTEX, 32, 2, true);
    DxBufferAlloc* c = DxBufferAllocate(context, DX_BUFFER_INDEX, 2, 6, true);
    ASSERT_TRUE(a && b && c);
    IDxBufferAllocInfo(a, &offset, &reserved, &hasBuffer);
    EXPECT_EQ(0u, offset);
    EXPECT_EQ(84u, reserved);
    IDxBufferAllocInfo(b, &offset, &reserved, &hasBuffer);
    EXPECT_EQ(96u, offset);
    EXPECT_EQ(76u, reserved);
    uint32_t first, count;
    IDxBufferGetRange(b, &first, &count);
    EXPECT_EQ(3u, first);
    EXPECT_EQ(2u, count);

    DxBufferInfo list[8];
    ASSERT_EQ(4u, IDxBufferList(context, list, 8));
    EXPECT_EQ(DX_BUFFER_INDEX, list[3].kind);
    EXPECT_EQ(160u + 12u, list[2].filled + list[3].filled);

    // The first lock of a transient buffer in a frame discards, the next
    // does not overwrite.
    EXPECT_TRUE(DxBufferLock(context, a));
    DxBufferUnlock(a);
    EXPECT_EQ((uint32_t)(D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK), IDxBufferLastLockFlags());
    EXPECT_TRUE(DxBufferLock(context, b));
    DxBufferUnlock(b);
    EXPECT_EQ((uint32_t)(D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK), IDxBufferLastLockFlags());
    context->adapter.compatFlags |= COMPAT_NO_LOCK_HINTS;
    EXPECT_TRUE(DxBufferLock(context, b));
    DxBufferUnlock(b);
    EXPECT_EQ(0u, IDxBufferLastLockFlags());

    // The end of the frame frees the transient allocations and starts their
    // buffers over; the cached ones stay.
    IDxBufferEndFrame(context);
    ASSERT_EQ(4u, IDxBufferList(context, list, 8));
    EXPECT_EQ(0u, list[2].filled + list[3].filled);
    EXPECT_EQ(DX_BUFFER_DEDICATED - 1, list[0].live);
}

// Buffers not drawn from for more than 600 frames go; a cached geoset whose
// buffer was recycled is uploaded again, elsewhere.
TEST_F(DxDraw, IdleBuffersGoAndRecycledGeosetsAreUploadedAgain) {
    s_fakeMaterials[1] = {DiffuseOnlyPass()};
    std::vector<DrawVertex> v;
    std::vector<uint16_t> idx;
    AddDrawRect(&v, &idx, -1, -1, 1, 1, 0.5f, 0xFF00FF00);
    MakeFakeGeoset(1, GR_FVF_POSITION | GR_FVF_DIFFUSE, v, idx);
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    EXPECT_EQ(std::vector<DdiId>{1}, s_loadedGeosets);
    EXPECT_EQ(2u, IDxBufferList(context, nullptr, 0));
    IDxBufferEndFrame(context);  // the frame that drew
    for (int i = 0; i < 600; ++i)
        IDxBufferEndFrame(context);
    EXPECT_EQ(2u, IDxBufferList(context, nullptr, 0)) << "600 frames idle: kept";
    IDxBufferEndFrame(context);
    EXPECT_EQ(0u, IDxBufferList(context, nullptr, 0)) << "601 frames idle: destroyed";

    // Drawn again: read again (its allocations lost their buffers).
    s_indexReads = 0;
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    EXPECT_EQ(1u, s_indexReads);
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    EXPECT_EQ(1u, s_indexReads) << "cached";

    // Fill a shared vertex buffer past three quarters, then free most of it:
    // the end of the frame recycles it and the geoset is uploaded again.
    DxBufferAlloc* filler1 = DxBufferAllocate(context, DX_BUFFER_VERTEX, 16, 6250, false);
    DxBufferAlloc* filler2 = DxBufferAllocate(context, DX_BUFFER_VERTEX, 16, 6250, false);
    ASSERT_TRUE(filler1 && filler2);
    EXPECT_EQ(2u, IDxBufferList(context, nullptr, 0)) << "both beside the geoset";
    DxBufferDiscard(context, filler1);
    DxBufferDiscard(context, filler2);
    IDxBufferEndFrame(context);
    s_indexReads = 0;
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    EXPECT_EQ(1u, s_indexReads);

    // A release of the geoset lets its allocations go at the frame's end.
    DxRecords release;
    auto& cmd = release.Add<DdiCmdRelease>(DDI_CMD_RELEASE);
    cmd.type = DDI_ID_GEOMETRY;
    cmd.id = 1;
    EXPECT_EQ(DDI_OK, release.Run(DRAW_DEV));
    s_indexReads = 0;
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    EXPECT_EQ(1u, s_indexReads);
}

// The triangle sort: farthest first by the mode's key, ties by their indices;
// an index past the vertices leaves the indices as they were.
TEST(DxSortTriangles, KeysTiesAndRefusals) {
    // Depths per vertex.
    const float depths[6] = {1, 5, 3, 2, 4, 0};
    struct Case {
        uint32_t mode;
        std::vector<uint16_t> in, out;
    } cases[] = {
        // Triangles (0,1,2): min 1 sum 9 max 5; (3,4,5): min 0 sum 6 max 4; (0,3,4): min 1 sum 7 max 4.
        {0x20000, {0, 1, 2, 3, 4, 5, 0, 3, 4}, {0, 1, 2, 0, 3, 4, 3, 4, 5}},
        {0x40000, {0, 1, 2, 3, 4, 5, 0, 3, 4}, {0, 1, 2, 0, 3, 4, 3, 4, 5}},
        {0x80000, {3, 4, 5, 0, 3, 4, 0, 1, 2}, {0, 1, 2, 0, 3, 4, 3, 4, 5}},
        // Equal keys: by first, second, third index.
        {0x80000, {4, 3, 0, 0, 4, 3, 0, 3, 4}, {0, 3, 4, 0, 4, 3, 4, 3, 0}},
        // Fewer than six indices: nothing to do.
        {0x20000, {5, 4, 3}, {5, 4, 3}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> indices = c.in;
        EXPECT_TRUE(IDxSortTriangles(indices.data(), (uint32_t)indices.size(), depths, 6, c.mode));
        EXPECT_EQ(c.out, indices) << "mode 0x" << std::hex << c.mode;
    }
    std::vector<uint16_t> bad = {0, 1, 2, 3, 4, 6};
    EXPECT_FALSE(IDxSortTriangles(bad.data(), 6, depths, 6, 0x20000));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 6}), bad);
}

// Records 25, 22, 24, 24, 25, 24 with two-pass materials: every pass runs
// over the run of items that share the record 25.
TEST_F(DxDraw, PassesRunOverTheItemsThatShareTheirMaterial) {
    s_fakeMaterials[10] = {DiffuseOnlyPass(), DiffuseOnlyPass(3)};
    s_fakeMaterials[11] = {DiffuseOnlyPass(), DiffuseOnlyPass(3)};
    std::vector<DrawVertex> v;
    std::vector<uint16_t> idx;
    AddDrawRect(&v, &idx, -1, -1, 0, 0, 0.5f, 0xFF202020);
    for (DdiId id : {1, 2, 3})
        MakeFakeGeoset(id, GR_FVF_POSITION | GR_FVF_DIFFUSE, v, idx);
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(10).Collage(0).Draw(1).Draw(2).Shader(11).Draw(3).Run());
    uint32_t count;
    const DxDrawTrace* trace = IDxDrawGetTrace(&count);
    std::vector<std::pair<uint32_t, uint32_t>> order;
    for (uint32_t i = 0; i < count; ++i)
        order.push_back({trace[i].item, trace[i].pass});
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {2, 0}, {1, 1}, {2, 1}, {3, 0}, {3, 1}}), order);
    EXPECT_EQ(6u, s_drawCounters[GR_COUNTER_DRAW_CALLS]);
    EXPECT_EQ(4u, s_drawCounters[GR_COUNTER_MATERIAL_PASSES]);
    EXPECT_EQ(2u, s_drawCounters[GR_COUNTER_MATERIALS]);

    // A material that cannot begin its pass skips its item; the next item
    // starts again at pass 0.
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(99).Collage(0).Draw(1).Shader(10).Draw(2).Run());
    trace = IDxDrawGetTrace(&count);
    order.clear();
    for (uint32_t i = 0; i < count; ++i)
        order.push_back({trace[i].item, trace[i].pass});
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}, {2, 1}}), order);
}

// Inside a group the items gather by vertex format, first format first, in
// four chains; the fourth takes every further format.  Groups keep their order.
TEST_F(DxDraw, ItemsGatherByGroupAndVertexFormat) {
    s_fakeMaterials[1] = {DiffuseOnlyPass()};
    const uint32_t formats[] = {GR_FVF_POSITION | GR_FVF_DIFFUSE,
                                GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0,
                                GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE,
                                GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0,
                                GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(2)};
    std::vector<DrawVertex> v;
    std::vector<uint16_t> idx;
    AddDrawRect(&v, &idx, -1, -1, 0, 0, 0.5f, 0xFF202020);
    // Formats by draw: 0 1 2 3 4 0 3, then a second group with 4 0.
    const uint32_t byDraw[] = {0, 1, 2, 3, 4, 0, 3, 4, 0};
    DrawBatch batch;
    batch.Shader(1).Collage(0);
    for (uint32_t i = 0; i < 9; ++i) {
        MakeFakeGeoset(i + 1, formats[byDraw[i]], v, idx);
        batch.Draw(i + 1, 0, i < 7 ? 5 : 2);
    }
    ASSERT_EQ(DDI_OK, batch.Run());
    uint32_t count;
    const DxDrawTrace* trace = IDxDrawGetTrace(&count);
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < count; ++i)
        order.push_back(trace[i].item);
    EXPECT_EQ((std::vector<uint32_t>{1, 6, 2, 3, 4, 5, 7, 8, 9}), order);
}

// Light selection, depth states and depth bias per draw, as a table.
TEST_F(DxDraw, LightsAndDepthStatesFollowTheirFlags) {
    s_fakeMaterials[1] = {DiffuseOnlyPass(), DiffuseOnlyPass(3)};
    std::vector<DrawVertex> v;
    std::vector<uint16_t> idx;
    AddDrawRect(&v, &idx, -1, -1, 0, 0, 0.5f, 0xFF202020);
    MakeFakeGeoset(1, GR_FVF_POSITION | GR_FVF_NORMAL, v, idx);
    ASSERT_EQ(DDI_OK, LoadLight(3, DX_LIGHT_OMNI, 1, 1, 1, 0.1f, 0.2f, 0.3f, 0, 0, 0));
    ASSERT_EQ(DDI_OK, LoadLight(7, DX_LIGHT_DIRECTIONAL, 1, 1, 1, 0.01f, 0.02f, 0.03f, 0, 0, 1));
    for (uint32_t slot = 10; slot < 19; ++slot)
        ASSERT_EQ(DDI_OK, LoadLight(slot, DX_LIGHT_OMNI, 1, 1, 1, 0.001f, 0, 0, 0, 0, 0));
    EXPECT_EQ(DDI_ERR_BAD_COMMAND, LoadLight(32, DX_LIGHT_OMNI, 1, 1, 1, 0, 0, 0, 0, 0, 0));

    struct Row {
        const char* what;
        uint32_t materialFlags, drawFlags, lights;
        uint32_t dir, omni;
        float ambientR;
        uint32_t zfunc0, zfunc1, zwrite, zenable;
        float bias1;
    } rows[] = {
        {"lit, both kinds", 0x80000, 0, 1u << 3 | 1u << 7, 1u << 7, 1u << 3, 0.11f, D3DCMP_LESSEQUAL, D3DCMP_EQUAL, 1, 1,
         0},
        {"ignoring directional lights", 0x80000, 0x1000, 1u << 3 | 1u << 7, 0, 1u << 3, 0.11f, D3DCMP_LESSEQUAL,
         D3DCMP_EQUAL, 1, 1, 0},
        {"nine omni lights: the eight highest", 0x80000, 0, 0x7FC00, 0, 0x7F800, 0.009f, D3DCMP_LESSEQUAL,
         D3DCMP_EQUAL, 1, 1, 0},
        {"unlit", 0, 0, 1u << 3, 0, 0, 0, D3DCMP_LESSEQUAL, D3DCMP_EQUAL, 1, 1, 0},
        {"bias on later passes", 0x40000000, 0, 0, 0, 0, 0, D3DCMP_LESSEQUAL, D3DCMP_EQUAL, 1, 1, -1.0f / 65535},
        {"sorted draw of a sorting material", 0x4000000 | 0x400000, 0x40000, 0, 0, 0, 0, D3DCMP_LESSEQUAL,
         D3DCMP_EQUAL, 0, 1, 0},
        {"unsorted draw of the same material", 0x4000000 | 0x400000, 0, 0, 0, 0, 0, D3DCMP_LESSEQUAL, D3DCMP_EQUAL, 1,
         1, 0},
        {"equal compare", 0, 0x4, 0, 0, 0, 0, D3DCMP_EQUAL, D3DCMP_EQUAL, 1, 1, 0},
        {"no depth test or writes", 0x80 | 0x100, 0, 0, 0, 0, 0, D3DCMP_LESSEQUAL, D3DCMP_EQUAL, 0, 0, 0},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(DDI_OK, DrawBatch().Shader(1, r.materialFlags).Collage(0).Draw(1, r.drawFlags, 1, r.lights).Run());
        uint32_t count;
        const DxDrawTrace* t = IDxDrawGetTrace(&count);
        ASSERT_EQ(2u, count) << r.what;
        EXPECT_EQ(r.dir, t[0].dirLights) << r.what;
        EXPECT_EQ(r.omni, t[0].omniLights) << r.what;
        EXPECT_NEAR(r.ambientR, t[0].ambient[0], 1e-6) << r.what;
        EXPECT_EQ(r.zfunc0, t[0].zfunc) << r.what;
        EXPECT_EQ(r.zfunc1, t[1].zfunc) << r.what;
        EXPECT_EQ(r.zwrite, t[0].zwrite) << r.what;
        EXPECT_EQ(r.zenable, t[0].zenable) << r.what;
        EXPECT_EQ(0.0f, t[0].depthBias) << r.what;
        EXPECT_EQ(r.bias1, t[1].depthBias) << r.what;
    }
}

// The matrix helpers: an inverse that a mirrored view has, the zero matrix
// for a singular one, and the clip-plane matrix whose product keeps the
// projection's own columns but the third.
TEST(DxMatrix, InverseAndClipPlaneEmulation) {
    const float mirror[4][4] = {{-2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 0, 0, 1}};
    float inverse[4][4], product[4][4];
    IDxMatrixInverse(inverse, mirror);
    IDxMatrixMultiply(product, mirror, inverse);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(i == j ? 1 : 0, product[i][j], 1e-6) << i << "," << j;
    const float singular[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    IDxMatrixInverse(inverse, singular);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0.0f, inverse[i / 4][i % 4]);

    const float projection[4][4] = {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1.01f, 1}, {0, 0, -0.1f, 0}};
    const float plane[4] = {0.25f, -0.5f, 0.75f, 2};
    float m[4][4], result[4][4];
    IDxClipPlaneMatrix(m, plane);
    IDxMatrixMultiply(result, projection, m);
    for (int i = 0; i < 4; ++i) {
        float applied = 0;
        for (int k = 0; k < 4; ++k)
            applied += projection[i][k] * plane[k];
        EXPECT_FLOAT_EQ(applied, result[i][2]);
        for (int j : {0, 1, 3})
            EXPECT_EQ(projection[i][j], result[i][j]);
    }
}

namespace dx9draw_test {

uint32_t SetDrawHaze(uint32_t color, float nearDist, float farDist) {
    DxRecords records;
    auto& c = records.Add<DdiCmdSetHaze>(DDI_CMD_SET_HAZE);
    c.color = color;
    c.nearDist = nearDist;
    c.farDist = farDist;
    c.applyNow = 1;
    return records.Run(DRAW_DEV);
}

uint32_t SetOneClipPlane(float a, float b, float c, float d) {
    DxRecords records;
    auto& cmd = records.Add<DdiCmdSetClipPlanes>(DDI_CMD_SET_CLIP_PLANES, sizeof(DdiCmdSetClipPlanes) + sizeof(DdiPlane));
    cmd.applyNow = 1;
    cmd.count = 1;
    const DdiPlane plane = {a, b, c, d};
    memcpy(&cmd + 1, &plane, sizeof(plane));
    return records.Run(DRAW_DEV);
}

::testing::AssertionResult AlikeFrames(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    DxGoldenStats stats = DxGoldenDiff(a.data(), b.data(), (uint32_t)a.size());
    if (DxGoldenAccepts(stats, (uint32_t)a.size()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << stats.beyond << " pixels differ, by up to " << stats.largest;
}

}  // namespace dx9draw_test

// Textured, lit, fogged and two-pass quads through the draw path.
TEST_F(DxDraw, GoldenQuadsTexturedLitFoggedAndTwoPass) {
    DxTestAddTexture(20, 8, 8, {GR_FORMAT_ARGB8888});
    s_collages[5] = {20};
    s_fakeMaterials[1] = {TexturedPass()};
    s_fakeMaterials[2] = {DiffuseOnlyPass()};
    s_fakeMaterials[3] = {DiffuseOnlyPass(), TexturedPass(3)};
    std::vector<DrawVertex> v;
    std::vector<uint16_t> idx;
    AddDrawRect(&v, &idx, -0.95f, 0.05f, -0.05f, 0.95f, 0.5f, 0xFFFFFFFF);
    MakeFakeGeoset(1, GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, v, idx);
    v.clear();
    idx.clear();
    AddDrawRect(&v, &idx, 0.05f, 0.05f, 0.95f, 0.95f, 0.5f, 0);
    MakeFakeGeoset(2, GR_FVF_POSITION | GR_FVF_NORMAL, v, idx);
    v.clear();
    idx.clear();
    AddDrawRect(&v, &idx, -0.95f, -0.95f, -0.05f, -0.05f, 0.5f, 0xFF30C030);
    MakeFakeGeoset(3, GR_FVF_POSITION | GR_FVF_DIFFUSE, v, idx);
    v.clear();
    idx.clear();
    AddDrawRect(&v, &idx, 0.05f, -0.95f, 0.95f, -0.05f, 0.5f, 0xFF000080);
    MakeFakeGeoset(4, GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, v, idx);

    // Travelling away from the eye: it lights a quad facing the eye.
    ASSERT_EQ(DDI_OK, LoadLight(0, DX_LIGHT_DIRECTIONAL, 0.8f, 0.3f, 0.1f, 0.1f, 0.1f, 0.2f, 0, 0, 1));
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(5).Draw(1).Shader(2, 0x80000).Collage(0).Draw(2, 0, 1, 1).Run());
    ASSERT_EQ(DDI_OK, SetDrawHaze(0xFFE04040, 0.0f, 1.0f));
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(2).Collage(0).Draw(3).Run());
    ASSERT_EQ(DDI_OK, SetDrawHaze(0, 0, 0));
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(3).Collage(5).Draw(4).Run());
    std::vector<uint32_t> frame = Frame();
    EXPECT_TRUE(DxGoldenMatch("dx9_draw_quads", frame.data()));
}

// A skinned mesh drawn by the vertex shader and converted on the processor
// looks the same; a group at the device's bone limit goes to the processor.
TEST_F(DxDraw, SkinningByTheShaderAndByTheProcessorAgree) {
    s_fakeMaterials[1] = {DiffuseOnlyPass()};
    s_groups[1] = {{{{0.5f, 0, 0, -0.4f}, {0, 0.5f, 0, 0.3f}, {0, 0, 1, 0}}, 0},
                   {{{0, -0.5f, 0, 0.4f}, {0.5f, 0, 0, -0.3f}, {0, 0, 1, 0}}, 0}};
    std::vector<DrawVertex> v;
    std::vector<uint16_t> idx;
    AddDrawRect(&v, &idx, -1, -1, 1, 1, 0.5f, 0xFFC08020, 0);
    AddDrawRect(&v, &idx, -1, -1, 1, 0, 0.5f, 0xFF2080C0, 1);
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE;
    MakeFakeGeoset(1, fvf, v, idx);
    ASSERT_GE(context->maxBones, 2u);
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    EXPECT_EQ(8u, s_drawCounters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM]);
    std::vector<uint32_t> hardware = Frame();
    EXPECT_TRUE(DxGoldenMatch("dx9_draw_skinned", hardware.data()));

    ASSERT_EQ(DDI_OK, DxTestClear(DRAW_DEV, 0xFF000000));
    context->adapter.compatFlags |= COMPAT_SOFTWARE_SKINNING;
    IDxBufferReleaseAll(context);
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    EXPECT_EQ(8u, s_drawCounters[GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM]);
    EXPECT_TRUE(AlikeFrames(hardware, Frame()));
    // Processor-skinned vertices are rebuilt every draw.
    s_indexReads = 0;
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    EXPECT_EQ(1u, s_indexReads);

    // Without the rule, a group at the bone limit (any vertex, not only the
    // last) takes the processor path too.
    context->adapter.compatFlags = s_drawAdapter.compatFlags;
    IDxBufferReleaseAll(context);
    s_drawCounters.clear();
    std::swap(s_geosets[1].vertices[16], s_geosets[1].vertices[16 + 20 * 4]);  // a group-1 vertex first
    uint32_t bones = context->maxBones;
    context->maxBones = 1;
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    context->maxBones = bones;
    EXPECT_EQ(8u, s_drawCounters[GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM]);
    EXPECT_EQ(0u, s_drawCounters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM]);
    Frame();
}

// Transparent triangles sorted far to near blend in that order; the sorted
// indices are rebuilt every draw and never cached.
TEST_F(DxDraw, DepthSortedTransparentTriangles) {
    s_fakeMaterials[1] = {DiffuseOnlyPass(7)};
    std::vector<DrawVertex> v = {
        // Near (z 0.2) red, middle (0.5) green, far (0.8) blue, overlapping.
        {-0.9f, -0.6f, 0.2f, 0, 0, 0, 0, 0x80FF0000, 0, 0}, {0.5f, -0.6f, 0.2f, 0, 0, 0, 0, 0x80FF0000, 0, 0},
        {-0.2f, 0.8f, 0.2f, 0, 0, 0, 0, 0x80FF0000, 0, 0},  {-0.5f, -0.8f, 0.5f, 0, 0, 0, 0, 0x8000FF00, 0, 0},
        {0.9f, -0.8f, 0.5f, 0, 0, 0, 0, 0x8000FF00, 0, 0},  {0.2f, 0.6f, 0.5f, 0, 0, 0, 0, 0x8000FF00, 0, 0},
        {-0.7f, -0.2f, 0.8f, 0, 0, 0, 0, 0x800000FF, 0, 0}, {0.7f, -0.2f, 0.8f, 0, 0, 0, 0, 0x800000FF, 0, 0},
        {0.0f, 0.9f, 0.8f, 0, 0, 0, 0, 0x800000FF, 0, 0},
    };
    MakeFakeGeoset(1, GR_FVF_POSITION | GR_FVF_DIFFUSE, v, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    s_planes = {0, 0, 1, 0};
    // Without depth writes, so the blend order alone decides.
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1, 0x100).Collage(0).Draw(1, 0x40000).Run());
    std::vector<uint32_t> sorted = Frame();
    EXPECT_TRUE(DxGoldenMatch("dx9_draw_sorted", sorted.data()));
    EXPECT_TRUE(s_loadedGeosets.empty() || s_loadedGeosets == std::vector<DdiId>{1});

    s_indexReads = 0;
    ASSERT_EQ(DDI_OK, DxTestClear(DRAW_DEV, 0xFF000000));
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1, 0x100).Collage(0).Draw(1, 0x40000).Run());
    EXPECT_EQ(1u, s_indexReads) << "sorted indices are not cached";
    EXPECT_TRUE(AlikeFrames(sorted, Frame()));

    ASSERT_EQ(DDI_OK, DxTestClear(DRAW_DEV, 0xFF000000));
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1, 0x100).Collage(0).Draw(1).Run());
    EXPECT_FALSE(AlikeFrames(sorted, Frame())) << "near first blends differently";
}

// One user clip plane emulated through the projection cuts what the
// device's own clip plane cuts.
TEST_F(DxDraw, AnEmulatedClipPlaneCutsLikeTheDevicesOwn) {
    s_fakeMaterials[1] = {DiffuseOnlyPass()};
    std::vector<DrawVertex> v;
    std::vector<uint16_t> idx;
    AddDrawRect(&v, &idx, -1, -1, 1, 1, 0.25f, 0xFF40A0E0);
    MakeFakeGeoset(1, GR_FVF_POSITION | GR_FVF_DIFFUSE, v, idx);
    // Keeps x + 0.5 y >= 0.2; over the quad the plane's distance stays
    // within 0..1, the depth the emulation puts it in.
    context->adapter.compatFlags &= ~COMPAT_EMULATE_CLIP_PLANES;
    ASSERT_EQ(DDI_OK, SetOneClipPlane(0.5f, 0.25f, 0, -0.1f));
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    std::vector<uint32_t> device = Frame();
    EXPECT_EQ(0xFF000000u, device[128 * SCENE + 20]);
    EXPECT_EQ(0xFF40A0E0u, device[128 * SCENE + 240]);

    context->adapter.compatFlags |= COMPAT_EMULATE_CLIP_PLANES;
    context->device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    ASSERT_EQ(DDI_OK, DxTestClear(DRAW_DEV, 0xFF000000));
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    std::vector<uint32_t> emulated = Frame();
    EXPECT_TRUE(AlikeFrames(device, emulated));
    EXPECT_TRUE(DxGoldenMatch("dx9_draw_clip_plane", emulated.data()));

    // A second plane cannot be emulated: the first one still cuts.
    DxRecords two;
    auto& cmd = two.Add<DdiCmdSetClipPlanes>(DDI_CMD_SET_CLIP_PLANES, sizeof(DdiCmdSetClipPlanes) + 2 * sizeof(DdiPlane));
    cmd.applyNow = 1;
    cmd.count = 2;
    const DdiPlane planes[2] = {{0.5f, 0.25f, 0, -0.1f}, {0, -1, 0, 0}};
    memcpy(&cmd + 1, planes, sizeof(planes));
    ASSERT_EQ(DDI_OK, two.Run(DRAW_DEV));
    ASSERT_EQ(DDI_OK, DxTestClear(DRAW_DEV, 0xFF000000));
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    EXPECT_TRUE(AlikeFrames(emulated, Frame()));
}

// Once warmed up, identical frames create no buffer and write no state,
// constant or binding that the device already holds.
TEST_F(DxDraw, SteadyFramesMakeNoRedundantCalls) {
    DxTestAddTexture(20, 8, 8, {GR_FORMAT_ARGB8888});
    s_collages[5] = {20};
    s_fakeMaterials[1] = {TexturedPass()};
    s_fakeMaterials[2] = {DiffuseOnlyPass(), DiffuseOnlyPass(3)};
    std::vector<DrawVertex> v;
    std::vector<uint16_t> idx;
    AddDrawRect(&v, &idx, -1, -1, 0, 0, 0.5f, 0xFFFFFFFF);
    MakeFakeGeoset(1, GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, v, idx);
    MakeFakeGeoset(2, GR_FVF_POSITION | GR_FVF_NORMAL, v, idx);
    FakeDynamic& d = s_dynamics[3];
    d.fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE;
    d.vertexCount = 4;
    d.vertices = PackVertices(d.fvf, v);
    d.indices = idx;
    ASSERT_EQ(DDI_OK, LoadLight(2, DX_LIGHT_OMNI, 1, 1, 1, 0, 0, 0, 0, 0, 0));
    auto frame = [&] {
        DrawBatch().Shader(1).Collage(5).Draw(1).Shader(2, 0x80000).Collage(0).Draw(2, 0, 1, 4).Draw(3, 0, 2, 0, 1, true).Run();
        DxTestPresent(DRAW_DEV);
    };
    for (int i = 0; i < 3; ++i)
        frame();
    ASSERT_TRUE(s_drawProbe.Install(DRAW_DEV));
    s_drawProbe.logStates = true;
    frame();
    std::map<std::string, unsigned> first = s_drawProbe.calls;
    size_t firstStates = s_drawProbe.writes.size();
    s_drawProbe.calls.clear();
    s_drawProbe.writes.clear();
    for (int i = 0; i < 1000; ++i)
        frame();
    s_drawProbe.Remove();
    EXPECT_EQ(0u, s_drawProbe.calls["CreateVertexBuffer"] + s_drawProbe.calls["CreateIndexBuffer"]);
    EXPECT_EQ(0u, s_drawProbe.calls["SetVertexShaderConstantF"]);
    EXPECT_EQ(0u, s_drawProbe.calls["SetPixelShaderConstantF"]);
    // Each frame does what the first steady one did, no more.
    for (const auto& entry : s_drawProbe.calls)
        EXPECT_EQ(first[entry.first] * 1000, entry.second) << entry.first;
    EXPECT_EQ(firstStates * 1000, s_drawProbe.writes.size());
    EXPECT_EQ(5000u, s_drawProbe.calls["DrawIndexedPrimitive"]);
    EXPECT_EQ(2000u, s_drawProbe.calls["SetTexture"]) << "bound and unbound once a frame";
}

namespace dx9draw_test {

uint32_t SwitchPerfDisplay(bool on) {
    DxRecords records;
    records.Add<DdiCmdSetDebugMode>(DDI_CMD_SET_DEBUG_MODE).on = on;
    return records.Run(DRAW_DEV);
}

uint32_t SendSample(DdiId graph, std::vector<float> values) {
    DxRecords records;
    auto& cmd = records.Add<DdiCmdPerfGraphSample>(DDI_CMD_PERF_GRAPH_SAMPLE);
    cmd.graph = graph;
    cmd.samples = values.data();
    return records.Run(DRAW_DEV);
}

void AddFakeGraph(DdiId id, float minimum, float maximum, uint32_t toggles = 0) {
    FakeGraph& g = s_graphs[id];
    g.title = L"Frame time";
    g.names = {L"Draw", L"Wait"};
    g.colors = {0xFFFF8000, 0xFF00C0FF};
    g.range[0] = minimum;
    g.range[1] = maximum;
    g.toggleNames = {L"Lights", L"Shadows", L"Water", L"Fog"};
    g.toggles = toggles;
}

// The display state starts over with each test.
struct PerfDisplayReset {
    DxDeviceContext* context;
    ~PerfDisplayReset() {
        SwitchPerfDisplay(false);
        IDxPerfHudDestroy(context->perfHud);
        context->perfHud = nullptr;
    }
};

}  // namespace dx9draw_test

// The layout at two back-buffer sizes, the label texts, where samples land,
// and what a narrow back buffer or an empty range does.
TEST_F(DxDraw, PerformanceDisplayLayoutAndSamples) {
    PerfDisplayReset reset{context};
    AddFakeGraph(1, 0, 100);
    EXPECT_EQ(DDI_OK, SendSample(1, {50, 50})) << "no display yet: dropped";
    ASSERT_EQ(DDI_OK, SwitchPerfDisplay(true));
    ASSERT_TRUE(context->perfHud);
    EXPECT_EQ(DDI_OK, SendSample(1, {50, 50}));
    EXPECT_EQ(std::vector<DdiId>{}, s_loadedGeosets);
    DxPerfLayout layout;
    // Before its first layout a graph keeps no sample.
    ASSERT_TRUE(IDxPerfHudLayout(context->perfHud, 1, 0, 0, &layout));
    EXPECT_EQ(0u, layout.points);
    EXPECT_EQ(0u, layout.cursor);

    struct Size {
        uint32_t w, h;
        float graph[4], legend[4];
        uint32_t points;
    } sizes[] = {
        {1024, 768, {4, 614, 836, 154}, {900, 154, 1020, 186}, 416},
        {800, 600, {4, 480, 612, 120}, {676, 120, 796, 152}, 304},
    };
    for (const Size& s : sizes) {
        ASSERT_TRUE(IDxPerfHudLayout(context->perfHud, 1, s.w, s.h, &layout));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s.graph[i], layout.graph[i]) << s.w << " graph " << i;
            EXPECT_EQ(s.legend[i], layout.legend[i]) << s.w << " legend " << i;
        }
        EXPECT_EQ(s.points, layout.points);
        EXPECT_EQ(s.legend[3] + 20, layout.toggles[1]);
        EXPECT_EQ(s.legend[3] + 100, layout.toggles[3]);
    }
    // At 800 x 600 (top 120, bottom 480): the maximum on the top edge, the
    // minimum or below on the bottom edge, above the maximum on the top.
    float x, y;
    EXPECT_EQ(DDI_OK, SendSample(1, {100, 0}));
    EXPECT_EQ(DDI_OK, SendSample(1, {150, -5}));
    EXPECT_EQ(DDI_OK, SendSample(1, {25, 75}));
    const float want[3][2] = {{120, 480}, {120, 480}, {390, 210}};
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t s = 0; s < 2; ++s) {
            ASSERT_TRUE(IDxPerfHudPoint(context->perfHud, 1, s, k, &x, &y));
            EXPECT_EQ(4.0f + 2 * k, x);
            EXPECT_EQ(want[k][s], y) << k << "," << s;
        }
    // A resize starts every plot at the bottom; samples go on at the cursor.
    ASSERT_TRUE(IDxPerfHudLayout(context->perfHud, 1, 1024, 768, &layout));
    EXPECT_EQ(3u, layout.cursor);
    ASSERT_TRUE(IDxPerfHudPoint(context->perfHud, 1, 0, 0, &x, &y));
    EXPECT_EQ(614.0f, y);
    EXPECT_EQ(DDI_OK, SendSample(1, {100, 100}));
    ASSERT_TRUE(IDxPerfHudPoint(context->perfHud, 1, 0, 3, &x, &y));
    EXPECT_EQ(154.0f, y);

    // Narrower than the side panel: no plot, and samples are dropped.
    ASSERT_TRUE(IDxPerfHudLayout(context->perfHud, 1, 150, 400, &layout));
    EXPECT_EQ(0u, layout.points);
    EXPECT_EQ(0u, layout.cursor);
    EXPECT_EQ(DDI_OK, SendSample(1, {1, 1}));
    // Back to a wide one, the cursor fits again.
    ASSERT_TRUE(IDxPerfHudLayout(context->perfHud, 1, 800, 600, &layout));
    EXPECT_EQ(DDI_OK, SendSample(1, {100, 100}));

    // An empty range takes a range of 1: no NaN reaches the plot.
    AddFakeGraph(2, 5, 5);
    EXPECT_EQ(DDI_OK, SendSample(2, {0, 0}));
    ASSERT_TRUE(IDxPerfHudLayout(context->perfHud, 2, 800, 600, &layout));
    EXPECT_EQ(DDI_OK, SendSample(2, {5.5f, 7}));
    ASSERT_TRUE(IDxPerfHudPoint(context->perfHud, 2, 0, 0, &x, &y));
    EXPECT_EQ(300.0f, y);
    ASSERT_TRUE(IDxPerfHudPoint(context->perfHud, 2, 1, 0, &x, &y));
    EXPECT_EQ(120.0f, y);
    // A graph the core does not know gets nothing and the record is accepted.
    EXPECT_EQ(DDI_OK, SendSample(9, {1, 2}));
    EXPECT_FALSE(IDxPerfHudLayout(context->perfHud, 9, 800, 600, &layout));
}

TEST(DxPerfLabels, TheTenGridLabelsOfARange) {
    struct Case {
        float minimum, maximum;
        const char* first;
        const char* last;
    } cases[] = {{0, 100, "10", "100"}, {0, 1, "0.10", "1.00"}, {-50, 50, "-40", "50"}, {3, 3, "3.10", "4.00"}};
    for (const Case& c : cases) {
        char first[16], last[16];
        IDxPerfHudLabel(c.minimum, c.maximum, 0, first, sizeof(first));
        IDxPerfHudLabel(c.minimum, c.maximum, 9, last, sizeof(last));
        EXPECT_STREQ(c.first, first) << c.minimum << ".." << c.maximum;
        EXPECT_STREQ(c.last, last) << c.minimum << ".." << c.maximum;
    }
}

// Tab and Shift+Tab step through the graphs, Alt and a digit or letter flips
// a toggle, and releasing the shown graph shows the next.
TEST_F(DxDraw, PerformanceDisplayKeysAndRelease) {
    PerfDisplayReset reset{context};
    ASSERT_EQ(DDI_OK, SwitchPerfDisplay(true));
    DxPerfHud* hud = context->perfHud;
    IDxPerfHudSelect(hud, false);
    EXPECT_EQ(0u, IDxPerfHudCurrent(hud)) << "no graphs: nothing shown";
    for (DdiId id : {2, 4, 7}) {
        AddFakeGraph(id, 0, 10, 0x5);
        ASSERT_EQ(DDI_OK, SendSample(id, {1, 2}));
    }
    IDxPerfHudSelect(hud, false);
    EXPECT_EQ(2u, IDxPerfHudCurrent(hud));
    IDxPerfHudSelect(hud, true);
    EXPECT_EQ(7u, IDxPerfHudCurrent(hud)) << "Shift+Tab from the first goes to the last";
    IDxPerfHudSelect(hud, false);
    EXPECT_EQ(2u, IDxPerfHudCurrent(hud));

    DxPerfLayout before, after;
    ASSERT_TRUE(IDxPerfHudLayout(hud, 2, 800, 600, &before));
    HWND window = DxTestWindow(DRAW_DEV);
    SendMessageW(window, WM_SYSCHAR, '3', 0);
    SendMessageW(window, WM_SYSCHAR, 'x', 0);
    SendMessageW(window, WM_SYSCHAR, '!', 0);
    EXPECT_EQ((std::vector<std::pair<DdiId, uint32_t>>{{2, 0xD}, {2, 0xF}}), s_toggleCalls);
    // Toggles 1 and 3 gained their ticks: two segments each.
    ASSERT_TRUE(IDxPerfHudLayout(hud, 2, 800, 600, &after));
    EXPECT_EQ(before.lineVertices + 8, after.lineVertices);
    SendMessageW(window, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(4u, IDxPerfHudCurrent(hud));

    DxRecords release;
    auto& cmd = release.Add<DdiCmdRelease>(DDI_CMD_RELEASE);
    cmd.type = DDI_ID_PERF_GRAPH;
    cmd.id = 4;
    EXPECT_EQ(DDI_OK, release.Run(DRAW_DEV));
    EXPECT_EQ(7u, IDxPerfHudCurrent(hud));
    EXPECT_FALSE(IDxPerfHudLayout(hud, 4, 800, 600, &after));
}

// One graph over a cleared frame.
TEST_F(DxDraw, GoldenPerformanceGraph) {
    PerfDisplayReset reset{context};
    ASSERT_EQ(DDI_OK, SwitchPerfDisplay(true));
    AddFakeGraph(1, 0, 100, 0x2);
    ASSERT_EQ(DDI_OK, SendSample(1, {0, 0}));
    DxPerfLayout layout;
    ASSERT_TRUE(IDxPerfHudLayout(context->perfHud, 1, SCENE, SCENE, &layout));
    ASSERT_EQ(32u, layout.points);
    for (uint32_t k = 0; k < 32; ++k)
        ASSERT_EQ(DDI_OK, SendSample(1, {50 + 45 * sinf((float)k / 4), 10.0f + 2 * (float)k}));
    ASSERT_EQ(DDI_OK, DxTestClear(DRAW_DEV, 0xFF102030));
    std::vector<uint32_t> frame = Frame();
    EXPECT_TRUE(DxGoldenMatch("dx9_perf_graph", frame.data()));
}

// Geometry the back end cannot trust or fill is not drawn: a lock that fails
// leaves no item to draw from and frees what was taken at the frame's end;
// a geoset index past its vertices is refused.
TEST_F(DxDraw, UnfilledOrOutOfRangeGeometryIsNotDrawn) {
    s_fakeMaterials[1] = {DiffuseOnlyPass()};
    std::vector<DrawVertex> v;
    std::vector<uint16_t> idx;
    AddDrawRect(&v, &idx, -1, -1, 1, 1, 0.5f, 0xFFFFFFFF);
    FakeDynamic& d = s_dynamics[3];
    d.fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE;
    d.vertexCount = 4;
    d.vertices = PackVertices(d.fvf, v);
    d.indices = idx;
    MakeFakeGeoset(1, GR_FVF_POSITION | GR_FVF_DIFFUSE, v, idx);
    uint32_t count;
    for (uint32_t failing : {1u, 2u}) {
        IDxBufferFailLocks(failing);   // the vertex lock, then the index lock too
        ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(3, 0, 1, 0, 1, true).Run());
        IDxDrawGetTrace(&count);
        EXPECT_EQ(0u, count) << failing;
    }
    IDxBufferFailLocks(1);
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    IDxDrawGetTrace(&count);
    EXPECT_EQ(0u, count);
    // Only the geoset's cached indices are left after the frame.
    IDxBufferEndFrame(context);
    EXPECT_EQ(1u, IDxBufferAllocCount(context));
    // The vertices that failed were not cached: they are read again.
    s_indexReads = 0;
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Draw(3, 0, 1, 0, 1, true).Run());
    IDxDrawGetTrace(&count);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(1u, s_indexReads);

    // An index equal to the vertex count would read past the buffer.
    s_geosets[1].indices[4] = 4;
    IDxBufferReleaseGeoset(context, 1);
    ASSERT_EQ(DDI_OK, DrawBatch().Shader(1).Collage(0).Draw(1).Run());
    IDxDrawGetTrace(&count);
    EXPECT_EQ(0u, count);
}
