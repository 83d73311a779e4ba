// The multi-line edit box: one character typed into a text of 64,000
// characters (1,000 lines of 64) and the box painted again, against the
// same on Wine's (or Windows') multi-line EDIT control; the goal is under
// 2 ms a keystroke.  The edit box with a candidate list: one keystroke that
// filters 1,000 candidates (goal under 0.5 ms).  The built-in font; the
// device's commands are dropped, not executed.
#include "benchframe.h"
#include "benchtime.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditac.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grdev.h"
#include "engine/frame/frinput.h"

#include <stdio.h>
#include <windows.h>

#include <string>

namespace {

std::wstring BigText(wchar_t newline) {
    std::wstring text;
    uint32_t state = 67;
    for (unsigned line = 0; line < 1000; ++line) {
        for (unsigned k = 0; k < 63; ++k) {
            state = state * 1664525u + 1013904223u;
            text += (state >> 24) % 7 == 0 ? L' ' : (wchar_t)(L'a' + (state >> 24) % 26);
        }
        if (newline == L'\r')
            text += L"\r\n";
        else
            text += newline;
    }
    return text;
}

double OurBox() {
    BenchFrameSession session;
    if (!session.device)
        return 0;
    FrameId box = FrameCreate(0, CTL_EDIT_STYLE_MULTILINE, 1, CtlEditProc, 0, nullptr);
    FrameSetRect(box, Vec2{100, 100}, Vec2{600, 400});
    const std::wstring text = BigText(L'\n');
    CtlEditSetText(box, text.c_str());
    CtlEditSetSelection(box, 32000, 32000);  // the caret in the middle, shown
    FrameSetFocus(box);
    for (int i = 0; i < 4; ++i) {
        FrameUpdatePass(16);
        FrameRenderPass(16);
    }
    const FrameMsgChar typed = {L'x', 0, 0};
    const double seconds = BenchSecondsPerCall([&](unsigned i) {
        if (i % 512 == 511)
            CtlEditSetText(box, text.c_str());  // keep the text near 64,000
        FrameSendObj(FrameLookup(box), FRAME_MSG_CHAR, &typed, nullptr);
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
    });
    return seconds;
}

// 1,000 names of 6 letters; each keystroke types or deletes the second
// letter of a prefix that about 40 of them share.
double Candidates() {
    BenchFrameSession session;
    if (!session.device)
        return 0;
    FrameId box = FrameCreate(0, 0, 1, CtlEditAutoCompleteProc, 0, nullptr);
    FrameSetRect(box, Vec2{100, 400}, Vec2{200, 22});
    std::wstring names;
    uint32_t state = 77;
    for (unsigned i = 0; i < 1000; ++i) {
        for (unsigned k = 0; k < 6; ++k) {
            state = state * 1664525u + 1013904223u;
            names += (wchar_t)(L'a' + (state >> 24) % 26);
        }
        names += L'\0';
    }
    CtlEditAcSetCandidates(box, names.data(), (uint32_t)names.size());
    FrameSetFocus(box);
    const FrameMsgChar first = {L'k', 0, 0};
    FrameSendObj(FrameLookup(box), FRAME_MSG_CHAR, &first, nullptr);
    const FrameMsgKey backspace = {CTL_KEY_BACKSPACE, 0, 0};
    const FrameMsgChar second = {L'e', 0, 0};
    const double seconds = BenchSecondsPerCall([&](unsigned i) {
        // "ke" completed, the completion deleted, the "e" deleted.
        if (i % 3 == 0)
            FrameSendObj(FrameLookup(box), FRAME_MSG_CHAR, &second, nullptr);
        else
            FrameSendObj(FrameLookup(box), FRAME_MSG_KEY_DOWN, &backspace, nullptr);
    });
    return seconds;
}

double SystemEdit() {
    HWND window = CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, 0, 0,
                                  600, 400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return 0;
    SendMessageW(window, EM_SETLIMITTEXT, 0, 0);
    const std::wstring text = BigText(L'\r');
    SetWindowTextW(window, text.c_str());
    SendMessageW(window, EM_SETSEL, 32000, 32000);
    UpdateWindow(window);
    const double seconds = BenchSecondsPerCall([&](unsigned i) {
        if (i % 512 == 511) {
            SetWindowTextW(window, text.c_str());
            SendMessageW(window, EM_SETSEL, 32000, 32000);
        }
        SendMessageW(window, WM_CHAR, L'x', 0);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    });
    DestroyWindow(window);
    return seconds;
}

}  // namespace

int main() {
    const double ours = OurBox() * 1e3;
    const double system = SystemEdit() * 1e3;
    printf("Multi-line edit box, 64,000 characters in 1,000 lines: one character typed and painted %7.3f ms "
           "(goal 2 ms); the system's multi-line EDIT control %7.3f ms\n",
           ours, system);
    const double filter = Candidates() * 1e3;
    printf("Edit box with 1,000 candidates: one keystroke that filters them all %7.3f ms (goal 0.5 ms)\n", filter);
    return 0;
}
