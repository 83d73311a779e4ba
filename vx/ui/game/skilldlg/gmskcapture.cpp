// The skill capture dialog: the bosses defeated and the skills they offer;
// the player captures one not yet learned or declines.
#include "vx/ui/game/skilldlg/gmskdlg.h"
#include "vx/ui/game/skilldlg/gmskdlgint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/controls/gmctlsklist.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <utility>
#include <vector>

namespace gmskcapture {

constexpr uint32_t TEXT_INTRO = 861, TEXT_CAPTURE = 863, TEXT_DECLINE = 864;
constexpr uint32_t TEXT_CHOOSE = 865, TEXT_ALL_LEARNED = 866, TEXT_NONE_OFFERED = 867;
constexpr uint32_t TEXT_TITLE_TWO = 868, TEXT_TITLE_ONE = 869;
constexpr uint32_t BUTTON_STYLE = 0x220000, BOSS_STYLE = 0x80000;
// The desaturated flag is more than a look: Evaluate and OnNotify pass the same flag to
// GmSkillDlgChoice when asking for the selected skill, so the two uses must stay in step.
constexpr uint32_t LEARNED_FLAGS = GM_CTL_SKILL_ENTRY_FLAG_DESATURATED | GM_CTL_SKILL_ENTRY_FLAG_LABEL_A;
constexpr float    BUTTON_WIDTH = 120, BOSS_INDENT = 20;

// OnCreate builds the children from the offer and counts its skills. After that, selection notices
// and inventory messages lead to Evaluate, which switches the capture button, while the buttons
// and a close request report through Tell.
class Capture : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    // Closing counts as declining. Once a button has reported an outcome, m_told turns this into a
    // no-op.
    void OnQueryClose(uint32_t*) override { Tell(0); }
    void OnNotify(const FrameMsgNotify* n) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgSkillInventory* m = UiMsgPayload<UI_MSG_SKILL_INVENTORY_CHANGED>(msgId, payload))
            Learned(m->skill);
        else if (msgId == UI_MSG_SKILL_CAPTURE_END)
            FrameDestroy(frameId);
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height);
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // The server hears one outcome: the skill chosen, or 0 for none.
    void    Tell(uint32_t skill) {
        if (m_told)
            return;
        // Set before the call below, so a close request arriving during it cannot send a second
        // outcome.
        m_told = true;
        if (skill)
            CharCliSkillCaptureChoose(skill);
        else
            CharCliSkillCaptureCancel();
    }
    void Learned(uint32_t skill);
    void Evaluate();
    void Status();
    void Arrange(float width, float height);

    // Counts the entries put into the list, learned or not, and does not shrink later. Status
    // needs it to tell an empty offer from one whose skills are all learned.
    unsigned              m_offered = 0;
    std::vector<uint32_t> m_unlearned;  // offered skills without a copy yet
    bool     m_told = false;
};

// An agent without professions reads CHAR_PROFESSIONS: no name (text 3).
const wchar_t* ProfessionName(uint32_t profession) {
    return TextEncode(profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : 3);
}

