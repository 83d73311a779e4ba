// The import of expanded path data.  Every byte is untrusted: counts are
// weighed against the bytes that must hold them before anything is
// allocated, every index is checked before it becomes a pointer, and a
// failure frees what was built, logs one line and answers null.
#include "engine/map/path/pathmap.h"
#include "engine/map/path/pathdata.h"

#include "base/rtl/mem.h"
#include "base/rtl/log.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mschunk.h"

#include <stddef.h>

namespace {

// Import-time index entry for one portal, filed under plane << 16 | id. It points into the plane's
// block, which does not move once allocated.
struct PortalKey {
    CHashLink   hashLink;
    PathPortal* portal;
};

// Working state shared by the steps: each one leaves `cur` where the next sub-chunk starts. The
// two counters run on across planes, so ids are distinct over the whole path. The keys serve
// pairing alone; the portals belong to the plane blocks.
struct Import {
    PathState*      path;
    const uint8_t*  cur;
    const uint8_t*  end;
    uint32_t        nodeCounter = 0;
    uint32_t        trapezoidCounter = 0;
    THashTable<PortalKey> portalKeys{offsetof(PortalKey, hashLink)};
    TArray<PortalKey*>    portalKeyNodes;

    // The keys are chained into portalKeys by their own link. That table is destroyed after this
    // body, so a key must leave its chain before it is deleted.
    ~Import() {
        for (PortalKey* key : portalKeyNodes) {
            key->hashLink.Unlink();
            delete key;
        }
    }
};

bool Fail(const char* what) {
    LogMsg(LOG_WARNING, "Path data: %s", what);
    return false;
}

// Opens sub-chunk `tag` at the cursor; the reader covers its payload.
bool Open(Import* im, uint32_t tag, const uint8_t* end, MapReader* in) {
    uint32_t bytes;
    // On success the cursor stands on the payload. `end` is the enclosing limit: the whole data
    // for top-level sub-chunks, the planes payload for those of a plane.
    if (!MsChunkReadHeader(MAP_STAGE_BLOAT, &im->cur, end, tag, &bytes)) {
        LogMsg(LOG_WARNING, "Path data: sub-chunk %u missing or too long", tag);
        return false;
    }
    *in = MapReader(im->cur, bytes);
    return true;
}

// The cursor moves past what was read (not by the declared size).
bool Close(Import* im, const MapReader& in, const char* what) {
    // The bad flag is tested here once for the whole payload, so loops may read on past a short
    // one and still be refused. Until this runs the cursor stays at the payload's start, where the
    // next Open would take payload for a header.
    if (in.bad)
        return Fail(what);
    im->cur = in.cur;
    return true;
}

bool ImportHeader(Import* im) {
    MapReader in(im->cur, (uint32_t)(im->end - im->cur));
    const uint32_t magic = in.U32(), version = in.U32(), sequence = in.U32();
    if (in.bad)
        return Fail("header cut short");
    if (sequence == PATH_SEQUENCE_FAST_SAVE)
        LogMsg(LOG_WARNING, "Path data: fast-save sequence");
    if (magic != PATH_DATA_MAGIC || version != PATH_DATA_VERSION) {
        LogMsg(LOG_WARNING, "Path data: magic %#x version %u (expected %#x version %u)", magic, version,
               PATH_DATA_MAGIC, PATH_DATA_VERSION);
        return false;
    }
    im->cur = in.cur;
    return true;
}

bool ImportSkipChunk(Import* im) {
    if (!MsChunkSkip(MAP_STAGE_BLOAT, &im->cur, im->end))
        return Fail("sub-chunk to skip is cut short");
    return true;
}

// The trapezoid array is already allocated in full, so an index may name a trapezoid not read yet.
// PATH_NO_INDEX becomes null where `allowNone` permits it.
bool ReadTrapezoidIndex(MapReader* in, const PathMap& map, bool allowNone, PathTrapezoid** out) {
    const uint32_t index = in->U32();
    if (index == PATH_NO_INDEX && allowNone) {
        *out = nullptr;
        return true;
    }
    if (index >= map.trapezoidCount)
        return false;
    *out = &map.trapezoids[index];
    return true;
}

// The index range tells the node kind. PATH_NO_INDEX counts as valid and gives null, so a child
// may be null after a successful import. The check comes first because PathMapNodeFromIndex
// answers null for a bad index too.
bool ReadNodeIndex(MapReader* in, const PathMap& map, PathQueryNode** out) {
    const uint32_t index = in->U32();
    if (!PathMapNodeIndexIsValid(map, index))
        return false;
    *out = PathMapNodeFromIndex(map, index);
    return true;
}

bool ReadVertex(MapReader* in, const PathMap& map, Vec2* out) {
    const uint32_t index = in->U32();
    if (index >= map.vertices.Count())
        return false;
    *out = map.vertices[index];
    return true;
}

// Rounds up to a multiple of 16: 0 stays 0, 1 and 16 give 16, 17 gives 32.
size_t AlignUp(size_t n) { return (n + 15) & ~(size_t)15; }

// Plane header: the eight counts, checked against the bytes left for the
// plane's sub-chunks, and the plane's one block.
bool ImportPlaneHeader(Import* im, const uint8_t* end, PathMap* map) {
    MapReader in;
    if (!Open(im, PATH_PLANE_HEADER, end, &in))
        return false;
    uint32_t counts[8];
    for (uint32_t& count : counts)
        count = in.U32();
    if (!Close(im, in, "plane header cut short"))
        return false;
    const uint32_t starts = counts[0], vertices = counts[1], traps = counts[2], xNodes = counts[3];
    const uint32_t yNodes = counts[4], sinks = counts[5], portals = counts[6], refs = counts[7];
    // Bytes per element as the steps below read them: a trapezoid is four indices, two 16-bit
    // portals and six floats, 16 + 4 + 24 = 44; a portal is four 16-bit values and a byte, 9. The
    // last 1 is the root byte. Sub-chunk headers are left out, so the sum is a lower bound.
    const uint64_t fileBytes = (uint64_t)starts * 8 + (uint64_t)vertices * 8 + (uint64_t)traps * 44 +
                               (uint64_t)xNodes * 16 + (uint64_t)yNodes * 12 + (uint64_t)sinks * 4 +
                               (uint64_t)refs * 4 + (uint64_t)portals * 9 + 1;
    if (fileBytes > (uint64_t)(end - im->cur))
        return Fail("plane counts exceed the data");
    // Valid portal indices lie below the count, so this limit keeps them from equalling the
    // PATH_NO_PORTAL marker.
    if (portals > PATH_NO_PORTAL)
        return Fail("too many portals in a plane");

    // Offsets in 64 bits: the counts came from the file.
    const uint64_t sizes[7] = {(uint64_t)starts * sizeof(Vec2),         (uint64_t)traps * sizeof(PathTrapezoid),
                               (uint64_t)xNodes * sizeof(PathXNode),    (uint64_t)yNodes * sizeof(PathYNode),
                               (uint64_t)sinks * sizeof(PathSinkNode),  (uint64_t)refs * sizeof(PathTrapezoid*),
                               (uint64_t)portals * sizeof(PathPortal)};
    // Each array starts at the aligned end of the one before: 24 bytes of start points put the
    // trapezoids at offset 32. `sizes` and the pointer assignments below must keep the same order.
    uint64_t offsets[7], total = 0;
    for (uint32_t i = 0; i < 7; ++i) {
        offsets[i] = total;
        total = AlignUp(total + sizes[i]);
    }
    if (total > (uint64_t)(SIZE_MAX / 2))
        return Fail("plane too large");
    uint8_t* block = total ? (uint8_t*)MEM_ALLOC((size_t)total, MEM_FLAG_ZERO) : nullptr;
    map->block = block;
    map->startPointCount = starts;
    map->startPoints = (Vec2*)(block + offsets[0]);
    map->trapezoidCount = traps;
    map->trapezoids = (PathTrapezoid*)(block + offsets[1]);
    map->xNodeCount = xNodes;
    map->xNodes = (PathXNode*)(block + offsets[2]);
    map->yNodeCount = yNodes;
    map->yNodes = (PathYNode*)(block + offsets[3]);
    map->sinkNodeCount = sinks;
    map->sinkNodes = (PathSinkNode*)(block + offsets[4]);
    map->trapezoidRefCount = refs;
    map->trapezoidRefs = (PathTrapezoid**)(block + offsets[5]);
    map->portalCount = portals;
    map->portals = (PathPortal*)(block + offsets[6]);
    // Kept outside the block because the nodes copy their vertices; ImportMaps frees the array
    // once the plane is read.
    map->vertices.SetCount(vertices);
    return true;
}

bool ImportPoints(Import* im, const uint8_t* end, uint32_t tag, uint32_t count, Vec2* points) {
    MapReader in;
    if (!Open(im, tag, end, &in))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        points[i].x = in.F32();
        points[i].y = in.F32();
    }
    return Close(im, in, "points cut short");
}

