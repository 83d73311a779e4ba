// Console driver of the network client for the peer tests: connects to a
// test peer the way the connection layer does (greeting, message connection,
// the first login messages) and prints what happens as lines the tests read.
//
//   vxnetdrv connect ADDRESS:PORT PROTOCOL COUNT
//       COUNT connections one after the other; for each:
//         "connected", "status N", "msg PROTOCOL ID HEX" (every message
//         received, coded again by the other side's tables, so HEX is the
//         wire form the peer sent), "refused" (the connection ended it),
//         "closed", and "end"; "failed" when the connect fails.
//   vxnetdrv client OPTION=VALUE ... STEPS
//       runs the connection layer on a client context as the program does
//       (GcStart), with options archive=PATH (made when missing), authsrv=,
//       portal=, dll=PATH (the portal library's bytes into the archive,
//       with their companion signed by this build's update key, release 1),
//       signed=0 (the library without a companion), signed=other (the
//       signature of other bytes) or signed=N (release N), kept=N (the
//       record of release N of the same bytes as the newest loaded before),
//       port=N (the layer's port: every game server's), then
//       the comma-separated steps, each waiting for its code:
//         login:NAME:PASSWORD[:CHARACTER]  until code 14
//         authdata:BYTES                  until code 21, or "same" at once
//         password:OLD:NEW                until code 19
//         security:CODE                   the security card's answer, until code 191
//         reset:NAME                      a password reset mail, until code 18
//         account:ADDRESS:PASSWORD        an account creation, until code 13
//         reconnect                       a new login connection, until code 10
//         products                        until code 56
//         storeopen:ARGUMENT              the store's opening, until code 55
//         products2                       the list without a store account, until code 56
//         storeclose                      the store's closing, until code 62
//         quote:COUNT                     until code 60
//         card:DATE:CARD                  a card order, until code 59
//         storeorder                      the checkout's order as typed (card
//                                         4000123412341234, code 123, expiry
//                                         05/2031, two street lines), sent as
//                                         the store window sends it, until code 59
//         storelink:NAME:PASSWORD         a store account link, until code 55
//         storeaccount:PASSWORD           a new store account, until code 55
//         storephone:TEXT                 a phone order, until code 201
//         phoneinfo:PRODUCT:FLAG          the telephone page's phone information
//                                         request through the program's links
//                                         table, until code 190
//         phonebuy:CODE                   the telephone page's phone order of
//                                         product 19 from option 1's panel
//                                         through the program's links table,
//                                         until code 201
//         select:NAME                     until code 35
//         travel:TYPE                     GcTravel to game type TYPE, until code 29
//         traveldefault                   until code 29
//         game                            GcGameConnect to the last code 29's server,
//                                         until code 30
//         ping                            "step ping LATEST AVERAGE"
//         districts:A:B:C                 until code 27
//         create:NAME:BYTES               until code 36
//         delete:NAME                     "step delete NAME current CURRENT", until code 33
//         rename:OLD:NEW, renamepaid:OLD:NEW  until code 37 or 203
//         friend:CHARACTER:FRIEND:VALUE   until code 38
//         friendid:NAME:VALUE             until code 38
//         friendrename:NAME               until code 39
//         chars                           "char NAME STATE VALUE" for each record
//         wait:CODE                       until that code
//         clock                           "step clock MICROSECONDS" of a steady
//                                         clock (two of them time the steps
//                                         between, for the road benchmark)
//         mission:TYPE:MAP                the mission client's travel (text and
//                                         audio languages 3 and 2), until it has
//                                         entered a map: "step mission entered
//                                         MAP KIND PLAYER DISTRICT LANGUAGE DEV"
//         missionmap:MAP                  until the mission client is on that map
//                                         (after a new connect target): the
//                                         "step mission entered" line
//         missionleft                     until the game connection has ended:
//                                         "step mission left MAP record yes|no"
//         putfile:ID, hasfile:ID          an archive file written; "step file ID
//                                         yes|no"
//         views                           the program's own agent view wiring
//                                         (MainLinksInstall), undone at the end
//         controlled                      until the character client names the
//                                         player's agent and it exists: "step
//                                         controlled AGENT view yes|no model
//                                         yes|no"
//         skill:HOTKEY                    the controlled character uses the
//                                         skill of its bar's slot: "step skill
//                                         RESULT" (CharCliSkillUse's answer)
//         seen:CODE                       until that code has been posted once in the run
//         ui                              a frame under a new root prints "ui HEXID" for
//                                         every party and guild UI message
//         uiwait:HEXID                    until that UI message has been seen once
//         social                          "social party ID players N members N flags HEX"
//                                         and "social guild ID rank N members N officers N"
//         party:REQUEST, guild:REQUEST    a request of the party client (leave, launch,
//                                         invite) or the guild client (text0, text1)
//         uicount:HEXID:N                 until that UI message has been seen N times
//         friends                         the friend list starts (FriendStartup)
//         fl:local:CHARACTER:NAME:CAT     a friend list change (FriendAdd of a local
//         fl:add:CHARACTER:NAME:CAT       category; of a server one until code 38),
//         fl:category:NAME:CAT            until code 38; fl:rename:NAME:NEW until
//         fl:remove:NAME, fl:status:N     code 39; fl:remove until code 38 for a
//         fl:shutdown                     server entry; fl:status and fl:shutdown
//                                         wait for nothing
//         gameframe                       the Game frame under a new root, with the
//                                         program's links and screens that print
//                                         "gamechild CODE create" and "gamechild
//                                         CODE msg ID" (the pre-game answers state 5)
//         play:MAP                        the pre-game's choice of character Orla
//                                         (key C1 C2 C3, last map MAP)
//         uistate:N                       until UiGetState() is N: "step uistate N"
//         uimsg:HEXID                     that UI message broadcast without a payload
//         flist                           once this pass's events are handled:
//                                         "friend ID CATEGORY STATUS MAP NAME/CHARACTER"
//                                         for each record, then "friends status N"
//         trade:offer:ITEM:QUANTITY       a trade request: "step trade REQUEST sent"
//         trade:submit:GOLD, trade:accept or "step trade REQUEST refused"
//         trade:state                     "trade flags F pending 0|1 mine GOLD ITEMxQ...
//                                         partner GOLD ITEMxQ..."
//       Prints "code CODE KEY HEX" for every event 35 the layer posts (the
//       data of code 8 left out), "step ..." lines, "log SEVERITY TEXT" for
//       the run's log, "sink kept MODULE" for a message sink the layer
//       left set when it shut down, and "end".
//   vxnetdrv addr ARCHIVE TEXT ...  "authsrv TEXT ADDRESS" or "authsrv TEXT
//                                   refused" for each text; then the
//                                   remembered address stored and read back
//                                   with the clock 43199 and 43200 s later
//                                   and 10 s earlier
//   vxnetdrv ksl HEX1 HEX2 ...      the card block of each pair of UTF-16LE
//                                   texts: "ksl HEX" or "ksl refused"
//   vxnetdrv kslzero HEX1 HEX2 ...  the same, encrypting until a block
//                                   starts with a zero byte
//   vxnetdrv storecard HEX1 .. HEX14  the card order's message as it goes
//                                   on the wire: "wire HEX" or "refused"
//   vxnetdrv walk                   the character client's requests of a
//                                   walking session on a map of straight
//                                   lines, as they go on the wire: "wire HEX"
//                                   for each client message, "step NAME" as
//                                   the session goes, "stopped BITS" for the
//                                   facing angle where a keyboard turn
//                                   stopped, and "end"
//   vxnetdrv summary HEX            a character summary record read as the
//                                   screens read it: "summary APPEARANCE
//                                   CAMPAIGN V0 V1 V2 V3 VALUE5 VALUE16
//                                   VALUE32 FLAG1 VALUE4 FLAG2 COUNT A/B/C ..."
//                                   or "summary refused"
//   vxnetdrv charmsg ADDRESS:PORT   one game connection to the character
//                                   protocol's handlers: sends every client
//                                   message the character client sends, with
//                                   known values, then prints "op ID NAME HEX"
//                                   for each operation call of the server's
//                                   messages (HEX the call's words, as the
//                                   spy between handlers and operations
//                                   flattens them, little-endian) in place of
//                                   the character module's "msg" lines
#include "base/rtl/err.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeapp.h"
#include "base/rtl/exe/exeio.h"
#include "base/os/win32/exe/exesock.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agmsg.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclilinks.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "engine/event/event.h"
#include "engine/event/eventctx.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcapi.h"
#include "vx/net/cli/gcportal.h"
#include "vx/net/cli/gctrans.h"
#include "vx/param/param.h"
#include "vx/friend/friendapi.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/trade/cli/trdcliapi.h"
#include "vx/uimsg/uimsg.h"
#include "engine/frame/frtree.h"
#include "engine/frame/frameint.h"
#include "net/gamelib/gamelib.h"
#include "net/login/gcstoremsg.h"
#include "vx/net/cli/gcstore.h"
#include "base/rtl/mem.h"
#include "vx/ui/store/storecheckout.h"
#include "vx/ui/uilinks.h"
#include "vx/net/cli/gcworld.h"
#include "vx/mission/mscli.h"
#include "vx/mission/msclisummary.h"
#include "vx/pref/pref.h"
#include "vx/pref/preflocal.h"
#include "vx/char/charcli.h"
#include "net/login/gccharlist.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "net/services/kslencrypt/kslencrypt.h"
#include "../agent/agentcircles.h"
#include "../game/harness/tradetext.h"
#include "vx/char/cli/charmsg.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclilinks.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/agentview/avchar.h"
#include "vx/main/mainstart.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uigame.h"
#include "../common/updatesign.h"

