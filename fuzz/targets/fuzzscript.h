// The client context of one input and the scripts of the targets that take the login connection's application events
// with the player's actions between them.  A byte with bit 7 set is a command
// (its low 3 bits) with two argument bytes; any other byte is an event of that
// kind with a little-endian u16 length and that many bytes, cut at the end of
// the input.
#pragma once

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frameint.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

struct FuzzScriptRecord {
    bool           command;
    uint8_t        kind;  // the command's number, or the event's kind byte
    uint8_t        a, b;
    const uint8_t* body;  // the event's bytes
    uint32_t       bytes;
};

class FuzzScript {
public:
    FuzzScript(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Next(FuzzScriptRecord* r) {
        if (m_at >= m_size)
            return false;
        const uint8_t kind = m_data[m_at++];
        *r = {};
        if (kind & 0x80) {
            r->command = true;
            r->kind = kind & 7u;
            r->a = Byte();
            r->b = Byte();
            return true;
        }
        r->kind = kind;
        uint32_t length = Byte();
        length |= (uint32_t)Byte() << 8;
        if (length > m_size - m_at)
            length = (uint32_t)(m_size - m_at);
        r->body = m_data + m_at;
        r->bytes = length;
        m_at += length;
        return true;
    }

private:
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }

    const uint8_t* m_data;
    size_t         m_size;
    size_t         m_at = 0;
};

// EVENT_APP_MESSAGE {code, key} with the bytes, in a heap block of exactly
// its size, handed to each handler given.
inline void FuzzAppEvent(uint32_t code, uint32_t key, const uint8_t* body, uint32_t bytes, EventHandler first,
                         EventHandler second = nullptr) {
    uint8_t*        data = (uint8_t*)malloc(sizeof(EventAppMessage) + bytes);
    EventAppMessage head = {code, key, bytes};
    memcpy(data, &head, sizeof(head));
    if (bytes)
        memcpy(data + sizeof(head), body, bytes);
    uint32_t   stop = 0;
    EVENT_INFO info = {0, EVENT_APP_MESSAGE, (uint32_t)(sizeof(head) + bytes), &stop, nullptr};
    first(&info, data);
    if (second)
        second(&info, data);
    free(data);
}

// For one input: a property context of its own, its clock at 0x7FFF0000 (the
// target puts TimeUseContextClock in force once), and the frame system's root
// with one frame of proc subscribed to a UI message.
class FuzzClientContext {
public:
    FuzzClientContext(FrameProc proc, uint32_t msgId) : m_context(PropContextCreate(PROP_FLAG_INTERACTIVE)) {
        PropContextSet(m_context);
        TimeSetContext(TIME_EPOCH_2001, 0x7FFF0000u);
        FrameRootCreate();
        m_frame = FrameCreate(0, 0, 0, proc, 0, nullptr);
        FrameMsgSubscribe(m_frame, msgId);
    }
    ~FuzzClientContext() {
        FrameDestroy(m_frame);
        FrameRootDestroy();
        FrameReleaseIds();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    FuzzClientContext(const FuzzClientContext&) = delete;
    FuzzClientContext& operator=(const FuzzClientContext&) = delete;

private:
    PropContext* m_context;
    FrameId      m_frame = 0;
};
