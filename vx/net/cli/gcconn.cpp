// Connection attempts: finding the login server, opening TCP connections
// with their greetings and retries, and handing every socket and look-up
// event to the client context as event 35.  This file's state is shared with
// the socket and look-up threads and guarded by one lock.
#include "vx/net/cli/gcconnlocal.h"

#include "base/rtl/err.h"
#include "base/os/win32/exe/exesock.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/program.h"
#include "base/rtl/random.h"
#include "base/services/url.h"
#include "engine/event/event.h"
#include "net/gamelib/gamelib.h"
#include "vx/param/param.h"

#include <windows.h>

namespace {

constexpr unsigned GC_SOCKET_BUFFER_BYTES = 65535;
constexpr unsigned GC_DNS_NONE            = 1;  // no login server name chosen yet

// Attempts are owned by their reference counts. The attempts list and pending hold plain pointers,
// and GcConnAttemptRelease clears both before it deletes.
struct GcConnState {
    CCritSect              lock;
    EventContext*          context = nullptr;  // set while the layer runs
    unsigned               port    = GC_DEFAULT_PORT;
    uint32_t               lastKey = 0;
    TArray<GcConnAttempt*> attempts;
    GcConnAttempt*         pending = nullptr;  // the login attempt being made
    TArray<NetAddress>     addresses;
    bool                   explicitServer = false;
    // Only a hint: AuthConnectNext uses it when it is nonzero and equals an entry of addresses,
    // and otherwise picks at random.
    NetAddress             preferred      = {};
    unsigned               dnsIndex       = GC_DNS_NONE;
    // Bit n is set from the start of the look-up for name index n until GcLookupDone, so a second
    // GcConnect does not start the same look-up again.
    uint32_t               lookupMask     = 0;
    // Counted apart from lookupMask because GcConnWaitLookups polls it without the lock.
    volatile LONG          lookupsPending = 0;
    RandomLcg              rng            = {};
};

GcConnState& Conn() {
    static GcConnState s_state;
    return s_state;
}

bool AddressIsZero(const NetAddress* a) {
    static const NetAddress zero = {};
    return !MemCmp(a, &zero, sizeof(zero));
}

GcConnAttempt* FindAttempt(uint32_t key) {
    for (GcConnAttempt* a : Conn().attempts) {
        if (a->key == key)
            return a;
    }
    return nullptr;
}

// Never 0 and never a key still in use.
uint32_t NextKey() {
    GcConnState& s = Conn();
    do {
        // After 0xFFFFFFFF the increment gives 0, which becomes 1. Events that belong to no open
        // connection are posted under 0, so an attempt must not have that key.
        if (!++s.lastKey)
            s.lastKey = 1;
    } while (FindAttempt(s.lastKey));
    return s.lastKey;
}

GcConnAttempt* AttemptCreate(uint32_t kind, unsigned dnsIndex, int retries, const NetAddress* address,
                             const void* greeting, uint32_t bytes) {
    GcConnAttempt* a = new GcConnAttempt();
    // This first reference stands for the connection itself. GcSocketNotify drops it when the
    // connect finally fails, the connection is refused or the socket closes.
    a->refs     = 1;
    a->key      = NextKey();
    a->kind     = kind;
    a->dnsIndex = dnsIndex;
    a->retries  = retries;
    a->address  = *address;
    a->greeting.SetCount(0);
    if (bytes)
        a->greeting.AddRange(static_cast<const uint8_t*>(greeting), bytes);
    Conn().attempts.Add(a);
    return a;
}

void AttemptConnect(GcConnAttempt* a);

// Until the connection stands, the attempt comes from the connect's user value; from then on it
// comes from the socket's user word. The lock is held throughout and GcConnAttemptRelease takes it
// again, so it has to be re-entrant.
unsigned GcSocketNotify(AsyncSocket* socket, unsigned code, void* info, uintptr_t* userWord) {
    GcConnState& s = Conn();
    CCritSectLock lock(s.lock);
    switch (code) {
    case SOCKET_NOTIFY_CONNECT_FAILED: {
        GcConnAttempt* a = reinterpret_cast<GcConnAttempt*>(static_cast<SocketConnectInfo*>(info)->user);
        if (s.pending == a)
            s.pending = nullptr;
        a->connectKey = 0;
        // A cancelled connect, or one that ends after shutdown, is neither retried nor reported;
        // its attempt is just released.
        if (s.context && !a->closing) {
            // The test reads the count before lowering it: a login attempt starts with 1, so the
            // first failure connects again and leaves 0, and the second one reports the failure.
            if (a->retries-- > 0) {
                LogMsg(LOG_WARNING, "Retrying %s server connection", a->kind == GC_PROTOCOL_AUTH ? "auth" : "game");
                if (a->kind == GC_PROTOCOL_AUTH)
                    s.pending = a;
                // The retry reuses the attempt with its key, address, greeting and reference, so
                // this path must not reach the release below.
                AttemptConnect(a);
                return 0;
            }
            uint32_t kind = a->kind;
            EventPost(s.context, 0, GC_CODE_CONNECT_FAILED, &kind, sizeof(kind));
        }
        GcConnAttemptRelease(a);
        // Forgetting the preferred address makes the next login choose at random instead of going
        // back to it.
        MemZero(&s.preferred, sizeof(s.preferred));
        return 0;
    }
    case SOCKET_NOTIFY_CONNECTED: {
        GcConnAttempt* a = reinterpret_cast<GcConnAttempt*>(static_cast<SocketConnectInfo*>(info)->user);
        a->connectKey = 0;
        // A connected login attempt stays the pending one until it closes.
        if (!s.context || a->closing) {
            if (s.pending == a)
                s.pending = nullptr;
            GcConnAttemptRelease(a);
            return 0;
        }
        a->socket = socket;
        *userWord = reinterpret_cast<uintptr_t>(a);
        GcConnectedRecord record = {};
        record.socket  = socket;
        record.attempt = a;
        record.address = a->address;
        record.kind    = a->kind;
        record.key     = a->key;
        GmRandomFill(sizeof(record.seed), record.seed);
        // The record's reference travels with the post.
        InterlockedIncrement(&a->refs);
        // The count is 2 here, one for the socket and one for the record. Whoever receives the
        // event must give the record's reference back with GcConnAttemptRelease.
        if (EventPost(s.context, 0, GC_CODE_CONNECTED, &record, sizeof(record)))
            return 1;
        // Refused: no code 2 follows for this socket.
        *userWord = 0;
        a->socket = nullptr;
        if (s.pending == a)
            s.pending = nullptr;
        // Takes back the record's reference, 2 to 1. The release that follows drops the socket's,
        // 1 to 0, and deletes the attempt.
        InterlockedDecrement(&a->refs);
        GcConnAttemptRelease(a);
        return 0;
    }
    case SOCKET_NOTIFY_DISCONNECTED: {
        // The word is null when the attempt was already given up, so there is nothing to report or
        // release.
        GcConnAttempt* a = reinterpret_cast<GcConnAttempt*>(*userWord);
        if (!a)
            return 1;
        if (s.pending == a)
            s.pending = nullptr;
        // The event carries the key and not the pointer, because the release below may delete the
        // attempt.
        if (s.context)
            EventPost(s.context, a->key, GC_CODE_CLOSED, nullptr, 0);
        GcConnAttemptRelease(a);
        return 1;
    }
    case SOCKET_NOTIFY_DATA: {
        GcConnAttempt*  a    = reinterpret_cast<GcConnAttempt*>(*userWord);
        SocketDataInfo* data = static_cast<SocketDataInfo*>(info);
        // The whole block counts as consumed even if it is dropped because the layer has stopped
        // or the post fails.
        data->consumed = data->bytes;
        if (!a || !s.context)
            return 0;
        return EventPost(s.context, a->key, GC_CODE_DATA, data->data, data->bytes) ? 1 : 0;
    }
    }
    return 1;
}

// Callers hold the lock, so a notification on the socket thread waits until connectKey is stored.
// Otherwise the key of a finished connect could overwrite the 0 set there.
void AttemptConnect(GcConnAttempt* a) {
    unsigned key = 0;
    unsigned error = SocketConnect(&key, &a->address, GcSocketNotify, 0, reinterpret_cast<uintptr_t>(a),
                                   a->greeting.Ptr(), a->greeting.Count(), 0, 0, GC_SOCKET_BUFFER_BYTES,
                                   GC_SOCKET_BUFFER_BYTES);
    a->connectKey = key;
    (void)error;  // the outcome follows as code 0 or 1
}

// Under the lock.
void AuthConnectNext() {
    GcConnState& s = Conn();
    // A connected login is still the pending one, so calling this again during a login opens no
    // second connection.
    if (s.pending || s.addresses.IsEmpty() || !s.context)
        return;
    // The count serves as "no match", since it is one past the last index. With 3 addresses and a
    // random value of 7, the choice becomes 7 % 3 = 1.
    unsigned choice = s.addresses.Count();
    for (unsigned i = 0; i < s.addresses.Count(); ++i) {
        if (!MemCmp(&s.addresses[i], &s.preferred, sizeof(NetAddress)) && !AddressIsZero(&s.preferred)) {
            choice = i;
            break;
        }
    }
    if (choice == s.addresses.Count())
        choice = RandomLcgNext(&s.rng) % s.addresses.Count();
    uint32_t greeting[4] = { GC_LOGIN_GREETING_TAG, ProgramGetBuild(), ProgramGetId(), 4 };
    GcConnAttempt* a = AttemptCreate(GC_PROTOCOL_AUTH, s.dnsIndex, 1, &s.addresses[choice], greeting,
                                     sizeof(greeting));
    s.pending = a;
    AttemptConnect(a);
}

void GcLookupDone(uintptr_t user, const wchar_t*, unsigned count, const NetAddress* addrs) {
    GcConnState& s = Conn();
    {
        CCritSectLock lock(s.lock);
        unsigned dnsIndex = (unsigned)user;
        if (dnsIndex < 32)
            s.lookupMask &= ~(1u << dnsIndex);
        // An answer for a name index that is no longer the chosen one clears its bit above, but
        // its addresses are ignored.
        if (dnsIndex == s.dnsIndex && s.context) {
            s.addresses.SetCount(0);
            for (unsigned i = 0; i < count; ++i)
                s.addresses.Add(addrs[i]);
            // Connecting before posting lets the receiver of the event see the new attempt as
            // pending in GcConnPendingState. If the look-up gave no address, nothing starts and
            // that function returns 26.
            AuthConnectNext();
            EventPost(s.context, 0, GC_CODE_LOOKUP_DONE, nullptr, 0);
        }
    }
    // Lowered last, after the lock is released, so that GcConnWaitLookups cannot return while this
    // callback still uses the shared state.
    InterlockedDecrement(&s.lookupsPending);
}

// Call under the lock. It only asks for the end: the attempts stay in the list until their
// notifications release them.
void CloseKind(uint32_t kind) {
    GcConnState& s = Conn();
    for (GcConnAttempt* a : s.attempts) {
        if (a->kind != kind || a->closing)
            continue;
        if (a->socket) {
            SocketDisconnect(a->socket, 1);
        } else if (a->connectKey) {
            // Set before the cancel, so that the failure it causes is not taken for a lost
            // connection and retried.
            a->closing = true;
            SocketConnectCancel(GcSocketNotify, a->connectKey);
        }
    }
    if (kind == GC_PROTOCOL_AUTH)
        s.pending = nullptr;
}

}  // namespace

