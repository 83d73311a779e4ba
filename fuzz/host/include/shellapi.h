// Host stand-in for the shell's open call of the URL builder's module: the
// host build opens nothing.
#pragma once

#include <windows.h>

#define SW_SHOWNORMAL 1
typedef struct HINSTANCE__* HINSTANCE;
HINSTANCE ShellExecuteW(HWND window, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* folder, int show);
