// Download tasks: every file the file client fetches passes through one task
// on its way into the archive.  A task tidies older versions of its base id
// and offers one as the delta base, takes the downloaded bytes, saves them in
// stream 255 while they cannot be processed yet, decompresses and checks
// them, expands them by type and stores the result as the current version.
//
// Ids: the current version is stored under its file id and linked under its
// base id; older versions move to file id | 0x80000000 (the old-version
// space) as delta bases.  Ids below 8192 are the program's own files: the
// clean-up after a table load and the removal of files a new table drops
// never touch them.
//
// Two work lists: the background list, served by a timer on the timer
// thread, and the foreground list, served by the per-frame pump on the client
// event context for the kinds whose expansion must run there (maps).  Each
// list holds three markers, one per priority, with every task just before
// the marker of its priority.  A busy flag keeps the two pumps apart; the
// task lock is never held while a task steps or while the file client is
// called.
#include "net/file/fcarchive.h"
#include "base/compress/cmpapi.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/mem.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/array.h"
#include "base/rtl/exe/crc.h"
#include "base/rtl/exe/exemanager.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "net/file/dnbloat.h"
#include "net/file/fcdep.h"
#include "net/file/fcsaved.h"
#include "net/file/filecli.h"
#include <algorithm>
#include <atomic>
#include <stddef.h>
#include <string.h>

namespace {

constexpr uint32_t OLD             = FCDEP_OLD_VERSION_BIT;
constexpr unsigned SAVED_STREAM    = 255;
constexpr unsigned TIDY_STEPS_MAX  = 64;  // a damaged archive cannot keep the tidy going
// Files the worker writes in a row commit together, at least every so many
// files or milliseconds, and when it runs out of work.
constexpr unsigned BATCH_FILES     = 512;
constexpr uint32_t BATCH_MS        = 2000;

enum : unsigned {
    LIST_FOREGROUND = 0,
    LIST_BACKGROUND = 1,  // THREAD_BG
    LISTS           = 2,
};

enum : int {
    STEP_IDLE      = 0,
    STEP_FINISHED  = 1,
    STEP_NOT_READY = 2,
    STEP_CLIENT    = 3,
};

enum : int {
    PUMP_DONE      = 0,
    PUMP_NOT_READY = 2,
    PUMP_FINISHED  = 3,
};

struct FcArchiveRecord {
    CHashLink              tableLink;
    TLink<FcArchiveRecord> workLink;
    bool                   marker           = false;
    unsigned               list             = 0;  // the work list it is in
    unsigned               priority         = 0;
    uint32_t               fileId           = 0;
    uint32_t               baseId           = 0;
    uint32_t               deltaBase        = 0;
    HFile                  deltaFile        = nullptr;  // deltaFileOpened
    HFile                  savedFile        = nullptr;  // savedFileOpened
    bool                   savedDataOnDisk  = false;
    uint32_t               crc              = 0;
    uint32_t               outputBytes      = 0;
    uint32_t               compressedBytes  = 0;
    void*                  incrementalBloat = nullptr;
    uint8_t*               data             = nullptr;
    uint32_t               handling         = DNBLOAT_UNCLASSIFIED;
    bool                   reRequest        = false;  // the step dropped the data: fetch again once it is over
    bool                   parked           = false;  // saved for want of a client context
    bool                   loadTable        = false;  // written dependency table: load once the task is gone
};

struct ArchiveTasks {
    CCritSect                     lock;
    HArchive                      archive = nullptr;
    ExeTimer*                     worker  = nullptr;
    THashTable<FcArchiveRecord>   pending{offsetof(FcArchiveRecord, tableLink)};
    TList<FcArchiveRecord>        lists[LISTS];
    FcArchiveRecord               markers[LISTS][FILECLI_NUM_PRIORITY];
    unsigned                      threshold = 1;
    bool                          defer     = false;
    std::atomic<bool>             busy{false};
    EventContext*                 clientContext = nullptr;
    // The worker's batch: only the worker (and the stop, after it) touch it.
    bool                          holding    = false;
    unsigned                      batchFiles = 0;
    uint32_t                      batchStart = 0;

