// Software painting: golden pixels of fills, bevels and bars drawn into a
// small back buffer.
#include "vx/download/dnpaint.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A back buffer of grey pixels of one level.
struct Canvas {
    unsigned             width, height;
    std::vector<uint8_t> pixels;
    Canvas(unsigned w, unsigned h, uint8_t level) : width(w), height(h), pixels(size_t(w) * h * 3, level) {}
    DnTarget Target() { return {pixels.data(), width, height}; }
    const uint8_t* At(unsigned x, unsigned y) const { return &pixels[(size_t(y) * width + x) * 3]; }

    // The canvas as rows of letters, one per pixel, from a key of grey levels.
    std::string Map(const std::vector<std::pair<uint8_t, char>>& key) const {
        std::string out;
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                const uint8_t* p = At(x, y);
                char letter      = '?';
                for (const auto& k : key)
                    if (p[0] == k.first && p[1] == k.first && p[2] == k.first)
                        letter = k.second;
                out += letter;
            }
            out += '\n';
        }
        return out;
    }
};

TEST(DnPaint, FillBlendsPerChannelWithRounding) {
    struct {
        uint8_t  background;
        uint32_t colour;
        uint8_t  blue, green, red;
    } const rows[] = {
        {255, 0x80ff0000, 127, 127, 255},  // (255*127 + 128) / 255 = 127.5 -> 127
        {0, 0x80ff0000, 0, 0, 128},        // (255*128 + 128) / 255 = 128.5 -> 128
        {90, 0xff123456, 0x56, 0x34, 0x12},
        {90, 0x00ffffff, 90, 90, 90},
        {200, 0x40000000, 150, 150, 150},  // (200*191 + 128) / 255 = 150.3
    };
    for (const auto& row : rows) {
        Canvas canvas(3, 2, row.background);
        DnPaintFill(canvas.Target(), {1, 0, 5, 1}, row.colour);  // cut at the right edge
        const uint8_t* p = canvas.At(2, 0);
        EXPECT_EQ(p[0], row.blue) << std::hex << row.colour;
        EXPECT_EQ(p[1], row.green) << std::hex << row.colour;
        EXPECT_EQ(p[2], row.red) << std::hex << row.colour;
        EXPECT_EQ(canvas.At(0, 0)[0], row.background);
        EXPECT_EQ(canvas.At(2, 1)[0], row.background);
    }
}

// Face 128, lightened edges 192, darkened 64, black frame 0.
const std::vector<std::pair<uint8_t, char>> kBevel = {{128, 'F'}, {192, 'L'}, {64, 'D'}, {0, '#'}};

TEST(DnPaint, ButtonFaceStates) {
    struct {
        bool        pressed, isDefault;
        unsigned    width, height;
        const char* map;
        DnRect      text;
    } const rows[] = {
        {false, false, 6, 5,
         "LLLLDD\n"
         "LFFFDD\n"
         "LFFFDD\n"
         "DDDDDD\n"
         "DDDDDD\n",
         {0, 0, 6, 5}},
        {true, false, 6, 5,
         "DDDDDD\n"
         "DDDDDD\n"
         "DDFFDD\n"
         "DDDDDD\n"
         "DDDDDD\n",
         {1, 1, 7, 6}},
        {false, true, 8, 7,
         "########\n"
         "#LLLLDD#\n"
         "#LFFFDD#\n"
         "#LFFFDD#\n"
         "#DDDDDD#\n"
         "#DDDDDD#\n"
         "########\n",
         {1, 1, 7, 6}},
        {true, true, 8, 7,
         "########\n"
         "#DDDDDD#\n"
         "#DFFFFD#\n"
         "#DFFFFD#\n"
         "#DFFFFD#\n"
         "#DDDDDD#\n"
         "########\n",
         {2, 2, 8, 7}},
    };
    for (const auto& row : rows) {
        Canvas canvas(row.width, row.height, 255);
        DnRect text = DnPaintButtonFace(canvas.Target(), {0, 0, int(row.width), int(row.height)},
                                        0xff808080, row.pressed, row.isDefault);
        EXPECT_EQ(canvas.Map(kBevel), row.map) << row.pressed << row.isDefault;
        EXPECT_EQ(text.left, row.text.left);
        EXPECT_EQ(text.top, row.text.top);
        EXPECT_EQ(text.right, row.text.right);
        EXPECT_EQ(text.bottom, row.text.bottom);
    }

    Canvas tiny(4, 4, 255);
    DnPaintButtonFace(tiny.Target(), {0, 0, 1, 4}, 0xff808080, false, true);
    EXPECT_EQ(tiny.Map({{255, '.'}}), "....\n....\n....\n....\n");
}

TEST(DnPaint, DottedFrameAndFrame) {
    Canvas dotted(4, 3, 255);
    DnPaintDottedFrame(dotted.Target(), {0, 0, 4, 3});
    EXPECT_EQ(dotted.Map({{255, '.'}, {0, 'X'}}),
              "X.X.\n"
              "...X\n"
              "X.X.\n");

    Canvas framed(6, 6, 255);
    DnPaintFrame(framed.Target(), {0, 0, 6, 6}, 0xff000000, 2);
    EXPECT_EQ(framed.Map({{255, '.'}, {0, 'X'}}),
              "XXXXXX\nXXXXXX\nXX..XX\nXX..XX\nXXXXXX\nXXXXXX\n");
}

