// The environment component: import and start, the per-frame blend of the
// records around the viewer, and what the blend drives.
#include "engine/map/environment/envint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/gr/grdevice.h"
#include "engine/map/fireworks/fireworks.h"
#include "engine/map/mapwater.h"
#include "engine/model/mdlapi.h"
#include "engine/services/postproc/postproc.h"

#include <math.h>
#include <string.h>

namespace {
// Shared by every Environment and kept between maps; EnvUpdate compares it with fogScaleInUse to
// notice a change.
float s_fogScale = 1.0f;
// Phase of the gusts, in seconds. It advances only in frames where UpdateWind does not return
// early.
float s_windClock = 0.0f;

constexpr float ENV_WIND_STRENGTH_UNIT = 800.0f;
constexpr float ENV_PARTITION_STEP = 16.0f;
constexpr uint32_t ENV_PARTITION_TILES = 16;

// ---- Blended groups as float vectors ----
enum { G_POST, G_FOG, G_LIGHT, G_SKY, G_WATER, G_WIND, GROUPS };
// Indexed by the group enum, so both must keep the same order.
const uint32_t s_groupFlag[GROUPS] = {ENV_FLAG_POST, ENV_FLAG_FOG,   ENV_FLAG_LIGHT,
                                      ENV_FLAG_SKY,  ENV_FLAG_WATER, ENV_FLAG_WIND};
// Nine parameters and two four-channel colours make 17. Gather writes into arrays of this size, so
// a group that grows beyond it needs a larger value here.
constexpr uint32_t GROUP_VALUES = 17;  // the largest group, water

// Takes the cursor by reference, so the caller's position moves on by three; Get3 reads back in
// the same blue, green, red order.
void Put3(float*& v, const EnvColor3& c) {
    *v++ = c.b;
    *v++ = c.g;
    *v++ = c.r;
}

// Rounds to the nearest byte and clamps, so 127.4 gives 127 and 127.5 gives 128. The negated test
// also sends a NaN to 0, since converting one to an integer is undefined.
uint8_t ColorByte(float value, const char* text) {
    ASSERT_TEXT(value < 255.5f, text);
    if (!(value >= 0.0f))
        return 0;
    return value >= 255.0f ? 255 : (uint8_t)(value + 0.5f);
}

void Get3(const float*& v, EnvColor3* c) {
    c->b = ColorByte(*v++, "color.b < 255.5");
    c->g = ColorByte(*v++, "color.g < 255.5");
    c->r = ColorByte(*v++, "color.r < 255.5");
}

// Flattens one group into floats so that EnvBlend can average all groups with the same loop. The
// order of the values is private to this function and Scatter.
void Gather(int group, const EnvData& d, float* v) {
    switch (group) {
    case G_POST:
        *v++ = d.bloom, *v++ = d.filterAmount, *v++ = d.filterTime;
        Put3(v, d.filterColor);
        break;
    case G_FOG:
        Put3(v, d.fogColor);
        *v++ = d.fogNear, *v++ = d.fogFar, *v++ = d.fogLow, *v++ = d.fogHigh;
        break;
    case G_LIGHT:
        Put3(v, d.ambientColor);
        *v++ = d.ambientIntensity;
        Put3(v, d.diffuseColor);
        *v++ = d.diffuseIntensity;
        break;
    case G_SKY:
        *v++ = d.skyDomeScale, *v++ = d.skyHazeOffset, *v++ = d.skyHazeFalloff;
        *v++ = d.skyScroll[0], *v++ = d.skyScroll[1], *v++ = d.sunSize;
        break;
    case G_WATER:
        for (float p : d.waterParams)
            *v++ = p;
        for (const EnvColor4& c : d.waterColor)
            *v++ = c.b, *v++ = c.g, *v++ = c.r, *v++ = c.a;
        break;
    case G_WIND:
        *v++ = d.windAzimuth, *v++ = d.windElevation, *v++ = d.windGust, *v++ = d.windSpeed;
        break;
    }
}

// Inverse of Gather: it must read the values in exactly the order Gather wrote them, so a field
// added to one has to be added at the same place in the other. Colours are rounded back to bytes
// on the way.
void Scatter(int group, const float* v, EnvData* d) {
    switch (group) {
    case G_POST:
        d->bloom = *v++, d->filterAmount = *v++, d->filterTime = *v++;
        Get3(v, &d->filterColor);
        break;
    case G_FOG:
        Get3(v, &d->fogColor);
        d->fogNear = *v++, d->fogFar = *v++, d->fogLow = *v++, d->fogHigh = *v++;
        break;
    case G_LIGHT:
        Get3(v, &d->ambientColor);
        d->ambientIntensity = *v++;
        Get3(v, &d->diffuseColor);
        d->diffuseIntensity = *v++;
        break;
    case G_SKY:
        d->skyDomeScale = *v++, d->skyHazeOffset = *v++, d->skyHazeFalloff = *v++;
        d->skyScroll[0] = *v++, d->skyScroll[1] = *v++, d->sunSize = *v++;
        break;
    case G_WATER:
        for (float& p : d->waterParams)
            p = *v++;
        for (EnvColor4& c : d->waterColor) {
            EnvColor3 rgb;
            Get3(v, &rgb);
            c.b = rgb.b, c.g = rgb.g, c.r = rgb.r;
            c.a = ColorByte(*v++, "color.a < 255.5");
        }
        break;
    case G_WIND:
        d->windAzimuth = *v++, d->windElevation = *v++, d->windGust = *v++, d->windSpeed = *v++;
        break;
    }
}

// Blue goes into the lowest byte: b 1, g 2, r 3 with alpha 255 gives 0xFF030201.
uint32_t Argb(const EnvColor3& c, uint32_t alpha) {
    return (uint32_t)c.b | (uint32_t)c.g << 8 | (uint32_t)c.r << 16 | alpha << 24;
}

// A map also loads without a device (tools, tests): the haze then waits for
// the next change.
void SetHaze(uint32_t colour, float nearDist, float farDist) {
    if (GrDeviceIsCreated())
        GrDeviceSetHaze(nullptr, &colour, nearDist, farDist);
}

// The heights are sent negated, in keeping with a world z that is the negated altitude.
void SetHazeHeight(float low, float high) {
    if (GrDeviceIsCreated())
        GrDeviceSetHazeHeight(nullptr, -low, -high);
}

// The scale affects the far distance alone: with a scale of 0.5, a fogFar of 10000 is sent as 5000
// while fogNear stays as it is.
void SendHaze(const EnvData& d, float fogScale) { SetHaze(Argb(d.fogColor, 255), d.fogNear, d.fogFar * fogScale); }

// Current settings keep references on their names: the records they came
// from may be faded or freed while the settings still name them.
void SetCurrent(EnvData* current, const EnvData& next) {
    // The new references are taken before the old ones are dropped, so a name present in both
    // cannot lose its last reference in between.
    EnvData old = *current;
    *current = next;
    EnvDataAddRefs(current);
    EnvDataRelease(&old);
}

// A zero vector is left as it is, which avoids dividing by zero.
void Normalize3(float v[3]) {
    const float len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= len;
}

// Stores the steady wind direction in env->windDirection and sends models a velocity with the
// gusts mixed in. Clouds and water read the stored direction, so gusts do not reach them.
void UpdateWind(Environment* env, float dt, const EnvData& next) {
    const EnvData& cur = env->current;
    // Steady wind that has not changed needs no new call. The comparison covers four floats from
    // windAzimuth on, so the wind fields must stay adjacent in EnvData with that one first.
    if (!(next.windGust > 0.0f) && !memcmp(&next.windAzimuth, &cur.windAzimuth, 4 * sizeof(float)))
        return;
    s_windClock += dt;
    // The two sines run at different rates, so the gust direction wanders around the horizontal
    // plane instead of swinging along one line.
    float g[3] = {sinf(2.223f * s_windClock), sinf(3.223f * s_windClock + 0.1243123f), 0.0f};
    Normalize3(g);
    float* d = env->windDirection;
    // Turns the two angles, in radians, into a unit vector; both at 0 give (1, 0, 0).
    d[0] = cosf(next.windAzimuth) * cosf(next.windElevation);
    d[1] = sinf(next.windAzimuth) * cosf(next.windElevation);
    d[2] = sinf(next.windElevation);
    float v[3];
    // Gust 0 keeps the steady direction and gust 1 replaces it with the wandering one. The mix is
    // shorter than a unit vector, hence the second normalization before the speed is applied.
    for (int i = 0; i < 3; ++i)
        v[i] = d[i] + (g[i] - d[i]) * next.windGust;
    Normalize3(v);
    for (float& c : v)
        c *= next.windSpeed;
    ModelSetWind(v);
}
}  // namespace

