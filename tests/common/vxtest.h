// Support shared by the test programs.
#pragma once

#include <gtest/gtest.h>

#include <string>

// The test program's own data folder (crash reports land there); emptied at start.
std::wstring TestDataDir();

// Whole files for test fixtures: TestWriteFile creates or replaces the file
// (false when it cannot); TestReadFile gives "" for a missing file.
bool TestWriteFile(const std::wstring& path, const void* data, size_t bytes);
std::string TestReadFile(const std::wstring& path);

// Reads the crash log "Zyphora.log" of the data folder ("" when there is none).
std::string TestReadCrashLog();
void TestDeleteCrashLog();

// Death tests: the statement must end the process with exit code 1 after an
// "Assertion" report whose text contains `expected`.
#define EXPECT_ASSERTION(statement, expected) \
    EXPECT_EXIT({ TestDeleteCrashLog(); statement; }, ::testing::ExitedWithCode(1), \
                TestRegexFor(expected))

// A fixture whose test runs on a property context of its own with the
// context clock in force, so time advances only through TimeAdvance (the log's
// repeat filter reads it).
class TestContextClock : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    struct PropContext* m_context = nullptr;
};

// A regex that matches the given text literally.
std::string TestRegexFor(const std::string& text);
