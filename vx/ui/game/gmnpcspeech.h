// NPC speech: the game view's two speech queues (children 92 "NpcDialogue1"
// for speech of every kind but 0, 93 "NpcDialogue2" for kind 0), frame queues
// of priority 3, and the entry each line of speech is queued as: the
// speaker's name above the line, shown while its queue lets it and gone a
// while after, longer for a longer line.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t GM_NPC_SPEECH_PRIORITY = 3;
constexpr uint32_t GM_NPC_SPEECH_STYLE_KIND0 = 4096;
// The entry's children and its one timer.
constexpr int32_t  GM_NPC_SPEECH_CHILD_NAME = 0, GM_NPC_SPEECH_CHILD_TEXT = 1;
constexpr uint32_t GM_NPC_SPEECH_TIMER = 0;

// The entry's create record; the texts are copied at creation.  The name is
// shown only when it is a valid coded string.
struct GmNpcSpeechCreate {
    uint32_t       speaker;
    const wchar_t* name;
    const wchar_t* text;  // coded
    uint32_t       kind;
};
// Seconds an entry stays once shown, for a line of a number of characters.
float GmNpcSpeechSeconds(unsigned characters);

// The queue (the view's row procedure: a frame queue of the speech priority).
int32_t GmNpcSpeechQueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmNpcSpeechEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
