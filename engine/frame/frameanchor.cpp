// Anchor rules: a frame arranges children into the nine cells of its client
// area or next to siblings placed by earlier rules.  The rules run after every
// layout of the frame, and measure it when neither its procedure nor its form
// gives a size.
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"

namespace {

float s_lineHeight = -1;  // a fixed gap (tests); below 0 the gap is text style 0's line height

float LineHeight() { return s_lineHeight >= 0 ? s_lineHeight : FrameGetStyleLineHeight(0); }

// BESIDE bits act along x, so the sibling's size then governs the item's height. STACKED bits act
// along y, so it governs the width.
enum : uint32_t {
    BESIDE = FRAME_ANCHOR_RULE_RIGHT_OF | FRAME_ANCHOR_RULE_LEFT_OF,
    STACKED = FRAME_ANCHOR_RULE_ABOVE | FRAME_ANCHOR_RULE_BELOW,
    SIDES = BESIDE | STACKED,
};

float Min(float a, float b) { return a < b ? a : b; }
float Max(float a, float b) { return a > b ? a : b; }

// Rows 0 bottom, 1 middle, 2 top; columns 0 centre, 1 left, 2 right.
unsigned CellOf(uint32_t flags) {
    // BOTTOM wins over TOP and LEFT over RIGHT; with neither bit of a pair the item is in the
    // middle of that axis. TOP with RIGHT gives 2 * 3 + 2 = 8, and flags of 0 give cell 3, the
    // middle of the area.
    unsigned row = (flags & FRAME_ANCHOR_RULE_BOTTOM) ? 0 : (flags & FRAME_ANCHOR_RULE_TOP) ? 2 : 1;
    unsigned col = (flags & FRAME_ANCHOR_RULE_LEFT) ? 1 : (flags & FRAME_ANCHOR_RULE_RIGHT) ? 2 : 0;
    return row * 3 + col;
}

// The rule bits of one axis: beyond and before the sibling, aligned with its
// near and far edge (and cell column or row).
struct Axis {
    uint32_t beyond, before, alignNear, alignFar;
};
constexpr Axis kAxisX = {FRAME_ANCHOR_RULE_RIGHT_OF, FRAME_ANCHOR_RULE_LEFT_OF, FRAME_ANCHOR_RULE_LEFT,
                         FRAME_ANCHOR_RULE_RIGHT};
constexpr Axis kAxisY = {FRAME_ANCHOR_RULE_ABOVE, FRAME_ANCHOR_RULE_BELOW, FRAME_ANCHOR_RULE_BOTTOM,
                         FRAME_ANCHOR_RULE_TOP};

// The space available on one axis next to the sibling's edges s0..s1.
float AvailAxis(uint32_t f, const Axis& a, float extent, float s0, float s1, float off, float g) {
    // The first matching bit decides, in the same order as in PosAxis, so the space offered
    // belongs to the place the item will get. With extent 100, a sibling at 20..40, a gap of 5 and
    // no offset, beyond leaves 55 and before leaves 15.
    if (f & a.beyond)
        return extent - s1 - off - g;
    if (f & a.before)
        return off + s0 - g;
    if (f & a.alignNear)
        return extent - s0 - off;
    if (f & FRAME_ANCHOR_RULE_CENTER) {
        // A centred item grows equally both ways, so the nearer border limits it: a sibling at
        // 20..40 in an extent of 100 has its centre at 30, which allows 2 * min(30, 70) = 60.
        float c = (s0 + s1) / 2;
        return 2 * Min(off + c, extent - c - off);
    }
    if (f & a.alignFar)
        return off + s1;
    return extent;
}

// A position in the cell the flags name.
float ByCell(uint32_t flags, const Axis& a, float extent, float size) {
    if (flags & a.alignNear)
        return 0;
    return (flags & a.alignFar) ? extent - size : (extent - size) / 2;
}

// A position next to the sibling, or in the recorded cell.
float PosAxis(uint32_t f, uint32_t recorded, const Axis& a, float extent, float s0, float s1, float size, float g) {
    if (f & a.beyond)
        return s1 + g;
    if (f & a.before)
        return s0 - size - g;
    if (f & a.alignNear)
        return s0;
    if (f & FRAME_ANCHOR_RULE_CENTER)
        return (s0 + s1) / 2 - size / 2;
    if (f & a.alignFar)
        return s1 - size;
    // No bit of this axis is set, as on the y axis of a plain RIGHT_OF rule: the item then keeps
    // to the row or column of the recorded cell.
    return ByCell(recorded, a, extent, size);
}

// One run of a frame's rules.
struct AnchorState {
    AnchorState(Vec2 size, bool measuring) : W(size.x), H(size.y), measure(measuring), flags(64), keys(64), rects(16) {
        // Cells start as empty rectangles on their anchor points: x is 0 for the left column, W /
        // 2 for the centre and W for the right. Run grows them by min and max, so a side cell's
        // extent includes any distance from its border.
        for (unsigned c = 0; c < 9; ++c) {
            unsigned row = c / 3, col = c % 3;
            float x = col == 0 ? W / 2 : (col == 1 ? 0 : W);
            float y = row == 0 ? 0 : (row == 1 ? H / 2 : H);
            cells[c] = FrameRectF{x, y, x, y};
        }
    }