#include <windows.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include <utility>
#include <wchar.h>

namespace {

CRITICAL_SECTION s_printLock;
const int        s_peerOwner = 0;  // the other side's channels, for coding messages again

void Print(const std::string& line) {
    EnterCriticalSection(&s_printLock);
    fwrite(line.data(), 1, line.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
    LeaveCriticalSection(&s_printLock);
}

std::string Hex(const void* data, size_t bytes) {
    static const char digits[] = "0123456789abcdef";
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve(2 * bytes);
    for (size_t i = 0; i < bytes; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

bool FromHex(const char* text, std::vector<uint8_t>* out) {
    size_t n = strlen(text);
    if (n % 2)
        return false;
    for (size_t i = 0; i < n; i += 2) {
        unsigned v;
        if (sscanf(text + i, "%2x", &v) != 1)
            return false;
        out->push_back((uint8_t)v);
    }
    return true;
}

std::wstring WideFromHex(const char* text) {
    std::vector<uint8_t> bytes;
    std::wstring out;
    if (!FromHex(text, &bytes))
        return out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += (wchar_t)(bytes[i] | bytes[i + 1] << 8);
    return out;
}

// --- Connections ------------------------------------------------------------

struct Conn {
    uint32_t     protocol;
    MsgConn*     mc = nullptr;
    AsyncSocket* socket = nullptr;
    HANDLE       done = nullptr;
};

void CollectWire(MsgWriter* writer) {
    std::string* wire = static_cast<std::string*>(writer->param);
    wire->append(reinterpret_cast<const char*>(writer->buf), writer->used);
    writer->used = 0;
}

// Every received message, coded again with the peer side's definition.
int Sink(unsigned module, const void* msg, void*) {
    const MsgCatalogModule* m = MsgCatalogGetModule(module);
    uint32_t id;
    memcpy(&id, msg, sizeof(id));
    uint32_t structBytes = 0;
    for (uint32_t i = 0; i < m->recvCount; ++i) {
        if (m->recv[i].cmds[0] == id)
            structBytes = m->recv[i].structBytes;
    }
    uint32_t maxBytes = 0;
    MsgChannel* peer = MsgChannelAcquire(m->protocol, &s_peerOwner, &maxBytes);
    std::string wire;
    uint8_t buf[64];
    MsgWriter writer{ buf, 0, sizeof(buf), CollectWire, &wire };
    MsgEncode(peer, structBytes, msg, &writer);
    CollectWire(&writer);
    MsgChannelRelease(peer);
    Print("msg " + std::to_string(m->protocol) + " " + std::to_string(id) + " " + Hex(wire.data(), wire.size()));
    return 1;
}

// The character protocol's run (charmsg): its connection, for the senders.
bool     s_charMode;
MsgConn* s_charConn;

void CharSpyPrint(const CharMsgCall& call, void*) {
    Print("op " + std::to_string(call.msgId) + " " + call.op + " " + Hex(call.words, call.count * 4));
}

// Every client message the character client sends, by its sender; the
// field values are id << 8 | (field number + 1) where the test reads them
// so, else the ones its table names.
void CharSendAll() {
    auto v = [](uint32_t id, uint32_t field) { return id << 8 | (field + 1); };
    uint32_t ids[20], values[20], skills[10];
    for (uint32_t i = 0; i < 20; ++i) {
        ids[i] = 1000 + i;
        values[i] = 2000 + i;
    }
    for (uint32_t i = 0; i < 10; ++i)
        skills[i] = 300 + i;
    CharMsgSend12(v(12, 0), v(12, 1), v(12, 2));
    CharMsgSend13(v(13, 0), v(13, 1), v(13, 2));
    CharMsgSend14(v(14, 0), 20, ids, values);  // cut to 16 pairs
    CharMsgSend15(v(15, 0));
    CharMsgSend16(v(16, 0));
    CharMsgSend17();
    CharMsgSend18(v(18, 0), v(18, 1));
    CharMsgSend19(v(19, 0), v(19, 1));
    CharMsgSend20(v(20, 0), v(20, 1));
    CharMsgSend21(v(21, 0));
    CharMsgSend23(v(23, 0), v(23, 1));
    CharMsgSend24(v(24, 0), MapPoint{ 1.5f, -2.25f, v(24, 3), nullptr });
    CharMsgSend25(MapPoint{ 3.5f, 4.5f, v(25, 2), nullptr });
    CharMsgSend26(v(26, 0), v(26, 1), v(26, 2), v(26, 3));
    CharMsgSend27(v(27, 0), v(27, 1), v(27, 2));
    CharMsgSend28(v(28, 0));
    CharMsgSend29(v(29, 0));
    CharMsgSend30(v(30, 0));
    CharMsgSend31(v(31, 0), v(31, 1));
    CharMsgSend32(v(32, 0), v(32, 1));
    CharMsgSend33(v(33, 0), v(33, 1));
    CharMsgSend34(v(34, 0), v(34, 1));
    CharMsgSend35(v(35, 0), v(35, 1), v(35, 2));
    CharMsgSend36(v(36, 0), v(36, 1));
    CharMsgSend37(v(37, 0), v(37, 1), v(37, 2), v(37, 3));
    CharMsgSend38();
    CharMsgSend39(v(39, 0));
    const uint32_t knots[] = { 0x00020001, 0x00040003, 0x00060005 };
    CharMsgSend41(v(41, 0), 3, knots);
    CharMsgSend42(v(42, 0), v(42, 1));
    CharMsgSend44();
    CharMsgSend45(v(45, 0));
    CharMsgSend46(v(46, 0));
    CharMsgSend47(v(47, 0), v(47, 1));
    CharMsgSend48(v(48, 0));
    CharMsgSend49(v(49, 0));
    const uint32_t items[] = { 5001, 5002, 5003, 5004 };
    CharMsgSend50(v(50, 0), v(50, 1), 4, items);
    CharMsgSend51(v(51, 0), v(51, 1), v(51, 2));
    CharMsgSend52(v(52, 0), L"Harrowgate Wardens", L"HGW");
    CharMsgSend54(v(54, 0), CharTabard{ { 1, 2, 3, 4, 5 }, 0x0607, 8 });
    CharMsgSend55(v(55, 0), v(55, 1));
    CharMsgSend57(v(57, 0));
    CharMsgSend58(v(58, 0));
    CharMsgSend59(MapPoint{ 10.0f, 20.0f, v(59, 2), nullptr }, 0.5f, -0.5f, v(59, 5));
    CharMsgSend60(MapPoint{ 7.0f, 8.0f, v(60, 2), nullptr });
    CharMsgSend61(v(61, 0), v(61, 1));
    CharMsgSend62(1.25f, 0.75f);
    CharMsgSend63(v(63, 0), v(63, 1));
    CharMsgSend64(v(64, 0));
    CharMsgSend65(v(65, 0));
    CharMsgSend66(v(66, 0));
    CharMsgSend67(5, "\x01\x02\x03\x04\x05");
    CharMsgSend68(v(68, 0), v(68, 1), v(68, 2), v(68, 3));
    CharMsgSend69(MapPoint{ -1.0f, 2.0f, v(69, 2), nullptr });
    CharMsgSend70(MapPoint{ 0.25f, 0.125f, v(70, 2), nullptr });
    CharMsgSend71(v(71, 0));
    const uint32_t give72[] = { 11, 12 }, recv72[] = { 21 };
    CharMsgSend72(v(72, 0), v(72, 1), CharMsgTradeList{ 2, give72, nullptr }, v(72, 3),
                  CharMsgTradeList{ 1, recv72, nullptr });
    CharMsgSend73(v(73, 0));
    const uint32_t give74[] = { 31 }, recv74[] = { 41, 42 };
    CharMsgSend74(v(74, 0), 7, v(74, 2), CharMsgTradeList{ 1, give74, nullptr }, v(74, 4),
                  CharMsgTradeList{ 2, recv74, nullptr });
    const uint32_t give75[] = { 51, 52 }, quantities75[] = { 3, 4 }, recv75[] = { 61 };
    CharMsgSend75(v(75, 0), v(75, 1), CharMsgTradeList{ 2, give75, quantities75 }, v(75, 4),
                  CharMsgTradeList{ 1, recv75, nullptr });
    CharMsgSend76(v(76, 0), L"A fair price");
    CharMsgSend77(v(77, 0), v(77, 1), v(77, 2));
    CharMsgSend78(v(78, 0), v(78, 1), v(78, 2), v(78, 3));
    CharMsgSend79(v(79, 0), v(79, 1));
    CharMsgSend80(v(80, 0), v(80, 1));
    CharMsgSend81(v(81, 0));
    CharMsgSend83(v(83, 0));
    CharMsgSend84(v(84, 0), v(84, 1));
    CharMsgSend85(v(85, 0), v(85, 1));
    CharMsgSend86(v(86, 0));
    CharMsgSend87();
    CharMsgSend88();
    CharMsgSend89(v(89, 0));
    CharMsgSend90(v(90, 0), v(90, 1), v(90, 2), v(90, 3));
    CharMsgSend91(v(91, 0), 10, skills);  // cut to 8
    CharMsgSend92(v(92, 0), v(92, 1), v(92, 2), v(92, 3), v(92, 4));
    CharMsgSend93(v(93, 0), v(93, 1), v(93, 2), v(93, 3));
    CharMsgSend94(v(94, 0), v(94, 1));
    CharMsgSend190(L"Maelis Durrow", v(190, 1));
    CharMsgSend191(v(191, 0), v(191, 1));
}

const wchar_t s_userName[] = L"drv-user";
const wchar_t s_computerName[] = L"drv-host";

// The connection layer's first messages once the handshake has succeeded.
int Status(void* param, unsigned status) {
    Conn* conn = static_cast<Conn*>(param);
    Print("status " + std::to_string(status));
    if (status)
        return 0;
    if (conn->protocol == 3) {
        struct {
            uint32_t id;
            wchar_t  user[32];
            wchar_t  computer[32];
        } names = { 1, {}, {} };
        static_assert(sizeof(names) == 132, "message 1");
        wcscpy(names.user, s_userName);
        wcscpy(names.computer, s_computerName);
        MsgConnSend(conn->mc, sizeof(names), &names);
        struct {
            uint32_t id;
            uint32_t build;
            uint8_t  machine[16];
        } hello = { 2, ProgramGetBuild(), {} };
        for (unsigned i = 0; i < 16; ++i)
            hello.machine[i] = (uint8_t)(0xA0 + i);
        MsgConnSend(conn->mc, sizeof(hello), &hello);
    } else if (s_charMode) {
        s_charConn = conn->mc;
        CharSendAll();
    } else {
        uint32_t ping[2] = { 9, 0x5EED };
        MsgConnSend(conn->mc, sizeof(ping), ping);
    }
    MsgConnFlush(conn->mc);
    MsgConnSetDelay(conn->mc, 0);
    return 1;
}

unsigned Notify(AsyncSocket* socket, unsigned code, void* info, uintptr_t* userWord) {
    switch (code) {
    case SOCKET_NOTIFY_CONNECT_FAILED: {
        Conn* conn = reinterpret_cast<Conn*>(static_cast<SocketConnectInfo*>(info)->user);
        Print("failed");
        SetEvent(conn->done);
        return 0;
    }
    case SOCKET_NOTIFY_CONNECTED: {
        Conn* conn = reinterpret_cast<Conn*>(static_cast<SocketConnectInfo*>(info)->user);
        *userWord = reinterpret_cast<uintptr_t>(conn);
        conn->socket = socket;
        uint8_t seed[20] = {};
        GmRandomFill(sizeof(seed), seed);
        unsigned recordBytes = 0;
        const MsgKeyRecord* record = MsgGetKeyRecord(&recordBytes);
        conn->mc = MsgConnCreate(socket, conn->protocol, Status, recordBytes, record, sizeof(seed), seed);
        Print(conn->mc ? "connected" : "no connection");
        return conn->mc ? 1 : 0;
    }
    case SOCKET_NOTIFY_DATA: {
        Conn* conn = reinterpret_cast<Conn*>(*userWord);
        SocketDataInfo* data = static_cast<SocketDataInfo*>(info);
        data->consumed = data->bytes;
        if (!conn || !conn->mc)
            return 0;
        if (MsgConnReceive(conn->mc, data->data, data->bytes, conn))
            return 1;
        Print("refused");
        return 0;
    }
    case SOCKET_NOTIFY_DISCONNECTED: {
        Conn* conn = reinterpret_cast<Conn*>(*userWord);
        Print("closed");
        if (conn)
            SetEvent(conn->done);
        return 1;
    }
    }
    return 1;
}

int Connect(const char* addressText, uint32_t protocol, unsigned count) {
    wchar_t wide[64];
    MultiByteToWideChar(CP_ACP, 0, addressText, -1, wide, 64);
    NetAddress address;
    if (!AddrFromString(&address, wide, 6112)) {
        Print("bad address");
        return 2;
    }
    for (unsigned i = 0; i < MSG_MODULES; ++i)
        MsgCatalogSetSink(i, Sink);
    if (s_charMode)
        CharCliMsgRegister();

    for (unsigned n = 0; n < count; ++n) {
        Conn conn;
        conn.protocol = protocol;
        conn.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        uint32_t greeting[16] = { protocol == 3 ? 0x000C0400u : 0x000C0500u, ProgramGetBuild(), ProgramGetId(), 4 };
        unsigned greetingBytes = protocol == 3 ? 16 : 64;
        if (protocol != 3)
            greeting[3] = 0;
        unsigned key = 0;
        SocketConnect(&key, &address, Notify, 0, reinterpret_cast<uintptr_t>(&conn), greeting, greetingBytes, 0, 0,
                      65535, 65535);
        if (WaitForSingleObject(conn.done, 60000) != WAIT_OBJECT_0) {
            Print("timeout");
            return 3;
        }
        s_charConn = nullptr;
        if (conn.mc)
            MsgConnDestroy(conn.mc, 0, 0);
        SocketDelete(conn.socket);
        CloseHandle(conn.done);
        Print("end");
    }
    return 0;
}

int Card(const char* hex1, const char* hex2, bool zeroFirst) {
    std::wstring first = WideFromHex(hex1), second = WideFromHex(hex2);
    if (!KslTextsFit(first.c_str(), second.c_str())) {
        Print("ksl refused");
        return 0;
    }
    uint8_t block[KSL_BLOCK_BYTES];
    for (unsigned tries = 0; tries < 20000; ++tries) {
        KslEncrypt(sizeof(block), block, first.c_str(), second.c_str());
        if (!zeroFirst || !block[0]) {
            Print("ksl " + Hex(block, sizeof(block)));
            return 0;
        }
    }
    Print("ksl none");
    return 1;
}

// The card order of a two-item cart with the fourteen texts given.
int StoreCard(char** hex) {
    std::wstring texts[GC_STORE_CARD_TEXTS];
    const wchar_t* ptrs[GC_STORE_CARD_TEXTS];
    for (unsigned i = 0; i < GC_STORE_CARD_TEXTS; ++i) {
        texts[i] = WideFromHex(hex[i]);
        ptrs[i] = texts[i].c_str();
    }
    const uint32_t ids[2] = { 301, 302 }, quantities[2] = { 1, 5 }, values[5] = { 1, 2, 3, 4, 5 };
    GcStoreCart cart = { 2, ids, quantities };
    GcStoreMsgOrderCard msg;
    if (!GcStoreBuildOrderCard(42, &cart, values, ptrs, &msg)) {
        Print("refused");
        return 0;
    }
    MsgChannel* channel = MsgChannelAcquire(3, nullptr, nullptr);
    std::string wire;
    uint8_t buf[64];
    MsgWriter writer{ buf, 0, sizeof(buf), CollectWire, &wire };
    MsgEncode(channel, sizeof(msg), &msg, &writer);
    CollectWire(&writer);
    MsgChannelRelease(channel);
    Print("wire " + Hex(wire.data(), wire.size()));
    return 0;
}

// --- The connection layer on a client context --------------------------------

struct ClientRun {
    std::vector<std::string> steps;
    size_t                   next = 0;
    uint32_t                 waitCode = 0;  // 0: no step waits
    uint32_t                 seenCode = 0;  // a seen step's code not yet posted
    bool                     stopping = false;
    std::wstring             password;      // the login step's, wiped after use
    unsigned                 port = GC_DEFAULT_PORT;
    GcTravelRecord           travel = {};   // the last code 29
    std::vector<uint32_t>    seen;          // every code posted so far
    int                      waitMission = 0;  // 1: until entered, 2: until left, 3: until on waitMap
    uint32_t                 waitMap = 0;
    bool                     waitControlled = false;
    bool                     views = false;
    bool                     waitTick = false; // flist: until the pass's events are handled
    int                      waitState = -1;   // uistate: until UiGetState() answers it
    FrameId                  game = 0;         // the gameframe step's Game frame
};
ClientRun s_run;

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t at = 0;
    while (true) {
        size_t end = text.find(sep, at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return out;
        at = end + 1;
    }
}

std::wstring Wide(const std::string& text) {
    std::wstring out;
    for (char c : text)
        out += (wchar_t)(uint8_t)c;
    return out;
}

void StopClient() {
    if (s_run.stopping)
        return;
    s_run.stopping = true;
    EventStop();
}

void RunSteps();

// The party and guild clients' UI messages, as a window would receive them.
struct UiWatch {
    FrameId               frame = 0;
    uint32_t              wait = 0;  // a uiwait step's message not yet seen
    size_t                waitCount = 1;  // how often it must have been seen
    std::vector<uint32_t> seen;
};
UiWatch s_ui;

size_t UiSeenCount(uint32_t id) {
    size_t n = 0;
    for (uint32_t seen : s_ui.seen)
        n += seen == id;
    return n;
}

int32_t UiProc(const FrameMsgHdr* hdr, const void*, void*) {
    if (hdr->msgId < UI_MSG_BASE)
        return 0;
    char line[32];
    snprintf(line, sizeof(line), "ui %08x", (unsigned)hdr->msgId);
    Print(line);
    s_ui.seen.push_back(hdr->msgId);
    if (s_ui.wait == hdr->msgId && UiSeenCount(hdr->msgId) >= s_ui.waitCount) {
        s_ui.wait = 0;
        RunSteps();
    }
    return 1;
}

void UiWatchStart() {
    if (!FrameGetRoot())
        FrameRootCreate();
    s_ui.frame = FrameCreate(0, 0, 0, UiProc, 0, nullptr);
    for (uint32_t id = UI_MSG_PARTY_CLIENT_CHANGED; id <= UI_MSG_PARTY_MINION_REMOVED; ++id)
        FrameMsgSubscribe(s_ui.frame, id);
    for (uint32_t id = UI_MSG_GUILD_ALLIANCE_CLEARED; id <= UI_MSG_GUILD_VALUE_CHANGED; ++id)
        FrameMsgSubscribe(s_ui.frame, id);
    for (uint32_t id = UI_MSG_FRIEND_ADDED; id <= UI_MSG_FRIEND_CHANGED; ++id)
        FrameMsgSubscribe(s_ui.frame, id);
    for (uint32_t id : { UI_MSG_TRADE_ITEM_OFFERED, UI_MSG_TRADE_ITEM_WITHDRAWN })
        FrameMsgSubscribe(s_ui.frame, id);
    for (uint32_t id = UI_MSG_TRADE_CANCELLED; id <= UI_MSG_TRADE_REQUEST_DONE; ++id)
        FrameMsgSubscribe(s_ui.frame, id);
}

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text)
        out += *text < 128 ? (char)*text : '?';
    return out;
}

// The Game frame's screens: each prints its creation and the Game frame's
// control messages; the pre-game shows none of its screens.
int32_t GameChildProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (!hdr->frameId)
        return FrameDefProc(hdr, payload, reply);
    const std::string child = "gamechild " + std::to_string(FrameGetChildCode(hdr->frameId));
    if (hdr->msgId == FRAME_MSG_CREATE)
        Print(child + " create");
    else if (hdr->msgId == UI_GAME_MSG_QUERY_STATE && reply) {
        *(uint32_t*)reply = UI_STATE_PREGAME;
        return 1;
    } else if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < UI_MSG_BASE) {
        Print(child + " msg " + std::to_string(hdr->msgId));
        return 1;
    }
    return FrameDefProc(hdr, payload, reply);
}

