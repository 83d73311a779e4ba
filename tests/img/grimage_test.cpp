// The graphics core's image functions: loading by content (fixtures written
// by Pillow and the other tools), palettes resolved or kept, saving by
// extension and reading back, failed saves, hostile headers, rectangle
// blits, mip building and resizing.
#include "imgfiletest.h"
#include "base/rtl/mem.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/exe/exefile.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgscale.h"

#include <algorithm>

using namespace imgfiletest;

namespace grimage_test {

// Each char becomes one wchar_t with no decoding, so this is only right for ASCII names such as
// the fixtures'.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring FixturePath(const char* name) { return Wide(std::string(VX_IMG_FILES) + "/" + name); }

// An owned image block, freed at the end of the scope.
struct Image {
    // Null until a load fills it. A refused load sets it back to null, so the destructor also runs
    // GrImageFree on null.
    uint8_t** bits = nullptr;
    // Filled only when a load is asked to keep the palette. The tests never free a palette on its
    // own, only the bits it came with.
    uint32_t* palette = nullptr;
    // GR_FORMATS is also what a refused load reports, so a fresh Image and a refused one look the
    // same.
    GrFormat format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
    // The struct can still be copied, and a copy would free the same block twice. Keep one Image
    // per load and pass it by reference.
    ~Image() { GrImageFree(bits); }
    // Without keepPalette the loader gets a null palette pointer, which asks it to resolve a
    // paletted file to RGB 888 or ARGB 8888. With it the format stays P 8 and the entries arrive
    // in palette.
    bool Load(const std::string& file, bool keepPalette = false) {
        return GrImageLoadFromMemory((uint32_t)file.size(), file.data(), &bits, keepPalette ? &palette : nullptr,
                                     &format, &dims, &levels);
    }
    // Copies one level out so that it can be compared as a vector. The size follows from the
    // format and the level's own dims; the image must be loaded and i must lie within its chain.
    std::vector<uint8_t> Level(uint32_t i) const {
        return std::vector<uint8_t>(bits[i], bits[i] + ImgCalcFormatLevelSize(format, dims, i));
    }
};

// ARGB 8888 levels (0: the full chain) with a pattern that varies in colour
// and alpha.
uint8_t** PatternArgb(Coord2u dims, uint32_t levels, bool opaque = false) {
    // The allocator gets levels as the caller gave it, 0 included. The count is only turned into a
    // real one below, for the fill loop.
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    if (!levels || levels > GrImageCalcLevels(dims))
        levels = GrImageCalcLevels(dims);
    for (uint32_t l = 0; l < levels; ++l) {
        // Each side halves per level and stops at 1: for 64 x 16, level 5 is 2 x 1 and level 6 is
        // 1 x 1.
        Coord2u d = { std::max(1u, dims.x >> l), std::max(1u, dims.y >> l) };
        uint32_t* px = (uint32_t*)bits[l];
        for (uint32_t y = 0; y < d.y; ++y)
            for (uint32_t x = 0; x < d.x; ++x) {
                // The level number enters the alpha, so neighbouring levels differ even at the
                // same pixel: x 3, y 2 gives 133 on level 0 and 197 on level 1. The mask keeps the
                // sum in one byte.
                uint32_t a = opaque ? 0xFF : (x * 37 + y * 11 + l * 64) & 0xFF;
                px[y * d.x + x] = a << 24 | ((x * 255 / d.x) << 16) | ((y * 255 / d.y) << 8) | ((x ^ y) * 9 & 0xFF);
            }
    }
    // The caller owns the block and hands it to GrImageFree.
    return bits;
}

TEST(GrImageLoad, FilesAreRecognisedByContent) {
    struct Case {
        const char* file;
        bool keepPalette;
        GrFormat format;  // as reported
        uint32_t levels;
        // The largest difference allowed between any RGBA byte and the fixture's. Only the DXT5
        // row allows 1; the others must match exactly.
        int tolerance;
    } cases[] = {
        { "bmp_p8.bmp", false, GR_FORMAT_RGB888, 1, 0 },  // an opaque palette resolves to RGB 888
        { "bmp_p8.bmp", true, GR_FORMAT_P8, 1, 0 },
        { "bmp_rgb24.bmp", false, GR_FORMAT_RGB888, 1, 0 },
        { "tga_rgb32.tga", false, GR_FORMAT_ARGB8888, 1, 0 },
        { "tga_p8_rle.tga", false, GR_FORMAT_RGB888, 1, 0 },
        { "pcx_p8.pcx", true, GR_FORMAT_P8, 1, 0 },
        { "pcx_netpbm_rgb.pcx", false, GR_FORMAT_RGB888, 1, 0 },
        { "dcx_rgb3.dcx", false, GR_FORMAT_RGB888, 3, 0 },
        { "psd_rgba_rle.psd", false, GR_FORMAT_ARGB8888, 1, 0 },
        { "psd_p8_rle.psd", false, GR_FORMAT_RGB888, 1, 0 },
        { "dds_dxt5.dds", false, GR_FORMAT_DXT5, 1, 1 },
        { "dds_l8.dds", false, GR_FORMAT_L8, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Image img;
        // A null palette pointer makes the loader resolve the palette. That is why bmp_p8.bmp
        // appears twice in the table, once as RGB 888 and once as P 8.
        ASSERT_TRUE(GrImageLoadFile(FixturePath(c.file).c_str(), &img.bits, c.keepPalette ? &img.palette : nullptr,
                                    &img.format, &img.dims, &img.levels));
        EXPECT_EQ(c.format, img.format);
        EXPECT_EQ(c.levels, img.levels);
        EXPECT_EQ(c.keepPalette, img.palette != nullptr);
        // Laid out for the full chain, whatever the file holds.
        EXPECT_TRUE(ImgMemValidate(img.bits, img.format, img.dims, 0, c.keepPalette));
        // Fixtures with several levels have one pixel file per level: dcx_rgb3.dcx is compared
        // with dcx_rgb3.dcx.0.rgba, bmp_p8.bmp with bmp_p8.bmp.rgba. Only level 0 is compared
        // here.
        std::string expected = Fixture((std::string(c.file) + (c.levels > 1 ? ".0.rgba" : ".rgba")).c_str());
        std::vector<uint8_t> ours = ToRgba(img.format, img.dims, 0, img.bits[0], img.palette);
        // An ASSERT, since the loop below indexes expected by the size of ours.
        ASSERT_EQ(expected.size(), ours.size());
        int worst = 0;
        // The fixture's chars go through uint8_t first. Where char is signed, 0xF0 would otherwise
        // count as -16 instead of 240.
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, abs((int)ours[i] - (int)(uint8_t)expected[i]));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(GrImageLoad, PalettesAndWhatIsAskedFor) {
    // A P 8 TGA whose palette has one translucent entry.
    uint32_t palette[256];
    // Entry 255 carries past 24 bits (255 * 0x010203 = 0x10100FD), but the carry lands in alpha
    // bits that are already set, so every entry starts opaque.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | i * 0x010203;
    std::vector<uint8_t> px(16 * 8);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (uint8_t)(i * 7);
    // Makes this the one pixel that uses entry 200. The pattern i * 7 mod 256 would first reach
    // 200 at i = 248, and there are only 128 pixels.
    px[5] = 200;
    const uint8_t* level[1] = { px.data() };
    GrImageBytes opaqueFile, translucentFile;
    ASSERT_TRUE(GrImageSaveToMemory(&opaqueFile, "p.tga", level, palette, GR_FORMAT_P8, { 16, 8 }, 1));
    // Both files hold the same indices and differ in this entry alone, so any change in the
    // reported format comes from the palette's alpha.
    palette[200] = 0x80FFFFFF;
    ASSERT_TRUE(GrImageSaveToMemory(&translucentFile, "p.tga", level, palette, GR_FORMAT_P8, { 16, 8 }, 1));
    std::string opaque((const char*)opaqueFile.Ptr(), opaqueFile.Count());
    std::string translucent((const char*)translucentFile.Ptr(), translucentFile.Count());

    // Only the format asked for: the palette decides it, so the file is decoded.
    GrFormat format = GR_FORMAT_DXT1;
    // Every output but the format is null, so the caller receives no image to free. The format
    // starts as DXT1, which cannot pass for the answer.
    EXPECT_TRUE(GrImageLoadFromMemory((uint32_t)opaque.size(), opaque.data(), nullptr, nullptr, &format, nullptr,
                                      nullptr));
    EXPECT_EQ(GR_FORMAT_RGB888, format);
    Coord2u dims = {};
    EXPECT_TRUE(GrImageLoadFromMemory((uint32_t)translucent.size(), translucent.data(), nullptr, nullptr, &format,
                                      &dims, nullptr));
    EXPECT_EQ(GR_FORMAT_ARGB8888, format);
    EXPECT_EQ(16u, dims.x);

    Image img;
    ASSERT_TRUE(img.Load(translucent));
    EXPECT_EQ(GR_FORMAT_ARGB8888, img.format);
    // Pixel 5 must come out as 0x80FFFFFF and the rest with alpha 255, so the alpha of the palette
    // reaches the resolved pixels.
    for (size_t i = 0; i < px.size(); ++i)
        ASSERT_EQ(palette[px[i]], ((uint32_t*)img.bits[0])[i]) << i;
    Image kept;
    // The same file with its palette kept: the indices and all 256 entries, the translucent one
    // included, must survive the save and the load.
    ASSERT_TRUE(kept.Load(translucent, true));
    EXPECT_EQ(GR_FORMAT_P8, kept.format);
    EXPECT_EQ(0, memcmp(palette, kept.palette, sizeof(palette)));
    EXPECT_EQ(px, kept.Level(0));
}

TEST(GrImageLoad, RefusedDataResetsEveryOutput) {
    std::string bmp = Fixture("bmp_rgb24.bmp");
    std::string wrongSize = bmp;
    wrongSize[2] ^= 1;  // the header's file size no longer matches
    // 4 bytes of magic, a 124-byte header and 64 bytes of data, for an image that claims 65536 x
    // 65536.
    std::string hostileDds(128 + 64, '\0');
    memcpy(&hostileDds[0], "DDS ", 4);
    const uint32_t ddsHeader[] = { 124, 0x1007, 65536, 65536, 0, 0, 1 };
    memcpy(&hostileDds[4], ddsHeader, sizeof(ddsHeader));
    const uint32_t ddsPixel[] = { 32, 4, 0x31545844 };  // "DXT1"
    memcpy(&hostileDds[76], ddsPixel, sizeof(ddsPixel));
    // An RLE TGA that claims 65535 x 65535 32-bit pixels in a few bytes.
    std::string hostileTga(18 + 64, '\x7F');
    const uint8_t tgaHeader[18] = { 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 32, 8 };
    memcpy(&hostileTga[0], tgaHeader, sizeof(tgaHeader));
    // Sizes the reader takes and a load may not decode: 12000 x 12000 (a
    // chain of over 256 MB) and 16385 x 4 (wider than an image may be).
    auto tgaOf = [&](uint32_t w, uint32_t h) {
        // Patches a copy of the header. Sizes are stored low byte first: 12000 is 0x2EE0, so bytes
        // 12 and 13 become E0 and 2E.
        std::string tga = hostileTga;
        tga[12] = (char)(w & 0xFF), tga[13] = (char)(w >> 8), tga[14] = (char)(h & 0xFF), tga[15] = (char)(h >> 8);
        return tga;
    };
    std::string largeTga = tgaOf(12000, 12000), wideTga = tgaOf(16385, 4);
    GrFormat readerFormat;
    Coord2u readerDims;
    uint32_t readerLevels;
    // The reader alone must accept these three headers. Otherwise the refusals below would only
    // show a bad header and not the limits of the load.
    for (const std::string* tga : { &hostileTga, &largeTga, &wideTga })
        ASSERT_TRUE(ImgTgaCheck(Bytes(*tga), (uint32_t)tga->size(), &readerFormat, &readerDims, &readerLevels));
    // Our own three-level DCX cut short at every few bytes.
    uint8_t** argb = PatternArgb({ 16, 16 }, 3, true);
    uint8_t** rgb = GrImageAlloc(GR_FORMAT_RGB888, { 16, 16 }, 3, nullptr);
    // The DCX is saved from RGB 888, so all three levels of the pattern are converted first.
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB888, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, { 16, 16 }, 3, 0);
    GrImageBytes dcx;
    ASSERT_TRUE(GrImageSaveToMemory(&dcx, "x.dcx", rgb, nullptr, GR_FORMAT_RGB888, { 16, 16 }, 3));
    GrImageFree(argb);
    GrImageFree(rgb);

    // Eight fixed entries, indices 0 to 7; the cut DCX files follow from index 8. The check on i
    // in the loop relies on that count, so an entry added here must raise it.
    std::vector<std::string> refused = { "", "BM", wrongSize, hostileDds, hostileTga, largeTga, wideTga, std::string(400, 0) };
    // Prefixes of 0, 7, 14 and so on bytes. The bound is strict, so the whole file is never among
    // them.
    for (uint32_t cut = 0; cut < dcx.Count(); cut += 7)
        refused.push_back(std::string((const char*)dcx.Ptr(), cut));
    for (size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        // Gives bits and palette a value other than null before the call, so that a refusal which
        // leaves them alone is noticed. The format, dims and levels below start with stale values
        // for the same reason.
        uint8_t* junk[1] = {};
        uint8_t** bits = junk;
        uint32_t* palette = (uint32_t*)junk;
        GrFormat format = GR_FORMAT_DXT3;
        Coord2u dims = { 9, 9 };
        uint32_t levels = 9;
        bool loaded = GrImageLoadFromMemory((uint32_t)refused[i].size(), refused[i].data(), &bits, &palette, &format,
                                            &dims, &levels);
        if (loaded) {
            // A cut DCX may still be a whole PCX page; it is then read in bounds.
            EXPECT_GE(i, 8u);
            // bits now points to the loaded image instead of junk and has to be freed. The reset
            // checks below do not apply to it.
            GrImageFree(bits);
            continue;
        }
        EXPECT_EQ(nullptr, bits);
        EXPECT_EQ(nullptr, palette);
        EXPECT_EQ(GR_FORMATS, format);
        EXPECT_EQ(0u, dims.x + dims.y + levels);
    }

    // No memory for the decoded image: refused the same way.
    MemSetMayFailLimit(1024);
    Image img;
    img.format = GR_FORMAT_DXT3;
    EXPECT_FALSE(img.Load(Fixture("tga_rgb32.tga")));
    // The limit outlasts the load it was set for, so it goes back to 0 before anything else
    // allocates.
    MemSetMayFailLimit(0);
    EXPECT_EQ(nullptr, img.bits);
    EXPECT_EQ(GR_FORMATS, img.format);
    // A missing file must leave the outputs as refused data does. Unwanted outputs may be null
    // here too.
    EXPECT_FALSE(GrImageLoadFile(FixturePath("missing.tga").c_str(), &img.bits, nullptr, &img.format, nullptr,
                                 nullptr));
}

TEST(GrImageLoad, CubeFacesFromADdsCubeOnly) {
    std::string cube = Fixture("dds_cube.dds");
    uint8_t*** faces = nullptr;
    GrFormat format;
    Coord2u dims;
    uint32_t levels;
    // faces is indexed by face and then by level: faces[f][0] is the top level of face f.
    ASSERT_TRUE(GrImageLoadCubeFromMemory((uint32_t)cube.size(), cube.data(), &faces, &format, &dims, &levels));
    EXPECT_EQ(GR_FORMAT_DXT1, format);
    EXPECT_EQ(16u, dims.x);
    // 16 x 16 down to 1 x 1 is 16, 8, 4, 2, 1: five levels.
    EXPECT_EQ(5u, levels);
    EXPECT_TRUE(ImgMemValidateCube(faces, format, dims, levels));
    for (int f = 0; f < 6; ++f) {
        std::string expected = Fixture(("dds_cube.dds." + std::to_string(f) + ".rgba").c_str());
        std::vector<uint8_t> ours = ToRgba(format, dims, 0, faces[f][0], nullptr);
        ASSERT_EQ(expected.size(), ours.size());
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_LE(abs((int)ours[i] - (int)(uint8_t)expected[i]), 1) << "face " << f << " byte " << i;
    }
    // One call releases all six faces; they are not freed one by one.
    GrImageFree(faces);

    std::string plain = Fixture("dds_dxt1.dds");
    // Any value but null will do, so that the reset shows. The pointer is never followed.
    faces = (uint8_t***)&plain;
    EXPECT_FALSE(GrImageLoadCubeFromMemory((uint32_t)plain.size(), plain.data(), &faces, &format, &dims, &levels));
    EXPECT_EQ(nullptr, faces);
    EXPECT_EQ(GR_FORMATS, format);
    EXPECT_EQ(0u, levels);
}

TEST(GrImageSave, ExtensionsChooseTheWriter) {
    uint8_t** argb = PatternArgb({ 8, 8 }, 1);
    struct Case {
        const char* name;
        const char* magic;  // the file's first bytes; null: no writer
        // Given apart from the string because the TGA magic starts with zero bytes, where strlen
        // would stop at 0.
        size_t magicBytes;
        GrFormat format;
    } cases[] = {
        { "shot.JPG", "\xFF\xD8\xFF", 3, GR_FORMAT_XRGB8888 },  // JPEG takes XRGB 8888 only
        { "shot.jpeg", nullptr, 0, GR_FORMAT_XRGB8888 },
        { "bmp", "BM", 2, GR_FORMAT_XRGB8888 },  // the whole name is the extension
        { "shotbmp", nullptr, 0, GR_FORMAT_ARGB8888 },
        { "a.b.TGA", "\0\0\x02", 3, GR_FORMAT_ARGB8888 },
        { "x.Dds", "DDS ", 4, GR_FORMAT_ARGB8888 },
        { "x.psd", "8BPS", 4, GR_FORMAT_ARGB8888 },
        { "x.", nullptr, 0, GR_FORMAT_ARGB8888 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrImageBytes out;
        // Starts with three stale bytes, so a name without a writer has to empty the buffer and
        // not just return false.
        out.SetCount(3);
        EXPECT_EQ(c.magic != nullptr,
                  GrImageEncodeByName(c.name, argb, nullptr, c.format, { 8, 8 }, 1, &out));
        if (!c.magic) {
            EXPECT_EQ(0u, out.Count());
            continue;
        }
        // Must hold before the memcmp, which reads that many bytes from the output.
        ASSERT_GE(out.Count(), c.magicBytes);
        EXPECT_EQ(0, memcmp(out.Ptr(), c.magic, c.magicBytes));
    }
    // Raw texel data: level 0 as it lies in memory.
    GrImageBytes raw;
    // 256 bytes are compared: 8 x 8 pixels of 4 bytes each.
    ASSERT_TRUE(GrImageSaveToMemory(&raw, "x.raw", argb, nullptr, GR_FORMAT_ARGB8888, { 8, 8 }, 1));
    EXPECT_EQ(0, memcmp(raw.Ptr(), argb[0], 256));
    GrImageFree(argb);
}

// RGBA pixels with the colour of transparent ones cleared.
std::vector<uint8_t> Visible(std::vector<uint8_t> rgba) {
    // Works on its own copy, as the vector is passed by value. Alpha is the fourth byte; a pixel
    // with alpha 0 becomes all zero and one with any other alpha stays as it is.
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (!rgba[i + 3])
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    return rgba;
}

TEST(GrImageSave, EveryLosslessWriterReadsBack) {
    struct Case {
        const wchar_t* name;
        GrFormat format;
        uint32_t levels;       // given to the save (0: the full chain)
        uint32_t fileLevels;   // what the file then holds
        bool toPillow;
    } cases[] = {
        { L"gr_p8.bmp", GR_FORMAT_P8, 1, 1, true },        { L"gr_p8.RLE", GR_FORMAT_P8, 1, 1, false },
        { L"gr_rgb.bmp", GR_FORMAT_RGB888, 1, 1, true },    { L"gr_argb.tga", GR_FORMAT_ARGB8888, 1, 1, true },
        { L"gr_rgb.pcx", GR_FORMAT_RGB888, 1, 1, true },    { L"gr_argb.psd", GR_FORMAT_ARGB8888, 1, 1, true },
        { L"gr_rgb.dcx", GR_FORMAT_RGB888, 0, 6, true },    { L"gr_argb.dds", GR_FORMAT_ARGB8888, 0, 6, true },
        { L"gr_dxt5.dds", GR_FORMAT_DXT5, 3, 3, false },    { L"gr_dxt1.atex", GR_FORMAT_DXT1, 0, 6, false },
        { L"gr_dxt3.attx", GR_FORMAT_DXT3, 20, 6, false },
    };
    // The full chain has six levels (32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1). That is why
    // both 0 and 20 levels in the table give a file of 6.
    const Coord2u dims = { 32, 16 };
    const std::wstring dir = WrittenDir();
    uint32_t palette[256];
    // The product is shifted and then masked to 24 bits, giving scattered colours under an opaque
    // alpha: entry 1 is 0xFF9E3779.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | (i * 0x9E3779B1u >> 8 & 0xFFFFFF);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        uint32_t* pal = nullptr;
        uint8_t** argb = PatternArgb(dims, 0, c.format == GR_FORMAT_RGB888);
        // The whole chain is allocated even when fewer levels are saved. pal stays null for all
        // formats but P 8, and the rest of the loop uses it to tell the two cases apart.
        uint8_t** bits = GrImageAlloc(c.format, dims, 0, c.format == GR_FORMAT_P8 ? &pal : nullptr);
        if (pal) {
            memcpy(pal, palette, sizeof(palette));
            // Only level 0 is filled, which is enough because the P 8 rows save one level. Its 512
            // indices step by 5 and so reach every palette entry.
            for (uint32_t i = 0; i < ImgCalcFormatLevelSize(GR_FORMAT_P8, dims, 0); ++i)
                bits[0][i] = (uint8_t)(i * 5);
        } else {
            GrImageBlt(bits, nullptr, c.format, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, dims, 0, 0);
        }
        const std::wstring path = dir + c.name;
        ASSERT_TRUE(GrImageSaveFile(path.c_str(), bits, pal, c.format, dims, c.levels));
        Image back;
        ASSERT_TRUE(GrImageLoadFile(path.c_str(), &back.bits, pal ? &back.palette : nullptr, &back.format,
                                    &back.dims, &back.levels));
        EXPECT_EQ(c.format, back.format);
        EXPECT_EQ(dims.x, back.dims.x);
        EXPECT_EQ(dims.y, back.dims.y);
        // An ASSERT, because the loop below reads that many levels from both images.
        ASSERT_EQ(c.fileLevels, back.levels);
        // The texture files keep the pixels; a transparent block may come
        // back with another colour under it.
        for (uint32_t l = 0; l < back.levels; ++l)
            if (wcsstr(c.name, L".at"))
                EXPECT_EQ(Visible(ToRgba(c.format, dims, l, bits[l], nullptr)),
                          Visible(ToRgba(c.format, dims, l, back.bits[l], nullptr)))
                    << "level " << l;
            else
                EXPECT_EQ(std::vector<uint8_t>(bits[l], bits[l] + ImgCalcFormatLevelSize(c.format, dims, l)),
                          back.Level(l))
                    << "level " << l;
        if (pal) {
            EXPECT_EQ(0, memcmp(pal, back.palette, sizeof(palette)));
        }
        // The ATEX decoder alone takes ATEX files only.
        if (wcsstr(c.name, L".at")) {
            std::string file = TestReadFile(path);
            Image atex;
            bool isAtex = wcsstr(c.name, L".atex") != nullptr;
            // The .attx file was read by the general loader above, yet this decoder must refuse it
            // and reset its outputs.
            EXPECT_EQ(isAtex, GrImageDecodeAtex((uint32_t)file.size(), file.data(), &atex.bits, &atex.format,
                                                &atex.dims, &atex.levels));
            if (isAtex) {
                EXPECT_EQ(back.levels, atex.levels);
                EXPECT_EQ(back.Level(0), atex.Level(0));
            } else {
                EXPECT_EQ(nullptr, atex.bits);
                EXPECT_EQ(GR_FORMATS, atex.format);
            }
        }
        if (c.toPillow) {
            // The pixels the file should hold go next to it, as in gr_p8.bmp.rgba, for a
            // comparison made outside this test.
            std::vector<uint8_t> rgba = ToRgba(c.format, dims, 0, bits[0], pal);
            ASSERT_TRUE(TestWriteFile(path + L".rgba", rgba.data(), rgba.size()));
        }
        GrImageFree(argb);
        GrImageFree(bits);
    }
}

TEST(GrImageSave, JpegThroughTheSystemLibrary) {
    // A smooth picture: what JPEG keeps well.
    uint8_t** xrgb = GrImageAlloc(GR_FORMAT_XRGB8888, { 64, 48 }, 1, nullptr);
    // Every channel stays within a byte, so none spills into the next: x * 4 reaches 252, y * 5
    // reaches 235, and 128 + x - y runs from 81 to 191.
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            ((uint32_t*)xrgb[0])[y * 64 + x] = 0xFF000000 | (x * 4) << 16 | (y * 5) << 8 | (128 + x - y);
    const std::wstring path = WrittenDir() + L"gr_shot.JPG";
    ASSERT_TRUE(GrImageSaveFile(path.c_str(), xrgb, nullptr, GR_FORMAT_XRGB8888, { 64, 48 }, 1));
    std::string file = TestReadFile(path);
    ASSERT_GT(file.size(), 100u);
    // JPEG is lossy, so only the file's start is checked here. The source pixels are written
    // beside it for a comparison elsewhere.
    EXPECT_EQ(0, memcmp(file.data(), "\xFF\xD8\xFF", 3));
    std::vector<uint8_t> rgba = ToRgba(GR_FORMAT_XRGB8888, { 64, 48 }, 0, xrgb[0], nullptr);
    ASSERT_TRUE(TestWriteFile(path + L".rgba", rgba.data(), rgba.size()));
    GrImageFree(xrgb);
}

// The platform's file operations with every write failing.
ExeFileIo s_failingIo;

TEST(GrImageSave, AFailedWriteIsReportedAndLeavesNoFile) {
    uint8_t** argb = PatternArgb({ 8, 8 }, 1);
    const std::wstring fresh = TestDataDir() + L"\\gr_failed.tga";
    const std::wstring older = TestDataDir() + L"\\gr_older.tga";
    ASSERT_TRUE(TestWriteFile(older, "old", 3));
    // Starts as a copy of the platform's table, so that opening, closing and the rest still work;
    // only write is replaced.
    s_failingIo = ExeFileIoPlatform();
    s_failingIo.write = [](OsFile* f, const void* b, uint64_t o, unsigned n, unsigned fl, uintptr_t u,
                           FileOpInfo* info) -> unsigned {
        // Calls the platform's own table. Going through s_failingIo would call this function again
        // without end. The bytes do get written and the count is returned unchanged; only
        // info->error tells of the failure.
        unsigned r = ExeFileIoPlatform().write(f, b, o, n, fl, u, info);
        if (info)
            info->error = 112;  // disk full
        return r;
    };
    // The table is handed over by address, so it has to outlive the saves; s_failingIo is a global
    // for that.
    ExeFileSetIo(&s_failingIo);
    bool freshWritten = GrImageSaveFile(fresh.c_str(), argb, nullptr, GR_FORMAT_ARGB8888, { 8, 8 }, 1);
    bool olderWritten = GrImageSaveFile(older.c_str(), argb, nullptr, GR_FORMAT_ARGB8888, { 8, 8 }, 1);
    // The platform's operations come back before any check runs, so a failed check cannot leave
    // the failing table in place.
    ExeFileSetIo(nullptr);
    EXPECT_FALSE(freshWritten);
    EXPECT_FALSE(olderWritten);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(fresh.c_str()));
    // A failed save must leave an existing file with its old content, so the target may not be
    // emptied before the new data is known to be written.
    EXPECT_EQ("old", TestReadFile(older));
    // A folder that does not exist, and a name without a writer.
    EXPECT_FALSE(GrImageSaveFile((TestDataDir() + L"\\none\\x.tga").c_str(), argb, nullptr, GR_FORMAT_ARGB8888,
                                 { 8, 8 }, 1));
    EXPECT_FALSE(GrImageSaveFile((TestDataDir() + L"\\x.gif").c_str(), argb, nullptr, GR_FORMAT_ARGB8888,
                                 { 8, 8 }, 1));
    // Having no writer must be found out before a file is created; not even an empty one may
    // remain.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((TestDataDir() + L"\\x.gif").c_str()));
    GrImageFree(argb);
}

TEST(GrImageBlt, RectanglesAreCutAtBothImagesOrRefused) {
    const Coord2u destDims = { 16, 16 }, sourceDims = { 8, 8 };
    uint8_t** source = PatternArgb(sourceDims, 0);
    struct Case {
        Coord2u pos;
        // The far corner is exclusive: { 0, 0, 8, 8 } is the whole source and { 2, 2, 2, 6 } is
        // empty. It may lie past the source, where { 4, 6, 20, 30 } is cut to 8 - 4 = 4 by 8 - 6 =
        // 2 pixels.
        ImgBltRect rect;
        bool blits;
        // Zero for the refused cases. Then no pixel counts as inside, and the loop demands an
        // untouched destination.
        Coord2u copied;  // pixels copied from the rectangle's corner
    } cases[] = {
        { { 4, 4 }, { 0, 0, 8, 8 }, true, { 8, 8 } },
        { { 12, 14 }, { 0, 0, 8, 8 }, true, { 4, 2 } },    // past the destination's edge
        { { 0, 0 }, { 4, 6, 20, 30 }, true, { 4, 2 } },    // past the source's edge
        { { 16, 0 }, { 0, 0, 8, 8 }, false, {} },          // wholly outside the destination
        { { 0, 40 }, { 0, 0, 8, 8 }, false, {} },
        { { 0, 0 }, { 8, 0, 12, 8 }, false, {} },          // wholly outside the source
        { { 0, 0 }, { 2, 2, 2, 6 }, false, {} },           // empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos.x << "," << c.pos.y);
        uint8_t** dest = GrImageAlloc(GR_FORMAT_ARGB8888, destDims, 0, nullptr);
        // All five levels of the 16 x 16 image get a known fill, so a stray write outside the
        // copied rectangle shows up.
        for (uint32_t l = 0; l < 5; ++l)
            memset(dest[l], 0x11, ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, destDims, l));
        EXPECT_EQ(c.blits, GrImageBltRect(dest, nullptr, GR_FORMAT_ARGB8888, c.pos, destDims, nullptr, source, nullptr,
                                          GR_FORMAT_ARGB8888, c.rect, sourceDims, 0, 0));
        const uint32_t* d = (const uint32_t*)dest[0];
        const uint32_t* s = (const uint32_t*)source[0];
        for (uint32_t y = 0; y < destDims.y; ++y)
            for (uint32_t x = 0; x < destDims.x; ++x) {
                bool inside = x >= c.pos.x && x < c.pos.x + c.copied.x && y >= c.pos.y && y < c.pos.y + c.copied.y;
                // Moves the destination pixel back by pos and on by the rectangle's corner. With
                // pos 0,0 and corner 4,6, pixel 2,1 comes from source pixel 6,7, index 7 * 8 + 6 =
                // 62.
                uint32_t want = inside ? s[(c.rect.y0 + y - c.pos.y) * sourceDims.x + c.rect.x0 + x - c.pos.x]
                                       : 0x11111111u;
                ASSERT_EQ(want, d[y * destDims.x + x]) << x << "," << y;
            }
        // The smaller chain bounds the levels: level 4 of the destination is
        // below the source's last level and stays.
        EXPECT_EQ(0x11111111u, *(const uint32_t*)dest[4]);
        GrImageFree(dest);
    }
    GrImageFree(source);
}

