// The bound book's contents: two halves listing the pages with a state
// button (in the book, carried and insertable, missing), the title that
// turns to the page, a dotted leader and the page number.
#include "vx/ui/game/book/bkint.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/text/text.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace bktoc {

constexpr uint32_t TITLE_COLOR = 0xFF054B50, TITLE_HOVER_COLOR = 0xFF09828B;
constexpr int32_t  TITLE_STYLE = 13, NAME_STYLE = 14, ENTRY_STYLE = 12;
constexpr uint32_t TEXT_LEADER = 8, TEXT_NUMBER = 4;
constexpr const wchar_t* LEADER =
    L" . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .";
// OnMeasure and Arrange both build on these sizes; a gap changed in one of them must change in the
// other, or titles get cut or leave the wrong space.
constexpr float    STATE_SIZE = 22, STATE_GAP = 2, NUMBER_PAD = 4;
constexpr float    MARGIN_BOTTOM = 32;
constexpr Vec2     PICTURE_SIZE = {240, 330};

// ---- An entry ---------------------------------------------------------------------

class Entry : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // The title and the number size the entry: once decoded they lay it
        // out and measure it again.
        constexpr uint32_t SIZING = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
        if (const FrameId b = FrameCreate(id, SIZING, BK_TOC_ENTRY_CHILD_TITLE, CtlTextBtnProc, 0, nullptr)) {
            FrameSetTextStyle(b, ENTRY_STYLE);
            const uint32_t color = TITLE_COLOR, hover = TITLE_HOVER_COLOR;
            FrameSendMsg(b, CTL_TEXTBTN_MSG_SET_COLOR, &color, nullptr);
            FrameSendMsg(b, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &hover, nullptr);
        }
        // The leader has no part in sizing the entry: Arrange gives it whatever room is left, or
        // hides it.
        if (const FrameId t = BkTextCreate(id, BK_TOC_ENTRY_CHILD_LEADER, ENTRY_STYLE))
            CtlTextSetCodedText(t, TextEncodeParams(TEXT_LEADER, TEXT_PARAM_STR1, LEADER, 0));
        BkTextCreate(id, BK_TOC_ENTRY_CHILD_NUMBER, ENTRY_STYLE, false, FRAME_STYLE_PARENT_MEASURE);
        FrameCreate(id, 0, BK_TOC_ENTRY_CHILD_STATE, BkSmallButtonProc, 0, nullptr);
        // The entry itself takes no mouse input; clicks reach the title and the state button,
        // whose own flags Show sets.
        FrameSetMouseFlags(id, 0, ~0u);
    }
    // The payload is the page number itself, not a pointer to it.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != BK_TOC_ENTRY_MSG_PAGE)
            return 0;
        *answered = true;
        Show((uint32_t)(uintptr_t)payload);
        return 0;
    }
    // Clicks on the children become page notifications for the parent: the state button asks to
    // insert the page, the title to turn to it. The page is the one the last successful Show
    // stored.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId == BK_TOC_ENTRY_CHILD_STATE && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotify(frameId, BK_TOC_NOTIFY_INSERT, m_page, 0);
        else if (n->controlId == BK_TOC_ENTRY_CHILD_TITLE && n->notifyId == CTL_TEXTBTN_NOTIFY_CLICKED)
            FrameNotify(frameId, BK_TOC_NOTIFY_GO_TO, m_page, 0);
        else
            return;
        Answer(1);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        const float line = FrameGetLineHeight(frameId);
        // The half line is the gap Arrange keeps before the number. With a line of 16, a title 100
        // wide and a number 10 wide: 22 + 2 + 8 + 100 + 10 + 4 = 146, and Arrange at 146 leaves
        // the title exactly its 100.
        float       width = STATE_SIZE + STATE_GAP + line / 2;
        float       height = STATE_SIZE;
        if (const FrameId t = FrameGetChild(frameId, BK_TOC_ENTRY_CHILD_TITLE); t && FrameIsShown(t)) {
            const Vec2 s = FrameMeasure(t, {m->width, 2 * line});
            width += s.x;
            // Two lines are the most a title may add: with a line of 16 a title 40 high counts as
            // 32, and a short one leaves the height at the button's 22.
            height = fmaxf(height, fminf(s.y, 2 * line));
        }
        if (const FrameId n = FrameGetChild(frameId, BK_TOC_ENTRY_CHILD_NUMBER); n && FrameIsShown(n))
            width += FrameMeasure(n, {m->width, m->height}).x + NUMBER_PAD;
        *m->result = {fmaxf(width, m->width), height};
        Answer(1);
    }

