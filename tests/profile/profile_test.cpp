/*
 * Checks a store of sections, keys and comma-separated items, from parsing through typed reads,
 * setters, enumeration and queued files to saving. Most tests flatten a profile to one line with
 * Dump and compare it with a literal, so a single string covers section order, key order and item
 * positions. A log reader has to be open before the call whose messages are compared, and is
 * drained afterwards. Profiles and enumerators are handles, closed by the test or helper that is
 * done with them.
 */
#include "vxtest.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"

#include <windows.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct LogLine {
    unsigned     severity;
    std::wstring text;
    bool operator==(const LogLine& o) const { return severity == o.severity && text == o.text; }
};

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() : m_reader(LogQueueOpen(0)) {}
    ~LogCapture() { LogQueueClose(m_reader); }
    // Drains the reader, so a second call returns just the lines logged since the first. Each text
    // is copied into a wstring before the next read.
    std::vector<LogLine> Lines() {
        std::vector<LogLine> lines;
        unsigned severity;
        while (const wchar_t* text = LogQueueRead(m_reader, &severity))
            lines.push_back({severity, text});
        return lines;
    }

private:
    LogQueueReader* m_reader;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LogLine. Without it a failed comparison would show the raw bytes of the struct.
void PrintTo(const LogLine& l, std::ostream* os) {
    *os << l.severity << ":" << testing::PrintToString(l.text);
}

// The caller owns the returned handle and closes it. The text has to begin with U+FEFF, or
// ProfileParseText refuses it with a warning and the profile stays empty. The length counts
// characters, not bytes.
HProfile Parse(const std::wstring& text) {
    HProfile p = ProfileCreate();
    ProfileParseText(p, text.c_str(), (unsigned)text.size());
    return p;
}

// The whole profile as one line: "[section]key=item|item;" with empty or
// missing items as nothing and trailing ones left out.
std::wstring Dump(HProfile p) {
    std::wstring out;
    HProfSectionEnum sections = ProfileSectionEnumOpen(p);
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        out += L"[" + std::wstring(section) + L"]";
        HProfKeyEnum keys = ProfileKeyEnumOpen(p, section);
        while (const wchar_t* key = ProfileKeyEnumNext(keys)) {
            out += std::wstring(key) + L"=";
            std::vector<std::wstring> items;
            // Probes a fixed 64 indexes instead of stopping at the first null, because a gap in
            // the middle has to be stepped over. For k=a,,b the list becomes a, nothing, b and 61
            // empty strings, which the trimming below cuts, giving k=a||b. Items from index 64 on
            // would not show.
            for (unsigned i = 0; i < 64; ++i) {
                const wchar_t* item = ProfileGetString(p, section, key, nullptr, i);
                items.push_back(item ? item : L"");
            }
            while (!items.empty() && items.back().empty())
                items.pop_back();
            for (size_t i = 0; i < items.size(); ++i)
                out += (i ? L"|" : L"") + items[i];
            out += L";";
        }
        HandleClose(keys);
    }
    HandleClose(sections);
    return out;
}

std::wstring Path(const wchar_t* name) { return TestDataDir() + name; }

// A fatal assertion returns from the enclosing function, which therefore has to be void. It leaves
// this helper but not the calling test, which runs on with the failure recorded.
void WriteBytes(const std::wstring& path, const void* data, size_t bytes) {
    ASSERT_TRUE(TestWriteFile(path, data, bytes));
}

void WriteText(const std::wstring& path, const std::wstring& text) {
    WriteBytes(path, text.data(), text.size() * sizeof(wchar_t));
}

std::wstring ReadText(const std::wstring& path) {
    std::string bytes = TestReadFile(path);
    return std::wstring((const wchar_t*)bytes.data(), bytes.size() / sizeof(wchar_t));
}

}  // namespace

enum Query { DUMP, GET_STRING, GET_INT, GET_UNSIGNED, GET_FLOAT };

// What a query gives, as text: the dump, or the value of one item of [S]:k
// (defaults "def" and 99).
static std::wstring Ask(HProfile p, Query query, unsigned index) {
    wchar_t num[32];
    switch (query) {
    case DUMP: return Dump(p);
    case GET_STRING: return ProfileGetString(p, L"S", L"k", L"def", index);
    case GET_INT: return std::to_wstring(ProfileGetInt(p, L"S", L"k", 99, index));
    case GET_UNSIGNED: return std::to_wstring(ProfileGetUnsigned(p, L"S", L"k", 99, index));
    case GET_FLOAT: swprintf(num, 32, L"%g", (double)ProfileGetFloat(p, L"S", L"k", 99.0f, index)); return num;
    }
    return std::wstring();
}

