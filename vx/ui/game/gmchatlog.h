// The chat log: the chat window's child 4 ("Log"), a scrolling list of the
// chat lines the modules broadcast, replayed from the chat module's ring at
// creation.  Lines are recycled in a ring of GMCHAT_LOG_SIZE items, hidden
// by the player's channel choices, fade GMCHAT_LINE_SECONDS after they
// arrive unless the log is active, and carry clickable sender names and
// template links (gmchatlogtext.h).
#pragma once

#include "base/rtl/links.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr unsigned GMCHAT_LOG_SIZE = 512;
constexpr float    GMCHAT_LINE_SECONDS = 18.5f;
constexpr float    GMCHAT_FADE_SECONDS = 2.5f;
constexpr int32_t  GMCHAT_CHILD_LOG = 4;       // under the chat window
constexpr int32_t  GMCHAT_LOG_CHILD_VIEW = 0;  // under the log
constexpr uint32_t GMCHAT_COMM_TYPES = 15;

// Control message of the log: payload the active flag (0 or 1).
constexpr uint32_t GMCHAT_LOG_MSG_ACTIVATE = 70;
// The log's notification to its parent: a sender's name was clicked to be
// addressed; data the name link's text (valid during the notification).
constexpr uint32_t GMCHAT_LOG_NOTIFY_NAME = 6;

int32_t GmChatLogProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmChatLogItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// What a line does outside the interface: a clicked sender name becomes the
// manual selection when the player's agent is valid.
struct GmChatLogLinks {
    bool (*selectPlayerByName)(const wchar_t* name);
};
template <> const GmChatLogLinks TLinks<GmChatLogLinks>::program;
