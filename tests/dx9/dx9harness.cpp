/*
 * Lets tests drive the Direct3D 9 back end with a core and a Direct3D library under their control.
 * The DxTest helpers build command records and run them; the upcalls made meanwhile land in the
 * functions of s_upcalls, which read and write the one global s_core. With a proxy installed,
 * ProxyCreate and then ProxyCreateDevice put patched interface tables into the real objects, so
 * chosen calls consult s_proxy before they go on to the saved real tables. All of this state is
 * global and unlocked. SetUp resets the core before a test, and TearDown takes the proxy out after
 * it.
 */
#include "dx9harness.h"

#include "base/os/win32/osinput.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgbltrect.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace dx9harness {

DxFixtureCore s_core;
DxProxy*      s_proxy;

// Upcalls of the fixture core.
bool GetMetric(DdiId, uint32_t metric, uint32_t* value) {
    // The range checks must come first, as IsSet indexes by mode and shifts by metric unchecked. A
    // metric nobody has set answers false and leaves *value alone, which keeps it apart from a
    // metric set to 0.
    if (metric >= GR_METRICS || s_core.mode >= GR_MODES || !s_core.IsSet(s_core.mode, metric))
        return false;
    *value = s_core.metrics[s_core.mode][metric];
    return true;
}
bool GetMode(DdiId, uint32_t* mode) {
    // SetMode stores whatever it is given, so a value of GR_MODES or more stands for no mode: this
    // answers false, and so does GetMetric.
    if (s_core.mode >= GR_MODES)
        return false;
    *mode = s_core.mode;
    return true;
}
void* GetParentWindow(DdiId) { return nullptr; }
const char* GetTitle(DdiId) { return s_core.title; }
void SetModeMetric(DdiId, uint32_t mode, uint32_t metric, uint32_t value, uint32_t) {
    // Set does not check its indices, so values out of range are dropped here before they could
    // write past the arrays.
    if (mode < GR_MODES && metric < GR_METRICS)
        s_core.Set(mode, metric, value);
}
void SetMode(DdiId, uint32_t mode, uint32_t) { s_core.mode = mode; }
void CountReset(DdiId) { ++s_core.resets; }
// The texels of one level of a fixture texture: point samples of level 0.
std::vector<uint32_t> LevelPixels(const DxFixtureTexture& t, uint32_t level, Coord2u* dims) {
    // A side never shrinks below one texel: an 8x2 texture at level 2 is 2x1, since 2 >> 2 gives
    // 0.
    dims->x = t.width >> level ? t.width >> level : 1;
    dims->y = t.height >> level ? t.height >> level : 1;
    std::vector<uint32_t> out((size_t)dims->x * dims->y, 0xFF808080);
    // Texel (x, y) of a level is pixel (x << level, y << level) of level 0. In a 4x4 texture,
    // texel (1, 1) of level 1 reads index 2 * 4 + 2 = 10. A side clamped to 1 only has coordinate
    // 0, so the index stays inside. Without pixels the grey fill remains.
    if (!t.pixels.empty())
        for (uint32_t y = 0; y < dims->y; ++y)
            for (uint32_t x = 0; x < dims->x; ++x)
                out[(size_t)y * dims->x + x] = t.pixels[(size_t)(y << level) * t.width + (x << level)];
    return out;
}

const DxFixtureTexture* FindTexture(DdiId id) {
    // Looks up with find, as operator[] would add an empty entry for each unknown id. The pointer
    // goes into the map and is good only until the entry is removed or the core is reset.
    auto at = s_core.textures.find(id);
    return at == s_core.textures.end() ? nullptr : &at->second;
}

void Note(const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    // A longer text is cut to 127 characters and still ends in a zero.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_core.textureCalls.push_back(line);
}

