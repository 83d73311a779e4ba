/*
 * Runs the preference module inside a hand-driven client event context, against a temporary
 * archive, and records the broadcasts it sends. SetUp resets the module, opens the archive,
 * creates a recording frame, and schedules passes until the new context reports itself; only then
 * is the module initialised. Tests run with that context entered, and Tick leaves it for one
 * scheduling pass at a later time. File-level pointers link the plain callbacks to the current
 * fixture, so one fixture can be live at a time. TearDown undoes this, stopping the context before
 * the frames and the archive go.
 */
#include "preftest.h"
#include "vx/net/cli/gcaccountlocal.h"

#include "engine/frame/frameint.h"
#include "base/os/win32/osinputrec.h"
#include "vx/pref/pref.h"

#include <string.h>

static const unsigned WORKER = 1;
static EventContext* s_started;
static std::vector<Broadcast>* s_sink;

// Runs inside the new context, which is how SetUp gets hold of it.
static void OnStart(const EVENT_INFO*, const void*) { s_started = EventContextGetActive(); }

// A frame subscribed to the preference broadcasts records them.
static int32_t OnBroadcast(const FrameMsgHdr* hdr, const void* payload, void*) {
    uint32_t msgId = hdr->msgId;
    if (msgId == FRAME_MSG_CREATE) {
        for (uint32_t id = PREF_MSG_ENUM; id <= PREF_MSG_WINDOW; ++id)
            FrameMsgSubscribe(hdr->frameId, id);
        return 0;
    }
    // The sink is null outside a fixture's life, so late messages are dropped.
    if (!s_sink || msgId < PREF_MSG_ENUM || msgId > PREF_MSG_WINDOW)
        return 0;
    if (msgId == PREF_MSG_WINDOW) {
        PrefMsgWindow msg;
        memcpy(&msg, payload, sizeof(msg));
        // Copies the flags out now instead of keeping the pointer that came with the message.
        s_sink->push_back({msgId, msg.pref, msg.window->flags});
    } else {
        PrefMsg msg;
        memcpy(&msg, payload, sizeof(msg));
        s_sink->push_back({msgId, msg.pref, msg.value});
    }
    return 0;
}

PrefState PrefState::Take() {
    PrefState s;
    for (unsigned i = 0; i < PREF_ENUMS; ++i)
        s.enums[i] = PrefGetEnum(i);
    for (unsigned i = 0; i < PREF_FLAGS; ++i)
        s.flags[i] = PrefGetFlag(i);
    for (unsigned i = 0; i < PREF_STRINGS; ++i)
        s.strings[i] = PrefGetString(i);
    for (unsigned i = 0; i < PREF_VALUES; ++i) {
        s.values[i] = PrefGetValue(i);
        // Both forms are kept, since a mapped preference can differ between its client and its
        // stored value.
        s.stored[i] = PrefGetStoredValue(i);
    }
    for (unsigned i = 0; i < PREF_WINDOWS; ++i)
        PrefGetWindow(i, &s.windows[i]);
    memcpy(s.keyMap, PrefGetKeyMap(), sizeof(s.keyMap));
    return s;
}

std::string PrefState::Diff(const PrefState& o) const {
    for (unsigned i = 0; i < PREF_ENUMS; ++i)
        if (enums[i] != o.enums[i])
            return "enum " + std::to_string(i);
    for (unsigned i = 0; i < PREF_FLAGS; ++i)
        if (flags[i] != o.flags[i])
            return "flag " + std::to_string(i);
    for (unsigned i = 0; i < PREF_STRINGS; ++i)
        if (strings[i] != o.strings[i])
            return "string " + std::to_string(i) + ": " + std::string(strings[i].begin(), strings[i].end()) +
                   " against " + std::string(o.strings[i].begin(), o.strings[i].end());
    for (unsigned i = 0; i < PREF_VALUES; ++i)
        if (values[i] != o.values[i] || stored[i] != o.stored[i])
            return "value " + std::to_string(i) + ": " + std::to_string(values[i]) + " against " +
                   std::to_string(o.values[i]);
    // Compared through PrefWindowEqual and not byte by byte, so fractions lost in whole-unit
    // storage do not count.
    for (unsigned i = 0; i < PREF_WINDOWS; ++i)
        if (!PrefWindowEqual(windows[i], o.windows[i]))
            return "window " + std::to_string(i);
    for (unsigned i = 0; i < KEYS; ++i)
        if (keyMap[i] != o.keyMap[i])
            return "key " + std::to_string(i);
    return "";
}

