// The store's readers of the login server's replies, as the connection layer
// posts them (frame message 66).  A reply is outside data: it is read only
// when its size is its record's, its counts and codes are checked, and a
// refused reply leaves a log line and a false answer; nothing is read past
// the record, whose bytes need no alignment.
#pragma once

#include "engine/frame/frtree.h"
#include "net/login/gcstoremsg.h"

#include <stdint.h>

constexpr unsigned STORE_LIST_CURRENCIES = 4;
constexpr unsigned STORE_LIST_DISCOUNTS = 4;
constexpr unsigned STORE_LIST_TABLES = 3;

// A product list (code 56) as read: its checked header and its record.
struct StoreShopList {
    uint32_t    status;
    uint32_t    currency;   // below STORE_LIST_CURRENCIES
    uint32_t    discount;   // below STORE_LIST_DISCOUNTS (a bad one reads as 0)
    uint32_t    itemCount;  // at most GC_STORE_ROWS
    const void* record;     // the GcStoreProductListRecord's bytes
};
// False (logged) for another code or size, a currency of 4 and above or more
// items than the record holds.
bool     StoreReadShopList(const FrameMsgAppEvent* event, StoreShopList* out);
uint32_t StoreShopListProductId(const StoreShopList& list, unsigned item);
float    StoreShopListPrice(const StoreShopList& list, unsigned table, unsigned currency, unsigned item);

// Code 55: the status word (4 or 8 bytes).
bool StoreReadStatus(const FrameMsgAppEvent* event, uint32_t* status);

// Codes 59 and 201: a card or phone purchase.  A currency of 4 and above
// does not fail the purchase (it may have been charged): its totals are
// only not shown.
struct StorePurchase {
    GcStoreOrderRecord record;
    uint32_t           status;
    uint32_t           currency;
    float              amount;       // above 0: the order was paid
    bool               totalsShown;
};
bool StoreReadPurchase(const FrameMsgAppEvent* event, StorePurchase* out);

// Code 60: the quote; code 190: the product information.
bool StoreReadQuote(const FrameMsgAppEvent* event, GcStoreQuoteRecord* out);
bool StoreReadProductInfo(const FrameMsgAppEvent* event, GcStoreProductInfoRecord* out);
