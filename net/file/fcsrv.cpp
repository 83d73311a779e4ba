// File-server connections: name look-ups, parallel attempts, the choice of
// the current server by round-trip time, and the packet protocol with it.
#include "net/file/fcsrv.h"
#include "net/file/fcpick.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exesock.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/mem.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/program.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/services/url.h"

namespace {

// A name's index is also its bit in pendingMask and its subscript in resolved and s_dns2dc, so
// these must grow together.
constexpr unsigned NAMES              = 12;
// Must equal FCPICK_DATA_CENTRES: FcPickServerChoose passes over servers with a higher data centre
// number.
constexpr unsigned DATA_CENTRES       = 3;
constexpr unsigned PORT_MAIN          = 6112;
constexpr unsigned PORT_FALLBACK      = 80;
constexpr uint32_t RESOLVE_INTERVAL   = 30000;
constexpr int      TICK_MS            = 300;
constexpr unsigned ATTEMPTS_MAX       = 5;
// Counts open connections as well as pending attempts, since dcCount falls again only on a failure
// or a disconnect.
constexpr unsigned DC_ATTEMPTS_MAX    = 2;
constexpr int32_t  DC_PAUSE           = 5000;
constexpr int32_t  RETRY_PAUSE        = 10000;
constexpr int32_t  KEEPALIVE_INTERVAL = 300000;
constexpr int32_t  TIMEOUT_OUTSTANDING = 30000;
constexpr int32_t  TIMEOUT_IDLE       = 360000;
// At 300 ms a tick this is about 5 seconds between choosing a new port and writing it to the
// profile.
constexpr unsigned PORT_SAVE_TICKS    = 17;
constexpr uint32_t WINDOW_MIN         = 512;
constexpr uint32_t WINDOW_MAX         = 32768;
// Both tables are indexed by windowIndex: index 0 starts with a large window and tolerates slow
// round trips, index 1 starts at the smallest window and reacts to delays above 500 ms.
constexpr uint32_t WINDOW_START[2]    = {16384, 512};
constexpr uint32_t RTT_THRESHOLD[2]   = {10000, 500};
constexpr unsigned SAMPLES_TO_CHANGE  = 4;
constexpr unsigned SOCKET_BUFFER      = 65535;
constexpr uint32_t PORT_FILE_ID       = 1;

// Maps a name index to its data centre. Each of the three has four names, for example indexes 0,
// 3, 4 and 5 for data centre 0.
const uint8_t s_dns2dc[NAMES] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};

enum : uint32_t {
    SRV_FLAG_READY       = 1,
    // Makes the next attempt on this server use the other port.
    SRV_FLAG_LAST_FAILED = 4,
};

// Created by FcSrvLookupDone and held in one dcList. Its address serves as the user word of socket
// notifications, so FcSrvStop frees a record only once it has neither a socket nor a connect key.
struct FcServer {
    NetAddress     address;
    uint32_t       dc;
    uint32_t       flags;
    unsigned       connectKey;  // pending attempt, 0 when none
    AsyncSocket*   sock;
    // Measured from the start of the attempt to the server information, so it includes the time
    // taken to connect.
    uint32_t       roundTrip;
    uint32_t       lastAttempt;
    uint32_t       unacked;
    uint32_t       lastReceive;
    uint32_t       lastKeepAlive;
    FcServerInfo   info;
    uint8_t        sendSeq;
    FcPacketReader reader;
    // Lengths of the current runs of fast and slow samples; at most one of them is above zero.
    uint32_t       fast, slow;
    uint32_t       sampleStart;
    uint32_t       windowSent;
    uint32_t       windows[2];
};

// The single state behind every function here, guarded by lock. It starts out stopping, so nothing
// connects before FcSrvStart.
struct FcSrvState {
    CCritSect          lock;
    bool               stopping = true;
    FcServer*          current  = nullptr;
    unsigned           windowIndex = 0;
    bool               outstanding = false;
    unsigned           attempts    = 0;
    unsigned           dcCount[DATA_CENTRES] = {};
    TArray<FcServer*>  dcList[DATA_CENTRES];
    uint32_t           lastResolve = 0;
    unsigned           port        = PORT_MAIN;
    unsigned           portSave    = 0;
    unsigned           dnsFlags    = 0;
    FcFileRecv         file        = {};
    uint32_t           totalBytes  = 0;
    ExeTimer*          tick        = nullptr;
    bool               resolved[NAMES] = {};
    unsigned           pendingMask = 0;
    char               domain[96]  = {};
    int32_t            clockOffset = 0;
    const FcSrvTestHooks* hooks    = nullptr;
};

