// The customize page, which binds one of the player's items to the
// character for the service's fixed price, and the skill trainer, which
// sells skills of the character's professions for gold and a skill point.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/chardata.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constchar.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/controls/gmctlsklist.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/game/templates/templhelpers.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/uimsg/uimsg.h"

namespace vendor {

// ---- the customize entry ----

constexpr uint32_t CUSTOMIZE_GOLD_STYLE = 0x20000, CUSTOMIZED_TAG_STYLE = 0x28000;
constexpr int32_t  CUSTOMIZED_TAG_TEXT_STYLE = 2;

// Serves as both the rows of the inventory pane and the page's large detail view, told apart by
// m_detail. The detail form carries the price and reports to the page whether the shown item can
// be bought; a row carries a tag for items that are already customized.
class VnCustomizeItem : public VnItem {
protected:
    void BuildChildren() override {
        // Afford compares the player's gold with the price, so each gold change has to trigger a
        // new check.
        UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(frameId);
        if (m_detail) {
            FrameCreate(frameId, CUSTOMIZE_GOLD_STYLE, VN_ITEM_CHILD_GOLD, GmGoldProc, 0, L"Gold");
        } else if (const FrameId tag = FrameCreate(frameId, CUSTOMIZED_TAG_STYLE, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED,
                                                   CtlTextProc, (uintptr_t)TextEncode(VN_TEXT_CUSTOMIZED),
                                                   L"TxtCustomized")) {
            FrameSetTextStyle(tag, CUSTOMIZED_TAG_TEXT_STYLE);
            // The tag starts hidden because no item has been examined yet; Refresh shows or hides
            // it to suit the item.
            FrameShow(tag, false);
        }
    }
    const wchar_t* Form() const override { return m_detail ? L"VnCustomize-Item-Detail" : L"VnCustomize-Item"; }
    // The price arrives as the payload value itself, not as a pointer to it. It is stored first
    // because the gold child is handed the address of m_price and Afford reads the field. A row
    // has no gold child, so for a row the lookup yields nothing and just the stored price changes.
    int32_t OnItemMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != VN_CUSTOMIZE_ITEM_MSG_SET_PRICE)
            return 0;
        m_price = (uint32_t)(uintptr_t)payload;
        if (const FrameId gold = FrameGetChild(frameId, VN_ITEM_CHILD_GOLD))
            FrameSendMsg(gold, GM_GOLD_MSG_SET_VALUE, &m_price, nullptr);
        Afford();
        *answered = true;
        return 1;
    }
    void OnOtherUiMsg(uint32_t msgId, const void* payload) override {
        if (UiMsgPayload<UI_MSG_GOLD_CHANGED>(msgId, payload))
            Afford();
    }
    void Refresh(bool first) override {
        VnItem::Refresh(first);
        // With no item, m_itemId is 0 and the item counts as not customized, which gives the
        // normal name colour and a hidden tag.
        const bool customized = m_itemId && ItemCliIsCustomized(m_itemId);
        if (const FrameId name = FrameGetChild(frameId, VN_ITEM_CHILD_NAME)) {
            const uint32_t color = customized ? VN_COLOR_UNAVAILABLE : VN_COLOR_NAME;
            FrameSendMsg(name, CTL_TEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
        }
        if (!m_detail)
            FrameShow(FrameGetChild(frameId, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED), customized);
        Afford();
    }

private:
    // Works out whether the service can be bought for this item and reports it on a change alone,
    // so repeated gold messages with the same outcome cost the page nothing. The page therefore
    // has to remember the last value it was sent. The new value is stored before the notification
    // goes out, so a nested call sees the current state.
    void Afford() {
        const bool affordable = m_itemId && ItemCliGetGold() >= m_price && ItemCliCanCustomize(m_itemId);
        if (affordable == m_affordable)
            return;
        m_affordable = affordable;
        if (m_detail)
            FrameNotify(frameId, VN_ITEM_NOTIFY_AFFORDABLE, affordable ? 1 : 0, 0);
    }

    // Holds 0 until the page sends a price, and until then any amount of gold passes the gold test
    // in Afford.
    uint32_t m_price = 0;
    bool     m_affordable = false;
};

