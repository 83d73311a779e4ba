// The input-method layer as the window input translation sees it.  Every
// message of the game window passes through it first, and message retrieval
// goes through its peek and get so it can eat keys the IME consumed.
#pragma once

#include "base/os/win32/osinputrec.h"

#include <windows.h>
#include <imm.h>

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

// Languages of the input method (IME state records' flag).
enum : uint32_t {
    IME_LANG_NONE = 0,
    IME_LANG_KOR = 1,
    IME_LANG_CHT = 2,
    IME_LANG_CHS = 3,
    IME_LANG_JPN = 4,
};

// Commands of the user interface, run on the game window's thread.
void ImeInitialize();
void ImeAttachWindow(HWND window);
void ImeShutdown(HWND window);
void ImeEnable(HWND window);
void ImeDisable(HWND window);
void ImeCloseCandidates(unsigned index);
void ImeSelectCandidate(unsigned list, unsigned candidate);
void ImeSetCandidatePage(unsigned list, unsigned candidate);
void ImeCancelComposition();
void ImeCompleteComposition();
void ImeSetCustomUi(bool on);
// The input language (IME_LANG_*) of the current layout, and the mode word
// of the last state record: 0 while closed, else 1 + (submode << 16).
uint32_t ImeGetInputLanguage();
uint32_t ImeGetConversionMode();
// Tests: the state the two getters answer.
void ImeTestSetState(uint32_t language, uint32_t mode);
// The IME language of a language id.
uint32_t ImeGetLanguage(LANGID language);
// Copies a candidate into a candidate block without units at or below 32
// (blanks and controls), at most 255 units, terminated; returns the units
// written with the terminator.
unsigned ImeCopyCandidate(wchar_t* out, const wchar_t* text, unsigned length);

// The entry points the layer binds from imm32.dll, with the two user32 calls
// it reads state through.  A null entry disables what uses it.
struct ImeImmTable {
    HIMC(WINAPI* getContext)(HWND);
    BOOL(WINAPI* releaseContext)(HWND, HIMC);
    HIMC(WINAPI* associateContext)(HWND, HIMC);
    HIMC(WINAPI* createContext)();
    BOOL(WINAPI* destroyContext)(HIMC);
    BOOL(WINAPI* getConversionStatus)(HIMC, LPDWORD, LPDWORD);
    BOOL(WINAPI* getOpenStatus)(HIMC);
    LONG(WINAPI* getCompositionStringW)(HIMC, DWORD, LPVOID, DWORD);
    DWORD(WINAPI* getCandidateListW)(HIMC, DWORD, LPCANDIDATELIST, DWORD);
    UINT(WINAPI* getImeFileNameA)(HKL, LPSTR, UINT);
    UINT(WINAPI* getVirtualKey)(HWND);
    // The input context and its private data (legacy IMEs' readings).
    void*(WINAPI* lockImc)(HIMC);
    BOOL(WINAPI* unlockImc)(HIMC);
    LPVOID(WINAPI* lockImcc)(HIMCC);
    BOOL(WINAPI* unlockImcc)(HIMCC);
    DWORD(WINAPI* getImccSize)(HIMCC);
    BOOL(WINAPI* notifyIme)(HIMC, DWORD, DWORD, DWORD);
    BOOL(WINAPI* disableTextFrameService)(DWORD);
    void(WINAPI* restoreToolbarWnd)(DWORD);
    DWORD(WINAPI* hideToolbarWnd)();
    HKL(WINAPI* getKeyboardLayout)(DWORD);
    SHORT(WINAPI* getKeyState)(int);
    // The IME file's version resource (null: version.dll's own).
    DWORD(WINAPI* getFileVersionInfoSizeA)(LPCSTR, LPDWORD);
    BOOL(WINAPI* getFileVersionInfoA)(LPCSTR, DWORD, DWORD, LPVOID);
    BOOL(WINAPI* verQueryValueA)(LPCVOID, LPCSTR, LPVOID*, PUINT);
    // The reading entry points of the IME's own file (not imm32's).
    UINT(WINAPI* getReadingString)(HIMC, UINT, LPWSTR, PINT, BOOL*, PUINT);
    BOOL(WINAPI* showReadingWindow)(HIMC, BOOL);
};

// The input context as imm32 lays it out for an IME; the layer reads only
// its private data.
struct ImeInputContext {
    HWND window;
    BOOL open;
    POINT statusWindow;
    POINT softKeyboard;
    DWORD conversion;
    DWORD sentence;
    LOGFONTW font;  // ANSI or UTF-16: the room of the wider
    COMPOSITIONFORM compositionForm;
    CANDIDATEFORM candidateForms[4];
    HIMCC compositionString;
    HIMCC candidateInfo;
    HIMCC guideLine;
    HIMCC privateData;
    DWORD messageCount;
    HIMCC messages;
    DWORD initFlags;
    DWORD reserved[3];
};

// Whether a reading read from private data is laid out horizontally: always
// for some layouts and for IMEs whose data is not understood; Traditional
// Chinese IMEs keep it in their keyboard-mapping setting under `root`
// (HKEY_CURRENT_USER); Simplified Chinese ones read vertically.
bool ImeReadingHorizontal(HKL layout, uint32_t id, HKEY root);

// Tests: serve the layer from this table instead of imm32.dll (null goes
// back to the real library at the next ImeInitialize).  While a table is
// injected ImeInitialize starts no text services: IMM32 serves every layout.
void ImeTestInjectImm(const ImeImmTable* table);
// Tests: whether the text services client serves the current layout.
bool ImeTestTsfMode();