// Allocated on first use and never deleted, so late callbacks still find it while the process
// shuts down.
FcSrvState& S() {
    static FcSrvState* s_state = new FcSrvState;
    return *s_state;
}

// The offset shifts every timer in this code together, which lets a test move time forward without
// waiting.
uint32_t Now() { return ExeTimeGetMs() + (uint32_t)S().clockOffset; }

int32_t Since(uint32_t then) { return ExeTimeDiff(Now(), then); }

unsigned FcSrvNotify(AsyncSocket* socket, unsigned code, void* info, uintptr_t* userWord);
void     FcSrvLookupDone(uintptr_t user, const wchar_t* name, unsigned count, const NetAddress* addrs);
void     Choose();

// Calls into the file client run with the lock released; the caller re-reads
// what it needs afterwards.
struct Unlocked {
    Unlocked() { S().lock.Leave(); }
    ~Unlocked() { S().lock.Enter(); }
};

void Send(FcServer* server, const uint8_t* data, unsigned bytes) {
    if (server->sock)
        SocketSend(server->sock, data, bytes);
}

// Round-trip sample start: only when none is running.
void BumpSequence(FcServer* server) {
    // Equal sequences mean that no sample is running. From 0xF1 on both sides the first call moves
    // sendSeq to 0xF2 and notes the time; further calls change nothing until the receive side has
    // caught up. The byte wraps from 0xFF to 0.
    if (server->sendSeq == server->reader.recvSeq) {
        ++server->sendSeq;
        server->sampleStart = Now();
    }
}

void AdvertiseWindow(FcServer* server) {
    uint32_t window = server->windows[S().windowIndex];
    // A window that did not change costs no packet, which also covers one recomputed while already
    // at its upper or lower limit.
    if (window == server->windowSent)
        return;
    uint8_t packet[12];
    Send(server, packet, FcPacketWriteWindow(packet, server->sendSeq, window));
    server->windowSent = window;
}

// The end of a round-trip sample: four fast ones in a row double the window,
// four slow ones halve it.
void EndSample(FcServer* server) {
    // Unsigned subtraction stays right when the millisecond clock wraps between the two readings.
    uint32_t elapsed   = Now() - server->sampleStart;
    unsigned index     = S().windowIndex;
    uint32_t threshold = RTT_THRESHOLD[index];
    uint32_t& window   = server->windows[index];
    bool recomputed    = false;
    // For index 1, up to 500 ms is fast, 1000 ms or more is slow, and anything between clears both
    // runs. A sample that contradicts the current run also just clears it and is not counted
    // itself: after three fast ones, a slow one leaves 0 and 0, and four more slow ones are needed
    // to halve the window.
    if (elapsed <= threshold) {
        if (server->slow) {
            server->fast = server->slow = 0;
        } else if (++server->fast >= SAMPLES_TO_CHANGE) {
            window     = window * 2 > WINDOW_MAX ? WINDOW_MAX : window * 2;
            recomputed = true;
        }
    } else if (elapsed >= 2 * threshold) {
        if (server->fast) {
            server->fast = server->slow = 0;
        } else if (++server->slow >= SAMPLES_TO_CHANGE) {
            window     = window / 2 < WINDOW_MIN ? WINDOW_MIN : window / 2;
            recomputed = true;
        }
    } else {
        server->fast = server->slow = 0;
    }
    if (recomputed) {
        server->fast = server->slow = 0;
        AdvertiseWindow(server);
    }
}

void SendAck(FcServer* server) {
    uint8_t packet[8];
    // Reports the payload bytes gathered since the last acknowledgement, packet headers not
    // included.
    Send(server, packet, FcPacketWriteAck(packet, server->sendSeq, server->unacked));
    server->unacked = 0;
}

