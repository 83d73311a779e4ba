// The selectable text and the natural-order comparison of texts.
//
// Every notification may destroy the control (its parent answers at once),
// so each step after one re-checks the frame.
#include "engine/controls/ctltextsel.h"

#include "base/rtl/str.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

namespace {

// Shows a text, with an optional number before it, that a parent can select, and compares such
// texts in natural order. Mouse input does not change the selection: it notifies the parent, and
// the selected flag changes when a select or deselect message comes back. Paint sends the number,
// text and highlight to the control itself as separate messages, so that a hook can take over one
// of them; DrawText and DrawHighlight are the default answers. Since those sends and the
// notifications can end the control, the instance is looked up or the frame tested again
// afterwards.
constexpr uint32_t LAYER_TEXT_BIT = 1u << FRAME_LAYER_TEXT;
constexpr uint32_t LAYER_BACKGROUND_BIT = 1u << FRAME_LAYER_BACKGROUND;
constexpr uint32_t LINE_FLAGS = 0x10;  // one laid-out line
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;

struct TextSelInstance : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    // Written only by the select and deselect messages; the other cases ask the parent for a
    // change by notifying it.
    bool     selected = false;
    bool     selectable = true;
    CtlText  text;
    uint32_t textFlags = 0;
    // -1 means no number: nothing is drawn for it and numberWidth is left out of layout and size.
    int32_t  number = -1;
    float    numberWidth = 0;
};

// Fetches the instance afresh through the header's param, which points to the slot holding it. The
// frame is tested first, so the slot is not read once the control is gone. Null tells the caller
// to stop.
TextSelInstance* Lookup(FrameId id, const FrameMsgHdr* hdr) {
    return FrameIsValid(id) && hdr->param ? (TextSelInstance*)*hdr->param : nullptr;
}

// False means the control did not survive the parent's answer; the caller must then return without
// touching the instance.
bool Notify(FrameId id, uint32_t notifyId, uintptr_t data) {
    FrameNotify(id, notifyId, data, 0);
    return FrameIsValid(id) != 0;
}

// For changes that alter the layout. The highlight lies on the background layer and is kept.
void TextChanged(FrameId id) {
    FrameClearContentLayers(id, LAYER_TEXT_BIT);
    FrameInvalidateSize(id);
}

void DrawText(FrameId id, const FrameMsgText* block) {
    if (!block || !block->text)
        return;
    // A disabled control draws in mid grey, whatever colour the block asks for.
    const uint32_t color = FrameIsEnabled(id) ? block->color : 0xFF808080;
    FrameAddText(id, block->text, block->count, block->rect, block->alignment, block->style, block->flags, color,
                 nullptr, block->models, FRAME_LAYER_TEXT);
}

// The background has four cases: selected under the pointer is the lightest grey, selected alone
// is darker, hovered alone is darker still, and neither draws nothing. An unselectable text gets
// no background, even while its selected flag is still set.
void DrawHighlight(FrameId id, const TextSelInstance* t, const FramePaintParam* p) {
    if (!(p->layerFlags & LAYER_BACKGROUND_BIT) || !t->selectable)
        return;
    const bool over = FrameIsMouseOver(id) != 0;
    uint32_t color;
    if (t->selected)
        color = over ? 0xFF969696 : 0xFF808080;
    else if (over)
        color = 0xFF404040;
    else
        return;
    const FrameElementParam quad = {0, 0, p->frame, FRAME_LAYER_BACKGROUND, nullptr};
    CtlDrawSolidElement(id, &quad, color, MATERIAL_FLAGS);
}

void Paint(FrameId id, const FrameMsgHdr* hdr, const FramePaintParam* p) {
    TextSelInstance* t = Lookup(id, hdr);
    if (!t)
        return;
    if (p->layerFlags & LAYER_TEXT_BIT) {
        FrameRectF rect = p->client;
        if (t->number != -1) {
            // The number takes a column at the left and the text gets the rest. With x from 0 to
            // 100 and a width of 20, the number has 0 to 20 and the text 20 to 100; a width of 150
            // is cut to 100 and leaves the text no room.
            float right = rect.x0 + t->numberWidth;
            if (right > rect.x1)
                right = rect.x1;
            // The longest value, -2147483648, needs 11 characters and the terminator, so 16 are
            // enough.
            wchar_t digits[16];
            StrPrintf(digits, 16, L"%i", t->number);
            const FrameMsgText number = {digits, FRAME_TEXT_TO_END, FrameRectF{rect.x0, rect.y0, right, rect.y1},
                                         0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr};
            FrameSendMsg(id, CTL_TEXTSEL_MSG_DRAW_NUMBER, &number, nullptr);
            // The send may have ended the control, so the old pointer must not be used for the
            // text below.
            t = Lookup(id, hdr);
            if (!t)
                return;
            rect.x0 = right;
        }
        if (t->text.HasDisplay()) {
            // The text is drawn from a copy: the hook may change the control's text.
            TArray<wchar_t> shown(128);
            CtlTextCopyOut(&shown, t->text.Display());
            const FrameMsgText text = {shown.Ptr(), FRAME_TEXT_TO_END, rect, t->textFlags,
                                       FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr};
            FrameSendMsg(id, CTL_TEXTSEL_MSG_DRAW_TEXT, &text, nullptr);
            if (!FrameIsValid(id))
                return;
        }
    }
    // Sent for each paint that gets this far, whatever its layers; the default answer checks for
    // the background layer itself.
    FrameSendMsg(id, CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT, p, nullptr);
}

