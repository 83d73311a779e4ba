/*
 * Turns tournament ticket types and states into text ids, and a state with two counts into encoded
 * text.
 */
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/programmer/constguild.h"

static const uint32_t s_ticketName[] = {
    59135, 75506, 81892, 81893, 81894, 81895, 81896, 81897, 81898, 81899, 81900, 81901, 81902, 81903, 81904, 81905,
    81906, 81907, 81908, 81909, 81910, 81911, 81912, 81913, 81914, 81915, 81916, 81917, 81918, 81919, 81920, 81921,
};
static_assert(arrsize(s_ticketName) == 32, "ticket types");

uint32_t ConstTournamentGetTicketName(unsigned ticketType) {
    return CONST_CHECK(ticketType < arrsize(s_ticketName)) ? s_ticketName[ticketType] : CONST_TEXT_NONE;
}

uint32_t ConstTournamentGetStateTextId(unsigned state) {
    static const uint32_t s_stateText[] = {73504, 73499, 73500, 73501, 73497};
    // States 0 to 4 have their own text; any other gets 73496 without a failed check.
    return state < arrsize(s_stateText) ? s_stateText[state] : 73496;
}

const wchar_t* ConstTournamentGetStateText(unsigned state, uint32_t count1, uint32_t count2) {
    // Both counts are passed whatever the state, as consecutive number parameters.
    return TextEncodeParams(ConstTournamentGetStateTextId(state), TEXT_PARAM_NUM1, count1, TEXT_PARAM_NUM1 + 1, count2,
                            0);
}
