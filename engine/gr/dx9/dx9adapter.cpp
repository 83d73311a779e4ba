// Display adapters: what each can do as the engine's capability word, its
// video memory, and the known driver problems that apply to it (the driver
// rules below); the adapter and display-mode queries.
#include "base/os/win32/osguard.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dx9local.h"

#include <ddraw.h>
#include <dxdiag.h>
#include <string.h>
#include <wchar.h>

namespace {

// Graphics chips: vendor, device id range, vendor class, device class.
struct ChipRow {
    // Both ends of the range are inclusive, so a row for a single chip repeats its id in low and
    // high.
    uint16_t vendor, low, high;
    // These class numbers tie the tables together: s_rules, s_tiers and VendorName refer to chips
    // by them and not by PCI id. Rows start at 1 because 0 means "not found" in a result and "any"
    // in a rule. Renumbering a class means changing those places too.
    uint8_t  vendorClass, deviceClass;
};
// IDxCompatRules scans from the top and stops at the first row that holds the device id, so order
// matters where ranges overlap. Vendor 0x10DE, device 0x0324 lies in a row of class 47 and in a
// later one of class 48, and gets 47. Two vendor ids, 0x12D2 and 0x10DE, share vendor class 6, so
// the rules for that class reach both.
constexpr ChipRow s_chips[] = {
    {0x121A, 0x0003, 0x0004, 1, 1}, {0x121A, 0x0005, 0x0005, 1, 2}, {0x121A, 0x0007, 0x0007, 1, 3},
    {0x121A, 0x0009, 0x0009, 1, 4},
    {0x3D3D, 0x0004, 0x0005, 2, 5}, {0x3D3D, 0x1004, 0x1004, 2, 5}, {0x3D3D, 0x0007, 0x0007, 2, 6},
    {0x3D3D, 0x0009, 0x0009, 2, 6}, {0x3D3D, 0x0100, 0x0100, 2, 6}, {0x3D3D, 0x0301, 0x0301, 2, 6},
    {0x3D3D, 0x3D04, 0x3D07, 2, 6}, {0x3D3D, 0x000A, 0x000A, 2, 7},
    {0x1002, 0x4742, 0x4750, 3, 8}, {0x1002, 0x4C47, 0x4C54, 3, 8}, {0x1002, 0x5041, 0x5058, 3, 9},
    {0x1002, 0x5245, 0x534E, 3, 9}, {0x1002, 0x4C46, 0x4C46, 3, 9}, {0x1002, 0x4335, 0x4337, 3, 10},
    {0x1002, 0x4337, 0x4337, 3, 11}, {0x1002, 0x4C59, 0x4C5A, 3, 11}, {0x1002, 0x4C57, 0x4C57, 3, 12},
    {0x1002, 0x4237, 0x4237, 3, 13}, {0x1002, 0x4437, 0x4437, 3, 13}, {0x1002, 0x5159, 0x515A, 3, 13},
    {0x1002, 0xCAB3, 0xCAB3, 3, 13}, {0x1002, 0x5144, 0x5144, 3, 14}, {0x1002, 0x5157, 0x5157, 3, 15},
    {0x1002, 0x4242, 0x4242, 3, 16}, {0x1002, 0x5148, 0x5155, 3, 16}, {0x1002, 0x4966, 0x496F, 3, 17},
    {0x1002, 0x4C64, 0x4C64, 3, 17}, {0x1002, 0x4C66, 0x4C66, 3, 17}, {0x1002, 0x4C67, 0x4C6F, 3, 17},
    {0x1002, 0x514D, 0x516D, 3, 18}, {0x1002, 0x5833, 0x5838, 3, 18}, {0x1002, 0x7834, 0x7834, 3, 18},
    {0x1002, 0x5960, 0x5964, 3, 19}, {0x1002, 0x5940, 0x5942, 3, 19}, {0x1002, 0x5D44, 0x5D44, 3, 19},
    {0x1002, 0x5C41, 0x5C41, 3, 19}, {0x1002, 0x5C43, 0x5C43, 3, 19}, {0x1002, 0x5C61, 0x5C63, 3, 19},
    {0x1002, 0x4150, 0x4152, 3, 20}, {0x1002, 0x4E44, 0x4E45, 3, 21}, {0x1002, 0x4E64, 0x4E65, 3, 21},
    {0x1002, 0x4E50, 0x4E50, 3, 21}, {0x1002, 0x4148, 0x4148, 3, 22}, {0x1002, 0x4168, 0x4168, 3, 22},
    {0x1002, 0x4E48, 0x4E49, 3, 22}, {0x1002, 0x4E4A, 0x4E4B, 3, 22}, {0x1002, 0x4E68, 0x4E6B, 3, 22},
    {0x1002, 0x5B60, 0x5B60, 3, 23}, {0x1002, 0x5B70, 0x5B70, 3, 23}, {0x1002, 0x5B64, 0x5B64, 3, 23},
    {0x1002, 0x5B74, 0x5B74, 3, 23}, {0x1002, 0x3E50, 0x3E50, 3, 24}, {0x1002, 0x3E70, 0x3E70, 3, 24},
    {0x1002, 0x3E54, 0x3E54, 3, 24}, {0x1002, 0x3E74, 0x3E74, 3, 24}, {0x1002, 0x4A48, 0x4A4E, 3, 25},
    {0x1002, 0x4A68, 0x4A6E, 3, 25}, {0x1002, 0x5548, 0x5554, 3, 25}, {0x1002, 0x5568, 0x5568, 3, 25},
    {0x8086, 0x7800, 0x7800, 4, 26}, {0x8086, 0x7120, 0x712A, 4, 27}, {0x8086, 0x1132, 0x1132, 4, 28},
    {0x8086, 0x2562, 0x2562, 4, 29}, {0x8086, 0x2582, 0x2582, 4, 30}, {0x8086, 0x2782, 0x2782, 4, 30},
    {0x8086, 0x2592, 0x2592, 4, 30}, {0x8086, 0x2792, 0x2792, 4, 30}, {0x8086, 0x2772, 0x2772, 4, 31},
    {0x8086, 0x2776, 0x2776, 4, 31}, {0x8086, 0x27A2, 0x27A2, 4, 31}, {0x8086, 0x27A6, 0x27A6, 4, 31},
    {0x8086, 0x2972, 0x2973, 4, 31}, {0x8086, 0x29A2, 0x29A3, 4, 32}, {0x8086, 0x2A02, 0x2A03, 4, 32},
    {0x8086, 0x2992, 0x2993, 4, 32},
    {0x102B, 0x1000, 0x1001, 5, 33}, {0x102B, 0x0520, 0x0521, 5, 34}, {0x102B, 0x0525, 0x0525, 5, 35},
    {0x102B, 0x1525, 0x1525, 5, 36}, {0x102B, 0x1527, 0x1527, 5, 37}, {0x102B, 0x2527, 0x2527, 5, 37},
    {0x12D2, 0x0018, 0x0019, 6, 38},
    {0x10DE, 0x0020, 0x0020, 6, 39}, {0x10DE, 0x0028, 0x002D, 6, 40}, {0x10DE, 0x00A0, 0x00A0, 6, 40},
    {0x10DE, 0x002E, 0x002F, 6, 40}, {0x10DE, 0x0100, 0x010F, 6, 41}, {0x10DE, 0x0110, 0x011F, 6, 42},
    {0x10DE, 0x0150, 0x015F, 6, 42}, {0x10DE, 0x0170, 0x0173, 6, 42}, {0x10DE, 0x0174, 0x017C, 6, 45},
    {0x10DE, 0x0180, 0x018F, 6, 42}, {0x10DE, 0x0200, 0x020F, 6, 43}, {0x10DE, 0x0250, 0x025F, 6, 44},
    {0x10DE, 0x0280, 0x028F, 6, 44}, {0x10DE, 0x0300, 0x030F, 6, 46}, {0x10DE, 0x0310, 0x031F, 6, 46},
    {0x10DE, 0x0321, 0x0324, 6, 47}, {0x10DE, 0x0330, 0x0338, 6, 46}, {0x10DE, 0x0341, 0x0343, 6, 46},
    {0x10DE, 0x031A, 0x031B, 6, 48}, {0x10DE, 0x0324, 0x032C, 6, 48}, {0x10DE, 0x014F, 0x014F, 6, 49},
    {0x10DE, 0x0221, 0x0221, 6, 49}, {0x10DE, 0x00F3, 0x00F3, 6, 49}, {0x10DE, 0x0161, 0x0162, 6, 49},
    {0x10DE, 0x0167, 0x0167, 6, 49}, {0x10DE, 0x0164, 0x0164, 6, 49}, {0x10DE, 0x00F1, 0x00F2, 6, 50},
    {0x10DE, 0x0140, 0x0148, 6, 50}, {0x10DE, 0x0040, 0x004E, 6, 51}, {0x10DE, 0x00F0, 0x00F0, 6, 51},
    {0x10DE, 0x00F9, 0x00F9, 6, 51}, {0x10DE, 0x00C0, 0x00C1, 6, 51}, {0x10DE, 0x00C2, 0x00C2, 6, 51},
    {0x10DE, 0x00C8, 0x00C8, 6, 51}, {0x10DE, 0x00C9, 0x00C9, 6, 51}, {0x10DE, 0x0091, 0x0092, 6, 52},
    {0x10DE, 0x0099, 0x0099, 6, 52},
    {0x5333, 0x8A20, 0x8A21, 7, 53}, {0x5333, 0x8A22, 0x8A23, 7, 54}, {0x5333, 0x8C10, 0x8C12, 7, 54},
    {0x5333, 0x9102, 0x9102, 7, 55},
    {0x1039, 0x6300, 0x6300, 8, 56},
    // Its low end lies above its high end: it matches no device.
    {0x1023, 0x9880, 0x9800, 9, 57},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(sizeof(s_chips) / sizeof(s_chips[0]) == 129, "chip table rows");

constexpr uint64_t ANY_LOW = 0;
// The upper bound of a rule is exclusive, so this value stands above the versions a rule should
// take in and does not match itself.
constexpr uint64_t ANY_HIGH = DxDriverVersion(65535, 65535, 65535, 65535);
constexpr uint64_t V(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return DxDriverVersion(a, b, c, d); }

// One driver problem: the chips, systems and driver versions it covers and the flags it sets. The
// conditions must hold together for the rule to apply.
struct Rule {
    uint8_t  vendorClass, deviceClass, osClass;  // 0 = any
    // The range includes from and excludes below. The pair 4.13.1.1240 and 4.13.1.1241 therefore
    // picks out a single driver build.
    uint64_t from, below;
    uint32_t flags;
};
constexpr uint32_t NO_SHADERS = COMPAT_NO_PIXEL_SHADERS | COMPAT_NO_VERTEX_SHADERS;
// The two flags belong together: IDxCapsWord asserts that COMPAT_FORCE_VS11 never comes without
// the flag that disables hardware vertex processing.
constexpr uint32_t SOFT_VS11 = COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING | COMPAT_FORCE_VS11;
// Every matching rule adds its flags and none takes a flag away, so the order of rows has no
// effect. Vendor class 6 with driver 5.13.1.1240, for example, collects
// COMPAT_NO_WINDOWED_STENCIL, COMPAT_NO_LOCK_HINTS and COMPAT_RT_ALWAYS_DEPTH from three separate
// rows, besides those that hold for any version.
constexpr Rule s_rules[] = {
    {3, 8, 0, ANY_LOW, ANY_HIGH, COMPAT_NO_32BIT_TEXTURES},
    {3, 9, 0, ANY_LOW, ANY_HIGH, COMPAT_NO_32BIT_TEXTURES},
    {6, 38, 0, ANY_LOW, ANY_HIGH, COMPAT_INFO_20},
    {6, 0, 0, ANY_LOW, V(6, 0, 0, 0), COMPAT_NO_WINDOWED_STENCIL},
    {6, 0, 0, V(4, 13, 1, 1240), V(4, 13, 1, 1241), COMPAT_NO_LOCK_HINTS},
    {6, 0, 0, V(5, 13, 1, 1240), V(5, 13, 1, 1241), COMPAT_NO_LOCK_HINTS},
    {6, 0, 0, ANY_LOW, V(6, 13, 10, 4072), COMPAT_RT_ALWAYS_DEPTH},
    {6, 41, 0, ANY_LOW, ANY_HIGH, COMPAT_LIMIT_DXT1},
    {6, 42, 0, ANY_LOW, ANY_HIGH, COMPAT_LIMIT_DXT1},
    {6, 43, 0, ANY_LOW, ANY_HIGH, COMPAT_LIMIT_DXT1},
    {6, 43, 0, ANY_LOW, ANY_HIGH, COMPAT_NO_STAGE_OP_23},
    {6, 41, 0, ANY_LOW, ANY_HIGH, COMPAT_EMULATE_CLIP_PLANES},
    {6, 42, 0, ANY_LOW, ANY_HIGH, COMPAT_EMULATE_CLIP_PLANES},
    {6, 43, 0, ANY_LOW, ANY_HIGH, COMPAT_EMULATE_CLIP_PLANES},
    {6, 44, 0, ANY_LOW, ANY_HIGH, COMPAT_EMULATE_CLIP_PLANES},
    {6, 0, 0, ANY_LOW, ANY_HIGH, COMPAT_INFO_1000000},
    {3, 13, 0, ANY_LOW, ANY_HIGH, COMPAT_NO_ANISOTROPY},
    {3, 14, 0, ANY_LOW, ANY_HIGH, COMPAT_NO_ANISOTROPY},
    {3, 15, 0, ANY_LOW, ANY_HIGH, COMPAT_NO_ANISOTROPY},
    {6, 46, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), COMPAT_NO_HAZE_HEIGHT},
    {6, 46, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), COMPAT_NO_HAZE_HEIGHT},
    {6, 47, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), COMPAT_NO_HAZE_HEIGHT},
    {6, 47, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), COMPAT_NO_HAZE_HEIGHT},
    {6, 48, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), COMPAT_NO_HAZE_HEIGHT},
    {6, 48, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), COMPAT_NO_HAZE_HEIGHT},
    {4, 0, 0, ANY_LOW, ANY_HIGH, COMPAT_INFO_80},
    {6, 0, 2, ANY_LOW, ANY_HIGH, COMPAT_KEEP_CURSOR},
    {6, 0, 3, ANY_LOW, ANY_HIGH, COMPAT_KEEP_CURSOR},
    {3, 13, 0, V(4, 14, 10, 6094), V(4, 14, 10, 6497), COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING},
    {3, 13, 0, V(6, 14, 10, 6094), V(6, 14, 10, 6497), COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING},
    {3, 10, 0, V(4, 14, 10, 6094), V(4, 14, 10, 6497), COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING},
    {3, 10, 0, V(6, 14, 10, 6094), V(6, 14, 10, 6497), COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING},
    {4, 27, 0, ANY_LOW, ANY_HIGH, COMPAT_NO_RENDER_TARGET_TEXTURES},
    {6, 39, 0, ANY_LOW, ANY_HIGH, COMPAT_NO_RENDER_TARGET_TEXTURES},
    {6, 40, 0, ANY_LOW, ANY_HIGH, COMPAT_NO_RENDER_TARGET_TEXTURES},
    {6, 0, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), COMPAT_NO_MULTISAMPLE},
    {6, 0, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), COMPAT_NO_MULTISAMPLE},
    {3, 16, 0, ANY_LOW, ANY_HIGH, COMPAT_SOFTWARE_SKINNING},
    {3, 17, 0, ANY_LOW, ANY_HIGH, COMPAT_SOFTWARE_SKINNING},
    {3, 18, 0, ANY_LOW, ANY_HIGH, COMPAT_SOFTWARE_SKINNING},
    {3, 19, 0, ANY_LOW, ANY_HIGH, COMPAT_SOFTWARE_SKINNING},
    {4, 30, 0, ANY_LOW, ANY_HIGH, SOFT_VS11},
    {4, 31, 0, ANY_LOW, ANY_HIGH, SOFT_VS11},
    {4, 32, 0, ANY_LOW, ANY_HIGH, SOFT_VS11},
    {4, 26, 0, ANY_LOW, ANY_HIGH, COMPAT_VIDMEM_16MB},
    {4, 27, 0, ANY_LOW, ANY_HIGH, COMPAT_VIDMEM_16MB},
    {4, 28, 0, ANY_LOW, ANY_HIGH, COMPAT_VIDMEM_16MB},
    {4, 29, 0, ANY_LOW, ANY_HIGH, COMPAT_VIDMEM_16MB},
    {4, 30, 0, ANY_LOW, ANY_HIGH, COMPAT_VIDMEM_64MB},
    {4, 31, 0, ANY_LOW, ANY_HIGH, COMPAT_VIDMEM_64MB},
    {4, 32, 0, ANY_LOW, ANY_HIGH, COMPAT_VIDMEM_64MB},
    {3, 0, 1, V(4, 14, 1, 512), ANY_HIGH, NO_SHADERS},
    {3, 0, 2, V(4, 14, 1, 512), ANY_HIGH, NO_SHADERS},
    {3, 0, 3, V(4, 14, 1, 512), ANY_HIGH, NO_SHADERS},
    {0, 0, 1, ANY_LOW, ANY_HIGH, NO_SHADERS},
    {0, 0, 2, ANY_LOW, ANY_HIGH, NO_SHADERS},
    {0, 0, 3, ANY_LOW, ANY_HIGH, NO_SHADERS},
    {6, 0, 6, ANY_LOW, ANY_HIGH, COMPAT_NO_RESET},
    {3, 0, 0, V(4, 14, 10, 0), V(4, 14, 10, 9138), COMPAT_OLD_DRIVER},
    {3, 0, 0, V(6, 14, 10, 0), V(6, 14, 10, 6476), COMPAT_OLD_DRIVER},
    {6, 0, 0, V(4, 14, 10, 0), V(4, 14, 10, 6176), COMPAT_OLD_DRIVER},
    {6, 0, 0, V(6, 14, 10, 0), V(6, 14, 10, 6177), COMPAT_OLD_DRIVER},
};
static_assert(sizeof(s_rules) / sizeof(s_rules[0]) == 62, "driver rules");