// ---- Weight lists ----

void EnvWeightsAdd(TArray<EnvWeight>* list, int32_t index, float weight) {
    // Merging by index keeps one entry per record. Several records that leave a layer to the
    // global settings thus add up to a single ENV_GLOBAL_INDEX entry.
    for (EnvWeight& e : *list)
        if (e.index == index) {
            e.weight += weight;
            return;
        }
    list->Add({index, weight});
}

void EnvWeightsScale(TArray<EnvWeight>* list, float factor) {
    for (EnvWeight& e : *list)
        e.weight *= factor;
}

// Reduces the list to the layers that will be drawn and returns their indices as a key. Callers
// compare the key with the last one, so a mere change of weights does not rebuild anything, while
// a change of order does.
EnvLayerKey EnvWeightsKeep(TArray<EnvWeight>* list) {
    // Insertion sort, heaviest first; the lists hold a handful of entries.
    for (uint32_t i = 1; i < list->Count(); ++i) {
        const EnvWeight e = (*list)[i];
        uint32_t k = i;
        for (; k > 0 && (*list)[k - 1].weight < e.weight; --k)
            (*list)[k] = (*list)[k - 1];
        (*list)[k] = e;
    }
    if (list->Count() > ENV_MAX_LAYERS) {
        list->SetCount(ENV_MAX_LAYERS);
        // The survivors are rescaled to add up to 1 again: weights 0.5, 0.3 and 0.2 become 0.625
        // and 0.375.
        const float sum = (*list)[0].weight + (*list)[1].weight;
        if (sum > 0.0f)
            EnvWeightsScale(list, 1.0f / sum);
    }
    EnvLayerKey key = {(int32_t)list->Count(), {0, 0}};
    for (uint32_t i = 0; i < list->Count(); ++i)
        key.index[i] = (*list)[i].index;
    return key;
}

