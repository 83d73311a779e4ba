// The per-device shader cache (programs shared by content, pixel shaders
// made on first use, vertex shaders by key, generated ones reduced until the
// device takes them) and the precompiled shaders of material files, read only
// after their chunk passed its check (dx9shaderdata.cpp).
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/dx9/dx9shaderdata.h"

#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9vsasm.h"
#include "engine/gr/grmtlfile.h"

#include <string.h>

// ---- The cache -------------------------------------------------------------

namespace dx9cache {

// Stores shader programs once per distinct content and hands out Direct3D shaders made from them
// on first request, then builds material passes on top. A material's shader data is checked, one
// technique is chosen for the device and quality setting, and its passes are copied into PassEntry
// records that hold counted references to cached programs. Applying a pass sets device states from
// that copy and fetches the pixel shader, while vertex shaders are requested separately by key.
// References must be given back through DxShaderCacheReleasePass, and destroying the cache frees
// whatever remains.
struct VsEntry;

// One distinct program with its constant table. Its `id` is its index in m_shaderData and is
// reused after the last reference goes, so an id means nothing without a reference.
struct ShaderData {
    CHashLink link;
    uint32_t  refCount = 0;
    uint32_t  id = 0;
    bool      isPixelShader = false;
    uint8_t*  record = nullptr;       // own copy, 8 + size bytes
    uint32_t  bytes = 0;
    // Offsets and not pointers, so the parts found in the caller's record are equally valid in the
    // copy.
    DxShaderRecordParts parts = {};          // offsets within the copy
    IDirect3DPixelShader9* pixelShader = nullptr;
    // Set at the first request whether or not the shader could be made, so a failed creation is
    // not repeated on each draw.
    bool      mapBuilt = false;
    TArray<DxConstPair> constMap;
    TArray<VsEntry*> entries;         // vertex programs: shaders made from it

    const uint32_t* Tokens() const { return (const uint32_t*)(record + parts.tokens); }
};

// A vertex shader with the key it was requested by. For a precompiled program only dataId matters
// and the other key fields are zero; for a generated one dataId is DX_NO_VALUE.
struct VsEntry {
    CHashLink link;
    uint32_t  lighting, fvf, dataId, texGenCount;
    uint32_t  texGen[8];
    // Owned here and handed out by pointer, so a caller's map stays valid only as long as the
    // entry.
    TArray<DxConstPair> constMap{64};
    IDirect3DVertexShader9* shader = nullptr;
};

// XOR ignores the order of the words, so the texGen lists 1, 2 and 2, 1 share a hash. That costs
// only a longer chain, as the lookup compares the full key.
uint32_t EntryHash(uint32_t dataId, uint32_t lighting, uint32_t fvf, const uint32_t* texGen) {
    uint32_t hash = dataId ^ lighting ^ fvf;
    for (uint32_t i = 0; i < 8; ++i)
        hash ^= texGen[i];
    return hash;
}

// The constant map of a program: engine slots by name, material constants by
// their registry index, sorted by slot.
void BuildConstMap(const ShaderData& data, TArray<DxConstPair>* map) {
    map->Clear();
    DxChunkView record{data.record, data.bytes};
    for (uint32_t i = 0; i < data.parts.constCount; ++i) {
        // The upper half of a register word is passed on as the index for material constants; the
        // whole word is stored in the map.
        uint32_t word = record.U32(data.parts.registers + 4 * i);
        uint32_t name = 0;
        record.Rel(data.parts.names + 4 * i, 1, &name);
        const char* text = (const char*)data.record + name;
        // DX_ENGINE_SLOTS as a result means that the engine does not know the name. Material
        // constants are numbered from that value on, so the two ranges cannot collide.
        uint32_t slot = IDxShaderFindConstant(text);
        if (slot == DX_ENGINE_SLOTS)
            slot = DX_ENGINE_SLOTS + GrMatConstRegister(text, word >> 16);
        unsigned at = 0;
        // Steps past equal slots, so constants sharing a slot keep their order in the record:
        // adding slot 3 to 3, 7 puts it at position 1.
        map->SortedFind(slot, &at);
        while (at < map->Count() && (*map)[at].slot == slot)
            ++at;
        map->Insert(at, DxConstPair{slot, word});
    }
}

}  // namespace dx9cache

using namespace dx9cache;

