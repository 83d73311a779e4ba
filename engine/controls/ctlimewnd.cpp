// The input-method candidate and reading windows.  Their data comes from
// the event stream: counts, page sizes and strings are held to what the
// block holds and what the windows have room for.
#include "engine/controls/ctlimewnd.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlint.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"

#include <algorithm>

namespace {

// Shows an input method's candidates and reading strings: the candidate window fills a fixed set
// of child frames from each update block, while the reading window stores its strings and draws
// them itself. An update ends by invalidating the size, and measuring and layout then work from
// the state it left. Input takes the opposite way: clicks on entries, buttons and the scroll bar
// become input-method commands or page keys, and the page and highlight kept here change only with
// the next update. Both windows read their strings with the same walk, which never goes past the
// block.
constexpr uint32_t MAX_ENTRIES = (uint32_t)(CHILD_CANDIDATE_TERM - CHILD_CANDIDATE_FIRST);

// Strings laid one after another in a block, each ended by a 0; the last
// may run to the block's end.
struct StringWalk {
    const wchar_t* p;
    uint32_t       left;  // units
    // The next string (length in *n); false when the block is used up.
    bool Next(const wchar_t** s, uint32_t* n) {
        if (!left)
            return false;
        *s = p;
        uint32_t k = 0;
        while (k < left && p[k])
            ++k;
        *n = k;
        // The 0 is skipped only if one was found. With the four units a, b, 0, c the first call
        // gives length 2 and uses 3 units, the second gives length 1 and uses the last one, the
        // third returns false. A string can therefore lack its 0, and callers must copy by length.
        // An empty string still counts as a string.
        const uint32_t used = k < left ? k + 1 : k;
        p += used;
        left -= used;
        return true;
    }
};

// Bytes that do not fill a whole unit are dropped: 7 bytes make 3 two-byte units. Null data gives
// an empty walk whatever the byte count says.
StringWalk Strings(const void* data, uint32_t bytes) {
    return StringWalk{(const wchar_t*)data, data ? bytes / (uint32_t)sizeof(wchar_t) : 0};
}

void AddQuad(FrameId frameId, const FrameRectF& rect, uint32_t color, unsigned layer) {
    const FrameElementParam quad = {0, 0, rect, layer, nullptr};
    CtlDrawSolidElement(frameId, &quad, color);
}

// ---- the stock children ------------------------------------------------------------------

int32_t PageButton(const FrameMsgHdr* hdr, const void* payload, void* reply, const wchar_t* label) {
    // Naming CtlBtnProc as the base makes this a full button; only the label is added here.
    if (hdr->msgId == FRAME_MSG_QUERY_BASE) {
        *((const FrameMsgQueryBase*)payload)->baseProc = CtlBtnProc;
        return FrameDefProc(hdr, payload, reply);
    }
    const FrameId id = hdr->frameId;
    // The base handles the creation first, so the text goes to a button that is already set up.
    // The id is copied beforehand because the frame may be gone when the call returns.
    const int32_t result = FrameDefProc(hdr, payload, reply);
    if (hdr->msgId == FRAME_MSG_CREATED && FrameIsValid(id))
        CtlBtnSetText(id, label);
    return result;
}
int32_t NextButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return PageButton(hdr, payload, reply, L">");
}
int32_t PrevButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return PageButton(hdr, payload, reply, L"<");
}

// ---- the candidate window ------------------------------------------------------------------------

struct CandWindow {
    FrameId           frame = 0;
    // Index in the whole candidate list of the first entry on the page, as of the last update;
    // clicks and scrolling count from it.
    uint32_t          pageStart = 0;
    // Position within the page, not in the whole list; -1 when no entry is highlighted.
    int32_t           highlighted = -1;
    bool              vertical = false;
    CtlImeCandMetrics metrics = {};
};

CtlImeCandMetrics DefaultMetrics() {
    return CtlImeCandMetrics{NextButtonProc,
                             PrevButtonProc,
                             CtlImeCandEntryProc,
                             CtlScrollProc,
                             CtlTextProc,
                             2.0f,
                             0.0f,
                             6.0f,
                             16.0f,
                             60.0f,
                             24.0f};
}

