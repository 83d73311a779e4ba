/*
 * Swaps the function table of a live IDirect3DDevice9 for a patched copy, so calls the back end
 * makes on the device can be recorded and then passed to the real table. Install copies the table
 * and points the device at the copy. From then on state writes, vertex shader tokens and call
 * counts land in the one DxStateProbe that s_probe names, until Remove restores the old pointer.
 * The table and both pointers are file-wide statics, so one probe at a time can be installed, and
 * it must be removed while its device is still alive.
 */
#include "dx9probe.h"

#include <stdio.h>
#include <string.h>

namespace dx9probe {

// IDirect3DDevice9 has 119 methods, so a copy of this length takes in the whole table. The slot
// numbers are positions in that table.
constexpr unsigned DEVICE_SLOTS = 119;
constexpr unsigned SLOT_SET_RENDER_STATE = 57, SLOT_SET_STAGE_STATE = 67, SLOT_SET_SAMPLER_STATE = 69;
constexpr unsigned SLOT_CREATE_VERTEX_SHADER = 91;

DxStateProbe* s_probe;
void* s_table[DEVICE_SLOTS];

typedef HRESULT(WINAPI* SetStateProc)(IDirect3DDevice9*, DWORD, DWORD);
typedef HRESULT(WINAPI* SetStageProc)(IDirect3DDevice9*, DWORD, DWORD, DWORD);
typedef HRESULT(WINAPI* CreateVsProc)(IDirect3DDevice9*, const DWORD*, IDirect3DVertexShader9**);

// The replacements forward through this pointer and not through the device, whose table leads back
// to them and would recurse without end.
void* const* s_real;

void Log(const char* line) {
    if (s_probe && s_probe->logStates)
        s_probe->writes.push_back(line);
}

HRESULT WINAPI ProbeRenderState(IDirect3DDevice9* self, DWORD state, DWORD value) {
    // The longest line any of the three state loggers can build is "samp " with three ten-digit
    // numbers, 37 characters and the terminator, so 48 bytes never truncate.
    char line[48];
    snprintf(line, sizeof(line), "rs %lu=%lu", (unsigned long)state, (unsigned long)value);
    // Logged before the call is forwarded, so a write the device refuses is in the list too.
    Log(line);
    return ((SetStateProc)s_real[SLOT_SET_RENDER_STATE])(self, state, value);
}
HRESULT WINAPI ProbeStageState(IDirect3DDevice9* self, DWORD stage, DWORD state, DWORD value) {
    char line[48];
    snprintf(line, sizeof(line), "tss %lu %lu=%lu", (unsigned long)stage, (unsigned long)state, (unsigned long)value);
    Log(line);
    return ((SetStageProc)s_real[SLOT_SET_STAGE_STATE])(self, stage, state, value);
}
HRESULT WINAPI ProbeSamplerState(IDirect3DDevice9* self, DWORD stage, DWORD state, DWORD value) {
    char line[48];
    snprintf(line, sizeof(line), "samp %lu %lu=%lu", (unsigned long)stage, (unsigned long)state, (unsigned long)value);
    Log(line);
    return ((SetStageProc)s_real[SLOT_SET_SAMPLER_STATE])(self, stage, state, value);
}
HRESULT WINAPI ProbeCreateVs(IDirect3DDevice9* self, const DWORD* tokens, IDirect3DVertexShader9** shader) {
    if (s_probe) {
        // Counts the tokens up to and including the 0xFFFF end token: for 0xFFFE0101, 0x0000FFFF
        // the loop stops at n = 2 and both are copied.
        size_t n = 1;
        while (tokens[n - 1] != 0xFFFF)
            ++n;
        // Kept before the refusal below, so creations that are made to fail are recorded as well.
        s_probe->vertexShaders.emplace_back((const uint32_t*)tokens, (const uint32_t*)tokens + n);
        if (s_probe->failVertexShaders) {
            *shader = nullptr;
            return D3DERR_INVALIDCALL;
        }
    }
    return ((CreateVsProc)s_real[SLOT_CREATE_VERTEX_SHADER])(self, tokens, shader);
}

// The first call of a name creates its entry at zero and then raises it. logStates has no say
// here; it silences only the state writes.
void Count(const char* name) {
    if (s_probe)
        ++s_probe->calls[name];
}

// Counted pass-through calls: each forwards to the real table's slot.
#define PROBE_COUNTED(slot, name, params, args)                                   \
    HRESULT WINAPI Probe##name params {                                         \
        Count(#name);                                                           \
        typedef HRESULT(WINAPI * Proc) params;                                  \
        return ((Proc)s_real[slot])args;                                        \
    }
PROBE_COUNTED(26, CreateVertexBuffer,
              (IDirect3DDevice9 * self, UINT a, DWORD b, DWORD c, D3DPOOL d, IDirect3DVertexBuffer9** e, HANDLE* f),
              (self, a, b, c, d, e, f))
PROBE_COUNTED(27, CreateIndexBuffer,
              (IDirect3DDevice9 * self, UINT a, DWORD b, D3DFORMAT c, D3DPOOL d, IDirect3DIndexBuffer9** e, HANDLE* f),
              (self, a, b, c, d, e, f))
PROBE_COUNTED(65, SetTexture, (IDirect3DDevice9 * self, DWORD a, IDirect3DBaseTexture9* b), (self, a, b))
PROBE_COUNTED(81, DrawPrimitive, (IDirect3DDevice9 * self, D3DPRIMITIVETYPE a, UINT b, UINT c), (self, a, b, c))
PROBE_COUNTED(82, DrawIndexedPrimitive,
              (IDirect3DDevice9 * self, D3DPRIMITIVETYPE a, INT b, UINT c, UINT d, UINT e, UINT f),
              (self, a, b, c, d, e, f))
PROBE_COUNTED(87, SetVertexDeclaration, (IDirect3DDevice9 * self, IDirect3DVertexDeclaration9* a), (self, a))
PROBE_COUNTED(89, SetFVF, (IDirect3DDevice9 * self, DWORD a), (self, a))
PROBE_COUNTED(92, SetVertexShader, (IDirect3DDevice9 * self, IDirect3DVertexShader9* a), (self, a))
PROBE_COUNTED(94, SetVertexShaderConstantF, (IDirect3DDevice9 * self, UINT a, const float* b, UINT c),
              (self, a, b, c))
PROBE_COUNTED(100, SetStreamSource, (IDirect3DDevice9 * self, UINT a, IDirect3DVertexBuffer9* b, UINT c, UINT d),
              (self, a, b, c, d))
PROBE_COUNTED(104, SetIndices, (IDirect3DDevice9 * self, IDirect3DIndexBuffer9* a), (self, a))
PROBE_COUNTED(107, SetPixelShader, (IDirect3DDevice9 * self, IDirect3DPixelShader9* a), (self, a))
PROBE_COUNTED(109, SetPixelShaderConstantF, (IDirect3DDevice9 * self, UINT a, const float* b, UINT c),
              (self, a, b, c))
#undef PROBE_COUNTED

}  // namespace dx9probe

