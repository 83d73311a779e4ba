// The other book types: the scroll that rolls up and unrolls around one
// page and takes page items dropped on it, the album's grid of page slots,
// and the tablet's single sheet.
#include "vx/ui/game/book/bkint.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl3dmodel.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/game/item/inv.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace bktypes {

constexpr int32_t  TITLE_STYLE = 13, TEXT_STYLE = 12;
constexpr uint32_t TEXT_TAKE_OUT = 69950;
constexpr Vec2     CLOSE_SIZE = {64, 36};

// Whether the item is a page of the open book that the book lacks.
bool MissingPageItem(uint32_t item) {
    const BkContext* c = BkContextGet();
    // Page 0 stands for an item that is no page of this book. It has to be ruled out before the
    // shift, as page - 1 would wrap. Page 3 is bit 2: with a mask of 0b100 the book already holds
    // it and the answer is false.
    const uint32_t   page = BkPageOfItem(item);
    return c && page && !((c->pageMask >> (page - 1)) & 1);
}

// The scroll's paper behind its page and its contents.
void PaintPaper(FrameId frameId) {
    FrameClearContent(frameId);
    BkArtDraw(frameId, BK_ART_PAGE_SCROLL, {0, 0, BK_HALF_WIDTH, BK_BOOK_HEIGHT}, {BK_HALF_WIDTH, BK_BOOK_HEIGHT}, false,
              0);
}

// ---- The scroll's single page ------------------------------------------------------

constexpr int32_t SINGLE_TITLE = 0, SINGLE_SEPARATOR = 1, SINGLE_TEXT = 2, SINGLE_TAKE_OUT = 3;
// Sent by the scroll to its page; the payload is a plain word, nonzero to enable the take-out
// button.
constexpr uint32_t SINGLE_MSG_ENABLE = 73;
// The same number as CIPHER_NOTIFY_PENDING. The scroll tells the two apart by the child they come
// from, so it must test controlId before notifyId.
constexpr uint32_t SINGLE_NOTIFY_TAKE_OUT = 9;

// The scroll's view of the one page it holds. It reads the page's title and text from the context
// when told which page to show, and reports the take-out button to the scroll, which owns the
// state and sends the request upwards.
class SinglePage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        BkTextCreate(id, SINGLE_TITLE, TITLE_STYLE);
        BkSeparatorCreate(id, SINGLE_SEPARATOR);
        BkTextViewCreate(id, SINGLE_TEXT, TEXT_STYLE);
        if (const FrameId b = FrameCreate(id, 0, SINGLE_TAKE_OUT, UiCtlBtnProc, 0, nullptr)) {
            FrameSetClassFlags(b, UiCtlBtnProc, UI_BTN_CLASS_MIN_100, 0);
            CtlBtnSetCodedText(b, TextEncode(TEXT_TAKE_OUT));
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        const FrameId id = frameId;
        if (msgId == BK_PAGE_MSG_SHOW) {
            const uint32_t   page = (uint32_t)(uintptr_t)payload;
            const BkContext* c = BkContextGet();
            // Pages run from 1 to pageCount - 1. Other numbers leave the shown page alone, though
            // the message still counts as answered.
            if (c && page && page < c->pageCount) {
                const BkPageInfo info = BkPageGetInfo(page);
                if (const FrameId t = FrameGetChild(id, SINGLE_TITLE))
                    CtlTextSetCodedText(t, BkPageTitle(info));
                if (const FrameId t = FrameGetChild(id, SINGLE_TEXT)) {
                    FrameSendMsg(t, CTL_TEXTML_MSG_SET_CODED_TEXT, info.texts[2], nullptr);
                    // Only a change of page goes back to the top, so a refresh of the same page
                    // keeps the reader's place.
                    if (page != m_page)
                        CtlViewSetVertScrollPos(t, 0);
                }
                m_page = page;
            }
        } else if (msgId == SINGLE_MSG_ENABLE) {
            if (const FrameId b = FrameGetChild(id, SINGLE_TAKE_OUT))
                FrameEnable(b, payload != nullptr);
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }
    void OnPaint(const void*) override { PaintPaper(frameId); }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != SINGLE_TAKE_OUT || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // No page goes along: the scroll uses its own m_page.
        FrameNotify(frameId, SINGLE_NOTIFY_TAKE_OUT, 0, 0);
        Answer(1);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const FrameId id = frameId;
        // Placed from the top down: title, separator, 6 units, then the centred button. y1 is the
        // top edge, so the text view gets the rest from the bottom margin, which the button raises
        // as it stands below the text.
        FrameRectF    m = {24, 24, l->width - 24, l->height - 24};
        BkPlaceTop(FrameGetChild(id, SINGLE_TITLE), &m);
        BkSeparatorPlace(FrameGetChild(id, SINGLE_SEPARATOR), &m);
        m.y1 -= 6;
        if (const FrameId b = FrameGetChild(id, SINGLE_TAKE_OUT)) {
            Vec2 s = FrameMeasure(b, {m.x1 - m.x0, m.y1 - m.y0});
            // The button is at least 100 wide. On a page 384 wide, a button that measures 80 is
            // widened to 100 and starts at 142.
            s.x = fmaxf(s.x, 100);
            FrameSetRect(b, {(m.x0 + m.x1 - s.x) / 2, m.y0}, s);
            m.y0 += s.y + 6;
        }
        if (const FrameId t = FrameGetChild(id, SINGLE_TEXT))
            FrameSetRect(t, {m.x0, m.y0}, {m.x1 - m.x0, fmaxf(0, m.y1 - m.y0)});
    }

private:
    uint32_t m_page = 0;
};

int32_t SinglePageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SinglePage>(hdr, payload, reply);
}

// ---- The cipher slot: the page picture, and the pending page item dragged out ------

