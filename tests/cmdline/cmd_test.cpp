/*
 * Runs the command line parser against small argument tables and compares the given values, the
 * reported errors and the surplus arguments with expected text. A test normally goes through
 * Parse, which creates a parser, feeds it a line, and turns the entries the line set into one
 * string. Both callbacks receive the same Outcome through their void pointer, so errors and extras
 * gather there while parsing runs. Tests of defaults, id lookup and assertions call the parser
 * directly. The response file tests first write their input to the test data directory.
 */
#include "vxtest.h"
#include "base/rtl/cmd.h"
#include "base/rtl/program.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The two positional ids have fixed numbers because their entries have no name: Describe prints
// them as #20 and #21, and the expected strings contain those numbers.
enum : uint32_t {
    ID_A = 1, ID_B, ID_AB, ID_F, ID_D, ID_PORT, ID_NAME, ID_SCALE, ID_N, ID_NOSOUND, ID_NOMUSIC, ID_CASE, ID_V,
    ID_REQ = 20, ID_OPT = 21,
};

// Table order decides the order of the printed values, so moving an entry breaks expected strings.
// There is no positional entry here, which makes every plain argument a surplus one. The two names
// starting with "no" serve the -nosoundmusic case.
const CmdArgDef s_main[] = {
    {CMD_TYPE_FLAG, L"a", ID_A},
    {CMD_TYPE_FLAG, L"b", ID_B},
    {CMD_TYPE_FLAG, L"f", ID_F},
    {CMD_TYPE_FLAG | CMD_FLAG_DEFAULT_ON, L"d", ID_D},
    {CMD_TYPE_UNSIGNED, L"port", ID_PORT},
    {CMD_TYPE_STRING, L"name", ID_NAME},
    {CMD_TYPE_FLOAT, L"scale", ID_SCALE},
    {CMD_TYPE_INT, L"n", ID_N},
    {CMD_TYPE_FLAG, L"nosound", ID_NOSOUND},
    {CMD_TYPE_FLAG, L"nomusic", ID_NOMUSIC},
    {CMD_TYPE_FLAG | CMD_FLAG_CASE_SENSITIVE, L"Case", ID_CASE},
};

// Differs from the main table by having "ab" as a name of its own, so that -ab can mean either one
// flag or two combined.
const CmdArgDef s_ab[] = {
    {CMD_TYPE_FLAG, L"a", ID_A},
    {CMD_TYPE_FLAG, L"b", ID_B},
    {CMD_TYPE_FLAG, L"ab", ID_AB},
};

// Optional before required in the table: required ones are filled first.
const CmdArgDef s_pos[] = {
    {CMD_ROLE_OPTIONAL | CMD_TYPE_UNSIGNED, nullptr, ID_OPT},
    {CMD_TYPE_FLAG, L"v", ID_V},
    {CMD_ROLE_REQUIRED | CMD_TYPE_STRING, nullptr, ID_REQ},
};

// Carries the entry count along with the pointer. The macro below takes the count from sizeof, so
// it must be given a real array, not a pointer.
struct Table {
    const CmdArgDef* defs;
    unsigned         count;
};
#define TABLE(t) Table{t, sizeof(t) / sizeof(t[0])}

struct Outcome {
    bool         result;
    std::wstring values;  // "name=value" of every given entry, in table order
    std::wstring errors;  // "code:message" joined by " | "
    std::wstring extras;
};

// Appends errors in the order they are reported. Both extra arguments must be non-null for every
// error, even one such as "Too few arguments" that names no argument.
void OnError(const wchar_t* message, unsigned code, const wchar_t* arg1, const wchar_t* arg2, void* param) {
    Outcome* run = (Outcome*)param;
    EXPECT_TRUE(arg1 && arg2);
    if (!run->errors.empty())
        run->errors += L" | ";
    run->errors += std::to_wstring(code) + L":" + message;
}

// Returning true accepts the argument, so parsing goes on to the next one.
bool OnExtraAccept(const wchar_t* arg, void* param) {
    ((Outcome*)param)->extras += std::wstring(arg) + L";";
    return true;
}