void Measure(FrameId id, const FrameMsgHdr* hdr, const FrameMsgMeasure* m) {
    TextSelInstance* t = Lookup(id, hdr);
    if (!t || !m->result)
        return;
    const float line = FrameGetLineHeight(id);
    Vec2 size = {0, 0};
    if (t->text.HasDisplay()) {
        size = FrameMeasureText(id, t->text.Display(), FRAME_TEXT_TO_END, FrameRectF{0, 0, m->width, m->height},
                                t->textFlags, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    } else if (hdr->styles & CTL_TEXTSEL_STYLE_LINE) {
        // An empty text with the line style keeps the height of one line, cut to the height on
        // offer.
        size = Vec2{0, line < m->height ? line : m->height};
    }
    if (t->number != -1) {
        // The number's column widens the text up to the width on offer: a text of 50 and a column
        // of 20 give 70, or 60 if that is all there is. The height becomes at least one line, then
        // is cut the same way.
        size.x = size.x + t->numberWidth < m->width ? size.x + t->numberWidth : m->width;
        const float h = size.y > line ? size.y : line;
        size.y = h < m->height ? h : m->height;
    }
    *m->result = size;
}

// 78 and 79: nothing for the string already held.
void SetText(FrameId id, TextSelInstance* t, const wchar_t* text, bool coded) {
    // Null removes the text, and does nothing if there is none. The decode is cancelled before the
    // buffer is cleared, and decodedStart is reset along with the buffer it belongs to.
    if (!text) {
        if (!t->text.buffer.Count())
            return;
        t->text.Cancel(id);
        t->text.buffer.Clear();
        t->text.decodedStart = -1;
        TextChanged(id);
        return;
    }
    if (t->text.buffer.Count() && !StrCmp(t->text.Stored(), text))
        return;
    // A coded text is redrawn when its decoded message arrives; a plain one can be shown now, so
    // the change is announced here.
    if (coded) {
        t->text.SetCoded(id, text, 0);
    } else {
        t->text.SetPlain(id, text);
        TextChanged(id);
    }
}

// Asks to be selected first and reports the click second, so the parent can have the selection in
// place when the click comes. If the first notification ends the control, the click is not sent.
// The click carries the address of the mouse message, to be read during the notification.
void Press(FrameId id, const FrameMsgHdr* hdr, const FrameMsgMouse* mouse) {
    TextSelInstance* t = Lookup(id, hdr);
    if (!t || !t->selectable || mouse->button != 0)
        return;
    if (!t->selected && !Notify(id, CTL_TEXTSEL_NOTIFY_SELECT, 0))
        return;
    if (!(hdr->styles & CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE))
        Notify(id, CTL_TEXTSEL_NOTIFY_CLICKED, (uintptr_t)mouse);
}

// Reads a run of decimal digits as a number that stops at 4294967295.
uint32_t ReadRun(const wchar_t** s) {
    // 64 bits leave room for the step before the cut: 4294967295 * 10 + 9 is 42949672959. The
    // pointer still moves past the whole run after the value has reached its limit.
    uint64_t value = 0;
    for (; **s >= L'0' && **s <= L'9'; ++*s) {
        value = value * 10 + (uint32_t)(**s - L'0');
        if (value > 0xFFFFFFFFu)
            value = 0xFFFFFFFFu;
    }
    return (uint32_t)value;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

void TextSelInstance::OnCreate(uintptr_t createParam) {
    textFlags = FrameTestStyles(frameId, CTL_TEXTSEL_STYLE_LINE) ? LINE_FLAGS : 0;
    FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
    if (const wchar_t* coded = (const wchar_t*)createParam)
        text.SetCoded(frameId, coded, 0);
}

void TextSelInstance::OnDestroy() {
    text.Cancel(frameId);
}

// As in the other controls, break leaves the message unhandled and return ends it here. The
// returns after a failed Notify also keep the code from touching an instance that is gone.
int32_t TextSelInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    const FrameId id = frameId;
    TextSelInstance* t = this;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        if (payload)
            Paint(id, hdr, (const FramePaintParam*)payload);
        break;
    case FRAME_MSG_GET_INSETS:
        if (ALWAYS_TEXT(reply, "param"))
            *(FrameInsets*)reply = FrameInsets{1, 0, 1, 2};
        return 0;
    case FRAME_MSG_MEASURE:
        if (payload)
            Measure(id, hdr, (const FrameMsgMeasure*)payload);
        return 0;
    case FRAME_MSG_TEXT_DECODED: {
        const FrameMsgTextDecoded* msg = (const FrameMsgTextDecoded*)payload;
        // A message that CtlText does not accept causes no redraw and no notification.
        if (t->text.decodedStart == 0 || !t->text.Decoded(msg))
            break;
        TextChanged(id);
        if (!Notify(id, CTL_TEXTSEL_NOTIFY_DECODED, msg->key))
            return 0;
        break;
    }
    case FRAME_MSG_FONT_SET:
        t->text.Redecode(id, 0);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (payload)
            Press(id, hdr, (const FrameMsgMouse*)payload);
        break;
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        // The click-on-release half of Press: the selection was already asked for at the
        // mouse-down, and the click counts only if the pointer is still over the text.
        if (mouse && mouse->button == 0 && mouse->underMouse && t->selectable &&
            (hdr->styles & CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE) && !Notify(id, CTL_TEXTSEL_NOTIFY_CLICKED, (uintptr_t)mouse))
            return 0;
        break;
    }
    case FRAME_MSG_MOUSE_OVER:
        FrameClearContent(id);
        break;
    case FRAME_MSG_MOUSE_MOVE:
        // Repeated on each move until the parent selects the control, as the flag does not change
        // here.
        if (t->selectable && !t->selected && (hdr->styles & CTL_TEXTSEL_STYLE_HOVER_SELECT) &&
            !Notify(id, CTL_TEXTSEL_NOTIFY_SELECT, 0))
            return 0;
        break;
    case FRAME_MSG_ENABLE:
        // The text colour depends on the enabled state, so the text layer is drawn again either
        // way. A null payload means disabled, and a selected control then asks its parent to take
        // the selection away.
        FrameClearContentLayers(id, LAYER_TEXT_BIT);
        if (!payload && t->selected && !Notify(id, CTL_TEXTSEL_NOTIFY_UNSELECT, 0))
            return 0;
        break;
    // A selecting list with the select-next style hands the selection to a
    // neighbour without asking it: an unselectable text stays unselected
    // (and its later deselection does nothing) instead of failing.
    case CTL_TEXTSEL_MSG_DESELECT:
        if (t->selected) {
            t->selected = false;
            FrameClearContent(id);
        }
        break;
    case CTL_TEXTSEL_MSG_SELECT:
        if (!t->selected && t->selectable) {
            t->selected = true;
            FrameClearContent(id);
        }
        break;
    case CTL_TEXTSEL_MSG_GET_NUMBER:
        if (ALWAYS_TEXT(reply, "number"))
            *(CtlTextSelNumber*)reply = CtlTextSelNumber{t->number, t->numberWidth};
        break;
    case CTL_TEXTSEL_MSG_IS_SELECTABLE:
        if (ALWAYS_TEXT(reply, "selectable"))
            *(uint32_t*)reply = t->selectable ? 1 : 0;
        break;
    case CTL_TEXTSEL_MSG_IS_SELECTED:
        if (ALWAYS_TEXT(reply, "selected"))
            *(uint32_t*)reply = t->selected ? 1 : 0;
        break;
    case CTL_TEXTSEL_MSG_GET_TEXT:
        if (ALWAYS_TEXT(reply, "unencodedText"))
            CtlTextCopyOut((TArray<wchar_t>*)reply, t->text.Display());
        break;
    case CTL_TEXTSEL_MSG_SET_NUMBER: {
        const CtlTextSelNumber* n = (const CtlTextSelNumber*)payload;
        ASSERT_TEXT(n, "number");
        // The same number and width again cause no redraw and no new size.
        if (n && (n->number != t->number || n->width != t->numberWidth)) {
            t->number = n->number;
            t->numberWidth = n->width;
            TextChanged(id);
        }
        break;
    }
    case CTL_TEXTSEL_MSG_SET_SELECTABLE: {
        // The payload is a flag, not an address: anything but null means selectable.
        const bool selectable = payload != nullptr;
        if (selectable == t->selectable)
            break;
        t->selectable = selectable;
        FrameClearContent(id);
        // The selected flag stays set until the parent sends the deselect message.
        if (!selectable && t->selected && !Notify(id, CTL_TEXTSEL_NOTIFY_UNSELECT, 0))
            return 0;
        break;
    }
    case CTL_TEXTSEL_MSG_SET_CODED_TEXT:
    case CTL_TEXTSEL_MSG_SET_TEXT:
        SetText(id, t, (const wchar_t*)payload, hdr->msgId == CTL_TEXTSEL_MSG_SET_CODED_TEXT);
        break;
    case CTL_TEXTSEL_MSG_DRAW_TEXT:
    case CTL_TEXTSEL_MSG_DRAW_NUMBER:
        DrawText(id, (const FrameMsgText*)payload);
        break;
    case CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT:
        if (payload)
            DrawHighlight(id, t, (const FramePaintParam*)payload);
        break;
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlTextSelectableProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<TextSelInstance, CtlDefProc>(hdr, payload, reply);
}

