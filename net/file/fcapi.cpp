// The file client: tasks of base ids, request records shared between tasks,
// batched requests with a bounded number in flight, re-requests, cancels and
// the dependency table's loading.
#include "net/file/filecli.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/mem.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "net/file/fcarchive.h"
#include "net/file/fcdep.h"
#include "net/file/fcsign.h"
#include "net/file/fcsrv.h"
#include <stddef.h>
#include <utility>

namespace {

static_assert(FILECLI_BASE_OLD_VERSION == FCDEP_OLD_VERSION_BIT, "one old-version space");

constexpr unsigned IN_FLIGHT_MAX = 32;
constexpr unsigned GROWTH        = 64;
constexpr uint32_t TABLE_RETRY_PAUSE_MS     = 1000;
constexpr uint32_t TABLE_RETRY_PAUSE_MAX_MS = 60000;

enum : uint32_t {
    REQ_DOWNLOADED  = 1u << 31,
    REQ_REREQUESTED = 1u << 30,
};

struct FileCliTask;

// Where a task holds a request: the task and the slot in its request list.
struct FileCliWaiter {
    FileCliTask* task;
    unsigned     index;
};

enum : uint32_t {
    CLI_SERVER_CURRENT  = 1,
    CLI_SERVER_ONCE     = 2,
    CLI_REQUEST_MADE    = 4,
    CLI_LOADER_STARTED  = 8,
    CLI_TABLE_LOADED    = 16,
    CLI_TABLE_LOADING   = 64,
    CLI_TABLE_FAILED    = 128,  // refused too often: the downloads that need it failed
};

struct FileCliRequest {
    CHashLink              tableLink;
    TLink<FileCliRequest>  reqLink;
    uint32_t               refs;
    uint32_t               fileId;  // 0: a cancel marker
    uint32_t               baseId;
    uint32_t               deltaBase;
    uint32_t               flags;
    // The tasks still waiting for this file: its completion reaches them
    // without a search.
    TArray<FileCliWaiter>  waiting{4};
};

// Slot 8 of a property context: its task sequence counter.
struct FileCliSlot {
    uint32_t counter;
};

struct FileCliTask {
    TLink<FileCliTask>       link;
    unsigned                 priority;
    uint32_t                 sequence;
    unsigned                 nextIndex;
    EventContext*            eventContext;
    FileCliSlot*             owner;
    unsigned                 flags;
    bool                     unexpanded;
    unsigned                 remaining;  // requests not yet found current
    // Slots are emptied (null) as their files become current and never
    // move, so nextIndex and the waiters' slots stay valid.
    TArray<uint32_t>         baseIds{GROWTH};
    TArray<FileCliRequest*>  requests{GROWTH};
    TArray<FcDepItem>        pairs;  // added without expansion
};

struct FileCliState {
    CCritSect                   lock;
    HArchive                    archive = nullptr;
    PropContext*                context = nullptr;
    uint32_t                    flags   = 0;
    uint32_t                    programFileId = 0, dependencyTableId = 0, infoValue = 0;
    TList<FileCliTask>          tasks{offsetof(FileCliTask, link)};
    THashTable<FileCliRequest>  table{offsetof(FileCliRequest, tableLink)};
    TList<FileCliRequest>       inFlight{offsetof(FileCliRequest, reqLink)};
    unsigned                    inFlightCount = 0;
    uint32_t                    indexTotal = 0, downloadIndex = 0, localCount = 0, bloatIndex = 0;
    ExeTimer*                   loader = nullptr;
    unsigned                    tableRefusals = 0;
    bool                        inLoader = false;
    int                         loaderNext = EXE_TIMER_UNSCHEDULED;  // the loader's next run, set while it runs
    uint32_t                    tableRetryPause = TABLE_RETRY_PAUSE_MS;
};

FileCliState& C() {
    static FileCliState* s_state = new FileCliState;
    return *s_state;
}

void* SlotCreate() { return MEM_NEW_ZERO(FileCliSlot, 1); }
void  SlotDestroy(void* value);

[[maybe_unused]] const unsigned s_slotCreate  = PropRegisterCreate(PROP_SLOT_FILECLI, SlotCreate);
[[maybe_unused]] const unsigned s_slotDestroy = PropRegisterDestroy(PROP_SLOT_FILECLI, SlotDestroy);

FileCliSlot* CurrentSlot() {
    FileCliSlot* slot = (FileCliSlot*)PropContextGetSlot(PROP_SLOT_FILECLI);
    if (!slot) {
        slot = (FileCliSlot*)SlotCreate();
        PropContextSetSlot(PROP_SLOT_FILECLI, slot);
    }
    return slot;
}

FileCliRequest* FindRequest(uint32_t fileId) {
    return C().table.Find(HashKeyVal(fileId), [&](const FileCliRequest* r) { return r->fileId == fileId; });
}

void Release(FileCliRequest* rec) {
    FileCliState& c = C();
    ASSERT(rec->refs);
    if (--rec->refs)
        return;
    if (rec->fileId) {
        ++c.bloatIndex;
        if (!(rec->flags & REQ_DOWNLOADED)) {
            ++c.downloadIndex;
            ++c.localCount;
        }
    }
    delete rec;
}

void LinkInFlight(FileCliRequest* rec) {
    FileCliState& c = C();
    c.inFlight.LinkTail(rec);
    ++rec->refs;
    if (rec->fileId && ++c.inFlightCount == 1)
        FcSrvSetOutstanding(true);
}

void UnlinkInFlight(FileCliRequest* rec) {
    FileCliState& c = C();
    ASSERT(rec->reqLink.IsLinked());
    rec->reqLink.Unlink();
    if (rec->fileId && --c.inFlightCount == 0)
        FcSrvSetOutstanding(false);
    Release(rec);
}

void UnlinkAllInFlight() {
    FileCliState& c = C();
    while (FileCliRequest* rec = c.inFlight.Head())
        UnlinkInFlight(rec);
}

void DestroyTask(FileCliTask* task) {
    for (FileCliRequest* rec : task->requests) {
        if (!rec)
            continue;
        for (unsigned i = rec->waiting.Count(); i-- > 0;)
            if (rec->waiting[i].task == task)
                rec->waiting.RemoveAt(i);
        Release(rec);
    }
    delete task;
}

// The file of rec is current: every task waiting for it lets it go, once,
// however many passes see the file.  rec may be gone afterwards.
void MarkCurrent(FileCliRequest* rec) {
    TArray<FileCliWaiter> waiting(std::move(rec->waiting));
    rec->waiting.Clear();
    for (const FileCliWaiter& w : waiting) {
        ASSERT(w.task->remaining && w.task->requests[w.index] == rec);
        w.task->requests[w.index] = nullptr;
        --w.task->remaining;
    }
    for (unsigned i = 0; i < waiting.Count(); ++i)
        Release(rec);
}

// Whether the file of rec is current now (checking the archive).
bool CheckCurrent(FileCliRequest* rec, unsigned priority, uint32_t* delta, bool* present) {
    if (!FcArchiveCheck(priority, rec->fileId, rec->baseId, delta, present))
        return false;
    MarkCurrent(rec);
    return true;
}

FileCliTask* TaskFind(FileCliSlot* owner, uint32_t sequence) {
    FileCliState& c = C();
    for (FileCliTask* task = c.tasks.Head(); task; task = c.tasks.Next(task))
        if (task->owner == owner && task->sequence == sequence)
            return task;
    return nullptr;
}

void SlotDestroy(void* value) {
    FileCliState& c = C();
    {
        CCritSectLock lock(c.lock);
        for (FileCliTask* task = c.tasks.Head(); task;) {
            FileCliTask* next = c.tasks.Next(task);
            if (task->owner == value)
                DestroyTask(task);
            task = next;
        }
    }
    MemFree(value);
}

FileCliTask* NewTask(unsigned priority, unsigned flags) {
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    FileCliSlot* owner = CurrentSlot();
    uint32_t sequence  = owner->counter + 1;
    if (!sequence)
        sequence = 1;
    owner->counter = sequence;
    ASSERT_TEXT(!TaskFind(owner, sequence), "!TaskFind(sequence)");
    FileCliTask* task  = new FileCliTask;
    task->priority     = priority;
    task->sequence     = sequence;
    task->nextIndex    = 0;
    task->eventContext = PropContextGet() ? EventContextGetActive() : nullptr;
    task->owner        = owner;
    task->flags        = flags;
    task->unexpanded   = false;
    task->remaining    = 0;
    return task;
}

// Adds the files not yet current, sharing one record per file id.
void AddFiles(FileCliTask* task, const TArray<FcDepItem>& items) {
    FileCliState& c = C();
    for (const FcDepItem& item : items) {
        if (!item.fileId)
            continue;
        uint32_t delta;
        bool     present;
        if (FcArchiveCheck(task->priority, item.fileId, item.baseId, &delta, &present))
            continue;
        FileCliRequest* rec = FindRequest(item.fileId);
        if (!rec) {
            rec         = new FileCliRequest;
            rec->refs   = 0;
            rec->fileId = item.fileId;
            rec->baseId = item.baseId;
            rec->deltaBase = 0;
            rec->flags     = 0;
            c.table.Add(rec, HashKeyVal(item.fileId));
            ++c.indexTotal;
            if (present) {
                rec->flags |= REQ_DOWNLOADED;
                ++c.downloadIndex;
                ++c.localCount;
            }
        }
        // Not current: this task waits for it.
        rec->waiting.Add({task, task->requests.Count()});
        ++task->remaining;
        ++rec->refs;
        task->requests.Add(rec);
    }
}

// False while the dependency table is still missing.
bool ExpandTask(FileCliTask* task) {
    FileCliState& c = C();
    if (task->pairs.Count()) {
        AddFiles(task, task->pairs);
        task->pairs.Clear();
    }
    if (!task->unexpanded)
        return true;
    if (!(c.flags & CLI_TABLE_LOADED))
        return false;
    TArray<FcDepItem> items;
    if (task->flags & FILECLI_REQUEST_EVERY_FILE) {
        FcDepAll(&items);
    } else {
        // Only base ids FileCliRequestFiles let through are kept.
        for (uint32_t baseId : task->baseIds)
            items.Add({0, baseId});
    }
    FcDepExpand(&items, (task->flags & FILECLI_REQUEST_NO_DEPENDENCIES) != 0);
    AddFiles(task, items);
    task->baseIds.Clear();
    task->unexpanded = false;
    return true;
}

void SendPass() {
    FileCliState& c = C();
    if (!(c.flags & CLI_SERVER_CURRENT))
        return;
    FcRequestEntry batch[FCSRV_REQUEST_MAX];
    unsigned       n = 0;
    for (FileCliTask* task = c.tasks.Head(); task; task = c.tasks.Next(task)) {
        if (!ExpandTask(task))
            break;
        bool stop = false;
        for (; task->nextIndex < task->requests.Count(); ++task->nextIndex) {
            FileCliRequest* rec = task->requests[task->nextIndex];
            uint32_t        delta;
            bool            present;
            if (!rec || rec->reqLink.IsLinked() ||
                CheckCurrent(rec, task->priority, &delta, &present) || present)
                continue;
            // A new batch starts only with room for a whole one.
            if (c.inFlightCount >= IN_FLIGHT_MAX || (!n && IN_FLIGHT_MAX - c.inFlightCount < FCSRV_REQUEST_MAX)) {
                stop = true;
                break;
            }
            rec->deltaBase = (rec->flags & REQ_REREQUESTED) ? 0 : delta;
            LinkInFlight(rec);
            batch[n++] = {rec->fileId, rec->deltaBase};
            if (n == FCSRV_REQUEST_MAX) {
                FcSrvSendRequest(n, batch);
                n = 0;
            }
        }
        if (stop)
            break;
    }
    if (n)
        FcSrvSendRequest(n, batch);
}

// Ends the tasks that wait for nothing more.  Files become current one at a
// time as the archive writes them (FileCliArchivePumped names each), so a
// pass costs one step per task, not one per request: with thousands of
// requests the passes stay linear in all.  recheck asks the archive about
// every file not yet known current (after a cancel, whose tasks' files may
// have been written without the client hearing of each).
void CompletePass(bool recheck) {
    FileCliState& c = C();
    for (FileCliTask* task = c.tasks.Head(); task;) {
        FileCliTask* next = c.tasks.Next(task);
        if (!task->unexpanded && !task->pairs.Count()) {
            if (recheck) {
                for (unsigned i = 0; i < task->requests.Count() && task->remaining; ++i) {
                    uint32_t delta;
                    bool     present;
                    if (FileCliRequest* rec = task->requests[i])
                        CheckCurrent(rec, task->priority, &delta, &present);
                }
            }
            if (!task->remaining) {
                if (task->eventContext)
                    EventContextSignal(task->eventContext, task->sequence);
                DestroyTask(task);
            }
        }
        task = next;
    }
}

void Passes() {
    SendPass();
    CompletePass(false);
}

void Link(FileCliTask* task, bool atHead) {
    FileCliState& c = C();
    if (atHead) {
        c.tasks.LinkHead(task);
        return;
    }
    FileCliTask* before = c.tasks.Head();
    while (before && before->priority >= task->priority)
        before = c.tasks.Next(before);
    c.tasks.Link(task, LIST_LINK_BEFORE, before);
}

uint32_t RequestPair(uint32_t fileId, uint32_t baseId, bool signature = false) {
    FileCliTask* task = NewTask(FILECLI_NUM_PRIORITY - 1, 0);
    task->pairs.Add({fileId, baseId});
    if (signature)
        task->pairs.Add({FcSignCompanion(fileId), FcSignCompanion(baseId)});
    Link(task, true);
    uint32_t sequence = task->sequence;
    Passes();
    return sequence;
}

// A table that fails to load is deleted; RetryTable asks for it again.
void RefuseTable(uint32_t fileId, uint32_t baseId, unsigned error) {
    FileCliState& c = C();
    ArchiveDeleteFile(c.archive, fileId);
    ArchiveDeleteFile(c.archive, baseId);
    ArchiveSetFlushMode(c.archive, true);
    LogMsg(0, "File %#x:%#x corrupt (%u)", fileId, baseId, error);
}

// The loader runs again: at once after the first refusal, then after a
// pause that doubles with each one; past the cap the table is given up, so
// a server that keeps sending a bad table cannot keep the client fetching.
void RetryTable(uint32_t fileId) {
    FileCliState& c = C();
    if (++c.tableRefusals > FILECLI_TABLE_RETRIES) {
        c.flags |= CLI_TABLE_FAILED;
        LogMsg(0, "Dependency table %#x refused %u times; the downloads that need it failed", fileId,
               c.tableRefusals);
        // The tasks of the table's own request go, so that no later server
        // is asked for it again.
        if (FileCliRequest* rec = FindRequest(fileId)) {
            TArray<FileCliTask*> holders;
            for (const FileCliWaiter& w : rec->waiting)
                holders.Add(w.task);
            for (FileCliTask* task : holders) {
                task->link.Unlink();
                DestroyTask(task);
            }
        }
        return;
    }
    uint32_t pause = 0;
    if (c.tableRefusals > 1) {
        pause = c.tableRetryPause;
        for (unsigned i = 2; i < c.tableRefusals && pause < TABLE_RETRY_PAUSE_MAX_MS; ++i)
            pause *= 2;
        if (pause > TABLE_RETRY_PAUSE_MAX_MS)
            pause = TABLE_RETRY_PAUSE_MAX_MS;
    }
    if (c.inLoader)
        c.loaderNext = (int)pause;
    else if (c.loader)
        ExeTimerSetDelay(c.loader, (int)pause, 0);
}

// A file that failed: its next request offers no delta base, and a second
// failure from the same server changes servers.
void MarkFailure(uint32_t fileId) {
    if (FileCliRequest* rec = FindRequest(fileId)) {
        if (rec->flags & REQ_REREQUESTED) {
            LogMsg(1, "File %#x failed twice; changing servers", fileId);
            FcSrvDropCurrent();
        } else {
            rec->flags |= REQ_REREQUESTED;
        }
    }
}

void StartLoaded() {
    FileCliState& c = C();
    c.flags |= CLI_TABLE_LOADING;
    {
        c.lock.Leave();
        FcArchiveCleanup();
        c.lock.Enter();
    }
    c.flags |= CLI_TABLE_LOADED | CLI_TABLE_LOADING;
}

int DependencyLoader(void*) {
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    uint32_t tableId = c.dependencyTableId;
    if (!tableId || !c.archive || (c.flags & CLI_TABLE_FAILED))
        return EXE_TIMER_UNSCHEDULED;
    c.inLoader   = true;
    c.loaderNext = EXE_TIMER_UNSCHEDULED;
    unsigned error;
    HFile    file = ArchiveFileExists(c.archive, tableId, 0) ? FileOpenStream(c.archive, tableId, 0, FILE_OPEN_READ, &error)
                                                            : nullptr;
    if (file) {
        uint32_t    bytes = 0;
        const void* data  = FileLock(file, &bytes);
        unsigned    result = data ? FcDepLoad(data, bytes) : FCDEP_SHORT;
        if (data)
            FileUnlock(file, data);
        HandleClose(file);
        if (result == FCDEP_LOADED) {
            StartLoaded();
        } else {
            RefuseTable(tableId, FILECLI_BASE_DEPENDENCIES, result);
            RetryTable(tableId);
        }
    } else if (FindRequest(tableId)) {
        // Fetched before and refused: the task that holds it asks again,
        // so retries make no new tasks.
        for (FileCliTask* task = c.tasks.Head(); task; task = c.tasks.Next(task))
            task->nextIndex = 0;
    } else {
        RequestPair(tableId, FILECLI_BASE_DEPENDENCIES);
    }
    Passes();
    c.inLoader = false;
    return c.loaderNext;
}

void StartLoader() {
    FileCliState& c = C();
    c.flags |= CLI_LOADER_STARTED;
    ExeTimerCreate(&c.loader, DependencyLoader, 0, nullptr, c.context);
}

}  // namespace

