// Primitive builders and debug drawing modes: the geometry tables, indices
// within the vertices and windings that agree with the normals; colour
// blocks; the debug objects' materials, their choice per draw and the
// device records and clears they cause.
#include "grfixture.h"
#include "modelfake.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grdebug.h"
#include "engine/gr/img/imgdxt.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace grbuild_test {

// Builds boxes, cylinders, quads, discs and solid colour textures, reads the results back and
// checks them, then does the same for the materials and records of the debug modes. Geometry comes
// back through FakeGeometryOf as plain arrays; Vertex views these as GrBuildVertex and ExpectSound
// applies the rules common to every shape before a test looks at its own table. Colours are
// decoded from the compressed blocks and compared through CloseColor. Device tests must flush
// before they take the recorder's dump, since the records they look for are queued until then.
class GrBuildTest : public GrTest {};

// Every channel within `tolerance` (DXT colours are 5:6:5 and interpolated).
bool CloseColor(uint32_t a, uint32_t b, int tolerance) {
    // Each channel, alpha included, is cut out and converted to int before subtracting, because an
    // unsigned difference would wrap when b is the larger one.
    for (int shift = 0; shift < 32; shift += 8)
        if (abs((int)(a >> shift & 255) - (int)(b >> shift & 255)) > tolerance)
            return false;
    return true;
}

// A vertex is eight floats, so vertex i starts at float 8 * i. The index is not checked here;
// callers must keep it below vertexCount.
const GrBuildVertex* Vertex(const FakeGeometry& g, uint32_t i) { return (const GrBuildVertex*)&g.floats[8 * i]; }

// Every index names a vertex and every triangle turns counter-clockwise
// about the normals of its corners.
void ExpectSound(const FakeGeometry& g) {
    // The format comes first because Vertex relies on its layout. A failed ASSERT leaves only this
    // helper, and the calling test carries on.
    ASSERT_EQ(GR_BUILD_FVF, g.fvf);
    ASSERT_EQ(0u, g.indices.size() % 3);
    for (size_t t = 0; t < g.indices.size(); t += 3) {
        const uint16_t* tri = &g.indices[t];
        // Indices are checked before the corners are fetched, so a bad one ends the helper instead
        // of reading past the array.
        for (int k = 0; k < 3; ++k)
            ASSERT_LT(tri[k], g.vertexCount) << "triangle " << t / 3;
        const GrBuildVertex *a = Vertex(g, tri[0]), *b = Vertex(g, tri[1]), *c = Vertex(g, tri[2]);
        const double ux = b->x - a->x, uy = b->y - a->y, uz = b->z - a->z;
        const double vx = c->x - a->x, vy = c->y - a->y, vz = c->z - a->z;
        // The cross product of the edges a-b and a-c points towards the side from which the
        // triangle appears counter-clockwise. Its dot product with each corner normal must be
        // strictly positive, so a triangle without area fails as well.
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        for (const GrBuildVertex* p : {a, b, c})
            EXPECT_GT(nx * p->nx + ny * p->ny + nz * p->nz, 0.0) << "triangle " << t / 3;
    }
}

TEST_F(GrBuildTest, BoxHasItsTableAndEveryFaceLiesOnTheBox) {
    const GrVec3 lo = {-1, 2, 3}, hi = {3, 4, 9};
    HGrGeoset box = GrBuildBoxGeoset(lo, hi);
    ASSERT_TRUE(box);
    FakeGeometry g = FakeGeometryOf(box);
    // The 48 indices make 16 triangles.
    EXPECT_EQ(26u, g.vertexCount);
    EXPECT_EQ(48u, g.indices.size());
    ExpectSound(g);
    // Each vertex sits on the face its normal points out of.
    for (uint32_t i = 0; i < 26; ++i) {
        const GrBuildVertex* v = Vertex(g, i);
        const float pos[3] = {v->x, v->y, v->z}, n[3] = {v->nx, v->ny, v->nz};
        const float mins[3] = {lo.x, lo.y, lo.z}, maxs[3] = {hi.x, hi.y, hi.z};
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(pos[axis], mins[axis]);
            EXPECT_LE(pos[axis], maxs[axis]);
            // The sign of a non-zero normal component picks the face: negative means the minimum,
            // positive the maximum. The position must equal it exactly, so faces of neighbouring
            // boxes can meet without a gap.
            if (n[axis] != 0) {
                EXPECT_EQ(n[axis] < 0 ? mins[axis] : maxs[axis], pos[axis]) << i;
            }
        }
    }
    // Cap centres, and the sides wrapping u from 0 to 1 between v 0.25 and 0.75.
    EXPECT_EQ(1.0f, Vertex(g, 0)->x);
    EXPECT_EQ(3.0f, Vertex(g, 0)->y);
    EXPECT_EQ(1.0f, Vertex(g, 5)->v);
    EXPECT_EQ(1.0f, Vertex(g, 23)->u);
    EXPECT_EQ(0.75f, Vertex(g, 25)->v);
    HandleClose(box);

    // A flat box is fine; an inverted one is refused.
    HGrGeoset flat = GrBuildBoxGeoset(lo, {3, 4, 3});
    EXPECT_TRUE(flat);
    HandleClose(flat);
}

