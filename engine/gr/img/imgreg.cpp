/*
 * Keeps, for each converter kind, one hash table of entries it does not own and a count of them.
 * Converters add and release themselves through their common base template, and lookups go by key
 * and then by parameter words. An add builds the kind's table when there is none and the last
 * release destroys it, so lookups first ask whether it exists. The finders at the end must compute
 * the same keys the converters were filed under.
 */
#include "engine/gr/img/imgreg.h"

#include "base/rtl/err.h"
#include "base/rtl/math.h"

#include <new>

namespace {

// Entries are found through their parameter words, which start the entry.
struct ImgRegNode {
    uint32_t firstParam;
};
typedef THashTable<ImgRegNode> ImgRegTable;

// Constant-initialised: the table is built in place by the first add.
struct ImgRegistry {
    // Raw bytes, so no constructor or destructor of the table runs by itself.
    alignas(ImgRegTable) unsigned char storage[sizeof(ImgRegTable)];
    bool     created;
    unsigned count;

    ImgRegTable* Table() { return std::launder(reinterpret_cast<ImgRegTable*>(storage)); }
};

constinit ImgRegistry s_registries[IMG_CONVERTER_KINDS] = {};

const char* const s_kindNames[IMG_CONVERTER_KINDS] = {
    "blitters", "adjusters", "flippers", "mip shrinkers", "unpackers",
};

ImgRegistry* ImgRegistryGet(ImgConverterKind kind) {
    ASSERT(kind < IMG_CONVERTER_KINDS);
    return kind < IMG_CONVERTER_KINDS ? &s_registries[kind] : nullptr;
}

}  // namespace

void ImgRegistryAdd(ImgConverterKind kind, uint32_t* entry, size_t linkOffset, uint32_t key) {
    ImgRegistry* reg = ImgRegistryGet(kind);
    if (!reg)
        return;
    if (!reg->created) {
        ImgRegTable* table = new (reg->storage) ImgRegTable();
        // The first entry's link offset serves the whole table, so all entries of a kind need the
        // same layout.
        table->Init(linkOffset, HASH_MIN_INIT_SLOTS);
        reg->created = true;
    }
    reg->Table()->Add((ImgRegNode*)entry, key);
    ++reg->count;
}

// The entry must have unlinked itself already, as ~TImgConverterEntry does, because the last
// release destroys the table.
void ImgRegistryRelease(ImgConverterKind kind) {
    ImgRegistry* reg = ImgRegistryGet(kind);
    if (!reg || !reg->created || !reg->count)
        return;
    if (--reg->count)
        return;
    reg->Table()->~ImgRegTable();
    reg->created = false;
}

const uint32_t* ImgRegistryFind(ImgConverterKind kind, uint32_t key, const uint32_t* params, unsigned count) {
    ImgRegistry* reg = ImgRegistryGet(kind);
    if (!reg || !reg->created)
        return nullptr;
    return (const uint32_t*)reg->Table()->Find(key, [&](const ImgRegNode* entry) {
        return !memcmp(entry, params, count * 4);
    });
}

const uint32_t* ImgRegistryNext(ImgConverterKind kind, const uint32_t* entry) {
    ImgRegistry* reg = ImgRegistryGet(kind);
    if (!reg || !reg->created)
        return nullptr;
    return (const uint32_t*)(entry ? reg->Table()->Next((const ImgRegNode*)entry) : reg->Table()->Head());
}

unsigned ImgConverterCount(ImgConverterKind kind) {
    ImgRegistry* reg = ImgRegistryGet(kind);
    return reg ? reg->count : 0;
}

const char* ImgConverterKindName(ImgConverterKind kind) {
    return kind < IMG_CONVERTER_KINDS ? s_kindNames[kind] : "";
}

// ---------------------------------------------------------------------------
// The finders of the kinds whose operations live in their own files.

const CImgAdjuster* ImgAdjustFind(GrFormat format) {
    return static_cast<const CImgAdjuster*>(CImgAdjuster::FindEntry(format, { format }));
}

uint32_t CImgFlipper::Key(uint32_t unit, uint32_t horizontal, uint32_t vertical) {
    // Unit 3 with both flags 1 gives 2 ^ 12 = 14. With one flag set, either direction gives the
    // same key, and the parameter comparison separates them.
    return (horizontal + vertical) ^ (unit << 2) ^ (unit >= 8 ? MathHighBitPos(unit) : 0);
}

const CImgFlipper* ImgFlipFind(uint32_t unit, uint32_t horizontal, uint32_t vertical) {
    return static_cast<const CImgFlipper*>(
        CImgFlipper::FindEntry(CImgFlipper::Key(unit, horizontal, vertical), { unit, horizontal, vertical }));
}

const ImgMipShrinker* ImgMipShrinkerFind(GrFormat format) {
    return static_cast<const ImgMipShrinker*>(ImgMipShrinker::FindEntry(format, { format }));
}

const CImgUnpacker* ImgUnpackFind(GrFormat format, uint32_t selector) {
    // Has to match the key in CImgUnpacker's constructor. Format value 5 with a selector shares
    // key 10 with format value 10 without one.
    uint32_t key = selector ? (uint32_t)format << 1 : (uint32_t)format;
    return static_cast<const CImgUnpacker*>(CImgUnpacker::FindEntry(key, { format, selector }));
}
