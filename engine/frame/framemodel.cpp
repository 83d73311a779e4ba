// The models of frame content: textured quads, art quads, nine-grid borders,
// patterned outlines and solid rectangles, in UI units (x right, y up, z 0),
// and the cache of art textures by file name behind them.  Images are stored
// top row first, so the top edge of a quad takes the smaller v.
#include "engine/frame/frameint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgmem.h"

#include <math.h>

namespace {

constexpr uint32_t MODEL_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t MODEL_USER_DATA = 0x66726D65;  // 'frme'
constexpr uint32_t MODEL_SORT_GROUP = 6;
constexpr uint32_t ART_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL | 0x10;  // loaded lazily, one level
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;

struct Vertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(Vertex) == 20, "vertex format 0x101");

struct ArtEntry {
    uint32_t   hash;
    wchar_t*   name;
    HGrTexture texture;
};

TArray<ArtEntry>& ArtCache() {
    static TArray<ArtEntry> s_art;
    return s_art;
}

HGrTexture ArtTexture(const wchar_t* filename) {
    uint32_t hash = StrHashI(filename);
    TArray<ArtEntry>& cache = ArtCache();
    for (unsigned i = 0; i < cache.Count(); ++i) {
        if (cache[i].hash == hash && !StrCmpI(cache[i].name, filename)) {
            ASSERT_TEXT(cache[i].texture, "ptr->texture");
            return cache[i].texture;
        }
    }
    HGrTexture texture = GrTextureCreateFromFile(filename, ART_TEXTURE_FLAGS);
    if (!ALWAYS(texture))
        return nullptr;
    cache.Add(ArtEntry{hash, StrDup(filename), texture});
    return texture;
}

// A new material of one stage over the file's cached texture.
HGrMaterial ArtMaterial(const wchar_t* filename, uint32_t texOp, uint32_t stageFlags) {
    HGrTexture texture = ArtTexture(filename);
    if (!texture)
        return nullptr;
    if (!(stageFlags & 0x100000))
        stageFlags |= 0x12;
    return GrMaterialCreate(1, &texture, &texOp, &stageFlags, nullptr, nullptr, MATERIAL_FLAGS, texOp < 13 ? 0 : 12);
}

// The model of one geoset with the common settings; the geoset's and the
// material's references stay the caller's.
HGrModel Finish(HGrGeoset geoset, HGrMaterial material) {
    if (!geoset || !material)
        return nullptr;
    HGrGeometry geometry = geoset;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    if (!ALWAYS(model))
        return nullptr;
    GrModelSetUserData(model, MODEL_USER_DATA);
    IGrModelSetSortGroup(model, MODEL_SORT_GROUP);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

HGrModel Build(const Vertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
               HGrMaterial material) {
    HGrGeoset geoset = GrGeosetCreate(vertexCount, MODEL_FVF, vertices, indexCount, indices, 0);
    HGrModel model = Finish(geoset, material);
    if (geoset)
        HandleClose(geoset);
    return model;
}

}  // namespace

HGrModel FrameModelQuad(const FrameRectF& r, Vec2 a, Vec2 b, HGrMaterial material) {
    const Vertex v[4] = {
        {r.x0, r.y0, 0, a.x, b.y},  // lb
        {r.x1, r.y0, 0, b.x, b.y},  // rb
        {r.x0, r.y1, 0, a.x, a.y},  // lt
        {r.x1, r.y1, 0, b.x, a.y},  // rt
    };
    static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    return Build(v, 4, indices, 6, material);
}

HGrModel FrameModelArtQuad(const FrameRectF& r, const wchar_t* artFilename, Coord2u artDims, Vec2 srcPos,
                           Vec2 srcSize, uint32_t texOp, uint32_t stageFlags) {
    HGrMaterial material = ArtMaterial(artFilename, texOp, stageFlags | 0x180);
    if (!material)
        return nullptr;
    // The source rectangle exactly: the back end puts pixel centres on
    // texel centres, so no inset is wanted (one would blur by a texel).
    float w = (float)artDims.x, h = (float)artDims.y;
    float uL = srcPos.x / w, uR = (srcPos.x + srcSize.x) / w;
    float vT = srcPos.y / h, vB = (srcPos.y + srcSize.y) / h;
    const Vertex v[4] = {
        {r.x0, r.y0, 0, uL, vB},  // lb
        {r.x1, r.y0, 0, uR, vB},  // rb
        {r.x1, r.y1, 0, uR, vT},  // rt
        {r.x0, r.y1, 0, uL, vT},  // lt
    };
    static const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    HGrModel model = Build(v, 4, indices, 6, material);
    HandleClose(material);
    return model;
}

