// The store's product list refilled with all 64 rows of category 1 offered
// (a cart change: the list made to hold the rows offered, in key order,
// then one frame), against 64 plain frames created and destroyed with one
// frame.  Goal: the refill at most twice the plain frames.  Also, without a
// goal, what the 64 cards cost when the offer takes them all away and gives
// them back (each made anew: five frames, a text and a file look-up).
#include "benchtime.h"
#include "benchui.h"

#include "engine/controls/ctlframelist.h"
#include "vx/const/conststore.h"
#include "vx/ui/store/storeproducts.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/uimsg/uimsgstore.h"

#include <stdio.h>

namespace {

constexpr unsigned CARDS = 64;

StoreShopCart* s_cart = nullptr;

bool s_offerNone = false;
bool OfferAll(uint32_t) { return !s_offerNone; }

// The store window's part: it answers the cart query.
int32_t StoreStandInProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == (uint32_t)UI_MSG_STORE_GET_CART && reply) {
        *(StoreShopCart**)reply = s_cart;
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

unsigned CountCards(FrameId list) {
    const FrameId cards = StoreProductListGetCards(list);
    unsigned      n = 0;
    int32_t       code = 0;
    for (FrameId item = CtlFrameListGetRelatedItem(cards, CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
         item = CtlFrameListGetRelatedItem(cards, CTL_FRAMELIST_RELATION_NEXT, code, &code))
        ++n;
    return n;
}

}  // namespace

int main() {
    BenchUiSession ui(L"storeproducts", BENCH_UI_PREFS);
    if (!ui.ready)
        return 1;
    StoreShopCart cart;
    s_cart = &cart;
    StoreShopCartTestSetOffer(OfferAll);
    const FrameId store = BenchFrameCreateAt(0, 0, 7, StoreStandInProc, Vec2{0, 0}, Vec2{1024, 768});
    FrameMsgSubscribe(store, (uint32_t)UI_MSG_STORE_GET_CART);
    const FrameId list = BenchFrameCreateAt(store, 0x300, 0, StoreProductListProc, Vec2{0, 0}, Vec2{290, 700});
    UiMsgBroadcast<UI_MSG_STORE_CATEGORY_SHOWN>(UiMsgStoreCategory{1});
    for (int i = 0; i < 600 && CountCards(list) < CARDS; ++i)
        BenchFramePass();

    unsigned     listed = 0;
    const double refill = BenchSecondsPerCall([&](unsigned) {
        UiMsgBroadcast<UI_MSG_STORE_CART_COUNT>(UiMsgStoreCount{0, 0});
        BenchFramePass();
    });
    listed = CountCards(list);
    const double remade = BenchSecondsPerCall([&](unsigned) {
        s_offerNone = true;
        UiMsgBroadcast<UI_MSG_STORE_CART_COUNT>(UiMsgStoreCount{0, 0});
        s_offerNone = false;
        UiMsgBroadcast<UI_MSG_STORE_CART_COUNT>(UiMsgStoreCount{0, 0});
        BenchFramePass();
    });
    const bool remadeAll = CountCards(list) == CARDS;

    const FrameId parent = BenchFrameCreateAt(store, 0x300, 1, FrameDefProc, Vec2{0, 0}, Vec2{290, 700});
    const double plain = BenchSecondsPerCall([&](unsigned) {
        FrameId frames[CARDS];
        for (unsigned i = 0; i < CARDS; ++i)
            frames[i] = FrameCreate(parent, 0x300, (int32_t)i, FrameDefProc, 0, nullptr);
        for (unsigned i = 0; i < CARDS; ++i)
            FrameDestroy(frames[i]);
        BenchFramePass();
    });
    BenchFrameDestroy(store);
    StoreShopCartTestSetOffer(nullptr);
    s_cart = nullptr;

    printf("product list: %u cards refilled on a cart change (one frame) %8.3f ms; %u plain frames created and "
           "destroyed with one frame %8.3f ms; ratio %.2f (goal <= 2)\n",
           listed, refill * 1e3, CARDS, plain * 1e3, plain > 0 ? refill / plain : 0);
    printf("product list: the %u cards taken away and made again (one frame) %8.3f ms; ratio %.2f to the plain "
           "frames (no goal)\n",
           CARDS, remade * 1e3, plain > 0 ? remade / plain : 0);
    return listed == CARDS && remadeAll ? 0 : 1;
}