// Texture 7 without an entry is a cursor: opaque on the left half,
// transparent on the right, one colour throughout.
void TextureBlt(DdiId texture, uint8_t* dest, GrFormat format, uint32_t pitch, uint32_t level) {
    // An entry in the fixture wins, so a test may define its own texture 7 and the built-in cursor
    // no longer applies.
    if (const DxFixtureTexture* t = FindTexture(texture)) {
        Note("blt %u L%u F%u", texture, level, (unsigned)format);
        Coord2u dims;
        std::vector<uint32_t> pixels = LevelPixels(*t, level, &dims);
        // The blit reads straight from this vector, so it has to live until the call below
        // returns.
        const uint8_t* source = (const uint8_t*)pixels.data();
        ImgBltLevels(&dest, nullptr, format, &pitch, &source, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0,
                     nullptr);
        return;
    }
    // Other unknown textures, and lower levels of the cursor, leave the destination as it was and
    // note nothing.
    if (texture != 7 || level)
        return;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // The pitch counts bytes, hence the step on a byte pointer before the cast to the
            // texel size.
            uint8_t* at = dest + y * pitch;
            // Only the A8 form carries the left and right halves: x = 15 gives 255, x = 16 gives
            // 0. The ARGB form has alpha 0xFF everywhere, and every other format is written as
            // 16-bit texels.
            if (format == GR_FORMAT_A8)
                at[x] = x < 16 ? 255 : 0;
            else if (format == GR_FORMAT_ARGB8888)
                ((uint32_t*)at)[x] = 0xFF336699;
            else
                ((uint16_t*)at)[x] = 0x31B3;
        }
}
void TextureCubeBlt(DdiId texture, uint32_t face, uint8_t* dest, GrFormat format, uint32_t pitch, uint32_t level) {
    // The face shows up only in this note; all faces receive the same pixels. A texture with an
    // entry thus leaves two notes, the cube line and then the blt line of TextureBlt.
    Note("cube %u face%u L%u", texture, face, level);
    TextureBlt(texture, dest, format, pitch, level);
}
void TextureBltRect(DdiId texture, uint8_t* const* levels, GrFormat format, Coord2u pos, Coord2u dims,
                    const uint32_t* pitches, const ImgBltRect* rect, uint32_t count) {
    // The note holds the first rectangle and the count, so rect must point to at least one even
    // for an unknown texture.
    Note("rect %u %u,%u-%u,%u n%u", texture, rect->x0, rect->y0, rect->x1, rect->y1, count);
    // Unlike TextureBlt, a texture without pixels gets no grey here: the destination keeps what it
    // had.
    const DxFixtureTexture* t = FindTexture(texture);
    if (!t || t->pixels.empty())
        return;
    const uint8_t* source = (const uint8_t*)t->pixels.data();
    // Level 0 is stored as packed 32-bit texels, so a row takes four bytes per texel.
    uint32_t sourcePitch = t->width * 4;
    ImgBlt(levels, nullptr, format, pos, dims, pitches, &source, nullptr, GR_FORMAT_ARGB8888, *rect,
           Coord2u{t->width, t->height}, &sourcePitch, 1, 0, nullptr);
}
void TextureGetInfo(DdiId texture, Coord2u* dims, uint32_t* levels, uint32_t* flags) {
    // Without an entry, texture 7 reports the 32x32 of the cursor and any other id 0x0, both with
    // one level and no flags.
    const DxFixtureTexture* t = FindTexture(texture);
    *dims = t ? Coord2u{t->width, t->height} : Coord2u{texture == 7 ? 32u : 0u, texture == 7 ? 32u : 0u};
    *levels = t ? t->levels : 1;
    *flags = t ? t->flags : 0;
}
bool TextureGetFormat(DdiId texture, uint32_t n, GrFormat* format, uint32_t* bits) {
    // A caller can count n up from 0 until false comes back to walk the offered formats in order.
    // On false neither output is written.
    const DxFixtureTexture* t = FindTexture(texture);
    if (!t || n >= t->formats.size())
        return false;
    *format = t->formats[n];
    *bits = ImgFmtGetBitCount(*format);
    return true;
}
uint32_t TextureGetType(DdiId texture) {
    const DxFixtureTexture* t = FindTexture(texture);
    return t ? t->type : DDI_TEXTURE_2D;
}
void TextureTransferred(DdiId texture) { Note("transferred %u", texture); }
void IdSetLoaded(DdiId, uint32_t type, DdiId id) {
    if (type == DDI_ID_TEXTURE)
        Note("loaded %u", id);
}
void CounterAdd(uint32_t counter, uint32_t amount) {
    // Amounts for counter 17 add up in the 64-bit vidmemTotal; the other counters are dropped.
    if (counter == 17)
        s_core.vidmemTotal += amount;
}