namespace {

// One axis of the nine-grid: positions p[4] and texture coordinates t[4]
// along it.  `lead`/`trail` are the insets at the near and far edge; the
// texture runs from `t0` (near edge) to `t1` (far edge) over the art size.
void GridAxis(float x0, float x1, float lead, float trail, float size, bool flipTexture, float p[4], float t[4]) {
    bool mirrored = x1 <= x0;
    p[0] = x0;
    p[3] = x1;
    p[1] = mirrored ? x0 - lead : x0 + lead;
    p[2] = mirrored ? x1 + trail : x1 - trail;
    // Texture from the near edge: u = position along the art, the corners 1:1.
    float a = lead / size;
    float b = 1 - trail / size;
    float t0 = 0, t3 = 1;
    bool apart = mirrored ? p[2] <= p[1] : p[2] > p[1];
    if (!apart) {
        float sum = lead + trail;
        float split = sum > 0 ? x0 + (x1 - x0) * lead / sum : x0 + (x1 - x0) / 2;
        p[1] = p[2] = split;
        a = fabsf(split - x0) / size;
        b = 1 - fabsf(x1 - split) / size;
    }
    if (flipTexture) {
        // v runs from the top of the art: the near (bottom) edge takes the larger v.
        t[0] = 1 - t0;
        t[1] = 1 - a;
        t[2] = 1 - b;
        t[3] = 1 - t3;
    } else {
        t[0] = t0;
        t[1] = a;
        t[2] = b;
        t[3] = t3;
    }
}

}  // namespace

HGrModel FrameModelNineGrid(const FrameRectF& r, const FrameInsets& in, const wchar_t* artFilename, Coord2u artDims,
                            uint32_t texOp, uint32_t stageFlags) {
    HGrMaterial material = ArtMaterial(artFilename, texOp, stageFlags | 0x180);
    if (!material)
        return nullptr;
    float X[4], U[4], Y[4], V[4];
    GridAxis(r.x0, r.x1, in.left, in.right, (float)artDims.x, false, X, U);
    GridAxis(r.y0, r.y1, in.bottom, in.top, (float)artDims.y, true, Y, V);
    Vertex v[16];
    for (unsigned j = 0; j < 4; ++j)
        for (unsigned i = 0; i < 4; ++i)
            v[j * 4 + i] = Vertex{X[i], Y[j], 0, U[i], V[j]};
    uint16_t indices[54];
    unsigned n = 0;
    for (unsigned j = 0; j < 3; ++j) {
        for (unsigned i = 0; i < 3; ++i) {
            uint16_t lb = (uint16_t)(j * 4 + i), rb = (uint16_t)(lb + 1), lt = (uint16_t)(lb + 4),
                     rt = (uint16_t)(lb + 5);
            const uint16_t cell[6] = {lb, rt, rb, lb, lt, rt};
            for (uint16_t k : cell)
                indices[n++] = k;
        }
    }
    HGrModel model = Build(v, 16, indices, 54, material);
    HandleClose(material);
    return model;
}

namespace {

// A material over a texture of `side` x `side` texels, texel (x, y) taking
// texel(x).
template <class Texel> HGrMaterial ColorMaterial(unsigned side, Texel texel) {
    const Coord2u dims = {side, side};
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    if (!bits)
        return nullptr;
    uint32_t* texels = (uint32_t*)bits[0];
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x)
            texels[y * side + x] = texel(x);
    HGrTexture texture =
        GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_SINGLE_LEVEL);
    if (!texture)
        return nullptr;
    uint32_t texOp = 7, stageFlags = 0x400312;
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &stageFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
    HandleClose(texture);
    return material;
}

}  // namespace

HGrModel FrameModelSolid(const FrameRectF& r, uint32_t color) {
    // A texel's middle everywhere: no filtering reaches past it.
    HGrMaterial material = ColorMaterial(4, [color](unsigned) { return color; });
    if (!material)
        return nullptr;
    HGrModel model = FrameModelQuad(r, Vec2{0.5f, 0.5f}, Vec2{0.5f, 0.5f}, material);
    HandleClose(material);
    return model;
}

HGrModel FrameModelOutline(const FrameRectF& r, uint32_t color, uint32_t pattern) {
    HGrMaterial material = ColorMaterial(32, [color, pattern](unsigned x) { return (pattern >> x) & 1 ? color : 0; });
    if (!material)
        return nullptr;
    float d = (r.x1 - r.x0) / 32, g = (r.y1 - r.y0) / 32;
    const Vertex v[8] = {
        {r.x0, r.y0, 0, 0, 0}, {r.x1, r.y0, 0, d, 0},  // bottom
        {r.x0, r.y1, 0, 0, 0}, {r.x1, r.y1, 0, d, 0},  // top
        {r.x0, r.y0, 0, 0, 0}, {r.x0, r.y1, 0, g, 0},  // left
        {r.x1, r.y0, 0, 0, 0}, {r.x1, r.y1, 0, g, 0},  // right
    };
    // Each edge one degenerate triangle, drawn as its line.
    static const uint16_t indices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    HGrModel model = Build(v, 8, indices, 12, material);
    HandleClose(material);
    return model;
}

unsigned FrameModelCacheCount() { return ArtCache().Count(); }

void FrameReleaseModelCache() {
    TArray<ArtEntry>& cache = ArtCache();
    for (unsigned i = 0; i < cache.Count(); ++i) {
        if (cache[i].texture)
            HandleClose(cache[i].texture);
        MemFree(cache[i].name);
    }
    cache.Free();
}

void FrameSetProjection(FrameId frameId, float fov, float zFar, uint32_t perspectiveType) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    if (!ALWAYS(fov > 0.0f) || !ALWAYS(zFar > 0.0f))
        return;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    FrameRectF clip = frame->rect.clip;
    float width = clip.x1 - clip.x0, height = clip.y1 - clip.y0;
    if (!(width > 0) || !(height > 0))
        return;
    if (perspectiveType != 0)
        fov = GrTransformConvertFov(fov, 4.0f / 3.0f, 0, perspectiveType);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, fov, zFar, width / height, perspectiveType);
}
