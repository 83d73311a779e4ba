// The water component's chunk reading, lifecycle and pure steps (waves,
// technique choice, target size, generated textures, the disc); its
// drawing is mapwaterdraw.cpp.
#include "engine/map/mapwaterint.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grimage.h"

#include <math.h>
#include <string.h>

// Shared by all water objects: wave phases and scroll offsets carry on through an invalidation or
// a new MapWater until MapWaterResetWaves clears them.
MapWaterClock g_mapWaterClock;

namespace {
constexpr float WATER_TWO_PI = 6.28318530718f;

// Radians per second: the first wave repeats after about 1.37 s, the last after about 22 s. The
// weights below add up to 1.5.
const float s_waveSpeed[4] = {4.586267f, 2.327106f, 0.933609f, 0.286120f};
const float s_waveWeight[4] = {0.0f, 0.25f, 0.5f, 0.75f};


// Largest power of two not above v: 1080 gives 1024, and 0 gives 1. Comparing with v / 2 keeps the
// shift from overflowing.
uint32_t Pow2Floor(uint32_t v) {
    uint32_t p = 1;
    while (p <= v / 2)
        p <<= 1;
    return p;
}

// Stores the name with its terminator. A null or empty name leaves the array empty, which the
// drawing code tests to pick the built-in texture.
void SetName(TArray<wchar_t>* out, const wchar_t* name) {
    out->Clear();
    if (name && *name)
        out->AddRange(name, StrLen(name) + 1);
}

}  // namespace

// Counts levels down to 1 x 1, a side that reaches 1 staying there: 256 x 4 has 9. The texture
// builders below halve their sizes by the same rule.
uint32_t MapWaterLevels(uint32_t w, uint32_t h) {
    uint32_t levels = 1;
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++levels;
    }
    return levels;
}

// Invalidation: the model, the materials and every texture but the
// reflection target go; the next update builds again.
void MapWaterInvalidate(MapWater* w) {
    MapWaterClose(w->model);
    // The disc and the allowed flags are kept, so a technique the device refused stays refused
    // after a rebuild.
    w->technique = MAP_WATER_TECHNIQUE_NONE;
    for (HGrMaterial& m : w->material)
        MapWaterClose(m);
    MapWaterClose(w->textureColor);
    MapWaterClose(w->textureFresnel);
    for (HGrTexture& t : w->textureNoise)
        MapWaterClose(t);
    MapWaterClose(w->texturePattern);
    MapWaterClose(w->texturePerturbation);
    MapWaterClose(w->textureSpecular);
}

// ---- Pure steps ----

uint32_t MapWaterWantedTechnique(const MapWaterParams& p) {
    // Fresnel outranks bump: bumpScale counts just when fresnel is zero or less. Technique 0 is
    // not asked for here; it is the fallback of Build.
    if (p.fresnel > 0)
        return p.specular != 0 ? 4 : 3;
    return p.bumpScale > 0 ? 2 : 1;
}

bool MapWaterUsesReflection(uint32_t technique) { return technique >= 1 && technique <= 4; }

// Moves the shared phases on, so a second call in a frame speeds the waves up. The result is a z
// that grows downwards: height 10 with amplitude 0 gives -10, and waves shift it by at most 3
// amplitudes.
float MapWaterWaveStep(float dt, float amplitude, float height) {
    float sum = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        g_mapWaterClock.wavePhase[i] += dt * s_waveSpeed[i];
        // One subtraction brings the phase back into range as long as dt stays under about 1.37 s.
        if (g_mapWaterClock.wavePhase[i] >= WATER_TWO_PI)
            g_mapWaterClock.wavePhase[i] -= WATER_TWO_PI;
        sum += s_waveWeight[i] * sinf(g_mapWaterClock.wavePhase[i]);
    }
    return 2.0f * sum * amplitude - height;
}

void MapWaterResetWaves() { g_mapWaterClock = {}; }

