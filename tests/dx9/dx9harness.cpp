#include "dx9harness.h"

#include "base/os/win32/osinput.h"

#include <stdio.h>
#include <string.h>

namespace dx9harness {

DxFixtureCore s_core;
DxProxy*      s_proxy;

// Upcalls of the fixture core.
bool GetMetric(DdiId, uint32_t metric, uint32_t* value) {
    if (metric >= GR_METRICS || s_core.mode >= GR_MODES || !s_core.IsSet(s_core.mode, metric))
        return false;
    *value = s_core.metrics[s_core.mode][metric];
    return true;
}
bool GetMode(DdiId, uint32_t* mode) {
    if (s_core.mode >= GR_MODES)
        return false;
    *mode = s_core.mode;
    return true;
}
void* GetParentWindow(DdiId) { return nullptr; }
const char* GetTitle(DdiId) { return s_core.title; }
void SetModeMetric(DdiId, uint32_t mode, uint32_t metric, uint32_t value, uint32_t) {
    if (mode < GR_MODES && metric < GR_METRICS)
        s_core.Set(mode, metric, value);
}
void SetMode(DdiId, uint32_t mode, uint32_t) { s_core.mode = mode; }
void CountReset(DdiId) { ++s_core.resets; }
// Texture 7 is a cursor: opaque on the left half, transparent on the right,
// one colour throughout.
void TextureBlt(DdiId texture, uint8_t* dest, GrFormat format, uint32_t pitch, uint32_t level) {
    if (texture != 7 || level)
        return;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            uint8_t* at = dest + y * pitch;
            if (format == GR_FORMAT_A8)
                at[x] = x < 16 ? 255 : 0;
            else if (format == GR_FORMAT_ARGB8888)
                ((uint32_t*)at)[x] = 0xFF336699;
            else
                ((uint16_t*)at)[x] = 0x31B3;
        }
}
void CounterAdd(uint32_t counter, uint32_t amount) {
    if (counter == 17)
        s_core.vidmemTotal += amount;
}

const DdiUpcallTable s_upcalls = [] {
    DdiUpcallTable table = {};
    table.deviceGetMetric = GetMetric;
    table.deviceGetMode = GetMode;
    table.deviceGetParentWindow = GetParentWindow;
    table.deviceGetTitle = GetTitle;
    table.deviceSetModeMetric = SetModeMetric;
    table.deviceSetMode = SetMode;
    table.deviceCountReset = CountReset;
    table.perfCounterAdd = CounterAdd;
    table.textureBlt = (DdiUpcallProc)TextureBlt;
    return table;
}();

// The proxy: copies of the real interface tables with chosen entries replaced.
constexpr unsigned D3D_SLOTS = 17;       // IDirect3D9
constexpr unsigned DEVICE_SLOTS = 119;   // IDirect3DDevice9
constexpr unsigned SLOT_GET_IDENTIFIER = 5, SLOT_CREATE_DEVICE = 16;
constexpr unsigned SLOT_TEST_COOPERATIVE = 3, SLOT_RESET = 16, SLOT_PRESENT = 17;

void* s_d3dTable[D3D_SLOTS];
void* s_deviceTable[DEVICE_SLOTS];
void* const* s_realD3d;
void* const* s_realDevice;

const char* DepthName(D3DFORMAT format) {
    return format == D3DFMT_D24S8 ? "D24S8" : format == D3DFMT_D16 ? "D16" : "other";
}

void Log(const std::string& line) {
    if (s_proxy && s_proxy->logAll)
        s_proxy->log.push_back(line);
}

typedef HRESULT(WINAPI* CreateDeviceProc)(IDirect3D9*, UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                          IDirect3DDevice9**);
typedef HRESULT(WINAPI* GetIdentifierProc)(IDirect3D9*, UINT, DWORD, D3DADAPTER_IDENTIFIER9*);
typedef HRESULT(WINAPI* PresentProc)(IDirect3DDevice9*, const RECT*, const RECT*, HWND, const RGNDATA*);
typedef HRESULT(WINAPI* ResetProc)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);
typedef HRESULT(WINAPI* TestCooperativeProc)(IDirect3DDevice9*);

