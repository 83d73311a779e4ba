// Maps: a terrain shaped by hills and ridges, props with their blocking
// outlines, the path chunk in its stripped stage and, when asked for, the
// outside path library's mesh of the ground.  The stored checksum
// of the path data is what the client's own expansion rebuilds from this
// map: the tool expands the map once through the map world's steps (the
// terrain, the props, then the path planes) and keeps the rebuilt value, so
// the client's expansion of the archive's map is up to date.
#include "tools/vxcontent/content.h"

#include "base/rtl/file.h"
#include "engine/map/map.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathexpand.h"
#include "engine/map/services/mapprogress.h"
#include "tests/map/pathmeshwriter.h"
#include "tests/map/terrainwriter.h"

#include <math.h>

#include <algorithm>
#include <map>

namespace {

// FindChunk compares only these low 24 bits of a chunk id, so two ids that differ only in their
// top byte match as the same kind.
constexpr uint32_t kChunkKindMask = 0xFFFFFF;
constexpr uint32_t kSampleSpacing = 96;
// One chunk is 32 samples of 96 units on a side, which makes 3072 units.
constexpr uint32_t kSamplesPerChunk = 32;
constexpr double   kPi = 3.14159265358979323846;

// The tiles' names are archive file-id paths; a tile's type is its place in
// the list, so later tiles draw over earlier ones.
trnw::Land LandOf(const ContentMap& map, const std::vector<int32_t>& heights, const std::vector<uint8_t>& tiles) {
    trnw::Land land;
    land.gridX = map.chunksX;
    land.gridY = map.chunksY;
    const uint32_t columns = map.chunksX * kSamplesPerChunk;
    // Both callbacks hold references to the caller's vectors, so the returned Land must not
    // outlive heights and tiles. Samples are stored row by row, with columns entries to a row.
    land.height = [&heights, columns](uint32_t x, uint32_t y) { return heights[(size_t)y * columns + x]; };
    land.tile = [&tiles, columns](uint32_t x, uint32_t y) { return tiles[(size_t)y * columns + x]; };
    land.tileTypes.clear();
    land.tileFlags.clear();
    // At least one type is registered even when the map lists no tiles, because ContentMapTileIds
    // then gives every sample id 0.
    for (size_t i = 0; i < std::max<size_t>(map.tiles.size(), 1); ++i) {
        land.tileTypes.push_back((uint8_t)i);
        land.tileFlags.push_back(0);
    }
    for (const ContentMapTile& t : map.tiles) {
        wchar_t path[3];
        FileIdToPath(t.texture, path);
        land.tileNames.push_back(ContentTextOf(path));
    }
    return land;
}

// ContentMapBytes calls this twice with the same map, heights and tiles. Only the checksum
// differs, so the draft that gets expanded describes the same ground and props as the final file.
mapw::MapFile FileOf(const ContentMap& map, const std::vector<int32_t>& heights, const std::vector<uint8_t>& tiles,
                     uint32_t checksum) {
    mapw::MapFile file = trnw::MapWith(LandOf(map, heights, tiles), mapw::STAGE_STRIP);
    if (!map.props.empty()) {
        // Model names are archive file-id paths, in order of first use.
        std::vector<uint32_t> models;
        std::vector<mapw::StrippedProp> props;
        for (const ContentMapProp& p : map.props) {
            // A linear search gives each distinct model one slot. Props using models A, B, A get
            // indices 0, 1, 0, and the name list holds A and B once each.
            size_t index = 0;
            while (index < models.size() && models[index] != p.model)
                ++index;
            if (index == models.size())
                models.push_back(p.model);
            // Angles (0, 0, yaw): upright, turned about the vertical; scale code 127 is 1.
            props.push_back({(uint16_t)index, p.x, p.y, p.z, 0, 0, p.angle, 127, 0, p.outline});
        }
        // Names must keep the order of models, since each prop refers to its model by position in
        // this list.
        std::vector<std::u16string> names;
        for (uint32_t id : models) {
            wchar_t path[3];
            FileIdToPath(id, path);
            names.push_back(ContentTextOf(path));
        }
        file.Add(mapw::ChunkId(mapw::K_PROPS, mapw::STAGE_STRIP, true), mapw::Names(names).b);
        file.Add(mapw::K_PROPS, mapw::STAGE_STRIP, mapw::PropsStripped(props));
    }
    file.Add(mapw::K_PATH, mapw::STAGE_STRIP, mapw::PathStripped(map.starts, checksum, 1));
    if (map.mesh)
        file.Add(mapw::ChunkId(mapw::K_PATHENGINE, mapw::STAGE_STRIP), ContentMapMesh(map));
    return file;
}

// The payload of the container's chunk of `kind` (no dependency list), or null.
const uint8_t* FindChunk(const uint8_t* data, uint32_t bytes, uint32_t kind, uint32_t* size) {
    // The walk starts at the first chunk, 5 bytes into the container. Each chunk is a 4-byte id, a
    // 4-byte payload length, then the payload.
    uint32_t at = 5;
    // Testing at <= bytes first keeps the unsigned subtraction from wrapping. Fewer than 8 bytes
    // left cannot hold another chunk header, so the walk ends.
    while (at <= bytes && bytes - at >= 8) {
        uint32_t id, length;
        memcpy(&id, data + at, 4);
        memcpy(&length, data + at + 4, 4);
        at += 8;
        // A length that runs past the end stops the search, so a returned payload lies wholly
        // inside data.
        if (length > bytes - at)
            return nullptr;
        if ((id & kChunkKindMask) == kind) {
            *size = length;
            // The first match wins. The pointer aims into the caller's buffer and is valid only
            // while that buffer is.
            return data + at;
        }
        at += length;
    }
    return nullptr;
}

}  // namespace

