// A small assembler of sound scripts for the tests, the fuzzer's seeds and
// the benchmark: one instruction a line ("push 250", "jz done", "done:"),
// ';' starts a comment; names are the script's string table.  The result is
// a whole script file (the project's chunked container of type 8).
#pragma once

#include "base/rtl/riff.h"

#include <stdint.h>
#include <stdlib.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sndscriptasm {

// The mnemonic of each opcode, in opcode order.
inline const char* const OPS[48] = {
    "pushr", "setr", "push", "pop", "add", "sub", "lt", "jz", "jnz", "jmp", "end", "wait",
    "rand", "play", "pan", "vol", "pitch", "mode3d", "prio", "duration", "volenv", "panenv", "pitchenv", "volcb",
    "category", "musicsel", "music", "waitsounds", "eq", "env", "musicalive", "stopmusic", "musicstate", "interface", "musicsel2", "musicbit",
    "filter", "callback", "fademusic", "randnot", "ne", "typescale", "envfade", "distance", "setvar", "getvar", "setglobal", "getglobal",
};

// Byte code of the text; labels may be used before they are defined.  An
// unknown mnemonic or label is an empty result.  "byte n" emits one raw byte.
inline std::vector<uint8_t> Assemble(const std::string& text) {
    std::vector<uint8_t> code;
    std::map<std::string, unsigned> labels;
    std::vector<std::pair<size_t, std::string>> fixups;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find(';'));
        std::istringstream words(line);
        std::string op, arg;
        if (!(words >> op))
            continue;
        if (op.back() == ':') {
            labels[op.substr(0, op.size() - 1)] = (unsigned)code.size();
            continue;
        }
        words >> arg;
        if (op == "byte") {
            code.push_back((uint8_t)strtol(arg.c_str(), nullptr, 0));
            continue;
        }
        unsigned opcode = 48;
        for (unsigned i = 0; i < 48; ++i)
            if (op == OPS[i])
                opcode = i;
        if (opcode == 48)
            return {};
        code.push_back((uint8_t)opcode);
        if (opcode <= 1) {
            code.push_back((uint8_t)strtol(arg.c_str(), nullptr, 0));
        } else if (opcode == 2) {
            const uint32_t v = (uint32_t)strtoll(arg.c_str(), nullptr, 0);
            for (unsigned i = 0; i < 4; ++i)
                code.push_back((uint8_t)(v >> (8 * i)));
        } else if (opcode >= 7 && opcode <= 9) {
            fixups.emplace_back(code.size(), arg);
            code.push_back(0);
            code.push_back(0);
        }
    }
    for (const auto& f : fixups) {
        const auto at = labels.find(f.second);
        if (at == labels.end())
            return {};
        code[f.first] = (uint8_t)at->second;
        code[f.first + 1] = (uint8_t)(at->second >> 8);
    }
    return code;
}

// A script file of the names (string table) and the byte code.
inline std::string ScriptFile(const std::vector<std::u16string>& names, const std::vector<uint8_t>& code) {
    HRiff riff = RiffCreate(8);
    TArray<uint8_t>* table = RiffChunkWriteLock(riff, 1);
    for (const std::u16string& name : names) {
        for (char16_t c : name) {
            table->Add((uint8_t)c);
            table->Add((uint8_t)(c >> 8));
        }
        table->Add(0);
        table->Add(0);
    }
    RiffChunkWriteUnlock(riff, 1);
    TArray<uint8_t>* bytes = RiffChunkWriteLock(riff, 2);
    for (uint8_t b : code)
        bytes->Add(b);
    RiffChunkWriteUnlock(riff, 2);
    TArray<uint8_t> out;
    RiffSave(riff, &out);
    HandleClose(riff);
    return std::string((const char*)out.Ptr(), out.Count());
}

inline std::string ScriptFile(const std::vector<std::u16string>& names, const std::string& text) {
    return ScriptFile(names, Assemble(text));
}

}  // namespace sndscriptasm
