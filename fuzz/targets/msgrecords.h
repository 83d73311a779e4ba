// The record stream of the game-message fuzz targets: the server's wire data
// in records with frames of the agent clock and the target's own commands
// between them.
//   a byte below 0x80: a frame of that many ms, then a length byte and that
//     many bytes of game-protocol wire data (the client's decoder keeps its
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

template <unsigned argBytes, class Command>
void FuzzMsgRecords(const uint8_t* data, size_t size, Command command) {
    MsgChannel* channel = MsgChannelAcquire(0, nullptr, nullptr);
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
        AgentAdvance(kind);
        if (at >= size)
            break;
        size_t length = data[at++];
        if (length > size - at)
            length = size - at;
        // An exact copy: reads past the end are caught.
        uint8_t* copy = (uint8_t*)malloc(length ? length : 1);
        memcpy(copy, data + at, length);
        if (decoding)
            decoding = MsgDecode(&decoder, copy, (uint32_t)length, nullptr) != 0;
        free(copy);
        at += length;
    }
    free(recv);
    MsgChannelRelease(channel);
}
