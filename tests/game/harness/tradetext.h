// A trade offer as the tests read it: "GOLD ITEMxQUANTITY ...".
#pragma once

#include "vx/trade/cli/trdcliapi.h"

#include <string>

// Flattens either side's offer, as the trade client reports it, into one comparable string.
inline std::string TradeOfferText(bool mine) {
    uint32_t gold = 0, count = 0;
    const TradeItem* items = nullptr;
    if (mine)
        TradeCliGetMyOffer(&gold, &count, &items);
    else
        TradeCliGetPartnerOffer(&gold, &count, &items);
    std::string text = std::to_string(gold);
    // Each item brings its own leading space: 5 gold alone gives "5", with three of item 7 "5
    // 7x3".
    for (uint32_t i = 0; i < count; ++i)
        text += " " + std::to_string(items[i].itemId) + "x" + std::to_string(items[i].quantity);
    return text;
}
