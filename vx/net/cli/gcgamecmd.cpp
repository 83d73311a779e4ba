// The connection layer's own game-protocol messages.  Only the ping report
// is handled here; the other game-server commands belong to their requests.
#include "vx/net/cli/gcconnlocal.h"

#include "base/rtl/mem.h"
#include "net/msg/msgcatalog.h"

namespace {

constexpr uint32_t GC_GAME_RECV_PING = 13;

bool          s_registered;
MsgModuleSink s_previous;

int Sink(unsigned module, const void* msg, void* param) {
    uint32_t words[2];
    MemCopy(words, msg, sizeof(words[0]));
    if (words[0] == GC_GAME_RECV_PING) {
        MemCopy(words, msg, sizeof(words));
        GcPingAdd(words[1]);
        return 1;
    }
    return s_previous ? s_previous(module, msg, param) : 1;
}

}  // namespace

void GcRegisterGameCommands() {
    if (!s_registered) {
        MsgCatalogRegister(MSG_MODULE_GAMECMD);
        s_registered = true;
    }
    s_previous = MsgCatalogSetSink(MSG_MODULE_GAMECMD, Sink);
}

void GcUnregisterGameCommands() {
    MsgCatalogSetSink(MSG_MODULE_GAMECMD, s_previous);
    s_previous = nullptr;
    // The game protocol's channel stays: the client modules' tables live in
    // it from before main, and a later start finds it ready.
}
