// Cloud layers: up to two flat discs centred under the viewer, textured by
// the heaviest records' cloud textures, scrolled by the wind, faded near the
// cloud height and masked where the terrain rises through it.
#include "engine/map/environment/envint.h"

#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtrans.h"
#include "engine/map/terrain/terrain.h"

#include <math.h>
#include <string.h>

namespace {
// Counts the innermost ring, which has radius 0 and coincides with the centre vertex.
constexpr uint32_t CLOUD_RINGS = 7;
constexpr uint32_t CLOUD_RING_VERTICES = 24;
// Vertical distance from the layer within which it fades out.
constexpr float    CLOUD_FADE_DISTANCE = 500.0f;
constexpr float    CLOUD_SCROLL_UNIT = 0.01f;
constexpr uint32_t CLOUD_SORT_GROUP = 4;

// Layers keep indices instead of record pointers; callers must expect null when an index finds no
// record.
const EnvRecord* RecordOf(EnvClouds* clouds, int32_t index) {
    return EnvRecordSetGet(&clouds->env->set, index);
}

HGrMaterial AlphaMaterial(HGrTexture alpha, HGrTexture cloud) {
    const uint32_t bufferOp = 7, stageCount = 3;
    const uint32_t argMask[3] = {0x23, 3, 8};
    const HGrTexture textures[3] = {alpha, cloud, nullptr};
    const uint32_t colorOp[3] = {13, 13, 16}, alphaOp[3] = {13, 13, 13};
    const uint32_t texFlags[3] = {0xE00, 0x980, 0};
    const int32_t texArray[3] = {0, 0, 0}, texTransform[3] = {0, 1, -1};
    return GrMaterialCreateStages(1, &bufferOp, &stageCount, 3, argMask, textures, colorOp, alphaOp, texFlags,
                                  texArray, texTransform, 192, 8);
}

HGrMaterial PlainMaterial(HGrTexture cloud) {
    const uint32_t bufferOp = 7, stageCount = 2;
    const uint32_t argMask[2] = {0x23, 8};
    const HGrTexture textures[2] = {cloud, nullptr};
    const uint32_t colorOp[2] = {13, 16}, alphaOp[2] = {13, 13};
    const uint32_t texFlags[2] = {0xE00, 0};
    const int32_t texArray[2] = {0, 0}, texTransform[2] = {0, -1};
    return GrMaterialCreateStages(1, &bufferOp, &stageCount, 2, argMask, textures, colorOp, alphaOp, texFlags,
                                  texArray, texTransform, 192, 8);
}

void Rebuild(EnvClouds* clouds) {
    // The disc is the same for every layer, so it is built once and shared by all the models.
    if (!clouds->disc) {
        TArray<uint8_t> vertices;
        TArray<uint16_t> indices;
        EnvCloudsBuildDisc(&vertices, &indices);
        clouds->disc = GrGeosetCreate(vertices.Count() / sizeof(EnvVertex), ENV_VERTEX_FVF, vertices.Ptr(),
                                      indices.Count(), indices.Ptr(), 0);
    }
    // The old models are closed only after the new ones exist, so whatever both use stays
    // referenced throughout.
    HGrModel old[ENV_MAX_LAYERS];
    for (uint32_t i = 0; i < ENV_MAX_LAYERS; ++i) {
        old[i] = clouds->models[i];
        clouds->models[i] = nullptr;
        clouds->usesAlpha[i] = false;
    }
    for (uint32_t i = 0; i < clouds->weights.Count() && i < ENV_MAX_LAYERS; ++i) {
        const EnvRecord* record = RecordOf(clouds, clouds->weights[i].index);
        // The slot stays empty instead of being filled by the next layer, because EnvCloudsRender
        // pairs models[i] with weights[i].
        if (!record || !record->data.cloudTexture)
            continue;
        HGrTexture texture = GrTextureCreateFromFile(record->data.cloudTexture, 0);
        HGrMaterial material = nullptr;
        // Exact float equality works here because AddAlpha copied the height from a record's
        // cloudHeight.
        for (uint32_t a = 0; a < ENV_CLOUD_ALPHAS; ++a)
            if (clouds->alpha[a] && clouds->alphaHeight[a] == record->data.cloudHeight) {
                material = AlphaMaterial(clouds->alpha[a], texture);
                // A masked material that the device refuses is closed, and the plain one is tried
                // next. That relies on EnvClose leaving the handle null.
                if (material && GrDeviceValidateMaterial(nullptr, material))
                    clouds->usesAlpha[i] = true;
                else
                    EnvClose(material);
                break;
            }
        if (!material) {
            material = PlainMaterial(texture);
            if (material && !GrDeviceValidateMaterial(nullptr, material))
                EnvClose(material);
        }
        if (material) {
            const HGrGeometry geometry = clouds->disc;
            clouds->models[i] = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
            GrModelSetLayer(clouds->models[i], CLOUD_SORT_GROUP);
        }
        EnvClose(material);
        EnvClose(texture);
    }
    for (HGrModel& model : old)
        EnvClose(model);
}

// The first slot with this height, or a free one for it; false when all
// five hold other heights.
void AddAlpha(EnvClouds* clouds, const EnvData& d, const Terrain* terrain, const TArray<float>& heights,
              TerrainDims dims) {
    // Without a cloud texture, a cloud override or a fade there is nothing to mask.
    if (!(d.overrideFlags & ENV_FLAG_CLOUDS) || !d.cloudTexture || d.cloudFade == 0.0f)
        return;
    for (uint32_t a = 0; a < ENV_CLOUD_ALPHAS; ++a) {
        // Records with equal heights share one mask, and the fade of the first of them applies.
        // Slots fill from the front, so a free slot means that no later one holds this height.
        if (clouds->alpha[a] && clouds->alphaHeight[a] == d.cloudHeight)
            return;
        if (clouds->alpha[a])
            continue;
        (void)terrain;
        // The mask gets half the next power of two of each grid side, but at least 4, the side of
        // a DXT5 block: 100 grid points round up to 128 and give 64.
        uint32_t w = 1, h = 1;
        while (w < dims.x)
            w <<= 1;
        while (h < dims.y)
            h <<= 1;
        w = w / 2 < 4 ? 4 : w / 2;
        h = h / 2 < 4 ? 4 : h / 2;
        const Coord2u size = {w, h};
        uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB8888, size, 0, nullptr);
        uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT5, size, 0, nullptr);
        if (!argb || !dxt) {
            GrImageFree(argb);
            GrImageFree(dxt);
            return;
        }
        // Fills the top level only. The smaller levels are derived from it, and then the whole
        // chain is compressed, so these three steps must keep their order.
        EnvCloudsComputeAlpha(heights.Ptr(), dims.x, dims.y, d.cloudHeight, d.cloudFade, w, h,
                              (uint32_t*)argb[0]);
        const uint32_t levels = GrImageCalcLevels(size);
        GrImageBuildMips(argb, nullptr, GR_FORMAT_ARGB8888, size, 1, levels, 0.0f);
        GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, size, levels, 0);
        GrImageFree(argb);
        // The texture takes over the compressed image, so only the uncompressed one is freed here.
        clouds->alpha[a] = GrTextureCreate(dxt, GR_FORMAT_DXT5, size, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
        clouds->alphaHeight[a] = d.cloudHeight;
        return;
    }
    LogMsg(LOG_NOTE, "Maps can have a maximum of %d cloud alpha textures.", (int)ENV_CLOUD_ALPHAS);
}
}  // namespace

