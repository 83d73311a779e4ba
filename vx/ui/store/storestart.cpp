/*
 * Builds a store start page: a title, a strip, a banner picked from account flags, and a scrolling
 * view holding two shelves of products. Creation runs downwards, the page making its shelves and
 * each shelf making a header and a list. Measuring and layout derive sizes by the same steps, so a
 * change in one needs its twin in the other. Clicks leave as broadcasts that name a category and,
 * for the banner, a product row. Heights run upwards from y = 0 at the bottom, so the top of a
 * frame is its largest y.
 */
#include "vx/ui/store/storestart.h"

#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/conststore.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/store/storebanner.h"
#include "vx/ui/store/storebutton.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsgstore.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint64_t MASK_B_ADVERTISED = 0x20000;  // with it, flag 0x100 advertises no product

// First matching line wins; a line with `withoutMaskB` matches only while
// the second mask lacks MASK_B_ADVERTISED.
struct FlagLine {
    // Tested against the cart's flags, while MASK_B_ADVERTISED is tested against the second mask.
    // The bit 0x20000 occurs in both and means separate things.
    uint32_t flag;
    uint32_t value;
    bool     withoutMaskB;
};
// Flag 0x100 is listed twice on purpose. Its first line outranks 0x80 and 0x80000 while the second
// mask lacks MASK_B_ADVERTISED; with that bit set only the later line counts, and 0x100 ranks
// below them. Flags 0x180 thus give kind 10 without the bit and kind 9 with it.
constexpr FlagLine s_kindLines[] = {
    {0x4, 1, false},      {0x8, 4, false},      {0x20, 7, false},     {0x40, 8, false},
    {0x40000, 20, false}, {0x100, 10, true},    {0x80, 9, false},     {0x80000, 21, false},
    {0x100, 10, false},   {0x200, 11, false},   {0x400, 12, false},   {0x4000, 16, false},
    {0x8000, 17, false},  {0x10000, 18, false}, {0x20000, 19, false},
};
// The same kind as the 0x400 line gives. That line is still needed, as it stops the search before
// the lines after it: flags 0x4400 give 12, not 16.
constexpr uint32_t KIND_NONE = 12;
// Here 0x100 has just the conditional line, so with MASK_B_ADVERTISED set it yields no row
// although it still yields a kind. Flags such as 0x4 or 0x4000 have a kind but no row either.
constexpr FlagLine s_rowLines[] = {
    {0x20, 73, false},    {0x8, 61, false},     {0x40, 76, false},    {0x40000, 95, false},
    {0x100, 17, true},    {0x80, 79, false},    {0x80000, 98, false}, {0x200, 83, false},
    {0x400, 87, false},   {0x20000, 92, false},
};

// One set bit in common is enough for a line to match, and the order of the table decides between
// several. With flags 0 no line can match and the result is `none`.
template <size_t N> uint32_t FirstMatch(const FlagLine (&lines)[N], uint32_t flags, uint64_t maskB, uint32_t none) {
    for (const FlagLine& line : lines)
        if ((flags & line.flag) && !(line.withoutMaskB && (maskB & MASK_B_ADVERTISED)))
            return line.value;
    return none;
}

uint64_t MaskB() {
    // Zeroed first, so bytes the call leaves alone count as clear bits.
    uint8_t  bytes[8] = {};
    uint64_t mask = 0;
    GcAccountGetMaskB(0, bytes);
    // Takes the bytes in the machine's own order: on a little-endian machine MASK_B_ADVERTISED is
    // bit 1 of bytes[2]. The copy also avoids reading a byte array through a uint64_t pointer.
    memcpy(&mask, bytes, sizeof(mask));
    return mask;
}

constexpr uint32_t TEXT_FORMAT = 64, WHITE = 0xFFFFFFFF;
constexpr uint32_t CHILD_STYLE = 0x300;

