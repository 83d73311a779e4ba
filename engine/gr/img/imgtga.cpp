/*
 * Checks, decodes and encodes TGA images held in memory. ImgTgaCheck and ImgTgaRead both go
 * through ParseHeader, which validates the header, colour map and footer and works out where the
 * pixels start. ImgTgaRead then finds where the image data must end, and copies raw rows or
 * expands packets into the level, flipping rows and columns as the descriptor asks. ImgTgaWrite
 * sizes the file for raw pixels, tries ImgTgaRleEncode in that space, and falls back to raw rows
 * when coding saves nothing.
 */
#include "engine/gr/img/imgtga.h"

#include "engine/gr/img/imgfilelocal.h"
#include "engine/gr/img/imgpal.h"

// Coded packets never write past the last pixel and never read past the coded
// data: a run longer than the pixels left stops at the last one, and value
// bytes beyond the data read as 0.

namespace {

// TGA_TYPE_RLE is a bit added to one of the three kinds, so image type 10 is run-length coded true
// colour (8 | 2). The two direction values are bits of the descriptor byte.
enum : uint32_t {
    TGA_HEADER        = 18,
    TGA_FOOTER        = 26,
    TGA_TYPE_MAPPED   = 1,
    TGA_TYPE_TRUE     = 2,
    TGA_TYPE_GREY     = 3,
    TGA_TYPE_RLE      = 8,
    TGA_RIGHT_TO_LEFT = 0x10,
    TGA_TOP_TO_BOTTOM = 0x20,
    TGA_MAX_DIM       = 0xFFFF,
};

// 17 characters and the closing zero; the footer holds all 18 bytes.
const char s_signature[] = "TRUEVISION-XFILE.";

// Offsets count from the start of the file. minimum is the least size the file can have: the end
// of the pixels when raw, and just the start of the data when coded, since a coded length is not
// known beforehand.
struct TgaInfo {
    uint32_t idLength, mapType, imageType, mapFirst, mapLength, mapBits, depth, descriptor;
    uint32_t mapOffset, dataOffset, minimum;
    Coord2u  dims;
    GrFormat format;
};

}  // namespace

// The signature is compared without regard to case, as letters from the file are raised first, and
// its closing zero must be there. A true result means bytes - TGA_FOOTER is a valid offset.
static bool HasFooter(const uint8_t* data, uint32_t bytes) {
    if (bytes <= TGA_FOOTER)
        return false;
    const uint8_t* sig = data + bytes - 18;
    for (uint32_t i = 0; i < 17; ++i) {
        uint8_t c = sig[i];
        if (c >= 'a' && c <= 'z')
            c = (uint8_t)(c - 'a' + 'A');
        if (c != (uint8_t)s_signature[i])
            return false;
    }
    return sig[17] == 0;
}

// GR_FORMATS stands for no match, which ParseHeader turns into a refusal. Alpha bits choose
// between formats of equal depth: depth 16 is ARGB1555 with them and RGB555 without.
static GrFormat FormatOf(uint32_t type, uint32_t depth, uint32_t alphaBits, bool hasMap) {
    switch (type) {
    case TGA_TYPE_MAPPED:
        return hasMap && depth == 8 ? GR_FORMAT_P8 : GR_FORMATS;
    case TGA_TYPE_TRUE:
        switch (depth) {
        case 32: return GR_FORMAT_ARGB8888;
        case 24: return GR_FORMAT_RGB888;
        case 16: return alphaBits ? GR_FORMAT_ARGB1555 : GR_FORMAT_RGB555;
        case 15: return GR_FORMAT_RGB555;
        case 8: return alphaBits == 8 ? GR_FORMAT_A8 : GR_FORMAT_L8;
        default: return GR_FORMATS;
        }
    case TGA_TYPE_GREY:
        return depth == 8 ? (alphaBits == 8 ? GR_FORMAT_A8 : GR_FORMAT_L8) : GR_FORMATS;
    default:
        return GR_FORMATS;
    }
}