// ---- Blend ----

void EnvBlend(Environment* env, float x, float y, EnvData* out) {
    // Numeric groups become a weighted mean of the records around the point and the global record.
    // Values that cannot be averaged, such as texture names and the water type, are taken whole
    // from the heaviest record that overrides them. The result borrows its names without adding
    // references; SetCurrent adds them when the result is kept.
    EnvRecordSet& set = env->set;
    const EnvData& global = set.global.data;
    const EnvRecord* dominant[3] = {&set.global, &set.global, &set.global};  // clouds, sky, water
    // Starting below zero lets a record of weight 0 still win over the global one.
    float dominantWeight[3] = {-1.0f, -1.0f, -1.0f};
    const uint32_t dominantFlag[3] = {ENV_FLAG_CLOUDS, ENV_FLAG_SKY, ENV_FLAG_WATER};
    float total = 0.0f;
    // Both lists are rebuilt by each blend, and EnvCloudsUpdate then trims the cloud list, so a
    // blend has to come before the layer updates.
    env->clouds.weights.Clear();
    env->sky.weights.Clear();
    float acc[GROUPS][GROUP_VALUES] = {};

    IPartition* partition = &env->partition;
    if (partition->m_created) {
        // A record's circle can cover several cells and so turn up more than once. A fresh number
        // for each query marks the records already seen, without any marks to clear.
        const int32_t query = ++env->queryNumber;
        PartitionQueryRect(partition, PartitionGetCellRect(partition, {x, y, x + ENV_PARTITION_STEP,
                                                                       y + ENV_PARTITION_STEP}));
        for (uint32_t cell : partition->m_result)
            for (IPartitionTag* tag = PartitionCellFirst(partition, cell); tag; tag = tag->nextInCell) {
                EnvRecord* record = (EnvRecord*)tag->object;
                if (record->queryMark == query)
                    continue;
                record->queryMark = query;
                float w;
                // The cells give only candidates; the exact weight at the point is decided here.
                // The record was marked before this test, so a rejected one is not tested again
                // from the next cell.
                if (!EnvRegionWeight(*record, x, y, &w))
                    continue;
                if (record->tag && (record->tag->flags & ENV_TAG_INACTIVE))
                    continue;
                const EnvData& d = record->data;
                for (int g = 0; g < 3; ++g)
                    if ((d.overrideFlags & dominantFlag[g]) && w > dominantWeight[g]) {
                        dominantWeight[g] = w;
                        dominant[g] = record;
                    }
                // A record that does not override the clouds still claims its weight, and that
                // share goes to the global clouds. This keeps the sum of the list equal to total.
                EnvWeightsAdd(&env->clouds.weights, d.overrideFlags & ENV_FLAG_CLOUDS ? record->index
                                                                                      : ENV_GLOBAL_INDEX, w);
                EnvWeightsAdd(&env->sky.weights, d.overrideFlags & ENV_FLAG_SKY ? record->index
                                                                                : ENV_GLOBAL_INDEX, w);
                total += w;
                for (int g = 0; g < GROUPS; ++g) {
                    float values[GROUP_VALUES];
                    // For a group the record does not override, the global values are added under
                    // the record's weight. Every group therefore sums to the same total, and one
                    // rest and one scale serve them all.
                    Gather(g, d.overrideFlags & s_groupFlag[g] ? d : global, values);
                    for (uint32_t k = 0; k < GROUP_VALUES; ++k)
                        acc[g][k] += w * values[k];
                }
            }
    }
    // The weights are made to add up to 1. At a total of 0.6 the global layer gets the missing
    // 0.4; at 1.5 each weight is divided by 1.5 and the global layer gets nothing extra.
    if (total < 1.0f) {
        EnvWeightsAdd(&env->clouds.weights, ENV_GLOBAL_INDEX, 1.0f - total);
        EnvWeightsAdd(&env->sky.weights, ENV_GLOBAL_INDEX, 1.0f - total);
    } else {
        EnvWeightsScale(&env->clouds.weights, 1.0f / total);
        EnvWeightsScale(&env->sky.weights, 1.0f / total);
    }

    *out = global;
    // A single record at weight 0.25 with fogFar 2000 over a global 1000 gives 500 + 750 = 1250.
    // From a total of 1 upwards the rest is 0 and the sum is only divided. Fields outside the
    // groups and the dominant records, such as lightAngle, keep the global value copied above.
    const float rest = total < 1.0f ? 1.0f - total : 0.0f;
    const float scale = 1.0f / (total < 1.0f ? 1.0f : total);
    for (int g = 0; g < GROUPS; ++g) {
        float values[GROUP_VALUES];
        Gather(g, global, values);
        for (uint32_t k = 0; k < GROUP_VALUES; ++k)
            values[k] = (acc[g][k] + rest * values[k]) * scale;
        Scatter(g, values, out);
    }
    // This is the global record when no record in range overrides the clouds.
    const EnvData& clouds = dominant[0]->data;
    out->cloudOpacity = clouds.cloudOpacity;
    out->cloudFade = clouds.cloudFade;
    out->cloudHeight = clouds.cloudHeight;
    out->cloudTiling = clouds.cloudTiling;
    out->cloudSpeed = clouds.cloudSpeed;
    out->cloudTexture = clouds.cloudTexture;
    out->sunTexture = dominant[1]->data.sunTexture;
    const EnvData& water = dominant[2]->data;
    out->waterType = water.waterType;
    out->waterFlags = water.waterFlags;
    out->waterLevel = water.waterLevel;
    // A missing water texture falls back to the global one, so type and textures may come from
    // different records.
    for (int i = 0; i < 2; ++i)
        out->waterTexture[i] = water.waterTexture[i] ? water.waterTexture[i] : global.waterTexture[i];
}

