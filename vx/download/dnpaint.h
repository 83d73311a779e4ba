// Software painting for the download windows: fills, frames and bevels
// blended into a 24-bit back buffer (blue, green, red; rows top to bottom
// without padding).  Colours are ARGB with the alpha in the top byte.
// Everything is clipped to the buffer.
#pragma once

#include <stdint.h>

struct DnTarget {
    uint8_t* pixels;
    unsigned width;
    unsigned height;
};

struct DnRect {
    int left, top, right, bottom;
};

// Bar scale of a progress value; a percent bar goes to 100.
constexpr uint32_t DN_PROGRESS_FULL = 4096;
constexpr uint32_t DN_PERCENT_FULL  = 100;

// Blends the colour over every pixel of the rectangle.
void DnPaintFill(const DnTarget& target, const DnRect& rect, uint32_t colour);
// Blends the colour over the outer `thickness` pixels of the rectangle.
void DnPaintFrame(const DnTarget& target, const DnRect& rect, uint32_t colour, int thickness);
// Black over every second pixel of the rectangle's 1-px outline.
void DnPaintDottedFrame(const DnTarget& target, const DnRect& rect);
// A button face: raised, or sunk while pressed; a default button is inset by
// one pixel inside a black frame.  Returns the rectangle for its text.
DnRect DnPaintButtonFace(const DnTarget& target, const DnRect& rect, uint32_t colour, bool pressed,
                         bool isDefault);
// A bar filled from the left: width x value / 4096 (value at most 4096).
void DnPaintProgress(const DnTarget& target, const DnRect& rect, uint32_t colour, uint32_t value);
// A framed percent bar (value at most 100); writes its caption "<n>%" and
// returns the value drawn.
uint32_t DnPaintPercent(const DnTarget& target, const DnRect& rect, uint32_t colour, uint32_t value,
                        char* caption, unsigned chars);

// DXT1 pictures: 8-byte blocks of 4 x 4 pixels, rows of blocks left to right,
// top to bottom; width and height are multiples of 4.
constexpr unsigned DN_DXT1_BLOCK_BYTES = 8;
// The 16 pixels of one block, row by row, as ARGB; transparent pixels (three-
// colour blocks) have alpha 0, the others 0xff.
void DnDxt1DecodeBlock(const uint8_t* block, uint32_t pixels[16]);
// Tiles the picture from the rectangle's top-left, whole blocks only;
// transparent pixels leave the buffer as it is.  With shade, every pixel is
// multiplied by the picture instead (channel x picture / 255, rounded).
void DnPaintPicture(const DnTarget& target, const DnRect& rect, const uint8_t* blocks, unsigned width,
                    unsigned height, bool shade);
// The picture's size centred in the area, moved back inside the window when
// it would cross an edge.
DnRect DnDialogCentre(const DnRect& area, unsigned pictureWidth, unsigned pictureHeight,
                      unsigned windowWidth, unsigned windowHeight);
