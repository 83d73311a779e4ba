#include "base/rtl/textfile.h"
#include "base/os/win32/exe/errdump/err.h"
#include "base/os/win32/exe/mem.h"
#include "base/os/win32/osstr.h"

#include <windows.h>
#include <stdint.h>

constexpr wchar_t TEXT_BOM = 0xFEFF;

struct TextFile {
    wchar_t* text;  // mark, text, terminator
    unsigned chars; // with the mark, without the terminator
};

// A path of two or three units of 0x100 and above names an archive file id,
// which needs the data archive.
static bool PathIsArchiveId(const wchar_t* path) {
    if (path[0] < 0x100 || path[1] < 0x100)
        return false;
    return !path[2] || (path[2] >= 0x100 && !path[3]);
}

static wchar_t* TextAlloc(uint64_t units) {
    // Refused rather than wrapped when the size does not fit the heap.
    if (units > MAX_ALLOC / sizeof(wchar_t))
        return nullptr;
    return (wchar_t*)MEM_ALLOC((size_t)units * sizeof(wchar_t), 0);
}

// UTF-16 in either byte order stays UTF-16; any other data is ANSI text up to
// its first zero.  An odd trailing byte of UTF-16 is not part of the text.
// data holds a zero behind its bytes.
static TextFile* TextFromData(const uint8_t* data, uint32_t bytes) {
    TextFile* file = (TextFile*)MEM_ALLOC(sizeof(TextFile), MEM_FLAG_ZERO);
    if (bytes >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        bool swap = data[0] == 0xFE;
        uint32_t units = bytes / 2;
        file->text = TextAlloc((uint64_t)units + 1);
        if (!file->text) {
            MemFree(file);
            return nullptr;
        }
        for (uint32_t i = 0; i < units; ++i) {
            uint8_t lo = data[2 * i + (swap ? 1 : 0)], hi = data[2 * i + (swap ? 0 : 1)];
            file->text[i] = (wchar_t)(lo | (hi << 8));
        }
        file->chars = units;
    } else {
        // An ANSI character never takes more than one UTF-16 unit.
        uint32_t len = 0;
        while (len < bytes && data[len])
            ++len;
        file->text = TextAlloc((uint64_t)len + 2);
        if (!file->text) {
            MemFree(file);
            return nullptr;
        }
        file->text[0] = TEXT_BOM;
        file->chars = 1 + OsStrAnsiToWide(file->text + 1, (const char*)data, len + 1);
    }
    file->text[file->chars] = 0;
    return file;
}

TextFile* TextFileOpen(const wchar_t* path) {
    ASSERT(path);
    if (PathIsArchiveId(path))
        return nullptr;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    TextFile* file = nullptr;
    LARGE_INTEGER size;
    // A size of 4 GiB or more does not fit the 32-bit byte counts of a lock.
    if (GetFileSizeEx(h, &size) && size.QuadPart >= 0 && (uint64_t)size.QuadPart < 0x100000000ull &&
        (uint64_t)size.QuadPart <= MAX_ALLOC) {
        uint32_t bytes = (uint32_t)size.QuadPart;
        uint8_t* data = (uint8_t*)MEM_ALLOC((size_t)bytes + 1, 0);
        uint32_t got = 0;
        while (got < bytes) {
            DWORD n = 0;
            if (!ReadFile(h, data + got, bytes - got, &n, nullptr) || !n)
                break;
            got += n;
        }
        data[bytes] = 0;
        if (got == bytes)
            file = TextFromData(data, bytes);
        MemFree(data);
    }
    CloseHandle(h);
    return file;
}

const wchar_t* TextFileLock(TextFile* file, unsigned* chars) {
    ASSERT(file);
    ASSERT(chars);
    *chars = file->chars;
    return file->text;
}

void TextFileClose(TextFile* file) {
    if (!file)
        return;
    MemFree(file->text);
    MemFree(file);
}

bool TextFileWrite(const wchar_t* path, const void* data, unsigned bytes) {
    ASSERT(path);
    ASSERT(data || !bytes);
    if (PathIsArchiveId(path))
        return false;
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const uint8_t* p = (const uint8_t*)data;
    bool ok = true;
    while (ok && bytes) {
        DWORD n = 0;
        ok = WriteFile(h, p, bytes, &n, nullptr) && n;
        p += n;
        bytes -= n;
    }
    return CloseHandle(h) && ok;
}

const wchar_t* TextFileGetCommandLine() { return OsGetCommandLine(); }