// ---- Lifecycle ----

// Ends a running show and gives the global record its saved settings back.
static void StopShow(Environment* env) {
    if (!env->fireworks)
        return;
    FireworksDestroy(env->fireworks);
    env->fireworks = nullptr;
    // The show's settings are released first. The saved copy holds references of its own, so the
    // plain assignment moves them back, and clearing the copy leaves them with one owner.
    EnvDataRelease(&env->set.global.data);
    env->set.global.data = env->saved;
    memset(&env->saved, 0, sizeof(env->saved));
    env->hasSaved = false;
}

// Resets the running state and places the records in a new partition. The record set must already
// be filled, since the current settings, the indices and the partition all come from it.
void EnvStartData(Environment* env, const MapRect& mapRect) {
    env->rect = mapRect;
    env->windDirection[0] = 1, env->windDirection[1] = 0, env->windDirection[2] = 0;
    SetCurrent(&env->current, env->set.global.data);
    env->fogScaleInUse = s_fogScale;
    env->waterResult = 0;
    env->clouds.env = env;
    env->sky.env = env;
    env->sky.farDist = ENV_SKY_FAR;
    PartitionDestroy(&env->partition);
    PartitionInit(&env->partition);
    env->partition.m_entryOffset = offsetof(EnvRecord, partitionEntry);
    // Cells of 16 tiles, coarser where the map would need 256 or more a
    // side (the map parameters allow such maps); beyond the coarsest cells
    // the tagged records cannot be placed and only the global record counts.
    const PartitionRect rect = {mapRect.x0, mapRect.y0, mapRect.x1, mapRect.y1};
    const float side = fmaxf(rect.right - rect.left, rect.top - rect.bottom);
    uint32_t tiles = ENV_PARTITION_TILES;
    // Doubling the tiles halves the cells: a side of 300 cells at 16 tiles becomes 150 at 32. The
    // negated comparison treats a NaN side as too large.
    while (tiles < PARTITION_MAX_CHUNK_TILES && !(side / (PARTITION_TILE_UNITS * (float)tiles) < 255.5f))
        tiles *= 2;
    if (side / (PARTITION_TILE_UNITS * (float)tiles) < 255.5f)
        PartitionCreate(&env->partition, rect, tiles);
    else if (env->set.records.Count())
        LogMsg(LOG_WARNING, "Environment: map too large for its tagged records; the global record alone applies");
    for (uint32_t i = 0; i < env->set.records.Count(); ++i) {
        EnvRecord* record = env->set.records[i];
        // The weight lists name records by this number, so it must equal the position in
        // set.records. It is set even when there is no partition.
        record->index = (int32_t)i;
        if (!env->partition.m_created)
            continue;
        // The data holds the squared radius while the partition takes a plain one: 250000 becomes
        // about 500.
        float radius = record->data.outerRadiusSq;
        MathFastSqrt(&radius);
        PartitionInsertCircle(&env->partition, record, record->data.centerX, record->data.centerY, radius);
    }
}

