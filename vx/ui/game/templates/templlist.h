// The template list (one type's folder tree of the template store: folders,
// "..", then templates, each template flagged when it cannot be read or
// applied to the list's agent), the template tip over its entries, and the
// storage menu button that opens the template dialogs.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr unsigned TEMPLATES_PATH_CHARS = 260;

// The list's messages.
constexpr uint32_t TEMPLATES_LIST_MSG_GET_PATH = 70;   // reply: wchar_t[TEMPLATES_PATH_CHARS]
constexpr uint32_t TEMPLATES_LIST_MSG_GET_SELECTION = 71;  // reply: TemplatesListSelection*
constexpr uint32_t TEMPLATES_LIST_MSG_OPEN_DIR = 72;   // opens the selected folder
constexpr uint32_t TEMPLATES_LIST_MSG_REFRESH = 73;
constexpr uint32_t TEMPLATES_LIST_MSG_SELECT = 74;     // const TemplatesListSelection*
constexpr uint32_t TEMPLATES_LIST_MSG_SET_AGENT = 75;  // agent (value)
constexpr uint32_t TEMPLATES_LIST_MSG_SET_TYPE = 76;   // template type (value); ACCOUNT_TEMPLATE_TYPES: none

// Its notifications to the parent.
constexpr uint32_t TEMPLATES_LIST_NOTIFY_CLICKED = 6;     // data: a template's id, 0 after a folder was entered
constexpr uint32_t TEMPLATES_LIST_NOTIFY_ACTIVATED = 7;   // a template was double-clicked
constexpr uint32_t TEMPLATES_LIST_NOTIFY_SELECTION = 8;   // data: const TemplatesListSelection*

struct TemplatesListSelection {
    uint32_t id;          // a folder's or a template's; 0 with isTemplate 0: ".."
    uint32_t isTemplate;  // {0, 1}: nothing selected
};

enum : int32_t {
    TEMPLATES_LIST_CHILD_VIEW = 0,
    TEMPLATES_LIST_CHILD_PATH = 1,
    TEMPLATES_LIST_CHILD_WAIT = 2,
};

// Entry codes: a folder id x 2, a template id x 2 + 1; ".." is 0.
inline int32_t TemplatesListCode(uint32_t id, bool isTemplate) { return (int32_t)(id * 2 + (isTemplate ? 1 : 0)); }

int32_t TemplatesListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The list's frame list (the view's page), for the dialogs' tests.
FrameId TemplatesListGetItems(FrameId list);
// Entry queries.
constexpr uint32_t TEMPLATES_ENTRY_MSG_IS_DIR = 72;     // reply: uint32_t
constexpr uint32_t TEMPLATES_ENTRY_MSG_GET_NAME = 73;   // reply: const wchar_t**
constexpr uint32_t TEMPLATES_ENTRY_MSG_GET_ERROR = 74;  // reply: uint32_t
constexpr uint32_t TEMPLATES_ENTRY_MSG_SET_AGENT = 75;  // agent (value)

// The template tip; create parameter const TemplatesTipCreate*.
struct TemplatesTipCreate {
    uint32_t templateId;
    uint32_t agent;
};
int32_t TemplatesTipProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Natural order of two names: ASCII letters folded, runs of digits by value
// ("b2" before "b10"); negative, 0 or positive.
int TemplatesNameCompare(const wchar_t* a, const wchar_t* b);

// ---- The storage menu ----------------------------------------------------------------

constexpr uint32_t TEMPLATES_STORAGE_MSG_SET_AGENT = 70;  // agent (value)
constexpr uint32_t TEMPLATES_STORAGE_MSG_SET_TYPE = 71;   // template type (value); ACCOUNT_TEMPLATE_TYPES: none
constexpr int32_t  TEMPLATES_STORAGE_CHILD_MENU = 0;
// The entries' kinds (the data a chosen entry tells).
enum : uint32_t {
    TEMPLATES_STORAGE_CODE = 0,
    TEMPLATES_STORAGE_LOAD = 1,
    TEMPLATES_STORAGE_MANAGE = 2,
    TEMPLATES_STORAGE_SAVE = 3,
};
int32_t TemplatesStorageMenuProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
