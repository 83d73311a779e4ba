// The connection layer's own game-protocol messages: the server's answer to
// a game-connect request, its errors, the frame-period query, the ping and
// the server's texts; and the hook through which the handshake's end
// completes the game-connect request.
#include "vx/net/cli/gcconnlocal.h"

#include "base/rtl/mem.h"
#include "engine/gr/grperf.h"
#include "net/login/gcworldmsg.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "vx/net/cli/gctrans.h"

namespace {

bool          s_registered;
MsgModuleSink s_previous;

struct GcGameMsgDone {    // recv 10
    uint32_t id;
    uint32_t transId;
    uint32_t error;
};
struct GcGameMsgError {   // recv 11
    uint32_t id;
    uint32_t error;
};
struct GcGameMsgPing {    // recv 13
    uint32_t id;
    uint32_t ms;
};

template <class T> T Take(const void* msg) {
    T m;
    MemCopy(&m, msg, sizeof(m));
    return m;
}

void AnswerFrameQuery() {
    MsgConn* mc = GcGameConnGet();
    if (!mc)
        return;
    GcGameMsgFramePeriod msg;
    GcGameBuildFramePeriod(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SPAN), &msg);
    MsgConnSend(mc, sizeof(msg), &msg);
}

void PostServerText(const GcGameMsgText* msg) {
    static GcServerTextRecord s_post;
    GcServerTextFromMsg(msg, &s_post);
    GcPost(GC_WORLD_CODE_SERVER_TEXT, &s_post, sizeof(s_post));
}

int Sink(unsigned module, const void* msg, void* param) {
    uint32_t id;
    MemCopy(&id, msg, sizeof(id));
    switch (id) {
    case GC_GAME_RECV_DONE: {
        GcGameMsgDone m = Take<GcGameMsgDone>(msg);
        GcTransactionDone(m.transId, m.error);
        return 1;
    }
    case GC_GAME_RECV_ERROR:
        GcGameOnServerError(Take<GcGameMsgError>(msg).error);
        return 1;
    case GC_GAME_RECV_FRAME_QUERY:
        AnswerFrameQuery();
        return 1;
    case GC_GAME_RECV_PING:
        GcPingAdd(Take<GcGameMsgPing>(msg).ms);
        return 1;
    case GC_GAME_RECV_TEXT:
        PostServerText(static_cast<const GcGameMsgText*>(msg));
        return 1;
    }
    return s_previous ? s_previous(module, msg, param) : 1;
}

// The handshake of the game connection ended: the waiting game-connect
// request is done with the status.  0 when none waits (the connection is
// then refused).
int OnGameStatus(uint32_t transactionId, unsigned status) {
    if (!GcTransactionFindWaiting(transactionId, GC_WORLD_KIND_GAME_CONNECT))
        return 0;
    GcTransactionDone(transactionId, status);
    return 1;
}

}  // namespace

void GcRegisterGameCommands() {
    if (!s_registered) {
        MsgCatalogRestoreStartTables(GC_PROTOCOL_GAME);
        MsgCatalogRegister(MSG_MODULE_GAMECMD);
        s_registered = true;
    }
    s_previous = MsgCatalogSetSink(MSG_MODULE_GAMECMD, Sink);
    GcGameSetStatusProc(OnGameStatus);
}

void GcUnregisterGameCommands() {
    GcGameSetStatusProc(nullptr);
    MsgCatalogSetSink(MSG_MODULE_GAMECMD, s_previous);
    s_previous = nullptr;
    // Connections that still hold the channel keep it; a later start
    // registers the client modules' tables again.
    if (s_registered) {
        MsgChannelUnregister(GC_PROTOCOL_GAME, nullptr);
        s_registered = false;
    }
}
