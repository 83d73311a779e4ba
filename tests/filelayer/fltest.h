// Helpers of the file layer and archive manager tests.
#pragma once

#include "vxtest.h"
#include "base/rtl/ospath.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>


// Joins the two strings as they are, so TestDataDir has to end in a separator.
inline std::wstring TestPath(const wchar_t* name) { return TestDataDir() + name; }

// Clearing the attributes first lets a read-only leftover be overwritten. A failed write ends only
// this helper, so the calling test still goes on.
inline void WriteWhole(const std::wstring& path, const std::string& bytes) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
}

// Waits until the manager and the platform have let go of the file.
inline void WaitClosed(const std::wstring& path) {
    // Ten thousand tries with a sleep of 1 ms after each, so giving up takes about ten seconds or
    // more.
    for (int i = 0; i < 10000; ++i) {
        if (!ExeFileIsOpen(path.c_str())) {
            // Share mode 0 fails with a sharing violation while another handle has the file open.
            // Other errors, such as a missing file, count as closed.
            HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (f != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) {
                if (f != INVALID_HANDLE_VALUE)
                    CloseHandle(f);
                return;
            }
        }
        Sleep(1);
    }
    FAIL() << "file stays open";
}

// The file once nothing holds it any more; "<missing>" when there is none.
inline std::string ReadWhole(const std::wstring& path) {
    // A timeout is reported in there but does not stop the read below.
    WaitClosed(path);
    return PathFileExists(path.c_str()) ? TestReadFile(path) : "<missing>";
}

inline std::string LockAll(HFile file) {
    uint32_t bytes = 99;
    const char* data = (const char*)FileLock(file, &bytes);
    // Built from pointer and length, so zero bytes in the contents survive.
    std::string text(data, bytes);
    FileUnlock(file, data);
    return text;
}

// Lines logged while it lives.
struct LogCapture {
    LogQueueReader* reader = LogQueueOpen(0);
    ~LogCapture() { LogQueueClose(reader); }
    // Reads until the queue runs dry, so a second call gives only the lines logged in between.
    std::vector<std::pair<unsigned, std::wstring>> Lines() {
        std::vector<std::pair<unsigned, std::wstring>> lines;
        unsigned severity;
        while (const wchar_t* text = LogQueueRead(reader, &severity))
            lines.push_back({severity, text});
        return lines;
    }
    // Uses up the pending lines whether they match or not; to look for two messages, search one
    // result of Lines().
    bool Has(unsigned severity, const wchar_t* part) {
        for (auto& line : Lines())
            if (line.first == severity && line.second.find(part) != std::wstring::npos)
                return true;
        return false;
    }
};

