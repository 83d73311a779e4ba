// Device traces captured from the core over the recording back end: the
// trace holds every record the back end was sent, and its reader refuses
// damaged traces for their reason.
#include "engine/gr/grtrace.h"
#include "grmodelfixture.h"

#include <string.h>

#include <string>
#include <vector>

namespace grtrace_test {

using Bytes = std::vector<uint8_t>;

// Gathers the expected side of the capture test: the hook copies what the back end is sent, so the
// bytes can be compared with those read back from the trace.
struct Seen {
    Bytes records;   // every top-level record of every call, back to back
    unsigned batches = 0;
    static void Hook(void* context, DdiId, const DdiCmd* cmd) {
        ((Seen*)context)->batches += cmd->kind == DDI_CMD_DRAW_BATCH;
        // For a batch, size covers only its own 16-byte record, while totalBytes also takes in the
        // records nested behind it, so one copy takes the whole batch.
        uint32_t span = cmd->kind == DDI_CMD_DRAW_BATCH ? ((const DdiCmdDrawBatch*)cmd)->totalBytes : cmd->size;
        // Kinds the trace leaves out must be left out here too, or the final byte comparison would
        // fail.
        if (!GrTraceKindIsCarried(cmd->kind))
            return;
        auto* p = (const uint8_t*)cmd;
        ((Seen*)context)->records.insert(((Seen*)context)->records.end(), p, p + span);
    }
};

class GrTrace : public GrModelTest {};

Bytes Words(std::initializer_list<uint32_t> words) {
    Bytes b(words.size() * 4);
    memcpy(b.data(), std::data(words), b.size());
    return b;
}

// A trace of one run holding the records given.
Bytes TraceOf(const Bytes& records, uint32_t device = 1) {
    // Four words of trace header, then the run header: the device id in word 4 and the byte count
    // of the records in word 5. The damage cases below edit these words by index.
    Bytes t = Words({GR_TRACE_MAGIC, GR_TRACE_VERSION, (uint32_t)sizeof(void*), 0, device, (uint32_t)records.size()});
    t.insert(t.end(), records.begin(), records.end());
    return t;
}

TEST_F(GrTrace, ACapturedFrameHoldsEveryRecordTheBackEndWasSent) {
    Seen seen;
    // Hook and capture both start before the model is made, so they cover the same stretch of
    // records.
    recorder->SetHook(Seen::Hook, &seen);
    TArray<uint8_t> trace;
    GrTraceCaptureStart(&trace);
    HGrModel box = BoxModel({0, 0, 0}, Material(0, 0, 2));
    for (int frame = 0; frame < 2; ++frame) {
        static const uint32_t grey = 0xFF808080u;
        GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &grey);
        GrDeviceRenderModels(device, 1, &box, 0);
        GrDeviceSetViewport(device, 0, 0, 0.5f, 1);
        GrDeviceEndFrame(device);
    }
    GrTraceCaptureStop();
    // The hook's context is a local of this test, so it must be unset before the test returns.
    recorder->SetHook(nullptr, nullptr);

    ASSERT_EQ(GrTraceCheck(trace.Ptr(), trace.Count()), nullptr);
    Bytes replayed;
    GrTraceRun run;
    unsigned runs = 0;
    // GrTraceNextRun moves the offset on itself, starting just past the trace header, and returns
    // false when no run is left.
    for (uint32_t at = GR_TRACE_HEADER_BYTES; GrTraceNextRun(trace.Ptr(), trace.Count(), &at, &run); ++runs) {
        EXPECT_EQ(run.device, IdOf(device));
        replayed.insert(replayed.end(), run.records, run.records + run.bytes);
    }
    // These lower bounds keep the comparison below from passing on two empty buffers.
    EXPECT_GE(runs, 2u);
    EXPECT_GE(seen.batches, 2u);
    // Run boundaries are dropped on purpose: content and order must match, however the records
    // were grouped into runs.
    EXPECT_EQ(replayed, seen.records);
}

TEST_F(GrTrace, CreateRecordsLoseTheirAddressAndGetTheReplayersTable) {
    DdiCmdCreateDevice create = {};
    create.size = sizeof(create);
    create.kind = DDI_CMD_CREATE_DEVICE;
    create.upcalls = IGrDeviceGetUpcalls();
    DdiCmdGetWindow query = {};  // an address: left out
    query.size = sizeof(query);
    query.kind = DDI_CMD_GET_WINDOW;
    TArray<uint8_t> trace;
    // A run with nothing to carry adds no bytes at all, not even a trace header.
    GrTraceAppendRun(&trace, 7, sizeof(query), &query);
    EXPECT_EQ(trace.Count(), 0u);
    GrTraceAppendRun(&trace, 7, sizeof(create), &create);
    ASSERT_EQ(GrTraceCheck(trace.Ptr(), trace.Count()), nullptr);

    // Static, so that the lambda can set them without a capture.
    static const DdiUpcallTable* s_given;
    static DdiId s_device;
    auto execute = [](DdiId device, uint32_t, const void* records) -> uint32_t {
        s_device = device;
        s_given = ((const DdiCmdCreateDevice*)records)->upcalls;
        return DDI_OK;
    };
    DdiUpcallTable mine = {};
    // Starts at 1 so that the 0 expected below has to be written by the replay.
    uint32_t failures = 1;
    EXPECT_TRUE(GrTraceReplay(trace.Ptr(), trace.Count(), execute, &mine, &failures));
    EXPECT_EQ(failures, 0u);
    // The record was captured with another table, so the replay must have put the caller's pointer
    // in before calling execute.
    EXPECT_EQ(s_given, &mine);
    EXPECT_EQ(s_device, 7u);
}

