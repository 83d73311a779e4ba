// Whispers and the login server's chat notices: event 35 codes 45 to 50,
// posted by the login connection, become chat lines (comm types 10, 13 and
// 14).  Whispers are filtered, may be limited to party, friends and the
// trade partner (flag preference 85), ring a sound for a sender not heard
// from in three minutes, feed the edit line's reply names, and are held back
// until the player's character is placed in the world.
//
// The state (held whispers, recent senders, the ready flag) lives in the chat
// log object (ctchatlogint.h), which registers ChatLogOnLoginEvent while it
// exists.  Client context only.
//
// Outside data: every event's size is checked against its record; a record
// that is short, or whose text is not terminated within it, is logged and
// dropped.  At most CHAT_WHISPERS_HELD whispers are held; beyond that the
// oldest held whisper is dropped with a log line.
#pragma once

#include "engine/event/event.h"

#include <stdint.h>

struct ChatWhisper;

constexpr unsigned CHAT_WHISPERS_HELD        = 64;
constexpr uint32_t CHAT_WHISPER_QUIET_MS     = 180000;  // a sender's sound again after this silence
constexpr uint32_t CHAT_WHISPER_SOUND_FILE   = 152357;
constexpr uint32_t CHAT_WHISPER_SOUND_FLAGS  = 0x40;
constexpr unsigned CHAT_PREF_FLAG_WHISPER_FRIENDS_ONLY = 85;
constexpr unsigned CHAT_NAME_CHARS           = 20;  // a name's room, terminator included

// The event 35 handler of codes 45 to 50; other codes are ignored.
void ChatLogOnLoginEvent(const EVENT_INFO* info, const void* data);
// The UI root: enable once the character is placed, hold from log-out.
void ChatLogEnableWhispers();
void ChatLogHoldWhispers();
// Non-zero passes the held whispers on in arrival order.
void ChatLogSetWhisperReady(uint32_t ready);
// Accepts or drops one whisper, keeps the sender table and prints it.
void ChatLogReceiveWhisper(const ChatWhisper* whisper);
// Whispers held now (tests and diagnostics).
unsigned ChatWhisperHeldCount();
