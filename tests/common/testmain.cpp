// Test main: every test program gets a data folder of its own, so crash
// reports of death tests never mix between programs that run in parallel.
#include "vxtest.h"
#include "base/os/win32/exe/exeapp.h"

#include <windows.h>

int main(int argc, char** argv) {
    std::wstring dir = TestDataDir();
    ExeSetDataDir(dir.c_str());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    return RUN_ALL_TESTS();
}
