/*
 * Builds small graphics objects from a few numbers: solid-colour DXT textures, cube textures and
 * one-layer materials, and the geometry of a box, disc, capped cylinder and quad. On the colour
 * side one compressed 4 x 4 block becomes a texture of three levels, and that texture becomes a
 * material. On the geometry side vertex and index arrays are filled, made into a geoset and, for
 * the model builders, joined to the caller's material. Intermediate handles are closed here on
 * success and failure alike, so the caller owns just the handle it gets back, or nothing when that
 * is null.
 */
#include "engine/gr/grbuild.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"

#include <math.h>
#include <string.h>

namespace {

// A 4 x 4 image has the levels 4 x 4, 2 x 2 and 1 x 1. In a block format each of them takes one
// whole block, so the same block can serve for all three.
constexpr uint32_t LEVELS = 3;

HGrGeoset MakeGeoset(const GrBuildVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                     uint32_t indexCount) {
    return GrGeosetCreate(vertexCount, GR_BUILD_FVF, vertices, indexCount, indices, 0);
}

// A model of one geoset and a material; the model keeps the only geoset
// reference.
HGrModel MakeModel(HGrGeoset geoset, HGrMaterial material) {
    // The geoset is taken over on every path, a bad material included, while the material handle
    // stays the caller's. Either one missing gives a null model.
    CIGrMaterial* materialPtr = IGrMaterialFromHandle(material);
    ASSERT_TEXT(materialPtr, "materialPtr");
    HGrModel model = nullptr;
    if (geoset && materialPtr) {
        CIGrGeoset* geosetPtr = IGrGeosetFromHandle(geoset);
        if (geosetPtr)
            model = IGrModelCreateFrom(1, &geosetPtr, &materialPtr);
    }
    // Reached with or without a model, so a failed build does not leak the geoset.
    if (geoset)
        HandleClose(geoset);
    return model;
}

// Angles of n segments, accumulated in single precision as the rims are
// laid out.
void Angles(uint32_t n, float* angles) {
    // For n = 4 the step is about 1.5708 and the angles are 0, 1.5708, 3.1416 and 4.7124. The full
    // turn is not written; a caller that needs a closing point adds it.
    const float step = 6.2831855f / (float)n;
    float theta = 0.0f;
    for (uint32_t k = 0; k < n; ++k) {
        angles[k] = theta;
        theta += step;
    }
}

}  // namespace

void GrBuildColorTexels(uint32_t color, GrFormat* format, uint8_t block[16]) {
    const uint32_t alpha = color >> 24;
    // The DXT1 cases fill just the first 8 bytes, so the rest are defined as zero.
    memset(block, 0, 16);
    if (alpha == 0) {
        *format = GR_FORMAT_DXT1;
        // With both end colours equal, DXT1 decodes in its three-colour mode, where the all-ones
        // index means transparent black. The colour's RGB part is therefore dropped.
        memset(block, 0xFF, 8);
    } else if (alpha == 255) {
        *format = GR_FORMAT_DXT1;
        uint32_t half[2];
        DxtBuildColorBlock(half, color, false);
        memcpy(block, half, 8);
    } else {
        *format = GR_FORMAT_DXT5;
        // A DXT5 block holds its 8 alpha bytes first and its 8 colour bytes after them.
        uint32_t half[2];
        DxtBuildAlphaBlock(half, alpha);
        memcpy(block, half, 8);
        DxtBuildColorBlock(half, color, false);
        memcpy(block + 8, half, 8);
    }
}

HGrTexture GrBuildColorTexture(uint32_t color) { return GrBuildColorTextureEx(color, 0); }

