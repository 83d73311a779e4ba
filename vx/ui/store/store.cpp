// The store window: its state machine over the page table, the shop's
// replies, the error and wait dialogs and the themed 3D background.
#include "vx/ui/store/store.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/frame/frdraw.h"
#include "engine/model/mdlapi.h"
#include "engine/text/text.h"
#include "vx/lang/lang.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/store/storecheckout.h"
#include "vx/ui/store/storefile.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/store/storepages.h"
#include "vx/ui/store/storerecord.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiinterfacestate.h"
#include "vx/ui/uilanguage.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsgstore.h"

namespace storebase {

constexpr unsigned MODELS = 5;
// The position in this list is the model number used by ThemeOfRow, ModelOfState and the weights,
// so the order must not change on its own.
constexpr uint32_t MODEL_FILES[MODELS] = {193159, 193156, 296983, 272066, 200569};
constexpr uint32_t MODEL_FLAGS = 0x82;
constexpr float    FADE_SECONDS = 0.25f;
constexpr float    COLOR_SMOOTH = 1.0f, WEIGHT_SMOOTH = 0.25f;
constexpr float    FOV = 1.309f, FAR_PLANE = 1000;
constexpr float    MODEL_OPACITY = 0.4f;
constexpr uint32_t MUSIC_SELECTOR = 4, MUSIC_CLOSED = 0xF1145736;
constexpr uint32_t OVERLAY_ART = 200556;
constexpr Coord2u  OVERLAY_DIMS = {256, 256};
constexpr float    OVERLAY_INSET = 105;  // the category states leave the bottom of the art out
constexpr uint32_t CLASS_FLAGS = 0x80;
constexpr uint32_t CLEAR_FLAGS = 3;  // colour and depth

constexpr TextId TEXT_PROCESSING = 41250, TEXT_CHECKOUT_FAILED = 41252, TEXT_OK = 23, TEXT_LEAVE = 38537,
                 TEXT_LEAVE_YES = 25, TEXT_LEAVE_NO = 26, TEXT_LANGUAGE_REFUSED = 40930;
constexpr uint32_t STYLE_PROCESSING = 0x30, STYLE_PROCESSING_CREATE = 0x8030;
constexpr uint32_t STYLE_CHECKOUT_FAILED = 0x88030, STYLE_LEAVE = 0x254030;
constexpr int32_t  CHILD_LANGUAGE = 32;  // the message box of a language the store does not offer

constexpr uint32_t STATUS_OK = 0, STATUS_BUSY = 11, STATUS_NO_ACCOUNT = 176;
constexpr uint32_t KIND_OPEN = 55, KIND_LIST = 56, KIND_PURCHASE = 59, KIND_PHONE = 190;

// Notifications the store hears.
constexpr uint32_t NOTIFY_DONE = 6, NOTIFY_CHOICE = 7;

// A background theme: the model shown, the colour and the music (0: unchanged).
struct Theme {
    int32_t  model;  // -1: the state's
    uint8_t  r, g, b;
    uint32_t music;
};

// Maps the product row on view to a background. Row 5 gives model 0 with the colour (4, 16, 97),
// and row 14 gives model 3. Rows in no range, such as 20 or 30, give black, leave the music as it
// is and let the state choose the model.
Theme ThemeOfRow(uint32_t row) {
    if (row <= 6 || row == 27 || (row >= 31 && row <= 36) || (row >= 43 && row <= 48))
        return {0, 4, 16, 97, 0xA916DEDA};
    if ((row >= 7 && row <= 13) || row == 28)
        return {1, 95, 66, 22, 0x41BDBC26};
    if (row == 14 || row == 15 || row == 29)
        return {3, 113, 63, 106, 0x6838B489};
    if (row == 16 || row == 17)
        return {2, 60, 25, 39, 0xF1145736};
    return {-1, 0, 0, 0, 0};
}

// Supplies the model when the theme names none. States not listed, the start page among them, use
// model 0.
int32_t ModelOfState(int32_t state) {
    switch (state) {
    case STORE_STATE_CONFIRM:
    case STORE_STATE_STORE_LAST: return 4;
    case STORE_STATE_PROMO: return 2;
    case STORE_STATE_STORE_START: return 1;
    default: return 0;
    }
}

// Counts the whole array including the terminator, so the result minus 1 is the last index. Taking
// the array by reference makes a plain pointer fail to compile instead of giving a wrong size.
template <size_t N> constexpr unsigned Chars(const wchar_t (&)[N]) { return (unsigned)N; }

// Relies on the category states being consecutive; other methods subtract the first one to get the
// category number.
bool IsCategory(int32_t state) { return state >= STORE_STATE_STORE_START && state <= STORE_STATE_STORE_LAST; }

// A damped value and its speed (smooth damping, Part of the runtime's math).
struct Damped {
    // The order matters, because the members are set by brace lists: {COLOR_SMOOTH, 1, 1, 0}
    // starts at its target of 1 with no speed.
    float smooth, current, target, velocity;
    // The velocity is kept from one step to the next, so a target changed halfway bends the
    // movement instead of restarting it.
    void  Step(float dt) { current = MathSmoothDamp(current, target, &velocity, smooth, dt); }
};

uint8_t ToByte(float v) {
    // Written as a negated comparison so that NaN also gives 0, which a cast to an integer could
    // not be relied on to do. Larger values stop at 255, and fractions are cut off.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : (uint8_t)v;
}

// Drives everything from one state number. Notifications, interface messages and shop replies
// change the state or its link to a next one, and ApplyState then shows the pages whose mask has
// that state's bit. Requests go out through the link table and are answered later as application
// events. While a request runs the window is disabled under a processing box, so each way a
// request can end has to enable it again or leave a dialog that will. UpdateTheme sets targets
// only; OnTiming moves towards them and OnCacheDraw draws the result.
class StoreBase : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        // Adds to the flags already present instead of replacing them.
        if (q->baseFlags)
            *q->baseFlags |= CLASS_FLAGS;
    }
    ~StoreBase() override {
        // Repeats what OnDestroy has done. Both calls do nothing the second time, because the
        // handles were set to null and the hold is tracked.
        CloseModels();
        HoldCapture(false);
    }

    void    OnCreate(const FrameMsgCreate* create) override;
    void    OnDestroy() override;
    void    OnTiming(const void* payload) override;
    void    OnPaint(const void* payload) override;
    void    OnFontSet(const FrameMsgFontSet*) override { m_cart.UpdateRegion(); }
    void    OnEvent(const FrameMsgAppEvent* event) override;
    void    OnNotify(const FrameMsgNotify* n) override;
    void    OnPreRender(const void* payload) override;
    void    OnCacheDraw(const FrameMsgCacheDraw* draw) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    const UiLinks& Links() const { return LinksGet<UiLinks>(); }
    int32_t State() const { return UiInterfaceStateGet(&m_state); }
    int32_t Next() const { return UiInterfaceStateGetNext(&m_state); }
    // Gives 0 when the window has no frame or the child does not exist, so callers test the result
    // before sending to it.
    FrameId Page(int32_t code) const { return frameId ? FrameGetChild(frameId, code) : 0; }
    bool    Linked() const { return m_account == STORE_ACCOUNT_LINKED; }

    void CloseModels();
    // No screenshot or frame capture while card, address or account
    // entries are on the screen.
    void HoldCapture(bool hold) {
        // Only a change is passed on. ApplyState calls this for each state it shows, and the test
        // keeps one hold matched by one release.
        if (hold != m_captureHeld)
            FrameCaptureHold(hold ? 1 : 0), m_captureHeld = hold;
    }
    void Close();
    void ApplyState();
    void GoToState(int32_t state) {
        // When the state machine reports no move, the pages are left alone and their fades are not
        // started again.
        if (UiInterfaceStateGoTo(&m_state, state))
            ApplyState();
    }
    void StepNext();
    void GoBack();
    void SetNext(int32_t state);
    void ClearNext();
    void EnableNextPages();
    bool Orderable() const;
    void UpdateCheckout();
    void UpdateTheme();
    void LeavePromo();
    void PointToLink();
    void Reopen();
    void RequestList();
    void LinkAccount();
    void Purchase();
    void CreateAccount();
    void ShowProcessing(int32_t code, uint32_t style);
    void ShowError(int32_t code, uint32_t kind, uint32_t status);
    void DestroyWaits();
    void DestroyChild(int32_t code) {
        if (const FrameId f = Page(code))
            FrameDestroy(f);
    }
    void OnStatus(const FrameMsgAppEvent* event);
    void OnList(const FrameMsgAppEvent* event);
    void OnPurchase(const FrameMsgAppEvent* event);
    void OnShowCategory(uint32_t category);
    void OnPayByPhone();
    void OnStoreGeometry(FrameRectF* out);

    HModel           m_models[MODELS] = {};
    Damped           m_color[3] = {{COLOR_SMOOTH, 1, 1, 0}, {COLOR_SMOOTH, 0, 0, 0}, {COLOR_SMOOTH, 0, 0, 0}};
    // Lent out by address through OnUiMsg, so borrowers may use it only while this window exists.
    StoreShopCart    m_cart;
    uint32_t         m_openArgument = 0;
    Damped           m_weights[MODELS] = {};
    // The product row last announced as on view; it chooses the theme in every state but the start
    // page.
    uint32_t         m_viewed = STORE_ROW_NONE;
    uint32_t         m_account = STORE_ACCOUNT_NONE;
    uint32_t         m_accountBefore = STORE_ACCOUNT_NONE;  // put back when an account step fails
    // The link page's last report on whether its entries will do. It is remembered so that a later
    // change of choice on that page can restore the enabled button without a new report.
    uint32_t         m_linkChoice = 0;
    // Remembers across the account steps what the user was heading for: OnList goes to the phone
    // page when this is set and to the checkout otherwise.
    uint32_t         m_payByPhone = 0;
    // Used once: OnList clears it before asking for the promotion page, so a later list does not
    // jump there again.
    uint32_t         m_openAtPromo = 0;
    uint32_t         m_failedPurchase = 0;  // the reply code of the purchase that failed
    // Tells whether there is a store to return to. A busy reply before the first list closes the
    // window; after it, the window is enabled again.
    bool             m_listSeen = false;
    // Set once and never cleared. The frame still exists during its closing fade, and this keeps
    // late replies and clicks from acting on it.
    bool             m_closing = false;
    bool             m_captureHeld = false;  // a page of private entries is shown
    UiInterfaceState m_state;
    // Scratch list filled anew for each model in OnCacheDraw; as a member it can keep its storage
    // between frames.
    TArray<HGrModel> m_draw;
};

