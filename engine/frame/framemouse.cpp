// The mouse: hit testing through the drawing order, the hover frame, button
// presses and their releases, the ephemeral chain, and drag and drop.
//
// A press is recorded on the frame that received it and the release goes to
// that frame whatever lies under the mouse by then; moves go to the frames
// holding presses while a button is down, else to the hover frame.  Every
// module pointer at a frame (hover, non-client focus, ephemeral, drag source
// and target, drag frame) is cleared when its frame is disabled or destroyed.
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "engine/frame/frinput.h"

#include <math.h>
#include <string.h>

// A press of a button delivered to a frame, held until the release.  One
// without frame is the marker of a walk over the presses.
struct FramePress {
    uint32_t  button;
    Frame*    frame;
    CBaseLink frameLink;
    CBaseLink globalLink;
};

namespace {

constexpr uint32_t EXTRA_BUTTON_KEY_BASE = 107;  // buttons 3 and 4 are keys 110 and 111

TList<FramePress>& Presses() {
    static TList<FramePress> s_presses(offsetof(FramePress, globalLink));
    return s_presses;
}

struct Drag {
    uint32_t    button = 0;
    uint32_t    flags = 0;
    uint32_t    kind = 0;
    const void* data = nullptr;
    void*       owned = nullptr;  // the frame system's copy of the data
    int32_t     accept = 0;
};

struct Hit {
    Frame*  frame = nullptr;
    int32_t result = 0;
};

}  // namespace

static Frame*     s_focus;  // the hover frame
static Frame*     s_nonclientFocus;
static Frame*     s_ephemeral;
static Frame*     s_dragSource;
static Frame*     s_dragTarget;
static Frame*     s_dragFrame;
static Vec2       s_dragOffset;
static Vec2       s_dragSize;
static Drag       s_drag;
static EventMouse s_last = {EVENT_NO_BUTTON, 0, INFINITY, INFINITY, 0, 0};
static bool       s_refresh;
static bool       s_idle;

FrameMousePart::FrameMousePart()
    : buttonState(0), interest(FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER), dispatchList(offsetof(FramePress, frameLink)) {}

FrameMousePart::~FrameMousePart() { ASSERT_TEXT(!dispatchList.Head(), "!m_dispatchList.Head()"); }

static bool Alive(const Frame* frame, FrameId id) { return frame && FrameLookup(id) == frame; }

static bool IsInside(const Frame* frame, const Frame* ancestor) {
    for (const FrameRel* r = &frame->relation; r; r = r->parent) {
        if (r->frame == ancestor)
            return true;
    }
    return false;
}

// ---- coordinates --------------------------------------------------------------

static Vec2 ScreenPoint(const EventMouse& evt) {
    Vec2 screen = FrameGetScreenSize();
    return {evt.x * screen.x, evt.y * screen.y};
}

// Local to the client area, or -1..1 across it for a view frame.
static Vec2 LocalPoint(const Frame* frame, const EventMouse& evt) {
    Vec2 p = ScreenPoint(evt);
    const FrameRectF& client = frame->rect.client;
    p.x -= client.x0;
    p.y -= client.y0;
    if (frame->style & FRAME_STYLE_VIEW) {
        float w = client.x1 - client.x0, h = client.y1 - client.y0;
        p.x = w > 0 ? p.x / w * 2 - 1 : 0;
        p.y = h > 0 ? p.y / h * 2 - 1 : 0;
    }
    return p;
}

static void SendMouse(Frame* frame, uint32_t msgId, const EventMouse& evt, bool underMouse) {
    Vec2 p = LocalPoint(frame, evt);
    FrameMsgMouse msg = {evt.button, evt.flag & 1, p.x, p.y, underMouse ? 1u : 0u, frame->mouse.buttonState,
                         evt.mods};
    FrameSendObj(frame, msgId, &msg, nullptr);
}

// ---- hit testing --------------------------------------------------------------

