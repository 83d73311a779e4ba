// The friend list's login events and the trade client's server messages from
// arbitrary bytes, with the player's changes and the windows' getters between
// them.  The first byte chooses the script:
//   even: friend records, each a byte k and then
//     k below 0x80: event 35 with code 38, 39, 40, 44 or 41 (k % 5), a length
//       byte L and L bytes of data (an exact copy); bit 0x40 of k gives the
//       record key 1 (another connection's), bit 0x20 a head that announces
//       one byte more than the event holds;
//     k from 0x80: a change of the player, op k & 7 with two bytes a and b
//       (0 add, 1 remove, 2 category, 3 rename, 4 status, 5 getters, 6 clear,
//       7 start or stop);
//   odd: the record stream of msgrecords.h for the trade client's messages,
//     with its requests (op 0: request b % 8 with item a and quantity b),
//     getters (op 1) and the reset (op 2) between them.
// After the script the friend table's ids, counts and look-ups agree with
// its records, and the trade session's flags, pending request and offers are
// within their bounds, and nothing is pending outside a session.
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "fuzz/targets/msgrecords.h"
#include "vx/friend/friendtable.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/trade/cli/trdclictx.h"

#include <stdlib.h>
#include <string.h>

namespace {

const wchar_t* const s_names[8] = {
    L"Bran", L"Vessa", L"Orrin", L"", L"Kest", L"a name longer than its twenty units", L"Ilsa", L"Bran ",
};

void Post(uint32_t code, uint32_t key, const uint8_t* data, uint32_t bytes, bool overstated) {
    uint8_t* payload = (uint8_t*)malloc(sizeof(EventAppMessage) + bytes);
    EventAppMessage head = { code, key, bytes + (overstated ? 1 : 0) };
    memcpy(payload, &head, sizeof(head));
    if (bytes)
        memcpy(payload + sizeof(head), data, bytes);
    EVENT_INFO info = { 0, EVENT_APP_MESSAGE, (uint32_t)sizeof(head) + bytes, nullptr, nullptr };
    FriendOnEvent(&info, payload);
    free(payload);
}

// A record id the player's changes may name: the operations assert one.
uint32_t Existing(uint32_t a) {
    uint32_t cursor = 0;
    const FriendRecord* first = nullptr;
    for (const FriendRecord* r = FriendGetNext(&cursor); r; r = FriendGetNext(&cursor)) {
        if (!first)
            first = r;
        if (r->friendId == a)
            return a;
    }
    return first ? first->friendId : 0;
}

void FriendCommand(unsigned op, uint32_t a, uint32_t b) {
    const wchar_t* name = s_names[b % 8];
    switch (op) {
        case 0:
            if (*s_names[a % 8] && *name)
                FriendAdd(s_names[a % 8], name, b >> 3);
            return;
        case 1:
            if (uint32_t id = Existing(a))
                FriendRemove(id);
            return;
        case 2:
            if (uint32_t id = Existing(a))
                FriendSetCategory(id, b % 6);
            return;
        case 3:
            if (uint32_t id = Existing(a); id && *name)
                FriendRename(id, name);
            return;
        case 4: FriendSetPlayerStatus(b % FRIEND_STATUSES); return;
        case 5: {
            FriendFindByName(name);
            FriendFindByCharacterName(name);
            FriendIsIgnored(name);
            uint8_t guid[FRIEND_GUID_BYTES] = { (uint8_t)a };
            FriendFindByGuid(guid);
            FriendGetCategoryCount(b % FRIEND_CATEGORIES);
            FriendGetPlayerStatus();
            return;
        }
        case 6: FriendClear(); return;
        default:
            if (b & 1)
                FriendShutdown();
            else
                FriendStartup();
            return;
    }
}

void FriendScript(const uint8_t* data, size_t size) {
    static const uint32_t codes[5] = { 38, 39, 40, 44, 41 };
    size_t at = 0;
    while (at < size) {
        uint8_t kind = data[at++];
        if (kind & 0x80) {
            uint8_t a = at < size ? data[at++] : 0;
            uint8_t b = at < size ? data[at++] : 0;
            FriendCommand(kind & 7u, a, b);
            continue;
        }
        size_t length = at < size ? data[at++] : 0;
        if (length > size - at)
            length = size - at;
        Post(codes[kind % 5], (kind & 0x40) ? 1 : 0, data + at, (uint32_t)length, (kind & 0x20) != 0);
        at += length;
    }
    IFriend::Table().CheckConsistent();
    FriendClear();
    IFriend::Table().CheckEmpty();
}

void TradeCommand(unsigned op, const uint8_t* bytes) {
    const uint32_t a = bytes[0], b = bytes[1];
    if (op == 2) {
        TradeCliReset();
        return;
    }
    if (op == 1) {
        uint32_t gold, count;
        const TradeItem* items;
        TradeCliGetMyOffer(&gold, &count, &items);
        TradeCliGetPartnerOffer(&gold, &count, &items);
        TradeCliIsPending();
        TradeCliIsPartnerName(L"Orla");
        TradeCliSetPartnerName(a & 1 ? L"Orla" : nullptr);
        return;
    }
    switch (b % 8) {
        case 0: TradeCliCancel(); break;
        case 1: TradeCliAccept(); break;
        case 2: TradeCliOfferItem(a + 1, b * 2); break;  // up to 510: above the byte
        case 3: TradeCliWithdrawAccept(); break;
        case 4: TradeCliRemoveItem(a + 1); break;
        case 5: TradeCliChangeOffer(); break;
        case 6: TradeCliSubmitOffer(a * 1000); break;
        default: TradeCliOfferItem(a + 1, 1); break;
    }
}

void TradeCheck() {
    const TradeCliContext* context = ITradeCli::Ctx();
    ASSERT_TEXT(!(context->flags & ~7u), "trade flags");
    ASSERT_TEXT(context->pending <= TRADE_PENDING_SUBMIT, "trade pending");
    ASSERT_TEXT(context->mine.items.Count() <= TRADE_OFFER_ITEMS_LIMIT &&
                    context->partner.items.Count() <= TRADE_OFFER_ITEMS_LIMIT,
                "trade offers bounded");
    for (const TradeItem& item : context->mine.items)
        ASSERT_TEXT(item.quantity <= TRADE_QUANTITY_MAX, "own quantities travel in a byte");
    for (const TradeItem& item : context->partner.items)
        ASSERT_TEXT(item.itemId && item.itemId < ITEM_ID_LIMIT && item.quantity <= TRADE_QUANTITY_MAX,
                    "partner items");
    if (!(context->flags & TRADE_FLAG_OPEN))
        ASSERT_TEXT(!context->flags && !context->pending, "nothing pending outside a session");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16)
        return 0;
    static bool once = [] {
        TradeCliMsgRegister();
        return true;
    }();
    (void)once;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    if (data[0] & 1) {
        FuzzMsgRecords<2>(data + 1, size - 1, TradeCommand);
        TradeCheck();
    } else {
        FriendScript(data + 1, size - 1);
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
