// The item unlock page: upgrade components unlocked for the whole account
// with reward points, listed in groups by profession (upgrades for any
// item in the first), filtered by item type through a row of type buttons.
//
// Offered ids come from the server: an item the client does not know, or
// one that is not a component, is skipped with a log line.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/itemtype.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/gmapi.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace vendor {

// ---- the entry ----

constexpr uint32_t UNLOCK_TAG_STYLE = 0x88000, UNLOCK_TIP_FLAGS = 95;
// AdjustNameFlags clears this bit for an item whose unlock value is zero and leaves it alone
// otherwise.
constexpr uint32_t NAME_FLAG_PRICED = 0x1;

// One component with its picture and name, used in two places: as a row in a group's list and as
// the page's detail, which starts with no item. An item counts as unlocked when it has an id and
// its unlock value is zero. The name flags, the tag and the form all rest on that same test, so
// they must change together.
class VnUnlockItemEntry : public VnItem {
protected:
    // The tag is made hidden because the item's state is looked at only in Refresh, which then
    // shows or hides it.
    void BuildChildren() override {
        if (const FrameId tag = FrameCreate(frameId, UNLOCK_TAG_STYLE, VN_UNLOCK_ENTRY_CHILD_TAG, CtlTextProc,
                                            (uintptr_t)TextEncode(VN_TEXT_UNLOCKED), L"TxtTag"))
            FrameShow(tag, false);
        if (const FrameId name = FrameGetChild(frameId, VN_ITEM_CHILD_NAME)) {
            // The message takes the address of the color, so the constant needs a local variable
            // to point at.
            const uint32_t color = VN_COLOR_NAME;
            FrameSendMsg(name, CTL_TEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
        }
    }
    // An entry without an item keeps its flags: the id is tested first, so the lookup never runs
    // for id 0.
    void AdjustNameFlags(uint32_t* flags) override {
        if (m_itemId && !ItemCliGetUnlockValue(m_itemId))
            *flags &= ~NAME_FLAG_PRICED;
    }
    // The state is read on the first pass only. Later passes go straight to the base, so an entry
    // keeps its form until a new first pass. The form is applied before the base refresh runs.
    void Refresh(bool first) override {
        if (first) {
            const bool unlocked = m_itemId && !ItemCliGetUnlockValue(m_itemId);
            FrameShow(FrameGetChild(frameId, VN_UNLOCK_ENTRY_CHILD_TAG), unlocked);
            // Two yes-or-no questions pick one of four forms: an unlocked item in the detail gets
            // the Unlocked-Detail form, a priced one in a list row the plain Item form.
            FrameApplyForm(frameId, unlocked ? (m_detail ? L"VnUnlockItem-Item-Unlocked-Detail" : L"VnUnlockItem-Item-Unlocked")
                                             : (m_detail ? L"VnUnlockItem-Item-Detail" : L"VnUnlockItem-Item"));
        }
        VnItem::Refresh(first);
    }
    // The tip hangs on the picture alone, so an entry without an image child gets none.
    void SetTip() override {
        if (const FrameId image = FrameGetChild(frameId, VN_ITEM_CHILD_IMAGE))
            GmTipItemAttach(image, 0, GmTipItemCreate{GM_TIP_ITEM_MODE_ITEM, m_itemId, UNLOCK_TIP_FLAGS});
    }
};

// ---- the group ----

constexpr uint32_t GROUP_CHILD_STYLE = 0x300;
// Header text of the group for profession 0, which has no profession name of its own.
constexpr uint32_t TEXT_ANY_PROFESSION = 61766;
// The outer list sends this to a group that stops being its selected item. The group then has to
// drop the selection inside its own list.
constexpr uint32_t MSG_GROUP_LOST_SELECTION = CTL_FRAMELIST_ITEM_MSG_DESELECTED;

// One foldable section of the page. It is an item of the page's outer list and holds an inner list
// whose codes are item ids, so a selection has two levels: the group in the outer list and the
// item in the inner one. The group keeps the two in step and turns the inner list's notifications
// into its own VN_UNLOCK_GROUP_NOTIFY codes for the page.
class VnUnlockItemGroup : public UiCtlBase {
public:
    // The create parameter is the profession number itself, not a pointer. ITEM_PROFESSION_NONE,
    // also used when there is no create data, makes a group without a header.
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        m_profession = create ? (uint32_t)create->createParam : ITEM_PROFESSION_NONE;
        UiMsgSubscribe<UI_MSG_UNLOCK_ITEM_VALUE>(id);
        FrameCreate(id, GROUP_CHILD_STYLE, VN_UNLOCK_GROUP_CHILD_LIST, CtlFrameListSelectProc, 0, nullptr);
        // Group 0 and the group of the controlled character's primary profession start open, the
        // others folded. For a character of profession 3, groups 0 and 3 are open at first.
        const bool open = m_profession == 0 ||
                          m_profession == CharCliAgentGetPrimaryProf(CharCliAgentGetControlled());
        if (m_profession != ITEM_PROFESSION_NONE) {
            const UiGroupHeaderCreate header = {m_profession ? VnProfessionText(m_profession)
                                                             : TextEncode(TEXT_ANY_PROFESSION)};
            if (const FrameId h = FrameCreate(id, GROUP_CHILD_STYLE, VN_UNLOCK_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                              (uintptr_t)&header, nullptr))
                FrameSendMsg(h, UI_GROUP_HEADER_MSG_SET_OPEN, (const void*)(uintptr_t)(open ? 1 : 0), nullptr);
        }
        // A group without a header has nothing to open it with, so its list is shown from the
        // start.
        FrameShow(List(), open || m_profession == ITEM_PROFESSION_NONE);
    }
    // Returning 0 leaves a message unanswered. Each handled case ends by setting the answered flag
    // and returning 1, even when it had nothing to do.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId list = List();
        switch (msgId) {
        case MSG_GROUP_LOST_SELECTION:
            if (list)
                CtlFrameListClearSelection(list);
            break;
        // Nothing to do here: the selection starts in the inner list, and Announce has carried it
        // outward.
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: break;
        case VN_UNLOCK_GROUP_MSG_ADD: {
            const uint32_t item = (uint32_t)(uintptr_t)payload;
            // The item id serves as the list code, so the lookup by code keeps an item offered
            // twice from appearing twice, and id 0 is refused. The create parameter is the address
            // of a local and is good only during this call.
            if (list && item && !CtlFrameListGetItemFrameId(list, (int32_t)item))
                CtlFrameListAddItem(list, VN_ITEM_STYLE_FORM, (int32_t)item, VnUnlockItemEntryProc, (uintptr_t)&item);
            // The group's height includes its list, so a new row changes the size the outer list
            // must give it.
            FrameInvalidateSize(frameId);
            break;
        }
        case VN_UNLOCK_GROUP_MSG_SELECTED:
            // The reply is 0 when no row is selected.
            if (reply)
                *(uint32_t*)reply = Selected();
            break;
        default: return 0;
        }
        *answered = true;
        return 1;
    }
    // The message carries the old id in value1 and the new one in value2. Each group that hears it
    // calls Replace, which leaves a group without the old item unchanged.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgUnlockItemValue* m = UiMsgPayload<UI_MSG_UNLOCK_ITEM_VALUE>(msgId, payload))
            if (m->kind == CHAR_TRANSACTION_UNLOCK_ITEM)
                Replace(m->value1, m->value2);
        return 0;
    }
    // Header notifications fold or unfold the list. List notifications go on to the page as
    // activate, cleared or item selected.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId == VN_UNLOCK_GROUP_CHILD_HEADER && n->notifyId == UI_GROUP_HEADER_NOTIFY_OPEN) {
            // A hidden list adds nothing in OnMeasure, so folding must be followed by a new size
            // for the group.
            FrameShow(List(), n->notifyData == 1);
            FrameInvalidateSize(frameId);
        } else if (n->controlId == VN_UNLOCK_GROUP_CHILD_LIST) {
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                // For this code the data is a pointer to the notification the row itself sent, so
                // it is unpacked one level before the double click can be seen.
                const FrameMsgNotify* inner = (const FrameMsgNotify*)n->notifyData;
                if (inner && inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED)
                    FrameNotify(frameId, VN_UNLOCK_GROUP_NOTIFY_ACTIVATE, 0, 0);
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                FrameNotify(frameId, VN_UNLOCK_GROUP_NOTIFY_CLEARED, 0, 0);
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                Announce((uint32_t)n->notifyData);
            }
        }
    }
    // The y axis runs upward, so the header goes at the top by subtracting its height. In a group
    // 200 high with a header of 20, the header covers 180 to 200 and the list 0 to 180.
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        float top = layout->height;
        if (const FrameId header = FrameGetChild(frameId, VN_UNLOCK_GROUP_CHILD_HEADER)) {
            const float h = FrameMeasure(header, {layout->width, 0}).y;
            FrameSetRect(header, {0, top - h}, {layout->width, h});
            top -= h;
        }
        if (const FrameId list = List(); list && FrameIsShown(list))
            FrameSetRect(list, {0, 0}, {layout->width, std::max(top, 0.0f)});
        Answer(0);
    }
    // Adds up the same parts OnLayout places, and the two must agree. A folded group measures as
    // its header alone.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        float h = 0;
        if (const FrameId header = FrameGetChild(frameId, VN_UNLOCK_GROUP_CHILD_HEADER))
            h += FrameMeasure(header, {measure->width, 0}).y;
        if (const FrameId list = List(); list && FrameIsShown(list))
            h += FrameMeasure(list, {measure->width, 0}).y;
        *measure->result = {measure->width, h};
        Answer(0);
    }

