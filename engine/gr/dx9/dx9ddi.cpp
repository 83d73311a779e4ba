/*
 * Carries out runs of command records from the core for the Direct3D 9 back end. DxInstall
 * registers DdiExecute, which walks a run, finds the device's context by id and hands each record
 * to DdiDispatch; that checks the record's size and calls the handler, here for device lifetime
 * and caps, elsewhere for drawing and state. The context table and the thread bound to it are
 * shared by all devices. Creation fills a slot, destruction or a refused creation empties it, and
 * TrimDevices then shortens the table and ends the thread binding once no device is left.
 */
#include "engine/gr/dx9/dx9ddi.h"

#include "base/os/win32/osfpu.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dx9local.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/grdev.h"

#include <string.h>

// One table serves all devices: each create record that carries upcalls overwrites it. It is a
// copy, so the record's own table need not outlive the call.
DdiUpcallTable g_dxUpcalls;

namespace {

// Indexed by device id and owning the contexts; a null slot means no device.
TArray<DxDeviceContext*> s_devices;
// Zero means unbound, which works because Windows gives no thread the id 0.
DWORD s_threadId;

// Drops trailing empty slots; with none left the thread binding ends, so a
// later device may be driven from another thread.
void TrimDevices() {
    unsigned count = s_devices.Count();
    // Only the tail is cut, since ids are indexes: slots A, null, B, null shrink to three, and the
    // hole at 1 stays.
    while (count && !s_devices[count - 1])
        --count;
    s_devices.SetCount(count);
    if (!count) {
        s_devices.Free();
        s_threadId = 0;
    }
}

uint32_t CreateDevice(DdiId device, const DdiCmdCreateDevice* cmd) {
    if (cmd->upcalls)
        memcpy(&g_dxUpcalls, cmd->upcalls, sizeof(g_dxUpcalls));
    auto* context = MEM_NEW_ZERO(DxDeviceContext, 1);
    if (s_devices[device]) {
        // The core never reuses a live id; a stale context is destroyed, not leaked.
        IDxDestroyDevice(s_devices[device]);
        MemFree(s_devices[device]);
    }
    // Stored before the context is set up, so that IDxGetContext already finds it by id while
    // IDxCreateContext runs.
    s_devices[device] = context;
    context->id = device;
    uint32_t result = IDxCreateContext(context, cmd->param);
    if (result != DDI_OK) {
        // The core sends no destroy for a refused device: nothing may stay.
        MemFree(context);
        // The slot must be null before TrimDevices runs, or the freed context would still count as
        // a live device.
        s_devices[device] = nullptr;
        TrimDevices();
    }
    return result;
}

// The context is freed and its slot emptied whatever IDxDestroyDevice answers; its result is only
// passed on.
uint32_t DestroyDevice(DdiId device, DxDeviceContext* context) {
    uint32_t result = IDxDestroyDevice(context);
    MemFree(context);
    s_devices[device] = nullptr;
    TrimDevices();
    return result;
}

// Every path answers DDI_OK, so a release never becomes the failure of a run. Without a context,
// materials, geometry and perf graphs are skipped, while a texture release is still passed on.
uint32_t Release(DxDeviceContext* context, const DdiCmdRelease* cmd) {
    switch (cmd->type) {
    case DDI_ID_TEXTURE:
        IDxTextureRelease(context, cmd->id);
        return DDI_OK;
    case DDI_ID_MATERIAL:
        if (context)
            IDxShaderRelease(context, cmd->id);
        return DDI_OK;
    case DDI_ID_GEOMETRY:
        if (context)
            IDxBufferReleaseGeoset(context, cmd->id);
        return DDI_OK;
    case DDI_ID_PERF_GRAPH:
        if (context)
            IDxPerfHudRelease(context, cmd->id);
        return DDI_OK;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'cmd.type'");
        return DDI_OK;
    }
}

uint32_t DisableCaps(DxDeviceContext* context, const DdiCmdDisableCaps* cmd) {
    if (!context)
        return DDI_ERR_NO_DEVICE;
    // Only vertex shaders and pixel shaders 1.1 may be switched off.
    constexpr uint32_t allowDisable = DX_CAP_VS | DX_CAP_VS_USABLE | DX_CAP_PS11;
    ASSERT_TEXT(cmd->mask & allowDisable, "cmd.disabledDevCaps & allowDisable");
    uint32_t mask = cmd->mask;
    // Usable vertex shaders depend on vertex shaders, so dropping the first drops both. Dropping
    // DX_CAP_VS_USABLE alone leaves DX_CAP_VS set.
    if (mask & DX_CAP_VS)
        mask |= DX_CAP_VS_USABLE;
    context->adapter.caps &= ~mask;
    // The caps metric is set again to match the reduced caps. The stencil bit is added from the
    // context, as it depends on context->stencil and not on the adapter's caps.
    IDxSetModeMetric(context, context->devMode, GR_METRIC_CAPS,
                     context->adapter.caps | (context->stencil ? (uint32_t)DX_CAP_STENCIL : 0u), false);
    return DDI_OK;
}

// Each output is optional: a null pointer, or a vendor buffer with no room, is passed over and the
// answer is still DDI_OK.
uint32_t GetCaps(DxDeviceContext* context, const DdiCmdGetCaps* cmd) {
    if (!context)
        return DDI_ERR_NO_DEVICE;
    if (cmd->driverCurrent)
        *cmd->driverCurrent = !(context->adapter.compatFlags & COMPAT_OLD_DRIVER);
    if (cmd->vendor && cmd->vendorChars)
        StrCopy((wchar_t*)cmd->vendor, context->adapter.vendorName, cmd->vendorChars);
    return DDI_OK;
}

}  // namespace

