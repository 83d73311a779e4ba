/*
 * Turns messages into packed bytes and back by walking a definition's command words, so no message
 * needs code of its own. The two encoders, one reading a struct and one reading pointer-sized
 * slots, share the small put helpers and append to a MsgWriter, whose callback may drain it in the
 * middle of a message. The decoder is a state machine: where it stands is kept in MsgDecoder, not
 * on the stack, so running out of bytes is an ordinary return and the next call carries on in the
 * same field. A failure clears recvOk, which makes every later decode call return 0.
 */
#include "net/msg/msgcodec.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <string.h>

// Fields are copied byte for byte, and short integers send only the first bytes of their struct
// word. Those are the low-order bytes only on a little-endian machine.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wire is little-endian, like the struct");

typedef uint32_t dword;
typedef uint16_t wchar;

namespace {

// A struct that does not match its definition: the sender's fault.
[[noreturn]] void MsgDefErr(uint32_t messageId, int line) {
    // The longest text, 11 characters of prefix and 10 digits, takes 22 bytes with its terminator.
    // The caller passes its own line, so the assertion points at the check that failed.
    char text[32];
    StrPrintf(text, sizeof(text), "MsgDefErr: %u", messageId);
    ErrAssertFail(text, __FILE__, line);
}

inline uint32_t MsgLoad32(const void* src) {
    uint32_t value;
    // Blocks of odd length can leave the next word unaligned, so words are copied out and not read
    // through a cast pointer.
    memcpy(&value, src, sizeof(value));
    return value;
}

// Appends bytes, splitting them wherever the buffer fills. With capacity 16 and 14 used, a 4-byte
// put copies 2, calls full, then copies the other 2. The buffer must have room on entry, or take
// would be 0 and the loop would not advance; calling full as soon as the last byte is filled keeps
// that true between puts.
void MsgPut(MsgWriter* out, const void* data, uint32_t bytes) {
    const uint8_t* src = static_cast<const uint8_t*>(data);
    while (bytes) {
        uint32_t room = out->capacity - out->used;
        uint32_t take = bytes < room ? bytes : room;
        memcpy(out->buf + out->used, src, take);
        out->used += take;
        src += take;
        bytes -= take;
        if (out->used == out->capacity) {
            out->full(out);
            ASSERT(!out->used);
        }
    }
}

inline void MsgPut16(MsgWriter* out, uint32_t value) {
    // Only the low 16 bits go out, low byte first: 0x1234 is sent as 34 12.
    uint16_t v = (uint16_t)value;
    MsgPut(out, &v, sizeof(v));
}

// Units before the terminator, looking at most `limit` units (limit when none).
uint32_t MsgStrLen(const void* str, uint32_t limit) {
    const uint8_t* p = static_cast<const uint8_t*>(str);
    for (uint32_t i = 0; i < limit; ++i) {
        wchar unit;
        // The string may start at an odd address inside a packed struct, hence the copy of each
        // unit.
        memcpy(&unit, p + i * sizeof(wchar), sizeof(unit));
        if (!unit)
            return i;
    }
    // A result equal to the limit means that no terminator was found. The encoders rely on this
    // when they assert that the length is below the field's count.
    return limit;
}

// The struct room of the fields [cmd, cmdEnd) of a registered definition.
uint32_t MsgFieldsRoom(const uint32_t* cmd, const uint32_t* cmdEnd) {
    // varRoom carries the room from a count field to the array that follows it, so the count must
    // come first in the definition.
    uint32_t bytes = 0, varRoom = 0;
    for (; cmd < cmdEnd; ++cmd) {
        uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
        switch (MSG_FIELD_KIND_GET(*cmd)) {
        case MSG_FIELD_VECTOR2:   bytes += 8; break;
        case MSG_FIELD_VECTOR3:   bytes += 12; break;
        case MSG_FIELD_BLOCK:
        case MSG_FIELD_BLOCK2:    bytes += count; break;
        // The count itself takes a word, and the array then takes its full room whatever the count
        // says. A limit of 8 with shift 2 reserves 4 + 32 bytes.
        case MSG_FIELD_VARCOUNT:  bytes += 4; varRoom = count << MSG_FIELD_INDEX_GET(*cmd); break;
        case MSG_FIELD_VARBLOCK:
        case MSG_FIELD_VARBLOCK2: bytes += varRoom; break;
        case MSG_FIELD_STRING:    bytes += count * sizeof(wchar); break;
        // Integers land here too: they fill a whole word in the struct even when fewer bytes go on
        // the wire.
        default:                  bytes += 4; break;
        }
    }
    return bytes;
}

// Encodes fields [cmd, cmdEnd) from the struct bytes [*pos, end).
void MsgEncodeFields(const uint32_t* cmd, const uint32_t* cmdEnd, const uint8_t** pos, const uint8_t* end,
                     uint32_t messageId, MsgWriter* out) {
    const uint8_t* src = *pos;
    uint32_t varBytes = 0, varRoom = 0;
    for (; cmd < cmdEnd; ++cmd) {
        // Each field needs at least one byte left, and the cases below then check for their full
        // size, so a struct shorter than its definition stops before it is read past its end.
        if (src >= end)
            MsgDefErr(messageId, __LINE__);
        size_t left = (size_t)(end - src);
        uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
        uint32_t room;
        switch (MSG_FIELD_KIND_GET(*cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_FLOAT:
            room = 4;
            break;
        case MSG_FIELD_VECTOR2:
            room = 8;
            break;
        case MSG_FIELD_VECTOR3:
            room = 12;
            break;
        case MSG_FIELD_INT:
        case MSG_FIELD_INT2:
            if (left < 4)
                MsgDefErr(messageId, __LINE__);
            // Sends the low count bytes but steps over the whole word: with count 1, the value
            // 0x12 is one byte on the wire and four in the struct.
            MsgPut(out, src, count);
            src += 4;
            continue;
        case MSG_FIELD_BLOCK:
        case MSG_FIELD_BLOCK2:
            room = count;
            break;
        case MSG_FIELD_VARCOUNT: {
            if (left < 4)
                MsgDefErr(messageId, __LINE__);
            uint32_t n = MsgLoad32(src);
            uint32_t maxVarBytes = count << MSG_FIELD_INDEX_GET(*cmd);
            // The bound is checked before n is shifted, so varBytes cannot exceed the room that
            // the array case steps over.
            ASSERT_TEXT(n <= count, "varBytes <= maxVarBytes");
            varBytes = n << MSG_FIELD_INDEX_GET(*cmd);
            varRoom = maxVarBytes;
            MsgPut16(out, n);
            src += 4;
            continue;
        }
        case MSG_FIELD_VARBLOCK:
        case MSG_FIELD_VARBLOCK2:
            if (left < varRoom)
                MsgDefErr(messageId, __LINE__);
            // Only the used elements are sent, while src moves over the whole room. With limit 8,
            // shift 2 and n = 3, 12 bytes go out and src advances by 32.
            MsgPut(out, src, varBytes);
            src += varRoom;
            continue;
        case MSG_FIELD_STRING: {
            if (left < count * sizeof(wchar))
                MsgDefErr(messageId, __LINE__);
            uint32_t strLen = MsgStrLen(src, count);
            // The length must leave a unit for the terminator, since the decoder refuses a string
            // that fills its room. The terminator itself is not sent.
            ASSERT(strLen < MSG_FIELD_COUNT_GET(*cmd));
            MsgPut16(out, strLen);
            MsgPut(out, src, strLen * sizeof(wchar));
            src += count * sizeof(wchar);
            continue;
        }
        case MSG_FIELD_GROUP: {
            if (left < 4)
                MsgDefErr(messageId, __LINE__);
            uint32_t structCount = MsgLoad32(src);
            ASSERT(structCount <= MSG_FIELD_COUNT_GET(*cmd));
            uint8_t n = (uint8_t)structCount;
            MsgPut(out, &n, 1);
            src += 4;
            // The struct holds room for every item the group can hold,
            // whatever the count; the items are the rest of the definition.
            uint32_t itemBytes = MsgFieldsRoom(cmd + 1, cmdEnd);
            // The product is taken in 64 bits so that a large item size times the limit cannot
            // wrap and pass the check.
            if ((uint64_t)itemBytes * count > (uint64_t)(end - src))
                MsgDefErr(messageId, __LINE__);
            const uint8_t* items = src;
            for (uint32_t i = 0; i < structCount; ++i) {
                // Each item gets its own end, so a field that overruns fails here instead of
                // reading into the next item.
                const uint8_t* itemEnd = items + (size_t)itemBytes * (i + 1);
                MsgEncodeFields(cmd + 1, cmdEnd, &src, itemEnd, messageId, out);
            }
            *pos = items + (size_t)itemBytes * count;
            // The recursion has consumed the rest of the definition, so a group ends the walk. The
            // position moves past unused items as well, which lets MsgEncode compare it with the
            // end of the struct.
            return;
        }
        default:
            ErrAssertFail("No valid case for switch variable 'MsgField'", __FILE__, __LINE__);
        }
        if (left < room)
            MsgDefErr(messageId, __LINE__);
        MsgPut(out, src, room);
        src += room;
    }
    *pos = src;
}

// Encodes fields [cmd, cmdEnd) from the slots [*pos, end).
void MsgEncodeValueFields(const uint32_t* cmd, const uint32_t* cmdEnd, const MsgValue** pos, const MsgValue* end,
                          uint32_t messageId, MsgWriter* out) {
    const MsgValue* msg = *pos;
    uint32_t varBytes = 0;
    for (; cmd < cmdEnd; ++cmd) {
        unsigned kind = MSG_FIELD_KIND_GET(*cmd);
        // Vectors take one slot per component, the other kinds one slot. The check below makes
        // sure they are present before any is read.
        size_t need = kind == MSG_FIELD_VECTOR2 ? 2 : kind == MSG_FIELD_VECTOR3 ? 3 : 1;
        if ((size_t)(end - msg) < need)
            MsgDefErr(messageId, __LINE__);
        uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
        switch (kind) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_FLOAT:
        case MSG_FIELD_VECTOR2:
        case MSG_FIELD_VECTOR3:
            for (size_t i = 0; i < need; ++i) {
                // The low 32 bits of the slot are sent as they are, so a float has to be stored as
                // its bit pattern and not converted to an integer.
                uint32_t word = (uint32_t)msg[i];
                MsgPut(out, &word, 4);
            }
            break;
        case MSG_FIELD_INT:
        case MSG_FIELD_INT2: {
            uint32_t word = (uint32_t)*msg;
            MsgPut(out, &word, count);
            break;
        }
        case MSG_FIELD_BLOCK:
        case MSG_FIELD_BLOCK2:
            ASSERT_TEXT(*msg, "block");
            MsgPut(out, (const void*)*msg, count);
            break;
        case MSG_FIELD_VARCOUNT:
            // Compared at full slot width, before the cast to 32 bits could hide high bits.
            ASSERT(*msg <= MSG_FIELD_COUNT_GET(*cmd));
            varBytes = (uint32_t)*msg << MSG_FIELD_INDEX_GET(*cmd);
            MsgPut16(out, (uint32_t)*msg);
            break;
        case MSG_FIELD_VARBLOCK:
        case MSG_FIELD_VARBLOCK2:
            // An empty array may come with a null pointer; its slot must still be there and is
            // stepped over.
            ASSERT_TEXT(*msg || !varBytes, "block");
            if (varBytes)
                MsgPut(out, (const void*)*msg, varBytes);
            break;
        case MSG_FIELD_STRING: {
            const void* str = (const void*)*msg;
            ASSERT_TEXT(str, "string");
            uint32_t strLen = MsgStrLen(str, count);
            ASSERT(strLen < MSG_FIELD_COUNT_GET(*cmd));
            MsgPut16(out, strLen);
            MsgPut(out, str, strLen * sizeof(wchar));
            break;
        }
        case MSG_FIELD_GROUP: {
            // Steps past the count at once, because the recursive calls continue from msg. Unlike
            // the struct form, only the items that exist have slots: a count of 2 is followed by
            // two items, whatever the limit.
            MsgValue structCount = *msg++;
            ASSERT(structCount <= MSG_FIELD_COUNT_GET(*cmd));
            uint8_t n = (uint8_t)structCount;
            MsgPut(out, &n, 1);
            for (MsgValue i = 0; i < structCount; ++i)
                MsgEncodeValueFields(cmd + 1, cmdEnd, &msg, end, messageId, out);
            *pos = msg;
            return;
        }
        default:
            ErrAssertFail("No valid case for switch variable 'MsgField'", __FILE__, __LINE__);
        }
        msg += need;
    }
    *pos = msg;
}

}  // namespace

