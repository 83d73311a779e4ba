// The store's order controls: the price label (a markup text showing a
// price record), the order totals panel (up to five amounts of an order with
// their captions), the order confirmation page, and the store's click sound.
#pragma once

#include "engine/frame/frtree.h"
#include "net/login/gcstoremsg.h"
#include "vx/ui/store/storeprice.h"

#include <stdint.h>

constexpr uint32_t STORE_SOUND_CLICK = 175330;
// Plays the store's click sound (pages call it after a click that does something).
void StorePlaySound();

// The price label: create parameter an optional const StorePriceRecord*;
// STORE_PRICE_MSG_SET with a const StorePriceRecord* shows a new one.
constexpr uint32_t STORE_PRICE_MSG_SET = 78;
int32_t StorePriceLabelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The order totals panel: STORE_ORDER_MSG_SET with the totals of an order or
// a quote (a const GcStoreOrderRecord*: the currency at 8, five amounts from
// 16; a quote's first 36 bytes are laid out alike).  An amount at 20, 24 or
// 28 of 0 or less hides its row; a currency past the last hides every row.
constexpr uint32_t STORE_ORDER_MSG_SET = 70;
constexpr unsigned STORE_ORDER_ROWS = 5;
enum : int32_t {
    STORE_ORDER_CHILD_PRICE = 0,    // .. 4
    STORE_ORDER_CHILD_CAPTION = 5,  // .. 9
};
int32_t StoreOrderTotalsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The confirmation page: STORE_ORDER_MSG_SET with the purchase record shows
// its order number (the word at 12) and its totals.  Button 0 (keep
// shopping) notifies the parent with 7, button 1 (close the store) with 6.
enum : int32_t {
    STORE_CONFIRM_CHILD_SHOP = 0,
    STORE_CONFIRM_CHILD_CLOSE = 1,
    STORE_CONFIRM_CHILD_TEXT = 2,
    STORE_CONFIRM_CHILD_TOTALS = 3,
};
int32_t StoreConfirmProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The status line: a picture and a caption (its text id the create
// parameter) marking an input accepted or refused.  STORE_STATUS_MSG_SET
// with a flag as the payload's value shows picture 3 (accepted, non-zero)
// or 1 of art 157942; no picture before the first.
constexpr uint32_t STORE_STATUS_MSG_SET = 70;
constexpr uint32_t STORE_STATUS_ART = 157942;
enum : int32_t {
    STORE_STATUS_CHILD_PICTURE = 0,
    STORE_STATUS_CHILD_CAPTION = 1,
};
int32_t StoreStatusLineProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The badge: art 366331 over its rectangle and a caption (text 80522 with a
// create parameter not 0, else 88096) inset by 5; it measures 128 x 128.
constexpr uint32_t STORE_BADGE_ART = 366331;
int32_t StoreBadgeProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The store's panel border: an extra class (FrameAddClass(frame,
// StorePagePanelProc, flags)) that draws art 200552, or 200554 with class
// flag 1, around the frame, and insets its client by 5 on every side.
constexpr uint32_t STORE_PANEL_ART = 200552, STORE_PANEL_ART_ALT = 200554;
constexpr uint32_t STORE_PANEL_CLASS_ALT = 0x1;
int32_t StorePagePanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
