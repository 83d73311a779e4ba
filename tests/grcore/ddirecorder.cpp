/*
 * Stands in for the graphics driver below the device core: it takes each command call, checks its
 * form, plays the driver's part from a script and can write a text dump. The constructor installs
 * two callbacks. Trace follows the flush and its queues, and Execute uses that state to split a
 * call into records and judge whether each may appear there. Run then answers a record, and Draw
 * fetches the geometry of nested draws through the upcalls. Broken rules are collected as text,
 * not asserted, so a test reads them with Failures. The upcalls exist only after a successful
 * CREATE_DEVICE record.
 */
#include "ddirecorder.h"

#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"
#include "engine/gr/grperf.h"

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace {

// The callbacks are plain functions with no context argument, so they find the recorder through
// this pointer. It holds one recorder at a time, and the destructor sets it to null, not to an
// earlier one.
DdiRecorder* s_recorder;

uint32_t RecorderExecute(DdiId device, uint32_t bytes, const void* records) {
    return s_recorder ? s_recorder->Execute(device, bytes, records) : DDI_ERR_FAILED;
}

void RecorderTrace(DdiId device, uint32_t event, uint32_t queue) {
    if (s_recorder)
        s_recorder->Trace(device, event, queue);
}

// Null means the kind has no name here: a hole in the table, an entry past the listed names, or a
// number out of range. Run rejects such kinds. The order of the strings must follow the kind
// numbers.
const char* KindName(uint32_t kind) {
    static const char* const s_names[DDI_CMD_KINDS] = {
        "CLEAR", "SET_CLIP_PLANES", "DESTROY_WINDOW", "COPY_FRAME_TO_TEXTURE", "SET_CURSOR", "DESTROY_DEVICE",
        "DISABLE_CAPS", "GET_CAPS", "GET_WINDOW", "SET_HAZE", "SET_HAZE_HEIGHT", "IME", "CREATE_DEVICE",
        "RESET_DEVICE", "SET_DEBUG_MODE", "PRESENT", "READ_PIXELS", "APPLY_SETTINGS", "SET_RENDER_TARGET", nullptr,
        "SET_VIEWPORT", "DRAW_BATCH", "BATCH_COLLAGE", "BATCH_DRAW_DYNAMIC", "BATCH_DRAW_STATIC", "BATCH_SHADER",
        "ENUM_ADAPTERS", "ENUM_MODES", "RELEASE", "SET_LIGHT", "PERF_GRAPH_SAMPLE", nullptr, "VALIDATE_MATERIAL",
        "PRELOAD", "TEXTURE_UPDATE",
    };
    return kind < DDI_CMD_KINDS ? s_names[kind] : nullptr;
}

// The kinds that have to end their call. Execute returns only the last record's result, so an
// answer from an earlier record would be lost.
bool IsSynchronous(uint32_t kind) {
    switch (kind) {
    case DDI_CMD_DESTROY_DEVICE: case DDI_CMD_COPY_FRAME_TO_TEXTURE: case DDI_CMD_DISABLE_CAPS:
    case DDI_CMD_GET_WINDOW: case DDI_CMD_IME: case DDI_CMD_CREATE_DEVICE: case DDI_CMD_PRESENT:
    case DDI_CMD_READ_PIXELS: case DDI_CMD_APPLY_SETTINGS: case DDI_CMD_VALIDATE_MATERIAL:
        return true;
    default:
        return false;
    }
}

// Sent by themselves, outside a flush (material validation answers at once).
bool IsDirect(uint32_t kind) {
    return kind == DDI_CMD_RESET_DEVICE || kind == DDI_CMD_ENUM_ADAPTERS || kind == DDI_CMD_ENUM_MODES ||
           kind == DDI_CMD_VALIDATE_MATERIAL;
}

// Output is cut at 511 characters. Lists of open length, such as preload ids, are therefore
// appended piece by piece and not formatted in one go.
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// Prints only whether a pointer is set, since real addresses would make the dump differ from run
// to run.
const char* Ptr(const void* p) { return p ? "<ptr>" : "null"; }

// Characters outside ASCII become '?', and a null text gives an empty string.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += *text < 128 ? (char)*text : '?';
    return out;
}

}  // namespace

