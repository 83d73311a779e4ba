// The Direct3D 9 back end's own types and internal entries: the adapter
// description, the per-device context, Direct3D loading, the driver rules,
// the device and the game window.  Only the back end's files and its tests
// include this header; the core sees dx9ddi.h.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/img/imgfmt.h"

#include <windows.h>
#include <d3d9.h>
#include <stdint.h>

// Driver compatibility flags: known driver problems of an adapter.
enum : uint32_t {
    COMPAT_EMULATE_CLIP_PLANES                = 0x1,
    COMPAT_KEEP_CURSOR                        = 0x2,
    COMPAT_MATCH_16BIT_DISPLAY                = 0x4,
    COMPAT_NO_HAZE_HEIGHT                     = 0x8,
    COMPAT_NO_ANISOTROPY                      = 0x10,
    COMPAT_INFO_20                            = 0x20,
    COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40,
    COMPAT_INFO_80                            = 0x80,
    COMPAT_NO_LOCK_HINTS                      = 0x100,
    COMPAT_NO_MULTISAMPLE                     = 0x200,
    COMPAT_NO_STAGE_OP_23                     = 0x400,
    COMPAT_NO_PIXEL_SHADERS                   = 0x800,
    COMPAT_NO_RENDER_TARGET_TEXTURES          = 0x1000,
    COMPAT_NO_RESET                           = 0x2000,
    COMPAT_NO_WINDOWED_STENCIL                = 0x4000,
    COMPAT_NO_32BIT_TEXTURES                  = 0x8000,
    COMPAT_NO_VERTEX_SHADERS                  = 0x10000,
    COMPAT_SOFTWARE_SKINNING                  = 0x20000,
    COMPAT_NO_WINDOWED                        = 0x40000,
    COMPAT_ALWAYS_CLEAR_COLOR                 = 0x80000,
    COMPAT_LIMIT_DXT1                         = 0x200000,
    COMPAT_OLD_DRIVER                         = 0x400000,
    COMPAT_RT_ALWAYS_DEPTH                    = 0x800000,
    COMPAT_INFO_1000000                       = 0x1000000,
    COMPAT_FORCE_VS11                         = 0x4000000,
    COMPAT_VIDMEM_16MB                        = 0x8000000,
    COMPAT_VIDMEM_64MB                        = 0x10000000,
};

// Engine capability word.
enum : uint32_t {
    DX_CAP_CUBE_MIPS          = 0x1,
    DX_CAP_ANISOTROPY_4       = 0x2,
    DX_CAP_ANISOTROPY_8       = 0x4,
    DX_CAP_ANISOTROPY_16      = 0x8,
    DX_CAP_TRILINEAR          = 0x10,
    DX_CAP_FULLSCREEN_GAMMA   = 0x20,
    DX_CAP_HAL                = 0x40,
    DX_CAP_HW_RASTER          = 0x80,
    DX_CAP_HW_TNL             = 0x100,
    DX_CAP_MULTISAMPLE_1      = 0x400,
    DX_CAP_MULTISAMPLE_2      = 0x800,
    DX_CAP_MULTISAMPLE_3      = 0x1000,
    DX_CAP_MULTISAMPLE_4      = 0x2000,
    DX_CAP_ANY_TEXTURE_SIZE   = 0x4000,
    DX_CAP_PS11               = 0x8000,
    DX_CAP_PS14               = 0x10000,
    DX_CAP_PS20               = 0x20000,
    DX_CAP_REF                = 0x40000,
    DX_CAP_STENCIL            = 0x200000,  // metric 19 only
    DX_CAP_VS_USABLE          = 0x400000,
    DX_CAP_VS                 = 0x800000,
    DX_CAP_ALWAYS             = 0x2000000,
};

// The back end's vertex-format bits above Direct3D's own.
enum : uint32_t {
    D3DFVF_TANGENT       = 0x10000,
    D3DFVF_BITANGENT     = 0x20000,
    D3DFVF_TANGENT_FRAME = 0x40000,
};

constexpr uint32_t DX_AA_LEVELS = 5;
constexpr uint32_t DX_VENDOR_CHARS = 32;

