// The item client's file table, timers and item agents.
#include "vx/item/cli/itcliproto.h"

#include "vx/item/cli/itclictx.h"

#include "base/rtl/log.h"
#include "net/file/filecli.h"
#include "vx/composite/cpsdata.h"
#include "vx/uimsg/uimsg.h"

using namespace IItemCli;

namespace {


// Holds the protocol state of an item context: which files were asked for, the timers on items and
// the link between items and their agents. ItemCliProtoGet makes the state on first use, and
// nearly everything here reaches it that way. New files go from FileTableAdd to the download
// client, whose idle callback, FilesIdle, reports the waiting items. A timer starts in
// ItemCliAssign and ends by expiry, unassignment, drop or teardown; each way unlinks it from the
// table before destroying it. AgentFactory and AgentNotify tie an agent to its item for as long as
// the agent lives.
constexpr unsigned FILE_REQUEST_FLAGS = 20;      // no dependencies, high priority
constexpr unsigned MANIFEST_REQUEST_FLAGS = 16;  // high priority

// ---- The file table ----

void FilesIdle() {
    ItemFileTable& t = ItemCliProtoGet()->files;
    if (t.notifyEnabled) {
        for (uint32_t itemId : t.pending)
            UiMsgBroadcast<UI_MSG_ITEM_FILES_READY>({ itemId });
    }
    // Cleared so that the next FileTableAdd can queue a callback again.
    t.callbackQueued = 0;
    t.pending.Clear();
}

void FileTableClear(ItemFileTable* t) {
    t->known.Free();
    // Cancelled while the flag still says one is queued; clearing the flag first would leave the
    // callback to run after the reset.
    if (t->callbackQueued)
        LinksGet<ItemCliProtoLinks>().downloadCancelCallback(FilesIdle);
    t->callbackQueued = 0;
    // Back to off: after a reset, ItemCliEnableFileNotify has to be called again before items are
    // reported.
    t->notifyEnabled = 0;
    t->pending.Free();
    t->manifest.Free();
}

// ---- Timers ----

CItemCliTimer* TimerFind(uint32_t itemId) {
    return ItemCliProtoGet()->timers.FindKeyVal(itemId, &CItemCliTimer::m_itemId);
}

void TimersDestroyAll() {
    THashTable<CItemCliTimer>& timers = ItemCliProtoGet()->timers;
    // The head is read anew on each pass because the timer just handled is destroyed, so no
    // iterator could step on from it.
    while (CItemCliTimer* timer = timers.Head()) {
        timer->m_link.Unlink();
        ItemTimerDestroy(timer);
    }
}

bool IsAssigned(const CItem* item) { return item->internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED; }

// ---- Item agents ----

struct ItemAgentRecord {
    AgentId  agent;
    uint32_t itemId;
};

void AgentNotify(const AgentNotify& notify) {
    ItemAgentRecord* record = (ItemAgentRecord*)notify.targetObject;
    if (!record)
        return;
    switch (notify.code) {
        case NOTIFY_CREATE: {
            // Recorded before the item is looked up, so the destroy notice below passes the right
            // agent to the view even if the item was not live.
            record->agent = notify.targetAgent;
            CItem* item = ItemFind(record->itemId);
            if (!item) {
                LogMsg(LOG_WARNING, "Item agent %u: item %u is not live", notify.targetAgent, record->itemId);
                return;
            }
            item->agentId = notify.targetAgent;
            LinksGet<ItemCliProtoLinks>().avItemCreate(notify.targetAgent, record->itemId);
            // The timer may have been assigned before the agent appeared, when there was no agent
            // to tell; its value is sent now.
            if (IsAssigned(item)) {
                if (CItemCliTimer* timer = TimerFind(record->itemId))
                    LinksGet<ItemCliProtoLinks>().avItemSetTimerState(notify.targetAgent, timer->m_value);
            }
            break;
        }
        case AGENT_NOTIFY_DESTROY: {
            if (CItem* item = ItemFind(record->itemId)) {
                // The item may have moved on to another agent: if it now names agent 21, the end
                // of agent 20 must not clear that link.
                if (item->agentId == record->agent)
                    item->agentId = 0;
            }
            LinksGet<ItemCliProtoLinks>().avItemRemove(record->agent);
            // Ends the record that AgentFactory allocated; nothing may use the agent's object
            // afterwards.
            delete record;
            break;
        }
        default:
            break;
    }
}

void AgentFactory(AgentId, uint32_t createData, const void*, AgentNotifyFunc* notifyFunc, void** object, float[3],
                  uint32_t[3]) {
    *notifyFunc = AgentNotify;
    *object = new ItemAgentRecord{0, createData};
}

}  // namespace


