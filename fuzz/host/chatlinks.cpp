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

namespace {

const ChatSocialLinks s_social = {
    [](unsigned) -> uint32_t { return 0; },
    []() -> unsigned { return 0; },
    [](wchar_t*, unsigned) {},
    [](const wchar_t*) -> uint32_t { return 0; },
    [](uint32_t) -> const wchar_t* { return nullptr; },
    []() -> uint32_t { return 0; },
    [](uint32_t) { return false; },
    [](unsigned) -> const PartyPlayer* { return nullptr; },
    [](const wchar_t*, uint32_t*) { return false; },
    [](uint32_t*, uint32_t*, const wchar_t**) { return false; },
    [](const wchar_t*) { return false; },
    []() -> const wchar_t* { return nullptr; },
    [](uint32_t*) -> const GuildMember* { return nullptr; },
    [](const uint8_t*, wchar_t (&)[20]) { return false; },
    []() {},
    [](uint32_t, uint32_t) {},
    [](EventHandler, bool) {},
};

const CommCliLinks s_comm = { [](uint32_t, const void*) {}, [](uint32_t, const void*) {} };

}  // namespace

const ChatSocialLinks& ChatSocialLinksDefault() { return s_social; }
const CommCliLinks& CommCliLinksDefault() { return s_comm; }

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
    ChatLinksGet().editStartup();
}

void ChatShutdown() {
    ChatLogDestroy();
    ChatLinksGet().editShutdown();
}
