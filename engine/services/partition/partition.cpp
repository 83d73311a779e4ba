/*
 * Records which grid cells each object touches by putting one tag per object and cell on two lists
 * at once: the cell's, doubly linked, and the object's own chain, rooted in the entry embedded in
 * it. Tags come from a pool whose blocks are given back only in PartitionDestroy. Insertion turns
 * a rectangle into cells and changes just the tags that differ; the queries read cell heads and
 * leave cell indices in m_result, which the next query overwrites. The geometry routines at the
 * end share none of this state.
 */
#include "engine/services/partition/partition.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <math.h>

namespace {

constexpr uint32_t TAG_BLOCK = 256;

// Takes the head of the free list, first refilling an empty list with a whole block. The tag's
// fields come back unset or stale, so the caller must write them all.
IPartitionTag* TagNew(IPartition* p) {
    if (!p->m_freeTags) {
        auto* block = (IPartitionTag*)MEM_ALLOC(sizeof(IPartitionTag) * TAG_BLOCK, 0);
        p->m_tagBlocks.Add(block);
        for (uint32_t i = 0; i < TAG_BLOCK; ++i) {
            block[i].object = nullptr;  // free; PartitionClear skips it
            block[i].nextOfObject = p->m_freeTags;
            p->m_freeTags = &block[i];
        }
    }
    IPartitionTag* tag = p->m_freeTags;
    p->m_freeTags = tag->nextOfObject;
    return tag;
}

// A null object is what marks a tag as free for PartitionClear. Nothing here unlinks the tag from
// its cell, so the caller sees to that.
void TagFree(IPartition* p, IPartitionTag* tag) {
    tag->object = nullptr;
    tag->nextOfObject = p->m_freeTags;
    p->m_freeTags = tag;
}

// Mends the neighbours, or the cell's head and tail where there is no neighbour. The tag's own
// links and the object's chain stay as they were, for the caller to handle.
void CellUnlink(IPartitionCell* cell, IPartitionTag* tag) {
    (tag->prevInCell ? tag->prevInCell->nextInCell : cell->first) = tag->nextInCell;
    (tag->nextInCell ? tag->nextInCell->prevInCell : cell->last) = tag->prevInCell;
}

bool InRect(uint32_t x, uint32_t y, const PartitionCellRect& r) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// Tags for the cells of `add` that `keep` does not hold, row by row.
void AddCells(IPartition* p, void* object, PartitionEntry* entry, const PartitionCellRect& add,
              const PartitionCellRect* keep) {
    for (uint32_t y = add.y0; y < add.y1; ++y)
        for (uint32_t x = add.x0; x < add.x1; ++x) {
            if (keep && InRect(x, y, *keep))
                continue;
            IPartitionTag* tag = TagNew(p);
            tag->object = object;
            tag->cellX = (uint8_t)x;
            tag->cellY = (uint8_t)y;
            // TagNew left this pointing at the next free tag; uncut, a walk of the object's chain
            // would run on into the pool.
            tag->nextOfObject = nullptr;
            (entry->last ? entry->last->nextOfObject : entry->first) = tag;
            entry->last = tag;
            IPartitionCell* cell = &p->m_cells[y * p->m_columns + x];
            tag->nextInCell = nullptr;
            tag->prevInCell = cell->last;
            (cell->last ? cell->last->nextInCell : cell->first) = tag;
            cell->last = tag;
        }
}

// Frees the object's tags in cells of `drop` that `keep` (when given) does not hold.
void DropCells(IPartition* p, PartitionEntry* entry, const PartitionCellRect& drop, const PartitionCellRect* keep) {
    IPartitionTag* prev = nullptr;
    for (IPartitionTag* tag = entry->first; tag;) {
        // Read before TagFree, which reuses nextOfObject for the free list.
        IPartitionTag* next = tag->nextOfObject;
        if (InRect(tag->cellX, tag->cellY, drop) && !(keep && InRect(tag->cellX, tag->cellY, *keep))) {
            CellUnlink(&p->m_cells[tag->cellY * p->m_columns + tag->cellX], tag);
            (prev ? prev->nextOfObject : entry->first) = next;
            if (entry->last == tag)
                entry->last = prev;
            TagFree(p, tag);
        } else {
            prev = tag;
        }
        tag = next;
    }
}

void EntryReset(PartitionEntry* entry) {
    entry->first = entry->last = nullptr;
    entry->cells = {0, 0, 0, 0};
    entry->queryMark[0] = entry->queryMark[1] = -1;
}

// floor / ceiling of a cell coordinate, kept within 0..limit (NaN gives 0).
uint32_t CellFloor(float value, uint32_t limit) {
    if (!(value > 0))
        return 0;
    // Tested before the cast, because converting a float beyond the integer's range is undefined;
    // infinity ends here too.
    if (value >= (float)limit)
        return limit;
    return (uint32_t)floorf(value);
}
uint32_t CellCeil(float value, uint32_t limit) {
    if (!(value > 0))
        return 0;
    if (value >= (float)limit)
        return limit;
    return (uint32_t)ceilf(value);
}

}  // namespace

