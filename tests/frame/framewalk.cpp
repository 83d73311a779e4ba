/*
 * Walks the frame system through pseudo-random or data-driven steps and checks its rules after
 * each step. Run starts a fresh system and alternates Step, which makes calls as a program or an
 * input device would, with Check, which compares the tree, focus, presses, timers and cursor with
 * one another; the first failure ends the walk. The choices come from one source through Pick, so
 * a seed or a byte string can replay them. Created frames may also get reactions in the spy that
 * call back into the system in the middle of a message, so a frame may be gone when a call
 * returns.
 */
#include "framewalk.h"

#include "framespy.h"

#include "engine/event/event.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include <map>
#include <set>
#include <vector>

// Gives a number from 0 to bound - 1; bound must not be 0. In data mode it consumes the bytes in
// order and returns 0 once they have run out, so a step begun near the end can still finish.
uint32_t FrameWalkSource::Pick(uint32_t bound) {
    if (m_data) {
        if (m_pos >= m_size)
            return 0;
        uint32_t v = m_data[m_pos++];
        // One byte cannot reach past 255, so larger bounds take a second one, high byte first:
        // 0x03 0x20 is 800, which for bound 600 gives 200. If only one byte is left, it is used
        // alone.
        if (bound > 256 && m_pos < m_size)
            v = v << 8 | m_data[m_pos++];
        return v % bound;
    }
    // xorshift64*
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    // The upper half of the product is used because the low bits of this generator are weaker. The
    // state must not be 0, or it would stay 0 and so would the results.
    return (uint32_t)((m_state * 2685821657736338717ull) >> 32) % bound;
}

namespace framewalk {

// Counts the root too, and bounds the work of Check, which visits all live frames.
constexpr unsigned MAX_FRAMES = 48;
constexpr int MAX_DEPTH = 4;  // reactions run only this deep in nested messages
constexpr uint32_t UI_MSG = FRAME_MSG_EX;  // the walk's broadcast and send ids: 70 to 72

// Owns the spy, which comes into force when the walker is constructed and must last until Run has
// shut the frames down.
class Walker {
public:
    Walker(FrameWalkSource& source) : m_src(source) {}
    std::string Run(unsigned steps);

private:
    uint32_t Pick(uint32_t bound) { return m_src.Pick(bound); }
    std::vector<Frame*> Live(bool withRoot) const;
    Frame* AnyLive(bool withRoot);
    // Gives 0 if there is no frame to choose, and then draws nothing from the source.
    FrameId AnyId(bool withRoot) {
        Frame* f = AnyLive(withRoot);
        return f ? f->msg.id : 0;
    }
    void Create(FrameId parentId);
    void AddReactions(FrameId id);
    void React(FrameId self, unsigned action, uint32_t value);
    void Step();
    void InputStep();
    void NewPass();
    void Mouse(uint32_t eventId, uint32_t button);
    std::string Check();
    std::string CheckInput(const std::set<FrameId>& now);

