/*
 * Runs test messages through the real encoder and decoder and keeps what comes out. Encoding goes
 * through a tiny buffer whose full callback moves the bytes into a vector; decoding fills one
 * reused struct, and the dispatch callback copies each message out before the next overwrites it.
 * Both callbacks find their object through the param pointer. MakeMessage builds structs by
 * walking a definition, and PeerReceiveBytes joins the two halves across a client and a peer
 * channel. Channels must be registered before a reader is made on them.
 */
#include "msgtest.h"

#include "net/msg/msgcatalog.h"

#include <gtest/gtest.h>
#include <string.h>

WireWriter::WireWriter() {
    // The writer holds pointers to m_buf and to this object, so a WireWriter must not be copied or
    // moved once built.
    m_writer = MsgWriter{ m_buf, 0, sizeof(m_buf), Full, this };
}

// Empties the buffer into m_bytes. Resetting used lets the encoder go on from the start of the
// buffer; without it the same bytes would be collected again.
void WireWriter::Full(MsgWriter* writer) {
    WireWriter* self = static_cast<WireWriter*>(writer->param);
    self->m_bytes.insert(self->m_bytes.end(), writer->buf, writer->buf + writer->used);
    writer->used = 0;
}

Bytes WireWriter::Take() {
    // The tail that did not fill the buffer has not been handed over yet, so it is collected here.
    // The swap then leaves the writer empty for reuse.
    Full(&m_writer);
    Bytes out;
    out.swap(m_bytes);
    return out;
}

Bytes Encode(const MsgChannel* channel, const void* msg, uint32_t bytes) {
    WireWriter w;
    MsgEncode(channel, bytes, msg, w.Writer());
    return w.Take();
}

Bytes EncodeValues(const MsgChannel* channel, const std::vector<MsgValue>& values) {
    WireWriter w;
    // The number of slots includes the id in slot 0.
    MsgEncodeValues(channel, values.data(), (uint32_t)values.size(), w.Writer());
    return w.Take();
}

WireReader::WireReader(uint32_t protocol, const void* owner) {
    uint32_t maxBytes = 0;
    m_channel = MsgChannelAcquire(protocol, owner, &maxBytes);
    // A constructor cannot use ASSERT_TRUE, which returns a value-less failure from the function,
    // so the null case is tested again below.
    EXPECT_TRUE(m_channel);
    structBytes = maxBytes;
    // Garbage in the struct shows any byte the decoder fails to clear.
    m_struct.assign(maxBytes, 0xCD);
    if (m_channel)
        MsgDecoderInit(&m_decoder, m_channel, m_struct.data(), maxBytes);
}

WireReader::~WireReader() {
    if (m_channel)
        MsgChannelRelease(m_channel);
}

// The dispatch procedure for test registrations. It works only with a decoder driven by Feed,
// which passes the reader as param.
int WireReader::Record(const void* msg, void* param) {
    WireReader* self = static_cast<WireReader*>(param);
    const uint8_t* p = static_cast<const uint8_t*>(msg);
    uint32_t id;
    memcpy(&id, msg, 4);
    const MsgRecvDef* def = MsgChannelGetRecvDef(self->m_channel, id);
    EXPECT_TRUE(def);
    self->messages.emplace_back(p, p + (def ? def->bytes : 4));
    // Compares the index just stored: with refuseAfter 1 the second message gives 2 - 1 = 1 and
    // returns 0. The default -1 matches no index.
    return (int)self->messages.size() - 1 != self->refuseAfter;
}

int WireReader::Feed(const Bytes& bytes, size_t step) {
    if (!step)
        return MsgDecode(&m_decoder, bytes.data(), (uint32_t)bytes.size(), this);
    int ok = 1;
    // Stops at the first failure, so the bytes after it are not offered. The last piece may be
    // shorter than step.
    for (size_t i = 0; i < bytes.size() && ok; i += step) {
        size_t n = bytes.size() - i < step ? bytes.size() - i : step;
        ok = MsgDecode(&m_decoder, bytes.data() + i, (uint32_t)n, this);
    }
    return ok;
}

