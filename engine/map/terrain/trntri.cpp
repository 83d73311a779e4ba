// Chunk triangulation: every leaf box is drawn from its two root triangles,
// split where a finer neighbour box (in this chunk or the next) would leave a
// crack.  Splits another box of this chunk must make wait in a pending list;
// splits a neighbouring chunk must make are recorded per direction and sent
// by the update's send tasks.
#include "engine/map/terrain/terrainint.h"
#include "base/rtl/mem.h"

// Each edge is its orientation flag plus a bit for the side, as in 17 = 16 + 1 and 40 = 32 + 8, so
// one mask test tells vertical from horizontal.
enum : uint32_t {
    EDGE_VERTICAL = 16,
    EDGE_HORIZONTAL = 32,
    EDGE_LEFT = 17,
    EDGE_RIGHT = 18,
    EDGE_TOP = 36,
    EDGE_BOTTOM = 40,
};
// Indexed by the direction a split is sent in, this gives the edge on which the receiver is hit:
// one sent left arrives at the right edge. Opposite directions sit in neighbouring entries, which
// is why d ^ 1 reverses a direction throughout.
static const uint32_t s_edgeFacing[DIRECTIONS] = {EDGE_RIGHT, EDGE_LEFT, EDGE_BOTTOM, EDGE_TOP};
// Two entries per quadrant, in the order upper left, upper right, lower left, lower right, chosen
// by the parity of the node. Each quadrant lists the two edges it shares with the outside of its
// parent.
static const uint32_t s_edgeOfCorner[8] = {17, 36, 36, 18, 40, 17, 18, 40};

// Asks for the leaf holding this box to be refined along this edge once all leaves of the chunk
// have been drawn.
struct PendingSplit {
    uint32_t box, edge;
};
// One step of the walk along a leaf's border: a triangle of the leaf, the box-sized stretch of
// border it covers, and the side it is on.
struct EdgeEntry {
    uint32_t node, box, edge;
};

// Shared by ChunkTriangulate and ChunkSendSplits, which both empty it before they start
// collecting.
static TArray<PendingSplit> s_pending;
static TrnSplitList         s_oldSplits[DIRECTIONS];
static bool                 s_oldListsCounted;

// Returns DIRECTIONS for a value that is not one of the four edges; callers test for that before
// indexing by direction.
static uint32_t EdgeDirection(uint32_t edge) {
    switch (edge) {
    case EDGE_LEFT: return TRN_DIR_LEFT;
    case EDGE_RIGHT: return TRN_DIR_RIGHT;
    case EDGE_TOP: return TRN_DIR_UP;
    case EDGE_BOTTOM: return TRN_DIR_DOWN;
    default: return DIRECTIONS;
    }
}

static uint32_t OppositeEdge(uint32_t edge) {
    switch (edge) {
    case EDGE_LEFT: return EDGE_RIGHT;
    case EDGE_RIGHT: return EDGE_LEFT;
    case EDGE_TOP: return EDGE_BOTTOM;
    default: return EDGE_TOP;
    }
}

// The chunk is the one whose triangles change, which in ChunkSendSplits is the receiver. New send
// tasks go to sends.
struct TriContext {
    TerrainChunk*        chunk;
    ChunkCoord           gridDims;
    TArray<ChunkSendTask>* sends;
};

