// The file client: keeps the data archive current from the file servers.
// Callers ask for files by base id and follow each request by its sequence.
#pragma once

#include "base/rtl/file.h"
#include <stdint.h>

enum EFileCliState : unsigned {
    FILECLI_STATE_RESOLVING       = 0,
    FILECLI_STATE_CONNECTING      = 1,
    FILECLI_STATE_CONNECTED       = 2,
    FILECLI_STATE_READY           = 3,
    FILECLI_STATE_CONNECT_FAILURE = 4,
};

constexpr unsigned FILECLI_NUM_PRIORITY = 3;

enum : unsigned {
    FILECLI_REQUEST_PRIORITY_MASK    = 3,
    FILECLI_REQUEST_NO_DEPENDENCIES  = 0x20,
    FILECLI_REQUEST_EVERY_FILE       = 0x40,  // every file the dependency table lists
};

// Base ids with a meaning of their own.
enum : uint32_t {
    FILECLI_BASE_DEPENDENCIES_OTHER = 4096,
    FILECLI_BASE_DEPENDENCIES       = 4097,
    FILECLI_BASE_PROGRAM            = 4102,
    FILECLI_LOCAL_ID_LIMIT          = 8192,  // ids below are the program's own local files
    FILECLI_BASE_OLD_VERSION        = 0x80000000,  // the archive's ids of kept old versions
};

// Whether an id can name a file of the dependency table: never 0 nor an id
// of the old-version space.  Requests refuse any other with a log line;
// callers holding ids from a server drop them before asking.
inline bool FileCliIsBaseId(uint32_t id) { return id && !(id & FILECLI_BASE_OLD_VERSION); }

// FileCliSetMode word.
enum : uint32_t {
    FILECLI_MODE_THRESHOLD_MASK = 3,
    FILECLI_MODE_DEFER          = 1u << 30,
    FILECLI_MODE_WINDOW_INDEX   = 1u << 31,
};

struct FileCliProgress {
    uint32_t bytesReceived;   // of the file being received, 0 when none
    uint32_t fileBytes;       // its compressed size, 0 when none
    uint32_t downloadIndex;   // request records counted as downloaded
    uint32_t localCount;      // request records counted without a download
    uint32_t bloatIndex;      // request records destroyed
    uint32_t totalFileCount;  // request records made
    uint32_t totalBytes;      // file-data bytes received since start
    uint32_t expanding;       // 1 while base ids wait for the dependency table
};

// Starting takes the caller's event context as the client context.
void          FileCliStart(HArchive archive, unsigned dnsFlags);
void          FileCliStop();
// Flags: the priority (0..2) and FILECLI_REQUEST_*.  Answers the request's
// sequence, never 0; ids FileCliIsBaseId refuses are logged and left out (a
// request left with none ends at once).
uint32_t      FileCliRequestFiles(const uint32_t* baseIds, unsigned count, unsigned flags);
void          FileCliCancel(uint32_t sequence);
EFileCliState FileCliGetTaskState(uint32_t sequence);
EFileCliState FileCliGetProgress(FileCliProgress* progress);
EFileCliState FileCliGetProgramFile(uint32_t* fileId);
uint32_t      FileCliRequestProgramFile();
void          FileCliSetMode(uint32_t mode);
unsigned      FileCliGetPort();

// Configuration: the servers' names become "File<n>.<domain>" instead of
// the built names (null or "" restores them).  Set before starting.
void          FileCliSetServerDomain(const char* domain);
