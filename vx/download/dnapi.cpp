// Requests of the game during play: batching in the loading modes, the kept
// lists of cancelable requests (A: the game's, B: the manifests), suspension,
// procedures queued until the downloads end, and the per-frame pump.
// Everything here runs on the client context's thread.
#include "vx/download/download.h"
#include "vx/download/dnapipriv.h"
#include "base/rtl/err.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "net/file/fcarchive.h"
#include "vx/const/constmanifest.h"
#include "vx/download/dntrack.h"

namespace {

// Keeps its own copy of the ids, since it must be able to send them again after a suspension. The
// sequence is DOWNLOAD_NOT_SENT while nothing is under way for it.
struct DownloadRequest {
    TArray<uint32_t> baseIds{64};
    unsigned         flags    = 0;
    uint32_t         sequence = DOWNLOAD_NOT_SENT;
};

// busy is set by a request being sent and cleared when Progress sees the downloads end. The two
// lists own their requests.
struct DownloadState {
    bool                       enabled   = false;
    bool                       busy      = false;
    bool                       suspended = false;
    bool                       started   = false;  // the file client runs
    unsigned                   mode      = 0;
    TArray<uint32_t>           batch{64};
    unsigned                   batchFlags = 0;
    TArray<DownloadRequest*>   lists[2];  // A, B
    TArray<DownloadIdleProc>   afterDownload, afterCompletion;
};

// Created on first use and never destroyed, so it stays valid during static destruction at exit.
DownloadState& S() {
    static DownloadState* s_state = new DownloadState;
    return *s_state;
}

enum : unsigned { LIST_A = 0, LIST_B = 1 };

const uint32_t s_modeWords[DOWNLOAD_MODES] = {0x00000001, 0x40000002, 0x40000002, 0x00000001, 0xC0000002};

bool IsCancelable(unsigned flags) { return (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)) != 0; }

uint32_t RequestNow(unsigned count, const uint32_t* ids, unsigned flags) {
    DownloadState& s = S();
    ASSERT_TEXT(count && s.enabled, "count && DownloadIsEnabled()");
    ASSERT_TEXT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || IsCancelable(flags),
                "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || (flags & (DOWNLOAD_FLAG_CANCELABLE | "
                "DOWNLOAD_FLAG_CANCELABLE_EXTRA))");
    ASSERT_TEXT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive(),
                "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive()");
    // Callers that record the request keep it with this value, and it is sent on resuming.
    // Requests that cannot be canceled go out even while suspended.
    if (s.suspended && IsCancelable(flags))
        return DOWNLOAD_NOT_SENT;
    // High priority wins if both priority flags are set.
    unsigned cli = (flags & DOWNLOAD_FLAG_HIGH_PRIORITY) ? 2 : (flags & DOWNLOAD_FLAG_LOW_PRIORITY) ? 0 : 1;
    if (flags & DOWNLOAD_FLAG_NO_DEPENDENCIES)
        cli |= FILECLI_REQUEST_NO_DEPENDENCIES;
    if (flags & DOWNLOAD_FLAG_ALL)
        cli |= FILECLI_REQUEST_EVERY_FILE;
    s.busy = true;
    return FileCliRequestFiles(ids, count, cli);
}

// Keeps a cancelable request so that it can be suspended, resumed and cleared.
void Record(unsigned count, const uint32_t* ids, unsigned flags, uint32_t sequence) {
    // The extra flag wins if both are set. The value 2 means the request goes on no list and can
    // be neither suspended nor cleared later.
    unsigned list = (flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA) ? (unsigned)LIST_B
                  : (flags & DOWNLOAD_FLAG_CANCELABLE)     ? (unsigned)LIST_A
                                                            : 2u;
    if (list > LIST_B)
        return;
    DownloadRequest* req = new DownloadRequest;
    req->baseIds.AddRange(ids, count);
    req->flags    = flags;
    req->sequence = sequence;
    S().lists[list].Add(req);
}

