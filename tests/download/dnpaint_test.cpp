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

}  // namespace
