// The store's transactions over the store messages: what each sends, how its
// answers fill it, and the record its completion posts.
#include "vx/net/cli/gcstore.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "vx/net/cli/gcapi.h"
#include "vx/net/cli/gcauthrecv.h"
#include "vx/net/cli/gctrans.h"

#include <initializer_list>

namespace {

// Runs each store request as a transaction on the login connection: a class sends the request, the
// answer handlers fill its record, and Complete posts that record with the result. The public
// functions build a transaction, finish setting it up and hand it to Start, which steps the list.
// An answer finds its request through Waiting, by transaction id and kind. Within these handlers
// only the product list's closing values or a row overflow end a transaction; the others just
// store data. Handlers must be registered with GcStoreRegisterHandlers before answers can arrive.
class GcStoreTrans : public GcTransaction {
public:
    GcStoreTrans(uint32_t kind, uint32_t code) : GcTransaction(GC_STORE_TYPE_AUTH | kind, GC_PROTOCOL_AUTH), m_code(code) {}

    // Answers; the default ignores them.
    virtual void OnValue(uint32_t) {}
    virtual void OnTotals(const GcStoreMsgRecvTotals*) {}

protected:
    uint32_t m_code;
};

// Requests that send {id, transaction} or {id, transaction, value} and post
// their result, with a value where the answer gives one.
class GcStoreSimple : public GcStoreTrans {
public:
    // postBytes chooses how much of GcStoreResult is posted: 4 sends the result alone, 8 the
    // result and the value.
    GcStoreSimple(uint32_t kind, uint32_t code, uint32_t msgId, unsigned postBytes)
        : GcStoreTrans(kind, code), m_msgId(msgId), m_postBytes(postBytes) {}
    void Send() override {
        // The begin request is the one that carries m_arg; the others send just their number and
        // transaction id.
        if (m_msgId == GC_STORE_SEND_BEGIN) {
            GcStoreMsgValue msg;
            GcStoreBuildBegin(m_id, m_arg, &msg);
            GcAuthSend(sizeof(msg), &msg);
        } else {
            GcStoreMsgId msg;
            GcStoreBuildId(m_msgId, m_id, &msg);
            GcAuthSend(sizeof(msg), &msg);
        }
    }
    void Complete() override {
        GcStoreResult post = { m_error, m_value };
        GcPost(m_code, &post, m_postBytes);
    }
    void OnValue(uint32_t value) override { m_value = value; }

