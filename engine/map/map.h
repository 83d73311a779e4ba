// The map world: the loaded map of the calling thread's property context
// (slot PROP_SLOT_MAP), its chunk file and its load and expansion.
//
// A map file is a chunked container ("ffyz", type 3 for client maps, 1 for
// the others) whose chunk identifiers are kind | chunk type << 24 | stage << 28.
// Each kind has a data chunk and optionally a dependency list of UTF-16 file
// names, at one of three stages: raw (as edited), stripped (as shipped, stream
// 0 of the map's archive file) and bloated (expanded for loading, stream 1,
// written by the client itself).  Every byte of a map file is untrusted: a
// malformed chunk fails the load with a report naming it, never an assertion.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/map/services/mapprogress.h"

#include <stdint.h>

enum : uint32_t {
    MAP_STAGE_RAW   = 0,
    MAP_STAGE_STRIP = 1,
    MAP_STAGE_BLOAT = 2,
    MAP_STAGES      = 3,
};

enum : uint32_t {
    MAP_TYPE_CLIENT        = 0,
    MAP_TYPE_EDIT          = 1,
    MAP_TYPE_SERVER        = 2,
    MAP_TYPE_EDIT_BLOATED  = 3,
    MAP_TYPES              = 4,
};

enum : uint32_t {
    MAP_CHUNK_TYPE_DATA         = 0,
    MAP_CHUNK_TYPE_DEPENDENCIES = 1,
};

constexpr uint32_t MAP_CHUNK_TYPE_SHIFT = 24;
constexpr uint32_t MAP_CHUNK_STAGE_SHIFT = 28;

enum : uint32_t {
    MAP_KIND_HEADER      = 0,
    MAP_KIND_EDITOR_OLD  = 1,
    MAP_KIND_TERRAIN     = 2,
    MAP_KIND_ZONES       = 3,
    MAP_KIND_PROPS       = 4,
    MAP_KIND_OBSOLETE1   = 5,
    MAP_KIND_WATER       = 6,
    MAP_KIND_MISSION     = 7,
    MAP_KIND_PATH        = 8,
    MAP_KIND_ENVIRONMENT = 9,
    MAP_KIND_LOCATIONS   = 10,
    MAP_KIND_OBSOLETE2   = 11,
    MAP_KIND_PARAMS      = 12,
    MAP_KIND_EDITOR      = 13,
    MAP_KIND_COLLISION   = 14,
    MAP_KIND_LIGHT       = 15,
    MAP_KIND_SHORE       = 16,
    MAP_KIND_SIGHT       = 17,
    MAP_KIND_SOUND       = 18,
    MAP_KIND_CUBEMAP     = 19,
    MAP_KIND_VISDATA     = 20,
    MAP_KIND_OCCLUDERS   = 21,
    MAP_KIND_PATHENGINE  = 22,
    MAP_KINDS            = 23,
};

constexpr uint32_t MAP_HEADER_MAGIC = 0x39871124;
constexpr uint32_t MAP_HEADER_VERSION = 3;
constexpr uint32_t MAP_RIFF_TYPE_CLIENT = 3;
constexpr uint32_t MAP_RIFF_TYPE_OTHER = 1;
constexpr float    MAP_DEFAULT_DIMS = 6144.0f;

inline uint32_t MapChunkId(uint32_t kind, uint32_t chunkType, uint32_t stage) {
    return kind | chunkType << MAP_CHUNK_TYPE_SHIFT | stage << MAP_CHUNK_STAGE_SHIFT;
}

struct MapObject;

struct MapRect {
    float x0, y0, x1, y1;
};

struct PathTrapezoid;

// A position on the walkable planes: plane 0 is the ground, further planes
// are the walkable layers of props; the trapezoid is a hint of the path
// data (null: none).  An in-memory record only: its size differs between
// targets, so it is never written raw to a file or a message.
struct MapPoint {
    float                x, y;
    uint32_t             plane;
    const PathTrapezoid* trapezoid;
};

