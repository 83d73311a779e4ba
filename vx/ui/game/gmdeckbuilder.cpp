// The deck builder.
#include "vx/ui/game/gmdeckbuilder.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constchar.h"
#include "vx/const/programmer/constsealeddeck.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/attributes/attriblist.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/controls/gmctlsklist.h"
#include "vx/ui/game/gmskhelpers.h"
#include "vx/ui/game/hud/gmposse.h"
#include "vx/ui/game/hud/gmskbar.h"
#include "vx/ui/game/templates/templlist.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <unordered_map>

namespace gmdeckbuilder {

// Text ids. TEXT_LITERAL takes a plain string as its parameter, which is how markup tags are
// joined to coded text below.
constexpr uint32_t TEXT_EMPTY = 1, TEXT_UNKNOWN = 3, TEXT_LITERAL = 8, TEXT_HERO_FLAG_ON = 10, TEXT_HERO_FLAG_OFF = 11;
constexpr uint32_t TEXT_PROFESSION_LABEL = 44161, TEXT_PROFESSION_PAIR = 44162, TEXT_LIST_TITLE = 44160;
constexpr uint32_t TEXT_TITLE = 35886, TEXT_TITLE_CHAPTER5 = 78942, TEXT_TITLE_AGENT = 51772;
constexpr uint32_t TEXT_ATTRIB_HEADER = 57737, TEXT_EMPTY_LIST = 43670, TEXT_NOT_OUTPOST = 43669;
constexpr uint32_t TEXT_NOT_OUTPOST_CHAPTER5 = 78941, TEXT_SEALED_DECK = 82871;
constexpr uint32_t TEXT_SLOT_SKILL = 58889, TEXT_SLOT_EMPTY = 58888, TEXT_SLOT_EMPTY_CHAPTER5 = 78940;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
// The eleven low bits, professions 0 to 10, so a hero may be given any of them as secondary.
constexpr uint32_t ALL_PROFESSIONS = 2047;
constexpr uint32_t MAP_FLAG_REPLACEMENT = 0x40000, MAP_TYPE_REPLACEMENT = 4;
constexpr uint32_t SKILL_FLAG_KEEPS_ITSELF = 0x400000, SKILL_FLAGS_NOT_FOR_HEROES = 0x2080000;
constexpr uint32_t SKILL_NO_TITLE = 48;
constexpr unsigned PREF_DESCRIPTIONS_SEEN = 49, PREF_SEALED_SEED = 34, PREF_SEALED_SIZE = 35;
constexpr unsigned PREF_SEALED_OPTION_FIRST = 73, SEALED_DECK_SIZE = 20, SEALED_ALL_FROM = 1001;
constexpr uint32_t SKILL_LIST_PREF_TYPE = 1, NOTICE_STYLE = 0x24100, SHY_WATCHED = 2;
constexpr uint32_t TOGGLE_STYLE = 0x100 | CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_CLICK_ON_PRESS;
constexpr uint32_t BAR_STYLE = SKILL_BAR_STYLE_SINGLE_ROW | SKILL_SLOT_STYLE_TIPS_ALWAYS | 0x100;
constexpr uint32_t LINK_NOTIFY = 7;
constexpr float    TOGGLE_W = 64, TOGGLE_H = 12;

bool InOutpost() { return MissionCliGetMap() == MISSION_MAP_OUTPOST; }
bool IsHero(AgentId agent) { return agent && CharCliHeroGetByAgent(agent) != nullptr; }
bool IsControlled(AgentId agent) { return agent && agent == CharCliAgentGetControlled(); }

// A profession's name; text 3 for none or a value past the table.
const wchar_t* ProfessionName(uint32_t profession) {
    // Zero and values from CHAR_PROFESSIONS up take the fallback, so callers may pass "no
    // profession" in either form without a check of their own.
    return profession && profession < CHAR_PROFESSIONS ? TextEncode(ConstCharGetProfessionName(profession))
                                                       : TextEncode(TEXT_UNKNOWN);
}

// The agent's coded name, text 3 without one.
const wchar_t* AgentName(AgentId agent) {
    const wchar_t* coded = agent ? CharCliAgentGetName(agent) : nullptr;
    return coded && *coded ? coded : TextEncode(TEXT_UNKNOWN);
}

// In replacement mode a skill with a replacement is listed as it.
uint32_t Listed(uint32_t skill, bool replacing) {
    // Zero and ids past the table come back unchanged, before the table is read. Outside
    // replacement mode the id is the skill's own.
    if (!replacing || !skill || skill >= CONST_SKILLS)
        return skill;
    const SkillData* row = ConstSkillGet(skill);
    // The replacement must itself be a skill of the table and not 0, and a skill flagged to keep
    // itself stays as it is.
    return row->linkedSkill < CONST_SKILLS && row->linkedSkill && !(row->flags & SKILL_FLAG_KEEPS_ITSELF)
               ? row->linkedSkill
               : skill;
}

bool Replacing() {
    return (MissionCliGetMapFlags() & MAP_FLAG_REPLACEMENT) || MissionCliGetMapType() == MAP_TYPE_REPLACEMENT;
}

// Reads the skill's row without a range check, so callers must pass an id below CONST_SKILLS. A
// skill of profession 0 fits any hero; one tied to a title, or carrying either of the excluded
// flags, fits none.
bool HeroMayUse(uint32_t skill, uint32_t primary, uint32_t secondary) {
    const SkillData* row = ConstSkillGet(skill);
    return (row->profession == 0 || row->profession == primary || row->profession == secondary) &&
           row->title == SKILL_NO_TITLE && !(row->flags & SKILL_FLAGS_NOT_FOR_HEROES);
}

}  // namespace gmdeckbuilder

using namespace gmdeckbuilder;

// Lists the choices of secondary profession in rising order, 0 standing for none. With primary 1,
// bits for 1, 3 and 5 and no secondary, the result is 0, 3, 5; with secondary 3 it is 3, 5, since
// 0 is offered only while it is the current value.
void GmDeckBuilderListProfessions(AgentId agent, std::vector<uint32_t>* professions) {
    professions->clear();
    if (!agent)
        return;
    const uint32_t primary = CharCliAgentGetPrimaryProf(agent), secondary = CharCliAgentGetSecondaryProf(agent);
    const uint32_t mask = IsHero(agent) ? ALL_PROFESSIONS : CharCliAgentGetProfessionBits(agent);
    // No secondary is 11 in the character client and 0 in the list.
    const uint32_t current = secondary < CHAR_PROFESSIONS ? secondary : 0;
    // The current value is listed even when the mask lacks its bit, so FillProfessions can find an
    // entry to select.
    for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p)
        if (p == current || (p != 0 && p != primary && (mask & (1u << p))))
            professions->push_back(p);
}

