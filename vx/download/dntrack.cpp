// Download progress tracking (see dntrack.h).
#include "vx/download/dntrack.h"

#include "base/rtl/err.h"
#include "base/rtl/time.h"

#include <string.h>

namespace {

// Measures a download against counters captured when tracking begins and turns the difference into
// a bar position, a speed and a phase. DownloadTrackBegin stores that baseline in s_track;
// DownloadTrackState is then polled, gets the position from DownloadTrackEstimate and records at
// most one speed sample per call. The estimate spends received bytes on bar steps and holds the
// bar under a limit set by the files expanded so far. Counters come through the callbacks in
// s_source, so the source has to be set before DownloadTrackBegin for the baseline to mean
// anything.
constexpr unsigned TRACK_HIDE_ESTIMATE  = 1u << 0;
constexpr unsigned TRACK_LOADING_SCREEN = 1u << 1;

// Expected compressed size of a file before any has arrived, the files it
// takes for the measured average to count fully, and the allowance for the
// dependency table and headers still to come.
constexpr uint32_t TRACK_DEFAULT_FILE_BYTES = 15360;
constexpr uint32_t TRACK_AVERAGE_FILES      = 32;
constexpr uint32_t TRACK_PENDING_BYTES      = 131072;
// Expansions faster than one per this many ms found their file present.
constexpr uint32_t TRACK_EXPANSION_MS = 10;
constexpr uint32_t TRACK_FLUSH_MS     = 5000;
constexpr unsigned TRACK_SPEED_SAMPLES = 8;

// bytes is the running total since tracking began, not the amount since the previous sample; 0
// marks a slot not filled yet.
struct SpeedSample {
    uint32_t bytes;
    uint32_t time;
};

struct Tracker {
    unsigned        flags;
    FileCliProgress start;
    // This and lastTime date from the last estimate that got past the early returns, so a hidden
    // or expanding stretch is later judged as one long interval.
    uint32_t        lastBloatIndex;
    uint32_t        lastTime;
    // Expansions too quick to be real work; they are left out of the limit on the bar.
    uint32_t        credit;
    // Part of the received bytes already turned into bar steps; the rest waits for the next step.
    uint32_t        bytesSpent;
    uint32_t        position;
    uint32_t        flushTime;
    SpeedSample     ring[TRACK_SPEED_SAMPLES];
    // Stays one slot behind next, so next is also the oldest sample once the ring is full.
    unsigned        newest;
    unsigned        next;
};

Tracker             s_track = {0, {}, 0, 0, 0, 0, 0, 0, {}, TRACK_SPEED_SAMPLES - 1, 0};
DownloadTrackSource s_source;

EFileCliState SourceGetProgress(FileCliProgress* progress) {
    if (s_source.getProgress)
        return s_source.getProgress(progress);
    memset(progress, 0, sizeof(*progress));
    return FILECLI_STATE_RESOLVING;
}

void SourceSetFlush(unsigned mode) {
    if (s_source.setFlush)
        s_source.setFlush(mode);
}

bool SourceDownloadsDisabled() {
    return s_source.downloadsDisabled && s_source.downloadsDisabled();
}

// Counters only grow while tracking; a client restarted underneath reads as
// no progress rather than wrapping.
uint32_t Since(uint32_t now, uint32_t then) {
    return now >= then ? now - then : 0;
}

uint32_t BytesSinceStart(const FileCliProgress& progress) {
    return Since(progress.totalBytes, s_track.start.totalBytes);
}

}  // namespace

void DownloadTrackSetSource(const DownloadTrackSource* source) {
    if (source)
        s_source = *source;
    else
        s_source = DownloadTrackSource{};
}

void DownloadTrackBegin(bool hideEstimate, bool loadingScreen) {
    SourceSetFlush(0);
    s_track.flags = (hideEstimate ? TRACK_HIDE_ESTIMATE : 0u) |
                    (loadingScreen ? TRACK_LOADING_SCREEN : 0u);
    // Pump before reading the counters, so that what the due tasks change belongs to the baseline
    // and not to this download.
    if (s_source.pumpForeground)
        s_source.pumpForeground();
    SourceGetProgress(&s_track.start);

    uint32_t now = TimeGetMs();
    s_track.lastBloatIndex = s_track.start.bloatIndex;
    s_track.lastTime       = now;
    s_track.credit         = 0;
    s_track.bytesSpent     = 0;
    s_track.position       = 0;
    memset(s_track.ring, 0, sizeof(s_track.ring));
    s_track.newest    = TRACK_SPEED_SAMPLES - 1;
    s_track.next      = 0;
    s_track.flushTime = now;
}

// Clears both flags but keeps the baseline and position, which stay as they are until the next
// DownloadTrackBegin.
void DownloadTrackEnd() {
    SourceSetFlush(1);
    s_track.flags = 0;
}