void CtlTextSelectableGetText(FrameId frameId, TArray<wchar_t>* text) {
    if (!ALWAYS_TEXT(text, "unencodedText"))
        return;
    // Set to an empty string first, so a null frame id still gives the caller a text it can read
    // and compare.
    CtlTextCopyOut(text, L"");
    if (ALWAYS(frameId))
        FrameSendMsg(frameId, CTL_TEXTSEL_MSG_GET_TEXT, nullptr, text);
}

void CtlTextSelectableSetNumber(FrameId frameId, int32_t number, float width) {
    const CtlTextSelNumber n = {number, width};
    CtlSendPtr(frameId, CTL_TEXTSEL_MSG_SET_NUMBER, &n);
}

// Null is allowed and removes the text, which is why the pointer is sent without a check.
void CtlTextSelectableSetText(FrameId frameId, const wchar_t* text) {
    CtlSendPtr(frameId, CTL_TEXTSEL_MSG_SET_TEXT, text);
}

void CtlTextSelectableSetCodedText(FrameId frameId, const wchar_t* codedText) {
    CtlSendPtr(frameId, CTL_TEXTSEL_MSG_SET_CODED_TEXT, codedText);
}

void CtlTextSelectableSetSelectable(FrameId frameId, bool selectable) {
    CtlSendMsg77(frameId, selectable ? 1 : 0);
}

