// The device context: creation of the Direct3D device with its fall-backs,
// reset and the lost-device cycle, the scene, the present with the frame-rate
// limit and the end-of-frame work, and destruction.
#include "base/rtl/err.h"
#include "base/rtl/exe/exetime.h"
#include "base/os/win32/osguard.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dx9local.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/grperf.h"

#include <string.h>

namespace {

// Takes a context from binding Direct3D to a working device, through its frames, and down again.
// IDxCreateContext prepares the adapter record and the window but no device;
// IDxCreateOrResetDevice makes the device, or resets the one already there, and signals failure
// through devLost. IDxBeginScene opens a scene on demand and first tries to recover a lost device;
// IDxPresent closes the scene, shows the frame, applies the frame limit and turns a pending
// resetRequested into a window message. The flag below is shared by the process, so the device
// report is written for the first device created and not again.
bool s_deviceInfoWritten;

// The 24-bit format counts as 32-bit too, so IDxPresent reckons it at 4 bytes a pixel. A format
// outside these three is handled as 16-bit.
bool Is32Bit(D3DFORMAT format) {
    return format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

// Dialog-box mode exists on the Windows 9x family and up to Windows 5.x.
bool OldWindows() {
    // GetVersion sets the top bit on the 9x family and keeps the major version in the low byte:
    // 0x0A280105 gives major 5 and passes, a major of 6 does not.
    DWORD version = GetVersion();
    return (version & 0x80000000u) || LOBYTE(LOWORD(version)) <= 5;
}

// Takes the pointer's address so that it can be cleared: releasing the same slot again, as present
// and reset may both do, is then harmless.
void ReleaseSurface(IDirect3DSurface9** surface) {
    if (*surface)
        (*surface)->Release();
    *surface = nullptr;
}

// Direct3D fails Reset while references to the back buffer or to default-pool surfaces are
// outstanding, so this runs before a reset as well as in the teardown.
void ReleaseHeld(DxDeviceContext* context) {
    ReleaseSurface(&context->heldBackBuffer);
    ReleaseSurface(&context->heldDepth);
    ReleaseSurface(&context->readBack);
}

// OsGuardedCall passes a single pointer, so the arguments and the two results of CreateDevice
// travel together in this struct on TryCreate's stack.
struct CreateCall {
    IDirect3D9*            d3d;
    DxDeviceContext*       context;
    DWORD                  behaviour;
    D3DPRESENT_PARAMETERS* params;
    HRESULT                result;
    IDirect3DDevice9*      device;
};

void CreateGuarded(void* param) {
    auto* call = (CreateCall*)param;
    call->result = call->d3d->CreateDevice(call->context->adapter.ordinal, (D3DDEVTYPE)call->context->adapter.deviceType,
                                           call->context->devWindow, call->behaviour, call->params, &call->device);
}

// A driver that throws inside CreateDevice counts as a failed try.
bool TryCreate(IDirect3D9* d3d, DxDeviceContext* context, DWORD behaviour, D3DPRESENT_PARAMETERS* params) {
    D3DPRESENT_PARAMETERS copy = *params;  // Direct3D may change what it is given
    // The result starts as a failure and the device as null, so a call cut short cannot read as a
    // success.
    CreateCall call = {d3d, context, behaviour, &copy, E_FAIL, nullptr};
    if (!OsGuardedCall(CreateGuarded, &call, nullptr, nullptr, nullptr))
        call.result = E_FAIL;
    if (FAILED(call.result) || !call.device)
        return false;
    // Stored on success alone: while it stays null, the next IDxCreateOrResetDevice creates again
    // instead of resetting.
    context->device = call.device;
    return true;
}

// Runs after a creation, not after a reset. The values belong to the adapter, so each display mode
// gets the same ones.
void WriteDeviceMetrics(DxDeviceContext* context) {
    const DxAdapter& adapter = context->adapter;
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        IDxSetModeMetric(context, mode, GR_METRIC_VIDMEM, DxSaturate32(adapter.videoMemory), false);
        IDxSetModeMetric(context, mode, GR_METRIC_SHADER_LEVEL_A, adapter.tierA, false);
        IDxSetModeMetric(context, mode, GR_METRIC_SHADER_LEVEL_B, adapter.tierB, false);
        IDxSetModeMetric(context, mode, GR_METRIC_DEVICE_ID, adapter.deviceId, false);
        IDxSetModeMetric(context, mode, GR_METRIC_VENDOR_ID, adapter.vendorId, false);
    }
    if (s_deviceInfoWritten)
        return;
    // Set before the identifier is read, so a failed read is not tried again with the next device.
    s_deviceInfoWritten = true;
    D3DADAPTER_IDENTIFIER9 ident;
    memset(&ident, 0, sizeof(ident));
    IDirect3D9* d3d = DxGetDirect3D();
    if (d3d)
        DX_CHECK(d3d->GetAdapterIdentifier(adapter.ordinal, 0, &ident));
    ident.Description[sizeof(ident.Description) - 1] = 0;
    // Each half packs two 16-bit numbers: high 0x0006000E and low 0x000A1234 print as
    // 6.14.0010.4660.
    uint32_t high = (uint32_t)ident.DriverVersion.HighPart, low = ident.DriverVersion.LowPart;
    char text[1024];
    // Adding 0x80000, half a megabyte, before the shift rounds to the nearest megabyte: 268000000
    // bytes print as 256, not 255.
    StrPrintf(text, sizeof(text),
              "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\nDescription = %s\r\n"
              "Compat      = 0x%08x\r\nVidMem      = %u MB\r\n",
              (unsigned)ident.VendorId, (unsigned)ident.DeviceId, high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF,
              ident.Description, adapter.compatFlags, DxSaturate32((adapter.videoMemory + 0x80000) >> 20));
    ErrReportSection("DirectX Device Info", text);
}

void QueueWindowMessage(DxDeviceContext* context, uint32_t message) {
    OsMsg record = {context->devWindow, message, 0, 0, nullptr};
    OsInputQueueRecord(&record);
}

}  // namespace

