// Clipboard text in UTF-16.  The clipboard is opened without an owner
// window, so only one thread may use it at a time (the user interface's).
#pragma once

#include "base/rtl/array.h"

// Fills the empty array with the clipboard's text, cut to maxChars - 1 units,
// and a terminator (only the terminator when there is no text); returns the
// array's units.
wchar_t* OsClipboardGetText(unsigned maxChars, TArray<wchar_t>* text);
// Replaces the clipboard's contents with the text; failures leave it
// unchanged or empty.
void OsClipboardSetText(const wchar_t* text);