// ---- the customize page ----

constexpr uint32_t TEXT_CUSTOMIZE_HELP = 978, TEXT_CUSTOMIZE = 977;
constexpr uint32_t CUSTOMIZE_HELP_STYLE = 0x40000, CUSTOMIZE_DETAIL_STYLE = 0x1001, CUSTOMIZE_BUTTON_STYLE = 0x20002;
constexpr uint32_t CUSTOMIZE_SELECT_STYLE = 0x1000;

// Control runs in a loop: a selection in the pane reaches Select, which fills the detail view; the
// detail view answers with an affordable notification; Enable then combines that with the
// selection and the waiting state to set the button. Customize sends the request for the selected
// item.
class VnCustomize : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The create parameter must be a transaction header of the customize kind. With anything
        // else the function returns before creating a single child, so the page stays empty.
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_CUSTOMIZE,
                         "service.service == CHAR_TRANSACTION_CUSTOMIZE"))
            return;
        const FrameId id = frameId;
        // The price is read once from the header and kept for the life of the page; the same value
        // is shown in the detail view and sent with the request.
        m_price = header->value;
        PageInit(CHAR_TRANSACTION_CUSTOMIZE, VN_CUSTOMIZE_CHILD_MESSAGE);
        FrameCreate(id, CUSTOMIZE_HELP_STYLE, VN_CUSTOMIZE_CHILD_HELP, CtlTextProc,
                    (uintptr_t)TextEncode(TEXT_CUSTOMIZE_HELP), L"TxtHelp");
        if (const FrameId detail = FrameCreate(id, CUSTOMIZE_DETAIL_STYLE, VN_CUSTOMIZE_CHILD_DETAIL,
                                               VnCustomizeItemProc, 0, L"ItemDetail"))
            FrameShow(detail, false);
        if (const FrameId button = FrameCreate(id, CUSTOMIZE_BUTTON_STYLE, VN_CUSTOMIZE_CHILD_CUSTOMIZE, UiCtlBtnProc, 0,
                                               L"BtnCustomize")) {
            CtlBtnSetCodedText(button, TextEncode(TEXT_CUSTOMIZE));
            // Nothing is selected yet, so the button starts disabled and waits for Enable.
            FrameEnable(button, false);
        }
        if (const FrameId exit = FrameCreate(id, 0, VN_CUSTOMIZE_CHILD_EXIT, UiCtlBtnProc, 0, L"BtnExit"))
            CtlBtnSetCodedText(exit, TextEncode(VN_TEXT_EXIT));
        // This struct is a local passed by address, so it is valid just until OnCreate returns.
        // Its filter and item proc make the pane use VnCustomizeFilter to judge items and
        // VnCustomizeItem to draw them.
        const VnPlayerInventoryCreate pane = {CUSTOMIZE_SELECT_STYLE, VnCustomizeFilter, 0, VnCustomizeItemProc};
        FrameCreate(id, 0, VN_CUSTOMIZE_CHILD_PANE, VnPlayerInventoryProc, (uintptr_t)&pane, L"PlayerInventory");
        // The form is applied after the children exist, and just if the page itself is still there
        // once they have been created.
        if (FrameIsValid(id))
            FrameApplyForm(id, L"VnCustomize");
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // The base page handles the message first, so Enable below sees what Waiting() reports
        // afterwards. The frame is tested again because it may be gone by then.
        VnPage::OnUiMsg(msgId, payload, reply, answered);
        if (FrameIsValid(frameId) && (msgId == UI_MSG_CHAR_TRANSACTION_RESULT || msgId == UI_MSG_CHAR_TRANSACTION_DONE))
            Enable();
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case VN_CUSTOMIZE_CHILD_EXIT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        case VN_CUSTOMIZE_CHILD_CUSTOMIZE:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Customize();
            break;
        case VN_CUSTOMIZE_CHILD_DETAIL:
            if (n->notifyId == VN_ITEM_NOTIFY_AFFORDABLE) {
                // The detail view reports changes alone, so the value is kept here for later calls
                // to Enable, such as the one after a transaction ends.
                m_affordable = n->notifyData != 0;
                Enable();
            }
            break;
        case VN_CUSTOMIZE_CHILD_PANE:
            // The two pane notifications carry the item differently: a selection passes a pointer
            // to the id, null meaning nothing selected, while a double click passes the id itself.
            // A double click counts just on the item already selected, and it is sent through the
            // button as a click, so a disabled button blocks it as well.
            if (n->notifyId == VN_PANE_NOTIFY_SELECTED)
                Select(n->notifyData ? *(const uint32_t*)n->notifyData : 0);
            else if (n->notifyId == VN_PANE_NOTIFY_DOUBLE_CLICKED && m_selectedItemId &&
                     (uint32_t)n->notifyData == m_selectedItemId)
                if (const FrameId button = Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE); button && FrameIsEnabled(button))
                    FrameSendMsg(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            break;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // The button needs an item, enough gold with the item's consent to the service, and no
    // transaction in progress. Call this after changing any of the three, since nothing else turns
    // the button back on.
    void    Enable() { FrameEnable(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE), m_selectedItemId && m_affordable && !Waiting()); }
    // An item id of 0 means nothing is selected. The detail view gets the item, then the price,
    // and is shown last, so it appears already filled in.
    void    Select(uint32_t item) {
        m_selectedItemId = item;
        const FrameId detail = Child(VN_CUSTOMIZE_CHILD_DETAIL);
        if (item && detail) {
            FrameSendMsg(detail, VN_ITEM_MSG_SET, (const void*)(uintptr_t)item, nullptr);
            FrameSendMsg(detail, VN_CUSTOMIZE_ITEM_MSG_SET_PRICE, (const void*)(uintptr_t)m_price, nullptr);
            FrameShow(detail, true);
        } else if (detail) {
            FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
            FrameShow(detail, false);
            // With no item in the detail view the remembered answer no longer applies to anything,
            // so it is dropped here without waiting for a notification.
            m_affordable = false;
        }
        Enable();
    }
    void Customize() {
        if (!ALWAYS_TEXT(m_selectedItemId, "m_selectedItemId") || Waiting())
            return;
        // The request takes an array of item ids; the address of this local serves as an array of
        // one.
        const uint32_t item = m_selectedItemId;
        const bool     sent = CharCliTransactItems(CHAR_TRANSACTION_CUSTOMIZE, m_price, 1, &item, nullptr, 0, 0,
                                                   nullptr, nullptr);
        // The base page is told the outcome even when sending failed. The button is disabled just
        // after a successful send, so a failed one can be tried again.
        Issued(sent);
        if (sent)
            FrameEnable(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE), false);
    }

    uint32_t m_price = 0;
    uint32_t m_selectedItemId = 0;
    bool     m_affordable = false;
};

