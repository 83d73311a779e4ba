// The trade client's links in the program: the game connection.
#include "vx/trade/cli/trdcliapi.h"

#include "vx/net/cli/gcapi.h"

namespace {

void GameSend(uint32_t bytes, const void* msg) { GcGameSend(bytes, msg); }

}  // namespace

template <> const TradeCliLinks TLinks<TradeCliLinks>::program = {
    .gameSend = GameSend,
};
