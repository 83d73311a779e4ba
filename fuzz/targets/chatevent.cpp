// The login server's chat events (event 35 codes 45 to 50) and the game
// server's message 261 from arbitrary bytes, with the player's chat actions
// between them.  The input is a stream of records:
//   a byte k below 0x80: an event of code 45 + k % 6 (k of 0x60 and above:
//     code k - 0x60 + 30, so the codes around the chat's reach too), a
//     little-endian u16 length and that many bytes of its record (cut at
//     the end of the input);
//   a byte 0x80 + op with two argument bytes a and b:
//     op 0: whispers enabled (a odd) or held;
//     op 1: the clock advances a * 1000 + b ms;
//     op 2: message 261 for slot a (b odd: slot b << 24) through the game
//       protocol's decoder, then a line of a * b / 8 characters sent;
//     op 3: names enabled (a odd) or disabled, a whisper partner of b
//       characters named, the name set rebuilt;
//     op 4: a line of b characters added to the edit history (none for 0),
//       a % 4 steps back, one forward, browsing ended when b is odd;
//     op 5: the chat log destroyed and made again (held whispers dropped);
//     op 6: the last partner's name copied into a units of room (a + 1);
//     op 7: the friends-only preference (a odd) and the word filter's mode
//       (b % 4: none, suppress on "z", mask "a", both).
// The neighbours answer from the names themselves: a name's first unit is
// its player id, its contact category (% 5) and, when even, the trade partner.
// Every message the comm client sends is checked to fit its field, every
// printed line to be a valid coded string; after the script the held
// whispers are within their bound and the name set is terminated.
#include "base/rtl/err.h"
#include "base/rtl/array.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "fuzz/targets/fuzzscript.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "vx/chat/ctchatedit.h"
#include "vx/chat/ctchatlinks.h"
#include "vx/chat/ctchatlog.h"
#include "vx/chat/ctsocial.h"
#include "vx/chat/ctwhisper.h"
#include "vx/comm/commcli.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/uimsg/uimsg.h"

#include <stdlib.h>
#include <string.h>

namespace {

uint32_t s_friendsOnly;
uint32_t s_filterMode;

bool Contains(const wchar_t* text, wchar_t unit) {
    for (; *text; ++text)
        if (*text == unit)
            return true;
    return false;
}

const ChatSocialLinks s_social = {
    [](unsigned pref) -> uint32_t { return pref == CHAT_PREF_FLAG_WHISPER_FRIENDS_ONLY ? s_friendsOnly : 0; },
    []() -> unsigned { return s_filterMode ? 1 : 0; },
    [](wchar_t* text, unsigned) {
        ASSERT_TEXT(text, "filtered text");
        if ((s_filterMode & 1) && Contains(text, L'z'))
            text[0] = 0;
        if (s_filterMode & 2)
            for (wchar_t* p = text; *p; ++p)
                if (*p == L'a')
                    *p = L'-';
    },
    [](const wchar_t* name) -> uint32_t { return name[0]; },
    [](uint32_t playerId) -> const wchar_t* { return playerId & 1 ? L"  Odd One [VX]" : nullptr; },
    []() -> uint32_t { return 'S'; },
    [](uint32_t playerId) { return (playerId & 3) == 0; },
    [](unsigned index) -> const PartyPlayer* {
        static const PartyPlayer s_players[3] = { { 'S', 0, 1 }, { 'Q', 0, 1 }, { 'R', 0, 0 } };
        return index < 3 ? &s_players[index] : nullptr;
    },
    [](const wchar_t* name, uint32_t* category) {
        *category = name[0] % 5;
        return name[0] % 7 != 0;
    },
    [](uint32_t* cursor, uint32_t* status, const wchar_t** name) {
        static const wchar_t* const s_names[3] = { L"Ivo", L"Sleeper", L"S" };
        if (*cursor >= 3)
            return false;
        *status = *cursor % 2 ? 0 : 1;
        *name = s_names[(*cursor)++];
        return true;
    },
    [](const wchar_t* name) { return name[0] % 2 == 0; },
    []() -> const wchar_t* { return L"S"; },
    [](uint32_t* cursor) -> const GuildMember* {
        static GuildMember s_member = { {}, { 'G', 'a', 'r', 'r', 'o', 'w' }, {}, {}, 0, 0, 0, 0, 1, 0 };
        return (*cursor)++ ? nullptr : &s_member;
    },
    [](const uint8_t* id, wchar_t (&name)[20]) {
        if (!(id[0] & 1))
            return false;
        for (unsigned i = 0; i < 20; ++i)
            name[i] = (wchar_t)(L'A' + id[i % 16] % 26);  // not terminated: the caller must
        return true;
    },
    []() {},
    [](uint32_t, uint32_t) {},
    [](EventHandler, bool) {},
};

const CommCliLinks s_comm = {
    [](uint32_t bytes, const void* msg) {
        ASSERT_TEXT(bytes == 4 + 4 + (COMM_SEND_CHARS + 1) * 2, "message 98's struct");
        const wchar_t* text = (const wchar_t*)((const uint8_t*)msg + 8);
        ASSERT_TEXT(!text[COMM_SEND_CHARS], "message 98's text fits its field");
    },
    [](uint32_t bytes, const void* msg) {
        ASSERT_TEXT(bytes == 4 + (COMM_FORWARD_CHARS + 1) * 2, "message 17's struct");
        const wchar_t* text = (const wchar_t*)((const uint8_t*)msg + 4);
        ASSERT_TEXT(!text[COMM_FORWARD_CHARS], "message 17's text fits its field");
    },
};

// The chat log with this module's handlers; events are handed to them here.
const ChatLinks s_chat = {
    [](uint32_t commType, const wchar_t* text) { CommCliPrintCoded(commType, text); },
    nullptr,
    ChatEditStartup,
    ChatEditShutdown,
};

int32_t LineProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (hdr->msgId == UI_MSG_CHAT_LINE) {
        const UiMsgChatLine* line = (const UiMsgChatLine*)payload;
        ASSERT_TEXT(line->channel < COMM_TYPES, "printed channel");
        ASSERT_TEXT(TextValidateCoded(line->codedText), "printed line is valid");
    }
    return 1;
}

