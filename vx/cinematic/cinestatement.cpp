/*
 * Decodes one binary statement of a cinematic script into a record of eight 32-bit slots. The
 * statement's first byte selects a descriptor, a list of pairs that say how to read the next value
 * and which target it has. CineStatementDecode walks that list, taking each value from the stream
 * with CineReadValue and converting and placing it with CineStore. Strings go to the caller's text
 * pool, and the slot keeps their start position. The table of descriptors is filled by a static
 * constructor, so statements can be decoded only after that has run.
 */
#include "vx/cinematic/cinestatement.h"

#include <math.h>
#include <string.h>

namespace {

// The common start: statement number (1 byte), optional field (1 byte), index (1 byte) and time (4
// bytes). It takes 7 bytes in the stream, or 6 when the optional field is left out.
#define CINE_HEADER {0, 0}, {CINE_TARGET_OPTIONAL, 0}, {1, 0}, {2, 2}
#define CINE_END {CINE_TARGET_END, CINE_VALUE_END}

// Each list is named after the lowest statement that uses it, and the order of its pairs is the
// order of the values in the stream.
const CineStatementDef s_def1[]  = { CINE_HEADER, {16, 2}, CINE_END };
// Statements 8 and 9 lack the common header: the number is followed directly by a byte and 32-bit
// values, so slots 1 to 3 stay 0.
const CineStatementDef s_def8[]  = { {0, 0}, {19, 0}, {20, 2}, {21, 2}, {22, 2}, CINE_END };
const CineStatementDef s_def9[]  = { {0, 0}, {19, 0}, {20, 2}, {21, 2}, CINE_END };
const CineStatementDef s_def10[] = { CINE_HEADER, {16, 1}, CINE_END };
const CineStatementDef s_def12[] = { CINE_HEADER, {16, 1}, {17, 0}, CINE_END };
const CineStatementDef s_def13[] = { CINE_HEADER, {16, 0}, {17, 0}, {18, 1}, CINE_END };
const CineStatementDef s_def14[] = { CINE_HEADER, {16, 4}, {17, 0}, CINE_END };
const CineStatementDef s_def15[] = { CINE_HEADER, {16, 2}, {17, 4}, {18, 0}, CINE_END };
const CineStatementDef s_def20[] = { CINE_HEADER, {16, 1}, {17, 1}, {18, 1}, CINE_END };
const CineStatementDef s_def21[] = { CINE_HEADER, {16, 0}, {17, 2}, CINE_END };
const CineStatementDef s_def22[] = { CINE_HEADER, {16, 0}, {17, 0}, {18, 2}, CINE_END };
const CineStatementDef s_def23[] = { CINE_HEADER, {7, 1}, {8, 1}, {9, 0}, {10, 0}, CINE_END };
const CineStatementDef s_def24[] = { CINE_HEADER, {10, 0}, CINE_END };
const CineStatementDef s_def25[] = { CINE_HEADER, {11, 0}, {12, 0}, CINE_END };
const CineStatementDef s_def26[] = { CINE_HEADER, {12, 0}, CINE_END };
const CineStatementDef s_def28[] = { CINE_HEADER, CINE_END };
// Target 14 is read before 13, yet lands in slot 4 and 13 in slot 5: the target decides the slot,
// not the position in the list.
const CineStatementDef s_def29[] = { CINE_HEADER, {14, 0}, {13, 0}, CINE_END };
const CineStatementDef s_def31[] = { CINE_HEADER, {14, 0}, {13, 0}, {15, 0}, CINE_END };
const CineStatementDef s_def32[] = { CINE_HEADER, {13, 0}, CINE_END };
const CineStatementDef s_def33[] = { CINE_HEADER, {14, 0}, CINE_END };
const CineStatementDef s_def34[] = { CINE_HEADER, {16, 3}, {17, 0}, CINE_END };
const CineStatementDef s_def37[] = { CINE_HEADER, {16, 2}, {17, 0}, {18, 1}, CINE_END };
const CineStatementDef s_def40[] = { CINE_HEADER, {16, 2}, {17, 3}, CINE_END };
const CineStatementDef s_def41[] = { CINE_HEADER, {16, 2}, {17, 3}, {18, 3}, CINE_END };
const CineStatementDef s_def44[] = { CINE_HEADER, {16, 2}, {17, 0}, CINE_END };
const CineStatementDef s_def50[] = { CINE_HEADER, {16, 2}, {17, 2}, CINE_END };
const CineStatementDef s_def52[] = { CINE_HEADER, {16, 2}, {17, 2}, {18, 2}, CINE_END };
const CineStatementDef s_def57[] = { CINE_HEADER, {16, 2}, {17, 2}, {18, 0}, CINE_END };
const CineStatementDef s_def76[] = { CINE_HEADER, {16, 3}, {17, 3}, {18, 1}, CINE_END };
const CineStatementDef s_def83[] = { CINE_HEADER, {16, 0}, CINE_END };
const CineStatementDef s_def84[] = { CINE_HEADER, {16, 0}, {17, 0}, CINE_END };
const CineStatementDef s_def86[] = { CINE_HEADER, {16, 0}, {17, 0}, {18, 0}, CINE_END };

// Zeroed before any constructor runs, so a statement that no list names stays null and is refused
// by the decoder.
const CineStatementDef* s_cineStatementDefs[CINE_STATEMENTS];

void CineStatementDefsInit() {
    struct Slot {
        const CineStatementDef* def;
        uint8_t                 statements[6];  // ended by 0 (statement 0 has no descriptor)
    };
    static const Slot s_slots[] = {
        { s_def1, { 1, 27, 54 } },          { s_def8, { 8 } },
        { s_def9, { 9 } },                  { s_def10, { 10, 11, 82, 85 } },
        { s_def12, { 12 } },                { s_def13, { 13 } },
        { s_def14, { 14, 16, 18 } },        { s_def15, { 15, 17, 19 } },
        { s_def20, { 20 } },                { s_def21, { 21 } },
        { s_def22, { 22 } },                { s_def23, { 23 } },
        { s_def24, { 24 } },                { s_def25, { 25 } },
        { s_def26, { 26 } },                { s_def28, { 28 } },
        { s_def29, { 29, 30 } },            { s_def31, { 31 } },
        { s_def32, { 32 } },                { s_def33, { 33 } },
        { s_def34, { 34 } },                { s_def37, { 37 } },
        { s_def40, { 40 } },                { s_def41, { 41 } },
        { s_def44, { 44 } },                { s_def50, { 50, 51, 55, 56, 58 } },
        { s_def52, { 52, 53 } },            { s_def57, { 57 } },
        { s_def76, { 76 } },                { s_def83, { 83, 89, 90 } },
        { s_def84, { 84 } },                { s_def86, { 86 } },
    };
    // Several numbers can share one list: 1, 27 and 54 all point to s_def1. The numbers are not
    // checked here, so each must be below CINE_STATEMENTS.
    for (const Slot& slot : s_slots)
        for (unsigned i = 0; i < 6 && slot.statements[i]; ++i)
            s_cineStatementDefs[slot.statements[i]] = slot.def;
}

struct CineStartup {
    CineStartup() { CineStatementDefsInit(); }
};
CineStartup s_startup;

// Copies the bits rather than converting: 1.0f becomes 0x3F800000, which a reader of the slot
// turns back the same way.
uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Reads one value; 0 when it (or a string's terminator) lies beyond end.
int CineReadValue(uint32_t encoding, const uint8_t** cursor, const uint8_t* end, uint32_t* value,
                  TArray<uint16_t>* textPool) {
    const uint8_t* p = *cursor;
    // Each case compares this with its size before it reads or moves the cursor, so a value that
    // does not fit leaves the cursor at its start.
    size_t left = (size_t)(end - p);
    switch (encoding) {
    case CINE_VALUE_U8:
        if (left < 1)
            return 0;
        *value = p[0];
        *cursor = p + 1;
        return 1;
    case CINE_VALUE_U16:
        if (left < 2)
            return 0;
        *value = (uint32_t)p[0] | (uint32_t)p[1] << 8;
        *cursor = p + 2;
        return 1;
    case CINE_VALUE_U32:
    case CINE_VALUE_U32B:
        if (left < 4)
            return 0;
        // Copies the bytes as they are, which matches the little-endian stream only on a
        // little-endian machine; the 16-bit reads build their value byte by byte.
        memcpy(value, p, 4);
        *cursor = p + 4;
        return 1;
    case CINE_VALUE_STRING: {
        size_t units = 0;
        for (;; ++units) {
            // The whole string is measured before anything is added, so one without a terminator
            // leaves the pool unchanged.
            if (left < 2 * units + 2)
                return 0;
            if (!p[2 * units] && !p[2 * units + 1])
                break;
        }
        *value = textPool->Count();
        // The terminator is added too. Two letters and a zero take 6 bytes; with 10 units in the
        // pool the value is 10 and the pool then holds 13.
        for (size_t i = 0; i <= units; ++i)
            textPool->Add((uint16_t)(p[2 * i] | p[2 * i + 1] << 8));
        *cursor = p + 2 * units + 2;
        return 1;
    }
    default:
        return 0;
    }
}

// Several targets share a slot, each with its own conversion. No descriptor names two targets of
// the same slot, so no value overwrites another.
void CineStore(uint32_t targetField, uint32_t value, CineStatementRecord* record) {
    float f = (float)(int32_t)value;
    switch (targetField) {
    case 0:  record->slot[0] = value; break;
    case CINE_TARGET_OPTIONAL: record->slot[1] = value; break;
    case 1:  record->slot[2] = value; break;
    // Milliseconds to seconds: 1500 is stored as 1.5.
    case 2:  record->slot[3] = FloatBits(f / 1000.0f); break;
    case 7:  record->slot[4] = FloatBits(f); break;
    // The byte is taken as signed degrees: 246 means -10 and is stored as about -0.175 radians.
    case 11: record->slot[4] = FloatBits(CineAngleFromDegrees((float)(int8_t)value)); break;
    case 14: case 16: case 19: record->slot[4] = value; break;
    // Here 16 bits are signed: 65446 means -90 degrees, about -1.571 radians.
    case 8:  record->slot[5] = FloatBits(CineAngleFromDegrees((float)(int16_t)value)); break;
    case 12: case 13: case 17: record->slot[5] = value; break;
    case 20: record->slot[5] = FloatBits(f); break;
    case 9:  record->slot[6] = FloatBits(CineAngleFromDegrees((float)(int8_t)value)); break;
    case 15: case 18: record->slot[6] = value; break;
    case 21: record->slot[6] = FloatBits(f); break;
    case 10: record->slot[7] = value; break;
    case 22: record->slot[7] = FloatBits(f); break;
    default: break;  // no descriptor names another field
    }
}

}  // namespace

const CineStatementDef* CineGetStatementDef(unsigned statement) {
    return statement < CINE_STATEMENTS ? s_cineStatementDefs[statement] : nullptr;
}

float CineAngleFromDegrees(float degrees) {
    const float pi = 3.14159265358979f, twoPi = 2.0f * pi;
    // fmodf keeps the sign and leaves less than one full turn either way, so a single correction
    // is enough: 270 degrees give 4.712, then -1.571.
    float radians = fmodf(degrees * pi / 180.0f, twoPi);
    if (radians > pi)
        radians -= twoPi;
    else if (radians < -pi)
        radians += twoPi;
    return radians;
}

int CineStatementDecode(int withOptional, const uint8_t** cursor, const uint8_t* end, CineStatementRecord* record,
                        TArray<uint16_t>* textPool) {
    if (*cursor >= end)
        return 0;
    // Only peeks at the number. The first pair of each list reads the same byte again into slot 0,
    // and a statement without a descriptor leaves the cursor on it.
    const CineStatementDef* def = CineGetStatementDef(**cursor);
    if (!def)
        return 0;
    // Slots that the descriptor does not name therefore read as 0, not as values of an earlier
    // statement.
    memset(record, 0, sizeof(*record));
    for (; def->targetField != CINE_TARGET_END; ++def) {
        // Skipping consumes no bytes, so `withOptional` must match how the script was written or
        // every later value is read one byte off.
        if (def->targetField == CINE_TARGET_OPTIONAL && !withOptional)
            continue;
        uint32_t value;
        // On failure the record is only partly filled, and strings read earlier in the statement
        // remain in the pool.
        if (!CineReadValue(def->value, cursor, end, &value, textPool))
            return 0;
        CineStore(def->targetField, value, record);
    }
    return 1;
}