    ArchiveTasks() {
        for (unsigned l = 0; l < LISTS; ++l) {
            lists[l].SetLinkOffset(offsetof(FcArchiveRecord, workLink));
            for (FcArchiveRecord& m : markers[l]) {
                m.marker = true;
                m.list   = l;
            }
        }
    }
};

ArchiveTasks& A() {
    static ArchiveTasks* s_tasks = new ArchiveTasks;
    return *s_tasks;
}

ExeArchiveFile* Source(HArchive archive) { return (ExeArchiveFile*)FileGetSource(archive); }

bool IsLocal(uint32_t id) { return !(id & OLD) && id < FILECLI_LOCAL_ID_LIMIT; }

// Markers laid out: priority 2 tasks, marker 2, priority 1, marker 1, priority 0, marker 0.
void LayOutMarkers() {
    ArchiveTasks& a = A();
    for (unsigned l = 0; l < LISTS; ++l) {
        for (unsigned p = FILECLI_NUM_PRIORITY; p-- > 0;) {
            a.markers[l][p].workLink.Unlink();
            a.lists[l].LinkTail(&a.markers[l][p]);
        }
    }
}

// At the end of its priority's section.
void LinkTask(FcArchiveRecord* rec, unsigned list) {
    ArchiveTasks& a = A();
    rec->workLink.Unlink();
    rec->list = list;
    a.lists[list].Link(rec, LIST_LINK_BEFORE, &a.markers[list][rec->priority]);
}

FcArchiveRecord* Find(uint32_t fileId) {
    return A().pending.Find(HashKeyVal(fileId), [&](const FcArchiveRecord* r) { return r->fileId == fileId; });
}

void CloseFile(HFile* file) {
    if (*file) {
        HandleClose(*file);
        *file = nullptr;
    }
}

void FreeData(FcArchiveRecord* rec) {
    MemFree(rec->data);
    rec->data = nullptr;
}

void Destroy(FcArchiveRecord* rec) {
    CloseFile(&rec->deltaFile);
    CloseFile(&rec->savedFile);
    FreeData(rec);
    rec->workLink.Unlink();
    rec->tableLink.Unlink();
    delete rec;
}

void Wake() {
    if (ExeTimer* worker = A().worker)
        ExeTimerSetDelay(worker, 0, 0);
}

void MoveToOld(HArchive archive, uint32_t id) {
    ExeArchiveLinkFile(Source(archive), id | OLD, id);
    ArchiveDeleteFile(archive, id);
}

// The related ids of a current version are exactly its file id and base id.
bool IsCurrent(HArchive archive, uint32_t fileId, uint32_t baseId) {
    uint32_t lowest, highest;
    if (!ArchiveFileExists(archive, fileId, 0) || !ArchiveGetFileIdRange(archive, fileId, &lowest, &highest))
        return false;
    return lowest == std::min(fileId, baseId) && highest == std::max(fileId, baseId);
}

// Tidies the versions kept for a base id before a new one is fetched;
// answers the older version the server may code against (0 none).  The
// version of a content is the end of its id range that is not the base id,
// whichever way round the two ids lie.
uint32_t Tidy(HArchive archive, uint32_t fileId, uint32_t baseId) {
    for (uint32_t name : {baseId, baseId | OLD}) {
        for (unsigned step = 0; step < TIDY_STEPS_MAX; ++step) {
            uint32_t lowest, highest;
            if (!ArchiveGetFileIdRange(archive, name, &lowest, &highest))
                break;
            if (lowest != name && highest != name) {
                // Strays on both sides of the base id.
                ArchiveDeleteFile(archive, (lowest & ~OLD) < baseId ? lowest : highest);
                continue;
            }
            uint32_t version = lowest == name ? highest : lowest;
            if (version == name) {
                // Contents under the base id alone: no version to offer.
                ArchiveDeleteFile(archive, name);
                break;
            }
            uint32_t plain = version & ~OLD;
            if (plain > fileId) {
                // A newer version than the one wanted.
                ArchiveDeleteFile(archive, version);
                continue;
            }
            if (!(lowest & OLD) || !(highest & OLD)) {
                if (lowest != fileId && !(lowest & OLD))
                    MoveToOld(archive, lowest);
                if (highest != fileId && !(highest & OLD))
                    MoveToOld(archive, highest);
                if (version == fileId)
                    return 0;  // the wanted file is here, not yet linked: it is relinked when written
                continue;
            }
            if (!ArchiveFileExists(archive, version, 0)) {
                ArchiveDeleteFile(archive, version);
                continue;
            }
            return plain;
        }
    }
    return 0;
}

// Moves the task and every task it needs to at least the priority asked.
bool RaisePriority(FcArchiveRecord* rec, unsigned priority) {
    if (rec->priority >= priority)
        return false;
    TArray<FcDepItem> items;
    items.Add({rec->fileId, rec->baseId});
    if (FcDepIsLoaded())
        FcDepExpand(&items, false);
    bool raised = false;
    for (const FcDepItem& item : items) {
        FcArchiveRecord* r = Find(item.fileId);
        if (!r || r->priority >= priority)
            continue;
        r->priority = priority;
        LinkTask(r, r->list);
        raised = true;
    }
    if (rec->priority < priority) {
        // Not in the table (a program file, the table itself).
        rec->priority = priority;
        LinkTask(rec, rec->list);
        raised = true;
    }
    return raised;
}

// Writes the data to stream 255 as it is and frees it.
void Save(HArchive archive, FcArchiveRecord* rec) {
    if (rec->data && !rec->savedDataOnDisk && archive) {
        FcSavedHeader header;
        header.crc             = rec->crc;
        header.outputBytes     = rec->outputBytes;
        header.compressedBytes = rec->compressedBytes;
        header.payloadBytes    = rec->compressedBytes ? rec->compressedBytes : rec->outputBytes;
        ASSERT_TEXT(header.payloadBytes, "bytes");
        uint32_t bytes = FcSavedBytes(header.payloadBytes);
        uint8_t* out   = (uint8_t*)MEM_ALLOC(bytes, MEM_FLAG_MAY_FAIL);
        if (out) {
            FcSavedWrite(out, header, rec->data);
            ExeOpenStream* opened = nullptr;
            ExeArchiveWriteFile(Source(archive), rec->fileId, SAVED_STREAM, out, bytes, EXE_WRITE_RAW, &opened);
            ExeArchiveCloseFile(Source(archive), &opened);
            MemFree(out);
            rec->savedDataOnDisk = true;
        } else {
            LogMsg(1, "File %#x could not be saved for later", rec->fileId);
        }
    }
    FreeData(rec);
}

// The data is worthless: drop it and fetch the file again.
void Refuse(HArchive archive, FcArchiveRecord* rec) {
    FreeData(rec);
    CloseFile(&rec->savedFile);
    if (rec->savedDataOnDisk) {
        rec->savedDataOnDisk = false;
        ArchiveDeleteFile(archive, rec->fileId);
    }
    rec->compressedBytes  = 0;
    rec->handling         = DNBLOAT_UNCLASSIFIED;
    rec->reRequest        = true;
}

void DeleteDroppedFiles(HArchive archive, const TArray<FcDepItem>& dropped) {
    for (const FcDepItem& item : dropped)
        for (uint32_t id : {item.fileId, item.baseId, item.fileId | OLD, item.baseId | OLD})
            if (!IsLocal(id & ~OLD))
                ArchiveDeleteFile(archive, id);
}

bool Decompress(HArchive archive, FcArchiveRecord* rec) {
    const void* oldData  = nullptr;
    uint32_t    oldBytes = 0;
    if (rec->deltaBase) {
        ASSERT_TEXT(rec->deltaFile, "deltaFileOpened");
        oldData = FileLock(rec->deltaFile, &oldBytes);
    }
    uint8_t* out = (uint8_t*)MEM_ALLOC(rec->outputBytes, MEM_FLAG_MAY_FAIL);
    bool     ok  = out && CmpDecompress(out, rec->outputBytes, rec->data, rec->compressedBytes, oldData, oldBytes);
    if (ok && FcArchiveFileCrc(rec->fileId, out, rec->outputBytes) != rec->crc) {
        LogMsg(1, "File %#x failed its CRC check", rec->fileId);
        ok = false;
    }
    if (ok && rec->deltaBase &&
        (rec->baseId == FILECLI_BASE_DEPENDENCIES || rec->baseId == FILECLI_BASE_DEPENDENCIES_OTHER)) {
        TArray<FcDepItem> dropped;
        if (FcTablesDropped(oldData, oldBytes, out, rec->outputBytes, &dropped))
            DeleteDroppedFiles(archive, dropped);
    }
    if (oldData)
        FileUnlock(rec->deltaFile, oldData);
    CloseFile(&rec->deltaFile);
    rec->deltaBase = 0;
    if (!ok) {
        MemFree(out);
        Refuse(archive, rec);
        return false;
    }
    FreeData(rec);
    rec->data            = out;
    rec->compressedBytes = 0;
    return true;
}

// True when written; false when the expansion goes on later or failed.
bool Write(HArchive archive, FcArchiveRecord* rec, bool defer, bool final) {
    if (!rec->incrementalBloat) {
        CloseFile(&rec->deltaFile);
        rec->deltaBase = 0;
        ASSERT_TEXT(!rec->savedFile, "!rec->savedFileOpened");
        rec->savedDataOnDisk = false;
        ArchiveDeleteFile(archive, rec->fileId);
    }
    TArray<uint8_t> newData;
    bool            failed = false;
    void**          state  = rec->incrementalBloat || defer ? &rec->incrementalBloat : nullptr;
    DnBloat(rec->fileId, rec->outputBytes, rec->data, &failed, &newData, state);
    while (rec->incrementalBloat && !failed) {
        if (!final)
            return false;
        DnBloat(rec->fileId, rec->outputBytes, rec->data, &failed, &newData, &rec->incrementalBloat);
    }
    if (failed) {
        rec->incrementalBloat = nullptr;
        LogMsg(1, "File %#x could not be expanded", rec->fileId);
        Refuse(archive, rec);
        return false;
    }
    const void*    bytes = newData.Count() ? (const void*)newData.Ptr() : rec->data;
    uint32_t       count = newData.Count() ? newData.Count() : rec->outputBytes;
    ExeOpenStream* opened = nullptr;
    ExeArchiveWriteFile(Source(archive), rec->fileId, 0, bytes, count, 0, &opened);
    ExeArchiveCloseFile(Source(archive), &opened);
    // Every older version of this base id goes, whichever way its ids lie.
    uint32_t oldName = rec->baseId | OLD;
    for (unsigned step = 0; step < TIDY_STEPS_MAX; ++step) {
        uint32_t lowest, highest;
        if (!ArchiveGetFileIdRange(archive, oldName, &lowest, &highest))
            break;
        ArchiveDeleteFile(archive, highest != oldName ? highest : lowest != oldName ? lowest : oldName);
    }
    if (rec->baseId != rec->fileId && !ExeArchiveLinkFile(Source(archive), rec->baseId, rec->fileId)) {
        LogMsg(1, "File %#x could not be linked to %#x", rec->fileId, rec->baseId);
        Refuse(archive, rec);
        return false;
    }
    if (rec->baseId == FILECLI_BASE_DEPENDENCIES || rec->baseId == FILECLI_BASE_DEPENDENCIES_OTHER) {
        // Loaded by the pump once the step is over.
        ASSERT_TEXT(!newData.Count(), "!newData.Bytes()");
        rec->loadTable = true;
    }
    return true;
}

// One step of a task, run without the task lock.
int Step(HArchive archive, FcArchiveRecord* rec, bool defer, bool final) {
    if (final && !rec->incrementalBloat) {
        CloseFile(&rec->savedFile);
        Save(archive, rec);
        return STEP_FINISHED;
    }
    if (rec->parked) {
        if (!A().clientContext)
            return STEP_IDLE;
        rec->parked = false;
    }
    if (rec->savedDataOnDisk && !rec->data) {
        if (!rec->savedFile) {
            rec->savedFile = FileOpenStream(archive, rec->fileId, SAVED_STREAM, FILE_OPEN_READ, nullptr);
            if (!rec->savedFile) {
                rec->savedDataOnDisk = false;
                return STEP_IDLE;
            }
        }
        if (!FileIsReady(rec->savedFile))
            return STEP_NOT_READY;
        uint32_t      bytes = 0;
        const void*   data  = FileLock(rec->savedFile, &bytes);
        FcSavedHeader header;
        bool          ok = FcSavedRead(data, bytes, &header);
        if (ok) {
            rec->data = (uint8_t*)MEM_ALLOC_COPY(data, header.payloadBytes, MEM_FLAG_MAY_FAIL);
            ok        = rec->data != nullptr;
        }
        FileUnlock(rec->savedFile, data);
        CloseFile(&rec->savedFile);
        if (!ok) {
            LogMsg(1, "File %#x: saved download refused", rec->fileId);
            Refuse(archive, rec);
            return STEP_IDLE;
        }
        rec->crc             = header.crc;
        rec->outputBytes     = header.outputBytes;
        rec->compressedBytes = header.compressedBytes;
    }
    if (rec->data && rec->compressedBytes) {
        if (rec->deltaBase && !rec->deltaFile) {
            rec->deltaFile = FileOpenStream(archive, rec->deltaBase | OLD, 0, FILE_OPEN_READ, nullptr);
            if (!rec->deltaFile)
                rec->deltaBase = 0;
        }
        if (rec->deltaFile && !FileIsReady(rec->deltaFile))
            return STEP_NOT_READY;
        if (!Decompress(archive, rec))
            return STEP_IDLE;
    }
    if (!rec->data)
        return STEP_IDLE;
    if (rec->handling & DNBLOAT_UNCLASSIFIED)
        rec->handling = DnBloatGetFlags(rec->outputBytes, rec->data);
    if (rec->handling & DNBLOAT_CLIENT_CONTEXT) {
        EventContext* client = A().clientContext;
        if (!client) {
            // Kept in stream 255 for a run that has a client context; the
            // task stays, so the file client does not make a new one.
            Save(archive, rec);
            rec->parked = true;
            return STEP_IDLE;
        }
        if (!PropContextGet() || EventContextGetActive() != client)
            return STEP_CLIENT;
    }
    if (defer && (rec->handling & DNBLOAT_MAY_DEFER))
        return STEP_IDLE;
    return Write(archive, rec, defer, final) ? STEP_FINISHED : STEP_NOT_READY;
}

// Steps the tasks of a list in order; at most one finishes (its file id in
// *finishedId, else 0).  Called with the busy flag taken and without the
// task lock.
int Pump(unsigned list, bool final, uint32_t* finishedId = nullptr) {
    ArchiveTasks& a = A();
    a.lock.Enter();
    HArchive archive = a.archive;
    int      answer  = PUMP_DONE;
    if (finishedId)
        *finishedId = 0;
    for (FcArchiveRecord* rec = a.lists[list].Head(); rec && archive;) {
        if (rec->marker) {
            rec = a.lists[list].Next(rec);
            continue;
        }
        if (!final && ((a.defer && (rec->handling & DNBLOAT_MAY_DEFER) && !(rec->handling & DNBLOAT_UNCLASSIFIED)) ||
                       rec->priority < a.threshold))
            break;
        if (!final && !rec->data && !rec->savedDataOnDisk && !rec->incrementalBloat) {
            // Waiting for its data: nothing to step.
            rec = a.lists[list].Next(rec);
            continue;
        }
        bool defer = a.defer && !final;
        a.lock.Leave();
        int  state = Step(archive, rec, defer, final);
        bool again = rec->reRequest;
        uint32_t fileId = rec->fileId, baseId = rec->baseId;
        rec->reRequest = false;
        if (again)
            FileCliReRequest(fileId, baseId);
        a.lock.Enter();
        FcArchiveRecord* next = a.lists[list].Next(rec);
        if (state == STEP_FINISHED && rec->loadTable) {
            // The table is loaded while its task still stands (not current,
            // holding nothing): a refused table is then asked for again and
            // its next copy finds the task waiting.
            uint8_t* table = rec->data;
            rec->data      = nullptr;
            rec->loadTable = false;
            rec->handling  = DNBLOAT_UNCLASSIFIED;
            a.lock.Leave();
            unsigned result = FileCliLoadDependencies(rec->baseId, rec->outputBytes, table);
            MemFree(table);
            FileCliReportCorrupt(rec->fileId, rec->baseId, result);
            a.lock.Enter();
            if (finishedId)
                *finishedId = fileId;
            if (!result)
                Destroy(rec);
            answer = PUMP_FINISHED;
            break;
        }
        if (state == STEP_FINISHED || (state == STEP_IDLE && final)) {
            if (finishedId)
                *finishedId = fileId;
            Destroy(rec);
            answer = PUMP_FINISHED;
            break;
        }
        if (state == STEP_NOT_READY) {
            answer = PUMP_NOT_READY;
            break;
        }
        if (state == STEP_CLIENT) {
            ASSERT_TEXT(list == LIST_BACKGROUND, "thread == THREAD_BG");
            LinkTask(rec, LIST_FOREGROUND);
        } else {
            ASSERT_TEXT(state == STEP_IDLE, "No valid case for switch variable 'state'");
        }
        // A task with nothing to do now (waiting for its data, or deferred)
        // holds back no task behind it.
        rec = next;
    }
    a.lock.Leave();
    return answer;
}

bool TakeBusy() { return !A().busy.exchange(true); }
void DropBusy() { A().busy.store(false); }

// Every write-back rewrites the archive's whole directory and table, so one
// per file written would cost the square of the files: the worker's files
// commit in batches.  A crash loses at most the batch in progress, which the
// next run fetches again; the committed archive stays whole.
void Batch(HArchive archive, bool finished, bool idle) {
    ArchiveTasks& a = A();
    if (!archive)
        return;
    if (finished) {
        uint32_t now = ExeTimeGetMs();
        if (!a.holding) {
            a.holding    = true;
            a.batchFiles = 0;
            a.batchStart = now;
            ExeArchiveHoldWriteBack(Source(archive), true);
        }
        if (++a.batchFiles >= BATCH_FILES || now - a.batchStart >= BATCH_MS) {
            a.batchFiles = 0;
            a.batchStart = now;
            ExeArchiveWriteBackSoon(Source(archive));
        }
    }
    if (idle && a.holding) {
        a.holding = false;
        ExeArchiveHoldWriteBack(Source(archive), false);
        ExeArchiveWriteBackSoon(Source(archive));
    }
}

int Worker(void*) {
    ArchiveTasks& a = A();
    if (!TakeBusy())
        return 1;
    uint32_t finished;
    int      answer = Pump(LIST_BACKGROUND, false, &finished);
    DropBusy();
    bool     defer;
    HArchive archive;
    {
        CCritSectLock lock(a.lock);
        defer   = a.defer;
        archive = a.archive;
    }
    Batch(archive, answer == PUMP_FINISHED, answer != PUMP_NOT_READY && answer != PUMP_FINISHED);
    FileCliArchivePumped(finished);
    if (answer == PUMP_NOT_READY || answer == PUMP_FINISHED)
        return defer ? 1 : 0;
    return EXE_TIMER_UNSCHEDULED;
}

void OnShutdown(const EVENT_INFO*, const void*) {
    ArchiveTasks& a = A();
    while (!TakeBusy())
        Sleep(1);
    // Every foreground task ends here: finished, or saved for the next run.
    for (int answer; (answer = Pump(LIST_FOREGROUND, true)) != PUMP_DONE;)
        if (answer == PUMP_NOT_READY)
            Sleep(1);
    {
        CCritSectLock lock(a.lock);
        a.clientContext = nullptr;
    }
    DropBusy();
}

}  // namespace

