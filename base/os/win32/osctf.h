// The text services client: the input-method layer's path when the active
// keyboard layout is a text service.  The service runs UI-less; its
// candidates, readings, state and the edits it makes in our text store reach
// the input layer as the layer's own messages (0x8004 to 0x800A).
// Everything runs on the game window's thread.
#pragma once

#include <windows.h>

// True when every framework object could be made; on false the layer uses
// IMM32 for the whole process (what was made is released by CtfShutdown).
bool CtfInitialize();
void CtfActivate(HWND window);
// Releases whatever exists; harmless when nothing was made.
void CtfShutdown();

// The framework's focus: our document (state records follow) or the empty
// one while the IME is disabled.
void CtfFocusDocument();
void CtfFocusEmpty();

// Message retrieval through the framework's pump: peek removes nothing;
// get answers as GetMessage (0 on failure).
bool CtfPeekMessage(MSG* message);
BOOL CtfGetMessage(MSG* message);
// True when the text service ate the key.
bool CtfKeyDown(const MSG& message);
bool CtfKeyUp(const MSG& message);

void CtfSetText(const wchar_t* text, unsigned units);
void CtfSetSelection(unsigned cursor, unsigned start, unsigned end);
void CtfSetTextRect(int left, int top, int right, int bottom);
void CtfSelectCandidate(unsigned index);
void CtfCloseCandidates();
// Cancel and complete alike: the context ends every composition.
void CtfTerminateComposition();
// UI-less on or off (we draw the candidates when on).
void CtfSetCustomUi(bool on);

// Tests: CtfInitialize fails at step 2 to 5 of its making (0: never).
void CtfTestFailAt(int step);
