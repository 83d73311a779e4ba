// The expansion of stripped path data: the ground's outline traced from the
// terrain, the props' walkable layers, every plane built and written, the
// obstacle grid of the zones' circles, and the stored checksum compared with
// the CRC of what was written.  The stripped data is outside data: every
// read is bounded, and a failure leaves the output as it was found.
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/path/pathexpand.h"
#include "engine/map/path/pathmap.h"

#include "base/rtl/exe/crc.h"
#include "base/rtl/log.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mapwrite.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zones.h"

#include <math.h>

namespace {

constexpr uint32_t ZONE_OBSTACLE_LEVEL = 2;

// State handed from step to step. cur moves forward through the stripped input as each sub-chunk
// is consumed, while out only grows, and groundStarts and props carry results from one step to a
// later one.
struct Expansion {
    const PathExpandSources* src;
    MapProgress*             progress;
    const uint8_t*           cur;
    const uint8_t*           end;
    TArray<uint8_t>*         out;
    uint32_t                 sequence = 0;
    // Starts at 0 and is XORed with one CRC for the planes payload and one for the obstacles
    // payload, so it is complete only after both steps have run.
    uint32_t                 checksum = 0;
    TArray<Vec2>             groundStarts;
    // Filled by PathBuildGather during ExpandPlanes, then written out by ExpandProps.
    TArray<uint16_t>         props;
};

// Writes a header with size 0 and returns the position that End needs to fill in the real size
// once the payload is written. A position is kept, not a pointer, because out may move as it
// grows.
uint32_t Begin(uint32_t tag, TArray<uint8_t>* out) {
    uint32_t at = 0;
    MsChunkWriteHeader(MAP_STAGE_BLOAT, tag, 0, &at, out);
    return at;
}

void End(uint32_t at, TArray<uint8_t>* out) { MsChunkWriteSize(MAP_STAGE_BLOAT, at, out); }

// Passing the address of cur lets the header read move it to the payload. The sub-chunk's size is
// not asked for, so each step bounds its own reads by end.
bool OpenStripped(Expansion* x, uint32_t tag) {
    if (MsChunkReadHeader(MAP_STAGE_STRIP, &x->cur, x->end, tag, nullptr))
        return true;
    LogMsg(LOG_WARNING, "Path data: stripped sub-chunk %u missing", tag);
    return false;
}

bool ExpandHeader(Expansion* x) {
    MapReader in(x->cur, (uint32_t)(x->end - x->cur));
    // The version takes one byte in the stripped form but is written as four in the expanded form,
    // which is how PathDataRebuiltChecksum reads it back.
    const uint32_t magic = in.U32(), version = in.U8();
    x->sequence = in.U32();
    if (in.bad || magic != PATH_DATA_MAGIC || version != PATH_DATA_VERSION) {
        LogMsg(LOG_WARNING, "Path data: stripped header refused (magic %#x version %u)", magic, version);
        return false;
    }
    x->cur = in.cur;
    MapWriteU32(x->out, PATH_DATA_MAGIC);
    MapWriteU32(x->out, PATH_DATA_VERSION);
    MapWriteU32(x->out, x->sequence);
    return true;
}

bool ExpandStartPoints(Expansion* x) {
    if (!OpenStripped(x, PATH_CHUNK_START_POINTS))
        return false;
    MapReader in(x->cur, (uint32_t)(x->end - x->cur));
    const uint32_t count = in.U16();
    // Each point is two 4-byte floats. The 64-bit product and the check before the loop mean a
    // short input is refused before anything is written: 3 points need 24 bytes left.
    if (in.bad || (uint64_t)count * 8 > in.Left()) {
        LogMsg(LOG_WARNING, "Path data: %u ground start points cut short", count);
        return false;
    }
    const uint32_t at = Begin(PATH_CHUNK_START_POINTS, x->out);
    MapWriteU16(x->out, count);
    for (uint32_t i = 0; i < count; ++i) {
        // Separate declarators fix the read order, x before y; as arguments of one call, the two
        // reads could happen in either order.
        const float px = in.F32(), py = in.F32();
        x->groundStarts.Add({px, py});
        MapWriteF32(x->out, px);
        MapWriteF32(x->out, py);
    }
    End(at, x->out);
    x->cur = in.cur;
    return true;
}

bool ExpandPlanes(Expansion* x) {
    TArray<PathBuildSegment> segments;
    TArray<PathPortalEntry>  portals;
    TArray<PathStartEntry>   starts;
    if (!PathBuildGather(*x->src, x->groundStarts.Count(), x->groundStarts.Ptr(), &segments, &portals, &starts,
                         &x->props))
        return false;
    const uint32_t at = Begin(PATH_CHUNK_PLANES, x->out);
    // Taken after Begin so that the CRC covers only the payload, not the chunk header.
    // PathDataRebuiltChecksum relies on the same span.
    const uint32_t payload = x->out->Count();
    if (!PathBuildPlanes(x->props.Count(), segments, portals, starts, x->out))
        return false;
    End(at, x->out);
    x->checksum ^= CrcCompute(0, x->out->Ptr() + payload, x->out->Count() - payload);
    return true;
}

// Has no stripped counterpart and reads no input. It must follow ExpandPlanes, which fills the
// list.
bool ExpandProps(Expansion* x) {
    const uint32_t at = Begin(PATH_CHUNK_PROPS, x->out);
    MapWriteU16(x->out, x->props.Count());
    for (uint16_t p : x->props)
        MapWriteU16(x->out, p);
    End(at, x->out);
    return true;
}

bool ExpandObstacles(Expansion* x) {
    TArray<PathObstacle> circles;
    // Without zones the grid is still built and written, from an empty circle list, so the chunk
    // and its share of the checksum are always present.
    if (x->src->zones) {
        TArray<ZonePlacement> placements;
        ZonesGetPlacements(x->src->zones, ZONE_OBSTACLE_LEVEL, 1, &placements);
        for (const ZonePlacement& p : placements)
            if (p.radius > 0)
                circles.Add({p.position[0], p.position[1], p.radius});
    }
    PathObstacleGrid grid;
    PathObstacleGridBuild(x->src->rect, circles.Ptr(), circles.Count(), &grid);
    const uint32_t at = Begin(PATH_CHUNK_OBSTACLES, x->out);
    const uint32_t payload = x->out->Count();
    PathObstacleGridWrite(grid, x->out);
    End(at, x->out);
    x->checksum ^= CrcCompute(0, x->out->Ptr() + payload, x->out->Count() - payload);
    return true;
}

// A mismatch does not fail the expansion. The stored value is passed on unchanged, followed by a
// byte that is 1 when the rebuilt checksum differs and 0 when it agrees. It must run after the
// planes and obstacles steps.
bool ExpandChecksum(Expansion* x) {
    if (!OpenStripped(x, PATH_CHUNK_CHECKSUM))
        return false;
    MapReader in(x->cur, (uint32_t)(x->end - x->cur));
    const uint32_t stored = in.U32();
    // The stripped payload has one byte after the checksum; it is read past so that cur lands on
    // the next sub-chunk, and its value is not used.
    in.U8();
    if (in.bad) {
        LogMsg(LOG_WARNING, "Path data: checksum cut short");
        return false;
    }
    x->cur = in.cur;
    const uint32_t at = Begin(PATH_CHUNK_CHECKSUM, x->out);
    MapWriteU32(x->out, stored);
    x->out->Add(stored != x->checksum ? 1 : 0);
    End(at, x->out);
    if (stored != x->checksum)
        LogMsg(LOG_NOTE, "Path data: rebuilt planes differ from the stored checksum (%08x, rebuilt %08x)", stored,
               x->checksum);
    return true;
}

bool ExpandEnd(Expansion* x) {
    if (!OpenStripped(x, PATH_CHUNK_END))
        return false;
    const uint32_t at = Begin(PATH_CHUNK_END, x->out);
    End(at, x->out);
    return true;
}

}  // namespace

