// Faction frontiers on synthetic control points: the traced line lies on
// the field's zero, an enclave closes on itself, points on grid vertices
// stay finite, and ribbons are rebuilt only when something moved.  The
// sampled fields and their traced lines are also written out for an
// independent tracer (frontier_contours.py, run by ctest after this program).
#include "wmfixture.h"

#include "vx/ui/game/map/wmfrontier.h"

#include <windows.h>

#include <cmath>
#include <stdio.h>
#include <string>

namespace wmfrontier_test {

using namespace wmtest;

constexpr unsigned FACTION_WORLD = 2;

class WmFrontierTest : public WmTest {
protected:
    void SetUp() override {
        WmTest::SetUp();
        g_worldMaps[FACTION_WORLD] = {};  // no shipped locations: the test places its own
        frontier = WmFrontierCreate(FACTION_WORLD);
    }
    void TearDown() override {
        WmFrontierDestroy(frontier);
        WmTest::TearDown();
    }
    // Faction 0 along x = 0, faction 1 along x = 200 (the line between is
    // x = 100, where each side's influence passes the ribbon's band), and a
    // faction-1 enclave ringed by faction 0 far below.
    void TwoFactions(bool enclave) {
        uint32_t key = 1;
        for (int i = 0; i <= 10; ++i) {
            WmFrontierSetControlPoint(frontier, key++, 0, {0, -100.0f * (float)i});
            WmFrontierSetControlPoint(frontier, key++, 1, {200, -100.0f * (float)i - 30});
        }
        if (enclave) {
            for (int i = 0; i < 12; ++i) {
                const float a = (float)i * 0.5235988f;
                WmFrontierSetControlPoint(frontier, key++, 0, {-3000 + 400 * cosf(a), -4000 + 400 * sinf(a)});
            }
            for (Vec2 p : {Vec2{0, 0}, Vec2{80, 0}, Vec2{-80, 0}, Vec2{0, 80}, Vec2{0, -80}})
                WmFrontierSetControlPoint(frontier, key++, 1, {-3000 + p.x, -4000 + p.y});
        }
    }
    unsigned Models() {
        TArray<HGrModel> models;
        WmFrontierGetModels(frontier, &models);
        for (HGrModel m : models)
            HandleClose(m);
        return models.Count();
    }
    WmFrontier* frontier = nullptr;
};

TEST_F(WmFrontierTest, TracedNodesLieOnTheZeroLineOneCellApart) {
    TwoFactions(false);
    const WmFrontierRaster raster = WmFrontierRasterBounds(frontier);
    ASSERT_GT(raster.columns, 0u);
    const float cell = (raster.right - raster.left) / (float)raster.columns;
    for (uint32_t faction : {0u, 1u}) {
        TArray<WmFrontierChain> chains;
        WmFrontierTrace(frontier, faction, &chains);
        ASSERT_EQ(chains.Count(), 1u) << faction;  // one line between the two lands
        EXPECT_FALSE(chains[0].closed);
        const TArray<WmFrontierNode>& nodes = chains[0].nodes;
        ASSERT_GT(nodes.Count(), 20u);
        for (unsigned i = 0; i < nodes.Count(); ++i) {
            const Vec2 p = nodes[i].position;
            EXPECT_LT(fabsf(WmFrontierSampleAt(frontier, faction, p).value), 1e-3f) << i;
            // Between the two columns, halfway where both run.
            if (p.y < -100 && p.y > -900) {
                EXPECT_GT(p.x, 80.0f) << p.y;
                EXPECT_LT(p.x, 120.0f) << p.y;
            }
            if (i) {
                const float dx = p.x - nodes[i - 1].position.x, dy = p.y - nodes[i - 1].position.y;
                EXPECT_LE(sqrtf(dx * dx + dy * dy), cell * 1.4143f) << i;
            }
        }
    }
}

TEST_F(WmFrontierTest, AnEnclaveGivesOneClosedLoop) {
    TwoFactions(true);
    TArray<WmFrontierChain> chains;
    WmFrontierTrace(frontier, 1, &chains);
    ASSERT_EQ(chains.Count(), 2u);
    unsigned closed = 0;
    for (const WmFrontierChain& chain : chains) {
        if (!chain.closed)
            continue;
        ++closed;
        // The loop rings the enclave's point, between it and its ring.
        for (const WmFrontierNode& node : chain.nodes) {
            const float d = hypotf(node.position.x + 3000, node.position.y + 4000);
            EXPECT_GT(d, 80.0f);
            EXPECT_LT(d, 400.0f);
        }
        const Vec2 a = chain.nodes[0].position, b = chain.nodes.Last().position;
        EXPECT_LT(hypotf(a.x - b.x, a.y - b.y), 40.0f);  // its ends are neighbours
    }
    EXPECT_EQ(closed, 1u);
    EXPECT_EQ(Models(), 2u);
}

TEST_F(WmFrontierTest, PointsOnGridVerticesGiveNoNaN) {
    TwoFactions(false);
    // The raster's vertices are left + (c + 1) x cell: put points on them.
    const WmFrontierRaster raster = WmFrontierRasterBounds(frontier);
    const float cell = (raster.right - raster.left) / (float)raster.columns;
    WmFrontierSetControlPoint(frontier, 50, 1, {raster.left + 40 * cell, raster.bottom + 30 * cell});
    WmFrontierSetControlPoint(frontier, 51, 0, {raster.left + 48 * cell, raster.bottom + 30 * cell});
    const WmFrontierSample on = WmFrontierSampleAt(frontier, 0, {raster.left + 40 * cell, raster.bottom + 30 * cell});
    EXPECT_TRUE(std::isfinite(on.gradient.x) && std::isfinite(on.gradient.y));
    EXPECT_TRUE(std::isfinite(on.value));
    TArray<WmFrontierChain> chains;
    WmFrontierTrace(frontier, 0, &chains);
    for (const WmFrontierChain& chain : chains)
        for (const WmFrontierNode& node : chain.nodes)
            ASSERT_TRUE(std::isfinite(node.position.x) && std::isfinite(node.position.y) &&
                        std::isfinite(node.gradient.x) && std::isfinite(node.gradient.y));
    EXPECT_EQ(Models(), 2u);
}

TEST_F(WmFrontierTest, RebuildsOnlyWhatMoved) {
    EXPECT_EQ(Models(), 0u);  // no control points: no ribbons
    TwoFactions(false);
    EXPECT_EQ(Models(), 2u);
    const unsigned builds = WmFrontierBuildCount(frontier);
    WmFrontierSetControlPoint(frontier, 1, 0, {0.0005f, -0.0005f});
    WmFrontierSetFalloff(frontier, 20.001f, 500.005f, 1000, 0.00005f);
    WmFrontierSetCellSize(frontier, 25.005f);
    EXPECT_FALSE(WmFrontierIsDirty(frontier, 0));
    EXPECT_EQ(Models(), 2u);
    EXPECT_EQ(WmFrontierBuildCount(frontier), builds);
    // A faction change rebuilds both ribbons.
    WmFrontierSetControlPoint(frontier, 1, 1, {0.0005f, -0.0005f});
    EXPECT_TRUE(WmFrontierIsDirty(frontier, 0) && WmFrontierIsDirty(frontier, 1));
    EXPECT_EQ(Models(), 2u);
    EXPECT_EQ(WmFrontierBuildCount(frontier), builds + 2);
}

TEST_F(WmFrontierTest, BoundsThatAreNotFiniteGiveAnEmptyRaster) {
    TwoFactions(false);
    WmFrontierSetFalloff(frontier, 20, 500, 3e38f, 0);
    const WmFrontierRaster raster = WmFrontierRasterBounds(frontier);
    EXPECT_EQ(raster.columns, 0u);
    EXPECT_EQ(raster.rows, 0u);
    EXPECT_NE(Log().find("NaN from CalculateRasterBounds"), std::string::npos);
    EXPECT_EQ(Models(), 0u);
}

TEST_F(WmFrontierTest, OtherWorldsHaveNoFactions) {
    WmFrontier* other = WmFrontierCreate(1);
    WmFrontierSetControlPoint(other, 1, 0, {0, 0});
    WmFrontierSetControlPoint(other, 2, 1, {900, 0});
    TArray<HGrModel> models;
    WmFrontierGetModels(other, &models);
    EXPECT_EQ(models.Count(), 0u);
    WmFrontierDestroy(other);
}

TEST_F(WmFrontierTest, SyncTakesTheWorldsPlacedFactionLocations) {
    WmFrontierDestroy(frontier);
    Mission(500, FACTION_WORLD, 3, 0, 100, 200).carried1 = 0;
    Mission(501, FACTION_WORLD, 3, 0, 1100, 200).carried1 = 1;
    Mission(502, FACTION_WORLD, 3, 0, 0, 200).carried1 = 1;    // not placed
    Mission(503, FACTION_WORLD, 3, 0, 600, 900).carried1 = 4;  // no faction
    g_worldMaps[FACTION_WORLD] = {500, 501, 502, 503};
    frontier = WmFrontierCreate(FACTION_WORLD);
    TArray<WmFrontierChain> chains;
    WmFrontierTrace(frontier, 0, &chains);
    ASSERT_EQ(chains.Count(), 1u);
    // The line between (100, -200) and (1100, -200) is x = 600, which runs
    // through grid vertices (the raster starts at 100 - 1000, cells of 25).
    for (const WmFrontierNode& node : chains[0].nodes) {
        if (fabsf(node.position.y + 200) < 300) {
            EXPECT_NEAR(node.position.x, 600, 2);
        }
    }
    // A location losing its faction leaves the frontier.
    g_rows[501].carried1 = 4;
    WmFrontierSync(frontier);
    EXPECT_EQ(Models(), 0u);
}

// Both factions' fields of the two lands with the enclave, sampled where the
// tracer samples them (vertex (c, r) at left + (c + 1) x cell, bottom +
// (r + 1) x cell), and the chains traced from them: one file a faction in
// the folder "frontier" beside this program.  A vertex out of every
// influence is written as "-" (the tracer crosses nothing there).
TEST_F(WmFrontierTest, WritesItsFieldsAndLinesForAnIndependentTracer) {
    constexpr float CELL = 25;
    WmFrontierSetCellSize(frontier, CELL);
    TwoFactions(true);
    const WmFrontierRaster raster = WmFrontierRasterBounds(frontier);
    ASSERT_GT(raster.columns, 0u);
    wchar_t path[MAX_PATH];
    ASSERT_TRUE(GetModuleFileNameW(nullptr, path, MAX_PATH));
    std::wstring dir(path);
    dir = dir.substr(0, dir.find_last_of(L"\\/") + 1) + L"frontier";
    CreateDirectoryW(dir.c_str(), nullptr);
    for (uint32_t faction : {0u, 1u}) {
        const std::wstring name = dir + L"\\faction" + std::to_wstring(faction) + L".txt";
        FILE* out = _wfopen(name.c_str(), L"w");
        ASSERT_TRUE(out) << faction;
        fprintf(out, "%.9g %.9g %.9g %u %u\n", (double)CELL, (double)raster.left, (double)raster.bottom,
                raster.columns, raster.rows);
        for (unsigned r = 0; r < raster.rows; ++r) {
            for (unsigned c = 0; c < raster.columns; ++c) {
                const Vec2 p = {raster.left + (float)(c + 1) * CELL, raster.bottom + (float)(r + 1) * CELL};
                const WmFrontierSample s = WmFrontierSampleAt(frontier, faction, p);
                ASSERT_TRUE(std::isfinite(s.value)) << c << " " << r;
                if (s.value == 0 && s.strength <= 0)
                    fputs(c ? " -" : "-", out);
                else
                    fprintf(out, c ? " %.9g" : "%.9g", (double)s.value);
            }
            fputc('\n', out);
        }
        TArray<WmFrontierChain> chains;
        WmFrontierTrace(frontier, faction, &chains);
        EXPECT_FALSE(chains.IsEmpty()) << faction;
        for (const WmFrontierChain& chain : chains) {
            fprintf(out, "chain %d %u\n", chain.closed ? 1 : 0, chain.nodes.Count());
            for (const WmFrontierNode& node : chain.nodes)
                fprintf(out, "%.9g %.9g\n", (double)node.position.x, (double)node.position.y);
        }
        EXPECT_EQ(fclose(out), 0);
    }
}

}  // namespace wmfrontier_test
