// A fireworks show: a sky effect of the environment.  Rockets rise from
// below random sky points and burst into rings or spheres of coloured
// sparks trailing smoke; flashes light the scene through one directional
// light; an optional sound plays.  All particles are billboards written into
// four dynamic vertex sets each frame and drawn as one model.
//
// Main thread only.  Random numbers come from the context's generator and,
// for directions and colours, from the standard library's rand(), so a
// seeded run repeats exactly.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodelops.h"
#include "engine/sound/sndapi.h"

#include <stdint.h>

constexpr uint32_t FIREWORKS_GROUPS = 4;
constexpr uint32_t FIREWORKS_SHELL_KINDS = 3;      // flash, ring rocket, sphere rocket
constexpr uint32_t FIREWORKS_MAX_SHELLS = 19;
constexpr float    FIREWORKS_SKY_RADIUS = 14036.0f;
constexpr float    FIREWORKS_FLIGHT_TIME = 1.0f;
constexpr uint32_t FIREWORKS_TRAIL_PUFFS = 40;
constexpr float    FIREWORKS_LIGHT_FACTOR = 2.0f;
constexpr uint32_t FIREWORKS_RING_SPARKS = 60;
constexpr uint32_t FIREWORKS_SPHERE_SPARKS = 100;
constexpr uint32_t FIREWORKS_FVF = 0x109;

struct FireworksParticle {
    float    position[3];
    float    velocity[3];
    float    acceleration[3];
    float    age, lifetime;
    float    startSize, endSize;
    uint32_t colour;     // ARGB
    uint32_t lightFlag;  // drives the show's light
    float    fadeInEnd;  // fraction of the lifetime
    float    hold;       // fraction of the lifetime
};

struct Fireworks;

// A live rocket or pending flash.
class FireworksShell {
public:
    explicit FireworksShell(Fireworks* show);
    virtual ~FireworksShell();
    virtual bool Update(float dt) = 0;  // false: delete the shell

    CBaseLink  m_link;
    Fireworks* m_show;
};

struct Fireworks {
    HGrDynaset                vertexSets[FIREWORKS_GROUPS] = {};
    TList<FireworksShell>     shells{LinkOffsetOf(&FireworksShell::m_link)};
    HGrLight                  light = nullptr;
    uint32_t                  lightTaken = 0;
    HGrModel                  model = nullptr;
    float                     spawnTimer[FIREWORKS_SHELL_KINDS] = {};
    TArray<FireworksParticle> groups[FIREWORKS_GROUPS] = {TArray<FireworksParticle>(3), TArray<FireworksParticle>(3),
                                                          TArray<FireworksParticle>(3), TArray<FireworksParticle>(3)};
    HSound                    sound = nullptr;
    uint32_t                  alternateColors = 0;
    // The light as last set, for tests: colour bytes and intensity.
    uint8_t                   lightColor[3] = {};
    float                     lightIntensity = 0;
};

Fireworks* FireworksCreate(const wchar_t* const textures[FIREWORKS_GROUPS], const wchar_t* soundFile,
                           bool alternateColors);
// The eye is not used: particles live in world space.
void       FireworksUpdate(Fireworks* show, float dt, const float eye[3], const float viewDirection[3]);
void       FireworksAddModel(Fireworks* show, TArray<HGrModel>* models);
void       FireworksDestroy(Fireworks* show);  // null does nothing

// Live shells of every show in the process.
int32_t    FireworksGetLiveShells();
// The fade factor of a particle's alpha at life fraction f.
float      FireworksFade(float f, float fadeInEnd, float hold);
