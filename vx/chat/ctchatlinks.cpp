#include "vx/chat/ctchatlinks.h"

#include "vx/chat/ctchatedit.h"
#include "vx/chat/ctwhisper.h"
#include "vx/comm/commcli.h"

namespace {

void Print(uint32_t commType, const wchar_t* codedText) { CommCliPrintCoded(commType, codedText); }

const ChatLinks s_program = { Print, ChatLogOnLoginEvent, ChatEditStartup, ChatEditShutdown };
const ChatLinks* s_links = &s_program;

}  // namespace

const ChatLinks* ChatLinksSet(const ChatLinks* links) {
    const ChatLinks* previous = s_links;
    s_links = links ? links : &s_program;
    return previous;
}

const ChatLinks& ChatLinksGet() { return *s_links; }
