// The message box, made of controls.
//
// The text is a markup text control shown through a scrolling view, so a
// long text scrolls and its links reach the owner; the buttons and the check
// box take the keyboard focus so that Tab moves between them.
#include "engine/dialog/dlgmsg.h"

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlview.h"
#include "engine/event/event.h"

namespace {

// Builds a modal message box from child controls, all looked up by their codes, and reports the
// user's choice to the owner. Creation turns the style word into an icon, a text view, one to
// three buttons and a check box. Arrange then serves both measuring and layout, so the size asked
// for and the placement follow the same steps. Clicks and links come in as child notifications,
// are passed on under the box's own ids and then close the box unless its style keeps it open. The
// icon images come from one list shared by the boxes.
constexpr uint32_t ICON_BITS = DLG_MSG_STYLE_ICON_NOTICE | DLG_MSG_STYLE_ICON_QUESTION | DLG_MSG_STYLE_ICON_CAUTION;
constexpr uint32_t CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
// Push buttons at least 4.5 heights wide (the button's width field, value 2)
// without a check image; the one button Enter clicks, the one Escape
// clicks, or a lone button both do.
constexpr uint32_t BUTTON_WIDE = 0x200000;
constexpr uint32_t BUTTON_STYLE = BUTTON_WIDE | CTL_BTN_STYLE_NO_CHECK_IMAGE | CHILD_STYLE;
// Enter and Escape each need a single target, so ButtonSet gives each of these two bits to exactly
// one button of a set.
constexpr uint32_t BUTTON_STYLE_DEFAULT = BUTTON_STYLE | CTL_BTN_STYLE_DEFAULT;
constexpr uint32_t BUTTON_STYLE_ESCAPE = BUTTON_STYLE | CTL_BTN_STYLE_ESCAPE;
constexpr uint32_t BUTTON_STYLE_ONLY = BUTTON_STYLE | CTL_BTN_STYLE_DEFAULT | CTL_BTN_STYLE_ESCAPE;
constexpr uint32_t CHECK_STYLE = CTL_BTN_STYLE_CHECKBOX | CHILD_STYLE;
// Stops the build if a control constant moves. The plain button is 0x200000 + 0x20000 + 0x300;
// Enter adds 0x4000 and Escape adds 0x2000.
static_assert(BUTTON_STYLE_DEFAULT == 0x224300 && BUTTON_STYLE_ESCAPE == 0x222300 && BUTTON_STYLE == 0x220300 &&
                  BUTTON_STYLE_ONLY == 0x226300 && CHECK_STYLE == 0x8300,
              "the box's button styles");
// Margins placements: the buttons along the bottom from the right, the icon
// and the check box from the left, the text below the top.
constexpr uint32_t BUTTON_FLAGS = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_H;
constexpr uint32_t ICON_FLAGS = FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_H;
constexpr uint32_t CHECK_FLAGS = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_V;
constexpr uint32_t TEXT_FLAGS = FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_V;
static_assert(BUTTON_FLAGS == 137 && ICON_FLAGS == 148 && CHECK_FLAGS == 261 && TEXT_FLAGS == 276,
              "the box's placements");
// Order of placement from the right edge inwards, not of creation: Cancel ends up rightmost, and a
// three-button box reads Yes, No, Cancel from left to right.
constexpr int32_t  BUTTON_ORDER[4] = {DLG_MSG_CHILD_BTN_CANCEL, DLG_MSG_CHILD_BTN_OK, DLG_MSG_CHILD_BTN_NO,
                                      DLG_MSG_CHILD_BTN_YES};

// An owned duplicate handle, shared by the boxes; null until DlgMsgSetImageList is called, and
// icons then get no texture from here.
HFrameImageList s_iconList;

void ReleaseIconList(const EVENT_INFO*, const void*) {
    if (s_iconList)
        HandleClose(s_iconList);
    // Cleared so that a later box does not use the closed handle and a later DlgMsgSetImageList
    // does not close it twice.
    s_iconList = nullptr;
}

struct ButtonSpec {
    int32_t  code;
    uint32_t style;
};

// The buttons of the style word, in creation order.
unsigned ButtonSet(uint32_t style, ButtonSpec out[3]) {
    // The tests run from the top and the first match wins: with all four bits set the result is OK
    // and Cancel. Entries of out beyond the returned count are not written.
    const bool cancel = style & DLG_MSG_STYLE_BTN_CANCEL, no = style & DLG_MSG_STYLE_BTN_NO;
    const bool ok = style & DLG_MSG_STYLE_BTN_OK, yes = style & DLG_MSG_STYLE_BTN_YES;
    if (ok && cancel) {
        out[0] = {DLG_MSG_CHILD_BTN_OK, BUTTON_STYLE_DEFAULT};
        out[1] = {DLG_MSG_CHILD_BTN_CANCEL, BUTTON_STYLE_ESCAPE};
        return 2;
    }
    if (yes && no && cancel) {
        out[0] = {DLG_MSG_CHILD_BTN_YES, BUTTON_STYLE_DEFAULT};
        out[1] = {DLG_MSG_CHILD_BTN_NO, BUTTON_STYLE};
        out[2] = {DLG_MSG_CHILD_BTN_CANCEL, BUTTON_STYLE_ESCAPE};
        return 3;
    }
    if (yes && no) {
        out[0] = {DLG_MSG_CHILD_BTN_YES, BUTTON_STYLE_DEFAULT};
        out[1] = {DLG_MSG_CHILD_BTN_NO, BUTTON_STYLE_ESCAPE};
        return 2;
    }
    // The lone button is OK if its bit is set and Cancel otherwise, even with no button bit at
    // all, so the box can always be answered.
    out[0] = {ok ? DLG_MSG_CHILD_BTN_OK : DLG_MSG_CHILD_BTN_CANCEL, BUTTON_STYLE_ONLY};
    return 1;
}

// Children are created one by one, and the box is tested after each because creating a frame may
// run code that destroys it.
void Create(FrameId box, uint32_t style, const wchar_t* text) {
    if (style & ICON_BITS) {
        if (!FrameCreate(box, 0, DLG_MSG_CHILD_ICON, CtlImgProc, 0, nullptr) || !FrameIsValid(box))
            return;
    }
    // The text control becomes the view's page. The view reads this record while it is being
    // created, so a local is enough.
    const CtlViewPageRecord page = {0, CtlTextMlProc, 0};
    FrameId view = FrameCreate(box, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CHILD_STYLE, DLG_MSG_CHILD_TEXT, CtlViewProc,
                               (uintptr_t)&page, nullptr);
    if (!FrameIsValid(box))
        return;
    ButtonSpec buttons[3];
    unsigned count = ButtonSet(style, buttons);
    for (unsigned i = 0; i < count; ++i) {
        FrameCreate(box, buttons[i].style | CTL_STYLE_FOCUSABLE, buttons[i].code, CtlBtnProc, 0, nullptr);
        if (!FrameIsValid(box))
            return;
    }
    if (style & DLG_MSG_STYLE_BTN_CHECK) {
        FrameCreate(box, CHECK_STYLE | CTL_STYLE_FOCUSABLE, DLG_MSG_CHILD_CHECK, CtlBtnProc, 0, nullptr);
        if (!FrameIsValid(box))
            return;
    }
    // Set on the view, which passes messages it does not know on to its page, the text control.
    if (text && view && FrameIsValid(view))
        CtlTextMlSetCodedText(view, text);
    FrameId icon = FrameGetChild(box, DLG_MSG_CHILD_ICON);
    if (s_iconList && icon) {
        // The image list's order is notice, question, caution. With several icon bits set, caution
        // wins over notice and notice over question.
        uint32_t index = (style & DLG_MSG_STYLE_ICON_CAUTION) ? 2 : (style & DLG_MSG_STYLE_ICON_NOTICE) ? 0 : 1;
        Vec2 texSize = {0, 0}, texPos = {0, 0};
        HGrMaterial material = FrameImageListGetImage(s_iconList, index, &texSize, &texPos);
        CtlImgSetTexture(icon, material, FrameImageListGetImageDims(s_iconList), texSize, texPos);
        // The handle from the image list is this function's to close once the image control has
        // been given the material.
        if (material)
            HandleClose(material);
    }
}

// Runs after Create, when the children exist. The box asks itself for extra classes, so a class
// above can answer; a null class leaves the children as they are.
void Created(FrameId box) {
    DlgMsgClasses classes = {nullptr, nullptr};
    FrameSendMsg(box, DLG_MSG_MSG_CLASSES, nullptr, &classes);
    // Takes whatever child has a code in this range; the box is tested each time round, since
    // adding a class may destroy it.
    for (int32_t code = DLG_MSG_CHILD_BTN_CANCEL; classes.buttonClass && code <= DLG_MSG_CHILD_BTN_YES && FrameIsValid(box);
         ++code) {
        if (FrameId child = FrameGetChild(box, code))
            FrameAddClass(child, classes.buttonClass, 0);
    }
    if (classes.textClass && FrameIsValid(box)) {
        if (FrameId text = FrameGetChild(box, DLG_MSG_CHILD_TEXT))
            FrameAddClass(text, classes.textClass, 0);
    }
}

// The owner may already have destroyed the box while handling the notification.
void Close(FrameId box, uint32_t style) {
    if (FrameIsValid(box) && !(style & DLG_MSG_STYLE_STAY_OPEN))
        FrameDestroy(box);
}

// Turns a child's notification into one of the box. The owner is told first and the box closed
// afterwards, so the notification's data and the box still exist while the owner handles it.
void ChildNotified(FrameId box, uint32_t style, const FrameMsgNotify* n) {
    switch (n->controlId) {
    case DLG_MSG_CHILD_TEXT:
        if (n->notifyId == CTL_TEXTML_NOTIFY_ANCHOR) {
            FrameNotify(box, DLG_MSG_NOTIFY_LINK, n->notifyData, 0);
            Close(box, style);
        }
        break;
    case DLG_MSG_CHILD_BTN_CANCEL:
    case DLG_MSG_CHILD_BTN_NO:
    case DLG_MSG_CHILD_BTN_OK:
    case DLG_MSG_CHILD_BTN_YES:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Indexed by the button's child code; the zeros stand at codes that the case labels
            // above do not let through. Changing the child codes means changing this table.
            static const uint32_t ids[7] = {0, 0, DLG_MSG_NOTIFY_BTN_CANCEL, 0, DLG_MSG_NOTIFY_BTN_NO, DLG_MSG_NOTIFY_BTN_OK,
                                            DLG_MSG_NOTIFY_BTN_YES};
            FrameNotify(box, ids[n->controlId], 0, 0);
            Close(box, style);
        }
        break;
    case DLG_MSG_CHILD_CHECK:
        // Reports the new state as 1 or 0 and leaves the box open.
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            FrameNotify(box, DLG_MSG_NOTIFY_CHECK, n->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0, 0);
        break;
    default:
        break;
    }
}

