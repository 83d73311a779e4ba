/*
 * Fills material sources with bytes, read lazily from a named file or copied from memory, and
 * shares them between callers. A request by name creates a source and a record that point at each
 * other, and the record waits in a pending list until IGrMaterialFileLoad has opened, read and
 * closed its file. The per-frame poll drives that load without blocking; a chunk lookup drives it
 * in blocking mode. Cache() holds the tables, the list and the counts that all of these work on.
 */
#include "engine/gr/grmtlsrc.h"

#include "base/rtl/file.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/gr/grmtlfile.h"

#include <stddef.h>

struct CIGrMaterialFile {
    wchar_t*                m_name = nullptr;
    uint32_t                m_fileId = 0;       // the archive file the name encodes, or 0
    HFile                   m_file = nullptr;   // open while the read is outstanding
    CIGrMaterialSource*     m_source = nullptr; // owns this record
    bool                    m_downloadAsked = false;
    CHashLink               m_hashLink;
    // Linked from creation until the load completes; an unlinked record counts as finished and is
    // not read again.
    TLink<CIGrMaterialFile> m_pendingLink;
};

namespace {

struct FileCache {
    THashTable<CIGrMaterialFile> names{LinkOffsetOf(&CIGrMaterialFile::m_hashLink)};
    TList<CIGrMaterialFile>      pending{LinkOffsetOf(&CIGrMaterialFile::m_pendingLink)};
    THashTable<CIGrMaterialSource> sources{LinkOffsetOf(&CIGrMaterialSource::m_hashLink)};
    GrMaterialDownloadFunc       download = nullptr;
    unsigned                     records = 0;
    unsigned                     opens = 0;
};

FileCache& Cache() {
    static FileCache s_cache;
    return s_cache;
}

// Clears the source's back pointer before the record is freed, so that neither a later load nor
// the source's destructor reaches it again. The caller must not touch the record afterwards.
void RecordDestroy(CIGrMaterialFile* record) {
    if (record->m_file)
        HandleClose(record->m_file);
    if (record->m_source && record->m_source->m_file == record)
        record->m_source->m_file = nullptr;
    MemFree(record->m_name);
    delete record;  // its links leave the caches
    --Cache().records;
}

}  // namespace

CIGrMaterialSource::CIGrMaterialSource() : m_data(4096) {}

CIGrMaterialSource::~CIGrMaterialSource() {
    if (m_file)
        RecordDestroy(m_file);
}

bool IGrMaterialFileNameIsSafe(const wchar_t* name) {
    if (!name || !*name)
        return false;
    if (ExtractArchiveFileId(name))
        return true;
    if (name[0] == L'\\' || name[0] == L'/' || StrChr(name, L':'))
        return false;
    // No part of the name may climb out of the program folder.
    const wchar_t* part = name;
    // The terminator is handled like a separator, so the last part is tested too: in "a\.." the
    // part starts at 2 and ends at 4, and is refused. In "a..b" the part is four characters long
    // and passes.
    for (const wchar_t* p = name;; ++p) {
        if (*p == L'\\' || *p == L'/' || !*p) {
            if (p - part == 2 && part[0] == L'.' && part[1] == L'.')
                return false;
            if (!*p)
                break;
            part = p + 1;
        }
    }
    return true;
}

void FileNameInit(const wchar_t* path, wchar_t* out, unsigned outChars) {
    if (!outChars)
        return;
    if (!path) {
        out[0] = 0;
        return;
    }
    // The width of 8 includes the prefix, so id 0x1234 is shown as "0x001234".
    if (uint32_t fileId = ExtractArchiveFileId(path))
        StrPrintf(out, outChars, L"%#08x", fileId);
    else
        StrCopy(out, path, outChars);
}

void GrMaterialSetDownloadFunc(GrMaterialDownloadFunc func) { Cache().download = func; }

CIGrMaterialSource* IGrMaterialSourceFromFile(const wchar_t* name, bool* isNew) {
    FileCache& cache = Cache();
    uint32_t hash = StrHash(name);
    *isNew = false;
    // A name whose file was refused or not found has lost its record, so asking for it again
    // builds a new source and tries the file again.
    CIGrMaterialFile* record =
        cache.names.Find(hash, [&](const CIGrMaterialFile* r) { return !StrCmp(r->m_name, name); });
    if (record) {
        record->m_source->AddRef();
        return record->m_source;
    }
    auto* source = new CIGrMaterialSource;
    record = new CIGrMaterialFile;
    record->m_name = StrDup(name);
    record->m_fileId = ExtractArchiveFileId(name);
    record->m_source = source;
    source->m_file = record;
    cache.names.Add(record, hash);
    cache.pending.LinkTail(record);
    ++cache.records;
    // The record and the tables take no reference, so this one belongs to the caller.
    source->AddRef();
    *isNew = true;
    return source;
}

