// Draw batches under Wine: CPU time and Direct3D calls per draw of a batch of
// 1,000 draws over 20 materials, 8 vertex formats and 4 lights, against the
// same back end forgetting every selection after each draw (a back end that
// sets every state per draw); and the triangle sort of 10,000 triangles
// against std::sort with the same order.
#include "benchdevice.h"
#include "benchtime.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9local.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"

#include <windows.h>
#include <algorithm>
#include <random>
#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

// Replays one prepared batch of 1,000 draws through DdiExecute, once with the back end's cached
// selections and once with them forgotten after each draw, and compares time and Direct3D calls.
// MakeBatch writes the command records; the back end then asks for geometry, materials, textures
// and matrices through the upcalls here, which answer from small static data. Hook puts counting
// functions in front of the device, so it has to run after the device exists and before the
// batches are measured. A separate part times IDxSortTriangles against std::sort.
constexpr uint32_t MATERIALS = 20, FORMATS = 8, DRAWS = 1000;
const uint32_t s_formats[FORMATS] = {
    GR_FVF_POSITION | GR_FVF_DIFFUSE,
    GR_FVF_POSITION | GR_FVF_NORMAL,
    GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0,
    GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0,
    GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE,
    GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(2),
    GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2),
    GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0,
};
// One vertex buffer per entry of s_formats, with the same index. main sizes them to four zeroed
// vertices before the first batch, because GetVertices hands out their data pointers. With all
// positions zero the triangles have no area, so the draws cost state and call work but hardly any
// pixels.
std::vector<uint8_t> s_vertices[FORMATS];
// Two triangles of a quad that share the edge between vertices 1 and 2.
const uint16_t s_indices[6] = {0, 2, 1, 1, 2, 3};

bool GetIndices(DdiId, uint32_t* count, const uint16_t** indices, uint32_t* vertexCount) {
    *count = 6;
    *indices = s_indices;
    *vertexCount = 4;
    return true;
}
// The id picks the format by its remainder, so geometry 22 uses format 6 and geometry 8 uses
// format 0.
bool GetVertices(DdiId id, uint32_t* count, const void** vertices, uint32_t* fvf) {
    *count = 4;
    *vertices = s_vertices[id % FORMATS].data();
    *fvf = s_formats[id % FORMATS];
    return true;
}
// stageCounts[pass] comes in as the room in stages and goes out as the number filled, so less room
// than two is refused. Every material has a single pass.
bool GetPass(DdiId id, uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages, uint32_t* flags, bool* isLast) {
    if (stageCounts[pass] < 2)
        return false;
    // Diffuse only, or modulated by a texture; opaque or additive.
    stages[0] = id % 2 ? DdiStageDef{0x1 | 0x400 | 0x2 | 0x800, 13, 13, 0, 0, 0, -1, -1, -1}
                       : DdiStageDef{0x10 | 0x20, 0, 0, 0, -1, 0, -1, -1, -1};
    // Together the tests on 2 and 3 give four different passes that repeat every six ids.
    // Neighbouring materials always differ in the first stage, so a change of material brings a
    // real change of state.
    stages[1] = DdiStageDef{0, id % 3 ? 0 : 3, 24, 0, -1, 0, -1, -1, -1};
    stageCounts[pass] = 2;
    *flags = 0;
    *isLast = true;
    return true;
}
// One texture stands for every collage, so the materials differ in their states and not in their
// textures.
const DdiId s_collageTextures[1] = {1};
void CollageTextures(DdiId, uint32_t* count, const DdiId** textures) {
    *count = 1;
    *textures = s_collageTextures;
}
void TexGetInfo(DdiId, Coord2u* dims, uint32_t* levels, uint32_t* flags) {
    *dims = {8, 8};
    *levels = 1;
    *flags = 0;
}
bool TexGetFormat(DdiId, uint32_t n, GrFormat* format, uint32_t* bits) {
    if (n)
        return false;
    *format = GR_FORMAT_ARGB8888;
    *bits = 32;
    return true;
}
uint32_t TexGetType(DdiId) { return 0; }
// Eight rows of eight 4-byte texels: 32 bytes are written per row and the rest of the pitch is
// left alone.
void TexBlt(DdiId, uint8_t* dest, GrFormat, uint32_t pitch, uint32_t) {
    for (uint32_t y = 0; y < 8; ++y)
        memset(dest + y * pitch, 0x80, 32);
}
// An identity matrix, shared by Transforms and GroupMatrices; being static, it stays valid after
// they return its address.
const GrMatrix s_group = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
const GrMatrix* Transforms(DdiId, uint32_t, uint32_t* count) {
    *count = 1;
    return &s_group;
}
const float* GroupMatrices(DdiId, uint32_t, uint32_t* count) {
    *count = 1;
    return &s_group.m[0][0];
}
void Matrices(DdiId, float view[4][4], float projection[4][4], float eye[3]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            view[i][j] = projection[i][j] = i == j ? 1.0f : 0.0f;
    eye[0] = eye[1] = eye[2] = 0;
}