// A markup text with the page's format, text style and colour.
FrameId CreateMarkup(FrameId parent, uint32_t style, int32_t code, TextId text, int32_t textStyle) {
    const FrameId f = FrameCreate(parent, style, code, CtlTextMlProc, (uintptr_t)TextEncode(text), nullptr);
    if (!f)
        return 0;
    // The format travels as a number inside the pointer argument, whereas the colour below is
    // passed by address.
    FrameSendMsg(f, CTL_TEXTML_MSG_SET_FORMAT, (const void*)(uintptr_t)TEXT_FORMAT, nullptr);
    FrameSetTextStyle(f, textStyle);
    FrameSendMsg(f, CTL_TEXTML_MSG_SET_TEXT_COLOR, &WHITE, nullptr);
    return f;
}

// The strip's and the shelf headers' art: 32 x 24 of a 32 x 32 file.
constexpr uint32_t STRIP_TEX_OP = 18;
constexpr unsigned STRIP_LAYER = 7;
void PaintStrip(FrameId frameId, const void* payload) {
    const FramePaintParam* paint = (const FramePaintParam*)payload;
    if (paint && (paint->layerFlags & 1))
        UiArtAddRegion(frameId, paint->client, STORE_START_STRIP_ART, {32, 32}, {0, 0}, {32, 24}, STRIP_TEX_OP, 0,
                       STRIP_LAYER, nullptr);
}

// Reached with a product's category from the banner and with the shelf index, 0 or 1, from a shelf
// header.
void ShowCategory(uint32_t category) {
    UiMsgBroadcast<UI_MSG_STORE_SHOW_CATEGORY>(UiMsgStoreCategory{category});
}

//============================================================================
// Start page
//============================================================================

class StartPage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        CreateMarkup(id, CHILD_STYLE, STORE_START_CHILD_TITLE, TEXT_TITLE, TITLE_TEXT_STYLE);
        FrameCreate(id, CHILD_STYLE, STORE_START_CHILD_STRIP, StoreStartStripProc, 0, nullptr);
        // The banner is chosen once, from the flags of the page's creation.
        const StoreShopCart* cart = StoreGetCart();
        // Without a cart the flags are 0, which gives the KIND_NONE banner and no product row.
        // Both masks are kept in members so that a later click resolves to the product of the
        // banner on show, even if the account's flags have changed since.
        m_flags = cart ? cart->TestFlags(~0u) : 0;
        m_maskB = MaskB();
        // The banner record and the view's page record are locals passed by address, so those
        // addresses are valid only until OnCreate returns.
        const StoreBannerRecord banner = {StoreStartBannerKind(m_flags, m_maskB)};
        FrameCreate(id, CHILD_STYLE, STORE_START_CHILD_BANNER, StoreBannerProc, (uintptr_t)&banner, nullptr);
        const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
        const FrameId view = FrameCreate(id, VIEW_STYLE, STORE_START_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
        // Stays 0 if the view gives no page, and then no shelves are added. The shelf number
        // serves both as the item's code and as its create parameter.
        FrameId shelves = 0;
        if (view)
            FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &shelves);
        if (shelves)
            for (int32_t shelf = 0; shelf < 2; ++shelf)
                CtlFrameListAddItem(shelves, CHILD_STYLE, shelf, StoreShelfProc, (uintptr_t)shelf);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != STORE_START_CHILD_BANNER || n->notifyId != STORE_BANNER_NOTIFY_CLICKED)
            return;
        const uint32_t row = StoreStartBannerRow(m_flags, m_maskB);
        // The range check comes before the lookup because the row may be STORE_ROW_NONE, in which
        // case the click has no effect.
        const StoreData* data = row < STORE_ROWS ? ConstStoreGet(row) : nullptr;
        if (!data)
            return;
        // The category goes out before the product row.
        ShowCategory(data->category);
        UiMsgBroadcast<UI_MSG_STORE_SHOW_PRODUCT>(UiMsgStoreRow{row});
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // Stack lowers the top edge past the title, strip and banner; what remains below goes to
        // the view. The clamps keep its size from going negative when the page is shorter than the
        // stack.
        FrameRectF margins = {0, 0, layout->width, layout->height};
        Stack(&margins, true);
        if (const FrameId view = FrameGetChild(frameId, STORE_START_CHILD_VIEW))
            FrameSetRect(view, Vec2{margins.x0, margins.y0},
                         Vec2{fmaxf(margins.x1 - margins.x0, 0), fmaxf(margins.y1 - margins.y0, 0)});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        // A very high top edge stands in for the unknown height, and the distance Stack moves it
        // down is the height used. With a half line of 10, a title of 30, a strip of 50 and a
        // banner of 200, the edge falls by 290 and rises by 3, so 287 is added to the view's
        // height. Floats near 1e6 are 1/16 apart, so the sum is rounded to that step.
        FrameRectF margins = {0, 0, measure->width, 1e6f};
        Stack(&margins, false);
        const Vec2 view = FrameMeasure(FrameGetChild(frameId, STORE_START_CHILD_VIEW), Vec2{measure->width, 0});
        *measure->result = Vec2{measure->width, 1e6f - margins.y1 + view.y};
    }

