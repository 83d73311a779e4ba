// The water's drawing: the textures, materials and disc built lazily for
// the best technique the device takes, and the per-frame waves, scrolling,
// colours and reflection.
#include "engine/map/mapwaterint.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/str.h"

#include <math.h>

namespace {
constexpr uint32_t WATER_SORT_GROUP = 7;
constexpr uint32_t WATER_COLOR_TEXTURE_FLAGS = 64;
constexpr uint32_t WATER_MATERIAL_FLAGS = 64;
constexpr uint32_t WATER_MATERIAL_SORT = 4;
constexpr uint32_t WATER_HIGH_QUALITY_VIDMEM = 0x4000000;
// Capability word bits (the device's metric 19).
constexpr uint32_t CAP_RENDER_TARGETS = 0x80000;
constexpr uint32_t CAP_PIXEL_PROGRAMS = 0x8000;
constexpr uint32_t CAP_VERTEX_PROGRAMS = 0x800000;
// Layer flags: coordinates from the view-space position through the
// layer's texture transform, projected for the reflection.
constexpr uint32_t LAYER_WORLD = GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_NO_TEXCOORDS;
constexpr uint32_t LAYER_PROJECTED = LAYER_WORLD | GR_TEXFLAG_HAS_TEXCOORDS | 0x180;  // clamped in u and v


// An empty name and a failed load both end in a solid texture of the given colour.
HGrTexture FromFileOr(const TArray<wchar_t>& name, uint32_t colour) {
    if (!name.IsEmpty())
        if (HGrTexture t = GrTextureCreateFromFile(name.Ptr(), 0))
            return t;
    return GrBuildColorTexture(colour);
}

// The reflection target for the current display; true when a new one
// was made (the materials that sample it are then rebuilt).
bool ResizeReflection(MapWater* w) {
    uint32_t quality = w->reflectQuality;
    if (!ALWAYS_TEXT(quality <= 1, "No valid case for switch variable 'm_reflectQuality'"))
        return false;
    // Lowers the local copy only; w->reflectQuality keeps what was asked for.
    if (quality == 1 && GrDeviceGetMetric(nullptr, GR_METRIC_VIDMEM) < WATER_HIGH_QUALITY_VIDMEM)
        quality = 0;
    uint32_t width, height;
    MapWaterReflectSize(quality, GrDeviceGetMetric(nullptr, GR_METRIC_CX), GrDeviceGetMetric(nullptr, GR_METRIC_CY),
                        &width, &height);
    // Cheap enough to run per update: with an unchanged size and a live target nothing is made. A
    // display resize shows up here as a different width or height.
    if (w->textureReflect && width == w->reflectWidth && height == w->reflectHeight)
        return false;
    MapWaterClose(w->textureReflect);
    w->reflectWidth = width;
    w->reflectHeight = height;
    // True also when no target could be made, since the old one is gone. Callers must therefore
    // test textureReflect themselves.
    if (!width || !height)
        return true;
    w->textureReflect = GrTextureCreateRenderTarget({width, height}, false);
    if (w->textureReflect)
        GrDevicePreloadTextures(nullptr, 1, &w->textureReflect);
    return true;
}

HGrMaterial MakeMaterial(uint32_t count, const HGrTexture* textures, const uint32_t* ops, const uint32_t* flags,
                         const int32_t* transforms) {
    // A missing texture makes the material fail, which lets Build fall back to a lower technique
    // instead of drawing with a gap.
    for (uint32_t i = 0; i < count; ++i)
        if (!textures[i])
            return nullptr;
    const int32_t arrays[4] = {-1, -1, -1, -1};
    return GrMaterialCreate(count, textures, ops, flags, arrays, transforms, WATER_MATERIAL_FLAGS,
                            WATER_MATERIAL_SORT);
}

// Technique 1's material of one noise layer: the tinted reflection, then
// the pattern modulated by the noise in a second pass.
HGrMaterial NoiseMaterial(MapWater* w, uint32_t layer) {
    const HGrTexture textures[4] = {w->textureReflect, w->textureColor, w->texturePattern, w->textureNoise[layer]};
    const uint32_t ops[4] = {GR_TEXOP_BLEND_ALPHA, GR_TEXOP_MODULATE, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_MODULATE};
    const uint32_t flags[4] = {LAYER_PROJECTED, 0, LAYER_WORLD | GR_TEXFLAG_NEW_PASS, LAYER_WORLD};
    // One entry per layer, naming the slot SetTransforms fills: 1 the reflection, 0 the pattern, 2
    // the noise. The solid colour needs none and takes -1.
    const int32_t transforms[4] = {1, -1, 0, 2};
    return MakeMaterial(4, textures, ops, flags, transforms);
}

// Technique 2: the perturbation bends the look-up of the reflection (the
// fixed-function bump step), tinted by the colour; the pattern follows in a
// second pass.
HGrMaterial BumpMaterial(MapWater* w) {
    // The order matters: the bump step acts on the look-up of the layer after it, so the
    // perturbation must stand directly before the reflection.
    const HGrTexture textures[4] = {w->texturePerturbation, w->textureReflect, w->textureColor, w->texturePattern};
    const uint32_t ops[4] = {GR_TEXOP_BUMP_ENV, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_MODULATE, GR_TEXOP_BLEND_ALPHA};
    const uint32_t flags[4] = {LAYER_WORLD, LAYER_PROJECTED, 0, LAYER_WORLD | GR_TEXFLAG_NEW_PASS};
    const int32_t transforms[4] = {2, 1, -1, 0};
    return MakeMaterial(4, textures, ops, flags, transforms);
}

// Techniques 3 and 4: the built-in shader material over perturbation,
// reflection, fresnel and pattern (and the specular for the highlight's
// pass); its passes take the model's texture transforms 0 to 3 by index.
HGrMaterial ShaderMaterial(MapWater* w, uint32_t t) {
    const HGrTexture textures[5] = {w->texturePerturbation, w->textureReflect, w->textureFresnel, w->texturePattern,
                                    w->textureSpecular};
    // The specular texture stands last so that technique 3 can leave it out by passing a count of
    // 4.
    const uint32_t count = t == 4 ? 5 : 4;
    for (uint32_t i = 0; i < count; ++i)
        if (!textures[i])
            return nullptr;
    const MapWaterMaterialBytes file = MapWaterGetMaterialBytes(t);
    const int32_t transforms[4] = {0, 1, 2, 3};
    return GrMaterialCreateFromMemory(file.bytes, file.data, count, textures, 4, transforms, 0);
}

// Builds technique t's materials; false (nothing kept) when the device
// refuses them.
bool BuildMaterials(MapWater* w, uint32_t t) {
    switch (t) {
    case 0: {
        const uint32_t op = GR_TEXOP_BLEND_ALPHA, flags = LAYER_WORLD;
        const int32_t transform = 0;
        // The device is not asked to validate this one, as there is no simpler technique to fall
        // back to.
        w->material[0] = MakeMaterial(1, &w->texturePattern, &op, &flags, &transform);
        return w->material[0] != nullptr;
    }
    case 1:
        w->material[0] = NoiseMaterial(w, 0);
        // One check stands for all 32 materials, which differ only in their noise texture.
        if (!w->material[0] || !GrDeviceValidateMaterial(nullptr, w->material[0])) {
            MapWaterClose(w->material[0]);
            return false;
        }
        // These results are not tested here, so the later entries may be null; MapWaterUpdate
        // checks an entry before switching to it.
        for (uint32_t i = 1; i < MAP_WATER_NOISE_LAYERS; ++i)
            w->material[i] = NoiseMaterial(w, i);
        return true;
    case 2:
        w->material[0] = BumpMaterial(w);
        break;
    case 3:
    case 4:
        w->material[0] = ShaderMaterial(w, t);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'm_technique'");
        return false;
    }
    if (!w->material[0] || !GrDeviceValidateMaterial(nullptr, w->material[0])) {
        MapWaterClose(w->material[0]);
        return false;
    }
    return true;
}

// Joins the disc and the current material into a new model. Needs technique, layer, radius and the
// materials to be set already; on failure w->model is left without a replacement.
void BuildModel(MapWater* w) {
    MapWaterClose(w->model);
    // The disc outlives an invalidation and is reused until the radius changes.
    if (w->disc && w->discRadius != w->radius) {
        HandleClose(w->disc);
        w->disc = nullptr;
    }
    if (!w->disc) {
        // Built at its radius: the device's normal and depth steps take an
        // unscaled world matrix.
        TArray<float> vertices;
        vertices.SetCount(MAP_WATER_DISC_VERTICES * 6);
        uint16_t indices[MAP_WATER_DISC_INDICES];
        MapWaterBuildDisc(w->radius, (float(*)[6])vertices.Ptr(), indices);
        w->discRadius = w->radius;
        w->disc = GrGeosetCreate(MAP_WATER_DISC_VERTICES, GR_FVF_POSITION | GR_FVF_NORMAL, vertices.Ptr(),
                                 MAP_WATER_DISC_INDICES, indices, 0);
    }
    // Technique 1 has one material per noise layer; the others keep their single material in slot
    // 0.
    const uint32_t layer = w->technique == 1 ? w->layer : 0;
    HGrMaterial material = w->material[layer];
    if (!w->disc || NEVER(!material))
        return;
    HGrGeometry geometry = (HGrGeometry)w->disc;
    w->model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    if (w->model)
        IGrModelSetSortGroup(w->model, WATER_SORT_GROUP);
}

// Loads the textures of every technique first, because the choice depends on which materials can
// be made and pass the device's check. Those the chosen one does not sample are closed again at
// the end. Expects MapWaterInvalidate to have run, or nothing to have been built yet, as the
// asserts demand.
void Build(MapWater* w, uint32_t wanted) {
    ASSERT_TEXT(!w->textureFresnel, "!m_textureFresnel");
    ASSERT_TEXT(!w->texturePattern, "!m_texturePattern");
    ASSERT_TEXT(!w->texturePerturbation, "!m_texturePerturbation");
    ASSERT_TEXT(!w->textureSpecular, "!m_textureSpecular");
    w->textureColor = GrBuildColorTextureEx(w->waterColor, WATER_COLOR_TEXTURE_FLAGS);
    w->textureFresnel = GrTextureCreate(MapWaterBuildFresnel(), GR_FORMAT_A8, {256, 4}, MapWaterLevels(256, 4),
                                        GR_TEXTURE_TRANSFER_OWNERSHIP);
    // The names lie one after another, each with its terminator, so adding StrLen + 1 reaches the
    // next. With no list all 32 layers become plain grey.
    const wchar_t* name = w->noiseNames.IsEmpty() ? nullptr : w->noiseNames.Ptr();
    for (uint32_t i = 0; i < MAP_WATER_NOISE_LAYERS; ++i) {
        ASSERT_TEXT(!w->textureNoise[i], "!m_textureNoise[layer]");
        if (name) {
            w->textureNoise[i] = GrTextureCreateFromFile(name, 0);
            name += StrLen(name) + 1;
        }
        if (!w->textureNoise[i])
            w->textureNoise[i] = GrBuildColorTexture(0xFF808080);
    }
    w->texturePattern = FromFileOr(w->patternName, 0xFF000000);
    // Not done through FromFileOr, since the fallback here is a generated image and not a solid
    // colour. Its memory passes to the texture.
    if (!w->perturbationName.IsEmpty())
        w->texturePerturbation = GrTextureCreateFromFile(w->perturbationName.Ptr(), 0);
    if (!w->texturePerturbation)
        w->texturePerturbation = GrTextureCreate(MapWaterBuildPerturbation(), GR_FORMAT_VU88, {256, 256},
                                                 MapWaterLevels(256, 256), GR_TEXTURE_TRANSFER_OWNERSHIP);
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    if (caps & CAP_RENDER_TARGETS)
        ResizeReflection(w);
    w->textureSpecular = GrTextureCreate(MapWaterBuildSpecular(), GR_FORMAT_L8, {256, 256}, MapWaterLevels(256, 256),
                                         GR_TEXTURE_TRANSFER_OWNERSHIP);

    // Techniques 1 to 4 all sample the reflection. The flags stay cleared for later updates, which
    // then no longer ask for these techniques.
    if (!(caps & CAP_RENDER_TARGETS))
        w->allowed[1] = w->allowed[2] = w->allowed[3] = w->allowed[4] = 0;
    // Both bits are needed: a device with pixel programs alone still loses techniques 3 and 4.
    if ((caps & (CAP_PIXEL_PROGRAMS | CAP_VERTEX_PROGRAMS)) != (CAP_PIXEL_PROGRAMS | CAP_VERTEX_PROGRAMS))
        w->allowed[3] = w->allowed[4] = 0;
    // Covers a display too small for a target and a target that could not be created.
    if (!w->textureReflect)
        w->allowed[1] = w->allowed[2] = w->allowed[3] = w->allowed[4] = 0;

    uint32_t chosen = 0;
    // Tries the wanted technique, then each simpler one. If 4 is wanted but the device lacks
    // programs, 4 and 3 are skipped and 2 is tried next.
    for (uint32_t t = wanted; t >= 1; --t) {
        if (!w->allowed[t])
            continue;
        if (BuildMaterials(w, t)) {
            chosen = t;
            break;
        }
        // Remembering the refusal matters: MapWaterUpdate compares wanted with technique, and
        // without this flag it would invalidate and rebuild on each frame.
        w->allowed[t] = 0;
    }
    if (!chosen)
        BuildMaterials(w, 0);
    // Technique and layer must be set before BuildModel, which picks the material by them.
    w->technique = chosen;
    w->layer = 0;
    if (!chosen) {
        // Technique 0 has no reflection layer. With the target gone, MapWaterRenderReflection
        // returns at once.
        MapWaterClose(w->textureReflect);
        w->reflectWidth = w->reflectHeight = 0;
    }

    // Textures the chosen technique does not sample go.
    if (chosen != 1 && chosen != 2)
        MapWaterClose(w->textureColor);
    if (chosen < 3)
        MapWaterClose(w->textureFresnel);
    if (chosen != 1)
        for (HGrTexture& t : w->textureNoise)
            MapWaterClose(t);
    // The perturbation serves techniques 2 to 4. The pattern has no such test because all five
    // techniques sample it.
    if (chosen < 2)
        MapWaterClose(w->texturePerturbation);
    if (chosen != 4)
        MapWaterClose(w->textureSpecular);
    BuildModel(w);
}


// Places the disc and fills the model's texture transform slots: 0 pattern, 1 reflection, 2 noise
// or perturbation, 3 highlight. The GR_TRANSFORM_TEXTURE0 matrix is the work space for each slot
// in turn, and the pushes and pops restore the caller's matrices. It also moves the shared scroll
// offsets by dt, so a repeated call in one frame must pass 0.
void SetTransforms(MapWater* w, float dt, const float target[3], const float sunDir[3],
                   const MapWaterParams& p) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // Only z moves with the waves; in x and y the disc stays centred on the world origin.
    GrTransformTranslate(GR_TRANSFORM_WORLD, 0, 0, w->height);
    GrModelSetTransform(w->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformPush(GR_TRANSFORM_TEXTURE1);
    // 0: the pattern, scrolled with the wind, in world units.
    g_mapWaterClock.patternOffset[0] += p.windX * p.patternSpeed * dt * 0.01f;
    // With windY 1, patternSpeed 10 and dt 0.1 the offset grows by 0.01, a hundredth of the
    // texture.
    g_mapWaterClock.patternOffset[1] += p.windY * p.patternSpeed * dt * 0.01f;
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    // At patternScale 1 the texture repeats every 4000 world units.
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, p.patternScale * 0.00025f);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, g_mapWaterClock.patternOffset[0], g_mapWaterClock.patternOffset[1], 0);
    // The layer's coordinates start as view-space positions. The inverse view takes them back to
    // world space, so the pattern stays put when the camera moves.
    GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE0);
    GrModelSetTextureTransform(w->model, 0);

    const uint32_t t = w->technique;
    if (t >= 1) {
        // 1: the view's extent at unit depth onto the reflection texture.
        float tan[2];
        GrTransformGetFovTangents(tan);
        // Maps the view's edges to 0 and 1 after the divide by depth. With a tangent of 0.5, sx is
        // 1: x / z = 0.5 lands on u = 1 and x / z = 0 on u = 0.5. The negative sy flips the image,
        // as v runs downwards. A zero tangent takes 0.5 to avoid the division.
        const float sx = tan[0] > 0 ? 0.5f / tan[0] : 0.5f, sy = tan[1] > 0 ? 0.5f / tan[1] : 0.5f;
        const GrMatrix m = {{{sx, 0, 0.5f, 0}, {0, -sy, 0.5f, 0}, {0, 0, 1, 0}},
                            GR_MATRIX_ROTATE | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR};
        GrTransformLoadMatrix(GR_TRANSFORM_TEXTURE0, m);
        GrModelSetTextureTransform(w->model, 1);
    }
    if (t == 4) {
        // 3: the highlight centred on the sun mirrored in the water.
        float sun[1][4] = {{target[0] - w->radius * sunDir[0], target[1] - w->radius * sunDir[1],
                            target[2] - w->radius * sunDir[2], 1.0f}};
        // Mirrors the point in the water plane: at height -10, a sun point at z -50 goes to 30,
        // from 40 above to 40 below.
        sun[0][2] = w->height - (sun[0][2] - w->height);
        GrTransformProjectPoints(1, sun);
        // A zero w cannot be divided by, so the position falls back to 0.
        const float x = sun[0][3] != 0 ? sun[0][0] / sun[0][3] : 0, y = sun[0][3] != 0 ? sun[0][1] / sun[0][3] : 0;
        const float s = p.specularSize > 0 ? 1.0f / (2.0f * p.specularSize) : 1.0f;
        float tan[2];
        GrTransformGetFovTangents(tan);
        const float sx = tan[0] > 0 ? 0.5f / tan[0] : 0.5f, sy = tan[1] > 0 ? 0.5f / tan[1] : 0.5f;
        const GrMatrix m = {{{sx * s, 0, 0.5f * s - 0.5f * s * x, 0}, {0, -sy * s, 0.5f * s - 0.5f * s * y, 0},
                             {0, 0, 1, 0}},
                            GR_MATRIX_ROTATE | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR};
        GrTransformLoadMatrix(GR_TRANSFORM_TEXTURE0, m);
        GrModelSetTextureTransform(w->model, 3);
    }
    if (t >= 2) {
        // 2: the perturbation, scrolled against the wind, and its matrix.
        g_mapWaterClock.perturbOffset[0] -= p.windX * p.noiseSpeed * dt * 0.02f;
        g_mapWaterClock.perturbOffset[1] -= p.windY * p.noiseSpeed * dt * 0.02f;
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        // At noiseScale 1 the perturbation repeats every 2000 world units.
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, p.noiseScale * 0.0005f);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, g_mapWaterClock.perturbOffset[0], g_mapWaterClock.perturbOffset[1], 0);
        GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE0);
        GrModelSetTextureTransform(w->model, 2);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE1);
        // The bump strength: bumpScale 0.5 gives 0.02. SetShaderConstants uses the same factor for
        // the program techniques, so the two must change together.
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE1, p.bumpScale * 0.04f);
        if (t == 2) {
            GrModelSetTextureTransform1(w->model, 2);
        } else {
            // Technique 2 takes the bump matrix in the perturbation's own slot. The program
            // techniques take it in the slots of the pattern and the reflection, and technique 4
            // also in the highlight's.
            GrModelSetTextureTransform1(w->model, 0);
            GrModelSetTextureTransform1(w->model, 1);
            if (t == 4)
                GrModelSetTextureTransform1(w->model, 3);
        }
    } else if (t == 1) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        // There is no scroll offset here: technique 1's noise moves by switching between the 32
        // layers in MapWaterUpdate. At noiseScale 1 it repeats every 1000 units.
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, p.noiseScale * 0.001f);
        GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE0);
        GrModelSetTextureTransform(w->model, 2);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE1, 1);
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
}