constexpr uint32_t SLOT_NOTIFY_DROPPED = 6, SLOT_NOTIFY_ASK_PENDING = 7;
// The hotspot is the middle of the drag image: half of 39 by 48.
constexpr Vec2     SLOT_PICTURE = {52, 64}, DRAG_IMAGE = {39, 48}, DRAG_HOTSPOT = {19.5f, 24};
// Compared with the squared distance, so a drag starts 3 units from the press: a move of 2 by 2
// gives 8 and isn't enough, one of 3 by 0 gives 9 and is.
constexpr float    DRAG_START_SQUARED = 9;
constexpr uint32_t CURSOR_ACCEPT = 134684, CURSOR_REFUSE = 89820;

// Shows a page's picture and lets the pending page item be dragged away again. It keeps no copy of
// that item: the scroll owns it, and the slot asks for it each time through Pending.
class CipherSlot : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // The picture gives up the mouse so that presses land on the slot, which handles the drag.
        if (const FrameId p = FrameCreate(frameId, 0x100, 0, BkPagePictureProc, 0, nullptr))
            FrameSetMouseFlags(p, 0, ~0u);
    }
    void OnPaint(const void*) override {
        FrameClearContent(frameId);
        BkArtDraw(frameId, BK_ART_SLOT, {0, 0, 64, 64}, {64, 64}, false, 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId p = FrameGetChild(frameId, 0); p && l)
            FrameSetRect(p, {(l->width - SLOT_PICTURE.x) / 2, (l->height - SLOT_PICTURE.y) / 2}, SLOT_PICTURE);
    }
    // Takes the page as the payload word, like a contents entry. The sender has to choose a page
    // with a picture file, since a missing one trips the check below.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != BK_TOC_ENTRY_MSG_PAGE)
            return 0;
        *answered = true;
        const BkContext* c = BkContextGet();
        const uint32_t   page = (uint32_t)(uintptr_t)payload;
        const FrameId    p = FrameGetChild(frameId, 0);
        if (!c || !p || !page || page >= c->pageCount || !ALWAYS_TEXT(c->pages[page - 1].fileId, "itemPageDef.fileId"))
            return 0;
        const BkPageInfo info = BkPageGetInfo(page);
        // A page counts as present when it is in the book or while any item is pending; otherwise
        // the whole slot, frame and picture, is drawn at half opacity.
        const bool       dim = !info.inBook && !Pending();
        const BkPictureDef pic = {(info.def->flags & ITEM_BOOK_PAGE_COMPOSITE) ? 0u : 1u, info.def->fileId, 0, 0};
        FrameSendMsg(p, BK_PICTURE_MSG_SET, &pic, nullptr);
        FrameSetOpacity(frameId, dim ? 0.5f : 1.0f);
        return 0;
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        // A press arms the drag only with the left button and a pending item; the drag itself
        // waits for the mouse to move far enough.
        if (!mouse || mouse->button != 0 || !Pending())
            return;
        m_press = {mouse->x, mouse->y};
        m_armed = true;
    }
    void OnMouseMove(const FrameMsgMouse* mouse) override {
        if (!mouse || !m_armed)
            return;
        const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
        if (dx * dx + dy * dy < DRAG_START_SQUARED)
            return;
        // Disarmed before the drag begins, so one press starts at most one.
        m_armed = false;
        // Asked again, as the item may have left the bags since the press.
        const uint32_t item = Pending();
        if (!item)
            return;
        const GmCtlItemImageCreate image = {0, 0, item, GM_CTL_ITEM_TYPE_ITEM};
        FrameCreateDragFrame(0, GmCtlItemImageProc, (uintptr_t)&image, DRAG_IMAGE, DRAG_HOTSPOT);
        FrameDragStart(frameId, 0, 0, MOUSE_OP_DRAG_ITEM, &item, sizeof(item));
    }
    void OnButtonUp(const FrameMsgMouse*) override { m_armed = false; }
    // The cursor follows what the target under it last answered.
    void OnDragSourceMove(const FrameMsgDragSource* drag) override {
        if (drag && drag->kind == MOUSE_OP_DRAG_ITEM)
            FrameSetCursorArt(frameId, UiArtName(drag->accept ? CURSOR_ACCEPT : CURSOR_REFUSE).c_str());
    }
    void OnDragSourceEnd(const FrameMsgDragSource* drag) override {
        // The id is copied first: the notification makes the scroll refresh, and the slot must be
        // checked before its cursor is cleared.
        const FrameId id = frameId;
        if (drag && drag->accept)
            FrameNotify(id, SLOT_NOTIFY_DROPPED, 0, 0);
        if (FrameIsValid(id))
            FrameClearCursor(id);
    }

private:
    // The scroll's pending page item, asked through the contents; 0 none.
    uint32_t Pending() {
        // Passes the address of a local as the notification's data. TocCipher forwards it to the
        // scroll, which writes m_pending into it before FrameNotify returns; if nobody answers,
        // the 0 stays.
        uint32_t pending = 0;
        FrameNotify(frameId, SLOT_NOTIFY_ASK_PENDING, (uintptr_t)&pending, 0);
        return pending;
    }
    Vec2 m_press = {};
    bool m_armed = false;
};

int32_t CipherSlotProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CipherSlot>(hdr, payload, reply);
}

// ---- The scroll's contents: the pages of cipher books ---------------------------

constexpr int32_t  CIPHER_INSTRUCTION = 0, CIPHER_SEPARATOR = 1, CIPHER_SLOT = 2, CIPHER_LIST = 3, CIPHER_NAME = 4, CIPHER_PENDING = 5;
constexpr uint32_t TEXT_INSTRUCTION = 72194, TEXT_PENDING = 77603;
// The first carries the address of a uint32_t for the scroll to fill, the second has no data.
constexpr uint32_t CIPHER_NOTIFY_PENDING = 9, CIPHER_NOTIFY_CLEAR = 10;  // to the scroll

