// The template summary with its skill and equipment parts.
#include "vx/ui/game/templates/templsummary.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constattrib.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constchar.h"
#include "vx/const/programmer/constsealeddeck.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmtipskill.h"
#include "vx/ui/game/templates/templhelpers.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <string>

namespace {

// What m_type holds while the summary shows no build: Part() then returns 0 and SetType keeps no
// code button.
constexpr uint32_t TYPE_NONE = ACCOUNT_TEMPLATE_TYPES;
constexpr uint32_t TEXT_UNKNOWN = 3, TEXT_LITERAL = 8, TEXT_JOIN = 9, TEXT_CODE = 59953;
constexpr uint32_t TEXT_TWO_PROFESSIONS = 767, TEXT_ATTRIBUTE = 47348;
constexpr uint32_t TEXT_READ_INVALID = 47349, TEXT_READ_FILE = 47351, TEXT_READ_OTHER = 47350;
constexpr uint32_t TITLE_COLOR = 0xFFFFEAB8;
constexpr int32_t  TITLE_TEXT_STYLE = 7;
// PART_STYLE_TIP is PART_STYLE with the PART_TIP bit added (0x300 | 0x1000 = 0x1300); the parts
// test that bit in their own styles to learn that they sit inside a tip.
constexpr uint32_t PART_STYLE = 0x300, PART_STYLE_TIP = 0x1300, PART_TIP = 0x1000;
constexpr uint32_t TEXT_STYLE = 0x300, CODE_BUTTON_STYLE = 0x20300, IMAGE_STYLE = 0x300;
constexpr uint32_t MOUSE_TRANSPARENT = 0;
constexpr float    GAP = 2, TIP_SKILL_SIDE = 32, TIP_EQUIP_MIN_WIDTH = 400;
constexpr uint32_t MAP_FLAG_REPLACEMENT = 0x40000, MAP_TYPE_REPLACEMENT = 4;
constexpr uint32_t SKILL_FLAG_STORED_AS_LINKED = 0x400000;
constexpr uint32_t SKILL_STORED_AS = 411, SKILL_SEALED_DECK = 3068;
// The warning bits that colour the secondary profession's name, together 0xE; the primary's name
// has its own bit, TEMPLATES_ERROR_PRIMARY.
constexpr uint32_t SECONDARY_WARNINGS = 0x2 | 0x4 | 0x8;

// Children under the mouse's notice or not: a summary inside a tip takes no clicks.
void Transparent(FrameId child) {
    if (child)
        FrameSetMouseFlags(child, MOUSE_TRANSPARENT, ~0u);
}

// The height a child needs at this width. A missing child measures 0, so the callers can add the
// result without a check of their own.
float Measured(FrameId child, float width) { return child ? FrameMeasure(child, {width, 0}).y : 0; }

// Out of range ids fall back to entry 0 of the name table. The result lies in the buffer of
// TextEncode, so a caller that encodes anything else must copy it first.
const wchar_t* ProfessionName(uint32_t profession) {
    return TextEncode(ConstCharGetProfessionName(profession < CHAR_PROFESSIONS ? profession : 0));
}

// ---- The parts' common ground ------------------------------------------------------

// The skill and equipment parts alike: an agent and a record, shown again
// when either changes or the agent's professions do.
template <class Data>
class SummaryPart : public UiCtlBase {
public:
    // Takes the two messages Summary::Refresh sends. Both are compared with what is held, so the
    // summary can send them again on each of its own refreshes without the children being rebuilt
    // for nothing.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == TEMPLATES_PART_MSG_AGENT) {
            *answered = true;
            const AgentId agent = (AgentId)(uintptr_t)payload;
            if (agent != m_agent) {
                m_agent = agent;
                Refresh();
            }
        } else if (msgId == TEMPLATES_PART_MSG_DATA) {
            *answered = true;
            const auto* data = (const Data*)payload;
            // The whole record is compared byte by byte, entries past its counts included; a
            // difference there costs one needless refresh and nothing more. An all-zero first
            // record counts as no change, since OnCreate has already shown that state.
            if (ALWAYS_TEXT(data, "data") && memcmp(data, &m_data, sizeof m_data) != 0) {
                m_data = *data;
                Refresh();
            }
        }
        return 0;
    }
    // With m_agent at 0 no agent is watched, so the message is ignored; the part then has nobody
    // to check the build against.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const auto* m = UiMsgPayload<UI_MSG_AGENT_PROFESSION_BITS_CHANGED>(msgId, payload))
            if (m_agent && m->agent == m_agent)
                ProfessionsChanged();
        return 0;
    }
    // Layout and measuring go through the same Arrange, so the height reported and the places
    // given can't drift apart. Only this call passes place as true.
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, true);
        this->Answer(0);
    }

