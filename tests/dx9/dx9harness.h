// Test harness of the Direct3D 9 back end: a fixture core that answers the
// upcalls from plain arrays, a builder of command records, and a Direct3D
// proxy that stands in for Direct3DCreate9.  The proxy hands out Wine's real
// objects with interface tables of our own in front: chosen calls are logged,
// patched or made to fail by ordinal, everything else passes straight through.
#pragma once

#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9local.h"

#include "vxtest.h"

#include <string>
#include <vector>

// The core side: three modes of 26 metrics with their set bits, the mode,
// the title and the counters the back end adds to.
struct DxFixtureCore {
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
