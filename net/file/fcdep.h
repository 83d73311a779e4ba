// The dependency table: which file id is the current version of each base id,
// and which base ids each one needs.  The table is a downloaded file (base id
// 4097), so everything in it is outside data: a malformed table is refused
// with a result code and never ends the process.
//
// File layout, little-endian u32 words: a first word of 0, then records of
// [file id != 0][base id != 0][dependent base ids ...][0] to the end.
#pragma once

#include "base/rtl/array.h"
#include <stdint.h>

struct FcDepItem {
    uint32_t fileId;
    uint32_t baseId;
};

enum : unsigned {
    FCDEP_LOADED            = 0,
    FCDEP_SHORT             = 1,  // shorter than 4 bytes, or a record cut short before its first two words
    FCDEP_BAD_FIRST_WORD    = 2,
    FCDEP_ZERO_FILE_ID      = 3,  // also an id of the old-version space
    FCDEP_ZERO_BASE_ID      = 4,  // also an id of the old-version space
    FCDEP_UNTERMINATED      = 5,  // a dependent list without its closing 0
    FCDEP_DUPLICATE_BASE_ID = 6,
    FCDEP_MISSING_DEPENDENT = 7,  // a dependent base id that has no record
    FCDEP_WRONG_BASE_ID     = 8,  // handed over under a base id other than 4097
};

constexpr uint32_t FCDEP_OLD_VERSION_BIT = 0x80000000;

// Loads a table in place of the loaded one; on failure the loaded one stays.
unsigned FcDepLoad(const void* data, uint32_t bytes);
bool     FcDepIsLoaded();
void     FcDepFree();

// Appends every record as (file id, base id) in table order.
void FcDepAll(TArray<FcDepItem>* items);

// Reads a table file's pairs without loading it (the dependent lists are
// skipped).  False, with the log line "FcDep2 <code>", for a malformed file:
// 255 short, 254 first word not 0, 253 a zero file id, 252 a zero base id,
// 251 an unterminated dependent list.
bool FcDepReadPairs(uint32_t bytes, const void* data, TArray<FcDepItem>* items);

// Replaces the items by the files they need, every file after the files it
// depends on and each base id once; items whose base id the table does not
// list are dropped.  With noDependencies only the items' own files remain.
void FcDepExpand(TArray<FcDepItem>* items, bool noDependencies);
