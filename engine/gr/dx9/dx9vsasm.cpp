// The walk of shader token streams.  Bytecode from material files is outside
// data: a driver parses it by its own tables and trusts counts and register
// numbers, so a stream is refused unless every token is accounted for.
#include "engine/gr/dx9/dx9vsasm.h"

namespace dx9vsasm {

// One row per opcode. The parameter counts cover destination, sources and raw data words, but not
// the address token that follows a relative parameter from version 2 on; the walk skips that one
// without counting it.
struct OpInfo {
    uint16_t op;
    uint8_t  minParams, maxParams;
    uint8_t  slots;          // vs_1_x slots
};

// Parameter counts (destination included); def-like opcodes carry raw data.
const OpInfo s_ops[] = {
    {0, 0, 0, 1},   {1, 2, 2, 1},   {2, 3, 3, 1},   {3, 3, 3, 1},   {4, 4, 4, 1},   {5, 3, 3, 1},
    {6, 2, 2, 1},   {7, 2, 2, 1},   {8, 3, 3, 1},   {9, 3, 3, 1},   {10, 3, 3, 1},  {11, 3, 3, 1},
    {12, 3, 3, 1},  {13, 3, 3, 1},  {14, 2, 2, 10}, {15, 2, 2, 10}, {16, 2, 2, 3},  {17, 3, 3, 1},
    {18, 4, 4, 1},  {19, 2, 2, 3},  {20, 3, 3, 4},  {21, 3, 3, 3},  {22, 3, 3, 4},  {23, 3, 3, 3},
    {24, 3, 3, 2},  {25, 1, 1, 1},  {26, 2, 2, 1},  {27, 2, 2, 1},  {28, 0, 0, 1},  {29, 0, 0, 1},
    {30, 1, 1, 0},  {31, 2, 2, 0},  {32, 3, 3, 1},  {33, 3, 3, 1},  {34, 4, 4, 1},  {35, 2, 2, 1},
    {36, 2, 2, 1},  {37, 2, 4, 1},  {38, 1, 1, 1},  {39, 0, 0, 1},  {40, 1, 1, 1},  {41, 2, 2, 1},
    {42, 0, 0, 1},  {43, 0, 0, 1},  {44, 0, 0, 1},  {45, 2, 2, 1},  {46, 2, 2, 1},  {47, 2, 2, 0},
    {48, 5, 5, 0},  {64, 1, 2, 1},  {65, 1, 1, 1},  {66, 1, 3, 1},  {67, 2, 2, 1},  {68, 2, 2, 1},
    {69, 2, 2, 1},  {70, 2, 2, 1},  {71, 2, 2, 1},  {72, 2, 2, 1},  {73, 2, 2, 1},  {74, 2, 2, 1},
    {76, 3, 3, 1},  {77, 2, 2, 1},  {78, 2, 2, 1},  {79, 2, 2, 1},  {80, 4, 4, 1},  {81, 5, 5, 0},
    {82, 2, 2, 1},  {83, 2, 2, 1},  {84, 2, 2, 1},  {85, 2, 2, 1},  {86, 2, 2, 1},  {87, 1, 1, 1},
    {88, 4, 4, 1},  {89, 3, 3, 1},  {90, 4, 4, 1},  {91, 2, 2, 1},  {92, 2, 2, 1},  {93, 5, 5, 1},
    {94, 3, 3, 1},  {95, 3, 3, 1},  {96, 1, 1, 1},  {0xFFFD, 0, 0, 0},
};

// A linear scan. Numbers in the table's gaps, such as 49 to 63 or 75, come back null, and the
// caller refuses the stream.
const OpInfo* FindOp(uint32_t op) {
    for (const OpInfo& info : s_ops)
        if (info.op == op)
            return &info;
    return nullptr;
}

// Registers per type (0 to 19) for each kind: vs 1, 2, 3, ps 1, 2, 3.  0
// means the type does not exist there; the vertex constant count is the
// device's.
constexpr uint16_t DEVICE = 0xFFFF;
// The row is the kind set by KnownVersion, the column is TypeOf's result. The test is reg >=
// limit, so a limit of 0 refuses even register 0 and a missing type needs no check of its own.
const uint16_t s_limits[6][20] = {
    {12, 16, DEVICE, 1, 3, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {32, 16, DEVICE, 1, 3, 2, 8, 16, 0, 0, 0, 0, 0, 0, 16, 1, 0, 0, 2048, 1},
    {32, 16, DEVICE, 1, 0, 0, 12, 16, 0, 0, 4, 0, 0, 0, 16, 1, 0, 0, 2048, 1},
    {6, 2, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {32, 2, 32, 8, 0, 0, 0, 16, 4, 1, 16, 0, 0, 0, 16, 1, 0, 0, 2048, 1},
    {32, 10, 224, 0, 0, 0, 0, 16, 4, 1, 16, 0, 0, 0, 16, 1, 0, 2, 2048, 1},
};

// Writes *kind only when it returns true. The high half separates vertex (0xFFFE) from pixel
// (0xFFFF) shaders: 0xFFFE0101 has major 1 and minor 1, which gives kind 0.
bool KnownVersion(uint32_t version, unsigned* kind) {
    uint32_t major = version >> 8 & 0xFF, minor = version & 0xFF;
    if (version >> 16 == 0xFFFE) {
        if (major == 1 && minor <= 1)
            *kind = 0;
        else if (major == 2 && minor <= 1)
            *kind = 1;
        else if (major == 3 && minor == 0)
            *kind = 2;
        else
            return false;
        return true;
    }
    if (version >> 16 == 0xFFFF) {
        if (major == 1 && minor >= 1 && minor <= 4)
            *kind = 3;
        else if (major == 2 && minor <= 1)
            *kind = 4;
        else if (major == 3 && minor == 0)
            *kind = 5;
        else
            return false;
        return true;
    }
    return false;
}

// Joins the split five-bit type. Type 10 is stored as 2 in bits 28-30 plus bit 11; the shift by 8
// turns bit 11 into 8, and 8 | 2 = 10.
uint32_t TypeOf(uint32_t token) { return (token >> 28 & 7) | (token >> 8 & 0x18); }

}  // namespace dx9vsasm

using namespace dx9vsasm;

// The info is cleared first and filled in only at the end token, so after a refusal it holds
// zeros. Tokens behind the end token are not looked at; info->tokens tells the caller where the
// shader stops.
const char* DxShaderCheck(const uint32_t* tokens, uint32_t count, uint32_t vsConstCount, DxShaderCheckInfo* info) {
    if (info)
        *info = DxShaderCheckInfo();
    if (!tokens || !count)
        return "no tokens";
    unsigned kind;
    if (!KnownVersion(tokens[0], &kind))
        return "unknown version token";
    // Version 1 instruction tokens carry no length, for vertex and pixel shaders alike (major1);
    // the register port, declaration and slot rules are for vs_1_x alone (vs1).
    bool vs1 = kind == 0, major1 = kind == 0 || kind == 3;
    uint32_t slots = 0;
    uint32_t declaredInputs = 0;
    uint32_t i = 1;
    while (i < count) {
        uint32_t token = tokens[i];
        uint32_t op = token & 0xFFFF;
        if (token >> 31)
            return "parameter token where an instruction belongs";
        if (op == DXOP_END) {
            if (token != DX_END_TOKEN)
                return "malformed end token";
            if (vs1 && slots > DX_VS11_SLOTS)
                return "more than 128 instruction slots";
            if (info) {
                info->version = tokens[0];
                info->slots = slots;
                info->tokens = i + 1;
            }
            return nullptr;
        }
        if (op == DXOP_COMMENT) {
            uint32_t length = token >> 16 & 0x7FFF;
            // Comparing with what is left, instead of adding the length to i, cannot overflow; i <
            // count keeps the subtraction from wrapping.
            if (length > count - i - 1)
                return "comment past the end";
            i += 1 + length;
            continue;
        }
        const OpInfo* opInfo = FindOp(op);
        if (!opInfo)
            return "unknown opcode";
        uint32_t length;
        // From version 2 on the length is in bits 24-27. In version 1 it is found by counting
        // tokens with bit 31 set, which fails for def: 1.0f is 0x3F800000, with the bit clear. Its
        // length is therefore fixed at one destination and four values.
        if (!major1) {
            length = token >> 24 & 0xF;
        } else if (op == DXOP_DEF) {
            length = 5;
        } else {
            length = 0;
            while (i + 1 + length < count && tokens[i + 1 + length] >> 31)
                ++length;
        }
        if (length > count - i - 1)
            return "instruction past the end";
        const uint32_t* p = tokens + i + 1;
        const uint32_t* end = p + length;
        uint32_t params = 0, constKey = 0xFFFFFFFFu, inputKey = 0xFFFFFFFFu;
        // Number of raw data words behind the first parameter. They can hold any bits, so they
        // must not be tested as parameter tokens.
        uint32_t raw = op == DXOP_DEF || op == 48 ? 4 : op == 47 ? 1 : 0;
        while (p < end) {
            uint32_t param = *p++;
            ++params;
            if (!(param >> 31))
                return "parameter token without its marker";
            // It names a usage, not a register, so the range check must not see it. It still
            // counts as a parameter, which makes a declaration two parameters long.
            if (op == DXOP_DCL && params == 1)
                continue;  // the usage token
            uint32_t type = TypeOf(param), reg = param & 0x7FF;
            uint32_t limit = type < 20 ? s_limits[kind][type] : 0;
            if (limit == DEVICE)
                limit = vsConstCount;
            if (reg >= limit)
                return "register out of range";
            bool relative = param & 0x2000;
            if (relative) {
                // In version 1 a relative parameter has no address token. It is accepted for
                // vertex shader constants read as sources; params == 1 is the destination.
                if (major1 && (kind != 0 || type != DXSP_CONST || params == 1))
                    return "relative addressing not allowed here";
                if (!major1) {
                    if (p >= end)
                        return "relative address token missing";
                    // The address token is consumed here without raising params, so the counts in
                    // s_ops hold with and without relative addressing. Register 0 of the two
                    // accepted types is the sole valid choice.
                    uint32_t address = *p++;
                    uint32_t addressType = TypeOf(address);
                    if (!(address >> 31) || (addressType != DXSP_ADDR && addressType != 15) || (address & 0x7FF))
                        return "bad relative address token";
                }
            }
            if (vs1 && params > 1) {
                if (type == DXSP_CONST) {
                    // The relative flag is part of the key, so c5 and c5 relative to a0.x count as
                    // two registers, while reading c5 twice is fine.
                    uint32_t key = reg | (relative ? 0x10000 : 0);
                    if (constKey != 0xFFFFFFFFu && constKey != key)
                        return "two constant registers in one instruction";
                    constKey = key;
                } else if (type == DXSP_INPUT && op != DXOP_DCL) {
                    // The limit table has already held reg below 16 for vs_1_x inputs, so the
                    // shift stays inside the 32-bit mask.
                    if (!(declaredInputs >> reg & 1))
                        return "input register read before its declaration";
                    if (inputKey != 0xFFFFFFFFu && inputKey != reg)
                        return "two input registers in one instruction";
                    inputKey = reg;
                }
            }
            if (vs1 && op == DXOP_DCL) {
                if (type != DXSP_INPUT)
                    return "declaration of a non-input register";
                declaredInputs |= 1u << reg;
            }
            if (raw && params == 1) {
                // The rest of the instruction must be exactly the raw words. Jumping to the end
                // then finishes the loop without reading them as parameters.
                if (end - p != (ptrdiff_t)raw)
                    return "definition of the wrong length";
                p = end;
                params += raw;
            }
        }
        if (params < opInfo->minParams || params > opInfo->maxParams)
            return "wrong parameter count";
        slots += opInfo->slots;
        i += 1 + length;
    }
    return "no end token";
}
