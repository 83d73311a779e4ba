// Download progress tracking: turns the file client's counters into one
// progress bar (0..4096) that follows the bytes received without running
// ahead of the expansion work, a download speed and a change value so that
// a display redraws only when something it shows has changed.
#pragma once

#include <stdint.h>

#if __has_include("net/file/filecli.h")
#include "net/file/filecli.h"
#else
// The file client's states and progress record, until the client lands.
enum EFileCliState : unsigned {
    FILECLI_STATE_RESOLVING       = 0,
    FILECLI_STATE_CONNECTING      = 1,
    FILECLI_STATE_CONNECTED       = 2,
    FILECLI_STATE_READY           = 3,
    FILECLI_STATE_CONNECT_FAILURE = 4,
};

struct FileCliProgress {
    uint32_t bytesReceived;   // of the file being received, 0 when none
    uint32_t fileBytes;       // its compressed size, 0 when none
    uint32_t downloadIndex;   // request records counted as downloaded
    uint32_t localCount;      // request records counted without a download
    uint32_t bloatIndex;      // request records destroyed
    uint32_t totalFileCount;  // request records made
    uint32_t totalBytes;      // file-data bytes received since start
    uint32_t expanding;       // 1 while base ids wait for the dependency table
};
#endif

// Bar scale: 4096 is complete; 4095 is as far as downloading alone goes.
constexpr uint32_t DOWNLOAD_TRACK_COMPLETE = 4096;

// Phases answered by DownloadTrackState.
enum : unsigned {
    DOWNLOAD_PHASE_CONNECTING    = 0,
    DOWNLOAD_PHASE_DOWNLOADING   = 2,
    DOWNLOAD_PHASE_DECOMPRESSING = 3,
    DOWNLOAD_PHASE_COMPLETE      = 4,
    DOWNLOAD_PHASE_FAILED        = 5,
};

// What tracking reads from and tells the download layer.  Any member may be
// null: no progress reads as all zero in state 0, no flush or pump does
// nothing, and no "disabled" query means downloads are enabled.
struct DownloadTrackSource {
    EFileCliState (*getProgress)(FileCliProgress* progress);
    void (*setFlush)(unsigned mode);      // the default archive's write-back mode
    void (*pumpForeground)();             // runs the archive tasks due now
    bool (*downloadsDisabled)();
};
// The source stays in force until replaced; null restores the empty one.
void DownloadTrackSetSource(const DownloadTrackSource* source);

void DownloadTrackBegin(bool hideEstimate, bool loadingScreen);
void DownloadTrackEnd();
// Called by the download layer when a tracked request is made: the estimate
// and the file count show from then on.
void DownloadTrackShowEstimate();
bool ITrackIsLoadingScreenActive();
bool DownloadIsLoadingScreen();

// Bytes received since tracking began, while connected (states 2 and 3).
void DownloadTrackBytes(EFileCliState state, const FileCliProgress& progress, uint32_t* bytes);

// Bar position 0..4096.
uint32_t DownloadTrackEstimate(const FileCliProgress& progress);

// The detailed state.  percent and position may be null.  bytes and
// bytesPerSecond are 0 and filesRemaining is -1 (not shown) unless the state
// says otherwise.
void DownloadTrackState(EFileCliState state, const FileCliProgress& progress, uint32_t* change,
                        uint32_t* percent, uint32_t* position, unsigned* phase, uint32_t* bytes,
                        uint32_t* bytesPerSecond, int32_t* filesRemaining);
