// The input-method layer without an input method: messages pass through
// untouched and no IME record is made.  Page keys still work.
#include "base/os/win32/osime.h"

bool ImePeekMessage(MSG* message) { return PeekMessageW(message, nullptr, 0, 0, PM_NOREMOVE) != 0; }

BOOL ImeGetMessage(MSG* message, bool* dropped) {
    *dropped = false;
    return GetMessageW(message, nullptr, 0, 0) > 0;
}

bool ImeFilterMessage(HWND, UINT, WPARAM, LPARAM, void** block) {
    *block = nullptr;
    return false;
}

bool ImeTranslateMessage(const OsMsg*, OsInput*) { return false; }
bool ImeTranslateAppMessage(const OsMsg*, OsInput*) { return false; }
void ImeOnSetFocus() {}
void ImeOnKillFocus() {}

static void PressKey(BYTE vKey) {
    keybd_event(vKey, 0, 0, 0);
    keybd_event(vKey, 0, KEYEVENTF_KEYUP, 0);
}
void ImePageDown() { PressKey(VK_NEXT); }
void ImePageUp() { PressKey(VK_PRIOR); }
void ImeSetText(const wchar_t*, unsigned) {}
void ImeSetTextRect(int, int, int, int) {}
void ImeSetSelection(unsigned, unsigned, unsigned) {}