// Separate tables serve pixel and vertex programs, but both draw ids from the one m_shaderData
// array, where a null marks a free id that is also listed in m_freeIds.
class DxShaderCache {
public:
    explicit DxShaderCache(DxDeviceContext* context) : m_context(context) {
        m_pixelTable.Init(offsetof(ShaderData, link));
        m_vertexTable.Init(offsetof(ShaderData, link));
        m_entries.Init(offsetof(VsEntry, link));
    }
    ~DxShaderCache();

    DxDeviceContext*       m_context;
    TArray<uint32_t>       m_tokens{64};
    TArray<ShaderData*>    m_shaderData;
    TArray<uint32_t>       m_freeIds;
    THashTable<ShaderData> m_pixelTable;
    THashTable<ShaderData> m_vertexTable;
    THashTable<VsEntry>    m_entries;

    // Leaves the pointer in ShaderData::entries alone, so it suits only callers that go on to drop
    // that array as well.
    void DestroyEntry(VsEntry* entry) {
        if (entry->shader)
            entry->shader->Release();
        entry->link.Unlink();
        delete entry;
    }
    void DestroyData(ShaderData* data) {
        if (data->pixelShader)
            data->pixelShader->Release();
        data->link.Unlink();
        MemFree(data->record);
        delete data;
    }
};

// Frees everything regardless of reference counts. Users still holding ids must find the cache
// gone, which DxShaderCacheReleasePass tests for.
DxShaderCache::~DxShaderCache() {
    while (VsEntry* entry = m_entries.Head())
        DestroyEntry(entry);
    for (unsigned i = 0; i < m_shaderData.Count(); ++i)
        if (m_shaderData[i])
            DestroyData(m_shaderData[i]);
}

DxShaderCache* DxShaderCacheCreate(DxDeviceContext* context) { return new DxShaderCache(context); }

void DxShaderCacheDestroy(DxShaderCache* cache) { delete cache; }

// Returns the id of the program and adds one reference, which the caller must give back with
// DxShaderCacheReleaseData. Equal content from different materials yields the same id; a record
// that fails the check yields DX_NO_VALUE.
uint32_t DxShaderCacheAddData(DxShaderCache* cache, const uint8_t* record, uint32_t bytes) {
    // The record was checked with its chunk; its parts are found again here
    // with the same bounded reads, inside the record alone.
    DxChunkView view{record, bytes};
    DxShaderRecordParts parts;
    bool isPixel = false;
    const char* why = DxShaderRecordCheck(view, 0, cache->m_context->adapter.vsConstants, &parts, &isPixel);
    if (NEVER(why))
        return DX_NO_VALUE;
    THashTable<ShaderData>& table = isPixel ? cache->m_pixelTable : cache->m_vertexTable;
    // Covers the tokens and registers but not the names, so programs differing only in names share
    // a hash and are told apart by sameNames.
    uint32_t hash = HashBytes(record + parts.tokens, (size_t)parts.tokenCount * 4);
    if (parts.constCount)
        hash = HashBytesContinue(hash, record + parts.registers, (size_t)parts.constCount * 4);
    // Compares the text of the names, because equal names may lie at different offsets in two
    // records.
    auto sameNames = [&](const ShaderData* d) {
        DxChunkView other{d->record, d->bytes};
        for (uint32_t i = 0; i < parts.constCount; ++i) {
            uint32_t a = 0, b = 0;
            view.Rel(parts.names + 4 * i, 1, &a);
            other.Rel(d->parts.names + 4 * i, 1, &b);
            if (strcmp((const char*)record + a, (const char*)d->record + b))
                return false;
        }
        return true;
    };
    ShaderData* data = table.Find(hash, [&](const ShaderData* d) {
        return d->parts.tokenCount == parts.tokenCount && d->parts.constCount == parts.constCount &&
               !memcmp(d->record + d->parts.tokens, record + parts.tokens, (size_t)parts.tokenCount * 4) &&
               (!parts.constCount ||
                !memcmp(d->record + d->parts.registers, record + parts.registers, (size_t)parts.constCount * 4)) &&
               sameNames(d);
    });
    if (!data) {
        data = new ShaderData;
        data->isPixelShader = isPixel;
        data->record = (uint8_t*)MEM_ALLOC_COPY(record, bytes, 0);
        data->bytes = bytes;
        data->parts = parts;
        // Takes the most recently freed id before making a new one: with 0, 1 and 2 in use,
        // releasing 1 makes the next program 1 again, and the array does not grow.
        if (cache->m_freeIds.Count()) {
            data->id = cache->m_freeIds.Last();
            cache->m_freeIds.SetCount(cache->m_freeIds.Count() - 1);
        } else {
            data->id = cache->m_shaderData.Count();
        }
        if (cache->m_shaderData.Count() <= data->id) {
            unsigned old = cache->m_shaderData.Count();
            cache->m_shaderData.SetCount(data->id + 1);
            memset(cache->m_shaderData.Ptr() + old, 0, (data->id + 1 - old) * sizeof(ShaderData*));
        }
        cache->m_shaderData[data->id] = data;
        table.Add(data, hash);
    }
    ++data->refCount;
    return data->id;
}