TEST(GrBuildDeathTest, InvertedBoxAndTooFewSegmentsAssert) {
    EXPECT_ASSERTION(GrBuildBoxGeoset({0, 0, 1}, {1, 1, 0}), "maxPoint.z >= minPoint.z");
    // Two segments would enclose no area; three is the smallest count accepted, and the cylinder
    // test covers it.
    EXPECT_ASSERTION(GrBuildCylinderGeoset(0, 0, 1, 0, 1, 2), "rings >= 3");
}

TEST_F(GrBuildTest, CylinderClosesItsSeamExactlyAndMapsLikeASphere) {
    for (uint32_t n : {3u, 7u, 64u}) {
        HGrGeoset cylinder = GrBuildCylinderGeoset(10, -4, 2, 1, 5, n);
        ASSERT_TRUE(cylinder);
        FakeGeometry g = FakeGeometryOf(cylinder);
        // Each cap has a centre and n + 1 rim points, and the side has n + 1 pairs: 2(n + 2) + 2(n
        // + 1) = 4n + 6. The caps take n triangles each and the side 2n, so there are 12n indices.
        // For n = 3 that is 18 vertices and 36 indices.
        EXPECT_EQ(4 * n + 6, g.vertexCount);
        EXPECT_EQ(12 * n, g.indices.size());
        ExpectSound(g);
        // Both ends of every rim are the same bits.
        for (uint32_t start : {1u, n + 3, 2 * n + 4, 2 * n + 5}) {
            const uint32_t step = start >= 2 * n + 4 ? 2 : 1;
            // Six floats cover position and normal. The texture coordinates are left out because u
            // runs from 0 to 1 around the side. Comparing bits catches the rounding difference
            // between angle 0 and a full turn, which would open a crack.
            EXPECT_EQ(0, memcmp(Vertex(g, start), Vertex(g, start + step * n), 6 * sizeof(float))) << n << " " << start;
        }
        // The radius and half the height, (5 - 1) / 2, are both 2, so the angle is 45 degrees and
        // L is 0.25. The rims then sit at v 0.75 and 0.25, between the cap centres at 1 and 0.
        const float L = atan2f(2.0f, 2.0f) / 3.1415927f;
        EXPECT_FLOAT_EQ(0.5f + L, Vertex(g, 1)->v);
        EXPECT_FLOAT_EQ(0.5f - L, Vertex(g, n + 3)->v);
        EXPECT_EQ(1.0f, Vertex(g, 0)->v);
        EXPECT_EQ(0.0f, Vertex(g, n + 2)->v);
        // Runs to n inclusive, because the seam has a second vertex whose u is 1 instead of 0. The
        // normal is the horizontal offset from the axis divided by the radius.
        for (uint32_t i = 0; i <= n; ++i) {
            const GrBuildVertex* side = Vertex(g, 2 * n + 4 + 2 * i);
            EXPECT_NEAR(2.0, hypot(side->x - 10.0, side->y + 4.0), 1e-5);
            EXPECT_NEAR((side->x - 10.0f) / 2, side->nx, 1e-6);
            EXPECT_EQ(0.0f, side->nz);
            EXPECT_FLOAT_EQ((float)i / n, side->u);
        }
        HandleClose(cylinder);
    }
}

