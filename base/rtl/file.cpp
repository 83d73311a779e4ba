/*
 * Gives archive content and OS files one handle interface on top of the Exe* calls. A handle made
 * here refers to a CFileObject holding either an archive or a standalone file; a nonzero m_fileId
 * marks a file inside an archive. FileOpenPath and FileDeletePath first try the path as an id
 * string, which leads to the default archive, and otherwise resolve it as an OS path. Locks must
 * be returned before the last handle closes, because the destructor then gives up the stream, the
 * archive reference or the standalone file.
 */
#include "base/rtl/file.h"
#include "base/rtl/err.h"
#include "base/rtl/ospath.h"
#include "base/rtl/exe/exemanager.h"
#include "base/rtl/prop.h"

#include <windows.h>

static const uint32_t FILE_KEY = HandleKey("file");
// A path unit runs from 0x100 to 0xFFFF, which gives 0xFF00 values; none of them can be the
// terminator or an ASCII character.
static const uint32_t ID_UNITS = 0xFF00;
static const wchar_t  ID_BASE = 0x100;

namespace {
// Behind HFile and HArchive.
class CFileObject : public CHandleObject {
public:
    ~CFileObject() override;

    ExeArchiveFile*    m_archive = nullptr;
    ExeStandaloneFile* m_standalone = nullptr;
    // Stays 0 in an archive object and in a standalone file.
    uint32_t           m_fileId = 0;
    unsigned           m_stream = 0;
    unsigned           m_flags = 0;
    ExeOpenStream*     m_opened = nullptr;  // the stream this object holds open
    // Counts FileLock calls not yet matched by FileUnlock. It is not atomic, so it relies on one
    // thread using the handle at a time.
    long               m_lockCount = 0;
};
}  // namespace

// Holds no reference: the destructor clears it when the archive object goes, and calls that rely
// on a default then act as if none had been set.
static CFileObject* s_defaultArchive;
static volatile LONG s_fatalExit;

CFileObject::~CFileObject() {
    ASSERT_TEXT(!m_lockCount, "!m_lockCount");
    if (s_defaultArchive == this) {
        ASSERT(PropIsDefault());
        s_defaultArchive = nullptr;
    }
    if (m_standalone) {
        ExeStandaloneClose(m_standalone);
    } else if (m_fileId) {
        // The stream is closed before the archive reference is released, since the close still
        // works on m_archive.
        ExeArchiveCloseFile(m_archive, &m_opened);
        ExeArchiveRelease(m_archive);
    } else {
        ExeArchiveRelease(m_archive);
    }
}

static CFileObject* FileGet(HandleRecord* handle) {
    CFileObject* filePtr = HandleGet<CFileObject>(handle, FILE_KEY);
    ASSERT(filePtr);
    ASSERT_TEXT((filePtr->m_archive != nullptr) != (filePtr->m_standalone != nullptr),
                "(m_archive != NULL) != (m_standalone != NULL)");
    return filePtr;
}

// The archive object of a handle, or the default one.
static CFileObject* ArchiveGet(HArchive archive) {
    if (!archive)
        return s_defaultArchive;
    CFileObject* archivePtr = HandleGet<CFileObject>(archive, FILE_KEY);
    ASSERT(archivePtr);
    // HFile and HArchive share FILE_KEY, so the key check cannot tell them apart; the zero
    // m_fileId does.
    ASSERT_TEXT(archivePtr->m_archive && !archivePtr->m_fileId, "archivePtr");
    return archivePtr;
}

static void SetError(unsigned* error, unsigned value) {
    if (error)
        *error = value;
}

// File ids as path strings.
void FileIdToPath(uint32_t fileId, wchar_t path[3]) {
    ASSERT(fileId);
    ASSERT(fileId <= FILE_ID_MAX);
    // Ids start at 1, so id 1 gives 0x100, 0x100 and id 0xFF01 gives 0x100, 0x101. FILE_ID_MAX
    // gives 0xFFFF, 0xFFFF, the last pair that fits.
    path[0] = (wchar_t)((fileId - 1) % ID_UNITS + ID_BASE);
    path[1] = (wchar_t)((fileId - 1) / ID_UNITS + ID_BASE);
    path[2] = 0;
}

