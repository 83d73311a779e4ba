/*
 * Keeps running counter totals with a short history of them, and the descriptions and latest
 * samples of performance graphs. Adds go into the totals in s_perf, each frame end copies the
 * totals into a ring and drops old entries, and GrPerfGetCounter answers mostly by subtracting one
 * set of totals from another. Graphs are separate objects: a sample is stored in the graph and
 * announced on a device's queue, while the description and the toggles are reached by id.
 */
#include "engine/gr/grperfint.h"

#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/gr/grdev.h"

#include <string.h>

namespace {

// Holds totals, not amounts per frame, so a period is the difference of two snapshots. Unsigned
// subtraction stays right across a wrap of a total: 5 minus 0xFFFFFFFE gives 7.
struct PerfSnapshot {
    uint32_t counter[GR_COUNTERS];
    uint32_t timeMs;
};

// The history is a ring of snapshots, oldest first.  It grows only when a
// frame rate above any seen before needs more room, so a steady frame rate
// allocates nothing once the first second is over.
struct PerfState {
    uint32_t             counter[GR_COUNTERS];
    TArray<PerfSnapshot> ring{64};
    unsigned             first = 0;
    unsigned             count = 0;
    bool                 started = false;

    // Index 0 is the oldest snapshot. In a ring of 16 with first at 14, At(3) is slot 17 % 16 = 1.
    // The ring must not be empty, or the modulo divides by zero.
    PerfSnapshot& At(unsigned i) { return ring[(first + i) % ring.Count()]; }
    PerfSnapshot& Newest() { return At(count - 1); }

    // The argument must not refer into the ring, because growing replaces the storage before the
    // copy is made; the callers pass a local snapshot.
    void Append(const PerfSnapshot& snapshot) {
        if (count == ring.Count()) {
            // Full: lay the ring out oldest first in a larger array.
            TArray<PerfSnapshot> grown(64);
            // An empty ring gets 16 slots and a full one doubles, so the modulo in At has a
            // nonzero divisor by the time the snapshot is stored.
            grown.SetCount(count ? count * 2 : 16);
            for (unsigned i = 0; i < count; ++i)
                grown[i] = At(i);
            ring = std::move(grown);
            first = 0;
        }
        At(count++) = snapshot;
    }
};

PerfState s_perf;

// Every entry that touches the counters calls this first, so they work without a set-up call. The
// zeroed snapshot appended here is the baseline for the first frame, and it keeps Newest from
// indexing below zero.
void PerfStart() {
    if (s_perf.started)
        return;
    s_perf.started = true;
    memset(s_perf.counter, 0, sizeof(s_perf.counter));
    s_perf.first = 0;
    s_perf.count = 0;
    PerfSnapshot start = {};
    start.timeMs = TimeGetMs();
    s_perf.Append(start);
}

bool IsBackEndCounter(uint32_t counter) {
    return counter == GR_COUNTER_DRAW_CALLS || counter == GR_COUNTER_MATERIALS ||
           counter == GR_COUNTER_MATERIAL_PASSES || counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM ||
           counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM || counter == GR_COUNTER_VIDMEM_RESOURCES ||
           counter == GR_COUNTER_VIDMEM_TOTAL;
}

}  // namespace

void GrPerfCounterAdd(uint32_t counter, uint32_t amount) {
    bool accepted = IsBackEndCounter(counter);
    ASSERT_TEXT(accepted,
                "(counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) || "
                "(counter == GR_COUNTER_MATERIAL_PASSES) || (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) || "
                "(counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || (counter == GR_COUNTER_VIDMEM_RESOURCES) || "
                "(counter == GR_COUNTER_VIDMEM_TOTAL)");
    if (!accepted)
        return;  // refused: an index past the table is never written
    PerfStart();
    s_perf.counter[counter] += amount;
}

void IGrPerfCounterAddDirect(uint32_t counter, uint32_t amount) {
    if (!ALWAYS(counter < GR_COUNTERS))
        return;
    PerfStart();
    s_perf.counter[counter] += amount;
}

uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period) {
    if (!ALWAYS(counter < GR_COUNTERS) || !ALWAYS(period < GR_PERIODS))
        return 0;
    PerfStart();
    const PerfSnapshot& newest = s_perf.Newest();
    const PerfSnapshot& oldest = s_perf.At(0);
    switch (period) {
    case GR_PERIOD_AVERAGE: {
        // The frame counter is part of the same snapshots, so its difference is the number of
        // frames the span covers.
        uint32_t frames = newest.counter[GR_COUNTER_FRAMES] - oldest.counter[GR_COUNTER_FRAMES];
        // Nothing to average before the first frame end.
        if (!frames)
            return 0;
        uint32_t span = newest.counter[counter] - oldest.counter[counter];
        // Adding half the divisor rounds to nearest: 7 calls over 2 frames give (7 + 1) / 2 = 4.
        // The sum is made in 64 bits so that the added half cannot overflow.
        return (uint32_t)(((uint64_t)span + frames / 2) / frames);
    }
    case GR_PERIOD_CURRENT:
        // The running totals are ahead of the newest snapshot by what was added since the last
        // frame end.
        return s_perf.counter[counter] - newest.counter[counter];
    case GR_PERIOD_LAST_FRAME:
        // With the baseline alone there is no completed frame to report.
        return s_perf.count < 2 ? 0 : newest.counter[counter] - s_perf.At(s_perf.count - 2).counter[counter];
    case GR_PERIOD_SPAN:
        return newest.counter[counter] - oldest.counter[counter];
    default:
        return newest.counter[counter];
    }
}

void IGrPerfEndFrame() {
    PerfStart();
    ++s_perf.counter[GR_COUNTER_FRAMES];
    // Holds as long as the frame counter is advanced here alone; an IGrPerfCounterAddDirect on
    // GR_COUNTER_FRAMES would trip it.
    ASSERT_TEXT(s_perf.counter[GR_COUNTER_FRAMES] == s_perf.Newest().counter[GR_COUNTER_FRAMES] + 1,
                "counter[GR_COUNTER_FRAMES] == m_frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1");
    PerfSnapshot snapshot;
    memcpy(snapshot.counter, s_perf.counter, sizeof(snapshot.counter));
    snapshot.timeMs = TimeGetMs();
    s_perf.Append(snapshot);
    // Keep the newest snapshot that is at least a second old as the oldest.
    while (s_perf.count >= 2 && (int32_t)(snapshot.timeMs - s_perf.At(1).timeMs) >= (int32_t)GR_PERF_HISTORY_MS) {
        // With snapshots at 0, 400, 1000 and 1400 ms, the one at 0 goes because 400 is already
        // 1000 ms old, and the other three stay. The newest has age zero, so the loop stops with
        // at least two left and the last frame can still be answered after a long one. The signed
        // difference of times holds across a wrap of the millisecond clock.
        s_perf.first = (s_perf.first + 1) % s_perf.ring.Count();
        --s_perf.count;
    }
}

// Clearing the flag makes PerfStart zero the totals and lay a new baseline; the ring keeps its
// storage.
void IGrPerfReset() {
    s_perf.started = false;
    PerfStart();
}

// Graphs.

class CIGrPerfGraph : public CIGrIdObject {
public:
    CIGrPerfGraph() : CIGrIdObject(DDI_ID_PERF_GRAPH) {}
    ~CIGrPerfGraph() override {
        MemFree(m_title);
        for (wchar_t* name : m_seriesNames)
            MemFree(name);
        for (wchar_t* name : m_toggleNames)
            MemFree(name);
    }

    wchar_t*          m_title = nullptr;
    TArray<wchar_t*>  m_seriesNames;
    TArray<uint32_t>  m_seriesColors;
    float             m_range[2] = {};
    TArray<wchar_t*>  m_toggleNames;
    // Starts with all bits set; 32 bits are enough for the GR_PERF_TOGGLES names a graph may have.
    uint32_t          m_toggles = 0xFFFFFFFF;
    TArray<float>     m_samples;
};

CIGrPerfGraph* IGrPerfGraphCreate(const wchar_t* title, uint32_t seriesCount, const wchar_t* const* seriesNames,
                                  const uint32_t* seriesColors, const float range[2], uint32_t toggleCount,
                                  const wchar_t* const* toggleNames) {
    ASSERT(title);
    ASSERT(seriesCount);
    ASSERT(seriesNames);
    ASSERT(seriesColors);
    ASSERT(toggleCount <= 32);
    if (!title || !seriesCount || !seriesNames || !seriesColors || toggleCount > GR_PERF_TOGGLES ||
        (toggleCount && !toggleNames))
        return nullptr;
    // All names are checked before anything is allocated, so a refusal leaves nothing to free.
    for (uint32_t i = 0; i < seriesCount; ++i) {
        if (!ALWAYS_TEXT(seriesNames[i], "seriesName"))
            return nullptr;
    }
    CIGrPerfGraph* graph = new CIGrPerfGraph;
    graph->AddRef();
    graph->m_title = StrDup(title);
    for (uint32_t i = 0; i < seriesCount; ++i) {
        graph->m_seriesNames.Add(StrDup(seriesNames[i]));
        graph->m_seriesColors.Add(seriesColors[i]);
    }
    if (range) {
        graph->m_range[0] = range[0];
        graph->m_range[1] = range[1];
    }
    // A missing toggle name becomes an empty string instead of a refusal, so the names after it
    // keep their index.
    for (uint32_t i = 0; i < toggleCount; ++i)
        graph->m_toggleNames.Add(StrDup(toggleNames[i] ? toggleNames[i] : L""));
    // Sized once here and not resized by later samples, because queued records point at this
    // buffer.
    graph->m_samples.SetCount(seriesCount);
    memset(graph->m_samples.Ptr(), 0, seriesCount * sizeof(float));
    return graph;
}

