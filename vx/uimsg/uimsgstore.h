// The store's UI messages: the second space (0x20000000 + n), whose ids
// character creation's rows of vx/uimsg/uimsgtable.inc also use (the two
// never run at once).  A UiStoreMsg names only a store message, so the typed
// broadcast, subscribe and payload overloads below take it without ever
// meeting a character-creation row of the same number.
#pragma once

#include "vx/uimsg/uimsg.h"

enum class UiStoreMsg : uint32_t {};
constexpr UiStoreMsg UI_MSG_STORE_CART_ADDED      = UiStoreMsg(0x20000000);
constexpr UiStoreMsg UI_MSG_STORE_CATEGORY_SHOWN  = UiStoreMsg(0x20000001);
constexpr UiStoreMsg UI_MSG_STORE_PURCHASE_DONE   = UiStoreMsg(0x20000002);
constexpr UiStoreMsg UI_MSG_STORE_LIST_RESET      = UiStoreMsg(0x20000003);
constexpr UiStoreMsg UI_MSG_STORE_GET_CART        = UiStoreMsg(0x20000004);
constexpr UiStoreMsg UI_MSG_STORE_GET_CATEGORY    = UiStoreMsg(0x20000005);
constexpr UiStoreMsg UI_MSG_STORE_FILE_READY      = UiStoreMsg(0x20000006);
constexpr UiStoreMsg UI_MSG_STORE_SHOW_PRODUCT    = UiStoreMsg(0x20000007);
constexpr UiStoreMsg UI_MSG_STORE_PAY_BY_PHONE    = UiStoreMsg(0x20000008);
constexpr UiStoreMsg UI_MSG_STORE_BUSY            = UiStoreMsg(0x20000009);
constexpr UiStoreMsg UI_MSG_STORE_CART_REMOVED    = UiStoreMsg(0x2000000A);
constexpr UiStoreMsg UI_MSG_STORE_CART_COUNT      = UiStoreMsg(0x2000000B);
constexpr UiStoreMsg UI_MSG_STORE_SHOW_CATEGORY   = UiStoreMsg(0x2000000C);
constexpr UiStoreMsg UI_MSG_STORE_SHOW_PROMO      = UiStoreMsg(0x2000000D);
constexpr UiStoreMsg UI_MSG_STORE_ROW_REPLACED    = UiStoreMsg(0x2000000E);
constexpr UiStoreMsg UI_MSG_STORE_ROWS_REPLACED   = UiStoreMsg(0x2000000F);
constexpr UiStoreMsg UI_MSG_STORE_LINK_SHOWN      = UiStoreMsg(0x20000010);

struct UiMsgStoreRow {
    uint32_t row;  // a store row, 0 to 99
};
// UI_MSG_STORE_CART_REMOVED: the row removed, -1 once a clear has emptied the cart.
struct UiMsgStoreRemoved {
    int32_t row;
};
struct UiMsgStoreCount {
    uint32_t row;
    uint32_t count;
};
struct UiMsgStoreReplaced {
    uint32_t oldRow;
    uint32_t newRow;
};
struct UiMsgStoreCategory {
    uint32_t category;
};
struct UiMsgStorePurchase {
    uint32_t success;  // 1 success, 0 failure
};
struct UiMsgStoreFile {
    uint32_t fileId;
};
class StoreShopCart;

template <UiStoreMsg Id>
struct UiStoreMsgDef;
#define UI_STORE_MSG_ROW(id_, payload)                            \
    template <>                                                   \
    struct UiStoreMsgDef<id_> {                                   \
        using Payload = payload;                                  \
    };