    // Set after construction and before Start, because Start may send the request at once.
    uint32_t m_arg = 0;

private:
    uint32_t m_msgId;
    unsigned m_postBytes;
    uint32_t m_value = 0;
};

class GcStoreListTrans : public GcStoreTrans {
public:
    explicit GcStoreListTrans(uint32_t msgId) : GcStoreTrans(GC_STORE_KIND_PRODUCT_LIST, GC_STORE_CODE_PRODUCT_LIST),
                                                m_msgId(msgId) {
        // The whole record is posted even when the request fails, so fields that no answer filled
        // must read as zero.
        MemZero(&m_list, sizeof(m_list));
    }
    void Send() override {
        GcStoreMsgId msg;
        GcStoreBuildId(m_msgId, m_id, &msg);
        GcAuthSend(sizeof(msg), &msg);
    }
    void Complete() override {
        m_list.result = m_error;
        GcPost(m_code, &m_list, sizeof(m_list));
    }
    GcStoreProductListRecord m_list;

private:
    uint32_t m_msgId;
};

class GcStoreQuoteTrans : public GcStoreTrans {
public:
    GcStoreQuoteTrans(uint32_t count, const uint32_t* ids, const uint32_t* quantities)
        : GcStoreTrans(GC_STORE_KIND_QUOTE, GC_STORE_CODE_QUOTE) {
        GcStoreCart cart = { count, ids, quantities };
        // The cart goes into the message here, so the caller's arrays are not kept for the later
        // Send. The id is passed as 0 and set in Send.
        GcStoreBuildQuote(0, &cart, &m_msg);
        MemZero(&m_quote, sizeof(m_quote));
    }
    void Send() override {
        m_msg.transId = m_id;
        GcAuthSend(sizeof(m_msg), &m_msg);
    }
    void Complete() override {
        m_quote.result = m_error;
        GcPost(m_code, &m_quote, sizeof(m_quote));
    }
    // Totals and lists arrive in separate messages, and each fills its own part of m_quote.
    void OnTotals(const GcStoreMsgRecvTotals* msg) override {
        GcStoreTotals totals;
        GcStoreTotalsSet(&totals, msg, false);
        GcStoreQuoteSetTotals(&m_quote, &totals);
    }
    GcStoreQuoteRecord m_quote;

private:
    GcStoreMsgQuote m_msg;
};

class GcStoreInfoTrans : public GcStoreTrans {
public:
    GcStoreInfoTrans(uint32_t a, uint32_t b) : GcStoreTrans(GC_STORE_KIND_PRODUCT_INFO, GC_STORE_CODE_PRODUCT_INFO),
                                               m_a(a), m_b(b) {
        MemZero(&m_info, sizeof(m_info));
    }
    void Send() override {
        GcStoreMsgInfo msg;
        GcStoreBuildProductInfo(m_id, m_a, m_b, &msg);
        GcAuthSend(sizeof(msg), &msg);
    }
    void Complete() override {
        m_info.result = m_error;
        GcPost(m_code, &m_info, sizeof(m_info));
    }
    GcStoreProductInfoRecord m_info;

private:
    uint32_t m_a, m_b;
};

// Orders that send a prepared message and post {result, value}, or the
// 36-byte order record when the totals count.
template <class Msg> class GcStoreOrderTrans : public GcStoreTrans {
public:
    GcStoreOrderTrans(uint32_t kind, uint32_t code, bool totals) : GcStoreTrans(kind, code), m_totals(totals) {
        MemZero(&m_record, sizeof(m_record));
    }
    // The message carries card data: wiped by a store the optimiser keeps.
    ~GcStoreOrderTrans() override { MemWipe(&m_msg, sizeof(m_msg)); }
    void Send() override {
        // The message was built with transaction 0, so the real id must go in before it is sent.
        m_msg.transId = m_id;
        GcAuthSend(sizeof(m_msg), &m_msg);
    }
    void Complete() override {
        m_record.result = m_error;
        // Totals orders post the full record, whose value field OnValue may also have set; the
        // others post 8 bytes, result and value.
        if (m_totals) {
            GcPost(m_code, &m_record, sizeof(m_record));
        } else {
            GcStoreResult post = { m_error, m_record.value };
            GcPost(m_code, &post, sizeof(post));
        }
    }
    void OnValue(uint32_t value) override { m_record.value = value; }
    void OnTotals(const GcStoreMsgRecvTotals* msg) override {
        GcStoreTotals totals;
        GcStoreTotalsSet(&totals, msg, true);
        GcStoreOrderSetTotals(&m_record, &totals);
    }
    // The constructor does not fill this; the caller must build the message before calling Start.
    Msg m_msg;

private:
    // Fixed at construction: true for the card and phone orders, false for the form and the plain
    // order.
    bool               m_totals;
    GcStoreOrderRecord m_record;
};

// The waiting store request of an answer, of one of `kinds`.
GcStoreTrans* Waiting(uint32_t transId, std::initializer_list<uint32_t> kinds) {
    // Finds only a request that was sent and has neither finished nor failed, so late or repeated
    // answers are ignored.
    GcTransaction* t = GcTransactionFindWaiting(transId, 0);
    if (!t)
        return nullptr;
    for (uint32_t kind : kinds) {
        // The kind test is what makes the cast valid. The handlers' further casts also rely on it:
        // product list, quote and product info kinds are each created by one class here.
        if (t->Kind() == kind)
            return static_cast<GcStoreTrans*>(t);
    }
    return nullptr;
}

// Returns a view into the received message, not a copy, so a handler must store what it wants to
// keep.
template <class T> const T& As(const void* msg) { return *static_cast<const T*>(msg); }

int OnValue(GcAuthConn*, const void* msg) {
    const GcStoreMsgRecvValue& m = As<GcStoreMsgRecvValue>(msg);
    if (GcStoreTrans* t = Waiting(m.transId, { GC_STORE_KIND_ORDER, GC_STORE_KIND_SUBMIT_FORM,
                                               GC_STORE_KIND_ORDER_CARD, GC_STORE_KIND_QUERY }))
        t->OnValue(m.value);
    return 1;
}

int OnListValues(GcAuthConn*, const void* msg) {
    const GcStoreMsgRecvListValues& m = As<GcStoreMsgRecvListValues>(msg);
    if (GcStoreTrans* t = Waiting(m.transId, { GC_STORE_KIND_PRODUCT_LIST })) {
        GcStoreListSetValues(&static_cast<GcStoreListTrans*>(t)->m_list, &m);
        // This message closes the list, so the rows have to come before it; a row arriving later
        // finds no waiting request. Completion follows when the transactions are next stepped.
        GcTransactionDone(m.transId, 0);
    }
    return 1;
}

int OnRow(GcAuthConn*, const void* msg) {
    const GcStoreMsgRecvRow& m = As<GcStoreMsgRecvRow>(msg);
    if (GcStoreTrans* t = Waiting(m.transId, { GC_STORE_KIND_PRODUCT_LIST })) {
        // A row that does not fit ends the request with the overflow result. The rows already
        // added are still posted, and further rows are ignored.
        if (!GcStoreListAddRow(&static_cast<GcStoreListTrans*>(t)->m_list, &m)) {
            GcTransactionDone(m.transId, GC_STORE_RESULT_OVERFLOW);
        }
    }
    return 1;
}

int OnTotals(GcAuthConn*, const void* msg) {
    const GcStoreMsgRecvTotals& m = As<GcStoreMsgRecvTotals>(msg);
    if (GcStoreTrans* t = Waiting(m.transId, { GC_STORE_KIND_ORDER_CARD, GC_STORE_KIND_ORDER_PHONE,
                                               GC_STORE_KIND_QUOTE }))
        t->OnTotals(&m);
    return 1;
}

int OnQuote(GcAuthConn*, const void* msg) {
    const GcStoreMsgRecvQuote& m = As<GcStoreMsgRecvQuote>(msg);
    GcStoreTrans* t = Waiting(m.transId, { GC_STORE_KIND_QUOTE });
    // Checked even when no request is waiting, since the two lists are read as pairs and must have
    // equal counts.
    if (m.listA.count != m.listB.count)
        return 0;  // the login connection ends
    if (t)
        GcStoreQuoteSetLists(&static_cast<GcStoreQuoteTrans*>(t)->m_quote, &m);
    return 1;
}

int OnInfo(GcAuthConn*, const void* msg) {
    const GcStoreMsgRecvInfo& m = As<GcStoreMsgRecvInfo>(msg);
    if (GcStoreTrans* t = Waiting(m.transId, { GC_STORE_KIND_PRODUCT_INFO }))
        GcStoreInfoSet(&static_cast<GcStoreInfoTrans*>(t)->m_info, &m);
    return 1;
}

// The constructor has already put the transaction in the list, so the argument is not used. The
// step may complete and delete it, so callers must not touch it afterwards.
int Start(GcTransaction*) {
    GcProcessTransactions();
    return 1;
}

}  // namespace