void GcConnAttemptRelease(GcConnAttempt* a) {
    // Null is accepted. Only the caller that brings the count to 0 goes on to take the lock and
    // remove the attempt.
    if (!a || InterlockedDecrement(&a->refs))
        return;
    GcConnState& s = Conn();
    CCritSectLock lock(s.lock);
    for (unsigned i = 0; i < s.attempts.Count(); ++i) {
        if (s.attempts[i] == a) {
            s.attempts.RemoveAt(i);
            break;
        }
    }
    if (s.pending == a)
        s.pending = nullptr;
    delete a;
}

void GcConnInit(unsigned port, EventContext* context) {
    GcConnState& s = Conn();
    CCritSectLock lock(s.lock);
    // The addresses and explicitServer are left alone, so a server set before the start stays in
    // force. lastKey also runs on, and keys do not begin again after a restart.
    s.context  = context;
    s.port     = port;
    s.dnsIndex = GC_DNS_NONE;
    s.pending  = nullptr;
    MemZero(&s.preferred, sizeof(s.preferred));
    uint32_t seed = 0;
    GmRandomFill(sizeof(seed), &seed);
    RandomLcgSeed(&s.rng, seed);
}

unsigned GcConnGetPort() {
    return Conn().port;
}

void GcConnShutdown() {
    GcConnState& s = Conn();
    CCritSectLock lock(s.lock);
    SocketConnectCancel(GcSocketNotify, 0);
    AddrLookupCancel(GcLookupDone, 0);
    // Cleared before the sockets are closed, so their closing posts no events and no connect is
    // retried.
    s.context = nullptr;
    CloseKind(GC_PROTOCOL_AUTH);
    CloseKind(GC_PROTOCOL_GAME);
}

