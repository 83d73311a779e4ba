/*
 * Unpacks animation key tracks from byte codes into flat arrays. A track is decoded in two stages
 * that share the same cursors: the key times come first, through the second-order decoder, and the
 * values after them are either copied (vectors) or decoded angle by angle and turned into
 * quaternions. The stages must run in that order, because the time decoder leaves the input cursor
 * on the first value byte and the output cursor just behind the times. The track functions pass a
 * decoder's failure on at once.
 */
#include "engine/model/mdlcodec.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"

#include <math.h>
#include <string.h>

namespace {

void Store32(uint8_t* at, uint32_t value) { memcpy(at, &value, 4); }

int WordFailure(int level) {
    LogMsg(LOG_WARNING, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
    return 0;
}

// Levels 0 to 3 mean that a continuation byte is missing, 4 that the fifth byte has bits above its
// lower five, 5 that a value fell below the one before.
int DwordFailure(int level) {
    LogMsg(LOG_WARNING, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
    return 0;
}

}  // namespace

int ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* bound, uint16_t* out, uint16_t previous) {
    const uint8_t* p = *cursor;
    if (p >= bound)
        return WordFailure(0);
    // Bits 0 to 5 start the magnitude, bit 6 subtracts and bit 7 announces another byte. With
    // previous 100, the hex bytes C5 02 give 5 + (2 << 6) = 133 and the result -33, stored as
    // 65503.
    uint8_t first = *p++;
    uint32_t magnitude = first & 0x3F;
    if (first & 0x80) {
        if (p >= bound) {
            *cursor = p;
            return WordFailure(1);
        }
        uint8_t second = *p++;
        magnitude |= (uint32_t)(second & 0x7F) << 6;
        if (second & 0x80) {
            if (p >= bound) {
                *cursor = p;
                return WordFailure(2);
            }
            uint8_t third = *p++;
            *cursor = p;
            // 6 and 7 bits are already placed, so only three are left of the 16.
            if (third & 0xF8)
                return WordFailure(3);
            magnitude |= (uint32_t)third << 13;
        }
    }
    *cursor = p;
    *out = (uint16_t)((first & 0x40) ? previous - magnitude : previous + magnitude);
    return 1;
}

int ExpandUnsignedDeltaDeltaVLEToDword(uint8_t** outCursor, const uint8_t** cursor, const uint8_t* bound,
                                       uint32_t count) {
    const uint8_t* p = *cursor;
    uint8_t* out = *outCursor;
    uint32_t last1 = 0, last2 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (p >= bound) {
            *cursor = p;
            return 0;
        }
        uint8_t first = *p++;
        uint32_t difference = first & 0x3F;
        uint8_t byte = first;
        static const unsigned s_shift[4] = {6, 13, 20, 27};
        for (unsigned k = 0; k < 4 && (byte & 0x80); ++k) {
            if (p >= bound) {
                *cursor = p;
                return DwordFailure((int)k);
            }
            byte = *p++;
            if (k == 3) {
                // After 6 + 3 x 7 = 27 bits only five are left of the 32, so the fifth byte may
                // use no more.
                if (byte & 0xE0) {
                    *cursor = p;
                    return DwordFailure(4);
                }
                difference |= (uint32_t)byte << 27;
                break;
            }
            difference |= (uint32_t)(byte & 0x7F) << s_shift[k];
        }
        ASSERT_TEXT(last1 >= last2, "last1>=last2");
        uint32_t predicted = last1 + (last1 - last2);
        // Bit 6 adds here, the reverse of the 16-bit code. After the values 70 and 100 the
        // prediction is 130; a hex byte 42 then gives 132 and a byte 02 gives 128.
        uint32_t value = (first & 0x40) ? predicted + difference : predicted - difference;
        // Refusing a decrease keeps last1 >= last2 for the next round, so its step never goes
        // negative.
        if (value < last1) {
            LogMsg(LOG_WARNING, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", value, last1, last2,
                   difference);
            *cursor = p;
            return DwordFailure(5);
        }
        Store32(out + 4 * (size_t)i, value);
        last2 = last1;
        last1 = value;
    }
    *cursor = p;
    *outCursor = out + 4 * (size_t)count;
    return 1;
}