void PrefTest::SetUp() {
    ASSERT_EQ(EventContextCountForTest(), 0u);
    EventSetManualSchedule(true);
    EventSetFrameRate(0);
    ParamResetForTest();
    PrefResetForTest();
    // As after a login: the server's account data is known, so changes upload.
    static const uint8_t s_none = 0;
    GcAccountSetAuthDataFromServer(0, &s_none);

    // Death tests run in a child while this process holds its own archive.
    // Each test gets a new archive: the last one may still be held a moment.
    static unsigned s_run;
    m_path = TestDataDir() + L"pref" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++s_run) +
             L".dat";
    DeleteFileW(m_path.c_str());
    unsigned error = 0;
    m_archive = ArchiveOpen(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(m_archive);
    SetArchive(true);

    s_sink = &m_broadcasts;
    FrameRootCreate();
    FrameCreate(0, 0, 0, OnBroadcast, 0, nullptr);

    s_started = nullptr;
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    // The context is due from its creation on: a clock read after it.
    for (int i = 0; i < 100 && !s_started; ++i) {
        // Adding i makes the time advance between passes even if the real clock has not moved.
        m_time = TimeGetRealMs() + i;
        EventSchedule(m_time, WORKER);
    }
    m_context = s_started;
    ASSERT_TRUE(m_context);
    Enter();
    PrefInitialize();
    // Discards what initialisation broadcast, so a test sees its own messages.
    m_broadcasts.clear();
}

void PrefTest::TearDown() {
    Leave();
    EventStop();
    // Runs passes with the clock about 74 hours ahead, so that pending timers fall due and the
    // contexts can finish. It gives up after 100.
    for (int i = 0; i < 100 && EventContextCountForTest(); ++i)
        EventSchedule(TimeGetRealMs() + 0x10000000, WORKER);
    EventSchedulerReset();
    PropContextSet(nullptr);
    FrameRootDestroy();
    FrameReleaseIds();
    // Cleared after the frames are destroyed, as they may still report into the vector until then.
    s_sink = nullptr;
    // The default archive is unset before its handle is closed, so nothing can reach a closed
    // handle through it.
    SetArchive(false);
    if (m_archive)
        HandleClose(m_archive);
    m_archive = nullptr;
    PrefResetForTest();
    ParamResetForTest();
}

void PrefTest::Enter() {
    PropContextSet(m_context->property);
    m_entered = true;
}

void PrefTest::Leave() {
    PropContextSet(nullptr);
    m_entered = false;
}

void PrefTest::Tick(uint32_t ms) {
    // Remembers whether the test was inside the context, so the caller finds the same state after
    // the pass.
    bool entered = m_entered;
    Leave();
    m_time += ms;
    EventSchedule(m_time, WORKER);
    if (entered)
        Enter();
}

void PrefTest::Restart() {
    // The archive is not touched, so whatever was saved there is read again, as after a real
    // restart.
    PrefResetForTest();
    PrefInitialize();
    m_broadcasts.clear();
}

bool PrefTest::ProfileExists() { return ArchiveFileExists(nullptr, 3, 0); }

std::wstring PrefTest::ProfileText() {
    wchar_t path[3];
    FileIdToPath(3, path);
    HFile file = FileOpenPath(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return L"";
    uint32_t bytes = 0;
    const wchar_t* text = (const wchar_t*)FileLockText(file, &bytes);
    // The size is in bytes and the text in 16-bit characters, hence the division.
    std::wstring result(text, bytes / 2);
    FileUnlock(file, text);
    HandleClose(file);
    return result;
}

void PrefTest::DeleteProfile() { ArchiveDeleteFile(nullptr, 3); }

// The default archive is set on the default property context.
void PrefTest::SetArchive(bool present) {
    bool entered = m_entered;
    Leave();
    ArchiveSetDefault(present ? m_archive : nullptr);
    if (entered)
        Enter();
}

bool LogLines::Has(const wchar_t* part) {
    unsigned severity;
    bool found = false;
    // Reads on after a match until the queue is empty. A later call therefore finds just the lines
    // logged since this one.
    while (const wchar_t* text = LogQueueRead(reader, &severity))
        found = found || std::wstring(text).find(part) != std::wstring::npos;
    return found;
}
