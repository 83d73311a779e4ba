// The page control.
//
// A page's class and its button's class come from the metrics; every pushed
// class's index is kept in the frame's user value (0: none pushed; index 0
// is never a pushed class), so that leaving single-page mode can swap them.
#include "engine/controls/ctlpage.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frdraw.h"

#include <math.h>

namespace {

// Holds pages and their tab buttons as children of one frame and shows the chosen page. The two
// kinds are told apart by child code alone, a button's code being the complement of its page's.
// OnMessage hands the work to the free functions before it, which find the instance again through
// the message header. A first page, a button click and a show request all go through Select, which
// alone changes the current page; Layout and Measure then work from metrics fetched by message.
// Calls out may destroy the frame, so its validity is tested again after many of them.
struct PageInstance : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    // Stays -1 until Select first succeeds; Select and Measure take only values from 0 up as a
    // page to look for.
    int32_t  current = -1;
    // Layout compares its new count with this and asks for a new size only on a change, so an
    // unchanged layout does not set off another measure.
    unsigned rows = 1;  // of the last multi-row layout
};

// The complement undoes itself, so the same operation leads back from button to page: page 0 has
// button -1, page 5 has button -6.
int32_t ButtonCode(int32_t pageCode) { return ~pageCode; }

// Validity is tested first, so the slot behind hdr->param is read only while the frame exists.
// Callers must expect null.
PageInstance* Lookup(FrameId id, const FrameMsgHdr* hdr) {
    return FrameIsValid(id) && hdr->param ? (PageInstance*)*hdr->param : nullptr;
}

FrameId FirstChild(FrameId id) { return FrameGetRelation(id, FRAME_RELATION_CHILD_FIRST, 0); }
FrameId NextChild(FrameId id, FrameId child) { return FrameGetRelation(id, FRAME_RELATION_CHILD_NEXT, child); }

unsigned ButtonCount(FrameId id) {
    unsigned count = 0;
    for (FrameId c = FirstChild(id); c; c = NextChild(id, c))
        count += CtlPageIsBtnCode(FrameGetChildCode(c)) ? 1 : 0;
    return count;
}

// Hidden buttons count too, so the hidden tab of a lone page still makes one and a second page
// ends the mode. A frame without buttons is also single.
bool SinglePage(FrameId id, uint32_t style) {
    return (style & CTL_PAGE_STYLE_HIDE_SINGLE) && ButtonCount(id) <= 1;
}

// The frame sends the message to itself so that a class above can answer before the stock case in
// OnMessage. The payload tells it whether single-page mode applies.
CtlPageMetrics Metrics(FrameId id, bool single) {
    CtlPageMetrics m = {nullptr, nullptr, 0, 0, 0, 0, 0};
    FrameSendMsg(id, CTL_PAGE_MSG_METRICS, (const void*)(uintptr_t)(single ? 1 : 0), &m);
    return m;
}

// Pushes or swaps the class a page or a button takes from the metrics.  A
// child that has the class already keeps it: its slot is taken, and every
// page added after the first passes the earlier ones through here again.
void ApplyClass(FrameId child, FrameProc proc) {
    const uint32_t index = FrameGetUserData(child);
    if (index) {
        // A null class leaves the pushed one in place; nothing here takes a class off again.
        if (proc && !FrameHasClass(child, proc))
            FrameSetClass(child, index, proc, 0);
    } else if (proc) {
        FrameSetUserData(child, FrameAddClass(child, proc, 0));
    }
}

