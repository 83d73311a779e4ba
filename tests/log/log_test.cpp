#include "vxtest.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"

#include <string>
#include <windows.h>
#include <vector>

struct Line {
    unsigned severity;
    std::wstring text;
    bool operator==(const Line& o) const { return severity == o.severity && text == o.text; }
};

static std::vector<Line> ReadAll(LogQueueReader* r) {
    std::vector<Line> lines;
    unsigned severity;
    while (const wchar_t* text = LogQueueRead(r, &severity))
        lines.push_back({severity, text});
    EXPECT_EQ(severity, 4u);
    return lines;
}

TEST(Log, WithoutReaderLinesAreDropped) {
    LogMsg(LOG_NOTE, "nobody listens");
    LogQueueReader* r = LogQueueOpen(LOG_QUEUE_FROM_FRONT);
    EXPECT_TRUE(ReadAll(r).empty());
    LogQueueClose(r);
}

TEST(Log, ReaderModesAndIndependentReaders) {
    LogQueueReader* keeper = LogQueueOpen(0);  // like start-up's reader
    LogMsg(LOG_FAILURE, "one %d", 1);
    LogMsg(LOG_NOTE, L"two %s", L"wide");
    LogMsg(LOG_WARNING, "three %S", L"narrow-format wide arg");

    LogQueueReader* fromEnd = LogQueueOpen(0);
    LogQueueReader* fromFront = LogQueueOpen(LOG_QUEUE_FROM_FRONT);
    LogMsg(LOG_WARNING, "four");

    EXPECT_EQ(ReadAll(fromEnd), (std::vector<Line>{{2, L"four"}}));
    EXPECT_EQ(ReadAll(fromFront), (std::vector<Line>{{0, L"one 1"},
                                                     {1, L"two wide"},
                                                     {2, L"three narrow-format wide arg"},
                                                     {2, L"four"}}));
    // An empty read, then a later line is returned by the next read.
    unsigned severity = 0;
    EXPECT_EQ(LogQueueRead(fromEnd, &severity), nullptr);
    EXPECT_EQ(severity, 4u);
    LogMsg(LOG_NOTE, "five");
    const wchar_t* text = LogQueueRead(fromEnd, &severity);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, L"five");
    EXPECT_EQ(severity, 1u);

    LogQueueClose(fromFront);
    LogQueueClose(fromEnd);
    // The keeper still reads every line logged since it opened.
    EXPECT_EQ(ReadAll(keeper).size(), 5u);
    LogQueueClose(keeper);
}

TEST(Log, TextInArgumentsIsNotAFormat) {
    TestClockScope clock;
    LogQueueReader* r = LogQueueOpen(0);
    LogMsg(LOG_NOTE, "%s", "100% %s %n");
    LogMsgAt(LOG_NOTE, __FILE__, __LINE__, L"%s", L"50% %d");
    EXPECT_EQ(ReadAll(r), (std::vector<Line>{{1, L"100% %s %n"}, {1, L"50% %d"}}));
    LogQueueClose(r);
}

TEST(Log, LongLineIsCutTo1023Characters) {
    LogQueueReader* r = LogQueueOpen(0);
    std::string narrow(2000, 'n');
    std::wstring wide(2000, L'w');
    LogMsg(LOG_NOTE, "%s", narrow.c_str());
    LogMsg(LOG_NOTE, L"%s", wide.c_str());
    std::vector<Line> lines = ReadAll(r);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, std::wstring(1023, L'n'));
    EXPECT_EQ(lines[1].text, std::wstring(1023, L'w'));
    LogQueueClose(r);
}

// The repeat filter reads the game clock; a context clock makes it exact.
class LogRepeat : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        m_reader = LogQueueOpen(0);
    }
    void TearDown() override {
        LogQueueClose(m_reader);
        TestContextClock::TearDown();
    }
    void Emit(const char* text) { LogMsgAt(LOG_WARNING, "repeat.cpp", 7, "%s", text); }
    LogQueueReader* m_reader;
};

TEST_F(LogRepeat, SameMessageWithinTenSecondsLogsOnce) {
    Emit("same");
    TimeAdvance(9999);
    Emit("same");          // 9999 ms: a repeat
    Emit("other text");    // same place, other text: logged
    TimeAdvance(1);
    Emit("same");          // 10000 ms after the first: logged again
    LogMsgAt(LOG_WARNING, "repeat.cpp", 8, "%s", "same");  // other line
    EXPECT_EQ(ReadAll(m_reader), (std::vector<Line>{{2, L"same"}, {2, L"other text"}, {2, L"same"}, {2, L"same"}}));
}

// An event context's clock and the OS clock cannot be compared: a line the OS
// clock stamped is no repeat under a context clock that reads the same, and
// each clock still filters its own repeats.
TEST_F(LogRepeat, ReadingsOfAnotherClockAreNoRepeat) {
    // The OS clock's lines stay recent across runs of the test: each run has a text of its own.
    static unsigned s_run;
    const std::string text = "two clocks " + std::to_string(++s_run);
    const std::wstring wide(text.begin(), text.end());
    TimeUseRealClock();
    Emit(text.c_str());
    const uint32_t osNow = TimeGetRealMs();
    TimeUseContextClock();
    TimeAdvance(osNow - TimeGetMs());
    Emit(text.c_str());
    Emit(text.c_str());
    TimeUseRealClock();
    Emit(text.c_str());
    TimeUseContextClock();
    EXPECT_EQ(ReadAll(m_reader), (std::vector<Line>{{2, wide}, {2, wide}}));
}