// Builds one centre vertex and 7 rings of 24, or 169 vertices in all, joined by a fan around the
// centre and a band of quads between neighbouring rings.
void EnvCloudsBuildDisc(TArray<uint8_t>* vertices, TArray<uint16_t>* indices) {
    TArray<EnvVertex> v;
    v.Add({0, 0, 0, 0xFFFFFFFFu, 0, 0});
    for (uint32_t r = 0; r < CLOUD_RINGS; ++r) {
        // Runs from 0 at the centre to 1 at the rim. Opacity falls with its square, so the disc
        // has no visible edge: ring 3 has t 0.5 and alpha 191, and the last ring has 0.
        const float t = (float)r / (CLOUD_RINGS - 1);
        const uint32_t alpha = (uint32_t)lroundf((1.0f - t * t) * 255.0f);
        for (uint32_t s = 0; s < CLOUD_RING_VERTICES; ++s) {
            // Dividing by 23 puts the last vertex of a ring on top of its first. The bands
            // therefore close without wrapping their indices.
            const float angle = 2.0f * ENV_PI * (float)s / (CLOUD_RING_VERTICES - 1);
            const float c = cosf(angle), sn = sinf(angle);
            // Texture coordinates run from -0.5 to 0.5 across the disc, so one diameter is one
            // unit. The offsets in EnvCloudsRender count in the same unit.
            v.Add({ENV_CLOUD_RADIUS * t * c, ENV_CLOUD_RADIUS * t * sn, 0, alpha << 24 | 0xFFFFFF, 0.5f * t * c,
                   0.5f * t * sn});
        }
    }
    indices->Clear();
    for (uint16_t s = 0; s < CLOUD_RING_VERTICES - 1; ++s) {
        const uint16_t tri[3] = {0, (uint16_t)(s + 1), (uint16_t)(s + 2)};
        indices->AddRange(tri, 3);
    }
    const uint16_t closing[3] = {0, CLOUD_RING_VERTICES, 1};
    indices->AddRange(closing, 3);
    for (uint32_t r = 0; r + 1 < CLOUD_RINGS; ++r) {
        // First vertices of the inner and the outer ring; the 1 skips the centre. For r 0 they are
        // 1 and 25, and the first quad is (1, 26, 2) and (1, 25, 26).
        const uint32_t b = CLOUD_RING_VERTICES * r + 1, n = b + CLOUD_RING_VERTICES;
        for (uint32_t s = 0; s + 1 < CLOUD_RING_VERTICES; ++s) {
            const uint16_t quad[6] = {(uint16_t)(b + s), (uint16_t)(n + s + 1), (uint16_t)(b + s + 1),
                                      (uint16_t)(b + s), (uint16_t)(n + s),     (uint16_t)(n + s + 1)};
            indices->AddRange(quad, 6);
        }
    }
    vertices->Assign((const uint8_t*)v.Ptr(), v.Count() * sizeof(EnvVertex));
}

