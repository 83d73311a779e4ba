/*
 * Validates, reads and writes the flattened image of a PSD document with 8-bit channels.
 * ParseHeader does the validation for both the check and the reader, and leaves the offsets and
 * counts that the reader then uses without testing them again. The file stores one whole plane
 * after another; the reader spreads the planes into interleaved pixels, and the writer splits
 * pixels back into planes, uncompressed.
 */
#include "engine/gr/img/imgpsd.h"

#include "engine/gr/img/imgfilelocal.h"

// The check walks every section the reader walks: the colour-mode data (768
// bytes for indexed documents), the resources, the layer section, the
// compression word and the planes the reader takes, raw or through the row
// table.  A PackBits row never writes past the width and never reads past its
// coded length; a short row ends in zeros.

namespace {

enum : uint32_t {
    PSD_HEADER     = 26,
    PSD_MODE_GREY  = 1,
    PSD_MODE_INDEX = 2,
    PSD_MODE_RGB   = 3,
    PSD_PALETTE    = 0x300,
};

// channels is what the file holds and planes what the reader takes: an RGB document of 5 channels
// has planes 4. dataOffset is the byte after the compression word, where the raw planes or the row
// table begin.
struct PsdInfo {
    uint32_t channels, mode, colorModeLength, compression, dataOffset, planes;
    Coord2u  dims;
    GrFormat format;
};

}  // namespace

static bool ParseHeader(const uint8_t* data, uint32_t bytes, PsdInfo* info) {
    if (!data || bytes < PSD_HEADER || memcmp(data, "8BPS", 4) || ImgGet16Be(data + 4) != 1 ||
        ImgGet16Be(data + 22) != 8)
        return false;
    info->channels = ImgGet16Be(data + 12);
    // Height comes before width in the file.
    info->dims = { ImgGet32Be(data + 18), ImgGet32Be(data + 14) };
    info->mode = ImgGet16Be(data + 24);
    // Extra channels are accepted where the first ones suffice: grey reads only plane 0, RGB takes
    // the fourth as alpha and ignores the rest.
    if (info->mode == PSD_MODE_GREY && info->channels >= 1)
        info->format = GR_FORMAT_L8;
    else if (info->mode == PSD_MODE_INDEX && info->channels == 1)
        info->format = GR_FORMAT_P8;
    else if (info->mode == PSD_MODE_RGB && info->channels == 3)
        info->format = GR_FORMAT_RGB888;
    else if (info->mode == PSD_MODE_RGB && info->channels >= 4)
        info->format = GR_FORMAT_ARGB8888;
    else
        return false;
    if (!ImgCalcDimsFit(info->dims))
        return false;
    info->planes = ImgFmtGetBitCount(info->format) / 8;

    // The three length-prefixed sections, then the compression word.
    uint64_t offset = PSD_HEADER;
    // Lengths are summed in 64 bits so that a huge one cannot wrap; an offset past the end is
    // caught by the next bounds test.
    for (uint32_t section = 0; section < 3; ++section) {
        if (offset + 4 > bytes)
            return false;
        uint32_t length = ImgGet32Be(data + offset);
        if (!section) {
            info->colorModeLength = length;
            // The reader copies 3 x 256 bytes of palette from this section, so no other length
            // will do.
            if (info->format == GR_FORMAT_P8 && length != PSD_PALETTE)
                return false;
        }
        offset += 4 + (uint64_t)length;
    }
    if (offset + 2 > bytes)
        return false;
    info->compression = ImgGet16Be(data + offset);
    offset += 2;
    info->dataOffset = (uint32_t)offset;
    const uint64_t planeBytes = (uint64_t)info->dims.x * info->dims.y;
    if (info->compression == PSD_COMP_RAW)
        return offset + planeBytes * info->planes <= bytes;
    if (info->compression != PSD_COMP_RLE)
        return false;
    // The row table has an entry for every channel, also those not read: 5 channels of 10 rows
    // make a 100-byte table, of which the first 40 lengths are summed for 4 planes.
    const uint64_t rows = (uint64_t)info->channels * info->dims.y;
    if (offset + rows * 2 > bytes)
        return false;
    uint64_t coded = 0;
    for (uint64_t r = 0; r < (uint64_t)info->planes * info->dims.y; ++r)
        coded += ImgGet16Be(data + offset + r * 2);
    return offset + rows * 2 + coded <= bytes;
}

bool ImgPsdCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels) {
    PsdInfo info;
    if (!ParseHeader(data, bytes, &info))
        return false;
    *format = info.format;
    *dims = info.dims;
    *levels = 1;
    return true;
}

// One PackBits row of `length` coded bytes into every `step`-th byte of dest.
static void UnpackRow(uint8_t* dest, uint32_t width, uint32_t step, const uint8_t* source, uint32_t length) {
    const uint8_t* end = source + length;
    uint32_t x = 0;
    while (source < end) {
        uint32_t h = *source++;
        if (h < 128) {
            // A header below 128 announces h + 1 literal bytes. Those past the width are consumed
            // but not stored, so the next header is still found.
            for (uint32_t n = h + 1; n && source < end; --n, ++source)
                if (x < width)
                    dest[(size_t)x++ * step] = *source;
        } else {
            if (source == end)
                break;
            uint8_t value = *source++;
            // A header of 254 repeats the value 257 - 254 = 3 times.
            for (uint32_t n = 257 - h; n && x < width; --n)
                dest[(size_t)x++ * step] = value;
        }
    }
    for (; x < width; ++x)
        dest[(size_t)x * step] = 0;
}

