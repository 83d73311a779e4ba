// The chat log's ring and its dumps, in the test program's own data folder
// (never the player's Documents): the lines decoded from a test archive's
// string file, written into "ChatDumps" under testdata\.
#include "gameharness.h"

#include "../text/stringwriter.h"
#include "base/rtl/file.h"
#include "engine/text/text.h"
#include "engine/text/textdecode.h"
#include "vx/chat/ctchatlinks.h"
#include "vx/chat/ctchatlogint.h"
#include "vx/pref/pref.h"
#include "vx/pref/preflocal.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace chatlog_test {

// Adds coded notices to the chat log, then walks the ring or dumps it to disk and compares what
// was kept, hidden, written and announced. The fixture swaps in its own ChatLinks, so printed
// notices and edit line calls land in m_prints and m_edit, and it registers a small string file so
// coded lines decode to known text. A line is kept only once ChatStartup has run. Preferences,
// links and the dump folder outlive a single test, so SetUp and TearDown reset them around each
// one.
constexpr uint32_t kStrings = 6301;  // texts 0 to 3
constexpr TextId   kLiteral = 1;     // "%str1%"

void NoDownload(uint32_t) {}

// Codes text 1 with the given string as its parameter, so it decodes back to exactly that string.
std::wstring Line(const wchar_t* text) { return TextEncodeParams(kLiteral, TEXT_PARAM_STR1, text, 0); }

// ChatLinks holds plain function pointers with no context argument, so the static callbacks reach
// the running test through s_current.
class ChatLogTest : public game::GameTest {
protected:
    static void SetUpTestSuite() { s_archive = TestArchiveOpenDefault(L"chatlog.dat"); }
    static void TearDownTestSuite() { TestArchiveCloseDefault(s_archive); }

    void SetUp() override {
        GameTest::SetUp();
        PrefInitialize();  // the hiding flags, all clear
        s_current = this;
        m_previous = LinksSet<ChatLinks>(&s_links);
        // Dump numbers follow the files already present, so a leftover folder would shift the
        // expected vx001.
        TestRemoveTree(Folder());
        TextSetDownloadFunc(NoDownload, 4);
        TextSetLanguageFiles(0, 1, &kStrings);
        // A record's position is its text id: 0 is "(none)", 1 the bare parameter that Line uses,
        // 2 the line feed a dump puts after each line, 3 "x".
        std::string strings = StringFileOf({ StringRecordPlain(L"(none)"), StringRecordPlain(L"%str1%"),
                                             StringRecordPlain(L"\n"), StringRecordPlain(L"x") });
        ASSERT_TRUE(TestArchiveStore(s_archive, kStrings, strings.data(), strings.size()));
    }
    void TearDown() override {
        // Shutdown reports through EditShutdown, which dereferences s_current, so it has to run
        // before the links are restored and s_current is cleared.
        ChatShutdown();
        PrefResetForTest();
        LinksSet<ChatLinks>(m_previous);
        s_current = nullptr;
        GameTest::TearDown();
        TestRemoveTree(Folder());
    }

    static std::wstring Folder() { return TestDataDir() + L"ChatDumps"; }
    static std::wstring DumpPath(unsigned number) {
        wchar_t name[16];
        // The leading backslash joins the name to Folder(), which has none at its end; number 7
        // gives "\vx007.txt".
        swprintf(name, 16, L"\\vx%03u.txt", number);
        return Folder() + name;
    }
    static void Touch(const std::wstring& below) {
        // The result is ignored because the folder already exists from the second call on.
        CreateDirectoryW(Folder().c_str(), nullptr);
        ASSERT_TRUE(TestWriteFile(Folder() + below, "", 0));
    }
    // The dump's file as UTF-16 units.
    static std::wstring ReadDump(unsigned number) {
        std::string bytes = TestReadFile(DumpPath(number));
        std::wstring units;
        // Joins byte pairs low byte first, so 0D 00 becomes 0x000D. The uint8_t casts keep bytes
        // from 0x80 up from being sign-extended into the high half. An odd last byte is skipped
        // here and reported by the return value.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            units += (wchar_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8);
        return bytes.size() % 2 ? L"odd size" : units;
    }
    // Decodes the texts a dump uses once, so that later decodes finish
    // within TextDecode and a dump that ends silently is over on return.
    static void Warm() {
        bool done = false;
        std::wstring coded = Line(L"w");
        // Joins a line with text 2, the same texts a dump decodes.
        TextDecode(TextConcat(coded.c_str(), 2), [](void* param, const wchar_t*) { *(bool*)param = true; }, &done);
        // The decode may finish only after further updates, so it is pumped here; the count turns
        // a decode that never ends into a failure instead of a hang.
        for (int i = 0; i < 5000 && !done; ++i) {
            TextUpdate(128);
            Sleep(1);
        }
        ASSERT_TRUE(done);
    }
    void Dump() {
        Warm();
        ChatLogDump();
    }