IPartition::IPartition() { PartitionInit(this); }
IPartition::~IPartition() { PartitionDestroy(this); }

// Frees nothing, so it is for a partition that owns no cells or tags yet. It zeroes m_entryOffset,
// so the owner sets its offset afterwards.
void PartitionInit(IPartition* p) {
    p->m_created = 0;
    p->m_columns = p->m_rows = 0;
    p->m_inverseCellSize = 0;
    p->m_cellSize = 0;
    p->m_windowX0 = p->m_windowY0 = p->m_windowX1 = p->m_windowY1 = 0;
    p->m_rect = {0, 0, 0, 0};
    p->m_cells = nullptr;
    p->m_entryOffset = 0;
    p->m_freeTags = nullptr;
}

// The clear comes first: it finds the cells through the tags and resets the entry inside each
// object still held, so those objects must still exist.
void PartitionDestroy(IPartition* p) {
    PartitionClear(p);
    p->m_created = 0;
    p->m_columns = p->m_rows = 0;
    p->m_windowX0 = p->m_windowY0 = p->m_windowX1 = p->m_windowY1 = 0;
    MemFree(p->m_cells);
    p->m_cells = nullptr;
    p->m_result.Free();
    p->m_resultMarks.Free();
    for (IPartitionTag* block : p->m_tagBlocks)
        MemFree(block);
    p->m_tagBlocks.Free();
    p->m_freeTags = nullptr;
}

