// The button.
//
// Every notification may destroy the button (its parent reacts at once), so
// each step after one re-checks the frame before it touches the instance.
#include "engine/controls/ctlbtn.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctlint.h"
#include "engine/gr/grbuild.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include <math.h>

namespace {

constexpr uint32_t STATE_CHECKED = 0x1;
constexpr uint32_t STATE_FLASH = 0x2;  // the label is hidden
constexpr uint32_t STATE_PUSHED = 0x4;
// Layer masks are one bit shifted by the layer number: images are added on layer 4, so clearing 1
// << 4 drops just them.
constexpr uint32_t LAYER_IMAGE = 1u << 4;
constexpr uint32_t LAYER_LABEL = 1u << FRAME_LAYER_TEXT;
constexpr uint32_t FLASH_TIMER = 0;

// One button's state, reached through the class slot. The label is set either as plain text or as
// coded text decoded later, and the hotkey follows the label.
struct BtnInstance : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    uint32_t        state = 0;
    CtlText         label;
    // A duplicate handle owned by the button, closed when replaced and in OnDestroy.
    HFrameImageList list = nullptr;
    uint32_t        imageIndex = 0;
    float           flash = 0;   // seconds per phase; 0: not flashing
    uint32_t        hotkey = 0;  // registered key of the label, 0 for none
};

// Null when the frame has gone or its slot is empty. Callers use it to fetch the instance again
// after a call that may have run other code.
BtnInstance* Lookup(FrameId id, const FrameMsgHdr* hdr) {
    return FrameIsValid(id) && hdr->param ? (BtnInstance*)*hdr->param : nullptr;
}

bool HasCheckImage(uint32_t style) {
    return (style & (CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_RADIO)) && !(style & CTL_BTN_STYLE_NO_CHECK_IMAGE);
}

void Redraw(FrameId id) {
    FrameClearContent(id);
    FrameInvalidateLayout(id);
}

// The first '_' marks the key: the next character, ASCII letters in upper case.
uint32_t HotkeyOf(const wchar_t* label) {
    for (const wchar_t* p = label; *p; ++p) {
        if (*p != L'_')
            continue;
        // Only the first mark counts. "Save _as" gives 'A', while "a__b" gives 0 because the
        // character after the first '_' is no letter or digit. A '_' at the very end reads the
        // terminator and also gives 0.
        wchar_t c = p[1];
        if (c >= L'a' && c <= L'z')
            c = (wchar_t)(c - L'a' + L'A');
        if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'))
            return (uint32_t)c;
        return 0;
    }
    return 0;
}

// Must name the same key and flag pairs as RegisterHotkey. Zeroing the field makes a second call
// do nothing.
void UnregisterHotkey(FrameId id, BtnInstance* b) {
    if (!b->hotkey)
        return;
    FrameUnregisterKey(id, b->hotkey, 0);
    FrameUnregisterKey(id, b->hotkey, FRAME_KEY_PRIORITY | FRAME_KEY_MOD_ALT);
    b->hotkey = 0;
}

// Drops the old key first, so a label without display text or without a mark ends with no hotkey.
void RegisterHotkey(FrameId id, BtnInstance* b) {
    UnregisterHotkey(id, b);
    if (!b->label.HasDisplay())
        return;
    b->hotkey = HotkeyOf(b->label.Display());
    if (b->hotkey) {
        FrameRegisterKey(id, b->hotkey, 0);
        FrameRegisterKey(id, b->hotkey, FRAME_KEY_PRIORITY | FRAME_KEY_MOD_ALT);
    }
}

// The keys that click the button: Space and Enter, and the keys it registered.
bool ClicksOn(uint32_t key, uint32_t style, const BtnInstance* b) {
    // These click whatever the style; the style only decides, in RegisterStyleKeys, which of them
    // are registered.
    if (key == CTL_KEY_ENTER || key == CTL_KEY_PAD_ENTER || key == CTL_KEY_SPACE)
        return true;
    if (key == CTL_KEY_ESCAPE && (style & CTL_BTN_STYLE_ESCAPE))
        return true;
    // Zero means no hotkey, so it must not match a key code of 0.
    return b->hotkey && key == b->hotkey;
}

