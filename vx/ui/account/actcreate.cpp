// The account-creation wizard: a start page where the player chooses to
// create an account, and the e-mail pane's page that sends the request.
// Which control shows on which page is one table walked on every change of
// page, as the account window walks its own.
#include "vx/ui/account/actcreate.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/game/charcreate/crbutton.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiedittable.h"
#include "vx/ui/uiinterfacestate.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"

namespace {

// Runs account creation as a small state machine: m_state holds the current page and its links,
// and Show redraws the controls from it after each change. The start pane's choice links the start
// page to the e-mail page. There the pane's valid and invalid notifications set or remove the link
// to the ready marker, which is what lets Create send. Create disables the controls, opens the
// wait dialog and sends the request; OnEvent takes the reply and either reports success, shows an
// error or gives the controls back. Close ends the wizard with a fade and a logout.
enum : TextId {
    TEXT_TITLE_START   = 78,
    TEXT_TITLE_EMAIL   = 76,
    TEXT_HEADER        = 160,
    TEXT_CREATE_CHOICE = 162,
    TEXT_CREATED       = 298,
};

constexpr uint32_t STYLE_RADIO = CTL_BTN_STYLE_RADIO;
constexpr int32_t  TEXT_STYLE_NOTE = 8;
constexpr uint32_t ERROR_KIND_ACCOUNT_CREATE = 13;
constexpr float    FADE_SECONDS = 0.25f;

// The start pane's banner: 512 x 64 art.
constexpr uint32_t BANNER_ART = 192400;
constexpr float    BANNER_WIDTH = 512, BANNER_HEIGHT = 64;
constexpr uint32_t BANNER_MATERIAL_FLAGS = 992;

constexpr uint32_t Page(int32_t page) { return UiEditState((unsigned)page); }
// One bit per page number: with 8 pages this is (1 << 8) - 1 = 255, bits 0 to 7.
constexpr uint32_t ALL_PAGES = (1u << ACT_CREATE_PAGES) - 1;

constexpr UiEditControl NO_CONTROL = {nullptr, nullptr, 0, 0, 0, 0};
// A row's index is its child code, so row 10 is ACT_CREATE_CHILD_NEXT, and unused codes need a
// NO_CONTROL row to keep the later ones in place. The wait dialog and the two boxes have codes 15,
// 17 and 18, beyond the table, so applying or enabling the table does not reach them.
constexpr UiEditControl s_rows[ACT_CREATE_CHILDREN] = {
    /* 0  */ {L"BottomBar", UiActBottomBarProc, ALL_PAGES, -1, 0, 0},
    /* 1  */ NO_CONTROL,
    /* 2  */ NO_CONTROL,
    /* 3  */ NO_CONTROL,
    /* 4  */ {L"Email", UiActCrEmailProc, Page(ACT_CREATE_PAGE_EMAIL), 0, UI_EDIT_CONTROL_FOCUS, 1},
    /* 5  */ NO_CONTROL,
    /* 6  */ {L"BtnCancel", CrBtnCancelProc, Page(ACT_CREATE_PAGE_START), 1, 0, 0},
    /* 7  */ {L"BtnCreate", UiActBtnCreateProc, Page(ACT_CREATE_PAGE_EMAIL), 1, UI_EDIT_CONTROL_NEXT, 0},
    /* 8  */ {L"Login", UiActCreateStartProc, Page(ACT_CREATE_PAGE_START), 0, 0, 1},
    /* 9  */ NO_CONTROL,
    /* 10 */ {L"BtnNext", CrBtnNextProc, Page(ACT_CREATE_PAGE_START), 1, UI_EDIT_CONTROL_NEXT, 0},
    /* 11 */ NO_CONTROL,
    /* 12 */ {L"BtnPrev", CrBtnPrevProc, Page(ACT_CREATE_PAGE_EMAIL), 1, 0, 0},
    /* 13 */ {L"TopBarText", UiCtlTitleTextProc, ALL_PAGES, 1, 0, 0},
};

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// Either button code counts as the box being dismissed; other notifications from a box are
// ignored.
bool Closes(uint32_t code) { return code == UI_BOX_NOTIFY_DONE || code == UI_BOX_NOTIFY_YES; }

class CreateWizard : public UiCtlBase {
public:
    // The screen fills the frame that holds it.
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->style |= FRAME_STYLE_FILL; }
    void OnCreate(const FrameMsgCreate* create) override {
        const int32_t* territory = create ? (const int32_t*)create->createParam : nullptr;
        // A null parameter, a null pointer within it and the value -1 all become territory 0.
        m_territory = territory && *territory != -1 ? (uint32_t)*territory : 0;
        FrameMsgSubscribe(frameId, FRAME_MSG_APP_EVENT);
        FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
        // The state has to be set up before Show, which reads the page and both links from it.
        UiInterfaceStateInit(&m_state, ACT_CREATE_PAGES, ACT_CREATE_PAGE_START);
        Show();
    }
    void OnFontSet(const FrameMsgFontSet* fontSet) override {
        (void)fontSet;
        Show();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const uint32_t code = n->notifyId;
        switch (n->controlId) {
        case ACT_CREATE_CHILD_EMAIL:
            if (code == ACT_CR_EMAIL_NOTIFY_VALID || code == ACT_CR_EMAIL_NOTIFY_INVALID) {
                // Only the e-mail page's own pane moves its link.
                if (UiInterfaceStateGet(&m_state) != ACT_CREATE_PAGE_EMAIL)
                    return;
                // The ready marker is stored as the next link although no page has that number. It
                // makes HasNext true, which the table takes as the word to enable Create; an
                // invalid field removes the link and so disables the button again.
                UiInterfaceStateSetNext(&m_state, code == ACT_CR_EMAIL_NOTIFY_VALID ? ACT_CREATE_PAGE_READY
                                                                                    : UI_INTERFACE_STATE_NONE);
                Show();
            }
            break;
        case ACT_CREATE_CHILD_CANCEL:
            if (code == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        case ACT_CREATE_CHILD_CREATE:
            if (code == CTL_BTN_NOTIFY_CLICKED)
                Create();
            break;
        case ACT_CREATE_CHILD_START:
            // Data 1 is what the start pane sends with its choice. The link made here is what
            // turns Next on, so the player cannot leave the start page before choosing.
            if (code == ACT_CREATE_START_NOTIFY_CHOSEN && n->notifyData == 1) {
                m_chosen = true;
                if (UiInterfaceStateGet(&m_state) != ACT_CREATE_PAGE_START)
                    UiInterfaceStateSet(&m_state, ACT_CREATE_PAGE_START);
                UiInterfaceStateSetNextLink(&m_state, ACT_CREATE_PAGE_START, ACT_CREATE_PAGE_EMAIL);
                Show();
            } else if (code == ACT_CREATE_START_NOTIFY_PAGE && n->notifyData) {
                *(uint32_t*)n->notifyData = (uint32_t)UiInterfaceStateGet(&m_state);
            }
            break;
        case ACT_CREATE_CHILD_NEXT:
            // Next leads only to a page; the ready marker is none.
            if (code == CTL_BTN_NOTIFY_CLICKED && UiInterfaceStateGetNext(&m_state) == ACT_CREATE_PAGE_EMAIL) {
                // The move follows the link set by the start pane's choice; Show must come after
                // it, since it draws whatever page the state holds.
                UiInterfaceStateNext(&m_state);
                Show();
            }
            break;
        case ACT_CREATE_CHILD_PREV:
            if (code == CTL_BTN_NOTIFY_CLICKED && UiInterfaceStateGetBack(&m_state) != UI_INTERFACE_STATE_NONE) {
                UiInterfaceStateBack(&m_state);
                Show();
            }
            break;
        case ACT_CREATE_CHILD_WAIT:
            // Only asks for the cancellation. m_waiting and the dialog stay as they are until the
            // reply reaches OnEvent, which ends both.
            if (code == DLG_NET_CANCEL_NOTIFY_CANCEL)
                Links().gcCancelTransactions(GC_KIND_ACCOUNT_CREATE);
            break;
        case ACT_CREATE_CHILD_ERROR:
            if (Closes(code)) {
                // The box is removed before the controls come back, so the player can correct the
                // fields and send again.
                FrameDestroy(n->frameId);
                Enable(true);
            }
            break;
        case ACT_CREATE_CHILD_MESSAGE:
            if (Closes(code))
                Close();
            break;
        default: break;
        }
    }
    void OnEvent(const FrameMsgAppEvent* event) override {
        // Replies count only while a request is outstanding, so a second reply to the same request
        // does nothing.
        if (!event || event->sourceKey != 0 || event->code != GC_CODE_ACCOUNT_CREATE || !m_waiting)
            return;
        m_waiting = false;
        // A reply too short to carry its result counts as cancelled.
        uint32_t result = 1;
        // The size is tested first because the payload is copied as four bytes: a two-byte payload
        // leaves the result at 1, which ends the wait without a box.
        if (event->data && event->bytes >= sizeof(result))
            MemCopy(&result, event->data, sizeof(result));
        if (const FrameId wait = Child(ACT_CREATE_CHILD_WAIT))
            FrameDestroy(wait);
        // After success the controls stay disabled, and dismissing the message closes the wizard.
        // Result 1 enables them at once. Any other value goes into the error record as its code,
        // and the controls return when that box is dismissed.
        if (result == 0) {
            UiMessageBoxCreate(frameId, ACT_CREATE_CHILD_MESSAGE, TextEncode(TEXT_CREATED), true, false);
        } else if (result == 1) {
            Enable(true);
        } else {
            UiErrorRecord record;
            MemZero(&record, sizeof(record));
            record.code = result;
            UiErrorBoxCreate(frameId, ACT_CREATE_CHILD_ERROR, ERROR_KIND_ACCOUNT_CREATE, &record);
        }
    }

private:
    // Gives 0 when the wizard's own frame is gone, so callers need to test only the returned id.
    FrameId Child(int32_t code) const { return FrameIsValid(frameId) ? FrameGetChild(frameId, code) : 0; }
    bool    HasNext() const { return UiInterfaceStateGetNext(&m_state) != UI_INTERFACE_STATE_NONE; }

    // Brings the controls in line with the state and may be called at any time, as a font change
    // does without moving the page. A state that fails validation, or a frame that no longer
    // exists, leaves everything untouched.
    void Show() {
        const int32_t page = UiInterfaceStateGet(&m_state);
        if (!ALWAYS_TEXT(UiInterfaceStateValidate(&m_state, page), "m_state.ValidateState(state)") ||
            !FrameIsValid(frameId))
            return;
        UiEditControlsApplyTable(frameId, s_rows, ACT_CREATE_CHILDREN, (uint32_t)page, HasNext(),
                                 UiInterfaceStateGetBack(&m_state) != UI_INTERFACE_STATE_NONE);
        // Looked up after the table has been applied, because on the first call the title bar
        // exists only through its row.
        if (const FrameId title = Child(ACT_CREATE_CHILD_TOP_BAR))
            CtlTextSetCodedText(title, TextEncode(page == ACT_CREATE_PAGE_START ? TEXT_TITLE_START : TEXT_TITLE_EMAIL));
        if (FrameIsValid(frameId))
            FrameApplyForm(frameId, L"ActCreate-Base");
    }
    void Enable(bool enable) {
        // Passes HasNext along with the switch, so enabling the table again still respects whether
        // the page has a next link.
        if (FrameIsValid(frameId))
            UiEditControlsEnableTable(frameId, s_rows, ACT_CREATE_CHILDREN, enable, HasNext());
    }
    void Create() {
        const FrameId pane = Child(ACT_CREATE_CHILD_EMAIL);
        // Three things stop a request: one already under way, no e-mail pane, or fields that do
        // not all hold. The last is known from the ready marker, so the fields are not checked
        // again here.
        if (m_waiting || !pane || UiInterfaceStateGetNext(&m_state) != ACT_CREATE_PAGE_READY)
            return;
        Enable(false);
        DlgNetCancelCreate(frameId, ACT_CREATE_CHILD_WAIT);
        ActCrEmailFields fields;
        MemZero(&fields, sizeof(fields));
        // The pane fills the structure before this call returns; the next lines depend on that.
        FrameSendMsg(pane, ACT_CR_EMAIL_MSG_READ, &fields, nullptr);
        // Set before the request goes out, since OnEvent ignores any reply that finds it false.
        m_waiting = true;
        Links().gcAccountCreate(fields.address, fields.password);
        // This stack copy holds the password in plain text. It is wiped after the call that reads
        // it and before the function returns.
        MemWipe(&fields, sizeof(fields));
    }
    void Close() {
        // The frame lives on during the 0.25 second fade, so a second click could come in that
        // time. m_closing keeps it from notifying the parent and logging out twice.
        if (m_closing || !FrameIsValid(frameId))
            return;
        m_closing = true;
        FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
        FrameNotify(frameId, ACT_CREATE_NOTIFY_CLOSED, 0, 0);
        Links().gcLogout();
    }

    UiInterfaceState m_state;
    bool             m_chosen = false;
    uint32_t         m_territory = 0;
    bool             m_waiting = false;
    bool             m_closing = false;
};

// The start page's pane. It keeps no state of its own: a click on its one button goes up to the
// wizard, which records the choice and enables Next.
class CreateStart : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        const FrameId id = frameId;
        if (const FrameId border = FrameCreate(id, 0, ACT_CREATE_START_CHILD_BORDER, UiCtlPanelSkinProc, 0,
                                               L"BorderCreate")) {
            FrameSetMouseFlags(border, 0, ~0u);
            // Layer -1, against the banner's 1, keeps the border behind the other children.
            FrameSetDepthLayer(border, -1);
        }
        if (const FrameId button =
                FrameCreate(id, STYLE_RADIO, ACT_CREATE_START_CHILD_CREATE, UiCtlBtnProc, 0, L"BtnCreate"))
            CtlBtnSetCodedText(button, TextEncode(TEXT_CREATE_CHOICE));
        if (const FrameId banner = FrameCreate(id, 0, ACT_CREATE_START_CHILD_BANNER, CtlImgProc, 0, L"ImgBanner")) {
            FrameSetDepthLayer(banner, 1);
            Banner(banner);
        }
        if (const FrameId header = FrameCreate(id, 0, ACT_CREATE_START_CHILD_HEADER, CtlTextProc, 0, L"Header")) {
            FrameSetTextStyle(header, TEXT_STYLE_NOTE);
            CtlTextSetCodedText(header, TextEncode(TEXT_HEADER));
        }
        if (FrameIsValid(id))
            FrameApplyForm(id, L"ActCreate-CreateLogin");
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // The data sent is 1 because the wizard ignores a choice that carries anything else.
        if (n && n->controlId == ACT_CREATE_START_CHILD_CREATE && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotify(frameId, ACT_CREATE_START_NOTIFY_CHOSEN, 1, 0);
    }

private:
    static void Banner(FrameId image) {
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(BANNER_ART).c_str(), 0);
        if (!texture)
            return;
        const uint32_t op = UI_ART_TEX_OP, stageFlags = 0;
        HGrMaterial    material =
            GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, BANNER_MATERIAL_FLAGS, GR_SORT_DEFAULT);
        // Closed before the material is tested, so the texture handle is released when the
        // material fails as well. The material must therefore hold the texture by itself.
        HandleClose(texture);
        if (!material)
            return;
        const CtlImgTexture record = {material, Vec2{1, 1}, Vec2{0, 0}, Vec2{BANNER_WIDTH, BANNER_HEIGHT}};
        FrameSendMsg(image, CTL_IMG_MSG_SET_TEXTURE, &record, nullptr);
        // Closed once the image control has the record; the picture then depends on the control's
        // own hold on the material.
        HandleClose(material);
    }
};

// The panel art over the whole bar, in content layer 1.
class BottomBar : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // Bit 1 stands for content layer 1: layer flags 2 or 3 paint the bar, while 1 does not.
        if (paint && (paint->layerFlags & (1u << 1)))
            UiArtAddNineGridEven(frameId, paint->frame, UI_PANEL_ART, Coord2u{128, 128}, UI_ART_TEX_OP, 1, nullptr);
    }
};

}  // namespace

int32_t UiActCreateProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CreateWizard>(hdr, payload, reply);
}

int32_t UiActCreateStartProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CreateStart>(hdr, payload, reply);
}

int32_t UiActBottomBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<BottomBar>(hdr, payload, reply);
}
