// The skill place dialog: a skill the character just gained goes into one
// of the eight bar slots, or nowhere.
#include "vx/ui/game/skilldlg/gmskdlg.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlskcard.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmtipskill.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

namespace gmskplace {

// Builds a dialog around one offered skill, lets the player pick a bar slot for it and sends the
// result once. OnCreate makes the card, texts, buttons, slot icons and a hidden marker, and hotkey
// changes later refill the icons. A mouse notification from an icon goes through OnNotify to
// Select, which moves the marker there and enables the equip button. Equip tells the slot and
// destroys the frame, while a close query tells -1. Both go through Tell, where m_told lets only
// the first outcome out.
constexpr uint32_t TEXT_STYLE_TITLE = 8;
constexpr int32_t  NO_SLOT = -1;

// The texts of a skill already owned and of one that is not.
struct PlaceTexts {
    uint32_t learned, noRoom, later, equip, cancel;
};
constexpr PlaceTexts OWNED = {871, 872, 873, 874, 875};
// The zero for `later` makes OnCreate skip that text, so this variant has one line fewer.
constexpr PlaceTexts NOT_OWNED = {56176, 56177, 0, 56175, 24};
constexpr uint32_t   TEXT_TITLE = 870;

// A bar slot: the slot's skill, raised and grown while the mouse is over it.
class Icon : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetTipPlacement(frameId, 12, 3, {-4, -4});
    }
    void OnHoverChanged(const FrameId* ids) override {
        if (!ids)
            return;
        const bool over = ids[0] == frameId;
        // Only a flip gets past here, so repeated notices for the same icon cause no further layer
        // change or layout pass.
        if (over == m_over)
            return;
        m_over = over;
        FrameSetDepthLayer(frameId, over ? 1 : 0);
        FrameInvalidateLayout(frameId);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // Listens to the message that sets the picture, so tip and picture change together; skill
        // 0, an empty slot, removes the tip.
        if (msgId == GM_CTL_SKILL_IMAGE_MSG_SET_SKILL) {
            const uint32_t skill = (uint32_t)(uintptr_t)payload;
            if (skill)
                GmTipSkillSet(frameId, 0, {skill, 0, 0, CharCliAgentGetControlled(), 0});
            else
                FrameClearTip(frameId);
        }
        return 0;
    }
private:
    bool m_over = false;
};

class Place : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    // Closing without a choice is an answer too: -1 goes out unless equip has already told a slot.
    void OnQueryClose(uint32_t*) override { Tell(NO_SLOT); }
    void OnNotify(const FrameMsgNotify* n) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // The icons show the controlled character's bar, so hotkey changes of other agents are
        // passed over.
        if (const UiMsgSkillHotKey* m = UiMsgPayload<UI_MSG_SKILL_HOTKEY_CHANGED>(msgId, payload))
            if (m->agent == CharCliAgentGetControlled())
                RefreshIcons();
        return 0;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // The server hears one outcome: the slot, or -1 when the skill stays off the bar.
    void    Tell(int32_t slot) {
        // The flag is raised before the send, so a close that follows equip finds it set and
        // cannot overwrite the slot with -1. The cast below sends NO_SLOT as 0xFFFFFFFF.
        if (m_told)
            return;
        m_told = true;
        CharCliSkillPlace((uint32_t)slot);
    }
    void Select(uint32_t slot);
    void RefreshIcons();

    uint32_t m_skill = 0;
    // NO_SLOT until the first choice, then an index below GM_SKILL_PLACE_SLOTS; nothing sets it
    // back.
    int32_t  m_selected = NO_SLOT;
    bool     m_told = false;
};

