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

#include "vx/uimsg/uimsg.h"

#include <initializer_list>
#include <stdint.h>
#include <type_traits>

// The controls' own messages to themselves at the top of the id range (the
// scroll view's, the tip's and the dialog skin's) are control messages.
constexpr uint32_t UI_CTL_MSG_OWN_FIRST = 0x7FFFFF00;

class UiCtlBase : public CtlInstance {
public:
    // The handlers, each empty by default.  Broadcasts (60, 61, 62, 63, 64, 65, 66,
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
    // {the input method kind before, the kind now}; kind 3 puts a
    // full-screen device into dialog mode.
    virtual void OnImeKindChanged(const uint32_t* kinds) { (void)kinds; }  // 62
    virtual void OnKeyRemap() {}                                           // 63
    virtual void OnFontSet(const FrameMsgFontSet* fontSet) { (void)fontSet; }  // 64
    // {the frame under the mouse now, the one before}, either 0 for none.
    virtual void OnHoverChanged(const FrameId* ids) { (void)ids; }             // 65
    virtual void OnButtonDown(const FrameMsgMouse* mouse) { (void)mouse; }     // 34
    // A drag over the frame asks whether it may drop (answer in *drag->accept,
    // 0 refuses); the drop itself.
    virtual void OnDragOver(const FrameMsgDragTarget* drag) { (void)drag; }    // 40
    virtual void OnDrop(const FrameMsgDragTarget* drag) { (void)drag; }        // 38
    // A drag this frame started: the target's answer as the mouse moves, and
    // the final answer with the drop point.
    virtual void OnDragSourceMove(const FrameMsgDragSource* drag) { (void)drag; }  // 37
    virtual void OnDragSourceEnd(const FrameMsgDragSource* drag) { (void)drag; }   // 36
    virtual void OnHover(const void* payload) { (void)payload; }               // 35
    virtual void OnNcState(const FrameMsgNcState* state) { (void)state; }      // 41
    virtual void OnMouseMove(const FrameMsgMouse* mouse) { (void)mouse; }      // 42
    // Mouse look: {dx, dy} in x, y and the held buttons, while a button's
    // capture runs (FrameGetEventInputState).
    virtual void OnMouseDelta(const FrameMsgMouse* mouse) { (void)mouse; }     // 43
    virtual void OnButtonUp(const FrameMsgMouse* mouse) { (void)mouse; }       // 44
    virtual void OnWheel(const FrameMsgMouse* mouse) { (void)mouse; }          // 45: the value in button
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
    // FRAME_MSG_LAYOUT and FRAME_MSG_MEASURE answered by the window's
    // layout object (`layout`, bound with layout.SetFrame); a layout that
    // measures 0 x 0 leaves the measure to the classes below.
    void     AnswerLayout(const FrameMsgLayout* l);
    void     AnswerMeasure(const FrameMsgMeasure* m);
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

// The messages that must reach T's instance: creation and destruction, each
// frame message whose handler T (or a class between it and UiCtlBase)
// overrides, and control or UI messages where it overrides OnControlMsg or
// OnUiMsg.  The rest go straight to FrameDefProc, which is what the default
// handlers would lead to.  A handler name that cannot be compared (hidden
// by an overload, not accessible) counts as overridden.
template <class T> struct UiCtlHandled {
#define UI_CTL_OWN(fn) (!requires { requires std::is_same_v<decltype(&T::fn), decltype(&UiCtlBase::fn)>; })
    // Message id and whether T handles it; Word(w, ...) is bits 64w to 64w + 63.
    struct Bit {
        uint32_t msgId;
        bool     own;
    };
    static constexpr uint64_t Word(uint32_t word, std::initializer_list<Bit> bits) {
        uint64_t w = 0;
        for (const Bit& b : bits)
            if (b.own && b.msgId / 64 == word)
                w |= uint64_t(1) << (b.msgId % 64);
        return w;
    }
    static constexpr uint64_t Words(uint32_t word) { return Word(word, {
        {FRAME_MSG_CREATE, true}, {FRAME_MSG_DESTROY, true},
        {FRAME_MSG_DRAW_ELEMENT, UI_CTL_OWN(OnDrawSkin)}, {FRAME_MSG_ACTIVATE, UI_CTL_OWN(OnActivate)},
        {FRAME_MSG_CHAR, UI_CTL_OWN(OnKeyInput)}, {FRAME_MSG_QUERY_CLOSE, UI_CTL_OWN(OnQueryClose)},
        {FRAME_MSG_PAINT, UI_CTL_OWN(OnPaint)}, {FRAME_MSG_ENABLE, UI_CTL_OWN(OnEnable)},
        {FRAME_MSG_GET_INSETS, UI_CTL_OWN(OnGetInsets)}, {FRAME_MSG_HIT_TEST, UI_CTL_OWN(OnHitTest)},
        {FRAME_MSG_IME_CHANGED, UI_CTL_OWN(OnImeChanged)}, {FRAME_MSG_KEY_DOWN, UI_CTL_OWN(OnKeyDown)},
        {FRAME_MSG_FOCUS, UI_CTL_OWN(OnFocus)}, {FRAME_MSG_KEY_UP, UI_CTL_OWN(OnKeyUp)},
        {FRAME_MSG_OPACITY, UI_CTL_OWN(OnOpacity)}, {FRAME_MSG_MOUSE_DOWN, UI_CTL_OWN(OnButtonDown)},
        {FRAME_MSG_MOUSE_OVER, UI_CTL_OWN(OnHover)}, {FRAME_MSG_DRAG_TARGET_OVER, UI_CTL_OWN(OnDragOver)},
        {FRAME_MSG_DRAG_TARGET_DROP, UI_CTL_OWN(OnDrop)}, {FRAME_MSG_NC_STATE, UI_CTL_OWN(OnNcState)},
        {FRAME_MSG_DRAG_SOURCE_MOVE, UI_CTL_OWN(OnDragSourceMove)},
        {FRAME_MSG_DRAG_SOURCE_END, UI_CTL_OWN(OnDragSourceEnd)},
        {FRAME_MSG_MOUSE_MOVE, UI_CTL_OWN(OnMouseMove)}, {FRAME_MSG_MOUSE_UP, UI_CTL_OWN(OnButtonUp)},
        {FRAME_MSG_MOUSE_DELTA, UI_CTL_OWN(OnMouseDelta)}, {FRAME_MSG_MOUSE_WHEEL, UI_CTL_OWN(OnWheel)},
        {FRAME_MSG_NOTIFY, UI_CTL_OWN(OnNotify)}, {FRAME_MSG_NOTIFY_SELF, UI_CTL_OWN(OnNotifySelf)},
        {FRAME_MSG_RESIZED, UI_CTL_OWN(OnMoved)}, {FRAME_MSG_CACHE_DRAW, UI_CTL_OWN(OnCacheDraw)},
        {FRAME_MSG_SHOW, UI_CTL_OWN(OnShow)}, {FRAME_MSG_LAYOUT, UI_CTL_OWN(OnLayout)},
        {FRAME_MSG_MEASURE, UI_CTL_OWN(OnMeasure)}, {FRAME_MSG_TEXT_DECODED, UI_CTL_OWN(OnDecodedText)},
        {FRAME_MSG_TIMER, UI_CTL_OWN(OnTimer)}, {FRAME_MSG_NC_TRACK_END, UI_CTL_OWN(OnNcTrackEnd)},
        {FRAME_MSG_NC_HOVER_END, UI_CTL_OWN(OnNcHoverEnd)}, {FRAME_MSG_FRAME_TICK, UI_CTL_OWN(OnTick)},
        {FRAME_MSG_TIMING, UI_CTL_OWN(OnTiming)}, {FRAME_MSG_KEY_REMAP, UI_CTL_OWN(OnKeyRemap)},
        {FRAME_MSG_IME_KIND_CHANGED, UI_CTL_OWN(OnImeKindChanged)},
        {FRAME_MSG_FONT_SET, UI_CTL_OWN(OnFontSet)}, {FRAME_MSG_HOVER_CHANGED, UI_CTL_OWN(OnHoverChanged)},
        {FRAME_MSG_APP_EVENT, UI_CTL_OWN(OnEvent)}, {FRAME_MSG_PRE_RENDER, UI_CTL_OWN(OnPreRender)},
        {FRAME_MSG_POST_RENDER, UI_CTL_OWN(OnPostRender)}, {FRAME_MSG_SCREEN_SIZE, UI_CTL_OWN(OnScreenSize)}}); }
    static constexpr uint64_t kWords[2] = {Words(0), Words(1)};
    static constexpr bool kControl = UI_CTL_OWN(OnControlMsg);
    static constexpr bool kUi = UI_CTL_OWN(OnUiMsg);
#undef UI_CTL_OWN
    static_assert(FRAME_MSG_EX <= 128, "frame message ids fit the words");

    static constexpr bool Own(uint32_t msgId) { return (kWords[msgId / 64] >> (msgId % 64)) & 1; }
    static bool Has(uint32_t msgId) {
        if (msgId < FRAME_MSG_EX)
            return Own(msgId);
        return msgId >= UI_MSG_BASE && msgId < UI_CTL_MSG_OWN_FIRST ? kUi : kControl;
    }
};

// The template's steps.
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