const DdiUpcallTable s_upcalls = [] {
    // Starts zeroed, so an upcall that is not assigned below stays a null pointer.
    DdiUpcallTable table = {};
    table.deviceGetMetric = GetMetric;
    table.deviceGetMode = GetMode;
    table.deviceGetParentWindow = GetParentWindow;
    table.deviceGetTitle = GetTitle;
    table.deviceSetModeMetric = SetModeMetric;
    table.deviceSetMode = SetMode;
    table.deviceCountReset = CountReset;
    table.perfCounterAdd = CounterAdd;
    // The texture entries share one generic procedure type. The casts silence the compiler, so a
    // changed signature here must be matched by hand wherever the entry is called.
    table.textureBlt = (DdiUpcallProc)TextureBlt;
    table.textureCubeBlt = (DdiUpcallProc)TextureCubeBlt;
    table.textureBltRect = (DdiUpcallProc)TextureBltRect;
    table.textureGetInfo = (DdiUpcallProc)TextureGetInfo;
    table.textureGetFormat = (DdiUpcallProc)TextureGetFormat;
    table.textureGetType = (DdiUpcallProc)TextureGetType;
    table.textureTransferred = (DdiUpcallProc)TextureTransferred;
    table.idSetLoaded = IdSetLoaded;
    return table;
}();

// The proxy: copies of the real interface tables with chosen entries replaced.
constexpr unsigned D3D_SLOTS = 17;       // IDirect3D9
// The counts size both the copies and the memcpy, so they must cover the whole interface: a call
// to a slot beyond them would read whatever follows the array.
constexpr unsigned DEVICE_SLOTS = 119;   // IDirect3DDevice9
// Slots count from the start of the table, where IUnknown's three methods take 0 to 2.
// CreateDevice at 16 is therefore the last of the 17 slots of IDirect3D9.
constexpr unsigned SLOT_GET_IDENTIFIER = 5, SLOT_CHECK_FORMAT = 10, SLOT_CREATE_DEVICE = 16;
constexpr unsigned SLOT_TEST_COOPERATIVE = 3, SLOT_RESET = 16, SLOT_PRESENT = 17, SLOT_RT_DATA = 32;
constexpr unsigned SLOT_STRETCH_RECT = 34, SLOT_SET_TEXTURE = 65;

// Patched objects keep pointing at these two arrays for as long as they live, so the arrays must
// be static and not belong to a DxProxy.
void* s_d3dTable[D3D_SLOTS];
void* s_deviceTable[DEVICE_SLOTS];
// The proxy functions forward through these saved tables. Calling the method on the object instead
// would land in the patched table and recurse without end.
void* const* s_realD3d;
void* const* s_realDevice;

// The names end up in log lines that tests compare, so a change here changes the expected texts.
const char* DepthName(D3DFORMAT format) {
    return format == D3DFMT_D24S8 ? "D24S8" : format == D3DFMT_D16 ? "D16" : "other";
}

void Log(const std::string& line) {
    if (s_proxy && s_proxy->logAll)
        s_proxy->log.push_back(line);
}

// Interface methods written as plain functions with the object as first argument. Types and WINAPI
// must match exactly, because in a 32-bit process the callee clears the stack.
typedef HRESULT(WINAPI* CreateDeviceProc)(IDirect3D9*, UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                          IDirect3DDevice9**);
typedef HRESULT(WINAPI* GetIdentifierProc)(IDirect3D9*, UINT, DWORD, D3DADAPTER_IDENTIFIER9*);
typedef HRESULT(WINAPI* PresentProc)(IDirect3DDevice9*, const RECT*, const RECT*, HWND, const RGNDATA*);
typedef HRESULT(WINAPI* ResetProc)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);
typedef HRESULT(WINAPI* TestCooperativeProc)(IDirect3DDevice9*);