HGrTexture GrBuildColorTextureEx(uint32_t color, uint32_t textureFlags) {
    GrFormat format;
    uint8_t block[16];
    GrBuildColorTexels(color, &format, block);
    uint8_t* levels[LEVELS] = {block, block, block};
    // The levels point into this function's stack, so the texture must not be told to take them
    // over; the flag is cleared whatever the caller passed.
    return GrTextureCreate(levels, format, {4, 4}, LEVELS, textureFlags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}

HGrTextureCube GrBuildColorCubeTexture(uint32_t color, uint32_t textureFlags) {
    GrFormat format;
    uint8_t block[16];
    GrBuildColorTexels(color, &format, block);
    uint8_t*** cube = ImgMemAllocCube(format, {4, 4}, LEVELS);
    if (!cube)
        return nullptr;
    // Bytes of one block, which is also the size of each of the three levels.
    const uint32_t bytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face)
        for (uint32_t level = 0; level < LEVELS; ++level)
            memcpy(cube[face][level], block, bytes);
    // The images are freed right below, so ownership must not pass to the texture here either.
    HGrTextureCube texture =
        GrTextureCubeCreate(cube, format, {4, 4}, LEVELS, textureFlags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
    MemFree(cube);
    return texture;
}

HGrMaterial GrBuildColorMaterialDefault(uint32_t color) { return GrBuildColorMaterial(color, 0, 0); }

HGrMaterial GrBuildColorMaterial(uint32_t color, uint32_t materialFlags, uint32_t textureFlags) {
    HGrTexture texture = GrBuildColorTextureEx(color, textureFlags);
    if (!texture)
        return nullptr;
    // Only full alpha selects operation 0: 0xFF102030 gives 0, while 0x80102030 and 0x00102030
    // give 7.
    const uint32_t texOp = (color >> 24) == 255 ? 0 : 7;
    const uint32_t layerFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, materialFlags, 0);
    // Closed whether or not the material was created.
    HandleClose(texture);
    return material;
}

HGrGeoset GrBuildBoxGeoset(const GrVec3& minPoint, const GrVec3& maxPoint) {
    ASSERT_TEXT(maxPoint.x >= minPoint.x, "maxPoint.x >= minPoint.x");
    ASSERT_TEXT(maxPoint.y >= minPoint.y, "maxPoint.y >= minPoint.y");
    ASSERT_TEXT(maxPoint.z >= minPoint.z, "maxPoint.z >= minPoint.z");
    // Repeats the asserts as a real refusal. Written as a negation, it also turns away NaN
    // coordinates, for which every comparison is false. A flat box with equal coordinates passes.
    if (!(maxPoint.x >= minPoint.x && maxPoint.y >= minPoint.y && maxPoint.z >= minPoint.z))
        return nullptr;
    const float x0 = minPoint.x, y0 = minPoint.y, z0 = minPoint.z;
    const float x1 = maxPoint.x, y1 = maxPoint.y, z1 = maxPoint.z;
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    // The two z faces have a centre and four corners each, the four sides four corners each: 2 x 5
    // + 4 x 4 = 26. Corners are repeated so that every face has its own normal. Around the sides u
    // goes 0, 0.25, 0.5, 0.75, and the last side ends at 1 instead of 0 so that the texture does
    // not run backwards there; v is 0.25 at z0 and 0.75 at z1.
    const GrBuildVertex vertices[26] = {
        {cx, cy, z0, 0, 0, -1, 0, 0},
        {x0, y0, z0, 0, 0, -1, 0, 0.25f},      {x1, y0, z0, 0, 0, -1, 0.25f, 0.25f},
        {x1, y1, z0, 0, 0, -1, 0.5f, 0.25f},   {x0, y1, z0, 0, 0, -1, 0.75f, 0.25f},
        {cx, cy, z1, 0, 0, 1, 0, 1},
        {x0, y0, z1, 0, 0, 1, 0, 0.75f},       {x1, y0, z1, 0, 0, 1, 0.25f, 0.75f},
        {x1, y1, z1, 0, 0, 1, 0.5f, 0.75f},    {x0, y1, z1, 0, 0, 1, 0.75f, 0.75f},
        {x0, y0, z0, 0, -1, 0, 0, 0.25f},      {x1, y0, z0, 0, -1, 0, 0.25f, 0.25f},
        {x0, y0, z1, 0, -1, 0, 0, 0.75f},      {x1, y0, z1, 0, -1, 0, 0.25f, 0.75f},
        {x1, y0, z0, 1, 0, 0, 0.25f, 0.25f},   {x1, y1, z0, 1, 0, 0, 0.5f, 0.25f},
        {x1, y0, z1, 1, 0, 0, 0.25f, 0.75f},   {x1, y1, z1, 1, 0, 0, 0.5f, 0.75f},
        {x1, y1, z0, 0, 1, 0, 0.5f, 0.25f},    {x0, y1, z0, 0, 1, 0, 0.75f, 0.25f},
        {x1, y1, z1, 0, 1, 0, 0.5f, 0.75f},    {x0, y1, z1, 0, 1, 0, 0.75f, 0.75f},
        {x0, y1, z0, -1, 0, 0, 0.75f, 0.25f},  {x0, y0, z0, -1, 0, 0, 1, 0.25f},
        {x0, y1, z1, -1, 0, 0, 0.75f, 0.75f},  {x0, y0, z1, -1, 0, 0, 1, 0.75f},
    };
    // Eight fan triangles for the z faces, then two for each side. The winding agrees with the
    // stored normals: the cross product of a triangle's first two edges points out of the box, so
    // an edit has to keep the order within each triple.
    static const uint16_t s_indices[48] = {
        0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 5, 6, 7, 5, 7, 8, 5, 8, 9, 5, 9, 6,
        10, 11, 12, 12, 11, 13, 14, 15, 16, 16, 15, 17, 18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25,
    };
    return MakeGeoset(vertices, 26, s_indices, 48);
}

