// The plane builder from arbitrary boundaries: the input is a list of
// segments and start points on a small lattice (so collinear, duplicate,
// touching and crossing segments are common), built as one plane whose
// written form must import, or fail with the error flag.  Whatever imports
// is then located in.
#include "base/rtl/err.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/services/mapwrite.h"
#include "engine/map/services/mschunk.h"

#include <stdlib.h>
#include <string.h>

namespace {

// The low six bits pick one of 64 steps of 8, from -256 to 248. With both top bits set the value
// is nudged off the lattice by 0.004, so 0x20 gives 0 and 0xE0 gives 0.004, which makes near
// misses as well as exact contacts.
double Coord(uint8_t v) { return (double)(v & 0x3F) * 8.0 - 256.0 + ((v & 0xC0) == 0xC0 ? 0.004 : 0.0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096)
        return 0;
    const uint32_t starts = data[0] % 4 + 1;
    TArray<PathStartEntry> startList;
    TArray<PathBuildSegment> segments;
    size_t at = 1;
    // A short input ends this early: two bytes leave the start list empty.
    for (uint32_t i = 0; i < starts && at + 2 <= size; ++i, at += 2)
        startList.Add({Coord(data[at]) + 0.5, Coord(data[at + 1]) + 0.5, 0});
    for (; at + 4 <= size; at += 4) {
        double x0 = Coord(data[at]), y0 = Coord(data[at + 1]), x1 = Coord(data[at + 2]), y1 = Coord(data[at + 3]);
        // Endpoints are ordered with the greater y first, and on equal y the greater x. So (0, 0)
        // to (8, 16) is stored from (8, 16) to (0, 0) with direction (-8, -16).
        if (y1 > y0 || (y1 == y0 && x1 > x0)) {
            double t = x0;
            x0 = x1, x1 = t;
            t = y0, y0 = y1, y1 = t;
        }
        // A segment of no length would have a zero direction, so it is dropped.
        if (x0 == x1 && y0 == y1)
            continue;
        segments.Add({{x0, y0}, {x1, y1}, {x1 - x0, y1 - y0}, 0, -1});
    }
    PathExtentTable extents;
    TArray<uint8_t> plane;
    const bool built = PathBuildPlane(0, segments.Ptr(), segments.Count(), nullptr, 0, startList.Ptr(),
                                      startList.Count(), &extents, &plane);
    if (!built)
        return 0;
    // The expanded stage around the plane; it must import.
    TArray<uint8_t> out;
    MapWriteU32(&out, PATH_DATA_MAGIC);
    MapWriteU32(&out, PATH_DATA_VERSION);
    MapWriteU32(&out, 1);
    uint32_t pos;
    // The size is only known once the payload is written, so pos carries the place from header to
    // size call. It is reused, so each chunk must be closed before the next is opened.
    MsChunkWriteHeader(MAP_STAGE_BLOAT, PATH_CHUNK_START_POINTS, 0, &pos, &out);
    MapWriteU16(&out, 0);
    MsChunkWriteSize(MAP_STAGE_BLOAT, pos, &out);
    MsChunkWriteHeader(MAP_STAGE_BLOAT, PATH_CHUNK_PLANES, 0, &pos, &out);
    MapWriteU32(&out, 1);
    out.AddRange(plane.Ptr(), plane.Count());
    MsChunkWriteSize(MAP_STAGE_BLOAT, pos, &out);
    MsChunkWriteHeader(MAP_STAGE_BLOAT, PATH_CHUNK_PROPS, 0, &pos, &out);
    MapWriteU16(&out, 1);
    MapWriteU16(&out, 0);
    MsChunkWriteSize(MAP_STAGE_BLOAT, pos, &out);
    MsChunkWriteHeader(MAP_STAGE_BLOAT, PATH_CHUNK_OBSTACLES, 0, &pos, &out);
    MapWriteU16(&out, 0);
    MapWriteU16(&out, 0);
    MapWriteU16(&out, 0);
    MsChunkWriteSize(MAP_STAGE_BLOAT, pos, &out);
    MsChunkWriteHeader(MAP_STAGE_BLOAT, PATH_CHUNK_CHECKSUM, 0, &pos, &out);
    MapWriteU32(&out, 0);
    out.Add(0);
    MsChunkWriteSize(MAP_STAGE_BLOAT, pos, &out);
    MsChunkWriteHeader(MAP_STAGE_BLOAT, PATH_CHUNK_END, 0, &pos, &out);
    MsChunkWriteSize(MAP_STAGE_BLOAT, pos, &out);
    // Coordinates run from -256 to under 249, well inside this rectangle.
    PathState* path = PathImport({-512, -512, 512, 512}, out.Count(), out.Ptr(), nullptr);
    ASSERT_TEXT(path, "a built plane imports");
    if (!path)
        abort();
    // The answers are ignored; the queries only have to run through the imported plane.
    for (const PathStartEntry& s : startList)
        PathCanLocate(path, {(float)s.x, (float)s.y, 0, nullptr});
    PathDestroy(path);
    return 0;
}