// Index 0 gives "File1" followed by the base domain when one is set; otherwise DnsNameFormat
// builds the name from the program id.
void FormatName(unsigned index, wchar_t* name) {
    FcSrvState& s = S();
    char narrow[ADDR_LOOKUP_NAME_CHARS];
    if (s.domain[0])
        StrPrintf(narrow, ADDR_LOOKUP_NAME_CHARS, "File%u.%s%s", index + 1, s.domain,
                  (s.dnsFlags & FCSRV_DNS_FQDN) ? "." : "");
    else
        DnsNameFormat(0, "File", index + 1, (int)ProgramGetId(), ADDR_LOOKUP_NAME_CHARS, narrow,
                      (s.dnsFlags & FCSRV_DNS_FQDN) ? (unsigned)DNS_NAME_FQDN : 0u);
    unsigned i = 0;
    // Going through uint8_t keeps a byte of 0x80 or above from being sign-extended.
    for (; narrow[i]; ++i)
        name[i] = (wchar_t)(uint8_t)narrow[i];
    name[i] = 0;
}

// Looks up the names that have not yet given an address, at most once in 30 seconds unless forced.
// FcSrvLookupDone delivers the results.
void Resolve(bool force) {
    FcSrvState& s = S();
    if (!force && Since(s.lastResolve) < (int32_t)RESOLVE_INTERVAL)
        return;
    s.lastResolve = Now();
    unsigned order[NAMES], n = 0;
    for (unsigned i = 0; i < NAMES; ++i)
        if (!s.resolved[i])
            order[n++] = i;
    if (!n)
        return;
    // Random swaps vary the order of the look-ups, so clients do not all ask for the same name
    // first.
    RandomLcg lcg;
    RandomLcgSeed(&lcg, ExeTimeGetMs());
    for (unsigned k = 0; k < 2 * n; ++k) {
        unsigned x = RandomLcgNext(&lcg) % n, y = RandomLcgNext(&lcg) % n;
        if (x != y) {
            unsigned t = order[x];
            order[x]   = order[y];
            order[y]   = t;
        }
    }
    for (unsigned k = 0; k < n; ++k) {
        unsigned index = order[k];
        if (s.pendingMask & (1u << index))
            continue;
        // Marked before the look-up starts, because the completion clears the bit; marking it
        // afterwards could leave it set for good, and FcSrvStop waits for the mask to become 0.
        s.pendingMask |= 1u << index;
        wchar_t name[ADDR_LOOKUP_NAME_CHARS];
        FormatName(index, name);
        unsigned key;
        AddrLookup(&key, FcSrvLookupDone, name, s.port, index);
    }
}

FcServer* FindServer(const NetAddress* address) {
    FcSrvState& s = S();
    for (auto& list : s.dcList)
        for (FcServer* server : list)
            if (!MemCmp(&server->address, address, sizeof(NetAddress)))
                return server;
    return nullptr;
}

void MoveToTail(TArray<FcServer*>& list, FcServer* server) {
    for (unsigned i = 0; i < list.Count(); ++i)
        if (list[i] == server) {
            list.RemoveAt(i);
            break;
        }
    list.Add(server);
}

// Takes back both counts that Connect made for the attempt, so it must run exactly once for each
// attempt that gets no connection.
void ConnectFailed(FcServer* server) {
    FcSrvState& s = S();
    --s.attempts;
    --s.dcCount[server->dc];
    server->flags |= SRV_FLAG_LAST_FAILED;
    server->connectKey = 0;
}

// Starts at most one attempt in each data centre asked for; DATA_CENTRES as the argument means all
// of them. Does nothing once there is a current server, as further connections would only be
// closed again.
void Connect(unsigned which) {
    FcSrvState& s = S();
    if (s.stopping || s.current)
        return;
    for (unsigned dc = 0; dc < DATA_CENTRES; ++dc) {
        if (which < DATA_CENTRES && dc != which)
            continue;
        if (s.attempts >= ATTEMPTS_MAX)
            break;
        if (s.dcCount[dc] >= DC_ATTEMPTS_MAX)
            continue;
        TArray<FcServer*>& list = s.dcList[dc];
        // Attempts within one data centre are spaced 5 seconds apart. Lost also sets lastAttempt,
        // so a server just lost holds back its neighbours for the same time.
        bool recent = false;
        for (FcServer* server : list)
            if (Since(server->lastAttempt) < DC_PAUSE)
                recent = true;
        if (recent)
            continue;
        FcServer* chosen = nullptr;
        for (FcServer* server : list)
            if (!server->connectKey && !server->sock && Since(server->lastAttempt) >= RETRY_PAUSE) {
                chosen = server;
                break;
            }
        if (!chosen)
            continue;
        // The list order is the order of trial, so a server just tried waits behind the others.
        MoveToTail(list, chosen);
        chosen->lastAttempt = Now();
        // After a failure the server is tried on 80 instead of 6112, or on 6112 if it had any
        // other port. Clearing the flag means the port changes once per failure.
        if (chosen->flags & SRV_FLAG_LAST_FAILED) {
            chosen->flags &= ~SRV_FLAG_LAST_FAILED;
            AddrSetPort(AddrGetPort(&chosen->address) == PORT_MAIN ? PORT_FALLBACK : PORT_MAIN, &chosen->address);
        }
        ++s.attempts;
        ++s.dcCount[dc];
        uint8_t preamble[FCSRV_PREAMBLE_BYTES];
        FcPacketWritePreamble(preamble, ProgramGetId());
        // The lock is held, so no notification of this attempt runs before
        // its key is stored.
        SocketConnect(&chosen->connectKey, &chosen->address, FcSrvNotify, 0, (uintptr_t)chosen, preamble,
                      sizeof(preamble), 0, 0, SOCKET_BUFFER, SOCKET_BUFFER);
        if (!chosen->connectKey) {
            // The system gave no socket: nothing more will be reported.
            ConnectFailed(chosen);
        }
    }
}

