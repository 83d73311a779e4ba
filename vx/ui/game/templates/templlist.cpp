// The template list with its entries, the template tip and the storage menu.
#include "vx/ui/game/templates/templlist.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/templates/templcode.h"
#include "vx/ui/game/templates/templhelpers.h"
#include "vx/ui/game/templates/templsummary.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <wchar.h>

#include <string>

namespace {

// Shows the stored templates of one type as a browsable folder list, with a tip that summarises a
// template and a menu that opens the template dialogs. List asks the account client for the
// folders and templates under its current path and adds an Entry for each; an entry works out
// whether its template can be read and applied to the agent, and its notifications reach
// List::OnNotify, which opens folders or tells the owner. A type must be set before the list shows
// entries, and they may appear later, once the templates are loaded. StorageMenu works apart from
// the list and fills itself when it opens.
constexpr uint32_t TYPE_NONE = ACCOUNT_TEMPLATE_TYPES;
constexpr uint32_t VIEW_STYLE = 0x20200, PATH_STYLE = 0x300, WAIT_STYLE = 0x80, ENTRY_TEXT_STYLE = 0;
constexpr int32_t  PATH_TEXT_STYLE = 3, ENTRY_FONT_STYLE = 16;
constexpr uint32_t TEXT_LITERAL = 8, TEXT_UNKNOWN = 3;
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8, COLOR_NORMAL = 0xFFF0F0F0;
constexpr uint32_t COLOR_ERROR_SELECTED = 0xFFB4B4B4, COLOR_ERROR = 0xFFA0A0A0;
constexpr float    ICON_ROOM = 20, ENTRY_MIN_HEIGHT = 20, TIP_WIDE = 250, STORAGE_SIDE = 23;
// Sent by an entry and seen by List::OnNotify wrapped in CTL_FRAMELIST_NOTIFY_ITEM, so they do not
// mix with the list's own notifications.
constexpr uint32_t ENTRY_NOTIFY_CLICK = 7, ENTRY_NOTIFY_DOUBLE_CLICK = 8, ENTRY_NOTIFY_ERROR_CHANGED = 9;
constexpr uint32_t TIP_SUMMARY_STYLE = TEMPLATES_SUMMARY_STYLE_TIP | 0x280;
constexpr int32_t  TIP_CHILD_SUMMARY = 0;
constexpr wchar_t  ROOT[] = L"\\";

// The part of a stored name after its last backslash.
const wchar_t* LastPart(const wchar_t* name) {
    if (!name)
        return L"";
    // "\Set1\Bow" gives "Bow", and a name without a backslash comes back whole. The result points
    // into the given name and lives no longer than it does.
    const wchar_t* slash = wcsrchr(name, L'\\');
    return slash ? slash + 1 : name;
}

// Turns plain text into the coded form the text frames are given here, so file and folder names
// are shown as they are.
const wchar_t* Literal(const wchar_t* text) { return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text, 0); }

// ---- An entry ------------------------------------------------------------------------

struct EntryCreate {
    // Id 0 with isTemplate 0 is the ".." entry that leads to the parent folder.
    uint32_t id;
    uint32_t isTemplate;
    // 0 for no agent; a template's error is then not worked out and counts as none.
    AgentId  agent;
};

