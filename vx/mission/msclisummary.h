// The character summary record: what the character select screen shows of a
// character without loading it (packed appearance, campaign, a few values
// and up to five visible items), as a small versioned little-endian record.
//
// Version 6, 37 + 5 x count bytes:
//    0 u16 version 6      2 u16 value16      4 u32 value32     8 u32 appearance
//   12 u32 values[4]     28 u32 bit field: bits 0-3 campaign, 4-8 value5,
//                           9 flag1, 10-13 value4, 14 flag2 (15-31 zero)
//   32 u8 item count     33 u32 reserved (zero)
//   37 + 5i items: u16 a, u16 b, u8 c
// Versions 5 and 4 have 4-byte items {a, b} and no c; version 3 has no bit
// field, an unused u32 at 12, the values at 16 and items from 33.  Older
// records are brought up to 6 one version at a time; every step checks the
// count and the size before it copies.
//
// Records are outside data: a short record, an unknown version, a count
// above five or a size that cannot hold the items is refused (false), never
// read beyond the given size.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr unsigned MISSION_SUMMARY_VERSION     = 6;
constexpr unsigned MISSION_SUMMARY_ITEMS       = 5;
constexpr unsigned MISSION_SUMMARY_HEADER_BYTES = 37;

// The decoded summary: 28 signed 32-bit words in this order.
struct MissionCharSummary {
    int32_t appearance;  // packed appearance word
    int32_t campaign;    // 4 bits
    int32_t values[4];
    int32_t itemCount;   // 0..MISSION_SUMMARY_ITEMS
    int32_t itemA[MISSION_SUMMARY_ITEMS];  // u16
    int32_t itemB[MISSION_SUMMARY_ITEMS];  // u16
    int32_t itemC[MISSION_SUMMARY_ITEMS];  // u8
    int32_t value5;      // 5 bits
    int32_t value16;     // u16
    int32_t value32;     // u32
    int32_t flag1;       // 1 bit
    int32_t value4;      // 4 bits
    int32_t flag2;       // 1 bit
};
static_assert(sizeof(MissionCharSummary) == 28 * 4, "the summary is 28 words");

// Appends a version-6 record; each field is cut to its width (a count above
// five asserts and writes five items).
void MissionCliCharSummaryWrite(const MissionCharSummary& summary, TArray<uint8_t>* out);
// True when the record could be read (the summary is zeroed first, items
// beyond the count stay zero).  *upgraded is 1 when a version-3 record was
// upgraded, else 0.
bool MissionCliCharSummaryRead(uint32_t bytes, const void* data, MissionCharSummary* summary, uint32_t* upgraded);