UI_STORE_MSG_ROW(UI_MSG_STORE_CART_ADDED, UiMsgStoreRow)
UI_STORE_MSG_ROW(UI_MSG_STORE_CATEGORY_SHOWN, UiMsgStoreCategory)
UI_STORE_MSG_ROW(UI_MSG_STORE_PURCHASE_DONE, UiMsgStorePurchase)
UI_STORE_MSG_ROW(UI_MSG_STORE_LIST_RESET, UiMsgNone)
UI_STORE_MSG_ROW(UI_MSG_STORE_GET_CART, UiMsgNone)       // reply: StoreShopCart*
UI_STORE_MSG_ROW(UI_MSG_STORE_GET_CATEGORY, UiMsgNone)   // reply: uint32_t, preset by the asker
UI_STORE_MSG_ROW(UI_MSG_STORE_FILE_READY, UiMsgStoreFile)
UI_STORE_MSG_ROW(UI_MSG_STORE_SHOW_PRODUCT, UiMsgStoreRow)
UI_STORE_MSG_ROW(UI_MSG_STORE_PAY_BY_PHONE, UiMsgStoreRow)
UI_STORE_MSG_ROW(UI_MSG_STORE_BUSY, UiMsgNone)
UI_STORE_MSG_ROW(UI_MSG_STORE_CART_REMOVED, UiMsgStoreRemoved)
UI_STORE_MSG_ROW(UI_MSG_STORE_CART_COUNT, UiMsgStoreCount)
UI_STORE_MSG_ROW(UI_MSG_STORE_SHOW_CATEGORY, UiMsgStoreCategory)
UI_STORE_MSG_ROW(UI_MSG_STORE_SHOW_PROMO, UiMsgNone)
UI_STORE_MSG_ROW(UI_MSG_STORE_ROW_REPLACED, UiMsgStoreReplaced)
UI_STORE_MSG_ROW(UI_MSG_STORE_ROWS_REPLACED, UiMsgNone)
UI_STORE_MSG_ROW(UI_MSG_STORE_LINK_SHOWN, UiMsgNone)
#undef UI_STORE_MSG_ROW

template <UiStoreMsg Id>
struct UiStoreMsgReply {
    using Type = void;
};
template <>
struct UiStoreMsgReply<UI_MSG_STORE_GET_CART> {
    using Type = StoreShopCart*;  // the store window's cart; the asker presets null
};
template <>
struct UiStoreMsgReply<UI_MSG_STORE_GET_CATEGORY> {
    using Type = uint32_t;  // the category index shown
};

template <UiStoreMsg Id>
using UiStoreMsgPayloadOf = typename UiStoreMsgDef<Id>::Payload;

template <UiStoreMsg Id>
inline void UiMsgBroadcast(const UiStoreMsgPayloadOf<Id>& payload) {
    static_assert(!__is_same(UiStoreMsgPayloadOf<Id>, UiMsgNone), "this message carries no payload");
    FrameMsgBroadcast((uint32_t)Id, &payload, nullptr);
}
template <UiStoreMsg Id>
inline void UiMsgBroadcast() {
    static_assert(__is_same(UiStoreMsgPayloadOf<Id>, UiMsgNone), "this message carries a payload");
    FrameMsgBroadcast((uint32_t)Id, nullptr, nullptr);
}
// A query without payload: the receivers answer through the reply, which
// the asker presets.
template <UiStoreMsg Id>
inline void UiMsgBroadcast(typename UiStoreMsgReply<Id>::Type* reply) {
    static_assert(__is_same(UiStoreMsgPayloadOf<Id>, UiMsgNone), "a query without payload");
    FrameMsgBroadcast((uint32_t)Id, nullptr, reply);
}
template <UiStoreMsg Id>
inline void UiMsgSubscribe(FrameId frame) {
    static_assert(sizeof(UiStoreMsgDef<Id>) > 0, "a store message");
    FrameMsgSubscribe(frame, (uint32_t)Id);
}
template <UiStoreMsg Id>
inline const UiStoreMsgPayloadOf<Id>* UiMsgPayload(uint32_t msgId, const void* payload) {
    return msgId == (uint32_t)Id ? (const UiStoreMsgPayloadOf<Id>*)payload : nullptr;
}
// The reply slot of a received query, typed; null for another message.
template <UiStoreMsg Id>
inline typename UiStoreMsgReply<Id>::Type* UiMsgReplySlot(uint32_t msgId, void* reply) {
    return msgId == (uint32_t)Id ? (typename UiStoreMsgReply<Id>::Type*)reply : nullptr;
}
