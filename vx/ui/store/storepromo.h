// The store's promotion page: a poster of fixed texts and pictures on a
// design grid 1024 units wide, with texts that follow the cart's currency.
// A left press on its call to action (text 5) notifies the store with
// STORE_PROMO_NOTIFY_LEAVE; every left press sounds.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    STORE_PROMO_CHILD_PICTURE = 0,
    STORE_PROMO_CHILD_BULLET = 1,  // .. 4
    STORE_PROMO_CHILD_TEXT = 5,    // .. 16; text 5 is the call to action
    STORE_PROMO_CHILD_ACTION = 5,
};
constexpr unsigned STORE_PROMO_TEXTS = 12, STORE_PROMO_BULLETS = 4;
constexpr uint32_t STORE_PROMO_NOTIFY_LEAVE = 6;
constexpr uint32_t STORE_PROMO_POSTER_ART = 341300, STORE_PROMO_BAND_ART = 296979, STORE_PROMO_FILL_ART = 327189,
                   STORE_PROMO_MARKER_ART = 200548;
int32_t StorePromoPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The marker under a text: an extra class drawing art 200548, mirrored, over
// the text and a quarter line above and below it.
int32_t StorePromoMarkerProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
