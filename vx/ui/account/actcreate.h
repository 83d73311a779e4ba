// The account-creation pieces: the creation wizard, its start pane, the
// e-mail and password pane, and the bar and banner the account screens
// paint behind themselves.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// The e-mail and password pane (form "ActCrEmail"): the address twice and
// the password twice, each field marked valid or not on every change.
// Notifies 6 when all four hold, 7 when one does not.  Message 70 fills the
// caller's ActCrEmailFields.
int32_t UiActCrEmailProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    ACT_CR_EMAIL_CHILD_ADDRESS        = 4,
    ACT_CR_EMAIL_CHILD_ADDRESS_TWICE  = 6,
    ACT_CR_EMAIL_CHILD_PASSWORD       = 8,
    ACT_CR_EMAIL_CHILD_PASSWORD_TWICE = 10,
    ACT_CR_EMAIL_CHILD_BORDER         = 11,
    ACT_CR_EMAIL_CHILD_MARK           = 12,  // + the field's place (0 to 3)
    ACT_CR_EMAIL_CHILD_ERROR          = 17,  // + the field's place (0 to 3)
};
enum : uint32_t {
    ACT_CR_EMAIL_NOTIFY_VALID   = 6,
    ACT_CR_EMAIL_NOTIFY_INVALID = 7,
};
constexpr uint32_t ACT_CR_EMAIL_MSG_READ = 70;  // payload: ActCrEmailFields*
constexpr int32_t  ACT_CR_EMAIL_MARK_VALID = 1, ACT_CR_EMAIL_MARK_INVALID = 3;
struct ActCrEmailFields {
    wchar_t address[64];
    wchar_t password[101];
};

// The account panes' banner: a paint class whose class flags choose the
// art (flag 1) and its colour adjustment (flags 4 and 8).
int32_t UiActBannerPaint(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t ACT_BANNER_FLAG_ALT = 1, ACT_BANNER_FLAG_DARK = 4, ACT_BANNER_FLAG_DIM = 8;
struct ActBannerLook {
    uint32_t art;
    float    hue, saturation;  // GrTextureAdjust(0, 1, hue, saturation, 1)
};
ActBannerLook ActBannerLookFor(uint32_t classFlags);

// The account screens' bottom bar: the panel art across the bar.
int32_t UiActBottomBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The account-creation wizard (the Game frame's child 1; create parameter:
// const int32_t*, the player's territory, or null).  Two pages: the start
// page, where the player chooses to create an account, and the e-mail
// pane's page, which sends the request.  Notifies 6 when it closes (after
// Cancel or a created account), fading out and logging out of the login
// layer; the password read for the request is wiped once sent.
int32_t UiActCreateProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    ACT_CREATE_CHILD_BOTTOM_BAR = 0,
    ACT_CREATE_CHILD_EMAIL      = 4,
    ACT_CREATE_CHILD_CANCEL     = 6,
    ACT_CREATE_CHILD_CREATE     = 7,
    ACT_CREATE_CHILD_START      = 8,
    ACT_CREATE_CHILD_NEXT       = 10,
    ACT_CREATE_CHILD_PREV       = 12,
    ACT_CREATE_CHILD_TOP_BAR    = 13,
    ACT_CREATE_CHILD_WAIT       = 15,
    ACT_CREATE_CHILD_ERROR      = 17,
    ACT_CREATE_CHILD_MESSAGE    = 18,
    ACT_CREATE_CHILDREN         = 14,  // rows of the page table (0 to 13)
};
enum : int32_t {
    ACT_CREATE_PAGE_START = 1,
    ACT_CREATE_PAGE_EMAIL = 2,
    ACT_CREATE_PAGE_READY = 7,  // the e-mail page's next link while the pane holds: no page, Create enabled
    ACT_CREATE_PAGES      = 8,
};
constexpr uint32_t ACT_CREATE_NOTIFY_CLOSED = 6;

// The start page's pane: its "BtnCreate" notifies the wizard 8 with data 1;
// notification 9 asks the wizard for its page (data: uint32_t*).
int32_t UiActCreateStartProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    ACT_CREATE_START_CHILD_BORDER = 1,
    ACT_CREATE_START_CHILD_CREATE = 3,
    ACT_CREATE_START_CHILD_BANNER = 4,
    ACT_CREATE_START_CHILD_HEADER = 6,
};
enum : uint32_t {
    ACT_CREATE_START_NOTIFY_CHOSEN = 8,
    ACT_CREATE_START_NOTIFY_PAGE   = 9,
};