private:
    FrameId  List() const { return FrameGetChild(frameId, VN_UNLOCK_GROUP_CHILD_LIST); }
    // Zero stands for no selection, which works because id 0 is never added to the list.
    uint32_t Selected() const {
        int32_t code = 0;
        return List() && CtlFrameListGetSelection(List(), &code) ? (uint32_t)code : 0;
    }
    // Asks the outer list for the selection, so one group at a time holds one.
    void Announce(uint32_t item) {
        // The outer selection comes first. The page answers the item notification by asking the
        // outer list which group is selected, so in the other order it would read the previous
        // group or none.
        FrameNotify(frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        // A handler of the first notification may have destroyed this group, so the frame is
        // checked before it is used again.
        if (FrameIsValid(frameId))
            FrameNotify(frameId, VN_UNLOCK_GROUP_NOTIFY_ITEM, item, 0);
    }
    // An unlock turns the offered item into its unlocked sister: the new one
    // takes the old one's place and selection.
    void Replace(uint32_t old, uint32_t fresh) {
        // A missing list, a zero id or an item this group does not hold ends the call with nothing
        // changed.
        const FrameId list = List();
        if (!list || !old || !CtlFrameListGetItemFrameId(list, (int32_t)old))
            return;
        int32_t        prev = 0, next = 0;
        // Neighbours and selection are looked up by the old code, so they must be read before the
        // row is removed.
        const bool     hasPrev = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_PREV, (int32_t)old, &prev) != 0;
        const bool     hasNext = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, (int32_t)old, &next) != 0;
        const bool     selected = Selected() == old;
        CtlFrameListRemoveItem(list, (int32_t)old);
        // With no new id, or one that is already listed, the old row is just gone and nothing
        // takes its place.
        if (!fresh || fresh == old || CtlFrameListGetItemFrameId(list, (int32_t)fresh))
            return;
        CtlFrameListAddItem(list, VN_ITEM_STYLE_FORM, (int32_t)fresh, VnUnlockItemEntryProc, (uintptr_t)&fresh);
        // The new row is placed after the old one's predecessor, or before its successor if it was
        // first. Replacing 12 by 20 in 11, 12, 13 puts 20 after 11 and gives 11, 20, 13. A row
        // that was alone needs no move.
        if (hasPrev)
            CtlFrameListMoveItem(list, (int32_t)fresh, CTL_FRAMELIST_RELATION_NEXT, prev);
        else if (hasNext)
            CtlFrameListMoveItem(list, (int32_t)fresh, CTL_FRAMELIST_RELATION_PREV, next);
        if (selected)
            CtlFrameListSelectItem(list, (int32_t)fresh);
    }

    // Profession whose name the header shows. ITEM_PROFESSION_NONE means the group has no header.
    uint32_t m_profession = ITEM_PROFESSION_NONE;
};