private:
    // Title, strip and banner from the top, each taking its height; the
    // banner's lower edge overlaps the view by 3.
    void Stack(FrameRectF* margins, bool place) {
        // Half a line is left free above the title and to its left. The left edge is restored
        // afterwards, so the strip and the banner get the whole width.
        const float half = FrameGetLineHeight(frameId) / 2;
        const float left = margins->x0;
        margins->y1 -= half;
        margins->x0 += half;
        Take(FrameGetChild(frameId, STORE_START_CHILD_TITLE), false, margins, place);
        margins->x0 = left;
        Take(FrameGetChild(frameId, STORE_START_CHILD_STRIP), true, margins, place);
        Take(FrameGetChild(frameId, STORE_START_CHILD_BANNER), false, margins, place, true);
        // Applied while measuring too, or the page would ask for 3 more than its layout uses.
        margins->y1 += 3;
    }
    // Places f at the top of the margins (full width, or its measured width:
    // centred or at the left) and takes its height off them.
    static void Take(FrameId f, bool fullWidth, FrameRectF* margins, bool place, bool centred = false) {
        // A missing child takes no height, so the ones after it move up.
        if (!f)
            return;
        const float width = margins->x1 - margins->x0;
        const Vec2  size = FrameMeasure(f, Vec2{width, 0});
        const float w = fullWidth ? width : size.x;
        // In a width of 600, a centred frame 400 wide starts at x = 100.
        const float x = centred ? margins->x0 + (width - w) / 2 : margins->x0;
        // The edge is lowered before placing, because a frame's position is its bottom left corner
        // and the new edge is exactly that.
        margins->y1 -= size.y;
        if (place)
            FrameSetRect(f, Vec2{x, margins->y1}, Vec2{fmaxf(w, 0), size.y});
    }

    static constexpr TextId   TEXT_TITLE = 73491;
    static constexpr int32_t  TITLE_TEXT_STYLE = 9;
    static constexpr uint32_t VIEW_STYLE = 0x20300;
    uint32_t m_flags = 0;
    uint64_t m_maskB = 0;
};

//============================================================================
// Strip
//============================================================================

class Strip : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // The text still sets the strip's height after this FrameShow call, since OnMeasure and
        // OnLayout go by its measured size.
        if (const FrameId text = CreateMarkup(frameId, CHILD_STYLE, 0, STRIP_TEXT, STRIP_TEXT_STYLE))
            FrameShow(text, 0);
    }
    void OnPaint(const void* payload) override { PaintStrip(frameId, payload); }
    void OnLayout(const FrameMsgLayout* layout) override {
        const FrameId text = FrameGetChild(frameId, 0);
        if (!layout || !text)
            return;
        const Vec2 t = FrameMeasure(text, Vec2{layout->width, 0});
        // Leaves one line height free above the text. At the height OnMeasure asks for, the text's
        // y comes out as 0.
        FrameSetRect(text, Vec2{(layout->width - t.x) / 2, layout->height - FrameGetLineHeight(frameId) - t.y}, t);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const Vec2 t = FrameMeasure(FrameGetChild(frameId, 0), Vec2{measure->width, 0});
        *measure->result = Vec2{measure->width, FrameGetLineHeight(frameId) + t.y};
    }

