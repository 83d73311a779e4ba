/*
 * Keeps a growable grid of words as a linked list of rows; the caller owns the first row, later
 * ones are heap-allocated here.
 */
#include "engine/services/partition/bitarray2d.h"

TArray<uint32_t>* BitArray2dRow(BitArray2d* first, uint32_t n) {
    BitArray2d* row = first;
    for (uint32_t i = 0; i < n && row; ++i)
        row = row->next;
    ASSERT_TEXT(row, "array");
    return row ? &row->words : nullptr;
}

// n is the highest row index wanted, not a number to add: n = 2 on a lone first row allocates two,
// a repeat call none.
void BitArray2dAddRows(BitArray2d* first, uint32_t n) {
    if (!ALWAYS(first))
        return;
    const uint32_t width = first->words.Count();
    BitArray2d* row = first;
    for (uint32_t i = 1; i <= n; ++i) {
        if (!row->next) {
            row->next = new BitArray2d;
            row->next->words.SetCount(width);
            for (uint32_t& word : row->next->words)
                word = 0;
        }
        row = row->next;
    }
}

void BitArray2dSetWidth(BitArray2d* first, uint32_t index) {
    if (!ALWAYS(index < 0xFFFFFFFFu))
        return;
    for (BitArray2d* row = first; row; row = row->next) {
        uint32_t count = row->words.Count();
        if (count > index)
            continue;
        // Index 4 on a row of 3 words makes it 5 wide and zeroes words 3 and 4.
        row->words.SetCount(index + 1);
        for (uint32_t i = count; i <= index; ++i)
            row->words[i] = 0;
    }
}

TArray<uint32_t>* BitArray2dNextRow(BitArray2d* first, BitArray2d** cursor) {
    if (!ALWAYS(cursor))
        return nullptr;
    *cursor = *cursor ? (*cursor)->next : first;
    // Past the last row the cursor is null again, so another call restarts at first.
    return *cursor ? &(*cursor)->words : nullptr;
}

void BitArray2dDestroy(BitArray2d* first) {
    if (!first)
        return;
    BitArray2d* row = first->next;
    while (row) {
        BitArray2d* next = row->next;
        delete row;
        row = next;
    }
    // The first row itself survives, so its link must not keep pointing at deleted rows.
    first->next = nullptr;
    first->words.Free();
}