// ---- the item-type button ----

constexpr uint32_t TYPE_IMAGES = 24, TYPE_TEX_OP = 7, TYPE_LIST_FLAGS = 26;
// The first text wraps one encoded type name. The second joins two texts that are already wrapped
// that way.
constexpr uint32_t TEXT_TYPE_TIP = 54505, TEXT_TYPE_TIP_TWO = 54506;
// The two kinds Tip asks a name for. A type may have a name for both, for one or for neither.
constexpr uint32_t TYPE_KIND_FIRST = 0x10000, TYPE_KIND_SECOND = 0x100000;
constexpr float    TYPE_SIDE = 32;

// A button that stands for one item type, built on the engine's button, which supplies the pushed
// and checked state. The page sets the type after creation and reads it back when the button is
// checked. The background pictures are one static image list shared by all the buttons.
class VnUnlockItemTypeButton : public UiCtlBase {
public:
    // The button draws its own pictures: the engine's check box stays off.
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->style |= CTL_BTN_STYLE_NO_CHECK_IMAGE; }
    // The first button to exist loads the shared image list, and the later ones only raise the
    // count.
    VnUnlockItemTypeButton() {
        if (!s_users++)
            s_backgrounds = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, TYPE_TEX_OP, TYPE_LIST_FLAGS,
                                                        Coord2u{32, 32}, Coord2u{256, 128},
                                                        UiArtName(VN_UNLOCK_TYPE_ART).c_str(), TYPE_IMAGES);
    }
    // The list is closed with the last button: with twelve alive, the first eleven to go only
    // lower the count. The handle is tested because loading may have given none.
    ~VnUnlockItemTypeButton() override {
        if (!--s_users && s_backgrounds) {
            HandleClose(s_backgrounds);
            s_backgrounds = nullptr;
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == VN_UNLOCK_TYPE_MSG_GET) {
            if (reply)
                *(uint32_t*)reply = m_type;
        } else if (msgId == VN_UNLOCK_TYPE_MSG_SET) {
            // The type travels in the payload pointer itself, not in memory it points to.
            const uint32_t type = (uint32_t)(uintptr_t)payload;
            // A number outside the item types is refused before anything is stored, so the button
            // keeps its former type, image and tip.
            if (!ALWAYS_TEXT(type < ITEM_TYPES, "type < ITEM_TYPES"))
                return 0;
            m_type = type;
            m_image = VnUnlockTypeImage(type);
            // What was painted belongs to the former type, so it is dropped once the new image
            // number is stored.
            FrameClearContent(frameId);
            Tip();
        } else {
            return 0;
        }
        *answered = true;
        return 1;
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {TYPE_SIDE, TYPE_SIDE};
        Answer(0);
    }
    // The button repaints whole on every push, check and hover change: the
    // type's background (the next image while pushed; an unknown type draws
    // none rather than a picture past the list), the check image while
    // checked, the highlight while the pointer is over it.
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p)
            return;
        const FrameId    id = frameId;
        const FrameRectF rect = {0, 0, p->width, p->height};
        // Each type owns two neighbouring images, with the pushed one second. Type 2 has image 4
        // and shows 5 while pushed. The highest first image is 22, so adding 1 stays within the
        // 24.
        if ((p->layerFlags & (1u << VN_UNLOCK_TYPE_LAYER_IMAGE)) && s_backgrounds && m_image < TYPE_IMAGES)
            FrameAddImage(id, rect, s_backgrounds, m_image + (CtlBtnIsPushed(id) ? 1 : 0), VN_UNLOCK_TYPE_LAYER_IMAGE,
                          nullptr);
        if ((p->layerFlags & (1u << VN_UNLOCK_TYPE_LAYER_CHECK)) && CtlBtnIsChecked(id))
            UiArtAddRegion(id, rect, VN_UNLOCK_TYPE_CHECK_ART, Coord2u{32, 32}, {0, 0}, {32, 32}, TYPE_TEX_OP, 0,
                           VN_UNLOCK_TYPE_LAYER_CHECK, nullptr);
        if ((p->layerFlags & (1u << VN_UNLOCK_TYPE_LAYER_HIGHLIGHT)) && FrameIsMouseOver(id))
            UiArtAddRegion(id, rect, VN_UNLOCK_TYPE_HIGHLIGHT_ART, Coord2u{32, 32}, {0, 0}, {32, 32}, TYPE_TEX_OP, 0,
                           VN_UNLOCK_TYPE_LAYER_HIGHLIGHT, nullptr);
    }

