#include "engine/model/mdleffect.h"

#include "base/os/win32/exe/errdump/err.h"
#include "base/os/win32/exe/mem.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtrans.h"

#include <windows.h>

#include <string.h>

namespace {

constexpr uint32_t MAX_KEYS = 0x10000;
constexpr uint32_t MAX_REFS = 0x10000;
constexpr uint64_t MAX_ENTRIES = 0x40000;
constexpr int32_t  MAX_TEX_ARRAY = 8;
constexpr uint32_t s_opCodes[13] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};

MdlEffectData* s_tables[MDL_EFFECT_TABLES];

void* HeapAlloc32(uint32_t bytes) { return MEM_ALLOC(bytes, MEM_FLAG_MAY_FAIL); }
void  HeapFree32(void* block) { MemFree(block); }
const MdlEffectAllocator s_heap = {HeapAlloc32, HeapFree32};
const MdlEffectAllocator* s_allocator = &s_heap;

// Reads of a table image, every one bounded by its size.
struct Image {
    const uint8_t* p;
    uint64_t bytes;

    bool Has(uint64_t at, uint64_t n) const { return at <= bytes && n <= bytes - at; }
    uint32_t U32(uint64_t at) const { return MdlRead32(p + at); }
    // The target of the relative offset at `field` when n bytes fit there.
    bool Rel(uint64_t field, uint64_t n, uint64_t* target) const {
        if (!Has(field, 4))
            return false;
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
        if (n >= MDL_PATH_CHARS)
            return false;
        wchar_t* s = (wchar_t*)MEM_ALLOC((n + 1) * sizeof(wchar_t), 0);
        d->blocks.Add(s);
        for (uint64_t i = 0; i < n; ++i)
            s[i] = (wchar_t)MdlRead16(p + at + 2 * i);
        s[n] = 0;
        *out = s;
        return true;
    }
    bool NarrowString(uint64_t at) const { return at < bytes && memchr(p + at, 0, bytes - at); }
};

template <class T> T* Block(MdlEffectData* d, uint64_t count) {
    T* block = MEM_NEW_ZERO(T, count ? count : 1);
    d->blocks.Add(block);
    return block;
}

void FreeData(MdlEffectData* d) {
    for (uint32_t i = 0; d->textures && i < d->texCount; ++i)
        HandleCloseSafe(d->textures[i]);
    for (uint32_t i = 0; d->colors && i < d->colorCount; ++i)
        HandleCloseSafe(d->colors[i]);
    for (void* block : d->blocks)
        MemFree(block);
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
        if (i >= MDL_MAX_LAYERS)
            continue;
        uint32_t code = im.U32(ops + 4 * i);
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
        if (names == UINT64_MAX || !im.Rel(names + 4ull * im.U32(nameIdx + 4 * i), 1, &name) ||
            !im.NarrowString(name))
            return "parameter name out of range";
        if (type != 3 && type != 4)
            return "parameter type unknown";
        if (type == 3 && (vectors == UINT64_MAX || value >= d->vectorCount))
            return "parameter vector out of range";
    }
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
    im.Rel(48, 4, &names) || (names = UINT64_MAX);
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
        if (i && d->keys[i] <= d->keys[i - 1])
            return "keys not in ascending order";
    }
    d->refCount2 = refs;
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
    d->names = names;
    d->texOffsets = textures;
    d->colorOffsets = colors;
    return nullptr;
}

// A path of the table under the art folder; false for one that would leave it.
bool ArtPath(const wchar_t* relative, wchar_t out[MDL_PATH_CHARS]) {
    out[0] = 0;
    if (!relative || !relative[0] || !PathIsRelative(relative) || wcsstr(relative, L".."))
        return false;
    wchar_t root[MDL_PATH_CHARS];
    IMdlEffectArtRoot(root);
    return PathCombine(out, root, relative, MDL_PATH_CHARS);
}

