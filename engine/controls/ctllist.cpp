// The multi-column list.
//
// Items keep their measurement and their models until something that shows
// in them changes; a paint only re-adds and re-places the models of the
// rows in view and builds those of rows that come into view.  Decodes are
// found by key in a sorted index of the pending items, so a decode for an
// item removed or given a new text meanwhile finds nothing.
//
// Every notification may destroy the list (its parent reacts at once), so
// each step after one re-checks the frame.
#include "engine/controls/ctllist.h"

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlint.h"
#include "engine/controls/ctlscroll.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include <float.h>
#include <math.h>

namespace {

// Implements a list whose rows hold one item per column and whose state hangs off the frame's
// param slot, with every message entering through CtlListProc. Data messages change items and
// invalidate what was measured or drawn. Layout then settles the column width, the page size and
// the scroll bar, and Paint chooses the rows that fit, builds missing models and records item
// origins. Hit tests, hover and click notifications read those origins, so they work only after a
// paint. Measuring and drawing go through ListOps and may run parent code, so a ListInstance
// pointer is looked up again, or its dead mark checked, after such calls.
constexpr uint32_t NONE = CTL_LIST_NONE;
constexpr unsigned LAYER_HIGHLIGHT = 4;
constexpr unsigned LAYER_ITEMS = FRAME_LAYER_TEXT;
constexpr uint32_t ELEMENT_HIGHLIGHT = 1;
constexpr int32_t SCROLL_CHILD = 0;
constexpr uint32_t STATE_MODELS = 0x1;
constexpr uint32_t STATE_MEASURED = 0x2;
// Tolerance for summed float row heights when counting the rows of a page, so rows that fill the
// height exactly are not rejected over rounding. Paint allows the larger PAINT_SLACK instead.
constexpr float FIT_SLACK = 0.00001f;
constexpr float PAINT_SLACK = 0.25f;

uint32_t s_textKey = 0;  // shared by all lists

// Zero is skipped when the counter wraps because a new Item starts with textKey 0. With 0 never
// handed out, an item that has not yet asked for a decode cannot match an entry in the pending
// index.
uint32_t NextKey() {
    if (++s_textKey == 0)
        ++s_textKey;
    return s_textKey;
}

// One field of a row. It caches two separate results, marked in state: the measured size and the
// built models. Models are built relative to the field's own corner, so a scroll changes only
// origin and both caches survive it.
struct Item {
    // Set by Paint, rounded to whole pixels. HitTest, the highlight rectangle and the offsets in
    // mouse notifications rely on it, so for a row not painted since it moved the value is out of
    // date.
    Vec2             origin = {0, 0};
    Vec2             size = {0, 0};
    // Height of the tallest item in the row, the same in each item of it. MeasureRow writes it,
    // and HitTest and the highlight use it rather than size.y so that a short field still covers
    // the full row.
    float            rowHeight = 0;
    uint32_t         state = 0;
    TArray<HGrModel> models{64};
    uint32_t         flags = 0;
    uint32_t         value = 0;
    uint32_t         color1 = 0;
    uint32_t         color2 = 0;
    uint32_t         fieldMask = 0;
    uint32_t         textKey = 0;
    TArray<wchar_t>  text{128};  // coded string and zero, then the decoded text and zero
    // Index in text where the decoded string starts, or NONE while the decode is outstanding. A
    // coded string of 2 characters plus its zero fills entries 0 to 2, so the answer is appended
    // at 3 and offsetResolved becomes 3.
    uint32_t         offsetResolved = NONE;
    TArray<uint8_t>  data{16};
    TArray<uint32_t> images{16};

    bool HasText() const { return text.Count() != 0; }
    bool Pending() const { return HasText() && offsetResolved == NONE; }
    const wchar_t* Decoded() const { return HasText() && offsetResolved != NONE ? text.Ptr() + offsetResolved : L""; }
};

struct Row {
    TArray<Item*> items{16};
    float         height = 0;  // valid while every item is measured
};

// Index entry that leads from a decode key to its item. It does not own the item, so an item has
// to leave the index through ForgetKey before it is deleted; otherwise a late answer would write
// to freed memory.
struct PendingKey {
    uint32_t key;
    Item*    item;
};

struct ListInstance;

// Draw and measure: the list's own, or the parent's with the owner-draw style.
struct ListOps {
    virtual ~ListOps() = default;
    // false: the models were built but not added to the content layer.
    virtual bool DrawField(ListInstance* list, uint32_t row, uint32_t column, Item* item, float width, float height) = 0;
    virtual Vec2 MeasureField(ListInstance* list, uint32_t row, uint32_t column, Item* item, float width, float height) = 0;
};

struct ListInstance {
    ListOps*        ops = nullptr;
    // Starts at a size that a layout of zero or more cannot equal, so the first layout takes the
    // path that forgets all measurements.
    Vec2            lastSize = {-1, -1};
    float           contentWidth = 0, contentHeight = 0;
    HFrameImageList imageList = nullptr;
    uint32_t        pageRows = 0;  // 0 until first computed, so the bar hears of it
    // Number of item rows scrolled past, not counting the header. The first item row on view is
    // therefore header + top: with a header and top 4 it is row 5.
    uint32_t        top = 0;
    TArray<Row*>    m_rowArray{16};
    // Width reserved for the scroll bar plus a quarter of a line, or 0 while the bar is hidden. It
    // is subtracted from the content width, and ColumnX adds it when the bar stands on the left.
    float           scrollWidth = 0;
    uint32_t        m_selection = NONE;
    uint32_t        hoverRow = NONE, hoverColumn = NONE;
    // Rows placed by the last paint, the header included. Zero means that the origins cannot be
    // relied on, and HitTest then finds nothing.
    uint32_t        visibleRows = 0;
    // Column widths as fractions of contentWidth. Create clamps them so that together they do not
    // exceed the whole.
    TArray<float>   m_widths{64};
    FrameId         m_frame = 0;
    uint32_t        header = 0;  // 1 with the header style
    bool            originBottom = false;
    TArray<PendingKey> pending{64};
    // Rows that may hold models: [modelsFirst, modelsEnd), or all of them
    // after rows were inserted, removed or moved.
    uint32_t        modelsFirst = 0, modelsEnd = 0;
    bool            modelsScattered = false;
    // Messages being handled; a destruction meanwhile only marks the list
    // dead, and the last of them frees it, so loops that notify the parent
    // can look at `dead` instead of at freed memory.
    uint32_t        busy = 0;
    bool            dead = false;
    CtlListMetrics  metrics = {};

