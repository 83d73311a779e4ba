#include "base/rtl/log.h"
#include "base/rtl/logint.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <windows.h>
#include <new>

constexpr unsigned LOG_READER = 4;  // the severity word of a reader node
constexpr unsigned LOG_SINKS = 4;

// Line and reader nodes share one layout.
struct LogQueueReader {
    TLink<LogQueueReader> link;
    unsigned              severity;
    unsigned              returned;  // readers: the line behind was handed out by the last read
    wchar_t               text[1];
};
typedef LogQueueReader LogNode;

struct LogRecent {
    TLink<LogRecent> link;
    const char*      file;
    int              line;
    uint32_t         clock;     // the clock `time` was read from
    uint32_t         time;
    uint32_t         realTime;  // the OS clock's reading, for other clocks
    wchar_t          text[1];
};

namespace {
struct LogState {
    CCritSect        lock;  // recursive: open and close take it twice
    TList<LogNode>   queue{offsetof(LogNode, link)};
    unsigned         readers = 0;
    unsigned         lines = 0;
    TList<LogRecent> recent{offsetof(LogRecent, link)};
};
}  // namespace

static LogState& State() {
    static LogState s_state;
    return s_state;
}

// Read and written whole, without the lock, so a send sees a sink or not.
static LogSinkProc volatile s_sinks[LOG_SINKS];

static void LogSend(unsigned severity, const wchar_t* text) {
    for (unsigned i = 0; i < LOG_SINKS; ++i) {
        LogSinkProc sink = s_sinks[i];
        if (sink)
            sink(severity, text);
    }
}

template <class T> static T* LogAllocText(const wchar_t* text) {
    unsigned len = StrLen(text);
    T* node = (T*)MEM_ALLOC(offsetof(T, text) + (len + 1) * sizeof(wchar_t), 0);
    new (&node->link) decltype(node->link)();
    StrCopy(node->text, text, len + 1);
    return node;
}

static void LogFreeNode(LogNode* node) {
    node->link.Unlink();
    MemFree(node);
}

// Lines in front of every reader can never be read again.
static void LogQueueTrim(LogState& s) {
    while (LogNode* node = s.queue.Head()) {
        if (node->severity == LOG_READER)
            break;
        LogFreeNode(node);
        --s.lines;
    }
}

// Keeps the queue bounded: drops the oldest line that no reader has just
// handed out (its text may still be in use).
static void LogQueueDropOldest(LogState& s) {
    bool handedOut = false;
    for (LogNode* node = s.queue.Head(); node; node = s.queue.Next(node)) {
        if (node->severity == LOG_READER) {
            handedOut = handedOut || node->returned;
            continue;
        }
        if (!handedOut) {
            LogFreeNode(node);
            --s.lines;
            return;
        }
        handedOut = false;
    }
}

static void LogQueueSink(unsigned severity, const wchar_t* text) {
    LogNode* node = LogAllocText<LogNode>(text);
    node->severity = severity;
    node->returned = 0;
    LogState& s = State();
    CCritSectLock hold(s.lock);
    // The sink is read without the lock, so a send may arrive just after the
    // last reader closed: such a line has nobody to read it.
    if (!s.readers) {
        MemFree(node);
        return;
    }
    s.queue.LinkTail(node);
    if (++s.lines > LOG_QUEUE_MAX_LINES)
        LogQueueDropOldest(s);
}

// Sinks are added and removed under the log's lock; sends read them without.
bool LogSinkAdd(LogSinkProc sink) {
    CCritSectLock hold(State().lock);
    for (unsigned i = 0; i < LOG_SINKS; ++i) {
        if (s_sinks[i] == sink)
            return true;
        if (!s_sinks[i]) {
            s_sinks[i] = sink;
            return true;
        }
    }
    return false;
}

void LogSinkRemove(LogSinkProc sink) {
    CCritSectLock hold(State().lock);
    for (unsigned i = 0; i < LOG_SINKS; ++i)
        if (s_sinks[i] == sink)
            s_sinks[i] = nullptr;
}

static void LogCheck(unsigned severity, const void* format) {
    ASSERT(format);
    ASSERT_TEXT(severity < LOG_NUM_LOGTYPES, "severity >= 0 && severity < LOG_NUM_LOGTYPES");
}

// Formats narrow text and converts it through the ANSI code page.
static void LogFormatNarrow(wchar_t* line, const char* format, va_list args) {
    char narrow[LOG_LINE_CHARS];
    StrPrintfV(narrow, LOG_LINE_CHARS, format, args);
    OsStrAnsiToWide(line, narrow, LOG_LINE_CHARS);
}

void LogMsgV(unsigned severity, const wchar_t* format, va_list args) {
    LogCheck(severity, format);
    wchar_t line[LOG_LINE_CHARS];
    StrPrintfV(line, LOG_LINE_CHARS, format, args);
    LogSend(severity, line);
}