// Picks one source by map and agent: the bar on chapter 5 maps, the dealt deck or the inventory
// for the controlled character, the account's unlocked skills for a hero. Each branch returns, so
// sources are not mixed, and the old contents are gone even when nothing is found.
void GmDeckBuilderListSkills(AgentId agent, const GmDeckSealed& sealed, std::vector<uint32_t>* skills) {
    skills->clear();
    if (!agent)
        return;
    const bool replacing = Replacing();
    // Every source goes through here: empty and out-of-range ids are dropped, and the listed id is
    // the replacement where one applies. Filters on profession must therefore test the original
    // skill before the call.
    auto       add = [&](uint32_t skill) {
        if (skill && skill < CONST_SKILLS)
            skills->push_back(Listed(skill, replacing));
    };
    if (MissionCliIsChapter5Map()) {
        // Walks the bar from the last slot to the first. Empty slots leave skill at 0 and are
        // dropped by add.
        for (unsigned slot = SKILL_BAR_SLOTS; slot-- > 0;) {
            uint32_t skill = 0, copy = 0;
            CharCliSkillbarGetSlot(agent, slot, &skill, &copy);
            add(skill);
        }
        return;
    }
    const uint32_t primary = CharCliAgentGetPrimaryProf(agent), secondary = CharCliAgentGetSecondaryProf(agent);
    if (IsControlled(agent)) {
        // A seed other than 0 means a sealed deck is in use, and the inventory is then not looked
        // at.
        if (sealed.seed) {
            // The deck's real size, however large: the pool is a list, not 20 slots.
            TArray<uint32_t> deck;
            ConstSealedDeckDeal(&deck, sealed.seed, sealed.size, CHAR_PROFESSION_ALL, false);
            // The profession filter is lifted only with the option set and a deck of at most 1000
            // cards; 1001 or more are filtered even with the option.
            const bool everything = sealed.allProfessions && deck.Count() < SEALED_ALL_FROM;
            for (unsigned i = 0; i < deck.Count(); ++i) {
                const uint32_t skill = deck[i];
                // The range check must stay ahead of ConstSkillGet, because the filter below reads
                // the row.
                if (!skill || skill >= CONST_SKILLS)
                    continue;
                const SkillData* row = ConstSkillGet(skill);
                // The usual filter: skills without a profession, those of the primary, and those
                // of the secondary that are not elite.
                if (everything || row->profession == 0 || row->profession == primary ||
                    (row->profession == secondary && !(row->flags & SKILLFLAG_ELITE)))
                    add(skill);
            }
            return;
        }
        unsigned cursor = 0;
        uint32_t skill = 0, copies = 0;
        // Adds one entry per copy owned, so a skill held three times is listed three times, up to
        // CHAR_SKILL_COPIES_LIMIT. Add relies on this when it compares the entries shown with the
        // copies owned.
        while (CharCliSkillEnum(&cursor, &skill, &copies))
            for (uint32_t c = 0; c < copies && c < CHAR_SKILL_COPIES_LIMIT; ++c)
                add(skill);
        return;
    }
    if (IsHero(agent)) {
        const CBitArray& unlocked = AccountCliSkillUnlockGetBits();
        // Starts at 1, as 0 is no skill. An unlocked skill is added once, because heroes use
        // unlocks, not copies.
        for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill)
            if (unlocked.Test(skill) && HeroMayUse(skill, primary, secondary))
                add(skill);
        return;
    }
    // Any other agent gets an empty list and a warning, not an error.
    LogMsg(LOG_WARNING, "Deck builder: agent %u is neither the character nor a hero", agent);
}

namespace gmdeckbuilder {

// ---- The bar descriptions ----------------------------------------------------------------

class Descriptions : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // Slot and SKILL_BAR_SLOTS + slot are the codes of a row's image and text. Refresh,
        // Arrange and OnNotify find the children by the same sum, so the numbering must change in
        // all of them together.
        for (int32_t slot = 0; slot < (int32_t)SKILL_BAR_SLOTS; ++slot) {
            FrameCreate(id, 0x300, slot, GmCtlSkillImageProc, 0, nullptr);
            FrameCreate(id, 0x300, slot + (int32_t)SKILL_BAR_SLOTS, CtlTextMlProc, 0, nullptr);
        }
        UiMsgSubscribe<UI_MSG_ATTRIBUTE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_SKILL_HOTKEY_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_TITLE_CHANGED>(id);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GM_DECK_MSG_SET_AGENT)
            return 0;
        m_agent = (AgentId)(uintptr_t)payload;
        *answered = true;
        Refresh();
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // A title change refreshes the rows whatever agent is shown, while the attribute and hot
        // key messages count only for the agent on display.
        bool mine = msgId == UI_MSG_TITLE_CHANGED;
        if (const UiMsgAttribute* a = UiMsgPayload<UI_MSG_ATTRIBUTE_CHANGED>(msgId, payload))
            mine = a->agent == m_agent;
        else if (const UiMsgSkillHotKey* h = UiMsgPayload<UI_MSG_SKILL_HOTKEY_CHANGED>(msgId, payload))
            mine = h->agent == m_agent;
        if (mine)
            Refresh();
        return 0;
    }
    // Codes from SKILL_BAR_SLOTS up are the row texts, so notifications from the images are not
    // passed on. Skills answers the passed link by switching its preference to the skill list.
    void OnNotify(const FrameMsgNotify* n) override {
        // A link in a row's text opens the skill list.
        if (n && n->controlId >= (int32_t)SKILL_BAR_SLOTS && n->notifyId == LINK_NOTIFY)
            FrameNotify(frameId, LINK_NOTIFY, 0, 0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        *m->result = {m->width, Arrange(m->width, 0, false)};
        Answer(1);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height, true);
        Answer(0);
    }

