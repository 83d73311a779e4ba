// The chunk lists of the map types and the three walks over them: creating
// an empty map, loading the bloated stage, and converting a file from one
// stage to the next.
#include "engine/map/mapint.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/riff.h"
#include "base/rtl/str.h"
#include "engine/map/mappath.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/mdlmat.h"

namespace {
// One row of a chunk list. Order matters: the walks that create, load and bloat go from first to
// last, and destruction goes from last to first, so a kind may rely on the ones listed before it.
struct MapTypeEntry {
    uint32_t id;
    uint32_t flags;  // bit 0: MapDataBloat drops the kind's dependency list
};

// What a map type consists of. loadStage picks the chunk ids MapDataLoad looks up and is handed to
// the create and destroy steps; riffType is the type given to files that MapDataBloat writes.
struct MapTypeInfo {
    const MapTypeEntry* list;
    uint32_t            count;
    uint32_t            loadStage;
    uint32_t            riffType;
};

constexpr uint32_t MAP_ENTRY_DROP_DEPENDENCIES = 0x1;

// Params must stay ahead of the kinds that can be created, because MapDataLoad sizes an absent
// kind from the params rect already in the map.
const MapTypeEntry s_clientList[] = {
    {MAP_KIND_HEADER, 0},    {MAP_KIND_PARAMS, 0},      {MAP_KIND_PROPS, 0},       {MAP_KIND_ZONES, 0},
    {MAP_KIND_COLLISION, 0}, {MAP_KIND_CUBEMAP, 0},     {MAP_KIND_TERRAIN, 0},     {MAP_KIND_MISSION, 0},
    {MAP_KIND_WATER, 0},     {MAP_KIND_PATH, 0},        {MAP_KIND_ENVIRONMENT, 0}, {MAP_KIND_LOCATIONS, 0},
    {MAP_KIND_LIGHT, 0},     {MAP_KIND_SHORE, 0},       {MAP_KIND_SIGHT, 0},       {MAP_KIND_SOUND, 0},
    {MAP_KIND_VISDATA, 0},   {MAP_KIND_OCCLUDERS, 0},   {MAP_KIND_PATHENGINE, 0},
};

const MapTypeEntry s_editList[] = {
    {MAP_KIND_HEADER, 0},      {MAP_KIND_PARAMS, 0},    {MAP_KIND_EDITOR_OLD, 0}, {MAP_KIND_PROPS, 0},
    {MAP_KIND_ZONES, 0},       {MAP_KIND_COLLISION, 0}, {MAP_KIND_CUBEMAP, 0},    {MAP_KIND_TERRAIN, 0},
    {MAP_KIND_MISSION, 0},     {MAP_KIND_WATER, 0},     {MAP_KIND_PATH, 0},       {MAP_KIND_ENVIRONMENT, 0},
    {MAP_KIND_LOCATIONS, 0},   {MAP_KIND_LIGHT, 0},     {MAP_KIND_SHORE, 0},      {MAP_KIND_SIGHT, 0},
    {MAP_KIND_SOUND, 0},       {MAP_KIND_VISDATA, 0},   {MAP_KIND_OCCLUDERS, 0},  {MAP_KIND_PATHENGINE, 0},
    {MAP_KIND_EDITOR, 0},
};

// The two flagged kinds lose their dependency lists only when bloated; MapDataLoad ignores the
// flag and reads a list wherever it finds one.
const MapTypeEntry s_serverList[] = {
    {MAP_KIND_HEADER, 0},  {MAP_KIND_PARAMS, 0},    {MAP_KIND_PROPS, MAP_ENTRY_DROP_DEPENDENCIES},
    {MAP_KIND_TERRAIN, MAP_ENTRY_DROP_DEPENDENCIES}, {MAP_KIND_MISSION, 0}, {MAP_KIND_PATH, 0},
    {MAP_KIND_LOCATIONS, 0}, {MAP_KIND_SIGHT, 0},   {MAP_KIND_PATHENGINE, 0},
};

// Fills the first two fields of MapTypeInfo together, so the count follows the list when a row is
// added.
#define MAP_LIST(list) list, (uint32_t)(sizeof(list) / sizeof(list[0]))
// Indexed by map type, so the rows must keep the order of the type constants. The edit list serves
// two types that differ only in the stage they load.
const MapTypeInfo s_typeInfo[MAP_TYPES] = {
    {MAP_LIST(s_clientList), MAP_STAGE_BLOAT, MAP_RIFF_TYPE_CLIENT},
    {MAP_LIST(s_editList), MAP_STAGE_RAW, MAP_RIFF_TYPE_OTHER},
    {MAP_LIST(s_serverList), MAP_STAGE_BLOAT, MAP_RIFF_TYPE_OTHER},
    {MAP_LIST(s_editList), MAP_STAGE_BLOAT, MAP_RIFF_TYPE_OTHER},
};

const wchar_t* const s_stageText[MAP_STAGES] = {L"Raw", L"Stripped", L"Bloated"};
// Indexed by the chunk type's lowest bit.
const wchar_t* const s_typeText[2] = {L"Data", L"Dependencies"};

IMapStepTraceProc s_trace;

// Called before the step runs, so a step that then fails has been reported too.
void Trace(uint32_t kind, const char* step) {
    if (s_trace)
        s_trace(kind, step);
}

// Either type is accepted for any map type; what the file lacks shows up later, chunk by chunk.
bool RiffTypeIsMap(uint32_t bytes, const void* data) {
    uint32_t type = RiffGetType(bytes, data);
    return type == MAP_RIFF_TYPE_CLIENT || type == MAP_RIFF_TYPE_OTHER;
}

void LogNotRiff(const wchar_t* filename) {
    wchar_t name[MAP_PATH_MAX_CHARS];
    IMapNameForLog(filename, name, MAP_PATH_MAX_CHARS);
    LogMsg(LOG_WARNING, L"Map '%s' is not a valid riff type", name);
}

const MapChunkInfo& ChunkInfo(const MapTypeEntry& entry) {
    ASSERT_TEXT(entry.id < MAP_KINDS, "ptr->id < arrsize(s_chunkInfo)");
    return s_chunkInfo[entry.id];
}

// A failed walk leaves the progress where the walk found it.
struct ProgressMark {
    // Taken before a walk's first push. A walk that breaks out skips the pop of its current kind,
    // so Rewind cuts the task stack back to the saved depth and restores the base.
    MapProgress* progress;
    unsigned     depth;
    float        base;
    explicit ProgressMark(MapProgress* p) : progress(p), depth(p->tasks.Count()), base(p->base) {}
    void Rewind() {
        progress->tasks.SetCount(depth);
        progress->base = base;
    }
};

// Reads a kind's dependency list into `names` (with its terminating empty
// string); true when there is none or it was read.
bool ReadNames(HRiff riff, uint32_t id, TArray<wchar_t>* names) {
    uint32_t bytes;
    const void* data = RiffChunkLock(riff, id, &bytes);
    if (!data)
        return true;
    bool ok = MapPathRead(bytes, data, names);
    RiffChunkUnlock(riff, id);
    // The extra zero ends the list: names a and bc become a, 0, b, c, 0, 0. A chunk that is there
    // but lists no names still yields one zero, so the array is not empty and the chunk counts as
    // read.
    if (ok)
        names->Add(0);
    return ok;
}
// A chunk's first steps, alike in loading and bloating: its dependency
// names (when asked for) and its data, locked.  CHUNK_ABSENT:
// neither is there and the chunk kind can create itself; CHUNK_FAILED sets
// what went wrong.
enum ChunkStep { CHUNK_READ, CHUNK_ABSENT, CHUNK_FAILED };
struct ChunkData {
    uint32_t    id = 0;  // of the data, locked when chunk is set
    uint32_t    bytes = 0;
    const void* chunk = nullptr;
};
ChunkStep BeginChunk(HRiff riff, const MapTypeEntry& entry, const MapChunkInfo& info, uint32_t stage, bool readNames,
                     TArray<wchar_t>* names, ChunkData* data, const char** what, uint32_t* failedType) {
    // The array is shared by all kinds of a walk, so the names of the kind before must go first.
    names->Clear();
    if (readNames && !ReadNames(riff, MapChunkId(entry.id, MAP_CHUNK_TYPE_DEPENDENCIES, stage), names)) {
        *what = "corrupt";
        *failedType = MAP_CHUNK_TYPE_DEPENDENCIES;
        // No lock is held on either failure: ReadNames has released its chunk, and in the other
        // case there was no data to lock.
        return CHUNK_FAILED;
    }
    data->id = MapChunkId(entry.id, MAP_CHUNK_TYPE_DATA, stage);
    data->chunk = RiffChunkLock(riff, data->id, &data->bytes);
    // A dependency list alone is enough, so the caller may get CHUNK_READ with a null chunk and
    // must test it before unlocking.
    if (data->chunk || !names->IsEmpty())
        return CHUNK_READ;
    // A kind without a create step cannot be made up, which makes its chunk mandatory. failedType
    // keeps the caller's preset, the data chunk.
    if (!info.create) {
        *what = "missing";
        return CHUNK_FAILED;
    }
    return CHUNK_ABSENT;
}

}  // namespace

