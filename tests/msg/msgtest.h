// Shared by the message tests: a writer that collects the wire bytes, a
// decoder over an acquired channel that keeps every dispatched struct, and a
// struct filler that makes a valid message of any definition.
#pragma once

#include "net/msg/msgcodec.h"

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// Encodes through a small buffer so every message crosses "buffer full" calls.
class WireWriter {
public:
    WireWriter();
    MsgWriter* Writer() { return &m_writer; }
    // The bytes written so far, the partly filled buffer included.
    Bytes Take();

private:
    static void Full(MsgWriter* writer);
    uint8_t   m_buf[7];
    MsgWriter m_writer;
    Bytes     m_bytes;
};

Bytes Encode(const MsgChannel* channel, const void* msg, uint32_t bytes);
Bytes EncodeValues(const MsgChannel* channel, const std::vector<MsgValue>& values);

// A decoder on (protocol, owner) that records each message it is handed.
class WireReader {
public:
    WireReader(uint32_t protocol, const void* owner);
    ~WireReader();
    // Feeds the bytes whole (step 0) or `step` bytes per call; the last result.
    int Feed(const Bytes& bytes, size_t step = 0);

    std::vector<Bytes> messages;   // each struct as dispatched, as long as its definition's
    uint32_t           structBytes = 0;  // the channel's largest
    int                refuseAfter = -1;  // refuse the message with this index

    static int Record(const void* msg, void* param);

private:
    MsgChannel*          m_channel;
    std::vector<uint8_t> m_struct;
    MsgDecoder           m_decoder;
};

// Fills a struct of the definition's send size with a valid message whose
// values depend on `seed`: counts below their limits, strings terminated.
Bytes MakeMessage(const uint32_t* cmds, uint32_t count, uint32_t seed);

// Test protocols: each test registers its own numbers (the client's 0 and 3
// are registered by the catalogue).
inline uint32_t TestProtocol(unsigned n) { return 40 + n; }

// The struct a peer channel (owner `peer`) decodes from what the client's
// channel of `protocol` encodes; zeros, with a test failure, unless exactly
// one message arrives.
Bytes PeerReceiveBytes(uint32_t protocol, const void* peer, const void* msg, uint32_t bytes);
template <class T> T PeerReceives(uint32_t protocol, const void* peer, const T& msg, uint32_t bytes = sizeof(T)) {
    Bytes got = PeerReceiveBytes(protocol, peer, &msg, bytes);
    T out = {};
    memcpy(&out, got.data(), got.size() < sizeof(T) ? got.size() : sizeof(T));
    return out;
}
// Registers the connection layer's two modules and, under `peer`, the other
// side of each (once per program; later calls do nothing).
void RegisterLayerModulesAndPeers(const void* peer);