void MsgEncode(const MsgChannel* channel, uint32_t bytes, const void* msg, MsgWriter* out) {
    ASSERT_TEXT(msg, "data");
    ASSERT(bytes >= sizeof(dword));
    uint32_t messageId = MsgLoad32(msg);
    const MsgSendDef* def = MsgChannelGetSendDef(channel, messageId);
    MsgPut16(out, messageId);
    const uint8_t* src = static_cast<const uint8_t*>(msg) + sizeof(dword);
    const uint8_t* end = static_cast<const uint8_t*>(msg) + bytes;
    // The first command is skipped because the id has already been written as 16 bits, although it
    // fills a 32-bit word in the struct.
    MsgEncodeFields(def->cmds + 1, def->cmds + def->count, &src, end, messageId, out);
    // The struct must be used up exactly; bytes left over mean that its size and its definition
    // disagree.
    if (src != end)
        MsgDefErr(messageId, __LINE__);
}

void MsgEncodeValues(const MsgChannel* channel, const MsgValue* values, uint32_t count, MsgWriter* out) {
    ASSERT_TEXT(values, "msg");
    ASSERT(count);
    uint32_t messageId = (uint32_t)values[0];
    // On a 64-bit build a slot can hold more than an id can, and the truncated value might match
    // another message.
    if (values[0] > 0xFFFFFFFFu)
        MsgDefErr(messageId, __LINE__);
    const MsgSendDef* def = MsgChannelGetSendDef(channel, messageId);
    MsgPut16(out, messageId);
    const MsgValue* msg = values + 1;
    MsgEncodeValueFields(def->cmds + 1, def->cmds + def->count, &msg, values + count, messageId, out);
    // Surplus slots are refused like surplus struct bytes, which catches a caller whose argument
    // list is longer than the definition.
    if (msg != values + count)
        MsgDefErr(messageId, __LINE__);
}

