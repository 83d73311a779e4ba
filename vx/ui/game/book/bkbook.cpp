// The bound book (book type 0): two sheets of two page halves each, the
// close and contents buttons, and the page turner driven by the pointer and
// the timing message.
#include "vx/ui/game/book/bkint.h"

#include "base/rtl/err.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace bkbook {

constexpr Vec2     BUTTON_SIZE = {64, 36};
// Frame y runs upward from the book's lower edge. The contents button spans x -58 to 6, so it
// hangs outside the left edge and overlaps the book by 6 units. Both positions are fixed, which
// works because OnMeasure reports one fixed book size.
constexpr Vec2     CLOSE_POS = {506, 380}, CONTENTS_POS = {-58, 380};
constexpr int32_t  CURSOR_HOT_X = 7, CURSOR_HOT_Y = 14;
// SHADOW_WIDTH is both the width read from the shadow art and the widest a shadow is drawn.
// SHADOW_SPREAD and SHADOW_FADE set how far from a book edge a turning sheet's shadow starts to
// show and reaches full strength.
constexpr uint32_t SHADOW_FADE = 64, SHADOW_SPREAD = 20, SHADOW_WIDTH = 128;
constexpr int32_t  TITLE_STYLE = 13, NUMBER_STYLE = 14, TEXT_STYLE = 12;
constexpr uint32_t TEXT_TAKE_OUT = 69950, TEXT_SECOND = 31437, TEXT_MISSING = 69949, TEXT_INSERT = 69948;
constexpr uint32_t TEXT_PAGE_NUMBER = 4;
// BUTTON_MIN_WIDTH is a floor applied after measuring. BOTTOM_MARGIN is the strip the right page
// keeps free under its text for the page number.
constexpr float    BUTTON_MIN_WIDTH = 100, BOTTOM_MARGIN = 32;
constexpr Vec2     MISSING_SIZE = {101, 103};
constexpr float    MISSING_TOP = 100, MISSING_GAP = 20;
constexpr Vec2     SMALL_BUTTON_SIZE = {22, 22};
constexpr Vec2     PICTURE_LARGE = {240, 330}, PICTURE_SMALL = {64, 64};

void Sound(uint32_t fileId) { UiPlaySound(UiArtName(fileId).c_str(), 0); }

FrameRectF Client(const FrameMsgLayout* l) { return FrameRectF{0, 0, l->width, l->height}; }

// ---- The book -----------------------------------------------------------------