    uint32_t Rows() const { return m_rowArray.Count(); }
    bool     IsItem(uint32_t row) const { return row < Rows(); }
    Item*    At(uint32_t row, uint32_t column) const {
        const Row* r = row < Rows() ? m_rowArray[row] : nullptr;
        return r && column < r->items.Count() ? r->items[column] : nullptr;
    }
    uint32_t Columns() const { return m_widths.Count(); }
};

// Checks the frame before it reads the param slot, and returns null once the destroy handler has
// cleared that slot. Call it again after anything that can run parent code, and use the new result
// in place of the old pointer.
ListInstance* Lookup(FrameId id, const FrameMsgHdr* hdr) {
    return FrameIsValid(id) && hdr->param ? (ListInstance*)*hdr->param : nullptr;
}

// Sends the metrics request to the list's own frame. ControlMessage leaves the reply untouched, so
// a metric that no class above fills in stays 0. The send can run other code, which is why callers
// do their Lookup after it.
CtlListMetrics QueryMetrics(FrameId id) {
    CtlListMetrics m = {};
    FrameSendMsg(id, CTL_LIST_MSG_METRICS, nullptr, &m);
    return m;
}

FrameId Bar(const ListInstance* l) { return FrameGetChild(l->m_frame, SCROLL_CHILD); }

Vec2 ToParent(FrameId id, float x, float y) { return FrameMapPoint(id, Vec2{x, y}, FrameGetParent(id)); }

// The flags of the item in column 0 decide for the whole row. At returns null for NONE or a row
// past the end, so such indexes count as not selectable and callers need no range check.
bool Selectable(const ListInstance* l, uint32_t row) {
    const Item* first = l->At(row, 0);
    return first && !(first->flags & CTL_LIST_ITEM_NOT_SELECTABLE) && !(l->header && row == CTL_LIST_INDEX_HEADER);
}

// ---- text keys -------------------------------------------------------------

void ForgetKey(ListInstance* l, Item* item) {
    if (!item->Pending())
        return;
    unsigned at = 0;
    if (PendingKey* p = l->pending.SortedFind(item->textKey, &at))
        l->pending.RemoveAt((unsigned)(p - l->pending.Ptr()));
    FrameCancelTextDecode(l->m_frame, item->textKey);
}

// Cuts the text back to its coded string and asks for a decode under a new key.
void RequestDecode(ListInstance* l, Item* item) {
    ForgetKey(l, item);
    if (!item->HasText())
        return;
    // For an item that was already decoded, drops the old answer and keeps the coded string with
    // its zero. With offsetResolved 3 the text goes back to 3 entries, and the next answer is
    // appended at the same place.
    if (item->offsetResolved != NONE)
        item->text.SetCount(item->offsetResolved);
    item->offsetResolved = NONE;
    item->textKey = NextKey();
    // The entry goes in before the decode is requested, so an answer given during the call finds
    // its item. Inserting at the position SortedFind reports keeps the index sorted, even after
    // the key counter has wrapped.
    unsigned at = 0;
    if (!l->pending.SortedFind(item->textKey, &at))
        l->pending.Insert(at, PendingKey{item->textKey, item});
    // From a copy: the answer may come before the call returns.
    TArray<wchar_t> copy(item->text);
    FrameDecodeText(l->m_frame, copy.Ptr(), item->textKey);
}

// ---- measurement and models --------------------------------------------------

void DropModels(Item* item) {
    CtlModelsRelease(&item->models);
    item->state &= ~STATE_MODELS;
}

void Forget(Item* item) {
    DropModels(item);
    item->state &= ~STATE_MEASURED;
}

// Makes the next MeasureRow measure the row again and the next paint rebuild its models. An index
// that is not a row, NONE included, is ignored.
void ForgetRow(ListInstance* l, uint32_t row) {
    if (!l->IsItem(row))
        return;
    for (Item* item : l->m_rowArray[row]->items)
        Forget(item);
}

void DropRowModels(ListInstance* l, uint32_t row) {
    if (!l->IsItem(row))
        return;
    for (Item* item : l->m_rowArray[row]->items)
        DropModels(item);
}

// Drops the models of all rows, the header's too, so the range of rows that may hold models can be
// reset to empty. Without that reset CloseOutside would only do needless work.
void ForgetAll(ListInstance* l) {
    for (uint32_t r = 0; r < l->Rows(); ++r)
        ForgetRow(l, r);
    l->modelsFirst = l->modelsEnd = 0;
    l->modelsScattered = false;
}

// The row's height, measuring what is not measured.
float MeasureRow(ListInstance* l, uint32_t row) {
    Row* r = l->m_rowArray[row];
    bool all = true;
    for (uint32_t c = 0; c < r->items.Count(); ++c) {
        if (!(r->items[c]->state & STATE_MEASURED)) {
            all = false;
            break;
        }
    }
    if (all && r->items.Count())
        return r->height;
    float height = 0;
    for (uint32_t c = 0; c < r->items.Count(); ++c) {
        Item* item = r->items[c];
        if (!(item->state & STATE_MEASURED)) {
            // Turns the column's fraction into a width: 0.25 of a content width of 200 is 50. An
            // item past the last column gets width 0.
            const float width = c < l->Columns() ? l->m_widths[c] * l->contentWidth : 0;
            const Vec2 size = l->ops->MeasureField(l, row, c, item, width, l->contentHeight);
            // The owner may have destroyed the list or changed its rows.
            if (l->dead || row >= l->Rows() || l->m_rowArray[row] != r || c >= r->items.Count() || r->items[c] != item)
                return 0;
            item->size = size;
            item->state |= STATE_MEASURED;
        }
        if (item->size.y > height)
            height = item->size.y;
    }
    for (Item* item : r->items)
        item->rowHeight = height;
    r->height = height;
    return height;
}

void SetScrollPos(ListInstance* l) {
    const FrameId bar = Bar(l);
    if (!bar)
        return;
    // With the origin at the bottom the bar runs opposite to top. For 20 rows and a page of 5, top
    // 0 puts the bar at 15 and top 15 puts it at 0. The arithmetic is 64-bit so that a short list
    // gives a negative value to clamp instead of wrapping.
    int64_t pos = l->top;
    if (l->originBottom)
        pos = (int64_t)l->Rows() - l->pageRows - l->top;
    CtlScrollSetPos(bar, (int32_t)(pos < 0 ? 0 : pos));
}

// Rows that fit counted from the last row up, the header's height first.
void ComputePageRows(ListInstance* l) {
    const uint32_t rows = l->Rows();
    const float limit = l->contentHeight + FIT_SLACK;
    float sum = l->header && rows ? MeasureRow(l, 0) : 0;
    if (l->dead)
        return;
    uint32_t count = 0;
    const float spacing = l->metrics.rowSpacing;
    for (uint32_t r = rows; r > l->header; --r) {
        const uint32_t row = r - 1;
        // Measuring the previous row may have let the parent remove rows, so the index from the
        // original count is checked again.
        if (row >= l->Rows())
            break;
        sum += MeasureRow(l, row) + (row != l->header + l->top ? spacing : 0);
        if (l->dead)
            return;
        if (sum > limit)
            break;
        ++count;
    }
    if (count < 1)
        count = 1;
    // The bar is told only of a real change. pageRows starts at 0 and count is at least 1, so the
    // first call does reach the bar if there is one.
    if (count != l->pageRows) {
        l->pageRows = count;
        if (const FrameId bar = Bar(l))
            CtlScrollSetPage(bar, count);
    }
}

// The largest top that still fills the page. With 20 rows, a header and a page of 5 it is 20 - 5 -
// 1 = 14, which shows rows 15 to 19. When everything fits the difference is zero or negative and
// the result is 0.
uint32_t MaxTop(const ListInstance* l) {
    const int64_t max = (int64_t)l->Rows() - l->pageRows - l->header;
    return max > 0 ? (uint32_t)max : 0;
}

// Clamps to [0, MaxTop], so callers may pass an unchecked sum or difference; -1 becomes 0. Passing
// the current top again is the way to re-clamp after rows were removed or the page grew. A real
// change zeroes visibleRows, which blocks hit tests against the old origins until the next paint.
void SetTop(ListInstance* l, int64_t value) {
    const uint32_t top = value < 0 ? 0 : value > MaxTop(l) ? MaxTop(l) : (uint32_t)value;
    if (top == l->top)
        return;
    l->top = top;
    l->visibleRows = 0;
    FrameClearContent(l->m_frame);
    SetScrollPos(l);
}

void SetScrollRange(ListInstance* l) {
    const FrameId bar = Bar(l);
    if (!bar)
        return;
    // The range covers item rows only and ends at the last index: 20 rows with a header leave 19
    // items and a maximum of 18. With one item or none the maximum is 0.
    const int64_t items = (int64_t)l->Rows() - l->header;
    CtlScrollSetRange(bar, 0, items > 1 ? (int32_t)(items - 1) : 0);
    // A bottom-origin position is worked out from the row count, so a new count moves the bar even
    // when top has not changed.
    if (l->originBottom)
        SetScrollPos(l);
}

void InvalidateAll(FrameId id) {
    FrameInvalidateSize(id);
    FrameInvalidateLayout(id);
    FrameClearContent(id);
}

// ---- the list's own drawing -----------------------------------------------

struct DefaultOps : ListOps {
    // Returns true on each path because the frame calls used here put the models into the content
    // layer themselves. PaintRow then does not add them a second time.
    bool DrawField(ListInstance* l, uint32_t row, uint32_t column, Item* item, float width, float height) override {
        const FrameId id = l->m_frame;
        if (item->Pending()) {
            // A thin line stands in for the text until it arrives.
            FrameColorRect line = {id, FrameRectF{0, 1, width, 2}, 0xFF000000, 0xFFFFFFFF, LAYER_ITEMS, nullptr};
            HGrModel model = nullptr;
            line.out = &model;
            FrameAddColorRect(line);
            if (model)
                item->models.Add(model);
            return true;
        }
        const float line = FrameGetLineHeight(id);
        // Each image takes a square one line high, so with a line height of 16 two images start
        // the text at 32. The start is capped at the field width, which keeps the text rectangle
        // from turning inside out in a narrow column.
        const float indent = (float)item->images.Count() * line;
        const FrameRectF textRect = {indent < width ? indent : width, 0, width, height};
        const uint32_t flags = (item->flags & CTL_LIST_ITEM_CHAR_BREAK) ? 0x10 : 0;
        // Items with their own colours are drawn directly in color2. The others go through a
        // message to the list's own frame, chosen by selected or disabled state, which
        // ControlMessage answers with FrameAddTextBlock when it gets that far.
        if (item->fieldMask & CtlListItem::FIELD_COLORS) {
            FrameAddText(id, item->Decoded(), FRAME_TEXT_TO_END, textRect, 0, FRAME_TEXT_STYLE_DEFAULT, flags,
                         item->color2, nullptr, &item->models, LAYER_ITEMS);
        } else {
            const uint32_t msg = row == l->m_selection                         ? CTL_LIST_MSG_DRAW_TEXT_SELECTED
                                 : (item->flags & CTL_LIST_ITEM_NOT_SELECTABLE) ? CTL_LIST_MSG_DRAW_TEXT_DISABLED
                                                                                : CTL_LIST_MSG_DRAW_TEXT;
            // The text is copied: a class above may change the list under it.
            TArray<wchar_t> text(128);
            text.Assign(item->Decoded(), StrLen(item->Decoded()) + 1);
            // The models are collected in a local array because the message may remove the item.
            // They pass to the item only if it still stands at the same row and column, and are
            // released here otherwise.
            TArray<HGrModel> built(64);
            const FrameTextBlock block = {text.Ptr(), FRAME_TEXT_TO_END, textRect, 0, flags, 0, nullptr, &built};
            FrameSendMsg(id, msg, &block, nullptr);
            if (!FrameIsValid(id) || l->At(row, column) != item) {
                CtlModelsRelease(&built);
                return true;
            }
            item->models.AddRange(built.Ptr(), built.Count());
        }
        if (l->imageList) {
            for (uint32_t i = 0; i < item->images.Count(); ++i) {
                const float x0 = (float)i * line;
                // Stops at the first image that would not fit whole. With a line height of 16 and
                // a width of 40, the images at 0 and 16 are drawn and the one at 32 is not, since
                // it would end at 48.
                if (x0 + line > width)
                    break;
                HGrModel model = nullptr;
                FrameAddImage(id, FrameRectF{x0, height - line, x0 + line, height}, l->imageList, item->images[i],
                              LAYER_ITEMS, &model);
                if (model)
                    item->models.Add(model);
            }
        }
        return true;
    }

