// The difference codes of stored model files: the examples with their
// failure levels and log lines, and random tracks through our encoders.
#include "engine/model/mdlcodec.h"
#include "mdltest.h"
#include "mdlwriter.h"

#include <gtest/gtest.h>

#include <math.h>
#include <random>

namespace mdlcodec_test {

using mdlwriter::Bytes;

// One single-value decode. On success `out` is the expected word; on failure it is ignored, and
// the test instead checks that its own marker survives. `consumed` is checked in both outcomes, so
// a failed decode must still leave the cursor after the bytes it looked at.
struct WordCase {
    Bytes       bytes;
    uint16_t    previous;
    int         result;
    uint16_t    out;
    size_t      consumed;
    const char* log;  // "" for none
};

TEST(MdlCodec, SignedWordExamples) {
    // The first byte holds a continuation bit (0x80), a sign bit (0x40) and six value bits; later
    // bytes add seven bits each. So 0x85 0x01 is 5 + (1 << 6) = 69, and 100 becomes 169. The third
    // byte starts at bit 13: 7 << 13 is 0xE000 and still fits a word, while 8 << 13 is 0x10000 and
    // fails. The sum wraps at 16 bits, as 0xFFFF + 1 = 0 shows.
    const WordCase cases[] = {
        {{0x05}, 100, 1, 105, 1, ""},
        {{0x45}, 100, 1, 95, 1, ""},
        {{0x85, 0x01}, 100, 1, 169, 2, ""},
        {{0x80, 0x80, 0x07}, 100, 1, (uint16_t)(100 + 0xE000), 3, ""},
        {{0x01}, 0xFFFF, 1, 0, 1, ""},
        {{0x41}, 0, 1, 0xFFFF, 1, ""},
        {{}, 7, 0, 0, 0, "ExpandSignedDeltaVLEToWord() parse error lvl(0)"},
        {{0x80}, 7, 0, 0, 1, "ExpandSignedDeltaVLEToWord() parse error lvl(1)"},
        {{0x80, 0x80}, 7, 0, 0, 2, "ExpandSignedDeltaVLEToWord() parse error lvl(2)"},
        {{0x80, 0x80, 0x08}, 7, 0, 0, 3, "ExpandSignedDeltaVLEToWord() parse error lvl(3)"},
    };
    for (const WordCase& c : cases) {
        // A fresh capture per case keeps the lines of one case out of the comparison of the next.
        MdlLogLines log;
        // The data ends where the case's bytes end: nothing after is read.
        const uint8_t* begin = c.bytes.data();
        const uint8_t* cursor = begin;
        uint16_t out = 0xABCD;
        EXPECT_EQ(ExpandSignedDeltaVLEToWord(&cursor, begin + c.bytes.size(), &out, c.previous), c.result);
        // 0xABCD is no case's expected value, so a decode that reports success without storing
        // anything is noticed too.
        EXPECT_EQ(out, c.result ? c.out : 0xABCD) << "nothing is written on failure";
        EXPECT_EQ((size_t)(cursor - begin), c.consumed);
        std::vector<std::string> expected;
        if (*c.log)
            expected.push_back(c.log);
        EXPECT_EQ(log.Take(), expected);
    }
}

// One run of `count` values. `stored` can be shorter than `count`, since values decoded before the
// failing one stay in the output buffer.
struct DwordCase {
    Bytes                    bytes;
    uint32_t                 count;
    int                      result;
    std::vector<uint32_t>    stored;  // values written, also on failure
    std::vector<std::string> log;
};

TEST(MdlCodec, UnsignedDeltaDeltaExamples) {
    // Here bit 0x40 set means the step grows and clear means it shrinks. 0x4A 0x40 0x05 gives
    // steps 10, 10 and 10 - 5 = 5, hence 10, 20, 25. With 0x15 the step would be 10 - 21 = -11 and
    // the value 9, below the previous 20. That is refused, and the log names the new value, the
    // previous one, the old step and the change. Five bytes carry 6 + 7 + 7 + 7 + 5 = 32 bits, so
    // 0x1F is the largest fifth byte.
    const DwordCase cases[] = {
        {{0x4A, 0x40, 0x40}, 3, 1, {10, 20, 30}, {}},
        {{0x4A, 0x40, 0x05}, 3, 1, {10, 20, 25}, {}},
        {{0x4A, 0x40, 0x15},
         3,
         0,
         {10, 20},
         {"ExpandUnsignedDeltaDeltaVLEToDword() decomp error 9 20 10 21",
          "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(5)"}},
        {{}, 0, 1, {}, {}},
        {{0x4A}, 2, 0, {10}, {}},  // out of data at a value's start: no message
        {{0xC0}, 1, 0, {}, {"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(0)"}},
        {{0xC0, 0x80, 0x80, 0x80}, 1, 0, {}, {"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(3)"}},
        {{0xC0, 0x80, 0x80, 0x80, 0x20}, 1, 0, {}, {"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(4)"}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, 1, 1, {0xFFFFFFFF}, {}},
    };
    for (const DwordCase& c : cases) {
        MdlLogLines log;
        const uint8_t* begin = c.bytes.data();
        const uint8_t* cursor = begin;
        // The longest case has three values, so the fourth slot keeps its marker unless the
        // decoder writes too far.
        uint32_t out[4] = {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
        uint8_t* outCursor = (uint8_t*)out;
        EXPECT_EQ(ExpandUnsignedDeltaDeltaVLEToDword(&outCursor, &cursor, begin + c.bytes.size(), c.count), c.result);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], i < c.stored.size() ? c.stored[i] : 0xEEEEEEEE) << i;
        // The caller's output cursor is the sign of a finished run: after a failure it still
        // points at the start, although values may already lie behind it.
        EXPECT_EQ(outCursor, (uint8_t*)out + (c.result ? 4 * c.count : 0)) << "the output moves only on success";
        // With a count of zero the input must not be touched either, not even to look for a first
        // byte.
        if (!c.count) {
            EXPECT_EQ(cursor, begin);
        }
        EXPECT_EQ(log.Take(), c.log);
    }
}

