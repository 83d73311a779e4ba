// The text button.
#include "engine/controls/ctltextbtn.h"

#include "base/rtl/str.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

namespace {

// Draws a text that acts as a button and tells its parent about clicks, hovering and finished
// decodes. Keys and the mouse share one pressed flag: a press sets it, a release clears it, and
// the click is notified at one end or the other depending on the notify-on-press style. Paint
// picks the normal or the hover colour when it runs, so hover and colour changes clear the content
// to get a new paint. A parent may destroy the button while answering a notification, so the flag
// is updated before the notification and the frame tested after it.
struct TextBtnInstance : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    bool             pressed = false;
    CtlText          text;
    // Opaque ARGB light blues: (100, 190, 235) normally and the brighter (120, 210, 255) under the
    // pointer.
    uint32_t         color = 0xFF64BEEB;
    uint32_t         hoverColor = 0xFF78D2FF;
    // Used by both Paint and the measure case, so a change needs a new size as well as a new
    // paint.
    uint32_t         textFlags = 0x100;
    TArray<HGrModel> models{64};
    // Put on the models only with the tint style; without it the models array stays empty.
    uint32_t         modelColor = 0;
};

bool IsClickKey(uint32_t key) { return key == CTL_KEY_ENTER || key == CTL_KEY_SPACE || key == CTL_KEY_PAD_ENTER; }

void Repaint(FrameId id) { FrameClearContent(id); }

void Paint(FrameId id, uint32_t style, TextBtnInstance* t, const FramePaintParam* p) {
    const bool tint = style & CTL_TEXTBTN_STYLE_TINT_MODELS;
    // Tested before the release below: a paint of other layers leaves the text's models in the
    // array, where a new model colour can still reach them.
    if (!t->text.HasDisplay() || !(p->layerFlags & (1u << FRAME_LAYER_TEXT)))
        return;
    if (tint)
        CtlModelsRelease(&t->models);
    uint32_t color = FrameIsMouseOver(id) ? t->hoverColor : t->color;
    FrameRectF rect = {0, 0, p->width, p->height};
    FrameAddText(id, t->text.Display(), FRAME_TEXT_TO_END, rect, FRAME_TEXT_VCENTER, FRAME_TEXT_STYLE_DEFAULT,
                 t->textFlags, color, nullptr, tint ? &t->models : nullptr, FRAME_LAYER_TEXT);
    if (tint)
        CtlModelsSetColor(t->models, t->modelColor);
}

// A null payload keeps the current value. The text flags are read through it too, being the same
// 32-bit type.
uint32_t ReadColor(const void* payload, uint32_t fallback) { return payload ? *(const uint32_t*)payload : fallback; }

void TextBtnInstance::OnCreate(uintptr_t createParam) {
    FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
    FrameSetCursor(frameId, 1);
    if (const wchar_t* coded = (const wchar_t*)createParam)
        text.SetCoded(frameId, coded, 0);
}

// Cancels a decode still under way and gives back the models that the last tinted paint left in
// the array.
void TextBtnInstance::OnDestroy() {
    text.Cancel(frameId);
    CtlModelsRelease(&models);
}

