// The store's replies (codes 55, 56, 59, 60, 190 and 201) of any size and
// content read by the store's readers, a product list that reads imported
// into the cart, with the player's cart operations between them.  The input
// is a stream of records:
//   a byte k below 0x80: a reply of code 55, 56, 59, 60, 190 or 201 (k % 6),
//     a little-endian u16 length and that many bytes (cut at the end of the
//     input), in a heap block of exactly that size;
//   a byte 0x80 + op with two argument bytes a and b:
//     op 0: row a % 100 added;
//     op 1: row a % 100 removed when it is in the cart;
//     op 2: its count set to b when it is in the cart;
//     op 3: the account: the first mask's low byte a, the second mask's
//       bytes 2 and 4 from b, the record counts seeded with a ^ b;
//     op 4: the rules and the marks of row a % 100 (and of row 100), the
//       account flags b << 4;
//     op 5: the cart cleared;
//     op 6: the regional rows picked again;
//     op 7: the prices of row a % 101 written with separator b.
// The cart never holds a row twice nor more than the rows there are, a
// count set is one the rules allowed, and a read list's header is in range.
#include "base/rtl/err.h"
#include "fuzz/targets/fuzzscript.h"
#include "vx/ui/store/storerecord.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/uimsg/uimsgstore.h"

#include <stdlib.h>
#include <string.h>

// The host's account (fuzz/host/client.cpp).
extern uint8_t  g_fuzzAccountMasks[2][8];
extern uint32_t g_fuzzAccountCountSeed;

namespace {

constexpr uint32_t s_codes[] = {GC_STORE_CODE_BEGIN, GC_STORE_CODE_PRODUCT_LIST, GC_STORE_CODE_CARD,
                                GC_STORE_CODE_QUOTE, GC_STORE_CODE_PRODUCT_INFO, GC_STORE_CODE_PHONE};

int32_t SpyProc(const FrameMsgHdr*, const void*, void*) { return 1; }

void Reply(StoreShopCart* cart, uint32_t code, const uint8_t* body, uint32_t bytes) {
    uint8_t* data = (uint8_t*)malloc(bytes ? bytes : 1);
    if (bytes)
        memcpy(data, body, bytes);
    const FrameMsgAppEvent event = {0, code, bytes, data};
    switch (code) {
    case GC_STORE_CODE_BEGIN: {
        uint32_t status;
        (void)StoreReadStatus(&event, &status);
        break;
    }
    case GC_STORE_CODE_PRODUCT_LIST: {
        StoreShopList list;
        if (StoreReadShopList(&event, &list)) {
            ASSERT_TEXT(list.currency < STORE_LIST_CURRENCIES && list.discount < STORE_LIST_DISCOUNTS &&
                            list.itemCount <= GC_STORE_ROWS,
                        "a read list's header is in range");
            cart->ImportShopList(list);
        }
        break;
    }
    case GC_STORE_CODE_CARD:
    case GC_STORE_CODE_PHONE: {
        StorePurchase purchase;
        if (StoreReadPurchase(&event, &purchase))
            cart->MarkPaid(purchase);
        break;
    }
    case GC_STORE_CODE_QUOTE: {
        GcStoreQuoteRecord quote;
        if (StoreReadQuote(&event, &quote))
            ASSERT_TEXT(quote.count <= GC_STORE_QUOTE_LIST, "a read quote's count is in range");
        break;
    }
    default: {
        GcStoreProductInfoRecord info;
        (void)StoreReadProductInfo(&event, &info);
        break;
    }
    }
    free(data);
}

void Command(StoreShopCart* cart, unsigned op, uint8_t a, uint8_t b) {
    const uint32_t row = a % STORE_ROWS;
    switch (op) {
    case 0: cart->Add(row); break;
    case 1:
        if (cart->IndexOf(row) >= 0)
            cart->Remove(row);
        break;
    case 2:
        if (cart->IndexOf(row) >= 0) {
            const uint32_t allowed = cart->GetAvailable(row, false);
            cart->SetCount(row, b);
            ASSERT_TEXT(cart->CountOf(row) <= b && cart->CountOf(row) <= allowed, "a count the rules allowed");
        }
        break;
    case 3:
        g_fuzzAccountMasks[0][0] = a;
        g_fuzzAccountMasks[1][2] = b;
        g_fuzzAccountMasks[1][4] = (uint8_t)(b >> 4);
        g_fuzzAccountCountSeed = a ^ b;
        break;
    case 4:
        cart->SetAccountFlags((uint32_t)b << 4);
        (void)cart->GetAvailable(row, true);
        (void)cart->GetBlockReason(row);
        (void)cart->IsMarked(row, b & 1);
        (void)cart->GetAvailable(STORE_ROW_NONE, true);
        (void)cart->GetBlockReason(STORE_ROW_NONE);
        break;
    case 5: cart->Clear(); break;
    case 6: cart->UpdateRegion(); break;
    default: {
        float prices[STORE_CURRENCIES];
        StoreGetPrices(a % (STORE_ROWS + 1), prices);
        for (float price : prices) {
            wchar_t text[16];
            StorePriceFormat(price, b, text, b % 16 + 1u);
            (void)StoreGetRegularPrice(b % 5, price);
        }
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    FuzzClientContext client(SpyProc, (uint32_t)UI_MSG_STORE_CART_ADDED);
    memset(g_fuzzAccountMasks, 0, sizeof(g_fuzzAccountMasks));
    g_fuzzAccountCountSeed = 0;
    StoreShopCart cart;
    FuzzScript script(data, size);
    FuzzScriptRecord r;
    while (script.Next(&r)) {
        if (r.command)
            Command(&cart, r.kind, r.a, r.b);
        else
            Reply(&cart, s_codes[r.kind % 6], r.body, r.bytes);
        ASSERT_TEXT(cart.ItemCount() <= STORE_ROWS, "each row at most once in the cart");
        for (unsigned i = 0; i < cart.ItemCount(); ++i)
            ASSERT_TEXT(cart.IndexOf(cart.Item(i).row->id) == (int)i, "each row at most once in the cart");
    }
    return 0;
}
