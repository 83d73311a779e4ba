// The unlock pages: the account's reward points (character stat 11) spent
// on skills for the whole account, with the small display of the points
// available or the cost of the current choice.  The server decides every
// unlock; the page lists what it offers and sends one request at a time.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/controls/gmctlsklist.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace vendor {

// ---- the reward points display ----

constexpr uint32_t POINTS_TEXT_STYLE = 0x380;
constexpr uint32_t TEXT_POINTS = 1070, TEXT_NO_COST = 3, TEXT_ITEM_COST = 1075, TEXT_SKILL_COST = 1081;

// One class serves two displays, told apart by VN_POINTS_STYLE_AVAILABLE. With that style it shows
// the live balance of reward points and refuses the cost messages. Without it, it shows the price
// that PointsShowCost sends and answers PointsCover whether the balance is enough. All changes of
// number or kind go through Rebuild, while a change of balance alone only recolors a price.
class VnRewardPoints : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(frameId);
        FrameCreate(frameId, POINTS_TEXT_STYLE, VN_POINTS_CHILD_TEXT, CtlTextProc, 0, L"TxtPoints");
        // Later changes arrive by the stat message, so the starting balance has to be read here.
        if (Available())
            m_cost = CharCliStatGet(CHAR_STAT_REWARD_POINTS);
        Rebuild();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const uint32_t value = (uint32_t)(uintptr_t)payload;
        switch (msgId) {
        case VN_POINTS_MSG_AFFORDABLE:
            // The check only reports. A balance display still answers, and the answer is 0 because
            // its m_kind never leaves VN_UNLOCK_KIND_NONE.
            ALWAYS_TEXT(!Available(), "!FrameTestStyles(m_frameId, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)");
            if (reply)
                *(uint32_t*)reply = Affordable() ? 1 : 0;
            break;
        case VN_POINTS_MSG_SET_COST:
        case VN_POINTS_MSG_SET_KIND: {
            // A refused set leaves the fields alone but still counts as answered, since the break
            // leads to the common return of 1.
            if (!ALWAYS_TEXT(!Available(), "!FrameTestStyles(m_frameId, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)"))
                break;
            uint32_t& field = msgId == VN_POINTS_MSG_SET_COST ? m_cost : m_kind;
            // A kind above VN_UNLOCK_KIND_NONE is stored as that value, so "no choice" needs just
            // one equality test elsewhere. A cost is stored as it comes.
            const uint32_t wanted =
                msgId == VN_POINTS_MSG_SET_KIND ? std::min<uint32_t>(value, VN_UNLOCK_KIND_NONE) : value;
            // Sending the same value again is free: no new text and no new size request.
            if (field != wanted) {
                field = wanted;
                Rebuild();
            }
            break;
        }
        default: return 0;
        }
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const UiMsgStat* stat = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload);
        if (!stat || stat->stat != CHAR_STAT_REWARD_POINTS)
            return 0;
        // In a balance display the number itself has changed. In a cost display the price stays,
        // but it may have become affordable or too dear, so a new color is enough.
        if (Available()) {
            m_cost = CharCliStatGet(CHAR_STAT_REWARD_POINTS);
            Rebuild();
        } else {
            Color();
        }
        return 0;
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // Without the text child the message is left unanswered, because the size reported is just
        // that of the text.
        const FrameId text = FrameGetChild(frameId, VN_POINTS_CHILD_TEXT);
        if (!measure || !measure->result || !text)
            return;
        *measure->result = FrameMeasure(text, {measure->width, measure->height});
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (const FrameId text = FrameGetChild(frameId, VN_POINTS_CHILD_TEXT); text && layout)
            FrameSetRect(text, {0, 0}, {layout->width, layout->height});
        Answer(0);
    }