// False means no value, and the caller must then keep its own default: IDxCreateOrResetDevice
// reuses one variable for several queries, so it may still hold the previous answer.
bool IDxGetMetric(DxDeviceContext* context, uint32_t metric, uint32_t* value) {
    return g_dxUpcalls.deviceGetMetric && g_dxUpcalls.deviceGetMetric(context->id, metric, value);
}

void IDxSetModeMetric(DxDeviceContext* context, uint32_t mode, uint32_t metric, uint32_t value, bool mark) {
    if (g_dxUpcalls.deviceSetModeMetric)
        g_dxUpcalls.deviceSetModeMetric(context->id, mode, metric, value, mark);
}

// A failure gives the Direct3D binding back, even when the bind itself failed. On success
// context->device is still null.
uint32_t IDxCreateContext(DxDeviceContext* context, uint32_t adapter) {
    context->devMode = GR_MODE_HIDDEN;
    if (!DxBindDirect3D()) {
        DxUnbindDirect3D();
        return DDI_ERR_NO_DIRECT3D;
    }
    if (!IDxAdapterCopy(adapter, &context->adapter) || !IDxCreateWindow(context)) {
        DxUnbindDirect3D();
        return DDI_ERR_NO_DEVICE;
    }
    context->devMode = GR_MODE_WINDOWED;
    context->viewport[2] = context->viewport[3] = 1;
    // Frame numbers start at 1, and IDxPresent skips 0 when the counter wraps.
    context->frameNumber = 1;
    context->frustum = context->cursorTexture = context->devRenderTarget = DDI_INVALID_ID;
    context->shaderDetail = 3;
    context->textures = new DxTextureSet;
    // A bone takes three constant registers and 53 are kept for other uses: 256 registers give 203
    // / 3 = 67 bones. The comparison keeps the unsigned subtraction from wrapping on small
    // devices.
    if (context->adapter.caps & DX_CAP_VS)
        context->maxBones = context->adapter.vsConstants > 53 ? (context->adapter.vsConstants - 53) / 3 : 0;
    return DDI_OK;
}