    float W, H;
    bool measure;
    FrameRectF cells[9];
    TArray<uint32_t> flags;  // recorded flags of the items placed so far
    TArray<int32_t> keys;
    // Run appends to flags, keys and rects together; one index must name the same item in all
    // three.
    TArray<FrameRectF> rects;

    // Extent on one axis is enough, so a cell whose items have height but no width still counts
    // and still gets a gap in the measure.
    bool CellCounts(unsigned c) const { return cells[c].x1 > cells[c].x0 || cells[c].y1 > cells[c].y0; }
    // Widths of side cells are their extent; the centre column is symmetric about W/2.
    float CellWidth(unsigned c) const {
        if (!CellCounts(c))
            return 0;
        // With W 100 and the cell at 30..60, the item reaches 20 to the left of the middle and 10
        // to the right, so the cell needs 2 * 20 = 40.
        if (c % 3 == 0)
            return 2 * Max(cells[c].x1 - W / 2, W / 2 - cells[c].x0);
        return cells[c].x1 - cells[c].x0;
    }
    float CellHeight(unsigned c) const {
        if (!CellCounts(c))
            return 0;
        if (c / 3 == 1)
            return 2 * Max(cells[c].y1 - H / 2, H / 2 - cells[c].y0);
        return cells[c].y1 - cells[c].y0;
    }
    // The index of the item placed against, or -1.
    int FindSibling(int32_t siblingKey, int before) const {
        // The item recorded last, which need not come from the rule just before, since a skipped
        // rule records nothing. For the first item this gives -1.
        if (siblingKey == FRAME_ANCHOR_PREVIOUS)
            return before - 1;
        // Searching backwards finds the latest item when a key was placed more than once.
        for (int i = before; i-- > 0;) {
            if (keys[(unsigned)i] == siblingKey)
                return i;
        }
        return -1;
    }
};

}  // namespace

// One rule, fixed once built and owned by the frame's anchor part. Run handles its item in rule
// order, because a sibling is found only among items already recorded; Extent is for the measure
// and needs the cells of the finished run.
class FrameAnchorRule {
public:
    FrameAnchorRule(int32_t key, uint32_t flags, int32_t sibling, Vec2 first, Vec2 second)
        : m_key(key), m_flags(flags), m_sibling(sibling), m_first(first), m_second(second) {}
    virtual ~FrameAnchorRule() {}

    bool HasKey(int32_t key) const { return m_key == key; }
    // Places (or in measure mode only records) the rule's item; returns the
    // item's index, -1 when the rule was skipped.  *frameGone when the frame
    // itself was destroyed by a message.
    int Run(Frame* frame, AnchorState& st, bool* frameGone) const;
    void Extent(const AnchorState& st, int item, Vec2* result) const;

private:
    int32_t  m_key;
    uint32_t m_flags;
    int32_t  m_sibling;
    // The item's size, unless MAX, MIN or OFFSET is set: then it is the offset, the minimum, or
    // the maximum when MIN is absent.
    Vec2     m_first;
    // Read only when MAX and MIN are both set, as the maximum.
    Vec2     m_second;
};

