// The in-game store's requests: each a transaction on the login server that
// completes with its code and result record (net/login/gcstoremsg.h has the
// records).  Everything runs on the client context.
#pragma once

#include "net/login/gcstoremsg.h"

#include <stdint.h>

int GcStoreOpen();
int GcStoreBegin(uint32_t a);
int GcStoreProductList();
int GcStoreProductList2();
// At most 128 items (an assertion).
int GcStoreQuoteCart(uint32_t count, const uint32_t* productIds, const uint32_t* quantities);
int GcStoreProductInfo(uint32_t a, uint32_t b);
int GcStoreSubmitForm(const wchar_t* text1, const wchar_t* text2);
int GcStoreOrder(const uint32_t values[5], const wchar_t* const texts[GC_STORE_ORDER_TEXTS]);
// Card texts that do not fit complete at once with
// GC_STORE_RESULT_CARD_TEXT_REFUSED; nothing is sent.
int GcStoreOrderCard(uint32_t count, const uint32_t* productIds, const uint32_t* quantities,
                     const uint32_t values[5], const wchar_t* const texts[GC_STORE_CARD_TEXTS]);
int GcStoreOrderPhone(const uint32_t values[3], const wchar_t* text);
int GcStoreQuery();

// The store's answers (messages 28-31, 35, 36, 38), registered with the
// login protocol's other handlers.
void GcStoreRegisterHandlers();