// Performance tiers A and B by device class (classes not listed: 2 and 2).
struct TierRow {
    uint8_t deviceClass, a, b;
};
// Tiers run from 0 to 2. A chip that is not recognised has class 0 and keeps the default, so it
// ranks as high as class 52.
constexpr TierRow s_tiers[] = {
    {13, 1, 0}, {14, 1, 0}, {15, 1, 0}, {16, 1, 1}, {17, 1, 1}, {19, 1, 1}, {20, 1, 1}, {21, 1, 1},
    {22, 1, 1}, {23, 1, 1}, {24, 1, 1}, {25, 2, 2}, {26, 0, 0}, {27, 0, 0}, {28, 0, 0}, {29, 0, 0},
    {30, 1, 1}, {31, 1, 1}, {32, 1, 1}, {38, 0, 0}, {39, 0, 0}, {40, 0, 0}, {41, 0, 0}, {42, 0, 0},
    {43, 1, 1}, {44, 1, 1}, {45, 0, 1}, {46, 1, 1}, {47, 0, 1}, {48, 0, 1}, {49, 1, 1}, {50, 2, 2},
    {51, 2, 2}, {52, 2, 2},
};

// The results are string literals, so the pointer kept in DxCompat stays valid without an owner.
// Classes 1, 7 and 9 have chip rows but share the default case with an unknown vendor.
const wchar_t* VendorName(uint32_t vendorClass) {
    switch (vendorClass) {
    case 2: return L"3dlabs";
    case 3: return L"ati";
    case 4: return L"intel";
    case 5: return L"matrox";
    case 6: return L"nvidia";
    case 8: return L"sis";
    default: return L"";
    }
}