protected:
    virtual void  Refresh() = 0;
    // By default a change of profession redoes the whole part; a part overrides this when less of
    // it depends on the agent.
    virtual void  ProfessionsChanged() { Refresh(); }
    // Returns the height needed at this width. With place false it must move no child, because
    // OnMeasure calls it while sizes are still being worked out.
    virtual float Arrange(float width, bool place) = 0;

    AgentId m_agent = 0;
    Data    m_data = {};
};

// ---- The skill part ---------------------------------------------------------------

class SkillSummary : public SummaryPart<AccountTemplateDataSkill> {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const bool tip = (Styles() & PART_TIP) != 0;
        // The slot number is also the child's code, so Refresh and Arrange find an image again by
        // its slot alone.
        for (int32_t slot = 0; slot < (int32_t)ACCOUNT_TEMPLATE_SKILLS; ++slot) {
            const FrameId image = FrameCreate(frameId, IMAGE_STYLE, slot, GmCtlSkillImageProc, 0, nullptr);
            if (tip)
                Transparent(image);
        }
        for (int32_t code : {TEMPLATES_SKILLS_CHILD_ATTRIBUTES, TEMPLATES_SKILLS_CHILD_PROFESSIONS}) {
            const FrameId text = FrameCreate(frameId, TEXT_STYLE, code, CtlTextMlProc, (uintptr_t)TextEncode(1), nullptr);
            if (tip)
                Transparent(text);
        }
        UiMsgSubscribe<UI_MSG_AGENT_PROFESSION_BITS_CHANGED>(frameId);
        // Must come after the children are made, since Refresh looks them up and skips those it
        // can't find.
        Refresh();
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result) {
            // A tip uses icons of fixed size; elsewhere the width offered is shared out and
            // rounded down to whole units. For eight slots and a width of 325 the side is 40, and
            // the part reports a width of 320.
            const float side = (Styles() & PART_TIP) ? TIP_SKILL_SIDE : floorf(m->width / ACCOUNT_TEMPLATE_SKILLS);
            const float width = side * ACCOUNT_TEMPLATE_SKILLS;
            *m->result = {width, Arrange(width, false)};
        }
        Answer(0);
    }

