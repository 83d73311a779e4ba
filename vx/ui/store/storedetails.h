// The product details panel: one store row's description (markup text whose
// links open the store's fixed web pages), its price, an add-to-cart button,
// the reason it cannot be bought, and for skill products a picture and a
// toggle that opens the row's skill list.  The browse page's views host it
// and hand it the row to show.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Payload: the store row as the value ((const void*)(uintptr_t)row); a row
// past the table is refused with a log line and the shown row kept.
constexpr uint32_t STORE_DETAILS_MSG_SHOW = 70;
// To the parent when the add-to-cart button was used: data a const
// StoreDetailsAdded*, valid during the notification only.
constexpr uint32_t STORE_DETAILS_NOTIFY_ADDED = 6;
struct StoreDetailsAdded {
    uint32_t artFileId;  // the row's card picture
    float    x, y;       // the description's rectangle in root coordinates
    float    width, height;
};

enum : int32_t {
    STORE_DETAILS_CHILD_ADD = 0,
    STORE_DETAILS_CHILD_PHONE = 1,  // shown only for rows the cart offers
    STORE_DETAILS_CHILD_PICTURE = 2,
    STORE_DETAILS_CHILD_REASON = 3,
    STORE_DETAILS_CHILD_PRICE = 4,
    STORE_DETAILS_CHILD_BADGE = 5,  // .. 6
    STORE_DETAILS_CHILD_TEXT = 7,
    STORE_DETAILS_CHILD_TOGGLE = 8,
    STORE_DETAILS_CHILD_SKILLS = 9,
};

int32_t StoreDetailsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The web page (URL id) a description link opens for the shown row, 0 for
// none.  Link 1 depends on the account's territory.
int StoreDetailsLinkUrl(uint32_t row, uint32_t link, int territory);
// The row to show after a region change: the shown row when it belongs to
// the region, else the category's first row of the same product in the
// region (or in every region), else the first row of the shown row's own
// region; the shown row itself when the category has none of these.
uint32_t StoreDetailsRegionalRow(uint32_t row, unsigned region);