// The scroll's view while it holds no page: the name, the list of pages, the slot and the
// instructions. It owns no state of the scroll but asks for the pending item on each Show, and
// passes the list's and the slot's notifications on.
class TocCipher : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId t = BkTextCreate(id, CIPHER_NAME, 14))
            CtlTextSetCodedText(t, TextEncode(BK_TEXT_CONTENTS));
        BkSeparatorCreate(id, CIPHER_SEPARATOR);
        BkTextCreate(id, CIPHER_PENDING, TEXT_STYLE, true);
        if (const FrameId t = FrameGetChild(id, CIPHER_PENDING))
            FrameSendMsg(t, CTL_TEXTML_MSG_SET_CODED_TEXT, TextEncode(TEXT_PENDING), nullptr);
        BkTextCreate(id, CIPHER_INSTRUCTION, TEXT_STYLE, true);
        // Hidden until Show finds a page with a picture for it.
        if (const FrameId p = FrameCreate(id, 0, CIPHER_SLOT, CipherSlotProc, 0, nullptr))
            FrameShow(p, 0);
        BkListViewCreate(id, CIPHER_LIST);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == BK_PAGE_MSG_SHOW && payload) {
            *answered = true;
            Show(*(const BkTocDef*)payload);
        }
        return 0;
    }
    void OnPaint(const void*) override { PaintPaper(frameId); }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId == CIPHER_SLOT) {
            // The slot asks for the pending item through here; a drop of it
            // elsewhere clears it.
            if (n->notifyId == SLOT_NOTIFY_ASK_PENDING)
                FrameNotify(frameId, CIPHER_NOTIFY_PENDING, n->notifyData, 0);
            else if (n->notifyId == SLOT_NOTIFY_DROPPED)
                FrameNotify(frameId, CIPHER_NOTIFY_CLEAR, 0, 0);
            else
                return;
            Answer(1);
            return;
        }
        uint32_t       notifyId = 0;
        // A notification from the list becomes a page and an id for the scroll; 0 means it
        // concerns no page.
        const uint32_t page = n->controlId == CIPHER_LIST ? BkListViewPage(n, &notifyId) : 0;
        if (!page)
            return;
        FrameNotify(frameId, notifyId, page, 0);
        Answer(1);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const FrameId id = frameId;
        const float   line = FrameGetLineHeight(id);
        FrameRectF    m = {20, 32, l->width - 10, l->height - 24};
        // Places a text under what is already there and lowers the top edge by its height and half
        // a line. A hidden text is skipped and takes no room, so the list below grows into it.
        auto          top = [&](int32_t code, bool centred) {
            const FrameId f = FrameGetChild(id, code);
            if (!f || !FrameIsShown(f))
                return;
            const Vec2 s = FrameMeasure(f, {m.x1 - m.x0, m.y1 - m.y0});
            const float w = centred ? s.x : m.x1 - m.x0;
            FrameSetRect(f, {centred ? (m.x0 + m.x1 - s.x) / 2 : m.x0, m.y1 - s.y}, {w, s.y});
            m.y1 -= s.y + line / 2;
        };
        BkPlaceTop(FrameGetChild(id, CIPHER_NAME), &m);
        BkSeparatorPlace(FrameGetChild(id, CIPHER_SEPARATOR), &m);
        m.y1 -= line / 2;
        // The slot's room is kept even while it is hidden. With a line of 16 it takes 64 + 8 = 72
        // units off the top.
        if (const FrameId s = FrameGetChild(id, CIPHER_SLOT)) {
            FrameSetRect(s, {(m.x0 + m.x1 - 52) / 2, m.y1 - 64}, {52, 64});
            m.y1 -= 64 + line / 2;
        }
        top(CIPHER_INSTRUCTION, false);
        top(CIPHER_PENDING, false);
        // The list comes last and gets what the others left; fmaxf keeps its height from going
        // negative.
        if (const FrameId list = FrameGetChild(id, CIPHER_LIST))
            FrameSetRect(list, {m.x0, m.y0}, {m.x1 - m.x0, fmaxf(0, m.y1 - m.y0)});
    }

private:
    // Rebuilds the contents for a range, or for the pending item alone. The pending item is
    // fetched first because the list, the slot and both texts depend on it.
    void Show(const BkTocDef& def) {
        const FrameId    id = frameId;
        const BkContext* c = BkContextGet();
        if (!c)
            return;
        uint32_t pending = 0;
        // Fetched through the notification, which runs the parent's code, so this frame is checked
        // again right after.
        FrameNotify(id, CIPHER_NOTIFY_PENDING, (uintptr_t)&pending, 0);
        if (!FrameIsValid(id))
            return;
        // The range is exclusive at its end, as the bound book's halves are.
        uint32_t first = def.first < c->pageCount ? def.first : c->pageCount;
        uint32_t last = def.last < c->pageCount ? def.last : c->pageCount;
        if (!ALWAYS_TEXT(def.first < def.last, "tocDef.pageRange.min < tocDef.pageRange.max"))
            last = first;
        // While a page item is pending only its page is listed.
        const uint32_t pendingPage = pending ? BkPageOfItem(pending) : 0;
        uint32_t       listFirst = first, listLast = last;
        // With the range 1 to 6 and page 3 pending, the list runs from 3 to 4, a single entry. A
        // pending page outside the range gives 6 to 6, an empty list.
        if (pending) {
            const bool inRange = pendingPage >= first && pendingPage < last;
            listFirst = inRange ? pendingPage : last;
            listLast = inRange ? pendingPage + 1 : last;
        }
        // Zero marks an empty list; page 0 is never listed.
        const uint32_t firstListed = listFirst < listLast ? listFirst : 0;
        BkListViewSet(FrameGetChild(id, CIPHER_LIST), listFirst, listLast);
        if (!FrameIsValid(id))
            return;
        // The slot shows the first page of the range, dimmed while it is
        // neither in the book nor pending.
        if (const FrameId slot = FrameGetChild(id, CIPHER_SLOT)) {
            // A pending page goes before the first page of the range.
            const uint32_t page = pendingPage ? pendingPage : first;
            // The same conditions the slot checks on its side, met here so that its file check
            // holds.
            const bool     has = page && page < c->pageCount && c->pages[page - 1].fileId;
            FrameShow(slot, has);
            if (has)
                FrameSendMsg(slot, BK_TOC_ENTRY_MSG_PAGE, BkWord(page), nullptr);
        }
        if (const FrameId t = FrameGetChild(id, CIPHER_INSTRUCTION)) {
            // The general instruction, unless a pending page is listed: then that page's own
            // fourth text. info is declared outside the branch because text is taken from it and
            // used after it.
            const wchar_t* text = TextEncode(TEXT_INSTRUCTION);
            BkPageInfo     info = {};
            if (pending && firstListed) {
                info = BkPageGetInfo(firstListed);
                text = info.texts[3];
            }
            FrameSendMsg(t, CTL_TEXTML_MSG_SET_CODED_TEXT, text, nullptr);
        }
        if (const FrameId t = FrameGetChild(id, CIPHER_PENDING))
            FrameShow(t, pending != 0);
        if (const FrameId n = FrameGetChild(id, CIPHER_NAME))
            CtlTextSetCodedText(n, ItemCliGetName(c->item, 0, 1));
        // Showing or hiding the pending text and the new instruction change how much height the
        // list gets.
        FrameInvalidateLayout(id);
    }
};

