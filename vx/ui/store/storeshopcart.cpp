// The cart and the product rules.  The rules read the account through the
// login layer's getters (its two masks and its record counts) each time they
// are asked, so they follow the account without being told.
#include "vx/ui/store/storeshopcart.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/text/text.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/ui/store/storerecord.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsgstore.h"

namespace {

// The first index is the table, then the row and the currency. StoreGetPrices reads table 0, and
// GetPhonePricesB and GetPhonePricesC read tables 1 and 2. The array is shared by all carts and
// holds zeros until ImportShopList fills it.
constexpr unsigned STORE_TABLES = 3;  // the price table, then the phone's second and third
float s_prices[STORE_TABLES][STORE_ROWS][STORE_CURRENCIES];

// The campaign lists of HasCampaignProduct, by bit.
constexpr uint32_t STORE_CAMPAIGN_1 = 2, STORE_CAMPAIGN_2 = 4, STORE_CAMPAIGN_3 = 8, STORE_EXPANSION = 16;
// The cart bits of campaigns 1 to 3 are 2, 4 and 8, twice the 1, 2 and 4 used in StoreKind and the
// account mask. Mixing the two sets shifts every rule by one campaign.
constexpr uint32_t STORE_ANY_CAMPAIGN = STORE_CAMPAIGN_1 | STORE_CAMPAIGN_2 | STORE_CAMPAIGN_3;
constexpr uint32_t STORE_ALL_CAMPAIGNS = STORE_ANY_CAMPAIGN | STORE_EXPANSION;
struct CampaignList {
    uint32_t bit;
    uint8_t  rows[12];
    // Needed because the unused tail of rows is zero and 0 is itself a row id.
    unsigned count;
};
// A row may stand in several lists: 63 counts for campaigns 1 to 3, and 67 for those and the
// expansion.
constexpr CampaignList s_campaignLists[] = {
    {STORE_CAMPAIGN_1, {31, 32, 33, 34, 35, 36, 63, 18, 64, 67}, 10},
    {STORE_CAMPAIGN_2, {7, 8, 9, 10, 11, 12, 63, 65, 67}, 9},
    {STORE_CAMPAIGN_3, {14, 63, 66, 67}, 4},
    {STORE_EXPANSION, {17, 18, 64, 65, 66, 67}, 6},
};

// The first of these rows found in the cart is the base campaign, so 14 comes before 7 to 12, and
// those before 31 to 36.
constexpr uint8_t s_basePriority[] = {14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36};

// Rows examined after a removal, in this order.
constexpr uint8_t s_dependentRows[] = {87, 88, 89, 84, 80, 85, 81, 82, 86, 83, 74, 75, 76, 77, 78, 79, 73, 71, 72,
                                       70, 68, 69, 61, 58, 59, 60, 62, 19, 56, 17, 49, 50, 51, 52, 53, 55, 57};

// A row's product kind; rows without one can never be bought.
struct StoreKind {
    // Available refuses the row when the account or the cart already has one of these campaigns.
    uint8_t  campaignBits;  // 1, 2, 4: campaigns 1 to 3
    uint32_t maskLow;       // features the account may already own
    uint32_t maskHigh;
    uint16_t record;        // the account record counting what it owns, 0 none
    uint8_t  row;
};
// The columns follow StoreKind's fields. {1, 0x20000, 0, 0, 18} is row 18: part of campaign 1,
// refused when the account's second mask has 0x20000, and counted by no record. Rows 20 to 26, 30
// and 84 to 86 have no entry.
constexpr StoreKind s_storeKinds[] = {
    {1, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 2}, {1, 0, 0, 0, 3}, {1, 0, 0, 0, 4}, {1, 0, 0, 0, 5},
    {1, 0, 0, 0, 6},
    {2, 0, 0, 0, 7}, {2, 0, 0, 0, 8}, {2, 0, 0, 0, 9}, {2, 0, 0, 0, 10}, {2, 0, 0, 0, 11}, {2, 0, 0, 0, 12},
    {2, 0, 0, 0, 13},
    {4, 0, 0, 0, 14}, {4, 0, 0, 0, 15},
    {0, 0x10000, 0, 0, 16},
    {0, 0x20000, 0, 0, 17},
    {1, 0x20000, 0, 0, 18},
    {0, 0, 0, 1, 19},
    {0, 0, 0, 15, 27}, {0, 0, 0, 17, 28}, {0, 0, 0, 18, 29},
    {1, 0x3F80, 0, 0, 31}, {1, 0x3F80, 0, 0, 32}, {1, 0x3F80, 0, 0, 33}, {1, 0x3F80, 0, 0, 34},
    {1, 0x3F80, 0, 0, 35}, {1, 0x3F80, 0, 0, 36},
    {0, 0x3F80, 0, 0, 37}, {0, 0x3F80, 0, 0, 38}, {0, 0x3F80, 0, 0, 39}, {0, 0x3F80, 0, 0, 40},
    {0, 0x3F80, 0, 0, 41}, {0, 0x3F80, 0, 0, 42},
    {1, 0x3F80, 0, 0, 43}, {1, 0x3F80, 0, 0, 44}, {1, 0x3F80, 0, 0, 45}, {1, 0x3F80, 0, 0, 46},
    {1, 0x3F80, 0, 0, 47}, {1, 0x3F80, 0, 0, 48},
    {0, 0, 0, 28, 49}, {0, 0, 0, 29, 50}, {0, 0, 0, 30, 51}, {0, 0, 0, 31, 52}, {0, 0, 0, 32, 53},
    {0, 0, 0, 88, 54}, {0, 0, 0, 33, 55},
    {0, 0, 2, 0, 56},
    {0, 0, 0, 87, 57},
    {0, 0, 0, 91, 58}, {0, 0, 0, 92, 59}, {0, 0, 0, 89, 60}, {0, 0, 0, 90, 61}, {0, 0, 0, 93, 62},
    {7, 0, 0, 0, 63},
    {1, 0x20000, 0, 0, 64}, {2, 0x20000, 0, 0, 65}, {4, 0x20000, 0, 0, 66}, {7, 0x20000, 0, 0, 67},
    {0, 0, 0, 98, 68}, {0, 0, 0, 99, 69}, {0, 0, 0, 101, 70}, {0, 0, 0, 102, 71}, {0, 0, 0, 103, 72},
    {0, 0, 0, 104, 73}, {0, 0, 0, 105, 74}, {0, 0, 0, 106, 75}, {0, 0, 0, 107, 76}, {0, 0, 0, 108, 77},
    {0, 0, 0, 109, 78}, {0, 0, 0, 110, 79},
    {0, 0, 0, 112, 80}, {0, 0, 0, 114, 81}, {0, 0, 0, 115, 82}, {0, 0, 0, 117, 83},
    {0, 0, 0, 118, 87}, {0, 0, 0, 119, 88}, {0, 0, 0, 120, 89}, {0, 0, 0, 121, 90}, {0, 0, 0, 122, 91},
    {0, 0, 0, 123, 92}, {0, 0, 0, 124, 93}, {0, 0, 0, 125, 94}, {0, 0, 0, 126, 95},
    {0, 0, 0, 129, 96}, {0, 0, 0, 130, 97}, {0, 0, 0, 131, 98}, {0, 0, 0, 132, 99},
};
static_assert(sizeof(s_storeKinds) / sizeof(s_storeKinds[0]) == 89, "89 product kinds");

// Built at compile time, so a kind whose row is past STORE_ROWS fails to compile. Rows without a
// kind stay null, and of two entries for one row the later would win.
struct KindIndex {
    const StoreKind* byRow[STORE_ROWS] = {};
    constexpr KindIndex() {
        for (const StoreKind& kind : s_storeKinds)
            byRow[kind.row] = &kind;
    }
};
constexpr KindIndex s_kindIndex;

const StoreKind* KindOf(uint32_t row) { return row < STORE_ROWS ? s_kindIndex.byRow[row] : nullptr; }

// The account as the rules read it.
struct Account {
    uint32_t a;       // the first mask's low word
    // The rules test bits 1, 2 and 4 as campaigns 1 to 3, and bits 8, 0x10 and 0x20 for rows 50 to
    // 52.
    uint32_t owned;   // a AND 0x3F
    uint32_t bLow, bHigh;
};

// Takes a fresh copy for one question. The words are copied out of byte arrays; of the first mask
// only the low four bytes are used.
Account ReadAccount() {
    uint8_t maskA[8], maskB[8];
    GcAccountGetMaskA(0, maskA);
    GcAccountGetMaskB(0, maskB);
    Account account;
    MemCopy(&account.a, maskA, 4);
    MemCopy(&account.bLow, maskB, 4);
    MemCopy(&account.bHigh, maskB + 4, 4);
    account.owned = account.a & 0x3F;
    return account;
}

// Record 0 means that the kind has no record, so it counts as not owned without asking the
// account.
bool Own(uint32_t record) { return record && GcAccountGetCount((uint16_t)record) != 0; }
uint32_t OwnCount(uint32_t record) { return record ? GcAccountGetCount((uint16_t)record) : 0; }

unsigned BitCount(uint32_t value) { return (unsigned)__builtin_popcount(value); }

// Product ids by row; any other value maps to 31.
constexpr uint8_t s_productIds[STORE_ROWS] = {
    1,  1,  1,  1,  1,  1,  15, 2,  2,  2,  2,  2,  2,  16, 13, 17, 23, 21, 32, 3,   // 0-19
    4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 22, 18, 18, 18, 18, 18, 18, 19, 19, 19,  // 20-39
    19, 19, 19, 20, 20, 20, 20, 20, 20, 24, 25, 26, 27, 28, 29, 30, 33, 35, 38, 39,  // 40-59
    36, 37, 41, 40, 42, 43, 44, 45, 46, 47, 48, 50, 49, 51, 52, 53, 54, 55, 56, 57,  // 60-79
    59, 61, 62, 64, 58, 60, 63, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75, 74, 76, 77,  // 80-99
};

// Keeps unsigned differences from wrapping: 3 less 5 is 0, not a huge count.
uint32_t ClampedSub(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

const UiLinks& StoreLinks() { return LinksGet<UiLinks>(); }

}  // namespace

StoreShopCart* StoreGetCart() {
    // Stays null when nothing answers the broadcast, so callers have to test the result.
    StoreShopCart* cart = nullptr;
    UiMsgBroadcast<UI_MSG_STORE_GET_CART>(&cart);
    return cart;
}

uint32_t StoreRowGetProductId(uint32_t row) { return row < STORE_ROWS ? s_productIds[row] : 31; }

void StoreGetPrices(uint32_t row, float out[STORE_CURRENCIES]) {
    if (!ALWAYS(out))
        return;
    // Rows past the table, and products that the last imported list did not name, read as 0.
    for (unsigned c = 0; c < STORE_CURRENCIES; ++c)
        out[c] = row < STORE_ROWS ? s_prices[0][row][c] : 0;
}

void StoreGetHalfPrices(uint32_t row, float out[STORE_CURRENCIES]) {
    StoreGetPrices(row, out);
    // StoreGetPrices has already reported a null out; this test only keeps the loop from writing
    // through it.
    if (out)
        for (unsigned c = 0; c < STORE_CURRENCIES; ++c)
            out[c] *= 0.5f;
}

// Gives the full price belonging to a known reduced one, or 0 when there is none. The match is
// exact on the float, so the price must come straight from the list and not from a calculation.
// 4.49 gives 8.99 in currency 2 but 5.99 in currency 3.
float StoreGetRegularPrice(uint32_t currency, float price) {
    switch (currency) {
    case 0:
    case 1:
        if (price == 4.95f)
            return 9.95f;
        if (price == 4.99f || price == 7.49f)
            return 9.99f;
        return 0;
    case 2:
        return price == 4.49f || price == 6.74f ? 8.99f : 0;
    case 3:
        return price == 2.99f || price == 4.49f ? 5.99f : 0;
    default:
        return 0;
    }
}

unsigned StoreGetRegion() {
    return ConstStoreGetRegion((unsigned)StoreLinks().gcGetHomeTerritory(), TextGetLanguage());
}

void StorePriceFormat(float price, wchar_t separator, wchar_t* out, unsigned chars) {
    if (!ALWAYS(out) || !ALWAYS(chars))
        return;
    // Cents in integers: the C library's rounding of %.2f differs between
    // the runtimes of the two targets.
    uint64_t cents = 0;
    // Zero, negative, NaN and very large prices all print as 0.00. Otherwise half a cent is added
    // before the cut: 9.99f is slightly below 9.99, gives about 999.5 and is cut to 999.
    if (price > 0 && price < 1e9f)
        cents = (uint64_t)((double)price * 100.0 + 0.5);
    // Filled from the end backwards, since the digits come out lowest first. Below the limit
    // above, the text needs at most 13 characters with its terminator.
    wchar_t  text[24];
    unsigned at = sizeof(text) / sizeof(text[0]);
    text[--at] = 0;
    text[--at] = (wchar_t)(L'0' + cents % 10);
    text[--at] = (wchar_t)(L'0' + cents / 10 % 10);
    text[--at] = separator;
    uint64_t whole = cents / 100;
    // The loop runs at least once, so that half a unit prints as 0.50 and not as .50.
    do {
        text[--at] = (wchar_t)(L'0' + whole % 10);
        whole /= 10;
    } while (whole);
    unsigned i = 0;
    // A short buffer cuts the text on the right but always ends it; with chars 1 the result is
    // empty.
    for (; i + 1 < chars && text[at + i]; ++i)
        out[i] = text[at + i];
    out[i] = 0;
}

StoreShopCart::StoreShopCart()
    : m_items(32), m_phoneRow(STORE_ROW_NONE), m_currency(0), m_discount(0), m_accountFlags(0),
      m_baseCampaign(STORE_ROW_NONE), m_paid(0) {}

// Searches the entries in order, which suffices because the cart keeps one entry for each row.
int StoreShopCart::IndexOf(uint32_t row) const {
    for (unsigned i = 0; i < m_items.Count(); ++i)
        if (m_items[i].row->id == row)
            return (int)i;
    return -1;
}

// Answers 0 both for a row not in the cart and for an entry whose count was set to 0. Code that
// must tell these apart uses IndexOf.
uint32_t StoreShopCart::CountOf(uint32_t row) const {
    const int index = IndexOf(row);
    return index < 0 ? 0 : m_items[(unsigned)index].count;
}

// SetCount can leave an entry at 0, and one such entry holds back the whole order, as does an
// empty cart.
bool StoreShopCart::IsOrderable() const {
    for (unsigned i = 0; i < m_items.Count(); ++i)
        if (!m_items[i].count)
            return false;
    return m_items.Count() > 0;
}

// True when the cart holds at least one unit of a row from any of the lists asked for; entries
// with count 0 do not count.
bool StoreShopCart::HasCampaignProduct(uint32_t bits) const {
    for (const CampaignList& list : s_campaignLists) {
        if (!(bits & list.bit))
            continue;
        for (unsigned i = 0; i < list.count; ++i)
            if (CountOf(list.rows[i]))
                return true;
    }
    return false;
}

// Goes by the presence of the entry, not its count, so a row set to 0 can still be the base.
void StoreShopCart::PickBase() {
    m_baseCampaign = STORE_ROW_NONE;
    for (uint8_t row : s_basePriority)
        if (IndexOf(row) >= 0) {
            m_baseCampaign = row;
            return;
        }
}

// Does not ask GetAvailable: limits are the caller's to check first, unlike in SetCount. A row
// already present gains one unit and is announced as a count change, not as an addition.
void StoreShopCart::Add(uint32_t row) {
    const StoreData* data = ConstStoreGet(row);
    if (!ALWAYS(data))
        return;
    const int index = IndexOf(row);
    if (index >= 0) {
        StoreCartItem& item = m_items[(unsigned)index];
        ++item.count;
        UiMsgBroadcast<UI_MSG_STORE_CART_COUNT>({row, item.count});
        return;
    }
    m_items.Add(StoreCartItem{data, 1});
    // Only a campaign row can touch the base. If row 31 is the base and 7 is added, PickBase moves
    // the base to 7, which comes earlier in the list.
    for (uint8_t campaign : s_basePriority) {
        if (campaign != row)
            continue;
        if (m_baseCampaign == STORE_ROW_NONE)
            m_baseCampaign = row;
        else
            PickBase();
        break;
    }
    UiMsgBroadcast<UI_MSG_STORE_CART_ADDED>({row});
}

void StoreShopCart::SetCount(uint32_t row, uint32_t count) {
    const int index = IndexOf(row);
    ASSERT_TEXT(index != -1, "index != (unsigned)-1");
    if (index < 0)
        return;
    // Asked without the cart's count, because count replaces the present one. For a plain row with
    // a limit of 5 and 3 in the cart, asking with the cart would allow 2 and not 5.
    const uint32_t allowed = GetAvailable(row, false);
    const uint32_t stored = count < allowed ? count : allowed;
    m_items[(unsigned)index].count = stored;
    UiMsgBroadcast<UI_MSG_STORE_CART_COUNT>({row, stored});
}

void StoreShopCart::Remove(uint32_t row) {
    const int index = IndexOf(row);
    ASSERT_TEXT(index != -1, "index != (unsigned)-1");
    if (index < 0)
        return;
    m_items.RemoveAt((unsigned)index);
    // The base has to be right before the broadcast and the checks below, which may read it or
    // remove further rows.
    if (row == m_baseCampaign)
        PickBase();
    UiMsgBroadcast<UI_MSG_STORE_CART_REMOVED>({(int32_t)row});
    // Removing a row can take away what others depend on. Taking out the only campaign, with none
    // on the account, leaves row 17 with STORE_BLOCK_NEEDS_CAMPAIGN, so it goes too. The recursion
    // ends because each call has already taken its own entry out.
    for (uint8_t dependent : s_dependentRows) {
        if (IndexOf(dependent) < 0)
            continue;
        const uint32_t reason = GetBlockReason(dependent);
        // STORE_BLOCK_UNAVAILABLE is no ground for removal: a row sold once reports it merely
        // because its one unit is already in the cart.
        if (reason != STORE_BLOCK_NONE && reason != STORE_BLOCK_UNAVAILABLE)
            Remove(dependent);
    }
}

void StoreShopCart::Clear() {
    // The rows are announced while their entries are still in the cart; the closing message with
    // -1 follows once it is empty. The loop runs over the live list, so handlers must not change
    // the cart here.
    for (unsigned i = 0; i < m_items.Count(); ++i)
        UiMsgBroadcast<UI_MSG_STORE_CART_REMOVED>({(int32_t)m_items[i].row->id});
    m_items.Clear();
    UiMsgBroadcast<UI_MSG_STORE_CART_REMOVED>({-1});
    if (m_baseCampaign != STORE_ROW_NONE) {
        m_baseCampaign = STORE_ROW_NONE;
        // After a paid order the discount stays as it was. IsMarked is where the value 2 is
        // tested.
        if (!m_paid)
            m_discount = 2;
    }
}

void StoreShopCart::ImportShopList(const StoreShopList& list) {
    if (!ALWAYS(list.record) || !ALWAYS(list.currency < STORE_CURRENCIES) || !ALWAYS(list.itemCount <= GC_STORE_ROWS))
        return;
    m_currency = list.currency;
    m_discount = list.discount;
    // Prices from an earlier list must not survive for products that this one leaves out.
    MemZero(s_prices, sizeof(s_prices));
    for (unsigned item = 0; item < list.itemCount; ++item) {
        const uint32_t productId = StoreShopListProductId(list, item);
        // The search goes on after a match because rows share products: the prices of product 18
        // go to all of rows 31 to 36. An id of 0, the answer for a bad item, matches no product id
        // in the table.
        for (uint32_t row = 0; row < STORE_ROWS; ++row) {
            if (s_productIds[row] != productId)
                continue;
            for (unsigned table = 0; table < STORE_TABLES; ++table)
                for (unsigned c = 0; c < STORE_CURRENCIES; ++c)
                    s_prices[table][row][c] = StoreShopListPrice(list, table, c, item);
        }
    }
}

void StoreShopCart::SetPhoneRow(uint32_t row) {
    if (!ALWAYS(row < STORE_ROWS))
        return;
    m_phoneRow = row;
    UiMsgBroadcast<UI_MSG_STORE_PAY_BY_PHONE>({row});
}

uint32_t StoreShopCart::GetPhoneProductId() const { return StoreRowGetProductId(m_phoneRow); }

void StoreShopCart::GetPhonePricesB(float out[STORE_CURRENCIES]) const {
    // Without a chosen phone row the prices are zeros, so the caller gets a filled array either
    // way.
    for (unsigned c = 0; c < STORE_CURRENCIES; ++c)
        out[c] = m_phoneRow < STORE_ROWS ? s_prices[1][m_phoneRow][c] : 0;
}

void StoreShopCart::GetPhonePricesC(float out[STORE_CURRENCIES]) const {
    for (unsigned c = 0; c < STORE_CURRENCIES; ++c)
        out[c] = m_phoneRow < STORE_ROWS ? s_prices[2][m_phoneRow][c] : 0;
}

namespace {
bool (*s_offered)(uint32_t row) = nullptr;
}  // namespace

// The program admits no row; only a test's seam answers otherwise.
bool StoreShopCart::IsOffered(uint32_t row) const { return s_offered && row < STORE_ROWS && s_offered(row); }

void StoreShopCartTestSetOffer(bool (*offered)(uint32_t row)) { s_offered = offered; }


void StoreShopCart::MarkPaid(const StorePurchase& result) {
    // An amount of 0 leaves an earlier mark in place. The mark makes Clear keep the discount.
    if (result.amount > 0)
        m_paid = 1;
}

void StoreShopCart::UpdateRegion() {
    const unsigned region = StoreGetRegion();
    // When the first entry already has the region's variant, the cart is left alone and no message
    // is sent, not even the closing one.
    if (m_items.Count() && m_items[0].row->variant == region)
        return;
    for (unsigned i = 0; i < m_items.Count(); ++i) {
        const StoreData* old = m_items[i].row;
        if (!ReplaceRow(i, old, region))
            continue;
        // The region's row was in the cart already (added before an earlier
        // change of region): one entry keeps the sum, never two of one row.
        const StoreData* row = m_items[i].row;
        for (unsigned j = 0; j < m_items.Count(); ++j) {
            if (j == i || m_items[j].row != row)
                continue;
            // The moved entry's units are added to the other entry before it goes, so no unit is
            // lost.
            m_items[j].count += m_items[i].count;
            m_items.RemoveAt(i);
            UiMsgBroadcast<UI_MSG_STORE_CART_REMOVED>({(int32_t)old->id});
            // Removing entry i moves the later ones down by one. With i = 1 and j = 3 the survivor
            // is now at 2; with i = 2 and j = 0 it is still at 0.
            UiMsgBroadcast<UI_MSG_STORE_CART_COUNT>({row->id, m_items[j < i ? j : j - 1].count});
            // The next entry has moved into place i and must be looked at too. At i = 0 this wraps
            // round, and the loop's ++i brings it back to 0, which is well defined for unsigned
            // values.
            --i;
            break;
        }
    }
    UiMsgBroadcast<UI_MSG_STORE_ROWS_REPLACED>();
}

// Puts the region's row of the entry's product in its place; true when the
// row changed.
bool StoreShopCart::ReplaceRow(unsigned index, const StoreData* old, unsigned region) {
    const uint32_t productId = StoreRowGetProductId(old->id);
    StoreCategory  category = {nullptr, nullptr};
    // A category is recognised by its first row, and the search stops at the first one that
    // matches the old row's category.
    for (unsigned c = 0; c < ConstStoreGetCategoryCount() && !category.first; ++c) {
        const StoreCategory candidate = ConstStoreGetCategory(c);
        if (candidate.first && (*candidate.first)->category == old->category)
            category = candidate;
    }
    if (!category.first)
        return false;
    // last is the final row itself and not one past it, hence the <=.
    for (const StoreData* const* at = category.first; at <= category.last; ++at) {
        const StoreData* row = *at;
        // Variant 0 fits every region. The first row that fits wins, so the order within the
        // category decides between a regional row and a general one.
        if (StoreRowGetProductId(row->id) != productId || (row->variant != region && row->variant != 0))
            continue;
        // The entry already holds the right row, so no message is sent and UpdateRegion has
        // nothing to merge.
        if (row == old)
            return false;
        m_items[index].row = row;
        // Otherwise the base would name a row that is no longer in the cart.
        if (m_baseCampaign == old->id)
            m_baseCampaign = row->id;
        UiMsgBroadcast<UI_MSG_STORE_ROW_REPLACED>({old->id, row->id});
        return true;
    }
    return false;
}

uint32_t StoreShopCart::GetAvailable(uint32_t row, bool countCart) const { return Available(row, countCart, countCart); }

// ownTermInSum: whether the row's own cart count enters the combined limit
// of rows 87 and 88; without the cart it stays out, so a count field can ask
// for what Add would reach.
uint32_t StoreShopCart::Available(uint32_t row, bool countCart, bool ownTermInSum) const {
    const StoreKind* kind = KindOf(row);  // none for STORE_ROW_NONE and beyond
    if (!kind)
        return 0;
    const StoreData* data = ConstStoreGet(row);
    if (!data)
        return 0;
    const Account account = ReadAccount();
    // Without the cart only the row's own count is dropped; other rows in the cart still allow or
    // exclude it.
    const uint32_t n = countCart ? CountOf(row) : 0;
    const uint32_t max = data->quantity;
    const uint32_t remaining = ClampedSub(max, n);
    // The expansion alone is enough here, whereas rows 17 and 56 below ask for one of campaigns 1
    // to 3.
    const bool anyCampaign = account.owned != 0 || HasCampaignProduct(STORE_ALL_CAMPAIGNS);
    const uint32_t record = kind->record;
    const uint32_t f = OwnCount(record);
    const uint32_t single = f == 0 && n == 0 ? 1 : 0;
    auto cart = [this](uint32_t r) { return CountOf(r) != 0; };
    auto ownOrCart = [&](uint32_t ownRecord, uint32_t cartRow) { return Own(ownRecord) || cart(cartRow); };

    // These two rows hold all three campaigns. One owned campaign is allowed, so account bits 4
    // pass and bits 3 (two campaigns) do not. Both rows are in the campaign lists, so having one
    // in the cart excludes the other.
    if (row == 63 || row == 67) {
        if (BitCount(account.a & 7) > 1 || HasCampaignProduct(STORE_CAMPAIGN_1) || HasCampaignProduct(STORE_CAMPAIGN_2) ||
            HasCampaignProduct(STORE_CAMPAIGN_3))
            return 0;
        return remaining;
    }
    if (((kind->campaignBits & 1) && HasCampaignProduct(STORE_CAMPAIGN_1)) ||
        ((kind->campaignBits & 2) && HasCampaignProduct(STORE_CAMPAIGN_2)) ||
        ((kind->campaignBits & 4) && HasCampaignProduct(STORE_CAMPAIGN_3)))
        return 0;
    // Works without a shift because campaignBits and the account's mask use the same values 1, 2
    // and 4.
    if (kind->campaignBits & account.owned)
        return 0;
    // Leaves before the mask test, so the 0x3F80 features do not stop these rows, though they do
    // stop 43 to 48, which have the same mask.
    if (row >= 31 && row <= 36)
        return remaining;
    if (row == 57)
        return account.owned == 0 || HasCampaignProduct(STORE_ALL_CAMPAIGNS) || Own(87) ? 0 : remaining;
    if (row >= 64 && row <= 66) {
        // Rows 64, 65 and 66 go with campaigns 1, 2 and 3: row 65 gives 2 << 1 = 4,
        // STORE_CAMPAIGN_2.
        const uint32_t campaign = STORE_CAMPAIGN_1 << (row - 64);
        return Own(record) || cart(17) || HasCampaignProduct(campaign) ? 0 : remaining;
    }
    // Refuses a row when the account owns any of its features. A kind given a mask bit outside
    // 0x33F80 or 3 would go unchecked until these constants are widened.
    if ((kind->maskLow & account.bLow & 0x33F80) || (kind->maskHigh & account.bHigh & 3))
        return 0;
    // Only rows 17 and 18 get this far with the bit. Row 18 contains campaign 1 and is refused
    // beside row 17 or campaign 1. Row 17 is refused beside a row that combines it with a
    // campaign, and needs a campaign owned or in the cart.
    if (kind->maskLow & 0x20000) {
        if (kind->campaignBits) {
            for (unsigned c = 0; c < 3; ++c) {
                if ((kind->campaignBits & (1u << c)) && (cart(17) || HasCampaignProduct(STORE_CAMPAIGN_1 << c)) &&
                    row != 64 + c)
                    return 0;
            }
        } else {
            if (cart(18) || cart(64) || cart(65) || cart(66) || cart(67))
                return 0;
            if (!(account.a & 7) && !HasCampaignProduct(STORE_ANY_CAMPAIGN))
                return 0;
        }
    } else if ((kind->maskHigh & 2) && !(account.a & 7) && !HasCampaignProduct(STORE_ANY_CAMPAIGN)) {
        // Row 56 is the one kind with this bit; it too needs one of campaigns 1 to 3.
        return 0;
    }
    if (kind->maskLow & 0x3F80) {
        // These rows need campaign 1 on the account itself; having it in the cart is not enough.
        if (row >= 37 && row <= 42)
            return (account.a & 1) ? remaining : 0;
        return cart(18) ? 0 : remaining;
    }

    // Rows sold once, excluded by a bundle that holds them or by the parts
    // that make the bundle.
    auto once = [&](bool excluded, bool deciding) -> uint32_t {
        if (f || n || !anyCampaign || excluded)
            return 0;
        return deciding ? 0 : 1;
    };
    // For a part of a bundle: refused once the bundle is owned or in the cart. Record 102 (row 71)
    // is refused beside record 104 or row 73.
    auto pair = [&](uint32_t bundleRecord, uint32_t bundleRow) { return once(false, ownOrCart(bundleRecord, bundleRow)); };
    auto bundle = [&](uint32_t exRecord, uint32_t exRow, uint32_t decRecord, uint32_t decRow) {
        // For the bundle itself: either part, owned or in the cart, is enough to refuse it.
        return once(ownOrCart(exRecord, exRow), ownOrCart(decRecord, decRow));
    };
    // A bundle of two parts sold alone unless the large bundle (record 132,
    // row 99) is owned or in the cart.
    auto tier = [&](uint32_t recordA, uint32_t rowA, uint32_t recordB, uint32_t rowB) -> uint32_t {
        if (f || n || !anyCampaign || ownOrCart(132, 99))
            return 0;
        // Unlike bundle, this refuses only when both parts are held. With record 98 owned and 99
        // not, record 101 is still sold.
        if (!ownOrCart(recordB, rowB))
            return 1;
        return ownOrCart(recordA, rowA) ? 0 : 1;
    };
    auto lowTier = [&](uint32_t topRecord, uint32_t topRow) -> uint32_t {
        if (f || n || !anyCampaign || ownOrCart(132, 99))
            return 0;
        return ownOrCart(topRecord, topRow) ? 0 : 1;
    };

    switch (record) {
    case 1: {
        if (!anyCampaign)
            return 0;
        // Each owned campaign or expansion beyond the first accounts for two of the owned units.
        // Two campaigns and the expansion give k = 2, so with f = 5 only 1 counts as used, and a
        // limit of 4 with none in the cart leaves 3.
        const int k0 = (int)BitCount(account.a & 7) + (int)BitCount(account.bLow & 0x20000) - 1;
        const uint32_t k = k0 > 0 ? (uint32_t)k0 : 0;
        const uint32_t used = ClampedSub(f, 2 * k);
        return used + n >= max ? 0 : max - used;
    }
    case 15:
    case 17:
    case 18:
        return single;
    case 88:
        // Refused only when the account holds all four parts, each under either of its records
        // where it has two. The cart plays no part in this test.
        if ((Own(15) || Own(29)) && (Own(17) || Own(30)) && (Own(18) || Own(31)) && Own(32))
            return 0;
        return single;
    case 28:
    case 33:
        if (record == 28 && (Own(15) || Own(17) || Own(18)))
            return 0;
        if (account.owned == 0 && !HasCampaignProduct(STORE_ANY_CAMPAIGN) && !cart(54))
            return 0;
        return single;
    case 29:
    case 30:
    case 31: {
        // c picks the campaign for the record. Record 30 gives c = 1: refused if record 17 is
        // owned, otherwise allowed by account bit 0x10, by campaign 2 in the cart or by row 54 in
        // the cart.
        const unsigned c = record - 29;
        if (Own(c == 0 ? 15 : c == 1 ? 17 : 18))
            return 0;
        if (account.a & (8u << c))
            return single;
        if (!HasCampaignProduct(STORE_CAMPAIGN_1 << c) && !cart(54))
            return 0;
        return single;
    }
    case 32:
        if ((account.bHigh & 1) || HasCampaignProduct(STORE_EXPANSION) || cart(54))
            return single;
        return 0;
    case 89:
    case 90:
    case 91:
    case 92:
    case 93:
        if (!anyCampaign)
            return 0;
        return f + n >= max ? 0 : max - f;
    case 98:
    case 99:
        return lowTier(101, 70);
    case 101:
        return tier(98, 68, 99, 69);
    case 102:
    case 103:
        return pair(104, 73);
    case 104:
        return bundle(102, 71, 103, 72);
    case 105:
    case 106:
        return pair(107, 76);
    case 107:
        return bundle(105, 74, 106, 75);
    case 108:
    case 109:
        return lowTier(110, 79);
    case 110:
        return tier(108, 77, 109, 78);
    case 112:
    case 114:
    case 115:
        return pair(117, 83);
    case 117: {
        if (f || n || !anyCampaign)
            return 0;
        // Each part counts once whether owned or in the cart, and two of the three are enough to
        // refuse the bundle.
        const unsigned parts = ownOrCart(112, 80) + ownOrCart(114, 81) + ownOrCart(115, 82);
        return parts < 2 ? 1 : 0;
    }
    case 118:
    case 119: {
        if (!anyCampaign || ownOrCart(120, 89))
            return 0;
        const uint32_t in87 = row == 87 && !ownTermInSum ? 0 : CountOf(87);
        const uint32_t in88 = row == 88 && !ownTermInSum ? 0 : CountOf(88);
        // Rows 87 and 88 share one limit, in which a unit of row 88 weighs three. Two owned of
        // record 118 and one row 88 in the cart give t = 5: row 87 may have max - 5 more, and row
        // 88 one more. Row 88 gets 2 up to t = 2, and none from 6.
        const uint32_t t = in87 + 3 * (OwnCount(119) + in88) + OwnCount(118);
        if (record == 118)
            return t > 8 ? 0 : ClampedSub(max, t);
        return t > 5 ? 0 : t > 2 ? 1 : 2;
    }
    case 120:
        if (!anyCampaign || ownOrCart(118, 87) || ownOrCart(119, 88))
            return 0;
        return ownOrCart(120, 89) ? 0 : 1;
    case 121:
    case 122:
        return pair(123, 92);
    case 123:
        return bundle(122, 91, 121, 90);
    case 124:
    case 125:
        return pair(126, 95);
    case 126:
        return bundle(124, 93, 125, 94);
    case 129:
    case 130:
        // Refused when either larger bundle that holds the part is owned or in the cart: record
        // 131 (row 98) or 132 (row 99).
        if (f || n || !anyCampaign || ownOrCart(132, 99) || ownOrCart(131, 98))
            return 0;
        return 1;
    case 131:
        return tier(129, 96, 130, 97);
    case 132: {
        if (f || n || !anyCampaign)
            return 0;
        // These are rows; the two lists below are account records. The number 98 stands in both
        // with different meanings: row 98 is record 131, and record 98 belongs to row 68.
        for (uint32_t r : {69u, 68u, 77u, 78u, 96u, 97u, 98u, 79u, 70u})
            if (cart(r))
                return 0;
        unsigned score = 0;
        for (uint32_t r : {99u, 98u, 108u, 109u, 129u, 130u})
            score += Own(r) ? 1 : 0;
        for (uint32_t r : {131u, 110u, 101u})
            score += Own(r) ? 2 : 0;
        // A single part scores 1 and a bundle of two scores 2, so 6 means that everything is
        // owned. Records 131 and 110 give 4, and with record 99 the 5 still allows the purchase.
        return score > 5 ? 0 : 1;
    }
    default:
        // Reached by kinds without a record once they pass the tests above, such as row 56.
        return remaining;
    }
}

// Tells why one more unit of the row cannot be added. The limit on units comes first and applies
// to every row; after that a row with anything left is not blocked. What follows only separates a
// missing requirement from every other cause.
uint32_t StoreShopCart::GetBlockReason(uint32_t row) const {
    uint32_t units = 0;
    for (unsigned i = 0; i < m_items.Count(); ++i) {
        units += m_items[i].count;
        // The units already in the cart are compared, and exactly the maximum still passes.
        if (units > STORE_CART_MAX_UNITS)
            return STORE_BLOCK_CART_FULL;
    }
    if (GetAvailable(row, true))
        return STORE_BLOCK_NONE;
    const Account account = ReadAccount();
    auto reasonTwo = [&](bool owns, uint32_t campaigns) {
        return owns || HasCampaignProduct(campaigns) ? STORE_BLOCK_UNAVAILABLE : STORE_BLOCK_NEEDS_CAMPAIGN;
    };
    auto reasonFour = [&](bool owns, uint32_t campaigns) {
        // Row 54 in the cart meets the requirement of these rows as well, just as it does in
        // Available.
        return owns || HasCampaignProduct(campaigns) || CountOf(54) ? STORE_BLOCK_UNAVAILABLE
                                                                    : STORE_BLOCK_NEEDS_MATCHING;
    };
    if (row == 17 || row == 56)
        return reasonTwo(account.a & 7, STORE_ANY_CAMPAIGN);
    // The same test as for rows 17 and 56, except that the expansion in the cart also counts.
    if (row == 57)
        return reasonTwo(account.a & 7, STORE_ALL_CAMPAIGNS);
    if (row == 19 || (row >= 58 && row <= 62) || (row >= 68 && row <= 83) || row == 87 || (row >= 90 && row <= 99))
        return reasonTwo(account.owned, STORE_ALL_CAMPAIGNS);
    if (row >= 37 && row <= 42)
        return (account.a & 1) ? STORE_BLOCK_UNAVAILABLE : STORE_BLOCK_NEEDS_FIRST;
    if (row == 49 || row == 55)
        return reasonFour(account.owned, STORE_ALL_CAMPAIGNS);
    // Follows the index used for records 29 to 31: row 51 tests account bit 0x10 and campaign 2.
    if (row >= 50 && row <= 52)
        return reasonFour(account.a & (8u << (row - 50)), STORE_CAMPAIGN_1 << (row - 50));
    if (row == 53)
        return reasonFour(account.bHigh & 1, STORE_EXPANSION);
    return STORE_BLOCK_UNAVAILABLE;
}

// With no account flags set, no row is marked. With consultBase, the mark on campaign rows also
// depends on what the cart holds.
bool StoreShopCart::IsMarked(uint32_t row, bool consultBase) const {
    const uint32_t flags = m_accountFlags;
    if ((row >= 7 && row <= 12) || row == 14 || (row >= 31 && row <= 36)) {
        if (flags & 0x10)
            return true;
        // Flag 4 gives the mark conditionally, whereas 0x10 above gives it to all campaign rows
        // whatever is in the cart.
        if (!(flags & 4))
            return false;
        if (!consultBase)
            return true;
        if (m_discount == 2 && (row == m_baseCampaign || m_baseCampaign == STORE_ROW_NONE))
            return true;
        if (row == m_baseCampaign)
            return false;
        // If a campaign besides the base is in the cart, only the first such row in priority order
        // is marked. With base 14 and rows 7 and 31 in the cart, that is 7.
        for (uint8_t campaign : s_basePriority)
            if (campaign != m_baseCampaign && IndexOf(campaign) >= 0)
                return campaign == row;
        // With the base as the only campaign in the cart, every other campaign row is marked;
        // without a base, none is.
        return m_baseCampaign != STORE_ROW_NONE;
    }
    switch (row) {
    case 17:
    case 63:
        return flags & 0x10;
    case 19:
        return flags & 0x2000;
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 87:
        return flags & 0x800;
    case 61:
        // Either flag is enough for this row.
        return flags & (8 | 0x2000);
    case 70:
    case 79:
    case 98:
        return flags & 0x1000;
    default:
        return false;
    }
}