void FileCliStart(HArchive archive, unsigned dnsFlags) {
    FileCliState& c = C();
    PropContext*  context;
    {
        CCritSectLock lock(c.lock);
        FcArchiveRegisterShutdown();
        c.archive = archive;
        c.context = context = PropContextCreate(PROP_FLAG_NO_SLOTS);
        FcArchiveStart(archive, context);
    }
    FcSrvStart(dnsFlags, context);
}

void FileCliStop() {
    FileCliState& c = C();
    // The layers below call in while they stop: no lock is held here.
    FcSrvStop();
    if (c.loader) {
        ExeTimerDelete(c.loader, EXE_TIMER_WAIT);
        c.loader = nullptr;
    }
    FcArchiveStop();
    CCritSectLock lock(c.lock);
    UnlinkAllInFlight();
    while (FileCliTask* task = c.tasks.Head())
        DestroyTask(task);
    if (c.context)
        PropContextDestroy(c.context);
    c.context       = nullptr;
    c.archive       = nullptr;
    c.programFileId = c.dependencyTableId = c.infoValue = 0;
    c.flags         = 0;
    c.tableRefusals = 0;
    // Every record went with the tasks and the in-flight list: the counts
    // start again with the next run.
    ASSERT(c.table.IsEmpty());
    c.indexTotal = c.downloadIndex = c.localCount = c.bloatIndex = 0;
    FcDepFree();
}

