// A small disassembler of vs_1_1 token streams into the assembler's
// notation, one instruction per line, for golden texts and readable failures.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

std::string DxTestDisassemble(const uint32_t* tokens, size_t count);
inline std::string DxTestDisassemble(const std::vector<uint32_t>& tokens) {
    return DxTestDisassemble(tokens.data(), tokens.size());
}

// Assembles text with the platform's shader assembler (d3dx9_43.dll, loaded
// at run time); false when the library or the routine is missing or refuses.
bool DxTestAssemble(const char* text, std::vector<uint32_t>* tokens, std::string* errors);
