// The store banner: a screen-wide advertisement picture of one of 22 kinds
// with a title and a body text over it, and for kinds 2 and 3 a link
// button.  A left press notifies the parent with STORE_BANNER_NOTIFY_CLICKED
// and the kind as data.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t STORE_BANNER_KINDS = 22;
// Create parameter: a const StoreBannerRecord*; a kind past the last shows
// kind 0 (the picture alone).
struct StoreBannerRecord {
    uint32_t kind;
};
enum : int32_t {
    STORE_BANNER_CHILD_PICTURE = 0,
    STORE_BANNER_CHILD_LINK = 1,
    STORE_BANNER_CHILD_FILL_LEFT = 2,
    STORE_BANNER_CHILD_FILL_RIGHT = 3,
    STORE_BANNER_CHILD_TITLE = 4,
    STORE_BANNER_CHILD_BODY = 5,
};
constexpr uint32_t STORE_BANNER_NOTIFY_CLICKED = 6;
constexpr uint32_t STORE_BANNER_FILL_ART = 296965;
constexpr uint32_t STORE_BANNER_LINK_ART = 341298, STORE_BANNER_LINK_ART_HOVER = 341296;
int32_t StoreBannerProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The link button of kinds 2 and 3: a caption in a frame that lights up
// under the mouse.
int32_t StoreBannerLinkProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

