// The multi-line edit box: line layout, scrolling, painting and keys.
#include "engine/controls/ctleditint.h"

#include "engine/controls/ctlimewnd.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include "base/rtl/str.h"

#include <math.h>

namespace CtlEditImpl {

// ---- the multi-line box ------------------------------------------------------------------------

void CEditBoxMulti::OnCreated() {
    // Preset with the defaults; a handler of the query may replace them, and a null scrollProc
    // means no scroll bar is created.
    CtlEditProcs procs = {CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
    const FrameId f = frame;
    FrameSendMsg(f, CTL_EDIT_MSG_PROCS_QUERY, nullptr, &procs);
    if (!FrameIsValid(f))
        return;
    if (procs.scrollProc) {
        const FrameId bar = FrameCreate(f, 0, CTL_EDIT_CHILD_SCROLL, procs.scrollProc, 0, nullptr);
        if (!FrameIsValid(f))
            return;
        ASSERT_TEXT(bar, "scrollFrameId");
        // A hidden bar still exists and is still driven by Layout, but takes no width from the
        // text.
        if (bar && (styles & CTL_EDIT_STYLE_NO_SCROLLBAR))
            FrameShow(bar, 0);
    }
    FrameAddAnchor(f, CTL_EDIT_CHILD_SCROLL, 0xA00, FRAME_ANCHOR_PREVIOUS);
    FrameSetMouseFlags(f, FRAME_MOUSE_WHEEL, 0);
    FrameSetScroll(f, Vec2{0, 0});
}

void CEditBoxMulti::SetText(const wchar_t* source) {
    if (!ALWAYS_TEXT(source, "text"))
        return;
    // Every index and range refers to the old text and must go before the new one is laid out;
    // requestedFirst is reset too, so a pending scroll jump cannot hit the new text.
    cursor = selection = 0;
    goalX = 0;
    displayed = lineUp = lineDown = pageUp = pageDown = Range{0, 0};
    aroundCaret = caretLine = prevLine = nextLine = Range{0, 0};
    requestedFirst = -1;
    rememberGoal = true;
    CompleteComposition();
    ReplaceAll(source, StrLen(source));
    Normalize(false, true);
    Repaint();
}

uint32_t CEditBoxMulti::LineOf(uint32_t index) const {
    // The last line that starts at or before index.
    uint32_t lo = 0, hi = lines.Count();
    if (!hi)
        return 0;
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (lines[mid].start <= index)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

float CEditBoxMulti::CaretX(uint32_t line, uint32_t index) {
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    if (line >= lines.Count() || index < lines[line].start)
        return 0;
    // Layout keeps no line that starts past n, so the subtraction cannot wrap as long as the text
    // is the one laid out.
    const uint32_t count = std::min(index, n) - lines[line].start;
    return TextWidth(d + lines[line].start, count);
}

// Lines are measured downward from y = 0 with y growing upward, so their positions are negative
// until dy is added. With drive set, as only Paint does, the scroll bar is told the new range and
// position.
bool CEditBoxMulti::Layout(bool drive) {
    const float w = clientW, h = clientH;
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    const float L = LineHeight();
    const float m = imeOpen ? 1.2f * L : 0;
    const FrameId bar = FrameGetChild(frame, CTL_EDIT_CHILD_SCROLL);
    float x0 = std::min(m, w), x1 = w;
    if (bar && FrameIsShown(bar)) {
        // The bar's width and a quarter line of gap come off the right: a box 300 wide with a bar
        // of 16 and lines of 20 leaves 279.
        x1 = std::max(x0, w - FrameMeasureUnbounded(bar).x);
        x1 = std::max(x0, x1 - L / 4);
    }
    textRect = FrameRectF{x0, 0, x1, h};

    scratch.Clear();
    lines.Clear();
    textCount = n;
    if (n) {
        FrameTextParams params = {FRAME_TEXT_PARAM_LINES, nullptr, nullptr, &scratch, nullptr};
        FrameMeasureText(frame, d, n, FrameRectF{x0, -UNBOUNDED, x1 > x0 ? x1 : x0 + 1, 0}, 0,
                         FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    }
    for (const FrameTextLine& l : scratch) {
        const uint32_t start = (uint32_t)(l.start - d);
        if (start > n)
            break;
        lines.Add(LineInfo{start, std::min(l.consumed, n - start), std::min(l.drawn, n - start), l.x0, l.y0, l.x1,
                           l.y1});
    }
    const uint32_t k = lines.Count();
    const float H = k ? lines[0].y1 - lines[k - 1].y0 : 0;
    if (H <= h) {
        if (drive && bar) {
            CtlSendMsg77(bar, k);
            const int32_t range[2] = {0, k ? (int32_t)k - 1 : 0};
            CtlSendPtr(bar, 79, range);
        }
        // Everything fits, so all scroll targets equal the displayed range and Show finds nothing
        // to change.
        displayed = lineUp = lineDown = pageUp = pageDown = Range{0, n};
        first = 0;
        term = k;
    } else {
        // The greatest first line: the lines from it to the last fill the
        // box (no empty room is left below the last line).
        uint32_t F = k - 1;
        while (F > 0 && lines[F - 1].y1 - lines[k - 1].y0 <= h)
            --F;
        uint32_t G;
        // A line asked for by the scroll bar counts once. Otherwise the top line is found again
        // from its text index, so the view keeps its place when the lines wrap differently.
        if (requestedFirst >= 0) {
            G = std::min((uint32_t)requestedFirst, k - 1);
            requestedFirst = -1;
        } else {
            G = LineOf(displayed.min);
        }
        uint32_t min = std::min(S(G), n);
        if (min > S(F)) {
            min = S(F);
            G = F;
        }
        if (drive && bar) {
            CtlSendMsg77(bar, 1);
            const int32_t range[2] = {0, (int32_t)F};
            CtlSendPtr(bar, 79, range);
            CtlSendMsg78(bar, G);
        }
        uint32_t T = G + 1;
        while (T < k && lines[G].y1 - lines[T].y0 <= h)
            ++T;
        first = G;
        term = T;
        displayed = Range{min, S(T)};
        const uint32_t E = T - 1;
        // Scrolling a line or a page moves the first line by exactly that:
        // a page down starts at the first line not shown, a page up ends
        // just above the first line shown.
        lineUp = G == 0 ? displayed : Range{S(G - 1), displayed.max - C(E)};
        lineDown = T >= k ? displayed : Range{S(G + 1), displayed.max + C(T)};
        if (G == 0) {
            pageUp = displayed;
        } else {
            uint32_t j = G - 1;
            while (j > 0 && lines[j - 1].y1 - lines[G - 1].y0 <= h)
                --j;
            pageUp = Range{S(j), displayed.min};
        }
        // Only the start matters for scrolling, as the next Layout works out the end again and
        // moves the start back if it lies past line F.
        pageDown = T >= k ? displayed : Range{S(T), S(T) + C(T)};
    }
    if (!FrameIsValid(frame))
        return false;

    const Visual v = GetVisualIndices(n);
    const uint32_t c = v.cursorIndex;
    // Around the caret: its line, grown a line each way while it fits.
    if (k) {
        const uint32_t Q = LineOf(c);
        uint32_t a = Q, b = Q;
        for (;;) {
            const uint32_t na = a ? a - 1 : 0, nb = std::min(b + 1, k - 1);
            if ((na == a && nb == b) || lines[na].y1 - lines[nb].y0 > h)
                break;
            a = na;
            b = nb;
        }
        aroundCaret = Range{S(a), S(b + 1)};
    } else {
        aroundCaret = Range{0, 0};
    }
    // The caret line among the displayed ones, else the last displayed.
    uint32_t Lc = term ? term - 1 : 0;
    for (uint32_t i = first; i < term; ++i) {
        // The last line also takes a caret at the very end of the text, which no line start
        // follows.
        if (c >= S(i) && (c < S(i + 1) || i + 1 == k)) {
            Lc = i;
            break;
        }
    }
    caretLineIndex = Lc;
    caretLine = Range{S(Lc), S(Lc) + C(Lc)};
    prevLine = Lc == 0 ? caretLine : Range{S(Lc - 1), S(Lc) - 1};
    nextLine = Lc + 1 >= k ? caretLine : Range{S(Lc + 1), S(Lc + 1) + C(Lc + 1)};
    // Example: a first displayed line with its top at -60 in a box of 60 gives dy = 120, which
    // lifts that top to 60, the box's upper edge.
    dy = k ? h - lines[first].y1 : h;
    return true;
}

void CEditBoxMulti::Show(const Range& r) {
    if (r != displayed) {
        // Only r.min really steers the view: the next Layout finds the top line from it and
        // recomputes the rest.
        displayed = r;
        Repaint();
    }
}

void CEditBoxMulti::DrawRange(uint32_t a, uint32_t b, uint32_t kind, uint32_t state, const float off[4]) {
    ASSERT_TEXT(first <= term, "displayedLinesFirst < displayedLinesTerm");
    if (first >= term || first >= lines.Count() || b <= S(first) || a >= S(term))
        return;
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    for (uint32_t i = first; i < term && i < lines.Count(); ++i) {
        const LineInfo& l = lines[i];
        const uint32_t ls = l.start, le = S(i + 1);
        if (b <= ls || a >= le)
            continue;
        const float xa = a > ls ? l.x0 + TextWidth(d + ls, std::min(a, n) - ls) : l.x0;
        const float xb = b < le ? l.x0 + TextWidth(d + ls, std::min(b, n) - ls) : l.x1;
        Element(kind, state, FrameRectF{xa + off[0], l.y0 + dy + off[1], xb + off[2], l.y1 + dy + off[3]},
                kind == 13 ? LAYER_SELECTION : LAYER_RUNS);
    }
}

void CEditBoxMulti::Paint(const FramePaintParam* paint) {
    // The size is known only from here; HitTest, the wheel and the keys lay out with the size of
    // the last paint.
    paintLayers = paint->layerFlags;
    clientW = paint->width;
    clientH = paint->height;
    if (!Layout(true))
        return;
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    const Visual v = GetVisualIndices(n);
    if ((paintLayers & (1u << FRAME_LAYER_TEXT)) && displayed.max > displayed.min) {
        // The block starts at the first displayed character and at the top of textRect, the same
        // place dy gives the highlights and the caret.
        FrameTextBlock block = {d + displayed.min, displayed.max - displayed.min, textRect, 0, 0, 0, nullptr,
                                nullptr};
        FrameSendMsg(frame, CTL_EDIT_MSG_DRAW_TEXT, &block, nullptr);
        if (!FrameIsValid(frame))
            return;
    }
    if (v.cursorIndex != v.selectionIndex) {
        static const float none[4] = {0, 0, 0, 0};
        DrawRange(std::min(v.cursorIndex, v.selectionIndex), std::max(v.cursorIndex, v.selectionIndex), 13,
                  v.blinkSelection ? 7 : 8, none);
    }
    const float caretX = CaretX(caretLineIndex, v.primary);
    const bool hasLine = caretLineIndex < lines.Count();
    // An empty text has no lines, so the caret gets one line height at the top of the box.
    const float ly0 = hasLine ? lines[caretLineIndex].y0 + dy : clientH - LineHeight();
    const float ly1 = hasLine ? lines[caretLineIndex].y1 + dy : clientH;
    // When the caret is scrolled out of view, caretLineIndex is only the last displayed line, so
    // this test keeps a caret from being drawn there.
    if (v.showCaret && v.primary >= displayed.min && v.primary <= displayed.max) {
        const float x = textRect.x0 + caretX;
        Element(1, 7, FrameRectF{x - 1, ly0, x + 1, ly1}, FRAME_LAYER_CARET);
    }
    if (imeOpen) {
        const float side = std::max(LineHeight(), 16 * FrameGetPixelSize());
        DrawIndicator(paint->frame.x0, clientH - side / 2);
        imeCaretX = textRect.x0 + caretX;
        imeCaretY = ly0;
        PlaceImeWindows();
    }
    DrawRuns(n, [&](uint32_t a, uint32_t b, uint32_t kind, uint32_t state, const float off[4]) {
        DrawRange(a, b, kind, state, off);
    });
    // Taken after the layout, when the caret's x is known, and then kept so that a row of Up and
    // Down keys aims at one column.
    if (rememberGoal) {
        goalX = caretX;
        rememberGoal = false;
    }
}

int CEditBoxMulti::HitTest(Vec2 point) {
    rememberGoal = true;
    if (HintShown()) {
        cursor = 0;
        return 1;
    }
    if (!Layout(false))
        return 0;
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    if (displayed.min >= n && n)
        return 0;
    for (uint32_t i = first; i < term && i < lines.Count(); ++i) {
        const LineInfo& l = lines[i];
        // Lines run from top to bottom, so the first whose lower edge is not above the point is
        // the one hit. A point above the text takes the first displayed line; one below the last
        // line leaves the cursor alone.
        if (l.y0 + dy > point.y)
            continue;
        cursor = l.start + HitIndex(d + l.start, l.drawn, point.x - l.x0);
        cursor = std::min(cursor, Length());
        return 1;
    }
    if (!lines.Count()) {
        cursor = 0;
        return 1;
    }
    return 0;
}

void CEditBoxMulti::OnWheel(int32_t value) {
    if (!Layout(false))
        return;
    // Only the sign counts: each message scrolls by a single line, and the caret stays where it is
    // in the text.
    Show(value < 0 ? lineDown : lineUp);
}

void CEditBoxMulti::OnChildNotify(const FrameMsgNotify* n) {
    if (!n || n->controlId != CTL_EDIT_CHILD_SCROLL || n->frameId != FrameGetChild(frame, CTL_EDIT_CHILD_SCROLL))
        return;
    if (n->notifyId >= 6 && n->notifyId <= 9) {
        if (!Layout(false))
            return;
        // Ordered by notification id: 6 is a line down, 7 a line up, 8 a page down and 9 a page
        // up.
        const Range* r[4] = {&lineDown, &lineUp, &pageDown, &pageUp};
        Show(*r[n->notifyId - 6]);
    } else if (n->notifyId == 10) {
        ASSERT_TEXT(0 <= (int32_t)n->notifyData, "0<=(int)msg.notifyData");
        if ((int32_t)n->notifyData < 0)
            return;
        // Only noted here; the next Layout limits it to the last full view and clears it if the
        // text overflows the box.
        requestedFirst = (int32_t)n->notifyData;
        Repaint();
    }
}

void CEditBoxMulti::OnKeyDown(const FrameMsgKey* key) {
    if (key->word2 & CTL_MOD_ALT)
        return;
    const FrameId f = frame;
    const bool ctrl = (key->word2 & CTL_MOD_CTRL) != 0, shift = (key->word2 & CTL_MOD_SHIFT) != 0;
    const uint32_t k = key->key;
    if (k == CTL_KEY_ENTER || k == CTL_KEY_PAD_ENTER) {
        InsertChar(L'\n');
        // The insertion and the notification can each run handlers that destroy the box, so the
        // frame is checked after both.
        if (FrameIsValid(f) && Notify(CTL_EDIT_NOTIFY_ENTER))
            Repaint();
        return;
    }
    // These keys need the line layout; Home and End with Ctrl go to the base box with all the
    // others.
    const bool lineKey = ((k == CTL_KEY_HOME || k == CTL_KEY_END) && !ctrl) || k == CTL_KEY_PAGE_DOWN ||
                         k == CTL_KEY_PAGE_UP || k == CTL_KEY_DOWN || k == CTL_KEY_UP;
    if (!lineKey) {
        CEditBox::OnKeyDown(key);
        if (!FrameIsValid(f) || !Layout(false))
            return;
        // The edit may have moved the caret out of view: one line of scrolling is preferred if it
        // reaches the caret, otherwise the view is built around it.
        if (cursor < displayed.min || cursor > displayed.max)
            Show(cursor >= lineDown.min && cursor <= lineDown.max ? lineDown : aroundCaret);
        else
            rememberGoal = true;
        return;
    }
    if (!Layout(false))
        return;
    if (k == CTL_KEY_HOME || k == CTL_KEY_END) {
        if (k == CTL_KEY_HOME) {
            goalX = 0;
            cursor = caretLine.min;
        } else {
            // The goal is the full text width, so Up and Down after End keep to the line ends.
            goalX = textRect.x1 - textRect.x0;
            // Before the line's break, so the caret stays on this line.
            uint32_t end = caretLine.max;
            // In "ab\ncd" the first line is 0 to 3 and End stops at 2. A space at the very end of
            // the text is no break, so there the caret goes behind it.
            if (end > caretLine.min && (end < Length() || text[end - 1] == 10) && IsSpace(text[end - 1]))
                --end;
            cursor = end;
        }
    } else if (k == CTL_KEY_PAGE_DOWN || k == CTL_KEY_PAGE_UP) {
        if (k == CTL_KEY_PAGE_UP && cursor == 0)
            return;
        const Range r = k == CTL_KEY_PAGE_DOWN ? pageDown : pageUp;
        displayed = r;
        cursor = r.min;
    } else {
        const uint32_t lineCount = lines.Count();
        const bool down = k == CTL_KEY_DOWN;
        // A goal still waiting for a paint is taken now, before the caret moves. Later Up and Down
        // keys keep it, so passing a short line does not lose the column.
        if (rememberGoal) {
            goalX = CaretX(caretLineIndex, cursor);
            rememberGoal = false;
        }
        if (!down && caretLineIndex == 0 && cursor == 0)
            return;
        uint32_t target = caretLineIndex;
        if (down && caretLineIndex + 1 < lineCount)
            target = caretLineIndex + 1;
        else if (!down && caretLineIndex > 0)
            target = caretLineIndex - 1;
        if (target < lineCount) {
            uint32_t n = 0;
            const wchar_t* d = DisplayText(&n);
            const LineInfo& l = lines[target];
            // The hit test sees only the drawn characters, so a goal beyond a short line puts the
            // caret no further than their end.
            uint32_t index = HitIndex(d + l.start, l.drawn, goalX);
            cursor = std::min(l.start + index, Length());
        }
        if (cursor < displayed.min || cursor > displayed.max) {
            const Range& step = down ? lineDown : lineUp;
            displayed = (cursor >= step.min && cursor <= step.max) ? step : aroundCaret;
        }
    }
    // With Shift the selection end stays behind as the anchor; without it the selection collapses
    // onto the caret.
    if (!shift)
        selection = cursor;
    Repaint();
    UpdateImeSelection();
}

}  // namespace CtlEditImpl