// Prepares state, models and subscriptions, then starts the opening request. It does not call
// ApplyState, so it makes no page; pages come when a reply or a message moves the state.
void StoreBase::OnCreate(const FrameMsgCreate* create) {
    const StoreCreateRecord* record = create ? (const StoreCreateRecord*)create->createParam : nullptr;
    if (record) {
        m_openArgument = record->openArgument;
        m_cart.SetAccountFlags(record->accountFlags);
        m_openAtPromo = record->openAtPromo;
    } else {
        LogMsg(LOG_WARNING, "Store: opened without its creation record");
    }
    // One more state than the pages have: the mark of a possible next step.
    UiInterfaceStateInit(&m_state, STORE_STATES + 1, STORE_STATE_LINK);
    for (Damped& w : m_weights)
        w = {WEIGHT_SMOOTH, 0, 0, 0};
    m_color[0] = {COLOR_SMOOTH, 1, 1, 0};
    const float origin[3] = {0, 0, 0};
    // A model that cannot be made is logged and stays null. Drawing and closing both skip null
    // entries, so the store still works with a plainer background.
    for (unsigned i = 0; i < MODELS; ++i) {
        wchar_t path[3];
        FileIdToPath(MODEL_FILES[i], path);
        m_models[i] = ModelCreate(path, origin, MODEL_FLAGS, nullptr);
        if (!m_models[i])
            LogMsg(LOG_WARNING, "Store: background model %u could not be made", MODEL_FILES[i]);
    }
    // Subscribed before Reopen sends its request, since the reply arrives as an application event.
    for (uint32_t msg : {FRAME_MSG_TIMING, FRAME_MSG_FONT_SET, FRAME_MSG_APP_EVENT, FRAME_MSG_PRE_RENDER})
        FrameMsgSubscribe(frameId, msg);
    UiMsgSubscribe<UI_MSG_LOGOUT_STATE>(frameId);
    UiMsgSubscribe<UI_MSG_STORE_CART_ADDED>(frameId);
    UiMsgSubscribe<UI_MSG_STORE_SHOW_CATEGORY>(frameId);
    UiMsgSubscribe<UI_MSG_STORE_GET_CART>(frameId);
    UiMsgSubscribe<UI_MSG_STORE_SHOW_PRODUCT>(frameId);
    UiMsgSubscribe<UI_MSG_STORE_PAY_BY_PHONE>(frameId);
    UiMsgSubscribe<UI_MSG_STORE_BUSY>(frameId);
    UiMsgSubscribe<UI_MSG_STORE_CART_REMOVED>(frameId);
    UiMsgSubscribe<UI_MSG_STORE_SHOW_PROMO>(frameId);
    UiMsgSubscribe<UI_MSG_STORE_CART_COUNT>(frameId);
    Reopen();
    if (!FrameIsValid(frameId))
        return;
    // The store speaks the interface's language only where the store offers it.
    const int32_t language = UiLanguageGetPrimary(UI_LANGUAGE_TEXT);
    // A negative language is not checked at all. One that is not offered is always reverted, but
    // the message box appears only when the store itself was the reason.
    uint32_t      reason = UI_LANGUAGE_OFFERED;
    if (language >= 0 && !UiLanguageIsOffered((uint32_t)language, UI_LANGUAGE_TEXT, &reason)) {
        UiLanguageRevert();
        if (reason == UI_LANGUAGE_REFUSED_STORE)
            UiMessageBoxCreate(frameId, CHILD_LANGUAGE,
                               TextEncodeParams(TEXT_LANGUAGE_REFUSED, TEXT_PARAM_CODED1,
                                                TextEncode(LangGetName((TextLanguage)language)), 0),
                               false, false);
    }
}

