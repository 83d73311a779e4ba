// Loading the map of the calling thread's property context: the archive's
// bloated stream first, a re-expansion of the stripped stream when that
// fails, and the empty default map when nothing else can be had.
#include "engine/map/mapint.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/map/mappath.h"
#include "engine/map/props/props.h"
#include "engine/map/sound/mapsound.h"
#include "engine/sound/sndapi.h"

// Streams of one archive file: Rebloat reads the stripped one and writes the bloated one, which
// LoadStream reads.
enum : uint32_t {
    MAP_STREAM_STRIPPED = 0,
    MAP_STREAM_BLOATED  = 1,
};

static void MapSlotDestroy(void* value) {
    if (value)
        MapObjectDestroy((MapObject*)value);
}

// Exists for its initialiser, which registers the slot's destroy function at start-up; the value
// itself is not used.
[[maybe_unused]] static const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_MAP, MapSlotDestroy);

// Null when the calling thread's context holds no map, which the callers below must test for.
static MapObject* MapGet() { return (MapObject*)PropContextGetSlot(PROP_SLOT_MAP); }

// Expands stripped bytes and stores them as the file's bloated stream. Returns nonzero only when
// both worked; if just the writing failed, buffer still holds the whole expansion.
static int MapBloatToArchive(uint32_t fileId, uint32_t mapType, uint32_t bytes, const void* data,
                             TArray<uint8_t>* buffer, MapProgress* progress) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    // Cleared before the input is checked, so a failed call does not leave a former expansion
    // behind.
    buffer->Clear();
    if (!bytes || !data)
        return 0;
    if (!MapDataBloat(path, bytes, data, mapType, MAP_STAGE_BLOAT, progress, buffer, nullptr, nullptr))
        return 0;
    unsigned error = 0;
    HFile out = FileOpenStream(nullptr, fileId, MAP_STREAM_BLOATED, FILE_OPEN_WRITE, &error);
    if (!out) {
        if (!EventIsPlayback()) {
            wchar_t name[MAP_PATH_MAX_CHARS];
            IMapNameForLog(path, name, MAP_PATH_MAX_CHARS);
            LogMsg(LOG_WARNING, L"Map '%s' could not be opened for writing", name);
        }
        return 0;
    }
    bool written = FileWrite(out, buffer->Ptr(), buffer->Count());
    HandleClose(out);
    return written;
}

// The buffer is optional: without one the expansion goes to a local array and survives only in the
// archive.
int MapBloatToBuffer(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* buffer,
                     MapProgressProc callback, void* userData) {
    MapProgress progress;
    MapProgressInit(&progress, callback, userData);
    TArray<uint8_t> local;
    int result = MapBloatToArchive(fileId, MAP_TYPE_CLIENT, bytes, data, buffer ? buffer : &local, &progress);
    MapProgressFree(&progress);
    return result;
}

// Loads one stream; an empty or unreadable stream loads nothing.
static MapObject* LoadStream(const wchar_t* filename, uint32_t fileId, uint32_t mapType, MapParam param,
                             TArray<uint8_t>* buffer, MapProgress* progress) {
    unsigned error = 0;
    // A file id of 0 means the name is an ordinary path, opened directly instead of as an archive
    // stream.
    HFile file = fileId ? FileOpenStream(nullptr, fileId, MAP_STREAM_BLOATED, FILE_OPEN_READ, &error)
                        : FileOpenPath(filename, FILE_OPEN_READ, &error);
    if (!file)
        return nullptr;
    MapObject* map = nullptr;
    uint32_t bytes = 0;
    if (const void* data = FileLock(file, &bytes)) {
        // Copied before parsing, so the caller gets the bytes even when they do not make a map.
        if (buffer)
            buffer->Assign((const uint8_t*)data, bytes);
        if (bytes)
            map = MapDataLoad(mapType, filename, param, bytes, data, progress);
        FileUnlock(file, data);
    }
    HandleClose(file);
    return map;
}

