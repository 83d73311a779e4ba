// The template save dialog.
#include "vx/ui/game/templates/templsave.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/game/templates/templcode.h"
#include "vx/ui/game/templates/templhelpers.h"
#include "vx/ui/game/templates/templlist.h"
#include "vx/ui/game/templates/templload.h"
#include "vx/ui/game/templates/templsummary.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <wchar.h>

#include <string>

namespace templsave {

// Saves a skill or equipment build as a template under a typed name in the list's current folder.
// The build is taken from an agent or from the open request; an agent's equipment has to be
// requested and arrives later by message. Until it is there m_ready stays false, which keeps save
// off and the summary without a build. The name edit and the list drive each other: typing selects
// the matching template, and selecting a template writes its name, with m_writing and m_selecting
// stopping the echo. After such changes Evaluate sets the buttons and RefreshSummary the text,
// both reading the current name.
constexpr uint32_t TEXT_CANCEL = 24, TEXT_SAVE = 50492, TEXT_OPEN_DIR = 59775, TEXT_REFRESH = 59046;
constexpr uint32_t TEXT_NAME_LABEL = 50801, TEXT_UNKNOWN = 3, TEXT_LITERAL = 8, TEXT_AGENT_LEFT = 55528;
constexpr uint32_t TEXT_TITLE_SKILLS = 58904, TEXT_TITLE_EQUIP = 58903;
constexpr uint32_t TEXT_SAVED = 50529, TEXT_FILE_ERROR = 54103, TEXT_FAILED = 54104;
constexpr uint32_t EDIT_STYLE = 0x20100, LABEL_COLOR = 0xFFFFEAB8;
// The edit's limit and the buffer in Name both use NAME_CHARS + 1, so 261; change them together.
constexpr unsigned NAME_CHARS = 260;
constexpr float    BUTTON_WIDTH = 100;

class Save : public UiCtlBase {
public:
    void    OnCreate(const FrameMsgCreate* create) override;
    void    OnNotify(const FrameMsgNotify* n) override;
    // Loadouts of other inventories are sorted out in LoadoutArrived, other agents here. The test
    // for a nonzero m_agent keeps a dialog without an agent, or one whose agent has left, from
    // matching agent 0.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgInventory* m = UiMsgPayload<UI_MSG_EQUIP_LOADOUT_RECEIVED>(msgId, payload))
            LoadoutArrived(m->inventoryId);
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
    bool    Skills() const { return m_type == ACCOUNT_TEMPLATE_TYPE_SKILL; }
    TemplatesListSelection Selection() const { return TemplatesDialogSelection(Child(TEMPLATES_SAVE_CHILD_LIST)); }
    std::wstring Name() const {
        // Zeroed, so a missing edit reads as an empty name.
        wchar_t text[NAME_CHARS + 1] = {};
        if (const FrameId edit = Child(TEMPLATES_SAVE_CHILD_NAME))
            CtlEditGetText(edit, NAME_CHARS + 1, text);
        return text;
    }
    void SetName(const wchar_t* name) {
        // Setting the text can raise the edit's change notification. While the flag is up OnNotify
        // ignores it; otherwise a name written by the dialog would be handled as typing and sent
        // back to the list by SelectNamed.
        m_writing = true;
        if (const FrameId edit = Child(TEMPLATES_SAVE_CHILD_NAME))
            CtlEditSetText(edit, name);
        m_writing = false;
    }
    void LoadoutArrived(uint32_t inventory);
    void SelectNamed();
    void Evaluate();
    void RefreshSummary();
    void Enter();
    void SaveNamed();
    void AgentLeft();
    void Close() {
        // The frame is not destroyed here: the broadcast names the dialog by its type and leaves
        // the closing to whoever handles it.
        UiMsgBroadcast<UI_MSG_TEMPLATE_CLOSE>({Skills() ? TEMPLATES_DIALOG_SAVE_SKILL : TEMPLATES_DIALOG_SAVE_EQUIP});
    }
    void Arrange(float width, float height);

