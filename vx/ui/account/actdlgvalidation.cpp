// The e-mail validation dialog: the account's address was rejected or
// returned; the player changes it, asks for the mail again, goes on or
// cancels.
#include "vx/ui/account/actfrlogin.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/account/actdlglogin.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"

namespace {

enum : TextId {
    TEXT_ACCOUNT = 334,
    TEXT_CHANGE  = 335,
    TEXT_RESEND  = 336,
    TEXT_GO_ON   = 337,
    TEXT_CANCEL  = 24,
};
constexpr uint32_t STYLE_TEXT      = 0x20300;
constexpr uint32_t STYLE_MARKUP    = 0x300;
constexpr uint32_t STYLE_BUTTON    = 0x222300;
constexpr uint32_t COLOR_TEXT      = 0xFFF0F0F0;
constexpr uint32_t COLOR_LINK      = 0xFFFFEAB8;
constexpr uint32_t COLOR_HOVER     = 0xFFFFF5DF;
constexpr uint32_t ERROR_KIND_MAIL = 17;

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// Takes the login result as its create parameter and shows the account name, three markup links
// and a cancel button. Most presses go straight to the parent as a notification: 6 to change the
// address, 7 to cancel, 8 to go on. Asking for the mail again is handled here: Request disables
// the dialog and puts up a wait box, and OnEvent takes the reply, which ends in notification 9, in
// the dialog enabled again, or in an error box that can start Request once more.
class ValidationDialog : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const ActLoginDone* login = create ? (const ActLoginDone*)create->createParam : nullptr;
        // Only these two mail states build the dialog. Any other state, a null create parameter or
        // a missing result leaves the frame without children, because the account name is read
        // through login->result just below.
        if (!ALWAYS_TEXT(login && login->result &&
                             (login->emailStatus == ACT_MAIL_VALIDATION_REJECTED ||
                              login->emailStatus == ACT_MAIL_VALIDATION_RETURNED),
                         "login.emailStatus == NET_MAIL_VALIDATION_REJECTED || login.emailStatus == "
                         "NET_MAIL_VALIDATION_RETURNED"))
            return;
        const FrameId id = frameId;
        if (const FrameId text = FrameCreate(id, STYLE_TEXT, 0, CtlTextProc, 0, nullptr))
            CtlTextSetCodedText(text, TextEncodeParams(TEXT_ACCOUNT, TEXT_PARAM_STR1, login->result->accountName, 0));
        const TextId texts[] = {TEXT_CHANGE, TEXT_RESEND, TEXT_GO_ON};
        // Entry i of texts goes to child ACT_VALIDATION_CHILD_CHANGE + i, so the three link codes
        // must follow one another in the order change, resend, go on. Reordering the array or the
        // codes alone would put a label on a link that does something else in OnNotify.
        for (int32_t i = 0; i < 3; ++i) {
            if (const FrameId markup = FrameCreate(id, STYLE_MARKUP, ACT_VALIDATION_CHILD_CHANGE + i, CtlTextMlProc,
                                                   (uintptr_t)TextEncode(texts[i]), nullptr)) {
                FrameSendMsg(markup, CTL_TEXTML_MSG_SET_TEXT_COLOR, &COLOR_TEXT, nullptr);
                FrameSendMsg(markup, CTL_TEXTML_MSG_SET_ANCHOR_COLOR, &COLOR_LINK, nullptr);
                FrameSendMsg(markup, CTL_TEXTML_MSG_SET_HOVER_COLOR, &COLOR_HOVER, nullptr);
            }
        }
        if (const FrameId cancel = FrameCreate(id, STYLE_BUTTON, ACT_VALIDATION_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(cancel, TextEncode(TEXT_CANCEL));
    }
    void OnDestroy() override {
        // The flag is set only while a mail request is out, so a dialog destroyed at rest has
        // nothing to undo.
        if (m_subscribed)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_APP_EVENT);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const uint32_t code = n->notifyId;
        switch (n->controlId) {
        case ACT_VALIDATION_CHILD_CHANGE:
            if (code == CTL_TEXTML_NOTIFY_ANCHOR)
                FrameNotify(frameId, 6, 0, 0);
            break;
        case ACT_VALIDATION_CHILD_RESEND:
            if (code == CTL_TEXTML_NOTIFY_ANCHOR)
                Request();
            break;
        case ACT_VALIDATION_CHILD_GO_ON:
            if (code == CTL_TEXTML_NOTIFY_ANCHOR)
                FrameNotify(frameId, 8, 0, 0);
            break;
        case ACT_VALIDATION_CHILD_CANCEL:
            if (code == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(frameId, 7, 0, 0);
            break;
        case ACT_VALIDATION_CHILD_ERROR:
            // Yes repeats the request, and Request keeps the dialog disabled. Done gives the
            // dialog back to the player, since OnEvent left it disabled under the error box.
            if (code == UI_BOX_NOTIFY_YES)
                Request();
            else if (code == UI_BOX_NOTIFY_DONE)
                FrameEnable(frameId, 1);
            break;
        case ACT_VALIDATION_CHILD_WAIT:
            // The wait cancels the request it waits for (kind 3).
            if (code == DLG_NET_CANCEL_NOTIFY_CANCEL) {
                // Disabling the wait box keeps its cancel from being pressed twice. The box itself
                // stays until OnEvent destroys it.
                FrameEnable(n->frameId, 0);
                Links().gcCancelTransactions(GC_KIND_MAIL_VALIDATION);
            }
            break;
        default: break;
        }
    }
    void OnEvent(const FrameMsgAppEvent* event) override {
        // The subscription is to application events in general, so those of another source or code
        // are passed over before anything is torn down.
        if (!event || event->sourceKey != 0 || event->code != GC_CODE_MAIL_VALIDATION)
            return;
        // Stays 1 unless the event carries a whole result, so a reply without one takes the quiet
        // branch below, which only enables the dialog.
        uint32_t result = 1;
        if (event->data && event->bytes >= sizeof(result))
            MemCopy(&result, event->data, sizeof(result));
        // The request is over whatever its result. Subscription and wait box go first, so that a
        // repeat from the error box starts with neither.
        Unsubscribe();
        if (const FrameId wait = FrameGetChild(frameId, ACT_VALIDATION_CHILD_WAIT))
            FrameDestroy(wait);
        if (result == 0) {
            FrameNotify(frameId, 9, 0, 0);
        } else if (result == 1) {
            FrameEnable(frameId, 1);
        } else {
            // Any value above 1 is an error code: for result 5 the record holds code 5 and zeroes
            // elsewhere. The dialog stays disabled until the box notifies OnNotify.
            UiErrorRecord record;
            MemZero(&record, sizeof(record));
            record.code = result;
            UiErrorBoxCreate(frameId, ACT_VALIDATION_CHILD_ERROR, ERROR_KIND_MAIL, &record);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float L = FrameGetLineHeight(frameId);
        // Positions are measured up from the bottom edge, so the stack starts at the full height
        // and works down. With a height of 200, a line height of 20 and a first child 40 high,
        // that child sits at y 160 and the next one's top edge is at 140.
        float       top = layout->height;
        for (int32_t code = 0; code <= ACT_VALIDATION_CHILD_GO_ON; ++code) {
            const FrameId child = FrameGetChild(frameId, code);
            const float   h = FrameMeasure(child, Vec2{layout->width, 0}).y;
            top -= h;
            FrameSetRect(child, Vec2{0, top}, Vec2{layout->width, h});
            top -= L;
        }
        const FrameId button = FrameGetChild(frameId, ACT_VALIDATION_CHILD_CANCEL);
        const Vec2    size = FrameMeasure(button, Vec2{layout->width, layout->height});
        FrameSetRect(button, Vec2{layout->width - size.x, top - size.y}, size);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const float L = FrameGetLineHeight(frameId);
        // Has to agree with the stacking in OnLayout: one line of space between neighbours and
        // none before the first, so three children of 30 with a line height of 20 would come to
        // 130.
        float       height = 0;
        for (int32_t code = 0; code <= ACT_VALIDATION_CHILD_CANCEL; ++code)
            height += FrameMeasure(FrameGetChild(frameId, code), Vec2{measure->width, 0}).y + (code ? L : 0);
        *measure->result = Vec2{measure->width, height};
    }

private:
    void Request() {
        FrameEnable(frameId, 0);
        DlgNetCancelCreate(frameId, ACT_VALIDATION_CHILD_WAIT);
        // Subscribing comes before the request goes out, so that the reply finds a listener. The
        // flag keeps a repeated call from subscribing twice.
        if (!m_subscribed && FrameIsValid(frameId)) {
            FrameMsgSubscribe(frameId, FRAME_MSG_APP_EVENT);
            m_subscribed = true;
        }
        Links().gcMailValidationRequest();
    }
    // Clears the flag even when the frame is already gone, so a second call does nothing.
    void Unsubscribe() {
        if (m_subscribed && FrameIsValid(frameId))
            FrameMsgUnsubscribe(frameId, FRAME_MSG_APP_EVENT);
        m_subscribed = false;
    }

    bool m_subscribed = false;
};

}  // namespace

int32_t ActDlgValidationProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ValidationDialog>(hdr, payload, reply);
}
