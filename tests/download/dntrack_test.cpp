// Download progress tracking: the bar estimate, the speed figure, phases and
// the splash texts built from them.
#include "vx/download/dnsplashtext.h"
#include "vx/download/dntrack.h"

#include "base/rtl/time.h"
#include "tests/common/vxtest.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A fake download layer: the counters the file client would report.
struct FakeSource {
    static FileCliProgress progress;
    static EFileCliState   state;
    static int             flushMode;
    static unsigned        flushCalls;
    static unsigned        pumps;
    static bool            disabled;

    static EFileCliState GetProgress(FileCliProgress* p) {
        *p = progress;
        return state;
    }
    static void SetFlush(unsigned mode) {
        flushMode = int(mode);
        ++flushCalls;
    }
    static void Pump() { ++pumps; }
    static bool Disabled() { return disabled; }
};
FileCliProgress FakeSource::progress;
EFileCliState   FakeSource::state;
int             FakeSource::flushMode;
unsigned        FakeSource::flushCalls;
unsigned        FakeSource::pumps;
bool            FakeSource::disabled;

struct Snapshot {
    uint32_t change = 0, percent = 0, position = 0, bytes = 0, speed = 0;
    unsigned phase  = 0;
    int32_t  files  = 0;
};

Snapshot State(EFileCliState state, const FileCliProgress& p) {
    Snapshot s;
    DownloadTrackState(state, p, &s.change, &s.percent, &s.position, &s.phase, &s.bytes, &s.speed,
                       &s.files);
    return s;
}

class DownloadTrack : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        FakeSource::progress   = FileCliProgress{};
        FakeSource::state      = FILECLI_STATE_CONNECTED;
        FakeSource::flushMode  = -1;
        FakeSource::flushCalls = 0;
        FakeSource::pumps      = 0;
        FakeSource::disabled   = false;
        static const DownloadTrackSource source = {FakeSource::GetProgress, FakeSource::SetFlush,
                                                   FakeSource::Pump, FakeSource::Disabled};
        DownloadTrackSetSource(&source);
    }
    void TearDown() override {
        DownloadTrackEnd();
        DownloadTrackSetSource(nullptr);
        TestContextClock::TearDown();
    }
    // Begins tracking at the given counters with the estimate shown.
    void Begin(const FileCliProgress& start) {
        FakeSource::progress = start;
        DownloadTrackBegin(false, false);
    }
};

FileCliProgress Files(uint32_t total) {
    FileCliProgress p = {};
    p.totalFileCount  = total;
    return p;
}

TEST_F(DownloadTrack, BeginAndEndSetTheWriteBackModeAndFlags) {
    FakeSource::progress = Files(4);
    DownloadTrackBegin(true, true);
    EXPECT_EQ(FakeSource::flushMode, 0);
    EXPECT_EQ(FakeSource::pumps, 1u);
    EXPECT_TRUE(DownloadIsLoadingScreen());
    EXPECT_TRUE(ITrackIsLoadingScreenActive());

    // Hidden estimate: bytes arrive but the bar and the file count stay put
    // until a tracked request is made.
    FileCliProgress p = Files(4);
    p.totalBytes      = 500000;
    p.downloadIndex   = 2;
    Snapshot s        = State(FILECLI_STATE_CONNECTED, p);
    EXPECT_EQ(s.position, 0u);
    EXPECT_EQ(s.files, -1);
    EXPECT_EQ(s.bytes, 500000u);
    DownloadTrackShowEstimate();
    s = State(FILECLI_STATE_CONNECTED, p);
    EXPECT_GT(s.position, 0u);
    EXPECT_EQ(s.files, 4);

    // The archive's write-back is held off again every 5 s.
    unsigned calls = FakeSource::flushCalls;
    TimeAdvance(4999);
    State(FILECLI_STATE_CONNECTED, p);
    EXPECT_EQ(FakeSource::flushCalls, calls);
    TimeAdvance(1);
    State(FILECLI_STATE_CONNECTED, p);
    EXPECT_EQ(FakeSource::flushCalls, calls + 1);

    DownloadTrackEnd();
    EXPECT_EQ(FakeSource::flushMode, 1);
    EXPECT_FALSE(DownloadIsLoadingScreen());
}

// Ten files left besides the one being received and none finished: each file
// is expected at 15360 bytes plus 131072 for what is still to be asked for.
// With that total a multiple of 4095 every bar step costs the same, so the bar
// shows exactly how many steps the received bytes paid for.
TEST_F(DownloadTrack, ExpectedBytesWithoutAFinishedFile) {
    Begin(Files(11));
    const uint32_t stepBytes = 100;
    FileCliProgress p        = Files(11);
    p.totalBytes             = 5000;
    p.bytesReceived          = 5000;
    p.fileBytes              = stepBytes * 4095 - (10 * 15360 + 131072);
    EXPECT_EQ(DownloadTrackEstimate(p), 5000 / stepBytes);
    p.totalBytes = p.bytesReceived = 5099;
    EXPECT_EQ(DownloadTrackEstimate(p), 50u);
    p.totalBytes = p.bytesReceived = 5100;
    EXPECT_EQ(DownloadTrackEstimate(p), 51u);
}