HGrModel GrBuildDiscModel(const GrVec3& centre, float radius, uint32_t segments, uint32_t texCoordMode,
                          HGrMaterial material) {
    // 65534 segments make 65535 vertices, so the highest index, 65534, still fits in 16 bits.
    if (!ALWAYS_TEXT(segments >= 3, "rings >= 3") || segments > 65534)
        return nullptr;
    // Checked before any geometry is built, so a bad material costs nothing.
    if (!IGrMaterialFromHandle(material)) {
        ASSERT_TEXT(false, "materialPtr");
        return nullptr;
    }
    const bool unit = texCoordMode == GR_BUILD_TEXCOORD_UNIT;
    TArray<GrBuildVertex> vertices;
    TArray<uint16_t> indices;
    TArray<float> angles;
    vertices.SetCount(segments + 1);
    indices.SetCount(3 * segments);
    angles.SetCount(segments);
    Angles(segments, angles.Ptr());
    vertices[0] = {centre.x, centre.y, centre.z, 0, 0, -1, unit ? 0.5f : 0.0f, unit ? 0.5f : 0.0f};
    for (uint32_t k = 0; k < segments; ++k) {
        const double c = cos((double)angles[k]), s = sin((double)angles[k]);
        // Sine and cosine are taken in double and rounded once at the end. In unit mode v is 0 at
        // the largest y and 1 at the smallest.
        vertices[k + 1] = {(float)(centre.x + radius * c), (float)(centre.y + radius * s), centre.z, 0, 0, -1,
                           unit ? (float)(0.5 + 0.5 * c) : (float)c, unit ? (float)(0.5 - 0.5 * s) : (float)s};
    }
    for (uint32_t k = 1; k <= segments; ++k) {
        indices[3 * (k - 1)] = 0;
        // The remainder closes the fan: with 4 segments, k = 4 gives the triangle 0, 1, 4. The
        // later rim vertex comes first, which turns the triangles towards -z like their normals.
        indices[3 * (k - 1) + 1] = (uint16_t)(k % segments + 1);
        indices[3 * (k - 1) + 2] = (uint16_t)k;
    }
    return MakeModel(MakeGeoset(vertices.Ptr(), vertices.Count(), indices.Ptr(), indices.Count()), material);
}

