// The composed character of the tests' pictures and windows (cpsbody.h).
#include "cpsbody.h"
#include "vxtest.h"

#include "tests/model/cpsparts.h"
#include "tests/model/cpswriter.h"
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

}  // namespace

Bytes BandTexture(uint32_t width, uint32_t height, uint32_t rgb) {
    Bytes bytes = cpsparts::BandTexture(width, height, rgb);
    EXPECT_FALSE(bytes.empty()) << width << " x " << height;
    return bytes;
}

namespace {

// A part: its boxes on the first rectangle of its component's recipe
// in the blit texture, and its texture file holding the recipe's
// bounding box in that colour.  Returns the record.
cpswriter::Record AddPart(HArchive archive, uint32_t id, unsigned type, unsigned component, unsigned blitId,
                          const std::vector<Box>& boxes, uint32_t rgb) {
    float uv[4];
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(cpsparts::RecipePlace(PROF, 0, blitId, component, uv, &width, &height))
        << "component " << component << " on blit " << blitId;
    if (!width)
        return {};
    EXPECT_TRUE(MdlWriterStore(archive, GEO + id, cpsparts::BoxModel(boxes, blitId, uv))) << GEO + id;
    const Bytes texture = BandTexture(width, height, rgb);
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
    data.records[ID_FACE] = AddPart(archive, ID_FACE, 11, 0, CPS_BLIT_SKIN, cpsparts::BodyBoxes(11), 0xD8A888);
    data.records[ID_HAIR] = AddPart(archive, ID_HAIR, 13, 2, CPS_BLIT_ARMOUR, cpsparts::BodyBoxes(13), 0xE0E0E0);
    data.records[ID_TORSO] = AddPart(archive, ID_TORSO, 3, 3, CPS_BLIT_SKIN, cpsparts::BodyBoxes(3), 0xC89878);
    data.records[ID_ARMS] = AddPart(archive, ID_ARMS, 5, 4, CPS_BLIT_SKIN, cpsparts::BodyBoxes(5), 0xC89878);
    data.records[ID_FEET] = AddPart(archive, ID_FEET, 6, 5, CPS_BLIT_SKIN, cpsparts::BodyBoxes(6), 0x503C2C);
    data.records[ID_LEGS] = AddPart(archive, ID_LEGS, 4, 6, CPS_BLIT_SKIN, cpsparts::BodyBoxes(4), 0x6A5A48);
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