private:
    // Fills the entry for one page. Page 0 and pages from pageCount on are refused before m_page
    // changes, so the entry keeps what it showed.
    void Show(uint32_t page) {
        const FrameId    id = frameId;
        const BkContext* c = BkContextGet();
        if (!c || page == 0 || page >= c->pageCount)
            return;
        m_page = page;
        const BkPageInfo info = BkPageGetInfo(page);
        // Three cases choose the button's look: in the book (3, disabled), carried in an item (2
        // for the scroll, 4 for other types, enabled), or missing (no set, disabled).
        uint32_t         set = BK_SMALL_SET_NONE;
        bool             enabled = false;
        if (info.inBook)
            set = 3;
        else if (info.holder)
            set = c->type == 1 ? 2 : 4, enabled = true;
        if (const FrameId b = FrameGetChild(id, BK_TOC_ENTRY_CHILD_STATE)) {
            FrameSendMsg(b, BK_SMALL_MSG_SET, BkWord(set), nullptr);
            FrameSendMsg(b, BK_SMALL_MSG_STATE, BkWord(info.inBook ? 0 : BK_SMALL_STATE_FOLLOW), nullptr);
            FrameEnable(b, enabled);
            // Only a carried page can be clicked. A missing one gives up the mouse altogether,
            // while for a page in the book the flags stay as they are.
            if (enabled)
                FrameSetMouseFlags(b, FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER, 0);
            else if (!info.inBook)
                FrameSetMouseFlags(b, 0, ~0u);
        }
        // The scroll's entries go without a number, and as Arrange ties the leader to the number,
        // without a leader too.
        const bool numbered = c->type != 1;
        if (const FrameId n = FrameGetChild(id, BK_TOC_ENTRY_CHILD_NUMBER)) {
            FrameShow(n, numbered);
            CtlTextSetCodedText(n, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, page, 0));
        }
        const wchar_t* title = BkPageTitle(info);
        if (const FrameId t = FrameGetChild(id, BK_TOC_ENTRY_CHILD_TITLE)) {
            // A page with no title, null or empty, hides the button, which OnMeasure and Arrange
            // then leave out of their sums; the text is still replaced so that no earlier title
            // stays behind.
            FrameShow(t, title && *title);
            FrameSendMsg(t, CTL_TEXTBTN_MSG_SET_CODED_TEXT, title ? title : L"", nullptr);
        }
        // Visibility and text sizes have changed, and Arrange depends on both.
        FrameInvalidateLayout(id);
    }
    // From the left: the state button, 2 units, the title (at most two
    // lines); the number at the right; the leader between when more than
    // two line heights remain.
    void Arrange(float width, float height) {
        const FrameId id = frameId;
        const float   line = FrameGetLineHeight(id);
        // x0 and x1 bound the free strip: each part placed at the left raises x0, the number at
        // the right lowers x1, and the leader gets what remains.
        float         x0 = 0, x1 = width;
        if (const FrameId b = FrameGetChild(id, BK_TOC_ENTRY_CHILD_STATE)) {
            FrameSetRect(b, {x0, (height - STATE_SIZE) / 2}, {STATE_SIZE, STATE_SIZE});
            x0 += STATE_SIZE + STATE_GAP;
        }
        const FrameId number = FrameGetChild(id, BK_TOC_ENTRY_CHILD_NUMBER);
        const bool    numbered = number && FrameIsShown(number);
        if (numbered) {
            // The number's box is 4 units wider than its text, and half a line stays free before
            // it. At width 300 with a line of 16 and a number 10 wide, the box starts at 286 and
            // x1 becomes 278.
            const Vec2 s = FrameMeasure(number, {x1 - x0, height});
            FrameSetRect(number, {x1 - s.x - NUMBER_PAD, (height - s.y) / 2}, {s.x + NUMBER_PAD, s.y});
            x1 -= s.x + NUMBER_PAD + line / 2;
        }
        if (const FrameId t = FrameGetChild(id, BK_TOC_ENTRY_CHILD_TITLE); t && FrameIsShown(t)) {
            // The title is measured against the free strip and then cut to it, since the measured
            // size may exceed what was offered; fmaxf keeps a narrow entry from giving a negative
            // width.
            Vec2 s = FrameMeasure(t, {fmaxf(0, x1 - x0), 2 * line});
            s.x = fminf(s.x, fmaxf(0, x1 - x0));
            s.y = fminf(s.y, 2 * line);
            FrameSetRect(t, {x0, (height - s.y) / 2}, s);
            x0 += s.x;
        }
        // Continuing with x1 at 278: a title 100 wide puts x0 at 124, leaving 154. That is more
        // than 32, so the leader runs from 132 for 146 units.
        m_leader = numbered && x1 - x0 > 2 * line;
        if (const FrameId leader = FrameGetChild(id, BK_TOC_ENTRY_CHILD_LEADER)) {
            FrameShow(leader, m_leader);
            if (m_leader) {
                const float start = x0 + line / 2;
                FrameSetRect(leader, {start, (height - line) / 2}, {x1 - start, line});
            }
        }
    }
    // Zero until Show accepts a page.
    uint32_t m_page = 0;
    bool     m_leader = false;
};

