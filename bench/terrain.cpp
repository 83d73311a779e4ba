// Terrain figures: expansion of a 1024 x 1024-sample stripped Terrain chunk,
// the height decoder's speed beside zlib's inflate producing the same 4 MB of
// heights (goal: within 3 times inflate's time), and the intensity
// computation's speed, the creation of a map's fall-back terrain, and the
// per-chunk work of drawing: vertex grid, peaks, the box decision, the
// triangulation and the index list, at full detail and at a typical middle distance;
// the update during a flight at the default budget, and the queries: the
// altitude under circles of 50 (goal: 2 us or less, one per agent per frame),
// 500 and 3000 units, line profiles and decal triangles; the texturing:
// blended DXT1 blocks a second against decoding the three layers, blending
// and coding them with the image library's DXT1 encoder, the light map's
// composition and coding per chunk at each level, and the texture memory of
// the chunk window at each texture quality.
#include "benchtime.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "engine/map/terrain/terrainint.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgdxt.h"
#include "../tests/map/terrainwriter.h"

#include <algorithm>
#include <math.h>
#include <stdio.h>
#include <zlib.h>

namespace {

volatile uint32_t s_sink;

// The expansion's steps, timed through its progress reports.
std::chrono::steady_clock::time_point s_stepStart;
std::vector<double> s_stepMs;
// Records the time since the previous report, then restarts the clock. The first step counts from
// s_stepStart, which main must set just before the expansion.
void StepDone(uint32_t, void*, float) {
    const auto now = std::chrono::steady_clock::now();
    s_stepMs.push_back(std::chrono::duration<double, std::milli>(now - s_stepStart).count());
    s_stepStart = now;
}

}  // namespace