void DownloadTrackShowEstimate() {
    s_track.flags &= ~TRACK_HIDE_ESTIMATE;
}

bool ITrackIsLoadingScreenActive() {
    return (s_track.flags & TRACK_LOADING_SCREEN) != 0;
}

bool DownloadIsLoadingScreen() {
    return ITrackIsLoadingScreenActive();
}

void DownloadTrackBytes(EFileCliState state, const FileCliProgress& progress, uint32_t* bytes) {
    if (state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_READY)
        *bytes = BytesSinceStart(progress);
    else
        *bytes = 0;
}

uint32_t DownloadTrackEstimate(const FileCliProgress& progress) {
    Tracker& t = s_track;
    if ((t.flags & TRACK_HIDE_ESTIMATE) || progress.expanding)
        return t.position;
    // Completion sticks: once here, the position stays at 4096 until DownloadTrackBegin, even if
    // more files are announced later.
    if (progress.bloatIndex == progress.totalFileCount)
        t.position = DOWNLOAD_TRACK_COMPLETE;
    if (t.position == DOWNLOAD_TRACK_COMPLETE)
        return t.position;

    // Network files finished and bytes received since tracking began.  Part
    // of the current file may have arrived before that: it counts from 0.
    uint32_t files = Since(progress.downloadIndex - progress.localCount,
                           t.start.downloadIndex - t.start.localCount);
    uint32_t bytes = BytesSinceStart(progress);
    uint64_t average = TRACK_DEFAULT_FILE_BYTES;
    if (files) {
        // Leaves out the bytes of the file still arriving, limited to bytes because part of it may
        // predate tracking.
        uint32_t finished = bytes - (progress.bytesReceived < bytes ? progress.bytesReceived : bytes);
        average = finished / files;
        // Few files make a poor average, so the default fills in for the missing ones. With 8
        // files averaging 100000 bytes: (100000 * 8 + 15360 * 24) / 32 = 36520.
        if (files < TRACK_AVERAGE_FILES)
            average = (average * files + uint64_t(TRACK_DEFAULT_FILE_BYTES) * (TRACK_AVERAGE_FILES - files)) /
                      TRACK_AVERAGE_FILES;
    }

    uint32_t receiving =
        progress.downloadIndex != progress.totalFileCount && progress.fileBytes != 0 ? 1 : 0;
    ASSERT_TEXT(progress.downloadIndex <= progress.totalFileCount &&
                    progress.downloadIndex + receiving <= progress.totalFileCount,
                "progress.downloadIndex + downloadingFile <= progress.totalFileCount");
    // The file being received is not in left; its own remainder is added to expected below.
    uint32_t left     = progress.totalFileCount - progress.downloadIndex - receiving;
    uint64_t expected = uint64_t(left) * average + (left ? TRACK_PENDING_BYTES : 0) +
                        Since(progress.fileBytes, progress.bytesReceived);

    // Files expanded faster than the clock allows were found present: they
    // earn credit instead of moving the bar.
    uint32_t now        = TimeGetMs();
    // Example: 50 expansions in 200 ms against 20 ticks add 30 to the credit.
    uint32_t ticks      = (now - t.lastTime) / TRACK_EXPANSION_MS;
    uint32_t expansions = Since(progress.bloatIndex, t.lastBloatIndex);
    if (expansions > ticks)
        t.credit += expansions - ticks;
    t.lastBloatIndex = progress.bloatIndex;
    t.lastTime       = now;

    // Credited files leave both counted and the divisor. With 100 files, 24 expanded and no
    // credit, cap is 25 * 4096 / 100 = 1024; with a credit of 10 it is 15 * 4096 / 90, rounded to
    // 683.
    uint64_t counted = Since(progress.bloatIndex, t.credit + t.start.bloatIndex);
    uint64_t divisor = Since(progress.totalFileCount, progress.bloatIndex) + counted;
    uint64_t cap     = divisor ? ((counted + 1) * DOWNLOAD_TRACK_COMPLETE + divisor / 2) / divisor
                               : DOWNLOAD_TRACK_COMPLETE;

    const uint32_t last = DOWNLOAD_TRACK_COMPLETE - 1;
    // Each step costs an equal share, rounded up, of all bytes unspent or expected. If those total
    // 8190000 at position 0, a step costs 2000, so 5000 unspent bytes buy two steps and 1000 carry
    // over. With nothing expected, the remaining steps are always affordable and only cap holds
    // the bar.
    while (t.position < last && t.position < cap) {
        uint64_t unspent = bytes - t.bytesSpent;
        uint64_t step    = (unspent + expected + (last - 1) - t.position) / (last - t.position);
        if (unspent < step)
            break;
        t.bytesSpent += uint32_t(step);
        t.position++;
    }
    return t.position;
}