    uint32_t                 m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    // 0 when the build came with the request, and again once the agent has left.
    AgentId                  m_agent = 0;
    // The inventory whose loadout is awaited; it stays 0 for skills and for builds from the
    // request, so LoadoutArrived ignores messages then.
    uint32_t                 m_inventory = 0;
    // m_ready means that the build of m_type is complete and may be shown and saved. The other two
    // are up just during the dialog's own calls into the edit and the list.
    bool                     m_ready = false, m_writing = false, m_selecting = false;
    AccountTemplateDataSkill m_skill = {};
    AccountTemplateDataEquip m_equip = {};
    // Kept as a copy so the notice in AgentLeft can still name the agent after m_agent is cleared.
    std::wstring             m_agentName;  // coded
};

// Makes the children, then gets the build in one of three ways: skills from the agent at once,
// equipment from the agent by request, or either one from the open message.
void Save::OnCreate(const FrameMsgCreate* create) {
    // Opened without a request (a dialog table walk): an empty skill template.
    static const UiMsgTemplateOpen EMPTY = {ACCOUNT_TEMPLATE_TYPE_SKILL, 0};
    const auto* param = create && create->createParam ? (const UiMsgTemplateOpen*)create->createParam : &EMPTY;
    // With a bad type the dialog stays without children and subscriptions; the other methods
    // therefore test each child before using it.
    if (!ALWAYS_TEXT(param->value < ACCOUNT_TEMPLATE_TYPES, "m_templateType < ACCOUNT_TEMPLATE_TYPES"))
        return;
    m_type = param->value;
    m_agent = param->agent;
    const FrameId id = frameId;
    const struct {
        int32_t  code;
        uint32_t text;
    } buttons[] = {{TEMPLATES_SAVE_CHILD_CANCEL, TEXT_CANCEL},
                   {TEMPLATES_SAVE_CHILD_SAVE, TEXT_SAVE},
                   {TEMPLATES_SAVE_CHILD_OPEN_DIR, TEXT_OPEN_DIR},
                   {TEMPLATES_SAVE_CHILD_REFRESH, TEXT_REFRESH}};
    // The four buttons are created alike, although save and open-folder share one place; the
    // Evaluate call further down settles which shows.
    for (const auto& b : buttons)
        if (const FrameId button = FrameCreate(id, 0, b.code, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(button, TextEncode(b.text));
    if (const FrameId edit = FrameCreate(id, EDIT_STYLE, TEMPLATES_SAVE_CHILD_NAME, UiCtlEditProc, 0, nullptr))
        CtlEditSetMaxChars(edit, NAME_CHARS + 1);
    if (const FrameId label = FrameCreate(id, 0, TEMPLATES_SAVE_CHILD_LABEL, CtlTextProc,
                                          (uintptr_t)TextEncode(TEXT_NAME_LABEL), nullptr))
        CtlTextSetColor(label, LABEL_COLOR);
    TemplatesDialogCreateBrowser(id, TEMPLATES_SAVE_CHILD_LIST, TEMPLATES_SAVE_CHILD_SUMMARY, m_agent, m_type);

    if (m_agent) {
        m_agentName = TemplatesDialogAgentName(m_agent, "save");
        if (Skills()) {
            // Skills are read directly, so the build is ready before the dialog is first
            // evaluated.
            TemplatesSkillsFromAgent(m_agent, &m_skill);
            m_ready = true;
        } else if ((m_inventory = GmItemGetAgentInventory(m_agent)) != 0) {
            // This just asks; m_ready stays false until LoadoutArrived accepts the answer for this
            // inventory.
            ItemCliRequestEquipLoadout(m_inventory);
        } else {
            // No request is made, so no loadout is awaited and save stays off for as long as the
            // dialog is open.
            LogMsg(LOG_WARNING, "Template save: agent %u has no inventory", m_agent);
        }
    } else {
        // The builds are copied into members, so the request's pointers are not needed after this
        // call.
        if (param->skill)
            m_skill = *param->skill;
        if (param->equip)
            m_equip = *param->equip;
        // Just the build of the dialog's own type counts: a skill request that carries equipment
        // alone stays not ready, and so does the empty request.
        m_ready = Skills() ? param->skill != nullptr : param->equip != nullptr;
    }
    // Sets the first state of buttons and summary, whether or not the build is there yet.
    Evaluate();
    RefreshSummary();
    UiMsgSubscribe<UI_MSG_EQUIP_LOADOUT_RECEIVED>(id);
    UiMsgSubscribe<UI_MSG_HERO_DATA_CHANGED>(id);
}

void Save::LoadoutArrived(uint32_t inventory) {
    // Takes the first usable loadout of the awaited inventory. Once ready, later ones are dropped,
    // so the build cannot change under the player between looking at it and saving it.
    if (!m_inventory || inventory != m_inventory || m_ready)
        return;
    ItemEquipLoadout loadout = {};
    if (!ItemCliGetEquipLoadout(inventory, &loadout) || !TemplatesEquipFromLoadout(loadout, &m_equip))
        return;  // stays not ready: a loadout no template can hold is never saved
    // Must be set before the two calls below, which would otherwise still take their not-ready
    // branches.
    m_ready = true;
    Evaluate();
    RefreshSummary();
}

// Until the build is there, save shows and stays off.  Then a selected
// folder offers to open it; otherwise save, for a typed name.
void Save::Evaluate() {
    const FrameId save = Child(TEMPLATES_SAVE_CHILD_SAVE), openDir = Child(TEMPLATES_SAVE_CHILD_OPEN_DIR);
    if (!m_ready) {
        if (save) {
            // Shown but disabled, so the button's place is not empty during the wait.
            FrameShow(save, 1);
            FrameEnable(save, 0);
        }
        if (openDir)
            FrameShow(openDir, 0);
        return;
    }
    const TemplatesListSelection s = Selection();
    // Nothing selected is {0, 1} and so does not count as a folder: that is the normal state while
    // a new name is typed.
    const bool                   folder = !s.isTemplate;
    // The shared rule would offer open-folder when nothing is selected. Passing {1, 1}, a template
    // with a nonzero id, makes it show save instead. A real folder such as {7, 0} is passed on
    // unchanged and brings up open-folder.
    TemplatesApplyFolderRule(save, openDir, folder ? s : TemplatesListSelection{1, 1});
    if (save)
        FrameEnable(save, !folder && !Name().empty() ? 1 : 0);
}

void Save::RefreshSummary() {
    const FrameId summary = Child(TEMPLATES_SAVE_CHILD_SUMMARY);
    if (!summary)
        return;
    const std::wstring name = Name();
    // The typed name wins, then a title made from the agent's name, then the text for unknown.
    // After the agent has left m_agent is 0, so an empty edit gives the last one.
    const wchar_t*     title = !name.empty() ? TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, name.c_str(), 0)
                             : m_agent ? TextEncodeParams(Skills() ? TEXT_TITLE_SKILLS : TEXT_TITLE_EQUIP,
                                                          TEXT_PARAM_CODED1, m_agentName.c_str(), 0)
                                       : TextEncode(TEXT_UNKNOWN);
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TITLE, title, nullptr);
    // The message kind and the pointer must follow the same test, as the summary can tell from the
    // kind alone which structure it is given.
    if (m_ready)
        FrameSendMsg(summary, Skills() ? TEMPLATES_SUMMARY_MSG_SKILLS : TEMPLATES_SUMMARY_MSG_EQUIP,
                     Skills() ? (const void*)&m_skill : (const void*)&m_equip, nullptr);
    else
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, nullptr, nullptr);
    // The summary's height can change with its contents, and the list above it takes what is left,
    // so the whole dialog is laid out again.
    FrameInvalidateLayout(frameId);
}

