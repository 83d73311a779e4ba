// The account window (the Game frame's child 2): the start page of the
// account's type offers what can be changed and "Next" opens the account's
// web page; with style 0x2000 it is the password-reset page instead.  Its
// controls are the rows of the account window's table (uiedittable.h).
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Notifies 6 when it closes (fading out).
int32_t UiActEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t ACT_EDIT_STYLE_RESET = 0x2000;
constexpr uint32_t ACT_EDIT_NOTIFY_CLOSED = 6;

// Child codes: the table's rows, then the boxes and the wait.
enum : int32_t {
    ACT_EDIT_CHILD_BOTTOM_BAR     = 3,
    ACT_EDIT_CHILD_CANCEL         = 7,
    ACT_EDIT_CHILD_NEXT           = 10,
    ACT_EDIT_CHILD_PREV           = 11,
    ACT_EDIT_CHILD_RESET          = 12,
    ACT_EDIT_CHILD_TOP_BAR        = 13,
    ACT_EDIT_CHILD_PASSWORD_RESET = 16,
    ACT_EDIT_CHILD_TYPE_EXPLAIN   = 17,
    ACT_EDIT_CHILD_TYPE_NAME      = 18,
    ACT_EDIT_CHILD_TYPE_PASSWORD  = 20,
    ACT_EDIT_CHILD_TYPE_ADDRESS   = 21,
    ACT_EDIT_CHILD_BORDER         = 22,
    ACT_EDIT_CHILD_TYPE_LINK      = 23,
    ACT_EDIT_CHILD_ERROR          = 28,
    ACT_EDIT_CHILD_MESSAGE        = 29,
    ACT_EDIT_CHILD_WAIT           = 30,  // + the kind of the transaction it waits for
};

// Pages.  2, 3, 6, 7, 10 and 11 are only ever next links: "Next" opens the
// account's web page for them.
enum : int32_t {
    ACT_EDIT_PAGE_ADDRESS        = 2,
    ACT_EDIT_PAGE_PASSWORD       = 3,
    ACT_EDIT_PAGE_WEB_COIN_B     = 6,
    ACT_EDIT_PAGE_WEB_COIN_A     = 7,
    ACT_EDIT_PAGE_WEB_PORTAL     = 10,
    ACT_EDIT_PAGE_ACCOUNT_NAME   = 11,
    ACT_EDIT_PAGE_RESET          = 13,
    ACT_EDIT_PAGE_RESET_NEXT     = 14,
    ACT_EDIT_PAGE_TYPE_DEFAULT   = 15,
    ACT_EDIT_PAGE_TYPE_COIN_A    = 18,
    ACT_EDIT_PAGE_TYPE_COIN_B    = 19,
    ACT_EDIT_PAGE_TYPE_PORTAL    = 21,
};
// The start page of an account type of the login layer.
int32_t ActEditStartPage(uint32_t accountType);

// The password-reset pane: message 70 fills a wchar_t[64] with the address
// the reset goes to ("" when none is known); notifies the screen 71 when
// created or shown (data: uint32_t*, the screen's page) and 70 when its
// child 0 is clicked (the screen closes).
int32_t UiActEditWebProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t ACT_EDIT_WEB_MSG_ADDRESS = 70;
constexpr unsigned ACT_EDIT_ADDRESS_CHARS = 64;
enum : uint32_t {
    ACT_EDIT_WEB_NOTIFY_CLOSE = 70,
    ACT_EDIT_WEB_NOTIFY_PAGE  = 71,
};

// The start pages' controls: the explaining text over the banner, the three
// choices and the portal's explaining link (anchor 1 opens its page).
int32_t ActEditTypeExplainProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t ActEditTypeNameBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t ActEditTypePasswordBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t ActEditTypeAddressBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t ActEditTypeLinkProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