// A file whose first bytes arrived before tracking began: its bytes since
// then are fewer than its received count, and the average must not wrap.
TEST_F(DownloadTrack, FileBegunBeforeTrackingCountsFromZero) {
    FileCliProgress start = Files(3);
    start.bytesReceived   = 90000;
    start.fileBytes       = 200000;
    start.totalBytes      = 90000;
    Begin(start);

    FileCliProgress p = start;
    p.downloadIndex   = 1;       // a small file finished meanwhile
    p.bytesReceived   = 91000;   // the old file goes on
    p.totalBytes      = 91000;   // 1000 bytes since the start
    uint32_t position = DownloadTrackEstimate(p);
    EXPECT_GT(position, 0u);
    p.totalBytes += 20000;
    p.bytesReceived += 20000;
    EXPECT_GT(DownloadTrackEstimate(p), position + 100);
}

// Plenty of bytes: the bar stands at the expansion cap.  Files expanded
// faster than one per 10 ms were present already and count as if they had
// never been asked for; slower expansions are work done.
TEST_F(DownloadTrack, PresentFilesDoNotMoveTheCap) {
    FileCliProgress p = Files(200);
    Begin(p);
    p.downloadIndex = p.localCount = p.bloatIndex = 100;
    p.totalBytes                                   = 1000000000;
    TimeAdvance(5);
    uint32_t withPresent = DownloadTrackEstimate(p);

    FileCliProgress fresh = Files(100);
    Begin(fresh);
    fresh.totalBytes = 1000000000;
    EXPECT_EQ(withPresent, DownloadTrackEstimate(fresh));
    EXPECT_EQ(withPresent, (4096u + 50) / 100);

    // Downloaded well ahead of the expansion: the cap holds the bar back.
    p = Files(200);
    Begin(p);
    p.downloadIndex = 190;
    p.bloatIndex    = 100;
    p.totalBytes    = 1000000000;
    TimeAdvance(2000);
    EXPECT_EQ(DownloadTrackEstimate(p), (101u * 4096 + 100) / 200);
}

TEST_F(DownloadTrack, CompletionAndPhases) {
    FileCliProgress p = Files(5);
    Begin(p);
    struct {
        EFileCliState state;
        uint32_t      downloaded, expanded;
        unsigned      phase;
        int32_t       files;
    } const rows[] = {
        {FILECLI_STATE_RESOLVING, 0, 0, DOWNLOAD_PHASE_CONNECTING, -1},
        {FILECLI_STATE_CONNECTING, 0, 0, DOWNLOAD_PHASE_CONNECTING, -1},
        {FILECLI_STATE_CONNECTED, 2, 1, DOWNLOAD_PHASE_DOWNLOADING, 4},
        {FILECLI_STATE_CONNECTED, 5, 3, DOWNLOAD_PHASE_DECOMPRESSING, 2},
        {FILECLI_STATE_CONNECT_FAILURE, 5, 3, DOWNLOAD_PHASE_FAILED, -1},
        {FILECLI_STATE_READY, 5, 5, DOWNLOAD_PHASE_COMPLETE, 0},
    };
    uint32_t lastChange = 0;
    for (const auto& row : rows) {
        p.downloadIndex = row.downloaded;
        p.bloatIndex    = row.expanded;
        p.totalBytes    = row.downloaded * 20000;
        TimeAdvance(100);
        Snapshot s = State(row.state, p);
        EXPECT_EQ(s.phase, row.phase) << row.state << " " << row.expanded;
        EXPECT_EQ(s.files, row.files) << row.state << " " << row.expanded;
        if (row.state != FILECLI_STATE_CONNECTING) {  // shows the same as resolving
            EXPECT_NE(s.change, lastChange) << row.state << " " << row.expanded;
        }
        lastChange = s.change;
    }
    Snapshot done = State(FILECLI_STATE_READY, p);
    EXPECT_EQ(done.position, DOWNLOAD_TRACK_COMPLETE);
    EXPECT_EQ(done.percent, 100u);
    EXPECT_EQ(done.change, lastChange);

    // Complete stays complete, even while the client expands again.
    p.expanding = 1;
    EXPECT_EQ(DownloadTrackEstimate(p), DOWNLOAD_TRACK_COMPLETE);
}

TEST_F(DownloadTrack, UnknownStateIsRefused) {
    FileCliProgress p = Files(1);
    Begin(p);
    EXPECT_ASSERTION(State(EFileCliState(7), p), "No valid case for switch variable 'state'");
    p.downloadIndex = 2;
    p.fileBytes     = 10;
    EXPECT_ASSERTION(DownloadTrackEstimate(p),
                     "progress.downloadIndex + downloadingFile <= progress.totalFileCount");
}