void IGrPerfGraphRelease(CIGrPerfGraph* graph) {
    if (graph)
        graph->Release();
}

// Reads one float per series from values. Without a device the samples are still stored, but
// nothing is queued.
void IGrPerfGraphAddSample(CIGrPerfGraph* graph, const float* values, DdiId device) {
    if (!ALWAYS(graph) || !ALWAYS(values))
        return;
    memcpy(graph->m_samples.Ptr(), values, graph->m_samples.Count() * sizeof(float));
    if (device == DDI_INVALID_ID)
        return;
    auto* cmd = (DdiCmdPerfGraphSample*)IGrDeviceQueueAlloc(device, 2, sizeof(DdiCmdPerfGraphSample));
    if (!cmd)
        return;
    cmd->kind = DDI_CMD_PERF_GRAPH_SAMPLE;
    cmd->graph = graph->m_id;
    // The record carries the address and not the values, so the graph has to outlive it, and a
    // reader sees whatever the buffer holds at that moment.
    cmd->samples = graph->m_samples.Ptr();
}

HGrPerfGraph GrPerfGraphCreate(const wchar_t* title, uint32_t seriesCount, const wchar_t* const* seriesNames,
                               const uint32_t* seriesColors, const float range[2], uint32_t toggleCount,
                               const wchar_t* const* toggleNames) {
    CIGrPerfGraph* graph =
        IGrPerfGraphCreate(title, seriesCount, seriesNames, seriesColors, range, toggleCount, toggleNames);
    if (!graph)
        return nullptr;
    auto handle = (HGrPerfGraph)HandleCreate(graph, "HGrPerfGraph", HandleKey("grpg"));
    graph->Release();  // the handle holds it now
    return handle;
}

void GrPerfGraphAddSample(HGrPerfGraph graph, const float* values) {
    auto* ptr = (CIGrPerfGraph*)IGrIdFromHandle(graph, HandleKey("grpg"), DDI_ID_PERF_GRAPH);
    if (ptr)
        IGrPerfGraphAddSample(ptr, values, IGrDeviceGetCurrentId());
}

// Every output is optional. The names, colours and title returned point into the graph and last as
// long as it does.
void IGrPerfGraphGetInfo(DdiId id, const wchar_t** title, uint32_t* seriesCount, const wchar_t* const** seriesNames,
                         const uint32_t** seriesColors, float range[2], uint32_t* toggleCount,
                         const wchar_t* const** toggleNames, uint32_t* toggles) {
    auto* graph = (CIGrPerfGraph*)IGrIdLookup(DDI_ID_PERF_GRAPH, id);
    if (!graph || graph->m_type != DDI_ID_PERF_GRAPH) {
        // For an unknown id just the two counts are written, so a caller must look at them before
        // using the other outputs.
        if (seriesCount)
            *seriesCount = 0;
        if (toggleCount)
            *toggleCount = 0;
        return;
    }
    if (title)
        *title = graph->m_title;
    if (seriesCount)
        *seriesCount = graph->m_seriesNames.Count();
    if (seriesNames)
        *seriesNames = graph->m_seriesNames.Ptr();
    if (seriesColors)
        *seriesColors = graph->m_seriesColors.Ptr();
    if (range) {
        range[0] = graph->m_range[0];
        range[1] = graph->m_range[1];
    }
    if (toggleCount)
        *toggleCount = graph->m_toggleNames.Count();
    if (toggleNames)
        *toggleNames = graph->m_toggleNames.Ptr();
    if (toggles)
        *toggles = graph->m_toggles;
}

// Replaces the whole word, which GetInfo then reports; an id that finds no graph changes nothing.
void IGrPerfGraphSetToggles(DdiId id, uint32_t toggles) {
    auto* graph = (CIGrPerfGraph*)IGrIdDeref(DDI_ID_PERF_GRAPH, id);
    if (graph)
        graph->m_toggles = toggles;
}