void IMapSetStepTrace(IMapStepTraceProc proc) { s_trace = proc; }

// A null name is logged as an empty one. The width of 8 counts the 0x prefix, so file id 0x1234
// gives 0x001234.
void IMapNameForLog(const wchar_t* filename, wchar_t* out, uint32_t chars) {
    if (!filename)
        filename = L"";
    if (uint32_t fileId = ExtractArchiveFileId(filename))
        StrPrintf(out, chars, L"%#08x", fileId);
    else
        StrPrintf(out, chars, L"%s", filename);
}

// An unknown kind or stage prints as a question mark instead of indexing past its table. The what
// text is narrow, hence %S in the wide format.
void MapReport(unsigned severity, const wchar_t* filename, const char* what, uint32_t kind, uint32_t stage,
               uint32_t chunkType) {
    wchar_t name[MAP_PATH_MAX_CHARS];
    IMapNameForLog(filename, name, MAP_PATH_MAX_CHARS);
    LogMsg(severity, L"Map '%s' %S chunk '%s %s %s'", name, what, kind < MAP_KINDS ? s_chunkInfo[kind].name : L"?",
           stage < MAP_STAGES ? s_stageText[stage] : L"?", s_typeText[chunkType & 1]);
}

// Makes the bare object with its component pointers null; the chunk walks fill them in. The caller
// owns it.
MapObject* IMapObjectCreate(uint32_t mapType) {
    auto* map = new MapObject;
    map->type = mapType;
    // The grid's cached heights belong to the map that was there before.
    MapVisReset();
    MapOverlaysUseMap(&map->overlays, map);
    return map;
}