FrameAnchorPart::~FrameAnchorPart() {
    for (unsigned i = rules.Count(); i-- > 0;)
        delete rules[i];
}

static Frame* ChildByCode(Frame* frame, int32_t code) {
    for (FrameRel* c = frame->relation.childList.Head(); c; c = frame->relation.childList.Next(c)) {
        if (c->frame && c->code == code)
            return c->frame;
    }
    return nullptr;
}

int FrameAnchorRule::Run(Frame* frame, AnchorState& st, bool* frameGone) const {
    const uint32_t f = m_flags;
    const float W = st.W, H = st.H;
    FrameId frameId = frame->msg.id;
    Frame* child = ChildByCode(frame, m_key);
    bool topLevel = child && (child->style & FRAME_STYLE_TOP_LEVEL);
    // A top-level child adds nothing to the frame's measure. Since no item is recorded, item
    // indices can fall behind rule indices from here on.
    if (st.measure && topLevel)
        return -1;

    Vec2 off = (f & FRAME_ANCHOR_RULE_OFFSET) ? m_first : Vec2{0, 0};
    float g = (f & FRAME_ANCHOR_RULE_GAP) ? LineHeight() : 0;

    // The sibling; one whose index fails the bound check counts as missing.
    int sib = st.FindSibling(m_sibling, (int)st.keys.Count());
    if (sib >= 0 && !((unsigned)sib < st.flags.Count() && (unsigned)sib < st.rects.Count()))
        sib = -1;
    FrameRectF s = sib >= 0 ? st.rects[(unsigned)sib] : FrameRectF{0, 0, 0, 0};
    uint32_t sibFlags = sib >= 0 ? st.flags[(unsigned)sib] : 0;
    Vec2 sibSize = FrameRectSize(s);
    // WIDEN moves the sibling's facing edge out to the edge of its whole column or row, so the
    // item clears the other cells there. If the sibling ends at 30 but its left column reaches 50,
    // a RIGHT_OF item starts from 50. sibSize was taken earlier and keeps the sibling's own size.
    if ((f & FRAME_ANCHOR_RULE_WIDEN) && sib >= 0) {
        unsigned col = CellOf(sibFlags) % 3, row = CellOf(sibFlags) / 3;
        float bx0 = 0, bx1 = W, by0 = 0, by1 = H;
        if (col == 1) {
            bx1 = Max(Max(st.cells[1].x1, st.cells[4].x1), st.cells[7].x1);
        } else if (col == 2) {
            bx0 = Min(Min(st.cells[2].x0, st.cells[5].x0), st.cells[8].x0);
        } else {
            bx0 = Min(Min(st.cells[0].x0, st.cells[3].x0), st.cells[6].x0);
            bx1 = Max(Max(st.cells[0].x1, st.cells[3].x1), st.cells[6].x1);
        }
        if (row == 0) {
            by1 = Max(Max(st.cells[0].y1, st.cells[1].y1), st.cells[2].y1);
        } else if (row == 2) {
            by0 = Min(Min(st.cells[6].y0, st.cells[7].y0), st.cells[8].y0);
        } else {
            by0 = Min(Min(st.cells[3].y0, st.cells[4].y0), st.cells[5].y0);
            by1 = Max(Max(st.cells[3].y1, st.cells[4].y1), st.cells[5].y1);
        }
        if (f & FRAME_ANCHOR_RULE_RIGHT_OF)
            s.x1 = bx1;
        if (f & FRAME_ANCHOR_RULE_LEFT_OF)
            s.x0 = bx0;
        if (f & FRAME_ANCHOR_RULE_ABOVE)
            s.y1 = by1;
        if (f & FRAME_ANCHOR_RULE_BELOW)
            s.y0 = by0;
    }

    float w = 0, h = 0;
    // A missing or skipped invisible child keeps zero size but is still recorded below, so later
    // rules can stand against it.
    bool takesSpace = child && !((f & FRAME_ANCHOR_RULE_SKIP_INVISIBLE) && (child->state & FRAME_STATE_INVISIBLE));
    if (takesSpace) {
        const uint32_t pairs = FRAME_ANCHOR_RULE_MAX | FRAME_ANCHOR_RULE_MIN | FRAME_ANCHOR_RULE_OFFSET;
        if (!(f & pairs)) {
            w = m_first.x;
            h = m_first.y;
        }
        float aw, ah;
        if (topLevel) {
            aw = ah = 1;
        } else if (f & FRAME_ANCHOR_RULE_CELL) {
            aw = W;
            ah = H;
        } else {
            aw = AvailAxis(f, kAxisX, W, s.x0, s.x1, off.x, g);
            ah = AvailAxis(f, kAxisY, H, s.y0, s.y1, off.y, g);
        }
        aw = Min(aw, W);
        ah = Min(ah, H);

        // Filling is left out of the measure; otherwise the child would claim the space on offer
        // instead of the size it needs.
        if (!st.measure) {
            if (f & FRAME_ANCHOR_RULE_FILL_W)
                w = aw;
            if (f & FRAME_ANCHOR_RULE_FILL_H)
                h = ah;
        }
        if (f & FRAME_ANCHOR_RULE_MAX) {
            Vec2 mx = (f & FRAME_ANCHOR_RULE_MIN) ? m_second : m_first;
            // A zero component sets no maximum on that axis.
            if (mx.x > 0)
                aw = Min(aw, mx.x);
            if (mx.y > 0)
                ah = Min(ah, mx.y);
        }
        if (f & FRAME_ANCHOR_RULE_SIBLING_MAX) {
            if (f & BESIDE)
                ah = Min(ah, sibSize.y);
            if (f & STACKED)
                aw = Min(aw, sibSize.x);
        }
        // Minimums come after maximums and so win: a maximum of 50 with a minimum of 80 offers 80.
        if (f & FRAME_ANCHOR_RULE_MIN) {
            aw = Max(aw, m_first.x);
            ah = Max(ah, m_first.y);
        }
        if (f & FRAME_ANCHOR_RULE_SIBLING_MIN) {
            if (f & BESIDE)
                ah = Max(ah, sibSize.y);
            if (f & STACKED)
                aw = Max(aw, sibSize.x);
        }
        if (f & FRAME_ANCHOR_RULE_SIBLING_SIZE) {
            if (f & BESIDE)
                h = sibSize.y;
            if (f & STACKED)
                w = sibSize.x;
        }

        // Zero means not yet known. A known axis is passed on as the limit and kept: with w 120, h
        // 0 and ah 300 the child is asked with (120, 300) and only its height is used.
        if (w == 0 || h == 0) {
            FrameId childId = child->msg.id;
            Vec2 m = FrameObjMeasure(child, Vec2{w ? w : aw, h ? h : ah});
            // Measuring can destroy the frame, and its rules with it, this one included. The id is
            // looked up before either is touched again.
            if (FrameLookup(frameId) != frame) {
                *frameGone = true;
                return -1;
            }
            w = w ? w : m.x;
            h = h ? h : m.y;
            // Its later size changes re-run this frame's layout.
            if (FrameLookup(childId) == child)
                child->style |= FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
            else
                child = nullptr;
        }
        // The child may answer with less than it was offered, so the minimums are applied again to
        // the result.
        if (f & FRAME_ANCHOR_RULE_MIN) {
            w = Max(w, m_first.x);
            h = Max(h, m_first.y);
        }
        if (f & FRAME_ANCHOR_RULE_SIBLING_MIN) {
            if (f & BESIDE)
                h = Max(h, sibSize.y);
            if (f & STACKED)
                w = Max(w, sibSize.x);
        }
        if (st.measure && (f & FRAME_ANCHOR_RULE_NO_MEASURE_W))
            w = 0;
        if (st.measure && (f & FRAME_ANCHOR_RULE_NO_MEASURE_H))
            h = 0;
        // Space next to a sibling near or past the border can be negative, and a filled size with
        // it.
        w = Max(w, 0);
        h = Max(h, 0);
    }

    // An item beside a sibling joins the sibling's cell, so a chain of items grows one cell.
    // Without a sibling the flags are 0, the middle cell.
    uint32_t recorded = (f & FRAME_ANCHOR_RULE_CELL) ? f : sibFlags;

    float x, y;
    if (f & FRAME_ANCHOR_RULE_CELL) {
        x = ByCell(f, kAxisX, W, w);
        y = ByCell(f, kAxisY, H, h);
    } else {
        x = PosAxis(f, recorded, kAxisX, W, s.x0, s.x1, w, g);
        y = PosAxis(f, recorded, kAxisY, H, s.y0, s.y1, h, g);
    }
    x += off.x;
    y += off.y;
    if (child && !(child->style & FRAME_STYLE_POPUP)) {
        // The lower bound is applied last, so an item too large for the area starts at 0: with W
        // 100 and w 120, x becomes 0 and not -20. Popups may reach outside.
        x = Max(Min(x, W - w), 0);
        y = Max(Min(y, H - h), 0);
    }

    FrameRectF item = {x, y, x + w, y + h};
    FrameRectF& cell = st.cells[CellOf(recorded)];
    cell.x0 = Min(cell.x0, item.x0);
    cell.y0 = Min(cell.y0, item.y0);
    cell.x1 = Max(cell.x1, item.x1);
    cell.y1 = Max(cell.y1, item.y1);
    unsigned index = st.keys.Add(m_key);
    st.flags.Add(recorded);
    st.rects.Add(item);

    // The child is null here if it was destroyed while being measured; its item stays recorded all
    // the same.
    if (!st.measure && child) {
        FrameId childId = child->msg.id;
        FrameSetPos(childId, Vec2{x, y});
        FrameSetSize(childId, Vec2{w, h});
    }
    return (int)index;
}