// One row of the list: a folder, ".." or a template. Only templates have a tip, an error state and
// message subscriptions. The colour follows from m_selected and m_error, so whatever changes
// either must call Recolor.
class Entry : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const auto* p = create ? (const EntryCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(p, "msg.createParam"))
            return;
        m_id = p->id;
        m_template = p->isTemplate != 0;
        m_agent = p->agent;
        m_name = m_template ? LastPart(AccountCliTemplateGetName(m_id))
                 : m_id     ? LastPart(AccountCliTemplateDirGetName(m_id))
                            : L"..";
        if (const FrameId text = FrameCreate(frameId, ENTRY_TEXT_STYLE, 0, CtlTextProc, (uintptr_t)Literal(m_name.c_str()),
                                             nullptr)) {
            FrameSetTextStyle(text, ENTRY_FONT_STYLE);
            // Takes the text out of mouse handling, so that a press lands on the entry and its
            // OnButtonDown.
            FrameSetMouseFlags(text, 0, ~0u);
        }
        if (m_template) {
            // Set directly and not through ErrorMayHaveChanged, which would notify the list of an
            // entry still being added. List::Fill sorts once all of them exist.
            m_error = ComputeError();
            const TemplatesTipCreate tip = {m_id, m_agent};
            FrameSetTip(frameId, 0, TemplatesTipProc, (uintptr_t)&tip, sizeof tip);
            UiMsgSubscribe<UI_MSG_TEMPLATE_CHANGED>(frameId);
            UiMsgSubscribe<UI_MSG_AGENT_PROFESSION_BITS_CHANGED>(frameId);
        }
        Recolor();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        *answered = true;
        switch (msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
            // Selected and deselected must arrive in turn; a repeated one would mean that the list
            // and the entry disagree.
            ALWAYS_TEXT(m_selected, "m_selected");
            m_selected = false;
            Recolor();
            break;
        case CTL_FRAMELIST_ITEM_MSG_SELECTED:
            ALWAYS_TEXT(!m_selected, "!m_selected");
            m_selected = true;
            Recolor();
            break;
        case TEMPLATES_ENTRY_MSG_IS_DIR:
            if (reply)
                *(uint32_t*)reply = m_template ? 0 : 1;
            break;
        case TEMPLATES_ENTRY_MSG_GET_NAME:
            if (reply)
                *(const wchar_t**)reply = m_name.c_str();
            break;
        case TEMPLATES_ENTRY_MSG_GET_ERROR:
            if (reply)
                *(uint32_t*)reply = m_error ? 1 : 0;
            break;
        case TEMPLATES_ENTRY_MSG_SET_AGENT:
            if (m_template) {
                m_agent = (AgentId)(uintptr_t)payload;
                // The tip was set with the former agent, so it is set again with the new one
                // before the error is worked out.
                const TemplatesTipCreate tip = {m_id, m_agent};
                FrameSetTip(frameId, 0, TemplatesTipProc, (uintptr_t)&tip, sizeof tip);
                ErrorMayHaveChanged();
            }
            break;
        default: *answered = false;
        }
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // These messages are broadcast for all templates and agents, so each entry picks out its
        // own.
        if (const auto* m = UiMsgPayload<UI_MSG_TEMPLATE_CHANGED>(msgId, payload)) {
            if (m->templateId == m_id)
                ErrorMayHaveChanged();
        } else if (const auto* b = UiMsgPayload<UI_MSG_AGENT_PROFESSION_BITS_CHANGED>(msgId, payload)) {
            if (m_agent && b->agent == m_agent)
                ErrorMayHaveChanged();
        }
        return 0;
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // The first notification may lead the owner to rebuild the list and destroy this entry.
        // The frame id is therefore kept in a local and checked before the second one, and no
        // member may be touched after the first. A double click sends both, click first.
        const FrameId self = frameId;
        const bool    twice = mouse->doubleClick != 0;
        FrameNotify(self, ENTRY_NOTIFY_CLICK, 0, 0);
        if (twice && FrameIsValid(self))
            FrameNotify(self, ENTRY_NOTIFY_DOUBLE_CLICK, 0, 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // The left ICON_ROOM stays free and the text gets the rest, never less than 0: a row 100
        // wide leaves it 80.
        if (const FrameId text = FrameGetChild(frameId, 0))
            FrameSetRect(text, {ICON_ROOM, 0}, {l->width > ICON_ROOM ? l->width - ICON_ROOM : 0, l->height});
        if (m_template) {
            const bool wide = l->width >= TIP_WIDE;
            FrameSetTipPlacement(frameId, wide ? 3 : 5, 10, wide ? Vec2{TIP_WIDE, 0} : Vec2{0, 0});
        }
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        // The text's size plus the icon room, with a minimum height: a text of 60 by 14 gives 80
        // by 20.
        const FrameId text = FrameGetChild(frameId, 0);
        const Vec2    size = text ? FrameMeasureUnbounded(text) : Vec2{0, 0};
        *m->result = {size.x + ICON_ROOM, size.y > ENTRY_MIN_HEIGHT ? size.y : ENTRY_MIN_HEIGHT};
        Answer(0);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, {1, 0, 1, 2}); }

private:
    bool ComputeError() const {
        // Without an agent there is nothing to apply the template to, so it is shown as a normal
        // entry.
        if (!m_agent)
            return false;
        uint32_t       error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const uint32_t type = AccountCliTemplateGetType(m_id);
        if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
            // The record is read first, and the rules look at it only if that succeeded. A
            // template that cannot be read and one that may not be applied count alike.
            AccountTemplateDataSkill d;
            return !AccountCliTemplateGetSkill(m_id, &d, &error) || !TemplatesSkillsCanApply(m_agent, d, nullptr);
        }
        // After the assertion an unexpected type counts as an error, so the entry is greyed and
        // sorted last.
        if (!ALWAYS_TEXT(type == ACCOUNT_TEMPLATE_TYPE_EQUIP, "templateType == ACCOUNT_TEMPLATE_TYPE_EQUIP"))
            return true;
        AccountTemplateDataEquip d;
        return !AccountCliTemplateGetEquip(m_id, &d, &error) || !TemplatesEquipmentCanApply(m_agent, d, nullptr, nullptr);
    }
    void ErrorMayHaveChanged() {
        // Stops when the state is the same, which spares the list a resort for every message that
        // changes nothing. On a change the list must be told, because the error is part of the
        // sort order.
        const bool error = ComputeError();
        if (error == m_error)
            return;
        m_error = error;
        Recolor();
        FrameNotify(frameId, ENTRY_NOTIFY_ERROR_CHANGED, 0, 0);
    }
    void Recolor() {
        const FrameId text = FrameGetChild(frameId, 0);
        if (!text)
            return;
        // A folder never counts as an error. The two states give four colours, so a selected
        // template with an error still differs from an unselected one.
        const bool error = m_template && m_error;
        CtlTextSetColor(text, error ? (m_selected ? COLOR_ERROR_SELECTED : COLOR_ERROR)
                                    : (m_selected ? COLOR_SELECTED : COLOR_NORMAL));
    }

    uint32_t     m_id = 0;
    // m_error keeps the last result of ComputeError. Sorting reads it through
    // TEMPLATES_ENTRY_MSG_GET_ERROR, so it may change only together with a notification to the
    // list.
    bool         m_template = false, m_selected = false, m_error = false;
    AgentId      m_agent = 0;
    // A copy owned by the entry: TEMPLATES_ENTRY_MSG_GET_NAME hands out a pointer into it, valid
    // as long as the entry lives.
    std::wstring m_name;
};

