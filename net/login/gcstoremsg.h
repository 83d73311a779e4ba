// The in-game store's requests to the login server: the messages each sends,
// what each answer changes, and the result records the store windows read.
//
// Every request is a transaction of the login layer; this module is its
// message side, free of connections: builders fill a message struct laid out
// as the authentication catalogue's definition (a u32 id, then each field; a
// counted array is its u32 count and its room), and the answer functions
// apply a decoded answer to a request's state.  Texts from callers are copied
// bounded into their fixed fields (cut to the field's room less the
// terminator).  Answers are outside data: counts are checked, nothing is
// trusted to fit.
#pragma once

#include <stdint.h>

constexpr unsigned GC_STORE_ROWS        = 128;  // product rows, cart items
constexpr unsigned GC_STORE_QUOTE_LIST  = 16;   // entries of each quote list
constexpr unsigned GC_STORE_ORDER_TEXTS = 16;
constexpr unsigned GC_STORE_CARD_TEXTS  = 14;
constexpr unsigned GC_STORE_CARD_TAIL   = 4;    // units of the card text sent beside its block
constexpr unsigned GC_STORE_CARD_CHARS  = 32;   // T6 and T14 with their terminators
constexpr unsigned GC_STORE_CODE_CHARS  = 6;

// Transaction kinds and type words.
enum : uint32_t {
    GC_STORE_KIND_BEGIN        = 28,
    GC_STORE_KIND_PRODUCT_LIST = 29,
    GC_STORE_KIND_ORDER        = 30,
    GC_STORE_KIND_SUBMIT_FORM  = 31,
    GC_STORE_KIND_ORDER_CARD   = 32,
    GC_STORE_KIND_ORDER_PHONE  = 33,
    GC_STORE_KIND_PRODUCT_INFO = 34,
    GC_STORE_KIND_QUOTE        = 35,
    GC_STORE_KIND_OPEN         = 36,
    GC_STORE_KIND_QUERY        = 37,
    GC_STORE_TYPE_AUTH         = 0x80000000,  // | kind: the type word
};

// Completion codes.
enum : uint32_t {
    GC_STORE_CODE_BEGIN        = 55,   // GcStoreResult (also submit form and order, with a value)
    GC_STORE_CODE_PRODUCT_LIST = 56,   // GcStoreProductListRecord
    GC_STORE_CODE_CARD         = 59,   // GcStoreOrderRecord
    GC_STORE_CODE_QUOTE        = 60,   // GcStoreQuoteRecord
    GC_STORE_CODE_OPEN         = 62,   // u32 result
    GC_STORE_CODE_PRODUCT_INFO = 190,  // GcStoreProductInfoRecord
    GC_STORE_CODE_QUERY        = 193,  // GcStoreResult
    GC_STORE_CODE_PHONE        = 201,  // GcStoreOrderRecord
};

enum : uint32_t {
    GC_STORE_RESULT_OVERFLOW = 10,   // more product rows than a list holds
    // The card texts do not fit the encrypted block: nothing was sent.
    GC_STORE_RESULT_CARD_TEXT_REFUSED = 250,
};

// Message ids.
enum : uint32_t {
    GC_STORE_SEND_BEGIN        = 29,
    GC_STORE_SEND_ORDER        = 31,
    GC_STORE_SEND_SUBMIT_FORM  = 36,
    GC_STORE_SEND_PRODUCT_LIST = 39,
    GC_STORE_SEND_QUOTE        = 43,
    GC_STORE_SEND_OPEN         = 45,
    GC_STORE_SEND_PRODUCT_LIST2 = 48,
    GC_STORE_SEND_ORDER_PHONE  = 51,
    GC_STORE_SEND_PRODUCT_INFO = 52,
    GC_STORE_SEND_QUERY        = 53,
    GC_STORE_SEND_ORDER_CARD   = 54,
    GC_STORE_RECV_VALUE        = 28,
    GC_STORE_RECV_LIST_VALUES  = 29,
    GC_STORE_RECV_TOTALS       = 30,
    GC_STORE_RECV_QUOTE        = 31,
    GC_STORE_RECV_ROW          = 35,
    GC_STORE_RECV_INFO         = 36,
    GC_STORE_RECV_QUERY        = 38,
};

// --- Messages the client sends ------------------------------------------------

