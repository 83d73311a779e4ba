// Character messages with valid framing from arbitrary bytes: the fuzz
// input picks a server message of the character module and gives its field
// values; every count and text length is brought within its definition's
// bound (the codec would refuse the message otherwise), every value is
// taken as it comes.
#pragma once

#include "net/msg/msgcatalog.h"

#include <stdint.h>
#include <vector>

struct CharFrameReader {
    const uint8_t* p;
    const uint8_t* end;
    uint8_t Byte() { return p < end ? *p++ : 0; }
    uint32_t U16() {
        uint32_t low = Byte();
        return low | (uint32_t)Byte() << 8;
    }
};

// Appends the wire form of the fields cmds[from..count) to `wire`; a group
// takes the fields after it, item after item.
inline void CharFrameFields(const uint32_t* cmds, uint32_t count, uint32_t from, CharFrameReader* in,
                            std::vector<uint8_t>* wire) {
    auto bytes = [&](uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            wire->push_back(in->Byte());
    };
    auto u16 = [&](uint32_t v) {
        wire->push_back((uint8_t)v);
        wire->push_back((uint8_t)(v >> 8));
    };
    for (uint32_t i = from; i < count; ++i) {
        uint32_t cmd = cmds[i], n = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_KIND_GET(cmd)) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_FLOAT:   bytes(4); break;
            case MSG_FIELD_VECTOR2: bytes(8); break;
            case MSG_FIELD_VECTOR3: bytes(12); break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT2:
            case MSG_FIELD_BLOCK:
            case MSG_FIELD_BLOCK2:  bytes(n); break;
            case MSG_FIELD_STRING: {
                uint32_t length = n ? in->U16() % n : 0;
                u16(length);
                bytes(2 * length);
                break;
            }
            case MSG_FIELD_VARCOUNT: {
                uint32_t elements = in->U16() % (n + 1);
                u16(elements);
                bytes(elements << MSG_FIELD_INDEX_GET(cmd));
                ++i;  // the block the count announced
                break;
            }
            case MSG_FIELD_GROUP: {
                uint32_t items = in->Byte() % (n + 1);
                wire->push_back((uint8_t)items);
                for (uint32_t item = 0; item < items; ++item)
                    CharFrameFields(cmds, count, i + 1, in, wire);
                return;
            }
            default: return;
        }
    }
}

// The wire form of the character module's server message `index` (modulo
// their count): its u16 id, then its fields.
inline void CharFrameMessage(unsigned index, CharFrameReader* in, std::vector<uint8_t>* wire) {
    const MsgCatalogModule* module = MsgCatalogGetModule(MSG_MODULE_CHAR);
    const MsgCatalogDef& def = module->recv[index % module->recvCount];
    wire->push_back((uint8_t)def.cmds[0]);
    wire->push_back((uint8_t)(def.cmds[0] >> 8));
    CharFrameFields(def.cmds, def.count, 1, in, wire);
}