private:
    // The old tip is cleared first because a type with no name text ends without setting a new
    // one.
    void Tip() {
        FrameClearTip(frameId);
        const wchar_t* tip = nullptr;
        // Types 40 and 12 use fixed texts instead of the kind lookup: type 40 names one thing,
        // type 12 joins two.
        if (m_type == 40) {
            tip = TextEncodeParams(TEXT_TYPE_TIP, TEXT_PARAM_CODED1, TextEncode(39906), 0);
        } else if (m_type == 12) {
            tip = TextEncodeParams(TEXT_TYPE_TIP_TWO, TEXT_PARAM_CODED1,
                                   TextEncodeParams(TEXT_TYPE_TIP, TEXT_PARAM_CODED1, TextEncode(39659), 0),
                                   TEXT_PARAM_CODED1 + 1,
                                   TextEncodeParams(TEXT_TYPE_TIP, TEXT_PARAM_CODED1, TextEncode(39661), 0), 0);
        } else {
            uint32_t first = GmItemGetKindTextId(m_type, TYPE_KIND_FIRST);
            uint32_t second = GmItemGetKindTextId(m_type, TYPE_KIND_SECOND);
            // Type 0 lists its two names in the opposite order to the other types.
            if (m_type == 0)
                std::swap(first, second);
            const wchar_t* a = first != CONST_TEXT_NONE
                                   ? TextEncodeParams(TEXT_TYPE_TIP, TEXT_PARAM_CODED1, TextEncode(first), 0)
                                   : nullptr;
            const wchar_t* b = second != CONST_TEXT_NONE
                                   ? TextEncodeParams(TEXT_TYPE_TIP, TEXT_PARAM_CODED1, TextEncode(second), 0)
                                   : nullptr;
            // Two names are joined, a single one stands alone, and with neither the tip stays null
            // and none is set. The closing 0 ends the parameter list.
            tip = a && b ? TextEncodeParams(TEXT_TYPE_TIP_TWO, TEXT_PARAM_CODED1, a, TEXT_PARAM_CODED1 + 1, b, 0)
                         : a ? a : b;
        }
        if (tip)
            UiTipSetText(frameId, 0, tip);
    }

    // ITEM_TYPES is one past the last valid type and means that none has been set.
    uint32_t               m_type = ITEM_TYPES;
    // TYPE_IMAGES fails the range test in OnPaint, so a button without a type draws no background.
    uint32_t               m_image = TYPE_IMAGES;
    static HFrameImageList s_backgrounds;
    // Number of buttons alive. The image list is held while this is above zero.
    static uint32_t        s_users;
};

HFrameImageList VnUnlockItemTypeButton::s_backgrounds = nullptr;
uint32_t        VnUnlockItemTypeButton::s_users = 0;

// ---- the page ----

constexpr uint32_t TEXT_ITEM_UNLOCK = 1072, TEXT_ITEM_HELP = 1073;
constexpr uint32_t ITEM_BUTTON_STYLE = 0x20100, ITEM_HELP_STYLE = 0x100, ITEM_DETAIL_STYLE = VN_ITEM_STYLE_DETAIL | 0x100;
constexpr uint32_t ITEM_VIEW_STYLE = 0x20100, ITEM_VIEW_PAGE_STYLE = 0x18000;
constexpr uint32_t ITEM_POINTS_STYLE = VN_POINTS_STYLE_AVAILABLE | 0x100, ITEM_COST_STYLE = VN_POINTS_STYLE_COLOR | 0x100;
// The first style is the second plus the bit 0x80000, and only the first type button created gets
// it.
constexpr uint32_t TYPE_GROUP_STYLE = 0xC0000, TYPE_STYLE = 0x40000;
constexpr uint32_t TARGETED_GROUP = 0;  // also profession 0's
constexpr float    ITEM_BUTTON_WIDTH = 100, TYPES_BELOW = 4, ITEM_POINTS_BELOW = 4, ITEM_COST_ABOVE = 5,
                DETAIL_ABOVE = 8, LIST_MIN_HEIGHT = 60;

