// The template manager (floating dialog TempltManage): one page for each
// template type's folder tree, where stored templates are deleted and
// renamed.  The create parameter is the UiMsgTemplateOpen that asked for
// it; its value picks the first page (1 equipment, 0 or 2 skills).  Every
// delete and rename is reported in chat channel 10.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    TEMPLATES_MANAGE_CHILD_TABS = 0,
};

// The tab control's pages.
enum : int32_t {
    TEMPLATES_MANAGE_PAGE_SKILLS = 0,
    TEMPLATES_MANAGE_PAGE_EQUIP = 1,
};

// A page's children.
enum : int32_t {
    TEMPLATES_MANAGE_CHILD_CLOSE = 0,
    TEMPLATES_MANAGE_CHILD_DELETE = 1,
    TEMPLATES_MANAGE_CHILD_OPEN_DIR = 2,
    TEMPLATES_MANAGE_CHILD_REFRESH = 3,
    TEMPLATES_MANAGE_CHILD_RENAME = 4,
    TEMPLATES_MANAGE_CHILD_LIST = 5,
    TEMPLATES_MANAGE_CHILD_RENAME_DIALOG = 6,
};

// The rename dialog's children.
enum : int32_t {
    TEMPLATES_RENAME_CHILD_CANCEL = 0,
    TEMPLATES_RENAME_CHILD_RENAME = 1,
    TEMPLATES_RENAME_CHILD_EDIT = 2,
    TEMPLATES_RENAME_CHILD_LABEL = 3,
};

int32_t TemplatesManageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
