// The frame system's input: keyboard focus and keys, characters and input
// methods, the mouse, drag and drop, and frame timers.
//
// Index: key messages; focus; key registration, the remap table and key
// states; mouse look; characters and input-method messages; mouse interest
// and messages; drag and drop; timers; suspending the mouse.
#pragma once

#include "base/os/win32/osinputrec.h"
#include "base/rtl/math.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- Keys and keyboard focus ----------------------------------------------

// Messages 30 and 32.
struct FrameMsgKey {
    uint32_t key;
    uint32_t word1;  // key down: the repeat value (0 = first press)
    uint32_t word2;  // key down: the modifier word
};

void FrameSetFocus(FrameId frameId);  // 0: nobody
FrameId FrameGetFocus();
// Passes a focus change a frame received on to another frame (a container's
// content), with the same value; the keyboard focus itself does not move.
void FrameForwardFocus(FrameId frameId, bool gained);

// Registration flags.  A key goes to the focus frame unless a registration
// wins: FRAME_KEY_PRIORITY beats the focus and registrations without it;
// for F1 to F12 any key-specific registration beats the focus; then the
// focus; then an exact-modifier registration beats a FRAME_KEY_ANY_MODS one;
// then the frame drawn later.  The MOD bits ask for exactly that modifier
// word (1 alt, 2 control, 4 shift).
constexpr uint32_t FRAME_KEY_PRIORITY = 0x1;
constexpr uint32_t FRAME_KEY_MOD_ALT = 0x2;
constexpr uint32_t FRAME_KEY_ANY_MODS = 0x4;
constexpr uint32_t FRAME_KEY_MOD_CONTROL = 0x8;
constexpr uint32_t FRAME_KEY_REPEATS = 0x10;  // also auto-repeats (and characters while repeating)
constexpr uint32_t FRAME_KEY_MOD_SHIFT = 0x20;
constexpr uint32_t FRAME_KEY_KEYED = 0x40;    // set by FrameRegisterKey, never by FrameRegisterAllKeys

// Registering a key twice with the same flags leaves one registration; with
// FRAME_KEY_ANY_MODS it replaces the frame's exact-modifier ones.
void FrameRegisterKey(FrameId frameId, uint32_t key, uint32_t flags);
// Deletes the frame's registrations of key whose flags, FRAME_KEY_KEYED aside, are flags.
void FrameUnregisterKey(FrameId frameId, uint32_t key, uint32_t flags);
void FrameUnregisterKeys(FrameId frameId);  // key-specific and catch-all
// The catch-all registration receives characters (FRAME_MSG_CHAR).
void FrameRegisterAllKeys(FrameId frameId, uint32_t flags);
void FrameUnregisterAllKeys(FrameId frameId);

// Installs the remap table: entry i is the frame key that OS key i stands
// for.  It starts as the identity.  A count other than KEYS asserts and
// copies nothing.  Set broadcasts FRAME_MSG_KEY_REMAP.
void FrameSetKeyRemap(unsigned count, const uint32_t* map);
void FrameGetKeyRemap(unsigned count, uint32_t* map);
// The OS keys that stand for frameKey, one per call from *enumIndex (start
// at 0); false when there is none left.
bool FrameEnumOsKeys(uint32_t frameKey, unsigned* enumIndex, uint32_t* osKey);
// Whether any OS key standing for frameKey is held.
bool FrameIsKeyActionHeld(uint32_t frameKey);

// Keys as the event layer saw them delivered, live from the system, and
// the mouse buttons.  Keys from KEYS up assert and answer 0.
int FrameGetKeyState(uint32_t key);
int FrameGetAsyncKeyState(uint32_t key);
int FrameGetMouseButtonState(uint32_t button);
// Mouse look: while `button` stays held, the event layer hides the cursor
// and motion reaches the frames holding the button pressed as
// FRAME_MSG_MOUSE_DELTA, until the button is released.  Non-zero when that
// is in force or nothing was to be done (a recording plays, the button is
// not held); 0 when the cursor could not be hidden.
int FrameGetEventInputState(uint32_t button);

// FRAME_MSG_CHAR.
struct FrameMsgChar {
    uint32_t character;
    uint32_t repeat;  // non-zero while the key repeats
    uint32_t word2;
};