// The format argument is ignored: the file's own format sets the pixel size, so the level must
// have room for the format ImgPsdCheck reported.
void ImgPsdRead(const uint8_t* data, uint32_t bytes, GrFormat, Coord2u dims, uint32_t levels,
                uint8_t* const* levelArray, uint32_t* palette) {
    ASSERT(levels == 1);
    PsdInfo info;
    if (!ParseHeader(data, bytes, &info) || info.dims.x != dims.x || info.dims.y != dims.y) {
        ASSERT_TEXT(false, "ImgPsdCheck(data, bytes)");
        return;
    }
    if (palette && info.format == GR_FORMAT_P8) {
        ASSERT(info.colorModeLength == 0x300);
        // The palette is planar, 256 reds, then greens, then blues, right after its 4-byte length.
        const uint8_t* map = data + PSD_HEADER + 4;
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000 | (uint32_t)map[i] << 16 | (uint32_t)map[256 + i] << 8 | map[512 + i];
    }
    // Plane k lands in byte placement[k] of each pixel: red, green, blue, alpha.
    static const uint32_t s_placement[4] = { 2, 1, 0, 3 };
    const uint32_t bpp = info.planes;
    uint8_t* level = levelArray[0];
    const uint8_t* source = data + info.dataOffset;
    const uint8_t* table = source;
    // Coded rows start after the table of all channels, not just of the planes taken.
    if (info.compression == PSD_COMP_RLE)
        source += (size_t)info.channels * dims.y * 2;
    for (uint32_t k = 0; k < bpp; ++k) {
        uint8_t* plane = level + (bpp == 1 ? 0 : s_placement[k]);
        for (uint32_t y = 0; y < dims.y; ++y) {
            uint8_t* row = plane + (size_t)y * dims.x * bpp;
            if (info.compression == PSD_COMP_RAW) {
                for (uint32_t x = 0; x < dims.x; ++x)
                    row[(size_t)x * bpp] = *source++;
                continue;
            }
            uint32_t length = ImgGet16Be(table + ((size_t)k * dims.y + y) * 2);
            UnpackRow(row, dims.x, bpp, source, length);
            // Advances by the table's length, however much of it UnpackRow used, so a malformed
            // row does not shift the later ones.
            source += length;
        }
    }
}

bool ImgPsdWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgFileBytes* out) {
    if (levels != 1 || !ImgCalcDimsFit(dims))
        return false;
    uint32_t mode;
    switch (format) {
    case GR_FORMAT_ARGB8888: case GR_FORMAT_RGB888: mode = PSD_MODE_RGB; break;
    case GR_FORMAT_L8: mode = PSD_MODE_GREY; break;
    case GR_FORMAT_P8: mode = PSD_MODE_INDEX; break;
    default: return false;
    }
    const uint32_t bpp = ImgFmtGetBitCount(format) / 8;
    const uint32_t mapBytes = format == GR_FORMAT_P8 ? (uint32_t)PSD_PALETTE : 0u;
    const uint64_t planeBytes = (uint64_t)dims.x * dims.y;
    // 40 is 26 header bytes, three 4-byte section lengths and the 2-byte compression word.
    if (!ImgFileSize(out, 40 + mapBytes + planeBytes * bpp))
        return false;
    uint8_t* file = out->Ptr();
    memcpy(file, "8BPS", 4);
    ImgPut16Be(file + 4, 1);
    ImgPut16Be(file + 12, bpp);
    ImgPut32Be(file + 14, dims.y);
    ImgPut32Be(file + 18, dims.x);
    ImgPut16Be(file + 22, 8);
    ImgPut16Be(file + 24, mode);
    ImgPut32Be(file + 26, mapBytes);
    uint8_t* p = file + 30;
    for (uint32_t i = 0; i < mapBytes / 3; ++i) {
        uint32_t c = palette ? palette[i] : 0;
        p[i] = (uint8_t)(c >> 16);
        p[256 + i] = (uint8_t)(c >> 8);
        p[512 + i] = (uint8_t)c;
    }
    // These ten bytes are skipped, not written, and have to be 0 already: they are read back as
    // two section lengths and PSD_COMP_RAW.
    p += mapBytes + 10;  // resources, layers, compression: all 0
    // Mirrors the reader's placement: plane 0, red, is taken from byte 2 of each pixel.
    static const uint32_t s_order[4] = { 2, 1, 0, 3 };
    const uint8_t* level = levelArray[0];
    for (uint32_t k = 0; k < bpp; ++k) {
        const uint8_t* source = level + (bpp == 1 ? 0 : s_order[k]);
        for (uint64_t i = 0; i < planeBytes; ++i)
            *p++ = source[i * bpp];
    }
    return true;
}
