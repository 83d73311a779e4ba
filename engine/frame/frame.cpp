// Frames: the frame object, creation, closing and destruction, the state word.
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/log.h"
#include "base/rtl/spare.h"

namespace {

// Every frame object, for the render cache's count.
TList<Frame>& AllFrames() {
    static TList<Frame> s_frames(offsetof(Frame, link));
    return s_frames;
}

// Frames whose creation has not finished, and frames past the re-entrant
// steps of their destruction: neither they nor their ancestors may be freed
// under them.
TArray<Frame*>& Constructing() {
    static TArray<Frame*> s_constructing;
    return s_constructing;
}
TArray<Frame*>& TearingDown() {
    static TArray<Frame*> s_tearingDown;
    return s_tearingDown;
}
// Destruction asked for while a descendant was tearing down; done once no
// teardown is running.
TArray<FrameId>& Deferred() {
    static TArray<FrameId> s_deferred;
    return s_deferred;
}

}  // namespace

static Frame*   s_root;
static int      s_interfaceCounter;

// ---- the frame object -------------------------------------------------------

Frame::Frame() : state(0), style(0), userData(0), tearingDown(false) {}

Frame::~Frame() {}

Frame* FrameGetRoot() { return s_root; }

static bool IsAncestorObj(const Frame* ancestor, const Frame* frame) {
    for (const FrameRel* r = &frame->relation; r; r = r->parent) {
        if (r->frame == ancestor)
            return true;
    }
    return false;
}

static bool AncestorOfAny(const Frame* frame, const TArray<Frame*>& frames) {
    for (unsigned i = 0; i < frames.Count(); ++i) {
        if (IsAncestorObj(frame, frames[i]))
            return true;
    }
    return false;
}

bool FrameDestroyRefused(const Frame* frame) {
    return !(frame->state & FRAME_STATE_CREATED) || AncestorOfAny(frame, Constructing());
}

// ---- state ------------------------------------------------------------------

void FrameStateChange(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle) {
    uint32_t oldState = frame->state;
    uint32_t newState = (set | (oldState & ~clear)) ^ toggle;
    frame->state = newState;
    if (oldState == newState)
        return;
    bool visibilityChanged = !(oldState & FRAME_STATE_INVISIBLE) != !(newState & FRAME_STATE_INVISIBLE);
    if (visibilityChanged) {
        FrameCacheRebuild();
        FrameMouseRefresh();
    }
    FrameId id = frame->msg.id;
    FrameContentOnState(frame, oldState, newState);
    FrameKeyOnStateChange(frame, oldState, newState);
    if (FrameLookup(id) == frame)
        FrameMouseOnStateChange(frame, oldState, newState);
}

bool FrameObjIsVisible(const Frame* frame) {
    for (const FrameRel* r = &frame->relation; r && r->frame; r = r->parent) {
        if (r->frame->state & FRAME_STATE_INVISIBLE)
            return false;
    }
    return true;
}

bool FrameObjIsEnabledInTree(const Frame* frame) {
    for (const FrameRel* r = &frame->relation; r && r->frame; r = r->parent) {
        if (r->frame->state & FRAME_STATE_DISABLED)
            return false;
        if (r->frame->style & FRAME_STYLE_TOP_LEVEL)
            return true;
    }
    return true;
}

uint32_t FrameGetState(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    return frame ? frame->state : 0;
}

// ---- creation ---------------------------------------------------------------

void FrameStyleReactions(Frame* frame) {
    FrameContentCreateBackdrop(frame);
    FrameKeyOnCreate(frame);
    FrameMouseOnCreate(frame);
    FrameRectOnCreate(frame);
    FrameRelEnterTables(frame);
    uint32_t set = 0;
    if (frame->style & FRAME_STYLE_HIDDEN)
        set |= FRAME_STATE_HIDDEN;
    if (frame->style & FRAME_STYLE_DISABLED)
        set |= FRAME_STATE_DISABLED;
    if (set)
        FrameStateChange(frame, set, 0, 0);
}