TEST(Profile, Cases) {
    // Rows without a logText expect silence, so a stray message fails them too. The integer rows
    // follow C prefixes: 0x1F is 1*16+15 = 31, and 017 is octal, 1*8+7 = 15.
    struct Case {
        const wchar_t* text;
        Query          query;
        unsigned       index;
        const wchar_t* expected;
        const wchar_t* logText = nullptr;  // nothing logged
        unsigned       severity = 0;
    } cases[] = {
        // items split at commas, whitespace around them cut
        {L"\uFEFF[A]\r\nk = 1, 2 ,3\r\n", DUMP, 0, L"[A]k=1|2|3;"},
        // ";" is a comment only after whitespace
        {L"\uFEFF[A]\nk=a;b\n", DUMP, 0, L"[A]k=a;b;"},
        {L"\uFEFF[A]\nk=a ;b\n", DUMP, 0, L"[A]k=a;"},
        {L"\uFEFF;c=1\n[A]\n  ;x=2\nk=1\t;y\n", DUMP, 0, L"[A]k=1;"},
        {L"\uFEFF[A]\nk=;x\n", DUMP, 0, L"[A]k=;x;"},
        // quotes group commas, semicolons and line feeds; CR is dropped inside
        {L"\uFEFF[A]\nk=\"a, b\",c\n", DUMP, 0, L"[A]k=a, b|c;"},
        // a doubled quote inside quotes is a quote of the item; elsewhere
        // quotes still only switch quoting, as files written before expect
        {L"\uFEFF[A]\nk=\"a\"\"b\"\n", DUMP, 0, L"[A]k=a\"b;"},
        {L"\uFEFF[A]\nk=\"\"\"\"\n", DUMP, 0, L"[A]k=\";"},
        {L"\uFEFF[A]\nk=a\"\"b,\"a\"x\"b\"\n", DUMP, 0, L"[A]k=ab|axb;"},
        {L"\uFEFF[A]\nk=\"\"\n", DUMP, 0, L"[A]k=;"},
        {L"\uFEFF[A]\nk=\"x\"\"", DUMP, 0, L"[A]k=x\";"},
        {L"\uFEFF[A]\nk=\" a ;b \" , c\n", DUMP, 0, L"[A]k= a ;b |c;"},
        {L"\uFEFF[A]\nk=\"x\r\ny\"\n", DUMP, 0, L"[A]k=x\ny;"},
        {L"\uFEFF[A]\nk=\"a\" \"b\"\n", DUMP, 0, L"[A]k=a b;"},
        // a key after "]" on the same line
        {L"\uFEFF[S]x=1\n", DUMP, 0, L"[S]x=1;"},
        // section and key names without regard to case, in creation order
        {L"\uFEFF[Prefs]\na=1\n[B]\n[PREFS]\nA=2,3\nb=4\n", DUMP, 0, L"[Prefs]a=2|3;b=4;[B]"},
        {L"\uFEFF[s]\nK=v\n", GET_STRING, 0, L"v"},
        // empty items: between commas yes, after a last comma or "=" no
        {L"\uFEFF[A]\nk=a,,b\nl=a,\nm=\nn\n", DUMP, 0, L"[A]k=a||b;l=a;m=;n=;"},
        // keys before the first header belong to the empty-named section
        {L"\uFEFFk=1\n[A]\nj=2\n", DUMP, 0, L"[]k=1;[A]j=2;"},
        // a repeated key overwrites item by item
        {L"\uFEFF[A]\nk=a,b,c\nk=x\n", DUMP, 0, L"[A]k=x|b|c;"},
        {L"\uFEFF[A]\nk=a,b,c\nk=,y\n", DUMP, 0, L"[A]k=|y|c;"},
        // key names keep inner whitespace and lose trailing whitespace
        {L"\uFEFF[A]\n  my key \t= v \n", DUMP, 0, L"[A]my key=v;"},
        // end of text: a key or item keeps its trailing whitespace, an open header selects nothing
        {L"\uFEFF[A]\nk=a ", DUMP, 0, L"[A]k=a ;"},
        {L"\uFEFF[A]\nk ", DUMP, 0, L"[A]k =;"},
        {L"\uFEFF[A]\nk=1\n[B", DUMP, 0, L"[A]k=1;"},
        {L"\uFEFF[A]\nk=\"open, quote", DUMP, 0, L"[A]k=open, quote;"},
        // a header ends at the line end too
        {L"\uFEFF[A\nk=1\n", DUMP, 0, L"[A]k=1;"},
        {L"\uFEFF", DUMP, 0, L""},
        // numbers: trailing text is a note, no number a warning and the default
        {L"\uFEFF[S]\nk=12ab\n", GET_INT, 0, L"12",
         L"The profile string [S]:k:'12ab' contains trailing non-whitespace characters.", LOG_NOTE},
        {L"\uFEFF[S]\nk=abc\n", GET_INT, 0, L"99", L"The profile string [S]:k:'abc' is not a valid integer.",
         LOG_WARNING},
        {L"\uFEFF[S]\nk=abc\n", GET_UNSIGNED, 0, L"99",
         L"The profile string [S]:k:'abc' is not a valid unsigned integer.", LOG_WARNING},
        {L"\uFEFF[S]\nk=abc\n", GET_FLOAT, 0, L"99", L"The profile string [S]:k:'abc' is not a valid float.",
         LOG_WARNING},
        {L"\uFEFF[S]\nk=3.5x\n", GET_FLOAT, 0, L"3.5",
         L"The profile string [S]:k:'3.5x' contains trailing non-whitespace characters.", LOG_NOTE},
        {L"\uFEFF[S]\nk=0x1F\n", GET_INT, 0, L"31"},
        {L"\uFEFF[S]\nk=0x1F\n", GET_UNSIGNED, 0, L"31"},
        {L"\uFEFF[S]\nk=017,  -7  \n", GET_INT, 0, L"15"},
        {L"\uFEFF[S]\nk=017,  -7  \n", GET_INT, 1, L"-7"},
        {L"\uFEFF[S]\nk=4294967295,2.25\n", GET_UNSIGNED, 0, L"4294967295"},
        {L"\uFEFF[S]\nk=4294967295,2.25\n", GET_FLOAT, 1, L"2.25"},
        // empty or missing items give the default, silently
        {L"\uFEFF[S]\nk=a,,b\n", GET_STRING, 1, L"def"},
        {L"\uFEFF[S]\nk=a,,b\n", GET_INT, 1, L"99"},
        {L"\uFEFF[S]\nk=a,,b\n", GET_INT, 7, L"99"},
        {L"\uFEFF[T]\nk=1\n", GET_INT, 0, L"99"},
    };
    for (const Case& c : cases) {
        // Parsing comes before the capture, so messages of the parser are not compared, just those
        // the query logs.
        HProfile p = Parse(c.text);
        LogCapture log;
        std::string text = testing::PrintToString(std::wstring(c.text)) + " " + std::to_string(c.query);
        EXPECT_EQ(Ask(p, c.query, c.index), c.expected) << text;
        std::vector<LogLine> expectedLog;
        if (c.logText)
            expectedLog.push_back({c.severity, c.logText});
        EXPECT_EQ(log.Lines(), expectedLog) << text;
        HandleClose(p);
    }
}