// One display adapter as the device context copies it.
struct DxAdapter {
    uint32_t ordinal;
    uint32_t compatFlags;
    uint32_t deviceType;
    uint32_t caps;              // DX_CAP_*
    uint32_t deviceId;
    uint32_t vendorId;
    uint32_t clipPlanes;
    uint32_t vsConstants;
    uint32_t vsInstructions;
    uint32_t nonMaskable;
    uint32_t aaQuality[DX_AA_LEVELS];
    uint32_t tierA;
    uint32_t tierB;
    uint32_t psVersion;
    uint32_t textureStages;
    wchar_t  vendorName[DX_VENDOR_CHARS];
    uint32_t vsVersion;
    uint64_t videoMemory;       // bytes; reported as 32 bits, saturated
};

// Driver version as product.version.subversion.build in one number.
constexpr uint64_t DxDriverVersion(uint32_t product, uint32_t version, uint32_t sub, uint32_t build) {
    return (uint64_t)product << 48 | (uint64_t)version << 32 | (uint64_t)sub << 16 | build;
}

struct DxCompat {
    uint32_t vendorClass;
    uint32_t deviceClass;
    uint32_t osClass;
    uint32_t flags;
    uint32_t tierA;
    uint32_t tierB;
    const wchar_t* vendorName;  // "" when the vendor class has none
};

// The driver rules for one HAL adapter (GetVersion's low word names the system).
DxCompat IDxCompatRules(uint32_t vendorId, uint32_t deviceId, uint32_t versionWord, uint64_t driverVersion);

// The capability word of caps read from a device, before multisampling.
uint32_t IDxCapsWord(const D3DCAPS9& caps, uint32_t deviceType, uint32_t compatFlags);

// Bytes as a 32-bit figure, saturated.
inline uint32_t DxSaturate32(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)value; }

// Window frame placement: the inputs of one placement and its rectangle.
struct DxPlacement {
    uint32_t mode;              // GR_MODE_*
    bool     hasParent;
    uint32_t frameStyle;        // metric 16
    bool     frameStyleChanged; // mask 0x80000
    int32_t  x, y;              // metrics 6 and 7 (windowed default position)
    uint32_t cx, cy;            // the size: metrics 10 and 11 or the default
    bool     monitorKnown;
    RECT     monitor;           // the monitor's rectangle
    RECT     work;              // its work area
    RECT     desktopWork;       // the desktop work area (SPI_GETWORKAREA)
    int32_t  topBorder;         // the window's top frame thickness
};
RECT IDxPlaceRect(const DxPlacement& in);

struct DxDeclNode;
struct DxTextureSet;
struct DxShaderState;
struct DxBufferAllocator;
struct DxDrawState;
struct DxPerfHud;

// A light slot loaded by the light record.
enum : uint32_t { DX_LIGHT_DIRECTIONAL = 0, DX_LIGHT_OMNI = 1 };
constexpr uint32_t DX_LIGHT_SLOTS = 32;
struct DxLightSlot {
    uint32_t type;
    float    position[3];       // or direction
    float    color[4];
    float    ambient[4];
    float    invRange;          // 32 / range
    float    range;
};

struct DxDeviceContext {
    DdiId     id;
    DxAdapter adapter;

    IDirect3DDevice9* device;
    uint32_t devLost;
    uint32_t resetRequested;
    uint32_t inScene;
    uint32_t drawInBatch;

    D3DMULTISAMPLE_TYPE multisampleType;
    DWORD    multisampleQuality;
    uint32_t stencil;
    uint32_t softwareVertexProcessing;
    D3DFORMAT depthFormat;
    uint32_t trilinear;
    uint32_t shaderDetail;
    uint32_t textureDetail;
    uint64_t videoMemory;
    uint32_t maxBones;
    uint32_t backBufferCx, backBufferCy;

    HWND     devWindow;
    uint32_t devMode;
    RECT     windowRect;        // client area in screen coordinates
    RECT     border;            // frame thickness per side
    HMONITOR monitor;
    D3DDISPLAYMODE desktopMode;
    RECT     desktopWork;
    D3DDISPLAYMODE displayMode;
    uint32_t pendingMask;
    uint32_t frameInterval;     // ms, 0 = no limit
    uint64_t lastPresent;       // 100 ns units