// Runs once, from the CREATED message, after the instance is stored in the frame's slot. A null
// proc in the metrics leaves that child out, which the other functions allow for by testing what
// FrameGetChild returns.
void CandCreated(CandWindow* w) {
    const FrameId f = w->frame;
    w->metrics = DefaultMetrics();
    // The window asks itself, with the defaults already filled in, so a proc built on this one can
    // change single fields. CtlImeCandProc leaves them as they are.
    FrameSendMsg(f, CTL_IMECAND_MSG_METRICS, nullptr, &w->metrics);
    if (!FrameIsValid(f))
        return;
    const CtlImeCandMetrics& m = w->metrics;
    struct Child {
        int32_t   code;
        uint32_t  style;
        FrameProc proc;
    } children[] = {{CTL_IMECAND_CHILD_NEXT, 0x20000, m.nextProc},
                    {CTL_IMECAND_CHILD_PREV, 0x20000, m.prevProc},
                    {CTL_IMECAND_CHILD_SCROLL, 0, m.scrollProc},
                    {CTL_IMECAND_CHILD_LABEL, 0x90000, m.labelProc}};
    // Creating a child may end the window, so its validity is tested before each one and before
    // the metrics are read again.
    for (int32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM && FrameIsValid(f); ++code) {
        if (m.candidateProc)
            FrameCreate(f, 0x4300, code, m.candidateProc, 0, nullptr);
    }
    for (const Child& c : children) {
        if (c.proc && FrameIsValid(f))
            FrameCreate(f, c.style, c.code, c.proc, 0, nullptr);
    }
}

void ShowChild(FrameId parent, int32_t code, bool show) {
    if (FrameId child = FrameGetChild(parent, code))
        FrameShow(child, show ? 1 : 0);
}

