#include "vx/const/constcredits.h"

#include "vx/const/const.h"

// Sorted by category.
static const CreditsRow s_credits[] = {
#include "vx/const/gen/constcreditsdata.inc"
};
static_assert(arrsize(s_credits) == CREDITS_ROWS, "credit rows");

const CreditsRow* ConstCreditsEnum(unsigned category, unsigned* cursor) {
    if (!*cursor) {
        // The first row whose category is not below the one asked for.
        unsigned lo = 0, hi = CREDITS_ROWS;
        while (lo < hi) {
            unsigned mid = lo + (hi - lo) / 2;
            if (s_credits[mid].category < category)
                lo = mid + 1;
            else
                hi = mid;
        }
        *cursor = lo;
    }
    if (*cursor >= CREDITS_ROWS || s_credits[*cursor].category != category)
        return nullptr;
    return &s_credits[(*cursor)++];
}