// Choosing the current page again, or a code without a page, changes nothing and sends no
// notification.
void Select(FrameId id, const FrameMsgHdr* hdr, int32_t code, bool notify) {
    PageInstance* p = Lookup(id, hdr);
    if (!p || p->current == code)
        return;
    const FrameId page = FrameGetChild(id, code);
    if (!page)
        return;
    const int32_t old = p->current;
    // Set before any frame is touched, so that a query made from within the calls below already
    // gets the new page.
    p->current = code;
    // The old page or its button may be gone already.
    if (const FrameId oldPage = old >= 0 ? FrameGetChild(id, old) : 0)
        FrameShow(oldPage, 0);
    if (const FrameId oldButton = old >= 0 ? FrameGetChild(id, ButtonCode(old)) : 0) {
        CtlBtnSetChecked(oldButton, false);
        FrameSetDepthLayer(oldButton, -1);
    }
    FrameShow(page, 1);
    const FrameId button = FrameGetChild(id, ButtonCode(code));
    if (button) {
        CtlBtnSetChecked(button, true);
        FrameSetDepthLayer(button, 1);
    }
    if (!FrameIsValid(id))
        return;
    FrameClearContent(id);
    FrameInvalidateLayout(id);
    // With a fit style the measured size follows the current page, so changing the page calls for
    // a new measure and not just a new layout.
    if (hdr->styles & (CTL_PAGE_STYLE_FIT_HEIGHT | CTL_PAGE_STYLE_FIT_WIDTH))
        FrameInvalidateSize(id);
    FrameActivate(page);
    if (notify && FrameIsValid(id))
        FrameNotify(id, CTL_PAGE_NOTIFY_CHOSEN, (uintptr_t)(intptr_t)code, 0);
}

FrameId AddPage(FrameId id, const FrameMsgHdr* hdr, const CtlPageAdd* add) {
    if (!ALWAYS_TEXT(!CtlPageIsBtnCode(add->pageCode), "!IsBtnCode(item.code)"))
        return 0;
    // Must be read before the page is created, as the page itself would then be the first child.
    const bool first = FirstChild(id) == 0;
    const FrameId page =
        FrameCreate(id, add->pageStyle | CTL_PAGE_STYLE_PAGE, add->pageCode, add->pageProc, add->pageParam, nullptr);
    if (!page || !FrameIsValid(id))
        return 0;
    FrameShow(page, 0);
    const FrameId button =
        FrameCreate(id, CTL_PAGE_BUTTON_STYLES, ButtonCode(add->pageCode), CtlBtnProc, add->buttonParam, nullptr);
    if (!FrameIsValid(id))
        return page;
    FrameSetDepthLayer(button, -1);
    // Asked after the button exists, so that it is counted: the first page gives one button and
    // single mode, the second gives two and ends it.
    const bool single = SinglePage(id, hdr->styles);
    const CtlPageMetrics m = Metrics(id, single);
    if (!FrameIsValid(id))
        return 0;
    if (button)
        ApplyClass(button, m.buttonClass);
    ApplyClass(page, m.pageClass);
    if (first) {
        // The first page becomes current at once, without a notification to the parent.
        Select(id, hdr, add->pageCode, false);
        if (single && button)
            FrameShow(button, 0);
    } else if (hdr->styles & CTL_PAGE_STYLE_HIDE_SINGLE) {
        // Leaving single-page mode: the earlier children take the classes
        // of the new metrics, and the tabs show.
        for (FrameId c = FirstChild(id); c; c = NextChild(id, c)) {
            if (c == page || c == button)
                continue;
            const bool isButton = CtlPageIsBtnCode(FrameGetChildCode(c));
            ApplyClass(c, isButton ? m.buttonClass : m.pageClass);
            if (isButton)
                FrameShow(c, 1);
        }
    }
    if (FrameIsValid(id)) {
        FrameClearContent(id);
        FrameInvalidateLayout(id);
    }
    // The calls above can run code that destroys the new page, so its id is checked before it is
    // handed out.
    return FrameIsValid(page) ? page : 0;
}

// Buttons wider than their share are cut to one cap: each round lowers the
// cap to the widest button below it, until the row fits or that button is
// narrower than the average share, which then becomes the cap.
float ButtonCap(const TArray<float>& widths, float available, float spacing) {
    float cap = INFINITY;
    const unsigned count = widths.Count();
    // An empty row has no share to compute; returning here avoids a division by zero.
    if (!count)
        return cap;
    // With widths 100, 60, 30 and no spacing, 150 available gives caps 100, then 60, where
    // 60+60+30 fits. With 120 available the share is 40; at cap 60 the next width, 30, is below
    // it, so the cap becomes 40 and the row takes 110.
    const float share = available / (float)count;
    // Round 0 only brings the cap down to the widest button, which cuts nothing, hence one round
    // more than there are buttons.
    for (unsigned round = 0; round <= count; ++round) {
        float sum = 0, largest = 0;
        for (float measured : widths) {
            const float w = measured < cap ? measured : cap;
            sum += w + spacing;
            if (w < cap && w > largest)
                largest = w;
        }
        if (sum <= available)
            break;
        if (largest < share) {
            cap = share;
            break;
        }
        cap = largest;
    }
    return cap;
}