    FrameWalkSource& m_src;
    FrameSpy         m_spy;
    std::set<FrameId> m_live;       // after the last step
    std::set<FrameId> m_diedInPass; // ids that must not come back before the release
    unsigned          m_creates = 0;
    // Its bytes also serve as the data handed to drags and tips.
    uint32_t          m_held = 0;  // mouse buttons down, as the event layer would report them
};

// Listed by ascending id, not by address, so that the same draw picks the same frame when a walk
// is replayed. The pointers hold only until the next call that may destroy a frame.
std::vector<Frame*> Walker::Live(bool withRoot) const {
    std::vector<Frame*> frames;
    for (FrameId id = 1; id < FrameGetIdBound(); ++id) {
        Frame* f = FrameLookup(id);
        if (f && (withRoot || f != FrameGetRoot()))
            frames.push_back(f);
    }
    return frames;
}

Frame* Walker::AnyLive(bool withRoot) {
    std::vector<Frame*> frames = Live(withRoot);
    return frames.empty() ? nullptr : frames[Pick((uint32_t)frames.size())];
}

void Walker::Create(FrameId parentId) {
    Frame* parent = parentId ? FrameLookup(parentId) : FrameGetRoot();
    // A frame past its DESTROY messages takes no children (a caller error);
    // one being destroyed would only have them destroyed again, endlessly
    // when its handlers create one for every one destroyed.
    if (!parent || parent->tearingDown || (parent->state & FRAME_STATE_DESTROYING) || Live(true).size() >= MAX_FRAMES)
        return;
    static const uint32_t s_styles[] = {FRAME_STYLE_HIDDEN,  FRAME_STYLE_DISABLED,      FRAME_STYLE_EPHEMERAL,
                                        FRAME_STYLE_MODAL,   FRAME_STYLE_POPUP,         FRAME_STYLE_OVERLAY,
                                        FRAME_STYLE_VIEW,    FRAME_STYLE_PARENT_LAYOUT, FRAME_STYLE_PARENT_MEASURE};
    // Nine draws, each setting its style one time in five, so that combinations occur as well as
    // plain frames.
    uint32_t style = 0;
    for (uint32_t s : s_styles) {
        if (!Pick(5))
            style |= s;
    }
    // The whole mask is compared, so a style with only part of the TOP_LEVEL bits keeps its
    // OVERLAY.
    if ((style & FRAME_STYLE_TOP_LEVEL) == FRAME_STYLE_TOP_LEVEL)
        style &= ~FRAME_STYLE_OVERLAY;
    static const FrameProc s_procs[] = {FrameSpyTop, FrameSpyMid, FrameSpyBase, FrameSpyLone, nullptr};
    static const wchar_t* s_names[] = {nullptr, L"a", L"A", L"b"};
    // Only the codes -2 to 1 occur, so siblings often share one. The names likewise repeat and
    // include a pair that differs in case alone.
    int32_t code = (int32_t)Pick(4) - 2;
    // The null entry makes frames without a class; the spy hears nothing from those.
    FrameProc proc = s_procs[Pick(5)];
    ++m_creates;
    FrameId id = FrameCreate(parent == FrameGetRoot() ? 0 : parentId, style, code, proc, Pick(3), s_names[Pick(4)]);
    // A nonzero id is no proof of life: reactions of other frames may have run during the creation
    // and destroyed the new one. It is tested again below for the same reason.
    if (id && FrameIsValid(id))
        FrameSetRect(id, {(float)Pick(600), (float)Pick(600)}, {(float)(1 + Pick(400)), (float)(1 + Pick(400))});
    if (id && FrameIsValid(id) && !Pick(2))
        AddReactions(id);
}

// Scripted reactions for a frame: on one of a few messages, one action.
void Walker::AddReactions(FrameId id) {
    static const uint32_t s_msgs[] = {FRAME_MSG_ACTIVATE, FRAME_MSG_FOCUS,  FRAME_MSG_NOTIFY,  FRAME_MSG_NOTIFY_SELF,
                                      FRAME_MSG_CREATED,  FRAME_MSG_DESTROY, FRAME_MSG_KEY_DOWN, FRAME_MSG_KEY_UP,
                                      UI_MSG,             UI_MSG + 1,       FRAME_MSG_QUERY_CLOSE, FRAME_MSG_SHOW,
                                      FRAME_MSG_ENABLE,   FRAME_MSG_CREATE,  FRAME_MSG_LAYOUT,  FRAME_MSG_RESIZED,
                                      FRAME_MSG_MEASURE,  FRAME_MSG_GET_INSETS, FRAME_MSG_TIMER,   FRAME_MSG_MOUSE_DOWN,
                                      FRAME_MSG_MOUSE_UP, FRAME_MSG_MOUSE_MOVE, FRAME_MSG_MOUSE_OVER, FRAME_MSG_PRESS,
                                      FRAME_MSG_DRAG_SOURCE_END, FRAME_MSG_DRAG_TARGET_OVER, FRAME_MSG_CHAR,
                                      FRAME_MSG_HIT_TEST};
    unsigned count = 1 + Pick(2);
    for (unsigned i = 0; i < count; ++i) {
        uint32_t msg = s_msgs[Pick(sizeof(s_msgs) / sizeof(s_msgs[0]))];
        unsigned action = Pick(17);
        uint32_t value = Pick(3);
        // The action and value are fixed now, but a frame chosen at random is drawn when the
        // reaction runs. Apart from action 5, two in three fire once and the rest stay for good.
        m_spy.On(
            id, msg,
            [this, action, value](const FrameMsgHdr* hdr, const void*, void* reply) {
                // The spy counts the outermost message as depth 1, so reactions run at depths 1 to
                // 4 and a fifth nested message is only recorded. This ends chains such as a
                // broadcast answered by a broadcast.
                if (m_spy.depth > MAX_DEPTH)
                    return;
                // Answers 1 instead of acting. It is limited to these two messages because the
                // reply of others has another type; GET_INSETS, for one, expects a FrameInsets.
                if (action == 12) {
                    if (reply && (hdr->msgId == FRAME_MSG_QUERY_CLOSE || hdr->msgId == FRAME_MSG_NOTIFY_SELF))
                        *(uint32_t*)reply = 1;
                    return;
                }
                React(hdr->frameId, action, value);
            },
            // Creating reactions fire once: one that creates a child for every
            // child destroyed would keep FrameDestroyChildren going for ever.
            action == 5 || Pick(3) ? 1 : -1);
    }
}

// Keeps reactions from destroying nothing, the root, or a frame whose destruction would be refused
// at this moment.
static bool CanDestroy(Frame* f) { return f && f != FrameGetRoot() && !FrameDestroyRefused(f); }

// me is null if an earlier reaction to the same message has already removed the frame. The actions
// on the frame itself are then skipped, while those on a random frame still run.
void Walker::React(FrameId self, unsigned action, uint32_t value) {
    Frame* me = FrameLookup(self);
    switch (action) {
    case 0:  // destroy itself
        if (CanDestroy(me))
            FrameDestroy(self);
        break;
    case 1: {  // destroy its parent
        Frame* parent = me && me->relation.parent ? me->relation.parent->frame : nullptr;
        if (CanDestroy(parent))
            FrameDestroyObject(parent);
        break;
    }
    case 2: {
        Frame* f = AnyLive(false);
        if (CanDestroy(f))
            FrameDestroyObject(f);
        break;
    }
    case 3:
        FrameSetFocus(AnyId(false));
        break;
    case 4:
        if (me)
            FrameSetFocus(self);
        break;
    case 5:
        if (me)
            Create(self);
        break;
    case 6:
        if (FrameId id = AnyId(false))
            FrameMsgSubscribe(id, UI_MSG + value);
        break;
    // Taking itself off the list while that very message is being broadcast is one of the cases
    // this can produce.
    case 7:
        if (me)
            FrameMsgUnsubscribe(self, UI_MSG + value);
        break;
    // May repeat the id now being delivered; the depth limit in AddReactions stops the recursion.
    case 8: {
        uint32_t reply = 0;
        FrameMsgBroadcast(UI_MSG + value, nullptr, &reply);
        break;
    }
    case 9:
        if (FrameId id = AnyId(true))
            FrameActivate(id);
        break;
    case 10:
        // Values 0 and 2 hide and 1 shows, so hiding is twice as likely; enabling below follows
        // the same pattern.
        if (FrameId id = AnyId(false))
            FrameShow(id, value & 1);
        break;
    case 11:
        if (FrameId id = AnyId(false))
            FrameEnable(id, value & 1);
        break;
    case 13:
        if (me)
            FrameSetTimer(self, value, value * 0.01f);
        break;
    case 14:
        // Value 0 passes a size of 0 beside a pointer that is not null; the others pass the whole
        // mask.
        if (me)
            FrameDragStart(self, value, value & 1, 1, &m_held, value ? sizeof(m_held) : 0);
        break;
    case 15:
        if (value)
            FrameDragCancel();
        else
            FrameDestroyDragFrame();
        break;
    case 16:
        if (FrameId id = AnyId(false))
            FrameKillTimer(id, value);
        break;
    }
}

// A new pass: ids retired so far are released when its smoothed time is positive.
void Walker::NewPass() {
    // Advances by 0, 8 or 16, so passes without elapsed time occur too.
    FrameUpdatePass(Pick(3) * 8);
    float smoothed = 0;
    FrameGetPassTimes(&smoothed, nullptr);
    // Has to follow the system's own condition: clearing too early would miss an id reused too
    // soon, clearing too late would report a permitted reuse.
    if (smoothed > 0)
        m_diedInPass.clear();
}

// The coordinates run from 0 to 1.099, so roughly one in eleven lies past 1. For the wheel, button
// carries the turn instead of a button number.
void Walker::Mouse(uint32_t eventId, uint32_t button) {
    EventMouse e = {button, Pick(4) ? 0u : 1u, Pick(1100) / 1000.0f, Pick(1100) / 1000.0f, m_held, Pick(8)};
    // m_held changes first and is then copied, so the event's mask already includes its own
    // button: with mask 1 held, button 2 going down sends 5. Only these two events shift by
    // button, which must be a real button number here.
    if (eventId == EVENT_MOUSE_DOWN)
        e.held = m_held |= 1u << button;
    else if (eventId == EVENT_MOUSE_UP)
        e.held = m_held &= ~(1u << button);
    FrameMouseEvent(eventId, &e, sizeof(e));
}

// Mouse, drag, timer, registration, character, non-client, tip and cursor steps.
void Walker::InputStep() {
    switch (Pick(14)) {
    case 0:
    case 1:
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON);
        break;
    case 2:
        // Button 0 is favoured. The button may be down already; the mask then stays the same and a
        // second press is sent.
        Mouse(EVENT_MOUSE_DOWN, Pick(3) ? 0 : Pick(EVENT_BUTTONS));
        break;
    case 3:
        // Releases the lowest held button only; with none held the step does nothing.
        for (uint32_t b = 0; b < EVENT_BUTTONS; ++b) {
            if (m_held & (1u << b)) {
                Mouse(EVENT_MOUSE_UP, b);
                break;
            }
        }
        break;
    case 4:
        if (m_held && Pick(2))
            Mouse(EVENT_MOUSE_RELATIVE_MOVE, EVENT_NO_BUTTON);
        else if (Pick(2))
            Mouse(EVENT_MOUSE_WHEEL, 120);
        else
            FrameMouseEvent(EVENT_MOUSE_LEAVE, nullptr, 0);
        break;
    case 5:
        // Two in three start a drag; the rest cancel one or, if there is no drag frame yet, create
        // one.
        if (Pick(3)) {
            if (FrameId id = AnyId(false))
                FrameDragStart(id, Pick(3), Pick(2), 2, nullptr, 0);
        } else if (Pick(2)) {
            FrameDragCancel();
        } else if (!FrameGetDragFrame()) {
            FrameCreateDragFrame(0, FrameSpyLone, 0, {20, 20}, {10, 10});
        }
        break;
    case 6:
        if (FrameId id = AnyId(false)) {
            if (Pick(3))
                FrameSetTimer(id, Pick(3), Pick(3) * 0.01f);
            else
                FrameKillTimer(id, Pick(3));
        }
        break;
    case 7:
        // A render pass: its timers and its mouse pass.
        NewPass();
        FrameTimerPass();
        FrameLayoutPass();
        FrameMousePass();
        break;
    case 8:
        if (FrameId id = AnyId(false)) {
            switch (Pick(4)) {
            case 0: FrameRegisterKey(id, Pick(4), Pick(0x40)); break;
            case 1: FrameUnregisterKeys(id); break;
            case 2: FrameRegisterAllKeys(id, Pick(0x20)); break;
            case 3: FrameUnregisterKey(id, Pick(4), Pick(0x40)); break;
            }
        }
        break;
    case 9:
        FrameKeyChar('a' + Pick(3), Pick(3) ? 0 : 1, 0);
        break;
    case 10:
        if (FrameId id = AnyId(false))
            FrameSetMouseFlags(id, Pick(0x40), Pick(0x40));
        break;
    case 11:
        // Zero sizes are possible here, whereas Create gives at least 1 by 1.
        if (FrameId id = AnyId(false))
            FrameSetRect(id, {(float)Pick(600), (float)Pick(600)}, {(float)Pick(400), (float)Pick(400)});
        break;
    case 12:
        // The frame names non-client elements (and codes no element has).
        if (FrameId id = AnyId(false)) {
            static const int32_t s_elements[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 40};
            int32_t element = s_elements[Pick(sizeof(s_elements) / sizeof(s_elements[0]))];
            m_spy.On(id, FRAME_MSG_HIT_TEST, [element](const FrameMsgHdr*, const void* p, void*) {
                int32_t* result = ((const FrameMsgHitTest*)p)->result;
                // Only a result of 1 is replaced, so other answers remain. As these reactions pile
                // up on a frame, the first that turns 1 into something else decides: after 4 has
                // been written, a later one finds 4 and leaves it.
                if (*result == 1)
                    *result = element;
            }, -1);
        }
        break;
    case 13:
        if (FrameId id = AnyId(false)) {
            switch (Pick(8)) {
            case 0: FrameSetTip(id, Pick(2) ? 0 : FRAME_STYLE_EPHEMERAL, FrameSpyLone, (uintptr_t)&m_held,
                                Pick(2) ? sizeof(m_held) : 0); break;
            case 1: FrameClearTip(id); break;
            case 2: FrameSetTipPlacement(id, Pick(16), Pick(16), {(float)Pick(50), 0}); break;
            case 3: FrameSetCursor(id, Pick(FRAME_CURSORS)); break;
            case 4: FrameClearCursor(id); break;
            case 5: FrameSetCursorArtHotspot(id, Pick(2) ? L"arrow" : L"ARROW", Pick(32), Pick(32)); break;
            case 6: FrameCursorSetSystem(Pick(FRAME_CURSORS)); break;
            // Shows and hides need not balance; Run brings the count back to 0 at the end.
            case 7: FrameShowCursor(Pick(2)); break;
            }
        }
        break;
    }
}