void FrameAnchorRule::Extent(const AnchorState& st, int item, Vec2* result) const {
    // Only a rule that names both a cell and a side matters here: its item stands in its own cell,
    // yet must fit next to the sibling's.
    if (!(m_flags & FRAME_ANCHOR_RULE_CELL) || !(m_flags & SIDES) || item < 0)
        return;
    // The item's own index is the bound, so the search sees the same earlier items as it did in
    // Run.
    int sib = st.FindSibling(m_sibling, item);
    if (sib < 0 || (unsigned)sib >= st.flags.Count())
        return;
    unsigned own = CellOf(st.flags[(unsigned)item]), other = CellOf(st.flags[(unsigned)sib]);
    float gap = LineHeight();
    // A centre cell stays in the middle, so the room at its side is needed twice: centre 40, side
    // 30 and gap 5 give 40 + 2 * 35 = 110. Two side cells need only 40 + 30 + 5 = 75.
    auto need = [gap](bool ownCentre, bool otherCentre, float a, float b) {
        if (ownCentre)
            return a + 2 * (b + gap);
        if (otherCentre)
            return b + 2 * (a + gap);
        return a + b + gap;
    };
    if (m_flags & BESIDE)
        result->x = Max(result->x, need(own % 3 == 0, other % 3 == 0, st.CellWidth(own), st.CellWidth(other)));
    if (m_flags & STACKED)
        result->y = Max(result->y, need(own / 3 == 1, other / 3 == 1, st.CellHeight(own), st.CellHeight(other)));
}

