#include "vx/const/const.h"
#include "vx/const/tool/constcomposite.h"

static const GlowData s_glow[] = {
    {0, {148, 94, 0}, 0},    {1, {0, 148, 64}, 0},  {2, {0, 0, 192}, 0},     {3, {0, 128, 0}, 0},
    {4, {128, 0, 128}, 0},   {5, {192, 0, 0}, 0},   {6, {167, 135, 233}, 0}, {7, {0, 200, 200}, 0},
    {8, {181, 142, 132}, 0}, {9, {247, 247, 140}, 0}, {10, {0, 96, 96}, 0},
};
static_assert(arrsize(s_glow) == CONST_GLOWS, "glow count");

const GlowData* ConstGlowGet(unsigned index) {
    return CONST_CHECK(index < arrsize(s_glow)) ? &s_glow[index] : nullptr;
}
