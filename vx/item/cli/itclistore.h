// Two small stores of the item client: the books' page texts and the market
// lists, both filled by server messages.
//
// Book and page numbers, list indexes and item ids come from the server:
// a book past the item books, a page past the last, a list past the six or
// an item id of 0 is logged and changes nothing, so no store grows past what
// the game has.  A list being received holds at most ITEM_MARKET_ENTRIES_MAX
// entries; further ones are logged and dropped.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr unsigned ITEM_BOOK_PAGES = 18;
constexpr unsigned ITEM_BOOK_TEXTS = 4;
constexpr unsigned ITEM_MARKET_LISTS = 6;
constexpr unsigned ITEM_MARKET_ENTRIES_MAX = 4096;

struct ItemMarketEntry {
    uint32_t itemId;
    uint32_t value1;
    uint32_t value2;
    uint32_t time;  // seconds since 1970
};

class CItemBookTexts {
public:
    CItemBookTexts() = default;
    ~CItemBookTexts() { Clear(); }
    CItemBookTexts(const CItemBookTexts&) = delete;
    CItemBookTexts& operator=(const CItemBookTexts&) = delete;

    // Copies of the four coded texts (null: none).
    bool Set(uint32_t book, uint32_t page, const wchar_t* const texts[ITEM_BOOK_TEXTS]);
    // The stored texts (valid until the next Set or Clear); false and nulls
    // when the page has none.
    bool Get(uint32_t book, uint32_t page, const wchar_t* texts[ITEM_BOOK_TEXTS]) const;
    void Clear();
    unsigned GetBookCount() const { return m_books.Count(); }

private:
    struct Page {
        wchar_t* texts[ITEM_BOOK_TEXTS];
    };
    TArray<TArray<Page>*> m_books{16};
};

// Lists are broadcast with UI_MSG_MARKET_LIST_CHANGED {list}.
class CItemMarket {
public:
    CItemMarket() = default;
    ~CItemMarket() { Free(false); }
    CItemMarket(const CItemMarket&) = delete;
    CItemMarket& operator=(const CItemMarket&) = delete;

    void Append(uint32_t itemId, uint32_t value1, uint32_t value2, uint32_t ageSeconds);
    void Commit(uint32_t list, uint32_t value);
    void RemoveItem(uint32_t itemId);
    // broadcast: each existing list is reported as it goes.
    void Free(bool broadcast);

    // Null for a list not received.
    const TArray<ItemMarketEntry>* GetList(uint32_t list, uint32_t* value) const;
    unsigned GetReceivingCount() const { return m_receiving.Count(); }

private:
    struct List {
        TArray<ItemMarketEntry> entries{16};
        uint32_t                value = 0;
    };
    TArray<ItemMarketEntry> m_receiving{16};
    List*                   m_lists[ITEM_MARKET_LISTS] = {};
};