struct GcStoreMsgId {             // 39, 45, 48, 53
    uint32_t id;
    uint32_t transId;
};
struct GcStoreMsgValue {          // 29
    uint32_t id;
    uint32_t transId;
    uint32_t value;
};
struct GcStoreMsgInfo {           // 52
    uint32_t id;
    uint32_t transId;
    uint32_t a, b;
};
struct GcStoreMsgForm {           // 36
    uint32_t id;
    uint32_t transId;
    wchar_t  text1[64];
    wchar_t  text2[16];
};
struct GcStoreMsgList {           // counted array of 128 u32
    uint32_t count;
    uint32_t items[GC_STORE_ROWS];
};
struct GcStoreMsgQuote {          // 43
    uint32_t        id;
    uint32_t        transId;
    GcStoreMsgList  ids;
    GcStoreMsgList  quantities;
};
struct GcStoreMsgOrder {          // 31
    uint32_t id;
    uint32_t transId;
    uint32_t values[5];
    wchar_t  t1[64], t2[16], t3[256], t4[32], t5[28], t6[28], t7[32], t8[32];
    wchar_t  t9[28], t10[4], t11[32], t12[4], t13[28], t14[12], t15[20], t16[64];
};
struct GcStoreMsgOrderCard {      // 54
    uint32_t       id;
    uint32_t       transId;
    uint32_t       values[5];
    uint8_t        block[256];
    wchar_t        cardTail[32];
    wchar_t        t1[64], t2[64], t3[28], t4[4], t5[4], t7[12], t8[8], t9[32], t10[28], t11[64], t12[64], t13[10];
    GcStoreMsgList ids;
    GcStoreMsgList quantities;
};
struct GcStoreMsgOrderPhone {     // 51
    uint32_t id;
    uint32_t transId;
    uint32_t values[3];
    wchar_t  text[18];
};
static_assert(sizeof(GcStoreMsgQuote) == 1040 && sizeof(GcStoreMsgOrder) == 1388 &&
                  sizeof(GcStoreMsgOrderCard) == 2144 && sizeof(GcStoreMsgOrderPhone) == 56 &&
                  sizeof(GcStoreMsgForm) == 168,
              "store messages as the catalogue defines them");

// The caller's arguments of an order.
struct GcStoreCart {
    uint32_t        count;  // at most GC_STORE_ROWS
    const uint32_t* ids;
    const uint32_t* quantities;
};

void GcStoreBuildId(uint32_t msgId, uint32_t transId, GcStoreMsgId* msg);
void GcStoreBuildBegin(uint32_t transId, uint32_t a, GcStoreMsgValue* msg);
void GcStoreBuildProductInfo(uint32_t transId, uint32_t a, uint32_t b, GcStoreMsgInfo* msg);
void GcStoreBuildSubmitForm(uint32_t transId, const wchar_t* text1, const wchar_t* text2, GcStoreMsgForm* msg);
// Asserts "itemCount <= arrsize(trans->m_productIds)".
void GcStoreBuildQuote(uint32_t transId, const GcStoreCart* cart, GcStoreMsgQuote* msg);
// texts: the sixteen texts in order; null stands for an empty one.
void GcStoreBuildOrder(uint32_t transId, const uint32_t values[5], const wchar_t* const texts[GC_STORE_ORDER_TEXTS],
                       GcStoreMsgOrder* msg);
void GcStoreBuildOrderPhone(uint32_t transId, const uint32_t values[3], const wchar_t* text,
                            GcStoreMsgOrderPhone* msg);
// texts: T1..T14.  T6 and T14 go into the encrypted block; of T6 only its
// last GC_STORE_CARD_TAIL units travel beside it.  A date T8 written as
// "1/12" is sent as "01/12".  False, with nothing encrypted and msg cleared,
// when T6 or T14 is longer than its field (never cut) or the two do not fit
// the block.  No card text is logged or copied outside the block.
bool GcStoreBuildOrderCard(uint32_t transId, const GcStoreCart* cart, const uint32_t values[5],
                           const wchar_t* const texts[GC_STORE_CARD_TEXTS], GcStoreMsgOrderCard* msg);

// --- Answers --------------------------------------------------------------------

