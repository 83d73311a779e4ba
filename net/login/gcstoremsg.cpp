/*
 * Converts between callers' arguments and the store's fixed-layout messages. The builders write a
 * complete outgoing message into the caller's struct; the answer functions copy decoded fields
 * into the records. Totals take two steps: GcStoreTotalsSet decodes them once, then the quote or
 * order setter copies them into its record. Nothing is kept here between calls, and no function
 * sets a record's result field, which is left to the caller.
 */
#include "net/login/gcstoremsg.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "net/services/kslencrypt/kslencrypt.h"

#include <string.h>

namespace {

template <unsigned N> void CopyText(wchar_t (&field)[N], const wchar_t* text) {
    StrCopy(field, text ? text : L"", N);
}

// Both lists get the same count. Only the used entries are written, so the rest stay zero thanks
// to the builders clearing the message first. An empty cart may have null arrays, but the cart
// pointer itself is required.
void CopyCart(const GcStoreCart* cart, GcStoreMsgList* ids, GcStoreMsgList* quantities) {
    ASSERT(cart);
    ASSERT_TEXT(cart->count <= GC_STORE_ROWS, "itemCount <= arrsize(trans->m_productIds)");
    ASSERT(!cart->count || (cart->ids && cart->quantities));
    ids->count = quantities->count = cart->count;
    if (cart->count) {
        MemCopy(ids->items, cart->ids, cart->count * sizeof(uint32_t));
        MemCopy(quantities->items, cart->quantities, cart->count * sizeof(uint32_t));
    }
}

// Reinterprets the bits instead of converting the number: 0x3F800000 becomes 1.0f, not
// 1065353216.0f.
float FloatFromBits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

}  // namespace

// The one builder that takes its message id from the caller, because several requests share this
// two-field layout.
void GcStoreBuildId(uint32_t msgId, uint32_t transId, GcStoreMsgId* msg) {
    ASSERT(msg);
    *msg = { msgId, transId };
}

void GcStoreBuildBegin(uint32_t transId, uint32_t a, GcStoreMsgValue* msg) {
    ASSERT(msg);
    *msg = { GC_STORE_SEND_BEGIN, transId, a };
}

void GcStoreBuildProductInfo(uint32_t transId, uint32_t a, uint32_t b, GcStoreMsgInfo* msg) {
    ASSERT(msg);
    *msg = { GC_STORE_SEND_PRODUCT_INFO, transId, a, b };
}

void GcStoreBuildSubmitForm(uint32_t transId, const wchar_t* text1, const wchar_t* text2, GcStoreMsgForm* msg) {
    ASSERT(msg);
    // Clears the whole struct so that units behind a short text's terminator do not carry old
    // memory into the message.
    MemZero(msg, sizeof(*msg));
    msg->id = GC_STORE_SEND_SUBMIT_FORM;
    msg->transId = transId;
    CopyText(msg->text1, text1);
    CopyText(msg->text2, text2);
}

void GcStoreBuildQuote(uint32_t transId, const GcStoreCart* cart, GcStoreMsgQuote* msg) {
    ASSERT(msg);
    MemZero(msg, sizeof(*msg));
    msg->id = GC_STORE_SEND_QUOTE;
    msg->transId = transId;
    CopyCart(cart, &msg->ids, &msg->quantities);
}

// Reads all sixteen pointers, so the array must be full length even when entries are null. Text n
// sits at index n - 1, and the room varies widely: t3 keeps 255 units, t10 and t12 only 3.
void GcStoreBuildOrder(uint32_t transId, const uint32_t values[5], const wchar_t* const texts[GC_STORE_ORDER_TEXTS],
                       GcStoreMsgOrder* msg) {
    ASSERT(msg && values && texts);
    MemZero(msg, sizeof(*msg));
    msg->id = GC_STORE_SEND_ORDER;
    msg->transId = transId;
    MemCopy(msg->values, values, sizeof(msg->values));
    CopyText(msg->t1, texts[0]);
    CopyText(msg->t2, texts[1]);
    CopyText(msg->t3, texts[2]);
    CopyText(msg->t4, texts[3]);
    CopyText(msg->t5, texts[4]);
    CopyText(msg->t6, texts[5]);
    CopyText(msg->t7, texts[6]);
    CopyText(msg->t8, texts[7]);
    CopyText(msg->t9, texts[8]);
    CopyText(msg->t10, texts[9]);
    CopyText(msg->t11, texts[10]);
    CopyText(msg->t12, texts[11]);
    CopyText(msg->t13, texts[12]);
    CopyText(msg->t14, texts[13]);
    CopyText(msg->t15, texts[14]);
    CopyText(msg->t16, texts[15]);
}