private:
    // Only the warnings on the profession names depend on the agent; images, tips and attributes
    // come from the record, so they can stay as they are.
    void  ProfessionsChanged() override { RefreshProfessions(); }
    // Stacks professions, attributes and the row of icons. With names 16 high, attributes 30 and
    // icons 32, the attributes start at 18, the icons at 50, and the height returned is 82.
    float Arrange(float width, bool place) override {
        float       y = 0;
        const FrameId professions = FrameGetChild(frameId, TEMPLATES_SKILLS_CHILD_PROFESSIONS);
        const float   ph = Measured(professions, width);
        if (place && professions)
            FrameSetRect(professions, {0, y}, {width, ph});
        y += ph + GAP;
        const FrameId attributes = FrameGetChild(frameId, TEMPLATES_SKILLS_CHILD_ATTRIBUTES);
        // RefreshAttributes hides this text when the build has no attributes; a hidden text takes
        // neither height nor gap, and the icons move up.
        if (attributes && FrameIsShown(attributes)) {
            const float ah = Measured(attributes, width);
            if (place)
                FrameSetRect(attributes, {0, y}, {width, ah});
            y += ah + GAP;
        }
        const float side = width / ACCOUNT_TEMPLATE_SKILLS;
        if (place)
            for (int32_t slot = 0; slot < (int32_t)ACCOUNT_TEMPLATE_SKILLS; ++slot)
                if (const FrameId image = FrameGetChild(frameId, slot))
                    FrameSetRect(image, {side * (float)slot, y}, {side, side});
        return y + side;
    }
    // What keeps the agent from using this build, as warning bits. Without an agent there is
    // nothing to check against, so the result is 0 and no name is marked. A build that can be
    // applied must come back with no bits set.
    uint32_t Flags() const {
        uint32_t flags = 0;
        if (m_agent) {
            const bool ok = TemplatesSkillsCanApply(m_agent, m_data, &flags);
            ALWAYS_TEXT(!(ok && flags), "!(canApply && canApplyErrorFlags)");
        }
        return flags;
    }
    void RefreshProfessions() {
        const FrameId text = FrameGetChild(frameId, TEMPLATES_SKILLS_CHILD_PROFESSIONS);
        if (!text)
            return;
        // The casts turn a negative id into a very large one, so the single range check below also
        // catches it.
        const uint32_t primary = (uint32_t)m_data.profPrimary, secondary = (uint32_t)m_data.profSecondary;
        // Without a valid primary profession the pair can't be named, so the unknown text stands
        // for the whole line and the secondary is not looked at.
        if (!primary || primary >= CHAR_PROFESSIONS) {
            CtlTextMlSetCodedText(text, TextEncode(TEXT_UNKNOWN));
            return;
        }
        const uint32_t flags = Flags();
        const wchar_t* first = ProfessionName(primary);
        if (flags & TEMPLATES_ERROR_PRIMARY)
            first = TemplatesWarningText(first);
        std::wstring   firstCopy = first;  // the next encode reuses the buffer
        // Points either into firstCopy or, with two professions, at the newly encoded text.
        // firstCopy is declared outside the branch because it must still exist when the control
        // gets the text at the end.
        const wchar_t* coded = firstCopy.c_str();
        // The secondary is named only when the build makes use of it; otherwise the line shows the
        // primary alone, even if the record holds a secondary.
        if (AccountCliTemplateSkillUsesSecondary(m_data)) {
            const wchar_t* second = ProfessionName(secondary);
            if (flags & SECONDARY_WARNINGS)
                second = TemplatesWarningText(second);
            std::wstring secondCopy = second;
            coded = TextEncodeParams(TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED1, firstCopy.c_str(), TEXT_PARAM_CODED1 + 1,
                                     secondCopy.c_str(), 0);
        }
        CtlTextMlSetCodedText(text, coded);
    }
    void Refresh() override {
        RefreshProfessions();
        const bool tip = (Styles() & PART_TIP) != 0;
        for (int32_t slot = 0; slot < (int32_t)ACCOUNT_TEMPLATE_SKILLS; ++slot) {
            const FrameId image = FrameGetChild(frameId, slot);
            if (!image)
                continue;
            // The skill to show may differ from the stored one on some maps. Ids outside the
            // table, negative ones included, come back as 0, which is an empty slot.
            const uint32_t skill = TemplatesSkillShown((uint32_t)m_data.skill[slot]);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)skill, nullptr);
            // Images inside a tip ignore the mouse, so a tip of their own could never open.
            if (tip)
                continue;
            if (!skill) {
                // The image frames are reused from build to build, so an emptied slot must lose
                // the tip of the skill it held before.
                FrameClearTip(image);
                continue;
            }
            const uint32_t attribute = ConstSkillGet(skill)->attribute;
            uint32_t       level = 0;
            // Finds the build's rank in the skill's attribute; it stays 0 if the build has none or
            // the attribute id is above 50. The loop doesn't stop at a match, so if an attribute
            // is listed twice the later entry counts. The second bound keeps a count larger than
            // the array from reading past its end.
            for (int32_t i = 0; i < m_data.attribCount && i < (int32_t)ACCOUNT_TEMPLATE_ATTRIBS; ++i)
                if ((uint32_t)m_data.attrib[i] == attribute && attribute <= 50)
                    level = (uint32_t)m_data.attribValue[i];
            // The rank goes in from the record, so the tip describes the skill as this build would
            // use it and not at the agent's present rank.
            GmTipSkillSet(image, 0, TipSkillMsgCreate{skill, 0, TipSkillMsgCreate::POWER_LEVEL, 0, level});
        }
        RefreshAttributes();
        // The attribute text may have appeared, gone or changed its height, which moves the icons
        // below it.
        FrameInvalidateLayout(frameId);
    }
    void RefreshAttributes() {
        const FrameId text = FrameGetChild(frameId, TEMPLATES_SKILLS_CHILD_ATTRIBUTES);
        if (!text)
            return;
        unsigned       order[ACCOUNT_TEMPLATE_ATTRIBS];
        // The order holds indexes into the record's arrays, not attribute ids. Entries with an id
        // outside the table are already left out, so count may be smaller than attribCount and can
        // be 0.
        const unsigned count = TemplatesAttributeOrder(m_data, order);
        TArray<wchar_t> joined;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned at = order[i];
            // The joining text goes before each entry but the first, so the list has none at
            // either end.
            if (i)
                TextAppendToBuffer(&joined, TEXT_JOIN);
            const wchar_t* name = TextEncode(ConstAttribGetName((unsigned)m_data.attrib[at]));
            // Copied out of the encode buffer before the next text call, for the reason given at
            // the profession names.
            std::wstring   nameCopy = name;
            TextAppendParamsToBuffer(&joined, TEXT_ATTRIBUTE, TEXT_PARAM_NUM1, (uint32_t)m_data.attribValue[at],
                                     TEXT_PARAM_CODED1, nameCopy.c_str(), 0);
        }
        // Hidden rather than left blank when there is nothing to list, because Arrange reserves
        // room for it by whether it is shown.
        FrameShow(text, count ? 1 : 0);
        CtlTextMlSetCodedText(text, count ? joined.Ptr() : TextEncode(1));
    }

};

