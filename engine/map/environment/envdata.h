// The environment's settings records, their pooled names and the reader of
// the Environment chunk.  Platform-free: nothing here touches a device, so
// the reader is fuzzed natively.
//
// The chunk is outside data.  Every table index, record index, name index,
// count and float is checked before use; a chunk that breaks a rule is
// refused as a whole (logged, null result, nothing left allocated), never an
// assertion.  Beyond the format's own rules the reader also refuses a polygon
// without points (its centre would be 0/0) and coordinates or water values
// that are not finite.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/math.h"
#include "engine/services/partition/partition.h"

#include <stddef.h>
#include <stdint.h>

constexpr uint32_t ENV_CHUNK_MAGIC = 0x92991030;
constexpr uint32_t ENV_CHUNK_VERSION = 16;  // the version word's low half

// Override flags: the groups a record sets.
enum : uint32_t {
    ENV_FLAG_CLOUDS = 0x001,
    ENV_FLAG_POST   = 0x002,
    ENV_FLAG_FOG    = 0x004,
    ENV_FLAG_LIGHT  = 0x008,
    ENV_FLAG_EXTRA  = 0x020,
    ENV_FLAG_SKY    = 0x040,
    ENV_FLAG_WATER  = 0x080,
    ENV_FLAG_WIND   = 0x100,
};

constexpr uint32_t ENV_TABLES = 8;         // clouds, post, fog, light, extra, sky, water, wind
constexpr uint32_t ENV_WATER_PARAMS = 9;
constexpr uint32_t ENV_WATER_TYPES = 4;
constexpr uint32_t ENV_WATER_FLAG_MASK = 0x7;
constexpr uint32_t ENV_TAG_INACTIVE = 0x1;
constexpr int32_t  ENV_GLOBAL_INDEX = -1;
constexpr float    ENV_PI = 3.14159265358979f;

// A pooled name: a shared, reference-counted UTF-16 copy, or null for none.
typedef const wchar_t* EnvName;

// Colours in stored byte order.
struct EnvColor3 {
    uint8_t b, g, r;
};
struct EnvColor4 {
    uint8_t b, g, r, a;
};

inline bool operator==(const EnvColor3& a, const EnvColor3& b) { return a.b == b.b && a.g == b.g && a.r == b.r; }
inline bool operator!=(const EnvColor3& a, const EnvColor3& b) { return !(a == b); }

// The settings of a record; everything after the header is what EnvFade
// copies.
struct EnvData {
    // header
    float    centerX, centerY;
    float    innerRadiusSq;  // polygons: the fade band's width squared
    float    outerRadiusSq;
    uint32_t overrideFlags;
    // clouds
    float    cloudOpacity, cloudFade, cloudHeight, cloudTiling, cloudSpeed;
    EnvName  cloudTexture;
    // post-processing
    float     bloom, filterAmount, filterTime;
    EnvColor3 filterColor;
    // fog (low and high stored negated)
    EnvColor3 fogColor;
    float     fogNear, fogFar, fogLow, fogHigh;
    // light
    EnvColor3 ambientColor;
    float     ambientIntensity;
    EnvColor3 diffuseColor;
    float     diffuseIntensity;
    float     lightAngle;
    // extra
    EnvName extraName;
    // sky
    float   skyDomeScale, skyHazeOffset, skyHazeFalloff;
    EnvName skyTexture[3];
    float   skyScroll[2];
    float   sunSize;
    EnvName sunTexture;
    // water
    uint32_t  waterType, waterFlags;
    float     waterLevel;
    float     waterParams[ENV_WATER_PARAMS];
    EnvColor4 waterColor[2];
    EnvName   waterTexture[2];
    // wind
    float windAzimuth, windElevation, windGust, windSpeed;
};

// Where the copied part of the settings starts.
constexpr size_t ENV_DATA_BODY = offsetof(EnvData, cloudOpacity);

struct EnvRecord;

struct EnvTag {
    CHashLink m_hashLink;
    uint32_t  tag;
    int32_t   index;  // in envArray, ENV_GLOBAL_INDEX for the global record
    uint32_t  flags;  // ENV_TAG_INACTIVE
};

struct EnvRecord {
    EnvData        data = {};
    int32_t        index = ENV_GLOBAL_INDEX;
    PartitionEntry partitionEntry;
    int32_t        queryMark = -1;  // the last blend that collected it
    EnvTag*        tag = nullptr;
    TArray<Vec2>   polygon{32};     // empty: a circle
};

// The settings of a map without an Environment chunk.
void EnvDataDefaults(EnvData* data);

// Name pool.  Intern takes one reference on the pooled copy of `name` (null
// and "" give null); Unref drops one.
EnvName  EnvNameIntern(const wchar_t* name);
void     EnvNameUnref(EnvName name);
uint32_t EnvNameGetRefs(EnvName name);  // for tests
uint32_t EnvNameGetPoolCount();         // for tests
// The eight name fields of a record.
void     EnvDataAddRefs(EnvData* data);
void     EnvDataRelease(EnvData* data);

// The records and tags of one environment: what the chunk gives.
struct EnvRecordSet {
    EnvRecordSet();
    ~EnvRecordSet();
    EnvRecordSet(const EnvRecordSet&) = delete;
    EnvRecordSet& operator=(const EnvRecordSet&) = delete;

    EnvRecord            global;
    TArray<EnvRecord*>   records{64};
    THashTable<EnvTag>   tags;
};

EnvRecord* EnvRecordSetGet(EnvRecordSet* set, int32_t index);  // null out of range; -1 the global record
EnvTag*    EnvRecordSetFindTag(const EnvRecordSet* set, uint32_t tag);
// Releases every name, deletes the records and tags; the global record gets
// the defaults again.
void       EnvRecordSetClear(EnvRecordSet* set);

// Reads the chunk into `set` (cleared first).  `strings`: zero-terminated
// UTF-16 names ending with an empty one (the loader's dependency list), or
// null; a name index beyond them is logged and taken as none.  False (set cleared,
// failure logged) when the chunk breaks a rule.
bool EnvDataImport(uint32_t bytes, const void* data, const wchar_t* strings, EnvRecordSet* set);

// The weight of a record's region at (x, y): false when the point lies
// outside it.  Equal inner and outer radii give 1 inside, 0 on the circle.
bool EnvRegionWeight(const EnvRecord& record, float x, float y, float* weight);
