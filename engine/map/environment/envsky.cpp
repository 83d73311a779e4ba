// The sky: a dome (two with shader programs) around the viewer whose
// textures come from the two heaviest records' sky groups, cross-faded by
// their weights, and an optional sun.
#include "engine/map/environment/envint.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envskyprog.h"

#include <math.h>
#include <string.h>

namespace {
// The last vertex of a ring repeats the position of the first with another u, so 24 vertices make
// 23 segments and the texture closes without running backwards across the seam.
constexpr uint32_t SKY_RING_VERTICES = 24;
constexpr uint32_t SKY_SORT_GROUP = 4;
constexpr uint32_t SKY_LAYER_SORT = 3;
constexpr uint32_t SKY_MATERIAL_FLAGS = 448;
// Both bits must be present for the shader path; Build compares the masked value with the whole
// mask.
constexpr uint32_t SKY_CAPS_SHADERS = 0x800000 | 0x8000;
constexpr float    SKY_SUN_SCALE = 25000.0f;
constexpr float    SKY_TWO_PI = 6.2831853f;

// Height, radius and texture v of the dome's rings, bottom to top.
const float s_profile[][3] = {
    {0, 1, 1},          {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f}, {0.125f, 1, 0.875f},
    {0.25f, 1, 0.75f},  {1, 1, 0.25f},           {1, 0.5f, 0.125f},     {1, 0.25f, 0.0625f},
    {1, 0.125f, 0.03125f}, {1, 0.0625f, 0.015625f}, {1, 0, 0.001953f},
};
constexpr uint32_t SKY_RINGS = sizeof(s_profile) / sizeof(s_profile[0]);

// The plain white material only fills the slot until SelectLayers puts the real one on. The geoset
// and material handles made here are closed once the model exists, leaving the caller just the
// model to close. The identity matrix is pushed around GrModelSetTransform so that the world
// matrix in use comes back afterwards.
HGrModel DomeModel(float farDist) {
    TArray<uint8_t> vertices;
    TArray<uint16_t> indices;
    EnvSkyBuildDome(farDist, &vertices, &indices);
    HGrGeoset geoset = GrGeosetCreate(vertices.Count() / sizeof(EnvVertex), ENV_VERTEX_FVF, vertices.Ptr(),
                                      indices.Count(), indices.Ptr(), 0);
    HGrMaterial material = GrBuildColorMaterialDefault(0xFFFFFFFF);
    const HGrGeometry geometry = geoset;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    EnvClose(material);
    EnvClose(geoset);
    GrModelSetLayer(model, SKY_SORT_GROUP);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

// A texture opened by name for a layer: the placeholder for none.
HGrTexture LayerTexture(EnvSky* sky, EnvName name, bool cached) {
    if (!name)
        return (HGrTexture)HandleDuplicate(sky->placeholder);
    // The cache keeps its own handle, so a duplicate is returned. The caller can then close the
    // result the same way whether it was cached, opened fresh or the placeholder.
    if (cached)
        return (HGrTexture)HandleDuplicate(EnvSkyGetTexture(sky, name));
    return GrTextureCreateFromFile(name, 0);
}

// Replaces the sun model. Without a texture or with size 0 the slot stays null, which EnvSkyRender
// takes as no sun to draw.
void BuildSun(EnvSky* sky, const EnvData& d) {
    EnvClose(sky->sun);
    if (!d.sunTexture || d.sunSize == 0.0f)
        return;
    // A square facing the viewer from the sun's side, near the far distance.
    const float dir[3] = {-cosf(d.lightAngle), 0.0f, -sinf(d.lightAngle)};
    // The size is a fraction of a fixed scale, not of the distance: sunSize 0.1 gives a half side
    // of 1250, so a square 2500 across.
    const float dist = 0.9f * sky->farDist, half = 0.5f * d.sunSize * SKY_SUN_SCALE;
    float a[3] = {-dir[1], dir[0], 0.0f};  // horizontal axis across the direction
    float len = sqrtf(a[0] * a[0] + a[1] * a[1]);
    // The y part of dir is zero, so this axis shrinks to nothing when the light angle nears pi/2
    // and the sun stands on the vertical. The x axis then serves, which avoids a division by
    // almost zero.
    if (len < 1e-6f)
        a[0] = 1, a[1] = 0, len = 1;
    a[0] /= len, a[1] /= len;
    // The cross product of dir and a. Both have length 1 and are perpendicular, so b needs no
    // normalising and the corners form a true square.
    const float b[3] = {dir[1] * a[2] - dir[2] * a[1], dir[2] * a[0] - dir[0] * a[2], dir[0] * a[1] - dir[1] * a[0]};
    EnvVertex v[4];
    const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i].x = dir[0] * dist + half * (corner[i][0] * a[0] + corner[i][1] * b[0]);
        v[i].y = dir[1] * dist + half * (corner[i][0] * a[1] + corner[i][1] * b[1]);
        v[i].z = dir[2] * dist + half * (corner[i][0] * a[2] + corner[i][1] * b[2]);
        v[i].colour = 0xFFFFFFFF;
        v[i].u = 0.5f * (corner[i][0] + 1);
        v[i].v = 0.5f * (corner[i][1] + 1);
    }
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, ENV_VERTEX_FVF, v, 6, indices, 0);
    HGrTexture texture = GrTextureCreateFromFile(d.sunTexture, 0);
    const uint32_t op = GR_TEXOP_LOAD, flags = 0;
    const int32_t array = 0, transform = -1;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, &array, &transform, SKY_MATERIAL_FLAGS,
                                            SKY_SORT_GROUP);
    // If either part is missing the sun stays null; the three local handles are closed below in
    // both cases.
    if (geoset && material) {
        const HGrGeometry geometry = geoset;
        sky->sun = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        GrModelSetLayer(sky->sun, SKY_SORT_GROUP);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(sky->sun, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    EnvClose(material);
    EnvClose(texture);
    EnvClose(geoset);
}

// Runs on the first update, and again on the first one after EnvSkyDestroy. The far distance must
// be set by then, because the domes and the sun are sized from it. The shader test has to come
// before the preload, since EnvSkyGetTexture picks its texture format by useShaders.
void Build(EnvSky* sky, const EnvData& next) {
    ASSERT_TEXT(sky->farDist != 0, "m_farDist != 0");
    sky->builtFarDist = sky->farDist;
    if (!sky->placeholder)
        sky->placeholder = GrBuildColorTexture(0);
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    sky->useShaders = (caps & SKY_CAPS_SHADERS) == SKY_CAPS_SHADERS;
    sky->dome1 = DomeModel(sky->farDist);
    // The second dome exists only on the shader path, so elsewhere a non-null dome2 also implies
    // useShaders.
    if (sky->useShaders)
        sky->dome2 = DomeModel(sky->farDist);
    sky->built = true;
    BuildSun(sky, next);
    // Preload the first textures of the layers likely to show.
    const EnvRecordSet& set = sky->env->set;
    // The returned handles are not needed here: the cache holds them, and a later SelectLayers
    // finds the textures already loaded.
    EnvSkyGetTexture(sky, set.global.data.skyTexture[0]);
    for (const EnvRecord* record : set.records)
        if (record->data.overrideFlags & ENV_FLAG_SKY)
            EnvSkyGetTexture(sky, record->data.skyTexture[0]);
}

HGrMaterial FixedMaterial(EnvSky* sky, uint32_t layers, HGrTexture (*t)[3]) {
    // The fixed-function path draws the heavier layer; the dome's colour
    // carries the cross-fade weight.
    (void)layers;
    HGrTexture textures[2] = {t[0][0], t[0][1]};
    const uint32_t ops[2] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND_ALPHA};
    const uint32_t flags[2] = {GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_TRANSFORM};
    const int32_t arrays[2] = {0, 0}, transforms[2] = {0, 0};
    // One stage is enough when the second texture is the same handle as the first or is the
    // placeholder, so the blend stage is dropped.
    const uint32_t count = textures[0] == textures[1] || textures[1] == sky->placeholder ? 1 : 2;
    return GrMaterialCreate(count, textures, ops, flags, arrays, transforms, SKY_MATERIAL_FLAGS, SKY_LAYER_SORT);
}