// Undoes what lasts beyond the frame: the capture hold, the changed interface language, the
// models, the file cache, the shop session and the store's music.
void StoreBase::OnDestroy() {
    HoldCapture(false);
    UiLanguageRevert();
    CloseModels();
    StoreFileCacheClear();
    Links().gcStoreClose();
    Links().sndSetMusicState(MUSIC_SELECTOR, MUSIC_CLOSED);
}

void StoreBase::CloseModels() {
    // Setting each handle to null after closing it lets the destructor run the same loop again
    // without closing anything twice.
    for (HModel& model : m_models)
        if (model)
            HandleClose(model), model = nullptr;
}

// Starts the end and returns at once. The window is disabled and fades for a quarter of a second,
// and the fade's flag destroys the frame, so members stay usable until then. The parent is
// notified immediately, not after the fade.
void StoreBase::Close() {
    if (m_closing)
        return;
    m_closing = true;
    FrameEnable(frameId, 0);
    FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
    FrameNotify(frameId, NOTIFY_DONE, 0, 0);
}

// Brings the pages into line with the current state. Pages are created on first need; those
// outside the state are faded and disabled but not destroyed, so what was entered in them is still
// there after a step back.
void StoreBase::ApplyState() {
    const int32_t state = State();
    if (!ALWAYS_TEXT(state >= 0 && state < STORE_STATES, "m_state.ValidateState(state)"))
        return;
    UpdateTheme();
    const StorePage* pages = StorePagesGet();
    const bool       hasNext = Next() != UI_INTERFACE_STATE_NONE;
    // The window is tested again on every round, because creating a page or changing the focus can
    // run other code that destroys it.
    for (int32_t code = 0; code < STORE_PAGES && FrameIsValid(frameId); ++code) {
        const StorePage& row = pages[code];
        FrameId          page = Page(code);
        // Each page lists its states as a bit mask: in state 3 it is shown if its mask contains 1
        // << 3 = 8. A state number must therefore stay below the width of the mask.
        if (row.states & (1u << state)) {
            if (page) {
                FrameFadeOpacity(page, 0, 1, FADE_SECONDS, 0);
            } else {
                page = FrameCreate(frameId, row.style, code, row.proc, 0, row.name);
                if (!page)
                    continue;
                FrameSetDepthLayer(page, row.layer);
                FrameFadeOpacity(page, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
                if (row.panel)
                    FrameAddClass(page, StorePagePanelProc, 0);
            }
            if (row.focus) {
                const FrameId focus = FrameGetFocus();
                // The focus moves only when it lies outside the page, so applying the state again
                // does not pull the caret out of a field that is being filled in.
                if (!focus || (focus != page && !FrameIsAncestor(page, focus)))
                    FrameSetFocus(page);
            }
            // Pages marked as waiting for a next step start out disabled until the state has one.
            // EnableNextPages applies the same rule when only the link changes.
            FrameEnable(page, !row.whenNext || hasNext);
        } else if (page) {
            FrameFadeOpacity(page, 1, 0, FADE_SECONDS, 0);
            FrameEnable(page, 0);
        }
    }
    if (!FrameIsValid(frameId))
        return;
    HoldCapture(state == STORE_STATE_CHECKOUT || state == STORE_STATE_CREATE_LOGIN ||
                state == STORE_STATE_CREATE_NEW || state == STORE_STATE_LINK || state == STORE_STATE_LINK_LOGIN);
    if (state == STORE_STATE_LINK || state == STORE_STATE_LINK_LOGIN)
        UiMsgBroadcast<UI_MSG_STORE_LINK_SHOWN>();
    // Indexed by state, so the entries must follow the order of the states. A null entry means
    // that the base form applied just before is enough.
    static const wchar_t* const s_forms[STORE_STATES] = {
        L"Store-Checkout", nullptr, L"Store-CreateNew", L"Store-CreateNew", L"Store-Link", L"Store-Link",
        L"Store-PhonePay", nullptr, nullptr, nullptr, nullptr};
    FrameApplyForm(frameId, L"Store-Base");
    if (s_forms[state])
        FrameApplyForm(frameId, s_forms[state]);
    FrameClearContent(frameId);
}

// Follows the current state's link. With no link, or with the mark that stands for no page, it
// logs and stays, so the index into the page masks remains valid.
void StoreBase::StepNext() {
    const int32_t next = Next();
    // The mark past the last state only enables buttons; it is never a page.
    if (next < 0 || next >= STORE_STATES) {
        LogMsg(LOG_WARNING, "Store: no next page from state %d (link %d)", State(), next);
        return;
    }
    UiInterfaceStateNext(&m_state);
    ApplyState();
}

void StoreBase::GoBack() {
    if (UiInterfaceStateGetBack(&m_state) == UI_INTERFACE_STATE_NONE) {
        LogMsg(LOG_WARNING, "Store: no page before state %d", State());
        return;
    }
    UiInterfaceStateBack(&m_state);
    ApplyState();
    // The cart may have changed since that category was last shown, so its link to the checkout is
    // worked out again.
    if (IsCategory(State()))
        UpdateCheckout();
}

// Only records where the next step would lead and enables the buttons that depend on it; the move
// itself is StepNext. Linking a state to itself is refused, because stepping on would then go
// nowhere.
void StoreBase::SetNext(int32_t state) {
    if (Next() == state)
        return;
    if (state == State()) {
        LogMsg(LOG_WARNING, "Store: state %d cannot lead to itself", state);
        return;
    }
    UiInterfaceStateSetNext(&m_state, state);
    EnableNextPages();
}

void StoreBase::ClearNext() {
    if (Next() == UI_INTERFACE_STATE_NONE)
        return;
    UiInterfaceStateSetNext(&m_state, UI_INTERFACE_STATE_NONE);
    EnableNextPages();
}

// The pages that wait for a next step follow the current state's link.
void StoreBase::EnableNextPages() {
    // Needed because the link can change without a change of state, in which case ApplyState does
    // not run. The range test comes first because the state is used as a shift count below.
    const int32_t state = State();
    if (state < 0 || state >= STORE_STATES)
        return;
    const StorePage* pages = StorePagesGet();
    for (int32_t code = 0; code < STORE_PAGES; ++code)
        if (pages[code].whenNext && (pages[code].states & (1u << state)))
            if (const FrameId page = Page(code))
                FrameEnable(page, Next() != UI_INTERFACE_STATE_NONE);
}

// The link pages are where a checkout goes without a store account.
void StoreBase::PointToLink() {
    // The remembered choice is reset before the page is told to fill itself again, so an earlier
    // attempt does not count for this one.
    m_linkChoice = 0;
    if (const FrameId link = Page(STORE_CHILD_LINK_EXISTING))
        FrameSendMsg(link, STORE_PAGE_MSG_FILL, nullptr, nullptr);
    SetNext(STORE_STATE_LINK);
}

// At least one entry, and none of count 0.
bool StoreBase::Orderable() const {
    for (unsigned i = 0; i < m_cart.ItemCount(); ++i)
        if (m_cart.Item(i).count == 0)
            return false;
    return m_cart.ItemCount() > 0;
}

// Works out again whether the cart leads to the checkout and must run after every change of cart
// or of category. An orderable cart gets a link, to the checkout with a linked account and to the
// account pages without one, and the navigation bar's pulse is turned on. Otherwise link and pulse
// are removed. States outside the start page, the categories and the checkout are left alone.
void StoreBase::UpdateCheckout() {
    int32_t state = State();
    if (Orderable()) {
        if (state == STORE_STATE_CHECKOUT) {
            if (const FrameId page = Page(STORE_CHILD_CHECKOUT))
                FrameSendMsg(page, STORE_PAGE_MSG_UPDATE, nullptr, nullptr);
        } else if (state == STORE_STATE_START || IsCategory(state)) {
            const uint32_t on = 1;
            if (const FrameId bar = Page(STORE_CHILD_NAVBAR))
                FrameSendMsg(bar, STORE_NAVBAR_MSG_PULSE, &on, nullptr);
            if (Linked())
                SetNext(STORE_STATE_CHECKOUT);
            else
                PointToLink();
        }
        return;
    }
    // An emptied cart leaves the checkout if there is a state to go back to. A cart that merely
    // holds an entry of count 0 stays, so that the count can be corrected.
    if (state == STORE_STATE_CHECKOUT) {
        if (m_cart.ItemCount() == 0 && UiInterfaceStateGetBack(&m_state) != UI_INTERFACE_STATE_NONE) {
            UiInterfaceStateBack(&m_state);
            ApplyState();
            // This call cannot repeat itself further, because the state is now a category and no
            // longer the checkout.
            if (IsCategory(State()))
                UpdateCheckout();
        }
        if (const FrameId page = Page(STORE_CHILD_CHECKOUT))
            FrameSendMsg(page, STORE_PAGE_MSG_UPDATE, nullptr, nullptr);
        // Read again, since the step back above may have changed it and the test below must use
        // the new one.
        state = State();
    }
    if (state == STORE_STATE_CHECKOUT || state == STORE_STATE_START || IsCategory(state)) {
        ClearNext();
        const uint32_t off = 0;
        if (const FrameId bar = Page(STORE_CHILD_NAVBAR))
            FrameSendMsg(bar, STORE_NAVBAR_MSG_PULSE, &off, nullptr);
    }
}

// Sets where colours and weights should go and leaves the movement to OnTiming, so a change of
// theme blends over several frames. The start page ignores the product last viewed and uses black
// with its own model.
void StoreBase::UpdateTheme() {
    const int32_t state = State();
    Theme         theme = state == STORE_STATE_START ? Theme{-1, 0, 0, 0, 0} : ThemeOfRow(m_viewed);
    if (theme.model < 0)
        theme.model = ModelOfState(state);
    m_color[0].target = theme.r, m_color[1].target = theme.g, m_color[2].target = theme.b;
    // One model's weight heads for 1 and the others for 0, which fades the old model out while the
    // new one comes in.
    for (unsigned i = 0; i < MODELS; ++i)
        m_weights[i].target = (int32_t)i == theme.model ? 1.0f : 0.0f;
    if (theme.music)
        Links().sndSetMusicState(MUSIC_SELECTOR, theme.music);
}

// The promotion page returns to the state it came from, while a category returns to the start
// page. In any other state the call does nothing.
void StoreBase::LeavePromo() {
    const int32_t state = State();
    if (state == STORE_STATE_PROMO) {
        UiInterfaceStateBack(&m_state);
        ApplyState();
        if (IsCategory(State()))
            UpdateCheckout();
    } else if (IsCategory(state)) {
        GoToState(STORE_STATE_START);
    }
}

// An older wait dialog is replaced, not stacked, and the new one stands before the request goes
// out, so that the opening can be cancelled from the beginning.
void StoreBase::Reopen() {
    DestroyChild(STORE_CHILD_NET_WAIT);
    DlgNetCancelCreate(frameId, STORE_CHILD_NET_WAIT);
    Links().gcStoreBegin(m_openArgument);
}

void StoreBase::RequestList() {
    if (Linked())
        Links().gcStoreProductList();
    else
        Links().gcStoreProductListUnlinked();
}

// Disables the window before showing the box. Nothing here enables it again: that is left to the
// reply handlers, to the error dialogs' answers or to a caller whose request was not sent.
void StoreBase::ShowProcessing(int32_t code, uint32_t style) {
    FrameEnable(frameId, 0);
    DestroyChild(code);
    const FrameId text = FrameCreate(frameId, style, code, CtlTextProc, 0, nullptr);
    if (!text)
        return;
    FrameAddClass(text, UiCtlDlgProc, 0);
    CtlTextSetCodedText(text, TextEncode(TEXT_PROCESSING));
}

void StoreBase::LinkAccount() {
    const FrameId page = Page(STORE_CHILD_LINK_EXISTING);
    if (!page) {
        LogMsg(LOG_WARNING, "Store: a link asked for without the link page");
        return;
    }
    StoreLinkRecord record;
    // Wiped before use, so whatever the page leaves unfilled reads as zero.
    MemWipe(&record, sizeof(record));
    FrameSendMsg(page, STORE_LINK_MSG_ACCOUNT, nullptr, &record);
    // The last character is forced to zero in both texts, so they end inside their arrays even if
    // the page filled them completely.
    record.account[STORE_LINK_ACCOUNT_CHARS - 1] = 0;
    record.password[STORE_LINK_PASSWORD_CHARS - 1] = 0;
    ShowProcessing(STORE_CHILD_ACCOUNT_BUSY, STYLE_PROCESSING);
    // A retry arrives with the account already pending. Skipping the copy then preserves the real
    // earlier value: none, then pending, then a retry still leaves none to go back to.
    if (m_account != STORE_ACCOUNT_PENDING)
        m_accountBefore = m_account;
    m_account = STORE_ACCOUNT_PENDING;
    Links().gcStoreLink(record.account, record.password);
    // Removes the password from the stack as soon as the call has returned.
    MemWipe(&record, sizeof(record));
}

// The checkout page fills the order; the card texts live in it only until
// the login layer has taken them.
void StoreBase::Purchase() {
    const FrameId page = Page(STORE_CHILD_CHECKOUT);
    if (!page) {
        LogMsg(LOG_WARNING, "Store: an order asked for without the checkout page");
        return;
    }
    StoreOrder order;
    MemWipe(&order, sizeof(order));
    FrameSendMsg(page, STORE_PAGE_MSG_FILL, nullptr, &order);
    // Filling the order runs the page's code, which may end in this window being destroyed. The
    // order is wiped on that way out too, before anything else uses the window.
    if (!FrameIsValid(frameId)) {
        MemWipe(&order, sizeof(order));
        return;
    }
    ShowProcessing(STORE_CHILD_BUSY, STYLE_PROCESSING);
    // If nothing was sent, no reply will come to take the box down, so it is removed and the
    // window enabled here.
    if (!StoreOrderSend(&order)) {
        DestroyChild(STORE_CHILD_BUSY);
        FrameEnable(frameId, 1);
    }
    MemWipe(&order, sizeof(order));
}

// The account pages fill one record, CreateNew first; it lives only until
// the login layer has taken it.
void StoreBase::CreateAccount() {
    // Both pages must exist, as each holds half of the record. They do after the user has walked
    // through them, because ApplyState hides pages without destroying them.
    const FrameId personal = Page(STORE_CHILD_CREATE_NEW), login = Page(STORE_CHILD_CREATE_LOGIN);
    if (!personal || !login) {
        LogMsg(LOG_WARNING, "Store: a new account asked for without the account pages");
        return;
    }
    StoreAccountRecord record;
    MemWipe(&record, sizeof(record));
    FrameSendMsg(personal, STORE_PAGE_MSG_FILL, &record, nullptr);
    // Each page's code may destroy the window or the other page, so both are tested between the
    // two messages.
    if (FrameIsValid(frameId) && FrameIsValid(login))
        FrameSendMsg(login, STORE_PAGE_MSG_FILL, &record, nullptr);
    if (!FrameIsValid(frameId)) {
        MemWipe(&record, sizeof(record));
        return;
    }
    // The order of this list is the order in which the request expects the texts. The list of
    // lengths below has to match it entry by entry, or a terminator would land at the wrong place.
    wchar_t* const texts[16] = {record.accountName, record.password,  record.question,   record.answer,
                                record.firstName,   record.lastName,  record.street1,    record.street2,
                                record.city,        record.stateCode, record.otherState, record.countryCode,
                                record.blank,       record.postalCode, record.phone,     record.email};
    const unsigned chars[16] = {Chars(record.accountName), Chars(record.password),  Chars(record.question),
                                Chars(record.answer),      Chars(record.firstName), Chars(record.lastName),
                                Chars(record.street1),     Chars(record.street2),   Chars(record.city),
                                Chars(record.stateCode),   Chars(record.otherState), Chars(record.countryCode),
                                Chars(record.blank),       Chars(record.postalCode), Chars(record.phone),
                                Chars(record.email)};
    // Ends every text at the last place of its own array: an array of 4 characters gets its zero
    // at index 3.
    for (unsigned t = 0; t < 16; ++t)
        texts[t][chars[t] - 1] = 0;
    const uint32_t values[5] = {record.birthYear, record.birthMonth, record.birthDay, record.choice, record.terms};
    ShowProcessing(STORE_CHILD_ACCOUNT_BUSY, STYLE_PROCESSING_CREATE);
    // As in LinkAccount, a retry must not overwrite the remembered account with the pending one.
    if (m_account != STORE_ACCOUNT_PENDING)
        m_accountBefore = m_account;
    m_account = STORE_ACCOUNT_PENDING;
    Links().gcStoreCreateAccount(values, texts);
    MemWipe(&record, sizeof(record));
}

// Clears the waits and any older box with the same code, then shows the new one. The window is not
// enabled here; OnNotify decides that from the answer, which it recognises by the box's code.
void StoreBase::ShowError(int32_t code, uint32_t kind, uint32_t status) {
    DestroyWaits();
    DestroyChild(code);
    UiErrorRecord record = {};
    record.code = status;
    UiErrorBoxCreate(frameId, code, kind, &record);
}

void StoreBase::DestroyWaits() {
    DestroyChild(STORE_CHILD_NET_WAIT);
    DestroyChild(STORE_CHILD_ACCOUNT_BUSY);
}

void StoreBase::OnEvent(const FrameMsgAppEvent* event) {
    // Replies may still arrive during the closing fade and are dropped, since acting on them would
    // bring pages back.
    if (!event || m_closing)
        return;
    switch (event->code) {
    case GC_STORE_CODE_BEGIN: OnStatus(event); break;
    case GC_STORE_CODE_PRODUCT_LIST: OnList(event); break;
    case GC_STORE_CODE_CARD:
    case GC_STORE_CODE_PHONE: OnPurchase(event); break;
    default: break;
    }
}

// The waits stay until the list or an error dialog comes, so a list that
// never comes can still be cancelled.
void StoreBase::OnStatus(const FrameMsgAppEvent* event) {
    uint32_t status = 0;
    if (!StoreReadStatus(event, &status))
        return;
    switch (status) {
    case STATUS_OK:
        // A pending account stays pending even on success. The mark tells OnList that this list
        // completes an account step, and OnList then makes it linked.
        if (m_account != STORE_ACCOUNT_PENDING)
            m_account = STORE_ACCOUNT_LINKED;
        Links().gcStoreProductList();
        break;
    case STATUS_NO_ACCOUNT:
        // Having no account is not an error: the catalogue is requested in its unlinked form, and
        // an account is asked for only on the way to an order.
        m_account = STORE_ACCOUNT_NONE;
        Links().gcStoreProductListUnlinked();
        break;
    case STATUS_BUSY: ShowError(STORE_CHILD_ERROR_BUSY, KIND_OPEN, status); break;
    default:
        // A failed account step leaves the account as it was.
        if (m_account == STORE_ACCOUNT_PENDING)
            m_account = m_accountBefore;
        ShowError(STORE_CHILD_ERROR_OPEN, KIND_OPEN, status);
        break;
    }
}

// Completes both the opening and an account step. An unreadable list changes nothing and leaves
// the wait dialog up; a failed one shows an error that offers another try.
void StoreBase::OnList(const FrameMsgAppEvent* event) {
    StoreShopList list = {};
    if (!StoreReadShopList(event, &list))
        return;
    if (list.status != STATUS_OK) {
        ShowError(STORE_CHILD_ERROR_LIST, KIND_LIST, list.status);
        return;
    }
    DestroyWaits();
    m_cart.ImportShopList(list);
    m_listSeen = true;
    if (m_account == STORE_ACCOUNT_PENDING) {
        const int32_t target = m_payByPhone ? STORE_STATE_PHONE : STORE_STATE_CHECKOUT;
        GoToState(target);
        // After an account step, going back should lead to the start page and not into the login
        // pages just completed, so the back link is set explicitly.
        UiInterfaceStateSetBackLink(&m_state, target, STORE_STATE_START);
        m_account = STORE_ACCOUNT_LINKED;
    } else {
        GoToState(STORE_STATE_START);
    }
    // Applying the state above may have ended the window, so this is tested before it is used
    // again.
    if (!FrameIsValid(frameId))
        return;
    if (m_openAtPromo == 1) {
        m_openAtPromo = 0;
        UiMsgBroadcast<UI_MSG_STORE_SHOW_PROMO>();
    }
    FrameEnable(frameId, 1);
    // Comes last because the link to the checkout depends on the new state, the imported cart and
    // the account, all of which were set above.
    UpdateCheckout();
}

void StoreBase::OnPurchase(const FrameMsgAppEvent* event) {
    StorePurchase purchase = {};
    const bool    read = StoreReadPurchase(event, &purchase);
    // The processing box goes away whatever the reply says, before its content is judged.
    DestroyChild(STORE_CHILD_BUSY);
    if (!read) {
        // Unreadable: neither a success nor a failure to report; the store
        // is usable again.
        FrameEnable(frameId, 1);
        return;
    }
    if (purchase.status != STATUS_OK) {
        // Card and phone replies share this handler. The code is kept so that a retry from the
        // error box repeats only a card order. The window stays disabled until that box is
        // answered.
        m_failedPurchase = event->code;
        ShowError(STORE_CHILD_ERROR_BUY, KIND_PURCHASE, purchase.status);
        UiMsgBroadcast<UI_MSG_STORE_PURCHASE_DONE>(UiMsgStorePurchase{0});
        return;
    }
    GoToState(STORE_STATE_CONFIRM);
    // The mark past the last state enables the confirmation's buttons without giving them a page
    // to step to.
    SetNext(STORE_STATE_NEXT_MARK);
    if (const FrameId confirm = Page(STORE_CHILD_CONFIRM))
        FrameSendMsg(confirm, STORE_ORDER_MSG_SET, &purchase.record, nullptr);
    m_cart.MarkPaid(purchase);
    Links().missionResetChapterMasks();
    FrameEnable(frameId, 1);
    UiMsgBroadcast<UI_MSG_STORE_PURCHASE_DONE>(UiMsgStorePurchase{1});
}

void StoreBase::OnShowCategory(uint32_t category) {
    // The number counts from the first category state, so the largest one allowed is the distance
    // between the last and the first. The test runs on the unsigned value, which also rejects a
    // negative number that was converted.
    if (category > (uint32_t)(STORE_STATE_STORE_LAST - STORE_STATE_STORE_START)) {
        LogMsg(LOG_WARNING, "Store: category %u refused", category);
        return;
    }
    bool back = false;
    // The promotion page is left by a step back before the category is entered. That step alone
    // does not update the pages, hence the flag for the case below.
    if (State() == STORE_STATE_PROMO) {
        UiInterfaceStateBack(&m_state);
        back = true;
    }
    // A step back that landed on the category still needs its pages.
    if (!UiInterfaceStateGoTo(&m_state, STORE_STATE_STORE_START + (int32_t)category)) {
        if (back)
            ApplyState();
    } else {
        ApplyState();
    }
    if (!FrameIsValid(frameId))
        return;
    UpdateCheckout();
    UiMsgBroadcast<UI_MSG_STORE_CATEGORY_SHOWN>(UiMsgStoreCategory{category});
}

void StoreBase::OnPayByPhone() {
    // Kept so that OnList continues to the phone page if an account has to be linked first.
    m_payByPhone = 1;
    if (Linked())
        SetNext(STORE_STATE_PHONE);
    else
        PointToLink();
    // Follows the link just set, either straight to the phone page or to the account pages on the
    // way there.
    StepNext();
}

// The Store page asks where the cart button is, in its own coordinates.
void StoreBase::OnStoreGeometry(FrameRectF* out) {
    // Only the corner is mapped and the size is carried over: a button at (10, 5) to (50, 25)
    // whose corner maps to (110, 45) becomes (110, 45) to (150, 65). If either page is missing,
    // the caller's rectangle is left untouched.
    const FrameId bar = Page(STORE_CHILD_NAVBAR), store = Page(STORE_CHILD_STORE);
    if (!out || !bar || !store)
        return;
    FrameRectF rect = {};
    FrameSendMsg(bar, STORE_NAVBAR_MSG_RECT, nullptr, &rect);
    const Vec2 at = FrameMapPoint(bar, {rect.x0, rect.y0}, store);
    *out = {at.x, at.y, at.x + (rect.x1 - rect.x0), at.y + (rect.y1 - rect.y0)};
}

// Sorts notifications by the child that sent them. The state is read once at the start, so tests
// in the cases refer to the state before their own actions change it.
void StoreBase::OnNotify(const FrameMsgNotify* n) {
    if (!n || m_closing)
        return;
    const uint32_t id = n->notifyId;
    const int32_t  state = State();
    switch (n->controlId) {
    case STORE_CHILD_BTN_CANCEL:
    case STORE_CHILD_BTN_PREV:
        if (id == NOTIFY_DONE)
            GoBack(), StorePlaySound();
        break;
    case STORE_CHILD_BTN_NEXT:
        if (id == NOTIFY_DONE)
            StepNext(), StorePlaySound();
        break;
    case STORE_CHILD_BTN_SHOP_PREV:
        if (id == NOTIFY_DONE)
            GoToState(STORE_STATE_START), StorePlaySound();
        break;
    case STORE_CHILD_CHECKOUT:
        // The checkout page lives on while hidden, so its reports count only while it is the
        // current state.
        if (state != STORE_STATE_CHECKOUT)
            break;
        if (id == NOTIFY_DONE) {
            // The page reports whether its entries are complete. That only enables the order
            // button; the order itself is sent when that button reports under its own code.
            if (n->notifyData)
                SetNext(STORE_STATE_NEXT_MARK);
            else
                ClearNext();
        } else if (id == NOTIFY_CHOICE) {
            // The checkout page gives up: it fades out under a message box whose OK button closes
            // the store.
            FrameFadeOpacity(n->frameId, 1, 0, FADE_SECONDS, 0);
            DestroyChild(STORE_CHILD_CHECKOUT_FAIL);
            if (const FrameId box = UiDlgMsgCreate(frameId, STYLE_CHECKOUT_FAILED, STORE_CHILD_CHECKOUT_FAIL)) {
                FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncode(TEXT_CHECKOUT_FAILED), nullptr);
                DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_OK, TextEncode(TEXT_OK));
            }
        }
        break;
    case STORE_CHILD_CHECKOUT_NEXT:
        if (id == NOTIFY_DONE)
            Purchase(), StorePlaySound();
        break;
    case STORE_CHILD_CONFIRM:
        if (id == NOTIFY_DONE) {
            Close();
        } else if (id == NOTIFY_CHOICE) {
            // Starts over after an order. The cart is emptied first, so the start page has nothing
            // left to check out, and the store page is told to fill itself again because it may
            // still exist from before.
            m_cart.Clear();
            UiInterfaceStateSet(&m_state, STORE_STATE_START);
            ClearNext();
            ApplyState();
            if (const FrameId store = Page(STORE_CHILD_STORE))
                FrameSendMsg(store, STORE_PAGE_MSG_FILL, nullptr, nullptr);
        }
        break;
    case STORE_CHILD_CREATE_LOGIN:
        if (id == NOTIFY_DONE && state == STORE_STATE_CREATE_LOGIN)
            n->notifyData ? SetNext(STORE_STATE_NEXT_MARK) : ClearNext();
        break;
    case STORE_CHILD_CREATE_NEW:
        // Complete personal details lead on to the login page. The login page, by contrast, only
        // sets the mark, since its button sends the request instead of turning a page.
        if (id == NOTIFY_DONE && state == STORE_STATE_CREATE_NEW)
            n->notifyData ? SetNext(STORE_STATE_CREATE_LOGIN) : ClearNext();
        break;
    case STORE_CHILD_NEW_NEXT:
        if (id == NOTIFY_DONE)
            CreateAccount(), StorePlaySound();
        break;
    case STORE_CHILD_LINK_EXISTING:
        // A choice of 0 means a new account, which leads to the creation pages. Any other
        // notification here means an existing account: a report updates the remembered answer, a
        // mere choice reuses it, and the answer decides whether the login button is enabled.
        if (id == NOTIFY_CHOICE && n->notifyData == 0) {
            GoToState(STORE_STATE_LINK);
            SetNext(STORE_STATE_CREATE_NEW);
        } else if (id == NOTIFY_DONE || id == NOTIFY_CHOICE) {
            if (id == NOTIFY_DONE)
                m_linkChoice = n->notifyData ? 1 : 0;
            GoToState(STORE_STATE_LINK_LOGIN);
            m_linkChoice ? SetNext(STORE_STATE_NEXT_MARK) : ClearNext();
        }
        break;
    case STORE_CHILD_LOGIN_NEXT:
        if (id == NOTIFY_DONE)
            LinkAccount(), StorePlaySound();
        break;
    case STORE_CHILD_LOGO:
        if (id == NOTIFY_DONE)
            StorePlaySound(), LeavePromo();
        break;
    case STORE_CHILD_PROMO:
        if (id == NOTIFY_DONE)
            LeavePromo();
        break;
    case STORE_CHILD_PHONE:
        if (id == NOTIFY_DONE) {
            // The phone page is left first, so that the error box stands over the page the user
            // returns to. Without a record the error is shown with status 0.
            GoBack();
            const GcStoreProductInfoRecord* info = (const GcStoreProductInfoRecord*)n->notifyData;
            ShowError(STORE_CHILD_ERROR_PHONE, KIND_PHONE, info ? info->result : 0);
        }
        break;
    case STORE_CHILD_NAVBAR:
        if (id == STORE_NOTIFY_CHECKOUT) {
            // A stale press: the bar's checkout is shut while the cart cannot be ordered.
            if (!Orderable() || !(state == STORE_STATE_PROMO || state == STORE_STATE_START || IsCategory(state))) {
                LogMsg(LOG_WARNING, "Store: checkout refused in state %d", state);
                break;
            }
            // Clears an earlier phone attempt; otherwise OnList would go to the phone page after
            // an account step.
            m_payByPhone = 0;
            if (Linked()) {
                SetNext(STORE_STATE_CHECKOUT);
                StepNext();
                // Looked up only after the step, because the first visit to the checkout is what
                // creates its page.
                if (const FrameId page = Page(STORE_CHILD_CHECKOUT))
                    FrameSendMsg(page, STORE_PAGE_MSG_UPDATE, nullptr, nullptr);
            } else {
                m_linkChoice = 0;
                SetNext(STORE_STATE_LINK);
                StepNext();
            }
        } else if (id == STORE_NOTIFY_LEAVE) {
            // An empty cart has nothing to lose, so the store closes without asking.
            if (m_cart.ItemCount() == 0) {
                Close();
            } else {
                DestroyChild(STORE_CHILD_LEAVE);
                if (const FrameId box = UiDlgMsgCreate(frameId, STYLE_LEAVE, STORE_CHILD_LEAVE)) {
                    FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncode(TEXT_LEAVE), nullptr);
                    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_YES, TextEncode(TEXT_LEAVE_YES));
                    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_NO, TextEncode(TEXT_LEAVE_NO));
                }
            }
        }
        break;
    case STORE_CHILD_STORE:
        if (id == NOTIFY_DONE)
            OnStoreGeometry((FrameRectF*)n->notifyData);
        break;
    case STORE_CHILD_LEAVE:
        if (id == DLG_MSG_NOTIFY_BTN_YES) {
            // The cart is emptied before the bar is told to leave, so a leave notification that
            // follows finds it empty and closes instead of asking again.
            m_cart.Clear();
            if (const FrameId bar = Page(STORE_CHILD_NAVBAR))
                FrameSendMsg(bar, STORE_NAVBAR_MSG_LEAVE, nullptr, nullptr);
        }
        break;
    case STORE_CHILD_NET_WAIT:
        if (id == DLG_NET_CANCEL_NOTIFY_CANCEL) {
            FrameDestroy(n->frameId);
            Close();
        }
        break;
    case STORE_CHILD_CHECKOUT_FAIL:
        if (id == DLG_MSG_NOTIFY_BTN_OK)
            Close();
        break;
    case STORE_CHILD_ERROR_OPEN:
        if (id == UI_BOX_NOTIFY_DONE) {
            // On the two link states there is no page worth returning to after a failure, so
            // dismissing the box closes the store. Elsewhere it only makes the window usable
            // again.
            if (state == STORE_STATE_LINK || state == STORE_STATE_LINK_LOGIN)
                Close();
            else
                FrameEnable(frameId, 1);
        } else if (id == UI_BOX_NOTIFY_YES) {
            // A retry repeats the step that failed, which is told from the state: the creation
            // request, the opening or the login.
            if (state == STORE_STATE_CREATE_LOGIN)
                CreateAccount();
            else if (state == STORE_STATE_LINK)
                Reopen();
            else if (state == STORE_STATE_LINK_LOGIN)
                LinkAccount();
        }
        break;
    case STORE_CHILD_ERROR_LIST:
        if (id == UI_BOX_NOTIFY_DONE) {
            Close();
        } else if (id == UI_BOX_NOTIFY_YES) {
            // Waited for as at the opening, so it can be cancelled.
            DestroyChild(STORE_CHILD_NET_WAIT);
            DlgNetCancelCreate(frameId, STORE_CHILD_NET_WAIT);
            RequestList();
        }
        break;
    case STORE_CHILD_ERROR_BUY:
        if (id == UI_BOX_NOTIFY_DONE) {
            FrameEnable(frameId, 1);
        } else if (id == UI_BOX_NOTIFY_YES) {
            // A failed phone purchase is the phone page's to repeat, never a card order.
            if (m_failedPurchase == GC_STORE_CODE_CARD)
                Purchase();
            else
                FrameEnable(frameId, 1);
        }
        break;
    case STORE_CHILD_ERROR_BUSY:
        if (id == UI_BOX_NOTIFY_DONE) {
            // Busy before any list: nothing to go back to.
            if (m_listSeen)
                FrameEnable(frameId, 1);
            else
                Close();
        }
        break;
    default: break;
    }
}

