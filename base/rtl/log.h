// Log and log queue.
//
// Every module reports through one call: a severity and a printf-style format.
// The line (at most 1023 UTF-16 characters) goes to the registered sinks:
// the in-memory log queue, which keeps the recent lines for the crash report
// while at least one reader is open, and the log file once it is opened.
#pragma once

#include <stdarg.h>
#include <stdint.h>

enum : unsigned {
    LOG_FAILURE = 0,
    LOG_NOTE    = 1,
    LOG_WARNING = 2,
    LOG_VALID   = 3,
    LOG_NUM_LOGTYPES = 4,
};

constexpr unsigned LOG_LINE_CHARS = 1024;         // including the terminator
constexpr unsigned LOG_QUEUE_MAX_LINES = 1000;    // the queue keeps the most recent lines
constexpr uint32_t LOG_REPEAT_MS = 10000;

enum : unsigned {
    LOG_QUEUE_FROM_FRONT = 1,  // a new reader reads every line queued so far
};

void LogMsg(unsigned severity, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
void LogMsg(unsigned severity, const wchar_t* format, ...);
void LogMsgV(unsigned severity, const wchar_t* format, va_list args);
// Drops a repeat of the same text from the same place within LOG_REPEAT_MS.
void LogMsgAt(unsigned severity, const char* file, int line, const char* format, ...)
    __attribute__((format(ms_printf, 4, 5)));
void LogMsgAt(unsigned severity, const char* file, int line, const wchar_t* format, ...);

#define LOG_AT(severity, ...) LogMsgAt((severity), __FILE__, __LINE__, __VA_ARGS__)

struct LogQueueReader;
LogQueueReader* LogQueueOpen(unsigned flags);
// The next line for this reader, or null with severity 4.  The text stays
// valid until the reader's next read or its close.
const wchar_t*  LogQueueRead(LogQueueReader* reader, unsigned* severity);
void            LogQueueClose(LogQueueReader* reader);

// The log file: from LogFileOpen on, every line also goes to the file at
// path as UTF-8, "YYYY-MM-DD hh:mm:ss S text" and CR LF.  When a line would
// take it past maxBytes (at least LOG_FILE_MIN_BYTES) the file becomes
// "<path>.old", replacing the one before, and a new one starts: the two stay
// within twice the bound.  False when the file cannot be opened.
constexpr uint32_t LOG_FILE_MAX_BYTES = 1u << 20;
constexpr uint32_t LOG_FILE_MIN_BYTES = 8192;
bool LogFileOpen(const wchar_t* path, uint32_t maxBytes);
void LogFileClose();

// For the crash reporter: walks the queued lines oldest first without
// allocating.  Gives up (returns false) when the queue stays locked by
// another thread for waitMs.
typedef void (*LogQueueWalkProc)(unsigned severity, const wchar_t* text, void* param);
bool LogQueueWalk(LogQueueWalkProc proc, void* param, unsigned waitMs);
