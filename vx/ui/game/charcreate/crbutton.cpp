// The wizard's button kinds and the store rows kept with them.
#include "vx/ui/game/charcreate/crbutton.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/charcreate/crcontext.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

// Small classes over shared control procedures give each wizard button, title or store row its
// look. For the kinds with a base control, OnQueryBase adjusts the style and create parameter
// meant for the base, then OnCreate lets the base answer before setting the text. The logo and the
// top bar have no base control and paint stretched art instead. None of these classes has fields
// of its own, so they work through frameId and the message payloads. The exported procedures at
// the end bind each class to its base.
constexpr uint32_t STYLE_ESCAPE = CTL_BTN_STYLE_ESCAPE | UI_BTN_STYLE_ART;
constexpr uint32_t STYLE_ENTER = CTL_BTN_STYLE_DEFAULT | UI_BTN_STYLE_ART;
constexpr uint32_t STYLE_TITLE = 0x24000;
constexpr TextId   TEXT_BACK = 27, TEXT_NEXT = 28, TEXT_CANCEL = 24, TEXT_CREATE = 447, TEXT_TITLE = 348;
constexpr TextId   TEXT_CHECKOUT_NEXT = 37736, TEXT_LOGO = 33141, TEXT_WARNING = 40542;
constexpr uint32_t LOGO_ART = 134737, TOP_BAR_ART = 200563;
constexpr Coord2u  LOGO_ART_DIMS = {512, 128}, TOP_BAR_ART_DIMS = {256, 8};
constexpr uint32_t LOGO_TEXT_STYLE = 0x4300;
constexpr int32_t  LOGO_TEXT_FONT = 7;

// The kinds' own create parameter (the creation context in the wizard's
// table) is never the base's: the base would read it as its text.
void KeepParam(const FrameMsgQueryBase* q) {
    // The query's out pointers may be null, so this one and the style pointer are each tested
    // before they are written.
    if (q->baseCreateParam)
        *q->baseCreateParam = 0;
}

// A labelled button: the style bits at creation, the label once the base
// button exists.
template <TextId LABEL, uint32_t STYLE> class Button : public UiCtlBase {
public:
    // It is static and works on the query alone. The bits are ORed in, so whatever style the
    // creator asked for stays.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        KeepParam(q);
        if (q->style)
            *q->style |= STYLE;
    }
    // The base has to answer first because the label goes to the same frame. The frame is checked
    // afterwards, so one that is no longer valid gets no label.
    void OnCreate(const FrameMsgCreate*) override {
        BaseAnswer();
        if (FrameIsValid(frameId))
            CtlBtnSetCodedText(frameId, TextEncode(LABEL));
    }
};

// Create starts disabled while its context does not allow creation.
class CreateButton : public Button<TEXT_CREATE, STYLE_ENTER> {
public:
    // This hides the Button version rather than overriding it, so it calls that one explicitly to
    // keep the Enter style and the cleared base parameter. The context comes from createParam, a
    // separate field that KeepParam does not clear.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        Button::OnQueryBase(q);
        const CrContext* context = (const CrContext*)q->createParam;
        // A null context leaves the button enabled. The context is read only during this query, so
        // a later change in it does not reach the button through this class.
        if (q->style && context && !CrContextCanCreate(context))
            *q->style |= FRAME_STYLE_DISABLED;
    }
};

class Title : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        KeepParam(q);
        if (q->style)
            *q->style |= STYLE_TITLE;
    }
    void OnCreate(const FrameMsgCreate*) override {
        BaseAnswer();
        if (FrameIsValid(frameId))
            CtlTextSetCodedText(frameId, TextEncode(TEXT_TITLE));
    }
};

// Art stretched over the whole frame.
template <uint32_t ART, const Coord2u& DIMS> void PaintArt(FrameId frameId, const void* payload) {
    // Drawing is limited to paint calls whose layerFlags have bit 0 set; a null payload draws
    // nothing.
    const FramePaintParam* paint = (const FramePaintParam*)payload;
    if (paint && (paint->layerFlags & 1))
        UiArtAdd(frameId, paint->client, ART, DIMS, UI_ART_TEX_OP, 0, 0, nullptr);
}

class Logo : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // The caption is child code 0, the code OnLayout uses to find it again.
        const FrameId text = FrameCreate(frameId, LOGO_TEXT_STYLE, 0, CtlTextProc, 0, nullptr);
        if (!text)
            return;
        CtlTextSetColor(text, 0xFFFFFFFF);
        FrameSetTextStyle(text, LOGO_TEXT_FONT);
        CtlTextSetCodedText(text, TextEncode(TEXT_LOGO));
    }
    void OnPaint(const void* payload) override {
        // The store answers this query with its cart's address: the reply
        // slot is pointer-sized.
        uintptr_t answer = 0;
        if (const FrameId store = FrameGetParent(frameId))
            FrameSendMsg(store, CR_STORE_MSG_LOGO_QUERY, nullptr, &answer);
        // The parent's handler has run in between, so the frame is checked again before anything
        // is drawn on it.
        if (FrameIsValid(frameId))
            PaintArt<LOGO_ART, LOGO_ART_DIMS>(frameId, payload);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        FrameRectF margins = {0, 0, layout->width, layout->height};
        FrameMarginsParams params = {};
        if (const FrameId text = FrameGetChild(frameId, 0))
            FrameMarginsPlace(text, 3, &margins, &params);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, CR_STORE_LOGO_NOTIFY_PRESSED, 0, 0);
    }
};

class TopBar : public UiCtlBase {
public:
    void OnPaint(const void* payload) override { PaintArt<TOP_BAR_ART, TOP_BAR_ART_DIMS>(frameId, payload); }
};

class Warning : public UiCtlBase {
public:
    // No style bits are added, but the parameter must still be cleared because the base here is a
    // text control.
    static void OnQueryBase(const FrameMsgQueryBase* q) { KeepParam(q); }
    void OnCreate(const FrameMsgCreate*) override {
        BaseAnswer();
        if (FrameIsValid(frameId))
            CtlTextSetCodedText(frameId, TextEncode(TEXT_WARNING));
    }
};

}  // namespace

int32_t CrBtnPrevProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Each pair of label and style makes a Button class of its own. Back and Cancel share the
    // Escape style; Next, Create and the store's checkout share the Enter style.
    return UiCtlInstanceProc<Button<TEXT_BACK, STYLE_ESCAPE>, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t CrBtnNextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Button<TEXT_NEXT, STYLE_ENTER>, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t CrBtnCancelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Button<TEXT_CANCEL, STYLE_ESCAPE>, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t CrBtnCreateProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CreateButton, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t CrStateTitleProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Title, UiCtlTitleTextProc>(hdr, payload, reply);
}

int32_t CrStoreCheckoutNextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Button<TEXT_CHECKOUT_NEXT, STYLE_ENTER>, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t CrStoreLogoProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // No base procedure is named here or for the top bar, which is why neither class calls
    // BaseAnswer.
    return UiCtlInstanceProc<Logo>(hdr, payload, reply);
}

int32_t CrStoreTopBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TopBar>(hdr, payload, reply);
}

int32_t CrStoreWarningProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Warning, CtlTextProc>(hdr, payload, reply);
}
