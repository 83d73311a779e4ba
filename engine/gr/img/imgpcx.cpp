/*
 * Recognises, decodes and encodes PCX images, and DCX containers whose pages are complete PCX
 * files holding successive mip levels. Both readers validate the bytes again before decoding. The
 * DCX functions find or lay out pages through an offset table and hand each page to the PCX
 * functions as a file of its own, page i being level i. Pixels in memory are packed rows with
 * interleaved channels, blue first, while the file keeps each scanline as separate planes, red
 * first.
 */
#include "engine/gr/img/imgpcx.h"

#include "engine/gr/img/imgfilelocal.h"

// Scanlines are decoded to exactly their width: a run longer than what is
// left of the scanline stops at its end, and coded bytes past the data read
// as 0.  A DCX gives at most the levels of its first page's full chain.

namespace {

enum : uint32_t {
    PCX_HEADER       = 128,
    PCX_MANUFACTURER = 10,
    PCX_TAIL         = 769,
    SIGNATURE2       = 12,
    PCX_PALETTED     = 1,
    PCX_GREY         = 2,
    PCX_MAX_DIM      = 0xFFFF,
    DCX_MAGIC        = 0x3ADE68B1,
};

}  // namespace

bool ImgPcxCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels) {
    if (!data || bytes < PCX_HEADER)
        return false;
    if (data[0] != PCX_MANUFACTURER || data[1] < 5 || data[2] != 1 || data[3] != 8 || data[64] != 0)
        return false;
    uint32_t xMin = ImgGet16(data + 4), yMin = ImgGet16(data + 6), xMax = ImgGet16(data + 8),
             yMax = ImgGet16(data + 10);
    uint32_t planes = data[65], paletteInfo = ImgGet16(data + 68);
    if (xMin > xMax || yMin > yMax || (planes != 1 && planes != 3))
        return false;
    Coord2u d = { xMax - xMin + 1, yMax - yMin + 1 };
    // The stored bytes per line must equal the width, because the reader skips no padding: a
    // 5-pixel image stored with 6 bytes per line is refused.
    if (ImgGet16(data + 66) != d.x || (paletteInfo != PCX_PALETTED && paletteInfo != PCX_GREY))
        return false;
    const bool paletted = planes == 1 && paletteInfo == PCX_PALETTED;
    if (paletted && (bytes < PCX_HEADER + PCX_TAIL || data[bytes - PCX_TAIL] != SIGNATURE2))
        return false;
    // Every plane of every scanline takes at least one coded byte, so this rejects files too short
    // for their height: 64 rows of RGB need 128 + 192 = 320 bytes.
    if ((uint64_t)PCX_HEADER + (uint64_t)planes * d.y + (paletted ? (uint32_t)PCX_TAIL : 0u) > bytes)
        return false;
    *format = planes == 3 ? GR_FORMAT_RGB888 : paletted ? GR_FORMAT_P8 : GR_FORMAT_L8;
    *dims = d;
    *levels = 1;
    return true;
}

void ImgPcxRead(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                uint8_t* const* levelArray, uint32_t* palette) {
    ASSERT(levels == 1);
    GrFormat f;
    Coord2u d;
    uint32_t n;
    if (!ImgPcxCheck(data, bytes, &f, &d, &n) || f != format || d.x != dims.x || d.y != dims.y) {
        ASSERT_TEXT(false, "ImgPcxCheck(data, bytes)");
        return;
    }
    const uint32_t planes = data[65];
    const bool paletted = format == GR_FORMAT_P8;
    const uint8_t* source = data + PCX_HEADER;
    // Stops before the palette tail, so a truncated image reads zeros rather than palette bytes as
    // pixels.
    const uint8_t* end = data + bytes - (paletted ? (uint32_t)PCX_TAIL : 0u);
    auto next = [&]() -> uint8_t { return source < end ? *source++ : 0; };
    uint8_t* level = levelArray[0];
    for (uint32_t y = 0; y < dims.y; ++y) {
        uint8_t* row = level + (size_t)y * dims.x * planes;
        for (uint32_t j = 0; j < planes; ++j) {
            // Plane 0 lands in byte 2 of an RGB pixel and plane 2 in byte 0; a single plane gets
            // offset 0.
            uint8_t* dest = row + (planes - 1 - j);
            uint32_t run = 0;
            uint8_t value = 0;
            for (uint32_t x = 0; x < dims.x; ++x, dest += planes) {
                // A loop and not a single test, because the code 0xC0 has a count of 0: it
                // consumes its value byte and yields no pixel. Past the end next() gives 0, a
                // literal, so the loop ends.
                while (!run) {
                    uint8_t b = next();
                    if (b < 0xC0) {
                        value = b;
                        run = 1;
                    } else {
                        // The low six bits are the count: 0xC5 0x20 stands for five pixels of
                        // 0x20.
                        run = b & 0x3F;
                        value = next();
                    }
                }
                *dest = value;
                --run;
            }
        }
    }
    if (paletted) {
        ASSERT(data[bytes - PCX_TAIL] == SIGNATURE2);
        if (palette) {
            const uint8_t* entry = data + bytes - PCX_TAIL + 1;
            for (uint32_t i = 0; i < 256; ++i, entry += 3)
                palette[i] = 0xFF000000 | (uint32_t)entry[0] << 16 | (uint32_t)entry[1] << 8 | entry[2];
        }
    }
}