int32_t TocCipherProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TocCipher>(hdr, payload, reply);
}

// ---- The scroll -----------------------------------------------------------------

constexpr int32_t  SCROLL_CLOSE = 0, SCROLL_MODEL = 1, SCROLL_CONTENTS = 2, SCROLL_SINGLE = 3, SCROLL_ROLLER = 4;
// Place works from this fixed size, not from the size the layout message brings.
constexpr Vec2     SCROLL_SIZE = {512, 490};
constexpr uint32_t SCROLL_MODEL_FILE = 329762;
constexpr uint32_t SCROLL_ROLL_SEQUENCE = 0x30502BC2, SCROLL_ROLL_FLAGS = 4;
// The paper's width is 512 times the progress while it is being uncovered, so 1/1024 is half a
// unit: too little to see, and enough to stop the spring.
constexpr float    SCROLL_SMOOTHING = 1.0f, SCROLL_FADE_SECONDS = 0.5f, SCROLL_REST = 1.0f / 1024;
constexpr float    PAPER_MARGIN = 20, CLOSE_FROM_RIGHT = 139, CLOSE_Y = 400;
// Exclusive, so at most pages 1 to 8 are listed.
constexpr uint32_t SCROLL_CONTENTS_LAST = 9;

// The roller's art, as much of it as the roller is wide, from the shift
// (art units) on: it grows out of the scroll's rod.
constexpr uint32_t ROLLER_MSG_SHIFT = 70;  // payload: const float*

// Keeps the size and the shift it draws with, and clears its content only when one of them really
// changes, since the scroll sends both on each step of the animation.
class Roller : public UiCtlBase {
public:
    void OnPaint(const void*) override {
        FrameClearContent(frameId);
        BkArtDraw(frameId, BK_ART_ROLLER, {0, 0, m_size.x, m_size.y}, m_size, false, 0, m_shift);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        // Layout also runs when nothing has changed; without this test the art would be drawn anew
        // each time.
        if (!l || (l->width == m_size.x && l->height == m_size.y))
            return;
        m_size = {l->width, l->height};
        FrameClearContent(frameId);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != ROLLER_MSG_SHIFT || !payload)
            return 0;
        *answered = true;
        const float shift = *(const float*)payload;
        if (shift != m_shift) {
            m_shift = shift;
            FrameClearContent(frameId);
        }
        return 0;
    }

private:
    Vec2  m_size = {};
    float m_shift = 0;
};

int32_t RollerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Roller>(hdr, payload, reply);
}