private:
    void Refresh() {
        const bool chapter5 = MissionCliIsChapter5Map();
        for (unsigned slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
            // Both start at 0, so without an agent each slot is shown as empty.
            uint32_t skill = 0, copy = 0;
            if (m_agent)
                CharCliSkillbarGetSlot(m_agent, slot, &skill, &copy);
            // An id outside the table is treated as an empty slot, since the row's name is read
            // from the table below.
            if (skill >= CONST_SKILLS)
                skill = 0;
            if (const FrameId image = FrameGetChild(frameId, (int32_t)slot)) {
                FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, (const void*)(uintptr_t)m_agent, nullptr);
                FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)skill, nullptr);
            }
            TArray<wchar_t> text;
            // Opens a grey colour span that the closing tag after the branches ends; both branches
            // append between the two, so neither tag can be dropped alone.
            TextEncodeParamsToBuffer(&text, TEXT_LITERAL, TEXT_PARAM_STR1, L"<c=#B0B0B0>", 0);
            if (skill) {
                TArray<wchar_t> name;
                TextEncodeParamsToBuffer(&name, TEXT_LITERAL, TEXT_PARAM_STR1, L"<c=@Label>", 0);
                TextAppendToBuffer(&name, ConstSkillGet(skill)->nameText);
                TextAppendParamsToBuffer(&name, TEXT_LITERAL, TEXT_PARAM_STR1, L"</c>", 0);
                // With an agent, the description shows the numbers for that agent's attribute
                // level, which is why attribute changes lead to a refresh.
                const wchar_t* description =
                    m_agent ? GmSkillGetDescriptionTextAt(skill, GmSkillGetAttributeLevel(skill, m_agent))
                            : GmSkillGetDescriptionText(skill);
                TextAppendParamsToBuffer(&text, TEXT_SLOT_SKILL, TEXT_PARAM_CODED1, name.Ptr(),
                                         TEXT_PARAM_CODED1 + 1, description, 0);
            } else {
                TextAppendToBuffer(&text, chapter5 ? TEXT_SLOT_EMPTY_CHAPTER5 : TEXT_SLOT_EMPTY);
            }
            TextAppendParamsToBuffer(&text, TEXT_LITERAL, TEXT_PARAM_STR1, L"</c>", 0);
            if (const FrameId row = FrameGetChild(frameId, (int32_t)(slot + SKILL_BAR_SLOTS)))
                CtlTextMlSetCodedText(row, text.Ptr());
        }
        // New texts can have other heights, so the rows have to be measured and placed again.
        FrameInvalidateLayout(frameId);
    }
    // Rows top down (client y runs up): the image a square of 3L + 4, the
    // text L / 4 to its right, rows L apart.  Returns the height.
    float Arrange(float width, float height, bool place) {
        // With a line height of 16 the image side is 52 and the gap 4; a width of 300 then leaves
        // 244 for the text.
        const float line = FrameGetLineHeight(frameId), side = 3 * line + 4, gap = line / 4;
        const float textWidth = fmaxf(width - side - gap, 1);
        float       rows[SKILL_BAR_SLOTS] = {}, total = 0;
        for (unsigned slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
            const FrameId text = FrameGetChild(frameId, (int32_t)(slot + SKILL_BAR_SLOTS));
            // A row is as high as its wrapped text but at least as high as the image, so neither
            // runs into the next row.
            rows[slot] = fmaxf(side, text ? FrameMeasure(text, {textWidth, 0}).y : 0);
            // The line between rows is added before every row but the first: two rows of 52 with a
            // line of 16 give 120.
            total += rows[slot] + (slot ? line : 0);
        }
        // OnMeasure stops here with the height; only the layout pass moves children. Both use the
        // same sums, so the measured height matches what is placed.
        if (!place)
            return total;
        // Starting from the larger value keeps the rows at the top of a tall frame, and makes the
        // last row end at 0, not below it, when the frame is too low.
        float top = fmaxf(total, height);
        for (unsigned slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
            top -= rows[slot];
            // The image lines up with the top edge of its row, so with long texts the spare room
            // is under it.
            if (const FrameId image = FrameGetChild(frameId, (int32_t)slot))
                FrameSetRect(image, {0, top + rows[slot] - side}, {side, side});
            if (const FrameId text = FrameGetChild(frameId, (int32_t)(slot + SKILL_BAR_SLOTS)))
                FrameSetRect(text, {side + gap, top}, {textWidth, rows[slot]});
            top -= line;
        }
        return total;
    }

    AgentId m_agent = 0;
};

int32_t DescriptionsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Descriptions>(hdr, payload, reply);
}

// ---- The attributes pane -----------------------------------------------------------------

class Attributes : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId            id = frameId;
        // Text 3 is a placeholder for the header's name until Header sets the real one at the end
        // of this method.
        const UiGroupHeaderCreate header = {TextEncode(TEXT_UNKNOWN)};
        if (const FrameId h = FrameCreate(id, 0x300, GM_DECK_ATTRIB_CHILD_HEADER, UiCtlGroupHeaderProc,
                                          (uintptr_t)&header, nullptr))
            FrameSendMsg(h, UI_GROUP_HEADER_MSG_SET_OPEN, (const void*)(uintptr_t)PrefGetFlag(GM_DECK_PREF_ATTRIBUTES_OPEN),
                         nullptr);
        // The list is made even while the group is closed, just hidden, so it can take the agent
        // at once and be shown later without being built.
        FrameCreate(id, 0x1300 | (PrefGetFlag(GM_DECK_PREF_ATTRIBUTES_OPEN) ? 0 : FRAME_STYLE_HIDDEN),
                    GM_DECK_ATTRIB_CHILD_LIST, AttribListProc, 0, nullptr);
        UiMsgSubscribe<UI_MSG_ATTRIBUTE_POINTS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_ATTRIBUTE_POINTS_TOTAL_CHANGED>(id);
        Header();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GM_DECK_MSG_SET_AGENT)
            return 0;
        m_agent = (AgentId)(uintptr_t)payload;
        if (const FrameId list = FrameGetChild(frameId, GM_DECK_ATTRIB_CHILD_LIST))
            FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)m_agent, nullptr);
        Header();
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // Both messages carry the same payload type, so the second is tried when the first does
        // not match and one test on the agent serves both.
        const UiMsgAttributePoints* p = UiMsgPayload<UI_MSG_ATTRIBUTE_POINTS_CHANGED>(msgId, payload);
        if (!p)
            p = UiMsgPayload<UI_MSG_ATTRIBUTE_POINTS_TOTAL_CHANGED>(msgId, payload);
        if (p && p->agent == m_agent)
            Header();
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != GM_DECK_ATTRIB_CHILD_HEADER || n->notifyId != UI_GROUP_HEADER_NOTIFY_OPEN)
            return;
        // The open state is kept as a preference, so the next dialog starts with the pane as the
        // player left it.
        PrefSetFlag(GM_DECK_PREF_ATTRIBUTES_OPEN, n->notifyData ? 1 : 0);
        if (const FrameId list = FrameGetChild(frameId, GM_DECK_ATTRIB_CHILD_LIST))
            FrameShow(list, n->notifyData ? 1 : 0);
        // Opening or closing changes this pane's height, which moves the skills pane below it; the
        // parent must lay out again too.
        FrameInvalidateLayout(frameId);
        if (const FrameId parent = FrameGetParent(frameId))
            FrameInvalidateLayout(parent);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        *m->result = {m->width, Stack(m->width, 0, false)};
        Answer(1);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Stack(l->width, l->height, true);
        Answer(0);
    }

