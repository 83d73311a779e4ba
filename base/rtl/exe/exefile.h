// The file manager: every OS file the file layer opens, data archives and
// standalone files alike.  One object per full path, shared by every opener;
// each open file's whole contents live in one reference-counted buffer that
// is read and written through the platform's queued file operations.
//
// One manager-wide lock guards every object of this module.  It is never
// held while waiting for an operation or sleeping on the throttle.
#pragma once

#include <stdint.h>

// Open flags of the file layer.
enum : unsigned {
    FILE_OPEN_READ         = 1,
    FILE_OPEN_WRITE        = 2,
    FILE_OPEN_SAFE_REPLACE = 4,  // a standalone file's writes replace it crash-safely
    FILE_OPEN_SHARE_READ   = 8,  // a standalone file opened shared and read-only at once
};

// Result codes of opens and deletes: the platform's codes (2 to 5) and ours.
enum : unsigned {
    FILE_SUCCESS           = 0,
    FILE_ERROR_BAD_ARG     = 1,
    FILE_ERROR_NOT_FOUND   = 2,  // no such file, id or stream; not a disk file
    FILE_ERROR_BAD_PATH    = 3,  // also every unexpected system error
    FILE_ERROR_ACCESS      = 4,  // access denied, exists, or a delete failed
    FILE_ERROR_SHARING     = 5,  // also: open in the other kind, or open here when deleting
    FILE_ERROR_NOT_ARCHIVE = 6,  // no valid archive, and it cannot become one
};

struct ExeStandaloneFile;

// Releases a lock taken by any of the manager's lock operations.
void ExeFileUnlock(const void* data);

// The locked data as UTF-16 text that starts with the mark 0xFEFF: UTF-16
// with the mark is returned as it is, UTF-16 with the swapped mark is
// byte-swapped, anything else is ANSI text up to its first zero.  The result
// is locked in place of the data (the data's lock is handed over); *charBytes
// counts its bytes, mark included.  A zero unit always follows the text.
const void* ExeFileDataToText(const void* data, uint32_t bytes, uint32_t* charBytes);

// Standalone files.
ExeStandaloneFile* ExeStandaloneOpen(const wchar_t* fullPath, unsigned flags, unsigned* error);
void               ExeStandaloneClose(ExeStandaloneFile* file);
bool               ExeStandaloneIsReady(ExeStandaloneFile* file);
// The whole contents; waits for the read.  A file that could not be read
// locks as no data (0 bytes; the failure is logged).
const void*        ExeStandaloneLock(ExeStandaloneFile* file, uint32_t* bytes);
// Replaces the contents.  Writes are issued one at a time in call order.
// False only when a safe replace failed: the file keeps its old contents.
bool               ExeStandaloneWrite(ExeStandaloneFile* file, const void* data, uint32_t bytes, bool safeReplace);
// Deletes an OS file that is not open here.
bool               ExeStandaloneDelete(const wchar_t* fullPath, unsigned* error);
uint64_t           ExeFileGetWriteTime(ExeStandaloneFile* file);

// Whether the manager holds the path open (operations may keep a file open
// for a moment after its last caller closed it).
bool ExeFileIsOpen(const wchar_t* fullPath);

// Limit of the bytes of issued reads and writes still in flight (0 = none).
void     ExeFileSetThrottle(uint32_t bytes);
uint64_t ExeFileGetBytesInFlight();

// The platform operations the manager uses; tests may stand in for them.
struct OsFile;
struct FileOpInfo;
typedef void (*FileNotifyProc)(OsFile* file, unsigned code, FileOpInfo* info, void** param);
struct ExeFileIo {
    OsFile* (*open)(const wchar_t* fullPath, FileNotifyProc notifyProc, unsigned* error, unsigned flags,
                    unsigned reserved, void* notifyParam, uint64_t* size, uint64_t* lastWriteTime);
    unsigned (*read)(OsFile* file, void* buffer, uint64_t offset, unsigned bytes, unsigned flags, uintptr_t user,
                     FileOpInfo* result);
    unsigned (*write)(OsFile* file, const void* buffer, uint64_t offset, unsigned bytes, unsigned flags,
                      uintptr_t user, FileOpInfo* result);
    unsigned (*flush)(OsFile* file, unsigned notify, uint64_t finalSize, uintptr_t user);
    unsigned (*notify)(OsFile* file, unsigned notify, uintptr_t user);
    bool (*waitOp)(OsFile* file, unsigned key, unsigned timeoutMs);
    void (*close)(OsFile* file, uint64_t finalSize);
    bool (*deleteFile)(const wchar_t* fullPath);
    // Replaces `to` by `from` and makes the change durable.
    bool (*replace)(const wchar_t* from, const wchar_t* to);
};
// The platform's own operations.
const ExeFileIo& ExeFileIoPlatform();
// Installs a stand-in (null: the platform's); only while no file is open.
void ExeFileSetIo(const ExeFileIo* io);