// Takes the result of GetVersion, whose low byte is the major version and whose next byte is the
// minor one: 0x0A04 is 4.10 and 0x0105 is 5.1. The mask drops the high word, which would otherwise
// spoil the match. An unlisted system gives 0, and then only rules with an osClass of 0 can apply.
uint32_t OsClass(uint32_t versionWord) {
    switch (versionWord & 0xFFFF) {
    case 0x0004: return 1;
    case 0x0A04: return 2;
    case 0x5A04: return 3;
    case 0x0005: return 4;
    case 0x0105: return 5;
    case 0x0006: return 6;
    default: return 0;
    }
}

// The adapter number in the commands below is an index into this list. It can differ from the
// Direct3D ordinal, because Describe adds nothing for an adapter it rejects; each entry keeps its
// own ordinal for calls to Direct3D.
TArray<DxAdapter> s_adapters;
// Says that s_videoMemory has been settled, even if the answer was 0. The one figure is shared by
// all adapters until IDxResetVideoMemory clears it.
bool     s_videoMemoryKnown;
uint64_t s_videoMemory;

// The diagnostic provider's figure for display 0, in bytes (0 when unknown).
struct DxDiagQuery {
    uint64_t bytes;
};

// Walks from the provider through the root container and the display devices to display "0" and
// reads its memory text. A failure at any step leaves query->bytes as it was, which the caller set
// to 0. The void pointer is the signature OsGuardedCall takes.
void DxDiagGuarded(void* param) {
    auto* query = (DxDiagQuery*)param;
    static const GUID s_clsid = {0xA65B8071, 0x3BFE, 0x4213, {0x9A, 0x5B, 0x49, 0x1D, 0xA4, 0x46, 0x1C, 0xA7}};
    static const GUID s_iid = {0x9C6B4CB0, 0x23F8, 0x49CC, {0xA3, 0xED, 0x45, 0xA5, 0x50, 0x00, 0xA6, 0xD2}};
    IDxDiagProvider* provider = nullptr;
    if (FAILED(CoCreateInstance(s_clsid, nullptr, CLSCTX_INPROC_SERVER, s_iid, (void**)&provider)) || !provider)
        return;
    DXDIAG_INIT_PARAMS params = {};
    // The structure has to carry its own size and the header version before Initialize is called
    // with it.
    params.dwSize = sizeof(params);
    params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
    // Keeps the provider from checking driver signatures, which can be slow and is not needed for
    // a memory size.
    params.bAllowWHQLChecks = FALSE;
    // All three start as null because the chain of calls below can stop at any link, and the
    // clean-up releases only what was obtained.
    IDxDiagContainer* root = nullptr;
    IDxDiagContainer* displays = nullptr;
    IDxDiagContainer* first = nullptr;
    if (SUCCEEDED(provider->Initialize(&params)) && SUCCEEDED(provider->GetRootContainer(&root)) && root &&
        SUCCEEDED(root->GetChildContainer(L"DxDiag_DisplayDevices", &displays)) && displays &&
        SUCCEEDED(displays->GetChildContainer(L"0", &first)) && first) {
        VARIANT value;
        // Must come before GetProp, so that VariantClear has a valid variant to work on when the
        // property cannot be read.
        VariantInit(&value);
        if (SUCCEEDED(first->GetProp(L"szDisplayMemoryEnglish", &value)) && value.vt == VT_BSTR && value.bstrVal) {
            // The number is read up to the first character that cannot belong to it, so "256.0 MB"
            // gives 256 and then 256 << 20 = 268435456 bytes. Text without a leading number gives
            // 0, which counts as unknown.
            unsigned long long megabytes = wcstoull(value.bstrVal, nullptr, 0);
            // Megabytes into bytes without wrapping.
            query->bytes = megabytes > (UINT64_MAX >> 20) ? UINT64_MAX : (uint64_t)megabytes << 20;
        }
        // Frees the string the variant holds, so the text must have been parsed by now.
        VariantClear(&value);
    }
    if (first)
        first->Release();
    if (displays)
        displays->Release();
    if (root)
        root->Release();
    provider->Release();
}

