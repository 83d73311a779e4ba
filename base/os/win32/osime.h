// The input-method layer as the window input translation sees it.  Every
// message of the game window passes through it first, and message retrieval
// goes through its peek and get so it can eat keys the IME consumed.
#pragma once

#include "base/os/win32/osinputrec.h"

#include <windows.h>

// Whether a message waits for the thread (nothing removed).
bool ImePeekMessage(MSG* message);
// GetMessage through the layer: false for the quit message; *dropped is set
// when the message must be neither translated nor dispatched.
BOOL ImeGetMessage(MSG* message, bool* dropped);
// True when the window procedure must not pass the message on to the
// default procedure; may attach a block to the queued record.
bool ImeFilterMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, void** block);
// Input records of the IME window messages and of the layer's own ones.
bool ImeTranslateMessage(const OsMsg* msg, OsInput* record);
bool ImeTranslateAppMessage(const OsMsg* msg, OsInput* record);
void ImeOnSetFocus();
void ImeOnKillFocus();

void ImePageDown();
void ImePageUp();
void ImeSetText(const wchar_t* text, unsigned units);
void ImeSetTextRect(int left, int top, int right, int bottom);
void ImeSetSelection(unsigned cursor, unsigned start, unsigned end);