void GcConnWaitLookups() {
    // GcConnShutdown must come first: without a context GcConnect starts no further look-ups, so
    // the count can only fall. Do not hold the lock here, since GcLookupDone needs it to finish.
    ASSERT_TEXT(!Conn().context, "!s_context");
    while (Conn().lookupsPending > 0)
        Sleep(10);
}

// The attempts left after every socket ended; for the driver's leak check.
unsigned GcConnCountAttempts() {
    CCritSectLock lock(Conn().lock);
    return Conn().attempts.Count();
}

// Null, empty or unreadable text returns false and ends the explicit choice. A valid address
// becomes the only entry in the list, and GcConnect then neither clears it nor takes a preferred
// address.
bool GcSetAuthServer(const wchar_t* text) {
    GcConnState& s = Conn();
    CCritSectLock lock(s.lock);
    NetAddress address;
    if (text && *text && AddrFromString(&address, text, GC_DEFAULT_PORT)) {
        LogMsg(LOG_NOTE, L"AuthSrv (%s)", text);
        s.addresses.SetCount(0);
        s.addresses.Add(address);
        s.explicitServer = true;
        return true;
    }
    s.explicitServer = false;
    return false;
}

bool GcGetAuthServer(NetAddress* address) {
    GcConnState& s = Conn();
    CCritSectLock lock(s.lock);
    if (!s.explicitServer || s.addresses.IsEmpty())
        return false;
    *address = s.addresses[0];
    return true;
}