TEST_F(GrBuildTest, QuadsAndDiscsFollowTheirTextureCoordinateModes) {
    // Has to be in place before any model is built, since the disc checks look up the fake behind
    // each model handle.
    FakeModel::Installed models;
    struct Case {
        uint32_t mode;
        float uv[8];
    } cases[] = {
        {GR_BUILD_TEXCOORD_UNIT, {0, 1, 0, 0, 1, 1, 1, 0}},
        {0, {-1, -1, -1, 1, 1, -1, 1, 1}},
    };
    for (const Case& c : cases) {
        HGrGeoset quad = GrBuildQuadGeoset(-2, -1, 2, 1, 0.5f, c.mode);
        FakeGeometry g = FakeGeometryOf(quad);
        ASSERT_EQ(4u, g.vertexCount);
        ExpectSound(g);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(c.uv[2 * i], Vertex(g, i)->u);
            EXPECT_EQ(c.uv[2 * i + 1], Vertex(g, i)->v);
        }
        HandleClose(quad);
    }

    // One material serves both discs and is still used after they are closed, so the test keeps
    // its own handle until the end.
    HGrMaterial material = GrBuildColorMaterialDefault(0xFF336699);
    ASSERT_TRUE(material);
    for (uint32_t mode : {GR_BUILD_TEXCOORD_UNIT, 0u}) {
        HGrModel disc = GrBuildDiscModel({1, 2, 3}, 4, 12, mode, material);
        ASSERT_TRUE(disc);
        FakeModel* model = FakeModel::Of(disc);
        ASSERT_EQ(1u, model->geosets.size());
        EXPECT_EQ(IGrMaterialFromHandle(material), model->materials[0]);
        FakeGeometry g = FakeGeometryOf(model->geosets[0]);
        // Twelve rim points and a centre: unlike the cylinder's rims, this one shares its first
        // point with the last triangle instead of repeating it.
        EXPECT_EQ(13u, g.vertexCount);
        EXPECT_EQ(36u, g.indices.size());
        ExpectSound(g);
        for (uint32_t k = 1; k <= 12; ++k) {
            const GrBuildVertex* v = Vertex(g, k);
            // Recovers the cosine and sine of the rim angle from the position, using centre (1, 2)
            // and radius 4. The rightmost point has c = 1 and s = 0, which maps to (1, 0.5) in
            // unit mode and (1, 0) otherwise.
            const float c = (v->x - 1) / 4, s = (v->y - 2) / 4;
            EXPECT_NEAR(mode ? 0.5f + 0.5f * c : c, v->u, 1e-5);
            EXPECT_NEAR(mode ? 0.5f - 0.5f * s : s, v->v, 1e-5);
        }
        HandleClose(disc);
    }
    EXPECT_EQ(0, FakeModel::s_live);  // the model held the only geoset reference

    // A model builder without a material, or without a model module, makes nothing.
    IGrModelSetOps(nullptr);
    EXPECT_FALSE(GrBuildQuadModel(0, 0, 1, 1, 0, 1, material));
    HandleClose(material);
}

