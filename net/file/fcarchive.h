// Download tasks into the archive, as the file client uses them, and the
// file client's operations they call back (always without their own lock).
#pragma once

#include "base/rtl/file.h"
#include <stdint.h>

struct PropContext;

void FcArchiveStart(HArchive archive, PropContext* context);
void FcArchiveRegisterShutdown();
void FcArchiveStop();
// True when the file is current; otherwise a task for it exists afterwards,
// *deltaBase names an older version the server may code against (0 none) and
// *present says whether its data is already held.
bool FcArchiveCheck(unsigned priority, uint32_t fileId, uint32_t baseId, uint32_t* deltaBase, bool* present);
// Takes ownership of data (MemFree).
void FcArchiveFileData(uint32_t fileId, uint32_t deltaBase, uint32_t crc, uint32_t outputBytes,
                       uint32_t compressedBytes, uint8_t* data);
// Threshold: tasks of a lower priority keep their data in stream 255 and
// wait; defer: kinds that may wait (maps) wait.
// How many checks were made since the program started (for tests of the
// file client's cost per request).
uint64_t FcArchiveCheckCount();
void FcArchiveSetMode(unsigned threshold, bool defer);
void FcArchiveResetPriorities();
// Runs at most one foreground task (the kinds expanded on the client event
// context); only on the client context.  True when a task finished.
bool FcArchivePumpForeground();
// After a dependency table loads: every file whose base id the table names
// under another file id moves to the old-version space.
void FcArchiveCleanup();

// CRC of a downloaded file: of its expanded bytes, continued over the file
// id's four little-endian bytes.
uint32_t FcArchiveFileCrc(uint32_t fileId, const void* data, uint32_t bytes);

// After each pump: the file id of the task it finished, 0 when none.
void     FileCliArchivePumped(uint32_t finishedFileId);
void     FileCliReRequest(uint32_t fileId, uint32_t baseId);
unsigned FileCliLoadDependencies(uint32_t baseId, uint32_t bytes, const void* data);
void     FileCliReportCorrupt(uint32_t fileId, uint32_t baseId, unsigned error);

// A refused dependency table is fetched again at once, then after pauses
// that start at this (milliseconds, default 1000) and double; tests shorten
// it.  After FILECLI_TABLE_RETRIES refetches the downloads that need the
// table fail.
constexpr unsigned FILECLI_TABLE_RETRIES = 5;
void     FileCliSetTableRetryPause(uint32_t ms);
