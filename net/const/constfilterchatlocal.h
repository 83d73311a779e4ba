// The chat filter's word list: a trie of 10-byte entries.  The root's
// children are the first CHAT_FILTER_ROOT_CHILDREN entries; every node's
// children are consecutive and sorted by character, so a child is found by
// bisection.  The entry of a word's last letter holds its action per level.
#pragma once

#include "net/const/constfilterchat.h"

#include <stdint.h>

constexpr unsigned CHAT_FILTER_ROOT_CHILDREN = 172;
constexpr unsigned CHAT_FILTER_MATCHERS      = 17;

// Actions of a word at one level.
enum : uint8_t {
    CHAT_FILTER_NONE     = 0,  // no word ends here at this level
    CHAT_FILTER_TOGETHER = 1,  // its letters written together
    CHAT_FILTER_SPACED   = 2,  // even with blanks or punctuation between them
    CHAT_FILTER_START    = 3,  // as 1, at the start of a word
    CHAT_FILTER_WHOLE    = 4,  // as 3, and a whole word
};

struct FilterRec {
    uint16_t ch;          // in normalised form
    uint16_t firstChild;
    uint16_t childCount;  // 0 for a leaf
    uint8_t  level[CHAT_FILTER_LEVELS];
    uint8_t  zero;
};
static_assert(sizeof(FilterRec) == 10, "a word-list entry is 10 bytes");

const FilterRec* ChatFilterGetTable(unsigned* count);

// The form a unit is compared in: full-width ASCII moved down, A-Z lowered,
// blanks and punctuation made U+0020, katakana and half-width katakana made
// hiragana.
wchar_t ChatFilterNormalize(wchar_t c);