// Fills info as it goes, so after false its fields may be partly set and must not be used.
static bool ParseHeader(const uint8_t* data, uint32_t bytes, TgaInfo* info) {
    if (!data || bytes < TGA_HEADER)
        return false;
    info->idLength = data[0];
    info->mapType = data[1] & 1;
    info->imageType = data[2];
    info->mapFirst = ImgGet16(data + 3);
    info->mapLength = ImgGet16(data + 5);
    info->mapBits = data[7];
    info->dims = { ImgGet16(data + 12), ImgGet16(data + 14) };
    info->depth = data[16];
    info->descriptor = data[17];
    const uint32_t alphaBits = info->descriptor & 0x0F;
    // For instance, 1 alpha bit at depth 16 passes, while 8 alpha bits at depth 24 are refused.
    if (alphaBits > info->depth || alphaBits > 8 || (info->depth >= 15 && info->depth <= 24 && alphaBits > 1))
        return false;
    // The mask drops the run-length bit, so types 2 and 10 get the same format.
    info->format = FormatOf(info->imageType & 7, info->depth, alphaBits, info->mapType);
    if (info->format == GR_FORMATS || !ImgCalcDimsFit(info->dims))
        return false;
    uint32_t mapBytes = 0;
    // A map is checked and measured even when the image is not colour-mapped, because its bytes
    // still lie before the pixels. The 256 limit keeps each entry inside the palette.
    if (info->mapType) {
        if (!info->mapLength || info->mapFirst + info->mapLength > 256)
            return false;
        if (info->mapBits != 15 && info->mapBits != 16 && info->mapBits != 24 && info->mapBits != 32)
            return false;
        mapBytes = info->mapLength * ((info->mapBits + 7) / 8);
    }
    info->mapOffset = TGA_HEADER + info->idLength;
    info->dataOffset = info->mapOffset + mapBytes;
    // Summed in 64 bits: two 16-bit dims times the pixel size can exceed 32 bits, and a wrapped
    // sum would let a short file through.
    uint64_t minimum = info->dataOffset;
    if (!(info->imageType & TGA_TYPE_RLE))
        minimum += (uint64_t)info->dims.x * info->dims.y * ((info->depth + 7) / 8);
    if (minimum > bytes)
        return false;
    info->minimum = (uint32_t)minimum;
    if (HasFooter(data, bytes)) {
        if ((uint64_t)info->minimum + TGA_FOOTER > bytes)
            return false;
        const uint8_t* footer = data + bytes - TGA_FOOTER;
        // The extension and developer offsets. Zero means absent; another value must lie within
        // the file and not before minimum.
        for (uint32_t offset : { ImgGet32(footer), ImgGet32(footer + 4) })
            if (offset > bytes || (offset && offset < info->minimum))
                return false;
    }
    return true;
}

bool ImgTgaCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels) {
    TgaInfo info;
    if (!ParseHeader(data, bytes, &info))
        return false;
    *format = info.format;
    *dims = info.dims;
    *levels = 1;
    return true;
}

// Repeats the top bits at the bottom so the range ends meet: 31 becomes 255, and 16 becomes 132.
// The mask lets callers pass a shifted value with higher bits still set.
static uint32_t Widen5(uint32_t v) {
    v &= 0x1F;
    return v << 3 | v >> 2;
}

void ImgTgaReadColorMap(uint32_t* palette, const uint8_t* entries, uint32_t firstIndex, uint32_t length,
                        uint32_t entryBits) {
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000;
    const uint32_t entryBytes = (entryBits + 7) / 8;
    for (uint32_t i = 0; i < length && firstIndex + i < 256; ++i, entries += entryBytes) {
        uint32_t c;
        switch (entryBits) {
        case 15:
        case 16: {
            uint32_t v = ImgGet16(entries);
            // A 15-bit entry is opaque whatever its top bit; in a 16-bit entry that bit selects
            // alpha 255 or 0.
            uint32_t alpha = entryBits == 15 || (v & 0x8000) ? 0xFF000000 : 0;
            c = alpha | Widen5(v >> 10) << 16 | Widen5(v >> 5) << 8 | Widen5(v);
            break;
        }
        case 24:
            c = 0xFF000000 | (uint32_t)entries[2] << 16 | (uint32_t)entries[1] << 8 | entries[0];
            break;
        case 32:
            c = ImgGet32(entries);
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'depth'");
            return;
        }
        palette[firstIndex + i] = c;
    }
}

