// The outside path library binding: loading the library and its mesh, and
// turning its integer positions and walls into map points.
#include "engine/map/pathengine/pathext.h"

#include "base/rtl/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/map/pathengine/pathextabi.h"

#include <windows.h>

#include <math.h>

namespace {

// Loads the outside path library and answers height, path and walk queries through it. A binding
// is made by PathExtCreate, given a mesh by PathExtLoadMesh, queried, and ended by PathExtDestroy.
// Queries round map coordinates to integers, have the mesh find the nearest position within
// PATH_EXT_RANGE and give up when its cell is -1. Without a library or mesh they return no result,
// so callers need no special case.
constexpr int32_t PATH_EXT_RANGE = 50000;
constexpr wchar_t PATH_EXT_LIBRARY[] = L"PathEngine.dll";
// The agent's hexagon in mesh units.
const int32_t s_shapeCoords[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};

wchar_t s_libraryPath[MAX_PATH];

class ErrorHandler : public IPathExtErrorHandler {
public:
    // The library's strings are narrow while the format is wide, hence %S. Either string may be
    // null.
    int Error(const char* kind, const char* text, const char* const*) override {
        LogMsg(LOG_WARNING, L"Path error (%S): %S", kind ? kind : "", text ? text : "");
        return 0;
    }
};

// The library beside the program: its full path, or false when it does not
// fit.
bool LibraryPath(wchar_t* path) {
    // A path set by IPathExtSetLibraryPath wins and is used as it stands.
    if (s_libraryPath[0]) {
        StrCopy(path, s_libraryPath, MAX_PATH);
        return true;
    }
    PathGetProgramFile(path, MAX_PATH);
    const wchar_t* name = PathFindFileName(path);
    // A name at the very start means there is no folder in front of it, and the result would be a
    // bare file name.
    if (!path[0] || !name || name == path)
        return false;
    const unsigned folder = (unsigned)(name - path);
    // The folder length includes its separator and the 1 is for the terminator. The library name
    // has 14 characters, so with a MAX_PATH of 260 the folder may take up to 245.
    if (folder + StrLen(PATH_EXT_LIBRARY) + 1 > MAX_PATH)
        return false;
    StrCopy(path + folder, PATH_EXT_LIBRARY, MAX_PATH - folder);
    return true;
}

MapPoint ToPoint(int32_t x, int32_t y) { return {(float)x, (float)y, 0, nullptr}; }

// The caller's count doubles as the write position, so it must be zeroed before the first call.
void Add(MapPoint point, uint32_t maxCount, uint32_t* count, MapPoint* out) {
    if (*count < maxCount)
        out[(*count)++] = point;
}

}  // namespace

// The root owns the mesh and the shape; the binding owns the root, the handler and the library. A
// null mesh is the sign that there is nothing to query.
struct MapPathExt {
    IPathExtRoot*         root = nullptr;
    IPathExtMesh*         mesh = nullptr;
    IPathExtShape*        shape = nullptr;
    IPathExtErrorHandler* handler = nullptr;
    HMODULE               library = nullptr;
    PathExtFactoryProc    factory = nullptr;
};

// The path is copied and affects only bindings created afterwards.
void IPathExtSetLibraryPath(const wchar_t* path) {
    if (path)
        StrCopy(s_libraryPath, path, MAX_PATH);
    else
        s_libraryPath[0] = 0;
}

// Always returns a binding. When a step fails, the members of the later steps stay null, which the
// other functions check for.
MapPathExt* PathExtCreate() {
    MapPathExt* b = new MapPathExt;
    wchar_t path[MAX_PATH];
    if (!LibraryPath(path))
        return b;
    // Not by bare name: the program's folder alone supplies the library.
    b->library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!b->library)
        return b;
    b->factory = reinterpret_cast<PathExtFactoryProc>(
        reinterpret_cast<void*>(GetProcAddress(b->library, MAKEINTRESOURCEA(PATH_EXT_FACTORY_ORDINAL))));
    if (!b->factory) {
        LogMsg(LOG_WARNING, L"Path library '%s' has no entry point 1", path);
        // The handle is cleared as well, or PathExtDestroy would free the library a second time.
        FreeLibrary(b->library);
        b->library = nullptr;
        return b;
    }
    // Made before the root, because the factory takes it.
    b->handler = new ErrorHandler;
    b->root = b->factory(b->handler);
    if (b->root)
        b->shape = b->root->NewShape(6, s_shapeCoords);
    return b;
}