// The colours of the shader techniques, as fractions of 255; the
// absorption's alpha as adjusted for the colour texture (1 to 254).
void SetShaderConstants(MapWater* w, uint32_t absorptionColor, uint32_t sunColor, const MapWaterParams& p) {
    // The registers are looked up by name once per water object and kept for later frames.
    if (!w->constLooked) {
        for (uint32_t i = 0; i < 5; ++i)
            w->constRegister[i] = GrMatConstGetIndex(g_mapWaterConstNames[i]);
        w->constLooked = true;
    }
    // Shifts 16, 8, 0 and 24 pick red, green, blue and alpha, so 0x80FF0000 becomes 1, 0, 0 and
    // about 0.5.
    auto channel = [](uint32_t colour, uint32_t shift) { return (float)(colour >> shift & 0xFF) / 255.0f; };
    const uint32_t a = absorptionColor, c = p.patternColor;
    const float absorption[4] = {channel(a, 16), channel(a, 8), channel(a, 0), channel(a, 24)};
    const float pattern[4] = {channel(c, 16), channel(c, 8), channel(c, 0), channel(c, 24)};
    const float fresnel[4] = {p.fresnel, p.fresnel, p.fresnel, p.fresnel};
    const float bump = p.bumpScale * 0.04f;
    const float perturbation[4] = {bump, bump, bump, bump};
    GrDeviceSetConstant(nullptr, w->constRegister[MAP_WATER_CONST_ABSORPTION], absorption);
    GrDeviceSetConstant(nullptr, w->constRegister[MAP_WATER_CONST_PATTERN], pattern);
    GrDeviceSetConstant(nullptr, w->constRegister[MAP_WATER_CONST_FRESNEL], fresnel);
    GrDeviceSetConstant(nullptr, w->constRegister[MAP_WATER_CONST_PERTURBATION], perturbation);
    if (w->technique == 4) {
        // The strength scales the sun's red, green and blue but not the alpha, which is fixed at
        // 1. Values above 1 are passed on as they are.
        const float specular[4] = {p.specular * channel(sunColor, 16), p.specular * channel(sunColor, 8),
                                   p.specular * channel(sunColor, 0), 1.0f};
        GrDeviceSetConstant(nullptr, w->constRegister[MAP_WATER_CONST_SPECULAR], specular);
    }
}
}  // namespace

