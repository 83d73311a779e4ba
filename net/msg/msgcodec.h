// Message codec: message structs to packed little-endian bytes and back.
//
// On the wire a message is its u16 id, then its fields in definition order,
// packed, with no length, alignment or terminator (msgdef.h has the kinds).
// Both sides must hold the same definitions: there is no framing.
//
// Encoding is the caller's contract: a struct that does not match its
// definition, a count above its field's limit or an id without a send
// definition is an assertion.  Decoding is of outside data: an unknown id, a
// count above its limit, a string without room for its terminator or a group
// above its limit fails with a log line, and the decoder stays failed.  The
// decoder resumes exactly where a read ended, inside any field, and clears
// the receive struct before each message, so no byte of an earlier message
// reaches a handler.  Nothing is allocated per message.
#pragma once

#include "net/msg/msgchannel.h"

#include <stddef.h>
#include <stdint.h>

// The send side's buffer: the encoder appends; when the buffer fills, `full`
// is called and must empty it (used = 0).
struct MsgWriter {
    uint8_t* buf;
    uint32_t used;
    uint32_t capacity;
    void   (*full)(MsgWriter* writer);
    void*    param;
};

// Encodes the message struct `msg` of `bytes` bytes (word 0 the id).
void MsgEncode(const MsgChannel* channel, uint32_t bytes, const void* msg, MsgWriter* out);

// The same message as slots: slot 0 the id, then one slot per field (two for
// a vec2, three for a vec3) holding the value, or a pointer to a block's
// bytes or to a zero-terminated UTF-16 string; a counted array's count slot
// is followed by the slot pointing to its elements; a group's item count is
// followed by the items' slots, item after item.  Slots are pointer-sized.
typedef uintptr_t MsgValue;
void MsgEncodeValues(const MsgChannel* channel, const MsgValue* values, uint32_t count, MsgWriter* out);

// Whole-byte reader over one read's bytes; keeps gathered bits across reads.
struct MsgBitReader {
    const uint8_t* cur;
    const uint8_t* end;
    uint64_t       bits;
    uint32_t       bitCount;
};
// Reads `bits` bits into outBytes bytes masked by `mask`: 1, or 0 when the
// read ran out first (what was gathered stays for the next read).
int MsgBitReaderRead(MsgBitReader* reader, unsigned bits, uint32_t mask, void* out, unsigned outBytes);

struct MsgDecoder {
    const MsgChannel*  channel;
    const MsgRecvDef*  recvDef;          // null between messages
    const uint32_t*    recvCmd;
    const uint32_t*    recvStructCmd;    // first field of the group's items
    uint32_t           recvStructCount;  // items still to decode after this one
    uint32_t           recvFieldOffset;
    uint32_t           recvFieldBytes;
    uint32_t           recvFieldMaxBytes;
    uint32_t           recvOk;
    uint8_t*           recvOut;
    uint8_t*           recvStruct;
    uint32_t           recvStructBytes;
    MsgBitReader       reader;
};

// recvStruct must hold the channel's largest receive struct.
void MsgDecoderInit(MsgDecoder* decoder, const MsgChannel* channel, void* recvStruct, uint32_t recvStructBytes);

// Decodes one read's bytes, calling each complete message's dispatch
// procedure with `param`: 1 when every byte was used (a message may be
// partly decoded), 0 to end the connection (now and on every later call).
int MsgDecode(MsgDecoder* decoder, const void* data, uint32_t bytes, void* param);
