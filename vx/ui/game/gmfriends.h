// The friends list: the floating dialog "Friends" (row 13 of the game view's
// floating dialogs).  The friend module's table sorted into five groups
// that fold (friends online and offline, ignored players, the two local
// categories), an add edit for friends and one for ignored players, a
// per-entry action button (whisper, move, remove, rename), a double click
// that whispers, and the player's own status.  Every change is a request to
// the friend module; the window follows its UI messages.  Without the friend
// service the dialog shows the re-authentication panel instead, and the
// login layer's session event (code 43) switches between the two.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

struct FriendRecord;

// The dialog's content: the list panel or the re-authentication panel.
enum : int32_t {
    FRIENDS_CHILD_PANEL = 0,
    FRIENDS_CHILD_REAUTH = 1,
};
constexpr uint32_t FRIENDS_EVENT_SESSION = 43;  // data: uint32_t, 1 with a character

// The panel: child 0 the scrolling view, whose page is a frame list of item
// 1 (the status panel) and items 2 to 6 (the groups of group index 0 to 4).
constexpr int32_t FRIENDS_PANEL_CHILD_VIEW = 0;
constexpr int32_t FRIENDS_ITEM_STATUS = 1, FRIENDS_ITEM_GROUP_FIRST = 2;
constexpr unsigned FRIENDS_GROUPS = 5;

// A group: the header, the two add edits (when its kind has them), the list
// of entries (item code = friend id), the rename dialog while open.
enum : int32_t {
    FRIENDS_GROUP_CHILD_ADD_FRIEND = 1,
    FRIENDS_GROUP_CHILD_ADD_IGNORED = 2,
    FRIENDS_GROUP_CHILD_LIST = 3,
    FRIENDS_GROUP_CHILD_HEADER = 4,
    FRIENDS_GROUP_CHILD_RENAME = 5,
};
// An entry: the action button, the name, the status text.
enum : int32_t {
    FRIENDS_ENTRY_CHILD_ACTION = 0,
    FRIENDS_ENTRY_CHILD_NAME = 1,
    FRIENDS_ENTRY_CHILD_STATUS = 2,
};
// The status panel's children (form "FriendsListStatus").
enum : int32_t {
    FRIENDS_STATUS_CHILD_NAME = 0,
    FRIENDS_STATUS_CHILD_LABEL = 1,
    FRIENDS_STATUS_CHILD_LIST = 2,
};
// The rename dialog's children.
enum : int32_t {
    FRIENDS_RENAME_CHILD_OK = 0,
    FRIENDS_RENAME_CHILD_CANCEL = 1,
    FRIENDS_RENAME_CHILD_OLD_LABEL = 2,
    FRIENDS_RENAME_CHILD_OLD = 3,
    FRIENDS_RENAME_CHILD_NEW_LABEL = 4,
    FRIENDS_RENAME_CHILD_NEW = 5,
    FRIENDS_RENAME_CHILD_ERROR = 6,
};

// Entry actions (the character action menu): whisper, move to friends,
// remove, move to ignored, remove, rename.
enum : uint32_t {
    FRIENDS_ACTION_WHISPER = 0,
    FRIENDS_ACTION_TO_FRIENDS = 1,
    FRIENDS_ACTION_REMOVE = 2,
    FRIENDS_ACTION_TO_IGNORED = 3,
    FRIENDS_ACTION_REMOVE_IGNORED = 4,
    FRIENDS_ACTION_RENAME = 5,
};

// The limits of the two add edits.
constexpr uint32_t FRIENDS_MAX_FRIENDS = 100, FRIENDS_MAX_IGNORED = 20;

// The kind of an entry (0 friend online, 1 offline, 2 ignored, 3 and 4 the
// local categories, 5 other), its group item code (0: not shown) and the
// flag word of a kind (bit 0 the double click, 0x40 and 0x80 the add
// edits, the low six bits the actions).
uint32_t FriendsEntryKind(uint32_t category, uint32_t status);
int32_t  FriendsGroupItemOf(uint32_t category, uint32_t status);
uint32_t FriendsKindFlags(uint32_t kind);
// The status list: index to status and back (status 4 and up: none, -1).
uint32_t FriendsStatusOfIndex(uint32_t index);
int32_t  FriendsIndexOfStatus(uint32_t status);

// The rename dialog's check of a new name: the cleaned name into clean
// (FRIEND_NAME_CHARS) and 0 when it stands as typed, else the error text:
// 715 when validation changed it, 1275 when only the word filter did.
constexpr uint32_t FRIENDS_TEXT_INVALID = 715, FRIENDS_TEXT_FILTERED = 1275;
uint32_t FriendsRenameCheck(const wchar_t* name, wchar_t* clean);

// The group expansion, one bit per group index, for the program's run.
uint32_t FriendsGetExpansion();
void     FriendsSetExpansion(uint32_t mask);

int32_t FriendsFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t FriendsListPanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t FriendsGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t FriendsEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t FriendsStatusProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t FriendsRenameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