uint32_t FileCliRequestFiles(const uint32_t* baseIds, unsigned count, unsigned flags) {
    ASSERT_TEXT(baseIds, "baseIds");
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    c.flags |= CLI_REQUEST_MADE;
    if ((c.flags & CLI_SERVER_ONCE) && !(c.flags & CLI_LOADER_STARTED))
        StartLoader();
    FileCliTask* task = NewTask(flags & FILECLI_REQUEST_PRIORITY_MASK, flags);
    if (flags & FILECLI_REQUEST_EVERY_FILE)
        task->unexpanded = true;
    else if (count) {
        for (unsigned i = 0; i < count; ++i)
            if (FileCliIsBaseId(baseIds[i]))
                task->baseIds.Add(baseIds[i]);
        if (task->baseIds.Count() != count)
            LogMsg(LOG_WARNING, "FileCliRequestFiles: %u of %u base ids refused", count - task->baseIds.Count(), count);
        task->unexpanded = task->baseIds.Count() != 0;
    }
    Link(task, false);
    uint32_t sequence = task->sequence;
    Passes();
    return sequence;
}

void FileCliCancel(uint32_t sequence) {
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    if (FileCliTask* task = TaskFind(CurrentSlot(), sequence)) {
        task->link.Unlink();
        DestroyTask(task);
    }
    if (!c.tasks.Head()) {
        FileCliRequest* marker = new FileCliRequest;
        marker->refs = marker->fileId = marker->baseId = marker->deltaBase = marker->flags = 0;
        LinkInFlight(marker);
        FcSrvSendCancel();
    }
    FcArchiveResetPriorities();
    CompletePass(true);
}

