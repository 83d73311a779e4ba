// The credits roll: rows of a category and four text ids (CONST_TEXT_NONE:
// none), the first two shown as labelled entries, the last two as lines.
#pragma once

#include <stdint.h>

constexpr unsigned CREDITS_ROWS = 209;

struct CreditsRow {
    uint32_t category;
    uint32_t texts[4];
};

// The next row of the category: start with *cursor = 0 and call until null.
const CreditsRow* ConstCreditsEnum(unsigned category, unsigned* cursor);
