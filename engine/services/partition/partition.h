// The spatial partition: square cells over a map rectangle, each with the
// list of objects whose rectangle overlaps it, so that the objects near a
// rectangle are found without a scan of them all.  Beside it, two small
// geometry routines of the map: a point-in-polygon test and the bounding
// circle of points.
//
// Every object the partition holds embeds a PartitionEntry at a byte offset
// the owner sets (m_entryOffset) before the first insertion.  An object lies
// in the cells its rectangle, clipped to the partition's, overlaps; one tag
// links it to each.  Cell coordinates are bytes (at most 255 x 255 cells),
// rows count downwards from the rectangle's top, and a cell rectangle's ends
// are exclusive.  No operation writes outside the cell array, whatever the
// rectangles it is given (huge, reversed or not finite).
//
// Main thread only.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"

#include <stddef.h>
#include <stdint.h>

constexpr float    PARTITION_TILE_UNITS = 96.0f;
constexpr uint32_t PARTITION_MAX_DIM = 256;  // columns and rows stay below it
// Cells are 96 x chunkTilesXy units; chunkTilesXy is a power of two in this range.
constexpr uint32_t PARTITION_MIN_CHUNK_TILES = 2;
constexpr uint32_t PARTITION_MAX_CHUNK_TILES = 32;

struct PartitionRect {
    float left, bottom, right, top;
};

// Cells x0 <= x < x1, y0 <= y < y1; all 0 when empty.
struct PartitionCellRect {
    uint8_t x0, y0, x1, y1;
};

inline bool PartitionCellRectIsEmpty(const PartitionCellRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

struct IPartitionTag;

// Inside every held object.  The query marks belong to the owner; they are
// -1 whenever the object is in no cell.
struct PartitionEntry {
    IPartitionTag*    first = nullptr;
    IPartitionTag*    last = nullptr;
    PartitionCellRect cells = {0, 0, 0, 0};
    int32_t           queryMark[2] = {-1, -1};
};

struct IPartitionTag {
    void*          object;
    uint8_t        cellX, cellY;
    IPartitionTag* nextOfObject;
    IPartitionTag* prevInCell;
    IPartitionTag* nextInCell;
};

// All zero when empty: a map-sized grid is taken zeroed from the heap and
// only the pages of cells that ever hold a tag are touched.
struct IPartitionCell {
    IPartitionTag* first;
    IPartitionTag* last;
};

struct IPartition {
    IPartition();
    ~IPartition();
    IPartition(const IPartition&) = delete;
    IPartition& operator=(const IPartition&) = delete;

    uint32_t                m_created;
    uint32_t                m_columns, m_rows;
    float                   m_inverseCellSize;
    float                   m_cellSize;
    uint32_t                m_windowX0, m_windowY0, m_windowX1, m_windowY1;  // queries are clamped to it
    PartitionRect           m_rect;
    IPartitionCell*         m_cells;     // m_columns x m_rows, row by row from the top
    size_t                  m_entryOffset;
    TArray<uint32_t>        m_result{64};  // cell indices (y * columns + x) of the last query
    TArray<uint8_t>         m_resultMarks{64};  // PartitionQueryVis: the marks of m_result's cells
    // The tag pool: blocks of tags and the free list through nextOfObject.
    TArray<IPartitionTag*>  m_tagBlocks;
    IPartitionTag*          m_freeTags;
};

void PartitionInit(IPartition* partition);
// Clears the partition and frees its cells, result and tag pool.
void PartitionDestroy(IPartition* partition);
// Sets the partition up (clearing one that exists).  chunkTilesXy: a power of
// two from 2 to 32; the rectangle must give fewer than 256 cells a side.  A
// request that breaks either is an assertion and leaves the partition
// uncreated (nothing is placed in it, nothing found).
void PartitionCreate(IPartition* partition, const PartitionRect& rect, uint32_t chunkTilesXy);
// The cells a world rectangle covers, clipped to the partition; empty when
// the rectangle misses it or the partition does not exist.
PartitionCellRect PartitionGetCellRect(const IPartition* partition, const PartitionRect& rect);
// Place or move an object; answers its new cell rectangle (empty when the
// rectangle misses the partition: the object is then in no cell).
PartitionCellRect PartitionInsertRect(IPartition* partition, void* object, const PartitionRect& rect);
PartitionCellRect PartitionInsertCircle(IPartition* partition, void* object, float x, float y, float radius);
void PartitionRemove(IPartition* partition, void* object);
// Fills m_result with the cells of the rectangle (clamped to the window)
// that hold at least one object, row by row.
void PartitionQueryRect(IPartition* partition, const PartitionCellRect& cells);
void PartitionClear(IPartition* partition);

// The visibility grid's window: 25 x 25 terrain chunks (32 tiles a side)
// around the eye's chunk; at visibility level L a chunk side holds 16 >> L
// bits and a row of the window 400 >> L bits in whole 32-bit words, rows from
// the window's top.  A partition of chunkTilesXy c reads level log2(c) - 1.
constexpr uint32_t PARTITION_VIS_WINDOW_CHUNKS = 25;
constexpr uint32_t PARTITION_VIS_CHUNK_TILES = 32;
enum : uint8_t {
    PARTITION_VIS_MARK_DIRECT = 0x1,
    PARTITION_VIS_MARK_WATER  = 0x2,
};
inline uint32_t PartitionVisCells(uint32_t level) { return 400u >> level; }
inline uint32_t PartitionVisRowWords(uint32_t level) { return (PartitionVisCells(level) + 31) / 32; }
// Fills m_result with the cells within `cellRadius` cells of the eye's cell
// (the eye clamped into the rectangle) that hold objects and whose bit is set
// in `direct` or `water` (bit grids of the level of the partition's cells, each
// PartitionVisCells x PartitionVisRowWords words; null: no bit set), and
// m_resultMarks with PARTITION_VIS_MARK_DIRECT, _WATER or both for each.
void PartitionQueryVis(IPartition* partition, float eyeX, float eyeY, uint32_t cellRadius, const uint32_t* direct,
                       const uint32_t* water);

inline PartitionEntry* PartitionEntryOf(const IPartition* partition, void* object) {
    return (PartitionEntry*)((uint8_t*)object + partition->m_entryOffset);
}
inline IPartitionTag* PartitionCellFirst(const IPartition* partition, uint32_t cell) {
    return partition->m_cells[cell].first;
}

// A cell rectangle re-expressed in the window of 25 x 25 blocks around the
// block `origin`, at visibility level 0..4 (16 >> level cells a block side);
// low corners below 0 are raised to 0, high corners move with their low ones.
struct PartitionRebased {
    int32_t x0, y0, x1, y1;
};
void PartitionRebaseRect(const PartitionCellRect& cells, int32_t originX, int32_t originY, uint32_t level,
                         PartitionRebased* out);

// Winding test: inside when the winding number is not 0.  A point within less
// than one unit of cross product of an edge counts as on it and that edge
// adds nothing.  The polygon is closed by its first point.
bool PolygonContainsPoint(const Vec2& point, const Vec2* polygon, uint32_t count);
// Centre: the mean of the points; squared radius: the largest squared
// distance of a point from it.  count must not be 0.
void PointsBoundingCircle(const Vec2* points, uint32_t count, Vec2* centre, float* radiusSq);
