// The interface's own controls, dialogs and calls on the host, as the window
// walks use them (fuzz/host/uiwindows.cpp): the windows walked are the
// product's; what they build on of the interface stands in and answers
// nothing, and the calls that reach outside the interface (sounds, the
// camera) tell the walk, which may destroy the window from inside them.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Told of each stand-in call that reaches outside the interface (frame 0
// and one of the ids below).
using HostUiHook = void (*)(FrameId frameId, uint32_t msgId);
void HostUiSetHook(HostUiHook hook);
// Whether the frame is one of the stand-in controls or dialogs; a dialog or
// message box.
bool HostUiIsStandIn(FrameId frameId);
bool HostUiIsDialog(FrameId frameId);

enum : uint32_t {
    HOST_UI_CALL_SOUND = 0xFFFF0001,
    HOST_UI_CALL_CAMERA = 0xFFFF0002,
};

// The camera modes the stand-in camera was set to (GmCamGetMode answers them).
void HostUiResetCamera();
