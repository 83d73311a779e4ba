// The record stream of the game-message fuzz targets: the server's wire data
// in records with frames of the agent clock and the target's own commands
// between them.
//   a byte below 0x80: a frame of that many ms, then a length byte and that
//     many bytes of game-protocol wire data (or another protocol's,
//     FuzzMsgRecordsOn; the client's decoder keeps its
//     state across records, as a connection does);
//   a byte 0x80 + op: a command, op (0 to 7) and the next `argBytes` bytes
//     (zeros past the end) handed to `command`.
#pragma once

#include "engine/agent/agent.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// The stream on the client's channel of `protocol`: `frame(ms)` for each
// frame byte, `param` for the module sinks.
template <unsigned argBytes, class Command, class Frame>
void FuzzMsgRecordsOn(uint32_t protocol, void* param, const uint8_t* data, size_t size, Command command,
                      Frame frame) {
    MsgChannel* channel = MsgChannelAcquire(protocol, nullptr, nullptr);
    uint32_t structBytes = MsgChannelGetMaxRecvBytes(channel);
    uint8_t* recv = (uint8_t*)malloc(structBytes);
    MsgDecoder decoder;
    MsgDecoderInit(&decoder, channel, recv, structBytes);
    bool decoding = true;
    size_t at = 0;
    while (at < size) {
        uint8_t kind = data[at++];
        if (kind & 0x80) {
            uint8_t bytes[argBytes] = {};
            for (unsigned i = 0; i < argBytes && at < size; ++i)
                bytes[i] = data[at++];
            command(kind & 7u, bytes);
            continue;
        }
        frame(kind);
        if (at >= size)
            break;
        size_t length = data[at++];
        if (length > size - at)
            length = size - at;
        // An exact copy: reads past the end are caught.
        uint8_t* copy = (uint8_t*)malloc(length ? length : 1);
        memcpy(copy, data + at, length);
        if (decoding)
            decoding = MsgDecode(&decoder, copy, (uint32_t)length, param) != 0;
        free(copy);
        at += length;
    }
    free(recv);
    MsgChannelRelease(channel);
}

// The game protocol's stream, its frames run on the agent clock.
template <unsigned argBytes, class Command>
void FuzzMsgRecords(const uint8_t* data, size_t size, Command command) {
    FuzzMsgRecordsOn<argBytes>(0, nullptr, data, size, command, [](uint8_t ms) { AgentAdvance(ms); });
}
