// Capture of device traces from the core: a stand-in executor that appends
// every call to the trace and hands it on.
#include "engine/gr/grdev.h"
#include "engine/gr/grtrace.h"

#include "base/rtl/err.h"

namespace grtracecap {

TArray<uint8_t>* s_trace;
DdiExecuteProc   s_next;

uint32_t CaptureExecute(DdiId device, uint32_t bytes, const void* records) {
    if (s_trace)
        GrTraceAppendRun(s_trace, device, bytes, records);
    return s_next ? s_next(device, bytes, records) : DdiNullExecute(device, bytes, records);
}

}  // namespace grtracecap

using namespace grtracecap;

void GrTraceCaptureStart(TArray<uint8_t>* trace) {
    if (!ALWAYS_TEXT(!s_trace, "one capture at a time") || !trace)
        return;
    s_trace = trace;
    s_next = IGrDeviceSetExecutor(CaptureExecute);
}

void GrTraceCaptureStop() {
    if (!s_trace)
        return;
    IGrDeviceSetExecutor(s_next);
    s_trace = nullptr;
    s_next = nullptr;
}