    std::vector<std::pair<uint32_t, std::wstring>> m_prints;  // comm type, coded notice
    std::vector<std::string> m_edit;

private:
    static void Print(uint32_t commType, const wchar_t* coded) { s_current->m_prints.emplace_back(commType, coded); }
    static void EditStartup() { s_current->m_edit.push_back("startup"); }
    static void EditShutdown() { s_current->m_edit.push_back("shutdown"); }

    static inline const ChatLinks s_links = { Print, nullptr, EditStartup, EditShutdown };
    static inline ChatLogTest* s_current = nullptr;
    static inline HArchive s_archive = nullptr;
    // The links in force before the test, put back by TearDown.
    const ChatLinks* m_previous = nullptr;
};

struct Got {
    std::wstring text;
    uint32_t     type;
};

std::vector<Got> Iterate() {
    std::vector<Got> out;
    // The outputs start at values the end of the log must not leave behind, so the checks after
    // the loop prove that the last call set them.
    uint32_t position = 0, type = 99;
    uint64_t time = 1, last = 0;
    while (const wchar_t* text = ChatLogGetLine(&position, &type, &time)) {
        EXPECT_GE(time, last);
        last = time;
        out.push_back({ text, type });
    }
    EXPECT_EQ(type, CHAT_LOG_TYPE_END);
    EXPECT_EQ(time, 0u);
    // With a log the walk ends at the ring's size even if few lines are stored; without one the
    // position stays 0.
    EXPECT_EQ(position, ChatLogGet() ? CHAT_LOG_LINES : 0u);
    return out;
}

TEST_F(ChatLogTest, RingKeepsTheLast512InArrivalOrderAndNeverType7) {
    EXPECT_TRUE(Iterate().empty());  // before start-up: neutral
    ChatLogAdd(Line(L"lost").c_str(), 0);
    ChatStartup();
    EXPECT_TRUE(Iterate().empty());

    // 600 lines whose type cycles through 0 to 14; those of type 7 are not kept.
    std::vector<Got> sent;
    // Type 7 falls on 7, 22 and so on up to 592, which is 40 lines, so 560 are kept and the ring
    // drops the oldest 48 of those.
    for (unsigned i = 0; i < 600; ++i) {
        std::wstring text = Line(std::to_wstring(i).c_str());
        uint32_t type = i % 15;
        ChatLogAdd(text.c_str(), type);
        if (type != 7)
            sent.push_back({ text, type });
    }
    std::vector<Got> got = Iterate();
    ASSERT_EQ(got.size(), CHAT_LOG_LINES);
    for (unsigned i = 0; i < CHAT_LOG_LINES; ++i) {
        // With 560 sent and 512 kept, got[0] is sent[48], the line "51" of type 6, and the last is
        // "599" of type 14. A refused line that used up a slot would shift this match.
        const Got& want = sent[sent.size() - CHAT_LOG_LINES + i];
        EXPECT_EQ(got[i].text, want.text) << i;
        EXPECT_EQ(got[i].type, want.type) << i;
        EXPECT_NE(got[i].type, 7u);
    }

    // A position past a line resumes after it.
    uint32_t position = 0, type = 0;
    ChatLogGetLine(&position, &type, nullptr);
    EXPECT_EQ(ChatLogGetLine(&position, &type, nullptr), got[1].text);

    // A second start-up keeps the lines and starts the edit line afresh;
    // shutdown frees them.
    ChatStartup();
    EXPECT_EQ(Iterate().size(), CHAT_LOG_LINES);
    ChatShutdown();
    EXPECT_TRUE(Iterate().empty());
    EXPECT_EQ(m_edit, (std::vector<std::string>{ "startup", "startup", "shutdown" }));
}