    uint32_t frameNumber;

    IDirect3DSurface9* heldBackBuffer;
    IDirect3DSurface9* heldDepth;
    IDirect3DSurface9* rtDepth;
    uint32_t rtDepthCx, rtDepthCy;
    IDirect3DSurface9* readBack;
    uint32_t readBackCx, readBackCy;
    D3DFORMAT readBackFormat;
    DdiId    devRenderTarget;
    uint32_t depthDisabled;

    float    viewport[4];
    // The viewport's size in pixels as the device has it: a new target
    // resets it to the target's size, a viewport command sets it.
    uint32_t viewportCx, viewportCy;
    DdiId    frustum;
    DdiPlane* planes;           // the stored user clip planes
    uint32_t planeCount, planeCapacity;
    uint32_t clipPlanes;        // planes in force
    uint32_t hazeEnabled;
    float    hazeParams[4];     // near, far, 1 / (far - near), far / (far - near)
    float    hazeColor[4];
    uint32_t hazeHeightEnabled;
    float    hazeHeightParams[4];
    uint32_t perfDisplay;
    DxTextureSet* textures;     // dx9tex.cpp

    HCURSOR  cursorIcon;
    uint32_t hotspotX, hotspotY;
    DdiId    cursorTexture;

    THashTable<DxDeclNode>* declarations;
    DxShaderState* shaders;     // material shaders, state tracking, shader cache

    DxBufferAllocator* bufferAllocator;   // dx9buffer.cpp, made by the first draw
    DxDrawState* draw;                    // dx9draw.cpp: selected draw state and constant caches
    DxLightSlot lights[DX_LIGHT_SLOTS];
    DxPerfHud* perfHud;                   // dx9perf.cpp, made when the display is first shown
};

// The core's upcalls, copied at every device creation.
extern DdiUpcallTable g_dxUpcalls;

// Dispatch and failure report.
uint32_t DdiDispatch(DdiId device, DxDeviceContext* context, const DdiCmd* cmd, uint32_t* size);
void     IDxReportFailure(HRESULT result, const char* file, int line);
#define DX_CHECK(call)                                          \
    do {                                                        \
        HRESULT dxResult_ = (call);                             \
        if (FAILED(dxResult_))                                  \
            IDxReportFailure(dxResult_, __FILE__, __LINE__);    \
    } while (0)

// Direct3D loading.
bool         DxBindDirect3D();
void         DxUnbindDirect3D();
IDirect3D9*  DxGetDirect3D();
uint32_t     IDxFvfFromGr(uint32_t grfvf);
void         IDxSetVertexFormat(DxDeviceContext* context, uint32_t fvf);
void         IDxReleaseDeclarations(DxDeviceContext* context);
// The elements of a format's declaration (end marker included); false when
// more than `capacity` would be needed.
uint32_t     IDxBuildDeclaration(uint32_t fvf, D3DVERTEXELEMENT9* elements, uint32_t capacity);

// Tests put their own creation routine in place of Direct3DCreate9; returns
// the previous one (null: the library's).  An interface that no device holds
// is dropped, so the next load goes through the new routine.
typedef IDirect3D9*(WINAPI* DxCreateProc)(UINT sdkVersion);
DxCreateProc DxSetCreateProc(DxCreateProc create);
uint32_t     DxGetRefCount();

// Adapters.
void     IDxEnumAdapters(IDirect3D9* d3d);
bool     IDxAdapterCopy(uint32_t index, DxAdapter* dest);
uint32_t IDxAdapterCount();
void     IDxFreeAdapters();
uint32_t IDxEnumAdapterCmd(const DdiCmdEnumAdapters* cmd);
uint32_t IDxEnumModeCmd(const DdiCmdEnumModes* cmd);
// Forgets the once-per-process video memory figure (tests).
void     IDxResetVideoMemory();

