// The base class of the game's windows and of the interface's skins.
//
// A window is a class T derived from UiCtlBase, attached to a frame with the
// frame procedure UiCtlInstanceProc<T>; a skin names the engine control it
// dresses as its base, and each message it leaves alone reaches that control:
//   class BtnSkin : public UiCtlBase { void OnGetInsets(void* r) override { AnswerInsets(r, {4, 4, 4, 4}); } };
//   int32_t UiBtnSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
//       return UiCtlInstanceProc<BtnSkin, CtlBtnProc>(hdr, payload, reply); }
//
// The instance lives in the class slot from FRAME_MSG_CREATE to
// FRAME_MSG_DESTROY of that class, in the controls' one slot store.  Each
// frame message of the handler table calls its handler and then FrameDefProc
// (the base, then the classes below); every other message goes only to
// FrameDefProc, except control and UI messages (FRAME_MSG_EX up), which
// reach OnControlMsg or OnUiMsg first.  A handler
// that answers the message itself calls Answer (the classes below are not
// asked); one that adjusts the base's answer calls BaseAnswer first.
// Handlers answer through the reply where the message has one.  T may define
// static OnClassInit() and OnClassTerm() for what all its frames share, and
// static OnQueryBase(const FrameMsgQueryBase*) to change the new frame's
// style or the base's class flags.
//
// Lifetime: a handler may destroy its own frame (or an ancestor).  The
// instance hears OnDestroy, its slot is cleared at once, and it is freed only
// when the outermost handler running on it returns: until then its members
// stay valid, but the frame is gone, so a handler that destroyed its frame
// sends nothing more to it.  Nothing deletes through a UiCtlBase pointer: the
// template frees the object through T.
//
// Code outside a window's own messages addresses it by frame id
// (FrameSendMsg) or UI message, never through an instance pointer.
#pragma once

#include "engine/controls/ctlapi.h"
#include "engine/frame/frtree.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include <stdint.h>

// The controls' own messages to themselves at the top of the id range (the
// scroll view's, the tip's and the dialog skin's) are control messages.
constexpr uint32_t UI_CTL_MSG_OWN_FIRST = 0x7FFFFF00;

class UiCtlBase : public CtlInstance {
public:
    // The handler of the message's id, then FrameDefProc unless the handler
    // answered or asked the base already; the message's result.
    int32_t Dispatch(const FrameMsgHdr* hdr, const void* payload, void* reply);

