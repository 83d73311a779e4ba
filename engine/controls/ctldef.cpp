// The default control and dialog procedures and the Tab-order walk.
#include "engine/controls/ctlint.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include "base/rtl/array.h"
#include "base/rtl/mem.h"

namespace {

// Dialogs are recognised by their class list: a frame counts as one when CtlDefDlgProc is among
// its procedures.
int HasDialogClass(FrameId frameId) { return FrameHasClass(frameId, CtlDefDlgProc); }

// Only stock controls that are enabled up to their popup and visible are tried.
int TryFrame(FrameId frameId, CtlWalkProc proc, uintptr_t user) {
    if (!FrameHasClass(frameId, CtlDefProc) || !FrameIsEnabledInTree(frameId) || !FrameIsVisible(frameId))
        return 0;
    return proc(frameId, user);
}

// State shared by one walk's recursive calls. When ended is set and found is still 0, the walk met
// the stop frame; when found is set, the callback accepted that frame.
struct Walk {
    uint32_t    flags;
    CtlWalkProc proc;
    uintptr_t   user;
    // Zero while the start's own subtree is tried, then set to the start, so that a walk coming
    // round again ends there instead of trying it twice.
    FrameId     stop;
    FrameId     found;
    bool        ended;  // the stop frame was reached or the callback answered
};

// A backward walk swaps first for last and next for previous. It still tries children before their
// parent: P with children A and B gives A, B, P forward and B, A, P backward.
unsigned FirstRel(const Walk& w) { return (w.flags & CTL_WALK_BACKWARD) ? FRAME_RELATION_CHILD_LAST : FRAME_RELATION_CHILD_FIRST; }
unsigned NextRel(const Walk& w) { return (w.flags & CTL_WALK_BACKWARD) ? FRAME_RELATION_CHILD_PREV : FRAME_RELATION_CHILD_NEXT; }

// Children first, in the walk's direction, then the frame itself.  The
// callback may move the focus but the tree stays: a walk only reads it.
void WalkSubtree(Walk* w, FrameId frameId) {
    if (!ALWAYS(frameId) || w->ended)
        return;
    // The stop frame ends the walk before its children or itself are tried, and found stays 0.
    if (frameId == w->stop) {
        w->ended = true;
        return;
    }
    for (FrameId child = FrameGetRelation(frameId, FirstRel(*w), 0); child && !w->ended;) {
        // The next sibling is read before the visit, so the step does not depend on what the
        // callback does to this child.
        FrameId next = FrameGetRelation(frameId, NextRel(*w), child);
        WalkSubtree(w, child);
        child = next;
    }
    // A callback run for a child may have destroyed this frame, so it is checked again before
    // being tried.
    if (w->ended || !FrameIsValid(frameId))
        return;
    if (TryFrame(frameId, w->proc, w->user)) {
        w->found = frameId;
        w->ended = true;
    }
}

}  // namespace

// Tries the start's subtree (unless told to skip it), then the frames that follow in Tab order.
// Returns the frame whose callback answered non-zero, or 0 when the walk comes round, leaves the
// tree or has no start.
FrameId CtlDefWalkControls(FrameId startId, uint32_t flags, CtlWalkProc proc, uintptr_t user) {
    if (!startId || !proc)
        return 0;
    Walk w = {flags, proc, user, 0, 0, false};
    if (!(flags & CTL_WALK_SKIP_START)) {
        WalkSubtree(&w, startId);
        if (w.ended)
            return w.found;
    }
    w.stop = startId;
    FrameId current = startId;
    // Each step moves on to a later sibling or up a level; a dialog wraps,
    // and coming back to the start ends the walk.  The bound keeps a tree
    // changed by a callback from turning this into an endless loop.
    for (unsigned steps = 0; steps < 1000000 && FrameIsValid(current); ++steps) {
        FrameId parent = FrameGetParent(current);
        if (!parent)
            return 0;
        FrameId sibling = FrameGetRelation(parent, NextRel(w), current);
        if (!sibling) {
            // Only a dialog wraps; other parents are climbed out of. With children A, B, C in a
            // dialog and B as the start, the order is C, A, and then the next sibling is B, which
            // ends the walk.
            if (HasDialogClass(parent)) {
                sibling = FrameGetRelation(parent, FirstRel(w), 0);
                if (!ALWAYS_TEXT(sibling, "frameId"))
                    return 0;
            } else {
                // Leaving a container: it comes after its children, so a
                // focusable container that holds focusable controls is
                // still reached.
                current = parent;
                if (TryFrame(parent, proc, user))
                    return parent;
                // The next round looks for the siblings of the container just left.
                continue;
            }
        }
        // This catches a start that is a direct sibling. A start nested deeper is met by
        // WalkSubtree: if the dialog holds G (with A and B) and C, a walk from B tries G, C and A,
        // then stops at B inside G.
        if (sibling == startId)
            return 0;
        for (FrameId child = FrameGetRelation(sibling, FirstRel(w), 0); child && !w.ended;) {
            FrameId next = FrameGetRelation(sibling, NextRel(w), child);
            WalkSubtree(&w, child);
            child = next;
        }
        // An ended walk returns the accepted frame, or 0 if the stop frame lay among these
        // children.
        if (w.ended || !FrameIsValid(sibling))
            return w.found;
        if (TryFrame(sibling, proc, user))
            return sibling;
        current = sibling;
    }
    return 0;
}

