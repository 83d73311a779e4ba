// Replies are outside data: they also come from event recordings, so a size,
// count or code is checked before anything else is read.
#include "vx/ui/store/storerecord.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <stddef.h>

namespace {

// Copies the bytes instead of reading through a cast pointer, since the record may lie at any
// address. It checks no bounds: the caller must have matched the size first.
uint32_t ReadWord(const void* data, size_t offset) {
    uint32_t word;
    MemCopy(&word, (const uint8_t*)data + offset, 4);
    return word;
}

float ReadFloat(const void* data, size_t offset) {
    float value;
    MemCopy(&value, (const uint8_t*)data + offset, 4);
    return value;
}

// The size must match exactly; a longer reply is refused as well as a shorter one. A null data
// pointer fails even with the right size, and the log line then shows two equal numbers.
bool HasSize(const FrameMsgAppEvent* event, uint32_t code, uint32_t bytes) {
    if (!event || !event->data || event->bytes != bytes) {
        LogMsg(LOG_WARNING, "Store: reply %u of %u bytes refused (its record has %u)", code,
               event ? event->bytes : 0, bytes);
        return false;
    }
    return true;
}

}  // namespace

// Fills a local list and copies it out last, so a refused reply leaves *out as it was.
bool StoreReadShopList(const FrameMsgAppEvent* event, StoreShopList* out) {
    if (!ALWAYS(out) || !ALWAYS(event) || !ALWAYS(event->code == GC_STORE_CODE_PRODUCT_LIST))
        return false;
    if (!HasSize(event, event->code, sizeof(GcStoreProductListRecord)))
        return false;
    const void* data = event->data;
    StoreShopList list;
    list.status = ReadWord(data, offsetof(GcStoreProductListRecord, result));
    list.currency = ReadWord(data, offsetof(GcStoreProductListRecord, values));
    // The discount is the second word of values, right after the currency.
    list.discount = ReadWord(data, offsetof(GcStoreProductListRecord, values) + 4);
    list.itemCount = ReadWord(data, offsetof(GcStoreProductListRecord, count));
    // Only the pointer is kept. The product ids and prices are read from it later, so the list may
    // be used only while the event's data lives.
    list.record = data;
    // The currency picks a price column, so there is no harmless substitute for a bad one, unlike
    // the discount below.
    if (list.currency >= STORE_LIST_CURRENCIES) {
        LogMsg(LOG_WARNING, "Store: product list refused: currency %u", list.currency);
        return false;
    }
    if (list.itemCount > GC_STORE_ROWS) {
        LogMsg(LOG_WARNING, "Store: product list refused: %u items", list.itemCount);
        return false;
    }
    if (list.discount >= STORE_LIST_DISCOUNTS) {
        LogMsg(LOG_WARNING, "Store: product list's discount %u read as 0", list.discount);
        list.discount = 0;
    }
    *out = list;
    return true;
}

// Answers 0 for an item past the list.
uint32_t StoreShopListProductId(const StoreShopList& list, unsigned item) {
    if (!ALWAYS(list.record) || !ALWAYS(item < list.itemCount && item < GC_STORE_ROWS))
        return 0;
    return ReadWord(list.record, offsetof(GcStoreProductListRecord, rowValues) + item * 4u);
}

float StoreShopListPrice(const StoreShopList& list, unsigned table, unsigned currency, unsigned item) {
    if (!ALWAYS(list.record) || !ALWAYS(table < STORE_LIST_TABLES) || !ALWAYS(currency < STORE_LIST_CURRENCIES) ||
        !ALWAYS(item < GC_STORE_ROWS))
        return 0;
    // The prices lie as [table][currency][item]. Table 1, currency 2, item 3 is float 6 *
    // GC_STORE_ROWS + 3 of the columns.
    const size_t offset = offsetof(GcStoreProductListRecord, columns) + ((table * STORE_LIST_CURRENCIES + currency) * GC_STORE_ROWS + item) * 4u;
    return ReadFloat(list.record, offset);
}

bool StoreReadStatus(const FrameMsgAppEvent* event, uint32_t* status) {
    if (!ALWAYS(status) || !ALWAYS(event) || !ALWAYS(event->code == GC_STORE_CODE_BEGIN))
        return false;
    // Both accepted forms carry the status in their first word, so one read at offset 0 serves
    // them.
    if (!event->data || (event->bytes != 4 && event->bytes != sizeof(GcStoreResult))) {
        LogMsg(LOG_WARNING, "Store: reply %u of %u bytes refused (its record has 4 or 8)", event->code, event->bytes);
        return false;
    }
    *status = ReadWord(event->data, 0);
    return true;
}

bool StoreReadPurchase(const FrameMsgAppEvent* event, StorePurchase* out) {
    if (!ALWAYS(out) || !ALWAYS(event) ||
        !ALWAYS(event->code == GC_STORE_CODE_CARD || event->code == GC_STORE_CODE_PHONE))
        return false;
    if (!HasSize(event, event->code, sizeof(GcStoreOrderRecord)))
        return false;
    StorePurchase purchase;
    // Copying the whole record into an aligned local lets the fields be read directly afterwards.
    MemCopy(&purchase.record, event->data, sizeof(purchase.record));
    purchase.status = purchase.record.result;
    purchase.currency = purchase.record.val3;
    purchase.amount = purchase.record.negVal6;
    // Callers must test totalsShown before they use currency as an index, because the raw value is
    // passed on unchanged.
    purchase.totalsShown = purchase.currency < STORE_LIST_CURRENCIES;
    if (!purchase.totalsShown)
        LogMsg(LOG_WARNING, "Store: purchase of currency %u: its totals are not shown", purchase.currency);
    *out = purchase;
    return true;
}

bool StoreReadQuote(const FrameMsgAppEvent* event, GcStoreQuoteRecord* out) {
    if (!ALWAYS(out) || !ALWAYS(event) || !ALWAYS(event->code == GC_STORE_CODE_QUOTE))
        return false;
    if (!HasSize(event, event->code, sizeof(GcStoreQuoteRecord)))
        return false;
    GcStoreQuoteRecord quote;
    // The copy is made before count is checked, but into a local, so a quote with too many entries
    // never reaches the caller.
    MemCopy(&quote, event->data, sizeof(quote));
    if (quote.count > GC_STORE_QUOTE_LIST) {
        LogMsg(LOG_WARNING, "Store: quote refused: %u entries", quote.count);
        return false;
    }
    *out = quote;
    return true;
}

bool StoreReadProductInfo(const FrameMsgAppEvent* event, GcStoreProductInfoRecord* out) {
    if (!ALWAYS(out) || !ALWAYS(event) || !ALWAYS(event->code == GC_STORE_CODE_PRODUCT_INFO))
        return false;
    if (!HasSize(event, event->code, sizeof(GcStoreProductInfoRecord)))
        return false;
    // Only the size is checked here; the fields are handed on as received.
    GcStoreProductInfoRecord info;
    MemCopy(&info, event->data, sizeof(info));
    *out = info;
    return true;
}
