// Download tasks, first form: each received file is decompressed, checked
// and written as stream 0 of its file id by a worker timer; a dependency
// table is handed to the file client to load.  Delta bases, saved downloads,
// priorities and expansion by file type come with the full archive tasks.
#include "net/file/fcarchive.h"
#include "base/compress/cmpapi.h"
#include "base/os/win32/exe/errdump/err.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/mem.h"
#include "base/os/win32/oscrit.h"
#include "base/rtl/array.h"
#include "base/rtl/exe/crc.h"
#include "base/rtl/log.h"
#include "net/file/fcdep.h"
#include "net/file/filecli.h"

namespace {

struct Received {
    uint32_t fileId;
    uint32_t crc;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint8_t* data;
};

struct ArchiveState {
    CCritSect         lock;
    HArchive          archive = nullptr;
    ExeTimer*         worker  = nullptr;
    TArray<FcDepItem> tasks;     // (file id, base id) of files waiting for data
    TArray<Received>  received;  // in order of arrival
};

ArchiveState& A() {
    static ArchiveState* s_state = new ArchiveState;
    return *s_state;
}

uint32_t TaskBaseId(uint32_t fileId, bool remove) {
    ArchiveState& a = A();
    for (unsigned i = 0; i < a.tasks.Count(); ++i)
        if (a.tasks[i].fileId == fileId) {
            uint32_t baseId = a.tasks[i].baseId;
            if (remove)
                a.tasks.RemoveAt(i);
            return baseId;
        }
    return 0;
}

// One received file; false when it must be asked for again.
bool Process(HArchive archive, const Received& file, uint32_t baseId) {
    uint8_t* output = (uint8_t*)MEM_ALLOC(file.outputBytes, MEM_FLAG_MAY_FAIL);
    bool     ok     = output && CmpDecompress(output, file.outputBytes, file.data, file.compressedBytes, nullptr, 0);
    if (ok && FcArchiveFileCrc(file.fileId, output, file.outputBytes) != file.crc) {
        LogMsg(1, "File %#x failed its CRC check", file.fileId);
        ok = false;
    }
    if (ok) {
        unsigned error;
        HFile    out = FileOpenStream(archive, file.fileId, 0, FILE_OPEN_WRITE, &error);
        ok           = out && FileWrite(out, output, file.outputBytes);
        if (out)
            HandleClose(out);
        if (!ok)
            LogMsg(0, "File %#x could not be written (%u)", file.fileId, error);
    }
    if (ok && (baseId == FILECLI_BASE_DEPENDENCIES || baseId == FILECLI_BASE_DEPENDENCIES_OTHER))
        FileCliReportCorrupt(file.fileId, baseId, FileCliLoadDependencies(baseId, file.outputBytes, output));
    MemFree(output);
    return ok;
}

int Worker(void*) {
    ArchiveState& a = A();
    Received      file;
    uint32_t      baseId;
    HArchive      archive;
    {
        CCritSectLock lock(a.lock);
        if (!a.received.Count())
            return EXE_TIMER_UNSCHEDULED;
        file = a.received[0];
        a.received.RemoveAt(0);
        archive = a.archive;
        baseId  = TaskBaseId(file.fileId, false);
    }
    bool ok = archive && baseId && Process(archive, file, baseId);
    MemFree(file.data);
    if (ok) {
        CCritSectLock lock(a.lock);
        TaskBaseId(file.fileId, true);
    } else if (baseId) {
        FileCliReRequest(file.fileId, baseId);
    }
    FileCliArchivePumped(ok);
    return 0;
}

}  // namespace

uint32_t FcArchiveFileCrc(uint32_t fileId, const void* data, uint32_t bytes) {
    uint8_t id[4] = {(uint8_t)fileId, (uint8_t)(fileId >> 8), (uint8_t)(fileId >> 16), (uint8_t)(fileId >> 24)};
    return CrcCompute(CrcCompute(0, data, bytes), id, sizeof(id));
}

void FcArchiveStart(HArchive archive, PropContext* context) {
    ArchiveState& a = A();
    {
        CCritSectLock lock(a.lock);
        a.archive = archive;
    }
    ExeTimerCreate(&a.worker, Worker, EXE_TIMER_UNSCHEDULED, nullptr, context);
}

void FcArchiveRegisterShutdown() {}

void FcArchiveStop() {
    ArchiveState& a = A();
    if (a.worker) {
        ExeTimerDelete(a.worker, EXE_TIMER_WAIT);
        a.worker = nullptr;
    }
    CCritSectLock lock(a.lock);
    for (Received& file : a.received)
        MemFree(file.data);
    a.received.Clear();
    a.tasks.Clear();
    a.archive = nullptr;
}

bool FcArchiveCheck(unsigned priority, uint32_t fileId, uint32_t baseId, uint32_t* deltaBase, bool* present) {
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    ASSERT((int)fileId > 0);
    ASSERT((int)baseId > 0);
    ArchiveState& a = A();
    CCritSectLock lock(a.lock);
    *deltaBase = 0;
    *present   = false;
    if (TaskBaseId(fileId, false))
        return false;
    if (a.archive && ArchiveFileExists(a.archive, fileId, 0))
        return true;
    a.tasks.Add({fileId, baseId});
    return false;
}

void FcArchiveFileData(uint32_t fileId, uint32_t, uint32_t crc, uint32_t outputBytes, uint32_t compressedBytes,
                       uint8_t* data) {
    ASSERT(fileId);
    ASSERT(outputBytes);
    ASSERT(compressedBytes);
    ArchiveState& a = A();
    CCritSectLock lock(a.lock);
    if (!a.archive || !a.worker) {
        MemFree(data);
        return;
    }
    a.received.Add({fileId, crc, outputBytes, compressedBytes, data});
    ExeTimerSetDelay(a.worker, 0, 0);
}

void FcArchiveSetMode(unsigned, bool) {}

void FcArchiveResetPriorities() {}

void FcArchiveCleanup() {}