void Layout(FrameId id, const FrameMsgHdr* hdr, const FrameMsgLayout* msg) {
    const uint32_t style = hdr->styles;
    const bool single = SinglePage(id, style);
    const CtlPageMetrics m = Metrics(id, single);
    if (!FrameIsValid(id))
        return;
    TArray<FrameId> pages(16), buttons(16);
    for (FrameId c = FirstChild(id); c; c = NextChild(id, c)) {
        if (!CtlPageIsBtnCode(FrameGetChildCode(c)))
            pages.Add(c);
        else if (FrameIsShown(c))
            buttons.Add(c);
    }
    // The lone page takes the whole frame, with no room kept for a row of buttons.
    if (single) {
        for (FrameId page : pages)
            FrameSetRect(page, Vec2{0, 0}, Vec2{msg->width, msg->height});
        return;
    }
    const bool multiRow = (style & CTL_PAGE_STYLE_MULTI_ROW) != 0;
    TArray<float> widths(16);
    for (FrameId button : buttons)
        widths.Add(FrameMeasure(button, Vec2{0, 0}).x);
    // Several rows wrap instead of shrinking, so their buttons keep the measured width.
    const float cap = multiRow ? INFINITY : ButtonCap(widths, fmaxf(msg->width - m.leftIndent, 0), m.buttonSpacing);

    // The first row lies at the high end of y and further rows step down from it. At height 300
    // and row height 20, rows start at 280 and 260, and with no gap the pages get a height of 260.
    float x = m.leftIndent, y = msg->height - m.rowHeight;
    unsigned rows = 1;
    for (unsigned i = 0; i < buttons.Count(); ++i) {
        // The minimum is applied last, so it wins over a smaller cap.
        const float w = fmaxf(fminf(widths[i], cap), m.minButtonWidth);
        // A button that starts its row stays there, however wide.
        if (multiRow && x > m.leftIndent && x + w + m.buttonSpacing > msg->width) {
            x = m.leftIndent;
            y -= m.rowHeight;
            ++rows;
        }
        FrameSetRect(buttons[i], Vec2{x, y}, Vec2{w, m.rowHeight});
        x += w + m.buttonSpacing;
    }
    const float pageHeight = fmaxf(y - m.pageGap, 0);
    // Hidden pages get the same rectangle as the shown one.
    for (FrameId page : pages)
        FrameSetRect(page, Vec2{0, 0}, Vec2{msg->width, pageHeight});
    PageInstance* p = Lookup(id, hdr);
    if (multiRow && p && p->rows != rows) {
        p->rows = rows;
        FrameInvalidateSize(id);
    }
}

