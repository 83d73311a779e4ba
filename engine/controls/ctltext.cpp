// The static text control.
#include "engine/controls/ctltext.h"

#include "engine/controls/ctlint.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

namespace {

// Draws a block of text in a frame and keeps its colour, format and optional model handles.
// Messages come in through CtlTextProc to OnMessage, and the free functions at the end wrap the
// sending of them. A coded string is shown once FRAME_MSG_TEXT_DECODED brings its display form, a
// plain one at once. Changes of colour, format or plain text do not draw: they clear the text
// layer, and the size where layout depends on the value, and a later Paint adds the text again.
struct TextInstance : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    CtlText          text;
    // 0 has alpha 0, which leaves the colour to the text style.
    uint32_t         color = 0;
    uint32_t         format = 0;
    bool             keepModels = false;
    TArray<HGrModel> models{64};
    uint32_t         modelColor = 0xFFFFFFFF;
};

// Turns style bits into the alignment bits of the frame's text calls. Paint and Measure both use
// it, so a text is measured with the alignment it is drawn with. Centre plus vertical centre,
// 0x4000 | 0x20000, gives 0x1 | 0x4 = 0x5. Bottom is the lower style bit but the higher alignment
// bit, so a shift cannot replace the tests.
uint32_t Alignment(uint32_t style) {
    uint32_t a = 0;
    if (style & CTL_TEXT_STYLE_CENTER)
        a |= 0x1;
    if (style & CTL_TEXT_STYLE_RIGHT)
        a |= 0x2;
    if (style & CTL_TEXT_STYLE_BOTTOM)
        a |= 0x8;
    if (style & CTL_TEXT_STYLE_VCENTER)
        a |= 0x4;
    if (style & CTL_TEXT_STYLE_CHAR_BREAK)
        a |= 0x10;
    return a;
}

void Paint(FrameId id, uint32_t style, TextInstance* t, const FramePaintParam* paint) {
    if (t->keepModels)
        CtlModelsRelease(&t->models);
    if (!t->text.HasDisplay() || !(paint->layerFlags & (1u << FRAME_LAYER_TEXT)))
        return;
    FrameRectF rect = {0, 0, paint->width, paint->height};
    FrameAddText(id, t->text.Display(), FRAME_TEXT_TO_END, rect, Alignment(style), FRAME_TEXT_STYLE_DEFAULT,
                 t->format, t->color, nullptr, t->keepModels ? &t->models : nullptr, FRAME_LAYER_TEXT);
    // The models just added are new, so the kept colour has to be put on them again.
    if (t->keepModels)
        CtlModelsSetColor(t->models, t->modelColor);
}

void Measure(FrameId id, uint32_t style, TextInstance* t, const FrameMsgMeasure* m) {
    if (!m || !m->result)
        return;
    // No text has no width, but with the character-break style it still measures one line high.
    if (!t->text.HasDisplay()) {
        *m->result = Vec2{0, (style & CTL_TEXT_STYLE_CHAR_BREAK) ? FrameGetLineHeight(id) : 0};
        return;
    }
    FrameRectF rect = {0, 0, m->width, m->height};
    *m->result = FrameMeasureText(id, t->text.Display(), FRAME_TEXT_TO_END, rect, Alignment(style),
                                  FRAME_TEXT_STYLE_DEFAULT, t->format, nullptr);
}

void TextInstance::OnCreate(uintptr_t createParam) {
    keepModels = FrameTestStyles(frameId, CTL_TEXT_STYLE_MODEL) != 0;
    FrameSetMouseFlags(frameId, 0, ~0u);
    FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
    if (const wchar_t* coded = (const wchar_t*)createParam)
        text.SetCoded(frameId, coded, 0);
}

void TextInstance::OnDestroy() {
    text.Cancel(frameId);
    CtlModelsRelease(&models);
}