// Only entries marked as given are printed. A default therefore stays invisible: d appears as d=0
// after -d, but not at all when the line doesn't mention it.
std::wstring Describe(HCmdParser parser, const Table& t) {
    std::wstring out;
    for (unsigned i = 0; i < t.count; ++i) {
        const CmdArg* arg = CmdGetArg(parser, t.defs[i].id);
        if (!arg->given)
            continue;
        if (!out.empty())
            out += L" ";
        out += arg->name ? std::wstring(arg->name) : L"#" + std::to_wstring(arg->id);
        out += L"=";
        wchar_t num[64];
        // The type bits select which value field is read; the other flag bits, such as default-on
        // or the role, are masked off first.
        switch (arg->flags & CMD_TYPE_MASK) {
        case CMD_TYPE_FLAG: out += std::to_wstring(arg->value); break;
        case CMD_TYPE_FLOAT: swprintf(num, 64, L"%g", (double)arg->floatVal); out += num; break;
        case CMD_TYPE_INT: out += std::to_wstring(arg->intVal); break;
        case CMD_TYPE_UNSIGNED: out += std::to_wstring(arg->uintVal); break;
        case CMD_TYPE_STRING: out += arg->strVal; break;
        }
    }
    return out;
}

// The values must be described before the handle is closed, since they are read from the parser.
// With acceptExtra false no callback is passed, and a surplus argument is then reported as error
// 4.
Outcome Parse(const Table& t, const std::wstring& cmdLine, bool acceptExtra = false) {
    Outcome run;
    HCmdParser parser = CmdParserCreate(t.defs, t.count);
    run.result = CmdParse(parser, acceptExtra ? OnExtraAccept : nullptr, OnError, cmdLine.c_str(), &run);
    run.values = Describe(parser, t);
    HandleClose(parser);
    return run;
}

std::wstring Path(const wchar_t* name) { return TestDataDir() + name; }

// Returns void because ASSERT_TRUE leaves its function with a plain return. A failed write ends
// only this helper; the calling test goes on.
void WriteBytes(const std::wstring& path, const void* data, size_t bytes) {
    ASSERT_TRUE(TestWriteFile(path, data, bytes));
}

}  // namespace

// Values come out in table order, not line order: "-n=-5 -scale:1.5" gives "scale=1.5 n=-5". A bad
// value (code 2) leaves the result true and keeps what could be read, as 12 from 12ab, while codes
// 0, 3 and 4 go with a false result. Numbers follow the C prefixes: 0x1F is 31 and 017 is 1*8+7 =
// 15.
TEST(CmdLine, ParseTable) {
    struct Case {
        Table          table;
        const wchar_t* cmdLine;
        bool           result;
        const wchar_t* values;
        const wchar_t* errors;
    } cases[] = {
        // combined flags; a longer name wins over the combination
        {TABLE(s_main), L"-ab", true, L"a=1 b=1", L""},
        {TABLE(s_ab), L"-ab", true, L"ab=1", L""},
        {TABLE(s_main), L"-a/b", true, L"a=1 b=1", L""},
        {TABLE(s_main), L"-nosoundmusic", true, L"nosound=1 nomusic=1", L""},
        // the four value syntaxes, any prefix, names without regard to case
        {TABLE(s_main), L"-port=6112", true, L"port=6112", L""},
        {TABLE(s_main), L"-port:6112", true, L"port=6112", L""},
        {TABLE(s_main), L"-port6112", true, L"port=6112", L""},
        {TABLE(s_main), L"-port 6112", true, L"port=6112", L""},
        {TABLE(s_main), L"/PORT=6112", true, L"port=6112", L""},
        {TABLE(s_main), L"--port=6112", true, L"port=6112", L""},
        {TABLE(s_main), L"-port 0x1F", true, L"port=31", L""},
        {TABLE(s_main), L"-port=017", true, L"port=15", L""},
        {TABLE(s_main), L"-n=-5 -scale:1.5", true, L"scale=1.5 n=-5", L""},
        // a quoted value keeps its spaces; a waiting option takes the next argument whatever it is
        {TABLE(s_main), L"-name \"two words\"", true, L"name=two words", L""},
        {TABLE(s_main), L"\"-name=two words\"", true, L"name=two words", L""},
        {TABLE(s_main), L"-name -a", true, L"name=-a", L""},
        // flags: bare, plus, minus; a default-on flag turns off
        {TABLE(s_main), L"-f", true, L"f=1", L""},
        {TABLE(s_main), L"-f+ -b-", true, L"b=0 f=1", L""},
        {TABLE(s_main), L"-d", true, L"d=0", L""},
        {TABLE(s_main), L"-d+", true, L"d=1", L""},
        {TABLE(s_main), L"-Case", true, L"Case=1", L""},
        // bad values are reported and parsing goes on
        {TABLE(s_main), L"-port=12ab -a", true, L"a=1 port=12", L"2:Argument port invalid value: 12ab"},
        {TABLE(s_main), L"-f=yes", true, L"f=0", L"2:Argument f invalid value: yes"},
        {TABLE(s_main), L"-scale=2.5x", true, L"scale=2.5", L"2:Argument scale invalid value: 2.5x"},
        // -fx: f is set, x is no name, and the whole argument is then a surplus plain argument
        {TABLE(s_main), L"-fx -a", false, L"f=1", L"0:Invalid argument: x | 4:Too many arguments: -fx"},
        {TABLE(s_main), L"-CASE", false, L"", L"0:Invalid argument: CASE | 4:Too many arguments: -CASE"},
        {TABLE(s_main), L"plain -a", false, L"", L"4:Too many arguments: plain"},
        // positional arguments: required ones first
        {TABLE(s_pos), L"one 7 -v", true, L"#21=7 v=1 #20=one", L""},
        {TABLE(s_pos), L"one", true, L"#20=one", L""},
        {TABLE(s_pos), L"-v", false, L"v=1", L"3:Too few arguments"},
        {TABLE(s_pos), L"", false, L"", L"3:Too few arguments"},
        {TABLE(s_pos), L"one 7 three", false, L"#21=7 #20=one", L"4:Too many arguments: three"},
        {TABLE(s_pos), L"one x", true, L"#21=0 #20=one", L"2:Argument  invalid value: x"},
    };
    // Each case gets a parser of its own, so no value carries over to the next.
    for (const Case& c : cases) {
        Outcome run = Parse(c.table, c.cmdLine);
        EXPECT_EQ(run.result, c.result) << testing::PrintToString(std::wstring(c.cmdLine));
        EXPECT_EQ(run.values, c.values) << testing::PrintToString(std::wstring(c.cmdLine));
        EXPECT_EQ(run.errors, c.errors) << testing::PrintToString(std::wstring(c.cmdLine));
    }
}

