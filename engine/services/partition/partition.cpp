#include "engine/services/partition/partition.h"

#include "base/os/win32/exe/errdump/err.h"

#include <math.h>

namespace {
constexpr uint32_t TAG_BLOCK = 256;
}

IPartition::~IPartition() {
    PartitionClear();
    for (PartitionTag* block : m_blocks)
        delete[] block;
}

void IPartition::PartitionInit() {
    m_tagList = nullptr;
    m_queryCounter = 0;
    m_created = false;
    m_world = {0, 0, 0, 0};
    m_cellSize = PARTITION_CELL_UNITS;
    m_cellsX = m_cellsY = 0;
    m_freeTags = nullptr;
}

void IPartition::PartitionCreate(const PartitionRect& world, float tiles, PartitionTagListProc tagList) {
    PartitionClear();
    m_tagList = tagList;
    m_queryCounter = 0;
    m_world = world;
    // A NaN or reversed rectangle is one cell at its first corner.
    float width = world.x1 - world.x0, height = world.y1 - world.y0;
    if (!(width > 0) || !isfinite(width))
        width = 0;
    if (!(height > 0) || !isfinite(height))
        height = 0;
    if (!isfinite(world.x0) || !isfinite(world.y0))
        m_world.x0 = m_world.y0 = 0;
    float cell = PARTITION_CELL_UNITS * tiles;
    if (!(cell > 0) || !isfinite(cell))
        cell = PARTITION_CELL_UNITS;
    float larger = width > height ? width : height;
    if (larger / cell > (float)PARTITION_MAX_CELLS)
        cell = larger / (float)PARTITION_MAX_CELLS;
    m_cellSize = cell;
    m_cellsX = (uint32_t)ceilf(width / cell);
    m_cellsY = (uint32_t)ceilf(height / cell);
    m_cellsX = m_cellsX < 1 ? 1 : m_cellsX > PARTITION_MAX_CELLS ? PARTITION_MAX_CELLS : m_cellsX;
    m_cellsY = m_cellsY < 1 ? 1 : m_cellsY > PARTITION_MAX_CELLS ? PARTITION_MAX_CELLS : m_cellsY;
    m_cells.SetCount(m_cellsX * m_cellsY);
    for (PartitionTag*& first : m_cells)
        first = nullptr;
    m_created = true;
}

void IPartition::PartitionClear() {
    for (uint32_t cell = 0; cell < m_cells.Count(); ++cell) {
        while (PartitionTag* tag = m_cells[cell]) {
            // Emptying a cell empties the object's whole list with it.
            PartitionRemove(tag->object);
        }
    }
    m_cells.Clear();
    m_result.Clear();
    m_created = false;
}

PartitionTag* IPartition::NewTag() {
    if (!m_freeTags) {
        auto* block = new PartitionTag[TAG_BLOCK];
        m_blocks.Add(block);
        for (uint32_t i = 0; i < TAG_BLOCK; ++i) {
            block[i].nextOfObject = m_freeTags;
            m_freeTags = &block[i];
        }
    }
    PartitionTag* tag = m_freeTags;
    m_freeTags = tag->nextOfObject;
    return tag;
}

uint32_t IPartition::CellCoord(float value, float origin, uint32_t count) const {
    float cell = (value - origin) / m_cellSize;
    if (!(cell > 0))  // NaN too
        return 0;
    if (cell >= (float)count)
        return count - 1;
    return (uint32_t)cell;
}

PartitionCellRect IPartition::PartitionGetCellRect(const PartitionRect& rect) const {
    if (!m_created || !(rect.x0 <= rect.x1) || !(rect.y0 <= rect.y1))
        return {1, 1, 0, 0};
    return {CellCoord(rect.x0, m_world.x0, m_cellsX), CellCoord(rect.y0, m_world.y0, m_cellsY),
            CellCoord(rect.x1, m_world.x0, m_cellsX), CellCoord(rect.y1, m_world.y0, m_cellsY)};
}

void IPartition::PartitionInsertCircle(void* object, float x, float y, float radius) {
    ASSERT_TEXT(m_created, "m_created");
    if (!m_created)
        return;
    PartitionRemove(object);
    if (!(radius >= 0))
        radius = 0;
    PartitionCellRect cells = PartitionGetCellRect({x - radius, y - radius, x + radius, y + radius});
    if (cells.x0 > cells.x1)  // NaN centre: the first cell
        cells = {0, 0, 0, 0};
    PartitionTagList* list = ListOf(object);
    for (uint32_t cy = cells.y0; cy <= cells.y1; ++cy)
        for (uint32_t cx = cells.x0; cx <= cells.x1; ++cx) {
            uint32_t cell = cy * m_cellsX + cx;
            PartitionTag* tag = NewTag();
            tag->object = object;
            tag->cell = cell;
            tag->prevInCell = nullptr;
            tag->nextInCell = m_cells[cell];
            if (tag->nextInCell)
                tag->nextInCell->prevInCell = tag;
            m_cells[cell] = tag;
            tag->nextOfObject = list->first;
            list->first = tag;
        }
}

void IPartition::PartitionRemove(void* object) {
    PartitionTagList* list = ListOf(object);
    while (PartitionTag* tag = list->first) {
        list->first = tag->nextOfObject;
        if (tag->prevInCell)
            tag->prevInCell->nextInCell = tag->nextInCell;
        else
            m_cells[tag->cell] = tag->nextInCell;
        if (tag->nextInCell)
            tag->nextInCell->prevInCell = tag->prevInCell;
        tag->nextOfObject = m_freeTags;
        m_freeTags = tag;
    }
}

void IPartition::PartitionQueryRect(const PartitionCellRect& cells) {
    ASSERT_TEXT(m_created, "m_created");
    m_result.SetCount(0);
    ++m_queryCounter;
    if (!m_created || cells.x0 > cells.x1 || cells.y0 > cells.y1)
        return;
    uint32_t x1 = cells.x1 < m_cellsX ? cells.x1 : m_cellsX - 1;
    uint32_t y1 = cells.y1 < m_cellsY ? cells.y1 : m_cellsY - 1;
    for (uint32_t cy = cells.y0; cy <= y1; ++cy)
        for (uint32_t cx = cells.x0; cx <= x1; ++cx)
            if (m_cells[cy * m_cellsX + cx])
                m_result.Add(cy * m_cellsX + cx);
}
