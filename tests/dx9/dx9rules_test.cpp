// The back end's pure rules: driver compatibility, vertex formats and their
// declarations, window placement, the frame-rate wait and the gamma ramp.
#include "dx9harness.h"

#include "engine/gr/grfvf.h"

namespace dx9rules {

// The low byte is the major Windows version and the next byte the minor: 0x0105 is 5.1, 0x0A04 is
// 4.10 and 0x0106 is 6.1.
constexpr uint32_t XP = 0x0105, WIN98 = 0x0A04, WIN95 = 0x0004, WIN7 = 0x0106;

// One adapter as the rules see it, then the answer expected. The flags are compared as a whole
// word, so a flag too many fails a row just as a missing one does.
struct CompatCase {
    const char* name;
    uint32_t vendor, device, os;
    uint64_t driver;
    uint32_t deviceClass, flags, tierA, tierB;
};

// The worked examples of the driver rules, each with every flag it must get.
const CompatCase s_compatCases[] = {
    {"nvidia 0x0324 on XP, 6.14.10.5665", 0x10DE, 0x0324, XP, DxDriverVersion(6, 14, 10, 5665), 47,
     COMPAT_NO_HAZE_HEIGHT | COMPAT_NO_MULTISAMPLE | COMPAT_OLD_DRIVER | COMPAT_INFO_1000000 |
         COMPAT_EMULATE_CLIP_PLANES,
     0, 1},
    {"ati on Windows 98, 4.14.1.600", 0x1002, 0x4E44, WIN98, DxDriverVersion(4, 14, 1, 600), 21,
     COMPAT_NO_PIXEL_SHADERS | COMPAT_NO_VERTEX_SHADERS | COMPAT_EMULATE_CLIP_PLANES, 1, 1},
    {"nvidia driver 6.14.10.6177 is current", 0x10DE, 0x0200, XP, DxDriverVersion(6, 14, 10, 6177), 43,
     COMPAT_LIMIT_DXT1 | COMPAT_NO_STAGE_OP_23 | COMPAT_EMULATE_CLIP_PLANES | COMPAT_INFO_1000000, 1, 1},
    {"nvidia driver 6.14.10.6176 is old", 0x10DE, 0x0200, XP, DxDriverVersion(6, 14, 10, 6176), 43,
     COMPAT_LIMIT_DXT1 | COMPAT_NO_STAGE_OP_23 | COMPAT_EMULATE_CLIP_PLANES | COMPAT_INFO_1000000 |
         COMPAT_OLD_DRIVER,
     1, 1},
    {"intel 0x2582", 0x8086, 0x2582, XP, DxDriverVersion(6, 14, 10, 4300), 30,
     COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING | COMPAT_FORCE_VS11 | COMPAT_VIDMEM_64MB | COMPAT_INFO_80 |
         COMPAT_EMULATE_CLIP_PLANES,
     1, 1},
    {"unknown vendor on Windows 95", 0x1234, 0x0001, WIN95, DxDriverVersion(4, 0, 0, 1), 0,
     COMPAT_NO_PIXEL_SHADERS | COMPAT_NO_VERTEX_SHADERS | COMPAT_EMULATE_CLIP_PLANES, 2, 2},
    {"unknown vendor on Windows 7", 0x1234, 0x0001, WIN7, DxDriverVersion(8, 0, 0, 1), 0,
     COMPAT_EMULATE_CLIP_PLANES, 2, 2},
    // The 0x1023 row's range runs backwards: no device of it gets class 57.
    {"0x1023 low end", 0x1023, 0x9800, WIN7, 0, 0, COMPAT_EMULATE_CLIP_PLANES, 2, 2},
    {"0x1023 inside", 0x1023, 0x9850, WIN7, 0, 0, COMPAT_EMULATE_CLIP_PLANES, 2, 2},
    {"0x1023 high end", 0x1023, 0x9880, WIN7, 0, 0, COMPAT_EMULATE_CLIP_PLANES, 2, 2},
    {"nvidia on Vista cannot reset", 0x10DE, 0x0400, 0x0006, DxDriverVersion(7, 15, 11, 1), 0,
     COMPAT_NO_RESET | COMPAT_INFO_1000000 | COMPAT_EMULATE_CLIP_PLANES, 2, 2},
};

TEST(DxRules, CompatibilityExamples) {
    for (const CompatCase& c : s_compatCases) {
        SCOPED_TRACE(c.name);
        DxCompat compat = IDxCompatRules(c.vendor, c.device, c.os, c.driver);
        EXPECT_EQ(compat.deviceClass, c.deviceClass);
        // On failure the XOR prints only the bits that differ, whether they are missing or extra.
        EXPECT_EQ(compat.flags, c.flags) << std::hex << (compat.flags ^ c.flags);
        EXPECT_EQ(compat.tierA, c.tierA);
        EXPECT_EQ(compat.tierB, c.tierB);
    }
    EXPECT_STREQ(IDxCompatRules(0x1023, 0x9850, WIN7, 0).vendorName, L"");
    // The vendor class is looked up apart from the device class: this adapter gets 9 here, while
    // its row in the table expects device class 0.
    EXPECT_EQ(IDxCompatRules(0x1023, 0x9850, WIN7, 0).vendorClass, 9u);
    EXPECT_STREQ(IDxCompatRules(0x10DE, 1, WIN7, 0).vendorName, L"nvidia");
}

// What the flags do to the capability word of a capable part.
TEST(DxRules, CapabilityWordFollowsCapsAndFlags) {
    // Starts from all zeros, so the part offers only what is set below.
    D3DCAPS9 caps = {};
    caps.DevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFLINEAR;
    caps.MaxAnisotropy = 8;
    caps.CubeTextureFilterCaps = D3DPTFILTERCAPS_MIPFPOINT;
    caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    caps.TextureCaps = D3DPTEXTURECAPS_POW2;
    // The later checks are written as this word less some bits. A maximum anisotropy of 8 earns
    // both the 4 and the 8 bit, and pixel shader 1.4 earns both the PS11 and the PS14 bit.
    const uint32_t full = DX_CAP_ALWAYS | DX_CAP_HAL | DX_CAP_HW_RASTER | DX_CAP_HW_TNL | DX_CAP_FULLSCREEN_GAMMA |
                          DX_CAP_ANISOTROPY_4 | DX_CAP_ANISOTROPY_8 | DX_CAP_TRILINEAR | DX_CAP_CUBE_MIPS |
                          DX_CAP_PS11 | DX_CAP_PS14 | DX_CAP_VS;
    EXPECT_EQ(IDxCapsWord(caps, D3DDEVTYPE_HAL, 0), full);
    EXPECT_EQ(IDxCapsWord(caps, D3DDEVTYPE_HAL, COMPAT_NO_ANISOTROPY), full & ~(DX_CAP_ANISOTROPY_4 | DX_CAP_ANISOTROPY_8));
    // Without pixel shaders, vertex shaders go too (the Windows 98 example).
    EXPECT_EQ(IDxCapsWord(caps, D3DDEVTYPE_HAL, COMPAT_NO_PIXEL_SHADERS | COMPAT_NO_VERTEX_SHADERS),
              full & ~(DX_CAP_PS11 | DX_CAP_VS));
    // No flag is passed this time: a part without pixel shaders must lose the vertex shader bit
    // too, although its caps still report version 1.1.
    caps.PixelShaderVersion = 0;
    EXPECT_EQ(IDxCapsWord(caps, D3DDEVTYPE_HAL, 0) & (DX_CAP_PS11 | DX_CAP_VS), 0u);
    // The Intel example: vertex shaders 1.1 forced for software processing.
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    // The caps now report neither vertex shaders nor hardware transform, yet both bits are
    // expected, so they must come from the flags. The pixel shader version has to be nonzero here,
    // since zero would clear the vertex shader bit as above.
    caps.VertexShaderVersion = 0;
    caps.DevCaps = D3DDEVCAPS_HWRASTERIZATION;
    EXPECT_EQ(IDxCapsWord(caps, D3DDEVTYPE_HAL, COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING | COMPAT_FORCE_VS11) &
                  (DX_CAP_VS | DX_CAP_HW_TNL),
              DX_CAP_VS | DX_CAP_HW_TNL);
}

TEST(DxRules, VertexFormatsMapOntoDirect3D) {
    // Direct3D keeps the number of texture sets in bits 8 to 11, while the core has one bit for
    // each set. So 0x500, with bits 8 and 10, must become 0x300: the highest set is 2, and the
    // count has to reach it.
    struct {
        uint32_t core, d3d;
    } cases[] = {
        {0x107, 0x8000 | 0x6 | 0x10 | 0x100},
        {0x341, 0x2 | D3DFVF_TANGENT_FRAME | 0x200},
        {0x500, 0x300},  // sets 0 and 2 count as three
        {0x3D, 0x2 | 0x10 | 0x40 | D3DFVF_TANGENT | D3DFVF_BITANGENT},
        {0x109, 0x2 | 0x40 | 0x100},
    };
    for (auto& c : cases)
        EXPECT_EQ(IDxFvfFromGr(c.core), c.d3d) << std::hex << c.core;
}

// Each element sits where the core's vertex layout puts it.
TEST(DxRules, DeclarationsFollowTheCoreLayout) {
    struct Expect {
        BYTE type, usage, index;
        WORD offset;
    };
    // Runs a core format through both steps, first to a Direct3D format and then to elements. The
    // count includes the end marker, hence one more than expected. The ASSERT leaves only this
    // lambda, which protects the indexing below while later formats are still checked.
    auto check = [](uint32_t core, std::vector<Expect> expected) {
        SCOPED_TRACE(core);
        D3DVERTEXELEMENT9 elements[24];
        uint32_t count = IDxBuildDeclaration(IDxFvfFromGr(core), elements, 24);
        ASSERT_EQ(count, expected.size() + 1);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(elements[i].Stream, 0);
            EXPECT_EQ(elements[i].Type, expected[i].type) << i;
            EXPECT_EQ(elements[i].Usage, expected[i].usage) << i;
            EXPECT_EQ(elements[i].UsageIndex, expected[i].index) << i;
            EXPECT_EQ(elements[i].Offset, expected[i].offset) << i;
        }
        // Direct3D finds the end of a declaration by this marker, stream 0xFF with an unused type.
        EXPECT_EQ(elements[expected.size()].Stream, 0xFF);
        EXPECT_EQ(elements[expected.size()].Type, D3DDECLTYPE_UNUSED);
    };
    // In this format the normal, tangent and binormal are packed into four bytes each, so they sit
    // at 12, 16 and 20 and the first texture set at 24. In 0x3D below they are three floats of
    // twelve bytes each.
    check(0x341, {{D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 0},
                  {D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0, 12},
                  {D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 0, 16},
                  {D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0, 20},
                  {D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0, 24},
                  {D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1, 32}});
    // Position, normal, diffuse, tangent, bitangent: the colour word comes
    // before the tangents in memory.
    check(0x3D, {{D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 0},
                 {D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12},
                 {D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 24},
                 {D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0, 28},
                 {D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0, 40}});
    // The blend indices take one four-byte word after the position, which puts the tangent at 16
    // and the texture set at 16 + 12 = 28.
    check(0x113, {{D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 0},
                  {D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0, 12},
                  {D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0, 16},
                  {D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0, 28}});
    // The vertex size must agree with the declaration: the last element of 0x3D starts at 40 and
    // takes 12 bytes, which makes 52.
    EXPECT_EQ(GrFvfGetVertexSize(0x3D), 52u);
    D3DVERTEXELEMENT9 few[2];
    // Six elements and the end marker do not fit in two entries. The answer must be 0 and not a
    // shortened declaration.
    EXPECT_EQ(IDxBuildDeclaration(IDxFvfFromGr(0x341), few, 2), 0u);
}