int32_t EntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Entry>(hdr, payload, reply);
}

// Folders first, ".." first of them; templates that read and apply before
// those that do not; then by name in natural order.
int SortEntries(FrameId a, FrameId b) {
    // The child code holds the kind in bit 0 and the id above it: code 0 is "..", group 0; code 6
    // is folder 3, group 1; code 7 is template 3, group 2, or 3 with an error. Folders are not
    // asked for an error.
    auto key = [](FrameId f, uint32_t* group, const wchar_t** name) {
        const int32_t code = FrameGetChildCode(f);
        uint32_t      error = 0;
        if (code & 1)
            FrameSendMsg(f, TEMPLATES_ENTRY_MSG_GET_ERROR, nullptr, &error);
        *group = code == 0 ? 0 : (code & 1) == 0 ? 1 : error ? 3 : 2;
        *name = L"";
        // The name starts out as an empty text, so a frame that does not answer can still be
        // compared.
        FrameSendMsg(f, TEMPLATES_ENTRY_MSG_GET_NAME, nullptr, name);
    };
    uint32_t       ga = 0, gb = 0;
    const wchar_t *na = nullptr, *nb = nullptr;
    key(a, &ga, &na);
    key(b, &gb, &nb);
    // The result is not three-way: 1 when a belongs after b, otherwise 0.
    if (ga != gb)
        return ga > gb;
    const int order = TemplatesNameCompare(na, nb);
    // "Bow 1" and "bow 01" compare as equal; the child code then decides, so such entries do not
    // change places from one sort to the next.
    return order != 0 ? order > 0 : FrameGetChildCode(a) > FrameGetChildCode(b);
}

// ---- The list ------------------------------------------------------------------------

class List : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        if (const FrameId path = FrameCreate(frameId, PATH_STYLE, TEMPLATES_LIST_CHILD_PATH, CtlTextProc,
                                             (uintptr_t)TextEncode(1), nullptr))
            FrameSetTextStyle(path, PATH_TEXT_STYLE);
        static const CtlViewPageRecord page = {0, CtlFrameListSelectProc, 0};
        if (const FrameId view =
                FrameCreate(frameId, VIEW_STYLE, TEMPLATES_LIST_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr))
            FrameAddClass(view, UiCtlPanelSkinProc, 0);
        // Must be in place before Fill asks for the first sort.
        if (const FrameId items = Items())
            CtlFrameListSetSortHandler(items, SortEntries);
        // No type is set yet, so OnUiMsg ignores these until TEMPLATES_LIST_MSG_SET_TYPE arrives.
        UiMsgSubscribe<UI_MSG_TEMPLATE_ADDED>(frameId);
        UiMsgSubscribe<UI_MSG_TEMPLATE_REMOVED>(frameId);
        UiMsgSubscribe<UI_MSG_TEMPLATES_LOADED>(frameId);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override;
    void    OnNotify(const FrameMsgNotify* n) override;
    void    OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // Half a line goes above the path and half below it. With a line of 16 and a path 16 high,
        // the path lies at 8 and the view starts at 8 + 16 + 8 = 32.
        const float half = FrameGetStyleLineHeight(0) / 2;
        float       y = half;
        if (const FrameId path = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_PATH)) {
            const float h = FrameMeasure(path, {l->width, 0}).y;
            FrameSetRect(path, {0, y}, {l->width, h});
            y += h;
        }
        y += half;
        if (const FrameId view = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_VIEW))
            FrameSetRect(view, {0, y}, {l->width, l->height > y ? l->height - y : 0});
        // Shares its top edge with the view; the depth layer set in Refresh decides which of the
        // two lies in front.
        if (const FrameId wait = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_WAIT))
            FrameSetRect(wait, {0, y}, {l->width, FrameMeasure(wait, {l->width, 0}).y});
        Answer(0);
    }

    FrameId Items() const {
        const FrameId view = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }

private:
    // Splits the selected code into id and kind: 7 gives {3, 1}. With no selection it answers {0,
    // 1}, a template with id 0, because {0, 0} already means "..".
    TemplatesListSelection Selection() const {
        int32_t code = 0;
        const FrameId items = Items();
        if (!items || !CtlFrameListGetSelection(items, &code))
            return {0, 1};
        return {(uint32_t)code / 2, (uint32_t)code & 1};
    }
    void Notify(uint32_t id, uintptr_t data) { FrameNotify(frameId, id, data, 0); }
    void Refresh(bool reread);
    void Fill();
    void AddEntry(FrameId items, uint32_t id, bool isTemplate) {
        const int32_t code = TemplatesListCode(id, isTemplate);
        // Selecting, removing and resorting all find an entry by its code, so a code may be in the
        // list only once.
        if (!ALWAYS_TEXT(!CtlFrameListGetItemFrameId(items, code), "!CtlFrameListGetItemFrameId(templatesListFrameId, childCode)"))
            return;
        const EntryCreate create = {id, isTemplate ? 1u : 0u, m_agent};
        CtlFrameListAddItem(items, 0, code, EntryProc, (uintptr_t)&create);
    }
    void ShowPath() {
        const FrameId path = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_PATH);
        if (!path)
            return;
        // Stays empty without a type, and m_path is left out as well, so the path line goes blank.
        wchar_t folder[TEMPLATES_PATH_CHARS] = {};
        if (m_type != TYPE_NONE)
            AccountCliTemplateGetFolder(m_type, folder, TEMPLATES_PATH_CHARS);
        const std::wstring shown = std::wstring(folder) + (m_type != TYPE_NONE ? m_path : L"");
        CtlTextSetCodedText(path, Literal(shown.c_str()));
    }
    void OpenDir(uint32_t id);

    // Begins and ends with a backslash: "\" for the root, "\Set1\" below it. OpenDir counts on the
    // closing one when it cuts a folder off, and Fill compares with ROOT to decide on "..".
    std::wstring m_path = ROOT;
    // Handed to each entry as it is created; those already there are told by
    // TEMPLATES_LIST_MSG_SET_AGENT.
    AgentId      m_agent = 0;
    uint32_t     m_type = TYPE_NONE;
};

void List::Refresh(bool reread) {
    if (m_type == TYPE_NONE)
        return;
    // The store's refresh forgets its records and finds them again on disk;
    // a list shown for a type only needs them found once.
    if (reread)
        AccountCliTemplateUnload(m_type);
    // The templates may be ready at once or only later. If ready, the list is filled here; if not,
    // a wait text appears and OnUiMsg fills the list when UI_MSG_TEMPLATES_LOADED comes for this
    // type.
    AccountCliTemplateLoad(m_type);
    ShowPath();
    if (AccountCliTemplateIsReady(m_type)) {
        Fill();
    } else if (!FrameGetChild(frameId, TEMPLATES_LIST_CHILD_WAIT)) {
        // Created only when there is none yet, so refreshing again during a load does not stack
        // wait texts.
        if (const FrameId wait = FrameCreate(frameId, WAIT_STYLE, TEMPLATES_LIST_CHILD_WAIT, CtlTextProc,
                                             (uintptr_t)TextEncode(TEXT_UNKNOWN), nullptr))
            FrameSetDepthLayer(wait, 1);
    }
}

void List::Fill() {
    const FrameId items = Items();
    if (!items || !ALWAYS_TEXT(m_type != TYPE_NONE, "ACCOUNT_TEMPLATE_TYPES != m_templateType") ||
        !ALWAYS_TEXT(AccountCliTemplateIsReady(m_type), "AccountCliTemplateIsReady(m_templateType)"))
        return;
    // The selection is remembered by code, as clearing the list removes the entry frames. It
    // returns only if the same code is there again. Code 0 is a real entry, "..", which is why had
    // is kept separately.
    int32_t    selected = 0;
    const bool had = CtlFrameListGetSelection(items, &selected);
    CtlFrameListClear(items);
    // The root has no parent folder, so it gets no ".." entry.
    if (m_path != ROOT)
        AddEntry(items, 0, false);
    uint32_t id = 0;
    while (AccountCliTemplateDirGetNext(m_type, m_path.c_str(), &id))
        AddEntry(items, id, false);
    // The variable was the cursor of the folder loop and has to start from 0 again for the
    // templates.
    id = 0;
    while (AccountCliTemplateGetNext(m_type, m_path.c_str(), &id))
        AddEntry(items, id, true);
    // Sorting asks the entries for their names and errors, so it waits until all of them have been
    // added.
    CtlFrameListSortItems(items);
    if (had && CtlFrameListGetItemFrameId(items, selected))
        CtlFrameListSelectItem(items, selected);
}

