/*
 * Picks a codec for image bytes and a writer for a file name, and holds the raw dump writer and
 * the sums for the size of a mip chain. Reading goes by content: ImgFileFindCodec runs the checks
 * of s_codecs in turn and returns the first entry that accepts, with the format, dims and level
 * count its read function is then given. Writing goes by name alone: ImgFileFindWriter matches an
 * extension in s_writers and returns the bare function. The small static functions fit the texture
 * file's calls to the signatures both tables share.
 */
#include "engine/gr/img/imgfilelocal.h"
#include "engine/gr/img/imgatex.h"

#include <ctype.h>

// The texture file's own functions in the shapes of the codec table.
static bool AtexCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels) {
    return ImgAtexCheckHeader(data, bytes, format, dims, levels) != 0;
}

static void AtexRead(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                     uint8_t* const* levelArray, uint32_t*) {
    ImgAtexDecode(data, bytes, format, dims, levels, levelArray, nullptr);
}

// The texture writers only read the levels.
static bool AtexWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                      uint32_t levels, ImgFileBytes* out) {
    return ImgAtexWrite(const_cast<uint8_t* const*>(levelArray), palette, format, dims, levels, out) != 0;
}

static bool AttxWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                      uint32_t levels, ImgFileBytes* out) {
    return ImgAttxWrite(const_cast<uint8_t* const*>(levelArray), palette, format, dims, levels, out) != 0;
}

static void AtexReadFrom(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                         uint32_t first, uint8_t* const* levelArray) {
    ImgAtexDecodeFrom(data, bytes, format, dims, levels, first, levelArray);
}

// Order matters, as the first check to accept wins. TGA has no signature at its start to tell it
// by, so it is tried last.
static const ImgFileCodec s_codecs[] = {
    { "atex", AtexCheck, AtexRead, AtexReadFrom }, { "dds", ImgDdsCheck, ImgDdsRead, nullptr },
    { "bmp", ImgBmpCheck, ImgBmpRead, nullptr },   { "dcx", ImgDcxCheck, ImgDcxRead, nullptr },
    { "pcx", ImgPcxCheck, ImgPcxRead, nullptr },   { "psd", ImgPsdCheck, ImgPsdRead, nullptr },
    { "tga", ImgTgaCheck, ImgTgaRead, nullptr },
};

const ImgFileCodec* ImgFileFindCodec(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims,
                                     uint32_t* levels) {
    if (!data)
        return nullptr;
    for (const ImgFileCodec& codec : s_codecs) {
        // Each check writes to locals, so one that sets some outputs and then refuses leaves the
        // caller's values untouched.
        GrFormat f;
        Coord2u d;
        uint32_t n;
        if (codec.check(data, bytes, &f, &d, &n)) {
            *format = f;
            *dims = d;
            *levels = n;
            return &codec;
        }
    }
    return nullptr;
}

namespace {
struct WriterEntry {
    const char*      extension;
    ImgFileWriteProc write;
};
}  // namespace

static const WriterEntry s_writers[] = {
    { "atex", AtexWrite }, { "attx", AttxWrite }, { "bmp", ImgBmpWrite }, { "rle", ImgBmpWriteRle }, { "dcx", ImgDcxWrite }, { "dds", ImgDdsWrite },
#if defined(_WIN32)
    { "jpg", ImgJpegWrite },
#endif
    { "pcx", ImgPcxWrite }, { "psd", ImgPsdWrite }, { "raw", ImgRawWrite }, { "tga", ImgTgaWrite },
};

static bool SameNoCase(const char* a, const char* b) {
    // Stops at the first terminator of either string; the comparison after the loop then holds
    // only if both ended together, so "bm" does not match "bmp". The casts keep tolower defined
    // for characters above 127.
    for (; *a && *b; ++a, ++b)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return false;
    return *a == *b;
}

ImgFileWriteProc ImgFileFindWriter(const char* nameOrExtension) {
    if (!nameOrExtension)
        return nullptr;
    const char* ext = strrchr(nameOrExtension, '.');
    ext = ext ? ext + 1 : nameOrExtension;
    for (const WriterEntry& entry : s_writers)
        if (SameNoCase(ext, entry.extension))
            return entry.write;
    return nullptr;
}

bool ImgRawWrite(const uint8_t* const* levelArray, const uint32_t*, GrFormat format, Coord2u dims, uint32_t levels,
                 ImgFileBytes* out) {
    ASSERT(format < GR_FORMATS);
    if (format >= GR_FORMATS || levels != 1 || (ImgFmtClassify(format) & IMG_FMT_PALETTED) ||
        !ImgCalcDimsFit(dims))
        return false;
    // Widened before the first multiplication so that large dims cannot wrap; 3 x 5 pixels of 16
    // bits are 240 bits, 30 bytes.
    uint64_t bytes = (uint64_t)dims.x * dims.y * ImgFmtGetBitCount(format) / 8;
    if (!ImgFileSize(out, bytes))
        return false;
    memcpy(out->Ptr(), levelArray[0], (size_t)bytes);
    return true;
}

uint64_t ImgCalcChainBytes(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < levels; ++i) {
        uint64_t level = ImgCalcLevelBytes(bitCount, blockSize, dims, i);
        // UINT64_MAX marks a refused level and is passed on before it can wrap the sum;
        // ImgCalcChainSize turns it into 0, since it is not below MAX_ALLOC.
        if (level == UINT64_MAX)
            return UINT64_MAX;
        sum += level;
    }
    return sum;
}

uint32_t ImgCalcChainSize(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels) {
    uint64_t sum = ImgCalcChainBytes(bitCount, blockSize, dims, levels);
    return sum < MAX_ALLOC ? (uint32_t)sum : 0;
}