// The order matters: the old highlight is removed, entries get their state and text, buttons, bar
// and label follow, and only then is the new entry highlighted. A null block changes nothing.
void CandUpdate(CandWindow* w, const FrameMsgImeBlock* block) {
    if (!block)
        return;
    const FrameId f = w->frame;
    const bool vertical = block->words[CTL_IMECAND_VERTICAL] != 0;
    const uint32_t count = block->words[CTL_IMECAND_COUNT];
    const uint32_t firstNumber = block->words[CTL_IMECAND_FIRST_NUMBER];
    const int32_t selection = (int32_t)block->words[CTL_IMECAND_SELECTION];
    const uint32_t pageStart = block->words[CTL_IMECAND_PAGE_START];
    // A page holds at most the ten entries the window has.
    const uint32_t pageSize = std::min(block->words[CTL_IMECAND_PAGE_SIZE], MAX_ENTRIES);
    // The current page may be only partly filled. With a page size of 9 and 3 candidates left,
    // nine entries are shown, three of them enabled with text and six disabled and blank; the
    // tenth is hidden.
    const uint32_t curPageSize = std::min(block->words[CTL_IMECAND_CUR_PAGE_SIZE], pageSize);
    const bool hasSelection = selection != -1;
    // Read once here, so the loop over the entries does not need the instance while it sends
    // messages.
    const float numberWidth = vertical ? w->metrics.numberWidthColumn : w->metrics.numberWidthRow;

    int32_t position = -1;
    // Turns the list index into a page position: selection 12 with a page start of 9 and nine
    // entries gives 3. A selection on another page leaves -1. The sum is taken in 64 bits because
    // a start near the top of the 32-bit range would wrap.
    if (hasSelection && (uint32_t)selection >= pageStart && (uint64_t)(uint32_t)selection < (uint64_t)pageStart + curPageSize)
        position = (int32_t)((uint32_t)selection - pageStart);
    // The old highlight goes before the entries change their selectable state.
    if (position != w->highlighted && w->highlighted >= 0) {
        if (FrameId old = FrameGetChild(f, CHILD_CANDIDATE_FIRST + w->highlighted))
            CtlSendPtr(old, CTL_TEXTSEL_MSG_DESELECT, nullptr);
        w->highlighted = -1;
        if (!FrameIsValid(f))
            return;
    }

    StringWalk strings = Strings(block->data, block->dataBytes);
    TArray<wchar_t> text(64);
    for (uint32_t k = 0; k < MAX_ENTRIES && FrameIsValid(f); ++k) {
        const FrameId entry = FrameGetChild(f, CHILD_CANDIDATE_FIRST + (int32_t)k);
        if (!entry)
            continue;
        FrameShow(entry, k < pageSize ? 1 : 0);
        // Hidden entries keep their old text and number; they are filled again before they are
        // next shown.
        if (k >= pageSize || !FrameIsValid(entry))
            continue;
        FrameEnable(entry, k < curPageSize ? 1 : 0);
        CtlSendPtr(entry, CTL_TEXTSEL_MSG_SET_SELECTABLE, (const void*)(uintptr_t)(hasSelection ? 1 : 0));
        const uint32_t number = firstNumber + k == 10 ? 0 : firstNumber + k;  // keys 1 to 9, then 0
        const CtlTextSelNumber n = {(int32_t)number, numberWidth};
        CtlSendPtr(entry, CTL_TEXTSEL_MSG_SET_NUMBER, &n);
        const wchar_t* s = nullptr;
        uint32_t length = 0;
        // The count is tested first, so entries past the current page take no string from the
        // walk. If the block holds fewer strings than promised, the remaining entries get null
        // text.
        if (k < curPageSize && strings.Next(&s, &length)) {
            // The last string may have no ending 0 in the block, so each one is copied and ended
            // here before it is sent.
            text.Clear();
            text.AddRange(s, length);
            text.Add(0);
            CtlSendPtr(entry, CTL_TEXTSEL_MSG_SET_TEXT, text.Ptr());
        } else {
            CtlSendPtr(entry, CTL_TEXTSEL_MSG_SET_TEXT, nullptr);
        }
    }
    if (!FrameIsValid(f))
        return;

    // Without a selection there is nothing to page through, so the buttons and the bar are hidden.
    // With one, a row gets the two buttons and a column gets the bar; the label belongs to the row
    // alone.
    ShowChild(f, CTL_IMECAND_CHILD_NEXT, hasSelection && !vertical);
    ShowChild(f, CTL_IMECAND_CHILD_PREV, hasSelection && !vertical);
    ShowChild(f, CTL_IMECAND_CHILD_SCROLL, hasSelection && vertical);
    ShowChild(f, CTL_IMECAND_CHILD_LABEL, !vertical);
    if (hasSelection && !vertical) {
        if (FrameId next = FrameGetChild(f, CTL_IMECAND_CHILD_NEXT))
            FrameEnable(next, (uint64_t)pageStart + curPageSize < count ? 1 : 0);
        if (FrameId prev = FrameGetChild(f, CTL_IMECAND_CHILD_PREV))
            FrameEnable(prev, pageStart != 0 ? 1 : 0);
    }
    if (hasSelection && vertical) {
        if (FrameId bar = FrameGetChild(f, CTL_IMECAND_CHILD_SCROLL)) {
            // The last position is count - 1, held to what an int32_t can carry; an empty list
            // gives 0 to 0 instead of wrapping below zero.
            const int32_t range[2] = {0, count ? (int32_t)std::min(count - 1, 0x7FFFFFFFu) : 0};
            CtlSendPtr(bar, 79, range);
            CtlSendMsg77(bar, pageSize);
            CtlSendMsg78(bar, pageStart);
        }
    }
    if (!vertical) {
        if (FrameId label = FrameGetChild(f, CTL_IMECAND_CHILD_LABEL)) {
            wchar_t buffer[32];
            const uint32_t size = pageSize ? pageSize : 1;  // the input method always names a page size
            // With a selection the label counts candidates: index 12 of 20 reads 13/20. Without
            // one it counts pages: start 9, size 9 and 20 candidates read 2/3, the total being (20
            // + 8) / 9 rounded down.
            if (hasSelection)
                StrPrintf(buffer, 32, L"%u/%u", (uint32_t)selection + 1, count);
            else
                StrPrintf(buffer, 32, L"%u/%u", pageStart / size + 1,
                          (uint32_t)(((uint64_t)count + size - 1) / size));
            CtlTextSetText(label, buffer);
        }
    }
    if (!FrameIsValid(f))
        return;
    // The highlight comes after the entries have their new selectable state and text. An entry
    // that was already highlighted at this position is not selected again.
    if (position != w->highlighted && position >= 0) {
        if (FrameId entry = FrameGetChild(f, CHILD_CANDIDATE_FIRST + position))
            CtlSendPtr(entry, CTL_TEXTSEL_MSG_SELECT, nullptr);
        w->highlighted = position;
        if (!FrameIsValid(f))
            return;
    }
    // Turning between row and column places every entry differently, so the layout is invalidated
    // too. The comparison has to come before the new orientation is stored below.
    if (vertical != w->vertical)
        FrameInvalidateLayout(f);
    w->pageStart = pageStart;
    w->vertical = vertical;
    FrameInvalidateSize(f);
}

