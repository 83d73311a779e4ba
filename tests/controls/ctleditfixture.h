// What the edit-box tests share: an OS layer that does nothing (an empty
// clipboard, no input method, no key held) for tests to copy and give
// recorders where they watch, typing through the keyboard's routing, and a
// box's text.
#pragma once

#include "engine/controls/ctledit.h"
#include "engine/frame/frameinputint.h"

#include <string>

inline CtlEditOs CtlEditQuietOs() {
    CtlEditOs os = {};
    os.clipboardGetText = [](unsigned, TArray<wchar_t>* t) {
        t->Clear();
        t->Add(0);
        return t->Ptr();
    };
    os.clipboardSetText = [](const wchar_t*) {};
    os.imeSetText = [](const wchar_t*, unsigned) {};
    os.imeSetSelection = [](unsigned, unsigned, unsigned) {};
    os.imeSetCompositionRect = [](int, int, int, int) {};
    os.imeCommand = [](uint32_t, uint32_t, uint32_t) { return true; };
    os.setImeStatus = [](uint32_t, uint32_t) {};
    os.asyncKeyState = [](uint32_t) { return 0; };
    os.pageKey = [](bool) {};
    return os;
}

namespace ctledit_fixture {

// Each character as a key press with the character in between.
inline void Type(const std::wstring& s) {
    for (wchar_t c : s) {
        FrameKeyDown(60, 0, 0);
        FrameKeyChar(c, 0, 0);
        FrameKeyUp(60, 0, 0);
    }
}

inline std::wstring Text(FrameId b) {
    wchar_t buffer[512];
    CtlEditGetText(b, 512, buffer);
    return buffer;
}

}  // namespace ctledit_fixture
