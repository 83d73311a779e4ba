// Message definitions of the game and authentication protocols.
//
// A definition is an array of 32-bit words: word 0 the message id, then one
// field command per field in wire order.  A command is
//     kind (bits 0-3) | index (bits 4-7) << 4 | count (bits 8-31) << 8
// The index is the base-2 logarithm of the element size for strings and
// counted arrays; for kinds 0 to 3 it is a tag the codec carries and never
// reads.  The message struct is the in-memory form: a u32 id, then each
// field's room in order with nothing between (see msgcodec.h for the wire).
#pragma once

#include <stdint.h>

enum MsgField : unsigned {
    MSG_FIELD_DWORD     = 0,   // 4 bytes
    MSG_FIELD_FLOAT     = 1,   // a 32-bit float
    MSG_FIELD_VECTOR2   = 2,   // two floats
    MSG_FIELD_VECTOR3   = 3,   // three floats
    MSG_FIELD_INT       = 4,   // count (1-4) low-order bytes of a u32
    MSG_FIELD_BLOCK     = 5,   // count bytes
    MSG_FIELD_VARBLOCK  = 6,   // the bytes announced by the kind 11 field before it
    MSG_FIELD_STRING    = 7,   // u16 length L < count, then L UTF-16 units; count units in the struct
    MSG_FIELD_INT2      = 8,   // as kind 4
    MSG_FIELD_BLOCK2    = 9,   // as kind 5
    MSG_FIELD_VARBLOCK2 = 10,  // as kind 6
    MSG_FIELD_VARCOUNT  = 11,  // u16 element count n <= count; announces n << index bytes
    MSG_FIELD_GROUP     = 12,  // byte item count n <= count, then n items of every later field
    MSG_FIELD_KINDS     = 13,
};

#define MSG_FIELD_KIND_GET(cmd)  ((cmd) & 0xF)
#define MSG_FIELD_INDEX_GET(cmd) (((cmd) >> 4) & 0xF)
#define MSG_FIELD_COUNT_GET(cmd) ((cmd) >> 8)
#define MSG_FIELD_MAKE(kind, index, count) ((uint32_t)(kind) | ((uint32_t)(index) << 4) | ((uint32_t)(count) << 8))

// The notation of the message tables.
#define MSG_DWORD(tag)  MSG_FIELD_MAKE(MSG_FIELD_DWORD, (tag), 0)
#define MSG_FLOAT(tag)  MSG_FIELD_MAKE(MSG_FIELD_FLOAT, (tag), 0)
#define MSG_VEC2(tag)   MSG_FIELD_MAKE(MSG_FIELD_VECTOR2, (tag), 0)
#define MSG_VEC3(tag)   MSG_FIELD_MAKE(MSG_FIELD_VECTOR3, (tag), 0)
#define MSG_UINT8       MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 1)
#define MSG_UINT16      MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 2)
#define MSG_UINT24      MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 3)
#define MSG_UINT32      MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 4)
#define MSG_BLOCK(n)    MSG_FIELD_MAKE(MSG_FIELD_BLOCK, 0, (n))
#define MSG_BLOCK2(n)   MSG_FIELD_MAKE(MSG_FIELD_BLOCK2, 0, (n))
#define MSG_STRING(n)   MSG_FIELD_MAKE(MSG_FIELD_STRING, 1, (n))
#define MSG_ARRAY8(n)   MSG_FIELD_MAKE(MSG_FIELD_VARCOUNT, 0, (n)), MSG_FIELD_VARBLOCK
#define MSG_ARRAY16(n)  MSG_FIELD_MAKE(MSG_FIELD_VARCOUNT, 1, (n)), MSG_FIELD_VARBLOCK
#define MSG_ARRAY32(n)  MSG_FIELD_MAKE(MSG_FIELD_VARCOUNT, 2, (n)), MSG_FIELD_VARBLOCK
#define MSG_GROUP(n)    MSG_FIELD_MAKE(MSG_FIELD_GROUP, 0, (n))

constexpr unsigned MSG_FIELD_MAX_STRUCT_COUNT = 128;  // items of a group
constexpr unsigned MSG_MAX_BUFFER_SIZE = 8192;        // struct bytes of a definition
constexpr unsigned MSG_MAX_FIELD_BYTES_SMALL = 512;
constexpr unsigned MSG_MAX_FIELD_BYTES_LARGE = 4096;

// A receive handler: called with the decoded struct (valid only during the
// call; copy what you keep) and the param given to the decoder.  Non-zero
// goes on, 0 ends the connection.
typedef int (*MsgDispatchProc)(const void* msg, void* param);

struct MsgSendDef {
    const uint32_t* cmds;
    uint32_t        count;
};

struct MsgRecvDef {
    const uint32_t* cmds;
    uint32_t        count;
    MsgDispatchProc dispatch;
    uint32_t        bytes;   // struct bytes with the group reserve; filled in by registration
};

// The largest field of a definition, by direction and channel.
unsigned MsgDefGetMaxFieldBytes(bool receive, uint32_t protocol, const void* owner);

// The struct size a definition needs: for a group, room for one item more
// than it can hold.  Every registration rule is an assertion.
uint32_t MsgDefGetStructBytes(const uint32_t* cmds, uint32_t count, unsigned maxFieldBytes);

// The size of the struct a sender passes: a group with room for exactly its
// count of items.  The definition must be valid.
uint32_t MsgDefGetSendBytes(const uint32_t* cmds, uint32_t count);