// A typed name selects the template of that name in the current folder,
// or nothing (a new template); a folder name ("name\") waits for Enter.
void Save::SelectNamed() {
    const std::wstring name = Name();
    const FrameId      list = Child(TEMPLATES_SAVE_CHILD_LIST);
    if (!list || name.empty() || name.back() == L'\\')
        return;
    wchar_t path[TEMPLATES_PATH_CHARS] = {};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
    // The default means nothing selected. If no stored name matches, sending it clears the old
    // selection, and the typed name counts as a new template.
    TemplatesListSelection target = {0, 1};
    uint32_t               id = 0;
    // The id is the cursor as well as the result: it starts at 0 and each call moves it to the
    // next template in the folder. The first match ends the search.
    while (AccountCliTemplateGetNext(m_type, path, &id)) {
        const wchar_t* stored = AccountCliTemplateGetName(id);
        if (stored && StrCmpI(stored, name.c_str()) == 0) {
            target = {id, 1};
            break;
        }
    }
    // The list's selection notification must come while the flag is up. OnNotify then leaves the
    // edit alone and does not replace the text under the player's cursor with the stored name.
    m_selecting = true;
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &target, nullptr);
    m_selecting = false;
}

// Enter on "name\" selects that folder of the current one (".." its
// parent) and empties the edit; on a plain name it saves.
void Save::Enter() {
    std::wstring  name = Name();
    const FrameId list = Child(TEMPLATES_SAVE_CHILD_LIST);
    if (!list || name.empty())
        return;
    // Enter saves just when a click could: with save hidden or disabled it does nothing.
    if (name.back() != L'\\') {
        if (const FrameId save = Child(TEMPLATES_SAVE_CHILD_SAVE))
            if (FrameIsShown(save) && FrameIsEnabled(save))
                SaveNamed();
        return;
    }
    // Drops the trailing backslash so the rest can be compared with folder names: "Axe\" becomes
    // "Axe".
    name.pop_back();
    wchar_t path[TEMPLATES_PATH_CHARS] = {};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
    // Doubles as the mark for not found: both kinds of hit below set isTemplate to 0.
    TemplatesListSelection target = {0, 1};
    if (name == L"..") {
        target = {0, 0};
    } else {
        uint32_t dir = 0;
        while (AccountCliTemplateDirGetNext(m_type, path, &dir)) {
            const wchar_t* full = AccountCliTemplateDirGetName(dir);
            // The stored folder name can be a whole path, so just its last part is compared:
            // "Builds\Axe" is found as "Axe". Without a backslash the whole name is used.
            const wchar_t* last = full ? wcsrchr(full, L'\\') : nullptr;
            if (StrCmpI(last ? last + 1 : (full ? full : L""), name.c_str()) == 0) {
                target = {dir, 0};
                break;
            }
        }
    }
    if (target.isTemplate)
        return;  // no such folder: the name stays for the player to mend
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &target, nullptr);
    // Needed here because the selection notification does not empty the edit for "..", whose id is
    // 0. SetName also silences the change notification, so buttons and summary are refreshed by
    // hand below.
    SetName(L"");
    Evaluate();
    RefreshSummary();
}