DdiRecorder::DdiRecorder() {
    // Set before the callbacks go in, because RecorderExecute answers DDI_ERR_FAILED while there
    // is no recorder.
    s_recorder = this;
    m_prevExecute = (void*)IGrDeviceSetExecutor(RecorderExecute);
    m_prevTrace = (void*)IGrDeviceSetFlushTrace(RecorderTrace);
    IGrDeviceResetInterface();
    m_log = LogQueueOpen(0);
}

DdiRecorder::~DdiRecorder() {
    // The previous callbacks return before the interface reset, so anything the reset sends no
    // longer lands in this recorder. Until then s_recorder must stay valid.
    IGrDeviceSetExecutor((DdiExecuteProc)m_prevExecute);
    IGrDeviceSetFlushTrace((GrFlushTraceProc)m_prevTrace);
    IGrDeviceResetInterface();
    LogQueueClose(m_log);
    s_recorder = nullptr;
}

// The swap leaves m_dump empty, so each call yields only the records written since the last one.
std::string DdiRecorder::TakeDump() {
    std::string dump;
    dump.swap(m_dump);
    return dump;
}

// Reads the log queue until it is empty and turns two kinds of id error into failures; other lines
// are dropped. The list itself is not cleared, so a later call returns the earlier failures again
// along with new ones.
std::vector<std::string> DdiRecorder::Failures() {
    unsigned severity;
    while (const wchar_t* line = LogQueueRead(m_log, &severity)) {
        if (wcsstr(line, L"Dereferenced id object") || wcsstr(line, L"Unexpected type on id object"))
            Fail("log: " + Narrow(line));
    }
    return m_failures;
}

void DdiRecorder::Fail(const std::string& text) { m_failures.push_back(text); }

// Replaces raw ids by numbers in order of first appearance, counted separately for each type.
// Textures 57, 12, 57 print as t1, t2, t1, so dumps stay comparable when the core hands out
// different ids.
std::string DdiRecorder::Id(uint32_t type, DdiId id) {
    static const char* const s_prefix[DDI_IDS + 1] = {"c", "d", "dyn", "ts", "geo", "m", "g", "mat", "pp", "vp", "t", "?"};
    if (id == DDI_INVALID_ID)
        return "none";
    // Types out of range share the "?" prefix and one counter, which keeps both array lookups in
    // bounds.
    if (type > DDI_IDS)
        type = DDI_IDS;
    auto key = std::make_pair(type, id);
    auto found = m_ids.find(key);
    unsigned n = found != m_ids.end() ? found->second : (m_ids[key] = ++m_nextId[type]);
    return Format("%s%u", s_prefix[type], n);
}

// Keeps the flush state that Execute relies on: m_flushDevice is DDI_INVALID_ID and m_queue is -1
// whenever no flush is running.
void DdiRecorder::Trace(DdiId device, uint32_t event, uint32_t queue) {
    switch (event) {
    case GR_TRACE_FLUSH_BEGIN:
        if (m_flushDevice != DDI_INVALID_ID)
            Fail("a flush began inside a flush");
        m_flushDevice = device;
        m_lastQueue = -1;
        m_flushCalls = 0;
        break;
    case GR_TRACE_QUEUE:
        if (device != m_flushDevice)
            Fail("a queue of another device inside a flush");
        // Queues must come in rising order from 0 to 2, and one may be skipped: 0 then 2 passes,
        // while 2 then 1 or 1 twice fails.
        if ((int)queue <= m_lastQueue || queue >= 3)
            Fail(Format("queue %u out of order", queue));
        m_queue = m_lastQueue = (int)queue;
        break;
    // Any other event ends the flush. With m_queue back at -1, the next call counts as direct.
    default:
        m_flushDevice = DDI_INVALID_ID;
        m_queue = -1;
        break;
    }
}

