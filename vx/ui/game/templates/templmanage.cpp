// The template manager and its rename dialog.
#include "vx/ui/game/templates/templmanage.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictltab.h"
#include "vx/ui/game/templates/templcode.h"
#include "vx/ui/game/templates/templhelpers.h"
#include "vx/ui/game/templates/templlist.h"
#include "vx/ui/game/templates/templload.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <string>

namespace templmanage {

// Shows stored templates on two tabbed pages and lets the player delete or rename the selected
// one. Manage builds the tab control and adds two pages run by the same class, told apart by the
// type in their create parameter. A Page reads its list's selection afresh whenever it updates its
// buttons or acts on a template, so it keeps no copy that could go stale. Rename opens as a child
// of the page; it gets the template id when created and asks the page for folder and type through
// notifications, which the page answers by writing through the pointer they carry. A close request
// goes up from the page through the tab control to Manage, which broadcasts it.
constexpr uint32_t TEXT_CLOSE = 40, TEXT_DELETE = 54202, TEXT_OPEN_DIR = 59775, TEXT_REFRESH = 59046;
constexpr uint32_t TEXT_RENAME = 63266, TEXT_RENAME_LABEL = 63267, TEXT_RENAME_TITLE = 63268, TEXT_CANCEL = 24;
constexpr uint32_t TEXT_SKILLS = 54206, TEXT_EQUIP = 54205;
constexpr uint32_t TEXT_DELETED = 54102, TEXT_DELETE_FILE_ERROR = 54100, TEXT_DELETE_FAILED = 54101;
constexpr uint32_t TEXT_RENAMED = 63269, TEXT_RENAME_FAILED = 63270;
constexpr uint32_t TABS_STYLE = 0x80, RENAME_STYLE = 0x30;
constexpr float    BUTTON_WIDTH = 100, WIDTH = 370, HEIGHT = 200, RENAME_WIDTH = 300;
// The edit's limit and the buffer that reads it back are both NAME_CHARS + 1, so 261; change them
// together.
constexpr unsigned NAME_CHARS = 260;

// The rename dialog asks its page with these notifications; the data
// points at what the page fills in.
constexpr uint32_t NOTIFY_GET_PATH = 6;  // wchar_t[TEMPLATES_PATH_CHARS]
constexpr uint32_t NOTIFY_GET_TYPE = 7;  // uint32_t
// A page asks the manager to close.
constexpr uint32_t NOTIFY_CLOSE = 8;

FrameId Child(FrameId frame, int32_t code) { return FrameGetChild(frame, code); }

// Buttons along the bottom edge, 100 wide, as many as each measures high;
// `left` from the left edge, `right` from the right.  Returns their height.
float PlaceButtonRow(FrameId frame, std::initializer_list<int32_t> left, std::initializer_list<int32_t> right,
                     float width) {
    // Both sides are measured before anything is placed, so the whole row gets the height of its
    // tallest button: 20 and 24 give 24 for both. With no buttons the height stays 0.
    float h = 0;
    for (const auto* side : {&left, &right})
        for (int32_t code : *side)
            if (const FrameId b = Child(frame, code))
                h = fmaxf(h, FrameMeasureUnbounded(b).y);
    // A missing button does not advance x, so the next one closes the gap.
    float x = 0;
    for (int32_t code : left)
        if (const FrameId b = Child(frame, code)) {
            FrameSetRect(b, {x, 0}, {BUTTON_WIDTH, h});
            x += BUTTON_WIDTH;
        }
    // The right side is filled from the edge inward, so the first code listed ends up outermost:
    // at width 500 it starts at 400 and a second one at 300.
    x = width;
    for (int32_t code : right)
        if (const FrameId b = Child(frame, code)) {
            x -= BUTTON_WIDTH;
            FrameSetRect(b, {x, 0}, {BUTTON_WIDTH, h});
        }
    return h;
}

// ---- The rename dialog ------------------------------------------------------------------

class Rename : public UiCtlBase {
public:
    // The create parameter is the template's id itself, not a pointer. With id 0 the dialog still
    // opens, with an empty old name, and Apply then reports a failure without calling the store.
    void OnCreate(const FrameMsgCreate* create) override {
        m_template = create ? (uint32_t)create->createParam : 0;
        const wchar_t* name = m_template ? AccountCliTemplateGetName(m_template) : nullptr;
        // A copy, because Apply reports the old name after the store has been asked to change it.
        m_oldName = name ? name : L"";
        const FrameId id = frameId;
        FrameSetTitle(id, TextEncodeParams(TEXT_RENAME_TITLE, TEXT_PARAM_STR1, m_oldName.c_str(), 0));
        for (const auto& b : {std::pair<int32_t, uint32_t>{TEMPLATES_RENAME_CHILD_CANCEL, TEXT_CANCEL},
                              {TEMPLATES_RENAME_CHILD_RENAME, TEXT_RENAME}})
            if (const FrameId button = FrameCreate(id, 0, b.first, UiCtlBtnProc, 0, nullptr))
                CtlBtnSetCodedText(button, TextEncode(b.second));
        // The edit starts empty, so the button starts off; the edit's change notification turns it
        // on.
        if (const FrameId rename = Child(id, TEMPLATES_RENAME_CHILD_RENAME))
            FrameEnable(rename, 0);
        FrameCreate(id, 0, TEMPLATES_RENAME_CHILD_LABEL, CtlTextProc, (uintptr_t)TextEncode(TEXT_RENAME_LABEL),
                    nullptr);
        if (const FrameId edit = FrameCreate(id, 0, TEMPLATES_RENAME_CHILD_EDIT, UiCtlEditProc, 0, nullptr)) {
            CtlEditSetMaxChars(edit, NAME_CHARS + 1);
            FrameSetFocus(edit);
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        // The edit is sorted out first and returns, so its notification ids are not compared with
        // the button's click id further down.
        if (n->controlId == TEMPLATES_RENAME_CHILD_EDIT) {
            if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                if (const FrameId rename = Child(frameId, TEMPLATES_RENAME_CHILD_RENAME))
                    FrameEnable(rename, Typed().empty() ? 0 : 1);
            } else if (n->notifyId == CTL_EDIT_NOTIFY_ENTER && !Typed().empty()) {
                // Enter does not pass through the button, so its disabled state gives no cover
                // here: the condition tests for an empty name itself. Apply can destroy the
                // dialog, so nothing after it may use the frame.
                Apply();
            }
            return;
        }
        if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (n->controlId == TEMPLATES_RENAME_CHILD_RENAME)
            Apply();
        else if (n->controlId == TEMPLATES_RENAME_CHILD_CANCEL)
            FrameDestroy(frameId);
    }
    // The width is fixed at 300 and the height is the sum of label, edit and button: 16, 24 and 30
    // give 300 by 70. Without a place for the result no answer is given.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        float h = 0;
        // Both are measured at the width they will be laid out in, since a height can depend on
        // the width.
        for (int32_t code : {TEMPLATES_RENAME_CHILD_LABEL, TEMPLATES_RENAME_CHILD_EDIT})
            if (const FrameId c = Child(frameId, code))
                h += FrameMeasure(c, {RENAME_WIDTH, 0}).y;
        if (const FrameId b = Child(frameId, TEMPLATES_RENAME_CHILD_RENAME))
            h += FrameMeasureUnbounded(b).y;
        *m->result = {RENAME_WIDTH, h};
        Answer(1);
    }
    // The buttons at the bottom, the edit above them, the label on top.
    void OnLayout(const FrameMsgLayout* l) override {
        if (l) {
            // The row's height is where the stacking starts. With a row of 30, an edit of 24 and a
            // label of 16, the edit lies at y 30 and the label at y 54.
            float y = PlaceButtonRow(frameId, {TEMPLATES_RENAME_CHILD_RENAME}, {TEMPLATES_RENAME_CHILD_CANCEL},
                                     l->width);
            for (int32_t code : {TEMPLATES_RENAME_CHILD_EDIT, TEMPLATES_RENAME_CHILD_LABEL})
                if (const FrameId c = Child(frameId, code)) {
                    const float h = FrameMeasure(c, {l->width, 0}).y;
                    FrameSetRect(c, {0, y}, {l->width, h});
                    y += h;
                }
        }
        Answer(0);
    }

private:
    std::wstring Typed() const {
        // Zeroed, so a missing edit reads as an empty name, which the callers already refuse.
        wchar_t text[NAME_CHARS + 1] = {};
        if (const FrameId edit = Child(frameId, TEMPLATES_RENAME_CHILD_EDIT))
            CtlEditGetText(edit, NAME_CHARS + 1, text);
        return text;
    }
    // The new name lies in the page's current folder.  The store leaves the
    // error at its preset only when the template was saved under the new
    // name and the old file removed: anything else is a failure.
    void Apply() {
        // Builds the full new name, has the store rename the template, reports the outcome in chat
        // and closes the dialog. Success and failure both close it; an empty name leaves it open.
        const std::wstring typed = Typed();
        if (!ALWAYS_TEXT(!typed.empty(), "templateName[0]"))
            return;
        const FrameId id = frameId;
        wchar_t       path[TEMPLATES_PATH_CHARS] = {};
        // The page must fill the buffer before this call returns, as the pointer is to a local. If
        // no list answers, the path stays empty and the typed name is used alone.
        FrameNotify(id, NOTIFY_GET_PATH, (uintptr_t)path, 0);
        // The buffer is filled elsewhere; this terminator keeps the string below from reading past
        // the end if all places were used.
        path[TEMPLATES_PATH_CHARS - 1] = 0;
        // Nothing is put between the two parts, so the path must bring its own trailing separator:
        // "Builds\" and "Axe" give "Builds\Axe".
        const std::wstring full = std::wstring(path) + typed;
        // The rename call's outcome is read from this variable alone, so it must be preset before
        // the call. Without a template the error is set by hand to force the failure report.
        uint32_t           error = ACCOUNT_TEMPLATE_ERROR_NONE;
        if (m_template)
            AccountCliTemplateRename(m_template, full.c_str(), &error);
        else
            error = ACCOUNT_TEMPLATE_ERROR_FILE;
        // The preset lies outside the valid types and stands for no answer; the next lookup turns
        // it into 0, so it is not asked for a type that does not exist.
        uint32_t type = ACCOUNT_TEMPLATE_TYPES;
        FrameNotify(id, NOTIFY_GET_TYPE, (uintptr_t)&type, 0);
        const wchar_t* typeText = TemplatesGetTypeText(0, type < ACCOUNT_TEMPLATE_TYPES ? type : 0);
        // The success text names the old name and the full new path. The failure text names just
        // the old one, as the template did not take the new name.
        const wchar_t* report =
            error == ACCOUNT_TEMPLATE_ERROR_NONE
                ? TextEncodeParams(TEXT_RENAMED, TEXT_PARAM_CODED1, typeText, TEXT_PARAM_STR1 + 1, m_oldName.c_str(),
                                   TEXT_PARAM_STR1 + 2, full.c_str(), 0)
                : TextEncodeParams(TEXT_RENAME_FAILED, TEXT_PARAM_CODED1, typeText, TEXT_PARAM_STR1 + 1,
                                   m_oldName.c_str(), 0);
        LinksGet<UiLinks>().commPrintCoded(TEMPLATES_REPORT_CHANNEL, report);
        // The calls above may have led to the dialog's destruction already, so the frame is tested
        // first and not destroyed twice.
        if (FrameIsValid(id) && !FrameIsDestroying(id))
            FrameDestroy(id);
    }