// Splits node k of a leaf box's bintree; counts the children on the box
// border.  Makes k present first when it is not (cascaded).
static uint32_t SplitTri(TrnBoxMap* map, uint32_t box, uint32_t k, uint32_t* firstChild, uint32_t* borderChild,
                         bool* cascaded) {
    *cascaded = false;
    if (!TrnBoxMapTriPresent(map, box, k)) {
        uint32_t path[2 * TRN_NODE_DEPTH_MAX + 2];
        uint32_t depth = 0;
        uint32_t j = k;
        // Nodes 0 and 1 are the roots, and node k has the children 2k + 2 and 2k + 3, so its
        // parent is k / 2 - 1. From node 11 the climb goes to 4 and then to root 1.
        while (j > 1 && !TrnBoxMapTriPresent(map, box, j)) {
            path[depth++] = j;
            j = j / 2 - 1;
        }
        ASSERT_TEXT(TrnBoxMapTriPresent(map, box, j), "success");
        while (depth) {
            // Works down from the topmost missing node and always sets both siblings, so no
            // triangle is left half split. With 4 and 11 missing it sets 4 and 5, then 10 and 11.
            const uint32_t n = path[--depth];
            const uint32_t parent = n / 2 - 1;
            TrnBoxMapTriSet(map, box, 2 * parent + 2);
            TrnBoxMapTriSet(map, box, 2 * parent + 3);
        }
        *cascaded = true;
    }
    TrnBoxMapTriSet(map, box, 2 * k + 2);
    TrnBoxMapTriSet(map, box, 2 * k + 3);
    *firstChild = 2 * k + 2;
    uint32_t count = 0;
    const TrnTables& t = TrnTablesGet();
    for (uint32_t c = 2 * k + 2; c <= 2 * k + 3; ++c) {
        // If both children touch the border, borderChild ends up as the second, and a caller that
        // cares must choose by the count. With none it is not written.
        if (c < TRN_NODE_COUNT && t.onBoxBorder[c]) {
            *borderChild = c;
            ++count;
        }
    }
    return count;
}

static void PropagateSplit(TriContext* ctx, uint32_t box, uint32_t node) {
    const TrnTables& t = TrnTablesGet();
    // The quadrant of the box in its parent and the parity of the node select the edge. Box 5 is
    // quadrant 0, so an odd node reads entry 1, the top edge.
    const uint32_t edge = s_edgeOfCorner[2 * ((box - 1) & 3) + (node & 1)];
    const uint32_t d = EdgeDirection(edge);
    if (d >= DIRECTIONS) {
        ASSERT_TEXT(false, "No valid case for switch variable 'edge'");
        return;
    }
    const uint32_t other = t.neighbor[d][box];
    TerrainChunk* chunk = ctx->chunk;
    if (t.onBorder[d][box]) {
        const ChunkCoord c = chunk->coord;
        // On the outer rim of the map there is no chunk to tell.
        const bool none = (d == TRN_DIR_LEFT && c.x == 0) || (d == TRN_DIR_RIGHT && c.x + 1 >= ctx->gridDims.x) ||
                          (d == TRN_DIR_UP && c.y == 0) || (d == TRN_DIR_DOWN && c.y + 1 >= ctx->gridDims.y);
        if (none)
            return;
        // The split is recorded even if the neighbour is not built; only the notice and the send
        // task depend on that.
        TrnSplitListPush(&chunk->m_sentSplits[d], other);
        TerrainChunk* neighbor = chunk->m_neighbor[d];
        if (ChunkIsBuilt(neighbor)) {
            neighbor->m_splitsToBeReceived |= (uint8_t)(1u << (d ^ 1));
            // The bit marks a task already queued for this direction, so further splits join the
            // same list without a second task.
            if (!(chunk->m_splitsToBeSent & (1u << d))) {
                chunk->m_splitsToBeSent |= (uint8_t)(1u << d);
                ctx->sends->Add({c.x, c.y, d});
            }
        }
        return;
    }
    if (TrnBoxMapIsSplit(&chunk->m_curBoxes, other))
        return;
    // The split has to wait: TriangulateBox clears a box before drawing it, so one made now in a
    // box still to come would be lost.
    s_pending.Add({other, OppositeEdge(edge)});
}

// The second child 2k + 3 must be below the node count. With 14 nodes the last one that can split
// is 5, with the children 12 and 13.
static bool CanHaveChildren(uint32_t box, uint32_t node) { return node < TrnBoxNodeCount(box) / 2 - 1; }