class Book : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        m_turner.sound = Sound;
        // The art has to be loaded before any child can paint, because BkArtDraw raises an
        // assertion for art whose loaded bit is clear. Type 0 takes the rows of s_art with bit 0
        // set, including the one whose mask is 0x3, which it shares with type 1.
        BkArtLoad(0);
        const FrameId id = frameId;
        FrameCreate(id, 0, BK_BOOK_CHILD_SHEET0, BkSheetProc, 0, nullptr);
        // The two sheets overlap completely, so their depth decides which one is seen. This is
        // only the starting order; Apply sets both layers again from the turner's front flags.
        if (const FrameId back = FrameCreate(id, 0, BK_BOOK_CHILD_SHEET1, BkSheetProc, 0, nullptr))
            FrameSetDepthLayer(back, -1);
        // Layer 1 keeps the buttons above both sheets, which use layers 0 and -1.
        if (const FrameId b = FrameCreate(id, BK_BUTTON_STYLE_CLOSE, BK_BOOK_CHILD_CLOSE, BkButtonProc, 0, nullptr))
            FrameSetDepthLayer(b, 1);
        if (const FrameId b = FrameCreate(id, BK_BUTTON_STYLE_CONTENTS, BK_BOOK_CHILD_CONTENTS, BkButtonProc, 0,
                                          nullptr))
            FrameSetDepthLayer(b, 1);
        // Creating children runs their own procs, so the book's frame is checked again before it
        // is used for the subscription and the cursor.
        if (!FrameIsValid(id))
            return;
        // Turns advance in OnTiming, so without this subscription a turn that has been started
        // would not move.
        FrameMsgSubscribe(id, FRAME_MSG_TIMING);
        FrameSetCursorArtHotspot(id, UiArtName(BK_BOOK_CURSOR).c_str(), CURSOR_HOT_X, CURSOR_HOT_Y);
    }
    // Both sheets always fill the whole book. A turn is shown by resizing and scrolling the halves
    // inside a sheet, never by moving the sheet itself.
    void OnLayout(const FrameMsgLayout*) override {
        for (int32_t s : {BK_BOOK_CHILD_SHEET0, BK_BOOK_CHILD_SHEET1})
            if (const FrameId sheet = FrameGetChild(frameId, s))
                FrameSetRect(sheet, {0, 0}, {BK_BOOK_WIDTH, BK_BOOK_HEIGHT});
        if (const FrameId b = FrameGetChild(frameId, BK_BOOK_CHILD_CLOSE))
            FrameSetRect(b, CLOSE_POS, BUTTON_SIZE);
        if (const FrameId b = FrameGetChild(frameId, BK_BOOK_CHILD_CONTENTS))
            FrameSetRect(b, CONTENTS_POS, BUTTON_SIZE);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {BK_BOOK_WIDTH, BK_BOOK_HEIGHT};
        Answer(1);
    }
    // Opening goes back to page 0 at once, a reload takes a new page count without asking for
    // another page, and BK_MSG_PAGES just shows the current pages again. With no context the count
    // is 1, which leaves the contents page alone. Unknown messages leave answered untouched.
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        const BkContext* c = BkContextGet();
        switch (msgId) {
        case BK_MSG_OPEN:
            m_turner.SetPageCount(c ? c->pageCount : 1);
            m_turner.GoToNow(0);
            Apply(true);
            break;
        case BK_MSG_RELOAD:
            m_turner.SetPageCount(c ? c->pageCount : 1);
            Apply(true);
            break;
        case BK_MSG_PAGES: Apply(true); break;
        // The reply points into this object, so the caller must not keep it beyond the life of the
        // book's frame.
        case BK_BOOK_MSG_GET_TURNER:
            if (reply)
                *(const BkPageTurner**)reply = &m_turner;
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnTiming(const void* payload) override {
        const FrameMsgFrameTick* tick = (const FrameMsgFrameTick*)payload;
        // A negative or non-finite time never reaches the turner. A NaN that got into the edge
        // would compare unequal to itself, and the check for a book at rest below would then fail
        // on every tick.
        if (!tick || !isfinite(tick->raw) || tick->raw < 0)
            return;
        m_turner.Step(tick->raw);
        // A book at rest places nothing again.
        const Applied now = {m_turner.edge, m_turner.front, m_turner.turning, m_turner.direction};
        // Exact float comparison is enough here, since m_applied is a plain copy of the same
        // turner fields taken at the end of Apply.
        if (now.edge == m_applied.edge && now.front == m_applied.front && now.turning == m_applied.turning &&
            now.direction == m_applied.direction)
            return;
        Apply(false);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        // A press that the turner accepts can change which pages the sheets need, so it is applied
        // at once. Drag and Release only change the turner, and the next timing tick places the
        // result.
        if (mouse && mouse->button == 0 && m_turner.Press(mouse->x, mouse->y, TimeGetMs()))
            Apply(false);
    }
    void OnMouseMove(const FrameMsgMouse* mouse) override {
        if (mouse && m_turner.Dragging())
            m_turner.Drag(mouse->x);
    }
    void OnButtonUp(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0 && m_turner.Dragging())
            m_turner.Release(mouse->x, mouse->y, TimeGetMs());
    }
    // Page events climb from a page half through its Holder and its Sheet to here, with their ids
    // translated on the way. The book either acts on its own turner or notifies its parent. Answer
    // is called for handled ids only; the others return before it.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        if (n->controlId == BK_BOOK_CHILD_CLOSE && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotify(id, BK_NOTIFY_CLOSE, 0, 0);
        } else if (n->controlId == BK_BOOK_CHILD_CONTENTS && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            m_turner.GoTo(0);
        } else if (n->controlId == BK_BOOK_CHILD_SHEET0 || n->controlId == BK_BOOK_CHILD_SHEET1) {
            // The sheet's control id doubles as its index into m_turner.sheets, so the two sheet
            // codes must stay consecutive. Apply relies on the same order.
            const int32_t sheet = n->controlId - BK_BOOK_CHILD_SHEET0;
            switch (n->notifyId) {
            case BK_SHEET_NOTIFY_ACTION: FrameNotify(id, BK_NOTIFY_ACTION, 0, 0); break;
            case BK_SHEET_NOTIFY_INSERT:
            case BK_SHEET_NOTIFY_TOC_INSERT: FrameNotify(id, BK_NOTIFY_INSERT, n->notifyData, 0); break;
            case BK_SHEET_NOTIFY_TAKE_OUT:
                // The page comes from the turner's slot, not from notifyData. The test leaves out
                // the contents page, 0, and an empty slot, -1.
                if (m_turner.sheets[sheet].page > 0)
                    FrameNotify(id, BK_NOTIFY_TAKE_OUT, (uintptr_t)m_turner.sheets[sheet].page, 0);
                break;
            case BK_SHEET_NOTIFY_GO_TO:
                // The comparison is unsigned, so a negative number turned into a huge one fails as
                // well. With 12 pages, 0 to 11 are accepted; anything else is dropped but still
                // answered.
                if (n->notifyData < (uintptr_t)m_turner.pageCount)
                    m_turner.GoTo((int32_t)n->notifyData);
                break;
            default: return;
            }
        } else {
            return;
        }
        Answer(1);
    }

