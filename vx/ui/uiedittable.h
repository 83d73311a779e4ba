// The account window's table of child controls: one row per child, its
// position the child code, with the window states (bit n: state n) in which
// the child exists, and how the window treats it on entering a state.  The
// window walks the table on every state it enters (UiEditControlsApply) and
// while it waits for the server (UiEditControlsEnable).
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

struct UiEditControl {
    const wchar_t* name;  // null: no child has this code
    FrameProc      proc;
    uint32_t       states;
    int32_t        depthLayer;  // given at creation
    uint32_t       flags;       // UI_EDIT_CONTROL_*
    uint32_t       panel;       // non-zero: the panel class is added at creation
};
constexpr uint32_t UI_EDIT_CONTROL_FOCUS = 0x1;  // takes the focus on entering its states
constexpr uint32_t UI_EDIT_CONTROL_BACK = 0x2;   // shown only while the state has a back link
constexpr uint32_t UI_EDIT_CONTROL_NEXT = 0x4;   // enabled only while the state has a next link

constexpr uint32_t UiEditState(unsigned state) { return 1u << state; }
// The account-type pages (15 to 21), one of which the window opens on, and
// the pages showing the account's web pane (4 to 10).
constexpr uint32_t UI_EDIT_TYPE_STATES = 0x3F8000;
constexpr uint32_t UI_EDIT_WEB_STATES = 0x7F0;
// Every page offers exactly one of Cancel (the type pages and the password
// reset, 13 and 14) and Back (the web pages, the address, password and
// e-mail pages, 2, 3 and 11).
constexpr uint32_t UI_EDIT_CANCEL_STATES = UI_EDIT_TYPE_STATES | UiEditState(13) | UiEditState(14);
constexpr uint32_t UI_EDIT_BACK_STATES = UI_EDIT_WEB_STATES | UiEditState(2) | UiEditState(3) | UiEditState(11);
constexpr uint32_t UI_EDIT_BORDER_STATES = UI_EDIT_TYPE_STATES;
constexpr unsigned UI_EDIT_STATES = 22;  // 0 to 21
constexpr uint32_t UI_EDIT_ALL_STATES = (1u << UI_EDIT_STATES) - 1;
static_assert(!(UI_EDIT_CANCEL_STATES & UI_EDIT_BACK_STATES), "no page offers both Cancel and Back");

constexpr int32_t UI_EDIT_CHILD_CANCEL = 7;
constexpr int32_t UI_EDIT_CHILD_BACK = 11;
constexpr int32_t UI_EDIT_CHILD_BORDER = 22;
constexpr unsigned UI_EDIT_CONTROLS = 24;

// The row of a child code; null (with an assertion) past the table.
const UiEditControl* UiEditControlGet(int32_t childCode);

// Entering state: each row's child is shown (created at its first state,
// with its panel class and depth layer) or hidden, never destroyed; then
// the focus, next and back flags are applied.
void UiEditControlsApply(FrameId window, uint32_t state, bool hasNext, bool hasBack);
// Every existing child enabled or disabled; a next row, when enabling, only
// with a next link.
void UiEditControlsEnable(FrameId window, bool enable, bool hasNext);
// The same walks over another screen's table of rows (row n: child code n).
void UiEditControlsApplyTable(FrameId window, const UiEditControl* rows, unsigned count, uint32_t state,
                              bool hasNext, bool hasBack);
void UiEditControlsEnableTable(FrameId window, const UiEditControl* rows, unsigned count, bool enable,
                               bool hasNext);

// The account screens' classes: Cancel (text 24) and Back (text 27) on the
// UI button, and the border, a panel the mouse passes through.  Next is the
// wizard's kind (CrBtnNextProc).
int32_t UiBtnCancelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiBtnPrevProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The account screens' own default buttons: create the account (text 447)
// and ask for the password reset (text 31).
int32_t UiActBtnCreateProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiActBtnResetProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t ActEditBorderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
