#include "vx/ui/game/gmtipskill.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constkey.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlskstat.h"
#include "vx/ui/game/gmskhelpers.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

constexpr uint32_t TEXT_EMPTY = 1, TEXT_UNKNOWN = 3, TEXT_LINE_BREAK = 7;
constexpr uint32_t TEXT_HINT = 54515, TEXT_HINT_ENABLE_AI = 56680;
constexpr uint32_t CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
static_assert(CHILD_STYLE == 0x300, "the tip's children");
constexpr uint32_t NAME_FLAGS = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
constexpr uint32_t STAT_FLAGS = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT;
constexpr uint32_t DESCRIPTION_FLAGS = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
static_assert(NAME_FLAGS == 148 && STAT_FLAGS == 152 && DESCRIPTION_FLAGS == 20, "the tip's placements");
constexpr float STAT_OVERLAP = 4;  // stats stand this much above the name's line
constexpr float GAP = 5;

// From the right edge inwards.
constexpr uint32_t s_statOrder[] = {
    GM_CTL_SKILL_STAT_RECHARGE, GM_CTL_SKILL_STAT_ACTIVATION, GM_CTL_SKILL_STAT_ADRENALINE, GM_CTL_SKILL_STAT_ENERGY,
    GM_CTL_SKILL_STAT_VALUE,    GM_CTL_SKILL_STAT_SACRIFICE,  GM_CTL_SKILL_STAT_UPKEEP,
};

class SkillTip : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const TipSkillMsgCreate* record = create ? (const TipSkillMsgCreate*)create->createParam : nullptr;
        if (!record) {
            LogMsg(LOG_WARNING, "Skill tip: no record");
            return;
        }
        m_record = *record;
        if (m_record.skill >= CONST_SKILLS) {
            LogMsg(LOG_WARNING, "Skill tip: skill %u is past the table", m_record.skill);
            m_record.skill = CONST_SKILLS;
        }
        if (m_record.powerType > TipSkillMsgCreate::POWER_LEVEL) {
            LogMsg(LOG_WARNING, "Skill tip: power type %u counts as none", m_record.powerType);
            m_record.powerType = TipSkillMsgCreate::POWER_NONE;
        }
        const uint32_t hints = TipSkillMsgCreate::FLAG_SHOW_HINT | TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT;
        if ((m_record.flags & hints) == hints) {
            LogMsg(LOG_WARNING, "Skill tip: two hints asked for skill %u; the first shows", m_record.skill);
            m_record.flags &= ~TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT;
        }

        const FrameId id = frameId;
        const bool known = m_record.skill < CONST_SKILLS;
        if (known) {
            const GmCtlSkillStats stats = GmCtlSkillStatsOf(*ConstSkillGet(m_record.skill));
            for (uint32_t type : {stats.cost, stats.activation, stats.recharge, stats.upkeep}) {
                const GmCtlSkillStatCreate stat = {m_record.skill, type};
                if (type < GM_CTL_SKILL_STAT_TYPES && FrameIsValid(id))
                    if (const FrameId f = FrameCreate(id, CHILD_STYLE, (int32_t)type, GmCtlSkillStatProc, (uintptr_t)&stat, nullptr))
                        FrameSetMouseFlags(f, 0, ~0u);
            }
        }
        for (int32_t code : {GM_TIP_SKILL_CHILD_NAME, GM_TIP_SKILL_CHILD_DESCRIPTION})
            if (FrameIsValid(id))
                if (const FrameId f = FrameCreate(id, CHILD_STYLE, code, CtlTextMlProc, 0, nullptr))
                    FrameSetMouseFlags(f, 0, ~0u);
        if (!FrameIsValid(id))
            return;
        if (const FrameId name = FrameGetChild(id, GM_TIP_SKILL_CHILD_NAME))
            CtlTextMlSetCodedText(name, TextEncode(known ? ConstSkillGet(m_record.skill)->nameText : TEXT_UNKNOWN));
        if (m_record.powerType == TipSkillMsgCreate::POWER_AGENT) {
            UiMsgSubscribe<UI_MSG_ATTRIBUTE_CHANGED>(id);
            UiMsgSubscribe<UI_MSG_TITLE_CHANGED>(id);
        }
        FrameMsgSubscribe(id, PREF_MSG_FLAG);
        UpdateDescription();
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (GmSkillDescriptionChangedBy(m_record.skill, m_record.agent, msgId, payload))
            UpdateDescription();
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const FrameRectF full = {0, 0, l->width, l->height + STAT_OVERLAP};
        FrameRectF m = full;
        float nameHeight = 0, statHeight = 0;
        if (const FrameId name = FrameGetChild(frameId, GM_TIP_SKILL_CHILD_NAME)) {
            FrameMarginsParams p = {};
            FrameMarginsPlace(name, NAME_FLAGS, &m, &p);
            nameHeight = fmaxf(p.outHeight, 0);
        }
        for (uint32_t type : s_statOrder)
            if (const FrameId stat = FrameGetChild(frameId, (int32_t)type)) {
                FrameMarginsParams p = {};
                p.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
                p.width = GM_TIP_SKILL_STAT_WIDTH;
                FrameMarginsPlace(stat, STAT_FLAGS, &m, &p);
                statHeight = fmaxf(statHeight, p.outHeight);
            }
        const float header = fmaxf(nameHeight, fmaxf(statHeight - STAT_OVERLAP, 0));
        m = full;
        FrameMarginsInset(header + GAP, FRAME_MARGINS_TOP, &m);
        if (const FrameId description = FrameGetChild(frameId, GM_TIP_SKILL_CHILD_DESCRIPTION))
            FrameMarginsPlace(description, DESCRIPTION_FLAGS, &m, nullptr);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        const FrameId name = FrameGetChild(frameId, GM_TIP_SKILL_CHILD_NAME);
        const Vec2 nameSize = name ? FrameMeasure(name, Vec2{0, 0}) : Vec2{0, 0};
        float width = nameSize.x + 2, statHeight = 0;
        for (int32_t code = 0; code < (int32_t)GM_CTL_SKILL_STAT_TYPES; ++code)
            if (const FrameId stat = FrameGetChild(frameId, code)) {
                const Vec2 s = FrameMeasure(stat, Vec2{0, 0});
                width += fmaxf(GM_TIP_SKILL_STAT_WIDTH, s.x);
                statHeight = fmaxf(statHeight, s.y);
            }
        statHeight = fmaxf(statHeight - STAT_OVERLAP, 0);
        const FrameId description = FrameGetChild(frameId, GM_TIP_SKILL_CHILD_DESCRIPTION);
        // A short header leaves the description a readable width.
        if (description && width < GM_TIP_SKILL_MIN_WIDTH)
            width = fmaxf(GM_TIP_SKILL_MIN_WIDTH, FrameMeasure(description, Vec2{GM_TIP_SKILL_MIN_WIDTH, 0}).x);
        const float descriptionHeight = description ? FrameMeasure(description, Vec2{width, 0}).y : 0;
        *measure->result = Vec2{width, fmaxf(nameSize.y, statHeight) + GAP + descriptionHeight};
        Answer(0);
    }

