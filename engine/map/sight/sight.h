// Sight: whether a straight segment between two 3-D points is blocked by the
// convex solids of the map's props and zone objects, and where it first is.
//
// The sight chunk (map kind 17) holds, after an 8-byte header ("THGS",
// version 2), three sized sub-chunks: a 2-D tree over the map rectangle
// (0), the placements with their world-to-model matrices (1) and the models
// with their solids (2).  The stored form is walked in place by byte offsets.
// It is outside data: the import checks every offset, count and index before
// anything walks it (children strictly forward and each node reached once,
// the tree no deeper than SIGHT_MAX_DEPTH, placements and solids inside
// their arrays) and refuses the chunk with a log line otherwise.
//
// Queries share per-placement stamps: one query at a time per sight object,
// on the map world's thread.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/map/map.h"

#include <stdint.h>

struct Sight;
struct Props;
struct ZonePlacement;

constexpr uint32_t SIGHT_MAGIC = 0x53474854;  // "THGS"
constexpr uint32_t SIGHT_VERSION = 2;
constexpr uint32_t SIGHT_MAX_DEPTH = 40;

// Solid flags: the first two make a solid count only while its placement's
// state is 1 or 2; the class bits are what a query's flags select.
enum : uint32_t {
    SIGHT_SOLID_STATE_1 = 0x1,
    SIGHT_SOLID_STATE_2 = 0x2,
    SIGHT_CLASS_LOW     = 0x4,
    SIGHT_CLASS_HIGH    = 0x8,
    SIGHT_CLASS_MASK    = 0xC,
    SIGHT_SOLID_FLAGS   = 0xF,
};

// An empty sight object (every query misses).
Sight* SightCreate(const MapRect& first, const MapRect& second);
// The expanded chunk; null, with a log line, when it is refused.
Sight* SightImport(const MapRect& first, const MapRect& second, uint32_t bytes, const void* data);
// Expands the stripped chunk (header and end tag) by building the tree from
// the props' and the zones' placements (either may be null; a zone object's
// model faces the fixed forward (0, 1, 0)), appending the expanded chunk to
// `buffer`; false, with a log line, on a malformed chunk.
bool   SightExpand(const MapRect& rect, uint32_t bytes, const void* data, const Props* props,
                   const ZonePlacement* zones, uint32_t zoneCount, MapProgress* progress, TArray<uint8_t>* buffer);
void   SightDestroy(Sight* sight);
// True when the segment from..to meets a selected solid; *fraction (0 to 1
// along the segment) is the nearest contact, 1 without one.  Flags select
// the solid classes (0 stands for SIGHT_CLASS_HIGH).  A radius above 0
// tests a thick segment: each solid's planes pushed out by the radius.
bool   SightIntersectLine(Sight* sight, const Vec3& from, const Vec3& to, uint32_t flags, float* fraction,
                          float radius);
// The state of the placement stored under `key`; an unknown key changes
// nothing.
void   SightSetPlacementState(Sight* sight, int32_t key, uint32_t value);
uint32_t SightGetPlacementCount(const Sight* sight);