static void RunDeferred() {
    if (TearingDown().Count())
        return;
    TArray<FrameId>& deferred = Deferred();
    for (unsigned i = 0; i < deferred.Count();) {
        Frame* frame = FrameLookup(deferred[i]);
        if (frame && FrameDestroyRefused(frame)) {
            ++i;  // once its descendant's creation is over
            continue;
        }
        deferred.RemoveAt(i);
        if (frame)
            FrameDestroyObject(frame);
        i = 0;
    }
}

// Frames come from a pool of their own: a list that regroups thousands of
// entries frees and makes tens of thousands of them at once, and taking each
// from the process heap walked its fragmented free lists for most of the
// time.
static_assert(alignof(Frame) <= 2 * sizeof(void*), "pool elements keep the heap's alignment");
static Spare& FramePool() {
    static Spare s_pool = {nullptr, nullptr, 0};
    return s_pool;
}

static void DeleteFrame(Frame* frame) {
    frame->~Frame();
    SpareFree(&FramePool(), frame);
}

static Frame* NewFrame(Frame* parent, uint32_t style, int32_t childCode, const wchar_t* name) {
    Frame* frame = new (SpareAlloc(&FramePool(), sizeof(Frame), "Frame")) Frame;
    // The parts in their order: cache entry, content, cursor, form, frame
    // link, key, anchors, mouse, msg, non-client, rect, relation, state,
    // style, text style, timers, tip, user data.
    FrameCacheRebuild();
    FrameContentInit(frame);
    AllFrames().LinkTail(frame);
    FrameMsgIssueId(frame);
    FrameRelEnter(frame, parent, childCode, name);
    frame->state = FRAME_STATE_INITIAL;
    frame->style = style;
    FrameTextOnCreate(frame, parent);
    FrameLayoutQueue(frame);
    return frame;
}

Frame* FrameCreateUnder(Frame* parent, uint32_t style, int32_t childCode, FrameProc proc, uintptr_t createParam,
                        const wchar_t* name) {
    if (!parent)
        parent = s_root;
    if (!ALWAYS_TEXT(parent, "m_keyCode.m_parent || !s_codeTable.Head()"))
        return nullptr;
    // A frame past its DESTROY messages could not take its new child along.
    if (!ALWAYS(!parent->tearingDown))
        return nullptr;

    Frame* frame = NewFrame(parent, style, childCode, name);
    FrameId id = frame->msg.id;
    Constructing().Add(frame);
    FrameInitClasses(frame, proc, createParam);
    frame->state |= FRAME_STATE_CREATED;
    for (unsigned i = Constructing().Count(); i-- > 0;) {
        if (Constructing()[i] == frame) {
            Constructing().RemoveAt(i);
            break;
        }
    }

    FrameNotifyObj(frame, FRAME_NOTIFY_CHILD_CREATED, 0, 0);
    if (FrameLookup(id) == frame)
        FrameSendObj(frame, FRAME_MSG_CREATED, nullptr, nullptr);
    RunDeferred();
    return FrameLookup(id) == frame ? frame : nullptr;
}

FrameId FrameCreate(FrameId parentId, uint32_t style, int32_t childCode, FrameProc proc, uintptr_t createParam,
                    const wchar_t* name) {
    Frame* parent = parentId ? FrameGetObject(parentId) : s_root;
    if (parentId && !parent)
        return 0;
    Frame* frame = FrameCreateUnder(parent, style, childCode, proc, createParam, name);
    return frame ? frame->msg.id : 0;
}

void FrameRootCreate() {
    if (!ALWAYS(!s_root))
        return;
    // A fresh start: the root takes id 1 again.
    if (!FrameGetLiveCount())
        FrameMsgResetIds();
    s_root = NewFrame(nullptr, 0, 0, nullptr);
    s_root->state |= FRAME_STATE_CREATED;
}

