// The loaded map's props as the game sees them: gadgets are named by their
// 16-bit key, and a key no prop carries is ignored.
#pragma once

#include "engine/map/map.h"
#include "engine/map/props/props.h"

void MapPropSetTexture(uint32_t key, uint32_t slot);
void MapPropPlaySequence(uint32_t key, uint32_t sequenceId, uint32_t flags);
void MapPropSetColorAdjust(uint32_t key, const float adjust[5]);
// proc is called with the blit texture whenever the prop's model is built.
void MapPropSetTexturePainter(uint32_t key, uintptr_t userData, PropsTextureProc proc);
// Opens or closes the walkable plane a prop's collision layer carries (a
// drawbridge, a gate); nothing when the layer carries none.
void MapPropSetPathPlane(uint32_t key, uint32_t layer, bool enable);
void MapPropsCycleVisMode();
// The prop's model file name; null until built or without a map.
const wchar_t* MapPropGetName(uint32_t propIndex);

// The nearest prop surface drawn this frame along the ray within *distance
// (shortened on a hit); *propIndex is the prop hit, 0 without a hit.
bool MapIntersectProps(const Vec3& start, const Vec3& direction, float* distance, uint32_t* propIndex);
// The first thing a ray meets within 25000 units, props or terrain: the hit
// point and its path plane (0 for the terrain or a layer without a plane).
// 0 (point and plane zeroed) without a hit.
int  MapIntersectLine(const Vec3& start, const Vec3& direction, Vec3* point, uint32_t* plane);
