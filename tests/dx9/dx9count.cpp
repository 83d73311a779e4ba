/*
 * Counts device calls by swapping method tables inside the COM objects rather than wrapping them.
 * Once installed, CountCreate gives each new IDirect3D9 a copied table whose CreateDevice entry is
 * CountCreateDevice, and that in turn points each new device at a table of counting thunks. The
 * thunks, the total and the reset share one array of counters. Both replacement tables are static
 * and filled once, from the first object seen.
 */
#include "dx9count.h"

#include "engine/gr/dx9/dx9local.h"

#include <string.h>

#if defined(__x86_64__)

// The two .rept counts in the assembler repeat this number as a literal, so they must change
// together.
constexpr unsigned DX_COUNT_SLOTS = 119;  // IUnknown's three and IDirect3DDevice9's own

// The thunks read these by symbol: the real entry of each slot and one
// counter per slot.
extern "C" {
// Slot n lies at byte 8 * n, so slot 3 is read at offset 24.
void*    g_vxDxCountReal[DX_COUNT_SLOTS];
uint64_t g_vxDxCountHits[DX_COUNT_SLOTS];
extern void* const g_vxDxCountThunks[DX_COUNT_SLOTS];
}

// Thunk n adds one to its counter and jumps to the real entry with every
// register and stack argument untouched, whatever the method's signature.
asm(R"(
    .altmacro
    .macro VX_DX_THUNK n
    .text
    .p2align 4
vx_dx_count_thunk_\n:
    incq g_vxDxCountHits+8*\n(%rip)
    jmp *g_vxDxCountReal+8*\n(%rip)
    .endm
    .macro VX_DX_THUNK_ADDR n
    .quad vx_dx_count_thunk_\n
    .endm
    .set vx_dx_i, 0
    .rept 119
    VX_DX_THUNK %vx_dx_i
    .set vx_dx_i, vx_dx_i + 1
    .endr
    .section .rdata,"dr"
    .p2align 3
    .globl g_vxDxCountThunks
g_vxDxCountThunks:
    .set vx_dx_i, 0
    .rept 119
    VX_DX_THUNK_ADDR %vx_dx_i
    .set vx_dx_i, vx_dx_i + 1
    .endr
    .text
    .noaltmacro
)");

namespace {

constexpr unsigned SLOT_CREATE_DEVICE = 16;  // IDirect3D9::CreateDevice
// Also the mark that s_d3dTable is filled: null until the first CountCreate that succeeds.
void** s_realD3d;
// Slots 0 to 16, CreateDevice being the last.
void*  s_d3dTable[17];
void*  s_deviceTable[DX_COUNT_SLOTS];
bool   s_deviceTableMade;

typedef HRESULT(WINAPI* CreateDeviceProc)(IDirect3D9*, UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                          IDirect3DDevice9**);

HRESULT WINAPI CountCreateDevice(IDirect3D9* self, UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    const HRESULT result =
        ((CreateDeviceProc)s_realD3d[SLOT_CREATE_DEVICE])(self, adapter, type, window, behaviour, params, device);
    if (SUCCEEDED(result) && *device) {
        void*** object = (void***)*device;
        if (!s_deviceTableMade) {
            // The real entries must be in place before the object gets the new table, since a
            // thunk jumps through them at once.
            memcpy(g_vxDxCountReal, *object, sizeof(g_vxDxCountReal));
            memcpy(s_deviceTable, g_vxDxCountThunks, sizeof(s_deviceTable));
            s_deviceTableMade = true;
        }
        *object = s_deviceTable;
    }
    return result;
}

IDirect3D9* WINAPI CountCreate(UINT sdk) {
    typedef IDirect3D9*(WINAPI * CreateProc)(UINT);
    HMODULE module = LoadLibraryW(L"d3d9.dll");
    auto create = module ? (CreateProc)(void*)GetProcAddress(module, "Direct3DCreate9") : nullptr;
    IDirect3D9* d3d = create ? create(sdk) : nullptr;
    if (!d3d)
        return nullptr;
    // A COM object starts with the pointer to its method table; replacing that pointer leaves the
    // library's own table unwritten.
    void*** object = (void***)d3d;
    if (!s_realD3d) {
        s_realD3d = *object;
        memcpy(s_d3dTable, s_realD3d, sizeof(s_d3dTable));
        s_d3dTable[SLOT_CREATE_DEVICE] = (void*)CountCreateDevice;
    }
    *object = s_d3dTable;
    return d3d;
}

}  // namespace

bool DxCountAvailable() { return true; }
// Objects already made keep their replaced tables, so their devices go on counting after an
// uninstall.
void DxCountInstall(bool install) { DxSetCreateProc(install ? CountCreate : nullptr); }
uint64_t DxCountCalls() {
    uint64_t total = 0;
    for (uint64_t hits : g_vxDxCountHits)
        total += hits;
    return total;
}
void DxCountReset() { memset(g_vxDxCountHits, 0, sizeof(g_vxDxCountHits)); }

#else

bool     DxCountAvailable() { return false; }
void     DxCountInstall(bool) {}
uint64_t DxCountCalls() { return 0; }
void     DxCountReset() {}

#endif
