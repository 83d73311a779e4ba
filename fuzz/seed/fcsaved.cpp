// Saved downloads as a task writes them (raw and compressed payloads, padded
// and not) and pairs of dependency tables, one dropping base ids.
#include "base/rtl/array.h"
#include "fuzz/seed/seed.h"
#include "net/file/fcsaved.h"

#include <string.h>

namespace {

// Builds fuzz inputs whose first byte selects the form: 0 for a saved stream, 1 for a pair of
// tables. Saved has FcSavedWrite lay out a patterned payload behind that byte; Tables packs two
// word lists, low byte first, behind a byte giving their split.
void Saved(const char* dir, const char* name, uint32_t crc, uint32_t output, uint32_t compressed) {
    // A compressed size of 0 means a raw payload, which is then output bytes long.
    FcSavedHeader h = {crc, output, compressed, compressed ? compressed : output};
    TArray<uint8_t> payload, out;
    for (uint32_t i = 0; i < h.payloadBytes; ++i)
        payload.Add((uint8_t)(i * 7));
    out.Add(0);  // the saved-stream selector
    out.SetCount(1 + FcSavedBytes(h.payloadBytes));
    FcSavedWrite(out.Ptr() + 1, h, payload.Ptr());
    SeedWrite(dir, name, out.Ptr(), out.Count());
}

void Tables(const char* dir, const char* name, std::initializer_list<uint32_t> before,
            std::initializer_list<uint32_t> after) {
    TArray<uint8_t> out;
    out.Add(1);
    uint32_t total = (uint32_t)(before.size() + after.size()) * 4;
    // The first table's share in 255ths, rounded up so that scaling back truncates to its size: 40
    // of 56 bytes gives 183, and 56 * 183 / 255 is 40. The lists must not both be empty.
    out.Add((uint8_t)((before.size() * 4 * 255 + total - 1) / total));  // tables below 255 bytes split exactly
    for (auto list : {before, after})
        for (uint32_t w : list)
            for (int i = 0; i < 4; ++i)
                out.Add((uint8_t)(w >> (8 * i)));
    SeedWrite(dir, name, out.Ptr(), out.Count());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Saved(dir, "raw", 0x12345678, 64, 0);
    Saved(dir, "compressed-padded", 0xCAFEF00D, 5000, 1203);
    Saved(dir, "stored-as-received", 0x0BADBEEF, 300, 300);
    Tables(dir, "drops-one", {0, 0x34001, 0x35000, 0, 0x36001, 0x36000, 0, 0x1001, 0x1000, 0},
           {0, 0x34002, 0x35000, 0});
    Tables(dir, "keeps-all", {0, 11, 9001, 9002, 0, 12, 9002, 0}, {0, 21, 9001, 9002, 0, 22, 9002, 0});
    return 0;
}
