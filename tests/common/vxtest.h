// Support shared by the test programs.
#pragma once

#include "base/rtl/file.h"
#include <gtest/gtest.h>

#include <stdint.h>
#include <string>

// The test program's own data folder (crash reports land there); emptied at start.
std::wstring TestDataDir();

// Whole files for test fixtures: TestWriteFile creates or replaces the file
// (false when it cannot); TestReadFile gives "" for a missing file.
bool TestWriteFile(const std::wstring& path, const void* data, size_t bytes);
std::string TestReadFile(const std::wstring& path);
// Removes a folder and everything below it (with or without a trailing
// backslash); links are removed, never followed.
void TestRemoveTree(const std::wstring& dir);

// A fresh archive in the data folder, named after "name" with a number of
// its own for every call, made the default archive (for a suite's set-up;
// null after a failed expectation); TestArchiveCloseDefault makes none the
// default and closes it.
HArchive TestArchiveOpenDefault(const wchar_t* name);
void TestArchiveCloseDefault(HArchive archive);
// Writes a whole stream of the archive (false when it cannot).
bool TestArchiveStore(HArchive archive, uint32_t fileId, const void* data, size_t bytes);
// The name that opens an archive file by its id.
std::wstring TestArchiveIdName(uint32_t fileId);

// The log lines a reader of the log queue has not read yet, one a line
// (characters narrowed to bytes).
struct LogQueueReader;
std::string TestDrainLog(LogQueueReader* reader);

// Reads the crash log "Zyphora.log" of the data folder ("" when there is none).
std::string TestReadCrashLog();
void TestDeleteCrashLog();

// Assertion tests: the statement must fail an assertion whose "Assertion"
// report text contains `expected`.
//
// EXPECT_ASSERTION runs it in the test program itself, under a guarded call:
// the failed assertion on the statement's own thread raises an exception that
// abandons the statement's frames (no destructors run there, locks taken
// there stay held) and writes no report.
//
// EXPECT_ASSERTION_EXIT is the death test: the statement runs in a process of
// its own, which must end with exit code 1 after the report.  For statements
// that assert on another thread, leave a lock or global state broken, or whose
// crash log or exit the test checks.
#define EXPECT_ASSERTION(statement, expected)                                                          \
    switch (0)                                                                                         \
    case 0:                                                                                            \
    default:                                                                                           \
        if (const ::testing::AssertionResult vxAssertion_ = TestAssertionIn([&]() { statement; }, expected)) \
            ;                                                                                          \
        else                                                                                           \
            ADD_FAILURE() << vxAssertion_.message()

#define EXPECT_ASSERTION_EXIT(statement, expected) \
    EXPECT_EXIT({ TestDeleteCrashLog(); statement; }, ::testing::ExitedWithCode(1), \
                TestRegexFor(expected))

// Runs proc(param) as EXPECT_ASSERTION runs its statement: success when an
// assertion on this thread ended it with a report text containing `expected`.
typedef void (*TestAssertionProc)(void* param);
::testing::AssertionResult TestAssertionCatch(TestAssertionProc proc, void* param, const std::string& expected);

template <class Statement>
::testing::AssertionResult TestAssertionIn(const Statement& statement, const std::string& expected) {
    return TestAssertionCatch([](void* param) { (*static_cast<const Statement*>(param))(); },
                              const_cast<Statement*>(&statement), expected);
}

// For its life, a property context of its own with the context clock in
// force, so time advances only through TimeAdvance.  The log's repeat filter
// reads it: each scope is a new clock, so a test's lines are never taken as
// repeats of its own earlier run.
class TestClockScope {
public:
    TestClockScope();
    ~TestClockScope();
    TestClockScope(const TestClockScope&) = delete;
    TestClockScope& operator=(const TestClockScope&) = delete;

private:
    struct PropContext* m_context;
};

// A fixture whose test runs in a TestClockScope.
class TestContextClock : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    TestClockScope* m_clock = nullptr;
};

// A regex that matches the given text literally.
std::string TestRegexFor(const std::string& text);