// Its progress has no callback and its buffer is thrown away: the result that counts is the new
// bloated stream, which the next LoadStream reads back.
static bool Rebloat(uint32_t fileId, uint32_t mapType) {
    unsigned error = 0;
    HFile file = FileOpenStream(nullptr, fileId, MAP_STREAM_STRIPPED, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    bool ok = false;
    uint32_t bytes = 0;
    if (const void* data = FileLock(file, &bytes)) {
        MapProgress progress;
        MapProgressInit(&progress, nullptr, nullptr);
        TArray<uint8_t> buffer(256);
        ok = MapBloatToArchive(fileId, mapType, bytes, data, &buffer, &progress);
        MapProgressFree(&progress);
        FileUnlock(file, data);
    }
    HandleClose(file);
    return ok;
}

MapObject* MapLoadFile(const wchar_t* filename, uint32_t mapType, MapParam param, TArray<uint8_t>* buffer,
                       MapProgress* progress) {
    // A filled buffer replaces the file altogether: nothing is opened, and bad bytes return null
    // without a second attempt.
    if (buffer && buffer->Count())
        return MapDataLoad(mapType, filename, param, buffer->Count(), buffer->Ptr(), progress);
    // This literal name asks for an empty map of the default size and is no failure.
    if (!StrCmp(filename, L"(null)")) {
        MapObject* map = MapCreateEmpty(mapType, MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS, progress);
        ASSERT(map);
        return map;
    }

    wchar_t name[MAP_PATH_MAX_CHARS];
    IMapNameForLog(filename, name, MAP_PATH_MAX_CHARS);
    const uint32_t fileId = ExtractArchiveFileId(filename);
    // Two attempts at most. An archive file that fails at attempt 0 is expanded again and read at
    // attempt 1; a plain path has no stripped stream and gives up after the first.
    for (uint32_t attempt = 0;; ++attempt) {
        if (MapObject* map = LoadStream(filename, fileId, mapType, param, buffer, progress))
            return map;
        if (attempt || !fileId)
            break;
        if (!EventIsPlayback())
            LogMsg(LOG_NOTE, L"Map file '%s' failed to load.  Attempting to re-bloat.", name);
        if (!Rebloat(fileId, mapType))
            break;
    }
    if (!EventIsPlayback())
        LogMsg(LOG_WARNING, L"Map '%s' failed to load", name);
    return nullptr;
}

// Replaces the context's map. The result tells whether the requested file loaded, not whether a
// map exists: 0 usually still leaves the default map in the slot.
int MapLoad(const wchar_t* filename, MapParam param, MapProgressProc callback, void* userData) {
    if (NEVER(!filename))
        return 0;
    MapProgress progress;
    MapProgressInit(&progress, callback, userData);
    MapObject* map = MapLoadFile(filename, MAP_TYPE_CLIENT, param, nullptr, &progress);
    // A broken map still leaves the client a map, but the caller hears of the
    // failure so that it can fetch the file again.
    int result = 1;
    if (!map) {
        result = 0;
        if (!EventIsPlayback())
            LogMsg(LOG_WARNING, "Creating default map");
        MapProgressReportTaskStart(&progress);
        map = MapCreateEmpty(MAP_TYPE_CLIENT, MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS, &progress);
        if (NEVER(!map)) {
            MapProgressFree(&progress);
            return 0;
        }
    }
    // The old map goes only once its successor is complete, so the early return above leaves it in
    // place.
    if (MapObject* old = MapGet())
        MapObjectDestroy(old);
    PropContextSetSlot(PROP_SLOT_MAP, map);
    // Sounds are occluded by the loaded map's solids and ground.
    SndSetSegmentTest(MapSegmentTest);
    // Destroying the old map reset the model-texture variant the new one chose.
    IMapSelectVariant(map);
    MapProgressFree(&progress);
    return result;
}

// The slot and the sound test are cleared first, so that nothing can reach the map through them
// while it is being torn down.
void MapDestroy() {
    if (MapObject* map = MapGet()) {
        PropContextSetSlot(PROP_SLOT_MAP, nullptr);
        SndSetSegmentTest(nullptr);
        MapObjectDestroy(map);
    }
}

bool MapIsCreated() { return MapGet() != nullptr; }

void MapCinematicBegin() {
    MapObject* map = MapGet();
    if (NEVER(!map))
        return;
    map->cinematic = 1;
    if (map->props)
        PropsSetFadeEnabled(map->props, false);
    // The zones' second sounds would talk over the cinematic; the ambient beds stay.
    MapSoundEnable(map->sound, false, true);
}

// Having no map is accepted here, since it may have been destroyed after MapCinematicBegin.
void MapCinematicEnd() {
    MapObject* map = MapGet();
    if (!map)
        return;
    map->cinematic = 0;
    if (map->props)
        PropsSetFadeEnabled(map->props, true);
    MapSoundEnable(map->sound, true, true);
}

// Writes rect in both cases, all zeros without a map, so a caller may ignore the result.
bool MapGetRect(MapRect* rect) {
    MapObject* map = MapGet();
    *rect = map ? map->params.rect : MapRect{0.0f, 0.0f, 0.0f, 0.0f};
    return map != nullptr;
}

// Points into the map's own list, so it must not be kept once the map is replaced or destroyed. An
// index past the end gives null.
const MapMissionStart* MapGetMissionStart(uint32_t type, uint32_t index) {
    ASSERT_TEXT(type < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    MapObject* map = MapGet();
    if (!map || type >= MAP_MISSION_START_TYPES || index >= map->mission.starts[type].Count())
        return nullptr;
    return &map->mission.starts[type][index];
}

uint32_t MapGetMissionStartCount(uint32_t type) {
    ASSERT_TEXT(type < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    MapObject* map = MapGet();
    if (!map || type >= MAP_MISSION_START_TYPES)
        return 0;
    return map->mission.starts[type].Count();
}

// Both vectors are written even without a map, then as zeros.
void MapGetMissionCamera(float position[3], float direction[3]) {
    MapObject* map = MapGet();
    ASSERT(map);
    for (uint32_t i = 0; i < 3; ++i) {
        position[i] = map ? map->mission.viewPos[i] : 0.0f;
        direction[i] = map ? map->mission.viewDir[i] : 0.0f;
    }
}

HGrTextureCube MapGetCubeMapTexture(const Vec3& point) {
    MapObject* map = MapGet();
    if (!map || !map->cubeMap)
        return nullptr;
    return MapCubeMapNearest(map->cubeMap, point);
}

// Answers only for which 1, and only when the first sample carries the flag; later samples are not
// searched.
HGrTextureCube MapGetCubeMapFirst(uint32_t which) {
    MapObject* map = MapGet();
    if (which != 1 || !map || !map->cubeMap || map->cubeMap->samples.IsEmpty())
        return nullptr;
    const MapCubeSample& first = map->cubeMap->samples[0];
    if (!(first.value & MAP_CUBEMAP_VALUE_FIRST))
        return nullptr;
    // The handle is a duplicate, so the caller has to close it and the map keeps its own.
    return (HGrTextureCube)HandleDuplicate(first.texture);
}