// ---- running the rules ------------------------------------------------------

// Runs every rule; false when the frame was destroyed meanwhile.
static bool RunRules(Frame* frame, AnchorState& st, TArray<int>* items) {
    // Rules live as long as their frame; a message may destroy the frame.
    for (unsigned i = 0; i < frame->anchor.rules.Count(); ++i) {
        bool gone = false;
        int item = frame->anchor.rules[i]->Run(frame, st, &gone);
        if (gone)
            return false;
        // Skipped rules add their -1 too, which keeps this list parallel to the rules.
        if (items)
            items->Add(item);
    }
    return true;
}

void FrameAnchorPlace(Frame* frame, Vec2 clientSize) {
    if (frame->anchor.rules.IsEmpty())
        return;
    AnchorState st(clientSize, false);
    RunRules(frame, st, nullptr);
}

Vec2 FrameAnchorMeasure(Frame* frame, Vec2 available) {
    if (frame->anchor.rules.IsEmpty())
        return Vec2{0, 0};
    AnchorState st(available, true);
    TArray<int> items;
    // The frame is gone, so it must not be read below.
    if (!RunRules(frame, st, &items))
        return Vec2{0, 0};

    // Each line of cells: side, centre, side.
    auto line = [&](unsigned side1, unsigned centre, unsigned side2, bool horizontal) {
        unsigned counted = 0;
        float sizes[3];
        unsigned cells[3] = {side1, centre, side2};
        for (unsigned i = 0; i < 3; ++i) {
            sizes[i] = horizontal ? st.CellWidth(cells[i]) : st.CellHeight(cells[i]);
            counted += st.CellCounts(cells[i]) ? 1 : 0;
        }
        // Returning here also keeps counted - 1 from wrapping below zero.
        if (!counted)
            return 0.0f;
        // An occupied centre needs the larger side on both sides of it: sides 30 and 10 with a
        // centre of 40 need 40 + 2 * 30 = 100, plus two gaps.
        float need = st.CellCounts(centre) ? sizes[1] + 2 * Max(sizes[0], sizes[2]) : sizes[0] + sizes[2];
        return need + LineHeight() * (float)(counted - 1);
    };
    Vec2 result = {0, 0};
    // The widest row sets the width and the tallest column the height; in a column, the bottom and
    // top cells are the sides.
    for (unsigned row = 0; row < 3; ++row)
        result.x = Max(result.x, line(row * 3 + 1, row * 3, row * 3 + 2, true));
    for (unsigned col : {1u, 0u, 2u})
        result.y = Max(result.y, line(col, col + 3, col + 6, false));
    // Extent can only raise the result, and does nothing for rules whose item is -1.
    for (unsigned i = 0; i < frame->anchor.rules.Count() && i < items.Count(); ++i)
        frame->anchor.rules[i]->Extent(st, items[i], &result);
    return result;
}