void GameFrameStart() {
    static FrameProc procs[UI_GAME_CHILDREN];
    for (int32_t code = 0; code < UI_GAME_CHILDREN; ++code)
        procs[code] = UiGameChildProcsDefault()[code] ? GameChildProc : nullptr;
    UiGameChildProcsSet(procs);
    if (!FrameGetRoot())
        FrameRootCreate();
    PrefInitialize();
    s_run.game = UiGameCreate(0);
    Print("step gameframe state " + std::to_string(UiGetState()));
}

// The friend list's changes; the server's answers come back as event 35.
void FriendStep(const std::vector<std::string>& f) {
    Print("step fl " + f[1]);
    const FriendRecord* r = f.size() > 2 ? FriendFindByName(Wide(f[2]).c_str()) : nullptr;
    if ((f[1] == "local" || f[1] == "add") && f.size() == 5) {
        FriendAdd(Wide(f[2]).c_str(), Wide(f[3]).c_str(), (uint32_t)atoi(f[4].c_str()));
        if (f[1] == "add")
            s_run.waitCode = GC_WORLD_CODE_FRIEND;
    } else if (f[1] == "category" && f.size() == 4 && r) {
        s_run.waitCode = GC_WORLD_CODE_FRIEND;
        FriendSetCategory(r->friendId, (uint32_t)atoi(f[3].c_str()));
    } else if (f[1] == "rename" && f.size() == 4 && r) {
        s_run.waitCode = GC_WORLD_CODE_FRIEND_RENAME;
        FriendRename(r->friendId, Wide(f[3]).c_str());
    } else if (f[1] == "remove" && f.size() == 3 && r) {
        if (r->category < FRIEND_CATEGORY_LOCAL1)
            s_run.waitCode = GC_WORLD_CODE_FRIEND;
        FriendRemove(r->friendId);
    } else if (f[1] == "status" && f.size() == 3) {
        FriendSetPlayerStatus((uint32_t)atoi(f[2].c_str()));
    } else if (f[1] == "shutdown") {
        FriendShutdown();
    } else {
        Print("step unknown fl:" + f[1]);
    }
}