// Releases only what the object holds itself. The component pointers are raw, so the kinds'
// destroy steps must have run before this or their components leak.
void IMapObjectFree(MapObject* map) {
    MapVisDestroy();
    MapOverlaysDestroy(&map->overlays);
    MapMissionFree(&map->mission);
    map->renderModels.Free();
    delete map;
}

MapObject* MapCreateEmpty(uint32_t mapType, float width, float height, MapProgress* progress) {
    if (NEVER(mapType >= MAP_TYPES))
        return nullptr;
    const MapTypeInfo& type = s_typeInfo[mapType];
    MapObject* map = IMapObjectCreate(mapType);
    for (uint32_t i = 0; i < type.count; ++i) {
        const MapChunkInfo& info = ChunkInfo(type.list[i]);
        // Each kind gets an equal share, 1/19 for the client list, and uses it up even when it has
        // no create step.
        MapProgressPush(progress, 1.0f / (float)type.count);
        if (info.create) {
            Trace(type.list[i].id, "create");
            info.create(width, height, mapType, type.loadStage, progress, map);
        }
        MapProgressPop(progress);
    }
    return map;
}

// Destroys the first count kinds in reverse: a count of 3 runs rows 2, 1, 0, and a count of 0 runs
// none. After a failed load the failing row is left out, so a load step that returns 0 must leave
// nothing of its own in the map.
static void DestroyBefore(const MapTypeInfo& type, uint32_t count, uint32_t stage, MapObject* map) {
    for (uint32_t i = count; i-- > 0;) {
        const MapChunkInfo& info = ChunkInfo(type.list[i]);
        Trace(type.list[i].id, "destroy");
        if (info.destroy)
            info.destroy(stage, map);
    }
}