void List::OpenDir(uint32_t id) {
    // A copy is worked on, so a refused step leaves m_path and the shown entries as they were.
    std::wstring path = m_path;
    if (id == 0) {
        // ".." drops the last folder: "\Set1\Deep\" becomes "\Set1\".
        const size_t cut = path.size() > 1 ? path.find_last_of(L'\\', path.size() - 2) : std::wstring::npos;
        // The search begins before the closing backslash. For "\Set1\", 6 characters long, it
        // starts at index 4 and finds index 0, and the resize leaves "\". The root is too short to
        // search and is refused here.
        if (!ALWAYS_TEXT(cut != std::wstring::npos, "subDir"))
            return;
        path.resize(cut + 1);
    } else {
        // m_path already holds the folders above, so only the last part of the stored name is
        // added, with the closing backslash m_path must have.
        path += LastPart(AccountCliTemplateDirGetName(id));
        path += L'\\';
        // Folder and path together may reach TEMPLATES_PATH_CHARS - 1 characters, which leaves a
        // place for the terminating zero.
        wchar_t folder[TEMPLATES_PATH_CHARS] = {};
        AccountCliTemplateGetFolder(m_type, folder, TEMPLATES_PATH_CHARS);
        // The shown folder and every name below it must fit a path: refused, never cut.
        if (wcslen(folder) + path.size() >= TEMPLATES_PATH_CHARS) {
            LogMsg(LOG_WARNING, "Template list: folder path of %u characters refused", (unsigned)path.size());
            return;
        }
    }
    m_path = path;
    ShowPath();
    Fill();
}

int32_t List::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    *answered = true;
    switch (msgId) {
    case TEMPLATES_LIST_MSG_GET_PATH:
        if (reply) {
            // The reply must have room for TEMPLATES_PATH_CHARS characters, since wcsncpy pads the
            // rest with zeros. It adds no zero when the source fills the space, so the last place
            // is set by hand.
            wcsncpy((wchar_t*)reply, m_path.c_str(), TEMPLATES_PATH_CHARS - 1);
            ((wchar_t*)reply)[TEMPLATES_PATH_CHARS - 1] = 0;
        }
        break;
    case TEMPLATES_LIST_MSG_GET_SELECTION:
        if (reply)
            *(TemplatesListSelection*)reply = Selection();
        break;
    case TEMPLATES_LIST_MSG_OPEN_DIR: {
        const TemplatesListSelection s = Selection();
        // An empty selection reads as a template and opens nothing, while {0, 0} goes up one
        // folder.
        if (!s.isTemplate)
            OpenDir(s.id);
        break;
    }
    case TEMPLATES_LIST_MSG_REFRESH: Refresh(true); break;
    case TEMPLATES_LIST_MSG_SELECT: {
        const auto*   s = (const TemplatesListSelection*)payload;
        const FrameId items = Items();
        if (!s || !items)
            break;
        // Id 0 clears the selection where no such entry can exist: as a template, or as ".." in
        // the root. In a lower folder {0, 0} selects "..". An id that is not shown leaves the
        // selection alone.
        if (s->id == 0 && (s->isTemplate || m_path == ROOT))
            CtlFrameListClearSelection(items);
        else if (CtlFrameListGetItemFrameId(items, TemplatesListCode(s->id, s->isTemplate != 0)))
            CtlFrameListSelectItem(items, TemplatesListCode(s->id, s->isTemplate != 0));
        break;
    }
    case TEMPLATES_LIST_MSG_SET_AGENT: {
        // Stored first, so that entries added later start with this agent too.
        m_agent = (AgentId)(uintptr_t)payload;
        const FrameId items = Items();
        int32_t       code = 0;
        for (FrameId f = items ? CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0; f;
             f = CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            if (code & 1)
                FrameSendMsg(f, TEMPLATES_ENTRY_MSG_SET_AGENT, (const void*)(uintptr_t)m_agent, nullptr);
        break;
    }
    case TEMPLATES_LIST_MSG_SET_TYPE: {
        const uint32_t type = (uint32_t)(uintptr_t)payload;
        // TYPE_NONE equals ACCOUNT_TEMPLATE_TYPES, hence the "<=": it is a valid request for an
        // empty list. Setting the current type again does nothing; TEMPLATES_LIST_MSG_REFRESH is
        // the way to read it anew.
        if (!ALWAYS_TEXT(type <= ACCOUNT_TEMPLATE_TYPES, "templateType <= ACCOUNT_TEMPLATE_TYPES") || type == m_type)
            break;
        m_type = type;
        // This wait text belongs to the former type. Refresh creates another if the new type is
        // not ready either.
        if (const FrameId wait = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_WAIT))
            FrameDestroy(wait);
        if (type == TYPE_NONE) {
            if (const FrameId items = Items())
                CtlFrameListClear(items);
            ShowPath();
        } else {
            Refresh(false);
        }
        break;
    }
    default: *answered = false;
    }
    return 0;
}

int32_t List::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    if (m_type == TYPE_NONE)
        return 0;
    if (const auto* a = UiMsgPayload<UI_MSG_TEMPLATE_ADDED>(msgId, payload)) {
        // Another dialog saved one: it shows when it lies in this folder.
        if (AccountCliTemplateGetType(a->templateId) == m_type && AccountCliTemplateIsReady(m_type))
            Fill();
    } else if (const auto* r = UiMsgPayload<UI_MSG_TEMPLATE_REMOVED>(msgId, payload)) {
        const FrameId items = Items();
        const int32_t code = TemplatesListCode(r->templateId, true);
        // A template of another type or folder has no entry here and is passed over. Removing the
        // one entry spares the others a rebuild.
        if (items && CtlFrameListGetItemFrameId(items, code))
            CtlFrameListRemoveItem(items, code);
    } else if (const auto* l = UiMsgPayload<UI_MSG_TEMPLATES_LOADED>(msgId, payload)) {
        if (l->type == m_type) {
            if (const FrameId wait = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_WAIT))
                FrameDestroy(wait);
            // Fill asserts readiness, so it is asked again here; if the type is not ready, the
            // list stays as it is.
            if (AccountCliTemplateIsReady(m_type))
                Fill();
        }
    }
    return 0;
}

