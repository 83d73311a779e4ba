// The frame system's services to modules below the user interface: UI-message
// broadcasts and the key remap table.  Until frames exist, a broadcast goes to
// the listeners registered here; the frame system delivers to its subscribed
// frames through the same call.  All of it runs on the client context's thread.
#pragma once

#include "base/os/win32/osinputrec.h"

#include <stdint.h>

// The remap table has one word for each of the KEYS key codes.

constexpr uint32_t FRAME_MSG_UI_FIRST = 0x10000000;  // UI messages are 0x10000000 + n

// A frame's placement: its anchor bits and four coordinates in UI units.
struct FramePlacement {
    uint32_t anchors;
    float    coord[4];
};

// Receives every broadcast; the payload's layout is the message's.
typedef void (*FrameMsgListener)(uint32_t msgId, const void* payload, void* reply, void* param);

void FrameMsgBroadcast(uint32_t msgId, const void* payload, void* reply);
// At most FRAME_MSG_LISTENERS at a time; adding one twice adds it once.
constexpr unsigned FRAME_MSG_LISTENERS = 16;
void FrameMsgListen(FrameMsgListener proc, void* param);
void FrameMsgUnlisten(FrameMsgListener proc, void* param);

// Installs the remap table: entry i is the code key i produces.  It starts as
// the identity.
void            FrameSetKeyRemap(unsigned count, const uint32_t* map);
const uint32_t* FrameGetKeyRemap();  // KEYS entries