int MdlDecompExpandValueTrack(uint8_t** outCursor, const uint8_t** cursor, const uint8_t* bound, uint32_t count) {
    if (!ExpandUnsignedDeltaDeltaVLEToDword(outCursor, cursor, bound, count))
        return 0;
    size_t bytes = (size_t)count * 12;
    if ((size_t)(bound - *cursor) < bytes)
        return 0;
    memcpy(*outCursor, *cursor, bytes);
    *cursor += bytes;
    *outCursor += bytes;
    return 1;
}

void MdlDecompAnglesToQuat(const uint16_t angles[3], float quat[4]) {
    float c[3], s[3];
    for (int i = 0; i < 3; ++i) {
        float a = (float)angles[i] * 9.5875264e-05f - 3.1415927f;
        c[i] = cosf(a);
        s[i] = sinf(a);
    }
    const float mx[3][3] = {{1, 0, 0}, {0, c[0], s[0]}, {0, -s[0], c[0]}};
    const float my[3][3] = {{c[1], 0, -s[1]}, {0, 1, 0}, {s[1], 0, c[1]}};
    const float mz[3][3] = {{c[2], s[2], 0}, {-s[2], c[2], 0}, {0, 0, 1}};
    float mxy[3][3], m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            mxy[r][k] = mx[r][0] * my[0][k] + mx[r][1] * my[1][k] + mx[r][2] * my[2][k];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            m[r][k] = mxy[r][0] * mz[0][k] + mxy[r][1] * mz[1][k] + mxy[r][2] * mz[2][k];

    float x, y, z, w;
    float trace = m[0][0] + m[1][1] + m[2][2];
    // Here r is 2w and above 1, so the division needs no guard. The identity has trace 3, which
    // gives r = 2, w = 1 and x, y, z = 0. The other branches start from the largest diagonal
    // element instead, which keeps r away from zero.
    if (trace > 0) {
        float r = sqrtf(trace + 1);
        float k = 0.5f / r;
        w = r / 2;
        x = k * (m[1][2] - m[2][1]);
        y = k * (m[2][0] - m[0][2]);
        z = k * (m[0][1] - m[1][0]);
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        float r = sqrtf(m[0][0] - (m[1][1] + m[2][2]) + 1);
        float k = r != 0 ? 0.5f / r : 0;
        x = r / 2;
        w = k * (m[1][2] - m[2][1]);
        y = k * (m[0][1] + m[1][0]);
        z = k * (m[2][0] + m[0][2]);
    } else if (m[1][1] > m[2][2]) {
        float r = sqrtf(m[1][1] - (m[0][0] + m[2][2]) + 1);
        float k = r != 0 ? 0.5f / r : 0;
        y = r / 2;
        w = k * (m[2][0] - m[0][2]);
        z = k * (m[2][1] + m[1][2]);
        x = k * (m[0][1] + m[1][0]);
    } else {
        float r = sqrtf(m[2][2] - (m[0][0] + m[1][1]) + 1);
        float k = r != 0 ? 0.5f / r : 0;
        z = r / 2;
        w = k * (m[0][1] - m[1][0]);
        x = k * (m[2][0] + m[0][2]);
        y = k * (m[2][1] + m[1][2]);
    }
    quat[0] = x;
    quat[1] = y;
    quat[2] = z;
    quat[3] = w;
    // Rotation matrices give unit quaternions whatever the angles.
    float magSq = x * x + y * y + z * z + w * w;
    ASSERT_TEXT(fabsf(1.0f - magSq) <= 0.1f, "fabs(1.0f-magSq) <= 0.1f");
}

int MdlDecompExpandRotationTrack(uint8_t** outCursor, const uint8_t** cursor, const uint8_t* bound, uint32_t count) {
    if (!ExpandUnsignedDeltaDeltaVLEToDword(outCursor, cursor, bound, count))
        return 0;
    uint8_t* out = *outCursor;
    uint16_t angles[3] = {0, 0, 0};
    float previous[4] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < count; ++i) {
        for (int a = 0; a < 3; ++a)
            if (!ExpandSignedDeltaVLEToWord(cursor, bound, &angles[a], angles[a]))
                return 0;
        float q[4];
        MdlDecompAnglesToQuat(angles, q);
        // q and -q are the same rotation. The first key takes the sign with w >= 0, later keys the
        // sign nearer to the key before, so neighbours do not jump to the opposite side.
        bool flip = i == 0 ? q[3] < 0
                           : q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] < 0;
        if (flip)
            for (float& v : q)
                v = -v;
        memcpy(out + 16 * (size_t)i, q, 16);
        memcpy(previous, q, 16);
    }
    *outCursor = out + 16 * (size_t)count;
    return 1;
}