// Resets the device if there is one, else creates it. On failure it answers false with devLost
// set; a device whose reset failed is kept, so a later call tries the reset again.
bool IDxCreateOrResetDevice(DxDeviceContext* context) {
    // No default-pool buffer may survive a reset.
    IDxBufferReleaseAll(context);
    IDxDestroyCursor(context);
    IDxReleaseDeclarations(context);
    IDxTextureReleaseDefault(context);
    ReleaseSurface(&context->rtDepth);
    context->rtDepthCx = context->rtDepthCy = 0;
    IDirect3D9* d3d = DxGetDirect3D();
    if (NEVER(!d3d)) {
        context->devLost = 1;
        return false;
    }
    const DxAdapter& adapter = context->adapter;
    bool fullScreen = context->devMode == GR_MODE_FULLSCREEN;
    uint32_t value = 0;

    // A windowed back buffer takes the desktop's format; full screen replaces it below.
    D3DFORMAT format = context->desktopMode.Format;
    uint32_t refresh = 0;
    if (fullScreen) {
        // The desktop's depth is the default and the metric overrides it. Anything above 16
        // becomes 32, so a request for 24 gives 32, and the depth settled on is written back to
        // the core.
        uint32_t bits = Is32Bit(context->desktopMode.Format) ? 32 : 16;
        if (IDxGetMetric(context, GR_METRIC_COLOR_BITS, &value))
            bits = value;
        bool wide = bits > 16;
        IDxSetModeMetric(context, context->devMode, GR_METRIC_COLOR_BITS, wide ? 32 : 16, false);
        if (IDxGetMetric(context, GR_METRIC_REFRESH_RATE, &value))
            refresh = value;
        format = wide ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    }
    UINT interval = D3DPRESENT_INTERVAL_DEFAULT;
    if (IDxGetMetric(context, GR_METRIC_VSYNC, &value))
        interval = value ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

    D3DMULTISAMPLE_TYPE multisample = D3DMULTISAMPLE_NONE;
    DWORD quality = 0;
    if (!(adapter.compatFlags & COMPAT_NO_MULTISAMPLE)) {
        static const D3DMULTISAMPLE_TYPE s_samples[DX_AA_LEVELS] = {
            D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_3_SAMPLES, D3DMULTISAMPLE_4_SAMPLES,
            D3DMULTISAMPLE_8_SAMPLES};
        uint32_t level = 0;
        // A level past the table takes its last entry. Levels are not sample counts: level 3 means
        // 4 samples.
        if (IDxGetMetric(context, GR_METRIC_MULTISAMPLE, &value))
            level = value < DX_AA_LEVELS ? value : DX_AA_LEVELS - 1;
        // With a non-maskable type the strength is chosen by the quality value; the plain types
        // leave quality at 0.
        if (level && adapter.nonMaskable) {
            multisample = D3DMULTISAMPLE_NONMASKABLE;
            quality = adapter.aaQuality[level];
        } else {
            multisample = s_samples[level];
        }
    }
    uint32_t dialogMode = 0;
    if (OldWindows() && IDxGetMetric(context, GR_METRIC_DIALOG_MODE, &value))
        dialogMode = value;

    D3DPRESENT_PARAMETERS params;
    memset(&params, 0, sizeof(params));
    LONG width = context->windowRect.right - context->windowRect.left;
    LONG height = context->windowRect.bottom - context->windowRect.top;
    // An empty window gets a 1 by 1 buffer: a size of 0 would make Direct3D use the window's own
    // size when windowed, and is not valid in full screen.
    params.BackBufferWidth = width > 0 ? (UINT)width : 1;
    params.BackBufferHeight = height > 0 ? (UINT)height : 1;
    params.BackBufferFormat = format;
    // Direct3D takes a count of 0 as one back buffer.
    params.BackBufferCount = 0;
    params.MultiSampleType = multisample;
    params.MultiSampleQuality = quality;
    // Multisampling is allowed with the discard swap effect alone.
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = context->devWindow;
    params.Windowed = !fullScreen;
    params.EnableAutoDepthStencil = TRUE;
    params.Flags = dialogMode ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    // Direct3D requires a refresh rate of 0 for a windowed device.
    params.FullScreen_RefreshRateInHz = fullScreen ? refresh : 0;
    params.PresentationInterval = interval;

    bool stencilWanted = fullScreen || !(adapter.compatFlags & COMPAT_NO_WINDOWED_STENCIL);
    static const D3DFORMAT s_withStencil[] = {D3DFMT_D24S8, D3DFMT_D16};
    static const D3DFORMAT s_plain[] = {D3DFMT_D16};
    const D3DFORMAT* depths = stencilWanted ? s_withStencil : s_plain;
    uint32_t depthCount = stencilWanted ? 2 : 1;

    bool created = false;
    bool isReset = context->device != nullptr;
    D3DFORMAT depth = D3DFMT_UNKNOWN;
    if (isReset) {
        ReleaseHeld(context);
        for (uint32_t i = 0; i < depthCount && !created; ++i) {
            params.AutoDepthStencilFormat = depth = depths[i];
            // The answer is not used; the outcome of Reset decides.
            context->device->TestCooperativeLevel();
            // Reset may write into its parameters, so the next depth format starts from an
            // unchanged copy.
            D3DPRESENT_PARAMETERS copy = params;
            created = SUCCEEDED(context->device->Reset(&copy));
        }
    } else {
        bool software = (adapter.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING) ||
                        !(adapter.caps & DX_CAP_VS);
        DWORD behaviour = software ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : D3DCREATE_HARDWARE_VERTEXPROCESSING;
        // For each depth format a HAL device is tried pure, then plain, then with software vertex
        // processing. Software vertices with D24S8 therefore win over hardware vertices with D16.
        for (uint32_t i = 0; i < depthCount && !created; ++i) {
            params.AutoDepthStencilFormat = depth = depths[i];
            context->softwareVertexProcessing = software;
            if (adapter.deviceType == D3DDEVTYPE_HAL)
                created = TryCreate(d3d, context, behaviour | D3DCREATE_PUREDEVICE, &params) ||
                          TryCreate(d3d, context, behaviour, &params);
            if (!created && TryCreate(d3d, context, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params)) {
                created = true;
                context->softwareVertexProcessing = 1;
            }
        }
        if (created)
            WriteDeviceMetrics(context);
    }
    if (!created) {
        context->devLost = 1;
        return false;
    }

    // depth still holds the format of the try that succeeded.
    context->stencil = depth == D3DFMT_D24S8;
    context->devLost = 0;
    context->depthFormat = depth;
    context->multisampleType = multisample;
    context->multisampleQuality = quality;
    context->videoMemory = adapter.videoMemory;
    IDirect3DDevice9* device = context->device;
    if (fullScreen)
        DX_CHECK(device->SetDialogBoxMode(dialogMode != 0));
    DX_CHECK(device->GetDisplayMode(0, &context->displayMode));

    // A reset puts render states back to Direct3D's defaults, so states that are set just once
    // must be written here again.
    DX_CHECK(device->SetRenderState(D3DRS_NORMALIZENORMALS, (adapter.caps & DX_CAP_HW_TNL) ? TRUE : FALSE));
    // Dithering helps a 16-bit target only.
    DX_CHECK(device->SetRenderState(D3DRS_DITHERENABLE, Is32Bit(format) ? FALSE : TRUE));
    DX_CHECK(device->SetRenderState(D3DRS_LOCALVIEWER, FALSE));
    D3DMATERIAL9 material;
    memset(&material, 0, sizeof(material));
    material.Diffuse = material.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
    DX_CHECK(device->SetMaterial(&material));

    // A reset puts the back buffer back as the target, its viewport whole.
    context->devRenderTarget = DDI_INVALID_ID;
    context->viewportCx = context->backBufferCx;
    context->viewportCy = context->backBufferCy;
    context->depthDisabled = 0;
    // Measured before IDxTextureRestore runs, so what that call takes is not yet missing from the
    // budget.
    if (context->textures)
        context->textures->budget = device->GetAvailableTextureMem();
    IDxTextureRestore(context);
    IDxSetGammaRamp(context);
    // The stencil bit depends on the depth format found above, so the capabilities are written
    // after each reset too.
    IDxSetModeMetric(context, context->devMode, GR_METRIC_CAPS,
                     adapter.caps | (context->stencil ? (uint32_t)DX_CAP_STENCIL : 0u), false);
    // The cached shader and draw states described the device before this point; kept, they would
    // suppress writes the fresh device needs.
    IDxShaderResetStates(context);
    IDxDrawResetState(context);
    if (isReset) {
        QueueWindowMessage(context, 0x8001);
        if (g_dxUpcalls.deviceCountReset)
            g_dxUpcalls.deviceCountReset(context->id);
    }
    return true;
}

