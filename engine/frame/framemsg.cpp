// Frame ids, message classes and dispatch.
#include "engine/frame/frameint.h"

#include "base/rtl/idmgr.h"

namespace {

// Gives frames their ids and carries messages through each frame's stack of classes. A send starts
// at the highest dispatchable class, and that procedure hands the message down by calling
// FrameDefProc, which reads the header's reserved field to find where to go on. FrameInitClasses
// builds the stack by asking each procedure for its base, and FrameDestroyClasses takes it down
// from the top. The id must be issued before the classes are created, because handlers and
// liveness checks find the frame through it. The live count decides when the id table may be
// cleared and the registry ended.
constexpr unsigned CLASS_GROWTH_STEP = 21;

// The id table, one per process.  Entry 0 stays empty, so 0 never names a frame.
TIdMgr<Frame>& Ids() {
    static TIdMgr<Frame> s_ids;
    return s_ids;
}

// Every procedure attached since the registry was last emptied, ordered by address.
TArray<FrameProc>& Registry() {
    static TArray<FrameProc> s_registry;
    return s_registry;
}

}  // namespace

static unsigned s_liveCount;

// ---- ids ------------------------------------------------------------------

void FrameMsgIssueId(Frame* frame) {
    frame->msg.id = Ids().Add(frame);
    ++s_liveCount;
}

void FrameMsgRetireId(Frame* frame) {
    Ids().Retire(frame->msg.id);
    ASSERT(s_liveCount);
    --s_liveCount;
}

void FrameMsgResetIds() {
    if (ALWAYS(!s_liveCount))
        Ids().Clear();
}

Frame* FrameLookup(FrameId frameId) { return Ids().Lookup(frameId); }

// Zero and unknown ids trip the asserts but still give null, so callers test the result.
// FrameLookup is the quiet form for ids that may be gone.
Frame* FrameGetObject(FrameId frameId) {
    ASSERT(frameId);
    Frame* frame = frameId ? Ids().Lookup(frameId) : nullptr;
    ASSERT_TEXT(!frameId || frame, "Validate(id)");
    return frame;
}

int FrameIsValid(FrameId frameId) { return Ids().Lookup(frameId) != nullptr; }

void FrameValidate(FrameId frameId) { FrameGetObject(frameId); }

void FrameReleaseIds() { Ids().ReleaseRetired(); }

unsigned FrameGetLiveCount() { return s_liveCount; }

unsigned FrameGetIdBound() { return Ids().Bound(); }

// ---- the procedure registry -----------------------------------------------

static uintptr_t ProcKey(FrameProc proc) { return (uintptr_t)proc; }

// Enters proc; a new procedure receives message 5.
static void RegistryEnter(FrameProc proc) {
    TArray<FrameProc>& reg = Registry();
    // Finds the first entry not below proc. With keys 10, 20, 30 and proc 25, lo becomes 2, then
    // hi becomes 2, and proc goes in at index 2.
    unsigned lo = 0, hi = reg.Count();
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (ProcKey(reg[mid]) < ProcKey(proc))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < reg.Count() && reg[lo] == proc)
        return;
    // Entered before it is called, so a procedure that attaches itself again while handling the
    // message is found and not initialised twice.
    reg.Insert(lo, proc);
    FrameMsgHdr hdr = {0, FRAME_MSG_CLASS_INIT, nullptr, 0, 0, 0};
    proc(&hdr, nullptr, nullptr);
}

// The last frame is gone: every procedure hears of it once, the last entered first.
static void RegistryTerminate() {
    // Walks a copy with the registry already empty, so a procedure attached during the round is
    // entered afresh and cannot disturb the loop. The copy is sorted by address, so the walk runs
    // from the highest address down.
    TArray<FrameProc> reg = Registry();
    Registry().Clear();
    for (unsigned i = reg.Count(); i-- > 0;) {
        FrameMsgHdr hdr = {0, FRAME_MSG_CLASS_TERM, nullptr, 0, 0, 0};
        reg[i](&hdr, nullptr, nullptr);
    }
}

