// A folder beside the benchmark program for the files it leaves for a
// companion script (Windows builds).
#pragma once

#include <windows.h>

#include <string>

// <program folder>\<name>\, created when missing.
inline std::wstring BenchOutDir(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    dir = dir.substr(0, dir.find_last_of(L"\\/") + 1) + name + L"\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}