// Walks the records of one call. A malformed size stops the walk, because the next record can't be
// found without it; the other failures are noted and the walk goes on.
uint32_t DdiRecorder::Execute(DdiId device, uint32_t bytes, const void* records) {
    ++m_calls;
    uint32_t thread = GetCurrentThreadId();
    // The first call fixes the thread and later ones must match it. Zero can mean "not yet known"
    // because Windows gives no thread the id 0.
    if (!m_threadId)
        m_threadId = thread;
    else if (thread != m_threadId)
        Fail("s_threadId == threadId");
    bool direct = m_queue < 0;
    // Counts calls across the whole flush, not per queue; GR_TRACE_FLUSH_BEGIN sets the count back
    // to 0.
    if (!direct && ++m_flushCalls > 3)
        Fail("more than three calls in one flush");
    if (!direct && device != m_flushDevice)
        Fail("a flush executed for another device");
    if (!bytes)
        Fail("an empty call");
    uint32_t result = DDI_OK;
    const uint8_t* at = (const uint8_t*)records;
    uint32_t left = bytes;
    bool first = true;
    while (left) {
        auto* cmd = (const DdiCmd*)at;
        // The length test comes first so that the size field is read only when a whole header is
        // left. A size below the header's would stall the loop or land inside the record, and
        // sizes must be multiples of 4.
        if (left < sizeof(DdiCmd) || cmd->size < sizeof(DdiCmd) || (cmd->size & 3) || cmd->size > left) {
            Fail(Format("record size %u with %u bytes left", left >= 8 ? cmd->size : 0, left));
            break;
        }
        uint32_t size = cmd->size;
        // A draw batch carries its nested records behind it, and cmd->size covers only its own
        // head. Stepping by totalBytes skips the nested ones, which Run walks itself. With a head
        // of 24 bytes and a total of 64, the next record starts at 64.
        if (cmd->kind == DDI_CMD_DRAW_BATCH)
            size = ((const DdiCmdDrawBatch*)cmd)->totalBytes;
        if (size > left || size < cmd->size) {
            Fail("draw batch total past the call");
            break;
        }
        // A direct call must consist of exactly one record, and that record must be of a direct
        // kind.
        if (direct && (!first || size != left || !IsDirect(cmd->kind)))
            Fail(Format("%s sent outside a flush", KindName(cmd->kind) ? KindName(cmd->kind) : "?"));
        if (!direct && IsDirect(cmd->kind))
            Fail(Format("direct kind %u in a queue", cmd->kind));
        if (IsSynchronous(cmd->kind) && size != left)
            Fail(Format("synchronous %s not the last record of its call", KindName(cmd->kind)));
        if (!direct && cmd->kind == DDI_CMD_RELEASE && m_queue != 0)
            Fail("a release outside queue 0");
        // Each record overwrites the result, so the caller sees only the last one's.
        result = Run(device, cmd, size, direct, size == left);
        at += size;
        left -= size;
        first = false;
    }
    return result;
}

