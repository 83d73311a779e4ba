// The store's model: the cart of store rows with their counts, the prices of
// the last shop list, and the product rules that say how many more units of
// a row the account may buy given what it owns and what the cart holds.
// Every change of the cart is announced with the store's UI messages
// (vx/uimsg/uimsg.h).  Everything runs on the user-interface thread.
#pragma once

#include "base/rtl/array.h"
#include "vx/const/conststore.h"

#include <stdint.h>

struct StoreShopList;
struct StorePurchase;

constexpr uint32_t STORE_ROW_NONE = 100;
constexpr unsigned STORE_CURRENCIES = 4;
constexpr uint32_t STORE_CART_MAX_UNITS = 127;  // more units in the cart block every row (reason 5)

// Why a row cannot be added (GetBlockReason).
enum : uint32_t {
    STORE_BLOCK_NONE = 0,          // may be added
    STORE_BLOCK_UNAVAILABLE = 1,   // owned, limit reached or excluded
    STORE_BLOCK_NEEDS_CAMPAIGN = 2,
    STORE_BLOCK_NEEDS_FIRST = 3,   // needs campaign 1
    STORE_BLOCK_NEEDS_MATCHING = 4,
    STORE_BLOCK_CART_FULL = 5,
};

struct StoreCartItem {
    const StoreData* row;
    uint32_t         count;
};

class StoreShopCart {
public:
    StoreShopCart();

    // A row already in the cart grows by one (UI_MSG_STORE_CART_COUNT), else
    // it is appended (UI_MSG_STORE_CART_ADDED).  No rule is checked here.
    void Add(uint32_t row);
    // The row must be in the cart; stores the smaller of count and what the
    // rules allow without the cart.
    void SetCount(uint32_t row, uint32_t count);
    // The row must be in the cart; rows that depended on it go too.
    void Remove(uint32_t row);
    void Clear();

    int      IndexOf(uint32_t row) const;  // -1 without entry
    uint32_t CountOf(uint32_t row) const;  // 0 without entry
    unsigned ItemCount() const { return m_items.Count(); }
    // At least one entry and none with a count of 0: the cart can be ordered.
    bool IsOrderable() const;
    const StoreCartItem& Item(unsigned index) const { return m_items[index]; }

    // A list the reader accepted: currency, discount and every price.
    void ImportShopList(const StoreShopList& list);
    uint32_t GetCurrency() const { return m_currency; }
    uint32_t GetDiscount() const { return m_discount; }
    uint32_t GetBaseCampaign() const { return m_baseCampaign; }

    void     SetPhoneRow(uint32_t row);
    uint32_t GetPhoneRow() const { return m_phoneRow; }
    uint32_t GetPhoneProductId() const;
    void     GetPhonePricesB(float out[STORE_CURRENCIES]) const;
    void     GetPhonePricesC(float out[STORE_CURRENCIES]) const;

    bool IsOffered(uint32_t row) const;
    void MarkPaid(const StorePurchase& result);
    bool IsPaid() const { return m_paid != 0; }
    void     SetAccountFlags(uint32_t flags) { m_accountFlags = flags; }
    uint32_t TestFlags(uint32_t mask) const { return m_accountFlags & mask; }

    // Moves the entries to the rows of the current region.
    void UpdateRegion();

    uint32_t GetAvailable(uint32_t row, bool countCart) const;
    uint32_t GetBlockReason(uint32_t row) const;
    bool     IsMarked(uint32_t row, bool consultBase) const;
    // Whether the cart holds a row of the campaign lists of the given bits
    // (2, 4, 8: campaigns 1 to 3; 16: the expansion).
    bool HasCampaignProduct(uint32_t bits) const;

private:
    void     PickBase();
    bool     ReplaceRow(unsigned index, const StoreData* old, unsigned region);
    uint32_t Available(uint32_t row, bool countCart, bool ownTermInSum) const;

    TArray<StoreCartItem> m_items;
    uint32_t m_phoneRow;
    uint32_t m_currency;
    uint32_t m_discount;
    uint32_t m_accountFlags;
    uint32_t m_baseCampaign;
    uint32_t m_paid;
};

// The store window's cart (asked with UI_MSG_STORE_GET_CART), null without a store.
StoreShopCart* StoreGetCart();
// Tests only: the rows IsOffered admits (null: none, the program's answer).
void StoreShopCartTestSetOffer(bool (*offered)(uint32_t row));

// The server's product id of a store row (31 for an unknown row).
uint32_t StoreRowGetProductId(uint32_t row);
// The row's price in each currency from the last shop list (0 for none).
void StoreGetPrices(uint32_t row, float out[STORE_CURRENCIES]);
void StoreGetHalfPrices(uint32_t row, float out[STORE_CURRENCIES]);
// The regular price shown beside a sale price, 0 for none.
float StoreGetRegularPrice(uint32_t currency, float price);
// The store's current region: the home territory and the display language.
unsigned StoreGetRegion();
// A price as text with two decimals and the separator given ("4.99",
// "4,99"), rounded to the cent in integers so both targets write the same
// digits; a negative or not finite price or one past 10^9 writes "0" and
// the separator and zeros.  Cut to chars units with its terminator.
void StorePriceFormat(float price, wchar_t separator, wchar_t* out, unsigned chars);