// The device.
uint32_t IDxCreateContext(DxDeviceContext* context, uint32_t adapter);
uint32_t IDxDestroyDevice(DxDeviceContext* context);
uint32_t IDxResetCmd(DxDeviceContext* context);
uint32_t IDxPresent(DxDeviceContext* context, uint32_t skip);
bool     IDxCreateOrResetDevice(DxDeviceContext* context);
uint32_t IDxBeginScene(DxDeviceContext* context);
void     IDxEndScene(DxDeviceContext* context);
void     IDxRequestReset(DxDeviceContext* context);
DdiId    IDxDeviceGetRenderTarget(DxDeviceContext* context);
D3DFORMAT IDxDeviceGetFormat(DxDeviceContext* context);
DdiId    IDxDeviceGetFrustum(DxDeviceContext* context);
bool     IDxGetMetric(DxDeviceContext* context, uint32_t metric, uint32_t* value);
void     IDxSetModeMetric(DxDeviceContext* context, uint32_t mode, uint32_t metric, uint32_t value, bool mark);
// The frame-rate limiter's wait before a present: ms to sleep, given the
// interval, the last present and now (100 ns units).
uint32_t IDxFrameWait(uint32_t intervalMs, uint64_t lastPresent, uint64_t now);

// The game window.
extern uint32_t s_updating;
bool     IDxCreateWindow(DxDeviceContext* context);
bool     IDxUpdateSettings(DxDeviceContext* context, uint32_t mask);
void     IDxReadDesktopMode(DxDeviceContext* context);
void     IDxSetGammaRamp(DxDeviceContext* context);
void     IDxRebuildCursor(DxDeviceContext* context);
// The hardware cursor: the core's blit of a texture level (upcall 31) fills
// a 32 x 32 alpha image and a colour image; pixels with alpha below 128 are
// transparent: colour 0 and their bit set in the AND mask (rows of 4 bytes,
// the leftmost pixel in the top bit).
constexpr uint32_t DX_CURSOR_SIZE = 32;
typedef void (*DxTextureBltProc)(DdiId texture, uint8_t* dest, GrFormat format, uint32_t pitch, uint32_t level);
void     IDxCursorImages(const uint8_t* alpha, void* color, uint32_t colorBytes, uint8_t* andMask);
void     IDxDestroyCursor(DxDeviceContext* context);
uint32_t IDxDestroyWindowCmd(DxDeviceContext* context);
uint32_t IDxSetCursorCmd(DxDeviceContext* context, const DdiCmdSetCursor* cmd);
uint32_t IDxGetWindowCmd(DxDeviceContext* context, const DdiCmdGetWindow* cmd);
uint32_t IDxImeCmd(DxDeviceContext* context, const DdiCmdIme* cmd);
uint32_t IDxApplySettingsCmd(DxDeviceContext* context, uint32_t mask);
uint32_t IDxDeviceWindowCount();
// Gives back the sticky-keys hot key if the game window switched it off.
void     IDxRestoreStickyKeys();
// A gamma ramp channel entry for gamma g (16.16, 0 = 1.0).
uint16_t IDxGammaEntry(uint32_t gamma, uint32_t index);

// Frame state: clip planes, haze, viewport, render targets, copies and
// read-back (dx9frame.cpp).
uint32_t IDxClearCmd(DxDeviceContext* context, const DdiCmdClear* cmd);
uint32_t IDxSetClipPlanesCmd(DxDeviceContext* context, const DdiCmdSetClipPlanes* cmd);
uint32_t IDxSetClipPlanes(DxDeviceContext* context, const float (*matrix)[4]);
void     IDxSetClipPlanesForFrustum(DxDeviceContext* context, const float (*matrix)[4], DdiId frustum);
uint32_t IDxSetHazeCmd(DxDeviceContext* context, const DdiCmdSetHaze* cmd);
uint32_t IDxSetHazeHeightCmd(DxDeviceContext* context, const DdiCmdSetHazeHeight* cmd);
uint32_t IDxSetViewportCmd(DxDeviceContext* context, const DdiCmdSetViewport* cmd);
uint32_t IDxApplyViewport(DxDeviceContext* context);
// The viewport rectangle of fractions (y upwards) on a W x H target.
D3DVIEWPORT9 IDxViewportRect(const float fractions[4], uint32_t width, uint32_t height);
uint32_t IDxSetRenderTargetCmd(DxDeviceContext* context, const DdiCmdSetRenderTarget* cmd);
uint32_t IDxCopyFrameCmd(DxDeviceContext* context, const DdiCmdCopyFrameToTexture* cmd);
uint32_t IDxReadPixelsCmd(DxDeviceContext* context, const DdiCmdReadPixels* cmd);
uint32_t IDxPerfDisplayCmd(DxDeviceContext* context, const DdiCmdSetDebugMode* cmd);
void     IDxFrameRelease(DxDeviceContext* context);

