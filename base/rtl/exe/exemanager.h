// Data archives in the file manager: opening archives, open streams with
// their buffers, writing (compressed when that pays), links, deletes and
// copying files between archives.
//
// An open stream is its own object: whoever opened it keeps it, so a link
// or delete of its id while it is open changes what later opens find, never
// what the holder reads or closes.
#pragma once

#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/exefile.h"

#include <stdint.h>

struct ExeArchiveFile;
struct ExeOpenStream;

// Write flags.
enum : unsigned {
    EXE_WRITE_RAW = 1,  // store as given, never compressed
};

ExeArchiveFile* ExeArchiveOpen(const wchar_t* fullPath, unsigned flags, unsigned* error,
                               ArchiveProgressProc progress);
void            ExeArchiveAddRef(ExeArchiveFile* archive);
void            ExeArchiveRelease(ExeArchiveFile* archive);
uint64_t        ExeArchiveGetWriteTime(ExeArchiveFile* archive);

bool ExeArchiveFileExists(ExeArchiveFile* archive, uint32_t fileId, unsigned stream);
// Read: opens the stream and starts reading it (*opened gets the stream, or
// stays null when it is absent; the result is then false unless write was
// asked too).  Write alone: true, nothing opened.  Neither: whether the
// stream exists.
bool ExeArchiveOpenFile(ExeArchiveFile* archive, uint32_t fileId, unsigned stream, unsigned flags,
                        ExeOpenStream** opened);
// Closes the stream *opened names (when any) and clears it.
void ExeArchiveCloseFile(ExeArchiveFile* archive, ExeOpenStream** opened);
bool ExeArchiveFileIsReady(ExeArchiveFile* archive, ExeOpenStream* opened);
// The stream's whole contents, decompressed; waits for the read.  Corrupt
// contents lock as no data (0 bytes; logged, and the archive is marked for
// repair when writable).  Release with ExeFileUnlock.
const void* ExeArchiveLockFile(ExeArchiveFile* archive, ExeOpenStream* opened, uint32_t* bytes);
// A locked empty buffer, for a stream opened for reading and writing that
// does not exist yet.
const void* ExeArchiveLockEmpty(uint32_t* bytes);
// Stores the bytes as the stream; *opened is (or becomes) the stream the
// caller holds open.
void ExeArchiveWriteFile(ExeArchiveFile* archive, uint32_t fileId, unsigned stream, const void* data, uint32_t bytes,
                         unsigned flags, ExeOpenStream** opened);
// The bytes as ExeArchiveWriteFile keeps them: compressed behind their size
// trailer (*extraBytes 8) when that pays, else as given (*extraBytes 0).
// For writers that build an archive without a file manager.
void ExeArchiveStoredForm(const void* data, uint32_t bytes, unsigned flags, TArray<uint8_t>* out,
                          uint32_t* extraBytes);
// Stores bytes as they are kept on disk: a compressed block followed by a
// trailer of extraBytes bytes, or plain data (extraBytes 0).
void ExeArchiveWriteRaw(ExeArchiveFile* archive, uint32_t fileId, unsigned stream, const void* data, uint32_t bytes,
                        uint32_t extraBytes);
bool ExeArchiveLinkFile(ExeArchiveFile* archive, uint32_t linkFileId, uint32_t existingFileId);
bool ExeArchiveDeleteFile(ExeArchiveFile* archive, uint32_t fileId);
bool ExeArchiveGetFileIdRange(ExeArchiveFile* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
void ExeArchiveSetFlushMode(ExeArchiveFile* archive, bool on);
void ExeArchiveGetFileList(ExeArchiveFile* archive, TArray<ArchiveFileListEntry>* list);
ArchiveWriteStats ExeArchiveGetWriteStats(ExeArchiveFile* archive);
void ExeArchiveHoldWriteBack(ExeArchiveFile* archive, bool hold);
void ExeArchiveWriteBackSoon(ExeArchiveFile* archive);

// Progress of a copy: (parameter, bytes done, bytes in all); false cancels.
typedef bool (*ExeCopyProgressProc)(void* param, uint64_t done, uint64_t total);
// Copies the streams of the list that the destination lacks.  A file the
// destination lacks entirely appears under its ids only once all its
// streams are there; a file it has in part keeps its own streams.
void ExeArchiveCopyFiles(ExeArchiveFile* source, ExeArchiveFile* destination,
                         TArray<ArchiveFileListEntry>* sourceList, ExeCopyProgressProc progress, void* param,
                         bool* canceled);