// Calls counted in front of the device's interface table.
void* const* s_real;
// One entry for each method of IDirect3DDevice9, the three of IUnknown included, so slots 0 to
// 118.
void* s_table[119];
// Raised by the counting functions and set back to zero after the warm-up of each mode.
uint64_t s_calls;

// Defines a function that counts the call and passes it on unchanged. slot has to be the method's
// place in the IDirect3DDevice9 table and params its exact signature, because the cast keeps a
// mismatch from being noticed at build time.
#define COUNTED(slot, name, params, args)                                     \
    HRESULT WINAPI Count##name params {                                       \
        ++s_calls;                                                            \
        typedef HRESULT(WINAPI * Proc) params;                                \
        return ((Proc)s_real[slot])args;                                      \
    }
// The slot numbers are repeated in Hook, so a further counter needs a line in both places. Methods
// without a line here are called as usual but not counted.
COUNTED(57, SetRenderState, (IDirect3DDevice9 * d, D3DRENDERSTATETYPE a, DWORD b), (d, a, b))
COUNTED(65, SetTexture, (IDirect3DDevice9 * d, DWORD a, IDirect3DBaseTexture9* b), (d, a, b))
COUNTED(67, SetTextureStageState, (IDirect3DDevice9 * d, DWORD a, D3DTEXTURESTAGESTATETYPE b, DWORD c), (d, a, b, c))
COUNTED(69, SetSamplerState, (IDirect3DDevice9 * d, DWORD a, D3DSAMPLERSTATETYPE b, DWORD c), (d, a, b, c))
COUNTED(82, DrawIndexedPrimitive, (IDirect3DDevice9 * d, D3DPRIMITIVETYPE a, INT b, UINT c, UINT e, UINT f, UINT g),
        (d, a, b, c, e, f, g))
COUNTED(87, SetVertexDeclaration, (IDirect3DDevice9 * d, IDirect3DVertexDeclaration9* a), (d, a))
COUNTED(89, SetFVF, (IDirect3DDevice9 * d, DWORD a), (d, a))
COUNTED(92, SetVertexShader, (IDirect3DDevice9 * d, IDirect3DVertexShader9* a), (d, a))
COUNTED(94, SetVertexShaderConstantF, (IDirect3DDevice9 * d, UINT a, const float* b, UINT c), (d, a, b, c))
COUNTED(100, SetStreamSource, (IDirect3DDevice9 * d, UINT a, IDirect3DVertexBuffer9* b, UINT c, UINT e),
        (d, a, b, c, e))
COUNTED(104, SetIndices, (IDirect3DDevice9 * d, IDirect3DIndexBuffer9* a), (d, a))
COUNTED(107, SetPixelShader, (IDirect3DDevice9 * d, IDirect3DPixelShader9* a), (d, a))
COUNTED(109, SetPixelShaderConstantF, (IDirect3DDevice9 * d, UINT a, const float* b, UINT c), (d, a, b, c))
#undef COUNTED

void Hook(IDirect3DDevice9* device) {
    // A COM object starts with the pointer to its method table. The original is kept for the
    // counting functions, which would call themselves without end if they went through s_table.
    s_real = *(void* const**)device;
    // The whole table is copied before slots are replaced, so that the uncounted methods still
    // lead to the original functions. Just this one device object is switched over; its original
    // table is not written to.
    memcpy(s_table, s_real, sizeof(s_table));
    s_table[57] = (void*)CountSetRenderState;
    s_table[65] = (void*)CountSetTexture;
    s_table[67] = (void*)CountSetTextureStageState;
    s_table[69] = (void*)CountSetSamplerState;
    s_table[82] = (void*)CountDrawIndexedPrimitive;
    s_table[87] = (void*)CountSetVertexDeclaration;
    s_table[89] = (void*)CountSetFVF;
    s_table[92] = (void*)CountSetVertexShader;
    s_table[94] = (void*)CountSetVertexShaderConstantF;
    s_table[100] = (void*)CountSetStreamSource;
    s_table[104] = (void*)CountSetIndices;
    s_table[107] = (void*)CountSetPixelShader;
    s_table[109] = (void*)CountSetPixelShaderConstantF;
    *(void**)device = s_table;
}

