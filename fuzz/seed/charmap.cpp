// Seeds of the exploration stream's fuzz target: maps coded by the tests'
// encoder (the input format is in fuzz/targets/charmap.cpp).
#include "tests/game/harness/charmapcode.h"
#include "fuzz/seed/seed.h"

namespace {

void Write(const char* dir, const char* name, uint32_t widthCode, uint32_t height, unsigned pieceWords,
           bool (*cell)(uint32_t x, uint32_t y)) {
    uint32_t width = 32 * (1 + widthCode);
    std::vector<uint8_t> cells(width * height);
    for (uint32_t i = 0; i < width * height; ++i)
        cells[i] = cell(i % width, i / width) ? 1 : 0;
    std::vector<uint8_t> input = { (uint8_t)widthCode, (uint8_t)(height - 1), (uint8_t)(pieceWords - 1) };
    std::vector<uint8_t> coded = charmap::Encode(cells, width, height);
    input.insert(input.end(), coded.begin(), coded.end());
    SeedWrite(dir, name, input.data(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Write(dir, "clear", 0, 16, 64, [](uint32_t, uint32_t) { return false; });
    Write(dir, "full", 1, 32, 64, [](uint32_t, uint32_t) { return true; });
    Write(dir, "checker", 1, 32, 7, [](uint32_t x, uint32_t y) { return ((x + y) & 1) != 0; });
    Write(dir, "diagonal", 3, 40, 3, [](uint32_t x, uint32_t y) { return x == y; });
    Write(dir, "long-runs", 9, 16, 64, [](uint32_t x, uint32_t y) { return (x * 7 + y * 320) % 611 < 300; });
    Write(dir, "blocks", 7, 64, 16, [](uint32_t x, uint32_t y) { return (x / 40 + y / 9) % 3 == 0; });
    // The server's sizes as they come: a width that is not a multiple of 32.
    const uint8_t raw[] = { 0x80, 33, 0, 0, 0, 16, 0, 0, 0, 4, 0, 0, 0, 1, 2, 0, 0, 0 };
    SeedWrite(dir, "raw-width", raw, sizeof(raw));
    return 0;
}
