/*
 * Keeps the state of each drawing device and turns calls on it into records for the back end. A
 * call resolves its handle to a device and appends records to one of the queues; a flush hands the
 * queues in order to the executor, while a few queries go there directly. Settings changed outside
 * a frame are collected as pending bits and sent before the next sub-frame opens. The back end
 * answers through a table of upcalls, which it gets when a device is created. The current device,
 * the executor and the frame-time smoother are shared by all devices.
 */
#include "engine/gr/grdev.h"
#include "engine/gr/fnt/grglyph.h"
#include "engine/gr/grdebug.h"

#include "base/rtl/osstr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grmtlsrc.h"
#include "engine/gr/grperfint.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/grtrans.h"

#include <string.h>

namespace {

constexpr uint32_t HGRDEVICE_KEY = HandleKey("grdv");

// Pending bits of each metric of the current mode.
constexpr uint32_t s_metricPending[GR_METRICS] = {
    0x1, 0x4, 0x8, 0x10, 0x20, 0x100, 0x400, 0x400, 0x800, 0x1000, 0x2000, 0x2000, 0x4000,
    0x8000, 0x20000, 0x800, 0x82400, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// A device that has no back end yet answers every record with a failure.
DdiExecuteProc s_execute = DdiNullExecute;

unsigned    s_liveDevices;
// Not a reference: the first device created fills it, and the destructor clears it so that a null
// handle cannot lead to a deleted device.
CIGrDevice* s_current;
// The answer GrDeviceGetInterface remembers; 0 means it has not looked yet.
uint32_t    s_interface;

// The frame-time smoother, shared by every device.
float       s_smoothSeconds = 0.03f;
float       s_smoothError;

GrFlushTraceProc s_flushTrace;

// Only the Direct3D 9 interface reaches the installed executor. Any other id gets DdiNullExecute
// and so a failure, which makes GrDeviceGetInterface pass over such a candidate.
uint32_t Execute(uint32_t interfaceId, DdiId device, uint32_t bytes, const void* records) {
    return interfaceId == GR_INTERFACE_D3D9 ? s_execute(device, bytes, records)
                                            : DdiNullExecute(device, bytes, records);
}

// The device of a handle (null: the current device).  A handle that names
// no device is an assertion; `quiet` lets getters answer 0 before any
// device exists.
CIGrDevice* DeviceFromHandle(HGrDevice device, bool quiet = false) {
    if (!device) {
        if (!quiet)
            ASSERT_TEXT(s_current, "ptr");
        return s_current;
    }
    return (CIGrDevice*)IGrIdFromHandle(device, HGRDEVICE_KEY, DDI_ID_DEVICE);
}

// The texture data behind a texture handle.
CIGrIdObject* TextureFromHandle(HGrTexture texture) {
    CIGrTexture* owner = IGrTextureFromHandle(texture);
    return owner ? owner->m_data : nullptr;
}

// Not allowed inside a sub-frame: reported, and the call does nothing.
bool OutsideSubFrame(CIGrDevice* ptr) {
    ASSERT_TEXT(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    return !ptr->InSubFrame();
}

// Takes the new reference before dropping the old one: storing the object a slot already holds
// goes from one reference to two and back, where the other order could delete it midway. A null
// object just empties the slot.
void Hold(CIGrIdObject** slot, CIGrIdObject* object) {
    if (object)
        object->AddRef();
    if (*slot)
        (*slot)->Release();
    *slot = object;
}

void QueueHaze(CIGrDevice* ptr, const GrHazeEntry& haze, uint32_t applyNow) {
    auto* fog = (DdiCmdSetHaze*)ptr->QueueAlloc(2, sizeof(DdiCmdSetHaze));
    fog->kind = DDI_CMD_SET_HAZE;
    fog->color = haze.color;
    fog->nearDist = haze.nearDist;
    fog->farDist = haze.farDist;
    fog->applyNow = applyNow;
}

void QueueHazeHeight(CIGrDevice* ptr, const GrHazeEntry& haze, uint32_t applyNow) {
    auto* height = (DdiCmdSetHazeHeight*)ptr->QueueAlloc(2, sizeof(DdiCmdSetHazeHeight));
    height->kind = DDI_CMD_SET_HAZE_HEIGHT;
    height->heightA = haze.heightA;
    height->heightB = haze.heightB;
    height->applyNow = applyNow;
}

// Read-back: the back end's pixels (null: it has none) into the caller's
// ARGB buffer, over the overlapping rectangle.
void ReadPixelsConvert(void* dest, uint32_t destFormat, uint32_t destWidth, uint32_t destHeight, const void* source,
                       uint32_t sourceFormat, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourcePitch) {
    size_t destPitch = (size_t)destWidth * 4;
    // Without pixels in the wanted format the whole destination is cleared, so the caller reads
    // zeros rather than what its buffer held before.
    if (!source || sourceFormat != destFormat) {
        if (source)
            LOG_AT(LOG_WARNING, "Read-back from format %u into format %u is not supported", sourceFormat, destFormat);
        memset(dest, 0, destPitch * destHeight);
        return;
    }
    // Only the overlap is copied: a 100 x 50 destination and an 80 x 60 source give 80 x 50
    // pixels, and the rest of the destination keeps its contents. Destination rows are packed at
    // four bytes a pixel, while source rows advance by the back end's pitch.
    uint32_t width = destWidth < sourceWidth ? destWidth : sourceWidth;
    uint32_t height = destHeight < sourceHeight ? destHeight : sourceHeight;
    for (uint32_t y = 0; y < height; ++y)
        memcpy((uint8_t*)dest + y * destPitch, (const uint8_t*)source + (size_t)y * sourcePitch, (size_t)width * 4);
}

// Upcalls of the device (slots 2 to 9).
void UpcallGetShaderConstants(DdiId device, uint32_t* count, const float** entries) {
    // The count is in vectors of four floats, so 12 stored floats are reported as 3. The pointer
    // leads into the device's own array and should not be kept, as GrDeviceSetConstant may grow
    // it.
    CIGrDevice* ptr = IGrDeviceFromId(device);
    *count = ptr ? ptr->m_constants.Count() / 4 : 0;
    *entries = ptr ? ptr->m_constants.Ptr() : nullptr;
}

// False means no value was written: the device is unknown, no mode is selected yet, or the metric
// was never set in the current mode. The range check comes first because metric is also the shift
// count.
bool UpcallGetMetric(DdiId device, uint32_t metric, uint32_t* value) {
    CIGrDevice* ptr = IGrDeviceFromId(device);
    if (!ALWAYS(metric < GR_METRICS) || !ptr || ptr->m_mode >= GR_MODES ||
        !(ptr->m_metricSet[ptr->m_mode] >> metric & 1))
        return false;
    *value = ptr->m_metrics[ptr->m_mode][metric];
    return true;
}

bool UpcallGetMode(DdiId device, uint32_t* mode) {
    CIGrDevice* ptr = IGrDeviceFromId(device);
    if (!ptr || ptr->m_mode >= GR_MODES)
        return false;
    *mode = ptr->m_mode;
    return true;
}

void* UpcallGetParentWindow(DdiId) { return nullptr; }

const char* UpcallGetTitle(DdiId device) {
    CIGrDevice* ptr = IGrDeviceFromId(device);
    return ptr && ptr->m_title ? ptr->m_title : "Untitled";
}

// Stores the value and sets the metric's bit in m_metricSet, which tells a stored 0 from no value.
// Only a change in the current mode becomes pending, for example 0x400 for metric 7; another
// mode's values can wait until SelectMode switches to it and marks everything.
void SetModeMetric(CIGrDevice* ptr, uint32_t mode, uint32_t metric, uint32_t value, bool markPending) {
    ptr->m_metrics[mode][metric] = value;
    ptr->m_metricSet[mode] |= 1u << metric;
    if (markPending && mode == ptr->m_mode)
        ptr->m_pending |= s_metricPending[metric];
}

// The back end's way to store a metric. With markPending 0 the value is recorded without being
// sent back, and the two texture-size metrics that GrDeviceSetModeMetric refuses are accepted
// here.
void UpcallSetModeMetric(DdiId device, uint32_t mode, uint32_t metric, uint32_t value, uint32_t markPending) {
    CIGrDevice* ptr = IGrDeviceFromId(device);
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    if (ptr && mode < GR_MODES && metric < GR_METRICS)
        SetModeMetric(ptr, mode, metric, value, markPending != 0);
}

// Metrics are kept per mode, so a new mode can change all of them; markAll therefore sets every
// pending bit. Selecting the current mode again changes nothing and marks nothing.
void SelectMode(CIGrDevice* ptr, uint32_t mode, bool markAll) {
    if (mode == ptr->m_mode)
        return;
    ptr->m_mode = mode;
    if (markAll)
        ptr->m_pending = GR_PENDING_ALL;
}

void UpcallSetMode(DdiId device, uint32_t mode, uint32_t markAll) {
    CIGrDevice* ptr = IGrDeviceFromId(device);
    ASSERT(mode < GR_MODES);
    if (ptr && mode < GR_MODES)
        SelectMode(ptr, mode, markAll != 0);
}

void UpcallCountReset(DdiId device) {
    if (CIGrDevice* ptr = IGrDeviceFromId(device)) {
        ++ptr->m_resetCount;
        ptr->m_resetFlag = true;
    }
}

const DdiUpcallTable s_upcalls = [] {
    DdiUpcallTable table = {};
    table.deviceGetShaderConstants = UpcallGetShaderConstants;
    table.deviceGetMetric = UpcallGetMetric;
    table.deviceGetMode = UpcallGetMode;
    table.deviceGetParentWindow = UpcallGetParentWindow;
    table.deviceGetTitle = UpcallGetTitle;
    table.deviceSetModeMetric = UpcallSetModeMetric;
    table.deviceSetMode = UpcallSetMode;
    table.deviceCountReset = UpcallCountReset;
    table.dynGetVertexFvf = IGrDynGetVertexFvf;
    table.dynGetIndexCount = IGrDynGetIndexCount;
    table.dynGetVertexCount = IGrDynGetVertexCount;
    table.dynOutputVertices = IGrDynOutputVertices;
    table.geosetGetIndices = IGrGeosetGetIndexData;
    table.geosetGetVertices = IGrGeosetGetVertexData;
    table.idSetLoaded = IGrIdSetLoaded;
    table.modelGetConstants = IGrModelGetConstants;
    table.transformGetDepthPlanes = IGrModelGetDepthPlanes;
    table.modelGetTransforms = IGrModelGetTransformsById;
    table.modelGetGroupMatrices = IGrModelGetGroupMatrices;
    table.modelGetPerturbMatrices = IGrModelGetPerturbMatrices;
    table.modelGetTexMatrices = IGrModelGetTexMatrices;
    table.perfCounterAdd = GrPerfCounterAdd;
    table.perfGraphGetInfo = IGrPerfGraphGetInfo;
    table.perfGraphSetToggles = IGrPerfGraphSetToggles;
    table.transformGetMatrices = IGrTransformGetDeviceMatrices;
    // These lose their signatures in the cast; C++ allows a call only through the original type,
    // so the caller has to cast each one back first.
    table.textureTransferred = (DdiUpcallProc)DdiTextureTransferred;
    table.textureBlt = (DdiUpcallProc)DdiTextureBlt;
    table.textureBltRect = (DdiUpcallProc)DdiTextureBltRect;
    table.textureCubeBlt = (DdiUpcallProc)DdiTextureCubeBlt;
    table.textureGetInfo = (DdiUpcallProc)DdiTextureGetInfo;
    table.textureGetFormat = (DdiUpcallProc)DdiTextureGetFormat;
    table.textureGetType = (DdiUpcallProc)DdiTextureGetType;
    table.textureIdValid = (DdiUpcallProc)IGrTextureIdValid;
    table.collageGetTextures = DdiCollageGetTextures;
    table.materialGetPass = DdiMaterialGetPass;
    table.materialGetBinary = DdiMaterialGetBinary;
    table.pixelProgramGetCode = DdiPixelProgramGetCode;
    table.vertexProgramGetCode = DdiVertexProgramGetCode;
    table.materialIsBinary = DdiMaterialIsBinary;
    return table;
}();

// A one-record query sent straight to an interface's executor.
uint32_t EnumAdapter(uint32_t interfaceId, uint32_t adapter, uint32_t descChars, wchar_t* desc,
                     uint32_t* compatFlags, uint32_t* videoMemory) {
    // The record lives on the stack and holds the caller's output pointers, so the executor has to
    // fill them before it returns. It bypasses QueueAlloc, which would need a device, and
    // therefore sets its own size.
    DdiCmdEnumAdapters cmd;
    cmd.size = sizeof(cmd);
    cmd.kind = DDI_CMD_ENUM_ADAPTERS;
    cmd.adapter = adapter;
    cmd.descChars = desc ? descChars : 0;
    cmd.desc = desc;
    cmd.compatFlags = compatFlags;
    cmd.videoMemory = videoMemory;
    return Execute(interfaceId, 0, sizeof(cmd), &cmd);
}

}  // namespace

uint32_t DdiNullExecute(DdiId, uint32_t, const void*) { return DDI_ERR_FAILED; }

// Null puts DdiNullExecute back, so Execute can call s_execute untested. The old executor is
// returned for restoring. An interface already chosen by GrDeviceGetInterface is kept;
// IGrDeviceResetInterface drops it.
DdiExecuteProc IGrDeviceSetExecutor(DdiExecuteProc execute) {
    DdiExecuteProc previous = s_execute;
    s_execute = execute ? execute : DdiNullExecute;
    return previous;
}

void IGrDeviceResetInterface() { s_interface = 0; }

GrFlushTraceProc IGrDeviceSetFlushTrace(GrFlushTraceProc trace) {
    GrFlushTraceProc previous = s_flushTrace;
    s_flushTrace = trace;
    return previous;
}

const DdiUpcallTable* IGrDeviceGetUpcalls() { return &s_upcalls; }

void IGrDeviceResetSmoother() {
    s_smoothSeconds = 0.03f;
    s_smoothError = 0;
}

// The device object.

CIGrDevice::CIGrDevice()
    : CIGrIdObject(DDI_ID_DEVICE),
      m_debugMode(0),
      m_resetFlag(false),
      m_inFrame(false),
      m_inSubFrame(false),
      m_interface(GR_INTERFACE_D3D9),
      m_constants(16 * 4),
      m_mode(GR_MODES),
      m_queue{TArray<uint8_t>(GR_QUEUE_GROWTH), TArray<uint8_t>(GR_QUEUE_GROWTH), TArray<uint8_t>(GR_QUEUE_GROWTH)},
      m_queueFlushing(GR_QUEUES),
      m_cursor(nullptr),
      m_renderTarget(nullptr),
      m_resetCount(0),
      m_title(nullptr),
      m_pending(GR_PENDING_ALL),
      m_lastFrameEnd(0),
      m_frameGraph(nullptr),
      m_layerTriangles{} {
    // The device's own haze, which GrDevicePopHaze refuses to remove, so m_haze.Last() has an
    // entry to return at all times.
    m_haze.Add(GrHazeEntry{});
    memset(m_metrics, 0, sizeof(m_metrics));
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        m_metrics[mode][GR_METRIC_SHADER_DETAIL] = 3;
        m_metricSet[mode] = 1u << GR_METRIC_SHADER_DETAIL;
    }
    static const wchar_t* const s_series[] = {L"Time", L"Smooth time"};
    static const uint32_t s_colors[] = {0xFF4040FF, 0xFFFFFF00};
    static const float s_range[] = {0, 100};
    m_frameGraph = IGrPerfGraphCreate(L"Frame Time (ms)", 2, s_series, s_colors, s_range, 0, nullptr);
    // Starts the clock at creation; from 0 the first frame would seem to have lasted since the
    // start of file time.
    m_lastFrameEnd = TimeGetFileTime();
    ++s_liveDevices;
}

CIGrDevice::~CIGrDevice() {
    // A device that reached the back end is destroyed there first.
    if (m_interface) {
        auto* cmd = QueueAlloc(2, sizeof(DdiCmdDestroyDevice));
        cmd->kind = DDI_CMD_DESTROY_DEVICE;
        Flush();
    }
    IGrModelQueueRelease(m_id);
    if (m_debug)
        m_debug->Release();
    GrFontEndFrame();
    FontRampFreeAll();
    IGrIdDeviceClear(m_id);
    Hold(&m_cursor, nullptr);
    Hold(&m_renderTarget, nullptr);
    MemFree(m_title);
    IGrPerfGraphRelease(m_frameGraph);
    if (s_current == this)
        s_current = nullptr;
    // Transform states are recycled only while a device can use them.
    if (--s_liveDevices == 0)
        IGrTransformFreeStates();
}

// Appends room for one record and fills in only its size; the caller sets kind and the other
// fields. The pointer leads into a growing array, so the record must be filled before the next
// allocation. Sizes are a multiple of four and at least a DdiCmd.
DdiCmd* CIGrDevice::QueueAlloc(uint32_t queue, uint32_t bytes) {
    ASSERT_TEXT(queue < GR_QUEUES, "type < GR_QUEUES");
    ASSERT(bytes >= sizeof(DdiCmd) && !(bytes & 3));
    if (queue >= GR_QUEUES)
        queue = 2;
    // The running queue is being read by the executor and is emptied afterwards, so a record added
    // to it would be lost. It moves to the next one: from queue 0 to 1, which still runs in this
    // flush, or from 2 to 0, which waits for the next flush.
    if (queue == m_queueFlushing)
        queue = (queue + 1) % GR_QUEUES;
    TArray<uint8_t>& q = m_queue[queue];
    unsigned used = q.Count();
    q.SetCount(used + bytes);
    auto* cmd = (DdiCmd*)(q.Ptr() + used);
    cmd->size = bytes;
    return cmd;
}

// Hands all queued records to the back end. A call made while a queue is running, for instance
// from an upcall, is refused with false, because the executor would be entered again with the same
// records.
bool CIGrDevice::Flush() {
    if (!ALWAYS(m_queueFlushing == GR_QUEUES))
        return false;
    if (s_flushTrace)
        s_flushTrace(m_id, GR_TRACE_FLUSH_BEGIN, GR_QUEUES);
    // These come before the loop so that any records they add go out with this flush.
    IGrIdSendPreload(m_id);
    IGrTextureSendUpdates();
    // Every queue runs even after a failure, and the flush reports the first
    // failure, not only the last queue's result.
    bool success = true;
    // Queue number decides the order, not the time of the request: a record in queue 0 runs before
    // one put into queue 2 earlier.
    for (uint32_t queue = 0; queue < GR_QUEUES; ++queue) {
        m_queueFlushing = queue;
        TArray<uint8_t>& q = m_queue[queue];
        if (!q.Count())
            continue;
        if (s_flushTrace)
            s_flushTrace(m_id, GR_TRACE_QUEUE, queue);
        uint32_t result = Execute(m_interface, m_id, q.Count(), q.Ptr());
        // Emptied even after a failure, so a failed record is not sent twice. What must survive
        // has to be kept elsewhere, as SendPendingSettings does with m_pending.
        q.SetCount(0);
        if (result != DDI_OK)
            success = false;
    }
    m_queueFlushing = GR_QUEUES;
    IGrIdClearPreload(m_id);
    // The records are consumed: queued models and light slots are let go.
    IGrModelQueueRelease(m_id);
    GrLightReleaseSlots();
    if (s_flushTrace)
        s_flushTrace(m_id, GR_TRACE_FLUSH_END, GR_QUEUES);
    return success;
}

// Sends one record with all pending bits and, through Flush, everything else that is queued. The
// bits are cleared only after success; a failed attempt has used up its record, and the next call
// builds a new one from the same bits.
bool CIGrDevice::SendPendingSettings() {
    if (!m_pending)
        return true;
    auto* cmd = (DdiCmdApplySettings*)QueueAlloc(2, sizeof(DdiCmdApplySettings));
    cmd->kind = DDI_CMD_APPLY_SETTINGS;
    cmd->pending = m_pending;
    if (!Flush())
        return false;  // kept for the next attempt
    m_pending = 0;
    return true;
}

// Settings go out before the flag is set, so they precede the draws of the sub-frame. A failure
// does not stop it from opening; the bits simply remain pending.
void CIGrDevice::OpenSubFrame() {
    if (m_inSubFrame)
        return;
    SendPendingSettings();
    m_inSubFrame = true;
}

bool CIGrDevice::EndSubFrame() {
    bool result = Flush();
    m_inSubFrame = false;
    return result;
}

// Inside a frame the answer 1 tells the back end to apply the record at once. Outside, the record
// carries 0 and the pending bit goes out with the next SendPendingSettings.
uint32_t CIGrDevice::ApplyNow(uint32_t pendingBit) {
    if (m_inFrame)
        return 1;
    m_pending |= pendingBit;
    return 0;
}

CIGrDevice* IGrDeviceFromHandle(HGrDevice device) { return DeviceFromHandle(device); }

CIGrDevice* IGrDeviceFromId(DdiId device) { return (CIGrDevice*)IGrIdDeref(DDI_ID_DEVICE, device); }

DdiCmd* IGrDeviceQueueAlloc(DdiId device, uint32_t queue, uint32_t bytes) {
    CIGrDevice* ptr = IGrDeviceFromId(device);
    return ptr ? ptr->QueueAlloc(queue, bytes) : nullptr;
}

uint32_t IGrDeviceGetCount() { return s_liveDevices; }

DdiId IGrDeviceGetCurrentId() { return s_current ? s_current->m_id : DDI_INVALID_ID; }

uint32_t IGrDeviceGetShaderDetail(DdiId device) { return IGrDeviceShaderDetailOf(IGrDeviceFromId(device)); }

// Falls back to 3, the constructor's own default, without a device, a selected mode or a stored
// value.
uint32_t IGrDeviceShaderDetailOf(const CIGrDevice* ptr) {
    if (!ptr || ptr->m_mode >= GR_MODES || !(ptr->m_metricSet[ptr->m_mode] >> GR_METRIC_SHADER_DETAIL & 1))
        return 3;
    return ptr->m_metrics[ptr->m_mode][GR_METRIC_SHADER_DETAIL];
}

// Creation and identity.

uint32_t GrDeviceGetInterface() {
    // Asks adapter 0 of each candidate for its flags and takes the first that answers and is
    // usable. If none does, Direct3D 9 is remembered all the same, so later calls do not ask
    // again.
    if (s_interface)
        return s_interface;
    static const uint32_t s_order[] = {GR_INTERFACE_NONE, GR_INTERFACE_D3D9};
    for (uint32_t candidate : s_order) {
        uint32_t flags = 0;
        if (EnumAdapter(candidate, 0, 0, nullptr, &flags, nullptr) == DDI_OK && !(flags & GR_ADAPTER_UNUSABLE)) {
            s_interface = candidate;
            return s_interface;
        }
    }
    s_interface = GR_INTERFACE_D3D9;
    return s_interface;
}

HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t param, HGrDevice copyFrom) {
    ASSERT(PropIsInteractive());
    CIGrDevice* source = nullptr;
    if (copyFrom && !(source = DeviceFromHandle(copyFrom)))
        return nullptr;
    CIGrDevice* ptr = new CIGrDevice;
    ptr->AddRef();
    ptr->m_interface = interfaceId ? interfaceId : GrDeviceGetInterface();
    if (source) {
        // Metrics, mode and title are copied, but not haze, constants or debug mode. m_pending is
        // still GR_PENDING_ALL from the constructor, so the first settings record covers the
        // copies too.
        memcpy(ptr->m_metrics, source->m_metrics, sizeof(ptr->m_metrics));
        memcpy(ptr->m_metricSet, source->m_metricSet, sizeof(ptr->m_metricSet));
        ptr->m_mode = source->m_mode;
        if (source->m_title)
            ptr->m_title = StrDup(source->m_title);
    }
    auto* cmd = (DdiCmdCreateDevice*)ptr->QueueAlloc(2, sizeof(DdiCmdCreateDevice));
    cmd->kind = DDI_CMD_CREATE_DEVICE;
    cmd->param = param;
    cmd->upcalls = &s_upcalls;
    if (!ptr->Flush()) {
        // Never reached the back end: nothing to destroy there.
        ptr->m_interface = 0;
        ptr->Release();
        return nullptr;
    }
    if (!s_current)
        s_current = ptr;
    auto handle = (HGrDevice)HandleCreate(ptr, "HGrDevice", HGRDEVICE_KEY);
    ptr->Release();
    return handle;
}

