/*
 * Gives bounds-checked access to the generated effect table, whose row count is pinned to
 * CONST_EFFECTS at compile time.
 */
#include "vx/const/const.h"
#include "vx/const/tool/constcomposite.h"

static const EffectData s_effect[] = {
#include "vx/const/gen/consteffectdata.inc"
};
static_assert(arrsize(s_effect) == CONST_EFFECTS, "effect count");

const EffectData* ConstEffectGet(unsigned index) {
    return CONST_CHECK(index < arrsize(s_effect)) ? &s_effect[index] : nullptr;
}
