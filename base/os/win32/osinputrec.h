// The records of the input layer, shared by the window message translation,
// the input-method layer and the event system that consumes them.  No
// <windows.h> here: the event system includes this header.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Key codes name physical keys, whatever the keyboard layout.
constexpr unsigned KEYS = 117;

enum : uint32_t {
    OS_KEY_ALT = 0,
    OS_KEY_CTRL = 1,
    OS_KEY_SHIFT = 2,
    OS_KEY_CAPSLOCK = 5,
    OS_KEY_ESCAPE = 9,
    OS_KEY_PRINTSCREEN = 16,
    OS_KEY_BACKSPACE = 18,
    OS_KEY_ENTER = 20,
    OS_KEY_SPACE = 21,
    OS_KEY_RIGHT = 30,
    OS_KEY_F1 = 32,  // F1 to F12 are 32 to 43
    OS_KEY_F4 = 35,
    OS_KEY_UNKNOWN = 116,
};

// What an input record reports (the `kind` word).
enum : uint32_t {
    OS_INPUT_CHAR = 0,              // value: UTF-16 unit; flag: key was already down (0x4000)
    OS_INPUT_DEVICE_CHANGE = 1,     // value: 1 arrival, 0 removal
    OS_INPUT_DEVICE_LOST = 2,       // the graphics device flagged lost resources
    OS_INPUT_DEVICE_RESET = 3,      // the graphics device was reset
    OS_INPUT_IME_CANDIDATES = 4,    // block: candidate block
    OS_INPUT_IME_CANDIDATES_OPEN = 5,
    OS_INPUT_IME_CANDIDATES_CLOSE = 6,
    OS_INPUT_IME_CHAR = 7,          // value: UTF-16 unit; flag as OS_INPUT_CHAR
    OS_INPUT_IME_STATE = 8,         // x: 0 IMM32, 1 TSF; value: mode; flag: IME language
    OS_INPUT_IME_READING = 9,       // block: reading block
    OS_INPUT_IME_READING_CLOSE = 10,
    OS_INPUT_IME_SELECTION = 11,    // x: cursor, value: start, flag: end
    OS_INPUT_IME_COMPOSITION = 12,  // block: composition block
    OS_INPUT_KEY_DOWN = 13,         // value: key code; flag as OS_INPUT_CHAR
    OS_INPUT_KEY_UP = 14,
    OS_INPUT_FOCUS_LOST = 15,
    OS_INPUT_MOUSE_DOWN = 16,       // x, y: client position; value: button; flag: 1 double click
    OS_INPUT_MOUSE_LEAVE = 17,
    OS_INPUT_MOUSE_MOVE = 18,       // x, y: client position, or movement in relative mode
    OS_INPUT_MOUSE_UP = 19,         // x, y; value: button
    OS_INPUT_CAPTURE_LOST = 20,     // the capture ended while a button was held
    OS_INPUT_MOUSE_WHEEL = 21,      // x, y: client position; value: signed wheel delta
    OS_INPUT_WINDOW_MOVE = 22,      // x, y: new position
    OS_INPUT_APP_ACTIVATE = 23,     // value: non-zero when activated
    OS_INPUT_WINDOW_ACTIVATE = 24,  // value: 1 active, 0 inactive
    OS_INPUT_FOCUS_GAINED = 25,
    OS_INPUT_WINDOW_SIZE = 26,      // x: width, y: height
    OS_INPUT_TIMER = 27,
    OS_INPUT_KINDS = 28,
};

// Mouse buttons (value of the button records).
enum : uint32_t {
    OS_MOUSE_LEFT = 0,
    OS_MOUSE_MIDDLE = 1,
    OS_MOUSE_RIGHT = 2,
    OS_MOUSE_X1 = 3,
    OS_MOUSE_X2 = 4,
};

// Bit 14 of a key message's high word: the key was already down (repeat).
constexpr uint32_t OS_INPUT_FLAG_REPEAT = 0x4000;

// One input record.  A block, when present, belongs to the receiver, who
// frees it with MemFree.
struct OsInput {
    uint32_t kind;
    int32_t x;
    int32_t y;
    uint32_t value;
    uint32_t flag;
    void* block;
};

// A window message as queued for translation.  The input-method layer queues
// its own messages (0x8002 to 0x800A) with a block attached.
struct OsMsg {
    void* window;  // HWND
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    void* block;
};

#if defined(__i386__)
// The 32-bit layouts: six and five 32-bit words.
static_assert(sizeof(OsInput) == 24 && offsetof(OsInput, block) == 20, "input record layout");
static_assert(sizeof(OsMsg) == 20, "message record layout");
#endif

// The input-method layer's own messages (queued through OsInputQueueRecord).
enum : uint32_t {
    OS_MSG_IME_READING = 0x8002,
    OS_MSG_IME_CHAR = 0x8003,
    OS_MSG_IME_RECORD = 0x8004,
    OS_MSG_IME_COMPOSITION = 0x8005,
    OS_MSG_IME_CANDIDATES_OPEN = 0x8006,
    OS_MSG_IME_CANDIDATES = 0x8007,
    OS_MSG_IME_CANDIDATES_CLOSE = 0x8008,
    OS_MSG_IME_READING_PRIVATE = 0x8009,
    OS_MSG_IME_READING_CLOSE = 0x800A,
};
