/*
 * Keeps an optional override for the table of links; while it is null, both functions fall back to
 * the default table.
 */
#include "vx/chat/ctsocial.h"

namespace {

const ChatSocialLinks* s_links;  // null: the program's own

}  // namespace

const ChatSocialLinks* ChatSocialLinksSet(const ChatSocialLinks* links) {
    const ChatSocialLinks* previous = s_links ? s_links : &ChatSocialLinksDefault();
    s_links = links;
    return previous;
}

const ChatSocialLinks& ChatSocialLinksGet() { return s_links ? *s_links : ChatSocialLinksDefault(); }
