// A recording back end: takes the place of the Direct3D 9 executor, checks
// the structure of every call and the queue discipline of every flush,
// answers as scripted, calls the upcalls the way the real back end does and
// writes a canonical dump of what it was sent (one line a record, floats as
// %.6g, addresses as <ptr>, ids renumbered in the order first seen) for
// golden comparisons.
//
// Steady-state checking allocates nothing, so a recorder with its dump
// switched off can watch frames that must not allocate.
#pragma once

#include "engine/gr/ddi.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

struct DdiScriptAdapter {
    std::wstring desc;
    uint32_t     compatFlags;
    uint32_t     videoMemory;
};

struct DdiScriptMode {
    uint32_t width, height, colorBits, refreshRate;
};

struct DdiScript {
    unsigned applyFailures = 0;           // the next APPLY_SETTINGS records answer DDI_ERR_APPLY
    bool     createFails = false;
    uint32_t validateResult = DDI_OK;
    uint32_t failKind = DDI_CMD_KINDS;    // the next record of this kind answers failResult
    uint32_t failResult = DDI_ERR_FAILED;
    std::vector<DdiScriptAdapter> adapters = {{L"Vexholm Test Adapter", 0, 256u << 20}};
    std::vector<DdiScriptMode>    modes = {{640, 480, 24, 60}, {1024, 768, 24, 60}};
    void*    window = (void*)(uintptr_t)0x5150;
    // Read-back source (null: the back end has no image).
    const uint32_t* readSource = nullptr;
    uint32_t readWidth = 0, readHeight = 0, readFormat = 0;
    // Written into every mode when a device is created.
    uint32_t deviceId = 0x1234, vendorId = 0x10DE, shaderLevelA = 2, shaderLevelB = 1;
    uint32_t videoMemory = 256u << 20, caps = 0x8010;
    uint32_t drawCallsPerPresent = 3;     // added through upcall 20 at every present
    bool     loadOnPreload = true;        // report preloaded textures as held (upcall 18)
};

// What one draw record of a batch produced: dynamic geometry written by the
// core into guarded buffers, or a geoset read by id, as the back end builds
// its buffers.
struct DdiDrawnGeometry {
    bool                  dynamic;
    DdiId                 geometry;
    uint32_t              fvf;
    uint32_t              vertexCount;   // of the draw
    uint32_t              indexCount;    // 0: not indexed
    bool                  transformed;
    std::vector<uint8_t>  vertices;
    std::vector<uint16_t> indices;
};

// Called for every record the recorder executes (tests queue records from
// inside a flush with it).
typedef void (*DdiRecordHook)(void* context, DdiId device, const DdiCmd* cmd);

class DdiRecorder {
public:
    DdiRecorder();
    ~DdiRecorder();
    DdiRecorder(const DdiRecorder&) = delete;
    DdiRecorder& operator=(const DdiRecorder&) = delete;

    DdiScript script;
    bool      recording = true;          // false: check only, no dump

    void SetHook(DdiRecordHook hook, void* context) {
        m_hook = hook;
        m_hookContext = context;
    }

    // Every geometry drawn so far (draws allocate: they keep copies).
    std::vector<DdiDrawnGeometry> drawn;

    const std::string& Dump() const { return m_dump; }
    // The dump so far, then starts a new one (ids keep their numbers).
    std::string TakeDump();
    // Calls made to the executor so far (direct and queued).
    unsigned Calls() const { return m_calls; }
    // Every broken rule, and every "Dereferenced id object" log line.
    std::vector<std::string> Failures();

    // For the static entry points.
    uint32_t Execute(DdiId device, uint32_t bytes, const void* records);
    void     Trace(DdiId device, uint32_t event, uint32_t queue);

private:
    void     Fail(const std::string& text);
    uint32_t Run(DdiId device, const DdiCmd* cmd, uint32_t bytes, bool direct, bool last);
    void     DumpRecord(DdiId device, const DdiCmd* cmd, bool direct);
    void     Draw(DdiId device, const DdiCmdBatchDraw* draw);
    std::string Id(uint32_t type, DdiId id);

    DdiUpcallTable m_upcalls = {};
    bool           m_haveUpcalls = false;
    std::string    m_dump;
    std::vector<std::string> m_failures;
    std::map<std::pair<uint32_t, DdiId>, unsigned> m_ids;
    unsigned       m_nextId[DDI_IDS + 1] = {};
    unsigned       m_calls = 0;
    uint32_t       m_threadId = 0;
    // Flush state.
    DdiId          m_flushDevice = DDI_INVALID_ID;
    int            m_queue = -1;           // queue being executed, -1 outside flushes
    int            m_lastQueue = -1;
    unsigned       m_flushCalls = 0;
    // Frame-time samples since the last present, per device id.
    static constexpr unsigned MAX_DEVICES = 64;
    unsigned       m_frameSamples[MAX_DEVICES] = {};
    DdiRecordHook  m_hook = nullptr;
    void*          m_hookContext = nullptr;
    struct LogQueueReader* m_log = nullptr;
    void*          m_prevExecute = nullptr;
    void*          m_prevTrace = nullptr;
};