private:
    void Header() {
        const FrameId header = FrameGetChild(frameId, GM_DECK_ATTRIB_CHILD_HEADER);
        if (!header)
            return;
        // Shows free and total attribute points, or text 3 without an agent.
        const wchar_t* text = m_agent ? TextEncodeParams(TEXT_ATTRIB_HEADER, TEXT_PARAM_NUM1,
                                                         (uint32_t)CharCliAttribGetPointsFree(m_agent), TEXT_PARAM_NUM1 + 1,
                                                         (uint32_t)CharCliAttribGetPointsTotal(m_agent), 0)
                                      : TextEncode(TEXT_UNKNOWN);
        FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_NAME, text, nullptr);
    }
    // The header on top, the list under it while shown.
    float Stack(float width, float height, bool place) {
        const FrameId header = FrameGetChild(frameId, GM_DECK_ATTRIB_CHILD_HEADER);
        const FrameId list = FrameGetChild(frameId, GM_DECK_ATTRIB_CHILD_LIST);
        const float   h = header ? FrameMeasure(header, {width, 0}).y : 0;
        // A hidden list counts as height 0, so a closed pane measures as its header alone.
        const float   l = list && FrameIsShown(list) ? FrameMeasure(list, {width, 0}).y : 0;
        if (place) {
            // Measured from the top edge: in a height of 100, a header of 20 sits at 80 and a list
            // of 60 under it at 20. A list that would start below 0 is placed at 0.
            if (header)
                FrameSetRect(header, {0, height - h}, {width, h});
            if (list)
                FrameSetRect(list, {0, fmaxf(height - h - l, 0)}, {width, l});
        }
        return h + l;
    }

    AgentId m_agent = 0;
};

int32_t AttributesProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Attributes>(hdr, payload, reply);
}

// ---- The skills pane ---------------------------------------------------------------------

class Skills : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GM_DECK_MSG_SET_AGENT)
            return 0;
        *answered = true;
        SetAgent((AgentId)(uintptr_t)payload);
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override;
    void    OnNotify(const FrameMsgNotify* n) override;
    void    OnMeasure(const FrameMsgMeasure* m) override {
        // Takes whatever size is offered, as the list and the view fill the pane.
        if (m && m->result) {
            *m->result = {m->width, m->height};
            Answer(1);
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height);
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void    SetAgent(AgentId agent);
    void    Refresh();
    void    Add(uint32_t skill);
    void    ApplyVisibility();
    void    Arrange(float width, float height);
    // Stores the list's selected skill under m_agent, so it must run while m_agent still names the
    // agent the list shows. No list or no selection is stored as 0, which Refresh reads as nothing
    // to select.
    void    KeepSelection() {
        GmCtlSkillListEntry selection = {};
        if (m_agent && Child(GM_DECK_SKILLS_CHILD_LIST))
            FrameSendMsg(Child(GM_DECK_SKILLS_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
        if (m_agent)
            m_selection[m_agent] = selection.skill;
    }

    AgentId      m_agent = 0;
    // A seed of 0 stands for no sealed deck; ListSkills and OnUiMsg both go by it.
    GmDeckSealed m_sealed = {};
    // The selection of each agent's list, by agent id (heroes come and go
    // in any order).
    std::unordered_map<AgentId, uint32_t> m_selection;
};

void Skills::OnCreate(const FrameMsgCreate*) {
    const FrameId id = frameId;
    if (const FrameId toggle = FrameCreate(id, TOGGLE_STYLE, GM_DECK_SKILLS_CHILD_TOGGLE, UiCtlBtnProc, 0, nullptr)) {
        FrameSetDepthLayer(toggle, 1);
        // The button's check is the reverse of the preference: checked means the descriptions are
        // shown, unchecked the bar and list.
        CtlBtnSetChecked(toggle, !PrefGetFlag(GM_DECK_PREF_SKILL_LIST));
    }
    // The descriptions are the page of a view, so SetAgent has to ask the view for its page to
    // reach them.
    const CtlViewPageRecord page = {0x300, DescriptionsProc, 0};
    FrameCreate(id, 0x20000, GM_DECK_SKILLS_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
    FrameCreate(id, BAR_STYLE, GM_DECK_SKILLS_CHILD_BAR, GmSkillBarProc, 0, nullptr);
    if (const FrameId list = FrameCreate(id, 0x1100, GM_DECK_SKILLS_CHILD_LIST, GmCtlSkListProc, 0, nullptr))
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, (const void*)(uintptr_t)SKILL_LIST_PREF_TYPE, nullptr);
    // Whether the notice exists is decided once, at creation. ApplyVisibility and Arrange cope
    // with its absence.
    if (!InOutpost())
        if (const FrameId notice = FrameCreate(id, NOTICE_STYLE, GM_DECK_SKILLS_CHILD_MAP, UiCtlTextShyProc, 0, nullptr)) {
            CtlTextSetCodedText(notice, TextEncode(MissionCliIsChapter5Map() ? TEXT_NOT_OUTPOST_CHAPTER5 : TEXT_NOT_OUTPOST));
            FrameSetDepthLayer(notice, 1);
            FrameSendMsg(notice, UI_SHY_TEXT_MSG_SET_WATCHED, (const void*)(uintptr_t)SHY_WATCHED, nullptr);
        }
    // On a sealed-deck map the deck the player chose last.
    if (ConstSealedDeckIsMap(MissionCliGetMapId())) {
        m_sealed.seed = PrefGetValue(PREF_SEALED_SEED);
        m_sealed.size = PrefGetValue(PREF_SEALED_SIZE);
        for (unsigned i = 0; i < 5; ++i)
            m_sealed.options[i] = PrefGetFlag(PREF_SEALED_OPTION_FIRST + i);
        // The message goes out only when a stored seed puts a deck in use.
        if (m_sealed.seed)
            LinksGet<UiLinks>().commPrintCoded(10, TextEncode(TEXT_SEALED_DECK));
    }
    UiMsgSubscribe<UI_MSG_AGENT_PROFESSIONS_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_SKILL_INVENTORY_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_SKILL_HOTKEY_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_SKILL_LEARNED_BITS_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_SKILL_COPY_REMOVED>(id);
    UiMsgSubscribe<UI_MSG_SEALED_DECK_SEED>(id);
    UiMsgSubscribe<UI_MSG_SKILL_UNLOCKED>(id);
    UiMsgSubscribe<UI_MSG_ACCOUNT_SKILLS_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_SEALED_DECK_OPTIONS>(id);
    // No agent is set yet, so the list has no entries and this call creates the empty notice; the
    // first filled Refresh removes it again.
    ApplyVisibility();
}

// Keeps the list in step with changes. Cheap cases add or remove one entry, the others rebuild the
// list, and each is tied to the kind of agent whose source the message affects.
int32_t Skills::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    const bool controlled = IsControlled(m_agent), hero = IsHero(m_agent);
    if (const UiMsgAgentProfessions* p = UiMsgPayload<UI_MSG_AGENT_PROFESSIONS_CHANGED>(msgId, payload)) {
        // A hero's pool is filtered by its professions, so a change of them can add and remove
        // many skills at once.
        if (hero && p->agent == m_agent)
            Refresh();
    } else if (const UiMsgSkillInventory* s = UiMsgPayload<UI_MSG_SKILL_INVENTORY_CHANGED>(msgId, payload)) {
        // With a sealed deck the pool comes from the seed, so a skill gained in the inventory does
        // not belong in the list.
        if (controlled && !m_sealed.seed)
            Add(s->skill);
    } else if (const UiMsgSkillHotKey* h = UiMsgPayload<UI_MSG_SKILL_HOTKEY_CHANGED>(msgId, payload)) {
        // On these maps the list is made from the bar itself, so a changed slot changes the list.
        if (h->agent == m_agent && MissionCliIsChapter5Map())
            Refresh();
    } else if (msgId == UI_MSG_SKILL_LEARNED_BITS_CHANGED) {
        if (controlled)
            Refresh();
    } else if (const UiMsgSkillCopy* c = UiMsgPayload<UI_MSG_SKILL_COPY_REMOVED>(msgId, payload)) {
        // The id is checked before use, and the entry is removed under its listed id, since in
        // replacement mode the list holds the replacement and not the skill in the message.
        if (controlled && c->skill < CONST_SKILLS)
            if (const FrameId list = Child(GM_DECK_SKILLS_CHILD_LIST))
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE_ENTRY,
                             (const void*)(uintptr_t)Listed(c->skill, Replacing()), nullptr);
    } else if (const UiMsgSeed* d = UiMsgPayload<UI_MSG_SEALED_DECK_SEED>(msgId, payload)) {
        // A bare seed message carries no options: the deck gets 20 cards, five options switched on
        // and a last value of 0.
        m_sealed = {d->seed, SEALED_DECK_SIZE, {1, 1, 1, 1, 1}, 0};
        Refresh();
    } else if (const UiMsgSkill* u = UiMsgPayload<UI_MSG_SKILL_UNLOCKED>(msgId, payload)) {
        // The same test ListSkills applies to heroes, so an unlock gives the entry a full rebuild
        // would. The range check comes first because HeroMayUse reads the skill's row.
        if (hero && u->skillId && u->skillId < CONST_SKILLS &&
            HeroMayUse(u->skillId, CharCliAgentGetPrimaryProf(m_agent), CharCliAgentGetSecondaryProf(m_agent)))
            Add(u->skillId);
    } else if (msgId == UI_MSG_ACCOUNT_SKILLS_CHANGED) {
        if (hero)
            Refresh();
    } else if (const UiMsgSealedDeckOptions* o = UiMsgPayload<UI_MSG_SEALED_DECK_OPTIONS>(msgId, payload)) {
        // Here the seed, size and options come from the message. A seed of 0 returns the
        // controlled character to the inventory, as ListSkills then skips the deck.
        m_sealed = {o->seed, o->count, {o->flags[0], o->flags[1], o->flags[2], o->flags[3], o->flags[4]}, o->value};
        Refresh();
    }
    return 0;
}

