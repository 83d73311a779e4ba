// Device traces from arbitrary bytes: the whole input is the trace file.  A
// trace that passes its check is walked run by run and replayed into an
// executor that walks every record as a back end would, inside its bytes.
#include "engine/gr/grtrace.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <string.h>

namespace {

uint32_t WalkExecute(DdiId, uint32_t bytes, const void* records) {
    const uint8_t* p = (const uint8_t*)records;
    ASSERT_TEXT((uintptr_t)p % 4 == 0, "replayed records are aligned");
    for (uint32_t at = 0; at < bytes;) {
        ASSERT_TEXT(bytes - at >= sizeof(DdiCmd), "a record header inside the run");
        const DdiCmd* cmd = (const DdiCmd*)(p + at);
        ASSERT_TEXT(cmd->size >= sizeof(DdiCmd) && cmd->size <= bytes - at, "a record inside the run");
        uint32_t span = cmd->size;
        if (cmd->kind == DDI_CMD_DRAW_BATCH) {
            span = ((const DdiCmdDrawBatch*)cmd)->totalBytes;
            ASSERT_TEXT(span >= cmd->size && span <= bytes - at, "a batch inside the run");
        }
        at += span;
    }
    return DDI_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX)
        return 0;
    uint32_t bytes = (uint32_t)size;
    bool good = GrTraceCheck(data, bytes) == nullptr;
    static const DdiUpcallTable s_upcalls = {};
    uint32_t failures = 0;
    ASSERT_TEXT(GrTraceReplay(data, bytes, WalkExecute, &s_upcalls, &failures) == good, "replayed when checked");
    return 0;
}
