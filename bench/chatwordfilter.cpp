// Chat word filter: lines per second through ChatFilterApply on 137-unit chat
// lines (the longest a chat message carries) with a player's list of 40
// entries in "ChatFilter.ini", at level 0 (the player's list alone) and level
// 2 (the built-in filter first); the lists' stage alone; and a naive scan of
// the same entries that folds every position of the line.
#include "base/os/win32/exe/exeapp.h"
#include "base/rtl/str.h"
#include "vx/chat/ctfilter.h"
#include "vx/chat/ctfilterint.h"

#include "bench/benchchat.h"
#include "bench/benchtime.h"

#include <windows.h>

#include <stdio.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

static uintptr_t s_sink;

int main() {
    constexpr unsigned LINE = 137, LINES = 256;
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring folder = std::wstring(dir) + L"vxbench-chatfilter";
    CreateDirectoryW(folder.c_str(), nullptr);
    ExeSetDataDir(folder.c_str());

    // 40 made-up words: 20 anywhere, 15 whole words, 5 that suppress.
    std::vector<std::wstring> words;
    std::mt19937 rng(123);
    std::wstring file = L"\xFEFF[ChatFilter]\r\n";
    for (unsigned i = 0; i < 40; ++i) {
        std::wstring word;
        for (unsigned n = 4 + rng() % 4; n; --n)
            word += (wchar_t)(L'a' + rng() % 26);
        words.push_back(word);
        file += word + (i < 20 ? L"=Censor" : i < 35 ? L"=Censor,Word" : L"=Suppress,Word") + L"\r\n";
    }
    std::wstring path = folder + L"\\ChatFilter.ini";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, file.data(), (DWORD)(file.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(h);

    // A listed word (never a suppressing one) in one line of eight.
    std::vector<std::wstring> lines =
        BenchChatLines(LINE, LINES, std::vector<std::wstring>(words.begin(), words.begin() + 35), rng);

    wchar_t buf[LINE + 1];
    auto apply = [&](unsigned level) {
        return BenchSecondsPerCall([&](unsigned call) {
            StrCopy(buf, lines[call % LINES].c_str(), LINE + 1);
            ChatFilterApply(buf, level);
            s_sink += buf[call % LINE];
        });
    };
    apply(0);  // loads the player's list and warms the caches
    double level0 = apply(0), level2 = apply(2);

    ChatFilterLists lists;
    ChatFilterListsLoad(&lists, path.c_str());
    auto stageOf = [&] {
        return BenchSecondsPerCall([&](unsigned call) {
            StrCopy(buf, lines[call % LINES].c_str(), LINE + 1);
            ChatFilterListsApply(lists, buf);
            s_sink += buf[call % LINE];
        });
    };
    auto entryByEntry = [&] {
        return BenchSecondsPerCall([&](unsigned call) {
            StrCopy(buf, lines[call % LINES].c_str(), LINE + 1);
            if (!ChatFilterListApply(lists.suppress, buf, true))
                ChatFilterListApply(lists.censor, buf, false);
            s_sink += buf[call % LINE];
        });
    };
    auto naiveOf = [&] { return BenchSecondsPerCall([&](unsigned call) {
        const std::wstring& line = lines[call % LINES];
        for (const std::wstring& w : words)
            for (size_t i = 0; i + w.size() <= line.size(); ++i) {
                size_t k = 0;
                while (k < w.size() && (wchar_t)(line[i + k] | 0x20) == w[k])
                    ++k;
                if (k == w.size()) {
                    ++s_sink;
                    break;
                }
            }
    }); };
    // Taken in turns, so that a change of the machine's load falls on both.
    std::vector<double> ratios;
    double stage = 0, naive = 0, entries = 0;
    for (int run = 0; run < (BenchQuick() ? 1 : 7); ++run) {
        stage = stageOf();
        naive = naiveOf();
        ratios.push_back(naive / stage);
    }
    entries = entryByEntry();
    std::sort(ratios.begin(), ratios.end());
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());

    printf("Chat word filter on %u-unit lines, a player's list of %u entries\n", LINE, (unsigned)words.size());
    printf("ChatFilterApply level 0  %10.0f lines/s  %6.2f us/line\n", 1 / level0, level0 * 1e6);
    printf("ChatFilterApply level 2  %10.0f lines/s  %6.2f us/line  (built-in filter included)\n", 1 / level2,
           level2 * 1e6);
    printf("the lists alone          %10.0f lines/s  %6.2f us/line\n", 1 / stage, stage * 1e6);
    printf("the lists entry by entry %10.0f lines/s  %6.2f us/line\n", 1 / entries, entries * 1e6);
    printf("naive folded scan        %10.0f lines/s  %6.2f us/line\n", 1 / naive, naive * 1e6);
    printf("the lists against the naive scan, %u runs: %.2fx / %.2fx / %.2fx faster (min / median / max)\n",
           (unsigned)ratios.size(), ratios.front(), ratios[ratios.size() / 2], ratios.back());
    printf("(%u)\n", (unsigned)(s_sink & 1));
    return 0;
}
