// The item protocol's side of the item client: the server messages 308 to
// 364, the file table, the books' texts, the market lists, item timers and
// the item agents.
//
// Every message handler accepts its message.  Ids, indexes, counts and the
// timer's duration come from the server and are checked before use: what
// does not fit is logged and changes nothing.
#pragma once

#include "base/rtl/links.h"

#include "vx/item/cli/itclistore.h"
#include "vx/item/itemtimer.h"

#include "base/rtl/hash.h"
#include "engine/agent/agent.h"

#include <stdint.h>

constexpr AgentDef VX_AGENTDEF_ITEM = 4;
// A timer longer than this (about 24 days) is refused: past it the agent
// clock's wrap-safe comparisons no longer order the entries.
constexpr uint32_t ITEM_TIMER_MAX_MS = 0x7FFFFFFF;

// What the protocol asks of the download client and the agent view; tests
// put a recording table in place of the program row (itcliprotolinks.cpp;
// base/rtl/links.h).
struct ItemCliProtoLinks {
    void (*downloadRequestFiles)(unsigned count, const uint32_t* fileIds, unsigned flags);
    void (*downloadCallWhenIdle)(void (*proc)());
    void (*downloadCancelCallback)(void (*proc)());
    void (*avItemCreate)(AgentId agent, uint32_t itemId);
    void (*avItemRemove)(AgentId agent);
    void (*avItemSetTimerState)(AgentId agent, uint32_t value);
    void (*avItemAttach)(AgentId itemAgent, AgentId agent);
    void (*avQueueAgentValue)(uint32_t value, AgentId agent);
};
template <> const ItemCliProtoLinks TLinks<ItemCliProtoLinks>::program;

// The item's timer: registered in the context's table under the item id.
class CItemCliTimer : public CItemTimer {
public:
    explicit CItemCliTimer(uint32_t itemId) : m_itemId(itemId) {}
    void OnExpire(uint32_t event, uint32_t value) override;

    uint32_t  m_itemId;
    CHashLink m_link;
    uint32_t  m_value = 0;
};

// The file table: file ids already asked for and the items waiting for theirs.
struct ItemFileTable {
    TArray<uint32_t> known{64};  // sorted
    TArray<uint32_t> manifest{64};
    TArray<uint32_t> pending{64};
    uint32_t         callbackQueued = 0;
    uint32_t         notifyEnabled = 0;
};

struct ItemCliProtoState {
    ItemFileTable                 files;
    CItemBookTexts                books;
    CItemMarket                   market;
    THashTable<CItemCliTimer>     timers{LinkOffsetOf(&CItemCliTimer::m_link)};
};

// The protocol's state of the current property context (made on first use).
ItemCliProtoState* ItemCliProtoGet();
// The reset of leaving a map: timers, files, market and books dropped.
void ItemCliProtoReset();
// With the item context: everything freed, nothing broadcast.
void ItemCliProtoDestroy(struct ItemCliContext* context);

void ItemCliMsgRegister();
void ItemCliMsgUnregister();
// One decoded message (the codec's struct form), as the sink receives it.
void ItemCliMsgHandle(const void* msg);

// File table.
void FileTableAdd(uint32_t itemId, unsigned count, const uint32_t* fileIds);
void FileTableRequestManifest(uint32_t fileId);
void ItemCliEnableFileNotify();

// Timers (server message 308) and their end.
void ItemCliAssign(uint32_t itemId, uint32_t value, uint32_t durationMs);
void ItemCliUnassign(uint32_t itemId);
// A record cleared or released (its assigned flag already cleared): its timer goes.
void ItemCliTimerDrop(uint32_t itemId);
uint32_t ItemCliGetTimerValue(uint32_t itemId);  // 0 when unassigned

// Book texts and market lists for the windows.
bool ItemCliBookGetTexts(uint32_t book, uint32_t page, const wchar_t* texts[ITEM_BOOK_TEXTS]);
const TArray<ItemMarketEntry>* ItemCliMarketGetList(uint32_t list, uint32_t* value);

// The item agents' definition (4), registered with the context.
void ItemCliAgentRegister();
