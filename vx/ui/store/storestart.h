// The store's start page: a title, a decorated strip, the banner chosen from
// the account's flags, and two product shelves under their headers.  A
// click on the banner opens its product in its category; a click on a
// shelf's header or link opens the shelf's category.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    STORE_START_CHILD_BANNER = 0,
    STORE_START_CHILD_STRIP = 1,
    STORE_START_CHILD_VIEW = 2,
    STORE_START_CHILD_TITLE = 4,
};
// A shelf: child 0 its header, child 1 its product list.  A header: child 0
// its link, child 1 its title.
enum : int32_t {
    STORE_SHELF_CHILD_HEADER = 0,
    STORE_SHELF_CHILD_LIST = 1,
    STORE_SHELF_HEADER_CHILD_LINK = 0,
    STORE_SHELF_HEADER_CHILD_TITLE = 1,
};
constexpr uint32_t STORE_START_STRIP_ART = 296979;
int32_t StoreStartPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t StoreStartStripProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t StoreShelfProc(const FrameMsgHdr* hdr, const void* payload, void* reply);        // create parameter: 0 or 1
int32_t StoreShelfHeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);  // create parameter: 0 or 1

// The banner kind of the account's flags word (the cart's) and second mask,
// and the store row its banner advertises (STORE_ROW_NONE for none).
uint32_t StoreStartBannerKind(uint32_t flags, uint64_t maskB);
uint32_t StoreStartBannerRow(uint32_t flags, uint64_t maskB);
