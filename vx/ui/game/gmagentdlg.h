// The agent dialogue bubble: a character speaks in a short-lived window, its
// title and line beside a small doll of it, shown for a time derived from the
// line (or given), then faded out over a second and destroyed.  The game
// view queues one into its NPC speech queues for every line of speech; the
// queue says when it starts and when it should make way (the frame queue's
// child protocol, uiframequeue.h), and a start puts the line into the chat.
#pragma once

#include "engine/frame/frtree.h"
#include "vx/ui/uiframequeue.h"

#include <stdint.h>

// Create parameter (required); the texts are copied.  ms 0: the time is
// derived from the decoded body (GmTextGetDisplaySeconds).
struct GmAgentDialogueCreate {
    uint32_t       agent;
    const wchar_t* title;  // coded, may be null or empty
    const wchar_t* body;   // coded
    uint32_t       ms;
};

// Style: the doll on the right (the kind-0 speech queue's bubbles).
constexpr uint32_t GM_AGENT_DLG_STYLE_DOLL_RIGHT = 0x1000;

enum : int32_t {
    GM_AGENT_DLG_CHILD_TITLE = 0,
    GM_AGENT_DLG_CHILD_BODY = 1,
    GM_AGENT_DLG_CHILD_DOLL = 2,
};
// The frame queue's child protocol, as the bubble reads it.  From the host:
// start (shown), cancel (may it hide; reply uint32_t* 0), hurry (another
// waits).  To the host: may it start or hurry (is it shown; bool* out),
// should it be brief (does a sibling wait; bool* out), finished (it fades
// out and goes by itself).
constexpr uint32_t AGENTDLG_MSG_START = UI_FRAME_QUEUE_CHILD_MSG_ACTIVE;
constexpr uint32_t AGENTDLG_MSG_CANCEL = UI_FRAME_QUEUE_CHILD_MSG_MAY_HIDE;
constexpr uint32_t AGENTDLG_MSG_HURRY = UI_FRAME_QUEUE_CHILD_MSG_WAITING;
constexpr uint32_t AGENTDLG_NOTIFY_FINISHED = UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE;
constexpr uint32_t AGENTDLG_NOTIFY_MAY_RUN = UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE;
constexpr uint32_t AGENTDLG_NOTIFY_BRIEF = UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_WAITING;

constexpr uint32_t GM_AGENT_DLG_TIMER = 0;
constexpr float    GM_AGENT_DLG_BRIEF_SECONDS = 4, GM_AGENT_DLG_FADE_SECONDS = 1;
constexpr float    GM_AGENT_DLG_DOLL_SIDE = 70;
constexpr uint32_t GM_AGENT_DLG_CHAT_TYPE = 11;
constexpr uint32_t GM_AGENT_DLG_SOUND = 402312;

int32_t GmAgentDialogueProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