uint64_t DxDiagVideoMemory() {
    DxDiagQuery query = {};
    // CoInitialize also succeeds when this thread has already initialised COM the same way, and
    // that call needs its own CoUninitialize. It fails when the thread uses another threading
    // model; COM is usable then, so the query goes ahead, but nothing may be undone afterwards.
    bool com = SUCCEEDED(CoInitialize(nullptr));
    // The provider runs outside code, so an exception in it is caught and logged here. Whatever
    // was stored in query.bytes before the exception is still returned.
    if (!OsGuardedCall(DxDiagGuarded, &query, nullptr, nullptr, nullptr))
        LOG_AT(LOG_WARNING, "Exception while retrieving local video memory from dxdiag.");
    if (com)
        CoUninitialize();
    return query.bytes;
}

// IDirectDraw7's interface id, so no import library of DirectX is needed.
const GUID s_iidDirectDraw7 = {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};

typedef HRESULT(WINAPI* DirectDrawCreateProc)(GUID*, IDirectDraw**, IUnknown*);

// The fallback for when the diagnostic provider gives no figure. The library is loaded at run
// time, and a missing library, entry point or interface results in 0.
uint64_t DirectDrawVideoMemory() {
    HMODULE module = LoadLibraryW(L"ddraw.dll");
    if (!module)
        return 0;
    uint64_t bytes = 0;
    auto create = (DirectDrawCreateProc)(void*)GetProcAddress(module, "DirectDrawCreate");
    IDirectDraw* draw = nullptr;
    // The null device id selects the active display driver, so the figure is not tied to the
    // adapter being described.
    if (create && SUCCEEDED(create(nullptr, &draw, nullptr)) && draw) {
        IDirectDraw7* draw7 = nullptr;
        if (SUCCEEDED(draw->QueryInterface(s_iidDirectDraw7, (void**)&draw7)) && draw7) {
            DDSCAPS2 caps = {};
            // Limits the count to memory local to the display card and usable by a 3D device,
            // which leaves out shared system memory.
            caps.dwCaps = DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE;
            // DirectDraw reports in 32 bits, so this route cannot give 4 GB or more. The free
            // amount is asked for only because the call returns both; the total is used since it
            // does not depend on what is running.
            DWORD total = 0, free = 0;
            if (SUCCEEDED(draw7->GetAvailableVidMem(&caps, &total, &free)))
                bytes = total;
            draw7->Release();
        }
        draw->Release();
    }
    // Both interfaces must be released before this, as their code lives in the library.
    FreeLibrary(module);
    return bytes;
}