// Input-method messages to the focus frame.  Pointers point into the event
// and are valid during the message only.
struct FrameMsgImeBlock {  // FRAME_MSG_IME_CANDIDATES, FRAME_MSG_IME_CANDIDATES_OPEN
    uint32_t    words[8];
    const void* data;
    uint32_t    dataBytes;
};
struct FrameMsgImeChanged {  // FRAME_MSG_IME_CHANGED
    uint32_t version;
    uint32_t kind;
};
struct FrameMsgImeReading {  // FRAME_MSG_IME_READING
    uint32_t    words[4];
    const void* data;
    uint32_t    dataBytes;
};
struct FrameMsgImeSelection {  // FRAME_MSG_IME_SELECTION
    uint32_t words[3];
};
constexpr uint32_t FRAME_IME_RUN_BYTES = 12;  // a run: start, end, attribute
struct FrameMsgImeComposition {  // FRAME_MSG_IME_COMPOSITION
    uint32_t    words[5];
    const void* text;        // UTF-16 units, not terminated
    uint32_t    textLength;  // in units
    const void* runs;        // runCount runs, or null
    uint32_t    runCount;
};

// ---- Mouse ------------------------------------------------------------------

// Which hit tests see a frame; new frames have FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER.
constexpr uint32_t FRAME_MOUSE_BUTTON0 = 0x1;
constexpr uint32_t FRAME_MOUSE_BUTTON1 = 0x2;
constexpr uint32_t FRAME_MOUSE_BUTTON2 = 0x4;
constexpr uint32_t FRAME_MOUSE_DROP = 0x8;
constexpr uint32_t FRAME_MOUSE_HOVER = 0x10;
constexpr uint32_t FRAME_MOUSE_WHEEL = 0x20;

// interest = set | (interest & ~clear); (0, ~0u) makes a frame transparent.
void    FrameSetMouseFlags(FrameId frameId, uint32_t set, uint32_t clear);
FrameId FrameGetUnderMouse();  // the hover frame; 0 while the mouse is idle

// Messages 34 and 42 to 45.  x, y are local to the client area (-1..1 across
// it for FRAME_STYLE_VIEW frames); message 43 carries the motion in UI units.
struct FrameMsgMouse {
    uint32_t button;       // or the wheel value
    uint32_t doubleClick;  // 0 or 1
    float    x, y;
    uint32_t underMouse;   // 1 when the frame is the one under the mouse
    uint32_t buttonState;  // the frame's held buttons after the change
    uint32_t mods;
};

// Drag flags.
constexpr uint32_t FRAME_DRAG_DROP_ON_PRESS = 0x1;  // drop on the next press, not on the release

// Messages 36 and 37 to the drag source.
struct FrameMsgDragSource {
    float       x, y;
    uint32_t    kind;
    const void* data;
    int32_t     accept;  // the target's answer: 0 refused
    uint32_t    mods;
    uint32_t    doubleClick;
};
// Messages 38 and 40 to the drop target; it writes its answer to *accept.
struct FrameMsgDragTarget {
    float       x, y;
    uint32_t    kind;
    const void* data;
    int32_t*    accept;
    uint32_t    mods;
    uint32_t    doubleClick;
};

// A running drag ends first.  With a non-zero size the data is copied and
// owned by the frame system until the drag ends.
void    FrameDragStart(FrameId sourceFrameId, uint32_t button, uint32_t flags, uint32_t kind, const void* data,
                       uint32_t size);
void    FrameDragCancel();
FrameId FrameGetDragSource();
// The frame that follows the mouse during a drag (only one at a time).
FrameId FrameCreateDragFrame(uint32_t styles, FrameProc proc, uintptr_t param, Vec2 size, Vec2 offset);
void    FrameDestroyDragFrame();

// ---- Timers -----------------------------------------------------------------

// After `seconds` of rendered time the frame receives FRAME_MSG_TIMER once.
// Several timers with one code may run; each fires once.
void FrameSetTimer(FrameId frameId, uint32_t code, float seconds);
void FrameKillTimer(FrameId frameId, uint32_t code);  // every timer with that code

struct FrameMsgTimer {
    uint32_t code;
    float    elapsed;  // at least the timeout
};

// 1 hides the cursor and stops hover tracking, 0 undoes it.
void FrameSuspendMouse(int suspend);
