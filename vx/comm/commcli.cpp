/*
 * Chat text typed on the client is copied into a ring of slots and then sent to the game server. A
 * request arriving through the message sink names a slot, whose kept text goes on to the login
 * server. In the other direction, coded lines are checked, given their player names and broadcast
 * to the interface. Outgoing traffic goes through the links table, and CommCliMsgRegister must
 * have run before requests are received.
 */
#include "vx/comm/commcli.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgcatalogbytes.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/uimsg/uimsg.h"

namespace {

// Client message 98 and login client message 17, as the codec reads them:
// each text in its field's room, terminated within it.
struct MsgChat {
    uint32_t msgId;
    uint32_t targetAgent;
    wchar_t  text[COMM_SEND_CHARS + 1];
};
struct MsgForward {
    uint32_t msgId;
    wchar_t  text[COMM_FORWARD_CHARS + 1];
};
// Server message 261.
struct MsgForwardRequest {
    uint32_t msgId;
    uint32_t slot;
};
// The structs are sent and read as raw bytes, so their size has to agree with the message catalog.
// A changed text length or field stops the build here.
static_assert(sizeof(MsgChat) == MsgCatalogStructBytes(MSG_MODULE_CHAT, false, 98), "message 98");
static_assert(sizeof(MsgForwardRequest) == MsgCatalogStructBytes(MSG_MODULE_CHAT, true, 261), "message 261");
static_assert(sizeof(MsgForward) == MsgCatalogStructBytes(MSG_MODULE_AUTH, false, 17), "login message 17");

// The slots own their copies; null marks an empty one.
wchar_t* s_history[COMM_HISTORY_SLOTS];
// The slot the next sent text goes into, which is the oldest one once the ring is full.
unsigned s_next;

void FreeHistory() {
    // Iterating by reference lets the slot itself be set to null, so lookups see it as empty and a
    // second call does not free it twice.
    for (wchar_t*& text : s_history) {
        MemFree(text);
        text = nullptr;
    }
}

// Codes 13 to 15 carry player ids; the character client knows their names.
const wchar_t* PlayerName(uint32_t playerId) { return CharCliPlayerGetName(playerId); }

MsgModuleSink s_previous;

int Sink(unsigned, const void* msg, void*) {
    // The message is copied into a local, so the buffer's alignment does not matter.
    MsgForwardRequest m;
    MemCopy(&m, msg, sizeof(m));
    if (m.msgId == 261)
        CommCliForwardHistory(m.slot);
    return 1;
}

}  // namespace

void CommCliSendChat(const wchar_t* text, uint32_t targetAgent) {
    if (NEVER(!text))
        return;
    MemFree(s_history[s_next]);
    s_history[s_next] = StrDup(text);
    // After slot 15 comes slot 0, so the seventeenth text replaces the first.
    s_next = (s_next + 1) % COMM_HISTORY_SLOTS;
    // The whole struct is sent whatever the text's length, so the braces zero the array and no
    // leftover stack bytes go out behind a short line.
    MsgChat msg = { 98, targetAgent, {} };
    StrCopy(msg.text, text, COMM_SEND_CHARS + 1);  // the field holds no more
    LinksGet<CommCliLinks>().gameSend(sizeof(msg), &msg);
}

bool CommCliPrintCoded(uint32_t commType, const wchar_t* codedText) {
    if (NEVER(!codedText))
        return false;
    if (commType >= COMM_TYPES) {
        LogMsg(LOG_WARNING, "CommCli: chat line of comm type %u ignored", commType);
        return false;
    }
    // Lines carry server texts: a broken one is refused (the check logs it).
    if (!TextValidateCoded(codedText))
        return false;
    // Substitution comes after validation, so it only works on well-formed coded text.
    UiMsgChatLine line = { commType,
                           TextSubstituteParams(codedText, TEXT_PARAM_SUBST1, TEXT_PARAM_LAST, PlayerName) };
    UiMsgBroadcast<UI_MSG_CHAT_LINE>(&line);
    return true;
}

void CommCliClearHistory() {
    FreeHistory();
    s_next = 0;
}

void CommCliFreeHistory() { FreeHistory(); }

void CommCliForwardHistory(uint32_t slot) {
    // The slot number comes from the server, so the range is tested before it indexes the array.
    if (slot >= COMM_HISTORY_SLOTS || !s_history[slot])
        return;
    // The history keeps whole lines; the login message's field holds 255.
    MsgForward msg = { 17, {} };
    // A line of 300 characters goes out as its first 255 and a terminator; the kept copy is
    // unchanged.
    StrCopy(msg.text, s_history[slot], COMM_FORWARD_CHARS + 1);
    LinksGet<CommCliLinks>().loginSend(sizeof(msg), &msg);
}

// The history still owns the text: the pointer goes stale when the slot is reused or freed.
const wchar_t* CommCliGetHistory(uint32_t slot) { return slot < COMM_HISTORY_SLOTS ? s_history[slot] : nullptr; }

uint32_t CommCliGetErrorTextId(uint32_t resultCode) {
    static const struct {
        uint32_t code, textId;
    } s_texts[] = {
        { 2, 1646 },   { 23, 501 },   { 28, 715 },   { 31, 1275 },  { 36, 499 },   { 37, 500 },
        { 44, 1268 },  { 52, 1922 },  { 53, 1920 },  { 54, 1921 },  { 55, 1918 },  { 65, 1924 },
        { 91, 502 },   { 117, 1919 }, { 118, 1646 }, { 123, 1294 }, { 231, 83574 },
    };
    // Different codes may share a text, as 2 and 118 do with 1646.
    for (const auto& entry : s_texts)
        if (entry.code == resultCode)
            return entry.textId;
    return 0;
}

// Keeps the sink that was there before so that CommCliMsgUnregister can put it back. The two calls
// must be paired: registering twice would store this sink as its own predecessor.
void CommCliMsgRegister() { s_previous = MsgCatalogSetSink(MSG_MODULE_CHAT, Sink); }

void CommCliMsgUnregister() {
    MsgCatalogSetSink(MSG_MODULE_CHAT, s_previous);
    s_previous = nullptr;
}

