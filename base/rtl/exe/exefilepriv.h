// Inside the file manager: the shared objects, the lock and the completion
// path that the archive and standalone halves build on.
#pragma once

#include "base/rtl/exe/exeio.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"

#include <stdint.h>

enum : unsigned {
    OP_READY   = 0,
    OP_READING = 1,
    OP_WRITING = 2,
};

enum : unsigned {
    EXE_KIND_ARCHIVE    = 0,
    EXE_KIND_STANDALONE = 1,
};

// A file's contents: a header followed by the data and two zero bytes, so
// that text in a buffer ends in a zero unit of either width.
struct alignas(8) ExeFileBuffer {
    volatile long m_refCount;
    unsigned      m_lockCount;   // callers' locks; together they hold one reference
    bool          m_corrupt;     // failed its check, or could not be read
    uint32_t      m_crc;         // expected CRC of the data being read, 0 = none
    uint32_t      extraBytes;    // trailer bytes at the end of the data
    unsigned      m_op;          // OP_*
    unsigned      m_ioId;        // key of the running operation
    OsFile*       m_ioFile;
    uint32_t      m_totalBytes;

    uint8_t* Data() { return (uint8_t*)(this + 1); }
};

// The largest buffer the manager makes; larger files and sizes are refused.
constexpr uint32_t EXE_BUFFER_MAX_BYTES = 0x7FFF0000;

ExeFileBuffer* ExeBufferNew(uint32_t bytes);      // one reference
// For sizes from outside data: null when the memory cannot be had.
ExeFileBuffer* ExeBufferTryNew(uint32_t bytes);
void           ExeBufferAddRef(ExeFileBuffer* buffer);
void           ExeBufferRelease(ExeFileBuffer* buffer);
ExeFileBuffer* ExeBufferFromData(const void* data);
void           ExeBufferLock(ExeFileBuffer* buffer);
void           ExeBufferUnlock(ExeFileBuffer* buffer);
// Waits (outside the lock) while the buffer is being read.
void           ExeBufferWaitRead(ExeFileBuffer* buffer);
// Marks the buffer as holding no data.
void           ExeBufferSetEmpty(ExeFileBuffer* buffer);

// Base of the archive and standalone file objects: one per full path.
class ExeFileObject;
struct ExePathNode {
    CHashLink      link;
    ExeFileObject* object;
};

class ExeFileObject {
public:
    ExeFileObject(const wchar_t* fullPath, unsigned kind, OsFile* conn, unsigned writeError, uint64_t size,
                  uint64_t writeTime);
    virtual ~ExeFileObject();
    ExeFileObject(const ExeFileObject&) = delete;
    ExeFileObject& operator=(const ExeFileObject&) = delete;

    // Completion of an operation this object issued.
    virtual void OnIoDone(unsigned code, const FileOpInfo* info) = 0;

    void AddRef();
    void Release();  // under the lock; the last one destroys

    ExePathNode m_pathNode;
    wchar_t*  m_path;
    unsigned  m_kind;
    OsFile*   m_conn;
    unsigned  m_writeError;   // why the file is read-only, 0 when writable
    uint64_t  m_size;         // as of opening
    uint64_t  m_writeTime;    // as of opening
    // The last operation issued, to wait for the object to go idle.
    OsFile*   m_lastIoFile;
    unsigned  m_lastIoId;

private:
    volatile long m_refCount;
};

// The manager lock; recursive.
CCritSect& ExeFileLock();

// The platform operations in use.
const ExeFileIo& ExeIo();

// Shared opening under the lock: an object of the same path and kind comes
// back with one more reference.  Otherwise null, with *error set; when the
// path was not open yet, *conn tells whether the platform opened it.
struct ExePlatformOpen {
    OsFile*  conn;
    uint64_t size;
    uint64_t writeTime;
};
ExeFileObject* ExeFileShareOpen(const wchar_t* fullPath, unsigned flags, unsigned kind, unsigned* error,
                                ExePlatformOpen* open);
// An object of the path, either kind, or null.
ExeFileObject* ExeFileFind(const wchar_t* fullPath);

// Queued operations.  The referenced object lives until the operation is
// done; the issuer (or none) receives the completion.
void     ExeBufferRead(ExeFileBuffer* buffer, ExeFileObject* referenced, OsFile* file, uint64_t offset,
                       uint32_t bytes, ExeFileObject* issuer);
void     ExeBufferWrite(ExeFileBuffer* buffer, ExeFileObject* referenced, OsFile* file, uint64_t offset,
                        uint32_t bytes, ExeFileObject* issuer);
unsigned ExeQueueFlush(ExeFileObject* issuer, OsFile* file, uint64_t finalSize);
unsigned ExeQueueNotify(ExeFileObject* issuer, OsFile* file);

// Waits (outside the lock) until the bytes in flight are below the throttle.
void ExeThrottleWait();

// The completion procedure of every file the manager opens.
void ExeFileNotify(OsFile* file, unsigned code, FileOpInfo* info, void** param);
