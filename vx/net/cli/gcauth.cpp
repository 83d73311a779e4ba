// The login server's connections: the message connection on each connected
// socket, its first messages after the handshake, the session and its
// keep-alive, and the messages the server sends that are not one request's.
#include "vx/net/cli/gcauthrecv.h"
#include "vx/net/cli/gcconnlocal.h"

#include "base/rtl/err.h"
#include "base/rtl/exe/exetime.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/exe/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"
#include "net/login/gccharlist.h"
#include "engine/event/event.h"
#include "net/login/gcauthmsg.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcstore.h"
#include "vx/net/cli/gctrans.h"
#include "vx/net/cli/gcworld.h"

// Owns one GcAuthConn per connected login socket and picks the one that acts as the session. A
// socket event creates the object, OnStatus sends the opening messages after the handshake, and
// the server's message 1 makes the connection the session through GcAuthSessionBegin. Received
// messages pass through Sink to the handler stored for their id, which posts an event or advances
// a transaction. GcAuthSend works only while s_session is set. The object is freed on socket code
// 3, after Lost has removed it from the shared state.
enum : uint32_t {
    GC_AUTH_CONN_PENDING   = 1u << 0,
    GC_AUTH_CONN_LOGGED_IN = 1u << 2,
};

// Created on socket code 1 and destroyed on code 3; in between the socket's state pointer holds
// it. It owns mc and link, while s_session only refers to it. The key identifies the connection to
// the timer and to callers.
struct GcAuthConn {
    uint32_t    key;
    MsgConn*    mc;
    GcAuthLink* link;
    uint32_t    flags;
};