using namespace dx9probe;

bool DxStateProbe::Install(DdiId id) {
    DxDeviceContext* context = IDxGetContext(id);
    // A second Install, even by the same probe, is refused until Remove. Otherwise the patched
    // table would be saved as the real one.
    if (!context || !context->device || s_probe)
        return false;
    device = context->device;
    // A new installation records from nothing: a probe of the suite outlives
    // each test.
    writes.clear();
    vertexShaders.clear();
    calls.clear();
    // A COM object begins with the pointer to its function table. Changing that pointer redirects
    // this device alone and leaves the real table untouched.
    void*** object = (void***)device;
    m_real = *object;
    // Must be set before the device is given the new table, since each replacement forwards
    // through it.
    s_real = m_real;
    // The full copy comes first, so slots not replaced below go straight to the device.
    memcpy(s_table, m_real, sizeof(s_table));
    s_table[SLOT_SET_RENDER_STATE] = (void*)ProbeRenderState;
    s_table[SLOT_SET_STAGE_STATE] = (void*)ProbeStageState;
    s_table[SLOT_SET_SAMPLER_STATE] = (void*)ProbeSamplerState;
    s_table[SLOT_CREATE_VERTEX_SHADER] = (void*)ProbeCreateVs;
    s_table[26] = (void*)ProbeCreateVertexBuffer;
    s_table[27] = (void*)ProbeCreateIndexBuffer;
    s_table[65] = (void*)ProbeSetTexture;
    s_table[81] = (void*)ProbeDrawPrimitive;
    s_table[82] = (void*)ProbeDrawIndexedPrimitive;
    s_table[87] = (void*)ProbeSetVertexDeclaration;
    s_table[89] = (void*)ProbeSetFVF;
    s_table[92] = (void*)ProbeSetVertexShader;
    s_table[94] = (void*)ProbeSetVertexShaderConstantF;
    s_table[100] = (void*)ProbeSetStreamSource;
    s_table[104] = (void*)ProbeSetIndices;
    s_table[107] = (void*)ProbeSetPixelShader;
    s_table[109] = (void*)ProbeSetPixelShaderConstantF;
    *object = s_table;
    s_probe = this;
    return true;
}

void DxStateProbe::Remove() {
    // Makes a repeated call, or the destructor after Remove, do nothing, and keeps a probe that
    // was never installed from touching a null device.
    if (s_probe != this)
        return;
    *(void***)device = (void**)m_real;
    s_probe = nullptr;
}

std::string DxStateProbe::Joined() const {
    std::string out;
    // Writes keep their order, with a semicolon only between them: "rs 27=1;samp 1 1=3".
    for (const std::string& line : writes)
        out += (out.empty() ? "" : ";") + line;
    return out;
}

uint32_t DxProbeMakeDevice(DxFixtureCore* core, DdiId id, const DdiUpcallTable* upcalls) {
    core->mode = GR_MODE_WINDOWED;
    core->Set(GR_MODE_WINDOWED, GR_METRIC_CX, 640);
    core->Set(GR_MODE_WINDOWED, GR_METRIC_CY, 480);
    DxRecords records;
    auto& cmd = records.Add<DdiCmdCreateDevice>(DDI_CMD_CREATE_DEVICE);
    cmd.param = 0;
    cmd.upcalls = upcalls ? upcalls : DxTestUpcalls();
    uint32_t result = records.Run(id);
    // Each step runs only if the one before succeeded, so the caller gets the first failure.
    if (result == DDI_OK)
        result = DxTestApply(id, GR_PENDING_ALL);
    if (result == DDI_OK)
        result = DxTestClear(id, 0);
    return result;
}