// The order is a rule: constRegister is filled by position in this list and read through the
// MAP_WATER_CONST_ indices.
const char* const g_mapWaterConstNames[5] = {"waterAbsorption", "waterFresnel", "waterPattern", "waterSpecularColor",
                                             "waterPerturbation"};

// The steps run in order: wave height, invalidation if the settings ask for it, a new reflection
// target if the display changed, a build if no model is left, then colours, transforms and
// constants. MapWaterAddModel and MapWaterRenderReflection use the visible flag, height and target
// it leaves, so it comes first in a frame.
void MapWaterUpdate(MapWater* w, float dt, const float target[3], const float sunDir[3], uint32_t sunColor,
                    const MapWaterParams& p, int32_t* needReflection) {
    if (NEVER(!w) || NEVER(!needReflection))
        return;
    // Done before everything else because the world transform, the mirrored sun and the
    // reflection's clip plane all take this height.
    w->height = MapWaterWaveStep(dt, p.waveAmplitude, p.height);

    const uint32_t wanted = MapWaterWantedTechnique(p);
    // A technique the device refused does not trigger a rebuild, however long it is asked for. A
    // new radius does in any case, since the disc is built at its size.
    if ((wanted != w->technique && w->allowed[wanted]) || p.radius != w->radius) {
        MapWaterInvalidate(w);
        w->radius = p.radius;
    }
    if (w->model) {
        if (MapWaterUsesReflection(w->technique) && ResizeReflection(w)) {
            // The materials were made with the old target, so they go before BuildMaterials makes
            // them with the new one.
            for (HGrMaterial& m : w->material)
                MapWaterClose(m);
            if (!w->textureReflect || !BuildMaterials(w, w->technique)) {
                // Without a target only the pattern stands.
                MapWaterInvalidate(w);
                // Invalidation has closed the model, so Build runs further down, and with these
                // flags cleared it settles on technique 0.
                w->allowed[1] = w->allowed[2] = w->allowed[3] = w->allowed[4] = 0;
            }
            if (w->technique != MAP_WATER_TECHNIQUE_NONE)
                BuildModel(w);
        }
    }
    if (!w->model)
        Build(w, wanted);
    *needReflection = MapWaterUsesReflection(w->technique) && (p.absorptionColor >> 24) != 0 &&
                      (p.patternColor >> 24) != 255;
    if (!w->model)
        return;

    GrModelSetSubmodelColor(w->model, 0, p.patternColor);
    // With both alphas at 0 the disc is not drawn and the rest is skipped: the waves still
    // advance, but scrolling and noise stand still.
    w->visible = (p.absorptionColor >> 24) != 0 || (p.patternColor >> 24) != 0;
    if (!w->visible)
        return;
    SetTransforms(w, dt, target, sunDir, p);

    uint32_t a = p.absorptionColor >> 24;
    // Keeps alpha within 1 to 254: 0 becomes 1 and 255 becomes 254. Visibility and needReflection
    // go by the unadjusted value.
    a = a == 0 ? 1 : a == 255 ? 254 : a;
    const uint32_t colour = (p.absorptionColor & 0xFFFFFF) | a << 24;
    // After a build just techniques 1 and 2 still hold this texture, so for the others the colour
    // can change without new materials.
    if (w->textureColor && colour != w->waterColor) {
        // A solid texture cannot be refilled in place here: a new one
        // replaces it in the materials that sample it.
        w->waterColor = colour;
        MapWaterClose(w->textureColor);
        w->textureColor = GrBuildColorTextureEx(colour, WATER_COLOR_TEXTURE_FLAGS);
        for (HGrMaterial& m : w->material)
            MapWaterClose(m);
        // On refusal the water is left without a model for this frame, and the next update builds
        // it again.
        if (!BuildMaterials(w, w->technique))
            MapWaterInvalidate(w);
        else
            BuildModel(w);
        if (!w->model)
            return;
        // The colour and transforms set above went to the model that BuildModel has replaced, so
        // they are set again. Passing dt 0 keeps the scroll offsets from moving twice.
        GrModelSetSubmodelColor(w->model, 0, p.patternColor);
        SetTransforms(w, 0, target, sunDir, p);
    }
    if (w->technique == 3 || w->technique == 4)
        SetShaderConstants(w, colour, sunColor, p);

    if (w->technique == 1 && p.noiseScale != 0) {
        // Runs through the 32 layers in 3 seconds, so a dt of 0.1 moves on by about 1.07 layers.
        // The position is shared by all water objects, while w->layer is each object's own.
        g_mapWaterClock.noisePosition = fmodf(g_mapWaterClock.noisePosition + dt * 32.0f / 3.0f, 32.0f);
        // The negated test catches NaN as well as the negative remainder that a negative dt can
        // give, either of which would spoil the cast below.
        if (!(g_mapWaterClock.noisePosition >= 0))
            g_mapWaterClock.noisePosition = 0;
        const uint32_t layer = (uint32_t)floorf(g_mapWaterClock.noisePosition) & 31;
        // The material is switched just when the whole layer number changes, not on every frame.
        if (layer != w->layer) {
            w->layer = layer;
            if (ALWAYS(w->material[layer]))
                GrModelSetMaterial(w->model, 0, w->material[layer]);
        }
    }
}