// Writes the build under folder plus typed name, reports the result and closes the dialog. It is
// reached from the button, from Enter and from activating a list entry, so it tests its own
// conditions again.
void Save::SaveNamed() {
    const std::wstring typed = Name();
    const FrameId      list = Child(TEMPLATES_SAVE_CHILD_LIST);
    if (!ALWAYS_TEXT(!typed.empty(), "templateName[0]") || !m_ready || !list)
        return;
    // Zeroed, so the path is an empty string if the list writes nothing. It is joined to the name
    // without a separator and must bring its own.
    wchar_t path[TEMPLATES_PATH_CHARS] = {};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
    // The store cleans the whole name and refuses one that would not fit a
    // path (ACCOUNT_TEMPLATE_ERROR_INVALID_NAME): nothing is written then.
    const std::wstring full = std::wstring(path) + typed;
    uint32_t           error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // The type picks both the store call and the member it writes; only the build of m_type was
    // checked by m_ready.
    const bool saved = Skills() ? AccountCliTemplateSaveSkill(0, full.c_str(), m_skill, &error)
                                : AccountCliTemplateSaveEquip(0, full.c_str(), m_equip, &error);
    // Saved comes first; the error code then separates a file failure from the rest, a refused
    // name among them.
    const uint32_t text = saved ? TEXT_SAVED : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_FILE_ERROR : TEXT_FAILED;
    LinksGet<UiLinks>().commPrintCoded(TEMPLATES_REPORT_CHANNEL,
                                       TextEncodeParams(text, TEXT_PARAM_CODED1, TemplatesGetTypeText(0, m_type),
                                                        TEXT_PARAM_STR1 + 1, full.c_str(), 0));
    // Runs after a failure too, so the chat line above is what tells the player that nothing was
    // saved.
    Close();
}

// The agent left: a build already taken is still saved; one still awaited
// never comes.
void Save::AgentLeft() {
    // Cleared before the early return, so further hero messages no longer match and the summary
    // stops using the agent's title.
    m_agent = 0;
    if (m_ready)
        return;
    // Reached just while a build is still missing. The text uses the stored name, not the agent.
    TemplatesDialogShowNotice(frameId, TEMPLATES_SAVE_CHILD_NOTICE,
                              TextEncodeParams(TEXT_AGENT_LEFT, TEXT_PARAM_CODED1, m_agentName.c_str(), 0));
    if (const FrameId list = Child(TEMPLATES_SAVE_CHILD_LIST))
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, nullptr, nullptr);
    FrameInvalidateLayout(frameId);
}

