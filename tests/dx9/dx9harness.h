// Test harness of the Direct3D 9 back end: a fixture core that answers the
// upcalls from plain arrays, a builder of command records, and a Direct3D
// proxy that stands in for Direct3DCreate9.  The proxy hands out Wine's real
// objects with interface tables of our own in front: chosen calls are logged,
// patched or made to fail by ordinal, everything else passes straight through.
#pragma once

#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9local.h"

#include "vxtest.h"

#include <map>
#include <string>
#include <vector>

// A texture of the fixture core: level 0 in ARGB 8888 (lower levels are
// point samples of it) and the formats it offers, its own first.
struct DxFixtureTexture {
    uint32_t type = 0;                 // DDI_TEXTURE_2D or DDI_TEXTURE_CUBE
    uint32_t width = 0, height = 0, levels = 1, flags = 0;
    std::vector<GrFormat> formats;
    std::vector<uint32_t> pixels;      // width x height; empty: mid grey
};

// The core side: three modes of 26 metrics with their set bits, the mode,
// the title and the counters the back end adds to.
struct DxFixtureCore {
    std::map<DdiId, DxFixtureTexture> textures;
    std::vector<std::string> textureCalls;   // "blt 5 L0 F0", "rect 5 1,2-3,4 n2", "loaded 5", "transferred 5"
    uint32_t metrics[GR_MODES][GR_METRICS] = {};
    uint32_t setBits[GR_MODES] = {};
    uint32_t mode = GR_MODE_WINDOWED;
    uint32_t resets = 0;
    uint64_t vidmemTotal = 0;
    const char* title = "Vexholm Test";

    void Set(uint32_t m, uint32_t metric, uint32_t value) {
        metrics[m][metric] = value;
        setBits[m] |= 1u << metric;
    }
    uint32_t Get(uint32_t m, uint32_t metric) const { return metrics[m][metric]; }
    bool IsSet(uint32_t m, uint32_t metric) const { return setBits[m] >> metric & 1; }
};

// The fixture core answering the upcalls (one at a time).
DxFixtureCore*        DxTestCore();
void                  DxTestCoreReset();
const DdiUpcallTable* DxTestUpcalls();

// The pattern of a fixture texture: every texel differs from its neighbours
// in each channel.
uint32_t DxTestPattern(uint32_t x, uint32_t y);
void     DxTestAddTexture(DdiId id, uint32_t width, uint32_t height, std::vector<GrFormat> formats,
                          uint32_t levels = 1, uint32_t flags = 0);

// Back-to-back records.
class DxRecords {
public:
    template <class T> T& Add(uint32_t kind, uint32_t bytes = sizeof(T)) {
        size_t at = m_bytes.size();
        m_bytes.resize(at + bytes);
        auto* cmd = (T*)(m_bytes.data() + at);
        cmd->size = bytes;
        cmd->kind = kind;
        return *cmd;
    }
    DdiCmd& Raw(uint32_t kind, uint32_t size, uint32_t bytes) {
        DdiCmd& cmd = Add<DdiCmd>(kind, bytes);
        cmd.size = size;
        return cmd;
    }
    uint32_t Run(DdiId device) const { return DdiExecute(device, (uint32_t)m_bytes.size(), m_bytes.data()); }
    uint32_t Run(DdiId device, uint32_t bytes) const { return DdiExecute(device, bytes, m_bytes.data()); }
    size_t Bytes() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

// One-record helpers.
uint32_t DxTestCreate(DdiId device, uint32_t adapter = 0);
uint32_t DxTestApply(DdiId device, uint32_t mask);
uint32_t DxTestClear(DdiId device, uint32_t color);
uint32_t DxTestPresent(DdiId device, uint32_t skip = 0);
uint32_t DxTestDestroy(DdiId device);
HWND     DxTestWindow(DdiId device);

// A windowed device of cx x cy (client area) for the fixture core.
uint32_t DxTestMakeWindowed(DdiId device, uint32_t cx = 640, uint32_t cy = 480);
// The same, shared by the tests of a suite that do not test the device's
// own creation or loss (a creation costs seconds under Wine); the suite
// destroys it when it ends.  A device already there of that size is put back
// to a new one's state: the back buffer as target with the whole viewport,
// no textures, clip planes, haze or cursor, no buffers or shader state, the
// adapter as found, frame 1.
uint32_t DxTestShareWindowed(DdiId device, uint32_t cx = 640, uint32_t cy = 480);

// Frame helpers on a live device: pixels read back through the read-pixels
// record (ARGB 8888 rows, alpha as the source gives it), the source format
// code the back end handed over and whether it had pixels at all.
struct DxReadBack {
    uint32_t result = 0;
    uint32_t width = 0, height = 0;
    uint32_t sourceFormat = 0xFFFFFFFF;
    bool     hadPixels = false;
    std::vector<uint32_t> pixels;
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[(size_t)y * width + x]; }
};
DxReadBack DxTestReadPixels(DdiId device, uint32_t width, uint32_t height);
uint32_t   DxTestSetRenderTarget(DdiId device, DdiId texture, bool depth = true);
uint32_t   DxTestSetViewport(DdiId device, float x0, float y0, float x1, float y1);
// A quad of pixels [x0, x1) x [y0, y1) showing the texture bound to stage 0
// from (u0, v0) to (u1, v1), point sampled, drawn through the fixed-function
// path with no blending (no texture: the colour).
void DxTestDrawQuad(DxDeviceContext* context, float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0,
                    float u1 = 1, float v1 = 1, uint32_t color = 0xFFFFFFFF, bool textured = true);

// The proxy.
struct DxProxyIdentity {
    uint32_t vendorId, deviceId;
    uint64_t driverVersion;
};

struct DxProxy {
    std::vector<std::string> log;          // "CreateDevice 0x50 D24S8", "Present", "Reset D16", ...
    unsigned failCreate = 0;               // the next n CreateDevice calls fail
    unsigned lostPresents = 0;             // the next n Presents answer D3DERR_DEVICELOST
    unsigned failResets = 0;               // the next n Resets fail
    std::vector<D3DFORMAT> refuseFormats;  // CheckDeviceFormat answers not available for these
    std::vector<std::string> binds;        // "SetTexture 0 tex" / "SetTexture 1 null" (logBinds)
    bool     logBinds = false;
    unsigned failRenderTargetData = 0;     // the next n GetRenderTargetData calls fail
    HRESULT  renderTargetDataError = D3DERR_NOTAVAILABLE;
    unsigned failStretchRect = 0;          // the next n StretchRect calls fail
    bool     patchIdentity = false;
    DxProxyIdentity identity = {};
    bool     logAll = true;

    std::string Joined(const char* prefix) const;  // the log lines starting with prefix, ';'-separated
};

// Installs the proxy in place of Direct3DCreate9 (null: the library's again).
void      DxProxyInstall(DxProxy* proxy);
DxProxy*  DxProxyGet();

// Prints the machine's Direct3D setting once per program: Wine's adapter
// identity, the screen and the Windows version the prefix reports.
void DxPrintFingerprint();

// Per-test set-up: the fixture core, the executor's state left clean.
class DxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    DxFixtureCore* core = nullptr;
};