// A size fixed by a driver rule comes first, then the diagnostic provider, then DirectDraw. The
// flags count only on the call that settles the figure; later calls return it whatever flags they
// pass.
uint64_t VideoMemory(uint32_t compatFlags) {
    if (s_videoMemoryKnown)
        return s_videoMemory;
    // Set before the queries, so a machine where both fail is not asked again for each adapter.
    s_videoMemoryKnown = true;
    if (compatFlags & COMPAT_VIDMEM_16MB)
        s_videoMemory = 0x1000000;
    else if (compatFlags & COMPAT_VIDMEM_64MB)
        s_videoMemory = 0x4000000;
    else if (!(s_videoMemory = DxDiagVideoMemory()))
        s_videoMemory = DirectDrawVideoMemory();
    return s_videoMemory;
}

// Adds at most one entry to s_adapters, and none when the capabilities cannot be read or do not
// suit the device type. The steps depend on each other: the driver rules give the flags, and the
// flags then steer the video memory, the capability word and the multisample tests.
void Describe(IDirect3D9* d3d, UINT ordinal, D3DDEVTYPE type) {
    D3DCAPS9 caps;
    memset(&caps, 0, sizeof(caps));
    if (FAILED(d3d->GetDeviceCaps(ordinal, type, &caps)))
        return;
    bool raster = (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
    // A HAL device must rasterize in hardware and any other type must not; a mismatch is left out
    // of the list.
    if ((type == D3DDEVTYPE_HAL) != raster)
        return;
    DxAdapter adapter;
    // Steps skipped further down leave their fields at 0, such as the shader limits without
    // DX_CAP_VS and aaQuality without the quality-level fallback.
    memset(&adapter, 0, sizeof(adapter));
    adapter.ordinal = ordinal;
    adapter.deviceType = type;
    adapter.clipPlanes = caps.MaxUserClipPlanes;
    adapter.psVersion = caps.PixelShaderVersion;
    // A stage is usable only if it can both blend and have a texture, so the smaller limit counts:
    // 8 blend stages with 4 simultaneous textures give 4.
    adapter.textureStages = caps.MaxTextureBlendStages < caps.MaxSimultaneousTextures ? caps.MaxTextureBlendStages
                                                                                       : caps.MaxSimultaneousTextures;
    adapter.vsVersion = caps.VertexShaderVersion;
    adapter.tierA = adapter.tierB = 2;
    if (type == D3DDEVTYPE_HAL) {
        D3DADAPTER_IDENTIFIER9 ident;
        memset(&ident, 0, sizeof(ident));
        DX_CHECK(d3d->GetAdapterIdentifier(ordinal, 0, &ident));
        // Joins the halves into one number that compares in version order with the rule ranges:
        // 6.14.10.5664 has the halves 0x0006000E and 0x000A1620 and becomes 0x0006000E000A1620.
        // HighPart is signed, so it goes through uint32_t first to avoid sign extension.
        uint64_t driver = (uint64_t)(uint32_t)ident.DriverVersion.HighPart << 32 | ident.DriverVersion.LowPart;
        DxCompat compat = IDxCompatRules(ident.VendorId, ident.DeviceId, GetVersion(), driver);
        adapter.deviceId = ident.DeviceId;
        adapter.vendorId = ident.VendorId;
        adapter.compatFlags = compat.flags;
        adapter.tierA = compat.tierA;
        adapter.tierB = compat.tierB;
        StrCopy(adapter.vendorName, compat.vendorName, DX_VENDOR_CHARS);
    }
    if (!adapter.clipPlanes)
        adapter.compatFlags |= COMPAT_EMULATE_CLIP_PLANES;
    // Has to follow the driver rules, since two of the flags fix the size outright.
    adapter.videoMemory = VideoMemory(adapter.compatFlags);

    uint32_t word = IDxCapsWord(caps, type, adapter.compatFlags);
    // Matches the DX_CAP_VS bit that IDxCapsWord sets for this flag, whatever version the hardware
    // reported.
    if (adapter.compatFlags & COMPAT_FORCE_VS11)
        adapter.vsVersion = D3DVS_VERSION(1, 1);
    if (word & DX_CAP_VS) {
        word |= DX_CAP_VS_USABLE;
        adapter.vsInstructions = 128;
        DWORD constants = caps.MaxVertexShaderConst;
        // Keeps the count between 96 and 256: a report of 0 becomes 96, 200 stays as it is and
        // 8192 becomes 256.
        adapter.vsConstants = constants < 96 ? 96 : constants > 256 ? 256 : constants;
    }
    if (!(adapter.compatFlags & COMPAT_NO_MULTISAMPLE)) {
        static const D3DMULTISAMPLE_TYPE s_samples[] = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_3_SAMPLES,
                                                        D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES};
        // The position in s_samples selects the bit, so 2, 3, 4 and 8 samples map to four
        // consecutive bits starting at DX_CAP_MULTISAMPLE_1. The order of the array must follow
        // the order of those bits. The test is for a full-screen X8R8G8B8 target.
        for (uint32_t i = 0; i < 4; ++i)
            if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(ordinal, type, D3DFMT_X8R8G8B8, FALSE, s_samples[i], nullptr)))
                word |= DX_CAP_MULTISAMPLE_1 << i;
        DWORD levels = 0;
        // Quality levels are tried only when 2, 3 and 4 samples are all refused; support for 8
        // samples alone does not prevent it.
        if (!(word & (DX_CAP_MULTISAMPLE_1 | DX_CAP_MULTISAMPLE_2 | DX_CAP_MULTISAMPLE_3)) &&
            SUCCEEDED(d3d->CheckDeviceMultiSampleType(ordinal, type, D3DFMT_X8R8G8B8, FALSE,
                                                      D3DMULTISAMPLE_NONMASKABLE, &levels))) {
            word |= DX_CAP_MULTISAMPLE_1;
            adapter.nonMaskable = 1;
            static const uint32_t s_nvidia[DX_AA_LEVELS] = {0, 0, 1, 2, 2};
            static const uint32_t s_other[DX_AA_LEVELS] = {0, 0, 0, 1, 1};
            bool nvidia = adapter.vendorId == 0x10DE;
            // Indexed by antialiasing level. The choice goes by vendor id and not by vendor class,
            // so a chip with id 0x12D2 takes the second table although it shares class 6.
            memcpy(adapter.aaQuality, nvidia ? s_nvidia : s_other, sizeof(adapter.aaQuality));
            if (nvidia) {
                // With vendor 0x10DE, one quality level gives the first two multisample bits and
                // two or more give the first three. For other vendors a single level is enough for
                // the first and third bits, and the second stays clear.
                if (levels >= 1)
                    word |= DX_CAP_MULTISAMPLE_2;
                if (levels >= 2)
                    word |= DX_CAP_MULTISAMPLE_3;
            } else if (levels >= 1) {
                word |= DX_CAP_MULTISAMPLE_3;
            }
        }
    }
    adapter.caps = word;
    s_adapters.Add(adapter);
}

}  // namespace