// The map is centred on the origin. A map of 2 by 1 chunks spans -3072 to 3072 in x and -1536 to
// 1536 in y.
MapRect ContentMapRect(const ContentMap& map) {
    const float w = (float)(map.chunksX * kSamplesPerChunk * kSampleSpacing);
    const float h = (float)(map.chunksY * kSamplesPerChunk * kSampleSpacing);
    return {-w / 2, -h / 2, w / 2, h / 2};
}

// Row 0 lies on the top edge (y1) and y falls as rows go on, while x grows from x0. Hills add up
// first, then each ridge raises the ground to at least its own rise. A ridge therefore never
// lowers ground, but a hill with a negative rise digs a hollow.
std::vector<int32_t> ContentMapHeights(const ContentMap& map) {
    const uint32_t columns = map.chunksX * kSamplesPerChunk, rows = map.chunksY * kSamplesPerChunk;
    const MapRect rect = ContentMapRect(map);
    std::vector<int32_t> heights((size_t)columns * rows);
    for (uint32_t sy = 0; sy < rows; ++sy) {
        for (uint32_t sx = 0; sx < columns; ++sx) {
            const double x = rect.x0 + (double)sx * kSampleSpacing, y = rect.y1 - (double)sy * kSampleSpacing;
            double rise = 0;
            for (const ContentMapHill& h : map.hills) {
                const double d = hypot(x - h.x, y - h.y);
                // The cosine gives the full rise at the centre, half of it at half the radius, and
                // fades to zero at the edge. The strict comparison also keeps a zero radius from
                // reaching the division.
                if (d < h.radius)
                    rise += h.rise * 0.5 * (1 + cos(kPi * d / h.radius));
            }
            for (const ContentMapRidge& r : map.ridges) {
                // Distance from the sample to the ridge's centre line.
                const double vx = r.x1 - r.x0, vy = r.y1 - r.y0, len2 = vx * vx + vy * vy;
                // t is how far along the ridge the sample's nearest point lies, 0 at the first end
                // and 1 at the second. A ridge of no length uses t = 0 and becomes a disc around
                // its first end.
                double t = len2 > 0 ? ((x - r.x0) * vx + (y - r.y0) * vy) / len2 : 0;
                // Clamping t measures samples beyond an end from that end, which rounds off the
                // ridge's ends.
                t = t < 0 ? 0 : t > 1 ? 1 : t;
                if (hypot(x - (r.x0 + t * vx), y - (r.y0 + t * vy)) <= r.width / 2)
                    rise = rise > r.rise ? rise : r.rise;
            }
            // z points down; heights code exactly in steps of 16.
            const double clamped = rise > kContentMapMaxRise ? kContentMapMaxRise
                                   : rise < -kContentMapMaxRise ? -kContentMapMaxRise
                                                                : rise;
            // A rise of 100 gives 6.25 steps, rounds to 6 and is stored as -96.
            heights[(size_t)sy * columns + sx] = -16 * (int32_t)lround(clamped / 16);
        }
    }
    return heights;
}

