// Character select: the pre-game scene's child 1 after the login.  It lists
// the account's characters in slots (the scene stands their figures, the
// selector shows their cards), shows the selection's info pane, and offers
// play, create, delete, rename, account editing and log-out.  It talks to
// the login layer through the links table and to the scene only by
// notification (UI_CHSELECT_NOTIFY_*, uipregame.h).
//
// The login layer's records are outside data: a slot count from the server
// is clamped to UI_CH_SELECT_MAX_SLOTS, the saved order ("SlotOrder") is
// read within the preference's size and repaired when it names a slot twice
// or past the list.
#pragma once

#include "engine/frame/frtree.h"
#include "net/login/gccharlist.h"
#include "vx/pref/pref.h"
#include "vx/ui/char/uichmodel.h"

#include <stdint.h>

int32_t UiChSelectProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Children.
enum : int32_t {
    UI_CH_SELECT_CHILD_LOGOUT = 6,
    UI_CH_SELECT_CHILD_PLAY = 7,
    UI_CH_SELECT_CHILD_PLAY_NO_CHAR = 8,
    UI_CH_SELECT_CHILD_CREATE = 10,
    UI_CH_SELECT_CHILD_CREATE_NO_CHAR = 11,
    UI_CH_SELECT_CHILD_DELETE = 12,
    UI_CH_SELECT_CHILD_EDIT_ACCOUNT = 13,
    UI_CH_SELECT_CHILD_INFO = 14,
    UI_CH_SELECT_CHILD_DELETE_DIALOG = 15,
    UI_CH_SELECT_CHILD_RENAME = 16,         // the paid rename button
    UI_CH_SELECT_CHILD_STATUS = 17,         // online status on entering
    UI_CH_SELECT_CHILD_PAID_RENAME_DIALOG = 19,
    UI_CH_SELECT_CHILD_RENAME_DIALOG = 20,  // a new name before play
    UI_CH_SELECT_CHILD_SELECTOR = 21,
    UI_CH_SELECT_CHILD_SLOT_COUNT = 22,
    UI_CH_SELECT_CHILD_SORT = 23,
    UI_CH_SELECT_CHILD_DELETE_WAIT = 24,
    UI_CH_SELECT_CHILD_PLAY_WAIT = 25,
    UI_CH_SELECT_CHILD_ERROR = 26,
};

// Messages from the scene (besides uipregame.h's 70, 72 and 73).
constexpr uint32_t UI_CH_SELECT_MSG_PLAY_NAME = 71;  // payload: const wchar_t*, select and play

// Sort modes (CharSortOrder, and the sort box's item index).
enum : uint32_t {
    UI_CH_SORT_SAVED = 0,
    UI_CH_SORT_NAME = 1,
    UI_CH_SORT_PVP = 2,
    UI_CH_SORTS = 3,
};

constexpr uint32_t UI_CH_SELECT_MAX_SLOTS = 126;  // slot + 1 fits SlotOrder's signed byte
constexpr uint16_t UI_CH_ACCOUNT_COUNT_SLOTS = 1;
constexpr uint16_t UI_CH_ACCOUNT_COUNT_RENAMES = 89;

// 2 + the account's extra slots, at most UI_CH_SELECT_MAX_SLOTS.
uint32_t UiChSelectSlotCount();
// Paid renames left: the account's credits less those used, never below 0.
uint32_t UiChSelectRenamesLeft();

// The selector (child 21) and what passes between it and the screen.
enum : uint32_t {
    UI_CH_SELECTOR_MSG_ADD = 70,       // const UiChSelectorAdd*
    UI_CH_SELECTOR_MSG_CLEAR = 71,
    UI_CH_SELECTOR_MSG_SELECT = 72,    // const wchar_t* name or null
    UI_CH_SELECTOR_MSG_SELECTED = 73,  // reply int32_t*: the card, -1 none
    UI_CH_SELECTOR_MSG_REMOVE = 74,    // const wchar_t* name
    UI_CH_SELECTOR_MSG_RENAME = 75,    // const UiChRenamePair*
    UI_CH_SELECTOR_NOTIFY_CARD = 7,    // const UiChSelectorNotify*
};
struct UiChSelectorAdd {
    const GcCharacterRecord132* record;  // null: an empty slot
    HUiChModel                  model;
};
struct UiChSelectorNotify {
    const wchar_t* name;  // null: an empty card
    uint32_t       activate;
    int32_t        card;
};
constexpr unsigned UI_CH_NAME_CHARS = 20;
struct UiChRenamePair {
    wchar_t oldName[UI_CH_NAME_CHARS];
    wchar_t newName[UI_CH_NAME_CHARS];
};
// The selector's procedure until the card carousel: a plain list of slots.
int32_t UiChSelectorListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The saved slot order: one byte per position of the name-sorted list, the
// slot + 1, kept two to a unit of the string preference.  Apply gives each
// of count positions a slot (slots[i]), the stored ones first where they are
// free and below count, then the lowest free; false when the string needed a
// repair.  stored may lack its terminator: at most PREF_STRING_MAX_CHARS
// units are read.  Build writes the slots of the first named positions
// (namedCount) as such a string into out.
bool UiChSlotOrderApply(const wchar_t* stored, uint32_t count, int32_t* slots);
void UiChSlotOrderBuild(const int32_t* slots, uint32_t namedCount, wchar_t out[PREF_STRING_CHARS]);

// The delete, rename and paid rename dialogs (create parameter: the name).
int32_t UiChDeleteProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiChRenameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiChPaidRenameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// What the dialogs tell the screen: done (data: the name, or a
// const UiChRenamePair*) or cancelled.
constexpr uint32_t UI_CH_DIALOG_NOTIFY_DONE = 6;
constexpr uint32_t UI_CH_DIALOG_NOTIFY_CANCEL = 7;
// Their children.
enum : int32_t {
    UI_CH_DELETE_CHILD_TEXT = 0,
    UI_CH_DELETE_CHILD_EDIT = 1,
    UI_CH_DELETE_CHILD_OK = 2,
    UI_CH_DELETE_CHILD_CANCEL = 3,
    UI_CH_RENAME_CHILD_CANCEL = 0,
    UI_CH_RENAME_CHILD_OK = 1,
    UI_CH_RENAME_CHILD_WAIT = 2,
    UI_CH_RENAME_CHILD_ERROR = 3,
    UI_CH_RENAME_CHILD_NAME = 4,          // rename: the new name
    UI_CH_RENAME_CHILD_TEXT = 5,
    UI_CH_PAID_RENAME_CHILD_CONFIRM = 4,  // the current name typed
    UI_CH_PAID_RENAME_CHILD_NAME = 5,
    UI_CH_PAID_RENAME_CHILD_TEXT = 6,
    UI_CH_PAID_RENAME_CHILD_LEFT_IMAGE = 9,
    UI_CH_PAID_RENAME_CHILD_LEFT_TEXT = 10,
    UI_CH_PAID_RENAME_CHILD_MATCH_IMAGE = 11,
    UI_CH_PAID_RENAME_CHILD_MATCH_TEXT = 12,
    UI_CH_PAID_RENAME_CHILD_QUESTION = 13,
};
