/*
 * Draws one icon and one value for a single stat of a skill, and works out which stats a skill has
 * to show. On creation the control checks its record, stores the skill and the type, makes the two
 * child frames and registers a tip factory. Later layout and measure messages find the children by
 * their codes and set them side by side. Icon, value and tip are all chosen by the same type
 * number, through s_types and GmCtlSkillStatValueText, so they agree. The icon image list is one
 * static shared by the controls of the class, made in OnClassInit and closed in OnClassTerm.
 */
#include "vx/ui/game/controls/gmctlskstat.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/ui/game/gmskhelpers.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"

#include <math.h>

namespace {

constexpr uint32_t TEXT_UNKNOWN = 3, TEXT_NUMBER = 4, TEXT_NUMBER_NEGATIVE = 5, TEXT_WITH_UNIT = 858;
// The unit of the stored adrenaline figure: a row holding 100 shows as 4 strikes.
constexpr uint32_t ADRENALINE_PER_STRIKE = 25;
constexpr uint32_t ICON_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
constexpr uint32_t VALUE_STYLE = CTL_TEXT_STYLE_CHAR_BREAK | CTL_TEXT_STYLE_RIGHT | ICON_STYLE;
constexpr int32_t  VALUE_TEXT_STYLE = 1;
static_assert(ICON_STYLE == 0x300 && VALUE_STYLE == 0x88300, "the stat's children");
// Layout and measuring both use these flags, so the measured size matches the way the children are
// placed.
constexpr uint32_t ROW_FLAGS = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;
constexpr float    VALUE_DROP = 4;  // the value sits this much below the icon's top
constexpr uint32_t LIST_FLAGS = 18;
// 128 / 16 gives eight cells a row and 32 / 16 two rows, so there is room for 16 cells, of which
// the first 11 are taken.
constexpr Coord2u  CELL = {16, 16}, ART_DIMS = {128, 32};
constexpr uint32_t CELLS = 11;
constexpr uint32_t TIP_STYLES = UI_TIP_STYLE_NARROW;

struct TypeRow {
    uint32_t cell;
    uint32_t tipText;
};
// Indexed by stat type, so the rows must keep the order of the GM_CTL_SKILL_STAT_ values: type 3,
// energy, is {1, 907}. Row 0 also serves types out of range.
constexpr TypeRow s_types[GM_CTL_SKILL_STAT_TYPES] = {
    {8, 3}, {4, 905}, {5, 906}, {1, 907}, {7, 73188}, {2, 910}, {3, 908}, {0, 909}, {6, 3}, {10, 3},
};

const wchar_t* Number(uint32_t n) { return TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, n, 0); }

// The row's energyCost is a key for ConstSkillGetEnergy, not the amount itself. A failed lookup
// counts as 0, which GmCtlSkillStatsOf takes as no energy cost and goes on to adrenaline.
uint32_t EnergyCost(const SkillData& row) {
    const uint32_t* cost = ConstSkillGetEnergy(row.energyCost);
    return cost ? *cost : 0;
}

bool HasRecharge(const SkillData& row) { return row.recharge && row.recharge != SKILL_RECHARGE_NONE; }

// The tip: the type's text around the value, built once.
class StatTip : public UiTipContent {
public:
    // The skill must be in the table, since its row is dereferenced here; SkillStat hands over an
    // id it has checked, or 0. The value text is temporary, so the finished tip is encoded into
    // m_text, which lives as long as the tip.
    StatTip(uint32_t skill, uint32_t type) {
        const uint32_t tip = GmCtlSkillStatTipText(type);
        TextEncodeParamsToBuffer(&m_text, tip, TEXT_PARAM_CODED1, GmCtlSkillStatValueText(*ConstSkillGet(skill), type), 0);
    }
    const wchar_t* Text() override { return m_text.Ptr(); }
    // Undoes the packing done in SkillStat::OnCreate: the low four bits are the type, the rest the
    // skill. Skill 100 with type 3 travels as 1603, and 1603 >> 4 is 100, 1603 & 0xF is 3. Types
    // end at 9, so four bits hold them.
    static UiTipContent* Create(const UiTipFactory* record) {
        const uint32_t word = (uint32_t)record->param;
        return new StatTip(word >> 4, word & 0xF);
    }

private:
    TArray<wchar_t> m_text;
};

