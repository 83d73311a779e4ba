// The effect floater: a short-lived child that draws a copy of an icon's
// model and animates its opacity, centre and size along three key-framed
// tracks, then tells its parent (notification GM_EFFECT_FLOATER_NOTIFY_DONE)
// and stays at its last values until the parent destroys it.  The effects
// monitor flies new effect icons in with it; the damage monitor bounces a
// damage entry's skill icon.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/gr/grmodel.h"

#include <stdint.h>

// The curve of a key shapes the segment that ends at it (t from 0 to 1).
enum : uint32_t {
    GM_FLOATER_HOLD   = 0,  // the previous value (any unknown curve too)
    GM_FLOATER_LINEAR = 1,
    GM_FLOATER_CUBE   = 2,  // t^3: slow, then fast
    GM_FLOATER_ROOT   = 3,  // t^(1/3): fast, then slow
};

// A key: the seconds since the previous key (ignored, with the curve, for
// the first key), its curve and its value.
struct GmFloaterKey1 {
    float    delta;
    uint32_t curve;
    float    value;
};
struct GmFloaterKey2 {
    float    delta;
    uint32_t curve;
    float    x, y;
};
static_assert(sizeof(GmFloaterKey1) == 12 && sizeof(GmFloaterKey2) == 16, "keys as the callers lay them out");

// The create parameter of the frame (read once; the keys are copied).  The
// floater holds a reference of its own to the model.  rect is the part of
// the model's space shown (x0 <= x1, y0 <= y1); the shown size is the scale
// track's value times size.
struct GmEffectFloaterCreate {
    HGrModel             model;
    float                rect[4];
    float                size[2];
    const GmFloaterKey1* opacity;
    uint32_t             opacityCount;
    const GmFloaterKey2* pivot;
    uint32_t             pivotCount;
    const GmFloaterKey1* scale;
    uint32_t             scaleCount;
};

// Frame style: the centre and the size are fractions of the parent's size
// (x of its width, y of its height) instead of UI units.
constexpr uint32_t GM_EFFECT_FLOATER_STYLE_RELATIVE = 0x1000;
constexpr uint32_t GM_EFFECT_FLOATER_NOTIFY_DONE = 6;
constexpr unsigned GM_EFFECT_FLOATER_LAYER = 5;

int32_t GmEffectFloaterProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// A track's value at `time` seconds from its first key (keys as in a create
// record, at least one); past the last key, the last value.
float GmFloaterEval(const GmFloaterKey1* keys, uint32_t count, float time);
void  GmFloaterEval2(const GmFloaterKey2* keys, uint32_t count, float time, float* x, float* y);
// The seconds from a track's first key to its last.
float GmFloaterLength(const GmFloaterKey1* keys, uint32_t count);
float GmFloaterLength2(const GmFloaterKey2* keys, uint32_t count);

// The callers' key sets.  An effect icon (frame style 0x1080) fades in over
// 0.2 s as it swells from a quarter of its cell to `peak` times its size
// (1.6 for small icons, else 4), then settles to its size by 0.5 s.
struct GmFloaterEffectKeys {
    GmFloaterKey1 opacity[2];
    GmFloaterKey2 pivot[1];
    GmFloaterKey1 scale[3];
};
GmFloaterEffectKeys GmFloaterEffectIconKeys(float peak);
// A damage entry's icon (style 0x100): 32 units square at (16, 16) after a
// bounce through 48 units in 0.15 s; the end is reported after 2.25 s.
struct GmFloaterDamageKeys {
    GmFloaterKey1 opacity[1];
    GmFloaterKey2 pivot[10];
    GmFloaterKey1 scale[3];
};
const GmFloaterDamageKeys& GmFloaterDamageIconKeys();
