// The skill tome: the account's unlocked skills of the tome's profession and
// kind (elite or not), one of which the character learns by using the tome.
#include "vx/ui/game/skilldlg/gmskdlg.h"
#include "vx/ui/game/skilldlg/gmskdlgint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constchar.h"
#include "vx/item/cli/itclireq.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/controls/gmctlsklist.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <utility>

namespace gmsktome {

// Lists the skills one tome can teach and uses the item on the chosen one. OnCreate takes item,
// profession and elite flag from the offer, builds the children, calls Fill and then subscribes.
// Skill messages refill the list; others close the dialog when the item is gone or the controlled
// character no longer has the profession. Fill and selection changes lead to Evaluate, which
// switches the learn button, and the click reads the choice again through the same helper.
// GmSkillTomeOfferValid judges an offer on its own, apart from the dialog.
constexpr uint32_t TEXT_LEARN = 58763, TEXT_CANCEL = 24, TEXT_INTRO = 58764;
constexpr uint32_t TEXT_TITLE_ELITE = 58898, TEXT_TITLE_NORMAL = 58899;
constexpr uint32_t BUTTON_STYLE = 0x20100, TEXT_STYLE = 0x100;
constexpr uint32_t LIST_PREF_TYPE = 2;
// A learned entry gets both bits, but only LABEL_A is tested when the choice is read, so that bit
// must stay in this mask.
constexpr uint32_t LEARNED_FLAGS = GM_CTL_SKILL_ENTRY_FLAG_DESATURATED | GM_CTL_SKILL_ENTRY_FLAG_LABEL_A;
constexpr float    BUTTON_WIDTH = 100;

class Tome : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnNotify(const FrameMsgNotify* n) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_SKILL_INVENTORY_CHANGED:
        case UI_MSG_SKILL_LEARNED_BITS_CHANGED:
        case UI_MSG_SKILL_COPY_REMOVED:
        case UI_MSG_SKILL_UNLOCKED:
        // These messages concern which skills are unlocked or already owned, so the list is
        // rebuilt without a look at the payload.
        case UI_MSG_ACCOUNT_SKILLS_CHANGED: Fill(); break;
        case UI_MSG_AGENT_PROFESSIONS_CHANGED:
            // The tome's profession has to be the primary or the secondary one. With 3 and 5 now
            // held, a tome for 3 stays open and one for 4 closes.
            if (const UiMsgAgentProfessions* m = UiMsgPayload<UI_MSG_AGENT_PROFESSIONS_CHANGED>(msgId, payload))
                if (m->agent == CharCliAgentGetControlled() && m->primary != m_profession &&
                    m->secondary != m_profession)
                    FrameClose(frameId);
            break;
        case UI_MSG_BAG_ITEM_REMOVED:
            // Once this very item has left the bag there is nothing to use; removals of other
            // items pass by.
            if (const UiMsgBagItem* m = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload))
                if (m->itemId == m_item)
                    FrameClose(frameId);
            break;
        }
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height);
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void    Fill();
    void    Evaluate();
    void    Arrange(float width, float height);

    // An m_item of 0 means there was no offer, and the learn click then sends nothing.
    uint32_t m_item = 0, m_profession = 0;
    bool     m_elite = false;
};

void Tome::OnCreate(const FrameMsgCreate* create) {
    static const UiMsgSkillTome EMPTY = {};
    const auto*   offer = create && create->createParam ? (const UiMsgSkillTome*)create->createParam : &EMPTY;
    const FrameId id = frameId;
    // The game view opens a tome only for an item it holds and a profession
    // of the table (GmSkillTomeOfferValid); a dialog table walk has neither.
    m_item = offer->itemId;
    // A value of CHAR_PROFESSIONS or more becomes 0, which keeps the name lookup for the caption
    // inside the table.
    m_profession = offer->value1 < CHAR_PROFESSIONS ? offer->value1 : 0;
    m_elite = offer->value2 != 0;
    for (const auto& b : {std::pair<int32_t, uint32_t>{GM_SKILL_TOME_CHILD_LEARN, TEXT_LEARN},
                          std::pair<int32_t, uint32_t>{GM_SKILL_TOME_CHILD_CANCEL, TEXT_CANCEL}})
        if (const FrameId button = FrameCreate(id, BUTTON_STYLE, b.first, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(button, TextEncode(b.second));
    if (const FrameId list = FrameCreate(id, 0, GM_SKILL_TOME_CHILD_SKILLS, GmCtlSkListProc, 0, nullptr)) {
        const AgentId controlled = CharCliAgentGetControlled();
        // The list gets its flags, agent, preference type and caption before Fill adds the first
        // entry. The caption is a coded text with the profession's coded name nested in it as a
        // parameter.
        const uint32_t flags = GM_CTL_SKILL_LIST_FLAG_REBUILD_ON_PREF;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_FLAGS, (const void*)(uintptr_t)flags, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)controlled, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, (const void*)(uintptr_t)LIST_PREF_TYPE, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_CAPTION,
                     TextEncodeParams(m_elite ? TEXT_TITLE_ELITE : TEXT_TITLE_NORMAL, TEXT_PARAM_CODED1,
                                      TextEncode(ConstCharGetProfessionName(m_profession)), 0),
                     nullptr);
    }
    FrameCreate(id, TEXT_STYLE, GM_SKILL_TOME_CHILD_TEXT, CtlTextMlProc, (uintptr_t)TextEncode(TEXT_INTRO), nullptr);
    // Filled by hand once, since the subscriptions that follow bring only later changes.
    Fill();
    UiMsgSubscribe<UI_MSG_SKILL_INVENTORY_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_SKILL_LEARNED_BITS_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_SKILL_COPY_REMOVED>(id);
    UiMsgSubscribe<UI_MSG_SKILL_UNLOCKED>(id);
    UiMsgSubscribe<UI_MSG_ACCOUNT_SKILLS_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_AGENT_PROFESSIONS_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
}

