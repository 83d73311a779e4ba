/*
 * Turns the messages sent to four test procedures into a trace, counts and checks. The procedures
 * hand their messages to the spy currently in force, whose Handle keeps a heap record in the class
 * slot from CREATE to DESTROY, writes the trace line, counts keys and then runs the scripted
 * reactions. A broken rule is stored in failure, not asserted, so whoever owns the spy reads it
 * afterwards. With no spy in force the procedures still name their bases but otherwise answer 0.
 */
#include "framespy.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/framedrawint.h"

#include <stdio.h>

namespace framespy {

// The last spy constructed wins; destroying it leaves none in force, even if an earlier one is
// still alive.
FrameSpy* s_current;

struct Instance {
    FrameId   frameId;
    // Points at the literal passed by the procedure, so it is not owned.
    const char* proc;
};

// Gives null for an id outside the table, which Handle then prints as a number. CLASS_INIT and
// CLASS_TERM must stay listed, because Handle appends their names without a null test.
const char* MsgName(uint32_t msgId) {
    switch (msgId) {
    case FRAME_MSG_ACTIVATE: return "ACTIVATE";
    case FRAME_MSG_QUERY_BASE: return "QUERY_BASE";
    case FRAME_MSG_CLASS_INIT: return "CLASS_INIT";
    case FRAME_MSG_CLASS_TERM: return "CLASS_TERM";
    case FRAME_MSG_QUERY_CLOSE: return "QUERY_CLOSE";
    case FRAME_MSG_CREATE: return "CREATE";
    case FRAME_MSG_CREATED: return "CREATED";
    case FRAME_MSG_DESTROY: return "DESTROY";
    case FRAME_MSG_ENABLE: return "ENABLE";
    case FRAME_MSG_KEY_DOWN: return "KEY_DOWN";
    case FRAME_MSG_FOCUS: return "FOCUS";
    case FRAME_MSG_KEY_UP: return "KEY_UP";
    case FRAME_MSG_NOTIFY: return "NOTIFY";
    case FRAME_MSG_NOTIFY_SELF: return "NOTIFY_SELF";
    case FRAME_MSG_SHOW: return "SHOW";
    case FRAME_MSG_GET_INSETS: return "INSETS";
    case FRAME_MSG_RESIZED: return "RESIZED";
    case FRAME_MSG_LAYOUT: return "LAYOUT";
    case FRAME_MSG_MEASURE: return "MEASURE";
    case FRAME_MSG_CHAR: return "CHAR";
    case FRAME_MSG_TIMER: return "TIMER";
    case FRAME_MSG_MOUSE_DOWN: return "DOWN";
    case FRAME_MSG_MOUSE_MOVE: return "MOVE";
    case FRAME_MSG_MOUSE_UP: return "UP";
    case FRAME_MSG_MOUSE_WHEEL: return "WHEEL";
    case FRAME_MSG_MOUSE_DELTA: return "DELTA";
    case FRAME_MSG_MOUSE_OVER: return "OVER";
    case FRAME_MSG_PRESS: return "PRESS";
    case FRAME_MSG_DRAG_SOURCE_END: return "DRAG_END";
    case FRAME_MSG_DRAG_SOURCE_MOVE: return "DRAG_MOVE";
    case FRAME_MSG_DRAG_TARGET_DROP: return "DROP";
    case FRAME_MSG_DRAG_TARGET_OVER: return "DRAG_OVER";
    case FRAME_MSG_HOVER_CHANGED: return "HOVER_CHANGED";
    default: return nullptr;
    }
}

// What a trace line says of the payload.
std::string Detail(const FrameMsgHdr* hdr, const void* payload) {
    // Stays empty for messages without detail, so that nothing follows the name.
    char buf[96] = "";
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        snprintf(buf, sizeof(buf), " p=%lu", (unsigned long)((const FrameMsgCreate*)payload)->createParam);
        break;
    case FRAME_MSG_ACTIVATE:
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_SHOW:
        // The number travels in the pointer itself; there is nothing behind it to dereference.
        snprintf(buf, sizeof(buf), " %lu", (unsigned long)(uintptr_t)payload);
        break;
    case FRAME_MSG_NOTIFY:
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        snprintf(buf, sizeof(buf), " %u from %u", n->notifyId, n->frameId);
        break;
    }
    case FRAME_MSG_RESIZED: {
        const FrameMsgResized* r = (const FrameMsgResized*)payload;
        snprintf(buf, sizeof(buf), " %g,%g %gx%g", r->x, r->y, r->width, r->height);
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout* l = (const FrameMsgLayout*)payload;
        snprintf(buf, sizeof(buf), " %gx%g", l->width, l->height);
        break;
    }
    case FRAME_MSG_KEY_DOWN:
    case FRAME_MSG_KEY_UP:
        snprintf(buf, sizeof(buf), " %u", ((const FrameMsgKey*)payload)->key);
        break;
    case FRAME_MSG_CHAR:
        snprintf(buf, sizeof(buf), " %u", ((const FrameMsgChar*)payload)->character);
        break;
    case FRAME_MSG_TIMER:
        snprintf(buf, sizeof(buf), " %u", ((const FrameMsgTimer*)payload)->code);
        break;
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_PRESS:
        snprintf(buf, sizeof(buf), " %lu", (unsigned long)(uintptr_t)payload);
        break;
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP:
    case FRAME_MSG_MOUSE_WHEEL:
    case FRAME_MSG_MOUSE_DELTA: {
        const FrameMsgMouse* m = (const FrameMsgMouse*)payload;
        // Button 0 at (10, 20.5) over frame 3 with mask 1 reads " b0 (10,20.5) u3 s1".
        snprintf(buf, sizeof(buf), " b%d (%g,%g) u%u s%u", (int)m->button, m->x, m->y, m->underMouse, m->buttonState);
        break;
    }
    case FRAME_MSG_DRAG_SOURCE_END:
    case FRAME_MSG_DRAG_SOURCE_MOVE:
        snprintf(buf, sizeof(buf), " a%d", ((const FrameMsgDragSource*)payload)->accept);
        break;
    }
    return buf;
}

}  // namespace framespy