void GcStoreBuildOrderPhone(uint32_t transId, const uint32_t values[3], const wchar_t* text,
                            GcStoreMsgOrderPhone* msg) {
    ASSERT(msg && values);
    MemZero(msg, sizeof(*msg));
    msg->id = GC_STORE_SEND_ORDER_PHONE;
    msg->transId = transId;
    MemCopy(msg->values, values, sizeof(msg->values));
    CopyText(msg->text, text);
}

bool GcStoreBuildOrderCard(uint32_t transId, const GcStoreCart* cart, const uint32_t values[5],
                           const wchar_t* const texts[GC_STORE_CARD_TEXTS], GcStoreMsgOrderCard* msg) {
    ASSERT(msg && values && texts);
    // Cleared before the checks, so a refused order leaves no id, text or cart in msg.
    MemZero(msg, sizeof(*msg));
    // The card texts are never cut: one that does not fit its field or the
    // block refuses the order before anything is encrypted.
    const wchar_t* card = texts[5] ? texts[5] : L"";
    const wchar_t* code = texts[13] ? texts[13] : L"";
    // Measured once for two uses: the limit below and the start of the tail. A 16-unit text gives
    // its tail from unit 12 on; one of 4 units or fewer starts at 0.
    const unsigned length = StrLen(card);
    // The strict comparisons leave room for the terminators, allowing at most 31 and 5 units.
    // KslTextsFit then judges the two together, and must pass before KslEncrypt is called.
    const bool fits = length < GC_STORE_CARD_CHARS && StrLen(code) < GC_STORE_CODE_CHARS && KslTextsFit(card, code);
    if (fits) {
        msg->id = GC_STORE_SEND_ORDER_CARD;
        msg->transId = transId;
        MemCopy(msg->values, values, sizeof(msg->values));
        KslEncrypt(sizeof(msg->block), msg->block, card, code);
        // Beside the block only the card text's last units, enough for the
        // player to recognise the card on a receipt.
        CopyText(msg->cardTail, card + (length > GC_STORE_CARD_TAIL ? length - GC_STORE_CARD_TAIL : 0));
        CopyText(msg->t1, texts[0]);
        CopyText(msg->t2, texts[1]);
        CopyText(msg->t3, texts[2]);
        CopyText(msg->t4, texts[3]);
        CopyText(msg->t5, texts[4]);
        // There is no t6 field: texts[5] went into the block, as did texts[13], so the numbering
        // skips here while the indexes stay one below the field numbers.
        CopyText(msg->t7, texts[6]);
        // A date whose month has one digit gets its leading zero: "1/12" is "01/12".
        const wchar_t* date = texts[7] ? texts[7] : L"";
        // Testing date[0] first keeps an empty date from being read past its terminator. "12/25"
        // has a digit at index 1 and is copied unchanged; "1/2025" becomes "01/2025", which with
        // its terminator exactly fills the 8 units.
        if (date[0] && date[1] == L'/')
            StrPrintf(msg->t8, sizeof(msg->t8) / sizeof(msg->t8[0]), L"0%s", date);
        else
            CopyText(msg->t8, date);
        CopyText(msg->t9, texts[8]);
        CopyText(msg->t10, texts[9]);
        CopyText(msg->t11, texts[10]);
        CopyText(msg->t12, texts[11]);
        CopyText(msg->t13, texts[12]);
        CopyCart(cart, &msg->ids, &msg->quantities);
    }
    return fits;
}