    Vec2 MeasureField(ListInstance* l, uint32_t, uint32_t, Item* item, float width, float height) override {
        // An item waiting for its text is 3 high, which leaves room for the line DrawField draws
        // from 1 to 2. The arrival of the text forgets this size, so the row is measured afresh.
        if (item->Pending())
            return Vec2{0, 3};
        const FrameId id = l->m_frame;
        const float line = FrameGetLineHeight(id);
        const float indent = (float)item->images.Count() * line;
        // Has to match the flag DrawField derives from the same item bit; otherwise the text would
        // break differently from how it was measured and the row height would be wrong.
        const uint32_t flags = (item->flags & CTL_LIST_ITEM_CHAR_BREAK) ? 0x10 : 0;
        Vec2 size = {0, 0};
        if (item->Decoded()[0]) {
            // The text gets only the width left after the images, and the images' width is added
            // back below. With a width of 100 and an indent of 32 the text is measured in 68, and
            // a text 50 wide reports 82.
            const FrameRectF rect = {0, 0, width > indent ? width - indent : 0, height};
            size = FrameMeasureText(id, item->Decoded(), FRAME_TEXT_TO_END, rect, 0, FRAME_TEXT_STYLE_DEFAULT, flags,
                                    nullptr);
        }
        size.x += indent;
        // At least one line high, so a row without text keeps its height and its images, each one
        // line high, fit in it.
        if (size.y < line)
            size.y = line;
        return size;
    }
};

// Hands drawing and measuring to the parent by notification. The parent fills the item's model
// array or the size through the pointers it is given; if it does not answer the measure, the size
// stays 0 by 0. DrawField returns false, which makes PaintRow add the models to the layer.
struct OwnerOps : ListOps {
    bool DrawField(ListInstance* l, uint32_t row, uint32_t column, Item* item, float width, float height) override {
        CtlListOwnerDraw draw = {row, column, FrameRectF{0, 0, width, height}, item->origin.x, item->origin.y,
                                 &item->models};
        FrameNotify(l->m_frame, CTL_LIST_NOTIFY_OWNER_DRAW, (uintptr_t)&draw, 0);
        return false;
    }
    Vec2 MeasureField(ListInstance* l, uint32_t row, uint32_t column, Item*, float width, float height) override {
        Vec2 size = {0, 0};
        CtlListOwnerMeasure measure = {row, column, width, height, &size};
        FrameNotify(l->m_frame, CTL_LIST_NOTIFY_OWNER_MEASURE, (uintptr_t)&measure, 0);
        return size;
    }
};

// ---- layout, paint and hit tests -----------------------------------------------

float ColumnX(const ListInstance* l, uint32_t column, bool scrollLeft) {
    float x = l->metrics.leftBorder + (scrollLeft ? l->scrollWidth : 0);
    for (uint32_t c = 0; c < column && c < l->Columns(); ++c)
        x += l->metrics.columnSpacing + l->m_widths[c] * l->contentWidth;
    return x;
}

// Works in two tries. The first uses the bar width from the previous layout, counts the page rows
// and asks the bar whether it is scrollable. Only if that changes scrollWidth are the content
// width and the page rows computed again. An unchanged layout thus keeps its measurements and
// models.
void Layout(FrameId id, const FrameMsgHdr* hdr, const FrameMsgLayout* msg) {
    const CtlListMetrics m = QueryMetrics(id);
    ListInstance* l = Lookup(id, hdr);
    if (!l)
        return;
    l->metrics = m;
    bool forgot = false;
    // Both dimensions matter, since contentHeight is passed to MeasureField along with the column
    // width.
    if (msg->width != l->lastSize.x || msg->height != l->lastSize.y) {
        ForgetAll(l);
        forgot = true;
        l->lastSize = Vec2{msg->width, msg->height};
    }
    const float full = msg->width - (m.leftBorder + m.rightBorder + m.columnSpacing * (float)l->Columns());
    l->contentHeight = msg->height - (m.bottomBorder + m.topBorder);
    // First with the bar as it stands, so a layout that keeps it keeps the measurements.
    auto setWidth = [&](float width) {
        if (l->contentWidth == width)
            return;
        l->contentWidth = width;
        if (!forgot)
            ForgetAll(l);
        forgot = true;
    };
    setWidth(full - l->scrollWidth);
    ComputePageRows(l);
    const FrameId bar = Bar(l);
    const bool show = bar && ((hdr->styles & CTL_LIST_STYLE_SCROLL_ALWAYS) || CtlScrollIsScrollable(bar));
    if (!FrameIsValid(id) || !(l = Lookup(id, hdr)))
        return;
    float scrollWidth = 0;
    if (show) {
        const float barWidth = FrameMeasure(bar, Vec2{0, msg->height}).x;
        // The bar gets its own width and the content keeps a further quarter line away from it. A
        // bar 12 wide with a line height of 16 reserves 12 + 4 = 16.
        scrollWidth = barWidth + 0.25f * FrameGetLineHeight(id);
        const bool left = (hdr->styles & CTL_LIST_STYLE_SCROLL_LEFT) != 0;
        FrameSetRect(bar, Vec2{left ? 0 : msg->width - barWidth, 0}, Vec2{barWidth, msg->height});
    }
    if (bar)
        FrameShow(bar, show ? 1 : 0);
    if (!FrameIsValid(id) || !(l = Lookup(id, hdr)))
        return;
    if (scrollWidth != l->scrollWidth) {
        l->scrollWidth = scrollWidth;
        forgot = false;  // the width changed again: forget what the first try measured
        setWidth(full - scrollWidth);
        ComputePageRows(l);
    }
    // A larger page lowers the greatest top, so the current value is clamped again. SetTop returns
    // early if nothing changed, hence the separate SetScrollPos for a new page size.
    SetTop(l, l->top);
    SetScrollPos(l);
    if (forgot)
        FrameClearContent(id);
}

// Closes the models of rows outside [first, end) (the header aside).
void CloseOutside(ListInstance* l, uint32_t first, uint32_t end) {
    uint32_t lo = l->modelsFirst, hi = l->modelsEnd;
    if (l->modelsScattered) {
        lo = 0;
        hi = l->Rows();
    }
    if (hi > l->Rows())
        hi = l->Rows();
    for (uint32_t r = lo; r < hi; ++r) {
        if ((r < first || r >= end) && !(l->header && r == CTL_LIST_INDEX_HEADER))
            DropRowModels(l, r);
    }
    l->modelsFirst = first;
    l->modelsEnd = end;
    l->modelsScattered = false;
}

// Moves finished models to the item's origin by setting the world transform and applying it to
// each one. Since the models were built at (0, 0), scrolling needs just this step and no redraw.
void PlaceModels(const Item* item) {
    if (!item->models.Count())
        return;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, item->origin.x, item->origin.y, 0);
    for (HGrModel model : item->models)
        GrModelSetTransform(model, 0);
}

// false when the list went.
bool PaintRow(FrameId id, const FrameMsgHdr* hdr, uint32_t row, float y, bool scrollLeft) {
    ListInstance* l = Lookup(id, hdr);
    if (!l || !l->IsItem(row))
        return l != nullptr;
    const float height = MeasureRow(l, row);
    if (!(l = Lookup(id, hdr)) || !l->IsItem(row))
        return l != nullptr;
    const uint32_t count = l->m_rowArray[row]->items.Count();
    for (uint32_t c = 0; c < count; ++c) {
        Item* item = l->At(row, c);
        if (!item)
            break;
        item->origin = FrameRoundPointToPixel(Vec2{ColumnX(l, c, scrollLeft), y});
        const float width = c < l->Columns() ? l->m_widths[c] * l->contentWidth : 0;
        bool added = false;
        if (!(item->state & STATE_MODELS)) {
            CtlModelsRelease(&item->models);
            added = l->ops->DrawField(l, row, c, item, width, height);
            if (!(l = Lookup(id, hdr)))
                return false;
            if (l->At(row, c) != item)
                return true;  // the row changed under the drawing: the next paint shows it
            item->state |= STATE_MODELS;
        }
        // Models kept from an earlier paint, and those an owner has just built, are not yet in the
        // content layer. Those the default drawing made are there already, and adding them again
        // would show them twice.
        if (!added && item->models.Count())
            FrameAddModels(id, item->models.Count(), item->models.Ptr(), LAYER_ITEMS);
        PlaceModels(item);
    }
    return true;
}