void MapWaterAddModel(MapWater* w, TArray<HGrModel>* renderList) {
    // The visible flag comes from the last MapWaterUpdate, so water that has not been updated this
    // frame goes by its earlier state.
    if (NEVER(!w) || NEVER(!renderList) || !w->visible)
        return;
    if (ALWAYS(w->model))
        renderList->Add(w->model);
}

void MapWaterRenderReflection(MapWater* w, uint32_t count, const HGrModel* models) {
    if (NEVER(!w) || !w->textureReflect)
        return;
    if (!GrDeviceSetRenderTarget(nullptr, w->textureReflect, true))
        return;
    // The plane lies one unit below the surface: at height -10 it cuts at z = -9, as z grows
    // downwards.
    const float plane[1][4] = {{0, 0, -1, w->height + 1.0f}};
    GrDeviceSetClipPlanes(nullptr, 1, plane);
    // The whole target is cleared: on its first use its colour is undefined.
    const uint32_t black = 0;
    GrDeviceClear(nullptr, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &black);
    // With no models the clear above still takes effect, so the water reflects black and not the
    // previous frame.
    if (count && models)
        GrDeviceRenderModels(nullptr, count, models, 0);
    // Both must be undone here, or later drawing would go into the reflection texture and be cut
    // at the water plane.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}