TEST(GrImageBltDeathTest, ABlockDestinationOffItsGridIsAnAssertion) {
    uint8_t** dest = GrImageAlloc(GR_FORMAT_DXT1, { 16, 16 }, 1, nullptr);
    uint8_t** source = PatternArgb({ 8, 8 }, 1);
    // DXT1 blocks are 4 pixels wide, so x = 2 is off the grid: (2 | 16) & 3 is 2, not 0. The
    // string is the condition that has to trip.
    EXPECT_ASSERTION(GrImageBltRect(dest, nullptr, GR_FORMAT_DXT1, { 2, 0 }, { 16, 16 }, nullptr, source, nullptr,
                                    GR_FORMAT_ARGB8888, { 0, 0, 8, 8 }, { 8, 8 }, 1, 0),
                     "!((destPos.x | destDims.x) & (destBlock.x - 1))");
    GrImageBytes out;
    // The pixels are really ARGB. That does not matter, as the missing palette must be caught
    // before they are read as P 8.
    EXPECT_ASSERTION(GrImageSaveToMemory(&out, "x.bmp", source, nullptr, GR_FORMAT_P8, { 8, 8 }, 1),
                     "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    GrImageFree(dest);
    GrImageFree(source);
}

TEST(GrImageMips, MissingLevelsAreScaledFromTheLevelAbove) {
    // 64 x 16 ARGB, one level given, none asked: the full chain of 7.
    const Coord2u dims = { 64, 16 };
    // The pattern fills all seven levels; those below the top are then zeroed, so that what is
    // compared later can only come from the mip builder.
    uint8_t** argb = PatternArgb(dims, 0);
    for (uint32_t l = 1; l < 7; ++l)
        memset(argb[l], 0, ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, dims, l));
    GrImageBuildMips(argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0, 1.0f);
    for (uint32_t l = 1; l < 7; ++l) {
        Coord2u d = { std::max(1u, dims.x >> l), std::max(1u, dims.y >> l) };
        Coord2u up = { std::max(1u, dims.x >> (l - 1)), std::max(1u, dims.y >> (l - 1)) };
        std::vector<uint32_t> want((size_t)d.x * d.y);
        // Scales from the level the builder itself made, not from the top: level 5 (2 x 1) is
        // checked against level 4 (4 x 1).
        ImgScale(want.data(), d, (const uint32_t*)argb[l - 1], up, 1.0f);
        EXPECT_EQ(0, memcmp(want.data(), argb[l], want.size() * 4)) << "level " << l;
    }

    // Another format goes through ARGB 8888: the given levels stay, the new
    // ones are the ARGB levels converted, the ones not asked for are left.
    uint8_t** rgb = GrImageAlloc(GR_FORMAT_RGB565, dims, 0, nullptr);
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB565, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, dims, 2, 0);
    // Copies of the two given levels, 2 bytes a pixel, taken before the build so that any change
    // to them shows.
    std::vector<uint8_t> top(rgb[0], rgb[0] + 64 * 16 * 2), second(rgb[1], rgb[1] + 32 * 8 * 2);
    for (uint32_t l = 2; l < 7; ++l)
        memset(rgb[l], 0x5A, ImgCalcFormatLevelSize(GR_FORMAT_RGB565, dims, l));
    // Two levels given and five asked for: levels 2, 3 and 4 are built, while 5 and 6 must keep
    // their 0x5A fill.
    GrImageBuildMips(rgb, nullptr, GR_FORMAT_RGB565, dims, 2, 5, 1.0f);
    EXPECT_EQ(top, std::vector<uint8_t>(rgb[0], rgb[0] + top.size()));
    EXPECT_EQ(second, std::vector<uint8_t>(rgb[1], rgb[1] + second.size()));
    uint8_t** wide = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    // Repeats the builder's work by hand. It has to start from the RGB 565 levels and not from
    // argb, whose extra colour bits were lost in the first conversion.
    GrImageBlt(wide, nullptr, GR_FORMAT_ARGB8888, nullptr, rgb, nullptr, GR_FORMAT_RGB565, dims, 2, 0);
    GrImageBuildMips(wide, nullptr, GR_FORMAT_ARGB8888, dims, 2, 5, 1.0f);
    uint8_t** narrow = GrImageAlloc(GR_FORMAT_RGB565, dims, 0, nullptr);
    GrImageBlt(narrow, nullptr, GR_FORMAT_RGB565, nullptr, wide, nullptr, GR_FORMAT_ARGB8888, dims, 5, 0);
    for (uint32_t l = 2; l < 5; ++l)
        EXPECT_EQ(0, memcmp(narrow[l], rgb[l], ImgCalcFormatLevelSize(GR_FORMAT_RGB565, dims, l))) << l;
    EXPECT_EQ(0x5A5Au, *(uint16_t*)rgb[5]);
    GrImageFree(argb);
    GrImageFree(rgb);
    GrImageFree(wide);
    GrImageFree(narrow);
}