void GrDeviceSetCurrent(HGrDevice device) {
    if (CIGrDevice* ptr = DeviceFromHandle(device))
        s_current = ptr;
}

bool GrDeviceIsCreated() { return s_current != nullptr; }

uint32_t GrDeviceGetInterfaceId(HGrDevice device) {
    CIGrDevice* ptr = device ? (CIGrDevice*)HandleGetObject(device, HGRDEVICE_KEY) : s_current;
    return ptr && ptr->m_type == DDI_ID_DEVICE ? ptr->m_interface : 3;
}

bool GrDeviceGetAdapterInfo(uint32_t interfaceId, uint32_t adapter, uint32_t descChars, wchar_t* desc,
                            uint32_t* compatFlags, uint32_t* videoMemory) {
    // Outputs are cleared first, so a query that fails without writing leaves an empty name and
    // zeros. With descChars 0 the record gets a null desc, and the terminator below is skipped
    // because descChars - 1 would wrap around.
    if (desc && descChars)
        desc[0] = 0;
    if (compatFlags)
        *compatFlags = 0;
    if (videoMemory)
        *videoMemory = 0;
    uint32_t result = EnumAdapter(interfaceId ? interfaceId : GrDeviceGetInterface(), adapter, descChars,
                                  descChars ? desc : nullptr, compatFlags, videoMemory);
    // A back end that fills the description is trusted only within its capacity.
    if (desc && descChars)
        desc[descChars - 1] = 0;
    return result == DDI_OK;
}