// A server that is no longer usable; eligible again after the retry pause.
void Lost(FcServer* server) {
    // Does not close the socket; that is left to the caller. Only the loss of the current server
    // drops the file being received and informs the file client, and the lock is released for that
    // call, so callers must read shared state again afterwards.
    FcSrvState& s = S();
    server->flags &= ~SRV_FLAG_READY;
    server->lastAttempt = Now();
    if (s.current != server)
        return;
    s.current = nullptr;
    FcFileRecvClear(&s.file);
    Unlocked unlocked;
    FileCliServerChanged(0, 0, 0);
}

// Only asks for the close: sock stays set until SOCKET_NOTIFY_DISCONNECTED arrives, which keeps
// Connect from reusing the record too early.
void Disconnect(FcServer* server) {
    if (server->sock)
        SocketDisconnect(server->sock, 1);
}

// Applies the rule of FcPickServerChoose to the present records and carries out its answer. It
// runs after every event that can change the answer, and starts over when giving up the old server
// has let the state change underneath it.
void Choose() {
    FcSrvState& s = S();
    for (;;) {
        if (s.stopping)
            return;
        // The two arrays are filled in step, so an index returned for view also selects the record
        // in servers.
        TArray<FcServer*>    servers;
        TArray<FcPickServer> view;
        int                  current = -1;
        for (auto& list : s.dcList)
            for (FcServer* server : list) {
                if (server == s.current)
                    current = (int)servers.Count();
                servers.Add(server);
                view.Add({server->dc, (server->flags & SRV_FLAG_READY) != 0, server->roundTrip,
                          Since(server->lastAttempt)});
            }
        int pick = FcPickServerChoose(view.Ptr(), view.Count(), current);
        if (pick == FCPICK_KEEP) {
            // A server whose answer came after the choice and did not win
            // is let go like those that were still connecting then.
            if (s.current)
                for (auto& list : s.dcList)
                    for (FcServer* server : list)
                        if (server != s.current && server->sock && (server->flags & SRV_FLAG_READY))
                            Disconnect(server);
            return;
        }
        FcServer* best = servers[pick];
        if (s.current) {
            // Losing the current server calls out: the best is looked up
            // again afterwards, it may have gone meanwhile.
            NetAddress address = best->address;
            FcServer*  old     = s.current;
            Disconnect(old);
            Lost(old);
            best = FindServer(&address);
            // While the lock was released another thread may have made its own choice or the
            // candidate may have dropped out; either way a fresh snapshot is taken.
            if (!best || !(best->flags & SRV_FLAG_READY) || s.current)
                continue;
        }
        for (auto& list : s.dcList)
            for (FcServer* server : list)
                if (server != best && server->sock)
                    Disconnect(server);
        s.current         = best;
        // The silence limit counts from the choice, not from whatever this server last sent.
        best->lastReceive = best->lastKeepAlive = Now();
        AdvertiseWindow(best);
        unsigned bestPort = AddrGetPort(&best->address);
        // The port that worked is used for later look-ups and saved after a delay. A countdown
        // already running is not restarted; it saves whichever port is set when it ends.
        if (bestPort != s.port) {
            s.port = bestPort;
            if (!s.portSave)
                s.portSave = PORT_SAVE_TICKS;
        }
        // Copied first, since the record may change while the lock is released.
        FcServerInfo info = best->info;
        {
            Unlocked unlocked;
            FileCliServerChanged(info.programFileId, info.dependencyTableId, info.infoValue);
        }
        return;
    }
}