int32_t StoreBase::OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    // Logging out and the request for the cart are handled before the test for closing. The cart
    // can therefore still be reached during the closing fade, while the other messages are
    // ignored.
    if (UiMsgPayload<UI_MSG_LOGOUT_STATE>(msgId, payload)) {
        Close();
        return 0;
    }
    if (StoreShopCart** cart = UiMsgReplySlot<UI_MSG_STORE_GET_CART>(msgId, reply)) {
        *cart = &m_cart;
        *answered = true;
        return 0;
    }
    if (m_closing)
        return 0;
    if (UiMsgPayload<UI_MSG_STORE_CART_ADDED>(msgId, payload) || UiMsgPayload<UI_MSG_STORE_CART_REMOVED>(msgId, payload) ||
        UiMsgPayload<UI_MSG_STORE_CART_COUNT>(msgId, payload)) {
        UpdateCheckout();
    } else if (const UiMsgStoreCategory* c = UiMsgPayload<UI_MSG_STORE_SHOW_CATEGORY>(msgId, payload)) {
        OnShowCategory(c->category);
    } else if (msgId == (uint32_t)UI_MSG_STORE_SHOW_PROMO) {
        // Sets the state directly and gives it a back link to the start page, so that LeavePromo
        // has somewhere to go wherever the request came from.
        UiInterfaceStateSet(&m_state, STORE_STATE_PROMO);
        UiInterfaceStateSetBackLink(&m_state, STORE_STATE_PROMO, STORE_STATE_START);
        ApplyState();
    } else if (const UiMsgStoreRow* r = UiMsgPayload<UI_MSG_STORE_SHOW_PRODUCT>(msgId, payload)) {
        // The browse page announces the product it shows again: the same
        // row keeps the theme (state changes update it themselves).
        if (r->row != m_viewed) {
            m_viewed = r->row;
            UpdateTheme();
        }
    } else if (UiMsgPayload<UI_MSG_STORE_PAY_BY_PHONE>(msgId, payload)) {
        OnPayByPhone();
    } else if (msgId == (uint32_t)UI_MSG_STORE_BUSY) {
        // Shows the same box that Purchase uses, so OnPurchase takes it down when the reply comes.
        ShowProcessing(STORE_CHILD_BUSY, STYLE_PROCESSING);
    }
    return 0;
}