bool ImgPcxWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgFileBytes* out) {
    if (levels != 1 || !ImgFileDimsFit(dims, PCX_MAX_DIM))
        return false;
    if (format != GR_FORMAT_RGB888 && format != GR_FORMAT_L8 && format != GR_FORMAT_P8)
        return false;
    const uint32_t planes = format == GR_FORMAT_RGB888 ? 3 : 1;
    // Worst case, two bytes a pixel, when no neighbours match and each value needs a count byte: a
    // 100 x 50 RGB image reserves 128 + 30000. SetCount trims the excess at the end.
    const uint64_t maxBytes = PCX_HEADER + (uint64_t)dims.x * dims.y * planes * 2 + (planes == 1 ? (uint32_t)PCX_TAIL : 0u);
    if (!ImgFileSize(out, maxBytes))
        return false;
    uint8_t* file = out->Ptr();
    file[0] = PCX_MANUFACTURER;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    // Maximum coordinates are inclusive, hence the minus 1. xMin, yMin and byte 64 are not written
    // here and have to be 0 in the buffer already, since ImgPcxCheck reads them.
    ImgPut16(file + 8, dims.x - 1);
    ImgPut16(file + 10, dims.y - 1);
    ImgPut16(file + 12, 72);
    ImgPut16(file + 14, 72);
    file[65] = (uint8_t)planes;
    ImgPut16(file + 66, dims.x);
    ImgPut16(file + 68, format == GR_FORMAT_L8 ? PCX_GREY : PCX_PALETTED);
    uint8_t* dest = file + PCX_HEADER;
    const uint8_t* level = levelArray[0];
    for (uint32_t y = 0; y < dims.y; ++y) {
        const uint8_t* row = level + (size_t)y * dims.x * planes;
        for (uint32_t j = 0; j < planes; ++j) {
            const uint8_t* source = row + (planes - 1 - j);
            uint32_t x = 0;
            while (x < dims.x) {
                uint8_t value = source[(size_t)x * planes];
                uint32_t count = 1;
                // 63 is the largest count six bits hold. Ending at the width keeps a run inside
                // its scanline, as the reader starts each one with no run pending.
                while (count < 63 && x + count < dims.x && source[(size_t)(x + count) * planes] == value)
                    ++count;
                // A lone value below 0xC0 is stored as itself. From 0xC0 up it would read as a
                // count, so a single 0xF0 becomes 0xC1 0xF0; four 0x10 become 0xC4 0x10.
                if (count > 1 || value >= 0xC0)
                    *dest++ = (uint8_t)(0xC0 | count);
                *dest++ = value;
                x += count;
            }
        }
    }
    if (planes == 1) {
        *dest++ = SIGNATURE2;
        for (uint32_t i = 0; i < 256; ++i) {
            // Grey images get a ramp, entry 0x80 being 0x808080; a paletted image without a
            // palette gets black. Alpha is dropped.
            uint32_t c = format == GR_FORMAT_L8 ? i * 0x010101u : palette ? palette[i] : 0;
            *dest++ = (uint8_t)(c >> 16);
            *dest++ = (uint8_t)(c >> 8);
            *dest++ = (uint8_t)c;
        }
        memcpy(file + 16, dest - 48, 48);
    }
    out->SetCount((unsigned)(dest - file));
    return true;
}

