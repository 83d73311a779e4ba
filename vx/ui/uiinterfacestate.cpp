/*
 * Keeps a current page and a pair of links for each page, and moves along them. After the init,
 * link changes pass through ValidLink and reads of the current page's links through LinksOf, so an
 * index is checked before it reaches the array. Next records the way back as it moves, Back only
 * follows it, and GoTo splices a page into the path. An init has to come first, since with no
 * entries no state is valid.
 */
#include "vx/ui/uiinterfacestate.h"

#include "base/rtl/err.h"

namespace {

// The tests short-circuit, so only the first failure is reported. NONE passes as the target, which
// clears a link, but not as the source.
bool ValidLink(const UiInterfaceState* m, int32_t from, int32_t to) {
    return ALWAYS_TEXT(UiInterfaceStateValidate(m, from), "ValidateState(fromState)") &&
           ALWAYS_TEXT(from != to, "fromState != toState") &&
           ALWAYS_TEXT(to == UI_INTERFACE_STATE_NONE || UiInterfaceStateValidate(m, to), "ValidateState(toState)");
}

// The link of a valid state, else NONE after the check.
const UiInterfaceStateLinks* LinksOf(const UiInterfaceState* m, int32_t state) {
    if (!ALWAYS_TEXT(UiInterfaceStateValidate(m, state), "ValidateState(fromState)"))
        return nullptr;
    return &m->links[(unsigned)state];
}

}  // namespace

void UiInterfaceStateInitEmpty(UiInterfaceState* machine, uint32_t count) {
    if (!ALWAYS(machine))
        return;
    machine->links.SetAlloc(count, count);
    for (UiInterfaceStateLinks& l : machine->links)
        l = {UI_INTERFACE_STATE_NONE, UI_INTERFACE_STATE_NONE};
    machine->current = UI_INTERFACE_STATE_NONE;
}

void UiInterfaceStateInit(UiInterfaceState* machine, uint32_t count, int32_t initial) {
    UiInterfaceStateInitEmpty(machine, count);
    // InitEmpty has already reported a null machine. A refused initial state leaves the machine
    // with no current state.
    if (machine)
        UiInterfaceStateSet(machine, initial);
}

bool UiInterfaceStateValidate(const UiInterfaceState* machine, int32_t state) {
    ASSERT(machine);
    // With three states, 0 to 2 pass and -1 and 3 fail. A state out of range is answered without a
    // report, so GoTo can use this as a plain question.
    return machine && state >= 0 && (uint32_t)state < machine->links.Count();
}

int32_t UiInterfaceStateGet(const UiInterfaceState* machine) {
    ASSERT(machine);
    return machine ? machine->current : UI_INTERFACE_STATE_NONE;
}

int32_t UiInterfaceStateGetNext(const UiInterfaceState* machine) {
    const UiInterfaceStateLinks* l = LinksOf(machine, UiInterfaceStateGet(machine));
    return l ? l->next : UI_INTERFACE_STATE_NONE;
}

int32_t UiInterfaceStateGetBack(const UiInterfaceState* machine) {
    const UiInterfaceStateLinks* l = LinksOf(machine, UiInterfaceStateGet(machine));
    return l ? l->back : UI_INTERFACE_STATE_NONE;
}

void UiInterfaceStateSetNext(UiInterfaceState* machine, int32_t to) {
    UiInterfaceStateSetNextLink(machine, UiInterfaceStateGet(machine), to);
}

void UiInterfaceStateSetNextLink(UiInterfaceState* machine, int32_t from, int32_t to) {
    if (ValidLink(machine, from, to))
        machine->links[(unsigned)from].next = to;
}

void UiInterfaceStateSetBackLink(UiInterfaceState* machine, int32_t from, int32_t to) {
    if (ValidLink(machine, from, to))
        machine->links[(unsigned)from].back = to;
}

void UiInterfaceStateSet(UiInterfaceState* machine, int32_t state) {
    if (ALWAYS_TEXT(UiInterfaceStateValidate(machine, state), "ValidateState(newState)"))
        machine->current = state;
}

int32_t UiInterfaceStateNext(UiInterfaceState* machine) {
    const int32_t from = UiInterfaceStateGet(machine);
    const int32_t to = UiInterfaceStateGetNext(machine);
    // At the end of the path the next link is NONE, so the check fails and the page stays.
    if (!ALWAYS_TEXT(UiInterfaceStateValidate(machine, to), "ValidateState(newState)"))
        return from;
    UiInterfaceStateSetBackLink(machine, to, from);
    machine->current = to;
    return to;
}

int32_t UiInterfaceStateBack(UiInterfaceState* machine) {
    const int32_t from = UiInterfaceStateGet(machine);
    const int32_t to = UiInterfaceStateGetBack(machine);
    if (!ALWAYS_TEXT(UiInterfaceStateValidate(machine, to), "ValidateState(newState)"))
        return from;
    machine->current = to;
    return to;
}

bool UiInterfaceStateGoTo(UiInterfaceState* machine, int32_t target) {
    const int32_t from = UiInterfaceStateGet(machine);
    // Being on the target already gives false without a report.
    if (target == from || !ALWAYS_TEXT(UiInterfaceStateValidate(machine, target), "ValidateState(newState)"))
        return false;
    // Before any state is current there is no path to splice into.
    const int32_t back = UiInterfaceStateValidate(machine, from) ? UiInterfaceStateGetBack(machine)
                                                                 : UI_INTERFACE_STATE_NONE;
    // A target that is the page before is a step back: a link of a state to
    // itself would make a loop, so the links stay.
    if (back != target) {
        // With 1 current and 0 behind it, GoTo(2) sets 0's next to 2 and 2's back to 0. With no
        // page behind, only the target's back link is written, as NONE.
        if (UiInterfaceStateValidate(machine, back))
            UiInterfaceStateSetNextLink(machine, back, target);
        UiInterfaceStateSetBackLink(machine, target, back);
    }
    machine->current = target;
    return true;
}
