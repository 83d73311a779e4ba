/*
 * Builds price texts in two stages: an amount becomes digits with the currency's decimal mark, and
 * the digits become the parameter of that currency's text. A record chooses which of its prices
 * take that path and how the results are combined.
 */
#include "vx/ui/store/storeprice.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"

namespace {

enum : TextId {
    TEXT_PRICE_OTHER = 33142,
    TEXT_PRICE_COMMA = 34889,
    TEXT_PRICE_THIRD = 34891,
    TEXT_PRICE_JOIN = 2,
    TEXT_PRICE_REGULAR = 78936,
};

constexpr unsigned PRICE_CHARS = 128;  // at most 127 characters of digits

}  // namespace

const wchar_t* StoreCurrencyText(uint32_t currency, float amount) {
    wchar_t digits[PRICE_CHARS];
    StorePriceFormat(amount, currency == 2 ? L',' : L'.', digits, PRICE_CHARS);
    const TextId id = currency == 2 ? TEXT_PRICE_COMMA : currency == 3 ? TEXT_PRICE_THIRD : TEXT_PRICE_OTHER;
    return TextEncodeParams(id, TEXT_PARAM_STR1, digits, 0);
}

const wchar_t* StorePriceText(const StorePriceRecord& record) {
    // Works on a copy, because an index past the last must be replaced before it reads the prices
    // array.
    uint32_t currency = record.currency;
    if (currency >= STORE_CURRENCIES) {
        LogMsg(LOG_WARNING, "Store: price of currency %u shown as currency 1", currency);
        currency = 1;
    }
    if (currency == 0) {
        const wchar_t* both = TextConcat(StoreCurrencyText(2, record.prices[2]), TEXT_PRICE_JOIN);
        return TextConcatCoded(both, StoreCurrencyText(3, record.prices[3]));
    }
    const wchar_t* price = StoreCurrencyText(currency, record.prices[currency]);
    // Written as a negation so that a NaN regular price counts as none, like zero or a negative
    // one.
    if (!(record.regular > 0))
        return price;
    return TextEncodeParams(TEXT_PRICE_REGULAR, TEXT_PARAM_CODED1, StoreCurrencyText(currency, record.regular),
                            TEXT_PARAM_CODED1 + 1, price, 0);
}