// Rebuilt whole, the selection kept.
void Tome::Fill() {
    const FrameId list = Child(GM_SKILL_TOME_CHILD_SKILLS);
    if (!list)
        return;
    // Has to be read before the clear; the skill id is what carries the selection over to the new
    // entries.
    GmCtlSkillListEntry selection = {};
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    const CBitArray& unlocked = AccountCliSkillUnlockGetBits();
    // Skill 0 stands for no skill in an entry, so the walk starts at 1.
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        if (!unlocked.Test(skill))
            continue;
        const SkillData* row = ConstSkillGet(skill);
        // The masked flag is made a bool before the comparison, because the bare mask value need
        // not equal true. An elite tome takes only elite skills, a normal one only the rest.
        if (row->profession != m_profession || ((row->flags & SKILLFLAG_ELITE) != 0) != m_elite)
            continue;
        // Learned skills stay in the list but are marked; one copy or several makes no difference.
        const GmCtlSkillListEntry entry = {skill, CharCliSkillGetCopies(skill) ? LEARNED_FLAGS : 0};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
    }
    if (selection.skill)
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (const void*)(uintptr_t)selection.skill, nullptr);
    // Called directly, so the learn button is right even if clearing and selecting send no
    // notification.
    Evaluate();
}

// Nothing is cached: the list is asked each time. A missing list gives a zeroed choice and so a
// disabled button.
void Tome::Evaluate() {
    const GmCtlSkillListEntry choice =
        GmSkillDlgChoice(Child(GM_SKILL_TOME_CHILD_SKILLS), GM_CTL_SKILL_ENTRY_FLAG_LABEL_A);
    if (const FrameId learn = Child(GM_SKILL_TOME_CHILD_LEARN))
        FrameEnable(learn, choice.skill ? 1 : 0);
}

void Tome::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    if (n->controlId == GM_SKILL_TOME_CHILD_SKILLS) {
        if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
            Evaluate();
        return;
    }
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    if (n->controlId == GM_SKILL_TOME_CHILD_LEARN) {
        const GmCtlSkillListEntry choice =
            GmSkillDlgChoice(Child(GM_SKILL_TOME_CHILD_SKILLS), GM_CTL_SKILL_ENTRY_FLAG_LABEL_A);
        // Without a skill or an item id the click ends here, with nothing sent and the dialog
        // still open.
        if (!ALWAYS_TEXT(choice.skill, "selection.skillId") || !m_item)
            return;
        ItemCliUseTome(m_item, choice.skill);
        FrameClose(frameId);
    } else if (n->controlId == GM_SKILL_TOME_CHILD_CANCEL) {
        FrameClose(frameId);
    }
}

// Works inward from both ends: buttons at the bottom, text at the top, and the list gets what is
// left. With height 400, text 60, buttons 30 and half 8, the text starts at y 340 and the list
// runs from 38 to 332, so it is 294 high.
void Tome::Arrange(float width, float height) {
    const float half = FrameGetStyleLineHeight(0) / 2;
    // Client coordinates run up from the bottom edge.
    const float buttons = GmSkillDlgPlaceButtons(Child(GM_SKILL_TOME_CHILD_LEARN), Child(GM_SKILL_TOME_CHILD_CANCEL),
                                                 width, BUTTON_WIDTH);
    float top = height;
    if (const FrameId text = Child(GM_SKILL_TOME_CHILD_TEXT)) {
        // Measured at the full width, since the height of wrapped text depends on it.
        const float h = FrameMeasure(text, {width, 0}).y;
        top -= h;
        FrameSetRect(text, {0, top}, {width, h});
    }
    top -= half;
    // In a low dialog this can end up above `top`; the fmaxf below then gives the list height 0
    // instead of a negative one.
    const float bottom = buttons + half;
    if (const FrameId list = Child(GM_SKILL_TOME_CHILD_SKILLS))
        FrameSetRect(list, {0, bottom}, {width, fmaxf(top - bottom, 0)});
}

}  // namespace gmsktome

// Without this check OnCreate would quietly turn a profession out of range into 0, and an item id
// of 0 would leave the learn button without effect.
bool GmSkillTomeOfferValid(const UiMsgSkillTome& offer) {
    if (offer.value1 < CHAR_PROFESSIONS && offer.itemId)
        return true;
    LogMsg(LOG_WARNING, "Skill tome %u offered for profession %u, ignored", offer.itemId, offer.value1);
    return false;
}

int32_t GmSkillTomeProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmsktome::Tome>(hdr, payload, reply);
}
