// Chat filter: lines per second on 137-unit chat lines (the longest a chat
// message carries), against a naive scan that lowers the line and searches it
// for every word of the same list.
#include "base/rtl/str.h"
#include "net/const/constfilterchatlocal.h"

#include "bench/benchchat.h"
#include "bench/benchtime.h"

#include <stdio.h>
#include <random>
#include <string>
#include <vector>

static uintptr_t s_sink;

int main() {
    constexpr unsigned LINE = 137, LINES = 256;
    unsigned count = 0;
    const FilterRec* table = ChatFilterGetTable(&count);
    std::vector<std::wstring> words;
    BenchChatFilterWords(table, 0, CHAT_FILTER_ROOT_CHILDREN, L"", &words);

    std::mt19937 rng(105);
    std::vector<std::wstring> lines = BenchChatLines(LINE, LINES, words, rng);

    wchar_t buf[LINE + 1];
    double filter = BenchSecondsPerCall([&](unsigned call) {
        const std::wstring& line = lines[call % LINES];
        StrCopy(buf, line.c_str(), LINE + 1);
        ChatFilterText(buf, 2);
        s_sink += buf[call % LINE];
    });
    double naive = BenchSecondsPerCall([&](unsigned call) {
        const std::wstring& line = lines[call % LINES];
        StrLowerCopy(buf, line.c_str(), LINE + 1);
        for (const std::wstring& w : words) {
            if (StrStr(buf, w.c_str()))
                ++s_sink;
        }
    });
    printf("Chat filter on %u-unit lines, %u words\n", LINE, (unsigned)words.size());
    printf("filter (level 2)      %10.0f lines/s  %6.2f us/line\n", 1 / filter, filter * 1e6);
    printf("naive substring scan  %10.0f lines/s  %6.2f us/line  (filter %.0fx faster)\n", 1 / naive, naive * 1e6,
           naive / filter);
    printf("(%u)\n", (unsigned)(s_sink & 1));
    return 0;
}