bool OnServerInfo(FcServer* server, const uint8_t* packet) {
    FcServerInfo info;
    FcPacketReadServerInfo(packet, &info);
    // A server must name its program file; old-version ids are the
    // archive's own, no server may name one.
    if (!info.programFileId || ((info.programFileId | info.dependencyTableId) & 0x80000000u))
        return false;
    server->info = info;
    // From here on FcPickServerChoose may consider this server, so roundTrip must be set before
    // Choose runs.
    server->flags |= SRV_FLAG_READY;
    server->roundTrip = Now() - server->lastAttempt;
    Choose();
    return true;
}

bool OnFileData(FcServer* server, const uint8_t* packet, unsigned bytes) {
    FcSrvState& s = S();
    unsigned payload = bytes - FCSRV_HEADER_BYTES;
    unsigned result  = FcFileRecvData(&s.file, packet + FCSRV_HEADER_BYTES, payload);
    if (result == FC_FILE_REFUSED)
        return false;
    server->unacked += payload;
    s.totalBytes += payload;
    bool complete = result == FC_FILE_COMPLETE;
    if (complete) {
        // Copied before FcFileRecvTake clears the state, as the id, checksum and sizes are still
        // needed for the call below.
        FcFileRecv file = s.file;
        uint8_t*   data = FcFileRecvTake(&s.file);
        unsigned   taken;
        {
            Unlocked unlocked;
            taken = FileCliFileReceived(file.fileId, file.crc, file.outputBytes, file.compressedBytes, data);
        }
        if (!taken) {
            LogMsg(1, "File server sent file %#x that was not asked for", file.fileId);
            return false;
        }
    }
    // While more data is due, an acknowledgement waits until a full window is unacknowledged, for
    // example 16384 bytes, and starts a round-trip sample. When the last wanted file is complete,
    // the remainder is acknowledged at once without a sample. The socket and s.outstanding are
    // read after the call into the file client, which may have changed both.
    if (server->sock && (!complete || s.outstanding)) {
        if (server->unacked >= server->windows[s.windowIndex]) {
            BumpSequence(server);
            SendAck(server);
        }
    } else if (server->sock) {
        SendAck(server);
    }
    return true;
}

struct ReceiveParam {
    FcServer* server;
};

// Called by FcPacketReceive for each whole packet, with the lock held. False makes the walk report
// an error, and Receive then gives up the connection.
bool Dispatch(void* param, bool advanced, const uint8_t* packet, unsigned bytes) {
    FcSrvState& s      = S();
    FcServer*   server = ((ReceiveParam*)param)->server;
    if (advanced)
        EndSample(server);
    uint8_t type = packet[1];
    // Type and length are judged before the cases below read at fixed offsets.
    if (!FcPacketAccepts(type, bytes, s.current == server))
        return false;
    switch (type) {
        case FCSRV_MSG_SERVER_INFO:
            return OnServerInfo(server, packet);
        case FCSRV_MSG_FILE_HEADER:
            return FcFileRecvHeader(&s.file, packet);
        case FCSRV_MSG_FILE_DATA:
            return OnFileData(server, packet, bytes);
        case FCSRV_MSG_CANCEL: {
            uint32_t fileId = FcReadU32(packet + 4);
            Unlocked unlocked;
            FileCliCancelReply(fileId);
            return true;
        }
        // Accepted types that need no action end here, such as notes and idle packets.
        default:
            return true;
    }
}

unsigned Receive(FcServer* server, SocketDataInfo* data) {
    FcSrvState& s       = S();
    // Any received bytes count as a sign of life, even part of a packet, and also put off the next
    // keep-alive.
    server->lastReceive = server->lastKeepAlive = Now();
    ReceiveParam param{server};
    unsigned consumed = FcPacketReceive(&server->reader, data->data, data->bytes, Dispatch, &param);
    if (consumed == FC_PACKET_ERROR) {
        LogMsg(1, "File server protocol error; connection closed");
        Lost(server);
        Choose();
        return 0;
    }
    // An unfinished short packet is not counted as consumed, so its bytes are left for the next
    // call.
    data->consumed = consumed;
    (void)s;
    return 1;
}