// Checks one record, dumps it, shows it to the hook and then acts on it. An unknown kind returns
// before the dump and the hook; a wrong size is only noted and the record still runs.
uint32_t DdiRecorder::Run(DdiId device, const DdiCmd* cmd, uint32_t bytes, bool direct, bool) {
    uint32_t kind = cmd->kind;
    const char* name = KindName(kind);
    if (!name || kind == DDI_CMD_DESTROY_WINDOW || kind == DDI_CMD_GET_CAPS) {
        Fail(Format("kind %u is not written by the core", kind));
        return DDI_ERR_BAD_COMMAND;
    }
    // A fixed size of 0 skips this check; the cases below test clip planes and preload against
    // their own counts.
    uint32_t fixed = DdiCmdFixedBytes(kind);
    if (fixed && cmd->size != fixed)
        Fail(Format("%s of %u bytes, not %u", name, cmd->size, fixed));
    if (kind >= DDI_CMD_BATCH_COLLAGE && kind <= DDI_CMD_BATCH_SHADER)
        Fail(Format("%s outside a draw batch", name));
    // Dumped before it is acted on, so a batch's line stands above the draw lines that Draw adds
    // for it.
    if (recording)
        DumpRecord(device, cmd, direct);
    if (m_hook)
        m_hook(m_hookContext, device, cmd);

    uint32_t result = DDI_OK;
    switch (kind) {
    case DDI_CMD_SET_CLIP_PLANES:
        // Each plane is four floats, 16 bytes, so a record with two planes is its head plus 32
        // bytes.
        if (cmd->size != sizeof(DdiCmdSetClipPlanes) + 16 * ((const DdiCmdSetClipPlanes*)cmd)->count)
            Fail("clip planes size and count differ");
        break;
    case DDI_CMD_PRELOAD: {
        auto* preload = (const DdiCmdPreload*)cmd;
        if (cmd->size != sizeof(DdiCmdPreload) + 4 * preload->words) {
            Fail("preload size and word count differ");
            break;
        }
        auto* words = (const uint32_t*)(preload + 1);
        for (uint32_t w = 0; w < preload->words; ++w)
            for (uint32_t bit = 0; bit < 32; ++bit) {
                if (!(words[w] >> bit & 1))
                    continue;
                // The words form a bit set indexed by texture id: bit 3 of word 1 stands for id
                // 35.
                DdiId id = w * 32 + bit;
                if (!IGrIdContains(DDI_ID_TEXTURE, id))
                    Fail(Format("preload asks for texture id %u, which does not exist", id));
                else if (script.loadOnPreload && m_haveUpcalls)
                    m_upcalls.idSetLoaded(device, DDI_ID_TEXTURE, id);
            }
        break;
    }
    case DDI_CMD_DRAW_BATCH: {
        auto* batch = (const DdiCmdDrawBatch*)cmd;
        const uint8_t* at = (const uint8_t*)cmd + cmd->size;
        // Cannot wrap below zero, since Execute has already refused a total smaller than the head.
        uint32_t left = batch->totalBytes - cmd->size;
        while (left) {
            auto* nested = (const DdiCmd*)at;
            // Only batch kinds at their exact fixed size may be nested. The first bad record ends
            // the walk, but draws before it have already been taken.
            if (left < 8 || nested->size < 8 || (nested->size & 3) || nested->size > left ||
                nested->kind < DDI_CMD_BATCH_COLLAGE || nested->kind > DDI_CMD_BATCH_SHADER ||
                nested->size != DdiCmdFixedBytes(nested->kind)) {
                Fail("bad record inside a draw batch");
                break;
            }
            if (nested->kind == DDI_CMD_BATCH_DRAW_DYNAMIC || nested->kind == DDI_CMD_BATCH_DRAW_STATIC)
                Draw(device, (const DdiCmdBatchDraw*)nested);
            at += nested->size;
            left -= nested->size;
        }
        break;
    }
    case DDI_CMD_CREATE_DEVICE: {
        auto* create = (const DdiCmdCreateDevice*)cmd;
        if (!create->upcalls) {
            Fail("no upcall table");
            return DDI_ERR_FAILED;
        }
        // Fails before the table is stored, so a scripted failure leaves m_haveUpcalls as it was.
        if (script.createFails)
            return DDI_ERR_FAILED;
        // Keeps a copy of the table, so later calls do not depend on the record's pointer.
        m_upcalls = *create->upcalls;
        m_haveUpcalls = true;
        const uint32_t metrics[][2] = {{17, script.deviceId}, {18, script.vendorId}, {20, script.shaderLevelA},
                                       {21, script.shaderLevelB}, {25, script.videoMemory}};
        // These metrics go to modes 0 to 2 alike, while the two after the loop are set only for
        // the mode the device reports as current.
        for (uint32_t mode = 0; mode < 3; ++mode)
            for (auto& m : metrics)
                m_upcalls.deviceSetModeMetric(device, mode, m[0], m[1], 0);
        uint32_t mode;
        if (m_upcalls.deviceGetMode(device, &mode)) {
            m_upcalls.deviceSetModeMetric(device, mode, 19, script.caps, 0);
            m_upcalls.deviceSetModeMetric(device, mode, 22, 60, 0);
        }
        break;
    }
    case DDI_CMD_APPLY_SETTINGS: {
        if (!m_haveUpcalls)
            break;
        uint32_t mode, value, count;
        const float* constants;
        m_upcalls.deviceGetMode(device, &mode);
        // The values are thrown away; the loop exercises the upcall for each metric from 0 to 25.
        for (uint32_t metric = 0; metric < 26; ++metric)
            m_upcalls.deviceGetMetric(device, metric, &value);
        if (!m_upcalls.deviceGetTitle(device))
            Fail("no title");
        m_upcalls.deviceGetShaderConstants(device, &count, &constants);
        if (m_upcalls.deviceGetParentWindow(device))
            Fail("a parent window");
        // Counts down: with applyFailures at 2, the first two applies fail and the third succeeds.
        if (script.applyFailures) {
            --script.applyFailures;
            result = DDI_ERR_APPLY;
        }
        break;
    }
    case DDI_CMD_PERF_GRAPH_SAMPLE: {
        auto* sample = (const DdiCmdPerfGraphSample*)cmd;
        const wchar_t* title = nullptr;
        uint32_t series = 0, toggleCount = 0;
        if (m_haveUpcalls)
            m_upcalls.perfGraphGetInfo(sample->graph, &title, &series, nullptr, nullptr, nullptr, &toggleCount,
                                       nullptr, nullptr);
        // The series count starts at 0 and stays there if the upcall is missing or does not fill
        // it in, which is how an unknown graph shows.
        if (!series)
            Fail("a sample of an unknown graph");
        // The frame-time graph is recognised by its title, because ids depend on creation order.
        // PRESENT checks this count.
        if (title && !wcscmp(title, L"Frame Time (ms)") && device < MAX_DEVICES)
            ++m_frameSamples[device];
        break;
    }
    case DDI_CMD_PRESENT:
        if (device < MAX_DEVICES) {
            // Each present needs exactly one frame-time sample since the one before. The count is
            // cleared even after a failure, so one bad frame does not spoil the next.
            if (m_frameSamples[device] != 1)
                Fail(Format("a present after %u frame-time samples", m_frameSamples[device]));
            m_frameSamples[device] = 0;
        }
        if (m_haveUpcalls)
            m_upcalls.perfCounterAdd(GR_COUNTER_DRAW_CALLS, script.drawCallsPerPresent);
        break;
    case DDI_CMD_GET_WINDOW:
        *(void**)((const DdiCmdGetWindow*)cmd)->window = script.window;
        break;
    case DDI_CMD_READ_PIXELS: {
        // Plays the frame buffer: the script's pixels are the source and the caller's buffer the
        // target. The last argument is the source row length, at four bytes a pixel.
        auto* read = (const DdiCmdReadPixels*)cmd;
        read->convert(read->bits, read->format, read->width, read->height, script.readSource, script.readFormat,
                      script.readWidth, script.readHeight, script.readWidth * 4);
        break;
    }
    case DDI_CMD_VALIDATE_MATERIAL:
        result = script.validateResult;
        break;
    case DDI_CMD_ENUM_ADAPTERS: {
        auto* query = (const DdiCmdEnumAdapters*)cmd;
        // An index past the end is the normal way for a listing to stop, so it returns an error
        // code without noting a failure.
        if (query->adapter >= script.adapters.size())
            return DDI_ERR_NO_DEVICE;
        const DdiScriptAdapter& adapter = script.adapters[query->adapter];
        if (query->desc && query->descChars) {
            // Copies at most descChars - 1 characters to leave room for the terminator: a
            // 10-character name in a buffer of 4 gives 3 characters and a zero. The outer test
            // keeps descChars - 1 from wrapping at 0.
            size_t n = adapter.desc.size() < query->descChars - 1 ? adapter.desc.size() : query->descChars - 1;
            memcpy(query->desc, adapter.desc.c_str(), n * sizeof(wchar_t));
            ((wchar_t*)query->desc)[n] = 0;
        }
        if (query->compatFlags)
            *query->compatFlags = adapter.compatFlags;
        if (query->videoMemory)
            *query->videoMemory = adapter.videoMemory;
        break;
    }
    case DDI_CMD_ENUM_MODES: {
        auto* query = (const DdiCmdEnumModes*)cmd;
        if (query->adapter >= script.adapters.size())
            return DDI_ERR_NO_DEVICE;
        if (query->mode >= script.modes.size())
            return DDI_ERR_NO_MODE;
        const DdiScriptMode& mode = script.modes[query->mode];
        *query->width = mode.width;
        *query->height = mode.height;
        *query->colorBits = mode.colorBits;
        *query->refreshRate = mode.refreshRate;
        break;
    }
    default:
        break;
    }
    (void)bytes;
    // Works once: the kind is reset to DDI_CMD_KINDS, which no accepted record carries. The
    // record's effects have already happened, and only its result changes. Cases that return early
    // do not get here and leave the failure armed.
    if (kind == script.failKind) {
        script.failKind = DDI_CMD_KINDS;
        result = script.failResult;
    }
    return result;
}