// Gives back one reference. The last one destroys the program together with the vertex shaders
// made from it.
void DxShaderCacheReleaseData(DxShaderCache* cache, uint32_t id) {
    ShaderData* data = id < cache->m_shaderData.Count() ? cache->m_shaderData[id] : nullptr;
    if (NEVER(!data))
        return;
    ASSERT_TEXT(data->refCount, "prevCount");
    if (data->refCount > 1) {
        --data->refCount;
        return;
    }
    cache->m_shaderData[id] = nullptr;
    cache->m_freeIds.Add(id);
    // These entries are keyed by the id that was just freed. If one stayed in m_entries, a new
    // program reusing the id would be answered with the old shader.
    for (VsEntry* entry : data->entries)
        cache->DestroyEntry(entry);
    data->entries.Free();
    cache->DestroyData(data);
}

// Returns the shader and its constant map, making both on the first request. The map points into
// the cache and lasts until the program is released. A null result can come with a valid map when
// the device refused the shader or there is no device.
IDirect3DPixelShader9* DxShaderCacheGetPixelShader(DxShaderCache* cache, uint32_t id, const DxConstPair** map,
                                                   uint32_t* mapCount) {
    *map = nullptr;
    *mapCount = 0;
    ASSERT_TEXT(id < cache->m_shaderData.Count(), "pixelShaderId < m_shaderData.Count()");
    ShaderData* data = id < cache->m_shaderData.Count() ? cache->m_shaderData[id] : nullptr;
    ASSERT_TEXT(data && data->id == id, "ptr->id == pixelShaderId");
    if (!data)
        return nullptr;
    if (NEVER(!data->isPixelShader))
        return nullptr;
    if (!data->mapBuilt) {
        data->mapBuilt = true;
        BuildConstMap(*data, &data->constMap);
        if (cache->m_context->device)
            DX_CHECK(cache->m_context->device->CreatePixelShader((const DWORD*)data->Tokens(), &data->pixelShader));
    }
    *map = data->constMap.Ptr();
    *mapCount = data->constMap.Count();
    return data->pixelShader;
}