// The scroll shows either the contents (m_page 0) or one page. A change never swaps them in the
// open: RollUp sends the progress to 0, the request goes out, and OnTiming swaps the content and
// unrolls again once the book agrees with m_page. Refresh only updates what is chosen.
class Scroll : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        BkArtLoad(1);
        if (const FrameId model = FrameCreate(id, 0x140, SCROLL_MODEL, Ctl3dModelProc, 0, nullptr)) {
            // The model is on layer 3, the close button on 2 and the roller on 1, while the two
            // papers keep their default layer.
            FrameSetDepthLayer(model, 3);
            Ctl3dModelSetCamera(model, 0, 39.5f, 0);
            const float   direction[3] = {1, -1, -1};
            const uint8_t white[3] = {255, 255, 255};
            Ctl3dModelSetLight(model, direction, white, 0.75f, white, 0.1f);
            Ctl3dModelSetModel(model, UiArtName(SCROLL_MODEL_FILE).c_str());
            FrameSetMouseFlags(model, 0, ~0u);
        }
        if (const FrameId roller = FrameCreate(id, 0, SCROLL_ROLLER, RollerProc, 0, nullptr)) {
            FrameSetDepthLayer(roller, 1);
            FrameSetMouseFlags(roller, 0, ~0u);
        }
        if (const FrameId close = FrameCreate(id, BK_BUTTON_STYLE_CLOSE, SCROLL_CLOSE, BkButtonProc, 0, nullptr))
            FrameSetDepthLayer(close, 2);
        // Both contents are made once, inside holders that cut them at their edges, and stay
        // hidden until ShowContent picks one.
        for (const auto& h : {std::pair<int32_t, FrameProc>{SCROLL_CONTENTS, TocCipherProc},
                              std::pair<int32_t, FrameProc>{SCROLL_SINGLE, SinglePageProc}})
            if (const FrameId holder = FrameCreate(id, 0, h.first, BkPageHolderProc, 0, nullptr)) {
                const BkHolderContent content = {0, h.second, 0};
                FrameSendMsg(holder, BK_HOLDER_MSG_SET_CONTENT, &content, nullptr);
                FrameShow(holder, 0);
            }
        if (!FrameIsValid(id))
            return;
        // The ticks drive the whole animation: the progress starts at 0, so without them the
        // scroll would stay rolled up.
        FrameMsgSubscribe(id, FRAME_MSG_TIMING);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
        // Needed for OnDragOver and OnDrop, which take page items from the bags.
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
        FrameFadeOpacity(id, 0, 1, SCROLL_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = SCROLL_SIZE;
        Answer(1);
    }
    // An open picks the page anew; a reload or a page change keeps m_page and only refreshes what
    // is on show.
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        const BkContext* c = BkContextGet();
        if (!c)
            return 0;
        switch (msgId) {
        case BK_MSG_OPEN:
            m_page = 0;
            // Searches from the last page down and stops at the first one held. With a pageCount
            // of 6 and a mask of 0b101, pages 5 and 4 fail and page 3 is chosen; with an empty
            // mask m_page stays 0, the contents.
            for (uint32_t page = c->pageCount - 1; page >= 1 && !m_page; --page)
                if ((c->pageMask >> (page - 1)) & 1)
                    m_page = page;
            Refresh();
            break;
        case BK_MSG_RELOAD:
        case BK_MSG_PAGES: Refresh(); break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // The pending item has left the bags, whether inserted or moved elsewhere, so nothing may
        // refer to it any longer.
        if (const UiMsgBagItem* m = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload))
            if (m_pending && m->itemId == m_pending) {
                m_pending = 0;
                Refresh();
            }
        return 0;
    }
    // Refuses by default, and accepts only while the scroll is empty and the item is a missing
    // page that isn't pending yet.
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        if (!drag || !drag->accept)
            return;
        *drag->accept = 0;
        const BkContext* c = BkContextGet();
        if (drag->kind == MOUSE_OP_DRAG_ITEM && drag->data && c && c->pageMask == 0) {
            const uint32_t item = *(const uint32_t*)drag->data;
            if (item != m_pending && MissingPageItem(item))
                *drag->accept = 3;
        }
        Answer(1);
    }
    // Dropping only remembers the item as pending and sends nothing; the insert request follows
    // when its entry is clicked in the contents. Checking that the item is a page of this book is
    // enough, because with an empty mask each of its pages is missing.
    void OnDrop(const FrameMsgDragTarget* drag) override {
        if (!drag || drag->kind != MOUSE_OP_DRAG_ITEM || !drag->data)
            return;
        const BkContext* c = BkContextGet();
        const uint32_t   item = *(const uint32_t*)drag->data;
        // A scroll that holds a page takes no other.
        if (c && c->pageMask == 0 && item != m_pending && BkPageOfItem(item)) {
            m_pending = item;
            Refresh();
        }
        if (drag->accept)
            *drag->accept = 0;
        Answer(1);
    }
    // Children report here. Requests for the server go on to the window as BK_NOTIFY messages,
    // while questions and changes about the pending item are settled on the spot.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        if (n->controlId == SCROLL_CLOSE && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotify(id, BK_NOTIFY_CLOSE, 0, 0);
        } else if (n->controlId == SCROLL_CONTENTS) {
            switch (n->notifyId) {
            case BK_TOC_NOTIFY_INSERT:
            // Title and state button do the same here: a page can be read in the scroll only by
            // putting it in.
            case BK_TOC_NOTIFY_GO_TO: {
                const uint32_t page = (uint32_t)n->notifyData;
                RollUp();
                FrameNotify(id, BK_NOTIFY_INSERT, page, 0);
                // The window handles the notification at once and may close, so the frame is
                // checked before a member is written.
                if (!FrameIsValid(id))
                    return;
                // Set ahead of the book's own change: the paper stays rolled up until pageMask
                // shows a page as well.
                m_page = page;
                break;
            }
            case CIPHER_NOTIFY_PENDING:
                // The data is the address of the asker's variable, filled before the notification
                // returns.
                if (n->notifyData)
                    *(uint32_t*)n->notifyData = m_pending;
                break;
            case CIPHER_NOTIFY_CLEAR:
                m_pending = 0;
                Refresh();
                break;
            default: return;
            }
        } else if (n->controlId == SCROLL_SINGLE && n->notifyId == SINGLE_NOTIFY_TAKE_OUT) {
            // Copied before the calls below; m_page is cleared only after the request has gone out
            // with it.
            const uint32_t page = m_page;
            RollUp();
            FrameNotify(id, BK_NOTIFY_TAKE_OUT, page, 0);
            if (!FrameIsValid(id))
                return;
            // The scroll now expects an empty book, and unrolls its contents once pageMask is 0.
            m_page = 0;
            m_pending = 0;
            Refresh();
        } else {
            return;
        }
        Answer(1);
    }
    void OnTiming(const void* payload) override {
        const FrameMsgFrameTick* tick = (const FrameMsgFrameTick*)payload;
        // A broken or negative time step would spoil the spring's state for good, so the tick is
        // skipped.
        if (!tick || !isfinite(tick->raw) || tick->raw < 0)
            return;
        const float before = m_progress;
        if (m_progress != m_target && tick->raw > 0) {
            m_progress = MathSmoothDamp(m_progress, m_target, &m_velocity, SCROLL_SMOOTHING, tick->raw);
            // The spring only nears its target: within a fraction of a unit
            // of paper it rests, and a resting scroll places nothing.
            if (fabsf(m_progress - m_target) < SCROLL_REST) {
                m_progress = m_target;
                m_velocity = 0;
            }
        }
        const BkContext* c = BkContextGet();
        // Unrolls when the paper is nearly rolled up, nothing is shown yet, and m_page and the
        // book agree on whether there is a page. After an insert of page 3, m_page is 3 while the
        // mask is still 0, so it waits; when bit 2 is set, it goes on. Right after an open the two
        // agree at once.
        if (c && m_progress < 0.1f && !m_shown && (m_page != 0) == (c->pageMask != 0)) {
            m_target = 1;
            // Starts from 0.1 at rest, so that no speed left from rolling up works against the
            // unrolling.
            m_progress = 0.1f;
            m_velocity = 0;
            m_shown = true;
            // The one place where the visible content is swapped, while next to nothing of the
            // paper is showing.
            ShowContent();
            // Undoes what RollUp disabled.
            if (const FrameId single = FrameGetChild(frameId, SCROLL_SINGLE))
                FrameSendMsg(single, SINGLE_MSG_ENABLE, BkWord(1), nullptr);
            if (const FrameId contents = FrameGetChild(frameId, SCROLL_CONTENTS))
                FrameEnable(contents, 1);
        }
        // Compared with the value from the start of the tick, so both the spring and the jump to
        // 0.1 are caught and a resting scroll costs no placing.
        if (m_progress != before)
            Place();
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        if (const FrameId model = FrameGetChild(frameId, SCROLL_MODEL))
            FrameSetRect(model, {0, 0}, {l->width / 2, l->height});
        // The remaining children depend on the progress and are placed by the same code as on a
        // tick.
        Place();
    }

