/*
 * Shared helpers for the file client tests, built around one archive per process that is opened on
 * first use. That first call also makes it the default archive; FcTestDeliver does not make the
 * call itself.
 */
#include "fctest.h"
#include "base/rtl/mem.h"
#include "net/file/fcarchive.h"
#include "net/file/fcsrv.h"
#include "vxtest.h"
#include <windows.h>

HArchive FcTestArchive() {
    static HArchive s_archive = [] {
        std::wstring path = TestDataDir() + L"filecli.dat";
        // A file left by an earlier run would carry its contents into this one.
        DeleteFileW(path.c_str());
        unsigned error = 0;
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        if (archive)
            ArchiveSetDefault(archive);
        return archive;
    }();
    return s_archive;
}

void FcTestDelete(std::initializer_list<uint32_t> fileIds) {
    for (uint32_t id : fileIds)
        ArchiveDeleteFile(FcTestArchive(), id);
}

// A missing file, a failed open and an empty file all give "".
std::string FcTestRead(uint32_t fileId) {
    if (!ArchiveFileExists(FcTestArchive(), fileId, 0))
        return "";
    HFile file = FileOpenStream(FcTestArchive(), fileId, 0, FILE_OPEN_READ, nullptr);
    if (!file)
        return "";
    uint32_t    bytes = 0;
    const void* data  = FileLock(file, &bytes);
    std::string out(data ? (const char*)data : "", data ? bytes : 0);
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return out;
}

bool FcTestWait(const std::function<bool()>& done, unsigned deadlineMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (GetTickCount() - start > deadlineMs)
            return done();
        Sleep(5);
    }
    return true;
}

// Low byte first: 0x01020304 becomes 04 03 02 01.
std::string FcTestWords(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back((char)(w >> (8 * i)));
    return out;
}

std::string FcTestContent(uint32_t fileId, size_t bytes) {
    std::string out(bytes, '\0');
    // Seeded by the id alone, so a shorter content is a prefix of a longer one.
    uint32_t x = fileId * 2654435761u + 1;
    for (size_t i = 0; i < bytes; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = (char)(x >> 16);
    }
    return out;
}

unsigned FcTestDeliver(uint32_t fileId, const std::string& data, bool badCrc) {
    uint8_t* copy = (uint8_t*)MEM_ALLOC_COPY(data.data(), data.size(), 0);
    // Flipping one bit guarantees a mismatch.
    uint32_t crc  = FcArchiveFileCrc(fileId, data.data(), (uint32_t)data.size()) ^ (badCrc ? 1u : 0u);
    return FileCliFileReceived(fileId, crc, (uint32_t)data.size(), (uint32_t)data.size(), copy);
}