void FileIdToPath(uint32_t fileId, unsigned stream, wchar_t path[4]) {
    ASSERT(stream <= 0xFF);
    FileIdToPath(fileId, path);
    // Stream 0 keeps the two-unit form that FileIdToPath has already terminated; stream 5 adds the
    // unit 0x105.
    if (stream) {
        path[2] = (wchar_t)(ID_BASE + stream);
        path[3] = 0;
    }
}

uint32_t ExtractArchiveFileId(const wchar_t* path, unsigned* stream) {
    if (stream)
        *stream = 0;
    // The tests run left to right, so a string shorter than two units stops at its terminator and
    // is not read beyond it.
    if (!path || path[0] < ID_BASE || path[1] < ID_BASE)
        return 0;
    if (path[2] && (path[2] < ID_BASE || path[3]))
        return 0;
    if (stream)
        *stream = path[2] & 0xFF;
    // The constant is 0x100 * 0xFF00 + 0x100 - 1: it takes out both bases and puts back the 1 that
    // FileIdToPath subtracted. For 0x100, 0x101 this is 0x100 + 0xFFFF00 - 0xFF00FF = 0xFF01.
    return (uint32_t)path[0] + (uint32_t)path[1] * ID_UNITS - 0xFF00FF;
}

// Archives.
static HandleRecord* FileRegister(CFileObject* object, const char* typeName) {
    return HandleCreate(object, typeName, FILE_KEY);
}

HArchive ArchiveOpen(const wchar_t* path, unsigned flags, unsigned* error, FileProgressProc progress) {
    // An id string is refused here: an archive is opened as an OS file, not as content of the
    // default archive.
    if (NEVER(!path) || ExtractArchiveFileId(path)) {
        SetError(error, FILE_ERROR_BAD_ARG);
        return nullptr;
    }
    wchar_t fullPath[MAX_PATH];
    if (!PathFromString(fullPath, path, MAX_PATH)) {
        SetError(error, FILE_ERROR_BAD_PATH);
        return nullptr;
    }
    unsigned result = FILE_SUCCESS;
    ExeArchiveFile* archive = ExeArchiveOpen(fullPath, flags, &result, progress);
    SetError(error, result);
    if (!archive)
        return nullptr;
    CFileObject* object = new CFileObject;
    // No reference is added although the destructor releases one; the object takes over the one
    // that came with ExeArchiveOpen.
    object->m_archive = archive;
    // Reading is granted whatever the caller asked for, so the access check in
    // FileOpenArchiveStream can only trip on writing.
    object->m_flags = flags | FILE_OPEN_READ;
    return (HArchive)FileRegister(object, "HArchive");
}

void ArchiveSetDefault(HArchive archive) {
    ASSERT(PropIsDefault());
    // Null has to be handled here, as ArchiveGet would answer it with the present default instead
    // of clearing it.
    s_defaultArchive = archive ? ArchiveGet(archive) : nullptr;
}

static HFile FileOpenArchiveStream(CFileObject* source, uint32_t fileId, unsigned stream, unsigned flags,
                                   unsigned* error) {
    // source is null when the caller named no archive and no default is set.
    if (!source || !fileId || stream > 0xFF) {
        SetError(error, FILE_ERROR_BAD_ARG);
        return nullptr;
    }
    ASSERT_TEXT(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source->m_flags),
                "!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.m_flags)");
    ExeOpenStream* opened = nullptr;
    if (!ExeArchiveOpenFile(source->m_archive, fileId, stream, flags, &opened)) {
        SetError(error, FILE_ERROR_NOT_FOUND);
        return nullptr;
    }
    CFileObject* object = new CFileObject;
    // The file shares the manager's archive and not the source object, so the HArchive may be
    // closed while the file stays open.
    object->m_archive = source->m_archive;
    ExeArchiveAddRef(object->m_archive);  // a file opened for writing holds no stream yet
    object->m_fileId = fileId;
    object->m_stream = stream;
    object->m_flags = flags;
    object->m_opened = opened;
    SetError(error, FILE_SUCCESS);
    return (HFile)FileRegister(object, "HFile");
}