CIGrMaterialSource* IGrMaterialSourceFromMemory(uint32_t bytes, const void* data) {
    FileCache& cache = Cache();
    uint32_t hash = HashBytes(data, bytes);
    CIGrMaterialSource* source = cache.sources.Find(hash, [&](const CIGrMaterialSource* s) {
        return s->Bytes() == bytes && !MemCmp(s->Data(), data, bytes);
    });
    if (!source) {
        source = new CIGrMaterialSource;
        source->m_data.Assign((const uint8_t*)data, bytes);
        cache.sources.Add(source, hash);
    }
    source->AddRef();
    return source;
}

// The record's state lies in two fields: linked without m_file means not opened yet, linked with
// m_file means the read is outstanding, and unlinked means finished. Each call moves on as far as
// it can, and a later call resumes from there.
int IGrMaterialFileLoad(CIGrMaterialSource* source, bool blocking) {
    CIGrMaterialFile* record = source ? source->m_file : nullptr;
    if (!record || !record->m_pendingLink.IsLinked())
        return 1;
    FileCache& cache = Cache();
    if (!record->m_file) {
        if (!IGrMaterialFileNameIsSafe(record->m_name)) {
            LogMsg(LOG_WARNING, "Material '%S' file name refused", record->m_name);
            RecordDestroy(record);
            return 0;
        }
        record->m_file = FileOpenPath(record->m_name, FILE_OPEN_READ, nullptr);
        if (!record->m_file) {
            if (record->m_fileId) {
                // Not downloaded yet: asked for once, looked at again each frame.
                if (!record->m_downloadAsked && cache.download) {
                    // Set before the call, so that a load made from within the callback does not
                    // ask a second time.
                    record->m_downloadAsked = true;
                    cache.download(record->m_fileId);
                }
                return 1;
            }
            LogMsg(LOG_WARNING, "Material '%S' file not found", record->m_name);
            RecordDestroy(record);
            return 0;
        }
        ++cache.opens;
        record->m_pendingLink.Unlink();
        cache.pending.LinkTail(record);
    }
    if (!blocking && !FileIsReady(record->m_file))
        return 1;

    uint32_t bytes = 0;
    const uint8_t* data = (const uint8_t*)FileLock(record->m_file, &bytes);
    if (const char* reason = AmatCheckHeader(data, data ? bytes : 0)) {
        wchar_t display[260];
        FileNameInit(record->m_name, display, 260);
        LogMsg(LOG_WARNING, "Failed to load material from '%S': %s", display, reason);
        // A bad file keeps its record with empty data and still leaves the pending list below, so
        // it is neither read nor reported again while the source lives.
        source->m_data.Clear();
    } else {
        source->m_data.Assign(data, bytes);
    }
    FileUnlock(record->m_file, data);
    HandleClose(record->m_file);
    record->m_file = nullptr;
    record->m_pendingLink.Unlink();
    return 1;
}

void IGrMaterialFilePollAll() {
    TList<CIGrMaterialFile>& pending = Cache().pending;
    CIGrMaterialFile* last = pending.Tail();
    for (CIGrMaterialFile* record = pending.Head(); record;) {
        // The next record is taken first because the load may destroy this one or move it to the
        // tail. Stopping at the old tail keeps moved records from a second visit: with A and B
        // pending, opening A gives B, A, and the walk ends after B.
        CIGrMaterialFile* next = record == last ? nullptr : pending.Next(record);
        IGrMaterialFileLoad(record->m_source, false);
        record = next;
    }
}

bool IGrMaterialSourceIsWaiting(const CIGrMaterialSource* source) {
    const CIGrMaterialFile* record = source ? source->m_file : nullptr;
    // Also true before the first load attempt, since a new archive record is linked and unopened
    // as well.
    return record && record->m_pendingLink.IsLinked() && !record->m_file && record->m_fileId;
}

const uint8_t* IGrMaterialFindChunk(CIGrMaterialSource* source, uint32_t chunkId, uint32_t* bytesLeft) {
    *bytesLeft = 0;
    if (!source)
        return nullptr;
    if (source->m_file && !IGrMaterialFileLoad(source, true))
        source->m_data.Clear();
    // An archive file still pending leaves the data empty, so the caller gets null just as for an
    // absent chunk. With 100 bytes and the chunk at 40, *bytesLeft is 60, later chunks included.
    uint32_t at = AmatFindChunk(source->Data(), source->Bytes(), chunkId);
    if (at == AMAT_NO_CHUNK)
        return nullptr;
    *bytesLeft = source->Bytes() - at;
    return source->Data() + at;
}

uint32_t IGrMaterialSourceGetValue(const CIGrMaterialSource* source, uint32_t level) {
    return source && level < 4 ? source->m_preload[level] : 0xFFFFFFFFu;
}

const wchar_t* IGrMaterialSourceGetName(const CIGrMaterialSource* source) {
    return source && source->m_file ? source->m_file->m_name : L"";
}

unsigned IGrMaterialFileGetRecordCount() { return Cache().records; }
unsigned IGrMaterialFileGetOpenCount() { return Cache().opens; }