void FriendPrint() {
    uint32_t cursor = 0;
    while (const FriendRecord* r = FriendGetNext(&cursor))
        Print("friend " + std::to_string(r->friendId) + " " + std::to_string(r->category) + " " +
              std::to_string(r->status) + " " + std::to_string(r->mapId) + " " + Narrow(r->friendName) + "/" +
              Narrow(r->characterName));
    Print("friends status " + std::to_string(FriendGetPlayerStatus()));
}

void TradeStep(const std::vector<std::string>& f) {
    bool sent;
    if (f[1] == "offer" && f.size() == 4)
        sent = TradeCliOfferItem((uint32_t)atoi(f[2].c_str()), (uint32_t)atoi(f[3].c_str()));
    else if (f[1] == "submit" && f.size() == 3)
        sent = TradeCliSubmitOffer((uint32_t)atoi(f[2].c_str()));
    else if (f[1] == "accept")
        sent = TradeCliAccept();
    else if (f[1] == "state") {
        Print("trade flags " + std::to_string(TradeCliGetFlags()) + " pending " +
              std::to_string(TradeCliIsPending() ? 1 : 0) + " mine " + TradeOfferText(true) + " partner " +
              TradeOfferText(false));
        return;
    } else {
        Print("step unknown trade:" + f[1]);
        return;
    }
    Print("step trade " + f[1] + (sent ? " sent" : " refused"));
}

void SocialRequest(const std::string& module, const std::string& request) {
    Print("step " + module + " " + request);
    if (module == "party" && request == "leave")
        PartyCliLeave();
    else if (module == "party" && request == "launch")
        PartyCliLaunch();
    else if (module == "party" && request == "invite")
        PartyCliInviteByName(L"Orla");
    else if (module == "guild" && request == "text0")
        GuildCliSendText0(L"Muster", 70);
    else if (module == "guild" && request == "text1")
        GuildCliSendText1(L"Muster", 71);
    else
        Print("step unknown " + module + ":" + request);
}

void OnClientMessage(const EVENT_INFO*, const void* data) {
    EventAppMessage head;
    memcpy(&head, data, sizeof(head));
    const uint8_t* body = static_cast<const uint8_t*>(data) + sizeof(head);
    if (head.code == GC_CODE_DATA)
        Print("code 8 " + std::to_string(head.key) + " " + std::to_string(head.bytes));
    else
        Print("code " + std::to_string(head.code) + " " + std::to_string(head.key) + " " + Hex(body, head.bytes));
    if (head.code == GC_WORLD_CODE_TRAVEL && head.bytes == sizeof(s_run.travel))
        memcpy(&s_run.travel, body, sizeof(s_run.travel));
    s_run.seen.push_back(head.code);
    if (s_run.seenCode && head.code == s_run.seenCode) {
        s_run.seenCode = 0;
        RunSteps();
    } else if (s_run.waitCode && head.code == s_run.waitCode) {
        s_run.waitCode = 0;
        RunSteps();
    }
}