// Puts materials on the domes for the records now in the weight list. EnvSkyUpdate calls it only
// when the set of records changes; a mere shift of weight goes through constants or the dome
// colour instead. EnvWeightsKeep must have run first, so that the list has at most two entries
// with the heaviest in front.
void SelectLayers(EnvSky* sky) {
    const uint32_t layers = sky->weights.Count();
    ASSERT_TEXT(layers <= ENV_MAX_LAYERS, "m_selectArray.Count() <= MAX_LAYERS");
    HGrTexture t[ENV_MAX_LAYERS][3] = {};
    sky->thirdTexture = false;
    for (uint32_t i = 0; i < layers && i < ENV_MAX_LAYERS; ++i) {
        // An index without a record falls back to the global settings, so a layer has data to draw
        // from in either case.
        const EnvRecord* record = EnvRecordSetGet(&sky->env->set, sky->weights[i].index);
        const EnvData* d = record ? &record->data : &sky->env->set.global.data;
        // Only the first texture of a layer goes through the cache; the other two are opened anew
        // at each selection.
        for (int k = 0; k < 3; ++k)
            t[i][k] = LayerTexture(sky, d->skyTexture[k], k == 0);
        if (d->skyTexture[2])
            sky->thirdTexture = true;
    }
    HGrMaterial material = nullptr;
    if (sky->useShaders)
        material = EnvSkyProgramMaterial(layers, t, false);
    // A material the device refuses is dropped here, so the fixed-function one below takes its
    // place just as when no shader material was made.
    if (material && !GrDeviceValidateMaterial(nullptr, material))
        EnvClose(material);
    if (!material)
        material = FixedMaterial(sky, layers, t);
    if (material)
        GrModelSetMaterialAll(sky->dome1, material);
    EnvClose(material);
    if (sky->dome2) {
        HGrMaterial upper = EnvSkyProgramMaterial(layers, t, true);
        if (upper)
            GrModelSetMaterialAll(sky->dome2, upper);
        EnvClose(upper);
    }
    // Gives back the handles LayerTexture handed out. Slots of an unused layer are null and are
    // skipped.
    for (auto& layer : t)
        for (HGrTexture& texture : layer)
            EnvClose(texture);
}
}  // namespace