// A 1920 x 1080 display gives 1024 x 512 at high quality and 512 x 256 at low. A side under 2
// gives 0 x 0, which means no target.
void MapWaterReflectSize(uint32_t quality, uint32_t displayW, uint32_t displayH, uint32_t* w, uint32_t* h) {
    *w = *h = 0;
    if (displayW < 2 || displayH < 2)
        return;
    uint32_t pw = Pow2Floor(displayW), ph = Pow2Floor(displayH);
    if (quality) {
        pw = pw < 1024 ? pw : 1024;
        ph = ph < 512 ? ph : 512;
    } else {
        pw = pw / 2 < 512 ? pw / 2 : 512;
        ph = ph / 2 < 256 ? ph / 2 : 256;
    }
    // Never taller than wide, nor wider than eight times the height: 256 x 512 becomes 256 x 256,
    // and 1024 x 64 becomes 512 x 64.
    if (pw < ph)
        ph = pw;
    else if (pw > 8 * ph)
        pw = 8 * ph;
    *w = pw;
    *h = ph;
}

// The falloff runs along x as 255 / (1 + x)^8: 255 at the left edge, 9 in the middle. Each level
// is computed from the formula, not averaged from the one above. The caller owns the image.
uint8_t** MapWaterBuildFresnel() {
    const uint32_t levels = MapWaterLevels(256, 4);
    uint8_t** bits = GrImageAlloc(GR_FORMAT_A8, {256, 4}, levels, nullptr);
    uint32_t width = 256, height = 4;
    for (uint32_t l = 0; l < levels; ++l) {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t j = 0; j < width; ++j) {
                const double f = 1.0 + (double)j / width;
                bits[l][y * width + j] = (uint8_t)floor(255.0 / pow(f, 8.0));
            }
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return bits;
}

uint8_t** MapWaterBuildSpecular() {
    const uint32_t levels = MapWaterLevels(256, 256);
    uint8_t** bits = GrImageAlloc(GR_FORMAT_L8, {256, 256}, levels, nullptr);
    uint32_t size = 256;
    for (uint32_t l = 0; l < levels; ++l) {
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                const double u = (double)x / size - 0.5, v = (double)y / size - 0.5;
                double base = 1.0 - sqrt(u * u + v * v) / 0.6;
                // Past radius 0.6 the base is negative, and the even power would turn it positive
                // again.
                base = base > 0 ? base : 0;
                const double value = 255.0 * pow(base, 8.0);
                bits[l][y * size + x] = (uint8_t)(value > 255.0 ? 255.0 : value);
            }
        size = size > 1 ? size / 2 : 1;
    }
    return bits;
}

uint8_t** MapWaterBuildPerturbation() {
    const uint32_t levels = MapWaterLevels(256, 256);
    uint8_t** bits = GrImageAlloc(GR_FORMAT_VU88, {256, 256}, levels, nullptr);
    uint32_t size = 256;
    double e = 1.0;
    for (uint32_t l = 0; l < levels; ++l) {
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                const double u = (double)x / size - 0.5, v = (double)y / size - 0.5;
                const double a1 = (v + u) * 55, a2 = (0.85 * v - u) * 80, a3 = (v + u) * 140,
                             a4 = (0.85 * u - v) * 150;
                // The amplitudes add up to 112 at the first level, so both sums fit a signed byte.
                // The factor e then shrinks them by a quarter per level.
                const double c = 32 * e * cos(a1) + 32 * e * cos(a2) + 24 * e * cos(a3) + 24 * e * cos(a4);
                const double s = 32 * e * sin(a1) + 32 * e * sin(a2) + 24 * e * sin(a3) + 24 * e * sin(a4);
                uint8_t* texel = bits[l] + 2 * (y * size + x);
                texel[0] = (uint8_t)(int8_t)lround(c);
                texel[1] = (uint8_t)(int8_t)lround(s);
            }
        size = size > 1 ? size / 2 : 1;
        e *= 0.75;
    }
    return bits;
}