void List::OnNotify(const FrameMsgNotify* n) {
    if (!n || n->controlId != TEMPLATES_LIST_CHILD_VIEW)
        return;
    if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
        const TemplatesListSelection s = Selection();
        // The data points to a local and is valid only during the notification, so a receiver must
        // copy what it wants to keep.
        Notify(TEMPLATES_LIST_NOTIFY_SELECTION, (uintptr_t)&s);
        return;
    }
    if (n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->notifyData)
        return;
    // The inner notification's controlId is the entry's list code. Kind and id are taken from it
    // before the switch, because opening a folder clears the list that holds the sender.
    const FrameMsgNotify* item = (const FrameMsgNotify*)n->notifyData;
    const int32_t         code = item->controlId;
    const bool            isTemplate = (code & 1) != 0;
    const uint32_t        id = (uint32_t)code / 2;
    switch (item->notifyId) {
    case ENTRY_NOTIFY_CLICK:
        if (isTemplate)
            Notify(TEMPLATES_LIST_NOTIFY_CLICKED, id);
        break;
    case ENTRY_NOTIFY_DOUBLE_CLICK:
        if (isTemplate) {
            Notify(TEMPLATES_LIST_NOTIFY_ACTIVATED, id);
        } else {
            // Id 0 is followed as "..", any other as a subfolder. The click with id 0 that comes
            // after tells the owner that no template is meant.
            OpenDir(id);
            Notify(TEMPLATES_LIST_NOTIFY_CLICKED, 0);
        }
        break;
    case ENTRY_NOTIFY_ERROR_CHANGED:
        // The error is part of the sort key, so this entry may now belong elsewhere; the others
        // keep their order.
        if (const FrameId items = Items())
            CtlFrameListResortItem(items, code);
        break;
    }
}

// ---- The tip ---------------------------------------------------------------------------

class Tip : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const auto* p = create ? (const TemplatesTipCreate*)create->createParam : nullptr;
        // Only a stored template can have a tip, so id 0 is refused and the tip stays without a
        // summary.
        if (!ALWAYS_TEXT(p, "msg.createParam") || !ALWAYS_TEXT(p->templateId, "createParam.templateId"))
            return;
        FrameSetMouseFlags(frameId, 0, ~0u);
        // All the content comes from this child. The tip passes on the agent and the template,
        // takes the child's measure as its own and gives it the whole area.
        if (const FrameId summary =
                FrameCreate(frameId, TIP_SUMMARY_STYLE, TIP_CHILD_SUMMARY, TemplatesSummaryProc, 0, nullptr)) {
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, (const void*)(uintptr_t)p->agent, nullptr);
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, (const void*)(uintptr_t)p->templateId, nullptr);
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId summary = l ? FrameGetChild(frameId, TIP_CHILD_SUMMARY) : 0)
            FrameSetRect(summary, {0, 0}, {l->width, l->height});
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        const FrameId summary = FrameGetChild(frameId, TIP_CHILD_SUMMARY);
        if (m && m->result && summary)
            *m->result = FrameMeasure(summary, {m->width, m->height});
        Answer(0);
    }
};

// ---- The storage menu -----------------------------------------------------------------

struct StorageEntry {
    // Also serves as the menu entry's id: it comes back in UI_DROPMENU_NOTIFY_CHOSEN and goes to
    // Choose.
    uint32_t kind;
    uint32_t text;
};
constexpr uint32_t TEXT_LOAD = 54455, TEXT_MANAGE = 54456, TEXT_SAVE = 54457, TEXT_CODE = 59953;
const UiDropMenuCreate s_menuCreate = {UiCtlDropMenuToggleProc, 0};

uint32_t DialogOf(uint32_t kind, uint32_t type) {
    // Any type but skills yields the equipment number, TYPE_NONE included, so callers must rule
    // that out where it matters. Saving gives 6 for skills and 5 for equipment; the manage dialog
    // has one number for both.
    const bool skills = type == ACCOUNT_TEMPLATE_TYPE_SKILL;
    switch (kind) {
    case TEMPLATES_STORAGE_LOAD: return skills ? TEMPLATES_DIALOG_LOAD_SKILL : TEMPLATES_DIALOG_LOAD_EQUIP;
    case TEMPLATES_STORAGE_SAVE: return skills ? TEMPLATES_DIALOG_SAVE_SKILL : TEMPLATES_DIALOG_SAVE_EQUIP;
    case TEMPLATES_STORAGE_CODE: return skills ? TEMPLATES_DIALOG_CODE_SKILL : TEMPLATES_DIALOG_CODE_EQUIP;
    default: return TEMPLATES_DIALOG_MANAGE;
    }
}