void PartitionCreate(IPartition* p, const PartitionRect& rect, uint32_t chunkTilesXy) {
    // A cleared grid of the same size is all empty cells again.
    if (p->m_created)
        PartitionClear(p);
    const uint32_t oldCells = p->m_columns * p->m_rows;
    p->m_created = 0;
    p->m_columns = p->m_rows = 0;
    p->m_windowX0 = p->m_windowY0 = p->m_windowX1 = p->m_windowY1 = 0;
    p->m_result.SetCount(0);

    ASSERT_TEXT(MathIsPow2(chunkTilesXy), "MathIsPow2(chunkTilesXy)");
    ASSERT_TEXT(chunkTilesXy >= PARTITION_MIN_CHUNK_TILES, "chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY");
    ASSERT_TEXT(chunkTilesXy <= PARTITION_MAX_CHUNK_TILES,
                "chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))");
    if (!MathIsPow2(chunkTilesXy) || chunkTilesXy < PARTITION_MIN_CHUNK_TILES ||
        chunkTilesXy > PARTITION_MAX_CHUNK_TILES)
        return;
    const float size = PARTITION_TILE_UNITS * (float)chunkTilesXy;
    const float inverse = 1.0f / size;
    // Rounded to the nearest whole cell: 8 tiles make a cell of 768 units, so a width of 7900
    // gives 10.29 and thus 10 columns. The strip past 7680 belongs to no cell, and an object
    // wholly inside it gets an empty cell rectangle.
    const float columns = roundf(inverse * (rect.right - rect.left));
    const float rows = roundf(inverse * (rect.top - rect.bottom));
    // The negated form lets NaN and negative counts pass without an assertion; the range test
    // below then turns them away.
    ASSERT_TEXT(!(columns >= (float)PARTITION_MAX_DIM), "m_dims.x < 256");
    ASSERT_TEXT(!(rows >= (float)PARTITION_MAX_DIM), "m_dims.y < 256");
    // A reversed or not finite rectangle has no cells.
    if (!(columns >= 0 && columns < (float)PARTITION_MAX_DIM && rows >= 0 && rows < (float)PARTITION_MAX_DIM) ||
        !isfinite(rect.left) || !isfinite(rect.top))
        return;

    p->m_rect = rect;
    p->m_inverseCellSize = inverse;
    p->m_cellSize = size;
    p->m_columns = (uint32_t)columns;
    p->m_rows = (uint32_t)rows;
    p->m_windowX1 = p->m_columns;
    p->m_windowY1 = p->m_rows;
    // Zeroed memory rather than a loop over the cells: a large block comes
    // zeroed from the system, and touching every page of it cost a map load
    // milliseconds whatever the map held.
    const uint32_t cells = p->m_columns * p->m_rows;
    // With an equal count the array is reused as it is, since PartitionClear has emptied the cells
    // that held tags. After a rejected request the counts are 0 while the old array remains, so
    // the next grid with cells replaces it.
    if (cells != oldCells || !p->m_cells) {
        MemFree(p->m_cells);
        p->m_cells = cells ? MEM_NEW_ZERO(IPartitionCell, cells) : nullptr;
    }
    p->m_created = 1;
}

PartitionCellRect PartitionGetCellRect(const IPartition* p, const PartitionRect& rect) {
    // Reversed and NaN rectangles cover nothing.
    if (!(rect.left <= rect.right) || !(rect.bottom <= rect.top))
        return {0, 0, 0, 0};
    const PartitionRect& r = p->m_rect;
    const float left = rect.left > r.left ? rect.left : r.left;
    const float bottom = rect.bottom > r.bottom ? rect.bottom : r.bottom;
    const float right = rect.right < r.right ? rect.right : r.right;
    const float top = rect.top < r.top ? rect.top : r.top;
    // NaN fails these too.
    if (!p->m_created || !(left <= right) || !(bottom <= top))
        return {0, 0, 0, 0};
    // Divided rather than multiplied by the inverse: a rectangle that ends on
    // a cell border then covers no cell past it.
    const float size = p->m_cellSize;
    // With 192-unit cells from left edge 0, a rectangle from 100 to 200 gives floor(0.52) = 0 and
    // ceil(1.04) = 2: columns 0 and 1. A zero-width one at 100 covers column 0, but at 192 both
    // ends give 1 and it covers nothing. The limits stay below 256, so the results fit a byte.
    PartitionCellRect cells = {(uint8_t)CellFloor((left - r.left) / size, p->m_columns),
                               (uint8_t)CellFloor((r.top - top) / size, p->m_rows),
                               (uint8_t)CellCeil((right - r.left) / size, p->m_columns),
                               (uint8_t)CellCeil((r.top - bottom) / size, p->m_rows)};
    if (PartitionCellRectIsEmpty(cells))
        return {0, 0, 0, 0};
    return cells;
}