private:
    // The sheets follow the turner: changed pages reload, the front sheet
    // goes behind, each is placed by the edge.
    void Apply(bool reload) {
        // AssignSheets gives each slot its page and returns a mask with bit s set when sheet s got
        // another one. A mask of 2 without a reload sends a page to sheet 1 alone, while both
        // sheets are still placed.
        const uint32_t changed = m_turner.AssignSheets();
        for (int32_t s = 0; s < 2; ++s) {
            const FrameId sheet = FrameGetChild(frameId, BK_BOOK_CHILD_SHEET0 + s);
            if (!sheet)
                continue;
            const BkSheetSlot& slot = m_turner.sheets[s];
            if (reload || (changed >> s & 1)) {
                const int32_t page = slot.page;
                // The page travels inside the payload pointer. An empty slot's -1 becomes
                // 0xFFFFFFFF here, and Sheet casts it back to -1.
                FrameSendMsg(sheet, BK_SHEET_MSG_PAGE, BkWord((uint32_t)page), nullptr);
            }
            // Showing a page destroys and creates frames, so the sheet is checked again before it
            // is layered and placed.
            if (!FrameIsValid(sheet))
                continue;
            FrameSetDepthLayer(sheet, slot.front ? -1 : 0);
            const BkSheetPlace place = {m_turner.edge, slot.front ? 1u : 0u, m_turner.direction};
            // The place goes out after the page. SetPage lays the halves out with the sheet's
            // previous place, and this message then moves them to the current one.
            FrameSendMsg(sheet, BK_SHEET_MSG_PLACE, &place, nullptr);
        }
        // Recording the state here, whoever called Apply, is what lets OnTiming skip a book that
        // has not moved since.
        m_applied = {m_turner.edge, m_turner.front, m_turner.turning, m_turner.direction};
    }

    struct Applied {
        float    edge;
        int32_t  front, turning;
        uint32_t direction;
    };
    BkPageTurner m_turner;
    Applied      m_applied = {-1, -1, -1, BK_DIR_NONE};
};

// ---- A sheet --------------------------------------------------------------------

// A turn shadow: its art (create parameter) squeezed into its rectangle,
// mirrored while the book turns backward.
constexpr uint32_t SHADOW_MSG_MIRROR = 70;  // payload: 0 or 1

class Shadow : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* c) override {
        m_art = c ? (unsigned)c->createParam : BK_ART_SHADOW0;
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != SHADOW_MSG_MIRROR)
            return 0;
        *answered = true;
        // The payload is the flag itself, not a pointer to one, so a null payload means not
        // mirrored. Sheet sends this on each placement, and only a real change discards the
        // picture.
        const bool mirror = payload != nullptr;
        if (mirror != m_mirror) {
            m_mirror = mirror;
            FrameClearContent(frameId);
        }
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        // Only the width matters, because the shadow is always drawn BK_BOOK_HEIGHT high. Sheet
        // changes the width while it turns.
        if (l && l->width != m_width) {
            m_width = l->width;
            FrameClearContent(frameId);
        }
    }
    void OnPaint(const void*) override {
        FrameClearContent(frameId);
        // The source is the full 128 units whatever the frame's width, so a shadow 40 wide
        // squeezes the whole gradient into 40 units instead of cutting it. Mirrored, BkArtDraw
        // starts at x 128 and reads back with a width of -128.
        BkArtDraw(frameId, m_art, {0, 0, m_width, BK_BOOK_HEIGHT}, {(float)SHADOW_WIDTH, BK_BOOK_HEIGHT}, m_mirror, 0);
    }

private:
    unsigned m_art = BK_ART_SHADOW0;
    float    m_width = 0;
    bool     m_mirror = false;
};

int32_t ShadowProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Shadow>(hdr, payload, reply);
}

// One sheet shows one page number as two halves, either the two contents halves or a left and a
// right page. SetPage decides which halves exist, and Place decides how much of each is visible
// and where the turn shadows fall. The last page and place are kept, so either can change without
// the other being sent again.
class Sheet : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        for (int32_t s : {BK_SHEET_CHILD_SHADOW0, BK_SHEET_CHILD_SHADOW1})
            if (const FrameId shadow = FrameCreate(frameId, 0, s, ShadowProc,
                                                   s == BK_SHEET_CHILD_SHADOW0 ? BK_ART_SHADOW0 : BK_ART_SHADOW1,
                                                   nullptr)) {
                // Over the page halves, which cover the whole sheet.
                FrameSetDepthLayer(shadow, 1);
                // Shadows stay hidden until Place finds this sheet turning.
                FrameShow(shadow, 0);
            }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == BK_SHEET_MSG_PAGE) {
            *answered = true;
            SetPage((int32_t)(uintptr_t)payload);
        } else if (msgId == BK_SHEET_MSG_PLACE && payload) {
            *answered = true;
            // The place is copied because Apply sends a pointer to a local variable, while
            // OnLayout needs the values again later.
            m_place = *(const BkSheetPlace*)payload;
            Place();
        }
        return 0;
    }
    void OnLayout(const FrameMsgLayout*) override { Place(); }
    // The sender's control id is that of the half's holder, since Holder raises its content's
    // notifications again as its own. Contents halves and page halves are mapped separately, so an
    // id of one kind coming from the other kind of half is not passed on.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        uint32_t up = 0;
        uintptr_t data = n->notifyData;
        if (n->controlId == BK_SHEET_CHILD_LEFT || n->controlId == BK_SHEET_CHILD_RIGHT) {
            switch (n->notifyId) {
            case BK_HALF_NOTIFY_INSERT: up = BK_SHEET_NOTIFY_INSERT; break;
            case BK_HALF_NOTIFY_ACTION: up = BK_SHEET_NOTIFY_ACTION; break;
            case BK_HALF_NOTIFY_TAKE_OUT: up = BK_SHEET_NOTIFY_TAKE_OUT; break;
            }
        } else if (n->controlId == BK_SHEET_CHILD_TOC_LEFT || n->controlId == BK_SHEET_CHILD_TOC_RIGHT) {
            up = n->notifyId == BK_TOC_NOTIFY_INSERT ? BK_SHEET_NOTIFY_TOC_INSERT
               : n->notifyId == BK_TOC_NOTIFY_GO_TO  ? BK_SHEET_NOTIFY_GO_TO
                                                      : 0;
        }
        if (!up)
            return;
        FrameNotify(frameId, up, data, 0);
        Answer(1);
    }