uint32_t RequestAndRecord(unsigned count, const uint32_t* ids, unsigned flags) {
    uint32_t sequence = RequestNow(count, ids, flags);
    // Recorded even if RequestNow held it back, or a request made during a suspension would be
    // lost.
    Record(count, ids, flags, sequence);
    if (flags & DOWNLOAD_FLAG_TRACKED)
        DownloadTrackShowEstimate();
    return sequence;
}

bool Unfinished(uint32_t sequence) {
    return sequence != DOWNLOAD_NOT_SENT && FileCliGetTaskState(sequence) < FILECLI_STATE_READY;
}

// Without cancel only the records go, and the file client carries on with what was sent.
void FreeList(unsigned list, bool cancel) {
    for (DownloadRequest* req : S().lists[list]) {
        if (cancel && Unfinished(req->sequence))
            FileCliCancel(req->sequence);
        delete req;
    }
    S().lists[list].Clear();
}

// Runs the procedures of a list, emptied first: a procedure may queue more.
void RunProcs(TArray<DownloadIdleProc>* procs, bool lastFirst) {
    // Because the list is emptied before the first call, a procedure queued by another waits for
    // the next run instead of extending this one.
    TArray<DownloadIdleProc> run = std::move(*procs);
    procs->Clear();
    for (unsigned i = 0; i < run.Count(); ++i)
        run[lastFirst ? run.Count() - 1 - i : i]();
}

void RemoveProc(TArray<DownloadIdleProc>* procs, DownloadIdleProc proc) {
    // Runs backwards so that a removal shifts only entries already looked at.
    for (unsigned i = procs->Count(); i-- > 0;)
        if ((*procs)[i] == proc)
            procs->RemoveAt(i);
}

bool HasProc(const TArray<DownloadIdleProc>& procs, DownloadIdleProc proc) {
    for (DownloadIdleProc p : procs)
        if (p == proc)
            return true;
    return false;
}

void FlushBatch() {
    DownloadState& s = S();
    if (!s.batch.Count())
        return;
    // The batch is taken out before it is sent, so a flush from within the request would find
    // nothing to send twice.
    TArray<uint32_t> ids = std::move(s.batch);
    s.batch.Clear();
    RequestAndRecord(ids.Count(), ids.Ptr(), s.batchFlags);
}

// After every read of the progress: the downloads may have ended.
EFileCliState Progress(FileCliProgress* progress) {
    DownloadState& s = S();
    // Waiting ids must be sent before the progress is read, or the downloads could seem finished
    // while a batch is pending.
    FlushBatch();
    DownloadArchivePump();
    EFileCliState state = FileCliGetProgress(progress);
    // Base ids waiting for the dependency table have no records yet: the
    // downloads are not done until they are expanded and counted.
    if (!progress->expanding && progress->downloadIndex >= progress->totalFileCount) {
        // Cleared before the procedures run: one that calls DownloadCallWhenIdle then gets an
        // immediate call, and one that requests files sets it again.
        s.busy = false;
        // These run last queued first and need only the downloads to have ended. Those in
        // afterCompletion run in queue order and wait for the ready state too.
        RunProcs(&s.afterDownload, true);
        if (state == FILECLI_STATE_READY) {
            // During a suspension the lists hold requests that were canceled or never sent, and
            // they are needed for resuming.
            if (!s.suspended) {
                FreeList(LIST_A, false);
                FreeList(LIST_B, false);
            }
            RunProcs(&s.afterCompletion, false);
        }
    }
    return state;
}

// Reads the progress alone. Unlike Progress it neither flushes the batch nor runs queued
// procedures, so the tracker cannot set them off.
EFileCliState TrackProgress(FileCliProgress* progress) { return FileCliGetProgress(progress); }
bool          TrackDisabled() { return !S().enabled; }

const DownloadTrackSource s_trackSource = {TrackProgress, DownloadArchiveSetFlush, DownloadArchivePump,
                                           TrackDisabled};

}  // namespace