uint32_t FcArchiveFileCrc(uint32_t fileId, const void* data, uint32_t bytes) {
    uint8_t id[4] = {(uint8_t)fileId, (uint8_t)(fileId >> 8), (uint8_t)(fileId >> 16), (uint8_t)(fileId >> 24)};
    return CrcCompute(CrcCompute(0, data, bytes), id, sizeof(id));
}

void FcArchiveStart(HArchive archive, PropContext* context) {
    ArchiveTasks& a = A();
    {
        CCritSectLock lock(a.lock);
        a.archive   = archive;
        a.threshold = 1;
        a.defer     = false;
        LayOutMarkers();
    }
    ExeTimerCreate(&a.worker, Worker, 0, nullptr, context);
}

void FcArchiveRegisterShutdown() {
    ArchiveTasks& a = A();
    EventContext* context = PropContextGet() ? EventContextGetActive() : nullptr;
    {
        CCritSectLock lock(a.lock);
        a.clientContext = context;
    }
    if (context)
        EventRegister(EVENT_STOP, OnShutdown, 0);
}

void FcArchiveStop() {
    ArchiveTasks& a = A();
    {
        CCritSectLock lock(a.lock);
        ASSERT_TEXT(!a.clientContext, "!s_clientContext");
    }
    if (a.worker) {
        ExeTimerDelete(a.worker, EXE_TIMER_WAIT);
        a.worker = nullptr;
    }
    while (!TakeBusy())
        Sleep(1);
    for (unsigned list : {LIST_BACKGROUND, LIST_FOREGROUND})
        for (int answer; (answer = Pump(list, true)) != PUMP_DONE;)
            if (answer == PUMP_NOT_READY)
                Sleep(1);
    Batch(a.archive, false, true);
    CCritSectLock lock(a.lock);
    // Tasks stepped by neither list (none should be) go without their data.
    while (FcArchiveRecord* rec = a.pending.Head())
        Destroy(rec);
    a.archive = nullptr;
    DropBusy();
}

