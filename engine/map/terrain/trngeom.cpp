// Chunk geometry: sample normals, the shared vertex grid of one chunk and the
// peak field the level of detail and queries consult.
#include "engine/map/terrain/terrainint.h"
#include "base/rtl/mem.h"

#include <math.h>

static float Height(const Terrain* terrain, uint32_t x, uint32_t y) {
    return TiledGridAt4(&terrain->mapMgr.heights, x, y);
}

// Central differences, with the sample's own height standing in for a neighbour beyond the map
// edge. Two cells separate left and right but the division is by one, so the slopes are doubled;
// the -2 matches that. A rise of one XY_DIST per cell gives x = 2 against z = -2, which is 45
// degrees. The result is not normalised.
Vec3 TerrainSampleNormal(const Terrain* terrain, uint32_t x, uint32_t y) {
    const float h = Height(terrain, x, y);
    const float right = x < terrain->dims.x ? Height(terrain, x + 1, y) : h;
    const float left = x > 0 ? Height(terrain, x - 1, y) : h;
    const float up = y > 0 ? Height(terrain, x, y - 1) : h;
    const float down = y < terrain->dims.y ? Height(terrain, x, y + 1) : h;
    return {(right - left) / (float)XY_DIST, (up - down) / (float)XY_DIST, -2.0f};
}

void TerrainUpdateVertexGrid(Terrain* terrain, ChunkCoord coord) {
    TerrainUpdate& update = terrain->update;
    // The grid caches one chunk at a time. Changed heights are not noticed here, so
    // vertexGridValid has to be cleared for them to be read again.
    if (update.vertexGridValid && update.vertexGridChunk.x == coord.x && update.vertexGridChunk.y == coord.y)
        return;
    if (!update.vertexGrid)
        update.vertexGrid = (TrnGridVertex*)MEM_ALLOC(CHUNK_VERTS * sizeof(TrnGridVertex), 0);
    const TrnTables& t = TrnTablesGet();
    const float ox = terrain->mapRect.x0 + (float)(coord.x * CHUNK_SIZE) * (float)XY_DIST;
    const float oy = terrain->mapRect.y1 - (float)(coord.y * CHUNK_SIZE) * (float)XY_DIST;
    // Both loops include CHUNK_SIZE, so border samples are written too. Normals use map-wide
    // sample coordinates, so adjoining chunks compute the same normal on their common border.
    for (uint32_t j = 0; j <= CHUNK_SIZE; ++j) {
        for (uint32_t i = 0; i <= CHUNK_SIZE; ++i) {
            const uint32_t sx = coord.x * CHUNK_SIZE + i, sy = coord.y * CHUNK_SIZE + j;
            const Vec3 n = TerrainSampleNormal(terrain, sx, sy);
            TrnGridVertex& v = update.vertexGrid[t.vertexAt[j][i]];
            v.x = ox + (float)(XY_DIST * i);
            v.y = oy - (float)(XY_DIST * j);
            v.z = Height(terrain, sx, sy);
            v.nx = n.x;
            v.ny = n.y;
            v.nz = n.z;
            v.u = t.texStep[i];
            v.v = t.texStep[j];
        }
    }
    update.vertexGridChunk = coord;
    update.vertexGridValid = true;
}

// The pointer and the valid flag are reset together, so the next update allocates and fills a new
// grid.
void TerrainVertexGridFree(Terrain* terrain) {
    MemFree(terrain->update.vertexGrid);
    terrain->update.vertexGrid = nullptr;
    terrain->update.vertexGridValid = false;
}

// Low byte first, the order in which DisplayedChunkAltitude puts the index together again.
static void StorePeak(TerrainChunk* chunk, uint32_t box, uint32_t vertex) {
    chunk->m_peakField[2 * box] = (uint8_t)vertex;
    chunk->m_peakField[2 * box + 1] = (uint8_t)(vertex >> 8);
}

TerrainChunk* TerrainComputePeaks(Terrain* terrain, ChunkCoord coord) {
    TerrainChunk* chunk = ChunkGet(&terrain->chunkMgr, coord);
    if (NEVER(!chunk))
        return nullptr;
    const TrnTables& t = TrnTablesGet();
    float highest = -INFINITY, lowest = INFINITY;
    float peakHeight[BOX_SPLITTABLE_COUNT];
    constexpr uint32_t firstPair = 85;  // boxes of 2 x 2 cells
    // The finest level is scanned directly. Each box reads 3 x 3 samples, including the borders it
    // shares with its neighbours.
    for (uint32_t b = firstPair; b < BOX_SPLITTABLE_COUNT; ++b) {
        const TrnPoint o = t.boxOrigin[b];
        float best = INFINITY;
        uint32_t bestVertex = t.vertexAt[o.y][o.x];
        for (uint32_t j = 0; j < 3; ++j) {
            for (uint32_t i = 0; i < 3; ++i) {
                const float h = Height(terrain, coord.x * CHUNK_SIZE + o.x + i, coord.y * CHUNK_SIZE + o.y + j);
                // The peak is the smallest stored height; on a tie the first sample in row order
                // stays.
                if (h < best) {
                    best = h;
                    bestVertex = t.vertexAt[o.y + j][o.x + i];
                }
                highest = h > highest ? h : highest;
                lowest = h < lowest ? h : lowest;
            }
        }
        peakHeight[b] = best;
        StorePeak(chunk, b, bestVertex);
    }
    // Runs downwards so that children are finished before their parent: box 84 reads boxes 337 to
    // 340. Each parent copies the index of its best child, so no samples are read again.
    for (uint32_t b = firstPair; b-- > 0;) {
        uint32_t bestChild = 4 * b + 1;
        for (uint32_t c = 4 * b + 2; c <= 4 * b + 4; ++c)
            if (peakHeight[c] < peakHeight[bestChild])
                bestChild = c;
        peakHeight[b] = peakHeight[bestChild];
        chunk->m_peakField[2 * b] = chunk->m_peakField[2 * bestChild];
        chunk->m_peakField[2 * b + 1] = chunk->m_peakField[2 * bestChild + 1];
    }
    // These are the numeric extremes of the stored heights, so the peak of box 0 has the value
    // kept in lowest.
    chunk->highest = highest;
    chunk->lowest = lowest;
    return chunk;
}