void DownloadEnable(bool enabled) {
    DownloadState& s = S();
    s.enabled = enabled;
    // The records are dropped without canceling: downloads already sent continue, but can no
    // longer be suspended or cleared from here.
    if (!enabled) {
        FreeList(LIST_A, false);
        FreeList(LIST_B, false);
    }
}

bool DownloadIsEnabled() { return S().enabled; }

bool DownloadIsBusy() { return S().busy; }

// Either sends the ids at once and returns a sequence, or adds them to the batch and returns
// DOWNLOAD_NOT_SENT. That value therefore does not mean that the request failed.
uint32_t DownloadRequestFiles(unsigned count, const uint32_t* baseIds, unsigned flags) {
    DownloadState& s = S();
    if (!count || !s.enabled)
        return DOWNLOAD_NOT_SENT;
    if (NEVER(!baseIds))
        return DOWNLOAD_NOT_SENT;
    // Ids come from servers: one the dependency table cannot hold is never
    // asked for, and no request is left holding it to be resumed later.
    unsigned refused = 0;
    for (unsigned i = 0; i < count; ++i)
        refused += !FileCliIsBaseId(baseIds[i]);
    // Declared outside the branch because baseIds may point into it until the function returns.
    TArray<uint32_t> kept;
    if (refused) {
        LogMsg(LOG_WARNING, "DownloadRequestFiles: %u of %u base ids refused", refused, count);
        if (refused == count)
            return DOWNLOAD_NOT_SENT;
        for (unsigned i = 0; i < count; ++i)
            if (FileCliIsBaseId(baseIds[i]))
                kept.Add(baseIds[i]);
        count   = kept.Count();
        baseIds = kept.Ptr();
    }
    // A batch has one set of flags, so a request with different ones sends the waiting batch
    // first.
    if (s.batch.Count() && (s.mode == 0 || flags != s.batchFlags))
        FlushBatch();
    if (s.mode >= 1) {
        s.batch.AddRange(baseIds, count);
        s.batchFlags = flags;
        return DOWNLOAD_NOT_SENT;
    }
    return RequestAndRecord(count, baseIds, flags);
}

