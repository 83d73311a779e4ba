// The Root frame: the top frame of the whole interface, under frame 0,
// created by UiRootCreate; one at a time (a second is refused with a log
// line and stays empty).  It holds the caption buttons, pumps the downloads,
// texts, game connection queue and sound each frame until the game view
// announces itself (and again after a log-out), answers the global keys
// (screenshot, alternate language, interface toggle, debug graphs), prints
// the hourly play-time notice, shows the age-rating notice and routes chat
// lines into the chat log during play.  Its second class (uirootcmd.h)
// handles web pages, exit and Options.
#pragma once

#include "engine/frame/frtree.h"

int32_t UiRootProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
