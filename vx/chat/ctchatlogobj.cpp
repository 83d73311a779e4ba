// The chat log object's life: its whisper senders and what it owns.
// Platform-free: the fuzz host builds it with its own stand-in of the log's
// ring and dumps.
#include "vx/chat/ctchatlogint.h"

#include "base/rtl/mem.h"
#include "base/rtl/str.h"

ChatWhisperSender::ChatWhisperSender(const wchar_t* senderName) : name(StrDup(senderName)) {}

ChatWhisperSender::~ChatWhisperSender() {
    hashLink.Unlink();
    timeLink.Unlink();
    MemFree(name);
}

ChatLog::ChatLog()
    : senders(LinkOffsetOf(&ChatWhisperSender::hashLink), 8),
      sendersByTime(LinkOffsetOf(&ChatWhisperSender::timeLink)) {}

ChatLog::~ChatLog() {
    for (ChatWhisper* whisper : heldWhispers)
        MemFree(whisper);
    heldWhispers.Free();
    for (ChatLogLine*& line : lines) {
        MemFree(line);
        line = nullptr;
    }
    while (ChatWhisperSender* sender = senders.Head())
        delete sender;
}