void EnvCloudsComputeAlpha(const float* heights, uint32_t gridW, uint32_t gridH, float height, float fade,
                           uint32_t w, uint32_t h, uint32_t* pixels) {
    // Width of the fade below the cloud height: height 1000 and fade 0.1 give 200. Terrain up to
    // 800 leaves the cloud opaque, 900 gives half, and 1000 or more hides it.
    const float band = 2.0f * height * fade;
    for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i) {
            // Picks a grid point without filtering. Since i is below w, the result stays below
            // gridW, and the 64-bit product cannot overflow.
            const uint32_t x = (uint32_t)((uint64_t)i * gridW / w), y = (uint32_t)((uint64_t)j * gridH / h);
            // The grid holds negated altitudes.
            const float altitude = -heights[(size_t)y * gridW + x];
            float alpha = 1.0f;
            if (!(altitude <= height - band)) {
                // An empty band would divide by zero, so it gives a hard edge at the cloud height
                // instead. A NaN altitude also ends up here and comes out transparent.
                const float t = band > 0.0f ? (altitude - (height - band)) / band : 1.0f;
                alpha = t < 1.0f ? 1.0f - t : 0.0f;
            }
            pixels[(size_t)j * w + i] = (uint32_t)(alpha * 255.0f) << 24 | 0xFFFFFF;
        }
}

// Needs clouds->env and its records in place. Every slot is emptied first because AddAlpha takes
// an occupied slot as a mask already made.
void EnvCloudsBuildAllAlpha(EnvClouds* clouds, Terrain* terrain) {
    for (uint32_t a = 0; a < ENV_CLOUD_ALPHAS; ++a) {
        clouds->alphaHeight[a] = 0.0f;
        EnvClose(clouds->alpha[a]);
    }
    TerrainDims dims;
    TArray<float> heights;
    TerrainMapCopyHeights(terrain, &dims, &heights);
    if (dims.x && dims.y && heights.Count() >= dims.x * dims.y) {
        // The global record comes first, so it has its slot before tagged records can use up all
        // five.
        AddAlpha(clouds, clouds->env->set.global.data, terrain, heights, dims);
        for (const EnvRecord* record : clouds->env->set.records)
            AddAlpha(clouds, record->data, terrain, heights, dims);
    }
    // Existing models may still use the closed masks, so the next update has to rebuild them.
    clouds->key.count = ENV_KEY_RESET;
}