void StoreBase::OnTiming(const void* payload) {
    const float* times = (const float*)payload;
    // The first float of the payload is the time passed. A missing payload and a zero, negative or
    // NaN time all end as 0, and nothing moves in that frame.
    const float  dt = times && times[0] > 0 ? times[0] : 0;
    if (!(dt > 0))
        return;
    for (Damped& c : m_color)
        c.Step(dt);
    for (Damped& w : m_weights)
        w.Step(dt);
}

void StoreBase::OnPreRender(const void*) {
    const int32_t state = State();
    // The start page asks for the files of categories 0 and 1, and a category page for its own.
    // Other states request none.
    if (state == STORE_STATE_START) {
        StoreFileRequestCategory(0);
        StoreFileRequestCategory(1);
    } else if (IsCategory(state)) {
        StoreFileRequestCategory((unsigned)(state - STORE_STATE_STORE_START));
    }
}

// The art over the pages' background, except on the start and promotion pages.
void StoreBase::OnPaint(const void* payload) {
    const FramePaintParam* paint = (const FramePaintParam*)payload;
    if (!paint || !(paint->layerFlags & 1))
        return;
    const int32_t state = State();
    // The height must be above zero because it divides the inset below.
    if (state == STORE_STATE_PROMO || state == STORE_STATE_START || !(paint->height > 0))
        return;
    const float inset = IsCategory(state) ? OVERLAY_INSET : 0;
    // The art is cut in proportion to the inset: at a height of 525 the shown part is 1 - 105 /
    // 525 = 0.8, so 204.8 of the 256 rows are used. A category page no taller than the inset shows
    // none of it.
    const float shown = inset < paint->height ? 1 - inset / paint->height : 0;
    UiArtAddRegion(frameId, paint->client, OVERLAY_ART, OVERLAY_DIMS, {0, 0},
                   {(float)OVERLAY_DIMS.x, OVERLAY_DIMS.y * shown}, UI_ART_TEX_OP, 0, 0, nullptr);
}