bool GrDeviceEnumMode(uint32_t interfaceId, uint32_t adapter, uint32_t mode, uint32_t* width, uint32_t* height,
                      uint32_t* colorBits, uint32_t* refreshRate) {
    if (!ALWAYS(width) || !ALWAYS(height) || !ALWAYS(refreshRate) || !ALWAYS(colorBits))
        return false;
    *width = *height = *colorBits = *refreshRate = 0;
    DdiCmdEnumModes cmd;
    cmd.size = sizeof(cmd);
    cmd.kind = DDI_CMD_ENUM_MODES;
    cmd.adapter = adapter;
    cmd.mode = mode;
    cmd.width = width;
    cmd.height = height;
    cmd.colorBits = colorBits;
    cmd.refreshRate = refreshRate;
    return Execute(interfaceId ? interfaceId : GrDeviceGetInterface(), 0, sizeof(cmd), &cmd) == DDI_OK;
}

// Settings.

void GrDeviceSetMode(HGrDevice device, uint32_t mode) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    ASSERT(mode < GR_MODES);
    if (ptr && mode < GR_MODES)
        SelectMode(ptr, mode, true);
}

uint32_t GrDeviceGetMode(HGrDevice device) {
    CIGrDevice* ptr = DeviceFromHandle(device, true);
    if (!ptr)
        return GR_MODES;
    // Outside a frame the settings are applied first, because the back end may change the mode
    // through UpcallSetMode while doing so. Within a frame the stored mode is returned without a
    // flush.
    if (!ptr->InFrame())
        ptr->SendPendingSettings();
    return ptr->m_mode;
}