// The front-most frame whose interest holds every bit of mask and whose
// point test answers non-zero; nothing behind a modal frame.  A frame with
// no interest at all is transparent.
static Hit HitTest(uint32_t mask, const EventMouse& evt) {
    Hit hit;
    if (!isfinite(evt.x) || !isfinite(evt.y))
        return hit;
    Vec2 point = ScreenPoint(evt);
    // A hit-test handler that changes the tree makes the list stale: the
    // walk starts again over the new one (a few times at most).
    for (unsigned attempt = 0; attempt < 4; ++attempt) {
        unsigned count = 0;
        Frame* const* list = FrameCacheGetDrawList(&count);
        unsigned rebuilds = FrameCacheRebuildCount();
        bool restart = false;
        for (unsigned i = count; i-- > 0 && !restart;) {
            Frame* frame = list[i];
            uint32_t interest = frame->mouse.interest;
            bool modal = (frame->style & FRAME_STYLE_MODAL) != 0;
            if (interest && (interest & mask) == mask) {
                FrameId id = frame->msg.id;
                int32_t result = FrameHitTestPoint(frame, point);
                if (FrameCacheRebuildCount() != rebuilds) {
                    restart = true;
                    continue;
                }
                if (result && Alive(frame, id)) {
                    hit.frame = frame;
                    hit.result = result;
                    return hit;
                }
            }
            if (modal)
                break;
        }
        if (!restart)
            return hit;
    }
    return hit;
}

static uint32_t ButtonMask(uint32_t button) {
    switch (button) {
    case 0: return FRAME_MOUSE_BUTTON0;
    case 1: return FRAME_MOUSE_BUTTON1;
    case 2: return FRAME_MOUSE_BUTTON2;
    default: return 0;
    }
}

static Frame* EnabledOrNone(Frame* frame) { return frame && FrameObjIsEnabledInTree(frame) ? frame : nullptr; }

// ---- hover and drop target ------------------------------------------------------

// The hover frame (state 0x40, message 35) or the drop target (state 0x80,
// message 39) becomes target.
static void ChangeFocus(Frame** current, Frame* target, uint32_t stateBit, uint32_t msgId) {
    if (!ALWAYS_TEXT(*current != target, "currFocus[0] != nextFocus"))
        return;
    if (target && target->tearingDown)
        target = nullptr;
    FrameId targetId = target ? target->msg.id : 0;
    FrameId oldId = 0;
    Frame* old = *current;
    if (old) {
        *current = nullptr;
        oldId = old->msg.id;
        FrameStateChange(old, 0, stateBit, 0);
        if (Alive(old, oldId))
            FrameSendObj(old, msgId, (const void*)0, nullptr);
        // A handler that chose another frame wins.
        if (*current)
            return;
    }
    bool set = target && Alive(target, targetId) && !target->tearingDown;
    if (set) {
        *current = target;
        FrameStateChange(target, stateBit, 0, 0);
        if (Alive(target, targetId))
            FrameSendObj(target, msgId, (const void*)1, nullptr);
    }
    if (stateBit == FRAME_STATE_MOUSE_OVER && (set || old)) {
        // {new hover frame, old one if it still exists}; also when the new
        // one vanished meanwhile, so listeners never keep a stale hover.
        FrameId ids[2] = {s_focus ? s_focus->msg.id : 0, FrameLookup(oldId) ? oldId : 0};
        FrameBroadcastSystem(FRAME_MSG_HOVER_CHANGED, ids, nullptr);
        FrameCursorFollow(s_focus);
    }
}

static void SetHover(Frame* target) {
    if (s_focus != target)
        ChangeFocus(&s_focus, target, FRAME_STATE_MOUSE_OVER, FRAME_MSG_MOUSE_OVER);
}

static void SetDragTarget(Frame* target) {
    if (s_dragTarget != target)
        ChangeFocus(&s_dragTarget, target, FRAME_STATE_PRESSED, FRAME_MSG_PRESS);
}

// The old non-client focus leaves its elements first.
static void SetNonclient(Frame* frame) {
    Frame* old = s_nonclientFocus;
    s_nonclientFocus = nullptr;
    if (old && old != frame)
        FrameNcLeave(old);
    s_nonclientFocus = frame && !frame->tearingDown ? frame : nullptr;
}

