// Test main: every test program gets a data folder of its own, so crash
// reports of death tests never mix between programs that run in parallel.
#include "vxtest.h"
#include "base/os/win32/exe/errdump/err.h"
#include "base/os/win32/exe/exeapp.h"

#include <windows.h>

int main(int argc, char** argv) {
    std::wstring dir = TestDataDir();
    ExeSetDataDir(dir.c_str());
    // Reports of death tests go to the log only: the tests of the dialog and
    // the dump turn those on (a dump under Wine reads the program's debug
    // information, seconds per report).
    ErrSetReportOptions(ERR_REPORT_NO_DIALOG | ERR_REPORT_NO_DUMP);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    return RUN_ALL_TESTS();
}
