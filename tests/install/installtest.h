// Shared set-up of the install tests: the install texts, a scratch folder,
// the test program's own file, and child runs of this program.
#pragma once

#include "vxtest.h"

#include <windows.h>

#include <string>

// Initialises the install module once per process with the English texts.
void InstallTestInit();
// A fresh, empty folder below the data folder.
std::wstring InstallTestFolder(const wchar_t* name);
std::wstring InstallTestProgram();
std::string InstallTestProgramBytes();
// Runs program with a gtest filter for one child test (and extra arguments);
// returns the process, or null.
HANDLE InstallTestStart(const std::wstring& program, const char* test, const std::wstring& extra = L"");
// Waits up to 60 s for a process; its exit code, or ~0u.
DWORD InstallTestWait(HANDLE process);
// Waits up to 60 s for a file to appear with content; its bytes.
std::string InstallTestWaitForFile(const std::wstring& path);
bool InstallTestExists(const std::wstring& path);
// Deletes the product's keys under both hives.
void InstallTestClearRegistry();
std::wstring InstallTestRegString(HKEY root, const wchar_t* key, const wchar_t* value);
