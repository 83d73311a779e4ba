/*
 * Looks up the aura and the per-profession item models of costume body and hat sets, and finds the
 * set a model belongs to. Set numbers start at 1 while the tables start at 0, so the getters
 * subtract one and the finders add one, which leaves 0 free to mean no set.
 */
#include "vx/const/const.h"
#include "vx/const/tool/constcomposite.h"

// Sets count from 1; models are item model values by profession index, 0 none.
struct BodySet {
    uint32_t aura;  // CONST_AURAS: none
    uint32_t models[COSTUME_PROFESSIONS][COSTUME_BODY_SLOTS];
};

struct HatSet {
    uint32_t aura;
    uint32_t models[COSTUME_PROFESSIONS];
};

#include "vx/const/gen/constcostumedata.inc"

static_assert(arrsize(s_bodySet) == COSTUME_BODY_COUNT && arrsize(s_hatSet) == COSTUME_HAT_COUNT, "costume sets");

// Profession indexes run to 9: the tables have ten columns, whatever the
// profession count says.
static bool CheckProfession(unsigned profession) { return CONST_CHECK(profession < COSTUME_PROFESSIONS); }

unsigned ConstCostumeGetBody(unsigned set) {
    // Set 0 wraps to the largest unsigned value in set - 1, so this one comparison rejects both 0
    // and numbers past the end.
    return CONST_CHECK(set - 1 < COSTUME_BODY_COUNT) ? s_bodySet[set - 1].aura : CONST_AURAS;
}

uint32_t ConstCostumeGetBodyPart(unsigned set, unsigned slot, unsigned profession) {
    if (!CONST_CHECK(set - 1 < COSTUME_BODY_COUNT) || !CONST_CHECK(slot < 4) || !CheckProfession(profession))
        return 0;
    return s_bodySet[set - 1].models[profession][slot];
}

unsigned ConstCostumeFindBody(uint32_t model, unsigned profession) {
    // Model 0 marks an empty cell; without this test it would match the first set that has no
    // model for the profession.
    if (!CheckProfession(profession) || !model)
        return 0;
    // Slot 3 alone identifies a body set, so a model from slots 0 to 2 is not found through them.
    // If sets share a slot 3 model, the lowest set number wins.
    for (unsigned set = 0; set < COSTUME_BODY_COUNT; ++set)
        if (s_bodySet[set].models[profession][3] == model)
            return set + 1;
    return 0;
}

unsigned ConstCostumeGetHat(unsigned set) {
    return CONST_CHECK(set - 1 < COSTUME_HAT_COUNT) ? s_hatSet[set - 1].aura : CONST_AURAS;
}

uint32_t ConstCostumeGetHatModel(unsigned set, unsigned profession) {
    if (!CONST_CHECK(set - 1 < COSTUME_HAT_COUNT) || !CheckProfession(profession))
        return 0;
    return s_hatSet[set - 1].models[profession];
}

unsigned ConstCostumeFindHat(uint32_t model, unsigned profession) {
    if (!CheckProfession(profession) || !model)
        return 0;
    for (unsigned set = 0; set < COSTUME_HAT_COUNT; ++set)
        if (s_hatSet[set].models[profession] == model)
            return set + 1;
    return 0;
}