// The steps of layout and measure; with `occupied` nothing moves and each
// part's extent is collected instead.
struct Parts {
    // Extents filled in by a measuring pass. Arrange overwrites buttons.y with the height of the
    // tallest button.
    Vec2 buttons = {0, 0}, icon = {0, 0}, check = {0, 0}, text = {0, 0};
    bool hasIcon = false, hasCheck = false;
};

// One step of either pass. Both calls get the same rectangle to work on, so the parts that follow
// see the same remaining room whether measuring or placing. A part that does not exist takes no
// room.
void Place(FrameId child, uint32_t flags, FrameRectF* m, FrameMarginsParams* params, Vec2* occupied) {
    if (!child)
        return;
    if (occupied)
        FrameMarginsMeasure(child, flags, m, occupied, params);
    else
        FrameMarginsPlace(child, flags, m, params);
}

// Goes from the outside in, and the order decides who gets which room: buttons, icon, check box,
// and the text in what is left. Example: a box of 400 by 200 with 30 high buttons, an icon and a
// 20 high check box leaves the text 400 - 56 - 10 - 20 = 314 wide and 200 - 30 - 10 - 20 - 16 - 10
// = 114 high.
Parts Arrange(FrameId box, FrameRectF full, bool measure) {
    Parts parts;
    FrameRectF m = full;
    float buttonHeight = 0;
    for (int32_t code : BUTTON_ORDER) {
        FrameId button = FrameGetChild(box, code);
        if (!button)
            continue;
        // At least 120 wide. The height comes back in outHeight and gives the row its height
        // below.
        FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MIN, 120, 0, 0, 0, 0, 0};
        Place(button, BUTTON_FLAGS, &m, &params, measure ? &parts.buttons : nullptr);
        if (params.outHeight > buttonHeight)
            buttonHeight = params.outHeight;
    }
    // The buttons consumed width along one row, so the rectangle is restored and the whole row cut
    // off by the tallest button instead.
    m = full;
    FrameMarginsInset(buttonHeight, FRAME_MARGINS_BOTTOM, &m);
    if (FrameId icon = FrameGetChild(box, DLG_MSG_CHILD_ICON)) {
        parts.hasIcon = true;
        // The icon has a fixed size of 56 by 56, whatever its image measures.
        FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT, 56, 56, 0, 0,
                                     0, 0};
        Place(icon, ICON_FLAGS, &m, &params, measure ? &parts.icon : nullptr);
        FrameMarginsInset(10, FRAME_MARGINS_LEFT, &m);
    }
    if (FrameId check = FrameGetChild(box, DLG_MSG_CHILD_CHECK)) {
        parts.hasCheck = true;
        FrameMarginsInset(10, FRAME_MARGINS_BOTTOM, &m);
        Place(check, CHECK_FLAGS, &m, nullptr, measure ? &parts.check : nullptr);
    }
    FrameMarginsInset(parts.hasCheck ? 16 : 14, FRAME_MARGINS_BOTTOM, &m);
    FrameMarginsInset(10, FRAME_MARGINS_TOP, &m);
    if (parts.hasIcon)
        FrameMarginsInset(20, FRAME_MARGINS_RIGHT, &m);
    Place(FrameGetChild(box, DLG_MSG_CHILD_TEXT), TEXT_FLAGS, &m, nullptr, measure ? &parts.text : nullptr);
    parts.buttons.y = buttonHeight;
    return parts;
}