// ---- A half -----------------------------------------------------------------------

class Toc : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // The title and the picture stay hidden until Show meets a half with no pages to list.
        if (const FrameId t = BkTextCreate(id, BK_TOC_CHILD_TITLE, TITLE_STYLE))
            FrameShow(t, 0);
        if (const FrameId p = FrameCreate(id, 0, BK_TOC_CHILD_PICTURE, BkPagePictureProc, 0, nullptr))
            FrameShow(p, 0);
        if (const FrameId t = BkTextCreate(id, BK_TOC_CHILD_NAME, NAME_STYLE))
            CtlTextSetCodedText(t, TextEncode(BK_TEXT_CONTENTS));
        BkSeparatorCreate(id, BK_TOC_CHILD_SEPARATOR);
        BkListViewCreate(id, BK_TOC_CHILD_LIST);
        FrameSetMouseFlags(id, 0, ~0u);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != BK_PAGE_MSG_SHOW || !payload)
            return 0;
        *answered = true;
        Show(*(const BkTocDef*)payload);
        return 0;
    }
    // The side picks the left or right art; only the right half draws the corner.
    void OnPaint(const void*) override {
        const FrameId id = frameId;
        FrameClearContent(id);
        const FrameRectF half = {0, 0, BK_HALF_WIDTH, BK_BOOK_HEIGHT};
        BkArtDraw(id, m_side ? BK_ART_RIGHT : BK_ART_LEFT, half, {BK_HALF_WIDTH, BK_BOOK_HEIGHT}, false, 0);
        if (m_side)
            BkArtDrawCorner(id, false, half);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        uint32_t notifyId = 0;
        // The list view translates its entries' notifications into a page and an id, which go on
        // to the parent unchanged. A page of 0 means there is nothing to pass on.
        const uint32_t page = n && n->controlId == BK_TOC_CHILD_LIST ? BkListViewPage(n, &notifyId) : 0;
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
        // The margins mirror each other: 20 units on the outer edge and 8 towards the middle of
        // the book. y grows upwards, so y0 is the bottom margin and y1 the top one, which the
        // placing calls below lower step by step.
        FrameRectF    m = m_side ? FrameRectF{8, 20, l->width - 20, l->height - 24}
                                 : FrameRectF{20, 12, l->width - 8, l->height - 24};
        BkPlaceTop(FrameGetChild(id, BK_TOC_CHILD_NAME), &m);
        BkSeparatorPlace(FrameGetChild(id, BK_TOC_CHILD_SEPARATOR), &m);
        m.y1 -= line / 2;
        // A shown list takes all the room that is left, above an extra 32 units at the bottom. The
        // picture and the title are placed only in a half without one.
        if (const FrameId list = FrameGetChild(id, BK_TOC_CHILD_LIST); list && FrameIsShown(list)) {
            m.y0 += MARGIN_BOTTOM;
            FrameSetRect(list, {m.x0, m.y0}, {m.x1 - m.x0, fmaxf(0, m.y1 - m.y0)});
            return;
        }
        if (const FrameId p = FrameGetChild(id, BK_TOC_CHILD_PICTURE); p && FrameIsShown(p)) {
            // The picture is at most 240 by 330, shrinks with the half, sits centred under the
            // separator and leaves half a line before the title below it.
            const float w = fminf(PICTURE_SIZE.x, m.x1 - m.x0), h = fminf(PICTURE_SIZE.y, m.y1 - m.y0);
            FrameSetRect(p, {(m.x0 + m.x1 - w) / 2, m.y1 - h}, {w, h});
            m.y1 -= h + line / 2;
        }
        if (const FrameId t = FrameGetChild(id, BK_TOC_CHILD_TITLE); t && FrameIsShown(t))
            FrameSetRect(t, {m.x0, m.y0}, {m.x1 - m.x0, fmaxf(0, m.y1 - m.y0)});
    }

