// Scripts of the gadget client's fuzz target: the server's kind, agent and
// gadget messages encoded by the server's side of the game protocol, with
// the target's questions between them (the record format is in
// fuzz/targets/gadgetmsg.cpp).
#include "base/rtl/array.h"
#include "engine/agent/agmsg.h"
#include "tests/agent/agentcircles.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "fuzz/seed/msgseed.h"
#include "fuzz/seed/seed.h"

#include <initializer_list>
#include <string.h>

namespace {

const int s_peer = 0;

using Words = MsgSeedWords;

struct Script : MsgSeedScript {
    Script() : MsgSeedScript(&s_peer) {}
    void Gadget(uint32_t agent, uint32_t def, uint32_t kind) {
        AgentMsgCreate m = agentcircles::Standing(agent, 100.0f * agent, 100, kind);
        m.agentDef = def;
        Send(&m, sizeof(m));
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    SeedRegisterPeer(&s_peer);

    {   // Kinds, visible, hidden and passive gadgets, names, state and launch.
        Script s;
        s.Msg(Words(262).Add({ 1, 700, 0, 100 }).Text("Lever", 32));
        s.Msg(Words(262).Add({ 2, 701, 1, 80 }).Text("Tripwire", 32));
        s.Msg(Words(263).Add({ 4 }));
        s.Gadget(3, 2, 1);
        s.Gadget(4, 2, 2);
        s.Gadget(5, 2, 9);
        s.Gadget(6, 3, 1);
        s.Msg(Words(274).Add({ 3 }).Text("Old Lever", 32));
        s.Msg(Words(276).Add({ 3, 0x21 }));
        s.Msg(Words(276).Add({ 4, 0x1 }));
        s.Msg(Words(268).Add({ 3 }));
        s.Msg(Words(273).Add({ 3, 6 }));
        s.Msg(Words(275).Add({ 3, 7 }));
        s.Msg(Words(275).Add({ 3, 8 }));
        s.Ask(0, 1, 3);
        s.Ask(1, 0, 3);
        s.Ask(0, 2, 4);
        s.Save(dir, "agents");
    }
    {   // The dialogue and the props.
        Script s;
        s.Msg(Words(266).Text("The gate ", 122));
        s.Msg(Words(266).Text("is sealed.", 122));
        s.Msg(Words(267).Add({ 3 }));
        s.Msg(Words(267).Add({ 3 }));
        s.Msg(Words(264).Add({ 3 }).Text("Pull the lever", 122));
        s.Msg(Words(265).Add({ 2 }).Text("Pull", 122).Add({ 77, 5 }));
        s.Msg(Words(269).Add({ 12, 13, 3 }));
        s.Msg(Words(269).Add({ 12, 40, 0 }));
        s.Msg(Words(270).Add({ 12, 6 }));
        s.Msg(Words(270).Add({ 12, 0 }));
        s.Msg(Words(271).Add({ 12, 7 }));
        s.Msg(Words(271).Add({ 12, 0 }));
        s.Msg(Words(272).Add({ 12, 0x4, 0x5 }));
        s.Ask(2, 7, 1);
        s.Ask(2, 5, 0);
        s.Save(dir, "props");
    }
    return 0;
}