// Cheap to call before each batch: an open scene answers OK at once, without looking at devLost.
uint32_t IDxBeginScene(DxDeviceContext* context) {
    if (context->inScene)
        return DDI_OK;
    if (context->devLost && !IDxUpdateSettings(context, 0x80))
        return DDI_ERR_DEVICE_LOST;
    // Checked again, since the update can succeed and still leave no usable device.
    if (!context->device || context->devLost)
        return DDI_ERR_DEVICE_LOST;
    if (FAILED(context->device->BeginScene()))
        return DDI_ERR_DEVICE_LOST;
    context->inScene = 1;
    return DDI_OK;
}

void IDxEndScene(DxDeviceContext* context) {
    if (!context->inScene)
        return;
    context->inScene = 0;
    if (context->device)
        context->device->EndScene();
}

// Only raises a flag: draw batches stop on it, and IDxPresent clears it and queues one message,
// however many requests the frame made.
void IDxRequestReset(DxDeviceContext* context) { context->resetRequested = 1; }
DdiId IDxDeviceGetRenderTarget(DxDeviceContext* context) { return context->devRenderTarget; }
D3DFORMAT IDxDeviceGetFormat(DxDeviceContext* context) { return context->displayMode.Format; }
DdiId IDxDeviceGetFrustum(DxDeviceContext* context) { return context->frustum; }

