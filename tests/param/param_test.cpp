// The parameter store over the program's option table.
#include "vxtest.h"
#include "vx/param/param.h"

#include <string>
#include <vector>

namespace {

// Checks the parameter store by parsing command lines and then comparing the whole store with a
// short list of expected entries. Flags, strings and values share one run of ids, so CheckStore
// can sweep them all and pick the getter from the id's range. The parse, set and get calls take no
// store handle, so the tests share one state and depend on it being reset between them. Further
// tests cover a repeated parse, writes made by the program, and ids passed to the wrong accessor.
struct Expect {
    unsigned     id;
    uintptr_t    number;  // flags and values
    std::wstring text;    // strings
};

// The command line is a borrowed pointer, so its text must outlive the case.
struct ParseCase {
    const wchar_t*      cmdLine;
    std::vector<Expect> expect;  // every other id stays clear or empty
};

// Resetting on both sides keeps a test from seeing earlier state and from leaving its own behind.
class ParamTest : public ::testing::Test {
protected:
    void SetUp() override { ParamResetForTest(); }
    void TearDown() override { ParamResetForTest(); }
};

// Every id not named in the expectations keeps its neutral value.
void CheckStore(const std::vector<Expect>& expect, const std::wstring& label) {
    // Sweeping the full id range also catches an option that is stored under a wrong id.
    for (unsigned id = 0; id < PARAM_VALUE_FIRST + PARAM_VALUES; ++id) {
        const Expect* want = nullptr;
        for (const Expect& e : expect) {
            if (e.id == id)
                want = &e;
        }
        // The tests run in id order: flags lie below PARAM_STRING_FIRST, strings below
        // PARAM_VALUE_FIRST, and values take the rest.
        if (id < PARAM_STRING_FIRST) {
            EXPECT_EQ(ParamGetFlag(id), want ? want->number : 0) << label << " flag " << id;
        } else if (id < PARAM_VALUE_FIRST) {
            const wchar_t* text = ParamGetString(id);
            // Building a std::wstring from null is undefined, so a null must end this check first;
            // an unset string is expected to be empty, not null.
            ASSERT_NE(text, nullptr) << id;
            EXPECT_EQ(std::wstring(text), want ? want->text : L"") << label << " string " << id;
        } else {
            EXPECT_EQ(ParamGetValue(id), want ? want->number : 0) << label << " value " << id;
        }
    }
}

}  // namespace

TEST_F(ParamTest, CommandLinesGiveFlagsStringsAndValues) {
    const std::wstring long300(300, L'x');
    // A named variable, because the case table keeps only its c_str() pointer. Of the 300
    // characters, 259 are expected to remain.
    const std::wstring longLine = L"-character=" + long300;
    const ParseCase cases[] = {
        {L"", {}},
        {L"-email=a@b /windowed -fps:30 -authsrv=127.0.0.1:7000",
         {{PARAM_STRING_EMAIL, 0, L"a@b"},
          {PARAM_FLAG_WINDOWED, 1, L""},
          {PARAM_VALUE_FPS, 30, L""},
          {PARAM_STRING_AUTHSRV, 0, L"127.0.0.1:7000"}}},
        // Accepted, and nothing else moves.
        {L"-map=Harbour -port=6112 -portaldll=x.dll",
         {{PARAM_STRING_MAP, 0, L"Harbour"}, {PARAM_VALUE_PORT, 6112, L""}, {PARAM_STRING_PORTALDLL, 0, L"x.dll"}}},
        {longLine.c_str(), {{PARAM_STRING_CHARACTER, 0, std::wstring(259, L'x')}}},
        {L"-nosound -dsound -mute -sndasio -sndfastbuf -sndwinmm",
         {{PARAM_FLAG_NOSOUND, 1, L""},
          {PARAM_FLAG_DSOUND, 1, L""},
          {PARAM_FLAG_MUTE, 1, L""},
          {PARAM_FLAG_SNDASIO, 1, L""},
          {PARAM_FLAG_SNDFASTBUF, 1, L""},
          {PARAM_FLAG_SNDWINMM, 1, L""}}},
        {L"/bmp /diag /exit /fqdn /nofqdn /lodfull /image /mce /oldfov /perf /prefresetlocal /repair /resetmap "
         L"/noshaders /noui /uninstall /update",
         {{PARAM_FLAG_BMP, 1, L""},
          {PARAM_FLAG_DIAG, 1, L""},
          {PARAM_FLAG_EXIT, 1, L""},
          {PARAM_FLAG_FQDN, 1, L""},
          {PARAM_FLAG_NOFQDN, 1, L""},
          {PARAM_FLAG_LODFULL, 1, L""},
          {PARAM_FLAG_IMAGE, 1, L""},
          {PARAM_FLAG_MCE, 1, L""},
          {PARAM_FLAG_OLDFOV, 1, L""},
          {PARAM_FLAG_PERF, 1, L""},
          {PARAM_FLAG_PREFRESETLOCAL, 1, L""},
          {PARAM_FLAG_REPAIR, 1, L""},
          {PARAM_FLAG_RESETMAP, 1, L""},
          {PARAM_FLAG_NOSHADERS, 1, L""},
          {PARAM_FLAG_NOUI, 1, L""},
          {PARAM_FLAG_UNINSTALL, 1, L""},
          {PARAM_FLAG_UPDATE, 1, L""}}},
        // A bad value leaves its option clear; an unknown option ends the
        // parse there, keeping what came before it.
        {L"\"-password=two words\" -portal=p -fps=abc -zz -windowed",
         {{PARAM_STRING_PASSWORD, 0, L"two words"}, {PARAM_STRING_PORTAL, 0, L"p"}}},
    };
    for (const ParseCase& c : cases) {
        // SetUp runs once for the whole table. Without this reset, later lines would meet an
        // already parsed store, which ignores them.
        ParamResetForTest();
        ParamParseCommandLineText(c.cmdLine);
        CheckStore(c.expect, c.cmdLine);
    }
}