// Parses the header again instead of relying on an earlier ImgTgaCheck, and uses the format found
// there, not the one passed. levelArray[0] must have room for dims in that format; palette may be
// null.
void ImgTgaRead(const uint8_t* data, uint32_t bytes, GrFormat, Coord2u dims, uint32_t levels,
                uint8_t* const* levelArray, uint32_t* palette) {
    ASSERT(levels == 1);
    TgaInfo info;
    if (!ParseHeader(data, bytes, &info) || info.dims.x != dims.x || info.dims.y != dims.y) {
        ASSERT_TEXT(false, "ImgTgaCheck(data, bytes)");
        return;
    }
    if (palette && info.mapType && info.format == GR_FORMAT_P8)
        ImgTgaReadColorMap(palette, data + info.mapOffset, info.mapFirst, info.mapLength, info.mapBits);

    // Image data ends at the earliest of the footer, extension and developer areas. With 1000
    // bytes, an extension at 900 and no developer area, the footer starts at 974 and the end is
    // 900.
    uint32_t termOffset = bytes;
    if (HasFooter(data, bytes)) {
        const uint32_t footerStart = bytes - TGA_FOOTER;
        uint32_t extension = ImgGet32(data + footerStart), developer = ImgGet32(data + footerStart + 4);
        termOffset = extension && extension <= footerStart ? extension : footerStart;
        if (developer && developer < termOffset)
            termOffset = developer;
    }

    const uint32_t bpp = ImgFmtGetBitCount(info.format) / 8;
    const uint64_t pixels = (uint64_t)dims.x * dims.y;
    const size_t rowBytes = (size_t)dims.x * bpp;
    uint8_t* level = levelArray[0];
    const bool topDown = info.descriptor & TGA_TOP_TO_BOTTOM, rightToLeft = info.descriptor & TGA_RIGHT_TO_LEFT;
    // File rows to level rows: the start of file row r and the step between
    // its pixels.
    auto rowStart = [&](uint32_t r) {
        uint8_t* row = level + (size_t)(topDown ? r : dims.y - 1 - r) * rowBytes;
        return rightToLeft ? row + rowBytes - bpp : row;
    };
    // Signed, because a right-to-left row is filled backwards from its last pixel.
    const ptrdiff_t step = rightToLeft ? -(ptrdiff_t)bpp : (ptrdiff_t)bpp;
    uint32_t offset = info.dataOffset;
    if (!(info.imageType & TGA_TYPE_RLE)) {
        if ((uint64_t)offset + pixels * bpp > termOffset) {
            ASSERT_TEXT(false, "offset + dims.y * bytesPerScanLine <= termOffset");
            return;
        }
        const uint8_t* source = data + offset;
        for (uint32_t r = 0; r < dims.y; ++r, source += rowBytes) {
            uint8_t* dest = rowStart(r);
            // A left-to-right row has the level's own layout and is copied whole; a mirrored one
            // goes pixel by pixel.
            if (!rightToLeft) {
                memcpy(dest, source, rowBytes);
                continue;
            }
            for (uint32_t x = 0; x < dims.x; ++x, dest += step)
                memcpy(dest, source + (size_t)x * bpp, bpp);
        }
        return;
    }
    // Packets run on across rows and stop at the last pixel; bytes at or
    // past the terminating offset read as 0.
    auto fetch = [&](uint8_t* dest) {
        if ((uint64_t)offset + bpp <= termOffset) {
            memcpy(dest, data + offset, bpp);
        } else {
            for (uint32_t k = 0; k < bpp; ++k)
                dest[k] = offset + k < termOffset ? data[offset + k] : 0;
        }
        // Moves on even past the end of the data; the loop below stops by pixel count, not by
        // offset.
        offset += bpp;
    };
    uint32_t r = 0, x = 0;
    uint8_t* dest = rowStart(0);
    uint64_t left = pixels;
    while (left) {
        // A missing header reads as 0, a raw packet of one pixel, so cut-off data still fills the
        // rest of the level, with zeros.
        uint32_t header = offset < termOffset ? data[offset] : 0;
        ++offset;
        // The low 7 bits hold the count less one: 0x83 is a run of 4.
        uint64_t count = (header & 0x7F) + 1;
        if (count > left)
            count = left;
        left -= count;
        uint8_t value[4];
        const bool run = header & 0x80;
        // A run stores its pixel once, so it is fetched before the packet is split at row ends.
        if (run)
            fetch(value);
        // The packet in pieces that end at row ends.
        while (count) {
            uint32_t n = dims.x - x < count ? dims.x - x : (uint32_t)count;
            if (run) {
                if (bpp == 1) {
                    // Going left, dest is the rightmost byte of the piece: with n = 4 and dest at
                    // byte 9, bytes 6 to 9 are filled and dest moves to 5.
                    memset(rightToLeft ? dest - (n - 1) : dest, value[0], n);
                    dest += step * (ptrdiff_t)n;
                } else {
                    for (uint32_t i = 0; i < n; ++i, dest += step)
                        memcpy(dest, value, bpp);
                }
            } else if (!rightToLeft && (uint64_t)offset + (uint64_t)n * bpp <= termOffset) {
                // The whole piece lies within the data, so one copy does what n calls of fetch
                // would.
                memcpy(dest, data + offset, (size_t)n * bpp);
                offset += n * bpp;
                dest += (size_t)n * bpp;
            } else {
                for (uint32_t i = 0; i < n; ++i, dest += step)
                    fetch(dest);
            }
            count -= n;
            if ((x += n) == dims.x) {
                x = 0;
                // After the last row dest is left alone, since rowStart would point outside the
                // level.
                if (++r < dims.y)
                    dest = rowStart(r);
            }
        }
    }
}

