// Windows of the interface's base class, three classes deep (a recording
// base, a skin standing on it, a window added over the skin), driven by the
// input's bytes: they are made, moved, shown, keyed, clicked, timed, told and
// destroyed, and any of their handlers may, when the input says so, destroy
// its own frame, its parent or its whole tree, send its frame a nested
// message or make a child.  Nothing of a destroyed window may be touched
// afterwards (the sanitizers catch a use after free, a handler writes its
// members after every reaction), and once the walk's frames are gone every
// instance is freed.
#include "base/rtl/err.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/frtree.h"
#include "fuzz/targets/ctlwalkrun.h"
#include "vx/ui/uictlbase.h"

#include <vector>

namespace {

// What a handler does when its turn comes (once; the input sets it again).
enum Reaction { NONE, DESTROY_SELF, DESTROY_PARENT, DESTROY_TREE, NESTED_MEASURE, TIMER, CHILD, REACTIONS };
// The handlers that react, across both classes.
enum Hook { H_CREATE, H_DESTROY, H_KEY, H_MOUSE, H_TIMER, H_NOTIFY, H_CONTROL, H_UI, H_SHOW, H_LAYOUT,
            H_INSETS, H_MEASURE, H_SKIN_KEY, H_SKIN_TIMER, H_SKIN_CONTROL, HOOKS };

uint8_t              s_react[HOOKS];
int                  s_live;   // instances made and not yet freed
uint32_t             s_depth;  // nested reactions on the stack
uint32_t             s_inDestroy;  // OnDestroy handlers on the stack
std::vector<FrameId> s_frames;

int32_t WinProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t SkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

FrameId MakeWindow(FrameId parent, uint32_t arg) {
    const FrameId f = FrameCreate(parent, 0, (int32_t)(arg & 7), SkinProc, arg & 1, nullptr);
    if (!f)
        return 0;
    FrameAddClass(f, WinProc, arg & 1);
    if (!FrameIsValid(f))  // its creation may have destroyed it
        return 0;
    FrameSetRect(f, {(float)(arg % 8) * 60, (float)(arg / 8 % 8) * 50}, {100 + (float)(arg % 5) * 40, 80});
    s_frames.push_back(f);
    return f;
}

// The root's child holding f (the root's parent is 0).
FrameId TopOf(FrameId f) {
    for (FrameId p = FrameGetParent(f); p && FrameGetParent(p); p = FrameGetParent(p))
        f = p;
    return f;
}

class Counted : public UiCtlBase {
public:
    Counted() { ++s_live; }
    ~Counted() override { --s_live; }

protected:
    void React(Hook hook) {
        const uint8_t r = s_react[hook];
        s_react[hook] = NONE;
        if (r == NONE || s_depth >= 4)
            return;
        ++s_depth;
        const FrameId self = frameId;
        switch (r) {
        case DESTROY_SELF:
            FrameDestroy(self);
            break;
        case DESTROY_PARENT:
            if (FrameGetParent(FrameGetParent(self)))  // never the root
                FrameDestroy(FrameGetParent(self));
            break;
        case DESTROY_TREE:
            FrameDestroy(TopOf(self));
            break;
        case NESTED_MEASURE:
            if (FrameIsValid(self)) {
                FrameMsgMeasure measure = {};
                FrameSendObj(FrameGetObject(self), FRAME_MSG_MEASURE, &measure, nullptr);
            }
            break;
        case TIMER:
            if (FrameIsValid(self))
                FrameSetTimer(self, 1, 0.01f);
            break;
        case CHILD:
            // A frame being destroyed takes no children (the frame system
            // asserts), and inside a destroy it may be any frame's ancestor.
            if (!s_inDestroy && FrameIsValid(self))
                MakeWindow(self, hook);
            break;
        default:
            break;
        }
        --s_depth;
        // Still this instance's memory, whatever the reaction destroyed.
        ++m_reactions;
    }

private:
    uint32_t m_reactions = 0;
};

// Stands on BaseProc; answers some messages itself, asks the base for others.
class Skin : public Counted {
    void OnGetInsets(void* reply) override {
        React(H_INSETS);
        AnswerInsets(reply, {2, 2, 2, 2});
    }
    void OnMeasure(const FrameMsgMeasure*) override {
        React(H_MEASURE);
        BaseAnswer();
    }
    void OnKeyDown(const FrameMsgKey*) override { React(H_SKIN_KEY); }
    void OnTimer(const FrameMsgTimer*) override { React(H_SKIN_TIMER); }
    int32_t OnControlMsg(uint32_t, const void*, void*, bool*) override {
        React(H_SKIN_CONTROL);
        return BaseAnswer();
    }
};

class Win : public Counted {
    void OnCreate(const FrameMsgCreate* create) override {
        if (create && create->createParam)
            FrameMsgSubscribe(frameId, UI_MSG_BASE + 0x20);
        React(H_CREATE);
    }
    void OnDestroy() override {
        ++s_inDestroy;
        React(H_DESTROY);
        --s_inDestroy;
    }
    void OnKeyDown(const FrameMsgKey*) override { React(H_KEY); }
    void OnButtonDown(const FrameMsgMouse*) override { React(H_MOUSE); }
    void OnMouseMove(const FrameMsgMouse*) override { React(H_MOUSE); }
    void OnTimer(const FrameMsgTimer*) override { React(H_TIMER); }
    void OnNotify(const FrameMsgNotify*) override { React(H_NOTIFY); }
    void OnShow(uintptr_t) override { React(H_SHOW); }
    void OnLayout(const FrameMsgLayout*) override { React(H_LAYOUT); }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        React(H_CONTROL);
        *answered = (msgId & 1) != 0;
        return 3;
    }
    int32_t OnUiMsg(uint32_t, const void*, void*, bool*) override {
        React(H_UI);
        return 0;
    }
};