    // The handlers, each empty by default.  Broadcasts (60, 61, 63, 64, 65, 66,
    // 67, 68, 69) arrive only while the frame is subscribed to them (FrameMsgSubscribe,
    // usually in OnCreate).  The frame id is valid in OnCreate.
    virtual void OnTick(const FrameMsgFrameTick* tick) { (void)tick; }     // 60
    virtual void OnTiming(const void* payload) { (void)payload; }          // 61
    virtual void OnDrawSkin(const void* payload) { (void)payload; }        // 1
    virtual void OnActivate(uintptr_t active) { (void)active; }           // 2: 1 activated, 0 not
    virtual void OnKeyInput(const FrameMsgChar* ch) { (void)ch; }          // 3
    virtual void OnQueryClose(uint32_t* refusal) { (void)refusal; }        // 7: non-zero refuses
    virtual void OnPaint(const void* payload) { (void)payload; }           // 8: layer bits
    virtual void OnCreate(const FrameMsgCreate* create) { (void)create; }  // 9
    virtual void OnDestroy() {}                                            // 11
    virtual void OnEnable(uintptr_t enable) { (void)enable; }              // 12
    virtual void OnGetInsets(void* reply) { (void)reply; }                 // 19: four insets
    virtual void OnHitTest(const FrameMsgHitTest* test) { (void)test; }    // 21
    virtual void OnImeChanged(const void* payload) { (void)payload; }      // 25
    virtual void OnKeyDown(const FrameMsgKey* key) { (void)key; }          // 30
    virtual void OnFocus(uintptr_t gained) { (void)gained; }               // 31: 1 gained, 0 lost
    virtual void OnKeyUp(const FrameMsgKey* key) { (void)key; }            // 32
    // Only with FrameSetOwnOpacity on: the effective opacity, which the
    // frame system then no longer applies to the frame's models.
    virtual void OnOpacity(const float* opacity) { (void)opacity; }        // 33
    virtual void OnKeyRemap() {}                                           // 63
    virtual void OnFontSet(const FrameMsgFontSet* fontSet) { (void)fontSet; }  // 64
    // {the frame under the mouse now, the one before}, either 0 for none.
    virtual void OnHoverChanged(const FrameId* ids) { (void)ids; }             // 65
    virtual void OnButtonDown(const FrameMsgMouse* mouse) { (void)mouse; }     // 34
    virtual void OnHover(const void* payload) { (void)payload; }               // 35
    virtual void OnNcState(const FrameMsgNcState* state) { (void)state; }      // 41
    virtual void OnMouseMove(const FrameMsgMouse* mouse) { (void)mouse; }      // 42
    virtual void OnButtonUp(const FrameMsgMouse* mouse) { (void)mouse; }       // 44
    virtual void OnEvent(const FrameMsgAppEvent* event) { (void)event; }       // 66
    virtual void OnNotify(const FrameMsgNotify* notify) { (void)notify; }      // 46
    virtual void OnNotifySelf(const FrameMsgNotify* notify, uint32_t* handled) {  // 47
        (void)notify;
        (void)handled;
    }
    virtual void OnMoved(const FrameMsgResized* resized) { (void)resized; }       // 48
    virtual void OnPreRender(const void* payload) { (void)payload; }              // 67
    virtual void OnPostRender() {}                                                // 68
    virtual void OnScreenSize() {}                                                // 69
    virtual void OnCacheDraw(const FrameMsgCacheDraw* draw) { (void)draw; }       // 49
    virtual void OnShow(uintptr_t show) { (void)show; }                           // 50
    virtual void OnLayout(const FrameMsgLayout* layout) { (void)layout; }         // 51
    virtual void OnMeasure(const FrameMsgMeasure* measure) { (void)measure; }     // 52
    virtual void OnDecodedText(const FrameMsgTextDecoded* text) { (void)text; }   // 54
    virtual void OnTimer(const FrameMsgTimer* timer) { (void)timer; }             // 55
    virtual void OnNcTrackEnd() {}                                                // 57
    virtual void OnNcHoverEnd() {}                                                // 59

    // Control messages (FRAME_MSG_EX up to UI_MSG_BASE, and the controls'
    // own from UI_CTL_MSG_OWN_FIRST up) and UI messages (the rest from
    // UI_MSG_BASE up).  Setting *answered returns the result at once and
    // leaves the classes below unasked; otherwise FrameDefProc follows.
    virtual int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
        (void)msgId, (void)payload, (void)reply, (void)answered;
        return 0;
    }
    virtual int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
        (void)msgId, (void)payload, (void)reply, (void)answered;
        return 0;
    }

protected:
    UiCtlBase() = default;
    ~UiCtlBase() override = default;

    // Only inside a handler, about the message it handles.  BaseAnswer asks
    // the classes below (the base first) once and gives their result, which
    // the message then returns; Answer returns result without asking them.
    // Either may be called after the frame is gone: the base is not asked.
    int32_t  BaseAnswer();
    void     Answer(int32_t result);
    // FRAME_MSG_GET_INSETS answered with these insets (into the reply when there is one).
    void     AnswerInsets(void* reply, const FrameInsets& insets);
    // The frame's style word and this class's flags as the message carries them.
    uint32_t Styles() const;
    uint32_t ClassFlags() const;

private:
    friend struct UiCtlImpl;

    // The message being handled; the one it interrupted below it.
    struct Msg {
        const FrameMsgHdr* hdr;
        const void*        payload;
        void*              reply;
        Msg*               outer;
        int32_t            result;
        bool               answered;
    };

    Msg*     m_msg = nullptr;
    uint32_t m_running = 0;     // handlers of this instance on the stack
    bool     m_destroyed = false;  // heard DESTROY; freed when m_running drops to 0
};

