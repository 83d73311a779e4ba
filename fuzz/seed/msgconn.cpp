// Inputs of the msgconn target: handshake packets as the servers send them,
// then message streams of every message a client receives (cleared structs)
// and some with items and text, encoded through a peer channel of the
// catalogue.
#include "base/rtl/array.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgcodec.h"
#include "fuzz/seed/msgseed.h"
#include "fuzz/seed/seed.h"

#include <string.h>

static const int s_peer = 0;

static void Collect(MsgWriter* w) {
    TArray<uint8_t>* out = static_cast<TArray<uint8_t>*>(w->param);
    out->AddRange(w->buf, w->used);
    w->used = 0;
}

struct Input {
    // step: the read size less 1; handshake: the raw server packets.
    Input(uint32_t protocol, unsigned step, const uint8_t* handshake, uint8_t handshakeBytes) {
        out.Add((uint8_t)((protocol == 3 ? 1 : 0) | step << 1));
        out.Add(handshakeBytes);
        out.AddRange(handshake, handshakeBytes);
        channel = MsgChannelAcquire(protocol, &s_peer, nullptr);
    }
    ~Input() { MsgChannelRelease(channel); }
    void Add(const void* msg, uint32_t bytes) {
        uint8_t buf[1460];
        MsgWriter w = { buf, 0, sizeof(buf), Collect, &out };
        MsgEncode(channel, bytes, msg, &w);
        Collect(&w);
    }
    void Save(const char* dir, const char* name) { SeedWrite(dir, name, out.Ptr(), out.Count()); }

    MsgChannel*     channel;
    TArray<uint8_t> out;
};

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    SeedRegisterPeer(&s_peer);
    uint8_t seedPacket[22] = { 1, 22 };
    for (unsigned i = 0; i < 20; ++i)
        seedPacket[2 + i] = (uint8_t)(0x40 + 3 * i);

    // Every message, in reads of 127 and of 1460 bytes.
    Input game(0, 126, seedPacket, sizeof(seedPacket)), auth(3, 127, seedPacket, sizeof(seedPacket));
    SeedEachReceivedMessage([&](uint32_t protocol, const uint32_t* msg, uint32_t bytes) {
        (protocol == 3 ? auth : game).Add(msg, bytes);
    });
    game.Save(dir, "game-all");
    auth.Save(dir, "auth-all");

    // A byte per read: items, text and a long string.
    Input rich(3, 0, seedPacket, sizeof(seedPacket));
    uint32_t pairs[1 + 1 + 1 + 11 * 2] = { 26, 77, 2, 1, 2, 3, 4 };
    rich.Add(pairs, 100);
    uint32_t text[1 + 1 + 1024] = { 4, 5 };
    memcpy(&text[2], u"Brannholt gate opens at dusk", 56);
    rich.Add(text, 4104);
    rich.Save(dir, "auth-items");

    // Status packets of 6 and 5 bytes, a short seed, an unknown type.
    const uint8_t status6[] = { 2, 6, 5, 0, 0, 0 }, status5[] = { 2, 5, 5, 0, 0 };
    const uint8_t shortSeed[] = { 1, 21, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 };
    const uint8_t type3[] = { 3, 2 };
    Input(3, 2, status6, sizeof(status6)).Save(dir, "status-6");
    Input(3, 0, status5, sizeof(status5)).Save(dir, "status-5");
    Input(0, 4, shortSeed, sizeof(shortSeed)).Save(dir, "seed-short");
    Input(0, 0, type3, sizeof(type3)).Save(dir, "type-3");
    return 0;
}