// Refusal covers the whole text: k stays 1 and j does not appear. An empty text lacks the mark
// too, so both calls log the same warning.
TEST(Profile, FileWithoutMarkIsRefusedAndOthersKept) {
    HProfile p = Parse(L"\uFEFF[A]\nk=1\n");
    LogCapture log;
    std::wstring bad = L"[A]\nk=2\nj=3\n";
    ProfileParseText(p, bad.c_str(), (unsigned)bad.size());
    ProfileParseText(p, L"", 0);
    EXPECT_EQ(log.Lines(), (std::vector<LogLine>{{LOG_WARNING, L"Profile: Invalid unicode file"},
                                                 {LOG_WARNING, L"Profile: Invalid unicode file"}}));
    EXPECT_EQ(Dump(p), L"[A]k=1;");
    HandleClose(p);
}

TEST(Profile, SettersCreateAndExtend) {
    HProfile p = ProfileCreate();
    // Sets item 2 of a key that does not exist yet, so section and key are created and items 0 and
    // 1 start out empty.
    ProfileSetString(p, L"Prefs", L"Name", L"x", 2);
    // Another spelling reaches the same key, and the first spelling is kept. The value is above
    // 2147483647, so treating it as a signed int would show.
    ProfileSetUnsigned(p, L"PREFS", L"name", 4000000000u, 0);
    ProfileSetString(p, L"Other", L"k", L"", 0);
    EXPECT_EQ(Dump(p), L"[Prefs]Name=4000000000||x;[Other]k=;");
    ProfileSetString(p, L"Prefs", L"Name", L"", 2);
    EXPECT_EQ(Dump(p), L"[Prefs]Name=4000000000;[Other]k=;");
    EXPECT_EQ(ProfileGetUnsigned(p, L"prefs", L"NAME", 0, 0), 4000000000u);
    HandleClose(p);
}

