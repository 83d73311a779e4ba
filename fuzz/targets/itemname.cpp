// Item names and descriptions from arbitrary modifier words.  The input is a
// 16-byte header (type, caller flags, count parameter, quantity and value
// bytes, price and item flags as little-endian words; see below) followed by
// the modifier words, 4 bytes each, little endian.  The base name is a
// valid coded string unless the header's top caller bit asks for a literal
// one, which the builder must refuse.  Every lookup of a table is
// bound-checked (a failed constant check is an assertion); every result is a
// valid coded string.
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "vx/item/itemname.h"

#include <stdint.h>
#include <string.h>

namespace {

uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

void CheckValid(const wchar_t* coded) {
    if (coded)
        ASSERT_TEXT(TextValidateCoded(coded), "the builder's results are valid");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16 || size > 16 + 4 * 128)
        return 0;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);

    uint32_t type = data[0] % 48;  // past the type table too
    uint32_t callerFlags = data[1] | (data[2] & 0x07) << 8;
    bool literalBase = data[2] & 0x80;
    uint32_t countParameter = data[3];
    uint32_t quantity = data[4] | data[5] << 8;
    uint32_t value = data[6] | data[7] << 8;
    uint32_t price = Read32(data + 8);
    uint32_t itemFlags = Read32(data + 12);
    uint32_t count = (uint32_t)(size - 16) / 4;
    uint32_t words[128];
    for (uint32_t i = 0; i < count; ++i)
        words[i] = Read32(data + 16 + 4 * i);

    static const wchar_t s_literal[] = L"Hatchet";
    const wchar_t* base = literalBase ? s_literal : TextEncode(9000 + data[0]);
    CItemName* builder = new CItemName;
    const wchar_t *name, *singular, *description;
    builder->Build(base, quantity, type, countParameter, callerFlags, itemFlags, value, price, count, words, &name,
                   &singular, &description);
    CheckValid(name);
    CheckValid(singular);
    CheckValid(description);
    delete builder;
    TextBufferRecycle();

    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
