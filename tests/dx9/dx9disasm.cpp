/*
 * Turns a shader token stream into text, and text into tokens through the D3DX assembler.
 * DxTestDisassemble walks the stream once: the version token first, then one instruction at a time
 * until the end token or the end of the array. It hands the opcode to OpName and the operands to
 * Dest or Source, which both build on Register and add their own mask, sign or swizzle. The two
 * directions share no state; the assembler side keeps just the handle of its library between
 * calls.
 */
#include "dx9disasm.h"

#include <windows.h>
#include <d3dx9shader.h>
#include <stdio.h>
#include <string.h>

namespace dx9disasm {

// The opcode is the index into the table, so the order of the names must not change: 4 gives
// "mad", and 25 or above gives "?".
const char* OpName(uint32_t op) {
    static const char* const names[] = {"nop", "mov", "add", "sub", "mad", "mul", "rcp", "rsq", "dp3", "dp4",
                                        "min", "max", "slt", "sge", "exp", "log", "lit", "dst", "lrp", "frc",
                                        "m4x4", "m4x3", "m3x4", "m3x3", "m3x2"};
    return op < sizeof(names) / sizeof(names[0]) ? names[op] : "?";
}

std::string Register(uint32_t token) {
    // The register type is split in the token: bits 28-30 are its low three bits and bits 11-12
    // its high two. 0x90E40001 gives type 1, number 1, so "v1".
    uint32_t type = (token >> 28 & 7) | (token >> 8 & 0x18), n = token & 0x7FF;
    char text[32];
    switch (type) {
    case 0: snprintf(text, sizeof(text), "r%u", n); break;
    case 1: snprintf(text, sizeof(text), "v%u", n); break;
    case 2:
        if (token & 0x2000)
            snprintf(text, sizeof(text), "c[a0.x + %u]", n);
        else
            snprintf(text, sizeof(text), "c%u", n);
        break;
    case 3: snprintf(text, sizeof(text), "a%u", n); break;
    case 4: snprintf(text, sizeof(text), "%s", n == 0 ? "oPos" : n == 1 ? "oFog" : "oPts"); break;
    case 5: snprintf(text, sizeof(text), "oD%u", n); break;
    case 6: snprintf(text, sizeof(text), "oT%u", n); break;
    default: snprintf(text, sizeof(text), "?%u_%u", type, n); break;
    }
    return text;
}

std::string Dest(uint32_t token) {
    std::string text = Register(token);
    uint32_t mask = token >> 16 & 0xF;
    // A full mask is left unwritten; 0x7 gives ".xyz".
    if (mask != 0xF) {
        text += '.';
        for (unsigned i = 0; i < 4; ++i)
            if (mask >> i & 1)
                text += "xyzw"[i];
    }
    return text;
}

std::string Source(uint32_t token) {
    std::string text = (token >> 24 & 0xF) == 1 ? "-" : "";
    text += Register(token);
    uint32_t swizzle = token >> 16 & 0xFF;
    // 0xE4 is the identity swizzle, two bits per component from the lowest up, and is left out.
    // 0x1B reads as 3, 2, 1, 0 and gives ".wzyx"; 0x00 shrinks to ".x".
    if (swizzle != 0xE4) {
        char c[4];
        for (unsigned i = 0; i < 4; ++i)
            c[i] = "xyzw"[swizzle >> (2 * i) & 3];
        text += '.';
        if (c[0] == c[1] && c[1] == c[2] && c[2] == c[3])
            text += c[0];
        else
            text.append(c, 4);
    }
    return text;
}

const char* Usage(uint32_t usage) {
    switch (usage) {
    case 0: return "position";
    case 2: return "blendindices";
    case 3: return "normal";
    case 5: return "texcoord";
    case 6: return "tangent";
    case 7: return "binormal";
    case 10: return "color";
    default: return "?";
    }
}

}  // namespace dx9disasm

using namespace dx9disasm;

std::string DxTestDisassemble(const uint32_t* tokens, size_t count) {
    std::string out;
    if (!count)
        return out;
    char line[160];
    snprintf(line, sizeof(line), "%s_%u_%u\n", tokens[0] >> 16 == 0xFFFE ? "vs" : "ps", tokens[0] >> 8 & 0xFF,
             tokens[0] & 0xFF);
    out += line;
    size_t i = 1;
    while (i < count) {
        uint32_t token = tokens[i], op = token & 0xFFFF;
        if (op == 0xFFFF)
            break;
        size_t n = 0;
        // The four constants are raw floats whose top bit is just their sign, so the operand scan
        // below can't measure this instruction; its length is fixed at six tokens.
        if (op == 81) {
            float f[4];
            memcpy(f, tokens + i + 2, sizeof(f));
            snprintf(line, sizeof(line), "def %s, %g, %g, %g, %g\n", Register(tokens[i + 1]).c_str(), f[0], f[1], f[2],
                     f[3]);
            out += line;
            i += 6;
            continue;
        }
        // Operand tokens have bit 31 set and opcode tokens have it clear, so the run ends at the
        // next instruction.
        while (i + 1 + n < count && tokens[i + 1 + n] >> 31)
            ++n;
        if (op == 31 && n == 2) {
            uint32_t usage = tokens[i + 1];
            std::string name = Usage(usage & 0x1F);
            // Index 0 is not written: 0x80000005 gives "texcoord", 0x80010005 gives "texcoord1".
            if (usage >> 16 & 0xF)
                name += std::to_string(usage >> 16 & 0xF);
            out += "dcl_" + name + " " + Register(tokens[i + 2]) + "\n";
        } else {
            std::string text = OpName(op);
            // The first operand is the destination, the others are sources: 0x00000001,
            // 0xC00F0000, 0x90E40000 becomes "mov oPos, v0".
            for (size_t k = 0; k < n; ++k)
                text += (k ? ", " : " ") + (k ? Source(tokens[i + 1 + k]) : Dest(tokens[i + 1 + k]));
            out += text + "\n";
        }
        i += 1 + n;
    }
    return out;
}

bool DxTestAssemble(const char* text, std::vector<uint32_t>* tokens, std::string* errors) {
    typedef HRESULT(WINAPI * AssembleProc)(LPCSTR, UINT, const D3DXMACRO*, LPD3DXINCLUDE, DWORD, LPD3DXBUFFER*,
                                           LPD3DXBUFFER*);
    // Loaded on the first call and kept; a failed load is remembered too, so later calls also
    // return false.
    static HMODULE s_module = LoadLibraryW(L"d3dx9_43.dll");
    auto assemble = s_module ? (AssembleProc)(void*)GetProcAddress(s_module, "D3DXAssembleShader") : nullptr;
    if (!assemble)
        return false;
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* messages = nullptr;
    HRESULT result = assemble(text, (UINT)strlen(text), nullptr, nullptr, 0, &shader, &messages);
    // Messages can accompany a success as well, so they are copied before the result is checked.
    if (messages) {
        if (errors)
            errors->assign((const char*)messages->GetBufferPointer(), messages->GetBufferSize());
        messages->Release();
    }
    if (FAILED(result) || !shader)
        return false;
    const uint32_t* words = (const uint32_t*)shader->GetBufferPointer();
    // The words point into the shader's buffer, so they must be copied before its release. On
    // failure the caller's tokens stay as they were.
    tokens->assign(words, words + shader->GetBufferSize() / 4);
    shader->Release();
    return true;
}
