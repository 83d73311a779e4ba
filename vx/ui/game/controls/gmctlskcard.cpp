/*
 * Shows the details of one skill in a panel of child frames and lets the player drag the skill out
 * of it. The icon, description, name and tag live as long as the card, while the stat children are
 * made anew for each skill. Control messages set the agent, the flags and the skill; whatever
 * alters the wording ends in RebuildTexts, which fills the texts and then picks the form. Creating
 * children, sending messages or notifying the parent can end the card, so methods keep the frame
 * id in a local and test it before they go on.
 */
#include "vx/ui/game/controls/gmctlskcard.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/controls/gmctlskstat.h"
#include "vx/ui/game/gmskhelpers.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t TEXT_EMPTY = 1, TEXT_TAG_A = 903, TEXT_TAG_B = 904;
constexpr uint32_t NAME_STYLE = CTL_TEXT_STYLE_CHAR_BREAK;
constexpr uint32_t TAG_STYLE = CTL_TEXT_STYLE_CHAR_BREAK | CTL_TEXT_STYLE_RIGHT;
constexpr int32_t  NAME_TEXT_STYLE = 8, TAG_TEXT_STYLE = 2;
constexpr uint32_t VIEW_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
// Pins the combined style bits, so a changed flag value stops the build instead of quietly
// altering the texts.
static_assert(NAME_STYLE == 0x80000 && TAG_STYLE == 0x88000, "the card's texts");

// The digit in a name is not the child's code: recharge is child 3 but is called SkillStat4. The
// form finds children by what is given here, so the pairs must stay together.
struct StatChild {
    int32_t        code;
    const wchar_t* name;
};
// Destroyed in this order; each created when the skill shows that stat.
constexpr StatChild s_stats[] = {
    {GM_CTL_SKILL_CARD_CHILD_UPKEEP, L"SkillStat1"},
    {GM_CTL_SKILL_CARD_CHILD_RECHARGE, L"SkillStat4"},
    {GM_CTL_SKILL_CARD_CHILD_ACTIVATION, L"SkillStat3"},
    {GM_CTL_SKILL_CARD_CHILD_COST, L"SkillStat2"},
};

// Upkeep is the default, so a code added to s_stats without a case here would show the upkeep
// value.
uint32_t StatOf(const GmCtlSkillStats& stats, int32_t code) {
    switch (code) {
    case GM_CTL_SKILL_CARD_CHILD_COST: return stats.cost;
    case GM_CTL_SKILL_CARD_CHILD_ACTIVATION: return stats.activation;
    case GM_CTL_SKILL_CARD_CHILD_RECHARGE: return stats.recharge;
    default: return stats.upkeep;
    }
}