void FrameRootDestroy() {
    if (s_root)
        FrameDestroyObject(s_root);
    // The pool's memory goes back to the heap once no frame lives.
    if (!FrameGetLiveCount()) {
        SpareFreeAll(&FramePool());
        SpareInit(&FramePool());
        FrameTextFreeRequests();
    }
}

// ---- moving -------------------------------------------------------------------

// The frame or an ancestor is being destroyed.
static bool InDestruction(const Frame* frame) {
    for (const FrameRel* r = &frame->relation; r; r = r->parent) {
        if (r->frame && (r->frame->tearingDown || (r->frame->state & FRAME_STATE_DESTROYING)))
            return true;
    }
    return false;
}

int FrameMoveToParent(FrameId frameId, FrameId parentId, int32_t childCode) {
    Frame* frame = FrameLookup(frameId);
    Frame* parent = parentId ? FrameLookup(parentId) : s_root;
    if (!frame || !parent || frame == s_root || IsAncestorObj(frame, parent))
        return 0;
    // Frames on their way in or out stay where they are; so do top-level
    // frames (their tables), named ones (the name table keeps the first of
    // equal names) and those their parent's form places.
    if (!(parent->state & FRAME_STATE_CREATED) || FrameDestroyRefused(frame) || InDestruction(frame) ||
        InDestruction(parent))
        return 0;
    if ((frame->style & FRAME_STYLE_TOP_LEVEL) || frame->relation.name || frame->form.formCtl >= 0)
        return 0;
    FrameRel* oldRel = frame->relation.parent;
    Frame* old = oldRel ? oldRel->frame : nullptr;
    FrameRelMove(frame, parent, childCode);
    FrameCacheRebuild();
    // Placed again in its new parent; both parents lay out again (their
    // notifications may destroy frames).
    FrameLayoutQueue(frame);
    const FrameId newId = parent->msg.id;
    if (old)
        FrameLayoutTellParent(frame, old);
    if (FrameLookup(frameId) == frame && FrameLookup(newId) == parent && frame->relation.parent == &parent->relation)
        FrameLayoutTellParent(frame, parent);
    return FrameLookup(frameId) == frame ? 1 : 0;
}

// ---- destruction ------------------------------------------------------------

static void Teardown(Frame* frame) {
    // key, mouse, text style, tip, timers, relation, rect, non-client, msg,
    // the rest of mouse, anchors, the rest of key, frame link, cursor,
    // content, cache entry.
    FrameKeyOnDestroy(frame);
    FrameMouseOnDestroy(frame);
    FrameTextCancelFrame(frame);
    FrameTipOnDestroy(frame);
    FrameTimerOnDestroy(frame);
    FrameRel* parentRel = frame->relation.parent;
    Frame* parent = parentRel ? parentRel->frame : nullptr;
    FrameRelLeave(frame);
    FrameRectOnDestroy(frame, parent);
    FrameNcOnDestroy(frame);
    if (frame == s_root)
        s_root = nullptr;
    FrameMsgRemoveSubs(frame);
    FrameMsgRetireId(frame);
    FrameMsgLastFrameGone();
    frame->link.Unlink();
    FrameCursorOnDestroy(frame);
    FrameContentDestroy(frame);
    FrameCacheOnDestroy(frame);
}

// Destroys the children, last child first.  False when the frame itself went
// meanwhile or a child could not be destroyed (one of its descendants is
// still being created): the frame is then left as it is.
static bool DestroyEachChild(Frame* frame) {
    FrameId id = frame->msg.id;
    while (Frame* child = FrameRelLastChild(frame)) {
        FrameId childId = child->msg.id;
        FrameDestroyObject(child);
        if (FrameLookup(id) != frame)
            return false;
        if (FrameLookup(childId) == child && FrameRelLastChild(frame) == child) {
            LogMsg(LOG_WARNING, "Frame %u kept: its child %u could not be destroyed\n", id, childId);
            return false;
        }
    }
    return true;
}