// Returns 1 when the name index changed, else 0; the result says nothing about the connection.
// Passing GC_DNS_NONE keeps the current index. Without a context the choice is still stored, but
// nothing is started.
int GcConnect(unsigned dnsIndex, const NetAddress* lastAddress) {
    GcConnState& s = Conn();
    CCritSectLock lock(s.lock);
    int changed = 0;
    if (dnsIndex != s.dnsIndex && dnsIndex != GC_DNS_NONE) {
        s.dnsIndex = dnsIndex;
        s.pending  = nullptr;
        CloseKind(GC_PROTOCOL_AUTH);
        // These addresses came from the previous name. Emptying the list forces a new look-up
        // below.
        if (!s.explicitServer)
            s.addresses.SetCount(0);
        changed = 1;
    }
    if (!s.explicitServer && lastAddress)
        s.preferred = *lastAddress;
    if (!s.context)
        return changed;
    if (!s.addresses.IsEmpty()) {
        AuthConnectNext();
    } else if (s.dnsIndex < 32 && !(s.lookupMask & (1u << s.dnsIndex))) {
        // Only index 0 has a name to look up; any other index stops here before its bit is set.
        if (!ALWAYS_TEXT(s.dnsIndex == 0, "No valid case for switch variable 'dns'"))
            return changed;
        s.lookupMask |= 1u << s.dnsIndex;
        char name[ADDR_LOOKUP_NAME_CHARS];
        DnsNameFormat(0, "Auth", 1, (int)ProgramGetId(), sizeof(name), name,
                      ParamGetFlag(PARAM_FLAG_FQDN) ? (unsigned)DNS_NAME_FQDN : 0u);
        wchar_t wide[ADDR_LOOKUP_NAME_CHARS];
        unsigned i = 0;
        // The cast through uint8_t keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
        // 0x00E9, not 0xFFE9. The bound leaves room for the final zero.
        for (; name[i] && i + 1 < ADDR_LOOKUP_NAME_CHARS; ++i)
            wide[i] = (wchar_t)(uint8_t)name[i];
        wide[i] = 0;
        // Raised before the look-up starts, because its callback may lower the count from another
        // thread at once.
        InterlockedIncrement(&s.lookupsPending);
        unsigned key = 0;
        AddrLookup(&key, GcLookupDone, wide, s.port, s.dnsIndex);
    }
    return changed;
}

int GcConnPendingState() {
    GcConnState& s = Conn();
    CCritSectLock lock(s.lock);
    // A connected login also gives -1, since it stays pending until its socket closes.
    if (s.pending || (s.dnsIndex < 32 && (s.lookupMask & (1u << s.dnsIndex))))
        return -1;
    return s.addresses.IsEmpty() ? (int)GC_CONNECT_NO_ADDRESS : (int)GC_CONNECT_NO_SERVER;
}

void GcConnCloseKind(uint32_t kind) {
    CCritSectLock lock(Conn().lock);
    CloseKind(kind);
}

void GcGameOpen(const NetAddress* address, const void* greeting, uint32_t bytes) {
    GcConnState& s = Conn();
    CCritSectLock lock(s.lock);
    if (!s.context)
        return;
    // The caller's port is replaced by the one given to GcConnInit; the caller's own address stays
    // unchanged.
    NetAddress withPort = *address;
    AddrSetPort(s.port, &withPort);
    // Two retries allow up to three connects. The attempt never becomes the pending one, so it
    // does not hold up a login.
    GcConnAttempt* a = AttemptCreate(GC_PROTOCOL_GAME, GC_DNS_NONE, 2, &withPort, greeting, bytes);
    AttemptConnect(a);
}