// Collects the input for PathBuildPlanes. Ground outline and ground starts go in first, as plane 0
// for the starts, and the props' records follow in their own order, because PathBuildPlanes walks
// all three lists forward once.
bool PathBuildGather(const PathExpandSources& src, uint32_t groundStartCount, const Vec2* groundStarts,
                     TArray<PathBuildSegment>* segments, TArray<PathPortalEntry>* portals,
                     TArray<PathStartEntry>* starts, TArray<uint16_t>* props) {
    TArray<PathSegmentRecord> records;
    TArray<Vec2> portalPoints;
    if (src.props) {
        TArray<PropCollisionPoint> points;
        PropsGetCollisionPoints(src.props, &points, &portalPoints);
        static_assert(sizeof(PropCollisionPoint) == sizeof(PathSegmentRecord), "one record layout");
        for (const PropCollisionPoint& p : points)
            records.Add({p.x, p.y, p.z, p.group, p.flags, p.portal, p.linkedGroup});
    }
    // Portal points are used in pairs, so an odd last one is dropped.
    if (portalPoints.Count() % 2)
        portalPoints.SetCount(portalPoints.Count() - 1);

    TerrainDims dims = {0, 0};
    TArray<float> heights;
    if (src.terrain) {
        // Loaded terrain wins over the raw height array. The raw array is taken only below 2^26
        // samples, with the product formed in 64 bits so that large dimensions cannot wrap past
        // the limit.
        TerrainMapCopyHeights(src.terrain, &dims, &heights);
    } else if (src.heights && (uint64_t)src.columns * src.rows < (1u << 26)) {
        dims = {src.columns, src.rows};
        heights.AddRange(src.heights, src.columns * src.rows);
    }
    PathTraceInput in = {};
    // The top byte of flags is the map type and the lowest bit is passed separately: flags
    // 0x02000001 gives mapType 2 and flagBit 1.
    in.mapType = src.flags >> 24;
    in.columns = dims.x;
    in.rows = dims.y;
    in.heights = heights.Ptr();
    in.left = src.rect.x0;
    in.top = src.rect.y1;
    in.flagBit = src.flags & 1;
    in.startCount = groundStartCount;
    in.starts = groundStarts;
    in.portalPointCount = portalPoints.Count();
    in.portalPoints = portalPoints.Ptr();
    PathTraceGround(in, segments);
    if (!segments->Count()) {
        LogMsg(LOG_WARNING, "Path data: the ground has no walkable outline");
        return false;
    }

    for (uint32_t i = 0; i < groundStartCount; ++i) {
        const Vec2& p = groundStarts[i];
        // Written as negated comparisons so that NaN is refused too. The limit keeps a quarter of
        // the coordinate within int16_t: 131070 / 4 is 32767.
        if (!(p.x < 131071.0f && p.x > -131071.0f) || !(p.y < 131071.0f && p.y > -131071.0f)) {
            LogMsg(LOG_WARNING, "Path data: ground start point (%g, %g) out of range", (double)p.x, (double)p.y);
            continue;
        }
        // Rounds to an integer, then drops to a multiple of 4 toward zero: 1002.2 becomes 1002,
        // then 250, then 1000, and -1002.2 becomes -1000.
        const int32_t x = (int16_t)((int32_t)lrint((double)p.x) / 4) * 4;
        const int32_t y = (int16_t)((int32_t)lrint((double)p.y) / 4) * 4;
        starts->Add({(double)x, (double)y, 0});
    }

    uint32_t base = 0, plane = 0xFFFFFFFF;
    for (uint32_t i = 0; i < records.Count(); ++i) {
        const PathSegmentRecord& r = records[i];
        // Portal indices restart at 0 for each plane, so base remembers where the current plane's
        // portals begin.
        if (r.plane != plane) {
            plane = r.plane;
            base = portals->Count();
        }
        if (r.flags & PATH_RECORD_START) {
            starts->Add({(double)r.x, (double)r.y, r.plane});
            continue;
        }
        // A segment runs from a record to the one after it. A record marked as an end, or the very
        // last one, has no successor to join.
        if ((r.flags & PATH_RECORD_END) || i + 1 == records.Count())
            continue;
        const PathSegmentRecord& next = records[i + 1];
        double x0 = r.x, y0 = r.y, x1 = next.x, y1 = next.y;
        // Segments are stored from the higher y to the lower, and on equal y from the larger x. A
        // record at (0, 0) followed by (4, 10) is swapped to start at (4, 10) with delta (-4,
        // -10).
        const bool ownIsStart = y0 > y1 || (y0 == y1 && x0 > x1);
        if (!ownIsStart) {
            double t = x0;
            x0 = x1, x1 = t;
            t = y0, y0 = y1, y1 = t;
        }
        if (x0 == x1 && y0 == y1) {
            LogMsg(LOG_FAILURE, "Degenerate pathing segment at (%g, %g)", x0, y0);
            continue;
        }
        // The segment keeps its plane in 16 bits. Testing before the portal is added avoids a
        // portal entry without a segment.
        if (r.plane > 0xFFFF)
            continue;
        PathBuildSegment s = {{x0, y0}, {x1, y1}, {x1 - x0, y1 - y0}, (uint16_t)r.plane, -1};
        if (r.flags & PATH_RECORD_PORTAL) {
            // The index must fit int16_t, where -1 means no portal; a segment past the limit is
            // left out together with its portal.
            const uint32_t index = portals->Count() - base;
            if (index >= 0x7FFF)
                continue;
            s.portal = (int16_t)index;
            const uint8_t right = (r.flags & PATH_RECORD_SIDE_RIGHT) ? 1 : 0;
            const uint8_t left = (r.flags & PATH_RECORD_SIDE_LEFT) ? 1 : 0;
            // Reversing a segment exchanges its sides, so the bits swap as well: a record with
            // only the right flag gives 1 when kept in order and 2 when swapped.
            const uint8_t sides = ownIsStart ? (uint8_t)(right | left << 1) : (uint8_t)(left | right << 1);
            portals->Add({(uint16_t)r.plane, r.otherPlane, r.portalId, sides});
        }
        segments->Add(s);
    }
    if (src.props) {
        uint32_t count = 0;
        const uint16_t* groups = PropsGetCollisionGroups(src.props, &count);
        props->AddRange(groups, count);
    }
    return true;
}