HFile FileOpen(uint32_t fileId, unsigned flags, unsigned* error) {
    ASSERT(fileId);
    return FileOpenArchiveStream(s_defaultArchive, fileId, 0, flags, error);
}

HFile FileOpenStream(HArchive archive, uint32_t fileId, unsigned stream, unsigned flags, unsigned* error) {
    return FileOpenArchiveStream(ArchiveGet(archive), fileId, stream, flags, error);
}

HFile FileOpenPath(const wchar_t* path, unsigned flags, unsigned* error) {
    if (NEVER(!path)) {
        SetError(error, FILE_ERROR_BAD_ARG);
        return nullptr;
    }
    unsigned stream;
    // ExtractArchiveFileId sets stream before its first return, so it has a value on both
    // outcomes.
    if (uint32_t fileId = ExtractArchiveFileId(path, &stream))
        return FileOpenArchiveStream(s_defaultArchive, fileId, stream, flags, error);
    wchar_t fullPath[MAX_PATH];
    if (!PathFromString(fullPath, path, MAX_PATH)) {
        SetError(error, FILE_ERROR_BAD_PATH);
        return nullptr;
    }
    unsigned result = FILE_SUCCESS;
    ExeStandaloneFile* standalone = ExeStandaloneOpen(fullPath, flags, &result);
    SetError(error, result);
    if (!standalone)
        return nullptr;
    CFileObject* object = new CFileObject;
    object->m_standalone = standalone;
    object->m_flags = flags;
    return (HFile)FileRegister(object, "HFile");
}

bool ArchiveFileExists(HArchive archive, uint32_t fileId, unsigned stream) {
    CFileObject* source = ArchiveGet(archive);
    if (!source || !fileId || stream > 0xFF)
        return false;
    return ExeArchiveFileExists(source->m_archive, fileId, stream);
}

bool ArchiveFileExists(HArchive archive, const wchar_t* path) {
    unsigned stream;
    uint32_t fileId = ExtractArchiveFileId(path, &stream);
    return fileId && ArchiveFileExists(archive, fileId, stream);
}

bool FileDeletePath(const wchar_t* path, unsigned* error) {
    if (NEVER(!path)) {
        SetError(error, FILE_ERROR_BAD_ARG);
        return false;
    }
    // Only the id is taken from the string; a stream named in it is not passed on.
    if (uint32_t fileId = ExtractArchiveFileId(path)) {
        if (!s_defaultArchive) {
            SetError(error, FILE_ERROR_BAD_ARG);
            return false;
        }
        bool deleted = ExeArchiveDeleteFile(s_defaultArchive->m_archive, fileId);
        SetError(error, deleted ? FILE_SUCCESS : FILE_ERROR_NOT_FOUND);
        return deleted;
    }
    wchar_t fullPath[MAX_PATH];
    if (!PathFromString(fullPath, path, MAX_PATH)) {
        SetError(error, FILE_ERROR_BAD_PATH);
        return false;
    }
    return ExeStandaloneDelete(fullPath, error);
}

bool ArchiveDeleteFile(HArchive archive, uint32_t fileId) {
    ASSERT(fileId);
    CFileObject* source = ArchiveGet(archive);
    return source && fileId && ExeArchiveDeleteFile(source->m_archive, fileId);
}

// Both outputs are zeroed before the archive is looked up, so a call with no archive returns false
// and leaves 0 and 0.
bool ArchiveGetFileIdRange(HArchive archive, uint32_t fileId, uint32_t* lowestFileId, uint32_t* highestFileId) {
    ASSERT(lowestFileId);
    ASSERT(highestFileId);
    *lowestFileId = 0;
    *highestFileId = 0;
    ASSERT(fileId);
    CFileObject* source = ArchiveGet(archive);
    return source && fileId && ExeArchiveGetFileIdRange(source->m_archive, fileId, lowestFileId, highestFileId);
}

