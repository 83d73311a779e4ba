// The diagnostic's external-address answer: the input is the answer as the
// web host sent it (up to the client's cap).  A body found must lie inside
// the answer and be followed by its closing tag.
#include "net/diaglib/diag.h"
#include "net/diaglib/diaghttp.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > DIAG_HTTP_MAX_BYTES)
        size = DIAG_HTTP_MAX_BYTES;
    // An exact copy, so a read past the answer is an overrun.
    char* answer = (char*)malloc(size ? size : 1);
    memcpy(answer, data, size);
    const char* body = nullptr;
    unsigned chars = 0;
    if (DiagHttpFindBody(answer, (unsigned)size, &body, &chars)) {
        ASSERT_TEXT(body >= answer + 6 && body + chars + 7 <= answer + size, "body inside the answer");
        ASSERT_TEXT(!StrCmpI(body + chars, "</body>", 7), "body followed by its closing tag");
    }
    free(answer);
    return 0;
}