// The pages of a DCX, after its offset table: false when the table is not
// one the check accepts.
static bool ReadPageTable(const uint8_t* data, uint32_t bytes, uint32_t* offsets, uint32_t* count) {
    if (!data || bytes < 12 || ImgGet32(data) != DCX_MAGIC)
        return false;
    uint32_t n = 0;
    // A zero offset ends the table; a table of IMG_DCX_MAX_PAGES entries needs no such terminator.
    for (; n < IMG_DCX_MAX_PAGES; ++n) {
        if (4 + 4 * (uint64_t)(n + 1) > bytes)
            return false;
        uint32_t offset = ImgGet32(data + 4 + 4 * n);
        if (!offset)
            break;
        // Offsets must rise strictly: a page ends where the next begins, so its size would
        // otherwise be zero or wrap.
        if (n && offset <= offsets[n - 1])
            return false;
        offsets[n] = offset;
    }
    if (!n)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        if (offsets[i] < 4 + 4 * n || offsets[i] >= bytes)
            return false;
    *count = n;
    return true;
}

bool ImgDcxCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels) {
    uint32_t offsets[IMG_DCX_MAX_PAGES], n;
    if (!ReadPageTable(data, bytes, offsets, &n))
        return false;
    GrFormat first = GR_FORMATS;
    Coord2u firstDims = {}, prev = {};
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t end = i + 1 < n ? offsets[i + 1] : bytes;
        GrFormat f;
        Coord2u d;
        uint32_t l;
        if (!ImgPcxCheck(data + offsets[i], end - offsets[i], &f, &d, &l) || l != 1)
            return false;
        if (!i) {
            first = f;
            firstDims = d;
            if (n > ImgCalcLevelCount(d))
                return false;
        } else {
            // Halves round down and stay at least 1: 5 x 3 is followed by 2 x 1, then 1 x 1.
            Coord2u half = { prev.x > 1 ? prev.x / 2 : 1, prev.y > 1 ? prev.y / 2 : 1 };
            if (f != first || d.x != half.x || d.y != half.y)
                return false;
        }
        prev = d;
    }
    *format = first;
    *dims = firstDims;
    *levels = n;
    return true;
}

void ImgDcxRead(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                uint8_t* const* levelArray, uint32_t* palette) {
    uint32_t offsets[IMG_DCX_MAX_PAGES], n;
    if (!ReadPageTable(data, bytes, offsets, &n) || levels > n) {
        ASSERT_TEXT(false, "ImgDcxCheck(data, bytes)");
        return;
    }
    for (uint32_t i = 0; i < levels; ++i) {
        // Uses n and not levels, so that the last page read still ends at the following page when
        // the file holds more levels than asked for.
        uint32_t end = i + 1 < n ? offsets[i + 1] : bytes;
        Coord2u d = { dims.x >> i ? dims.x >> i : 1, dims.y >> i ? dims.y >> i : 1 };
        uint8_t* const level[1] = { levelArray[i] };
        // Each paletted page writes the whole palette, so the last page read decides it.
        ImgPcxRead(data + offsets[i], end - offsets[i], format, d, 1, level, palette);
    }
}

bool ImgDcxWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgFileBytes* out) {
    out->SetCount(0);
    if (levels < 1 || levels > IMG_DCX_MAX_PAGES || !ImgFileDimsFit(dims, PCX_MAX_DIM))
        return false;
    // Three levels take 4 + 12 + 4 = 20 bytes, the last 4 being the zero terminator, which is left
    // out only when all IMG_DCX_MAX_PAGES entries are in use.
    const uint32_t tableBytes = 4 + 4 * levels + (levels < IMG_DCX_MAX_PAGES ? 4 : 0);
    if (!ImgFileSize(out, tableBytes))
        return false;
    ImgPut32(out->Ptr(), DCX_MAGIC);
    ImgFileBytes page;
    for (uint32_t i = 0; i < levels; ++i) {
        Coord2u d = { dims.x >> i ? dims.x >> i : 1, dims.y >> i ? dims.y >> i : 1 };
        const uint8_t* const level[1] = { levelArray[i] };
        if (!ImgPcxWrite(level, palette, format, d, 1, &page) ||
            (uint64_t)out->Count() + page.Count() >= MAX_ALLOC / 2) {
            out->SetCount(0);
            return false;
        }
        ImgPut32(out->Ptr() + 4 + 4 * i, out->Count());
        out->AddRange(page.Ptr(), page.Count());
    }
    return true;
}
