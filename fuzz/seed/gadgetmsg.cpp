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

void Collect(MsgWriter* w) {
    TArray<uint8_t>* out = static_cast<TArray<uint8_t>*>(w->param);
    out->AddRange(w->buf, w->used);
    w->used = 0;
}

// A message in the codec's struct form: u32 words, texts in their room of
// units, blocks of bytes.
struct Words {
    explicit Words(uint32_t id) { Add({ id }); }
    Words& Add(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words)
            data.Add(w);
        return *this;
    }
    Words& Text(const char* text, unsigned room) {
        TArray<uint16_t> units;
        units.SetCount(room + (room & 1));
        memset(units.Ptr(), 0, units.Count() * 2);
        for (unsigned i = 0; text[i] && i + 1 < room; ++i)
            units[i] = (uint16_t)text[i];
        const uint32_t* w = (const uint32_t*)units.Ptr();
        for (unsigned i = 0; i < room / 2; ++i)
            data.Add(w[i]);
        return *this;
    }
    Words& Zeros(unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            data.Add(0);
        return *this;
    }
    TArray<uint32_t> data;
};

struct Script {
    Script() { channel = MsgChannelAcquire(0, &s_peer, nullptr); }
    ~Script() { MsgChannelRelease(channel); }
    void Msg(const Words& m) { Send(m.data.Ptr(), m.data.Count() * 4); }
    void Gadget(uint32_t agent, uint32_t def, uint32_t kind) {
        AgentMsgCreate m = agentcircles::Standing(agent, 100.0f * agent, 100, kind);
        m.agentDef = def;
        Send(&m, sizeof(m));
    }
    void Send(const void* msg, uint32_t bytes) {
        TArray<uint8_t> wire;
        uint8_t buf[256];
        MsgWriter w = { buf, 0, sizeof(buf), Collect, &wire };
        MsgEncode(channel, bytes, msg, &w);
        Collect(&w);
        // A record holds at most 255 bytes: longer messages continue in
        // records of no time.
        for (unsigned at = 0; at < wire.Count(); at += 255) {
            unsigned n = wire.Count() - at < 255 ? wire.Count() - at : 255;
            out.Add(at ? 0 : 16);
            out.Add((uint8_t)n);
            out.AddRange(wire.Ptr() + at, n);
        }
    }
    void Ask(uint8_t op, uint8_t a, uint8_t b) {
        uint8_t record[3] = { (uint8_t)(0x80 | op), a, b };
        out.AddRange(record, 3);
    }
    void Save(const char* dir, const char* name) { SeedWrite(dir, name, out.Ptr(), out.Count()); }

    MsgChannel*     channel;
    TArray<uint8_t> out;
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
