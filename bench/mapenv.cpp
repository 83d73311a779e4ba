// The map's sky effects and decals per frame: a fireworks update of about
// 4,000 live particles (stepped and written as billboards) against copying
// as many billboard vertices with memcpy, and the overlay set's update of
// 200 overlays while the camera moves (every overlay asks its surface again
// and animates its layers), on a device whose commands are dropped
// (benchframe.h); and the map's whole frame (MapUpdateView and MapDraw) on
// the default map made into hills with water and a line of surf, the camera
// circling.
#include "benchframe.h"
#include "benchmap.h"
#include "benchtime.h"
#include "base/rtl/random.h"
#include "engine/gr/grgeoset.h"
#include "engine/map/fireworks/fireworks.h"
#include "engine/map/mapint.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapview.h"

#include <math.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

constexpr uint32_t PARTICLES = 4000;
constexpr uint32_t OVERLAYS = 200;

void BenchFireworks() {
    RandomSeed(5, 9);
    srand(5);
    Fireworks* show = FireworksCreate(nullptr, nullptr, false);
    for (float& timer : show->spawnTimer)
        timer = 1e30f;  // no shells: the same particles every update
    for (uint32_t i = 0; i < PARTICLES; ++i) {
        FireworksParticle p = {};
        p.position[0] = (float)(i % 100) * 50.0f;
        p.position[1] = (float)(i / 100) * 50.0f;
        p.position[2] = -8000.0f;
        p.velocity[2] = 10.0f;
        p.lifetime = 1e30f;
        p.startSize = 100, p.endSize = 500;
        p.colour = 0xFF00D3FF;
        p.fadeInEnd = 0.1f, p.hold = 0.3f;
        show->groups[i % 2].Add(p);
    }
    const float eye[3] = {0, 0, 0}, view[3] = {0.6f, 0.8f, 0};
    const double update = BenchSecondsPerCall([&](unsigned) { FireworksUpdate(show, 0.0001f, eye, view); });
    FireworksDestroy(show);

    std::vector<uint8_t> from(PARTICLES * 4 * 24, 1), to(PARTICLES * 4 * 24);
    const double copy = BenchSecondsPerCall([&](unsigned i) {
        from[i % from.size()] = (uint8_t)i;
        memcpy(to.data(), from.data(), from.size());
    });
    printf("fireworks: %u particles: %.1f us an update (%.1f ns a particle); memcpy of their %u vertices: %.1f us "
           "(update %.1fx)\n",
           PARTICLES, update * 1e6, update * 1e9 / PARTICLES, PARTICLES * 4, copy * 1e6, update / copy);
}

// A flat patch under every query; the checksum is the place, so a camera
// move alone changes nothing and only moved overlays are rebuilt.
bool Patch(float x, float y, HGrGeoset* geometry, uint32_t* checksum) {
    uint32_t sum;
    memcpy(&sum, &x, 4);
    uint32_t more;
    memcpy(&more, &y, 4);
    sum = sum * 31 + more;
    if (*geometry && sum == *checksum)
        return false;
    *checksum = sum;
    if (*geometry)
        HandleClose(*geometry);
    float v[16][3];
    uint16_t idx[54];
    uint32_t n = 0;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            v[r * 4 + c][0] = x + (float)c * 32, v[r * 4 + c][1] = y + (float)r * 32, v[r * 4 + c][2] = 0;
    for (uint16_t r = 0; r < 3; ++r)
        for (uint16_t c = 0; c < 3; ++c) {
            const uint16_t a = (uint16_t)(r * 4 + c);
            const uint16_t quad[6] = {a, (uint16_t)(a + 1), (uint16_t)(a + 5), a, (uint16_t)(a + 5),
                                      (uint16_t)(a + 4)};
            memcpy(idx + n, quad, sizeof(quad));
            n += 6;
        }
    *geometry = GrGeosetCreate(16, 0x001, v, n, idx, 0);
    return true;
}

const MapOverlayGeometrySource s_source = {
    [](void*, float x, float y, float, HGrGeoset* g, uint32_t* sum) { return Patch(x, y, g, sum); },
    [](void*, const Vec2 corners[4], HGrGeoset* g, uint32_t* sum) { return Patch(corners[0].x, corners[0].y, g, sum); },
    nullptr,
};

void BenchOverlays() {
    MapOverlaySet set;
    MapOverlaysSetSource(&set, &s_source, nullptr);
    HGrTexture texture = GrTextureCreateFromFile(L"Ring.dds", 0);
    const uint32_t flags[2] = {MAP_OVERLAY_PULSE | MAP_OVERLAY_ROTATE, MAP_OVERLAY_SCALE_PULSE};
    const HGrTexture textures[2] = {texture, texture};
    std::vector<HMapOverlay> overlays;
    for (uint32_t i = 0; i < OVERLAYS; ++i) {
        HMapOverlay o = i % 4 ? MapOverlayCreateIn(&set, 40, 2, textures, flags)
                              : MapOverlayCreateRectIn(&set, {-20, -30, 20, 30}, 1, textures, nullptr);
        const float facing[2] = {0, 1};
        MapOverlayUpdate(o, {(float)(i % 20) * 100, (float)(i / 20) * 100, 0, nullptr}, facing);
        overlays.push_back(o);
    }
    TArray<HGrModel> models;
    MapOverlaysUpdate(&set, 0.016f, &models);
    // The camera moves every frame; one overlay in ten walks.
    const double frame = BenchSecondsPerCall([&](unsigned call) {
        MapOverlaysInvalidate(&set);
        for (uint32_t i = call % 10; i < OVERLAYS; i += 10) {
            const float facing[2] = {0, 1};
            MapOverlayUpdate(overlays[i], {(float)(i % 20) * 100 + (float)(call % 7), (float)(i / 20) * 100, 0,
                                           nullptr},
                             facing);
        }
        models.Clear();
        MapOverlaysUpdate(&set, 0.016f, &models);
    });
    printf("overlays: %u (%u drawn), the camera moving, 20 walking: %.1f us a frame (%.2f us an overlay)\n",
           OVERLAYS, models.Count(), frame * 1e6, frame * 1e6 / OVERLAYS);
    for (HMapOverlay o : overlays)
        HandleClose(o);
    MapOverlaysDestroy(&set);
    HandleClose(texture);
}

}  // namespace

void BenchMapFrame() {
    MapObject* map = BenchMapLoad(L"surf.dds");
    if (!map) {
        printf("map frame: no map\n");
        return;
    }
    const float up[3] = {0, 0, -1}, target[3] = {0, 0, 0};
    auto frame = [&](unsigned i) {
        float eye[3], direction[3];
        BenchMapCamera(i, eye);
        MapUpdateView(0.016f, eye, target, up, direction);
        TArray<HGrModel> models;
        MapDraw(0.016f, &models, nullptr, nullptr, nullptr);
    };
    for (unsigned i = 0; i < 200; ++i) {
        frame(i);
        TerrainUpdateFlush(map->terrain);
    }
    const double seconds = BenchSecondsPerCall(frame);
    printf("map frame: update and draw of the demo map (terrain, water, surf, sky): %.3f ms a frame\n",
           seconds * 1e3);
    MapDestroy();
}

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    BenchFireworks();
    BenchOverlays();
    BenchMapFrame();
    return 0;
}