namespace {

void Put32(Bytes* msg, size_t at, uint32_t value) {
    memcpy(msg->data() + at, &value, 4);
}

// Fills the fields [cmd, end) at `at`; returns the offset after them.
size_t FillFields(Bytes* msg, size_t at, const uint32_t* cmd, const uint32_t* end, uint32_t* seed) {
    // These outlive one pass of the loop because a VARCOUNT sets them for the block that follows
    // it.
    uint32_t elementBytes = 0, room = 0, n = 0;
    for (; cmd < end; ++cmd) {
        uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
        *seed = *seed * 1103515245 + 12345;
        // Drops the low 8 bits, which repeat with short periods in a generator of this kind, and
        // leaves 24.
        uint32_t r = *seed >> 8;
        switch (MSG_FIELD_KIND_GET(*cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_FLOAT:
            Put32(msg, at, r * 2654435761u);
            at += 4;
            break;
        case MSG_FIELD_VECTOR2:
        case MSG_FIELD_VECTOR3:
            // The kind's own value serves as the number of components.
            for (unsigned i = 0; i < MSG_FIELD_KIND_GET(*cmd); ++i, at += 4)
                Put32(msg, at, r + i * 0x01010101u);
            break;
        case MSG_FIELD_INT:
        case MSG_FIELD_INT2:
            // Masks to the field's width, 0xFFFF for 2 bytes. Width 4 is handled apart because
            // shifting a 32-bit value by 32 is undefined.
            Put32(msg, at, count == 4 ? r * 2654435761u : r & ((1u << (count * 8)) - 1));
            at += 4;
            break;
        case MSG_FIELD_BLOCK:
        case MSG_FIELD_BLOCK2:
            for (uint32_t i = 0; i < count; ++i)
                (*msg)[at + i] = (uint8_t)(r + i * 7);
            at += count;
            break;
        case MSG_FIELD_VARCOUNT:
            n = r % (count + 1);
            // The index is the shift for the element size: in an array16[5] a count of 3 gives 6
            // bytes in use and 10 of room.
            elementBytes = n << MSG_FIELD_INDEX_GET(*cmd);
            room = count << MSG_FIELD_INDEX_GET(*cmd);
            Put32(msg, at, n);
            at += 4;
            break;
        case MSG_FIELD_VARBLOCK:
        case MSG_FIELD_VARBLOCK2:
            for (uint32_t i = 0; i < elementBytes; ++i)
                (*msg)[at + i] = (uint8_t)(r + i * 13 + 1);
            at += room;
            break;
        case MSG_FIELD_STRING: {
            // At most count - 1, so the zeros already in the struct end the string.
            uint32_t len = r % count;
            for (uint32_t i = 0; i < len; ++i) {
                // Every fourth unit gets a nonzero high byte, so a codec that dropped high bytes
                // would be noticed. No unit is 0, which would end the string early.
                uint16_t unit = (uint16_t)(0x41 + (r + i) % 26 + ((i & 3) == 3 ? 0x3000 : 0));
                memcpy(msg->data() + at + 2 * i, &unit, 2);
            }
            at += count * 2;
            break;
        }
        case MSG_FIELD_GROUP: {
            n = r % (count + 1);
            Put32(msg, at, n);
            at += 4;
            // Fills every possible item, since only the walk itself tells where the next one
            // starts, then zeros those past n.
            for (uint32_t i = 0; i < count; ++i) {
                size_t next = FillFields(msg, at, cmd + 1, end, seed);
                if (i >= n)
                    memset(msg->data() + at, 0, next - at);
                at = next;
            }
            // The recursion has consumed the rest of the definition as the item's fields, so
            // nothing is left for this loop.
            return at;
        }
        }
    }
    return at;
}

}  // namespace

Bytes MakeMessage(const uint32_t* cmds, uint32_t count, uint32_t seed) {
    Bytes msg(MsgDefGetSendBytes(cmds, count), 0);
    Put32(&msg, 0, cmds[0]);
    size_t end = FillFields(&msg, 4, cmds + 1, cmds + count, &seed);
    // Catches a walk here that disagrees with the size the library computes.
    EXPECT_EQ(end, msg.size());
    return msg;
}

Bytes PeerReceiveBytes(uint32_t protocol, const void* peer, const void* msg, uint32_t bytes) {
    MsgChannel* client = MsgChannelAcquire(protocol, nullptr, nullptr);
    EXPECT_TRUE(client);
    if (!client)
        return Bytes();
    WireReader reader(protocol, peer);
    EXPECT_EQ(reader.Feed(Encode(client, msg, bytes), 1), 1);
    MsgChannelRelease(client);
    EXPECT_EQ(reader.messages.size(), 1u);
    // Anything but one message gives an empty result, which PeerReceives turns into a zeroed
    // struct.
    return reader.messages.size() == 1 ? reader.messages[0] : Bytes();
}

void RegisterLayerModulesAndPeers(const void* peer) {
    static bool done;
    // Registering the same ids twice would assert. Only the first call's peer is used; a different
    // one passed later gets no channels.
    if (done)
        return;
    done = true;
    MsgCatalogRegister(MSG_MODULE_AUTH);
    MsgCatalogRegister(MSG_MODULE_GAMECMD);
    MsgCatalogRegisterPeer(MSG_MODULE_AUTH, peer, WireReader::Record);
    MsgCatalogRegisterPeer(MSG_MODULE_GAMECMD, peer, WireReader::Record);
}