// Item types in the order of the button row from left to right, indexed by child code less
// VN_UNLOCK_ITEM_CHILD_TYPE_FIRST. The type child codes must span exactly these twelve entries. A
// type added here also needs a case in VnUnlockTypeImage, or its button has no background.
constexpr uint32_t s_unlockTypes[12] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};

// Checking a type button empties the list and sends the type through a dialog message. An offer
// that arrives is sorted into groups by Fill. A selection in a group comes back as a notification
// and sets the detail and cost, and Unlock sends the transaction, whose result or completion makes
// the button usable again. RefreshUnlock alone decides whether that button is enabled, so whatever
// changes the selection, the price, the points or the waiting state must end by calling it.
class VnUnlockItem : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        // The create parameter must be an offer header of this page's kind. Otherwise the page
        // stays without children and subscriptions.
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_UNLOCK_ITEM,
                         "CHAR_TRANSACTION_UNLOCK_ITEM == createParam.service"))
            return;
        const FrameId id = frameId;
        PageInit(CHAR_TRANSACTION_UNLOCK_ITEM, VN_UNLOCK_ITEM_CHILD_MESSAGE);
        if (const FrameId unlock = FrameCreate(id, ITEM_BUTTON_STYLE, VN_UNLOCK_ITEM_CHILD_UNLOCK, UiCtlBtnProc, 0,
                                               L"BtnUnlock"))
            CtlBtnSetCodedText(unlock, TextEncode(TEXT_ITEM_UNLOCK));
        if (const FrameId cancel = FrameCreate(id, ITEM_BUTTON_STYLE, VN_UNLOCK_ITEM_CHILD_CANCEL, UiCtlBtnProc, 0,
                                               L"BtnCancel"))
            CtlBtnSetCodedText(cancel, TextEncode(VN_TEXT_EXIT));
        if (const FrameId detail = FrameCreate(id, ITEM_DETAIL_STYLE, VN_UNLOCK_ITEM_CHILD_DETAIL, VnUnlockItemEntryProc,
                                               0, L"ItemDetail"))
            FrameShow(detail, false);
        // The view wraps the real list as its page, so List() has to go through VnViewPage to
        // reach it.
        const CtlViewPageRecord page = {ITEM_VIEW_PAGE_STYLE, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(id, ITEM_VIEW_STYLE, VN_UNLOCK_ITEM_CHILD_LIST, UiCtlViewProc,
                                             (uintptr_t)&page, L"ListItems"))
            FrameAddClass(view, UiCtlPanelSkinProc, 0);
        FrameCreate(id, ITEM_POINTS_STYLE, VN_UNLOCK_ITEM_CHILD_POINTS, VnRewardPointsProc, 0, L"Points");
        if (const FrameId cost = FrameCreate(id, ITEM_COST_STYLE, VN_UNLOCK_ITEM_CHILD_COST, VnRewardPointsProc, 0,
                                             L"Cost"))
            FrameShow(cost, false);
        FrameCreate(id, ITEM_HELP_STYLE, VN_UNLOCK_ITEM_CHILD_HELP, CtlTextMlProc, (uintptr_t)TextEncode(TEXT_ITEM_HELP),
                    L"TxtHelp");
        // The buttons are made from last to first, so the group style goes to the last code, the
        // first one created.
        for (int32_t code = VN_UNLOCK_ITEM_CHILD_TYPE_LAST; code >= VN_UNLOCK_ITEM_CHILD_TYPE_FIRST; --code) {
            const uint32_t style = code == VN_UNLOCK_ITEM_CHILD_TYPE_LAST ? TYPE_GROUP_STYLE : TYPE_STYLE;
            if (const FrameId button = FrameCreate(id, style, code, VnUnlockItemTypeButtonProc, 0, nullptr))
                FrameSendMsg(button, VN_UNLOCK_TYPE_MSG_SET,
                             (const void*)(uintptr_t)s_unlockTypes[code - VN_UNLOCK_ITEM_CHILD_TYPE_FIRST], nullptr);
        }
        // Creating children can end with the page itself destroyed. Nothing below may touch it
        // then.
        if (!FrameIsValid(id))
            return;
        // The first button stands for type 0, the first entry of s_unlockTypes.
        CtlBtnSetChecked(Child(VN_UNLOCK_ITEM_CHILD_TYPE_FIRST), true);
        RefreshUnlock();
        UiMsgSubscribe<UI_MSG_ACCOUNT_UNLOCK_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_ACCUM_LIST_0>(id);
        UiMsgSubscribe<UI_MSG_CHAR_TRANSACTION_DONE>(id);
        UiMsgSubscribe<UI_MSG_UNLOCK_ITEM_VALUE>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgTransactionResult* r = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_RESULT>(msgId, payload)) {
            // Results of other kinds, or ones that come while nothing is pending, are not this
            // page's.
            if (r->kind != m_kind || !Waiting())
                return 0;
            // The flag is cleared before the refresh because RefreshUnlock tests Waiting().
            m_issued = false;
            RefreshUnlock();
            ShowResult(r->result);
        } else if (const UiMsgTransactionKind* d = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_DONE>(msgId, payload)) {
            if (d->kind != m_kind || !Waiting())
                return 0;
            m_issued = false;
            RefreshUnlock();
            UiPlaySound(UiArtName(VN_SOUND_TRANSACTION_DONE).c_str(), 0);
        } else if (const UiMsgAccumList0* offer = UiMsgPayload<UI_MSG_ACCUM_LIST_0>(msgId, payload)) {
            if (offer->kind == m_kind)
                Fill(offer);
        } else if (const UiMsgStat* stat = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload)) {
            // The points may now cover a price they did not before, or the reverse.
            if (stat->stat == CHAR_STAT_REWARD_POINTS)
                RefreshUnlock();
        } else if (UiMsgPayload<UI_MSG_UNLOCK_ITEM_VALUE>(msgId, payload)) {
            // The groups have replaced the item by now; the detail follows.
            RefreshUnlock();
        } else if (UiMsgPayload<UI_MSG_ACCOUNT_UNLOCK_CHANGED>(msgId, payload)) {
            FrameInvalidateLayout(frameId);
        }
        return 0;
    }
    // Button and list notifications arrive here. Those of the groups come wrapped in the outer
    // list's CTL_FRAMELIST_NOTIFY_ITEM and are unpacked one level.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId >= VN_UNLOCK_ITEM_CHILD_TYPE_FIRST && n->controlId <= VN_UNLOCK_ITEM_CHILD_TYPE_LAST) {
            // Only a button becoming checked asks for a new list. The one that loses its check is
            // ignored.
            if (n->notifyId == CTL_BTN_NOTIFY_CHECKED) {
                uint32_t type = ITEM_TYPES;
                FrameSendMsg(n->frameId, VN_UNLOCK_TYPE_MSG_GET, nullptr, &type);
                // The rows of the former type go at once, without waiting for the new offer. The
                // list is cleared before the detail because ClearDetail refreshes the Unlock
                // button from the current selection.
                if (const FrameId list = List())
                    CtlFrameListClear(list);
                ClearDetail();
                // The type fills the low 24 bits on top of the dialog code, so type 27 is sent as
                // the base plus 27.
                CharCliDialogSend(VN_DIALOG_UNLOCK_ITEM_TYPE + (type & 0xFFFFFF));
            }
            return;
        }
        switch (n->controlId) {
        case VN_UNLOCK_ITEM_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        case VN_UNLOCK_ITEM_CHILD_UNLOCK:
            // A double click on a row ends here too. It is turned into a click on this button, and
            // only while the button is enabled, so it is held to the same conditions.
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Unlock();
            break;
        case VN_UNLOCK_ITEM_CHILD_LIST:
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData) {
                const FrameMsgNotify* inner = (const FrameMsgNotify*)n->notifyData;
                if (inner->notifyId == VN_UNLOCK_GROUP_NOTIFY_ITEM)
                    ShowItem((uint32_t)inner->notifyData);
                else if (inner->notifyId == VN_UNLOCK_GROUP_NOTIFY_CLEARED)
                    ClearDetail();
                else if (inner->notifyId == VN_UNLOCK_GROUP_NOTIFY_ACTIVATE)
                    if (const FrameId unlock = Child(VN_UNLOCK_ITEM_CHILD_UNLOCK); unlock && FrameIsEnabled(unlock))
                        FrameSendMsg(unlock, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            }
            break;
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height);
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // The list inside the view, not the view itself. It may be null, and callers test for that.
    FrameId List() const { return VnViewPage(frameId, VN_UNLOCK_ITEM_CHILD_LIST); }
    void    Fill(const UiMsgAccumList0* offer) {
        const FrameId list = List();
        if (!list)
            return;
        // An offer replaces the whole list, so the former groups and their selection go with it.
        CtlFrameListClear(list);
        // Adding rows creates frames and sends messages, so the page is checked again on each
        // pass. A null list adds nothing, whatever the count says.
        for (uint32_t i = 0; offer->list && i < offer->count && FrameIsValid(frameId); ++i) {
            const uint32_t  item = offer->list[i];
            const ItemData* data = ItemCliGetData(item);
            if (!data || data->type != ITEM_TYPE_COMPONENT) {
                LogMsg(LOG_WARNING, "Vendor: unlock offer of item %u (not a known component) skipped", item);
                continue;
            }
            // A component tied to an item type goes to group 0 whatever its profession. The others
            // go by profession, with numbers out of range counted as 0: an untied component of
            // profession 4 lands in group 4.
            const bool     targeted = ItemCliGetUpgradeTargetType(item) != 0;
            uint32_t       profession = ItemCliGetProfession(item);
            if (profession >= ITEM_PROFESSION_NONE)
                profession = 0;
            const uint32_t group = targeted ? TARGETED_GROUP : profession;
            FrameId        frame = CtlFrameListGetItemFrameId(list, (int32_t)group);
            // A group is made when its first item arrives, so none is created empty. Its place
            // among the groups therefore follows the order of the offer.
            if (!frame)
                frame = CtlFrameListAddItem(list, CHILD_STYLE, (int32_t)group, VnUnlockItemGroupProc,
                                            targeted ? ITEM_PROFESSION_NONE : profession);
            if (frame)
                FrameSendMsg(frame, VN_UNLOCK_GROUP_MSG_ADD, (const void*)(uintptr_t)item, nullptr);
        }
        RefreshUnlock();
    }
    // The selection is found in two steps: the outer list gives the group and the group gives its
    // item. The result is 0 when either has none.
    uint32_t Selected() const {
        const FrameId list = List();
        int32_t       group = 0;
        uint32_t      item = 0;
        if (list && CtlFrameListGetSelection(list, &group))
            if (const FrameId frame = CtlFrameListGetItemFrameId(list, group))
                FrameSendMsg(frame, VN_UNLOCK_GROUP_MSG_SELECTED, nullptr, &item);
        return item;
    }
    // A price of zero means the item is already unlocked, so the cost is hidden and its kind set
    // to none, while the detail still shows. The cost must be set before RefreshUnlock, which asks
    // that child whether the points cover it.
    void ShowItem(uint32_t item) {
        const uint32_t price = ItemCliGetUnlockValue(item);
        const FrameId  cost = Child(VN_UNLOCK_ITEM_CHILD_COST);
        if (cost) {
            FrameSendMsg(cost, VN_POINTS_MSG_SET_KIND,
                         (const void*)(uintptr_t)(price ? VnUnlockItemKind(item) : VN_UNLOCK_KIND_NONE), nullptr);
            FrameSendMsg(cost, VN_POINTS_MSG_SET_COST, (const void*)(uintptr_t)price, nullptr);
            FrameShow(cost, price != 0);
        }
        if (const FrameId detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL)) {
            FrameSendMsg(detail, VN_ITEM_MSG_SET, (const void*)(uintptr_t)item, nullptr);
            FrameShow(detail, true);
        }
        // The cost and the detail take height from the list, so the page is laid out again.
        FrameInvalidateLayout(frameId);
        RefreshUnlock();
    }
    void ClearDetail() {
        PointsShowCost(Child(VN_UNLOCK_ITEM_CHILD_COST), VN_UNLOCK_KIND_NONE, 0);
        if (const FrameId detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL)) {
            // The detail has to forget its item as well as be hidden: DetailWanted shows it again
            // at the next layout if an item is still set.
            FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
            FrameShow(detail, false);
        }
        RefreshUnlock();
    }
    void RefreshUnlock() {
        const uint32_t item = Selected();
        // The button needs no pending transaction, a selected item, a price above zero and points
        // that cover the cost shown.
        FrameEnable(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK), !Waiting() && item && ItemCliGetUnlockValue(item) &&
                                                            PointsCover(Child(VN_UNLOCK_ITEM_CHILD_COST)));
    }
    // Without a selection, or while a transaction is pending, nothing is sent.
    void Unlock() {
        const uint32_t item = Selected();
        if (!ALWAYS_TEXT(!Waiting(), "!m_transactionPending") || !ALWAYS_TEXT(item, "selectedItemId"))
            return;
        // The selected item goes as an array of one: the count 1 and the address of the local.
        Issued(CharCliTransactItems(m_kind, 0, 0, nullptr, nullptr, 0, 1, &item, nullptr));
        // Now that a transaction is out, this turns the button off until an answer arrives.
        RefreshUnlock();
    }
    // The rectangle m is the space still free. Help, points and the type row are taken from its
    // top, the buttons, cost and detail from its bottom, and the list gets what is left. The order
    // of the steps is the order on screen, and y runs upward, so y1 is the top edge.
    void Arrange(float width, float height) {
        if (width <= 0 || height <= 0)
            return;
        const float line = FrameGetLineHeight(frameId);
        FrameRectF  m = {0, 0, width, height};
        if (const FrameId help = Child(VN_UNLOCK_ITEM_CHILD_HELP))
            FrameMarginsPlace(help, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_V, &m, nullptr);
        FrameMarginsInset(line / 2, FRAME_MARGINS_TOP, &m);
        if (const FrameId points = Child(VN_UNLOCK_ITEM_CHILD_POINTS))
            FrameMarginsPlace(points, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_V, &m, nullptr);
        FrameMarginsInset(ITEM_POINTS_BELOW, FRAME_MARGINS_TOP, &m);
        // The buttons stand side by side with gaps of 4. At 32 wide they start at 0, 36, 72 and so
        // on, and the twelfth ends at 428.
        float left = m.x0, tallest = 0;
        for (int32_t code = VN_UNLOCK_ITEM_CHILD_TYPE_FIRST; code <= VN_UNLOCK_ITEM_CHILD_TYPE_LAST; ++code)
            if (const FrameId button = Child(code)) {
                const Vec2 size = FrameMeasure(button, {0, 0});
                FrameSetRect(button, {left, m.y1 - size.y}, size);
                left += size.x + 4;
                tallest = std::max(tallest, size.y);
            }
        FrameMarginsInset(tallest + TYPES_BELOW, FRAME_MARGINS_TOP, &m);
        float right = m.x1, buttons = 0;
        // Cancel is placed first, against the right edge, and Unlock to its left. In a width of
        // 400 with both at the minimum of 100, Cancel covers 300 to 400 and Unlock 200 to 300.
        for (int32_t code : {VN_UNLOCK_ITEM_CHILD_CANCEL, VN_UNLOCK_ITEM_CHILD_UNLOCK})
            if (const FrameId button = Child(code)) {
                Vec2 size = FrameMeasure(button, {0, 0});
                size.x = std::max(size.x, ITEM_BUTTON_WIDTH);
                FrameSetRect(button, {right - size.x, m.y0}, size);
                right -= size.x;
                buttons = std::max(buttons, size.y);
            }
        // The row takes the height of its taller button, or nothing if both are missing.
        FrameMarginsInset(buttons, FRAME_MARGINS_BOTTOM, &m);
        if (const FrameId cost = Child(VN_UNLOCK_ITEM_CHILD_COST))
            FrameMarginsPlace(cost, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_V, &m, nullptr);
        FrameMarginsInset(ITEM_COST_ABOVE, FRAME_MARGINS_BOTTOM, &m);
        // DetailWanted comes before the measuring because it also shows the detail, which an
        // earlier layout may have hidden for want of room.
        if (const FrameId detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL); detail && DetailWanted(detail)) {
            const FrameRectF before = m;
            const float      h = FrameMeasure(detail, {m.x1 - m.x0, 0}).y;
            FrameSetRect(detail, {m.x0, m.y0}, {m.x1 - m.x0, h});
            FrameMarginsInset(h + DETAIL_ABOVE, FRAME_MARGINS_BOTTOM, &m);
            // The list keeps at least its minimum; the detail gives way.
            if (m.y1 - m.y0 < LIST_MIN_HEIGHT) {
                // With 200 free and a detail 150 high, 200 - 158 leaves 42, less than 60, so the
                // full 200 goes back to the list. The item stays set on the detail, so a later,
                // taller layout can show it again.
                m = before;
                FrameShow(detail, false);
            }
        }
        // The sizes are held at zero because a small page can leave less than nothing between the
        // margins.
        if (const FrameId view = Child(VN_UNLOCK_ITEM_CHILD_LIST))
            FrameSetRect(view, {m.x0, m.y0}, {std::max(m.x1 - m.x0, 0.0f), std::max(m.y1 - m.y0, 0.0f)});
    }
    // The detail shows while an item is set on it.
    static bool DetailWanted(FrameId detail) {
        // Starts at 0, so a detail that gives no answer counts as having no item.
        uint32_t item = 0;
        FrameSendMsg(detail, VN_ITEM_MSG_GET_ID, nullptr, &item);
        if (item)
            FrameShow(detail, true);
        return item != 0;
    }
};

}  // namespace vendor

