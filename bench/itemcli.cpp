// The item client's ingestion of item messages against the codec's
// decode-only speed: a stream of full item descriptions (message 352: general
// data, name and modifiers) each followed by the item's placement in a bag
// (317), decoded with a sink that drops every message, then with one that
// applies each to the item records through the server operations the item
// protocol calls.  Goal: ingestion within a few times the decoding alone.
// Then the name builder alone: time and heap requests per item name for
// items without modifiers, with affixes and lines, and coloured with every
// line the caller flags allow (text buffers recycled after each name, as
// once per frame).  Goal: well under the frame budget per tooltip, and no
// heap request per name once the builder's arrays have grown.
#include "benchframe.h"
#include "benchtime.h"

#include "net/msg/msgcatalog.h"
#include "net/msg/msgcodec.h"
#include "base/rtl/mem.h"
#include "engine/text/text.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/itemname.h"

#include <stdio.h>
#include <string.h>
#include <initializer_list>
#include <string>

namespace {

const int s_peer = 0;

struct ItemFull {  // message 352 in the codec's struct form
    uint32_t id, item, fileId, type, material, colour, formulaPlusOne, formulaValue, flags, value;
    uint32_t definition, quantity;
    uint16_t name[64];
    uint32_t modifierCount;
    uint32_t modifiers[64];
};
struct ItemPlace {  // message 317
    uint32_t id, inventory, item, bag, slot;
};
static_assert(sizeof(ItemFull) == 436 && sizeof(ItemPlace) == 20, "the catalogue's struct sizes");

void Collect(MsgWriter* w) {
    TArray<uint8_t>* out = static_cast<TArray<uint8_t>*>(w->param);
    out->AddRange(w->buf, w->used);
    w->used = 0;
}

// Items 1 to count, each with `modifiers` code words, spread over two bags
// of 256 slots in inventory 9.
TArray<uint8_t> Stream(unsigned count, unsigned modifiers) {
    MsgChannel* channel = MsgChannelAcquire(0, &s_peer, nullptr);
    TArray<uint8_t> wire;
    uint8_t buf[1024];
    MsgWriter w = { buf, 0, sizeof(buf), Collect, &wire };
    for (unsigned i = 1; i <= count; ++i) {
        ItemFull full = {};
        full.id = 352;
        full.item = i;
        full.fileId = 0x1000 + i;
        full.type = 2;
        full.colour = 0x1234;
        full.flags = 0x200;
        full.value = 50 + i;
        full.definition = 700 + i % 13;
        full.quantity = 1 + i % 5;
        // A coded name, as servers send them.
        const wchar_t* name = TextEncode(9000 + i % 50);
        for (unsigned c = 0; name[c] && c < 63; ++c)
            full.name[c] = name[c];
        full.modifierCount = modifiers;
        for (unsigned m = 0; m < modifiers; ++m)
            full.modifiers[m] = (580 + m) << 20 | (i & 0xFF) << 8 | m;
        MsgEncode(channel, sizeof(full), &full, &w);
        ItemPlace place = { 317, 9, i, 31 + (i & 1), (i >> 1) & 0xFF };
        MsgEncode(channel, sizeof(place), &place, &w);
    }
    Collect(&w);
    MsgChannelRelease(channel);
    return wire;
}

int DropAll(unsigned, const void*, void*) { return 1; }

int Ingest(unsigned, const void* msg, void*) {
    const uint32_t* words = (const uint32_t*)msg;
    if (words[0] == 352) {
        const ItemFull* m = (const ItemFull*)msg;
        bool existed;
        if (ItemCliSrvSetGeneral(m->item, m->fileId, m->type, m->material, m->colour, m->formulaPlusOne, m->formulaValue,
                                 m->flags, m->value, false, &existed))
            ItemCliSrvSetDetail(m->item, m->definition, m->quantity, (const wchar_t*)m->name, m->modifierCount,
                                m->modifiers);
    } else if (words[0] == 317) {
        const ItemPlace* m = (const ItemPlace*)msg;
        ItemCliSrvItemPlace(m->inventory, m->item, m->bag, m->slot);
    }
    return 1;
}

double SecondsPerMessage(const TArray<uint8_t>& wire, unsigned messages, MsgModuleSink sink) {
    MsgModuleSink previous = MsgCatalogSetSink(MSG_MODULE_ITEM, sink);
    uint32_t structBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(0, nullptr, &structBytes);
    TArray<uint8_t> recv;
    recv.SetCount(structBytes);
    double seconds = BenchSecondsPerCall([&](unsigned) {
        MsgDecoder decoder;
        MsgDecoderInit(&decoder, channel, recv.Ptr(), structBytes);
        MsgDecode(&decoder, wire.Ptr(), wire.Count(), nullptr);
        TextBufferRecycle();  // the composed names' temporary texts, as once per frame
    });
    MsgChannelRelease(channel);
    MsgCatalogSetSink(MSG_MODULE_ITEM, previous);
    return seconds / messages;
}

void NameBench(const char* what, uint32_t type, uint32_t callerFlags, uint32_t itemFlags,
               std::initializer_list<uint32_t> words) {
    CItemName builder;
    std::wstring base = TextEncode(9000);
    const uint32_t* list = words.begin();
    uint32_t count = (uint32_t)words.size();
    auto build = [&](unsigned) {
        const wchar_t *name, *singular, *description;
        builder.Build(base.c_str(), 3, type, 0, callerFlags, itemFlags, 10, 250, count, list, &name, &singular,
                      &description);
        TextBufferRecycle();
    };
    for (unsigned i = 0; i < 64; ++i)  // the arrays grow to their size
        build(i);
    uint32_t requests = MemGetRequestCount();
    const unsigned names = 1000;
    for (unsigned i = 0; i < names; ++i)
        build(i);
    double perName = (double)(MemGetRequestCount() - requests) / names;
    double seconds = BenchSecondsPerCall(build);
    printf("item name %-26s %2u words: %7.0f ns per Build, %5.2f heap requests per name\n", what, count,
           seconds * 1e9, perName);
}

uint32_t Word(uint32_t kind, uint32_t a, uint32_t b = 0) { return kind << 20 | a << 8 | b; }
constexpr uint32_t END = 0x80000;

}  // namespace

