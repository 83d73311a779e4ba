/*
 * Packs the records handed to an executor into a growing byte array, checks such bytes when they
 * come back, and feeds them to an executor again. Appending filters records by kind and fills in
 * the run's byte count last; reading relies on GrTraceCheck, whose work per record is in CheckOne.
 * Span gives the step between top-level records to the append, check and replay walks, so all
 * three agree on where a record ends. Replay checks the whole trace before its first execute call,
 * and its own walk then trusts the sizes it reads.
 */
#include "engine/gr/grtrace.h"

#include <string.h>

namespace grtrace {

// Field offsets inside records (the layouts of ddi.h, the same on both
// targets up to these fields).
constexpr uint32_t BATCH_TOTAL_AT = 12;
constexpr uint32_t CLIP_COUNT_AT = 12;
constexpr uint32_t PRELOAD_WORDS_AT = 8;
constexpr uint32_t CREATE_UPCALLS_AT = 12;

// Goes through memcpy because a record inside a trace need not lie on a 4-byte boundary.
uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void Put32(TArray<uint8_t>* out, uint32_t v) {
    unsigned at = out->Count();
    out->SetCount(at + 4);
    memcpy(out->Ptr() + at, &v, 4);
}

// The bytes a top-level record spans: a batch covers its nested records.
uint32_t Span(const uint8_t* record) {
    // The batch total is read only when the record's own size is large enough to hold that field.
    // The result is not range-checked here; that is left to the callers.
    uint32_t size = Read32(record), kind = Read32(record + 4);
    if (kind == DDI_CMD_DRAW_BATCH && size >= sizeof(DdiCmdDrawBatch))
        return Read32(record + BATCH_TOTAL_AT);
    return size;
}

bool IsNested(uint32_t kind) { return kind >= DDI_CMD_BATCH_COLLAGE && kind <= DDI_CMD_BATCH_SHADER; }

const char* CheckOne(const uint8_t* p, uint32_t left, bool nested) {
    if (left < sizeof(DdiCmd))
        return "record cut short";
    uint32_t size = Read32(p), kind = Read32(p + 4);
    // A size of 0 would keep the walks from advancing. Multiples of 4 make a run's byte count
    // divisible by 4, which GrTraceReplay needs when it sizes its word buffer.
    if (size < sizeof(DdiCmd) || size % 4 || size > left)
        return "record size out of range";
    if (kind >= DDI_CMD_KINDS || !GrTraceKindIsCarried(kind))
        return "record kind not carried";
    if (IsNested(kind) != nested)
        return nested ? "record outside a batch's kinds" : "batch record outside a batch";
    // A result of 0 means no fixed size; such a kind passes only if it has its own case below,
    // since the default case refuses it.
    uint32_t fixed = DdiCmdFixedBytes(kind);
    if (fixed && size != fixed)
        return "record size does not match its kind";
    switch (kind) {
    case DDI_CMD_SET_CLIP_PLANES: {
        if (size < sizeof(DdiCmdSetClipPlanes))
            return "record size does not match its kind";
        uint32_t count = Read32(p + CLIP_COUNT_AT);
        if ((uint64_t)sizeof(DdiCmdSetClipPlanes) + (uint64_t)count * sizeof(DdiPlane) != size)
            return "clip plane count does not match the size";
        break;
    }
    case DDI_CMD_PRELOAD: {
        if (size < sizeof(DdiCmdPreload))
            return "record size does not match its kind";
        uint32_t words = Read32(p + PRELOAD_WORDS_AT);
        // The sum is made in 64 bits because the count comes from the data: 0x40000000 words times
        // 4 would wrap to 0 in 32 bits and match a record with no words at all.
        if ((uint64_t)sizeof(DdiCmdPreload) + (uint64_t)words * 4 != size)
            return "preload word count does not match the size";
        break;
    }
    case DDI_CMD_DRAW_BATCH: {
        if (size != sizeof(DdiCmdDrawBatch))
            return "record size does not match its kind";
        uint32_t total = Read32(p + BATCH_TOTAL_AT);
        if (total < size || total % 4 || total > left)
            return "batch size out of range";
        // Nested records are bounded by the batch total, not by the run, and the step is taken
        // only after CheckOne has accepted the size it reads.
        for (uint32_t at = size; at < total; at += Read32(p + at))
            if (const char* why = CheckOne(p + at, total - at, true))
                return why;
        break;
    }
    case DDI_CMD_CREATE_DEVICE: {
        DdiUpcallPtr upcalls;
        memcpy(&upcalls, p + CREATE_UPCALLS_AT, sizeof(upcalls));
        if (upcalls)
            return "create record with an address";
        break;
    }
    default:
        if (!fixed)
            return "record kind not carried";
        break;
    }
    return nullptr;
}

}  // namespace grtrace

using namespace grtrace;

// The writer and the checker both ask this, so refusing one more kind also makes existing traces
// that hold it fail the check.
bool GrTraceKindIsCarried(uint32_t kind) {
    switch (kind) {
    case DDI_CMD_DESTROY_WINDOW:
    case DDI_CMD_GET_CAPS:
    case DDI_CMD_GET_WINDOW:
    case DDI_CMD_READ_PIXELS:
    case DDI_CMD_ENUM_ADAPTERS:
    case DDI_CMD_ENUM_MODES:
    case DDI_CMD_PERF_GRAPH_SAMPLE:
        return false;
    default:
        return kind < DDI_CMD_KINDS && kind != 19 && kind != 31;
    }
}