// Builds a map from a file in memory by walking the type's list once. Any failure undoes the kinds
// already made and returns null, so the caller gets either a whole map or none.
MapObject* MapDataLoad(uint32_t mapType, const wchar_t* filename, MapParam param, uint32_t dataBytes,
                       const void* data, MapProgress* progress) {
    if (NEVER(mapType >= MAP_TYPES) || NEVER(!filename) || NEVER(!dataBytes) || NEVER(!data))
        return nullptr;
    if (!RiffTypeIsMap(dataBytes, data)) {
        LogNotRiff(filename);
        return nullptr;
    }

    const MapTypeInfo& type = s_typeInfo[mapType];
    const uint32_t stage = type.loadStage;
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, dataBytes, data);
    MapObject* map = IMapObjectCreate(mapType);
    ProgressMark mark(progress);
    TArray<wchar_t> names;

    // Outlives the loop because after a break it names the failing row, both for the report and as
    // the count of kinds to destroy.
    uint32_t i = 0;
    const char* what = nullptr;
    uint32_t failedType = MAP_CHUNK_TYPE_DATA;
    for (; i < type.count; ++i) {
        const uint32_t kind = type.list[i].id;
        const MapChunkInfo& info = ChunkInfo(type.list[i]);
        ASSERT_TEXT(info.load, "info.load");
        MapProgressPush(progress, 1.0f / (float)type.count);
        ChunkData read;
        const ChunkStep step = BeginChunk(riff, type.list[i], info, stage, true, &names, &read, &what, &failedType);
        if (step == CHUNK_FAILED)
            break;
        const uint32_t id = read.id, bytes = read.bytes;
        const void* chunk = read.chunk;
        if (step == CHUNK_ABSENT) {
            Trace(kind, "create");
            // The size comes from the params chunk loaded earlier in this walk: x from -100 to 300
            // gives a width of 400.
            const MapRect& r = map->params.rect;
            info.create(r.x1 - r.x0, r.y1 - r.y0, mapType, stage, progress, map);
            MapProgressPop(progress);
            continue;
        }
        Trace(kind, "import");
        // The chunk can be null here when only a dependency list was found, and names is null when
        // there is no list.
        int ok = info.load ? info.load(stage, filename, mapType, param, bytes, chunk,
                                       names.IsEmpty() ? nullptr : names.Ptr(), progress, map)
                           : 0;
        // Unlocked before the result is looked at, so the failure path leaves no chunk locked when
        // the riff is closed.
        if (chunk)
            RiffChunkUnlock(riff, id);
        if (!ok) {
            what = "corrupt";
            break;
        }
        MapProgressPop(progress);
    }
    HandleClose(riff);

    if (what) {
        MapReport(LOG_WARNING, filename, what, type.list[i].id, stage, failedType);
        // The kinds go before the object, since their destroy steps still work on the map.
        DestroyBefore(type, i, stage, map);
        IMapObjectFree(map);
        mark.Rewind();
        return nullptr;
    }
    IMapSelectVariant(map);
    return map;
}

