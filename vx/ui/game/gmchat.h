// The chat window: the game view's child "Chat".  It holds the chat log
// (gmchatlog.h), the state button and the tab strip (gmchatstrip.h), the
// channel filter bar and the two edit lines, turns what the player types
// into one chat line (a channel designator, for whispers the addressee and a
// comma, then the text), runs a few slash commands itself, marks the
// characters the account's territory refuses, and hands every other line to
// the comm client.  What is being typed outlives the window through the chat
// edit module's fragments; the state and the tab through value preferences
// 1 and 2.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/text/text.h"

#include <stdint.h>

constexpr uint32_t GMCHAT_TABS = 6;  // also "no tab yet"
constexpr uint32_t GMCHAT_TAB_WHISPER = 5;

// Window states; GMCHAT_STATE_NONE only until the first state is set.
enum : uint32_t {
    GMCHAT_STATE_LOG = 0,    // the log alone, transparent to the mouse
    GMCHAT_STATE_OPEN = 1,   // log, tabs, filters and edit lines on the panel
    GMCHAT_STATE_INPUT = 2,  // log, tabs and edit lines, no panel
    GMCHAT_STATE_NONE = 3,
};

// Children (the log is GMCHAT_CHILD_LOG, the button and tabs gmchatstrip.h's).
constexpr int32_t GMCHAT_CHILD_MESSAGE = 1;
constexpr int32_t GMCHAT_CHILD_NAME = 2;
constexpr int32_t GMCHAT_CHILD_FILTERS = 3;
// The error tip under an edit line.
constexpr int32_t GMCHAT_EDIT_CHILD_TIP = 0x1000000;

// The window's control messages.
constexpr uint32_t GMCHAT_MSG_CLOSE_INPUT = 70;
constexpr uint32_t GMCHAT_MSG_FOCUS = 71;        // the empty name edit, else the message edit
constexpr uint32_t GMCHAT_MSG_IS_LOG_ONLY = 72;  // reply: uint32_t*
constexpr uint32_t GMCHAT_MSG_OPEN = 73;
constexpr uint32_t GMCHAT_MSG_OPEN_INPUT = 74;
constexpr uint32_t GMCHAT_MSG_WHISPER = 75;      // payload: the name (plain text) or null

// The edit lines' messages from the window: clear the drawn content, and the
// error tip (GMCHAT_TEXT_NONE takes it away).
constexpr uint32_t GMCHAT_EDIT_MSG_CLEAR = 84;
constexpr uint32_t GMCHAT_EDIT_MSG_TIP = 85;  // payload: the text id
constexpr uint32_t GMCHAT_TEXT_NONE = 100298;

// Notifications of the edit lines to the window: the colour query (param: a
// uint32_t* preset to 0; non-zero draws the text in it) and a key (data: the
// FrameMsgKey).
constexpr uint32_t GMCHAT_EDIT_NOTIFY_COLOR = 12;
constexpr uint32_t GMCHAT_EDIT_NOTIFY_KEY = 13;

int32_t GmChatFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The class both edit lines wear on top of their edit box.
int32_t GmChatEditClass(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The channel filter bar: six check buttons, on while the channel shows.
int32_t GmChatFiltersProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Whether the player holds the key that announces a clicked thing to the
// party (key action 148); never while observing.
bool GmChatIsAnnounceKeyDown();

// The channel colours (ARGB) by comm type: a line's text and its second
// colour (links and names).  Other types are 0xFFCCCCCC.
uint32_t GmChatChannelGetColorId(uint32_t commType);
uint32_t GmChatChannelGetColor(uint32_t commType);
// The chat log's top inset for a text language.
float GmChatLogGetTopInset(TextLanguage language);

// The line the window sends for a tab, its message text and whisper name:
// the text as typed when it begins with a designator or "/", else the tab's
// designator, in the whisper tab the name and ",", then the text.
void GmChatBuildLine(uint32_t tab, const wchar_t* text, const wchar_t* name, TArray<wchar_t>* line);

// Marks what the territory's rules refuse in a typed line: one flag a
// character (1 replaced) into marks, and the validation's failure flags.
// The count of flags, or 0 when nothing was replaced; a line longer than
// GMCHAT_LINE_CHARS - 1 is cut and marked from the cut on.
constexpr unsigned GMCHAT_LINE_CHARS = 122;
unsigned GmChatMarkRefused(const wchar_t* text, int territory, unsigned unrestricted,
                           uint32_t marks[GMCHAT_LINE_CHARS], unsigned* failureFlags);