// The reply parameter is unused: the getters of this class write their answer through the payload
// pointer, unlike those of the static text.
int32_t TextBtnInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void*, bool* handled) {
    const FrameId id = frameId;
    TextBtnInstance* t = this;
    const uint32_t style = hdr->styles;
    const bool onPress = style & CTL_TEXTBTN_STYLE_NOTIFY_ON_PRESS;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        if (payload)
            Paint(id, style, t, (const FramePaintParam*)payload);
        break;
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_TEXT_STYLE:
        Repaint(id);
        // Focus changes only the look; a text style can change the measured size too.
        if (hdr->msgId == FRAME_MSG_TEXT_STYLE)
            FrameInvalidateSize(id);
        break;
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey* key = (const FrameMsgKey*)payload;
        if (key && key->word1 == 0 && IsClickKey(key->key)) {
            // Set with notify-on-press as well, so that the key-up has a press to end and
            // CTL_TEXTBTN_MSG_CLICK is ignored meanwhile.
            t->pressed = true;
            if (onPress) {
                FrameNotify(id, CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
                if (!FrameIsValid(id))
                    return 0;
            }
        }
        break;
    }
    case FRAME_MSG_KEY_UP: {
        const FrameMsgKey* key = (const FrameMsgKey*)payload;
        // A key-up with no press before it is not a click. Any of the three click keys ends the
        // press, whichever began it.
        if (key && IsClickKey(key->key) && t->pressed) {
            // Cleared before the notification, because the instance may be gone after it.
            t->pressed = false;
            if (!onPress) {
                FrameNotify(id, CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
                if (!FrameIsValid(id))
                    return 0;
            }
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        if (mouse && mouse->button == 0) {
            t->pressed = true;
            if (onPress) {
                // The press passes on its double-click value; a click notified on release passes
                // 0.
                FrameNotify(id, CTL_TEXTBTN_NOTIFY_CLICKED, 0, mouse->doubleClick);
                if (!FrameIsValid(id))
                    return 0;
            }
        }
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        // While the first button is held the flag follows the pointer: dragging off the text
        // disarms the click, dragging back arms it again.
        if (mouse && (mouse->buttonState & 1))
            t->pressed = mouse->underMouse != 0;
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        if (mouse && mouse->button == 0 && t->pressed) {
            t->pressed = false;
            // With notify-on-press the click was already sent at the mouse-down, so the release
            // just ends the press.
            if (mouse->underMouse && !onPress) {
                FrameNotify(id, CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
                if (!FrameIsValid(id))
                    return 0;
            }
        }
        break;
    }
    case FRAME_MSG_MOUSE_OVER:
        Repaint(id);
        // A payload that is not null means the pointer entered, null that it left.
        FrameNotify(id, CTL_TEXTBTN_NOTIFY_HOVER, payload ? 1 : 0, 0);
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        // A button without a shown text, such as one still waiting for its decode, measures 0 by
        // 0.
        if (m && m->result) {
            FrameRectF rect = {0, 0, m->width, m->height};
            *m->result = t->text.HasDisplay()
                             ? FrameMeasureText(id, t->text.Display(), FRAME_TEXT_TO_END, rect, 0,
                                                FRAME_TEXT_STYLE_DEFAULT, t->textFlags, nullptr)
                             : Vec2{0, 0};
        }
        return 0;
    }
    case FRAME_MSG_TEXT_DECODED: {
        const FrameMsgTextDecoded* msg = (const FrameMsgTextDecoded*)payload;
        if (t->text.Decoded(msg)) {
            Repaint(id);
            // The size notification may end the button (its parent's answer).
            FrameInvalidateSize(id);
            if (!FrameIsValid(id))
                return 0;
            FrameNotify(id, CTL_TEXTBTN_NOTIFY_DECODED, msg->key, 0);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    }
    case FRAME_MSG_FONT_SET: {
        const FrameMsgFontSet* msg = (const FrameMsgFontSet*)payload;
        t->text.Redecode(id, msg ? msg->note : 0);
        break;
    }
    case CTL_TEXTBTN_MSG_CLICK:
        // Dropped while a press is held, so that press alone reports the click.
        if (!t->pressed)
            FrameNotify(id, CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
        return 0;
    case CTL_TEXTBTN_MSG_GET_COLOR:
    case CTL_TEXTBTN_MSG_GET_HOVER_COLOR:
        // The payload is the output here, hence the cast: the sender must pass the address of a
        // writable uint32_t.
        if (payload)
            *(uint32_t*)const_cast<void*>(payload) = hdr->msgId == CTL_TEXTBTN_MSG_GET_COLOR ? t->color : t->hoverColor;
        return 0;
    case CTL_TEXTBTN_MSG_GET_TEXT: {
        const CtlTextBtnBuffer* out = (const CtlTextBtnBuffer*)payload;
        // The chars count bounds the copy, and a buffer of 0 chars is left untouched.
        if (out && out->buffer && out->chars)
            StrCopy(out->buffer, t->text.Display(), out->chars);
        return 0;
    }
    case CTL_TEXTBTN_MSG_GET_TEXT_LENGTH:
        if (ALWAYS_TEXT(payload, "textLen"))
            *(uint32_t*)const_cast<void*>(payload) = t->text.DisplayLength();
        return 0;
    case CTL_TEXTBTN_MSG_SET_COLOR:
        t->color = ReadColor(payload, t->color);
        Repaint(id);
        return 0;
    case CTL_TEXTBTN_MSG_SET_TEXT_FLAGS:
        t->textFlags = ReadColor(payload, t->textFlags);
        Repaint(id);
        FrameInvalidateSize(id);
        return 0;
    case CTL_TEXTBTN_MSG_SET_HOVER_COLOR:
        t->hoverColor = ReadColor(payload, t->hoverColor);
        Repaint(id);
        return 0;
    case CTL_TEXTBTN_MSG_SET_MODEL_COLOR:
        t->modelColor = ReadColor(payload, t->modelColor);
        // Recolours the models already drawn, so no repaint is needed; later paints use the stored
        // colour.
        CtlModelsSetColor(t->models, t->modelColor);
        return 0;
    case CTL_TEXTBTN_MSG_SET_CODED_TEXT:
        if (ALWAYS_TEXT(payload, "codedText"))
            t->text.SetCoded(id, (const wchar_t*)payload, 0);
        return 0;
    case CTL_TEXTBTN_MSG_SET_PLAIN_TEXT: {
        const CtlTextBtnPlain* plain = (const CtlTextBtnPlain*)payload;
        // The test covers both the struct and its text, so neither is read through a null pointer.
        if (ALWAYS_TEXT(plain && plain->text, "text"))
            t->text.SetPlain(id, plain->text, plain->maxChars);
        return 0;
    }
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlTextBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<TextBtnInstance, CtlDefProc>(hdr, payload, reply);
}

void CtlTextBtnGetText(FrameId frameId, wchar_t* buffer, uint32_t chars) {
    if (!ALWAYS_TEXT(buffer, "text"))
        return;
    // Ended at once, so a send that nobody answers leaves an empty string in the buffer and not
    // its old content.
    if (chars)
        buffer[0] = 0;
    const CtlTextBtnBuffer out = {buffer, chars};
    CtlSendPtr(frameId, CTL_TEXTBTN_MSG_GET_TEXT, &out);
}

void CtlTextBtnGetTextArray(FrameId frameId, TArray<wchar_t>* text) {
    if (!ALWAYS_TEXT(text, "text"))
        return;
    // Stays 0 if the message gets no answer, which still gives a valid array of one element.
    uint32_t length = 0;
    CtlSendPtr(frameId, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, &length);
    // One more than the length, for the terminator: a length of 3 makes 4 elements, and 0 makes 1.
    text->SetCount(length + 1);
    CtlTextBtnGetText(frameId, text->Ptr(), length + 1);
}

void CtlTextBtnSetCodedText(FrameId frameId, const wchar_t* codedText) {
    CtlSendText(frameId, CTL_TEXTBTN_MSG_SET_CODED_TEXT, codedText, "codedText");
}

void CtlTextBtnSetPlainText(FrameId frameId, const wchar_t* text, uint32_t maxChars) {
    if (!ALWAYS_TEXT(text, "text"))
        return;
    // Lives on the stack for the length of the send, and holds the caller's text pointer, not a
    // copy.
    const CtlTextBtnPlain plain = {text, maxChars};
    CtlSendPtr(frameId, CTL_TEXTBTN_MSG_SET_PLAIN_TEXT, &plain);
}

void CtlTextBtnSetColor(FrameId frameId, uint32_t color) { CtlSendPtr(frameId, CTL_TEXTBTN_MSG_SET_COLOR, &color); }
void CtlTextBtnSetHoverColor(FrameId frameId, uint32_t color) {
    CtlSendPtr(frameId, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &color);
}
void CtlTextBtnSetModelColor(FrameId frameId, uint32_t color) {
    CtlSendPtr(frameId, CTL_TEXTBTN_MSG_SET_MODEL_COLOR, &color);
}
// Sent by address like the colours, while the static text takes its format flags as the payload
// value.
void CtlTextBtnSetTextFlags(FrameId frameId, uint32_t textFlags) {
    CtlSendPtr(frameId, CTL_TEXTBTN_MSG_SET_TEXT_FLAGS, &textFlags);
}
