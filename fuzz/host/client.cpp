// What the preferences need of the event system, the system description and
// the maths module on the host: no client context runs, so changes are only
// marked for a later flush, and the user's language is English.
#include "base/os/win32/exe/errdump/err.h"
#include "base/os/win32/ossysdesc.h"
#include "base/rtl/math.h"
#include "engine/event/eventctx.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

// Nearest, ties to even, within the product's range (math.cpp).
int MathRoundToInt(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    return (int)lrintf(val);
}

int OsGetUserLanguage() { return 0; }

bool EventIsPlayback() { return false; }
EventContext* EventContextCurrent() { return nullptr; }

void EventTimerAdd(float, EventHandler, uintptr_t) {
    fprintf(stderr, "host: EventTimerAdd without a context\n");
    abort();
}

void EventTimerRemove(EventHandler, uintptr_t) {
    fprintf(stderr, "host: EventTimerRemove without a context\n");
    abort();
}