void ArchiveSetFlushMode(HArchive archive, bool on) {
    if (CFileObject* source = ArchiveGet(archive))
        ExeArchiveSetFlushMode(source->m_archive, on);
}

// For a file inside an archive this is the time of the archive, so files of one archive report the
// same value.
uint64_t FileGetInfo64(HandleRecord* file) {
    CFileObject* filePtr = FileGet(file);
    return filePtr->m_archive ? ExeArchiveGetWriteTime(filePtr->m_archive) : ExeFileGetWriteTime(filePtr->m_standalone);
}

void* FileGetSource(HandleRecord* file) {
    CFileObject* filePtr = FileGet(file);
    return filePtr->m_archive ? (void*)filePtr->m_archive : (void*)filePtr->m_standalone;
}

static CFileObject* FileGetForReading(HFile file) {
    CFileObject* filePtr = FileGet(file);
    ASSERT_TEXT(filePtr->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    // An HArchive passes the test above because ArchiveOpen sets the read flag; the id test is
    // what rejects it.
    ASSERT_TEXT(filePtr->m_standalone || filePtr->m_fileId, "m_fileId");
    return filePtr;
}

bool FileIsReady(HFile file) {
    CFileObject* filePtr = FileGetForReading(file);
    if (filePtr->m_standalone)
        return ExeStandaloneIsReady(filePtr->m_standalone);
    // Opened for writing too, a stream that did not exist yet reads as empty.
    return !filePtr->m_opened || ExeArchiveFileIsReady(filePtr->m_archive, filePtr->m_opened);
}

const void* FileLock(HFile file, uint32_t* bytes) {
    ASSERT(bytes);
    CFileObject* filePtr = FileGetForReading(file);
    const void* data;
    if (filePtr->m_standalone)
        data = ExeStandaloneLock(filePtr->m_standalone, bytes);
    else if (filePtr->m_opened)
        data = ExeArchiveLockFile(filePtr->m_archive, filePtr->m_opened, bytes);
    else
        data = ExeArchiveLockEmpty(bytes);
    // The lock on empty contents counts too, so it needs its FileUnlock like the others.
    ++filePtr->m_lockCount;
    return data;
}

// Takes its lock through FileLock, so the count rises once. The raw size stays in dataBytes, and
// *bytes gets the size of the text.
const void* FileLockText(HFile file, uint32_t* bytes) {
    ASSERT(bytes);
    uint32_t dataBytes = 0;
    const void* data = FileLock(file, &dataBytes);
    return ExeFileDataToText(data, dataBytes, bytes);
}

void FileUnlock(HFile file, const void* data) {
    CFileObject* filePtr = FileGet(file);
    ASSERT(data);
    ASSERT(filePtr->m_lockCount);
    --filePtr->m_lockCount;
    // The manager is given only the data pointer, so it must be the one the lock call returned.
    ExeFileUnlock(data);
}

bool FileWrite(HFile file, const void* buffer, uint32_t bytes) {
    CFileObject* filePtr = FileGet(file);
    ASSERT_TEXT(filePtr->m_flags & FILE_OPEN_WRITE, "m_flags & FILE_OPEN_WRITE");
    ASSERT_TEXT(buffer || !bytes, "buffer");
    if (filePtr->m_standalone)
        return ExeStandaloneWrite(filePtr->m_standalone, buffer, bytes, (filePtr->m_flags & FILE_OPEN_SAFE_REPLACE) != 0);
    ASSERT_TEXT(filePtr->m_fileId, "m_fileId");
    // m_opened goes by address because a handle opened for writing may hold no stream yet. The
    // result here is true in every case; only the standalone branch can report a failed write.
    ExeArchiveWriteFile(filePtr->m_archive, filePtr->m_fileId, filePtr->m_stream, buffer, bytes, 0,
                        &filePtr->m_opened);
    return true;
}

// Nothing clears the flag once it is set.
void FileMarkFatalExit() { InterlockedExchange(&s_fatalExit, 1); }
bool FileIsFatalExit() { return s_fatalExit != 0; }
