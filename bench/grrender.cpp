// Drawing models: the reference scene of 2,000 models of 4 submodels (3
// materials for every 10 models) through a back end that only counts
// records.  Milliseconds per GrDeviceRenderModels plus EndFrame; the same
// gather sorted with std::sort, and emitted unsorted; heap requests per
// steady frame; state records per draw record; and the light look-up of one
// item among 2,000 partitioned lights against a scan of them all.
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "benchtime.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

// Running totals of CountingExecute. They grow with every frame, so main zeroes them just before
// the one frame it counts.
unsigned s_draws, s_states;
volatile unsigned s_sink;

// Walks the records by their own sizes, so each size must be non-zero or the loop would not
// advance. Only what lies inside draw batches is counted; other records are stepped over.
uint32_t CountingExecute(DdiId, uint32_t bytes, const void* records) {
    for (uint32_t at = 0; at < bytes;) {
        auto* cmd = (const DdiCmd*)((const uint8_t*)records + at);
        if (cmd->kind == DDI_CMD_DRAW_BATCH) {
            auto* batch = (const DdiCmdDrawBatch*)cmd;
            // Nested records begin after the batch's own header, at cmd->size, and end at
            // totalBytes, which includes that header.
            for (uint32_t in = cmd->size; in < batch->totalBytes;) {
                auto* nested = (const DdiCmd*)((const uint8_t*)cmd + in);
                if (nested->kind == DDI_CMD_BATCH_SHADER || nested->kind == DDI_CMD_BATCH_COLLAGE)
                    ++s_states;
                else
                    ++s_draws;
                in += nested->size;
            }
            // Steps over the header and the nested records together; adding only cmd->size would
            // walk the nested ones again as top-level records.
            at += batch->totalBytes;
        } else {
            at += cmd->size;
        }
    }
    return DDI_OK;
}