// The non-client focus frame's element: the hit result when it is the hit frame.
static int32_t NonclientElement(const Hit& hit) {
    return s_nonclientFocus && s_nonclientFocus == hit.frame ? hit.result : 0;
}

// ---- presses ------------------------------------------------------------------

static void RemovePress(FramePress* press) {
    press->frameLink.Unlink();
    press->globalLink.Unlink();
    delete press;
}

// Every press record whose button is in `held` gets the message; a marker
// keeps the walk safe while handlers destroy frames or press and release.
static void SendToPresses(uint32_t held, uint32_t msgId, const EventMouse& evt, const Frame* hitFrame) {
    TList<FramePress>& presses = Presses();
    FramePress marker = {0, nullptr, {}, {}};
    presses.LinkHead(&marker);
    while (FramePress* p = presses.Next(&marker)) {
        presses.Link(&marker, LIST_LINK_AFTER, p);
        if (!p->frame || !(held & (1u << p->button)))
            continue;
        SendMouse(p->frame, msgId, evt, p->frame == hitFrame);
    }
    marker.globalLink.Unlink();
}

// ---- drag and drop ------------------------------------------------------------

static void SendDrag(const Drag& drag, Frame* frame, uint32_t msgId, const EventMouse& evt, int32_t* accept) {
    Vec2 p = LocalPoint(frame, evt);
    if (msgId == FRAME_MSG_DRAG_TARGET_DROP || msgId == FRAME_MSG_DRAG_TARGET_OVER) {
        FrameMsgDragTarget msg = {p.x, p.y, drag.kind, drag.data, accept, evt.mods, evt.flag & 1};
        FrameSendObj(frame, msgId, &msg, nullptr);
    } else {
        FrameMsgDragSource msg = {p.x, p.y, drag.kind, drag.data, *accept, evt.mods, evt.flag & 1};
        FrameSendObj(frame, msgId, &msg, nullptr);
    }
}

static void CloseDragFrame() {
    Frame* frame = s_dragFrame;
    s_dragFrame = nullptr;
    if (frame && !frame->tearingDown && !FrameDestroyRefused(frame))
        FrameCloseObject(frame);
}

static void DragEnd(int32_t accept) {
    Frame* source = s_dragSource;
    if (!source)
        return;
    // The drag is over before the source hears of it (its handler may start
    // the next one); its data stays valid during the message.
    s_dragSource = nullptr;
    Drag ended = s_drag;
    s_drag = Drag();
    SendDrag(ended, source, FRAME_MSG_DRAG_SOURCE_END, s_last, &accept);
    MemFree(ended.owned);
    if (!s_dragSource) {
        CloseDragFrame();
        SetDragTarget(nullptr);
    }
    s_refresh = true;
}

static void Drop(const EventMouse& evt) {
    s_drag.accept = 0;
    if (Frame* target = s_dragTarget) {
        FrameId id = target->msg.id;
        SendDrag(s_drag, target, FRAME_MSG_DRAG_TARGET_OVER, evt, &s_drag.accept);
        if (s_drag.accept && s_dragTarget == target && Alive(target, id) && s_dragSource)
            SendDrag(s_drag, target, FRAME_MSG_DRAG_TARGET_DROP, evt, &s_drag.accept);
    }
    DragEnd(s_drag.accept);
}

// A drop on the drag button's release, or on its press with
// FRAME_DRAG_DROP_ON_PRESS.  True when the event is consumed.
static bool DragButtonRule(const EventMouse& evt, bool press) {
    if (!s_dragSource || evt.button != s_drag.button)
        return false;
    bool dropOnPress = (s_drag.flags & FRAME_DRAG_DROP_ON_PRESS) != 0;
    if (press != dropOnPress)
        return false;
    Drop(evt);
    return press;
}

static void PlaceDragFrame(const EventMouse& evt) {
    if (!s_dragFrame || !isfinite(evt.x) || !isfinite(evt.y))
        return;
    Vec2 p = ScreenPoint(evt);
    FrameSetRect(s_dragFrame->msg.id, {p.x - s_dragOffset.x, p.y - s_dragOffset.y}, s_dragSize);
}

// ---- the events ---------------------------------------------------------------

