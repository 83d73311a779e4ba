// The item client's game connection on the host: there is none.
#include "vx/item/cli/itclictx.h"

void IItemCli::ProgramGameSend(uint32_t, const void*) {}

// Nor downloads, an agent view or composites: the protocol's links do
// nothing, past asserting what the download client asks of its callers.
#include "base/rtl/err.h"
#include "vx/download/download.h"
#include "vx/item/cli/itcliproto.h"

void CpsRefreshItem(uint32_t);
void CpsRefreshItem(uint32_t) {}

template <> const ItemCliProtoLinks TLinks<ItemCliProtoLinks>::program = {
    .downloadRequestFiles = [](unsigned count, const uint32_t* ids, unsigned flags) {
        ASSERT_TEXT(DownloadRequestIsSound(count, ids, flags), "DownloadRequestIsSound(count, ids, flags)");
    },
    .downloadCallWhenIdle = [](void (*)()) {},
    .downloadCancelCallback = [](void (*)()) {},
    .avItemCreate = [](AgentId, uint32_t) {},
    .avItemRemove = [](AgentId) {},
    .avItemSetTimerState = [](AgentId, uint32_t) {},
    .avItemAttach = [](AgentId, AgentId) {},
    .avQueueAgentValue = [](uint32_t, AgentId) {},
};
