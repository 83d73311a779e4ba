// The item client's client messages go out on the game connection; without
// one they are dropped.
#include "vx/item/cli/itclictx.h"

#include "net/msg/msgconn.h"
#include "vx/net/cli/gcapi.h"

void IItemCli::ProgramGameSend(uint32_t bytes, const void* msg) {
    if (MsgConn* conn = GcGameConnGet())
        MsgConnSend(conn, bytes, msg);
}