private:
    void Remove(std::initializer_list<int32_t> codes) {
        for (int32_t c : codes)
            if (const FrameId f = FrameGetChild(frameId, c))
                FrameDestroy(f);
    }
    // Contents halves and page halves have different child codes. Switching kind removes the other
    // pair, while moving between pages of the same kind reuses the frames and just sends them the
    // new page.
    void SetPage(int32_t page) {
        const FrameId id = frameId;
        m_page = page;
        if (page < 0) {
            Remove({BK_SHEET_CHILD_LEFT, BK_SHEET_CHILD_RIGHT, BK_SHEET_CHILD_TOC_LEFT, BK_SHEET_CHILD_TOC_RIGHT});
            return;
        }
        const BkContext* c = BkContextGet();
        const uint32_t   count = c ? c->pageCount : 1;
        if (page == 0) {
            Remove({BK_SHEET_CHILD_LEFT, BK_SHEET_CHILD_RIGHT});
            // The page count itself is not a valid page, so the upper bounds are exclusive. With
            // 14 pages the left half gets 1 to 10 and the right 10 to 14, that is pages 1-9 and
            // 10-13. With a count of 1 both ranges are 1 to 1 and hold nothing.
            const BkTocDef halves[2] = {{count < 1 ? count : 1, count < 10 ? count : 10, 0},
                                        {count < 10 ? count : 10, count < 19 ? count : 19, 1}};
            for (int32_t s = 0; s < 2; ++s) {
                const int32_t code = BK_SHEET_CHILD_TOC_LEFT + s;
                FrameId       half = FrameGetChild(id, code);
                if (!half)
                    half = FrameCreate(id, 0, code, BkPageHolderProc, 0, nullptr);
                if (!half || !FrameIsValid(id))
                    return;
                const BkHolderContent content = {0, BkTocProc, 0};
                // The content must be set before the show message, which the holder merely
                // forwards to its child 0. A holder that already has content keeps it, so
                // refreshing the contents page does not rebuild it.
                if (!FrameGetChild(half, 0))
                    FrameSendMsg(half, BK_HOLDER_MSG_SET_CONTENT, &content, nullptr);
                // Here BK_PAGE_MSG_SHOW carries a pointer to a BkTocDef, whereas the page halves
                // below get the page number itself in the payload. The two kinds of content cannot
                // be swapped without changing this.
                FrameSendMsg(half, BK_PAGE_MSG_SHOW, &halves[s], nullptr);
            }
        } else {
            Remove({BK_SHEET_CHILD_TOC_LEFT, BK_SHEET_CHILD_TOC_RIGHT});
            for (int32_t s = 0; s < 2; ++s) {
                const int32_t code = BK_SHEET_CHILD_LEFT + s;
                FrameId       half = FrameGetChild(id, code);
                if (!half) {
                    half = FrameCreate(id, 0, code, BkPageHolderProc, 0, nullptr);
                    // Index 0 is the left half and 1 the right, matching the order of the child
                    // codes that are formed by adding s.
                    const BkHolderContent content = {0, s ? BkPageRightProc : BkPageLeftProc, 0};
                    if (half)
                        FrameSendMsg(half, BK_HOLDER_MSG_SET_CONTENT, &content, nullptr);
                }
                if (!half || !FrameIsValid(id))
                    return;
                FrameSendMsg(half, BK_PAGE_MSG_SHOW, BkWord((uint32_t)page), nullptr);
            }
        }
        // New halves have no rectangle yet, so they are placed at once from the last known place.
        Place();
    }
    // Turns the stored edge, side and direction into rectangles. BkSheetPlaceHalves gives each
    // half's position, visible width and scroll offset, and the holders cut their content to that.
    // It runs for a new page, a new place and a layout, so it must work from members alone.
    void Place() {
        const FrameId id = frameId;
        BkHalfPlace   left, right;
        BkSheetPlaceHalves(m_place.edge, m_place.front != 0, m_place.direction, &left, &right);
        const bool toc = m_page == 0;
        const int32_t codes[2] = {toc ? BK_SHEET_CHILD_TOC_LEFT : BK_SHEET_CHILD_LEFT,
                                  toc ? BK_SHEET_CHILD_TOC_RIGHT : BK_SHEET_CHILD_RIGHT};
        const BkHalfPlace* places[2] = {&left, &right};
        for (int32_t s = 0; s < 2; ++s) {
            const FrameId half = FrameGetChild(id, codes[s]);
            if (!half)
                continue;
            const BkHalfPlace& p = *places[s];
            FrameShow(half, p.shown);
            if (p.shown) {
                // The left page's corner reaches past its outer edge: the
                // left holder starts that much earlier.
                const float out = s == 0 ? BK_CORNER_OUTSET : 0;
                // Position and width are rounded to whole units. The outset moves the holder's
                // start left, widens it and is added to the scroll below, so the page content
                // stays where it was and only the room for the corner grows.
                FrameSetRect(half, {floorf(p.x + 0.5f) - out, 0}, {floorf(p.width + 0.5f) + out, BK_BOOK_HEIGHT});
                FrameSetScroll(half, {p.offset + out, 0});
            }
        }
        // The shadows of the turning sheet: against the right half's left
        // edge, fading over the last 64 units toward either book edge.
        const bool  turning = !m_place.front && m_place.direction != BK_DIR_NONE && left.shown;
        const float x = m_place.edge;
        // The fade starts SHADOW_SPREAD units in from the edge: at x 20 the opacity is 0, at 52 it
        // is 0.5, and from 84 on it is 1. The right side mirrors this, and the smaller of the two
        // wins.
        const float fadeLeft = fminf(1, fmaxf(0, (x - SHADOW_SPREAD) / SHADOW_FADE));
        const float fadeRight = fminf(1, fmaxf(0, (BK_BOOK_WIDTH - (x + SHADOW_SPREAD)) / SHADOW_FADE));
        const float opacity = fminf(fadeLeft, fadeRight);
        // Each shadow draws itself, so its opacity fades its art.
        const float width = fminf(right.width, (float)SHADOW_WIDTH);
        const bool  backward = m_place.direction == BK_DIR_BACKWARD;
        const float seam = right.x;
        // The two shadows lie on either side of the seam and swap sides when the turn goes
        // backward. With the seam at 300 and a width of 128, forward puts them at 172 and 300,
        // backward at 300 and 172. The mirror message below flips their art to match.
        const float x0[2] = {backward ? seam : seam - width, backward ? seam - width : seam};
        for (int32_t s = 0; s < 2; ++s)
            if (const FrameId shadow = FrameGetChild(id, BK_SHEET_CHILD_SHADOW0 + s)) {
                FrameShow(shadow, turning);
                FrameSetOpacity(shadow, opacity);
                FrameSetRect(shadow, {x0[s], 0}, {width, BK_BOOK_HEIGHT});
                FrameSendMsg(shadow, SHADOW_MSG_MIRROR, BkWord(backward), nullptr);
            }
    }

    int32_t      m_page = -1;
    // Until the first place message the sheet counts as a front sheet with no direction, which
    // keeps the shadows hidden.
    BkSheetPlace m_place = {0, 1, BK_DIR_NONE};
};

