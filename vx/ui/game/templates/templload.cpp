// The template load dialog.
#include "vx/ui/game/templates/templload.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/templates/templcode.h"
#include "vx/ui/game/templates/templhelpers.h"
#include "vx/ui/game/templates/templlist.h"
#include "vx/ui/game/templates/templsummary.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <string>

namespace templload {

// Runs the dialog that loads a stored skill or equipment template onto one agent, and holds the
// helpers that build, query and place its template browser. The list child owns the selection: the
// dialog asks for it afresh whenever a notification, a button or a party message may have changed
// what can be loaded, and sets its buttons from the answer. Loading reads the template again,
// applies it, reports the outcome and asks for the dialog to be closed. The helpers take frames
// and child codes as parameters, so they depend on no state of the dialog class.
constexpr uint32_t TEXT_CANCEL = 24, TEXT_LOAD = 50491, TEXT_OPEN_DIR = 59775, TEXT_PARENT_DIR = 27;
constexpr uint32_t TEXT_REFRESH = 59046, TEXT_AGENT_LEFT = 54099, TEXT_UNKNOWN = 3;
constexpr uint32_t TEXT_LOADED = 50524, TEXT_INVALID = 54096, TEXT_FILE_ERROR = 54097, TEXT_FAILED = 54098;
constexpr uint32_t SUMMARY_STYLE = 0x1100, NOTICE_STYLE = 0x24080, NOTICE_COLOR = 0xFFFC423B;
// LIST_HEIGHT is a lower bound, not a fixed height: the list takes whatever the buttons and the
// summary leave, but no less than this.
constexpr float    BUTTON_WIDTH = 100, LIST_HEIGHT = 120;

// The state is the type, the agent and the agent's name. The selection is not cached here, so
// there is no copy that could fall out of step with the list.
class Load : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnNotify(const FrameMsgNotify* n) override;
    // The membership lock bears on whether skills may be loaded, so the load button is judged
    // again. A hero message counts only for the dialog's own agent; once AgentLeft has set m_agent
    // to 0, later ones no longer match.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (msgId == UI_MSG_PARTY_MEMBERSHIP_LOCKED)
            Evaluate();
        else if (const CharHeroActive* h = UiMsgPayload<UI_MSG_HERO_DATA_CHANGED>(msgId, payload))
            if (m_agent && h->agent == m_agent)
                AgentLeft();
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height);
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // Chooses between the two template structures: any type other than skills takes the equipment
    // branch.
    bool    Skills() const { return m_type == ACCOUNT_TEMPLATE_TYPE_SKILL; }
    TemplatesListSelection Selection() const { return TemplatesDialogSelection(Child(TEMPLATES_LOAD_CHILD_LIST)); }
    void Evaluate();
    void LoadSelected();
    void AgentLeft();
    // Broadcasts a close request that names this dialog by its type; the frame is not destroyed
    // here.
    void Close() {
        UiMsgBroadcast<UI_MSG_TEMPLATE_CLOSE>({Skills() ? TEMPLATES_DIALOG_LOAD_SKILL : TEMPLATES_DIALOG_LOAD_EQUIP});
    }
    void Arrange(float width, float height);

    // Set once in OnCreate and unchanged afterwards, so the list, the button rules and the close
    // request agree on the type.
    uint32_t     m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    // 0 means nobody: templates can still be browsed, but Evaluate keeps load disabled and
    // LoadSelected returns early.
    AgentId      m_agent = 0;
    // An own copy taken at creation, so the notice and the chat report can still name the agent
    // after it has left the party.
    std::wstring m_agentName;  // coded
};