// Collects the vertices and indices of one nested draw, checks them and stores them in drawn for
// the test. Dynamic geometry is written by the core into buffers made here, while static geometry
// is copied out of the core's own arrays.
void DdiRecorder::Draw(DdiId device, const DdiCmdBatchDraw* draw) {
    // Guard bytes after each buffer catch a write past what was asked for.
    constexpr size_t GUARD = 64;
    constexpr uint8_t FILL = 0xCD;
    bool dynamic = draw->kind == DDI_CMD_BATCH_DRAW_DYNAMIC;
    if (!m_haveUpcalls || (dynamic ? !m_upcalls.dynOutputVertices : !m_upcalls.geosetGetVertices)) {
        Fail("a draw without its upcalls");
        return;
    }
    DdiDrawnGeometry out = {dynamic, draw->geometry, 0, 0, 0, false, {}, {}};
    if (dynamic) {
        // One identity matrix for each slot a vertex format can use, so a draw that applies them
        // leaves its positions unchanged.
        static const std::vector<GrMatrix> s_identity(GR_FVF_MAX_MATRICES,
                                                      GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0});
        out.fvf = m_upcalls.dynGetVertexFvf(draw->geometry);
        out.vertexCount = m_upcalls.dynGetVertexCount(draw->geometry);
        out.indexCount = m_upcalls.dynGetIndexCount(draw->geometry);
        size_t vertexBytes = (size_t)out.vertexCount * GrFvfGetVertexSize(out.fvf);
        std::vector<uint8_t> vertices(vertexBytes + GUARD, FILL);
        // 64 guard bytes are 32 indices here, and 0xCD * 0x101 is 0xCDCD, the same byte fill seen
        // as 16-bit values.
        std::vector<uint16_t> indices(out.indexCount + GUARD / 2, (uint16_t)(FILL * 0x101));
        out.transformed = true;
        m_upcalls.dynOutputVertices(out.vertexCount, vertices.data(), out.fvf, out.indexCount, indices.data(),
                                    draw->geometry, draw->transformState, s_identity.data(), &out.transformed,
                                    draw->materialFlags);
        for (size_t i = vertexBytes; i < vertices.size(); ++i)
            if (vertices[i] != FILL) {
                Fail("dynamic output wrote past its vertices");
                break;
            }
        for (size_t i = out.indexCount; i < indices.size(); ++i)
            if (indices[i] != (uint16_t)(FILL * 0x101)) {
                Fail("dynamic output wrote past its indices");
                break;
            }
        // Cuts the guard off again, so the stored geometry holds only what was asked for.
        vertices.resize(vertexBytes);
        indices.resize(out.indexCount);
        out.vertices = std::move(vertices);
        out.indices = std::move(indices);
    } else {
        uint32_t indexCount, drawVertices, vertexCount, fvf;
        const uint16_t* indices;
        const void* vertices;
        if (!m_upcalls.geosetGetIndices(draw->geometry, &indexCount, &indices, &drawVertices) ||
            !m_upcalls.geosetGetVertices(draw->geometry, &vertexCount, &vertices, &fvf)) {
            Fail("a draw of a geoset that does not exist");
            return;
        }
        if (drawVertices > vertexCount)
            Fail("a geoset draws more vertices than it has");
        out.fvf = fvf;
        // Stores the number of vertices the draw uses, not the number the geoset holds, so the
        // index check below measures against the smaller range.
        out.vertexCount = drawVertices;
        out.indexCount = indexCount;
        out.vertices.assign((const uint8_t*)vertices,
                            (const uint8_t*)vertices + (size_t)drawVertices * GrFvfGetVertexSize(fvf));
        out.indices.assign(indices, indices + indexCount);
        // Marks the geoset as loaded once it has been drawn; dynamic geometry gets no such mark.
        m_upcalls.idSetLoaded(device, DDI_ID_GEOMETRY, draw->geometry);
    }
    // Valid indices run from 0 to vertexCount - 1, so 4 fails with 4 vertices. One failure per
    // draw is enough.
    for (uint16_t index : out.indices)
        if (index >= out.vertexCount) {
            Fail(Format("index %u beyond the %u vertices of a draw", index, out.vertexCount));
            break;
        }
    if (recording)
        m_dump += "  draw " + Id(dynamic ? DDI_ID_DYN_GEOMETRY : DDI_ID_GEOMETRY, draw->geometry) +
                  Format(" fvf=0x%X vertices=%u indices=%u transformed=%d\n", out.fvf, out.vertexCount,
                         out.indexCount, out.transformed);
    // Has to come last, since the move empties the vectors that the checks above read.
    drawn.push_back(std::move(out));
}

