// The item protocol's links as the program binds them: the download client
// and the agent view.  (The agent view keeps no timer state of items and no
// queued agent values: those entries do nothing.)
#include "vx/item/cli/itcliproto.h"

#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/download/download.h"

namespace {

void RequestFiles(unsigned count, const uint32_t* fileIds, unsigned flags) { DownloadRequestFiles(count, fileIds, flags); }
void CallWhenIdle(void (*proc)()) { DownloadCallWhenIdle(proc, true); }
void CancelCallback(void (*proc)()) { DownloadCancelCallback(proc); }
void NoTimerState(AgentId, uint32_t) {}
void NoAgentValue(uint32_t, AgentId) {}

}  // namespace

template <> const ItemCliProtoLinks TLinks<ItemCliProtoLinks>::program = {
    .downloadRequestFiles = RequestFiles,
    .downloadCallWhenIdle = CallWhenIdle,
    .downloadCancelCallback = CancelCallback,
    .avItemCreate = AvCreateItem,
    .avItemRemove = AvItemDestroy,
    .avItemSetTimerState = NoTimerState,
    .avItemAttach = AvItemPickUp,
    .avQueueAgentValue = NoAgentValue,
};