private:
    static constexpr TextId  STRIP_TEXT = 73493;
    static constexpr int32_t STRIP_TEXT_STYLE = 9;
};

//============================================================================
// Shelves
//============================================================================

// The shelf's products side by side from the left, at y = 0.
void ShelfArrange(const TArray<FrameId>* items, const FrameMsgLayout*) {
    // Running left edge: products 100 and 120 wide start at 0 and 100, and ShelfMeasure reports
    // 220 for the pair. Both functions must measure the items alike, or the list's frame would not
    // fit its content.
    float x = 0;
    for (unsigned i = 0; items && i < items->Count(); ++i) {
        const Vec2 size = FrameMeasureUnbounded((*items)[i]);
        FrameSetRect((*items)[i], Vec2{x, 0}, size);
        x += size.x;
    }
}
void ShelfMeasure(const TArray<FrameId>* items, const FrameMsgMeasure* measure) {
    Vec2 total = {0, 0};
    for (unsigned i = 0; items && i < items->Count(); ++i) {
        const Vec2 size = FrameMeasureUnbounded((*items)[i]);
        total.x += size.x;
        // Side by side, the products add their widths but need only the tallest height.
        total.y = fmaxf(total.y, size.y);
    }
    if (measure && measure->result)
        *measure->result = total;
}

// Any nonzero parameter counts as 1 and a missing create record as 0, so the result can be used as
// a category without a range check.
uint32_t ShelfIndex(const FrameMsgCreate* create) { return create && create->createParam ? 1 : 0; }

// A header across the top with the product list centred beneath it. The list frame is generic; its
// arrangement comes from the two handlers set at creation.
class Shelf : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        const uint32_t index = ShelfIndex(create);
        FrameCreate(id, CHILD_STYLE, STORE_SHELF_CHILD_HEADER, StoreShelfHeaderProc, index, nullptr);
        if (const FrameId list = FrameCreate(id, CHILD_STYLE, STORE_SHELF_CHILD_LIST, CtlFrameListProc, 0, nullptr)) {
            CtlFrameListSetLayoutHandler(list, ShelfArrange);
            CtlFrameListSetMeasureHandler(list, ShelfMeasure);
        }
        // Comes last, once the list child exists and has its layout and measure handlers.
        StartPageListRefresh(id);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const FrameId header = FrameGetChild(frameId, STORE_SHELF_CHILD_HEADER);
        const FrameId list = FrameGetChild(frameId, STORE_SHELF_CHILD_LIST);
        const Vec2    h = FrameMeasure(header, Vec2{layout->width, 0});
        FrameSetRect(header, Vec2{0, layout->height - h.y}, Vec2{layout->width, h.y});
        const Vec2 l = FrameMeasure(list, Vec2{layout->width, 0});
        // The list's top touches the header's bottom, so at the height OnMeasure asks for its y is
        // 0.
        FrameSetRect(list, Vec2{(layout->width - l.x) / 2, layout->height - h.y - l.y}, l);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const Vec2 h = FrameMeasure(FrameGetChild(frameId, STORE_SHELF_CHILD_HEADER), Vec2{measure->width, 0});
        const Vec2 l = FrameMeasure(FrameGetChild(frameId, STORE_SHELF_CHILD_LIST), Vec2{measure->width, 0});
        *measure->result = Vec2{measure->width, h.y + l.y};
    }
};