void Capture::OnCreate(const FrameMsgCreate* create) {
    // Opened without an offer (a dialog table walk): nothing to choose.
    static const UiMsgSkillCapture EMPTY = {};
    // EMPTY has null lists and zero counts, so both loops below add nothing and Status shows the
    // none-offered text.
    const auto*    offer = create && create->createParam ? (const UiMsgSkillCapture*)create->createParam : &EMPTY;
    const FrameId  id = frameId;
    for (const auto& b : {std::pair<int32_t, uint32_t>{GM_SKILL_CAPTURE_CHILD_CAPTURE, TEXT_CAPTURE},
                          std::pair<int32_t, uint32_t>{GM_SKILL_CAPTURE_CHILD_DECLINE, TEXT_DECLINE}})
        if (const FrameId button = FrameCreate(id, BUTTON_STYLE, b.first, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(button, TextEncode(b.second));
    if (const FrameId bosses = FrameCreate(id, 0, GM_SKILL_CAPTURE_CHILD_BOSSES, CtlFrameListProc, 0, nullptr))
        for (uint32_t i = 0; offer->list1 && i < offer->count1; ++i) {
            // A boss whose name is null or empty still gets a row, with the same text 3 that
            // stands for a missing profession name.
            const wchar_t*         name = CharCliAgentGetName(offer->list1[i]);
            const CtlFrameListItem item = {BOSS_STYLE, (int32_t)i, CtlTextMlProc,
                                           (uintptr_t)(name && *name ? name : TextEncode(3))};
            FrameSendMsg(bosses, CTL_FRAMELIST_MSG_ADD_ITEM, &item, nullptr);
        }
    const AgentId controlled = CharCliAgentGetControlled();
    if (const FrameId list = FrameCreate(id, 0, GM_SKILL_CAPTURE_CHILD_SKILLS, GmCtlSkListProc, 0, nullptr)) {
        // The agent id travels in the payload pointer itself, not behind it, so the receiver must
        // not dereference it. The skill ids sent in Learned work the same way.
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)controlled, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_FLAGS, nullptr, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, nullptr, nullptr);
        // "No secondary" reads 11 from the character client, 0 from others.
        const uint32_t primary = CharCliAgentGetPrimaryProf(controlled);
        const uint32_t secondary = CharCliAgentGetSecondaryProf(controlled);
        // Both readings of "no secondary" fail this test, 0 by its first half and 11 by the bound,
        // and lead to the one-profession title. The parameters are pairs of code and value, ended
        // by 0.
        const wchar_t* title = secondary && secondary < CHAR_PROFESSIONS
                                 ? TextEncodeParams(TEXT_TITLE_TWO, TEXT_PARAM_CODED1, ProfessionName(primary),
                                                    TEXT_PARAM_CODED1 + 1, ProfessionName(secondary), 0)
                                 : TextEncodeParams(TEXT_TITLE_ONE, TEXT_PARAM_CODED1, ProfessionName(primary), 0);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_CAPTION, title, nullptr);
        for (uint32_t i = 0; offer->list0 && i < offer->count0; ++i) {
            const uint32_t            skill = offer->list0[i];
            // Learned skills stay in the list, marked, instead of being left out. An offer of
            // three with one learned gives m_offered 3 and two entries in m_unlearned. If the list
            // could not be created, both stay empty.
            const bool                learned = CharCliSkillGetCopies(skill) != 0;
            const GmCtlSkillListEntry entry = {skill, learned ? LEARNED_FLAGS : 0};
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
            ++m_offered;
            if (!learned)
                m_unlearned.push_back(skill);
        }
    }
    FrameCreate(id, 0, GM_SKILL_CAPTURE_CHILD_INTRO, CtlTextMlProc, (uintptr_t)TextEncode(TEXT_INTRO), nullptr);
    // Status reads the counts filled above, and Evaluate needs the list and the capture button to
    // exist. Subscribing comes last, so Learned does not run on a half-built dialog.
    Status();
    Evaluate();
    UiMsgSubscribe<UI_MSG_SKILL_INVENTORY_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_SKILL_CAPTURE_END>(id);
}

// A skill learned while the offer shows is marked learned and can no longer
// be captured.
void Capture::Learned(uint32_t skill) {
    const FrameId list = Child(GM_SKILL_CAPTURE_CHILD_SKILLS);
    uint32_t      copies = 0;
    if (!list || !skill)
        return;
    // copies starts at 0, so a message the list leaves unanswered ends the update just as a count
    // of zero does.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COUNT_COPIES, (const void*)(uintptr_t)skill, &copies);
    if (!copies)
        return;
    // Read before the entry is removed, because the flags are changed by removing and adding
    // again, and the selection has to be put back on the new entry afterwards.
    GmCtlSkillListEntry selection = {};
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE_ENTRY, (const void*)(uintptr_t)skill, nullptr);
    const GmCtlSkillListEntry entry = {skill, LEARNED_FLAGS};
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
    // With nothing selected, selection.skill is still 0 and cannot match, since a zero skill
    // returned above.
    if (selection.skill == skill)
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (const void*)(uintptr_t)skill, nullptr);
    // Counted as learned once, however often the server says so.
    for (unsigned i = 0; i < m_unlearned.size(); ++i)
        if (m_unlearned[i] == skill) {
            // A skill already learned when the dialog opened was never put here, so for it the
            // loop changes nothing.
            m_unlearned.erase(m_unlearned.begin() + i);
            break;
        }
    Status();
    // The selected skill may be the one just learned, in which case the capture button has to be
    // switched off.
    Evaluate();
}

void Capture::Status() {
    // The empty offer is tested first, because m_unlearned is empty in that case too. Two offered
    // with one unlearned gives TEXT_CHOOSE; once that one is learned, TEXT_ALL_LEARNED.
    const uint32_t text = !m_offered ? TEXT_NONE_OFFERED : !m_unlearned.empty() ? TEXT_CHOOSE : TEXT_ALL_LEARNED;
    // The text is a create parameter, so the frame is replaced rather than updated, and the old
    // one must go first to free the child code.
    if (const FrameId old = Child(GM_SKILL_CAPTURE_CHILD_STATUS))
        FrameDestroy(old);
    FrameCreate(frameId, 0, GM_SKILL_CAPTURE_CHILD_STATUS, CtlTextMlProc, (uintptr_t)TextEncode(text), nullptr);
    // The new text may differ in height, and Arrange stacks everything else below it.
    FrameInvalidateLayout(frameId);
}

