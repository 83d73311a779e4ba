// The tab control: the engine's page control whose pages and tab buttons
// wear the interface's art.
#pragma once

#include "engine/controls/ctlpage.h"

#include <stdint.h>

// Base CtlPageProc; its pages get UiCtlTabPageProc, its buttons
// UiCtlTabButtonProc.
int32_t UiCtlTabProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiCtlTabPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiCtlTabButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// A tab button's insets (left, bottom, right, top): the selected tab stands
// two units taller.
FrameInsets UiCtlTabButtonInsets(bool selected);