// Ten of the 33 values lead to input and three to creation, so frames are made often enough to
// replace those destroyed. A source that runs dry in mid-walk yields 0, which is a creation.
void Walker::Step() {
    switch (Pick(33)) {
    case 23: case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 31: case 32:
        InputStep();
        break;
    case 0:
    case 1:
    case 2:
        Create(AnyId(true));
        break;
    case 3:
        if (Frame* f = AnyLive(false))
            FrameDestroyObject(f);
        break;
    case 4:
        if (FrameId id = AnyId(false))
            FrameDestroyChildren(id);
        break;
    case 5:
        if (FrameId id = AnyId(false))
            FrameClose(id);
        break;
    case 6:
        if (FrameId id = AnyId(false))
            FrameEnable(id, Pick(2));
        break;
    case 7:
        if (FrameId id = AnyId(false))
            FrameShow(id, Pick(2));
        break;
    case 8:
        // One time in four the focus is set to 0, that is, to no frame.
        FrameSetFocus(Pick(4) ? AnyId(false) : 0);
        break;
    case 9:
        if (FrameId id = AnyId(false))
            FrameSetDepthLayer(id, (int32_t)Pick(4) - 1);
        break;
    case 10:
        // Leaving out the root matters here, as its parent is null and would be dereferenced
        // below.
        if (Frame* f = AnyLive(false)) {
            // A sibling under the same parent, or none.
            Frame* sibling = FrameRelQuery(f->relation.parent->frame, FRAME_RELATION_CHILD_FIRST, nullptr);
            // Goes up to two places along the child list. Past its end sibling is null and 0 is
            // passed; the frame found may also be the moved one itself.
            for (unsigned n = Pick(3); sibling && n; --n)
                sibling = FrameRelQuery(f->relation.parent->frame, FRAME_RELATION_CHILD_NEXT, &sibling->relation);
            FrameMoveSibling(f->msg.id, Pick(3), sibling ? sibling->msg.id : 0);
        }
        break;
    case 11:
        if (FrameId id = AnyId(true))
            FrameActivate(id);
        break;
    case 12:
        if (FrameId id = AnyId(false))
            FrameMsgSubscribe(id, UI_MSG + Pick(3));
        break;
    case 13:
        if (FrameId id = AnyId(false))
            FrameMsgUnsubscribe(id, UI_MSG + Pick(3));
        break;
    case 14: {
        uint32_t reply = 0;
        FrameMsgBroadcast(UI_MSG + Pick(3), nullptr, &reply);
        break;
    }
    case 15:
        if (FrameId id = AnyId(false))
            FrameNotify(id, FRAME_NOTIFY_EX + Pick(2), 0, 0);
        break;
    case 16:
        if (FrameId id = AnyId(false))
            FrameSendMsg(id, UI_MSG + Pick(3), nullptr, nullptr);
        break;
    case 17:
        // Key codes come from a range of four, so that presses and releases often meet; Escape is
        // mixed in one time in four.
        FrameKeyDown(Pick(4) ? Pick(4) : OS_KEY_ESCAPE, Pick(4) ? 0 : 1, Pick(3) ? 0 : 2);
        break;
    case 18:
        FrameKeyUp(Pick(4), 0, 0);
        break;
    case 19:
        if (Pick(2)) {
            NewPass();
        } else if (Frame* f = AnyLive(false)) {
            // Frames created with a null procedure are passed over; only those with a class get
            // another.
            if (f->msg.m_classes.Count())
                FrameAddClass(f->msg.id, FrameSpyLone, 0);
        }
        break;
    case 20:  // placement
        if (FrameId id = AnyId(false)) {
            static const uint32_t s_anchors[] = {FRAME_ANCHOR_FORM, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM,
                                                 FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP, 0,
                                                 FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP};
            // Positions include negative ones, from -40 to 120 across and from -30 to 90 down, and
            // sizes include 0.
            Vec2 pos = {(float)Pick(5) * 40.0f - 40, (float)Pick(5) * 30.0f - 30};
            Vec2 size = {(float)Pick(4) * 50, (float)Pick(4) * 20};
            FrameSetRectAnchored(id, pos, size, s_anchors[Pick(5)]);
        }
        break;
    case 21:
        FrameLayoutPass();
        break;
    case 22:
        if (FrameId id = AnyId(false)) {
            switch (Pick(4)) {
            case 0: FrameInvalidateSize(id); break;
            case 1: FrameInvalidateLayout(id); break;
            case 2: FrameSetScroll(id, Vec2{(float)Pick(3) * 10, 0}); break;
            default: {
                // A placing bit, maybe the gap, and the size modes with their
                // pairs (a negative offset, a zero that does not limit).
                uint32_t flags = (1u << Pick(12)) | (Pick(2) ? FRAME_ANCHOR_RULE_GAP : 0);
                flags |= Pick(2) ? FRAME_ANCHOR_RULE_MAX : 0;
                flags |= Pick(2) ? FRAME_ANCHOR_RULE_MIN : 0;
                flags |= Pick(2) ? FRAME_ANCHOR_RULE_OFFSET : 0;
                const Vec2 first = {(float)Pick(5) * 20 - 40, (float)Pick(5) * 15};
                const Vec2 second = {(float)Pick(4) * 50, 0};
                FrameAddAnchorSized(id, (int32_t)Pick(4) - 2, flags, (int32_t)Pick(4) - 2, first, second);
                break;
            }
            }
        }
        break;
    }
}