void Load::OnCreate(const FrameMsgCreate* create) {
    // Opened without a request (a dialog table walk): skills, for nobody.
    static const UiMsgTemplateOpen EMPTY = {ACCOUNT_TEMPLATE_TYPE_SKILL, 0};
    const auto* param = create && create->createParam ? (const UiMsgTemplateOpen*)create->createParam : &EMPTY;
    // The type is checked before anything is stored or created; a bad one leaves the dialog
    // without children or subscriptions.
    if (!ALWAYS_TEXT(param->value < ACCOUNT_TEMPLATE_TYPES, "m_templateType < ACCOUNT_TEMPLATE_TYPES"))
        return;
    m_type = param->value;
    m_agent = param->agent;
    if (m_agent)
        m_agentName = TemplatesDialogAgentName(m_agent, "load");
    const FrameId id = frameId;
    const struct {
        int32_t  code;
        uint32_t text;
    } buttons[] = {{TEMPLATES_LOAD_CHILD_CANCEL, TEXT_CANCEL},
                   {TEMPLATES_LOAD_CHILD_LOAD, TEXT_LOAD},
                   {TEMPLATES_LOAD_CHILD_OPEN_DIR, TEXT_OPEN_DIR},
                   {TEMPLATES_LOAD_CHILD_REFRESH, TEXT_REFRESH}};
    for (const auto& b : buttons)
        if (const FrameId button = FrameCreate(id, 0, b.code, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(button, TextEncode(b.text));
    TemplatesDialogCreateBrowser(id, TEMPLATES_LOAD_CHILD_LIST, TEMPLATES_LOAD_CHILD_SUMMARY, m_agent, m_type);
    // Must follow the creation of the buttons and the list, because it looks them up as children
    // and sets the initial button states.
    Evaluate();
    UiMsgSubscribe<UI_MSG_PARTY_MEMBERSHIP_LOCKED>(id);
    UiMsgSubscribe<UI_MSG_HERO_DATA_CHANGED>(id);
}

// Load is offered only for a template that reads and that the rules let
// the agent take; otherwise its tip says why.
void Load::Evaluate() {
    const TemplatesListSelection s = Selection();
    const FrameId                load = Child(TEMPLATES_LOAD_CHILD_LOAD);
    // Runs before the test for a missing load button, so the open-folder button follows the
    // selection in either case.
    TemplatesApplyFolderRule(load, Child(TEMPLATES_LOAD_CHILD_OPEN_DIR), s);
    // Stays false with nothing or a folder selected, with no agent, or when the template cannot be
    // read; load is then disabled.
    bool           allowed = false;
    const wchar_t* why = nullptr;
    if (s.isTemplate && s.id && m_agent) {
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE, flags = 0;
        if (Skills()) {
            AccountTemplateDataSkill d = {};
            if (AccountCliTemplateGetSkill(s.id, &d, &error)) {
                // Two separate conditions: the agent must be able to take the skills, and party
                // membership must not be locked. The lock sets no flag, so it adds no text to the
                // tip. Equipment below does not depend on the lock.
                allowed = TemplatesSkillsCanApply(m_agent, d, &flags) && !PartyCliIsMembershipLocked();
                if (flags)
                    why = TemplatesGetErrorText(m_agent, flags, (uint32_t)d.profPrimary, (uint32_t)d.profSecondary);
            }
        } else {
            AccountTemplateDataEquip d = {};
            // The equipment check receives this by address along with the flags, and the error
            // text then uses it; until it is set it stands for no profession.
            uint32_t                 profession = TEMPLATES_NO_PROFESSION;
            if (AccountCliTemplateGetEquip(s.id, &d, &error)) {
                allowed = TemplatesEquipmentCanApply(m_agent, d, &flags, &profession);
                if (flags)
                    why = TemplatesGetErrorText(m_agent, flags, profession, TEMPLATES_NO_PROFESSION);
            }
        }
    }
    if (!load)
        return;
    FrameEnable(load, allowed ? 1 : 0);
    // The else branch matters: without it, the reason given for an earlier selection would stay on
    // the button.
    if (why)
        UiTipSetText(load, 0, why);
    else
        FrameClearTip(load);
}

// Reached from the load button and from a double click in the list. The template is read again
// here rather than kept from Evaluate, so a file that has since become unreadable ends in an error
// report instead of being applied.
void Load::LoadSelected() {
    const TemplatesListSelection s = Selection();
    if (!ALWAYS_TEXT(s.isTemplate && s.id, "templateId") || !m_agent)
        return;
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
    bool     read = false;
    if (Skills()) {
        AccountTemplateDataSkill d = {};
        if ((read = AccountCliTemplateGetSkill(s.id, &d, &error)))
            TemplatesSkillsApply(m_agent, d);
    } else {
        AccountTemplateDataEquip d = {};
        if ((read = AccountCliTemplateGetEquip(s.id, &d, &error)))
            TemplatesEquipmentApply(m_agent, d);
    }
    // A successful read decides the text first; the error code is consulted only when the read
    // failed, and any code other than the two named gives the general failure text.
    const uint32_t text = read                                         ? TEXT_LOADED
                        : error == ACCOUNT_TEMPLATE_ERROR_INVALID_CODE ? TEXT_INVALID
                        : error == ACCOUNT_TEMPLATE_ERROR_FILE         ? TEXT_FILE_ERROR
                                                                       : TEXT_FAILED;
    // The name may be null, so the report below puts an empty string in its place.
    const wchar_t* name = AccountCliTemplateGetName(s.id);
    LinksGet<UiLinks>().commPrintCoded(
        TEMPLATES_REPORT_CHANNEL,
        TextEncodeParams(text, TEXT_PARAM_CODED1, m_agentName.c_str(), TEXT_PARAM_CODED1 + 1,
                         TemplatesGetTypeText(0, m_type), TEXT_PARAM_STR1 + 2, name ? name : L"", 0));
    Close();
}

// The hero left the party: the dialog stays, but nothing can be loaded.
void Load::AgentLeft() {
    // The notice uses the stored name, so it does not depend on the agent still being known.
    TemplatesDialogShowNotice(frameId, TEMPLATES_LOAD_CHILD_NOTICE,
                              TextEncodeParams(TEXT_AGENT_LEFT, TEXT_PARAM_CODED1, m_agentName.c_str(), 0));
    // Cleared before Evaluate runs, which then finds no agent and disables load. The null payloads
    // below are agent 0 passed by value, so the list and the summary forget the agent too.
    m_agent = 0;
    if (const FrameId list = Child(TEMPLATES_LOAD_CHILD_LIST))
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, nullptr, nullptr);
    if (const FrameId summary = Child(TEMPLATES_LOAD_CHILD_SUMMARY))
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, nullptr, nullptr);
    Evaluate();
    // The notice is a new child without a place; the next layout pass puts it at the top through
    // Arrange.
    FrameInvalidateLayout(frameId);
}

