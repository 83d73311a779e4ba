// What the preferences need of the event system, the system description and
// the maths module on the host: no client context runs, so changes are only
// marked for a later flush, and the user's language is English.
#include "base/rtl/err.h"
#include "base/os/win32/osinputrec.h"
#include "base/os/win32/ossysdesc.h"
#include "base/rtl/math.h"
#include "base/services/space.h"
#include "engine/event/event.h"
#include "engine/event/eventctx.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grdynmodel.h"
#include "engine/gr/grtrans.h"
#include "vx/net/cli/gcaccount.h"

#include <math.h>
#include <string.h>
#include <stdio.h>
#include <stdlib.h>

// Exact forms of the table approximations (math.cpp).
void MathFastRecip(float* val) { *val = 1 / *val; }
void MathFastRsqrt(float* val) { *val = 1 / sqrtf(*val); }

// Nearest, ties to even, within the product's range (math.cpp).
int MathRoundToInt(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    return (int)lrintf(val);
}

int MathFloorToInt(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    return (int)floorf(val);
}

int MathCeilToInt(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    return (int)ceilf(val);
}

unsigned MathFloorToUnsigned(float val) {
    ASSERT(val >= 0);
    ASSERT(val <= 0x003FFFFF);
    return (unsigned)floorf(val);
}

unsigned MathRoundToUnsigned(float val) {
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
    return (unsigned)lrintf(val);
}

unsigned MathCeilToUnsigned(float val) {
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
    return (unsigned)ceilf(val);
}

float MathRound(float val) { return (float)MathRoundToInt(val); }

float MathFloor(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    return floorf(val);
}

float MathCeil(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    return ceilf(val);
}

// The product's table square root is exact to about 8 bits; the host's is exact.
void MathFastSqrt(float* val) { *val = sqrtf(*val); }

// The path search's vector helpers (math.cpp), in plain form.
void MathNormalize2(Vec2* dst, const Vec2& src) {
    const float len = sqrtf(src.x * src.x + src.y * src.y);
    *dst = len > 0 ? Vec2{src.x / len, src.y / len} : Vec2{0, 0};
}
void MathNormalize2(Vec2* v) { MathNormalize2(v, *v); }
int MathLineLineIntersect(const Vec2& p1, const Vec2& d1, const Vec2& p2, const Vec2& d2, float* t1, float* t2) {
    const float denom = d1.x * d2.y - d1.y * d2.x;
    if (denom == 0)
        return 0;
    const Vec2 w = {p2.x - p1.x, p2.y - p1.y};
    *t1 = (w.x * d2.y - w.y * d2.x) / denom;
    *t2 = (w.x * d1.y - w.y * d1.x) / denom;
    return 1;
}

// The scratch pool's blocks straight from the heap, so the sanitizer sees
// every overrun and use after return (space.cpp).
void* SpaceAlloc(size_t bytes, unsigned flags) {
    return (flags & SPACE_FLAG_ZERO) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
}
void SpaceFree(void* block) { free(block); }

int OsGetUserLanguage() { return 0; }

bool EventIsPlayback() { return false; }
bool EventOsKeyIsDown(unsigned key) {
    ASSERT_TEXT(key < KEYS, "key < KEYS");
    return false;
}
bool EventOsButtonIsDown(unsigned button) {
    ASSERT_TEXT(button < EVENT_BUTTONS, "button < BUTTONS");
    return false;
}
EventContext* EventContextCurrent() { return nullptr; }
// Nothing is recorded here: a secret box's focus has nothing to mask.
void EventSetSecretInput(bool) {}

void EventTimerAdd(float, EventHandler, uintptr_t) {
    fprintf(stderr, "host: EventTimerAdd without a context\n");
    abort();
}

void EventTimerRemove(EventHandler, uintptr_t) {
    fprintf(stderr, "host: EventTimerRemove without a context\n");
    abort();
}

// No graphics device and no login on the host: metrics read 0, the adapter
// is unknown, no home territory is known and an account block goes nowhere.
uint32_t GrDeviceGetMetric(HGrDevice, uint32_t) { return 0; }

bool GrDeviceGetAdapterInfo(uint32_t, uint32_t, uint32_t descChars, wchar_t* desc, uint32_t* compatFlags,
                            uint32_t* videoMemory) {
    if (desc && descChars)
        desc[0] = 0;
    if (compatFlags)
        *compatFlags = 0;
    if (videoMemory)
        *videoMemory = 0;
    return false;
}

int GcGetHomeTerritory() { return -1; }

// The account the storeevent target sets: its two masks, and record counts
// that follow a seed (the record id times the seed, modulo 3).
uint8_t  g_fuzzAccountMasks[2][8];
uint32_t g_fuzzAccountCountSeed;
void GcAccountGetMaskA(unsigned, uint8_t out[8]) { memcpy(out, g_fuzzAccountMasks[0], 8); }
void GcAccountGetMaskB(unsigned, uint8_t out[8]) { memcpy(out, g_fuzzAccountMasks[1], 8); }
uint32_t GcAccountGetCount(uint16_t id) { return id * g_fuzzAccountCountSeed % 3; }
int GcSetAuthData(uint32_t, const void*) { return 1; }

// Geometry without a device or transform stacks: nothing is queued for a
// device, and the world matrix is the identity.
DdiCmd* IGrDeviceQueueAlloc(DdiId, uint32_t, uint32_t) { return nullptr; }

// No models: the targets install their own stand-ins.
const GrDynModelAccess* IGrDynModelDefaultAccess() { return nullptr; }

// No transform states: dynamic geometry is drawn only by the back end.
const GrMatrix* IGrTransformStateGetViewById(DdiId) { return nullptr; }

const GrMatrix* GrTransformGetMatrix(uint32_t) {
    static const GrMatrix s_identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    return &s_identity;
}

// Exact form of math.cpp's plane through three points.
void MathPlaneFromPoints(Plane* plane, const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 u = {c.x - b.x, c.y - b.y, c.z - b.z}, v = {a.x - b.x, a.y - b.y, a.z - b.z};
    Vec3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float length = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 0)
        n = {n.x / length, n.y / length, n.z / length};
    plane->normal = n;
    plane->d = -(n.x * a.x + n.y * a.y + n.z * a.z);
}

// math.cpp's squared distance of a point from a segment, with the nearest
// point's parameter in [0, 1].
float MathDistSqPointSegment(const Vec2& p, const Vec2& a, const Vec2& b, float* t) {
    const Vec2 ab = {b.x - a.x, b.y - a.y};
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    float s = len2 <= 0 ? 0 : ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2;
    s = s < 0 ? 0 : s > 1 ? 1 : s;
    const Vec2 q = s >= 1 ? b : Vec2{a.x + ab.x * s, a.y + ab.y * s};
    if (t)
        *t = s;
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
}