void OpenTextures(MdlEffectData* d) {
    Image im{d->buffer, d->bytes};
    d->textures = Block<HGrTexture>(d, d->texCount);
    for (uint32_t i = 0; i < d->texCount; ++i) {
        wchar_t path[MDL_PATH_CHARS] = {};
        if (d->idMode) {
            FileIdToPath(im.U32(d->texOffsets + 4 * i), path);
        } else {
            uint64_t at;
            wchar_t* relative = nullptr;
            if (im.Rel(d->texOffsets + 4 * i, 2, &at) && im.WideString(at, d, &relative) && !ArtPath(relative, path))
                LogMsg(LOG_WARNING, "Effect texture '%S' lies outside the art folder", relative);
        }
        d->textures[i] = path[0] ? GrTextureCreateFromFile(path, 0) : GrBuildColorTexture(0xFF300000);
    }
    d->colors = Block<HGrTexture>(d, d->colorCount);
    for (uint32_t i = 0; i < d->colorCount; ++i)
        d->colors[i] = GrBuildColorTexture(im.U32(d->colorOffsets + 4 * i));
}

int32_t FindRef(const MdlEffectData* d, uint32_t id, const wchar_t* path) {
    uint32_t lo = 0, hi = d->refCount2;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int order = d->idMode ? (d->refIds[mid] < id ? -1 : d->refIds[mid] > id) : StrCmpI(d->refPaths[mid], path);
        if (!order)
            return d->idMode || !StrCmp(d->refPaths[mid], path) ? (int32_t)mid : -1;
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

HGrTexture ColorTextureOr(HGrTexture texture) {
    return texture ? texture : IMdlColorTexture(MDL_COLOR_PLACEHOLDER);
}

}  // namespace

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
    memcpy(d->buffer, data, bytes);
    d->bytes = bytes;
    *why = Parse(Image{d->buffer, bytes}, d);
    if (*why) {
        d->texCount = d->colorCount = 0;
        FreeData(d);
        return nullptr;
    }
    return d;
}

void IMdlEffectSetAllocator(const MdlEffectAllocator* allocator) { s_allocator = allocator ? allocator : &s_heap; }

void IMdlEffectDataAddRef(MdlEffectData* data) { ++data->refCount; }

void IMdlEffectDataRelease(MdlEffectData* data) {
    if (data && !--data->refCount)
        FreeData(data);
}

void IMdlEffectArtRoot(wchar_t out[MDL_PATH_CHARS]) {
    DWORD n = GetEnvironmentVariableW(L"ArtRoot", out, MDL_PATH_CHARS - 1);
    if (!n || n >= MDL_PATH_CHARS - 1)
        StrCopy(out, L"C:\\art\\", MDL_PATH_CHARS);
}

bool ModelEffectsInitialize(uint32_t table, const wchar_t* fileName) {
    ASSERT_TEXT(fileName, "filename");
    if (table >= MDL_EFFECT_TABLES || !fileName)
        return false;
    ModelEffectsDestroy(table);
    unsigned error = 0;
    const char* why = "file could not be opened";
    MdlEffectData* d = nullptr;
    if (HFile file = FileOpenPath(fileName, 9, &error)) {
        uint32_t bytes = 0;
        if (const void* data = FileLock(file, &bytes)) {
            d = MdlEffectParse(data, bytes, &why);
            FileUnlock(file, data);
        }
        HandleClose(file);
    }
    if (!d) {
        if (uint32_t id = ExtractArchiveFileId(fileName))
            LogMsg(LOG_WARNING, "ModelEffectsInitialize() failed on file '%#08x' (%s)", id, why);
        else
            LogMsg(LOG_WARNING, "ModelEffectsInitialize() failed on file '%S' (%s)", fileName, why);
        return false;
    }
    OpenTextures(d);
    s_tables[table] = d;
    return true;
}

void ModelEffectsDestroy(uint32_t table) {
    if (table >= MDL_EFFECT_TABLES || !s_tables[table])
        return;
    // Sets built with the table hold it; it goes with the last of them.
    IMdlEffectDataRelease(s_tables[table]);
    s_tables[table] = nullptr;
}

