// The grid of a world: per link and cell, the bit set of the agents whose
// rectangle covers the cell.
#include "engine/agent/agint.h"

#include <math.h>

using namespace IAgent;

namespace {

int16_t ToCell(float value) {
    // Positions are checked against the playable rectangle before they get
    // here; the clamp keeps a cell index representable whatever arrives.
    if (!(value >= -32000.0f))
        return -32000;
    if (value > 32000.0f)
        return 32000;
    return (int16_t)value;
}

}  // namespace

// The upper bounds are exclusive, and a point on a border counts for both sides: x 2048 with
// radius 0 gives x0 = 1 - 1 = 0 and x1 = 1 + 1 = 2, so cells 0 and 1.
CellRect IAgent::GridCellRect(float x, float y, float radius) {
    return CellRect{ (int16_t)(ToCell(ceilf((x - radius) / CELL_SIZE)) - 1),
                     (int16_t)(ToCell(ceilf((y - radius) / CELL_SIZE)) - 1),
                     (int16_t)(ToCell(floorf((x + radius) / CELL_SIZE)) + 1),
                     (int16_t)(ToCell(floorf((y + radius) / CELL_SIZE)) + 1) };
}

// The agents keep their stored rectangles, so a non-empty one fails the bounds assertion in Move
// until SetDims has entered it again.
void AgentGrid::Clear() {
    for (unsigned link = 0; link < LINKS; ++link)
        m_cells[link].Free();
    m_dims = CellRect{};
}

void AgentGrid::SetDims(const CellRect& rect, const TArray<CAgent*>& agents) {
    ASSERT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0);
    m_dims = rect;
    unsigned count = (unsigned)((rect.y1 - rect.y0) * (rect.x1 - rect.x0));
    for (unsigned link = 0; link < LINKS; ++link) {
        m_cells[link].Free();
        m_cells[link].SetCount(count);
    }
    // Cells moved under different coordinates: enter the agents again.
    for (CAgent* agent : agents) {
        if (!agent)
            continue;
        for (unsigned link = 0; link < LINKS; ++link) {
            // The stored rectangle must name exactly the cells holding the agent's bit, since Move
            // clears by it. Clamping can only shrink it; after the grid grows, the next Move
            // widens it.
            CellRect r = agent->m_rect[link];
            Clamp(&r);
            agent->m_rect[link] = r;
            Add(link, agent->m_agent, r);
        }
    }
}

void AgentGrid::Clamp(CellRect* rect) const {
    ASSERT(rect->x1 >= rect->x0);
    ASSERT(rect->y1 >= rect->y0);
    auto clamp = [](int16_t v, int16_t lo, int16_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
    // A rectangle wholly outside collapses onto the edge: with x from 0 to 4, cells 6 to 8 become
    // 4 to 4, which is empty.
    rect->x0 = clamp(rect->x0, m_dims.x0, m_dims.x1);
    rect->x1 = clamp(rect->x1, m_dims.x0, m_dims.x1);
    rect->y0 = clamp(rect->y0, m_dims.y0, m_dims.y1);
    rect->y1 = clamp(rect->y1, m_dims.y0, m_dims.y1);
    ASSERT(rect->x1 >= rect->x0);
    ASSERT(rect->y1 >= rect->y0);
    // One form for every empty rectangle, so an empty one never "changes".
    if (rect->IsEmpty())
        *rect = CellRect{};
}

// An empty rectangle takes the agent out of the link. The old cells must be cleared before the
// stored rectangle is overwritten, as nothing else records them.
bool AgentGrid::Move(unsigned link, AgentId agent, CellRect* stored, CellRect rect) {
    if (!rect.IsEmpty())
        Clamp(&rect);
    else
        rect = CellRect{};
    if (rect == *stored)
        return false;
    Remove(link, agent, *stored);
    Add(link, agent, rect);
    *stored = rect;
    return true;
}

template <class Op> void AgentGrid::ForEachCell(unsigned link, const CellRect& rect, Op op) {
    ASSERT(link < LINKS);
    if (rect.IsEmpty())
        return;
    ASSERT(rect.x0 >= m_dims.x0 && rect.y0 >= m_dims.y0 && rect.x1 <= m_dims.x1 && rect.y1 <= m_dims.y1);
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x)
            op(Cell(link, x, y));
}

void AgentGrid::Add(unsigned link, AgentId agent, const CellRect& rect) {
    ForEachCell(link, rect, [agent](CBitArray& cell) { cell.Set(agent); });
}

void AgentGrid::Remove(unsigned link, AgentId agent, const CellRect& rect) {
    ForEachCell(link, rect, [agent](CBitArray& cell) { cell.Clear(agent); });
}

// The result is only a candidate set: sharing a cell does not mean touching, so distances are
// still the caller's to test.
void AgentGrid::Query(CBitArray* out, unsigned link, CellRect rect) const {
    ASSERT(link < LINKS);
    out->Empty();
    if (rect.IsEmpty())
        return;
    Clamp(&rect);
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            const CBitArray& cell = m_cells[link][(unsigned)((y - m_dims.y0) * (m_dims.x1 - m_dims.x0) + (x - m_dims.x0))];
            if (cell.WordCount())
                out->Or(cell);
        }
}

// Both edges count as inside, although the cell at x1 or y1 does not exist.
bool AgentGrid::ContainsPoint(float x, float y) const {
    return x >= m_dims.x0 * CELL_SIZE && x <= m_dims.x1 * CELL_SIZE && y >= m_dims.y0 * CELL_SIZE &&
           y <= m_dims.y1 * CELL_SIZE;
}