EFileCliState FileCliGetTaskState(uint32_t sequence) {
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    if (sequence ? !TaskFind(CurrentSlot(), sequence) : !c.tasks.Head())
        return FILECLI_STATE_READY;
    // No task goes on without the table: each reports the failure.
    if (c.flags & CLI_TABLE_FAILED)
        return FILECLI_STATE_CONNECT_FAILURE;
    return FcSrvGetState();
}

EFileCliState FileCliGetProgress(FileCliProgress* progress) {
    ASSERT_TEXT(progress, "progress");
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    FcSrvGetProgress(progress);
    progress->downloadIndex  = c.downloadIndex;
    progress->localCount     = c.localCount;
    progress->bloatIndex     = c.bloatIndex;
    progress->totalFileCount = c.indexTotal;
    bool expanding           = !c.programFileId;
    for (FileCliTask* task = c.tasks.Head(); task && !expanding; task = c.tasks.Next(task))
        expanding = task->unexpanded;
    progress->expanding = expanding;
    if (c.programFileId && !c.tasks.Head() && c.table.IsEmpty()) {
        ASSERT(progress->downloadIndex == c.indexTotal);
        ASSERT(progress->bloatIndex == c.indexTotal);
        return FILECLI_STATE_READY;
    }
    if (c.flags & CLI_TABLE_FAILED)
        return FILECLI_STATE_CONNECT_FAILURE;
    return FcSrvGetState();
}