void ModelEffectsLoadTables(uint32_t fileId, const wchar_t* path) {
    ModelEffectsDestroy(MDL_EFFECT_TABLE_NORMAL);
    ModelEffectsDestroy(MDL_EFFECT_TABLE_ALTERNATE);
    if (fileId) {
        wchar_t name[3];
        FileIdToPath(fileId, name);
        ModelEffectsInitialize(MDL_EFFECT_TABLE_NORMAL, name);
    }
    if (path)
        ModelEffectsInitialize(MDL_EFFECT_TABLE_ALTERNATE, path);
}

MdlEffectData* IMdlEffectTable(uint32_t table) { return table < MDL_EFFECT_TABLES ? s_tables[table] : nullptr; }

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

bool IMdlEffectFindLayered(const MdlEffectData* table, uint32_t effectWord, MdlLayers* layers,
                           uint32_t reservedTransform, uint32_t* contributed, const MdlEffectLayered** record) {
    int32_t at = IMdlEffectFind(table, effectWord);
    if (at < 0)
        return false;
    const MdlEffectLayered& r = table->layered[at];
    for (uint32_t i = 0; i < r.count && layers->count < MDL_MAX_LAYERS; ++i) {
        HGrTexture texture = r.texType[i] == 0   ? table->colors[r.texIndex[i]]
                             : r.texType[i] == 1 ? table->textures[r.texIndex[i]]
                                                 : IMdlColorTexture(MDL_COLOR_WHITE);
        layers->Add(ColorTextureOr(texture), r.op[i], r.texFlags[i], r.texArray[i],
                    (r.flags & 2) ? (int32_t)reservedTransform : 0);
    }
    if (r.flags & 1)
        *contributed |= MDL_INST_OPAQUE_COLOR;
    if (r.flags & 2)
        *contributed |= MDL_INST_PROJECTION;
    if (record)
        *record = &r;
    return true;
}

namespace {

// The binary material without an effect.
HGrMaterial PlainBinary(CModelGeom* geom, const MdlBinaryMtl& mtl, const HGrTexture* blitTexs, uint32_t setFlags) {
    const MdlBinaryMtls& b = geom->m_binaryMtls;
    HGrTexture textures[256];
    int32_t transforms[256];
    for (uint32_t t = 0; t < mtl.textureCount; ++t) {
        const MdlBinaryTexture& ref = b.textures[mtl.firstTexture + t];
        textures[t] = IMdlMtlChooseTexture(geom, ref.pathWord, ref.blitSlot, blitTexs);
    }
    for (uint32_t t = 0; t < mtl.texTransformCount; ++t)
        transforms[t] = (int32_t)b.texTransforms[mtl.firstTexTransform + t].slot;
    HGrMaterial material =
        IMdlMtlCreateFromFile(geom->m_name, geom->m_materialPaths.strings[mtl.fileIndex], mtl.textureCount, textures,
                              mtl.texTransformCount, transforms, mtl.grFlags | setFlags);
    ASSERT_TEXT(material, "material");
    return material;
}

HGrMaterial Fallback() {
    HGrMaterial m = IMdlEffectFallbackMaterial();
    return m ? (HGrMaterial)HandleDuplicate(m) : nullptr;
}

}  // namespace