// The heights must come from ContentMapHeights for the same map, as they are indexed with the same
// rows and columns.
bool ContentMapTileIds(const ContentMap& map, const std::vector<int32_t>& heights, std::vector<uint8_t>* ids,
                       std::string* error) {
    const uint32_t columns = map.chunksX * kSamplesPerChunk, rows = map.chunksY * kSamplesPerChunk;
    const MapRect rect = ContentMapRect(map);
    ids->assign((size_t)columns * rows, 0);
    for (uint32_t sy = 0; sy < rows; ++sy) {
        for (uint32_t sx = 0; sx < columns; ++sx) {
            const double x = rect.x0 + (double)sx * kSampleSpacing, y = rect.y1 - (double)sy * kSampleSpacing;
            // The sign is turned back to get a rise, but the rounding to 16 stays. Ground asked to
            // rise 100 counts as 96 here and does not meet an "above 100" rule.
            const double rise = -heights[(size_t)sy * columns + sx];
            // Tile 0 is the ground everywhere by default, so its rule is never read. A later
            // matching tile overwrites an earlier one.
            for (size_t t = 1; t < map.tiles.size(); ++t) {
                const ContentMapTile& tile = map.tiles[t];
                if ((tile.rule == CONTENT_TILE_ABOVE && rise >= tile.rise) ||
                    (tile.rule == CONTENT_TILE_AROUND && hypot(x - tile.x, y - tile.y) <= tile.radius))
                    (*ids)[(size_t)sy * columns + sx] = (uint8_t)t;
            }
        }
    }
    // A cell lies between four neighbouring samples, so the last row and column start none.
    for (uint32_t sy = 0; sy + 1 < rows; ++sy) {
        for (uint32_t sx = 0; sx + 1 < columns; ++sx) {
            const size_t at = (size_t)sy * columns + sx;
            uint8_t t[4] = {(*ids)[at], (*ids)[at + 1], (*ids)[at + columns], (*ids)[at + columns + 1]};
            std::sort(t, t + 4);
            // unique drops only adjacent repeats, hence the sort before it. Ids 2, 0, 2, 1 sort to
            // 0, 1, 2, 2 and leave three distinct tiles, which is refused.
            if (std::unique(t, t + 4) - t > 2) {
                *error = "more than two tiles meet in the cell at (" + std::to_string((int)(rect.x0 + sx * kSampleSpacing)) +
                         ", " + std::to_string((int)(rect.y1 - sy * kSampleSpacing)) + "); two at most draw there";
                return false;
            }
        }
    }
    return true;
}

bool ContentMapExpand(const std::vector<uint8_t>& file, std::vector<uint8_t>* expanded) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    TArray<uint8_t> out;
    const bool ok = MapDataBloat(L"content map", (uint32_t)file.size(), file.data(), MAP_TYPE_CLIENT,
                                 MAP_STAGE_BLOAT, &progress, &out, nullptr, nullptr);
    MapProgressFree(&progress);
    // The output is replaced on failure too, so callers must check the result before using it.
    expanded->assign(out.begin(), out.end());
    return ok;
}