void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CX);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CY);
    // The two texture-size limits are left to the back end, which can set them through
    // UpcallSetModeMetric.
    if (!ptr || mode >= GR_MODES || metric >= GR_METRICS || metric == GR_METRIC_TEXTURE_MAX_CX ||
        metric == GR_METRIC_TEXTURE_MAX_CY)
        return;
    SetModeMetric(ptr, mode, metric, value, true);
}

uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric) {
    CIGrDevice* ptr = DeviceFromHandle(device, true);
    if (!ALWAYS(mode < GR_MODES) || !ALWAYS(metric < GR_METRICS) || !ptr)
        return 0;
    if (!ptr->InFrame())
        ptr->SendPendingSettings();
    return ptr->m_metricSet[mode] >> metric & 1 ? ptr->m_metrics[mode][metric] : 0;
}

uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric) {
    CIGrDevice* ptr = DeviceFromHandle(device, true);
    if (!ALWAYS(metric < GR_METRICS) || !ptr)
        return 0;
    if (!ptr->InFrame())
        ptr->SendPendingSettings();
    // Read after the settings are sent, as that may have selected another mode.
    uint32_t mode = ptr->m_mode;
    return mode < GR_MODES && ptr->m_metricSet[mode] >> metric & 1 ? ptr->m_metrics[mode][metric] : 0;
}