// Runs steps until one waits for a code.
void RunSteps() {
    while (!s_run.waitCode && !s_run.seenCode && !s_ui.wait && !s_run.waitMission && !s_run.waitTick &&
           !s_run.waitControlled && s_run.waitState < 0 && s_run.next < s_run.steps.size()) {
        std::vector<std::string> f = Split(s_run.steps[s_run.next++], ':');
        if (f[0] == "login" && f.size() >= 3) {
            std::wstring name = Wide(f[1]);
            std::vector<wchar_t> password(f[2].begin(), f[2].end());
            password.push_back(0);
            std::wstring character = f.size() > 3 ? Wide(f[3]) : std::wstring();
            s_run.waitCode = GC_CODE_LOGIN;
            Print("step login");
            GcLogin(name.c_str(), password.data(), f.size() > 3 ? character.c_str() : nullptr);
            bool wiped = true;
            for (wchar_t c : password)
                wiped = wiped && !c;
            Print(std::string("step password wiped ") + (wiped ? "yes" : "no"));
        } else if (f[0] == "authdata" && f.size() == 2) {
            std::vector<uint8_t> blob((size_t)atoi(f[1].c_str()));
            for (size_t i = 0; i < blob.size(); ++i)
                blob[i] = (uint8_t)(i * 7 + 3);
            unsigned before = GcTransactionCount();
            int r = GcSetAuthData((uint32_t)blob.size(), blob.data());
            bool queued = GcTransactionCount() > before;
            Print("step authdata " + f[1] + " " + std::to_string(r) + (queued ? " sent" : " same"));
            if (queued)
                s_run.waitCode = GC_CODE_AUTH_DATA;
        } else if (f[0] == "password" && f.size() == 3) {
            Print("step password");
            s_run.waitCode = GC_CODE_CHANGE_PASSWORD;
            GcChangePassword(Wide(f[1]).c_str(), Wide(f[2]).c_str());
        } else if (f[0] == "security" && f.size() == 2) {
            Print("step security");
            s_run.waitCode = GC_CODE_SECURITY_CODE;
            GcSendSecurityCode(Wide(f[1]).c_str());
        } else if (f[0] == "account" && f.size() == 3) {
            Print("step account");
            s_run.waitCode = GC_CODE_ACCOUNT_CREATE;
            GcAccountCreate(Wide(f[1]).c_str(), Wide(f[2]).c_str());
        } else if (f[0] == "reset" && f.size() == 2) {
            Print("step reset");
            s_run.waitCode = GC_CODE_RESET_PASSWORD;
            GcResetPassword(Wide(f[1]).c_str());
        } else if (f[0] == "reconnect") {
            Print("step reconnect");
            s_run.waitCode = GC_CODE_SESSION_START;
            NetAddress last;
            GcLastServerGet(&last);
            GcConnect(1, &last);
        } else if (f[0] == "products") {
            Print("step products");
            s_run.waitCode = GC_STORE_CODE_PRODUCT_LIST;
            GcStoreProductList();
        } else if (f[0] == "storeopen" && f.size() == 2) {
            Print("step storeopen " + f[1]);
            s_run.waitCode = GC_STORE_CODE_BEGIN;
            GcStoreBegin((uint32_t)strtoul(f[1].c_str(), nullptr, 10));
        } else if (f[0] == "products2") {
            Print("step products2");
            s_run.waitCode = GC_STORE_CODE_PRODUCT_LIST;
            GcStoreProductList2();
        } else if (f[0] == "storeclose") {
            Print("step storeclose");
            s_run.waitCode = GC_STORE_CODE_OPEN;
            GcStoreOpen();
        } else if (f[0] == "quote" && f.size() == 2) {
            std::vector<uint32_t> ids, quantities;
            for (int i = 0; i < atoi(f[1].c_str()); ++i) {
                ids.push_back(1000 + i);
                quantities.push_back(1 + i);
            }
            Print("step quote " + f[1]);
            s_run.waitCode = GC_STORE_CODE_QUOTE;
            GcStoreQuoteCart((uint32_t)ids.size(), ids.data(), quantities.data());
        } else if (f[0] == "card" && f.size() == 3) {
            // Fixed texts with the given date and card text.
            std::wstring date = Wide(f[1]), card = Wide(f[2]);
            const wchar_t* texts[GC_STORE_CARD_TEXTS] = { L"Orla", L"Stonewright", L"Harbour Row 4", L"VX", L"12",
                                                          card.c_str(), L"Tidemark", date.c_str(), L"orla@vexholm.invalid",
                                                          L"Saltgate", L"Northreach", L"Isle of Vex", L"0800", L"123" };
            const uint32_t ids[2] = { 301, 302 }, quantities[2] = { 1, 5 }, values[5] = { 1, 2, 3, 4, 5 };
            Print("step card");
            s_run.waitCode = GC_STORE_CODE_CARD;
            GcStoreOrderCard(2, ids, quantities, values, texts);
        } else if (f[0] == "storeorder") {
            StoreOrder order;
            MemWipe(&order, sizeof(order));
            order.itemCount = 2;
            order.productIds[0] = 301, order.counts[0] = 1, order.productIds[1] = 302, order.counts[1] = 5;
            order.cardType = 1;
            const std::pair<wchar_t*, const wchar_t*> typed[] = {
                {order.cardholder, L"Tamsin Orrow"}, {order.street, L"12 Quarry Lane\nFlat 3"},
                {order.city, L"Dunmere"},            {order.stateCode, L"Ot"},
                {order.countryCode, L"DE"},          {order.cardNumber, L"4000123412341234"},
                {order.postalCode, L"40213"},        {order.expiry, L"05/2031"},
                {order.securityCode, L"123"}};
            for (const auto& t : typed)
                wcscpy(t.first, t.second);
            Print("step storeorder");
            s_run.waitCode = GC_STORE_CODE_CARD;
            StoreOrderSend(&order);
            MemWipe(&order, sizeof(order));
        } else if (f[0] == "storelink" && f.size() == 3) {
            Print("step storelink");
            s_run.waitCode = GC_STORE_CODE_BEGIN;
            GcStoreSubmitForm(Wide(f[1]).c_str(), Wide(f[2]).c_str());
        } else if (f[0] == "storeaccount" && f.size() == 2) {
            const std::wstring password = Wide(f[1]);
            const wchar_t* texts[GC_STORE_ORDER_TEXTS] = {L"tamsin7", password.c_str(), L"First pony?", L"Brindle"};
            const uint32_t values[5] = {1970, 4, 9, 0, 1};
            Print("step storeaccount");
            s_run.waitCode = GC_STORE_CODE_BEGIN;
            GcStoreOrder(values, texts);
        } else if (f[0] == "storephone" && f.size() == 2) {
            const uint32_t values[3] = {301, 1, 0};
            Print("step storephone");
            s_run.waitCode = GC_STORE_CODE_PHONE;
            GcStoreOrderPhone(values, Wide(f[1]).c_str());
        } else if (f[0] == "phoneinfo" && f.size() == 3) {
            Print("step phoneinfo");
            s_run.waitCode = GC_STORE_CODE_PRODUCT_INFO;
            TLinks<UiLinks>::program.gcStoreProductInfo((uint32_t)strtoul(f[1].c_str(), nullptr, 10),
                                                         (uint32_t)strtoul(f[2].c_str(), nullptr, 10));
        } else if (f[0] == "phonebuy" && f.size() == 2) {
            const uint32_t values[3] = {19, 0, 1};
            Print("step phonebuy");
            s_run.waitCode = GC_STORE_CODE_PHONE;
            TLinks<UiLinks>::program.gcStoreOrderPhone(values, Wide(f[1]).c_str());
        } else if (f[0] == "select" && f.size() == 2) {
            Print("step select");
            s_run.waitCode = GC_WORLD_CODE_SELECT;
            GcSelectCharacter(Wide(f[1]).c_str());
        } else if (f[0] == "travel" && f.size() == 2) {
            const uint8_t extra[16] = { 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
                                        0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF };
            Print("step travel " + f[1]);
            s_run.waitCode = GC_WORLD_CODE_TRAVEL;
            GcTravel(atoi(f[1].c_str()), 5, 6, -3, nullptr, nullptr, extra, 99);
        } else if (f[0] == "traveldefault") {
            Print("step traveldefault");
            s_run.waitCode = GC_WORLD_CODE_TRAVEL;
            GcTravelDefault();
        } else if (f[0] == "game") {
            Print("step game");
            s_run.waitCode = GC_WORLD_CODE_GAME_CONNECT;
            const GcTravelRecord& t = s_run.travel;
            GcGameConnect((uint32_t)t.gameType, t.b, &t.address, t.finalValue, 0xD0D0, 0xE0E0);
        } else if (f[0] == "ping") {
            uint32_t latest = 0, average = 0;
            GcGetPing(&latest, &average);
            Print("step ping " + std::to_string(latest) + " " + std::to_string(average));
        } else if (f[0] == "districts" && f.size() == 4) {
            Print("step districts");
            s_run.waitCode = GC_WORLD_CODE_DISTRICTS;
            GcDistrictCounts((uint32_t)atoi(f[1].c_str()), (uint32_t)atoi(f[2].c_str()), (uint32_t)atoi(f[3].c_str()));
        } else if (f[0] == "create" && f.size() == 3) {
            std::vector<uint8_t> appearance((size_t)atoi(f[2].c_str()));
            for (size_t i = 0; i < appearance.size(); ++i)
                appearance[i] = (uint8_t)(i + 1);
            const uint8_t id[16] = { 0xCC, 0xCD };
            Print("step create");
            s_run.waitCode = GC_WORLD_CODE_CREATE;
            GcCreateCharacter(Wide(f[1]).c_str(), id, (uint32_t)appearance.size(), appearance.data());
        } else if (f[0] == "delete" && f.size() == 2) {
            s_run.waitCode = GC_WORLD_CODE_DELETE;
            GcDeleteCharacter(Wide(f[1]).c_str());
            wchar_t current[GC_WORLD_NAME_CHARS];
            GcGetCharacterName(current, GC_WORLD_NAME_CHARS);
            std::string narrow;
            for (const wchar_t* p = current; *p; ++p)
                narrow += (char)*p;
            Print("step delete " + f[1] + " current " + (narrow.empty() ? "-" : narrow));
        } else if ((f[0] == "rename" || f[0] == "renamepaid") && f.size() == 3) {
            Print("step " + f[0]);
            bool paid = f[0] == "renamepaid";
            s_run.waitCode = paid ? GC_WORLD_CODE_RENAME_PAID : GC_WORLD_CODE_RENAME;
            if (paid)
                GcRenameCharacterPaid(Wide(f[1]).c_str(), Wide(f[2]).c_str());
            else
                GcRenameCharacter(Wide(f[1]).c_str(), Wide(f[2]).c_str());
        } else if (f[0] == "friend" && f.size() == 4) {
            Print("step friend");
            s_run.waitCode = GC_WORLD_CODE_FRIEND;
            GcFriendRequest(Wide(f[1]).c_str(), Wide(f[2]).c_str(), (uint32_t)atoi(f[3].c_str()));
        } else if (f[0] == "friendid" && f.size() == 3) {
            const uint8_t id[16] = { 0xF0, 0xF1, 0xF2 };
            Print("step friendid");
            s_run.waitCode = GC_WORLD_CODE_FRIEND;
            GcFriendRequestById(id, Wide(f[1]).c_str(), (uint32_t)atoi(f[2].c_str()));
        } else if (f[0] == "friendrename" && f.size() == 2) {
            const uint8_t id[16] = { 0xF0, 0xF1, 0xF2 };
            Print("step friendrename");
            s_run.waitCode = GC_WORLD_CODE_FRIEND_RENAME;
            GcFriendRename(id, Wide(f[1]).c_str());
        } else if (f[0] == "chars") {
            GcCharacterRecord132 rec;
            for (unsigned i = 0; GcGetCharacterByIndex(i, &rec); ++i) {
                std::string narrow;
                for (const wchar_t* p = rec.name; *p; ++p)
                    narrow += (char)*p;
                Print("char " + narrow + " " + std::to_string(rec.state) + " " + std::to_string(rec.value));
            }
        } else if (f[0] == "seen" && f.size() == 2) {
            uint32_t code = (uint32_t)atoi(f[1].c_str());
            bool already = false;
            for (uint32_t c : s_run.seen)
                already = already || c == code;
            if (!already) {
                s_run.seenCode = code;
                return;
            }
        } else if (f[0] == "wait" && f.size() == 2) {
            s_run.waitCode = (uint32_t)atoi(f[1].c_str());
        } else if (f[0] == "ui") {
            UiWatchStart();
        } else if (f[0] == "uiwait" && f.size() == 2) {
            uint32_t id = (uint32_t)strtoul(f[1].c_str(), nullptr, 16);
            bool already = false;
            for (uint32_t seen : s_ui.seen)
                already = already || seen == id;
            if (!already) {
                s_ui.wait = id;
                s_ui.waitCount = 1;
            }
        } else if (f[0] == "social") {
            Print("social party " + std::to_string(PartyCliGetPartyId()) + " players " +
                  std::to_string(PartyCliGetPlayerCount(0)) + " members " + std::to_string(PartyCliGetMemberCount(0)) +
                  " leader " + std::to_string(PartyCliGetFlag7()));
            Print("social guild " + std::to_string(GuildCliGetPlayerGuildId()) + " rank " +
                  std::to_string(GuildCliGetPlayerRank()) + " members " + std::to_string(GuildCliMemberCount()) +
                  " officers " + std::to_string(GuildCliCountOfficers()));
        } else if ((f[0] == "party" || f[0] == "guild") && f.size() == 2) {
            SocialRequest(f[0], f[1]);
        } else if (f[0] == "uicount" && f.size() == 3) {
            uint32_t id = (uint32_t)strtoul(f[1].c_str(), nullptr, 16);
            size_t count = (size_t)atoi(f[2].c_str());
            if (UiSeenCount(id) < count) {
                s_ui.wait = id;
                s_ui.waitCount = count;
            }
        } else if (f[0] == "friends") {
            Print("step friends");
            FriendStartup();
        } else if (f[0] == "fl" && f.size() >= 2) {
            FriendStep(f);
        } else if (f[0] == "gameframe") {
            GameFrameStart();
        } else if (f[0] == "play" && f.size() == 2) {
            Print("step play");
            UiGameCharacter orla = { { 0xC1, 0xC2, 0xC3 }, L"Orla", 4, (uint32_t)atoi(f[1].c_str()), {} };
            FrameNotify(FrameGetChild(s_run.game, UI_GAME_CHILD_PREGAME), UI_GAME_NOTIFY_PLAY, (uintptr_t)&orla, 0);
        } else if (f[0] == "uimsg" && f.size() == 2) {
            Print("step uimsg " + f[1]);
            FrameMsgBroadcast((uint32_t)strtoul(f[1].c_str(), nullptr, 16), nullptr, nullptr);
        } else if (f[0] == "uistate" && f.size() == 2) {
            s_run.waitState = atoi(f[1].c_str());
        } else if (f[0] == "flist") {
            s_run.waitTick = true;
        } else if (f[0] == "trade" && f.size() >= 2) {
            TradeStep(f);
        } else if (f[0] == "mission" && f.size() == 3) {
            static const uint8_t key[16] = { 0xC1, 0xC2, 0xC3 };
            Print("step mission");
            PrefInitialize();
            PrefSetValue(PREF_VALUE_LANGUAGE, 3);
            PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 2);
            MissionCliSetCharacter(key);
            MissionCliSetCharacterName(L"Orla");
            MissionCliStartListening();
            s_run.waitMission = 1;
            MissionCliTravelToMap((uint32_t)atoi(f[1].c_str()), (uint32_t)atoi(f[2].c_str()), MISSION_TERRITORY_DEFAULT,
                                  0, -1);
        } else if (f[0] == "missionmap" && f.size() == 2) {
            s_run.waitMission = 3;
            s_run.waitMap = (uint32_t)atoi(f[1].c_str());
        } else if (f[0] == "missionleft") {
            s_run.waitMission = 2;
        } else if (f[0] == "clock") {
            LARGE_INTEGER now, rate;
            QueryPerformanceCounter(&now);
            QueryPerformanceFrequency(&rate);
            const long long whole = now.QuadPart / rate.QuadPart, part = now.QuadPart % rate.QuadPart;
            Print("step clock " + std::to_string(whole * 1000000 + part * 1000000 / rate.QuadPart));
        } else if (f[0] == "views") {
            MainLinksInstall();
            s_run.views = true;
            Print("step views");
        } else if (f[0] == "controlled") {
            s_run.waitControlled = true;
        } else if (f[0] == "skill" && f.size() == 2) {
            uint32_t result = CharCliSkillUse(CharCliAgentGetControlled(), (uint32_t)atoi(f[1].c_str()), 0, 0);
            Print("step skill " + std::to_string(result));
        } else if (f[0] == "putfile" && f.size() == 2) {
            unsigned error = 0;
            if (HFile file = FileOpen((uint32_t)atoi(f[1].c_str()), FILE_OPEN_WRITE, &error)) {
                FileWrite(file, "content", 7);
                HandleClose(file);
            }
        } else if (f[0] == "hasfile" && f.size() == 2) {
            bool has = ArchiveFileExists(nullptr, (uint32_t)atoi(f[1].c_str()), 0);
            Print("step file " + f[1] + (has ? " yes" : " no"));
        } else {
            Print("step unknown " + s_run.steps[s_run.next - 1]);
        }
    }
    if (!s_run.waitCode && !s_run.seenCode && !s_ui.wait && !s_run.waitMission && !s_run.waitTick &&
        !s_run.waitControlled && s_run.waitState < 0 && s_run.next >= s_run.steps.size())
        StopClient();
}