    // 0 means no template.
    uint32_t     m_template = 0;
    std::wstring m_oldName;
};

int32_t RenameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Rename>(hdr, payload, reply);
}

// ---- A page: one type's templates -------------------------------------------------------

class Page : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // Whatever is not equipment becomes skills, so m_type holds one of the two valid types
        // from here on.
        m_type = create && create->createParam == ACCOUNT_TEMPLATE_TYPE_EQUIP ? ACCOUNT_TEMPLATE_TYPE_EQUIP
                                                                             : ACCOUNT_TEMPLATE_TYPE_SKILL;
        const FrameId id = frameId;
        const struct {
            int32_t  code;
            uint32_t text;
        } buttons[] = {{TEMPLATES_MANAGE_CHILD_CLOSE, TEXT_CLOSE},
                       {TEMPLATES_MANAGE_CHILD_DELETE, TEXT_DELETE},
                       {TEMPLATES_MANAGE_CHILD_OPEN_DIR, TEXT_OPEN_DIR},
                       {TEMPLATES_MANAGE_CHILD_REFRESH, TEXT_REFRESH},
                       {TEMPLATES_MANAGE_CHILD_RENAME, TEXT_RENAME}};
        // Open-folder is created hidden because it lies in the same place as delete; Evaluate then
        // decides which of the two shows.
        for (const auto& b : buttons)
            if (const FrameId button = FrameCreate(id, b.code == TEMPLATES_MANAGE_CHILD_OPEN_DIR ? FRAME_STYLE_HIDDEN : 0,
                                                   b.code, UiCtlBtnProc, 0, nullptr))
                CtlBtnSetCodedText(button, TextEncode(b.text));
        // The type travels in the pointer argument as a plain number, so the receiver must not
        // dereference it. It is set before Evaluate reads the list's selection.
        if (const FrameId list = FrameCreate(id, 0, TEMPLATES_MANAGE_CHILD_LIST, TemplatesListProc, 0, nullptr))
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, (const void*)(uintptr_t)m_type, nullptr);
        // Comes last because it looks up the list and the buttons made above.
        Evaluate();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId list = Child(frameId, TEMPLATES_MANAGE_CHILD_LIST);
        // Answers the rename dialog's questions. The path request hands the dialog's buffer
        // straight to the list, so the buffer needs TEMPLATES_PATH_CHARS places; the type is
        // written here. With no list the buffer is left as it was.
        if (n->controlId == TEMPLATES_MANAGE_CHILD_RENAME_DIALOG) {
            if (n->notifyId == NOTIFY_GET_PATH && n->notifyData && list)
                FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, (void*)n->notifyData);
            else if (n->notifyId == NOTIFY_GET_TYPE && n->notifyData)
                *(uint32_t*)n->notifyData = m_type;
            return;
        }
        // The notification's id is not looked at: whatever the list reports, the buttons are
        // worked out again from its current selection.
        if (n->controlId == TEMPLATES_MANAGE_CHILD_LIST) {
            Evaluate();
            return;
        }
        if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        switch (n->controlId) {
        // The page does not close anything itself. The tab control passes this on, and
        // Manage::OnNotify picks it up.
        case TEMPLATES_MANAGE_CHILD_CLOSE: FrameNotify(frameId, NOTIFY_CLOSE, 0, 0); break;
        case TEMPLATES_MANAGE_CHILD_DELETE: DeleteSelected(); break;
        case TEMPLATES_MANAGE_CHILD_RENAME: OpenRename(); break;
        case TEMPLATES_MANAGE_CHILD_OPEN_DIR:
            // Opening a folder changes what is selected, so the buttons are evaluated after the
            // message and not before.
            if (list)
                FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN_DIR, nullptr, nullptr);
            Evaluate();
            break;
        case TEMPLATES_MANAGE_CHILD_REFRESH:
            if (list)
                FrameSendMsg(list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
            Evaluate();
            break;
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l) {
            // Delete and open-folder share one place: the folder rule shows one.
            const float y = PlaceButtonRow(frameId, {TEMPLATES_MANAGE_CHILD_REFRESH, TEMPLATES_MANAGE_CHILD_RENAME},
                                           {TEMPLATES_MANAGE_CHILD_CLOSE}, l->width);
            // These two are left out of the row call, which would set them side by side. Their
            // place, 200 to 300, comes right after refresh and rename, so it must move if that
            // left group changes.
            for (int32_t code : {TEMPLATES_MANAGE_CHILD_DELETE, TEMPLATES_MANAGE_CHILD_OPEN_DIR})
                if (const FrameId b = Child(frameId, code))
                    FrameSetRect(b, {2 * BUTTON_WIDTH, 0}, {BUTTON_WIDTH, y});
            // The list gets what the buttons leave, but not less than nothing: height 20 with a
            // row of 28 gives 0, not -8.
            if (const FrameId list = Child(frameId, TEMPLATES_MANAGE_CHILD_LIST))
                FrameSetRect(list, {0, y}, {l->width, fmaxf(l->height - y, 0)});
        }
        Answer(0);
    }