void CandNotify(CandWindow* w, const FrameMsgNotify* n) {
    const CtlEditOs* os = CtlEditOsGet();
    const int32_t code = n->controlId;
    // Accepts only notifications from this window's own child with that code; the same code from
    // any other frame is ignored.
    if (n->frameId != FrameGetChild(w->frame, code))
        return;
    if (code >= CHILD_CANDIDATE_FIRST && code < CHILD_CANDIDATE_TERM) {
        if (n->notifyId == CTL_TEXTSEL_NOTIFY_CLICKED) {
            // Entry codes count within the page while the command takes the index in the whole
            // list: with a page start of 9, the third entry sends 9 + 2 = 11.
            os->imeCommand(3, w->pageStart + (uint32_t)(code - CHILD_CANDIDATE_FIRST), 0);
            os->imeCommand(2, 0, 0);
        }
    } else if (code == CTL_IMECAND_CHILD_NEXT || code == CTL_IMECAND_CHILD_PREV) {
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            os->pageKey(code == CTL_IMECAND_CHILD_NEXT);
    } else if (code == CTL_IMECAND_CHILD_SCROLL) {
        const FrameId bar = n->frameId;
        const int32_t page = (int32_t)CtlQueryMsg72(bar);
        const int32_t start = (int32_t)w->pageStart;
        int32_t pos;
        switch (n->notifyId) {
        case 6: pos = start + 1; break;
        case 7: pos = start - 1; break;
        // A page step moves one less than the page, so one candidate stays in view: from 9 with a
        // page of 9 it goes to 17, or back to 1.
        case 8: pos = start + page - 1; break;
        case 9: pos = start - page + 1; break;
        case 10: pos = (int32_t)n->notifyData; break;
        default: return;
        }
        // The position may lie outside the list, for example -1 one step back from 0. It goes to
        // the bar first and is read back, so the command carries the position the bar reports, not
        // the one computed here.
        CtlSendMsg78(bar, (uintptr_t)(intptr_t)pos);
        if (FrameIsValid(bar))
            os->imeCommand(4, CtlQueryMsg73(bar), 0);
    }
}

// The child is written even when the result is false, and may then be 0 or a hidden frame.
bool Shown(FrameId parent, int32_t code, FrameId* child) {
    *child = FrameGetChild(parent, code);
    return *child && FrameIsShown(*child);
}

// The right-hand group, from the right edge leftwards, each with the gap
// before the next.
struct RightChild {
    int32_t code;
    float   gap;
};
// Layout and measuring both take the order and the gaps from here, which keeps the measured width
// in step with the placed children.
void RightGroup(const CandWindow* w, RightChild out[4]) {
    out[0] = {CTL_IMECAND_CHILD_LABEL, w->metrics.gapLabel};
    out[1] = {CTL_IMECAND_CHILD_NEXT, 0};
    out[2] = {CTL_IMECAND_CHILD_PREV, w->metrics.gapPrev};
    out[3] = {CTL_IMECAND_CHILD_SCROLL, w->metrics.gapScroll};
}