typedef HRESULT(WINAPI* CheckFormatProc)(IDirect3D9*, UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT);
typedef HRESULT(WINAPI* SetTextureProc)(IDirect3DDevice9*, DWORD, IDirect3DBaseTexture9*);
typedef HRESULT(WINAPI* RtDataProc)(IDirect3DDevice9*, IDirect3DSurface9*, IDirect3DSurface9*);
typedef HRESULT(WINAPI* StretchProc)(IDirect3DDevice9*, IDirect3DSurface9*, const RECT*, IDirect3DSurface9*,
                                     const RECT*, D3DTEXTUREFILTERTYPE);

HRESULT WINAPI ProxyCheckFormat(IDirect3D9* self, UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                D3DRESOURCETYPE resource, D3DFORMAT format) {
    // Only the checked format decides, whatever the usage, resource type or adapter format. One
    // entry in the list refuses the format for textures, targets and depth buffers alike.
    if (s_proxy)
        for (D3DFORMAT refused : s_proxy->refuseFormats)
            if (refused == format)
                return D3DERR_NOTAVAILABLE;
    return ((CheckFormatProc)s_realD3d[SLOT_CHECK_FORMAT])(self, adapter, type, adapterFormat, usage, resource, format);
}

HRESULT WINAPI ProxySetTexture(IDirect3DDevice9* self, DWORD stage, IDirect3DBaseTexture9* texture) {
    // Binds go to their own list under their own switch, so they neither fill the main log nor
    // depend on logAll.
    if (s_proxy && s_proxy->logBinds)
        s_proxy->binds.push_back("SetTexture " + std::to_string(stage) + (texture ? " tex" : " null"));
    return ((SetTextureProc)s_realDevice[SLOT_SET_TEXTURE])(self, stage, texture);
}

HRESULT WINAPI ProxyRtData(IDirect3DDevice9* self, IDirect3DSurface9* source, IDirect3DSurface9* dest) {
    // The counter goes down by one per failed call: set to 2, it fails two calls and lets the
    // third through. The other fail counters work alike.
    if (s_proxy && s_proxy->failRenderTargetData) {
        --s_proxy->failRenderTargetData;
        return s_proxy->renderTargetDataError;
    }
    return ((RtDataProc)s_realDevice[SLOT_RT_DATA])(self, source, dest);
}

HRESULT WINAPI ProxyStretchRect(IDirect3DDevice9* self, IDirect3DSurface9* source, const RECT* sourceRect,
                                IDirect3DSurface9* dest, const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    if (s_proxy && s_proxy->failStretchRect) {
        --s_proxy->failStretchRect;
        return D3DERR_INVALIDCALL;
    }
    return ((StretchProc)s_realDevice[SLOT_STRETCH_RECT])(self, source, sourceRect, dest, destRect, filter);
}

HRESULT WINAPI ProxyPresent(IDirect3DDevice9* self, const RECT* a, const RECT* b, HWND c, const RGNDATA* d) {
    // Logged before the failure is decided, so presents that are made to fail are in the log as
    // well.
    Log("Present");
    if (s_proxy && s_proxy->lostPresents) {
        --s_proxy->lostPresents;
        return D3DERR_DEVICELOST;
    }
    return ((PresentProc)s_realDevice[SLOT_PRESENT])(self, a, b, c, d);
}

HRESULT WINAPI ProxyReset(IDirect3DDevice9* self, D3DPRESENT_PARAMETERS* params) {
    Log(std::string("Reset ") + DepthName(params->AutoDepthStencilFormat));
    // A refused reset never reaches the real device, which keeps its back buffer and state while
    // the caller sees a loss.
    if (s_proxy && s_proxy->failResets) {
        --s_proxy->failResets;
        return D3DERR_DEVICELOST;
    }
    return ((ResetProc)s_realDevice[SLOT_RESET])(self, params);
}