// Runs under the lock from start to end, except where a callee releases it. Until the connection
// stands the server comes from the connect info; after that it comes from the user word stored on
// connecting.
unsigned FcSrvNotify(AsyncSocket* socket, unsigned code, void* info, uintptr_t* userWord) {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    switch (code) {
        case SOCKET_NOTIFY_CONNECT_FAILED: {
            FcServer* server = (FcServer*)((SocketConnectInfo*)info)->user;
            ConnectFailed(server);
            // The 5 second pause may still block this data centre; the timer tick then tries
            // again. Choose runs as well because the failure changes what there is to wait for.
            Connect(server->dc);
            Choose();
            return 0;
        }
        case SOCKET_NOTIFY_CONNECTED: {
            FcServer* server = (FcServer*)((SocketConnectInfo*)info)->user;
            // Only the attempt is over: dcCount keeps counting the connection until it closes.
            --s.attempts;
            *userWord          = (uintptr_t)server;
            server->connectKey = 0;
            server->sock       = socket;
            SocketSetDelay(socket, 0);
            server->unacked = server->fast = server->slow = 0;
            server->lastReceive = server->lastKeepAlive = Now();
            server->sendSeq = FCSRV_SEQUENCE_START;
            FcPacketReaderReset(&server->reader);
            // The sent window starts at 16384 rather than 0, so a server used with index 0 gets no
            // window packet until its window changes.
            server->windowSent = WINDOW_START[0];
            server->windows[0] = WINDOW_START[0];
            server->windows[1] = WINDOW_START[1];
            // A connection that completes after FcSrvStop has begun is turned down.
            return s.stopping ? 0 : 1;
        }
        case SOCKET_NOTIFY_DISCONNECTED: {
            FcServer* server = (FcServer*)*userWord;
            SocketDelete(socket);
            server->sock = nullptr;
            // A connection that closes without being ready counts as a failure, so the next
            // attempt changes the port.
            if (!(server->flags & SRV_FLAG_READY))
                server->flags |= SRV_FLAG_LAST_FAILED;
            --s.dcCount[server->dc];
            FcPacketReaderClear(&server->reader);
            Lost(server);
            Connect(server->dc);
            Choose();
            return 0;
        }
        case SOCKET_NOTIFY_DATA: {
            FcServer* server = (FcServer*)*userWord;
            return Receive(server, (SocketDataInfo*)info);
        }
    }
    return 0;
}

void FcSrvLookupDone(uintptr_t user, const wchar_t*, unsigned count, const NetAddress* addrs) {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    unsigned index = (unsigned)user;
    ASSERT(index < NAMES);
    unsigned dc = s_dns2dc[index];
    for (unsigned i = 0; i < count; ++i) {
        // Several names may resolve to one address; the first keeps it, along with its data
        // centre.
        if (FindServer(&addrs[i]))
            continue;
        FcServer* server    = MEM_NEW_ZERO(FcServer, 1);
        server->address     = addrs[i];
        server->dc          = dc;
        // Backdated by 10001 ms, so that a new server passes both the 5 second and the 10 second
        // pause at once.
        server->lastAttempt = Now() - (RETRY_PAUSE + 1);
        s.dcList[dc].Add(server);
    }
    // Cleared even when no address came back. The name then stays unresolved, and a later Resolve
    // asks again.
    s.pendingMask &= ~(1u << index);
    if (count) {
        s.resolved[index] = true;
        Connect(dc);
    }
}

void SavePort(unsigned port) {
    wchar_t path[3];
    FileIdToPath(PORT_FILE_ID, path);
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, L"File", L"ClientPort", port, 0);
    if (!ProfileSave(profile, path))
        LogMsg(1, "File server port %u not saved", port);
    HandleClose(profile);
}

unsigned ReadPort() {
    wchar_t path[3];
    FileIdToPath(PORT_FILE_ID, path);
    HProfile profile = ProfileCreate();
    unsigned port    = PORT_MAIN;
    if (ProfileAddFile(profile, path))
        port = ProfileGetUnsigned(profile, L"File", L"ClientPort", PORT_MAIN, 0);
    HandleClose(profile);
    // Falls back to 6112 for a stored 0 or anything that does not fit 16 bits, such as 70000.
    return port && port <= 0xFFFF ? port : PORT_MAIN;
}

