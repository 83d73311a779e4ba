// The environment light: the sun in the device's global light zone, its
// copy in zone B and a white fill light in zone A that follows the view.
#include "engine/map/environment/envint.h"

#include "base/rtl/err.h"

#include <math.h>

namespace {
constexpr float ENV_FILL_TURN = 1.0471976f;  // pi / 3
constexpr float ENV_LIGHT_ZONE_TILES = 32.0f;

// The angle is in radians and turns in the x-z plane, so the vector has length 1 and no y part: 0
// gives (1, 0, 0) and pi/2 gives (0, 0, 1).
void SetDirection(EnvLight* light, float angle) {
    light->direction[0] = cosf(angle);
    light->direction[1] = 0.0f;
    light->direction[2] = sinf(angle);
}

GrVec3 Direction(const EnvLight* light) { return {light->direction[0], light->direction[1], light->direction[2]}; }

// Both suns take the same colours, so geometry lit by zone B matches the global zone. The fill
// light stays white and follows the diffuse intensity alone, which is why an ambient change does
// not touch it: a diffuse intensity of 2 gives a fill of 0.7.
void SetSunColors(EnvLight* light, const EnvData& d, bool diffuse, bool ambient) {
    for (HGrLight sun : {light->sun, light->sun2}) {
        if (diffuse)
            GrLightSetColor(sun, d.diffuseColor.r, d.diffuseColor.g, d.diffuseColor.b, d.diffuseIntensity);
        if (ambient)
            GrLightSetColor2(sun, d.ambientColor.r, d.ambientColor.g, d.ambientColor.b, d.ambientIntensity);
    }
    if (diffuse)
        GrLightSetColor(light->fill, 255, 255, 255, ENV_FILL_INTENSITY * d.diffuseIntensity);
}
}  // namespace

// Sets everything but the direction of the fill light, which depends on the view and comes with
// the first EnvLightUpdate. The data given here must be what that update receives as its current
// settings, because only differences are sent from then on.
void EnvLightStart(EnvLight* light, const MapRect& mapRect, const EnvData& d) {
    SetDirection(light, d.lightAngle);
    const GrVec3 direction = Direction(light);
    light->sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, d.diffuseColor.r, d.diffuseColor.g, d.diffuseColor.b,
                               d.diffuseIntensity);
    GrLightSetDirection(light->sun, direction, false);
    GrLightSetColor2(light->sun, d.ambientColor.r, d.ambientColor.g, d.ambientColor.b, d.ambientIntensity);
    light->zoneA = GrLightZoneCreate(0);
    light->fill = GrLightCreateInZone(light->zoneA, GR_LIGHT_DIRECTIONAL, 255, 255, 255,
                                      ENV_FILL_INTENSITY * d.diffuseIntensity);
    light->zoneB = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    light->sun2 = GrLightCreateInZone(light->zoneB, GR_LIGHT_DIRECTIONAL, d.diffuseColor.r, d.diffuseColor.g,
                                      d.diffuseColor.b, d.diffuseIntensity);
    GrLightSetDirection(light->sun2, direction, false);
    GrLightSetColor2(light->sun2, d.ambientColor.r, d.ambientColor.g, d.ambientColor.b, d.ambientIntensity);
    GrLightZoneSetPartition(nullptr, {mapRect.x0, mapRect.y0, mapRect.x1, mapRect.y1}, ENV_LIGHT_ZONE_TILES);
}

// Colours and sun direction are sent only where next differs from cur, so cur must hold what was
// last applied. The fill direction is set on each call, because the view can turn while the
// settings stay the same.
void EnvLightUpdate(EnvLight* light, const float view[3], const EnvData& cur, const EnvData& next) {
    SetDirection(light, next.lightAngle);
    const bool diffuse = next.diffuseColor != cur.diffuseColor || next.diffuseIntensity != cur.diffuseIntensity;
    const bool ambient = next.ambientColor != cur.ambientColor || next.ambientIntensity != cur.ambientIntensity;
    if (diffuse || ambient)
        SetSunColors(light, next, diffuse, ambient);
    if (next.lightAngle != cur.lightAngle) {
        const GrVec3 direction = Direction(light);
        GrLightSetDirection(light->sun, direction, false);
        GrLightSetDirection(light->sun2, direction, false);
    }
    // The fill light: -V turned by pi/3 about the horizontal axis across the
    // view (Rodrigues).  A view straight up or down has no such axis: the
    // fill light then shines along -V.
    float r[3] = {view[1], -view[0], 0.0f};
    const float len = sqrtf(r[0] * r[0] + r[1] * r[1]);
    const float v[3] = {-view[0], -view[1], -view[2]};
    GrVec3 fill = {v[0], v[1], v[2]};
    // A zero length would divide by zero below, so fill keeps the plain -V set above.
    if (len > 0.0f) {
        r[0] /= len, r[1] /= len;
        const float c = cosf(ENV_FILL_TURN), s = sinf(ENV_FILL_TURN);
        // The axis is perpendicular to v, so this is zero apart from rounding. The z line below
        // leaves the term out because the axis has no z part. For the view (1, 0, 0) the axis is
        // (0, -1, 0) and the fill becomes about (-0.5, 0, -0.866).
        const float dot = r[0] * v[0] + r[1] * v[1];
        const float cross[3] = {r[1] * v[2], -r[0] * v[2], r[0] * v[1] - r[1] * v[0]};
        fill.x = v[0] * c + cross[0] * s + r[0] * dot * (1 - c);
        fill.y = v[1] * c + cross[1] * s + r[1] * dot * (1 - c);
        fill.z = v[2] * c + cross[2] * s;
    }
    GrLightSetDirection(light->fill, fill, false);
}

// Besides returning the zone this makes it the current one, so a call changes device state. Null
// stands for the global zone. The handles stay owned by the light and must not be closed by the
// caller.
HGrLightZone EnvLightGetZone(EnvLight* light, uint32_t zone) {
    switch (zone) {
    case 0:
        GrLightZoneSetCurrentGlobal();
        return nullptr;
    case 1:
        GrLightZoneSetCurrent(light->zoneA);
        return light->zoneA;
    case 2:
        GrLightZoneSetCurrent(light->zoneB);
        return light->zoneB;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'zone'");
        return nullptr;
    }
}

// EnvClose skips empty slots and clears the ones it closes, so this also works on a light that was
// never started or was already destroyed.
void EnvLightDestroy(EnvLight* light) {
    EnvClose(light->sun);
    EnvClose(light->zoneA);
    EnvClose(light->fill);
    EnvClose(light->zoneB);
    EnvClose(light->sun2);
}