bool ContentMapBytes(const ContentMap& map, std::vector<uint8_t>* bytes, std::string* error) {
    // The size is checked before anything else because the sample grids are allocated from these
    // counts.
    if (!map.chunksX || !map.chunksY || map.chunksX > kContentMapMaxChunks || map.chunksY > kContentMapMaxChunks) {
        *error = "a map is 1 to " + std::to_string(kContentMapMaxChunks) + " terrain chunks on each side";
        return false;
    }
    const std::vector<int32_t> heights = ContentMapHeights(map);
    std::vector<uint8_t> tiles;
    if (!ContentMapTileIds(map, heights, &tiles, error))
        return false;
    // The draft carries checksum 0, as the real value is known only after expansion.
    const std::vector<uint8_t> draft = FileOf(map, heights, tiles, 0).Save();

    // The client's expansion of the draft gives the checksum to store.
    std::vector<uint8_t> expanded;
    if (!ContentMapExpand(draft, &expanded)) {
        *error = "the map does not expand (no start point on walkable ground, or a prop the builder refuses)";
        return false;
    }
    uint32_t size = 0, checksum = 0;
    // path points into expanded, which has to stay alive until the checksum has been read.
    const uint8_t* path = FindChunk(expanded.data(), (uint32_t)expanded.size(), mapw::K_PATH, &size);
    if (!path || !PathDataRebuiltChecksum(size, path, &checksum)) {
        *error = "the expanded map has no complete path data";
        return false;
    }
    *bytes = FileOf(map, heights, tiles, checksum).Save();
    return true;
}

// Heights are worked out again from the map, so the mesh needs nothing from the caller but the map
// itself.
std::vector<uint8_t> ContentMapMesh(const ContentMap& map) {
    const std::vector<int32_t> heights = ContentMapHeights(map);
    const std::vector<float> samples(heights.begin(), heights.end());
    const std::vector<Vec2> starts = [&] {
        std::vector<Vec2> out;
        for (const auto& s : map.starts)
            out.push_back({s.first, s.second});
        return out;
    }();
    const MapRect rect = ContentMapRect(map);
    PathTraceInput in = {};
    in.mapType = kContentMapType;
    in.columns = map.chunksX * kSamplesPerChunk;
    in.rows = map.chunksY * kSamplesPerChunk;
    // The input borrows samples and starts by pointer, so both must outlive the trace call.
    in.heights = samples.data();
    in.left = rect.x0;
    in.top = rect.y1;
    in.startCount = (uint32_t)starts.size();
    in.starts = starts.data();
    TArray<PathGroundTriangle> triangles;
    PathTraceGroundTriangles(in, &triangles);

    // Corners shared by their whole-unit position.
    meshw::Mesh mesh;
    std::map<std::pair<int32_t, int32_t>, uint32_t> index;
    for (const PathGroundTriangle& t : triangles) {
        std::array<uint32_t, 3> corners;
        for (int k = 0; k < 3; ++k) {
            const int32_t x = (int32_t)lrintf(t.corner[k].x), y = (int32_t)lrintf(t.corner[k].y);
            // emplace inserts only a new position, and the number offered is the one the next
            // vertex will get. A repeated corner gets its earlier number back and adds no vertex,
            // so the first height seen at a position is the one kept.
            auto found = index.emplace(std::make_pair(x, y), (uint32_t)mesh.vertices.size());
            if (found.second)
                mesh.vertices.push_back({x, y, -t.corner[k].z});  // the library's heights point up
            corners[k] = found.first->second;
        }
        mesh.triangles.push_back(corners);
    }
    return meshw::Write(mesh);
}
