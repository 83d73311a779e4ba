// The book context: which item and book the window shows, and each page's
// information read back from the item client on demand.
#include "vx/ui/game/book/bkint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itcliproto.h"

#include <string>

namespace bkcontext {

// Owned here: non-null only between BkContextCreate and BkContextDestroy.
BkContext*   s_context;
// Backs the pointer BkPageTitle returns for the contents, so that pointer holds only until the
// next such call.
std::wstring s_contentsTitle;

}  // namespace bkcontext

using namespace bkcontext;

void BkContextCreate() {
    ASSERT(!s_context);
    if (!s_context)
        s_context = new BkContext();
}

void BkContextDestroy() {
    ASSERT(s_context);
    delete s_context;
    s_context = nullptr;
}

BkContext* BkContextGet() { return s_context; }

bool BkContextFill(uint32_t item) {
    if (!ALWAYS_TEXT(s_context, "s_context"))
        return false;
    BkContext&     c = *s_context;
    const uint32_t book = ItemCliGetBook(item);
    const ItemBook* row = book < ITEM_BOOKS ? ConstItemGetBook(book) : nullptr;
    if (!row) {
        LogMsg(LOG_WARNING, "Book: item %u has book %u, past the books; not opened", item, book);
        // Emptying the context drops the previous book; with pageCount 0, BkPageGetInfo then
        // refuses every index.
        c = BkContext();
        return false;
    }
    if (row->type >= ITEM_BOOK_TYPES) {
        LogMsg(LOG_WARNING, "Book: book %u of item %u has type %u, which no reader shows; not opened", book, item,
               row->type);
        c = BkContext();
        return false;
    }
    c.item = item;
    c.book = book;
    c.type = row->type;
    c.artKind = row->artKind;
    c.cipherFile = row->cipherFile;
    c.titleText = row->titleText ? row->titleText : BK_TEXT_NONE;
    // Borrowed from the book's row, not owned: destroying the context leaves the definitions
    // alone.
    c.pages = row->first;
    uint32_t defs = (uint32_t)(row->end - row->first);
    // The mask below shifts a 32-bit one by defs, so ITEM_BOOK_PAGES_MAX has to stay under 32.
    if (defs > ITEM_BOOK_PAGES_MAX)
        defs = ITEM_BOOK_PAGES_MAX;
    c.pageCount = defs + 1;
    // Bits past the book's pages name no page definition: they are dropped,
    // so nothing reads past the table.
    const uint32_t mask = ItemCliGetBookPageMask(item);
    // With 5 definitions pageCount is 6 and the kept bits are 0x1F: an item mask of 0x23 becomes
    // 0x03 and is logged.
    c.pageMask = mask & ((1u << defs) - 1);
    if (c.pageMask != mask)
        LogMsg(LOG_WARNING, "Book: item %u's page mask 0x%x has pages past the book's %u; ignored", item, mask, defs);
    return true;
}

// Starts from empty strings and a null def, so a refused index still gives a record whose texts
// can be read.
BkPageInfo BkPageGetInfo(uint32_t index) {
    BkPageInfo info = {index, 0, false, {L"", L"", L"", L""}, nullptr};
    const BkContext* c = s_context;
    if (!ALWAYS_TEXT(c, "s_context") || !ALWAYS_TEXT(index < c->pageCount, "pageIndex < m_pageCount"))
        return info;
    if (index == 0) {
        info.inBook = c->pageCount != 0;
        return info;
    }
    // Definitions and mask bits count from 0, pages from 1: page 3 uses pages[2] and bit 2.
    info.def = &c->pages[index - 1];
    info.inBook = (c->pageMask >> (index - 1)) & 1;
    // The carried items only once the server has described the inventory.
    if (info.def->itemKind >= 0 && ItemCliHasPlayerInventory())
        info.holder = ItemCliFindCarriedItemByDef((uint32_t)info.def->itemKind, 0);
    // Null entries become empty strings because BkPageTitle dereferences texts[1] unchecked.
    // ITEM_BOOK_TEXTS must not exceed the four slots of BkPageInfo.
    const wchar_t* texts[ITEM_BOOK_TEXTS] = {};
    if (ItemCliBookGetTexts(c->book, index - 1, texts))
        for (unsigned i = 0; i < ITEM_BOOK_TEXTS; ++i)
            info.texts[i] = texts[i] ? texts[i] : L"";
    return info;
}

const wchar_t* BkPageTitle(const BkPageInfo& info) {
    if (info.index == 0) {
        s_contentsTitle = TextEncode(BK_TEXT_CONTENTS);
        return s_contentsTitle.c_str();
    }
    if (!info.inBook && *info.texts[1])
        return info.texts[1];
    return info.texts[0];
}

// Compares item definitions, not item ids, and ignores pageMask, so a page missing from the book
// is found too. The first match wins.
uint32_t BkPageOfItem(uint32_t item) {
    const BkContext* c = s_context;
    uint32_t         def = 0;
    if (!c || !item || !ItemCliGetItemDef(item, &def))
        return 0;
    // An empty context has pageCount 0, so the loop never touches its null pages.
    for (uint32_t i = 1; i < c->pageCount; ++i)
        if (c->pages[i - 1].itemKind >= 0 && (uint32_t)c->pages[i - 1].itemKind == def)
            return i;
    return 0;
}
