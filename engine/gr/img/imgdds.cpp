/*
 * Recognises, reads and writes DDS images held in memory. One header parser stands behind the
 * check functions and the readers: it yields a format, dims, kind and a level count that the data
 * can really hold, and the readers run it again before they copy anything. Level data follows the
 * header back to back, largest level first, with one chain per face for cubes. The writer lays out
 * a plain texture the same way.
 */
#include "engine/gr/img/imgdds.h"

#include "engine/gr/img/imgfilelocal.h"
#include "engine/gr/img/imgmem.h"

// The header size must lie inside the data; the level count is first capped
// at the full chain, so the fit below takes at most IMG_MAX_LEVELS steps.  A
// cube file is accepted with the levels that six chains hold.

namespace {

enum : uint32_t {
    DDS_MAGIC            = 0x20534444,
    DDSD_CAPS            = 0x1,
    DDSD_HEIGHT          = 0x2,
    DDSD_WIDTH           = 0x4,
    DDSD_PITCH           = 0x8,
    DDSD_PIXELFORMAT     = 0x1000,
    DDSD_MIPMAPCOUNT     = 0x20000,
    DDSD_LINEARSIZE      = 0x80000,
    DDPF_ALPHAPIXELS     = 0x1,
    DDPF_ALPHA           = 0x2,
    DDPF_FOURCC          = 0x4,
    DDPF_RGB             = 0x40,
    DDPF_LUMINANCE       = 0x20000,
    DDPF_BUMPDUDV        = 0x80000,
    DDSCAPS_COMPLEX      = 0x8,
    DDSCAPS_TEXTURE      = 0x1000,
    DDSCAPS_MIPMAP       = 0x400000,
    DDSCAPS2_CUBEMAP     = 0x200,
    DDSCAPS2_ALL_FACES   = 0xFC00,
    DDSCAPS2_VOLUME      = 0x200000,
};

struct FourCc {
    char     code[5];
    GrFormat format;
};

const FourCc s_fourCc[] = {
    { "DXT1", GR_FORMAT_DXT1 }, { "DXT2", GR_FORMAT_DXT2 }, { "DXT3", GR_FORMAT_DXT3 }, { "DXT4", GR_FORMAT_DXT4 },
    { "DXT5", GR_FORMAT_DXT5 }, { "DXTA", GR_FORMAT_DXTA }, { "DXTL", GR_FORMAT_DXTL }, { "DXTN", GR_FORMAT_DXTN },
};

// Filled by ParseHeader and complete only when that returns true. headerSize leaves out the four
// magic bytes, and levels counts per face for a cube.
struct DdsInfo {
    uint32_t headerSize, kind, levels;
    Coord2u  dims;
    GrFormat format;
};

}  // namespace

static uint64_t ChainBytes(GrFormat format, Coord2u dims, uint32_t levels) {
    return ImgCalcChainBytes(ImgFmtGetBitCount(format), ImgFmtGetBlockDims(format), dims, levels);
}

// Maps the pixel-format fields to a format, with GR_FORMATS meaning no match. The flag tests run
// in order of precedence: a four-character code decides alone, then the signed two-channel layout,
// and only then the masks.
static GrFormat FormatFromHeader(const uint8_t* data) {
    const uint32_t flags = ImgGet32(data + 80), bits = ImgGet32(data + 88);
    const uint32_t red = ImgGet32(data + 92), green = ImgGet32(data + 96), blue = ImgGet32(data + 100),
                   alpha = ImgGet32(data + 104);
    if (flags & DDPF_FOURCC) {
        for (const FourCc& entry : s_fourCc)
            if (!memcmp(data + 84, entry.code, 4))
                return entry.format;
        return GR_FORMATS;
    }
    if (flags & DDPF_BUMPDUDV)
        return bits == 16 && red == 0xFF && green == 0xFF00 ? GR_FORMAT_VU88 : GR_FORMATS;
    ImgFmtMasks masks;
    const bool luminance = flags & DDPF_LUMINANCE;
    // An alpha-only format must not match on leftover colour masks, and a luminance format keeps
    // its mask in red alone.
    if (flags & DDPF_ALPHA)
        masks.blue = masks.green = masks.red = 0;
    else if (luminance)
        masks.red = red, masks.green = masks.blue = 0;
    else
        masks.red = red, masks.green = green, masks.blue = blue;
    masks.alpha = flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA) ? alpha : 0;
    GrFormat format = ImgFmtFromMasks(masks, luminance);
    // The colour masks do not tell these two formats apart, so the bit count decides.
    if (format == GR_FORMAT_XRGB8888 && bits == 24)
        format = GR_FORMAT_RGB888;
    // The pixels are read at the format's size: a file of another size would
    // be misread.
    if (format != GR_FORMATS && ImgFmtGetBitCount(format) != bits)
        return GR_FORMATS;
    return format;
}