bool ImportTrapezoids(Import* im, const uint8_t* end, PathMap* map) {
    MapReader in;
    if (!Open(im, PATH_PLANE_TRAPEZOIDS, end, &in))
        return false;
    for (uint32_t i = 0; i < map->trapezoidCount; ++i) {
        PathTrapezoid& t = map->trapezoids[i];
        // Ids count from 0 through all planes: if plane 0 has 10 trapezoids, plane 1 starts at 10.
        // The final count sizes the per-trapezoid arrays in PathStateScratchInit.
        t.id = im->trapezoidCounter++;
        bool ok = ReadTrapezoidIndex(&in, *map, true, &t.above[0]) && ReadTrapezoidIndex(&in, *map, true, &t.above[1]) &&
                  ReadTrapezoidIndex(&in, *map, true, &t.below[0]) && ReadTrapezoidIndex(&in, *map, true, &t.below[1]);
        t.portalLeft = in.U16();
        t.portalRight = in.U16();
        t.top.y = in.F32();
        t.bottom.y = in.F32();
        t.top.left = in.F32();
        t.top.right = in.F32();
        t.bottom.left = in.F32();
        t.bottom.right = in.F32();
        // Looked at before `ok`, so short data is reported by Close as cut short and not as a bad
        // index.
        if (in.bad)
            break;
        if (!ok)
            return Fail("trapezoid neighbour out of range");
        if ((t.portalLeft != PATH_NO_PORTAL && t.portalLeft >= map->portalCount) ||
            (t.portalRight != PATH_NO_PORTAL && t.portalRight >= map->portalCount))
            return Fail("trapezoid portal out of range");
    }
    return Close(im, in, "trapezoids cut short");
}