int MsgBitReaderRead(MsgBitReader* reader, unsigned bits, uint32_t mask, void* out, unsigned outBytes) {
    ASSERT(bits <= 32 && outBytes <= 4);
    // Bytes enter above those already gathered, so the first byte is the lowest. If a 16-bit read
    // finds only 34, it returns 0 with 8 bits kept; when 12 arrives, the same call yields 0x1234.
    while (reader->bitCount < bits) {
        if (reader->cur >= reader->end)
            return 0;
        reader->bits |= (uint64_t)*reader->cur++ << reader->bitCount;
        reader->bitCount += 8;
    }
    uint64_t buffer = reader->bits;
    uint8_t* dst = static_cast<uint8_t*>(out);
    // outBytes may exceed the bytes read: an 8-bit read into 4 bytes with mask 0xFF writes zeros
    // to the upper three.
    for (unsigned i = 0; i < outBytes; ++i) {
        dst[i] = (uint8_t)(buffer & mask & 0xFF);
        buffer >>= 8;
        mask >>= 8;
    }
    reader->bits >>= bits;
    reader->bitCount -= bits;
    return 1;
}

namespace {

// Copies up to `bytes` whole bytes of the read; the bit buffer is empty
// between fields since every field is whole bytes.
uint32_t MsgReadBytes(MsgBitReader* reader, uint8_t* dst, uint32_t bytes) {
    uint32_t done = 0;
    // Buffered bytes are older than those at cur, so they must be copied first to keep the stream
    // in order.
    while (done < bytes && reader->bitCount >= 8) {
        dst[done++] = (uint8_t)reader->bits;
        reader->bits >>= 8;
        reader->bitCount -= 8;
    }
    size_t avail = (size_t)(reader->end - reader->cur);
    uint32_t take = bytes - done;
    if (take > avail)
        take = (uint32_t)avail;
    memcpy(dst + done, reader->cur, take);
    reader->cur += take;
    return done + take;
}

void MsgDecoderClearField(MsgDecoder* d) {
    d->recvFieldOffset = 0;
    d->recvFieldBytes = 0;
    d->recvFieldMaxBytes = 0;
}

int MsgDecodeFail(MsgDecoder* d, const char* what, uint32_t value) {
    // Once a message has begun, its id is word 0 of the struct. Before that, value is the id that
    // was not found.
    uint32_t messageId = d->recvDef ? MsgLoad32(d->recvStruct) : value;
    LogMsg(LOG_WARNING, "Msg: protocol %u message %u: %s (%u); closing the connection",
           MsgChannelGetProtocol(d->channel), messageId, what, value);
    d->recvOk = 0;
    d->recvDef = nullptr;
    d->recvStructCount = 0;
    MsgDecoderClearField(d);
    return 0;
}

// Reads the rest of a block-like field of recvFieldBytes bytes whose room is
// recvFieldMaxBytes: 1 when complete, 0 when the read ran out.
int MsgDecodeBytes(MsgDecoder* d) {
    // The offset survives between reads, so only the missing part is asked for. A field of zero
    // bytes is complete at once, even at the end of a read.
    uint32_t want = d->recvFieldBytes - d->recvFieldOffset;
    d->recvFieldOffset += MsgReadBytes(&d->reader, d->recvOut + d->recvFieldOffset, want);
    return d->recvFieldOffset == d->recvFieldBytes;
}

}  // namespace