EFileCliState FileCliGetProgramFile(uint32_t* fileId) {
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    *fileId = c.programFileId;
    return c.programFileId ? FILECLI_STATE_READY : FcSrvGetState();
}

uint32_t FileCliRequestProgramFile() {
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    ASSERT_TEXT(c.programFileId, "s_programFileId");
    // The program file comes with its signature, in one task.
    return RequestPair(c.programFileId, FILECLI_BASE_PROGRAM, true);
}

void FileCliSetMode(uint32_t mode) {
    FcArchiveSetMode(mode & FILECLI_MODE_THRESHOLD_MASK, (mode & FILECLI_MODE_DEFER) != 0);
    FcSrvSetWindowIndex((mode & FILECLI_MODE_WINDOW_INDEX) ? 1 : 0);
}

unsigned FileCliGetPort() { return FcSrvGetPort(); }

void FileCliSetServerDomain(const char* domain) { FcSrvSetBaseDomain(domain); }

void FileCliServerChanged(uint32_t programFileId, uint32_t dependencyTableId, uint32_t infoValue) {
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    if (!programFileId) {
        c.flags &= ~CLI_SERVER_CURRENT;
        for (FileCliTask* task = c.tasks.Head(); task; task = c.tasks.Next(task))
            task->nextIndex = 0;
        UnlinkAllInFlight();
        return;
    }
    if (!c.programFileId) {
        c.programFileId     = programFileId;
        c.dependencyTableId = dependencyTableId;
        c.infoValue         = infoValue;
    }
    c.flags |= CLI_SERVER_CURRENT | CLI_SERVER_ONCE;
    if ((c.flags & CLI_REQUEST_MADE) && !(c.flags & CLI_LOADER_STARTED))
        StartLoader();
    Passes();
}