using namespace framespy;

FrameSpy::FrameSpy() { s_current = this; }
FrameSpy::~FrameSpy() {
    // A newer spy may have taken over; it must stay in force when the older one goes.
    if (s_current == this)
        s_current = nullptr;
}
FrameSpy* FrameSpy::Current() { return s_current; }

// Reactions run in the order they were added. A spent one stays in the list with times 0 until
// ClearReactions.
void FrameSpy::On(FrameId frame, uint32_t msgId, FrameSpyAction act, int times) {
    m_reactions.push_back({frame, msgId, std::move(act), times});
}

std::string FrameSpy::Take() {
    std::string all;
    for (const std::string& line : m_trace)
        all += (all.empty() ? "" : " | ") + line;
    m_trace.clear();
    return all;
}

int32_t FrameSpy::Handle(const char* name, const FrameMsgHdr* hdr, const void* payload, void* reply) {
    uint32_t msgId = hdr->msgId;
    // Class messages and QUERY_BASE return before the class slot is read, since they need no
    // instance. They therefore reach neither the counts nor the reactions.
    if (msgId == FRAME_MSG_CLASS_INIT || msgId == FRAME_MSG_CLASS_TERM) {
        (msgId == FRAME_MSG_CLASS_INIT ? classInit : classTerm).push_back(name);
        Note(std::string(name) + ":" + MsgName(msgId));
        return 0;
    }
    if (msgId == FRAME_MSG_QUERY_BASE) {
        Note(std::string(name) + ":QUERY_BASE");
        return 0;
    }

    Instance* inst = (Instance*)*hdr->param;
    FrameSpyFrameCounts& counts = frames[hdr->frameId];
    if (msgId == FRAME_MSG_CREATE) {
        if (inst && failure.empty())
            failure = "CREATE to a class already created on frame " + std::to_string(hdr->frameId);
        // An id can come back for a new frame, whose key counts must start at zero. A further
        // class on the same frame finds instances above 0 and keeps them.
        if (!counts.instances)
            counts = FrameSpyFrameCounts();
        *hdr->param = new Instance{hdr->frameId, name};
        ++counts.instances;
        ++liveInstances;
    } else if (!inst) {
        // Only the first failure is kept, as later ones are often its consequences.
        if (failure.empty())
            failure = "message " + std::to_string(msgId) + " to a class without instance on frame " +
                      std::to_string(hdr->frameId);
        return 0;
    }

    const char* msgName = MsgName(msgId);
    if (m_traceOn) {
        std::string line = std::to_string(hdr->frameId) + ":" + name + ":" +
                           (msgName ? msgName : "msg " + std::to_string(msgId)) + Detail(hdr, payload);
        m_trace.push_back(line);
    }
    // Presses with word1 set are left out, so that downs minus ups can be compared with the number
    // of keys held.
    if (msgId == FRAME_MSG_KEY_DOWN && !((const FrameMsgKey*)payload)->word1)
        ++counts.keyDowns;
    if (msgId == FRAME_MSG_KEY_UP)
        ++counts.keyUps;

    ++depth;
    // Indexed, with the size read anew, because an action may grow the vector and move its
    // elements. A matching reaction added by an action still runs for this same message.
    for (size_t i = 0; i < m_reactions.size(); ++i) {
        Reaction& r = m_reactions[i];
        if (r.msgId != msgId || (r.frame && r.frame != hdr->frameId) || !r.times)
            continue;
        // Lowered before the call, so a nested message of the same kind cannot run a one-time
        // reaction again.
        if (r.times > 0)
            --r.times;
        // The copy keeps the running function alive if the vector moves; r must not be used after
        // the call.
        FrameSpyAction act = r.act;  // the action may add reactions
        act(hdr, payload, reply);
    }
    --depth;

    if (msgId == FRAME_MSG_DESTROY) {
        // The instance is freed at its DESTROY; the slot is empty again.
        Instance* now = (Instance*)*hdr->param;
        // Reactions have run since inst was read, so the slot is read again and must still hold
        // the same record.
        if (now != inst && failure.empty())
            failure = "slot changed during DESTROY on frame " + std::to_string(hdr->frameId);
        delete inst;
        *hdr->param = nullptr;
        --liveInstances;
        --frames[hdr->frameId].instances;
    }
    return 0;
}