void LogMsg(unsigned severity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogMsgV(severity, format, args);
    va_end(args);
}

void LogMsg(unsigned severity, const char* format, ...) {
    LogCheck(severity, format);
    wchar_t line[LOG_LINE_CHARS];
    va_list args;
    va_start(args, format);
    LogFormatNarrow(line, format, args);
    va_end(args);
    LogSend(severity, line);
}

// The repeat filter, then the send (outside the lock).
static void LogSendAt(unsigned severity, const char* file, int line, const wchar_t* text) {
    LogState& s = State();
    {
        CCritSectLock hold(s.lock);
        // Event contexts run on clocks of their own: a line is a repeat only
        // of one stamped by the same clock, and lines of other clocks age by
        // the OS clock.
        uint32_t clock = TimeGetClock();
        uint32_t now = TimeGetMs(), realNow = TimeGetRealMs();
        for (LogRecent* r = s.recent.Head(); r;) {
            LogRecent* next = s.recent.Next(r);
            if ((r->clock == clock ? now - r->time : realNow - r->realTime) >= LOG_REPEAT_MS) {
                r->link.Unlink();
                MemFree(r);
            }
            r = next;
        }
        for (LogRecent* r = s.recent.Tail(); r; r = s.recent.Prev(r)) {
            if (r->clock == clock && r->file == file && r->line == line && !StrCmp(r->text, text))
                return;
        }
        LogRecent* entry = LogAllocText<LogRecent>(text);
        entry->file = file;
        entry->line = line;
        entry->clock = clock;
        entry->time = now;
        entry->realTime = realNow;
        s.recent.LinkTail(entry);
    }
    LogSend(severity, text);
}

void LogMsgAt(unsigned severity, const char* file, int line, const char* format, ...) {
    LogCheck(severity, format);
    wchar_t text[LOG_LINE_CHARS];
    va_list args;
    va_start(args, format);
    LogFormatNarrow(text, format, args);
    va_end(args);
    LogSendAt(severity, file, line, text);
}

void LogMsgAt(unsigned severity, const char* file, int line, const wchar_t* format, ...) {
    LogCheck(severity, format);
    wchar_t text[LOG_LINE_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, LOG_LINE_CHARS, format, args);
    va_end(args);
    LogSendAt(severity, file, line, text);
}

LogQueueReader* LogQueueOpen(unsigned flags) {
    LogQueueReader* reader = LogAllocText<LogQueueReader>(L"");
    reader->severity = LOG_READER;
    reader->returned = 0;
    LogState& s = State();
    CCritSectLock hold(s.lock);
    s.queue.Link(reader, (flags & LOG_QUEUE_FROM_FRONT) ? LIST_LINK_AFTER : LIST_LINK_BEFORE, nullptr);
    if (s.readers++ == 0)
        LogSinkAdd(LogQueueSink);
    return reader;
}

const wchar_t* LogQueueRead(LogQueueReader* reader, unsigned* severity) {
    LogNode* node = reader;
    ASSERT(node);
    LogState& s = State();
    CCritSectLock hold(s.lock);

    LogNode* found = nullptr;
    for (LogNode* n = s.queue.Next(reader); n; n = s.queue.Next(n)) {
        if (n->severity == LOG_READER)
            continue;
        if (reader->returned) {
            reader->returned = 0;  // handed out last time: go past it
            continue;
        }
        found = n;
        break;
    }
    // The reader stays right in front of the line it hands out, so that line
    // is not trimmed while the caller uses its text.
    s.queue.Link(reader, LIST_LINK_BEFORE, found);
    LogQueueTrim(s);

    if (!found) {
        *severity = LOG_READER;
        reader->returned = 0;
        return nullptr;
    }
    *severity = found->severity;
    reader->returned = 1;
    return found->text;
}

void LogQueueClose(LogQueueReader* reader) {
    LogNode* logQ = reader;
    if (!logQ) {
        ErrAssertFail("logQ", __FILE__, __LINE__);
    }
    LogState& s = State();
    CCritSectLock hold(s.lock);
    LogFreeNode(reader);
    LogQueueTrim(s);
    if (--s.readers == 0)
        LogSinkRemove(LogQueueSink);
}

bool LogQueueWalk(LogQueueWalkProc proc, void* param, unsigned waitMs) {
    LogState& s = State();
    for (unsigned waited = 0; !s.lock.TryEnter(); waited += 10) {
        if (waited >= waitMs)
            return false;
        Sleep(10);
    }
    for (LogNode* n = s.queue.Head(); n; n = s.queue.Next(n)) {
        if (n->severity != LOG_READER)
            proc(n->severity, n->text, param);
    }
    s.lock.Leave();
    return true;
}
