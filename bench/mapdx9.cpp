// The map's frame on the Direct3D 9 back end under Wine (informative: the
// device is Wine's, drawing through the display's software renderer): the
// demo scene (benchmap.h) with three tile textures, fog, the water's
// reflection at level 3 and surf, the camera circling.  Per frame it times
// the map's own work (MapUpdateView, the reflection pass, MapDraw: what the
// main thread spends before the frame is handed over) apart from the
// device's (clear, render, end of frame).  Run under tools/with-display.
#include "bench/benchdx9.h"
#include "bench/benchtime.h"
#include "benchmap.h"
#include "base/rtl/handle.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envint.h"
#include "engine/map/mapview.h"
#include "engine/map/mapwaterint.h"

#include <windows.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

// Writes five small textures to the temporary folder, builds the demo map on them and runs frames
// through one lambda that stamps the clock between stages. Run does the set-up in a fixed order:
// image files, map, tile types and tiles, fog and water, then the projection. Warm-up frames are
// run and their times dropped; the measured ones go on from the same camera position into per-part
// lists, which Summarise turns into the printed figures. The map and the files are removed at the
// end.
constexpr uint32_t WIDTH = 1024, HEIGHT = 768;
// Quick mode cuts the run to 5 warm-up and at most 20 measured frames; these are plain const
// because BenchQuick() is asked at start-up.
const unsigned WARM_FRAMES = BenchQuick() ? 5 : 60, MAX_FRAMES = BenchQuick() ? 20 : 600;
const double   MEASURE_SECONDS = BenchQuick() ? 0.5 : 5.0;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A square DXT3 image of one colour in a checker of two shades; false when
// it cannot be written.
bool WriteImage(const std::wstring& path, uint32_t size, uint32_t argb) {
    // The checker is painted as ARGB first and then converted, since DXT3 stores 4 x 4 blocks and
    // cannot be written pixel by pixel. Squares are 8 pixels wide, and those where x / 8 + y / 8
    // is even are darker by 16 in red, green and blue. The subtraction works on the whole word, so
    // each of those channels in argb must be at least 0x10 or it borrows from the next; the lowest
    // used here is 0x30.
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB8888, {size, size}, 1, nullptr);
    uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT3, {size, size}, 1, nullptr);
    bool ok = bits && dxt;
    if (ok) {
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                ((uint32_t*)bits[0])[y * size + x] = argb - ((x / 8 + y / 8) % 2 ? 0 : 0x101010);
        GrImageBlt(dxt, nullptr, GR_FORMAT_DXT3, nullptr, bits, nullptr, GR_FORMAT_ARGB8888, {size, size}, 1, 0);
        ok = GrImageSaveFile(path.c_str(), dxt, nullptr, GR_FORMAT_DXT3, {size, size}, 1);
    }
    GrImageFree(bits);
    GrImageFree(dxt);
    return ok;
}

struct Figures {
    double mean, median, p95;
};