TEST_F(ParamTest, ASecondParseChangesNothingAndTheProgramMaySetTwo) {
    ParamParseCommandLineText(L"-email=a@b -windowed");
    // Covers both an option already set and ones still clear: the email must stay a@b, and nosound
    // and fps must stay unset.
    ParamParseCommandLineText(L"-email=other -nosound -fps=5");
    ParamParseCommandLine();
    CheckStore({{PARAM_STRING_EMAIL, 0, L"a@b"}, {PARAM_FLAG_WINDOWED, 1, L""}}, L"second parse");

    // What the start-up and the login layer write afterwards.
    EXPECT_EQ(ParamSetFlag(PARAM_FLAG_LOCAL_SERVERS, 1), 1);
    EXPECT_EQ(ParamSetString(PARAM_STRING_AUTHSRV, L"127.0.0.1"), 1);
    // An overlong string still reports 1, but only 259 of its 400 characters are kept.
    EXPECT_EQ(ParamSetString(PARAM_STRING_PORTAL, std::wstring(400, L'p').c_str()), 1);
    CheckStore({{PARAM_STRING_EMAIL, 0, L"a@b"},
                {PARAM_FLAG_WINDOWED, 1, L""},
                {PARAM_FLAG_LOCAL_SERVERS, 1, L""},
                {PARAM_STRING_AUTHSRV, 0, L"127.0.0.1"},
                {PARAM_STRING_PORTAL, 0, std::wstring(259, L'p')}},
               L"set");
}

TEST_F(ParamTest, IdsOutsideTheirKindAssert) {
    // The first string id is one past the last flag, so this probes the upper border.
    EXPECT_ASSERTION(ParamGetFlag(PARAM_STRING_FIRST), "flag - PARAM_FLAG_FIRST <");
    EXPECT_ASSERTION(ParamGetString(PARAM_VALUE_FIRST), "string - PARAM_STRING_FIRST <");
    // An id below the string range must fail with the same expression as one above it.
    EXPECT_ASSERTION(ParamGetString(PARAM_FLAG_FIRST), "string - PARAM_STRING_FIRST <");
    EXPECT_ASSERTION(ParamGetValue(PARAM_VALUE_FIRST + PARAM_VALUES), "value - PARAM_VALUE_FIRST <");
    EXPECT_ASSERTION(ParamSetFlag(36, 1), "!(flag - PARAM_FLAG_FIRST >=");
    EXPECT_ASSERTION(ParamSetString(48, L"x"), "!(string - PARAM_STRING_FIRST >=");
}