// ---- The equipment part -----------------------------------------------------------

class EquipSummary : public SummaryPart<AccountTemplateDataEquip> {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const bool tip = (Styles() & PART_TIP) != 0;
        const FrameId text =
            FrameCreate(frameId, TEXT_STYLE, TEMPLATES_EQUIP_CHILD_PROFESSION, CtlTextMlProc, (uintptr_t)TextEncode(1), nullptr);
        if (tip)
            Transparent(text);
        for (int32_t r = 0; r < (int32_t)ACCOUNT_TEMPLATE_ITEMS; ++r)
            for (int32_t k = 0; k <= (int32_t)ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++k) {
                // Cells for the largest possible build are made once here; Refresh later only
                // fills, shows and hides them.
                const FrameId image = FrameCreate(frameId, IMAGE_STYLE, Code(r, k), GmCtlItemImageProc, 0, nullptr);
                if (tip)
                    Transparent(image);
            }
        UiMsgSubscribe<UI_MSG_AGENT_PROFESSION_BITS_CHANGED>(frameId);
        Refresh();
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result) {
            const FrameId text = FrameGetChild(frameId, TEMPLATES_EQUIP_CHILD_PROFESSION);
            const float   textWidth = text && FrameIsShown(text) ? FrameMeasureUnbounded(text).x : 0;
            // The width offered is not used: columns have a fixed width, and the part asks for
            // whatever is wider, its columns or the profession name on one line.
            const float   width = fmaxf(TEMPLATES_EQUIP_COLUMN * (float)ShownColumns(), textWidth);
            *m->result = {width, Arrange(width, false)};
        }
        Answer(0);
    }