private:
    // Sends new data to the chosen content only; the other one is filled when ShowContent turns to
    // it.
    void Refresh() {
        const FrameId id = frameId;
        if (m_page) {
            if (const FrameId single = FrameGetChild(id, SCROLL_SINGLE))
                FrameSendMsg(single, BK_PAGE_MSG_SHOW, BkWord(m_page), nullptr);
        } else if (const FrameId contents = FrameGetChild(id, SCROLL_CONTENTS)) {
            const BkTocDef def = {1, SCROLL_CONTENTS_LAST, 1};
            FrameSendMsg(contents, BK_PAGE_MSG_SHOW, &def, nullptr);
        }
    }
    void ShowContent() {
        if (const FrameId f = FrameGetChild(frameId, SCROLL_SINGLE))
            FrameShow(f, m_page != 0);
        if (const FrameId f = FrameGetChild(frameId, SCROLL_CONTENTS))
            FrameShow(f, m_page == 0);
        Refresh();
    }
    // Only sets the target: the ticks move the paper. Clearing m_shown allows OnTiming to show
    // content again, and disabling both contents keeps a second click from sending another request
    // meanwhile.
    void RollUp() {
        const FrameId id = frameId;
        m_target = 0;
        m_shown = false;
        if (const FrameId model = FrameGetChild(id, SCROLL_MODEL))
            Ctl3dModelPlay(model, SCROLL_ROLL_SEQUENCE, SCROLL_ROLL_FLAGS);
        if (const FrameId single = FrameGetChild(id, SCROLL_SINGLE))
            FrameSendMsg(single, SINGLE_MSG_ENABLE, BkWord(0), nullptr);
        if (const FrameId contents = FrameGetChild(id, SCROLL_CONTENTS))
            FrameEnable(contents, 0);
    }
    // The paper unrolls from the roller; it is cut at the scroll's right
    // edge (at full progress it would reach past it by a quarter width).
    void Place() {
        const FrameId id = frameId;
        const float   w = SCROLL_SIZE.x, h = SCROLL_SIZE.y;
        // The paper's full width, 384 of 512 units.
        const float   p = 0.75f * w;
        // The roller grows over the last quarter of the progress: t is 0 up to 0.75, 0.6 at 0.9
        // and 1 at the end.
        const float   t = fmaxf(0, 4 * (m_progress - 0.75f));
        float         rollerWidth = 0;
        if (const FrameId roller = FrameGetChild(id, SCROLL_ROLLER)) {
            // Below a t of 0.1, a progress of 0.775, the roller is hidden and counts as 0 wide. At
            // full progress it is 128 wide.
            FrameShow(roller, t >= 0.1f);
            rollerWidth = t >= 0.1f ? 0.25f * w * t : 0;
            FrameSetRect(roller, {w / 4, PAPER_MARGIN}, {rollerWidth, h - 2 * PAPER_MARGIN});
            // The art slides along as the roller grows: the shift falls to 0 at full progress.
            const float shift = 0.25f * w * (1 - m_progress);
            FrameSendMsg(roller, ROLLER_MSG_SHIFT, &shift, nullptr);
        }
        // The paper is uncovered over the first three quarters of the progress, and from then on
        // only moves right with the roller. At 0.5, a is 2/3, x is 127.5 and the width 256. At 1,
        // x is 255.5 and the width is cut from 384 to 256.5.
        const float a = fminf(1, m_progress / 0.75f);
        const float x = 0.25f * w + rollerWidth - 0.5f;
        const float width = fmaxf(0, fminf(p * a, w - x));
        // The paper comes out of the roller: its content is cut at the
        // paper's edges (the page holder cuts it) and slides out to the right.
        for (int32_t code : {SCROLL_CONTENTS, SCROLL_SINGLE})
            if (const FrameId paper = FrameGetChild(id, code)) {
                FrameSetRect(paper, {x, PAPER_MARGIN}, {width, h - 2 * PAPER_MARGIN});
                // Moves the content by the part still rolled up: at a progress of 0.5 that is a
                // third of 384, or 128 units.
                FrameSetScroll(paper, {-(1 - a) * p, 0});
            }
        if (const FrameId close = FrameGetChild(id, SCROLL_CLOSE))
            FrameSetRect(close, {x + width - CLOSE_FROM_RIGHT, CLOSE_Y}, CLOSE_SIZE);
    }

    // The page item dropped here but not yet inserted; 0 for none. The slot and the contents read
    // it through CIPHER_NOTIFY_PENDING.
    uint32_t   m_pending = 0;
    // The page on show or expected after a request; 0 stands for the contents.
    uint32_t   m_page = 0;
    // The progress runs from 0, rolled up, to 1, fully open.
    float      m_progress = 0, m_target = 0, m_velocity = 0;
    // Whether content has been shown since the last RollUp; it keeps OnTiming from starting twice.
    bool       m_shown = false;
};

// ---- The album --------------------------------------------------------------------