unsigned FileCliFileReceived(uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t compressedBytes,
                             uint8_t* data) {
    ASSERT_TEXT(data, "data");
    ASSERT_TEXT(outputBytes, "outputBytes");
    ASSERT_TEXT(compressedBytes, "compressedBytes");
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    FileCliRequest* rec = FindRequest(fileId);
    // Only a file asked for and not yet delivered is taken: a second copy
    // would reach an archive task that already holds the first.
    if (!rec || !rec->reqLink.IsLinked()) {
        MemFree(data);
        return 0;
    }
    FcArchiveFileData(fileId, rec->deltaBase, crc, outputBytes, compressedBytes, data);
    if (!(rec->flags & REQ_DOWNLOADED)) {
        rec->flags |= REQ_DOWNLOADED;
        ++c.downloadIndex;
    }
    UnlinkInFlight(rec);
    Passes();
    return 1;
}

void FileCliCancelReply(uint32_t fileId) {
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    FileCliRequest* marker = c.inFlight.Head();
    FileCliRequest* named  = nullptr;
    for (; marker && marker->fileId; marker = c.inFlight.Next(marker))
        if (!named && marker->fileId == fileId)
            named = marker;
    if (!marker) {
        LogMsg(1, "File server answered a cancel that was not sent");
        return;
    }
    FileCliRequest* rec = named ? c.inFlight.Next(named) : c.inFlight.Head();
    for (;;) {
        FileCliRequest* next = c.inFlight.Next(rec);
        bool            last = rec == marker;
        UnlinkInFlight(rec);
        if (last)
            break;
        rec = next;
    }
    for (FileCliTask* task = c.tasks.Head(); task; task = c.tasks.Next(task))
        task->nextIndex = 0;
}

