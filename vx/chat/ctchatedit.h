// The state behind the chat window's input line that outlives the window:
// the lines the player sent (browsed with the arrow keys), the recent whisper
// partners (for replies), the half-typed message and whisper name with
// whether the line had the focus, and the set of player names offered for
// completion (whisper partners, party, friends online and guild members
// online, as coded strings one after another, each with its terminator).
//
// Static state, client context only.
#pragma once

#include "base/rtl/array.h"
#include "engine/event/event.h"

#include <stdint.h>

constexpr unsigned CHAT_EDIT_HISTORY_LINES = 50;
constexpr unsigned CHAT_EDIT_WHISPER_NAMES = 8;
constexpr uint32_t CHAT_EDIT_NAME_TEXT_ID  = 8;  // the string tables' wrapper of a literal name

// Part of the chat's start-up and shutdown: both wipe the history, the
// partners and the fragments; start-up listens for contact changes.
void ChatEditStartup();
void ChatEditShutdown();

// The sent-line history: Add keeps a line (not again when it is the one
// recalled), Prev and Next recall (null past either end), Reset ends browsing.
void           ChatEditHistoryAdd(const wchar_t* text);
const wchar_t* ChatEditHistoryPrev();
const wchar_t* ChatEditHistoryNext();
void           ChatEditHistoryReset();

// Whisper partners, most recent first (names compared in their first 20
// characters); ignored while names are disabled.
void           ChatEditAddWhisperName(const wchar_t* name);
const wchar_t* ChatEditGetLastWhisperName();

// The fragments left in the line when the window went away.
void ChatEditGetMessageFragment(TArray<wchar_t>* text, uint32_t* hadFocus);
void ChatEditGetWhisperNameFragment(TArray<wchar_t>* text, uint32_t* hadFocus);
void ChatEditSetMessageFragment(const wchar_t* text, uint32_t hadFocus);
void ChatEditSetWhisperNameFragment(const wchar_t* text, uint32_t hadFocus);

// The completion names.  Enabled while the game view exists; a rebuild that
// changes the set broadcasts UI_MSG_CHAT_NAME_SET.
void ChatEditGetNameSet(TArray<wchar_t>* packedEncodedTextSet);
void ChatEditEnableNames();
void ChatEditDisableNames();
void ChatEditRebuildNames();
// Event 35: a contact added (code 38) or changed (44) rebuilds the names.
void ChatEditOnEvent(const EVENT_INFO* info, const void* data);

// The leading words of a character name, without a "(...)" or "[...]"
// suffix and the blank before it: leading white space skipped, then each
// word with the white space before it, until a word that begins with "(" or
// "[" or until dest holds destCharCount - 1 characters; always terminated.
void ChatNameCopy(wchar_t* dest, const wchar_t* source, unsigned destCharCount);