// The angle between two rotations, from the distance of their quaternions
// (steadier than the arc cosine of a dot product near 1).
float AngleDegrees(const float a[4], const float b[4]) {
    // For unit quaternions half their distance is sin(angle / 4), hence the factor 4. Two
    // rotations 180 degrees apart have perpendicular quaternions: the distance is sqrt(2),
    // asin(0.7071) is 45 degrees, and 4 * 45 = 180.
    double dot = 0, diff = 0;
    for (int k = 0; k < 4; ++k)
        dot += (double)a[k] * b[k];
    for (int k = 0; k < 4; ++k) {
        // q and -q are the same rotation, so b is flipped to the side of a before subtracting;
        // otherwise equal rotations could measure 360 degrees apart.
        double d = (double)a[k] - (dot < 0 ? -(double)b[k] : (double)b[k]);
        diff += d * d;
    }
    // Rounding can push half the distance slightly above 1, where asin would give NaN; fmin
    // prevents that.
    return (float)(4 * asin(fmin(1.0, sqrt(diff) / 2)) * 180 / mdlwriter::PI);
}

TEST(MdlCodec, RotationKeysOfZeroAnglesAndTheHemisphere) {
    // Angle words 32767 and 32768 lie half a step either side of 0.
    Bytes data;
    // A rotation track stores its times first and then three angle words per key. The encoder
    // calls here must follow that order, because the decoder reads straight through.
    mdlwriter::EncodeDwordDeltaDelta(data, {0, 100});
    uint16_t first[3] = {32767, 32768, 32767};
    // The first key's angles are stored as differences from 0, later ones from the same angle of
    // the key before.
    for (uint16_t a : first)
        mdlwriter::EncodeWordDelta(data, 0, a);
    // The second key: -150 degrees about x, for which the decoder's own
    // quaternion has w < 0 -- the opposite hemisphere of the first key.
    uint16_t second[3] = {5461, 32768, 32767};
    for (int a = 0; a < 3; ++a)
        mdlwriter::EncodeWordDelta(data, first[a], second[a]);
    // The output holds both 4-byte times, then both 16-byte quaternions, so the keys start at
    // bytes 8 and 24.
    uint8_t out[2 * 4 + 2 * 16];
    uint8_t* outCursor = out;
    const uint8_t* cursor = data.data();
    ASSERT_EQ(MdlDecompExpandRotationTrack(&outCursor, &cursor, data.data() + data.size(), 2), 1);
    EXPECT_EQ(outCursor, out + sizeof out);
    EXPECT_EQ(cursor, data.data() + data.size());
    float q0[4], q1[4];
    memcpy(q0, out + 8, 16);
    memcpy(q1, out + 24, 16);
    EXPECT_NEAR(q0[0], 0, 1e-4);
    EXPECT_NEAR(q0[1], 0, 1e-4);
    EXPECT_NEAR(q0[2], 0, 1e-4);
    // Half a step is pi / 65535, about 4.8e-5 radians. It shifts x, y or z by about half of that,
    // but w only by its square, which is why w can have the tighter bound.
    EXPECT_NEAR(q0[3], 1, 1e-6);
    float raw[4];
    MdlDecompAnglesToQuat(second, raw);
    // This guards the test itself: if the raw quaternion had w > 0, no flip would be needed and
    // the checks below would prove nothing about the hemisphere.
    EXPECT_LT(raw[3], -0.25f);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(q1[k], -raw[k], 1e-6) << k;
    EXPECT_NEAR(q1[3], 0.2588f, 1e-3);
}