HRESULT WINAPI ProxyPresent(IDirect3DDevice9* self, const RECT* a, const RECT* b, HWND c, const RGNDATA* d) {
    Log("Present");
    if (s_proxy && s_proxy->lostPresents) {
        --s_proxy->lostPresents;
        return D3DERR_DEVICELOST;
    }
    return ((PresentProc)s_realDevice[SLOT_PRESENT])(self, a, b, c, d);
}

HRESULT WINAPI ProxyReset(IDirect3DDevice9* self, D3DPRESENT_PARAMETERS* params) {
    Log(std::string("Reset ") + DepthName(params->AutoDepthStencilFormat));
    if (s_proxy && s_proxy->failResets) {
        --s_proxy->failResets;
        return D3DERR_DEVICELOST;
    }
    return ((ResetProc)s_realDevice[SLOT_RESET])(self, params);
}

HRESULT WINAPI ProxyTestCooperative(IDirect3DDevice9* self) {
    Log("TestCooperativeLevel");
    return ((TestCooperativeProc)s_realDevice[SLOT_TEST_COOPERATIVE])(self);
}

HRESULT WINAPI ProxyCreateDevice(IDirect3D9* self, UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    char line[96];
    snprintf(line, sizeof(line), "CreateDevice 0x%lx %s %ux%u", (unsigned long)behaviour,
             DepthName(params->AutoDepthStencilFormat), params->BackBufferWidth, params->BackBufferHeight);
    Log(line);
    if (s_proxy && s_proxy->failCreate) {
        --s_proxy->failCreate;
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT result = ((CreateDeviceProc)s_realD3d[SLOT_CREATE_DEVICE])(self, adapter, type, window, behaviour, params,
                                                                        device);
    if (SUCCEEDED(result) && *device) {
        void*** object = (void***)*device;
        if (!s_realDevice) {
            s_realDevice = *object;
            memcpy(s_deviceTable, s_realDevice, sizeof(s_deviceTable));
            s_deviceTable[SLOT_TEST_COOPERATIVE] = (void*)ProxyTestCooperative;
            s_deviceTable[SLOT_RESET] = (void*)ProxyReset;
            s_deviceTable[SLOT_PRESENT] = (void*)ProxyPresent;
        }
        *object = s_deviceTable;
    }
    return result;
}

HRESULT WINAPI ProxyGetIdentifier(IDirect3D9* self, UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* ident) {
    HRESULT result = ((GetIdentifierProc)s_realD3d[SLOT_GET_IDENTIFIER])(self, adapter, flags, ident);
    if (SUCCEEDED(result) && s_proxy && s_proxy->patchIdentity) {
        ident->VendorId = s_proxy->identity.vendorId;
        ident->DeviceId = s_proxy->identity.deviceId;
        ident->DriverVersion.HighPart = (LONG)(s_proxy->identity.driverVersion >> 32);
        ident->DriverVersion.LowPart = (DWORD)s_proxy->identity.driverVersion;
    }
    return result;
}

IDirect3D9* WINAPI ProxyCreate(UINT sdk) {
    typedef IDirect3D9*(WINAPI * CreateProc)(UINT);
    HMODULE module = GetModuleHandleW(L"d3d9.dll");
    auto create = module ? (CreateProc)(void*)GetProcAddress(module, "Direct3DCreate9") : nullptr;
    IDirect3D9* d3d = create ? create(sdk) : nullptr;
    if (!d3d)
        return nullptr;
    void*** object = (void***)d3d;
    if (!s_realD3d) {
        s_realD3d = *object;
        memcpy(s_d3dTable, s_realD3d, sizeof(s_d3dTable));
        s_d3dTable[SLOT_GET_IDENTIFIER] = (void*)ProxyGetIdentifier;
        s_d3dTable[SLOT_CREATE_DEVICE] = (void*)ProxyCreateDevice;
    }
    *object = s_d3dTable;
    return d3d;
}

}  // namespace dx9harness

using namespace dx9harness;

