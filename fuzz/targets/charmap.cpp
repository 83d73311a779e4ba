// The character client's exploration stream: the map's dimensions and its
// coded bitmap in pieces, as server messages 138 and 137 bring them.  Input:
//   byte 0: bit 7 clear: the width is 32 * (1 + (byte & 15)) and byte 1 + 1
//     the height; the byte count is the rest of the input's;
//   bit 7 set: width, height and byte count are the next 12 bytes as they
//     come (little-endian u32s), for the checks on the server's sizes;
//   then a byte of piece size (1 to 64 words), then the coded bytes.
// After the pieces, a decoded map has exactly width / 32 * height words, and
// coding it again with the tests' encoder gives the same map back; the cells
// around a few positions are then explored.
#include "base/rtl/prop.h"
#include "tests/game/harness/charmapcode.h"
#include "vx/char/cli/chclictx.h"

#include <string.h>

namespace {

uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

std::vector<uint32_t> Bits() {
    const TArray<uint32_t>& bits = CharCliMapGetBits();
    return std::vector<uint32_t>(bits.begin(), bits.end());
}

// Delivers the coded bytes in pieces of `pieceWords` words.
void SendData(const uint8_t* data, size_t size, unsigned pieceWords) {
    for (size_t at = 0; at < size; at += pieceWords * 4) {
        uint32_t words[64] = {};
        size_t bytes = size - at < pieceWords * 4 ? size - at : pieceWords * 4;
        memcpy(words, data + at, bytes);
        CharCliMapInitData((unsigned)((bytes + 3) / 4), words);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 18)
        return 0;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);

    uint32_t width, height, bytes;
    size_t at;
    if (data[0] & 0x80) {
        if (size < 14)
            goto done;
        width = ReadU32(data + 1);
        height = ReadU32(data + 5);
        bytes = ReadU32(data + 9);
        at = 13;
    } else {
        width = 32 * (1 + (data[0] & 15));
        height = 1 + data[1];
        at = 2;
        bytes = 0;
    }
    {
        if (at >= size)
            goto done;
        unsigned pieceWords = 1 + data[at++] % 64;
        const uint8_t* coded = data + at;
        size_t codedSize = size - at;
        if (!(data[0] & 0x80))
            bytes = (uint32_t)codedSize;
        CharCliMapInitBegin(width, height, bytes);
        SendData(coded, codedSize < bytes ? codedSize : bytes, pieceWords);
        // Extra words after the end, or a second stream without a begin.
        SendData(coded, codedSize > 8 ? 8 : codedSize, 1);

        CharMapDims dims = CharCliMapGetDims();
        std::vector<uint32_t> bits = Bits();
        if (!bits.empty()) {
            ASSERT_TEXT(dims.x && !(dims.x % 32) && dims.x <= CHAR_MAP_DIM_MAX && dims.y <= CHAR_MAP_DIM_MAX,
                        "dimensions checked");
            ASSERT_TEXT(bits.size() == (size_t)dims.x / 32 * dims.y, "one bit per cell");
            // The decoded map coded again decodes to itself.
            std::vector<uint8_t> cells((size_t)dims.x * dims.y);
            for (size_t i = 0; i < cells.size(); ++i)
                cells[i] = bits[i / 32] >> (i % 32) & 1;
            std::vector<uint8_t> again = charmap::Encode(cells, dims.x, dims.y);
            CharCliMapInitBegin(dims.x, dims.y, (uint32_t)again.size());
            std::vector<uint32_t> words = charmap::Words(again);
            for (size_t w = 0; w < words.size(); w += 64)
                CharCliMapInitData((unsigned)(words.size() - w < 64 ? words.size() - w : 64), words.data() + w);
            ASSERT_TEXT(Bits() == charmap::Bits(cells, dims.x, dims.y), "decoded map codes back to itself");
            for (size_t i = 0; i + 1 < codedSize && i < 16; i += 2)
                CharCliMapExplore(coded[i] * dims.x / 255, coded[i + 1] * dims.y / 255 + (i == 0 ? dims.y : 0));
        }
        CharCliContextReset();
    }
done:
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
