// The agreement dialog with a 200 KB agreement text: the dialog made, its
// text read from the archive and wrapped into its line list (one line item
// a line) at 440 units, and destroyed, against measuring the same text once
// with the frame system's text layout at that width.  The built-in font.
#include "bench/benchframe.h"
#include "bench/benchtime.h"

#include "base/rtl/file.h"
#include "engine/frame/framedrawint.h"
#include "engine/frame/frameplaceint.h"
#include "vx/const/consteula.h"
#include "vx/ui/account/actfrlogin.h"

#include <windows.h>

#include <stdio.h>
#include <string>

namespace {

constexpr uint32_t TEXT_FILE = 144742;  // territory 2, language 0
constexpr size_t   TEXT_BYTES = 200 * 1024;
constexpr float    WIDTH = 460, MARGIN = 20;

// Paragraphs of words of 2 to 9 letters from a fixed generator, UTF-16 with its mark.
std::wstring Agreement() {
    uint32_t     state = 158;
    std::wstring text(1, (wchar_t)0xFEFF);
    while (text.size() * sizeof(wchar_t) < TEXT_BYTES) {
        state = state * 1664525u + 1013904223u;
        const unsigned length = 2 + (state >> 24) % 8;
        for (unsigned k = 0; k < length; ++k) {
            state = state * 1664525u + 1013904223u;
            text += (wchar_t)(L'a' + (state >> 24) % 26);
        }
        text += (state >> 8) % 40 ? L" " : L".\r\n";
    }
    return text;
}

bool Store(HArchive archive, const std::wstring& text) {
    HFile file = FileOpenStream(archive, TEXT_FILE, 0, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    const bool ok = FileWrite(file, text.data(), (uint32_t)(text.size() * sizeof(wchar_t)));
    HandleClose(file);
    return ok;
}

}  // namespace

int main() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"bench-acteula.dat";
    DeleteFileW(path.c_str());
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    const std::wstring text = Agreement();
    if (!archive || !Store(archive, text)) {
        printf("no archive\n");
        return 0;
    }
    ArchiveSetDefault(archive);
    {
        BenchFrameSession session;
        if (session.device) {
            uint32_t lines = 0;
            const double dialog = BenchSecondsPerCall([&](unsigned) {
                const FrameId eula = FrameCreate(0, 0, 1, ActDlgEulaProc, (uintptr_t)ConstEulaGet(2), nullptr);
                FrameSetRect(eula, Vec2{0, 0}, Vec2{WIDTH + 40, 600});
                FrameSetRect(FrameGetChild(eula, ACT_EULA_CHILD_TEXT), Vec2{20, 40}, Vec2{WIDTH, 500});
                FrameLayoutPass();
                lines = ActDlgEulaLineCount(eula);
                FrameDestroy(eula);
            });
            const FrameId      plain = FrameCreate(0, 0, 2, nullptr, 0, nullptr);
            const FrameRectF   rect = {0, -100000, WIDTH - MARGIN, 0};
            const double measure = BenchSecondsPerCall([&](unsigned) {
                FrameMeasureText(plain, text.c_str() + 1, FRAME_TEXT_TO_END, rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                                 nullptr);
            });
            printf("Agreement of %zu KB: read and wrapped into %u line items %8.2f ms; measured once %8.2f ms "
                   "(%.2fx)\n",
                   TEXT_BYTES / 1024, lines, dialog * 1e3, measure * 1e3, measure > 0 ? dialog / measure : 0.0);
            FrameDestroy(plain);
        }
    }
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    DeleteFileW(path.c_str());
    return 0;
}