EnvSky::EnvSky() : cache(offsetof(EnvSkyTexture, m_hashLink), 8) {}

// EnvSkyDestroy leaves its slots null and the cache empty, so an explicit call before destruction
// does no harm.
EnvSky::~EnvSky() { EnvSkyDestroy(this); }

// Makes 11 rings of 24 vertices, 264 in all, and 10 * 23 * 6 = 1380 indices. Up is negative z. The
// first six rings share the full radius and form an upright wall; the rest lie at one height and
// close it with a flat top.
void EnvSkyBuildDome(float farDist, TArray<uint8_t>* vertices, TArray<uint16_t>* indices) {
    TArray<EnvVertex> v;
    for (const float* ring : s_profile) {
        // Brightness rises from the horizon to the top as the square of 1 - v, with a floor of 1.
        // The bottom ring (v = 1) gets grey 1, the ring at v = 0.25 gets 0.5625 * 255, rounded to
        // 143, and the centre gets 254.
        const float g = (1.0f - ring[2]) * (1.0f - ring[2]) * 255.0f;
        const uint32_t grey = (uint32_t)lroundf(g > 1.0f ? g : 1.0f);
        for (uint32_t s = 0; s < SKY_RING_VERTICES; ++s) {
            const float angle = SKY_TWO_PI * (float)s / (SKY_RING_VERTICES - 1);
            v.Add({cosf(angle) * ring[1] * farDist, sinf(angle) * ring[1] * farDist, -ring[0] * farDist,
                   0xFF000000u | grey << 16 | grey << 8 | grey, 1.0f - (float)s / (SKY_RING_VERTICES - 1), ring[2]});
        }
    }
    indices->Clear();
    for (uint32_t r = 0; r + 1 < SKY_RINGS; ++r) {
        // b is the first vertex of this ring and n that of the next one up. At the last step the
        // upper ring has radius 0, so one triangle of each quad has no area.
        const uint32_t b = SKY_RING_VERTICES * r, n = b + SKY_RING_VERTICES;
        for (uint32_t s = 0; s + 1 < SKY_RING_VERTICES; ++s) {
            const uint16_t quad[6] = {(uint16_t)(b + s), (uint16_t)(n + s + 1), (uint16_t)(b + s + 1),
                                      (uint16_t)(b + s), (uint16_t)(n + s),     (uint16_t)(n + s + 1)};
            indices->AddRange(quad, 6);
        }
    }
    vertices->Assign((const uint8_t*)v.Ptr(), v.Count() * sizeof(EnvVertex));
}

