/*
 * Answers an aura's row by index, or null when the bound check fails and its handler returns.
 */
#include "vx/const/const.h"
#include "vx/const/tool/constcomposite.h"

#include "vx/const/gen/constauradata.inc"

static_assert(arrsize(s_aura) == CONST_AURAS, "aura count");

const AuraData* ConstAuraGet(unsigned index) {
    return CONST_CHECK(index < arrsize(s_aura)) ? &s_aura[index] : nullptr;
}
