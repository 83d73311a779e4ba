// Bit streams from arbitrary bytes.  The first byte gives the number of
// fields (at most 64), the next bytes their widths (0 to 32, taken modulo
// 33), the rest is the stream.  Every field must equal the stream's bits
// read one at a time (zeros past the end, which sets the end flag), and the
// writer must pack the same fields back into the same bytes.
#include "base/compress/bitio.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <string.h>

constexpr unsigned FUZZ_MAX_FIELDS = 64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (1 << 16))
        return 0;
    unsigned fields = data[0] % (FUZZ_MAX_FIELDS + 1);
    if (size < 1 + (size_t)fields)
        return 0;
    unsigned widths[FUZZ_MAX_FIELDS];
    for (unsigned i = 0; i < fields; ++i)
        widths[i] = data[1 + i] % 33;
    const uint8_t* stream = data + 1 + fields;
    unsigned bytes = (unsigned)(size - 1 - fields);
    uint64_t streamBits = 8ull * bytes;

    // The stream in its own exactly sized block, so a read past it is an overrun.
    TArray<uint8_t> copy;
    copy.SetAlloc(bytes, 0);
    copy.AddRange(stream, bytes);
    BitReader reader;
    BitReaderInit(&reader, copy);
    TArray<uint8_t> packed;
    BitWriter writer;
    BitWriterInit(&writer, &packed);
    uint64_t bit = 0;
    for (unsigned i = 0; i < fields; ++i) {
        uint32_t expected = 0;
        for (unsigned b = 0; b < widths[i]; ++b, ++bit)
            if (bit < streamBits && (stream[bit / 8] >> (bit % 8)) & 1)
                expected |= 1u << b;
        uint32_t value = BitReaderRead(&reader, widths[i]);
        ASSERT_TEXT(value == expected, "a field holds the stream's bits");
        ASSERT_TEXT(!reader.m_endFlag == (bit <= streamBits), "the end flag tells a read past the end");
        ASSERT_TEXT(BitReaderBytesRead(&reader) <= bytes, "never more bytes read than given");
        BitWriterWrite(&writer, widths[i], value);
    }
    BitWriterFlush(&writer);
    ASSERT_TEXT(BitReaderIsEnd(&reader) == (bit >= streamBits), "at the end exactly when every bit is taken");

    // Packed again, the fields give the stream's bytes (the last one cut to its bits).
    uint64_t kept = bit < streamBits ? bit : streamBits;
    unsigned whole = (unsigned)(kept / 8), rest = (unsigned)(kept % 8);
    ASSERT_TEXT(packed.Count() == (bit + 7) / 8, "the writer packs every bit");
    ASSERT_TEXT(!whole || !memcmp(packed.Ptr(), stream, whole), "packed bytes equal the stream");
    if (rest)
        ASSERT_TEXT(packed[whole] == (stream[whole] & ((1u << rest) - 1)), "the last byte cut to its bits");
    return 0;
}