// Both track kinds must report failure to their caller when the data stops early, whether inside
// an angle code or inside the plain vectors.
TEST(MdlCodec, TracksFailWhereTheirDataEnds) {
    Bytes data;
    mdlwriter::EncodeDwordDeltaDelta(data, {0, 10});
    data.push_back(0x80);  // the first angle's continuation byte is missing
    uint8_t out[64];
    uint8_t* outCursor = out;
    const uint8_t* cursor = data.data();
    MdlLogLines log;
    EXPECT_EQ(MdlDecompExpandRotationTrack(&outCursor, &cursor, data.data() + data.size(), 2), 0);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"ExpandSignedDeltaVLEToWord() parse error lvl(1)"});

    // A value track whose vectors run past the bound.
    Bytes values = mdlwriter::EncodeValueTrack({0, 10}, {{1, 2, 3}, {4, 5, 6}});
    // The cursors are set back before each call, since a call may have moved them.
    outCursor = out;
    cursor = values.data();
    // The bound is one byte short, so the last float of the second vector is cut off; the same
    // bytes with the full bound succeed below.
    EXPECT_EQ(MdlDecompExpandValueTrack(&outCursor, &cursor, values.data() + values.size() - 1, 2), 0);
    outCursor = out;
    cursor = values.data();
    ASSERT_EQ(MdlDecompExpandValueTrack(&outCursor, &cursor, values.data() + values.size(), 2), 1);
    EXPECT_EQ(outCursor, out + 8 + 24);
    float v[6];
    memcpy(v, out + 8, 24);
    EXPECT_EQ(v[5], 6);
}

// Times of random tracks, from single steps to the whole 32-bit range, come
// back exactly through our encoder and the decoder.
TEST(MdlCodec, RandomTimeTracksRoundTrip) {
    // The fixed seed makes a failing track number repeatable.
    std::mt19937 random(69);
    for (int track = 0; track < 10000; ++track) {
        uint32_t count = random() % 40;
        // The spread is a power of two from 1 to 2^31. At 1 every step is 0, which covers runs of
        // equal times.
        uint32_t spread = 1u << (random() % 32);
        std::vector<uint32_t> times;
        uint32_t t = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t step = random() % spread;
            // The sum saturates instead of wrapping, because the decoder refuses a value smaller
            // than the one before.
            t = step > UINT32_MAX - t ? UINT32_MAX : t + step;
            times.push_back(t);
        }
        Bytes data;
        mdlwriter::EncodeDwordDeltaDelta(data, times);
        // The extra element gives the vector storage even when the count is 0; it is removed again
        // before the comparison.
        std::vector<uint32_t> out(count + 1, 0xDEADBEEF);
        uint8_t* outCursor = (uint8_t*)out.data();
        const uint8_t* cursor = data.data();
        ASSERT_EQ(ExpandUnsignedDeltaDeltaVLEToDword(&outCursor, &cursor, data.data() + data.size(), count), 1);
        // The decoder must stop exactly where the encoder did, or whatever follows in a stream
        // would be read from the wrong place.
        ASSERT_EQ(cursor, data.data() + data.size());
        out.pop_back();
        ASSERT_EQ(out, times) << "track " << track;
    }
}

// Random rotations come back within 0.01 degrees (three angles quantised to
// 2 pi / 65535), on one hemisphere.
TEST(MdlCodec, RandomRotationTracksWithinAHundredthOfADegree) {
    std::mt19937 random(1969);
    std::normal_distribution<float> normal;
    float worst = 0;
    for (int track = 0; track < 5000; ++track) {
        uint32_t count = 1 + random() % 6;
        std::vector<uint32_t> times;
        std::vector<std::array<float, 4>> quats;
        for (uint32_t i = 0; i < count; ++i) {
            times.push_back(i * 3333);
            std::array<float, 4> q;
            float length = 0;
            // Four normal samples scaled to length 1 spread evenly over all rotations. Tiny
            // samples are drawn again, since dividing by a length near 0 would lose precision.
            do {
                for (float& c : q)
                    c = normal(random);
                length = sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            } while (length < 1e-3f);
            for (float& c : q)
                c /= length;
            quats.push_back(q);
        }
        // The encoder is handed the decoder's own angle conversion, so both sides agree on the
        // order and sign of the angles.
        Bytes data = mdlwriter::EncodeRotationTrack(times, quats, MdlDecompAnglesToQuat);
        std::vector<uint8_t> out(count * 20);
        uint8_t* outCursor = out.data();
        const uint8_t* cursor = data.data();
        ASSERT_EQ(MdlDecompExpandRotationTrack(&outCursor, &cursor, data.data() + data.size(), count), 1);
        ASSERT_EQ(cursor, data.data() + data.size());
        float previous[4];
        for (uint32_t i = 0; i < count; ++i) {
            float q[4];
            memcpy(q, &out[count * 4 + 16 * i], 16);
            float angle = AngleDegrees(q, quats[i].data());
            worst = fmaxf(worst, angle);
            // One angle step is 360 / 65535, about 0.0055 degrees. Rounded to the nearest step,
            // three angles are off by at most 3 * 0.00275 = 0.0082 degrees together, which stays
            // below this bound.
            ASSERT_LT(angle, 0.01f) << "track " << track << " key " << i;
            // The first key must have w >= 0 and later keys a dot product >= 0 with their
            // predecessor, so that interpolation between neighbours takes the short way.
            // `previous` is first read at key 1, after key 0 has filled it.
            if (i)
                ASSERT_GE(q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3], 0);
            else
                ASSERT_GE(q[3], 0);
            memcpy(previous, q, 16);
        }
    }
    RecordProperty("worst_degrees", std::to_string(worst));
}

}  // namespace mdlcodec_test