// First measures and selects the rows, with no drawing, then draws them. The split lets
// visibleRows and the model range be settled before drawing starts to call out to the parent. The
// row selection runs whichever layers are asked for, because hit tests need it.
void Paint(FrameId id, const FrameMsgHdr* hdr, const FramePaintParam* p) {
    const CtlListMetrics m = QueryMetrics(id);
    ListInstance* l = Lookup(id, hdr);
    if (!l)
        return;
    l->metrics = m;
    const bool scrollLeft = (hdr->styles & CTL_LIST_STYLE_SCROLL_LEFT) != 0;
    const float limit = l->contentHeight + PAINT_SLACK;
    const float spacing = m.rowSpacing;
    // Which rows fit, top row first.
    struct Placed {
        uint32_t row;
        float    running;  // height above the row, its own spacing included
    };
    TArray<Placed> placed(64);
    float running = 0;
    if (l->header && l->Rows()) {
        const float h = MeasureRow(l, 0);
        if (l->dead)
            return;
        if (h <= limit) {
            placed.Add(Placed{0, 0});
            running = h;
        }
    }
    for (uint32_t row = l->header + l->top; row < l->Rows(); ++row) {
        const float gap = row != l->header + l->top ? spacing : 0;
        const float h = MeasureRow(l, row);
        if (l->dead)
            return;
        // A row is shown whole or not at all, and the first that does not fit ends the page. The
        // gap above a row counts towards its space, except for the first item row.
        if (running + gap + h > limit)
            break;
        placed.Add(Placed{row, running + gap});
        running += gap + h;
    }
    l->visibleRows = placed.Count();
    const uint32_t first = l->header + l->top;
    // Leaves the header out of the item range. With top 4, a header and items 5, 6 and 7 placed,
    // placed holds 4 entries, so first is 5 and end is 5 + 3 = 8.
    const uint32_t end = first + (placed.Count() - (placed.Count() && placed[0].row == 0 && l->header ? 1 : 0));
    CloseOutside(l, first, end);
    if (!(p->layerFlags & ((1u << LAYER_ITEMS) | (1u << LAYER_HIGHLIGHT))))
        return;
    for (const Placed& r : placed) {
        l = Lookup(id, hdr);
        if (!l || !l->IsItem(r.row))
            return;
        const float h = l->m_rowArray[r.row]->height;
        // y grows upwards, so in the normal order rows are measured down from the content's upper
        // edge. With a content height of 100, a bottom border of 2, a row height of 20 and 22 used
        // above, y is 100 - 22 - 20 + 2 = 60. With the origin at the bottom the same running
        // height is counted up from the border.
        const float y = l->originBottom ? r.running + m.bottomBorder : l->contentHeight - r.running - h + m.bottomBorder;
        if ((p->layerFlags & (1u << LAYER_ITEMS)) && !PaintRow(id, hdr, r.row, y, scrollLeft))
            return;
        // When only the highlight layer is painted PaintRow does not run, yet the highlight
        // rectangle starts from the origin of column 0, so that origin is updated here.
        if (!(p->layerFlags & (1u << LAYER_ITEMS)))
            if (Item* item = l->At(r.row, 0))
                item->origin = FrameRoundPointToPixel(Vec2{ColumnX(l, 0, scrollLeft), y});
    }
    l = Lookup(id, hdr);
    if (!l || !(p->layerFlags & (1u << LAYER_HIGHLIGHT)))
        return;
    const uint32_t sel = l->m_selection;
    // The highlight is drawn only for a selection inside the painted item rows; an item elsewhere
    // would have an origin from an earlier paint.
    if (sel != NONE && sel >= first && sel < l->top + l->visibleRows && l->At(sel, 0)) {
        const Item* item = l->At(sel, 0);
        const FrameRectF rect = {item->origin.x, item->origin.y, item->origin.x + l->contentWidth,
                                 item->origin.y + item->rowHeight};
        FrameDrawElement(id, ELEMENT_HIGHLIGHT, 0, rect, LAYER_HIGHLIGHT, nullptr);
    }
}

// The field under a point of the list's client area.
void HitTest(FrameId id, const ListInstance* l, float x, float y, uint32_t* row, uint32_t* column) {
    *row = *column = NONE;
    if (!l->visibleRows)
        return;
    if (l->Rows() < l->visibleRows + l->top) {
        // The rows changed since the last paint: nothing to hit until the next one.
        char path[256] = "";
        unsigned used = 0;
        // Each step writes a comma and a number of at most 11 characters, 12 in all. Requiring
        // used + 12 to stay below the buffer size leaves room for the closing zero too.
        for (FrameId f = id; f && used + 12 < sizeof(path); f = FrameGetParent(f))
            used += (unsigned)StrPrintf(path + used, sizeof(path) - used, ",%d", FrameGetChildCode(f));
        LogMsg(LOG_WARNING, "Field out of bounds %s\n", path);
        return;
    }
    const float spacing = l->metrics.rowSpacing;
    auto test = [&](uint32_t r) {
        const Row* rw = r < l->Rows() ? l->m_rowArray[r] : nullptr;
        if (!rw)
            return false;
        for (uint32_t c = 0; c < rw->items.Count(); ++c) {
            const Item* item = rw->items[c];
            const float w = c < l->Columns() ? l->m_widths[c] * l->contentWidth : 0;
            // The gap above a row counts as part of that row, so in the usual top-down order the
            // pointer does not fall between two items. The first item row has no gap above it.
            const float h = item->rowHeight + (r != l->header + l->top ? spacing : 0);
            if (x >= item->origin.x && x < item->origin.x + w && y >= item->origin.y && y < item->origin.y + h) {
                *row = r;
                *column = c;
                return true;
            }
        }
        return false;
    };
    if (l->header && test(0))
        return;
    const uint32_t first = l->header + l->top;
    const uint32_t items = l->visibleRows - (l->header && l->visibleRows ? 1 : 0);
    for (uint32_t r = first; r < first + items; ++r) {
        if (test(r))
            return;
    }
}

// ---- selection ------------------------------------------------------------

// false when the list went.
bool Select(FrameId id, const FrameMsgHdr* hdr, uint32_t row, bool notify) {
    ListInstance* l = Lookup(id, hdr);
    if (!l || FrameTestStyles(id, CTL_LIST_STYLE_NO_SELECT))
        return l != nullptr;
    ASSERT_TEXT(row == NONE || l->IsItem(row), "index == (unsigned)-1 || IsItem(index)");
    if (row != NONE && !l->IsItem(row))
        return true;
    if (row != l->m_selection) {
        // The default drawing picks the text message by selection, so the row that loses the
        // selection and the one that gains it both need new models. Their size is kept.
        DropRowModels(l, l->m_selection);
        if (row != NONE && !Selectable(l, row))
            row = NONE;
        l->m_selection = row;
        if (row != NONE) {
            const uint32_t first = l->header + l->top;
            // Uses the rows really painted, less the header. After a scroll or a clear visibleRows
            // is 0, and the computed page size is used instead.
            const uint32_t shown = l->visibleRows > l->header ? l->visibleRows - l->header : l->pageRows;
            if (row < first)
                SetTop(l, (int64_t)row - l->header);
            else if (row >= first + shown)
                SetTop(l, (int64_t)row - l->header - shown + 1);
            DropRowModels(l, row);
        }
        FrameClearContent(id);
    }
    if (notify) {
        FrameNotify(id, CTL_LIST_NOTIFY_SELECTION, l->m_selection, 0);
        return FrameIsValid(id) != 0;
    }
    return true;
}

// Looks for the nearest selectable row in the key's direction, passing over disabled rows and the
// header. Without a selection, down starts at row 0 and up starts at the last row. If none is
// found the current selection stays.
void Key(FrameId id, const FrameMsgHdr* hdr, ListInstance* l, uint32_t key) {
    uint32_t result = l->m_selection;
    const uint32_t rows = l->Rows();
    if (key == CTL_KEY_DOWN || key == CTL_KEY_RIGHT) {
        for (uint32_t r = l->m_selection == NONE ? 0 : l->m_selection + 1; r < rows; ++r) {
            if (Selectable(l, r)) {
                result = r;
                break;
            }
        }
    } else if (key == CTL_KEY_UP || key == CTL_KEY_LEFT) {
        for (uint32_t r = l->m_selection == NONE ? rows : l->m_selection; r > 0; --r) {
            if (Selectable(l, r - 1)) {
                result = r - 1;
                break;
            }
        }
    }
    Select(id, hdr, result, true);
}

// ---- rows -------------------------------------------------------------------

Item* NewItem(ListInstance* l, const CtlListItem& in) {
    Item* item = new Item;
    const uint32_t mask = in.fieldMask;
    item->fieldMask = mask;
    if (mask & CtlListItem::FIELD_FLAGS)
        item->flags = in.flags;
    if (mask & CtlListItem::FIELD_VALUE)
        item->value = in.value;
    if (mask & CtlListItem::FIELD_COLORS) {
        item->color1 = in.color1;
        item->color2 = in.color2;
    }
    if (mask & CtlListItem::FIELD_IMAGES) {
        ASSERT_TEXT(!in.imageCount || in.images, "!imageCount || images");
        if (in.images)
            item->images.Assign(in.images, in.imageCount);
    }
    if (mask & CtlListItem::FIELD_DATA) {
        ASSERT_TEXT(!in.dataBytes || in.data, "!dataBytes || data");
        if (in.data)
            item->data.Assign((const uint8_t*)in.data, in.dataBytes);
    }
    if ((mask & CtlListItem::FIELD_TEXT) && in.text) {
        item->text.Assign(in.text, StrLen(in.text) + 1);
        RequestDecode(l, item);
    }
    return item;
}

// Withdraws the pending decode before the delete, so the key index keeps no pointer to the freed
// item.
void FreeItem(ListInstance* l, Item* item) {
    ForgetKey(l, item);
    CtlModelsRelease(&item->models);
    delete item;
}

// Notifies 7 and frees the row; false when the list went at the notification.
bool FreeRow(FrameId id, const FrameMsgHdr* hdr, uint32_t row) {
    ListInstance* l = Lookup(id, hdr);
    if (!l || !l->IsItem(row))
        return l != nullptr;
    if (l->m_rowArray[row]->items.Count() && !l->dead) {
        FrameNotify(id, CTL_LIST_NOTIFY_FREEING, row, 0);
        if (!(l = Lookup(id, hdr)))
            return false;
        if (!l->IsItem(row))
            return true;
    }
    Row* r = l->m_rowArray[row];
    l->m_rowArray.RemoveAt(row);
    for (Item* item : r->items)
        FreeItem(l, item);
    delete r;
    l->modelsScattered = true;
    return true;
}

// Reads one CtlListItem per column from items, so the array must hold at least that many; the
// position comes from the first entry alone. An index past the end, or none at all, appends the
// row. The header's place can be filled only while the list has no rows.
void Insert(FrameId id, const FrameMsgHdr* hdr, ListInstance* l, const CtlListItem* items) {
    if (!ALWAYS_TEXT(items, "msg"))
        return;
    const uint32_t rows = l->Rows();
    uint32_t at = rows;
    if (items[0].fieldMask & CtlListItem::FIELD_INDEX)
        at = items[0].index < rows ? items[0].index : rows;
    ASSERT_TEXT(!(l->header && at == CTL_LIST_INDEX_HEADER) || !rows,
                "!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()");
    if (l->header && at == CTL_LIST_INDEX_HEADER && rows)
        return;
    Row* row = new Row;
    l->m_rowArray.Insert(at, row);
    l->modelsScattered = true;
    for (uint32_t c = 0; c < l->Columns(); ++c) {
        ASSERT_TEXT(row->items.Count() < l->m_widths.Count(), "m_rowArray[msg->index].Count() < m_widths.Count()");
        row->items.Add(NewItem(l, items[c]));
        // A decode answered at once may have reached the parent and destroyed the list.
        if (!Lookup(id, hdr))
            return;
    }
    l->hoverRow = l->hoverColumn = NONE;
    // Keeps the selection on the same row: with row 5 selected, an insert at 3 makes it 6. An
    // insert at 5 does so too, because the old row 5 is pushed down.
    if (l->m_selection != NONE && l->m_selection >= at)
        ++l->m_selection;
    InvalidateAll(id);
    SetScrollRange(l);
}

