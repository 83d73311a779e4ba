// Assertions on the host: the report goes to stderr and the process aborts,
// which the fuzzer takes as a crash.  An assertion that outside data can
// reach is a finding like any overrun.
#include "base/rtl/err.h"
#include "base/rtl/str.h"

#include <stdio.h>
#include <stdlib.h>

void ErrAssertFail(const char* expression, const char* file, int line) {
    fprintf(stderr, "Assertion failed: %s\n  at %s(%d)\n", expression ? expression : "", file ? file : "", line);
    fflush(stderr);
    abort();
}

// A failed "cannot happen" check is a finding too.
void ErrCheckFail(const char* expression, const char* file, int line, long*) {
    ErrAssertFail(expression, file, line);
}

void ErrFatal(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, sizeof(text), format, args);
    va_end(args);
    ErrAssertFail(text, nullptr, 0);
}

// No report is written on the host: the count only has to stay balanced.
static int s_secrets;
void ErrSecretEnter() { ++s_secrets; }
void ErrSecretLeave() {
    --s_secrets;
    if (s_secrets < 0)
        ErrAssertFail("secrets >= 0", __FILE__, __LINE__);
}
bool ErrSecretIsLive() { return s_secrets > 0; }
