// The map's path queries: forwarded to the path data of the loaded map.
#include "engine/map/mapint.h"

#include "base/rtl/prop.h"
#include "engine/map/path/pathapi.h"

#include <math.h>

static MapObject* LoadedMap() { return (MapObject*)PropContextGetSlot(PROP_SLOT_MAP); }

uint32_t MapGetMissionId() {
    const MapObject* map = LoadedMap();
    return map ? map->missionId : 0;
}

void MapSetMissionId(uint32_t missionId) {
    if (MapObject* map = LoadedMap())
        map->missionId = missionId;
}

bool MapIsPointWalkable(const MapPoint& point) {
    const MapObject* map = LoadedMap();
    if (!map || !map->path)
        return false;
    return PathIsPointWalkable(map->path, map->params.rect, point);
}

float MapObstacleTimeToHit(const MapPoint& point, const float velocity[2], float radius, const float rect[4],
                           float obstacleCenter[2], float* obstacleRadius) {
    ASSERT_TEXT(obstacleCenter, "obstacleCenter");
    ASSERT_TEXT(obstacleRadius, "obstacleRadius");
    ASSERT(velocity && rect);
    if (!obstacleCenter || !obstacleRadius || !velocity || !rect)
        return INFINITY;
    obstacleCenter[0] = obstacleCenter[1] = INFINITY;
    *obstacleRadius = 0;
    const MapObject* map = LoadedMap();
    if (!map || !map->path)
        return INFINITY;
    Vec2 centre;
    const float time = PathQueryObstacle(map->path, map->params.rect, {point.x, point.y}, {velocity[0], velocity[1]},
                                         radius, {rect[0], rect[1], rect[2], rect[3]}, &centre, obstacleRadius);
    obstacleCenter[0] = centre.x;
    obstacleCenter[1] = centre.y;
    return time;
}