private:
    // Takes the range by value because it is corrected here: the end is exclusive, and both ends
    // are cut to pageCount. With a pageCount of 12, the range 9 to 17 becomes 9 to 12 and lists
    // pages 9 to 11, while 17 to 25 becomes 12 to 12, an empty half.
    void Show(BkTocDef def) {
        const FrameId    id = frameId;
        const BkContext* c = BkContextGet();
        if (!c)
            return;
        if (!ALWAYS_TEXT(def.first <= def.last, "tocDef.pageRange.min <= tocDef.pageRange.max"))
            def.last = def.first;
        if (def.last > c->pageCount)
            def.last = c->pageCount;
        if (def.first > def.last)
            def.first = def.last;
        m_side = def.side;
        const bool empty = def.first == def.last;
        const FrameId list = FrameGetChild(id, BK_TOC_CHILD_LIST);
        // An empty range is passed on as well, so entries of an earlier range don't stay in the
        // list.
        BkListViewSet(list, def.first, def.last);
        // Setting the list runs other frames' code, so this frame is checked before its children
        // are touched again.
        if (!FrameIsValid(id))
            return;
        if (list)
            FrameShow(list, !empty);
        // An empty half shows the book's picture and title instead of the list, each only if the
        // context has one.
        const bool picture = empty && c->cipherFile;
        if (const FrameId p = FrameGetChild(id, BK_TOC_CHILD_PICTURE)) {
            FrameShow(p, picture);
            if (picture) {
                const BkPictureDef pic = {1, c->cipherFile, 1, 0};
                FrameSendMsg(p, BK_PICTURE_MSG_SET, &pic, nullptr);
            }
        }
        const bool title = empty && c->titleText != BK_TEXT_NONE;
        if (const FrameId t = FrameGetChild(id, BK_TOC_CHILD_TITLE)) {
            FrameShow(t, title);
            if (title)
                CtlTextSetCodedText(t, TextEncode(c->titleText));
        }
        // Replaces the general contents text from OnCreate with the item's own name.
        if (const FrameId n = FrameGetChild(id, BK_TOC_CHILD_NAME))
            CtlTextSetCodedText(n, ItemCliGetName(c->item, 0, 1));
        // The layout depends on which children are shown, and the background on the side, so both
        // are renewed.
        FrameInvalidateLayout(id);
        FrameClearContent(id);
    }
    uint32_t m_side = 0;
};

}  // namespace bktoc

int32_t BkTocProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<bktoc::Toc>(hdr, payload, reply);
}
int32_t BkTocEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<bktoc::Entry>(hdr, payload, reply);
}
