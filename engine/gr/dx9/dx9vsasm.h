// Direct3D 9 shader tokens: the opcodes and register types the back end
// writes, and the walk that every token stream passes before it reaches the
// driver (generated shaders and bytecode from material files alike).
#pragma once

#include <stdint.h>

enum : uint32_t {
    DXOP_MOV = 1, DXOP_ADD = 2, DXOP_MAD = 4, DXOP_MUL = 5, DXOP_RCP = 6, DXOP_RSQ = 7, DXOP_DP3 = 8,
    DXOP_DP4 = 9, DXOP_MIN = 10, DXOP_MAX = 11, DXOP_SLT = 12, DXOP_M4x4 = 20, DXOP_M4x3 = 21,
    DXOP_M3x4 = 22, DXOP_M3x3 = 23, DXOP_M3x2 = 24, DXOP_DCL = 31, DXOP_DEF = 81,
    DXOP_COMMENT = 0xFFFE, DXOP_END = 0xFFFF,
};
constexpr uint32_t DX_VS_1_1 = 0xFFFE0101u;
constexpr uint32_t DX_END_TOKEN = 0x0000FFFFu;

// Register types (bits 28-30 of a parameter token, bits 11-12 above them).
enum : uint32_t {
    DXSP_TEMP = 0, DXSP_INPUT = 1, DXSP_CONST = 2, DXSP_ADDR = 3, DXSP_RASTOUT = 4, DXSP_ATTROUT = 5,
    DXSP_TEXCRDOUT = 6,
};

// Declaration usages.
enum : uint32_t {
    DXDECL_POSITION = 0, DXDECL_BLENDINDICES = 2, DXDECL_NORMAL = 3, DXDECL_TEXCOORD = 5, DXDECL_TANGENT = 6,
    DXDECL_BINORMAL = 7, DXDECL_COLOR = 10,
};

// vs_1_1's limits, which Wine does not enforce.
constexpr uint32_t DX_VS11_TEMPS = 12;
constexpr uint32_t DX_VS11_SLOTS = 128;

struct DxShaderCheckInfo {
    uint32_t version;      // the version token
    uint32_t slots;        // instruction slots (vs_1_x)
    uint32_t tokens;       // tokens up to and with the end token
};

// Null when the stream may go to the driver: a known vertex or pixel shader
// version, every instruction and comment inside `count` tokens, known
// opcodes with their parameter counts, register numbers within the
// version's limits (vertex constants below vsConstCount) and the end token.
// vs_1_x streams must also keep vs_1_1's rules: at most 12 temporaries and
// 128 slots, one constant and one input register per instruction, inputs
// declared before use.  Else the reason.
const char* DxShaderCheck(const uint32_t* tokens, uint32_t count, uint32_t vsConstCount,
                          DxShaderCheckInfo* info = nullptr);
