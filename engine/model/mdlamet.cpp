// The effect table's image: checked whole, converted, counted.
#include "engine/model/mdleffect.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

#include <string.h>

namespace {

// Turns the binary image of an effect table into an MdlEffectData that owns its own copy of the
// image. MdlEffectParse checks the header, copies the bytes and hands them to Parse, which follows
// self-relative offsets and converts layers, references and entries, refusing the image at the
// first value out of range. Entry arrays stay as pointers into the copied buffer, so they live
// exactly as long as the data. Release frees the data when its count reaches zero, and
// IMdlEffectFind searches the sorted keys by bisection.
constexpr uint32_t MAX_KEYS = 0x10000;
constexpr uint32_t MAX_REFS = 0x10000;
constexpr uint64_t MAX_ENTRIES = 0x40000;
constexpr int32_t  MAX_TEX_ARRAY = 8;
constexpr uint32_t s_opCodes[13] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};

void* HeapAlloc32(uint32_t bytes) { return MEM_ALLOC(bytes, MEM_FLAG_MAY_FAIL); }
void  HeapFree32(void* block) { MemFree(block); }
const MdlEffectAllocator s_heap = {HeapAlloc32, HeapFree32};
// Used for the image copy alone. Each table remembers the allocator it was made with, so switching
// this pointer later does not affect tables already parsed.
const MdlEffectAllocator* s_allocator = &s_heap;

// Reads of a table image, every one bounded by its size.
struct Image {
    const uint8_t* p;
    uint64_t bytes;

    // Comparing n with the bytes left, instead of adding at + n, keeps a huge offset or count from
    // wrapping past the test.
    bool Has(uint64_t at, uint64_t n) const { return at <= bytes && n <= bytes - at; }
    uint32_t U32(uint64_t at) const { return MdlRead32(p + at); }
    // The target of the relative offset at `field` when n bytes fit there.
    bool Rel(uint64_t field, uint64_t n, uint64_t* target) const {
        if (!Has(field, 4))
            return false;
        // Offsets count from their own field, not from the image start: a field at 20 holding 80
        // points to 100. Negative offsets are accepted while the target stays inside the image.
        int64_t t = (int64_t)field + MdlReadI32(p + field);
        if (t < 0 || !Has((uint64_t)t, n))
            return false;
        *target = (uint64_t)t;
        return true;
    }
    // A zero-terminated UTF-16 string at `at`, copied (aligned) into `out`.
    bool WideString(uint64_t at, MdlEffectData* d, wchar_t** out) const {
        uint64_t n = 0;
        while (true) {
            if (!Has(at + 2 * n, 2))
                return false;
            if (!MdlRead16(p + at + 2 * n))
                break;
            ++n;
        }
        // n excludes the terminator, so an accepted string fits in MDL_PATH_CHARS with its zero.
        if (n >= MDL_PATH_CHARS)
            return false;
        wchar_t* s = (wchar_t*)MEM_ALLOC((n + 1) * sizeof(wchar_t), 0);
        // Registered at once, so that FreeData releases the copy even when a later check refuses
        // the image.
        d->blocks.Add(s);
        for (uint64_t i = 0; i < n; ++i)
            s[i] = (wchar_t)MdlRead16(p + at + 2 * i);
        s[n] = 0;
        *out = s;
        return true;
    }
    // Only proves that a zero byte follows before the end. The string is not copied;
    // IMdlEffectParamName later returns a pointer into the image.
    bool NarrowString(uint64_t at) const { return at < bytes && memchr(p + at, 0, bytes - at); }
};

template <class T> T* Block(MdlEffectData* d, uint64_t count) {
    // A zero count still gets one element, so the pointer can be used without a special case for
    // empty tables.
    T* block = MEM_NEW_ZERO(T, count ? count : 1);
    d->blocks.Add(block);
    return block;
}

// Also serves half-built data from a failed parse: the handle loops check that their array exists,
// and the blocks list holds just what was allocated so far. The strings and arrays are freed
// through that list, not through their typed pointers.
void FreeData(MdlEffectData* d) {
    for (uint32_t i = 0; d->textures && i < d->texCount; ++i)
        HandleCloseSafe(d->textures[i]);
    for (uint32_t i = 0; d->colors && i < d->colorCount; ++i)
        HandleCloseSafe(d->colors[i]);
    for (void* block : d->blocks)
        MemFree(block);
    // The buffer must go back to the allocator that supplied it, which need not be the current
    // one.
    if (d->buffer)
        d->allocator->free(d->buffer);
    delete d;
}