// Runs Arrange on a trial rectangle of the style's width and then adds the gaps back, since the
// parts hold their own extents only. The insets repeat those in Arrange, so the two must be
// changed together.
Vec2 Measure(FrameId box, uint32_t style, float availableHeight) {
    float base = (style & DLG_MSG_STYLE_WIDE) ? 560.0f : 360.0f;
    if (style & ICON_BITS)
        base += 40;
    // An offered height of 0 or less means no limit; the text is then measured in a very high area
    // so that it can take its full height.
    Parts p = Arrange(box, FrameRectF{0, 0, base, availableHeight > 0 ? availableHeight : 100000.0f}, true);
    const float insetH = 10 + (p.hasIcon ? 20 : 0);
    const float insetV = 10 + (p.hasCheck ? 16 : 14);
    const float checkRow = p.hasCheck ? p.check.y + 10 : 0;
    // The widest row wins. With buttons 250 by 30, a check box 100 by 20, an icon 56 by 56 and
    // text 300 by 80, the width is max(250, 110, 300 + 30 + 56) = 386.
    float width = p.buttons.x;
    if (p.check.x + 10 > width)
        width = p.check.x + 10;
    if (p.text.x + insetH + p.icon.x > width)
        width = p.text.x + insetH + p.icon.x;
    // Text and icon stand side by side, so the higher counts; the rows below are added. For the
    // same example: max(80 + 26, 56) + 30 + 30 = 166.
    float height = p.text.y + insetV;
    if (p.icon.y > height)
        height = p.icon.y;
    height += checkRow + p.buttons.y;
    // Never smaller than 330 by 130, even for a short text with one button.
    return Vec2{width > 330 ? width : 330, height > 130 ? height : 130};
}

