// What a player body is made of: the parts and colours the appearance word
// picks from the data file and the colour tables, and the check that a
// race, sex and profession have every part a body needs.
//
// Lists may be empty in any race set (the data file comes from the
// servers): a pick falls back to the composite's own race, whose lists the
// creation checked, and gives nothing rather than dividing by an empty count.
#include "vx/composite/cpsplayer.h"

#include "vx/composite/cpsdata.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vx/const/programmer/constchar.h"

namespace {

const unsigned s_baseCheckTypes[4] = {3, 4, 5, 6};

unsigned FaceType(unsigned sex) { return sex == 1 ? 10 : 11; }
unsigned HairType(unsigned sex) { return sex == 1 ? 12 : 13; }

// The ids of a type in race set `set`, else in the composite's own race;
// null when both are empty.
const uint16_t* PickList(unsigned type, unsigned set, unsigned race, unsigned profession, unsigned* count) {
    *count = 0;
    const uint16_t* ids = set < CPS_RACES ? CpsDataGetTypeIds(type, set, profession, count) : nullptr;
    if (!ids || !*count)
        ids = CpsDataGetTypeIds(type, race, profession, count);
    return ids && *count ? ids : nullptr;
}

const DyeColor* ColorList(bool hair, unsigned set, unsigned sex, unsigned profession, unsigned* count) {
    *count = 0;
    return hair ? ConstColorHairGet(set, sex, profession, count) : ConstColorSkinGet(set, sex, profession, count);
}

}  // namespace

uint32_t CpsPlayerFirstId(unsigned type, unsigned race, unsigned profession) {
    unsigned count = 0;
    const uint16_t* ids = CpsDataGetTypeIds(type, race, profession, &count);
    return ids && count ? ids[0] : 0;
}

void CpsPlayerLogAssets(const char* reason, unsigned race, unsigned sex, unsigned profession) {
    LogMsg(LOG_NOTE, "Composite: %s [race %u, sex %u, profession %u]", reason, race, sex, profession);
}

bool CpsPlayerValidateAssets(uint32_t createFlags, unsigned race, unsigned sex, unsigned profession, bool log) {
    if (NEVER(race >= CPS_RACES) || NEVER(sex >= CPS_SEXES) || NEVER(profession >= CPS_PROFESSIONS))
        return false;
    auto fail = [&](const char* reason) {
        if (log)
            CpsPlayerLogAssets(reason, race, sex, profession);
        return false;
    };
    const uint32_t skeleton = CpsPlayerFirstId(createFlags & CPS_CREATE_SKELETON_2 ? 2 : 1, race, profession);
    if (!skeleton || !CpsDataGetGeometryFile(skeleton, sex))
        return fail("Missing skeleton");
    if (!CpsPlayerFirstId(FaceType(sex), race, profession))
        return fail("Missing face");
    if (!CpsPlayerFirstId(HairType(sex), race, profession))
        return fail("Missing hair");
    unsigned count = 0;
    if (!ColorList(false, race, sex, profession, &count) || !count)
        return fail("Missing skin color");
    if (!ColorList(true, race, sex, profession, &count) || !count)
        return fail("Missing hair color");
    for (unsigned type : s_baseCheckTypes) {
        const uint32_t id = CpsPlayerFirstId(type, race, profession);
        if (!id)
            return fail("Missing base composite");
        if (!CpsDataGetGeometryFile(id, sex))
            return fail("Missing base geometry");
    }
    return true;
}

uint32_t CpsPickFace(unsigned value, unsigned race, unsigned sex, unsigned profession) {
    // The value counts through the faces of the three chapters in turn;
    // beyond them it picks from the composite's own race.
    unsigned set = race;
    for (unsigned chapter = 0, below = 0; chapter < CPS_RACES; ++chapter) {
        const unsigned n = ConstCharGetAppearanceCount(0, chapter, profession, sex);
        if (value < below + n) {
            set = chapter;
            value -= below;
            break;
        }
        below += n;
    }
    unsigned count = 0;
    const uint16_t* ids = PickList(FaceType(sex), set, race, profession, &count);
    return ids ? ids[value % count] : 0;
}

uint32_t CpsPickHair(unsigned value, unsigned race, unsigned sex, unsigned profession) {
    unsigned entry = 0, set = race;
    ConstCharSplitHairStyle(value, profession, &entry, &set, sex);
    unsigned count = 0;
    const uint16_t* ids = PickList(HairType(sex), set, race, profession, &count);
    return ids ? ids[entry % count] : 0;
}

bool CpsPickColor(bool hair, unsigned value, unsigned race, unsigned sex, unsigned profession, DyeColor* color) {
    unsigned entry = 0, set = race, count = 0;
    if (hair)
        ConstCharSplitHairColor(value, profession, &entry, &set);
    else
        ConstCharSplitSkinColor(value, profession, &entry, &set);
    const DyeColor* colors = set < CPS_RACES ? ColorList(hair, set, sex, profession, &count) : nullptr;
    if (!colors || !count)
        colors = ColorList(hair, race, sex, profession, &count);
    if (!colors || !count)
        return false;
    *color = colors[entry % count];
    return true;
}