bool GrDeviceValidate(HGrDevice device) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    return ptr && OutsideSubFrame(ptr) && ptr->SendPendingSettings();
}

void GrDeviceSetTitle(HGrDevice device, const wchar_t* title) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr)
        return;
    // The old text goes first, and a null title leaves m_title null, for which UpcallGetTitle
    // answers "Untitled".
    MemFree(ptr->m_title);
    ptr->m_title = nullptr;
    if (title) {
        unsigned chars = StrLen(title) * 2 + 1;  // a DBCS character takes two bytes
        ptr->m_title = (char*)MEM_ALLOC(chars, 0);
        OsStrWideToAnsi(ptr->m_title, title, chars);
    }
    ptr->m_pending |= GR_PENDING_TITLE;
}

bool GrDeviceDisableCaps(HGrDevice device, uint32_t mask) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr)
        return false;
    auto* cmd = (DdiCmdDisableCaps*)ptr->QueueAlloc(2, sizeof(DdiCmdDisableCaps));
    cmd->kind = DDI_CMD_DISABLE_CAPS;
    cmd->mask = mask;
    return ptr->Flush();
}

void GrDeviceSetDebugMode(HGrDevice device, uint32_t mode) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ALWAYS_TEXT(mode < GR_DEBUGS, "debugMode < GR_DEBUGS") || !ptr)
        return;
    // Stored apart from m_debug, which is null for both mode 0 and mode 1 and so cannot tell them
    // apart.
    ptr->m_debugMode = mode;
    if (ptr->m_debug)
        ptr->m_debug->Release();
    ptr->m_debug = IGrDebugCreate(ptr->GetId(), mode);
}