TEST(DxRules, FrameStylesPlaceTheWindowOnItsMonitor) {
    // The monitor lies to the right of the desktop's work area, and its own work area starts 30
    // lower and ends at 1000. Placing against the wrong rectangle therefore gives different
    // numbers.
    DxPlacement in = {};
    in.mode = GR_MODE_WINDOWED;
    in.monitorKnown = true;
    in.monitor = RECT{1280, 0, 2560, 1024};
    in.work = RECT{1280, 30, 2560, 1000};
    in.desktopWork = RECT{0, 0, 1280, 1000};
    in.topBorder = 25;
    in.x = 1400;
    in.y = 100;
    in.cx = 640;
    in.cy = 480;
    // Styles 1 and 2 ignore the requested position and size. Style 0 keeps 25 pixels in reach: at
    // x = 0 the left edge moves to 1280 + 25 - 640 = 665, and at x = 3000 to 2560 - 25 = 2535. The
    // top stays between 30 + 25 = 55, which leaves room for the border, and 1000. A size of 4000
    // is cut to what the work area holds, 1280 by 1000 - 55 = 945.
    struct {
        const char* name;
        uint32_t style;
        bool changed;
        int32_t x, y;
        uint32_t cx, cy;
        RECT expect;
    } cases[] = {
        {"style 1 covers the work area", 1, false, 1400, 100, 640, 480, {1280, 30, 2560, 1000}},
        {"style 2 covers the monitor", 2, false, 1400, 100, 640, 480, {1280, 0, 2560, 1024}},
        {"style 0 keeps a reachable position", 0, false, 1400, 100, 640, 480, {1400, 100, 2040, 580}},
        {"left of the work area", 0, false, 0, 0, 640, 480, {1280 + 25 - 640, 55, 1280 + 25, 535}},
        {"right and below", 0, false, 3000, 2000, 640, 480, {2535, 1000, 3175, 1480}},
        {"too large for the work area", 0, false, 1280, 55, 4000, 4000, {1280, 55, 2560, 55 + 945}},
        {"a new frame style starts at the corner", 0, true, 1400, 100, 640, 480, {1280, 55, 1920, 535}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same input is used for every case, so each field that varies is written again; the
        // monitor and the border stay as set above.
        in.frameStyle = c.style;
        in.frameStyleChanged = c.changed;
        in.x = c.x;
        in.y = c.y;
        in.cx = c.cx;
        in.cy = c.cy;
        RECT got = IDxPlaceRect(in);
        EXPECT_EQ(got.left, c.expect.left);
        EXPECT_EQ(got.top, c.expect.top);
        EXPECT_EQ(got.right, c.expect.right);
        EXPECT_EQ(got.bottom, c.expect.bottom);
    }
    // The input still holds the last case's position of 1400, 100 and its changed frame style. A
    // hidden window must ignore them, and the monitor's offset too, and start at 0.
    in.mode = GR_MODE_HIDDEN;
    in.cx = in.cy = 256;
    RECT hidden = IDxPlaceRect(in);
    EXPECT_EQ(hidden.left, 0);
    EXPECT_EQ(hidden.right, 256);
}

TEST(DxRules, FrameWaitAndGamma) {
    // Times are in units of 100 nanoseconds, so a millisecond is 10000, while the interval and the
    // result are in milliseconds.
    const uint64_t ms = 10000, t = 5000000;
    EXPECT_EQ(1000u / 60u, 16u);
    // Five of the 16 milliseconds have passed, so 11 remain. At 16 nothing is left, and at 40 the
    // unsigned difference must not wrap into a huge wait.
    EXPECT_EQ(IDxFrameWait(16, t, t + 5 * ms), 11u);
    EXPECT_EQ(IDxFrameWait(16, t, t + 16 * ms), 0u);
    EXPECT_EQ(IDxFrameWait(16, t, t + 40 * ms), 0u);
    EXPECT_EQ(IDxFrameWait(0, t, t), 0u);
    EXPECT_EQ(IDxFrameWait(16, t, t - ms), 0u);  // a clock that went back never sleeps long
    // Gamma is 16.16 fixed point, so 65536 is 1.0, and 0 must behave the same. Both give a
    // straight ramp, where 257 * 255 = 65535 reaches the top of the 16-bit range exactly.
    for (uint32_t gamma : {0u, 65536u})
        for (uint32_t i : {0u, 1u, 128u, 255u})
            EXPECT_EQ(IDxGammaEntry(gamma, i), 257 * i);
    EXPECT_EQ(IDxGammaEntry(2 * 65536, 64), 32831);  // floor(65535 sqrt(64/255))
    // A value too wide for 32 bits must stick at the maximum; plain truncation would give
    // 0x23456789. The next value has its top bit set but still fits, so it passes unchanged.
    EXPECT_EQ(DxSaturate32(0x123456789ull), 0xFFFFFFFFu);
    EXPECT_EQ(DxSaturate32(0x80000000ull), 0x80000000u);
}

}  // namespace dx9rules