void PathExtDestroy(MapPathExt* b) {
    if (!b)
        return;
    // The root goes with its meshes and shapes before the library's code
    // does; the release alone would leave one root behind per map.
    if (b->root) {
        b->root->Release();
        delete b->root;
    }
    // Goes after the root, which was given this pointer.
    delete b->handler;
    if (b->library)
        FreeLibrary(b->library);
    delete b;
}

// The old mesh is dropped first, so a failed load leaves the binding with no mesh at all. The
// length is tested before the pointer: null data with length 0 is a success.
bool PathExtLoadMesh(MapPathExt* b, uint32_t dataLength, const void* data) {
    if (NEVER(!b))
        return false;
    if (b->mesh) {
        // Frees the mesh but keeps the shape, which the new mesh is then prepared for.
        b->root->Release();
        b->mesh = nullptr;
    }
    if (!dataLength || !b->root)
        return true;
    if (!data)
        return false;
    b->mesh = b->root->LoadMesh("tok", (const char*)data, dataLength, nullptr);
    if (!b->mesh)
        return false;
    // Both preparations use the same shape that the path and collision queries pass later.
    b->mesh->PrepareCollision(b->shape, nullptr);
    b->mesh->PreparePaths(b->shape, nullptr);
    return true;
}

// A missing library still gives a binding; null means that the mesh was refused.
MapPathExt* PathExtLoad(uint32_t dataLength, const void* data) {
    MapPathExt* b = PathExtCreate();
    if (!PathExtLoadMesh(b, dataLength, data)) {
        PathExtDestroy(b);
        return nullptr;
    }
    return b;
}

bool PathExtIsLoaded(const MapPathExt* b) { return b && b->mesh; }

// The altitude is the mesh height with its sign turned: a height of 120 gives -120. On failure it
// is 0.
bool PathGetHeightExt(MapPathExt* b, const MapPoint& point, float* altitude) {
    if (NEVER(!altitude))
        return false;
    *altitude = 0;
    if (!PathExtIsLoaded(b))
        return false;
    const PathExtPosition p =
        b->mesh->PositionFor(MathRoundToInt(point.x), MathRoundToInt(point.y), PATH_EXT_RANGE);
    if (p.cell == -1)
        return false;
    *altitude = -b->mesh->HeightAt(p);
    return true;
}

// The count is cleared before the other checks, so each later early return reports an empty path.
void PathFindPathExt(MapPathExt* b, const MapPoint& start, const MapPoint& goal, int curved, float, uint32_t maxCount,
                     uint32_t* pathCount, MapPoint* pathArray) {
    if (NEVER(!pathCount))
        return;
    *pathCount = 0;
    if (!PathExtIsLoaded(b) || !pathArray)
        return;
    const PathExtPosition from =
        b->mesh->PositionFor(MathRoundToInt(start.x), MathRoundToInt(start.y), PATH_EXT_RANGE);
    const PathExtPosition to = b->mesh->PositionFor(MathRoundToInt(goal.x), MathRoundToInt(goal.y), PATH_EXT_RANGE);
    if (from.cell == -1 || to.cell == -1)
        return;
    IPathExtPath* path = b->mesh->ShortestPath(b->shape, nullptr, from, to);
    if (!path)
        return;
    // The curve is made from the straight path, which is deleted only once the curve exists and
    // otherwise remains the answer.
    if (curved) {
        if (IPathExtPath* smooth = b->mesh->CurvedPath(b->shape, path, 0, 0, 0, 20, 0.3f, 0.4f)) {
            delete path;
            path = smooth;
        }
    }
    // The positions belong to the path, so they are copied out before it is deleted.
    const uint32_t size = path->Size();
    const PathExtPosition* positions = path->Positions();
    for (uint32_t i = 0; i < size && positions; ++i)
        Add(ToPoint(positions[i].x, positions[i].y), maxCount, pathCount, pathArray);
    delete path;
}

