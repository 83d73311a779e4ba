// A row of small state icons beside an agent's name: up to four status dots
// chosen by the agent's status flags and its combo-state icon, kept current
// from the agent view's status and marker messages.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Children (image-list images, hidden until their state shows): the combo
// icon, then the dots of status bits 0x80, 0x2, 0x800 and 0x8000.
constexpr int32_t  GM_STATUS_DOT_CHILD_COMBO = 0;
constexpr int32_t  GM_STATUS_DOT_CHILD_DOT_FIRST = 1;
constexpr unsigned GM_STATUS_DOTS = 4;
constexpr uint32_t GM_STATUS_DOT_BITS = 0x8882;
constexpr uint32_t GM_STATUS_DOT_COMBO_STATES = 4;  // 0: none
constexpr float    GM_STATUS_DOT_SIZE = 16;

// Art: the dots' and the combo states' images, 16 x 16 each in 32 x 32.
constexpr uint32_t GM_STATUS_DOT_ART_DOTS = 402290;
constexpr uint32_t GM_STATUS_DOT_ART_COMBO = 402291;

// Create parameter: the agent (0: none).
constexpr uint32_t GM_STATUS_DOT_MSG_SET_AGENT = 70;  // payload: the agent
int32_t GmAgentStatusDotProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