// ---- the skill trainer ----

constexpr uint32_t TEXT_LEARN_ACCEPT = 1039, TEXT_COST = 1047, TEXT_SKILL_POINT = 2507, TEXT_SPACE = 9;
constexpr uint32_t TEXT_HEADING_TWO = 58900, TEXT_HEADING_ONE = 58901;
constexpr uint32_t LEARN_BUTTON_STYLE = 0x220000;
// As an unsigned value this is 0xFFFFFFFD, that is, every flag bit set except 0x2.
constexpr uint32_t LEARN_LIST_FLAGS = (uint32_t)-3, LEARN_LIST_PREF_TYPE = 3;
constexpr uint32_t LEARN_MAP_FLAG_PVP = 0x40000, LEARN_MAP_TYPE_PVP = 4;
constexpr uint32_t SKILL_FLAG_NOT_OWNED_SHOWN = 0x10, SKILL_FLAG_LINKED_VARIANT = 0x400000;
// These two values share no bits, so OnCreate can add them: an entry with both ends up as 0x4 +
// 0x3 = 0x7.
constexpr uint32_t ENTRY_FLAGS_OFFERED_HIGH = 0x4, ENTRY_FLAGS_OWNED = 0x3;
constexpr uint32_t SKILL_INVENTORY_IGNORED = 3;

// The skill a row links to, or 0 when it links none.
uint32_t LinkedSkill(uint32_t skill) {
    const SkillData* row = ConstSkillGet(skill);
    // A link at or beyond CONST_SKILLS is treated like no link, so a nonzero result is within the
    // range of skill ids.
    return row && row->linkedSkill < CONST_SKILLS && row->linkedSkill ? row->linkedSkill : 0;
}