// Takes the caller's file and line, so the assertion points at the failing call and not here. The
// text is at most 36 characters, well within the buffer.
void IDxReportFailure(HRESULT result, const char* file, int line) {
    char text[64];
    StrPrintf(text, sizeof(text), "!FAILED(result), result = 0x%x", (unsigned)result);
    ErrAssertFail(text, file, line);
}

// Sets size before any refusal, so DdiExecute can step over a refused record and go on with the
// run. The step is the record's own size except for a draw batch, which replaces it with
// totalBytes.
uint32_t DdiDispatch(DdiId device, DxDeviceContext* context, const DdiCmd* cmd, uint32_t* size) {
    *size = cmd->size;
    // A record too short for its kind's payload is refused unread.
    uint32_t fixed = DdiCmdFixedBytes(cmd->kind);
    if (fixed && cmd->size < fixed)
        return DDI_ERR_BAD_COMMAND;
    switch (cmd->kind) {
    case DDI_CMD_DESTROY_WINDOW: return IDxDestroyWindowCmd(context);
    case DDI_CMD_SET_CURSOR: return IDxSetCursorCmd(context, (const DdiCmdSetCursor*)cmd);
    case DDI_CMD_DESTROY_DEVICE:
        if (!context)
            return DDI_ERR_NO_DEVICE;
        return DestroyDevice(device, context);
    case DDI_CMD_DISABLE_CAPS: return DisableCaps(context, (const DdiCmdDisableCaps*)cmd);
    case DDI_CMD_GET_CAPS:
        if (cmd->size < sizeof(DdiCmdGetCaps))
            return DDI_ERR_BAD_COMMAND;
        return GetCaps(context, (const DdiCmdGetCaps*)cmd);
    case DDI_CMD_GET_WINDOW: return IDxGetWindowCmd(context, (const DdiCmdGetWindow*)cmd);
    case DDI_CMD_IME: return IDxImeCmd(context, (const DdiCmdIme*)cmd);
    case DDI_CMD_CREATE_DEVICE: return CreateDevice(device, (const DdiCmdCreateDevice*)cmd);
    case DDI_CMD_RESET_DEVICE: return IDxResetCmd(context);
    case DDI_CMD_PRESENT: return IDxPresent(context, ((const DdiCmdPresent*)cmd)->firstAfterReset);
    case DDI_CMD_APPLY_SETTINGS: return IDxApplySettingsCmd(context, ((const DdiCmdApplySettings*)cmd)->pending);
    case DDI_CMD_DRAW_BATCH: {
        auto* batch = (const DdiCmdDrawBatch*)cmd;
        // The whole batch, nested records included, is one step of the run.
        *size = batch->totalBytes;
        if (batch->totalBytes < sizeof(DdiCmdDrawBatch))
            return DDI_ERR_BAD_COMMAND;
        // With the device lost or a reset pending inside a scene, the batch is skipped as a
        // success, so the run does not report a failure for it.
        if (context && (context->devLost || context->resetRequested) && context->inScene)
            return DDI_OK;
        if (!context)
            return DDI_ERR_NO_DEVICE;
        return IDxDrawBatchCmd(context, batch);
    }
    // These records belong inside a draw batch, whose step covers them, so the walk meets one here
    // only when it stands alone. It is then stepped over without drawing.
    case DDI_CMD_BATCH_COLLAGE:
    case DDI_CMD_BATCH_DRAW_DYNAMIC:
    case DDI_CMD_BATCH_DRAW_STATIC:
        ASSERT_TEXT(false, "Encountered draw command outside of draw batch");
        return DDI_OK;
    case DDI_CMD_ENUM_ADAPTERS: {
        uint32_t result = IDxEnumAdapterCmd((const DdiCmdEnumAdapters*)cmd);
        // A query may come before any device: it leaves no binding behind.
        TrimDevices();
        return result;
    }
    case DDI_CMD_ENUM_MODES: return IDxEnumModeCmd((const DdiCmdEnumModes*)cmd);
    case DDI_CMD_RELEASE: return Release(context, (const DdiCmdRelease*)cmd);
    case DDI_CMD_CLEAR: return IDxClearCmd(context, (const DdiCmdClear*)cmd);
    case DDI_CMD_SET_CLIP_PLANES: return IDxSetClipPlanesCmd(context, (const DdiCmdSetClipPlanes*)cmd);
    case DDI_CMD_COPY_FRAME_TO_TEXTURE: return IDxCopyFrameCmd(context, (const DdiCmdCopyFrameToTexture*)cmd);
    case DDI_CMD_SET_HAZE: return IDxSetHazeCmd(context, (const DdiCmdSetHaze*)cmd);
    case DDI_CMD_SET_HAZE_HEIGHT: return IDxSetHazeHeightCmd(context, (const DdiCmdSetHazeHeight*)cmd);
    case DDI_CMD_SET_DEBUG_MODE: return IDxPerfDisplayCmd(context, (const DdiCmdSetDebugMode*)cmd);
    case DDI_CMD_READ_PIXELS: return IDxReadPixelsCmd(context, (const DdiCmdReadPixels*)cmd);
    case DDI_CMD_SET_RENDER_TARGET: return IDxSetRenderTargetCmd(context, (const DdiCmdSetRenderTarget*)cmd);
    case DDI_CMD_SET_VIEWPORT: return IDxSetViewportCmd(context, (const DdiCmdSetViewport*)cmd);
    case DDI_CMD_PRELOAD: return IDxTexturePreloadCmd(context, (const DdiCmdPreload*)cmd);
    case DDI_CMD_TEXTURE_UPDATE: return IDxTextureUpdateCmd(context, (const DdiCmdTextureUpdate*)cmd);
    case DDI_CMD_VALIDATE_MATERIAL:
        return IDxShaderValidate(context, ((const DdiCmdValidateMaterial*)cmd)->shader);
    case DDI_CMD_SET_LIGHT: return IDxSetLightCmd(context, (const DdiCmdSetLight*)cmd);
    case DDI_CMD_PERF_GRAPH_SAMPLE:
        return context ? IDxPerfHudSample(context, (const DdiCmdPerfGraphSample*)cmd) : DDI_ERR_NO_DEVICE;
    default:  // 19, 25 outside a batch, 31 and anything above 34
        return DDI_ERR_BAD_COMMAND;
    }
}