TEST_F(ChatLogTest, EachTypeIsHiddenByItsOwnFlag) {
    // The chat log window's filter: type -> flag preference, none for the rest.
    const std::map<uint32_t, unsigned> flagOf = { { 0, 4 }, { 1, 9 }, { 3, 8 }, { 6, 6 },
                                                  { 9, 7 }, { 11, 9 }, { 12, 10 } };
    for (uint32_t type = 0; type < CHAT_LOG_TYPE_END; ++type) {
        auto it = flagOf.find(type);
        unsigned flag = it == flagOf.end() ? CHAT_LOG_NO_HIDE_PREF : it->second;
        EXPECT_EQ(ChatLogGetTypeHidePref(type), flag) << type;
        EXPECT_FALSE(ChatLogIsTypeHidden(type)) << type;
        if (flag != CHAT_LOG_NO_HIDE_PREF) {
            // Types 1 and 11 share flag 9, so it has to be cleared again below or type 11 would
            // already count as hidden when its turn comes.
            PrefFlagStore(flag, 1, false);
            EXPECT_TRUE(ChatLogIsTypeHidden(type)) << type;
            PrefFlagStore(flag, 0, false);
        }
        // Being kept does not depend on the flags: hidden types are still stored, and only type 7
        // is refused.
        EXPECT_EQ(ChatLogIsTypeKept(type), type != 7) << type;
    }
}

TEST_F(ChatLogTest, DumpWritesVisibleLinesAsCrLfUnitsWithTheTerminator) {
    ChatStartup();
    ChatLogAdd(Line(L"a\nb").c_str(), 0);
    ChatLogAdd(Line(L"hidden").c_str(), 3);
    ChatLogAdd(Line(L"c").c_str(), 10);
    ChatLogAdd(Line(L"bad channel").c_str(), CHAT_LOG_TYPE_END);  // refused: never stored or dumped
    ChatLogAdd(Line(L"bad channel").c_str(), 0xFFFFFFFFu);
    // Set after the lines were added: hiding is decided when the dump is made, not when a line is
    // stored.
    PrefFlagStore(8, 1, false);  // hides type 3
    // The line feed inside "a\nb" also becomes CR LF. The 13 units expected are a, CR LF, b, two
    // CR LF, c and two CR LF; the null added to them is part of the file.
    Dump();
    // Each line is followed twice by text 2 (here a line feed).
    EXPECT_EQ(ReadDump(1), std::wstring(L"a\r\nb\r\n\r\nc\r\n\r\n", 13) + L'\0');
    ASSERT_EQ(m_prints.size(), 1u);
    EXPECT_EQ(m_prints[0].first, 10u);
    // The notice is compared in coded form, so text 37650 need not exist in the test's string
    // file.
    EXPECT_EQ(m_prints[0].second, std::wstring(TextEncodeParams(37650, TEXT_PARAM_STR1, DumpPath(1).c_str(), 0)));

    // The next dump takes the next number.
    Dump();
    EXPECT_EQ(ReadDump(2), ReadDump(1));
}