// A walk callback. It answers 1 for a focusable frame once the focus was requested, whether or not
// the frame kept it, so the walk goes no further.
int CtlDefTryFocus(FrameId frameId, uintptr_t) {
    if (!FrameTestStyles(frameId, CTL_STYLE_FOCUSABLE))
        return 0;
    FrameSetFocus(frameId);
    return 1;
}

// Enabling a dialog reaches every descendant outside popups.
static void EnableChildren(FrameId frameId, int value) {
    for (FrameId child = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); child;) {
        FrameId next = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, child);
        // A popup is skipped together with everything below it, since the recursion does not enter
        // it.
        if (!FrameTestStyles(child, FRAME_STYLE_POPUP)) {
            FrameEnable(child, value);
            // FrameEnable can run a control's own code, which may destroy the child, its parent or
            // the next sibling; the ids are tested again before each use.
            if (FrameIsValid(child))
                EnableChildren(child, value);
        }
        if (!FrameIsValid(frameId))
            return;
        child = next && FrameIsValid(next) ? next : 0;
    }
}

int32_t CtlDefProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT:
        // Answered here, so FrameDefProc does not see a background request that reaches this
        // procedure.
        if (payload && ((const FrameElementParam*)payload)->kind == FRAME_ELEMENT_BACKGROUND)
            return 0;
        break;
    case FRAME_MSG_QUERY_BASE:
        if (payload)
            *((const FrameMsgQueryBase*)payload)->baseProc = FrameBaseProc;
        break;
    case FRAME_MSG_CREATE:
        ASSERT_TEXT(FrameHasClass(hdr->frameId, CtlDefProc), "FrameHasClass(frameId, CtlDefProc)");
        break;
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey* key = (const FrameMsgKey*)payload;
        // Plain Tab and Shift+Tab move the focus; Tab with other modifiers goes on to FrameDefProc
        // like the remaining keys.
        if (!key || key->key != CTL_KEY_TAB || (key->word2 != 0 && key->word2 != CTL_MOD_SHIFT))
            break;
        // The search starts at the parent and finds the nearest enclosing dialog. Outside a dialog
        // Tab has no special meaning here.
        FrameId dialog = FrameGetParent(hdr->frameId);
        while (dialog && !HasDialogClass(dialog))
            dialog = FrameGetParent(dialog);
        if (!dialog)
            break;
        const FrameId id = hdr->frameId;
        uint32_t flags = CTL_WALK_SKIP_START | (key->word2 == CTL_MOD_SHIFT ? CTL_WALK_BACKWARD : 0);
        CtlDefWalkControls(id, flags, CtlDefTryFocus, 0);
        // The focus change may have destroyed this control, and then the message must not be
        // passed on. Otherwise Tab still reaches FrameDefProc after the walk.
        if (!FrameIsValid(id))
            return 0;
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        if (mouse && mouse->button == 0 && (hdr->styles & CTL_STYLE_FOCUSABLE)) {
            const FrameId id = hdr->frameId;
            FrameSetFocus(id);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, payload, reply);
}

// The dialog's first focusable control takes the focus unless it already
// lies inside the dialog.
static void FocusFirstControl(FrameId dialog) {
    FrameId focus = FrameGetFocus();
    if (focus && FrameIsAncestor(dialog, focus))
        return;
    // The flags are 0, so the first child itself is tried too and the walk goes on through its
    // siblings. A dialog without children gives a start of 0, which the walk refuses.
    CtlDefWalkControls(FrameGetRelation(dialog, FRAME_RELATION_CHILD_FIRST, 0), 0, CtlDefTryFocus, 0);
}