static bool ParseHeader(const uint8_t* data, uint32_t bytes, DdsInfo* info) {
    // The length test comes first: it keeps the fixed offsets read below inside the data and stops
    // bytes - 4 from wrapping.
    if (!data || bytes < IMG_DDS_HEADER_BYTES || ImgGet32(data) != DDS_MAGIC)
        return false;
    const uint32_t headerSize = ImgGet32(data + 4);
    if ((headerSize != 120 && headerSize < 124) || headerSize > bytes - 4)
        return false;
    const uint32_t flags = ImgGet32(data + 8), mipCount = ImgGet32(data + 28);
    const uint32_t required = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    if ((flags & required) != required || ((flags & DDSD_MIPMAPCOUNT) && !mipCount) || ImgGet32(data + 76) != 32)
        return false;
    // The code flag and a non-zero code must come together: either one without the other is
    // refused.
    if (!(ImgGet32(data + 80) & DDPF_FOURCC) != !ImgGet32(data + 84))
        return false;
    const uint32_t caps2 = ImgGet32(data + 112);
    // The cube bit wins over the volume bit, and a cube must declare all six faces.
    if (caps2 & DDSCAPS2_CUBEMAP) {
        if ((caps2 & DDSCAPS2_ALL_FACES) != DDSCAPS2_ALL_FACES)
            return false;
        info->kind = IMG_DDS_CUBE;
    } else {
        info->kind = caps2 & DDSCAPS2_VOLUME ? IMG_DDS_VOLUME : IMG_DDS_PLAIN;
    }
    info->format = FormatFromHeader(data);
    info->dims = { ImgGet32(data + 16), ImgGet32(data + 12) };
    if (info->format == GR_FORMATS || !ImgCalcDimsFit(info->dims))
        return false;
    uint32_t levels = flags & DDSD_MIPMAPCOUNT ? mipCount : 1;
    const uint32_t full = ImgCalcLevelCount(info->dims);
    if (levels > full)
        levels = full;
    const uint64_t room = bytes - 4 - headerSize;
    const uint32_t chains = info->kind == IMG_DDS_CUBE ? IMG_CUBE_FACES : 1;
    // Drops the smallest levels until the rest fit. A plain 4 x 4 image of 32 bits claiming 3
    // levels needs 64 + 16 + 4 = 84 bytes; with room for 80 it is accepted with 2. For a cube, six
    // chains must fit at the same level count.
    while (levels && ChainBytes(info->format, info->dims, levels) * chains > room)
        --levels;
    if (!levels)
        return false;
    info->headerSize = headerSize;
    info->levels = levels;
    return true;
}

bool ImgDdsCheckKind(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels,
                     uint32_t* kind) {
    DdsInfo info;
    // The outputs are written only on success; a refused file leaves the caller's values alone.
    if (!ParseHeader(data, bytes, &info))
        return false;
    *format = info.format;
    *dims = info.dims;
    *levels = info.levels;
    *kind = info.kind;
    return true;
}

bool ImgDdsCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels) {
    uint32_t kind;
    return ImgDdsCheckKind(data, bytes, format, dims, levels, &kind);
}

// Copies `levels` levels from *offset on; false when the data ends first.
static bool CopyChain(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                      uint8_t* const* levelArray, uint64_t* offset) {
    for (uint32_t i = 0; i < levels; ++i) {
        uint32_t size = ImgCalcFormatLevelSize(format, dims, i);
        // A size of 0 is a refused level. The offset is 64-bit, so the sum cannot wrap past the
        // test. Levels copied before a failure stay copied.
        if (!size || *offset + size > bytes) {
            ASSERT_TEXT(false, "offset + size <= bytes");
            return false;
        }
        memcpy(levelArray[i], data + *offset, size);
        *offset += size;
    }
    return true;
}

void ImgDdsRead(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                uint8_t* const* levelArray, uint32_t* palette) {
    ASSERT(!palette);
    DdsInfo info;
    // dims is not compared here, so it must be what the check returned: it sets the size of each
    // copy. A cube file passes as well and gives the first face stored.
    if (!ParseHeader(data, bytes, &info) || info.format != format || levels > info.levels) {
        ASSERT_TEXT(false, "ImgDdsCheck(data, bytes)");
        return;
    }
    uint64_t offset = 4 + (uint64_t)info.headerSize;
    CopyChain(data, bytes, format, dims, levels, levelArray, &offset);
}