HGrMaterial IMdlMtlCreateBinary(CModelGeom* geom, uint32_t index, const MdlEffectData* table, uint32_t key,
                                const HGrTexture* blitTexs, uint32_t setFlags, const MdlEffectEntry** entry) {
    ASSERT_TEXT(entry, "effect");
    *entry = nullptr;
    const MdlBinaryMtl& mtl = geom->m_binaryMtls.mtls[index];
    if (!key || !table)
        return PlainBinary(geom, mtl, blitTexs, setFlags);
    int32_t at = IMdlEffectFind(table, key);
    if (at < 0) {
        LogMsg(LOG_WARNING, "no effect found for 0x%x", key);
        return Fallback();
    }
    const wchar_t* mtlName = geom->m_materialPaths.strings[mtl.fileIndex];
    int32_t ref;
    if (table->idMode) {
        uint32_t id = ExtractArchiveFileId(mtlName);
        ref = id ? FindRef(table, id, nullptr) : -1;
        if (ref < 0) {
            LogMsg(LOG_NOTE, "binary material 0x%x lacks effect entry for for 0x%x", id, key);
            return Fallback();
        }
    } else {
        // The key: the material file's path relative to the art folder, lower case.
        wchar_t resolved[MDL_PATH_CHARS], full[MDL_PATH_CHARS], root[MDL_PATH_CHARS], relative[MDL_PATH_CHARS];
        IMdlResolvePath(geom->m_name, mtlName, resolved);
        IMdlEffectArtRoot(root);
        if (!resolved[0] || !PathFromString(full, resolved, MDL_PATH_CHARS) ||
            !PathMakeRelative(relative, PATH_RELATIVE_IS_DIR, root, 0, full, MDL_PATH_CHARS) ||
            wcsstr(relative, L"..")) {
            LogMsg(LOG_NOTE, "unable to create effect key for model %S", geom->m_name);
            return Fallback();
        }
        const wchar_t* k = relative[0] == L'.' && relative[1] == L'\\' ? relative + 2 : relative;
        wchar_t lower[MDL_PATH_CHARS];
        StrLowerCopy(lower, k, MDL_PATH_CHARS);
        ref = FindRef(table, 0, lower);
        if (ref < 0) {
            LogMsg(LOG_NOTE, "binary material '%S' lacks effect entry for 0x%x", lower, key);
            return Fallback();
        }
    }
    const MdlEffectEntry& e = table->entries[(uint64_t)at * table->refCount2 + (uint32_t)ref];
    if (table->idMode ? !e.fileId : (!e.path || !e.path[0])) {
        LogMsg(LOG_NOTE, "binary material 0x%x lacks effect entry for for 0x%x", mtl.fileIndex, key);
        return Fallback();
    }
    *entry = &e;
    HGrTexture textures[256];
    const MdlBinaryMtls& b = geom->m_binaryMtls;
    for (uint32_t t = 0; t < e.texCount; ++t) {
        uint32_t type = MdlRead32(e.texTypes + 4 * t), i = MdlRead32(e.texIndices + 4 * t);
        if (type == 1) {
            textures[t] = table->textures[i];
        } else if (i < mtl.textureCount) {
            const MdlBinaryTexture& r = b.textures[mtl.firstTexture + i];
            textures[t] = IMdlMtlChooseTexture(geom, r.pathWord, r.blitSlot, blitTexs);
        } else {
            textures[t] = IMdlColorTexture(MDL_COLOR_PLACEHOLDER);   // the material has no such texture
        }
    }
    int32_t transforms[256];
    for (uint32_t t = 0; t < mtl.texTransformCount; ++t)
        transforms[t] = (int32_t)b.texTransforms[mtl.firstTexTransform + t].slot;
    HGrMaterial material;
    if (table->idMode) {
        wchar_t name[3];
        FileIdToPath(e.fileId, name);
        material = IMdlMtlCreateFromFile(nullptr, name, e.texCount, textures, mtl.texTransformCount, transforms,
                                         mtl.grFlags | setFlags);
    } else {
        wchar_t path[MDL_PATH_CHARS];
        if (!ArtPath(e.path, path)) {
            LogMsg(LOG_WARNING, "Effect material '%S' lies outside the art folder", e.path);
            *entry = nullptr;
            return Fallback();
        }
        material = IMdlMtlCreateFromFile(nullptr, path, e.texCount, textures, mtl.texTransformCount, transforms,
                                         mtl.grFlags | setFlags);
    }
    ASSERT_TEXT(material, "material");
    return material;
}