void Measure(FrameId id, const FrameMsgHdr* hdr, const FrameMsgMeasure* msg) {
    const uint32_t style = hdr->styles;
    const bool single = SinglePage(id, style);
    const CtlPageMetrics m = Metrics(id, single);
    PageInstance* p = Lookup(id, hdr);
    if (!p || !msg->result)
        return;
    // Zero when nothing is selected, so under a fit style no page adds to that direction.
    const FrameId current = p->current >= 0 ? FrameGetChild(id, p->current) : 0;
    Vec2 size = {0, 0};
    float lowest = INFINITY, highest = -INFINITY, tallest = 0;
    for (FrameId c = FirstChild(id); c; c = NextChild(id, c)) {
        if (CtlPageIsBtnCode(FrameGetChildCode(c))) {
            if (!FrameIsShown(c))
                continue;
            Vec2 pos, placed;
            // The positions come from the last layout, so a changed row count shows up here only
            // after Layout has run and invalidated the size.
            FrameGetLayoutInfo(c, &pos, &placed, nullptr, nullptr);
            lowest = fminf(lowest, pos.y);
            highest = fmaxf(highest, pos.y);
            tallest = fmaxf(tallest, placed.y);
            continue;
        }
        const Vec2 s = FrameMeasure(c, Vec2{msg->width, msg->height});
        // Without the fit style the width covers the widest page; with it only the current page
        // counts. Height works the same way below.
        if (!(style & CTL_PAGE_STYLE_FIT_WIDTH) || c == current)
            size.x = fmaxf(size.x, s.x);
        if (!(style & CTL_PAGE_STYLE_FIT_HEIGHT) || c == current)
            size.y = fmaxf(size.y, s.y);
    }
    // Counts the rows beyond the first: buttons at 260 and 280, 20 high, give 20/20, so one extra
    // row. Adding 0.5 before floorf rounds to the nearest whole. Without shown buttons the
    // infinite start values fail the test.
    if ((style & CTL_PAGE_STYLE_MULTI_ROW) && tallest > 0 && highest > lowest)
        size.y += floorf((highest - lowest) / tallest + 0.5f) * m.rowHeight;
    if (!single)
        size.y += m.rowHeight;
    *msg->result = size;
}

void Notified(FrameId id, const FrameMsgHdr* hdr, const FrameMsgNotify* n) {
    // Only direct children are heard, and ids below FRAME_NOTIFY_EX are dropped.
    if (FrameGetParent(n->frameId) != id || n->notifyId < FRAME_NOTIFY_EX)
        return;
    if (!CtlPageIsBtnCode(n->controlId)) {
        // The record lives on the stack, so a receiver must copy what it wants to keep.
        const CtlPageNotify record = {n->controlId, n->notifyId, n->notifyData};
        FrameNotify(id, CTL_PAGE_NOTIFY_PAGE, (uintptr_t)&record, 0);
    } else if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
        // A click is the one path that asks Select to notify the parent.
        Select(id, hdr, ~n->controlId, true);
    }
}

void PageInstance::OnCreate(uintptr_t) {
}

void PageInstance::OnDestroy() {
}

int32_t PageInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    const FrameId id = frameId;
    PageInstance* p = this;
    // Meaningful only for messages whose payload is a page or button code; for the others this is
    // just a converted pointer that goes unused.
    const int32_t code = (int32_t)(uintptr_t)payload;
    *handled = true;
    // Cases that return end the message here. Those that break reach the bottom, where handled is
    // cleared, even though their work is done and any reply is written.
    switch (hdr->msgId) {
    case FRAME_MSG_NOTIFY:
        if (payload)
            Notified(id, hdr, (const FrameMsgNotify*)payload);
        break;
    case FRAME_MSG_LAYOUT:
        if (payload)
            Layout(id, hdr, (const FrameMsgLayout*)payload);
        return 0;
    case FRAME_MSG_MEASURE:
        if (payload)
            Measure(id, hdr, (const FrameMsgMeasure*)payload);
        return 0;
    case CTL_PAGE_MSG_ADD_PAGE: {
        ASSERT_TEXT(payload, "item");
        const FrameId page = payload ? AddPage(id, hdr, (const CtlPageAdd*)payload) : 0;
        if (reply)
            *(FrameId*)reply = page;
        break;
    }
    case CTL_PAGE_MSG_DISABLE_PAGE:
    case CTL_PAGE_MSG_ENABLE_PAGE:
        // Only the button is enabled or disabled; the page frame keeps its state, and Select does
        // not ask for it. A button code passed by mistake finds nothing.
        if (const FrameId button = CtlPageIsBtnCode(code) ? 0 : FrameGetChild(id, ButtonCode(code)))
            FrameEnable(button, hdr->msgId == CTL_PAGE_MSG_ENABLE_PAGE);
        break;
    case CTL_PAGE_MSG_GET_CURRENT:
        if (ALWAYS_TEXT(reply, "code"))
            *(int32_t*)reply = p->current;
        break;
    case CTL_PAGE_MSG_GET_PAGE:
        ASSERT_TEXT(!CtlPageIsBtnCode(code), "!IsBtnCode(pageCode)");
        if (ALWAYS_TEXT(reply, "itemFrame"))
            *(FrameId*)reply = CtlPageIsBtnCode(code) ? 0 : FrameGetChild(id, code);
        break;
    case CTL_PAGE_MSG_PAGE_OF_BUTTON:
        ASSERT_TEXT(CtlPageIsBtnCode(code), "IsBtnCode(btnCode)");
        if (ALWAYS_TEXT(reply, "pageCode"))
            *(int32_t*)reply = ~code;
        break;
    case CTL_PAGE_MSG_IS_PAGE_ENABLED: {
        ASSERT_TEXT(!CtlPageIsBtnCode(code), "!IsBtnCode(pageCode)");
        ASSERT_TEXT(reply, "isEnabled");
        const FrameId button = CtlPageIsBtnCode(code) ? 0 : FrameGetChild(id, ButtonCode(code));
        ASSERT_TEXT(button, "btnFrame");
        // A page without a button reads as disabled.
        if (reply)
            *(uint32_t*)reply = button && FrameIsEnabled(button) ? 1 : 0;
        break;
    }
    case CTL_PAGE_MSG_SHOW_PAGE:
        if (ALWAYS_TEXT(!CtlPageIsBtnCode(code), "!IsBtnCode(code)"))
            Select(id, hdr, code, false);
        break;
    case CTL_PAGE_MSG_METRICS:
        // The stock look, unless a class above answered.
        if (reply)
            *(CtlPageMetrics*)reply = CtlPageMetrics{nullptr, nullptr, 0, 1.0f, 0, 20.0f, 0};
        return 0;
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<PageInstance, CtlDefProc>(hdr, payload, reply);
}