void DownloadRequestManifests() {
    // Cancels the earlier manifest requests first so that they are not asked for twice.
    FreeList(LIST_B, true);
    unsigned        count = 0;
    const uint32_t* ids   = ConstManifestGet(MANIFEST_REQUIRED, &count);
    DownloadRequestFiles(count, ids, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    ids = ConstManifestGet(MANIFEST_EXTRA, &count);
    // The flags differ from those of the required files, so in a batching mode this call sends the
    // required batch and starts another.
    DownloadRequestFiles(count, ids, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
}

void DownloadRequestManifest() {
    FreeList(LIST_B, true);
    unsigned        count = 0;
    const uint32_t* ids   = ConstManifestGet(MANIFEST_REQUIRED, &count);
    // With no flags the request is not recorded, so neither suspension nor DownloadRequestsClear
    // affects it.
    DownloadRequestFiles(count, ids, 0);
}

void DownloadRequestsClear() {
    // Puts batched requests on the lists first; otherwise they would be sent after the clear.
    FlushBatch();
    FreeList(LIST_A, true);
    FreeList(LIST_B, true);
}

void DownloadSetSuspended(bool suspended) {
    DownloadState& s = S();
    if (suspended == s.suspended)
        return;
    // Must change before the loop: RequestNow reads it and would hold back the requests being
    // resumed.
    s.suspended = suspended;
    for (TArray<DownloadRequest*>& list : s.lists) {
        for (unsigned i = list.Count(); i-- > 0;) {
            DownloadRequest* req = list[i];
            if (suspended) {
                // An unfinished request is canceled and kept for resuming, a finished one is
                // dropped, and one never sent stays as it is.
                if (Unfinished(req->sequence)) {
                    FileCliCancel(req->sequence);
                    req->sequence = DOWNLOAD_NOT_SENT;
                } else if (req->sequence != DOWNLOAD_NOT_SENT) {
                    delete req;
                    list.RemoveAt(i);
                }
            }
        }
        // Sends each kept request anew with its original ids and flags and stores the new sequence
        // in the same record, so nothing is recorded twice.
        if (!suspended)
            for (DownloadRequest* req : list)
                req->sequence = RequestNow(req->baseIds.Count(), req->baseIds.Ptr(), req->flags);
    }
}

void DownloadSetMode(unsigned mode) {
    ASSERT_TEXT(mode < DOWNLOAD_MODES, "No valid case for switch variable 'mode'");
    // What was gathered in the old mode goes out before the file client is told of the new one.
    FlushBatch();
    S().mode = mode;
    FileCliSetMode(s_modeWords[mode]);
}

unsigned DownloadGetMode() { return S().mode; }

void DownloadCallWhenIdle(DownloadIdleProc proc, bool afterCompletion) {
    ASSERT_TEXT(proc, "proc");
    DownloadState& s = S();
    // Sending the batch sets busy, so the test below also counts requests that were only waiting.
    FlushBatch();
    if (!s.busy) {
        proc();
        return;
    }
    TArray<DownloadIdleProc>& procs = afterCompletion ? s.afterCompletion : s.afterDownload;
    // A procedure is queued at most once per list, but may stand in both if asked for both ways.
    if (!HasProc(procs, proc))
        procs.Add(proc);
}

void DownloadCancelCallback(DownloadIdleProc proc) {
    // Takes the procedure off both lists, as the caller does not say which one it chose.
    RemoveProc(&S().afterDownload, proc);
    RemoveProc(&S().afterCompletion, proc);
}

void DownloadPump() {
    ASSERT(PropIsInteractive());
    // In the batching modes, requests made since the last flush with the same flags leave here as
    // one.
    FlushBatch();
    DownloadArchivePump();
}

void DownloadArchivePump() {
    // Keeps the archive from being pumped before the file client runs or after it ends.
    if (S().started)
        FcArchivePumpForeground();
}

EFileCliState DownloadGetProgress(uint32_t* bytes) {
    ASSERT_TEXT(bytes, "bytes");
    FileCliProgress progress;
    // Reading the progress may run queued procedures before this returns, so callers must expect
    // downloads to be requested from within.
    EFileCliState   state = Progress(&progress);
    DownloadTrackBytes(state, progress, bytes);
    return state;
}

EFileCliState DownloadGetProgressDetail(uint32_t* change, uint32_t* percent, uint32_t* position, unsigned* phase,
                                        uint32_t* bytes, uint32_t* bytesPerSecond, int32_t* filesRemaining) {
    FileCliProgress progress;
    EFileCliState   state = Progress(&progress);
    DownloadTrackState(state, progress, change, percent, position, phase, bytes, bytesPerSecond, filesRemaining);
    return state;
}

// The layer's own: start and end of the file client.
void DownloadApiStarted(bool started) {
    DownloadState& s = S();
    s.started = started;
    DownloadTrackSetSource(started ? &s_trackSource : nullptr);
    if (started) {
        // Sends what was batched before the start, then puts the file client in mode 0 to match.
        FlushBatch();
        DownloadSetMode(0);
    } else {
        // Nothing is canceled, only forgotten. Queued procedures survive this; DownloadApiReset
        // clears them.
        s.batch.Clear();
        FreeList(LIST_A, false);
        FreeList(LIST_B, false);
        s.busy = false;
    }
}

void DownloadApiReset() {
    // Detaches the track source and frees the lists before the remaining state is set back to its
    // defaults.
    DownloadApiStarted(false);
    DownloadState& s = S();
    s.enabled = s.suspended = false;
    s.mode = 0;
    s.afterDownload.Clear();
    s.afterCompletion.Clear();
}
