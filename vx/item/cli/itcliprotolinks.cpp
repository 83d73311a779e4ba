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

const ItemCliProtoLinks g_itemCliProtoProgramLinks = {RequestFiles, CallWhenIdle, CancelCallback, AvCreateItem,
                                                     AvItemDestroy, NoTimerState, AvItemPickUp, NoAgentValue};
