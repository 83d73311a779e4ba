// The frame system: the engine's windows.
//
// Every window and control is a frame, named by a FrameId and reached only
// through the flat functions below.  A frame answers messages through a
// stack of message classes (a procedure with one pointer-sized slot each),
// lives in a tree under one root frame, tells its parent of events through
// notifications and receives broadcasts it subscribed to.
//
// Lifetime rules a caller may rely on:
// - An id names one frame from its creation until it is destroyed; it stays
//   invalid at least until the next update pass releases it, so an id read
//   during one pass never names a different frame later in that pass.
// - Any message the frame system sends may destroy frames; every step
//   re-checks its frame afterwards and stops when it is gone.
// - Destroying a frame from inside its own teardown (its DESTROY handler, its
//   activation, focus or key messages) does nothing; destroying one of its
//   ancestors then happens once that teardown is over.
//
// All of it runs on the client context's thread; nothing is locked.
#pragma once

#include "base/os/win32/osinputrec.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"

#include <stddef.h>
#include <stdint.h>

typedef uint32_t FrameId;  // 0: no frame (as a parent: the root)

// ---- Messages -------------------------------------------------------------

constexpr uint32_t FRAME_MSG_DRAW_ELEMENT = 1;
constexpr uint32_t FRAME_MSG_ACTIVATE = 2;   // value: 0 deactivated, 1 activated
constexpr uint32_t FRAME_MSG_CHAR = 3;
constexpr uint32_t FRAME_MSG_QUERY_BASE = 4;   // FrameMsgQueryBase
constexpr uint32_t FRAME_MSG_CLASS_INIT = 5;   // first use of a procedure
constexpr uint32_t FRAME_MSG_CLASS_TERM = 6;   // the last frame is gone
constexpr uint32_t FRAME_MSG_QUERY_CLOSE = 7;   // reply: uint32_t refusal, non-zero refuses
constexpr uint32_t FRAME_MSG_PAINT = 8;
constexpr uint32_t FRAME_MSG_CREATE = 9;   // FrameMsgCreate
constexpr uint32_t FRAME_MSG_CREATED = 10;
constexpr uint32_t FRAME_MSG_DESTROY = 11;
constexpr uint32_t FRAME_MSG_ENABLE = 12;  // value: the enable argument
constexpr uint32_t FRAME_MSG_GET_INSETS = 19;
constexpr uint32_t FRAME_MSG_HIT_TEST_CLIENT = 20;
constexpr uint32_t FRAME_MSG_HIT_TEST = 21;
constexpr uint32_t FRAME_MSG_IME_22 = 22;
constexpr uint32_t FRAME_MSG_IME_23 = 23;
constexpr uint32_t FRAME_MSG_IME_24 = 24;
constexpr uint32_t FRAME_MSG_IME_CHANGED = 25;
constexpr uint32_t FRAME_MSG_IME_26 = 26;
constexpr uint32_t FRAME_MSG_IME_27 = 27;
constexpr uint32_t FRAME_MSG_IME_28 = 28;
constexpr uint32_t FRAME_MSG_IME_29 = 29;
constexpr uint32_t FRAME_MSG_KEY_DOWN = 30;  // FrameMsgKey
constexpr uint32_t FRAME_MSG_FOCUS = 31;  // value: 1 gained, 0 lost
constexpr uint32_t FRAME_MSG_KEY_UP = 32;  // FrameMsgKey
constexpr uint32_t FRAME_MSG_OPACITY = 33;
constexpr uint32_t FRAME_MSG_MOUSE_DOWN = 34;
constexpr uint32_t FRAME_MSG_MOUSE_OVER = 35;
constexpr uint32_t FRAME_MSG_DRAG_SOURCE_36 = 36;
constexpr uint32_t FRAME_MSG_DRAG_SOURCE_37 = 37;
constexpr uint32_t FRAME_MSG_DRAG_TARGET_38 = 38;
constexpr uint32_t FRAME_MSG_PRESS = 39;
constexpr uint32_t FRAME_MSG_DRAG_TARGET_40 = 40;
constexpr uint32_t FRAME_MSG_NC_STATE = 41;
constexpr uint32_t FRAME_MSG_MOUSE_MOVE = 42;
constexpr uint32_t FRAME_MSG_MOUSE_DELTA = 43;
constexpr uint32_t FRAME_MSG_MOUSE_UP = 44;
constexpr uint32_t FRAME_MSG_MOUSE_WHEEL = 45;
constexpr uint32_t FRAME_MSG_NOTIFY = 46;  // FrameMsgNotify
constexpr uint32_t FRAME_MSG_NOTIFY_SELF = 47;  // FrameMsgNotify; reply: uint32_t handled
constexpr uint32_t FRAME_MSG_RESIZED = 48;
constexpr uint32_t FRAME_MSG_CACHE_DRAW = 49;
constexpr uint32_t FRAME_MSG_SHOW = 50;  // value: the show argument
constexpr uint32_t FRAME_MSG_LAYOUT = 51;
constexpr uint32_t FRAME_MSG_MEASURE = 52;
constexpr uint32_t FRAME_MSG_TEXT_STYLE = 53;
constexpr uint32_t FRAME_MSG_TEXT_DECODED = 54;
constexpr uint32_t FRAME_MSG_TIMER = 55;
constexpr uint32_t FRAME_MSG_NC_TRACK_BEGIN = 56;
constexpr uint32_t FRAME_MSG_NC_TRACK_END = 57;
constexpr uint32_t FRAME_MSG_NC_HOVER_BEGIN = 58;
constexpr uint32_t FRAME_MSG_NC_HOVER_END = 59;
// Broadcasts of the frame system (subscribed frames only).
constexpr uint32_t FRAME_MSG_FRAME_TICK = 60;
constexpr uint32_t FRAME_MSG_TIMING = 61;
constexpr uint32_t FRAME_MSG_IME_KIND_CHANGED = 62;
constexpr uint32_t FRAME_MSG_KEY_REMAP = 63;
constexpr uint32_t FRAME_MSG_FONT_SET = 64;
constexpr uint32_t FRAME_MSG_HOVER_CHANGED = 65;
constexpr uint32_t FRAME_MSG_APP_EVENT = 66;
constexpr uint32_t FRAME_MSG_PRE_RENDER = 67;
constexpr uint32_t FRAME_MSG_POST_RENDER = 68;
constexpr uint32_t FRAME_MSG_SCREEN_SIZE = 69;
// Controls, windows and the broadcast spaces: 70 and up.
constexpr uint32_t FRAME_MSG_EX = 70;