// Repeats of two or more pixels become runs, the rest raw packets whose header is patched as they
// grow. One-byte pixels A A A B C give 0x82 A 0x01 B C, 5 bytes.
uint32_t ImgTgaRleEncode(uint8_t* out, uint8_t* outEnd, const uint8_t* sourceBottomRow, uint32_t bytesPerPixel,
                         Coord2u dims) {
    uint32_t written = 0;
    auto emit = [&](uint8_t v) {
        if (out + written < outEnd)
            out[written] = v;
        // Counts bytes that did not fit too, so the caller can tell that the coding was too long.
        ++written;
    };
    const uint64_t pixels = (uint64_t)dims.x * dims.y;
    const size_t rowBytes = (size_t)dims.x * bytesPerPixel;
    // Pixel i, rows upward from the bottom row.
    auto pixel = [&](uint64_t i) {
        return sourceBottomRow - (size_t)(i / dims.x) * rowBytes + (size_t)(i % dims.x) * bytesPerPixel;
    };
    uint32_t rawHeader = 0, rawCount = 0;
    bool rawOpen = false;
    uint64_t i = 0;
    while (i < pixels) {
        const uint8_t* p = pixel(i);
        uint32_t same = 0;
        // At most 127 repeats after the first pixel, as the header has 7 bits for the count less
        // one.
        while (same < 127 && i + same + 1 < pixels && !memcmp(pixel(i + same + 1), p, bytesPerPixel))
            ++same;
        if (same) {
            emit((uint8_t)(0x80 | same));
            for (uint32_t k = 0; k < bytesPerPixel; ++k)
                emit(p[k]);
            i += same + 1;
            rawOpen = false;
            continue;
        }
        // A run closes the raw packet before it, and 128 pixels fill one. The new header starts as
        // 0, which already means one pixel.
        if (!rawOpen || rawCount == 128) {
            rawHeader = written;
            rawCount = 0;
            rawOpen = true;
            emit(0);
        } else if (out + rawHeader < outEnd) {
            // rawCount does not yet include this pixel, so it equals the new count less one, the
            // form the header takes.
            out[rawHeader] = (uint8_t)rawCount;
        }
        ++rawCount;
        for (uint32_t k = 0; k < bytesPerPixel; ++k)
            emit(p[k]);
        ++i;
    }
    return written;
}

