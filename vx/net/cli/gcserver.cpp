// The client context's half of the connection layer: the layer's start and
// shutdown, the socket events posted by the socket thread, the game server's
// connection, the machine identifier, the remembered login server and the
// ping history.
#include "vx/net/cli/gcconnlocal.h"

#include "base/rtl/err.h"
#include "base/os/win32/exe/exesock.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/event/eventctx.h"
#include "net/msg/msgchannel.h"
#include "net/login/gcworldmsg.h"
#include "net/msg/msgconn.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/comm/commcli.h"
#include "vx/item/cli/itcliproto.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/cinematic/cli/cicliapi.h"
#include "vx/gadget/cli/gdcliapi.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/mission/mscli.h"
#include "vx/trade/cli/trdcliapi.h"
#include "vx/net/cli/gcauthrecv.h"
#include "vx/net/cli/gcportal.h"
#include "vx/net/cli/gctrans.h"
#include "vx/param/param.h"

// Turns the socket thread's posted events into calls on one notify procedure per protocol, and
// keeps the game connection's state. ServerEvent finds or creates a GcServerConn by key and passes
// codes 0 to 4: failed, connected, closed, final and data. It then steps the transactions, since
// an event may have changed what they wait for. s_game follows the game connection from
// GcGameStart through hand-over to leaving or loss. GcStart sets the context and queue that the
// rest uses, and GcShutdown clears them last. Two archive records keep the machine identifier and
// the last login server between runs.
int GcAuthSocketNotify(unsigned code, AsyncSocket* socket, uint32_t bytes, const void* data, void** state);