static void ProcessMove(const EventMouse& evt) {
    s_refresh = false;
    if (s_dragSource) {
        PlaceDragFrame(evt);
        Frame* hitFrame = HitTest(FRAME_MOUSE_DROP, evt).frame;
        FrameId hitId = hitFrame ? hitFrame->msg.id : 0;
        FrameTipHover(hitFrame);
        Frame* target = FrameLookup(hitId) == hitFrame ? EnabledOrNone(hitFrame) : nullptr;
        if (!s_dragSource)
            return;
        SetDragTarget(target);
        s_drag.accept = 0;
        if (Frame* t = s_dragTarget)
            SendDrag(s_drag, t, FRAME_MSG_DRAG_TARGET_OVER, evt, &s_drag.accept);
        if (Frame* source = s_dragSource)
            SendDrag(s_drag, source, FRAME_MSG_DRAG_SOURCE_MOVE, evt, &s_drag.accept);
        return;
    }
    if (s_idle)
        return;
    Hit hit = HitTest(FRAME_MOUSE_HOVER, evt);
    FrameId hitId = hit.frame ? hit.frame->msg.id : 0;
    FrameTipHover(hit.frame);
    if (hit.frame && FrameLookup(hitId) != hit.frame)
        hit = Hit();
    Frame* under = EnabledOrNone(hit.frame);
    if (evt.held & ((1u << EVENT_BUTTONS) - 1)) {
        SendToPresses(evt.held, FRAME_MSG_MOUSE_MOVE, evt, under);
    } else {
        if (under != s_nonclientFocus)
            SetNonclient(under);
        SetHover(under && hit.result == 1 ? under : nullptr);
        if (Frame* hover = s_focus)
            SendMouse(hover, FRAME_MSG_MOUSE_MOVE, evt, true);
    }
    if (hit.frame && FrameLookup(hitId) != hit.frame)
        hit = Hit();
    if (Frame* nonclient = s_nonclientFocus)
        FrameNcMove(nonclient, evt, NonclientElement(hit));
}

static void ButtonDown(const EventMouse& evt) {
    uint32_t bit = 1u << evt.button;
    if (evt.button >= 3)
        FrameKeyDown(evt.button + EXTRA_BUTTON_KEY_BASE, 0, evt.mods);
    if (DragButtonRule(evt, true))
        return;
    Hit hit = HitTest(ButtonMask(evt.button), evt);
    FrameId hitId = hit.frame ? hit.frame->msg.id : 0;
    if (hit.frame) {
        FrameActivate(hitId);
        if (!Alive(hit.frame, hitId))
            hit = Hit();
    }
    if (Frame* open = s_ephemeral) {
        FrameRel* parent = open->relation.parent;
        bool keep = hit.frame && (IsInside(hit.frame, open) || (parent && hit.frame == parent->frame));
        if (!keep && !FrameDestroyRefused(open)) {
            FrameDestroyObject(open);
            if (hit.frame && !Alive(hit.frame, hitId))
                hit = Hit();
        }
    }
    if (evt.held == bit) {
        Frame* frame = EnabledOrNone(hit.frame);
        if (frame != s_nonclientFocus)
            SetNonclient(frame);
        SetHover(frame && hit.result == 1 ? frame : nullptr);
    }
    Frame* hover = s_focus;
    if (hover) {
        FrameId hoverId = hover->msg.id;
        // A press already held (a lost release) is not recorded twice: one
        // release must clear it.
        if (!(hover->mouse.buttonState & bit)) {
            FramePress* press = new FramePress{evt.button, hover, {}, {}};
            Presses().LinkTail(press);
            hover->mouse.dispatchList.LinkTail(press);
            hover->mouse.buttonState |= bit;
        }
        Vec2 p = LocalPoint(hover, evt);
        FrameMsgMouse msg = {evt.button, evt.flag & 1, p.x, p.y, 1, hover->mouse.buttonState, evt.mods};
        FrameSendObj(hover, FRAME_MSG_MOUSE_DOWN, &msg, nullptr);
        if (Alive(hover, hoverId))
            FrameNotifyObj(hover, FRAME_NOTIFY_MOUSE, (uintptr_t)&msg, 0);
    }
    if (hit.frame && FrameLookup(hitId) != hit.frame)
        hit = Hit();
    if (Frame* nonclient = s_nonclientFocus)
        FrameNcButtonDown(nonclient, evt, NonclientElement(hit));
}

