// The chat log: the last CHAT_LOG_LINES lines shown in the chat, each with its
// comm type and arrival time, kept as coded strings for the chat log window
// and written on request into a numbered text file of the data folder's
// "ChatDumps" folder.  One heap object, made by ChatStartup and freed by
// ChatShutdown; every call runs on the client context.  Without the object
// (before start-up, after shutdown) calls do nothing and answer neutrally.
#pragma once

#include <stdint.h>

constexpr unsigned CHAT_LOG_LINES = 512;
// Comm types are below 15; 15 ends an iteration of the log.
constexpr uint32_t CHAT_LOG_TYPE_END = 15;
// A comm type the log never stores.
constexpr uint32_t CHAT_LOG_TYPE_UNKEPT = 7;
// The hiding preference of a type without one (PREF_FLAGS).
constexpr unsigned CHAT_LOG_NO_HIDE_PREF = 93;

// Start-up when the player enters play (a log that still exists keeps its
// lines), shutdown when he leaves it: the log, then the edit line.
void ChatStartup();
void ChatShutdown();

void ChatLogCreate();
void ChatLogDestroy();

// Stores a copy of the coded line, replacing the oldest once the ring is full;
// type 7 and types of 15 and above (logged) are never stored.
void ChatLogAdd(const wchar_t* text, uint32_t commType);
// Iteration, oldest line first: start with *index 0; each call returns the
// next stored line (its type and arrival time, 100-ns units since 1601; time
// may be null) and moves *index past it.  At the end: null, type 15, time 0.
const wchar_t* ChatLogGetLine(uint32_t* index, uint32_t* type, uint64_t* time);

bool     ChatLogIsTypeKept(uint32_t commType);
// Whether the player hides the type in the log (its flag preference); a type
// without a flag is never hidden.
bool     ChatLogIsTypeHidden(uint32_t commType);
// The flag preference that hides the type, CHAT_LOG_NO_HIDE_PREF for none.
unsigned ChatLogGetTypeHidePref(uint32_t commType);

// Writes every line of a type the player does not hide, decoded, into the
// next free "ChatDumps\vx%03u.txt" (UTF-16 little-endian, CR LF, no mark)
// and prints the file's path on comm type 10.  Decoding finishes later, on
// the same context.
void ChatLogDump();
