// The commands the whole interface shares, handled on the root frame by a
// second class: the web-page launch with its warning, the exit
// confirmation, the Options window and the prompt back to the character
// choice.  Windows ask for them by UI message (UI_MSG_OPEN_URL through the
// UiOpenUrl operations of uiapi.h, UI_MSG_EXIT_REQUEST, UI_MSG_OPTIONS_REQUEST,
// UI_MSG_CHAR_SELECT_PROMPT); the keys are frame keys 135 (exit), 141
// (Options) and 193 (Options in game).
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// The root's children of these commands, by child code.
constexpr int32_t UI_ROOT_CHILD_OPTIONS = 0;
constexpr int32_t UI_ROOT_CHILD_EXIT = 1;
constexpr int32_t UI_ROOT_CHILD_URL_WARNING = 8;
constexpr int32_t UI_ROOT_CHILD_CHAR_SELECT_PROMPT = 9;

// The class the root adds at its creation.
int32_t UiRootCommandsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
