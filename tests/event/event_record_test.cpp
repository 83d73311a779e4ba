// Recording a client context's run into a file and replaying it in a
// playback context: the same handlers see the same events, waits for
// signals hold the replay, tick replies are compared, bad files are refused.
#include "vxtest.h"
#include "engine/event/eventctx.h"
#include "engine/event/eventfile.h"
#include "engine/event/eventinput.h"
#include "engine/event/eventrecord.h"
#include "base/rtl/exe/exeio.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"

#include <windows.h>

#include <string>
#include <vector>

namespace event_record_test {

const unsigned WORKER = 1;

std::vector<std::string> s_log;
EventContext* s_context;  // the context that ran the create handler last
int s_perturb;            // added to the tick reply: a replay that diverges
uint32_t s_budget;        // when set, the recorder's budget after the start
bool s_unpaced;           // the replay is held to the recorded clock
std::string s_startParam;

enum : uint32_t { CODE_SECRET = 97, CODE_PLAIN = 98, CODE_CLOSE = 99 };

// The session's timer comes due in one chosen pass.  The passes follow the
// real clock when it runs ahead of them (a loaded machine): the period is so
// long that no stall of the test brings it due in an earlier pass.
constexpr uint32_t TIMER_MS = 120000;

std::string Hex(const void* data, uint32_t bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint32_t i = 0; i < bytes; ++i) {
        uint8_t b = ((const uint8_t*)data)[i];
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Every dispatched event with its payload; key events with what the
// observed state answers in the handler.
void OnEvent(const EVENT_INFO* info, const void* data) {
    std::string line = std::to_string(info->id) + ":" + Hex(data, info->bytes);
    if (info->id == EVENT_KEY_DOWN || info->id == EVENT_KEY_UP) {
        uint32_t key;
        memcpy(&key, data, 4);
        line += EventOsKeyIsDown(key) ? " down" : " up";
    }
    s_log.push_back(line);
    if (info->id == EVENT_APP_MESSAGE) {
        EventAppMessage head;
        memcpy(&head, data, sizeof(head));
        if (head.code == CODE_CLOSE)
            EventContextClose();
        if (head.code == CODE_SECRET || head.code == CODE_PLAIN)
            EventSetSecretInput(head.code == CODE_SECRET);
    }
}

void OnTick(const EVENT_INFO* info, const void* data) {
    OnEvent(info, data);
    info->reply->word0 = (uint32_t)s_log.size() + s_perturb;
    info->reply->word1 = 0xABC;
}

void OnTimer(const EVENT_INFO*, const void*) {
    EventPost(EventContextGetActive(), 0, 77, "timer", 5);
}

void OnStart(const EVENT_INFO* info, const void* data) {
    s_context = EventContextGetActive();
    s_startParam.assign((const char*)data + sizeof(EventStartHead), info->bytes - sizeof(EventStartHead));
    if (s_budget)
        s_context->recorder->budget = s_budget;
    if (s_unpaced)
        s_context->flags &= ~EVENT_CTX_NO_PACING;
    for (unsigned id : {EVENT_ACTIVATE, EVENT_CLOCK, EVENT_CHAR, EVENT_STOP, EVENT_TICK_MISMATCH, EVENT_KEY_DOWN,
                        EVENT_KEY_UP, EVENT_MOUSE_DOWN, EVENT_MOUSE_MOVE, EVENT_MOUSE_UP, EVENT_APP_MESSAGE,
                        EVENT_WINDOW_SIZE})
        EventRegister(id, OnEvent, 0);
    EventRegister(EVENT_TICK, OnTick, 0);
    EventTimerAdd(TIMER_MS / 1000.0f, OnTimer, 3);
    OnEvent(info, data);
}

// A window message for the input layer, as the game window queues it.
void QueueInput(UINT message, WPARAM wParam, LPARAM lParam) {
    OsMsg msg = {nullptr, message, wParam, lParam, nullptr};
    OsInputQueueRecord(&msg);
}

std::vector<std::string> ReadLog(LogQueueReader* reader) {
    std::vector<std::string> lines;
    unsigned severity;
    while (const wchar_t* line = LogQueueRead(reader, &severity)) {
        std::string text;
        for (; *line; ++line)
            text += (char)*line;
        lines.push_back(text);
    }
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class EventRecord : public ::testing::Test {
protected:
    void SetUp() override {
        ExeIoInit();
        ASSERT_EQ(EventContextCountForTest(), 0u);
        EventSetManualSchedule(true);
        EventSetFrameRate(0);
        EventOsResetForTest();
        s_log.clear();
        s_context = nullptr;
        s_perturb = 0;
        s_budget = 0;
        s_unpaced = false;
        m_log = LogQueueOpen(0);
        m_time = TimeGetRealMs();
    }
    void TearDown() override {
        EventStop();
        for (int i = 0; i < 100 && EventContextCountForTest(); ++i)
            Pass(1000);
        EXPECT_EQ(EventContextCountForTest(), 0u);
        EventSchedulerReset();
        PropContextSet(nullptr);
        LogQueueClose(m_log);
    }

    // One scheduler call `ms` after the previous one, never before the real
    // clock (a context made since is due from then).
    void Pass(uint32_t ms) {
        m_time += ms;
        uint32_t now = TimeGetRealMs();
        if ((int32_t)(now - m_time) > 0)
            m_time = now;
        EventSchedule(m_time, WORKER);
        PropContextSet(nullptr);
    }
    // Passes until no context is left; the next one may start afresh (the
    // end of a client context stops the system).
    void RunToEnd() {
        for (int i = 0; i < 1000 && EventContextCountForTest(); ++i)
            Pass(16);
        ASSERT_EQ(EventContextCountForTest(), 0u);
        EventSchedulerReset();
    }

    // The scripted client session, recorded into `path`.
    void RecordSession(const std::wstring& path) {
        EventContextCreate(OnStart, 5, "param", path.c_str());
        Pass(0);
        ASSERT_TRUE(s_context);
        EventContext* live = s_context;
        QueueInput(WM_SIZE, 0, MAKELPARAM(640, 480));
        QueueInput(WM_KEYDOWN, 'A', 0x1E << 16);
        QueueInput(WM_CHAR, 'a', 0x1E << 16);
        EXPECT_TRUE(EventPost(live, 0, 1, "hello", 5));
        EXPECT_TRUE(EventPost(live, 7, 2, "x", 1));
        Pass(16);
        m_mark = s_log.size();
        QueueInput(WM_KEYUP, 'A', 0x1E << 16);
        QueueInput(WM_MOUSEMOVE, 0, MAKELPARAM(320, 240));
        EventContextSignal(live, 9);  // asynchronous work done: the replay must wait for it
        Pass(32);
        Pass(TIMER_MS);  // the timer is due
        Pass(16);
        EventStop();
        RunToEnd();
    }

    LogQueueReader* m_log = nullptr;
    uint32_t m_time = 0;
    size_t m_mark = 0;
};

// The file starts with "rtve" and the build; replayed in a playback context
// the recording gives the same dispatched events, byte for byte.  Its
// recorded wait for bit 9 holds the replay until the bit is signalled.
TEST_F(EventRecord, ARecordedSessionReplaysIdentically) {
    std::wstring path = TestDataDir() + L"session.rtve";
    RecordSession(path);
    std::vector<std::string> live = s_log;
    ASSERT_GT(live.size(), 12u);
    EXPECT_EQ(live.back().substr(0, 2), "6:");

    std::string file = TestReadFile(path);
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(file.substr(0, 4), std::string("\x72\x74\x76\x65"));
    uint32_t build;
    memcpy(&build, file.data() + 4, 4);
    EXPECT_EQ(build, ProgramGetBuild());

    EventOsResetForTest();
    s_log.clear();
    EventContextCreatePlayback(OnStart, path.c_str());
    for (int i = 0; i < 20; ++i)
        Pass(16);
    ASSERT_EQ(EventContextCountForTest(), 1u);
    EventContext* replay = s_context;
    EXPECT_TRUE(replay->kind & EVENT_CTX_PLAYBACK);
    EXPECT_TRUE(replay->flags & EVENT_CTX_NO_PACING);
    // Held at the recorded signal: the clock of that pass is the last event.
    ASSERT_EQ(s_log.size(), m_mark + 1);
    EXPECT_EQ(s_log.back().substr(0, 2), "1:");
    EventContextSignal(replay, 9);
    RunToEnd();
    EXPECT_EQ(s_log, live);
}

// A replay whose tick replies differ from the recorded ones reports each
// difference as event 7 {recorded words, new words}.
TEST_F(EventRecord, ADifferentTickReplyGivesEvent7) {
    std::wstring path = TestDataDir() + L"mismatch.rtve";
    RecordSession(path);
    std::vector<std::string> live = s_log;

    EventOsResetForTest();
    s_log.clear();
    s_perturb = 1;
    EventContextCreatePlayback(OnStart, path.c_str());
    for (int i = 0; i < 20; ++i)
        Pass(16);
    EventContextSignal(s_context, 9);
    RunToEnd();
    std::vector<std::string> mismatches;
    for (const std::string& line : s_log)
        if (line.substr(0, 2) == "7:")
            mismatches.push_back(line);
    ASSERT_FALSE(mismatches.empty());
    // The first tick came after `ticked` events in both runs.
    size_t ticked = 0;
    while (ticked < live.size() && live[ticked].substr(0, 2) != "2:")
        ++ticked;
    uint32_t words[4] = {(uint32_t)ticked + 1, 0xABC, (uint32_t)ticked + 2, 0xABC};
    EXPECT_EQ(mismatches[0], "7:" + Hex(words, sizeof(words)));
}

// Without the playback file's no-pacing flag a recorded clock that lies
// ahead of real time holds the replay until real time catches up.
TEST_F(EventRecord, ClocksAheadOfRealTimeHoldAnUnpacedReplay) {
    std::wstring path = TestDataDir() + L"slow.rtve";
    EventContextCreate(OnStart, 0, nullptr, path.c_str());
    Pass(0);
    Pass(5000);
    EXPECT_TRUE(EventPost(s_context, 0, CODE_CLOSE, nullptr, 0));
    RunToEnd();

    s_log.clear();
    s_context = nullptr;
    s_unpaced = true;
    m_time = TimeGetRealMs();
    EventContextCreatePlayback(OnStart, path.c_str());
    Pass(1);  // the file is fed
    Pass(1);  // the start, then the clock 5 s ahead
    ASSERT_TRUE(s_context);
    uint32_t start = s_context->startTime;
    EXPECT_TRUE(s_context->flags & EVENT_CTX_REPLAY_HOLD);
    EXPECT_EQ(s_context->reply.sleepLimit, 5000 - (s_context->clock - start));
    EXPECT_EQ(s_log.size(), 1u);  // the start only
    m_time = start + 5000;
    Pass(0);
    EXPECT_FALSE(s_context->flags & EVENT_CTX_REPLAY_HOLD);
    ASSERT_GE(s_log.size(), 2u);
    uint32_t elapsed = 5000;
    EXPECT_EQ(s_log[1], "1:" + Hex(&elapsed, 4));
    RunToEnd();
}

// The login record's password never reaches the file, and the queue node
// that carried it is wiped once the create handler has seen it.
TEST_F(EventRecord, ThePasswordStaysOutOfTheRecordingAndTheQueue) {
    std::string record(EVENT_LOGIN_RECORD_BYTES, '\0');
    const char account[] = "a\0r\0d\0e\0n\0";
    const char password[] = "Q\0u\0i\0l\0l\0-\x37\0\x39\0";
    memcpy(&record[12], account, sizeof(account) - 1);
    memcpy(&record[EVENT_LOGIN_PASSWORD_OFFSET], password, sizeof(password) - 1);
    std::string secret(password, sizeof(password) - 1);

    std::wstring path = TestDataDir() + L"login.rtve";
    EventContextCreate(OnStart, EVENT_LOGIN_RECORD_BYTES, record.data(), path.c_str());
    Pass(0);
    ASSERT_TRUE(s_context);
    EXPECT_EQ(s_startParam, record);  // the handler had it
    for (TList<EventQueueNode>* list : {&s_context->live.nodes, &s_context->live.spare})
        for (EventQueueNode* node = list->Head(); node; node = list->Next(node))
            EXPECT_EQ(std::string((const char*)node->Data(), node->size).find(secret), std::string::npos);
    EXPECT_TRUE(EventPost(s_context, 0, CODE_CLOSE, nullptr, 0));
    RunToEnd();

    std::string file = TestReadFile(path);
    EXPECT_EQ(file.find(secret), std::string::npos);
    size_t at = file.find(std::string(account, sizeof(account) - 1));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(file.substr(at - 12 + EVENT_LOGIN_PASSWORD_OFFSET, EVENT_LOGIN_PASSWORD_BYTES),
              std::string(EVENT_LOGIN_PASSWORD_BYTES, '\0'));
}

// While a secret box has the focus the recording holds placeholders for
// what was typed: characters become '*', text keys the unknown key; Ctrl
// shortcuts, modifiers and typing after the focus left are kept as they were.
TEST_F(EventRecord, TypingIntoASecretIsRecordedAsPlaceholders) {
    std::wstring path = TestDataDir() + L"secret.rtve";
    EventContextCreate(OnStart, 0, nullptr, path.c_str());
    Pass(0);
    ASSERT_TRUE(s_context);
    EventContext* live = s_context;
    EXPECT_TRUE(EventPost(live, 0, CODE_SECRET, nullptr, 0));
    Pass(16);
    EXPECT_TRUE(live->flags & EVENT_CTX_SECRET_INPUT);
    QueueInput(WM_KEYDOWN, '4', 0x05 << 16);
    QueueInput(WM_CHAR, '4', 0x05 << 16);
    QueueInput(WM_KEYDOWN, VK_NUMPAD7, 0x47 << 16);
    QueueInput(WM_KEYDOWN, VK_CONTROL, 0x1D << 16);
    QueueInput(WM_KEYDOWN, 'V', 0x2F << 16);
    QueueInput(WM_KEYUP, 'V', 0x2F << 16);
    QueueInput(WM_KEYUP, VK_CONTROL, 0x1D << 16);
    Pass(16);
    EXPECT_TRUE(EventPost(live, 0, CODE_PLAIN, nullptr, 0));
    Pass(16);
    QueueInput(WM_CHAR, '5', 0x06 << 16);
    Pass(16);
    EXPECT_TRUE(EventPost(live, 0, CODE_CLOSE, nullptr, 0));
    RunToEnd();
    auto typing = [](const std::vector<std::string>& log) {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind("3:", 0) == 0 || line.rfind("25:", 0) == 0)
                out.push_back(line.substr(0, line.find(' ')).substr(0, line.find(':') + 9));
        return out;
    };
    const std::vector<std::string> typed = typing(s_log);
    EXPECT_EQ(typed, (std::vector<std::string>{"25:34000000", "3:34000000", "25:66000000", "25:01000000",
                                              "25:56000000", "3:35000000"}));

    EventOsResetForTest();
    s_log.clear();
    EventContextCreatePlayback(OnStart, path.c_str());
    RunToEnd();
    EXPECT_EQ(typing(s_log), (std::vector<std::string>{"25:74000000", "3:2a000000", "25:74000000", "25:01000000",
                                                      "25:56000000", "3:35000000"}));
}

// Past its budget a recording takes nothing more, says so once, and what it
// holds is still saved as whole records; a file that cannot be created is
// logged.
TEST_F(EventRecord, BudgetAndSaveFailuresAreLoggedAndTheRecordingKept) {
    std::wstring path = TestDataDir() + L"budget.rtve";
    s_budget = 400;
    EventContextCreate(OnStart, 0, nullptr, path.c_str());
    Pass(0);
    std::string big(150, 'b');
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(EventPost(s_context, 0, 5, big.data(), (uint32_t)big.size()));
        Pass(16);
    }
    EXPECT_TRUE(EventPost(s_context, 0, CODE_CLOSE, nullptr, 0));
    RunToEnd();
    std::vector<std::string> lines = ReadLog(m_log);
    EXPECT_TRUE(HasLine(lines, "Event recording reached its budget of 400 bytes"));

    std::string file = TestReadFile(path);
    ASSERT_GT(file.size(), 8u + 150u);
    EXPECT_LE(file.size(), 8u + 400u);
    const uint8_t* at = (const uint8_t*)file.data() + 8;
    const uint8_t* term = (const uint8_t*)file.data() + file.size();
    EventFileRecord r;
    unsigned messages = 0;
    while (EventFileParse(&at, term, &r) == EVENT_PARSE_RECORD)
        messages += r.id == EVENT_APP_MESSAGE;
    EXPECT_EQ(at, term);
    EXPECT_EQ(messages, 2u);

    std::wstring nowhere = TestDataDir() + L"no-such-folder\\x.rtve";
    s_budget = 0;
    EventContextCreate(OnStart, 0, nullptr, nowhere.c_str());
    Pass(0);
    EXPECT_TRUE(EventPost(s_context, 0, CODE_CLOSE, nullptr, 0));
    RunToEnd();
    EXPECT_TRUE(HasLine(ReadLog(m_log), "Event recording could not be saved to '" + Narrow(nowhere) + "'"));
}

// Hand-made files: bytes as they lie in the file.
struct FileBytes {
    std::string bytes;
    explicit FileBytes(uint32_t build = ProgramGetBuild()) {
        Word(EVENT_FILE_MAGIC);
        Word(build);
    }
    FileBytes& Byte(uint8_t b) {
        bytes += (char)b;
        return *this;
    }
    FileBytes& Word(uint32_t w) {
        bytes.append((const char*)&w, 4);
        return *this;
    }
    FileBytes& Start() {  // a start with no parameter
        Byte(EVENT_START | HDR_ID_FLAG_SOURCE).Byte(16).Byte(0);
        return Word(0x2A5C0000).Word(0x01DD0000).Word(1000).Word(0);
    }
    FileBytes& Clock(uint32_t ms) { return Byte(EVENT_CLOCK | HDR_ID_FLAG_SOURCE).Word(ms); }
};

TEST_F(EventRecord, UnplayableFilesAndBadRecordsAreRefused) {
    std::wstring dir = TestDataDir();
    uint32_t build = ProgramGetBuild();
    std::string message = FileBytes().Byte(EVENT_APP_MESSAGE).Byte(16).Byte(0).Word(1).Word(0).Word(10).Word(0).bytes;
    const struct {
        const char*              name;
        std::string              bytes;  // "-" for no file
        std::vector<std::string> texts;  // in the log
        size_t                   events; // dispatched before the end (the stop included)
    } cases[] = {
        {"missing", "-", {"Failed to open playback file '"}, 0},
        {"short", "rtv", {"Invalid playback file '"}, 0},
        {"magic", "rtvX" + FileBytes().bytes.substr(4), {"Invalid playback file '"}, 0},
        {"build",
         FileBytes(build + 1).Start().bytes,
         {"Invalid playback file '", "Incorrect build id for playback file '",
          "': found " + std::to_string(build + 1) + ", expected " + std::to_string(build)},
         0},
        {"truncated", FileBytes().Start().Clock(16).Byte(EVENT_CLOCK).Byte(1).Byte(2).bytes,
         {"ends inside a record; 3 bytes are not replayed"}, 3},
        {"id 42", FileBytes().Start().Byte(42).Clock(16).bytes, {"Event log file invalid"}, 2},
        {"id 42 with the source bit", FileBytes().Start().Byte(0x80 | 42).bytes, {"Event log file invalid"}, 2},
        {"message shorter than its head says", FileBytes().Start().bytes + message.substr(8),
         {"Event log file invalid"}, 2},
        {"a second start", FileBytes().Start().Start().Clock(16).bytes, {"a second start event is not replayed"}, 3},
    };
    for (const auto& c : cases) {
        std::wstring path = dir + L"refused-" + std::wstring(c.name, c.name + strlen(c.name)) + L".rtve";
        if (c.bytes != "-") {
            ASSERT_TRUE(TestWriteFile(path, c.bytes.data(), c.bytes.size()));
        }
        s_log.clear();
        EventContextCreatePlayback(OnStart, path.c_str());
        RunToEnd();
        std::vector<std::string> lines = ReadLog(m_log);
        for (const std::string& text : c.texts)
            EXPECT_TRUE(HasLine(lines, text)) << c.name << ": " << text;
        // A refused file starts nothing; the stop ends every replay.
        EXPECT_EQ(s_log.size(), c.events) << c.name;
        if (c.events) {
            EXPECT_EQ(s_log.back(), "6:") << c.name;
        }
    }
}

// Every variable payload must hold what its counted head says.
TEST(EventFile, VariablePayloadsMustMatchTheirCounts) {
    auto words = [](std::initializer_list<uint32_t> w, uint32_t extra) {
        std::string s((const char*)std::data(w), w.size() * 4);
        return s + std::string(extra, 'd');
    };
    const struct {
        unsigned    id;
        std::string payload;
        bool        valid;
    } cases[] = {
        {EVENT_START, words({1, 2, 3, 4}, 4), true},
        {EVENT_START, words({0, 0, 3, 4}, 4), false},  // no file time: the clock cannot start
        {EVENT_START, words({1, 2, 3, 5}, 4), false},
        {EVENT_START, words({1, 2, 3}, 0), false},
        {EVENT_APP_MESSAGE, words({1, 0, 3}, 3), true},
        {EVENT_APP_MESSAGE, words({1, 0, 4}, 3), false},
        {EVENT_APP_MESSAGE, words({1, 0}, 0), false},
        {EVENT_IME_CANDIDATE, words({0, 0, 0, 0, 0, 0, 0, 6}, 6), true},
        {EVENT_IME_CANDIDATE_OPEN, words({0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF}, 6), false},
        {EVENT_IME_READING, words({1, 1, 0, 2}, 2), true},
        {EVENT_IME_READING, words({1, 1, 0}, 0), false},
        {EVENT_IME_COMPOSITION, words({0, 0, 0, 0, 0, 0, 4, 2, 6}, 6), true},
        {EVENT_IME_COMPOSITION, words({0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 7, 6}, 6), false},
        {EVENT_IME_COMPOSITION, words({0, 0, 0, 0, 0, 0, 4, 2, 5}, 6), false},
        {EVENT_KEY_DOWN, words({1, 2, 3}, 0), true},
        {EVENT_KEY_DOWN, words({1, 2}, 0), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EventPayloadIsValid(c.id, (uint32_t)c.payload.size(), c.payload.data()), c.valid)
            << c.id << " of " << c.payload.size();
        // Through the parser, as a file holds it.
        std::string record(1, (char)c.id);
        if (EventRecordFixedSize(c.id) == EVENT_SIZE_VARIABLE) {
            uint16_t size = (uint16_t)c.payload.size();
            record.append((const char*)&size, 2);
        }
        record += c.payload;
        const uint8_t* at = (const uint8_t*)record.data();
        const uint8_t* term = at + record.size();
        EventFileRecord r;
        EventParseResult result = EventFileParse(&at, term, &r);
        if (EventRecordFixedSize(c.id) != EVENT_SIZE_VARIABLE && !c.valid)
            EXPECT_EQ(result, EVENT_PARSE_PARTIAL) << c.id;  // a fixed size reads on past the end
        else
            EXPECT_EQ(result, c.valid ? EVENT_PARSE_RECORD : EVENT_PARSE_INVALID) << c.id;
    }
}

}  // namespace event_record_test
