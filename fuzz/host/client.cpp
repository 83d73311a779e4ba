// What the preferences need of the event system and the system description
// on the host: no client context runs, so changes are only marked for a later
// flush, and the user's language is English.
#include "base/os/win32/exe/errdump/err.h"
#include "base/os/win32/osinputrec.h"
#include "base/os/win32/ossysdesc.h"
#include "base/services/space.h"
#include "engine/event/event.h"
#include "engine/event/eventctx.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grdynmodel.h"
#include "engine/gr/grtrans.h"
#include "vx/net/cli/gcaccount.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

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