// Runs the records in order and keeps going after a failed one; only a size that can't be followed
// ends the run early.
uint32_t DdiExecute(DdiId device, uint32_t bytes, const void* records) {
    DWORD threadId = GetCurrentThreadId();
    if (!s_threadId)
        s_threadId = threadId;
    else
        ASSERT_TEXT(s_threadId == threadId, "s_threadId == threadId");
    // Ids come from the core's id tables; one beyond any sane count is refused.
    if (device >= 0x100000)
        return DDI_ERR_NO_DEVICE;
    // Device 5 with two slots grows the table to six and clears slots 2 to 5, since a null slot is
    // what marks a missing device.
    if (s_devices.Count() <= device) {
        unsigned old = s_devices.Count();
        s_devices.SetCount(device + 1);
        memset(s_devices.Ptr() + old, 0, (device + 1 - old) * sizeof(DxDeviceContext*));
    }
    // The earlier precision is kept and put back after the loop. The loop is left by break, never
    // by return, so the restore always follows.
    unsigned precision = OsFpuSetPrecision(0);
    // The first failure of the run is its answer; device lost and reset
    // requests are acted on later by the device itself.
    uint32_t answer = DDI_OK;
    const uint8_t* at = (const uint8_t*)records;
    while (bytes >= sizeof(DdiCmd)) {
        auto* cmd = (const DdiCmd*)at;
        // A size smaller than the header or larger than what remains gives no way to find the next
        // record, so the run stops with the answer it has so far.
        if (cmd->size < sizeof(DdiCmd) || cmd->size > bytes)
            break;
        // Looked up again for each record, because the one before may have created or destroyed
        // the device or shortened the table.
        DxDeviceContext* context = device < s_devices.Count() ? s_devices[device] : nullptr;
        uint32_t size = 0;
        uint32_t result = DdiDispatch(device, context, cmd, &size);
        if (result == DDI_ERR_DEVICE_LOST || result == DDI_ERR_RESET_REQUESTED)
            result = DDI_OK;
        // Results of OK, DDI_ERR_BAD_COMMAND and DDI_ERR_NO_DEVICE answer DDI_ERR_BAD_COMMAND.
        if (result != DDI_OK && answer == DDI_OK)
            answer = result;
        // Tested again because a draw batch may have replaced the size checked above.
        if (size < sizeof(DdiCmd) || size > bytes)
            break;
        at += size;
        bytes -= size;
    }
    OsFpuSetPrecision(precision);
    // Slots grown for a device that does not exist are not kept, and with no
    // device left the thread binding ends.
    TrimDevices();
    return answer;
}

// Null both for an id past the table and for an empty slot. The table keeps ownership, so the
// pointer is good only until the device is destroyed.
DxDeviceContext* IDxGetContext(DdiId device) { return device < s_devices.Count() ? s_devices[device] : nullptr; }

// Only registers the entry point; a context is first made when a create-device record arrives.
void DxInstall() { IGrDeviceSetExecutor(DdiExecute); }
