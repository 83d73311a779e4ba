// Whispers and the login server's chat notices (event 35 codes 45 to 50).
#include "vx/chat/ctwhisper.h"

#include "vx/chat/ctchatlogint.h"
#include "vx/chat/ctchatedit.h"
#include "vx/chat/ctsocial.h"
#include "vx/comm/commcli.h"
#include "vx/net/cli/gcapi.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"

#include <stddef.h>

namespace {

// These codes are contiguous, and ChatLogOnLoginEvent relies on it: it tests only the first and
// the last before its switch.
enum : uint32_t {
    CODE_WHISPER      = 45,
    CODE_CHAT_RESULT  = 46,
    CODE_SERVER       = 47,
    CODE_ENTRY        = 48,
    CODE_REPLY        = 49,
    CODE_ENTRY_COUNT  = 50,
};

// Results that need more than their text line, or none at all; any other result with a text id is
// just printed.
enum : uint32_t {
    RESULT_WHISPER_SENT  = 2,    // the echo of the player's own whisper
    RESULT_NOT_ONLINE    = 118,
    RESULT_LOGIN_AGAIN   = 123,
    RESULT_SERVER_EVENT  = 231,
};

// Text ids of the lines printed here.
enum : uint32_t {
    TEXT_WHISPER         = 1645,
    TEXT_REPLY_OK        = 1890,
    TEXT_ENTRY           = 1891,
    TEXT_ENTRY_COUNT     = 1892,
    TEXT_NOT_ONLINE      = 1917,
    TEXT_SERVER          = 1925,
    TEXT_ENTRIES_MANY    = 1926,
};
constexpr uint32_t ENTRIES_MANY = 30;
constexpr uint32_t REPLY_TEXT_OFFSET = 44;  // code 49: the text's first byte

const ChatSocialLinks& Links() { return LinksGet<ChatSocialLinks>(); }

// The hash narrows the search and StrCmp settles it, so two names with the same hash stay separate
// senders.
ChatWhisperSender* FindSender(ChatLog* log, const wchar_t* name) {
    return log->senders.Find(StrHash(name), [name](const ChatWhisperSender* s) { return !StrCmp(s->name, name); });
}

void Print(uint32_t commType, const wchar_t* coded) { CommCliPrintCoded(commType, coded); }

// A text of the event record: the units from `offset` to the first zero,
// which must lie within the record.  Null when it does not.
const wchar_t* TextIn(const uint8_t* body, uint32_t bytes, uint32_t offset, uint32_t code) {
    // At least one unit must fit, which also keeps the subtraction below from wrapping. With
    // offset 44 and two-byte units, 45 bytes are refused and 46 are enough for an empty text.
    if (bytes < offset + sizeof(wchar_t)) {
        LogMsg(LOG_WARNING, "Chat: login event %u of %u bytes too short", code, bytes);
        return nullptr;
    }
    const wchar_t* text = (const wchar_t*)(body + offset);
    // The division drops an odd last byte: 47 bytes at offset 44 leave room for one unit.
    unsigned room = (bytes - offset) / sizeof(wchar_t);
    for (unsigned i = 0; i < room; ++i)
        if (!text[i])
            return text;
    LogMsg(LOG_WARNING, "Chat: login event %u text not terminated", code);
    return nullptr;
}

// A name field of the record: its room of units, cut to what fits.
void NameIn(wchar_t (&dst)[CHAT_NAME_CHARS], const uint8_t* src) {
    // The whole field is copied first, because it may fill all 20 units without a terminator and
    // may not be aligned; StrCopy then keeps at most 19 units and ends them.
    wchar_t units[CHAT_NAME_CHARS];
    MemCopy(units, src, sizeof(units));
    StrCopy(dst, units, CHAT_NAME_CHARS);
}

// The record is a 4-byte value, a name field of 20 units and the text, so the text starts at 4 +
// 20 * 2 = 44. Once TextIn succeeds, the value and the name are known to lie within the record
// too, and they are read without another check.
void OnWhisper(const uint8_t* body, uint32_t bytes) {
    constexpr uint32_t textOffset = 4 + CHAT_NAME_CHARS * sizeof(wchar_t);
    const wchar_t* text = TextIn(body, bytes, textOffset, CODE_WHISPER);
    if (!text)
        return;
    ChatLog* log = ChatLogGet();
    // The terminator is counted, so the allocation and the copy below both include it.
    unsigned chars = StrLen(text) + 1;
    // Header and text share one block, so a single MemFree releases the whisper.
    ChatWhisper* whisper = (ChatWhisper*)MEM_ALLOC(offsetof(ChatWhisper, text) + chars * sizeof(wchar_t), 0);
    MemCopy(&whisper->value, body, sizeof(whisper->value));
    NameIn(whisper->sender, body + 4);
    MemCopy(whisper->text, text, chars * sizeof(wchar_t));
    unsigned level = Links().prefGetChatFilterLevel();
    Links().filterApply(whisper->sender, level);
    Links().filterApply(whisper->text, level);
    // The sender is filtered only for this test: a name or a text that ends up empty drops the
    // whisper.
    if (!whisper->sender[0] || !whisper->text[0]) {
        MemFree(whisper);
        return;
    }
    // The name as sent: a masked word never shows in it.
    NameIn(whisper->sender, body + 4);
    // ChatLogReceiveWhisper does not take ownership, so the whisper is freed here; on the other
    // path the queue owns it until it is passed on or dropped.
    if (log->whispersReady) {
        ChatLogReceiveWhisper(whisper);
        MemFree(whisper);
        return;
    }
    TArray<ChatWhisper*>& held = log->heldWhispers;
    // Room is made before adding, so the queue stays at 64: the 65th whisper pushes out the one at
    // index 0, the oldest.
    if (held.Count() >= CHAT_WHISPERS_HELD) {
        LogMsg(LOG_WARNING, "Chat: %u whispers held, the oldest dropped", held.Count());
        MemFree(held[0]);
        held.RemoveAt(0);
    }
    held.Add(whisper);
}

// Unlike the other records this one has a fixed size, so a longer one is refused as well as a
// shorter one.
void OnChatResult(const uint8_t* body, uint32_t bytes) {
    if (bytes != sizeof(GcServerText)) {
        LogMsg(LOG_WARNING, "Chat: login event %u of %u bytes", CODE_CHAT_RESULT, bytes);
        return;
    }
    GcServerText record;
    MemCopy(&record, body, sizeof(record));
    wchar_t text1[512], text2[512];
    // The copies are cut to 512 units and terminated, so the text fields of the record need not
    // end in a zero themselves.
    StrCopy(text1, record.text[0], 512);
    StrCopy(text2, record.text[1], 512);
    uint32_t result = record.value[0];
    // A result without a text id ends here, before the switch, so none of the special cases run
    // for it.
    uint32_t textId = CommCliGetErrorTextId(result);
    if (!textId)
        return;
    switch (result) {
        case RESULT_WHISPER_SENT: ChatEditAddWhisperName(text1); break;
        // The break leads on to the common line at the end, so this result prints two lines: its
        // own text and the one CommCliGetErrorTextId gave.
        case RESULT_NOT_ONLINE:
            Print(COMM_TYPE_NOTICE, TextEncodeParams(TEXT_NOT_ONLINE, TEXT_PARAM_STR1, text1, 0));
            ChatEditAddWhisperName(text1);
            break;
        // Returns instead of breaking, so a new login starts without a chat line.
        case RESULT_LOGIN_AGAIN: Links().loginRelogin(); return;
        case RESULT_SERVER_EVENT: {
            UiMsgServerEventNotice notice = { { 0, 0 }, 1 };
            UiMsgBroadcast<UI_MSG_SERVER_EVENT_NOTICE>(&notice);
            break;
        }
        default: break;
    }
    Print(COMM_TYPE_NOTICE, TextEncodeParams(textId, TEXT_PARAM_NUM1, record.value[1], TEXT_PARAM_STR1, text1,
                                             TEXT_PARAM_STR1 + 1, text2, 0));
}

// A short record yields 0, which is also a valid value, so callers tell the two apart by `ok`.
uint32_t WordIn(const uint8_t* body, uint32_t bytes, uint32_t code, bool* ok) {
    uint32_t word = 0;
    *ok = bytes >= sizeof(word);
    if (*ok)
        MemCopy(&word, body, sizeof(word));
    else
        LogMsg(LOG_WARNING, "Chat: login event %u of %u bytes too short", code, bytes);
    return word;
}

void OnEntry(const uint8_t* body, uint32_t bytes) {
    if (bytes < GC_GUID_BYTES) {
        LogMsg(LOG_WARNING, "Chat: login event %u of %u bytes too short", CODE_ENTRY, bytes);
        return;
    }
    uint8_t id[GC_GUID_BYTES];
    MemCopy(id, body, sizeof(id));
    wchar_t name[CHAT_NAME_CHARS] = {};
    if (Links().loginFindEntryName(id, name)) {
        // Ends the name here, whatever the link wrote into the last unit.
        name[CHAT_NAME_CHARS - 1] = 0;
        Print(COMM_TYPE_NOTICE, TextEncodeParams(TEXT_ENTRY, TEXT_PARAM_STR1, name, 0));
    }
}

// The result word picks the line: 0 means TEXT_REPLY_OK, any other value goes through the error
// texts, and one without a text prints nothing. The text itself is checked last, so a record too
// short for it is logged and dropped.
void OnReply(const uint8_t* body, uint32_t bytes) {
    bool ok;
    uint32_t result = WordIn(body, bytes, CODE_REPLY, &ok);
    if (!ok)
        return;
    uint32_t textId = result ? CommCliGetErrorTextId(result) : TEXT_REPLY_OK;
    if (!textId)
        return;
    if (const wchar_t* text = TextIn(body, bytes, REPLY_TEXT_OFFSET, CODE_REPLY))
        Print(COMM_TYPE_NOTICE, TextEncodeParams(textId, TEXT_PARAM_STR1, text, 0));
}

}  // namespace

