// The drop menu: a button that opens a list of entries below it.  The menu
// keeps no entries of its own: the list exists only while it is open, and
// the owner fills it each time it hears UI_DROPMENU_NOTIFY_OPENING.
// Choosing an entry closes the list and tells the owner the entry's data.
//
// With it come the button it normally wears (the toggle) and the entry it
// normally lists (an optional icon and a coded text).
#pragma once

#include "engine/frame/frtree.h"
#include "vx/ui/controls/uictlinput.h"

#include <stdint.h>

// ---- Drop menu ---------------------------------------------------------------------

// Children.  The list is a frame list dressed as a tip (UiCtlTipProc).
constexpr int32_t UI_DROPMENU_CHILD_BUTTON = 0;
constexpr int32_t UI_DROPMENU_CHILD_LIST = 1;

// The create parameter (required): the button's procedure and its create
// parameter.  The button tells the menu UI_DROPMENU_TOGGLE_NOTIFY_ON and
// _OFF and takes UI_DROPMENU_TOGGLE_MSG_SET_ON, as the toggle does.
struct UiDropMenuCreate {
    FrameProc buttonProc;
    uintptr_t buttonParam;
};

// An entry (payload of the add messages): its data, told to the owner when
// it is chosen; its procedure (null: UiCtlDropMenuEntryProc) and that
// procedure's create parameter.  An entry notifies its list with 6 when
// it is chosen.
struct UiDropMenuEntry {
    uint32_t  userData;
    FrameProc proc;
    uintptr_t createParam;
};

// Control messages; adding needs the list open (in the owner's
// UI_DROPMENU_NOTIFY_OPENING).
constexpr uint32_t UI_DROPMENU_MSG_ADD_ENTRY = 70;           // payload: const UiDropMenuEntry*
constexpr uint32_t UI_DROPMENU_MSG_ADD_DISABLED_ENTRY = 71;  // payload: const UiDropMenuEntry*
constexpr uint32_t UI_DROPMENU_MSG_ADD_SEPARATOR = 72;       // payload: the procedure, null: the divider
constexpr uint32_t UI_DROPMENU_MSG_GET_BUTTON = 73;          // reply: FrameId*
constexpr uint32_t UI_DROPMENU_MSG_CLEAR = 74;               // an open list empties and is filled again
constexpr uint32_t UI_DROPMENU_MSG_SET_BUTTON_IMAGE = 75;    // payload: the toggle's image index

// Notifications to the owner.
constexpr uint32_t UI_DROPMENU_NOTIFY_OPENING = 6;  // add the entries now
constexpr uint32_t UI_DROPMENU_NOTIFY_CHOSEN = 7;   // data: the entry's userData

int32_t UiCtlDropMenuProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Toggle --------------------------------------------------------------------------

// Its look (the create parameter; kept, not copied; null draws nothing):
// the background while on and while off, the hover glow while off, and the
// image while on and while off, whose region is image 0 of a row of images.
struct UiDropMenuToggleSkin {
    UiSkinArt backgroundOn, backgroundOff, hover, imageOn, imageOff;
};

constexpr uint32_t UI_DROPMENU_TOGGLE_STYLE_NO_MOUSE = 0x1000;  // transparent to the mouse, no background
constexpr float    UI_DROPMENU_TOGGLE_MAX_SIDE = 24;

constexpr uint32_t UI_DROPMENU_TOGGLE_MSG_SET_HOVER = 70;  // payload: non-zero draws it hovered
constexpr uint32_t UI_DROPMENU_TOGGLE_MSG_SET_IMAGE = 71;  // payload: the image index
constexpr uint32_t UI_DROPMENU_TOGGLE_MSG_SET_ON = 72;     // payload: non-zero on

constexpr uint32_t UI_DROPMENU_TOGGLE_NOTIFY_OFF = 6;
constexpr uint32_t UI_DROPMENU_TOGGLE_NOTIFY_ON = 7;

// A press of the primary button turns it on or off and tells the parent.
int32_t UiCtlDropMenuToggleProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Entry ---------------------------------------------------------------------------

// The create parameter (required): an icon's procedure and parameter (null:
// none; it takes control message 70 with non-zero while lit), and a coded
// text (null: none).
struct UiDropMenuEntryCreate {
    FrameProc      iconProc;
    uintptr_t      iconParam;
    const wchar_t* codedText;
};

constexpr int32_t  UI_DROPMENU_ENTRY_CHILD_ICON = 0;
constexpr int32_t  UI_DROPMENU_ENTRY_CHILD_TEXT = 1;
constexpr uint32_t UI_DROPMENU_ENTRY_MSG_ICON_LIT = 70;  // sent to the icon
constexpr uint32_t UI_DROPMENU_ENTRY_NOTIFY_CHOSEN = 6;

int32_t UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