// Gives at most two points: the free end or the first contact, then the end of one slide. Take
// start (0, 0), displacement (20, 10) and a wall from (10, -100) to (10, 100): cross is -4000 and
// t 0.5, so the contact is (10, 5).
void PathWalkDirectionExt(MapPathExt* b, const MapPoint& start, const float displacement[2], int stop,
                          uint32_t maxCount, uint32_t* pathCount, MapPoint* pathArray) {
    if (NEVER(!pathCount))
        return;
    *pathCount = 0;
    if (!PathExtIsLoaded(b) || !pathArray || !displacement)
        return;
    PathExtPosition p = b->mesh->PositionFor(MathRoundToInt(start.x), MathRoundToInt(start.y), PATH_EXT_RANGE);
    if (p.cell == -1)
        return;
    double dx = displacement[0], dy = displacement[1];
    for (int leg = 0; leg < 2; ++leg) {
        const int32_t tx = MathRoundToInt((float)(p.x + dx)), ty = MathRoundToInt((float)(p.y + dy));
        int32_t cell = -1;
        IPathExtCollision* hit = b->mesh->FirstCollision(b->shape, nullptr, p, tx, ty, &cell);
        if (!hit) {
            Add(ToPoint(tx, ty), maxCount, pathCount, pathArray);
            return;
        }
        int32_t s[4];
        hit->Segment(s);
        delete hit;
        const double wx = (double)s[2] - s[0], wy = (double)s[3] - s[1];
        const double mx = (double)tx - p.x, my = (double)ty - p.y;
        int32_t cx = p.x, cy = p.y;
        // Zero when the move runs parallel to the wall or has no length. There is no single
        // crossing then, and the contact stays at the current position.
        const double cross = wx * my - wy * mx;
        if (cross != 0) {
            // Where the move's line meets the wall's line.
            const double t = (wx * ((double)s[1] - p.y) - wy * ((double)s[0] - p.x)) / cross;
            cx = (int32_t)(p.x + t * mx);
            cy = (int32_t)(p.y + t * my);
            // The casts cut off fractions and can put the point on the wall's right, the blocked
            // side. One unit across the wall brings it back: for a wall from (10, -100) to (10,
            // 100) and cx 11, 1 * 200 > 0 holds and cx becomes 10.
            if (((double)cx - s[0]) * wy > ((double)cy - s[1]) * wx) {
                if (fabs(wy) <= fabs(wx))
                    cy += wx < 0 ? -1 : 1;
                else
                    cx += wy < 1 ? 1 : -1;
            }
        }
        Add(ToPoint(cx, cy), maxCount, pathCount, pathArray);
        if (stop || leg == 1)
            return;
        // Slide: what is left of the move, along the wall.
        p = b->mesh->PositionFor(cx, cy, PATH_EXT_RANGE);
        if (p.cell == -1)
            return;
        const double w2 = wx * wx + wy * wy;
        // The share of the wall's vector that the displacement covers; a wall without length gives
        // 0 instead of a division by zero. For the wall (0, 200) and displacement (20, 10) it is
        // 2000 / 40000 = 0.05, a slide of (0, 10).
        const double along = w2 > 0 ? (wx * dx + wy * dy) / w2 : 0;
        dx = wx * along;
        dy = wy * along;
        const double nx = MathRoundToInt((float)(p.x + dx)), ny = MathRoundToInt((float)(p.y + dy));
        // The same side test for the rounded end of the slide. The displacement is shifted, not
        // the point, because the next leg works out its target from it again.
        if ((nx - s[0]) * wy > (ny - s[1]) * wx) {
            if (fabs(wx) < fabs(wy))
                dx += wy < 1 ? 1 : -1;
            else
                dy += wx >= 0 ? 1 : -1;
        }
    }
}
