/*
 * Looks up a hero's row in the generated table; an index out of range yields row 0, not null.
 */
#include "vx/const/const.h"
#include "vx/const/programmer/constchar.h"

#include "vx/const/gen/constherodata.inc"

static_assert(arrsize(s_heroClientData) == CHAR_HEROES, "hero count");

const HeroClientData* ConstHeroGetClientData(unsigned index) {
    return CONST_CHECK(index < arrsize(s_heroClientData)) ? &s_heroClientData[index] : &s_heroClientData[0];
}
