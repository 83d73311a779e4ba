// The agent dialogue bubble: a character speaks in a short-lived window, its
// title and line beside a small doll of it, shown for a time derived from the
// line (or given), then faded out over a second and destroyed.  The game
// view queues one into its NPC speech queues for every line of speech; the
// queue says when it starts and when it should make way (the frame queue's
// child protocol, uiframequeue.h), and a start puts the line into the chat.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Create parameter (required); the texts are copied.  ms 0: the time is
// derived from the decoded body (GmTextGetDisplaySeconds).
struct GmAgentDialogueCreate {
    uint32_t       agent;
    const wchar_t* title;  // coded, may be null or empty
    const wchar_t* body;   // coded
    uint32_t       ms;
};

enum : int32_t {
    GM_AGENT_DLG_CHILD_TITLE = 0,
    GM_AGENT_DLG_CHILD_BODY = 1,
    GM_AGENT_DLG_CHILD_DOLL = 2,
};
// From the host (the queue's messages to its children).
constexpr uint32_t AGENTDLG_MSG_START = 70;
constexpr uint32_t AGENTDLG_MSG_CANCEL = 71;  // reply: uint32_t* 0
constexpr uint32_t AGENTDLG_MSG_HURRY = 72;
// To the host: 10 may it start or hurry (bool* out), 11 should it be brief
// (bool* out), 7 finished.
constexpr uint32_t AGENTDLG_NOTIFY_FINISHED = 7, AGENTDLG_NOTIFY_MAY_RUN = 10, AGENTDLG_NOTIFY_BRIEF = 11;

constexpr uint32_t GM_AGENT_DLG_TIMER = 0;
constexpr float    GM_AGENT_DLG_BRIEF_SECONDS = 4, GM_AGENT_DLG_FADE_SECONDS = 1;
constexpr float    GM_AGENT_DLG_DOLL_SIDE = 70;
constexpr uint32_t GM_AGENT_DLG_CHAT_TYPE = 11;
constexpr uint32_t GM_AGENT_DLG_SOUND = 402312;

int32_t GmAgentDialogueProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