private:
    static int32_t Code(int32_t row, int32_t kind) {
        // Upgrade codes run in blocks of ten, one block for each upgrade position: row 2, kind 3
        // gives TEMPLATES_EQUIP_CHILD_UPGRADE + 22. Codes stay distinct only while there are at
        // most ten rows.
        return kind == 0 ? TEMPLATES_EQUIP_CHILD_ITEM + row : TEMPLATES_EQUIP_CHILD_UPGRADE + row + 10 * (kind - 1);
    }
    // Whether the item cell is shown serves as the record of which rows are in use. Refresh sets
    // it and Arrange skips rows by the same test, so both agree on the number of columns.
    unsigned ShownColumns() const {
        unsigned n = 0;
        for (int32_t r = 0; r < (int32_t)ACCOUNT_TEMPLATE_ITEMS; ++r)
            if (const FrameId item = FrameGetChild(frameId, Code(r, 0)))
                n += FrameIsShown(item) ? 1 : 0;
        return n;
    }
    // One column for each shown item, with its upgrades stacked under it. If rows 0 and 2 hold
    // items with two upgrades and none, they take columns 0 and 1, and the tallest column of three
    // cells sets the height.
    float Arrange(float width, bool place) override {
        const FrameId text = FrameGetChild(frameId, TEMPLATES_EQUIP_CHILD_PROFESSION);
        float         y = 0;
        if (text && FrameIsShown(text)) {
            const float h = Measured(text, width);
            if (place)
                FrameSetRect(text, {0, 0}, {width, h});
            y = h + GAP;
        }
        unsigned tallest = 0, column = 0;
        for (int32_t r = 0; r < (int32_t)ACCOUNT_TEMPLATE_ITEMS; ++r) {
            const FrameId item = FrameGetChild(frameId, Code(r, 0));
            // Skipping the row before column is advanced closes the gap a missing item would
            // leave. No upgrade is lost by this, as Refresh hides a row's upgrades along with its
            // item.
            if (!item || !FrameIsShown(item))
                continue;
            unsigned cells = 0;
            for (int32_t k = 0; k <= (int32_t)ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++k) {
                const FrameId cell = FrameGetChild(frameId, Code(r, k));
                if (!cell || !FrameIsShown(cell))
                    continue;
                if (place)
                    FrameSetRect(cell, {TEMPLATES_EQUIP_COLUMN * (float)column, y + TEMPLATES_EQUIP_COLUMN * (float)cells},
                                 {TEMPLATES_EQUIP_COLUMN, TEMPLATES_EQUIP_COLUMN});
                ++cells;
            }
            tallest = cells > tallest ? cells : tallest;
            ++column;
        }
        return y + TEMPLATES_EQUIP_COLUMN * (float)tallest;
    }
    void Refresh() override {
        uint32_t flags = 0, profession = TEMPLATES_NO_PROFESSION;
        // Called even without an agent, unlike the check in the skill part, because it also
        // supplies the profession to name. The result itself is not needed here, only the two
        // values it fills in.
        TemplatesEquipmentCanApply(m_agent, m_data, &flags, &profession);
        if (const FrameId text = FrameGetChild(frameId, TEMPLATES_EQUIP_CHILD_PROFESSION)) {
            // TEMPLATES_NO_PROFESSION is the starting value; the name is shown only for a
            // profession inside the table and its line is hidden otherwise.
            const bool shown = profession < CHAR_PROFESSIONS;
            FrameShow(text, shown ? 1 : 0);
            if (shown) {
                const wchar_t* name = ProfessionName(profession);
                CtlTextMlSetCodedText(text, (flags & TEMPLATES_ERROR_PRIMARY) ? TemplatesWarningText(name) : name);
            }
        }
        // A negative count is taken as 0. One that is too large does no harm, since the loop over
        // the rows ends at ACCOUNT_TEMPLATE_ITEMS.
        const int32_t count = m_data.itemCount < 0 ? 0 : m_data.itemCount;
        for (int32_t r = 0; r < (int32_t)ACCOUNT_TEMPLATE_ITEMS; ++r) {
            // Rows past the count are still visited with a null record, so cells left over from a
            // longer build get hidden.
            const AccountTemplateItem* record = r < count ? &m_data.item[r] : nullptr;
            const bool                 withItem = record && record->pvpItemIndex > 0 &&
                                  (uint32_t)record->pvpItemIndex < ITEM_PVP_ITEM_COUNT_GUARD;
            for (int32_t k = 0; k <= (int32_t)ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++k) {
                const FrameId cell = FrameGetChild(frameId, Code(r, k));
                if (!cell)
                    continue;
                bool shown = false;
                if (withItem && k == 0) {
                    const GmCtlItemImageItem item = {(uint32_t)record->color, (uint32_t)record->pvpItemIndex,
                                                     GM_CTL_ITEM_TYPE_PVP_ITEM};
                    FrameSendMsg(cell, GM_CTL_ITEM_MSG_SET_ITEM, &item, nullptr);
                    shown = true;
                } else if (withItem && k - 1 < record->unlockCount) {
                    // Upgrade cells are numbered from 1 and unlockId from 0. With an unlockCount
                    // of 2, cells 1 and 2 show entries 0 and 1, and the remaining cells are
                    // hidden.
                    const GmCtlItemImageItem upgrade = {0, (uint32_t)record->unlockId[k - 1], GM_CTL_ITEM_TYPE_PVP_UNLOCK};
                    FrameSendMsg(cell, GM_CTL_ITEM_MSG_SET_ITEM, &upgrade, nullptr);
                    shown = true;
                }
                FrameShow(cell, shown ? 1 : 0);
            }
        }
        FrameInvalidateLayout(frameId);
    }

    static constexpr uint32_t ITEM_PVP_ITEM_COUNT_GUARD = 0x10000;  // the item image checks the table itself
};

// ---- The summary ---------------------------------------------------------------------

class Summary : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // The two styles exclude each other: a tip takes no clicks, so a button in it could not be
        // pressed.
        ALWAYS_TEXT((Styles() & (TEMPLATES_SUMMARY_STYLE_CODE_BUTTON | TEMPLATES_SUMMARY_STYLE_TIP)) !=
                        (TEMPLATES_SUMMARY_STYLE_CODE_BUTTON | TEMPLATES_SUMMARY_STYLE_TIP),
                    "!(style & CODE_BUTTON && style & TIP)");
        if (Tip())
            Transparent(frameId);
        UiMsgSubscribe<UI_MSG_TEMPLATE_CHANGED>(frameId);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override;
    // Shows a stored template again when it changes. Builds handed over as data have m_templateId
    // 0 and are not affected.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const auto* m = UiMsgPayload<UI_MSG_TEMPLATE_CHANGED>(msgId, payload))
            if (m_templateId && m->templateId == m_templateId)
                Refresh();
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->controlId == TEMPLATES_SUMMARY_CHILD_CODE && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            OpenCode();
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, true);
        Answer(0);
    }
    // Outside a tip the width offered is taken as it is. In a tip the frame shrinks to its part,
    // and the title and error are then measured at that width.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        float         width = m->width;
        const FrameId part = Part();
        if (part && Tip()) {
            const Vec2 own = FrameMeasure(part, {m->width, 0});
            // Offered 500, an equipment part of 192 gives 400, and a skill part of 256 gives 256.
            // The equipment minimum wins even over a smaller offer. For skills an offer of 0 or
            // less means no limit.
            width = m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? fmaxf(fminf(own.x, m->width), TIP_EQUIP_MIN_WIDTH)
                                                          : fminf(own.x, m->width > 0 ? m->width : own.x);
        }
        *m->result = {width, Arrange(width, false)};
        Answer(0);
    }