TEST(Profile, EnumeratorsKeepTheProfile) {
    HProfile p = Parse(L"\uFEFF[A]\na=1\nb=2\n[B]\n");
    HProfSectionEnum sections = ProfileSectionEnumOpen(p);
    HProfKeyEnum keys = ProfileKeyEnumOpen(p, L"a");
    HProfKeyEnum none = ProfileKeyEnumOpen(p, L"C");
    // The test's own handle goes first, so the enumerators have to keep the data alive by
    // themselves, including the names they return.
    HandleClose(p);
    EXPECT_STREQ(ProfileSectionEnumNext(sections), L"A");
    EXPECT_STREQ(ProfileSectionEnumNext(sections), L"B");
    EXPECT_EQ(ProfileSectionEnumNext(sections), nullptr);
    EXPECT_EQ(ProfileSectionEnumNext(sections), nullptr);
    EXPECT_STREQ(ProfileKeyEnumNext(keys), L"a");
    EXPECT_STREQ(ProfileKeyEnumNext(keys), L"b");
    EXPECT_EQ(ProfileKeyEnumNext(keys), nullptr);
    EXPECT_EQ(ProfileKeyEnumNext(none), nullptr);
    HandleClose(sections);
    HandleClose(keys);
    HandleClose(none);
}

TEST(Profile, FilesAreParsedInOrderAtFirstUse) {
    std::wstring a = Path(L"a.ini"), b = Path(L"b.ini"), ansi = Path(L"ansi.ini");
    WriteText(a, L"\uFEFF[A]\nk=1,2\n");
    // [a] and K merge into [A] and k of the first file. K=3 replaces item 0 alone, so 1,2 becomes
    // 3,2, and j is added.
    WriteText(b, L"\uFEFF[a]\nK=3\nj=4\n");
    // A file with eight-bit text and no mark is accepted, although ProfileParseText refuses wide
    // text without one. The size passed below leaves out the terminating null.
    const char ansiText[] = "[N]\r\nk=v, w\r\n";
    WriteBytes(ansi, ansiText, sizeof(ansiText) - 1);

    HProfile p = ProfileCreate();
    EXPECT_EQ(ProfileAddFile(p, a.c_str()), 1);
    EXPECT_EQ(ProfileAddFile(p, b.c_str()), 1);
    EXPECT_EQ(ProfileAddFile(p, ansi.c_str()), 1);
    EXPECT_EQ(ProfileAddFile(p, Path(L"missing.ini").c_str()), 0);
    // Queued files are read already: removing them does not lose their text.
    DeleteFileW(a.c_str());
    // This first use parses the queued files in the order they were added. Taken the other way
    // round, k would begin with 1 instead of 3.
    EXPECT_EQ(Dump(p), L"[A]k=3|2;j=4;[N]k=v|w;");
    HandleClose(p);

    // A queued file that is never used is closed with the profile.
    p = ProfileCreate();
    EXPECT_EQ(ProfileAddFile(p, b.c_str()), 1);
    HandleClose(p);
}