static int32_t Spy(const char* name, const FrameMsgHdr* hdr, const void* payload, void* reply) {
    FrameSpy* spy = FrameSpy::Current();
    return spy ? spy->Handle(name, hdr, payload, reply) : 0;
}

// A create parameter of 3 given to Top becomes 30 for Mid and 300 for Base.
static void AnswerBase(const void* payload, FrameProc base) {
    const FrameMsgQueryBase* q = (const FrameMsgQueryBase*)payload;
    *q->baseProc = base;
    *q->baseCreateParam = q->createParam * 10;
}

int32_t FrameSpyTop(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE)
        AnswerBase(payload, FrameSpyMid);
    return Spy("Top", hdr, payload, reply);
}

int32_t FrameSpyMid(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE)
        AnswerBase(payload, FrameSpyBase);
    return Spy("Mid", hdr, payload, reply);
}

// Leaves the base query unanswered, which ends the chain here.
int32_t FrameSpyBase(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return Spy("Base", hdr, payload, reply);
}

int32_t FrameSpyLone(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return Spy("Lone", hdr, payload, reply);
}

void FrameSpyStart() {
    FrameKeyReset();
    FrameMouseReset();
    FrameNcReset();
    FrameTipReset();
    FrameRootCreate();
}

// A spy must still be in force here: without one, the DESTROY messages would free no instance and
// lower no count.
void FrameSpyShutdown() {
    FrameRootDestroy();
    FrameReleaseIds();
    FrameKeyReset();
    FrameMouseReset();
    FrameNcReset();
    FrameTipReset();
    FrameTimerReset();
    FrameCacheReset();
}