CIGrDebug* IGrDeviceGetDebug(DdiId device) {
    CIGrDevice* ptr = IGrDeviceFromId(device);
    return ptr ? ptr->m_debug : nullptr;
}

uint32_t GrDeviceGetDebugMode(HGrDevice device) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    return ptr ? ptr->m_debugMode : 0;
}

// Frames and drawing.

void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* color) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr)
        return;
    // Opening the sub-frame first sends the pending settings, so the clear is queued behind them.
    // It stays queued until the sub-frame ends or something else flushes.
    ptr->OpenFrame();
    ptr->OpenSubFrame();
    uint32_t argb = color ? *color : 0;
    // Debug modes 2 and 3 show overdraw against a dark blue background.
    GrDebugAdjustClear(ptr->m_debug, &flags, &argb);
    auto* cmd = (DdiCmdClear*)ptr->QueueAlloc(2, sizeof(DdiCmdClear));
    cmd->kind = DDI_CMD_CLEAR;
    cmd->flags = flags;
    cmd->color = argb;
}

bool GrDeviceFlush(HGrDevice device) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr)
        return false;
    // Opening a sub-frame just to end it sends pending settings along with the queues. The frame
    // itself stays open.
    ptr->OpenFrame();
    ptr->OpenSubFrame();
    return ptr->EndSubFrame();
}

void GrDeviceEndFrame(HGrDevice device) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr)
        return;
    ptr->OpenFrame();
    ptr->OpenSubFrame();
    ASSERT(ptr->InFrame());
    // Texture files and queued modifications within this frame's budget.
    IGrTextureFrame();
    IGrTextureCubeUpdateLoads();
    GrFontEndFrame();
    FontRampAge();
    if (ptr->m_frameGraph) {
        uint64_t now = TimeGetFileTime();
        // File time counts 100 ns steps, so 160,000 of them make 16 ms. The signed cast turns a
        // clock that was set back into a negative time instead of a huge one.
        float raw = (float)(int64_t)(now - ptr->m_lastFrameEnd) / 10000.0f;
        float sec = raw / 1000.0f;
        float shown;
        if (sec < 0.25f) {
            // The average moves an eighth of the way to each new time, and an eighth of the time
            // still owed is added. From 0.03 s and no error, a 0.016 s frame gives an average and
            // a shown time of 0.02825 s and an error of -0.01225 s; a second such frame then shows
            // about 0.0252 s.
            s_smoothSeconds += (sec - s_smoothSeconds) * 0.125f;
            shown = s_smoothSeconds + 0.125f * s_smoothError;
            s_smoothError += sec - shown;
        } else {
            // A spike of a quarter second or more is shown as it was.
            shown = sec + s_smoothError;
            s_smoothError = 0;
        }
        ptr->m_lastFrameEnd = now;
        const float sample[2] = {raw, shown * 1000.0f};
        IGrPerfGraphAddSample(ptr->m_frameGraph, sample, ptr->m_id);
    }
    auto* cmd = (DdiCmdPresent*)ptr->QueueAlloc(2, sizeof(DdiCmdPresent));
    cmd->kind = DDI_CMD_PRESENT;
    cmd->firstAfterReset = ptr->m_resetFlag;
    ptr->m_resetFlag = false;
    // The present record goes out with this flush, and only then does the frame count as closed;
    // the per-frame resets below follow it.
    ptr->EndSubFrame();
    ptr->m_inFrame = false;
    IGrTextureResetBudget();
    GrLightEndFrame();
    IGrPerfEndFrame();
    IGrMaterialFilePollAll();
}

