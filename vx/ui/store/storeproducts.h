// The product list of the browse page: a scrolling list, headed by the
// category's name, of a card for each row of the shown category that the
// cart offers, ordered by a fixed sort key (equal keys keep the category's
// order).  A category change drops the list out of view, refills it and
// drops it back in; a cart change refills it where it is scrolled.
#pragma once

#include "base/rtl/math.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"

#include <stdint.h>

// The list page; child STORE_PRODUCTS_CHILD_VIEW is the view whose header is a
// StoreCategoryHeaderProc and whose page the frame list of cards.
constexpr int32_t STORE_PRODUCTS_CHILD_VIEW = 0;
constexpr uint32_t STORE_PRODUCTS_NO_CATEGORY = 2;
constexpr float    STORE_PRODUCTS_X = 10;
int32_t StoreProductListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The list's frame list of cards (0 without one).
FrameId StoreProductListGetCards(FrameId list);
// The sort key of a row (99 past the table).
uint32_t StoreProductSortKey(uint32_t row);

// The header: the category's name fading in (message 70 with 0 or 1) and
// out (with 2) beside a small picture.
constexpr uint32_t STORE_HEADER_MSG_CATEGORY = 70;  // payload: the category as the pointer's value
constexpr int32_t  STORE_HEADER_CHILD_TEXT = 0, STORE_HEADER_CHILD_IMAGE = 1;
constexpr TextId   STORE_HEADER_TEXT_CATEGORY_0 = 32943, STORE_HEADER_TEXT_CATEGORY_1 = 32944;
int32_t StoreCategoryHeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// A product card: create parameter the store row id.  Message 70 answers
// the row (uint32_t*); message 71 with a row (the pointer's value) marks
// the card while that row is the shown product.  A left press shows the
// row's category and the row.  Style 0x2000: picture above the name, no
// mark; 0x4000: a taller picture.
constexpr uint32_t STORE_PRODUCT_MSG_GET_ROW = 70;
constexpr uint32_t STORE_PRODUCT_MSG_MARK = 71;
constexpr uint32_t STORE_PRODUCT_STYLE_TILE = 0x2000;
constexpr uint32_t STORE_PRODUCT_STYLE_TALL = 0x4000;
constexpr int32_t  STORE_PRODUCT_CHILD_PICTURE = 0, STORE_PRODUCT_CHILD_NAME = 1, STORE_PRODUCT_CHILD_MARK = 2,
                  STORE_PRODUCT_CHILD_ICON = 3;
constexpr uint32_t STORE_PRODUCT_ICON_ART = 200559;
int32_t StoreProductCardProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The card picture's size in art units (the texture shows size / 256 of it).
Vec2 StoreProductCardArtSize(uint32_t row);