static void TriangulateBox(TriContext* ctx, uint32_t b) {
    const TrnTables& t = TrnTablesGet();
    TerrainChunk* chunk = ctx->chunk;
    TrnBoxMap* map = &chunk->m_curBoxes;
    TrnBoxMapTriClearBox(map, b);
    TrnBoxMapTriSet(map, b, 0);
    TrnBoxMapTriSet(map, b, 1);
    if (t.boxSize[b] == 1)
        return;
    // A box n units wide needs n - 1 entries per edge, as the widths halve and the pieces double
    // down to width 2. For n = 8 that is 1 + 2 + 4 = 7 per edge and 28 in all.
    static EdgeEntry queue[4 * CHUNK_SIZE + 8];
    uint32_t head = 0, tail = 0;
    // Root 0 covers the left and top edges, root 1 the right and bottom ones.
    queue[tail++] = {0, b, EDGE_LEFT};
    queue[tail++] = {0, b, EDGE_TOP};
    queue[tail++] = {1, b, EDGE_RIGHT};
    queue[tail++] = {1, b, EDGE_BOTTOM};
    while (head < tail) {
        const EdgeEntry e = queue[head++];
        const uint32_t d = EdgeDirection(e.edge);
        if (d >= DIRECTIONS) {
            ASSERT_TEXT(false, "Unknown edge type.");
            continue;
        }
        const uint32_t other = t.neighbor[d][e.box];
        const TerrainChunk* holder = t.onBorder[d][e.box] ? chunk->m_neighbor[d] : chunk;
        // If the box across the edge is not split, nothing finer lies there and this stretch of
        // the border can stay whole.
        if (!holder || other >= BOX_SPLITTABLE_COUNT || !TrnBoxMapIsSplit(&holder->m_curBoxes, other))
            continue;
        uint32_t first = 0, border = 0, count = 0;
        // An earlier edge may have split this node already; then its children are only looked up,
        // with the same results SplitTri would give.
        if (CanHaveChildren(b, e.node) && TrnBoxMapIsTriSplit(map, b, e.node)) {
            first = 2 * e.node + 2;
            for (uint32_t c = first; c <= first + 1; ++c)
                if (t.onBoxBorder[c]) {
                    border = c;
                    ++count;
                }
        } else {
            bool cascaded;
            count = SplitTri(map, b, e.node, &first, &border, &cascaded);
            // The triangle across the long side has to split as well, or the new midpoint would
            // leave a crack inside the box. If that triangle first had to be created, the change
            // is passed on to the neighbour.
            const uint32_t h = t.baseNeighbor[e.node];
            if (!CanHaveChildren(b, h) || !TrnBoxMapIsTriSplit(map, b, h)) {
                uint32_t f2, b2;
                SplitTri(map, b, h, &f2, &b2, &cascaded);
                if (cascaded)
                    PropagateSplit(ctx, e.box, e.node);
            }
        }
        // A root has a border child on each of its two edges. The first child lies on the vertical
        // edge, the second on the horizontal one.
        if (count == 2)
            border = (e.edge & EDGE_VERTICAL) ? first : first + 1;
        uint32_t tFirst, unused;
        bool cascaded;
        // Splitting the border child puts a vertex at the middle of this stretch. The two halves
        // then go on against the two child boxes there.
        SplitTri(map, b, border, &tFirst, &unused, &cascaded);
        if (t.boxSize[e.box] == 2)
            continue;
        // Picks the two children of the box that touch this edge, in the order matching tFirst and
        // tFirst + 1. For the left edge of box 0 these are 3 and 1.
        const uint32_t s = e.box;
        uint32_t a, c;
        switch (e.edge) {
        case EDGE_LEFT: a = 4 * s + 3, c = 4 * s + 1; break;
        case EDGE_RIGHT: a = 4 * s + 2, c = 4 * s + 4; break;
        case EDGE_TOP: a = 4 * s + 1, c = 4 * s + 2; break;
        default: a = 4 * s + 4, c = 4 * s + 3; break;
        }
        if (tail + 2 <= sizeof(queue) / sizeof(queue[0])) {
            queue[tail++] = {tFirst, a, e.edge};
            queue[tail++] = {tFirst + 1, c, e.edge};
        }
    }
}

