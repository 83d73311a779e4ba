// Image file writers: exact sizes and bytes, refusals, the extension table,
// and round trips through our own readers.  The files are also left in
// <build>/imgwrite with the pixels they hold, for the check with Pillow
// (written_pillow.py).
#include "imgfiletest.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgtga.h"

using namespace imgfiletest;

namespace imgfile_write {

// Builds the value from four bytes, lowest first, so header fields can be read at unaligned
// offsets such as 2 or 10. Each byte is widened before its shift, so a top byte of 0x80 or more
// does not run into the sign bit of an int. at + 3 must lie inside b.
uint32_t Get32(const ImgFileBytes& b, size_t at) {
    return (uint32_t)b.Ptr()[at] | (uint32_t)b.Ptr()[at + 1] << 8 | (uint32_t)b.Ptr()[at + 2] << 16 |
           (uint32_t)b.Ptr()[at + 3] << 24;
}

// The range is not checked here: from + count must not go past b.Count().
std::vector<uint8_t> Tail(const ImgFileBytes& b, size_t from, size_t count) {
    return std::vector<uint8_t>(b.Ptr() + from, b.Ptr() + from + count);
}

// One zeroed buffer, large enough for 256 x 256 at 4 bytes a pixel, serves as the source of the
// plain images below. out is used again by one writer after another, so the sizes also show that a
// writer replaces what was there: 76 bytes after the first 18, not 94.
TEST(ImgFileWrite, ExactSizesAndBytes) {
    ImgFileBytes out;
    std::vector<uint8_t> px(256 * 256 * 4, 0);
    const uint8_t* level[1] = { px.data() };

    // 3 x 2 pixels of 3 bytes are 18: no header, and rows of 9 bytes that are not padded to 12.
    EXPECT_TRUE(ImgRawWrite(level, nullptr, GR_FORMAT_RGB888, { 3, 2 }, 1, &out));
    EXPECT_EQ(18u, out.Count());
    EXPECT_FALSE(ImgRawWrite(level, nullptr, GR_FORMAT_P8, { 3, 2 }, 1, &out));

    // 2 x 1 XRGB 8888: bit fields, masks after the 40-byte header.
    ASSERT_TRUE(ImgBmpWrite(level, nullptr, GR_FORMAT_XRGB8888, { 2, 1 }, 1, &out));
    // 14 + 40 header bytes and 12 of masks end at 66, the pixels start at the next multiple of 4,
    // 68, and two pixels of 4 bytes end at 76. Offset 2 holds the file size, 10 the start of the
    // pixels, 30 the compression (3 is bit fields), and from 54 come the red, green and blue
    // masks.
    EXPECT_EQ(76u, out.Count());
    EXPECT_EQ(76u, Get32(out, 2));
    EXPECT_EQ(68u, Get32(out, 10));
    EXPECT_EQ(3u, Get32(out, 30));
    EXPECT_EQ(0x00FF0000u, Get32(out, 54));
    EXPECT_EQ(0x0000FF00u, Get32(out, 58));
    EXPECT_EQ(0x000000FFu, Get32(out, 62));

    // An 8-bit image that coding cannot shrink stays uncompressed through "rle".
    std::vector<uint8_t> noise(16);
    // Gives 1, 8, 15 and so on up to 106: no two neighbours are equal, so there is no run to code.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (uint8_t)(i * 7 + 1);
    const uint8_t* noiseLevel[1] = { noise.data() };
    uint32_t palette[256] = {};
    ASSERT_TRUE(ImgFileFindWriter("x.rle")(noiseLevel, palette, GR_FORMAT_P8, { 4, 4 }, 1, &out));
    EXPECT_EQ(0u, Get32(out, 30));
    EXPECT_EQ(1080u + 16, out.Count());  // pixels at the header's end rounded up to 4
    // ...and a flat one is coded: (4, v) per row, (0, 0) or (0, 1) after it.
    std::vector<uint8_t> flat(16, 9);
    const uint8_t* flatLevel[1] = { flat.data() };
    ASSERT_TRUE(ImgBmpWriteRle(flatLevel, palette, GR_FORMAT_P8, { 4, 4 }, 1, &out));
    EXPECT_EQ(1u, Get32(out, 30));
    // The coded pixels follow the palette directly at 1078, without the rounding to 1080 seen in
    // the uncompressed file.
    EXPECT_EQ(54u + 1024, Get32(out, 10));
    // The coded rows take 4 x 4 = 16 bytes, as many as the plain pixels would, so this image sits
    // close to the point where coding stops paying. The last row ends with the end-of-bitmap pair
    // (0, 1) in place of an end of line.
    EXPECT_EQ((std::vector<uint8_t>{ 4, 9, 0, 0, 4, 9, 0, 0, 4, 9, 0, 0, 4, 9, 0, 1 }), Tail(out, 54 + 1024, 16));

    // TGA: 1 x 1 RGB stays raw (the coded form is bigger): 18 + 3 + 26.
    ASSERT_TRUE(ImgTgaWrite(level, nullptr, GR_FORMAT_RGB888, { 1, 1 }, 1, &out));
    EXPECT_EQ(47u, out.Count());
    // Byte 2 is the image type, 2 for plain true colour; the run-length type would be 10. Coding
    // this pixel would take a packet byte and its 3 bytes, 4 against 3.
    EXPECT_EQ(2, out.Ptr()[2]);
    uint8_t row[] = { 5, 5, 5, 5, 1, 2 };
    uint8_t coded[8] = {};
    // A packet byte holds the count less one, with the high bit set for a run. Four 5s become
    // 0x83, 5 and the two unlike pixels become 0x01, 1, 2: 5 bytes for 6.
    EXPECT_EQ(5u, ImgTgaRleEncode(coded, coded + sizeof(coded), row, 1, { 6, 1 }));
    EXPECT_EQ((std::vector<uint8_t>{ 0x83, 5, 0x01, 1, 2 }), std::vector<uint8_t>(coded, coded + 5));

    // PCX: 1 x 1 grey is a header, the coded byte and the grey tail.
    ASSERT_TRUE(ImgPcxWrite(level, nullptr, GR_FORMAT_L8, { 1, 1 }, 1, &out));
    // 128 header bytes, 1 coded byte, then the palette marker 12 and 256 x 3 palette bytes: 128 +
    // 1 + 769 = 898. The marker is therefore at 129.
    EXPECT_EQ(898u, out.Count());
    EXPECT_EQ(12, out.Ptr()[129]);
    uint8_t c5[1] = { 0xC5 };
    const uint8_t* c5Level[1] = { c5 };
    ASSERT_TRUE(ImgPcxWrite(c5Level, nullptr, GR_FORMAT_L8, { 1, 1 }, 1, &out));
    // A PCX byte with both top bits set is a run count, so the pixel 0xC5 cannot stand alone. It
    // has to be written as a run of one, 0xC1 0xC5, or a reader would take it for a run of five.
    EXPECT_EQ((std::vector<uint8_t>{ 0xC1, 0xC5 }), Tail(out, 128, 2));

    // PSD: 2 x 2 ARGB is 40 + 16 bytes, alpha the fourth plane.
    uint8_t argb[16];
    for (int i = 0; i < 16; ++i)
        argb[i] = (uint8_t)(i * 16 + 1);
    const uint8_t* argbLevel[1] = { argb };
    ASSERT_TRUE(ImgPsdWrite(argbLevel, nullptr, GR_FORMAT_ARGB8888, { 2, 2 }, 1, &out));
    EXPECT_EQ(56u, out.Count());
    // The file stores whole planes of 4 bytes from offset 40, so the fourth starts at 40 + 3 * 4 =
    // 52. In memory the alpha is the last byte of each pixel, here 49, 113, 177 and 241, and
    // distinct source bytes make a swapped plane show.
    EXPECT_EQ((std::vector<uint8_t>{ argb[3], argb[7], argb[11], argb[15] }), Tail(out, 52, 4));

    // DDS: one 256 x 256 DXT1 level.
    ASSERT_TRUE(ImgDdsWrite(level, nullptr, GR_FORMAT_DXT1, { 256, 256 }, 1, &out));
    // A 128-byte header and 64 x 64 blocks of 8 bytes: 128 + 32768.
    EXPECT_EQ(32896u, out.Count());
    // Caps, height, width, pixel format and linear size (1 + 2 + 4 + 0x1000 + 0x80000). The mip
    // count flag is absent for a single level, and the linear size at offset 20 is the 32768 bytes
    // of that level.
    EXPECT_EQ(0x81007u, Get32(out, 8));
    EXPECT_EQ(32768u, Get32(out, 20));
}

TEST(ImgFileWrite, RefusedFormatsAndDims) {
    std::vector<uint8_t> px(65536 * 4);
    const uint8_t* level[1] = { px.data() };
    uint32_t palette[256] = {};
    // 65536 is the first size that does not fit a 16-bit field; the largest one that does, 65535,
    // is written after the loop to pin the limit from both sides.
    struct Case {
        const char* what;
        ImgFileWriteProc write;
        GrFormat format;
        Coord2u dims;
        uint32_t levels;
    } cases[] = {
        { "TGA 65536 wide", ImgTgaWrite, GR_FORMAT_L8, { 65536, 1 }, 1 },
        { "PCX 65536 high", ImgPcxWrite, GR_FORMAT_L8, { 1, 65536 }, 1 },
        { "DCX 65536 wide", ImgDcxWrite, GR_FORMAT_L8, { 65536, 1 }, 1 },
        { "BMP with alpha", ImgBmpWrite, GR_FORMAT_ARGB8888, { 1, 1 }, 1 },
        { "BMP of two levels", ImgBmpWrite, GR_FORMAT_RGB888, { 2, 2 }, 2 },
        { "TGA of RGB 565", ImgTgaWrite, GR_FORMAT_RGB565, { 1, 1 }, 1 },
        { "PCX of ARGB", ImgPcxWrite, GR_FORMAT_ARGB8888, { 1, 1 }, 1 },
        { "PSD of A 8", ImgPsdWrite, GR_FORMAT_A8, { 1, 1 }, 1 },
        { "DDS of P 8", ImgDdsWrite, GR_FORMAT_P8, { 1, 1 }, 1 },
        { "zero height", ImgTgaWrite, GR_FORMAT_L8, { 1, 0 }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImgFileBytes out;
        // A palette is passed in each case, so the refusal of P 8 by DDS cannot come from a
        // missing one. out is new for each case and has to stay empty when the writer returns
        // false.
        EXPECT_FALSE(c.write(level, palette, c.format, c.dims, c.levels, &out));
        EXPECT_EQ(0u, out.Count());
    }
    ImgFileBytes widest;
    EXPECT_TRUE(ImgTgaWrite(level, palette, GR_FORMAT_L8, { 65535, 1 }, 1, &widest));
    EXPECT_TRUE(ImgPcxWrite(level, palette, GR_FORMAT_L8, { 65535, 1 }, 1, &widest));
}

TEST(ImgFileWrite, ExtensionTable) {
    // The names show how the lookup works: case is ignored, the text after the last dot decides
    // ("a.b.RLE"), a bare "dcx" counts as an extension, and folders before the name do no harm. An
    // unknown or empty extension gives null, so a caller must test the result before calling it.
    struct Case {
        const char* name;
        ImgFileWriteProc writer;
    } cases[] = {
        { "shot.bmp", ImgBmpWrite }, { "a.b.RLE", ImgBmpWriteRle }, { "dcx", ImgDcxWrite }, { "x.dds", ImgDdsWrite },
        { "Screens\\shot.JPG", ImgJpegWrite }, { "x.jpeg", nullptr }, { "x.Pcx", ImgPcxWrite },
        { "x.psd", ImgPsdWrite }, { "x.raw", ImgRawWrite }, { "x.tga", ImgTgaWrite }, { "x.png", nullptr },
        { "x.", nullptr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.writer, ImgFileFindWriter(c.name)) << c.name;
    EXPECT_NE(nullptr, ImgFileFindWriter("x.ATEX"));
    EXPECT_NE(ImgFileFindWriter("x.atex"), ImgFileFindWriter("x.attx"));
}

// A test image of each kind: gradients and a few runs, so coding has work.
std::vector<uint8_t> MakePixels(GrFormat format, Coord2u dims) {
    // bpp is in bytes, so the format must have whole bytes per pixel. The left third of a row is
    // constant (40 * k + y), which gives runs; further right the value grows by 9 a pixel. At
    // width 37 the runs are 12 pixels long, and at x = 12, y = 0 the first byte is 108. Sums wrap
    // at 256.
    const uint32_t bpp = ImgFmtGetBitCount(format) / 8;
    std::vector<uint8_t> px((size_t)dims.x * dims.y * bpp);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            for (uint32_t k = 0; k < bpp; ++k)
                px[((size_t)y * dims.x + x) * bpp + k] =
                    (uint8_t)(x < dims.x / 3 ? 40 * k + y : x * 9 + y * 5 + k * 70 + (k == 3 ? 128 : 0));
    return px;
}

TEST(ImgFileWrite, WrittenFilesReadBackUnchanged) {
    // The extension of name picks the writer, while Decode finds the reader from the bytes alone,
    // so a file must also be recognisable by its contents.
    struct Case {
        const char* name;
        GrFormat format;
        bool exportToPillow;
    } cases[] = {
        { "p8.bmp", GR_FORMAT_P8, true },          { "p8.rle", GR_FORMAT_P8, false },
        { "rgb.bmp", GR_FORMAT_RGB888, true },     { "xrgb.bmp", GR_FORMAT_XRGB8888, true },
        { "rgb565.bmp", GR_FORMAT_RGB565, false }, { "rgb555.bmp", GR_FORMAT_RGB555, false },
        { "argb.tga", GR_FORMAT_ARGB8888, true },  { "rgb.tga", GR_FORMAT_RGB888, true },
        { "l8.tga", GR_FORMAT_L8, true },          { "p8.tga", GR_FORMAT_P8, true },
        { "a8.tga", GR_FORMAT_A8, false },         { "argb1555.tga", GR_FORMAT_ARGB1555, false },
        { "rgb555.tga", GR_FORMAT_RGB555, false }, { "rgb.pcx", GR_FORMAT_RGB888, true },
        { "l8.pcx", GR_FORMAT_L8, true },          { "p8.pcx", GR_FORMAT_P8, true },
        { "argb.psd", GR_FORMAT_ARGB8888, true },  { "rgb.psd", GR_FORMAT_RGB888, true },
        { "l8.psd", GR_FORMAT_L8, true },          { "p8.psd", GR_FORMAT_P8, true },
        { "argb.dds", GR_FORMAT_ARGB8888, true },  { "l8.dds", GR_FORMAT_L8, true },
        { "a8.dds", GR_FORMAT_A8, false },         { "vu88.dds", GR_FORMAT_VU88, false },
        { "rgb565.dds", GR_FORMAT_RGB565, false },
    };
    const std::wstring dir = WrittenDir();
    // Odd sizes that are no multiple of 4 bring row padding into play: an RGB 888 row is 111 bytes
    // and a BMP row is padded to 112, which the reader must drop again.
    const Coord2u dims = { 37, 21 };
    uint32_t palette[256];
    // Spreads the index over the three colour bytes; entry 1 is 0xFF9E3779. Alpha is 0xFF
    // throughout because the memcmp below compares whole entries, and palettes of RGB triples, as
    // in PCX, carry no alpha to bring back.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | (i * 0x9E3779B1u >> 8 & 0xFFFFFF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> px = MakePixels(c.format, dims);
        const uint8_t* level[1] = { px.data() };
        ImgFileBytes out;
        ASSERT_TRUE(ImgFileFindWriter(c.name)(level, palette, c.format, dims, 1, &out));
        std::string file((const char*)out.Ptr(), out.Count());
        Decoded img;
        // Has to stop the test on failure, since img.ptrs is empty when no codec accepts the file.
        ASSERT_TRUE(Decode(file, &img));
        EXPECT_EQ(c.format, img.format);
        EXPECT_EQ(dims.x, img.dims.x);
        EXPECT_EQ(dims.y, img.dims.y);
        EXPECT_EQ(px, std::vector<uint8_t>(img.ptrs[0], img.ptrs[0] + img.LevelBytes(0)));
        if (c.format == GR_FORMAT_P8) {
            EXPECT_EQ(0, memcmp(palette, img.palette, sizeof(palette)));
        }
        if (c.exportToPillow) {
            std::wstring name(c.name, c.name + strlen(c.name));
            if (name.size() > 4 && name.compare(name.size() - 4, 4, L".rle") == 0)
                name += L".bmp";
            // Made from the source pixels, not from the decoded image, so the check with Pillow
            // does not depend on our own readers.
            std::vector<uint8_t> rgba = ToRgba(c.format, dims, 0, px.data(), palette);
            ASSERT_TRUE(TestWriteFile(dir + name, out.Ptr(), out.Count()));
            ASSERT_TRUE(TestWriteFile(dir + name + L".rgba", rgba.data(), rgba.size()));
        }
    }
    // A P 8 palette with alpha travels in a 32-bit TGA colour map.
    palette[5] = 0x40112233;
    std::vector<uint8_t> px = MakePixels(GR_FORMAT_P8, dims);
    const uint8_t* level[1] = { px.data() };
    ImgFileBytes out;
    ASSERT_TRUE(ImgTgaWrite(level, palette, GR_FORMAT_P8, dims, 1, &out));
    // Byte 7 is the number of bits in a colour map entry. One entry with alpha 0x40 among opaque
    // ones is enough to need 32.
    EXPECT_EQ(32, out.Ptr()[7]);
    Decoded img;
    ASSERT_TRUE(Decode(std::string((const char*)out.Ptr(), out.Count()), &img));
    EXPECT_EQ(0x40112233u, img.palette[5]);
}

TEST(ImgFileWrite, ChainsReadBackUnchanged) {
    // Four levels, 32 x 8, 16 x 4, 8 x 2 and 4 x 1, so the chain stops before 1 x 1 and the stored
    // level count matters. The last two are less than a DXT block high.
    const Coord2u dims = { 32, 8 };
    for (GrFormat format : { GR_FORMAT_RGB888, GR_FORMAT_DXT5 }) {
        for (const char* name : { "x.dcx", "x.dds" }) {
            // DCX is a container of PCX images, which have no block-compressed form.
            if (format == GR_FORMAT_DXT5 && !strcmp(name, "x.dcx"))
                continue;
            SCOPED_TRACE(name);
            std::vector<std::vector<uint8_t>> levels;
            std::vector<const uint8_t*> ptrs;
            for (uint32_t i = 0; i < 4; ++i) {
                levels.emplace_back(ImgCalcFormatLevelSize(format, dims, i));
                // The start value moves by 50 from level to level, so a level read from the wrong
                // offset does not match.
                for (size_t k = 0; k < levels.back().size(); ++k)
                    levels.back()[k] = (uint8_t)(k * 13 + i * 50);
            }
            for (auto& l : levels)
                ptrs.push_back(l.data());
            ImgFileBytes out;
            ASSERT_TRUE(ImgFileFindWriter(name)(ptrs.data(), nullptr, format, dims, 4, &out));
            Decoded img;
            ASSERT_TRUE(Decode(std::string((const char*)out.Ptr(), out.Count()), &img));
            // Stops the test on a mismatch because the loop below indexes four entries of
            // img.ptrs.
            ASSERT_EQ(4u, img.levels);
            for (uint32_t i = 0; i < 4; ++i)
                EXPECT_EQ(levels[i], std::vector<uint8_t>(img.ptrs[i], img.ptrs[i] + img.LevelBytes(i)));
        }
    }
}

}  // namespace imgfile_write