// The mission client's state, once the connection layer's events of this
// pass have reached it.
void CheckMission() {
    if ((s_run.waitMission == 1 && MissionCliIsGameActive() && MissionCliGetMapId() != MISSIONS) ||
        (s_run.waitMission == 3 && MissionCliIsGameActive() && MissionCliGetMapId() == s_run.waitMap)) {
        s_run.waitMission = 0;
        Print("step mission entered " + std::to_string(MissionCliGetMapId()) + " " +
              std::to_string(MissionCliGetMap()) + " " + std::to_string(MissionCliGetPlayerId()) + " " +
              std::to_string(MissionCliGetDistrictNumber()) + " " + std::to_string(MissionCliGetDistrictLanguage()) +
              " " + std::to_string(MissionCliIsDeveloper()));
        RunSteps();
    } else if (s_run.waitControlled) {
        const AgentId agent = CharCliAgentGetControlled();
        AgentDef def = 0;
        void* object = nullptr;
        if (!agent || !AgentGetObject(agent, &def, &object))
            return;
        s_run.waitControlled = false;
        IAgentView::CCharAgent* view = AvCharFind(agent);
        Print("step controlled " + std::to_string(agent) + " view " + (view ? "yes" : "no") + " model " +
              (view && view->GetModel() ? "yes" : "no"));
        RunSteps();
    } else if (s_run.waitState >= 0 && UiGetState() == (uint32_t)s_run.waitState) {
        Print("step uistate " + std::to_string(s_run.waitState));
        s_run.waitState = -1;
        RunSteps();
    } else if (s_run.waitMission == 2 && !MissionCliIsGameActive()) {
        static const uint8_t key[16] = { 0xC1, 0xC2, 0xC3 };
        s_run.waitMission = 0;
        Print("step mission left " + std::to_string(MissionCliGetMapId()) + " record " +
              (MissionCliReconnectRecordMatches(key) ? "yes" : "no"));
        RunSteps();
    }
}

