// Inside the worker back end: the operation queue shared by the two workers
// and the platform file object whose operations it carries.
#pragma once

#include "base/rtl/exe/exeio.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/list.h"

// Operation record: freed by the worker once the operation has completed.
struct W9xOp {
    unsigned   kind;    // NOTIFY_FILE_*
    unsigned   notify;  // call the completion procedure
    FileOpInfo info;    // for a flush, offsetLow:offsetHigh is the final size
};

struct OsFile;

// A waiting thread's record (on its stack).
struct W9xWaiter {
    void*               event;
    TLink<W9xWaiter>    link;
};

// One queued operation: in the pending, then the running list of the queue,
// and while pending also in its file's own list.
struct W9xEntry {
    OsFile*             file;
    W9xOp*              op;
    unsigned            key;
    unsigned long       runner;  // the worker carrying it out, once running
    TList<W9xWaiter>    waiters{offsetof(W9xWaiter, link)};
    TLink<W9xEntry>     link;
    TLink<W9xEntry>     fileLink;
};

struct OsFile {
    OsFile(void* handle, FileNotifyProc notifyProc, void* notifyParam);
    ~OsFile();
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;

    void AddRef();
    // Under the queue lock; the last reference destroys the object.
    void Release();
    // Lets go of the queue lock, runs the operation under the file's lock and
    // calls the completion procedure after that lock is released.
    void Execute(W9xOp* op, CCritSect& queueLock);

    volatile long  m_refCount;
    // Under the queue lock: the file's pending operations in queue order;
    // whether one of them runs; its place among the files ready to run one.
    TList<W9xEntry> m_pending{offsetof(W9xEntry, fileLink)};
    bool            m_busy;
    TLink<OsFile>   m_readyLink;
    CCritSect      m_lock;
    void*          m_handle;
    FileNotifyProc m_notifyProc;
    void*          m_notifyParam;
};

// Takes a reference to the file for the operation, assigns its key, appends
// it to the pending list and wakes a worker.
unsigned   W9xQueueOp(OsFile* file, W9xOp* op);
CCritSect& W9xQueueLock();

// Test seam: the key the next queued operation gets (0 is skipped).
void W9xSetNextOpKey(unsigned key);

// Slots of the file operations, for the table.
struct ExeApi;
void W9xFileApiInit(ExeApi* table);

// Slots of the socket operations, and the stop of the socket thread (never
// waiting for itself, nor longer than timeoutMs).
void W9xSockApiInit(ExeApi* table);
void W9xSockShutdown(unsigned timeoutMs);