TEST(Profile, SaveWritesQuotedItemsWhereNeeded) {
    HProfile p = ProfileCreate();
    // Bare, most of these would not survive a reload: a comma would split the item, outer
    // whitespace would be cut, and text after whitespace and a semicolon would be lost as a
    // comment. a;b can stay bare, and the empty item has to keep its place before plain.
    const wchar_t* items[] = {L"a,b",       L" lead",           L"trail\t", L"x ;y", L"a;b",
                              L"two\nlines", L"He said \"hi\"", L"\"",       L"",     L"plain"};
    for (unsigned i = 0; i < sizeof(items) / sizeof(items[0]); ++i)
        ProfileSetString(p, L"S", L"k", items[i], i);
    // This section follows [S] in the file, so its empty header has to be written out; without []
    // the key e would be read back into [S].
    ProfileSetString(p, L"", L"e", L"1", 0);
    ProfileSetString(p, L"T", L"none", L"", 0);
    std::wstring path = Path(L"saved.ini");
    ASSERT_EQ(ProfileSave(p, path.c_str()), 1);
    // Quotes inside an item are doubled within an outer pair, so the item that is a single quote
    // becomes four. The line feed inside quotes stays bare while lines end in CR LF.
    EXPECT_EQ(ReadText(path), L"\uFEFF[S]\r\nk=\"a,b\",\" lead\",\"trail\t\",\"x ;y\",a;b,\"two\nlines\","
                              L"\"He said \"\"hi\"\"\",\"\"\"\",,plain\r\n\r\n"
                              L"[]\r\ne=1\r\n\r\n[T]\r\nnone=\r\n\r\n");
    HProfile q = ProfileCreate();
    ASSERT_EQ(ProfileAddFile(q, path.c_str()), 1);
    EXPECT_EQ(Dump(q), Dump(p));
    HandleClose(p);
    HandleClose(q);
    HProfile empty = ProfileCreate();
    EXPECT_EQ(ProfileSave(empty, Path(L"no\\such\\folder\\x.ini").c_str()), 0);
    HandleClose(empty);
}

TEST(Profile, SaveAndReloadRandomProfiles) {
    std::mt19937 rng(11);
    // Includes the characters the format gives a meaning to. CR is absent: it is dropped inside
    // quotes, so an item holding one would not come back unchanged.
    const wchar_t alphabet[] = L"abcXYZ019 \t\n,;=[]#\"\u00e9\u4e2d";
    auto pick = [&](unsigned n) { return (unsigned)(rng() % n); };
    auto randomText = [&](unsigned maxLen) {
        std::wstring s;
        unsigned len = pick(maxLen + 1);
        // The - 1 keeps the terminating null out of the draw; a null would end the item early,
        // since it is passed on as a C string.
        for (unsigned i = 0; i < len; ++i)
            s += alphabet[pick(sizeof(alphabet) / sizeof(alphabet[0]) - 1)];
        return s;
    };
    auto randomName = [&]() {
        // Six letters in both cases and the numbers 0 to 19 give 120 names once case is ignored,
        // so a section can be reached again under another spelling.
        std::wstring s(1, L"abcdefABCDEF"[pick(12)]);
        s += std::to_wstring(pick(20));
        return s;
    };
    std::wstring path = Path(L"random.ini");
    LogCapture log;
    // Runs only when a save fails, as the streamed message of an assertion is not built otherwise.
    // It then lists the lines logged since the test began.
    auto logText = [&] {
        std::string text;
        for (const LogLine& l : log.Lines())
            text += testing::PrintToString(l.text) + "\n";
        return text;
    };
    for (int round = 0; round < 40; ++round) {
        HProfile p = ProfileCreate();
        unsigned sets = 1 + pick(60);
        for (unsigned i = 0; i < sets; ++i) {
            // About one item in 50 is long: 4000 to 12999 letters plus the three characters at the
            // end, with a comma that forces quoting. The others have 0 to 12 characters.
            std::wstring item = pick(50) ? randomText(12) : std::wstring(4000 + pick(9000), L'w') + L", x";
            ProfileSetString(p, randomName().c_str(), randomName().c_str(), item.c_str(), pick(6));
        }
        ASSERT_EQ(ProfileSave(p, path.c_str()), 1) << round << "\n" << logText();
        HProfile q = ProfileCreate();
        ASSERT_EQ(ProfileAddFile(q, path.c_str()), 1);
        ASSERT_EQ(Dump(q), Dump(p)) << round;
        HandleClose(p);
        HandleClose(q);
    }
}

TEST(Profile, NullArgumentsAssert) {
    HProfile p = ProfileCreate();
    // The null default is allowed here, as Dump passes one too; it is the null profile that
    // asserts. In the calls below a single argument is null.
    EXPECT_ASSERTION(ProfileGetString(nullptr, L"a", L"b", nullptr, 0), "profile");
    EXPECT_ASSERTION(ProfileGetInt(p, nullptr, L"b", 0, 0), "sectionStr");
    EXPECT_ASSERTION(ProfileSetString(p, L"a", nullptr, L"v", 0), "keyStr");
    EXPECT_ASSERTION(ProfileSetString(p, L"a", L"b", nullptr, 0), "valuestr");
    EXPECT_ASSERTION(ProfileSave(p, nullptr), "path");
    EXPECT_ASSERTION(ProfileSectionEnumNext(nullptr), "enumerator");
    HandleClose(p);
}
