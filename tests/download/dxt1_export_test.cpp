// Exports every embedded picture and a picture of seeded random blocks as
// DDS files with this program's own decoding beside them, for the check with
// an independent decoder (dxt1_pillow.py, run by ctest after this program).
#include "vxtest.h"
#include "base/compress/cmpapi.h"
#include "vx/download/dnart.h"
#include "vx/download/dnpaint.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Writes each picture as a pair of files into a dxt1 folder beside the test executable: the blocks
// behind a DDS header, and the pixels DnDxt1DecodeBlock makes of them. The test unpacks an
// embedded picture with CmpDecompress, checks its size and passes the blocks to Export, which asks
// ExportDir for the folder; the generated picture takes the same way. Only sizes, unpacking and
// file writes are checked here, not the pixels.
std::wstring ExportDir() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    dir = dir.substr(0, dir.find_last_of(L"\\/") + 1) + L"dxt1";
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir + L"\\";
}

// Low byte first, as DDS stores its numbers, whatever the machine's own order: 124 becomes 7C 00
// 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A DDS file of DXT1 blocks and the RGBA pixels this program decodes.
void Export(const char* name, const std::vector<uint8_t>& blocks, unsigned width, unsigned height) {
    std::vector<uint8_t> dds = {'D', 'D', 'S', ' '};
    // The header's own size, without the four letters before it; together they make the 128 bytes
    // asserted below.
    Put32(dds, 124);
    Put32(dds, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
    Put32(dds, height);
    Put32(dds, width);
    Put32(dds, uint32_t(blocks.size()));
    for (int i = 0; i < 13; ++i)
        Put32(dds, 0);  // depth, mipmaps, reserved
    Put32(dds, 32);
    Put32(dds, 0x4);  // four-character code
    dds.insert(dds.end(), {'D', 'X', 'T', '1'});
    // Bit count and colour masks, which do not apply when a four-character code names the format.
    for (int i = 0; i < 5; ++i)
        Put32(dds, 0);
    Put32(dds, 0x1000);  // texture
    for (int i = 0; i < 4; ++i)
        Put32(dds, 0);
    ASSERT_EQ(dds.size(), 128u);
    dds.insert(dds.end(), blocks.begin(), blocks.end());

    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    // Blocks lie in rows of four-pixel squares, so width and height must be multiples of 4 and the
    // block count must match them, or the writes below would leave the buffer.
    const unsigned columns = width / 4;
    for (size_t b = 0; b < blocks.size() / DN_DXT1_BLOCK_BYTES; ++b) {
        uint32_t pixels[16];
        DnDxt1DecodeBlock(&blocks[b * DN_DXT1_BLOCK_BYTES], pixels);
        for (unsigned i = 0; i < 16; ++i) {
            // At width 64 there are 16 columns, so pixel 6 of block 17 lands at x = 1 * 4 + 2 = 6
            // and y = 1 * 4 + 1 = 5.
            size_t x = b % columns * 4 + i % 4, y = b / columns * 4 + i / 4;
            uint8_t* p = &rgba[(y * width + x) * 4];
            // The decoder packs alpha in the top byte, then red, green and blue; the file wants
            // them as R, G, B, A.
            p[0] = uint8_t(pixels[i] >> 16), p[1] = uint8_t(pixels[i] >> 8), p[2] = uint8_t(pixels[i]);
            p[3] = uint8_t(pixels[i] >> 24);
        }
    }
    std::wstring base = ExportDir() + std::wstring(name, name + strlen(name));
    EXPECT_TRUE(TestWriteFile(base + L".dds", dds.data(), dds.size()));
    EXPECT_TRUE(TestWriteFile(base + L".rgba", rgba.data(), rgba.size()));
}

}  // namespace

TEST(Dxt1Export, EmbeddedPicturesAndRandomBlocks) {
    struct {
        const char* name;
        const DnPicture& picture;
    } pictures[] = {{"shading", DnArtShading()},
                    {"folder", DnArtFolder()},
                    {"badge", DnArtBadge()},
                    {"logo", DnArtLogoFor(0, 0)},
                    {"logo-large", DnArtLogoFor(3, 6)}};
    for (const auto& p : pictures) {
        std::vector<uint8_t> blocks(p.picture.outputBytes);
        // Export relies on this equality to stay inside its pixel buffer.
        ASSERT_EQ(p.picture.outputBytes, p.picture.width / 4 * (p.picture.height / 4) * DN_DXT1_BLOCK_BYTES);
        ASSERT_TRUE(CmpDecompress(blocks.data(), unsigned(blocks.size()), p.picture.data, p.picture.compressedBytes,
                                  nullptr, 0))
            << p.name;
        Export(p.name, blocks, p.picture.width, p.picture.height);
    }
    EXPECT_EQ(DnArtLogoFor(3, 6).width, 512u);
    EXPECT_EQ(DnArtLogoFor(3, 1).width, 460u);

    // Both modes, equal end colours, the extremes.
    std::vector<uint8_t> blocks(64 * 64 / 16 * DN_DXT1_BLOCK_BYTES);
    // A fixed seed gives the same blocks on every run. The top byte is used because the low bits
    // of such a generator repeat after short periods.
    uint32_t seed = 0x5eed1234;
    for (uint8_t& b : blocks) {
        seed = seed * 1664525 + 1013904223;
        b = uint8_t(seed >> 24);
    }
    // Two 16-bit end colours, low byte first. A first colour above the second selects four
    // colours, otherwise three and transparent black: the last row is the first mode, the other
    // rows the second.
    const uint8_t fixed[][4] = {{0, 0, 0, 0}, {0xff, 0xff, 0xff, 0xff}, {0x34, 0x12, 0x34, 0x12}, {0, 0, 0xff, 0xff},
                                {0xff, 0xff, 0, 0}};
    // Replaces only the end colours; the four index bytes of these blocks stay random.
    for (size_t i = 0; i < sizeof fixed / sizeof fixed[0]; ++i)
        memcpy(&blocks[i * DN_DXT1_BLOCK_BYTES], fixed[i], 4);
    Export("random", blocks, 64, 64);
}
