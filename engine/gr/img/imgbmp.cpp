/*
 * Reads and writes bottom-up Windows bitmaps of one level, with 8 to 32 bits per pixel, as raw
 * rows or RLE8 codes. ParseHeader validates the headers and picks the pixel format; ImgBmpCheck
 * reports its findings, and ImgBmpRead runs it again before it touches the pixels, so both accept
 * the same files. Rows are flipped on the way, because the levels in memory start with the top row
 * and have no row padding. Both writers go through WriteEx, which tries the run-length coder when
 * asked and falls back to raw rows when that saves nothing.
 */
#include "engine/gr/img/imgbmp.h"

#include "engine/gr/img/imgfilelocal.h"
#include "base/rtl/math.h"

// Every size of the check is formed in 64 bits against the data: a header,
// palette or pixel run that the file claims but does not hold refuses the
// file, also when the image-size field is 0.  Top-down bitmaps (a negative
// height) read as a height beyond IMG_MAX_DIM and are refused.

namespace {

enum : uint32_t {
    BMP_SIGNATURE       = 0x4D42,
    BMP_FILE_HEADER     = 14,
    BMP_INFO_HEADER     = 40,
    BMP_COMP_NONE       = 0,
    BMP_COMP_RLE8       = 1,
    BMP_COMP_BITFIELDS  = 3,
    RGB_ALIGNMENT       = 4,
};

// What the check found, for the reader.
struct BmpInfo {
    // `extra` is the size of the colour masks that follow a 40-byte header. `bits` is the pixel
    // size in the file and may be larger than that of `format`.
    uint32_t headerSize, extra, offsetBits, bits, compression, imageSize, colorsUsed;
    Coord2u  dims;
    GrFormat format;
};

}  // namespace

// Bytes per row in the file, padded to a multiple of 4: 5 pixels of 24 bits take 15 bytes, stored
// as 16.
static uint64_t RowStride(uint32_t bits, uint32_t width) {
    return (((uint64_t)bits * width) / 8 + 3) & ~(uint64_t)3;
}

static bool ParseHeader(const uint8_t* data, uint32_t bytes, BmpInfo* info) {
    // 30 bytes reach through the bit depth at offset 28, the last field read for every file.
    if (!data || bytes < 30)
        return false;
    uint32_t h = ImgGet32(data + 14);
    // With at least 16 bytes of header the bit depth lies inside it. The upper limit keeps the
    // whole header within the data, which the reads at fixed offsets below depend on.
    if (h < 16 || h > bytes - BMP_FILE_HEADER)
        return false;
    if (ImgGet16(data) != BMP_SIGNATURE || ImgGet32(data + 2) != bytes || ImgGet32(data + 6) != 0)
        return false;
    uint32_t offsetBits = ImgGet32(data + 10);
    if ((uint64_t)offsetBits < (uint64_t)h + BMP_FILE_HEADER || offsetBits > bytes)
        return false;
    uint32_t bits = ImgGet16(data + 28);
    if (ImgGet16(data + 26) != 1 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    info->headerSize = h;
    info->offsetBits = offsetBits;
    info->bits = bits;
    info->dims = { ImgGet32(data + 18), ImgGet32(data + 22) };
    info->compression = BMP_COMP_NONE;
    info->imageSize = 0;
    info->colorsUsed = 0;
    // A shorter header has no such fields and keeps the defaults set above.
    if (h >= BMP_INFO_HEADER) {
        info->compression = ImgGet32(data + 30);
        info->imageSize = ImgGet32(data + 34);
        info->colorsUsed = ImgGet32(data + 46);
        if (info->compression != BMP_COMP_NONE && info->compression != BMP_COMP_BITFIELDS &&
            !(info->compression == BMP_COMP_RLE8 && bits == 8))
            return false;
    }
    info->extra = (h == BMP_INFO_HEADER && info->compression == BMP_COMP_BITFIELDS) ? 12 : 0;
    uint64_t headersEnd = (uint64_t)BMP_FILE_HEADER + h + info->extra;
    // Keeps the masks inside the data too, since offsetBits was already held to the file's size.
    if (headersEnd > offsetBits)
        return false;

    if (info->compression == BMP_COMP_BITFIELDS) {
        // The masks follow a 40-byte header or lie inside a longer one; a
        // header of 41 to 51 bytes would leave them cut off.
        if (headersEnd < BMP_FILE_HEADER + BMP_INFO_HEADER + 12)
            return false;
        ImgFmtMasks masks;
        masks.red = ImgGet32(data + 54);
        masks.green = ImgGet32(data + 58);
        masks.blue = ImgGet32(data + 62);
        // The alpha mask ends at offset 70, which is 14 + 56, so only a header of 56 bytes or more
        // contains it.
        masks.alpha = h >= 56 ? ImgGet32(data + 66) : 0;
        // An 8-bit file may claim bit fields and leave all masks 0. With a colour count it is read
        // as paletted.
        if (bits == 8 && info->colorsUsed && !masks.red && !masks.green && !masks.blue && !masks.alpha) {
            info->format = GR_FORMAT_P8;
        } else {
            info->format = ImgFmtFromMasks(masks, false);
            if (info->format == GR_FORMATS)
                return false;
            // The masks are the same for both formats; only the bit depth tells that the fourth
            // byte is absent.
            if (info->format == GR_FORMAT_XRGB8888 && bits == 24)
                info->format = GR_FORMAT_RGB888;
            // A format smaller than the file's pixel is accepted, and ImgBmpRead then keeps only
            // the low bytes. A larger one would read into the next pixel.
            if (ImgFmtGetBitCount(info->format) > bits)
                return false;
        }
    } else {
        // Without masks the bit depth decides. 32-bit pixels also become RGB888 and lose their
        // fourth byte.
        info->format = bits == 8 ? GR_FORMAT_P8 : bits == 16 ? GR_FORMAT_RGB555 : GR_FORMAT_RGB888;
    }

    if (info->format == GR_FORMAT_P8) {
        // A colour count of 0 passes here; ImgBmpRead takes the number of entries from the gap
        // before the pixels instead.
        if (h < BMP_INFO_HEADER || offsetBits - headersEnd < 4 * (uint64_t)info->colorsUsed)
            return false;
    }
    if ((uint64_t)offsetBits + info->imageSize > bytes)
        return false;
    if (!ImgCalcDimsFit(info->dims))
        return false;
    // The length of coded rows is unknown until they are decoded, so ImgBmpRleDecode guards its
    // own reads and writes.
    if (info->compression != BMP_COMP_RLE8) {
        uint64_t pixelBytes = info->dims.y * RowStride(bits, info->dims.x);
        if (info->imageSize && pixelBytes > info->imageSize)
            return false;
        if (pixelBytes > bytes - offsetBits)
            return false;
    }
    return true;
}

bool ImgBmpCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels) {
    BmpInfo info;
    if (!ParseHeader(data, bytes, &info))
        return false;
    *format = info.format;
    *dims = info.dims;
    *levels = 1;
    return true;
}