void ChatLogOnLoginEvent(const EVENT_INFO* info, const void* data) {
    // The size test must come before the copy of the head and the subtraction below, which would
    // otherwise wrap to a huge size.
    if (NEVER(!ChatLogGet()) || !info || info->bytes < sizeof(EventAppMessage))
        return;
    EventAppMessage head;
    MemCopy(&head, data, sizeof(head));
    if (head.code < CODE_WHISPER || head.code > CODE_ENTRY_COUNT)
        return;
    // The record is what the event carries, whatever its head claims.
    uint32_t bytes = info->bytes - (uint32_t)sizeof(head);
    // The smaller size wins: with 60 bytes after the head, a claim of 500 gives 60 and a claim of
    // 46 gives 46.
    if (head.bytes < bytes)
        bytes = head.bytes;
    const uint8_t* body = (const uint8_t*)data + sizeof(head);
    bool ok;
    switch (head.code) {
        case CODE_WHISPER: OnWhisper(body, bytes); break;
        case CODE_CHAT_RESULT: OnChatResult(body, bytes); break;
        case CODE_SERVER:
            // WordIn has to run first, since it sets `ok`; a word of 0 prints nothing.
            if (WordIn(body, bytes, head.code, &ok) && ok)
                Print(COMM_TYPE_SERVER, TextEncode(TEXT_SERVER));
            break;
        case CODE_ENTRY: OnEntry(body, bytes); break;
        case CODE_REPLY: OnReply(body, bytes); break;
        case CODE_ENTRY_COUNT: {
            uint32_t count = WordIn(body, bytes, head.code, &ok);
            if (!ok)
                break;
            Print(COMM_TYPE_NOTICE, TextEncodeParams(TEXT_ENTRY_COUNT, TEXT_PARAM_NUM1, count, 0));
            // The second line comes in addition to the count: 29 entries print one line, 30 print
            // two.
            if (count >= ENTRIES_MANY)
                Print(COMM_TYPE_NOTICE, TextEncode(TEXT_ENTRIES_MANY));
            break;
        }
    }
}