// The bits of a corner's number choose its signs, bit 0 for x, bit 1 for y and bit 2 for z: corner
// 5 is (half, -half, half). Each row of indices holds three faces of two triangles.
HGrGeoset Box(float half) {
    float v[8][3];
    for (int i = 0; i < 8; ++i)
        v[i][0] = i & 1 ? half : -half, v[i][1] = i & 2 ? half : -half, v[i][2] = i & 4 ? half : -half;
    static const uint16_t indices[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                         2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return GrGeosetCreate(8, GR_FVF_POSITION, v, 36, indices, 0);
}

// The alternative: the same gather, std::sort or nothing, a plain emitter.
TArray<GrSubmodel*> s_lists[GR_SORTS];
TArray<uint8_t> s_out{65536};

// Writes the lists in group order and returns the number of draws. It adds to *states without
// clearing it, so callers zero it first. The bytes copied are just the head of the item: they
// stand for the cost of writing records and are not executed.
unsigned EmitPlain(unsigned* states) {
    // Current state carries over from one list to the next, so a group that starts with the state
    // the last one ended on costs no record.
    DdiId shader = DDI_INVALID_ID, collage = DDI_INVALID_ID;
    unsigned draws = 0;
    s_out.SetCount(0);
    for (auto& list : s_lists)
        for (const GrSubmodel* item : list) {
            if (item->shader != shader || item->collage != collage) {
                *states += (item->shader != shader) + (item->collage != collage);
                shader = item->shader;
                collage = item->collage;
                s_out.AddRange((const uint8_t*)item, 16);
            }
            s_out.AddRange((const uint8_t*)item, sizeof(DdiCmdBatchDraw));
            ++draws;
        }
    return draws;
}

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    // Installed before the device is created, so that the records the device sends go to the
    // counter.
    IGrDeviceSetExecutor(CountingExecute);
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    if (!device) {
        printf("no device\n");
        return 1;
    }
    IGrTransformReset();
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -10, 20}, {0, 200, 0}, {0, 0, 1});
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 2000, 1.5f, GR_PERSPECTIVE_VERTICAL);

    constexpr uint32_t MODELS = 2000, SUBMODELS = 4;
    std::mt19937 random(51);
    std::uniform_real_distribution<float> across(-250, 250), along(5, 600), size(0.5f, 3);
    std::vector<HGrTexture> textures;
    std::vector<HGrMaterial> materials;
    for (uint32_t m = 0; m < MODELS * 3 / 10; ++m) {
        textures.push_back(GrTextureCreateRenderTarget({16, 16}, false));
        // Mostly opaque (front to back), some translucent (back to front),
        // some drawn by state.
        uint32_t kind = m % 10, op = kind < 7 ? 0 : kind < 9 ? 3 : 0, sort = kind < 7 ? 2 : kind < 9 ? 11 : 14;
        // For m = 17 the kind is 7, which gives op 3 and sort 11. Of the 600 materials, 420 get
        // sort 2, 120 sort 11 and 60 sort 14. The texture pointer is good for this call only, as
        // the next push_back may move the vector's storage.
        materials.push_back(GrMaterialCreate(1, &textures.back(), &op, nullptr, nullptr, nullptr, 0, sort));
    }
    std::vector<HGrGeoset> shapes = {Box(1), Box(2), Box(0.5f)};
    std::vector<HGrModel> models;
    for (uint32_t i = 0; i < MODELS; ++i) {
        HGrGeometry geometries[SUBMODELS];
        HGrMaterial used[SUBMODELS];
        for (uint32_t k = 0; k < SUBMODELS; ++k) {
            geometries[k] = (HGrGeometry)shapes[(i + k) % shapes.size()];
            // Ten models in a row share three materials, and the fourth submodel reuses the first:
            // model 25 takes 6, 7, 8 and 6. The last model reaches index 599, the end of the
            // array; MODELS must stay a multiple of 10 for this to hold.
            used[k] = materials[(i / 10) * 3 + k % 3];
        }
        HGrModel model = GrModelCreate(SUBMODELS, geometries, used, nullptr, nullptr);
        // The world transform is shared state: it is reset for each model, moved, and then
        // captured before the next model changes it. Here size supplies the height, not a scale.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, across(random), along(random), size(random));
        GrModelSetTransform(model, 0);
        GrModelCaptureTransform(model);
        models.push_back(model);
    }

    auto frame = [&] {
        GrDeviceRenderModels(device, MODELS, models.data(), 0);
        GrDeviceEndFrame(device);
    };
    // Warm-up frames let buffers grow to their working size, so that the request count below is
    // that of a steady frame.
    for (int i = 0; i < 5; ++i)
        frame();
    uint32_t requests = MemGetRequestCount();
    s_draws = s_states = 0;
    frame();
    uint32_t steadyRequests = MemGetRequestCount() - requests;
    // Copied out now, because the timed frames that follow go on adding to the totals.
    unsigned draws = s_draws, states = s_states;
    double full = BenchSecondsPerCall([&](unsigned) { frame(); });
    printf("GrDeviceRenderModels + EndFrame, %u models x %u submodels: %.3f ms a frame; %u heap requests a steady "
           "frame; %u draws, %.3f state records a draw\n",
           MODELS, SUBMODELS, full * 1e3, steadyRequests, draws, (double)states / draws);

    // The same gather by hand, then std::sort on state or no sort at all.
    DdiId deviceId = IGrDeviceFromHandle(device)->GetId();
    // Empties the lists and queues every model again. The lists hold pointers to submodels, so
    // IGrModelQueueRelease is called only after EmitPlain has read them.
    auto gather = [&] {
        for (auto& list : s_lists)
            list.SetCount(0);
        for (HGrModel model : models)
            IGrModelQueue(deviceId, IGrModelFromHandle(model), nullptr, ~0u, 0, s_lists);
    };
    // Brings items of equal shader and collage together, which is what lets EmitPlain skip state
    // records. The transform state only breaks ties.
    auto byState = [](const GrSubmodel* a, const GrSubmodel* b) {
        if (a->shader != b->shader)
            return a->shader < b->shader;
        if (a->collage != b->collage)
            return a->collage < b->collage;
        return a->transformState < b->transformState;
    };
    // Larger depth first, so that farther items are drawn before nearer ones.
    auto byDepth = [](const GrSubmodel* a, const GrSubmodel* b) { return a->depth > b->depth; };
    unsigned sortedStates = 0, sortedDraws = 0, plainStates = 0, plainDraws = 0;
    double sorted = BenchSecondsPerCall([&](unsigned) {
        gather();
        // Group 0 is left in the order it was gathered, though EmitPlain still writes it. Groups
        // that are not back to front all sort by state, front-to-back ones included.
        for (uint32_t g = 1; g < GR_SORTS; ++g) {
            TArray<GrSubmodel*>& list = s_lists[g];
            if (GrRenderGetSortType(g) == GR_SORT_TYPE_BACK_TO_FRONT)
                std::sort(list.begin(), list.end(), byDepth);
            else
                std::sort(list.begin(), list.end(), byState);
        }
        // Cleared in each call, so the figures printed are those of the last run and not a sum
        // over all runs.
        sortedStates = 0;
        sortedDraws = EmitPlain(&sortedStates);
        IGrModelQueueRelease(deviceId);
    });
    // Does the same work without the sorting, so the gap between the two times is the cost of the
    // sort less what it saves in state records.
    double plain = BenchSecondsPerCall([&](unsigned) {
        gather();
        plainStates = 0;
        plainDraws = EmitPlain(&plainStates);
        IGrModelQueueRelease(deviceId);
    });
    printf("same gather, std::sort and a plain emitter: %.3f ms, %.3f state records a draw; unsorted: %.3f ms, "
           "%.3f state records a draw\n",
           sorted * 1e3, (double)sortedStates / sortedDraws, plain * 1e3, (double)plainStates / plainDraws);

    // Lights: 2,000 ranged omni lights in a partitioned zone.
    HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    GrLightZoneSetPartition(zone, {-4000, -4000, 4000, 4000}, 1);
    std::uniform_real_distribution<float> place(-4000, 4000), range(20, 120);
    std::vector<HGrLight> lights;
    std::vector<std::pair<GrVec3, float>> boxes;
    for (int i = 0; i < 2000; ++i) {
        HGrLight light = GrLightCreateInZone(zone, GR_LIGHT_OMNI, 255, 255, 255, 1);
        GrVec3 at = {place(random), place(random), 0};
        float r = range(random);
        GrLightSetPosition(light, at, false);
        GrLightSetRange(light, r / 2, r);
        lights.push_back(light);
        // Keeps each light's centre and outer range, so the brute-force scan below tests the same
        // 2,000 lights.
        boxes.push_back({at, r});
    }
    // A power of two, so that i & 1023 cycles through the items without a division.
    std::vector<GrBound> items(1024);
    for (GrBound& b : items) {
        GrVec3 c = {place(random), place(random), 0};
        GrBoundFromBox(&b, {c.x - 3, c.y - 3, c.z - 3}, {c.x + 3, c.y + 3, c.z + 3});
    }
    CIGrLightZone* z = IGrLightZoneFromHandle(zone);
    double assign = BenchSecondsPerCall([&](unsigned i) {
        uint32_t mask = 0, used = 0;
        GrLightAssignForItem(deviceId, z, nullptr, items[i & 1023], true, &mask, &used);
        s_sink = s_sink + mask;
        // Flushes once in 256 calls, inside the timing, so each look-up bears a small share of the
        // flush.
        if ((i & 255) == 255)
            GrDeviceFlush(device);
    });
    // Tests the item against the cube around every light: one at x = 100 with range 50 spans 50 to
    // 150. The summed hits go to the sink so that the loop is not optimised away.
    double scan = BenchSecondsPerCall([&](unsigned i) {
        const GrBound& b = items[i & 1023];
        unsigned hits = 0;
        for (const auto& [at, r] : boxes)
            hits += GrBoxesOverlap(b, {at.x - r, at.y - r, at.z - r}, {at.x + r, at.y + r, at.z + r});
        s_sink = s_sink + hits;
    });
    printf("GrLightAssignForItem among 2,000 partitioned lights: %.3f us; brute-force box scan: %.3f us\n",
           assign * 1e6, scan * 1e6);
    GrDeviceFlush(device);

    // Users are closed before what they use: lights before their zone, models before shapes and
    // materials, materials before textures, and the device after them all.
    for (HGrLight light : lights)
        HandleClose(light);
    HandleClose(zone);
    for (HGrModel model : models)
        HandleClose(model);
    for (HGrGeoset shape : shapes)
        HandleClose(shape);
    for (HGrMaterial material : materials)
        HandleClose(material);
    for (HGrTexture texture : textures)
        HandleClose(texture);
    HandleClose(device);
    // The context is unset before it is destroyed, so that the current one is never a dead
    // pointer.
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
