/*
 * Keeps one row of grid and size numbers per world and returns it by world number, or null when
 * the number is out of range. The row order is the world numbering, and the assertion ties the row
 * count to WORLDS.
 */
#include "vx/const/const.h"
#include "vx/const/constmission.h"

static const WorldData s_worldData[] = {
    {1, 16, 32, 4, 8, 512, 2, 4, {0, 0, 8192, 9216}},
    {1, 4, 8, 1, 2, 512, 1, 2, {286, 190, 1536, 1440}},
    {2, 16, 12, 4, 3, 512, 2, 2, {0, 0, 6144, 4608}},
    {0, 4, 8, 2, 4, 512, 1, 2, {416, 256, 1632, 1280}},
    {3, 16, 12, 4, 3, 512, 2, 2, {0, 0, 6144, 4608}},
    {3, 4, 8, 2, 4, 512, 1, 2, {384, 0, 1664, 960}},
    {4, 8, 16, 2, 4, 512, 2, 4, {0, 0, 4096, 3072}},
    {1, 16, 32, 4, 8, 512, 2, 4, {0, 0, 8192, 9216}},
    {0, 4, 8, 2, 4, 512, 1, 2, {416, 256, 1632, 1280}},
};
static_assert(arrsize(s_worldData) == WORLDS, "world count");

const WorldData* ConstWorldGetData(unsigned index) {
    return CONST_CHECK(index < arrsize(s_worldData)) ? &s_worldData[index] : nullptr;
}