// Decodes RLE8 into tightly packed 8-bit rows, from the bottom row up. y counts rows from the
// bottom, and dropRow is the row that currently accepts coded pixels.
void ImgBmpRleDecode(uint8_t* dest, const uint8_t* data, const uint8_t* dataEnd, Coord2u dims) {
    const uint32_t width = dims.x;
    uint32_t x = 0, y = 0, dropRow = 0;
    uint8_t* row = dest + (size_t)(dims.y - 1) * width;
    // Past the end the data reads as 0, 0 pairs, which are end-of-line codes. They fill the
    // remaining rows, so cut-off data still ends the loop.
    auto next = [&]() -> uint8_t { return data < dataEnd ? *data++ : 0; };
    // Sets the pixel at the position and moves on, to the row above past the
    // row's end.
    auto fill = [&](uint8_t v) {
        row[x] = v;
        if (++x == width) {
            x = 0;
            // The pointer stays put after the top row, so it never moves to before dest.
            if (++y < dims.y)
                row -= width;
        }
    };
    // A coded pixel: dropped while a full row waits for its end-of-line code.
    auto put = [&](uint8_t v) {
        if (y == dropRow && y < dims.y)
            fill(v);
    };
    while (y < dims.y) {
        uint8_t a = next(), b = next();
        if (a) {
            for (uint32_t i = 0; i < a; ++i)
                put(b);
        } else if (b == 0) {
            // An end-of-line right after a full row finds x at 0 and y already past dropRow; it
            // only opens the new row. Otherwise the rest of the row, or a whole empty one, is
            // filled with 0xFF.
            if (x || y == dropRow) {
                // Remembered because fill advances y when the row is complete.
                uint32_t rowY = y;
                while (y == rowY && y < dims.y)
                    fill(0xFF);
            }
            dropRow = y;
        } else if (b == 1) {
            while (y < dims.y)
                fill(0xFF);
        } else if (b == 2) {
            uint64_t skip = next();
            // A delta counts as pixels in reading order: in a 10-wide image, 3 right and 1 up
            // skips 3 + 10 = 13, from column 4 to column 7 of the next row. Skipped pixels become
            // 0, not 0xFF.
            skip += (uint64_t)next() * width;
            for (; skip && y < dims.y; --skip)
                fill(0);
            // A delta is an explicit move: the pixels after it land where it
            // points, also in another row.
            dropRow = y;
        } else {
            // A literal byte is consumed even when put drops it, which keeps the codes that follow
            // in step.
            for (uint32_t i = 0; i < b; ++i)
                put(next());
            // Literal runs are padded to an even length.
            if (b & 1)
                next();
        }
    }
}