// Refines the leaf box holding box f along `edge` down to the level of f's
// parent.
static void ForceEdgeSplit(TriContext* ctx, uint32_t f, uint32_t edge) {
    const TrnTables& t = TrnTablesGet();
    TrnBoxMap* map = &ctx->chunk->m_curBoxes;
    if (f == 0 || f >= TRN_BOX_COUNT)
        return;
    const uint32_t leaf = TrnBoxMapLeafOf(map, f);
    // Nothing to do when the box is already a leaf itself or when the area is split further.
    if ((leaf < BOX_SPLITTABLE_COUNT && TrnBoxMapIsSplit(map, leaf)) || leaf == f)
        return;
    ASSERT_TEXT(leaf < f, "leafBoxIndex < boxIndex");
    const uint32_t pf = TrnBoxParent(f);
    uint32_t digits[CHUNK_SIZE_LOG2];
    uint32_t levels = 0;
    for (uint32_t box = pf; box != leaf && box > 0 && levels < CHUNK_SIZE_LOG2; box = TrnBoxParent(box))
        digits[levels++] = (box - 1) & 3;
    // Renumbers the parent box as if the leaf were the root of the box tree. Quadrant digits 2 and
    // then 0 give 3 and then 4 * 3 + 0 + 1 = 13.
    uint32_t rel = 0;
    while (levels)
        rel = 4 * rel + digits[--levels] + 1;
    // The diagonal of a box alternates with its quadrant. In the leaf itself and in quadrants 1
    // and 2 the left and top edges share a triangle; in the others left and bottom do.
    const bool anti = pf == leaf || (pf & 2);
    const bool firstSide = anti ? (edge == EDGE_LEFT || edge == EDGE_TOP) : (edge == EDGE_LEFT || edge == EDGE_BOTTOM);
    const uint32_t g = t.pathPair[rel][firstSide ? 0 : 1];
    // One box level equals two triangle levels, so the coarser level must be in place first. For g
    // = 11 the node checked is 1. The recursion moves to the parent box each time and stops at the
    // leaf.
    if (g > 5) {
        const uint32_t grand = (g / 2 - 1) / 2 - 1;
        if (!TrnBoxMapIsTriSplit(map, leaf, grand))
            ForceEdgeSplit(ctx, pf, edge);
    }
    uint32_t c, border;
    bool cascaded;
    if (CanHaveChildren(leaf, g) && TrnBoxMapIsTriSplit(map, leaf, g)) {
        c = 2 * g + 2;
    } else {
        SplitTri(map, leaf, g, &c, &border, &cascaded);
        const uint32_t h = t.baseNeighbor[g];
        if (!TrnBoxMapIsTriSplit(map, leaf, h)) {
            uint32_t c2;
            SplitTri(map, leaf, h, &c2, &border, &cascaded);
            if (cascaded)
                PropagateSplit(ctx, pf, g);
        }
    }
    const bool horizontal = (edge & EDGE_HORIZONTAL) != 0;
    // Of the two children, takes the one lying along the edge. Splitting it gives the vertex the
    // finer side needs.
    const uint32_t along = (anti == horizontal) ? c + 1 : c;
    if (!TrnBoxMapIsTriSplit(map, leaf, along)) {
        uint32_t c3;
        SplitTri(map, leaf, along, &c3, &border, &cascaded);
    }
}

static void ForcePending(TriContext* ctx) {
    // Forcing a split can add further entries through PropagateSplit, so the count is read again
    // on each pass and the entry is copied before the list can grow.
    for (uint32_t i = 0; i < s_pending.Count(); ++i) {
        const PendingSplit p = s_pending[i];
        ForceEdgeSplit(ctx, p.box, p.edge);
    }
}

static bool ListHas(const TrnSplitList& list, uint32_t box) {
    for (const TrnSplitNode* n = list.head; n; n = n->next)
        if (n->box == box)
            return true;
    return false;
}