void IMdlAddEffect(MdlInstanceMtls* inst, uint32_t id) {
    ASSERT_TEXT(id <= 255, "id<=255");
    if (id > 255 || !(inst->flags & MDL_INST_VALID))
        return;
    uint32_t slot = 0;
    while (slot < 4 && inst->effects[slot] > id)
        ++slot;
    if (slot == 4 || inst->effects[slot] == id)
        return;
    for (uint32_t i = 3; i > slot; --i)
        inst->effects[i] = inst->effects[i - 1];
    inst->effects[slot] = (uint8_t)id;
    IMdlMtlSetAcquire(inst->geom, IMdlEffectWord(inst), inst->blitTexs, inst->texAnimCount, &inst->opaque,
                      &inst->flags);
    IMdlBindEffectConstants(inst, inst->opaque);
    if (inst->flags & MDL_INST_OPAQUE_COLOR)
        IMdlApplyColor(inst);
    const uint32_t geomFlags = inst->geom->m_geometryFlags;
    if ((inst->flags & MDL_INST_PROJECTION) && !(geomFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) &&
        inst->grModel) {
        GrTransformIdentity(3);
        GrTransformTranslate(3, 0.5f, 0.5f, 0);
        GrTransformScale(3, 0.5f, -0.5f, 1);
        uint32_t slotIndex = inst->texAnimCount + ((geomFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0);
        GrModelSetTextureTransform(inst->grModel, slotIndex);
    }
    IMdlRefreshMaterials(inst);
}

void IMdlRemoveEffect(MdlInstanceMtls* inst, uint32_t id) {
    ASSERT_TEXT(id <= 255, "id<=255");
    if (id > 255 || !id || !(inst->flags & MDL_INST_VALID))
        return;
    uint32_t slot = 0;
    while (slot < 4 && inst->effects[slot] > id)
        ++slot;
    if (slot == 4 || inst->effects[slot] != id)
        return;
    for (uint32_t i = slot; i < 3; ++i)
        inst->effects[i] = inst->effects[i + 1];
    inst->effects[3] = 0;
    IMdlMtlSetAcquire(inst->geom, IMdlEffectWord(inst), inst->blitTexs, inst->texAnimCount, &inst->opaque,
                      &inst->flags);
    IMdlBindEffectConstants(inst, inst->opaque);
    IMdlRefreshMaterials(inst);
}

void IMdlBindEffectConstants(MdlInstanceMtls* inst, MdlMtlSet* set) {
    ASSERT_TEXT(set && inst->opaque, "iMtls&&m_iOpaqueMtls");
    CModelGeom* geom = inst->geom;
    if (!set || !geom || !inst->grModel || !set->table)
        return;
    auto bind = [&](uint32_t submodel, uint32_t mtlIndex) {
        const MdlEffectEntry* e = mtlIndex < set->mtlCount ? set->effect[mtlIndex] : nullptr;
        for (uint32_t p = 0; e && p < e->paramCount; ++p) {
            if (MdlRead32(e->paramTypes + 4 * p) != 3)
                continue;
            float value[4];
            memcpy(value, set->table->vectors + 16ull * MdlRead32(e->paramValues + 4 * p), sizeof(value));
            GrModelSetSubmodelConstant(inst->grModel, submodel, GrMatConstGetIndex(IMdlEffectParamName(set->table, e, p)),
                                       value);
        }
    };
    for (uint32_t i = 0; i < geom->m_geoCount; ++i)
        bind(i, geom->m_geosets[i].materialIndex);
    for (uint32_t i = 0; i < geom->m_cloudCount; ++i)
        bind(geom->m_geoCount + i, MdlRead32(geom->m_sClouds + 88ull * i + 8));
    for (uint32_t i = 0; i < geom->m_clothCount; ++i)
        bind(geom->m_geoCount + geom->m_cloudCount + i, MdlRead32(geom->m_cloths[i].record + 8));
}