static FramePress* FirstPress(uint32_t button) {
    for (FramePress* p = Presses().Head(); p; p = Presses().Next(p)) {
        if (p->frame && p->button == button)
            return p;
    }
    return nullptr;
}

static void ButtonUp(const EventMouse& evt) {
    s_drag.accept = 0;
    if (evt.button >= 3)
        FrameKeyUp(evt.button + EXTRA_BUTTON_KEY_BASE, 0, evt.mods);
    DragButtonRule(evt, false);
    Hit hit = HitTest(ButtonMask(evt.button), evt);
    if (Frame* nonclient = s_nonclientFocus) {
        FrameId hitId = hit.frame ? hit.frame->msg.id : 0;
        FrameNcButtonUp(nonclient, evt, NonclientElement(hit));
        if (hit.frame && FrameLookup(hitId) != hit.frame)
            hit = Hit();
    }
    uint32_t bit = 1u << evt.button;
    while (FramePress* press = FirstPress(evt.button)) {
        Frame* frame = press->frame;
        RemovePress(press);
        ASSERT_TEXT(frame->mouse.buttonState & bit, "m_buttonState & (1 << evt.button)");
        frame->mouse.buttonState &= ~bit;
        SendMouse(frame, FRAME_MSG_MOUSE_UP, evt, frame == hit.frame);
    }
}

static void Wheel(const EventMouse& evt) {
    Frame* frame = EnabledOrNone(HitTest(FRAME_MOUSE_WHEEL, evt).frame);
    if (frame)
        SendMouse(frame, FRAME_MSG_MOUSE_WHEEL, evt, true);
}

static void RelativeMove(const EventMouse& evt) {
    ASSERT_TEXT(evt.held, "evt->buttonState");
    Vec2 screen = FrameGetScreenSize();
    TList<FramePress>& presses = Presses();
    FramePress marker = {0, nullptr, {}, {}};
    presses.LinkHead(&marker);
    while (FramePress* p = presses.Next(&marker)) {
        presses.Link(&marker, LIST_LINK_AFTER, p);
        if (!p->frame || !(evt.held & (1u << p->button)))
            continue;
        FrameMsgMouse msg = {evt.button, evt.flag & 1, evt.x * screen.x, evt.y * screen.y, 0,
                             p->frame->mouse.buttonState, evt.mods};
        FrameSendObj(p->frame, FRAME_MSG_MOUSE_DELTA, &msg, nullptr);
    }
    marker.globalLink.Unlink();
}

// The payload comes from the event stream, which a recording can feed from
// a file: a short record or a button out of range is dropped.
void FrameMouseEvent(uint32_t eventId, const void* data, uint32_t bytes) {
    s_idle = false;
    if (eventId == EVENT_MOUSE_LEAVE) {
        SetHover(nullptr);
        return;
    }
    EventMouse evt;
    if (!data || bytes < sizeof(evt)) {
        LogMsg(LOG_FAILURE, "Mouse event %u of %u bytes dropped\n", eventId, bytes);
        return;
    }
    memcpy(&evt, data, sizeof(evt));
    bool button = eventId == EVENT_MOUSE_DOWN || eventId == EVENT_MOUSE_UP;
    if (button && evt.button >= EVENT_BUTTONS) {
        LogMsg(LOG_FAILURE, "Mouse event %u for button %u dropped\n", eventId, evt.button);
        return;
    }
    switch (eventId) {
    case EVENT_MOUSE_DOWN: ButtonDown(evt); break;
    case EVENT_MOUSE_UP: ButtonUp(evt); break;
    case EVENT_MOUSE_MOVE:
        FrameCursorMouseMoved(evt.x, evt.y);
        ProcessMove(evt);
        s_last = evt;
        break;
    case EVENT_MOUSE_WHEEL: Wheel(evt); break;
    case EVENT_MOUSE_RELATIVE_MOVE: RelativeMove(evt); break;
    default: ASSERT_TEXT(false, "mouse event id"); break;
    }
}