// Device textures and the texture memory budget (dx9tex.cpp).
constexpr uint32_t DX_TEX_STAGES = 7;
constexpr uint64_t DX_MB = 0x100000;

struct DxTexture {
    IDirect3DBaseTexture9* texture;   // null when creation failed or the pool was released
    IDirect3DTexture9* staging;       // system memory: fills default-pool textures, reads render targets
    DxDeviceContext* context;
    float    priority;
    uint32_t pool;                    // D3DPOOL_MANAGED or D3DPOOL_DEFAULT
    uint32_t width, height;
    uint32_t flags;                   // the core's texture flags
    GrFormat format;                  // GR_FORMATS: none
    uint32_t bits;
    uint32_t lastFrame;
    uint32_t levels;
    uint32_t skipped;
    DdiId    id;
    uint32_t type;
    uint64_t bytes;
    TLink<DxTexture> useLink;
};

struct DxTextureSet {
    TArray<DxTexture*> array;         // by texture id
    TList<DxTexture>   used;          // least recently used first
    uint64_t budget;                  // bytes of texture memory
    uint64_t bytesThisFrame;
    uint32_t detail;
    uint32_t reduced;
    uint32_t lastReduction;
    uint32_t boundCount;
    DdiId    bound[DX_TEX_STAGES];
    uint32_t supported;               // bit per GrFormat
    uint32_t supportedRenderTargets;
    uint32_t maxWidth, maxHeight;     // the device's largest texture

    DxTextureSet();
};

// Texture flag bits the back end reads.
enum : uint32_t {
    DX_TEX_KEEP_LEVEL     = 0x8,
    DX_TEX_ALL_LEVELS     = 0x10,
    DX_TEX_NO_BUDGET      = 0x20,
    DX_TEX_NO_DXT1        = 0x80,
    DX_TEX_PRIORITY       = 0x200,
    DX_TEX_RENDER_TARGET  = 0x10000,
    DX_TEX_TRANSFER       = 0x20000,
};

D3DFORMAT  IDxGrFormatToD3d(GrFormat format);
uint32_t   IDxFormatBits(D3DFORMAT format);
uint64_t   IDxSurfaceBytes(IDirect3DSurface9* surface);
uint64_t   IDxTextureBytes(const DxTexture* texture, uint32_t skipped);
void       IDxTextureCheckFormats(DxDeviceContext* context);
DxTexture* IDxTextureCreate(DxDeviceContext* context, DdiId id);
void       IDxTextureDestroy(DxTexture* texture);
// The object of an id, created when absent; null for an id beyond any table.
DxTexture* IDxTextureGet(DxDeviceContext* context, DdiId id);
void       IDxTextureBind(DxDeviceContext* context, uint32_t count, const DdiId* ids, float priority);
void       IDxTextureUnbindAll(DxDeviceContext* context);
uint32_t   IDxTexturePreloadCmd(DxDeviceContext* context, const DdiCmdPreload* cmd);
uint32_t   IDxTextureUpdateCmd(DxDeviceContext* context, const DdiCmdTextureUpdate* cmd);
void       IDxTextureRelease(DxDeviceContext* context, DdiId id);
void       IDxTextureSetDetail(DxDeviceContext* context, uint32_t detail);
bool       IDxTextureSetSkip(DxTexture* texture, uint32_t skipped);
void       IDxTextureManageBudget(DxDeviceContext* context, uint64_t frameBytes);
bool       IDxTextureGetDims(DxDeviceContext* context, DdiId id, uint32_t* width, uint32_t* height);
uint32_t   IDxTextureGetSurface(DxDeviceContext* context, DdiId id, bool readBack, bool renderTargetOnly,
                                GrFormat* format, uint32_t* width, uint32_t* height, IDirect3DSurface9** surface);
