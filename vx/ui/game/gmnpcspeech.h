// NPC speech: the game view's two speech queues (children 92 "NpcDialogue1"
// for speech of every kind but 0, 93 "NpcDialogue2" for kind 0), frame queues
// of priority 3.  Each line of speech is queued as an agent dialogue bubble
// (gmagentdlg.h), which the queue starts and hurries.
#pragma once

#include "engine/frame/frtree.h"
#include "vx/ui/game/gmagentdlg.h"

#include <stdint.h>

constexpr uint32_t GM_NPC_SPEECH_PRIORITY = 3;
constexpr uint32_t GM_NPC_SPEECH_STYLE_KIND0 = GM_AGENT_DLG_STYLE_DOLL_RIGHT;

// The queue (the view's row procedure: a frame queue of the speech priority).
int32_t GmNpcSpeechQueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
