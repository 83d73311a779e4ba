// The transaction list and its step engine.
#include "vx/net/cli/gctrans.h"

#include "base/rtl/err.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcapi.h"
#include "vx/net/cli/gcportal.h"

namespace {

// Keeps the transactions in one list, oldest first, and moves the head through its states: new,
// waiting for the connection, sent, done. GcProcessTransactions steps the head until it has to
// wait, so those behind it do not start before it leaves. Answers find a sent transaction by id,
// and GcTransactionDone or a cancel merely marks it; a later step calls Complete and deletes it.
// The list owns its transactions, which must therefore be created with new.
GcTransaction* s_first;
GcTransaction* s_last;
uint32_t       s_lastId;

void Unlink(GcTransaction* t) {
    // Walks the links themselves, so removing the head needs no special case; prev is kept just to
    // repair s_last. A transaction no longer in the list is left alone, which the destructor needs
    // after Finish has unlinked it.
    GcTransaction** at = &s_first;
    GcTransaction*  prev = nullptr;
    while (*at && *at != t) {
        prev = *at;
        at = &(*at)->m_next;
    }
    if (!*at)
        return;
    *at = t->m_next;
    if (s_last == t)
        s_last = prev;
    t->m_next = nullptr;
}

// The connection's answer: 0 up (serial set), -1 pending, else an error.
int ConnState(const GcTransaction* t, uint32_t* serial) {
    *serial = 0;
    switch (t->m_protocol) {
    case GC_PROTOCOL_AUTH:
        return GcAuthConnCheck(serial);
    case GC_PROTOCOL_GAME:
        // The serial stays 0 for the game, so a lost game connection shows in the status and not
        // in a changed serial.
        return (int)GcGameGetStatus();
    }
    ASSERT_TEXT(false, "No valid case for switch variable 'protocol'");
    return GC_RESULT_LOST;
}

void Finish(GcTransaction* t) {
    // Complete runs first, so the transaction's own record is posted ahead of the session state.
    t->Complete();
    if (t->m_error == 14 || (t->m_type & GC_TRANS_SESSION_EVENT))
        GcPostSessionState();
    Unlink(t);
    delete t;
}

// One step: true when the transaction left the list.
bool Step(GcTransaction* t) {
    while (true) {
        // Tested before the state, so a transaction cancelled or refused before sending finishes
        // without being sent.
        if (t->m_error || t->m_state == GC_TRANS_STATE_DONE) {
            Finish(t);
            return true;
        }
        uint32_t oldState = t->m_state;
        switch (t->m_state) {
        case GC_TRANS_STATE_NEW:
            if (!t->Prepare())
                return false;
            t->m_state = GC_TRANS_STATE_WAIT_CONN;
            break;
        case GC_TRANS_STATE_WAIT_CONN: {
            uint32_t serial;
            int state = ConnState(t, &serial);
            if (state == -1)
                return false;
            if (state) {
                t->m_error = (uint32_t)state;
                break;
            }
            t->m_serial = serial;
            // The state changes before Send, because an answer is matched only to a transaction in
            // the sent state.
            t->m_state  = GC_TRANS_STATE_SENT;
            t->Send();
            break;
        }
        case GC_TRANS_STATE_SENT: {
            uint32_t serial;
            int state = ConnState(t, &serial);
            if (state)
                t->m_error = state == -1 ? (uint32_t)GC_RESULT_LOST : (uint32_t)state;
            else if (serial == t->m_serial)
                return false;
            else
                t->m_error = GC_RESULT_LOST;
            break;
        }
        }
        if (!t->m_error && t->m_state == oldState) {
            ASSERT_TEXT(false, "m_error || (m_state != oldState)");
            return false;
        }
    }
}

}  // namespace