void Load::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    // Notifications from the list are handled first and all return here, so their ids are never
    // compared with the button click id below.
    if (n->controlId == TEMPLATES_LOAD_CHILD_LIST) {
        const FrameId summary = Child(TEMPLATES_LOAD_CHILD_SUMMARY);
        switch (n->notifyId) {
        case TEMPLATES_LIST_NOTIFY_CLICKED:
            Evaluate();
            if (summary)
                FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, nullptr, nullptr);
            break;
        case TEMPLATES_LIST_NOTIFY_ACTIVATED:
            // A double click must obey the same rule as the button, so the button's enabled state,
            // last set by Evaluate, serves as the permission.
            if (const FrameId load = Child(TEMPLATES_LOAD_CHILD_LOAD))
                if (FrameIsEnabled(load))
                    LoadSelected();
            break;
        case TEMPLATES_LIST_NOTIFY_SELECTION: {
            Evaluate();
            const TemplatesListSelection s = Selection();
            // Only a real template id is passed on; selecting a folder, "..", or nothing sends the
            // summary no message from here.
            if (summary && s.isTemplate && s.id)
                FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, (const void*)(uintptr_t)s.id, nullptr);
            break;
        }
        }
        return;
    }
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    const FrameId list = Child(TEMPLATES_LOAD_CHILD_LIST);
    switch (n->controlId) {
    case TEMPLATES_LOAD_CHILD_CANCEL: Close(); break;
    case TEMPLATES_LOAD_CHILD_LOAD: LoadSelected(); break;
    case TEMPLATES_LOAD_CHILD_OPEN_DIR:
        if (list)
            FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN_DIR, nullptr, nullptr);
        // Opening a folder can change the selection, so the buttons are judged again after the
        // list has handled the message; the same holds for the refresh below.
        Evaluate();
        break;
    case TEMPLATES_LOAD_CHILD_REFRESH:
        if (list)
            FrameSendMsg(list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
        Evaluate();
        break;
    }
}

// Client coordinates run up from the bottom edge: the buttons along it, the
// summary above them, the list in the rest.
void Load::Arrange(float width, float height) {
    // The row is as high as its tallest button, and every button gets that height so that their
    // edges line up.
    float buttons = 0, x = 0;
    for (int32_t code : {TEMPLATES_LOAD_CHILD_REFRESH, TEMPLATES_LOAD_CHILD_OPEN_DIR, TEMPLATES_LOAD_CHILD_LOAD,
                         TEMPLATES_LOAD_CHILD_CANCEL})
        if (const FrameId b = Child(code))
            buttons = fmaxf(buttons, FrameMeasureUnbounded(b).y);
    // Open-folder and load share one place: the folder rule shows one of them.
    for (int32_t code : {TEMPLATES_LOAD_CHILD_REFRESH, TEMPLATES_LOAD_CHILD_OPEN_DIR})
        if (const FrameId b = Child(code)) {
            FrameSetRect(b, {x, 0}, {BUTTON_WIDTH, buttons});
            // Only refresh advances x. With a width of 100, refresh spans 0 to 100, and
            // open-folder and load both span 100 to 200; in a dialog 400 wide, cancel spans 300 to
            // 400.
            x += code == TEMPLATES_LOAD_CHILD_REFRESH ? BUTTON_WIDTH : 0;
        }
    if (const FrameId load = Child(TEMPLATES_LOAD_CHILD_LOAD))
        FrameSetRect(load, {x, 0}, {BUTTON_WIDTH, buttons});
    if (const FrameId cancel = Child(TEMPLATES_LOAD_CHILD_CANCEL))
        FrameSetRect(cancel, {width - BUTTON_WIDTH, 0}, {BUTTON_WIDTH, buttons});
    TemplatesDialogPlaceBrowser(frameId, TEMPLATES_LOAD_CHILD_SUMMARY, TEMPLATES_LOAD_CHILD_LIST,
                                TEMPLATES_LOAD_CHILD_NOTICE, buttons, width, height);
}

}  // namespace templload

