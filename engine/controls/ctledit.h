// The edit box: one line or several lines of UTF-16 text with a caret, a
// selection, clipboard keys, a character limit, input styles that restrict
// what may be typed, password display, a hint shown while the box is empty,
// and input-method support.
//
// Input-method payloads come from the event stream (a recording is a file):
// cursors, runs and counts beyond the text are clamped, page sizes are held
// to the ten entries a candidate window has, and nothing is read past the
// payload's byte count.
#pragma once

#include "engine/controls/ctlapi.h"

// Style bits (fixed at creation; CTL_STYLE_FOCUSABLE is always added).
constexpr uint32_t CTL_EDIT_STYLE_ALPHA = 0x2000;          // letters only; with NUMERIC letters or digits
constexpr uint32_t CTL_EDIT_STYLE_LOWERCASE = 0x4000;
constexpr uint32_t CTL_EDIT_STYLE_UPPERCASE = 0x8000;
constexpr uint32_t CTL_EDIT_STYLE_CAPITALIZE = 0xC000;     // both case bits
constexpr uint32_t CTL_EDIT_STYLE_NO_PASTE = 0x10000;
constexpr uint32_t CTL_EDIT_STYLE_ENABLE_IME = 0x20000;
constexpr uint32_t CTL_EDIT_STYLE_NO_SCROLLBAR = 0x40000;
constexpr uint32_t CTL_EDIT_STYLE_MULTILINE = 0x80000;
constexpr uint32_t CTL_EDIT_STYLE_MULTIWORD = 0x100000;    // one plain space between words
constexpr uint32_t CTL_EDIT_STYLE_NO_NEWLINE = 0x200000;
constexpr uint32_t CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000;
constexpr uint32_t CTL_EDIT_STYLE_NUMERIC = 0x800000;
// Shown as '*', never handed to the input method, and in all else a secret
// (CTL_EDIT_STYLE_SECRET).
constexpr uint32_t CTL_EDIT_STYLE_PASSWORD = 0x1000000;
constexpr uint32_t CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000;
// Holds a secret shown in clear (a card number, a name on an order): as a
// password it is never copied or cut and its buffers are wiped before they
// are freed or regrown, it counts as a live secret for the crash reporter,
// and while it has the focus a recording keeps its typing out.
constexpr uint32_t CTL_EDIT_STYLE_SECRET = 0x8000000;

constexpr uint32_t CTL_EDIT_MSG_IS_READ_ONLY = 70;     // reply: uint32_t*
constexpr uint32_t CTL_EDIT_MSG_GET_TEXT = 71;         // payload: buffer size (value); reply: wchar_t*
constexpr uint32_t CTL_EDIT_MSG_GET_LENGTH = 72;       // reply: uint32_t*
constexpr uint32_t CTL_EDIT_MSG_SET_HIGHLIGHTS = 73;   // payload: const CtlEditHighlights*
constexpr uint32_t CTL_EDIT_MSG_SET_MAX_CHARS = 74;    // payload: count with the terminator (value)
constexpr uint32_t CTL_EDIT_MSG_SET_READ_ONLY = 75;    // payload: 0 or 1
constexpr uint32_t CTL_EDIT_MSG_SET_HINT = 76;         // payload: coded string or null
constexpr uint32_t CTL_EDIT_MSG_SET_SELECTION = 77;    // payload: const CtlEditSelection*
constexpr uint32_t CTL_EDIT_MSG_SET_TEXT = 78;         // payload: const wchar_t*
constexpr uint32_t CTL_EDIT_MSG_DRAW_TEXT = 79;        // to itself: const FrameTextBlock*
constexpr uint32_t CTL_EDIT_MSG_WARNING_QUERY = 80;    // to itself: reply CtlEditWarning*, zeroed
constexpr uint32_t CTL_EDIT_MSG_PROCS_QUERY = 81;      // to itself: reply CtlEditProcs*, preset

constexpr uint32_t CTL_EDIT_NOTIFY_CHANGED = 6;
constexpr uint32_t CTL_EDIT_NOTIFY_FOCUS_GAINED = 7;
constexpr uint32_t CTL_EDIT_NOTIFY_FOCUS_LOST = 8;
constexpr uint32_t CTL_EDIT_NOTIFY_ENTER = 9;
constexpr uint32_t CTL_EDIT_NOTIFY_ESCAPE = 10;
constexpr uint32_t CTL_EDIT_NOTIFY_TAB = 11;

// Children of the box.
constexpr int32_t CTL_EDIT_CHILD_SCROLL = 0;
constexpr int32_t CTL_EDIT_CHILD_CANDIDATES = 1;
constexpr int32_t CTL_EDIT_CHILD_READING = 2;
constexpr int32_t CTL_EDIT_CHILD_CAPS_WARNING = 3;

struct CtlEditSelection {
    uint32_t cursorIndex;
    uint32_t selectionTermIndex;
};

// One kind per character (0 none); kinds 1 and 2 have stock colours.
struct CtlEditHighlights {
    uint32_t        count;
    const uint32_t* kinds;
};

// Reply of message 80: a create param of 0 means no caps-lock warning.
struct CtlEditWarning {
    uintptr_t createParam;
    FrameProc classProc;
};

// Reply of message 81, preset to the stock procedures.
struct CtlEditProcs {
    FrameProc candidateProc;
    FrameProc readingProc;
    FrameProc scrollProc;
};

int32_t CtlEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The text into buffer (size characters with the terminator; always
// terminated); a MULTIWORD box leaves out a final space.
void     CtlEditGetText(FrameId frameId, uint32_t size, wchar_t* buffer);
void     CtlEditSetText(FrameId frameId, const wchar_t* text);
uint32_t CtlEditGetLength(FrameId frameId);
uint32_t CtlEditIsReadOnly(FrameId frameId);
void     CtlEditSetReadOnly(FrameId frameId, bool readOnly);
void     CtlEditSetMaxChars(FrameId frameId, uint32_t countWithTerminator);
void     CtlEditSetHint(FrameId frameId, const wchar_t* codedHint);
void     CtlEditSetSelection(FrameId frameId, uint32_t cursorIndex, uint32_t selectionTermIndex);
void     CtlEditSetHighlights(FrameId frameId, uint32_t count, const uint32_t* kinds);

// The edit box that has the keyboard focus, or 0.
FrameId CtlEditGetFocus();

// What the box and the input-method windows use of the OS layer and the
// graphics device.  Tests serve them from a table of their own (null puts
// the real ones back); every entry must be set.
struct CtlEditOs {
    wchar_t* (*clipboardGetText)(unsigned maxChars, TArray<wchar_t>* text);
    void (*clipboardSetText)(const wchar_t* text);
    void (*imeSetText)(const wchar_t* text, unsigned units);
    void (*imeSetSelection)(unsigned cursor, unsigned start, unsigned end);
    void (*imeSetCompositionRect)(int left, int top, int right, int bottom);
    // Device input-method command: 0 off, 1 on, 2 close the candidate list,
    // 3 choose a candidate, 4 show a page, 5 cancel, 6 complete.
    bool (*imeCommand)(uint32_t operation, uint32_t arg1, uint32_t arg2);
    void (*setImeStatus)(uint32_t language, uint32_t mode);
    int (*asyncKeyState)(uint32_t key);
    void (*pageKey)(bool down);  // injects a Page Down or Page Up press
};
void CtlEditTestInjectOs(const CtlEditOs* os);
// Tests: sees every text block of a box just before it is freed.
void CtlEditTestOnRelease(void (*observer)(const void* block, size_t bytes));