// Works from its arguments and the constant tables alone, without Direct3D, so the result for any
// chip, system and driver can be had without the hardware.
DxCompat IDxCompatRules(uint32_t vendorId, uint32_t deviceId, uint32_t versionWord, uint64_t driverVersion) {
    DxCompat compat = {};
    for (const ChipRow& row : s_chips) {
        if (row.vendor != vendorId)
            continue;
        // Set before the device id is tested, so an unlisted chip of a known vendor still gets the
        // vendor-wide rules. Vendor 0x8086 with device 0x9999 ends with vendor class 4, device
        // class 0 and the flag COMPAT_INFO_80.
        compat.vendorClass = row.vendorClass;
        if (deviceId >= row.low && deviceId <= row.high) {
            compat.deviceClass = row.deviceClass;
            break;
        }
    }
    compat.osClass = OsClass(versionWord);
    for (const Rule& rule : s_rules) {
        // A zero in the rule matches anything, but a zero in compat matches only a zero in the
        // rule. An unknown chip therefore never picks up a rule written for a particular class.
        if ((rule.vendorClass && rule.vendorClass != compat.vendorClass) ||
            (rule.deviceClass && rule.deviceClass != compat.deviceClass) ||
            (rule.osClass && rule.osClass != compat.osClass))
            continue;
        if (driverVersion >= rule.from && driverVersion < rule.below)
            compat.flags |= rule.flags;
    }
    // Every result carries this flag, whether or not the chip was found.
    compat.flags |= COMPAT_EMULATE_CLIP_PLANES;
    compat.tierA = compat.tierB = 2;
    for (const TierRow& row : s_tiers)
        if (row.deviceClass == compat.deviceClass && compat.deviceClass) {
            compat.tierA = row.a;
            compat.tierB = row.b;
        }
    compat.vendorName = VendorName(compat.vendorClass);
    return compat;
}