    // The handler of the message's id; true with *result when it answered
    // or asked the base already.  Only the handlers T overrides are called:
    // the others are empty.  After a handler the object may be destroyed,
    // but it is not freed before Leave: the message record is still ours.
    template <class T>
    [[gnu::always_inline]] static bool Dispatch(UiCtlBase* self, const FrameMsgHdr* hdr, const void* payload, void* reply, int32_t* result) {
        const uint32_t msgId = hdr->msgId;
        UiCtlBase::Msg msg = {hdr, payload, reply, self->m_msg, 0, false};
        self->m_msg = &msg;
        switch (msgId) {
// The instance is a T: its own handler is called directly where T lets us.
#define UI_CTL_CASE(id, call)                                            \
    case id:                                                             \
        if constexpr (UiCtlHandled<T>::Own(id)) {                        \
            if constexpr (requires { static_cast<T*>(self)->T::call; })  \
                static_cast<T*>(self)->T::call;                          \
            else                                                         \
                self->call;                                              \
        }                                                                \
        break;
        UI_CTL_CASE(FRAME_MSG_DRAW_ELEMENT, OnDrawSkin(payload))
        UI_CTL_CASE(FRAME_MSG_ACTIVATE, OnActivate((uintptr_t)payload))
        UI_CTL_CASE(FRAME_MSG_CHAR, OnKeyInput((const FrameMsgChar*)payload))
        UI_CTL_CASE(FRAME_MSG_QUERY_CLOSE, OnQueryClose((uint32_t*)reply))
        UI_CTL_CASE(FRAME_MSG_PAINT, OnPaint(payload))
        UI_CTL_CASE(FRAME_MSG_CREATE, OnCreate((const FrameMsgCreate*)payload))
        UI_CTL_CASE(FRAME_MSG_DESTROY, OnDestroy())
        UI_CTL_CASE(FRAME_MSG_ENABLE, OnEnable((uintptr_t)payload))
        UI_CTL_CASE(FRAME_MSG_GET_INSETS, OnGetInsets(reply))
        UI_CTL_CASE(FRAME_MSG_HIT_TEST, OnHitTest((const FrameMsgHitTest*)payload))
        UI_CTL_CASE(FRAME_MSG_IME_CHANGED, OnImeChanged(payload))
        UI_CTL_CASE(FRAME_MSG_KEY_DOWN, OnKeyDown((const FrameMsgKey*)payload))
        UI_CTL_CASE(FRAME_MSG_FOCUS, OnFocus((uintptr_t)payload))
        UI_CTL_CASE(FRAME_MSG_KEY_UP, OnKeyUp((const FrameMsgKey*)payload))
        UI_CTL_CASE(FRAME_MSG_OPACITY, OnOpacity((const float*)payload))
        UI_CTL_CASE(FRAME_MSG_MOUSE_DOWN, OnButtonDown((const FrameMsgMouse*)payload))
        UI_CTL_CASE(FRAME_MSG_MOUSE_OVER, OnHover(payload))
        UI_CTL_CASE(FRAME_MSG_DRAG_TARGET_OVER, OnDragOver((const FrameMsgDragTarget*)payload))
        UI_CTL_CASE(FRAME_MSG_DRAG_TARGET_DROP, OnDrop((const FrameMsgDragTarget*)payload))
        UI_CTL_CASE(FRAME_MSG_DRAG_SOURCE_MOVE, OnDragSourceMove((const FrameMsgDragSource*)payload))
        UI_CTL_CASE(FRAME_MSG_DRAG_SOURCE_END, OnDragSourceEnd((const FrameMsgDragSource*)payload))
        UI_CTL_CASE(FRAME_MSG_NC_STATE, OnNcState((const FrameMsgNcState*)payload))
        UI_CTL_CASE(FRAME_MSG_MOUSE_MOVE, OnMouseMove((const FrameMsgMouse*)payload))
        UI_CTL_CASE(FRAME_MSG_MOUSE_UP, OnButtonUp((const FrameMsgMouse*)payload))
        UI_CTL_CASE(FRAME_MSG_MOUSE_DELTA, OnMouseDelta((const FrameMsgMouse*)payload))
        UI_CTL_CASE(FRAME_MSG_MOUSE_WHEEL, OnWheel((const FrameMsgMouse*)payload))
        UI_CTL_CASE(FRAME_MSG_NOTIFY, OnNotify((const FrameMsgNotify*)payload))
        UI_CTL_CASE(FRAME_MSG_NOTIFY_SELF, OnNotifySelf((const FrameMsgNotify*)payload, (uint32_t*)reply))
        UI_CTL_CASE(FRAME_MSG_RESIZED, OnMoved((const FrameMsgResized*)payload))
        UI_CTL_CASE(FRAME_MSG_CACHE_DRAW, OnCacheDraw((const FrameMsgCacheDraw*)payload))
        UI_CTL_CASE(FRAME_MSG_SHOW, OnShow((uintptr_t)payload))
        UI_CTL_CASE(FRAME_MSG_LAYOUT, OnLayout((const FrameMsgLayout*)payload))
        UI_CTL_CASE(FRAME_MSG_MEASURE, OnMeasure((const FrameMsgMeasure*)payload))
        UI_CTL_CASE(FRAME_MSG_TEXT_DECODED, OnDecodedText((const FrameMsgTextDecoded*)payload))
        UI_CTL_CASE(FRAME_MSG_TIMER, OnTimer((const FrameMsgTimer*)payload))
        UI_CTL_CASE(FRAME_MSG_NC_TRACK_END, OnNcTrackEnd())
        UI_CTL_CASE(FRAME_MSG_NC_HOVER_END, OnNcHoverEnd())
        UI_CTL_CASE(FRAME_MSG_FRAME_TICK, OnTick((const FrameMsgFrameTick*)payload))
        UI_CTL_CASE(FRAME_MSG_TIMING, OnTiming(payload))
        UI_CTL_CASE(FRAME_MSG_IME_KIND_CHANGED, OnImeKindChanged((const uint32_t*)payload))
        UI_CTL_CASE(FRAME_MSG_KEY_REMAP, OnKeyRemap())
        UI_CTL_CASE(FRAME_MSG_FONT_SET, OnFontSet((const FrameMsgFontSet*)payload))
        UI_CTL_CASE(FRAME_MSG_HOVER_CHANGED, OnHoverChanged((const FrameId*)payload))
        UI_CTL_CASE(FRAME_MSG_APP_EVENT, OnEvent((const FrameMsgAppEvent*)payload))
        UI_CTL_CASE(FRAME_MSG_PRE_RENDER, OnPreRender(payload))
        UI_CTL_CASE(FRAME_MSG_POST_RENDER, OnPostRender())
        UI_CTL_CASE(FRAME_MSG_SCREEN_SIZE, OnScreenSize())
#undef UI_CTL_CASE
        default:
            if (msgId >= FRAME_MSG_EX) {
                bool answered = false;
                int32_t own = 0;
                if (msgId >= UI_MSG_BASE && msgId < UI_CTL_MSG_OWN_FIRST) {
                    if constexpr (requires { static_cast<T*>(self)->T::OnUiMsg(msgId, payload, reply, &answered); })
                        own = static_cast<T*>(self)->T::OnUiMsg(msgId, payload, reply, &answered);
                    else
                        own = self->OnUiMsg(msgId, payload, reply, &answered);
                } else {
                    if constexpr (requires { static_cast<T*>(self)->T::OnControlMsg(msgId, payload, reply, &answered); })
                        own = static_cast<T*>(self)->T::OnControlMsg(msgId, payload, reply, &answered);
                    else
                        own = self->OnControlMsg(msgId, payload, reply, &answered);
                }
                if (answered) {
                    msg.answered = true;
                    msg.result = own;
                }
            }
            break;
        }
        self->m_msg = msg.outer;
        *result = msg.result;
        return msg.answered;
    }