private:
    bool    Tip() const { return (Styles() & TEMPLATES_SUMMARY_STYLE_TIP) != 0; }
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // The child that goes with the present m_type, or 0 if there is none. It follows m_type, so
    // whoever changes the type must fetch the old part first.
    FrameId Part() const {
        return m_type == TYPE_NONE ? 0
                                   : Child(m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_SUMMARY_CHILD_SKILLS
                                                                                : TEMPLATES_SUMMARY_CHILD_EQUIP);
    }
    void  SetType(uint32_t type);
    void  Refresh();
    void  OpenCode();
    // Stacks title, part, error and code button; a missing child takes neither height nor gap.
    // With a line height of 16, a title of 20 and a part of 100, the part starts at 22 and the
    // button at 130.
    float Arrange(float width, bool place) {
        const float half = FrameGetStyleLineHeight(0) / 2;
        float       y = 0;
        auto        put = [&](FrameId child, float after) {
            if (!child)
                return;
            const float h = Measured(child, width);
            if (place)
                FrameSetRect(child, {0, y}, {width, h});
            y += h + after;
        };
        put(Child(TEMPLATES_SUMMARY_CHILD_TITLE), GAP);
        put(Part(), half);
        put(Child(TEMPLATES_SUMMARY_CHILD_ERROR), half);
        if (const FrameId code = Child(TEMPLATES_SUMMARY_CHILD_CODE)) {
            // The button keeps its own size instead of being stretched to the full width like the
            // children above it.
            const Vec2 size = FrameMeasureUnbounded(code);
            if (place)
                FrameSetRect(code, {0, y}, size);
            y += size.y;
        }
        return y;
    }

    AgentId                  m_agent = 0;
    uint32_t                 m_type = TYPE_NONE;
    // The stored template being shown, or 0 for a build handed over as data. It is kept when
    // reading fails, so a later change message for that template tries again.
    uint32_t                 m_templateId = 0;
    // Both records are held side by side and m_type tells which one counts; the other may still
    // hold an earlier build.
    AccountTemplateDataSkill m_skill = {};
    AccountTemplateDataEquip m_equip = {};
    std::wstring             m_name, m_title;  // coded; empty for none
};

// Each message handled sets answered; an unknown one returns before that, leaving it as it was.
int32_t Summary::OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) {
    switch (msgId) {
    case TEMPLATES_SUMMARY_MSG_TITLE: {
        const auto*        text = (const wchar_t*)payload;
        const std::wstring title = text ? text : L"";
        if (title != m_title) {
            m_title = title;
            Refresh();
        }
        break;
    }
    // Unlike the title, the name causes no refresh. It shows only at the next one, so it should be
    // sent before the build or template it belongs to.
    case TEMPLATES_SUMMARY_MSG_NAME: m_name = payload ? (const wchar_t*)payload : L""; break;
    case TEMPLATES_SUMMARY_MSG_AGENT:
        if ((AgentId)(uintptr_t)payload != m_agent) {
            m_agent = (AgentId)(uintptr_t)payload;
            Refresh();
        }
        break;
    case TEMPLATES_SUMMARY_MSG_EQUIP:
        if (!ALWAYS_TEXT(payload, "equipData"))
            break;
        m_equip = *(const AccountTemplateDataEquip*)payload;
        // Must be cleared before Refresh, which would otherwise read the stored template again and
        // replace the build just received.
        m_templateId = 0;
        SetType(ACCOUNT_TEMPLATE_TYPE_EQUIP);
        Refresh();
        break;
    case TEMPLATES_SUMMARY_MSG_SKILLS:
        if (!ALWAYS_TEXT(payload, "skillData"))
            break;
        m_skill = *(const AccountTemplateDataSkill*)payload;
        m_templateId = 0;
        SetType(ACCOUNT_TEMPLATE_TYPE_SKILL);
        Refresh();
        break;
    case TEMPLATES_SUMMARY_MSG_TEMPLATE:
        m_templateId = (uint32_t)(uintptr_t)payload;
        // Refresh reads nothing for id 0 and would leave the old part in place, so the type is
        // cleared here. For other ids Refresh finds the type itself.
        if (!m_templateId)
            SetType(TYPE_NONE);
        Refresh();
        break;
    default: return 0;
    }
    *answered = true;
    return 0;
}