// The caller's parameter, handed unchanged to every import step.
typedef uintptr_t MapParam;
// Name translation of MapDataBloat: (name, 260, output, param) -> output.
typedef const wchar_t* (*MapNameTranslateProc)(const wchar_t* name, uint32_t chars, wchar_t* output, void* param);

// Loads `filename` (a path, an archive file-id path or "(null)") into slot 5,
// replacing the map there.  1 when the named map was installed; 0 when it was
// broken and the empty default map took its place (the caller then deletes
// and downloads the file again), or when not even that could be made.
int        MapLoad(const wchar_t* filename, MapParam param, MapProgressProc callback, void* userData);
// The loader behind MapLoad.  A non-empty `buffer` holds the file's bytes and
// is loaded instead; an empty one receives a copy of the bytes read.
MapObject* MapLoadFile(const wchar_t* filename, uint32_t mapType, MapParam param, TArray<uint8_t>* buffer,
                       MapProgress* progress);
// Expands a stripped map into stream 1 of its archive file.
int        MapBloatToBuffer(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* buffer,
                            MapProgressProc callback, void* userData);
void       MapDestroy();
bool       MapIsCreated();
void       MapCinematicBegin();
void       MapCinematicEnd();

MapObject* MapCreateEmpty(uint32_t mapType, float width, float height, MapProgress* progress);
// Null, with a report naming the failing chunk, when the data is no map of a
// loadable stage or a chunk is missing or corrupt.
MapObject* MapDataLoad(uint32_t mapType, const wchar_t* filename, MapParam param, uint32_t dataBytes,
                       const void* data, MapProgress* progress);
// Converts a map from the stage before `stage` to `stage`, appending the new
// container to `buffer`; false, with a report, when a chunk fails.
bool       MapDataBloat(const wchar_t* filename, uint32_t dataBytes, const void* data, uint32_t mapType,
                        uint32_t stage, MapProgress* progress, TArray<uint8_t>* buffer,
                        MapNameTranslateProc translate, void* translateParam);
void       MapObjectDestroy(MapObject* map);
// "Map '<name>' <what> chunk '<kind> <stage> <type>'"
void       MapReport(unsigned severity, const wchar_t* filename, const char* what, uint32_t kind, uint32_t stage,
                     uint32_t chunkType);

// The loaded map's rectangle; false (rectangle zeroed) without a map.
bool       MapGetRect(MapRect* rect);
// The map number the path log lines name; 0 without a map.
uint32_t   MapGetMissionId();
void       MapSetMissionId(uint32_t missionId);

// Path queries on the loaded map's walkable space (false or +infinity
// without a map or path data).
// Whether the point lies on its plane's walkable area and in no obstacle.
bool       MapIsPointWalkable(const MapPoint& point);
// A route of at most maxCount points from start to goal (the start not
// among them): one straight walk when it arrives, else the path search
// within `bound`.  Points closer than the float epsilon give the goal alone.
void       MapFindPath(const MapPoint& start, const MapPoint& goal, float bound, uint32_t maxCount,
                       uint32_t* pathCount, MapPoint* pathArray);
// The walk from start along direction for its length (plus half a unit):
// mode 1 stops at the first wall, mode 0 slides along walls.  A zero
// direction gives the start alone.
void       MapWalkDirection(const MapPoint& start, const float direction[2], uint32_t mode, uint32_t maxCount,
                            uint32_t* pathCount, MapPoint* pathArray);
// The walking distance between two points, the same both ways and at most
// limit + 1 (limit + 1 when no route arrives): straight when `straight` is
// set or the points are within a unit on one plane, else along a found route.
float      MapPathDistance(const MapPoint& a, const MapPoint& b, float limit, uint32_t straight);
// Seconds (in units of velocity) until a circle of `radius` at the point,
// moving with the velocity, touches a path obstacle inside `rect`
// (left, bottom, right, top); +infinity when none.
float      MapObstacleTimeToHit(const MapPoint& point, const float velocity[2], float radius, const float rect[4],
                                float obstacleCenter[2], float* obstacleRadius);