// A line of letters, terminated (Ptr() is the text).
TArray<wchar_t> Text(unsigned length, unsigned seed) {
    TArray<wchar_t> text;
    for (unsigned i = 0; i < length; ++i)
        text.Add((wchar_t)(L'a' + (seed + i * 7) % 26));
    text.Add(0);
    return text;
}

void Forward(MsgDecoder* decoder, uint32_t slot) {
    uint8_t wire[6] = { 261 & 0xFF, 261 >> 8 };
    memcpy(wire + 2, &slot, 4);
    MsgDecode(decoder, wire, sizeof(wire), nullptr);
}

void Command(unsigned op, uint8_t a, uint8_t b, MsgDecoder* decoder) {
    switch (op) {
        case 0:
            if (a & 1)
                ChatLogEnableWhispers();
            else
                ChatLogHoldWhispers();
            break;
        case 1: TimeAdvance(a * 1000u + b); break;
        case 2:
            Forward(decoder, b & 1 ? (uint32_t)b << 24 : a);
            CommCliSendChat(Text(a * b / 8, b).Ptr(), a);
            break;
        case 3:
            if (a & 1)
                ChatEditEnableNames();
            else
                ChatEditDisableNames();
            ChatEditAddWhisperName(Text(b, a).Ptr());
            ChatEditRebuildNames();
            break;
        case 4:
            if (b)
                ChatEditHistoryAdd(Text(b, a).Ptr());
            for (unsigned i = 0; i < a % 4u; ++i)
                ChatEditHistoryPrev();
            ChatEditHistoryNext();
            if (b & 1)
                ChatEditHistoryReset();
            break;
        case 5:
            ChatLogDestroy();
            ChatLogCreate();
            break;
        case 6: {
            wchar_t dest[256];
            const wchar_t* last = ChatEditGetLastWhisperName();
            ChatNameCopy(dest, last ? last : L" [x]", a + 1u);
            ASSERT_TEXT(StrLen(dest) <= a, "copied name fits");
            break;
        }
        default:
            s_friendsOnly = a & 1;
            s_filterMode = b % 4;
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static bool once = [] {
        LinksSet<ChatSocialLinks>(&s_social);
        LinksSet<ChatLinks>(&s_chat);
        LinksSet<CommCliLinks>(&s_comm);
        CommCliMsgRegister();
        TimeUseContextClock();
        return true;
    }();
    (void)once;
    FuzzClientContext client(LineProc, UI_MSG_CHAT_LINE);
    s_friendsOnly = s_filterMode = 0;
    CommCliClearHistory();
    ChatStartup();

    MsgChannel* channel = MsgChannelAcquire(0, nullptr, nullptr);
    uint32_t structBytes = MsgChannelGetMaxRecvBytes(channel);
    uint8_t* recv = (uint8_t*)malloc(structBytes);
    MsgDecoder decoder;
    MsgDecoderInit(&decoder, channel, recv, structBytes);

    FuzzScript script(data, size);
    FuzzScriptRecord r;
    while (script.Next(&r)) {
        if (r.command) {
            Command(r.kind, r.a, r.b, &decoder);
            continue;
        }
        uint32_t code = r.kind < 0x60 ? 45 + r.kind % 6u : r.kind - 0x60u + 30;
        FuzzAppEvent(code, 0, r.body, r.bytes, ChatLogOnLoginEvent, ChatEditOnEvent);
    }

    ASSERT_TEXT(ChatWhisperHeldCount() <= CHAT_WHISPERS_HELD, "held whispers bounded");
    TArray<wchar_t> names;
    ChatEditGetNameSet(&names);
    ASSERT_TEXT(names.IsEmpty() || !names.Last(), "name set terminated");

    free(recv);
    MsgChannelRelease(channel);
    ChatShutdown();
    ChatEditDisableNames();
    CommCliClearHistory();
    return 0;
}