int32_t BaseProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

int32_t SkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Skin, BaseProc>(hdr, payload, reply);
}

int32_t WinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Win>(hdr, payload, reply);
}

void Step(Walk& w) {
    const uint32_t op = w.Next() % 11;
    const uint32_t arg = w.Next();
    const float x = (float)(arg % 8) * 60 + 30, y = (float)(arg / 8 % 8) * 50 + 30;
    switch (op) {
    case 0:
        MakeWindow((arg & 0x80) ? CtlWalkPick(w, &s_frames) : 0, arg);
        break;
    case 1:
        s_react[arg % HOOKS] = (uint8_t)(w.Next() % REACTIONS);
        break;
    case 2:
        if (FrameId f = CtlWalkPick(w, &s_frames))
            FrameSendMsg(f, (arg & 1) ? FRAME_MSG_EX + (arg >> 1) % 8 : UI_CTL_MSG_OWN_FIRST + (arg >> 1) % 8,
                         nullptr, nullptr);
        break;
    case 3:
        if (FrameId f = CtlWalkPick(w, &s_frames))
            FrameDestroy(f);
        break;
    case 4:
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, x, y, 0);
        Mouse((arg & 0x40) ? EVENT_MOUSE_UP : EVENT_MOUSE_DOWN, arg >> 7, x, y, (arg & 0x40) ? 0 : 1u);
        break;
    case 5:
        if (FrameId f = CtlWalkPick(w, &s_frames))
            FrameSetFocus(f);
        FrameKeyDown('A' + arg % 4, 0, 0);
        FrameKeyUp('A' + arg % 4, 0, 0);
        break;
    case 6:
        if (FrameId f = CtlWalkPick(w, &s_frames))
            FrameSetTimer(f, 1 + arg % 2, 0.01f);
        break;
    case 7:
        if (FrameId f = CtlWalkPick(w, &s_frames)) {
            if (arg & 1)
                FrameShow(f, (arg >> 1) & 1);
            else
                FrameSetRect(f, {x, y}, {60 + (float)(arg % 7) * 20, 40});
        }
        break;
    case 8:
        if (FrameId f = CtlWalkPick(w, &s_frames))
            FrameNotify(f, FRAME_NOTIFY_EX + arg % 4, 0, 0);
        break;
    case 9:
        FrameMsgBroadcast(UI_MSG_BASE + 0x20, nullptr, nullptr);
        break;
    default:
        CtlWalkPasses();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return CtlWalkInit(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint8_t& r : s_react)
        r = NONE;
    s_depth = 0;
    s_inDestroy = 0;
    CtlWalkRun(data, size, Step);
    s_frames.clear();
    ASSERT_TEXT(s_live == 0, "every window instance is freed with its frame");
    s_live = 0;
    return 0;
}
