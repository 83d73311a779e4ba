/*
 * Builds a yes/no dialog and, if asked, holds Yes back while a countdown runs. OnCreate makes the
 * children and starts the countdown; OnTiming advances it, rewrites the timer text when it
 * changes, and at zero enables Yes and removes the timer. A click on either button goes out as the
 * dialog's own notification, and the dialog does not close itself. The icon comes from a picture
 * list shared by the dialogs and counted by their constructor and destructor.
 */
#include "vx/ui/uireconnect.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uicountdown.h"

namespace {

constexpr TextId   TEXT_YES = 25, TEXT_NO = 26;
constexpr uint32_t STYLE_MESSAGE = 0x20000, STYLE_TIMER = 0x28000;
constexpr uint32_t STYLE_YES = 0x224000, STYLE_NO = 0x222000;
constexpr uint32_t ICON_ART = 144535, ICON_INDEX = 1;
constexpr uint32_t ICON_TEX_OP = 7, ICON_FLAGS = 26;

class Reconnect : public UiCtlBase {
public:
    // The picture list lives from the first dialog to the last.
    Reconnect() {
        // The old count is tested, so only the step from 0 to 1 makes the list. If making it
        // fails, it is not tried again until the count has been back at 0.
        if (!s_users++)
            s_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ICON_TEX_OP, ICON_FLAGS, Coord2u{64, 64},
                                                      Coord2u{256, 64}, UiArtName(ICON_ART).c_str(), 3);
    }
    ~Reconnect() override {
        // The decrement stands first in the test, so the count drops even when there is no list to
        // close.
        if (!--s_users && s_imageList) {
            HandleClose(s_imageList);
            s_imageList = nullptr;
        }
    }

    void OnCreate(const FrameMsgCreate* create) override {
        const UiReconnectParam* param = create ? (const UiReconnectParam*)create->createParam : nullptr;
        // Without a parameter the frame stays empty; m_counting is still false, so OnDestroy has
        // no subscription to undo.
        if (!ALWAYS_TEXT(param, "msg.createParam"))
            return;
        const FrameId id = frameId;
        FrameAddClass(id, UiCtlDlgProc, 0);
        if (const FrameId yes = FrameCreate(id, STYLE_YES, UI_RECONNECT_CHILD_YES, UiCtlBtnProc, 0, L"BtnYes"))
            CtlBtnSetCodedText(yes, TextEncode(TEXT_YES));
        if (const FrameId no = FrameCreate(id, STYLE_NO, UI_RECONNECT_CHILD_NO, UiCtlBtnProc, 0, L"BtnNo"))
            CtlBtnSetCodedText(no, TextEncode(TEXT_NO));
        FrameCreate(id, STYLE_MESSAGE, UI_RECONNECT_CHILD_MESSAGE, CtlTextMlProc,
                    (uintptr_t)(param->message ? param->message : TextEncode(0)), L"TxtMessage");
        if (const FrameId icon = FrameCreate(id, 0, UI_RECONNECT_CHILD_ICON, CtlImageListProc, 0, L"ImgIcon"))
            CtlImageListSet(icon, s_imageList, ICON_INDEX);
        // The frame may be gone after the calls above. The id is a local copy, so this test reads
        // no member of the object.
        if (!FrameIsValid(id))
            return;
        if (param->countdown) {
            UiCountdownSetSeconds(&m_countdown, UI_RECONNECT_SECONDS);
            FrameEnable(FrameGetChild(id, UI_RECONNECT_CHILD_YES), 0);
            if (const FrameId timer = FrameCreate(id, STYLE_TIMER, UI_RECONNECT_CHILD_TIMER, CtlTextProc, 0, L"TxtTimer"))
                CtlTextSetCodedText(timer, UiCountdownFormat(&m_countdown));
            FrameMsgSubscribe(id, FRAME_MSG_TIMING);
            // Mirrors the timing subscription: set with it here and cleared with it in OnTiming,
            // so OnDestroy unsubscribes only when the countdown was cut short.
            m_counting = true;
        }
        FrameApplyForm(id, L"DlgReconnect");
    }
    void OnDestroy() override {
        if (m_counting)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
    }
    void OnTiming(const void* payload) override {
        bool changed = false;
        if (!m_counting || !UiCountdownAdvanceTiming(&m_countdown, payload, &changed))
            return;
        if (UiCountdownGetSeconds(&m_countdown) <= 0) {
            // Cleared first, so a further timing message ends at the guard above instead of
            // finishing the countdown twice.
            m_counting = false;
            FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
            if (const FrameId timer = FrameGetChild(frameId, UI_RECONNECT_CHILD_TIMER))
                FrameDestroy(timer);
            FrameEnable(FrameGetChild(frameId, UI_RECONNECT_CHILD_YES), 1);
        } else if (changed) {
            if (const FrameId timer = FrameGetChild(frameId, UI_RECONNECT_CHILD_TIMER))
                CtlTextSetCodedText(timer, UiCountdownFormat(&m_countdown));
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (n->controlId == UI_RECONNECT_CHILD_YES)
            FrameNotify(frameId, UI_RECONNECT_NOTIFY_YES, 0, 0);
        else if (n->controlId == UI_RECONNECT_CHILD_NO)
            FrameNotify(frameId, UI_RECONNECT_NOTIFY_NO, 0, 0);
    }

    // Public because UiReconnectImageListLive reads it from outside the class.
    static inline HFrameImageList s_imageList = nullptr;
    static inline uint32_t        s_users = 0;

private:
    UiCountdown m_countdown = {0};
    bool        m_counting = false;
};

}  // namespace

int32_t UiReconnectProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Reconnect>(hdr, payload, reply);
}

bool UiReconnectImageListLive() { return Reconnect::s_imageList != nullptr; }