// A server that has not finished its server information is waited on as
// for outstanding requests: one that falls silent part-way (a packet header
// and nothing more) is dropped, and its close notification moves on to the
// next server.
void DropSilentNewcomers() {
    FcSrvState& s = S();
    for (auto& list : s.dcList)
        for (FcServer* server : list) {
            if (!server->sock || (server->flags & SRV_FLAG_READY) || Since(server->lastReceive) < TIMEOUT_OUTSTANDING)
                continue;
            LogMsg(1, "File server on port %u silent before its server information; connection closed",
                   AddrGetPort(&server->address));
            // Not again before its close notification comes.
            server->lastReceive = Now();
            Disconnect(server);
        }
}

// With a current server this only tends that connection; without one it keeps the search going.
void Tick() {
    FcSrvState& s = S();
    if (s.stopping)
        return;
    // 0 means nothing to save. Otherwise the count falls by one per tick and the port is written
    // once, when it reaches 0.
    if (s.portSave && !--s.portSave)
        SavePort(s.port);
    if (FcServer* server = s.current) {
        if (Since(server->lastKeepAlive) >= KEEPALIVE_INTERVAL) {
            uint8_t packet[4];
            Send(server, packet, FcPacketWriteEmpty(packet, server->sendSeq, FCSRV_MSG_KEEPALIVE));
            server->lastKeepAlive = Now();
        }
        // The limit is 30 seconds with requests outstanding and 6 minutes without, which leaves a
        // minute after a keep-alive for something to arrive.
        if (Since(server->lastReceive) >= (s.outstanding ? TIMEOUT_OUTSTANDING : TIMEOUT_IDLE)) {
            LogMsg(1, "File server silent; connection closed");
            Disconnect(server);
            Lost(server);
            Choose();
        }
        return;
    }
    DropSilentNewcomers();
    Resolve(false);
    Connect(DATA_CENTRES);
    // Needed even when nothing has arrived: as attempts age, data centres become settled and a
    // slow answer held back earlier, say 250 ms, can be taken.
    Choose();
}

int TickProc(void*) {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    Tick();
    return TICK_MS;
}

}  // namespace

void FcSrvSetBaseDomain(const char* domain) {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    // An empty domain, also the result of null, returns FormatName to the standard names.
    StrCopy(s.domain, domain ? domain : "", sizeof(s.domain));
}

void FcSrvStart(unsigned dnsFlags, PropContext* context) {
    FcSrvState& s = S();
    {
        CCritSectLock lock(s.lock);
        s.stopping = false;
        s.dnsFlags = dnsFlags;
        // Read before Resolve, which passes the port to every look-up.
        s.port     = ReadPort();
        s.portSave = 0;
        Resolve(true);
    }
    ExeTimerCreate(&s.tick, TickProc, TICK_MS, nullptr, context);
}

void FcSrvStop() {
    FcSrvState& s = S();
    if (s.tick) {
        // Waits for a running tick to end, so it must come before the lock is taken: TickProc
        // needs that lock.
        ExeTimerDelete(s.tick, EXE_TIMER_WAIT);
        s.tick = nullptr;
    }
    {
        CCritSectLock lock(s.lock);
        // Set before the closes, so that the notifications they cause neither connect again nor
        // choose a new server.
        s.stopping = true;
        s.current  = nullptr;
        for (auto& list : s.dcList)
            for (FcServer* server : list)
                Disconnect(server);
    }
    // Called without the lock, because FcSrvNotify and FcSrvLookupDone both take it.
    SocketConnectCancel(FcSrvNotify, 0);
    AddrLookupCancel(FcSrvLookupDone, 0);
    // Repeats until the last record is freed and no look-up is pending. Records added by a late
    // look-up are picked up on the next round.
    for (;;) {
        {
            CCritSectLock lock(s.lock);
            for (auto& list : s.dcList)
                for (unsigned i = list.Count(); i-- > 0;) {
                    FcServer* server = list[i];
                    if (server->sock || server->connectKey)
                        continue;
                    FcPacketReaderClear(&server->reader);
                    MemFree(server);
                    list.RemoveAt(i);
                }
            bool left = s.pendingMask != 0;
            for (auto& list : s.dcList)
                left = left || list.Count();
            if (!left) {
                // Clears what a later FcSrvStart must not inherit; the base domain and the window
                // index are kept.
                FcFileRecvClear(&s.file);
                s.attempts = 0;
                for (unsigned& n : s.dcCount)
                    n = 0;
                for (bool& r : s.resolved)
                    r = false;
                s.outstanding = false;
                s.totalBytes  = 0;
                return;
            }
        }
        // Sleeps with the lock released, so the outstanding notifications can get through.
        ExeSleep(10);
    }
}

