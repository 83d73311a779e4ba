// Decoding a game-protocol wire as the socket thread hands it over.
#pragma once

#include "benchtime.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "tests/common/msgwire.h"

#include <stdint.h>

#include <algorithm>
#include <vector>

// Seconds to decode the whole wire on a client channel of the game
// protocol, from reads of at most 2920 bytes; each message goes to the
// module sinks set at the time.
inline double BenchDecodeSeconds(const std::vector<uint8_t>& wire) {
    uint32_t bytes = 0;
    MsgChannel* channel = MsgChannelAcquire(0, nullptr, &bytes);
    std::vector<uint8_t> recv(bytes);
    double seconds = BenchSecondsPerCall([&](unsigned) {
        MsgDecoder decoder;
        MsgDecoderInit(&decoder, channel, recv.data(), bytes);
        for (size_t at = 0; at < wire.size(); at += 2920)
            MsgDecode(&decoder, wire.data() + at, (uint32_t)std::min<size_t>(2920, wire.size() - at), nullptr);
    });
    MsgChannelRelease(channel);
    return seconds;
}