// A case that breaks ends with handled false; a case that returns leaves it true. A notification
// may end the frame and this instance with it, which is why the id is a local copy and is tested
// before going on.
int32_t TextInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    const FrameId id = frameId;
    TextInstance* t = this;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        if (payload)
            Paint(id, hdr->styles, t, (const FramePaintParam*)payload);
        break;
    case FRAME_MSG_MEASURE:
        Measure(id, hdr->styles, t, (const FrameMsgMeasure*)payload);
        return 0;
    case FRAME_MSG_TEXT_STYLE:
        FrameClearContent(id);
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT_DECODED: {
        const FrameMsgTextDecoded* msg = (const FrameMsgTextDecoded*)payload;
        if (!t->text.Decoded(msg))
            break;
        FrameClearContentLayers(id, 1u << FRAME_LAYER_TEXT);
        FrameInvalidateSize(id);
        FrameNotify(id, CTL_TEXT_NOTIFY_DECODED, msg->key, 0);
        if (!FrameIsValid(id))
            return 0;
        break;
    }
    case FRAME_MSG_FONT_SET: {
        const FrameMsgFontSet* msg = (const FrameMsgFontSet*)payload;
        t->text.Redecode(id, msg ? msg->note : 0);
        if (!FrameIsValid(id))
            return 0;
        break;
    }
    case CTL_TEXT_MSG_GET_CODED_TEXT:
        return CtlReplyText(reply, t->text.Stored(), "codedText");
    case CTL_TEXT_MSG_GET_COLOR:
        return CtlReplyU32(reply, t->color, "color");
    case CTL_TEXT_MSG_GET_DECODED_TEXT:
        return CtlReplyText(reply, t->text.Display(), "decodedText");
    case CTL_TEXT_MSG_SET_MODEL_COLOR: {
        ASSERT_TEXT(FrameTestStyles(id, CTL_TEXT_STYLE_MODEL), "FrameTestStyles(hdr.frameId, CTL_TEXT_STYLE_MODEL)");
        if (!payload || !t->keepModels)
            return 0;
        uint32_t color = *(const uint32_t*)payload;
        // The colour goes straight onto the kept models, with no layer cleared and no new layout.
        if (color != t->modelColor) {
            t->modelColor = color;
            CtlModelsSetColor(t->models, color);
        }
        return 0;
    }
    case CTL_TEXT_MSG_SET_COLOR: {
        if (!payload)
            return 0;
        uint32_t color = *(const uint32_t*)payload;
        if (color != t->color) {
            t->color = color;
            // Measure does not use the colour, so the size stays valid.
            FrameClearContentLayers(id, 1u << FRAME_LAYER_TEXT);
        }
        return 0;
    }
    case CTL_TEXT_MSG_SET_FORMAT: {
        // The flags are the payload value itself, not an address, so null is the valid value 0.
        uint32_t format = (uint32_t)(uintptr_t)payload;
        if (format != t->format) {
            t->format = format;
            FrameClearContentLayers(id, 1u << FRAME_LAYER_TEXT);
            FrameInvalidateSize(id);
        }
        return 0;
    }
    case CTL_TEXT_MSG_SET_CODED_TEXT:
        // No redraw is asked for here: the decoded message does that when there is a text to show.
        if (ALWAYS_TEXT(payload, "codedText"))
            t->text.SetCoded(id, (const wchar_t*)payload, 0);
        return 0;
    case CTL_TEXT_MSG_SET_TEXT:
        if (ALWAYS_TEXT(payload, "text")) {
            t->text.SetPlain(id, (const wchar_t*)payload);
            FrameClearContentLayers(id, 1u << FRAME_LAYER_TEXT);
            FrameInvalidateSize(id);
        }
        return 0;
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<TextInstance, CtlDefProc>(hdr, payload, reply);
}

void CtlTextGetCodedText(FrameId frameId, TArray<wchar_t>* codedText) {
    if (ALWAYS(codedText))
        CtlGetMsg70(frameId, codedText);
}

uint32_t CtlTextGetColor(FrameId frameId) { return CtlQueryMsg71(frameId); }

void CtlTextGetDecodedText(FrameId frameId, TArray<wchar_t>* decodedText) {
    if (!ALWAYS(decodedText))
        return;
    // Emptied first, so a null frame id leaves an empty array and not the caller's old text.
    decodedText->Clear();
    if (ALWAYS(frameId))
        FrameSendMsg(frameId, CTL_TEXT_MSG_GET_DECODED_TEXT, nullptr, decodedText);
}

// The payload is the address of this parameter, so a handler has to copy the colour during the
// send, as OnMessage does.
void CtlTextSetModelColor(FrameId frameId, uint32_t color) {
    CtlSendPtr(frameId, CTL_TEXT_MSG_SET_MODEL_COLOR, &color);
}
void CtlTextSetColor(FrameId frameId, uint32_t color) { CtlSendPtr(frameId, CTL_TEXT_MSG_SET_COLOR, &color); }
void CtlTextSetFormat(FrameId frameId, uint32_t flags) { CtlSendMsg75(frameId, flags); }
void CtlTextSetCodedText(FrameId frameId, const wchar_t* codedText) {
    CtlSendText(frameId, CTL_TEXT_MSG_SET_CODED_TEXT, codedText, "codedText");
}
void CtlTextSetText(FrameId frameId, const wchar_t* text) { CtlSendText(frameId, CTL_TEXT_MSG_SET_TEXT, text, "text"); }