// Each event context starts its clock afresh and may take the memory of one
// destroyed before it: its readings are still no repeat of the old clock's.
TEST(LogRepeatClocks, AContextMadeAfterAnotherIsAnotherClock) {
    LogQueueReader* r = LogQueueOpen(0);
    for (int i = 0; i < 3; ++i) {
        TestClockScope clock;
        LogMsgAt(LOG_WARNING, "clocks.cpp", 1, "%s", "fresh clock");
    }
    EXPECT_EQ(ReadAll(r), (std::vector<Line>(3, Line{2, L"fresh clock"})));
    LogQueueClose(r);
}

TEST(Log, QueueKeepsOnlyTheRecentLines) {
    LogQueueReader* keeper = LogQueueOpen(0);
    for (unsigned i = 0; i < LOG_QUEUE_MAX_LINES + 50; ++i)
        LogMsg(LOG_NOTE, "line %u", i);
    std::vector<Line> lines = ReadAll(keeper);
    ASSERT_EQ(lines.size(), LOG_QUEUE_MAX_LINES);
    EXPECT_EQ(lines.front().text, L"line 50");
    EXPECT_EQ(lines.back().text, L"line " + std::to_wstring(LOG_QUEUE_MAX_LINES + 49));
    LogQueueClose(keeper);
}

TEST(Log, LineHandedOutSurvivesTheBound) {
    LogQueueReader* keeper = LogQueueOpen(0);
    LogMsg(LOG_NOTE, "held");
    unsigned severity;
    const wchar_t* held = LogQueueRead(keeper, &severity);
    ASSERT_NE(held, nullptr);
    for (unsigned i = 0; i < LOG_QUEUE_MAX_LINES + 10; ++i)
        LogMsg(LOG_NOTE, "filler %u", i);
    EXPECT_STREQ(held, L"held");  // still valid until the next read
    LogQueueClose(keeper);
}

TEST(LogDeath, BadArguments) {
    EXPECT_ASSERTION(LogMsg(4, "x"), "Assertion: severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_ASSERTION(LogMsg(LOG_NOTE, (const char*)nullptr), "Assertion: format");
    EXPECT_ASSERTION(LogQueueClose(nullptr), "Assertion: logQ");
    unsigned severity;
    EXPECT_ASSERTION(LogQueueRead(nullptr, &severity), "Assertion: node");
}

// The log file: lines appended as UTF-8 with their severity; a line that
// would pass the bound moves the file to ".old" (replacing the one before)
// and starts a new one; a reopened file is appended to.
TEST(LogFile, LinesAreAppendedAndTheFileRotatesAtItsBound) {
    const std::wstring path = TestDataDir() + L"logfile_test.log", old = path + L".old";
    DeleteFileW(path.c_str());
    DeleteFileW(old.c_str());
    ASSERT_TRUE(LogFileOpen(path.c_str(), LOG_FILE_MIN_BYTES));
    LogMsg(2, L"first \u00e9");
    std::string text = TestReadFile(path);
    ASSERT_GE(text.size(), 20u);
    EXPECT_EQ(text.substr(19), " 2 first \xc3\xa9\r\n");
    EXPECT_EQ(GetFileAttributesW(old.c_str()), INVALID_FILE_ATTRIBUTES);

    const std::wstring filler(200, L'x');
    for (unsigned i = 0; i < 60; ++i)
        LogMsg(1, L"%u %s", i, filler.c_str());
    std::string now = TestReadFile(path), before = TestReadFile(old);
    EXPECT_LE(now.size(), LOG_FILE_MIN_BYTES);
    EXPECT_LE(before.size(), LOG_FILE_MIN_BYTES);
    EXPECT_GT(before.size(), LOG_FILE_MIN_BYTES - 300);
    EXPECT_EQ(before.find(" 2 first"), 19u);
    EXPECT_NE(now.find(" 1 59 x"), std::string::npos);

    LogFileClose();
    LogMsg(1, L"after close");
    EXPECT_EQ(TestReadFile(path).find("after close"), std::string::npos);
    ASSERT_TRUE(LogFileOpen(path.c_str(), LOG_FILE_MIN_BYTES));
    LogMsg(1, L"reopened");
    LogFileClose();
    std::string again = TestReadFile(path);
    EXPECT_EQ(again.substr(0, now.size()), now);
    EXPECT_NE(again.find(" 1 reopened\r\n"), std::string::npos);

    // A folder that is not there: refused, nothing logged to it.
    EXPECT_FALSE(LogFileOpen((TestDataDir() + L"no such folder\\x.log").c_str(), LOG_FILE_MAX_BYTES));
    DeleteFileW(path.c_str());
    DeleteFileW(old.c_str());
}
