// Chat lines for the chat filter benchmarks: everyday chat words (some of them
// CJK) up to the line's length, with words of the listed ones in one line of
// eight.
#pragma once

#include "net/const/constfilterchatlocal.h"

#include <random>
#include <string>
#include <vector>

inline std::vector<std::wstring> BenchChatLines(unsigned units, unsigned count, const std::vector<std::wstring>& listed,
                                                std::mt19937& rng) {
    const wchar_t* chat[] = { L"anyone", L"for", L"the", L"Ashen", L"Vault", L"run?", L"need", L"a", L"healer,",
                              L"LFG", L"2", L"more", L"gg", L"wp!", L"selling", L"runes", L"pm", L"me", L"lol",
                              L"\x3042\x308A\x304C\x3068\x3046", L"\xC548\xB155", L"\x4F60\x597D" };
    std::vector<std::wstring> lines;
    for (unsigned n = 0; n < count; ++n) {
        std::wstring line;
        while (line.size() < units) {
            if (n % 8 == 0 && rng() % 10 == 0)
                line += listed[rng() % listed.size()];
            else
                line += chat[rng() % (sizeof(chat) / sizeof(chat[0]))];
            line += L' ';
        }
        line.resize(units);
        lines.push_back(line);
    }
    return lines;
}

// Every word the chat filter's table lists (at either level), spelled out
// from its tree.
inline void BenchChatFilterWords(const FilterRec* table, unsigned first, unsigned count, const std::wstring& prefix,
                                 std::vector<std::wstring>* out) {
    for (unsigned i = first; i < first + count; ++i) {
        const std::wstring word = prefix + (wchar_t)table[i].ch;
        if (table[i].level[0] || table[i].level[1])
            out->push_back(word);
        BenchChatFilterWords(table, table[i].firstChild, table[i].childCount, word, out);
    }
}