// ---- classes --------------------------------------------------------------

FrameMsgPart::FrameMsgPart() : m_classes(CLASS_GROWTH_STEP), id(0), subs(offsetof(FrameSub, frameLink)) {}

// Sends no messages; classes that must hear DESTROY need FrameDestroyClasses first.
FrameMsgPart::~FrameMsgPart() {
    for (unsigned i = 0; i < m_classes.Count(); ++i)
        delete m_classes[i];
}

static int32_t DispatchToClass(Frame* frame, unsigned index, uint32_t msgId, const void* payload, void* reply,
                               uint32_t reserved) {
    if (!ALWAYS_TEXT(index < frame->msg.m_classes.Count(), "curr"))
        return 0;
    FrameClass* curr = frame->msg.m_classes[index];
    if (!ALWAYS(curr->proc))
        return 0;
    // The slot goes by address so the procedure can keep its instance there. The array holds
    // pointers, so that address stays good when the array grows.
    FrameMsgHdr hdr = {frame->msg.id, msgId, &curr->slot, frame->style, curr->flags, reserved};
    return curr->proc(&hdr, payload, reply);
}

int32_t FrameSendObj(Frame* frame, uint32_t msgId, const void* payload, void* reply) {
    if (!ALWAYS(msgId != FRAME_MSG_CREATE) || !ALWAYS(msgId != FRAME_MSG_DESTROY))
        return 0;
    TArray<FrameClass*>& classes = frame->msg.m_classes;
    for (unsigned i = classes.Count(); i-- > 0;) {
        // The index is also passed as reserved, so FrameDefProc goes on just below the class that
        // was called.
        if (classes[i]->proc && (classes[i]->flags & CLASS_FLAG_DISPATCHABLE))
            return DispatchToClass(frame, i, msgId, payload, reply, i);
    }
    return 0;
}

int32_t FrameSendMsg(FrameId frameId, uint32_t msgId, const void* payload, void* reply) {
    ASSERT(msgId >= FRAME_MSG_EX);
    Frame* frame = FrameGetObject(frameId);
    if (!frame || msgId < FRAME_MSG_EX)
        return 0;
    return FrameSendObj(frame, msgId, payload, reply);
}

int32_t FrameDefProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    Frame* frame = hdr ? FrameLookup(hdr->frameId) : nullptr;
    if (!frame)
        return 0;
    if (hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY)
        return 0;
    TArray<FrameClass*>& classes = frame->msg.m_classes;
    ASSERT_TEXT(hdr->reserved < classes.Count(), "hdr.reserved < frame->msg.m_classes.Count()");
    // With reserved 2 the search starts at index 1, and that class gets reserved 1 in turn;
    // reserved 0 leaves nothing below and gives 0. A stack that shrank meanwhile is searched from
    // its present top.
    for (unsigned i = hdr->reserved < classes.Count() ? hdr->reserved : classes.Count(); i-- > 0;) {
        FrameClass* curr = classes[i];
        if (!curr->proc)
            continue;
        FrameMsgHdr next = {hdr->frameId, hdr->msgId, &curr->slot, hdr->styles, curr->flags, i};
        return curr->proc(&next, payload, reply);
    }
    return 0;
}

static FrameClass* NewClass(FrameProc proc, uint32_t flags) {
    FrameClass* c = new FrameClass;
    c->proc = proc;
    c->slot = nullptr;
    c->flags = flags;
    return c;
}