void EnvCloudsUpdate(EnvClouds* clouds, float dt, const float wind[3]) {
    // Also sorts and trims the list in place, so the speed below and EnvCloudsRender see only the
    // layers that have models.
    const EnvLayerKey key = EnvWeightsKeep(&clouds->weights);
    if (!(key == clouds->key)) {
        clouds->key = key;
        Rebuild(clouds);
    }
    // All layers share one scroll, driven by the weighted mean speed: weights 0.625 and 0.375 with
    // speeds 2 and 4 give 2.75.
    float s = 0.0f;
    for (const EnvWeight& e : clouds->weights)
        if (const EnvRecord* record = RecordOf(clouds, e.index))
            s += e.weight * record->data.cloudSpeed;
    clouds->scrollU += s * dt * wind[0] * CLOUD_SCROLL_UNIT;
    clouds->scrollV += s * dt * wind[1] * CLOUD_SCROLL_UNIT;
}

void EnvCloudsRender(EnvClouds* clouds, const float position[3], TArray<HGrModel>* renderList) {
    const MapRect& map = clouds->env->rect;
    for (uint32_t i = 0; i < clouds->weights.Count() && i < ENV_MAX_LAYERS; ++i) {
        const EnvRecord* record = RecordOf(clouds, clouds->weights[i].index);
        HGrModel model = clouds->models[i];
        if (!record || !record->data.cloudTexture || !model)
            continue;
        const EnvData& d = record->data;
        const float x = position[0], y = position[1];
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        // Moving the viewer by one disc diameter shifts the pattern by cloudTiling repeats, in
        // step with the disc's own coordinates. The scroll is added before tiling, so a finer
        // pattern does not drift faster over the ground.
        GrTransformScaleOffset(GR_TRANSFORM_TEXTURE0, {d.cloudTiling, d.cloudTiling, 0},
                               {(x / ENV_CLOUD_DIAMETER + clouds->scrollU) * d.cloudTiling,
                                (y / ENV_CLOUD_DIAMETER + clouds->scrollV) * d.cloudTiling, 0});
        GrModelSetTextureTransform(model, 0);
        // Maps the disc onto the map rectangle, with the viewer's place as offset: the middle of
        // the map gives (0.5, 0.5), and the second coordinate falls from 1 at y0 to 0 at y1. The
        // size test avoids dividing by zero.
        if (clouds->usesAlpha[i] && map.x1 > map.x0 && map.y1 > map.y0) {
            const float w = map.x1 - map.x0, h = map.y1 - map.y0;
            GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
            GrTransformScaleOffset(GR_TRANSFORM_TEXTURE0, {ENV_CLOUD_DIAMETER / w, -ENV_CLOUD_DIAMETER / h, 0},
                                   {(x - map.x0) / w, 1.0f - (y - map.y0) / h, 0});
            GrModelSetTextureTransform(model, 1);
        }
        // Position z is the negated altitude. The layer vanishes as the viewer passes through it:
        // 250 units away f is 0.5 and its square 0.25, which with opacity 0.8 and weight 1 gives
        // alpha 51.
        float f = fabsf(-position[2] - d.cloudHeight) / CLOUD_FADE_DISTANCE;
        if (!(f < 1.0f))
            f = 1.0f;
        const uint32_t a = (uint32_t)(uint8_t)(f * f * d.cloudOpacity * clouds->weights[i].weight * 255.0f);
        if (!a)
            break;
        const uint32_t colour = a << 24 | 0xFFFFFF;
        GrModelSetSubmodelColor(model, 0, colour);
        // The world transform is only borrowed to set the model's own; push and pop give it back
        // unchanged.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, 0, 0, -d.cloudHeight);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        renderList->Add(model);
    }
}

// Releases what Rebuild and AddAlpha made. The env pointer is only a way back to the owner and is
// left alone.
void EnvCloudsDestroy(EnvClouds* clouds) {
    EnvClose(clouds->disc);
    for (uint32_t a = 0; a < ENV_CLOUD_ALPHAS; ++a)
        EnvClose(clouds->alpha[a]);
    for (HGrModel& model : clouds->models)
        EnvClose(model);
    clouds->weights.Free();
}
