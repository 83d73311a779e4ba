// A growable two-dimensional bit array of linked rows: the owner holds the
// first row, further rows hang one after another.  Every row is a growable
// array of 32-bit words; rows added later get as many words as the first.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

struct BitArray2d {
    TArray<uint32_t> words{64};
    BitArray2d*      next = nullptr;
};

// The words of row n (0 is the first row); null, after the assertion "array",
// when the row does not exist.
TArray<uint32_t>* BitArray2dRow(BitArray2d* first, uint32_t n);
// Makes rows 1 to n exist, new ones zeroed and as wide as the first.
void BitArray2dAddRows(BitArray2d* first, uint32_t n);
// Makes every row hold word `index` (new words zeroed).
void BitArray2dSetWidth(BitArray2d* first, uint32_t index);
// Steps a row cursor: the first row for a null cursor, else the next row
// (null at the end); answers that row's words or null.
TArray<uint32_t>* BitArray2dNextRow(BitArray2d* first, BitArray2d** cursor);
// Frees every row after the first and the first row's words.
void BitArray2dDestroy(BitArray2d* first);
