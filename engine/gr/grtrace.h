// Device traces: the command records a device executed, kept as a file that
// can be read back and run again on a back end (the core's objects that the
// records name must still be alive, since the back end reads them through
// the upcalls).
//
// Layout, little-endian 32-bit words: "VXDT", version 1, the pointer size of
// the program that wrote it (4 or 8: records carry pointer-sized fields), 0;
// then runs to the end: {device id, byte count, records}, one run for each
// call of the executor.  Records that carry an address other than the upcall
// table (queries, read-backs, performance samples) are left out; the create
// record's upcall table is written as 0 and given again when replayed.
//
// A trace file is outside data: the reader checks every record's size and
// kind, every batch's nesting, before anything is run.  Platform-free, so
// the check is fuzzed natively.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/ddi.h"

#include <stdint.h>

constexpr uint32_t GR_TRACE_MAGIC = 0x54445856u;  // "VXDT"
constexpr uint32_t GR_TRACE_VERSION = 1;
constexpr uint32_t GR_TRACE_HEADER_BYTES = 16;
constexpr uint32_t GR_TRACE_RUN_BYTES = 8;        // the run header

// Whether a record of the kind goes into a trace.
bool GrTraceKindIsCarried(uint32_t kind);

// Appends one executor call to a trace (the header first when it is empty);
// a call left with no record adds nothing.
void GrTraceAppendRun(TArray<uint8_t>* trace, DdiId device, uint32_t bytes, const void* records);

// Null when the records of a run are well formed, else the reason.
const char* GrTraceCheckRecords(const uint8_t* records, uint32_t bytes);
// Null when the whole trace is good, else the reason.
const char* GrTraceCheck(const uint8_t* data, uint32_t bytes);

struct GrTraceRun {
    DdiId          device;
    uint32_t       bytes;
    const uint8_t* records;   // not aligned
};
// The run at *at of a checked trace (start with GR_TRACE_HEADER_BYTES);
// false at the end.
bool GrTraceNextRun(const uint8_t* data, uint32_t bytes, uint32_t* at, GrTraceRun* run);

// Runs every run of a trace through an executor, the create records with
// the given upcall table.  False (nothing run) for a trace that fails its
// check; *failures counts the runs that did not answer DDI_OK.
bool GrTraceReplay(const uint8_t* data, uint32_t bytes, DdiExecuteProc execute, const DdiUpcallTable* upcalls,
                   uint32_t* failures);

// Capture from the core: every call of the Direct3D 9 interface's executor
// is appended to the trace until the capture stops; the executor in place
// still runs every call.  One capture at a time.
void GrTraceCaptureStart(TArray<uint8_t>* trace);
void GrTraceCaptureStop();