void GrTraceAppendRun(TArray<uint8_t>* trace, DdiId device, uint32_t bytes, const void* records) {
    const uint8_t* p = (const uint8_t*)records;
    if (!p)
        return;
    unsigned start = trace->Count();
    bool header = start == 0;
    if (header) {
        Put32(trace, GR_TRACE_MAGIC);
        Put32(trace, GR_TRACE_VERSION);
        Put32(trace, (uint32_t)sizeof(void*));
        Put32(trace, 0);
    }
    // Kept as an index, with Ptr() asked for again after each SetCount, because growing the array
    // may move its storage.
    unsigned runAt = trace->Count();
    Put32(trace, device);
    Put32(trace, 0);
    for (uint32_t at = 0; at + sizeof(DdiCmd) <= bytes;) {
        uint32_t span = Span(p + at);
        if (span < sizeof(DdiCmd) || span > bytes - at)
            break;  // the executor refuses it too; nothing after it runs
        // A batch is copied whole, by its span; the records nested in it are not filtered one by
        // one.
        if (GrTraceKindIsCarried(Read32(p + at + 4))) {
            unsigned to = trace->Count();
            trace->SetCount(to + span);
            memcpy(trace->Ptr() + to, p + at, span);
            // Cleared in the copy only; the caller's records still go to the executor with their
            // table.
            if (Read32(p + at + 4) == DDI_CMD_CREATE_DEVICE && span == sizeof(DdiCmdCreateDevice))
                memset(trace->Ptr() + to + CREATE_UPCALLS_AT, 0, sizeof(DdiUpcallPtr));
        }
        at += span;
    }
    // For a new trace with 40 bytes of records the count is 64 and runAt is 16, so 64 - 16 - 8
    // gives 40.
    uint32_t runBytes = trace->Count() - runAt - GR_TRACE_RUN_BYTES;
    // Takes back the run header, and the trace header if this call wrote it, so an empty array is
    // empty again.
    if (!runBytes) {
        trace->SetCount(header ? 0 : start);
        return;
    }
    memcpy(trace->Ptr() + runAt + 4, &runBytes, 4);
}

const char* GrTraceCheckRecords(const uint8_t* records, uint32_t bytes) {
    if (!bytes)
        return "empty run";
    for (uint32_t at = 0; at < bytes;) {
        if (const char* why = CheckOne(records + at, bytes - at, false))
            return why;
        at += Span(records + at);
    }
    return nullptr;
}

const char* GrTraceCheck(const uint8_t* data, uint32_t bytes) {
    if (!data || bytes < GR_TRACE_HEADER_BYTES)
        return "no trace header";
    if (Read32(data) != GR_TRACE_MAGIC)
        return "not a trace";
    if (Read32(data + 4) != GR_TRACE_VERSION)
        return "unknown trace version";
    if (Read32(data + 8) != sizeof(void*))
        return "trace of another pointer size";
    for (uint32_t at = GR_TRACE_HEADER_BYTES; at < bytes;) {
        if (bytes - at < GR_TRACE_RUN_BYTES)
            return "run header cut short";
        uint32_t runBytes = Read32(data + at + 4);
        // Compared by subtraction, which the test above keeps from going below zero; adding
        // runBytes to at could wrap.
        if (runBytes > bytes - at - GR_TRACE_RUN_BYTES)
            return "run past the end";
        if (const char* why = GrTraceCheckRecords(data + at + GR_TRACE_RUN_BYTES, runBytes))
            return why;
        at += GR_TRACE_RUN_BYTES + runBytes;
    }
    return nullptr;
}

// Moves *at only on success. The run's records point into data, so data must outlive their use.
bool GrTraceNextRun(const uint8_t* data, uint32_t bytes, uint32_t* at, GrTraceRun* run) {
    if (*at < GR_TRACE_HEADER_BYTES || *at >= bytes || bytes - *at < GR_TRACE_RUN_BYTES)
        return false;
    uint32_t runBytes = Read32(data + *at + 4);
    if (runBytes > bytes - *at - GR_TRACE_RUN_BYTES)
        return false;
    run->device = Read32(data + *at);
    run->bytes = runBytes;
    run->records = data + *at + GR_TRACE_RUN_BYTES;
    *at += GR_TRACE_RUN_BYTES + runBytes;
    return true;
}

bool GrTraceReplay(const uint8_t* data, uint32_t bytes, DdiExecuteProc execute, const DdiUpcallTable* upcalls,
                   uint32_t* failures) {
    *failures = 0;
    if (!execute || GrTraceCheck(data, bytes))
        return false;
    TArray<uint32_t> copy;  // records are read as aligned words
    GrTraceRun run;
    for (uint32_t at = GR_TRACE_HEADER_BYTES; GrTraceNextRun(data, bytes, &at, &run);) {
        copy.SetCount(run.bytes / 4);
        memcpy(copy.Ptr(), run.records, run.bytes);
        uint8_t* p = (uint8_t*)copy.Ptr();
        // The table's address goes into the aligned copy, so the trace itself stays unchanged and
        // can be replayed again.
        for (uint32_t r = 0; r < run.bytes; r += Span(p + r))
            if (Read32(p + r + 4) == DDI_CMD_CREATE_DEVICE)
                memcpy(p + r + CREATE_UPCALLS_AT, &upcalls, sizeof(upcalls));
        // A failed run is counted and the later ones still run, so true means the trace was
        // accepted, not that each run succeeded.
        if (execute(run.device, run.bytes, p) != DDI_OK)
            ++*failures;
    }
    return true;
}