// Swaps the part when the type changes and brings the code button in line. A new part starts
// without agent or record, so Refresh has to send them afterwards; with the same type the part
// stays and keeps its state.
void Summary::SetType(uint32_t type) {
    if (type != m_type) {
        // Has to run before m_type is assigned, because Part() looks the child up by the current
        // type.
        if (const FrameId old = Part())
            FrameDestroy(old);
        m_type = type;
        if (type != TYPE_NONE) {
            const bool    skills = type == ACCOUNT_TEMPLATE_TYPE_SKILL;
            const FrameId part = FrameCreate(frameId, Tip() ? PART_STYLE_TIP : PART_STYLE,
                                             skills ? TEMPLATES_SUMMARY_CHILD_SKILLS : TEMPLATES_SUMMARY_CHILD_EQUIP,
                                             skills ? TemplatesSkillSummaryProc : TemplatesEquipSummaryProc, 0, nullptr);
            if (Tip())
                Transparent(part);
        }
    }
    // Checked even when the type is unchanged; the button is made or destroyed only if its
    // presence differs from what is wanted.
    const bool    wanted = (Styles() & TEMPLATES_SUMMARY_STYLE_CODE_BUTTON) && m_type != TYPE_NONE;
    const FrameId code = Child(TEMPLATES_SUMMARY_CHILD_CODE);
    if (wanted && !code) {
        if (const FrameId b = FrameCreate(frameId, CODE_BUTTON_STYLE, TEMPLATES_SUMMARY_CHILD_CODE, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(b, TextEncode(TEXT_CODE));
    } else if (!wanted && code) {
        FrameDestroy(code);
    }
}

// Reads the stored template if there is one, hands agent and record to the part, then sets the
// texts. SetType must come before the part is looked up, since it may replace or remove it.
void Summary::Refresh() {
    std::wstring title, error;
    if (m_templateId) {
        const wchar_t* name = AccountCliTemplateGetName(m_templateId);
        // A stored name is plain text, so it is wrapped as a literal parameter to become coded
        // text like the other titles.
        title = TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, name ? name : L"", 0);
        const uint32_t type = AccountCliTemplateGetType(m_templateId);
        uint32_t       readError = ACCOUNT_TEMPLATE_ERROR_NONE;
        bool           read = false;
        if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            read = AccountCliTemplateGetSkill(m_templateId, &m_skill, &readError);
        else if (ALWAYS_TEXT(type == ACCOUNT_TEMPLATE_TYPE_EQUIP, "templateType == ACCOUNT_TEMPLATE_TYPE_EQUIP"))
            read = AccountCliTemplateGetEquip(m_templateId, &m_equip, &readError);
        if (read) {
            SetType(type);
        } else {
            // On failure the reason takes the place of the part; the title with the template's
            // name stays.
            error = TextEncode(readError == ACCOUNT_TEMPLATE_ERROR_INVALID_CODE ? TEXT_READ_INVALID
                               : readError == ACCOUNT_TEMPLATE_ERROR_FILE      ? TEXT_READ_FILE
                                                                               : TEXT_READ_OTHER);
            SetType(TYPE_NONE);
        }
    }
    if (!m_name.empty())
        title = m_name;
    if (const FrameId part = Part()) {
        // Sent on each refresh because the part may have just been made; an existing part ignores
        // values it already has.
        FrameSendMsg(part, TEMPLATES_PART_MSG_AGENT, (const void*)(uintptr_t)m_agent, nullptr);
        FrameSendMsg(part, TEMPLATES_PART_MSG_DATA,
                     m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? (const void*)&m_skill : (const void*)&m_equip, nullptr);
    }
    // The title given by message wins over the given name, which wins over the stored template's
    // name. If all are empty the title child is removed.
    if (!m_title.empty())
        title = m_title;

    // Makes, updates or destroys one text child, so that an empty text takes no room. An error
    // from an earlier read disappears this way once error is empty again.
    auto show = [&](int32_t code, const std::wstring& coded, FrameProc proc, bool titleLook) {
        FrameId child = Child(code);
        if (coded.empty()) {
            if (child)
                FrameDestroy(child);
            return;
        }
        if (!child) {
            child = FrameCreate(frameId, TEXT_STYLE, code, proc, (uintptr_t)coded.c_str(), nullptr);
            if (child && titleLook) {
                FrameSetTextStyle(child, TITLE_TEXT_STYLE);
                CtlTextSetColor(child, TITLE_COLOR);
            }
            if (Tip())
                Transparent(child);
        }
        // The two kinds of text control have their own setters, so the one used must match the
        // proc the child was created with.
        if (child && proc == CtlTextProc)
            CtlTextSetCodedText(child, coded.c_str());
        else if (child)
            CtlTextMlSetCodedText(child, coded.c_str());
    };
    show(TEMPLATES_SUMMARY_CHILD_ERROR, error, CtlTextMlProc, false);
    show(TEMPLATES_SUMMARY_CHILD_TITLE, title, CtlTextProc, true);
    FrameInvalidateLayout(frameId);
}

void Summary::OpenCode() {
    if (!ALWAYS_TEXT(m_type != TYPE_NONE, "ACCOUNT_TEMPLATE_TYPES != m_activeSummaryType"))
        return;
    // The code is built from the record held here and not read from the template again, so it
    // matches what the summary shows.
    TArray<wchar_t> code;
    if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        AccountCliTemplateSkillToCode(m_skill, &code);
    else
        AccountCliTemplateEquipToCode(m_equip, &code);
    // The code dialog's name is plain text: a stored template's name.
    const wchar_t*             name = m_templateId ? AccountCliTemplateGetName(m_templateId) : nullptr;
    const std::wstring         plain = name ? name : L"";
    // The request points into code and plain, which end with this function; a receiver that needs
    // the texts later must copy them.
    const UiMsgTemplateRequest request = {0, m_type, code.Ptr(), plain.c_str()};
    UiMsgBroadcast<UI_MSG_TEMPLATE_REQUEST>(&request);
}

}  // namespace