const char* ParseLayered(const Image& im, uint64_t at, uint32_t texCount, uint32_t colorCount, MdlEffectLayered* out) {
    if (!im.Has(at, AMET_LAYERED_BYTES))
        return "layered record outside the data";
    out->flags = im.U32(at);
    const uint32_t count = im.U32(at + 4);
    uint64_t ops = 0, types = 0, indices = 0, flags = 0, arrays = 0;
    // The offsets are followed only for a nonzero count, so an empty record may hold anything in
    // them.
    if (count && (!im.Rel(at + 8, 4ull * count, &ops) || !im.Rel(at + 12, 4ull * count, &types) ||
                  !im.Rel(at + 16, 4ull * count, &indices) || !im.Rel(at + 20, 4ull * count, &flags) ||
                  !im.Rel(at + 24, 4ull * count, &arrays)))
        return "layer arrays outside the data";
    out->count = count < MDL_MAX_LAYERS ? count : MDL_MAX_LAYERS;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type = im.U32(types + 4 * i), index = im.U32(indices + 4 * i);
        int32_t array = (int32_t)im.U32(arrays + 4 * i);
        if (type > 2 || (type == 0 && index >= colorCount) || (type == 1 && index >= texCount))
            return "layer texture out of range";
        if (array < -3 || array >= (int32_t)MAX_TEX_ARRAY)
            return "layer coordinate set out of range";
        // Layers beyond MDL_MAX_LAYERS are checked like the others but not stored, so a bad one
        // still refuses the image.
        if (i >= MDL_MAX_LAYERS)
            continue;
        uint32_t code = im.U32(ops + 4 * i);
        // The image's operation codes index s_opCodes; a code of 13 or more becomes 0 instead of
        // failing the parse.
        out->op[i] = code < 13 ? s_opCodes[code] : 0;
        out->texType[i] = type;
        out->texIndex[i] = index;
        out->texFlags[i] = MdlConvertTexFlags(im.U32(flags + 4 * i));
        out->texArray[i] = array;
    }
    return nullptr;
}

const char* ParseEntry(const Image& im, uint64_t at, MdlEffectData* d, uint64_t names, uint64_t vectors,
                       MdlEffectEntry* e) {
    if (!im.Has(at, AMET_ENTRY_BYTES))
        return "binary entry outside the data";
    // The first field is either a file id or an offset to a path, as the header flag decides for
    // the whole table.
    if (d->idMode) {
        e->fileId = im.U32(at);
    } else {
        uint64_t path;
        wchar_t* copy = nullptr;
        if (!im.Rel(at, 2, &path) || !im.WideString(path, d, &copy))
            return "binary entry path outside the data";
        e->path = copy;
    }
    e->texCount = im.U32(at + 4);
    e->paramCount = im.U32(at + 16);
    uint64_t types = 0, indices = 0, nameIdx = 0, paramTypes = 0, values = 0;
    if (e->texCount && (!im.Rel(at + 8, 4ull * e->texCount, &types) || !im.Rel(at + 12, 4ull * e->texCount, &indices)))
        return "entry textures outside the data";
    if (e->paramCount && (!im.Rel(at + 20, 4ull * e->paramCount, &nameIdx) ||
                          !im.Rel(at + 24, 4ull * e->paramCount, &paramTypes) ||
                          !im.Rel(at + 28, 4ull * e->paramCount, &values)))
        return "entry parameters outside the data";
    if (e->texCount > 256 || e->paramCount > 256)
        return "entry counts too large";
    for (uint32_t i = 0; i < e->texCount; ++i) {
        uint32_t type = im.U32(types + 4 * i), index = im.U32(indices + 4 * i);
        if ((type != 1 && type != 2) || (type == 1 && index >= d->texCount) || (type == 2 && index >= 256))
            return "entry texture out of range";
    }
    for (uint32_t i = 0; i < e->paramCount; ++i) {
        uint32_t type = im.U32(paramTypes + 4 * i), value = im.U32(values + 4 * i);
        uint64_t name;
        // The test for UINT64_MAX must come first, since adding to that marker would wrap to a
        // small offset. The index then picks a field in the name table, whose relative offset
        // leads to the string.
        if (names == UINT64_MAX || !im.Rel(names + 4ull * im.U32(nameIdx + 4 * i), 1, &name) ||
            !im.NarrowString(name))
            return "parameter name out of range";
        if (type != 3 && type != 4)
            return "parameter type unknown";
        if (type == 3 && (vectors == UINT64_MAX || value >= d->vectorCount))
            return "parameter vector out of range";
    }
    // These point straight into the image and may be unaligned, so read them with MdlRead32. For a
    // zero count they point at the image start, so check the count before reading.
    e->texTypes = im.p + types;
    e->texIndices = im.p + indices;
    e->paramNameIdx = im.p + nameIdx;
    e->paramTypes = im.p + paramTypes;
    e->paramValues = im.p + values;
    return nullptr;
}