PartitionCellRect PartitionInsertRect(IPartition* p, void* object, const PartitionRect& rect) {
    if (!ALWAYS_TEXT(p->m_created, "m_created") || !ALWAYS(object))
        return {0, 0, 0, 0};
    PartitionEntry* entry = PartitionEntryOf(p, object);
    const PartitionCellRect cells = PartitionGetCellRect(p, rect);
    if (PartitionCellRectIsEmpty(cells)) {
        PartitionRemove(p, object);
        return {0, 0, 0, 0};
    }
    const PartitionCellRect old = entry->cells;
    if (old.x0 == cells.x0 && old.y0 == cells.y0 && old.x1 == cells.x1 && old.y1 == cells.y1 && entry->first)
        return cells;
    const bool overlap = entry->first && old.x0 < cells.x1 && cells.x0 < old.x1 && old.y0 < cells.y1 &&
                         cells.y0 < old.y1;
    if (overlap) {
        // Moving from columns 2..5 to 3..6 (ends exclusive) in the same rows drops column 2 and
        // adds column 5, while the tags in 3 and 4 stay in place. Dropping first lets AddCells
        // reuse the freed tags.
        DropCells(p, entry, old, &cells);
        AddCells(p, object, entry, cells, &old);
    } else {
        if (entry->first)
            DropCells(p, entry, old, nullptr);
        AddCells(p, object, entry, cells, nullptr);
    }
    entry->cells = cells;
    return cells;
}

// Uses the circle's bounding square, so corner cells the circle itself does not reach can be
// included. A negative or NaN radius covers no cell and takes the object out of the grid.
PartitionCellRect PartitionInsertCircle(IPartition* p, void* object, float x, float y, float radius) {
    return PartitionInsertRect(p, object, {x - radius, y - radius, x + radius, y + radius});
}

void PartitionRemove(IPartition* p, void* object) {
    if (!ALWAYS(object) || !p->m_created)
        return;
    PartitionEntry* entry = PartitionEntryOf(p, object);
    for (IPartitionTag* tag = entry->first; tag;) {
        IPartitionTag* next = tag->nextOfObject;
        CellUnlink(&p->m_cells[tag->cellY * p->m_columns + tag->cellX], tag);
        TagFree(p, tag);
        tag = next;
    }
    EntryReset(entry);
}

// Lists cells, not objects: an object spanning several of them is met once in each. m_resultMarks
// is not touched, so it matches m_result only after PartitionQueryVis.
void PartitionQueryRect(IPartition* p, const PartitionCellRect& cells) {
    ASSERT_TEXT(p->m_created, "m_created");
    p->m_result.SetCount(0);
    if (!p->m_created)
        return;
    // The clamped values index m_cells directly, so the window must itself lie inside the grid.
    // Where rectangle and window do not meet, the loops run over nothing.
    const uint32_t x0 = cells.x0 > p->m_windowX0 ? cells.x0 : p->m_windowX0;
    const uint32_t y0 = cells.y0 > p->m_windowY0 ? cells.y0 : p->m_windowY0;
    const uint32_t x1 = cells.x1 < p->m_windowX1 ? cells.x1 : p->m_windowX1;
    const uint32_t y1 = cells.y1 < p->m_windowY1 ? cells.y1 : p->m_windowY1;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            if (p->m_cells[y * p->m_columns + x].first)
                p->m_result.Add(y * p->m_columns + x);
}