void ImgBmpRead(const uint8_t* data, uint32_t bytes, GrFormat, Coord2u dims, uint32_t levels,
                uint8_t* const* levelArray, uint32_t* palette) {
    ASSERT(levels == 1);
    BmpInfo info;
    // The caller's levels were sized from dims, so a file that parses to other dims is not read.
    if (!ParseHeader(data, bytes, &info) || info.dims.x != dims.x || info.dims.y != dims.y) {
        ASSERT_TEXT(false, "ImgBmpCheck(data, bytes)");
        return;
    }
    if (palette && info.format == GR_FORMAT_P8) {
        uint32_t first = BMP_FILE_HEADER + info.headerSize + info.extra;
        // The entries that fit between the headers and the pixels, at most 256. The rest of the
        // palette becomes opaque black, and the file's fourth byte is replaced by full alpha.
        uint32_t n = (info.offsetBits - first) / 4;
        if (n > 256)
            n = 256;
        const uint8_t* entry = data + first;
        for (uint32_t i = 0; i < 256; ++i, entry += 4)
            palette[i] = i < n ? 0xFF000000 | (uint32_t)entry[2] << 16 | (uint32_t)entry[1] << 8 | entry[0]
                               : 0xFF000000;
    }
    uint8_t* level = levelArray[0];
    if (info.compression == BMP_COMP_RLE8) {
        ImgBmpRleDecode(level, data + info.offsetBits, data + bytes, dims);
        return;
    }
    const uint32_t sourceBpp = info.bits / 8;
    const uint32_t destBpp = ImgFmtGetBitCount(info.format) / 8;
    const size_t stride = (size_t)RowStride(info.bits, dims.x);
    const uint8_t* source = data + info.offsetBits;
    for (uint32_t y = 0; y < dims.y; ++y, source += stride) {
        // The first row in the file is the bottom one.
        uint8_t* dest = level + (size_t)(dims.y - 1 - y) * dims.x * destBpp;
        if (sourceBpp == destBpp) {
            memcpy(dest, source, (size_t)dims.x * destBpp);
            continue;
        }
        const uint8_t* s = source;
        for (uint32_t x = 0; x < dims.x; ++x, s += sourceBpp, dest += destBpp)
            memcpy(dest, s, destBpp);
    }
}

// Codes the rows as RLE8 and returns the bytes needed. Counting goes on past outEnd while storing
// stops, so a result larger than the room tells the caller that the output is incomplete.
uint32_t ImgBmpRleEncode(uint8_t* out, uint8_t* outEnd, const uint8_t* sourceBottomRow, Coord2u dims) {
    uint32_t written = 0;
    auto emit = [&](uint8_t v) {
        if (out + written < outEnd)
            out[written] = v;
        ++written;
    };
    for (uint32_t y = 0; y < dims.y; ++y) {
        const uint8_t* row = sourceBottomRow - (size_t)y * dims.x;
        uint32_t litStart = 0, litCount = 0;
        auto flush = [&]() {
            // After a 0, the counts 0, 1 and 2 are the end-of-line, end-of-bitmap and delta codes,
            // so one or two literals are written as runs of length 1.
            if (litCount < 3) {
                for (uint32_t i = 0; i < litCount; ++i) {
                    emit(1);
                    emit(row[litStart + i]);
                }
            } else {
                emit(0);
                emit((uint8_t)litCount);
                for (uint32_t i = 0; i < litCount; ++i)
                    emit(row[litStart + i]);
                if (litCount & 1)
                    emit(0);
            }
            litCount = 0;
        };
        uint32_t x = 0;
        while (x < dims.x) {
            uint32_t run = 1;
            while (x + run < dims.x && run < 255 && row[x + run] == row[x])
                ++run;
            // Shorter runs join the literals one pixel at a time. As the last row, 5 5 5 5 5 7 8 9
            // becomes 5 5, then 0 3 7 8 9 0 with its padding, then 0 1.
            if (run >= 4) {
                if (litCount)
                    flush();
                emit((uint8_t)run);
                emit(row[x]);
                x += run;
            } else {
                if (!litCount)
                    litStart = x;
                ++litCount;
                ++x;
                // 254 fits the count byte and is even, so a full literal run needs no padding.
                // Flushing at the row's end keeps literals from crossing into the next row.
                if (litCount == 254 || x == dims.x)
                    flush();
            }
        }
        emit(0);
        emit(y + 1 == dims.y ? 1 : 0);
    }
    return written;
}