// Besides filling the outputs, this sums them into change. The position enters as its whole
// percent, shifted left by 25 bits, so bar movement within one percent leaves change alone: 40
// adds nothing, 41 adds 1 << 25.
void DownloadTrackState(EFileCliState state, const FileCliProgress& progress, uint32_t* change,
                        uint32_t* percent, uint32_t* position, unsigned* phase, uint32_t* bytes,
                        uint32_t* bytesPerSecond, int32_t* filesRemaining) {
    Tracker& t      = s_track;
    *bytes          = 0;
    *bytesPerSecond = 0;
    *filesRemaining = -1;

    if (SourceDownloadsDisabled()) {
        bool hide   = (t.flags & TRACK_HIDE_ESTIMATE) != 0;
        if (percent)
            *percent = hide ? 0 : 100;
        if (position)
            *position = hide ? 0 : DOWNLOAD_TRACK_COMPLETE;
        *change = hide ? 0 : 100;
        *phase  = DOWNLOAD_PHASE_COMPLETE;
        return;
    }

    uint32_t now = TimeGetMs();
    // Mode 0 is requested again at this interval for as long as the state is polled.
    if (now - t.flushTime >= TRACK_FLUSH_MS) {
        t.flushTime = now;
        SourceSetFlush(0);
    }

    uint32_t pos = DownloadTrackEstimate(progress);
    if (position)
        *position = pos;
    // Rounds down, so 4095 gives 99 and 100 appears only at completion.
    if (percent)
        *percent = pos * 100 / DOWNLOAD_TRACK_COMPLETE;

    // Speed over the last samples; a new one only when bytes arrived.
    uint32_t received = BytesSinceStart(progress);
    if (received > t.ring[t.newest].bytes) {
        t.newest         = t.next;
        t.ring[t.next]   = {received, now};
        t.next           = (t.next + 1) % TRACK_SPEED_SAMPLES;
    }
    uint32_t speed = 0;
    if (t.newest != t.next) {
        uint64_t byteSum = 0, timeSum = 0;
        uint32_t count   = 0;
        // Walks neighbouring pairs from oldest to newest, at most seven. Empty slots are skipped,
        // so a speed needs two samples.
        for (unsigned i = t.next; i != t.newest; i = (i + 1) % TRACK_SPEED_SAMPLES) {
            const SpeedSample& sample = t.ring[i];
            if (!sample.bytes)
                continue;
            const SpeedSample& following = t.ring[(i + 1) % TRACK_SPEED_SAMPLES];
            byteSum += following.bytes - sample.bytes;
            timeSum += uint32_t(following.time - sample.time);
            ++count;
        }
        if (count) {
            // A stalled download: the time since the newest sample counts
            // once it exceeds twice the mean interval.
            uint64_t twiceMean = 2 * timeSum / count;
            uint32_t idle      = now - t.ring[t.newest].time;
            if (idle > twiceMean)
                timeSum += idle - twiceMean;
        }
        if (timeSum)
            speed = uint32_t((byteSum * 1000 + timeSum / 2) / timeSum);
    }

    switch (state) {
        case FILECLI_STATE_RESOLVING:
        case FILECLI_STATE_CONNECTING:
            *phase = DOWNLOAD_PHASE_CONNECTING;
            break;
        case FILECLI_STATE_CONNECTED:
        case FILECLI_STATE_READY:
            *bytes          = received;
            *bytesPerSecond = speed;
            // Downloading takes precedence over expanding. With both counts at the total, the
            // position is short of 4096 only while the estimate is hidden or the client is
            // expanding.
            if (progress.downloadIndex != progress.totalFileCount)
                *phase = DOWNLOAD_PHASE_DOWNLOADING;
            else if (progress.bloatIndex != progress.totalFileCount)
                *phase = DOWNLOAD_PHASE_DECOMPRESSING;
            else
                *phase = pos == DOWNLOAD_TRACK_COMPLETE ? DOWNLOAD_PHASE_COMPLETE : DOWNLOAD_PHASE_CONNECTING;
            if (!(t.flags & TRACK_HIDE_ESTIMATE) && !progress.expanding)
                *filesRemaining = int32_t(Since(progress.totalFileCount, progress.bloatIndex));
            break;
        case FILECLI_STATE_CONNECT_FAILURE:
            *phase = DOWNLOAD_PHASE_FAILED;
            break;
        default:
            ErrAssertFail("No valid case for switch variable 'state'", __FILE__, __LINE__);
    }

    *change = (uint32_t(*phase) << 22) + ((pos * 819200u) & ~0x1ffffffu) + *bytes + *bytesPerSecond +
              uint32_t(*filesRemaining);
}