struct GcStoreMsgRecvValue {      // 28, 38
    uint32_t id;
    uint32_t transId;
    uint32_t value;
};
struct GcStoreMsgRecvListValues { // 29
    uint32_t id;
    uint32_t transId;
    uint32_t x, y;
};
struct GcStoreMsgRecvTotals {     // 30: val1..val8
    uint32_t id;
    uint32_t transId;
    uint32_t val[8];
};
struct GcStoreMsgRecvList16 {
    uint32_t count;
    uint32_t items[GC_STORE_QUOTE_LIST];
};
struct GcStoreMsgRecvQuote {      // 31
    uint32_t             id;
    uint32_t             transId;
    GcStoreMsgRecvList16 listA;
    GcStoreMsgRecvList16 listB;
};
struct GcStoreMsgRecvRow {        // 35
    uint32_t id;
    uint32_t transId;
    uint32_t value;
    uint8_t  fields[3][16];
    wchar_t  text[16];
};
struct GcStoreMsgRecvInfo {       // 36
    uint32_t id;
    uint32_t transId;
    uint32_t value;
    uint32_t floatBits;
    wchar_t  text4[4];
    wchar_t  text20[20];
    wchar_t  text16[16];
};
static_assert(sizeof(GcStoreMsgRecvQuote) == 144 && sizeof(GcStoreMsgRecvRow) == 92 &&
                  sizeof(GcStoreMsgRecvInfo) == 96 && sizeof(GcStoreMsgRecvTotals) == 40,
              "store answers as the catalogue defines them");

// Code 56: the product list.
struct GcStoreProductListRecord {
    uint32_t result;
    uint32_t values[2];  // message 29: its third field, then its second
    uint32_t count;
    uint32_t rowValues[GC_STORE_ROWS];
    float    columns[3][4][GC_STORE_ROWS];  // each 16-byte field of a row as four floats, by column
    uint8_t  reserved[128];
    wchar_t  text[16];                      // of the latest row
    uint8_t  filling[3936];
};
static_assert(sizeof(GcStoreProductListRecord) == 10768, "code 56 record");

// Message 35: false when the list is full (the request then ends with
// GC_STORE_RESULT_OVERFLOW).
bool GcStoreListAddRow(GcStoreProductListRecord* list, const GcStoreMsgRecvRow* row);
void GcStoreListSetValues(GcStoreProductListRecord* list, const GcStoreMsgRecvListValues* msg);

// Message 30 as kept by the order and quote requests.
struct GcStoreTotals {
    uint32_t val1, val3, val2;  // val2 for orders only
    float    val4, val5, negVal6, val7, val8;
};
// withVal2: an order keeps val2, a quote does not.
void GcStoreTotalsSet(GcStoreTotals* totals, const GcStoreMsgRecvTotals* msg, bool withVal2);

// Code 60: the quote.
struct GcStoreQuoteRecord {
    uint32_t result;
    uint32_t val1, val3, zero;
    float    val4, val5, negVal6, val7, val8;
    uint32_t count;
    uint32_t secondList[GC_STORE_QUOTE_LIST];
    uint32_t firstList[GC_STORE_QUOTE_LIST];
};
static_assert(sizeof(GcStoreQuoteRecord) == 168, "code 60 record");
// Message 31: 0 when its two lists differ in length (the login connection
// then ends), else 1.
int  GcStoreQuoteSetLists(GcStoreQuoteRecord* quote, const GcStoreMsgRecvQuote* msg);
void GcStoreQuoteSetTotals(GcStoreQuoteRecord* quote, const GcStoreTotals* totals);

// Codes 59 and 201: card and phone orders.
struct GcStoreOrderRecord {
    uint32_t result;
    uint32_t value;  // message 28's value, or val1
    uint32_t val3, val2;
    float    val4, val5, negVal6, val7, val8;
};
static_assert(sizeof(GcStoreOrderRecord) == 36, "codes 59 and 201 record");
void GcStoreOrderSetTotals(GcStoreOrderRecord* order, const GcStoreTotals* totals);

// Code 190: product information.
struct GcStoreProductInfoRecord {
    uint32_t result;
    uint32_t value;
    float    price;
    wchar_t  text4[4];
    wchar_t  text20[20];
    wchar_t  text16[16];
};
static_assert(sizeof(GcStoreProductInfoRecord) == 92, "code 190 record");
void GcStoreInfoSet(GcStoreProductInfoRecord* info, const GcStoreMsgRecvInfo* msg);

// Codes 55 and 193: a result and a value.
struct GcStoreResult {
    uint32_t result;
    uint32_t value;
};
