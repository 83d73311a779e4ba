// Statement descriptors of cinematic scripts: how each statement's values are
// read from the script stream and where they go in the statement record.
// Written before main and only read afterwards.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr unsigned CINE_STATEMENTS = 95;

// How a value is read at the cursor (little-endian, unaligned).
enum : uint32_t {
    CINE_VALUE_U8     = 0,
    CINE_VALUE_U16    = 1,
    CINE_VALUE_U32    = 2,
    CINE_VALUE_STRING = 3,  // zero-terminated UTF-16, appended to the text pool; the value is its position
    CINE_VALUE_U32B   = 4,  // read like 2
    CINE_VALUE_END    = 5,
};

// Target fields: where a value goes in the record and how it is converted.
enum : uint32_t {
    CINE_TARGET_OPTIONAL = 23,  // in the stream only when the reader asks for it
    CINE_TARGET_END      = 24,
};

struct CineStatementPair {
    uint32_t targetField;
    uint32_t value;
};
// A list of pairs ended by {CINE_TARGET_END, CINE_VALUE_END}.
typedef CineStatementPair CineStatementDef;

// Slots: 0 the statement number, 1 the optional field, 2 the index, 3 the
// time (seconds, float), 4 to 7 the arguments (values, floats or angles in
// radians as their float bits).
struct CineStatementRecord {
    uint32_t slot[8];
};

// The descriptor of a statement, or null (no descriptor, or 95 or more).
const CineStatementDef* CineGetStatementDef(unsigned statement);

// Decodes the statement at *cursor: 1 with the record filled and the cursor
// after it; 0 when the statement has no descriptor or a value (or a string's
// terminator) lies beyond `end`, the cursor then where reading stopped.
int CineStatementDecode(int withOptional, const uint8_t** cursor, const uint8_t* end, CineStatementRecord* record,
                        TArray<uint16_t>* textPool);

// Degrees to radians in (-pi, pi].
float CineAngleFromDegrees(float degrees);