// NONE stands for the selected row. The header cannot be removed this way. The selection is
// repaired after the row has gone, so the indexes below refer to the shortened list, and the
// parent is notified last, when the state is consistent.
void Remove(FrameId id, const FrameMsgHdr* hdr, ListInstance* l, uint32_t row) {
    if (row == NONE)
        row = l->m_selection;
    ASSERT_TEXT(!l->header || row != CTL_LIST_INDEX_HEADER,
                "!FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) || index != CTL_LIST_INDEX_HEADER");
    if ((l->header && row == CTL_LIST_INDEX_HEADER) || !l->IsItem(row))
        return;
    if (!FreeRow(id, hdr, row) || !(l = Lookup(id, hdr)))
        return;
    SetTop(l, l->top);
    bool notify = false;
    if (l->m_selection != NONE) {
        // A selection further down moves up by one with its row: 5 becomes 4 when row 3 goes. The
        // parent is not notified in that case, as the same row stays selected.
        if (l->m_selection > row) {
            --l->m_selection;
        } else if (l->m_selection == row) {
            // The row now at its place, else the nearest selectable above, else below.
            uint32_t next = NONE;
            if (Selectable(l, row)) {
                next = row;
            } else {
                for (uint32_t r = row; r > 0 && next == NONE; --r)
                    if (Selectable(l, r - 1))
                        next = r - 1;
                for (uint32_t r = row + 1; r < l->Rows() && next == NONE; ++r)
                    if (Selectable(l, r))
                        next = r;
            }
            l->m_selection = next;
            DropRowModels(l, next);
            notify = true;
        }
    }
    l->visibleRows = 0;
    InvalidateAll(id);
    SetScrollRange(l);
    if (notify)
        FrameNotify(id, CTL_LIST_NOTIFY_SELECTION, l->m_selection, 0);
}

// Removes from the end, so no remaining row shifts, and stops at the header if there is one. Each
// step looks the list up afresh because FreeRow notifies the parent. The selection is dropped
// without a selection notification.
void Clear(FrameId id, const FrameMsgHdr* hdr) {
    for (;;) {
        ListInstance* l = Lookup(id, hdr);
        if (!l)
            return;
        if (l->Rows() <= l->header)
            break;
        if (!FreeRow(id, hdr, l->Rows() - 1))
            return;
    }
    ListInstance* l = Lookup(id, hdr);
    l->m_selection = NONE;
    l->visibleRows = 0;
    l->top = 0;
    l->hoverRow = l->hoverColumn = NONE;
    ForgetAll(l);
    InvalidateAll(id);
    if (const FrameId bar = Bar(l))
        CtlScrollSetRange(bar, 0, 0);
    ComputePageRows(l);
    SetScrollPos(l);
}

// dstIndex is the row's final position, because the row is taken out before it is inserted again.
// The header can be neither moved nor displaced. The number of rows stays the same, so the scroll
// range is left alone.
void Move(FrameId id, ListInstance* l, const CtlListMove* msg) {
    if (!ALWAYS_TEXT(msg, "msg"))
        return;
    ASSERT_TEXT(l->IsItem(msg->srcIndex), "IsItem(msg.srcIndex)");
    ASSERT_TEXT(l->IsItem(msg->dstIndex), "IsItem(msg.dstIndex)");
    const bool header = l->header != 0;
    ASSERT_TEXT(!header || msg->srcIndex != CTL_LIST_INDEX_HEADER, "msg.srcIndex != CTL_LIST_INDEX_HEADER");
    ASSERT_TEXT(!header || msg->dstIndex != CTL_LIST_INDEX_HEADER, "msg.dstIndex != CTL_LIST_INDEX_HEADER");
    const uint32_t src = msg->srcIndex, dst = msg->dstIndex;
    if (!l->IsItem(src) || !l->IsItem(dst) || (header && (src == 0 || dst == 0)) || src == dst)
        return;
    Row* row = l->m_rowArray[src];
    l->m_rowArray.RemoveAt(src);
    l->m_rowArray.Insert(dst, row);
    uint32_t& sel = l->m_selection;
    // The selection follows its row. Moving row 2 to 5 shifts rows 3 to 5 up by one, so a
    // selection of 4 becomes 3; moving row 5 to 2 shifts rows 2 to 4 down, so 4 becomes 5.
    if (sel == src)
        sel = dst;
    else if (sel != NONE && src < dst && sel > src && sel <= dst)
        --sel;
    else if (sel != NONE && dst < src && sel >= dst && sel < src)
        ++sel;
    l->hoverRow = l->hoverColumn = NONE;
    l->modelsScattered = true;
    FrameClearContent(id);
}

uint32_t ColumnOf(const ListInstance* l, uint32_t column) { return l->Columns() < 2 ? 0 : column; }

// Returns in q->index the first row after the header that matches each field in the mask, or NONE.
// With an empty mask the first row that has the column matches. For a list of one column the
// requested column is ignored.
void Find(ListInstance* l, CtlListItem* q) {
    if (!ALWAYS_TEXT(q, "msg"))
        return;
    const uint32_t column = ColumnOf(l, q->column);
    const uint32_t mask = q->fieldMask;
    q->index = NONE;
    for (uint32_t r = l->header; r < l->Rows(); ++r) {
        const Item* item = l->At(r, column);
        if (!item)
            continue;
        // Compares the coded string at the start of the item's text, not the decoded one, and
        // skips items whose decode is still outstanding.
        if ((mask & CtlListItem::FIELD_TEXT) &&
            (!item->HasText() || item->offsetResolved == NONE || !q->text || StrCmp(q->text, item->text.Ptr()) != 0))
            continue;
        if ((mask & CtlListItem::FIELD_FLAGS) && q->flags != item->flags)
            continue;
        // Never compare past what the item holds.
        if ((mask & CtlListItem::FIELD_IMAGES) &&
            (q->imageCount > item->images.Count() || (q->imageCount && !q->images) ||
             (q->imageCount && MemCmp(q->images, item->images.Ptr(), q->imageCount * sizeof(uint32_t)) != 0)))
            continue;
        if ((mask & CtlListItem::FIELD_DATA) &&
            (q->dataBytes > item->data.Count() || (q->dataBytes && !q->data) ||
             (q->dataBytes && MemCmp(q->data, item->data.Ptr(), q->dataBytes) != 0)))
            continue;
        if ((mask & CtlListItem::FIELD_VALUE) && q->value != item->value)
            continue;
        if ((mask & CtlListItem::FIELD_COLORS) && (q->color1 != item->color1 || q->color2 != item->color2))
            continue;
        q->index = r;
        return;
    }
}

// Fills the fields named in the mask. An index of NONE asks for the selected row and is replaced
// by its number; if there is no such item, the index comes back as NONE and the other fields are
// left as they were.
void Read(ListInstance* l, CtlListItem* q) {
    if (!ALWAYS_TEXT(q, "msg"))
        return;
    ASSERT_TEXT(!(q->fieldMask & CtlListItem::FIELD_IMAGES) || q->images,
                "!(msg->fieldMask & CtlListItem::FIELD_IMAGES) || msg->images");
    ASSERT_TEXT(!(q->fieldMask & CtlListItem::FIELD_DATA) || q->data,
                "!(msg->fieldMask & CtlListItem::FIELD_DATA) || msg->data");
    if (q->index == NONE)
        q->index = l->m_selection;
    const Item* item = l->At(q->index, ColumnOf(l, q->column));
    if (!item) {
        q->index = NONE;
        return;
    }
    const uint32_t mask = q->fieldMask;
    if ((mask & CtlListItem::FIELD_TEXT) && q->text && q->textCapacity)
        StrCopy(q->text, item->Decoded(), q->textCapacity);
    if (mask & CtlListItem::FIELD_FLAGS)
        q->flags = item->flags;
    if ((mask & CtlListItem::FIELD_IMAGES) && q->images) {
        // Copies no more than the caller's capacity and reports the number copied: room for 4 with
        // 6 stored gives 4, and room for 6 with 4 stored gives 4.
        const uint32_t n = q->imageCount < item->images.Count() ? q->imageCount : item->images.Count();
        if (n)
            MemCopy(q->images, item->images.Ptr(), n * sizeof(uint32_t));
        q->imageCount = n;
    }
    if ((mask & CtlListItem::FIELD_DATA) && q->data) {
        const uint32_t n = q->dataBytes < item->data.Count() ? q->dataBytes : item->data.Count();
        if (n)
            MemCopy(q->data, item->data.Ptr(), n);
    }
    if (mask & CtlListItem::FIELD_VALUE)
        q->value = item->value;
    if (mask & CtlListItem::FIELD_COLORS) {
        q->color1 = item->color1;
        q->color2 = item->color2;
    }
}