// Turns the reported capabilities into the engine's bits and corrects them by the compatibility
// flags. The shader steps at the end depend on their order: force, then check the dependency, then
// remove.
uint32_t IDxCapsWord(const D3DCAPS9& caps, uint32_t deviceType, uint32_t compatFlags) {
    uint32_t word = DX_CAP_ALWAYS;
    if (deviceType == D3DDEVTYPE_HAL) {
        word |= DX_CAP_HAL;
        if (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION)
            word |= DX_CAP_HW_RASTER;
        if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
            word |= DX_CAP_HW_TNL;
    } else if (deviceType == D3DDEVTYPE_REF) {
        word |= DX_CAP_REF;
    }
    if (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)
        word |= DX_CAP_FULLSCREEN_GAMMA;
    if ((caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) && !(compatFlags & COMPAT_NO_ANISOTROPY)) {
        // The bits add up, so a maximum of 8 sets both the 4 and the 8 bit. With
        // COMPAT_NO_ANISOTROPY none is set, whatever the driver reports.
        if (caps.MaxAnisotropy > 3)
            word |= DX_CAP_ANISOTROPY_4;
        if (caps.MaxAnisotropy > 7)
            word |= DX_CAP_ANISOTROPY_8;
        if (caps.MaxAnisotropy > 15)
            word |= DX_CAP_ANISOTROPY_16;
    }
    if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR)
        word |= DX_CAP_TRILINEAR;
    if (caps.CubeTextureFilterCaps & D3DPTFILTERCAPS_MIPFPOINT)
        word |= DX_CAP_CUBE_MIPS;
    // These bits add up as well: pixel shader 2.0 sets all three. A device without pixel shaders
    // reports a version below 1.1 and sets none.
    if (caps.PixelShaderVersion >= D3DPS_VERSION(1, 1))
        word |= DX_CAP_PS11;
    if (caps.PixelShaderVersion >= D3DPS_VERSION(1, 4))
        word |= DX_CAP_PS14;
    if (caps.PixelShaderVersion >= D3DPS_VERSION(2, 0))
        word |= DX_CAP_PS20;
    if (caps.VertexShaderVersion >= D3DVS_VERSION(1, 1))
        word |= DX_CAP_VS;
    // The conditional capability counts too, although Direct3D then allows other sizes only with
    // restrictions such as clamped addressing and no mipmaps.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || !(caps.TextureCaps & D3DPTEXTURECAPS_POW2))
        word |= DX_CAP_ANY_TEXTURE_SIZE;
    if (compatFlags & COMPAT_FORCE_VS11) {
        ASSERT_TEXT(compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING,
                    "device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
        // Both bits are set from the flag alone, even if the device reports neither vertex shaders
        // nor hardware transform.
        word |= DX_CAP_VS | DX_CAP_HW_TNL;
    }
    // Vertex shaders are offered only along with pixel shaders, and this covers forced ones
    // because it comes after them. It must stay ahead of the removals: a device with both kinds
    // and only COMPAT_NO_PIXEL_SHADERS set keeps DX_CAP_VS, which it would lose if DX_CAP_PS11
    // were cleared first.
    if (!(word & DX_CAP_PS11))
        word &= ~DX_CAP_VS;
    if (compatFlags & COMPAT_NO_PIXEL_SHADERS)
        word &= ~DX_CAP_PS11;
    if (compatFlags & COMPAT_NO_VERTEX_SHADERS)
        word &= ~DX_CAP_VS;
    return word;
}