// ---- The page holder ------------------------------------------------------------

class Holder : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        // The content is cut at the holder's edges: a turning sheet shows
        // only part of each half.
        FrameSetScroll(frameId, {0, 0});
    }
    // The holder is transparent to its owner: apart from setting the content, each control message
    // goes to child 0 with its payload and reply, and the child's result is returned. With no
    // content the message still counts as answered and gives 0.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        *answered = true;
        if (msgId == BK_HOLDER_MSG_SET_CONTENT) {
            const BkHolderContent* c = (const BkHolderContent*)payload;
            // Old content goes first because the new frame takes the same child code, 0. A null
            // content or proc therefore just empties the holder.
            if (const FrameId old = FrameGetChild(frameId, 0))
                FrameDestroy(old);
            if (c && c->proc)
                FrameCreate(frameId, c->style, 0, c->proc, c->createParam, nullptr);
            return 0;
        }
        const FrameId content = FrameGetChild(frameId, 0);
        return content ? FrameSendMsg(content, msgId, payload, reply) : 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        // The content keeps the full half; the sheet's scroll offset shifts
        // it while the sheet turns.
        if (const FrameId content = FrameGetChild(frameId, 0); content && l)
            FrameSetRect(content, {0, 0}, {BK_HALF_WIDTH, l->height});
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // Ids of 5 and below stop here. Higher ones are raised again from the holder's own frame,
        // with data and parameter unchanged, so Sheet can tell by the control id which half they
        // came from.
        if (!n || n->notifyId <= 5)
            return;
        FrameNotify(frameId, n->notifyId, n->notifyData, n->notifyParam);
        Answer(1);
    }
};