TEST(CmdLine, ExtraArgumentsAndDefaults) {
    Outcome run = Parse(TABLE(s_pos), L"one 7 three \"four five\"", true);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.extras, L"three;four five;");
    EXPECT_EQ(run.errors, L"");

    HCmdParser parser = CmdParserCreate(s_main, sizeof(s_main) / sizeof(s_main[0]));
    // The last of two values for one name wins. Entries the line leaves out keep their defaults
    // with given unset: 1 for the default-on flag, 0 for the number.
    EXPECT_TRUE(CmdParse(parser, nullptr, nullptr, L"-name=x -name=yz", nullptr));
    EXPECT_STREQ(CmdGetString(parser, ID_NAME), L"yz");
    EXPECT_EQ(CmdGetArg(parser, ID_D)->value, 1u);
    EXPECT_FALSE(CmdGetArg(parser, ID_D)->given);
    EXPECT_EQ(CmdGetArg(parser, ID_PORT)->value, 0u);
    HandleClose(parser);

    // A fresh parser is needed here, as the former one already holds "yz". An unset string reads
    // as empty rather than null, even before any parse.
    parser = CmdParserCreate(s_main, sizeof(s_main) / sizeof(s_main[0]));
    EXPECT_STREQ(CmdGetString(parser, ID_NAME), L"");
    // Without an error procedure errors are silent; a stop still fails.
    EXPECT_FALSE(CmdParse(parser, nullptr, nullptr, L"-zz", nullptr));
    HandleClose(parser);
}

// Ids may be sparse, zero or repeated; of two entries with id 3 the later one is found. Ids 4 and
// 999 lie in the gap before 1000 and must assert instead of returning a neighbour.
TEST(CmdLine, IdMap) {
    const CmdArgDef defs[] = {
        {CMD_TYPE_FLAG, L"first", 3},
        {CMD_TYPE_FLAG, L"second", 3},
        {CMD_TYPE_FLAG, L"far", 1000},
        {CMD_TYPE_FLAG, L"zero", 0},
    };
    HCmdParser parser = CmdParserCreate(defs, 4);
    EXPECT_STREQ(CmdGetArg(parser, 3)->name, L"second");
    EXPECT_STREQ(CmdGetArg(parser, 1000)->name, L"far");
    EXPECT_STREQ(CmdGetArg(parser, 0)->name, L"zero");
    EXPECT_ASSERTION(CmdGetArg(parser, 4), "arg");
    EXPECT_ASSERTION(CmdGetArg(parser, 999), "arg");
    HandleClose(parser);
}

