// The account-creation pieces: the e-mail and password pane of the creation
// wizard, and the banner the account panes paint behind themselves.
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