// Converts a file to the given stage from the one before it, kind by kind. The result reaches
// buffer only when all kinds succeeded; on failure buffer is not touched.
bool MapDataBloat(const wchar_t* filename, uint32_t dataBytes, const void* data, uint32_t mapType, uint32_t stage,
                  MapProgress* progress, TArray<uint8_t>* buffer, MapNameTranslateProc translate,
                  void* translateParam) {
    ASSERT(filename);
    ASSERT(dataBytes);
    ASSERT(data);
    ASSERT_TEXT(mapType < MAP_TYPES, "mapType < MAP_TYPES");
    ASSERT_TEXT(stage < MAP_STAGES, "mapStage < MAP_STAGES");
    ASSERT_TEXT(mapType != MAP_TYPE_EDIT || stage == MAP_STAGE_RAW,
                "mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW");
    if (!filename || !dataBytes || !data || mapType >= MAP_TYPES || stage >= MAP_STAGES || NEVER(!buffer))
        return false;
    if (!RiffTypeIsMap(dataBytes, data)) {
        LogNotRiff(filename);
        return false;
    }

    const MapTypeInfo& type = s_typeInfo[mapType];
    // Stage 2 reads the chunks of stage 1; stage 0 has no predecessor and reads its own.
    const uint32_t source = stage ? stage - 1 : 0;
    HRiff src = RiffOpen(RIFF_OPEN_IN_PLACE, dataBytes, data);
    HRiff dst = RiffCreate(type.riffType);
    // Zeroed so that the clean-up below can tell by null which components no bloat step has handed
    // over.
    MapBloatState state = {};
    ProgressMark mark(progress);
    TArray<wchar_t> names, translated;
    TArray<uint8_t> pathBytes;

    uint32_t i = 0;
    const char* what = nullptr;
    uint32_t failedType = MAP_CHUNK_TYPE_DATA;
    for (; i < type.count; ++i) {
        const uint32_t kind = type.list[i].id;
        const MapChunkInfo& info = ChunkInfo(type.list[i]);
        MapProgressPush(progress, 1.0f / (float)type.count);
        ChunkData read;
        // With its list dropped, a kind is judged by its data alone: no data means absent, or
        // missing if it cannot be created.
        const bool readNames = !(type.list[i].flags & MAP_ENTRY_DROP_DEPENDENCIES);
        const ChunkStep step =
            BeginChunk(src, type.list[i], info, source, readNames, &names, &read, &what, &failedType);
        if (step == CHUNK_FAILED)
            break;
        const uint32_t srcId = read.id, bytes = read.bytes;
        const void* chunk = read.chunk;
        // An absent kind stays absent in the output; MapDataLoad creates it when the result is
        // loaded.
        if (step == CHUNK_ABSENT) {
            MapProgressPop(progress);
            continue;
        }

        const uint32_t dstId = MapChunkId(kind, MAP_CHUNK_TYPE_DATA, stage);
        TArray<uint8_t>* dest = RiffChunkWriteLock(dst, dstId);
        int ok = 1;
        if (info.bloat) {
            Trace(kind, "bloat");
            ok = info.bloat(stage, mapType, bytes, chunk, names.IsEmpty() ? nullptr : names.Ptr(), &state, progress,
                            dest);
        }
        // Covers kinds without a bloat step and steps that wrote nothing. A bloat step therefore
        // cannot turn existing data into an empty chunk: the source bytes would be copied instead.
        if (ok && dest->IsEmpty() && chunk)
            dest->AddRange((const uint8_t*)chunk, bytes);
        RiffChunkWriteUnlock(dst, dstId);
        if (chunk)
            RiffChunkUnlock(src, srcId);
        if (!ok) {
            what = "corrupt";
            break;
        }

        if (!names.IsEmpty()) {
            const wchar_t* list = names.Ptr();
            if (translate) {
                translated.Clear();
                // Steps from name to name until the empty one: for a, 0, b, c, 0, 0 it visits
                // offsets 0 and 2 and stops at 5.
                for (const wchar_t* name = names.Ptr(); *name; name += StrLen(name) + 1) {
                    wchar_t out[MAP_PATH_MAX_CHARS];
                    const wchar_t* dstName = translate(name, MAP_PATH_MAX_CHARS, out, translateParam);
                    if (NEVER(!dstName))
                        dstName = name;
                    // Copied at once with its zero, because dstName may point into out, which
                    // lasts only for this pass. A null translation has fallen back to the
                    // untranslated name.
                    translated.AddRange(dstName, StrLen(dstName) + 1);
                }
                translated.Add(0);
                list = translated.Ptr();
            }
            pathBytes.Clear();
            MapPathWrite(list, &pathBytes);
            const uint32_t depId = MapChunkId(kind, MAP_CHUNK_TYPE_DEPENDENCIES, stage);
            TArray<uint8_t>* depDest = RiffChunkWriteLock(dst, depId);
            depDest->AddRange(pathBytes.Ptr(), pathBytes.Count());
            RiffChunkWriteUnlock(dst, depId);
        }
        MapProgressPop(progress);
    }

    // Later kinds use these components, so they live until the walk is over and are freed here
    // whether it succeeded or not. The count drops by one for each, to balance the live-component
    // total.
    if (state.terrain) {
        TerrainDestroy(state.terrain);
        IMapComponentCounted(-1);
    }
    if (state.props) {
        PropsDestroy(state.props);
        IMapComponentCounted(-1);
    }
    if (state.zones) {
        ZonesDestroy(state.zones);
        IMapComponentCounted(-1);
    }
    if (state.collision) {
        MapCollisionFree(state.collision);
        delete state.collision;
        IMapComponentCounted(-1);
    }
    if (what) {
        // Reports the source stage, since the faulty chunk was looked up under that stage's id.
        MapReport(LOG_WARNING, filename, what, type.list[i].id, source, failedType);
        mark.Rewind();
    } else {
        RiffSave(dst, buffer);
    }
    HandleClose(src);
    HandleClose(dst);
    return !what;
}

// Runs the destroy steps with the same stage the kinds were created or loaded with. It also resets
// the global model-texture variant, so whoever keeps another map alive must select that map's
// variant again, as MapLoad does.
void MapObjectDestroy(MapObject* map) {
    if (NEVER(!map))
        return;
    ModelTexSetVariant(0);
    const MapTypeInfo& type = s_typeInfo[map->type];
    DestroyBefore(type, type.count, type.loadStage, map);
    IMapObjectFree(map);
}