static std::atomic<uint64_t> s_checks;

uint64_t FcArchiveCheckCount() { return s_checks.load(); }

bool FcArchiveCheck(unsigned priority, uint32_t fileId, uint32_t baseId, uint32_t* deltaBase, bool* present) {
    s_checks.fetch_add(1, std::memory_order_relaxed);
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    ASSERT((int)fileId > 0);
    ASSERT((int)baseId > 0);
    ArchiveTasks& a = A();
    bool          wake = false;
    bool          current = false;
    {
        CCritSectLock lock(a.lock);
        *deltaBase = 0;
        *present   = false;
        if (FcArchiveRecord* rec = Find(fileId)) {
            wake       = RaisePriority(rec, priority);
            *deltaBase = rec->deltaBase;
            *present   = rec->data || rec->savedDataOnDisk;
        } else if (a.archive && IsCurrent(a.archive, fileId, baseId)) {
            current = true;
        } else if (a.archive) {
            FcArchiveRecord* rec = new FcArchiveRecord;
            rec->priority  = priority;
            rec->fileId    = fileId;
            rec->baseId    = baseId;
            rec->handling  = DNBLOAT_UNCLASSIFIED;
            rec->deltaBase = Tidy(a.archive, fileId, baseId);
            a.pending.Add(rec, HashKeyVal(fileId));
            LinkTask(rec, LIST_BACKGROUND);
            *deltaBase = rec->deltaBase;
            if (ArchiveFileExists(a.archive, fileId, SAVED_STREAM)) {
                rec->savedDataOnDisk = true;
                *present             = true;
                wake                 = priority >= a.threshold;
            }
        }
    }
    if (wake)
        Wake();
    return current;
}

