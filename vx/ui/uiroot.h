// The Root frame: the top frame of the whole interface, under frame 0,
// created by UiRootCreate.  For now it only holds the screen; the screens
// and the Game frame come under it later.
#pragma once

#include "engine/frame/frtree.h"

int32_t UiRootProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