void Place::OnCreate(const FrameMsgCreate* create) {
    static const UiMsgSkillPlace EMPTY = {};
    // Created without an offer, the dialog runs on static zeros: skill 0 and the texts for a skill
    // not owned.
    const auto*       offer = create && create->createParam ? (const UiMsgSkillPlace*)create->createParam : &EMPTY;
    const bool        owned = offer->unlocked != 0;
    const PlaceTexts& t = owned ? OWNED : NOT_OWNED;
    const FrameId     id = frameId;
    const AgentId     controlled = CharCliAgentGetControlled();
    m_skill = offer->skillId;

    const wchar_t* titleText = TextEncode(TEXT_TITLE);
    if (const FrameId title =
            FrameCreate(id, 0, GM_SKILL_PLACE_CHILD_TITLE, CtlTextProc, (uintptr_t)titleText, L"TxtTitle"))
        FrameSetTextStyle(title, TEXT_STYLE_TITLE);
    FrameCreate(id, 0, GM_SKILL_PLACE_CHILD_LEARNED, CtlTextProc, (uintptr_t)TextEncode(t.learned), L"TxtLearned");
    if (const FrameId card = FrameCreate(id, 0, GM_SKILL_PLACE_CHILD_CARD, GmCtlSkillCardProc, 0, L"SkillInfo")) {
        FrameAddClass(card, UiCtlPanelSkinProc, UI_PANEL_SKIN_STYLE_DARK);
        FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_SET_AGENT, (const void*)(uintptr_t)controlled, nullptr);
        FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, (const void*)(uintptr_t)m_skill, nullptr);
    }
    FrameCreate(id, 0, GM_SKILL_PLACE_CHILD_NO_ROOM, CtlTextProc, (uintptr_t)TextEncode(t.noRoom), L"TxtNoRoom");
    if (t.later)
        FrameCreate(id, 0, GM_SKILL_PLACE_CHILD_LATER, CtlTextProc, (uintptr_t)TextEncode(t.later), L"TxtLater");
    // Disabled from the start, because there is no slot to send until Select has run.
    if (const FrameId equip = FrameCreate(id, 0x24000, GM_SKILL_PLACE_CHILD_EQUIP, UiCtlBtnProc, 0, L"BtnEquip")) {
        CtlBtnSetCodedText(equip, TextEncode(t.equip));
        FrameEnable(equip, 0);
    }
    if (const FrameId cancel = FrameCreate(id, 0x20000, GM_SKILL_PLACE_CHILD_CANCEL, UiCtlBtnProc, 0, L"BtnCancel"))
        CtlBtnSetCodedText(cancel, TextEncode(t.cancel));
    if (const FrameId border = FrameCreate(id, 0, GM_SKILL_PLACE_CHILD_BORDER, UiCtlPanelSkinProc, 0, L"IconBorder"))
        FrameSetMouseFlags(border, 0, ~0u);
    // The marker gets its picture here once, but stays hidden because it has no place until a slot
    // is chosen.
    if (const FrameId marker = FrameCreate(id, 0, GM_SKILL_PLACE_CHILD_MARKER, GmCtlSkillImageProc, 0, nullptr)) {
        FrameSendMsg(marker, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)m_skill, nullptr);
        FrameShow(marker, 0);
    }
    for (uint32_t slot = 0; slot < GM_SKILL_PLACE_SLOTS; ++slot) {
        wchar_t name[16];
        // Names count from 1 while slots count from 0, so slot 0 is SkillIcon1. The nine letters,
        // the number and the terminator fit in the 16 characters.
        StrPrintf(name, 16, L"SkillIcon%u", slot + 1);
        if (const FrameId icon =
                FrameCreate(id, 0, GM_SKILL_PLACE_CHILD_ICON + (int32_t)slot, GmSkillPlaceIconProc, 0, name))
            FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, (const void*)(uintptr_t)controlled, nullptr);
    }
    // The subscription below reports only later changes, so the icons need this first fill.
    RefreshIcons();
    // Comes after the children have been created, so that they are there for the form to act on.
    FrameApplyForm(id, owned ? L"GmSkillPlace" : L"GmSkillPlace-NotOwned");
    UiMsgSubscribe<UI_MSG_SKILL_HOTKEY_CHANGED>(id);
}