// The file stores just the root's kind; the root is the first node of that kind, so a kind without
// nodes is refused. ImportNodes fills the node in later.
bool ImportRoot(Import* im, const uint8_t* end, PathMap* map) {
    MapReader in;
    if (!Open(im, PATH_PLANE_ROOT, end, &in))
        return false;
    const uint8_t type = in.U8();
    if (!Close(im, in, "root cut short"))
        return false;
    if (type == X_NODE && map->xNodeCount)
        map->root = &map->xNodes[0];
    else if (type == Y_NODE && map->yNodeCount)
        map->root = &map->yNodes[0];
    else if (type == SINK_NODE && map->sinkNodeCount)
        map->root = &map->sinkNodes[0];
    else
        return Fail("root kind unknown or without nodes");
    return true;
}

// Child links may name nodes of a kind still to be read, as the arrays exist already. The checks
// cover an index's range, not the graph's shape: a cycle passes, and the step limits in
// pathmap.cpp bound the walks.
bool ImportNodes(Import* im, const uint8_t* end, PathMap* map) {
    MapReader in;
    if (!Open(im, PATH_PLANE_X_NODES, end, &in))
        return false;
    for (uint32_t i = 0; i < map->xNodeCount && !in.bad; ++i) {
        PathXNode& n = map->xNodes[i];
        n.type = X_NODE;
        // Ids start at 1 and are shared by the three node kinds. PathFindBufferTrapezoid marks
        // visited nodes by id, so two nodes with the same id would hide one another.
        n.id = ++im->nodeCounter;
        Vec2 a = {0, 0}, b = {0, 0};
        bool ok = ReadVertex(&in, *map, &a) && ReadVertex(&in, *map, &b);
        ok = ReadNodeIndex(&in, *map, &n.left) && ok;
        ok = ReadNodeIndex(&in, *map, &n.right) && ok;
        if (!ok && !in.bad)
            return Fail("segment node index out of range");
        n.start = a;
        // Start and direction are what the side tests need: (2, 8) to (5, 1) is kept as start (2,
        // 8), vector (3, -7).
        n.vector = {b.x - a.x, b.y - a.y};
    }
    if (!Close(im, in, "segment nodes cut short") || !Open(im, PATH_PLANE_Y_NODES, end, &in))
        return false;
    for (uint32_t i = 0; i < map->yNodeCount && !in.bad; ++i) {
        PathYNode& n = map->yNodes[i];
        n.type = Y_NODE;
        n.id = ++im->nodeCounter;
        bool ok = ReadVertex(&in, *map, &n.point);
        ok = ReadNodeIndex(&in, *map, &n.above) && ok;
        ok = ReadNodeIndex(&in, *map, &n.below) && ok;
        if (!ok && !in.bad)
            return Fail("vertex node index out of range");
    }
    if (!Close(im, in, "vertex nodes cut short") || !Open(im, PATH_PLANE_SINK_NODES, end, &in))
        return false;
    for (uint32_t i = 0; i < map->sinkNodeCount && !in.bad; ++i) {
        PathSinkNode& n = map->sinkNodes[i];
        n.type = SINK_NODE;
        n.id = ++im->nodeCounter;
        if (!ReadTrapezoidIndex(&in, *map, true, &n.trapezoid) && !in.bad)
            return Fail("sink node trapezoid out of range");
    }
    return Close(im, in, "sink nodes cut short");
}