void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float (*planes)[4]) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    ASSERT(planes || !count);
    // The count limit keeps header plus planes within 0x7FFFFFFF bytes, so the 32-bit size cannot
    // wrap and reserve less than memcpy writes.
    if (!ptr || (!planes && count) || count > (0x7FFFFFFFu - sizeof(DdiCmdSetClipPlanes)) / sizeof(DdiPlane))
        return;
    auto* cmd = (DdiCmdSetClipPlanes*)ptr->QueueAlloc(2, sizeof(DdiCmdSetClipPlanes) + count * sizeof(DdiPlane));
    cmd->kind = DDI_CMD_SET_CLIP_PLANES;
    cmd->applyNow = ptr->ApplyNow(GR_PENDING_CLIP_PLANES);
    cmd->count = count;
    if (count)
        memcpy(cmd + 1, planes, count * sizeof(DdiPlane));
}

void GrDeviceSetViewport(HGrDevice device, float x0, float y0, float x1, float y1) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr)
        return;
    // Reported, and still sent as given: the back end clamps.
    ASSERT_TEXT(x0 >= 0, "viewport.x0 >= 0");
    ASSERT_TEXT(y0 >= 0, "viewport.y0 >= 0");
    ASSERT_TEXT(x1 >= x0, "viewport.x1 >= viewport.x0");
    ASSERT_TEXT(y1 >= y0, "viewport.y1 >= viewport.y0");
    ASSERT_TEXT(x1 <= 1, "viewport.x1 <= 1");
    ASSERT_TEXT(y1 <= 1, "viewport.y1 <= 1");
    auto* cmd = (DdiCmdSetViewport*)ptr->QueueAlloc(2, sizeof(DdiCmdSetViewport));
    cmd->kind = DDI_CMD_SET_VIEWPORT;
    cmd->x0 = x0;
    cmd->y0 = y0;
    cmd->x1 = x1;
    cmd->y1 = y1;
    cmd->applyNow = ptr->ApplyNow(GR_PENDING_VIEWPORT);
}

void GrDeviceSetHaze(HGrDevice device, const uint32_t* color, float nearDist, float farDist) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ALWAYS(color) || !ptr)
        return;
    // Changes only the top of the haze stack, so a matching GrDevicePopHaze brings back the values
    // below.
    GrHazeEntry& top = ptr->m_haze.Last();
    top.color = *color;
    top.nearDist = nearDist;
    top.farDist = farDist;
    QueueHaze(ptr, top, ptr->ApplyNow(GR_PENDING_HAZE));
}

void GrDeviceSetHazeHeight(HGrDevice device, float heightA, float heightB) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr)
        return;
    GrHazeEntry& top = ptr->m_haze.Last();
    top.heightA = heightA;
    top.heightB = heightB;
    QueueHazeHeight(ptr, top, ptr->ApplyNow(GR_PENDING_HAZE));
}

void GrDevicePushHaze(HGrDevice device) {
    if (CIGrDevice* ptr = DeviceFromHandle(device))
        ptr->m_haze.Add(ptr->m_haze.Last());
}

void GrDevicePopHaze(HGrDevice device) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr)
        return;
    // The first entry is the device's own haze: popping it is refused.
    ASSERT_TEXT(ptr->m_haze.Count() >= 2, "m_count");
    if (ptr->m_haze.Count() < 2)
        return;
    ptr->m_haze.SetCount(ptr->m_haze.Count() - 1);
    const GrHazeEntry& top = ptr->m_haze.Last();
    uint32_t applyNow = ptr->ApplyNow(GR_PENDING_HAZE);
    QueueHaze(ptr, top, applyNow);
    QueueHazeHeight(ptr, top, applyNow);
}

// Only stores the value; the back end fetches the array through UpcallGetShaderConstants, so no
// record is queued.
void GrDeviceSetConstant(HGrDevice device, uint32_t index, const float value[4]) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ALWAYS(value) || !ALWAYS(index < 0x10000) || !ptr)
        return;
    unsigned have = ptr->m_constants.Count();
    if (have < (index + 1) * 4) {
        // Constants skipped over become zero: with 4 floats present, setting index 3 grows the
        // array to 16 and clears floats 4 to 15 before the value lands in 12 to 15.
        ptr->m_constants.SetCount((index + 1) * 4);
        memset(ptr->m_constants.Ptr() + have, 0, ((index + 1) * 4 - have) * sizeof(float));
    }
    memcpy(ptr->m_constants.Ptr() + index * 4, value, 4 * sizeof(float));
}

bool GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    ASSERT(texture || useDepthBuffer);
    if (!ptr)
        return false;
    CIGrIdObject* target = nullptr;
    if (texture) {
        if (!OutsideSubFrame(ptr) || !(target = TextureFromHandle(texture)))
            return false;
    }
    // Everything drawn so far must reach the old target first. SendPendingSettings flushes only if
    // a bit is pending, hence the separate Flush; it runs before Hold gives up the reference to
    // the old target.
    ptr->SendPendingSettings();
    bool result = ptr->Flush();
    Hold(&ptr->m_renderTarget, target);
    auto* cmd = (DdiCmdSetRenderTarget*)ptr->QueueAlloc(2, sizeof(DdiCmdSetRenderTarget));
    cmd->kind = DDI_CMD_SET_RENDER_TARGET;
    cmd->texture = target ? target->m_id : DDI_INVALID_ID;
    cmd->useDepthBuffer = useDepthBuffer;
    ptr->OpenFrame();
    ptr->OpenSubFrame();
    // Going back to the normal target is sent at once; for a texture the sub-frame stays open for
    // its draws. EndSubFrame stands first in the expression so that it runs even after an earlier
    // failure.
    if (!target)
        result = ptr->EndSubFrame() && result;
    return result;
}

