// The template load dialogs (floating dialogs TempltLoadSkill and
// TempltLoadEquip): one type's folder tree, the selected template's summary,
// and loading it onto the target agent through the template rules.  The
// create parameter is the UiMsgTemplateOpen that asked for it {type, agent}.
// Every load is reported in chat channel 10, and the dialog closes.
#pragma once

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    TEMPLATES_LOAD_CHILD_CANCEL = 0,
    TEMPLATES_LOAD_CHILD_LOAD = 1,
    TEMPLATES_LOAD_CHILD_OPEN_DIR = 2,
    TEMPLATES_LOAD_CHILD_REFRESH = 3,
    TEMPLATES_LOAD_CHILD_LIST = 4,
    TEMPLATES_LOAD_CHILD_SUMMARY = 5,
    TEMPLATES_LOAD_CHILD_NOTICE = 6,  // the agent left: loading is off
};

// The chat channel the template dialogs report in.
constexpr uint32_t TEMPLATES_REPORT_CHANNEL = 10;

int32_t TemplatesLoadProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The folder rule the template dialogs share: a selected template shows the
// action button and hides the open-folder button; a folder, ".." or nothing
// selected does the reverse, the open-folder button reading 59775 for a
// folder and 27 for "..".
struct TemplatesListSelection;
void TemplatesApplyFolderRule(FrameId action, FrameId openDir, const TemplatesListSelection& selection);

// What the load and save dialogs share besides the folder rule; each takes
// the dialog's own child codes.
//
// The coded name a dialog reports `agent` by: its own, or text 3 (with a
// log line naming `dialog`) when it has none.
const wchar_t* TemplatesDialogAgentName(AgentId agent, const char* dialog);
// The dialog's folder list of `type`'s templates and the summary under it,
// both for `agent`.
void TemplatesDialogCreateBrowser(FrameId dialog, int32_t listCode, int32_t summaryCode, AgentId agent,
                                  uint32_t type);
// The list's selection; nothing selected ({0, 1}) without a list.
TemplatesListSelection TemplatesDialogSelection(FrameId list);
// The coded notice in the warning colour over the dialog's other children,
// made once.
void TemplatesDialogShowNotice(FrameId dialog, int32_t code, const wchar_t* coded);
// In client coordinates that run up from the bottom edge: the summary from
// `y` up, the list over the rest (at least 120 high), the notice along the
// top edge.
void TemplatesDialogPlaceBrowser(FrameId dialog, int32_t summaryCode, int32_t listCode, int32_t noticeCode, float y,
                                 float width, float height);
