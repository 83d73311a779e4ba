#include "vx/ui/game/gmnpcspeech.h"

#include "base/rtl/str.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiframequeue.h"

#include <math.h>

namespace {

constexpr float    SECONDS_BASE = 3, SECONDS_PER_CHARACTER = 0.06f, SECONDS_MOST = 12;
constexpr uint32_t TEXT_STYLE = 0;

class NpcSpeechEntry : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const GmNpcSpeechCreate* record = create ? (const GmNpcSpeechCreate*)create->createParam : nullptr;
        if (!record || !record->text)
            return;
        const FrameId id = frameId;
        m_characters = StrLen(record->text);
        if (record->name && *record->name && TextValidateCoded(record->name))
            if (const FrameId name = FrameCreate(id, TEXT_STYLE, GM_NPC_SPEECH_CHILD_NAME, CtlTextProc, 0, nullptr))
                CtlTextSetCodedText(name, record->name);
        if (!FrameIsValid(id))
            return;
        if (const FrameId text = FrameCreate(id, TEXT_STYLE, GM_NPC_SPEECH_CHILD_TEXT, CtlTextProc, 0, nullptr))
            CtlTextSetCodedText(text, record->text);
    }
    // The time runs from when the queue shows the entry, not from its queuing.
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == UI_FRAME_QUEUE_CHILD_MSG_ACTIVE)
            FrameSetTimer(frameId, GM_NPC_SPEECH_TIMER, GmNpcSpeechSeconds(m_characters));
        return 0;
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer && timer->code == GM_NPC_SPEECH_TIMER)
            FrameDestroy(frameId);  // the queue counts a destroyed entry as done
    }

private:
    unsigned m_characters = 0;
};

}  // namespace

float GmNpcSpeechSeconds(unsigned characters) {
    return fminf(SECONDS_BASE + SECONDS_PER_CHARACTER * (float)characters, SECONDS_MOST);
}

int32_t GmNpcSpeechQueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_CREATE && payload) {
        static const UiFrameQueueCreate priority = {GM_NPC_SPEECH_PRIORITY};
        FrameMsgCreate create = *(const FrameMsgCreate*)payload;
        create.createParam = (uintptr_t)&priority;
        return UiFrameQueueProc(hdr, &create, reply);
    }
    return UiFrameQueueProc(hdr, payload, reply);
}

int32_t GmNpcSpeechEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NpcSpeechEntry>(hdr, payload, reply);
}