void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, uint32_t hotspotX, uint32_t hotspotY) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr)
        return;
    CIGrIdObject* cursor = nullptr;
    if (texture) {
        if (!OutsideSubFrame(ptr) || !(cursor = TextureFromHandle(texture)))
            return;
        // The back end copies the cursor image at once.
        static_cast<CIGrTextureData*>(cursor)->FinishLoad();
    }
    // Same order as for a render target: flush, then let go of the old cursor. The new record
    // waits for a later flush, and m_cursor holds its texture meanwhile.
    ptr->SendPendingSettings();
    ptr->Flush();
    Hold(&ptr->m_cursor, cursor);
    auto* cmd = (DdiCmdSetCursor*)ptr->QueueAlloc(2, sizeof(DdiCmdSetCursor));
    cmd->kind = DDI_CMD_SET_CURSOR;
    cmd->texture = cursor ? cursor->m_id : DDI_INVALID_ID;
    cmd->hotspotX = hotspotX;
    cmd->hotspotY = hotspotY;
}

bool GrDeviceCopyFrameToTexture(HGrDevice device, HGrTexture texture) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr || !OutsideSubFrame(ptr))
        return false;
    CIGrIdObject* target = TextureFromHandle(texture);
    if (!target)
        return false;
    auto* cmd = (DdiCmdCopyFrameToTexture*)ptr->QueueAlloc(2, sizeof(DdiCmdCopyFrameToTexture));
    cmd->kind = DDI_CMD_COPY_FRAME_TO_TEXTURE;
    cmd->texture = target->m_id;
    return ptr->Flush();
}

bool GrDeviceReadPixels(HGrDevice device, uint32_t format, uint32_t width, uint32_t height, void* bits) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ALWAYS(bits) || !ALWAYS_TEXT(format == 0, "!(flags & IMG_FMT_COMPRESSED)") || !ptr)
        return false;
    if (ptr->InSubFrame())
        ptr->EndSubFrame();
    auto* cmd = (DdiCmdReadPixels*)ptr->QueueAlloc(2, sizeof(DdiCmdReadPixels));
    cmd->kind = DDI_CMD_READ_PIXELS;
    cmd->convert = ReadPixelsConvert;
    cmd->format = format;
    cmd->width = width;
    cmd->height = height;
    cmd->bits = bits;
    return ptr->Flush();
}

void GrDevicePreloadTextures(HGrDevice device, uint32_t count, const HGrTexture* textures) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    ASSERT(textures || !count);
    if (!ptr || (!textures && count))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        CIGrIdObject* texture = TextureFromHandle(textures[i]);
        if (!texture)
            return;
        DdiId id = texture->m_id;
        IGrIdRequest(ptr->m_id, 1, &id, 1, 0);
    }
    ptr->Flush();
}

void* GrDeviceGetWindow(HGrDevice device) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr || !OutsideSubFrame(ptr))
        return nullptr;
    ptr->SendPendingSettings();
    void* window = nullptr;
    auto* cmd = (DdiCmdGetWindow*)ptr->QueueAlloc(2, sizeof(DdiCmdGetWindow));
    cmd->kind = DDI_CMD_GET_WINDOW;
    // The back end writes through this pointer to a local, which is why the flush has to come
    // before the return. If nothing is written, the caller gets null.
    cmd->window = &window;
    ptr->Flush();
    return window;
}

bool GrDeviceImeCommand(HGrDevice device, uint32_t operation, uint32_t arg1, uint32_t arg2) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr || !OutsideSubFrame(ptr))
        return false;
    auto* cmd = (DdiCmdIme*)ptr->QueueAlloc(2, sizeof(DdiCmdIme));
    cmd->kind = DDI_CMD_IME;
    cmd->operation = operation;
    cmd->arg1 = arg1;
    cmd->arg2 = arg2;
    return ptr->Flush();
}

uint32_t GrDeviceReset(HGrDevice device) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    if (!ptr)
        return DDI_ERR_NO_DEVICE;
    // Queued records go first, then the reset bypasses the queues so that its own result code can
    // be returned rather than the true or false of Flush. The count rises whatever the result.
    ptr->Flush();
    DdiCmdResetDevice cmd;
    cmd.size = sizeof(cmd);
    cmd.kind = DDI_CMD_RESET_DEVICE;
    uint32_t result = Execute(ptr->m_interface, ptr->m_id, sizeof(cmd), &cmd);
    ++ptr->m_resetCount;
    return result;
}

uint32_t GrDeviceGetResetCount(HGrDevice device) {
    CIGrDevice* ptr = DeviceFromHandle(device);
    return ptr ? ptr->m_resetCount : 0;
}

bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material) {
    CIGrDevice* ptr = DeviceFromHandle(device, true);
    CIGrMaterial* mtl = IGrMaterialFromHandle(material);
    if (!ptr || !mtl)
        return false;
    // Only the shader id is needed. The query skips the queues, so waiting records stay where they
    // are.
    GrMaterialRenderInfo info;
    IGrMaterialGetRenderInfo(mtl, &info);
    DdiCmdValidateMaterial cmd;
    cmd.size = sizeof(cmd);
    cmd.kind = DDI_CMD_VALIDATE_MATERIAL;
    cmd.shader = info.shader;
    return Execute(ptr->m_interface, ptr->m_id, sizeof(cmd), &cmd) == DDI_OK;
}