static void EnvStart(Environment* env, const MapRect& mapRect, Terrain* terrain, MapWater* water) {
    EnvStartData(env, mapRect);
    EnvLightStart(&env->light, mapRect, env->set.global.data);
    if (terrain)
        EnvCloudsBuildAllAlpha(&env->clouds, terrain);
    const EnvData& g = env->set.global.data;
    // The current settings already equal the global ones here, and UpdateWater sends names only
    // when they differ, so the first names must be sent now.
    if (water && g.waterTexture[0])
        MapWaterSetPatternFile(water, g.waterTexture[0]);
    if (water && g.waterTexture[1])
        MapWaterSetPerturbationFile(water, g.waterTexture[1]);
    SendHaze(g, s_fogScale);
    SetHazeHeight(g.fogLow, g.fogHigh);
    // From here on EnvUpdate sends the haze only when a value changes.
    env->hazeSent = true;
}

// Without terrain no cloud masks are built, so cloud layers use the plain material.
Environment* EnvCreate(const MapRect& mapRect, MapWater* water) {
    Environment* env = new Environment;
    EnvStart(env, mapRect, nullptr, water);
    return env;
}

Environment* EnvImport(const MapRect& mapRect, uint32_t bytes, const void* data, const wchar_t* strings,
                       Terrain* terrain, MapWater* water) {
    Environment* env = new Environment;
    // The import comes before EnvStart, which reads the records. When it is refused nothing has
    // been started yet, so deleting the object is enough.
    if (!EnvDataImport(bytes, data, strings, &env->set)) {
        delete env;
        return nullptr;
    }
    EnvStart(env, mapRect, terrain, water);
    return env;
}