void PartitionQueryVis(IPartition* p, float eyeX, float eyeY, uint32_t cellRadius, const uint32_t* direct,
                       const uint32_t* water) {
    ASSERT_TEXT(p->m_created, "this->IsCreated()");
    p->m_result.SetCount(0);
    p->m_resultMarks.SetCount(0);
    if (!p->m_created || !p->m_columns || !p->m_rows)
        return;
    const PartitionRect& r = p->m_rect;
    // The eye's tile, clamped into the rectangle (NaN counts as its low edge).
    const float ex = eyeX < r.right ? eyeX : r.right;
    const float ey = eyeY > r.bottom ? eyeY : r.bottom;
    const uint32_t chunkTiles = (uint32_t)(p->m_cellSize / PARTITION_TILE_UNITS + 0.5f);
    const uint32_t shift = MathHighBitPos(chunkTiles);
    // An eye at or past the right edge gives the limit itself, hence an eye cell one past the
    // last: with 10 columns, all in the window, and radius 1, the range 9 to 12 is cut to 10 and
    // leaves column 9.
    const uint32_t tileX = CellFloor((ex - r.left) / PARTITION_TILE_UNITS, p->m_columns << shift);
    const uint32_t tileY = CellFloor((r.top - ey) / PARTITION_TILE_UNITS, p->m_rows << shift);
    const int32_t eyeCellX = (int32_t)(tileX >> shift), eyeCellY = (int32_t)(tileY >> shift);
    // Capped while still unsigned, so that the sums below cannot overflow; no grid is as wide as
    // the cap.
    const int32_t radius = cellRadius < PARTITION_MAX_DIM ? (int32_t)cellRadius : (int32_t)PARTITION_MAX_DIM;
    auto lo = [](int32_t v, uint32_t limit) { return v < (int32_t)limit ? (uint32_t)limit : (uint32_t)v; };
    auto hi = [](int32_t v, uint32_t limit) { return v > (int32_t)limit ? limit : (uint32_t)(v < 0 ? 0 : v); };
    const uint32_t x0 = lo(eyeCellX - radius, p->m_windowX0), x1 = hi(eyeCellX + radius + 1, p->m_windowX1);
    const uint32_t y0 = lo(eyeCellY - radius, p->m_windowY0), y1 = hi(eyeCellY + radius + 1, p->m_windowY1);

    // Cells to bits: the window starts 12 chunks before the eye's chunk.
    const uint32_t level = shift ? shift - 1 : 0;
    const uint32_t perChunk = PARTITION_VIS_CHUNK_TILES >> shift;
    // With 8-tile cells, tile 1000 lies in chunk 31, so the window starts at chunk 19, with 4 bits
    // to a chunk. Cell 130 then has bx = 130 - 19 * 4 = 54, which is word 1, bit 22 of its row.
    // Near the left edge the origin is negative, hence the signed type.
    const int32_t originX = (int32_t)(tileX / PARTITION_VIS_CHUNK_TILES) - (int32_t)PARTITION_VIS_WINDOW_CHUNKS / 2;
    const int32_t originY = (int32_t)(tileY / PARTITION_VIS_CHUNK_TILES) - (int32_t)PARTITION_VIS_WINDOW_CHUNKS / 2;
    const int32_t bits = (int32_t)PartitionVisCells(level);
    const uint32_t rowWords = PartitionVisRowWords(level);
    auto bitSet = [&](const uint32_t* grid, int32_t bx, int32_t by) {
        return grid && (grid[(uint32_t)by * rowWords + (uint32_t)bx / 32] >> ((uint32_t)bx & 31) & 1);
    };
    for (uint32_t y = y0; y < y1; ++y) {
        const int32_t by = (int32_t)y - originY * (int32_t)perChunk;
        if (by < 0 || by >= bits)
            continue;
        for (uint32_t x = x0; x < x1; ++x) {
            const int32_t bx = (int32_t)x - originX * (int32_t)perChunk;
            if (bx < 0 || bx >= bits || !p->m_cells[y * p->m_columns + x].first)
                continue;
            const uint8_t mark = (uint8_t)((bitSet(direct, bx, by) ? PARTITION_VIS_MARK_DIRECT : 0) |
                                           (bitSet(water, bx, by) ? PARTITION_VIS_MARK_WATER : 0));
            if (!mark)
                continue;
            p->m_result.Add(y * p->m_columns + x);
            p->m_resultMarks.Add(mark);
        }
    }
}

