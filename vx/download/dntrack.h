// Download progress tracking: turns the file client's counters into one
// progress bar (0..4096) that follows the bytes received without running
// ahead of the expansion work, a download speed and a change value so that
// a display redraws only when something it shows has changed.
#pragma once

#include <stdint.h>

#include "net/file/filecli.h"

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