// Rebuilds the list from scratch, so indexes from an earlier enumeration may no longer fit. The
// cached video memory survives it unless IDxResetVideoMemory is called first.
void IDxEnumAdapters(IDirect3D9* d3d) {
    ASSERT_TEXT(d3d, "d3d");
    // Done before the null test, so a call without Direct3D leaves an empty list and not a stale
    // one.
    s_adapters.SetCount(0);
    if (!d3d)
        return;
    UINT count = d3d->GetAdapterCount();
    for (UINT ordinal = 0; ordinal < count && ordinal < 64; ++ordinal)
        Describe(d3d, ordinal, D3DDEVTYPE_HAL);
}

// On a bad index dest is left untouched. The caller gets its own copy, which a later enumeration
// does not change.
bool IDxAdapterCopy(uint32_t index, DxAdapter* dest) {
    if (index >= s_adapters.Count())
        return false;
    *dest = s_adapters[index];
    return true;
}

uint32_t IDxAdapterCount() { return s_adapters.Count(); }

void IDxFreeAdapters() { s_adapters.Free(); }

// Affects only adapters described afterwards; entries already in the list keep the figure they
// were given.
void IDxResetVideoMemory() {
    s_videoMemoryKnown = false;
    s_videoMemory = 0;
}

// Each output is optional and is skipped when its pointer is null. The description is asked for
// afresh, while the capabilities and the memory size come from the list.
uint32_t IDxEnumAdapterCmd(const DdiCmdEnumAdapters* cmd) {
    IDirect3D9* d3d = DxGetDirect3D();
    if (!d3d)
        return DDI_ERR_NO_DIRECT3D;
    if (cmd->adapter >= s_adapters.Count())
        return DDI_ERR_NO_DEVICE;
    const DxAdapter& adapter = s_adapters[cmd->adapter];
    D3DADAPTER_IDENTIFIER9 ident;
    // If the query fails, the zeroed identifier still yields a terminated description.
    memset(&ident, 0, sizeof(ident));
    HRESULT result = d3d->GetAdapterIdentifier(adapter.ordinal, 0, &ident);
    ASSERT_TEXT(!FAILED(result), "!FAILED(result)");
    if (cmd->desc && cmd->descChars) {
        // The conversion below is given a length of -1 and reads up to the terminator, so one has
        // to be there. The store after it likewise ends the wide text when the caller's buffer is
        // too short; descChars counts wide characters, not bytes.
        ident.Description[sizeof(ident.Description) - 1] = 0;
        MultiByteToWideChar(CP_ACP, 0, ident.Description, -1, (wchar_t*)cmd->desc, (int)cmd->descChars);
        ((wchar_t*)cmd->desc)[cmd->descChars - 1] = 0;
    }
    // What goes out through this field is the capability word, not the driver problem flags of the
    // same name in DxAdapter.
    if (cmd->compatFlags)
        *cmd->compatFlags = adapter.caps;
    if (cmd->videoMemory)
        *cmd->videoMemory = DxSaturate32(adapter.videoMemory);
    return DDI_OK;
}

// The mode number counts only the X8R8G8B8 modes of the adapter. A caller can list them by
// counting up from 0 until DDI_ERR_NO_MODE comes back.
uint32_t IDxEnumModeCmd(const DdiCmdEnumModes* cmd) {
    IDirect3D9* d3d = DxGetDirect3D();
    if (!d3d)
        return DDI_ERR_NO_DIRECT3D;
    if (cmd->adapter >= s_adapters.Count())
        return DDI_ERR_NO_DEVICE;
    UINT ordinal = s_adapters[cmd->adapter].ordinal;
    if (cmd->mode >= d3d->GetAdapterModeCount(ordinal, D3DFMT_X8R8G8B8))
        return DDI_ERR_NO_MODE;
    D3DDISPLAYMODE mode;
    memset(&mode, 0, sizeof(mode));
    HRESULT result = d3d->EnumAdapterModes(ordinal, D3DFMT_X8R8G8B8, cmd->mode, &mode);
    ASSERT_TEXT(!FAILED(result), "!FAILED(result)");
    // The three 8-bit-per-channel formats count as 24 bits, without the alpha or unused byte;
    // anything else is reported as 16, including the zeroed mode left by a failed query.
    bool wide = mode.Format == D3DFMT_R8G8B8 || mode.Format == D3DFMT_A8R8G8B8 || mode.Format == D3DFMT_X8R8G8B8;
    if (cmd->width)
        *cmd->width = mode.Width;
    if (cmd->height)
        *cmd->height = mode.Height;
    if (cmd->colorBits)
        *cmd->colorBits = wide ? 24 : 16;
    if (cmd->refreshRate)
        *cmd->refreshRate = mode.RefreshRate;
    return DDI_OK;
}