HRESULT WINAPI ProxyTestCooperative(IDirect3DDevice9* self) {
    // The answer is the real device's own, so a loss faked by ProxyPresent or ProxyReset does not
    // show up here.
    Log("TestCooperativeLevel");
    return ((TestCooperativeProc)s_realDevice[SLOT_TEST_COOPERATIVE])(self);
}

HRESULT WINAPI ProxyCreateDevice(IDirect3D9* self, UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    // Every attempt is logged as requested, failed ones too, for example "CreateDevice 0x50 D24S8
    // 640x480". The order of the lines thus shows which fallbacks were tried.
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
        // The first word of a COM object points to its table of methods, so the object is read as
        // a pointer to a table pointer.
        void*** object = (void***)*device;
        // A new device arrives with the library's own table, and the copy is made again only when
        // that table is a different one. Were the patched table ever taken for the real one, the
        // proxies would forward to themselves.
        if (s_realDevice != *object) {
            s_realDevice = *object;
            memcpy(s_deviceTable, s_realDevice, sizeof(s_deviceTable));
            s_deviceTable[SLOT_TEST_COOPERATIVE] = (void*)ProxyTestCooperative;
            s_deviceTable[SLOT_RESET] = (void*)ProxyReset;
            s_deviceTable[SLOT_PRESENT] = (void*)ProxyPresent;
            s_deviceTable[SLOT_SET_TEXTURE] = (void*)ProxySetTexture;
            s_deviceTable[SLOT_RT_DATA] = (void*)ProxyRtData;
            s_deviceTable[SLOT_STRETCH_RECT] = (void*)ProxyStretchRect;
        }
        *object = s_deviceTable;
    }
    return result;
}

HRESULT WINAPI ProxyGetIdentifier(IDirect3D9* self, UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* ident) {
    HRESULT result = ((GetIdentifierProc)s_realD3d[SLOT_GET_IDENTIFIER])(self, adapter, flags, ident);
    // The real call fills the whole structure first; then only the vendor, device and driver
    // version are replaced, so the description stays that of the real adapter.
    if (SUCCEEDED(result) && s_proxy && s_proxy->patchIdentity) {
        ident->VendorId = s_proxy->identity.vendorId;
        ident->DeviceId = s_proxy->identity.deviceId;
        // The upper half of the version goes to HighPart and the lower half to LowPart:
        // 0x0006000E000A0001 splits into 0x0006000E and 0x000A0001, which reads as 6.14.10.1.
        ident->DriverVersion.HighPart = (LONG)(s_proxy->identity.driverVersion >> 32);
        ident->DriverVersion.LowPart = (DWORD)s_proxy->identity.driverVersion;
    }
    return result;
}

IDirect3D9* WINAPI ProxyCreate(UINT sdk) {
    typedef IDirect3D9*(WINAPI * CreateProc)(UINT);
    // Finds the library only if it is already loaded and takes no reference to it. If it is not
    // loaded, the result is null, just as when creation fails.
    HMODULE module = GetModuleHandleW(L"d3d9.dll");
    auto create = module ? (CreateProc)(void*)GetProcAddress(module, "Direct3DCreate9") : nullptr;
    IDirect3D9* d3d = create ? create(sdk) : nullptr;
    if (!d3d)
        return nullptr;
    void*** object = (void***)d3d;
    // The back end frees d3d9.dll when its last device goes; loaded again it
    // may sit elsewhere (a 32-bit process whose address space filled up
    // meanwhile), so the table is copied again from each new module's.
    if (s_realD3d != *object) {
        s_realD3d = *object;
        memcpy(s_d3dTable, s_realD3d, sizeof(s_d3dTable));
        s_d3dTable[SLOT_GET_IDENTIFIER] = (void*)ProxyGetIdentifier;
        s_d3dTable[SLOT_CREATE_DEVICE] = (void*)ProxyCreateDevice;
        s_d3dTable[SLOT_CHECK_FORMAT] = (void*)ProxyCheckFormat;
    }
    *object = s_d3dTable;
    return d3d;
}

}  // namespace dx9harness

using namespace dx9harness;

DxFixtureCore* DxTestCore() { return &s_core; }

