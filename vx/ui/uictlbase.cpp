#include "vx/ui/uictlbase.h"

#include "vx/ui/uimsg.h"

UiCtlBase* UiCtlInstanceGet(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr && hdr->param, "hdr.param");
    if (!hdr || !hdr->param)
        return nullptr;
    CtlInstance* ptr = static_cast<CtlInstance*>(*hdr->param);
    ASSERT_TEXT(ptr, "ptr");
    return static_cast<UiCtlBase*>(ptr);
}

void UiCtlImpl::CreateStore(const FrameMsgHdr* hdr, UiCtlBase* instance) {
    CtlInstanceImpl::CreateStore(hdr, instance);
    ASSERT_TEXT(UiCtlInstanceGet(hdr) == instance, "ptr");
}

void UiCtlImpl::Destroyed(const FrameMsgHdr* hdr, UiCtlBase* instance) {
    // A slot already emptied is cleared again and frees nothing.
    if (hdr->param && *hdr->param == static_cast<CtlInstance*>(instance))
        *hdr->param = nullptr;
    instance->m_destroyed = true;
}

int32_t UiCtlBase::BaseAnswer() {
    Msg* msg = m_msg;
    if (!ALWAYS_TEXT(msg, "m_msg"))
        return 0;
    if (!msg->answered) {
        msg->answered = true;
        msg->result = FrameDefProc(msg->hdr, msg->payload, msg->reply);
    }
    return msg->result;
}

void UiCtlBase::Answer(int32_t result) {
    if (!ALWAYS_TEXT(m_msg, "m_msg"))
        return;
    m_msg->answered = true;
    m_msg->result = result;
}

void UiCtlBase::AnswerInsets(void* reply, const FrameInsets& insets) {
    if (reply)
        *(FrameInsets*)reply = insets;
    Answer(0);
}

uint32_t UiCtlBase::Styles() const { return ALWAYS_TEXT(m_msg, "m_msg") ? m_msg->hdr->styles : 0; }

uint32_t UiCtlBase::ClassFlags() const { return ALWAYS_TEXT(m_msg, "m_msg") ? m_msg->hdr->classFlags : 0; }

int32_t UiCtlBase::Dispatch(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // After a handler the object may be destroyed, but it is not freed
    // before the template's Leave: the message record is still ours.
    const uint32_t msgId = hdr->msgId;
    Msg msg = {hdr, payload, reply, m_msg, 0, false};
    m_msg = &msg;
    switch (msgId) {
    case FRAME_MSG_DRAW_ELEMENT: OnDrawSkin(payload); break;
    case FRAME_MSG_ACTIVATE: OnActivate((uintptr_t)payload); break;
    case FRAME_MSG_CHAR: OnKeyInput((const FrameMsgChar*)payload); break;
    case FRAME_MSG_QUERY_CLOSE: OnQueryClose((uint32_t*)reply); break;
    case FRAME_MSG_PAINT: OnPaint(payload); break;
    case FRAME_MSG_CREATE: OnCreate((const FrameMsgCreate*)payload); break;
    case FRAME_MSG_DESTROY: OnDestroy(); break;
    case FRAME_MSG_ENABLE: OnEnable((uintptr_t)payload); break;
    case FRAME_MSG_GET_INSETS: OnGetInsets(reply); break;
    case FRAME_MSG_HIT_TEST: OnHitTest((const FrameMsgHitTest*)payload); break;
    case FRAME_MSG_IME_CHANGED: OnImeChanged(payload); break;
    case FRAME_MSG_KEY_DOWN: OnKeyDown((const FrameMsgKey*)payload); break;
    case FRAME_MSG_FOCUS: OnFocus((uintptr_t)payload); break;
    case FRAME_MSG_KEY_UP: OnKeyUp((const FrameMsgKey*)payload); break;
    case FRAME_MSG_OPACITY: OnOpacity((const float*)payload); break;
    case FRAME_MSG_MOUSE_DOWN: OnButtonDown((const FrameMsgMouse*)payload); break;
    case FRAME_MSG_MOUSE_OVER: OnHover(payload); break;
    case FRAME_MSG_NC_STATE: OnNcState((const FrameMsgNcState*)payload); break;
    case FRAME_MSG_MOUSE_MOVE: OnMouseMove((const FrameMsgMouse*)payload); break;
    case FRAME_MSG_MOUSE_UP: OnButtonUp((const FrameMsgMouse*)payload); break;
    case FRAME_MSG_NOTIFY: OnNotify((const FrameMsgNotify*)payload); break;
    case FRAME_MSG_NOTIFY_SELF: OnNotifySelf((const FrameMsgNotify*)payload, (uint32_t*)reply); break;
    case FRAME_MSG_RESIZED: OnMoved((const FrameMsgResized*)payload); break;
    case FRAME_MSG_CACHE_DRAW: OnCacheDraw((const FrameMsgCacheDraw*)payload); break;
    case FRAME_MSG_SHOW: OnShow((uintptr_t)payload); break;
    case FRAME_MSG_LAYOUT: OnLayout((const FrameMsgLayout*)payload); break;
    case FRAME_MSG_MEASURE: OnMeasure((const FrameMsgMeasure*)payload); break;
    case FRAME_MSG_TEXT_DECODED: OnDecodedText((const FrameMsgTextDecoded*)payload); break;
    case FRAME_MSG_TIMER: OnTimer((const FrameMsgTimer*)payload); break;
    case FRAME_MSG_NC_TRACK_END: OnNcTrackEnd(); break;
    case FRAME_MSG_NC_HOVER_END: OnNcHoverEnd(); break;
    case FRAME_MSG_FRAME_TICK: OnTick((const FrameMsgFrameTick*)payload); break;
    case FRAME_MSG_TIMING: OnTiming(payload); break;
    case FRAME_MSG_KEY_REMAP: OnKeyRemap(); break;
    case FRAME_MSG_FONT_SET: OnFontSet((const FrameMsgFontSet*)payload); break;
    case FRAME_MSG_HOVER_CHANGED: OnHoverChanged((const FrameId*)payload); break;
    case FRAME_MSG_APP_EVENT: OnEvent((const FrameMsgAppEvent*)payload); break;
    case FRAME_MSG_PRE_RENDER: OnPreRender(payload); break;
    case FRAME_MSG_POST_RENDER: OnPostRender(); break;
    case FRAME_MSG_SCREEN_SIZE: OnScreenSize(); break;
    default:
        if (msgId >= FRAME_MSG_EX) {
            bool answered = false;
            const int32_t result = msgId >= UI_MSG_BASE && msgId < UI_CTL_MSG_OWN_FIRST
                                       ? OnUiMsg(msgId, payload, reply, &answered)
                                       : OnControlMsg(msgId, payload, reply, &answered);
            if (answered) {
                msg.answered = true;
                msg.result = result;
            }
        }
        break;
    }
    m_msg = msg.outer;
    return msg.answered ? msg.result : FrameDefProc(hdr, payload, reply);
}
