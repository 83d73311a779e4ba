// The item client's ingestion of item messages against the codec's
// decode-only speed: a stream of full item descriptions (message 352: general
// data, name and modifiers) each followed by the item's placement in a bag
// (317), decoded with a sink that drops every message, then with one that
// applies each to the item records through the server operations the item
// protocol calls.  Goal: ingestion within a few times the decoding alone.
#include "benchframe.h"
#include "benchtime.h"

#include "net/msg/msgcatalog.h"
#include "net/msg/msgcodec.h"
#include "vx/item/cli/itclictx.h"

#include <stdio.h>
#include <string.h>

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
        const char* name = "Brass hatchet";
        for (unsigned c = 0; name[c]; ++c)
            full.name[c] = (uint8_t)name[c];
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
    });
    MsgChannelRelease(channel);
    MsgCatalogSetSink(MSG_MODULE_ITEM, previous);
    return seconds / messages;
}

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
    return 0;
}