int main() {
    trnw::Land land;
    land.gridX = land.gridY = 32;
    // The sum is cut to a whole number before the multiplication, so each height is a multiple of
    // 16: at sample (0, 0) it is 700 * 16 = 11200.
    land.height = [](uint32_t x, uint32_t y) {
        return (int32_t)(sinf((float)x * 0.013f) * 900.0f + cosf((float)y * 0.021f) * 700.0f +
                         sinf((float)(x + y) * 0.3f) * 40.0f) * 16;
    };
    land.tileTypes = {0, 1};
    land.tileFlags = {0, 0};
    // A chessboard of the two tile types in squares of 64 samples.
    land.tile = [](uint32_t x, uint32_t y) { return (uint8_t)((x / 64 + y / 64) % 2); };
    const std::vector<uint8_t> stripped = trnw::Stripped(land).b;
    const MapRect rect = {0, 0, 1024 * 96.0f, 1024 * 96.0f};

    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    TArray<uint8_t> out;
    // The output is emptied and the progress made fresh for each call, so that every call expands
    // the whole chunk from the same state. A failed expansion ends the program, as the later
    // figures would mean nothing.
    const double bloat = BenchSecondsPerCall([&](unsigned) {
        out.Clear();
        if (!TerrainBloat(rect, (uint32_t)stripped.size(), stripped.data(), &progress, &out)) {
            fprintf(stderr, "terrain: the chunk did not expand\n");
            exit(1);
        }
        MapProgressInit(&progress, nullptr, nullptr);
        s_sink = out.Count();
    });
    // The step times come from one extra run, which keeps the reports out of the figure above.
    MapProgressInit(&progress, StepDone, nullptr);
    out.Clear();
    s_stepStart = std::chrono::steady_clock::now();
    TerrainBloat(rect, (uint32_t)stripped.size(), stripped.data(), &progress, &out);
    MapProgressInit(&progress, nullptr, nullptr);
    printf("terrain: expansion steps (ms):");
    for (double ms : s_stepMs)
        printf(" %.1f", ms);
    printf("\n");
    printf("terrain: TerrainBloat of a 1024 x 1024 stripped chunk (%.2f MB -> %.2f MB): %.1f ms\n",
           stripped.size() / 1048576.0, out.Count() / 1048576.0, bloat * 1e3);

    // The coded heights alone: from the heights tag (after signature and the
    // 9-byte header) to the tiles.
    const uint8_t* coded = stripped.data() + 8 + 1 + 9 + 1;
    // The same 19 bytes come off the length as off the pointer, so the reader's range ends exactly
    // at the chunk's end.
    const uint32_t codedBytes = (uint32_t)(stripped.size() - (8 + 1 + 9 + 1));
    std::vector<float> heights(1024 * 1024);
    TerrainHuffmanTable table;
    // The reader is set back to the first height on each call. The 1024 groups of 1024 must be
    // decoded in stream order, since they share one reader. The heights left in the buffer are the
    // input of both the zlib comparison and the intensity computation below.
    const double decode = BenchSecondsPerCall([&](unsigned) {
        TerrainBitReader r;
        TerrainBitReaderInit(&r, coded, codedBytes);
        for (uint32_t c = 0; c < 1024; ++c)
            TerrainHeightDecodeChunk(&r, &table, heights.data() + c * 1024);
        s_sink = TerrainBitConsumed(&r);
    });
    const double mb = heights.size() * 4 / 1048576.0;

    // zBytes goes in as the room in z and comes back as the compressed size. The vector keeps its
    // larger size, so the calls below must use zBytes and not z.size().
    uLongf zBytes = compressBound((uLong)(heights.size() * 4));
    std::vector<uint8_t> z(zBytes), back(heights.size() * 4);
    compress2(z.data(), &zBytes, (const Bytef*)heights.data(), (uLong)(heights.size() * 4), 6);
    const double inflateTime = BenchSecondsPerCall([&](unsigned) {
        // uncompress reads the room from n and writes the size to it, so n is set again for each
        // call.
        uLongf n = (uLongf)back.size();
        uncompress(back.data(), &n, z.data(), zBytes);
        s_sink = (uint32_t)n;
    });
    printf("terrain: height decode %.1f MB/s (%.2f MB coded), zlib inflate of the same %.1f MB %.1f MB/s "
           "(%.2f MB); decode takes %.2f times inflate's time (goal 3 or less)\n",
           mb / decode, codedBytes / 1048576.0, mb, mb / inflateTime, zBytes / 1048576.0, decode / inflateTime);

    // A vector of length 1, as the squares of the cosine and the sine add up to 1.
    const Vec3 sun = {cosf(0.7f), 0.0f, sinf(0.7f)};
    TArray<uint8_t> light;
    const double intensity = BenchSecondsPerCall([&](unsigned) {
        light.Clear();
        TerrainComputeIntensity({1024, 1024}, sun, heights.data(), &light);
        s_sink = light[light.Count() / 2];
    });
    // 1024 * 1024 samples are 1.048576 million, so dividing by the seconds a call takes gives
    // millions a second.
    printf("terrain: TerrainComputeIntensity %.1f M samples/s\n", 1.048576 / intensity);
    // The terrain of a map without terrain data: 2048 x 2048 samples.
    const double create = BenchSecondsPerCall([&](unsigned) {
        Terrain* t = TerrainCreate({0, 0, 2048 * 96.0f, 2048 * 96.0f}, 0);
        s_sink = TerrainGetDims(t).x;
        TerrainDestroy(t);
    });
    printf("terrain: TerrainCreate and TerrainDestroy of 2048 x 2048 samples: %.1f ms\n", create * 1e3);

    // One chunk's geometry and mesh on hilly ground.
    Terrain* hills = TerrainCreate({0, 0, 4 * 3072.0f, 4 * 3072.0f}, 0);
    // Four chunks of 32 samples make 128 steps a side, and the last index is included for the far
    // edge. The heights must be in place before the roughness and the peaks are worked out from
    // them.
    for (uint32_t y = 0; y <= 128; ++y)
        for (uint32_t x = 0; x <= 128; ++x)
            TiledGridAt4(&hills->mapMgr.heights, x, y) =
                sinf((float)x * 0.21f) * 300.0f + cosf((float)y * 0.17f) * 250.0f + sinf((float)(x * y) * 0.05f) * 40.0f;
    // The chunk is prepared by hand here, without the terrain's update, so its position, flags and
    // roughness are set before the first timed call.
    TerrainChunk* chunk = ChunkGetOrCreate(&hills->chunkMgr, {1, 1});
    ChunkSetPosition(chunk, {1, 1}, hills->mapRect);
    chunk->FlagClear(CHUNK_FLAG_TRIANGULATING);
    TerrainComputeBoxRoughness(hills, 1, 1, chunk->m_errorField);
    TArray<ChunkCoord> queue;
    TArray<ChunkSendTask> sends;
    const char* names[2] = {"full detail", "middle distance"};
    const Vec3 cameras[2] = {{4500.0f, 7500.0f, -800.0f}, {4500.0f, 7500.0f + 9000.0f, -3000.0f}};
    for (int kind = 0; kind < 2; ++kind) {
        uint32_t triangles = 0;
        // Each call must put back the state that the one before it used up: the vertex grid is
        // marked invalid, the triangulation forced, its waiting flag cleared and both lists
        // emptied. Without this, later calls could skip work and the figure would come out too
        // low. The steps depend on each other in this order, from grid to index list.
        const double perChunk = BenchSecondsPerCall([&](unsigned call) {
            hills->update.vertexGridValid = false;
            TerrainUpdateVertexGrid(hills, {1, 1});
            TerrainComputePeaks(hills, {1, 1});
            chunk->FlagSetTo(CHUNK_FLAG_FULL_DETAIL, kind == 0);
            chunk->FlagSet(CHUNK_FLAG_FORCE_TRIANGULATION);
            chunk->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION);
            queue.Clear();
            ChunkLodUpdate(chunk, cameras[kind], &queue);
            sends.Clear();
            ChunkTriangulate(chunk, {4, 4}, &queue, &sends);
            // Set by hand so that the index list is made at once, within the same timed call.
            chunk->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
            ChunkModel(chunk);
            // Three indices make a triangle. The count is read before the list is freed.
            triangles = chunk->m_indexBuffer.count / 3;
            MemFree(chunk->m_indexBuffer.indices);
            // The chunk outlives this call, so it must not keep a pointer to the freed list,
            // neither for the next call nor for TerrainDestroy.
            chunk->m_indexBuffer.indices = nullptr;
            s_sink = call;
        });
        printf("terrain: chunk vertex grid, peaks, box decision, triangulation and index list at %s (%u triangles): %.1f us\n",
               names[kind], triangles, perChunk * 1e6);
    }
    TerrainDestroy(hills);

    // The update and the queries: an interactive context for the graphics
    // objects the update makes.
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    // Set before the ground terrain is made and taken away only after it is destroyed, so the
    // graphics objects have their context for their whole life.
    PropContextSet(context);
    Terrain* ground = TerrainCreate({0, 0, 16 * 3072.0f, 16 * 3072.0f}, 0);
    for (uint32_t y = 0; y <= 512; ++y)
        for (uint32_t x = 0; x <= 512; ++x)
            TiledGridAt4(&ground->mapMgr.heights, x, y) =
                sinf((float)x * 0.05f) * 400.0f + cosf((float)y * 0.037f) * 300.0f + sinf((float)(x + 2 * y) * 0.3f) * 30.0f;
    // The heights above were written straight into the grid, so the ranges of all 16 x 16 chunks
    // are brought up to date afterwards.
    TerrainMapUpdateRanges(&ground->mapMgr, 0, 0, 16, 16);
    std::vector<double> frameMs;
    int64_t spent = 0;
    // Each frame moves 70 units along x and 70 back along y, about 99 in all. The last frame is at
    // (43930, 5070), still within the map's 49152 units a side.
    for (int f = 0; f < 600; ++f) {
        const float s = (float)f * 100.0f;
        const Vec3 camera = {2000.0f + s * 0.7f, 47000.0f - s * 0.7f, -1500.0f};
        const auto start = std::chrono::steady_clock::now();
        TerrainSetCamera(ground, camera, {}, 1);
        frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // The first frame, which fills the whole window, is left out of the work total; hence the
        // division by 599 below.
        if (f)
            spent += ground->update.lastSpent;
    }
    // Sorting starts at the second entry, so frameMs[0] remains the first frame's time. The 599
    // others fill places 1 to 599, which makes place 300 their exact median, with 299 on either
    // side.
    std::sort(frameMs.begin() + 1, frameMs.end());
    double sum = 0;
    for (size_t i = 1; i < frameMs.size(); ++i)
        sum += frameMs[i];
    printf("terrain: update during a flight at budget 0 (600 frames, 100 units a frame): %.3f ms a frame on average, "
           "%.3f ms median, %.3f ms at most, %.0f work units a frame; the first frame (the jump, all of the window) "
           "%.1f ms\n",
           sum / (frameMs.size() - 1), frameMs[frameMs.size() / 2], frameMs.back(), (double)spent / 599, frameMs[0]);

    TerrainUpdateFlush(ground);
    for (float r : {50.0f, 500.0f, 3000.0f}) {
        float alt;
        const double t = BenchSecondsPerCall([&](unsigned call) {
            // x runs from 8000 to 38256 and y from 9000 to 40020, so even the circle of 3000 units
            // stays on the map. As 977 and 661 are both prime, a position comes back only after
            // 645797 calls.
            const float x = 8000.0f + (float)(call % 977) * 31.0f, y = 9000.0f + (float)(call % 661) * 47.0f;
            TerrainQueryAltitude(ground, {x, y, r}, &alt, nullptr);
            s_sink = (uint32_t)alt;
        });
        printf("terrain: altitude query at r = %.0f: %.3f us%s\n", r, t * 1e6, r == 50.0f ? " (goal 2 us or less)" : "");
    }
    TArray<Vec3> line;
    const double lineTime = BenchSecondsPerCall([&](unsigned call) {
        const float x = 30000.0f + (float)(call % 97) * 13.0f, y = 12000.0f + (float)(call % 89) * 17.0f;
        line.Clear();
        // The offset of 2000 and -1500 gives a line of exactly 2500 units, whatever its starting
        // point.
        TerrainQueryLine(ground, {x, y}, {x + 2000.0f, y - 1500.0f}, &line);
        s_sink = line.Count();
    });
    printf("terrain: line query over 2500 units of displayed terrain: %.2f us (%u points)\n", lineTime * 1e6,
           line.Count());
    HGrGeoset decal = nullptr;
    uint32_t key = 0;
    bool changed;
    // The circle moves on every call, so the figure is for a decal rebuilt at a new place. The
    // geoset and the key carry over from call to call, and the handle is closed once after the
    // last.
    const double decalTime = BenchSecondsPerCall([&](unsigned call) {
        const float x = 30000.0f + (float)(call % 97) * 13.0f, y = 12000.0f + (float)(call % 89) * 17.0f;
        TerrainGeoBuildCircle(ground, {x, y, 150.0f}, &decal, &key, &changed);
        s_sink = key;
    });
    printf("terrain: decal triangles under a circle of 150 units: %.2f us a moved decal\n", decalTime * 1e6);
    if (decal)
        HandleClose(decal);

    // ---- Texturing ----
    // Random DXT3 layers, partly transparent.
    std::vector<uint8_t> layerBlocks(3 * 16 * 1024);
    // A fixed seed gives the same blocks on every run. A DXT3 block has 16 bytes, so the buffer
    // holds 1024 sets of three layers, 48 bytes apart.
    uint32_t seed = 7;
    for (uint8_t& b : layerBlocks)
        b = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 16);
    uint8_t blended[8];
    const double blend = BenchSecondsPerCall([&](unsigned call) {
        const uint8_t* base = layerBlocks.data() + 48 * (call % 1024);
        const uint8_t* layers[3] = {base, base + 16, base + 32};
        TerrainCompositeBlock(layers, blended);
        s_sink = blended[4];
    });
    // The same result by the long way: decode three blocks, lay the second and third over the
    // first by their alpha, and code the mix. The alpha of the first layer is not used.
    const double reference = BenchSecondsPerCall([&](unsigned call) {
        const uint8_t* base = layerBlocks.data() + 48 * (call % 1024);
        uint32_t px[3][16], mixed[16], block[4];
        unsigned words;
        for (uint32_t l = 0; l < 3; ++l)
            DxtDecodeBlock(px[l], base + 16 * l, DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT);
        for (uint32_t k = 0; k < 16; ++k) {
            uint32_t c = px[0][k];
            for (uint32_t l = 1; l < 3; ++l) {
                const uint32_t a = px[l][k] >> 24, u = px[l][k];
                uint32_t r = 0;
                // Red, green and blue are mixed one byte at a time. A layer value of 200 with
                // alpha 51 over 100 gives (200 * 51 + 100 * 204) / 255 = 120.
                for (uint32_t sh = 0; sh < 24; sh += 8)
                    r |= (((u >> sh & 0xFF) * a + (c >> sh & 0xFF) * (255 - a)) / 255) << sh;
                c = r;
            }
            // The loop above leaves the top byte empty after a blend, so full alpha is put in for
            // the opaque encoder.
            mixed[k] = c | 0xFF000000u;
        }
        DxtEncodeBlock(block, &words, mixed, DXT_ALPHA_OPAQUE, DXT_COLOR_STRAIGHT);
        s_sink = block[0];
    });
    printf("terrain: blended DXT1 blocks %.2f M/s; decoding, blending and coding with the image library's "
           "encoder %.2f M/s\n", 1e-6 / blend, 1e-6 / reference);

    uint8_t* bits = (uint8_t*)MEM_ALLOC(TRN_SHADOW_BYTES, 0);
    // The mask leaves the lowest bit of each half byte, so the possible bytes are 0x00, 0x01, 0x10
    // and 0x11.
    for (uint32_t i = 0; i < TRN_SHADOW_BYTES; ++i)
        bits[i] = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 16) & 0x11;
    printf("terrain: light map per chunk (us), compose and code, levels 0 to 3:");
    for (uint32_t level = 0; level < 4; ++level) {
        // Composing comes first at each level, since the coding below works on what it leaves in
        // the terrain. The two remainders go through 40 different chunks, all within the map.
        const double compose = BenchSecondsPerCall([&](unsigned call) {
            TerrainLightCompose(ground, {call % 8, call % 5}, level, bits, nullptr, 0, 32);
        });
        // The image is freed inside the timed call, so the coding figure includes that, and
        // repeated calls do not pile up memory.
        const double code = BenchSecondsPerCall([&](unsigned) { GrImageFree(TerrainLightCompress(ground, level)); });
        printf(" %.0f + %.0f", compose * 1e6, code * 1e6);
    }
    printf("\n");
    MemFree(bits);

    // Texture memory of the chunk window once the update has textured it:
    // colour textures (DXT1 chains) and light textures (DXT5 chains); the
    // atlas-textured chunks have light textures alone.
    TerrainSetLodFactor(nullptr, 1.0f);
    TerrainUpdateSetViewDistance(ground, 8.0f * 3072.0f);  // a window of 17 x 17 chunks
    printf("terrain: texture memory of the chunk window (MB) at qualities 0 to 4:");
    for (uint32_t quality = 0; quality < 5; ++quality) {
        TerrainTexSetQuality(ground, quality);
        // The whole window is queued again at the new quality, so that chunks textured in the
        // round before do not keep their old level in the count.
        TerrainUpdateRequeue(ground, ground->update.window, 0);
        const Vec3 at = {ground->mapRect.x0 + 16.5f * 3072.0f, ground->mapRect.y1 - 16.5f * 3072.0f, -2000.0f};
        TerrainSetCamera(ground, at, {at.x + 1000.0f, at.y, 0.0f}, 1);
        // Runs the update until no task is left. The limit of 1000 rounds ends the wait even if
        // some task does not finish.
        for (uint32_t guard = 0; ground->tasks.taskCount && guard < 1000; ++guard)
            TerrainUpdateRun(ground, 5000000);
        uint64_t bytes = 0;
        uint32_t perLevel[4] = {};
        ChunkIter it;
        ChunkRange(&ground->chunkMgr, ground->update.window, &it);
        ChunkCoord coord;
        TerrainChunk* chunk;
        while (ChunkIterNext(&it, &coord, &chunk)) {
            // Chunks not built or without a level from 0 to 3 are passed over, which also keeps
            // the index into perLevel within its four entries.
            if (!ChunkIsBuilt(chunk) || chunk->textureLevel < 0 || chunk->textureLevel > 3)
                continue;
            ++perLevel[chunk->textureLevel];
            const uint64_t size = 1024u >> chunk->textureLevel;
            // DXT1 takes half a byte a pixel, and a full chain of smaller levels adds a third: at
            // level 0, 1024 * 1024 / 2 * 4 / 3 = 699050 bytes.
            if (!chunk->FlagTest(CHUNK_FLAG_FULL_MESH))
                bytes += size * size / 2 * 4 / 3;
            // The light texture has a quarter of the side and DXT5 takes one byte a pixel: at
            // level 0, 256 * 256 * 4 / 3 = 87381 bytes.
            bytes += (size / 4) * (size / 4) * 4 / 3;
        }
        printf(" %.1f (%u/%u/%u/%u)", (double)bytes / (1 << 20), perLevel[0], perLevel[1], perLevel[2], perLevel[3]);
    }
    printf(" (chunks at levels 0/1/2/3)\n");
    // The terrain goes first, while the context that its graphics objects were made in is still
    // set.
    TerrainDestroy(ground);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    MapProgressFree(&progress);
    return 0;
}