// Maps a stored skill id to the one shown on the current map, so the same build can look different
// from map to map. Returns 0 for ids outside the table.
uint32_t TemplatesSkillShown(uint32_t skill) {
    if (skill >= CONST_SKILLS)
        return 0;
    const bool replacing = (MissionCliGetMapFlags() & MAP_FLAG_REPLACEMENT) != 0 ||
                           MissionCliGetMapType() == MAP_TYPE_REPLACEMENT;
    if (replacing && skill) {
        const SkillData* row = ConstSkillGet(skill);
        // Skills with the flag keep their own id. The others take their linked skill, unless the
        // link lies outside the table, in which case the stored id stays.
        if (!(row->flags & SKILL_FLAG_STORED_AS_LINKED) && row->linkedSkill < CONST_SKILLS)
            skill = row->linkedSkill;
    }
    // Tested after the link is followed, so it also applies to a skill whose link leads to 411. On
    // a sealed deck map 411 becomes 3068.
    if (skill == SKILL_STORED_AS && ConstSealedDeckIsMap(MissionCliGetMapId()))
        skill = SKILL_SEALED_DECK;
    return skill;
}

// Fills order with indexes by ascending value and returns how many were written; entries of order
// past that stay unset. Values 12, 9, 12 give 1, 2, 0: index 2 goes in first, 1 moves ahead of it,
// and 0 lands behind its equal. A count of 0 or less gives 0.
unsigned TemplatesAttributeOrder(const AccountTemplateDataSkill& data, unsigned order[ACCOUNT_TEMPLATE_ATTRIBS]) {
    unsigned count = 0;
    // Walked from the last entry, a stable insertion by value puts equal
    // values in the reverse of their template order.
    for (int32_t i = (data.attribCount > (int32_t)ACCOUNT_TEMPLATE_ATTRIBS ? (int32_t)ACCOUNT_TEMPLATE_ATTRIBS
                                                                          : data.attribCount) - 1;
         i >= 0; --i) {
        if ((uint32_t)data.attrib[i] >= CONST_ATTRIBUTES)
            continue;
        unsigned at = count;
        // The strict comparison is what leaves an equal value in front of the new one; with >=
        // equal values would come out in template order instead.
        while (at > 0 && data.attribValue[order[at - 1]] > data.attribValue[i]) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = (unsigned)i;
        ++count;
    }
    return count;
}

int32_t TemplatesSummaryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Summary>(hdr, payload, reply);
}

int32_t TemplatesSkillSummaryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkillSummary>(hdr, payload, reply);
}

int32_t TemplatesEquipSummaryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<EquipSummary>(hdr, payload, reply);
}
