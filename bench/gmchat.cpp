// The chat window's check of a keystroke: validating a 121-character line
// against the territory's rules and marking each refused character, per
// keystroke, as a ratio to GmChatTextValidate alone on the same line (the
// window's share; the goal is at most 2).  Lines of Latin text with one
// refused character in eight, typed in territory 2 (restricted).
#include "net/gamelib/gmname.h"
#include "vx/ui/game/gmchat.h"

#include "bench/benchtime.h"

#include <stdio.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned CHARS = 121, LINES = 64;
constexpr int      TERRITORY = 2;
uintptr_t          s_sink;

std::vector<std::wstring> Lines() {
    std::mt19937              rng(199);
    std::vector<std::wstring> lines;
    const wchar_t*            words = L"the quick brown fox jumps over a lazy dog near Vexholm's gate ";
    const unsigned            wordChars = (unsigned)wcslen(words);
    for (unsigned l = 0; l < LINES; ++l) {
        std::wstring line;
        for (unsigned i = 0; i < CHARS; ++i)
            line += words[(rng() + i) % wordChars];
        if (l % 8 == 0)
            line[rng() % CHARS] = 0xAC00;  // a Hangul syllable, refused in territory 2
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

int main() {
    const std::vector<std::wstring> lines = Lines();
    uint32_t                        marks[GMCHAT_LINE_CHARS];
    const double window = BenchSecondsPerCall([&](unsigned call) {
        unsigned flags = 0;
        s_sink += GmChatMarkRefused(lines[call % LINES].c_str(), TERRITORY, 0, marks, &flags) + flags;
    });
    wchar_t      clean[GMCHAT_LINE_CHARS];
    const double alone = BenchSecondsPerCall([&](unsigned call) {
        unsigned flags = 0;
        s_sink += GmChatTextValidate(clean, lines[call % LINES].c_str(), GMCHAT_LINE_CHARS, TERRITORY, 0, &flags) +
                  clean[0];
    });
    printf("chat window keystroke check of a %u-character line (validate and mark): %7.3f us; "
           "GmChatTextValidate alone: %7.3f us; ratio %.2f (goal 2 or less)\n",
           CHARS, window * 1e6, alone * 1e6, alone > 0 ? window / alone : 0);
    return s_sink == 0xFFFFFFFF;
}
