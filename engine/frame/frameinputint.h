// Keys, the mouse and timers inside the frame system.
#pragma once

#include "engine/frame/frameint.h"

// ---- framekey.cpp ----
void    FrameKeyOnCreate(Frame* frame);       // modal stack
void    FrameKeyOnDestroy(Frame* frame);      // modal, focus, held keys
void    FrameKeyOnStateChange(Frame* frame, uint32_t oldState, uint32_t newState);
// Key events as the event bridge hands them on.
void    FrameKeyDown(uint32_t key, uint32_t repeat, uint32_t modifiers);
void    FrameKeyUp(uint32_t key, uint32_t word1, uint32_t word2);
void    FrameKeyChar(uint32_t character, uint32_t repeat, uint32_t word2);
// Input-method events 15 to 23 with their payload as the event carries it.
void    FrameKeyIme(uint32_t eventId, const void* data, uint32_t bytes);
uint32_t FrameKeyGetImeKind();  // the kind of the last input-method change
unsigned FrameModalCount();
FrameId FrameModalAt(unsigned index, FrameId* savedFocus);
unsigned FrameHeldKeyCount();
FrameId FrameHeldKeyAt(unsigned index, uint32_t* key);
unsigned FrameKeyHeldBy(const Frame* frame);  // presses the frame still holds
void    FrameKeyReset();

// ---- framemouse.cpp ----
void    FrameMouseOnCreate(Frame* frame);     // the ephemeral chain
void    FrameMouseOnDestroy(Frame* frame);
void    FrameMouseOnStateChange(Frame* frame, uint32_t oldState, uint32_t newState);
FrameId FrameGetEphemeral();
void    FrameMouseReset();
// Escape ends a drag or closes the open ephemeral frame: true when it did.
bool    FrameMouseTakeKey(uint32_t key);
// The hover frame must be chosen again on the next mouse pass.
void    FrameMouseRefresh();
bool    FrameMouseRefreshPending();
// Mouse events 28 to 33 with their payload as the event carries it.
void    FrameMouseEvent(uint32_t eventId, const void* data, uint32_t bytes);
// The mouse pass of a render pass: the last move again when the frames
// under the mouse may have changed.
void    FrameMousePass();
void    FrameMouseSetIdle(bool idle);  // idle: moves are ignored, nobody is under the mouse
unsigned FrameMousePressCount();
FrameId FrameMousePressAt(unsigned index, uint32_t* button);
FrameId FrameGetDragTarget();
FrameId FrameGetDragFrame();
FrameId FrameGetNonclientFocus();

// ---- frametimer.cpp ----
void    FrameTimerOnDestroy(Frame* frame);
// The timer pass of a render pass: every timer advances by the raw time of
// the latest clock event.
void    FrameTimerPass();
unsigned FrameTimerFrameCount();  // frames that have timers
void    FrameTimerReset();