constexpr int32_t  ALBUM_IMAGE = 0, ALBUM_GRID = 1;
constexpr uint32_t ALBUM_ART = 332773;
constexpr Vec2     ALBUM_SIZE = {256, 256}, SLOT_SIZE = {64, 64};
constexpr uint32_t GRID_MSG_REBUILD = 70;
constexpr uint32_t ALBUM_DIALOG_FLAGS = UI_DLG_STYLE_CLOSE | UI_DLG_STYLE_TITLED;
// Slot codes start at 101 for page 1, so the grid finds a page's slot without keeping a list.
constexpr int32_t  SLOT_CODE = 100;  // + page

// One page of the album, given by the creation parameter and fixed for the slot's life: on a
// change the grid destroys its slots and makes new ones.
class AlbumSlot : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        m_page = create ? (uint32_t)create->createParam : 0;
        FrameCreate(frameId, 0, 0, BkPagePictureProc, 0, nullptr);
        Refresh();
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId p = FrameGetChild(frameId, 0); p && l)
            FrameSetRect(p, {0, 0}, {l->width, l->height});
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = SLOT_SIZE;
        Answer(1);
    }
    // Starts dragging the page out of the album, allowed only for a page that is in the book and
    // marked removable.
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        const BkContext* c = BkContextGet();
        if (!mouse || mouse->button != 0 || !c || m_page == 0 || m_page >= c->pageCount)
            return;
        const BkPageInfo info = BkPageGetInfo(m_page);
        if (!info.inBook || !(info.def->flags & ITEM_BOOK_PAGE_REMOVABLE))
            return;
        // The bags take the page out at their slot: the wire's 0-based page.
        const InvBookPageDrag drag = {c->item, m_page - 1};
        FrameDragStart(frameId, 0, 0, MOUSE_OP_DRAG_BOOK_PAGE, &drag, sizeof(drag));
        Answer(1);
    }
    void Refresh() {
        const BkContext* c = BkContextGet();
        const FrameId    p = FrameGetChild(frameId, 0);
        if (!c || !p || m_page == 0 || m_page >= c->pageCount)
            return;
        const BkPageInfo info = BkPageGetInfo(m_page);
        // A page without a file leaves its slot empty; a page the book lacks is shown at half
        // opacity.
        FrameShow(p, info.def->fileId != 0);
        if (info.def->fileId) {
            const BkPictureDef pic = {(info.def->flags & ITEM_BOOK_PAGE_COMPOSITE) ? 0u : 1u, info.def->fileId, 0, 0};
            FrameSendMsg(p, BK_PICTURE_MSG_SET, &pic, nullptr);
        }
        FrameSetOpacity(frameId, info.inBook ? 1.0f : 0.5f);
    }

private:
    uint32_t m_page = 0;
};

int32_t AlbumSlotProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AlbumSlot>(hdr, payload, reply);
}

// Holds one slot for each page and rebuilds them all on GRID_MSG_REBUILD. m_slots is set there,
// and both measuring and layout rely on it.
class AlbumGrid : public UiCtlBase {
public:
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != GRID_MSG_REBUILD)
            return 0;
        *answered = true;
        const FrameId id = frameId;
        FrameDestroyChildren(id);
        const BkContext* c = BkContextGet();
        // Page 0 is no page, so a pageCount of 10 gives 9 slots; a count of 0 is caught before the
        // subtraction could wrap.
        m_slots = c && c->pageCount ? c->pageCount - 1 : 0;
        // Creating a slot runs its code, so the grid is checked before each further one.
        for (uint32_t page = 1; page <= m_slots && FrameIsValid(id); ++page)
            FrameCreate(id, 0, SLOT_CODE + (int32_t)page, AlbumSlotProc, page, nullptr);
        FrameInvalidateLayout(id);
        return 0;
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // Rounds the rows up: 7 slots give (7 + 2) / 3 = 3 rows, 6 give 2.
        if (m && m->result)
            *m->result = {3 * SLOT_SIZE.x, (float)((m_slots + 2) / 3) * SLOT_SIZE.y};
        Answer(1);
    }
    // Rows of three from the top.
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // y grows upwards, so rows are counted down from the height. Page 5 has i = 4: column 1,
        // row 1, which in a grid 192 high is x = 64 and y = 192 - 128 = 64.
        for (uint32_t page = 1; page <= m_slots; ++page)
            if (const FrameId s = FrameGetChild(frameId, SLOT_CODE + (int32_t)page)) {
                const uint32_t i = page - 1;
                FrameSetRect(s, {(float)(i % 3) * SLOT_SIZE.x, l->height - (float)(i / 3 + 1) * SLOT_SIZE.y},
                             SLOT_SIZE);
            }
    }

private:
    uint32_t m_slots = 0;
};

int32_t AlbumGridProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AlbumGrid>(hdr, payload, reply);
}