// The right-hand group takes its width first and the entries share what remains. In a window 200
// wide, a label of 40 with a gap of 6 sits at 160 and leaves 154 for the next child.
void CandLayout(CandWindow* w, const FrameMsgLayout* l) {
    const FrameId f = w->frame;
    float left = l->width;
    RightChild right[4];
    RightGroup(w, right);
    for (const RightChild& r : right) {
        FrameId child;
        if (!Shown(f, r.code, &child))
            continue;
        // A child gets no more than the width still free. A gap can push left below zero, hence
        // the lower bound here and again after the loop.
        const float cw = std::min(FrameMeasure(child, Vec2{left, l->height}).x, std::max(left, 0.0f));
        FrameSetRect(child, Vec2{left - cw, 0}, Vec2{cw, l->height});
        left -= cw + r.gap;
    }
    left = std::max(left, 0.0f);
    float x = 0, y = l->height;
    for (int32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        FrameId entry;
        if (!Shown(f, code, &entry))
            continue;
        const Vec2 size = FrameMeasure(entry, Vec2{left, l->height});
        // The column is filled from the full height towards 0: in a height of 60, three entries 20
        // tall start at 40, 20 and 0.
        if (w->vertical) {
            y -= size.y;
            FrameSetRect(entry, Vec2{0, y}, Vec2{left, size.y});
        } else {
            // Entries keep their order and their measured width until the row is full; the one
            // that crosses the edge is cut and those after it get width 0.
            const float ew = std::max(0.0f, std::min(size.x, left - x));
            FrameSetRect(entry, Vec2{x, 0}, Vec2{ew, l->height});
            x += ew;
        }
    }
}

// Mirrors CandLayout over the shown children. A column is as wide as its widest entry, at least
// minWidthColumn, and as tall as the entries together; a row sums widths and takes the tallest
// entry. The right-hand group adds width only.
Vec2 CandMeasure(CandWindow* w, const FrameMsgMeasure* m) {
    const FrameId f = w->frame;
    Vec2 size = {w->vertical ? w->metrics.minWidthColumn : 0, 0};
    for (int32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        FrameId entry;
        if (!Shown(f, code, &entry))
            continue;
        const Vec2 e = FrameMeasure(entry, Vec2{m->width, 0});
        if (w->vertical) {
            size.x = std::max(size.x, e.x);
            size.y += e.y;
        } else {
            size.x += e.x;
            size.y = std::max(size.y, e.y);
        }
    }
    RightChild right[4];
    RightGroup(w, right);
    for (const RightChild& r : right) {
        FrameId child;
        if (Shown(f, r.code, &child))
            size.x += r.gap + FrameMeasureUnbounded(child).x;
    }
    return size;
}

// ---- the reading window --------------------------------------------------------------------------

struct ReadingWindow : CtlInstance {
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    uint32_t        row = 0;
    uint32_t        count = 0;
    // Not held to count: it is only compared with string positions, so a value out of range
    // highlights nothing.
    uint32_t        selected = 0;
    // After an update each one ends in a 0, so its length is Count() - 1. Before the first update
    // they are empty.
    TArray<wchar_t> strings[CTL_IMEREAD_MAX_STRINGS];
};

void ReadingUpdate(ReadingWindow* r, FrameId f, const FrameMsgImeReading* msg) {
    if (!msg)
        return;
    r->row = msg->words[CTL_IMEREAD_ROW];
    r->count = std::min(msg->words[CTL_IMEREAD_COUNT], CTL_IMEREAD_MAX_STRINGS);
    r->selected = msg->words[CTL_IMEREAD_SELECTED];
    StringWalk walk = Strings(msg->data, msg->dataBytes);
    // Goes over all the slots, not just count, so no text of an earlier update stays behind. A
    // slot without a string holds just its 0.
    for (uint32_t i = 0; i < CTL_IMEREAD_MAX_STRINGS; ++i) {
        const wchar_t* s = nullptr;
        uint32_t n = 0;
        r->strings[i].Clear();
        if (i < r->count && walk.Next(&s, &n))
            r->strings[i].AddRange(s, n);
        r->strings[i].Add(0);
    }
    FrameClearContent(f);
    FrameInvalidateSize(f);
}

