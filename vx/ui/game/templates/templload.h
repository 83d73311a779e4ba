// The template load dialogs (floating dialogs TempltLoadSkill and
// TempltLoadEquip): one type's folder tree, the selected template's summary,
// and loading it onto the target agent through the template rules.  The
// create parameter is the UiMsgTemplateOpen that asked for it {type, agent}.
// Every load is reported in chat channel 10, and the dialog closes.
#pragma once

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
