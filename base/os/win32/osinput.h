// Input of the game window: its window messages are queued as they arrive
// and handed back once per pass as input records (osinputrec.h) with key
// codes that name physical keys, whatever the user's keyboard layout.
//
// Everything runs on the thread that owns the game window (the plain
// windows of oswindow.h use the same translation on theirs); no lock.
#pragma once

#include "base/os/win32/osinputrec.h"

#include <windows.h>

// The game window's procedure hands every message here: the input-method
// layer sees it first, then it is queued.  Returns the input-method layer's
// verdict: non-zero when the message must not reach the default procedure.
LRESULT OsInputImeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a record made by the input-method layer; returns 1.
int OsInputQueueRecord(const OsMsg* record);

// Takes one waiting message of the thread and dispatches it.  False (quit
// untouched) when none waits; else *quit is 1 for the quit message, 0 otherwise.
bool OsInputPumpMessage(int* quit);
// The next input record of the queue; false when the queue is exhausted.
bool OsInputGetNext(OsInput* record);
// Once per frame, by the game window's owner: records nobody read are
// dropped after two frames, and an unread close request then closes the window.
void OsInputQueueTrim(HWND window);

// Translates one message record; true when it produces an input record.
// Acts on the message as the game window expects (mouse capture, leave
// tracking, relative mode, WM_CLOSE destroys the window).
bool OsInputTranslate(const OsMsg* msg, OsInput* record);

// Live key state of OS_KEY_ALT, _CTRL, _SHIFT, _SPACE or _RIGHT.
bool OsInputIsKeyDown(unsigned key);
// Shift from the thread's key state (only OS_KEY_SHIFT).
bool OsInputIsShiftDown(unsigned key);
// Caps lock's toggle state (only OS_KEY_CAPSLOCK).
bool OsInputIsToggled(unsigned key);

// Relative mouse mode: the cursor is hidden and held at the centre of the
// focus window's client area; moves report the movement from that centre.
bool OsInputHideCursor();
void OsInputShowCursor();
bool OsInputIsRelative();

// The key code of a key message (wParam, lParam), independent of the layout.
unsigned OsKeyFromMessage(WPARAM wParam, LPARAM lParam);
// The character the key gives unshifted on the current layout; 0 when the
// code names no key.
wchar_t OsKeyToChar(unsigned key);
// Fills the key table (runs before main; calling it again changes nothing).
void OsKeyTableInit();

// The frame system's key remap table: one word per key code, the identity
// until the preferences install a key map.
uint32_t* OsKeyRemapTable();

// Forwarders to the input-method layer.
void OsInputPageDown();
void OsInputPageUp();
void OsInputSetText(const wchar_t* text, unsigned units);
void OsInputSetTextRect(int left, int top, int right, int bottom);
void OsInputSetSelection(unsigned cursor, unsigned start, unsigned end);