void FrameMousePass() {
    if (s_refresh)
        ProcessMove(s_last);
}

void FrameMouseSetIdle(bool idle) {
    s_idle = idle;
    if (idle)
        FrameTipHover(nullptr);
    if (!idle)
        s_refresh = true;
}

void FrameMouseRefresh() { s_refresh = true; }

bool FrameMouseRefreshPending() { return s_refresh; }

// ---- the public calls -----------------------------------------------------------

void FrameSetMouseFlags(FrameId frameId, uint32_t set, uint32_t clear) {
    if (Frame* frame = FrameGetObject(frameId)) {
        frame->mouse.interest = set | (frame->mouse.interest & ~clear);
        s_refresh = true;
    }
}

FrameId FrameGetUnderMouse() { return !s_idle && s_focus ? s_focus->msg.id : 0; }

void FrameDragStart(FrameId sourceFrameId, uint32_t button, uint32_t flags, uint32_t kind, const void* data,
                    uint32_t size) {
    ASSERT(sourceFrameId);
    Frame* source = sourceFrameId ? FrameGetObject(sourceFrameId) : nullptr;
    if (!source || source->tearingDown)
        return;
    DragEnd(0);
    // The ended drag's source may have started another from its handler:
    // that one stands.
    if (s_dragSource || !Alive(source, sourceFrameId) || source->tearingDown)
        return;
    s_drag = Drag();
    s_drag.button = button;
    s_drag.flags = flags;
    s_drag.kind = kind;
    s_drag.accept = -1;
    s_drag.data = data;
    if (size && data) {
        s_drag.owned = MEM_ALLOC_COPY(data, size, 0);
        s_drag.data = s_drag.owned;
    }
    s_dragSource = source;
    if (s_focus != source)
        SetHover(source);
    if (s_dragSource)
        ProcessMove(s_last);
}

void FrameDragCancel() { DragEnd(0); }

FrameId FrameGetDragSource() { return s_dragSource ? s_dragSource->msg.id : 0; }

FrameId FrameCreateDragFrame(uint32_t styles, FrameProc proc, uintptr_t param, Vec2 size, Vec2 offset) {
    ASSERT_TEXT(proc && !s_dragFrame, "frameProc && !s_dragFrame");
    if (!proc || s_dragFrame)
        return 0;
    Frame* frame = FrameCreateUnder(nullptr, styles | FRAME_STYLE_POPUP, FRAME_CHILD_CODE_DRAG, proc, param, nullptr);
    if (!frame)
        return 0;
    s_dragFrame = frame;
    s_dragOffset = offset;
    s_dragSize = size;
    frame->mouse.interest = 0;
    FrameId id = frame->msg.id;
    FrameSetRect(id, {0, 0}, size);
    PlaceDragFrame(s_last);
    if (!Alive(frame, id))
        return 0;
    // A caller draws what it drags in screen units from the mouse position:
    // the screen's transform with its view moved to the mouse.
    Vec2 mouse = isfinite(s_last.x) && isfinite(s_last.y) ? ScreenPoint(s_last) : Vec2{0, 0};
    FrameSetScreenDrawTransform(mouse);
    return id;
}

void FrameDestroyDragFrame() { CloseDragFrame(); }

// ---- the frame's mouse part -------------------------------------------------------

static Frame* NearestEphemeralAncestor(const Frame* frame) {
    for (const FrameRel* r = frame->relation.parent; r; r = r->parent) {
        if (r->frame && (r->frame->style & FRAME_STYLE_EPHEMERAL))
            return r->frame;
    }
    return nullptr;
}

void FrameMouseOnCreate(Frame* frame) {
    if (!(frame->style & FRAME_STYLE_EPHEMERAL))
        return;
    Frame* open = s_ephemeral;
    s_ephemeral = frame;
    if (!open || IsInside(frame, open))
        return;
    // One still being created (this frame comes from its CREATE) stays open
    // beside the new chain rather than be freed under its own creation.
    if (!FrameDestroyRefused(open))
        FrameDestroyObject(open);
}