uint32_t DxTestPattern(uint32_t x, uint32_t y) {
    // Each channel wraps at 256. For (1, 2): r = 16 + 6 = 0x16, g = 32 + 5 = 0x25, b = 3 * 17 + 8
    // = 0x3B and a = 0xFF - 24 = 0xE7, together 0xE716253B.
    uint32_t r = (x * 16 + y * 3) & 0xFF, g = (y * 16 + x * 5) & 0xFF, b = ((x ^ y) * 17 + 8) & 0xFF;
    uint32_t a = 0xFF - ((x + y) * 8 & 0xFF);
    return a << 24 | r << 16 | g << 8 | b;
}

void DxTestAddTexture(DdiId id, uint32_t width, uint32_t height, std::vector<GrFormat> formats, uint32_t levels,
                      uint32_t flags) {
    DxFixtureTexture& t = s_core.textures[id];
    // An id used before starts afresh, and its type falls back to DDI_TEXTURE_2D. A test that
    // wants a cube must set the type after this call.
    t = DxFixtureTexture();
    t.width = width;
    t.height = height;
    t.levels = levels;
    t.flags = flags;
    t.formats = std::move(formats);
    // Only level 0 is stored, however many levels are given; LevelPixels derives the others on
    // demand.
    t.pixels.resize((size_t)width * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            t.pixels[(size_t)y * width + x] = DxTestPattern(x, y);
}

namespace dx9harness {

void SetWindowedMetrics(uint32_t cx, uint32_t cy) {
    // Selects the mode as well as filling it, since GetMetric answers from the current mode only.
    s_core.mode = GR_MODE_WINDOWED;
    s_core.Set(GR_MODE_WINDOWED, GR_METRIC_CX, cx);
    s_core.Set(GR_MODE_WINDOWED, GR_METRIC_CY, cy);
    s_core.Set(GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, 40);
    s_core.Set(GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, 60);
}

}  // namespace dx9harness

uint32_t DxTestMakeWindowed(DdiId device, uint32_t cx, uint32_t cy) {
    // The metrics must be in place before the device is created, because the upcalls made on the
    // way are answered from them.
    SetWindowedMetrics(cx, cy);
    uint32_t result = DxTestCreate(device);
    if (result != DDI_OK)
        return result;
    return DxTestApply(device, GR_PENDING_ALL);
}

uint32_t DxTestShareWindowed(DdiId device, uint32_t cx, uint32_t cy) {
    // A context is reused only if it has a device that is not lost and whose back buffer has the
    // size asked for. Otherwise it is destroyed and the call ends up as a plain
    // DxTestMakeWindowed.
    DxDeviceContext* context = IDxGetContext(device);
    if (context && (!context->device || context->devLost || context->backBufferCx != cx ||
                    context->backBufferCy != cy)) {
        // The context must not be used after the destroy; setting it to null sends control into
        // the creation branch below.
        DxTestDestroy(device);
        context = nullptr;
    }
    if (!context)
        return DxTestMakeWindowed(device, cx, cy);
    SetWindowedMetrics(cx, cy);
    // The target is switched to the back buffer before the depth surface and the textures are let
    // go, so that none of them is still in use as a target.
    uint32_t result = DxTestSetRenderTarget(device, DDI_INVALID_ID);
    if (result != DDI_OK)
        return result;
    if (context->rtDepth)
        context->rtDepth->Release();
    // Pointer and size are cleared together, so the released surface is neither released again nor
    // taken for one that still fits.
    context->rtDepth = nullptr;
    context->rtDepthCx = context->rtDepthCy = 0;
    // Creation copies adapter 0; the format check below sets its target bits.
    if (!IDxAdapterCopy(0, &context->adapter))
        return DDI_ERR_NO_DEVICE;
    IDxTextureResetAll(context);
    IDxDestroyCursor(context);
    context->cursorTexture = DDI_INVALID_ID;
    context->hotspotX = context->hotspotY = 0;
    IDxFrameRelease(context);
    context->device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    context->frustum = DDI_INVALID_ID;
    context->hazeEnabled = context->hazeHeightEnabled = 0;
    memset(context->hazeParams, 0, sizeof(context->hazeParams));
    memset(context->hazeColor, 0, sizeof(context->hazeColor));
    memset(context->hazeHeightParams, 0, sizeof(context->hazeHeightParams));
    IDxBufferReleaseAll(context);
    IDxShaderReleaseAll(context);
    IDxShaderResetStates(context);
    IDxDrawResetState(context);
    memset(context->lights, 0, sizeof(context->lights));
    context->textureDetail = 0;
    context->frameNumber = 1;
    // Drops notes made up to this point, so that a test finds only its own texture calls in the
    // list. The other counters of the core are left alone.
    s_core.textureCalls.clear();
    return DxTestSetViewport(device, 0, 0, 1, 1);
}

namespace dx9harness {

// Tells ReadConvert where to put its result. It is set only while DxTestReadPixels runs its
// record, so the callback must not be used outside that.
DxReadBack* s_reading;

void ReadConvert(void*, uint32_t, uint32_t, uint32_t, const void* source, uint32_t sourceFormat, uint32_t width,
                 uint32_t height, uint32_t pitch) {
    DxReadBack& out = *s_reading;
    // Format and presence are recorded before the null check, so a test can tell a call without
    // pixels from no call at all, where sourceFormat stays 0xFFFFFFFF.
    out.sourceFormat = sourceFormat;
    out.hadPixels = source != nullptr;
    if (!source)
        return;
    out.width = width;
    out.height = height;
    out.pixels.assign((size_t)width * height, 0);
    uint32_t bytes = ImgFmtGetBitCount((GrFormat)sourceFormat) / 8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* at = (const uint8_t*)source + (size_t)y * pitch + (size_t)x * bytes;
            uint32_t pixel = 0;
            // Copies just the bytes of one pixel into a zeroed word: a 16-bit pixel fills the low
            // half and the upper half stays 0. It also works at odd addresses, where a cast
            // pointer might not.
            memcpy(&pixel, at, bytes);
            out.pixels[(size_t)y * width + x] = ImgFmtConvertPixel(GR_FORMAT_ARGB8888, (GrFormat)sourceFormat, pixel);
        }
}

}  // namespace dx9harness

