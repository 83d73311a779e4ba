// Rows and columns of child frames: the builder, measure and arrange.
#include "engine/controls/ctllayout.h"

#include "base/rtl/spare.h"

#include <new>

namespace Ui {

namespace {

// Lays out child frames in nested rows and columns. The builder calls write the tree as a flat
// list, each container followed by its children and a closing null, so every Begin, the root's
// too, needs its End. Measure walks the list to find the size wanted; Arrange walks it with a
// rectangle from which children cut their strips in list order. m_nodes, m_memo and m_children
// share one index, and answers kept there count only while their pass equals m_pass. Measure and
// Arrange both need m_frameId set.
constexpr unsigned NODE_GROWTH_STEP = 64;
// Stands for an absent maximum, so the Min steps need no special case for a limit that was not
// given.
constexpr float    NO_LIMIT = 100000.0f;
constexpr uint8_t  NODE_DIMS_MAX = 0x1;
constexpr uint8_t  NODE_DIMS_MIN = 0x2;
constexpr uint8_t  NODE_DIMS_FIXED = 0x4;
constexpr uint8_t  NODE_DIMS_MASK = 0x7;
constexpr uint8_t  NODE_KEEP_HIDDEN = 0x8;
constexpr uint32_t EDGES = CLayout::BOTTOM | CLayout::LEFT | CLayout::RIGHT | CLayout::TOP;

// Every layout's nodes come from one pool of fixed-size records.
Spare& NodePool() {
    // Built on first use, so a layout made during static initialisation already finds an
    // initialised pool.
    static Spare s_pool = [] {
        Spare pool;
        SpareInit(&pool);
        return pool;
    }();
    return s_pool;
}

// Equal edges pass: a rectangle that has been used up is still valid, just empty.
bool RectIsValid(const FrameRectF& r) { return r.x0 <= r.x1 && r.y0 <= r.y1; }
float Min(float a, float b) { return a < b ? a : b; }
float Max(float a, float b) { return a > b ? a : b; }
uint32_t AxisOf(uint32_t type) { return type == CLayout::CODE_ROW ? CLayout::CONSUME_H : CLayout::CONSUME_V; }
uint32_t OtherAxis(uint32_t axis) { return axis == CLayout::CONSUME_H ? CLayout::CONSUME_V : CLayout::CONSUME_H; }

}  // namespace

// ---- nodes -------------------------------------------------------------------------

CLayout::SizeNode* CLayout::SizeNode::SetDims(Vec2 newDims, uint32_t dimsType) {
    uint8_t bit;
    switch (dimsType) {
    case DIMS_MAX:
        bit = NODE_DIMS_MAX;
        break;
    case DIMS_MIN:
        bit = NODE_DIMS_MIN;
        break;
    case DIMS_FIXED:
        bit = NODE_DIMS_FIXED;
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'dimsType'");
        bit = NODE_DIMS_FIXED;
        break;
    }
    if (bit == NODE_DIMS_MAX) {
        // Zero in a maximum means no limit, so {200, 0} is stored as {200, 100000}. In minimum and
        // fixed dims zero stays, and the later steps read it as an axis left open.
        newDims.x = newDims.x == 0 ? NO_LIMIT : newDims.x;
        newDims.y = newDims.y == 0 ? NO_LIMIT : newDims.y;
    }
    dims = newDims;
    flags = (uint8_t)((flags & ~NODE_DIMS_MASK) | bit);
    return this;
}

CLayout::SizeNode* CLayout::SizeNode::SetMargins(float left, float bottom, float right, float top) {
    // The order is left, bottom, right, top; the measure and arrange code reads the margins by
    // these indexes.
    margins[0] = left;
    margins[1] = bottom;
    margins[2] = right;
    margins[3] = top;
    return this;
}

CLayout::SizeNode* CLayout::SizeNode::SetKeepWhenHidden(bool keep) {
    flags = (uint8_t)(keep ? flags | NODE_KEEP_HIDDEN : flags & ~NODE_KEEP_HIDDEN);
    return this;
}

// ---- builder -----------------------------------------------------------------------

CLayout::CLayout() : m_nodes(NODE_GROWTH_STEP), m_memo(NODE_GROWTH_STEP) {}

CLayout::~CLayout() { Clear(); }

uint32_t CLayout::PlaceFlags(uint32_t hPlace, uint32_t vPlace, bool consume) {
    static const uint32_t table[4][4] = {
        {0x14, 0x06, 0x05, 0x44},
        {0x12, 0x02, 0x03, 0x42},
        {0x18, 0x0A, 0x09, 0x48},
        {0x30, 0x22, 0x21, 0x60},
    };
    // Both places index the table, so a value above 3 would read outside it; it asserts and yields
    // 0.
    if (hPlace > 3 || vPlace > 3) {
        ASSERT_TEXT(false, "No valid case for switch variable 'hPlace'");
        return 0;
    }
    uint32_t flags = table[hPlace][vPlace];
    if (consume) {
        // A centred axis gets no consume flag even when consume is asked: a centred node is tied
        // to no edge from which a strip could be cut.
        if (hPlace != H_CENTER)
            flags |= CONSUME_H;
        if (vPlace != V_CENTER)
            flags |= CONSUME_V;
    }
    return flags;
}

// Each axis needs a placement, and an axis may not name both of its edges, or fill together with
// an edge. These are asserts alone; the flags are not corrected.
void CLayout::ValidateFlags(uint32_t marginFlags) {
    ASSERT(marginFlags & HORIZONTAL_MASK);
    ASSERT(marginFlags & VERTICAL_MASK);
    ASSERT_TEXT(!((marginFlags & LEFT) && (marginFlags & RIGHT)),
                "!(((marginFlags) & (LEFT)) && ((marginFlags) & (RIGHT)))");
    ASSERT_TEXT(!((marginFlags & BOTTOM) && (marginFlags & TOP)),
                "!(((marginFlags) & (BOTTOM)) && ((marginFlags) & (TOP)))");
    ASSERT_TEXT(!((marginFlags & FILL_H) && (marginFlags & (LEFT | RIGHT))),
                "!(((marginFlags) & (FILL_H)) && ((marginFlags) & (LEFT | RIGHT)))");
    ASSERT_TEXT(!((marginFlags & FILL_V) && (marginFlags & (BOTTOM | TOP))),
                "!(((marginFlags) & (FILL_V)) && ((marginFlags) & (BOTTOM | TOP)))");
}

// Drops the placement on an axis that is not consumed. The callers first remove the consume flag
// across the container's axis, so a spacer placed left and bottom acts as left in a row and as
// bottom in a column.
uint32_t CLayout::FilterSpacerFlags(uint32_t flags) const {
    if (!(flags & CONSUME_H))
        flags &= ~HORIZONTAL_MASK;
    if (!(flags & CONSUME_V))
        flags &= ~VERTICAL_MASK;
    return flags;
}

CLayout::SizeNode* CLayout::NewNode(uint32_t type, uint32_t flags) {
    // The record comes from the shared pool and is constructed in place, so it has to be destroyed
    // and given back by hand, as Clear does.
    void* memory = SpareAlloc(&NodePool(), sizeof(SizeNode), "CLayout::SizeNode");
    SizeNode* node = new (memory) SizeNode;
    node->code = 0;
    // Cleared before SetDims, which keeps the bits outside its mask.
    node->flags = 0;
    node->SetDims(Vec2{0, 0}, DIMS_MAX);
    node->SetMargins(0, 0, 0, 0);
    node->m_marginFlags = flags;
    node->m_nodeType = type;
    m_nodes.Add(node);
    // The three arrays grow together so that one index serves them all; pass 0 marks these entries
    // as not yet asked.
    m_memo.Add(MeasureMemo{0, Vec2{0, 0}, Vec2{0, 0}, 0});
    m_children.Add(ChildRef{0, 0});
    return node;
}

CLayout::SizeNode* CLayout::BeginColumn(uint32_t hPlace, uint32_t vPlace, bool consume) {
    uint32_t flags = PlaceFlags(hPlace, vPlace, consume);
    // Flags of 0 go unchecked for the first node alone, since the root has no container to place
    // it.
    if (flags || m_nodes.Count())
        ValidateFlags(flags);
    return NewNode(CODE_COLUMN, flags);
}

CLayout::SizeNode* CLayout::BeginRow(uint32_t hPlace, uint32_t vPlace, bool consume) {
    uint32_t flags = PlaceFlags(hPlace, vPlace, consume);
    if (flags || m_nodes.Count())
        ValidateFlags(flags);
    return NewNode(CODE_ROW, flags);
}

CLayout::SizeNode* CLayout::AddControl(int32_t childCode, uint32_t hPlace, uint32_t vPlace, bool consume) {
    // A control cannot be the root: a container has to be open to hold it. It takes no End of its
    // own.
    ASSERT_TEXT(m_nodes.Count() != 0, "m_nodes.Count() != 0");
    uint32_t flags = PlaceFlags(hPlace, vPlace, consume);
    ValidateFlags(flags);
    SizeNode* node = NewNode(CODE_CONTROL, flags);
    node->code = childCode;
    return node;
}

// The one size is applied along the axis of the container holding the spacer, which is settled
// when measuring and arranging. Fill placements are refused by an assert.
CLayout::SizeNode* CLayout::AddSpacer(float size, uint32_t hPlace, uint32_t vPlace) {
    uint32_t flags = PlaceFlags(hPlace, vPlace, true);
    if (flags & (LEFT | RIGHT))
        flags |= CONSUME_H;
    if (flags & (BOTTOM | TOP))
        flags |= CONSUME_V;
    uint32_t marginFlags = flags;
    ASSERT(marginFlags);
    ASSERT_TEXT(!(marginFlags & (FILL_H | FILL_V)), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    SizeNode* node = NewNode(CODE_SPACER, flags);
    node->size = size;
    return node;
}

void CLayout::End() {
    ASSERT_TEXT(m_nodes.Count(), "m_nodes.Count()");
    // The null closes the innermost open container. A row of two controls takes entries 0 to 2 and
    // its null is entry 3; the placeholders below keep the other arrays in step.
    m_nodes.Add(nullptr);
    m_memo.Add(MeasureMemo{0, Vec2{0, 0}, Vec2{0, 0}, 0});
    m_children.Add(ChildRef{0, 0});
}

// Node pointers handed out by the builder calls are dead after this. Null entries are closing
// marks and own nothing.
void CLayout::Clear() {
    for (unsigned i = 0; i < m_nodes.Count(); ++i) {
        if (SizeNode* node = m_nodes[i]) {
            node->~SizeNode();
            SpareFree(&NodePool(), node);
        }
    }
    m_nodes.Clear();
    m_memo.Clear();
    m_children.Clear();
}

// ---- measure ---------------------------------------------------------------------------

FrameId CLayout::ChildOf(unsigned index) {
    const SizeNode* node = m_nodes[index];
    if (!m_frameId || node->m_nodeType != CODE_CONTROL)
        return 0;
    if (index >= m_children.Count())
        return FrameGetChild(m_frameId, node->code);
    // Within a pass the frame system reports no frame made or gone, so the
    // frame found stays the one of that code while it lives.
    ChildRef& ref = m_children[index];
    // An id is looked up again in a new pass, when none was found before, or when its frame is
    // gone.
    if (ref.pass != m_pass || !ref.id || !FrameIsValid(ref.id))
        ref = ChildRef{m_pass, FrameGetChild(m_frameId, node->code)};
    return ref.id;
}

// Containers and spacers count as active. A hidden control keeps its place only with the keep bit,
// and a missing child has none even then.
bool CLayout::IsActive(unsigned index) {
    const SizeNode* node = m_nodes[index];
    if (node->m_nodeType != CODE_CONTROL)
        return true;
    FrameId child = ChildOf(index);
    return child && (FrameIsShown(child) || (node->flags & NODE_KEEP_HIDDEN));
}

// Raising the number makes every remembered measure and child stale at once, with no need to clear
// the arrays.
void CLayout::NextPass() {
    // Pass 0 marks an entry never asked.
    if (++m_pass == 0)
        m_pass = 1;
}

// The walk has to finish on the list's last entry and find the root's closing null there. A
// missing End or a second root fails one of the two tests.
bool CLayout::EndChecks(unsigned index) const {
    bool last = index == m_nodes.Count() - 1;
    ASSERT_TEXT(last, "index == m_nodes.Count() - 1");
    bool closed = last && m_nodes[index] == nullptr;
    ASSERT_TEXT(!last || closed, "*m_nodes.Top() == NULL");
    return closed;
}

// On entry *index names the node, on return the last entry it took (its
// closing null for a container; past the end when the list ran out).
Vec2 CLayout::MeasureNode(unsigned* index, Vec2 available, uint32_t axis, bool skipContent) {
    const unsigned at = *index;
    const SizeNode* node = at < m_nodes.Count() ? m_nodes[at] : nullptr;
    const bool container = node && (node->m_nodeType == CODE_ROW || node->m_nodeType == CODE_COLUMN);
    // Only containers are remembered here; a control's answer is kept by MeasureContent under the
    // room left after limits and margins. A walk with skipContent yields no real size, so it
    // neither reads nor writes the memo.
    if (!container || skipContent || at >= m_memo.Count())
        return MeasureContent(index, available, axis, skipContent);
    const MeasureMemo& memo = m_memo[at];
    // The remembered end lets the caller step over the whole subtree. The axis is not part of the
    // key because only spacers read it.
    if (memo.pass == m_pass && memo.available.x == available.x && memo.available.y == available.y) {
        *index = memo.end;
        return memo.size;
    }
    Vec2 size = MeasureContent(index, available, axis, false);
    m_memo[at] = MeasureMemo{m_pass, available, size, *index};
    return size;
}

// Returns the size a node wants with its margins included, and moves *index to the last entry the
// node took. With skipContent it just finds that entry, and the zero result is not to be used.
Vec2 CLayout::MeasureContent(unsigned* index, Vec2 available, uint32_t axis, bool skipContent) {
    Vec2 result = {0, 0};
    const unsigned count = m_nodes.Count();
    const SizeNode* node = *index < count ? m_nodes[*index] : nullptr;
    if (!node) {
        ASSERT_TEXT(node, "node");
        return result;
    }
    const float mh = node->margins[0] + node->margins[2];
    const float mv = node->margins[1] + node->margins[3];
    Vec2 a = available;
    if (node->flags & NODE_DIMS_MAX) {
        // A maximum is applied before the margins come off, so it includes them: a maximum width
        // of 100 with margins of 5 and 5 offers the content 90.
        a.x = Min(a.x, node->dims.x);
        a.y = Min(a.y, node->dims.y);
    }
    bool skip = skipContent;
    if (node->flags & NODE_DIMS_FIXED) {
        if (node->dims.x != 0 && node->dims.y != 0) {
            // With both sides fixed the children cannot change the size, so they are walked just
            // to find the closing null.
            skip = true;
        } else {
            if (node->dims.x != 0)
                a.x = node->dims.x;
            if (node->dims.y != 0)
                a.y = node->dims.y;
        }
    }
    a.x = a.x - mh > 0 ? a.x - mh : 0;
    a.y = a.y - mv > 0 ? a.y - mv : 0;

    bool active = true;
    switch (node->m_nodeType) {
    case CODE_CONTROL:
        active = IsActive(*index);
        if (!skip && active) {
            MeasureMemo& memo = m_memo[*index];
            if (memo.pass == m_pass && memo.available.x == a.x && memo.available.y == a.y) {
                result = memo.size;
            } else {
                // A child is asked once for each new size in a row within a pass; PlaceControl
                // uses the same entry when it arrives at the same room.
                result = FrameMeasure(ChildOf(*index), a);
                if (*index < m_memo.Count())
                    m_memo[*index] = MeasureMemo{m_pass, a, result, *index};
            }
        }
        break;
    case CODE_SPACER: {
        ASSERT_TEXT(!skip || skipContent, "!skipQuery");
        if (skip)
            break;
        // A spacer of size 8 measures 8 by 0 in a row and 0 by 8 in a column, provided it is
        // placed at an edge on that axis.
        uint32_t flags = FilterSpacerFlags(node->m_marginFlags & ~OtherAxis(axis));
        if (flags & (LEFT | RIGHT))
            result.x = node->size;
        else if (flags & (BOTTOM | TOP))
            result.y = node->size;
        break;
    }
    default: {
        const uint32_t own = AxisOf(node->m_nodeType);
        const bool row = node->m_nodeType == CODE_ROW;
        unsigned i = *index + 1;
        while (i < count && m_nodes[i]) {
            // Taken before the call, which moves i to the child's last entry; the increment after
            // it then reaches the next sibling.
            const SizeNode* childNode = m_nodes[i];
            Vec2 c = MeasureNode(&i, a, own, skip);
            ++i;
            if (skip)
                continue;
            // A child is held to the room left, so the subtraction below cannot go negative.
            // Children wanting 60 and 70 in a row of 100 count as 60 and 40.
            c.x = Min(c.x, a.x);
            c.y = Min(c.y, a.y);
            // A child that consumes nothing uses up no room and adds nothing along the container's
            // axis; it counts only in the maximum across it.
            const bool consumes = childNode->m_marginFlags & (CONSUME_H | CONSUME_V);
            if (row) {
                ASSERT_TEXT(childNode->m_marginFlags & HORIZONTAL_MASK,
                            "node->m_marginFlags.TestBits(HORIZONTAL_MASK)");
                if (consumes) {
                    result.x += c.x;
                    a.x -= c.x;
                    ASSERT_TEXT(a.x >= 0.0f, "localMaxDims.x >= 0.0f");
                }
                result.y = Max(result.y, c.y);
            } else {
                ASSERT_TEXT(childNode->m_marginFlags & VERTICAL_MASK, "node->m_marginFlags.TestBits(VERTICAL_MASK)");
                if (consumes) {
                    result.y += c.y;
                    a.y -= c.y;
                    ASSERT_TEXT(a.y >= 0.0f, "localMaxDims.y >= 0.0f");
                }
                result.x = Max(result.x, c.x);
            }
        }
        ASSERT_TEXT(i < count, "node == NULL");
        *index = i;
        break;
    }
    }
    if (skipContent)
        return result;
    // A control that is hidden or missing leaves here with size zero, before its margins are
    // added.
    if (!active)
        return result;
    // Fixed and minimum dims go in before the margins, which therefore lie outside them: a fixed
    // width of 100 with margins of 5 and 5 takes 110.
    if (node->flags & NODE_DIMS_FIXED) {
        if (node->dims.x != 0)
            result.x = node->dims.x;
        if (node->dims.y != 0)
            result.y = node->dims.y;
    } else if (node->flags & NODE_DIMS_MIN) {
        if (node->dims.x != 0)
            result.x = Max(result.x, node->dims.x);
        if (node->dims.y != 0)
            result.y = Max(result.y, node->dims.y);
    }
    result.x += mh;
    result.y += mv;
    // When no room is left on an axis, the node reports what it was offered: margins of 6 and 6 in
    // a width of 10 give 10, not 12.
    if (a.x == 0)
        result.x = available.x;
    if (a.y == 0)
        result.y = available.y;
    return result;
}

void CLayout::Measure(Vec2* size, Vec2 available) {
    if (!ALWAYS_TEXT(size, "size"))
        return;
    *size = Vec2{0, 0};
    if (!m_nodes.Count())
        return;
    if (!ALWAYS(m_frameId))
        return;
    // A caller's zero means unlimited room on that axis.
    available.x = available.x == 0 ? NO_LIMIT : available.x;
    available.y = available.y == 0 ? NO_LIMIT : available.y;
    NextPass();
    // Noted before the walk, so a layout change during the measuring also keeps Arrange from
    // reusing these answers.
    m_measuredSerial = FrameGetLayoutSerial();
    m_measureOpen = true;
    unsigned index = 0;
    Vec2 result = MeasureNode(&index, available, CONSUME_V, false);
    // If the list is not closed properly, the size stays 0, 0.
    if (EndChecks(index))
        *size = result;
}

// ---- arrange -------------------------------------------------------------------------

void CLayout::ArrangeNode(unsigned* index, FrameRectF* rect, uint32_t axis) {
    const unsigned count = m_nodes.Count();
    const SizeNode* node = *index < count ? m_nodes[*index] : nullptr;
    if (!node) {
        ASSERT_TEXT(node, "node");
        return;
    }
    FrameRectF& m = *rect;
    ASSERT_TEXT(RectIsValid(m), "MathRectIsValid(rect)");
    float w = m.x1 - m.x0, h = m.y1 - m.y0;
    if (node->flags & NODE_DIMS_MAX) {
        w = Min(w, node->dims.x);
        h = Min(h, node->dims.y);
    }
    uint32_t flags = node->m_marginFlags;
    // A node centred on both axes loses its consume flags and so takes no room from its siblings.
    // Others keep the flag along the container's axis alone.
    if ((flags & ~(CONSUME_H | CONSUME_V)) == CENTER)
        flags = CENTER;
    else
        flags &= ~OtherAxis(axis);

    const float ml = node->margins[0], mb = node->margins[1], mr = node->margins[2], mt = node->margins[3];
    const bool active = IsActive(*index);
    // Kept so that an axis the node does not consume can be given back in full to the next
    // sibling.
    const FrameRectF entry = m;
    // A node at an edge has just its near margin taken off here; the far one follows once its
    // strip is cut. A filling or centred axis loses both margins now.
    if (active) {
        if (flags & LEFT)
            FrameMarginsInset(ml, FRAME_MARGINS_LEFT, &m);
        if (flags & RIGHT)
            FrameMarginsInset(mr, FRAME_MARGINS_RIGHT, &m);
        if ((flags & (FILL_H | CENTER)) && !(flags & (LEFT | RIGHT))) {
            FrameMarginsInset(ml, FRAME_MARGINS_LEFT, &m);
            FrameMarginsInset(mr, FRAME_MARGINS_RIGHT, &m);
        }
        if (flags & BOTTOM)
            FrameMarginsInset(mb, FRAME_MARGINS_BOTTOM, &m);
        if (flags & TOP)
            FrameMarginsInset(mt, FRAME_MARGINS_TOP, &m);
        if ((flags & (FILL_V | CENTER)) && !(flags & (BOTTOM | TOP))) {
            FrameMarginsInset(mb, FRAME_MARGINS_BOTTOM, &m);
            FrameMarginsInset(mt, FRAME_MARGINS_TOP, &m);
        }
    }

    switch (node->m_nodeType) {
    case CODE_CONTROL:
        if (active) {
            FrameMarginsParams params = {};
            // Zero and the no-limit value set no constraint, which leaves the width to the
            // control's measure and placement.
            if (node->dims.x != 0 && node->dims.x < NO_LIMIT) {
                // A fixed width on a control that fills turns into a maximum in the last branch.
                // There the margins come off: 100 with margins of 5 and 5 becomes 90, while a
                // plain fixed width stays 100. Heights follow the same rules.
                if ((node->flags & NODE_DIMS_FIXED) && !(flags & FILL_H)) {
                    params.inputMask |= FrameMarginsParams::INPUT_WIDTH;
                    params.width = node->dims.x;
                } else if (node->flags & NODE_DIMS_MIN) {
                    params.inputMask |= FrameMarginsParams::INPUT_WIDTH_MIN;
                    params.width = node->dims.x;
                } else {
                    params.inputMask |= FrameMarginsParams::INPUT_WIDTH_MAX;
                    params.width = Max(node->dims.x - (ml + mr), 0);
                }
            }
            if (node->dims.y != 0 && node->dims.y < NO_LIMIT) {
                if ((node->flags & NODE_DIMS_FIXED) && !(flags & FILL_V)) {
                    params.inputMask |= FrameMarginsParams::INPUT_HEIGHT;
                    params.height = node->dims.y;
                } else if (node->flags & NODE_DIMS_MIN) {
                    params.inputMask |= FrameMarginsParams::INPUT_HEIGHT_MIN;
                    params.height = node->dims.y;
                } else {
                    params.inputMask |= FrameMarginsParams::INPUT_HEIGHT_MAX;
                    params.height = Max(node->dims.y - (mb + mt), 0);
                }
            }
            PlaceControl(*index, flags, &m, &params);
        }
        break;
    case CODE_SPACER: {
        // Nothing is cut when the spacer names no edge along the container's axis.
        uint32_t edges = FilterSpacerFlags(flags) & EDGES;
        if (edges)
            FrameMarginsInset(node->size, edges, &m);
        break;
    }
    default: {
        unsigned self = *index;
        // The copy of the index leaves *index on the container for the loop below. w and h are
        // from before the margin insets because the measure takes the margins off itself; they
        // come out of the result in the next line.
        Vec2 content = MeasureNode(&self, Vec2{w, h}, AxisOf(node->m_nodeType), false);
        float cw = Max(content.x - (ml + mr), 0), ch = Max(content.y - (mb + mt), 0);
        // f is the children's own rectangle, cut down to the content on anchored and centred axes
        // and left whole on filled ones. Centring a height of 40 in 0 to 100 gives 30 to 70.
        FrameRectF f = m;
        if (flags & BOTTOM)
            f.y1 = f.y0 + ch;
        else if (flags & TOP)
            f.y0 = f.y1 - ch;
        else if ((flags & CENTER) && !(flags & FILL_V)) {
            float mid = (m.y0 + m.y1) / 2;
            f.y0 = mid - ch / 2;
            f.y1 = mid + ch / 2;
        }
        if (flags & LEFT)
            f.x1 = f.x0 + cw;
        else if (flags & RIGHT)
            f.x0 = f.x1 - cw;
        else if ((flags & CENTER) && !(flags & FILL_H)) {
            float mid = (m.x0 + m.x1) / 2;
            f.x0 = mid - cw / 2;
            f.x1 = mid + cw / 2;
        }
        ASSERT_TEXT(RectIsValid(f), "MathRectIsValid(fixedRect)");
        const uint32_t own = AxisOf(node->m_nodeType);
        unsigned i = *index + 1;
        while (i < count && m_nodes[i]) {
            const SizeNode* child = m_nodes[i];
            ASSERT_TEXT(node->m_nodeType != CODE_ROW || (child->m_marginFlags & HORIZONTAL_MASK),
                        "thisNode->m_nodeType != CODE_ROW || IS_TRUE(node->m_marginFlags & HORIZONTAL_MASK)");
            ASSERT_TEXT(node->m_nodeType != CODE_COLUMN || (child->m_marginFlags & VERTICAL_MASK),
                        "thisNode->m_nodeType != CODE_COLUMN || IS_TRUE(node->m_marginFlags & VERTICAL_MASK)");
            if (RectIsValid(f))
                ArrangeNode(&i, &f, own);
            ++i;
        }
        ASSERT_TEXT(i < count, "node == NULL");
        *index = i;
        // The container's strip is its measured content, whatever its children left of f. A
        // container that fills the axis names no edge, so it cuts no strip here.
        if (flags & CONSUME_V) {
            if (flags & (BOTTOM | TOP))
                FrameMarginsInset(ch, flags & (BOTTOM | TOP), &m);
        } else if (flags & CONSUME_H) {
            if (flags & (LEFT | RIGHT))
                FrameMarginsInset(cw, flags & (LEFT | RIGHT), &m);
        }
        break;
    }
    }

    // The far margin is now taken from the same edge as the strip. For a row at the left of
    // another row, with margins 4 and 6 and content 50, x0 goes from 0 to 4, 54 and then 60.
    if (active) {
        if (flags & CONSUME_H) {
            if (flags & LEFT)
                FrameMarginsInset(mr, FRAME_MARGINS_LEFT, &m);
            else if (flags & RIGHT)
                FrameMarginsInset(ml, FRAME_MARGINS_RIGHT, &m);
        } else if (ml != 0 || mr != 0) {
            m.x0 = entry.x0;
            m.x1 = entry.x1;
        }
        if (flags & CONSUME_V) {
            if (flags & BOTTOM)
                FrameMarginsInset(mt, FRAME_MARGINS_BOTTOM, &m);
            else if (flags & TOP)
                FrameMarginsInset(mb, FRAME_MARGINS_TOP, &m);
        } else if (mb != 0 || mt != 0) {
            m.y0 = entry.y0;
            m.y1 = entry.y1;
        }
    }
    ASSERT_TEXT(RectIsValid(m), "MathRectIsValid(localMargins)");
}

// The margins placement of a control, its measure taken from the pass's
// answers when it was asked at the same size: the extent is worked out
// here as the placement would, and handed to it as exact.
void CLayout::PlaceControl(unsigned index, uint32_t flags, FrameRectF* rect, FrameMarginsParams* params) {
    const FrameId child = ChildOf(index);
    const FrameRectF& m = *rect;
    const float mw = m.x1 - m.x0, mh = m.y1 - m.y0;
    const uint32_t mask = params->inputMask;
    // An axis that fills or has an exact size needs no measure. When both are so, the placement
    // gets the original parameters and the child is not asked.
    const bool widthFixed = (flags & FILL_H) || (mask & FrameMarginsParams::INPUT_WIDTH);
    const bool heightFixed = (flags & FILL_V) || (mask & FrameMarginsParams::INPUT_HEIGHT);
    if (!child || (widthFixed && heightFixed) || !RectIsValid(m) || index >= m_memo.Count()) {
        FrameMarginsPlace(child, flags, rect, params);
        return;
    }
    // The room has to match the one MeasureContent offered the child for the remembered answer to
    // serve; otherwise the child is measured here.
    const Vec2 available = {(mask & FrameMarginsParams::INPUT_WIDTH) ? params->width : mw,
                            (mask & FrameMarginsParams::INPUT_HEIGHT) ? params->height : mh};
    Vec2 measured;
    const MeasureMemo& memo = m_memo[index];
    if (memo.pass == m_pass && memo.available.x == available.x && memo.available.y == available.y) {
        measured = memo.size;
    } else {
        measured = FrameMeasure(child, available);
        // Measuring can run the child's own code, so the frame is checked again. If it is gone,
        // nothing is placed and the rectangle stays as it was.
        if (!FrameIsValid(child))
            return;
    }
    FrameMarginsParams exact = {};
    exact.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
    exact.width = FrameMarginsExtent(flags & FILL_H, mask, mw, params->width, measured.x);
    // The height bits of the mask lie three places above the width bits; the shift lets one
    // function work out both extents.
    exact.height = FrameMarginsExtent(flags & FILL_V, mask >> 3, mh, params->height, measured.y);
    FrameMarginsPlace(child, flags, rect, &exact);
}

void CLayout::Arrange(FrameRectF* rect) {
    if (!ALWAYS_TEXT(rect, "rect") || !m_nodes.Count())
        return;
    if (!ALWAYS(m_frameId))
        return;
    // Right after a Measure, with nothing changed, its answers still hold.
    if (!m_measureOpen || m_measuredSerial != FrameGetLayoutSerial())
        NextPass();
    // One Measure serves one Arrange: a second Arrange starts a pass of its own.
    m_measureOpen = false;
    unsigned index = 0;
    // The root is treated as a child of a column, as in Measure, and the caller's rectangle comes
    // back as the room it left.
    ArrangeNode(&index, rect, CONSUME_V);
    EndChecks(index);
}

}  // namespace Ui
