// Event playback: how fast a recording replays without pacing (events per
// second delivered to the handlers), and what recording costs the live run.
// The session: 20000 frames of the client context, each with a key press or
// release, a character, a mouse move and a posted message.
#include "bench/benchtime.h"
#include "engine/event/eventctx.h"
#include "engine/event/eventfile.h"
#include "engine/event/eventinput.h"
#include "base/rtl/exe/exeio.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"

#include <windows.h>
#include <stdio.h>

#include <string>

// Runs the same scripted session live without and with a recording, then plays the recording back
// as fast as passes can run. One counting handler serves the live runs and the playback, so their
// event counts can be compared. The recorded session must end before its file is read, and the
// file is deleted only after the playback has finished.
static const unsigned FRAMES = BenchQuick() ? 1000 : 20000;

static double NowUs() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart * 1e6 / (double)f.QuadPart;
}

static EventContext* s_context;
static uint64_t s_delivered;

// Counts each delivery. On a tick it also writes the running count into the reply, so the reply
// differs from one tick to the next.
static void OnAny(const EVENT_INFO* info, const void*) {
    ++s_delivered;
    if (info->id == EVENT_TICK)
        info->reply->word0 = (uint32_t)s_delivered;
}

// Registers the counter for each event id except EVENT_TIMER, so timer events are missing from the
// totals. The playback starts through this function too.
static void OnStart(const EVENT_INFO*, const void*) {
    s_context = EventContextGetActive();
    for (unsigned id = 0; id < EVENTS; ++id)
        if (id != EVENT_TIMER)
            EventRegister(id, OnAny, 0);
}

// Puts a hand-made message with no window straight into the input queue, so the session needs no
// real keyboard or mouse.
static void QueueInput(UINT message, WPARAM wParam, LPARAM lParam) {
    OsMsg msg = {nullptr, message, wParam, lParam, nullptr};
    OsInputQueueRecord(&msg);
}

// Runs the scheduler until no context is left; returns the passes.
static unsigned RunToEnd(uint32_t* now) {
    unsigned passes = 0;
    while (EventContextCountForTest()) {
        // The clock moves by 1 ms a pass, whatever the real time, and the caller's copy moves with
        // it.
        EventSchedule(++*now, 1);
        ++passes;
    }
    EventSchedulerReset();
    PropContextSet(nullptr);
    return passes;
}

// One live session; returns its duration in microseconds.
static double Session(const wchar_t* recordFile) {
    s_delivered = 0;
    EventOsResetForTest();
    EventContextCreate(OnStart, 0, nullptr, recordFile);
    uint32_t now = TimeGetRealMs();
    // The first pass comes before the timer starts, so creating the context is not part of the
    // live figure. The replay figure does include it.
    EventSchedule(now, 1);
    double start = NowUs();
    for (unsigned frame = 0; frame < FRAMES; ++frame) {
        // Even frames press the key and odd frames release it. Bits 16 to 23 of lParam carry the
        // scan code.
        QueueInput(frame & 1 ? WM_KEYUP : WM_KEYDOWN, 'A', 0x1E << 16);
        QueueInput(WM_CHAR, 'a', 0x1E << 16);
        // The position wraps within 640 by 480: frame 650 moves to (10, 170).
        QueueInput(WM_MOUSEMOVE, 0, MAKELPARAM(frame % 640, frame % 480));
        EventPost(s_context, 0, 1, &frame, sizeof(frame));
        // Session time advances 16 ms a frame without waiting, so 20000 frames cover 320 seconds
        // of session time.
        now += 16;
        EventSchedule(now, 1);
    }
    EventStop();
    RunToEnd(&now);
    return NowUs() - start;
}

int main() {
    ExeIoInit();
    EventSetManualSchedule(true);
    EventSetFrameRate(0);

    wchar_t path[MAX_PATH];
    GetTempPathW(MAX_PATH, path);
    std::wstring file = std::wstring(path) + L"vx-bench-replay.rtve";

    Session(nullptr);  // warms the heap and the input queue
    double plain = Session(nullptr);
    double recorded = Session(file.c_str());
    // Session zeroes the counter at its start, so this is the recorded run alone. It is saved here
    // because the playback counts from zero again.
    uint64_t liveEvents = s_delivered;

    // The records in the file.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD size = GetFileSize(h, nullptr);
    std::string bytes(size, '\0');
    DWORD read = 0;
    ReadFile(h, &bytes[0], size, &read, nullptr);
    CloseHandle(h);
    const uint8_t* at = (const uint8_t*)bytes.data() + EVENT_FILE_HEADER_BYTES;
    const uint8_t* term = (const uint8_t*)bytes.data() + bytes.size();
    EventFileRecord record;
    unsigned records = 0;
    // Each parse moves the read position past one record. The count stops at the first result that
    // is not a record.
    while (EventFileParse(&at, term, &record) == EVENT_PARSE_RECORD)
        ++records;

    s_delivered = 0;
    EventOsResetForTest();
    double start = NowUs();
    EventContextCreatePlayback(OnStart, file.c_str());
    uint32_t now = TimeGetRealMs();
    unsigned passes = RunToEnd(&now);
    double replay = NowUs() - start;
    DeleteFileW(file.c_str());

    printf("eventreplay: %u frames, %u records (%lu bytes), %llu events dispatched live\n", FRAMES, records,
           (unsigned long)size, (unsigned long long)liveEvents);
    printf("eventreplay: live run %.0f ms unrecorded, %.0f ms recorded (%+.1f%%)\n", plain / 1000, recorded / 1000,
           (recorded / plain - 1) * 100);
    // Times are in microseconds, hence the factor of 1e6: 100000 records in 50000 us are 2000000 a
    // second.
    printf("eventreplay: replay without pacing %.0f ms in %u passes (%.1f us a pass, one tick each): "
           "%.0f records/s, %.0f dispatched events/s\n",
           replay / 1000, passes, replay / passes, records / replay * 1e6, (double)s_delivered / replay * 1e6);
    return 0;
}