DxReadBack DxTestReadPixels(DdiId device, uint32_t width, uint32_t height) {
    DxReadBack out;
    s_reading = &out;
    // Gives the record a valid destination of the right size; the pixels the test gets come from
    // ReadConvert, which writes to out instead.
    std::vector<uint32_t> dest((size_t)width * height);
    DxRecords records;
    // The reference points into the byte vector of the records. Another Add may move that vector,
    // so a record must be filled in before the next one is added.
    auto& cmd = records.Add<DdiCmdReadPixels>(DDI_CMD_READ_PIXELS);
    cmd.convert = ReadConvert;
    cmd.format = GR_FORMAT_ARGB8888;
    cmd.width = width;
    cmd.height = height;
    cmd.bits = dest.data();
    out.result = records.Run(device);
    // out is a local, so the global pointer must not survive this function.
    s_reading = nullptr;
    return out;
}

uint32_t DxTestSetRenderTarget(DdiId device, DdiId texture, bool depth) {
    DxRecords records;
    auto& cmd = records.Add<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
    cmd.texture = texture;
    cmd.useDepthBuffer = depth;
    return records.Run(device);
}

uint32_t DxTestSetViewport(DdiId device, float x0, float y0, float x1, float y1) {
    DxRecords records;
    auto& cmd = records.Add<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
    cmd.x0 = x0;
    cmd.y0 = y0;
    cmd.x1 = x1;
    cmd.y1 = y1;
    cmd.applyNow = 1;
    return records.Run(device);
}

