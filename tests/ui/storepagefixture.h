// The store pages' fixture: a parent frame standing in for the store window
// that answers the cart query with the fixture's cart and records the
// store's UI messages broadcast ("show category 1", "show product 73",
// "category shown 0").
#pragma once

#include "uiharness.h"

#include "engine/controls/ctldroplist.h"
#include "net/login/gcstoremsg.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/ui/store/storerecord.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/uimsg/uimsgstore.h"

#include <string.h>
#include <string>
#include <vector>

namespace storetest {

// The player's choice in a drop list: the entry holding data is selected
// and the list tells its parent, as a click would; false without one.
inline bool ChooseByData(FrameId list, uint32_t data) {
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
        if (CtlDropListGetItemData(list, i) == data) {
            CtlDropListSetSelection(list, i);
            FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, i, 0);
            return true;
        }
    return false;
}

// A shop list giving the row's product one price in every currency, read
// as the store reads it and handed to the cart.
inline void SetPrice(StoreShopCart& cart, uint32_t row, float price, uint32_t currency) {
    GcStoreProductListRecord        list = {};
    const GcStoreMsgRecvListValues values = {GC_STORE_RECV_LIST_VALUES, 1, 0, currency};
    GcStoreListSetValues(&list, &values);
    GcStoreMsgRecvRow record = {};
    record.id = GC_STORE_RECV_ROW;
    record.value = StoreRowGetProductId(row);
    const float prices[4] = {price, price, price, price};
    memcpy(record.fields[0], prices, 16);
    ASSERT_TRUE(GcStoreListAddRow(&list, &record));
    const FrameMsgAppEvent event = {0, GC_STORE_CODE_PRODUCT_LIST, sizeof(list), &list};
    StoreShopList read = {};
    ASSERT_TRUE(StoreReadShopList(&event, &read));
    cart.ImportShopList(read);
}

// The account's first mask (its low word) and second mask.
inline void SetAccountMasks(uint32_t maskA, uint64_t maskB) {
    uint8_t wordA[8] = {}, wordB[8] = {};
    memcpy(wordA, &maskA, 4);
    memcpy(wordB, &maskB, 8);
    GcAccountSetWords(wordA, wordB, nullptr, 0);
}

class StorePageTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        SetAccountMasks(0, 0);
        store = Parent();
        RecordNotifications(store);
        for (uint32_t id = 0x20000000; id <= 0x20000010; ++id)
            FrameMsgSubscribe(store, id);
        spy.On(store, (uint32_t)UI_MSG_STORE_GET_CART,
               [this](const FrameMsgHdr*, const void*, void* reply) {
                   if (reply)
                       *(StoreShopCart**)reply = &cart;
               }, -1);
        const std::pair<UiStoreMsg, const char*> named[] = {
            {UI_MSG_STORE_SHOW_CATEGORY, "show category"}, {UI_MSG_STORE_SHOW_PRODUCT, "show product"},
            {UI_MSG_STORE_CATEGORY_SHOWN, "category shown"}};
        for (auto [id, name] : named)
            spy.On(store, (uint32_t)id,
                   [this, name = std::string(name)](const FrameMsgHdr*, const void* payload, void*) {
                       heard.push_back(name + " " + std::to_string(payload ? *(const uint32_t*)payload : 0));
                   }, -1);
    }
    void TearDown() override {
        SetAccountMasks(0, 0);
        UiWindowTest::TearDown();
    }
    std::string TakeHeard() {
        std::string out = Join(heard, " | ");
        heard.clear();
        return out;
    }
    std::vector<std::string> TakeSounds() { return record.Take("sound play"); }

    StoreShopCart            cart;
    FrameId                  store = 0;
    std::vector<std::string> heard;
};

}  // namespace storetest
