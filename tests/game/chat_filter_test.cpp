// The chat word filter's sources: the player's file in the test program's
// own data folder as it is created, edited and deleted, and the message of
// the day's list once the login connection has it.  (The lists themselves are
// tested beside the filter, tests/chatfilter.)
#include "gameharness.h"

#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "net/login/gcauthcache.h"
#include "net/login/gcauthmsg.h"
#include "vx/chat/ctfilter.h"
#include "vx/chat/ctfilterint.h"

#include <windows.h>

#include <string>
#include <vector>

namespace chatfilter_test {

// The profile text of a word list (the file's form).
std::wstring FileText(const std::vector<std::wstring>& lines) {
    std::wstring text = L"\xFEFF[ChatFilter]\r\n";
    for (const std::wstring& line : lines)
        text += line + L"\r\n";
    return text;
}

class ChatFilterTest : public game::GameTest {
protected:
    static void SetUpTestSuite() { s_archive = TestArchiveOpenDefault(L"chatfilter.dat"); }
    static void TearDownTestSuite() { TestArchiveCloseDefault(s_archive); }

    void SetUp() override {
        GameTest::SetUp();
        DeleteFileW(Path().c_str());
        ArchiveDeleteFile(s_archive, GC_AUTH_CACHE_FILE_ID);
        ChatFilterReset();
        GcAuthSetHost(nullptr);
    }
    void TearDown() override {
        ChatFilterReset();
        GcAuthSetHost(nullptr);
        DeleteFileW(Path().c_str());
        GameTest::TearDown();
    }

    static std::wstring Path() { return TestDataDir() + L"ChatFilter.ini"; }
    // Writes the player's file with a last-write time `tick` seconds into 2020.
    static void WriteFile(const std::vector<std::wstring>& lines, unsigned tick) {
        std::wstring text = FileText(lines);
        ASSERT_TRUE(TestWriteFile(Path(), text.data(), text.size() * sizeof(wchar_t)));
        HANDLE h = CreateFileW(Path().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ULARGE_INTEGER t;
        t.QuadPart = 132223104000000000ull + tick * 10000000ull;
        FILETIME ft = { t.LowPart, t.HighPart };
        SetFileTime(h, nullptr, nullptr, &ft);
        CloseHandle(h);
    }
    // The login connection ends a cache stream: the message of the day is there.
    static void MotdArrives(const std::vector<std::wstring>& lines, bool stored = true) {
        if (stored) {
            std::wstring text = FileText(lines);
            ASSERT_TRUE(TestArchiveStore(s_archive, GC_AUTH_CACHE_FILE_ID, text.data(), text.size() * 2));
        }
        static const GcAuthHost host = { [](void*, uint32_t, const void*) {},
                                         [](unsigned, const void*, unsigned) {}, nullptr, nullptr, nullptr };
        GcAuthSetHost(&host);
        uint8_t machine[GC_AUTH_MACHINE_ID_BYTES] = {};
        GcAuthLink* link = GcAuthLinkCreate(nullptr, machine);
        static GcAuthMsgCacheChunk end;
        end.id = 23;
        end.bytes = 0;
        GcAuthOnCacheChunk(link, &end);
        GcAuthLinkDestroy(link);
    }
    static std::wstring Apply(const wchar_t* line, unsigned level = 0) {
        wchar_t buf[256];
        wcscpy(buf, line);
        ChatFilterApply(buf, level);
        return buf;
    }

    static inline HArchive s_archive = nullptr;
};

TEST_F(ChatFilterTest, PlayerFileIsLookedAtOnceASecondAndRereadWhenNewer) {
    EXPECT_EQ(Apply(L"zorvane"), L"zorvane");  // no file
    WriteFile({ L"zorvane=Censor" }, 10);
    EXPECT_EQ(Apply(L"zorvane"), L"zorvane");  // a missing file is not looked for at every line
    TimeAdvance(999);
    EXPECT_EQ(Apply(L"zorvane"), L"zorvane");
    TimeAdvance(1);
    EXPECT_EQ(Apply(L"zorvane"), L"-------");

    // Two edits within the second: seen together at the next check.
    WriteFile({ L"zorvane=Censor", L"quillet=Censor" }, 11);
    TimeAdvance(400);
    WriteFile({ L"quillet=Suppress" }, 12);
    EXPECT_EQ(Apply(L"zorvane quillet"), L"------- quillet");
    TimeAdvance(600);
    EXPECT_EQ(Apply(L"zorvane quillet"), L"");
    EXPECT_EQ(Apply(L"zorvane"), L"zorvane");

    // A file no newer than the loaded one is not read again; a deleted file
    // leaves the lists in force.
    WriteFile({ L"zorvane=Censor" }, 12);
    TimeAdvance(1000);
    EXPECT_EQ(Apply(L"quillet"), L"");
    DeleteFileW(Path().c_str());
    TimeAdvance(1000);
    EXPECT_EQ(Apply(L"quillet"), L"");
}

TEST_F(ChatFilterTest, MessageOfTheDayListAppliesAboveLevel0OnceItHasArrived) {
    WriteFile({ L"zorvane=Censor" }, 10);
    EXPECT_EQ(Apply(L"zorvane quillet", 1), L"------- quillet");  // not arrived yet: the player's list alone
    MotdArrives({ L"quillet=Censor,Word", L"morrow=Suppress" });
    EXPECT_EQ(Apply(L"zorvane quillet", 0), L"------- quillet");  // level 0: no server list
    EXPECT_EQ(Apply(L"zorvane quillet", 1), L"------- -------");
    EXPECT_EQ(Apply(L"a morrow", 2), L"");

    // Loaded once: a later message of the day changes nothing while the program runs.
    MotdArrives({ L"zorvane=Suppress" });
    EXPECT_EQ(Apply(L"quillet", 1), L"-------");
    EXPECT_EQ(Log(), "");
}

TEST_F(ChatFilterTest, AnUnreadableMessageOfTheDayIsLoggedOnceAndFiltersNothing) {
    MotdArrives({}, false);  // archive file 10 absent
    EXPECT_EQ(Apply(L"zorvane", 1), L"zorvane");
    EXPECT_NE(Log().find("Failed to load message of the day file."), std::string::npos);
    // Its lists are ended empty: later lines pass without a retry or an assertion.
    EXPECT_EQ(Apply(L"quillet", 3), L"quillet");
    EXPECT_EQ(Log(), "");
}

}  // namespace chatfilter_test