// Clears the area to the damped colour and draws each visible model over it. Both transforms are
// pushed first and popped in reverse at the end, so nothing in between may return early.
void StoreBase::OnCacheDraw(const FrameMsgCacheDraw* draw) {
    if (!draw)
        return;
    const float elapsed = draw->elapsed > 0 ? draw->elapsed : 0;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetProjection(frameId, FOV, FAR_PLANE, 0);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {-60, 0, 0}, {0, 0, 0}, {0, 0, -1});
    GrDeviceSetViewport(nullptr, draw->left, draw->bottom, draw->right, draw->top);
    // Packs the colour with full opacity on top and red, green and blue below: (4, 16, 97) becomes
    // 0xFF041061.
    const uint32_t color =
        0xFF000000u | (uint32_t)ToByte(m_color[0].current) << 16 | (uint32_t)ToByte(m_color[1].current) << 8 |
        ToByte(m_color[2].current);
    GrDeviceClear(nullptr, CLEAR_FLAGS, &color);
    for (unsigned i = 0; i < MODELS; ++i) {
        // A model at full weight is still see-through: 1 * 0.4 * 255 gives an alpha of 102. One
        // whose alpha falls below 1 is skipped, and its animation does not advance either.
        const uint8_t alpha = ToByte(m_weights[i].current * MODEL_OPACITY * 255);
        if (!m_models[i] || !alpha)
            continue;  // an invisible model is not drawn
        // The list is shared by all models, so it is emptied before each one; otherwise the parts
        // of the previous model would be drawn again with the wrong alpha.
        m_draw.Clear();
        ModelAnimate(m_models[i], elapsed, &m_draw, 0);
        if (!m_draw.Count())
            continue;
        for (unsigned p = 0; p < m_draw.Count(); ++p)
            GrModelSetAlpha(m_draw[p], alpha);
        GrModelCaptureTransforms(m_draw.Count(), m_draw.Ptr());
        GrDeviceRenderModels(nullptr, m_draw.Count(), m_draw.Ptr(), 0);
        GrDeviceFlush(nullptr);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

}  // namespace storebase

int32_t StoreBaseProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<storebase::StoreBase>(hdr, payload, reply);
}