TEST_F(GrBuildTest, ColourBlocksDecodeToTheirColour) {
    struct Case {
        uint32_t color;
        GrFormat format;
        uint32_t decoded;
    } cases[] = {
        {0x00123456, GR_FORMAT_DXT1, 0x00000000},
        {0xFFFF0000, GR_FORMAT_DXT1, 0xFFFF0000},
        {0xFF00FF00, GR_FORMAT_DXT1, 0xFF00FF00},
        {0x80FFFFFF, GR_FORMAT_DXT5, 0x80FFFFFF},
    };
    for (const Case& c : cases) {
        GrFormat format;
        // Sixteen bytes hold a DXT5 block; a DXT1 block fills only the first eight.
        uint8_t block[16];
        GrBuildColorTexels(c.color, &format, block);
        EXPECT_EQ(c.format, format);
        uint32_t pixels[16];
        DxtDecodeBlock(pixels, block, format == GR_FORMAT_DXT5 ? DXT_ALPHA_INTERPOLATED : DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
        for (uint32_t p : pixels) {
            if (!(c.decoded >> 24))
                EXPECT_EQ(0u, p >> 24) << std::hex << c.color;  // transparent
            else
                EXPECT_TRUE(CloseColor(c.decoded, p, 8)) << std::hex << c.color << " " << p;
        }
    }
    HGrTexture texture = GrBuildColorTexture(0xFF102030);
    HGrTextureCube cube = GrBuildColorCubeTexture(0x40102030, 0);
    EXPECT_TRUE(texture);
    EXPECT_TRUE(cube);
    Coord2u dims;
    uint32_t levels, flags;
    DdiTextureGetInfo(TestTextureId(texture), &dims, &levels, &flags);
    EXPECT_EQ(4u, dims.x);
    // A 4 by 4 texture with a full chain has the levels 4, 2 and 1.
    EXPECT_EQ(3u, levels);
    HandleClose(texture);
    HandleClose(cube);
}

// Debug modes.

class GrDebugTest : public GrTest {};

// The colour of a debug material's first layer, decoded.
uint32_t LayerColor(CIGrMaterial* material, uint32_t layer) {
    auto* texture = static_cast<CIGrTexture*>(material->m_collage->m_textures[layer]);
    auto* data = static_cast<CIGrTexture2dData*>(texture->m_data);
    uint32_t pixels[16];
    DxtDecodeBlock(pixels, data->m_bits[0], DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    return pixels[0] & 0xFFFFFF;
}

TEST_F(GrDebugTest, ModesSendTheDisplayRecordAndClearTheColourBuffer) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    const uint32_t black = 0xFF000000;
    // Sends and discards what creating the device queued, so that the counts below cover only the
    // four mode changes and their clears.
    GrDeviceFlush(device);
    recorder->TakeDump();
    GrDeviceSetDebugMode(device, 1);
    EXPECT_FALSE(IGrDeviceGetDebug(IdOf(device)));
    GrDeviceClear(device, DDI_CLEAR_DEPTH, &black);
    GrDeviceSetDebugMode(device, 0);
    GrDeviceClear(device, DDI_CLEAR_DEPTH, &black);
    GrDeviceSetDebugMode(device, 2);
    GrDeviceClear(device, DDI_CLEAR_DEPTH, &black);
    GrDeviceSetDebugMode(device, 4);
    GrDeviceClear(device, DDI_CLEAR_DEPTH, &black);
    GrDeviceFlush(device);
    std::string dump = recorder->TakeDump();
    auto count = [&](const char* text) {
        size_t n = 0;
        for (size_t at = dump.find(text); at != std::string::npos; at = dump.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(1u, count("SET_DEBUG_MODE on=1")) << dump;
    EXPECT_EQ(3u, count("SET_DEBUG_MODE on=0")) << dump;
    // Every clear asked for depth alone. Three arrive unchanged, and one arrives with the colour
    // bit added and a colour of its own instead of the black that was passed.
    EXPECT_EQ(3u, count("CLEAR flags=2 color=0xFF000000")) << dump;
    EXPECT_EQ(1u, count("CLEAR flags=3 color=0x00000080")) << dump;
}

TEST_F(GrDebugTest, DrawsChooseTheirVariantByFlagsAndShaderWord) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    GrDeviceSetDebugMode(device, 5);
    CIGrDebug* debug = IGrDeviceGetDebug(IdOf(device));
    ASSERT_TRUE(debug);
    ASSERT_EQ(6u, debug->m_variantCount);
    const uint32_t colors[6] = {0xE0E0E0, 0x00A0FF, 0xFF0000, 0xFF0000, 0xE000E0, 0xE000E0};
    for (uint32_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(debug->m_variants[i].material);
        EXPECT_TRUE(CloseColor(colors[i], LayerColor(debug->m_variants[i].material, 0), 8)) << i;
        // Variants come in pairs, and the odd one of each pair carries the additional flag 0x80.
        // In the last two pairs only this flag tells the materials apart, as their colours are
        // equal.
        EXPECT_EQ((i & 1) ? 0x180u : 0x100u, debug->m_variants[i].material->m_flags & 0x180) << i;
    }
    struct Case {
        uint32_t flags, shaderWord, variant;
    } cases[] = {
        {0, 0, 0}, {0x80, 0, 1}, {0, 1u << 26, 2}, {0x80, 1u << 26, 3},
        {0x20000, 1u << 26, 4}, {0x80 | 0x20000, 0, 5}, {0x40000 | 0x80, 1u << 26, 5},
    };
    for (const Case& c : cases) {
        // ChooseVariant overwrites all four values in place, so the ids start at placeholders that
        // should not match a real variant.
        DdiId shader = 77, textureSet = 78;
        uint32_t word = c.shaderWord, flags = c.flags;
        debug->ChooseVariant(&shader, &word, &textureSet, &flags);
        const CIGrDebug::Variant& want = debug->m_variants[c.variant];
        EXPECT_EQ(want.shader, shader) << c.variant;
        EXPECT_EQ(want.textureSet, textureSet) << c.variant;
        EXPECT_EQ(want.flags, flags) << c.variant;
        EXPECT_EQ(want.shaderWord, word) << c.variant;
    }

    // Modes 2 to 4: the second variant serves flag 0x80; mode 4 has two layers.
    GrDeviceSetDebugMode(device, 4);
    // The object is fetched again after the mode change instead of relying on the earlier pointer.
    debug = IGrDeviceGetDebug(IdOf(device));
    ASSERT_TRUE(debug);
    ASSERT_EQ(2u, debug->m_variantCount);
    EXPECT_TRUE(CloseColor(0xE0E0FF, LayerColor(debug->m_variants[0].material, 0), 8));
    EXPECT_TRUE(CloseColor(0x303030, LayerColor(debug->m_variants[1].material, 1), 8));
    DdiId shader = 0, textureSet = 0;
    // Bit 26 and 0x20000 would lead to the third pair in mode 5. With two variants they must not
    // push the choice past the end, and 0x80 alone decides.
    uint32_t word = 1u << 26, flags = 0x80 | 0x20000;
    debug->ChooseVariant(&shader, &word, &textureSet, &flags);
    EXPECT_EQ(debug->m_variants[1].flags, flags);
    GrDeviceSetDebugMode(device, 0);
    EXPECT_FALSE(IGrDeviceGetDebug(IdOf(device)));
}

}  // namespace grbuild_test
