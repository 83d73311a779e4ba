// The item client's game connection on the host: there is none.
#include "vx/item/cli/itclictx.h"

void IItemCli::ProgramGameSend(uint32_t, const void*) {}

// Nor downloads, an agent view or composites: the protocol's links do nothing.
#include "vx/item/cli/itcliproto.h"

void CpsRefreshItem(uint32_t);
void CpsRefreshItem(uint32_t) {}

const ItemCliProtoLinks g_itemCliProtoProgramLinks = {
    [](unsigned, const uint32_t*, unsigned) {}, [](void (*)()) {}, [](void (*)()) {}, [](AgentId, uint32_t) {},
    [](AgentId) {}, [](AgentId, uint32_t) {}, [](AgentId, AgentId) {}, [](uint32_t, AgentId) {},
};