// A new copy adds an entry; an entry for a copy the list already shows
// would count it twice.
void Skills::Add(uint32_t skill) {
    const FrameId list = Child(GM_DECK_SKILLS_CHILD_LIST);
    if (!list || !skill || skill >= CONST_SKILLS)
        return;
    // The list counts by listed id, while copies owned are asked for with the skill's own id
    // below; the two must not be swapped.
    const uint32_t listed = Listed(skill, Replacing());
    uint32_t       shown = 0;
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COUNT_COPIES, (const void*)(uintptr_t)listed, &shown);
    // A hero counts as owning one. With 2 entries shown and 2 copies owned nothing is added; with
    // 3 owned one entry is.
    const uint32_t owned = IsControlled(m_agent) ? CharCliSkillGetCopies(skill) : 1;
    if (shown >= owned)
        return;
    const GmCtlSkillListEntry entry = {listed, 0};
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
    // The first entry ends the empty state, so the notice has to go and the list has to appear.
    ApplyVisibility();
}

void Skills::SetAgent(AgentId agent) {
    // Comes first, while m_agent and the list still belong to the agent being left.
    KeepSelection();
    m_agent = agent;
    const void* value = (const void*)(uintptr_t)agent;
    if (const FrameId view = Child(GM_DECK_SKILLS_CHILD_VIEW))
        if (const FrameId page = CtlViewGetPage(view))
            FrameSendMsg(page, GM_DECK_MSG_SET_AGENT, value, nullptr);
    if (const FrameId bar = Child(GM_DECK_SKILLS_CHILD_BAR))
        FrameSendMsg(bar, GM_SKILL_BAR_MSG_SET_AGENT, value, nullptr);
    if (const FrameId list = Child(GM_DECK_SKILLS_CHILD_LIST)) {
        // The list learns its agent before Refresh sends entries, so they are added under the new
        // agent.
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, value, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_CAPTION,
                     TextEncodeParams(TEXT_LIST_TITLE, TEXT_PARAM_CODED1, AgentName(agent), 0), nullptr);
    }
    Refresh();
}

// Rebuilds the whole list from the source that fits the agent, puts back the remembered selection
// and then settles which children are shown.
void Skills::Refresh() {
    const FrameId list = Child(GM_DECK_SKILLS_CHILD_LIST);
    if (!list)
        return;
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    std::vector<uint32_t> skills;
    GmDeckBuilderListSkills(m_agent, m_sealed, &skills);
    for (uint32_t skill : skills) {
        const GmCtlSkillListEntry entry = {skill, 0};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
    }
    // Selecting has to wait until the entries are in the list. A stored 0 means that agent had no
    // selection.
    const auto kept = m_selection.find(m_agent);
    if (kept != m_selection.end() && kept->second)
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (const void*)(uintptr_t)kept->second, nullptr);
    ApplyVisibility();
}