void EnvDestroy(Environment* env) {
    if (!env)
        return;
    // Comes before the set is cleared, so that the settings saved for a show return to the global
    // record and their references are released with it.
    StopShow(env);
    PartitionDestroy(&env->partition);
    EnvRecordSetClear(&env->set);
    EnvDataRelease(&env->current);
    EnvSkyDestroy(&env->sky);
    EnvLightDestroy(&env->light);
    EnvCloudsDestroy(&env->clouds);
    delete env;
    // Haze and post-processing state lives outside the environment and would otherwise outlast it.
    SetHaze(0, 0.0f, 0.0f);
    SetHazeHeight(0.0f, 0.0f);
    PostProcResetEffects();
}

// ---- Per frame ----

// The water's share of the frame: its texture names when the blend changed
// them, then its update with the blended settings.
static void UpdateWater(Environment* env, MapWater* water, float dt, const float position[3],
                        const EnvData& next) {
    // Works because EnvUpdate replaces the current settings only after this call. The names are
    // compared by pointer, not by text.
    const EnvData& cur = env->current;
    if (next.waterTexture[0] != cur.waterTexture[0])
        MapWaterSetPatternFile(water, next.waterTexture[0] ? next.waterTexture[0] : L"");
    if (next.waterTexture[1] != cur.waterTexture[1])
        MapWaterSetPerturbationFile(water, next.waterTexture[1] ? next.waterTexture[1] : L"");
    // The water takes a flat unit direction; a wind blowing straight up or down leaves it at zero.
    float wind[2] = {env->windDirection[0], env->windDirection[1]};
    const float length = sqrtf(wind[0] * wind[0] + wind[1] * wind[1]);
    if (length > 0) {
        wind[0] /= length;
        wind[1] /= length;
    }
    const float* p = next.waterParams;
    MapWaterParams params = {next.waterLevel, ENV_SKY_FAR, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8],
                             wind[0], wind[1], 0, 0};
    const EnvColor4* c = next.waterColor;
    params.absorptionColor = (uint32_t)c[0].b | (uint32_t)c[0].g << 8 | (uint32_t)c[0].r << 16 | (uint32_t)c[0].a << 24;
    params.patternColor = (uint32_t)c[1].b | (uint32_t)c[1].g << 8 | (uint32_t)c[1].r << 16 | (uint32_t)c[1].a << 24;
    uint32_t sun = 0xFF000000;
    const uint8_t diffuse[3] = {next.diffuseColor.b, next.diffuseColor.g, next.diffuseColor.r};
    for (uint32_t i = 0; i < 3; ++i) {
        // Scales, rounds and clamps each channel so that none spills into the next: 200 at
        // intensity 1.5 is cut to 255, and 127 at 0.5 gives 64.
        const float v = (float)diffuse[i] * next.diffuseIntensity + 0.5f;
        sun |= (uint32_t)(v >= 255.0f ? 255.0f : v > 0 ? v : 0.0f) << (8 * i);
    }
    MapWaterUpdate(water, dt, position, env->light.direction, sun, params, &env->waterResult);
}