TEST(GrTraceCheck, DamagedTracesAreRefusedForTheirReason) {
    const Bytes clear = Words({16, DDI_CMD_CLEAR, 3, 0});
    // The batch's total of 32 is its own 16 bytes plus the 16 of the nested shader record.
    const Bytes batch = Words({16, DDI_CMD_DRAW_BATCH, 0, 16 + 16, 16, DDI_CMD_BATCH_SHADER, 5, 0});
    // Both undamaged forms must pass first, so that a refusal below comes from the damage and not
    // from the base trace.
    ASSERT_EQ(GrTraceCheck(TraceOf(clear).data(), (uint32_t)TraceOf(clear).size()), nullptr);
    ASSERT_EQ(GrTraceCheck(TraceOf(batch).data(), (uint32_t)TraceOf(batch).size()), nullptr);

    struct Case {
        const char* why;
        Bytes trace;
    };
    Bytes header = TraceOf(clear);
    // Changes one 32-bit word in a copy. For example, edit(5, 20) claims 20 bytes of records where
    // only 16 follow.
    auto edit = [&](size_t word, uint32_t value) {
        Bytes b = header;
        memcpy(&b[word * 4], &value, 4);
        return b;
    };
    // Sizes are in bytes: 20 overruns a 16-byte run, 6 cannot hold the size and kind words, and 18
    // is not a multiple of four. The clip plane count 0x40000001 is picked for overflow: times 16
    // bytes a plane it wraps to 16 in 32 bits, which with the 16 bytes before the planes would
    // match the size of 32.
    const Case cases[] = {
        {"no trace header", Bytes(header.begin(), header.begin() + 12)},
        {"not a trace", edit(0, 0x12345678)},
        {"unknown trace version", edit(1, 2)},
        {"trace of another pointer size", edit(2, sizeof(void*) == 8 ? 4 : 8)},
        {"run header cut short", Bytes(header.begin(), header.begin() + 20)},
        {"run past the end", edit(5, 20)},
        {"empty run", TraceOf({})},
        {"record cut short", TraceOf(Words({16}))},
        {"record size out of range", TraceOf(Words({20, DDI_CMD_CLEAR, 3, 0}))},
        {"record size out of range", TraceOf(Words({6, DDI_CMD_CLEAR}))},
        {"record size out of range", TraceOf(Words({18, DDI_CMD_CLEAR, 3, 0, 0}))},
        {"record size does not match its kind", TraceOf(Words({12, DDI_CMD_CLEAR, 3}))},
        {"record kind not carried", TraceOf(Words({8, 19}))},
        {"record kind not carried", TraceOf(Words({8, 0x40000000}))},
        {"record kind not carried", TraceOf(Words({8, DDI_CMD_GET_WINDOW}))},
        {"batch record outside a batch", TraceOf(Words({16, DDI_CMD_BATCH_SHADER, 5, 0}))},
        {"batch size out of range", TraceOf(Words({16, DDI_CMD_DRAW_BATCH, 0, 64, 16, DDI_CMD_BATCH_SHADER, 5, 0}))},
        {"batch size out of range", TraceOf(Words({16, DDI_CMD_DRAW_BATCH, 0, 8}))},
        {"record outside a batch's kinds", TraceOf(Words({16, DDI_CMD_DRAW_BATCH, 0, 32, 16, DDI_CMD_CLEAR, 3, 0}))},
        {"record size out of range", TraceOf(Words({16, DDI_CMD_DRAW_BATCH, 0, 24, 16, DDI_CMD_BATCH_SHADER, 5, 0}))},
        {"clip plane count does not match the size", TraceOf(Words({16, DDI_CMD_SET_CLIP_PLANES, 0, 1}))},
        {"clip plane count does not match the size",
         TraceOf(Words({32, DDI_CMD_SET_CLIP_PLANES, 0, 0x40000001, 0, 0, 0, 0}))},
        {"preload word count does not match the size", TraceOf(Words({16, DDI_CMD_PRELOAD, 2, 1}))},
    };
    for (const Case& c : cases) {
        const char* why = GrTraceCheck(c.trace.data(), (uint32_t)c.trace.size());
        EXPECT_STREQ(why, c.why) << c.why;
        uint32_t failures = 0;
        // The callback reports success for every record, so a false result has to come from the
        // trace being refused.
        EXPECT_FALSE(GrTraceReplay(c.trace.data(), (uint32_t)c.trace.size(),
                                   [](DdiId, uint32_t, const void*) -> uint32_t { return DDI_OK; }, nullptr,
                                   &failures))
            << c.why;
    }

    DdiCmdCreateDevice create = {};
    create.size = sizeof(create);
    create.kind = DDI_CMD_CREATE_DEVICE;
    create.upcalls = IGrDeviceGetUpcalls();
    // The raw bytes go in without GrTraceAppendRun, which would have cleared the pointer, so the
    // check meets a create record that still holds one.
    Bytes withAddress((uint8_t*)&create, (uint8_t*)&create + sizeof(create));
    EXPECT_STREQ(GrTraceCheck(TraceOf(withAddress).data(), (uint32_t)TraceOf(withAddress).size()),
                 "create record with an address");
}

}  // namespace grtrace_test
