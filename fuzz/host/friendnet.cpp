// The friend list's links on the host: no login connection, no event system,
// no comm client.
#include "vx/friend/friendapi.h"

namespace {

const FriendLinks s_host = {
    [](const wchar_t*, const wchar_t*, uint32_t) {}, [](const uint8_t*, const wchar_t*, uint32_t) {},
    [](const uint8_t*, const wchar_t*) {},           [](uint32_t) {},
    [](uint32_t, const wchar_t*) {},                 [](uint32_t) -> uint32_t { return 0; },
    [](bool) {},
};

}  // namespace

const FriendLinks& FriendLinksDefault() { return s_host; }