void DxTestDrawQuad(DxDeviceContext* context, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                    float v1, uint32_t color, bool textured) {
    // The member order must match the vertex format set below: position with rhw, colour, then one
    // pair of texture coordinates. With x0 = 0 and x1 = 2 the edges lie at -0.5 and 1.5, which
    // covers exactly the pixel centres 0 and 1.
    struct Vertex {
        float x, y, z, rhw;
        uint32_t color;
        float u, v;
    };
    // Pixel centres sit at whole coordinates: edges half a pixel before them.
    Vertex quad[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, color, u0, v0},
                      {x1 - 0.5f, y0 - 0.5f, 0.5f, 1, color, u1, v0},
                      {x0 - 0.5f, y1 - 0.5f, 0.5f, 1, color, u0, v1},
                      {x1 - 0.5f, y1 - 0.5f, 0.5f, 1, color, u1, v1}};
    IDirect3DDevice9* device = context->device;
    // A failed ASSERT leaves only this function, not the test, so the caller goes on without a
    // quad having been drawn.
    ASSERT_EQ(IDxBeginScene(context), DDI_OK);
    // These states go straight to the device and are not put back, so later drawing inherits them
    // unless it sets its own.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    // Both colour and alpha pass through from this one source, so the pixels read back are the
    // plain texels or the plain colour.
    DWORD arg = textured ? D3DTA_TEXTURE : D3DTA_DIFFUSE;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, arg);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, arg);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    // Without mip filtering the quad samples only the top level of the bound texture, however
    // small it is drawn.
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // As a strip the four corners give two triangles. Drawing from user memory also clears stream
    // source 0, so a vertex buffer bound before must be set again.
    EXPECT_TRUE(SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex))));
}
void DxTestCoreReset() {
    // Replaces textures, notes, metrics and counters in one go, while the address of s_core stays
    // the same. After it the shader detail is the only metric that is set; GetMetric refuses the
    // others until a test sets them.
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
    // The proxy is borrowed and must outlive its use. Objects patched earlier keep their tables
    // after a null install, which is why the proxy functions test s_proxy before they touch it.
    s_proxy = proxy;
    DxSetCreateProc(proxy ? ProxyCreate : nullptr);
}

DxProxy* DxProxyGet() { return s_proxy; }

uint32_t DxTestCreate(DdiId device, uint32_t adapter) {
    DxRecords records;
    auto& cmd = records.Add<DdiCmdCreateDevice>(DDI_CMD_CREATE_DEVICE);
    cmd.param = adapter;
    // The table is static, so the pointer stays good for as long as the device exists.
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
    // Stays null if the record fails, as the result of Run is not passed on.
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
    // Both structures start zeroed, so without Direct3D the line still prints, with zeros and an
    // empty name.
    D3DADAPTER_IDENTIFIER9 ident = {};
    D3DDISPLAYMODE mode = {};
    if (d3d) {
        d3d->GetAdapterIdentifier(0, 0, &ident);
        d3d->GetAdapterDisplayMode(0, &mode);
    }
    OSVERSIONINFOW version;
    memset(&version, 0, sizeof(version));
    // GetVersionExW fails unless the structure carries its own size.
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
    // Pushes the line out at once, so it is not lost in the buffer if a later test crashes.
    fflush(stdout);
}

namespace {
// Messages a test left behind (the quit message above all) stay with it.
void DrainThreadMessages() {
    MSG msg;
    // The null window takes in messages for all windows of this thread as well as those posted to
    // the thread itself. WM_QUIT is removed but not dispatched, so it cannot end a later test's
    // message loop.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message != WM_QUIT)
            DispatchMessageW(&msg);
    // Emptied after the window messages, since the window procedures they run may queue further
    // input.
    OsInput record;
    while (OsInputGetNext(&record))
        ;
}
}  // namespace

void DxTest::SetUp() {
    // Also what tests of other fixtures left: a golden test's device posts
    // the quit message when its last window closes.
    DrainThreadMessages();
    // Reset after the drain, so that whatever the dispatched messages still change in the core is
    // wiped too.
    DxTestCoreReset();
    core = DxTestCore();
    DxPrintFingerprint();
}

void DxTest::TearDown() {
    // A proxy declared in the test body is already gone at this point, so s_proxy is cleared
    // before the drain can run a window procedure that reaches the device.
    DxProxyInstall(nullptr);
    DrainThreadMessages();
}
