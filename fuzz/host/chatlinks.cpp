// The chat and comm clients' program links on the host: no connections,
// neighbours or sounds (the chatevent target puts tables of its own in
// force).  And the chat log's create, destroy and start-up without its ring's
// dumps, which need the OS layer's paths (ctchatlogobj.cpp builds the object).
#include "vx/chat/ctchatlinks.h"
#include "vx/chat/ctchatlogint.h"
#include "vx/chat/ctsocial.h"
#include "vx/comm/commcli.h"

#include "base/rtl/mem.h"
#include "base/rtl/str.h"

template <> const ChatSocialLinks TLinks<ChatSocialLinks>::program = {
    .prefGetFlag = [](unsigned) -> uint32_t { return 0; },
    .prefGetChatFilterLevel = []() -> unsigned { return 0; },
    .filterApply = [](wchar_t*, unsigned) {},
    .playerFindByName = [](const wchar_t*) -> uint32_t { return 0; },
    .playerGetContactName = [](uint32_t) -> const wchar_t* { return nullptr; },
    .missionGetPlayerId = []() -> uint32_t { return 0; },
    .partyHasPlayer = [](uint32_t) { return false; },
    .partyGetPlayer = [](unsigned) -> const PartyPlayer* { return nullptr; },
    .friendFind = [](const wchar_t*, uint32_t*) { return false; },
    .friendGetNext = [](uint32_t*, uint32_t*, const wchar_t**) { return false; },
    .tradeIsPartnerName = [](const wchar_t*) { return false; },
    .guildGetOwnName = []() -> const wchar_t* { return nullptr; },
    .guildMemberGetNext = [](uint32_t*) -> const GuildMember* { return nullptr; },
    .loginFindEntryName = [](const uint8_t*, wchar_t (&)[20]) { return false; },
    .loginRelogin = []() {},
    .soundPlay = [](uint32_t, uint32_t) {},
    .eventListen = [](EventHandler, bool) {},
};

template <> const CommCliLinks TLinks<CommCliLinks>::program = {
    .gameSend = [](uint32_t, const void*) {},
    .loginSend = [](uint32_t, const void*) {},
};

namespace {

ChatLog* s_log;

}  // namespace

ChatLog* ChatLogGet() { return s_log; }

void ChatLogCreate() {
    if (!s_log)
        s_log = new ChatLog();
}

void ChatLogDestroy() {
    delete s_log;
    s_log = nullptr;
}

void ChatStartup() {
    ChatLogCreate();
    LinksGet<ChatLinks>().editStartup();
}

void ChatShutdown() {
    ChatLogDestroy();
    LinksGet<ChatLinks>().editShutdown();
}
