// The chat log object and what the chat module's sources share of it: the
// ring of lines (ctchatlog.cpp), the state of whisper reception (held
// whispers, recent senders) and the dump's choice of a file number.
#pragma once

#include "vx/chat/ctchatlog.h"
#include "vx/chat/ctwhisper.h"

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/event/event.h"

#include <stdint.h>

// --- ctchatlog.cpp

// One line of the ring: a single heap block.
struct ChatLogLine {
    uint32_t commType;
    uint32_t spare;
    uint64_t time;     // 100-ns units since 1601
    wchar_t  text[1];  // the coded string, zero-terminated
};

// A recent whisper sender, keyed by its exact name; owned by the log's table
// and listed by the time of its last whisper.  Deleting it unlinks it from
// both and frees the name.
class ChatWhisperSender {
public:
    explicit ChatWhisperSender(const wchar_t* senderName);
    virtual ~ChatWhisperSender();
    ChatWhisperSender(const ChatWhisperSender&) = delete;
    ChatWhisperSender& operator=(const ChatWhisperSender&) = delete;

    wchar_t*                 name;
    CHashLink                hashLink;
    TLink<ChatWhisperSender> timeLink;
    uint32_t                 lastWhisper = 0;  // TimeGetMs of the last accepted whisper
};

// A whisper held until whispers may be shown: a single heap block.
struct ChatWhisper {
    uint32_t value;
    wchar_t  sender[CHAT_NAME_CHARS];
    wchar_t  text[1];  // zero-terminated
};

struct ChatLog {
    ChatLog();
    ~ChatLog();
    ChatLog(const ChatLog&) = delete;
    ChatLog& operator=(const ChatLog&) = delete;

    uint32_t     nextIndex = 0;      // slot of the next line; the oldest once the ring is full
    uint32_t     spare = 0;
    uint32_t     whispersReady = 0;  // 0 while incoming whispers are held
    ChatLogLine* lines[CHAT_LOG_LINES] = {};
    THashTable<ChatWhisperSender> senders;        // by name, exact
    TList<ChatWhisperSender>      sendersByTime;  // oldest first
    TArray<ChatWhisper*>          heldWhispers;   // arrival order; freed with the log
    EventHandler                  loginEvent = nullptr;  // registered while the log exists
};

// The log, null while the chat is not started.
ChatLog* ChatLogGet();

// --- ctdumpname.cpp

// The dump's file number from the names found in the folder (file names or
// full paths): one past the highest "vxNNN" number below 1000, else the
// lowest free one from 1; 0 when all of 1 to 999 are taken.
unsigned ChatDumpPickNumber(const wchar_t* const* names, unsigned count);