FrameId Child(FrameId box, int32_t code) { return FrameGetChild(box, code); }

}  // namespace

// Cases that return end the message here; those that break go on to the base class after the box
// has done its part.
int32_t DlgMsgProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId box = hdr->frameId;
    switch (hdr->msgId) {
    // Sets the class to build on and adds the modal and popup bits to the style the creator asked
    // for.
    case FRAME_MSG_QUERY_BASE: {
        const FrameMsgQueryBase* q = (const FrameMsgQueryBase*)payload;
        *q->baseProc = CtlDefDlgProc;
        *q->style |= FRAME_STYLE_MODAL | FRAME_STYLE_POPUP;
        break;
    }
    case FRAME_MSG_CREATE:
        Create(box, hdr->styles,
               payload ? (const wchar_t*)((const FrameMsgCreate*)payload)->createParam : nullptr);
        break;
    case FRAME_MSG_CREATED:
        Created(box);
        break;
    case FRAME_MSG_NOTIFY:
        if (payload)
            ChildNotified(box, hdr->styles, (const FrameMsgNotify*)payload);
        break;
    case FRAME_MSG_LAYOUT:
        if (payload) {
            const FrameMsgLayout* l = (const FrameMsgLayout*)payload;
            Arrange(box, FrameRectF{0, 0, l->width, l->height}, false);
        }
        break;
    case FRAME_MSG_MEASURE:
        if (payload && ((const FrameMsgMeasure*)payload)->result) {
            const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
            *m->result = Measure(box, hdr->styles, m->height);
        }
        return 0;
    case DLG_MSG_MSG_IS_CHECKED:
        ASSERT_TEXT(reply, "isChecked");
        ASSERT(FrameTestStyles(box, DLG_MSG_STYLE_BTN_CHECK));
        // A box without a check box leaves the reply as it was, so the caller should preset it.
        if (reply && Child(box, DLG_MSG_CHILD_CHECK))
            *(uint32_t*)reply = CtlBtnIsChecked(Child(box, DLG_MSG_CHILD_CHECK));
        return 0;
    case DLG_MSG_MSG_SET_TEXT:
        if (payload && Child(box, DLG_MSG_CHILD_TEXT)) {
            CtlTextMlSetCodedText(Child(box, DLG_MSG_CHILD_TEXT), (const wchar_t*)payload);
            if (FrameIsValid(box))
                FrameClearContent(box);
        }
        return 0;
    case DLG_MSG_MSG_SET_BTN_CANCEL:
    case DLG_MSG_MSG_SET_CHECK_TEXT:
    case DLG_MSG_MSG_SET_BTN_NO:
    case DLG_MSG_MSG_SET_BTN_OK:
    case DLG_MSG_MSG_SET_BTN_YES: {
        // Indexed by the distance from DLG_MSG_MSG_SET_BTN_CANCEL: the check box text is 2 away
        // and gives the check box's code. The 0 at distance 1 belongs to an id that is not among
        // these cases. The table depends on the message numbering.
        static const int32_t codes[] = {DLG_MSG_CHILD_BTN_CANCEL, 0, DLG_MSG_CHILD_CHECK, DLG_MSG_CHILD_BTN_NO,
                                        DLG_MSG_CHILD_BTN_OK, DLG_MSG_CHILD_BTN_YES};
        if (payload)
            DlgMsgSetButtonText(box, codes[hdr->msgId - DLG_MSG_MSG_SET_BTN_CANCEL], (const wchar_t*)payload);
        return 0;
    }
    case DLG_MSG_MSG_SET_CHECKED:
        ASSERT(FrameTestStyles(box, DLG_MSG_STYLE_BTN_CHECK));
        if (FrameId check = Child(box, DLG_MSG_CHILD_CHECK))
            CtlBtnSetChecked(check, (uintptr_t)payload != 0);
        return 0;
    case DLG_MSG_MSG_SET_ICON:
        if (payload && Child(box, DLG_MSG_CHILD_ICON)) {
            CtlSendPtr(Child(box, DLG_MSG_CHILD_ICON), CTL_IMG_MSG_SET_TEXTURE, payload);
            if (FrameIsValid(box))
                FrameClearContent(box);
        }
        return 0;
    default:
        break;
    }
    // A handler above may have destroyed the box, as a button click does through Close, and the
    // default handling must not run for a frame that is gone.
    if (!FrameIsValid(box))
        return 0;
    return FrameDefProc(hdr, payload, reply);
}

// The caller keeps its own handle, as a duplicate is stored. It affects boxes created afterwards;
// existing ones keep the texture they have.
void DlgMsgSetImageList(HFrameImageList imageList) {
    if (!ALWAYS(imageList))
        return;
    HFrameImageList old = s_iconList;
    // Duplicated before the old handle is closed, so that passing the same list again cannot drop
    // its last reference in between.
    s_iconList = (HFrameImageList)HandleDuplicate(imageList);
    if (old)
        HandleClose(old);
    // Released with the event context; without one (tools, tests) it stays
    // until the next call.
    if (PropContextGet() && EventContextGetActive()) {
        // Taken out first, so that repeated calls leave one registration and not one for each
        // call.
        EventUnregister(EVENT_STOP, ReleaseIconList);
        EventRegister(EVENT_STOP, ReleaseIconList, 0);
    }
}

// Does nothing when the box has no such child. The code may also name the check box, which is a
// button control too.
void DlgMsgSetButtonText(FrameId boxId, int32_t childCode, const wchar_t* codedText) {
    FrameId child = FrameGetChild(boxId, childCode);
    if (!child)
        return;
    CtlBtnSetCodedText(child, codedText);
    if (FrameIsValid(boxId))
        FrameClearContent(boxId);
}