bool Notify(FrameId id, uint32_t notifyId) {
    FrameNotify(id, notifyId, 0, 0);
    return FrameIsValid(id) != 0;
}

// Checkboxes that sit between radio buttons are left alone. The set-checked handler sends no
// notification, so unchecking a sibling does not notify the parent.
void UncheckRadio(FrameId sibling) {
    if (FrameTestStyles(sibling, CTL_BTN_STYLE_RADIO))
        CtlBtnSetChecked(sibling, false);
}

// Unchecks the other radio buttons of the group; false when the button went.
bool UncheckGroup(FrameId id, uint32_t style) {
    FrameId parent = FrameGetParent(id);
    if (!parent)
        return true;
    // A group runs from a button with the GROUP style up to the next one, or to the first sibling
    // that is no button. With A (GROUP), B, C, D (GROUP), a click on C unchecks B and A, stops at
    // A, then meets D going forward and stops before it.
    if (!(style & CTL_BTN_STYLE_GROUP)) {
        for (FrameId s = FrameGetRelation(parent, FRAME_RELATION_CHILD_PREV, id); s;) {
            if (!FrameHasClass(s, CtlBtnProc))
                break;
            // Read before the uncheck, which may destroy the sibling and with it the place in the
            // list.
            FrameId prev = FrameGetRelation(parent, FRAME_RELATION_CHILD_PREV, s);
            bool starts = FrameTestStyles(s, CTL_BTN_STYLE_GROUP) != 0;
            UncheckRadio(s);
            if (!FrameIsValid(id) || !FrameIsValid(parent))
                return false;
            if (starts)
                break;
            s = prev && FrameIsValid(prev) ? prev : 0;
        }
    }
    for (FrameId s = FrameGetRelation(parent, FRAME_RELATION_CHILD_NEXT, id); s;) {
        if (!FrameHasClass(s, CtlBtnProc) || FrameTestStyles(s, CTL_BTN_STYLE_GROUP))
            break;
        FrameId next = FrameGetRelation(parent, FRAME_RELATION_CHILD_NEXT, s);
        UncheckRadio(s);
        if (!FrameIsValid(id) || !FrameIsValid(parent))
            return false;
        s = next && FrameIsValid(next) ? next : 0;
    }
    return true;
}

void DoClick(FrameId id, const FrameMsgHdr* hdr) {
    if (!FrameIsEnabled(id))
        return;
    BtnInstance* b = Lookup(id, hdr);
    if (!b)
        return;
    const uint32_t style = hdr->styles;
    if (style & CTL_BTN_STYLE_CHECKBOX) {
        // The state changes before the notification, so a parent that asks from its handler gets
        // the new value.
        b->state ^= STATE_CHECKED;
        bool checked = b->state & STATE_CHECKED;
        Redraw(id);
        if (!Notify(id, checked ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED))
            return;
    } else if (style & CTL_BTN_STYLE_RADIO) {
        // A radio button already checked stays checked and sends no second CHECKED, but the group
        // is still swept and CLICKED still follows.
        if (!(b->state & STATE_CHECKED)) {
            b->state |= STATE_CHECKED;
            Redraw(id);
            if (!Notify(id, CTL_BTN_NOTIFY_CHECKED))
                return;
        }
        if (!UncheckGroup(id, style))
            return;
    }
    Notify(id, CTL_BTN_NOTIFY_CLICKED);
}

void SetPushed(FrameId id, BtnInstance* b, bool pushed) {
    if (((b->state & STATE_PUSHED) != 0) == pushed)
        return;
    b->state ^= STATE_PUSHED;
    Redraw(id);
}

CtlBtnMetrics Metrics(FrameId id) {
    // Zeros stand if nobody fills the record; the button's own handler for this message writes
    // nothing.
    CtlBtnMetrics m = {0, 0, 0};
    FrameSendMsg(id, CTL_BTN_MSG_CHECK_METRICS, nullptr, &m);
    return m;
}