EFileCliState FcSrvGetState() {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    if (s.hooks && s.hooks->state)
        return s.hooks->state();
    if (s.current)
        return FILECLI_STATE_CONNECTED;
    bool any = false;
    for (auto& list : s.dcList)
        any = any || list.Count();
    // No known server is a failure only when no look-up is still running.
    if (!any)
        return s.pendingMask ? FILECLI_STATE_RESOLVING : FILECLI_STATE_CONNECT_FAILURE;
    return FILECLI_STATE_CONNECTING;
}

void FcSrvGetProgress(FileCliProgress* progress) {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    // compressedBytes of 0 means that no file is announced, so both file figures are then 0.
    progress->bytesReceived = s.file.compressedBytes ? s.file.received : 0;
    progress->fileBytes     = s.file.compressedBytes;
    progress->totalBytes    = s.totalBytes;
}

void FcSrvSendRequest(unsigned count, const FcRequestEntry* entries) {
    ASSERT(count && count <= FCSRV_REQUEST_MAX);
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    if (s.hooks && s.hooks->request)
        s.hooks->request(count, entries);
    FcServer* server = s.current;
    // Nothing is queued: without a current server the request is simply not sent.
    if (!server)
        return;
    BumpSequence(server);
    // Room for an 8-byte acknowledgement, the 4-byte header and 16 entries of 8 bytes, 140 in all.
    uint8_t  packet[8 + 4 + 8 * FCSRV_REQUEST_MAX];
    unsigned bytes = 0;
    // A pending acknowledgement travels in front of the request in the same send and under the
    // same sequence.
    if (server->unacked) {
        bytes += FcPacketWriteAck(packet, server->sendSeq, server->unacked);
        server->unacked = 0;
    }
    bytes += FcPacketWriteRequest(packet + bytes, server->sendSeq, count, entries);
    Send(server, packet, bytes);
}

void FcSrvSendCancel() {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    if (s.hooks && s.hooks->cancel)
        s.hooks->cancel();
    if (FcServer* server = s.current) {
        uint8_t packet[4];
        Send(server, packet, FcPacketWriteEmpty(packet, server->sendSeq, FCSRV_MSG_CANCEL));
    }
}

void FcSrvSetOutstanding(bool outstanding) {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    s.outstanding = outstanding;
    // Restarts the silence timer, because the limit falls from 6 minutes to 30 seconds: after two
    // quiet minutes the next tick would otherwise close a connection that has only just been asked
    // for something.
    if (outstanding && s.current)
        s.current->lastReceive = s.current->lastKeepAlive = Now();
}

void FcSrvSetWindowIndex(unsigned index) {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    // Any nonzero index means 1. Each index keeps its own window, so switching back resumes the
    // size reached before.
    s.windowIndex = index ? 1 : 0;
    if (s.current)
        AdvertiseWindow(s.current);
}

void FcSrvDropCurrent() {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    if (s.hooks && s.hooks->drop)
        s.hooks->drop();
    if (FcServer* server = s.current) {
        // The close is requested first, while this is still the current server; Lost then clears
        // it and informs the file client before a successor is sought.
        Disconnect(server);
        Lost(server);
        Choose();
    }
}

unsigned FcSrvGetPort() {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    return s.port;
}

void FcSrvSetClockOffset(int32_t ms) {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    s.clockOffset = ms;
}

void FcSrvTickNow() {
    // Runs a tick on the calling thread, under the same lock as the timer's own.
    TickProc(nullptr);
}

void FcSrvGetWindows(uint32_t* window, uint32_t* windowSent) {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    *window = *windowSent = 0;
    if (s.current) {
        *window     = s.current->windows[s.windowIndex];
        *windowSent = s.current->windowSent;
    }
}

void FcSrvSetTestHooks(const FcSrvTestHooks* hooks) {
    FcSrvState&   s = S();
    CCritSectLock lock(s.lock);
    // Only the pointer is kept, so the table must outlive its use. The hooks are called with the
    // lock held.
    s.hooks = hooks;
}