    // A message T handles: the instance made on CREATE, the handler, the
    // instance freed when it is destroyed and no handler of it runs, then
    // FrameDefProc unless the handler answered.  Nothing here touches the
    // instance after Leave, so the classes below are asked outside its
    // count: a frame they destroy frees the instance when its DESTROY
    // returns.  Apart from the procedure, so that the messages T leaves
    // alone pass through it at the cost of a bit test.
    template <class T>
    [[gnu::noinline]] static int32_t Run(const FrameMsgHdr* hdr, const void* payload, void* reply) {
        const uint32_t msgId = hdr->msgId;
        if (msgId == FRAME_MSG_CREATE) {
            if (!CreateBegin(hdr))
                return FrameDefProc(hdr, payload, reply);
            CreateStore(hdr, new T);
        }
        UiCtlBase* instance = Enter(hdr);
        if (!instance)
            return FrameDefProc(hdr, payload, reply);
        int32_t result = 0;
        const bool answered = Dispatch<T>(instance, hdr, payload, reply, &result);
        // The frame may be gone by now: hdr->param is only read for DESTROY,
        // which the frame system sends while the frame still stands.
        if (Leave(hdr, instance, msgId))
            delete static_cast<T*>(instance);
        return answered ? result : FrameDefProc(hdr, payload, reply);
    }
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

// The class messages: the base named, T's class-wide hooks, then FrameDefProc.
template <class T, FrameProc Base>
[[gnu::noinline]] int32_t UiCtlClassMsg(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE) {
        CtlInstanceImpl::AnswerBase(payload, Base);
        UiCtlClassHooks<T>::template QueryBase<T>(payload, 0);
    } else if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        UiCtlClassHooks<T>::template Init<T>(0);
    } else {
        UiCtlClassHooks<T>::template Term<T>(0);
    }
    return FrameDefProc(hdr, payload, reply);
}

// The frame procedure of window class T standing on the class Base (none by
// default; a skin names its engine control): give it to FrameCreate,
// FrameAddClass or FrameSetClass.
template <class T, FrameProc Base = nullptr>
int32_t UiCtlInstanceProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const uint32_t msgId = hdr->msgId;
    if (UiCtlHandled<T>::Has(msgId))
        return UiCtlImpl::Run<T>(hdr, payload, reply);
    if (msgId <= FRAME_MSG_CLASS_TERM && msgId >= FRAME_MSG_QUERY_BASE)
        return UiCtlClassMsg<T, Base>(hdr, payload, reply);
    return FrameDefProc(hdr, payload, reply);
}
