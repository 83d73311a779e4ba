/*
 * Holds the part of the window base that needs no template: filling and clearing the class slot,
 * and the answers a handler gives. The answers write into the record m_msg points to, which
 * Dispatch sets up around each handler and reads afterwards, so they work only while a handler
 * runs.
 */
#include "vx/ui/uictlbase.h"

UiCtlBase* UiCtlInstanceGet(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr && hdr->param, "hdr.param");
    if (!hdr || !hdr->param)
        return nullptr;
    // The slot holds a CtlInstance pointer, so the cast goes through that type before stepping
    // down to UiCtlBase.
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

void UiCtlBase::AnswerLayout(const FrameMsgLayout* l) {
    CtlInstanceImpl::Layout(this, l);
    Answer(0);
}

void UiCtlBase::AnswerMeasure(const FrameMsgMeasure* m) {
    if (!m || !m->result)
        return;
    Vec2 size = {0, 0};
    layout.Measure(&size, Vec2{m->width, m->height});
    // Returning without Answer leaves the record open, and Run then asks FrameDefProc. Only both
    // sides zero count as empty: 0 x 20 is an answer.
    if (size.x == 0 && size.y == 0)
        return;
    *m->result = size;
    Answer(0);
}

uint32_t UiCtlBase::Styles() const { return ALWAYS_TEXT(m_msg, "m_msg") ? m_msg->hdr->styles : 0; }

uint32_t UiCtlBase::ClassFlags() const { return ALWAYS_TEXT(m_msg, "m_msg") ? m_msg->hdr->classFlags : 0; }