bool GcStoreListAddRow(GcStoreProductListRecord* list, const GcStoreMsgRecvRow* row) {
    ASSERT(list && row);
    if (list->count >= GC_STORE_ROWS)
        return false;
    // Takes the old count as the row's index, so the 128th row lands at 127 and the next call is
    // refused with the list unchanged.
    unsigned index = list->count++;
    list->rowValues[index] = row->value;
    for (unsigned field = 0; field < 3; ++field) {
        // Turns rows into columns: float c of field f goes to columns[f][c][index]. For row 5,
        // bytes 8 to 11 of fields[1] land in columns[1][2][5]. memcpy is used because the source
        // is a plain byte array.
        for (unsigned column = 0; column < 4; ++column)
            memcpy(&list->columns[field][column][index], row->fields[field] + 4 * column, sizeof(float));
    }
    CopyText(list->text, row->text);
    return true;
}

void GcStoreListSetValues(GcStoreProductListRecord* list, const GcStoreMsgRecvListValues* msg) {
    ASSERT(list && msg);
    list->values[0] = msg->y;
    list->values[1] = msg->x;
}

// The first three values are integers and the other five are float bits. GcStoreTotals declares
// val3 before val2, so go by name, not position.
void GcStoreTotalsSet(GcStoreTotals* totals, const GcStoreMsgRecvTotals* msg, bool withVal2) {
    ASSERT(totals && msg);
    totals->val1 = msg->val[0];
    totals->val3 = msg->val[2];
    totals->val2 = withVal2 ? msg->val[1] : 0;
    totals->val4 = FloatFromBits(msg->val[3]);
    totals->val5 = FloatFromBits(msg->val[4]);
    // The sign is flipped here and only here: 5.0 is kept as -5.0, and the setters below copy it
    // as it is.
    totals->negVal6 = -FloatFromBits(msg->val[5]);
    totals->val7 = FloatFromBits(msg->val[6]);
    totals->val8 = FloatFromBits(msg->val[7]);
}

int GcStoreQuoteSetLists(GcStoreQuoteRecord* quote, const GcStoreMsgRecvQuote* msg) {
    ASSERT(quote && msg);
    // The decoder holds each count to its field's limit of 16.
    if (msg->listA.count != msg->listB.count || msg->listA.count > GC_STORE_QUOTE_LIST)
        return 0;
    // Reached only when both lists agree, so one count serves both; a refused message leaves the
    // quote untouched.
    quote->count = msg->listA.count;
    // Copies all 16 entries whatever the count, so readers must stop at count.
    MemCopy(quote->firstList, msg->listA.items, sizeof(quote->firstList));
    MemCopy(quote->secondList, msg->listB.items, sizeof(quote->secondList));
    return 1;
}

void GcStoreQuoteSetTotals(GcStoreQuoteRecord* quote, const GcStoreTotals* totals) {
    ASSERT(quote && totals);
    quote->val1 = totals->val1;
    quote->val3 = totals->val3;
    // The order record keeps val2; a quote gets 0 here even if the totals hold one.
    quote->zero = 0;
    quote->val4 = totals->val4;
    quote->val5 = totals->val5;
    quote->negVal6 = totals->negVal6;
    quote->val7 = totals->val7;
    quote->val8 = totals->val8;
}

void GcStoreOrderSetTotals(GcStoreOrderRecord* order, const GcStoreTotals* totals) {
    ASSERT(order && totals);
    // Replaces whatever value the record held before, so a value that must survive has to be set
    // after this call.
    order->value = totals->val1;
    order->val3 = totals->val3;
    order->val2 = totals->val2;
    order->val4 = totals->val4;
    order->val5 = totals->val5;
    order->negVal6 = totals->negVal6;
    order->val7 = totals->val7;
    order->val8 = totals->val8;
}

void GcStoreInfoSet(GcStoreProductInfoRecord* info, const GcStoreMsgRecvInfo* msg) {
    ASSERT(info && msg);
    info->value = msg->value;
    // The price arrives as float bits in an integer field, so a plain assignment would convert it
    // to a wrong number.
    info->price = FloatFromBits(msg->floatBits);
    CopyText(info->text4, msg->text4);
    CopyText(info->text20, msg->text20);
    CopyText(info->text16, msg->text16);
}
