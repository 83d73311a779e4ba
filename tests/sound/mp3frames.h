// Layer III frames made bit by bit for the decoder's tests: a header, side
// information with chosen fields, and main data.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

namespace mp3frames {

// Appends fields with the highest bit first and no alignment between them, as the frame header and
// side information need. Put(0x7FF, 11) gives the bytes FF E0, and the next field starts at the
// sixth bit of the second byte.
struct BitWriter {
    std::vector<uint8_t> bytes;
    unsigned bits = 0;
    void Put(uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= (uint8_t)(0x80 >> (bits % 8));
            ++bits;
        }
    }
};

// The order matters: FrameRate uses the value as a row number.
enum Version { MPEG1, MPEG2, MPEG25 };

// The defaults make a silent 128 kbit/s stereo frame at 44100 Hz. Values go into the bit fields
// unchecked, so a test can also make headers that a decoder must refuse.
struct FrameParams {
    Version  version = MPEG1;
    unsigned layer = 1;          // the field: 1 is layer III
    unsigned bitrateIndex = 9;
    unsigned rateIndex = 0;
    unsigned mode = 0;           // 3 mono
    // How many bytes before this frame its main data starts, in the data of earlier frames.
    unsigned mainDataBegin = 0;
    bool     crc = false;
    // One granule field set on every granule and channel (0: silence).
    unsigned part23Length = 0;
    unsigned bigValues = 0;
    unsigned globalGain = 0;
    unsigned tableSelect0 = 0;
    unsigned region0Count = 0;
    // Chooses the side information layout: blockType and mixed are written only when it is set,
    // region0Count only when it is not.
    bool     windowSwitching = false;
    unsigned blockType = 0;
    bool     mixed = false;
    std::vector<uint8_t> mainData;  // padded with zeros to the frame's room
};

inline unsigned FrameBitrate(const FrameParams& f) {
    static const unsigned m1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const unsigned m2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // Index 15 wraps to 0 and gives a rate of 0, which makes MakeFrame add no padding.
    return 1000 * (f.version == MPEG1 ? m1 : m2)[f.bitrateIndex % 15];
}
inline unsigned FrameRate(const FrameParams& f) {
    static const unsigned r[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    // The reserved index 3 wraps to 0, which keeps the read inside the table and the divisor in
    // MakeFrame above zero.
    return r[f.version][f.rateIndex % 3];
}

inline std::string MakeFrame(const FrameParams& f) {
    BitWriter w;
    w.Put(0x7FF, 11);
    // Two version bits: 11 for MPEG1, 10 for MPEG2, 00 for MPEG25.
    w.Put(f.version == MPEG25 ? 0 : 1, 1);
    w.Put(f.version == MPEG1 ? 1 : 0, 1);
    w.Put(f.layer, 2);
    // The bit is inverted: 0 announces a checksum after the header.
    w.Put(f.crc ? 0 : 1, 1);
    w.Put(f.bitrateIndex, 4);
    w.Put(f.rateIndex, 2);
    w.Put(0, 2);  // padding, private
    w.Put(f.mode, 2);
    w.Put(0, 6);  // mode extension, copyright, original, emphasis
    if (f.crc)
        w.Put(0xBEEF, 16);
    const unsigned channels = f.mode == 3 ? 1 : 2;
    const bool m1 = f.version == MPEG1;
    w.Put(f.mainDataBegin, m1 ? 9 : 8);
    // Filler bits that make the side information end on a byte. MPEG1 stereo: 9 + 3 + 8 + 4 * 59 =
    // 256 bits, 32 bytes.
    w.Put(0, m1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
    if (m1)
        w.Put(0, 4 * channels);
    for (unsigned gr = 0; gr < (m1 ? 2u : 1u); ++gr) {
        for (unsigned ch = 0; ch < channels; ++ch) {
            w.Put(f.part23Length, 12);
            w.Put(f.bigValues, 9);
            w.Put(f.globalGain, 8);
            w.Put(0, m1 ? 4 : 9);
            w.Put(f.windowSwitching ? 1 : 0, 1);
            // Both layouts take 22 bits, so the fields after them keep their place.
            if (f.windowSwitching) {
                w.Put(f.blockType, 2);
                w.Put(f.mixed ? 1 : 0, 1);
                w.Put(f.tableSelect0, 5);
                w.Put(0, 5 + 9);  // second table, subblock gains
            } else {
                w.Put(f.tableSelect0, 5);
                w.Put(0, 10);
                w.Put(f.region0Count, 4);
                w.Put(0, 3);
            }
            w.Put(0, m1 ? 3 : 2);
        }
    }
    std::string frame(w.bytes.begin(), w.bytes.end());
    // Whole frame length in bytes, rounded down as the padding bit is 0: 128000 * 144 / 44100 =
    // 417. Less 4 header and 32 side bytes, 381 are left for main data, and the resize cuts or
    // pads to that.
    const unsigned length = FrameBitrate(f) * (m1 ? 144 : 72) / FrameRate(f);
    std::string main(f.mainData.begin(), f.mainData.end());
    if (length > frame.size())
        main.resize(length - frame.size(), '\0');
    return frame + main;
}

}  // namespace mp3frames