// Notification ids; controls and windows use FRAME_NOTIFY_EX and up.
constexpr uint32_t FRAME_NOTIFY_CLOSE = 1;  // notifyParam: uint32_t* refusal
constexpr uint32_t FRAME_NOTIFY_CHILD_CREATED = 2;
constexpr uint32_t FRAME_NOTIFY_CHILD_DESTROYED = 3;
constexpr uint32_t FRAME_NOTIFY_SIZE = 4;
constexpr uint32_t FRAME_NOTIFY_MOUSE = 5;
constexpr uint32_t FRAME_NOTIFY_EX = 6;

// ---- State and style words ------------------------------------------------

constexpr uint32_t FRAME_STATE_OFFSET = 0x1;
constexpr uint32_t FRAME_STATE_EMPTY = 0x2;
constexpr uint32_t FRAME_STATE_CREATED = 0x4;
constexpr uint32_t FRAME_STATE_DESTROYING = 0x8;
constexpr uint32_t FRAME_STATE_DISABLED = 0x10;
constexpr uint32_t FRAME_STATE_FOCUS = 0x20;
constexpr uint32_t FRAME_STATE_MOUSE_OVER = 0x40;
constexpr uint32_t FRAME_STATE_PRESSED = 0x80;
constexpr uint32_t FRAME_STATE_TEXT = 0x100;
constexpr uint32_t FRAME_STATE_HIDDEN = 0x200;
constexpr uint32_t FRAME_STATE_OWN_OPACITY = 0x400;
constexpr uint32_t FRAME_STATE_PLACED = 0x800;
constexpr uint32_t FRAME_STATE_NO_CACHE_MSG = 0x1000;
constexpr uint32_t FRAME_STATE_LAYOUT_DIRTY = 0x2000;
constexpr uint32_t FRAME_STATE_HIDE_WITH_INTERFACE = 0x4000;
constexpr uint32_t FRAME_STATE_NC_TRACK = 0x8000;
constexpr uint32_t FRAME_STATE_NC_HOVER = 0x10000;
constexpr uint32_t FRAME_STATE_TRANSPARENT = 0x20000;
constexpr uint32_t FRAME_STATE_INVISIBLE = FRAME_STATE_HIDDEN | FRAME_STATE_EMPTY | FRAME_STATE_TRANSPARENT;
constexpr uint32_t FRAME_STATE_INITIAL = FRAME_STATE_HIDE_WITH_INTERFACE | FRAME_STATE_TEXT;

constexpr uint32_t FRAME_STYLE_HIDDEN = 0x1;
constexpr uint32_t FRAME_STYLE_DISABLED = 0x2;
constexpr uint32_t FRAME_STYLE_EPHEMERAL = 0x8;
constexpr uint32_t FRAME_STYLE_MODAL = 0x10;
constexpr uint32_t FRAME_STYLE_POPUP = 0x20;
constexpr uint32_t FRAME_STYLE_VIEW = 0x40;
constexpr uint32_t FRAME_STYLE_FILL = 0x80;
constexpr uint32_t FRAME_STYLE_PARENT_LAYOUT = 0x100;
constexpr uint32_t FRAME_STYLE_PARENT_MEASURE = 0x200;
constexpr uint32_t FRAME_STYLE_OVERLAY = 0x400;
constexpr uint32_t FRAME_STYLE_TOP_LEVEL = FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY;
constexpr uint32_t FRAME_STYLE_KIND_FIRST = 0x8000;  // bits from here up belong to the control or window kind

// ---- Message classes ------------------------------------------------------

constexpr uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000;

// Built anew for every call.
struct FrameMsgHdr {
    FrameId  frameId;     // 0 in messages 4, 5 and 6
    uint32_t msgId;
    void**   param;       // the receiving class's slot on this frame
    uint32_t styles;      // the frame's style word
    uint32_t classFlags;  // the receiving class's flags
    uint32_t reserved;    // the receiving class's index (0 in CREATE, DESTROY, 4, 5, 6)
};