uint32_t IDxFrameWait(uint32_t intervalMs, uint64_t lastPresent, uint64_t now) {
    if (!intervalMs || now < lastPresent)
        return 0;
    // File times count 100 ns, so 10000 make a millisecond. With a 16 ms interval and 94000 units
    // gone, 9 ms have elapsed and the wait is 7. A clock set back gives no wait.
    uint64_t elapsed = (now - lastPresent) / 10000;
    return elapsed < intervalMs ? (uint32_t)(intervalMs - elapsed) : 0;
}

// With skip set, the present call and the frame limit are left out, but the end-of-frame work
// still runs.
uint32_t IDxPresent(DxDeviceContext* context, uint32_t skip) {
    // A device whose creation failed is a state of the machine, not a caller's
    // fault: the present answers "no device" and the next update tries again.
    if (!context || !context->device)
        return DDI_ERR_NO_DEVICE;
    if (!context->devWindow)
        return DDI_OK;
    IDxEndScene(context);
    // The performance display goes over the finished frame.
    if (!context->devLost)
        IDxPerfHudDrawFrame(context);
    IDxBufferEndFrame(context);

    // An estimate of the memory the frame's surfaces take, counted before the held ones are
    // released below. A 1024 by 768 display at 4 bytes a pixel adds 3145728.
    uint64_t frameBytes = (uint64_t)context->displayMode.Width * context->displayMode.Height *
                              (Is32Bit(context->displayMode.Format) ? 4 : 2) +
                          IDxSurfaceBytes(context->heldBackBuffer) + IDxSurfaceBytes(context->heldDepth) +
                          IDxSurfaceBytes(context->rtDepth);
    if (g_dxUpcalls.perfCounterAdd)
        g_dxUpcalls.perfCounterAdd(GR_COUNTER_VIDMEM_TOTAL, DxSaturate32(frameBytes));
    ReleaseSurface(&context->heldBackBuffer);
    ReleaseSurface(&context->heldDepth);

    if (!skip) {
        HRESULT result = context->device->Present(nullptr, nullptr, nullptr, nullptr);
        // Loss is not reported: the flag makes the next IDxBeginScene try to recover. Other
        // failures are reported, and the present still answers OK.
        if (result == D3DERR_DEVICELOST)
            context->devLost = 1;
        else if (FAILED(result))
            IDxReportFailure(result, __FILE__, __LINE__);
        if (context->frameInterval) {
            uint32_t wait = IDxFrameWait(context->frameInterval, context->lastPresent, ExeTimeGetFileTime());
            if (wait)
                Sleep(wait);
            // The interval runs from the end of the wait: measured from before
            // it, every other frame would follow its predecessor at once.
            context->lastPresent = ExeTimeGetFileTime();
        }
    }
    IDxTextureManageBudget(context, frameBytes);
    if (++context->frameNumber == 0)
        context->frameNumber = 1;
    OsInputQueueTrim(context->devWindow);
    if (context->resetRequested) {
        context->resetRequested = 0;
        QueueWindowMessage(context, 0x8000);
    }
    return DDI_OK;
}

// Answers OK even when the reset fails or is skipped for a lost device or by COMPAT_NO_RESET; the
// outcome shows in devLost.
uint32_t IDxResetCmd(DxDeviceContext* context) {
    if (!context || !context->device)
        return DDI_ERR_NO_DEVICE;
    IDxEndScene(context);
    if (!context->devLost && !(context->adapter.compatFlags & COMPAT_NO_RESET))
        IDxCreateOrResetDevice(context);
    return DDI_OK;
}

// What was made from the device is released before the device, then the window goes, and Direct3D
// is unbound after both. s_updating stays raised for the whole teardown.
uint32_t IDxDestroyDevice(DxDeviceContext* context) {
    ASSERT_TEXT(!s_updating, "!s_updating");
    s_updating = 1;
    IDxBufferReleaseAll(context);
    IDxPerfHudDestroy(context->perfHud);
    context->perfHud = nullptr;
    IDxDrawFreeState(context);
    IDxDestroyCursor(context);
    IDxReleaseDeclarations(context);
    IDxTextureDestroyAll(context);
    IDxFrameRelease(context);
    ReleaseSurface(&context->rtDepth);
    ReleaseHeld(context);
    IDxShaderFreeState(context);
    if (context->device)
        context->device->Release();
    context->device = nullptr;
    if (context->devWindow)
        IDxDestroyWindowCmd(context);
    ASSERT_TEXT(context->devMode == GR_MODE_HIDDEN, "context->devMode == GR_MODE_HIDDEN");
    DxUnbindDirect3D();
    IDxRestoreStickyKeys();
    s_updating = 0;
    return DDI_OK;
}