ItemCliProtoState* ItemCliProtoGet() {
    ItemCliContext* context = Ctx();
    if (!context->proto)
        context->proto = new ItemCliProtoState;
    return context->proto;
}

void ItemCliProtoReset() {
    ItemCliContext* context = Ctx();
    if (!context->proto)
        return;
    // The state object itself stays and is reused; only its contents go.
    TimersDestroyAll();
    FileTableClear(&context->proto->files);
    context->proto->market.Free(true);
    context->proto->books.Clear();
}

void ItemCliProtoDestroy(ItemCliContext* context) {
    if (!context->proto)
        return;
    ItemCliProtoState* state = context->proto;
    // Repeats the loop of TimersDestroyAll on the context passed in, since that function works on
    // the current context, which need not be this one.
    while (CItemCliTimer* timer = state->timers.Head()) {
        timer->m_link.Unlink();
        ItemTimerDestroy(timer);
    }
    // A callback left queued would run FilesIdle later, and its ItemCliProtoGet would make a fresh
    // state.
    if (state->files.callbackQueued)
        LinksGet<ItemCliProtoLinks>().downloadCancelCallback(FilesIdle);
    state->market.Free(false);
    delete state;
    context->proto = nullptr;
}

// ---- File table ----------------------------------------------------------------------

void FileTableAdd(uint32_t itemId, unsigned count, const uint32_t* fileIds) {
    if (!count || !fileIds)
        return;
    ItemFileTable& t = ItemCliProtoGet()->files;
    // The server names the files: an id no download can hold is dropped
    // before it is known or asked for.
    TArray<uint32_t> ids;
    bool added = false;
    for (unsigned i = 0; i < count; ++i) {
        if (!FileCliIsBaseId(fileIds[i])) {
            LogMsg(LOG_WARNING, "ItemFile: item %u names file id %#x, dropped", itemId, fileIds[i]);
            continue;
        }
        // Holds every valid id, known ones too: if a single file is new, the whole list is
        // requested.
        ids.Add(fileIds[i]);
        unsigned at = 0;
        // On a miss, at is the place where the id belongs, which keeps the list sorted for the
        // next search. With 10 and 30 known, 20 goes in at index 1.
        if (t.known.SortedFind(fileIds[i], &at))
            continue;
        t.known.Insert(at, fileIds[i]);
        added = true;
    }
    // With no new file there is no request, and the item is not queued for a ready notice either.
    if (!added)
        return;
    LinksGet<ItemCliProtoLinks>().downloadRequestFiles(ids.Count(), ids.Ptr(), FILE_REQUEST_FLAGS);
    if (t.notifyEnabled) {
        // One callback serves all items that arrive before the downloads fall idle; each is added
        // to pending.
        if (!t.callbackQueued) {
            t.callbackQueued = 1;
            LinksGet<ItemCliProtoLinks>().downloadCallWhenIdle(FilesIdle);
        }
        t.pending.Add(itemId);
    }
}

void FileTableRequestManifest(uint32_t fileId) {
    ItemFileTable& t = ItemCliProtoGet()->files;
    // The array is a reused buffer, so ids from the previous call must go first.
    t.manifest.Clear();
    CpsManifestAddFiles(1, &fileId, &t.manifest);
    if (t.manifest.Count())
        LinksGet<ItemCliProtoLinks>().downloadRequestFiles(t.manifest.Count(), t.manifest.Ptr(), MANIFEST_REQUEST_FLAGS);
}