// Maps the selection to the two buttons. A template shows the action and hides open-folder. A
// folder, or ".." as {0, 0}, shows open-folder enabled. Nothing selected, {0, 1}, is neither:
// open-folder is shown but disabled. Either frame may be 0 and is then skipped.
void TemplatesApplyFolderRule(FrameId action, FrameId openDir, const TemplatesListSelection& selection) {
    const bool isTemplate = selection.isTemplate && selection.id;
    const bool isDir = !selection.isTemplate;
    if (action)
        FrameShow(action, isTemplate ? 1 : 0);
    if (!openDir)
        return;
    FrameShow(openDir, isTemplate ? 0 : 1);
    // The label is set only while the button is visible; id 0 with isTemplate 0 is the ".." entry
    // and gets the parent-folder text.
    if (!isTemplate)
        CtlBtnSetCodedText(openDir, TextEncode(isDir && !selection.id ? templload::TEXT_PARENT_DIR
                                                                       : templload::TEXT_OPEN_DIR));
    FrameEnable(openDir, isDir ? 1 : 0);
}

// A null name and an empty one are treated alike: a warning naming the dialog is logged and the
// text for an unknown name is returned instead.
const wchar_t* TemplatesDialogAgentName(AgentId agent, const char* dialog) {
    const wchar_t* coded = CharCliAgentGetName(agent);
    if (coded && *coded)
        return coded;
    LogMsg(LOG_WARNING, "Template %s: agent %u has no name", dialog, agent);
    return TextEncode(templload::TEXT_UNKNOWN);
}

// Agent and type travel as values inside the payload pointer, not as addresses. The summary is
// told the agent but no template yet; that follows from the list's notifications.
void TemplatesDialogCreateBrowser(FrameId dialog, int32_t listCode, int32_t summaryCode, AgentId agent,
                                  uint32_t type) {
    if (const FrameId list = FrameCreate(dialog, 0, listCode, TemplatesListProc, 0, nullptr)) {
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)agent, nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, (const void*)(uintptr_t)type, nullptr);
    }
    if (const FrameId summary =
            FrameCreate(dialog, templload::SUMMARY_STYLE, summaryCode, TemplatesSummaryProc, 0, nullptr))
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, (const void*)(uintptr_t)agent, nullptr);
}

TemplatesListSelection TemplatesDialogSelection(FrameId list) {
    // Starts as "nothing selected", so a missing list reads as no selection rather than as the
    // ".." entry, which is {0, 0}.
    TemplatesListSelection s = {0, 1};
    if (list)
        FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &s);
    return s;
}

void TemplatesDialogShowNotice(FrameId dialog, int32_t code, const wchar_t* coded) {
    // One notice for each child code: if it already exists, the call changes nothing and the first
    // text stays.
    if (FrameGetChild(dialog, code))
        return;
    if (const FrameId notice =
            FrameCreate(dialog, templload::NOTICE_STYLE, code, CtlTextProc, (uintptr_t)coded, nullptr)) {
        CtlTextSetColor(notice, templload::NOTICE_COLOR);
        // Raised above the default layer because the notice is placed over the top of the list.
        FrameSetDepthLayer(notice, 1);
    }
}

// Stacks upward from y, the top of the button row. With height 400, y 25 and a summary 80 high,
// the list starts at 105 and gets 295. With height 200 only 95 would remain, so the list gets its
// minimum of 120 and reaches past the top edge.
void TemplatesDialogPlaceBrowser(FrameId dialog, int32_t summaryCode, int32_t listCode, int32_t noticeCode, float y,
                                 float width, float height) {
    if (const FrameId summary = FrameGetChild(dialog, summaryCode)) {
        const float h = FrameMeasure(summary, {width, 0}).y;
        FrameSetRect(summary, {0, y}, {width, h});
        y += h;
    }
    if (const FrameId list = FrameGetChild(dialog, listCode))
        FrameSetRect(list, {0, y}, {width, fmaxf(height - y, templload::LIST_HEIGHT)});
    if (const FrameId notice = FrameGetChild(dialog, noticeCode)) {
        const float h = FrameMeasure(notice, {width, 0}).y;
        // The notice hangs from the top edge and takes no room from the list; it covers the list's
        // upper part instead.
        FrameSetRect(notice, {0, height - h}, {width, h});
    }
}

int32_t TemplatesLoadProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<templload::Load>(hdr, payload, reply);
}