class SkillStat : public UiCtlBase {
public:
    static void OnClassInit() {
        sm_icons = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, LIST_FLAGS, CELL, ART_DIMS,
                                               UiArtName(GM_CTL_SKILL_STAT_ART).c_str(), CELLS);
        // Missing art is logged and not fatal: OnCreate still makes the icon child, with a null
        // list.
        if (!sm_icons)
            LogMsg(LOG_WARNING, "Skill stat: icon art %u is missing", GM_CTL_SKILL_STAT_ART);
    }
    static void OnClassTerm() {
        HandleCloseSafe(sm_icons);
        sm_icons = nullptr;
    }

    void OnCreate(const FrameMsgCreate* create) override {
        const GmCtlSkillStatCreate* record = create ? (const GmCtlSkillStatCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(record, "msg.createParam"))
            return;
        // Either bad number refuses both, so a good skill with a bad type also leaves the defaults
        // in place: skill 0 and type 0, whose icon is cell 8.
        if (record->statType >= GM_CTL_SKILL_STAT_TYPES || record->skill >= CONST_SKILLS)
            LogMsg(LOG_WARNING, "Skill stat: stat %u of skill %u refused", record->statType, record->skill);
        else
            m_skill = record->skill, m_type = record->statType;
        const FrameId id = frameId;
        const CtlImageListRecord icon = {sm_icons, (int32_t)GmCtlSkillStatIconCell(m_type)};
        if (const FrameId image = FrameCreate(id, ICON_STYLE, GM_CTL_SKILL_STAT_CHILD_ICON, CtlImageListProc,
                                              (uintptr_t)&icon, nullptr))
            FrameSetMouseFlags(image, 0, ~0u);
        // Making a child can end with this frame destroyed, so the members are not touched again
        // until the id proves valid.
        if (!FrameIsValid(id))
            return;
        // Type 0 gets its text without a look at the skill table; it is the same text the default
        // case of GmCtlSkillStatValueText gives.
        const wchar_t* value = m_type ? GmCtlSkillStatValueText(*ConstSkillGet(m_skill), m_type) : TextEncode(TEXT_UNKNOWN);
        if (const FrameId text = FrameCreate(id, VALUE_STYLE, GM_CTL_SKILL_STAT_CHILD_VALUE, CtlTextProc,
                                             (uintptr_t)value, nullptr)) {
            FrameSetTextStyle(text, VALUE_TEXT_STYLE);
            FrameSetMouseFlags(text, 0, ~0u);
        }
        if (FrameIsValid(id))
            UiTipSetFactory(id, TIP_STYLES, UiTipFactory{StatTip::Create, (uintptr_t)(m_skill << 4 | m_type)});
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = {0, 0, l->width, l->height};
        if (const FrameId icon = FrameGetChild(frameId, GM_CTL_SKILL_STAT_CHILD_ICON))
            FrameMarginsPlace(icon, ROW_FLAGS, &m, nullptr);
        // The drop is taken off after the icon is placed, so it moves the value and not the icon.
        FrameMarginsInset(VALUE_DROP, FRAME_MARGINS_TOP, &m);
        if (const FrameId value = FrameGetChild(frameId, GM_CTL_SKILL_STAT_CHILD_VALUE))
            FrameMarginsPlace(value, ROW_FLAGS, &m, nullptr);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        // Side by side: the widths add up, the taller sets the height.
        Vec2 size = {0, 0};
        // Both children are offered the full room. An icon of 16 x 16 and a value of 30 x 20 give
        // 46 x 20.
        for (int32_t code : {GM_CTL_SKILL_STAT_CHILD_ICON, GM_CTL_SKILL_STAT_CHILD_VALUE}) {
            FrameRectF m = {0, 0, measure->width, measure->height};
            Vec2 part = {0, 0};
            if (const FrameId child = FrameGetChild(frameId, code))
                FrameMarginsMeasure(child, ROW_FLAGS, &m, &part, nullptr);
            size.x += part.x;
            size.y = fmaxf(size.y, part.y);
        }
        *measure->result = size;
        Answer(0);
    }