// Flag 12 set: the bar, the list (or the empty notice) and the map notice;
// clear: the descriptions.  The toggle always.
void Skills::ApplyVisibility() {
    const FrameId list = Child(GM_DECK_SKILLS_CHILD_LIST);
    // Starts at 1, so a missing list counts as empty and the notice is shown in its place.
    uint32_t      empty = 1;
    if (list)
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
    const FrameId notice = Child(GM_DECK_SKILLS_CHILD_EMPTY);
    // The notice exists only while the list is empty: it is made on the change to empty and
    // destroyed on the change back, and a repeated call does neither.
    if (empty && !notice) {
        if (const FrameId n = FrameCreate(frameId, NOTICE_STYLE, GM_DECK_SKILLS_CHILD_EMPTY, CtlTextProc,
                                          (uintptr_t)TextEncode(TEXT_EMPTY_LIST), nullptr))
            FrameSetDepthLayer(n, 1);
    } else if (!empty && notice) {
        FrameDestroy(notice);
    }
    const bool skillList = PrefGetFlag(GM_DECK_PREF_SKILL_LIST) != 0;
    // Looked up after the step above, so it tells whether the notice exists now. With the
    // preference set and no skills, the bar and the notice show and the list is hidden.
    const bool noNotice = !Child(GM_DECK_SKILLS_CHILD_EMPTY);
    const struct {
        int32_t code;
        bool    shown;
    } rows[] = {{GM_DECK_SKILLS_CHILD_VIEW, !skillList},  {GM_DECK_SKILLS_CHILD_BAR, skillList},
                {GM_DECK_SKILLS_CHILD_MAP, skillList},    {GM_DECK_SKILLS_CHILD_EMPTY, skillList},
                {GM_DECK_SKILLS_CHILD_LIST, skillList && noNotice}, {GM_DECK_SKILLS_CHILD_TOGGLE, true}};
    // Children that were not created, such as the map notice in an outpost, are skipped.
    for (const auto& r : rows)
        if (const FrameId c = Child(r.code))
            FrameShow(c, r.shown ? 1 : 0);
    FrameInvalidateLayout(frameId);
}

// The toggle and the description link change the preference and go on to the update at the end.
// The list's notifications are questions or selection changes and return before it.
void Skills::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    if (n->controlId == GM_DECK_SKILLS_CHILD_TOGGLE && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
        PrefSetFlag(GM_DECK_PREF_SKILL_LIST, PrefGetFlag(GM_DECK_PREF_SKILL_LIST) ? 0 : 1);
    } else if (n->controlId == GM_DECK_SKILLS_CHILD_VIEW && n->notifyId == LINK_NOTIFY) {
        // Sets the flag outright instead of flipping it, as a link can only ask for the list.
        PrefSetFlag(GM_DECK_PREF_SKILL_LIST, 1);
    } else if (n->controlId == GM_DECK_SKILLS_CHILD_LIST) {
        if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE && n->notifyData) {
            // The answer is written through notifyData. It is the size of the bar's icons, so the
            // dragged image matches the slots it is dropped on; without a bar it stays 0 and the
            // check below reports it.
            Vec2 size = {0, 0};
            if (const FrameId bar = Child(GM_DECK_SKILLS_CHILD_BAR))
                FrameSendMsg(bar, GM_SKILL_BAR_MSG_GET_ICON_SIZE, nullptr, &size);
            ALWAYS_TEXT(size.x > 0 && size.y > 0, "dragModelDims");
            *(Vec2*)n->notifyData = size;
        } else if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_MAY_DRAG && n->notifyData) {
            *(uint32_t*)n->notifyData = InOutpost() ? 1 : 0;
        } else if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) {
            // Remembered at once, so the choice is there when a later Refresh rebuilds the list.
            KeepSelection();
        }
        return;
    } else {
        return;
    }
    // Needed above all for the link, which changes the preference without a click on the button.
    if (const FrameId toggle = Child(GM_DECK_SKILLS_CHILD_TOGGLE))
        CtlBtnSetChecked(toggle, !PrefGetFlag(GM_DECK_PREF_SKILL_LIST));
    ApplyVisibility();
}

// Client y runs up: the toggle at the top right; the bar along the top
// with the list (and the notices over it) under it; the descriptions'
// view in the whole pane.
void Skills::Arrange(float width, float height) {
    // In a pane of 400 by 300 the toggle stands at 336, 288, and the rest starts below 288. A pane
    // narrower than the toggle keeps it at the left edge.
    if (const FrameId toggle = Child(GM_DECK_SKILLS_CHILD_TOGGLE))
        FrameSetRect(toggle, {fmaxf(width - TOGGLE_W, 0), height - TOGGLE_H}, {TOGGLE_W, TOGGLE_H});
    const float top = height - TOGGLE_H;
    if (const FrameId view = Child(GM_DECK_SKILLS_CHILD_VIEW))
        FrameSetRect(view, {0, 0}, {width, fmaxf(top, 0)});
    float barHeight = 0;
    if (const FrameId bar = Child(GM_DECK_SKILLS_CHILD_BAR)) {
        // The bar is as high as one slot is wide, which makes the slots square, but no higher than
        // the room under the toggle.
        barHeight = fminf(width / SKILL_BAR_SLOTS, fmaxf(top, 0));
        FrameSetRect(bar, {0, top - barHeight}, {width, barHeight});
    }
    const float rest = fmaxf(top - barHeight, 0);
    for (int32_t code : {GM_DECK_SKILLS_CHILD_LIST, GM_DECK_SKILLS_CHILD_EMPTY, GM_DECK_SKILLS_CHILD_MAP})
        if (const FrameId c = Child(code)) {
            // The list takes all that is left. A notice gets its measured height, cut to the rest,
            // and sits at the top of that area.
            const float h = code == GM_DECK_SKILLS_CHILD_LIST ? rest : fminf(FrameMeasure(c, {width, 0}).y, rest);
            FrameSetRect(c, {0, rest - h}, {width, h});
        }
}

int32_t SkillsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Skills>(hdr, payload, reply);
}

// ---- The dialog --------------------------------------------------------------------------

