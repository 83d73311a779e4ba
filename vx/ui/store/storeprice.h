// The store's price texts: an amount in a currency, and a price record (one
// price per currency, the currency shown, a regular price beside a sale
// price) as the coded text a price label shows.  Amounts are written by the
// one price formatter (StorePriceFormat), so both targets show the same
// digits.  The texts returned are temporary (engine/text/text.h).
#pragma once

#include "vx/ui/store/storeshopcart.h"

#include <stdint.h>

struct StorePriceRecord {
    float    prices[STORE_CURRENCIES];
    uint32_t currency;  // the index shown; 0 shows the prices of currencies 2 and 3
    float    regular;   // 0: none
};

// Text 34889 for currency 2 (a decimal comma), 34891 for currency 3, 33142
// for any other, with parameter 7 the amount's digits.
const wchar_t* StoreCurrencyText(uint32_t currency, float amount);
// The record's text: the currency's price (text 78936 with the regular price
// beside it when there is one), or for currency 0 the prices of currencies 2
// and 3 joined by text 2.  A currency past the last shows as currency 1.
const wchar_t* StorePriceText(const StorePriceRecord& record);