// Keeps the shelf's index from creation, which picks the title text and is the category that
// opens. A left press on the header and a click on the link's anchor both end in Open.
class ShelfHeader : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        m_index = ShelfIndex(create);
        if (const FrameId title = CreateMarkup(id, CHILD_STYLE, STORE_SHELF_HEADER_CHILD_TITLE,
                                               m_index ? TEXT_SHELF_SECOND : TEXT_SHELF_FIRST, TITLE_TEXT_STYLE))
            FrameSetMouseFlags(title, 0, ~0u);
        if (const FrameId link = CreateMarkup(id, LINK_STYLE, STORE_SHELF_HEADER_CHILD_LINK, TEXT_LINK, LINK_TEXT_STYLE))
            FrameSendMsg(link, CTL_TEXTML_MSG_SET_ANCHOR_COLOR, &WHITE, nullptr);
    }
    void OnPaint(const void* payload) override { PaintStrip(frameId, payload); }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            Open();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->controlId == STORE_SHELF_HEADER_CHILD_LINK && n->notifyId == CTL_TEXTML_NOTIFY_ANCHOR)
            Open();
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float   half = FrameGetLineHeight(frameId) / 2;
        const FrameId title = FrameGetChild(frameId, STORE_SHELF_HEADER_CHILD_TITLE);
        const FrameId link = FrameGetChild(frameId, STORE_SHELF_HEADER_CHILD_LINK);
        const Vec2    t = FrameMeasure(title, Vec2{layout->width, 0});
        // The title alone is centred; the link hangs off its right side and does not shift it.
        const float   titleX = (layout->width - t.x) / 2, titleY = layout->height - half - t.y;
        FrameSetRect(title, Vec2{titleX, titleY}, t);
        // In a width of 600, a title 200 wide starts at 200, so the link starts at 450 and is
        // measured with the remaining 150. The clamp gives it 0 when the title leaves no room.
        const float left = titleX + t.x + LINK_GAP;
        const Vec2  k = FrameMeasure(link, Vec2{fmaxf(layout->width - left, 0), 0});
        // Centres the link on the title's height, whichever of the two is taller.
        FrameSetRect(link, Vec2{left, titleY + (t.y - k.y) / 2}, k);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const float half = FrameGetLineHeight(frameId) / 2;
        const Vec2  t = FrameMeasure(FrameGetChild(frameId, STORE_SHELF_HEADER_CHILD_TITLE), Vec2{measure->width, 0});
        const Vec2  k = FrameMeasure(FrameGetChild(frameId, STORE_SHELF_HEADER_CHILD_LINK), Vec2{0, 0});
        *measure->result = Vec2{measure->width, half + fmaxf(t.y, k.y)};
    }

private:
    void Open() {
        ShowCategory(m_index);
        StorePlaySound();
    }
    static constexpr TextId   TEXT_SHELF_FIRST = 73494, TEXT_SHELF_SECOND = 73495, TEXT_LINK = 73492;
    static constexpr int32_t  TITLE_TEXT_STYLE = 8, LINK_TEXT_STYLE = 1;
    static constexpr uint32_t LINK_STYLE = 0x20300;
    static constexpr float    LINK_GAP = 50;
    // Also the category number, so the order of the shelves on the page must match the numbering
    // of the categories.
    uint32_t m_index = 0;
};

}  // namespace

// Depends on its arguments alone; the page calls it once, at creation.
uint32_t StoreStartBannerKind(uint32_t flags, uint64_t maskB) { return FirstMatch(s_kindLines, flags, maskB, KIND_NONE); }

// May return STORE_ROW_NONE, so check the result against STORE_ROWS before looking the row up, as
// StartPage::OnNotify does.
uint32_t StoreStartBannerRow(uint32_t flags, uint64_t maskB) {
    return FirstMatch(s_rowLines, flags, maskB, STORE_ROW_NONE);
}

// This proc and the three below are how frames reach the classes in the unnamed namespace: the
// page passes the strip's and the shelf's to its children, and a shelf passes the header's.
int32_t StoreStartPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<StartPage>(hdr, payload, reply);
}

int32_t StoreStartStripProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Strip>(hdr, payload, reply);
}

int32_t StoreShelfProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Shelf>(hdr, payload, reply);
}

int32_t StoreShelfHeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ShelfHeader>(hdr, payload, reply);
}