TEST_F(ChatLogTest, NothingVisibleToDumpWritesNothing) {
    ChatLogDump();  // no log
    ChatStartup();
    ChatLogDump();  // empty log
    ChatLogAdd(Line(L"guild talk").c_str(), 11);
    ChatLogAdd(Line(L"skipped").c_str(), 7);
    // Flag 9 hides type 11, and type 7 was never stored, so the log has a line but none to show.
    PrefFlagStore(9, 1, false);
    Dump();
    EXPECT_TRUE(m_prints.empty());
    // Even the folder must not be created when there is nothing to write.
    EXPECT_EQ(GetFileAttributesW(Folder().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ChatLogTest, DumpNumberFollowsTheHighestAndFillsGapsAfter999) {
    // The next number is the highest present plus one. Once 999 is taken that no longer fits three
    // digits, and the lowest free number is used instead.
    const struct {
        const char*               what;
        std::vector<const wchar_t*> present;
        unsigned                  next;  // 0: none free
    } cases[] = {
        { "empty folder", {}, 1 },
        { "after the highest", { L"vx001.txt", L"vx007.txt", L"vxabc.txt" }, 8 },
        { "gap after 999", { L"vx001.txt", L"vx999.txt" }, 2 },
        { "lowest gap after 999", { L"vx999.txt", L"vx003.txt" }, 1 },
        { "full paths", { L"C:\\data\\ChatDumps\\vx041.txt", L"x:/a.b/vx040.txt" }, 42 },
        { "short names count nothing", { L"vx.txt", L"99.txt", L"vx5" }, 1 },
        { "three characters before the extension", { L"vx12.txt", L"vx1234.txt", L"vx010" }, 235 },
    };
    // In the last case "vx1234.txt" counts as 234 from its final three digits, while "x12" is no
    // number, so the answer is 235. In the full path case 41 is the highest, giving 42.
    for (const auto& c : cases)
        EXPECT_EQ(ChatDumpPickNumber(c.present.data(), (unsigned)c.present.size()), c.next) << c.what;

    std::vector<std::wstring> all;
    for (unsigned n = 1; n <= 999; ++n) {
        wchar_t name[16];
        swprintf(name, 16, L"vx%03u.txt", n);
        all.push_back(name);
    }
    // Pointers are collected only after the list is complete, since growing it can move the
    // strings they point into.
    std::vector<const wchar_t*> names;
    for (const std::wstring& n : all)
        names.push_back(n.c_str());
    EXPECT_EQ(ChatDumpPickNumber(names.data(), 999), 0u);
    // Index 499 holds "vx500.txt", so 500 becomes the only free number.
    names.erase(names.begin() + 499);
    EXPECT_EQ(ChatDumpPickNumber(names.data(), 998), 500u);
}

TEST_F(ChatLogTest, DumpNeverReusesANameOfAnyKind) {
    ChatStartup();
    ChatLogAdd(Line(L"x").c_str(), 0);
    // A hidden file, a folder and a plain file with dump names all count.
    Touch(L"\\vx001.txt");
    Touch(L"\\vx002.txt");
    SetFileAttributesW(DumpPath(2).c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryW(DumpPath(3).c_str(), nullptr);
    // Numbers 1 to 3 are taken, so this dump must go to 4.
    Dump();
    EXPECT_EQ(ReadDump(4), std::wstring(L"x\r\n\r\n", 5) + L'\0');
    EXPECT_EQ(TestReadFile(DumpPath(1)), "");
}

TEST_F(ChatLogTest, AFullFolderIsReportedAndAFileInTheWayEndsSilently) {
    ChatStartup();
    ChatLogAdd(Line(L"x").c_str(), 0);
    CreateDirectoryW(Folder().c_str(), nullptr);
    for (unsigned n = 1; n <= 999; ++n) {
        // CREATE_NEW fails on an existing name, so each success also shows that the number was
        // free.
        HANDLE h = CreateFileW(DumpPath(n).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << n;
        CloseHandle(h);
    }
    Dump();
    ASSERT_EQ(m_prints.size(), 1u);
    // Text 37651 carries the folder's path, as there is no dump file to name.
    EXPECT_EQ(m_prints[0].second, std::wstring(TextEncodeParams(37651, TEXT_PARAM_STR1, Folder().c_str(), 0)));

    // "ChatDumps" is a file: nothing is written and nothing printed.
    m_prints.clear();
    TestRemoveTree(Folder());
    ASSERT_TRUE(TestWriteFile(Folder(), "keep", 4));
    Dump();
    EXPECT_TRUE(m_prints.empty());
    EXPECT_EQ(TestReadFile(Folder()), "keep");
    DeleteFileW(Folder().c_str());
}

TEST_F(ChatLogTest, ADumpFolderThatIsALinkIsNotWrittenInto) {
    // "ChatDumps" leading elsewhere: the dump stays out of it.
    std::wstring elsewhere = TestDataDir() + L"ChatDumpsElsewhere";
    // This folder lies outside Folder(), so the fixture does not clear it and the test removes it
    // before and after.
    TestRemoveTree(elsewhere);
    CreateDirectoryW(elsewhere.c_str(), nullptr);
    bool linked = CreateSymbolicLinkW(Folder().c_str(), elsewhere.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    DWORD attributes = GetFileAttributesW(Folder().c_str());
    // Creating links can need a privilege, and the attribute check confirms that a real link
    // resulted; otherwise the test is skipped after tidying up.
    if (!linked || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveDirectoryW(Folder().c_str());
        TestRemoveTree(elsewhere);
        GTEST_SKIP() << "no directory links here";
    }
    ChatStartup();
    ChatLogAdd(Line(L"x").c_str(), 0);
    Dump();
    EXPECT_TRUE(m_prints.empty());
    EXPECT_EQ(GetFileAttributesW((elsewhere + L"\\vx001.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(Log().find("Chat dump: the dump folder is not a plain folder"), std::string::npos);
    // RemoveDirectoryW on a directory link removes the link itself and leaves its target, which is
    // deleted next.
    RemoveDirectoryW(Folder().c_str());
    TestRemoveTree(elsewhere);
}

}  // namespace chatlog_test