void Save::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    const FrameId list = Child(TEMPLATES_SAVE_CHILD_LIST);
    if (n->controlId == TEMPLATES_SAVE_CHILD_NAME) {
        // SelectNamed runs first because Evaluate reads the selection it makes. Text written by
        // SetName does not get here.
        if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED && !m_writing) {
            SelectNamed();
            Evaluate();
            RefreshSummary();
        } else if (n->notifyId == CTL_EDIT_NOTIFY_ENTER) {
            Enter();
        } else if (n->notifyId == CTL_EDIT_NOTIFY_ESCAPE) {
            FrameSetFocus(0);
        }
        return;
    }
    if (n->controlId == TEMPLATES_SAVE_CHILD_LIST) {
        // Activating an entry saves under the name in the edit, with the same button test as
        // Enter. On a folder save is hidden, so nothing is saved.
        if (n->notifyId == TEMPLATES_LIST_NOTIFY_ACTIVATED) {
            if (const FrameId save = Child(TEMPLATES_SAVE_CHILD_SAVE))
                if (FrameIsShown(save) && FrameIsEnabled(save))
                    SaveNamed();
            return;
        }
        if (n->notifyId == TEMPLATES_LIST_NOTIFY_SELECTION) {
            const TemplatesListSelection s = Selection();
            // Three cases change the edit differently: a template such as {5, 1} writes its name,
            // a folder such as {5, 0} empties it, and an id of 0 leaves it as it is. That last
            // case keeps a new name in place when the selection is cleared.
            if (m_selecting) {
                // The player's own typing chose it: the edit keeps what was typed.
            } else if (s.isTemplate && s.id) {
                const wchar_t* name = AccountCliTemplateGetName(s.id);
                SetName(name ? name : L"");
            } else if (!s.isTemplate && s.id) {
                SetName(L"");
            }
        }
        // Runs for list notifications other than activation too, and after the edit was rewritten,
        // since both calls read the name.
        Evaluate();
        RefreshSummary();
        return;
    }
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    switch (n->controlId) {
    case TEMPLATES_SAVE_CHILD_CANCEL: Close(); break;
    case TEMPLATES_SAVE_CHILD_SAVE: SaveNamed(); break;
    case TEMPLATES_SAVE_CHILD_OPEN_DIR:
        // The list does the opening; the selection may be different afterwards, so the buttons are
        // evaluated again.
        if (list)
            FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN_DIR, nullptr, nullptr);
        Evaluate();
        break;
    case TEMPLATES_SAVE_CHILD_REFRESH:
        if (list)
            FrameSendMsg(list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
        Evaluate();
        break;
    }
}

// Client coordinates run up from the bottom edge: the buttons, the name row
// above them, the summary, the list in the rest.
void Save::Arrange(float width, float height) {
    // Hidden buttons are measured as well, so the row keeps its height when save and open-folder
    // change places.
    float buttons = 0;
    for (int32_t code : {TEMPLATES_SAVE_CHILD_REFRESH, TEMPLATES_SAVE_CHILD_OPEN_DIR, TEMPLATES_SAVE_CHILD_SAVE,
                         TEMPLATES_SAVE_CHILD_CANCEL})
        if (const FrameId b = Child(code))
            buttons = fmaxf(buttons, FrameMeasureUnbounded(b).y);
    if (const FrameId b = Child(TEMPLATES_SAVE_CHILD_REFRESH))
        FrameSetRect(b, {0, 0}, {BUTTON_WIDTH, buttons});
    // Open-folder and save share one place: one of them shows.
    for (int32_t code : {TEMPLATES_SAVE_CHILD_OPEN_DIR, TEMPLATES_SAVE_CHILD_SAVE})
        if (const FrameId b = Child(code))
            FrameSetRect(b, {BUTTON_WIDTH, 0}, {BUTTON_WIDTH, buttons});
    // Set from the right edge: at width 370 it starts at 270.
    if (const FrameId cancel = Child(TEMPLATES_SAVE_CHILD_CANCEL))
        FrameSetRect(cancel, {width - BUTTON_WIDTH, 0}, {BUTTON_WIDTH, buttons});
    const float   y = buttons;
    const FrameId label = Child(TEMPLATES_SAVE_CHILD_LABEL), edit = Child(TEMPLATES_SAVE_CHILD_NAME);
    // The label keeps its natural width and the edit gets the rest, with a floor just above zero:
    // width 200 and label 60 leave 140, while width 50 gives 0.000001 and not -10.
    const Vec2    l = label ? FrameMeasureUnbounded(label) : Vec2{0, 0};
    // The taller of the two sets the row's height, and both get it: a label of 16 beside an edit
    // of 24 makes a row of 24.
    const float   row = fmaxf(l.y, edit ? FrameMeasure(edit, {fmaxf(width - l.x, 0.000001f), 0}).y : 0);
    if (label)
        FrameSetRect(label, {0, y}, {l.x, row});
    if (edit)
        FrameSetRect(edit, {l.x, y}, {fmaxf(width - l.x, 0.000001f), row});
    // The browser starts above the buttons and the name row: with 30 and 24 the summary begins at
    // y 54.
    TemplatesDialogPlaceBrowser(frameId, TEMPLATES_SAVE_CHILD_SUMMARY, TEMPLATES_SAVE_CHILD_LIST,
                                TEMPLATES_SAVE_CHILD_NOTICE, y + row, width, height);
}

}  // namespace templsave

int32_t TemplatesSaveProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<templsave::Save>(hdr, payload, reply);
}