// Returns the first broken rule, or an empty string. It must run between steps, when no message is
// being handled, because passing states would otherwise count as errors. m_live and m_diedInPass
// change only at the end, after the other tests have passed.
std::string Walker::Check() {
    if (!m_spy.failure.empty())
        return m_spy.failure;
    std::vector<Frame*> live = Live(true);
    // Compares the system's own counter with a scan of the ids.
    if (live.size() != FrameGetLiveCount())
        return "live count " + std::to_string(FrameGetLiveCount()) + " against " + std::to_string(live.size());
    if (FrameLayoutQueuedCount() > live.size())
        return "the layout queue holds more frames than live";

    std::set<FrameId> now;
    unsigned focusBits = 0, popups = 0;
    for (Frame* f : live) {
        FrameId id = f->msg.id;
        now.insert(id);
        // m_diedInPass holds the ids found missing by earlier checks; NewPass empties it once they
        // may come back.
        if (m_diedInPass.count(id))
            return "id " + std::to_string(id) + " reused within a pass";
        if (f->tearingDown || (f->state & FRAME_STATE_DESTROYING) || !(f->state & FRAME_STATE_CREATED))
            return "frame " + std::to_string(id) + " left half made or half destroyed";
        if (f->state & FRAME_STATE_FOCUS)
            ++focusBits;
        FrameRel* parent = f->relation.parent;
        // The root must have no parent. Another frame's parent must be the very object its id
        // leads to, which rules out a stale pointer whose id now belongs to a different frame.
        if (f == FrameGetRoot() ? parent != nullptr : !parent || FrameLookup(parent->frame->msg.id) != parent->frame)
            return "frame " + std::to_string(id) + " has a dead parent";
        // Siblings may share a code, so it is enough that some child answers to it. The root has
        // no parent to ask and is exempt.
        if (!FrameGetChild(parent ? parent->frame->msg.id : 0, f->relation.code) && parent)
            return "frame " + std::to_string(id) + " not found by its code";
        // Children: both lists hold the same frames; the depth list is sorted by layer.
        unsigned inChild = 0, inDepth = 0;
        int32_t layer = INT32_MIN;
        for (Frame* c = FrameRelQuery(f, FRAME_RELATION_CHILD_FIRST, nullptr); c;
             c = FrameRelQuery(f, FRAME_RELATION_CHILD_NEXT, &c->relation)) {
            if (c->relation.parent != &f->relation)
                return "child list of " + std::to_string(id) + " holds a stranger";
            ++inChild;
        }
        for (Frame* c = FrameRelQuery(f, FRAME_RELATION_DEPTH_FIRST, nullptr); c;
             c = FrameRelQuery(f, FRAME_RELATION_DEPTH_NEXT, &c->relation)) {
            // Equal layers may follow one another; only a step down is an error. Starting at
            // INT32_MIN lets the first child pass.
            if (c->relation.layer < layer)
                return "depth list of " + std::to_string(id) + " out of layer order";
            layer = c->relation.layer;
            ++inDepth;
        }
        // Compares the lengths only; the parent test above is what ties the child list to this
        // frame.
        if (inChild != inDepth)
            return "child and depth lists of " + std::to_string(id) + " differ";
        // Fails both ways: a popup missing from the order, and a linked frame without the style.
        if (((f->style & FRAME_STYLE_POPUP) != 0) != f->relation.popupLink.IsLinked())
            return "frame " + std::to_string(id) + " popup membership";
        if (((f->style & FRAME_STYLE_OVERLAY) != 0) != f->relation.overlayLink.IsLinked())
            return "frame " + std::to_string(id) + " overlay membership";
        popups += f->relation.popupLink.IsLinked();
        auto counts = m_spy.frames.find(id);
        // Frames without a live spy instance have no counts to compare. The difference is signed,
        // so surplus releases show up as well.
        if (counts != m_spy.frames.end() && counts->second.instances &&
            counts->second.keyDowns - counts->second.keyUps != (int)FrameKeyHeldBy(f))
            return "frame " + std::to_string(id) + ": " + std::to_string(counts->second.keyDowns) + " key-downs, " +
                   std::to_string(counts->second.keyUps) + " key-ups, " + std::to_string(FrameKeyHeldBy(f)) + " held";
    }
    // popups counts the links of live frames, so a larger total means that the order still holds
    // others.
    if (popups != FramePopupCount())
        return "a dead frame in the popup order";

    // Focus, modal stack, held keys and the ephemeral chain name live frames only.
    FrameId focus = FrameGetFocus();
    if (focus && !now.count(focus))
        return "focus names dead frame " + std::to_string(focus);
    // With a focus exactly one frame may carry the bit, and it must be that frame; without one,
    // none may.
    if (focusBits != (focus ? 1u : 0u) || (focus && !FrameHasFocus(focus)))
        return "focus bits disagree with the focus";
    if (focus && !FrameObjIsVisible(FrameLookup(focus)))
        return "focus on invisible frame " + std::to_string(focus);
    for (unsigned i = 0; i < FrameModalCount(); ++i) {
        FrameId saved = 0;
        FrameId modal = FrameModalAt(i, &saved);
        if (!now.count(modal) || (saved && !now.count(saved)))
            return "the modal stack names a dead frame";
    }
    for (unsigned i = 0; i < FrameHeldKeyCount(); ++i) {
        FrameId held = FrameHeldKeyAt(i, nullptr);
        // A held key may belong to no frame, shown as 0; only a nonzero id has to be alive.
        if (held && !now.count(held))
            return "a held key names dead frame " + std::to_string(held);
    }
    if (FrameId e = FrameGetEphemeral()) {
        if (!now.count(e) || !FrameTestStyles(e, FRAME_STYLE_EPHEMERAL))
            return "the ephemeral chain names dead frame " + std::to_string(e);
    }

    std::string input = CheckInput(now);
    if (!input.empty())
        return input;

    // Ids that were live before and are missing now died in this step: from 3, 4 to 4, 5 it is 3
    // that is barred from reuse.
    for (FrameId id : m_live) {
        if (!now.count(id))
            m_diedInPass.insert(id);
    }
    m_live = now;
    return "";
}

