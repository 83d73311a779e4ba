/*
 * Runs a speech queue as an ordinary frame queue, replacing the creation parameter with the fixed
 * speech priority.
 */
#include "vx/ui/game/gmnpcspeech.h"

#include "vx/ui/uiframequeue.h"

int32_t GmNpcSpeechQueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_CREATE && payload) {
        // Static, so the pointer stays valid after this call returns.
        static const UiFrameQueueCreate priority = {GM_NPC_SPEECH_PRIORITY};
        FrameMsgCreate create = *(const FrameMsgCreate*)payload;
        create.createParam = (uintptr_t)&priority;
        return UiFrameQueueProc(hdr, &create, reply);
    }
    return UiFrameQueueProc(hdr, payload, reply);
}