// Walks the tags in use rather than the cells, so that a grid with few
// objects is not read page by page.
void PartitionClear(IPartition* p) {
    for (IPartitionTag* block : p->m_tagBlocks)
        for (uint32_t i = 0; i < TAG_BLOCK; ++i) {
            IPartitionTag* tag = &block[i];
            if (!tag->object)
                continue;
            EntryReset(PartitionEntryOf(p, tag->object));
            // Needs the column count the tags were placed under, so callers clear before they
            // change m_columns. The list can be emptied without unlinking because the walk reaches
            // every tag in use, the cell's others included.
            IPartitionCell& cell = p->m_cells[tag->cellY * p->m_columns + tag->cellX];
            cell.first = cell.last = nullptr;
            TagFree(p, tag);
        }
    p->m_result.SetCount(0);
}

void PartitionRebaseRect(const PartitionCellRect& cells, int32_t originX, int32_t originY, uint32_t level,
                         PartitionRebased* out) {
    ASSERT(level <= 4);
    if (!ALWAYS(out))
        return;
    const uint32_t s = level <= 4 ? 4 - level : 0;
    const int32_t m = (1 << s) - 1;
    // At level 2, s is 2 and m is 3: cell 125 with origin 31 gives (125 & 3) + ((31 - 31 + 12) <<
    // 2) = 49. The shift is done unsigned because shifting a negative int left was undefined
    // before C++20.
    auto rebase = [&](int32_t c, int32_t origin) {
        int32_t v = (c & m) + (int32_t)((uint32_t)((c >> s) - origin + 12) << s);
        return v < 0 ? 0 : v;
    };
    out->x0 = rebase(cells.x0, originX);
    out->y0 = rebase(cells.y0, originY);
    // At level 2 with origin 20, cells 4 to 7 would start at -28, raised to 0; the end moves by
    // the same -4 and becomes 3, so the width is kept.
    out->x1 = cells.x1 + (out->x0 - cells.x0);
    out->y1 = cells.y1 + (out->y0 - cells.y0);
}

bool PolygonContainsPoint(const Vec2& p, const Vec2* polygon, uint32_t count) {
    if (!ALWAYS(polygon || !count))
        return false;
    int winding = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec2& a = polygon[i];
        const Vec2& b = polygon[i + 1 < count ? i + 1 : 0];
        // In double: a polygon tens of thousands of units wide makes products
        // past any 32-bit integer, and truncation towards zero is only
        // whether |c| reaches 1.
        const double c = ((double)b.x - a.x) * ((double)p.y - a.y) - ((double)p.x - a.x) * ((double)b.y - a.y);
        // Half-open in y, so a vertex joining two rising edges counts once and a horizontal edge
        // not at all. For the square (0,0), (10,0), (10,10), (0,10) and the point (5,5), the right
        // edge rises with c = 50 and adds 1; the left edge falls with c = 50 and adds nothing.
        // Clockwise order gives -1.
        if (a.y <= p.y && p.y < b.y) {
            if (c >= 1.0)
                ++winding;
        } else if (b.y <= p.y && p.y < a.y) {
            if (c <= -1.0)
                --winding;
        }
    }
    return winding != 0;
}

// Holds the points but need not be the smallest such circle: (0,0), (0,0), (6,0) give centre (2,0)
// and squared radius 16, where 9 would do around (3,0).
void PointsBoundingCircle(const Vec2* points, uint32_t count, Vec2* centre, float* radiusSq) {
    ASSERT(points && count);
    ASSERT(centre && radiusSq);
    if (!centre || !radiusSq)
        return;
    *centre = {0, 0};
    *radiusSq = 0;
    if (!points || !count)
        return;
    double sx = 0, sy = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sx += points[i].x;
        sy += points[i].y;
    }
    centre->x = (float)(sx / count);
    centre->y = (float)(sy / count);
    float best = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Measured from the centre as rounded to float, the one the caller receives, not from the
        // double mean.
        float dx = points[i].x - centre->x, dy = points[i].y - centre->y;
        float d = dx * dx + dy * dy;
        if (d > best)
            best = d;
    }
    *radiusSq = best;
}
