// The frame system: the engine's windows.  This header: the tree, messages
// and lifetime.  The rest of the frame system's face:
//   frplace.h  placement, layout, margins, forms and anchor rules
//   frinput.h  keyboard focus and keys, mouse, drag and timers
//   frdraw.h   fonts, text, content layers, image lists, cursors,
//              non-client elements and tool tips
//
// Every window and control is a frame, named by a FrameId and reached only
// through flat functions.  A frame answers messages through a stack of
// message classes (a procedure with one pointer-sized slot each), lives in a
// tree under one root frame, tells its parent of events through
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
//
// Index: messages and notification ids; state and style words; message
// classes (FrameMsgHdr, FrameProc); creation, destruction and state;
// dispatch; relations; notifications and broadcasts; start-up and the passes.
#pragma once

#include "engine/gr/grdevice.h"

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
constexpr uint32_t FRAME_MSG_IME_CANDIDATES = 22;        // FrameMsgImeBlock: the candidate list changed
constexpr uint32_t FRAME_MSG_IME_CANDIDATES_CLOSE = 23;  // the candidate list closed
constexpr uint32_t FRAME_MSG_IME_CANDIDATES_OPEN = 24;   // FrameMsgImeBlock: the candidate list opened
constexpr uint32_t FRAME_MSG_IME_CHANGED = 25;           // FrameMsgImeChanged
constexpr uint32_t FRAME_MSG_IME_READING_CLOSE = 26;     // the reading window goes
constexpr uint32_t FRAME_MSG_IME_READING = 27;           // FrameMsgImeReading: the reading window
constexpr uint32_t FRAME_MSG_IME_SELECTION = 28;         // FrameMsgImeSelection: caret and selection
constexpr uint32_t FRAME_MSG_IME_COMPOSITION = 29;       // FrameMsgImeComposition
constexpr uint32_t FRAME_MSG_KEY_DOWN = 30;  // FrameMsgKey
constexpr uint32_t FRAME_MSG_FOCUS = 31;  // value: 1 gained, 0 lost
constexpr uint32_t FRAME_MSG_KEY_UP = 32;  // FrameMsgKey
constexpr uint32_t FRAME_MSG_OPACITY = 33;
constexpr uint32_t FRAME_MSG_MOUSE_DOWN = 34;
constexpr uint32_t FRAME_MSG_MOUSE_OVER = 35;
constexpr uint32_t FRAME_MSG_DRAG_SOURCE_END = 36;   // FrameMsgDragSource: the drag is over
constexpr uint32_t FRAME_MSG_DRAG_SOURCE_MOVE = 37;  // FrameMsgDragSource: the mouse moved
constexpr uint32_t FRAME_MSG_DRAG_TARGET_DROP = 38;  // FrameMsgDragTarget: dropped here
constexpr uint32_t FRAME_MSG_PRESS = 39;
constexpr uint32_t FRAME_MSG_DRAG_TARGET_OVER = 40;  // FrameMsgDragTarget: may it drop here?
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
// Moves a frame with its descendants to the end of another parent's children
// under a new child code, to be placed there at the next layout pass; no
// message says so, and focus and capture stay with the frame (the hover is
// chosen again with the draw list).  Returns 0, moving nothing, for the
// root, a frame being made or destroyed or under one being destroyed, a new
// parent being made or destroyed or inside the frame, a popup or overlay, a
// named frame and one its parent's form places.
int FrameMoveToParent(FrameId frameId, FrameId parentId, int32_t childCode);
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
// 1 when the frame's last placement left none of it inside its parent's clip
// rectangle (scrolled away, or of no area); 0 before its first placement.
// Hidden frames are placed too: this says nothing of being shown.
int FrameIsClippedOut(FrameId frameId);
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
// Changes whenever a child comes, goes or moves: a cache of the child order
// holds while it is unchanged.
uint32_t FrameGetChildEdits(FrameId frameId);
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
