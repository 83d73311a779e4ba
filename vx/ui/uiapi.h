// The user interface's entry layer: what the main client procedure starts
// once the splash and the connection layer are up (the graphics device in
// the mode the preferences choose, the frame system with its fonts, text
// styles and forms, the settings of the map, agents and sound), the top
// frame "Root" it creates once the sound device is chosen, and what its
// shutdown handler undoes; and the small operations of the interface that
// windows share (the UI state, anchors, territory names, choice lists).
//
// Everything runs on the thread of the interactive client context.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/grdevice.h"
#include "engine/sound/sndapi.h"

#include <stdint.h>

struct LogQueueReader;
struct LOGIN_RECORD;
struct PrefValueMapping;

// 1 when the interface runs; 0 when the client cannot go on, after the
// player was told (no usable display mode, or an unsupported video card the
// player did not accept) and the event context was asked to close.  The
// record is the caller's, who wipes it: the interface keeps its non-secret
// fields (UiGetStartupRecord) and moves the account, the password and the
// character into the one-shot auto-login record (UiAutoLoginTake).
int  UiStartup(LogQueueReader* startupLog, const LOGIN_RECORD* record);
// Undoes UiStartup (nothing when it did not run to its end) and wipes an
// auto-login record nobody took.
void UiShutdown();
// The top frame "Root" under frame 0, with the form "SCREEN".
void UiRootCreate();
// True between a UiStartup that answered 1 and UiShutdown.
bool UiIsStarted();

// Creates the device and finds it a mode: the preferred one (800 x 600 at
// the default refresh rate with safe set), full screen or windowed as the
// settings say, then a chain of plain full-screen modes.  1 when a mode
// validated.  *device is written as soon as the device exists, also on 0,
// and the caller closes it.
int UiCreateGraphicsDevice(HGrDevice* device, bool safe);

// The start-up record as UiStartup was handed it, with the account, the
// password and the character cleared; zeros before UiStartup.
const LOGIN_RECORD* UiGetStartupRecord();

// What the client was started to log in with.  The password is a secret:
// the holder wipes the record (UiAutoLoginWipe) as soon as it has used it.
constexpr unsigned UI_AUTO_LOGIN_ACCOUNT_CHARS   = 256;
constexpr unsigned UI_AUTO_LOGIN_PASSWORD_CHARS  = 256;
constexpr unsigned UI_AUTO_LOGIN_CHARACTER_CHARS = 20;
struct UiAutoLogin {
    wchar_t account[UI_AUTO_LOGIN_ACCOUNT_CHARS];
    wchar_t password[UI_AUTO_LOGIN_PASSWORD_CHARS];
    wchar_t character[UI_AUTO_LOGIN_CHARACTER_CHARS];
};
// Moves the auto-login record into *out and wipes the interface's copy:
// true the first time after UiStartup, false (and *out cleared) after.  A
// password moves with it, still a live secret for the crash reporter, until
// the holder ends it with UiAutoLoginWipe.
bool UiAutoLoginTake(UiAutoLogin* out);
// Wipes a record UiAutoLoginTake filled; its password is no longer live.
void UiAutoLoginWipe(UiAutoLogin* login);
// True while the interface still holds a password nobody took.
bool UiAutoLoginHoldsSecret();

// The UI state (Game frame): UI_MSG_QUERY_UI_STATE answered by the frame
// that owns the state; UI_STATE_NONE when no frame answers.
enum : uint32_t {
    UI_STATE_ACCOUNT                     = 0,  // the account window
    UI_STATE_PREGAME_LOGIN               = 1,  // the pre-game scene's login screen
    UI_STATE_PREGAME_CHAR_SELECT         = 2,  // its character select
    UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3,  // it prepares character creation
    UI_STATE_CHAR_CREATE                 = 4,
    UI_STATE_PREGAME                     = 5,  // the scene, none of its screens
    UI_STATE_STORE                       = 6,
    UI_STATE_LOADING                     = 7,
    UI_STATE_GAME                        = 8,
    UI_STATE_GAME_LOGOUT                 = 9,  // in the game, logging out
    UI_STATE_NONE                        = 10,
};
uint32_t UiGetState();

// A sound of the interface: flags 0x2042, 0x2062 with option set.
HSound UiPlaySound(const wchar_t* filename, int option);

// Archive file id of a skill's icon: its alternative icon where the player's
// home territory shows the alternative art and the skill has one (the
// none row's icon for a skill that does not exist).
uint32_t UiSkillGetIconFileId(uint32_t skill);

// Text id of a territory's name (0 to 6 and -2, the international one);
// the no-text id for others.
uint32_t UiTerritoryGetNameTextId(int32_t territory);

// Anchor bits (FRAME_ANCHOR_*: 2 left, 4 bottom, 8 right, 16 top) that keep
// a frame at pos, size where it is in a parent of parentSize: on each axis
// the nearer edge, or none when the frame is nearer the centre than either
// edge, unless exact.
uint32_t UiChooseAnchor(Vec2 pos, Vec2 size, Vec2 parentSize, bool exact);

// The choice list of a value preference the interface owns
// (AutoTournPartySort and the three skill-list values); both outputs are
// cleared first and stay empty for other preferences and for lists not
// built yet.  Start-up registers each list with the preferences.
void UiPrefGetChoices(unsigned pref, const PrefValueMapping** list, unsigned* count);

// Web pages.  Windows open a page by broadcasting UI_MSG_OPEN_URL (UTF-8)
// through these; the root frame warns first where the player asked for it.
// Only an absolute http:// or https:// address with a host is ever opened:
// anything else is logged and answered with UI_MSG_URL_DECLINED.
constexpr unsigned UI_URL_MAX_BYTES = 2048;  // UTF-8, without the terminator
void UiOpenUrlById(int urlId);  // 1 to URL_IDS - 1
void UiOpenUrl(const char* url);
// Refuses (with a log line) an address longer than UI_URL_MAX_BYTES.
void UiOpenUrlW(const wchar_t* url);
// Whether the address is a wiki page (it holds "wiki.").
bool UiUrlIsWiki(const char* url);
// Whether the address may be opened: http or https, a host, no spaces,
// control characters or backslashes.
bool UiUrlIsSafe(const char* url);
// Opens a safe address at once (a full-screen game window is minimised
// first) and broadcasts UI_MSG_URL_OPENED; an unsafe one is declined.
void UiLaunchUrl(const char* url);