private:
    TemplatesListSelection Selection() const {
        return TemplatesDialogSelection(Child(frameId, TEMPLATES_MANAGE_CHILD_LIST));
    }
    // A template offers delete and rename; a folder or ".." offers to open it.
    void Evaluate() {
        // The pair reads as follows: {5, 1} is template 5, {5, 0} is folder 5, {0, 0} is ".." and
        // {0, 1} is nothing selected. So isTemplate alone does not prove that there is a template;
        // the id must be tested too.
        const TemplatesListSelection s = Selection();
        const FrameId                del = Child(frameId, TEMPLATES_MANAGE_CHILD_DELETE);
        TemplatesApplyFolderRule(del, Child(frameId, TEMPLATES_MANAGE_CHILD_OPEN_DIR), s);
        if (del)
            FrameEnable(del, s.isTemplate && s.id ? 1 : 0);
        if (const FrameId rename = Child(frameId, TEMPLATES_MANAGE_CHILD_RENAME))
            FrameEnable(rename, s.isTemplate && s.id ? 1 : 0);
    }
    void DeleteSelected() {
        // Deletes the selected template without asking back, reports the result in chat and brings
        // list and buttons up to date.
        const TemplatesListSelection s = Selection();
        if (!ALWAYS_TEXT(s.isTemplate && s.id, "selectMsg.isTemplate && selectMsg.id"))
            return;
        const wchar_t*     stored = AccountCliTemplateGetName(s.id);
        // The name is copied before the delete, because the report needs it when the store may no
        // longer have it.
        const std::wstring name = stored ? stored : L"";
        uint32_t           error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const bool         deleted = AccountCliTemplateDelete(s.id, &error);
        // The return value decides first; the error code just tells a file failure from the other
        // failures.
        const uint32_t     text = deleted                                ? TEXT_DELETED
                                : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_DELETE_FILE_ERROR
                                                                       : TEXT_DELETE_FAILED;
        LinksGet<UiLinks>().commPrintCoded(TEMPLATES_REPORT_CHANNEL,
                                           TextEncodeParams(text, TEXT_PARAM_CODED1, TemplatesGetTypeText(0, m_type),
                                                            TEXT_PARAM_STR1 + 1, name.c_str(), 0));
        // Refresh also runs after a failed delete. It must come before Evaluate, which reads the
        // selection the refreshed list is left with.
        if (const FrameId list = Child(frameId, TEMPLATES_MANAGE_CHILD_LIST))
            FrameSendMsg(list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
        Evaluate();
    }
    void OpenRename() {
        const TemplatesListSelection s = Selection();
        if (!s.isTemplate || !s.id)
            return;
        // Both dialogs would use the same child code, so an open one goes first. The new one then
        // works on the template selected now.
        if (const FrameId open = Child(frameId, TEMPLATES_MANAGE_CHILD_RENAME_DIALOG))
            FrameDestroy(open);
        // The dialog keeps this id even if the selection changes later. The folder is not fixed in
        // the same way: it is asked for when the player confirms, so the new name lands in the
        // folder current at that moment.
        if (const FrameId dialog = FrameCreate(frameId, RENAME_STYLE, TEMPLATES_MANAGE_CHILD_RENAME_DIALOG, RenameProc,
                                               s.id, nullptr))
            FrameAddClass(dialog, UiCtlDlgProc, UI_DLG_STYLE_CLOSE);
    }

    uint32_t m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
};