void OnClientTimeout(const EVENT_INFO*, const void*) {
    Print("timeout");
    StopClient();
}

void OnClientStop(const EVENT_INFO*, const void*) {
    if (s_run.views)
        MainLinksRemove();
    GcShutdown();
    if (s_ui.frame || s_run.game)
        FrameRootDestroy();
    // The layer gives back every message sink it took.
    for (unsigned module = 0; module < MSG_MODULES; ++module)
        if (MsgCatalogSetSink(module, nullptr))
            Print("sink kept " + std::to_string(module));
}

// What the user interface does once per rendered frame.
void OnClientTick(const EVENT_INFO*, const void*) {
    GcMsgQueuePump(16);
    CheckMission();
    if (s_run.waitTick) {
        s_run.waitTick = false;
        FriendPrint();
        RunSteps();
    }
}

void OnClientStart(const EVENT_INFO*, const void*) {
    EventRegister(EVENT_APP_MESSAGE, OnClientMessage, 2);
    EventRegister(EVENT_TICK, OnClientTick, 0);
    EventRegister(EVENT_STOP, OnClientStop, 0);
    EventTimerAdd(60.0f, OnClientTimeout, 0);
    Print(GcStart(s_run.port) ? "started" : "start failed");
    RunSteps();
}

HArchive OpenArchive(const std::string& path) {
    unsigned error = 0;
    std::wstring wide = Wide(path);
    HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (archive)
        ArchiveSetDefault(archive);
    else
        Print("archive error " + std::to_string(error));
    return archive;
}

bool PutArchived(uint32_t id, const std::string& data) {
    unsigned error = 0;
    HFile    file  = FileOpen(id, FILE_OPEN_WRITE, &error);
    bool     ok    = file && FileWrite(file, data.data(), (uint32_t)data.size());
    if (file)
        HandleClose(file);
    return ok;
}

// The library into the archive with its companion signed by the build's
// key: "1" (or a number: that release) its own, "other" the signature of
// other bytes, "0" none.  kept: a release to record as loaded before (0 none).
bool PutPortalLibrary(const std::string& path, const std::string& sign, uint32_t kept) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        bytes.append(buf, n);
    fclose(f);
    bool ok = PutArchived(GC_PORTAL_FILE_ID, bytes);
    ArchiveDeleteFile(nullptr, FcSignCompanion(GC_PORTAL_FILE_ID));
    if (sign != "0" && ok) {
        uint32_t release = sign == "other" ? 1 : (uint32_t)strtoul(sign.c_str(), nullptr, 10);
        ok = PutArchived(FcSignCompanion(GC_PORTAL_FILE_ID),
                         UpdateSign(bytes + (sign == "other" ? "!" : ""), GC_PORTAL_FILE_ID, release));
    }
    if (kept && ok)
        ok = PutArchived(GC_PORTAL_KEPT_FILE_ID, UpdateSign(bytes, GC_PORTAL_FILE_ID, kept));
    return ok;
}

// Lines are queued only while a reader is open: open before the run.
void PrintLog(LogQueueReader* reader) {
    unsigned severity = 0;
    while (const wchar_t* line = LogQueueRead(reader, &severity)) {
        std::string narrow;
        for (const wchar_t* p = line; *p; ++p)
            narrow += *p < 128 ? (char)*p : '?';
        while (!narrow.empty() && (narrow.back() == '\n' || narrow.back() == '\r'))
            narrow.pop_back();
        Print("log " + std::to_string(severity) + " " + narrow);
    }
    LogQueueClose(reader);
}

int Client(int argc, char** argv) {
    LogQueueReader* log = LogQueueOpen(0);
    HArchive archive = nullptr;
    std::string dll;
    std::string sign = "1";
    uint32_t    kept = 0;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        std::string key = arg.substr(0, eq), value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        if (eq == std::string::npos) {
            s_run.steps = Split(arg, ',');
        } else if (key == "archive") {
            archive = OpenArchive(value);
        } else if (key == "authsrv") {
            Print(GcSetAuthServer(Wide(value).c_str()) ? "authsrv set" : "authsrv refused");
        } else if (key == "portal") {
            ParamSetString(PARAM_STRING_PORTAL, Wide(value).c_str());
        } else if (key == "dll") {
            dll = value;
        } else if (key == "port") {
            s_run.port = (unsigned)atoi(value.c_str());
        } else if (key == "signed") {
            sign = value;
        } else if (key == "kept") {
            kept = (uint32_t)strtoul(value.c_str(), nullptr, 10);
        }
    }
    if (!archive)
        return 2;
    if (!dll.empty() && !PutPortalLibrary(dll, sign, kept)) {
        Print("dll not stored");
        return 2;
    }
    ExeIoInit();
    ExeMainLoopExit();
    ExeMainLoopRun();
    EventSetManualSchedule(false);
    EventSetFrameRate(60);
    EventContextCreate(OnClientStart, 0, nullptr, nullptr);
    ExeMainLoopRun();  // until the context has ended
    PrintLog(log);
    Print("end");
    HandleClose(archive);
    return 0;
}

uint32_t s_fakeSeconds;
uint32_t FakeSeconds() {
    return s_fakeSeconds;
}

int Addresses(int argc, char** argv) {
    HArchive archive = OpenArchive(argv[2]);
    if (!archive)
        return 2;
    for (int i = 3; i < argc; ++i) {
        NetAddress address;
        wchar_t text[64];
        std::string line = std::string("authsrv ") + argv[i];
        if (GcSetAuthServer(Wide(argv[i]).c_str()) && GcGetAuthServer(&address)) {
            AddrToString(&address, text, 64, ADDR_FORMAT_ADDRESS_PORT);
            std::string narrow;
            for (const wchar_t* p = text; *p; ++p)
                narrow += (char)*p;
            line += " " + narrow;
        } else {
            line += " refused";
        }
        Print(line);
    }
    NetAddress stored;
    AddrFromString(&stored, L"10.0.0.9:6112", 6112);
    const int32_t ages[] = { 0, 43199, 43200, -10 };
    for (int32_t age : ages) {
        s_fakeSeconds = 800000000;
        GcLastServerSetClock(FakeSeconds);  // read again from the archive
        NetAddress zero = {};
        GcLastServerStore(&zero);
        GcLastServerStore(&stored);
        s_fakeSeconds = 800000000 + (uint32_t)age;
        GcLastServerSetClock(FakeSeconds);
        NetAddress got;
        GcLastServerGet(&got);
        Print("last " + std::to_string(age) + (got.address ? " used" : " none"));
    }
    GcLastServerSetClock(nullptr);
    HandleClose(archive);
    return 0;
}

// ---- The character client's walking session ----------------------------------------------

MsgChannel* s_walkChannel;

void WalkSend(uint32_t bytes, const void* msg) {
    std::string wire;
    uint8_t buf[256];
    MsgWriter writer{ buf, 0, sizeof(buf), CollectWire, &wire };
    MsgEncode(s_walkChannel, bytes, msg, &writer);
    CollectWire(&writer);
    Print("wire " + Hex(wire.data(), wire.size()));
}

// Walks go 50 units at a time along the way, paths straight to the goal.
unsigned LineWalk(const MapPoint& from, const Vec2& d, unsigned maxPoints, MapPoint* points) {
    float length = sqrtf(d.x * d.x + d.y * d.y);
    unsigned n = maxPoints < 3 ? maxPoints : 3;
    for (unsigned i = 0; i < n; ++i) {
        float t = 50.0f * (i + 1) / length;
        points[i] = MapPoint{ from.x + d.x * t, from.y + d.y * t, from.plane, nullptr };
    }
    return n;
}