// Finds or makes the vertex shader for a precompiled program, or generates one when `id` is
// DX_NO_VALUE. The result may be null, and that outcome is cached too. The map belongs to the
// cache entry.
IDirect3DVertexShader9* DxShaderCacheGetVertexShader(DxShaderCache* cache, uint32_t id, uint32_t lighting,
                                                     uint32_t fvf, uint32_t texGenCount, const uint32_t* texGen,
                                                     uint32_t matrixCount, const DxConstPair** map,
                                                     uint32_t* mapCount) {
    *map = nullptr;
    *mapCount = 0;
    // Unused words stay zero, so the hash and the memcmp over all eight see the same key whatever
    // lies behind the caller's list.
    uint32_t words[8] = {};
    if (id != DX_NO_VALUE) {
        // A precompiled program does not vary with these inputs. Clearing them makes requests with
        // different lighting or formats share one entry instead of creating the same shader
        // repeatedly.
        lighting = fvf = 0;
        texGenCount = 0;
    } else {
        ASSERT_TEXT(texGenCount < 8, "texGenCount < arrsize(key.texGen)");
        if (texGenCount > DX_MAX_TEXGEN)
            texGenCount = DX_MAX_TEXGEN;
        for (uint32_t i = 0; i < texGenCount; ++i)
            words[i] = texGen[i];
    }
    uint32_t hash = EntryHash(id, lighting, fvf, words);
    VsEntry* entry = cache->m_entries.Find(hash, [&](const VsEntry* e) {
        return e->dataId == id && e->lighting == lighting && e->fvf == fvf && e->texGenCount == texGenCount &&
               !memcmp(e->texGen, words, sizeof(words));
    });
    if (!entry) {
        entry = new VsEntry;
        entry->lighting = lighting;
        entry->fvf = fvf;
        entry->dataId = id;
        entry->texGenCount = texGenCount;
        memcpy(entry->texGen, words, sizeof(words));
        IDirect3DDevice9* device = cache->m_context->device;
        if (id != DX_NO_VALUE) {
            ShaderData* data = id < cache->m_shaderData.Count() ? cache->m_shaderData[id] : nullptr;
            if (NEVER(!data)) {
                delete entry;
                return nullptr;
            }
            ASSERT_TEXT(data->id == id, "data->id == vertexShaderId");
            if (NEVER(data->isPixelShader)) {
                delete entry;
                return nullptr;
            }
            // Lets DxShaderCacheReleaseData find and destroy this shader along with its program.
            data->entries.Add(entry);
            BuildConstMap(*data, &entry->constMap);
            if (device)
                DX_CHECK(device->CreateVertexShader((const DWORD*)data->Tokens(), &entry->shader));
        } else {
            uint32_t word = lighting;
            // Generates, checks and creates, and on failure retries with a simpler lighting word
            // until the device accepts or nothing is left to reduce. Only `word` changes; the
            // entry keeps the lighting asked for, so the next request for it finds the reduced
            // shader at once.
            for (;;) {
                entry->constMap.Clear();
                bool made = Dx9ShaderGenerate(&cache->m_tokens, &entry->constMap, word, fvf, texGenCount, words,
                                              matrixCount) &&
                            !DxShaderCheck(cache->m_tokens.Ptr(), cache->m_tokens.Count(),
                                           cache->m_context->adapter.vsConstants);
                if (made && device &&
                    SUCCEEDED(device->CreateVertexShader((const DWORD*)cache->m_tokens.Ptr(), &entry->shader)))
                    break;
                entry->shader = nullptr;
                if (!device)
                    break;
                LogMsg(LOG_WARNING, "Failed to create vertex shader, reducing complexity.\n");
                if (!Dx9ShaderReduce(&word)) {
                    // Nothing could be made, so the map left by the last attempt is dropped and
                    // the entry is cached with neither shader nor constants.
                    entry->constMap.Clear();
                    break;
                }
            }
        }
        cache->m_entries.Add(entry, hash);
    }
    *map = entry->constMap.Ptr();
    *mapCount = entry->constMap.Count();
    return entry->shader;
}

// Gives back the programs of one pass. If the shader state or cache is already gone, the
// references went with it and nothing is left to do.
void DxShaderCacheReleasePass(DxDeviceContext* context, uint32_t pixelId, uint32_t vertexId) {
    DxShaderState* state = context->shaders;
    if (!state || !state->cache)
        return;
    if (pixelId != DX_NO_VALUE)
        DxShaderCacheReleaseData(state->cache, pixelId);
    if (vertexId != DX_NO_VALUE)
        DxShaderCacheReleaseData(state->cache, vertexId);
}

// Counts programs in use and skips the holes left by released ids, so the result can be smaller
// than the array.
uint32_t DxShaderCacheDataCount(DxShaderCache* cache) {
    uint32_t count = 0;
    for (ShaderData* data : cache->m_shaderData)
        count += data != nullptr;
    return count;
}

uint32_t DxShaderCacheVertexCount(DxShaderCache* cache) { return cache->m_entries.CountNodes(); }

// ---- Precompiled material shaders ----------------------------------------

namespace dx9cache {

// Own copy of one pass, complete enough that ApplyPass never reads the material file's data again.
struct PassEntry {
    uint32_t cullMode = D3DCULL_NONE;
    uint32_t pixelId = DX_NO_VALUE;
    uint32_t vertexId = DX_NO_VALUE;
    uint32_t key = 0;
    uint32_t passFlags = 0;
    TArray<uint32_t> renderStates;
    // Source layer of each sampler, parallel to the positions in samplerLists.
    TArray<uint32_t> samplerLayers;
    TArray<uint32_t> texGen;
    // Parallel to texGen: the mapped layer for each texture coordinate, or DX_NO_VALUE if it has
    // none.
    TArray<uint32_t> texLayers;
    TArray<uint32_t> samplerLists;   // count, then the position of each list, then the lists
};

class DxShaderBinary : public DxShader {
public:
    DxShaderBinary(DxDeviceContext* context, DdiId shaderId) : DxShader(context, shaderId) {}
    ~DxShaderBinary() override;
    bool     ApplyPass(uint32_t pass, DxPassOutputs* out) override;
    uint32_t PassCount() const override { return m_passes.Count(); }
    bool     GetVertexInfo(uint32_t pass, DxVertexInfo* out) const override;
    bool     IsValid() const override { return m_technique != DX_NO_VALUE; }