// Needs segments, portals and starts ordered by plane, with segments for each plane from 0 up
// without gaps. On failure the bytes already appended stay in out, and PathDataExpand removes
// them.
bool PathBuildPlanes(uint32_t propCount, const TArray<PathBuildSegment>& segments,
                     const TArray<PathPortalEntry>& portals, const TArray<PathStartEntry>& starts,
                     TArray<uint8_t>* out) {
    const uint32_t countAt = out->Count();
    MapWriteU32(out, 0);
    PathExtentTable extents;
    uint32_t s = 0, p = 0, st = 0, built = 0;
    bool ok = true;
    for (uint32_t plane = 0; s < segments.Count(); ++plane) {
        const uint32_t s0 = s, p0 = p, st0 = st;
        while (s < segments.Count() && segments[s].plane == plane)
            ++s;
        while (p < portals.Count() && portals[p].plane == plane)
            ++p;
        while (st < starts.Count() && starts[st].plane == plane)
            ++st;
        // Planes 0, 1 and 3 build two planes and then fail at plane 2, which has no segments. The
        // break also matters for termination, since a skipped plane would leave s short of the
        // end.
        if (s == s0 || !PathBuildPlane(plane, segments.Ptr() + s0, s - s0, portals.Ptr() + p0, p - p0,
                                       starts.Ptr() + st0, st - st0, &extents, out)) {
            LogMsg(LOG_WARNING, "Failed to build path map for map index %d", (int)plane);
            ok = false;
            break;
        }
        ++built;
    }
    // Fills in the count reserved at the start, lowest byte first: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        (*out)[countAt + i] = (uint8_t)(built >> (8 * i));
    // The loop stops when segments run out, so planes missing at the tail cause no gap there; this
    // comparison catches them.
    if (ok && built < propCount) {
        LogMsg(LOG_WARNING,
               "This map has %u pathable props but only %u pathing maps were built. This can happen when there are "
               "props that have nothing but degenerate pathing segments. Check for props that have been placed in "
               "ways that would invalidate their pathing.  For example a horizontal walkable plane that has been "
               "rotated making it vertical would cause this error.Check Plotwright.log for the locations of the "
               "degenerate pathing data.",
               propCount, built);
        ok = false;
    }
    return ok;
}