// Device loss and reset: every stage unbound, default-pool and staging
// textures released; the objects stay for the restore.
void       IDxTextureReleaseDefault(DxDeviceContext* context);
void       IDxTextureRestore(DxDeviceContext* context);
void       IDxTextureDestroyAll(DxDeviceContext* context);
// Destroys every texture and starts the set over as a new device's: its
// budget and formats, no detail level, nothing reduced (tests share devices).
void       IDxTextureResetAll(DxDeviceContext* context);

// Vertex and index buffers (dx9buffer.cpp).
struct DxBufferAlloc;
enum : uint32_t { DX_BUFFER_VERTEX = 0, DX_BUFFER_INDEX = 1 };
constexpr uint32_t BUFFER_GUARD_VALUE = 0xBFFBB0F0;
constexpr uint32_t DX_BUFFER_CLASS_SIZE = 0x40000;
constexpr uint32_t DX_BUFFER_DEDICATED = DX_BUFFER_CLASS_SIZE * 2 / 3;   // 174762 bytes and more
// What the draw needs of a prepared draw record.
struct DxDrawGeometry {
    DxBufferAlloc* vertices;
    DxBufferAlloc* indices;
    uint32_t vertexCount;
    uint32_t worldSpace;
    uint32_t fvf;             // Direct3D vertex format
};
DxBufferAlloc* DxBufferAllocate(DxDeviceContext* context, uint32_t kind, uint32_t stride, uint32_t count,
                                bool transient);
void*    DxBufferLock(DxDeviceContext* context, DxBufferAlloc* alloc);
void     DxBufferUnlock(DxBufferAlloc* alloc);
void     DxBufferTouch(DxDeviceContext* context, DxBufferAlloc* alloc);
// Moves an allocation to the list freed at the end of the frame.
void     DxBufferDiscard(DxDeviceContext* context, DxBufferAlloc* alloc);
void     IDxBufferGetRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count);
uint32_t IDxBufferGetFvf(const DxBufferAlloc* alloc);
void     IDxBufferSetStream(DxDeviceContext* context, DxBufferAlloc* alloc);
void     IDxBufferSetIndices(DxDeviceContext* context, DxBufferAlloc* alloc);
// Clears the stream and the indices on the device and forgets them (end of a batch).
void     IDxBufferClearStream(DxDeviceContext* context);
void     IDxBufferPrepareDynamic(DxDeviceContext* context, const DdiCmdBatchDraw* draw, DxDrawGeometry* out);
void     IDxBufferPrepareGeoset(DxDeviceContext* context, uint32_t materialFlags, const DdiCmdBatchDraw* draw,
                                DxDrawGeometry* out);
void     IDxBufferReleaseGeoset(DxDeviceContext* context, DdiId geoset);
void     IDxBufferEndFrame(DxDeviceContext* context);
void     IDxBufferReleaseAll(DxDeviceContext* context);
// Sorts the triangles of indices far to near by the sort mode's key
// (0x20000 nearest, 0x40000 summed, 0x80000 farthest vertex depth), ties by
// their indices.  False, with the indices untouched, when an index reaches
// vertexCount or the mode names no key.
bool     IDxSortTriangles(uint16_t* indices, uint32_t indexCount, const float* depths, uint32_t vertexCount,
                          uint32_t sortMode);
// For tests: buffers of the allocator as "kind transient size filled live", in list order.
struct DxBufferInfo {
    uint32_t kind, transient, size, filled, live, dedicated;
};
uint32_t IDxBufferList(DxDeviceContext* context, DxBufferInfo* out, uint32_t capacity);
uint32_t IDxBufferAllocInfo(const DxBufferAlloc* alloc, uint32_t* offset, uint32_t* reserved, bool* hasBuffer);
uint32_t IDxBufferFrame(DxDeviceContext* context);
uint32_t IDxBufferAllocCount(DxDeviceContext* context);
uint32_t IDxBufferLastLockFlags();
// The next count locks fail as a driver's can (tests).
void     IDxBufferFailLocks(uint32_t count);