FrameId CtlPageAddPage(FrameId frameId, uintptr_t buttonParam, uint32_t pageStyle, int32_t pageCode,
                       FrameProc pageProc, uintptr_t pageParam) {
    const CtlPageAdd add = {buttonParam, pageStyle, pageCode, pageProc, pageParam};
    // Starts at 0, so a message that gets no reply reads as a failed add.
    FrameId page = 0;
    CtlCallMsg(frameId, CTL_PAGE_MSG_ADD_PAGE, &add, &page);
    return page;
}

void CtlPageEnablePage(FrameId frameId, int32_t pageCode, bool enable) {
    CtlCallMsg(frameId, enable ? CTL_PAGE_MSG_ENABLE_PAGE : CTL_PAGE_MSG_DISABLE_PAGE,
               (const void*)(intptr_t)pageCode, nullptr);
}

int32_t CtlPageGetCurrent(FrameId frameId) {
    // The same -1 stands for no selection and for no reply.
    int32_t code = -1;
    CtlCallMsg(frameId, CTL_PAGE_MSG_GET_CURRENT, nullptr, &code);
    return code;
}

FrameId CtlPageGetPage(FrameId frameId, int32_t pageCode) {
    FrameId page = 0;
    CtlCallMsg(frameId, CTL_PAGE_MSG_GET_PAGE, (const void*)(intptr_t)pageCode, &page);
    return page;
}

int32_t CtlPageGetPageOfButton(FrameId frameId, int32_t buttonCode) {
    int32_t code = 0;
    CtlCallMsg(frameId, CTL_PAGE_MSG_PAGE_OF_BUTTON, (const void*)(intptr_t)buttonCode, &code);
    return code;
}

bool CtlPageIsPageEnabled(FrameId frameId, int32_t pageCode) {
    uint32_t enabled = 0;
    CtlCallMsg(frameId, CTL_PAGE_MSG_IS_PAGE_ENABLED, (const void*)(intptr_t)pageCode, &enabled);
    return enabled != 0;
}

// Takes the path without notification, so the parent hears nothing of a page shown by this call.
void CtlPageShowPage(FrameId frameId, int32_t pageCode) {
    CtlCallMsg(frameId, CTL_PAGE_MSG_SHOW_PAGE, (const void*)(intptr_t)pageCode, nullptr);
}