void FileCliArchivePumped(uint32_t finishedFileId) {
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    SendPass();
    if (!finishedFileId)
        return;
    // Asked with the priority of a task that waits for it, so that the
    // check raises nothing.
    FileCliRequest* rec = FindRequest(finishedFileId);
    if (rec && rec->waiting.Count()) {
        uint32_t delta;
        bool     present;
        CheckCurrent(rec, rec->waiting[0].task->priority, &delta, &present);
    }
    CompletePass(false);
}

void FileCliReRequest(uint32_t fileId, uint32_t baseId) {
    if (PropIsDefault())
        return;
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    MarkFailure(fileId);
    RequestPair(fileId, baseId);
}

unsigned FileCliLoadDependencies(uint32_t baseId, uint32_t bytes, const void* data) {
    if (baseId != FILECLI_BASE_DEPENDENCIES) {
        LogMsg(0, "Dependency table under base id %#x refused", baseId);
        return FCDEP_WRONG_BASE_ID;
    }
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    unsigned result = FcDepLoad(data, bytes);
    if (result == FCDEP_LOADED)
        StartLoaded();
    return result;
}

void FileCliReportCorrupt(uint32_t fileId, uint32_t baseId, unsigned error) {
    if (!error)
        return;
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    RefuseTable(fileId, baseId, error);
    if (PropIsDefault())
        return;
    MarkFailure(fileId);
    RetryTable(fileId);
}

void FileCliSetTableRetryPause(uint32_t ms) {
    FileCliState& c = C();
    CCritSectLock lock(c.lock);
    c.tableRetryPause = ms ? ms : TABLE_RETRY_PAUSE_MS;
}