void MsgDecoderInit(MsgDecoder* decoder, const MsgChannel* channel, void* recvStruct, uint32_t recvStructBytes) {
    ASSERT(channel);
    ASSERT(recvStruct);
    ASSERT(recvStructBytes >= MsgChannelGetMaxRecvBytes(channel));
    // A null recvDef makes the first decode call expect a message id. The struct is borrowed and
    // has to outlive the decoder's use of it.
    memset(decoder, 0, sizeof(*decoder));
    decoder->channel = channel;
    decoder->recvOk = 1;
    decoder->recvStruct = static_cast<uint8_t*>(recvStruct);
    decoder->recvStructBytes = recvStructBytes;
}

int MsgDecode(MsgDecoder* d, const void* data, uint32_t bytes, void* param) {
    if (!d->recvOk)
        return 0;
    MsgBitReader* reader = &d->reader;
    reader->cur = static_cast<const uint8_t*>(data);
    reader->end = reader->cur + bytes;
    for (;;) {
        if (!d->recvDef) {
            uint32_t messageId = 0;
            if (!MsgBitReaderRead(reader, 16, 0xFFFF, &messageId, 2))
                return 1;
            const MsgRecvDef* def = MsgChannelGetRecvDef(d->channel, messageId);
            if (!def)
                return MsgDecodeFail(d, "unknown message id", messageId);
            // A finished message must have left no field or item state behind, or it would be
            // taken for progress inside the new one.
            ASSERT(!d->recvFieldOffset);
            ASSERT(!d->recvFieldBytes);
            ASSERT(!d->recvFieldMaxBytes);
            ASSERT(!d->recvStructCount);
            ASSERT(def->bytes && def->bytes <= d->recvStructBytes);
            memset(d->recvStruct, 0, def->bytes);
            // The id was 16 bits on the wire but is stored as a full word, the layout MsgEncode
            // expects.
            memcpy(d->recvStruct, &messageId, sizeof(messageId));
            d->recvDef = def;
            d->recvCmd = def->cmds + 1;
            d->recvStructCmd = nullptr;
            d->recvOut = d->recvStruct + sizeof(dword);
        }

        const MsgRecvDef* def = d->recvDef;
        // All fields are done. If group items remain, the walk goes back to the first item field
        // while recvOut runs on, so items lie one after another in the struct.
        if (d->recvCmd == def->cmds + def->count) {
            if (d->recvStructCount) {
                --d->recvStructCount;
                d->recvCmd = d->recvStructCmd;
                continue;
            }
            // The decoder is already between messages when the handler runs. A refusal puts the
            // definition back only so that MsgDecodeFail can take the id from the struct.
            d->recvDef = nullptr;
            if (!def->dispatch(d->recvStruct, param)) {
                d->recvDef = def;
                return MsgDecodeFail(d, "refused by its handler", 0);
            }
            continue;
        }

        uint32_t cmd = *d->recvCmd;
        uint32_t count = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_KIND_GET(cmd)) {
        case MSG_FIELD_DWORD:
            if (!MsgBitReaderRead(reader, 32, 0xFFFFFFFF, d->recvOut, 4))
                return 1;
            d->recvOut += 4;
            break;
        // The kind's own number becomes the word counter, so these three kinds must keep values
        // equal to their word counts; the encoder sends 4, 8 and 12 bytes for them.
        case MSG_FIELD_FLOAT:
        case MSG_FIELD_VECTOR2:
        case MSG_FIELD_VECTOR3:
            // recvFieldOffset counts the words still to read.
            if (!d->recvFieldOffset)
                d->recvFieldOffset = MSG_FIELD_KIND_GET(cmd);
            // If a vec3 gets 5 bytes, one word is stored, the counter stays at 2 and one byte
            // waits in the reader. The next call finds the counter set and goes on with the second
            // word.
            while (d->recvFieldOffset) {
                if (!MsgBitReaderRead(reader, 32, 0xFFFFFFFF, d->recvOut, 4))
                    return 1;
                d->recvOut += 4;
                --d->recvFieldOffset;
            }
            break;
        case MSG_FIELD_INT:
        case MSG_FIELD_INT2: {
            // Count 1 gives 0xFF and count 3 gives 0xFFFFFF; 4 is handled apart because shifting a
            // 32-bit value by 32 is undefined. Short integers are zero-extended: a byte FF becomes
            // 255, not -1.
            uint32_t mask = count >= 4 ? 0xFFFFFFFF : (1u << (count * 8)) - 1;
            if (!MsgBitReaderRead(reader, count * 8, mask, d->recvOut, 4))
                return 1;
            d->recvOut += 4;
            break;
        }
        case MSG_FIELD_BLOCK:
        case MSG_FIELD_BLOCK2:
            // Set again on each resume, which is harmless because the progress is in
            // recvFieldOffset.
            d->recvFieldBytes = d->recvFieldMaxBytes = count;
            if (!MsgDecodeBytes(d))
                return 1;
            d->recvOut += count;
            MsgDecoderClearField(d);
            break;
        case MSG_FIELD_VARCOUNT: {
            uint32_t n = 0;
            if (!MsgBitReaderRead(reader, 16, 0xFFFF, &n, 2))
                return 1;
            // Checked before the shift below, so the bytes read into the array cannot exceed its
            // room.
            if (n > count)
                return MsgDecodeFail(d, "element count over its limit", n);
            memcpy(d->recvOut, &n, sizeof(n));
            d->recvOut += 4;
            // These sizes are left set for the array field that follows, which uses and then
            // clears them. With limit 8, shift 2 and n = 3, it reads 12 bytes and steps over 32.
            d->recvFieldBytes = n << MSG_FIELD_INDEX_GET(cmd);
            d->recvFieldMaxBytes = count << MSG_FIELD_INDEX_GET(cmd);
            break;
        }
        case MSG_FIELD_VARBLOCK:
        case MSG_FIELD_VARBLOCK2:
            if (!MsgDecodeBytes(d))
                return 1;
            // The rest of the room was cleared with the struct.
            d->recvOut += d->recvFieldMaxBytes;
            MsgDecoderClearField(d);
            break;
        case MSG_FIELD_STRING:
            // A non-zero room means that the length was read by an earlier call, so a resumed
            // string does not take characters for a length. A limit of 0 never gets that far,
            // since every length fails the check.
            if (!d->recvFieldMaxBytes) {
                uint32_t strLen = 0;
                if (!MsgBitReaderRead(reader, 16, 0xFFFF, &strLen, 2))
                    return 1;
                if (strLen >= count)
                    return MsgDecodeFail(d, "string without room for its terminator", strLen);
                d->recvFieldBytes = strLen * sizeof(wchar);
                d->recvFieldMaxBytes = count << MSG_FIELD_INDEX_GET(cmd);
            }
            if (!MsgDecodeBytes(d))
                return 1;
            ASSERT(d->recvFieldOffset + sizeof(wchar) <= d->recvFieldMaxBytes);
            // The terminator and the rest of the room are zero from the clear.
            d->recvOut += d->recvFieldMaxBytes;
            MsgDecoderClearField(d);
            break;
        case MSG_FIELD_GROUP: {
            uint32_t n = 0;
            if (!MsgBitReaderRead(reader, 8, 0xFF, &n, 1))
                return 1;
            if (n > count)
                return MsgDecodeFail(d, "item count over its limit", n);
            memcpy(d->recvOut, &n, sizeof(n));
            d->recvOut += 4;
            if (!n) {
                // With no items the walk jumps to the end of the definition. recvStructCount is 0
                // there, so the next pass dispatches the message.
                d->recvCmd = def->cmds + def->count;
                continue;
            }
            d->recvStructCmd = d->recvCmd + 1;
            // The first item is decoded by simply going on, so three items store 2 here and the
            // end of the definition is met three times before dispatch.
            d->recvStructCount = n - 1;
            break;
        }
        default:
            ErrAssertFail("No valid case for switch variable 'MsgField'", __FILE__, __LINE__);
        }
        // Reached only when the field is complete. The early returns leave recvCmd in place, which
        // is what lets a field resume.
        ++d->recvCmd;
    }
}