TEST(GrImageResize, ConvertsThroughArgbBothWays) {
    // A uniform RGB 565 source becomes a uniform P 8 image of the nearest entry.
    const Coord2u from = { 8, 8 }, to = { 20, 12 };
    // With a single source colour the scaling has nothing to blend, so every output pixel must map
    // to the same entry whatever the sizes.
    uint8_t** source = GrImageAlloc(GR_FORMAT_RGB565, from, 1, nullptr);
    for (uint32_t i = 0; i < 64; ++i)
        ((uint16_t*)source[0])[i] = 0xF800;  // red
    uint32_t* palette = nullptr;
    uint8_t** dest = GrImageAlloc(GR_FORMAT_P8, to, 1, &palette);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | i;  // shades of blue ...
    // Set after the loop, which would overwrite it. The other entries have no red at all, so 77 is
    // the nearest match for every pixel.
    palette[77] = 0xFFFF0000;         // ... and one red
    GrImageResize(dest, palette, GR_FORMAT_P8, to, source, nullptr, GR_FORMAT_RGB565, from, 0.5f);
    // All 240 pixels of the 20 x 12 image are checked.
    for (uint32_t i = 0; i < to.x * to.y; ++i)
        ASSERT_EQ(77, dest[0][i]) << i;
    GrImageFree(source);
    GrImageFree(dest);
}

}  // namespace grimage_test
