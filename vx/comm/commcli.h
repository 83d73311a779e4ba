// The comm client: the client end of the chat line.  It sends what the player
// types (and the commands the game view types for him) as client message 98,
// keeps the last 16 texts it sent so the game server can ask (message 261)
// for one to be passed on to the login server, prints coded lines into the
// chat by broadcasting UI_MSG_CHAT_LINE, and maps the login server's result
// codes of chat and contact requests to text ids.
//
// State is one static history, used on the client context only.
//
// Outside data: a coded line that is not valid (TextValidateCoded) or names
// a comm type of COMM_TYPES and above is refused with a log line and never
// shown; message 261 naming a slot of 16 and above or an empty slot does
// nothing.
#pragma once

#include "base/rtl/links.h"

#include <stdint.h>

// Comm types (chat channels) are below COMM_TYPES; COMM_TYPES itself is
// "none" (the end of a walk of the chat log).
enum : uint32_t {
    COMM_TYPE_ALL       = 0,
    COMM_TYPE_UNLOGGED  = 7,   // never stored in the chat log
    COMM_TYPE_NOTICE    = 10,  // notices of the chat modules
    COMM_TYPE_SERVER    = 13,  // the login server's notice
    COMM_TYPE_WHISPER   = 14,  // whispers received
    COMM_TYPES          = 15,
};

constexpr unsigned COMM_HISTORY_SLOTS  = 16;
constexpr unsigned COMM_SEND_CHARS     = 137;  // what message 98 carries of a line
constexpr unsigned COMM_FORWARD_CHARS  = 255;  // what login message 17 carries

// Keeps a copy of the whole text in the next history slot, then sends its
// first COMM_SEND_CHARS characters as message 98 (targetAgent 0: none).
// Without a game connection the message is dropped; the slot is kept.
void CommCliSendChat(const wchar_t* text, uint32_t targetAgent);
// Substitutes the player names of parameter codes 13 to 15 and broadcasts
// UI_MSG_CHAT_LINE; false when the line was refused (see above).
bool CommCliPrintCoded(uint32_t commType, const wchar_t* codedText);
// Frees every slot: Clear (leaving a map) also starts again at slot 0,
// Free (game exit) leaves the next slot where it is.
void CommCliClearHistory();
void CommCliFreeHistory();
// Passes the slot's text to the login server as message 17, cut to
// COMM_FORWARD_CHARS; nothing for an empty or out-of-range slot, or without
// a login session.
void CommCliForwardHistory(uint32_t slot);
// The text id shown for a login server result code; 0 for a code without one.
uint32_t CommCliGetErrorTextId(uint32_t resultCode);
// The slot's text, or null (tests and the chat window's recall).
const wchar_t* CommCliGetHistory(uint32_t slot);

// Server message 261 through the game protocol (the connection layer calls these).
void CommCliMsgRegister();
void CommCliMsgUnregister();

// The comm client's neighbours: the game connection (message 98) and the
// login session (message 17), each dropped without its connection.  The
// program row is in commclilinks.cpp; tests put a recording table in force
// (base/rtl/links.h).
struct CommCliLinks {
    void (*gameSend)(uint32_t bytes, const void* msg);
    void (*loginSend)(uint32_t bytes, const void* msg);
};
template <> const CommCliLinks TLinks<CommCliLinks>::program;
