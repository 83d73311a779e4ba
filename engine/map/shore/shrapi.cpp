// The shore's cells: the window of chunks around the camera, the bands and
// materials of each cell, the wave animation and the visible cells' models.
#include "engine/map/shore/shoreint.h"

#include "base/rtl/log.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapvis.h"

#include <math.h>

namespace {
// Must agree with the layout of ShoreVertex, whose array BuildCell hands over as raw vertices.
constexpr uint32_t SHORE_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr uint32_t SHORE_MATERIAL_FLAGS = 64;
// The surf is translucent and writes no depth: its group follows the
// water's (4), so it is drawn over the water instead of under it.
constexpr uint32_t SHORE_MATERIAL_SORT = 5;
constexpr uint32_t SHORE_LAYER_FLAGS = GR_TEXFLAG_TRANSFORM | 0x62;  // modulated by the vertex colour
constexpr uint32_t SHORE_DEFAULT_TEXTURE = 128;

// Grid cells are addressed by chunk modulo the grid: the 10-chunk window
// never holds two chunks of one cell, and a cell keeps its chunk while the
// window moves.
ShoreCell& CellOf(Shore* s, int32_t cx, int32_t cy) {
    const int32_t n = (int32_t)SHORE_GRID;
    // The second modulo brings negative chunks into range: chunk -1 gives (-1 + 11) % 11 = 10,
    // chunk 12 gives 1.
    const uint32_t x = (uint32_t)(((cx % n) + n) % n), y = (uint32_t)(((cy % n) + n) % n);
    ASSERT_TEXT(x < SHORE_GRID, "offset.x < m_gridDims.x");
    ASSERT_TEXT(y < SHORE_GRID, "offset.y < m_gridDims.y");
    return s->grid[y * SHORE_GRID + x];
}

// Nulls the handles and drops the periods, so the cell counts as empty in ShoreUpdate and
// ShoreAddModels and can be released again.
void ReleaseCell(ShoreCell& cell) {
    if (cell.model)
        HandleClose(cell.model);
    if (cell.copy)
        HandleClose(cell.copy);
    cell.model = cell.copy = nullptr;
    cell.periods.Clear();
}

// Asks for the size once a chain. ShoreBuildStrip makes no band for a width of 0, so a failed
// query stores the default size, which also stops the query from being repeated for every cell.
void TextureSize(ShoreChain* chain) {
    if (chain->texWidth)
        return;
    ASSERT_TEXT(!chain->texture.IsEmpty(), "m_texture");
    Coord2u dims = {0, 0};
    if (!chain->texture.IsEmpty() && GrImageLoadFile(chain->texture.Ptr(), nullptr, nullptr, nullptr, &dims, nullptr) &&
        dims.x && dims.y) {
        chain->texWidth = dims.x;
        chain->texHeight = dims.y;
        return;
    }
    LogMsg(LOG_WARNING, "Could not get texture dimensions for shore texture.\n");
    chain->texWidth = chain->texHeight = SHORE_DEFAULT_TEXTURE;
}

// The strip index doubles as the material's texture transform index, which lets ApplyPhase scroll
// each strip on its own.
HGrMaterial Material(Shore* s, HGrTexture texture, uint32_t strip) {
    const int32_t array = 0, transform = (int32_t)strip;
    if (s->flags) {
        // Two stages: the surf's texture twice, the second pass brightening
        // the crest; tried once a shore.
        const HGrTexture textures[2] = {texture, texture};
        const uint32_t ops[2] = {GR_TEXOP_BLEND_ALPHA, GR_TEXOP_MODULATE_2X};
        const uint32_t flags[2] = {SHORE_LAYER_FLAGS, SHORE_LAYER_FLAGS};
        const int32_t arrays[2] = {0, 0}, transforms[2] = {transform, transform};
        HGrMaterial m = GrMaterialCreate(2, textures, ops, flags, arrays, transforms, SHORE_MATERIAL_FLAGS,
                                         SHORE_MATERIAL_SORT);
        // The first call settles flags for the life of the shore: from 1 to 2 when the device
        // accepts the two-stage material, or to 0, after which this block is skipped.
        if (s->flags & 1) {
            s->flags &= ~1u;
            if (m && GrDeviceValidateMaterial(nullptr, m)) {
                s->flags |= 2;
            } else {
                s->flags &= ~2u;
                if (m)
                    HandleClose(m);
                m = nullptr;
            }
        }
        if (m)
            return m;
    }
    // The single-stage material serves when validation failed, and also when a later two-stage
    // creation returns null.
    const uint32_t op = GR_TEXOP_BLEND_ALPHA, flags = SHORE_LAYER_FLAGS;
    return GrMaterialCreate(1, &texture, &op, &flags, &array, &transform, SHORE_MATERIAL_FLAGS, SHORE_MATERIAL_SORT);
}

// Strip i of both models, material i and periods[i] belong together. A chain that yields no band,
// geoset or material must therefore be skipped before any of the three lists grows.
void BuildCell(Shore* s, int32_t cx, int32_t cy) {
    ShoreCell& cell = CellOf(s, cx, cy);
    ReleaseCell(cell);
    const MapRect rect = {s->rect.x0 + SHORE_CHUNK * (float)cx, s->rect.y0 + SHORE_CHUNK * (float)cy,
                          s->rect.x0 + SHORE_CHUNK * (float)(cx + 1), s->rect.y0 + SHORE_CHUNK * (float)(cy + 1)};
    TArray<HGrGeometry> geometries;
    TArray<HGrMaterial> materials;
    TArray<ShoreVertex> vertices;
    TArray<uint16_t> indices;
    for (ShoreChain* chain : s->chains) {
        ASSERT_TEXT(chain, "chain");
        // The overlap of the chain's box with the chunk; without one, low ends up above high. A
        // chain over x 100 to 200 against a chunk from 3072 to 6144 gives low 3072 and high 200.
        const float lowX = fmaxf(chain->minX, rect.x0), highX = fminf(chain->maxX, rect.x1);
        const float lowY = fmaxf(chain->minY, rect.y0), highY = fminf(chain->maxY, rect.y1);
        // Touching counts: a straight shore along x or y has a flat box.
        if (!(lowX <= highX && lowY <= highY))
            continue;
        TextureSize(chain);
        vertices.Clear();
        indices.Clear();
        ShoreBuildStrip(*chain, rect, chain->texWidth, chain->texHeight, &vertices, &indices);
        if (vertices.IsEmpty() || indices.IsEmpty())
            continue;
        HGrGeoset geoset = GrGeosetCreate(vertices.Count(), SHORE_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
        HGrTexture texture = GrTextureCreateFromFile(chain->texture.Ptr(), 0);
        // materials.Count() is the index this strip will have if it is kept, since the material is
        // added only further down.
        HGrMaterial material = texture ? Material(s, texture, materials.Count()) : nullptr;
        if (texture)
            HandleClose(texture);
        if (!geoset || !material) {
            if (geoset)
                HandleClose(geoset);
            if (material)
                HandleClose(material);
            continue;
        }
        geometries.Add((HGrGeometry)geoset);
        materials.Add(material);
        // A frequency of 0.25 becomes a period of 4 seconds; 0 stays 0, which Phase treats as a
        // still band.
        cell.periods.Add(chain->frequency > 0 ? 1.0f / chain->frequency : 0.0f);
    }
    if (!geometries.IsEmpty()) {
        // The two waves share geosets and materials but need a model each, because every strip
        // gets its own texture shift and colour per wave.
        cell.model = GrModelCreate(geometries.Count(), geometries.Ptr(), materials.Ptr(), nullptr, nullptr);
        cell.copy = GrModelCreate(geometries.Count(), geometries.Ptr(), materials.Ptr(), nullptr, nullptr);
        GrTransformPush(GR_TRANSFORM_WORLD);
        // The band's vertices are already in map coordinates, so no placement is needed here;
        // ShoreUpdate sets the transform again with the water's height.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        if (cell.model)
            GrModelSetTransform(cell.model, 0);
        if (cell.copy)
            GrModelSetTransform(cell.copy, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    for (HGrGeometry g : geometries)
        HandleClose(g);
    for (HGrMaterial m : materials)
        HandleClose(m);
    // A cell holds both models or neither: ShoreUpdate tests only cell.model before it uses
    // cell.copy.
    if (!cell.model || !cell.copy)
        ReleaseCell(cell);
}

bool Contains(const ShoreActive& a, int32_t x, int32_t y) { return x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1; }

void MoveWindow(Shore* s, int32_t cx, int32_t cy) {
    const ShoreActive next = ShoreWindow(cx, cy, s->chunksX, s->chunksY);
    const ShoreActive& old = s->active;
    // Near the map's edge the clamped window can stay the same although the camera changed chunk:
    // on a map 4 chunks wide it remains 0 to 4.
    if (next.x0 == old.x0 && next.y0 == old.y0 && next.x1 == old.x1 && next.y1 == old.y1)
        return;
    // Releasing comes before building because an entering chunk can share its grid cell with a
    // leaving one. When the camera jumps from chunk 20 to 26, chunk 15 leaves and 26 enters, and
    // both are 4 modulo 11; in the other order the new cell would be released again.
    for (int32_t y = old.y0; y < old.y1; ++y)
        for (int32_t x = old.x0; x < old.x1; ++x)
            if (!Contains(next, x, y))
                ReleaseCell(CellOf(s, x, y));
    for (int32_t y = next.y0; y < next.y1; ++y)
        for (int32_t x = next.x0; x < next.x1; ++x)
            if (!Contains(old, x, y))
                BuildCell(s, x, y);
    // old refers to s->active, so this assignment has to wait until both loops are done.
    s->active = next;
    s->originX = next.x0;
    s->originY = next.y0;
}

// Overwrites the current texture transform, which ShoreUpdate pushes before its loop and pops
// after it.
void ApplyPhase(HGrModel model, uint32_t strip, float c, float u, const uint8_t colour[3]) {
    float alpha, offset;
    ShoreWave(c, &alpha, &offset);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    // The wave's offset of 0 to 1 becomes a shift of -1 to 0.0625 across the band.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, u, offset * 1.0625f - 1.0f, 0);
    GrModelSetTextureTransform(model, strip);
    float a = floorf(alpha * 255.0f);
    a = a < 0 ? 0 : a > 255 ? 255 : a;
    // colour is in blue, green, red order: 255, 128, 0 with an alpha of 229 packs to 0xE50080FF.
    const uint32_t argb = (uint32_t)a << 24 | (uint32_t)colour[2] << 16 | (uint32_t)colour[1] << 8 | colour[0];
    GrModelSetSubmodelColor(model, strip, argb);
}

// The time as a fraction of the period, kept in the range ShoreWave expects: 5 seconds at a period
// of 4 give 0.25. A negative or non-finite result becomes 0. A still band stays at 0.5, where the
// wave's alpha peaks.
float Phase(float time, float period) {
    if (!(period > 0))
        return 0.5f;
    const float c = fmodf(time / period, 1.0f);
    return c >= 0 && c < 1 ? c : 0.0f;
}
}  // namespace

void ShoreUpdate(Shore* s, float t, float waterZ, const float eye[3]) {
    if (NEVER(!s))
        return;
    const MapRect& r = s->rect;
    float x = eye[0], y = eye[1];
    // A camera beyond the map is treated as standing on its nearest edge. A NaN passes both
    // comparisons unchanged, which is why isfinite is tested afterwards.
    x = x < r.x0 ? r.x0 : x > r.x1 ? r.x1 : x;
    y = y < r.y0 ? r.y0 : y > r.y1 ? r.y1 : y;
    if (isfinite(x) && isfinite(y) && (x != s->camera[0] || y != s->camera[1])) {
        const auto chunk = [&](float v, float v0) { return (int32_t)floorf((v - v0) / SHORE_CHUNK); };
        const int32_t oldX = chunk(s->camera[0], r.x0), oldY = chunk(s->camera[1], r.y0);
        s->camera[0] = x;
        s->camera[1] = y;
        s->camera[2] = eye[2];
        const int32_t cx = chunk(x, r.x0), cy = chunk(y, r.y0);
        if (cx != oldX || cy != oldY)
            MoveWindow(s, cx, cy);
    }

    s->time += t;
    // z grows downwards, so the bands follow the water only upwards from 0; a positive height
    // counts as 0.
    const float z = waterZ < 0 ? waterZ : 0.0f;
    // Both pushes are undone after the loop, so nothing inside it may return early.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, 0, 0, z);
    for (int32_t cy = s->active.y0; cy < s->active.y1; ++cy)
        for (int32_t cx = s->active.x0; cx < s->active.x1; ++cx) {
            ShoreCell& cell = CellOf(s, cx, cy);
            if (!cell.model)
                continue;
            GrModelSetTransform(cell.model, 0);
            GrModelSetTransform(cell.copy, 0);
            for (uint32_t i = 0; i < cell.periods.Count(); ++i) {
                const float d = cell.periods[i];
                ApplyPhase(cell.model, i, Phase(s->time, d), 0.0f, s->color);
                // The second wave runs half a period apart from the first: at time 1 and period 4
                // the phases are 0.25 and 0.75. The shift of -0.65 along the shore keeps the two
                // from showing the same stretch of texture at one spot.
                ApplyPhase(cell.copy, i, d > 0 ? Phase(s->time + d / 2, d) : 0.5f, -0.65f, s->color);
            }
        }
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void ShoreSetLighting(Shore* s, const float direction[3], const uint8_t diffuse[3], float diffuseIntensity,
                      const uint8_t ambient[3], float ambientIntensity) {
    if (NEVER(!s))
        return;
    for (uint32_t i = 0; i < 3; ++i)
        s->lightDir[i] = direction[i];
    // The new colour reaches the models at the next ShoreUpdate, when ApplyPhase writes it to the
    // strips.
    ShoreLightColor(direction, diffuse, diffuseIntensity, ambient, ambientIntensity, s->color);
}

void ShoreAddModels(Shore* s, TArray<HGrModel>* renderList) {
    if (NEVER(!s) || NEVER(!renderList))
        return;
    s->draw.Clear();
    const MapRect& r = s->rect;
    const int32_t column = (int32_t)floorf((s->camera[0] - r.x0) / SHORE_CHUNK);
    // Visibility rows count from y1 towards y0, the opposite way to the shore's chunks.
    const int32_t row = (int32_t)floorf((r.y1 - s->camera[1]) / SHORE_CHUNK);
    const uint32_t* end = nullptr;
    const uint32_t* bits = MapVisGetLevel(MAP_VIS_DIRECT, 4, &end);
    const uint32_t side = MAP_CX >> 4;  // 25 chunks, one word a row
    for (int32_t cy = s->active.y0; cy < s->active.y1; ++cy)
        for (int32_t cx = s->active.x0; cx < s->active.x1; ++cx) {
            // Places the chunk in the visibility grid, where the camera's own column is always
            // CAMERA_CHUNK_X. The row below is flipped first: on a map 32 chunks high, cy 0 is row
            // 31.
            const int32_t bx = cx - (column - (int32_t)CAMERA_CHUNK_X);
            const int32_t by = (s->chunksY - 1 - cy) - (row - (int32_t)CAMERA_CHUNK_Y);
            // A chunk outside the visibility grid counts as unseen, and without a grid no models
            // are added.
            if (bx < 0 || by < 0 || (uint32_t)bx >= side || (uint32_t)by >= side || !bits)
                continue;
            const uint32_t* word = bits + (uint32_t)by;
            if (end && word >= end)
                continue;
            if (!(*word >> bx & 1))
                continue;
            ShoreCell& cell = CellOf(s, cx, cy);
            if (cell.model)
                s->draw.Add(cell.model);
            if (cell.copy)
                s->draw.Add(cell.copy);
        }
    renderList->AddRange(s->draw.Ptr(), s->draw.Count());
}
