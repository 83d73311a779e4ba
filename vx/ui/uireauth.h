// The re-authentication prompt: a panel saying that this part of the
// interface needs the account's credentials again, with a button that opens
// the login wait box (child UI_REAUTH_CHILD_WAIT_BOX).  The button stays
// disabled while the box is open and comes back when the box reports that
// the player abandoned it.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    UI_REAUTH_CHILD_BUTTON = 0,
    UI_REAUTH_CHILD_TEXT = 1,
    UI_REAUTH_CHILD_WAIT_BOX = 2,
};
// What the wait box (the re-authentication box, uiscreen.h) tells the prompt:
// the dialog was abandoned; the player logged in.
constexpr uint32_t UI_REAUTH_WAIT_ABANDONED = 6;
constexpr uint32_t UI_REAUTH_WAIT_DONE = 7;

int32_t UiReauthProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
FrameId UiReauthCreate(FrameId parent, uint32_t style, int32_t childCode);

// The wait box's procedure: the re-authentication box (UiAuthBoxProc);
// tests put their own.  The previous one is returned.
FrameProc UiReauthSetWaitBoxProc(FrameProc proc);