TEST(CmdLine, ResponseFiles) {
    std::wstring wide = Path(L"wide.rsp"), ansi = Path(L"ansi.rsp"), swapped = Path(L"swapped.rsp");
    // Ends with -port and no value, to test that a waiting option survives the end of its file.
    std::wstring wideText = L"\uFEFF-a \"-name=x \u00e9\"\r\n-port\r\n";
    WriteBytes(wide, wideText.data(), wideText.size() * 2);
    // The 0x1A byte after 0.5 must end the text: were it taken into the value, an error for scale
    // would be reported. The size passed below leaves out the terminating zero.
    const char ansiText[] = "-b\r\n\t-scale=0.5\x1A";
    WriteBytes(ansi, ansiText, sizeof(ansiText) - 1);
    // UTF-16 with the high byte first, announced by the mark FE FF; it reads "-f -d".
    const unsigned char swappedText[] = {0xFE, 0xFF, 0, '-', 0, 'f', 0, ' ', 0, '-', 0, 'd'};
    WriteBytes(swapped, swappedText, sizeof(swappedText));

    // The option left waiting at the end of a file takes the next argument.
    Outcome run = Parse(TABLE(s_main), L"@" + wide + L" 80 @" + ansi + L" @" + swapped);
    EXPECT_TRUE(run.result);
    // The 80 typed after the first file went to that file's -port, and -d turned the default-on
    // flag off.
    EXPECT_EQ(run.values, L"a=1 b=1 f=1 d=0 port=80 name=x \u00e9 scale=0.5");
    EXPECT_EQ(run.errors, L"");

    std::wstring missing = Path(L"missing.rsp");
    // A file that can't be opened stops the parse: -a before it is kept, -b after it is never
    // reached.
    run = Parse(TABLE(s_main), L"-a @" + missing + L" -b");
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.values, L"a=1");
    EXPECT_EQ(run.errors, L"1:Invalid file: " + missing);
}

// The file's own -a is taken, then the nested reference to the file fails to open. That one
// failure also ends the outer line, so -b stays unset.
TEST(CmdLine, ResponseFileIncludingItselfFails) {
    std::wstring self = Path(L"self.rsp");
    std::string text = "-a @" + std::string(self.begin(), self.end());
    WriteBytes(self, text.data(), text.size());
    Outcome run = Parse(TABLE(s_main), L"@" + self + L" -b");
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.values, L"a=1");
    EXPECT_EQ(run.errors, L"1:Invalid file: " + self);
}

TEST(CmdLine, ResponseFileOf4GiBFailsToOpen) {
    std::wstring big = Path(L"big.rsp");
    HANDLE h = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    // 2^32 bytes, one more than 32 bits can hold. The low half of this size is zero, so a reader
    // looking only at that half would see an empty file.
    size.QuadPart = 0x100000000ll;
    ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    // The handle was opened without sharing, so it must be closed before the parser tries the
    // file; otherwise the open would fail for that reason and not for the size.
    CloseHandle(h);
    Outcome run = Parse(TABLE(s_main), L"@" + big + L" -a");
    DeleteFileW(big.c_str());
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.values, L"");
    EXPECT_EQ(run.errors, L"1:Invalid file: " + big);
}

TEST(CmdLine, ProcessCommandLineSkipsTheProgram) {
    Outcome run;
    HCmdParser parser = CmdParserCreate(s_main, sizeof(s_main) / sizeof(s_main[0]));
    // A null line makes the parser use the process's own command line. The result isn't checked,
    // because the arguments depend on how the test is started; only the program name must not show
    // up as an extra.
    CmdParse(parser, OnExtraAccept, nullptr, nullptr, &run);
    HandleClose(parser);
    EXPECT_EQ(run.extras.find(L"test_cmdline"), std::wstring::npos) << testing::PrintToString(run.extras);
}

TEST(CmdLine, BadTablesAndHandlesAssert) {
    // A positional entry must not have a name, so creating the parser asserts.
    const CmdArgDef named[] = {{CMD_ROLE_REQUIRED | CMD_TYPE_STRING, L"x", 1}};
    EXPECT_ASSERTION(CmdParserCreate(named, 1), "flagged || !def[loop].name");
    const CmdArgDef badType[] = {{0x500, L"x", 1}};
    EXPECT_ASSERTION(CmdParserCreate(badType, 1), "No valid case for switch variable 'argType'");
    EXPECT_ASSERTION(CmdParse(nullptr, nullptr, nullptr, L"", nullptr), "ptr");
}

// Pins the build number, so this value has to change together with the program's.
TEST(CmdLine, BuildNumber) { EXPECT_EQ(ProgramGetBuild(), 37352u); }
