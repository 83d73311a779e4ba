// The wizard's button kinds: the interface's push button with a label and
// style bits of their own.  Character creation's control table uses them,
// and so do the store's and the account screens'.  Each kind is a frame
// procedure whose base is UiCtlBtnProc (the title's is the title text's).
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

int32_t CrBtnPrevProc(const FrameMsgHdr* hdr, const void* payload, void* reply);    // "Back"; Escape clicks it
int32_t CrBtnNextProc(const FrameMsgHdr* hdr, const void* payload, void* reply);    // "Next"; Enter clicks it
int32_t CrBtnCancelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);  // "Cancel"; Escape clicks it
// "Create"; Enter clicks it.  Create parameter: the creation context, which
// decides whether it starts disabled.
int32_t CrBtnCreateProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The top bar's title: the title text with the wizard's default label.
int32_t CrStateTitleProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The store's rows kept with them: its checkout button, the logo (art over
// the frame and a caption; a left press notifies 6), the top bar's art and
// the warning text.
int32_t CrStoreCheckoutNextProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t CrStoreLogoProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t CrStoreTopBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t CrStoreWarningProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

constexpr uint32_t CR_STORE_MSG_LOGO_QUERY = 0x20000004;  // asked before the logo paints; reply: uintptr_t (the store's cart)
constexpr uint32_t CR_STORE_LOGO_NOTIFY_PRESSED = 6;