private:
    void UpdateDescription() {
        const FrameId description = FrameGetChild(frameId, GM_TIP_SKILL_CHILD_DESCRIPTION);
        if (!description)
            return;
        const uint32_t skill = m_record.skill;
        if (skill >= CONST_SKILLS) {
            CtlTextMlSetCodedText(description, TextEncode(TEXT_UNKNOWN));
            return;
        }
        const wchar_t* text = m_record.powerType == TipSkillMsgCreate::POWER_AGENT
                                  ? GmSkillGetDescriptionTextAt(skill, GmSkillGetAttributeLevel(skill, m_record.agent))
                              : m_record.powerType == TipSkillMsgCreate::POWER_LEVEL
                                  ? GmSkillGetDescriptionTextAt(skill, m_record.level)
                                  : GmSkillGetDescriptionText(skill);
        const uint32_t hint = m_record.flags & TipSkillMsgCreate::FLAG_SHOW_HINT             ? TEXT_HINT
                              : m_record.flags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT ? TEXT_HINT_ENABLE_AI
                                                                                              : 0;
        if (hint) {
            // The first key the player bound to the action, else the action's own code.
            unsigned index = 0;
            uint32_t key = GM_TIP_SKILL_HINT_ACTION;
            if (!FrameEnumOsKeys(GM_TIP_SKILL_HINT_ACTION, &index, &key))
                key = GM_TIP_SKILL_HINT_ACTION;
            text = TextConcatParams(TextConcat(text, TEXT_LINE_BREAK), hint, TEXT_PARAM_CODED1, ConstKeyGetKeyName(key), 0);
        }
        CtlTextMlSetCodedText(description, text ? text : TextEncode(TEXT_EMPTY));
    }

    TipSkillMsgCreate m_record = {CONST_SKILLS, 0, TipSkillMsgCreate::POWER_NONE, 0, 0};
};

}  // namespace

int32_t GmTipSkillProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkillTip, UiCtlTipProc>(hdr, payload, reply);
}

void GmTipSkillSet(FrameId frameId, uint32_t tipStyles, const TipSkillMsgCreate& record) {
    FrameSetTip(frameId, tipStyles, GmTipSkillProc, (uintptr_t)&record, (uint32_t)sizeof(record));
}
