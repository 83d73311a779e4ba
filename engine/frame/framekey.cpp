// Keyboard focus, the modal stack, held keys and the key remap table.
//
// Keys go to the focus frame; registrations and the remapped routing come
// with the key-registration module.  What is here keeps the promises every
// frame relies on: the focus and the modal stack never name a dead frame, and
// a frame that received a key's first press receives its release once.
#include "engine/frame/frameint.h"

#include <string.h>

namespace {

struct Modal {
    Frame*  frame;
    FrameId savedFocus;
};

// A press dispatched to a frame, kept until the key's release.
struct Held {
    uint32_t key;
    uint32_t dispatched;
    Frame*   frame;  // null: the press reached no frame
};

TArray<Modal>& ModalStack() {
    static TArray<Modal> s_modalStack;
    return s_modalStack;
}

TArray<Held>& HeldKeys() {
    static TArray<Held> s_held;
    return s_held;
}

struct KeyRemap {
    uint32_t map[KEYS];
    KeyRemap() {
        for (unsigned i = 0; i < KEYS; ++i)
            map[i] = i;
    }
};

}  // namespace

static Frame*   s_focus;
static KeyRemap s_keyRemap;

// ---- focus ------------------------------------------------------------------

static void SetFocus(Frame* target) {
    if (target == s_focus)
        return;
    if (target && (!FrameObjIsVisible(target) || target->tearingDown))
        return;
    FrameId targetId = target ? target->msg.id : 0;
    if (Frame* old = s_focus) {
        s_focus = nullptr;
        FrameStateChange(old, 0, FRAME_STATE_FOCUS, 0);
        FrameSendObj(old, FRAME_MSG_FOCUS, (const void*)0, nullptr);
        // A handler that chose a focus of its own wins, also over a clearing
        // call; one that hid or destroyed the target ends the change.
        if (s_focus || (target && (FrameLookup(targetId) != target || !FrameObjIsVisible(target) ||
                                   target->tearingDown)))
            return;
    }
    if (!target)
        return;
    s_focus = target;
    FrameStateChange(target, FRAME_STATE_FOCUS, 0, 0);
    FrameSendObj(target, FRAME_MSG_FOCUS, (const void*)1, nullptr);
}

void FrameSetFocus(FrameId frameId) {
    Frame* frame = frameId ? FrameGetObject(frameId) : nullptr;
    if (frameId && !frame)
        return;
    SetFocus(frame);
}

FrameId FrameGetFocus() { return s_focus ? s_focus->msg.id : 0; }

// ---- held keys --------------------------------------------------------------

