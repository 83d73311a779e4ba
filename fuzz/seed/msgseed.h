// Seed writers of the message streams: every message a client receives.
#pragma once

#include "base/rtl/array.h"
#include "fuzz/seed/seed.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"

#include <initializer_list>
#include <stdint.h>
#include <string.h>

// Registers a peer channel for every catalogue module; the streams that
// encode through those channels are made after it.
inline void SeedRegisterPeer(const void* peer) {
    for (unsigned m = 0; m < MSG_MODULES; ++m)
        MsgCatalogRegisterPeer(m, peer, [](const void*, void*) { return 1; });
}

// Hands each receive definition to add(protocol, msg, bytes) with its
// struct cleared.
template <class Add>
void SeedEachReceivedMessage(Add add) {
    for (unsigned m = 0; m < MSG_MODULES; ++m) {
        const MsgCatalogModule* mod = MsgCatalogGetModule(m);
        for (uint32_t i = 0; i < mod->recvCount; ++i) {
            uint32_t msg[MSG_MAX_BUFFER_SIZE / 4] = {};
            msg[0] = mod->recv[i].cmds[0];
            add(mod->protocol, msg, mod->recv[i].structBytes);
        }
    }
}

// A message in the codec's struct form: u32 words, texts in their room of
// units.
struct MsgSeedWords {
    explicit MsgSeedWords(uint32_t id) { Add({ id }); }
    MsgSeedWords& Add(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words)
            data.Add(w);
        return *this;
    }
    template <class Char> MsgSeedWords& Text(const Char* text, unsigned room) {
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
    MsgSeedWords& Zeros(unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            data.Add(0);
        return *this;
    }
    TArray<uint32_t> data;
};

// The record stream of fuzz/targets/msgrecords.h: messages encoded by the
// server's side of the game protocol, or of `protocol` (through `peer`,
// registered with SeedRegisterPeer), and the target's commands between them.
struct MsgSeedScript {
    explicit MsgSeedScript(const void* peer, uint32_t protocol = 0) {
        channel = MsgChannelAcquire(protocol, peer, nullptr);
    }
    ~MsgSeedScript() { MsgChannelRelease(channel); }
    void Msg(const MsgSeedWords& m) { Send(m.data.Ptr(), m.data.Count() * 4); }
    // A message struct of its own (bytes with its id).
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

private:
    static void Collect(MsgWriter* w) {
        TArray<uint8_t>* target = static_cast<TArray<uint8_t>*>(w->param);
        target->AddRange(w->buf, w->used);
        w->used = 0;
    }
};