private:
    bool Available() const { return (Styles() & VN_POINTS_STYLE_AVAILABLE) != 0; }
    // The balance is read at the time of the call, so the answer doesn't depend on whether this
    // display has already heard of a stat change. An exact match is enough: 500 points cover a
    // cost of 500, 499 do not. With no kind set the answer is false even at cost 0.
    bool Affordable() const {
        return m_kind != VN_UNLOCK_KIND_NONE && CharCliStatGet(CHAR_STAT_REWARD_POINTS) >= m_cost;
    }
    // Sets text, then color, then asks for a new size, as a number with more digits may need more
    // room.
    void Rebuild() {
        const FrameId text = FrameGetChild(frameId, VN_POINTS_CHILD_TEXT);
        if (!text)
            return;
        const wchar_t* coded = nullptr;
        if (Available())
            coded = TextEncodeParams(TEXT_POINTS, TEXT_PARAM_NUM1, m_cost, 0);
        else if (m_kind == VN_UNLOCK_KIND_NONE)
            coded = TextEncode(TEXT_NO_COST);
        else
            coded = TextEncodeParams(m_kind < 2 ? TEXT_ITEM_COST : TEXT_SKILL_COST, TEXT_PARAM_NUM1, m_cost, 0);
        CtlTextSetCodedText(text, coded);
        Color();
        FrameInvalidateSize(frameId);
    }
    // Needs VN_POINTS_STYLE_COLOR, otherwise the text keeps its own color. A balance counts as
    // short only at 0, a price whenever Affordable fails, which includes having no choice at all.
    void Color() {
        const FrameId text = FrameGetChild(frameId, VN_POINTS_CHILD_TEXT);
        if (!text || !(Styles() & VN_POINTS_STYLE_COLOR))
            return;
        const bool short_ = Available() ? m_cost == 0 : !Affordable();
        CtlTextSetColor(text, short_ ? VN_COLOR_SHORT : VN_COLOR_HIGHLIGHT);
    }

    // The balance in an available display, the price of the current choice in a cost display.
    uint32_t m_cost = 0;
    // Starts as none, so a new cost display covers nothing until a choice is made.
    uint32_t m_kind = VN_UNLOCK_KIND_NONE;
};

// The cost display's answer.
bool PointsCover(FrameId display) {
    // Stays 0 when there is no display or it gives no reply, so a missing display reads as "not
    // affordable".
    uint32_t affordable = 0;
    if (display)
        FrameSendMsg(display, VN_POINTS_MSG_AFFORDABLE, nullptr, &affordable);
    return affordable != 0;
}

// Sets kind and cost in two messages, each of which rebuilds the text if its value changed, and
// hides the display when there is no choice. A hidden display keeps its state, so PointsCover can
// still ask it and gets no for VN_UNLOCK_KIND_NONE.
void PointsShowCost(FrameId display, uint32_t kind, uint32_t cost) {
    if (!display)
        return;
    FrameSendMsg(display, VN_POINTS_MSG_SET_KIND, (const void*)(uintptr_t)kind, nullptr);
    FrameSendMsg(display, VN_POINTS_MSG_SET_COST, (const void*)(uintptr_t)cost, nullptr);
    FrameShow(display, kind != VN_UNLOCK_KIND_NONE);
}

// ---- the skill unlock page ----

constexpr uint32_t TEXT_UNLOCK = 1078, TEXT_SKILL_HELP = 1079, TEXT_SKILL_TITLE = 58902;
constexpr uint32_t UNLOCK_BUTTON_STYLE = 0x20100, UNLOCK_LIST_STYLE = 0x100, UNLOCK_HELP_STYLE = 0x100;
constexpr uint32_t POINTS_AVAILABLE_STYLE = VN_POINTS_STYLE_AVAILABLE | 0x100;
constexpr uint32_t POINTS_COST_STYLE = VN_POINTS_STYLE_COLOR | 0x100;
constexpr uint32_t PROFESSION_GROUP_STYLE = 0xC0100, PROFESSION_STYLE = 0x40100;
constexpr uint32_t UNLOCK_LIST_PREF_TYPE = 4;
// Bit 0 is the one this page tests to tell an owned skill: 5 & 1 is 1, while entries still for
// sale are added with flags 0.
constexpr uint32_t ENTRY_UNLOCKED = 5;
constexpr uint32_t SKILL_FLAG_ELITE_PRICE = 0x4, SKILL_FLAG_VARIANT = 0x400000;
// Both are 2 or more, so Rebuild words them with TEXT_SKILL_COST; lower kinds get TEXT_ITEM_COST.
constexpr uint32_t UNLOCK_KIND_SKILL = 2, UNLOCK_KIND_ELITE = 3;
constexpr float    UNLOCK_BUTTON_WIDTH = 100, PROFESSION_GAP = 4, PROFESSIONS_BELOW = 12, POINTS_BELOW = 4,
                COST_ABOVE = 5;

// Profession of each button by position, indexed by child code minus
// VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST. The last two are out of numeric order: the ninth button
// is profession 10, the tenth is 9. The child code range must stay as long as this table.
constexpr uint32_t s_unlockProfessions[10] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};