void DrawBackground(FrameId id, const FrameElementParam* e) {
    uint32_t checked = 0, pushed = 0;
    FrameSendMsg(id, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    if (!checked && FrameIsValid(id))
        FrameSendMsg(id, CTL_BTN_MSG_IS_PUSHED, nullptr, &pushed);
    if (!FrameIsValid(id))
        return;
    uint32_t color = (checked || pushed) ? 0xFF8080FF : FrameIsMouseOver(id) ? 0xFF808080 : 0xFF404040;
    HGrMaterial material = GrBuildColorMaterialDefault(color);
    if (!material)
        return;
    FrameRectF r = {e->rect.x0 + 1, e->rect.y0 + 1, e->rect.x1 - 1, e->rect.y1 - 1};
    // A side shorter than 2 would turn inside out after the inset: 10 to 11 becomes 11 to 10, so
    // both edges move to the middle, 10.5.
    if (r.x1 < r.x0)
        r.x0 = r.x1 = (e->rect.x0 + e->rect.x1) / 2;
    if (r.y1 < r.y0)
        r.y0 = r.y1 = (e->rect.y0 + e->rect.y1) / 2;
    FrameAddTexture(id, r, material, Vec2{1, 1}, Vec2{0, 0}, e->layer, e->model);
    HandleClose(material);
}

void Paint(FrameId id, const FrameMsgHdr* hdr, const FramePaintParam* p) {
    const uint32_t style = hdr->styles;
    CtlBtnMetrics m = Metrics(id);
    BtnInstance* b = Lookup(id, hdr);
    if (!b)
        return;
    const bool check = HasCheckImage(style);
    const float w = p->width, h = p->height;
    FrameRectF image = {0, 0, 0, 0};
    // An image list takes the place of the check image. Either is centered vertically: height 40
    // and an image 16 high give 12 to 28. With neither, the label starts at 0.
    if (b->list) {
        Vec2 d = FrameImageListGetImageDims(b->list);
        image = FrameRectF{0, h / 2 - d.y / 2, d.x, h / 2 + d.y / 2};
    } else if (check) {
        image = FrameRectF{0, h / 2 - m.height / 2, m.width, h / 2 + m.height / 2};
    }
    if (p->layerFlags & LAYER_IMAGE) {
        if (b->list)
            FrameAddImage(id, image, b->list, b->imageIndex, 4, nullptr);
        else if (check)
            FrameDrawElement(id, 1, 0, image, 4, nullptr);
        b = Lookup(id, hdr);
        if (!b)
            return;
    }
    if ((p->layerFlags & LAYER_LABEL) && b->label.HasDisplay()) {
        // Clamped to the button's width so that a wide image leaves an empty label area, not a
        // reversed one: image edge 20, gap 4 and width 10 give 10 to 10.
        float x0 = image.x1 + (check ? m.gap : 0);
        CtlBtnLabel label = {b->label.Display(), FRAME_TEXT_TO_END, FrameRectF{x0 < w ? x0 : w, 0, w, h},
                             check ? 4u : 5u, 2u, (b->state & STATE_FLASH) ? 1u : 0u, nullptr, nullptr};
        FrameSendMsg(id, CTL_BTN_MSG_DRAW_LABEL, &label, nullptr);
    }
}

void DrawLabel(FrameId id, const CtlBtnLabel* label) {
    if (!label || !label->text || (label->flags & 1))
        return;
    uint32_t color = !FrameIsEnabled(id) ? 0xFF808080 : FrameIsMouseOver(id) ? 0xFFFFFFFF : 0xFFDCDCDC;
    FrameAddText(id, label->text, label->count, label->rect, label->alignment, FRAME_TEXT_STYLE_DEFAULT,
                 label->format, color, label->params, label->models, FRAME_LAYER_TEXT);
}

void Measure(FrameId id, const FrameMsgHdr* hdr, const FrameMsgMeasure* msg) {
    if (!msg || !msg->result)
        return;
    const uint32_t style = hdr->styles;
    CtlBtnMetrics m = Metrics(id);
    BtnInstance* b = Lookup(id, hdr);
    if (!b)
        return;
    const bool check = HasCheckImage(style);
    const float start = check ? m.width + m.gap : 0;
    Vec2 size;
    if (b->label.HasDisplay()) {
        // The right edge is kept from falling left of the start: width 10 with a start of 20 gives
        // 20 to 20.
        FrameRectF rect = {start, 0, msg->width > start ? msg->width : start, msg->height};
        size = FrameMeasureText(id, b->label.Display(), FRAME_TEXT_TO_END, rect, check ? 0 : FRAME_TEXT_SINGLE_LINE,
                                FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    } else if (b->list) {
        size = FrameImageListGetImageDims(b->list);
    } else {
        float line = FrameGetLineHeight(id);
        size = Vec2{line, line};
    }
    // The minimum width is a multiple of the content height, picked by the style's width field:
    // height 20 with index 2 gives 20 * 4.5 = 90. The mask must keep the index within 0 to 3.
    static const float factors[4] = {1, 3, 4.5f, 6};
    float minWidth = size.y * factors[(style & CTL_BTN_STYLE_WIDTH_MASK) >> 20];
    if (size.x < minWidth)
        size.x = minWidth;
    // Added after the minimum, so the check image widens the button beyond it: 90 with an image 16
    // wide and a gap of 4 becomes 110.
    if (check) {
        size.x += m.width + m.gap;
        if (size.y < m.height)
            size.y = m.height;
    }
    *msg->result = size;
}

void SetFlash(FrameId id, BtnInstance* b, const float* seconds) {
    // A period that is not a positive finite number stops the flash.
    float period = seconds && isfinite(*seconds) && *seconds > 0 ? *seconds : 0;
    // Only a change between flashing and not flashing touches the timer. A new period given while
    // flashing is stored below and used when the next tick sets the timer again.
    bool was = b->flash != 0, now = period != 0;
    if (was != now) {
        if (now) {
            // The bit is clear whenever no flash runs, so this hides the label at once.
            b->state ^= STATE_FLASH;
            FrameSetTimer(id, FLASH_TIMER, period);
        } else {
            // Without this a flash stopped in its hidden phase would leave the label invisible.
            b->state &= ~STATE_FLASH;
            FrameKillTimer(id, FLASH_TIMER);
        }
    }
    b->flash = period;
    FrameClearContentLayers(id, LAYER_LABEL);
}

void RegisterStyleKeys(FrameId id, uint32_t style) {
    if (style & CTL_BTN_STYLE_ESCAPE)
        FrameRegisterKey(id, CTL_KEY_ESCAPE, FRAME_KEY_PRIORITY);
    if (style & CTL_BTN_STYLE_DEFAULT) {
        FrameRegisterKey(id, CTL_KEY_ENTER, FRAME_KEY_PRIORITY);
        FrameRegisterKey(id, CTL_KEY_PAD_ENTER, FRAME_KEY_PRIORITY);
        FrameRegisterKey(id, CTL_KEY_SPACE, 0);
    }
    if (style & CTL_BTN_STYLE_ENTER) {
        FrameRegisterKey(id, CTL_KEY_ENTER, 0);
        FrameRegisterKey(id, CTL_KEY_PAD_ENTER, 0);
        FrameRegisterKey(id, CTL_KEY_SPACE, 0);
    }
}

void BtnInstance::OnCreate(uintptr_t createParam) {
    FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
    RegisterStyleKeys(frameId, FrameTestStyles(frameId, ~0u));
    // No hotkey yet: it is registered when the decoded text arrives.
    if (const wchar_t* coded = (const wchar_t*)createParam)
        label.SetCoded(frameId, coded, 0);
}

void BtnInstance::OnDestroy() {
    label.Cancel(frameId);
    if (list)
        HandleClose(list);
}

// Starts out handled: a case that returns ends the message here, while one that breaks clears the
// flag and lets the classes below see it too. The flag is the caller's, so it can still be written
// at the end when a click has destroyed the button; the instance must not be touched then.
int32_t BtnInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    const FrameId id = frameId;
    BtnInstance* b = this;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT:
        if (payload && ((const FrameElementParam*)payload)->kind == FRAME_ELEMENT_BACKGROUND) {
            DrawBackground(id, (const FrameElementParam*)payload);
            return 0;
        }
        break;
    case FRAME_MSG_PAINT:
        if (payload)
            Paint(id, hdr, (const FramePaintParam*)payload);
        break;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_SHOW:
        // The colors drawn depend on the enabled and mouse-over state, but the size does not, so
        // the layout stays.
        FrameClearContent(id);
        break;
    case CTL_BTN_FRAME_MSG_REQUEST:
        if (payload && ((const uint32_t*)payload)[1] == 1) {
            DoClick(id, hdr);
            // The click may have destroyed the button, and then the reply stays unwritten.
            if (reply && FrameIsValid(id))
                *(int32_t*)reply = 1;
            return 1;
        }
        break;
    case FRAME_MSG_GET_INSETS:
        if (reply)
            *(FrameInsets*)reply = FrameInsets{4, 4, 4, 4};
        return 0;
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey* key = (const FrameMsgKey*)payload;
        // First presses only: a held key does not click again.
        if (key && key->word1 == 0 && ClicksOn(key->key, hdr->styles, b))
            DoClick(id, hdr);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        if (!mouse || mouse->button != 0)
            break;
        if (FrameIsEnabled(id))
            SetPushed(id, b, true);
        // With this style the press is the click, and the mouse-up case skips its own, so one
        // press clicks once.
        if (hdr->styles & CTL_BTN_STYLE_CLICK_ON_PRESS)
            DoClick(id, hdr);
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        if (!mouse || !(mouse->buttonState & 1))
            break;
        bool inside = mouse->underMouse != 0;
        // Dragging out always lets the button up; dragging back in pushes it again only while
        // enabled.
        if (!inside || FrameIsEnabled(id))
            SetPushed(id, b, inside);
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        if (!mouse || mouse->button != 0 || !(b->state & STATE_PUSHED))
            break;
        SetPushed(id, b, false);
        if (mouse->underMouse && !(hdr->styles & CTL_BTN_STYLE_CLICK_ON_PRESS))
            DoClick(id, hdr);
        break;
    }
    case FRAME_MSG_MEASURE:
        Measure(id, hdr, (const FrameMsgMeasure*)payload);
        return 0;
    case FRAME_MSG_TEXT_STYLE:
        FrameClearContentLayers(id, LAYER_IMAGE | LAYER_LABEL);
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT_DECODED:
        if (b->label.Decoded((const FrameMsgTextDecoded*)payload)) {
            FrameClearContentLayers(id, LAYER_LABEL);
            FrameInvalidateSize(id);
            // The instance is fetched again after the frame calls above. Only now is there text in
            // which to look for the hotkey mark.
            if ((b = Lookup(id, hdr)) != nullptr)
                RegisterHotkey(id, b);
        }
        break;
    case FRAME_MSG_TIMER:
        // Ignores a tick left over after the flash was stopped. Each tick sets the timer again, so
        // with 0.5 the label is hidden for half a second and then shown for half a second.
        if (payload && ((const FrameMsgTimer*)payload)->code == FLASH_TIMER && b->flash > 0) {
            b->state ^= STATE_FLASH;
            FrameSetTimer(id, FLASH_TIMER, b->flash);
            FrameClearContentLayers(id, LAYER_LABEL);
        }
        break;
    case FRAME_MSG_FONT_SET:
        if (b->label.buffer.Count() && b->label.decodedStart != 0) {
            if (b->label.HasDisplay())
                UnregisterHotkey(id, b);
            b->label.Redecode(id, 0);
        }
        break;
    case CTL_BTN_MSG_CLICK:
        if (!(b->state & STATE_PUSHED))
            DoClick(id, hdr);
        return 0;
    case CTL_BTN_MSG_SET_CHECKED: {
        bool checked = (uintptr_t)payload != 0;
        if (checked != ((b->state & STATE_CHECKED) != 0)) {
            // Unlike a click, this neither notifies the parent nor touches the group.
            b->state ^= STATE_CHECKED;
            Redraw(id);
        }
        return 0;
    }
    case CTL_BTN_MSG_IS_CHECKED:
        return CtlReplyU32(reply, (b->state & STATE_CHECKED) ? 1 : 0, "checked");
    case CTL_BTN_MSG_IS_PUSHED:
        return CtlReplyU32(reply, (b->state & STATE_PUSHED) ? 1 : 0, "pushed");
    case CTL_BTN_MSG_SET_IMAGE_INDEX:
        b->imageIndex = (uint32_t)(uintptr_t)payload;
        FrameClearContentLayers(id, LAYER_IMAGE);
        return 0;
    case CTL_BTN_MSG_SET_IMAGE_LIST: {
        HFrameImageList list = (HFrameImageList)const_cast<void*>(payload);
        HFrameImageList old = b->list;
        // Duplicated before the old handle is closed, so setting the list the button already holds
        // does not close it in between.
        b->list = list ? (HFrameImageList)HandleDuplicate(list) : nullptr;
        if (old)
            HandleClose(old);
        FrameClearContentLayers(id, LAYER_IMAGE);
        FrameInvalidateSize(id);
        return 0;
    }
    case CTL_BTN_MSG_SET_CODED_TEXT:
        if (ALWAYS_TEXT(payload, "codedText")) {
            // The old key goes at once; the new one waits for the decoded text.
            UnregisterHotkey(id, b);
            b->label.SetCoded(id, (const wchar_t*)payload, 0);
        }
        return 0;
    case CTL_BTN_MSG_SET_FLASH:
        SetFlash(id, b, (const float*)payload);
        return 0;
    case CTL_BTN_MSG_SET_TEXT:
        if (ALWAYS_TEXT(payload, "text")) {
            UnregisterHotkey(id, b);
            b->label.SetPlain(id, (const wchar_t*)payload);
            FrameClearContentLayers(id, LAYER_LABEL);
            FrameInvalidateSize(id);
            RegisterHotkey(id, b);
        }
        return 0;
    case CTL_BTN_MSG_DRAW_LABEL:
        DrawLabel(id, (const CtlBtnLabel*)payload);
        return 0;
    case CTL_BTN_MSG_CHECK_METRICS:
        return 0;
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<BtnInstance, CtlDefProc>(hdr, payload, reply);
}