class DeckBuilder : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnDestroy() override {
        m_agent = 0;
        // Agent 0 tells listeners that no agent is being edited any more.
        UiMsgBroadcast<UI_MSG_DECK_BUILDER_AGENT>({0});
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool*) override {
        if (const UiMsgProfessionBits* b = UiMsgPayload<UI_MSG_AGENT_PROFESSION_BITS_CHANGED>(msgId, payload)) {
            if (b->agent == m_agent)
                FillProfessions();
        } else if (const UiMsgAgentProfessions* p = UiMsgPayload<UI_MSG_AGENT_PROFESSIONS_CHANGED>(msgId, payload)) {
            if (p->agent == m_agent)
                FillProfessions();
        } else if (msgId == UI_MSG_QUERY_DECK_BUILDER_AGENT) {
            // The answer is written straight to reply, so a caller must supply one. A dialog being
            // destroyed leaves reply untouched.
            if (ALWAYS_TEXT(reply, "agentId") && ALWAYS_TEXT(!FrameIsDestroying(frameId), "!FrameIsDestroying(m_frameId)"))
                *(uint32_t*)reply = m_agent;
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        // The roster's notifyData is the agent id itself, not a pointer to it.
        if (n->controlId == GM_DECK_CHILD_ROSTER && n->notifyId == POSSE_NOTIFY_SELECTED)
            SetAgent((AgentId)n->notifyData);
        else if (n->controlId == GM_DECK_CHILD_PROFESSIONS && n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
            ChooseSecondary();
    }
    // A bar skill dropped here comes off its bar, in outposts.
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        if (!drag || drag->kind != MOUSE_OP_DRAG_SKILL || !drag->accept || !drag->data)
            return;
        // The answer is 0 for a skill dragged from outside a bar, as from the list, and for any
        // drag outside an outpost.
        const SkillDragData* d = (const SkillDragData*)drag->data;
        *drag->accept = d->hotKeyIndex != GM_SKILL_DRAG_FROM_OUTSIDE && InOutpost() ? GM_SKILL_DROP_TAKEN_OFF : 0;
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result) {
            *m->result = {420, 560};
            Answer(1);
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height);
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void    SetAgent(AgentId agent);
    void    FillProfessions();
    void    ChooseSecondary();
    void    Arrange(float width, float height);

    AgentId m_agent = 0;
};