void Change(FrameId id, ListInstance* l, const CtlListItem* q) {
    if (!ALWAYS_TEXT(q, "msg"))
        return;
    ASSERT_TEXT(q->index < l->Rows(), "msg.index < m_rowArray.Count()");
    Item* item = l->At(q->index, ColumnOf(l, q->column));
    if (!item)
        return;
    const uint32_t mask = q->fieldMask;
    // Images and data are overwritten in the arrays made at insertion, which do not grow here.
    // Both limits are checked before the first write, so a rejected update leaves the item as it
    // was.
    const bool imagesFit = !(mask & CtlListItem::FIELD_IMAGES) || q->imageCount <= item->images.Count();
    const bool dataFits = !(mask & CtlListItem::FIELD_DATA) || q->dataBytes <= item->data.Count();
    if (!ALWAYS_TEXT(imagesFit, "!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.imageCount <= ptr->imageCount") ||
        !ALWAYS_TEXT(dataFits, "!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.dataBytes <= ptr->dataBytes"))
        return;
    // Colours stay in force only while updates name them.
    item->fieldMask = mask;
    if ((mask & CtlListItem::FIELD_DATA) && q->dataBytes && q->data)
        MemCopy(item->data.Ptr(), q->data, q->dataBytes);
    if (mask & CtlListItem::FIELD_FLAGS)
        item->flags = q->flags;
    if ((mask & CtlListItem::FIELD_IMAGES) && q->imageCount && q->images)
        MemCopy(item->images.Ptr(), q->images, q->imageCount * sizeof(uint32_t));
    if (mask & CtlListItem::FIELD_VALUE)
        item->value = q->value;
    if (mask & CtlListItem::FIELD_COLORS) {
        item->color1 = q->color1;
        item->color2 = q->color2;
    }
    Forget(item);
    if (mask & CtlListItem::FIELD_TEXT) {
        // The old decode has to be withdrawn before the text is cleared, because an item without
        // text no longer counts as pending and its entry would stay in the index.
        ForgetKey(l, item);
        item->offsetResolved = NONE;
        item->text.Clear();
        if (q->text)
            item->text.Assign(q->text, StrLen(q->text) + 1);
        FrameInvalidateSize(id);
        FrameInvalidateLayout(id);
        RequestDecode(l, item);
    }
    FrameClearContent(id);
}

void Decoded(FrameId id, ListInstance* l, const FrameMsgTextDecoded* msg) {
    if (!msg || !msg->text)
        return;
    PendingKey* p = l->pending.SortedFind(msg->key);
    if (!p)
        return;  // removed, or re-keyed since
    Item* item = p->item;
    l->pending.RemoveAt((unsigned)(p - l->pending.Ptr()));
    ASSERT_TEXT(item->offsetResolved == NONE, "item->offsetResolved == (unsigned)-1");
    item->offsetResolved = item->text.Count();
    item->text.AddRange(msg->text, StrLen(msg->text) + 1);
    Forget(item);
    FrameInvalidateSize(id);
    FrameInvalidateLayout(id);
    FrameClearContent(id);
}

// Measurements depend on the font, and each text is decoded again under a new key, so an answer to
// an earlier request no longer finds its item. Decoding may call out at once, which is why the
// frame is checked after each item.
void FontSet(FrameId id, ListInstance* l) {
    for (uint32_t r = 0; r < l->Rows(); ++r) {
        for (Item* item : l->m_rowArray[r]->items) {
            Forget(item);
            RequestDecode(l, item);
            if (!FrameIsValid(id))
                return;
        }
    }
    InvalidateAll(id);
}

// Lets the parent have fields measured and drawn again after its own data changed. NONE in row or
// column means all of them: row 3 with column NONE covers the whole of row 3.
void Forget(FrameId id, ListInstance* l, const CtlListField* f) {
    if (!ALWAYS_TEXT(f, "msg"))
        return;
    for (uint32_t r = 0; r < l->Rows(); ++r) {
        if (f->row != NONE && r != f->row)
            continue;
        for (uint32_t c = 0; c < l->m_rowArray[r]->items.Count(); ++c) {
            if (f->column == NONE || c == f->column)
                Forget(l->m_rowArray[r]->items[c]);
        }
    }
    InvalidateAll(id);
}

// ---- mouse ------------------------------------------------------------------

struct Field {
    uint32_t row, column;
};

Field FieldAt(FrameId id, const ListInstance* l, float x, float y) {
    Field f = {NONE, NONE};
    HitTest(id, l, x, y, &f.row, &f.column);
    return f;
}

void Hover(FrameId id, const FrameMsgHdr* hdr, Field f, float x, float y) {
    ListInstance* l = Lookup(id, hdr);
    if (!l || (f.row == l->hoverRow && f.column == l->hoverColumn))
        return;
    const Field old = {l->hoverRow, l->hoverColumn};
    // The new field is stored before either notification, so a hover message arriving from within
    // the parent's handler compares against the current position and does not repeat the leave.
    // The entered item is looked up only after the leave, as the handler may have changed the
    // rows.
    l->hoverRow = f.row;
    l->hoverColumn = f.column;
    const Vec2 at = ToParent(id, x, y);
    if (const Item* item = old.row != NONE ? l->At(old.row, old.column) : nullptr) {
        CtlListNotifyHover n = {old.row, old.column, item->value, at.x, at.y, x - item->origin.x, y - item->origin.y};
        FrameNotify(id, CTL_LIST_NOTIFY_HOVER_LEAVE, (uintptr_t)&n, 0);
        if (!(l = Lookup(id, hdr)))
            return;
    }
    if (const Item* item = f.row != NONE ? l->At(f.row, f.column) : nullptr) {
        CtlListNotifyHover n = {f.row, f.column, item->value, at.x, at.y, x - item->origin.x, y - item->origin.y};
        FrameNotify(id, CTL_LIST_NOTIFY_HOVER_ENTER, (uintptr_t)&n, 0);
    }
}

// Selects first and reports the click afterwards. The selection notification can change the list,
// so the item is fetched again before its origin and value are read. A press outside the items or
// on a row that cannot be selected is ignored.
void Press(FrameId id, const FrameMsgHdr* hdr, const FrameMsgMouse* mouse) {
    ListInstance* l = Lookup(id, hdr);
    if (!l)
        return;
    const Field f = FieldAt(id, l, mouse->x, mouse->y);
    if (f.row == NONE || !Selectable(l, f.row))
        return;
    if (!Select(id, hdr, f.row, true) || !(l = Lookup(id, hdr)))
        return;
    const Item* item = l->At(f.row, f.column);
    if (!item)
        return;
    const Vec2 at = ToParent(id, mouse->x, mouse->y);
    if (mouse->button == 0 && mouse->doubleClick) {
        CtlListNotifyClick n = {f.row, f.column, at.x, at.y};
        FrameNotify(id, CTL_LIST_NOTIFY_DOUBLE_CLICK, (uintptr_t)&n, 0);
    } else if (mouse->button == 0 && mouse->buttonState == 1) {
        const float w = f.column < l->Columns() ? l->m_widths[f.column] * l->contentWidth : 0;
        CtlListNotifyPress n = {f.row,          f.column,         item->value, at.x, at.y, mouse->x - item->origin.x,
                                mouse->y - item->origin.y, w, item->rowHeight, mouse->buttonState, mouse->mods};
        FrameNotify(id, CTL_LIST_NOTIFY_PRESS, (uintptr_t)&n, 0);
    }
}

// Reports a drag even when it is over no item; the row is then NONE and the value and offsets are
// 0. The original drag message is passed on in payload for the parent to read.
void Drag(FrameId id, const ListInstance* l, uint32_t notifyId, float x, float y, const void* payload) {
    const Field f = FieldAt(id, l, x, y);
    const Item* item = f.row != NONE ? l->At(f.row, f.column) : nullptr;
    const Vec2 at = ToParent(id, x, y);
    CtlListNotifyDrag n = {f.row,  item ? item->value : 0, at.x, at.y, item ? x - item->origin.x : 0,
                           item ? y - item->origin.y : 0, payload};
    FrameNotify(id, notifyId, (uintptr_t)&n, 0);
}

// Turns the list's own activate and context messages into notifications. A row of NONE means the
// selected one, and the point is converted to the parent's coordinates.
void Point(FrameId id, ListInstance* l, uint32_t notifyId, const CtlListPoint* p) {
    if (!ALWAYS_TEXT(p, "msg"))
        return;
    const Vec2 at = ToParent(id, p->x, p->y);
    CtlListNotifyPoint n = {p->row == NONE ? l->m_selection : p->row, at.x, at.y};
    FrameNotify(id, notifyId, (uintptr_t)&n, 0);
}

void ScrollNotify(ListInstance* l, const FrameMsgNotify* n) {
    const int64_t top = l->top;
    const int64_t visible = l->visibleRows;
    const bool rev = l->originBottom;
    switch (n->notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_MAX: SetTop(l, rev ? top - 1 : top + 1); break;
    case CTL_SCROLL_NOTIFY_LINE_MIN: SetTop(l, rev ? top + 1 : top - 1); break;
    case CTL_SCROLL_NOTIFY_PAGE_MAX: SetTop(l, rev ? top - (visible + 1) : top + (visible - 1)); break;
    case CTL_SCROLL_NOTIFY_PAGE_MIN: SetTop(l, rev ? top + (visible - 1) : top - (visible + 1)); break;
    case CTL_SCROLL_NOTIFY_POSITION: {
        const int64_t value = (int32_t)n->notifyData;
        // Inverse of the calculation in SetScrollPos: with 20 rows, a page of 5 and the origin at
        // the bottom, a bar position of 15 gives top 0.
        SetTop(l, rev ? (int64_t)l->Rows() - l->pageRows - value : value);
        break;
    }
    default:
        break;
    }
}

// ---- creation --------------------------------------------------------------

DefaultOps s_defaultOps;
OwnerOps   s_ownerOps;