// The instance of the class that received the message: only from inside a
// message to that class.  Asserts "hdr.param" without a class slot and "ptr"
// when the slot is empty, and then returns null.
UiCtlBase* UiCtlInstanceGet(const FrameMsgHdr* hdr);

// The template's steps that do not depend on T.
struct UiCtlImpl {
    // FRAME_MSG_CREATE: false when the slot is already set ("!*hdr.param").
    static bool CreateBegin(const FrameMsgHdr* hdr) { return CtlInstanceImpl::CreateBegin(hdr); }
    static void CreateStore(const FrameMsgHdr* hdr, UiCtlBase* instance);
    // The instance in the slot, counted as running; null when the slot is empty.
    static UiCtlBase* Enter(const FrameMsgHdr* hdr) {
        UiCtlBase* instance = hdr->param ? static_cast<UiCtlBase*>(static_cast<CtlInstance*>(*hdr->param)) : nullptr;
        if (instance)
            ++instance->m_running;
        return instance;
    }
    // After the dispatch: DESTROY empties the slot.  True when the caller
    // must free the instance now.
    static bool Leave(const FrameMsgHdr* hdr, UiCtlBase* instance, uint32_t msgId) {
        if (msgId == FRAME_MSG_DESTROY)
            Destroyed(hdr, instance);
        return --instance->m_running == 0 && instance->m_destroyed;
    }
    static void Destroyed(const FrameMsgHdr* hdr, UiCtlBase* instance);
};

// T's class-wide hooks, each optional and found by name.
template <class T> struct UiCtlClassHooks {
    template <class U> static auto QueryBase(const void* q, int) -> decltype(U::OnQueryBase(nullptr), void()) {
        if (q)
            U::OnQueryBase((const FrameMsgQueryBase*)q);
    }
    template <class U> static void QueryBase(const void*, long) {}
    template <class U> static auto Init(int) -> decltype(U::OnClassInit(), void()) { U::OnClassInit(); }
    template <class U> static void Init(long) {}
    template <class U> static auto Term(int) -> decltype(U::OnClassTerm(), void()) { U::OnClassTerm(); }
    template <class U> static void Term(long) {}
};

// The frame procedure of window class T standing on the class Base (none by
// default; a skin names its engine control): give it to FrameCreate,
// FrameAddClass or FrameSetClass.
template <class T, FrameProc Base = nullptr>
int32_t UiCtlInstanceProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const uint32_t msgId = hdr->msgId;
    if (msgId <= FRAME_MSG_CLASS_TERM && msgId >= FRAME_MSG_QUERY_BASE) {
        if (msgId == FRAME_MSG_QUERY_BASE) {
            CtlInstanceImpl::AnswerBase(payload, Base);
            UiCtlClassHooks<T>::template QueryBase<T>(payload, 0);
        } else if (msgId == FRAME_MSG_CLASS_INIT) {
            UiCtlClassHooks<T>::template Init<T>(0);
        } else {
            UiCtlClassHooks<T>::template Term<T>(0);
        }
        return FrameDefProc(hdr, payload, reply);
    }
    if (msgId == FRAME_MSG_CREATE) {
        if (!UiCtlImpl::CreateBegin(hdr))
            return FrameDefProc(hdr, payload, reply);
        UiCtlImpl::CreateStore(hdr, new T);
    }
    UiCtlBase* instance = UiCtlImpl::Enter(hdr);
    if (!instance)
        return FrameDefProc(hdr, payload, reply);
    const int32_t result = instance->Dispatch(hdr, payload, reply);
    // The frame may be gone by now: hdr->param is only read for DESTROY,
    // which the frame system sends while the frame still stands.
    if (UiCtlImpl::Leave(hdr, instance, msgId))
        delete static_cast<T*>(instance);
    return result;
}
