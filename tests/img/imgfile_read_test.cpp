// Image file readers: the fixtures written by ImageMagick, netpbm and Pillow
// decode to the pixels Pillow reads from them; the checks' limits; damaged
// and hostile files are refused or decoded inside their buffers.
#include "imgfiletest.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgmem.h"

#include <random>

using namespace imgfiletest;

namespace imgfile_read {

// One fixture and what Decode must report for it. The rows below fill the fields by position, so a
// new field belongs at the end with a default, as alpha has.
struct FixtureCase {
    const char* file;
    const char* codec;
    GrFormat format;
    Coord2u dims;
    // With more than one level each has its own numbered file of expected pixels; for dds_cube.dds
    // the number is the face instead.
    uint32_t levels;
    int tolerance;  // per channel: 5- and 6-bit fields are widened differently, DXT palettes rounded
    bool alpha = true;  // false: Pillow reads no alpha from the file (16-bit TGA)
};

// The formats are those the readers report, not the ones in the file names: 32-bit BMP, for one,
// comes out as RGB888. PCX rows are 38 wide and not 37, because an odd width padded to an even
// line length is refused, as PcxAndDcx checks.
const FixtureCase s_fixtures[] = {
    { "bmp_p8.bmp", "bmp", GR_FORMAT_P8, { 37, 23 }, 1, 0 },
    { "bmp_rle8.bmp", "bmp", GR_FORMAT_P8, { 37, 23 }, 1, 0 },
    { "bmp_rgb24.bmp", "bmp", GR_FORMAT_RGB888, { 37, 23 }, 1, 0 },
    { "bmp_rgb32.bmp", "bmp", GR_FORMAT_RGB888, { 37, 23 }, 1, 0 },
    { "bmp_rgb565.bmp", "bmp", GR_FORMAT_RGB565, { 37, 23 }, 1, 1 },
    { "bmp_netpbm24.bmp", "bmp", GR_FORMAT_RGB888, { 37, 23 }, 1, 0 },
    { "tga_rgb24_rle.tga", "tga", GR_FORMAT_RGB888, { 37, 23 }, 1, 0 },
    { "tga_rgb24_top.tga", "tga", GR_FORMAT_RGB888, { 37, 23 }, 1, 0 },
    { "tga_rgb32.tga", "tga", GR_FORMAT_ARGB8888, { 37, 23 }, 1, 0 },
    { "tga_p8_rle.tga", "tga", GR_FORMAT_P8, { 37, 23 }, 1, 0 },
    { "tga_l8.tga", "tga", GR_FORMAT_L8, { 37, 23 }, 1, 0 },
    { "tga_netpbm_cmap.tga", "tga", GR_FORMAT_P8, { 37, 23 }, 1, 0 },
    { "tga_netpbm_grey_rle.tga", "tga", GR_FORMAT_L8, { 37, 23 }, 1, 0 },
    { "tga_15_00.tga", "tga", GR_FORMAT_RGB555, { 9, 5 }, 1, 1 },
    { "tga_15_10.tga", "tga", GR_FORMAT_RGB555, { 9, 5 }, 1, 1 },
    { "tga_15_20.tga", "tga", GR_FORMAT_RGB555, { 9, 5 }, 1, 1 },
    { "tga_15_30.tga", "tga", GR_FORMAT_RGB555, { 9, 5 }, 1, 1 },
    { "tga_16_00.tga", "tga", GR_FORMAT_ARGB1555, { 9, 5 }, 1, 1, false },
    { "tga_16_10.tga", "tga", GR_FORMAT_ARGB1555, { 9, 5 }, 1, 1, false },
    { "tga_16_20.tga", "tga", GR_FORMAT_ARGB1555, { 9, 5 }, 1, 1, false },
    { "tga_16_30.tga", "tga", GR_FORMAT_ARGB1555, { 9, 5 }, 1, 1, false },
    { "pcx_p8.pcx", "pcx", GR_FORMAT_P8, { 38, 23 }, 1, 0 },
    { "pcx_l8.pcx", "pcx", GR_FORMAT_P8,  // Pillow writes grey with a grey palette
      { 38, 23 }, 1, 0 },
    { "pcx_netpbm_rgb.pcx", "pcx", GR_FORMAT_RGB888, { 38, 23 }, 1, 0 },
    { "dcx_rgb3.dcx", "dcx", GR_FORMAT_RGB888, { 64, 32 }, 3, 0 },
    { "psd_l8_raw.psd", "psd", GR_FORMAT_L8, { 37, 23 }, 1, 0 },
    { "psd_l8_rle.psd", "psd", GR_FORMAT_L8, { 37, 23 }, 1, 0 },
    { "psd_p8_raw.psd", "psd", GR_FORMAT_P8, { 37, 23 }, 1, 0 },
    { "psd_p8_rle.psd", "psd", GR_FORMAT_P8, { 37, 23 }, 1, 0 },
    { "psd_rgb_raw.psd", "psd", GR_FORMAT_RGB888, { 37, 23 }, 1, 0 },
    { "psd_rgb_rle.psd", "psd", GR_FORMAT_RGB888, { 37, 23 }, 1, 0 },
    { "psd_rgba_raw.psd", "psd", GR_FORMAT_ARGB8888, { 37, 23 }, 1, 0 },
    { "psd_rgba_rle.psd", "psd", GR_FORMAT_ARGB8888, { 37, 23 }, 1, 0 },
    { "dds_dxt1.dds", "dds", GR_FORMAT_DXT1, { 64, 32 }, 1, 1 },
    { "dds_dxt3.dds", "dds", GR_FORMAT_DXT3, { 64, 32 }, 1, 1 },
    { "dds_dxt5.dds", "dds", GR_FORMAT_DXT5, { 64, 32 }, 1, 1 },
    { "dds_argb.dds", "dds", GR_FORMAT_ARGB8888, { 64, 32 }, 1, 0 },
    { "dds_l8.dds", "dds", GR_FORMAT_L8, { 16, 8 }, 1, 0 },
    { "dds_cube.dds", "dds", GR_FORMAT_DXT1, { 16, 16 }, 5, 1 },
};

// Pixels that differ from Pillow's by more than the tolerance.
int CountDiffering(const std::vector<uint8_t>& ours, const std::string& theirs, int tolerance, bool alpha = true) {
    // -1 can never equal the expected 0, so a wrong size, or an expected file that came back
    // empty, fails the comparison too.
    if (ours.size() != theirs.size())
        return -1;
    // Counts pixels, not channels: the break leaves after the first channel that is off. The
    // expected bytes go through uint8_t first because char may be signed, which would turn 0xFF
    // into -1.
    int bad = 0;
    for (size_t i = 0; i < ours.size(); i += 4)
        for (size_t c = 0; c < (alpha ? 4u : 3u); ++c)
            if (abs((int)ours[i + c] - (int)(uint8_t)theirs[i + c]) > tolerance) {
                ++bad;
                break;
            }
    return bad;
}

// A negative index means a single image: ("a.bmp", -1) gives "a.bmp.rgba", while ("a.dcx", 2)
// gives "a.dcx.2.rgba".
std::string ExpectedName(const char* file, int index) {
    return index < 0 ? std::string(file) + ".rgba" : std::string(file) + "." + std::to_string(index) + ".rgba";
}

// Each fixture goes through codec detection, check and reader; then every level is widened to RGBA
// and compared. A failed ASSERT ends the whole test, so later fixtures are not run, while a failed
// EXPECT lets the loop go on.
TEST(ImgFileRead, FixturesDecodeToThePixelsPillowReads) {
    for (const FixtureCase& c : s_fixtures) {
        SCOPED_TRACE(c.file);
        std::string file = Fixture(c.file);
        ASSERT_FALSE(file.empty());
        Decoded img;
        const ImgFileCodec* codec = nullptr;
        ASSERT_TRUE(Decode(file, &img, &codec));
        EXPECT_STREQ(c.codec, codec->name);
        EXPECT_EQ(c.format, img.format);
        EXPECT_EQ(c.dims.x, img.dims.x);
        EXPECT_EQ(c.dims.y, img.dims.y);
        EXPECT_EQ(c.levels, img.levels);
        // Asked before the pixels are compared, so a reader that wrote outside its levels is
        // reported as such and not just as wrong colours.
        EXPECT_TRUE(img.GuardsIntact());
        // The cube needs its own path: Decode gives one chain of levels, so the six faces are read
        // again with ImgDdsReadCube. The continue at the end matters, as the numbered files of
        // this fixture are faces and the level loop below would take them for levels.
        if (!strcmp(c.file, "dds_cube.dds")) {
            Decoded cube;
            // One allocation holds the six chains, face after face, so the pointers of face f
            // start at f * levels. The entries of faces point into cube.ptrs, which must not be
            // reallocated before the read.
            cube.Alloc(img.format, img.dims, img.levels, IMG_CUBE_FACES);
            uint8_t* const* faces[IMG_CUBE_FACES];
            for (uint32_t f = 0; f < IMG_CUBE_FACES; ++f)
                faces[f] = cube.ptrs.data() + f * img.levels;
            GrFormat fmt;
            Coord2u d;
            uint32_t n, kind;
            ASSERT_TRUE(ImgDdsCheckKind(Bytes(file), (uint32_t)file.size(), &fmt, &d, &n, &kind));
            EXPECT_EQ(IMG_DDS_CUBE, kind);
            ImgDdsReadCube(Bytes(file), (uint32_t)file.size(), fmt, d, n, faces);
            EXPECT_TRUE(cube.GuardsIntact());
            // Only level 0 of a face is compared; the smaller levels are covered by the guard
            // check alone.
            for (uint32_t f = 0; f < IMG_CUBE_FACES; ++f)
                EXPECT_EQ(0, CountDiffering(ToRgba(fmt, d, 0, faces[f][0], nullptr),
                                            Fixture(ExpectedName(c.file, (int)f).c_str()), c.tolerance))
                    << "face " << f;
            continue;
        }
        // With a single level the index is -1, which selects the file name without a number.
        for (uint32_t i = 0; i < img.levels; ++i) {
            std::string expected = Fixture(ExpectedName(c.file, img.levels > 1 ? (int)i : -1).c_str());
            EXPECT_EQ(0, CountDiffering(ToRgba(img.format, img.dims, i, img.ptrs[i], img.palette), expected,
                                        c.tolerance, c.alpha))
                << "level " << i;
        }
    }
}

// Little builders for hand-made files.
void Put16(std::string* s, size_t at, uint32_t v) {
    (*s)[at] = (char)v;
    (*s)[at + 1] = (char)(v >> 8);
}
// Low half first, so the value is little-endian whatever the host. Like the other two, it
// overwrites bytes in place and never grows the string, which must already reach past the last
// byte written.
void Put32(std::string* s, size_t at, uint32_t v) {
    Put16(s, at, v);
    Put16(s, at + 2, v >> 16);
}
// High byte first, as PSD stores its numbers.
void Put32Be(std::string* s, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        (*s)[at + k] = (char)(v >> (24 - 8 * k));
}

// An 8-bit BMP with a 40-byte header, a 256-entry palette and the given
// pixel data (compression 0 or 1).
std::string MakeBmp8(Coord2u dims, uint32_t compression, const std::string& pixels) {
    // 54 is a 14-byte file header plus the 40-byte info header; 1024 is 256 palette entries of 4
    // bytes. The palette stays zero, so tests using these files compare indices, not colours.
    std::string s(54 + 1024, '\0');
    s[0] = 'B', s[1] = 'M';
    // Pixels start right after the palette, at 1078.
    Put32(&s, 10, 54 + 1024);
    Put32(&s, 14, 40);
    Put32(&s, 18, dims.x);
    Put32(&s, 22, dims.y);
    Put16(&s, 26, 1);
    Put16(&s, 28, 8);
    Put32(&s, 30, compression);
    Put32(&s, 34, (uint32_t)pixels.size());
    Put32(&s, 46, 256);
    s += pixels;
    // Written last because it covers the appended pixels; the check refuses a size that is off by
    // one.
    Put32(&s, 2, (uint32_t)s.size());
    return s;
}

// Returns the stored bytes of the top level, palette indices for P8, with the top row first. A
// refused file gives an empty vector, which then differs from any expected pixels.
std::vector<uint8_t> Level0(const std::string& file) {
    Decoded img;
    if (!Decode(file, &img))
        return {};
    EXPECT_TRUE(img.GuardsIntact());
    return std::vector<uint8_t>(img.ptrs[0], img.ptrs[0] + img.LevelBytes(0));
}

// Two fill rules are told apart here: pixels left out by an end of line become 0xFF, while pixels
// skipped by a delta become 0. In the delta case, one pixel of 3 and a move of (1, 1) reach x = 2
// in the upper row; everything passed over on the way is 0, and the 4 lands last.
TEST(ImgFileRead, BmpRunLengthRows) {
    // The codes fill the bottom row first, so the first run shows up in the second half of pixels.
    // Lengths are given explicitly because the codes contain zero bytes, at which a plain literal
    // would end.
    struct Case {
        const char* what;
        std::string codes;
        std::vector<uint8_t> pixels;  // top row first, 3 x 2
    } cases[] = {
        { "full rows, each with its end of line", std::string("\3\1\0\0\3\2\0\1", 8), { 2, 2, 2, 1, 1, 1 } },
        { "end of line at the start of a row", std::string("\0\0\3\7\0\1", 6), { 7, 7, 7, 0xFF, 0xFF, 0xFF } },
        { "surplus pixels of a full row dropped", std::string("\5\4\0\0\2\6\0\1", 8), { 6, 6, 0xFF, 4, 4, 4 } },
        { "no end of bitmap: zeros past the data end", std::string("\2\5", 2), { 0xFF, 0xFF, 0xFF, 5, 5, 0xFF } },
        { "delta skips set index 0", std::string("\1\3\0\2\1\1\1\4", 8), { 0, 0, 4, 3, 0, 0 } },
        { "absolute run with pad", std::string("\0\3\1\2\3\0\0\0\0\1", 10), { 0xFF, 0xFF, 0xFF, 1, 2, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.pixels, Level0(MakeBmp8({ 3, 2 }, 1, c.codes)));
    }
}

TEST(ImgFileRead, BmpChecks) {
    // Rows are padded to 4 bytes, so 3 x 2 pixels take 8.
    std::string good = MakeBmp8({ 3, 2 }, 0, std::string(8, '\1'));
    GrFormat f;
    Coord2u d;
    uint32_t n;
    // The undamaged file has to pass first; otherwise the refusals below would say nothing about
    // the field that was changed.
    ASSERT_TRUE(ImgBmpCheck(Bytes(good), (uint32_t)good.size(), &f, &d, &n));
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        // Widths 4 and 2 overwrite a field of the good file; a negative width builds a different
        // file instead.
        int width;  // bytes written (0: the file cut to `at` bytes)
    } cases[] = {
        { "file size one off", 2, (uint32_t)good.size() + 1, 4 },
        { "reserved not 0", 6, 1, 4 },
        { "header size beyond the data", 14, (uint32_t)good.size(), 4 },
        { "header size below 16", 14, 12, 4 },
        { "pixel offset inside the header", 10, 40, 4 },
        { "pixel offset beyond the data", 10, (uint32_t)good.size() + 4, 4 },
        { "two planes", 26, 2, 2 },
        { "4 bits per pixel", 28, 4, 2 },
        { "RLE of 24 bits", 28, 24, 2 },
        { "zero width", 18, 0, 4 },
        { "top-down (negative height)", 22, (uint32_t)-2, 4 },
        { "too many colours for the palette", 46, 257, 4 },
        { "image size past the data", 34, 9, 4 },
        // Image size 0 says nothing: the rows must still be in the file.
        { "rows cut short with image size 0", 34, 0, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        if (c.width == 4)
            Put32(&bad, c.at, c.value);
        else if (c.width == 2)
            Put16(&bad, c.at, c.value);
        // This case takes two changes: depth 24 is written above, and compression 1 makes it
        // run-length coded.
        if (!strcmp(c.what, "RLE of 24 bits"))
            Put32(&bad, 30, 1);
        // 7 bytes are one short of two padded rows. MakeBmp8 writes a matching file size, and the
        // zeroed image size makes no claim, so the row count itself must lead to the refusal.
        if (c.width < 0) {
            bad = MakeBmp8({ 3, 2 }, 0, std::string(7, '\1'));
            Put32(&bad, 34, 0);
        }
        EXPECT_FALSE(ImgBmpCheck(Bytes(bad), (uint32_t)bad.size(), &f, &d, &n));
    }
    // Bit-field masks follow a 40-byte header or sit inside one of 52 bytes
    // or more; a header between the two would cut them off.
    for (uint32_t h : { 40u, 44u, 52u }) {
        SCOPED_TRACE(h);
        std::string masked = good;
        Put32(&masked, 14, h);
        Put32(&masked, 30, 3);
        // 200 entries end at 66 + 800 = 866, before the pixels at 1078. The original 256 would end
        // at 1090 and run into them.
        Put32(&masked, 46, 200);  // the palette after the masks
        EXPECT_EQ(h != 44, ImgBmpCheck(Bytes(masked), (uint32_t)masked.size(), &f, &d, &n));
    }
    // An RLE8 file the size of its headers alone still decodes: the codes
    // read as zeros.
    std::string empty = MakeBmp8({ 2, 2 }, 1, "");
    // The zeros that stand in for the codes read as ends of line, so no pixel is set and each
    // takes the 0xFF fill.
    EXPECT_EQ(std::vector<uint8_t>(4, 0xFF), Level0(empty));
}

// A DDS header of dims w x h, `mips` announced, FourCC DXT1 unless masks given.
std::string MakeDds(uint32_t w, uint32_t h, uint32_t mips, uint32_t dataBytes, uint32_t caps2 = 0) {
    // 128 is the 4-byte magic number plus the 124-byte header; the pixel data after it is zero.
    std::string s(128 + dataBytes, '\0');
    Put32(&s, 0, 0x20534444);
    Put32(&s, 4, 124);
    // 0x20000 is the mip-count flag. It is set only with a non-zero count, because the check
    // refuses the flag with a count of 0.
    Put32(&s, 8, 0x1007 | (mips ? 0x20000 : 0));
    Put32(&s, 12, h);
    Put32(&s, 16, w);
    Put32(&s, 28, mips);
    Put32(&s, 76, 32);
    Put32(&s, 80, 4);
    memcpy(&s[84], "DXT1", 4);
    // Bits here turn the file into a cube or a volume; 0 leaves it a plain image.
    Put32(&s, 112, caps2);
    return s;
}

// The announced mip count is only an upper limit: the result is also bounded by the full chain for
// the size and by the levels the data really holds. A 64 x 16 image has 7 levels, from 64 down to
// 1, so 9 is cut to 7.
TEST(ImgFileRead, DdsLevelFitAndKinds) {
    // An 8 x 8 DXT1 level is 4 blocks of 8 bytes, so a cube needs 6 * 32. 0xFE00 has the cube bit
    // and six face bits, and 0x7E00 lacks one of the faces. The 65537-wide file holds its full
    // 16385 blocks, 131080 bytes, so the width is what gets it refused and not a lack of data.
    struct Case {
        const char* what;
        std::string file;
        bool accepted;
        uint32_t levels, kind;
    } cases[] = {
        // 64 x 64 DXT1: levels of 2048, 512, 128, 32, 8, 8, 8 bytes.
        { "9 announced, 6 held", MakeDds(64, 64, 9, 2048 + 512 + 128 + 32 + 8 + 8), true, 6, IMG_DDS_PLAIN },
        { "64 x 16 announcing 9 gets the full chain", MakeDds(64, 16, 9, 4096), true, 7, IMG_DDS_PLAIN },
        { "a mip count of 2^32 - 1 ends at once", MakeDds(64, 64, 0xFFFFFFFF, 4096), true, 7, IMG_DDS_PLAIN },
        { "not even one level", MakeDds(64, 64, 1, 2047), false, 0, 0 },
        { "volume", MakeDds(8, 8, 0, 32, 0x200000), true, 1, IMG_DDS_VOLUME },
        { "cube with six chains", MakeDds(8, 8, 0, 6 * 32, 0xFE00), true, 1, IMG_DDS_CUBE },
        { "cube holding five faces", MakeDds(8, 8, 0, 5 * 32, 0xFE00), false, 0, 0 },
        { "cube missing a face bit", MakeDds(8, 8, 0, 6 * 32, 0x7E00), false, 0, 0 },
        { "65537 wide", MakeDds(65537, 4, 0, 65540 * 2), false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrFormat f;
        Coord2u d;
        // The start value 0 is no valid answer: an accepted file has at least one level, so a
        // check that left n unwritten would fail below.
        uint32_t n = 0, kind = 99;
        EXPECT_EQ(c.accepted, ImgDdsCheckKind(Bytes(c.file), (uint32_t)c.file.size(), &f, &d, &n, &kind));
        if (c.accepted) {
            EXPECT_EQ(c.levels, n);
            EXPECT_EQ(c.kind, kind);
        }
    }
    std::string dds = MakeDds(8, 8, 0, 32);
    // Each row overwrites one 32-bit field of an otherwise unchanged 8 x 8 header. 0x1003 is the
    // usual 0x1007 without the width bit, and 0x21007 sets the mip-count flag while the count
    // stays 0.
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
    } damages[] = {
        { "FourCC flag clear with a FourCC", 80, 0 },
        { "unknown FourCC", 84, 0x31545844 + 0x100 },
        { "header size 121", 4, 121 },
        { "header size past the data", 4, 0x7FFFFFF0 },
        { "pixel-format size 24", 76, 24 },
        { "mip-count flag with count 0", 8, 0x21007 },
        { "no width flag", 8, 0x1003 },
    };
    for (const Damage& c : damages) {
        SCOPED_TRACE(c.what);
        std::string bad = dds;
        Put32(&bad, c.at, c.value);
        GrFormat f;
        Coord2u d;
        uint32_t n;
        EXPECT_FALSE(ImgDdsCheck(Bytes(bad), (uint32_t)bad.size(), &f, &d, &n));
    }
}

// A one-page PCX of w x h, one plane, with `coded` as its data.
std::string MakePcx(uint32_t w, uint32_t h, uint32_t paletteInfo, const std::string& coded, uint32_t bytesPerLine = 0) {
    // The header is 128 bytes and no palette is appended, so the data is the last thing in the
    // file.
    std::string s(128, '\0');
    s[0] = 10, s[1] = 5, s[2] = 1, s[3] = 8;
    // PCX stores the last column and row, not the size, hence the - 1; w and h must be at least 1,
    // or the fields would wrap to 65535.
    Put16(&s, 8, w - 1);
    Put16(&s, 10, h - 1);
    s[65] = 1;
    // 0 means a line exactly as wide as the image, the one the check accepts; another value makes
    // a padded line.
    Put16(&s, 66, bytesPerLine ? bytesPerLine : w);
    Put16(&s, 68, paletteInfo);
    return s + coded;
}

// In the run-length case 0xC0 is a run of 0, so 0x55 is dropped, and 0xFF is a run of 63, of which
// the second row takes three 9s. The DCX part builds files from pages made by ImgPcxWrite and
// checks which sequences count as a chain of levels.
TEST(ImgFileRead, PcxAndDcx) {
    GrFormat f;
    Coord2u d;
    uint32_t n;
    std::string padded = MakePcx(3, 1, 2, "\1\2\3\0", 4);
    EXPECT_FALSE(ImgPcxCheck(Bytes(padded), (uint32_t)padded.size(), &f, &d, &n)) << "bytes per line padded";
    // A zero-length run and its value byte vanish; a run longer than the
    // scanline stops at its end.
    EXPECT_EQ((std::vector<uint8_t>{ 1, 2, 3, 9, 9, 9 }), Level0(MakePcx(3, 2, 2, std::string("\xC0\x55\1\2\3\xFF\x09", 7))));

    ImgFileBytes page0, page1, page2;
    // Sized for the largest page; the smaller ones are written from the start of the same buffer.
    std::vector<uint8_t> pixels(64 * 32, 7);
    const uint8_t* level[1] = { pixels.data() };
    ASSERT_TRUE(ImgPcxWrite(level, nullptr, GR_FORMAT_L8, { 64, 32 }, 1, &page0));
    ASSERT_TRUE(ImgPcxWrite(level, nullptr, GR_FORMAT_L8, { 32, 16 }, 1, &page1));
    ASSERT_TRUE(ImgPcxWrite(level, nullptr, GR_FORMAT_L8, { 32, 32 }, 1, &page2));
    // Lays out the magic number, one 32-bit offset per page and a zero that ends the table, then
    // the pages. Each offset is the string's length just before its page is appended, so the two
    // steps in the loop must keep their order.
    auto dcx = [](std::vector<const ImgFileBytes*> pages) {
        std::string s(4 + 4 * pages.size() + 4, '\0');
        Put32(&s, 0, 0x3ADE68B1);
        for (size_t i = 0; i < pages.size(); ++i) {
            Put32(&s, 4 + 4 * i, (uint32_t)s.size());
            s.append((const char*)pages[i]->Ptr(), pages[i]->Count());
        }
        return s;
    };
    std::string chain = dcx({ &page0, &page1 });
    ASSERT_TRUE(ImgDcxCheck(Bytes(chain), (uint32_t)chain.size(), &f, &d, &n));
    EXPECT_EQ(2u, n);
    // 32 x 32 halves the width of 64 x 32 but keeps its height, so it is not the next level.
    std::string notHalved = dcx({ &page0, &page2 });
    EXPECT_FALSE(ImgDcxCheck(Bytes(notHalved), (uint32_t)notHalved.size(), &f, &d, &n));
    // More pages than the first page's chain has levels: never more levels
    // than the loader lays out.
    ImgFileBytes tiny;
    ASSERT_TRUE(ImgPcxWrite(level, nullptr, GR_FORMAT_L8, { 2, 2 }, 1, &tiny));
    ImgFileBytes one;
    ASSERT_TRUE(ImgPcxWrite(level, nullptr, GR_FORMAT_L8, { 1, 1 }, 1, &one));
    // A 2 x 2 image has two levels, 2 x 2 and 1 x 1. The extra 1 x 1 pages are what halving 1 x 1
    // would give again, so it is the number of pages that must lead to the refusal.
    std::string ok = dcx({ &tiny, &one }), tooLong = dcx({ &tiny, &one, &one, &one });
    EXPECT_TRUE(ImgDcxCheck(Bytes(ok), (uint32_t)ok.size(), &f, &d, &n));
    EXPECT_FALSE(ImgDcxCheck(Bytes(tooLong), (uint32_t)tooLong.size(), &f, &d, &n));
}

// A PSD header with `channels` and mode, the given compression and data.
std::string MakePsd(uint32_t w, uint32_t h, uint32_t channels, uint32_t mode, uint32_t compression,
                    const std::string& data) {
    // A 26-byte header, three 4-byte section lengths left at 0 and a 2-byte compression field. The
    // data therefore starts at 40.
    std::string s(26 + 12 + 2, '\0');
    memcpy(&s[0], "8BPS", 4);
    s[5] = 1;
    // Only the low byte of this 16-bit field is written, as with depth, mode and compression
    // below, so the values must stay under 256.
    s[13] = (char)channels;
    // Height comes before width in this header.
    Put32Be(&s, 14, h);
    Put32Be(&s, 18, w);
    s[23] = 8;
    s[25] = (char)mode;
    s[39] = (char)compression;
    return s + data;
}

// PSD keeps a plane per channel, in the order red, green, blue, alpha, while the reader's output
// is blue first: planes 10, 20, 30, 40 become 30, 20, 10, 40. A PackBits header h of 128 or more
// repeats the next byte 257 - h times, so 0x80 gives 129 and 0x83 gives 126, which is cut at a
// width of 2.
TEST(ImgFileRead, PsdLayouts) {
    struct Case {
        const char* what;
        std::string file;
        GrFormat format;
        std::vector<uint8_t> pixels;  // empty: refused
    } cases[] = {
        { "RGB with 5 channels reads the first four", MakePsd(1, 1, 5, 3, 0, "\x10\x20\x30\x40\x50"),
          GR_FORMAT_ARGB8888, { 0x30, 0x20, 0x10, 0x40 } },
        { "grey with 2 channels reads the first", MakePsd(2, 1, 2, 1, 0, "\1\2\3\4"), GR_FORMAT_L8, { 1, 2 } },
        // Row table: one entry per row of every channel (2 here), then the rows.
        { "PackBits header 128 repeats 129 times", MakePsd(129, 1, 1, 1, 1, std::string("\0\2\x80\x0B", 4)),
          GR_FORMAT_L8, std::vector<uint8_t>(129, 0x0B) },
        { "a PackBits row longer than the width stops at it",
          MakePsd(2, 1, 1, 1, 1, std::string("\0\3\x83\x0C\0", 5)), GR_FORMAT_L8, { 0x0C, 0x0C } },
        { "a row table past the data", MakePsd(2, 2, 1, 1, 1, std::string("\0\2", 2)), GR_FORMAT_L8, {} },
        { "row lengths past the data", MakePsd(1, 1, 1, 1, 1, std::string("\0\x09\0\1", 4)), GR_FORMAT_L8, {} },
        { "raw planes cut short", MakePsd(2, 2, 3, 3, 0, std::string(11, '\1')), GR_FORMAT_RGB888, {} },
        { "compression 2", MakePsd(1, 1, 1, 1, 2, "\1"), GR_FORMAT_L8, {} },
        { "indexed without its 768-byte colour table", MakePsd(1, 1, 1, 2, 0, "\1"), GR_FORMAT_P8, {} },
        { "RGB with 2 channels", MakePsd(1, 1, 2, 3, 0, "\1\1"), GR_FORMAT_RGB888, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value that no row expects, so an accepted file whose format was not written
        // fails.
        GrFormat f = GR_FORMATS;
        Coord2u d;
        uint32_t n;
        bool accepted = ImgPsdCheck(Bytes(c.file), (uint32_t)c.file.size(), &f, &d, &n);
        // Ends the test on a mismatch, since an accepted file with no expected pixels has nothing
        // to be compared with.
        ASSERT_EQ(!c.pixels.empty(), accepted);
        if (accepted) {
            EXPECT_EQ(c.format, f);
            EXPECT_EQ(c.pixels, Level0(c.file));
        }
    }
    // Section lengths that run past the data (resources here) refuse.
    std::string file = MakePsd(1, 1, 1, 1, 0, "\1");
    // Offset 30 is the second of the three section lengths. Added to position 34 in 32 bits, it
    // would wrap round to 18, back inside the file, so the check must compare without such a wrap.
    Put32Be(&file, 30, 0xFFFFFFF0);
    GrFormat f;
    Coord2u d;
    uint32_t n;
    EXPECT_FALSE(ImgPsdCheck(Bytes(file), (uint32_t)file.size(), &f, &d, &n));
}

// An 18-byte TGA header.
std::string MakeTga(uint32_t type, uint32_t w, uint32_t h, uint32_t depth, uint32_t descriptor) {
    // The ID length and the colour-map fields stay 0, so pixel data follows the header at once
    // unless a test sets them.
    std::string s(18, '\0');
    s[2] = (char)type;
    Put16(&s, 12, w);
    Put16(&s, 14, h);
    s[16] = (char)depth;
    // Bit 0x20 puts the top row first, 0x10 fills rows from right to left, and the low four bits
    // count alpha bits.
    s[17] = (char)descriptor;
    return s;
}

TEST(ImgFileRead, TgaPacketsFootersAndMaps) {
    // 26 bytes: two 32-bit offsets, zero for none, and an 18-byte signature that includes its
    // final zero byte, hence the explicit length.
    const std::string footer = std::string(8, '\0') + std::string("truevision-xfile.\0", 18);
    // A packet header with the top bit set repeats one value, otherwise raw values follow; the low
    // seven bits are the count less one. So 0x81 is two equal pixels and 0x03 four raw ones. With
    // descriptor 0x30, the raw pair 1, 2 in the lower row goes in from the right and reads 2, 1 in
    // memory.
    struct Case {
        const char* what;
        std::string file;
        std::vector<uint8_t> pixels;  // empty: refused
    } cases[] = {
        // 2 x 2 grey, bottom row first.
        { "a run past the last pixel stops there", MakeTga(11, 2, 2, 8, 0) + std::string("\xFF\x07", 2), { 7, 7, 7, 7 } },
        { "raw packets run on across rows", MakeTga(11, 2, 2, 8, 0) + std::string("\x03\1\2\3\4", 5), { 3, 4, 1, 2 } },
        { "runs fill right to left, top row first", MakeTga(11, 2, 2, 8, 0x30) + std::string("\x81\x05\x01\x01\x02", 5),
          { 5, 5, 2, 1 } },
        { "packets past the data read 0", MakeTga(11, 2, 2, 8, 0) + std::string("\x81\x05", 2), { 0, 0, 5, 5 } },
        { "the coded data ends at the footer (lower-case signature)",
          MakeTga(11, 2, 2, 8, 0) + std::string("\x81\x05", 2) + footer, { 0, 0, 5, 5 } },
        { "a true-colour file carrying a colour map reads after it",
          [] {
              // Type 2 does not use a map, but this file has one: two entries of 24 bits, the 6
              // bytes of 0x11 that must be skipped to reach the pixel.
              std::string s = MakeTga(2, 1, 1, 24, 0);
              s[1] = 1;
              s[5] = 2;
              s[7] = 24;
              return s + std::string(6, '\x11') + "\x01\x02\x03";
          }(),
          { 1, 2, 3 } },
        { "raw pixels cut short", MakeTga(3, 2, 2, 8, 0) + "\1\2\3", {} },
        { "a footer offset inside the pixels", MakeTga(3, 1, 1, 8, 0) + "\1" + std::string("\x05\0\0\0", 4) +
          std::string(4, '\0') + std::string("TRUEVISION-XFILE.\0", 18), {} },
        { "zero width", MakeTga(3, 0, 2, 8, 0), {} },
        { "24 bits with 8 alpha bits", MakeTga(2, 1, 1, 24, 8) + "\1\2\3", {} },
        { "colour-mapped without a map", MakeTga(1, 1, 1, 8, 0) + "\1", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrFormat f;
        Coord2u d;
        uint32_t n;
        bool accepted = ImgTgaCheck(Bytes(c.file), (uint32_t)c.file.size(), &f, &d, &n);
        // The check alone decides here, before Level0 runs check and reader together, so a refusal
        // is not confused with a wrong pixel.
        ASSERT_EQ(!c.pixels.empty(), accepted);
        if (accepted) {
            EXPECT_EQ(c.pixels, Level0(c.file));
        }
    }
}

// Every fixture, cut short and with bytes changed at random: each check
// either refuses or its reader stays inside the buffers of the image it
// described.  (The long run of this is the fuzz targets'.)
TEST(ImgFileRead, DamagedFilesAreRefusedOrReadInBounds) {
    // A fixed seed makes a failing file and round come up again on the next run, provided the
    // fixture table before it is unchanged.
    std::mt19937 random(44);
    for (const FixtureCase& c : s_fixtures) {
        SCOPED_TRACE(c.file);
        const std::string good = Fixture(c.file);
        for (int round = 0; round < 120; ++round) {
            std::string bad = good;
            if (round < 20) {
                // The remainder is below the full length, so at least one byte is lost, and the
                // file may end up empty.
                bad.resize(random() % bad.size());
            } else {
                int changes = 1 + (int)(random() % 4);
                for (int k = 0; k < changes; ++k) {
                    // Odd rounds hit the first 160 bytes, where the headers are, as random
                    // positions in a large file would mostly land in pixels. Even rounds hit any
                    // byte.
                    size_t at = round % 2 ? random() % (bad.size() < 160 ? bad.size() : 160) : random() % bad.size();
                    // Every third round writes just 0 or 0xFF, the extreme values for sizes and
                    // counts; the others write any byte.
                    bad[at] = (char)(round % 3 ? random() : (random() % 2 ? 0xFF : 0));
                }
            }
            Decoded img;
            GrFormat f;
            Coord2u d;
            uint32_t n;
            const ImgFileCodec* codec = ImgFileFindCodec(Bytes(bad), (uint32_t)bad.size(), &f, &d, &n);
            // The codec test must come first: f, d and n hold values only after a check has
            // accepted the file. Damaged headers can describe huge images, so chains above 64 MB
            // are passed over and not allocated.
            if (!codec || ImgCalcChainSize(ImgFmtGetBitCount(f), ImgFmtGetBlockDims(f), d, n) > (64u << 20))
                continue;
            // Checked before the allocation: a level beyond the full chain would have no size to
            // lay out.
            ASSERT_LE(n, ImgCalcLevelCount(d));
            img.Alloc(f, d, n);
            // The reader gets the same bytes, size and description that the check accepted, which
            // is the contract between the two. It gets a palette only if the format has one.
            codec->read(Bytes(bad), (uint32_t)bad.size(), f, d, n, img.ptrs.data(),
                        (ImgFmtClassify(f) & IMG_FMT_PALETTED) ? img.palette : nullptr);
            // What the pixels look like does not matter for a damaged file, only that the writes
            // stayed inside the levels.
            ASSERT_TRUE(img.GuardsIntact()) << "round " << round;
        }
    }
}

}  // namespace imgfile_read
