/*
 * Builds the frames behind tool tips and attaches them to other frames. UiTipSetText and
 * UiTipSetFactory register a procedure and its create parameter with FrameSetTip; the procedure
 * binds a tip class, whose OnCreate makes the text child and fills it. A factory tip also keeps a
 * content object, passes it the ticks, timers, control and UI messages it receives, and sets the
 * text again when the content asks for that.
 */
#include "vx/ui/uitip.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlmarkupctl.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uictlbase.h"

namespace {

// The text fills the tip and lets the mouse through to what is under it.
constexpr uint32_t TEXT_STYLE = FRAME_STYLE_PARENT_MEASURE | FRAME_STYLE_FILL;
static_assert(TEXT_STYLE == 640, "the tip text's style");

// What both tips share: child 0 and the measure.
class TipBase : public UiCtlBase {
public:
    // The tip is measured with nothing offered (0) when it opens: the limit
    // then stands alone.
    void OnMeasure(const FrameMsgMeasure* m) override {
        const FrameId text = FrameGetChild(frameId, UI_TIP_CHILD_TEXT);
        if (m && m->result && text) {
            // With a limit of 400, an offered width of 0 gives 400, 250 gives 250 and 900 gives
            // 400. The offered height goes to the text unchanged.
            const float limit = UiTipWidthLimit(Styles());
            const float width = m->width > 0 && m->width < limit ? m->width : limit;
            *m->result = FrameMeasure(text, Vec2{width, m->height});
        }
        Answer(0);
    }

protected:
    // Returns 0 when the child could not be made or is no longer valid after its creation, so
    // callers need just one test.
    FrameId CreateText() {
        const FrameId text = FrameCreate(frameId, TEXT_STYLE, UI_TIP_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        if (text && FrameIsValid(text))
            FrameSetMouseFlags(text, 0, ~0u);
        return text && FrameIsValid(text) ? text : 0;
    }
    // Without the text child this does nothing, so Follow may call it even after CreateText has
    // failed.
    void SetText(const wchar_t* coded) {
        if (const FrameId text = FrameGetChild(frameId, UI_TIP_CHILD_TEXT))
            CtlTextMlSetCodedText(text, coded);
    }
};

class TextTip : public TipBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const wchar_t* coded = create ? (const wchar_t*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(coded, "msg.createParam"))
            return;
        if (CreateText())
            SetText(coded);
    }
};

class FactoryTip : public TipBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiTipFactory* record = create ? (const UiTipFactory*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(record, "msg.createParam") || !ALWAYS_TEXT(record->create, "createParam.factory"))
            return;
        // The content is stored before the text child is made: if that fails, OnDestroy still
        // deletes it. With null content the child is created but stays empty.
        m_content = record->create(record);
        if (!CreateText() || !m_content)
            return;
        SetText(m_content->Text());
        TArray<uint32_t> ids;
        // Asked once, at creation; ids the content would name later are not picked up.
        m_content->Subscriptions(&ids);
        for (uint32_t id : ids)
            FrameMsgSubscribe(frameId, id);
    }
    void OnDestroy() override {
        delete m_content;
        // Cleared so that Follow ignores a message arriving after the content is gone.
        m_content = nullptr;
    }
    void OnTick(const FrameMsgFrameTick* tick) override { Follow(FRAME_MSG_FRAME_TICK, tick); }
    void OnTiming(const void* payload) override { Follow(FRAME_MSG_TIMING, payload); }
    void OnTimer(const FrameMsgTimer* timer) override { Follow(FRAME_MSG_TIMER, timer); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply, (void)answered;
        Follow(msgId, payload);
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply, (void)answered;
        Follow(msgId, payload);
        return 0;
    }

private:
    // Text is asked for only when OnMessage returns true, so a tick that changes nothing does not
    // set the text again. The frame is tested after OnMessage because the content is handed its id
    // and may act on it.
    void Follow(uint32_t msgId, const void* payload) {
        if (m_content && m_content->OnMessage(frameId, msgId, payload) && FrameIsValid(frameId))
            SetText(m_content->Text());
    }

    UiTipContent* m_content = nullptr;
};

}  // namespace

float UiTipWidthLimit(uint32_t tipStyles) {
    // Narrow is tested first and wins when both bits are set: 0x3000 gives 200, 0x2000 gives 600
    // and neither bit gives 400.
    if (tipStyles & UI_TIP_STYLE_NARROW)
        return UI_TIP_WIDTH_NARROW;
    return (tipStyles & UI_TIP_STYLE_WIDE) ? UI_TIP_WIDTH_WIDE : UI_TIP_WIDTH;
}

int32_t UiTipTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TextTip, UiCtlTipProc>(hdr, payload, reply);
}

int32_t UiTipProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<FactoryTip, UiCtlTipProc>(hdr, payload, reply);
}

void UiTipSetText(FrameId frameId, uint32_t tipStyles, const wchar_t* codedText) {
    if (!ALWAYS_TEXT(codedText, "codedText"))
        return;
    // A coded text ends with its terminating zero word.
    FrameSetTip(frameId, tipStyles, UiTipTextProc, (uintptr_t)codedText,
                (StrLen(codedText) + 1) * (uint32_t)sizeof(wchar_t));
}

// The size covers the record's two fields alone; whatever param points to must still exist when
// the tip opens and create runs.
void UiTipSetFactory(FrameId frameId, uint32_t tipStyles, const UiTipFactory& factory) {
    FrameSetTip(frameId, tipStyles, UiTipProc, (uintptr_t)&factory, (uint32_t)sizeof(factory));
}