void DdiRecorder::DumpRecord(DdiId device, const DdiCmd* cmd, bool direct) {
    // Device 0 is written as d0 without taking a number from Id, so the numbered devices still
    // begin at d1.
    std::string line = device ? Id(DDI_ID_DEVICE, device) : std::string("d0");
    line += direct ? " direct " : Format(" q%d ", m_queue);
    line += KindName(cmd->kind);
    switch (cmd->kind) {
    case DDI_CMD_CLEAR: {
        auto* c = (const DdiCmdClear*)cmd;
        line += Format(" flags=%u color=0x%08X", c->flags, c->color);
        break;
    }
    case DDI_CMD_SET_CLIP_PLANES: {
        auto* c = (const DdiCmdSetClipPlanes*)cmd;
        line += Format(" now=%u count=%u", c->applyNow, c->count);
        auto* planes = (const DdiPlane*)(c + 1);
        // The size test stops a wrong count from reading past the record; the line then shows the
        // count without planes, and Run notes the mismatch.
        for (uint32_t i = 0; i < c->count && cmd->size == sizeof(*c) + 16 * c->count; ++i)
            line += Format(" (%.6g %.6g %.6g %.6g)", planes[i].a, planes[i].b, planes[i].c, planes[i].d);
        break;
    }
    case DDI_CMD_COPY_FRAME_TO_TEXTURE:
        line += " texture=" + Id(DDI_ID_TEXTURE, ((const DdiCmdCopyFrameToTexture*)cmd)->texture);
        break;
    case DDI_CMD_SET_CURSOR: {
        auto* c = (const DdiCmdSetCursor*)cmd;
        line += " texture=" + Id(DDI_ID_TEXTURE, c->texture) + Format(" hotspot=%u,%u", c->hotspotX, c->hotspotY);
        break;
    }
    case DDI_CMD_DISABLE_CAPS:
        line += Format(" mask=0x%X", ((const DdiCmdDisableCaps*)cmd)->mask);
        break;
    case DDI_CMD_GET_WINDOW:
        line += Format(" window=%s", Ptr(((const DdiCmdGetWindow*)cmd)->window));
        break;
    case DDI_CMD_SET_HAZE: {
        auto* c = (const DdiCmdSetHaze*)cmd;
        line += Format(" color=0x%08X near=%.6g far=%.6g now=%u", c->color, c->nearDist, c->farDist, c->applyNow);
        break;
    }
    case DDI_CMD_SET_HAZE_HEIGHT: {
        auto* c = (const DdiCmdSetHazeHeight*)cmd;
        line += Format(" a=%.6g b=%.6g now=%u", c->heightA, c->heightB, c->applyNow);
        break;
    }
    case DDI_CMD_IME: {
        auto* c = (const DdiCmdIme*)cmd;
        line += Format(" op=%u args=%u,%u", c->operation, c->arg1, c->arg2);
        break;
    }
    case DDI_CMD_CREATE_DEVICE: {
        auto* c = (const DdiCmdCreateDevice*)cmd;
        line += Format(" param=%u upcalls=%s", c->param, Ptr(c->upcalls));
        break;
    }
    case DDI_CMD_SET_DEBUG_MODE:
        line += Format(" on=%u", ((const DdiCmdSetDebugMode*)cmd)->on);
        break;
    case DDI_CMD_PRESENT:
        line += Format(" firstAfterReset=%u", ((const DdiCmdPresent*)cmd)->firstAfterReset);
        break;
    case DDI_CMD_READ_PIXELS: {
        auto* c = (const DdiCmdReadPixels*)cmd;
        line += Format(" convert=%s format=%u size=%ux%u bits=%s", Ptr((const void*)c->convert), c->format, c->width,
                       c->height, Ptr(c->bits));
        break;
    }
    case DDI_CMD_APPLY_SETTINGS:
        line += Format(" pending=0x%08X", ((const DdiCmdApplySettings*)cmd)->pending);
        break;
    case DDI_CMD_SET_RENDER_TARGET: {
        auto* c = (const DdiCmdSetRenderTarget*)cmd;
        line += " texture=" + Id(DDI_ID_TEXTURE, c->texture) + Format(" depth=%u", c->useDepthBuffer);
        break;
    }
    case DDI_CMD_SET_VIEWPORT: {
        auto* c = (const DdiCmdSetViewport*)cmd;
        line += Format(" %.6g %.6g %.6g %.6g now=%u", c->x0, c->y0, c->x1, c->y1, c->applyNow);
        break;
    }
    case DDI_CMD_DRAW_BATCH: {
        auto* c = (const DdiCmdDrawBatch*)cmd;
        line += Format(" light=0x%X total=%u", c->lightValue, c->totalBytes);
        break;
    }
    case DDI_CMD_ENUM_ADAPTERS: {
        auto* c = (const DdiCmdEnumAdapters*)cmd;
        line += Format(" adapter=%u chars=%u desc=%s flags=%s vidmem=%s", c->adapter, c->descChars, Ptr(c->desc),
                       Ptr(c->compatFlags), Ptr(c->videoMemory));
        break;
    }
    case DDI_CMD_ENUM_MODES: {
        auto* c = (const DdiCmdEnumModes*)cmd;
        line += Format(" adapter=%u mode=%u", c->adapter, c->mode);
        break;
    }
    case DDI_CMD_RELEASE: {
        auto* c = (const DdiCmdRelease*)cmd;
        // The id is numbered under the type being released, so it matches the name the same object
        // had in earlier lines.
        line += Format(" type=%u id=", c->type) + Id(c->type, c->id);
        break;
    }
    case DDI_CMD_SET_LIGHT: {
        auto* c = (const DdiCmdSetLight*)cmd;
        line += Format(" slot=%u type=%u bgr=%.6g,%.6g,%.6g", c->slot, c->type, c->colorB, c->colorG, c->colorR);
        break;
    }
    case DDI_CMD_PERF_GRAPH_SAMPLE: {
        auto* c = (const DdiCmdPerfGraphSample*)cmd;
        line += " graph=" + Id(DDI_ID_PERF_GRAPH, c->graph) + Format(" samples=%s", Ptr(c->samples));
        uint32_t series = 0, toggles = 0;
        const wchar_t* title = nullptr;
        if (m_haveUpcalls)
            m_upcalls.perfGraphGetInfo(c->graph, &title, &series, nullptr, nullptr, nullptr, &toggles, nullptr,
                                       nullptr);
        // The record does not say how many values it holds, so the graph's series count sets the
        // limit. Before the upcalls exist that is 0 and no values are printed.
        for (uint32_t i = 0; i < series && c->samples; ++i)
            line += Format(" %.6g", ((const float*)c->samples)[i]);
        break;
    }
    case DDI_CMD_VALIDATE_MATERIAL:
        line += " shader=" + Id(DDI_ID_MATERIAL, ((const DdiCmdValidateMaterial*)cmd)->shader);
        break;
    case DDI_CMD_PRELOAD: {
        auto* c = (const DdiCmdPreload*)cmd;
        line += Format(" words=%u ids=", c->words);
        auto* words = (const uint32_t*)(c + 1);
        bool any = false;
        // As with clip planes, ids are read only if the record's size agrees with its word count.
        // An empty set prints "-".
        for (uint32_t w = 0; w < c->words && cmd->size == sizeof(*c) + 4 * c->words; ++w)
            for (uint32_t bit = 0; bit < 32; ++bit)
                if (words[w] >> bit & 1) {
                    line += (any ? "," : "") + Id(DDI_ID_TEXTURE, w * 32 + bit);
                    any = true;
                }
        if (!any)
            line += "-";
        break;
    }
    case DDI_CMD_TEXTURE_UPDATE: {
        auto* c = (const DdiCmdTextureUpdate*)cmd;
        line += " texture=" + Id(DDI_ID_TEXTURE, c->texture) +
                Format(" rect=%u,%u,%u,%u", c->left, c->top, c->right, c->bottom);
        break;
    }
    default:
        break;
    }
    m_dump += line;
    m_dump += '\n';
}
