#include "base/rtl/textfile.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/osstr.h"
#include "base/rtl/file.h"

// The text stays locked from the first TextFileLock until the close.
struct TextFile {
    HFile          file;
    const wchar_t* text;   // mark, text, terminator
    unsigned       chars;  // with the mark, without the terminator
};

// The read starts at once; TextFileLock waits for it.
TextFile* TextFileOpen(const wchar_t* path) {
    ASSERT(path);
    HFile handle = FileOpenPath(path, FILE_OPEN_READ, nullptr);
    if (!handle)
        return nullptr;
    TextFile* file = (TextFile*)MEM_ALLOC(sizeof(TextFile), MEM_FLAG_ZERO);
    file->file = handle;
    return file;
}

const wchar_t* TextFileLock(TextFile* file, unsigned* chars) {
    ASSERT(file);
    ASSERT(chars);
    if (!file->text) {
        uint32_t bytes = 0;
        file->text = (const wchar_t*)FileLockText(file->file, &bytes);
        file->chars = bytes / sizeof(wchar_t);
    }
    *chars = file->chars;
    return file->text;
}

void TextFileClose(TextFile* file) {
    if (!file)
        return;
    if (file->text)
        FileUnlock(file->file, file->text);
    HandleClose(file->file);
    MemFree(file);
}

bool TextFileWrite(const wchar_t* path, const void* data, unsigned bytes) {
    ASSERT(path);
    ASSERT(data || !bytes);
    HFile file = FileOpenPath(path, FILE_OPEN_WRITE | FILE_OPEN_SAFE_REPLACE, nullptr);
    if (!file)
        return false;
    bool written = FileWrite(file, data, bytes);
    HandleClose(file);
    return written;
}

const wchar_t* TextFileGetCommandLine() { return OsGetCommandLine(); }