GcTransaction::GcTransaction(uint32_t type, uint32_t protocol) : m_type(type), m_protocol(protocol) {
    ASSERT_TEXT(protocol == GC_PROTOCOL_AUTH || protocol == GC_PROTOCOL_GAME,
                "No valid case for switch variable 'protocol'");
    // Id 0 is skipped when the counter wraps, because 0 stands for no transaction, as in
    // GcGameIsBusy.
    if (!++s_lastId)
        s_lastId = 1;
    m_id = s_lastId;
    if (s_last)
        s_last->m_next = this;
    else
        s_first = this;
    s_last = this;
}

GcTransaction::~GcTransaction() {
    Unlink(this);
}

int GcTransaction::Prepare() {
    if (m_type & GC_TRANS_AUTH) {
        NetAddress last;
        GcLastServerGet(&last);
        GcConnect(1, &last);
    }
    return 1;
}

void GcTransaction::OnText(const wchar_t*) {}
void GcTransaction::OnAddress(uint32_t, const NetAddress*) {}
void GcTransaction::OnCharacterId(const uint8_t*) {}

void GcProcessTransactions() {
    while (s_first) {
        // The head is read anew on each pass, since finishing one transaction changes the list.
        if (!Step(s_first))
            return;
    }
}

void GcCancelTransactions(uint32_t kind) {
    for (GcTransaction* t = s_first; t; t = t->m_next) {
        // Marks without unlinking, so Complete still reports the cancellation. A marked
        // transaction behind a waiting head finishes when its turn comes.
        if (t->Kind() == kind)
            t->m_error = GC_RESULT_CANCELLED;
    }
    if (kind == 1)
        GcPortalCancelLogin();
    GcProcessTransactions();
}

void GcTransactionsCancelMask(uint32_t mask) {
    for (GcTransaction* t = s_first; t; t = t->m_next) {
        // The upper 16 bits of the mask match any shared type flag, the kind bits need an exact
        // match. Nothing is stepped here, so the marked ones finish at the next
        // GcProcessTransactions.
        if ((mask & 0xFFFF0000 & t->m_type) || t->Kind() == (mask & GC_TRANS_KIND_MASK))
            t->m_error = GC_RESULT_CANCELLED;
    }
    if (mask & GC_TRANS_LEAVE_GAME)
        GcGameLeave();
}

void GcTransactionsDeleteAll() {
    // The destructor unlinks the transaction and so moves s_first on, which is what ends this
    // loop.
    while (s_first)
        delete s_first;
}

GcTransaction* GcTransactionFindWaiting(uint32_t id, uint32_t kind) {
    for (GcTransaction* t = s_first; t; t = t->m_next) {
        if (t->m_id == id && t->m_state == GC_TRANS_STATE_SENT && !t->m_error && (!kind || t->Kind() == kind))
            return t;
    }
    return nullptr;
}

int GcTransactionDone(uint32_t id, uint32_t error) {
    GcTransaction* t = GcTransactionFindWaiting(id, 0);
    if (!t)
        return 0;
    t->m_state = GC_TRANS_STATE_DONE;
    t->m_error = error;
    // Returns 1 only for a waiting transaction that ended without error; an unknown id and a
    // reported error both give 0.
    return error ? 0 : 1;
}

void GcTransactionOnText(uint32_t id, const wchar_t* text) {
    if (GcTransaction* t = GcTransactionFindWaiting(id, 0))
        t->OnText(text);
}

void GcTransactionOnAddress(uint32_t id, uint32_t value, const NetAddress* address, uint32_t error) {
    if (GcTransaction* t = GcTransactionFindWaiting(id, 0)) {
        t->OnAddress(value, address);
        // A login ends at message 27 or 3 only: its address is just kept.
        if (t->Kind() != 1)
            GcTransactionDone(id, error);
    }
}

void GcTransactionSetNextId(uint32_t id) {
    // The constructor adds 1 before use, so passing 7 stores 6 and the next transaction gets 7.
    s_lastId = id - 1;
}

unsigned GcTransactionCount() {
    unsigned n = 0;
    for (GcTransaction* t = s_first; t; t = t->m_next)
        ++n;
    return n;
}
