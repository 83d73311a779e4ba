// The composed character of the tests' pictures and windows: a player composite
// from a composite data file of the tests' writer, a skeleton and body parts
// of the model writer (boxes whose materials read the skin or the armour blit
// texture where the part's recipe puts it), part textures of their own
// colours, and a chest of the armour texture to wear.  A body about 74 units
// tall standing at the origin, z growing down, facing +y.
#pragma once

#include "../../model/mdlstore.h"
#include "vxtest.h"

#include "base/rtl/file.h"

#include <stdint.h>

#include <vector>

namespace cpsbody {

constexpr uint32_t CHEST = 8;  // the chest's composite id (an item of type 15)

// Stores the skeleton (with these attach points and cylinders; it serves both
// skeleton kinds), the parts, their textures
// and the stock environment cube in the archive and parses the composite
// data; the appearance word of the character (race 0, sex 0, the middle
// height, the tables' hair and skin colours), 0 on a failure.
uint32_t StoreCharacter(HArchive archive, const std::vector<mdlwriter::AttachPoint>& skeletonPoints = {},
                        const std::vector<mdlwriter::Cylinder>& cylinders = {});

// A test on an archive of its own, the composite and model modules emptied
// after it.  (The default archive is set outside the test's property context.)
class CharacterTest : public TestContextClock {
protected:
    explicit CharacterTest(const wchar_t* archiveName) : m_archiveName(archiveName) {}
    void SetUp() override;
    void TearDown() override;

    HArchive archive = nullptr;

private:
    const wchar_t* m_archiveName;
};

// A texture of the given size in bands of the colour that darken downwards,
// with a light frame on every 32-pixel square (DDS, DXT5).
mdlwriter::Bytes BandTexture(uint32_t width, uint32_t height, uint32_t rgb);

}  // namespace cpsbody