void FcArchiveFileData(uint32_t fileId, uint32_t deltaBase, uint32_t crc, uint32_t outputBytes,
                       uint32_t compressedBytes, uint8_t* data) {
    ASSERT(fileId);
    ASSERT(outputBytes);
    ASSERT(compressedBytes);
    ASSERT_TEXT(data, "data");
    ArchiveTasks& a = A();
    bool          wake = false;
    {
        CCritSectLock lock(a.lock);
        FcArchiveRecord* rec = a.archive ? Find(fileId) : nullptr;
        // The file client hands over only files it asked for; a copy that
        // meets a task already holding data is refused, never merged.
        if (!rec || rec->data || rec->savedDataOnDisk || rec->savedFile || rec->incrementalBloat ||
            !rec->workLink.IsLinked()) {
            if (a.archive)
                LogMsg(1, "File %#x arrived for no waiting task; dropped", fileId);
            MemFree(data);
            return;
        }
        if (deltaBase != rec->deltaBase) {
            CloseFile(&rec->deltaFile);
            rec->deltaBase = deltaBase;
            if (deltaBase)
                rec->deltaFile = FileOpenStream(a.archive, deltaBase | OLD, 0, FILE_OPEN_READ, nullptr);
        }
        rec->crc             = crc;
        rec->outputBytes     = outputBytes;
        rec->compressedBytes = compressedBytes;
        rec->data            = data;
        rec->handling        = DNBLOAT_UNCLASSIFIED;
        if (rec->priority < a.threshold)
            Save(a.archive, rec);
        else
            wake = true;
    }
    if (wake)
        Wake();
}