void FrameAnchorAdd(Frame* frame, int32_t childKey, uint32_t flags, int32_t siblingKey, Vec2 first, Vec2 second) {
    if (frame->anchor.rules.IsEmpty())
        flags |= FRAME_ANCHOR_RULE_CELL;  // the first rule has nothing to stand beside
    frame->anchor.rules.Add(new FrameAnchorRule(childKey, flags, siblingKey, first, second));
    // The id is kept because invalidating the size may destroy the frame; layout is queued only if
    // it still exists.
    FrameId id = frame->msg.id;
    FrameObjInvalidateSize(frame);
    if (FrameLookup(id) == frame)
        FrameLayoutQueue(frame);
}

void FrameAddAnchor(FrameId frameId, int32_t childKey, uint32_t flags, int32_t siblingKey) {
    // Zero pairs set no size, so the child is measured unless other bits size it.
    FrameAddAnchorSized(frameId, childKey, flags, siblingKey, Vec2{0, 0}, Vec2{0, 0});
}

void FrameAddAnchorSized(FrameId frameId, int32_t childKey, uint32_t flags, int32_t siblingKey, Vec2 first,
                         Vec2 second) {
    if (Frame* frame = FrameGetObject(frameId))
        FrameAnchorAdd(frame, childKey, flags, siblingKey, first, second);
}

// Any negative height returns to the text style's line height, while 0 is a real setting that
// means no gap.
void FrameAnchorSetLineHeight(float height) { s_lineHeight = height >= 0 ? height : -1; }