private:
    static HFrameImageList sm_icons;
    uint32_t m_skill = 0;
    uint32_t m_type = GM_CTL_SKILL_STAT_NONE;
};

HFrameImageList SkillStat::sm_icons;

}  // namespace

int32_t GmCtlSkillStatProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkillStat>(hdr, payload, reply);
}

// The mark for "no stat" is one past the last type. A caller must test for it before creating a
// control, which would refuse it and log a warning.
GmCtlSkillStats GmCtlSkillStatsOf(const SkillData& row) {
    constexpr uint32_t NONE = GM_CTL_SKILL_STAT_TYPES;
    GmCtlSkillStats stats = {NONE, NONE, NONE, NONE};
    // Energy wins over adrenaline: a row with both shows its energy cost alone.
    if (EnergyCost(row))
        stats.cost = GM_CTL_SKILL_STAT_ENERGY;
    else if (row.adrenaline)
        stats.cost = GM_CTL_SKILL_STAT_ADRENALINE;
    if (row.activation != 0)
        stats.activation = GM_CTL_SKILL_STAT_ACTIVATION;
    if (HasRecharge(row))
        stats.recharge = GM_CTL_SKILL_STAT_RECHARGE;
    // Three stats compete for one place, and the first that applies takes it: an energy upkeep
    // hides a sacrifice, and a sacrifice hides the shown value.
    if (row.scale3[0] == GM_CTL_SKILL_UPKEEP_ENERGY)
        stats.upkeep = GM_CTL_SKILL_STAT_UPKEEP;
    else if (row.sacrifice)
        stats.upkeep = GM_CTL_SKILL_STAT_SACRIFICE;
    else if (row.shownValue && (row.flags & SKILLFLAG_SHOW_VALUE))
        stats.upkeep = GM_CTL_SKILL_STAT_VALUE;
    return stats;
}

uint32_t GmCtlSkillStatIconCell(uint32_t statType) {
    return statType < GM_CTL_SKILL_STAT_TYPES ? s_types[statType].cell : s_types[0].cell;
}

uint32_t GmCtlSkillStatTipText(uint32_t statType) {
    return statType < GM_CTL_SKILL_STAT_TYPES ? s_types[statType].tipText : s_types[0].tipText;
}

// Formats the figure without asking whether the skill has that stat: an energy type on a skill
// without a cost gives 0. GmCtlSkillStatsOf makes that choice beforehand.
const wchar_t* GmCtlSkillStatValueText(const SkillData& row, uint32_t statType) {
    switch (statType) {
    // Adding 24 before the division lifts a part strike to a whole one: 100 gives 124 / 25 = 4,
    // 101 gives 125 / 25 = 5.
    case GM_CTL_SKILL_STAT_ADRENALINE:
        // Whole strikes, rounded up.
        return Number((row.adrenaline + ADRENALINE_PER_STRIKE - 1) / ADRENALINE_PER_STRIKE);
    case GM_CTL_SKILL_STAT_FIVE:
        return TextEncodeParams(TEXT_WITH_UNIT, TEXT_PARAM_CODED1, Number(5), 0);
    case GM_CTL_SKILL_STAT_ENERGY: return Number(EnergyCost(row));
    case GM_CTL_SKILL_STAT_SACRIFICE: return TextEncodeParams(TEXT_WITH_UNIT, TEXT_PARAM_CODED1, Number(row.sacrifice), 0);
    case GM_CTL_SKILL_STAT_ACTIVATION: return GmFormatQuarters(row.activation);
    case GM_CTL_SKILL_STAT_RECHARGE: return Number(row.recharge);
    // The amount is a fixed 1 in the negative number text; the row is not read for it.
    case GM_CTL_SKILL_STAT_UPKEEP: return TextEncodeParams(TEXT_NUMBER_NEGATIVE, TEXT_PARAM_NUM1, 1, 0);
    case GM_CTL_SKILL_STAT_VALUE: return Number(row.shownValue);
    default: return TextEncode(TEXT_UNKNOWN);
    }
}
