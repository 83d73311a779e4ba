// The vendor pages' shared part: what every transaction page does with the
// character client's replies.
#pragma once

#include "vx/ui/game/vendor/vendor.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/programmer/constchar.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/gmtipitem.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <vector>

namespace vendor {

// A transaction page: it waits for a reply only after a request of its own
// left, shows the result in its message box (a second result replaces the
// first) and plays its completion sound.
class VnPage : public UiCtlBase {
protected:
    // Subscribes to the replies; boxCode is the page's message-box child.
    void PageInit(uint32_t kind, int32_t boxCode);
    // A request's outcome: only one that left is waited for.
    void Issued(bool sent) {
        if (sent)
            m_issued = true;
    }
    bool Waiting() const { return m_issued; }
    // Notifies the window to close.
    void Close() { FrameNotify(frameId, VN_NOTIFY_CLOSE, 0, 0); }
    // Shows a reply's result in the message box, replacing an earlier one.
    void ShowResult(uint32_t result);
    void ShowBox(const wchar_t* codedText);
    void PlayDoneSound() const;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

    uint32_t m_kind = 0;
    int32_t  m_boxCode = 0;
    bool     m_issued = false;
};

// The page inside a view child, 0 while the child is missing.
inline FrameId VnViewPage(FrameId parent, int32_t code) {
    const FrameId view = FrameGetChild(parent, code);
    return view ? CtlViewGetPage(view) : 0;
}

// A profession's name as a coded text; none past the table (11 is no
// profession at all).
inline const wchar_t* VnProfessionText(uint32_t profession) {
    return TextEncode(profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : CONST_TEXT_NONE);
}

// The player's inventory and gold; 0 before the server has described the
// inventory (the item client asserts on asking then).
inline uint32_t VnPlayerInventoryId() { return ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0; }
inline uint32_t VnGold() { return ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0; }

// Every item the player carries: the carried bags' and the equip slots'
// (as many as there are, never a fixed count).
inline std::vector<uint32_t> VnCarriedItems() {
    std::vector<uint32_t> ids;
    const uint32_t        inventory = VnPlayerInventoryId();
    if (!inventory || !ItemCliHasInventory(inventory))
        return ids;
    uint32_t room = ITEM_EQUIP_SLOTS;
    for (int bag = (int)ITEM_BAG_SLOT_BASIC_FIRST; bag <= (int)ITEM_BAG_SLOT_BASIC_LAST; ++bag)
        room += ItemCliBagGetSlotCount(bag);
    ids.resize(room);
    uint32_t count = 0;
    ItemCliGetCarriedAndEquippedItems(inventory, room, ids.data(), &count);
    ids.resize(count < room ? count : room);
    return ids;
}

constexpr uint32_t CHILD_STYLE = 0x300, DESC_STYLE = 0x20000, DESC_PAGE_STYLE = 0x40000;
constexpr int32_t  DETAIL_TEXT_STYLE = 7;
constexpr uint32_t NAME_FLAGS = 77, NAME_FLAGS_COUNT = 79, TIP_NAME_FLAGS = 255;
constexpr uint32_t IMAGE_STATE_PLAIN = 2;

// The reward points cost display's answer, and a cost set on it (shown
// unless the kind is VN_UNLOCK_KIND_NONE).
bool PointsCover(FrameId display);
void PointsShowCost(FrameId display, uint32_t kind, uint32_t cost);

// ---- the item entry ----

class VnItem : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        UiMsgSubscribe<UI_MSG_ITEM_ICON_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_ITEM_CHANGED>(id);
        m_detail = (Styles() & VN_ITEM_STYLE_DETAIL) != 0;
        const GmCtlItemImageCreate image = {2, 0, 0, 0};
        FrameCreate(id, CHILD_STYLE, VN_ITEM_CHILD_IMAGE, GmCtlItemImageProc, (uintptr_t)&image, L"ImgItem");
        if (const FrameId name = FrameCreate(id, CHILD_STYLE, VN_ITEM_CHILD_NAME, CtlTextMlProc, 0, L"TxtName")) {
            FrameSetMouseFlags(name, 0, ~0u);
            if (m_detail)
                FrameSetTextStyle(name, DETAIL_TEXT_STYLE);
        }
        if (const FrameId selection =
                FrameCreate(id, CHILD_STYLE, VN_ITEM_CHILD_SELECTION, GmCtlSelectionProc, 0, L"Selection"))
            FrameSetDepthLayer(selection, -1);
        if (m_detail) {
            const CtlViewPageRecord page = {DESC_PAGE_STYLE, CtlTextMlProc, 0};
            FrameCreate(id, DESC_STYLE, VN_ITEM_CHILD_DESC, UiCtlViewProc, (uintptr_t)&page, L"TxtDesc");
        }
        BuildChildren();
        if (!FrameIsValid(id))
            return;
        if (Styles() & VN_ITEM_STYLE_FORM)
            FrameApplyForm(id, Form());
        if (const uint32_t* item = create ? (const uint32_t*)create->createParam : nullptr)
            SetItem(*item);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, mouse->doubleClick ? VN_ITEM_NOTIFY_DOUBLE_CLICKED : VN_ITEM_NOTIFY_CLICKED, m_itemId, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case VN_ITEM_MSG_HIGHLIGHT_OFF:
        case VN_ITEM_MSG_HIGHLIGHT_ON:
            if (const FrameId selection = FrameGetChild(frameId, VN_ITEM_CHILD_SELECTION))
                FrameSendMsg(selection, GM_SELECTION_MSG_SET_SELECTED,
                             (const void*)(uintptr_t)(msgId == VN_ITEM_MSG_HIGHLIGHT_ON), nullptr);
            break;
        case VN_ITEM_MSG_FORGET:
            m_itemId = 0;
            break;
        case VN_ITEM_MSG_GET_INFO:
        case VN_ITEM_MSG_GET_ID:
            if (reply)
                *(uint32_t*)reply = m_itemId;
            break;
        case VN_ITEM_MSG_SET:
            SetItem((uint32_t)(uintptr_t)payload);
            break;
        case VN_ITEM_MSG_SET_COUNT:
            if ((uint32_t)(uintptr_t)payload != m_nameCount) {
                m_nameCount = (uint32_t)(uintptr_t)payload;
                Refresh(false);
            }
            break;
        default:
            return OnItemMsg(msgId, payload, reply, answered);
        }
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgItem* m = UiMsgPayload<UI_MSG_ITEM_CHANGED>(msgId, payload)) {
            if (m_itemId && m->itemId == m_itemId)
                Refresh(false);
        } else if (const UiMsgItem* icon = UiMsgPayload<UI_MSG_ITEM_ICON_CHANGED>(msgId, payload)) {
            if (m_itemId && icon->itemId == m_itemId)
                RefreshImage();
        } else {
            OnOtherUiMsg(msgId, payload);
        }
        return 0;
    }

