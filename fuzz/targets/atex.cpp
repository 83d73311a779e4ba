// ATEX and ATTX texture files from arbitrary bytes, copied into a buffer of
// exactly their size.  A file the header check accepts is laid out as the
// loader does (the full chain of its format) and decoded; the decoded levels
// are written again and the new file must pass the check with the same
// format, dims and level count; decoded again from the second level on, the
// levels must be the same.  Small files are also rebuilt with their full
// chain, which must load again as a file of that chain.
#include "engine/gr/img/imgatex.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgmem.h"

#include <stdint.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    uint8_t* copy = (uint8_t*)MEM_ALLOC(size ? size : 1, 0);
    memcpy(copy, data, size);
    GrFormat format;
    Coord2u dims;
    uint32_t levels;
    if (ImgAtexCheckHeader(copy, (uint32_t)size, &format, &dims, &levels)) {
        // Large dims with little data are legal; keep the fuzzer's memory small.
        uint8_t** bits = (uint64_t)dims.x * dims.y <= (1u << 22) ? ImgMemAlloc(format, dims, 0, nullptr) : nullptr;
        if (bits) {
            for (uint32_t l = 0; l < levels; ++l)
                memset(bits[l], 0, ImgCalcFormatLevelSize(format, dims, l));
            ImgAtexDecode(copy, (uint32_t)size, format, dims, levels, bits, nullptr);
            // Decoded from the second level on: the same levels.
            const Coord2u half = {dims.x > 1 ? dims.x >> 1 : 1, dims.y > 1 ? dims.y >> 1 : 1};
            uint8_t**     tail = levels > 1 ? ImgMemAlloc(format, half, levels - 1, nullptr) : nullptr;
            if (tail) {
                for (uint32_t l = 0; l + 1 < levels; ++l)
                    memset(tail[l], 0, ImgCalcFormatLevelSize(format, half, l));
                ImgAtexDecodeFrom(copy, (uint32_t)size, format, dims, levels, 1, tail);
                for (uint32_t l = 1; l < levels; ++l)
                    ASSERT(!memcmp(tail[l - 1], bits[l], ImgCalcFormatLevelSize(format, dims, l)));
                MemFree(tail);
            }
            if (levels) {
                TArray<uint8_t> out;
                uint32_t magic;
                memcpy(&magic, copy, 4);
                ASSERT(ImgAtexEncode(bits, format, dims, levels, magic, &out));
                GrFormat f2;
                Coord2u d2;
                uint32_t l2;
                ASSERT(ImgAtexCheckHeader(out.Ptr(), out.Count(), &f2, &d2, &l2));
                ASSERT(f2 == format && d2.x == dims.x && d2.y == dims.y && l2 == levels);
            }
            MemFree(bits);
        }
        if ((uint64_t)dims.x * dims.y <= 4096) {
            TArray<uint8_t> full;
            ASSERT(ImgAtexBloat((uint32_t)size, copy, &full, nullptr));
            GrFormat f3;
            Coord2u d3;
            uint32_t l3;
            ASSERT(ImgAtexCheckHeader(full.Ptr(), full.Count(), &f3, &d3, &l3));
            ASSERT(f3 == format && d3.x == dims.x && d3.y == dims.y && l3 >= levels);
        }
    }
    MemFree(copy);
    return 0;
}
