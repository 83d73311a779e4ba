// The file layer: every module's way to files.  Content of the data archive
// is named by file id (and stream), OS files by path; a file id can also be
// written as a short path string that no real path can be, so every call that
// opens by path can name archive content too.
//
// HFile is an open file, HArchive an open archive, both handles with the key
// 'file'.  Operations that take an HArchive accept none and then use the
// default archive.  One HFile is used by one thread at a time; different
// handles of one file may be used from different threads.
#pragma once

#include "base/rtl/exe/exefile.h"
#include "base/rtl/handle.h"

#include <stdint.h>

HANDLE_DECLARE(HFile);
HANDLE_DECLARE(HArchive);

constexpr uint32_t FILE_ID_MAX = 0xFE010000;  // the largest id a path string holds

// Progress of a long archive open (a repair): steps done, steps in all.
typedef void (*FileProgressProc)(unsigned numerator, unsigned denominator);

// Path strings of archive file ids: two units of 0x100 and above, a third
// for a nonzero stream, and the terminator.  Only ids FileIdHasPath accepts
// have one (the others are asserted): an id from outside data is checked
// with it first.
inline bool FileIdHasPath(uint32_t fileId) { return fileId && fileId <= FILE_ID_MAX; }
void     FileIdToPath(uint32_t fileId, wchar_t path[3]);
void     FileIdToPath(uint32_t fileId, unsigned stream, wchar_t path[4]);
// The id a path string names, 0 when it names none; *stream gets its stream.
uint32_t ExtractArchiveFileId(const wchar_t* path, unsigned* stream = nullptr);

HArchive ArchiveOpen(const wchar_t* path, unsigned flags, unsigned* error, FileProgressProc progress);
// Only on the default property context, before other threads use it.
void     ArchiveSetDefault(HArchive archive);

HFile    FileOpen(uint32_t fileId, unsigned flags, unsigned* error);
HFile    FileOpenStream(HArchive archive, uint32_t fileId, unsigned stream, unsigned flags, unsigned* error);
HFile    FileOpenPath(const wchar_t* path, unsigned flags, unsigned* error);

bool     ArchiveFileExists(HArchive archive, uint32_t fileId, unsigned stream);
bool     ArchiveFileExists(HArchive archive, const wchar_t* path);
bool     FileDeletePath(const wchar_t* path, unsigned* error);
bool     ArchiveDeleteFile(HArchive archive, uint32_t fileId);
bool     ArchiveGetFileIdRange(HArchive archive, uint32_t fileId, uint32_t* lowestFileId, uint32_t* highestFileId);
void     ArchiveSetFlushMode(HArchive archive, bool on);

// The last-write time of the OS file behind the handle, as of its opening.
uint64_t FileGetInfo64(HandleRecord* file);
// The manager's object behind an HFile or HArchive.
void*    FileGetSource(HandleRecord* file);

bool        FileIsReady(HFile file);
// The whole contents (decompressed); waits for the read.  Release with FileUnlock.
const void* FileLock(HFile file, uint32_t* bytes);
// As FileLock, as UTF-16 text starting with the mark 0xFEFF (counted in bytes).
const void* FileLockText(HFile file, uint32_t* bytes);
void        FileUnlock(HFile file, const void* data);
// Replaces the contents.  False only when a safe replace failed (the file
// then keeps its old contents); other write failures are logged.
bool        FileWrite(HFile file, const void* buffer, uint32_t bytes);

// A forced exit follows: the heap writes no leak report.
void FileMarkFatalExit();
bool FileIsFatalExit();