int32_t CtlDefDlgProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_ACTIVATE:
        if ((uintptr_t)payload == 1)
            FocusFirstControl(id);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        FocusFirstControl(id);
        break;
    case FRAME_MSG_CREATE:
        ASSERT_TEXT(FrameHasClass(id, CtlDefDlgProc), "FrameHasClass(frameId, CtlDefDlgProc)");
        break;
    case FRAME_MSG_ENABLE:
        // The children change state before the dialog's own FrameDefProc runs; the payload is
        // reduced to 0 or 1 first.
        EnableChildren(id, (uintptr_t)payload ? 1 : 0);
        break;
    case FRAME_MSG_FOCUS:
        // A dialog that receives the focus hands it to its first focusable control. If none took
        // it and the dialog still holds it, the focus is cleared, so that it does not rest on the
        // dialog itself.
        if ((uintptr_t)payload == 1) {
            CtlDefWalkControls(FrameGetRelation(id, FRAME_RELATION_CHILD_FIRST, 0), 0, CtlDefTryFocus, 0);
            if (FrameIsValid(id) && FrameGetFocus() == id)
                FrameSetFocus(0);
        }
        break;
    default:
        break;
    }
    // The cases above change focus and enabling, which can run code that destroys the dialog.
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, payload, reply);
}

// ---- the instance slot and template --------------------------------------------------

void* CtlInstanceGet(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr && hdr->param, "hdr.param");
    if (!hdr || !hdr->param)
        return nullptr;
    ASSERT_TEXT(*hdr->param, "*hdr.param");
    return *hdr->param;
}

namespace CtlInstanceImpl {

// True when there is a slot and it is still empty, so a second creation cannot overwrite, and
// leak, a stored instance.
bool CreateBegin(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param, "hdr.param");
    ASSERT_TEXT(!hdr->param || !*hdr->param, "!*hdr.param");
    return hdr->param && !*hdr->param;
}

// Requires a slot, as CreateBegin checks. The slot is filled first because the assertion reads the
// instance back through it.
void CreateStore(const FrameMsgHdr* hdr, CtlInstance* instance) {
    *hdr->param = instance;
    ASSERT_TEXT(CtlInstanceGet(hdr) == instance, "Ptr(hdr) == ptr");
    instance->frameId = hdr->frameId;
    instance->layout.SetFrame(hdr->frameId);
}

// The slot owns the instance. The delete goes through the base pointer, so a derived type's
// clean-up relies on CtlInstance having a virtual destructor. The slot is emptied afterwards, and
// Peek then gives null.
void Destroy(const FrameMsgHdr* hdr) {
    if (!hdr->param)
        return;
    delete static_cast<CtlInstance*>(*hdr->param);
    *hdr->param = nullptr;
}

CtlInstance* Get(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param == nullptr || *hdr->param != nullptr, "hdr.param == NULL || *hdr.param != NULL");
    return hdr->param ? static_cast<CtlInstance*>(*hdr->param) : nullptr;
}

CtlInstance* Peek(const FrameMsgHdr* hdr) { return hdr->param ? static_cast<CtlInstance*>(*hdr->param) : nullptr; }

void AnswerBase(const void* payload, FrameProc base) {
    const FrameMsgQueryBase* q = (const FrameMsgQueryBase*)payload;
    if (base && q && q->baseProc)
        *q->baseProc = base;
}

void Layout(CtlInstance* instance, const void* payload) {
    const FrameMsgLayout* layout = (const FrameMsgLayout*)payload;
    if (!layout)
        return;
    // The layout works in the frame's own coordinates, with its origin at 0, 0.
    FrameRectF rect = {0, 0, layout->width, layout->height};
    instance->layout.Arrange(&rect);
}

// FrameDefProc answers first, and the layout overrides that answer only when it has a size of its
// own: 80 by 0 replaces it, 0 by 0 leaves it.
int32_t Measure(CtlInstance* instance, const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId id = hdr->frameId;
    int32_t result = FrameDefProc(hdr, payload, reply);
    const FrameMsgMeasure* measure = (const FrameMsgMeasure*)payload;
    // FrameDefProc may have destroyed the frame or its instance, so both are checked before the
    // layout is touched.
    if (!measure || !measure->result || !FrameIsValid(id) || Peek(hdr) != instance)
        return result;
    Vec2 size = {0, 0};
    instance->layout.Measure(&size, Vec2{measure->width, measure->height});
    if (size.x != 0 || size.y != 0)
        *measure->result = size;
    return result;
}

}  // namespace CtlInstanceImpl

// ---- shared message functions ----------------------------------------------------

static int32_t Send(FrameId frameId, uint32_t msgId, const void* payload, void* reply) {
    if (!ALWAYS(frameId))
        return 0;
    return FrameSendMsg(frameId, msgId, payload, reply);
}

// The number travels in the pointer itself; the receiver must cast it back and not dereference it.
static const void* Value(uintptr_t value) { return (const void*)value; }

int32_t CtlSendPtr(FrameId frameId, uint32_t msgId, const void* payload) {
    return Send(frameId, msgId, payload, nullptr);
}

int32_t CtlAnswerQueryBase(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    CtlInstanceImpl::AnswerBase(payload, CtlDefProc);
    return FrameDefProc(hdr, payload, reply);
}