void FrameDestroyObject(Frame* frame) {
    if (!ALWAYS(frame))
        return;
    FrameId id = frame->msg.id;
    if (FrameLookup(id) != frame)
        return;
    // Its own teardown is running further up the stack: that call finishes it.
    if (frame->tearingDown)
        return;
    if (FrameDestroyRefused(frame)) {
        ASSERT_TEXT(false, "frame->state.Test(FRAME_STATE_CREATED)");
        return;
    }
    if (AncestorOfAny(frame, TearingDown())) {
        for (unsigned i = 0; i < Deferred().Count(); ++i) {
            if (Deferred()[i] == id)
                return;
        }
        Deferred().Add(id);
        return;
    }

    bool wasDestroying = (frame->state & FRAME_STATE_DESTROYING) != 0;
    frame->state |= FRAME_STATE_DESTROYING;
    if (!wasDestroying) {
        FrameNotifyObj(frame, FRAME_NOTIFY_CHILD_DESTROYED, 0, 0);
        if (FrameLookup(id) != frame)
            return;
    }
    if (!DestroyEachChild(frame)) {
        if (FrameLookup(id) == frame)
            frame->state &= ~FRAME_STATE_DESTROYING;
        return;
    }

    // From here on nothing can free the frame under this call.
    frame->tearingDown = true;
    TearingDown().Add(frame);
    FrameRelLeaveTables(frame);
    FrameDestroyClasses(frame);
    Teardown(frame);
    for (unsigned i = TearingDown().Count(); i-- > 0;) {
        if (TearingDown()[i] == frame) {
            TearingDown().RemoveAt(i);
            break;
        }
    }
    DeleteFrame(frame);
    RunDeferred();
}

void FrameDestroy(FrameId frameId) {
    if (Frame* frame = FrameLookup(frameId))
        FrameDestroyObject(frame);
}

void FrameDestroyChildren(FrameId frameId) {
    if (Frame* frame = FrameLookup(frameId))
        DestroyEachChild(frame);
}

// ---- closing ----------------------------------------------------------------

int FrameCloseObject(Frame* frame) {
    if (!ALWAYS(frame))
        return 1;
    FrameId id = frame->msg.id;
    uint32_t refusal = 0;
    FrameSendObj(frame, FRAME_MSG_QUERY_CLOSE, nullptr, &refusal);
    if (FrameLookup(id) != frame)
        return 1;
    if (refusal)
        return 0;
    FrameNotifyObj(frame, FRAME_NOTIFY_CLOSE, 0, (uintptr_t)&refusal);
    if (FrameLookup(id) != frame)
        return 1;
    if (refusal)
        return 0;
    FrameDestroyObject(frame);
    return 1;
}

void FrameClose(FrameId frameId) {
    if (Frame* frame = FrameGetObject(frameId))
        FrameCloseObject(frame);
}

// ---- enable, show and the small queries ---------------------------------------

// bit is "disabled" or "hidden": it is clear while the answer is yes.
static int32_t SetBit(FrameId frameId, uint32_t bit, int ask, uint32_t msgId) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return 0;
    bool want = ask != 0;
    bool now = !(frame->state & bit);
    if (now == want)
        return want ? 1 : 0;
    FrameStateChange(frame, 0, 0, bit);
    if (FrameLookup(frameId) != frame)
        return 0;
    return FrameSendObj(frame, msgId, (const void*)(intptr_t)ask, nullptr);
}

int32_t FrameEnable(FrameId frameId, int enable) {
    return SetBit(frameId, FRAME_STATE_DISABLED, enable, FRAME_MSG_ENABLE);
}

int32_t FrameShow(FrameId frameId, int show) { return SetBit(frameId, FRAME_STATE_HIDDEN, show, FRAME_MSG_SHOW); }

static int TestState(FrameId frameId, uint32_t bit) {
    Frame* frame = FrameGetObject(frameId);
    return frame && (frame->state & bit) ? 1 : 0;
}