int main() {
    BenchFrameSession session;
    for (unsigned m = 0; m < MSG_MODULES; ++m)
        MsgCatalogRegisterPeer(m, &s_peer, [](const void*, void*) { return 1; });
    ItemCliSrvInventoryCreate(9, 0);
    ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_CARRIED, 0, 31, 255, 0);
    ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_CARRIED, 1, 32, 255, 0);
    for (unsigned modifiers : { 0u, 8u, 32u }) {
        const unsigned count = 500;
        TArray<uint8_t> wire = Stream(count, modifiers);
        double decode = SecondsPerMessage(wire, 2 * count, DropAll);
        double ingest = SecondsPerMessage(wire, 2 * count, Ingest);
        printf("item messages, %2u modifiers: decode %7.1f ns, decode and ingest %7.1f ns per message  (%.1fx)\n",
               modifiers, decode * 1e9, ingest * 1e9, ingest / decode);
    }
    ItemCliReset();

    NameBench("plain", 2, 0, 0, {});
    NameBench("affixes and lines", 2, 0, 0,
              { 7u << 20 | 1 << 1, Word(587, 3) | END, 7u << 20 | 2 << 1 | 1, Word(542, 0, 2) | END,
                Word(584, 15, 7) | END, Word(1, 8, 9), Word(528, 0, 5) | END, Word(573, 25, 5) | END });
    NameBench("coloured, every line", 2, 0x7FF, 0x400001,
              { 7u << 20 | 1 << 1, Word(587, 3) | END, 7u << 20 | 2 << 1 | 1, Word(542, 0, 2) | END,
                Word(633, 46, 9), Word(634, 20, 10) | END, Word(620, 0, 4) | END, Word(589, 3) | END,
                Word(556, 7) | END, Word(611, 2) | END, Word(615, 7, 3) | END });
    return 0;
}