// Blends the records at the viewer's horizontal position and passes the result to each consumer.
// The consumers compare it with env->current, which still holds the last frame, so SetCurrent must
// stay at the end: any earlier and every comparison would find no change.
void EnvUpdate(Environment* env, MapWater* water, float dt, const float position[3], const float view[3]) {
    if (NEVER(!env))
        return;
    if (env->fireworks)
        FireworksUpdate(env->fireworks, dt, position, view);
    EnvData next;
    EnvBlend(env, position[0], position[1], &next);

    const uint8_t filter[3] = {next.filterColor.b, next.filterColor.g, next.filterColor.r};
    PostProcSetBloom(next.bloom, false);
    PostProcSetColorFilter(next.filterTime, filter, next.filterAmount);
    PostProcUpdate(dt);

    const EnvData& cur = env->current;
    // Checking the scale as well picks up a call to EnvSetFogScale since the last frame.
    if (!env->hazeSent || s_fogScale != env->fogScaleInUse || next.fogColor != cur.fogColor ||
        next.fogNear != cur.fogNear || next.fogFar != cur.fogFar)
        SendHaze(next, s_fogScale);
    if (!env->hazeSent || next.fogLow != cur.fogLow || next.fogHigh != cur.fogHigh)
        SetHazeHeight(next.fogLow, next.fogHigh);
    env->hazeSent = true;

    // Refreshes env->windDirection, which the clouds and the water read below, so it has to run
    // before them.
    UpdateWind(env, dt, next);
    EnvCloudsUpdate(&env->clouds, dt, env->windDirection);
    EnvLightUpdate(&env->light, view, cur, next);
    EnvSkyUpdate(&env->sky, dt, cur, next);
    if (water)
        UpdateWater(env, water, dt, position, next);

    SetCurrent(&env->current, next);
    env->fogScaleInUse = s_fogScale;
}

// Draws from the weight lists and current settings left by the last EnvUpdate.
void EnvRender(Environment* env, const float position[3], TArray<HGrModel>* renderList) {
    if (NEVER(!env))
        return;
    EnvCloudsRender(&env->clouds, position, renderList);
    EnvSkyRender(&env->sky, env->current, renderList);
    if (env->fireworks)
        FireworksAddModel(env->fireworks, renderList);
}

// ---- Control ----

void EnvFade(Environment* env, uint32_t fromTag, uint32_t toTag, float) {
    // Changes the records, not the current settings, so the effect shows with the next EnvUpdate.
    if (NEVER(!env))
        return;
    const EnvTag* to = EnvRecordSetFindTag(&env->set, toTag);
    if (!to) {
        LogMsg(LOG_WARNING, "EnvFade() could not find tagged environment %u", toTag);
        return;
    }
    // A source naming the global record would copy it onto a tagged record
    // through an index no record has.
    EnvRecord* source = to->index == ENV_GLOBAL_INDEX ? nullptr : EnvRecordSetGet(&env->set, to->index);
    if (!source) {
        LogMsg(LOG_WARNING, "EnvFade() tagged environment %u has no record of its own", toTag);
        return;
    }
    if (fromTag != toTag) {
        const EnvTag* from = EnvRecordSetFindTag(&env->set, fromTag);
        // An unknown fromTag, or one whose index finds no record, makes the global record the
        // target.
        EnvRecord* dest = from ? EnvRecordSetGet(&env->set, from->index) : nullptr;
        if (!dest)
            dest = &env->set.global;
        if (dest != source) {
            // References are taken on the copy before the target's are released, so names they
            // share survive. The memcpy then hands those references to the target, which is why
            // the copy is not released. Fields ahead of ENV_DATA_BODY keep the target's own
            // values.
            EnvData copy = source->data;
            EnvDataAddRefs(&copy);
            EnvDataRelease(&dest->data);
            memcpy((uint8_t*)&dest->data + ENV_DATA_BODY, (const uint8_t*)&copy + ENV_DATA_BODY,
                   sizeof(EnvData) - ENV_DATA_BODY);
        }
    }
    // The record contents changed while the indices may not have. Without a reset the keys would
    // still match and the layers would keep their old textures.
    env->clouds.key.count = ENV_KEY_RESET;
    env->sky.key.count = ENV_KEY_RESET;
}