// Lists the offered skills and buys one at a time. Update recomputes the button and the cost line
// from the current selection, gold and points, and runs after each event that can alter them.
// m_transactionSkillId marks a purchase in progress, from a successful send in Learn until OnUiMsg
// sees a result or the skill itself arrive.
class VnLearnSkill : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_LEARN_SKILL,
                         "service.service == CHAR_TRANSACTION_LEARN_SKILL"))
            return;
        // The cast relies on the kind check above: a header of this kind is the start of a skill
        // offer with its pairs and count.
        const UiMsgAccumSkills* offer = (const UiMsgAccumSkills*)header;
        const FrameId           id = frameId;
        PageInit(CHAR_TRANSACTION_LEARN_SKILL, VN_LEARN_CHILD_MESSAGE);
        UiMsgSubscribe<UI_MSG_AGENT_PROFESSIONS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_SKILL_INVENTORY_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(id);
        if (const FrameId accept = FrameCreate(id, LEARN_BUTTON_STYLE, VN_LEARN_CHILD_ACCEPT, UiCtlBtnProc, 0,
                                               L"BtnAccept"))
            CtlBtnSetCodedText(accept, TextEncode(TEXT_LEARN_ACCEPT));
        if (const FrameId cancel = FrameCreate(id, LEARN_BUTTON_STYLE, VN_LEARN_CHILD_CANCEL, UiCtlBtnProc, 0,
                                               L"BtnCancel"))
            CtlBtnSetCodedText(cancel, TextEncode(VN_TEXT_EXIT));
        const AgentId controlled = CharCliAgentGetControlled();
        if (const FrameId list = FrameCreate(id, 0, VN_LEARN_CHILD_LIST, GmCtlSkListProc, 0, L"ListStock")) {
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_FLAGS, (const void*)(uintptr_t)LEARN_LIST_FLAGS, nullptr);
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)controlled, nullptr);
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, (const void*)(uintptr_t)LEARN_LIST_PREF_TYPE,
                         nullptr);
        }
        if (const FrameId cost = FrameCreate(id, 0, VN_LEARN_CHILD_COST, CtlTextMlProc, 0, L"TxtCost")) {
            const uint32_t color = VN_COLOR_NAME;
            FrameSendMsg(cost, CTL_TEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
        }
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"VnLearnSkill");
        // This must be settled before the loop, because Listed reads m_pvp to choose which id each
        // offered skill appears under.
        m_pvp = (MissionCliGetMapFlags() & LEARN_MAP_FLAG_PVP) || MissionCliGetMapType() == LEARN_MAP_TYPE_PVP;
        const FrameId list = Child(VN_LEARN_CHILD_LIST);
        for (uint32_t i = 0; offer->pairs && i < offer->count && list && FrameIsValid(id); ++i) {
            const uint32_t skill = offer->pairs[i].skillId;
            // Ids outside the table are skipped before the row is looked up, since the row's flags
            // are read below without a null test.
            if (skill == 0 || skill >= CONST_SKILLS) {
                LogMsg(LOG_WARNING, "Vendor: trainer offer of skill %u skipped", skill);
                continue;
            }
            uint32_t flags = offer->pairs[i].flag ? ENTRY_FLAGS_OFFERED_HIGH : 0;
            // Ownership is tested on the offered id, not on the variant it may be listed as.
            // Skills with SKILL_FLAG_NOT_OWNED_SHOWN do not get the owned bits here, even if the
            // character has copies.
            if (!(ConstSkillGet(skill)->flags & SKILL_FLAG_NOT_OWNED_SHOWN) && CharCliSkillGetCopies(skill))
                flags += ENTRY_FLAGS_OWNED;
            const GmCtlSkillListEntry entry = {Listed(skill), flags};
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
        }
        Update();
        const uint32_t primary = CharCliAgentGetPrimaryProf(controlled);
        const uint32_t secondary = CharCliAgentGetSecondaryProf(controlled);
        // A secondary profession of 0, or one outside the known range, selects the heading that
        // names the primary alone.
        const wchar_t* heading =
            secondary && secondary < CHAR_PROFESSIONS
                ? TextEncodeParams(TEXT_HEADING_TWO, TEXT_PARAM_CODED1, VnProfessionText(primary),
                                   TEXT_PARAM_CODED1 + 1, VnProfessionText(secondary), 0)
                : TextEncodeParams(TEXT_HEADING_ONE, TEXT_PARAM_CODED1,
                                   VnProfessionText(primary), 0);
        if (list)
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_CAPTION, heading, nullptr);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgTransactionResult* r = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_RESULT>(msgId, payload)) {
            // Results for other kinds of transaction are ignored, and so is a result that arrives
            // when no purchase is pending, for example after the skill's arrival has already
            // completed it.
            if (r->kind != m_kind || !m_transactionSkillId)
                return 0;
            // The pending id is cleared before Update, which would otherwise keep the accept
            // button disabled.
            m_transactionSkillId = 0;
            ShowResult(r->result);
            Update();
        } else if (const UiMsgSkillInventory* inv = UiMsgPayload<UI_MSG_SKILL_INVENTORY_CHANGED>(msgId, payload)) {
            if (inv->skill == SKILL_INVENTORY_IGNORED || inv->skill == 0 || inv->skill >= CONST_SKILLS)
                return 0;
            // The message names the skill itself, while the list may show its variant, so the id
            // is translated the same way as when the list was filled.
            const uint32_t listed = Listed(inv->skill);
            const FrameId  list = Child(VN_LEARN_CHILD_LIST);
            uint32_t       copies = 0;
            if (list)
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COUNT_COPIES, (const void*)(uintptr_t)listed, &copies);
            // A listed skill has its entry removed and added again with the owned bits. Skills
            // that are not in the list are left out, so learning something elsewhere does not add
            // a row.
            if (copies) {
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE_ENTRY, (const void*)(uintptr_t)listed, nullptr);
                const GmCtlSkillListEntry entry = {listed, ENTRY_FLAGS_OWNED};
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
            }
            // The comparison uses the untranslated id because Learn stores the id it sent, not the
            // listed one. Receiving the skill counts as success and plays the sound without
            // waiting for a result message.
            if (m_transactionSkillId && inv->skill == m_transactionSkillId) {
                m_transactionSkillId = 0;
                UiPlaySound(UiArtName(VN_SOUND_TRANSACTION_DONE).c_str(), 0);
            }
            Update();
        } else if (const UiMsgStat* stat = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload)) {
            if (stat->stat == CHAR_STAT_SKILL_POINTS)
                Update();
        } else if (UiMsgPayload<UI_MSG_GOLD_CHANGED>(msgId, payload)) {
            Update();
        } else if (const UiMsgAgentProfessions* p = UiMsgPayload<UI_MSG_AGENT_PROFESSIONS_CHANGED>(msgId, payload)) {
            // The offer was made for the professions the character had.
            if (p->agent == CharCliAgentGetControlled())
                Close();
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId == VN_LEARN_CHILD_ACCEPT && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Learn();
        else if (n->controlId == VN_LEARN_CHILD_CANCEL && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Close();
        else if (n->controlId == VN_LEARN_CHILD_LIST && n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
            Update();
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // In player-versus-player play a skill with a variant is listed as it.
    uint32_t Listed(uint32_t skill) const {
        if (!m_pvp)
            return skill;
        const uint32_t linked = LinkedSkill(skill);
        // The flag test keeps a variant from being swapped back. Say skill 100 links to 200, and
        // 200 carries the flag and links to 100: both are listed as 200, and Learn turns 200 back
        // into 100.
        return linked && !(ConstSkillGet(skill)->flags & SKILL_FLAG_LINKED_VARIANT) ? linked : skill;
    }
    // The reply starts zeroed, so with no list, or no selection filled in, the skill is 0, which
    // Update and Learn treat as nothing selected.
    GmCtlSkillListEntry Selection() const {
        GmCtlSkillListEntry selection = {};
        if (const FrameId list = Child(VN_LEARN_CHILD_LIST))
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
        return selection;
    }
    void Update() {
        const GmCtlSkillListEntry selection = Selection();
        const uint32_t            price = VnLearnSkillPrice();
        const uint32_t            points = CharCliStatGet(CHAR_STAT_SKILL_POINTS);
        const uint32_t            gold = ItemCliGetGold();
        // A greyed entry cannot be bought, and neither can a second skill while one is pending.
        // The price and the points are checked afresh on each call.
        FrameEnable(Child(VN_LEARN_CHILD_ACCEPT), selection.skill && !m_transactionSkillId &&
                                                      !(selection.flags & GM_CTL_SKILL_ENTRY_FLAG_DESATURATED) &&
                                                      gold >= price && points != 0);
        const FrameId cost = Child(VN_LEARN_CHILD_COST);
        if (!cost)
            return;
        TArray<wchar_t> text;
        const wchar_t*  point = TextEncodeParams(TEXT_SKILL_POINT, TEXT_PARAM_NUM1, 1, 0);
        // Each half of the cost gets the warning form on its own. With a price of 500, 300 gold
        // and 2 points, the gold part is a warning, the point part is plain, and the button is
        // disabled.
        TextAppendCodedToBuffer(&text, points < 1 ? TemplatesWarningText(point) : point);
        TextAppendToBuffer(&text, TEXT_SPACE);
        const wchar_t* goldText = ItemCliFormatGold(price, 1);
        TextAppendCodedToBuffer(&text, gold < price ? TemplatesWarningText(goldText) : goldText);
        CtlTextMlSetCodedText(cost, TextEncodeParams(TEXT_COST, TEXT_PARAM_CODED1, text.Ptr(), 0));
    }
    void Learn() {
        const GmCtlSkillListEntry selection = Selection();
        if (!ALWAYS_TEXT(!m_transactionSkillId, "!m_transactionSkillId") ||
            !ALWAYS_TEXT(selection.skill && selection.skill < CONST_SKILLS, "selection.skillId"))
            return;
        // A listed variant is bought as the skill it stands for.
        uint32_t skill = selection.skill;
        // A variant whose link is unusable is sent under its own id.
        if (ConstSkillGet(skill)->flags & SKILL_FLAG_LINKED_VARIANT)
            if (const uint32_t linked = LinkedSkill(skill))
                skill = linked;
        // The skill id travels in the low bits of the dialog code, so it has to fit in bits that
        // VN_DIALOG_LEARN_SKILL leaves clear. If sending fails, no purchase is marked as pending
        // and the button stays as it was.
        if (!CharCliDialogSend(VN_DIALOG_LEARN_SKILL | skill))
            return;
        m_transactionSkillId = skill;
        FrameEnable(Child(VN_LEARN_CHILD_ACCEPT), false);
    }

    // The id that was sent to the trainer, or 0 when no purchase is pending.
    uint32_t m_transactionSkillId = 0;
    bool     m_pvp = false;
};

}  // namespace vendor

using namespace vendor;

// Answers true for items that have no place on the customize page: those without data or the
// customizable flag, and those that are neither customized nor able to be. An item that is already
// customized gets false, which lets its row show the tag.
bool VnCustomizeFilter(uint32_t item, uint32_t) {
    const ItemData* data = ItemCliGetData(item);
    if (!data || !(data->flags & ITEM_FLAG_CUSTOMIZABLE))
        return true;
    return !ItemCliIsCustomized(item) && !ItemCliCanCustomize(item);
}

// The price depends on how far the skills bought exceed the unspent points: 10 bought with 3
// points looks up the price for 7. With 3 bought and 10 points the difference is held at 0, since
// the unsigned subtraction would otherwise wrap to a huge number.
uint32_t VnLearnSkillPrice() {
    const uint32_t bought = CharCliStatGet(CHAR_STAT_SKILLS_BOUGHT), points = CharCliStatGet(CHAR_STAT_SKILL_POINTS);
    return CharDataSkillGetPrice(bought > points ? bought - points : 0);
}

int32_t VnCustomizeProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnCustomize>(hdr, payload, reply);
}

int32_t VnCustomizeItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnCustomizeItem>(hdr, payload, reply);
}

int32_t VnLearnSkillProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnLearnSkill>(hdr, payload, reply);
}
