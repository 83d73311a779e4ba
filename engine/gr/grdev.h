// The device object behind HGrDevice and the entries other graphics modules
// and the back end use: queue records by device id, the executors of the
// device interfaces, the upcall table.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grint.h"

#include <stdint.h>

constexpr uint32_t GR_QUEUES = 3;
constexpr unsigned GR_QUEUE_GROWTH = 65536;
constexpr unsigned GR_LAYER_TOTALS = 9;

struct GrHazeEntry {
    uint32_t color;
    float    nearDist;
    float    farDist;
    float    heightB;
    float    heightA;
};

class CIGrPerfGraph;
class CIGrDebug;

class CIGrDevice : public CIGrIdObject {
public:
    CIGrDevice();
    ~CIGrDevice() override;

    // A new record of `bytes` bytes at the end of a queue with its size word
    // written; a record for the queue being flushed goes to the next one.
    DdiCmd* QueueAlloc(uint32_t queue, uint32_t bytes);
    // Runs queues 0, 1, 2; true when every executed queue succeeded (and when
    // all were empty).
    bool Flush();

    bool InFrame() const { return m_inFrame; }
    bool InSubFrame() const { return m_inSubFrame; }
    void OpenFrame() { m_inFrame = true; }
    void OpenSubFrame();
    bool EndSubFrame();
    bool SendPendingSettings();
    uint32_t ApplyNow(uint32_t pendingBit);

    uint32_t                m_debugMode;
    bool                    m_resetFlag;
    TArray<GrHazeEntry>     m_haze;
    bool                    m_inFrame;
    bool                    m_inSubFrame;
    uint32_t                m_interface;
    TArray<float>           m_constants;        // four floats an entry
    uint32_t                m_metrics[GR_MODES][GR_METRICS];
    uint32_t                m_metricSet[GR_MODES];
    uint32_t                m_mode;
    TArray<uint8_t>         m_queue[GR_QUEUES];
    uint32_t                m_queueFlushing;
    CIGrIdObject*           m_cursor;
    CIGrIdObject*           m_renderTarget;
    uint32_t                m_resetCount;
    char*                   m_title;
    uint32_t                m_pending;
    uint64_t                m_lastFrameEnd;
    CIGrPerfGraph*          m_frameGraph;
    float                   m_layerTriangles[GR_LAYER_TOTALS];
    CIGrDebug*              m_debug = nullptr;   // one reference; modes 2 to 5
};

// The device of a type-1 id; null (with the dereference report) for none.
CIGrDevice* IGrDeviceFromId(DdiId device);
// The device of a handle; null names the current device ("ptr" when none).
CIGrDevice* IGrDeviceFromHandle(HGrDevice device);
DdiCmd*     IGrDeviceQueueAlloc(DdiId device, uint32_t queue, uint32_t bytes);
DdiId       IGrDeviceGetCurrentId();
uint32_t    IGrDeviceGetCount();  // devices alive
uint32_t    IGrDeviceGetShaderDetail(DdiId device);
// The same for a device already at hand (no id look-up).
uint32_t    IGrDeviceShaderDetailOf(const CIGrDevice* device);
// The debug object the renderer asks for each draw's material; null when none.
CIGrDebug*  IGrDeviceGetDebug(DdiId device);

// The executor of an interface: Direct3D 9's until a back end installs its
// own; the interface without a back end always answers DDI_ERR_FAILED.
// Returns the previous one.
DdiExecuteProc IGrDeviceSetExecutor(DdiExecuteProc execute);
uint32_t       DdiNullExecute(DdiId device, uint32_t bytes, const void* records);
// Forgets the chosen interface (tests; a new back end).
void           IGrDeviceResetInterface();

// Flush tracing for trace tools: told when a flush begins, before each
// non-empty queue is executed and when the flush ends.
enum : uint32_t {
    GR_TRACE_FLUSH_BEGIN = 0,
    GR_TRACE_QUEUE       = 1,
    GR_TRACE_FLUSH_END   = 2,
};
typedef void (*GrFlushTraceProc)(DdiId device, uint32_t event, uint32_t queue);
GrFlushTraceProc IGrDeviceSetFlushTrace(GrFlushTraceProc trace);

// The upcall table handed to every back end.
const DdiUpcallTable* IGrDeviceGetUpcalls();

// Starts the frame-time smoother, shared by every device, over.
void  IGrDeviceResetSmoother();
