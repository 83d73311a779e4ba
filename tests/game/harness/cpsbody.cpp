// The composed character of the tests' pictures and windows (cpsbody.h).
#include "cpsbody.h"
#include "vxtest.h"

#include "cpswriter.h"
#include "../../map/mapwriter.h"

#include "base/rtl/handle.h"
#include "engine/gr/grimage.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"
#include "vx/composite/cpsapi.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsdata.h"
#include "vx/composite/cpsplayer.h"

#include <algorithm>
#include <string.h>

namespace cpsbody {

using mdlwriter::Bytes;

namespace {

constexpr unsigned PROF = 2;
constexpr uint32_t SKELETON_FILE = 0x3000;
constexpr uint32_t GEO = 0x4000;  // + composite id: the part's geometry
constexpr uint32_t TEX = 0x6000;  // + composite id: the part's texture

enum : uint32_t {
    ID_SKELETON = 1,
    ID_FACE = 2,
    ID_HAIR = 3,
    ID_TORSO = 4,  // type 3, component 3
    ID_ARMS = 5,   // type 5, component 4
    ID_FEET = 6,   // type 6, component 5
    ID_LEGS = 7,   // type 4, component 6
    ID_CHEST = 8,  // an item of type 15, component 3
    ID_SKELETON_2 = 9,  // the second skeleton kind (the screens' figures): the same skeleton
    ID_COUNT = 10,
};
static_assert(ID_CHEST == CHEST, "the chest to wear");

using mdlwriter::Box;

// Boxes of one geoset whose every face shows the whole rectangle `uv` (in
// 0..1) of the blit texture the material reads.
mdlwriter::Model BoxModel(const std::vector<Box>& boxes, unsigned blitId, const float uv[4]) {
    mdlwriter::Model m;
    m.hasSkeleton = false;
    m.texturePaths = {u"part.dds"};
    mdlwriter::Geometry& g = m.geometry;
    g.variant = 1;
    g.layered[0].layers[0].blitSlot = (uint8_t)(blitId + 1);
    g.geosets[0] = mdlwriter::BoxGeoset(boxes, uv);
    return m;
}

// A part texture of the recipe's bounding box: the colour in bands that
// darken toward the box's far edge, with a light frame on every 32-pixel
// square, so the faces show where their texels come from.
}  // namespace

Bytes BandTexture(uint32_t width, uint32_t height, uint32_t rgb) {
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB8888, {width, height}, 1, nullptr);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const float shade = 1.0f - 0.35f * (float)y / (float)height;
            const bool frame = x % 32 < 2 || y % 32 < 2;
            uint32_t c = 0xFF000000;
            for (int k = 0; k < 3; ++k) {
                const uint32_t ch = rgb >> (8 * k) & 0xFF;
                const uint32_t out = frame ? 255 - (255 - ch) / 3 : (uint32_t)((float)ch * shade);
                c |= out << (8 * k);
            }
            ((uint32_t*)argb[0])[y * width + x] = c;
        }
    uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT5, {width, height}, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, {width, height}, 1, 0);
    GrImageBytes out;
    EXPECT_TRUE(GrImageEncodeByName("dds", dxt, nullptr, GR_FORMAT_DXT5, {width, height}, 1, &out));
    GrImageFree(argb);
    GrImageFree(dxt);
    return Bytes(out.begin(), out.end());
}

namespace {

// A part: its boxes on the first rectangle of its component's recipe
// in the blit texture, and its texture file holding the recipe's
// bounding box in that colour.  Returns the record.
cpswriter::Record AddPart(HArchive archive, uint32_t id, unsigned type, unsigned component, unsigned blitId,
                          const std::vector<Box>& boxes, uint32_t rgb) {
    unsigned count = 0;
    const CompositeRect* rects = ConstCompositeGetRecipe(PROF, 0, blitId, component, &count);
    EXPECT_TRUE(rects && count) << "component " << component << " on blit " << blitId;
    if (!rects || !count)
        return {};
    CompositeRect bounds = rects[0];
    for (unsigned i = 1; i < count; ++i) {
        bounds.x0 = std::min(bounds.x0, rects[i].x0), bounds.y0 = std::min(bounds.y0, rects[i].y0);
        bounds.x1 = std::max(bounds.x1, rects[i].x1), bounds.y1 = std::max(bounds.y1, rects[i].y1);
    }
    const CompositeDims dims = ConstCompositeGetDims(blitId);
    // Half a texel in from the rectangle's edges: no neighbour bleeds in.
    const float uv[4] = {(rects[0].x0 + 0.5f) / dims.width, (rects[0].y0 + 0.5f) / dims.height,
                         (rects[0].x1 - 0.5f) / dims.width, (rects[0].y1 - 0.5f) / dims.height};
    EXPECT_TRUE(MdlWriterStore(archive, GEO + id, BoxModel(boxes, blitId, uv))) << GEO + id;
    const Bytes texture =
        BandTexture((uint32_t)(bounds.x1 - bounds.x0), (uint32_t)(bounds.y1 - bounds.y0), rgb);
    EXPECT_TRUE(TestArchiveStore(archive, TEX + id, texture.data(), texture.size()));
    // Skin parts carry a skin colour layer (slot 3), armour parts an
    // armour colour layer (slot 1).
    return cpswriter::MakeRecord(type, PROF, {{0, GEO + id}, {blitId == CPS_BLIT_SKIN ? 3u : 1u, TEX + id}});
}

}  // namespace

