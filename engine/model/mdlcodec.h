// Difference codes of stored model files: the key times and key rotations of
// the skeleton are stored as variable-length byte codes of differences.
//
// Every decoder reads through a byte cursor bounded by `bound` (the first
// byte past the readable data) and never reads at or past it; a failure
// returns 0 with a log line (severity 2), consumed bytes stay consumed.
// Outputs go through an output cursor the caller has sized for the values
// asked for; stores are byte-wise, so neither cursor needs alignment.
#pragma once

#include <stdint.h>

// One value of the signed 16-bit first-order code: *out = previous plus or
// minus the coded magnitude, modulo 2^16.  Failure levels: 0 no byte, 1 and
// 2 a continuation byte missing, 3 a third byte with bits 3-7 set.
int ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* bound, uint16_t* out, uint16_t previous);

// count values of the unsigned 32-bit second-order code, a sequence that
// never decreases.  Stores each value as it is decoded; the output cursor
// moves by count values only on success.
int ExpandUnsignedDeltaDeltaVLEToDword(uint8_t** outCursor, const uint8_t** cursor, const uint8_t* bound,
                                       uint32_t count);

// A value track: count coded times, then count x 12 bytes of vectors, which
// are copied.  Output: count 32-bit times, then the vectors.
int MdlDecompExpandValueTrack(uint8_t** outCursor, const uint8_t** cursor, const uint8_t* bound, uint32_t count);
// A rotation track: count coded times, then three coded angles a key (x, y,
// z, each against the previous key's angle).  Output: count 32-bit times,
// then count unit quaternions (x, y, z, w) on one hemisphere.
int MdlDecompExpandRotationTrack(uint8_t** outCursor, const uint8_t** cursor, const uint8_t* bound, uint32_t count);

// The quaternion of three coded angles (u x 2pi/65535 - pi each), rotating by
// x, then y, then z as row-major matrices multiplied on the right.
void MdlDecompAnglesToQuat(const uint16_t angles[3], float quat[4]);
