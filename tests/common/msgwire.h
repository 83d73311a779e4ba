// Server messages as words, encoded by the game protocol's codec on a peer
// channel and decoded on a client channel as the socket thread hands them
// over, so each reaches its module's handler.  Tests and benchmarks share it.
#pragma once

#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"

#include <stdint.h>

#include <algorithm>
#include <vector>

// The peer channel's messages collected into one wire.
struct TestWire {
    MsgChannel*          channel;
    std::vector<uint8_t> bytes;

    explicit TestWire(const void* peer) : channel(MsgChannelAcquire(0, peer, nullptr)) {}
    ~TestWire() { MsgChannelRelease(channel); }
    TestWire(const TestWire&) = delete;
    TestWire& operator=(const TestWire&) = delete;

    void Add(const std::vector<uint32_t>& words) {
        uint8_t   buf[1024];
        MsgWriter w = {buf, 0, sizeof(buf), Collect, &bytes};
        MsgEncode(channel, (uint32_t)words.size() * 4, words.data(), &w);
        Collect(&w);
    }
    static void Collect(MsgWriter* w) {
        std::vector<uint8_t>* out = (std::vector<uint8_t>*)w->param;
        out->insert(out->end(), w->buf, w->buf + w->used);
        w->used = 0;
    }
};

// A text of `room` UTF-16 units (ASCII here) appended as the words of a message.
inline void TestWireText(std::vector<uint32_t>* words, const char* text, unsigned room) {
    std::vector<uint16_t> units(room, 0);
    for (unsigned i = 0; text[i] && i + 1 < room; ++i)
        units[i] = (uint16_t)text[i];
    for (unsigned i = 0; i < room; i += 2)
        words->push_back(units[i] | (uint32_t)(i + 1 < room ? units[i + 1] : 0) << 16);
}

// Decodes the wire on a client channel from reads of at most 2920 bytes.
inline void TestWireDeliver(const std::vector<uint8_t>& wire) {
    uint32_t    maxBytes = 0;
    MsgChannel* client = MsgChannelAcquire(0, nullptr, &maxBytes);
    std::vector<uint8_t> recv(maxBytes);
    MsgDecoder decoder;
    MsgDecoderInit(&decoder, client, recv.data(), maxBytes);
    for (size_t at = 0; at < wire.size(); at += 2920)
        MsgDecode(&decoder, wire.data() + at, (uint32_t)std::min<size_t>(2920, wire.size() - at), nullptr);
    MsgChannelRelease(client);
}