static bool WriteEx(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                    uint32_t levels, bool rle, ImgFileBytes* out) {
    if (format >= GR_FORMATS || levels != 1 || !ImgCalcDimsFit(dims))
        return false;
    const uint32_t cls = ImgFmtClassify(format);
    // Packed colours with alpha are refused: only red, green and blue masks are written.
    if (!(cls & (IMG_FMT_PACKED_COLOR | IMG_FMT_PALETTED)) || ((cls & IMG_FMT_PACKED_COLOR) && (cls & IMG_FMT_ALPHA)))
        return false;
    const uint32_t bits = ImgFmtGetBitCount(format);
    // RGB888 and RGB555 need no masks, since ParseHeader assumes them for 24 and 16 bits.
    const bool bitFields = (cls & IMG_FMT_PACKED_COLOR) && format != GR_FORMAT_RGB888 && format != GR_FORMAT_RGB555;
    rle = rle && bits == 8 && !bitFields;
    // An 8-bit packed colour gets a table as well, filled with zeros; its masks are what
    // ParseHeader goes by.
    const uint32_t paletteBytes = bits == 8 ? 1024 : 0;
    const uint32_t headerBytes = 54 + (bitFields ? 12 : 0) + paletteBytes;
    // Raw pixels start on a multiple of 4: 54 + 1024 = 1078 becomes 1080. Coded pixels start at
    // 1078 directly.
    const uint32_t offsetBits = (headerBytes + 3) & ~3u;
    const uint64_t stride = RowStride(bits, dims.x);
    const uint64_t rawSize = offsetBits + stride * dims.y;
    if (!ImgFileSize(out, rawSize))
        return false;
    // Bytes not written below, such as the reserved field at offset 6, keep what ImgFileSize left
    // there; ParseHeader accepts only 0 in that field.
    uint8_t* file = out->Ptr();
    ImgPut16(file, BMP_SIGNATURE);
    ImgPut32(file + 14, BMP_INFO_HEADER);
    ImgPut32(file + 18, dims.x);
    ImgPut32(file + 22, dims.y);
    ImgPut16(file + 26, 1);
    ImgPut16(file + 28, bits);
    if (paletteBytes) {
        ImgPut32(file + 46, 256);
        ImgPut32(file + 50, 256);
    }
    if (bitFields) {
        ImgFmtMasks masks = ImgFmtGetMasks(format);
        ImgPut32(file + 54, masks.red);
        ImgPut32(file + 58, masks.green);
        ImgPut32(file + 62, masks.blue);
    }
    if (paletteBytes) {
        uint8_t* entry = file + 54 + (bitFields ? 12 : 0);
        for (uint32_t i = 0; i < 256; ++i, entry += 4) {
            uint32_t c = palette && format == GR_FORMAT_P8 ? palette[i] : 0;
            entry[0] = (uint8_t)c;
            entry[1] = (uint8_t)(c >> 8);
            entry[2] = (uint8_t)(c >> 16);
        }
    }
    uint32_t pixelOffset = offsetBits;
    uint32_t compression = bitFields ? BMP_COMP_BITFIELDS : BMP_COMP_NONE;
    const uint8_t* bottomRow = levelArray[0] + (size_t)(dims.y - 1) * dims.x;
    bool coded = false;
    if (rle) {
        uint32_t codedBytes = ImgBmpRleEncode(file + headerBytes, file + rawSize, bottomRow, dims);
        // The coded form is kept only if it makes the file smaller, which also rules out a result
        // that was cut short at the end of the room.
        if (headerBytes + (uint64_t)codedBytes < rawSize) {
            out->SetCount(headerBytes + codedBytes);
            pixelOffset = headerBytes;
            compression = BMP_COMP_RLE8;
            coded = true;
        } else {
            // Clears the abandoned codes, which would otherwise remain in the gap before the
            // pixels and in the row padding.
            memset(file + headerBytes, 0, (size_t)(rawSize - headerBytes));
        }
    }
    if (!coded) {
        const size_t rowBytes = (size_t)dims.x * bits / 8;
        for (uint32_t y = 0; y < dims.y; ++y)
            memcpy(file + offsetBits + y * stride, levelArray[0] + (size_t)(dims.y - 1 - y) * rowBytes, rowBytes);
    }
    // These fields come last because the file size, pixel offset and compression depend on whether
    // the coded form was kept.
    file = out->Ptr();
    ImgPut32(file + 2, out->Count());
    ImgPut32(file + 10, pixelOffset);
    ImgPut32(file + 30, compression);
    ImgPut32(file + 34, out->Count() - pixelOffset);
    return true;
}

bool ImgBmpWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgFileBytes* out) {
    return WriteEx(levelArray, palette, format, dims, levels, false, out);
}

bool ImgBmpWriteRle(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                    uint32_t levels, ImgFileBytes* out) {
    return WriteEx(levelArray, palette, format, dims, levels, true, out);
}