// Draw batches (dx9draw.cpp).
uint32_t IDxDrawBatchCmd(DxDeviceContext* context, const DdiCmdDrawBatch* batch);
uint32_t IDxSetLightCmd(DxDeviceContext* context, const DdiCmdSetLight* cmd);
void     IDxDrawResetState(DxDeviceContext* context);
void     IDxDrawForgetFvf(DxDeviceContext* context);
void     IDxDrawFreeState(DxDeviceContext* context);
bool     IDxSetVsConstant(DxDeviceContext* context, uint32_t reg, const float value[4]);
void     IDxSetVsConstants(DxDeviceContext* context, uint32_t regCount, const float* values);
void     IDxSetPsConstant(DxDeviceContext* context, uint32_t reg, const float value[4]);
// 4 x 4 row-vector matrices.
void     IDxMatrixMultiply(float out[4][4], const float a[4][4], const float b[4][4]);
// Direct3D 9 samples a pixel at its top-left corner, where the rest of the
// engine means its middle: every projection is moved half a pixel of the
// viewport left and up, here and nowhere else, so a quad on whole pixels
// shows texel i of an image drawn 1:1 on pixel i and no neighbour bleeds in.
void     IDxPixelCentreOffset(float projection[4][4], uint32_t width, uint32_t height);
// The inverse, or the zero matrix when |determinant| <= 1e-8.
void     IDxMatrixInverse(float out[4][4], const float m[4][4]);
void     IDxMatrixTranspose(float out[4][4], const float m[4][4]);
// The clip-space matrix that puts a plane (already in clip space) into the
// third column, the rest identity.
void     IDxClipPlaneMatrix(float out[4][4], const float plane[4]);
// For tests: the order in which the last batch drew its items (the draw
// record's index in the batch, from 1) and the pass of each draw.
struct DxDrawTrace {
    uint32_t item;
    uint32_t pass;
    uint32_t dirLights, omniLights;   // bit per light slot drawn with
    float    ambient[3];
    uint32_t zfunc, zwrite, zenable;
    float    depthBias;
};
const DxDrawTrace* IDxDrawGetTrace(uint32_t* count);
// Benchmarks: a back end that forgets its selections after every draw.
void IDxDrawForgetEachDraw(bool on);

// The performance display (dx9perf.cpp).
DxPerfHud* IDxPerfHudCreate(IDirect3DDevice9* device);
void     IDxPerfHudSetVisible(DxPerfHud* hud, bool on);
void     IDxPerfHudDestroy(DxPerfHud* hud);
void     IDxPerfHudDraw(DxPerfHud* hud, IDirect3DDevice9* device);
void     IDxPerfHudSelect(DxPerfHud* hud, bool backwards);
void     IDxPerfHudOnSysChar(DxPerfHud* hud, uint32_t character);
uint32_t IDxPerfHudSample(DxDeviceContext* context, const DdiCmdPerfGraphSample* cmd);
void     IDxPerfHudRelease(DxDeviceContext* context, DdiId graph);
// Draws the display over the frame when it is switched on (present, read-back).
void     IDxPerfHudDrawFrame(DxDeviceContext* context);
// For tests: the current graph id and its layout.
struct DxPerfLayout {
    float graph[4];          // left, bottom, right, top
    float legend[4];         // left, top, right, bottom
    float toggles[4];        // left, top, right, bottom; all 0 without toggles
    uint32_t points;         // per series
    uint32_t cursor;
    uint32_t lineVertices;
};
uint32_t IDxPerfHudCurrent(const DxPerfHud* hud);
bool     IDxPerfHudLayout(const DxPerfHud* hud, DdiId graph, uint32_t width, uint32_t height, DxPerfLayout* out);
bool     IDxPerfHudPoint(const DxPerfHud* hud, DdiId graph, uint32_t series, uint32_t index, float* x, float* y);
// The label texts of a range ("%0.0f" or "%0.2f"), ten of them.
void     IDxPerfHudLabel(float minimum, float maximum, uint32_t index, char* text, uint32_t chars);

// The context of a device id (tests and benchmarks); null when none.
DxDeviceContext* IDxGetContext(DdiId device);

constexpr const wchar_t* DX_WINDOW_CLASS = L"Zyphora_Dx_Window_Class";