void FrameInitClasses(Frame* frame, FrameProc proc, uintptr_t createParam) {
    TArray<uintptr_t> params;
    TArray<FrameClass*>& classes = frame->msg.m_classes;
    // Flags answered along with a base belong to that base, so they wait here for the next turn.
    // The frame's own class starts with none.
    uint32_t pendingFlags = 0;
    FrameId parentId = frame->relation.parent ? frame->relation.parent->frame->msg.id : 0;
    while (proc) {
        RegistryEnter(proc);
        classes.Add(NewClass(proc, pendingFlags));
        params.Add(createParam);

        // A procedure that leaves the query untouched ends the chain, since the base stays null.
        FrameProc baseProc = nullptr;
        uint32_t baseFlags = 0;
        uintptr_t baseParam = createParam;
        FrameMsgQueryBase query = {parentId, &frame->style, createParam, &baseProc, &baseFlags, &baseParam};
        FrameMsgHdr hdr = {0, FRAME_MSG_QUERY_BASE, nullptr, 0, 0, 0};
        proc(&hdr, &query, nullptr);

        ASSERT(!(baseFlags & CLASS_FLAG_DISPATCHABLE));
        // With this bit already set, the creation loop below would take the class for created and
        // skip its CREATE.
        baseFlags &= ~CLASS_FLAG_DISPATCHABLE;
        // A chain that comes back to a procedure already on it would never end.
        bool cycle = baseProc == proc;
        // If A names B and B names A, A is found at index 0 and the chain stops with A and B.
        for (unsigned i = 0; i < classes.Count() && !cycle; ++i)
            cycle = classes[i]->proc == baseProc;
        if (!ALWAYS_TEXT(!cycle, "baseProc != proc"))
            break;
        proc = baseProc;
        pendingFlags = baseFlags;
        createParam = baseParam;
    }

    // The most basic procedure goes to index 0, the frame's own on top.
    unsigned count = classes.Count();
    // Parameters are swapped along with classes so that equal indices still match. A chain A, B, C
    // becomes C, B, A, with the middle one left in place.
    for (unsigned i = 0; i < count / 2; ++i) {
        FrameClass* c = classes[i];
        classes[i] = classes[count - 1 - i];
        classes[count - 1 - i] = c;
        uintptr_t p = params[i];
        params[i] = params[count - 1 - i];
        params[count - 1 - i] = p;
    }

    FrameId id = frame->msg.id;
    FrameStyleReactions(frame);
    // Each class becomes dispatchable just before its CREATE, so a class
    // being created reaches itself and the classes below through sends.
    for (unsigned i = 0; i < count; ++i) {
        // A CREATE handler may destroy the frame, so the id is checked before the class array is
        // touched. Classes added by handlers lie past count and get their CREATE from
        // FrameSetClass.
        if (FrameLookup(id) != frame || i >= classes.Count())
            return;
        FrameClass* c = classes[i];
        if (!c->proc || (c->flags & CLASS_FLAG_DISPATCHABLE))
            continue;  // empty, or set anew (and created) by a handler below it
        c->flags |= CLASS_FLAG_DISPATCHABLE;
        FrameMsgCreate create = {params[i]};
        DispatchToClass(frame, i, FRAME_MSG_CREATE, &create, nullptr, 0);
    }
}

void FrameDestroyClasses(Frame* frame) {
    TArray<FrameClass*>& classes = frame->msg.m_classes;
    // A class already torn down (no longer dispatchable) is passed over, so
    // no instance hears DESTROY twice.
    for (unsigned i = classes.Count(); i-- > 0;) {
        // A DESTROY handler may have removed classes, so the index is tested again.
        if (i >= classes.Count())
            continue;
        FrameClass* c = classes[i];
        if (!c->proc || !(c->flags & CLASS_FLAG_DISPATCHABLE))
            continue;
        DispatchToClass(frame, i, FRAME_MSG_DESTROY, nullptr, nullptr, 0);
        // The record may have been deleted by its own handler; it is written only if it still
        // stands at this index.
        if (i < classes.Count() && classes[i] == c)
            c->flags &= ~CLASS_FLAG_DISPATCHABLE;
    }
}

unsigned FrameAddClass(FrameId frameId, FrameProc proc, uint32_t flags) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return 0;
    // Starts as an empty class, which sends pass over, until FrameSetClass fills it.
    unsigned index = frame->msg.m_classes.Add(NewClass(nullptr, 0));
    FrameSetClass(frameId, index, proc, flags);
    return index;
}

