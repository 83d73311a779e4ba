// The store's text inputs take no markup: a class on top of an edit box
// (FrameAddClass(box, StoreInputFilterProc, 0)) swallows "<" and ">" as they
// are typed and strips them from the box's text at every change, so a
// paste cannot bring them in either.
#pragma once

#include "engine/frame/frtree.h"

int32_t StoreInputFilterProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