// Returns -1, 0 or 1, with digit runs compared as numbers: "a2" comes before "a10" because 2 < 10,
// and "01" equals "1". A difference between two runs is held back: it decides at the next pair of
// runs or at the end of both texts, and a differing character met before that decides first.
int CtlTextSelectableCompareText(const wchar_t* str1, const wchar_t* str2) {
    if (!ALWAYS(str1) || !ALWAYS(str2))
        return 0;
    const wchar_t* a = str1;
    const wchar_t* b = str2;
    uint32_t left = 0, right = 0;  // the last digit runs read
    for (;;) {
        if (IsDigit(*a) && IsDigit(*b)) {
            // The earlier pair outranks this one: for "2.1" and "1.9" the 2 and 1 decide here,
            // before 1 and 9 are read.
            if (left != right)
                return left > right ? 1 : -1;
            left = ReadRun(&a);
            right = ReadRun(&b);
            continue;
        }
        // Also reached when just one side has a digit; the two are then compared as characters, by
        // unsigned 16-bit code, so case matters.
        if (*a != *b)
            return (uint16_t)*a > (uint16_t)*b ? 1 : -1;
        // The characters are equal here, so both texts end together and the last pair of runs
        // settles the order.
        if (!*a)
            return left == right ? 0 : left > right ? 1 : -1;
        ++a;
        ++b;
    }
}

// Tells whether the text of a belongs after that of b: 1 if so, 0 if it comes before or is equal.
// This is not the three-way result of the text comparison, so a caller cannot tell equal from
// before.
int CtlTextSelectableCompare(FrameId a, FrameId b) {
    TArray<wchar_t> first(128), second(128);
    first.SetAlloc(100, 0);
    second.SetAlloc(100, 0);
    CtlTextSelectableGetText(a, &first);
    CtlTextSelectableGetText(b, &second);
    return CtlTextSelectableCompareText(first.Ptr(), second.Ptr()) > 0 ? 1 : 0;
}
