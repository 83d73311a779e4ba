// The engine's stock controls.
//
// A control is a frame procedure, created with FrameCreate and driven by
// control messages (ids from FRAME_MSG_EX up, numbered per control kind, so
// 70 means one thing to a button and another to an image list).  A control
// tells its parent of events through notifications (ids from
// FRAME_NOTIFY_EX up, again per kind).  Every control keeps its state in a
// record of its own in its class slot (*hdr.param), made at FRAME_MSG_CREATE
// and freed at FRAME_MSG_DESTROY; nobody else frees it.
//
// Small values travel in the payload pointer itself; records by pointer.
// Everything runs on the frame system's thread.
#pragma once

#include "engine/controls/ctllayout.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- The framework ----------------------------------------------------------

// In the frame style word: a left click focuses the control, and Tab
// navigation stops only at controls with this bit.  Bits from 0x2000 up
// belong to each control kind.
constexpr uint32_t CTL_STYLE_FOCUSABLE = 0x1000;

// Engine key codes the controls use.
constexpr uint32_t CTL_KEY_ESCAPE = 9;
constexpr uint32_t CTL_KEY_ENTER = 20;
constexpr uint32_t CTL_KEY_SPACE = 21;
constexpr uint32_t CTL_KEY_TAB = 22;
constexpr uint32_t CTL_KEY_PAD_ENTER = 105;
constexpr uint32_t CTL_KEY_CAPSLOCK = 5;
constexpr uint32_t CTL_KEY_BACKSPACE = 18;
constexpr uint32_t CTL_KEY_DELETE = 19;
constexpr uint32_t CTL_KEY_END = 23;
constexpr uint32_t CTL_KEY_HOME = 24;
constexpr uint32_t CTL_KEY_PAGE_DOWN = 26;
constexpr uint32_t CTL_KEY_PAGE_UP = 27;
constexpr uint32_t CTL_KEY_DOWN = 28;
constexpr uint32_t CTL_KEY_LEFT = 29;
constexpr uint32_t CTL_KEY_RIGHT = 30;
constexpr uint32_t CTL_KEY_UP = 31;
// Modifier word of a key message.
constexpr uint32_t CTL_MOD_ALT = 1;
constexpr uint32_t CTL_MOD_CTRL = 2;
constexpr uint32_t CTL_MOD_SHIFT = 4;

// The procedure under almost every stock control: no background element,
// Tab navigation inside dialogs, focus on a left click.
int32_t CtlDefProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Makes a window a dialog: the focus goes to its first focusable control,
// never to the dialog itself; enabling reaches every non-popup descendant.
int32_t CtlDefDlgProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Tab-order walk from a start frame: children before their parent, wrapping
// inside the nearest dialog.  The walk stops when the callback answers
// non-zero; the result is that frame, or 0.
constexpr uint32_t CTL_WALK_BACKWARD = 0x1;
constexpr uint32_t CTL_WALK_SKIP_START = 0x2;  // do not search the start frame's own subtree first
typedef int (*CtlWalkProc)(FrameId frameId, uintptr_t user);
FrameId CtlDefWalkControls(FrameId startId, uint32_t flags, CtlWalkProc proc, uintptr_t user);
// The walk callback that focuses the first focusable control.
int CtlDefTryFocus(FrameId frameId, uintptr_t user);

// The instance record in the class slot of the message's class.
void* CtlInstanceGet(const FrameMsgHdr* hdr);

// ---- Shared message functions -------------------------------------------------
//
// Each asserts "frameId" and sends nothing without a frame.

// Any message with a payload pointer, and a text message whose text is
// asserted under the name given ("codedText", "text") and not sent when null.
int32_t CtlSendPtr(FrameId frameId, uint32_t msgId, const void* payload);
// Any message with payload and reply.
int32_t CtlCallMsg(FrameId frameId, uint32_t msgId, const void* payload, void* reply);
int32_t CtlSendText(FrameId frameId, uint32_t msgId, const wchar_t* text, const char* name);

// A record of two values.
struct CtlPair {
    uintptr_t first;
    uintptr_t second;
};

// ---- The instance template ----------------------------------------------------
//
// A control class T derives from CtlInstance and is made a frame procedure by
// CtlInstanceProc<T>, or by CtlInstanceProc<T, Base> to stand on the class
// Base (CtlDefProc for the stock controls), the answer to
// FRAME_MSG_QUERY_BASE.  T may define (each optional, found by name):
//   static T* New(const FrameMsgHdr*);          makes the instance (a class derived from T), else new T
//   void OnCreate(uintptr_t createParam);       after the layout is bound, before the build hook
//   void OnDestroy();                           before the instance is freed
//   int32_t OnMessage(const FrameMsgHdr*, const void* payload, void* reply, bool* handled);
// OnMessage sees every message from 1 up except 4, 5, 6, 9 and 11; unless it
// sets *handled the message goes on to the classes below.  Layout and
// measure go to the layout after it.  The instance may be gone after any
// call that sends a message: re-check the frame before touching it.
class CtlInstance {
public:
    CtlInstance() = default;
    virtual ~CtlInstance() = default;
    CtlInstance(const CtlInstance&) = delete;
    CtlInstance& operator=(const CtlInstance&) = delete;