void FcArchiveSetMode(unsigned threshold, bool defer) {
    ArchiveTasks& a = A();
    {
        CCritSectLock lock(a.lock);
        a.threshold = threshold;
        a.defer     = defer;
    }
    Wake();
}

void FcArchiveResetPriorities() {
    ArchiveTasks& a = A();
    CCritSectLock lock(a.lock);
    for (unsigned l = 0; l < LISTS; ++l) {
        for (FcArchiveRecord* rec = a.lists[l].Head(); rec; rec = a.lists[l].Next(rec))
            if (!rec->marker)
                rec->priority = 0;
        for (unsigned p = 1; p < FILECLI_NUM_PRIORITY; ++p) {
            a.markers[l][p].workLink.Unlink();
            a.lists[l].LinkHead(&a.markers[l][p]);
        }
    }
}

bool FcArchivePumpForeground() {
    ArchiveTasks& a = A();
    {
        CCritSectLock lock(a.lock);
        if (!a.archive)
            return false;
        ASSERT_TEXT(a.clientContext, "s_clientContext");
        ASSERT_TEXT(a.clientContext == EventContextGetActive(), "s_clientContext == EventContextGetActive()");
    }
    if (!TakeBusy())
        return false;
    uint32_t finished;
    int      answer = Pump(LIST_FOREGROUND, false, &finished);
    DropBusy();
    FileCliArchivePumped(finished);
    return answer == PUMP_FINISHED;
}