// Appends a zeroed record with size and kind filled in. The pointer is good until the next Put on
// the same vector, which may move the bytes, so callers set the fields of one record before adding
// another.
template <class T> T* Put(std::vector<uint8_t>* bytes, uint32_t kind) {
    size_t at = bytes->size();
    bytes->resize(at + sizeof(T));
    T* cmd = (T*)(bytes->data() + at);
    memset((void*)cmd, 0, sizeof(T));
    cmd->size = sizeof(T);
    cmd->kind = kind;
    return cmd;
}

// 1,000 draws in the core's order: sorted by material, each material's draws
// over the vertex formats, lights from four slots.
std::vector<uint8_t> MakeBatch() {
    std::vector<uint8_t> bytes;
    // The batch header has to lead the stream, but its totalBytes is known just at the end. It is
    // written there through bytes.data(), since the pointer returned here is stale by then.
    Put<DdiCmdDrawBatch>(&bytes, DDI_CMD_DRAW_BATCH)->lightValue = 0xFF202020;
    // A fixed seed, so that repeated runs of the program measure the same batch.
    std::mt19937 random(5);
    for (uint32_t m = 0; m < MATERIALS; ++m) {
        auto* shader = Put<DdiCmdBatchShader>(&bytes, DDI_CMD_BATCH_SHADER);
        shader->shader = m + 1;
        shader->shaderFlags = m % 4 ? 0 : 0x80000;
        auto* collage = Put<DdiCmdBatchCollage>(&bytes, DDI_CMD_BATCH_COLLAGE);
        collage->collage = 1;
        collage->nearestDepth = 1;
        // 1,000 draws over 20 materials: 50 draws follow each shader and collage record.
        for (uint32_t i = 0; i < DRAWS / MATERIALS; ++i) {
            auto* draw = Put<DdiCmdBatchDraw>(&bytes, DDI_CMD_BATCH_DRAW_STATIC);
            draw->model = 1;
            // Ids run from 1 to 32, four for each vertex format: picks of 5 and 2 give 1 + 5 + 16
            // = 22. Different geometries can thus share a format, and the format changes often
            // within one material.
            draw->geometry = 1 + (uint32_t)(random() % FORMATS) + FORMATS * (uint32_t)(random() % 4);
            draw->transformState = 1;
            draw->color = 0xFFFFFFFF;
            // Five materials share an order value, so it goes from 1 to 4 and never falls along
            // the batch.
            draw->order = 1 + m / 5;
            // Four bits, matching the four light slots that main fills.
            draw->lightSet = 0xF;
        }
    }
    ((DdiCmdDrawBatch*)bytes.data())->totalBytes = (uint32_t)bytes.size();
    return bytes;
}

}  // namespace

