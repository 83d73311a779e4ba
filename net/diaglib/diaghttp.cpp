/*
 * Scans an HTTP answer for its body text and returns a pointer into the caller's buffer, not a
 * copy.
 */
#include "net/diaglib/diaghttp.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

bool DiagHttpFindBody(const char* answer, unsigned bytes, const char** body, unsigned* chars) {
    ASSERT(answer || !bytes);
    ASSERT(body && chars);
    static const char open[] = "<body>", close[] = "</body>";
    const unsigned openChars = sizeof(open) - 1, closeChars = sizeof(close) - 1;
    // Adding on the left avoids the wrap that bytes - openChars would give for an answer shorter
    // than the tag.
    for (unsigned i = 0; i + openChars <= bytes; ++i) {
        if (StrCmpI(answer + i, open, openChars))
            continue;
        unsigned start = i + openChars;
        for (unsigned j = start; j + closeChars <= bytes; ++j) {
            if (!StrCmpI(answer + j, close, closeChars)) {
                *body = answer + start;
                *chars = j - start;
                return true;
            }
        }
        return false;
    }
    return false;
}