const char* Parse(const Image& im, MdlEffectData* d) {
    const uint32_t keyCount = im.U32(16);
    const uint32_t refs = im.U32(32);
    d->idMode = im.U32(12) & AMET_FLAG_IDS;
    d->texCount = im.U32(52);
    d->colorCount = im.U32(60);
    // The product is taken in 64 bits because it sizes the entries block: 65536 keys with 65536
    // references would wrap to 0 in 32 bits.
    if (keyCount > MAX_KEYS || refs > MAX_REFS || (uint64_t)keyCount * refs > MAX_ENTRIES || d->texCount > MAX_REFS)
        return "counts too large";
    uint64_t keys = 0, layered = 0, refTable = 0, entries = 0, textures = 0, colors = 0;
    uint64_t names = UINT64_MAX, vectors = UINT64_MAX;
    if (keyCount && (!im.Rel(20, 4ull * keyCount, &keys) || !im.Rel(28, 4ull * keyCount, &layered) ||
                     !im.Rel(40, 4ull * keyCount, &entries)))
        return "effect arrays outside the data";
    if (refs && !im.Rel(36, 4ull * refs, &refTable))
        return "references outside the data";
    if (d->texCount && !im.Rel(56, 4ull * d->texCount, &textures))
        return "textures outside the data";
    if (d->colorCount && !im.Rel(64, 4ull * d->colorCount, &colors))
        return "colours outside the data";
    if (!im.Rel(48, 4, &names))
        names = UINT64_MAX;   // no parameter may name one
    // Asking for zero bytes lets the offset point exactly at the end, which gives no vectors. The
    // count comes from what is left of the image: 40 bytes after the target make 2 vectors of 16
    // bytes.
    if (im.Rel(72, 0, &vectors)) {
        d->vectorCount = (uint32_t)((im.bytes - vectors) / 16);
        d->vectors = im.p + vectors;
    } else {
        vectors = UINT64_MAX;
    }

    d->effectCount = keyCount;
    d->keys = Block<uint32_t>(d, keyCount);
    for (uint32_t i = 0; i < keyCount; ++i) {
        d->keys[i] = im.U32(keys + 4 * i);
        // Strictly ascending keys are what IMdlEffectFind's bisection relies on; duplicates are
        // refused too.
        if (i && d->keys[i] <= d->keys[i - 1])
            return "keys not in ascending order";
    }
    d->binaryRefCount = refs;
    if (d->idMode) {
        d->refIds = Block<uint32_t>(d, refs);
        for (uint32_t i = 0; i < refs; ++i) {
            d->refIds[i] = im.U32(refTable + 4 * i);
            if (i && d->refIds[i] <= d->refIds[i - 1])
                return "references not in ascending order";
        }
    } else {
        d->refPaths = Block<wchar_t*>(d, refs);
        for (uint32_t i = 0; i < refs; ++i) {
            uint64_t at;
            if (!im.Rel(refTable + 4 * i, 2, &at) || !im.WideString(at, d, &d->refPaths[i]))
                return "reference path outside the data";
            if (i && StrCmpI(d->refPaths[i - 1], d->refPaths[i]) >= 0)
                return "references not in ascending order";
        }
    }
    d->layered = Block<MdlEffectLayered>(d, keyCount);
    // One row of refs entries per key: with 3 references, key 2 and reference 1 share entry 2 * 3
    // + 1 = 7.
    d->entries = Block<MdlEffectEntry>(d, (uint64_t)keyCount * refs);
    for (uint32_t k = 0; k < keyCount; ++k) {
        uint64_t record;
        if (!im.Rel(layered + 4 * k, AMET_LAYERED_BYTES, &record))
            return "layered record outside the data";
        if (const char* why = ParseLayered(im, record, d->texCount, d->colorCount, &d->layered[k]))
            return why;
        uint64_t first = 0;
        if (refs && !im.Rel(entries + 4 * k, (uint64_t)refs * AMET_ENTRY_BYTES, &first))
            return "binary entries outside the data";
        for (uint32_t r = 0; r < refs; ++r)
            if (const char* why = ParseEntry(im, first + (uint64_t)r * AMET_ENTRY_BYTES, d, names, vectors,
                                             &d->entries[(uint64_t)k * refs + r]))
                return why;
    }
    if (!d->idMode) {
        d->texPaths = Block<wchar_t*>(d, d->texCount);
        for (uint32_t i = 0; i < d->texCount; ++i) {
            uint64_t at;
            if (!im.Rel(textures + 4 * i, 2, &at) || !im.WideString(at, d, &d->texPaths[i]))
                return "texture path outside the data";
        }
    }
    // Kept as offsets into the image. IMdlEffectParamName resolves names from this one on each
    // call.
    d->names = names;
    d->texOffsets = textures;
    d->colorOffsets = colors;
    return nullptr;
}

}  // namespace