// Hover, presses, drag and timers name live frames only, and the state
// bits agree with them.
std::string Walker::CheckInput(const std::set<FrameId>& now) {
    FrameId hover = FrameGetUnderMouse();
    unsigned overBits = 0, pressedBits = 0;
    std::map<FrameId, uint32_t> pressed;
    for (unsigned i = 0; i < FrameMousePressCount(); ++i) {
        uint32_t button = 0;
        FrameId id = FrameMousePressAt(i, &button);
        if (!now.count(id))
            return "a press names dead frame " + std::to_string(id);
        // A frame may hold several buttons at once, but each of them only once.
        if (pressed[id] & (1u << button))
            return "frame " + std::to_string(id) + " holds button " + std::to_string(button) + " twice";
        pressed[id] |= 1u << button;
    }
    for (FrameId id : now) {
        Frame* f = FrameLookup(id);
        overBits += (f->state & FRAME_STATE_MOUSE_OVER) != 0;
        pressedBits += (f->state & FRAME_STATE_PRESSED) != 0;
        // The mask must equal the gathered presses exactly, and be 0 without any. Asking count
        // first keeps the lookup from adding empty entries.
        if (f->mouse.buttonState != (pressed.count(id) ? pressed[id] : 0))
            return "frame " + std::to_string(id) + " button state disagrees with its presses";
    }
    if (hover && (!now.count(hover) || !FrameIsMouseOver(hover)))
        return "hover names dead or unmarked frame " + std::to_string(hover);
    // With the test above, this leaves the hovered frame as the only one marked.
    if (overBits != (hover ? 1u : 0u))
        return "mouse-over bits disagree with the hover";
    FrameId target = FrameGetDragTarget();
    if (target && (!now.count(target) || !FrameGetDragSource()))
        return "drop target " + std::to_string(target) + " dead or without a drag";
    // The PRESSED state belongs to the drop target of a drag, not to the mouse buttons gathered
    // above.
    if (pressedBits != (target ? 1u : 0u))
        return "pressed bits disagree with the drop target";
    for (FrameId id : {FrameGetDragSource(), FrameGetDragFrame(), FrameGetNonclientFocus()}) {
        if (id && !now.count(id))
            return "the mouse names dead frame " + std::to_string(id);
    }
    // Only a count is available, so this catches leftovers once they outnumber the live frames.
    if (FrameTimerFrameCount() > now.size())
        return "timers of dead frames";

    // Tips, non-client tracking and the cursor name live frames only.
    FrameId tipOwner = FrameTipGetActive();
    if (tipOwner && !now.count(tipOwner))
        return "the tip names dead frame " + std::to_string(tipOwner);
    if (FrameId tip = FrameTipGetFrame()) {
        if (!now.count(tip) || !tipOwner)
            return "tip frame " + std::to_string(tip) + " dead or without a tip";
    }
    for (FrameId id : now) {
        // The tracking bits may remain only on the frame with the non-client focus; losing that
        // focus has to clear them.
        if ((FrameLookup(id)->state & (FRAME_STATE_NC_TRACK | FRAME_STATE_NC_HOVER)) && id != FrameGetNonclientFocus())
            return "frame " + std::to_string(id) + " tracked by its elements without the non-client focus";
    }
    FrameId owner = FrameCursorGetOwner();
    if (owner && !now.count(owner))
        return "the cursor names dead frame " + std::to_string(owner);
    const FrameCursorArt* active = FrameCursorGetActive();
    // An owner without art of its own must show system art 0. Without an owner, it is enough that
    // some cursor is active.
    const FrameCursorArt* expect = owner ? FrameLookup(owner)->cursor.art : nullptr;
    if (!active || (owner && active != (expect ? expect : FrameCursorGetSystemArt(0))))
        return "the cursor in force is not its owner's";
    return "";
}

