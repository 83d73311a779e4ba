/*
 * Gives bounds-checked access to a small marker table. Each row's first field repeats its index,
 * so new rows go at the end, with CONST_NPC_BANGS raised to match.
 */
#include "vx/const/const.h"
#include "vx/const/tool/constcomposite.h"

static const NpcBangData s_npcBang[] = {
    {0, 22568, 330414, 330418},  {1, 266103, 330415, 330419}, {2, 266104, 330416, 330420},
    {3, 275832, 330417, 330421}, {4, 275832, 330417, 330421}, {5, 22568, 330414, 330418},
    {6, 333482, 333484, 333486}, {7, 333483, 333485, 333487},
};
static_assert(arrsize(s_npcBang) == CONST_NPC_BANGS, "marker count");

const NpcBangData* ConstNpcBangGet(unsigned index) {
    return CONST_CHECK(index < arrsize(s_npcBang)) ? &s_npcBang[index] : nullptr;
}