int32_t CtlCallMsg(FrameId frameId, uint32_t msgId, const void* payload, void* reply) {
    return Send(frameId, msgId, payload, reply);
}

// A null text is reported under the caller's name for it, and nothing is sent.
int32_t CtlSendText(FrameId frameId, uint32_t msgId, const wchar_t* text, const char* name) {
    if (!ALWAYS(frameId) || !ALWAYS_TEXT(text, name))
        return 0;
    return FrameSendMsg(frameId, msgId, text, nullptr);
}

// The meaning of these numbers belongs to the receiving control: 70 is a click for a button
// (CTL_BTN_MSG_CLICK). The frame must therefore be of the kind the caller has in mind.
int32_t CtlSendMsg70Void(FrameId frameId) { return Send(frameId, 70, nullptr, nullptr); }
int32_t CtlSendMsg71(FrameId frameId, uintptr_t value) { return Send(frameId, 71, Value(value), nullptr); }
int32_t CtlSendMsg72(FrameId frameId, uintptr_t value) { return Send(frameId, 72, Value(value), nullptr); }
int32_t CtlSendMsg74(FrameId frameId, uintptr_t value) { return Send(frameId, 74, Value(value), nullptr); }
int32_t CtlSendMsg75(FrameId frameId, uintptr_t value) { return Send(frameId, 75, Value(value), nullptr); }
int32_t CtlSendMsg77(FrameId frameId, uintptr_t value) { return Send(frameId, 77, Value(value), nullptr); }
int32_t CtlSendMsg78(FrameId frameId, uintptr_t value) { return Send(frameId, 78, Value(value), nullptr); }
int32_t CtlSendMsg79(FrameId frameId, uintptr_t value) { return Send(frameId, 79, Value(value), nullptr); }
int32_t CtlSendMsg80(FrameId frameId, uintptr_t value) { return Send(frameId, 80, Value(value), nullptr); }

// Keeps the bit pattern, not the rounded number: 1.0f becomes 0x3F800000. CtlValueFloat reverses
// it from the low 32 bits.
uintptr_t CtlFloatValue(float value) {
    uint32_t bits;
    MemCopy(&bits, &value, sizeof(bits));
    return bits;
}

float CtlValueFloat(uintptr_t value) {
    uint32_t bits = (uint32_t)value;
    float f;
    MemCopy(&f, &bits, sizeof(f));
    return f;
}

// The pair lives on this stack frame, so a receiver that needs it after the call must copy it.
int32_t CtlSendMsg73Pair(FrameId frameId, uintptr_t first, uintptr_t second) {
    CtlPair pair = {first, second};
    return Send(frameId, 73, &pair, nullptr);
}

int32_t CtlSendMsg74Pair(FrameId frameId, uintptr_t first, uintptr_t second) {
    CtlPair pair = {first, second};
    return Send(frameId, 74, &pair, nullptr);
}

// The payload here is a pointer to the float, unlike a value packed by CtlFloatValue; sender and
// receiver must agree on which is used.
int32_t CtlSendMsg73Args(FrameId frameId, float value) { return Send(frameId, 73, &value, nullptr); }

int32_t CtlCallMsg71Pair(FrameId frameId, uintptr_t first, uintptr_t second, void* reply) {
    CtlPair pair = {first, second};
    return Send(frameId, 71, &pair, reply);
}

int32_t CtlCallMsg72Pair(FrameId frameId, uintptr_t first, uintptr_t second, void* reply) {
    CtlPair pair = {first, second};
    return Send(frameId, 72, &pair, reply);
}

int32_t CtlGetMsg70(FrameId frameId, void* reply) {
    if (!ALWAYS(reply))
        return 0;
    return Send(frameId, 70, nullptr, reply);
}

// The value starts at 0, which is also the result for a zero frame id or a receiver that writes
// nothing. The receiver must write a uint32_t through reply.
static uint32_t Query(FrameId frameId, uint32_t msgId, bool) {
    uint32_t value = 0;
    Send(frameId, msgId, nullptr, &value);
    return value;
}

uint32_t CtlQueryMsg71(FrameId frameId) { return Query(frameId, 71, false); }
uint32_t CtlQueryMsg72(FrameId frameId) { return Query(frameId, 72, false); }
uint32_t CtlQueryMsg73(FrameId frameId) { return Query(frameId, 73, false); }
uint32_t CtlReadMsg70(FrameId frameId) { return Query(frameId, 70, true); }
uint32_t CtlReadMsg71(FrameId frameId) { return Query(frameId, 71, true); }
uint32_t CtlReadMsg72(FrameId frameId) { return Query(frameId, 72, true); }
uint32_t CtlReadMsg73(FrameId frameId) { return Query(frameId, 73, true); }
uint32_t CtlReadMsg74(FrameId frameId) { return Query(frameId, 74, true); }
