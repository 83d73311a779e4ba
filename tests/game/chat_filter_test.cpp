// The chat word filter: its lists against a naive scan (a table and random
// cases), the player's file in the test program's own data folder as it is
// created, edited and deleted, and the message of the day's list once the
// login connection has it.
#include "gameharness.h"

#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "net/login/gcauthcache.h"
#include "net/login/gcauthmsg.h"
#include "vx/chat/ctfilter.h"
#include "vx/chat/ctfilterint.h"

#include <windows.h>

#include <random>
#include <string>
#include <vector>

namespace chatfilter_test {

struct Entry {
    std::wstring key;
    bool         suppress;
    bool         word;
};

// The profile text of a word list (the file's form).
std::wstring FileText(const std::vector<std::wstring>& lines) {
    std::wstring text = L"\xFEFF[ChatFilter]\r\n";
    for (const std::wstring& line : lines)
        text += line + L"\r\n";
    return text;
}

ChatFilterLists ListsOf(const std::wstring& text) {
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, text.c_str(), (unsigned)text.size());
    ChatFilterLists lists;
    ChatFilterListsRead(&lists, profile);
    HandleClose(profile);
    return lists;
}

std::wstring Filtered(const ChatFilterLists& lists, std::wstring line) {
    line.push_back(0);
    if (!ChatFilterListApply(lists.suppress, &line[0], true))
        ChatFilterListApply(lists.censor, &line[0], false);
    return line.c_str();
}

// The reference: each entry in turn looked for at every position of the
// line, with A to Z folded by hand.
std::wstring Naive(const std::vector<Entry>& entries, std::wstring line) {
    auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? (wchar_t)(c + 32) : c; };
    auto boundary = [](wchar_t c) { return std::wstring(L" .,:;<>\"-").find(c) != std::wstring::npos; };
    for (bool suppressPass : { true, false }) {
        for (const Entry& e : entries) {
            if (e.suppress != suppressPass || e.key.empty() || e.key.size() > line.size())
                continue;
            size_t at = std::wstring::npos;
            for (size_t i = 0; i + e.key.size() <= line.size() && at == std::wstring::npos; ++i) {
                bool same = true;
                for (size_t k = 0; k < e.key.size() && same; ++k)
                    same = fold(line[i + k]) == fold(e.key[k]);
                if (same)
                    at = i;
            }
            if (at == std::wstring::npos)
                continue;
            size_t after = at + e.key.size();
            if (e.word && ((at > 0 && !boundary(line[at - 1])) || (after < line.size() && !boundary(line[after]))))
                continue;
            if (e.suppress)
                return L"";
            for (size_t k = at; k < after; ++k)
                line[k] = L'-';
        }
    }
    return line;
}

std::wstring EntryLine(const Entry& e) {
    return e.key + L"=" + (e.suppress ? L"Suppress" : L"Censor") + (e.word ? L",Word" : L"");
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

TEST_F(ChatFilterTest, EntriesMatchAsTheirKindAndScopeSay) {
    const struct {
        std::vector<std::wstring> file;
        const wchar_t*            line;
        const wchar_t*            shown;
    } cases[] = {
        { { L"ab=Censor" }, L"xaby", L"x--y" },
        { { L"ab=Censor,Word" }, L"xaby", L"xaby" },
        { { L"ab=Censor,Word" }, L"ab.", L"--." },
        { { L"ab=censor,WORD" }, L"say AB", L"say --" },
        { { L"ab" }, L"xABy", L"x--y" },  // no value: censor anywhere
        { { L"cd=Suppress" }, L"abcCDe", L"" },
        { { L"cd=Suppress,Word" }, L"abcde", L"abcde" },
        { { L"ab=Censor" }, L"ab and ab", L"-- and ab" },  // the first occurrence only
        { { L"ab=Kick" }, L"ab", L"ab" },
        { { L"ab=Censor,Word" }, L"abab ab", L"abab ab" },  // a failed first occurrence ends the entry
        { { L"ab=Censor", L"cd=Censor,Word" }, L"abcd", L"----" },  // a mask is a boundary
        { { L"cd=Censor,Word", L"ab=Censor" }, L"abcd", L"--cd" },
        { { L"\x00E9t\x00E9=Censor" }, L"\x00C9T\x00C9 \x00E9t\x00E9", L"\x00C9T\x00C9 ---" },  // only A to Z fold
        { { L"ab=Censor,Word" }, L"<ab>", L"<-->" },
        { { L"ab=Censor,Word" }, L"\"ab\"", L"\"--\"" },
        { { L"ab=Censor,Word" }, L"(ab)", L"(ab)" },
        { { L"ab=Censor", L"cd=Suppress" }, L"ab cd", L"" },  // suppress before censor
    };
    for (const auto& c : cases) {
        ChatFilterLists lists = ListsOf(FileText(c.file));
        EXPECT_EQ(Filtered(lists, c.line), c.shown) << c.file[0] << " | " << game::Narrow(c.line);
    }
}

TEST_F(ChatFilterTest, ListsAgreeWithANaiveScanOnRandomCases) {
    std::mt19937 rng(123);
    const wchar_t alphabet[] = L"abAB x.-:\"\x00E9";
    auto text = [&](unsigned max) {
        std::wstring s;
        for (unsigned n = rng() % (max + 1); n; --n)
            s += alphabet[rng() % (sizeof(alphabet) / sizeof(alphabet[0]) - 1)];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<Entry> entries;
        std::vector<std::wstring> file;
        for (unsigned n = rng() % 5; n; --n) {
            Entry e{ text(3), rng() % 4 == 0, rng() % 2 == 0 };
            // Keys the profile keeps as written: no blanks at the ends, no
            // separator or quote, and each key once.
            while (!e.key.empty() && (e.key.back() == L' ' || e.key[0] == L' '))
                e.key.erase(e.key.back() == L' ' ? e.key.size() - 1 : 0, 1);
            if (e.key.empty() || e.key.find(L'"') != std::wstring::npos)
                continue;
            bool seen = false;
            for (const Entry& o : entries)
                seen |= _wcsicmp(o.key.c_str(), e.key.c_str()) == 0;
            if (seen)
                continue;
            entries.push_back(e);
            file.push_back(EntryLine(e));
        }
        std::wstring line = text(12);
        ChatFilterLists lists = ListsOf(FileText(file));
        ASSERT_EQ(Filtered(lists, line), Naive(entries, line)) << "round " << round << " " << game::Narrow(line.c_str());
    }
}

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

    ChatFilterLists failed;
    EXPECT_FALSE(ChatFilterListsLoad(&failed, (TestDataDir() + L"none.ini").c_str()));
    EXPECT_EQ(failed.censor.Count(), 1u);
    EXPECT_EQ(failed.suppress.Count(), 1u);
    EXPECT_EQ(Filtered(failed, L"anything"), L"anything");
}

}  // namespace chatfilter_test
