// The reconnect dialog "DlgReconnect": the Game frame's yes/no question
// whether to resume a lost game connection (its child 9, with a countdown
// of three seconds during which Yes stays disabled) or to return to a
// running game after the login (child 10).  Yes notifies 6, No 7; the Game
// frame destroys the dialog.  The dialogs share one image list, made with
// the first and freed with the last.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

struct UiReconnectParam {
    uint32_t       countdown;  // non-zero: Yes waits UI_RECONNECT_SECONDS
    const wchar_t* message;    // coded text, copied
};
constexpr float UI_RECONNECT_SECONDS = 3;

enum : int32_t {
    UI_RECONNECT_CHILD_ICON = 0,
    UI_RECONNECT_CHILD_MESSAGE = 1,
    UI_RECONNECT_CHILD_TIMER = 2,
    UI_RECONNECT_CHILD_YES = 3,
    UI_RECONNECT_CHILD_NO = 4,
};
constexpr uint32_t UI_RECONNECT_STYLE = 0x30;  // the dialog style with its own layout bit
constexpr uint32_t UI_RECONNECT_NOTIFY_YES = 6;
constexpr uint32_t UI_RECONNECT_NOTIFY_NO = 7;

int32_t UiReconnectProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// For tests: whether the shared image list exists.
bool UiReconnectImageListLive();
