// The page machine of multi-page screens (account creation and editing, the
// store): states are the screen's pages 0 .. count - 1, each with a next and
// a back link, and one current state.  A screen sets next links as the
// player's choices make a path, then moves with Next and Back, so Back
// retraces the pages the player came through; GoTo moves sideways, putting
// another page in the current one's place on the path.
//
// Nothing is ever read or written outside the count's entries: a state or
// link out of range fails its check (an assertion in the test programs, a
// logged failure in the program) and is refused, the current state and
// every link kept as they were.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr int32_t UI_INTERFACE_STATE_NONE = -1;

struct UiInterfaceStateLinks {
    int32_t next;
    int32_t back;
};

struct UiInterfaceState {
    int32_t                       current = UI_INTERFACE_STATE_NONE;
    TArray<UiInterfaceStateLinks> links;  // one per state, fixed by the init
};

// count states with every link NONE and no current state.
void UiInterfaceStateInitEmpty(UiInterfaceState* machine, uint32_t count);
// As InitEmpty, then current = initial (checked).
void UiInterfaceStateInit(UiInterfaceState* machine, uint32_t count, int32_t initial);

// True for 0 .. count - 1; NONE is never valid.
bool    UiInterfaceStateValidate(const UiInterfaceState* machine, int32_t state);
int32_t UiInterfaceStateGet(const UiInterfaceState* machine);
// The current state's links; NONE without a valid current state.
int32_t UiInterfaceStateGetNext(const UiInterfaceState* machine);
int32_t UiInterfaceStateGetBack(const UiInterfaceState* machine);

// Links: from must be valid, to NONE or valid and not from.
void UiInterfaceStateSetNext(UiInterfaceState* machine, int32_t to);  // from the current state
void UiInterfaceStateSetNextLink(UiInterfaceState* machine, int32_t from, int32_t to);
void UiInterfaceStateSetBackLink(UiInterfaceState* machine, int32_t from, int32_t to);
// current = state, links untouched.
void UiInterfaceStateSet(UiInterfaceState* machine, int32_t state);

// Follows the current state's next link, making the state left its back
// link; Back follows the back link and changes no link, so a following Next
// returns to the page left.  Both give the new current state (the kept one
// when the link is refused).
int32_t UiInterfaceStateNext(UiInterfaceState* machine);
int32_t UiInterfaceStateBack(UiInterfaceState* machine);
// Puts target in the current state's place: the current state's back state
// (when it has one) gets target as its next link, target gets it as its back
// link (NONE included), and target becomes current; the replaced state's
// own links stay; a target that is the back state is a plain step back (no
// state links to itself).  False when target is already current or is
// refused.
bool UiInterfaceStateGoTo(UiInterfaceState* machine, int32_t target);