void ItemCliEnableFileNotify() { ItemCliProtoGet()->files.notifyEnabled = 1; }

// ---- Timers ----------------------------------------------------------------------------

void CItemCliTimer::OnExpire(uint32_t event, uint32_t) {
    CItem* item = ItemFind(m_itemId);
    // The item may be gone by now; the timer is taken down either way.
    if (item) {
        if (item->agentId)
            LinksGet<ItemCliProtoLinks>().avItemSetTimerState(item->agentId, 0);
        item->internalFlags &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
    }
    (void)event;  // the entries left, of any event, end with the timer
    m_link.Unlink();
    // Destroys this object, so it has to be the last step and no member may be read after it.
    ItemTimerDestroy(this);
}

void ItemCliAssign(uint32_t itemId, uint32_t value, uint32_t durationMs) {
    CItem* item = ItemFind(itemId);
    if (!item || !item->IsDetailHigh()) {
        LogMsg(LOG_WARNING, "ItemCliAssign: item %u is not live with its detail", itemId);
        return;
    }
    // A second assignment replaces the first: the old timer is destroyed and the flag cleared,
    // which is why the flag is set only after this.
    if (IsAssigned(item))
        ItemCliUnassign(itemId);
    item->internalFlags |= ITEM_FLAG_INTERNAL_ASSIGNED;
    // A timer can still be found when the flag was already off; it is then given the new value and
    // time, so an item has one entry in the table.
    CItemCliTimer* timer = TimerFind(itemId);
    if (!timer) {
        timer = new CItemCliTimer(itemId);
        ItemCliProtoGet()->timers.Add(timer, HashKeyVal(itemId));
    }
    timer->m_value = value;
    ItemTimerSchedule(timer, ITEM_TIMER_EVENT_NONE, durationMs, 0);
}

void ItemCliUnassign(uint32_t itemId) {
    CItem* item = ItemFind(itemId);
    if (!item)
        return;
    if (CItemCliTimer* timer = TimerFind(itemId)) {
        timer->m_link.Unlink();
        ItemTimerDestroy(timer);
    }
    // The flag is tested before it is cleared below, so the view hears of an end only if the item
    // was assigned. The timer above goes regardless of the flag.
    if (IsAssigned(item) && item->agentId)
        LinksGet<ItemCliProtoLinks>().avItemSetTimerState(item->agentId, 0);
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
}

void ItemCliTimerDrop(uint32_t itemId) {
    if (CItemCliTimer* timer = TimerFind(itemId)) {
        timer->m_link.Unlink();
        ItemTimerDestroy(timer);
    }
    // The timer was found by id alone, so it goes even if the item no longer exists; only the
    // message to the view needs the item.
    CItem* item = ItemFind(itemId);
    if (item && item->agentId)
        LinksGet<ItemCliProtoLinks>().avItemSetTimerState(item->agentId, 0);
}

uint32_t ItemCliGetTimerValue(uint32_t itemId) {
    CItem* item = ItemFind(itemId);
    // The flag decides first: a timer left in the table for an unassigned item still reads as 0.
    CItemCliTimer* timer = item && IsAssigned(item) ? TimerFind(itemId) : nullptr;
    return timer ? timer->m_value : 0;
}

// ---- Books and market --------------------------------------------------------------

bool ItemCliBookGetTexts(uint32_t book, uint32_t page, const wchar_t* texts[ITEM_BOOK_TEXTS]) {
    return ItemCliProtoGet()->books.Get(book, page, texts);
}

const TArray<ItemMarketEntry>* ItemCliMarketGetList(uint32_t list, uint32_t* value) {
    return ItemCliProtoGet()->market.GetList(list, value);
}

void ItemCliAgentRegister() { AgentRegisterDef(VX_AGENTDEF_ITEM, AgentFactory); }
