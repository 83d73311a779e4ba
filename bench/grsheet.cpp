// Texture sheet packing: how much of a sheet glyph-sized rectangles fill
// before the first one that does not fit, and after churn (glyphs freed and
// new ones placed), for the sheets' split tree against a plain skyline packer
// (bottom-left, best fit by the lowest top edge); placements per second.
#include "benchtime.h"
#include "engine/gr/grsheetpack.h"

#include <stdio.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Glyph boxes of three font sizes: the heights of a size vary little, the
// widths much (i, m, W), as rendered glyph cells do.
std::vector<Coord2u> GlyphSizes(uint32_t seed, size_t count) {
    std::mt19937 random(seed);
    const uint32_t heights[] = { 12, 17, 24 };
    std::vector<Coord2u> sizes;
    for (size_t i = 0; i < count; ++i) {
        uint32_t h = heights[random() % 3] + (uint32_t)(random() % 3);
        uint32_t w = 2 + (uint32_t)(random() % (h - 1));
        sizes.push_back({ w, h });
    }
    return sizes;
}

// Skyline: one height per column span; a rectangle goes where its bottom
// would be lowest, leftmost on a tie.  Freed rectangles are not reused.
class Skyline {
public:
    explicit Skyline(Coord2u dims) : m_dims(dims), m_top(dims.x, 0) {}
    bool Place(Coord2u d) {
        uint32_t bestX = UINT32_MAX, bestY = UINT32_MAX;
        for (uint32_t x = 0; x + d.x <= m_dims.x; ++x) {
            uint32_t y = *std::max_element(m_top.begin() + x, m_top.begin() + x + d.x);
            if (y + d.y <= m_dims.y && y < bestY) {
                bestY = y;
                bestX = x;
            }
        }
        if (bestX == UINT32_MAX)
            return false;
        std::fill(m_top.begin() + bestX, m_top.begin() + bestX + d.x, bestY + d.y);
        m_used += d.x * d.y;
        return true;
    }
    uint32_t Used() const { return m_used; }

private:
    Coord2u m_dims;
    std::vector<uint32_t> m_top;
    uint32_t m_used = 0;
};

void Report(const char* what, Coord2u dims, uint32_t used, size_t placed) {
    printf("grsheet: %-34s %4ux%-4u %6.1f %% of the sheet, %5zu glyphs\n", what, dims.x, dims.y,
           100.0 * used / (dims.x * dims.y), placed);
}

}  // namespace

int main() {
    const std::vector<Coord2u> glyphs = GlyphSizes(7, 20000);
    for (Coord2u dims : { Coord2u{ 256, 256 }, Coord2u{ 512, 512 } }) {
        // Filled until the first glyph that does not fit.
        CIGrRectPacker tree(dims);
        size_t treePlaced = 0;
        while (treePlaced < glyphs.size() && tree.Reserve(glyphs[treePlaced]))
            ++treePlaced;
        Report("split tree, first miss", dims, tree.TotalTexels() - tree.FreeTexels(), treePlaced);
        Skyline sky(dims);
        size_t skyPlaced = 0;
        while (skyPlaced < glyphs.size() && sky.Place(glyphs[skyPlaced]))
            ++skyPlaced;
        Report("skyline, first miss", dims, sky.Used(), skyPlaced);

        // Filled while anything still fits (misses skipped).
        CIGrRectPacker treeAll(dims);
        Skyline skyAll(dims);
        size_t a = 0, b = 0;
        for (Coord2u g : glyphs) {
            a += treeAll.Reserve(g) != nullptr;
            b += skyAll.Place(g);
        }
        Report("split tree, every glyph tried", dims, treeAll.TotalTexels() - treeAll.FreeTexels(), a);
        Report("skyline, every glyph tried", dims, skyAll.Used(), b);

        // Churn: a glyph cache that drops a random quarter of its glyphs
        // whenever the sheet refuses one, ten times over; the skyline cannot
        // take freed space back, so only the tree is measured.
        CIGrRectPacker churn(dims);
        std::vector<CIGrRectPacker::Node*> live;
        std::mt19937 random(11);
        uint32_t refusals = 0;
        double occupancy = 0;
        for (size_t i = 0; i < glyphs.size() && refusals < 10; ++i) {
            if (CIGrRectPacker::Node* n = churn.Reserve(glyphs[i])) {
                live.push_back(n);
                continue;
            }
            occupancy += 100.0 * (churn.TotalTexels() - churn.FreeTexels()) / churn.TotalTexels();
            ++refusals;
            for (size_t k = live.size() / 4; k; --k) {
                size_t at = random() % live.size();
                churn.Free(live[at]);
                live[at] = live.back();
                live.pop_back();
            }
        }
        printf("grsheet: %-34s %4ux%-4u %6.1f %% at each refusal (mean of %u)\n", "split tree after churn", dims.x,
               dims.y, refusals ? occupancy / refusals : 0.0, refusals);
    }

    // Speed: fill a 512 x 512 sheet and free it again.
    const Coord2u dims = { 512, 512 };
    size_t placements = 0;
    double seconds = BenchSecondsPerCall([&](unsigned) {
        CIGrRectPacker tree(dims);
        std::vector<CIGrRectPacker::Node*> nodes;
        for (Coord2u g : glyphs) {
            if (CIGrRectPacker::Node* n = tree.Reserve(g))
                nodes.push_back(n);
            else
                break;
        }
        for (CIGrRectPacker::Node* n : nodes)
            tree.Free(n);
        placements = nodes.size();
    });
    printf("grsheet: split tree fill and free 512x512: %.2f M placements/s (%zu glyphs a sheet)\n",
           placements / seconds / 1e6, placements);
    size_t skyPlacements = 0;
    double skySeconds = BenchSecondsPerCall([&](unsigned) {
        Skyline sky(dims);
        size_t n = 0;
        for (Coord2u g : glyphs) {
            if (!sky.Place(g))
                break;
            ++n;
        }
        skyPlacements = n;
    });
    printf("grsheet: skyline fill 512x512:            %.2f M placements/s (%zu glyphs a sheet)\n",
           skyPlacements / skySeconds / 1e6, skyPlacements);
    return 0;
}