void ChatLogEnableWhispers() {
    ASSERT_TEXT(ChatLogGet(), "s_log");
    ChatLogSetWhisperReady(1);
}

// Clears only the flag; whispers already queued stay until ChatLogSetWhisperReady gets a non-zero
// value.
void ChatLogHoldWhispers() {
    if (ChatLogGet())
        ChatLogGet()->whispersReady = 0;
}

void ChatLogSetWhisperReady(uint32_t ready) {
    ChatLog* log = ChatLogGet();
    if (!log)
        return;
    // Set before the queue is passed on, so a whisper that arrives meanwhile goes straight through
    // instead of into the queue.
    log->whispersReady = ready;
    if (!ready)
        return;
    // Taken first: a whisper received now may change the queue.
    TArray<ChatWhisper*> held;
    held = std::move(log->heldWhispers);
    for (ChatWhisper* whisper : held) {
        ChatLogReceiveWhisper(whisper);
        MemFree(whisper);
    }
}

void ChatLogReceiveWhisper(const ChatWhisper* whisper) {
    if (NEVER(!whisper))
        return;
    const ChatSocialLinks& links = Links();
    // With the preference set, a whisper passes if its sender is in the player's party, is a
    // contact of category 1 or 3, or is a contact of category 4 who is also the current trade
    // partner. The party test needs a player id, so it is skipped for a name that is not found;
    // the friend list goes by name and still applies.
    if (links.prefGetFlag(CHAT_PREF_FLAG_WHISPER_FRIENDS_ONLY)) {
        uint32_t player = links.playerFindByName(whisper->sender);
        uint32_t category = 0;
        bool accepted = player && links.partyHasPlayer(player);
        if (!accepted && links.friendFind(whisper->sender, &category))
            accepted = category == 1 || category == 3 || (category == 4 && links.tradeIsPartnerName(whisper->sender));
        if (!accepted)
            return;
    }
    uint32_t now = TimeGetMs();
    // Without a log there is no sender table and no sound, but the whisper is still printed.
    if (ChatLog* log = ChatLogGet()) {
        // Senders quiet for three minutes are forgotten: their next whisper rings again.
        while (ChatWhisperSender* oldest = log->sendersByTime.Head()) {
            // The signed difference stays right when the millisecond clock wraps. A sender last
            // heard at 1000 is kept at 180999 (difference -1) and forgotten at 181000 (0). The
            // list runs from oldest to newest, so the first recent sender ends the loop.
            if ((int32_t)(now - (oldest->lastWhisper + CHAT_WHISPER_QUIET_MS)) < 0)
                break;
            // The loop counts on the delete taking the sender out of both the list and the table;
            // otherwise Head would return it again.
            delete oldest;
        }
        ChatWhisperSender* sender = FindSender(log, whisper->sender);
        if (!sender) {
            sender = new ChatWhisperSender(whisper->sender);
            log->senders.Add(sender, StrHash(sender->name));
            // Rings only when the sender has no entry. Each accepted whisper renews the time, so
            // someone writing every two minutes rings once.
            links.soundPlay(CHAT_WHISPER_SOUND_FILE, CHAT_WHISPER_SOUND_FLAGS);
        }
        sender->lastWhisper = now;
        // Moving the sender to the tail keeps the list in order of lastWhisper, which the loop
        // above depends on.
        log->sendersByTime.LinkTail(sender);
    }
    ChatEditAddWhisperName(whisper->sender);
    Print(COMM_TYPE_WHISPER,
          TextEncodeParams(TEXT_WHISPER, TEXT_PARAM_STR1, whisper->sender, TEXT_PARAM_STR1 + 1, whisper->text, 0));
}

unsigned ChatWhisperHeldCount() { return ChatLogGet() ? ChatLogGet()->heldWhispers.Count() : 0; }