// Every key held on the frame's behalf is released to it, one at a time, so
// a handler may change the table meanwhile.
static void ReleaseHeldKeys(Frame* frame) {
    FrameId id = frame->msg.id;
    for (;;) {
        TArray<Held>& held = HeldKeys();
        unsigned i = 0;
        while (i < held.Count() && held[i].frame != frame)
            ++i;
        if (i == held.Count())
            return;
        FrameMsgKey msg = {held[i].dispatched, 0, 0};
        held.RemoveAt(i);
        ASSERT(frame->key.heldKeys);
        --frame->key.heldKeys;
        FrameSendObj(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
        if (FrameLookup(id) != frame)
            return;
    }
}

static bool Eligible(const Frame* frame) {
    if (!frame || !FrameObjIsVisible(frame) || !FrameObjIsEnabledInTree(frame))
        return false;
    if (frame == s_focus || !ModalStack().Count())
        return true;
    const Frame* modal = ModalStack().Last().frame;
    for (const FrameRel* r = &frame->relation; r; r = r->parent) {
        if (r->frame == modal)
            return true;
    }
    return false;
}

void FrameKeyDown(uint32_t key, uint32_t repeat, uint32_t modifiers) {
    TArray<Held>& held = HeldKeys();
    if (!repeat) {
        for (unsigned i = 0; i < held.Count(); ++i) {
            if (held[i].key == key)
                return;  // a second press without release
        }
    }
    Frame* target = Eligible(s_focus) ? s_focus : nullptr;
    if (!repeat) {
        held.Add({key, key, target});
        if (target)
            ++target->key.heldKeys;
    }
    if (!target)
        return;
    FrameMsgKey msg = {key, repeat, modifiers};
    FrameSendObj(target, FRAME_MSG_KEY_DOWN, &msg, nullptr);
}

void FrameKeyUp(uint32_t key, uint32_t word1, uint32_t word2) {
    for (;;) {
        TArray<Held>& held = HeldKeys();
        unsigned i = 0;
        while (i < held.Count() && held[i].key != key)
            ++i;
        if (i == held.Count())
            return;
        Held h = held[i];
        held.RemoveAt(i);
        if (!h.frame)
            continue;
        --h.frame->key.heldKeys;
        FrameMsgKey msg = {h.dispatched, word1, word2};
        FrameSendObj(h.frame, FRAME_MSG_KEY_UP, &msg, nullptr);
    }
}

unsigned FrameHeldKeyCount() { return HeldKeys().Count(); }

FrameId FrameHeldKeyAt(unsigned index, uint32_t* key) {
    const Held& h = HeldKeys()[index];
    if (key)
        *key = h.key;
    return h.frame ? h.frame->msg.id : 0;
}

// ---- the frame's key part ---------------------------------------------------

void FrameKeyOnCreate(Frame* frame) {
    if (!(frame->style & FRAME_STYLE_MODAL))
        return;
    ModalStack().Add({frame, FrameGetFocus()});
    SetFocus(nullptr);
}

void FrameKeyOnDestroy(Frame* frame) {
    TArray<Modal>& stack = ModalStack();
    unsigned index = (unsigned)-1;
    for (unsigned i = stack.Count(); i-- > 0;) {
        if (stack[i].frame == frame) {
            index = i;
            break;
        }
    }
    if (frame->style & FRAME_STYLE_MODAL) {
        ASSERT_TEXT(stack.Count(), "s_modalStack.Count()");
        ASSERT(index != (unsigned)-1);
    }
    if (index != (unsigned)-1) {
        // Off the stack before the focus moves: the focus handlers may open
        // or close other modal frames.
        FrameId saved = stack[index].savedFocus;
        stack.RemoveAt(index);
        FrameSetFocus(FrameLookup(saved) ? saved : 0);
    }
    // Also when the saved focus could not take it back (hidden meanwhile).
    if (s_focus == frame)
        SetFocus(nullptr);
    for (unsigned i = 0; i < ModalStack().Count(); ++i) {
        if (ModalStack()[i].savedFocus == frame->msg.id)
            ModalStack()[i].savedFocus = 0;
    }
    ReleaseHeldKeys(frame);
    ASSERT_TEXT(frame != s_focus, "Frame::FromKey(this)!= s_focus");
    ASSERT_TEXT(!frame->key.heldKeys, "!m_dispatchList.Head()");
    if (s_focus == frame)
        s_focus = nullptr;
}

void FrameKeyOnStateChange(Frame* frame, uint32_t oldState, uint32_t newState) {
    if (!(oldState & FRAME_STATE_INVISIBLE) != !(newState & FRAME_STATE_INVISIBLE)) {
        if (s_focus && !FrameObjIsVisible(s_focus))
            SetFocus(nullptr);
    }
    if ((newState & ~oldState) & FRAME_STATE_DISABLED) {
        if (FrameLookup(frame->msg.id) == frame)
            ReleaseHeldKeys(frame);
    }
}

unsigned FrameModalCount() { return ModalStack().Count(); }

FrameId FrameModalAt(unsigned index, FrameId* savedFocus) {
    const Modal& m = ModalStack()[index];
    if (savedFocus)
        *savedFocus = m.savedFocus;
    return m.frame->msg.id;
}

void FrameKeyReset() {
    ModalStack().Clear();
    HeldKeys().Clear();
    s_focus = nullptr;
}

// ---- the remap table --------------------------------------------------------

void FrameSetKeyRemap(unsigned count, const uint32_t* map) {
    ASSERT_TEXT(count == KEYS, "count == arrsize(s_remapTable)");
    ASSERT(map);
    // A table of another size is refused: copying KEYS entries from it would read past its end.
    if (!map || count != KEYS)
        return;
    memcpy(s_keyRemap.map, map, sizeof(s_keyRemap.map));
    FrameBroadcastSystem(FRAME_MSG_KEY_REMAP, nullptr, nullptr);
}

const uint32_t* FrameGetKeyRemap() { return s_keyRemap.map; }
