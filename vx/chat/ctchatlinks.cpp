#include "vx/chat/ctchatlinks.h"

namespace {

// Until the comm client, the login server's chat events and the edit line are
// in the program, notices go nowhere and the edit line has no state.
void NoPrint(uint32_t, const wchar_t*) {}
void NoEdit() {}

const ChatLinks s_program = { NoPrint, nullptr, NoEdit, NoEdit };
const ChatLinks* s_links = &s_program;

}  // namespace

const ChatLinks* ChatLinksSet(const ChatLinks* links) {
    const ChatLinks* previous = s_links;
    s_links = links ? links : &s_program;
    return previous;
}

const ChatLinks& ChatLinksGet() { return *s_links; }
