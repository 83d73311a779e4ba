/*
 * Moves UTF-16 text between the system clipboard and the program's memory. Both directions copy
 * while the clipboard is open and close it before returning, so the caller's data never depends on
 * the system's block.
 */
#include "base/os/win32/osclipboard.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <string.h>

wchar_t* OsClipboardGetText(unsigned maxChars, TArray<wchar_t>* text) {
    ASSERT(maxChars);
    ASSERT(text);
    ASSERT(!text->Count());
    if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(nullptr)) {
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        const wchar_t* units = data ? (const wchar_t*)GlobalLock(data) : nullptr;
        if (units) {
            // Another program's block: it need not be terminated.
            size_t room = GlobalSize(data) / sizeof(wchar_t);
            // Keeps one place for the terminator: with maxChars 16 at most 15 units are copied.
            // maxChars must not be 0, or the subtraction wraps.
            if (room > maxChars - 1)
                room = maxChars - 1;
            unsigned len = 0;
            while (len < room && units[len])
                ++len;
            text->AddRange(units, len);
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    text->Add(0);
    return text->Ptr();
}

void OsClipboardSetText(const wchar_t* text) {
    ASSERT(text);
    if (!OpenClipboard(nullptr))
        return;
    if (EmptyClipboard()) {
        size_t bytes = ((size_t)StrLen(text) + 1) * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
        void* units = block ? GlobalLock(block) : nullptr;
        if (units) {
            memcpy(units, text, bytes);
            GlobalUnlock(block);
            // After success the system owns the block, so it is freed here only when the clipboard
            // refuses it.
            if (!SetClipboardData(CF_UNICODETEXT, block))
                GlobalFree(block);
        } else if (block) {
            GlobalFree(block);
        }
    }
    CloseClipboard();
}