bool ImgTgaWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgFileBytes* out) {
    if (levels != 1 || !ImgFileDimsFit(dims, TGA_MAX_DIM))
        return false;
    switch (format) {
    case GR_FORMAT_ARGB8888: case GR_FORMAT_ARGB1555: case GR_FORMAT_RGB888: case GR_FORMAT_RGB555:
    case GR_FORMAT_L8: case GR_FORMAT_A8: case GR_FORMAT_P8:
        break;
    default:
        return false;
    }
    const bool mapped = format == GR_FORMAT_P8;
    if (mapped && !palette)
        return false;
    // Map entries take 4 bytes if the palette has alpha, else 3, giving 1024 or 768 bytes for 256
    // entries.
    const bool mapAlpha = mapped && ImgPalHasAlpha(palette);
    const uint32_t mapBytes = mapped ? (mapAlpha ? 1024 : 768) : 0;
    const uint32_t bits = ImgFmtGetBitCount(format), bpp = bits / 8;
    const uint64_t pixelBytes = (uint64_t)dims.x * dims.y * bpp;
    // Room for raw pixels, the largest outcome; SetCount trims the file once the coded size is
    // known.
    const uint64_t fileBytes = TGA_HEADER + mapBytes + pixelBytes + TGA_FOOTER;
    if (!ImgFileSize(out, fileBytes))
        return false;
    uint8_t* file = out->Ptr();
    ImgPut16(file + 12, dims.x);
    ImgPut16(file + 14, dims.y);
    file[16] = (uint8_t)bits;
    if (mapped) {
        file[1] = 1;
        file[2] = TGA_TYPE_MAPPED;
        ImgPut16(file + 5, 256);
        file[7] = mapAlpha ? 32 : 24;
        file[17] = 8;
        uint8_t* entry = file + TGA_HEADER;
        for (uint32_t i = 0; i < 256; ++i) {
            if (mapAlpha) {
                ImgPut32(entry, palette[i]);
                entry += 4;
            } else {
                entry[0] = (uint8_t)palette[i];
                entry[1] = (uint8_t)(palette[i] >> 8);
                entry[2] = (uint8_t)(palette[i] >> 16);
                entry += 3;
            }
        }
    } else {
        file[2] = bits == 8 ? TGA_TYPE_GREY : TGA_TYPE_TRUE;
        // The alpha bit count lets FormatOf tell A8 from L8 when the file is read back.
        file[17] = (uint8_t)ImgFmtGetAlphaBits(format);
    }
    uint8_t* pixels = file + TGA_HEADER + mapBytes;
    const size_t rowBytes = (size_t)dims.x * bpp;
    // Rows are stored top first in the level but written bottom first, so both codings start here
    // and step back through memory.
    const uint8_t* bottomRow = levelArray[0] + (size_t)(dims.y - 1) * rowBytes;
    uint64_t used = ImgTgaRleEncode(pixels, pixels + pixelBytes, bottomRow, bpp, dims);
    // Coded output is kept if it is shorter than raw. Otherwise the rows below overwrite it,
    // including a coding that was cut off at the end of the space.
    if (used < pixelBytes) {
        file[2] |= TGA_TYPE_RLE;
    } else {
        for (uint32_t y = 0; y < dims.y; ++y)
            memcpy(pixels + y * rowBytes, bottomRow - (size_t)y * rowBytes, rowBytes);
        used = pixelBytes;
    }
    uint8_t* footer = pixels + used;
    // Two zero offsets say there is no extension or developer area; the 18 signature bytes
    // complete the 26-byte footer.
    memset(footer, 0, 8);
    memcpy(footer + 8, s_signature, 18);
    out->SetCount((unsigned)(TGA_HEADER + mapBytes + used + TGA_FOOTER));
    return true;
}
