// Packed records written by BitWriter, with their field widths in front.
#include "base/compress/bitio.h"
#include "fuzz/seed/seed.h"

// Writes a field count, one width byte for each field, then the values packed to those widths. The
// writer appends to the same array, so the header must be complete before the first write, and the
// flush must come before the save or the last bits could be missing.
static void Seed(const char* dir, const char* name, const unsigned* widths, const uint32_t* values, unsigned count) {
    TArray<uint8_t> seed;
    seed.Add((uint8_t)count);
    for (unsigned i = 0; i < count; ++i)
        seed.Add((uint8_t)widths[i]);
    BitWriter writer;
    BitWriterInit(&writer, &seed);
    for (unsigned i = 0; i < count; ++i)
        BitWriterWrite(&writer, widths[i], values[i]);
    BitWriterFlush(&writer);
    SeedWrite(dir, name, seed.Ptr(), seed.Count());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    // The widths add up to 64 bits and include an empty field; 31 fills its 5 bits completely.
    static const unsigned s_record[] = {1, 3, 7, 16, 32, 0, 5};
    static const uint32_t s_values[] = {1, 5, 100, 6112, 0xDEADBEEF, 0, 31};
    Seed(dir, "record", s_record, s_values, 7);
    static const unsigned s_bytes[] = {8, 8, 8, 8};
    static const uint32_t s_text[] = {'f', 'u', 'z', 'z'};
    Seed(dir, "bytes", s_bytes, s_text, 4);
    return 0;
}