    void Create();

private:
    void BuildPasses(const DxChunkView& chunk, uint32_t technique, uint32_t flags, uint32_t layerCount,
                     const int32_t* layerMap);
    void ReleasePasses();

    // Offset of the chosen technique in the chunk. Once the passes are built it only serves as the
    // sign that the shader is usable.
    uint32_t m_technique = DX_NO_VALUE;
    TArray<PassEntry*> m_passes;
};

// Raises a sampler list to anisotropic filtering at `maxAniso`, unless it
// asks for point filtering or more anisotropy.
void RaiseSamplerList(const uint32_t* list, uint32_t count, uint32_t maxAniso, TArray<uint32_t>* out) {
    // A list is a mask word followed by one value for each set bit, lowest state first. It is
    // spread out by state number here, so that states can be added and the list packed again in
    // the same order.
    uint32_t value[32] = {};
    uint32_t mask = list[0];
    const uint32_t* v = list + 1;
    for (uint32_t s = 0; s < 32; ++s)
        if (mask >> s & 1)
            value[s] = *v++;
    // The list stays as it is without an anisotropy limit, with point minification, with point or
    // no mip filtering, or if it already asks for more than maxAniso.
    bool keep = !maxAniso || (mask >> D3DSAMP_MINFILTER & 1 && value[D3DSAMP_MINFILTER] == D3DTEXF_POINT) ||
                (mask >> D3DSAMP_MIPFILTER & 1 && value[D3DSAMP_MIPFILTER] <= D3DTEXF_POINT) ||
                (mask >> D3DSAMP_MAXANISOTROPY & 1 && value[D3DSAMP_MAXANISOTROPY] > maxAniso);
    if (keep) {
        out->AddRange(list, count);
        return;
    }
    // With maxAniso 16, the list 0x40, 2 (linear minification) becomes 0x4C0, 3, 2, 16:
    // anisotropic minification, linear mip filtering and the limit. Other states in the list are
    // kept.
    mask |= 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER | 1u << D3DSAMP_MAXANISOTROPY;
    value[D3DSAMP_MINFILTER] = D3DTEXF_ANISOTROPIC;
    value[D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
    value[D3DSAMP_MAXANISOTROPY] = maxAniso;
    out->Add(mask);
    for (uint32_t s = 0; s < 32; ++s)
        if (mask >> s & 1)
            out->Add(value[s]);
}

DxShaderBinary::~DxShaderBinary() { ReleasePasses(); }

// Returns the program references that BuildPasses took before deleting the passes that remember
// them.
void DxShaderBinary::ReleasePasses() {
    for (PassEntry* pass : m_passes) {
        DxShaderCacheReleasePass(m_context, pass->pixelId, pass->vertexId);
        delete pass;
    }
    m_passes.Free();
}

// Copies the passes of one technique out of the chunk. The offsets here are followed with few
// tests because Create has already run the whole chunk through DxShaderBinaryCheckData; it must
// not be called on unchecked data.
void DxShaderBinary::BuildPasses(const DxChunkView& chunk, uint32_t technique, uint32_t flags, uint32_t layerCount,
                                 const int32_t* layerMap) {
    DxDeviceContext* context = m_context;
    DxShaderCache* cache = IDxShaderState(context)->cache;
    ASSERT_TEXT(chunk.U32(technique) == AMAT_DATA_CHUNK_TECHNIQUE, "technique->id == AMAT_DATA_CHUNK_TECHNIQUE");
    uint32_t passCount = chunk.U32(technique + 16), passTable = 0;
    if (passCount)
        chunk.Rel(technique + 20, (uint64_t)passCount * 4, &passTable);
    uint32_t samplerTable = 0, shaderTable = 0;
    uint32_t samplerCount = chunk.U32(8), shaderCount = chunk.U32(16);
    chunk.Rel(12, (uint64_t)samplerCount * 4, &samplerTable);
    if (shaderCount)
        chunk.Rel(20, (uint64_t)shaderCount * 4, &shaderTable);
    uint32_t wanted = 0, caps = context->adapter.caps, maxAniso = 0;
    IDxGetMetric(context, GR_METRIC_CAPS, &caps);
    // Anisotropy is raised only when the option is exactly 1, and then to the highest level the
    // capabilities offer. Zero leaves the sampler lists unchanged.
    if (IDxGetMetric(context, GR_METRIC_SHADER_OPTION, &wanted) && wanted == 1)
        maxAniso = caps & DX_CAP_ANISOTROPY_16 ? 16 : caps & DX_CAP_ANISOTROPY_8 ? 8 : caps & DX_CAP_ANISOTROPY_4 ? 4 : 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        uint32_t r = 0, at = 0;
        chunk.Rel(passTable + 4 * p, DX9S_PASS_BYTES, &r);
        ASSERT_TEXT(chunk.U32(r) == AMAT_DATA_CHUNK_PASS, "passData->id == AMAT_DATA_CHUNK_PASS");
        auto* entry = new PassEntry;
        m_passes.Add(entry);
        uint32_t passFlags = chunk.U32(r + 48);
        entry->passFlags = passFlags;
        // The material's flags override those of the pass: flags 0x10 with pass flag 0x1 gives
        // D3DCULL_NONE, although the pass alone would give D3DCULL_CCW.
        entry->cullMode = flags & 0x4    ? D3DCULL_CCW
                          : flags & 0x8  ? D3DCULL_CW
                          : flags & 0x10 ? D3DCULL_NONE
                          : passFlags & 0x1 ? D3DCULL_CCW
                          : passFlags & 0x2 ? D3DCULL_CW
                                            : D3DCULL_NONE;
        uint32_t rsWords = chunk.U32(r + 8);
        if (rsWords && chunk.Rel(r + 12, (uint64_t)rsWords * 4, &at))
            for (uint32_t w = 0; w < rsWords; ++w)
                entry->renderStates.Add(chunk.U32(at + 4 * w));
        // A list shorter than two words is replaced by two zeros, so ApplyPass always has at least
        // that many to hand over.
        if (entry->renderStates.Count() < 2) {
            entry->renderStates.SetCount(2);
            entry->renderStates[0] = entry->renderStates[1] = 0;
        }
        uint32_t samplers = chunk.U32(r + 16);
        entry->samplerLists.Add(samplers);
        // Reserves the position words before a list is appended. With two samplers and a first
        // list of three words, the array starts 2, 3, 6 and the lists follow at 3 and 6.
        entry->samplerLists.SetCount(1 + samplers, 1 + samplers);
        if (samplers && chunk.Rel(r + 20, (uint64_t)samplers * 4, &at)) {
            for (uint32_t k = 0; k < samplers; ++k) {
                uint32_t index = chunk.U32(at + 4 * k), record = 0, list = 0;
                chunk.Rel(samplerTable + 4 * index, DX9S_SAMPLER_RECORD_BYTES, &record);
                entry->samplerLayers.Add(chunk.U32(record));
                // Taken just before the list is appended, since RaiseSamplerList may make it
                // longer than it is in the file.
                entry->samplerLists[1 + k] = entry->samplerLists.Count();
                uint32_t words = chunk.U32(record + 4);
                TArray<uint32_t> copy;
                if (words && chunk.Rel(record + 8, (uint64_t)words * 4, &list)) {
                    for (uint32_t w = 0; w < words; ++w)
                        copy.Add(chunk.U32(list + 4 * w));
                } else {
                    // A sampler without states still gets a list, an empty mask, because ApplyPass
                    // reads a mask word for each sampler.
                    copy.Add(0);
                }
                RaiseSamplerList(copy.Ptr(), copy.Count(), maxAniso, &entry->samplerLists);
            }
        }
        uint32_t texCoords = chunk.U32(r + 32), genAt = 0, layerAt = 0;
        if (texCoords && chunk.Rel(r + 36, (uint64_t)texCoords * 4, &genAt) &&
            chunk.Rel(r + 40, (uint64_t)texCoords * 4, &layerAt)) {
            for (uint32_t k = 0; k < texCoords; ++k) {
                entry->texGen.Add(chunk.U32(genAt + 4 * k));
                uint32_t word = chunk.U32(layerAt + 4 * k), layer = word & 0xFF;
                uint32_t mapped = DX_NO_VALUE;
                // The low byte selects a layer of the material and bit 0x100 is carried over: word
                // 0x102 with layerMap[2] equal to 5 becomes 0x105. A layer that is out of range or
                // mapped to a negative number becomes DX_NO_VALUE.
                if (word != DX_NO_VALUE && layer < layerCount && layerMap && layerMap[layer] >= 0)
                    mapped = (uint32_t)layerMap[layer] + (word & 0x100);
                entry->texLayers.Add(mapped);
            }
        }
        uint32_t ps = chunk.U32(r + 24), vs = chunk.U32(r + 28), record = 0;
        ASSERT_TEXT(ps < shaderCount, "passData->pixelShader < m_data->shaderCount");
        // The size word does not count the 8-byte header, hence the 8 added to it. Each successful
        // add takes a reference that ReleasePasses returns.
        if (ps < shaderCount && chunk.Rel(shaderTable + 4 * ps, DX9S_SHADER_RECORD_BYTES, &record))
            entry->pixelId = DxShaderCacheAddData(cache, chunk.p + record, 8 + chunk.U32(record + 4));
        // A vertex index outside the table means that the pass brings no program; vertexId then
        // stays DX_NO_VALUE, which DxShaderCacheGetVertexShader takes as a request to generate
        // one.
        if (vs < shaderCount && chunk.Rel(shaderTable + 4 * vs, DX9S_SHADER_RECORD_BYTES, &record))
            entry->vertexId = DxShaderCacheAddData(cache, chunk.p + record, 8 + chunk.U32(record + 4));
        entry->key = chunk.U32(r + 44) + (flags & 0x1000 ? 0x10 : 0);
    }
}

// Loads the material's shader data and picks a technique. Each early return leaves m_technique
// unset, so failure shows only through IsValid.
void DxShaderBinary::Create() {
    DxDeviceContext* context = m_context;
    if (!g_dxUpcalls.materialGetBinary || !IDxShaderState(context)->cache)
        return;
    uint32_t bytesLeft = 0, flags = 0, layerCount = 0;
    const int32_t* layerMap = nullptr;
    const uint8_t* data =
        g_dxUpcalls.materialGetBinary(m_shaderId, AMAT_CHUNK_SHADERS, &bytesLeft, &flags, &layerCount, &layerMap);
    if (!data)
        return;
    if (const char* why = DxShaderBinaryCheckData(data, bytesLeft, layerCount, context->adapter.vsConstants)) {
        LOG_AT(LOG_WARNING, "Invalid shader data for %u.", m_shaderId);
        LOG_AT(LOG_NOTE, "Shader data %u refused: %s.", m_shaderId, why);
        return;
    }
    // The length stored at offset 4 excludes the 8 bytes of chunk header, so the view covers both.
    DxChunkView chunk{data, 8 + DxRead32(data + 4)};
    uint32_t quality = 3;
    IDxGetMetric(context, GR_METRIC_SHADER_DETAIL, &quality);
    uint32_t techniqueCount = chunk.U32(24), table = 0;
    if (!quality || !techniqueCount || !chunk.Rel(28, (uint64_t)techniqueCount * 4, &table))
        return;
    uint32_t psVersion = context->adapter.psVersion & 0xFFFF, vsVersion = context->adapter.vsVersion & 0xFFFF;
    uint32_t chosen = DX_NO_VALUE, lastUsable = DX_NO_VALUE;
    // Takes the first technique in file order that the device supports and the quality setting
    // allows. At quality 2 with techniques h, m and l, the first is only remembered and m is
    // chosen.
    for (uint32_t i = 0; i < techniqueCount && chosen == DX_NO_VALUE; ++i) {
        uint32_t t = 0, name = 0;
        chunk.Rel(table + 4 * i, DX9S_TECHNIQUE_BYTES, &t);
        uint32_t versions = chunk.U32(t + 24);
        // The low half is the pixel shader version needed and the high half the vertex shader
        // version: 0x03000200 needs vertex shader 3.0 and pixel shader 2.0.
        if ((versions & 0xFFFF) > psVersion || versions >> 16 > vsVersion)
            continue;
        lastUsable = t;
        chunk.Rel(t + 8, 1, &name);
        switch (chunk.p[name]) {
        case 'h': if (quality >= 3) chosen = t; break;
        case 'm': if (quality >= 2) chosen = t; break;
        case 'l': if (quality >= 1) chosen = t; break;
        default:
            LOG_AT(LOG_WARNING, "Invalid shader technique name for %u.", m_shaderId);
            chosen = t;
            break;
        }
    }
    // Every supported technique asks for more quality than is set, so the last of them is used
    // instead of none. At quality 1 with only h and m, that is m.
    if (chosen == DX_NO_VALUE)
        chosen = lastUsable;
    if (chosen != DX_NO_VALUE) {
        m_technique = chosen;
        BuildPasses(chunk, chosen, flags, layerCount, layerMap);
    }
    if (m_passes.Count()) {
        if (g_dxUpcalls.idSetLoaded)
            g_dxUpcalls.idSetLoaded(context->id, DDI_ID_MATERIAL, m_shaderId);
    } else {
        // A technique without passes cannot draw, so the shader reports itself as invalid.
        m_technique = DX_NO_VALUE;
    }
}

// Sets the device state of one pass and reports what the caller needs to bind textures and
// constants. The pointers in `out` refer to the pass entry and the cache, so they must not outlive
// this shader.
bool DxShaderBinary::ApplyPass(uint32_t pass, DxPassOutputs* out) {
    if (pass >= m_passes.Count())
        return false;
    ASSERT_TEXT(m_technique != DX_NO_VALUE, "m_technique != (unsigned)-1");
    DxDeviceContext* context = m_context;
    DxShaderState* state = IDxShaderState(context);
    const PassEntry& entry = *m_passes[pass];
    IDxShaderApplyRenderStates(context, entry.renderStates.Count(), entry.renderStates.Ptr());
    // Set after the render state list, so the cull mode worked out in BuildPasses wins over one
    // the list may contain.
    IDxShaderSetRenderState(context, D3DRS_CULLMODE, entry.cullMode);
    uint32_t samplers = entry.samplerLists[0];
    // Both arrays use the mask and value form of the state lists: one sets projected texture
    // coordinates, the other is an empty mask that sets nothing itself.
    static const uint32_t projected[] = {1u << D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED};
    static const uint32_t empty[] = {0};
    for (uint32_t s = 0; s < samplers; ++s) {
        // The texGen list can be shorter than the sampler count, so the length is tested before
        // the element is read.
        bool four = s < entry.texGen.Count() && entry.texGen[s] != DX_NO_VALUE && (entry.texGen[s] & DX_TEXGEN_XYZW);
        if (four)
            IDxShaderApplyStageStates(context, s, 2, projected);
        else
            IDxShaderApplyStageStates(context, s, 1, empty);
    }
    for (uint32_t s = 0; s < samplers; ++s) {
        uint32_t at = entry.samplerLists[1 + s];
        const uint32_t* list = entry.samplerLists.Ptr() + at;
        // The length is not stored; it is the mask word plus one value for each set bit.
        IDxShaderApplySamplerStates(context, s, 1 + (uint32_t)__builtin_popcount(list[0]), list);
    }
    *out = DxPassOutputs();
    IDirect3DPixelShader9* ps = nullptr;
    if (state->cache && entry.pixelId != DX_NO_VALUE)
        ps = DxShaderCacheGetPixelShader(state->cache, entry.pixelId, &out->psConstMap, &out->psConstCount);
    // Skips the device call when the shader is already set. A null `ps` also goes through here and
    // clears a shader left from the previous pass.
    if (ps != state->pixelShader) {
        if (context->device)
            DX_CHECK(context->device->SetPixelShader(ps));
        state->pixelShader = ps;
    }
    if (context->hazeEnabled) {
        uint32_t flags = entry.passFlags;
        // The pass flags can replace the haze colour with black, mid grey or white, tested in that
        // order; without one of them the context's own colour is used.
        IDxShaderSetFogColor(context, flags & 0x80    ? 0x00000000u
                                      : flags & 0x100 ? 0xFF7F7F7Fu
                                      : flags & 0x200 ? 0xFFFFFFFFu
                                                      : IDxShaderHazeColor(context));
    }
    out->samplerCount = samplers;
    out->samplerLayers = entry.samplerLayers.Ptr();
    out->texCoordCount = entry.texGen.Count();
    out->texGen = entry.texGen.Ptr();
    out->texTransforms = entry.texLayers.Ptr();
    out->passFlags = entry.passFlags;
    return true;
}

// Gives the caller the vertex side of a pass without touching the device. `texGen` points into the
// pass and stays valid as long as the shader.
bool DxShaderBinary::GetVertexInfo(uint32_t pass, DxVertexInfo* out) const {
    if (NEVER(pass >= m_passes.Count()))
        return false;
    const PassEntry& entry = *m_passes[pass];
    out->dataId = entry.vertexId;
    out->key = entry.key;
    out->texGenCount = entry.texGen.Count();
    out->texGen = entry.texGen.Ptr();
    return true;
}

}  // namespace dx9cache

// Returns an object even if loading failed; the caller has to ask IsValid before using it.
DxShader* DxShaderBinaryCreate(DxDeviceContext* context, DdiId shaderId) {
    auto* shader = new dx9cache::DxShaderBinary(context, shaderId);
    shader->Create();
    return shader;
}
