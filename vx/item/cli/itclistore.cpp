/*
 * Keeps its own copies of book page texts and builds market lists out of single entries. Appended
 * market entries gather in one receiving buffer that belongs to no list until Commit names one,
 * moves them into it and broadcasts the change, so the entries of one list must all be appended
 * and committed before those of the next. RemoveItem and Free work on committed lists directly,
 * and GetList hands out the stored array itself.
 */
#include "vx/item/cli/itclistore.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "vx/const/constitem.h"
#include "vx/uimsg/uimsg.h"

namespace {

wchar_t* Copy(const wchar_t* text) { return text ? StrDup(text) : nullptr; }

void ListChanged(uint32_t list) {
    UiMsgMarketList payload = { list };
    UiMsgBroadcast<UI_MSG_MARKET_LIST_CHANGED>(&payload);
}

}  // namespace

// ---- Book texts -------------------------------------------------------------------

bool CItemBookTexts::Set(uint32_t book, uint32_t page, const wchar_t* const texts[ITEM_BOOK_TEXTS]) {
    if (book >= ITEM_BOOKS || page >= ITEM_BOOK_PAGES) {
        LogMsg(LOG_WARNING, "Item book %u page %u refused", book, page);
        return false;
    }
    // Both arrays grow just as far as the number asked for, with null books and zeroed pages in
    // the gaps: a first Set of book 3 leaves books 0 to 2 null, which Get reports as having no
    // page.
    while (m_books.Count() <= book)
        m_books.Add(nullptr);
    TArray<Page>*& pages = m_books[book];
    if (!pages)
        pages = new TArray<Page>(4);
    while (pages->Count() <= page)
        pages->Add(Page{});
    Page& entry = (*pages)[page];
    for (unsigned i = 0; i < ITEM_BOOK_TEXTS; ++i) {
        // The new copy is made before the old text is freed, so a slot can be given the very
        // pointer that Get returned for it. A null array empties the page's slots.
        wchar_t* copy = Copy(texts ? texts[i] : nullptr);
        MemFree(entry.texts[i]);
        entry.texts[i] = copy;
    }
    return true;
}

bool CItemBookTexts::Get(uint32_t book, uint32_t page, const wchar_t* texts[ITEM_BOOK_TEXTS]) const {
    for (unsigned i = 0; i < ITEM_BOOK_TEXTS; ++i)
        texts[i] = nullptr;
    if (book >= m_books.Count() || !m_books[book] || page >= m_books[book]->Count())
        return false;
    const Page& entry = (*m_books[book])[page];
    for (unsigned i = 0; i < ITEM_BOOK_TEXTS; ++i)
        texts[i] = entry.texts[i];
    return true;
}

void CItemBookTexts::Clear() {
    for (TArray<Page>* pages : m_books) {
        if (!pages)
            continue;
        for (Page& entry : *pages)
            for (wchar_t* text : entry.texts)
                MemFree(text);
        delete pages;
    }
    m_books.Free();
}

// ---- Market -------------------------------------------------------------------------

void CItemMarket::Append(uint32_t itemId, uint32_t value1, uint32_t value2, uint32_t ageSeconds) {
    if (!itemId) {
        LogMsg(LOG_WARNING, "Market entry without an item refused");
        return;
    }
    if (m_receiving.Count() >= ITEM_MARKET_ENTRIES_MAX) {
        LogMsg(LOG_WARNING, "Market list past %u entries: item %u dropped", ITEM_MARKET_ENTRIES_MAX, itemId);
        return;
    }
    const uint32_t now = TimeGetSeconds();
    // The age becomes a point in time: with now at 1000 an age of 300 gives 700, and an age of
    // 1000 or more gives 0 instead of wrapping around.
    m_receiving.Add(ItemMarketEntry{itemId, value1, value2, ageSeconds < now ? now - ageSeconds : 0});
}

void CItemMarket::Commit(uint32_t list, uint32_t value) {
    if (list >= ITEM_MARKET_LISTS) {
        LogMsg(LOG_WARNING, "Market list %u refused (%u entries dropped)", list, m_receiving.Count());
        m_receiving.Clear();
        return;
    }
    if (!m_lists[list])
        m_lists[list] = new List;
    List& target = *m_lists[list];
    target.entries.Clear();
    // An empty receive leaves the list existing but without entries, so GetList then returns an
    // empty array, not null.
    if (m_receiving.Count()) {
        target.entries = std::move(m_receiving);
        m_receiving = TArray<ItemMarketEntry>(16);
    }
    target.value = value;
    ListChanged(list);
}

void CItemMarket::RemoveItem(uint32_t itemId) {
    for (uint32_t list = 0; list < ITEM_MARKET_LISTS; ++list) {
        if (!m_lists[list])
            continue;
        TArray<ItemMarketEntry>& entries = m_lists[list]->entries;
        for (unsigned i = 0; i < entries.Count(); ++i) {
            if (entries[i].itemId != itemId)
                continue;
            // The last entry fills the gap, so removal does not keep the order. Only the first
            // match in each list goes.
            entries[i] = entries.Last();
            entries.RemoveAt(entries.Count() - 1);
            ListChanged(list);
            break;
        }
    }
}

void CItemMarket::Free(bool broadcast) {
    for (uint32_t list = 0; list < ITEM_MARKET_LISTS; ++list) {
        if (!m_lists[list])
            continue;
        delete m_lists[list];
        m_lists[list] = nullptr;
        if (broadcast)
            ListChanged(list);
    }
    m_receiving.Clear();
}

const TArray<ItemMarketEntry>* CItemMarket::GetList(uint32_t list, uint32_t* value) const {
    if (value)
        *value = 0;
    if (list >= ITEM_MARKET_LISTS || !m_lists[list])
        return nullptr;
    if (value)
        *value = m_lists[list]->value;
    return &m_lists[list]->entries;
}