// ---- Page halves ------------------------------------------------------------------

constexpr int32_t LEFT_TITLE = 0, LEFT_SEPARATOR = 1, LEFT_PICTURE = 2, LEFT_TAKE_OUT = 3, LEFT_SECOND = 4;
constexpr int32_t RIGHT_TITLE = 0, RIGHT_SEPARATOR = 1, RIGHT_NUMBER = 2, RIGHT_TEXT = 3, RIGHT_MISSING_TEXT = 4, RIGHT_INSERT = 5;

// Returns 0 if the frame cannot be created. PageLeft ignores the result and finds its buttons by
// child code later, so a failed button is simply skipped.
FrameId Button(FrameId parent, int32_t code, uint32_t text) {
    const FrameId b = FrameCreate(parent, 0, code, UiCtlBtnProc, 0, nullptr);
    if (b) {
        FrameSetClassFlags(b, UiCtlBtnProc, UI_BTN_CLASS_MIN_100, 0);
        CtlBtnSetCodedText(b, TextEncode(text));
    }
    return b;
}

// Works upward from the bottom of the free area, as BkPlaceTop works down from its top, and takes
// the used strip plus a gap of 4 out of m. A hidden frame takes no room. Between x 20 and 200, a
// button measuring 60 x 20 is widened to 100 and placed at x 60, and m->y0 rises by 24.
void PlaceBottomCentre(FrameId f, FrameRectF* m) {
    if (!f || !FrameIsShown(f))
        return;
    Vec2 size = FrameMeasure(f, {m->x1 - m->x0, m->y1 - m->y0});
    if (size.x < BUTTON_MIN_WIDTH)
        size.x = BUTTON_MIN_WIDTH;
    const float x = (m->x0 + m->x1 - size.x) / 2;
    FrameSetRect(f, {x, m->y0}, size);
    m->y0 += size.y + 4;
}

class PageLeft : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, ~0u);
        BkTextCreate(id, LEFT_TITLE, TITLE_STYLE);
        BkSeparatorCreate(id, LEFT_SEPARATOR);
        FrameCreate(id, 0, LEFT_PICTURE, BkPagePictureProc, 0, nullptr);
        Button(id, LEFT_TAKE_OUT, TEXT_TAKE_OUT);
        Button(id, LEFT_SECOND, TEXT_SECOND);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != BK_PAGE_MSG_SHOW)
            return 0;
        *answered = true;
        Show((uint32_t)(uintptr_t)payload);
        return 0;
    }
    void OnPaint(const void*) override {
        const BkContext* c = BkContextGet();
        FrameClearContent(frameId);
        // Books whose pages carry a second action mark their left pages.
        const bool second = c && (c->artKind & ITEM_BOOK_ART_SECOND);
        BkArtDraw(frameId, second ? BK_ART_LEFT_SECOND : BK_ART_LEFT, {0, 0, BK_HALF_WIDTH, BK_BOOK_HEIGHT},
                  {BK_HALF_WIDTH, BK_BOOK_HEIGHT}, false, 0);
        // The corner is drawn one layer above the page and reaches BK_CORNER_OUTSET past the
        // frame's left edge. Sheet::Place widens the left holder by that amount, otherwise the
        // holder would cut it off.
        BkArtDrawCorner(frameId, true, {0, 0, BK_HALF_WIDTH, BK_BOOK_HEIGHT});
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (n->controlId == LEFT_TAKE_OUT)
            FrameNotify(frameId, BK_HALF_NOTIFY_TAKE_OUT, m_page, 0);
        else if (n->controlId == LEFT_SECOND)
            FrameNotify(frameId, BK_HALF_NOTIFY_ACTION, m_page, 0);
        else
            return;
        Answer(1);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // The wide margin of 20 is on the outer side and the narrow one of 8 toward the middle of
        // the book; PageRight has them the other way round.
        FrameRectF m = {20, 12, l->width - 8, l->height - 24};
        BkPlaceTop(FrameGetChild(frameId, LEFT_TITLE), &m);
        BkSeparatorPlace(FrameGetChild(frameId, LEFT_SEPARATOR), &m);
        m.y1 -= 4;
        // Call order is stacking order: the second action takes the lowest place and the take-out
        // button sits above it, or drops to the bottom when the second action is hidden. The
        // picture is centred in whatever remains, so it has to come last.
        PlaceBottomCentre(FrameGetChild(frameId, LEFT_SECOND), &m);
        PlaceBottomCentre(FrameGetChild(frameId, LEFT_TAKE_OUT), &m);
        if (const FrameId p = FrameGetChild(frameId, LEFT_PICTURE)) {
            const Vec2  size = m_small ? PICTURE_SMALL : PICTURE_LARGE;
            // Width and height are limited separately, so a 240 x 330 picture in a space of 200 x
            // 330 becomes 200 x 330 and is squeezed rather than scaled evenly.
            const float w = fminf(size.x, m.x1 - m.x0), h = fminf(size.y, m.y1 - m.y0);
            FrameSetRect(p, {(m.x0 + m.x1 - w) / 2, (m.y0 + m.y1 - h) / 2}, {w, h});
        }
    }