TEST(DnPaint, ProgressAndPercentBars) {
    struct {
        uint32_t value;
        unsigned lit;
    } const progress[] = {{0, 0}, {2048, 5}, {4095, 9}, {4096, 10}, {5000, 10}};
    for (const auto& row : progress) {
        Canvas canvas(12, 1, 0);
        DnPaintProgress(canvas.Target(), {1, 0, 11, 1}, 0xffffffff, row.value);
        std::string expected = "." + std::string(row.lit, 'X') + std::string(11 - row.lit, '.') + "\n";
        EXPECT_EQ(canvas.Map({{0, '.'}, {255, 'X'}}), expected) << row.value;
    }

    // A 24-pixel frame holds a 20-pixel bar; 150 is drawn as 100.
    struct {
        uint32_t    value, drawn;
        const char* caption;
        unsigned    lit;
    } const percent[] = {{150, 100, "100%", 20}, {100, 100, "100%", 20}, {50, 50, "50%", 10},
                         {2, 2, "2%", 0},        {3, 3, "3%", 1},        {0, 0, "0%", 0}};
    for (const auto& row : percent) {
        Canvas canvas(24, 5, 0);
        char   caption[8];
        EXPECT_EQ(DnPaintPercent(canvas.Target(), {0, 0, 24, 5}, 0xffffffff, row.value, caption,
                                 sizeof(caption)),
                  row.drawn);
        EXPECT_STREQ(caption, row.caption);
        std::string middle = "XX" + std::string(row.lit, 'X') + std::string(20 - row.lit, '.') + "XX\n";
        std::string edge   = std::string(24, 'X') + "\n";
        EXPECT_EQ(canvas.Map({{0, '.'}, {255, 'X'}}), edge + edge + middle + edge + edge) << row.value;
    }
}

// Two blocks: four colours red to blue, and three colours with transparency.
const uint8_t kBlocks[16] = {
    0x00, 0xf8, 0x1f, 0x00, 0xe4, 0x00, 0x00, 0x00,  // red > blue: indices 0 1 2 3, then 0
    0x1f, 0x00, 0x00, 0xf8, 0x00, 0x00, 0x00, 0xfe,  // blue < red: 0 ..., last three 3 3 2
};

TEST(DnPaint, Dxt1BlocksDecode) {
    uint32_t pixels[16];
    DnDxt1DecodeBlock(kBlocks, pixels);
    EXPECT_EQ(pixels[0], 0xffff0000u);
    EXPECT_EQ(pixels[1], 0xff0000ffu);
    EXPECT_EQ(pixels[2], 0xffaa0055u);  // (2 x 255 + 0) / 3, (0 + 255) / 3
    EXPECT_EQ(pixels[3], 0xff5500aau);
    EXPECT_EQ(pixels[15], 0xffff0000u);

    DnDxt1DecodeBlock(kBlocks + 8, pixels);
    EXPECT_EQ(pixels[0], 0xff0000ffu);
    EXPECT_EQ(pixels[12], 0xff7f007fu);  // half way
    EXPECT_EQ(pixels[13], 0u);           // transparent
    EXPECT_EQ(pixels[15], 0u);

    // Five and six bits widen by repeating their top bits; equal colours are
    // the three-colour form.
    const uint8_t grey[8] = {0x10, 0x84, 0x10, 0x84, 0x00, 0x00, 0x00, 0x00};
    DnDxt1DecodeBlock(grey, pixels);
    EXPECT_EQ(pixels[0], 0xff848284u);
}

TEST(DnPaint, PicturesTileInWholeBlocks) {
    // An 8 x 4 picture over a 14 x 6 rectangle: three whole blocks across
    // (the third wraps to the first), one down; transparent pixels stay.
    Canvas canvas(16, 8, 9);
    DnPaintPicture(canvas.Target(), {1, 1, 15, 7}, kBlocks, 8, 4, false);
    auto red = [&](unsigned x, unsigned y) { return canvas.At(x, y)[2]; };
    EXPECT_EQ(red(1, 1), 255);   // block 0, pixel 0
    EXPECT_EQ(red(3, 1), 0xaa);  // block 0, pixel 2
    EXPECT_EQ(red(5, 1), 0);     // block 1, pixel 0: blue
    EXPECT_EQ(canvas.At(5, 1)[0], 255);
    EXPECT_EQ(red(5, 4), 0x7f);  // block 1, pixel 12
    EXPECT_EQ(red(6, 4), 9);     // transparent
    EXPECT_EQ(red(9, 1), 255);   // wrapped to block 0
    EXPECT_EQ(red(13, 1), 9);    // a part block is not drawn
    EXPECT_EQ(red(1, 5), 9);     // nor a part row
    EXPECT_EQ(red(0, 1), 9);

    // Shading multiplies: 200 x 0xaa / 255 = 133.3; transparent stays.
    Canvas shaded(4, 4, 200);
    DnPaintPicture(shaded.Target(), {0, 0, 4, 4}, kBlocks, 4, 4, true);
    EXPECT_EQ(shaded.At(2, 0)[2], 133);
    EXPECT_EQ(shaded.At(2, 0)[0], 67);  // 200 x 0x55 / 255 = 66.7
    EXPECT_EQ(shaded.At(2, 0)[1], 0);
}

TEST(DnPaint, CentreStaysInsideTheWindow) {
    struct {
        unsigned width, height;
        DnRect   expected;
    } const rows[] = {
        {460, 136, {28, 50, 488, 186}},
        {80, 64, {218, 86, 298, 150}},
        {512, 360, {0, 0, 512, 360}},  // would cross the top and right edges
    };
    for (const auto& row : rows) {
        DnRect r = DnDialogCentre({28, 50, 488, 186}, row.width, row.height, 512, 360);
        EXPECT_EQ(r.left, row.expected.left) << row.width;
        EXPECT_EQ(r.top, row.expected.top) << row.width;
        EXPECT_EQ(r.right, row.expected.right) << row.width;
        EXPECT_EQ(r.bottom, row.expected.bottom) << row.width;
    }
}

}  // namespace