class SkillCard : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // The icon takes no mouse input, so a press on it reaches the card's OnButtonDown and can
        // start a drag.
        if (const FrameId icon = FrameCreate(id, 0, GM_CTL_SKILL_CARD_CHILD_ICON, GmCtlSkillImageProc, 0, L"ImgIcon"))
            FrameSetMouseFlags(icon, 0, ~0u);
        const CtlViewPageRecord page = {0, CtlTextMlProc, 0};
        if (FrameIsValid(id))
            FrameCreate(id, VIEW_STYLE, GM_CTL_SKILL_CARD_CHILD_DESCRIPTION, UiCtlViewProc, (uintptr_t)&page, L"TxtDesc");
        if (FrameIsValid(id))
            if (const FrameId name = FrameCreate(id, NAME_STYLE, GM_CTL_SKILL_CARD_CHILD_NAME, CtlTextProc, 0, L"TxtName"))
                FrameSetTextStyle(name, NAME_TEXT_STYLE);
        if (FrameIsValid(id))
            if (const FrameId tag = FrameCreate(id, TAG_STYLE, GM_CTL_SKILL_CARD_CHILD_TAG, CtlTextProc, 0, L"TxtTag")) {
                FrameSetTextStyle(tag, TAG_TEXT_STYLE);
                // Hidden until RebuildTexts finds a tag flag set.
                FrameShow(tag, 0);
            }
        if (!FrameIsValid(id))
            return;
        UiMsgSubscribe<UI_MSG_ATTRIBUTE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_TITLE_CHANGED>(id);
        FrameMsgSubscribe(id, PREF_MSG_FLAG);
        // Runs last, when the children exist: with no skill yet it blanks the description and the
        // name and applies the form without a tag.
        RebuildTexts();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        const uint32_t value = (uint32_t)(uintptr_t)payload;
        switch (msgId) {
        case GM_CTL_SKILL_CARD_MSG_SET_AGENT:
            if (value != m_agent) {
                m_agent = value;
                RebuildTexts();
            }
            break;
        case GM_CTL_SKILL_CARD_MSG_SET_FLAGS: SetFlags(value); break;
        case GM_CTL_SKILL_CARD_MSG_SET_SKILL: SetSkill(value); break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // The card of no skill has only the empty text, which no message can change.
        if (m_skill && GmSkillDescriptionChangedBy(m_skill, m_agent, msgId, payload))
            RebuildTexts();
        return 0;
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0 && m_skill)
            Drag();
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }

    void SetFlags(uint32_t flags) {
        // Only bits that differ cause work. Going from 0x1 to 0x3 gives 0x2: the icon is left
        // alone and the texts are rebuilt. The new flags are stored first because RebuildTexts
        // reads them.
        const uint32_t changed = flags ^ m_flags;
        m_flags = flags;
        if (changed & GM_CTL_SKILL_CARD_FLAG_DESATURATED)
            if (const FrameId icon = Child(GM_CTL_SKILL_CARD_CHILD_ICON))
                FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                             (const void*)(uintptr_t)(flags & GM_CTL_SKILL_CARD_FLAG_DESATURATED), nullptr);
        if (changed & (GM_CTL_SKILL_CARD_FLAG_TAG_A | GM_CTL_SKILL_CARD_FLAG_TAG_B))
            RebuildTexts();
    }

    void SetSkill(uint32_t skill) {
        // Past the table counts as no skill, so a card that already shows none returns below
        // without touching its children.
        if (skill >= CONST_SKILLS) {
            LogMsg(LOG_WARNING, "Skill card: skill %u is past the table; the card shows none", skill);
            skill = 0;
        }
        if (skill == m_skill)
            return;
        m_skill = skill;
        const FrameId id = frameId;
        if (const FrameId icon = Child(GM_CTL_SKILL_CARD_CHILD_ICON)) {
            FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)skill, nullptr);
            FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SHOW_WASH, (const void*)(uintptr_t)!GmSkillIsAllowedOnMap(skill),
                         nullptr);
        }
        // The old stats go first: their codes are reused for the new skill, and a stat the new
        // skill lacks must not stay behind.
        for (const StatChild& s : s_stats)
            if (const FrameId stat = Child(s.code))
                FrameDestroy(stat);
        if (skill) {
            const GmCtlSkillStats stats = GmCtlSkillStatsOf(*ConstSkillGet(skill));
            // Walks the table backwards, i from 3 to 0, so the cost is created first and the
            // upkeep last. The validity test stops the loop if a creation ended the card.
            for (unsigned i = sizeof(s_stats) / sizeof(s_stats[0]); i-- && FrameIsValid(id);) {
                const GmCtlSkillStatCreate record = {skill, StatOf(stats, s_stats[i].code)};
                // A stat type at or past the limit means the skill has nothing to show there, and
                // the child is not created.
                if (record.statType < GM_CTL_SKILL_STAT_TYPES)
                    FrameCreate(id, 0, s_stats[i].code, GmCtlSkillStatProc, (uintptr_t)&record, s_stats[i].name);
            }
        }
        if (!FrameIsValid(id))
            return;
        RebuildTexts();
        // Only a new skill scrolls back to the top here; a change of agent or tag calls
        // RebuildTexts alone.
        if (const FrameId view = Child(GM_CTL_SKILL_CARD_CHILD_DESCRIPTION))
            CtlViewSetVertScrollPos(view, 0);
    }

    void RebuildTexts() {
        const FrameId id = frameId;
        const SkillData* row = m_skill ? ConstSkillGet(m_skill) : nullptr;
        // With an agent set the description is written for that agent's attribute level; agent 0
        // gets the general wording.
        const wchar_t* description = !row     ? TextEncode(TEXT_EMPTY)
                                     : m_agent ? GmSkillGetDescriptionTextAt(m_skill, GmSkillGetAttributeLevel(m_skill, m_agent))
                                               : GmSkillGetDescriptionText(m_skill);
        if (const FrameId view = Child(GM_CTL_SKILL_CARD_CHILD_DESCRIPTION))
            if (const FrameId text = CtlViewGetPage(view))
                CtlTextMlSetCodedText(text, description);
        if (const FrameId name = Child(GM_CTL_SKILL_CARD_CHILD_NAME))
            CtlTextSetCodedText(name, TextEncode(row ? row->nameText : TEXT_EMPTY));
        // Tag A wins when both flags are set: 0x6 gives text 903.
        const uint32_t tagText = m_flags & GM_CTL_SKILL_CARD_FLAG_TAG_A   ? TEXT_TAG_A
                                 : m_flags & GM_CTL_SKILL_CARD_FLAG_TAG_B ? TEXT_TAG_B
                                                                          : 0;
        if (const FrameId tag = Child(GM_CTL_SKILL_CARD_CHILD_TAG)) {
            if (tagText)
                CtlTextSetCodedText(tag, TextEncode(tagText));
            FrameShow(tag, tagText != 0);
        }
        if (FrameIsValid(id))
            FrameApplyForm(id, tagText ? GM_CTL_SKILL_CARD_FORM_TAG : GM_CTL_SKILL_CARD_FORM);
    }

    // The parent decides whether the skill may leave the card, and how
    // large it is carried; either answer may destroy the card.
    void Drag() {
        // The members may be gone after a notification, so the id is kept in a local and nothing
        // of the card is read until it has been tested.
        const FrameId id = frameId;
        // Preset to refuse: a parent that does not answer stops the drag.
        GmCtlSkillMayDrag may;
        FrameNotify(id, GM_CTL_SKILL_CARD_NOTIFY_MAY_DRAG, (uintptr_t)&may, 0);
        if (!FrameIsValid(id) || !may.allowed)
            return;
        GmCtlSkillDragSize size;
        FrameNotify(id, GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE, (uintptr_t)&size, 0);
        if (!FrameIsValid(id))
            return;
        const Vec2 dims = {size.width, size.height};
        if (const FrameId image = FrameCreateDragFrame(0, GmCtlSkillImageProc, 0, dims, {dims.x / 2, dims.y / 2})) {
            // The carried image starts with no skill and must be told the card's skill and
            // greying. The hot spot lies at its centre, 28, 28 for the preset 56 x 56.
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)m_skill, nullptr);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                         (const void*)(uintptr_t)(m_flags & GM_CTL_SKILL_CARD_FLAG_DESATURATED), nullptr);
        }
        const GmCtlSkillDragData data = {m_skill, m_agent, GM_CTL_SKILL_DRAG_KIND};
        FrameDragStart(id, 0, 0, GM_CTL_SKILL_DRAG_KIND, &data, sizeof(data));
    }

    uint32_t m_skill = 0;
    uint32_t m_flags = 0;
    // 0 means no agent and selects the general description.
    uint32_t m_agent = 0;
};

}  // namespace

int32_t GmCtlSkillCardProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkillCard>(hdr, payload, reply);
}