private:
    void Show(uint32_t page) {
        const FrameId    id = frameId;
        const BkContext* c = BkContextGet();
        // Without a context, or for a page past the end, the half keeps showing what it had.
        if (!c || page >= c->pageCount)
            return;
        m_page = page;
        const BkPageInfo info = BkPageGetInfo(page);
        if (const FrameId t = FrameGetChild(id, LEFT_TITLE))
            CtlTextSetCodedText(t, ItemCliGetName(c->item, 0, 1));
        const bool picture = info.inBook && info.def && info.def->fileId;
        const bool small = info.def && (info.def->flags & ITEM_BOOK_PAGE_SMALL);
        if (small != m_small) {
            m_small = small;
            // OnLayout picks the picture's frame size from m_small, so a change between small and
            // large needs a new layout and not just a new picture.
            FrameInvalidateLayout(id);
        }
        if (const FrameId p = FrameGetChild(id, LEFT_PICTURE)) {
            FrameShow(p, picture);
            if (picture) {
                // A small page clears the large field, which makes Picture use 64 x 64 and the
                // whole texture instead of the 240 x 330 part. The final 0 leaves the picture
                // undimmed.
                const BkPictureDef def = {(info.def->flags & ITEM_BOOK_PAGE_COMPOSITE) ? 0u : 1u, info.def->fileId,
                                          (info.def->flags & ITEM_BOOK_PAGE_SMALL) ? 0u : 1u, 0};
                FrameSendMsg(p, BK_PICTURE_MSG_SET, &def, nullptr);
            }
        }
        if (const FrameId b = FrameGetChild(id, LEFT_TAKE_OUT))
            FrameShow(b, info.inBook && info.def && (info.def->flags & ITEM_BOOK_PAGE_REMOVABLE));
        if (const FrameId b = FrameGetChild(id, LEFT_SECOND)) {
            FrameShow(b, (c->artKind & ITEM_BOOK_ART_SECOND) != 0);
            // The map is tested only while a page is being shown, so the button keeps its state
            // until the next show message.
            FrameEnable(b, MissionCliGetMap() == MISSION_MAP_OUTPOST);
        }
        FrameClearContent(id);
    }
    uint32_t m_page = 0;
    bool     m_small = false;  // the page's picture is the small one
};

class PageRight : public UiCtlBase {
public:
    // The children for a present page and for a missing one are all created here, and Show
    // switches between the two groups. Their codes stay valid for the life of the half.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, ~0u);
        BkTextCreate(id, RIGHT_TITLE, TITLE_STYLE);
        BkSeparatorCreate(id, RIGHT_SEPARATOR);
        BkTextCreate(id, RIGHT_NUMBER, NUMBER_STYLE);
        BkTextViewCreate(id, RIGHT_TEXT, TEXT_STYLE);
        if (const FrameId t = BkTextCreate(id, RIGHT_MISSING_TEXT, TITLE_STYLE))
            CtlTextSetCodedText(t, TextEncode(TEXT_MISSING));
        if (const FrameId b = FrameCreate(id, 0, RIGHT_INSERT, BkSmallButtonProc, 0, nullptr)) {
            // In set 4 the button uses images 12 idle, 13 hovered and 14 disabled or pushed, from
            // state + 3 * set. 14 is the highest image BkSmallButtonImage allows; a larger set
            // would draw nothing.
            FrameSendMsg(b, BK_SMALL_MSG_SET, BkWord(4), nullptr);
            CtlBtnSetCodedText(b, TextEncode(TEXT_INSERT));
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != BK_PAGE_MSG_SHOW)
            return 0;
        *answered = true;
        Show((uint32_t)(uintptr_t)payload);
        return 0;
    }
    void OnPaint(const void*) override {
        const FrameId id = frameId;
        FrameClearContent(id);
        BkArtDraw(id, BK_ART_RIGHT, {0, 0, BK_HALF_WIDTH, BK_BOOK_HEIGHT}, {BK_HALF_WIDTH, BK_BOOK_HEIGHT}, false, 0);
        if (!m_inBook) {
            const float x = (BK_HALF_WIDTH - MISSING_SIZE.x) / 2, top = BK_BOOK_HEIGHT - MISSING_TOP;
            BkArtDraw(id, BK_ART_MISSING, {x, top - MISSING_SIZE.y, x + MISSING_SIZE.x, top}, MISSING_SIZE, false, 1);
        }
        const BkContext* c = BkContextGet();
        // The corner invites a turn forward, so the last page has none: with 5 pages, page 4 gives
        // 5 < 5 and skips it.
        if (c && m_page + 1 < c->pageCount)
            BkArtDrawCorner(id, false, {0, 0, BK_HALF_WIDTH, BK_BOOK_HEIGHT});
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != RIGHT_INSERT || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        FrameNotify(frameId, BK_HALF_NOTIFY_INSERT, m_page, 0);
        Answer(1);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const FrameId id = frameId;
        FrameRectF    m = {8, 20, l->width - 20, l->height - 24};
        if (m_inBook) {
            BkPlaceTop(FrameGetChild(id, RIGHT_TITLE), &m);
            BkSeparatorPlace(FrameGetChild(id, RIGHT_SEPARATOR), &m);
            m.y1 -= 4;
            if (const FrameId n = FrameGetChild(id, RIGHT_NUMBER)) {
                const Vec2 size = FrameMeasure(n, {m.x1 - m.x0, m.y1 - m.y0});
                // The number does not move m.y0 itself. The fixed BOTTOM_MARGIN added below
                // reserves its strip instead, so the text starts at y 52 whatever height the
                // number measures.
                FrameSetRect(n, {(m.x0 + m.x1 - size.x) / 2, m.y0}, size);
            }
            m.y0 += BOTTOM_MARGIN;
            if (const FrameId t = FrameGetChild(id, RIGHT_TEXT))
                FrameSetRect(t, {m.x0, m.y0}, {m.x1 - m.x0, fmaxf(0, m.y1 - m.y0)});
            return;
        }
        // The missing page: the picture 100 below the top, the text and the
        // insert button each 20 below.
        float y = l->height - MISSING_TOP - MISSING_SIZE.y - MISSING_GAP;
        // y is the top of the next item and moves down. In a half 400 high it starts at 400 - 100
        // - 103 - 20 = 177; a text 20 high fills 157 to 177, and the button then goes from 115 to
        // 137. The start uses the same constants as OnPaint, so picture and text move together.
        if (const FrameId t = FrameGetChild(id, RIGHT_MISSING_TEXT)) {
            const Vec2 size = FrameMeasure(t, {m.x1 - m.x0, m.y1 - m.y0});
            FrameSetRect(t, {(l->width - size.x) / 2, y - size.y}, size);
            y -= size.y + MISSING_GAP;
        }
        if (const FrameId b = FrameGetChild(id, RIGHT_INSERT))
            FrameSetRect(b, {(l->width - SMALL_BUTTON_SIZE.x) / 2, y - SMALL_BUTTON_SIZE.y}, SMALL_BUTTON_SIZE);
    }