// Takes the list by value, so the sort leaves the caller's order alone. It needs at least one
// sample. The median is the element at size / 2, the upper of the two middle ones for an even
// count; with 600 samples the median is v[300] and the 95th percentile v[570].
Figures Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double s : v)
        sum += s;
    return {sum / (double)v.size(), v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

int Run(HGrDevice device) {
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small, so both
    // ends are checked. On success the path ends in a backslash, and file names can be appended
    // directly.
    if (!length || length >= MAX_PATH) {
        printf("map frame (Direct3D 9): no temporary folder\n");
        return 1;
    }
    const std::wstring dir = temp;
    const std::wstring files[5] = {dir + L"vxbench_map_sand.dds", dir + L"vxbench_map_grass.dds",
                                   dir + L"vxbench_map_rock.dds", dir + L"vxbench_map_surf.dds",
                                   dir + L"vxbench_map_pattern.dds"};
    // In the order of files: three opaque tile colours, then surf and pattern with alpha 0xC0. The
    // first three are written at 256 pixels square, the last two at 64.
    const uint32_t colours[5] = {0xFFD8C090, 0xFF4C8A34, 0xFF8A8680, 0xC0FFFFFF, 0xC0306A78};
    for (uint32_t i = 0; i < 5; ++i)
        if (!WriteImage(files[i], i < 3 ? 256 : 64, colours[i])) {
            printf("map frame (Direct3D 9): cannot write %ls\n", files[i].c_str());
            return 1;
        }

    // The surf file must exist by now, as its path is passed to the loader.
    MapObject* map = BenchMapLoad(files[3].c_str());
    if (!map || !map->water || !map->environment) {
        printf("map frame (Direct3D 9): no map\n");
        return 1;
    }
    Terrain* t = map->terrain;
    const uint8_t types[3] = {0, 1, 2};
    const uint32_t flags[3] = {};
    TerrainMapSetTileTypes(&t->mapMgr, 3, types);
    TerrainMapSetTileFlags(&t->mapMgr, 3, flags);
    for (uint32_t y = 0; y <= t->dims.y; ++y)
        for (uint32_t x = 0; x <= t->dims.x; ++x) {
            const float h = BenchMapHeight(x, y);
            // Texture by height: above 100 is type 0 (sand), above -500 up to 100 is type 1
            // (grass), and the rest is type 2 (rock). A height of exactly 100 is grass, exactly
            // -500 rock. Both loops include dims itself, so the far edges are filled too.
            TiledGridAt1(&t->mapMgr.tiles, x, y) = h > 100.0f ? 0 : h > -500.0f ? 1 : 2;
        }
    // The tiles were written straight into the grid, so ranges and intensities are brought up to
    // date afterwards over the whole terrain.
    TerrainMapUpdateRanges(&t->mapMgr, 0, 0, t->m_gridDims.x, t->m_gridDims.y);
    TerrainUpdateIntensityRect(t, 0, 0, t->dims.x + 1, t->dims.y + 1);
    const wchar_t* tiles[3] = {files[0].c_str(), files[1].c_str(), files[2].c_str()};
    TerrainSetTileTextures(t, 3, tiles);
    TerrainTexSetQuality(t, 2);
    EnvData& env = map->environment->set.global.data;
    env.fogColor = {0xB4, 0x8C, 0x6E};
    env.fogNear = 6000;
    env.fogFar = 30000;
    MapPrefSet(MAP_PREF_REFLECTIONS, 3);
    MapWaterSetPatternFile(map->water, files[4].c_str());

    // The projection is set once for the run; only the view changes, and each frame sets it again.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 40000.0f, (float)WIDTH / HEIGHT, GR_PERSPECTIVE_VERTICAL);
    const float target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
    TArray<HGrModel> models;
    uint32_t drawn = 0;
    // One frame as the game view runs it: the map's part (its update, the
    // reflection pass, its draw), then the device's.
    enum { UPDATE, REFLECTION, DRAW, DEVICE, PARTS };
    // Five clock stamps bound four parts, so seconds[p] is the gap between at[p] and at[p + 1] and
    // no time falls between parts.
    auto frame = [&](unsigned i, double seconds[PARTS]) {
        Clock::time_point at[PARTS + 1];
        at[0] = Clock::now();
        float eye[3], direction[3];
        BenchMapCamera(i, eye);
        MapUpdateView(0.016f, eye, target, up, direction);
        at[1] = Clock::now();
        // The view must match the eye just given to MapUpdateView before anything is drawn.
        // Setting it is counted in the reflection part.
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]}, {0, 0, 0}, {0, 0, -1});
        MapDrawReflection(0.016f, 0, nullptr);
        at[2] = Clock::now();
        // The list is reused between frames, so it is emptied first; otherwise earlier frames'
        // models would be drawn again.
        models.Clear();
        uint32_t clear = 0, colour = 0xFF000000;
        MapDraw(0.016f, &models, nullptr, &clear, &colour);
        at[3] = Clock::now();
        // The clear comes after MapDraw because it uses colour, which MapDraw is given by address.
        GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &colour);
        GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
        GrDeviceEndFrame(device);
        at[4] = Clock::now();
        drawn = models.Count();
        for (uint32_t p = 0; p < PARTS; ++p)
            seconds[p] = Seconds(at[p], at[p + 1]);
    };
    double seconds[PARTS];
    for (unsigned i = 0; i < WARM_FRAMES; ++i) {
        frame(i, seconds);
        // Only the warm-up makes this call; measured frames run without it.
        TerrainUpdateFlush(t);
    }
    // DEVICE follows the three map parts in the enum, so it serves as their count here and in the
    // loop below.
    std::vector<double> mapTimes, deviceTimes, partTimes[DEVICE];
    const Clock::time_point begin = Clock::now();
    // Stops at the frame limit or the time limit, whichever comes first. The clock is read before
    // a frame starts, so the last one may run past the limit.
    for (unsigned i = WARM_FRAMES; i < WARM_FRAMES + MAX_FRAMES && Seconds(begin, Clock::now()) < MEASURE_SECONDS;
         ++i) {
        frame(i, seconds);
        mapTimes.push_back(seconds[UPDATE] + seconds[REFLECTION] + seconds[DRAW]);
        deviceTimes.push_back(seconds[DEVICE]);
        for (uint32_t p = 0; p < DEVICE; ++p)
            partTimes[p].push_back(seconds[p]);
    }
    // The three part means printed below add up to m.mean, as they cover the same frames; medians
    // would not add up that way.
    const Figures m = Summarise(mapTimes), d = Summarise(deviceTimes);
    // drawn holds the count of the last frame run.
    printf("map frame (Direct3D 9 under Wine): demo map, %u models a frame, water technique %u, %zu frames\n", drawn,
           map->water->technique, mapTimes.size());
    printf("map frame (Direct3D 9 under Wine): the map's work %.3f ms a frame (median %.3f, 95th percentile %.3f)\n",
           m.mean * 1e3, m.median * 1e3, m.p95 * 1e3);
    printf("map frame (Direct3D 9 under Wine): of which the update %.3f ms, the reflection pass %.3f ms, the draw "
           "%.3f ms (means)\n",
           Summarise(partTimes[UPDATE]).mean * 1e3, Summarise(partTimes[REFLECTION]).mean * 1e3,
           Summarise(partTimes[DRAW]).mean * 1e3);
    printf("map frame (Direct3D 9 under Wine): the device's clear, render and present %.3f ms a frame (median %.3f, "
           "95th percentile %.3f)\n",
           d.mean * 1e3, d.median * 1e3, d.p95 * 1e3);
    MapDestroy();
    // Puts the reflection level at 0 after the run's 3.
    MapPrefSet(MAP_PREF_REFLECTIONS, 0);
    for (const std::wstring& file : files)
        DeleteFileW(file.c_str());
    return 0;
}

}  // namespace

int main() { return BenchDx9Main("map frame (Direct3D 9)", WIDTH, HEIGHT, Run); }