void EnvFireworksStart(Environment* env, const wchar_t* const particleTextures[4], const wchar_t* skyTexture,
                       const wchar_t* soundFile, bool alternateColors) {
    // A second start is ignored: saving again would overwrite the real settings with those of the
    // running show.
    if (NEVER(!env) || env->fireworks)
        return;
    env->fireworks = FireworksCreate(particleTextures, soundFile, alternateColors);
    env->saved = env->set.global.data;
    // The saved copy needs its own references, since the sky names dropped below may hold the last
    // ones otherwise.
    EnvDataAddRefs(&env->saved);
    env->hasSaved = true;
    // Only the global record is changed. Tagged records that override these groups still blend in
    // their own values during a show.
    EnvData& g = env->set.global.data;
    g.ambientColor = {118, 116, 105};
    g.ambientIntensity = 0.2f;
    g.diffuseColor = {255, 127, 118};
    g.diffuseIntensity = 0.896094f;
    g.skyHazeFalloff = 1.0f;
    g.sunSize = 0.0f;
    g.fogColor = {0, 0, 0};
    g.bloom = 0.6f;
    // Slot 0 keeps its sky texture; the other two are released and emptied.
    for (int i = 1; i < 3; ++i) {
        EnvNameUnref(g.skyTexture[i]);
        g.skyTexture[i] = nullptr;
    }
    env->sky.key.count = ENV_KEY_RESET;
    EnvName sky = EnvNameIntern(skyTexture);
    EnvSkyGetTexture(&env->sky, sky);
    EnvNameUnref(sky);
}

void EnvFireworksStop(Environment* env) {
    if (NEVER(!env))
        return;
    StopShow(env);
    // The sky names are back to the saved ones, so the sky layers must be rebuilt.
    env->sky.key.count = ENV_KEY_RESET;
}

bool EnvFireworksIsRunning(const Environment* env) { return env && env->fireworks; }

// A NaN fails the comparison and also becomes 0.1. The haze follows at the next EnvUpdate.
void EnvSetFogScale(float scale) { s_fogScale = scale > 0.1f ? scale : 0.1f; }
float IEnvGetFogScale() { return s_fogScale; }
void IEnvResetClock() { s_windClock = 0.0f; }

// ---- Accessors ----

const EnvData* EnvGetCurrent(const Environment* env) { return &env->current; }
float EnvGetWaterLevel(const Environment* env) { return env->current.waterLevel; }

float EnvGetFogDistance(const Environment* env) {
    const float s = env->fogScaleInUse;
    // Scales above 1 get an extra 0.5: with fogFar 1000, a scale of 0.8 gives 800 and 1.2 gives
    // 1700. This differs from the far distance sent by SendHaze.
    return env->current.fogFar * (s <= 1.0f ? s : s + 0.5f);
}

EnvColor3 EnvGetFogColor(const Environment* env) { return env->current.fogColor; }

static void LightValues(const EnvData& d, EnvLightValues* out) {
    out->ambientColor = Argb(d.ambientColor, 0);
    out->ambientIntensity = d.ambientIntensity;
    out->diffuseColor = Argb(d.diffuseColor, 0);
    out->diffuseIntensity = d.diffuseIntensity;
    out->angle = d.lightAngle;
}

void EnvGetLight(const Environment* env, EnvLightValues* out) { LightValues(env->current, out); }
// Reads the global record instead of the blend, so during a show it returns the show's light.
void EnvGetMapLight(const Environment* env, EnvLightValues* out) { LightValues(env->set.global.data, out); }
const float* EnvGetLightDirection(const Environment* env) { return env->light.direction; }
HGrLightZone EnvGetLightZone(Environment* env, uint32_t zone) { return EnvLightGetZone(&env->light, zone); }
uint32_t EnvGetWaterType(const Environment* env) { return env->current.waterType; }
uint32_t EnvGetWaterFlags(const Environment* env) { return env->current.waterFlags; }
int32_t EnvGetWaterResult(const Environment* env) { return env->waterResult; }
// A wind speed of 400 gives a strength of 0.5; nothing clamps it at 1.
float EnvGetWindStrength(const Environment* env) { return env->current.windSpeed / ENV_WIND_STRENGTH_UNIT; }
// Points into the environment, so it must not be used after EnvDestroy.
const float* EnvGetWindDirection(const Environment* env) { return env->windDirection; }