void ImgDdsReadCube(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                    uint8_t* const* const* faceLevelArrays) {
    DdsInfo info;
    if (!ParseHeader(data, bytes, &info) || info.kind != IMG_DDS_CUBE || info.format != format ||
        levels > info.levels) {
        ASSERT_TEXT(false, "ImgDdsCheck(data, bytes)");
        return;
    }
    uint64_t offset = 4 + (uint64_t)info.headerSize;
    // One running offset carries over from face to face, so the faces are read in file order and a
    // failure ends the whole read.
    for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face) {
        if (!CopyChain(data, bytes, format, dims, levels, faceLevelArrays[face], &offset))
            return;
        // A face holds its levels; the file may hold more per face.
        offset += ChainBytes(format, dims, info.levels) - ChainBytes(format, dims, levels);
    }
}

bool ImgDdsWrite(const uint8_t* const* levelArray, const uint32_t*, GrFormat format, Coord2u dims, uint32_t levels,
                 ImgFileBytes* out) {
    if (format >= GR_FORMATS || !levels || levels >= MAX_LEVEL_COUNT || !ImgCalcDimsFit(dims))
        return false;
    const uint32_t cls = ImgFmtClassify(format);
    if (cls & IMG_FMT_PALETTED)
        return false;
    const uint64_t chain = ChainBytes(format, dims, levels);
    // The sentinel is tested before the sum, since UINT64_MAX + 128 would wrap to 127.
    if (chain == UINT64_MAX || !ImgFileSize(out, IMG_DDS_HEADER_BYTES + chain))
        return false;
    uint8_t* file = out->Ptr();
    const uint32_t bits = ImgFmtGetBitCount(format);
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT, caps = DDSCAPS_TEXTURE;
    ImgPut32(file, DDS_MAGIC);
    // 124 leaves out the magic: 4 + 124 = IMG_DDS_HEADER_BYTES.
    ImgPut32(file + 4, 124);
    ImgPut32(file + 12, dims.y);
    ImgPut32(file + 16, dims.x);
    // The same field holds the bytes of the whole top level for compressed formats and of one row
    // for the others: 3 pixels at 24 bits give 9, unpadded.
    if (cls & IMG_FMT_COMPRESSED) {
        flags |= DDSD_LINEARSIZE;
        ImgPut32(file + 20, ImgCalcFormatLevelSize(format, dims, 0));
    } else {
        flags |= DDSD_PITCH;
        ImgPut32(file + 20, dims.x * bits / 8);
    }
    // A single level goes without the count; ParseHeader then takes 1.
    if (levels > 1) {
        flags |= DDSD_MIPMAPCOUNT;
        caps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        ImgPut32(file + 28, levels);
    }
    ImgPut32(file + 8, flags);
    ImgPut32(file + 76, 32);
    const ImgFmtMasks masks = ImgFmtGetMasks(format);
    uint32_t pfFlags = 0;
    bool withMasks = true;
    if (cls & IMG_FMT_COMPRESSED) {
        const FourCc* code = nullptr;
        for (const FourCc& entry : s_fourCc)
            if (entry.format == format)
                code = &entry;
        // ParseHeader wants the flag and the code together; the bit count and masks are not
        // written for a coded format.
        if (code) {
            pfFlags = DDPF_FOURCC;
            memcpy(file + 84, code->code, 4);
            withMasks = false;
        } else {
            ASSERT_TEXT(false, "No valid case for switch variable 'format'");
        }
    }
    if (withMasks) {
        // Mirrors the tests in FormatFromHeader, so that signed and alpha-only formats are matched
        // by their own routes when the file is read.
        if (cls & IMG_FMT_SIGNED)
            pfFlags = DDPF_BUMPDUDV;
        else if ((cls & IMG_FMT_ALPHA) && !(cls & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)))
            pfFlags = DDPF_ALPHA;
        else
            pfFlags = (cls & IMG_FMT_LUMINANCE ? (uint32_t)DDPF_LUMINANCE : 0u) |
                      (cls & IMG_FMT_COLOR ? (uint32_t)DDPF_RGB : 0u) | (cls & IMG_FMT_ALPHA ? (uint32_t)DDPF_ALPHAPIXELS : 0u);
        ImgPut32(file + 88, bits);
        ImgPut32(file + 92, masks.red);
        ImgPut32(file + 96, masks.green);
        ImgPut32(file + 100, masks.blue);
        ImgPut32(file + 104, masks.alpha);
    }
    ImgPut32(file + 80, pfFlags);
    ImgPut32(file + 108, caps);
    // Levels are packed without gaps, as CopyChain expects.
    uint64_t offset = IMG_DDS_HEADER_BYTES;
    for (uint32_t i = 0; i < levels; ++i) {
        uint32_t size = ImgCalcFormatLevelSize(format, dims, i);
        memcpy(file + offset, levelArray[i], size);
        offset += size;
    }
    return true;
}