int32_t PageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Page>(hdr, payload, reply);
}

// ---- The manager ------------------------------------------------------------------------

class Manage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The parameter is a pointer to the open message and may be null, unlike the pages'
        // parameter, which is the type number itself.
        const auto* param = create ? (const UiMsgTemplateOpen*)create->createParam : nullptr;
        // 2 (no type) opens the skills; the open messages carry nothing larger.
        const uint32_t value = param ? param->value : ACCOUNT_TEMPLATE_TYPES;
        // The check does not guard the code below: the page is picked by one equality test, which
        // sends whatever is not equipment to the skills.
        ALWAYS_TEXT(value <= ACCOUNT_TEMPLATE_TYPES, "initialType <= ACCOUNT_TEMPLATE_TYPES");
        const FrameId tabs = FrameCreate(frameId, TABS_STYLE, TEMPLATES_MANAGE_CHILD_TABS, UiCtlTabProc, 0, nullptr);
        if (!tabs)
            return;
        // One proc serves both pages; the last argument reaches Page::OnCreate as its create
        // parameter and sets the type there.
        CtlPageAddPage(tabs, (uintptr_t)TextEncode(TEXT_SKILLS), 0, TEMPLATES_MANAGE_PAGE_SKILLS, PageProc,
                       ACCOUNT_TEMPLATE_TYPE_SKILL);
        CtlPageAddPage(tabs, (uintptr_t)TextEncode(TEXT_EQUIP), 0, TEMPLATES_MANAGE_PAGE_EQUIP, PageProc,
                       ACCOUNT_TEMPLATE_TYPE_EQUIP);
        CtlPageShowPage(tabs, value == ACCOUNT_TEMPLATE_TYPE_EQUIP ? TEMPLATES_MANAGE_PAGE_EQUIP
                                                                   : TEMPLATES_MANAGE_PAGE_SKILLS);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != TEMPLATES_MANAGE_CHILD_TABS || n->notifyId != CTL_PAGE_NOTIFY_PAGE)
            return;
        // A page's own notification arrives wrapped in the tab control's, so there are two ids to
        // test: the outer one above and the page's here.
        const auto* page = (const CtlPageNotify*)n->notifyData;
        if (page && page->notifyId == NOTIFY_CLOSE)
            UiMsgBroadcast<UI_MSG_TEMPLATE_CLOSE>({TEMPLATES_DIALOG_MANAGE});
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // A fixed size that does not depend on the pages' contents; the page layout divides up
        // whatever it is given.
        if (m && m->result) {
            *m->result = {WIDTH, HEIGHT};
            Answer(1);
        }
    }
};

}  // namespace templmanage

int32_t TemplatesManageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<templmanage::Manage>(hdr, payload, reply);
}