void CharacterTest::SetUp() {
    archive = TestArchiveOpenDefault(m_archiveName);
    ASSERT_TRUE(archive);
    TestContextClock::SetUp();
}

void CharacterTest::TearDown() {
    CpsShutdown();
    CpsDataClear();
    ModelDestroy();
    TestContextClock::TearDown();
    TestArchiveCloseDefault(archive);
}

uint32_t StoreCharacter(HArchive archive, const std::vector<mdlwriter::AttachPoint>& skeletonPoints,
                        const std::vector<mdlwriter::Cylinder>& cylinders) {
    mdlwriter::Model skeleton;
    skeleton.hasGeometry = false;
    skeleton.texturePaths.clear();
    skeleton.skeleton.headerFlags = 1;
    if (!skeletonPoints.empty()) {
        // The first bone carries them.
        skeleton.skeleton.bones[0].points = (uint32_t)skeletonPoints.size();
        skeleton.skeleton.attachPoints = skeletonPoints;
    }
    skeleton.skeleton.cylinders = cylinders;
    if (!MdlWriterStore(archive, SKELETON_FILE, skeleton))
        return 0;
    cpswriter::File data;
    data.races = 1;
    data.records.resize(ID_COUNT);
    data.records[ID_SKELETON] = cpswriter::MakeRecord(1, PROF, {{0, SKELETON_FILE}});
    data.records[ID_SKELETON_2] = cpswriter::MakeRecord(2, PROF, {{0, SKELETON_FILE}});
    data.records[ID_FACE] = AddPart(archive, ID_FACE, 11, 0, CPS_BLIT_SKIN, {{{-5, -5, -72}, {5, 5, -60}}}, 0xD8A888);
    data.records[ID_HAIR] =
        AddPart(archive, ID_HAIR, 13, 2, CPS_BLIT_ARMOUR, {{{-5.6f, -5.6f, -74}, {5.6f, 3, -68}}, {{-5.6f, -5.6f, -68}, {5.6f, -2, -62}}},
                0xE0E0E0);
    data.records[ID_TORSO] = AddPart(archive, ID_TORSO, 3, 3, CPS_BLIT_SKIN, {{{-9, -4.5f, -59}, {9, 4.5f, -36}}}, 0xC89878);
    data.records[ID_ARMS] = AddPart(archive, ID_ARMS, 5, 4, CPS_BLIT_SKIN,
                                    {{{-14, -3, -58}, {-10, 3, -33}}, {{10, -3, -58}, {14, 3, -33}}}, 0xC89878);
    data.records[ID_FEET] =
        AddPart(archive, ID_FEET, 6, 5, CPS_BLIT_SKIN, {{{-8, -4, -5}, {-1.5f, 8, 0}}, {{1.5f, -4, -5}, {8, 8, 0}}}, 0x503C2C);
    data.records[ID_LEGS] =
        AddPart(archive, ID_LEGS, 4, 6, CPS_BLIT_SKIN, {{{-8, -3.5f, -36}, {-1, 3.5f, -5}}, {{1, -3.5f, -36}, {8, 3.5f, -5}}},
                0x6A5A48);
    data.records[ID_CHEST] =
        AddPart(archive, ID_CHEST, 15, 3, CPS_BLIT_ARMOUR, {{{-10, -5.5f, -60}, {10, 5.5f, -34}}}, 0x3050B0);
    data.List(0, PROF, 1) = {ID_SKELETON};
    data.List(0, PROF, 2) = {ID_SKELETON_2};
    data.List(0, PROF, 11) = {ID_FACE};
    data.List(0, PROF, 13) = {ID_HAIR};
    data.List(0, PROF, 3) = {ID_TORSO};
    data.List(0, PROF, 5) = {ID_ARMS};
    data.List(0, PROF, 6) = {ID_FEET};
    data.List(0, PROF, 4) = {ID_LEGS};
    // The stock environment cube: a cool grey.
    const std::vector<uint8_t> cube = mapw::DdsCube(0x8410);
    if (!TestArchiveStore(archive, CPS_ENVIRONMENT_CUBE_FILE_ID, cube.data(), cube.size()))
        return 0;
    const std::vector<uint8_t> bytes = data.Build();
    if (!CpsDataParse(bytes.data(), (uint32_t)bytes.size()))
        return 0;

    // Race 0, sex 0, the middle height; hair and skin colours of the tables.
    uint32_t word = 0;
    word = CharDataAppearanceReplace(word, 1, 2);  // hair colour
    word = CharDataAppearanceReplace(word, 3, PROF);
    word = CharDataAppearanceReplace(word, 7, 1);  // skin colour
    return word;
}

}  // namespace cpsbody