void GcStoreRegisterHandlers() {
    GcAuthSetHandler(GC_STORE_RECV_VALUE, OnValue);
    GcAuthSetHandler(GC_STORE_RECV_LIST_VALUES, OnListValues);
    GcAuthSetHandler(GC_STORE_RECV_TOTALS, OnTotals);
    GcAuthSetHandler(GC_STORE_RECV_QUOTE, OnQuote);
    GcAuthSetHandler(GC_STORE_RECV_ROW, OnRow);
    GcAuthSetHandler(GC_STORE_RECV_INFO, OnInfo);
    // A query's answer is handled as a plain value, which is why GcStoreQuery posts 8 bytes.
    GcAuthSetHandler(GC_STORE_RECV_QUERY, OnValue);
}

int GcStoreOpen() {
    return Start(new GcStoreSimple(GC_STORE_KIND_OPEN, GC_STORE_CODE_OPEN, GC_STORE_SEND_OPEN, 4));
}

int GcStoreBegin(uint32_t a) {
    GcStoreSimple* t = new GcStoreSimple(GC_STORE_KIND_BEGIN, GC_STORE_CODE_BEGIN, GC_STORE_SEND_BEGIN, 4);
    t->m_arg = a;
    return Start(t);
}

int GcStoreProductList() { return Start(new GcStoreListTrans(GC_STORE_SEND_PRODUCT_LIST)); }