using namespace vendor;

// First of the two neighbouring images of a type, which is why the numbers are even: the odd one
// after each is the pushed picture. The result must match the order of the pictures in
// VN_UNLOCK_TYPE_ART.
uint32_t VnUnlockTypeImage(uint32_t itemType) {
    switch (itemType) {
    case 0: return 0;
    case 27: return 2;
    case 2: return 4;
    case 15: return 6;
    case 5: return 8;
    case 26: return 10;
    case 32: return 12;
    case 35: return 14;
    case 36: return 16;
    case 40: return 18;
    case 12: return 20;
    case 22: return 22;
    default: return VN_UNLOCK_TYPE_NO_IMAGE;
    }
}

// Kind under which ShowItem shows the price: 0 for a component with no target type, 1 for one tied
// to a known item type. An unknown item, one that is not a component or an unlisted target gives
// VN_UNLOCK_KIND_NONE.
uint32_t VnUnlockItemKind(uint32_t item) {
    const ItemData* data = ItemCliGetData(item);
    if (!data || data->type != ITEM_TYPE_COMPONENT)
        return VN_UNLOCK_KIND_NONE;
    const uint32_t target = ItemCliGetUpgradeTargetType(item);
    if (target == 0)
        return 0;
    switch (target) {
    case 2: case 5: case 12: case 15: case 22: case 24: case 26: case 27: case 32:
        return 1;
    // Targets 35 to 41 count as known as well: 36 gives 1, while 30 and 42 give none.
    default: return target >= 35 && target <= 41 ? 1 : VN_UNLOCK_KIND_NONE;
    }
}

int32_t VnUnlockItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnUnlockItem>(hdr, payload, reply);
}

int32_t VnUnlockItemGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnUnlockItemGroup>(hdr, payload, reply);
}

// Serves both the group rows and the page's detail. The styles and create parameters given to
// FrameCreate and CtlFrameListAddItem tell them apart.
int32_t VnUnlockItemEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnUnlockItemEntry>(hdr, payload, reply);
}

// CtlBtnProc is named as the base, which is what lets the page and OnPaint use the CtlBtn calls on
// these frames.
int32_t VnUnlockItemTypeButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnUnlockItemTypeButton, CtlBtnProc>(hdr, payload, reply);
}