// Skill 0 from GmSkillDlgChoice means there is nothing to capture, and the button is disabled.
void Capture::Evaluate() {
    const GmCtlSkillListEntry choice =
        GmSkillDlgChoice(Child(GM_SKILL_CAPTURE_CHILD_SKILLS), GM_CTL_SKILL_ENTRY_FLAG_DESATURATED);
    if (const FrameId capture = Child(GM_SKILL_CAPTURE_CHILD_CAPTURE))
        FrameEnable(capture, choice.skill ? 1 : 0);
}

void Capture::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    // Notices from the list are finished here, so their ids are never compared with the button's
    // click id below.
    if (n->controlId == GM_SKILL_CAPTURE_CHILD_SKILLS) {
        if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
            Evaluate();
        return;
    }
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    if (n->controlId == GM_SKILL_CAPTURE_CHILD_CAPTURE) {
        // The choice is asked for again at the click, with the same flag as in Evaluate, instead
        // of being remembered from the last selection notice.
        const GmCtlSkillListEntry choice =
            GmSkillDlgChoice(Child(GM_SKILL_CAPTURE_CHILD_SKILLS), GM_CTL_SKILL_ENTRY_FLAG_DESATURATED);
        // Without a choice the click does nothing: no outcome is sent and the dialog stays open.
        if (!ALWAYS_TEXT(choice.skill, "selection.skillId"))
            return;
        // The outcome goes out before the frame is destroyed, while this instance and its m_told
        // can still be used. Nothing touches the members after FrameDestroy.
        Tell(choice.skill);
        FrameDestroy(frameId);
    } else if (n->controlId == GM_SKILL_CAPTURE_CHILD_DECLINE) {
        Tell(0);
        FrameDestroy(frameId);
    }
}

// Client coordinates run up from the bottom edge: the buttons along it, the
// texts and the bosses from the top, the skill list between.
void Capture::Arrange(float width, float height) {
    const float   line = FrameGetStyleLineHeight(0);
    // The returned value becomes the lower edge of the skill list further down.
    const float   buttons = GmSkillDlgPlaceButtons(Child(GM_SKILL_CAPTURE_CHILD_CAPTURE),
                                                   Child(GM_SKILL_CAPTURE_CHILD_DECLINE), width, BUTTON_WIDTH);
    float top = height;
    auto  stack = [&](int32_t code, float indent) {
        if (const FrameId f = Child(code)) {
            // The clamp keeps the width from going negative when the dialog is narrower than the
            // indent.
            const float w = fmaxf(width - indent, 0), h = FrameMeasure(f, {w, 0}).y;
            top -= h;
            FrameSetRect(f, {indent, top}, {w, h});
        }
    };
    stack(GM_SKILL_CAPTURE_CHILD_STATUS, 0);
    top -= line;
    stack(GM_SKILL_CAPTURE_CHILD_INTRO, 0);
    stack(GM_SKILL_CAPTURE_CHILD_BOSSES, BOSS_INDENT);
    top -= line;
    // The list takes what is left: with top at 280 and buttons at 30 it is 250 high. In a dialog
    // too low for the texts the height stops at 0.
    if (const FrameId list = Child(GM_SKILL_CAPTURE_CHILD_SKILLS))
        FrameSetRect(list, {0, buttons}, {width, fmaxf(top - buttons, 0)});
}

}  // namespace gmskcapture

bool GmSkillCaptureOfferValid(const UiMsgSkillCapture& offer) {
    if (!offer.count1 || !offer.list1) {
        LogMsg(LOG_WARNING, "Skill capture offered without a boss, ignored");
        return false;
    }
    // One bad id refuses the whole offer. Id 0 is refused as well, because Tell uses it for
    // "none". A count of zero passes, and the dialog then shows the none-offered text.
    for (uint32_t i = 0; i < offer.count0; ++i)
        if (!offer.list0 || !offer.list0[i] || offer.list0[i] >= CONST_SKILLS) {
            // A missing list with a non-zero count also ends here, and is logged as skill 0.
            LogMsg(LOG_WARNING, "Skill capture offers skill %u, past the skill table; ignored",
                   offer.list0 ? offer.list0[i] : 0);
            return false;
        }
    return true;
}

int32_t GmSkillCaptureProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmskcapture::Capture>(hdr, payload, reply);
}