int main() {
    static DdiUpcallTable upcalls = {};
    benchdevice::Install(&upcalls);
    upcalls.textureGetInfo = (DdiUpcallProc)TexGetInfo;
    upcalls.textureGetFormat = (DdiUpcallProc)TexGetFormat;
    upcalls.textureGetType = (DdiUpcallProc)TexGetType;
    upcalls.textureBlt = (DdiUpcallProc)TexBlt;
    upcalls.geosetGetIndices = GetIndices;
    upcalls.geosetGetVertices = GetVertices;
    upcalls.materialGetPass = GetPass;
    upcalls.collageGetTextures = CollageTextures;
    upcalls.modelGetTransforms = Transforms;
    upcalls.modelGetGroupMatrices = GroupMatrices;
    upcalls.transformGetMatrices = Matrices;
    benchdevice::SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_CX, 320, 0);
    benchdevice::SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_CY, 240, 0);
    benchdevice::SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_VSYNC, 0, 0);

    std::vector<uint8_t> records;
    // The device is created by the first record, since the settings and lights after it in the
    // same stream need it.
    Put<DdiCmdCreateDevice>(&records, DDI_CMD_CREATE_DEVICE)->upcalls = &upcalls;
    Put<DdiCmdApplySettings>(&records, DDI_CMD_APPLY_SETTINGS)->pending = GR_PENDING_ALL;
    // The four lights alternate between types 0 and 1 and are otherwise alike.
    for (uint32_t slot = 0; slot < 4; ++slot) {
        auto* light = Put<DdiCmdSetLight>(&records, DDI_CMD_SET_LIGHT);
        light->slot = slot;
        light->type = slot % 2;
        light->colorR = light->colorG = light->colorB = 0.5f;
        light->position[2] = 1;
        light->farDist = 100;
    }
    if (DdiExecute(1, (uint32_t)records.size(), records.data()) != DDI_OK || !IDxGetContext(1)) {
        printf("dx9draw: no Direct3D device\n");
        return 1;
    }
    // resize fills the new bytes with zeros, which is all the content these vertices get.
    for (uint32_t f = 0; f < FORMATS; ++f)
        s_vertices[f].resize(4 * GrFvfGetVertexSize(s_formats[f]));
    Hook(IDxGetContext(1)->device);

    std::vector<uint8_t> batch = MakeBatch();
    std::vector<uint8_t> present;
    Put<DdiCmdPresent>(&present, DDI_CMD_PRESENT)->firstAfterReset = 1;   // no swap: the batch's cost
    for (bool naive : {false, true}) {
        IDxDrawForgetEachDraw(naive);
        // Three rounds outside the measurement, so that whatever the back end sets up on first use
        // is neither timed nor counted.
        for (int warm = 0; warm < 3; ++warm) {
            DdiExecute(1, (uint32_t)batch.size(), batch.data());
            DdiExecute(1, (uint32_t)present.size(), present.data());
        }
        // runs is counted in the lambda itself, so dividing by it is right however often the
        // helper calls it. 2,000,000 calls in 400 runs would be 5.00 per draw; calls made by the
        // present are included.
        s_calls = 0;
        unsigned runs = 0;
        double seconds = BenchSecondsPerCall([&](unsigned) {
            DdiExecute(1, (uint32_t)batch.size(), batch.data());
            DdiExecute(1, (uint32_t)present.size(), present.data());
            ++runs;
        });
        printf("dx9draw %s: %.2f us CPU and %.2f Direct3D calls per draw (1,000 draws, 20 materials, 8 formats, "
               "4 lights)\n",
               naive ? "every state per draw" : "cached selections ", seconds * 1e6 / DRAWS,
               (double)s_calls / runs / DRAWS);
    }
    IDxDrawForgetEachDraw(false);

    // The triangle sort against std::sort of the same triangles and order.
    constexpr uint32_t TRIANGLES = 10000, VERTICES = 15000;
    std::mt19937 random(11);
    std::vector<float> depths(VERTICES);
    // Depths lie between 0 and 999.99 in steps of a hundredth.
    for (float& d : depths)
        d = (float)(random() % 100000) / 100;
    std::vector<uint16_t> source(3 * TRIANGLES);
    for (uint16_t& i : source)
        i = (uint16_t)(random() % VERTICES);
    std::vector<uint16_t> work;
    double ours = BenchSecondsPerCall([&](unsigned) {
        // The sort works in place, so each call needs the unsorted indices again. The copy is part
        // of the time, and work keeps its memory from one call to the next.
        work = source;
        IDxSortTriangles(work.data(), (uint32_t)work.size(), depths.data(), VERTICES, 0x40000);
    });
    // The key is the sum of the three corner depths; it orders triangles as their mean would,
    // without the division.
    struct Tri {
        float key;
        uint16_t i[3];
    };
    std::vector<Tri> tris(TRIANGLES);
    double standard = BenchSecondsPerCall([&](unsigned) {
        // Rebuilt for every call, because the last sort left the array in order. The time for
        // std::sort therefore includes computing the keys.
        for (uint32_t t = 0; t < TRIANGLES; ++t) {
            const uint16_t* v = &source[3 * t];
            tris[t].key = depths[v[0]] + depths[v[1]] + depths[v[2]];
            memcpy(tris[t].i, v, sizeof(tris[t].i));
        }
        // The largest depth sum comes first. Equal sums fall back to the index bytes, so triangles
        // that differ still have a definite order.
        std::sort(tris.begin(), tris.end(), [](const Tri& a, const Tri& b) {
            if (a.key != b.key)
                return a.key > b.key;
            return memcmp(a.i, b.i, sizeof(a.i)) < 0;   // not the index order: a close stand-in
        });
    });
    printf("dx9draw triangle sort of 10,000 triangles: %.0f us, std::sort %.0f us\n", ours * 1e6, standard * 1e6);

    // The device and its window go before the process ends: Wine kills a
    // process that exits with a Direct3D device alive (exit 137).
    std::vector<uint8_t> destroy;
    Put<DdiCmdDestroyDevice>(&destroy, DDI_CMD_DESTROY_DEVICE);
    return DdiExecute(1, (uint32_t)destroy.size(), destroy.data()) == DDI_OK ? 0 : 1;
}
