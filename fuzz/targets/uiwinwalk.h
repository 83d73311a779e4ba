// What the walks of the game's windows share (guildwalk, observewalk): the
// product's windows are made under a holder frame of the walk's and driven
// by the input; their controls, dialogs, sounds and camera stand in on the
// host (fuzz/host/uistandin.h), and the walk makes up what the controls tell
// them.  Once armed by the input, the next callout of a window (a
// notification to its holder, a broadcast it sends, a request it hands a
// client, a chat line, a sound, a camera change) destroys the frame that
// made it, its parent, the whole window or the holder from inside that
// callout, after letting the given number of callouts pass: so every handler
// in turn finds its window (and its parent) gone under it, and nothing of a
// destroyed window may be touched afterwards.
#pragma once

#include "base/rtl/prop.h"
#include "engine/frame/frinput.h"
#include "fuzz/host/uistandin.h"
#include "fuzz/targets/ctlwalkrun.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uilinks.h"

#include <vector>

namespace uiwinwalk {

enum Action : uint8_t { NONE, DESTROY_TOLD, DESTROY_PARENT, DESTROY_WINDOW, DESTROY_HOLDER, ACTIONS };

struct State {
    FrameId  holder = 0;
    uint8_t  action = NONE;
    uint8_t  skip = 0;
    uint32_t depth = 0;
    std::vector<uint32_t> watched;  // the broadcasts the holder follows
};
inline State& S() {
    static State s;
    return s;
}

// The walked window (the holder's child) frame is part of, or 0.
inline FrameId WindowOf(FrameId frame) {
    const FrameId holder = S().holder;
    for (FrameId f = frame; f && FrameIsValid(f); f = FrameGetParent(f))
        if (FrameGetParent(f) == holder)
            return f;
    return 0;
}

// Every frame under the holder, parents before children.
inline void CollectFrames(FrameId frame, std::vector<FrameId>* out) {
    if (!FrameIsValid(frame))
        return;
    out->push_back(frame);
    FrameChildWalk walk(FrameGetObject(frame));
    for (Frame* c = walk.Step(FRAME_RELATION_CHILD_FIRST); c; c = walk.Step(FRAME_RELATION_CHILD_NEXT))
        CollectFrames(c->msg.id, out);
}
// One of them chosen by the input (0 when there are none), the holder left out.
inline FrameId PickFrame(Walk& w) {
    std::vector<FrameId> frames;
    if (FrameIsValid(S().holder))
        CollectFrames(S().holder, &frames);
    return frames.size() < 2 ? 0 : frames[1 + w.Next() % (frames.size() - 1)];
}
// The first window under the holder, or 0.
inline FrameId FirstWindow() {
    if (!FrameIsValid(S().holder))
        return 0;
    FrameChildWalk walk(FrameGetObject(S().holder));
    const Frame* c = walk.Step(FRAME_RELATION_CHILD_FIRST);
    return c ? c->msg.id : 0;
}
// A frame with the class proc, chosen by the input (0 when there is none).
inline FrameId PickFrame(Walk& w, FrameProc proc) {
    std::vector<FrameId> frames, match;
    if (FrameIsValid(S().holder))
        CollectFrames(S().holder, &frames);
    for (FrameId f : frames)
        if (FrameHasClass(f, proc))
            match.push_back(f);
    return match.empty() ? 0 : match[w.Next() % match.size()];
}

// The armed reaction, told of a callout from frame `told` (0: a call that
// names no frame, such as a request or a sound).
inline void React(FrameId told) {
    State& s = S();
    if (s.action == NONE || s.depth >= 4)
        return;
    if (s.skip) {
        --s.skip;
        return;
    }
    const uint8_t action = s.action;
    s.action = NONE;
    FrameId target = 0;
    switch (action) {
    case DESTROY_TOLD: target = told; break;
    case DESTROY_PARENT: target = told ? FrameGetParent(told) : 0; break;
    case DESTROY_WINDOW: target = told ? WindowOf(told) : FirstWindow(); break;
    default: target = s.holder; break;
    }
    // Never the root (the walk's frame system outlives the walk), nor a
    // frame being made or holding one (the frame system refuses that).
    if (!target || !FrameIsValid(target) || !FrameGetParent(target) || FrameDestroyRefused(FrameGetObject(target)))
        return;
    ++s.depth;
    FrameDestroy(target);
    --s.depth;
}

inline void Arm(Walk& w) {
    S().action = (uint8_t)(w.Next() % ACTIONS);
    S().skip = (uint8_t)(w.Next() % 16);
}

// The holder: tells the reaction of its windows' notifications (not the
// frame system's own) and of the broadcasts it follows.
inline int32_t HolderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && payload) {
        if (((const FrameMsgNotify*)payload)->notifyId >= FRAME_NOTIFY_EX)
            React(((const FrameMsgNotify*)payload)->frameId);
    } else {
        for (uint32_t id : S().watched)
            if (hdr->msgId == id)
                React(0);
    }
    return FrameDefProc(hdr, payload, reply);
}