// Fills the flat list of trapezoid pointers that portals take runs from. PATH_NO_INDEX is not
// allowed here, so no entry is null once this succeeds.
bool ImportRefs(Import* im, const uint8_t* end, PathMap* map) {
    MapReader in;
    if (!Open(im, PATH_PLANE_TRAPEZOID_REFS, end, &in))
        return false;
    for (uint32_t i = 0; i < map->trapezoidRefCount && !in.bad; ++i)
        if (!ReadTrapezoidIndex(&in, *map, false, &map->trapezoidRefs[i]) && !in.bad)
            return Fail("trapezoid reference out of range");
    return Close(im, in, "trapezoid references cut short");
}

// Planes come in order, so whichever side of a portal pair is read second finds the first and sets
// both pointers. A portal without a counterpart keeps a null pair and is not refused.
bool ImportPortals(Import* im, const uint8_t* end, uint32_t plane, PathMap* map) {
    MapReader in;
    if (!Open(im, PATH_PLANE_PORTALS, end, &in))
        return false;
    const uint32_t planeCount = im->path->staticData->map.Count();
    for (uint32_t i = 0; i < map->portalCount; ++i) {
        PathPortal& portal = map->portals[i];
        const uint32_t count = in.U16(), first = in.U16(), other = in.U16(), id = in.U16();
        const uint8_t sides = in.U8();
        if (in.bad)
            break;
        // Both values were read as 16 bits, so the sum cannot overflow. With 10 references, first
        // 7 and count 3 pass, first 8 and count 3 do not.
        if (count >= PATH_PORTAL_MAX_TRAPEZOIDS || first + count > map->trapezoidRefCount)
            return Fail("portal trapezoid run out of range");
        if (other >= planeCount)
            return Fail("portal plane out of range");
        portal.plane = (uint16_t)plane;
        portal.otherPlane = (uint16_t)other;
        portal.sides = sides;
        portal.trapezoidCount = count;
        portal.trapezoids = map->trapezoidRefs + first;
        portal.pair = nullptr;
        // Plane 1, id 5, leading to plane 3 is filed under 0x10005 and looks for 0x30005, not
        // there yet. When plane 3 brings id 5 leading to plane 1, it looks for 0x10005 and finds
        // it.
        const uint32_t partnerKey = other << 16 | id;
        // The partner carries the same id and names this plane in turn.
        PortalKey* partner =
            im->portalKeys.Find(partnerKey, [&](const PortalKey* k) { return k->portal->otherPlane == plane; });
        if (partner) {
            if (partner->portal->pair)
                LogMsg(LOG_NOTE, "Path data: plane %u portal %u pairs with a portal paired already", plane, id);
            partner->portal->pair = &portal;
            portal.pair = partner->portal;
        }
        // Filed after the lookup, so a portal that names its own plane cannot find itself.
        auto* key = new PortalKey;
        key->portal = &portal;
        im->portalKeyNodes.Add(key);
        im->portalKeys.Add(key, plane << 16 | id);
    }
    return Close(im, in, "portals cut short");
}

bool ImportMaps(Import* im) {
    PathStaticData* data = im->path->staticData;
    MapReader in;
    if (!Open(im, PATH_CHUNK_PLANES, im->end, &in))
        return false;
    const uint8_t* end = im->cur + in.Left();
    const uint32_t planes = in.U32();
    if (!Close(im, in, "plane count cut short"))
        return false;
    // A plane takes at least its ten sub-chunk headers, its counts and its root.
    if (!planes || (uint64_t)planes * (10 * 5 + 32 + 1) > (uint64_t)(end - im->cur))
        return Fail("plane count out of range");
    data->map.SetCount(planes);
    for (uint32_t plane = 0; plane < planes; ++plane) {
        PathMap* map = &data->map[plane];
        bool ok = ImportPlaneHeader(im, end, map) &&
                  ImportPoints(im, end, PATH_PLANE_START_POINTS, map->startPointCount, map->startPoints) &&
                  ImportPoints(im, end, PATH_PLANE_VERTICES, map->vertices.Count(), map->vertices.Ptr()) &&
                  ImportTrapezoids(im, end, map) && ImportRoot(im, end, map) && ImportNodes(im, end, map) &&
                  ImportRefs(im, end, map) && ImportPortals(im, end, plane, map);
        map->vertices.Free();
        if (!ok) {
            LogMsg(LOG_WARNING, "Path data: plane %u of %u refused", plane, planes);
            return false;
        }
        // Needs the plane's finished trapezoids and node links, so it runs last.
        PathMapBuildLocate(map);
    }
    data->trapezoidTotal = im->trapezoidCounter;
    return true;
}