void FcArchiveCleanup() {
    ArchiveTasks& a = A();
    HArchive      archive;
    {
        CCritSectLock lock(a.lock);
        archive = a.archive;
    }
    if (!archive)
        return;
    ArchiveSetFlushMode(archive, false);
    TArray<FcDepItem> table;
    FcDepAll(&table);
    std::sort(table.begin(), table.end(), [](const FcDepItem& x, const FcDepItem& y) { return x.baseId < y.baseId; });
    TArray<ArchiveFileListEntry> files;
    ExeArchiveGetFileList(Source(archive), &files);
    std::sort(files.begin(), files.end(), [](const ArchiveFileListEntry& x, const ArchiveFileListEntry& y) {
        return x.lowestFileId < y.lowestFileId;
    });
    auto lookUp = [&](uint32_t baseId) -> const FcDepItem* {
        const FcDepItem* at = std::lower_bound(table.begin(), table.end(), baseId,
                                               [](const FcDepItem& x, uint32_t id) { return x.baseId < id; });
        return at != table.end() && at->baseId == baseId ? at : nullptr;
    };
    uint32_t previous = 0;
    for (const ArchiveFileListEntry& entry : files) {
        uint32_t lowest = entry.lowestFileId, highest = entry.highestFileId;
        if ((lowest & OLD) || lowest < FILECLI_LOCAL_ID_LIMIT || lowest == previous)
            continue;
        previous = lowest;
        // The base id is one end of the range and the version the other.
        uint32_t baseId = 0, version = 0;
        if (const FcDepItem* item = lookUp(lowest)) {
            baseId  = lowest;
            version = item->fileId == highest ? 0 : highest;
        } else if (!(highest & OLD)) {
            if (const FcDepItem* other = lookUp(highest)) {
                baseId  = highest;
                version = other->fileId == lowest ? 0 : lowest;
            }
        }
        if (!baseId || !version)
            continue;
        MoveToOld(archive, baseId);
        if (version != baseId)
            MoveToOld(archive, version);
    }
    ArchiveSetFlushMode(archive, true);
}