// Vertex order: top centre 0, top rim 1 to n + 1, bottom centre n + 2, bottom rim n + 3 to 2n + 3,
// then top and bottom pairs for the side from 2n + 4. Rims have n + 1 points, the last repeating
// the first with u = 1. Eight segments give 38 vertices and 96 indices.
HGrGeoset GrBuildCylinderGeoset(float cx, float cy, float radius, float z0, float z1, uint32_t segments) {
    // 4n + 6 vertices must stay addressable by 16-bit indices.
    if (!ALWAYS_TEXT(segments >= 3, "rings >= 3") || segments > 16382)
        return nullptr;
    const uint32_t n = segments;
    // Places the rims in v by their angle seen from the middle of the cylinder. Height 2 and
    // radius 1 give L = 0.25, so the rims lie at 0.75 and 0.25, between the cap centres at 1 and
    // 0.
    const float L = atan2f(fabsf(z1 - z0) / 2, radius) / 3.1415927f;
    const float vt = 0.5f + L, vb = 0.5f - L;
    TArray<GrBuildVertex> vertices;
    TArray<uint16_t> indices;
    TArray<float> angles;
    vertices.SetCount(4 * n + 6);
    indices.SetCount(12 * n);
    angles.SetCount(n + 1);
    Angles(n, angles.Ptr());
    angles[n] = 0.0f;  // the seam closes exactly
    vertices[0] = {cx, cy, z1, 0, 0, 1, 0.5f, 1};
    vertices[n + 2] = {cx, cy, z0, 0, 0, -1, 0.5f, 0};
    for (uint32_t i = 0; i <= n; ++i) {
        const double c = cos((double)angles[i]), s = sin((double)angles[i]);
        const float px = (float)(cx + radius * c), py = (float)(cy + radius * s);
        const float u = (float)i / (float)n;
        vertices[1 + i] = {px, py, z1, 0, 0, 1, u, vt};
        vertices[n + 3 + i] = {px, py, z0, 0, 0, -1, u, vb};
        // The side repeats the rim positions because its normals point outwards, not along z as on
        // the caps.
        vertices[2 * n + 4 + 2 * i] = {px, py, z1, (float)c, (float)s, 0, u, vt};
        vertices[2 * n + 5 + 2 * i] = {px, py, z0, (float)c, (float)s, 0, u, vb};
    }
    uint16_t* out = indices.Ptr();
    // No remainder is needed here: the last triangle ends at the repeated rim point n + 1.
    for (uint32_t j = 0; j < n; ++j) {
        *out++ = 0;
        *out++ = (uint16_t)(j + 1);
        *out++ = (uint16_t)(j + 2);
    }
    for (uint32_t k = 0; k < n; ++k) {
        *out++ = (uint16_t)(n + 2);
        *out++ = (uint16_t)(n + k + 4);
        *out++ = (uint16_t)(n + k + 3);
    }
    for (uint32_t k = 0; k < n; ++k) {
        // s is the top vertex of pair k, s + 1 the bottom one, and s + 2 and s + 3 are the next
        // pair. The last quad ends at the repeated pair, vertices 4n + 4 and 4n + 5.
        const uint16_t s = (uint16_t)(2 * n + 4 + 2 * k);
        const uint16_t quad[6] = {s, (uint16_t)(s + 1), (uint16_t)(s + 2), (uint16_t)(s + 2), (uint16_t)(s + 1),
                                  (uint16_t)(s + 3)};
        memcpy(out, quad, sizeof(quad));
        out += 6;
    }
    return MakeGeoset(vertices.Ptr(), vertices.Count(), indices.Ptr(), indices.Count());
}

HGrModel GrBuildCylinderModel(float cx, float cy, float radius, float z0, float z1, uint32_t segments,
                              HGrMaterial material) {
    // A refused cylinder arrives as a null geoset and comes back as a null model.
    return MakeModel(GrBuildCylinderGeoset(cx, cy, radius, z0, z1, segments), material);
}

HGrGeoset GrBuildQuadGeoset(float x0, float y0, float x1, float y1, float z, uint32_t texCoordMode) {
    const bool unit = texCoordMode == GR_BUILD_TEXCOORD_UNIT;
    const GrBuildVertex vertices[4] = {
        {x0, y0, z, 0, 0, -1, unit ? 0.0f : -1.0f, unit ? 1.0f : -1.0f},
        {x0, y1, z, 0, 0, -1, unit ? 0.0f : -1.0f, unit ? 0.0f : 1.0f},
        {x1, y0, z, 0, 0, -1, unit ? 1.0f : 1.0f, unit ? 1.0f : -1.0f},
        {x1, y1, z, 0, 0, -1, unit ? 1.0f : 1.0f, unit ? 0.0f : 1.0f},
    };
    // With x1 > x0 and y1 > y0 both triangles face -z, as the normals do; swapping one pair of
    // coordinates turns them round.
    static const uint16_t s_indices[6] = {0, 1, 2, 2, 1, 3};
    return MakeGeoset(vertices, 4, s_indices, 6);
}

HGrModel GrBuildQuadModel(float x0, float y0, float x1, float y1, float z, uint32_t texCoordMode,
                          HGrMaterial material) {
    return MakeModel(GrBuildQuadGeoset(x0, y0, x1, y1, z, texCoordMode), material);
}