DxFixtureCore* DxTestCore() { return &s_core; }
void DxTestCoreReset() {
    s_core = DxFixtureCore();
    for (uint32_t m = 0; m < GR_MODES; ++m)
        s_core.Set(m, GR_METRIC_SHADER_DETAIL, 3);
}
const DdiUpcallTable* DxTestUpcalls() { return &s_upcalls; }

std::string DxProxy::Joined(const char* prefix) const {
    std::string out;
    for (const std::string& line : log)
        if (!line.compare(0, strlen(prefix), prefix))
            out += (out.empty() ? "" : ";") + line;
    return out;
}

void DxProxyInstall(DxProxy* proxy) {
    s_proxy = proxy;
    DxSetCreateProc(proxy ? ProxyCreate : nullptr);
}

DxProxy* DxProxyGet() { return s_proxy; }

uint32_t DxTestCreate(DdiId device, uint32_t adapter) {
    DxRecords records;
    auto& cmd = records.Add<DdiCmdCreateDevice>(DDI_CMD_CREATE_DEVICE);
    cmd.param = adapter;
    cmd.upcalls = &s_upcalls;
    return records.Run(device);
}

uint32_t DxTestApply(DdiId device, uint32_t mask) {
    DxRecords records;
    records.Add<DdiCmdApplySettings>(DDI_CMD_APPLY_SETTINGS).pending = mask;
    return records.Run(device);
}

uint32_t DxTestClear(DdiId device, uint32_t color) {
    DxRecords records;
    auto& cmd = records.Add<DdiCmdClear>(DDI_CMD_CLEAR);
    cmd.flags = DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH;
    cmd.color = color;
    return records.Run(device);
}

uint32_t DxTestPresent(DdiId device, uint32_t skip) {
    DxRecords records;
    records.Add<DdiCmdPresent>(DDI_CMD_PRESENT).firstAfterReset = skip;
    return records.Run(device);
}

uint32_t DxTestDestroy(DdiId device) {
    DxRecords records;
    records.Add<DdiCmdDestroyDevice>(DDI_CMD_DESTROY_DEVICE);
    return records.Run(device);
}

HWND DxTestWindow(DdiId device) {
    HWND window = nullptr;
    DxRecords records;
    records.Add<DdiCmdGetWindow>(DDI_CMD_GET_WINDOW).window = &window;
    records.Run(device);
    return window;
}

void DxPrintFingerprint() {
    static bool s_printed;
    if (s_printed)
        return;
    s_printed = true;
    IDirect3D9* d3d = DxGetDirect3D();
    D3DADAPTER_IDENTIFIER9 ident = {};
    D3DDISPLAYMODE mode = {};
    if (d3d) {
        d3d->GetAdapterIdentifier(0, 0, &ident);
        d3d->GetAdapterDisplayMode(0, &mode);
    }
    OSVERSIONINFOW version;
    memset(&version, 0, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(&version);
    printf("[dx9 environment] adapters %u; \"%s\" vendor 0x%04lx device 0x%04lx driver %lu.%lu.%lu.%lu; "
           "desktop %ux%u format %d; screen %dx%d; Windows %lu.%lu\n",
           d3d ? d3d->GetAdapterCount() : 0, ident.Description, (unsigned long)ident.VendorId,
           (unsigned long)ident.DeviceId, (unsigned long)(ident.DriverVersion.HighPart >> 16) & 0xFFFF,
           (unsigned long)ident.DriverVersion.HighPart & 0xFFFF, (unsigned long)(ident.DriverVersion.LowPart >> 16),
           (unsigned long)ident.DriverVersion.LowPart & 0xFFFF, mode.Width, mode.Height, (int)mode.Format,
           GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), version.dwMajorVersion,
           version.dwMinorVersion);
    fflush(stdout);
}

void DxTest::SetUp() {
    DxTestCoreReset();
    core = DxTestCore();
    DxPrintFingerprint();
}

void DxTest::TearDown() {
    DxProxyInstall(nullptr);
    // Messages a test left behind (the quit message above all) stay with it.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message != WM_QUIT)
            DispatchMessageW(&msg);
    OsInput record;
    while (OsInputGetNext(&record))
        ;
}