void DeckBuilder::OnCreate(const FrameMsgCreate* create) {
    const FrameId id = frameId;
    const bool    chapter5 = MissionCliIsChapter5Map();
    // On chapter 5 maps everything except the skills pane is created hidden. The children still
    // exist and take messages, but Arrange gives them no room.
    const uint32_t hidden = chapter5 ? FRAME_STYLE_HIDDEN : 0;
    FrameSetMouseFlags(id, 8, 0);
    FrameCreate(id, 0x100 | hidden, GM_DECK_CHILD_ROSTER, GmPosseRosterProc, 0, nullptr);
    FrameCreate(id, 0x300 | hidden, GM_DECK_CHILD_SEPARATOR, UiCtlHintProc, 0, nullptr);
    if (const FrameId storage = FrameCreate(id, 0x100 | hidden, GM_DECK_CHILD_STORAGE, TemplatesStorageMenuProc, 0, nullptr))
        FrameSendMsg(storage, TEMPLATES_STORAGE_MSG_SET_TYPE, (const void*)(uintptr_t)ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
    if (const FrameId label = FrameCreate(id, 0x100 | hidden, GM_DECK_CHILD_PROFESSION_LABEL, CtlTextProc,
                                          (uintptr_t)TextEncode(TEXT_PROFESSION_LABEL), nullptr)) {
        CtlTextSetColor(label, LABEL_COLOR);
        FrameSetTextStyle(label, 8);
    }
    FrameCreate(id, 0x100 | hidden, GM_DECK_CHILD_PROFESSIONS, UiCtlDropListProc, 0, nullptr);
    if (const FrameId attributes = FrameCreate(id, 0x100 | hidden, GM_DECK_CHILD_ATTRIBUTES, AttributesProc, 0, nullptr)) {
        FrameAddClass(attributes, UiCtlPanelSkinProc, 0);
        if (!chapter5)
            PrefSetFlag(PREF_DESCRIPTIONS_SEEN, 0);
    }
    FrameCreate(id, 0x100, GM_DECK_CHILD_SKILLS, SkillsProc, 0, nullptr);
    // The frame may be gone after its children were made; nothing below may use its id then.
    if (!FrameIsValid(id))
        return;
    // The create parameter is optional and names the agent to open with.
    const auto* wanted = create ? (const UiMsgAgent*)create->createParam : nullptr;
    const FrameId roster = Child(GM_DECK_CHILD_ROSTER);
    // The roster is asked to select the wanted agent, then asked what it selected, and its answer
    // wins. If it has none, the wanted agent is used, and failing that the controlled character.
    if (roster && wanted && wanted->agent)
        FrameSendMsg(roster, POSSE_MSG_SELECT, &wanted->agent, nullptr);
    AgentId selected = 0;
    if (roster)
        FrameSendMsg(roster, POSSE_MSG_GET_SELECTED, nullptr, &selected);
    if (!selected)
        selected = wanted && wanted->agent ? wanted->agent : CharCliAgentGetControlled();
    UiMsgSubscribe<UI_MSG_AGENT_PROFESSION_BITS_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_AGENT_PROFESSIONS_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_QUERY_DECK_BUILDER_AGENT>(id);
    // Comes after the children exist, because SetAgent hands the agent on to them. If the roster's
    // notification has already set this agent, the call returns at once.
    SetAgent(selected);
}

void DeckBuilder::SetAgent(AgentId agent) {
    // Repeated notifications for the same agent cost nothing. m_agent starts at 0, so setting 0 on
    // a new dialog does nothing either.
    if (agent == m_agent)
        return;
    m_agent = agent;
    const void* value = (const void*)(uintptr_t)agent;
    // Both panes take the same message, and each passes the agent to its own children.
    for (int32_t code : {GM_DECK_CHILD_ATTRIBUTES, GM_DECK_CHILD_SKILLS})
        if (const FrameId c = Child(code))
            FrameSendMsg(c, GM_DECK_MSG_SET_AGENT, value, nullptr);
    if (const FrameId storage = Child(GM_DECK_CHILD_STORAGE))
        FrameSendMsg(storage, TEMPLATES_STORAGE_MSG_SET_AGENT, value, nullptr);
    FillProfessions();
    const wchar_t* title = TextEncode(MissionCliIsChapter5Map() ? TEXT_TITLE_CHAPTER5 : TEXT_TITLE);
    const FrameId  roster = Child(GM_DECK_CHILD_ROSTER);
    // The agent's name is added to the title only while the roster is shown; with it hidden, the
    // plain title stays.
    if (agent && roster && FrameIsShown(roster))
        title = TextEncodeParams(TEXT_TITLE_AGENT, TEXT_PARAM_CODED1, title, TEXT_PARAM_CODED1 + 1, AgentName(agent), 0);
    FrameSetTitle(frameId, title);
    // Sent last, so listeners hear of the agent when the panes and the title already show it.
    UiMsgBroadcast<UI_MSG_DECK_BUILDER_AGENT>({agent});
}

// Rebuilds the drop list from GmDeckBuilderListProfessions, selects the current secondary and
// enables the list where it may be changed.
void DeckBuilder::FillProfessions() {
    const FrameId list = Child(GM_DECK_CHILD_PROFESSIONS);
    if (!list)
        return;
    FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    std::vector<uint32_t> professions;
    GmDeckBuilderListProfessions(m_agent, &professions);
    // Without an agent both take the first value past the table, which ProfessionName turns into
    // text 3.
    const uint32_t primary = m_agent ? CharCliAgentGetPrimaryProf(m_agent) : CHAR_PROFESSIONS;
    const uint32_t secondary = m_agent ? CharCliAgentGetSecondaryProf(m_agent) : CHAR_PROFESSIONS;
    const CharHeroActive* active = CharCliHeroGetByAgent(m_agent);
    const CharHeroData*   hero = active ? CharCliHeroGetData(active->hero) : nullptr;
    for (uint32_t p : professions) {
        TArray<wchar_t> text;
        // Entry 0 shows the primary alone, the others the pair. The profession number goes along
        // as the item's data, which ChooseSecondary reads back.
        if (p == 0)
            TextAppendCodedToBuffer(&text, ProfessionName(primary));
        else
            TextAppendParamsToBuffer(&text, TEXT_PROFESSION_PAIR, TEXT_PARAM_CODED1, ProfessionName(primary),
                                     TEXT_PARAM_CODED1 + 1, ProfessionName(p), 0);
        // Heroes get an extra mark after the name, chosen by the flag in their data; without data
        // the off mark is used.
        if (active)
            TextAppendToBuffer(&text, hero && hero->flagByte ? TEXT_HERO_FLAG_ON : TEXT_HERO_FLAG_OFF);
        CtlDropListAddItem(list, text.Ptr(), p);
    }
    if (primary < CHAR_PROFESSIONS && primary && primary == secondary)
        LogMsg(LOG_WARNING, "Deck builder: agent %u has profession %u twice", m_agent, primary);
    // The same folding of "no secondary" to 0 as in the listing, so the value matches an item's
    // data.
    const uint32_t current = secondary < CHAR_PROFESSIONS ? secondary : 0;
    const uint32_t count = CtlDropListGetCount(list);
    // Searched by data, as position and profession differ: in a list of 0, 3, 5 the secondary 5
    // stands at position 2.
    for (uint32_t i = count; i-- > 0;)
        if (CtlDropListGetItemData(list, i) == current) {
            CtlDropListSetSelection(list, i);
            break;
        }
    // A single entry leaves nothing to choose, so the list is enabled only in an outpost and with
    // at least two entries.
    FrameEnable(list, InOutpost() && count > 1 ? 1 : 0);
}

void DeckBuilder::ChooseSecondary() {
    const FrameId list = Child(GM_DECK_CHILD_PROFESSIONS);
    const int32_t index = list ? CtlDropListGetSelection(list) : -1;
    // An index of -1 covers both a missing list and no selection.
    if (!m_agent || index < 0)
        return;
    // Sends the profession number from the item's data, not its position. The list is filled again
    // when a professions message for this agent arrives.
    CharCliRequest63(m_agent, CtlDropListGetItemData(list, (uint32_t)index));
}

// Client y runs up.  Top down: the roster, 3 units, the separator; the
// profession row (storage menu, 10, label, 5, the list to the right edge);
// the attributes pane and 6 units; the skills pane in the rest.
void DeckBuilder::Arrange(float width, float height) {
    float top = height;
    // Places one full-width child under what is already laid out and lowers top by its height and
    // gap. A missing or hidden child takes neither, so the rows below move up.
    auto  row = [&](int32_t code, float gapAfter) {
        const FrameId c = Child(code);
        if (!c || !FrameIsShown(c))
            return;
        const float h = FrameMeasure(c, {width, 0}).y;
        top -= h;
        FrameSetRect(c, {0, top}, {width, h});
        top -= gapAfter;
    };
    row(GM_DECK_CHILD_ROSTER, 3);
    row(GM_DECK_CHILD_SEPARATOR, 0);
    const FrameId storage = Child(GM_DECK_CHILD_STORAGE), label = Child(GM_DECK_CHILD_PROFESSION_LABEL);
    const FrameId list = Child(GM_DECK_CHILD_PROFESSIONS);
    // The storage menu, label and list share one row, and the row is laid out only while the list
    // is shown.
    if (list && FrameIsShown(list)) {
        const Vec2  s = storage ? FrameMeasureUnbounded(storage) : Vec2{0, 0};
        const Vec2  t = label ? FrameMeasureUnbounded(label) : Vec2{0, 0};
        // With a menu 20 wide and a label 60 wide, x is 1 + 20 + 10 + 60 + 5 = 96, and a dialog of
        // 420 leaves 324 for the list.
        const float x = 1 + s.x + 10 + t.x + 5;
        // The tiny lower bound keeps the width above zero when the dialog is narrower than the
        // menu and label.
        const float listWidth = fmaxf(width - x, 0.000001f);
        const float d = FrameMeasure(list, {listWidth, 0}).y;
        // The row is as high as its tallest part and the others are centred in it: a label of 16
        // in a row of 24 sits 4 above the bottom.
        const float h = fmaxf(fmaxf(s.y, t.y), d);
        top -= h;
        if (storage)
            FrameSetRect(storage, {1, top + (h - s.y) / 2}, s);
        if (label)
            FrameSetRect(label, {1 + s.x + 10, top + (h - t.y) / 2}, t);
        FrameSetRect(list, {x, top + (h - d) / 2}, {listWidth, d});
    }
    row(GM_DECK_CHILD_ATTRIBUTES, 6);
    // Placed last, since its height is whatever the rows above have left; it shrinks to 0 when
    // they use everything.
    if (const FrameId skills = Child(GM_DECK_CHILD_SKILLS))
        FrameSetRect(skills, {0, 0}, {width, fmaxf(top, 0)});
}

}  // namespace gmdeckbuilder

int32_t GmDeckBuilderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmdeckbuilder::DeckBuilder>(hdr, payload, reply);
}
