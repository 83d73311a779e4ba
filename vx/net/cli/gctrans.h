// Transactions: every request to the login server, and the one that opens a
// game-server connection, is an object queued in one list and advanced by one
// step engine: it asks the connection layer for its connection, sends its
// message once the connection is up, waits for the answer while the same
// connection lives, and then completes, posting its result code to the
// client context.  Everything runs on the client context.
#pragma once

#include "base/os/win32/exe/exeaddr.h"

#include <stdint.h>

// Bits of the type word above the kind number.
enum : uint32_t {
    GC_TRANS_AUTH          = 0x80000000,  // a login-server request
    GC_TRANS_WORLD         = 0x40000000,  // a world request
    GC_TRANS_LEAVE_GAME    = 0x20000000,  // in a cancel mask: also leave the game server
    GC_TRANS_SESSION_EVENT = 0x10000000,  // completion is followed by code 43
    GC_TRANS_KIND_MASK     = 0x0000FFFF,
};

enum : uint32_t {
    GC_TRANS_STATE_NEW       = 0,
    GC_TRANS_STATE_DONE      = 1,
    GC_TRANS_STATE_WAIT_CONN = 2,
    GC_TRANS_STATE_SENT      = 3,
};

// Result codes; any other value is the server's own.
enum : uint32_t {
    GC_RESULT_OK                = 0,
    GC_RESULT_CANCELLED         = 1,
    GC_RESULT_LOST              = 7,
    GC_RESULT_OVERFLOW          = 10,
    GC_RESULT_NO_ADDRESS        = 26,
    GC_RESULT_NO_SERVER         = 58,
    GC_RESULT_PORTAL_FAILED     = 242,
    GC_RESULT_PORTAL_UNKNOWN    = 243,
    GC_RESULT_NO_GAME_ACCOUNT   = 244,
    GC_RESULT_TOO_MANY_ACCOUNTS = 245,
    GC_RESULT_NO_PORTAL         = 248,
    GC_RESULT_NO_ACCOUNT_ERROR  = 249,
};

class GcTransaction {
public:
    // Appends itself to the list with the next id (never 0).
    GcTransaction(uint32_t type, uint32_t protocol);
    virtual ~GcTransaction();

    // Non-zero when the engine may go on; by default a login-server request
    // asks for the login connection.
    virtual int  Prepare();
    // Sends the request's message with m_id as its first value.
    virtual void Send() = 0;
    // Copies the result into its record and posts its code.
    virtual void Complete() = 0;
    virtual void OnText(const wchar_t* text);
    virtual void OnAddress(uint32_t value, const NetAddress* address);
    // Account information (message 17) arriving while it waits.
    virtual void OnCharacterId(const uint8_t id[16]);

    uint32_t Kind() const { return m_type & GC_TRANS_KIND_MASK; }

    GcTransaction* m_next = nullptr;
    uint32_t       m_type;
    uint32_t       m_protocol;
    uint32_t       m_state  = GC_TRANS_STATE_NEW;
    uint32_t       m_error  = 0;
    uint32_t       m_serial = 0;
    uint32_t       m_id;
};

// Steps the first transaction until one step leaves it first.
void GcProcessTransactions();
// Cancels the transactions of one kind (the login's also cancels the
// portal's), then processes.
void GcCancelTransactions(uint32_t kind);
// Sets error 1 on every transaction whose type shares a high bit with mask,
// or whose kind is mask's low 16 bits; GC_TRANS_LEAVE_GAME also leaves the
// game server.  Does not process.
void GcTransactionsCancelMask(uint32_t mask);
// Deletes every transaction without completing it (shutdown).
void GcTransactionsDeleteAll();

// The transaction waiting for its answer (state 3) under id, of that kind
// (0: any kind); null when none.
GcTransaction* GcTransactionFindWaiting(uint32_t id, uint32_t kind);
// 1 when a transaction waits under id and error is 0; it is done with error.
int  GcTransactionDone(uint32_t id, uint32_t error);
void GcTransactionOnText(uint32_t id, const wchar_t* text);
void GcTransactionOnAddress(uint32_t id, uint32_t value, const NetAddress* address, uint32_t error);

// Test seam: the id the next transaction gets.
void GcTransactionSetNextId(uint32_t id);
unsigned GcTransactionCount();