void Create(FrameId id, const FrameMsgHdr* hdr, const CtlListCreate* create) {
    ListInstance* l = Lookup(id, hdr);
    FrameSetMouseFlags(id, FRAME_MOUSE_BUTTON2 | FRAME_MOUSE_WHEEL, 0);
    FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
    // The bar is created in all lists and hidden at once; Layout shows it when needed. Creating a
    // child can run other code, so the list is looked up again before it is used.
    const FrameId bar = FrameCreate(id, 0, SCROLL_CHILD, CtlScrollProc, 0, nullptr);
    if (!(l = Lookup(id, hdr)))
        return;
    if (bar)
        FrameShow(bar, 0);
    ASSERT_TEXT(!l->m_widths.Count(), "!m_widths.Count()");
    if (create && create->columns > 1) {
        float remaining = 1.0f;
        // The caller gives fractions for all columns but the last, which takes what is left: 0.5
        // and 0.3 leave 0.2. A value above the remainder is cut, so 0.7 and 0.6 become 0.7 and
        // 0.3, with 0 for the last.
        for (uint32_t c = 0; c + 1 < create->columns; ++c) {
            float w = create->widths ? create->widths[c] : 0;
            ASSERT_TEXT(w > -FLT_EPSILON, "colWidth > -FLT_EPSILON");
            ASSERT_TEXT(w <= remaining, "colWidth <= remainingWidth");
            // Written as a negated comparison so that a NaN, for which each comparison is false,
            // is turned into 0 as well.
            if (!(w > -FLT_EPSILON))
                w = 0;
            if (w > remaining)
                w = remaining;
            l->m_widths.Add(w > 0 ? w : 0);
            remaining -= l->m_widths.Last();
        }
        l->m_widths.Add(remaining > 0 ? remaining : 0);
    } else {
        ASSERT_TEXT(!create || create->columns, "create->columns");
        l->m_widths.Add(1.0f);
    }
    if (l->header) {
        ASSERT_TEXT(create, "create");
        ASSERT_TEXT(!create || create->headerItems, "create->headerItems");
        TArray<CtlListItem> items(8);
        for (uint32_t c = 0; c < l->Columns(); ++c) {
            CtlListItem item = {};
            if (create && create->headerItems)
                item = create->headerItems[c];
            // Forces the header's position and its not-selectable flag, whatever the caller
            // supplied. The flags field is added to the mask when absent, since NewItem copies
            // only fields named there.
            item.fieldMask |= CtlListItem::FIELD_INDEX;
            item.index = CTL_LIST_INDEX_HEADER;
            if (item.fieldMask & CtlListItem::FIELD_FLAGS) {
                item.flags |= CTL_LIST_ITEM_NOT_SELECTABLE;
            } else {
                item.flags = CTL_LIST_ITEM_NOT_SELECTABLE;
                item.fieldMask |= CtlListItem::FIELD_FLAGS;
            }
            items.Add(item);
        }
        Insert(id, hdr, l, items.Ptr());
        if (!(l = Lookup(id, hdr)))
            return;
    }
    // Gives pageRows its first value before any layout. At most the header exists now, so no item
    // row is counted and the minimum of 1 applies.
    ComputePageRows(l);
}

// Frees the rows without notifying anyone; the destroy message has done that before. Call it only
// when busy is 0, since message handlers further up the stack may still use the list.
void Destroy(ListInstance* l) {
    for (uint32_t r = l->Rows(); r > 0; --r) {
        Row* row = l->m_rowArray[r - 1];
        for (Item* item : row->items)
            FreeItem(l, item);
        delete row;
    }
    l->m_rowArray.Clear();
    if (l->imageList)
        HandleClose(l->imageList);
    delete l;
}

// Keeps the ListInstance in memory while a message is being handled. Messages nest, so busy is a
// count, and the outermost Hold frees a list that was marked dead in between.
struct Hold {
    ListInstance* l;
    explicit Hold(ListInstance* list) : l(list) { ++l->busy; }
    ~Hold() {
        if (--l->busy == 0 && l->dead)
            Destroy(l);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Selects the messages that go to InputMessage; it has to list each case handled there, because a
// message left out goes to FrameMessage instead.
bool IsInputMessage(uint32_t msgId) {
    switch (msgId) {
    case FRAME_MSG_DRAG_SOURCE_END:
    case FRAME_MSG_DRAG_SOURCE_MOVE:
    case FRAME_MSG_DRAG_TARGET_DROP:
    case FRAME_MSG_DRAG_TARGET_OVER:
    case FRAME_MSG_KEY_DOWN:
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_MOUSE_UP:
    case FRAME_MSG_MOUSE_WHEEL:
        return true;
    default:
        return false;
    }
}

// The rows that fit the width and height offered, at their measured sizes.
void MeasureRows(FrameId id, const FrameMsgHdr* hdr, ListInstance* l, const FrameMsgMeasure* m) {
    if (!m || !m->result)
        return;
    const CtlListMetrics metrics = QueryMetrics(id);
    if (!(l = Lookup(id, hdr)))
        return;
    const float spacing = metrics.columnSpacing * (float)(l->Columns() ? l->Columns() - 1 : 0);
    const float availW = m->width - metrics.leftBorder - metrics.rightBorder - spacing;
    const float availH = m->height - metrics.bottomBorder - metrics.topBorder;
    float widest = 0, height = 0;
    for (uint32_t r = 0; r < l->Rows(); ++r) {
        const Row* row = l->m_rowArray[r];
        float w = 0, h = 0;
        for (uint32_t c = 0; c < row->items.Count(); ++c) {
            const float colW = c < l->Columns() ? l->m_widths[c] * availW : 0;
            const Vec2 s = l->ops->MeasureField(l, r, c, row->items[c], colW, availH);
            if (!(l = Lookup(id, hdr)) || l->m_rowArray.Count() <= r || l->m_rowArray[r] != row)
                return;
            w += s.x;
            h = s.y > h ? s.y : h;
        }
        const float add = h + (r ? metrics.rowSpacing : 0);
        // An offered height of 0 means no limit, so all rows count. Otherwise the first row that
        // goes over ends the sum: with rows of 20, no spacing and 50 available, two rows count and
        // the height is 40.
        if (m->height > 0 && height + add > availH + FIT_SLACK)
            break;
        height += add;
        widest = w > widest ? w : widest;
    }
    *m->result = Vec2{widest + spacing + metrics.leftBorder + metrics.rightBorder,
                      height + metrics.bottomBorder + metrics.topBorder};
}

// Keys, the mouse and drags.
int32_t InputMessage(FrameId id, const FrameMsgHdr* hdr, ListInstance* l, const void* payload, void*, bool* handled) {
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN:
        if (payload)
            Key(id, hdr, l, ((const FrameMsgKey*)payload)->key);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (payload)
            Press(id, hdr, (const FrameMsgMouse*)payload);
        break;
    case FRAME_MSG_MOUSE_OVER:
        if ((uintptr_t)payload == 0)
            Hover(id, hdr, Field{NONE, NONE}, 0, 0);
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        // The hover field is updated only while no button is held.
        if (mouse && !mouse->buttonState)
            Hover(id, hdr, FieldAt(id, l, mouse->x, mouse->y), mouse->x, mouse->y);
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        if (mouse && l->m_selection != NONE && (mouse->button == 0 || mouse->button == 2)) {
            const CtlListPoint p = {l->m_selection, mouse->x, mouse->y};
            // Sent to the list's own frame as a message instead of notifying directly, so it
            // passes through the frame's message handling before Point turns it into the
            // notification.
            FrameSendMsg(id, mouse->button == 0 ? CTL_LIST_MSG_ACTIVATE : CTL_LIST_MSG_CONTEXT, &p, nullptr);
        }
        break;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        if (mouse) {
            // For a wheel message the button field is read as a signed amount: 1 or more moves
            // towards the first row, anything else towards the last. The step is reversed for a
            // bottom origin.
            const int64_t step = (int32_t)mouse->button >= 1 ? -1 : 1;
            SetTop(l, (int64_t)l->top + (l->originBottom ? -step : step));
        }
        break;
    }
    case FRAME_MSG_DRAG_SOURCE_END:
    case FRAME_MSG_DRAG_SOURCE_MOVE:
        if (payload) {
            const FrameMsgDragSource* d = (const FrameMsgDragSource*)payload;
            Drag(id, l, hdr->msgId == FRAME_MSG_DRAG_SOURCE_END ? CTL_LIST_NOTIFY_DRAG_END : CTL_LIST_NOTIFY_DRAG_MOVE,
                 d->x, d->y, payload);
        }
        break;
    case FRAME_MSG_DRAG_TARGET_DROP:
    case FRAME_MSG_DRAG_TARGET_OVER:
        if (payload) {
            const FrameMsgDragTarget* d = (const FrameMsgDragTarget*)payload;
            Drag(id, l, hdr->msgId == FRAME_MSG_DRAG_TARGET_DROP ? CTL_LIST_NOTIFY_DROP : CTL_LIST_NOTIFY_DRAG_OVER,
                 d->x, d->y, payload);
        }
        break;
    default:
        break;
    }
    *handled = false;
    return 0;
}

// The frame's other messages: drawing, layout, texts, the bar's notifications.
int32_t FrameMessage(FrameId id, const FrameMsgHdr* hdr, ListInstance* l, const void* payload, void*, bool* handled) {
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (e && e->kind == ELEMENT_HIGHLIGHT) {
            CtlDrawSolidElement(id, e, 0xFF404080);
            return 0;
        }
        break;
    }
    case FRAME_MSG_PAINT:
        if (payload)
            Paint(id, hdr, (const FramePaintParam*)payload);
        break;
    case FRAME_MSG_CREATED: {
        const CtlListMetrics m = QueryMetrics(id);
        if (m.scrollProc && FrameIsValid(id))
            if (const FrameId bar = FrameGetChild(id, SCROLL_CHILD))
                FrameAddClass(bar, m.scrollProc, 0);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n && n->frameId && n->frameId == Bar(l))
            ScrollNotify(l, n);
        break;
    }
    case FRAME_MSG_LAYOUT:
        if (payload)
            Layout(id, hdr, (const FrameMsgLayout*)payload);
        break;
    case FRAME_MSG_MEASURE:
        MeasureRows(id, hdr, l, (const FrameMsgMeasure*)payload);
        return 0;
    case FRAME_MSG_TEXT_STYLE:
        ForgetAll(l);
        InvalidateAll(id);
        break;
    case FRAME_MSG_TEXT_DECODED:
        Decoded(id, l, (const FrameMsgTextDecoded*)payload);
        break;
    case FRAME_MSG_FONT_SET:
        FontSet(id, l);
        break;
    default:
        break;
    }
    *handled = false;
    return 0;
}

