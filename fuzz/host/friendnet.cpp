// The friend list's links on the host: no login connection, no event system,
// no comm client.
#include "vx/friend/friendapi.h"

template <> const FriendLinks TLinks<FriendLinks>::program = {
    .requestAdd = [](const wchar_t*, const wchar_t*, uint32_t) {},
    .requestById = [](const uint8_t*, const wchar_t*, uint32_t) {},
    .requestRename = [](const uint8_t*, const wchar_t*) {},
    .sendStatus = [](uint32_t) {},
    .commPrintCoded = [](uint32_t, const wchar_t*) {},
    .commErrorTextId = [](uint32_t) -> uint32_t { return 0; },
    .eventListen = [](bool) {},
};
