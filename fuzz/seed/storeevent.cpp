// Seeds of the storeevent target (its format is in
// fuzz/targets/storeevent.cpp): the store's reply records filled by the
// connection layer's own writers (net/login/gcstoremsg.h) as it posts them,
// with the cart operations around them.
#include "fuzz/seed/seed.h"
#include "net/login/gcstoremsg.h"

#include <string.h>

namespace {

enum : uint8_t { STATUS, LIST, CARD, QUOTE, INFO, PHONE };

uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

struct Script : SeedScript {
    // A product list as the login layer completes it: message 29's values,
    // then a row (message 35) per product.
    void List(uint32_t currency, uint32_t discount, unsigned products, uint32_t firstProduct) {
        GcStoreProductListRecord list = {};
        GcStoreMsgRecvListValues values = {GC_STORE_RECV_LIST_VALUES, 1, discount, currency};
        GcStoreListSetValues(&list, &values);
        for (unsigned i = 0; i < products; ++i) {
            GcStoreMsgRecvRow row = {};
            row.value = firstProduct + i;
            const float prices[3][4] = {{4.99f, 4.99f, 6.74f, 2.99f}, {1, 2, 3, 4}, {5, 6, 7, 8}};
            memcpy(row.fields, prices, sizeof(prices));
            GcStoreListAddRow(&list, &row);
        }
        Event(LIST, &list, sizeof(list));
    }
    void Order(uint8_t kind, uint32_t currency, float charged) {
        GcStoreMsgRecvTotals msg = {GC_STORE_RECV_TOTALS, 1, {42, 2, currency, Bits(1.5f), Bits(2.5f), Bits(-charged),
                                                               Bits(4.5f), Bits(5.5f)}};
        GcStoreTotals totals;
        GcStoreTotalsSet(&totals, &msg, true);
        GcStoreOrderRecord order = {};
        GcStoreOrderSetTotals(&order, &totals);
        Event(kind, &order, sizeof(order));
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    {   // A list, a cart of campaign rows and their dependents, a purchase.
        Script s;
        s.Do(3, 1, 0);
        s.List(1, 0, 77, 1);
        s.Do(0, 63, 0);
        s.Do(0, 50, 0);
        s.Do(0, 87, 0);
        s.Do(2, 87, 7);
        s.Do(4, 19, 1);
        s.Do(1, 63, 0);
        s.Do(7, 7, '.');
        s.Order(CARD, 1, 4.99f);
        s.Do(5, 0, 0);
        s.Save(dir, "cart");
    }
    {   // Every reply once; the store's status of 8 bytes.
        Script s;
        GcStoreResult status = {176, 0};
        s.Event(STATUS, &status, sizeof(status));
        s.List(2, 1, 3, 2);
        GcStoreQuoteRecord quote = {};
        GcStoreMsgRecvQuote lists = {GC_STORE_RECV_QUOTE, 1, {2, {7, 8}}, {2, {9, 10}}};
        GcStoreQuoteSetLists(&quote, &lists);
        s.Event(QUOTE, &quote, sizeof(quote));
        GcStoreMsgRecvInfo infoMsg = {GC_STORE_RECV_INFO, 1, 31, Bits(12.5f), L"EUR", L"Pack", L"ok"};
        GcStoreProductInfoRecord info = {};
        GcStoreInfoSet(&info, &infoMsg);
        s.Event(INFO, &info, sizeof(info));
        s.Order(PHONE, 4, 2.0f);
        s.Do(0, 0, 0);
        s.Do(0, 7, 0);
        s.Do(6, 0, 0);
        s.Save(dir, "replies");
    }
    {   // A list of 128 rows and one whose currency is out of range.
        Script s;
        s.List(3, 4, 128, 1);
        s.List(4, 0, 1, 1);
        s.Do(4, 70, 0xFF);
        s.Save(dir, "lists");
    }
    return 0;
}
