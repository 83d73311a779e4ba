// Material effects: up to four effect ids (1 to 255) active on an instance,
// packed into its effect word, and the effect table ("AMET", version 1)
// saying what each effect word does to every material: texture layers
// appended to layered materials, replacement material files with their own
// textures and shader constants for binary materials.
//
// The table is outside data.  It is checked whole when it is loaded (the
// header only when the data holds it; every offset, count and index; keys
// and references in ascending order) and a bad table is refused whole.  A
// loaded table is counted: material sets built with it hold it, so loading
// another table never leaves a set pointing into freed data.
#pragma once

#include "engine/model/mdlmat.h"
#include "engine/model/mdlroute.h"

#include <stdint.h>

constexpr uint32_t AMET_MAGIC = 0x54454D41;   // "AMET"
constexpr uint32_t AMET_VERSION = 1;
constexpr uint32_t AMET_HEADER_BYTES = 76;
constexpr uint32_t AMET_LAYERED_BYTES = 28;
constexpr uint32_t AMET_ENTRY_BYTES = 32;
constexpr uint32_t AMET_FLAG_IDS = 0x1;
constexpr uint32_t MODEL_EFFECT_TABLE_FILE_ID = 206255;

enum : uint32_t {
    MDL_EFFECT_TABLE_NORMAL = 0,
    MDL_EFFECT_TABLE_ALTERNATE = 1,
    MDL_EFFECT_TABLES = 2,
};

// A checked layered effect record.
struct MdlEffectLayered {
    uint32_t flags;
    uint32_t count;             // at most 16 kept
    uint32_t op[MDL_MAX_LAYERS];
    uint32_t texType[MDL_MAX_LAYERS];
    uint32_t texIndex[MDL_MAX_LAYERS];
    uint32_t texFlags[MDL_MAX_LAYERS];
    int32_t  texArray[MDL_MAX_LAYERS];
};

// A binary effect entry, checked (its arrays lie in the table).
struct MdlEffectEntry {
    uint32_t        fileId;       // id mode
    const wchar_t*  path;         // path mode: a copy; null or "" for none
    uint32_t        texCount;
    const uint8_t*  texTypes;     // u32 each, unaligned
    const uint8_t*  texIndices;
    uint32_t        paramCount;
    const uint8_t*  paramNameIdx; // u32 each: into the table's parameter names
    const uint8_t*  paramTypes;
    const uint8_t*  paramValues;
};

struct MdlEffectAllocator;
struct MdlEffectData {
    uint32_t          refCount = 1;
    const MdlEffectAllocator* allocator = nullptr;   // of the buffer
    uint8_t*          buffer = nullptr;
    uint32_t          bytes = 0;
    bool              idMode = false;
    uint32_t          effectCount = 0;
    uint32_t*         keys = nullptr;
    MdlEffectLayered* layered = nullptr;     // effectCount
    uint32_t          binaryRefCount = 0;         // binary material references
    uint32_t*         refIds = nullptr;      // id mode
    wchar_t**         refPaths = nullptr;    // path mode, lower case
    MdlEffectEntry*   entries = nullptr;     // effectCount x binaryRefCount
    uint32_t          texCount = 0;
    HGrTexture*       textures = nullptr;
    uint32_t          colorCount = 0;
    HGrTexture*       colors = nullptr;
    const uint8_t*    vectors = nullptr;     // 16 bytes each
    uint32_t          vectorCount = 0;       // as many as the data holds
    wchar_t**         texPaths = nullptr;    // path mode: texCount copies
    uint64_t          names = 0;             // offsets of the name table, textures, colours
    uint64_t          texOffsets = 0;
    uint64_t          colorOffsets = 0;
    TArray<void*>     blocks;
};

// Checks and converts a table image (the bytes are copied).  Null with the
// reason in *why when it is refused.  Textures are not opened here.
MdlEffectData* MdlEffectParse(const void* data, uint32_t bytes, const char** why);
void           IMdlEffectDataAddRef(MdlEffectData* data);
void           IMdlEffectDataRelease(MdlEffectData* data);
const char*    IMdlEffectParamName(const MdlEffectData* data, const MdlEffectEntry* entry, uint32_t param);

// Where table images live (tests put a guard-page allocator in place; null
// restores the heap).
struct MdlEffectAllocator {
    void* (*alloc)(uint32_t bytes);
    void  (*free)(void* block);
};
void IMdlEffectSetAllocator(const MdlEffectAllocator* allocator);

// The tables.
void ModelEffectsLoadTables(uint32_t fileId, const wchar_t* path);
bool ModelEffectsInitialize(uint32_t table, const wchar_t* fileName);
void ModelEffectsDestroy(uint32_t table);
MdlEffectData* IMdlEffectTable(uint32_t table);   // null when empty
// The folder "ArtRoot" names, else "C:\art\", ending in a separator.
void IMdlEffectArtRoot(wchar_t out[MDL_PATH_CHARS]);

// Index of the effect word in the table, or -1.
int32_t IMdlEffectFind(const MdlEffectData* table, uint32_t effectWord);
// Appends the effect's layers while the material has fewer than 16; false
// when the table has no entry (or no data).
bool IMdlEffectFindLayered(const MdlEffectData* table, uint32_t effectWord, MdlLayers* layers,
                           uint32_t reservedTransform, uint32_t* contributed, const MdlEffectLayered** record);
// The binary material of a set: with its effect entry (*entry) or without.
HGrMaterial IMdlMtlCreateBinary(CModelGeom* geom, uint32_t index, const MdlEffectData* table, uint32_t key,
                                const HGrTexture* blitTexs, uint32_t setFlags, const MdlEffectEntry** entry);

void IMdlAddEffect(MdlInstanceMtls* inst, uint32_t id);
void IMdlRemoveEffect(MdlInstanceMtls* inst, uint32_t id);
void IMdlBindEffectConstants(MdlInstanceMtls* inst, MdlMtlSet* set);