// The list's own messages.
int32_t ControlMessage(FrameId id, const FrameMsgHdr* hdr, ListInstance* l, const void* payload, void* reply, bool* handled) {
    *handled = true;
    switch (hdr->msgId) {
    case CTL_LIST_MSG_INSERT:
        Insert(id, hdr, l, (const CtlListItem*)payload);
        return 0;
    case CTL_LIST_MSG_CLEAR:
        Clear(id, hdr);
        return 0;
    case CTL_LIST_MSG_REMOVE:
        Remove(id, hdr, l, (uint32_t)(uintptr_t)payload);
        return 0;
    case CTL_LIST_MSG_FORGET:
        Forget(id, l, (const CtlListField*)payload);
        return 0;
    case CTL_LIST_MSG_FIND:
        Find(l, (CtlListItem*)const_cast<void*>(payload));
        return 0;
    case CTL_LIST_MSG_HIT_TEST: {
        CtlListHitTest* t = (CtlListHitTest*)const_cast<void*>(payload);
        if (ALWAYS_TEXT(t, "msg"))
            HitTest(id, l, t->x, t->y, &t->row, &t->column);
        return 0;
    }
    case CTL_LIST_MSG_READ:
        Read(l, (CtlListItem*)const_cast<void*>(payload));
        return 0;
    case CTL_LIST_MSG_COUNT:
        if (reply)
            *(uint32_t*)reply = l->Rows();
        return 0;
    case CTL_LIST_MSG_METRICS:
        return 0;
    case CTL_LIST_MSG_GET_TOP:
        if (reply)
            *(int32_t*)reply = (int32_t)l->top;
        return 0;
    case CTL_LIST_MSG_GET_SELECTION:
        if (reply)
            *(int32_t*)reply = (int32_t)l->m_selection;
        return 0;
    case CTL_LIST_MSG_ACTIVATE:
        Point(id, l, CTL_LIST_NOTIFY_ACTIVATE, (const CtlListPoint*)payload);
        return 0;
    case CTL_LIST_MSG_MOVE:
        Move(id, l, (const CtlListMove*)payload);
        return 0;
    case CTL_LIST_MSG_CONTEXT:
        Point(id, l, CTL_LIST_NOTIFY_CONTEXT, (const CtlListPoint*)payload);
        return 0;
    case CTL_LIST_MSG_IMAGE_LIST: {
        HFrameImageList old = l->imageList;
        HFrameImageList list = (HFrameImageList)const_cast<void*>(payload);
        // The new list is duplicated before the old one is closed, so passing in the list already
        // held does not close it first. Only models are dropped, since the measured size depends
        // on the number of images and not on the image list.
        l->imageList = list ? (HFrameImageList)HandleDuplicate(list) : nullptr;
        if (old)
            HandleClose(old);
        for (uint32_t r = 0; r < l->Rows(); ++r)
            DropRowModels(l, r);
        FrameClearContent(id);
        return 0;
    }
    case CTL_LIST_MSG_CHANGE:
        Change(id, l, (const CtlListItem*)payload);
        return 0;
    case CTL_LIST_MSG_SET_TOP:
        // Taken as unsigned, so a very large value is clamped to the last page instead of being
        // treated as negative.
        SetTop(l, (int64_t)(uint32_t)(uintptr_t)payload);
        return 0;
    case CTL_LIST_MSG_SCROLL_CLASS: {
        const FrameId bar = Bar(l);
        ASSERT_TEXT(bar, "scroll");
        if (bar && payload)
            FrameAddClass(bar, (FrameProc)const_cast<void*>(payload), 0);
        return 0;
    }
    case CTL_LIST_MSG_SELECT: {
        const uint32_t row = (uint32_t)(uintptr_t)payload;
        // Selecting the current row again does nothing, and a change made by message is not
        // notified; only the keyboard and the mouse notify through Select.
        if (row != l->m_selection)
            Select(id, hdr, row, false);
        return 0;
    }
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
        const FrameTextBlock* b = (const FrameTextBlock*)payload;
        if (b && b->models)
            FrameAddTextBlock(id, b);
        return 0;
    }

    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

// Entry point for all messages. Creation and destruction manage the instance in the param slot;
// the rest run under a Hold and go to one of three handlers. What a handler does not claim goes to
// FrameDefProc, unless the frame was destroyed meanwhile.
int32_t CtlListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE:
        return CtlAnswerQueryBase(hdr, payload, reply);
    case FRAME_MSG_CLASS_INIT:
    case FRAME_MSG_CLASS_TERM:
        return FrameDefProc(hdr, payload, reply);
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!obj");
        if (*hdr->param)
            return FrameDefProc(hdr, payload, reply);
        auto* l = new ListInstance;
        l->m_frame = id;
        l->header = (hdr->styles & CTL_LIST_STYLE_HEADER) ? 1 : 0;
        l->originBottom = (hdr->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) != 0;
        ASSERT_TEXT(!l->header || !l->originBottom, "!FrameTestStyles(m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM)");
        if (l->header)
            l->originBottom = false;
        l->ops = (hdr->styles & CTL_LIST_STYLE_OWNER_DRAW) ? (ListOps*)&s_ownerOps : (ListOps*)&s_defaultOps;
        *hdr->param = l;
        {
            // The instance is stored in the slot before Create runs, because Create looks it up
            // there and sends messages that need it. The Hold ends with this block, so the list
            // may be gone after it and only the frame id is used from here on.
            Hold hold(l);
            Create(id, hdr, payload ? (const CtlListCreate*)((const FrameMsgCreate*)payload)->createParam : nullptr);
        }
        if (!FrameIsValid(id))
            return 0;
        return FrameDefProc(hdr, payload, reply);
    }
    case FRAME_MSG_DESTROY:
        if (auto* l = (ListInstance*)*hdr->param) {
            // The parent hears of every row that goes, as at a removal: last
            // row first, the header too.  Its handler may change the list or
            // destroy it (and the list's frame) again.
            if (!l->dead) {
                // If a handler destroys the frame again, the inner call finishes the rows, clears
                // the slot and marks the list dead, but does not free it because busy is still 1.
                // This loop then finds no list, and the end of this Hold frees it.
                Hold hold(l);
                for (;;) {
                    ListInstance* now = Lookup(id, hdr);
                    if (!now || !now->Rows() || !FreeRow(id, hdr, now->Rows() - 1))
                        break;
                }
            }
            if (!FrameIsValid(id) || !*hdr->param)
                return 0;
            l = (ListInstance*)*hdr->param;
            *hdr->param = nullptr;
            l->dead = true;
            // Inside another message the list stays allocated, marked dead, and the outermost Hold
            // frees it. Otherwise it can go at once.
            if (!l->busy)
                Destroy(l);
        }
        return FrameDefProc(hdr, payload, reply);
    default:
        break;
    }

    ListInstance* l = (ListInstance*)CtlInstanceGet(hdr);
    if (!l)
        return FrameDefProc(hdr, payload, reply);
    Hold hold(l);
    bool handled = false;
    int32_t result;
    // The list's own messages start at FRAME_MSG_EX; everything below that belongs to the frame
    // system.
    if (hdr->msgId >= FRAME_MSG_EX)
        result = ControlMessage(id, hdr, l, payload, reply, &handled);
    else if (IsInputMessage(hdr->msgId))
        result = InputMessage(id, hdr, l, payload, reply, &handled);
    else
        result = FrameMessage(id, hdr, l, payload, reply, &handled);
    if (handled)
        return result;
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, payload, reply);
}

namespace {

// A frame id of 0 asserts; if execution goes on, 0 is returned and reply is left untouched, so the
// getters below return the defaults they start with.
int32_t Send(FrameId frameId, uint32_t msgId, const void* payload, void* reply) {
    ASSERT(frameId);
    return frameId ? FrameSendMsg(frameId, msgId, payload, reply) : 0;
}

}  // namespace

void CtlListInsert(FrameId frameId, const CtlListItem* items) { Send(frameId, CTL_LIST_MSG_INSERT, items, nullptr); }
void CtlListClear(FrameId frameId) { Send(frameId, CTL_LIST_MSG_CLEAR, nullptr, nullptr); }
void CtlListRemove(FrameId frameId, uint32_t row) { CtlSendMsg72(frameId, row); }
void CtlListSetTop(FrameId frameId, uint32_t row) { Send(frameId, CTL_LIST_MSG_SET_TOP, (const void*)(uintptr_t)row, nullptr); }
void CtlListSelect(FrameId frameId, uint32_t row) { Send(frameId, CTL_LIST_MSG_SELECT, (const void*)(uintptr_t)row, nullptr); }

uint32_t CtlListCount(FrameId frameId) {
    uint32_t count = 0;
    Send(frameId, CTL_LIST_MSG_COUNT, nullptr, &count);
    return count;
}

int32_t CtlListGetTop(FrameId frameId) {
    int32_t top = 0;
    Send(frameId, CTL_LIST_MSG_GET_TOP, nullptr, &top);
    return top;
}

// Returns -1 when nothing is selected, as NONE becomes -1 in the cast made by the message handler.
int32_t CtlListGetSelection(FrameId frameId) {
    int32_t selection = -1;
    Send(frameId, CTL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    return selection;
}
