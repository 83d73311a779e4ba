// A two-dimensional spatial partition: a grid of square cells over a world
// rectangle in which objects are tagged by the cells their square covers, so
// a query over a small rectangle looks only at the objects near it.
//
// Objects carry their own tag list (a PartitionTagList member); the
// partition reaches it through the accessor it is given.  Tags come from a pool the
// partition keeps, so moving objects costs no allocation once it has grown.
// A rectangle reaching past the world covers the nearest edge cells: objects
// beyond the edge are still found, in the edge cells.
#pragma once

#include "base/rtl/array.h"

#include <stddef.h>
#include <stdint.h>

constexpr float    PARTITION_CELL_UNITS = 96.0f;
constexpr uint32_t PARTITION_MAX_CELLS = 255;  // a side

struct PartitionTag;

struct PartitionTagList {
    PartitionTag* first = nullptr;
};

struct PartitionRect {
    float x0, y0, x1, y1;
};

struct PartitionCellRect {
    uint32_t x0, y0, x1, y1;  // inclusive; empty when x0 > x1
};

struct PartitionTag {
    void*         object;
    PartitionTag* nextInCell;
    PartitionTag* prevInCell;
    PartitionTag* nextOfObject;
    uint32_t      cell;
};

typedef PartitionTagList* (*PartitionTagListProc)(void* object);

class IPartition {
public:
    IPartition() { PartitionInit(); }
    ~IPartition();
    IPartition(const IPartition&) = delete;
    IPartition& operator=(const IPartition&) = delete;

    void PartitionInit();
    // Cells of 96 x tiles units (larger when 255 a side would not cover the
    // rectangle).  tagList: where a tagged object keeps its list.
    void PartitionCreate(const PartitionRect& world, float tiles, PartitionTagListProc tagList);
    void PartitionClear();
    void PartitionInsertCircle(void* object, float x, float y, float radius);
    void PartitionRemove(void* object);
    PartitionCellRect PartitionGetCellRect(const PartitionRect& rect) const;
    // Collects the non-empty cells of the rectangle into m_result and
    // advances m_queryCounter.
    void PartitionQueryRect(const PartitionCellRect& cells);

    PartitionTag* CellFirst(uint32_t cell) const { return m_cells[cell]; }
    bool          IsCreated() const { return m_created; }
    const PartitionRect& World() const { return m_world; }

    PartitionTagListProc m_tagList;
    uint32_t           m_queryCounter;
    TArray<uint32_t>   m_result;

private:
    PartitionTagList* ListOf(void* object) const { return m_tagList(object); }
    PartitionTag*     NewTag();
    uint32_t          CellCoord(float value, float origin, uint32_t count) const;

    bool                   m_created;
    PartitionRect          m_world;
    float                  m_cellSize;
    uint32_t               m_cellsX, m_cellsY;
    TArray<PartitionTag*>  m_cells;
    PartitionTag*          m_freeTags;
    TArray<PartitionTag*>  m_blocks;   // tag pool blocks
};
