// Streams the server side writes: every message a client receives, with its
// struct cleared (no items, empty strings), then a few with items and text,
// encoded through a peer channel of the catalogue.
#include "base/rtl/array.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgcodec.h"
#include "fuzz/seed/msgseed.h"
#include "fuzz/seed/seed.h"

#include <string.h>

static const int s_peer = 0;

// Serves both as the writer's callback and as the last flush in Add. Setting used to 0 lets the
// buffer be filled again from its start.
static void Collect(MsgWriter* w) {
    TArray<uint8_t>* out = static_cast<TArray<uint8_t>*>(w->param);
    out->AddRange(w->buf, w->used);
    w->used = 0;
}

// Keeps one channel for its whole life and gathers all its messages in out, in the order of the
// Add calls. It must not be copied, since both copies would release the same channel.
struct Stream {
    explicit Stream(uint32_t protocol) : protocol(protocol) {
        // The leading byte tells the protocols apart: 1 for protocol 3, otherwise 0.
        out.Add(protocol == 3 ? 1 : 0);
        channel = MsgChannelAcquire(protocol, &s_peer, nullptr);
    }
    ~Stream() { MsgChannelRelease(channel); }
    void Add(const void* msg, uint32_t bytes) {
        uint8_t buf[1460];
        MsgWriter w = { buf, 0, sizeof(buf), Collect, &out };
        MsgEncode(channel, bytes, msg, &w);
        // Bytes still in buf would be lost when Add returns, so they are moved to out here.
        Collect(&w);
    }
    void Save(const char* dir, const char* name) { SeedWrite(dir, name, out.Ptr(), out.Count()); }

    uint32_t        protocol;
    MsgChannel*     channel;
    TArray<uint8_t> out;
};

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    SeedRegisterPeer(&s_peer);
    Stream game(0), auth(3);
    SeedEachReceivedMessage([&](uint32_t protocol, const uint32_t* msg, uint32_t bytes) {
        (protocol == 3 ? auth : game).Add(msg, bytes);
    });
    game.Save(dir, "game-all");
    auth.Save(dir, "auth-all");

    // Items, text and counted arrays.
    Stream rich(0);
    uint32_t chat[2] = { 261, 7 };
    rich.Add(chat, sizeof(chat));
    // The 2 in the third word matches the two groups of five words that follow; the other groups
    // stay zero.
    uint32_t group[3 + 32 * 5] = { 119, 3, 2, 0x1234, 5, 6, 7, 8, 0xFFFF, 1, 2, 3, 4 };
    rich.Add(group, sizeof(group));
    uint32_t names[1 + 64] = { 264, 9 };
    // 13 characters and the closing zero make 14 units, or 28 bytes.
    memcpy(&names[2], u"Orlane of Vex", 28);
    rich.Add(names, 252);
    uint32_t party[1 + 1 + 8 + 1 + 16 * 3] = { 470, 3, 0x00020001, 0x3, 0, 0, 0, 0, 0, 0, 2, 10, 11, 12, 20, 21, 22 };
    rich.Add(party, sizeof(party));
    rich.Save(dir, "game-items");

    Stream login(3);
    // On a little-endian machine the last two words hold the bytes of "abcdef", six as the second
    // word says.
    uint32_t list[1 + 1 + 1024] = { 23, 6, 0x64636261, 0x6665 };
    login.Add(list, 4104);
    // Room for 11 pairs, of which the count of 2 covers (1, 2) and (3, 4); 25 words make the 100
    // bytes passed below.
    uint32_t pairs[1 + 1 + 1 + 11 * 2] = { 26, 77, 2, 1, 2, 3, 4 };
    login.Add(pairs, 100);
    login.Save(dir, "auth-items");
    return 0;
}
