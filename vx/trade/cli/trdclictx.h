// The trade client's context, for the module's own files.
#pragma once

#include "vx/trade/cli/trdcliapi.h"

#include "base/rtl/array.h"

struct TradeOffer {
    uint32_t          gold = 0;
    TArray<TradeItem> items{ 32 };
};

struct TradeCliContext {
    uint32_t          flags = 0;
    uint32_t          pending = TRADE_PENDING_NONE;
    uint32_t          pendingArg = 0;       // the item or the gold
    uint32_t          pendingQuantity = 0;
    TradeOffer        mine;
    TradeOffer        partner;
    TArray<wchar_t>   partnerName{ 32 };    // empty: none; else terminated
};

namespace ITradeCli {

TradeCliContext* Ctx();
void Send(uint32_t bytes, const void* msg);
// The end of a session: UI_MSG_TRADE_ITEM_WITHDRAWN for each item of the
// player's offer; then no flags, nothing pending, both offers empty; then
// `uiMsg`.
void EndSession(uint32_t uiMsg);

}  // namespace ITradeCli