// A dialog around the grid. Each message from the window rebuilds the slots from the context, so
// the album keeps no page state of its own; drops and the close box become notifications to the
// window.
class Album : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        BkArtLoad(2);
        FrameCreate(id, 0, ALBUM_GRID, AlbumGridProc, 0, nullptr);
        if (const FrameId img = FrameCreate(id, 0, ALBUM_IMAGE, CtlImgProc, 0, nullptr)) {
            FrameSetMouseFlags(img, 0, ~0u);
            // Puts the backdrop on a layer below the grid.
            FrameSetDepthLayer(img, -1);
            if (HGrMaterial material = UiArtFileMaterial(ALBUM_ART)) {
                CtlImgSetTexture(img, material, {256, 512}, {1, 0.5f}, {0, 0});
                // The handle belongs to this method and is closed once the image has its texture.
                HandleClose(material);
            }
        }
        if (!FrameIsValid(id))
            return;
        // A dialog of its own: its title strip names the album and its
        // close box closes the book window (through the refused close).
        FrameAddClass(id, UiCtlDlgProc, ALBUM_DIALOG_FLAGS);
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = ALBUM_SIZE;
        Answer(1);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        if (const FrameId img = FrameGetChild(frameId, ALBUM_IMAGE))
            FrameSetRect(img, {0, 0}, {l->width, l->height});
        if (const FrameId grid = FrameGetChild(frameId, ALBUM_GRID)) {
            // The grid is centred at its own size: three rows, 192 by 192, leave 32 units on each
            // side of an album of 256.
            const Vec2 s = FrameMeasure(grid, {l->width, l->height});
            FrameSetRect(grid, {(l->width - s.x) / 2, (l->height - s.y) / 2}, s);
        }
    }
    // The album is only the child, so it refuses to close itself and asks the window instead,
    // which then closes as a whole.
    void OnQueryClose(uint32_t* refusal) override {
        if (refusal)
            *refusal = 1;
        FrameNotify(frameId, BK_NOTIFY_CLOSE, 0, 0);
        Answer(1);
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != BK_MSG_OPEN && msgId != BK_MSG_RELOAD && msgId != BK_MSG_PAGES)
            return 0;
        *answered = true;
        const BkContext* c = BkContextGet();
        // The title is set on opening alone; the other messages concern the same book.
        if (msgId == BK_MSG_OPEN && c)
            FrameSetTitle(frameId, ItemCliGetName(c->item, 0, 1));
        if (const FrameId grid = FrameGetChild(frameId, ALBUM_GRID)) {
            FrameEnable(grid, 1);
            FrameSendMsg(grid, GRID_MSG_REBUILD, nullptr, nullptr);
        }
        return 0;
    }
    // Answers 3 for a page item the album lacks and 0 for anything else.
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        if (!drag || !drag->accept)
            return;
        *drag->accept = drag->kind == MOUSE_OP_DRAG_ITEM && drag->data &&
                                MissingPageItem(*(const uint32_t*)drag->data)
                            ? 3
                            : 0;
        Answer(1);
    }
    void OnDrop(const FrameMsgDragTarget* drag) override {
        if (!drag || drag->kind != MOUSE_OP_DRAG_ITEM || !drag->data)
            return;
        // Only the page number goes up: the window looks up the item that carries the page itself,
        // and sends nothing if there is none.
        const uint32_t page = BkPageOfItem(*(const uint32_t*)drag->data);
        if (page)
            FrameNotify(frameId, BK_NOTIFY_INSERT, page, 0);
        Answer(1);
    }
};

// ---- The tablet -------------------------------------------------------------------

constexpr Vec2    TABLET_SIZE = {400, 500};
constexpr Vec2    TABLET_CLOSE_POS = {391, 450};
constexpr float   TABLET_INSET_V = 80, TABLET_INSET_H = 30;
constexpr int32_t TABLET_CLOSE = 0, TABLET_PAGE = 1, TABLET_TEXT = 0;

// The tablet's sheet, which shows the text of page 1 over its art. The sheet gives up the mouse,
// leaving it to the text view.
class TabletPage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        BkTextViewCreate(frameId, TABLET_TEXT, TEXT_STYLE);
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    void OnPaint(const void*) override {
        FrameClearContent(frameId);
        BkArtDraw(frameId, BK_ART_TABLET, {0, 0, TABLET_SIZE.x, TABLET_SIZE.y}, TABLET_SIZE, false, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != BK_PAGE_MSG_SHOW)
            return 0;
        *answered = true;
        const BkContext* c = BkContextGet();
        // A count above 1 means that page 1 exists, as page 0 is counted too.
        if (c && c->pageCount > 1)
            if (const FrameId t = FrameGetChild(frameId, TABLET_TEXT))
                FrameSendMsg(t, CTL_TEXTML_MSG_SET_CODED_TEXT, BkPageGetInfo(1).texts[2], nullptr);
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        // The insets leave 400 - 60 = 340 by 500 - 160 = 340 units for the text; smaller frames
        // stop at 0.
        if (const FrameId t = FrameGetChild(frameId, TABLET_TEXT); t && l)
            FrameSetRect(t, {TABLET_INSET_H, TABLET_INSET_V},
                         {fmaxf(0, l->width - 2 * TABLET_INSET_H), fmaxf(0, l->height - 2 * TABLET_INSET_V)});
    }
};

int32_t TabletPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TabletPage>(hdr, payload, reply);
}

// The frame around the sheet and the close button. It passes the first page on when a book is
// opened or reloaded, and asks the window to close it.
class Tablet : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        BkArtLoad(3);
        FrameCreate(frameId, 0, TABLET_PAGE, TabletPageProc, 0, nullptr);
        if (const FrameId close = FrameCreate(frameId, BK_BUTTON_STYLE_CLOSE, TABLET_CLOSE, BkButtonProc, 0, nullptr))
            FrameSetDepthLayer(close, 1);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = TABLET_SIZE;
        Answer(1);
    }
    // Positions are fixed by the constants, whatever size the message brings, matching the size
    // OnMeasure reports.
    void OnLayout(const FrameMsgLayout*) override {
        if (const FrameId page = FrameGetChild(frameId, TABLET_PAGE))
            FrameSetRect(page, {0, 0}, TABLET_SIZE);
        if (const FrameId close = FrameGetChild(frameId, TABLET_CLOSE))
            FrameSetRect(close, TABLET_CLOSE_POS, CLOSE_SIZE);
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != BK_MSG_OPEN && msgId != BK_MSG_RELOAD && msgId != BK_MSG_PAGES)
            return 0;
        *answered = true;
        // A change of carried pages is answered without work: the sheet shows page 1 whether or
        // not it is in the book.
        if (msgId != BK_MSG_PAGES)
            if (const FrameId page = FrameGetChild(frameId, TABLET_PAGE))
                FrameSendMsg(page, BK_PAGE_MSG_SHOW, BkWord(1), nullptr);
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != TABLET_CLOSE || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        FrameNotify(frameId, BK_NOTIFY_CLOSE, 0, 0);
        Answer(1);
    }
};

}  // namespace bktypes

int32_t BkScrollProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<bktypes::Scroll>(hdr, payload, reply);
}
int32_t BkAlbumProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<bktypes::Album>(hdr, payload, reply);
}
int32_t BkTabletProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<bktypes::Tablet>(hdr, payload, reply);
}