// Both clocks, frame by frame.
void WalkFrames(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
        AgentMsgTime advance = { AGENT_MSG_ADVANCE, 10 };
        AgentMsgDispatch(&advance);
        AgentAdvance(10);
    }
}

// A summary record from its hex text, read by the mission client's reader.
int Summary(const char* hex) {
    std::vector<uint8_t> bytes;
    for (const char* c = hex; c[0] && c[1]; c += 2) {
        char pair[3] = {c[0], c[1], 0};
        bytes.push_back((uint8_t)strtoul(pair, nullptr, 16));
    }
    MissionCharSummary s;
    uint32_t upgraded = 0;
    if (!MissionCliCharSummaryRead((uint32_t)bytes.size(), bytes.data(), &s, &upgraded)) {
        printf("summary refused\n");
        return 0;
    }
    printf("summary %d %d %d %d %d %d %d %d %d %d %d %d %d", s.appearance, s.campaign, s.values[0], s.values[1],
           s.values[2], s.values[3], s.value5, s.value16, s.value32, s.flag1, s.value4, s.flag2, s.itemCount);
    for (int i = 0; i < s.itemCount; ++i)
        printf(" %d/%d/%d", s.itemA[i], s.itemB[i], s.itemC[i]);
    printf("\n");
    return 0;
}

int Walk() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    s_walkChannel = MsgChannelAcquire(0, nullptr, nullptr);
    static AgentMapQueries queries = agentcircles::kQueries;  // no circles: no obstacles
    queries.walkDirection = LineWalk;
    AgentSetMapQueries(&queries);
    AgentSetWorldRect(MapRect{ 0, 0, 10000, 10000 });

    // The program's links without the views, the mission client's player 5
    // on a game map, and the game connection's encoder.
    static CharCliLinks links = LinksProgram<CharCliLinks>();
    links.avCharCreate = [](AgentId, uint32_t, uint32_t) {};
    links.avCharDestroy = [](AgentId) {};
    links.avCharSetAllegiance = [](AgentId, uint32_t) {};
    links.avSetFocusAgent = [](AgentId) {};
    links.avSetFocusMarker = [](uint32_t) {};
    links.avSelectSetManual = [](AgentId) {};
    links.avSelectGetManual = []() -> AgentId { return 0; };
    links.avGetFlags = [](AgentId) -> uint32_t { return 0; };
    links.avCharOp = [](const CharAvOp&) {};
    links.avCharSetProfessions = [](AgentId, uint32_t, uint32_t) {};
    links.avCharForget = [](AgentId) {};
    links.missionGetPlayerId = []() -> uint32_t { return 5; };
    links.missionGetMap = []() -> uint32_t { return MISSION_MAP_GAME; };
    links.mapGetRect = [](MapRect* rect) {
        *rect = MapRect{ 0, 0, 10000, 10000 };
        return true;
    };
    links.cpsGetSummary = []() -> uint32_t { return 0x21; };
    links.gameSend = WalkSend;
    LinksSet<CharCliLinks>(&links);

    AgentMsgCreate create = agentcircles::Standing(12, 100, 100, CHAR_CLASS_PLAYER_BASE + 5);
    AgentMsgDispatch(&create);
    const uint32_t block[CHAR_CLASS_INFO_WORDS] = {};
    CharCliPlayerSetCharacter(5, 12, block, L"Ilsa Vantreed");
    AgentMsgValue controlled = { AGENT_MSG_VALUE, 12, 1 };
    AgentMsgDispatch(&controlled);
    CharCliSetAutoFacing(true);

    // The session of the character tests' facing sequence.
    Print("step sideways");
    CharCliWalkDirection(Vec2{ 0, 1 }, 1, 0, 1, true);
    WalkFrames(5000);
    Print("step turn");
    CharCliTurn(-1);
    WalkFrames(300);
    CharCliTurn(0);
    Vec2 facing;
    AgentGetFacingVector(&facing, 12);
    float stopped = atan2f(facing.y, facing.x);
    uint32_t bits;
    memcpy(&bits, &stopped, 4);
    Print("stopped " + std::to_string(bits));
    Print("step point");
    CharCliWalkToPoint(MapPoint{ 100, 600, 0, nullptr });
    WalkFrames(8000);
    Print("step face");
    CharCliFaceDirection(Vec2{ -1, 0 });
    WalkFrames(2000);

    // Requests of every field kind.
    Print("step requests");
    CharCliMapPoint(MapPoint{ 250.5f, 9999, 2, nullptr });
    CharCliAgentTargetSet(12, 40);
    CharCliWorldAction0(40, 0x101);
    const uint32_t knots[3] = { 0x00010002, 0x00030004, 0x00050006 };
    CharCliCompassDrawSend(7, 3, knots);
    CharCliGuildRegister(9, L"Harbour Watch", L"HW");
    CharCliPrefDataSend(3, "\x01\x02\x03");
    CharCliVoteSend(L"Orla", 2);
    HeroDataAdd(6, 10, 3, 5, 0, 0, 0, 0, nullptr);
    CharCliMercenarySet(6, 1);
    CharCliWalkDirection(Vec2{ 1, 0 }, 2, 0, -1, true);
    CharCliWalkToPoint(MapPoint{ 10000, 100, 0, nullptr });  // off the map: nothing

    // The character preference block the client holds, sent as the flush
    // sends it; an oversized block is refused before it reaches the wire.
    Print("step prefs");
    PrefInitialize();
    PrefSetFlag(11, 1);
    PrefSetFlag(49, 1);
    PrefSetWindow(PREF_WINDOW_CHARACTER, PrefWindow{ PREF_WINDOW_OPEN, 12, 34, 560, 780 });
    TArray<uint8_t> held;
    PrefBuildData(PREF_LOCATION_CHAR, &held);
    Print("prefs " + Hex(held.Ptr(), held.Count()));
    PrefSendData(PREF_LOCATION_CHAR);
    std::vector<uint8_t> oversized(CHAR_PREF_DATA_MAX_BYTES + 1, 0x5A);
    CharCliSendPrefData((uint32_t)oversized.size(), oversized.data());
    PrefResetForTest();

    AgentClearAll(true);
    LinksSet<CharCliLinks>(nullptr);
    MsgChannelRelease(s_walkChannel);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    Print("end");
    return 0;
}

int Run(int argc, char** argv) {
    // The connection layer registers its own modules when it starts.
    if (argc >= 3 && !strcmp(argv[1], "client"))
        return Client(argc, argv);
    if (argc >= 3 && !strcmp(argv[1], "addr"))
        return Addresses(argc, argv);
    MsgCatalogRegister(MSG_MODULE_AUTH);
    MsgCatalogRegister(MSG_MODULE_GAMECMD);
    for (unsigned i = 0; i < MSG_MODULES; ++i)
        MsgCatalogRegisterPeer(i, &s_peerOwner, [](const void*, void*) { return 1; });

    if (argc == 5 && !strcmp(argv[1], "connect"))
        return Connect(argv[2], (uint32_t)atoi(argv[3]), (unsigned)atoi(argv[4]));
    if (argc == 3 && !strcmp(argv[1], "charmsg")) {
        static CharCliLinks links = LinksProgram<CharCliLinks>();
        links.gameSend = [](uint32_t bytes, const void* msg) {
            if (s_charConn)
                MsgConnSend(s_charConn, bytes, msg);
        };
        LinksSet<CharCliLinks>(&links);
        CharMsgSpySet(CharSpyPrint, nullptr);
        s_charMode = true;
        return Connect(argv[2], 0, 1);
    }
    if (argc >= 4 && argc % 2 == 0 && (!strcmp(argv[1], "ksl") || !strcmp(argv[1], "kslzero"))) {
        int rc = 0;
        for (int i = 2; i < argc; i += 2)
            rc |= Card(argv[i], argv[i + 1], !strcmp(argv[1], "kslzero"));
        return rc;
    }
    if (argc == 2 + (int)GC_STORE_CARD_TEXTS && !strcmp(argv[1], "storecard"))
        return StoreCard(argv + 2);
    if (argc == 2 && !strcmp(argv[1], "walk"))
        return Walk();
    if (argc == 3 && !strcmp(argv[1], "summary"))
        return Summary(argv[2]);
    fprintf(stderr, "usage: vxnetdrv connect ADDRESS:PORT PROTOCOL COUNT | ksl HEX HEX ... | kslzero HEX HEX ...\n");
    return 2;
}

}  // namespace

// The exit code is also the last line: under a heavy load the Wine server
// can kill a process that takes too long to end after its last line, and
// the harness then still knows how the run ended.
int main(int argc, char** argv) {
    InitializeCriticalSection(&s_printLock);
    ErrSetReportOptions(ERR_REPORT_NO_DIALOG | ERR_REPORT_NO_DUMP);
    const int rc = Run(argc, argv);
    Print("exit " + std::to_string(rc));
    return rc;
}