// The caller provides the room: one centre vertex, then 16 rings of 24, six floats each for
// position and normal. The normal is (0, 0, -1), up where z grows downwards.
void MapWaterBuildDisc(float radius, float (*v)[6], uint16_t* indices) {
    memset(v, 0, sizeof(float) * 6 * MAP_WATER_DISC_VERTICES);
    for (uint32_t i = 0; i < MAP_WATER_DISC_VERTICES; ++i)
        v[i][5] = -1.0f;
    for (uint32_t a = 0; a < 16; ++a) {
        // Squared spacing packs the rings near the centre: ring 5 lies at a ninth of the radius,
        // ring 15 at the full radius, and ring 0 falls on the centre.
        const float r = radius * ((float)a / 15.0f) * ((float)a / 15.0f);
        for (uint32_t d = 0; d < 24; ++d) {
            // Dividing by 23 puts the last vertex of a ring on its first, so 23 quads close the
            // ring below.
            const float angle = WATER_TWO_PI * (float)d / 23.0f;
            v[1 + a * 24 + d][0] = r * cosf(angle);
            v[1 + a * 24 + d][1] = r * sinf(angle);
        }
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < 23; ++i) {
        indices[n++] = 0;
        indices[n++] = (uint16_t)(i + 2);
        indices[n++] = (uint16_t)(i + 1);
    }
    indices[n++] = 0;
    indices[n++] = 1;
    indices[n++] = 24;
    for (uint32_t c = 0; c < 15; ++c)
        for (uint32_t d = 0; d < 23; ++d) {
            // For c = 0 and d = 0 the quad is 1, 2, 26, 25, cut into triangles 1 2 26 and 1 26 25.
            const uint32_t f = c * 24 + d + 1, next = c * 24 + 25 + (d + 1) % 24;
            indices[n++] = (uint16_t)f;
            indices[n++] = (uint16_t)(c * 24 + (d + 1) % 24 + 1);
            indices[n++] = (uint16_t)next;
            indices[n++] = (uint16_t)f;
            indices[n++] = (uint16_t)next;
            indices[n++] = (uint16_t)(c * 24 + d + 25);
        }
}

// No payload means high quality, while one under 5 bytes means low. A null names pointer is
// accepted and leaves noiseNames empty.
bool MapWaterParse(uint32_t bytes, const void* data, const wchar_t* names, uint32_t* quality,
                   TArray<wchar_t>* noiseNames) {
    const uint8_t* p = (const uint8_t*)data;
    if (!bytes || !p) {
        *quality = 1;
    } else if (bytes < 5) {
        *quality = 0;
    } else {
        const uint32_t version = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        *quality = version == MAP_WATER_VERSION && p[4] ? 1 : 0;
    }
    noiseNames->Clear();
    if (!names)
        return true;
    // The list ends at its first empty name: fewer than 32 is a broken list.
    const wchar_t* name = names;
    for (uint32_t i = 0; i < MAP_WATER_NOISE_LAYERS; ++i) {
        if (!*name) {
            LogMsg(LOG_WARNING, "Water: %u noise texture names, %u needed", i, MAP_WATER_NOISE_LAYERS);
            noiseNames->Clear();
            return false;
        }
        // The terminators are copied too, because Build steps through the joined names by their
        // lengths.
        const uint32_t chars = StrLen(name) + 1;
        noiseNames->AddRange(name, chars);
        name += chars;
    }
    return true;
}

// ---- Component ----

MapWater* MapWaterCreate() { return new MapWater; }

MapWater* MapWaterImport(uint32_t bytes, const void* data, const wchar_t* names) {
    MapWater* w = MapWaterCreate();
    uint32_t quality;
    if (!MapWaterParse(bytes, data, names, &quality, &w->noiseNames)) {
        MapWaterDestroy(w);
        return nullptr;
    }
    MapWaterSetReflectQuality(w, quality);
    return w;
}

// Accepts null. The reflection target, disc and programs are closed here because
// MapWaterInvalidate leaves them alone.
void MapWaterDestroy(MapWater* w) {
    if (!w)
        return;
    MapWaterInvalidate(w);
    MapWaterClose(w->textureReflect);
    if (w->disc)
        HandleClose(w->disc);
    for (HGrMaterialProgram& p : w->programs)
        if (p)
            HandleClose(p);
    delete w;
}

void MapWaterSetPatternFile(MapWater* w, const wchar_t* name) {
    if (NEVER(!w))
        return;
    SetName(&w->patternName, name);
    MapWaterInvalidate(w);
}

void MapWaterSetPerturbationFile(MapWater* w, const wchar_t* name) {
    if (NEVER(!w))
        return;
    SetName(&w->perturbationName, name);
    MapWaterInvalidate(w);
}

void MapWaterSetReflectQuality(MapWater* w, uint32_t quality) {
    // An unchanged quality returns early and so keeps everything that is built.
    if (NEVER(!w) || quality == w->reflectQuality)
        return;
    w->reflectQuality = quality;
    MapWaterInvalidate(w);
}

float MapWaterGetHeight(const MapWater* w) { return w ? w->height : 0.0f; }