namespace {

constexpr float    GC_KEEP_ALIVE_SECONDS = 120.0f;
constexpr unsigned GC_AUTH_RECV_IDS      = 64;

GcAuthConn*        s_session;
// Counts connections that have GC_AUTH_CONN_PENDING set: made, but neither a session nor lost yet.
// The flag and the counter must change together.
unsigned           s_pendingCount;
int                s_sessionError = -1;  // what GcGetSessionValue reports without a session
// Indexed by message id, 0 to 63. An empty slot means the message is accepted without effect.
GcAuthRecvProc     s_handlers[GC_AUTH_RECV_IDS];
bool               s_registered;
// 0xFFFFFFFF means no language was chosen, and OnStatus then sends none.
uint32_t           s_language = 0xFFFFFFFF;

void HostSend(void* conn, uint32_t bytes, const void* msg) {
    GcAuthConn* ac = static_cast<GcAuthConn*>(conn);
    if (ac && ac->mc)
        MsgConnSend(ac->mc, bytes, msg);
}

void HostPost(unsigned code, const void* data, unsigned bytes) {
    GcPost(code, data, bytes);
}

// Fails when the file is missing, cannot be locked or is larger than the caller's buffer; a
// partial read is never returned. The lock is released whenever it was obtained, even if the size
// was refused.
bool HostCacheRead(void* buffer, uint32_t capacity, uint32_t* bytes) {
    unsigned error = 0;
    HFile file = FileOpen(GC_AUTH_CACHE_FILE_ID, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t size = 0;
    const void* data = FileLock(file, &size);
    bool ok = data && size <= capacity;
    if (ok) {
        MemCopy(buffer, data, size);
        *bytes = size;
    }
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return ok;
}

// Writing zero bytes deletes the file, so the next read finds no cache instead of an empty one.
void HostCacheWrite(const void* data, uint32_t bytes) {
    if (!bytes) {
        ArchiveDeleteFile(nullptr, GC_AUTH_CACHE_FILE_ID);
        return;
    }
    unsigned error = 0;
    HFile file = FileOpen(GC_AUTH_CACHE_FILE_ID, FILE_OPEN_WRITE, &error);
    if (!file) {
        LogMsg(LOG_WARNING, "Failed to write archive file %u (%u)", GC_AUTH_CACHE_FILE_ID, error);
        return;
    }
    FileWrite(file, data, bytes);
    HandleClose(file);
}

// The services the link code calls back into. HostSend casts its first argument to GcAuthConn, so
// GcAuthLinkCreate has to be given that object.
const GcAuthHost s_host = { HostSend, HostPost, HostCacheRead, HostCacheWrite, nullptr };

void KeepAlive(const EVENT_INFO*, const void* data) {
    EventTimerData timer;
    MemCopy(&timer, data, sizeof(timer));
    // A timer left from an earlier connection carries another key; it ends here without sending or
    // adding a new timer.
    if (!s_session || s_session->key != (uint32_t)timer.param)
        return;
    // Setting the low bit keeps the time value from being 0: 1000 goes out as 1001, and 1001 is
    // unchanged.
    uint32_t msg[2] = { 0, ExeTimeGetMs() | 1 };
    MsgConnSend(s_session->mc, sizeof(msg), msg);
    // Each run adds the next one, so the chain lasts until EndSession removes the timer or the key
    // no longer matches.
    EventTimerAdd(GC_KEEP_ALIVE_SECONDS, KeepAlive, s_session->key);
}

// Testing the flag first makes repeated calls harmless, so a connection lowers the count once even
// if it becomes the session and is lost later.
void ClearPending(GcAuthConn* ac) {
    if (ac->flags & GC_AUTH_CONN_PENDING) {
        ac->flags &= ~GC_AUTH_CONN_PENDING;
        --s_pendingCount;
    }
}

// The timer is removed by the session's key, so this has to happen before the pointer is cleared.
// The connection object itself is not freed.
void EndSession() {
    if (!s_session)
        return;
    EventTimerRemove(KeepAlive, s_session->key);
    s_session = nullptr;
}

// Called with the handshake's outcome; a status other than 0 is refused. On success it sends the
// names, then the build and machine identifier, then the language if one was chosen. The
// connection is not the session yet, so it sends through ac->mc and not through GcAuthSend.
int OnStatus(void* param, unsigned status) {
    GcAuthConn* ac = static_cast<GcAuthConn*>(param);
    if (status)
        return 0;
    struct {
        uint32_t id;
        wchar_t  user[32];
        wchar_t  computer[32];
    } names = { 1, {}, {} };
    static_assert(sizeof(names) == 132, "message 1");
    // Cut to what the fields hold.
    OsGetUserName(32, names.user);
    OsGetComputerName(32, names.computer);
    MsgConnSend(ac->mc, sizeof(names), &names);
    struct {
        uint32_t id;
        uint32_t build;
        uint8_t  machine[GC_GUID_BYTES];
    } hello = { 2, ProgramGetBuild(), {} };
    GcGetMachineGuid(hello.machine);
    MsgConnSend(ac->mc, sizeof(hello), &hello);
    if (s_language != 0xFFFFFFFF) {
        uint32_t lang[2] = { 22, s_language };
        MsgConnSend(ac->mc, sizeof(lang), lang);
    }
    // The opening messages are flushed before the connection's delay and queue are set, so they do
    // not wait for a later queue flush.
    MsgConnFlush(ac->mc);
    MsgConnSetDelay(ac->mc, 0);
    MsgConnSetQueue(ac->mc, GcGetMsgQueue());
    return 1;
}

// Takes a connection out of the shared state without freeing it. It may run more than once for the
// same connection: the flags are cleared on the first pass, so the loss is logged and posted at
// most once.
void Lost(GcAuthConn* ac, bool report) {
    ClearPending(ac);
    // The session ends before the state is posted, so the event reports 0.
    if (s_session == ac)
        EndSession();
    if (ac->flags & GC_AUTH_CONN_LOGGED_IN) {
        ac->flags &= ~GC_AUTH_CONN_LOGGED_IN;
        if (report) {
            LogMsg(LOG_FAILURE, "Login server connection lost");
            GcPostSessionState();
        }
    }
}

// --- Received messages that are not one request's ---------------------------

template <class T> const T& As(const void* msg) {
    return *static_cast<const T*>(msg);
}

// A text of the decoder's struct, terminated within its room.
template <unsigned N> void CopyText(wchar_t (&dst)[N], const wchar_t* src, unsigned room) {
    // Takes the smaller of the two sizes, so the copy neither reads past the source field nor
    // writes past the destination.
    StrCopy(dst, src, N < room ? N : room);
}

struct MsgIdTrans { uint32_t id, trans; };
struct MsgDone { uint32_t id, trans, error; };
struct MsgText { uint32_t id, trans; wchar_t text[2048]; };
struct MsgAddress { uint32_t id, trans, value; NetAddress address; uint32_t error; };
struct MsgFriendAnswer { uint32_t id, trans, value; uint8_t who[16]; wchar_t name[20]; };
struct MsgFriendAdded { uint32_t id, value; uint8_t who[16]; wchar_t name1[20], name2[20]; };
struct MsgWhisper { uint32_t id, value; wchar_t name[20]; wchar_t text[256]; };
struct MsgServerText { uint32_t id, value[2]; wchar_t text[2][256]; };
struct MsgMail { uint32_t id, value, date; uint8_t who[16]; wchar_t name1[20], name2[20], text[256]; };
struct MsgMailState { uint32_t id, value; };
struct MsgAccountWords { uint32_t id, unused; uint8_t wordA[8], wordB[8]; uint32_t bytes; uint8_t entries[200]; };
struct MsgPresence { uint32_t id, a, b, c, d; wchar_t name[20]; };
static_assert(sizeof(MsgText) == 4104 && sizeof(MsgAddress) == 40 && sizeof(MsgFriendAnswer) == 68 &&
              sizeof(MsgFriendAdded) == 104 && sizeof(MsgWhisper) == 560 && sizeof(MsgServerText) == 1036 &&
              sizeof(MsgMail) == 620 && sizeof(MsgAccountWords) == 228 && sizeof(MsgPresence) == 60,
              "the catalogue's receive structs");

// The session is begun first, so the link code can already send on it when it handles the message.
// The value fresh is false when a session already existed.
int OnSession(GcAuthConn* ac, const void* msg) {
    bool fresh = GcAuthSessionBegin(ac);
    GcAccountSetSessionStart(As<GcAuthMsgSession>(msg).startValue);
    return GcAuthOnSession(ac->link, &As<GcAuthMsgSession>(msg), fresh);
}

int OnDone(GcAuthConn*, const void* msg) {
    GcTransactionDone(As<MsgDone>(msg).trans, As<MsgDone>(msg).error);
    return 1;
}

int OnText(GcAuthConn*, const void* msg) {
    // Static to keep 4096 bytes off the stack; the next text message overwrites it.
    static wchar_t s_text[2048];
    CopyText(s_text, As<MsgText>(msg).text, 2048);
    GcTransactionOnText(As<MsgText>(msg).trans, s_text);
    return 1;
}

int OnAddress(GcAuthConn*, const void* msg) {
    const MsgAddress& m = As<MsgAddress>(msg);
    GcTransactionOnAddress(m.trans, m.value, &m.address, m.error);
    return 1;
}

int OnFriendAnswer(GcAuthConn*, const void* msg) {
    const MsgFriendAnswer& m = As<MsgFriendAnswer>(msg);
    // An answer whose transaction is no longer waiting is dropped without an event.
    if (!GcTransactionFindWaiting(m.trans, 0))
        return 1;
    struct {
        uint32_t result, value;
        uint8_t  who[16];
        wchar_t  empty[20], name[20];
    } post = {};
    static_assert(sizeof(post) == 104, "code 38 record");
    post.value = m.value;
    MemCopy(post.who, m.who, 16);
    CopyText(post.name, m.name, 20);
    GcPost(38, &post, sizeof(post));
    return 1;
}

int OnFriendAdded(GcAuthConn*, const void* msg) {
    const MsgFriendAdded& m = As<MsgFriendAdded>(msg);
    struct {
        uint8_t  who[16];
        wchar_t  name1[20], name2[20];
        uint32_t value;
    } post = {};
    static_assert(sizeof(post) == 100, "code 44 record");
    MemCopy(post.who, m.who, 16);
    CopyText(post.name1, m.name1, 20);
    CopyText(post.name2, m.name2, 20);
    post.value = m.value;
    GcPost(44, &post, sizeof(post));
    return 1;
}

int OnWhisper(GcAuthConn*, const void* msg) {
    const MsgWhisper& m = As<MsgWhisper>(msg);
    struct {
        uint32_t value;
        wchar_t  name[20];
        // One unit more than the message's text, which makes room for the spare unit counted in
        // the posted size.
        wchar_t  text[256 + 1];
    } post = {};
    post.value = m.value;
    CopyText(post.name, m.name, 20);
    CopyText(post.text, m.text, 256);
    // The text's units with its terminator, and one spare unit.
    uint32_t bytes = 4 + 40 + (StrLen(post.text) + 1) * 2 + 2;
    // Only the used part of the record is posted. A text of 2 units gives 4 + 40 + 6 + 2 = 52
    // bytes; the longest, 255 units, gives 558, the size of the whole record.
    GcPost(45, &post, bytes);
    return 1;
}

void PostServerText(uint32_t a, uint32_t b, const wchar_t* t1, const wchar_t* t2) {
    static GcServerText s_post;
    // The record is static and a null text is not copied, so without clearing it an earlier
    // message's text would be posted again.
    MemZero(&s_post, sizeof(s_post));
    s_post.value[0] = a;
    s_post.value[1] = b;
    if (t1)
        StrCopy(s_post.text[0], t1, 256);
    if (t2)
        StrCopy(s_post.text[1], t2, 256);
    GcPost(GC_CODE_SERVER_TEXT, &s_post, sizeof(s_post));
}

int OnServerText(GcAuthConn*, const void* msg) {
    const MsgServerText& m = As<MsgServerText>(msg);
    PostServerText(m.value[0], m.value[1], m.text[0], m.text[1]);
    return 1;
}

int OnMail(GcAuthConn*, const void* msg) {
    const MsgMail& m = As<MsgMail>(msg);
    wchar_t name1[20], name2[20], text[256];
    CopyText(name1, m.name1, 20);
    CopyText(name2, m.name2, 20);
    CopyText(text, m.text, 256);
    GcMailAdd(m.who, m.value, m.date, name1, name2, text);
    // Ids 16 and 18 share one layout and both add a mail record. Only 18 also posts code 48 with
    // the mail's identifier.
    if (m.id == 18)
        GcPost(48, m.who, 16);
    return 1;
}

int OnMailState(GcAuthConn*, const void* msg) {
    uint32_t value = As<MsgMailState>(msg).value;
    // A value other than 0 is passed on as a server text with no strings. With 0 the number of
    // stored mails is posted as code 50, or nothing when there are none.
    if (value) {
        PostServerText(value, 0, nullptr, nullptr);
    } else if (unsigned count = GcMailRecordCount()) {
        uint32_t n = count;
        GcPost(50, &n, sizeof(n));
    }
    return 1;
}

int OnAccountWords(GcAuthConn*, const void* msg) {
    const MsgAccountWords& m = As<MsgAccountWords>(msg);
    // The length comes from the message and is limited to the 200-byte field, which holds 50
    // entries of 4 bytes.
    GcAccountSetWords(m.wordA, m.wordB, m.entries, m.bytes <= 200 ? m.bytes : 200);
    GcPost(26, nullptr, 0);
    return 1;
}

int OnPresence(GcAuthConn*, const void* msg) {
    const MsgPresence& m = As<MsgPresence>(msg);
    struct {
        wchar_t  name[20];
        // The posted order is a, c, d, b, unlike the message's a, b, c, d, which is why the fields
        // are copied one by one.
        uint32_t a, c, d, b;
    } post = {};
    static_assert(sizeof(post) == 56, "codes 40 and 41 record");
    CopyText(post.name, m.name, 20);
    post.a = m.a;
    post.b = m.b;
    post.c = m.c;
    post.d = m.d;
    GcPost(m.id == 32 ? 40 : 41, &post, sizeof(post));
    return 1;
}

int OnCacheChunk(GcAuthConn* ac, const void* msg) {
    return GcAuthOnCacheChunk(ac->link, &As<GcAuthMsgCacheChunk>(msg));
}

// The param is the GcAuthConn handed to MsgConnReceive with the data. Returning 1 for an unknown
// id lets the connection go on, while a handler's own result is passed back.
int Sink(unsigned, const void* msg, void* param) {
    uint32_t id;
    MemCopy(&id, msg, sizeof(id));
    GcAuthConn* ac = static_cast<GcAuthConn*>(param);
    if (!ac || id >= GC_AUTH_RECV_IDS || !s_handlers[id])
        return 1;  // decoded; no effect
    return s_handlers[id](ac, msg);
}

}  // namespace

// A later call for the same id replaces the handler, and a null proc makes the id ignored again.
void GcAuthSetHandler(uint32_t id, GcAuthRecvProc proc) {
    if (ALWAYS(id < GC_AUTH_RECV_IDS))
        s_handlers[id] = proc;
}

// The catalogue is registered once, but the sink, host and handlers are set on every call. The
// other modules register after the handlers here, so theirs win if an id is used twice.
void GcRegisterAuthProtocol() {
    if (!s_registered) {
        MsgCatalogRegister(MSG_MODULE_AUTH);
        s_registered = true;
    }
    MsgCatalogSetSink(MSG_MODULE_AUTH, Sink);
    GcAuthSetHost(&s_host);
    GcAuthSetHandler(1, OnSession);
    GcAuthSetHandler(3, OnDone);
    GcAuthSetHandler(4, OnText);
    GcAuthSetHandler(8, OnAddress);
    GcAuthSetHandler(10, OnFriendAnswer);
    GcAuthSetHandler(11, OnFriendAdded);
    GcAuthSetHandler(12, OnWhisper);
    GcAuthSetHandler(13, OnServerText);
    GcAuthSetHandler(16, OnMail);
    GcAuthSetHandler(18, OnMail);
    GcAuthSetHandler(19, OnMailState);
    GcAuthSetHandler(23, OnCacheChunk);
    GcAuthSetHandler(24, OnAccountWords);
    GcAuthSetHandler(32, OnPresence);
    GcAuthSetHandler(33, OnPresence);
    GcLoginRegisterHandlers();
    GcStoreRegisterHandlers();
    GcWorldRegisterHandlers();
    s_sessionError = -1;
}

// The sink is removed first, so messages are no longer delivered here while the protocol, host and
// handlers are taken away. GcRegisterAuthProtocol can set everything up again afterwards.
void GcAuthShutdown() {
    MsgCatalogSetSink(MSG_MODULE_AUTH, nullptr);
    if (s_registered) {
        MsgChannelUnregister(GC_PROTOCOL_AUTH, nullptr);
        s_registered = false;
    }
    GcAuthSetHost(nullptr);
    MemZero(s_handlers, sizeof(s_handlers));
}

// --- The socket's notify procedure on the client context ---------------------

int GcAuthSocketNotify(unsigned code, AsyncSocket* socket, uint32_t bytes, const void* data, void** state) {
    GcAuthConn* ac = static_cast<GcAuthConn*>(*state);
    switch (code) {
    case 0: {
        // Storing a zero address makes the layer forget the remembered server, so a failed one is
        // not kept as the last that accepted.
        NetAddress zero = {};
        GcLastServerStore(&zero);
        return 0;
    }
    case 1: {
        // Only one session may exist, so a connection that completes after another became the
        // session is refused.
        if (s_session)
            return 0;
        const GcConnectedRecord* record = static_cast<const GcConnectedRecord*>(data);
        unsigned recordBytes = 0;
        const MsgKeyRecord* key = MsgGetKeyRecord(&recordBytes);
        ac = new GcAuthConn();
        ac->key = record->key;
        ac->mc  = MsgConnCreate(socket, GC_PROTOCOL_AUTH, OnStatus, recordBytes, key, sizeof(record->seed),
                                record->seed);
        if (!ac->mc) {
            delete ac;
            return 0;
        }
        uint8_t guid[GC_GUID_BYTES];
        GcGetMachineGuid(guid);
        ac->link  = GcAuthLinkCreate(ac, guid);
        ac->flags = GC_AUTH_CONN_PENDING;
        // Raised together with the pending flag, and only once nothing can fail any more; the
        // early returns above leave the count untouched.
        ++s_pendingCount;
        *state = ac;
        GcLastServerStore(&record->address);
        return 1;
    }
    case 2:
    case 3:
        if (!ac)
            return 1;
        // Lost runs before anything is freed, because it reads the flags and compares the pointer
        // with s_session. Only code 2 reports the loss.
        Lost(ac, code == 2);
        if (code == 3) {
            MsgConnDestroy(ac->mc, 0, 0);
            GcAuthLinkDestroy(ac->link);
            delete ac;
            *state = nullptr;
        }
        return 1;
    case 4:
        if (!ac)
            return 0;
        if (MsgConnReceive(ac->mc, data, bytes, ac))
            return 1;
        // A receive error ends the session at once, but the object is not freed: *state still
        // points to it, and code 3 destroys it.
        Lost(ac, true);
        return 0;
    }
    return 1;
}

GcAuthLink* GcAuthConnLink(GcAuthConn* conn) {
    return conn->link;
}

uint32_t GcAuthConnKey(const GcAuthConn* conn) {
    return conn->key;
}

// Makes the connection the session unless one exists. It starts the keep-alive timer, sends the
// first keep-alive at once instead of after 120 seconds, and takes the connection off the pending
// count.
bool GcAuthSessionBegin(GcAuthConn* ac) {
    if (s_session)
        return false;
    s_session = ac;
    EventTimerAdd(GC_KEEP_ALIVE_SECONDS, KeepAlive, ac->key);
    uint32_t msg[2] = { 0, ExeTimeGetMs() | 1 };
    MsgConnSend(ac->mc, sizeof(msg), msg);
    ClearPending(ac);
    return true;
}

bool GcAuthConnIsSession(const GcAuthConn* conn) {
    return conn && conn == s_session;
}

void GcAuthSendConn(GcAuthConn* conn, uint32_t bytes, const void* msg) {
    if (conn && conn->mc)
        MsgConnSend(conn->mc, bytes, msg);
}

// The link is told first, then the flag is set. GcAuthIsLoggedIn also needs this connection to be
// the session.
void GcAuthSetLoggedIn(GcAuthConn* conn) {
    GcAuthOnAccount(conn->link);
    conn->flags |= GC_AUTH_CONN_LOGGED_IN;
}

// Stops the keep-alive and leaves the connection open; its object still waits for socket code 3.
// GcAuthSend returns false from here on.
void GcAuthForgetSession() {
    EndSession();
}

// Clears only the flag and posts nothing, so the session stays usable, and a later loss of the
// connection is not reported as a lost login.
void GcAuthClearLoggedIn() {
    if (s_session)
        s_session->flags &= ~GC_AUTH_CONN_LOGGED_IN;
}

int GcAuthConnCheck(uint32_t* serial) {
    // The key is written in every case and is 0 without a session, so the caller never reads an
    // old value.
    if (serial)
        *serial = s_session ? s_session->key : 0;
    if (s_session)
        return 0;
    // A connection made but not yet a session is still pending.
    if (s_pendingCount)
        return -1;
    return GcConnPendingState();
}

bool GcAuthIsLoggedIn() {
    return s_session && (s_session->flags & GC_AUTH_CONN_LOGGED_IN);
}

bool GcAuthSend(uint32_t bytes, const void* msg) {
    if (!s_session)
        return false;
    MsgConnSend(s_session->mc, bytes, msg);
    return true;
}

void GcAuthFlush() {
    if (s_session)
        MsgConnFlush(s_session->mc);
}

uint32_t GcAuthGetSessionValue() {
    // Gives 0 without a session, which callers cannot tell from a session value of 0.
    return s_session ? GcAuthLinkGetSessionValue(s_session->link) : 0;
}

GcAuthLink* GcAuthSessionLink() {
    return s_session ? s_session->link : nullptr;
}

void GcAuthSetLanguage(uint32_t code) {
    s_language = code;
}

uint32_t GcAuthGetLanguage() {
    return s_language;
}