// Payload and reply are null unless the message says otherwise.
typedef int32_t (*FrameProc)(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Message 4: a procedure names its base.  The out-pointers come preset (no
// base, flags 0, the base gets this procedure's create parameter).
struct FrameMsgQueryBase {
    FrameId    parentId;          // 0 for a frame without parent
    uint32_t*  style;             // the new frame's style word; may be changed here
    uintptr_t  createParam;       // this procedure's create parameter
    FrameProc* baseProc;          // out
    uint32_t*  baseFlags;         // out; never CLASS_FLAG_DISPATCHABLE
    uintptr_t* baseCreateParam;   // out
};

struct FrameMsgCreate {
    uintptr_t createParam;
};

// Messages 46 and 47.
struct FrameMsgNotify {
    FrameId   frameId;    // the notifying frame
    int32_t   controlId;  // its child code
    uint32_t  notifyId;
    uintptr_t notifyData;
    uintptr_t notifyParam;
};

// Messages 30 and 32.
struct FrameMsgKey {
    uint32_t key;
    uint32_t word1;  // key down: the repeat value (0 = first press)
    uint32_t word2;  // key down: the modifier word
};

// ---- Frames: creation, destruction, state ---------------------------------

// proc may be null (a frame without classes); createParam goes to the
// procedure in FRAME_MSG_CREATE; name (may be null) lets the parent's forms
// find the child.  Returns 0 when the frame was destroyed again by a handler
// before the call ended.
FrameId FrameCreate(FrameId parentId, uint32_t style, int32_t childCode, FrameProc proc, uintptr_t createParam,
                    const wchar_t* name);
// Destroys the frame and its descendants; an id no longer valid is ignored.
void FrameDestroy(FrameId frameId);
// Destroys every child, last child first.
void FrameDestroyChildren(FrameId frameId);
// Polite close: message 7, then notification 1; either may refuse.
void FrameClose(FrameId frameId);

// Return the frame's state after the call as 1 or 0 when nothing changed,
// else the procedure's answer to message 12 or 50.
int32_t FrameEnable(FrameId frameId, int enable);
int32_t FrameShow(FrameId frameId, int show);

int FrameIsDestroying(FrameId frameId);
int FrameIsEnabled(FrameId frameId);
int FrameHasFocus(FrameId frameId);
int FrameIsMouseOver(FrameId frameId);
int FrameIsShown(FrameId frameId);
// 1 unless the frame or an ancestor up to the nearest popup or overlay is disabled.
int FrameIsEnabledInTree(FrameId frameId);
// 1 unless the frame or any ancestor is hidden, empty or transparent.
int FrameIsVisible(FrameId frameId);
// 1 when the id names a live frame; never asserts.
int FrameIsValid(FrameId frameId);
void FrameValidate(FrameId frameId);
uint32_t FrameTestStyles(FrameId frameId, uint32_t mask);
uint32_t FrameGetUserData(FrameId frameId);
void FrameSetUserData(FrameId frameId, uint32_t value);
void FrameSetHideWithInterface(FrameId frameId, int flag);
void FrameEnableCacheMsg(FrameId frameId, int flag);
// The interface is shown while its counter is 0 or more.
int FrameShowInterface(int show);
int FrameIsInterfaceShown();

// ---- Message classes and dispatch -----------------------------------------

// Sends a message of FRAME_MSG_EX or above to the frame's top class.
int32_t FrameSendMsg(FrameId frameId, uint32_t msgId, const void* payload, void* reply);
// Passes a message to the next class down; call it with the header received.
int32_t FrameDefProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// A new class on top of the stack; returns its index.
unsigned FrameAddClass(FrameId frameId, FrameProc proc, uint32_t flags);
// Replaces the class at index (its slot must be empty); the result is the
// new procedure's answer to FRAME_MSG_CREATE.
int32_t FrameSetClass(FrameId frameId, unsigned index, FrameProc proc, uint32_t flags);
// Drops the top class without a message; index must be the top index.
void FrameRemoveTopClass(FrameId frameId, unsigned index);
void FrameSetClassFlags(FrameId frameId, FrameProc proc, uint32_t set, uint32_t clear);
int FrameHasClass(FrameId frameId, FrameProc proc);
// The most basic class of every control (the default control procedure names it).
int32_t FrameBaseProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Relations ------------------------------------------------------------

constexpr unsigned FRAME_RELATION_DEPTH_FIRST = 0;
constexpr unsigned FRAME_RELATION_CHILD_FIRST = 1;
constexpr unsigned FRAME_RELATION_DEPTH_NEXT = 2;
constexpr unsigned FRAME_RELATION_CHILD_LAST = 3;
constexpr unsigned FRAME_RELATION_DEPTH_PREV = 4;
constexpr unsigned FRAME_RELATION_CHILD_NEXT = 5;
constexpr unsigned FRAME_RELATION_CHILD_PREV = 6;
constexpr unsigned FRAME_RELATION_DEPTH_LAST = 7;

FrameId FrameGetParent(FrameId frameId);                       // 0 for the root
FrameId FrameGetChild(FrameId parentId, int32_t childCode);    // parent 0: the root; 0 when none
int32_t FrameGetChildCode(FrameId frameId);
// markerId must be a child of frameId for the NEXT and PREV relations.
FrameId FrameGetRelation(FrameId frameId, unsigned relation, FrameId markerId);
// 1 when frameId is otherId or one of its ancestors.
int FrameIsAncestor(FrameId frameId, FrameId otherId);
void FrameSetDepthLayer(FrameId frameId, int32_t layer);
// where 0: directly after the sibling (sibling 0: the front); 1: directly
// before it (sibling 0: the end).  Only the child order changes.
void FrameMoveSibling(FrameId frameId, unsigned where, FrameId siblingId);
// Activates the nearest popup among the frame and its ancestors.
void FrameActivate(FrameId frameId);

// ---- Notifications and broadcasts -----------------------------------------

// Offered to the child first (message 47), then to its parent (46) unless handled.
void FrameNotify(FrameId childId, uint32_t notifyId, uintptr_t notifyData, uintptr_t notifyParam);
void FrameMsgSubscribe(FrameId frameId, uint32_t msgId);
void FrameMsgUnsubscribe(FrameId frameId, uint32_t msgId);
// Every subscriber gets the same payload and reply, in subscription order; a
// subscriber added meanwhile gets the next broadcast, not this one.
void FrameMsgBroadcast(uint32_t msgId, const void* payload, void* reply);
// The same for the frame system's own ids 60 to 69.
void FrameBroadcastSystem(uint32_t msgId, const void* payload, void* reply);

// ---- Keyboard focus -------------------------------------------------------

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
constexpr uint32_t FRAME_KEY_MOD1 = 0x2;
constexpr uint32_t FRAME_KEY_ANY_MODS = 0x4;
constexpr uint32_t FRAME_KEY_MOD2 = 0x8;
constexpr uint32_t FRAME_KEY_REPEATS = 0x10;  // also auto-repeats (and characters while repeating)
constexpr uint32_t FRAME_KEY_MOD4 = 0x20;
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
struct FrameMsgImeBlock {  // FRAME_MSG_IME_22 (candidates), FRAME_MSG_IME_24 (candidates open)
    uint32_t    words[8];
    const void* data;
    uint32_t    dataBytes;
};
struct FrameMsgImeChanged {  // FRAME_MSG_IME_CHANGED
    uint32_t version;
    uint32_t kind;
};
struct FrameMsgImeReading {  // FRAME_MSG_IME_27
    uint32_t    words[4];
    const void* data;
    uint32_t    dataBytes;
};
struct FrameMsgImeRecord {  // FRAME_MSG_IME_28
    uint32_t words[3];
};
constexpr uint32_t FRAME_IME_RUN_BYTES = 12;  // a run: start, end, attribute
struct FrameMsgImeComposition {  // FRAME_MSG_IME_29
    uint32_t    words[5];
    const void* text;        // UTF-16 units, not terminated
    uint32_t    textLength;  // in units
    const void* runs;        // runCount runs, or null
    uint32_t    runCount;
};

// ---- Placement ------------------------------------------------------------

// A frame's placement: its anchor bits and four coordinates in UI units.
struct FramePlacement {
    uint32_t anchors;
    float    coord[4];
};

// Anchor bits of a placement.  With FRAME_ANCHOR_FORM the frame's form control
// places it; otherwise LEFT/RIGHT and BOTTOM/TOP say which parent edges the
// coordinates are measured from (neither: from the parent's centre).
constexpr uint32_t FRAME_ANCHOR_FORM = 0x1;
constexpr uint32_t FRAME_ANCHOR_LEFT = 0x2;
constexpr uint32_t FRAME_ANCHOR_BOTTOM = 0x4;
constexpr uint32_t FRAME_ANCHOR_RIGHT = 0x8;
constexpr uint32_t FRAME_ANCHOR_TOP = 0x10;

// Screen rectangles in UI units, origin at the screen's lower left, y up.
struct FrameRectF {
    float x0, y0, x1, y1;
};

// Reply of FRAME_MSG_GET_INSETS (preset to zeros).
struct FrameInsets {
    float left, bottom, right, top;
};

// FRAME_MSG_MEASURE: the space available inside the insets; the procedure
// writes the size it wants to *result (preset to 0, 0).
struct FrameMsgMeasure {
    float width, height;
    Vec2* result;
};

// FRAME_MSG_LAYOUT: the client size and the frame rectangle relative to the
// client origin.
struct FrameMsgLayout {
    float     width, height;
    FrameRectF frame;
};

// FRAME_MSG_RESIZED: position relative to the parent's client origin, the
// frame's size and the parent's client size.
struct FrameMsgResized {
    float x, y;
    float width, height;
    float parentWidth, parentHeight;
};

// FRAME_MSG_HIT_TEST (point relative to the frame rectangle) and
// FRAME_MSG_HIT_TEST_CLIENT (relative to the client origin); the procedure
// may change *result (0 miss, 1 hit, other values its own).
struct FrameMsgHitTest {
    Vec2     point;
    Vec2     size;
    int32_t* result;
};

// Setters queue the frame for the next layout pass; nothing moves at once.
// Positions are relative to the parent's client origin.
void FrameSetRectAnchored(FrameId frameId, Vec2 pos, Vec2 size, uint32_t anchors);
void FrameSetRect(FrameId frameId, Vec2 pos, Vec2 size);  // anchored LEFT and BOTTOM
void FrameSetPos(FrameId frameId, Vec2 pos);               // keeps the placed size
void FrameSetPlacement(FrameId frameId, const FramePlacement* placement);
void FrameGetPlacement(FrameId frameId, FramePlacement* placement);
// A negative width or height counts as 1; 0 means "measure".
void FrameSetWidth(FrameId frameId, float width);
void FrameSetHeight(FrameId frameId, float height);
void FrameSetSize(FrameId frameId, Vec2 size);
// Sizes in whole units, 0 to 65535 (larger values are cut); 0 = no limit /
// no override.
void FrameSetMaxSize(FrameId frameId, int32_t width, int32_t height);
void FrameGetMaxSize(FrameId frameId, int32_t* width, int32_t* height);
void FrameSetDefaultSize(FrameId frameId, int32_t width, int32_t height);
// The override, each zero component taken from the frame's form control.
void FrameGetDefaultSize(FrameId frameId, int32_t* width, int32_t* height);
// Scroll offset added to every child's position (rounded to whole units).
void FrameSetScroll(FrameId frameId, Vec2 offset);

// frameId 0: the root.  Any output may be null.
void      FrameGetLayoutInfo(FrameId frameId, Vec2* pos, Vec2* size, Vec2* parentSize, uint32_t* anchors);
FrameRectF FrameGetClipRect(FrameId frameId);
FrameInsets FrameGetInsets(FrameId frameId);
// Available size 0 or less in a dimension: unbounded.
Vec2      FrameMeasure(FrameId frameId, Vec2 available);
Vec2      FrameMeasureUnbounded(FrameId frameId);

// The screen in UI units: at least 792 x 536 units, one unit per pixel on
// larger windows.  Broadcasts FRAME_MSG_SCREEN_SIZE when the pixel size changed.
void  FrameSetScreenSize(uint32_t widthPixels, uint32_t heightPixels);
Vec2  FrameGetScreenSize();
float FrameGetPixelSize();

// Between the client coordinates of two frames (0: the root).
Vec2 FrameMapPoint(FrameId srcFrameId, Vec2 point, FrameId dstFrameId);
// -1..1 across the client area to client coordinates.
Vec2 FrameNormToLocal(FrameId frameId, Vec2 norm);
// Onto the pixel grid: up (values within 0.01 pixel of a line count as on
// it), edge by edge, and to the nearest line.
float     FrameRoundToPixel(float value);
FrameRectF FrameRoundRectToPixel(const FrameRectF& rect);
Vec2      FrameRoundPointToPixel(Vec2 point);

// ---- Layout ---------------------------------------------------------------

// FRAME_MSG_LAYOUT is sent on the next pass even if the size stays the same.
void FrameInvalidateLayout(FrameId frameId);
// The frame's desired size changed: parents that depend on it are told.
void FrameInvalidateSize(FrameId frameId);
// A number that changes at every layout pass and whenever a frame's desired
// size, its visibility or the drawing order may have changed: a measure
// taken under one number still holds while the number stays.
uint32_t FrameGetLayoutSerial();

// Placement flags of the margins calls (not the anchor bits).
constexpr uint32_t FRAME_MARGINS_BOTTOM = 0x1;
constexpr uint32_t FRAME_MARGINS_CENTER = 0x2;
constexpr uint32_t FRAME_MARGINS_LEFT = 0x4;
constexpr uint32_t FRAME_MARGINS_RIGHT = 0x8;
constexpr uint32_t FRAME_MARGINS_TOP = 0x10;
constexpr uint32_t FRAME_MARGINS_FILL_H = 0x20;
constexpr uint32_t FRAME_MARGINS_FILL_V = 0x40;
constexpr uint32_t FRAME_MARGINS_CONSUME_H = 0x80;
constexpr uint32_t FRAME_MARGINS_CONSUME_V = 0x100;
// Edge flags of FrameMarginsInset.
constexpr uint32_t FRAME_MARGINS_EDGE_FLAGS =
    FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP;

struct FrameMarginsParams {
    enum : uint32_t {
        INPUT_WIDTH = 0x1,
        INPUT_WIDTH_MAX = 0x2,
        INPUT_WIDTH_MIN = 0x4,
        INPUT_HEIGHT = 0x8,
        INPUT_HEIGHT_MAX = 0x10,
        INPUT_HEIGHT_MIN = 0x20,
        INPUT_ILLEGAL_BIT_FIRST = 0x40,
    };
    uint32_t inputMask;
    float    width, height;  // in
    float    x, y;           // out: the rectangle computed
    float    outWidth, outHeight;
};

// Places the frame inside the margins and takes its extent off them.
void FrameMarginsPlace(FrameId frameId, uint32_t flags, FrameRectF* margins, FrameMarginsParams* params);
// The same without moving the frame; adds its extent to *occupiedDims.
void FrameMarginsMeasure(FrameId frameId, uint32_t flags, FrameRectF* margins, Vec2* occupiedDims,
                         FrameMarginsParams* params);
void FrameMarginsInset(float distance, uint32_t edges, FrameRectF* margins);
void FrameMarginsInsetAccum(float distance, uint32_t edges, FrameRectF* margins, Vec2* occupiedDims);
// One dimension of a margins placement: the margins' extent when filling,
// else the given extent, at most or at least it, or the measured one; bits
// are that dimension's three input bits (the width's, or the height's >> 3).
float FrameMarginsExtent(bool fill, uint32_t bits, float margins, float given, float measured);

// ---- Forms ----------------------------------------------------------------

// Anchor letters of form controls (not the anchor bits of a placement).
constexpr uint32_t FRAME_FORM_BOTTOM = 0x1;   // B
constexpr uint32_t FRAME_FORM_LEFT = 0x2;     // L
constexpr uint32_t FRAME_FORM_RIGHT = 0x4;    // R
constexpr uint32_t FRAME_FORM_TOP = 0x8;      // T
constexpr uint32_t FRAME_FORM_SCREEN = 0x10;  // S: relative to the screen
constexpr uint32_t FRAME_FORM_CODE = 0x80000000;  // defined in code

// A control of a form defined in code; form coordinates are whole units with
// y growing down from the top-left corner.
struct FrameFormControl {
    int32_t  childCode;
    int32_t  x, y;
    int32_t  width, height;  // 0: measured
    uint32_t flags;          // FRAME_FORM_* letters
    int32_t  defWidth, defHeight;
};

// Adds the forms of a form file (UTF-16 profile text, one section a form).
void FrameLoadForms(const wchar_t* filename);
// Adds the form unless one of that name exists, then applies it (frame 0: the root).
void FrameDefineForm(FrameId frameId, const wchar_t* formName, int32_t width, int32_t height, unsigned controlCount,
                     const FrameFormControl* controls);
// Binds the frame's current children to the form's controls.
void FrameApplyForm(FrameId frameId, const wchar_t* formName);

// ---- Anchor rules -----------------------------------------------------------

constexpr uint32_t FRAME_ANCHOR_RULE_ABOVE = 0x1;
constexpr uint32_t FRAME_ANCHOR_RULE_RIGHT_OF = 0x2;
constexpr uint32_t FRAME_ANCHOR_RULE_LEFT_OF = 0x4;
constexpr uint32_t FRAME_ANCHOR_RULE_BELOW = 0x8;
constexpr uint32_t FRAME_ANCHOR_RULE_WIDEN = 0x10;
constexpr uint32_t FRAME_ANCHOR_RULE_GAP = 0x20;
constexpr uint32_t FRAME_ANCHOR_RULE_BOTTOM = 0x40;
constexpr uint32_t FRAME_ANCHOR_RULE_CENTER = 0x80;
constexpr uint32_t FRAME_ANCHOR_RULE_LEFT = 0x100;
constexpr uint32_t FRAME_ANCHOR_RULE_RIGHT = 0x200;
constexpr uint32_t FRAME_ANCHOR_RULE_TOP = 0x400;
constexpr uint32_t FRAME_ANCHOR_RULE_CELL = 0x800;
constexpr uint32_t FRAME_ANCHOR_RULE_FILL_W = 0x10000;
constexpr uint32_t FRAME_ANCHOR_RULE_FILL_H = 0x20000;
constexpr uint32_t FRAME_ANCHOR_RULE_NO_MEASURE_H = 0x40000;
constexpr uint32_t FRAME_ANCHOR_RULE_NO_MEASURE_W = 0x80000;
constexpr uint32_t FRAME_ANCHOR_RULE_SIBLING_SIZE = 0x100000;
constexpr uint32_t FRAME_ANCHOR_RULE_SIBLING_MAX = 0x200000;
constexpr uint32_t FRAME_ANCHOR_RULE_SIBLING_MIN = 0x400000;
constexpr uint32_t FRAME_ANCHOR_RULE_MAX = 0x800000;
constexpr uint32_t FRAME_ANCHOR_RULE_MIN = 0x1000000;
constexpr uint32_t FRAME_ANCHOR_RULE_OFFSET = 0x2000000;
constexpr uint32_t FRAME_ANCHOR_RULE_SKIP_INVISIBLE = 0x4000000;
constexpr int32_t  FRAME_ANCHOR_PREVIOUS = -1;  // sibling key: the item placed just before

// Places the child with code childKey by a rule run after every layout of
// the frame; the first rule of a frame always goes into a cell.
void FrameAddAnchor(FrameId frameId, int32_t childKey, uint32_t flags, int32_t siblingKey);
// The same with the rule's two pairs: `first` is the offset with
// FRAME_ANCHOR_RULE_OFFSET, else the minimum size with FRAME_ANCHOR_RULE_MIN,
// else the maximum with FRAME_ANCHOR_RULE_MAX, else the fixed size; `second`
// is the maximum when MAX and MIN are both set.  A zero component of a
// maximum does not limit.
void FrameAddAnchorSized(FrameId frameId, int32_t childKey, uint32_t flags, int32_t siblingKey, Vec2 first,
                         Vec2 second);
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

// ---- Fonts ------------------------------------------------------------------

// Text is drawn in numbered frame fonts.  The user interface registers, for
// every font set (a script family) and scale (a size step), what each font
// index means; the current set and scale pick the fonts in use.  An index
// past the registered ones uses the highest registered one below it, a set
// without scales set 0, and nothing registered at all the built-in font at a
// cell height of 14 pixels.

// One character range of a registered font: first <= ch < termChar.
struct FrameFontRange {
    uint32_t first;
    uint32_t termChar;
};

// value: text flags every text in the font gets (GR_FONT_*); cell size in
// pixels (height not 0); fileCount range files (names as the file layer
// opens them; an empty name skips its range) with one range each, or none
// for a font made from the built-in one.  A font is registered once.
void  FrameRegisterFont(uint32_t fontSet, uint32_t scale, uint32_t fontIndex, uint32_t value, uint32_t cellWidth,
                        uint32_t cellHeight, uint32_t fileCount, const wchar_t* const* fileNames,
                        const FrameFontRange* ranges);
// The scale is a size step above -10; every step below 0 takes a tenth off
// the whole user interface, steps from 0 up size it by their font 0.  A
// scale of -10 or below is refused and the old one kept.
int32_t FrameGetFontScale();
void    FrameSetFontScale(int32_t scale);
int     FrameIsFontScaleAuto();  // 0: the scale is always the one set
float   FrameGetFontScaleFactor();
// Flag bit 0 keeps the current set and fonts; either way the frames hear of
// it through FRAME_MSG_FONT_SET with {fontSet, flag bit 1}.
constexpr uint32_t FRAME_FONT_SET_KEEP = 0x1;
constexpr uint32_t FRAME_FONT_SET_NOTE = 0x2;
void FrameSetFontSet(uint32_t fontSet, uint32_t flags);
struct FrameMsgFontSet {
    uint32_t fontSet;
    uint32_t note;  // flag bit 1 of the call: 0 or 1
};
// Line heights in UI units: of the frame's text style, and of a style.
float FrameGetLineHeight(FrameId frameId);
float FrameGetStyleLineHeight(int32_t style);

// ---- Text -------------------------------------------------------------------

constexpr int32_t  FRAME_TEXT_STYLE_DEFAULT = -1;  // a style argument: the frame's own style
constexpr uint32_t FRAME_TEXT_TO_END = 0xFFFFFFFF;  // a count: up to the terminating 0

// Alignment of a layout.
constexpr uint32_t FRAME_TEXT_CENTER = 0x01;       // each line centred
constexpr uint32_t FRAME_TEXT_RIGHT = 0x02;        // each line right-aligned (wins over centre)
constexpr uint32_t FRAME_TEXT_VCENTER = 0x04;      // the block centred vertically
constexpr uint32_t FRAME_TEXT_BOTTOM = 0x08;       // the block at the bottom (wins over vertical centre)
constexpr uint32_t FRAME_TEXT_SINGLE_LINE = 0x10;  // one line, no word wrap

// One laid-out line.
struct FrameTextLine {
    const wchar_t* start;     // in the caller's text
    uint32_t       drawn;     // code units drawn
    uint32_t       consumed;  // code units consumed, the break and skipped white space included
    float          x0, y0, x1, y1;
};
#if defined(__i386__)
static_assert(sizeof(FrameTextLine) == 28, "line records are 28 bytes in the shipped program");
#endif

// Optional outputs of a layout; each flagged pointer must be set.
constexpr uint32_t FRAME_TEXT_PARAM_BOUNDS = 0x1;    // *bounds: the union of the lines (inverted when none)
constexpr uint32_t FRAME_TEXT_PARAM_CONSUMED = 0x2;  // *consumed: code units consumed by all lines
constexpr uint32_t FRAME_TEXT_PARAM_LINES = 0x4;     // the lines are appended to *lines
constexpr uint32_t FRAME_TEXT_PARAM_FLOW = 0x8;      // text flows on from *flow, which is updated
struct FrameTextParams {
    uint32_t                flags;
    FrameRectF*             bounds;
    uint32_t*               consumed;
    TArray<FrameTextLine>*  lines;
    // The pen of flowing text, relative to the rectangle's left and top:
    // x where the next text goes on, y how far below the top its line is
    // (0 or less).  Start it at 0, 0.
    Vec2*                   flow;
};

// Styles name a font, text flags, a colour (ARGB, alpha not 0) and an
// optional markup tag (copied).  Undefined styles below a defined one are
// font 0, no flags, opaque white.
void    FrameDefineTextStyle(int32_t style, uint32_t font, uint32_t flags, uint32_t color, const wchar_t* tag);
// The first style whose tag matches ignoring ASCII case, else -1.
int32_t FrameFindTextStyleByTag(const wchar_t* tag);
// The frame's style (new frames take their parent's); sends FRAME_MSG_TEXT_STYLE.
void    FrameSetTextStyle(FrameId frameId, int32_t style);

// Layout: the text is broken into lines inside rect (word wrap with the East
// Asian line-breaking rules), aligned, snapped to whole pixels and built
// into one model per line.  style may be FRAME_TEXT_STYLE_DEFAULT; a colour
// with alpha 0 is the style's; flags add to the style's and the font's.  A
// text that does not fit stops at the last line that does (see consumed).
// The models built are appended to *models; the caller owns them.
void FrameBuildText(FrameId frameId, const wchar_t* text, uint32_t count, const FrameRectF& rect, uint32_t alignment,
                    int32_t style, uint32_t flags, uint32_t color, const FrameTextParams* params,
                    TArray<HGrModel>* models);
// The same, the models going to the frame's content layer (and, duplicated,
// to *models when given).  Only while the frame paints that layer.
void FrameAddText(FrameId frameId, const wchar_t* text, uint32_t count, const FrameRectF& rect, uint32_t alignment,
                  int32_t style, uint32_t flags, uint32_t color, const FrameTextParams* params,
                  TArray<HGrModel>* models, uint32_t layer);
// FrameAddText in the frame's style and colour on the text layer (6).
struct FrameTextBlock {
    const wchar_t*         text;
    uint32_t               count;
    FrameRectF             rect;
    uint32_t               alignment;
    uint32_t               flags;
    uint32_t               reserved;
    const FrameTextParams* params;
    TArray<HGrModel>*      models;
};
void FrameAddTextBlock(FrameId frameId, const FrameTextBlock* block);
// The size of the laid-out text (0, 0 when no line was laid out).
Vec2 FrameMeasureText(FrameId frameId, const wchar_t* text, uint32_t count, const FrameRectF& rect,
                      uint32_t alignment, int32_t style, uint32_t flags, const FrameTextParams* params);

// A text message (msgId at least FRAME_MSG_EX) with a FrameMsgText payload;
// returns the reply (preset to 0).
struct FrameMsgText {
    const wchar_t*    text;
    uint32_t          count;
    FrameRectF        rect;
    uint32_t          alignment;
    int32_t           style;
    uint32_t          flags;
    uint32_t          color;
    TArray<HGrModel>* models;
};
int32_t FrameSendTextMsg(FrameId frameId, uint32_t msgId, const wchar_t* text, uint32_t count, const FrameRectF& rect,
                         uint32_t alignment, int32_t style, uint32_t flags, uint32_t color,
                         TArray<HGrModel>* models);

// Decodes a coded string for the frame: FRAME_MSG_TEXT_DECODED with
// {key, text} arrives once the text is ready (possibly before the call
// returns).  A newer request of the same frame and key replaces an older
// one; a destroyed frame gets nothing.  A coded string that is not valid
// (TextValidateCoded) is refused with a log line and null, the older
// request cancelled all the same.  The result is the text module's request
// (callers may ignore it).
struct TextDecodeRequest;
TextDecodeRequest* FrameDecodeText(FrameId frameId, const wchar_t* codedString, uint32_t key);
// Cancels the frame's pending request of that key, if any.
void FrameCancelTextDecode(FrameId frameId, uint32_t key);
struct FrameMsgTextDecoded {
    uint32_t       key;
    const wchar_t* text;  // valid during the message only
};

// ---- Start-up and the passes ------------------------------------------------

// FRAME_MSG_FRAME_TICK (the render pass); FRAME_MSG_TIMING carries the first
// two, FRAME_MSG_PRE_RENDER one float: the elapsed time drawing uses (at most 1).
struct FrameMsgFrameTick {
    float    smoothed;  // seconds
    float    raw;
    uint32_t param;     // the tick's own word
};
// FRAME_MSG_APP_EVENT: an application event; data is valid during the message.
struct FrameMsgAppEvent {
    uint32_t    sourceKey;
    uint32_t    code;
    uint32_t    bytes;
    const void* data;
};

// Ties the frame system to a graphics device and to the current event
// context's events (input, the clock's update pass, the tick's render pass)
// and creates the root frame.
void FrameInitialize(HGrDevice device);
// Destroys every frame and releases what the frame system holds; the event
// handlers stay registered.
void FrameShutdown();
// 1 hides the cursor and stops hover tracking, 0 undoes it.
void FrameSuspendMouse(int suspend);

// ---- Content layers -------------------------------------------------------

// A frame shows retained models in ten layers, rebuilt only when invalid:
// the render pass sends FRAME_MSG_PAINT (FramePaintParam) for the invalid
// layers and the procedure adds models with the calls below, only to those
// layers and only during that paint.
constexpr unsigned FRAME_CONTENT_LAYERS = 10;
constexpr unsigned FRAME_LAYER_BACKGROUND = 0;  // the backdrop and the background element
constexpr unsigned FRAME_LAYER_TEXT = 6;        // FrameAddTextBlock
constexpr unsigned FRAME_LAYER_CARET = 7;       // shown on the focus frame only, blinking
constexpr unsigned FRAME_LAYER_TOP = 9;         // above the client content
// Layer masks: bit n for layer n.
constexpr uint32_t FRAME_LAYERS_ALL = 0xFFFFFFFFu;
constexpr uint32_t FRAME_LAYERS_OUTER = 0x20F;   // 0-3 and 9: clipped to the parent's clip rectangle
constexpr uint32_t FRAME_LAYERS_CLIENT = 0x1F0;  // 4-8: clipped to the frame's own clip rectangle

// Element kinds of FRAME_MSG_DRAW_ELEMENT; the others belong to the procedures.
constexpr uint32_t FRAME_ELEMENT_BACKGROUND = 0;

// FRAME_MSG_PAINT.  Rectangles are local: relative to the client origin.
struct FramePaintParam {
    uint32_t   layerFlags;  // the layers being rebuilt
    float      width, height;
    FrameRectF client;      // 0, 0, width, height
    FrameRectF frame;       // reaches past the client by the insets
};

// FRAME_MSG_DRAW_ELEMENT.  With `model` the procedure hands the built model
// back there (one reference for the caller) as well as adding it to the layer.
struct FrameElementParam {
    uint32_t   kind;
    uint32_t   state;
    FrameRectF rect;
    uint32_t   layer;
    HGrModel*  model;
};

// FRAME_MSG_CACHE_DRAW to FRAME_STYLE_VIEW frames: the elapsed render time and
// the current viewport in screen fractions.
struct FrameMsgCacheDraw {
    float elapsed;
    float left, bottom, right, top;
};

// Opacity fades.
constexpr uint32_t FRAME_FADE_DESTROY = 0x1;      // destroy the frame one pass after the end
constexpr uint32_t FRAME_FADE_FOCUS = 0x2;        // give it the focus at the end
constexpr uint32_t FRAME_FADE_FROM_SOURCE = 0x4;  // restart at the source opacity

HANDLE_DECLARE(HFrameImageList);

// Every adding call: a layer of FRAME_CONTENT_LAYERS or more asserts and adds
// nothing.  Without `out` the layer owns the new model; with it the caller
// also gets a reference (in *out and as the result) and must close it.
HGrModel FrameAddImage(FrameId frameId, const FrameRectF& rect, HFrameImageList list, uint32_t index, unsigned layer,
                       HGrModel* out);
HGrModel FrameAddTexture(FrameId frameId, const FrameRectF& rect, HGrMaterial material, Vec2 texSize,
                         Vec2 texOrigin, unsigned layer, HGrModel* out);
// A region of an art file (power-of-two sides, at least as wide as high);
// an empty rectangle adds nothing.
HGrModel FrameAddArt(FrameId frameId, const FrameRectF& rect, const wchar_t* artFilename, Coord2u artDims,
                     Vec2 srcPos, Vec2 srcSize, uint32_t texOp, uint32_t stageFlags, unsigned layer, HGrModel* out);
// A border of nine cells: corners keep their size, edges and centre stretch.
HGrModel FrameAddArtNineGrid(FrameId frameId, const FrameRectF& rect, const FrameInsets& insets,
                             const wchar_t* artFilename, Coord2u artDims, uint32_t texOp, uint32_t stageFlags,
                             unsigned layer, HGrModel* out);
HGrModel FrameAddArtNineGridEven(FrameId frameId, const FrameRectF& rect, const wchar_t* artFilename,
                                 Coord2u artDims, uint32_t texOp, uint32_t stageFlags, unsigned layer,
                                 HGrModel* out);
// An outline on whole pixels; bit x of the pattern colours every 32-unit
// stretch's x-th unit.
struct FrameColorRect {
    FrameId    frameId;
    FrameRectF rect;
    uint32_t   color;    // ARGB
    uint32_t   pattern;  // 0xFFFFFFFF: solid
    unsigned   layer;
    HGrModel*  out;
};
HGrModel FrameAddColorRect(const FrameColorRect& colorRect);
// Adds references to the caller's models.
void     FrameAddModels(FrameId frameId, uint32_t count, const HGrModel* models, unsigned layer);
// FRAME_MSG_DRAW_ELEMENT to the frame; the procedure's answer.
int32_t  FrameDrawElement(FrameId frameId, uint32_t kind, uint32_t state, const FrameRectF& rect, unsigned layer,
                          HGrModel* out);
void     FrameClearContent(FrameId frameId);                         // every layer is rebuilt
void     FrameClearContentLayers(FrameId frameId, uint32_t layerFlags);

// Opacity: the frame's own (0..1) times its ancestors' up to the nearest
// popup or overlay.  With FRAME_STATE_OWN_OPACITY the frame gets
// FRAME_MSG_OPACITY (payload: const float* effective) instead of alpha on
// its models.  A frame at 0 counts as hidden.
void     FrameFadeOpacity(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags);
float    FrameGetOpacity(FrameId frameId);
void     FrameSetOpacity(FrameId frameId, float opacity);
void     FrameSetOwnOpacity(FrameId frameId, int flag);

// A perspective projection over the frame's clip rectangle for 3D models the
// frame builds afterwards (type: 0 diagonal, 1 horizontal, 2 vertical).
void     FrameSetProjection(FrameId frameId, float fov, float zFar, uint32_t perspectiveType);
// Forgets the art textures cached by file name (models keep theirs).
void     FrameReleaseModelCache();

// ---- Image lists ----------------------------------------------------------

// Many images of one size packed into page textures (up to two layers, each
// image's second layer an overlay combined by the page material).  Image
// sides are 1 to 512 pixels.
constexpr unsigned FRAME_IMAGE_LIST_LAYERS = 2;
constexpr unsigned FRAME_IMAGE_MAX_SIDE = 512;

HFrameImageList FrameImageListCreateFromArt(GrFormat format, uint32_t texOp, uint32_t flags, Coord2u imgDims,
                                            Coord2u artDims, const wchar_t* artFilename, uint32_t imageCount);
HFrameImageList FrameImageListCreate(GrFormat format, uint32_t texOp, uint32_t flags, Coord2u imgDims);
void     FrameImageListPushLayer(HFrameImageList list, GrFormat format, uint32_t texOp, uint32_t flags);
uint32_t FrameImageListAllocIndex(HFrameImageList list);
void     FrameImageListFreeIndex(HFrameImageList list, uint32_t index);
Vec2     FrameImageListGetImageDims(HFrameImageList list);
// The page's material (a new handle the caller closes) and the image's
// rectangle in the page's texture coordinates, inset by half a texel.
HGrMaterial FrameImageListGetImage(HFrameImageList list, uint32_t index, Vec2* texDims, Vec2* texPos);
// A texture of just that image, its layers combined.
HGrTexture FrameImageListCreateImageTexture(HFrameImageList list, uint32_t index, Vec2* texDims, Vec2* texPos);
// mode bit 1: layer 1 instead of 0; bit 0 goes to the blit.
void     FrameImageListSetImage(HFrameImageList list, uint32_t index, HGrTexture source, Coord2u sourcePos,
                                uint32_t bltFlags, uint32_t mode);
void     FrameImageListSetImageAt(HFrameImageList list, uint32_t index, Coord2u offset, HGrTexture source,
                                  const ImgBltRect& sourceRect, uint32_t bltFlags, uint32_t mode);
void     FrameImageListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                                 uint32_t srcIndex, uint32_t mode);
void     FrameImageListSetParams(HFrameImageList list, uint32_t sortBits, uint32_t flags);

// ---- Cursors ------------------------------------------------------------------

// System cursors: 0 the arrow, 1 a second pointer, 2 to 5 the resize cursors
// (2 left-right, 3 up-down, 4 and 5 the diagonals).
constexpr uint32_t FRAME_CURSORS = 6;

// The hotspot is in pixels from the picture's top-left pixel.
void FrameSetSysCursorArt(uint32_t cursor, const wchar_t* filename, int32_t hotspotX, int32_t hotspotY);
// The frame's own cursor: a copy of a system cursor, or a picture (a new own
// cursor starts as system cursor 0; the hotspot stays).
void FrameSetCursor(FrameId frameId, uint32_t cursor);
void FrameSetCursorArt(FrameId frameId, const wchar_t* filename);
void FrameSetCursorTexture(FrameId frameId, HGrTexture texture);
// The picture and hotspot, put in force at once.
void FrameSetCursorArtHotspot(FrameId frameId, const wchar_t* filename, int32_t hotspotX, int32_t hotspotY);
void FrameClearCursor(FrameId frameId);
// A counter: shown while it is 0 or more; show non-zero adds 1, 0 takes 1.
void FrameShowCursor(int show);

// ---- Non-client elements --------------------------------------------------------

// Hit-test results (FRAME_MSG_HIT_TEST) that name the non-client elements.
constexpr int32_t FRAME_NC_NONE = 0;
constexpr int32_t FRAME_NC_CLIENT = 1;
constexpr int32_t FRAME_NC_CLOSE = 2;
constexpr int32_t FRAME_NC_TOP_LEFT = 4;
constexpr int32_t FRAME_NC_TOP_RIGHT = 5;
constexpr int32_t FRAME_NC_BOTTOM_RIGHT = 6;
constexpr int32_t FRAME_NC_BOTTOM_LEFT = 7;
constexpr int32_t FRAME_NC_TOP = 8;
constexpr int32_t FRAME_NC_RIGHT = 9;
constexpr int32_t FRAME_NC_BOTTOM = 10;
constexpr int32_t FRAME_NC_LEFT = 11;
constexpr int32_t FRAME_NC_TITLE = 12;

// FRAME_MSG_NC_STATE: the pressed (click) and the hovered or dragged (track)
// element changed; bit n of `changed` for every old and new element n below
// 32 that changed.
struct FrameMsgNcState {
    uint32_t flags;  // the mouse event's flags word
    uint32_t changed;
    int32_t  click;
    int32_t  track;
};

// Titles and hot-key texts arrive coded and are decoded by the text module;
// until then, and without one, the getters answer "".  Setting one cancels
// the frame's pending decode of the same kind.
void FrameSetTitle(FrameId frameId, const wchar_t* encodedTitle);
void FrameSetHotkeyText(FrameId frameId, const wchar_t* encodedHotkey);
const wchar_t* FrameGetTitleText(FrameId frameId);
const wchar_t* FrameGetHotkeyText(FrameId frameId);

// ---- Tool tips --------------------------------------------------------------------

// Anchor flags (the owner's point) and alignment flags (the tip's point that
// goes there): bottom, left, right, top; neither of a pair: the centre.
constexpr uint32_t FRAME_TIP_BOTTOM = 0x1;
constexpr uint32_t FRAME_TIP_LEFT = 0x2;
constexpr uint32_t FRAME_TIP_RIGHT = 0x4;
constexpr uint32_t FRAME_TIP_TOP = 0x8;

// The tip frame (child -1 of the root, a popup transparent to the mouse) is
// created with proc and createParam when the frame comes under the mouse.
// With createBytes the parameter's bytes are copied and the tip gets a
// pointer to the copy.  By default the tip's lower-left corner sits on the
// owner's upper-right corner.
void FrameSetTip(FrameId frameId, uint32_t tipStyles, FrameProc proc, uintptr_t createParam, uint32_t createBytes);
void FrameSetTipPlacement(FrameId frameId, uint32_t anchorFlags, uint32_t alignFlags, Vec2 offset);
int  FrameHasTip(FrameId frameId);
// The placement stays.
void FrameClearTip(FrameId frameId);
