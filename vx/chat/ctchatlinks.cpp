/*
 * Defines the constant table through which the chat log calls its notice printer, its login event
 * handler and the edit line's functions.
 */
#include "vx/chat/ctchatlinks.h"

#include "vx/chat/ctchatedit.h"
#include "vx/chat/ctwhisper.h"
#include "vx/comm/commcli.h"

namespace {

void Print(uint32_t commType, const wchar_t* codedText) { CommCliPrintCoded(commType, codedText); }

}  // namespace

template <> const ChatLinks TLinks<ChatLinks>::program = {
    .commPrintCoded = Print,
    .loginEvent = ChatLogOnLoginEvent,
    .editStartup = ChatEditStartup,
    .editShutdown = ChatEditShutdown,
};