// Finds the trapezoid under the point on its plane, or within 50 units of
// it: the point moves onto the walkable area and keeps the trapezoid as its
// hint.  False, with the point unchanged, when its plane has none near.
bool       MapPathQueryTrapezoid(MapPoint* point);
// One straight step of at most `distance` from start along a unit
// direction, stopped by the first wall.  *end is where the step ends (the
// start when it cannot begin) and `normal` the unit normal of the wall that
// stopped it, facing back against the step ((0, 0) when nothing did).
enum : uint32_t {
    MAP_STEP_DONE    = 0,  // the whole distance was walked
    MAP_STEP_BLOCKED = 1,  // a wall stopped the step short
    MAP_STEP_NONE    = 2,  // the start lies on no walkable plane
};
uint32_t   MapPathStep(const MapPoint& start, const float direction[2], float distance, MapPoint* end,
                       float normal[2]);
// False when the loaded map's path data did not rebuild to the checksum
// the map was shipped with, so its walkable space may differ from the
// server's; true without a map or path data.
bool       MapPathIsInSync();
// The loaded map's path state: which of its planes are switched off (props
// switch them), to keep and put back.  Bit p % 32 of word p / 32 is set for
// a disabled plane p.  Without a map or path data the state has no planes;
// a state of another plane count is refused with a log line (false).
struct MapPathState {
    uint32_t         planes = 0;
    TArray<uint32_t> disabled;
};
void       MapPathGetState(MapPathState* out);
bool       MapPathSetState(const MapPathState& state);

// Sight on the loaded map: whether the segment from..to is blocked by the
// solids of the classes in flags (bits 2 and 3; 0 stands for bit 3) and,
// with MAP_SEGMENT_TERRAIN, by the terrain; *fraction (may be null) is the
// nearest contact along the segment, 1 without one.  0 without a map.
constexpr uint32_t MAP_SEGMENT_TERRAIN = 0x10;
int        MapSegmentTest(const Vec3& from, const Vec3& to, uint32_t flags, float* fraction);
// The same for a thick segment: the solids' planes pushed out by radius.
int        MapSegmentTestRadius(const Vec3& from, const Vec3& to, uint32_t flags, float radius, float* fraction);
// The loaded map's placement state of a keyed object (switches solids that
// count only in one state).
void       MapSetSightState(int32_t key, uint32_t value);

// Terrain queries on the loaded map (answers of 0 or false without a map).
// The highest ground under a circle around the point; a point off the map
// is logged and taken 1 unit inside its edge.  normal may be null.
bool       MapQueryAltitude(const MapPoint& point, float radius, float* altitude, Vec3* normal);
float      MapGetAltitude(const MapPoint& point, float radius);
float      MapGetTerrainAltitude(float x, float y, float radius);
void       MapGetSurfaceNormal(const MapPoint& point, float radius, Vec3* normal);
// distance: the search length on entry, the hit's on return.
bool       MapIntersectTerrain(const Vec3& start, const Vec3& direction, float* distance);
// The displayed terrain's profile under a segment (at least two points).
bool       MapTraceTerrainLine(const Vec2& start, const Vec2& end, TArray<Vec3>* lineVertices);
constexpr uint32_t MAP_ELEMENTS = 2;
void       MapGetElement(float size[2], uint32_t element);
void       MapSetTerrainBudget(uint32_t budget);
void       MapTerrainSetUpdate(uint32_t enable);

struct MapMissionStart;
// Start record `index` of a start type (below MAP_MISSION_START_TYPES), null
// out of range; the count of a type; the mission's default view.
const MapMissionStart* MapGetMissionStart(uint32_t type, uint32_t index);
uint32_t               MapGetMissionStartCount(uint32_t type);
void                   MapGetMissionCamera(float position[3], float direction[3]);