// The returned handle stays owned by the sky, so a caller that keeps it must duplicate it. Lookup
// ignores case, and the entry is added under the matching case-insensitive hash. A file that fails
// is cached as the placeholder, so it is not tried again until the cache is emptied.
HGrTexture EnvSkyGetTexture(EnvSky* sky, EnvName name) {
    if (!sky->placeholder)
        sky->placeholder = GrBuildColorTexture(0);
    ASSERT_TEXT(sky->placeholder, "m_placeHolderTexture");
    if (!name)
        return sky->placeholder;
    if (EnvSkyTexture* hit = sky->cache.FindStringI(name, [](const EnvSkyTexture* e) { return e->name; }))
        return hit->texture;
    EnvSkyTexture* entry = new EnvSkyTexture;
    // The entry takes its own name reference, which EnvSkyDestroy gives back.
    entry->name = EnvNameIntern(name);
    if (sky->useShaders) {
        entry->texture = GrTextureCreateFromFile(name, 0);
    } else {
        // Held in 16-bit colour without shaders.
        uint8_t** bits = nullptr;
        uint32_t* palette = nullptr;
        GrFormat format;
        Coord2u dims;
        uint32_t levels = 0;
        entry->texture = nullptr;
        if (GrImageLoadFile(name, &bits, &palette, &format, &dims, &levels)) {
            uint8_t** rgb = GrImageAlloc(GR_FORMAT_RGB565, dims, 1, nullptr);
            if (rgb) {
                GrImageBlt(rgb, nullptr, GR_FORMAT_RGB565, nullptr, bits, palette, format, dims, 1, 0);
                // The texture takes over the converted image, so only the loaded bits and palette
                // are freed below.
                entry->texture = GrTextureCreate(rgb, GR_FORMAT_RGB565, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
            }
            GrImageFree(bits);
            GrImageFree(palette);
        }
    }
    // A duplicate gives the entry a handle of its own, so EnvSkyDestroy can close entries and
    // placeholder alike without closing one handle twice.
    if (!entry->texture)
        entry->texture = (HGrTexture)HandleDuplicate(sky->placeholder);
    sky->cache.Add(entry, StrHashI(name));
    return entry->texture;
}

// The weight list must have been filled for this frame before the call. Build comes first because
// SelectLayers needs the domes, and EnvWeightsKeep comes before any use of weights[0] and
// weights[1], since it sorts and trims the list.
void EnvSkyUpdate(EnvSky* sky, float dt, const EnvData& cur, const EnvData& next) {
    if (!sky->built)
        Build(sky, next);
    else if (next.sunSize != cur.sunSize || next.sunTexture != cur.sunTexture || next.lightAngle != cur.lightAngle)
        BuildSun(sky, next);
    ASSERT_TEXT(sky->weights.Count(), "m_selectArray.Count()");
    const EnvLayerKey key = EnvWeightsKeep(&sky->weights);
    if (!(key == sky->key)) {
        sky->key = key;
        SelectLayers(sky);
    }
    if (sky->weights.Count() == 2) {
        if (sky->useShaders) {
            const float w0[4] = {0, 0, 0, sky->weights[0].weight}, w1[4] = {0, 0, 0, sky->weights[1].weight};
            EnvSkyProgramSetWeights(w0, w1);
        } else {
            // The heavier layer's weight is turned into its complement and written to all four
            // bytes: 0.75 gives 255 - 191 = 64, or 0x40404040.
            const uint32_t b = 255 - (uint32_t)floorf(255.0f * sky->weights[0].weight);
            GrModelSetColor(sky->dome1, b << 24 | b << 16 | b << 8 | b);
        }
    }
    // The offsets simply accumulate at the current settings' speed; EnvSkyRender reduces them to a
    // fraction of a turn.
    sky->scroll1 += dt * cur.skyScroll[0] / 32.0f;
    sky->scroll2 += dt * cur.skyScroll[1] / 32.0f;
}

// Adds nothing before the first update has built the domes. The list receives plain handles that
// the sky still owns.
void EnvSkyRender(EnvSky* sky, const EnvData& d, TArray<HGrModel>* renderList) {
    if (!sky->built)
        return;
    // One texture repeat corresponds to 2 pi of scroll, and only the fraction matters: a scroll of
    // 3 pi is 1.5 turns, so 0.5. The starting scroll2 of pi/2 sets the second layer off by a
    // quarter.
    const float c1 = fmodf(sky->scroll1 / SKY_TWO_PI, 1.0f);
    if (sky->useShaders) {
        // The programs get the inverse square, so a falloff of 2 becomes 0.25. Zero would divide
        // by zero and gets a very large scale instead.
        const float scale[4] = {d.skyHazeFalloff == 0.0f ? 1e8f : 1.0f / (d.skyHazeFalloff * d.skyHazeFalloff),
                                -d.skyHazeOffset, 0, 0};
        const float scroll1[4] = {c1, 0, 0, 0}, scroll2[4] = {fmodf(sky->scroll2 / SKY_TWO_PI, 1.0f), 0, 0, 0};
        EnvSkyProgramSetFrame(scale, scroll1, sky->dome2 ? scroll2 : nullptr);
    } else {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, c1, 0, 0);
        GrModelSetTextureTransform(sky->dome1, 0);
    }
    renderList->Add(sky->dome1);
    if (sky->dome2 && sky->thirdTexture) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // Both domes are built with the same far distance, so the cap at 0.95 keeps the upper one
        // at no more than 0.975 of the lower one's size and thus inside it. A scale of 0.5 gives
        // 0.75.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 0.5f + 0.5f * (d.skyDomeScale < 0.95f ? d.skyDomeScale : 0.95f));
        GrModelSetTransform(sky->dome2, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        renderList->Add(sky->dome2);
    }
    if (sky->sun)
        renderList->Add(sky->sun);
}

// Returns the sky to its unbuilt state. Clearing built makes the next update run Build again, and
// resetting the key makes it select materials for the new domes. Each entry is unlinked before its
// deletion, so Head moves on to the next.
void EnvSkyDestroy(EnvSky* sky) {
    EnvClose(sky->dome1);
    EnvClose(sky->dome2);
    EnvClose(sky->sun);
    EnvClose(sky->placeholder);
    while (EnvSkyTexture* entry = sky->cache.Head()) {
        entry->m_hashLink.Unlink();
        EnvClose(entry->texture);
        EnvNameUnref(entry->name);
        delete entry;
    }
    sky->built = false;
    sky->key.count = ENV_KEY_RESET;
}