namespace {

typedef int (*GcNotifyProc)(unsigned code, AsyncSocket* socket, uint32_t bytes, const void* data, void** state);

struct GcServerConn {
    // Events name a connection by this key and not by pointer, so a late event for a removed entry
    // finds nothing and is dropped.
    uint32_t       key;
    AsyncSocket*   socket;
    GcConnAttempt* attempt;
    // Passed by address to each notify call, so that a protocol can keep its own data here; the
    // game protocol ignores it.
    void*          state;
    GcNotifyProc   notify;
};

constexpr uint32_t GC_ARCHIVE_FILE_CLIENT  = 2;
constexpr unsigned GC_STREAM_MACHINE_GUID  = 1;
constexpr unsigned GC_STREAM_LAST_SERVER   = 2;
constexpr float    GC_LEAVE_SECONDS        = 4.0f;
constexpr uint32_t GC_GAME_MSG_LEAVE       = 8;

EventContext*           s_context;
MsgQueue*               s_queue;
bool                    s_portalLoaded;
TArray<GcServerConn*>   s_servers;

// The game connection.
struct GcGame {
    MsgConn* mc;
    uint32_t status;
    uint32_t key;
    // Set by GcGameStart and cleared by codes 0 and 3, so it stays set while the started
    // connection lives, not just while it is being opened.
    uint32_t transId;
    bool     handedOver;
    // True from the hand-over until the leave message is sent, which keeps GcGameLeave from
    // sending it twice.
    bool     leavePending;
    bool     leaveTimer;
};
GcGame             s_game;
GcGameStatusProc   s_gameStatusProc;
GcGameHandOverProc s_handOverProc;

// The remembered login server, once known in this run.
bool       s_lastKnown;
NetAddress s_lastAddress;
uint32_t   s_lastTime;

// Newest first. A zero entry marks the end of the filled part, so GcPingClear empties the history
// by zeroing it.
uint32_t s_ping[GC_PING_HISTORY];

GcServerConn* FindServer(uint32_t key) {
    for (GcServerConn* c : s_servers) {
        if (c->key == key)
            return c;
    }
    return nullptr;
}

void RemoveServer(GcServerConn* conn) {
    for (unsigned i = 0; i < s_servers.Count(); ++i) {
        if (s_servers[i] == conn) {
            s_servers.RemoveAt(i);
            break;
        }
    }
    delete conn;
}

void OnLeaveTimer(const EVENT_INFO*, const void*) {
    // The timer has fired, so the flag goes down before the close; code 3 would otherwise try to
    // remove a timer that is gone.
    s_game.leaveTimer = false;
    GcConnCloseKind(GC_PROTOCOL_GAME);
}

int GameOnStatus(void*, unsigned status) {
    int waiting = s_gameStatusProc && s_game.transId ? s_gameStatusProc(s_game.transId, status) : 0;
    // A nonzero status is still reported to the status procedure above, but it never leads to a
    // hand-over. Without a procedure or a transaction, waiting is 0 and the result is the same.
    if (!waiting || status)
        return 0;
    // Delay and queue are set before the agent and the hand-over procedure see the connection, so
    // whatever they send finds both in place.
    MsgConnSetDelay(s_game.mc, 0);
    MsgConnSetQueue(s_game.mc, s_queue);
    s_game.handedOver   = true;
    s_game.leavePending = true;
    GcAgentSetConnection(s_game.mc);
    if (s_handOverProc)
        s_handOverProc(s_game.mc);
    return 1;
}

int GameSocketNotify(unsigned code, AsyncSocket* socket, uint32_t bytes, const void* data, void**) {
    switch (code) {
    case 0:
        // Only an OK status is replaced, here and at code 2, so the first reason wins: after
        // GcGameLeave the status stays GC_GAME_LEFT when the socket closes.
        if (s_game.status == GC_GAME_OK)
            s_game.status = GC_GAME_CONNECT_FAILED;
        s_game.transId = 0;
        return 0;
    case 1: {
        // The player may have left while the connect was under way. Returning 0 makes ServerEvent
        // disconnect the new socket.
        if (s_game.status != GC_GAME_OK || s_game.mc)
            return 0;
        const GcConnectedRecord* record = static_cast<const GcConnectedRecord*>(data);
        unsigned recordBytes = 0;
        const MsgKeyRecord* key = MsgGetKeyRecord(&recordBytes);
        s_game.key = record->key;
        s_game.mc  = MsgConnCreate(socket, GC_PROTOCOL_GAME, GameOnStatus, recordBytes, key, sizeof(record->seed),
                                   record->seed);
        return s_game.mc ? 1 : 0;
    }
    case 2:
        if (s_game.status == GC_GAME_OK)
            s_game.status = GC_GAME_CLOSED;
        // A loss is posted only after the hand-over. Before it, the game transaction learns of the
        // failure from the status through its own step.
        if (s_game.handedOver) {
            uint32_t status = s_game.status;
            GcPost(GC_CODE_GAME_LOST, &status, sizeof(status));
        }
        return 1;
    case 3:
        // The agent drops its pointer before the connection is destroyed, so it is not left
        // holding a dead one.
        if (s_game.mc && s_game.handedOver)
            GcAgentSetConnection(nullptr);
        if (s_game.mc)
            MsgConnDestroy(s_game.mc, 0, 0);
        s_game.mc           = nullptr;
        s_game.key          = 0;
        s_game.transId      = 0;
        s_game.handedOver   = false;
        s_game.leavePending = false;
        // A leave timer left running would fire later and close the next game connection.
        if (s_game.leaveTimer) {
            EventTimerRemove(OnLeaveTimer, 0);
            s_game.leaveTimer = false;
        }
        if (s_handOverProc)
            s_handOverProc(nullptr);
        return 1;
    case 4:
        return s_game.mc && MsgConnReceive(s_game.mc, data, bytes, nullptr) ? 1 : 0;
    }
    return 1;
}

GcNotifyProc NotifyOf(uint32_t protocol) {
    switch (protocol) {
    case GC_PROTOCOL_GAME:
        return GameSocketNotify;
    case GC_PROTOCOL_AUTH:
        return GcAuthSocketNotify;
    }
    ASSERT_TEXT(false, "No valid case for switch variable 'protocol'");
    return nullptr;
}

void ServerEvent(const EVENT_INFO* info, const void* data) {
    EventAppMessage head;
    MemCopy(&head, data, sizeof(head));
    const uint8_t* body = static_cast<const uint8_t*>(data) + sizeof(head);
    // The range test relies on the connection codes being numbered without foreign codes between
    // these two; other codes are left to other handlers.
    if (head.code < GC_CODE_CONNECT_FAILED || head.code > GC_CODE_LOOKUP_DONE)
        return;
    *info->stop = 1;
    switch (head.code) {
    case GC_CODE_CONNECT_FAILED: {
        uint32_t kind = 0;
        if (head.bytes >= sizeof(kind))
            MemCopy(&kind, body, sizeof(kind));
        // A failed attempt has no GcServerConn, so the procedure gets a null socket and a
        // throwaway state.
        if (GcNotifyProc notify = NotifyOf(kind)) {
            void* state = nullptr;
            notify(0, nullptr, 0, nullptr, &state);
        }
        break;
    }
    case GC_CODE_CONNECTED: {
        if (head.bytes != sizeof(GcConnectedRecord))
            break;
        GcConnectedRecord record;
        MemCopy(&record, body, sizeof(record));
        GcNotifyProc notify = NotifyOf(record.kind);
        if (!notify)
            break;
        GcServerConn* conn = new GcServerConn();
        conn->key     = record.key;
        // Pointers in a played-back record belong to the recorded process, so they are replaced by
        // null. That is why the disconnect calls test the socket first.
        conn->socket  = EventIsPlayback() ? nullptr : record.socket;
        conn->attempt = EventIsPlayback() ? nullptr : record.attempt;
        conn->notify  = notify;
        // Listed before the notify call, so that a connection refused there is still found by key
        // when its close events arrive.
        s_servers.Add(conn);
        if (!notify(1, conn->socket, sizeof(record), &record, &conn->state) && conn->socket)
            SocketDisconnect(conn->socket, 1);
        break;
    }
    case GC_CODE_CLOSED:
        if (GcServerConn* conn = FindServer(head.key)) {
            conn->notify(2, conn->socket, 0, nullptr, &conn->state);
            // The final step goes through the event queue instead of running here, so the entry,
            // its socket and its state last until that event is handled.
            EventPost(s_context, head.key, GC_CODE_CLOSE_FINAL, nullptr, 0);
        }
        break;
    case GC_CODE_CLOSE_FINAL:
        if (GcServerConn* conn = FindServer(head.key)) {
            // The protocol lets go first, as the game's code 3 destroys the message connection
            // built on this socket. The socket is deleted after that, and the entry last.
            conn->notify(3, conn->socket, 0, nullptr, &conn->state);
            GcConnAttemptRelease(conn->attempt);
            SocketDelete(conn->socket);
            RemoveServer(conn);
        }
        break;
    case GC_CODE_DATA:
        if (GcServerConn* conn = FindServer(head.key)) {
            if (!conn->notify(4, conn->socket, head.bytes, body, &conn->state) && conn->socket)
                SocketDisconnect(conn->socket, 1);
        }
        break;
    case GC_CODE_LOOKUP_DONE:
        GcProcessTransactions();
        break;
    }
    GcProcessTransactions();
}

// Archive file 2's records.
bool ReadRecord(unsigned stream, void* out, uint32_t bytes) {
    unsigned error = 0;
    if (!ArchiveFileExists(nullptr, GC_ARCHIVE_FILE_CLIENT, stream))
        return false;
    HFile file = FileOpenStream(nullptr, GC_ARCHIVE_FILE_CLIENT, stream, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t size = 0;
    const void* data = FileLock(file, &size);
    // A record of another size counts as absent, so changing a stored structure's size discards
    // what earlier runs wrote.
    bool ok = data && size == bytes;
    if (ok)
        MemCopy(out, data, bytes);
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return ok;
}

void WriteRecord(unsigned stream, const void* data, uint32_t bytes) {
    unsigned error = 0;
    HFile file = FileOpenStream(nullptr, GC_ARCHIVE_FILE_CLIENT, stream, FILE_OPEN_WRITE, &error);
    if (!file) {
        LogMsg(LOG_WARNING, "Failed to write archive file %u stream %u (%u)", GC_ARCHIVE_FILE_CLIENT, stream, error);
        return;
    }
    FileWrite(file, data, bytes);
    HandleClose(file);
}

struct GcLastServerRecord {
    NetAddress address;
    uint32_t   seconds;  // since 2001-01-01 00:00 UTC
};
static_assert(sizeof(GcLastServerRecord) == 28, "stored record");

struct GcMachineRecord {
    uint8_t  guid[GC_GUID_BYTES];
    uint32_t generation;
    uint32_t nameHash;
};
static_assert(sizeof(GcMachineRecord) == 24, "stored record");

uint32_t (*s_secondsProc)() = TimeGetSeconds;
float    s_serverLoad;
uint32_t s_serverRate;

}  // namespace

int GcStart(unsigned port) {
    s_context = EventContextGetActive();
    s_queue   = MsgQueueCreate(16);
    s_game    = GcGame();
    bool needsElevation = false;
    s_portalLoaded = GcPortalLoad(ParamGetString(PARAM_STRING_PORTAL), &needsElevation);
    // Stops before any handler is registered or the connection layer is started; the context and
    // the queue are already set by then. A portal that merely fails to load does not stop the
    // start.
    if (needsElevation)
        return 0;
    if (!s_portalLoaded)
        LogMsg(LOG_NOTE, "Portal initialize failed = %u", 0u);
    // The flag is on by default, and PARAM_FLAG_NOFQDN overrides it.
    ParamSetFlag(PARAM_FLAG_FQDN, 1);
    if (ParamGetFlag(PARAM_FLAG_NOFQDN))
        ParamSetFlag(PARAM_FLAG_FQDN, 0);
    GcRegisterAuthProtocol();
    GcRegisterGameCommands();
    GcAgentRegister();
    CharCliMsgRegister();
    ItemCliMsgRegister();
    PartyCliMsgRegister();
    GuildCliMsgRegister();
    GadgetCliMsgRegister();
    CinematicCliMsgRegister();
    MissionCliRegister();
    AccountCliMsgRegister();
    CommCliMsgRegister();
    TradeCliMsgRegister();
    GcConnInit(port, s_context);
    // ServerEvent is registered before GcConnect, so the first connection's events have a
    // receiver.
    EventRegister(EVENT_APP_MESSAGE, ServerEvent, 1);
    NetAddress last;
    // The address is all zero when none is remembered or the remembered one is too old.
    GcLastServerGet(&last);
    GcConnect(0, &last);
    return 1;
}

void GcShutdown() {
    if (!s_context)
        return;
    // Deleted without Complete, so no result records are posted for requests still open at
    // shutdown.
    GcTransactionsDeleteAll();
    MsgQueueFlush(s_queue);
    GcServerDisconnectAll();
    GcConnShutdown();
    if (s_portalLoaded)
        GcPortalStartCleanup();
    // Must come before MsgQueueDestroy: code 3 destroys the game's message connection, which uses
    // s_queue after the hand-over.
    GcServerCloseAll();
    GcConnWaitLookups();
    GcAuthShutdown();
    CommCliMsgUnregister();
    TradeCliMsgUnregister();
    AccountCliMsgUnregister();
    GadgetCliMsgUnregister();
    CinematicCliMsgUnregister();
    GuildCliMsgUnregister();
    PartyCliMsgUnregister();
    CharCliMsgUnregister();
    MissionCliUnregister();
    ItemCliMsgUnregister();
    GcAgentUnregister();
    GcUnregisterGameCommands();
    if (s_portalLoaded)
        GcPortalUnload();
    s_portalLoaded = false;
    EventUnregister(EVENT_APP_MESSAGE, ServerEvent);
    MsgQueueDestroy(s_queue);
    s_queue   = nullptr;
    // A null context makes a second GcShutdown return at once and GcPost drop what it is given.
    s_context = nullptr;
}

void GcServerDisconnectAll() {
    for (GcServerConn* conn : s_servers) {
        if (conn->socket)
            SocketDisconnect(conn->socket, 1);
    }
}

// Shutdown: the socket thread's last codes are no longer delivered.  A
// socket is deleted only after its code 2, so the ones still open stay to
// the process's end.
void GcServerCloseAll() {
    while (!s_servers.IsEmpty()) {
        GcServerConn* conn = s_servers.Last();
        // Both closing codes are called directly, one after the other, because the events that
        // normally bring them are not going to be handled.
        conn->notify(2, conn->socket, 0, nullptr, &conn->state);
        conn->notify(3, conn->socket, 0, nullptr, &conn->state);
        s_servers.RemoveAt(s_servers.Count() - 1);
        delete conn;
    }
}

EventContext* GcGetClientContext() {
    return s_context;
}

MsgQueue* GcGetMsgQueue() {
    return s_queue;
}

void GcPost(uint32_t code, const void* data, uint32_t bytes) {
    if (s_context)
        EventPost(s_context, 0, code, data, bytes);
}

void GcMsgQueuePump(uint32_t periodMs) {
    if (!s_queue)
        return;
    // The period is set before the delay is read, so the flush decision uses the new period.
    MsgQueueSetPeriod(s_queue, periodMs);
    if (MsgQueueGetFlushDelay(s_queue) <= 0.0f)
        MsgQueueFlush(s_queue);
}

uint32_t GcGameGetStatus() {
    return s_game.status;
}

void GcGameResetStatusForTest() {
    // Does nothing while a connection, a transaction or a leave timer exists, since their later
    // steps depend on the status.
    if (!s_game.mc && !s_game.transId && !s_game.leaveTimer)
        s_game.status = GC_GAME_OK;
}

bool GcGameIsBusy() {
    return s_game.transId != 0;
}

MsgConn* GcGameConnGet() {
    return s_game.mc;
}

bool GcGameSend(uint32_t bytes, const void* msg) {
    ASSERT(msg && bytes >= sizeof(uint32_t));
    // The first four bytes are the message number, which the log line below reads, so shorter
    // messages are refused.
    if (!msg || bytes < sizeof(uint32_t))
        return false;
    if (!s_game.mc) {
        LogMsg(LOG_NOTE, "Game message %u dropped: no game connection", *(const uint32_t*)msg);
        return false;
    }
    MsgConnSend(s_game.mc, bytes, msg);
    return true;
}

void GcSetServerLoad(float load, uint32_t rate) {
    s_serverLoad = load;
    s_serverRate = rate;
}

void GcGetServerLoad(float* load, uint32_t* rate) {
    if (load)
        *load = s_serverLoad;
    if (rate)
        *rate = s_serverRate;
}

void GcGameSetStatusProc(GcGameStatusProc proc) {
    s_gameStatusProc = proc;
}

void GcGameSetHandOverProc(GcGameHandOverProc proc) {
    s_handOverProc = proc;
}

void GcGameStart(uint32_t transactionId, const NetAddress* address, uint32_t bytes, const void* greeting) {
    if (EventIsPlayback())
        return;
    ASSERT_TEXT(!s_game.transId, "!s_transId");
    // Transaction and status are set before the open: code 1 accepts a connection only while the
    // status is OK, and GameOnStatus needs the transaction to hand over.
    s_game.transId = transactionId;
    s_game.status  = GC_GAME_OK;
    GcGameOpen(address, greeting, bytes);
}

void GcGameLeave() {
    if (s_game.status == GC_GAME_OK)
        s_game.status = GC_GAME_LEFT;
    // Flushed at once, so the leave message does not wait in the queue while the close timer runs.
    if (s_game.leavePending && s_game.mc) {
        s_game.leavePending = false;
        uint32_t msg = GC_GAME_MSG_LEAVE;
        MsgConnSend(s_game.mc, sizeof(msg), &msg);
        MsgConnFlush(s_game.mc);
    }
    // Without a message connection there is nobody to tell, so any attempt is closed now.
    // Otherwise the close waits GC_LEAVE_SECONDS, 4 seconds, and repeated calls do not restart the
    // timer.
    if (!s_game.mc) {
        GcConnCloseKind(GC_PROTOCOL_GAME);
    } else if (!s_game.leaveTimer) {
        s_game.leaveTimer = true;
        EventTimerAdd(GC_LEAVE_SECONDS, OnLeaveTimer, 0);
    }
}

void GcGetMachineGuid(uint8_t guid[GC_GUID_BYTES]) {
    ASSERT(guid);
    static bool            s_made;
    static GcMachineRecord s_machine;
    // Worked out once per run; even a failed attempt, which gives all zeros, is kept until the
    // process ends.
    if (!s_made) {
        s_made = true;
        wchar_t name[257] = {};
        OsGetComputerName(257, name);
        uint32_t hash = StrHashI(name, 256);
        GcMachineRecord stored = {};
        bool have = ReadRecord(GC_STREAM_MACHINE_GUID, &stored, sizeof(stored));
        // A changed computer name makes a new identifier until generation 3. A record of
        // generation 1 with another name hash is replaced by generation 2, then 3, and after that
        // it is kept whatever the name is.
        if (have && (stored.nameHash == hash || stored.generation >= 3)) {
            s_machine = stored;
        } else if (OsCreateGuid(s_machine.guid)) {
            s_machine.generation = have ? stored.generation + 1 : 1;
            s_machine.nameHash   = hash;
            WriteRecord(GC_STREAM_MACHINE_GUID, &s_machine, sizeof(s_machine));
        } else {
            MemZero(&s_machine, sizeof(s_machine));
        }
    }
    if (guid)
        MemCopy(guid, s_machine.guid, GC_GUID_BYTES);
}

// Gives the remembered address, or all zeros when there is none or its age reaches
// GC_LAST_SERVER_SECONDS. Until GcLastServerStore sets s_lastKnown, each call reads the archive
// again.
void GcLastServerGet(NetAddress* address) {
    MemZero(address, sizeof(*address));
    if (!s_lastKnown) {
        GcLastServerRecord record;
        if (!ReadRecord(GC_STREAM_LAST_SERVER, &record, sizeof(record)))
            return;
        s_lastAddress = record.address;
        s_lastTime    = record.seconds;
    }
    // A future time wraps to a large age.
    if (s_secondsProc() - s_lastTime < GC_LAST_SERVER_SECONDS)
        *address = s_lastAddress;
}

void GcLastServerStore(const NetAddress* address) {
    // Compared before the old address is overwritten. For the same address only the time in memory
    // is renewed, and the archive is not written.
    bool same = s_lastKnown && !MemCmp(&s_lastAddress, address, sizeof(*address));
    s_lastKnown   = true;
    s_lastAddress = *address;
    s_lastTime    = s_secondsProc();
    if (same)
        return;
    GcLastServerRecord record = { *address, s_lastTime };
    WriteRecord(GC_STREAM_LAST_SERVER, &record, sizeof(record));
}

void GcLastServerSetClock(uint32_t (*secondsProc)()) {
    s_secondsProc = secondsProc ? secondsProc : TimeGetSeconds;
    // Makes the next GcLastServerGet read the archive record instead of the copy in memory.
    s_lastKnown   = false;
}

void GcPingAdd(uint32_t ms) {
    // A time above the limit leaves the history alone, but the ping event is posted all the same.
    if (ms <= GC_PING_MAX_MS) {
        // Shifts all but the last entry up by one, dropping the oldest; source and destination
        // overlap, hence MemMove.
        MemMove(s_ping + 1, s_ping, sizeof(s_ping) - sizeof(s_ping[0]));
        s_ping[0] = ms;
    }
    GcPost(GC_CODE_PING, nullptr, 0);
}

void GcPingClear() {
    MemZero(s_ping, sizeof(s_ping));
}

void GcGameOnServerError(uint32_t error) {
    s_game.status = GcGameStatusOnError(s_game.status, error);
}

void GcGetPing(uint32_t* latest, uint32_t* average) {
    uint32_t sum = 0;
    unsigned n = 0;
    // Stops at the first zero, so a history of 40, 60, 0 gives latest 40 and average 100 / 2 = 50.
    // An empty history gives 0 for both.
    while (n < GC_PING_HISTORY && s_ping[n])
        sum += s_ping[n++];
    if (latest)
        *latest = s_ping[0];
    if (average)
        *average = n ? sum / n : 0;
}