// p must be below the entry's paramCount, since the index is read without a test. The returned
// text belongs to the data and ends with it; its terminator was checked during the parse.
const char* IMdlEffectParamName(const MdlEffectData* d, const MdlEffectEntry* e, uint32_t p) {
    Image im{d->buffer, d->bytes};
    uint64_t name;
    if (!im.Rel(d->names + 4ull * MdlRead32(e->paramNameIdx + 4 * p), 1, &name))
        return "";
    return (const char*)d->buffer + name;
}

MdlEffectData* MdlEffectParse(const void* data, uint32_t bytes, const char** why) {
    *why = nullptr;
    if (!data || bytes < AMET_HEADER_BYTES) {
        *why = "no or insufficient data";
        return nullptr;
    }
    const uint8_t* p = (const uint8_t*)data;
    if (MdlRead32(p) != AMET_MAGIC || MdlRead32(p + 4) != AMET_VERSION || MdlRead32(p + 8) >= bytes) {
        *why = "bad header";
        return nullptr;
    }
    MdlEffectData* d = new MdlEffectData;
    d->allocator = s_allocator;
    d->buffer = (uint8_t*)s_allocator->alloc(bytes);
    if (!d->buffer) {
        delete d;
        *why = "out of memory";
        return nullptr;
    }
    // The copy lets the caller drop its bytes after the call, and every pointer stored by Parse
    // refers to this copy.
    memcpy(d->buffer, data, bytes);
    d->bytes = bytes;
    *why = Parse(Image{d->buffer, bytes}, d);
    if (*why) {
        // No texture or colour handles exist at this point, so the counts taken from the image
        // must not drive FreeData's handle loops.
        d->texCount = d->colorCount = 0;
        FreeData(d);
        return nullptr;
    }
    return d;
}

void IMdlEffectSetAllocator(const MdlEffectAllocator* allocator) { s_allocator = allocator ? allocator : &s_heap; }

void IMdlEffectDataAddRef(MdlEffectData* data) { ++data->refCount; }

void IMdlEffectDataRelease(MdlEffectData* data) {
    // Null is accepted here, unlike in IMdlEffectDataAddRef.
    if (data && !--data->refCount)
        FreeData(data);
}


// Returns the key's index, which is also its index in layered and its row in entries, or -1 for a
// null table or an absent key.
int32_t IMdlEffectFind(const MdlEffectData* table, uint32_t effectWord) {
    if (!table)
        return -1;
    uint32_t lo = 0, hi = table->effectCount;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (table->keys[mid] == effectWord)
            return (int32_t)mid;
        if (table->keys[mid] < effectWord)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}