// A count below 2 means no text, either nothing at all or the ending 0 alone. The huge rectangle
// keeps the window's present size from influencing the measure.
Vec2 ReadingTextSize(FrameId f, const TArray<wchar_t>& s, uint32_t alignment) {
    if (s.Count() < 2)
        return Vec2{0, 0};
    return FrameMeasureText(f, s.Ptr(), s.Count() - 1, FrameRectF{0, 0, 1.0e7f, 1.0e7f}, alignment,
                            FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
}

// Draws the strings left to right in a row, or from the top downwards in a column. The steps of 3
// and 2 between strings are the gaps ReadingMeasure counts; change them in both places.
void ReadingPaint(ReadingWindow* r, FrameId f, const FramePaintParam* p) {
    if (!(p->layerFlags & 0x40))
        return;
    const bool row = r->row != 0;
    const uint32_t alignment = row ? 0x14 : 0x10;
    float x = 0, y = p->height;
    for (uint32_t i = 0; i < r->count && FrameIsValid(f); ++i) {
        const TArray<wchar_t>& s = r->strings[i];
        const Vec2 size = ReadingTextSize(f, s, alignment);
        FrameRectF rect;
        if (row) {
            rect = FrameRectF{x, 0, x + size.x, p->height};
            x += size.x + 3;
        } else {
            rect = FrameRectF{0, y - size.y, p->width, y};
            y -= size.y + 2;
            // The bar is drawn on layer 4, so that layer's bit must be set in addition to the one
            // tested at the top.
            if (i == r->selected && (p->layerFlags & (1u << 4)))
                FrameDrawElement(f, 1, 0, rect, 4, nullptr);
        }
        if (s.Count() < 2)
            continue;
        FrameTextBlock block = {s.Ptr(), s.Count() - 1, rect, alignment, 0, 0, nullptr, nullptr};
        // The text goes through a message to the window itself, so a proc built on this one can
        // alter the block before it is added.
        FrameSendMsg(f, CTL_IMEREAD_MSG_DRAW_TEXT, &block, nullptr);
    }
}

Vec2 ReadingMeasure(ReadingWindow* r, FrameId f) {
    const float L = FrameGetLineHeight(f);
    const bool row = r->row != 0;
    Vec2 size = {0, 0};
    for (uint32_t i = 0; i < r->count; ++i) {
        const Vec2 s = ReadingTextSize(f, r->strings[i], row ? 0x14 : 0x10);
        if (row) {
            size.x += s.x;
            size.y = std::max(size.y, s.y);
        } else {
            size.x = std::max(size.x, s.x);
            size.y += s.y;
        }
    }
    // The test for zero matters because count is unsigned, and 0 - 1 would give a huge gap total.
    const float gaps = r->count ? (float)(r->count - 1) : 0;
    if (row) {
        size.x += 3 * gaps;
        // A row without any text still keeps the height of one line.
        size.y = std::max(size.y, L);
    } else {
        // At least four lines tall, so the window does not jump as strings come.
        size.x = std::max(size.x, L);
        // The added 6 stands for the three gaps of 2 between four strings. With lines of 14, two
        // strings give 28 + 28 + 6 = 62, the same as four strings with 56 + 6.
        size.y += r->count < 4 ? L * (float)(4 - r->count) + 6 : 2 * gaps;
    }
    return size;
}

int32_t ReadingWindow::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    const FrameId id = frameId;
    ReadingWindow* r = this;
    *handled = true;
    switch (hdr->msgId) {
    case CTL_IME_MSG_UPDATE:
        ReadingUpdate(r, id, (const FrameMsgImeReading*)payload);
        return 0;
    case CTL_IMEREAD_MSG_DRAW_TEXT:
        if (payload)
            FrameAddTextBlock(id, (const FrameTextBlock*)payload);
        return 0;
    case FRAME_MSG_GET_INSETS:
        if (ALWAYS_TEXT(reply, "clientBorder"))
            *(FrameInsets*)reply = FrameInsets{3, 2, 3, 2};
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        // Kind 1 is the bar ReadingPaint draws behind the selected string. The message still goes
        // on to the base afterwards.
        if (e && (e->kind == 0 || e->kind == 1))
            CtlDrawSolidElement(id, e, e->kind == 0 ? 0x80000000 : 0xC8C83232);
        break;
    }
    case FRAME_MSG_PAINT:
        if (payload)
            ReadingPaint(r, id, (const FramePaintParam*)payload);
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        if (m && m->result)
            *m->result = ReadingMeasure(r, id);
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        // A new text style changes the measured strings, so both the drawn content and the size
        // are out of date.
        FrameClearContent(id);
        FrameInvalidateSize(id);
        break;
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlImeCandProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE:
        return CtlAnswerQueryBase(hdr, payload, reply);
    case FRAME_MSG_DESTROY:
        // The slot is cleared after the delete, so any later message finds no instance and takes
        // the default path.
        if (hdr->param && *hdr->param) {
            delete (CandWindow*)*hdr->param;
            *hdr->param = nullptr;
        }
        return FrameDefProc(hdr, payload, reply);
    case FRAME_MSG_CLASS_INIT:
    case FRAME_MSG_CLASS_TERM:
    case FRAME_MSG_CREATE:
        return FrameDefProc(hdr, payload, reply);
    case FRAME_MSG_CREATED: {
        // A slot already in use means the window is set up; a second CREATED must not replace the
        // instance.
        if (!hdr->param || *hdr->param)
            return FrameDefProc(hdr, payload, reply);
        CandWindow* w = new CandWindow;
        w->frame = hdr->frameId;
        *hdr->param = w;
        // The instance is already in the slot at this point: CandCreated sends the metrics
        // message, and new children may notify, while this call is still running. The window may
        // also be gone when it returns, hence the test below.
        CandCreated(w);
        return FrameIsValid(hdr->frameId) ? FrameDefProc(hdr, payload, reply) : 0;
    }
    default:
        break;
    }
    CandWindow* w = hdr->param ? (CandWindow*)*hdr->param : nullptr;
    // System messages can arrive before CREATED and simply take the default path. A control
    // message without an instance is a caller's error.
    ASSERT_TEXT(w || hdr->msgId < FRAME_MSG_EX, "ptr");
    if (!w)
        return FrameDefProc(hdr, payload, reply);
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case CTL_IME_MSG_UPDATE:
        CandUpdate(w, (const FrameMsgImeBlock*)payload);
        return 0;
    // Consumed without a change, so the defaults stand unless a proc above this one has altered
    // them.
    case CTL_IMECAND_MSG_METRICS:
        return 0;
    case FRAME_MSG_NOTIFY:
        if (payload)
            CandNotify(w, (const FrameMsgNotify*)payload);
        break;
    case FRAME_MSG_LAYOUT:
        if (payload)
            CandLayout(w, (const FrameMsgLayout*)payload);
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        if (m && m->result)
            *m->result = CandMeasure(w, m);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (p && (p->layerFlags & 0x01))
            AddQuad(id, p->frame, 0x80000000, 0);
        break;
    }
    default:
        break;
    }
    // A handler above may have ended the window; the message is then not passed to the base.
    return FrameIsValid(id) ? FrameDefProc(hdr, payload, reply) : 0;
}

int32_t CtlImeReadingProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<ReadingWindow, CtlDefProc>(hdr, payload, reply);
}

// The stock entry is a selectable text that differs only in how its number is drawn.
int32_t CtlImeCandEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE) {
        *((const FrameMsgQueryBase*)payload)->baseProc = CtlTextSelectableProc;
        return FrameDefProc(hdr, payload, reply);
    }
    if (hdr->msgId == CTL_TEXTSEL_MSG_DRAW_NUMBER && payload) {
        // The payload is const and belongs to the sender, so the flag is set in a copy, which
        // lives until the base has drawn it.
        FrameMsgText number = *(const FrameMsgText*)payload;
        number.flags |= 1;
        return FrameDefProc(hdr, &number, reply);
    }
    return FrameDefProc(hdr, payload, reply);
}