// A drop-down menu whose entries are made when it opens and thrown away when something they depend
// on changes: the agent, the type, or a template dialog opening or closing. What it offers depends
// on m_agent and m_type, and a choice goes out as a broadcast, so it holds no link to the dialogs.
class StorageMenu : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameCreate(frameId, FRAME_STYLE_FILL, TEMPLATES_STORAGE_CHILD_MENU, UiCtlDropMenuProc, (uintptr_t)&s_menuCreate,
                    nullptr);
        // An entry is disabled while its dialog is open, so each opening or closing of a dialog
        // can make the entries stale.
        UiMsgSubscribe<UI_MSG_TEMPLATE_CLOSE>(frameId);
        UiMsgSubscribe<UI_MSG_TEMPLATE_MANAGE_OPEN>(frameId);
        UiMsgSubscribe<UI_MSG_TEMPLATE_LOAD_OPEN>(frameId);
        UiMsgSubscribe<UI_MSG_TEMPLATE_SAVE_OPEN>(frameId);
        UiMsgSubscribe<UI_MSG_TEMPLATE_REQUEST>(frameId);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == TEMPLATES_STORAGE_MSG_SET_AGENT) {
            m_agent = (AgentId)(uintptr_t)payload;
        } else if (msgId == TEMPLATES_STORAGE_MSG_SET_TYPE) {
            const uint32_t type = (uint32_t)(uintptr_t)payload;
            // A type past the range leaves both m_type and the message's answered state untouched.
            if (!ALWAYS_TEXT(type <= ACCOUNT_TEMPLATE_TYPES, "templateType <= ACCOUNT_TEMPLATE_TYPES"))
                return 0;
            m_type = type;
        } else {
            return 0;
        }
        *answered = true;
        Rebuild();
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        bool mine = false;
        // The manage dialog concerns this menu whatever its type. The others count only with a
        // type set, as DialogOf would otherwise match the equipment dialogs.
        if (const UiMsgValue* c = UiMsgPayload<UI_MSG_TEMPLATE_CLOSE>(msgId, payload))
            mine = c->value == TEMPLATES_DIALOG_MANAGE || (m_type != TYPE_NONE && (c->value == DialogOf(TEMPLATES_STORAGE_LOAD, m_type) ||
                                                                                  c->value == DialogOf(TEMPLATES_STORAGE_SAVE, m_type) ||
                                                                                  c->value == DialogOf(TEMPLATES_STORAGE_CODE, m_type)));
        else if (UiMsgPayload<UI_MSG_TEMPLATE_MANAGE_OPEN>(msgId, payload))
            mine = true;
        else if (const UiMsgTemplateOpen* o = UiMsgPayload<UI_MSG_TEMPLATE_LOAD_OPEN>(msgId, payload))
            mine = TypeOfValue(o->value) == m_type;
        else if (const UiMsgTemplateOpen* s = UiMsgPayload<UI_MSG_TEMPLATE_SAVE_OPEN>(msgId, payload))
            mine = TypeOfValue(s->value) == m_type;
        else if (const UiMsgTemplateRequest* r = UiMsgPayload<UI_MSG_TEMPLATE_REQUEST>(msgId, payload))
            mine = r->templateType == m_type;
        if (mine)
            Rebuild();
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != TEMPLATES_STORAGE_CHILD_MENU)
            return;
        // Filling at this moment makes the disabled entries match the dialogs and the map as they
        // are when the menu opens.
        if (n->notifyId == UI_DROPMENU_NOTIFY_OPENING)
            Fill(FrameGetChild(frameId, TEMPLATES_STORAGE_CHILD_MENU));
        else if (n->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
            Choose((uint32_t)n->notifyData);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {STORAGE_SIDE, STORAGE_SIDE};
        Answer(0);
    }