// Nobody takes the trace during a walk, so it is switched off to keep it from growing with each
// message.
std::string Walker::Run(unsigned steps) {
    m_spy.SetTrace(false);
    FrameResetPassClock();
    FrameSpyStart();
    FrameSetScreenSize(1000, 1000);
    std::string failure;
    // Exhaustion is tested only between steps, so the step that uses the last byte is finished and
    // checked.
    for (unsigned step = 0; step < steps && !m_src.Exhausted() && failure.empty(); ++step) {
        Step();
        failure = Check();
        if (!failure.empty())
            failure = "step " + std::to_string(step) + ": " + failure;
    }
    // Reactions go first, so that none creates or refocuses frames while the shutdown destroys
    // them.
    m_spy.ClearReactions();
    FrameSpyShutdown();
    // These tests run only if nothing failed before, so the first cause is the one reported.
    if (failure.empty() && FrameGetLiveCount())
        failure = "frames left after shutdown";
    if (failure.empty() && m_spy.liveInstances)
        failure = std::to_string(m_spy.liveInstances) + " class instances never destroyed";
    if (failure.empty() && FrameGetFocus())
        failure = "focus left after shutdown";
    // Procedures that were given CLASS_INIT must have been given CLASS_TERM by now; only the
    // numbers are compared.
    if (failure.empty() && m_spy.classTerm.size() != m_spy.classInit.size())
        failure = "CLASS_TERM to " + std::to_string(m_spy.classTerm.size()) + " of " +
                  std::to_string(m_spy.classInit.size()) + " procedures";
    // Picks up a rule broken during the shutdown itself, which no Check has seen.
    if (failure.empty())
        failure = m_spy.failure;
    // The show count outlives the walk, so it is brought back to 0 even after a failure, or the
    // next walk would start from a shifted count.
    while (FrameCursorGetShowCount() < 0)
        FrameShowCursor(1);
    while (FrameCursorGetShowCount() > 0)
        FrameShowCursor(0);
    return failure;
}

}  // namespace framewalk

// A new walker for each run gives empty sets and a new spy. An empty result means that no rule was
// broken.
std::string FrameWalkRun(FrameWalkSource& source, unsigned steps) {
    framewalk::Walker walker(source);
    return walker.Run(steps);
}