int GcStoreProductList2() { return Start(new GcStoreListTrans(GC_STORE_SEND_PRODUCT_LIST2)); }

int GcStoreQuoteCart(uint32_t count, const uint32_t* productIds, const uint32_t* quantities) {
    // Checked before the constructor puts the cart into the message's fixed arrays.
    ASSERT_TEXT(count <= GC_STORE_ROWS, "itemCount <= arrsize(trans->m_productIds)");
    return Start(new GcStoreQuoteTrans(count, productIds, quantities));
}

int GcStoreProductInfo(uint32_t a, uint32_t b) { return Start(new GcStoreInfoTrans(a, b)); }

int GcStoreSubmitForm(const wchar_t* text1, const wchar_t* text2) {
    // Posts under the same code as GcStoreBegin but with 8 bytes instead of 4, so a receiver of
    // GC_STORE_CODE_BEGIN has to go by the size. GcStoreOrder does the same.
    auto* t = new GcStoreOrderTrans<GcStoreMsgForm>(GC_STORE_KIND_SUBMIT_FORM, GC_STORE_CODE_BEGIN, false);
    GcStoreBuildSubmitForm(0, text1, text2, &t->m_msg);
    return Start(t);
}

int GcStoreOrder(const uint32_t values[5], const wchar_t* const texts[GC_STORE_ORDER_TEXTS]) {
    auto* t = new GcStoreOrderTrans<GcStoreMsgOrder>(GC_STORE_KIND_ORDER, GC_STORE_CODE_BEGIN, false);
    GcStoreBuildOrder(0, values, texts, &t->m_msg);
    return Start(t);
}

int GcStoreOrderCard(uint32_t count, const uint32_t* productIds, const uint32_t* quantities,
                     const uint32_t values[5], const wchar_t* const texts[GC_STORE_CARD_TEXTS]) {
    ASSERT_TEXT(count <= GC_STORE_ROWS, "itemCount <= arrsize(trans->m_productIds)");
    auto* t = new GcStoreOrderTrans<GcStoreMsgOrderCard>(GC_STORE_KIND_ORDER_CARD, GC_STORE_CODE_CARD, true);
    GcStoreCart cart = { count, productIds, quantities };
    // The error is set before Start, so the step goes straight to Complete without opening a
    // connection. The order record is posted with this result, and the destructor wipes the
    // message.
    if (!GcStoreBuildOrderCard(0, &cart, values, texts, &t->m_msg))
        t->m_error = GC_STORE_RESULT_CARD_TEXT_REFUSED;  // completes in the first step, unsent
    return Start(t);
}

int GcStoreOrderPhone(const uint32_t values[3], const wchar_t* text) {
    auto* t = new GcStoreOrderTrans<GcStoreMsgOrderPhone>(GC_STORE_KIND_ORDER_PHONE, GC_STORE_CODE_PHONE, true);
    GcStoreBuildOrderPhone(0, values, text, &t->m_msg);
    return Start(t);
}

int GcStoreQuery() {
    return Start(new GcStoreSimple(GC_STORE_KIND_QUERY, GC_STORE_CODE_QUERY, GC_STORE_SEND_QUERY, 8));
}