// Skill page driven by messages. An offer fills the list, a selection sets the cost display, and
// that display's answer decides whether the unlock button is enabled. Unlock sends the request,
// and the page then waits for a result or done message before another can go out. The list entry
// itself changes only when the separate skill-unlocked message arrives.
class VnUnlockSkill : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The creation parameter must be a header of this page's kind; otherwise nothing is built
        // and nothing subscribed.
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_UNLOCK_SKILL,
                         "CHAR_TRANSACTION_UNLOCK_SKILL == createParam.service"))
            return;
        // A local copy, so the validity check after the children are built needn't read the id
        // from the object.
        const FrameId id = frameId;
        PageInit(CHAR_TRANSACTION_UNLOCK_SKILL, VN_UNLOCK_SKILL_CHILD_MESSAGE);
        const AgentId controlled = CharCliAgentGetControlled();
        if (const FrameId unlock = FrameCreate(id, UNLOCK_BUTTON_STYLE, VN_UNLOCK_SKILL_CHILD_UNLOCK, UiCtlBtnProc, 0,
                                               L"BtnUnlock"))
            CtlBtnSetCodedText(unlock, TextEncode(TEXT_UNLOCK));
        if (const FrameId cancel = FrameCreate(id, UNLOCK_BUTTON_STYLE, VN_UNLOCK_SKILL_CHILD_CANCEL, UiCtlBtnProc, 0,
                                               L"BtnCancel"))
            CtlBtnSetCodedText(cancel, TextEncode(VN_TEXT_EXIT));
        if (const FrameId list = FrameCreate(id, UNLOCK_LIST_STYLE, VN_UNLOCK_SKILL_CHILD_LIST, GmCtlSkListProc, 0,
                                             L"ListSkills")) {
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)controlled, nullptr);
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, (const void*)(uintptr_t)UNLOCK_LIST_PREF_TYPE,
                         nullptr);
        }
        FrameCreate(id, POINTS_AVAILABLE_STYLE, VN_UNLOCK_SKILL_CHILD_POINTS, VnRewardPointsProc, 0, L"Points");
        if (const FrameId cost = FrameCreate(id, POINTS_COST_STYLE, VN_UNLOCK_SKILL_CHILD_COST, VnRewardPointsProc, 0,
                                             L"Cost"))
            FrameShow(cost, false);
        FrameCreate(id, UNLOCK_HELP_STYLE, VN_UNLOCK_SKILL_CHILD_HELP, CtlTextMlProc,
                    (uintptr_t)TextEncode(TEXT_SKILL_HELP), L"TxtHelp");
        // Built from last to first, so the button with PROFESSION_GROUP_STYLE is the first one
        // created. That style differs from the others by the bit 0x80000.
        for (int32_t code = VN_UNLOCK_SKILL_CHILD_PROFESSION_LAST; code >= VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST;
             --code) {
            const uint32_t style =
                code == VN_UNLOCK_SKILL_CHILD_PROFESSION_LAST ? PROFESSION_GROUP_STYLE : PROFESSION_STYLE;
            if (const FrameId button = FrameCreate(id, style, code, VnProfessionButtonProc, 0, nullptr))
                FrameSendMsg(button, VN_PROFESSION_MSG_SET,
                             (const void*)(uintptr_t)s_unlockProfessions[code - VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST],
                             nullptr);
        }
        // Creating children and sending them messages can run other code, so the frame is checked
        // before the page goes on with it.
        if (!FrameIsValid(id))
            return;
        // Preselects the controlled character's primary profession. If it isn't in the table no
        // button is checked.
        const uint32_t primary = CharCliAgentGetPrimaryProf(controlled);
        for (int32_t code = VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST; code <= VN_UNLOCK_SKILL_CHILD_PROFESSION_LAST; ++code)
            if (s_unlockProfessions[code - VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST] == primary)
                CtlBtnSetChecked(Child(code), true);
        // No list is asked for: the page shows what the server sends.
        RefreshUnlock();
        Title(primary);
        // Subscribed last, when the children that the handlers work on are in place.
        UiMsgSubscribe<UI_MSG_ACCOUNT_UNLOCK_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_ACCUM_LIST_BOTH>(id);
        UiMsgSubscribe<UI_MSG_SKILL_UNLOCKED>(id);
        UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_CHAR_TRANSACTION_DONE>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgTransactionResult* r = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_RESULT>(msgId, payload)) {
            // Answers for another kind of transaction, or ones that come while nothing is pending,
            // must not release this page's button.
            if (r->kind != m_kind || !Waiting())
                return 0;
            m_issued = false;
            RefreshUnlock();
            ShowResult(r->result);
        } else if (const UiMsgTransactionKind* d = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_DONE>(msgId, payload)) {
            if (d->kind != m_kind || !Waiting())
                return 0;
            // Cleared before RefreshUnlock, which tests Waiting() and would otherwise judge the
            // button by the old state. The list is not touched here.
            m_issued = false;
            RefreshUnlock();
            UiPlaySound(UiArtName(VN_SOUND_TRANSACTION_DONE).c_str(), 0);
        } else if (const UiMsgAccumBoth* offer = UiMsgPayload<UI_MSG_ACCUM_LIST_BOTH>(msgId, payload)) {
            if (offer->kind == m_kind)
                Fill(offer);
        } else if (const UiMsgSkill* unlocked = UiMsgPayload<UI_MSG_SKILL_UNLOCKED>(msgId, payload)) {
            Unlocked(unlocked->skillId);
        } else if (const UiMsgStat* stat = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload)) {
            // The cost display reads the balance live, so the button comes out right whichever of
            // the two hears this message first.
            if (stat->stat == CHAR_STAT_REWARD_POINTS)
                RefreshUnlock();
        } else if (UiMsgPayload<UI_MSG_ACCOUNT_UNLOCK_CHANGED>(msgId, payload)) {
            FrameInvalidateLayout(frameId);
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId >= VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST &&
            n->controlId <= VN_UNLOCK_SKILL_CHILD_PROFESSION_LAST) {
            // Only the button that becomes checked asks for a list. Other notifications from the
            // row, such as one for losing the check, end here.
            if (n->notifyId == CTL_BTN_NOTIFY_CHECKED)
                Profession(s_unlockProfessions[n->controlId - VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST]);
            return;
        }
        switch (n->controlId) {
        case VN_UNLOCK_SKILL_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        case VN_UNLOCK_SKILL_CHILD_UNLOCK:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Unlock();
            break;
        case VN_UNLOCK_SKILL_CHILD_LIST:
            if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
                ShowSelection();
            break;
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height);
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // Guards the table lookups: Shown and Sent use the row of ConstSkillGet without a check, so
    // ids from the server pass through here first. Id 0 and ids from CONST_SKILLS up are logged
    // and skipped, and the rest of the offer goes on.
    static bool Valid(uint32_t skill) {
        if (skill && skill < CONST_SKILLS)
            return true;
        LogMsg(LOG_WARNING, "Vendor: unlock offer of skill %u skipped", skill);
        return false;
    }
    // A skill with a linked variant shows as it, unless it is the variant.
    static uint32_t Shown(uint32_t skill) {
        // Say skill 20 links to 900, and 900 carries SKILL_FLAG_VARIANT and links back to 20. Then
        // 20 shows as 900, and 900 stays 900. A link of 0 or one outside the table is ignored.
        const SkillData* row = ConstSkillGet(skill);
        return row->linkedSkill && row->linkedSkill < CONST_SKILLS && !(row->flags & SKILL_FLAG_VARIANT)
                   ? row->linkedSkill
                   : skill;
    }
    // A variant is unlocked as the skill it stands for.
    static uint32_t Sent(uint32_t skill) {
        // The way back from Shown: with the same pair, 900 is sent as 20, and 20 stays 20 because
        // it lacks the variant flag.
        const SkillData* row = ConstSkillGet(skill);
        return row->linkedSkill && row->linkedSkill < CONST_SKILLS && (row->flags & SKILL_FLAG_VARIANT)
                   ? row->linkedSkill
                   : skill;
    }
    // Entries are stored under the shown id, so any later search of the list must use Shown(skill)
    // too. The skill must have passed Valid.
    void Add(uint32_t skill, uint32_t flags) {
        const GmCtlSkillListEntry entry = {Shown(skill), flags};
        if (const FrameId list = Child(VN_UNLOCK_SKILL_CHILD_LIST))
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
    }
    // Replaces the whole list: list0 holds the skills already unlocked, list1 those still to be
    // bought. Either may be empty.
    void Fill(const UiMsgAccumBoth* offer) {
        const FrameId list = Child(VN_UNLOCK_SKILL_CHILD_LIST);
        if (!list)
            return;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        // The frame is checked on every turn because each message to the list can run other code
        // that closes the page.
        for (uint32_t i = 0; i < offer->count0 && FrameIsValid(frameId); ++i)
            if (Valid(offer->list0[i]))
                Add(offer->list0[i], ENTRY_UNLOCKED);
        for (uint32_t i = 0; i < offer->count1 && FrameIsValid(frameId); ++i)
            if (Valid(offer->list1[i]))
                Add(offer->list1[i], 0);
        // Clearing the list may have dropped the selection, so cost and button are worked out
        // again.
        ShowSelection();
    }
    // Turns a listed skill from buyable to owned by removing the entry and adding it again with
    // new flags. A skill that isn't listed, for instance one of another profession, is ignored
    // rather than added.
    void Unlocked(uint32_t skill) {
        if (!Valid(skill))
            return;
        const FrameId  list = Child(VN_UNLOCK_SKILL_CHILD_LIST);
        const uint32_t shown = Shown(skill);
        uint32_t       copies = 0;
        if (list)
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COUNT_COPIES, (const void*)(uintptr_t)shown, &copies);
        // Also covers a missing list, as copies then stays 0; below this point list is valid.
        if (!copies)
            return;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE_ENTRY, (const void*)(uintptr_t)shown, nullptr);
        Add(skill, ENTRY_UNLOCKED);
        ShowSelection();
    }
    // The old list goes at once, and ShowSelection then hides its cost and disables the button
    // while the new offer is on its way. The profession travels in the upper 16 bits: 3 adds
    // 0x30000. This request isn't passed to Issued, so it doesn't count as a pending unlock.
    void Profession(uint32_t profession) {
        if (const FrameId list = Child(VN_UNLOCK_SKILL_CHILD_LIST))
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        ShowSelection();
        CharCliDialogSend(VN_DIALOG_UNLOCK_SKILL + (profession << 16));
        Title(profession);
    }
    void Title(uint32_t profession) {
        if (const FrameId list = Child(VN_UNLOCK_SKILL_CHILD_LIST))
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_CAPTION,
                         TextEncodeParams(TEXT_SKILL_TITLE, TEXT_PARAM_CODED1,
                                          VnProfessionText(profession), 0),
                         nullptr);
    }
    // The result starts zeroed, so skill 0 means nothing selected, also when the list is missing.
    GmCtlSkillListEntry Selection() const {
        GmCtlSkillListEntry selection = {};
        if (const FrameId list = Child(VN_UNLOCK_SKILL_CHILD_LIST))
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
        return selection;
    }
    // Prices the selection and then refreshes the button. The order matters: RefreshUnlock asks
    // the cost display whether the points suffice, so the new cost must be in it first. No
    // selection, an id outside the table and an owned skill all give no cost, which hides the
    // display.
    void ShowSelection() {
        const GmCtlSkillListEntry selection = Selection();
        if (!selection.skill || selection.skill >= CONST_SKILLS || (selection.flags & 1))
            PointsShowCost(Child(VN_UNLOCK_SKILL_CHILD_COST), VN_UNLOCK_KIND_NONE, 0);
        else if (ConstSkillGet(selection.skill)->flags & SKILL_FLAG_ELITE_PRICE)
            PointsShowCost(Child(VN_UNLOCK_SKILL_CHILD_COST), UNLOCK_KIND_ELITE, VN_UNLOCK_SKILL_ELITE_COST);
        else
            PointsShowCost(Child(VN_UNLOCK_SKILL_CHILD_COST), UNLOCK_KIND_SKILL, VN_UNLOCK_SKILL_COST);
        RefreshUnlock();
        FrameInvalidateLayout(frameId);
    }
    // Enabled only if no request is pending, a skill is selected, it isn't owned yet and the
    // balance covers its cost. Must run after a change to any of these.
    void RefreshUnlock() {
        const GmCtlSkillListEntry selection = Selection();
        FrameEnable(Child(VN_UNLOCK_SKILL_CHILD_UNLOCK), !Waiting() && selection.skill && !(selection.flags & 1) &&
                                                             PointsCover(Child(VN_UNLOCK_SKILL_CHILD_COST)));
    }
    void Unlock() {
        const GmCtlSkillListEntry selection = Selection();
        // Checked again here, since a second request must not go out while one is pending and Sent
        // needs an id inside the table.
        if (!ALWAYS_TEXT(!Waiting(), "!m_transactionPending") ||
            !ALWAYS_TEXT(selection.skill && selection.skill < CONST_SKILLS, "selection.skillId"))
            return;
        // Turns a shown variant back into its base skill. The mask keeps the id in the lower 16
        // bits, clear of the upper half where Profession puts its number.
        Issued(CharCliDialogSend(VN_DIALOG_UNLOCK_SKILL + (Sent(selection.skill) & 0xFFFF)));
        // Issuing changes what Waiting() reports, so the button is judged anew.
        RefreshUnlock();
    }
    // Lays out from both ends towards the middle. m is the space still free: help, balance and
    // profession row are taken from the top, then buttons and cost from the bottom, and the list
    // gets the rest. y grows upwards, so y1 is the top edge and y0 the bottom. Changing the order
    // moves the parts.
    void Arrange(float width, float height) {
        if (width <= 0 || height <= 0)
            return;
        const float line = FrameGetLineHeight(frameId);
        FrameRectF  m = {0, 0, width, height};
        constexpr uint32_t TOP_LEFT = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
        if (const FrameId help = Child(VN_UNLOCK_SKILL_CHILD_HELP)) {
            // Measured at the full page width, because the height of wrapped text depends on it.
            const Vec2 size = FrameMeasure(help, {width, 0});
            FrameMarginsParams p = {};
            p.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
            p.width = size.x;
            p.height = size.y;
            FrameMarginsPlace(help, TOP_LEFT | FRAME_MARGINS_CONSUME_V, &m, &p);
        }
        FrameMarginsInset(line / 2, FRAME_MARGINS_TOP, &m);
        if (const FrameId points = Child(VN_UNLOCK_SKILL_CHILD_POINTS))
            FrameMarginsPlace(points, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_V, &m, nullptr);
        FrameMarginsInset(POINTS_BELOW, FRAME_MARGINS_TOP, &m);
        float left = m.x0, tallest = 0;
        for (int32_t code = VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST; code <= VN_UNLOCK_SKILL_CHILD_PROFESSION_LAST;
             ++code)
            if (const FrameId button = Child(code)) {
                const Vec2 size = FrameMeasure(button, {0, 0});
                // FrameSetRect takes the lower corner, so the button's height is subtracted to
                // hang it from the top edge. With buttons 24 wide, the first stands at 0 and the
                // second at 24 + 4 = 28.
                FrameSetRect(button, {left, m.y1 - size.y}, size);
                left += size.x + PROFESSION_GAP;
                tallest = std::max(tallest, size.y);
            }
        // Direct placing doesn't shrink m, so the row's height is taken off by hand, using the
        // tallest button.
        FrameMarginsInset(tallest + PROFESSIONS_BELOW, FRAME_MARGINS_TOP, &m);
        float right = m.x1, buttons = 0;
        // Placed from the right edge, so cancel is outermost. On a page 300 wide with buttons
        // measuring 80, each is widened to 100: cancel starts at 200 and unlock at 100.
        for (int32_t code : {VN_UNLOCK_SKILL_CHILD_CANCEL, VN_UNLOCK_SKILL_CHILD_UNLOCK})
            if (const FrameId button = Child(code)) {
                Vec2 size = FrameMeasure(button, {0, 0});
                size.x = std::max(size.x, UNLOCK_BUTTON_WIDTH);
                FrameSetRect(button, {right - size.x, m.y0}, size);
                right -= size.x;
                buttons = std::max(buttons, size.y);
            }
        FrameMarginsInset(std::max(buttons, 0.0f), FRAME_MARGINS_BOTTOM, &m);
        if (const FrameId cost = Child(VN_UNLOCK_SKILL_CHILD_COST))
            FrameMarginsPlace(cost, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_V, &m, nullptr);
        FrameMarginsInset(COST_ABOVE, FRAME_MARGINS_BOTTOM, &m);
        // On a small page the parts above and below can use up more than there is, so the size is
        // held at 0 instead of going negative.
        if (const FrameId list = Child(VN_UNLOCK_SKILL_CHILD_LIST))
            FrameSetRect(list, {m.x0, m.y0}, {std::max(m.x1 - m.x0, 0.0f), std::max(m.y1 - m.y0, 0.0f)});
    }
};

}  // namespace vendor

using namespace vendor;

// Both point displays of the unlock page run on this procedure; the style given at creation
// decides which of the two roles each plays.
int32_t VnRewardPointsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnRewardPoints>(hdr, payload, reply);
}

// The creator has to pass a UiMsgAccumHeader of kind CHAR_TRANSACTION_UNLOCK_SKILL as the creation
// parameter, or the page stays empty.
int32_t VnUnlockSkillProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnUnlockSkill>(hdr, payload, reply);
}
