// The edit box: keys, the mouse and drawing of the single-line box, and the
// procedure.
#include "engine/controls/ctleditint.h"

#include "engine/controls/ctlimewnd.h"
#include "engine/controls/ctlint.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"
#include "engine/event/event.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/services/charclass.h"

#include <math.h>

#include <algorithm>
#include <utility>

namespace CtlEditImpl {

// Frame of the box that has the focus, 0 for none. Focus sets it on gain; a loss or a destroy
// clears it only if it still names that same box, so a late loss from an old box cannot wipe the
// entry of the new one.
FrameId s_focusEdit = 0;

// ---- keys -------------------------------------------------------------------------------------

bool CEditBox::SingleKey(const FrameMsgKey* key, bool* changedText, bool* moved, bool* stop) {
    // The return value says whether the key belongs to the box. changedText and moved tell
    // OnKeyDown what to announce and repaint; stop is set when a Notify returned false, and then
    // the caller must not go on with the box.
    const bool ctrl = (key->word2 & CTL_MOD_CTRL) != 0, shift = (key->word2 & CTL_MOD_SHIFT) != 0;
    const uint32_t len = Length();
    // Without Shift the selection end follows the cursor, so nothing stays selected. With Shift it
    // stays behind as the anchor: from 3/3, Shift+Right gives cursor 4 and selection 3.
    auto follow = [&] {
        if (!shift)
            selection = cursor;
        *moved = true;
    };
    switch (key->key) {
    case CTL_KEY_CAPSLOCK:
        UpdateCapsWarning(Os()->asyncKeyState(CTL_KEY_CAPSLOCK) != 0);
        return true;
    case CTL_KEY_ESCAPE:
        *stop = !Notify(CTL_EDIT_NOTIFY_ESCAPE);
        return true;
    case CTL_KEY_BACKSPACE:
    case CTL_KEY_DELETE:
        // A read-only box still consumes the key, but with no flag set there is neither a
        // notification nor a repaint.
        if (readOnly)
            return true;
        // Either key removes a whole selection first and takes no further character. The lower end
        // is saved before the erase because both indices are then set to it.
        if (cursor != selection) {
            const uint32_t a = SelMin();
            Erase(a, SelMax());
            cursor = selection = a;
        } else if (key->key == CTL_KEY_BACKSPACE && cursor > 0) {
            // With the cursor at 5 this erases the character between 4 and 5 and leaves the cursor
            // at 4.
            Erase(cursor - 1, cursor);
            cursor = selection = cursor - 1;
        } else if (key->key == CTL_KEY_DELETE && cursor < len) {
            Erase(cursor, cursor + 1);
        }
        Normalize(true, true);
        *changedText = true;
        return true;
    case CTL_KEY_ENTER:
    case CTL_KEY_PAD_ENTER:
        *stop = !Notify(CTL_EDIT_NOTIFY_ENTER);
        return true;
    case CTL_KEY_TAB:
        *stop = !Notify(CTL_EDIT_NOTIFY_TAB);
        return true;
    case CTL_KEY_END:
        cursor = len;
        follow();
        return true;
    case CTL_KEY_HOME:
        cursor = 0;
        follow();
        return true;
    case CTL_KEY_LEFT:
        // Plain Left on a selection steps nowhere but collapses it to its lower end: cursor 7 with
        // selection 3 gives 3. Only with Shift, or with nothing selected, does it move by one, and
        // it stops at 0.
        if (ctrl)
            cursor = WordStart(cursor);
        else if (shift || cursor == selection)
            cursor = cursor ? cursor - 1 : 0;
        else
            cursor = SelMin();
        follow();
        return true;
    case CTL_KEY_RIGHT:
        // The mirror of Left: a selection collapses to its upper end, and a single step is capped
        // at the text length.
        if (ctrl)
            cursor = cursor >= len ? cursor : WordEnd(cursor);
        else if (shift || cursor == selection)
            cursor = std::min(cursor + 1, len);
        else
            cursor = SelMax();
        follow();
        return true;
    case 'A':
        if (!ctrl)
            return false;
        // The indices are set directly and not through follow, which would collapse the selection
        // onto the cursor again.
        cursor = len;
        selection = 0;
        *moved = true;
        return true;
    case 'C':
        if (ctrl)
            Copy();
        return ctrl;
    case 'V':
        if (!ctrl)
            return false;
        if (Paste()) {
            *changedText = true;
            *moved = true;
        }
        return true;
    case 'X':
        if (!ctrl)
            return false;
        // The selection is deleted only after Copy returned true, so a copy that did not succeed
        // loses no text.
        if (!readOnly && Copy()) {
            DeleteSelection();
            *changedText = true;
        }
        return true;
    default:
        return false;
    }
}

void CEditBox::OnKeyDown(const FrameMsgKey* key) {
    if (key->word2 & CTL_MOD_ALT)
        return;
    bool changedText = false, moved = false, stop = false;
    // The frame id is kept in a local because a notification sent by SingleKey may destroy the
    // box. After that call the id is checked before a member is read again.
    const FrameId f = frame;
    if (!SingleKey(key, &changedText, &moved, &stop) || stop || !FrameIsValid(f))
        return;
    // The owner hears of the change before the repaint, and a false result ends the work here
    // without touching the box again.
    if (changedText && !Notify(CTL_EDIT_NOTIFY_CHANGED))
        return;
    if (changedText || moved)
        Repaint();
    // These keys move the cursor or the selection without editing the text, so the input method is
    // told of the new place here.
    const uint32_t k = key->key;
    if (k == CTL_KEY_HOME || k == CTL_KEY_END || k == CTL_KEY_LEFT || k == CTL_KEY_RIGHT)
        UpdateImeSelection();
}

// ---- mouse -------------------------------------------------------------------------------------

void CEditBox::OnMouseDown(const FrameMsgMouse* mouse) {
    // During a composition a click with whichever button does not move the cursor. A focused box
    // passes a command to the input method instead, and the press is finished.
    if (composing) {
        if (Focused())
            Os()->imeCommand(6, 0, 0);
        return;
    }
    if (mouse->button != 0)
        return;
    // Kept for the mouse-move handler, which compares later positions with this point to tell a
    // drag from a still mouse.
    press = Vec2{mouse->x, mouse->y};
    if (mouse->doubleClick & 1) {
        // Both calls start from the cursor as it stands, so the selection must be set first: once
        // the cursor is at the word's end, the word's start would be looked up from the wrong
        // place.
        selection = WordStart(cursor);
        cursor = WordEnd(cursor);
    } else {
        // HitTest moves only the cursor. With Shift the old selection end stays as the anchor, so
        // the click extends the selection up to the clicked place.
        HitTest(press);
        if (!(mouse->mods & CTL_MOD_SHIFT))
            selection = cursor;
    }
    Repaint();
    UpdateImeSelection();
}

// Turns an x measured from the start of the text into a character boundary. With prefix widths 10,
// 20 and 30, x = 14 ends the search at lo = 1; the distances are 4 to the left and 6 to the right,
// so the result is 1. For x = 16 they are 6 and 4, and the result is 2.
uint32_t CEditBox::HitIndex(const wchar_t* s, uint32_t count, float x) const {
    // The widths of the prefixes grow with their length: the last one not
    // past x, then the nearer of its two boundaries (ties go left).
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        // The middle is rounded up. With hi = lo + 1 a middle rounded down would equal lo, and the
        // branch lo = mid would loop forever.
        const uint32_t mid = lo + (hi - lo + 1) / 2;
        if (TextWidth(s, mid) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    // x lies at or past the end of the last character. Leaving here also keeps the measurement
    // below from reading one character beyond count.
    if (lo >= count)
        return count;
    const float left = TextWidth(s, lo), right = TextWidth(s, lo + 1);
    return (right - x < x - left) ? lo + 1 : lo;
}

// Sets the cursor from a point in the box and leaves the selection alone, which is what lets a
// drag extend it.
int CEditBox::HitTest(Vec2 point) {
    // What is on screen is the hint and not the text, so a position inside it means nothing; the
    // only valid index is 0.
    if (HintShown()) {
        cursor = 0;
        return 1;
    }
    // Paint draws the text at scrollOffset, so subtracting it gives the distance from the text's
    // start. With an offset of -80, a click at 30 lies 110 into the text.
    const float x = point.x - scrollOffset;
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    // A point left of the text gives its start, and one beyond the right edge of the box gives its
    // end, even when more text is scrolled out of view there. The next paint scrolls to the new
    // cursor.
    if (x <= 0)
        cursor = 0;
    else if (point.x > clientW)
        cursor = n;
    else
        cursor = HitIndex(d, n, x);
    // n counts the displayed characters, while the cursor must be an index into the stored text.
    cursor = std::min(cursor, Length());
    return 1;
}

// ---- drawing -----------------------------------------------------------------------------------

float CEditBox::TextWidth(const wchar_t* s, uint32_t count) const {
    // Zero characters have width 0 and need no measuring. The rectangle is unbounded and the text
    // single-line, so the result depends neither on wrapping nor on the size of the box.
    if (!count)
        return 0;
    return FrameMeasureText(frame, s, count, FrameRectF{0, 0, UNBOUNDED, UNBOUNDED}, FRAME_TEXT_SINGLE_LINE,
                            FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .x;
}

// Works out which places Paint uses; n is the length of the displayed text. Paint scrolls
// secondary into view first and primary after it, draws the caret at primary, and draws the
// selection bar between cursorIndex and selectionIndex.
Visual CEditBox::GetVisualIndices(uint32_t n) const {
    Visual v;
    v.primary = v.secondary = v.cursorIndex = cursor;
    v.selectionIndex = selection;
    v.blinkSelection = false;
    // A caret appears only in an editable box with nothing selected; otherwise the bar alone marks
    // the place.
    v.showCaret = !readOnly && cursor == selection;
    if (!composing) {
        // In a focused box that shows its hint, the whole hint is marked from 0 to n while the
        // view and the caret stay at its start.
        if (HintShown() && FrameGetFocus() == frame) {
            v.primary = v.secondary = 0;
            v.cursorIndex = n;
            v.selectionIndex = 0;
        }
    } else if (targetSwapped) {
        // The two ends change roles, so the view follows the selection end. The bar is drawn in
        // its other state and without a caret.
        v.cursorIndex = selection;
        v.selectionIndex = cursor;
        v.primary = v.cursorIndex;
        v.secondary = v.selectionIndex;
        v.blinkSelection = true;
        v.showCaret = false;
    } else {
        bool found = false;
        for (const Run& r : runs) {
            // The bar spans from the first run with one of these attributes to the end of the
            // last. Runs 0-2 (attribute 2), 2-4 (1) and 4-5 (3) give 2 to 5. If no run matches,
            // the plain cursor and selection remain.
            if (r.attribute != 1 && r.attribute != 3)
                continue;
            if (!found) {
                v.cursorIndex = r.min;
                found = true;
            }
            v.selectionIndex = r.max;
        }
        v.primary = v.cursorIndex;
        v.secondary = v.selectionIndex;
    }
    // Whatever the payloads said, every index names a place in the text.
    v.primary = std::min(v.primary, n);
    v.secondary = std::min(v.secondary, n);
    v.cursorIndex = std::min(v.cursorIndex, n);
    v.selectionIndex = std::min(v.selectionIndex, n);
    return v;
}

// Usable only while painting: Paint stores the wanted layers first, and an element on a layer that
// was not asked for is dropped.
void CEditBox::Element(uint32_t kind, uint32_t state, const FrameRectF& rect, unsigned layer) {
    if (paintLayers & (1u << layer))
        FrameDrawElement(frame, kind, state, rect, layer, nullptr);
}

void CEditBox::DrawIndicator(float left, float centreY) {
    // The square is as high as a line but at least 16 pixels: a 20 pixel line gives 20, a 12 pixel
    // line gives 16.
    const float side = std::max(LineHeight(), 16 * FrameGetPixelSize());
    Element(12, 9, FrameRectF{left, centreY - side / 2, left + side, centreY + side / 2}, LAYER_INDICATOR);
}

// Scrolls first and draws afterwards, because every element is placed relative to the final
// offset. The size is stored for HitTest, which has only a mouse point to work with.
void CEditBox::Paint(const FramePaintParam* paint) {
    paintLayers = paint->layerFlags;
    const float w = paint->width, h = paint->height;
    clientW = w;
    clientH = h;
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    const Visual v = GetVisualIndices(n);
    const float L = LineHeight();
    // Room kept free at the left for the input method's indicator, so the text starts to the right
    // of it.
    const float m = imeOpen ? 1.2f * L : 0;
    const float W = TextWidth(d, n);
    const float xs = TextWidth(d, v.secondary), xp = TextWidth(d, v.primary);
    const float xc = TextWidth(d, v.cursorIndex), xl = TextWidth(d, v.selectionIndex);
    float o = scrollOffset;
    // The text does not fit, so the view moves in steps of 80 and does not shift with each typed
    // character. With w = 200, m = 0, offset 0 and the cursor at 250, the overhang of 50 rounds up
    // to one step: the offset becomes -80 and the cursor shows at 170.
    if (W >= w - m) {
        const float step = 80;
        // The primary place comes last and so wins when both cannot be seen together. Moving back
        // right, its step rounds up and the secondary's rounds down: with m = 0, offset -80 and x
        // = 50, the primary moves the text to 0 while the secondary leaves it at -80.
        for (int pass = 0; pass < 2; ++pass) {
            const float x = pass ? xp : xs;
            if (o + x > w)
                o -= step * ceilf((o + x - w) / step);
            else if (o + x < m)
                o += step * (pass ? ceilf((m - o - x) / step) : floorf((m - o - x) / step));
        }
        // The lower limit keeps the end of the text from leaving a gap at the right edge; the
        // upper limit keeps its start from moving past the margin.
        o = std::max(o, w - W);
        if (o >= m)
            o = m;
    } else {
        o = m;
    }
    // Kept between paints: HitTest needs it to map the mouse, and the next paint starts from it so
    // the view moves no further than necessary.
    scrollOffset = o;

    if (paintLayers & (1u << FRAME_LAYER_TEXT)) {
        // The text goes out as a message to the box itself, so a procedure layered on it can
        // change or replace the drawing. The default handler adds the block. Such a procedure may
        // also destroy the frame, hence the check after the send.
        FrameTextBlock block = {d, n, FrameRectF{o, 0, w, h}, ALIGN_SINGLE, 0, 0, nullptr, nullptr};
        FrameSendMsg(frame, CTL_EDIT_MSG_DRAW_TEXT, &block, nullptr);
        if (!FrameIsValid(frame))
            return;
    }
    if (v.cursorIndex != v.selectionIndex) {
        // The cursor may lie on either side of the selection end, so the ends are sorted, and the
        // bar is then cut to the box.
        const float a = std::min(xc, xl), b = std::max(xc, xl);
        Element(13, v.blinkSelection ? 7 : 8, FrameRectF{std::max(0.0f, o + a), 0, std::min(w, o + b), h},
                LAYER_SELECTION);
    }
    if (v.showCaret) {
        const float px = FrameGetPixelSize();
        // The caret is two pixels wide around its place. At an edge it moves inwards by one pixel
        // so that its full width shows: at 0 it covers 0 to 2 instead of -1 to 1.
        float x0 = o + xp - px, x1 = o + xp + px;
        if (x0 < 0) {
            x0 += px;
            x1 += px;
        } else if (x1 > w) {
            x0 -= px;
            x1 -= px;
        }
        Element(1, 7, FrameRectF{x0, 0, x1, h}, FRAME_LAYER_CARET);
    }
    if (imeOpen) {
        DrawIndicator(paint->frame.x0 + 1, h / 2);
        imeCaretX = o + xp;
        imeCaretY = 0;
        PlaceImeWindows();
    }
    // DrawRuns calls back with a range of character indices; the widths turn it into x positions,
    // and off shifts the four edges of the rectangle.
    DrawRuns(n, [&](uint32_t a, uint32_t b, uint32_t kind, uint32_t state, const float off[4]) {
        const float xa = o + TextWidth(d, a), xb = o + TextWidth(d, b);
        Element(kind, state, FrameRectF{xa + off[0], 0 + off[1], xb + off[2], h + off[3]}, LAYER_RUNS);
    });
}

// ---- the procedure ------------------------------------------------------------------------------

uint32_t ElementColor(const CEditBox* box, uint32_t kind) {
    switch (kind) {
    case 0: return (box->Focused() && !box->readOnly) ? 0xFF555555 : 0xFF464646;
    case 1: return 0xFFF0F0F0;
    case 3: return 0x80FA3232;
    case 5: return 0x80C8C832;
    case 6: return 0xFF64C864;
    case 7: return 0x8064C864;
    case 8: return 0xFF32C8C8;
    case 9: return 0x80FA3232;
    case 10: return 0x4032C8C8;
    case 11: return 0x40C8C832;
    case 13: return 0x60A096DC;
    default: return 0;
    }
}

int32_t DrawElement(CEditBox* box, const FrameElementParam* e) {
    if (e->kind == 2)
        ASSERT_TEXT(false, "");
    const uint32_t color = ElementColor(box, e->kind);
    if (!color)
        return 0;
    // The request is const, so a copy is changed. Kind 0 is drawn one unit smaller on each side: 0
    // to 100 becomes 1 to 99.
    FrameElementParam element = *e;
    if (e->kind == 0)
        element.rect = FrameRectF{e->rect.x0 + 1, e->rect.y0 + 1, e->rect.x1 - 1, e->rect.y1 - 1};
    CtlDrawSolidElement(box->frame, &element, color, 0x3E0);
    return 1;
}

void SetHighlights(CEditBox* box, const CtlEditHighlights* h) {
    if (!h)
        return;
    ASSERT_TEXT(!h->count || h->kinds, "kinds");
    // A count without an array is treated as no highlights.
    const uint32_t count = h->kinds ? h->count : 0;
    // An unchanged set returns without a repaint, so an owner may send the same highlights
    // repeatedly at little cost. With a count of 0 the comparison is skipped, as there is no array
    // to read.
    if (count == box->kinds.Count() &&
        (!count || !MemCmp(box->kinds.Ptr(), h->kinds, (size_t)count * sizeof(uint32_t))))
        return;
    if (!count)
        box->kinds.Clear();
    else
        box->kinds.Assign(h->kinds, count);
    box->Repaint();
}

void SetHint(CEditBox* box, const wchar_t* coded) {
    if (!coded || !coded[0]) {
        // A null or empty string removes the hint. The pending decode is cancelled before the
        // buffer goes.
        box->hint.Cancel(box->frame);
        box->hint.buffer.Free();
        box->hint.decodedStart = -1;
        box->Repaint();
        return;
    }
    // The font message makes the box decode its hint again, so the subscription has to exist once
    // there is a hint.
    FrameMsgSubscribe(box->frame, FRAME_MSG_FONT_SET);
    box->hint.SetCoded(box->frame, coded, 0);
}

// Text length without a MULTIWORD box's final space.
uint32_t ReportedLength(const CEditBox* box) {
    // Serves both the text and the length message, so the two agree. A MULTIWORD box holding "ab "
    // reports 2; a second trailing space would still count. The text array includes its terminator
    // and so is never empty.
    uint32_t len = box->Length();
    ASSERT_TEXT(box->text.Count(), "m_text.Count()");
    if ((box->styles & CTL_EDIT_STYLE_MULTIWORD) && len && IsSpace(box->text[len - 1]))
        --len;
    return len;
}

void Focus(CEditBox* box, bool gained) {
    // The id outlives the box: on the loss path, ending the input method session can destroy it,
    // and the id is then tested before the box is used again.
    const FrameId f = box->frame;
    if (gained) {
        s_focusEdit = f;
        EventSetSecretInput(box->Secret());
        box->UpdateCapsWarning(Os()->asyncKeyState(CTL_KEY_CAPSLOCK) != 0);
        // An editable box selects its whole text on gaining the focus, so typing replaces it. The
        // KEEP_SELECTION style leaves both indices as they were.
        if (!box->readOnly && !(box->styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            box->selection = 0;
            box->cursor = box->Length();
        }
        box->Repaint();
        // The input method is switched on only after the owner has been told and the notification
        // returned true.
        if (!box->Notify(CTL_EDIT_NOTIFY_FOCUS_GAINED))
            return;
        if (box->ImeStyle())
            box->ImeOn();
        return;
    }
    // If another box has already taken the focus, its secret-input setting must stay, so only the
    // box still on record resets it.
    if (s_focusEdit == f) {
        s_focusEdit = 0;
        EventSetSecretInput(false);
    }
    if (box->Password())
        box->FadeCapsWarning();
    box->EndImeSession(true);
    if (!FrameIsValid(f))
        return;
    if (!(box->styles & CTL_EDIT_STYLE_KEEP_SELECTION))
        box->selection = box->cursor;
    box->Repaint();
    // Sent last, since the owner may destroy the box in response and nothing here uses it
    // afterwards.
    box->Notify(CTL_EDIT_NOTIFY_FOCUS_LOST);
}

void CreateImeWindow(CEditBox* box, int32_t code, const void* payload) {
    // An existing window is reused and just gets the new payload; only a missing one is created.
    FrameId child = FrameGetChild(box->frame, code);
    if (!child) {
        // The stock procedures are filled in first, and the query then lets the owner replace
        // them. A procedure set to null means that no window is made.
        CtlEditProcs procs = {CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
        const FrameId f = box->frame;
        FrameSendMsg(f, CTL_EDIT_MSG_PROCS_QUERY, nullptr, &procs);
        if (!FrameIsValid(f))
            return;
        FrameProc proc = code == CTL_EDIT_CHILD_CANDIDATES ? procs.candidateProc : procs.readingProc;
        if (!proc)
            return;
        child = FrameCreate(f, 0x120, code, proc, 0, nullptr);
        if (!child)
            return;
        // The layout handler places the input method windows, so a new child needs a layout pass.
        FrameInvalidateLayout(f);
    }
    FrameSendMsg(child, 70, payload, nullptr);
}

// Cases that return are final; those that break go on to the default procedure, provided the frame
// still exists.
int32_t Message(CEditBox* box, const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT:
        if (!payload)
            break;
        if (((const FrameElementParam*)payload)->kind <= 13)
            return DrawElement(box, (const FrameElementParam*)payload);
        break;
    case FRAME_MSG_CHAR:
        if (payload)
            box->InsertChar((wchar_t)((const FrameMsgChar*)payload)->character);
        break;
    case FRAME_MSG_PAINT:
        if (payload)
            box->Paint((const FramePaintParam*)payload);
        break;
    case FRAME_MSG_CREATED:
        box->OnCreated();
        break;
    case FRAME_MSG_GET_INSETS:
        if (ALWAYS_TEXT(reply, "param"))
            *(FrameInsets*)reply = FrameInsets{4, 4, 4, 4};
        break;
    case FRAME_MSG_IME_CANDIDATES:
        // This message only refreshes a candidate window that is there; opening one is left to the
        // OPEN message.
        if (box->imeActive && FrameGetChild(id, CTL_EDIT_CHILD_CANDIDATES))
            FrameSendMsg(FrameGetChild(id, CTL_EDIT_CHILD_CANDIDATES), 70, payload, nullptr);
        break;
    case FRAME_MSG_IME_CANDIDATES_CLOSE:
        FrameDestroy(FrameGetChild(id, CTL_EDIT_CHILD_CANDIDATES));
        break;
    case FRAME_MSG_IME_CANDIDATES_OPEN:
        if (box->imeActive)
            CreateImeWindow(box, CTL_EDIT_CHILD_CANDIDATES, payload);
        break;
    case FRAME_MSG_IME_CHANGED: {
        // The OS layer's state: its mode word (0 while closed) and language.
        const FrameMsgImeChanged* s = (const FrameMsgImeChanged*)payload;
        if (!s || !box->imeActive)
            break;
        const bool open = s->version != 0;
        if (open == box->imeOpen && s->kind == box->imeLanguage)
            break;
        box->imeOpen = open;
        box->imeLanguage = s->kind;
        box->Repaint();
        break;
    }
    case FRAME_MSG_IME_READING_CLOSE:
        FrameDestroy(FrameGetChild(id, CTL_EDIT_CHILD_READING));
        break;
    case FRAME_MSG_IME_READING:
        if (box->imeActive)
            CreateImeWindow(box, CTL_EDIT_CHILD_READING, payload);
        break;
    case FRAME_MSG_IME_SELECTION: {
        const FrameMsgImeSelection* r = (const FrameMsgImeSelection*)payload;
        if (!r || !box->imeActive)
            break;
        // The first word is the cursor. The other end is whichever of the remaining two differs
        // from it, the third being tried first: {5, 2, 5} gives selection 2, {2, 2, 5} gives 5.
        // The words come from outside, so the indices are clamped before the repaint.
        box->cursor = r->words[0];
        box->selection = r->words[2] == r->words[0] ? r->words[1] : r->words[2];
        box->rememberGoal = true;
        box->ClampIndices();
        box->Repaint();
        break;
    }
    case FRAME_MSG_IME_COMPOSITION:
        box->Composition((const FrameMsgImeComposition*)payload);
        break;
    case FRAME_MSG_KEY_DOWN:
        if (payload)
            box->OnKeyDown((const FrameMsgKey*)payload);
        break;
    case FRAME_MSG_FOCUS:
        // The payload is a plain value here, not a pointer: 1 means the focus was gained.
        Focus(box, (uintptr_t)payload == 1);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (payload)
            box->OnMouseDown((const FrameMsgMouse*)payload);
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* m = (const FrameMsgMouse*)payload;
        if (!m || !(m->buttonState & 1) || box->composing)
            break;
        const float ddx = m->x - box->press.x, ddy = m->y - box->press.y;
        // A move that has not left the press point is ignored. Otherwise the first one after a
        // double click would hit-test again and cut the selected word at the mouse.
        if (ddx * ddx + ddy * ddy > 1.1920929e-7f && box->HitTest(Vec2{m->x, m->y})) {
            box->Repaint();
            box->UpdateImeSelection();
        }
        break;
    }
    case FRAME_MSG_MOUSE_WHEEL:
        // For the wheel the button field carries a signed amount, hence the cast.
        if (payload)
            box->OnWheel((int32_t)((const FrameMsgMouse*)payload)->button);
        break;
    case FRAME_MSG_NOTIFY:
        box->OnChildNotify((const FrameMsgNotify*)payload);
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout* l = (const FrameMsgLayout*)payload;
        if (l) {
            box->clientW = l->width;
            box->clientH = l->height;
        }
        box->PlaceCapsWarning();
        box->PlaceImeWindows();
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        if (!m || !m->result)
            break;
        // An empty display measures as a square of one line height, so the box keeps a usable
        // size. The reply is final and skips the default procedure.
        uint32_t n = 0;
        const wchar_t* d = box->DisplayText(&n);
        const float L = box->LineHeight();
        if (!n)
            *m->result = Vec2{L, L};
        else
            *m->result = FrameMeasureText(id, d, n, FrameRectF{0, 0, m->width, m->height}, FRAME_TEXT_SINGLE_LINE,
                                          FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        box->Repaint();
        break;
    case FRAME_MSG_TEXT_DECODED:
        // The array counts its terminator, so fewer than 2 entries means no text; only then is a
        // freshly decoded hint visible and worth a repaint.
        if (box->hint.Decoded((const FrameMsgTextDecoded*)payload) && box->text.Count() < 2)
            box->Repaint();
        break;
    case FRAME_MSG_FONT_SET:
        box->hint.Redecode(id, 0);
        break;
    case CTL_EDIT_MSG_IS_READ_ONLY:
        return CtlReplyU32(reply, box->readOnly ? 1 : 0, "readOnly");
    case CTL_EDIT_MSG_GET_TEXT: {
        ASSERT_TEXT(reply, "text");
        // The payload is the buffer size in characters, terminator included. With size 4, "hello"
        // is returned as "hel" and a terminator; size 0 writes nothing.
        const uint32_t size = (uint32_t)(uintptr_t)payload;
        if (!reply || !size)
            return 0;
        wchar_t* out = (wchar_t*)reply;
        const uint32_t n = std::min(ReportedLength(box), size - 1);
        MemCopy(out, box->text.Ptr(), (size_t)n * sizeof(wchar_t));
        out[n] = 0;
        return 0;
    }
    case CTL_EDIT_MSG_GET_LENGTH:
        return CtlReplyU32(reply, ReportedLength(box), "textLen");
    case CTL_EDIT_MSG_SET_HIGHLIGHTS:
        SetHighlights(box, (const CtlEditHighlights*)payload);
        return 0;
    case CTL_EDIT_MSG_SET_MAX_CHARS: {
        // The limit includes the terminator, so the smallest value, 1, allows just the empty text.
        // Text already stored is normalized again only when it exceeds the new limit.
        uint32_t count = (uint32_t)(uintptr_t)payload;
        ASSERT_TEXT(count >= 1, "charCount >= 1");
        count = std::max(count, 1u);
        box->maxCharCount = count;
        if (count < box->text.Count()) {
            box->Normalize(true, false);
            box->Repaint();
        }
        return 0;
    }
    case CTL_EDIT_MSG_SET_READ_ONLY:
        // A running composition is completed while the box still has its old state, before the
        // flag changes.
        box->CompleteComposition();
        box->readOnly = (uintptr_t)payload != 0;
        box->Repaint();
        return 0;
    case CTL_EDIT_MSG_SET_HINT:
        SetHint(box, (const wchar_t*)payload);
        return 0;
    case CTL_EDIT_MSG_SET_SELECTION: {
        const CtlEditSelection* s = (const CtlEditSelection*)payload;
        if (!s)
            return 0;
        // The array includes the terminator, so the index equal to the text length is valid and
        // means the end of the text.
        ASSERT_TEXT(s->cursorIndex < box->text.Count(), "selection.cursorIndex < m_text.Count()");
        ASSERT_TEXT(s->selectionTermIndex < box->text.Count(), "selection.selectionTermIndex < m_text.Count()");
        box->cursor = s->cursorIndex;
        box->selection = s->selectionTermIndex;
        box->rememberGoal = true;
        box->ClampIndices();
        box->Repaint();
        box->UpdateImeSelection();
        return 0;
    }
    case CTL_EDIT_MSG_SET_TEXT:
        box->SetText((const wchar_t*)payload);
        return 0;
    case CTL_EDIT_MSG_DRAW_TEXT:
        if (payload)
            FrameAddTextBlock(id, (const FrameTextBlock*)payload);
        return 0;
    default:
        break;
    }
    // A handler above may have led to the box being destroyed, so the frame is checked and the box
    // is not used here.
    return FrameIsValid(id) ? FrameDefProc(hdr, payload, reply) : 0;
}

// A password never reaches the input method: the box is made without it,
// and the caller hears of it in the log.
void AdjustStyles(const void* payload) {
    // Runs while the styles are still being collected, and q->style points at the caller's value,
    // so a change here decides how the box is made.
    const FrameMsgQueryBase* q = (const FrameMsgQueryBase*)payload;
    if (q && q->style) {
        uint32_t& styles = *q->style;
        if ((styles & CTL_EDIT_STYLE_ENABLE_IME) && (styles & CTL_EDIT_STYLE_PASSWORD)) {
            LogMsg(LOG_WARNING, "Edit box: a password box is made without the input method\n");
            styles &= ~CTL_EDIT_STYLE_ENABLE_IME;
        }
        // MULTIWORD needs ALPHA or NUMERIC beside it and excludes NO_WHITESPACE, since its words
        // are separated by spaces.
        ASSERT_TEXT(!((styles & CTL_EDIT_STYLE_MULTIWORD) &&
                      !(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC))),
                    "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && !(*msg.styles & (CTL_EDIT_STYLE_ALPHA | "
                    "CTL_EDIT_STYLE_NUMERIC)) )");
        ASSERT_TEXT(!((styles & CTL_EDIT_STYLE_MULTIWORD) && (styles & CTL_EDIT_STYLE_NO_WHITESPACE)),
                    "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & "
                    "CTL_EDIT_STYLE_NO_WHITESPACE) )");
        styles |= CTL_STYLE_FOCUSABLE;
    }
}

// The style picks the class once, at creation; a multi-line box shares the procedure and differs
// through its class.
CEditBox* CEditBox::New(const FrameMsgHdr* hdr) {
    if (hdr->styles & CTL_EDIT_STYLE_MULTILINE)
        return new CEditBoxMulti(hdr->frameId, hdr->styles);
    return new CEditBox(hdr->frameId, hdr->styles);
}

// Repeats the focus cleanup of a loss, so that neither the record nor the secret-input setting
// outlives a box destroyed while focused.
void CEditBox::OnDestroy() {
    EndImeSession(false);
    hint.Cancel(frameId);
    if (s_focusEdit == frameId) {
        s_focusEdit = 0;
        EventSetSecretInput(false);
    }
}

// Reports every message as handled because Message already calls the default procedure itself.
int32_t CEditBox::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    *handled = true;
    return Message(this, hdr, payload, reply);
}

}  // namespace CtlEditImpl

namespace {

const CtlEditOs* s_os = nullptr;  // the system's unless a test injected its own

}  // namespace

using namespace CtlEditImpl;

int32_t CtlEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // The styles are adjusted before the shared instance procedure sees the message.
    if (hdr->msgId == FRAME_MSG_QUERY_BASE)
        AdjustStyles(payload);
    return CtlInstanceProc<CEditBox, CtlDefProc>(hdr, payload, reply);
}

