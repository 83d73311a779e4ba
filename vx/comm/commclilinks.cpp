// The comm client's program links: the connection layer's sends (the fuzz
// build has a table of its own).
#include "vx/comm/commcli.h"

#include "vx/net/cli/gcapi.h"

namespace {

void GameSend(uint32_t bytes, const void* msg) { GcGameSend(bytes, msg); }
void LoginSend(uint32_t bytes, const void* msg) { GcAuthSend(bytes, msg); }

}  // namespace

template <> const CommCliLinks TLinks<CommCliLinks>::program = {
    .gameSend = GameSend,
    .loginSend = LoginSend,
};