TEST_F(DownloadTrack, DisabledDownloadsReportComplete) {
    FakeSource::disabled = true;
    FileCliProgress p    = Files(9);
    Begin(p);
    Snapshot s = State(FILECLI_STATE_CONNECTING, p);
    EXPECT_EQ(s.percent, 100u);
    EXPECT_EQ(s.position, 4096u);
    EXPECT_EQ(s.phase, DOWNLOAD_PHASE_COMPLETE);
    EXPECT_EQ(s.change, 100u);
    EXPECT_EQ(s.files, -1);

    DownloadTrackBegin(true, false);
    s = State(FILECLI_STATE_CONNECTING, p);
    EXPECT_EQ(s.percent, 0u);
    EXPECT_EQ(s.position, 0u);
    EXPECT_EQ(s.phase, DOWNLOAD_PHASE_COMPLETE);
}

// 10000 bytes every 100 ms over eight samples is 100000 bytes/s; once the
// download stalls for more than twice the mean interval (200 ms) the figure
// falls: 70000 bytes over 700 ms plus the excess idle time.
TEST_F(DownloadTrack, SpeedFallsWhenTheDownloadStalls) {
    FileCliProgress p = Files(100);
    Begin(p);
    Snapshot s;
    for (int i = 1; i <= 8; ++i) {
        TimeAdvance(100);
        p.totalBytes = 10000u * i;
        s            = State(FILECLI_STATE_CONNECTED, p);
    }
    EXPECT_EQ(s.speed, 100000u);
    EXPECT_EQ(s.bytes, 80000u);

    struct {
        uint32_t idle, speed;
    } const rows[] = {{200, 100000}, {400, 77778}, {1200, 41176}};
    uint32_t idleSoFar = 0;
    for (const auto& row : rows) {
        TimeAdvance(row.idle - idleSoFar);
        idleSoFar = row.idle;
        EXPECT_EQ(State(FILECLI_STATE_CONNECTED, p).speed, row.speed) << row.idle;
    }
}

// Large downloads: the speed ring spans more than 4 MB, and half of 60000
// files of 200 KB are still expected (about 6 GB), without either wrapping.
TEST_F(DownloadTrack, LargeFiguresDoNotWrap) {
    FileCliProgress p = Files(60000);
    Begin(p);
    Snapshot s;
    for (int i = 1; i <= 8; ++i) {
        TimeAdvance(1000);
        p.totalBytes = 2000000u * i;
        s            = State(FILECLI_STATE_CONNECTED, p);
    }
    EXPECT_EQ(s.speed, 2000000u);

    p = Files(60000);
    Begin(p);
    p.localCount = p.bloatIndex = 30000;  // present, expanded at an ordinary pace
    p.downloadIndex              = 30100;
    p.totalBytes                 = 20000000;
    TimeAdvance(300000);
    uint32_t position = DownloadTrackEstimate(p);
    EXPECT_GE(position, 12u);  // 4095 x 20 MB / (20 MB + 29900 x 200 KB) = 13.6
    EXPECT_LE(position, 14u);
}

TEST(DownloadSplashText, StatusAndFiles) {
    struct {
        unsigned    phase;
        uint32_t    bytes, speed;
        const char* text;
    } const rows[] = {
        {DOWNLOAD_PHASE_DOWNLOADING, 1023999, 1535, "Downloading 999KB (1KB/sec)"},
        {DOWNLOAD_PHASE_DOWNLOADING, 1024000, 1536, "Downloading 1.0MB (2KB/sec)"},
        {DOWNLOAD_PHASE_DOWNLOADING, 2150399, 0, "Downloading 2.0MB (0KB/sec)"},
        {DOWNLOAD_PHASE_DOWNLOADING, 2150400, 0xffffffffu, "Downloading 2.1MB (4194304KB/sec)"},
        {DOWNLOAD_PHASE_CONNECTING, 5, 5, "Connecting to Zyphora"},
        {DOWNLOAD_PHASE_DECOMPRESSING, 5, 5, "Decompressing"},
        {DOWNLOAD_PHASE_COMPLETE, 0, 0, "Loading"},
        {DOWNLOAD_PHASE_FAILED, 0, 0, "Download failed!"},
    };
    char text[128];
    for (const auto& row : rows) {
        DownloadSplashStatusText(row.phase, row.bytes, row.speed, text, sizeof(text));
        EXPECT_STREQ(text, row.text);
    }

    DownloadSplashFilesText(1, text, sizeof(text));
    EXPECT_STREQ(text, "1 file remaining");
    DownloadSplashFilesText(0, text, sizeof(text));
    EXPECT_STREQ(text, "0 files remaining");
    DownloadSplashFilesText(-1, text, sizeof(text));
    EXPECT_STREQ(text, "");
}

}  // namespace
