// The binding of the outside path library (PathEngine.dll), one per loaded
// map (its path-engine chunk, kind 22): the library, one agent shape and
// the chunk's mesh.  With a mesh loaded, the map world asks the binding for
// altitudes, paths and direction walks instead of its own path map.
//
// The library is loaded by its full path in the program's folder, never by
// bare name, so no other folder of the search order can supply it.  A
// missing file or export leaves a binding without a mesh.  Output points
// have plane 0 and no trapezoid; the start is never among them and points
// beyond maxCount are dropped.
#pragma once

#include "engine/map/map.h"

#include <stdint.h>

struct MapPathExt;

MapPathExt* PathExtCreate();
// PathExtCreate and PathExtLoadMesh; null when the mesh does not load.
MapPathExt* PathExtLoad(uint32_t dataLength, const void* data);
void        PathExtDestroy(MapPathExt* binding);
// Replaces the mesh; an empty chunk or a binding without library is
// success without a mesh.
bool        PathExtLoadMesh(MapPathExt* binding, uint32_t dataLength, const void* data);
bool        PathExtIsLoaded(const MapPathExt* binding);
bool        PathGetHeightExt(MapPathExt* binding, const MapPoint& point, float* altitude);
void        PathFindPathExt(MapPathExt* binding, const MapPoint& start, const MapPoint& goal, int curved,
                            float maxLength, uint32_t maxCount, uint32_t* pathCount, MapPoint* pathArray);
// stop: the walk ends at the first wall, else it slides along it once.
void        PathWalkDirectionExt(MapPathExt* binding, const MapPoint& start, const float displacement[2], int stop,
                                 uint32_t maxCount, uint32_t* pathCount, MapPoint* pathArray);

// Test seam: the library file loaded instead of the program folder's
// (a full path; null restores the default).
void IPathExtSetLibraryPath(const wchar_t* path);