int32_t FrameSetClass(FrameId frameId, unsigned index, FrameProc proc, uint32_t flags) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return 0;
    TArray<FrameClass*>& classes = frame->msg.m_classes;
    if (!ALWAYS_TEXT(index < classes.Count(), "index < m_classes.Count()"))
        return 0;
    FrameClass* c = classes[index];
    if (!ALWAYS_TEXT(!c->slot, "!m_classes[index].param"))
        return 0;
    // A frame past its DESTROY messages takes no new class: nothing would
    // ever tear it down.
    if (!ALWAYS(!frame->tearingDown))
        return 0;
    if (c->proc && (c->flags & CLASS_FLAG_DISPATCHABLE)) {
        DispatchToClass(frame, index, FRAME_MSG_DESTROY, nullptr, nullptr, 0);
        // The DESTROY handler may have ended the frame or changed the stack, so nothing held from
        // before is used unchecked.
        if (FrameLookup(frameId) != frame || index >= classes.Count() || classes[index] != c)
            return 0;
    }
    c->proc = proc;
    c->flags = (flags & ~CLASS_FLAG_DISPATCHABLE) | CLASS_FLAG_DISPATCHABLE;
    c->slot = nullptr;
    if (!proc)
        return 0;
    RegistryEnter(proc);
    // RegistryEnter can run the procedure, which may do the same or set this class to another
    // procedure.
    if (FrameLookup(frameId) != frame || index >= classes.Count() || classes[index] != c || c->proc != proc)
        return 0;
    FrameMsgCreate create = {0};
    return DispatchToClass(frame, index, FRAME_MSG_CREATE, &create, nullptr, 0);
}

void FrameRemoveTopClass(FrameId frameId, unsigned index) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    TArray<FrameClass*>& classes = frame->msg.m_classes;
    // On an empty stack Count() - 1 wraps to the largest unsigned value, which index could equal,
    // so the count is tested too.
    if (!ALWAYS_TEXT(index == classes.Count() - 1, "index == m_classes.Count() - 1") || !classes.Count())
        return;
    delete classes[index];
    classes.RemoveAt(index);
}

void FrameSetClassFlags(FrameId frameId, FrameProc proc, uint32_t set, uint32_t clear) {
    Frame* frame = FrameGetObject(frameId);
    FrameProc subclassFrameProc = proc;
    ASSERT(subclassFrameProc);
    ASSERT(!(set & CLASS_FLAG_DISPATCHABLE));
    ASSERT(!(clear & CLASS_FLAG_DISPATCHABLE));
    if (!frame || !proc)
        return;
    // Only creation and teardown may change this bit, so it is dropped from both masks.
    set &= ~CLASS_FLAG_DISPATCHABLE;
    clear &= ~CLASS_FLAG_DISPATCHABLE;
    TArray<FrameClass*>& classes = frame->msg.m_classes;
    for (unsigned i = 0; i < classes.Count(); ++i) {
        // Clearing comes first, so a bit in both masks ends up set: flags 6, set 1 and clear 3
        // give 5.
        if (classes[i]->proc == proc)
            classes[i]->flags = set | (classes[i]->flags & ~clear);
    }
}

int FrameHasClass(FrameId frameId, FrameProc proc) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return 0;
    // The flags are not tested, so a class still waiting for its CREATE counts too.
    for (unsigned i = 0; i < frame->msg.m_classes.Count(); ++i) {
        if (frame->msg.m_classes[i]->proc == proc)
            return 1;
    }
    return 0;
}

// Message 1 (a content layer's background element) comes with the content
// layers; until then the base class passes everything on.
int32_t FrameBaseProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

// Called by the teardown of the msg part once the id is retired.
void FrameMsgLastFrameGone() {
    // The registry is empty afterwards, so a procedure attached later is initialised again.
    if (!s_liveCount)
        RegistryTerminate();
}