bool PathDataExpand(const PathExpandSources& src, uint32_t bytes, const void* data, MapProgress* progress,
                    TArray<uint8_t>* out) {
    Expansion x;
    x.src = &src;
    x.progress = progress;
    x.cur = (const uint8_t*)data;
    // Null data is treated as zero bytes, whatever length was passed.
    x.end = x.cur + (data ? bytes : 0);
    x.out = out;
    const uint32_t start = out->Count();
    // The order is fixed: it follows the stripped layout, and later steps use the start points,
    // props and checksum left by earlier ones.
    static const MapProgressStep<Expansion> s_steps[] = {
        {ExpandHeader, 0.0f},   {ExpandStartPoints, 0.0f}, {ExpandPlanes, 1.0f},   {ExpandProps, 0.0f},
        {ExpandObstacles, 0.0f}, {ExpandChecksum, 0.0f},   {ExpandEnd, 0.0f},
    };
    if (MapProgressRunSteps(progress, s_steps, &x))
        return true;
    // Cuts away whatever the failed step and those before it appended, keeping what the caller
    // already had in out.
    out->SetCount(start);
    return false;
}

// Recomputes the checksum from expanded data instead of returning the stored one, which may
// differ. The result is written only on success.
bool PathDataRebuiltChecksum(uint32_t bytes, const void* expanded, uint32_t* checksum) {
    MapReader in(expanded, bytes);
    // The comma expression reads past the sequence number and then tests whether any of the three
    // reads ran short.
    if (in.U32() != PATH_DATA_MAGIC || in.U32() != PATH_DATA_VERSION || (in.U32(), in.bad))
        return false;
    uint32_t sum = 0, seen = 0;
    while (true) {
        uint32_t tag = 0, size = 0;
        if (!MsChunkReadAny(MAP_STAGE_BLOAT, &in.cur, in.end, &tag, &size))
            return false;
        if (tag == PATH_CHUNK_END)
            break;
        if (tag == PATH_CHUNK_PLANES || tag == PATH_CHUNK_OBSTACLES) {
            sum ^= CrcCompute(0, in.cur, size);
            seen |= tag == PATH_CHUNK_PLANES ? 1 : 2;
        }
        in.cur += size;
    }
    // Bit 1 marks the planes and bit 2 the obstacles; both must have been met before the end
    // chunk, or the sum would be partial.
    if (seen != 3)
        return false;
    *checksum = sum;
    return true;
}