private:
    // The open messages' value: 1 equipment, 0 skills.
    static uint32_t TypeOfValue(uint32_t value) { return value ? ACCOUNT_TEMPLATE_TYPE_EQUIP : ACCOUNT_TEMPLATE_TYPE_SKILL; }
    void Rebuild() {
        // Only empties the menu; Fill puts the entries back at the next opening.
        if (const FrameId menu = FrameGetChild(frameId, TEMPLATES_STORAGE_CHILD_MENU))
            FrameSendMsg(menu, UI_DROPMENU_MSG_CLEAR, nullptr, nullptr);
    }
    void Fill(FrameId menu) {
        if (!menu)
            return;
        // Asks for the load ahead of time. The entries below do not depend on it, so nothing waits
        // here.
        if (m_type != TYPE_NONE && !AccountCliTemplateIsReady(m_type))
            AccountCliTemplateLoad(m_type);
        // Four is the most there can be: load, save, manage and code. With a type but no agent,
        // manage and code remain; without a type, only manage.
        StorageEntry entries[4];
        unsigned     count = 0;
        if (m_agent && m_type != TYPE_NONE) {
            entries[count++] = {TEMPLATES_STORAGE_LOAD, TEXT_LOAD};
            entries[count++] = {TEMPLATES_STORAGE_SAVE, TEXT_SAVE};
        }
        entries[count++] = {TEMPLATES_STORAGE_MANAGE, TEXT_MANAGE};
        if (m_type != TYPE_NONE)
            entries[count++] = {TEMPLATES_STORAGE_CODE, TEXT_CODE};
        for (unsigned i = 0; i < count; ++i) {
            // Stays 0 when no one answers the query, and the entry is then enabled.
            uint32_t         shown = 0;
            const UiMsgValue query = {DialogOf(entries[i].kind, m_type)};
            UiMsgBroadcast<UI_MSG_TEMPLATE_QUERY_OPEN>(&query, &shown);
            // Loading is the only entry that also depends on the map; the others stay available on
            // a MISSION_MAP_GAME map if their dialog is closed.
            const bool disabled =
                shown || (entries[i].kind == TEMPLATES_STORAGE_LOAD && MissionCliGetMap() == MISSION_MAP_GAME);
            const UiDropMenuEntryCreate record = {nullptr, 0, TextEncode(entries[i].text)};
            const UiDropMenuEntry       entry = {entries[i].kind, nullptr, (uintptr_t)&record};
            FrameSendMsg(menu, disabled ? UI_DROPMENU_MSG_ADD_DISABLED_ENTRY : UI_DROPMENU_MSG_ADD_ENTRY, &entry, nullptr);
        }
    }
    void Choose(uint32_t kind) {
        // The load and save messages carry 1 for equipment and 0 for skills, which TypeOfValue
        // turns back into a type. The manage message carries the type itself, or 2 for none.
        const uint32_t value = m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? 1 : 0;
        switch (kind) {
        case TEMPLATES_STORAGE_CODE: {
            if (m_type == TYPE_NONE)
                break;
            // Carries neither code nor name, so the dialog has only the agent's build to show, if
            // there is an agent.
            const UiMsgTemplateRequest request = {m_agent, m_type, nullptr, nullptr};
            UiMsgBroadcast<UI_MSG_TEMPLATE_REQUEST>(&request);
            break;
        }
        case TEMPLATES_STORAGE_LOAD: UiMsgBroadcast<UI_MSG_TEMPLATE_LOAD_OPEN>({value, m_agent}); break;
        case TEMPLATES_STORAGE_MANAGE: UiMsgBroadcast<UI_MSG_TEMPLATE_MANAGE_OPEN>({m_type == TYPE_NONE ? 2u : m_type, 0}); break;
        case TEMPLATES_STORAGE_SAVE: UiMsgBroadcast<UI_MSG_TEMPLATE_SAVE_OPEN>({value, m_agent}); break;
        }
    }

    AgentId  m_agent = 0;
    uint32_t m_type = TYPE_NONE;
};

}  // namespace

// A three-way comparison: below 0, 0 or above 0. Numbers inside names count by value, so "Set 2"
// comes before "Set 10". Null comes before any text, the empty one included, and two nulls are
// equal.
int TemplatesNameCompare(const wchar_t* a, const wchar_t* b) {
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    // Only A to Z are folded, so the order does not depend on the locale; other letters compare by
    // their character codes.
    auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? (wchar_t)(c - L'A' + L'a') : c; };
    auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    while (*a && *b) {
        if (digit(*a) && digit(*b)) {
            // Runs of digits by value: leading zeros skipped, then the
            // longer run is larger, then the first differing digit.
            while (*a == L'0' && digit(a[1]))
                ++a;
            // The last digit of a run is kept even if it is a zero, so "000" compares as "0" and
            // not as an empty run.
            while (*b == L'0' && digit(b[1]))
                ++b;
            const wchar_t *ea = a, *eb = b;
            while (digit(*ea))
                ++ea;
            while (digit(*eb))
                ++eb;
            // Comparing lengths and then digits needs no conversion to a number, so a run of any
            // length cannot overflow.
            if (ea - a != eb - b)
                return ea - a < eb - b ? -1 : 1;
            for (; a < ea; ++a, ++b)
                if (*a != *b)
                    return *a < *b ? -1 : 1;
            // The runs were equal and equally long, so both pointers now stand just past them and
            // the comparison goes on from there.
            continue;
        }
        const wchar_t ca = fold(*a), cb = fold(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++a;
        ++b;
    }
    // At least one text has ended here; the one with characters left is the larger, so "Bow" comes
    // before "Bow 2".
    return *a ? 1 : *b ? -1 : 0;
}

FrameId TemplatesListGetItems(FrameId list) {
    // The same lookup as List::Items for callers that hold only the frame; a null list or a
    // missing view gives 0.
    const FrameId view = list ? FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW) : 0;
    return view ? CtlViewGetPage(view) : 0;
}

int32_t TemplatesListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<List>(hdr, payload, reply);
}

int32_t TemplatesTipProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Tip>(hdr, payload, reply);
}

int32_t TemplatesStorageMenuProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<StorageMenu>(hdr, payload, reply);
}
