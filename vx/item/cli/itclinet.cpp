// The item client's client messages go out on the game connection; without
// one they are dropped with a log line.
#include "vx/item/cli/itclictx.h"

#include "vx/net/cli/gcapi.h"

void IItemCli::ProgramGameSend(uint32_t bytes, const void* msg) { GcGameSend(bytes, msg); }