// A disabled or dying frame lets go of the mouse; false when it is gone.
static bool ReleaseMouse(Frame* frame) {
    FrameId id = frame->msg.id;
    while (FramePress* press = frame->mouse.dispatchList.Head()) {
        uint32_t button = press->button;
        RemovePress(press);
        frame->mouse.buttonState &= ~(1u << button);
        EventMouse evt = s_last;
        evt.button = button;
        SendMouse(frame, FRAME_MSG_MOUSE_UP, evt, false);
        if (!Alive(frame, id))
            return false;
    }
    if (s_dragSource == frame) {
        DragEnd(0);
        if (!Alive(frame, id))
            return false;
    }
    if (s_dragTarget == frame) {
        SetDragTarget(nullptr);
        if (!Alive(frame, id))
            return false;
    }
    if (s_focus == frame) {
        SetHover(nullptr);
        if (!Alive(frame, id))
            return false;
    }
    if (s_nonclientFocus == frame)
        SetNonclient(nullptr);
    return true;
}

void FrameMouseOnDestroy(Frame* frame) {
    ReleaseMouse(frame);
    if (s_ephemeral == frame)
        s_ephemeral = NearestEphemeralAncestor(frame);
    if (s_dragFrame == frame)
        s_dragFrame = nullptr;
    // Handlers run above may have pointed the module at the dying frame.
    ASSERT_TEXT(!frame->mouse.dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERT_TEXT(frame != s_dragSource, "Frame::FromMouse(this) != s_dragSource");
    ASSERT_TEXT(frame != s_dragTarget, "Frame::FromMouse(this) != s_dragTarget");
    ASSERT_TEXT(frame != s_ephemeral, "Frame::FromMouse(this) != s_ephemeral");
    ASSERT_TEXT(frame != s_focus, "Frame::FromMouse(this) != s_focus");
    ASSERT_TEXT(frame != s_nonclientFocus, "Frame::FromMouse(this) != s_nonclientFocus");
    ASSERT_TEXT(!frame->mouse.buttonState, "!m_buttonState");
    s_refresh = true;
}

void FrameMouseOnStateChange(Frame* frame, uint32_t oldState, uint32_t newState) {
    if ((newState & ~oldState) & FRAME_STATE_DISABLED)
        ReleaseMouse(frame);
}

FrameId FrameGetEphemeral() { return s_ephemeral ? s_ephemeral->msg.id : 0; }

bool FrameMouseTakeKey(uint32_t key) {
    if (key != OS_KEY_ESCAPE)
        return false;
    if (s_dragSource) {
        DragEnd(0);
        return true;
    }
    if (s_ephemeral && !FrameDestroyRefused(s_ephemeral)) {
        FrameDestroyObject(s_ephemeral);
        return true;
    }
    return false;
}

unsigned FrameMousePressCount() {
    unsigned count = 0;
    for (FramePress* p = Presses().Head(); p; p = Presses().Next(p))
        count += p->frame != nullptr;
    return count;
}

FrameId FrameMousePressAt(unsigned index, uint32_t* button) {
    for (FramePress* p = Presses().Head(); p; p = Presses().Next(p)) {
        if (!p->frame || index--)
            continue;
        if (button)
            *button = p->button;
        return p->frame->msg.id;
    }
    return 0;
}

FrameId FrameGetDragTarget() { return s_dragTarget ? s_dragTarget->msg.id : 0; }
FrameId FrameGetDragFrame() { return s_dragFrame ? s_dragFrame->msg.id : 0; }
FrameId FrameGetNonclientFocus() { return s_nonclientFocus ? s_nonclientFocus->msg.id : 0; }

void FrameMouseReset() {
    // Only while no frame lives.
    while (FramePress* p = Presses().Head())
        RemovePress(p);
    MemFree(s_drag.owned);
    s_drag = Drag();
    s_focus = s_nonclientFocus = s_ephemeral = s_dragSource = s_dragTarget = s_dragFrame = nullptr;
    s_last = {EVENT_NO_BUTTON, 0, INFINITY, INFINITY, 0, 0};
    s_refresh = s_idle = false;
}