void CtlEditGetText(FrameId frameId, uint32_t size, wchar_t* buffer) {
    if (!ALWAYS_TEXT(buffer, "text") || !size)
        return;
    // The buffer is emptied first, so with a frame id of 0 the caller still gets a valid empty
    // string.
    buffer[0] = 0;
    if (ALWAYS(frameId))
        FrameSendMsg(frameId, CTL_EDIT_MSG_GET_TEXT, (const void*)(uintptr_t)size, buffer);
}

void CtlEditSetText(FrameId frameId, const wchar_t* text) {
    CtlSendText(frameId, CTL_EDIT_MSG_SET_TEXT, text, "text");
}
uint32_t CtlEditGetLength(FrameId frameId) { return CtlReadMsg72(frameId); }
uint32_t CtlEditIsReadOnly(FrameId frameId) { return CtlReadMsg70(frameId); }
void CtlEditSetReadOnly(FrameId frameId, bool readOnly) { CtlSendMsg75(frameId, readOnly ? 1 : 0); }
// The count includes the terminator: 11 allows ten characters.
void CtlEditSetMaxChars(FrameId frameId, uint32_t countWithTerminator) { CtlSendMsg74(frameId, countWithTerminator); }
void CtlEditSetHint(FrameId frameId, const wchar_t* codedHint) { CtlSendPtr(frameId, CTL_EDIT_MSG_SET_HINT, codedHint); }
void CtlEditSetSelection(FrameId frameId, uint32_t cursorIndex, uint32_t selectionTermIndex) {
    // A local is enough, as the handler takes both indices out during the send.
    const CtlEditSelection s = {cursorIndex, selectionTermIndex};
    CtlSendPtr(frameId, CTL_EDIT_MSG_SET_SELECTION, &s);
}
void CtlEditSetHighlights(FrameId frameId, uint32_t count, const uint32_t* kinds) {
    const CtlEditHighlights h = {count, kinds};
    CtlSendPtr(frameId, CTL_EDIT_MSG_SET_HIGHLIGHTS, &h);
}

FrameId CtlEditGetFocus() { return s_focusEdit; }

void CtlEditTestInjectOs(const CtlEditOs* os) { s_os = os; }
void CtlEditTestOnRelease(void (*observer)(const void* block, size_t bytes)) { CEditBox::s_onRelease = observer; }

// The choice is made on every call, so an injected table applies from the next call on, and
// injecting null brings the system's back.
const CtlEditOs* CtlEditOsGet() { return s_os ? s_os : CtlEditSystemOs(); }