inline FrameId Holder() {
    State& s = S();
    if (!FrameIsValid(s.holder)) {
        s.holder = FrameCreate(0, 0, 1, HolderProc, 0, nullptr);
        if (!s.holder)
            return 0;
        FrameSetRect(s.holder, {0, 0}, {1024, 768});
        for (uint32_t id : s.watched)
            FrameMsgSubscribe(s.holder, id);
    }
    return s.holder;
}

// A window of proc under the holder (or under parent, with a child code
// past the ones windows use), over most of the screen.
inline FrameId MakeWindow(Walk& w, FrameProc proc, uintptr_t createParam, FrameId parent = 0) {
    const FrameId holder = Holder();
    if (!holder)
        return 0;
    const int32_t code = (int32_t)(w.Next() % 4) + (parent ? 40 : 0);
    const FrameId f = FrameCreate(parent ? parent : holder, 0, code, proc, createParam, nullptr);
    if (FrameIsValid(f))
        FrameSetRect(f, {(float)(w.Next() % 8) * 20, 40}, {600, 600});
    return f;
}

// Ticks, mouse clicks and frame notifications the windows get from their
// controls (as if a control had sent them).
inline void Tick(Walk& w) {
    FrameMsgFrameTick tick = {0.5f, (float)(w.Next() % 40) / 4.0f, 0};
    FrameBroadcastSystem(FRAME_MSG_TIMING, &tick, nullptr);
}
inline void Click(Walk& w) {
    const uint32_t arg = w.Next();
    const float x = (float)(arg % 16) * 40 + 20, y = (float)(arg / 16 % 16) * 40 + 60;
    const unsigned times = arg & 0x80 ? 2 : 1;  // a double click
    for (unsigned i = 0; i < times; ++i) {
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, x, y, 0);
        Mouse(EVENT_MOUSE_DOWN, 0, x, y, 1);
        Mouse(EVENT_MOUSE_UP, 0, x, y, 0);
    }
}
// Only the stand-ins' notifications are made up: the engine's own controls
// send theirs (some carry pointers) when the walk clicks them, and a view
// passes on its page's.
inline void NotifyFrom(Walk& w) {
    const FrameId f = PickFrame(w);
    if (f && HostUiIsStandIn(f) && !FrameHasClass(f, UiCtlViewProc))
        FrameNotify(f, 6 + w.Next() % 6, w.Next() % 24, 0);
}
inline void TimerOf(Walk& w) {
    if (const FrameId f = PickFrame(w)) {
        FrameMsgTimer timer = {};
        timer.code = w.Next() % 2;
        FrameSendObj(FrameGetObject(f), FRAME_MSG_TIMER, &timer, nullptr);
    }
}
// A window closes, or a dialog or message box of one.
inline void DestroyOne(Walk& w) {
    const FrameId f = PickFrame(w);
    if (f && (FrameGetParent(f) == S().holder || HostUiIsDialog(f)) && !FrameDestroyRefused(FrameGetObject(f)))
        FrameDestroy(f);
}

// The steps every walk has after its own, from 0: a timer, a control's
// notification, a click, a window closing, a tick, and the frame passes.
constexpr uint32_t COMMON_STEPS = 7;
inline void CommonStep(Walk& w, uint32_t step) {
    switch (step) {
    case 0: TimerOf(w); break;
    case 1: NotifyFrom(w); break;
    case 2: Click(w); break;
    case 3: DestroyOne(w); break;
    case 4: Tick(w); break;
    default: CtlWalkPasses(); break;
    }
}

// One walk: a property context for the game's clients, the frame system, the
// holder; set-up and tear-down around it.
template <class Setup, class Step, class Teardown>
int WinWalkRun(const uint8_t* data, size_t size, const std::vector<uint32_t>& watched, Setup setup, Step step,
               Teardown teardown) {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    State& s = S();
    s = State{};
    s.watched = watched;
    HostUiResetCamera();
    HostUiSetHook([](FrameId, uint32_t) { React(0); });
    setup();
    CtlWalkRun(data, size, [&](Walk& w) {
        Holder();
        step(w);
    });
    HostUiSetHook(nullptr);
    teardown();
    s = State{};
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}

}  // namespace uiwinwalk
