// The template save dialogs (floating dialogs TempltSaveSkill and
// TempltSaveEquip): a build stored under a typed name in the type's folder
// tree.  The create parameter is the UiMsgTemplateOpen that asked for it:
// with an agent, that agent's current build (equipment once the server has
// sent its loadout; save stays off until then), without one the record it
// carries.  Every save is reported in chat channel 10, and the dialog closes.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    TEMPLATES_SAVE_CHILD_CANCEL = 0,
    TEMPLATES_SAVE_CHILD_OPEN_DIR = 1,
    TEMPLATES_SAVE_CHILD_SAVE = 2,
    TEMPLATES_SAVE_CHILD_REFRESH = 3,
    TEMPLATES_SAVE_CHILD_NAME = 4,
    TEMPLATES_SAVE_CHILD_LIST = 5,
    TEMPLATES_SAVE_CHILD_SUMMARY = 6,
    TEMPLATES_SAVE_CHILD_NOTICE = 7,  // the agent left before its build arrived
    TEMPLATES_SAVE_CHILD_LABEL = 8,
};

int32_t TemplatesSaveProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
