// Whole-file text on the host, over in-memory files (hostfile.h).  The text
// rules are the file layer's: UTF-16 with the mark 0xFFFE as it is, with
// 0xFEFF swapped, an odd last byte dropped; anything else ANSI text up to its
// first zero, behind an added mark.  Always terminated.
#include "base/rtl/textfile.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/osstr.h"
#include "fuzz/host/hostfile.h"

#include <stdlib.h>
#include <string.h>

// Keeps named byte blocks in a fixed table and turns them into 16-bit text on demand. The HostFile
// functions fill, read and empty that table, and TextFileWrite stores through the same path, so
// what is written can be opened again by name. TextFileOpen decodes a stored block into its own
// allocation, which TextFileLock lends out until TextFileClose frees it. Replacing or removing the
// stored file therefore leaves an open text intact. The table has no lock.
struct TextFile {
    wchar_t* text;   // mark, text, terminator
    unsigned chars;  // with the mark, without the terminator
};

namespace {
struct HostFile {
    wchar_t* path;
    uint8_t* data;
    size_t   bytes;
};
}  // namespace

constexpr unsigned HOST_FILES = 16;
// A null path marks a free slot; a used slot owns both its path and its data.
static HostFile s_files[HOST_FILES];

// Counts 16-bit units by hand, since the C library's wide functions expect 32-bit ones.
static size_t PathUnits(const wchar_t* path) {
    size_t n = 0;
    while (path[n])
        ++n;
    return n;
}

// Looks through the whole table before taking the first free slot, so a name is never entered
// twice. Null means not found or, when creating, a full table.
static HostFile* FindFile(const wchar_t* path, bool create) {
    size_t units = PathUnits(path);
    HostFile* empty = nullptr;
    for (HostFile& f : s_files) {
        if (!f.path) {
            if (!empty)
                empty = &f;
        } else if (PathUnits(f.path) == units && !memcmp(f.path, path, units * sizeof(wchar_t))) {
            return &f;
        }
    }
    if (!create || !empty)
        return nullptr;
    empty->path = (wchar_t*)malloc((units + 1) * sizeof(wchar_t));
    memcpy(empty->path, path, (units + 1) * sizeof(wchar_t));
    empty->data = nullptr;
    empty->bytes = 0;
    return empty;
}

void HostFileSet(const wchar_t* path, const void* data, size_t bytes) {
    HostFile* f = FindFile(path, true);
    if (!f)
        abort();  // more files than the harness ever needs
    free(f->data);
    // An empty file still gets a block, so HostFileGet can tell it from a missing one by the
    // pointer.
    f->data = (uint8_t*)malloc(bytes ? bytes : 1);
    if (bytes)
        memcpy(f->data, data, bytes);
    f->bytes = bytes;
}

const uint8_t* HostFileGet(const wchar_t* path, size_t* bytes) {
    HostFile* f = FindFile(path, false);
    *bytes = f ? f->bytes : 0;
    return f ? f->data : nullptr;
}

void HostFileRemoveAll() {
    for (HostFile& f : s_files) {
        free(f.path);
        free(f.data);
        f = HostFile{};
    }
}

TextFile* TextFileOpen(const wchar_t* path) {
    ASSERT(path);
    HostFile* f = FindFile(path, false);
    if (!f || f->bytes >= 0x80000000u)
        return nullptr;
    const uint8_t* in = f->data;
    uint32_t bytes = (uint32_t)f->bytes;
    TextFile* file = (TextFile*)MEM_ALLOC(sizeof(TextFile), MEM_FLAG_ZERO);
    bool marked = bytes >= 2 && in[0] == 0xFF && in[1] == 0xFE;
    bool swapped = bytes >= 2 && in[0] == 0xFE && in[1] == 0xFF;
    if (marked || swapped) {
        uint32_t units = bytes / 2;
        file->text = (wchar_t*)MEM_ALLOC((units + 1) * sizeof(wchar_t), 0);
        for (uint32_t i = 0; i < units; ++i) {
            // The flag shifts the index: bytes FE FF give lo = FF and hi = FE, so either byte
            // order yields 0xFEFF as the first unit.
            uint8_t lo = in[2 * i + swapped], hi = in[2 * i + !swapped];
            file->text[i] = (wchar_t)(lo | (hi << 8));
        }
        file->chars = units;
    } else {
        uint32_t len = 0;
        while (len < bytes && in[len])
            ++len;
        char* ansi = (char*)MEM_ALLOC(len + 1, 0);
        memcpy(ansi, in, len);
        ansi[len] = 0;
        // Room for mark and terminator: "ab" takes four units and chars becomes 3. An empty file
        // gives the mark alone.
        file->text = (wchar_t*)MEM_ALLOC((len + 2) * sizeof(wchar_t), 0);
        file->text[0] = 0xFEFF;
        file->chars = 1 + OsStrAnsiToWide(file->text + 1, ansi, len + 1);
        MemFree(ansi);
    }
    file->text[file->chars] = 0;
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
    HostFileSet(path, data, bytes);
    return true;
}

const wchar_t* TextFileGetCommandLine() { return OsGetCommandLine(); }
