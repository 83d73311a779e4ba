// The Game frame: child 2 of the Root, the owner of the screens that follow
// one another in a run (the pre-game scene with login and character select,
// character creation, the account windows, the store, the loading screen and
// the game view).  Which of its children exists is the UI state every window
// reads with UiGetState.  It follows the mission client's UI messages
// (connecting, map load, connection results, disconnection), starts travel,
// switches the download mode to match the screen and sends the character
// summary the server asks for.
//
// The screens themselves are owned by later windows: each child code has one
// row of the child table (uigamechildren.cpp), a stub until its window lands.
//
// Everything runs on the thread of the interactive client context.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// The Game frame's code under the Root.
constexpr int32_t UI_GAME_CHILD_CODE = 2;

// Child codes.
enum : int32_t {
    UI_GAME_CHILD_LOADING        = 0,   // loading screen
    UI_GAME_CHILD_ACCOUNT_CREATE = 1,
    UI_GAME_CHILD_ACCOUNT        = 2,   // account window
    UI_GAME_CHILD_CHAR_CREATE    = 3,
    UI_GAME_CHILD_STORE          = 4,
    UI_GAME_CHILD_PREGAME        = 5,   // pre-game scene
    UI_GAME_CHILD_VIEW           = 6,   // game view
    UI_GAME_CHILD_SKILL_TEXT     = 7,   // concise-skill-text offer
    UI_GAME_CHILD_PREGAME_WAIT   = 8,   // the pre-game's own wait
    UI_GAME_CHILD_RECONNECT      = 9,   // reconnect dialog after a lost connection
    UI_GAME_CHILD_RECONNECT_LIST = 10,  // reconnect dialog from the character list
    UI_GAME_CHILD_SERVER_TEXT    = 11,
    UI_GAME_CHILD_RETRY          = 12,
    UI_GAME_CHILD_NET_WAIT       = 13,  // network wait while travelling
    UI_GAME_CHILD_ACCOUNT_BOX    = 14,  // message box of connection results 106 and 116
    UI_GAME_CHILD_LOGOUT_DIALOG  = 15,  // no creator: its notifications are ignored
    UI_GAME_CHILD_CONNECT_ERROR  = 16,  // error box of a connection result
    UI_GAME_CHILD_MESSAGE        = 17,  // error box of a disconnection, message boxes
    UI_GAME_CHILDREN             = 18,
};

// Control messages the Game frame sends to its children.
enum : uint32_t {
    UI_GAME_MSG_DONE             = 70,  // loading screen: the game view is up; pre-game: creation ended
    UI_GAME_MSG_CREATE_BEGIN     = 71,  // pre-game: character creation opens over it
    UI_GAME_MSG_QUERY_STATE      = 78,  // pre-game: reply uint32_t, its UI state (1, 2, 3 or 5)
    UI_GAME_MSG_AUTO_LOGIN       = 79,  // pre-game: UiGameAutoLogin
    UI_GAME_MSG_CHARACTER_LIST   = 80,  // pre-game: the account record arrived
    UI_GAME_MSG_STORE_CLOSED     = 82,  // pre-game: the store closed
    UI_GAME_MSG_SHOW             = 83,  // pre-game: payload uint32_t, 1 shown, 0 hidden
};

// Notifications the Game frame hears from its children.
enum : uint32_t {
    UI_GAME_NOTIFY_CLOSED        = FRAME_NOTIFY_CHILD_DESTROYED,  // 3: a wait ended
    UI_GAME_NOTIFY_OK            = 6,
    UI_GAME_NOTIFY_CANCEL        = 7,
    UI_GAME_NOTIFY_8             = 8,   // creation: a new character; pre-game: account creation (style 0x8000)
    UI_GAME_NOTIFY_9             = 9,   // pre-game: account window (style 0x2000); retry: aborted
    UI_GAME_NOTIFY_STORE         = 10,  // pre-game: open the store
    UI_GAME_NOTIFY_CHAR_LIST     = 11,  // pre-game: character list; retry: try again
    UI_GAME_NOTIFY_PLAY          = 12,  // pre-game: play the selected character (UiGameCharacter)
    UI_GAME_NOTIFY_CHAR_NAME     = 13,  // pre-game: the character's name (const wchar_t*)
    UI_GAME_NOTIFY_CREATE_KIND   = 14,  // pre-game: value non-zero, the player may choose a creation kind
};

// The payload of UI_GAME_MSG_AUTO_LOGIN: the one-shot record the client was
// started with, valid during the message only (the password is wiped after).
struct UiGameAutoLogin {
    const wchar_t* account;
    const wchar_t* password;
    const wchar_t* character;
};

// A character to play (pre-game notification 12, creation notification 8).
constexpr unsigned UI_GAME_KEY_BYTES = 16;
struct UiGameCharacter {
    uint8_t        key[UI_GAME_KEY_BYTES];
    const wchar_t* name;
    uint32_t       friendStatus;                  // 4 counts as 1
    uint32_t       lastMap;                       // 877: none
    uint8_t        savedKey[UI_GAME_KEY_BYTES];   // the instance to return to; zero: none
};

// The creation parameter of character creation (child 3), valid during its
// creation.
struct UiGameCreateParam {
    uint32_t chooseKind;  // 1: the player may choose a character-creation kind
    FrameId  pregame;
};

// The account record with the character list (pre-game notification 11),
// valid during the notification.
struct UiGameAccountRecord {
    uint8_t        districtKey[16];           // the UI context's district key
    const wchar_t* accountName;
    int32_t        homeTerritory;             // -1: none chosen yet
    uint32_t       accessWord;                // 0: no access set
    uint8_t        characterKey[UI_GAME_KEY_BYTES];  // the character last played
};

// Creates the Game frame under parent (the Root) as its child 2.
FrameId UiGameCreate(FrameId parent);
int32_t UiGameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The child table: the procedure of each child code (UI_GAME_CHILDREN rows).
// Later windows fill their rows; tests put their own table in place.  Null
// restores the program's table; the previous one is returned.
const FrameProc* UiGameChildProcsSet(const FrameProc* procs);
const FrameProc* UiGameChildProcsDefault();
// The procedure of a child code in the table in force (null for the boxes).
FrameProc UiGameChildProc(int32_t code);