uint32_t ChunkTriangulate(TerrainChunk* chunk, ChunkCoord gridDims, TArray<ChunkCoord>* triangulate,
                          TArray<ChunkSendTask>* sends) {
    ASSERT_TEXT(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION), "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
    TrnBoxMap* map = &chunk->m_curBoxes;
    // The leaves are listed first because the walk below and the forced splits work from them.
    TrnBoxMapBuildLeaves(map);
    // The old lists draw on the shared pool too, so room for them is added once, until
    // TrnChunkLodRelease takes it back.
    if (!s_oldListsCounted) {
        TrnSplitPoolAddLists(DIRECTIONS);
        s_oldListsCounted = true;
    }
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TrnSplitListClear(&s_oldSplits[d]);
        // The nodes move to the old list. The sent list is reset rather than cleared, because
        // clearing would release nodes the old list now holds.
        s_oldSplits[d] = chunk->m_sentSplits[d];
        chunk->m_sentSplits[d] = {};
        // Withdraws the earlier notice to the neighbour; PropagateSplit sets it again if splits
        // are still needed.
        if (chunk->m_neighbor[d])
            chunk->m_neighbor[d]->m_splitsToBeReceived &= (uint8_t)~(1u << (d ^ 1));
    }
    TriContext ctx = {chunk, gridDims, sends};
    // A full-detail chunk sends no splits, so all it sent before count as dropped below.
    if (!chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        s_pending.Clear();
        TrnChainIter it;
        TrnChainIterBegin(&it, &map->m_leaves);
        uint16_t box;
        while (TrnChainIterNext(&it, &box))
            TriangulateBox(&ctx, box);
        ForcePending(&ctx);
    }
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TerrainChunk* other = chunk->m_neighbor[d];
        if (ChunkIsBuilt(other) && !other->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            // If a split sent earlier is no longer needed, the neighbour still has the extra
            // triangles and must be drawn afresh. A shorter list proves this at once; otherwise
            // each old box is looked up.
            bool dropped = chunk->m_sentSplits[d].count < s_oldSplits[d].count;
            for (const TrnSplitNode* n = s_oldSplits[d].head; n && !dropped; n = n->next)
                dropped = !ListHas(chunk->m_sentSplits[d], n->box);
            if (dropped)
                ChunkQueueTriangulation(other, triangulate);
        }
        TrnSplitListClear(&s_oldSplits[d]);
    }
    chunk->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_TRIANGULATING);
    chunk->m_readBoxes = map;
    TrnBoxMapBind(&chunk->m_prevBoxes, chunk->m_prevBoxes.m_leaves.m_allocator);
    return 0;
}

// Asks neighbours that have splits for this chunk to send them again. Bit i is the direction seen
// from here, so the neighbour sends in direction i ^ 1, and its own bit prevents a second task.
void ChunkRequestSplits(TerrainChunk* chunk, TArray<ChunkSendTask>* sends) {
    for (uint32_t i = 0; i < DIRECTIONS; ++i) {
        if (!(chunk->m_splitsToBeReceived & (1u << i)))
            continue;
        TerrainChunk* other = chunk->m_neighbor[i];
        if (ChunkIsBuilt(other) && !(other->m_splitsToBeSent & (1u << (i ^ 1)))) {
            other->m_splitsToBeSent |= (uint8_t)(1u << (i ^ 1));
            sends->Add({other->coord.x, other->coord.y, i ^ 1});
        }
    }
}

// Applies the sender's recorded splits to the receiver's triangles. Splits that spread further are
// recorded for the receiver, so the list being walked does not change.
void ChunkSendSplits(TerrainChunk* sender, ChunkCoord gridDims, TerrainChunk* receiver, uint32_t direction,
                     TArray<ChunkSendTask>* sends) {
    if (NEVER(direction >= DIRECTIONS))
        return;
    // Cleared so that splits found later can queue a task for this direction again.
    sender->m_splitsToBeSent &= (uint8_t)~(1u << direction);
    s_pending.Clear();
    TriContext ctx = {receiver, gridDims, sends};
    for (const TrnSplitNode* n = sender->m_sentSplits[direction].head; n; n = n->next)
        ForceEdgeSplit(&ctx, n->box, s_edgeFacing[direction]);
    ForcePending(&ctx);
}

// The lists are emptied before the pool gives up their room, and the flag is reset so that a later
// ChunkTriangulate adds it again.
void TrnChunkLodRelease() {
    for (TrnSplitList& list : s_oldSplits)
        TrnSplitListClear(&list);
    if (s_oldListsCounted) {
        s_oldListsCounted = false;
        TrnSplitPoolRemoveLists(DIRECTIONS);
    }
    s_pending.Free();
}