// Reads the whole bar again instead of the one slot that changed, which lets the same code do the
// first fill. `skill` starts at 0, so a slot for which the getter writes nothing is sent as empty.
void Place::RefreshIcons() {
    const AgentId controlled = CharCliAgentGetControlled();
    for (uint32_t slot = 0; slot < GM_SKILL_PLACE_SLOTS; ++slot)
        if (const FrameId icon = Child(GM_SKILL_PLACE_CHILD_ICON + (int32_t)slot)) {
            uint32_t skill = 0, copy = 0;
            CharCliSkillbarGetSlot(controlled, slot, &skill, &copy);
            FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)skill, nullptr);
        }
}

// The marker (the offered skill) stands over the chosen slot.
void Place::Select(uint32_t slot) {
    if ((int32_t)slot == m_selected)
        return;
    const FrameId icon = Child(GM_SKILL_PLACE_CHILD_ICON + (int32_t)slot);
    const FrameId marker = Child(GM_SKILL_PLACE_CHILD_MARKER);
    // Nothing has been changed up to this point, so a missing icon or marker leaves the earlier
    // choice whole.
    if (!icon || !ALWAYS_TEXT(marker, "unequipId"))
        return;
    FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER, (const void*)1, nullptr);
    Vec2 pos = {}, size = {};
    // The marker takes the icon's size and stands 2 units above its upper edge: an icon at y 10
    // that is 40 high puts the marker at y 52.
    FrameGetLayoutInfo(icon, &pos, &size, nullptr, nullptr);
    // Client coordinates run up from the bottom edge.
    FrameSetRect(marker, {pos.x, pos.y + size.y + 2}, size);
    FrameShow(marker, 1);
    // m_selected still names the earlier slot here. Setting it any sooner would take the border
    // off the icon that has just received it.
    if (m_selected != NO_SLOT)
        if (const FrameId previous = Child(GM_SKILL_PLACE_CHILD_ICON + m_selected))
            FrameSendMsg(previous, GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER, nullptr, nullptr);
    if (const FrameId equip = Child(GM_SKILL_PLACE_CHILD_EQUIP))
        FrameEnable(equip, 1);
    m_selected = (int32_t)slot;
}

void Place::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    // The icons' child codes are consecutive, so the code less the base is the slot: base + 3
    // gives slot 3. Other notifications from an icon end in this branch and never reach the button
    // handling.
    if (n->controlId >= GM_SKILL_PLACE_CHILD_ICON &&
        n->controlId < GM_SKILL_PLACE_CHILD_ICON + (int32_t)GM_SKILL_PLACE_SLOTS) {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)n->notifyData;
        // notifyData is read as mouse data only after the id has said that it is, so the order of
        // these tests matters.
        if (n->notifyId == FRAME_NOTIFY_MOUSE && mouse && mouse->button == 0)
            Select((uint32_t)(n->controlId - GM_SKILL_PLACE_CHILD_ICON));
        return;
    }
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    // Tell has to come before the destroy: the slot is then the first outcome, and a -1 from
    // closing would be dropped.
    if (n->controlId == GM_SKILL_PLACE_CHILD_EQUIP && m_selected != NO_SLOT) {
        Tell(m_selected);
        FrameDestroy(frameId);
    } else if (n->controlId == GM_SKILL_PLACE_CHILD_CANCEL) {
        // Sends nothing itself; the -1 is left to OnQueryClose.
        FrameClose(frameId);
    }
}

}  // namespace gmskplace

int32_t GmSkillPlaceProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmskplace::Place, CtlDefDlgProc>(hdr, payload, reply);
}

// The slot icons are created with this procedure. Icon sits on top of GmCtlSkillImageProc, so the
// icons also take the image control's messages, such as the one that shows the border.
int32_t GmSkillPlaceIconProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmskplace::Icon, GmCtlSkillImageProc>(hdr, payload, reply);
}
