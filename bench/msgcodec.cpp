// Message codec throughput on small messages of the shapes the game sends
// most (a few integers, a position, a short name, a short list), encoded into
// a 1460-byte send buffer and decoded from 2920-byte reads, against memcpy
// of the same wire bytes in the same pieces.
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <vector>

namespace {

// Each table below is one message: the first word is its id and the rest are its fields. main
// registers the same four tables for sending and for receiving, so one channel can decode what it
// has encoded. MakeMessages lays out the structs to match by hand, and main encodes them once into
// the wire bytes that the decode and memcpy measurements share. A changed table therefore needs
// the same change in MakeMessages and s_counts.
const uint32_t s_ints[] = { 1, MSG_UINT32, MSG_UINT16, MSG_UINT8 };
const uint32_t s_move[] = { 2, MSG_DWORD(1), MSG_VEC2(1), MSG_UINT16 };
const uint32_t s_name[] = { 3, MSG_UINT32, MSG_STRING(32), MSG_STRING(6) };
const uint32_t s_list[] = { 4, MSG_UINT8, MSG_ARRAY32(16) };
const uint32_t* const s_defs[] = { s_ints, s_move, s_name, s_list };
const uint32_t s_counts[] = { 4, 4, 4, 4 };
const uint32_t PROTOCOL = 60;

// Volatile, so the bytes that Count, Drop and the copy loop read must really be added up and the
// measured work keeps a visible result.
volatile uint32_t s_sink;

int Count(const void* msg, void*) {
    s_sink = s_sink + *static_cast<const uint8_t*>(msg);
    return 1;
}

// Takes the place of a network send: setting used to 0 makes room in the buffer for the encoder
// again.
void Drop(MsgWriter* writer) {
    s_sink = s_sink + writer->buf[0];
    writer->used = 0;
}

struct Msg {
    uint32_t bytes;
    uint32_t words[40];
};

std::vector<Msg> MakeMessages() {
    std::vector<Msg> msgs;
    for (uint32_t i = 0; i < 4096; ++i) {
        Msg m = {};
        uint32_t kind = i % 4;
        m.words[0] = kind + 1;
        switch (kind) {
        // Even the 16-bit and 8-bit fields take a whole 32-bit word in the struct, so the id and
        // three integers make 16 bytes.
        case 0: m.bytes = 16; m.words[1] = i * 7919; m.words[2] = i & 0xFFFF; m.words[3] = i & 0xFF; break;
        case 1: m.bytes = 20; m.words[1] = i; m.words[2] = 0x3F800000; m.words[3] = 0x40000000; m.words[4] = i & 0xFFFF; break;
        case 2: {
            // Id, integer, then room for 32 and 6 UTF-16 units: 84 bytes. The second string starts
            // at byte 4 + 4 + 64 = 72, which is words[18]; the upper half of that word is zero and
            // ends the string.
            m.bytes = 4 + 4 + 64 + 12;
            m.words[1] = i;
            const char16_t name[] = u"Brannoc Velt";
            memcpy(&m.words[2], name, sizeof(name));
            m.words[18] = 'x';
            break;
        }
        default:
            // The array keeps its full 16-element room in the struct, although the count in
            // words[2] says that 4 are in use.
            m.bytes = 4 + 4 + 4 + 64;
            m.words[1] = 3;
            m.words[2] = 4;
            for (int k = 0; k < 4; ++k)
                m.words[3 + k] = i + k;
            break;
        }
        msgs.push_back(m);
    }
    return msgs;
}

using Clock = std::chrono::steady_clock;

template <class F> double SecondsFor(F body, unsigned* passes) {
    Clock::time_point start = Clock::now();
    double seconds;
    *passes = 0;
    do {
        body();
        ++*passes;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5);
    return seconds;
}

void Report(const char* what, double seconds, unsigned passes, size_t bytes, size_t msgs) {
    printf("%-28s %8.1f MB/s %10.2f M messages/s\n", what, bytes * (double)passes / seconds / (1024.0 * 1024.0),
           msgs * (double)passes / seconds / 1e6);
}

}  // namespace

int main() {
    MsgSendDef send[4];
    MsgRecvDef recv[4];
    for (int i = 0; i < 4; ++i) {
        send[i] = MsgSendDef{ s_defs[i], s_counts[i] };
        recv[i] = MsgRecvDef{ s_defs[i], s_counts[i], Count, 0 };
    }
    MsgChannelRegister(PROTOCOL, nullptr, send, 4, recv, 4);
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(PROTOCOL, nullptr, &maxBytes);

    std::vector<Msg> msgs = MakeMessages();
    uint8_t buffer[1460];
    MsgWriter writer = { buffer, 0, sizeof(buffer), Drop, nullptr };

    // The wire bytes once, for the decoder and the copy.
    std::vector<uint8_t> wire;
    MsgWriter collect = { buffer, 0, sizeof(buffer), [](MsgWriter* w) {
                              auto* out = static_cast<std::vector<uint8_t>*>(w->param);
                              out->insert(out->end(), w->buf, w->buf + w->used);
                              w->used = 0;
                          }, &wire };
    for (const Msg& m : msgs)
        MsgEncode(channel, m.bytes, m.words, &collect);
    // The callback is called by hand for the bytes still in the buffer after the last message;
    // without this the end of the stream would be missing.
    collect.full(&collect);

    unsigned passes;
    double seconds = SecondsFor([&] {
        for (const Msg& m : msgs)
            MsgEncode(channel, m.bytes, m.words, &writer);
    }, &passes);
    Report("encode (wire bytes)", seconds, passes, wire.size(), msgs.size());

    std::vector<uint8_t> recvStruct(maxBytes);
    MsgDecoder decoder;
    MsgDecoderInit(&decoder, channel, recvStruct.data(), maxBytes);
    seconds = SecondsFor([&] {
        // The pieces ignore message boundaries, so the one decoder must carry a split message from
        // call to call. Each pass stops at the end of the last message, which lets the next pass
        // start again at offset 0 without a new MsgDecoderInit.
        for (size_t at = 0; at < wire.size(); at += 2920) {
            size_t n = wire.size() - at < 2920 ? wire.size() - at : 2920;
            if (!MsgDecode(&decoder, wire.data() + at, (uint32_t)n, nullptr))
                printf("decode failed\n");
        }
    }, &passes);
    Report("decode (wire bytes)", seconds, passes, wire.size(), msgs.size());

    std::vector<uint8_t> copy(wire.size());
    seconds = SecondsFor([&] {
        for (size_t at = 0; at < wire.size(); at += 1460) {
            size_t n = wire.size() - at < 1460 ? wire.size() - at : 1460;
            memcpy(copy.data() + at, wire.data() + at, n);
        }
        s_sink = s_sink + copy[passes % copy.size()];
    }, &passes);
    Report("memcpy of the same bytes", seconds, passes, wire.size(), msgs.size());
    printf("%u messages, %u wire bytes per pass (%.1f bytes per message)\n", (unsigned)msgs.size(),
           (unsigned)wire.size(), wire.size() / (double)msgs.size());

    MsgChannelRelease(channel);
    return 0;
}