private:
    void Show(uint32_t page) {
        const FrameId    id = frameId;
        const BkContext* c = BkContextGet();
        if (!c || page >= c->pageCount)
            return;
        // This must be worked out before m_page is overwritten, since it decides below whether the
        // text goes back to its top.
        const bool turned = page != m_page;
        m_page = page;
        const BkPageInfo info = BkPageGetInfo(page);
        // OnPaint and OnLayout both read this flag, so it has to agree with the children shown and
        // hidden below.
        m_inBook = info.inBook;
        for (int32_t code : {RIGHT_TITLE, RIGHT_SEPARATOR, RIGHT_NUMBER, RIGHT_TEXT})
            if (const FrameId f = FrameGetChild(id, code))
                FrameShow(f, m_inBook);
        if (const FrameId f = FrameGetChild(id, RIGHT_MISSING_TEXT))
            FrameShow(f, !m_inBook);
        // A missing page offers the insert button only when info.holder is set; otherwise just the
        // missing text and picture appear.
        if (const FrameId b = FrameGetChild(id, RIGHT_INSERT))
            FrameShow(b, !m_inBook && info.holder != 0);
        if (const FrameId t = FrameGetChild(id, RIGHT_TITLE))
            CtlTextSetCodedText(t, BkPageTitle(info));
        if (const FrameId t = FrameGetChild(id, RIGHT_NUMBER))
            CtlTextSetCodedText(t, TextEncodeParams(TEXT_PAGE_NUMBER, TEXT_PARAM_NUM1, page, 0));
        if (const FrameId t = FrameGetChild(id, RIGHT_TEXT)) {
            FrameSendMsg(t, CTL_TEXTML_MSG_SET_CODED_TEXT, info.texts[2], nullptr);
            // Showing the same page again, as a reload does, keeps the reader's scroll position.
            // Only a different page starts from the top.
            if (turned)
                CtlViewSetVertScrollPos(t, 0);
        }
        FrameClearContent(id);
    }
    // No real page has this number, so the first Show always counts as a turn.
    uint32_t m_page = 0xFFFFFFFF;
    bool     m_inBook = false;
};

}  // namespace bkbook

using namespace bkbook;

// Unlike the book's buttons and scroll bar, these five controls name no engine control proc
// beneath their class.
int32_t BkBookProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Book>(hdr, payload, reply);
}
int32_t BkSheetProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Sheet>(hdr, payload, reply);
}
// Sheet uses this one proc for page halves and contents halves alike; the content it sets
// afterwards makes the difference.
int32_t BkPageHolderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Holder>(hdr, payload, reply);
}
int32_t BkPageLeftProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PageLeft>(hdr, payload, reply);
}
int32_t BkPageRightProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PageRight>(hdr, payload, reply);
}