    // Fills the layout once, at creation.
    virtual void BuildLayout(Ui::CLayout* layout) { (void)layout; }

    FrameId     frameId = 0;
    Ui::CLayout layout;
};

// The template's steps that do not depend on T.
namespace CtlInstanceImpl {
bool CreateBegin(const FrameMsgHdr* hdr);           // false: the slot is not empty
void CreateStore(const FrameMsgHdr* hdr, CtlInstance* instance);
void Destroy(const FrameMsgHdr* hdr);               // deletes the instance, clears the slot
CtlInstance* Get(const FrameMsgHdr* hdr);           // checks the slot of other messages
CtlInstance* Peek(const FrameMsgHdr* hdr);          // the slot as it is, no check
void AnswerBase(const void* payload, FrameProc base);  // FRAME_MSG_QUERY_BASE; null: no answer
void Layout(CtlInstance* instance, const void* payload);
int32_t Measure(CtlInstance* instance, const FrameMsgHdr* hdr, const void* payload, void* reply);
}  // namespace CtlInstanceImpl

template <class T> struct CtlInstanceHooks {
    template <class U> static auto Make(const FrameMsgHdr* h, int) -> decltype(U::New(h)) { return U::New(h); }
    template <class U> static T* Make(const FrameMsgHdr*, long) { return new U; }
    template <class U> static auto Create(U* t, uintptr_t p, int) -> decltype(t->OnCreate(p), void()) { t->OnCreate(p); }
    template <class U> static void Create(U*, uintptr_t, long) {}
    template <class U> static auto Destroy(U* t, int) -> decltype(t->OnDestroy(), void()) { t->OnDestroy(); }
    template <class U> static void Destroy(U*, long) {}
    template <class U>
    static auto Message(U* t, const FrameMsgHdr* h, const void* p, void* r, bool* handled, int)
        -> decltype(t->OnMessage(h, p, r, handled)) {
        return t->OnMessage(h, p, r, handled);
    }
    template <class U> static int32_t Message(U*, const FrameMsgHdr*, const void*, void*, bool*, long) { return 0; }
};

template <class T, FrameProc Base = nullptr>
int32_t CtlInstanceProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE:
        CtlInstanceImpl::AnswerBase(payload, Base);
        return FrameDefProc(hdr, payload, reply);
    case FRAME_MSG_CLASS_INIT:
    case FRAME_MSG_CLASS_TERM:
        return FrameDefProc(hdr, payload, reply);
    case FRAME_MSG_CREATE: {
        if (!CtlInstanceImpl::CreateBegin(hdr))
            return FrameDefProc(hdr, payload, reply);
        T* t = CtlInstanceHooks<T>::template Make<T>(hdr, 0);
        CtlInstanceImpl::CreateStore(hdr, t);
        const FrameId id = hdr->frameId;
        CtlInstanceHooks<T>::Create(t, payload ? ((const FrameMsgCreate*)payload)->createParam : 0, 0);
        if (FrameIsValid(id) && CtlInstanceImpl::Peek(hdr) == t)
            t->BuildLayout(&t->layout);
        return FrameDefProc(hdr, payload, reply);
    }
    case FRAME_MSG_DESTROY:
        if (CtlInstance* t = CtlInstanceImpl::Peek(hdr))
            CtlInstanceHooks<T>::Destroy(static_cast<T*>(t), 0);
        CtlInstanceImpl::Destroy(hdr);
        return FrameDefProc(hdr, payload, reply);
    default:
        break;
    }
    const FrameId id = hdr->frameId;
    CtlInstance* base = CtlInstanceImpl::Get(hdr);
    if (base) {
        bool handled = false;
        int32_t result = CtlInstanceHooks<T>::Message(static_cast<T*>(base), hdr, payload, reply, &handled, 0);
        if (handled)
            return result;
        if (!FrameIsValid(id) || CtlInstanceImpl::Peek(hdr) != base)
            return FrameDefProc(hdr, payload, reply);
        if (hdr->msgId == FRAME_MSG_LAYOUT)
            CtlInstanceImpl::Layout(base, payload);
        else if (hdr->msgId == FRAME_MSG_MEASURE)
            return CtlInstanceImpl::Measure(base, hdr, payload, reply);
    }
    return FrameDefProc(hdr, payload, reply);
}