protected:
    virtual void BuildChildren() {}
    virtual const wchar_t* Form() const { return m_detail ? L"VnItem-Detail" : L"VnItem"; }
    virtual int32_t OnItemMsg(uint32_t, const void*, void*, bool*) { return 0; }
    virtual void OnOtherUiMsg(uint32_t, const void*) {}
    virtual void AdjustNameFlags(uint32_t*) {}
    virtual void Refresh(bool first) {
        (void)first;
        RefreshImage();
        if (!m_itemId)
            return;
        const uint32_t flags = m_nameCount ? NAME_FLAGS_COUNT : NAME_FLAGS;
        uint32_t adjusted = flags;
        AdjustNameFlags(&adjusted);
        const wchar_t *name = nullptr, *desc = nullptr;
        ItemCliGetNameDesc(m_itemId, adjusted, m_nameCount, &name, &desc);
        if (const FrameId text = FrameGetChild(frameId, VN_ITEM_CHILD_NAME))
            CtlTextMlSetCodedText(text, name ? name : L"");
        if (!m_detail)
            return;
        if (adjusted != flags)
            ItemCliGetNameDesc(m_itemId, flags, m_nameCount, &name, &desc);
        if (const FrameId page = VnViewPage(frameId, VN_ITEM_CHILD_DESC))
            CtlTextMlSetCodedText(page, desc && *desc ? desc : TextEncode(1));
    }
    virtual void SetTip() {
        if (const FrameId image = FrameGetChild(frameId, VN_ITEM_CHILD_IMAGE))
            GmTipItemAttach(image, 0, GmTipItemCreate{GM_TIP_ITEM_MODE_ITEM, m_itemId, TIP_NAME_FLAGS});
    }
    // Answers VN_ITEM_MSG_QUANTITY from the entry's quantity control.
    int32_t ReplyQuantity(int32_t editCode, void* reply, bool* answered) {
        const FrameId edit = FrameGetChild(frameId, editCode);
        if (reply)
            *(uint32_t*)reply = 0;
        if (ALWAYS_TEXT(edit, "quantFrame"))
            FrameSendMsg(edit, VN_QUANTITY_MSG_GET, nullptr, reply);
        *answered = true;
        return 1;
    }
    void SetItem(uint32_t item) {
        m_itemId = item;
        if (const FrameId image = FrameGetChild(frameId, VN_ITEM_CHILD_IMAGE)) {
            const GmCtlItemImageItem set = {0, item, GM_CTL_ITEM_TYPE_ITEM};
            FrameSendMsg(image, GM_CTL_ITEM_MSG_SET_ITEM, &set, nullptr);
        }
        if (!m_detail)
            SetTip();
        Refresh(true);
    }
    void RefreshImage() {
        const FrameId image = FrameGetChild(frameId, VN_ITEM_CHILD_IMAGE);
        if (!image)
            return;
        // The item client keeps no mark byte, so no entry is drawn marked.
        FrameSendMsg(image, GM_CTL_ITEM_MSG_SET_FLAGS, (const void*)(uintptr_t)IMAGE_STATE_PLAIN, nullptr);
    }

    uint32_t m_itemId = 0;
    uint32_t m_nameCount = 0;
    bool     m_detail = false;
};

}  // namespace vendor
