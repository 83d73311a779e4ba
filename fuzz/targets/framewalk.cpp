// The frame system's random walk (tests/frame/framewalk.h) driven by the
// input's bytes: each byte chooses an operation, a frame, a style or a
// reaction.  Any broken invariant aborts.
#include "base/rtl/err.h"
#include "tests/frame/framewalk.h"

#include <stdio.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14)
        return 0;
    FrameWalkSource source(data, size);
    std::string failure = FrameWalkRun(source, 1u << 20);
    if (!failure.empty()) {
        fprintf(stderr, "framewalk: %s\n", failure.c_str());
        ASSERT_TEXT(false, "every frame invariant holds");
    }
    return 0;
}