void CtlBtnClick(FrameId frameId) { CtlSendMsg70Void(frameId); }
void CtlBtnSetChecked(FrameId frameId, bool checked) { CtlSendMsg71(frameId, checked ? 1 : 0); }
uint32_t CtlBtnIsChecked(FrameId frameId) { return CtlQueryMsg72(frameId); }
uint32_t CtlBtnIsPushed(FrameId frameId) { return CtlQueryMsg73(frameId); }
void CtlBtnSetImageIndex(FrameId frameId, uint32_t index) { CtlSendMsg74(frameId, index); }

void CtlBtnSetImageList(FrameId frameId, HFrameImageList list) {
    // Null takes the list away; otherwise the caller keeps its own handle, since the button
    // duplicates it.
    CtlSendPtr(frameId, CTL_BTN_MSG_SET_IMAGE_LIST, list);
}
void CtlBtnSetCodedText(FrameId frameId, const wchar_t* codedText) {
    CtlSendText(frameId, CTL_BTN_MSG_SET_CODED_TEXT, codedText, "codedText");
}
void CtlBtnSetFlash(FrameId frameId, const float* seconds) { CtlSendPtr(frameId, CTL_BTN_MSG_SET_FLASH, seconds); }
void CtlBtnSetText(FrameId frameId, const wchar_t* text) { CtlSendText(frameId, CTL_BTN_MSG_SET_TEXT, text, "text"); }