bool ImportProps(Import* im) {
    PathStaticData* data = im->path->staticData;
    MapReader in;
    if (!Open(im, PATH_CHUNK_PROPS, im->end, &in))
        return false;
    const uint32_t count = in.U16();
    if (in.bad)
        return Fail("props cut short");
    if (count > data->map.Count())
        return Fail("more props than planes");
    int32_t layer = 0;
    for (uint32_t plane = 0; plane < count; ++plane) {
        const int32_t prop = in.U16();
        if (in.bad)
            break;
        if (!plane)
            continue;  // the ground's entry is written and ignored
        PathMap& map = data->map[plane];
        // Consecutive planes of one prop are its layers. Entries 7, 7, 9 for planes 1 to 3 give
        // layers 0, 1, 0 and keys 0x70000, 0x70001, 0x90000. Plane 1 starts at 0 because plane 0
        // is the ground.
        layer = plane > 1 && data->map[plane - 1].propIndex == prop ? layer + 1 : 0;
        map.propIndex = prop;
        map.propLayer = layer;
        auto* record = new PathProp;
        record->key = (uint32_t)prop << 16 | ((uint32_t)layer & 0xFFFF);
        record->plane = plane;
        data->props.Add(record);
        data->propTable.Add(record, record->key);
    }
    return Close(im, in, "props cut short");
}

bool ImportObstacles(Import* im) {
    MapReader in;
    if (!Open(im, PATH_CHUNK_OBSTACLES, im->end, &in))
        return false;
    // The grid reader moves a cursor of its own, and `im->cur` follows on success. This stands in
    // for Close, as `in` itself is not read from.
    const uint8_t* cursor = im->cur;
    if (!PathObstacleGridRead(&im->path->staticData->obstacles, &cursor, in.end))
        return false;
    im->cur = cursor;
    return true;
}

bool ImportChecksum(Import* im) {
    MapReader in;
    if (!Open(im, PATH_CHUNK_CHECKSUM, im->end, &in))
        return false;
    // The stored checksum is stepped over to reach the stale byte; the import compares nothing
    // with it.
    in.U32();
    const uint8_t stale = in.U8();
    if (!Close(im, in, "checksum cut short"))
        return false;
    im->path->staticData->stale = stale ? 1 : 0;
    return true;
}

bool ImportEnd(Import* im) {
    MapReader in;
    return Open(im, PATH_CHUNK_END, im->end, &in);
}

// The order is that of the sub-chunks in the data. The props step also relies on the planes step,
// whose map array it fills in further.
const MapProgressStep<Import> s_steps[] = {
    {ImportHeader, 0.0f},   {ImportSkipChunk, 0.0f}, {ImportMaps, 0.9f},     {ImportProps, 0.1f},
    {ImportObstacles, 0.0f}, {ImportChecksum, 0.0f},  {ImportEnd, 0.0f},
};

}  // namespace

PathState* PathDataImport(const MapRect& rect, const void* data, uint32_t bytes, MapProgress* progress) {
    auto* staticData = new PathStaticData;
    staticData->rect = rect;
    PathState* path = PathStateInit(staticData);
    bool ok;
    {
        // The inner scope ends the pairing keys while the portals they point at still exist,
        // before a refused path is destroyed.
        Import im;
        im.path = path;
        im.cur = (const uint8_t*)data;
        // Null data makes an empty range whatever `bytes` says, so the header step refuses it.
        im.end = data ? im.cur + bytes : im.cur;
        ok = MapProgressRunSteps(progress, s_steps, &im);
    }
    if (!ok) {
        LogMsg(LOG_WARNING, "Path data refused (%u bytes)", bytes);
        PathStateDestroy(path);
        return nullptr;
    }
    // Waits until here because the arrays are sized by the plane count and trapezoidTotal, which
    // the planes step sets.
    PathStateScratchInit(path);
    return path;
}
