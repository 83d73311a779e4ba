// The template code dialogs (floating dialogs TempltCodeSkill and
// TempltCodeEquip): a template as code text, pasted code read back, and
// from there applying it to the controlled character, saving it, or putting
// "[name;code]" into the chat line.  The create parameter is the
// UiMsgTemplateRequest that asked for it: with an agent the dialog shows
// that agent's build (equipment once the server has sent its loadout),
// without one the code and name it carries.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    TEMPLATES_CODE_CHILD_CLOSE = 0,
    TEMPLATES_CODE_CHILD_APPLY = 1,
    TEMPLATES_CODE_CHILD_SAVE = 2,
    TEMPLATES_CODE_CHILD_LINK = 3,
    TEMPLATES_CODE_CHILD_CODE = 4,
    TEMPLATES_CODE_CHILD_NAME = 5,
    TEMPLATES_CODE_CHILD_SUMMARY = 6,
    TEMPLATES_CODE_CHILD_NAME_LABEL = 8,
    TEMPLATES_CODE_CHILD_CODE_LABEL = 9,
};

// The template dialogs' numbers (UI_MSG_TEMPLATE_CLOSE and its sisters).
enum : uint32_t {
    TEMPLATES_DIALOG_CODE_EQUIP = 0,
    TEMPLATES_DIALOG_CODE_SKILL = 1,
    TEMPLATES_DIALOG_LOAD_EQUIP = 2,
    TEMPLATES_DIALOG_LOAD_SKILL = 3,
    TEMPLATES_DIALOG_MANAGE = 4,
    TEMPLATES_DIALOG_SAVE_EQUIP = 5,
    TEMPLATES_DIALOG_SAVE_SKILL = 6,
    TEMPLATES_DIALOGS = 7,
};

// The chat line takes a link shorter than this.
constexpr unsigned TEMPLATES_LINK_CHARS = 121;

int32_t TemplatesCodeProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The chat link "[name;code]", or false when none may be made: an empty
// name, a name holding "]" or ";" (the link would read back wrong), or a
// link of TEMPLATES_LINK_CHARS characters or more.
bool TemplatesFormatLink(const wchar_t* name, const wchar_t* code, wchar_t* out, unsigned chars);
