// The download layer: at start it swaps in a pending self-patch, keeps a
// second copy from running and opens the data archive; on the client context
// it starts the file client, replaces the program when the servers name a
// new one (only with a valid signature), installs from disc when asked and
// fetches the start-up manifest under the splash; during play it takes the
// game's requests for files by base id, batches them in the loading modes,
// suspends and resumes the cancelable ones, runs procedures queued until
// the downloads end and pumps the archive tasks every frame.
#pragma once

#include "base/rtl/file.h"
#include "net/file/filecli.h"
#include <stdint.h>

// Flags of DownloadRequestFiles.
enum : unsigned {
    DOWNLOAD_FLAG_CANCELABLE       = 0x1,      // kept in list A: suspended, resumed and cleared
    DOWNLOAD_FLAG_TRACKED          = 0x2,      // counts for the progress estimate
    DOWNLOAD_FLAG_NO_DEPENDENCIES  = 0x4,
    DOWNLOAD_FLAG_LOW_PRIORITY     = 0x8,      // needs a cancelable flag and no loading screen
    DOWNLOAD_FLAG_HIGH_PRIORITY    = 0x10,
    DOWNLOAD_FLAG_ALL              = 0x20,     // every file of the dependency table
    DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000,  // kept in list B (the manifests)
};

constexpr unsigned DOWNLOAD_MODES = 5;
constexpr uint32_t DOWNLOAD_NOT_SENT = 0xFFFFFFFF;  // a request held back while suspended

// Embedded texts of the download layer's windows.
enum : unsigned {
    DOWNLOAD_TEXT_INSTALL_FAILED  = 9,
    DOWNLOAD_TEXT_ARCHIVE_FAILED  = 10,
    DOWNLOAD_TEXT_ALREADY_RUNNING = 11,
    DOWNLOAD_TEXT_INSERT_DISC     = 25,
};

typedef void (*DownloadIdleProc)();

// Start and end (program start-up and shutdown).
void     DownloadEnable(bool enabled);
bool     DownloadIsEnabled();
// On the default property context: true to go on starting.
bool     DownloadInitialize();
// On the client context: true to go on, false to stop the program.
bool     DownloadStartClient(bool install, bool image, bool updateOrRepair, unsigned patchFlag, unsigned fqdn);
// On the default property context, after the client context.
void     DownloadShutdown();
void     DownloadSplashClose();

// What a caller owes DownloadRequestFiles: ids for a count, a low priority
// only on a cancelable request, and only ids FileCliIsBaseId accepts (others
// are refused with a log line: callers holding a server's ids drop them
// before asking).  The tests' and fuzz targets' stand-ins assert it.
inline bool DownloadRequestIsSound(unsigned count, const uint32_t* baseIds, unsigned flags) {
    if (count && !baseIds)
        return false;
    if ((flags & DOWNLOAD_FLAG_LOW_PRIORITY) && !(flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)))
        return false;
    for (unsigned i = 0; i < count; ++i)
        if (!FileCliIsBaseId(baseIds[i]))
            return false;
    return true;
}

// Requests during play.  The answer is the file client's sequence, or
// DOWNLOAD_NOT_SENT (batched, suspended, nothing asked).
uint32_t DownloadRequestFiles(unsigned count, const uint32_t* baseIds, unsigned flags);
void     DownloadRequestManifests();
void     DownloadRequestManifest();
void     DownloadRequestsClear();
void     DownloadSetSuspended(bool suspended);
void     DownloadSetMode(unsigned mode);
unsigned DownloadGetMode();
bool     DownloadIsBusy();
void     DownloadCallWhenIdle(DownloadIdleProc proc, bool afterCompletion);
void     DownloadCancelCallback(DownloadIdleProc proc);
// Every frame on the interactive context.
void     DownloadPump();
void     DownloadArchivePump();
EFileCliState DownloadGetProgress(uint32_t* bytes);
EFileCliState DownloadGetProgressDetail(uint32_t* change, uint32_t* percent, uint32_t* position, unsigned* phase,
                                        uint32_t* bytes, uint32_t* bytesPerSecond, int32_t* filesRemaining);

// The data archive beside the program.
bool     DownloadArchiveOpen(bool open);
void     DownloadArchiveRelease();
void     DownloadArchiveSetFlush(unsigned mode);
HArchive DownloadArchiveGet();

// The program file's own signature check: the program file of the given
// file id and its companion, both read from the archive.  False (logged)
// when either is missing, the signature does not match, or its signed head
// names another file id or a build older than this program's.
bool     DownloadProgramIsAuthentic(uint32_t programFileId, const void** data, uint32_t* bytes, HFile* file);

// Test seams: the archive path (null: beside the program), the name of the
// single-instance lock (null: the program's name; test programs run side by
// side with windows of that name) and a fresh state.
void     DownloadSetArchivePath(const wchar_t* path);
void     DownloadSetInstanceName(const char* name);
void     DownloadResetForTest();