int FrameIsDestroying(FrameId frameId) { return TestState(frameId, FRAME_STATE_DESTROYING); }
int FrameIsEnabled(FrameId frameId) { return FrameGetObject(frameId) ? !TestState(frameId, FRAME_STATE_DISABLED) : 0; }
int FrameHasFocus(FrameId frameId) { return TestState(frameId, FRAME_STATE_FOCUS); }
int FrameIsMouseOver(FrameId frameId) { return TestState(frameId, FRAME_STATE_MOUSE_OVER); }
int FrameIsClippedOut(FrameId frameId) { return TestState(frameId, FRAME_STATE_EMPTY); }
int FrameIsShown(FrameId frameId) { return FrameGetObject(frameId) ? !TestState(frameId, FRAME_STATE_HIDDEN) : 0; }

int FrameIsEnabledInTree(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    return frame && FrameObjIsEnabledInTree(frame) ? 1 : 0;
}

int FrameIsVisible(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    return frame && FrameObjIsVisible(frame) ? 1 : 0;
}

uint32_t FrameTestStyles(FrameId frameId, uint32_t mask) {
    Frame* frame = FrameGetObject(frameId);
    return frame ? frame->style & mask : 0;
}

uint32_t FrameGetUserData(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    return frame ? frame->userData : 0;
}

void FrameSetUserData(FrameId frameId, uint32_t value) {
    if (Frame* frame = FrameGetObject(frameId))
        frame->userData = value;
}

void FrameSetHideWithInterface(FrameId frameId, int flag) {
    if (Frame* frame = FrameGetObject(frameId))
        FrameStateChange(frame, flag ? FRAME_STATE_HIDE_WITH_INTERFACE : 0, flag ? 0 : FRAME_STATE_HIDE_WITH_INTERFACE,
                         0);
}

void FrameEnableCacheMsg(FrameId frameId, int flag) {
    if (Frame* frame = FrameGetObject(frameId))
        FrameStateChange(frame, flag ? 0 : FRAME_STATE_NO_CACHE_MSG, flag ? FRAME_STATE_NO_CACHE_MSG : 0, 0);
}

int FrameShowInterface(int show) {
    int before = s_interfaceCounter;
    s_interfaceCounter += show ? 1 : -1;
    if ((before >= 0) != (s_interfaceCounter >= 0)) {
        FrameCacheRebuild();
        FrameMouseRefresh();
    }
    return s_interfaceCounter >= 0;
}

int FrameIsInterfaceShown() { return s_interfaceCounter >= 0; }

// ---- the update pass --------------------------------------------------------

namespace {

// Smoothed elapsed time: a running average, and the carry that makes the
// smoothed times of a series of passes add up to their raw times.
struct PassClock {
    float average = 0;
    float carry = 0;
    float smoothed = 0;
    float raw = 0;
};

PassClock s_clock;

}  // namespace

void FrameUpdatePass(uint32_t elapsedMs) {
    float raw = (float)elapsedMs / 1000.0f;
    float smoothed;
    if (raw < 0.25f) {
        s_clock.average += (raw - s_clock.average) * 0.125f;
        smoothed = s_clock.average + s_clock.carry * 0.125f;
        s_clock.carry += raw - smoothed;
    } else {
        // A spike of a quarter second or more passes unsmoothed.
        smoothed = raw + s_clock.carry;
        s_clock.carry = 0;
    }
    s_clock.smoothed = smoothed;
    s_clock.raw = raw;
    if (!(smoothed > 0))
        return;
    FrameReleaseIds();
    float timing[2] = {smoothed, raw};
    FrameBroadcastSystem(FRAME_MSG_TIMING, timing, nullptr);
}

void FrameGetPassTimes(float* smoothed, float* raw) {
    if (smoothed)
        *smoothed = s_clock.smoothed;
    if (raw)
        *raw = s_clock.raw;
}

void FrameResetPassClock() { s_clock = PassClock(); }
